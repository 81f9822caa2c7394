#include "platform/TempFile.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace plat {

UniqueTempFile::~UniqueTempFile() { Remove(); }

UniqueTempFile::UniqueTempFile(UniqueTempFile&& other) noexcept
    : FPath(std::move(other.FPath)), FHandle(std::exchange(other.FHandle, -1))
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
  const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));  // O_CREAT|O_EXCL, mode 0600
  if (fd < 0) return false;
  FHandle = fd;
  FPath = name;
  return true;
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
  FPath.clear();
  return gone;
}

std::filesystem::path UniqueTempFile::Release()
{
  Close();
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
