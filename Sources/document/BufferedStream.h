// TBufferedStream: a stream over another stream with one memory buffer, so that the target receives large blocks
// instead of one call per line. The DXF writer writes a whole drawing through one with a buffer of 1 MB.
//
// The stream serves either reading or writing between two seeks. While writing, the bytes not yet passed on wait
// in the buffer; a writer ends with Close, which passes them on and raises when the inner stream did not take every
// byte. The destructor passes on what is still pending only for a writer that failed before it could close (its
// error is already on its way): it never raises, so a truncated target is never reported written through it.
//
// The inner stream is not owned: it stays open and alive after the buffered stream is gone.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Streams.h"

class TBufferedStream : public plat::TStream {
public:
  // The buffer size is 4096 doubled until it is at least ABufSize (1,048,576 asks exactly that; 5000 gives 8192);
  // requests above 64 MB get 64 MB.
  TBufferedStream(plat::TStream& AStream, int32_t ABufSize);
  ~TBufferedStream() override;
  TBufferedStream(const TBufferedStream&) = delete;
  TBufferedStream& operator=(const TBufferedStream&) = delete;

  // Copies up to ACount bytes through the buffer, refilling it from the inner stream whenever it runs empty, until
  // ACount bytes are copied or the inner stream has no more; answers the number copied.
  int64_t Read(void* ABuffer, int64_t ACount) override;
  // Stores the bytes in the buffer, passing it on whenever it is full; stops early when the inner stream does not
  // take a whole buffer. Answers the number stored. Once a flush has failed, nothing more is stored (0).
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  // Settles the inner stream where this one stands (pending bytes passed on, a failure raising plat::EWriteError;
  // bytes read ahead given back), then seeks it: positions are those of the bytes read or written through here.
  int64_t Seek(int64_t AOffset, plat::TSeekOrigin AOrigin) override;
  // The inner stream's size, settled first.
  int64_t Size() override;
  // Settled first.
  void SetSize(int64_t ASize) override;

  // Passes pending bytes on to the inner stream; the buffer is empty afterwards (bytes the inner stream did not take
  // are lost). Answers whether every pending byte was taken.
  bool Flush();
  // Flush, then reads up to a buffer of bytes from the inner stream; answers whether any byte came.
  bool Fill();
  // The end of writing: Flush, raising plat::EWriteError when the inner stream did not take every pending byte now
  // or at any flush before.
  void Close();

  int32_t BufSize() const { return FBufSize; }
  plat::TStream& Inner() const { return FStream; }

private:
  // Writing: the bytes waiting to be passed on. Reading: none.
  int64_t Pending() const { return FBufPtr > FBufEnd ? FBufPtr - FBufEnd : 0; }
  // Reading: the bytes read ahead and not yet given out. Writing: none.
  int64_t ReadAhead() const { return FBufEnd > FBufPtr ? FBufEnd - FBufPtr : 0; }
  // Bytes read ahead are given back to the inner stream (its position moves back over them); the buffer empties.
  void DropReadAhead();
  // The inner stream stands where this stream does: pending bytes are passed on (a failure raises
  // plat::EWriteError), or bytes read ahead are given back.
  void Settle();

  plat::TStream& FStream;
  std::unique_ptr<uint8_t[]> FBuffer;
  int64_t FBufPtr = 0;  // the current position in the buffer
  int64_t FBufEnd = 0;  // reading: the end of the valid bytes; writing: the start of the bytes not yet passed on
  int32_t FBufSize = 0;
  bool FFailed = false;  // a flush lost bytes
};
