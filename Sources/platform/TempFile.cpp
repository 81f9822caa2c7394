#include "platform/TempFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <mutex>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace plat {

namespace {

// The live temporary files, for a signal handler to remove: fixed slots, so that the handler reads them without a
// lock or an allocation. A slot is taken (free -> filling), its name copied, then published (live); the handler only
// touches live slots. A file that finds no free slot is simply not listed.
constexpr int TempSlotCount = 64;
enum : int { SlotFree = 0, SlotFilling = 1, SlotLive = 2 };
struct TTempSlot {
  std::atomic<int> State{SlotFree};
  char Path[PATH_MAX];
};
TTempSlot gTempSlots[TempSlotCount];

int ListTempFile(const std::filesystem::path& APath)
{
  const std::string& name = APath.native();
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < TempSlotCount; ++i) {
    int expected = SlotFree;
    if (!gTempSlots[i].State.compare_exchange_strong(expected, SlotFilling)) continue;
    std::memcpy(gTempSlots[i].Path, name.c_str(), name.size() + 1);
    gTempSlots[i].State.store(SlotLive);
    return i;
  }
  return -1;
}

void UnlistTempFile(int& ASlot)
{
  if (ASlot >= 0) gTempSlots[ASlot].State.store(SlotFree);
  ASlot = -1;
}

constexpr int CleanedSignals[] = {SIGTERM, SIGINT, SIGHUP};

void RemoveTempFilesAndDie(int ASignal)
{
  const int saved = errno;
  for (TTempSlot& slot : gTempSlots)
    if (slot.State.load() == SlotLive) ::unlink(slot.Path);
  // The handler was installed with SA_RESETHAND: the signal's default action is back, and the signal, raised again,
  // is delivered as soon as this handler returns (it is blocked while the handler runs).
  errno = saved;
  ::raise(ASignal);
}

}  // namespace

void RemoveTempFilesOnSignal()
{
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal : CleanedSignals) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0) continue;
      // An ignored signal stays ignored (a program started with nohup, a background job), a handler of the
      // program's own stays its own.
      if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = RemoveTempFilesAndDie;
      sigemptyset(&action.sa_mask);
      for (const int other : CleanedSignals) sigaddset(&action.sa_mask, other);
      action.sa_flags = SA_RESETHAND;
      ::sigaction(signal, &action, nullptr);
    }
  });
}

std::vector<std::filesystem::path> LiveTempFiles()
{
  std::vector<std::filesystem::path> files;
  for (const TTempSlot& slot : gTempSlots)
    if (slot.State.load() == SlotLive) files.emplace_back(slot.Path);
  return files;
}

UniqueTempFile::~UniqueTempFile() { Remove(); }

UniqueTempFile::UniqueTempFile(UniqueTempFile&& other) noexcept
    : FPath(std::move(other.FPath)), FHandle(std::exchange(other.FHandle, -1)), FSlot(std::exchange(other.FSlot, -1))
{
  other.FPath.clear();
}

UniqueTempFile& UniqueTempFile::operator=(UniqueTempFile&& other) noexcept
{
  if (this != &other) {
    Remove();
    FPath = std::move(other.FPath);
    other.FPath.clear();
    FHandle = std::exchange(other.FHandle, -1);
    FSlot = std::exchange(other.FSlot, -1);
  }
  return *this;
}

bool UniqueTempFile::Create(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix)
{
  Remove();
  auto bad = [](std::string_view s) { return s.find('/') != s.npos || s.find('\0') != s.npos; };
  if (folder.empty() || bad(prefix) || bad(suffix) || folder.native().find('\0') != std::string::npos) return false;
  std::string name = (folder / std::string(prefix)).native();
  name += "XXXXXX";
  name += suffix;
  // The cleaning signals wait while the file is made and listed: one that came in between would find a file it does
  // not know of, and leave it behind.
  sigset_t cleaned, previous;
  sigemptyset(&cleaned);
  for (const int signal : CleanedSignals) sigaddset(&cleaned, signal);
  ::pthread_sigmask(SIG_BLOCK, &cleaned, &previous);
  const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));  // O_CREAT|O_EXCL, mode 0600
  if (fd >= 0) {
    FHandle = fd;
    FPath = name;
    FSlot = ListTempFile(FPath);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return fd >= 0;
}

namespace {

// The process's file-creation mask, read from /proc (umask() could only be read by changing it, which is process-wide
// and would race with other threads); 022 when it cannot be read.
mode_t CurrentUmask()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    try {
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    } catch (...) {
      break;
    }
  }
  return 022;
}

}  // namespace

bool UniqueTempFile::SetPlainCreateMode()
{
  if (FHandle < 0) return false;
  return ::fchmod(FHandle, static_cast<mode_t>(0666 & ~CurrentUmask())) == 0;
}

bool UniqueTempFile::WriteAll(const void* data, size_t size)
{
  if (FHandle < 0) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(FHandle, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool UniqueTempFile::Close()
{
  if (FHandle < 0) return true;
  const int fd = std::exchange(FHandle, -1);
  return ::close(fd) == 0;
}

bool UniqueTempFile::Remove()
{
  Close();
  if (FPath.empty()) return true;
  const bool gone = ::unlink(FPath.c_str()) == 0 || errno == ENOENT;
  // Unlisted after the unlink: a signal in between finds the file already gone.
  UnlistTempFile(FSlot);
  FPath.clear();
  return gone;
}

std::filesystem::path UniqueTempFile::Release()
{
  Close();
  // The file is someone else's now (a committed replacement has already been renamed into its target's place).
  UnlistTempFile(FSlot);
  return std::exchange(FPath, {});
}

bool AnonymousTempFile::Open(const std::filesystem::path& folder)
{
  Close();
  if (folder.empty() || folder.native().find('\0') != std::string::npos) return false;
  FHandle = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (FHandle >= 0) return true;
  // A file system without unnamed files: a file nobody can guess, removed while this handle keeps it.
  UniqueTempFile named;
  if (!named.Create(folder, ".quorvex-")) return false;
  const int fd = ::dup(named.Handle());
  if (fd < 0) return false;
  (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (!named.Remove()) {
    ::close(fd);
    return false;
  }
  FHandle = fd;
  return true;
}

namespace {

// Moves every one of ASize bytes at AOffset through AStep (pread or pwrite), again after an interruption; false when
// the system moves fewer.
template <class TByte, class TStep>
bool TransferAt(int AHandle, int64_t AOffset, TByte* AData, size_t ASize, TStep AStep)
{
  if (AHandle < 0 || AOffset < 0) return false;
  while (ASize > 0) {
    const ssize_t n = AStep(AHandle, AData, ASize, static_cast<off_t>(AOffset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    AData += n;
    AOffset += n;
    ASize -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool AnonymousTempFile::WriteAt(int64_t AOffset, const void* AData, size_t ASize)
{
  return TransferAt(FHandle, AOffset, static_cast<const char*>(AData), ASize, ::pwrite);
}

bool AnonymousTempFile::ReadAt(int64_t AOffset, void* AData, size_t ASize) const
{
  return TransferAt(FHandle, AOffset, static_cast<char*>(AData), ASize, ::pread);
}

void AnonymousTempFile::Close()
{
  if (FHandle >= 0) ::close(std::exchange(FHandle, -1));
}

}  // namespace plat
