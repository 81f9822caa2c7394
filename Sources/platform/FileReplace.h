// Writing a file in place of a target, so that a failed write leaves the target as it was.
//
// The bytes go to a new temporary file; Commit puts it in the target's place. Until then the target is untouched,
// and a replacement that is never committed removes its temporary file.
// - A target that is a symbolic link is written through: the file the link names (at the end of a chain of links)
//   is replaced, and the link stays a link. A link that names a missing file makes that file.
// - A regular file that is replaced keeps its permissions (and its owner and group, where the process may set them);
//   a new file gets the mode a plain create gives it. A file the process may not write is refused, as opening it for
//   writing would be.
// - The temporary file stands beside the file it replaces, so that a rename puts it in place at once. Its name is the
//   target's with a dot before it and a dot, six random characters and ".tmp" after it, the target's part cut where
//   the whole would pass the folder's limit of a name's length.
// - A target that is no regular file (a device, a FIFO) cannot be renamed over: it is opened for writing at once
//   without waiting (a FIFO that no program reads is refused, "No program reads from it"), its bytes wait in a
//   temporary file without a name (nothing is left behind when the process is killed) and are copied into it at
//   Commit. A reader that goes away meanwhile fails the commit (never the process).
// - Every failure raises EFCreateError (EWriteError for a write of the stream) with the text
//   `Cannot create file "TARGET". REASON`, naming the target as it was given, never the temporary file, with the
//   system's reason in plain words (FileErrorReason).
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "platform/Streams.h"
#include "platform/TempFile.h"

namespace plat {

// The reason for the system's error AErrno in plain words: "The folder "F" does not exist" (ENOENT, AFolder not
// empty), "No space left on the device", "The file system is read-only", and so on; the system's own text for an
// error without words of ours.
std::string FileErrorReason(int AErrno, const std::filesystem::path& AFolder = {});

// `Cannot create file "AName". AReason`.
std::string CannotCreateFileText(const std::filesystem::path& AName, const std::string& AReason);

class TFileReplacement {
public:
  // Prepares the replacement of ATarget and opens its temporary file; raises EFCreateError when the target cannot
  // be written (its folder is missing or not writable, a folder stands at its name, it is read-only ...).
  explicit TFileReplacement(const std::filesystem::path& ATarget);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  // The stream of the new bytes (readable and seekable); a write that fails raises EWriteError naming the target.
  TStream& Stream();
  // The target as it was given.
  const std::filesystem::path& Target() const { return FTarget; }
  // The file that receives the bytes: the target, or the file its symbolic links name.
  const std::filesystem::path& FinalFile() const { return FFinal; }
  // Puts the new bytes in the target's place (once; later calls do nothing).
  void Commit();

private:
  class TStreamImpl;
  friend void CommitReplacements(std::span<TFileReplacement* const> AFiles);

  [[noreturn]] void Fail(int AErrno, const std::filesystem::path& AFolder = {}) const;
  void Finish();                 // closes the stream (raises for lost data)
  // Renames (or copies) the bytes into place; AKeepReplaced keeps a second name of a replaced file for Undo.
  void Place(bool& AReplaced, bool AKeepReplaced);
  void Undo(bool AReplaced);     // puts back what Place replaced
  void OpenCopyTarget(bool AFifo);  // a target that is no regular file, and the stream of its bytes
  void DropBackup();

  std::filesystem::path FTarget;
  std::filesystem::path FFinal;
  bool FCopyInto = false;  // a target that is no regular file
  int FCopyTarget = -1;    // its handle, open for writing
  UniqueTempFile FTemp;
  std::unique_ptr<TStreamImpl> FStream;
  std::filesystem::path FBackup;  // a second name of the replaced file while a commit may still be undone
  bool FCommitted = false;
};

// Commits several replacements as one, in the order given (the last one is the file the others belong to). When one
// fails, those committed before it are undone (the files they replaced come back, files they made go) as far as the
// system lets, and its error goes on.
void CommitReplacements(std::span<TFileReplacement* const> AFiles);

}  // namespace plat
