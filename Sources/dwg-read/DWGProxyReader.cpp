// Proxy graphics over the DWG bit stream.
#include "dwg-read/DWGProxyReader.h"

// Serves the aligned reader's calls from a DWG bit stream, so the base class gets empty data. Each
// read first passes its size in bytes to Need, then takes the value from FStream.
TDWGProxyReader::TDWGProxyReader(TdwgBitStream& AStream)
    : TCustomAlignedDataReader({}, AStream.Version()), FStream(AStream), FSaved(AStream.Position())
{
}

double TDWGProxyReader::ReadDouble()
{
  Need(8);
  return FStream.ReadRD();
}

int32_t TDWGProxyReader::ReadInteger()
{
  Need(4);
  return FStream.ReadRL();
}

uint16_t TDWGProxyReader::ReadWord()
{
  Need(2);
  return static_cast<uint16_t>(FStream.ReadRS());
}

int16_t TDWGProxyReader::ReadSmallInt()
{
  Need(2);
  return FStream.ReadRS();
}

uint8_t TDWGProxyReader::ReadByte()
{
  Need(1);
  return FStream.ReadRC();
}

void TDWGProxyReader::Skip(int64_t ACount)
{
  Need(ACount);
  // The stream skips bits: 3 bytes become 24.
  FStream.Skip(static_cast<uint64_t>(ACount) * 8);
}

int64_t TDWGProxyReader::ReadInt64()
{
  Need(8);
  // The low half comes first; uint32_t stops its sign from spreading: low 0xFFFFFFFF with high 0
  // gives 4294967295, not -1.
  const uint32_t low = static_cast<uint32_t>(FStream.ReadRL());
  const uint32_t high = static_cast<uint32_t>(FStream.ReadRL());
  return static_cast<int64_t>((uint64_t(high) << 32) | low);
}

void TDWGProxyReader::ReadBuffer(void* ABuffer, int64_t ACount)
{
  Need(ACount);
  if (ACount > 0) FStream.ReadRawBytes(ABuffer, static_cast<uint64_t>(ACount));
}
