#include "platform/FileReplace.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/ShellFolders.h"

namespace plat {

namespace {

// The links followed from a target before it counts as a loop (the system's own bound).
constexpr int MaxLinkHops = 40;

std::filesystem::path FolderOf(const std::filesystem::path& AFile)
{
  std::filesystem::path folder = AFile.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

std::string Quoted(const std::filesystem::path& APath) { return "\"" + APath.string() + "\""; }

// The start of a name beside AName in AFolder, "." + AName + ".", to which six random characters and ASuffix are
// added. A name near the folder's limit of a name's length is cut (at the start of a character) so that the whole
// name stays within that limit: a target whose own name is legal never fails for its temporary file's name.
std::string SideNamePrefix(const std::filesystem::path& AFolder, const std::string& AName, size_t ASuffix)
{
  long limit = ::pathconf(AFolder.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  const size_t added = 2 + 6 + ASuffix;  // the two dots, the random characters, the suffix
  std::string name = AName;
  if (name.size() + added > static_cast<size_t>(limit)) {
    size_t keep = static_cast<size_t>(limit) > added ? static_cast<size_t>(limit) - added : 0;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
  }
  return "." + name + ".";
}

// Writes every byte to AHandle; the system's error, or 0. A reader that went away gives EPIPE, never a signal that
// ends the process: SIGPIPE is held back for this thread while it writes, and one it raised is taken back.
int WriteAllTo(int AHandle, const char* AData, size_t ASize)
{
  sigset_t pipe, old;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  ::pthread_sigmask(SIG_BLOCK, &pipe, &old);
  int error = 0;
  for (size_t done = 0; done < ASize;) {
    const ssize_t w = ::write(AHandle, AData + done, ASize - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error = w < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(w);
  }
  if (error == EPIPE && !alreadyPending) {
    const timespec none{0, 0};
    while (::sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return error;
}

}  // namespace

std::string FileErrorReason(int AErrno, const std::filesystem::path& AFolder)
{
  switch (AErrno) {
    case ENOENT:
      return AFolder.empty() ? "The file or its folder does not exist" : "The folder " + Quoted(AFolder) + " does not exist";
    case ENOTDIR: return "A part of the path is not a folder";
    case EISDIR: return "A folder of that name is in the way";
    case EACCES:
    case EPERM:
      return AFolder.empty() ? "Permission denied" : "No permission to write in the folder " + Quoted(AFolder);
    case EROFS: return "The file system is read-only";
    case ETXTBSY: return "The file is in use";
    case ENOSPC: return "No space left on the device";
    case EDQUOT: return "The disk quota is exceeded";
    case EFBIG: return "The file is larger than the system allows";
    case ENAMETOOLONG: return "The name is too long";
    case ELOOP: return "Too many levels of symbolic links";
    case EIO: return "An input/output error of the device";
    case EPIPE: return "The program reading from it stopped";
    default: return std::strerror(AErrno);
  }
}

std::string CannotCreateFileText(const std::filesystem::path& AName, const std::string& AReason)
{
  return "Cannot create file " + Quoted(AName) + ". " + AReason;
}

// The stream over the temporary file; its failures name the target.
class TFileReplacement::TStreamImpl : public TFileStream {
public:
  TStreamImpl(int AHandle, const std::filesystem::path& ATemp, const std::filesystem::path& ATarget)
      : TFileStream(AHandle, ATemp), FTarget(ATarget)
  {
  }

protected:
  [[noreturn]] void RaiseWriteError(int AErrno) const override
  {
    throw EWriteError(CannotCreateFileText(FTarget, FileErrorReason(AErrno)));
  }

private:
  std::filesystem::path FTarget;
};

TFileReplacement::TFileReplacement(const std::filesystem::path& ATarget) : FTarget(ATarget)
{
  if (ATarget.filename().empty())
    throw EFCreateError(CannotCreateFileText(ATarget, "The name ends with a folder separator"));
  // The file at the end of the target's chain of links.
  std::filesystem::path file = ATarget;
  struct stat st {};
  bool exists = false;
  for (int hops = 0;; ++hops) {
    if (::lstat(file.c_str(), &st) != 0) {
      if (errno != ENOENT) Fail(errno);
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      break;
    }
    if (hops == MaxLinkHops) Fail(ELOOP);
    std::error_code ec;
    const std::filesystem::path next = std::filesystem::read_symlink(file, ec);
    if (ec) Fail(ec.value());
    file = next.is_absolute() ? next : FolderOf(file) / next;
  }
  FFinal = file;
  if (exists) {
    if (S_ISDIR(st.st_mode)) Fail(EISDIR);
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
      const int error = errno;
      if (error == EACCES && (st.st_mode & 0222) == 0)
        throw EFCreateError(CannotCreateFileText(FTarget, "The file is read-only"));
      Fail(error);
    }
    FCopyInto = !S_ISREG(st.st_mode);
  }

  if (FCopyInto) {
    OpenCopyTarget(S_ISFIFO(st.st_mode));
    return;
  }

  const std::filesystem::path folder = FolderOf(file);
  errno = 0;
  if (!FTemp.Create(folder, SideNamePrefix(folder, file.filename().string(), 4), ".tmp")) {
    const int error = errno ? errno : EIO;
    std::error_code ec;
    // A folder that is there and still answers "no such file" (/proc) takes no new files.
    if (error == ENOENT && std::filesystem::is_directory(folder, ec))
      throw EFCreateError(CannotCreateFileText(FTarget, "The folder " + Quoted(folder) + " takes no new files"));
    Fail(error, folder);
  }
  if (exists) {
    // The replaced file's owner, group and permissions (the owner first: changing it clears set-id bits).
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
      if (::fchown(FTemp.Handle(), st.st_uid, st.st_gid) != 0) {
        // Only a privileged process may give a file away: the new file stays the process's own.
      }
    if (::fchmod(FTemp.Handle(), st.st_mode & 07777) != 0) Fail(errno);
  } else if (!FTemp.SetPlainCreateMode()) {
    Fail(errno);
  }
  const int handle = ::fcntl(FTemp.Handle(), F_DUPFD_CLOEXEC, 0);
  if (handle < 0) Fail(errno);
  FStream = std::make_unique<TStreamImpl>(handle, FTemp.Path(), FTarget);
  FTemp.Close();
}

void TFileReplacement::OpenCopyTarget(bool AFifo)
{
  // A device or a FIFO is opened now, without waiting: a FIFO that no program reads fails at once (in place of
  // blocking the save until one comes), before any work is done for it.
  const int target = ::open(FFinal.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (target < 0) {
    if (AFifo && errno == ENXIO) throw EFCreateError(CannotCreateFileText(FTarget, "No program reads from it"));
    Fail(errno);
  }
  // The handle is closed on every failure below (the destructor does not run for a constructor that raised).
  const auto failClosing = [&](int AErrno, const std::filesystem::path& AFolder = {}) {
    ::close(target);
    Fail(AErrno, AFolder);
  };
  const int flags = ::fcntl(target, F_GETFL);
  if (flags < 0 || ::fcntl(target, F_SETFL, flags & ~O_NONBLOCK) != 0) failClosing(errno);
  // The bytes wait in a file of the temporary folder that has no name, so that nothing stays behind when the
  // process ends before the commit, however it ends.
  AnonymousTempFile temp;
  errno = 0;
  if (!temp.Open(TempFolder())) failClosing(errno ? errno : EIO, TempFolder());
  const int handle = ::fcntl(temp.Handle(), F_DUPFD_CLOEXEC, 0);
  if (handle < 0) failClosing(errno);
  FStream = std::make_unique<TStreamImpl>(handle, FTarget, FTarget);
  FCopyTarget = target;
}

TFileReplacement::~TFileReplacement()
{
  FStream.reset();
  if (FCopyTarget >= 0) ::close(FCopyTarget);
  DropBackup();
  // An uncommitted temporary file goes with FTemp.
}

TStream& TFileReplacement::Stream() { return *FStream; }

void TFileReplacement::Commit()
{
  TFileReplacement* self = this;
  CommitReplacements(std::span<TFileReplacement* const>(&self, 1));
}

void TFileReplacement::Fail(int AErrno, const std::filesystem::path& AFolder) const
{
  throw EFCreateError(CannotCreateFileText(FTarget, FileErrorReason(AErrno, AFolder)));
}

void TFileReplacement::Finish()
{
  // The bytes for a device or a FIFO are still to be read back from their stream.
  if (FStream && !FCopyInto) FStream->Close();
}

void TFileReplacement::Place(bool& AReplaced, bool AKeepReplaced)
{
  AReplaced = true;
  if (FCopyInto) {
    // A device or a FIFO takes the bytes as they are written; what it took cannot be taken back.
    std::vector<char> buffer(1 << 16);
    FStream->Seek(0, soBeginning);
    int error = 0;
    for (;;) {
      const int64_t n = FStream->Read(buffer.data(), static_cast<int64_t>(buffer.size()));
      if (n <= 0) break;
      error = WriteAllTo(FCopyTarget, buffer.data(), static_cast<size_t>(n));
      if (error != 0) break;
    }
    if (::close(FCopyTarget) != 0 && error == 0) error = errno;
    FCopyTarget = -1;
    if (error != 0) Fail(error);
    return;
  }
  struct stat st {};
  AReplaced = ::lstat(FFinal.c_str(), &st) == 0;
  if (AReplaced && AKeepReplaced) {
    // A second name for the file being replaced, so that an undone commit can bring it back (none where the file
    // system has no hard links: the commit then cannot be undone for this file).
    UniqueTempFile backup;
    const std::filesystem::path folder = FolderOf(FFinal);
    if (backup.Create(folder, SideNamePrefix(folder, FFinal.filename().string(), 4), ".bak")) {
      const std::filesystem::path name = backup.Release();
      ::unlink(name.c_str());
      if (::link(FFinal.c_str(), name.c_str()) == 0) FBackup = name;
    }
  }
  if (::rename(FTemp.Path().c_str(), FFinal.c_str()) != 0) {
    const int error = errno;
    DropBackup();
    Fail(error);
  }
}

void TFileReplacement::Undo(bool AReplaced)
{
  if (FCopyInto) return;
  // The new bytes go back to their temporary name, the replaced file (when a second name of it was kept) back to
  // its own. A replaced file without a second name cannot come back: the new file then stays.
  if (AReplaced && FBackup.empty()) {
    FTemp.Release();
    return;
  }
  if (::rename(FFinal.c_str(), FTemp.Path().c_str()) != 0) {
    FTemp.Release();
    return;
  }
  if (!FBackup.empty() && ::rename(FBackup.c_str(), FFinal.c_str()) == 0) FBackup.clear();
}

void TFileReplacement::DropBackup()
{
  if (FBackup.empty()) return;
  ::unlink(FBackup.c_str());
  FBackup.clear();
}

void CommitReplacements(std::span<TFileReplacement* const> AFiles)
{
  std::vector<TFileReplacement*> files;
  for (TFileReplacement* file : AFiles)
    if (file && !file->FCommitted) files.push_back(file);
  // Every stream is closed first: nothing takes its place while another could still fail to flush.
  for (TFileReplacement* file : files) file->Finish();
  std::vector<char> replaced(files.size(), 0);
  size_t placed = 0;
  try {
    for (; placed < files.size(); ++placed) {
      bool r = false;
      // Only a file placed before another can have to be undone: the last one keeps no second name of its old file.
      files[placed]->Place(r, placed + 1 < files.size());
      replaced[placed] = r;
    }
  } catch (...) {
    while (placed-- > 0) files[placed]->Undo(replaced[placed] != 0);
    throw;
  }
  for (TFileReplacement* file : files) {
    // The temporary file now is the target (one for a device has no name and goes with its stream).
    if (!file->FCopyInto) file->FTemp.Release();
    file->DropBackup();
    file->FCommitted = true;
  }
}

}  // namespace plat
