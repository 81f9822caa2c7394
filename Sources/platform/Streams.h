// Byte streams: the abstract stream, a stream over memory and a stream over a file.
//
// Reads past the end give fewer bytes (Read) or raise EReadError (ReadBuffer); a write that cannot put every byte
// raises EWriteError, so nothing is reported written that was not. A file stream that was written must be closed with
// Close(), which raises when the data could not be flushed; the destructor closes quietly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "foundation/kvSysUtils.h"

namespace plat {

KV_DECLARE_EXCEPTION(EStreamError, Exception);
KV_DECLARE_EXCEPTION(EReadError, EStreamError);
KV_DECLARE_EXCEPTION(EWriteError, EStreamError);
KV_DECLARE_EXCEPTION(EFOpenError, EStreamError);
KV_DECLARE_EXCEPTION(EFCreateError, EStreamError);

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
  virtual ~TStream();
  // Reads at most `count` bytes; answers how many were read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes at most `count` bytes; answers how many were written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; answers the new position. A position before the start raises EStreamError.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
  int64_t Remaining() { return Size() - Position(); }

  // Reads exactly `count` bytes or raises EReadError.
  void ReadBuffer(void* buffer, int64_t count);
  // Writes exactly `count` bytes or raises EWriteError.
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies `count` bytes from `source` (the whole of it from its start when count is 0); answers the bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);

  template <typename T>
  T ReadValue()
  {
    T v;
    ReadBuffer(&v, sizeof(T));
    return v;
  }
  template <typename T>
  void WriteValue(const T& v)
  {
    WriteBuffer(&v, sizeof(T));
  }
};

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> data) : FData(std::move(data)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t size) override;

  void Clear();
  uint8_t* Memory() { return FData.data(); }
  const uint8_t* Memory() const { return FData.data(); }
  const std::vector<uint8_t>& Bytes() const { return FData; }
  std::vector<uint8_t>& Bytes() { return FData; }

  void LoadFromStream(TStream& source);
  void LoadFromFile(const std::filesystem::path& file);
  void SaveToStream(TStream& target);
  void SaveToFile(const std::filesystem::path& file);

private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

// A read-only stream over bytes owned by someone else.
class TReadOnlyMemoryStream : public TStream {
public:
  TReadOnlyMemoryStream(const void* data, int64_t size);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return FSize; }
  void SetSize(int64_t size) override;

private:
  const uint8_t* FData;
  int64_t FSize;
  int64_t FPosition = 0;
};

enum TFileMode { fmOpenRead, fmOpenReadWrite, fmCreate };

class TFileStream : public TStream {
public:
  // Opens an existing file (fmOpenRead, fmOpenReadWrite) or creates or truncates one (fmCreate); raises EFOpenError or
  // EFCreateError with the file's name when that fails.
  TFileStream(const std::filesystem::path& file, TFileMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t size) override;

  // Closes the file; raises EWriteError when the system reports that written data was lost.
  void Close();
  const std::filesystem::path& FileName() const { return FFileName; }

protected:
  // Takes over an open handle (closed with the stream); AFile names it in messages.
  TFileStream(int AHandle, std::filesystem::path AFile);
  // Raises the EWriteError of a write, resize or close that failed with the system's error AErrno:
  // "Stream write error: NAME: reason" here.
  [[noreturn]] virtual void RaiseWriteError(int AErrno) const;

private:
  std::filesystem::path FFileName;
  int FHandle = -1;
};

}  // namespace plat
