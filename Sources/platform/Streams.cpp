/*
 * Reads, writes and seeks over memory and files behind one base class. The base builds exact
 * transfers, copying and a default size from Read, Write and Seek, which the derived streams
 * supply. Read and Write may move fewer bytes than asked, while ReadBuffer and WriteBuffer repeat
 * them until all is moved, or throw. The memory streams keep their own position; the file stream
 * leaves it to the system's handle, which it owns and closes.
 */
#include "platform/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::string SystemErrorText() { return std::strerror(errno); }

int64_t ResolveSeek(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size)
{
  // The base is never negative, so only a positive offset can overflow, and that is tested before
  // adding. A target past the end is allowed. With size 10, an offset of -4 from the end gives 6,
  // while -11 gives -1 and throws.
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position : size;
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) throw EStreamError("Stream seek out of range");
  return base + offset;
}

}  // namespace

TStream::~TStream() = default;

int64_t TStream::Size()
{
  // Measures by moving to the end and back, so a stream that cannot seek needs a Size of its own.
  const int64_t pos = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
  if (count < 0) throw EReadError("Stream read error");
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int64_t n = Read(p, count);
    // Zero means the end of the data, which is an error here because bytes are still owed. The
    // bytes read before it stay in the buffer and the position has moved past them.
    if (n <= 0) throw EReadError("Stream read error");
    p += n;
    count -= n;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
  if (count < 0) throw EWriteError("Stream write error");
  auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const int64_t n = Write(p, count);
    if (n <= 0) throw EWriteError("Stream write error");
    p += n;
    count -= n;
  }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
  // A count of 0 means the whole source from its start; any other count is taken from the source's
  // current position.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)));
  int64_t done = 0;
  while (done < count) {
    // Goes in blocks of at most 64 KB: 150000 bytes move as 65536, 65536 and 18928. For an empty
    // source the buffer is empty and the loop does not run.
    const int64_t n = std::min<int64_t>(count - done, static_cast<int64_t>(buf.size()));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    done += n;
  }
  return done;
}

// --- TMemoryStream ----------------------------------------------------------------------------------------------

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
  // Negative when the position lies past the end; the limit below then makes it a read of 0 bytes.
  const int64_t avail = Size() - FPosition;
  const int64_t n = std::max<int64_t>(0, std::min(count, avail));
  if (n > 0) std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
  if (count <= 0) return 0;
  // Writing past the end fills the gap with zeros: with size 4 and position 6, writing 2 bytes
  // gives size 8, and bytes 4 and 5 are 0.
  if (FPosition + count > Size()) FData.resize(static_cast<size_t>(FPosition + count));
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
  FPosition = ResolveSeek(offset, origin, FPosition, Size());
  return FPosition;
}

void TMemoryStream::SetSize(int64_t size)
{
  if (size < 0) throw EStreamError("Stream size out of range");
  FData.resize(static_cast<size_t>(size));
  FPosition = std::min(FPosition, size);
}

void TMemoryStream::Clear()
{
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source)
{
  source.SetPosition(0);
  const int64_t size = source.Size();
  // Read into a separate buffer first, so a failing source leaves the old contents and position as
  // they were.
  std::vector<uint8_t> data(static_cast<size_t>(size));
  source.ReadBuffer(data.data(), size);
  FData = std::move(data);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::filesystem::path& file)
{
  TFileStream f(file, fmOpenRead);
  LoadFromStream(f);
}

// Writes the whole contents from the first byte, wherever the position is, and does not move it.
void TMemoryStream::SaveToStream(TStream& target) { target.WriteBuffer(FData.data(), Size()); }

void TMemoryStream::SaveToFile(const std::filesystem::path& file)
{
  TFileStream f(file, fmCreate);
  SaveToStream(f);
  // Closed explicitly, because the destructor would drop an error that the system reports only on
  // closing.
  f.Close();
}

// --- TReadOnlyMemoryStream --------------------------------------------------------------------------------------

TReadOnlyMemoryStream::TReadOnlyMemoryStream(const void* data, int64_t size)
    : FData(static_cast<const uint8_t*>(data)), FSize(size < 0 ? 0 : size)
{
}

// Copies from the memory given to the constructor, which is not duplicated and must stay valid as
// long as the stream is read.
int64_t TReadOnlyMemoryStream::Read(void* buffer, int64_t count)
{
  const int64_t n = std::max<int64_t>(0, std::min(count, FSize - FPosition));
  if (n > 0) std::memcpy(buffer, FData + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TReadOnlyMemoryStream::Write(const void*, int64_t) { throw EWriteError("Stream write error"); }

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
  FPosition = ResolveSeek(offset, origin, FPosition, FSize);
  return FPosition;
}

void TReadOnlyMemoryStream::SetSize(int64_t) { throw EWriteError("Stream write error"); }

// --- TFileStream ------------------------------------------------------------------------------------------------

TFileStream::TFileStream(const std::filesystem::path& file, TFileMode mode) : FFileName(file)
{
  // Programs started by this process do not inherit the handle.
  int flags = O_CLOEXEC;
  switch (mode) {
    // Without waiting: opening a FIFO for reading would block until some program opens it for writing.
    case fmOpenRead: flags |= O_RDONLY | O_NONBLOCK | O_NOCTTY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    case fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  FHandle = ::open(file.c_str(), flags, 0666);
  if (FHandle < 0) {
    // Saved at once, since the calls that follow may change errno.
    const int error = errno;
    std::string why = SystemErrorText();
    // A socket cannot be opened at all (ENXIO): it is refused for what it is.
    struct stat st;
    if (mode == fmOpenRead && error == ENXIO && ::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      why = "It is not a regular file";
    if (mode == fmCreate) throw EFCreateError("Cannot create file \"" + file.string() + "\". " + why);
    throw EFOpenError("Cannot open file \"" + file.string() + "\". " + why);
  }
  // What was opened is judged by its handle (a name checked before the open could change meanwhile). A file read as
  // a document must be a regular file: a FIFO, a socket or a device (/dev/zero, a terminal) would block the reader
  // or feed it without end.
  struct stat st;
  const char* refused = nullptr;
  if (::fstat(FHandle, &st) == 0) {
    // The system lets a folder be opened for reading, so that has to be caught here.
    if (S_ISDIR(st.st_mode))
      refused = "It is a folder";
    else if (mode == fmOpenRead && !S_ISREG(st.st_mode))
      refused = "It is not a regular file";
  }
  if (!refused && mode == fmOpenRead) {
    // Not waiting was wanted for the open alone; the handle goes back to ordinary blocking reads.
    const int status = ::fcntl(FHandle, F_GETFL);
    if (status >= 0) (void)::fcntl(FHandle, F_SETFL, status & ~O_NONBLOCK);
  }
  // The destructor does not run for an object whose constructor throws, so the handle is closed
  // here.
  if (refused) {
    ::close(FHandle);
    FHandle = -1;
    throw EFOpenError("Cannot open file \"" + file.string() + "\". " + refused);
  }
}

// Takes over an open handle, which the stream closes from now on; the path serves only for
// messages.
TFileStream::TFileStream(int AHandle, std::filesystem::path AFile) : FFileName(std::move(AFile)), FHandle(AHandle) {}

void TFileStream::RaiseWriteError(int AErrno) const
{
  throw EWriteError("Stream write error: " + FFileName.string() + ": " + std::strerror(AErrno));
}

TFileStream::~TFileStream()
{
  // An error on closing is ignored here; a writer that must know of it calls Close first.
  if (FHandle >= 0) ::close(FHandle);
}

void TFileStream::Close()
{
  if (FHandle < 0) return;
  const int h = FHandle;
  // Cleared before closing, so that the destructor does not close the same number again if this
  // throws. A second Close does nothing.
  FHandle = -1;
  if (::close(h) != 0) RaiseWriteError(errno);
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
  if (FHandle < 0) throw EReadError("Stream read error: the file is closed");
  for (;;) {
    const ssize_t n = ::read(FHandle, buffer, static_cast<size_t>(std::max<int64_t>(0, count)));
    if (n >= 0) return n;
    // A call interrupted by a signal is simply repeated. A negative count was turned into 0 above.
    if (errno != EINTR) throw EReadError("Stream read error: " + FFileName.string() + ": " + SystemErrorText());
  }
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
  if (FHandle < 0) throw EWriteError("Stream write error: the file is closed");
  for (;;) {
    const ssize_t n = ::write(FHandle, buffer, static_cast<size_t>(std::max<int64_t>(0, count)));
    if (n >= 0) return n;
    if (errno != EINTR) RaiseWriteError(errno);
  }
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
  if (FHandle < 0) throw EStreamError("Stream seek error: the file is closed");
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(FHandle, offset, whence);
  if (r < 0) throw EStreamError("Stream seek out of range");
  return r;
}

int64_t TFileStream::Size()
{
  // Asks the system instead of seeking, so the position does not move.
  struct stat st;
  if (FHandle < 0 || ::fstat(FHandle, &st) != 0) throw EStreamError("Stream size error");
  return st.st_size;
}

void TFileStream::SetSize(int64_t size)
{
  if (FHandle < 0 || size < 0) throw EWriteError("Stream write error: " + FFileName.string());
  // The position stays where it is, unlike in TMemoryStream, and may lie past the new end. Growth
  // reads as zeros.
  if (::ftruncate(FHandle, size) != 0) RaiseWriteError(errno);
}

}  // namespace plat
