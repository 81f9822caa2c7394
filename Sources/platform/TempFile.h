// A new temporary file with a name nobody can guess or take first: made with O_CREAT|O_EXCL (mkstemps), mode 0600,
// and removed when the object goes unless it is released.
//
// Every such file is listed while it is the object's (from Create to Remove or Release), so that a program stopped by
// a signal can remove them: RemoveTempFilesOnSignal installs the handlers that do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace plat {

class UniqueTempFile {
public:
  UniqueTempFile() = default;
  ~UniqueTempFile();
  UniqueTempFile(UniqueTempFile&& other) noexcept;
  UniqueTempFile& operator=(UniqueTempFile&& other) noexcept;
  UniqueTempFile(const UniqueTempFile&) = delete;
  UniqueTempFile& operator=(const UniqueTempFile&) = delete;

  // Makes the file folder/prefix + six random characters + suffix and keeps it open. The prefix and the suffix may not
  // hold '/' or a NUL (false then, as when the folder does not exist or cannot be written). Any file made before by
  // this object is removed first.
  bool Create(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix = {});

  bool IsOpen() const { return FHandle >= 0; }
  int Handle() const { return FHandle; }
  const std::filesystem::path& Path() const { return FPath; }

  // Gives the open file the mode a plain create would give it (0666 less the process's file-creation mask) in place
  // of 0600, for a file that is to replace a user's file. The mask is read, never changed. False when it cannot.
  bool SetPlainCreateMode();

  // Writes every byte; false when the system takes fewer.
  bool WriteAll(const void* data, size_t size);
  // Closes the handle (the file stays until Remove or destruction); false when closing reports lost data.
  bool Close();
  // Closes and deletes the file; true when it is gone.
  bool Remove();
  // The file is no longer this object's: it stays on disk. Answers its path.
  std::filesystem::path Release();

private:
  std::filesystem::path FPath;
  int FHandle = -1;
  int FSlot = -1;  // its place in the list of live temporary files (-1: not listed)
};

// Installs, for SIGTERM, SIGINT and SIGHUP, a handler that removes every live temporary file (UniqueTempFile) and then
// ends the process by the signal as its default action would (a signal the process ignores stays ignored; one that
// has a handler of its own keeps it). Once per process; later calls do nothing. The handler only unlinks files, which
// is safe in a signal handler: no memory is allocated, no lock is taken.
void RemoveTempFilesOnSignal();

// The live temporary files that a signal would remove (for tests).
std::vector<std::filesystem::path> LiveTempFiles();

// A temporary file without a name, for bytes a program sets aside while it works: made with O_TMPFILE (or, where the
// file system has no unnamed files, as a UniqueTempFile removed at once), mode 0600. Nobody else can open it, and it
// is gone when it is closed, also when the process dies.
class AnonymousTempFile {
public:
  AnonymousTempFile() = default;
  ~AnonymousTempFile() { Close(); }
  AnonymousTempFile(const AnonymousTempFile&) = delete;
  AnonymousTempFile& operator=(const AnonymousTempFile&) = delete;

  // Makes the file in `folder`; false when the folder does not exist or cannot be written.
  bool Open(const std::filesystem::path& folder);
  bool IsOpen() const { return FHandle >= 0; }
  // The open file (-1 before Open); it stays this object's.
  int Handle() const { return FHandle; }
  // Writes every byte at AOffset; false when the system takes fewer (a full disk).
  bool WriteAt(int64_t AOffset, const void* AData, size_t ASize);
  // Reads ASize bytes at AOffset; false when fewer come.
  bool ReadAt(int64_t AOffset, void* AData, size_t ASize) const;
  void Close();

private:
  int FHandle = -1;
};

}  // namespace plat
