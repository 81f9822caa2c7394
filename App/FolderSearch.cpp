/*
 * Walks a folder tree and hands each matching file to a callback, on the caller's thread or on a
 * worker. Each folder is read to its end before its files are reported, which is what allows them
 * to be sorted. The threaded class runs the same walk and shares only its abort flag with it,
 * which the walk polls between folders, entries and files.
 */
#include "FolderSearch.h"

#include <algorithm>
#include <system_error>

namespace {

bool HasExtension(const std::filesystem::path& AFile, const std::vector<std::string>& AExtensions)
{
  std::string ext = AFile.extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return std::find(AExtensions.begin(), AExtensions.end(), ext) != AExtensions.end();
}

}  // namespace

void SearchFolder(const std::filesystem::path& AFolder, const std::vector<std::string>& AExtensions, bool ARecursive,
                  const std::atomic<bool>& AAbort, const TFoundFile& AFound)
{
  // A work list of folders instead of recursion: the depth of a folder tree is not ours to bound.
  std::vector<std::filesystem::path> pending{AFolder};
  while (!pending.empty() && !AAbort.load()) {
    // Moved out before pop_back, which destroys the element.
    const std::filesystem::path folder = std::move(pending.back());
    pending.pop_back();
    std::vector<std::filesystem::path> files, folders;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, ec);
    // A folder that cannot be opened sets ec and skips the loop. An error while advancing ends it,
    // and the files gathered so far are still reported.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (AAbort.load()) return;
      std::error_code typeEc;
      // The link itself is examined here, so a link to a folder is not a directory and is not
      // entered. is_regular_file below follows links, so a link to a file is still found.
      const std::filesystem::file_status linkStatus = it->symlink_status(typeEc);
      if (typeEc) continue;
      if (std::filesystem::is_directory(linkStatus)) {
        if (ARecursive) folders.push_back(it->path());
      } else if (it->is_regular_file(typeEc) && !typeEc && HasExtension(it->path(), AExtensions)) {
        files.push_back(it->path());
      }
    }
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
      if (AAbort.load()) return;
      AFound(file);
    }
    // Sub-folders go on the work list in reverse, so that they are walked in name order.
    std::sort(folders.begin(), folders.end());
    // With sub-folders a and b, b is pushed first and a is taken next; a's own sub-folders then
    // land above b, so all of a is finished before b.
    pending.insert(pending.end(), folders.rbegin(), folders.rend());
  }
}

TFolderSearch::~TFolderSearch()
{
  Abort();
  Join();
}

void TFolderSearch::Start(std::filesystem::path AFolder, std::vector<std::string> AExtensions,
                          std::function<void()> ABegin, TFoundFile AFound, std::function<void()> AEnd)
{
  Join();
  // Cleared only after the join: clearing it earlier would let an aborted search carry on.
  FAbort.store(false);
  FThread = std::thread([this, folder = std::move(AFolder), extensions = std::move(AExtensions),
                         begin = std::move(ABegin), found = std::move(AFound), end = std::move(AEnd)] {
    if (begin) begin();
    SearchFolder(folder, extensions, true, FAbort, found);
    if (end) end();
  });
}

void TFolderSearch::Join()
{
  // A thread cannot join itself, so a call from the search thread returns without waiting.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}
