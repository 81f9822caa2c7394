// Proxy graphics read from a DWG object record: the values of the stream (entities/DXFConvProxyGraphics.h) as bit
// codes of the record's bit stream, from its cursor on: RD for doubles (a NaN, an infinity or a magnitude above 1e101
// reads as 0, as every RD of the reader), RL for integers, RS for words, RC for bytes,
// two RL (low first) for 64-bit values. The reader moves the stream's own cursor, so the object reader goes on from
// where the graphics end; it keeps one saved position. Reads never pass the stream's limit: one that would raises
// EkvProxyGraphicsError, which ReadProxyGraphics takes as the end of the stream.
#pragma once

#include <cstdint>

#include "dwg-read/DWGBits.h"
#include "entities/DXFConvProxyGraphics.h"

class TDWGProxyReader : public TCustomAlignedDataReader {
public:
  // The stream must outlive the reader; its version decides the form of ReadString.
  explicit TDWGProxyReader(TdwgBitStream& AStream);

  double ReadDouble() override;
  int32_t ReadInteger() override;
  uint16_t ReadWord() override;
  int16_t ReadSmallInt() override;
  uint8_t ReadByte() override;
  void SavePosition() override { FSaved = FStream.Position(); }
  void RestorePosition() override { FStream.SetPosition(FSaved); }
  // 8 x ACount bits.
  void Skip(int64_t ACount) override;
  int64_t ReadInt64() override;
  void ReadBuffer(void* ABuffer, int64_t ACount) override;
  // The bit cursor.
  int64_t GetPosition() const override { return static_cast<int64_t>(FStream.Position()); }
  // The whole bytes before the stream's limit.
  int64_t BytesLeft() const override { return static_cast<int64_t>(FStream.BitsLeft() / 8); }

private:
  TdwgBitStream& FStream;
  uint64_t FSaved;
};
