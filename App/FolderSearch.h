// Finding the drawings of a folder: the files of the folder (and, when asked, of every folder below it) whose
// extension, letter case ignored, is one of those asked for. Regular files only (a folder named "x.dwg" is not a
// drawing); links to folders are not followed, so a link cycle cannot trap the walk. Folders that cannot be read
// are passed over. Within a folder the files come in name order, then its sub-folders in name order.
//
// TFolderSearch runs such a walk on a thread of its own (the window's threaded search behind dropped folders).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using TFoundFile = std::function<void(const std::filesystem::path&)>;

// AExtensions are lower-case with the dot (".dwg"). Returns early once AAbort is set.
void SearchFolder(const std::filesystem::path& AFolder, const std::vector<std::string>& AExtensions, bool ARecursive,
                  const std::atomic<bool>& AAbort, const TFoundFile& AFound);

class TFolderSearch {
public:
  TFolderSearch() = default;
  // Aborts and joins a search still running.
  ~TFolderSearch();
  TFolderSearch(const TFolderSearch&) = delete;
  TFolderSearch& operator=(const TFolderSearch&) = delete;

  // Starts the recursive walk of AFolder on a new thread: ABegin, AFound for each file, AEnd (also after an
  // abort), all on the search thread. The caller joins a finished search (Join) before starting the next.
  void Start(std::filesystem::path AFolder, std::vector<std::string> AExtensions, std::function<void()> ABegin,
             TFoundFile AFound, std::function<void()> AEnd);
  void Abort() { FAbort.store(true); }
  bool Aborted() const { return FAbort.load(); }
  // Waits for the search thread when there is one; never from one of its own calls.
  void Join();

private:
  std::atomic<bool> FAbort{false};
  std::thread FThread;
};
