// The buffered stream.
#include "document/BufferedStream.h"

#include <algorithm>
#include <cstring>

namespace {

// The bounds of a buffer. Both are powers of two, so doubling from the lower one meets the upper
// one exactly, at 67,108,864.
constexpr int32_t MinBufSize = 4096;
constexpr int32_t MaxBufSize = 1 << 26;

int32_t BufferSizeFor(int32_t ARequest)
{
  // A zero or negative request gives 4096. The test against MaxBufSize also ends the doubling long
  // before int32_t could overflow.
  int32_t size = MinBufSize;
  while (size < ARequest && size < MaxBufSize) size *= 2;
  return size;
}

}  // namespace

TBufferedStream::TBufferedStream(plat::TStream& AStream, int32_t ABufSize)
    : FStream(AStream), FBufSize(BufferSizeFor(ABufSize))
{
  FBuffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(FBufSize));
}

TBufferedStream::~TBufferedStream()
{
  // Only a writer that failed before Close gets here with pending bytes; its error is already on its way.
  try {
    Flush();
  } catch (...) {
  }
}

int64_t TBufferedStream::Read(void* ABuffer, int64_t ACount)
{
  auto* out = static_cast<uint8_t*>(ABuffer);
  int64_t done = 0;
  while (done < ACount) {
    // After writing, FBufPtr stands above FBufEnd, so the first pass goes to Fill, which flushes
    // the pending bytes before it reads.
    if (FBufPtr >= FBufEnd && !Fill()) break;
    const int64_t n = std::min(ACount - done, FBufEnd - FBufPtr);
    std::memcpy(out + done, FBuffer.get() + FBufPtr, static_cast<size_t>(n));
    FBufPtr += n;
    done += n;
  }
  return done;
}

void TBufferedStream::DropReadAhead()
{
  const int64_t ahead = ReadAhead();
  if (ahead > 0) FStream.Seek(-ahead, plat::soCurrent);
  FBufPtr = FBufEnd = 0;
}

int64_t TBufferedStream::Write(const void* ABuffer, int64_t ACount)
{
  if (ReadAhead() > 0) DropReadAhead();
  // After a failed flush the bytes already given to the stream are lost: nothing more is taken.
  if (FFailed) return 0;
  const auto* in = static_cast<const uint8_t*>(ABuffer);
  int64_t done = 0;
  while (done < ACount) {
    if (FBufPtr >= FBufSize && !Flush()) break;
    const int64_t n = std::min(ACount - done, FBufSize - FBufPtr);
    std::memcpy(FBuffer.get() + FBufPtr, in + done, static_cast<size_t>(n));
    FBufPtr += n;
    done += n;
  }
  return done;
}

bool TBufferedStream::Flush()
{
  const int64_t pending = Pending();
  // Pending bytes need not start at 0: when 100 bytes were read and all given out, both indexes
  // stand at 100 and a following Write stores from there.
  const int64_t start = FBufEnd;
  // The indexes are reset before the inner stream is called, so a block that fails is not sent
  // again by a later flush or by the destructor.
  FBufPtr = FBufEnd = 0;
  if (pending == 0) return true;
  int64_t written = 0;
  while (written < pending) {
    const int64_t n = FStream.Write(FBuffer.get() + start + written, pending - written);
    // A partial write is continued with the rest; only an answer of 0 or less ends the loop.
    if (n <= 0) break;
    written += n;
  }
  if (written != pending) FFailed = true;
  return written == pending;
}

bool TBufferedStream::Fill()
{
  if (!Flush()) throw plat::EWriteError("Stream write error");
  const int64_t n = FStream.Read(FBuffer.get(), FBufSize);
  FBufPtr = 0;
  FBufEnd = n > 0 ? n : 0;
  return FBufEnd > 0;
}

void TBufferedStream::Close()
{
  if (!Flush() || FFailed) throw plat::EWriteError("Stream write error");
}

void TBufferedStream::Settle()
{
  // Pending bytes and bytes read ahead exclude each other, as each needs the opposite order of
  // FBufPtr and FBufEnd. With neither, DropReadAhead only resets the indexes.
  if (Pending() > 0) {
    if (!Flush()) throw plat::EWriteError("Stream write error");
  } else {
    DropReadAhead();
  }
}

int64_t TBufferedStream::Seek(int64_t AOffset, plat::TSeekOrigin AOrigin)
{
  Settle();
  return FStream.Seek(AOffset, AOrigin);
}

int64_t TBufferedStream::Size()
{
  Settle();
  return FStream.Size();
}

void TBufferedStream::SetSize(int64_t ASize)
{
  Settle();
  FStream.SetSize(ASize);
}
