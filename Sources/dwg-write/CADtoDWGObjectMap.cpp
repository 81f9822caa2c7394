// The object map: the objects registry in handle order, as chunks of (handle delta, location delta) pairs.
//
// A chunk is a big-endian size that counts itself, the pairs (unsigned MC handle delta, signed MC location delta,
// both relative to the chunk's previous pair, the first to 0 and 0) and a big-endian CRC (seed 0xC0C1) over the
// chunk from its size. A chunk is closed before a pair that would take its size above 2032 bytes: readers that take
// at most 2032 bytes of a chunk would lose the rest of the map otherwise. The map ends with the empty chunk (size 2)
// and its CRC (a map without objects is that chunk alone).
#include "dwg-write/CADtoDWG.h"

#include "foundation/kvFunctionDWG.h"

namespace {

constexpr int64_t kChunkLimit = 2032;

int MCHandleSize(uint64_t AValue)
{
  int n = 1;
  while (AValue >= 0x80) {
    AValue >>= 7;
    ++n;
  }
  return n;
}

int MCSize(int64_t AValue)
{
  if (AValue == 0) return 5;  // 80 80 80 80 00
  uint64_t magnitude = AValue < 0 ? 0 - static_cast<uint64_t>(AValue) : static_cast<uint64_t>(AValue);
  int n = 1;
  while (magnitude >= 0x40) {
    magnitude >>= 7;
    ++n;
  }
  return n;
}

}  // namespace

void TkvCADtoDWG::WriteDWGObjectMap(int64_t AObjectsOffset)
{
  TkvDWGSectionBytes& section = FSections[dsObjectMap];
  section.clear();
  FObjectsMap.SetSortBy(seHandle);
  FObjectsMap.Sort();

  TkvDWGBits chunk;
  uint64_t previousHandle = 0;
  int64_t previousLocation = 0;
  const auto start = [&]() {
    chunk.Clear();
    chunk.WriteRS(0);
    previousHandle = 0;
    previousLocation = 0;
  };
  const auto close = [&]() {
    const auto size = static_cast<uint16_t>(chunk.GetSize());
    chunk.UpdateRC(0, static_cast<uint8_t>(size >> 8));
    chunk.UpdateRC(8, static_cast<uint8_t>(size));
    const uint16_t crc = CRC16Update(chunk.Data(), 0xC0C1, size);
    chunk.WriteRC(static_cast<uint8_t>(crc >> 8));
    chunk.WriteRC(static_cast<uint8_t>(crc));
    section.append(chunk.Bytes());
  };

  start();
  for (int i = 0; i < FObjectsMap.Count(); ++i) {
    const uint64_t handle = FObjectsMap.HandleAt(i);
    const int64_t location = FObjectsMap.LocationAt(i) + AObjectsOffset;
    RaiseErrorIf(location < 0 || location > 0x7FFFFFFF, u"The drawing is too large for a DWG file");
    if (chunk.GetSize() + MCHandleSize(handle - previousHandle) + MCSize(location - previousLocation) > kChunkLimit) {
      close();
      start();
    }
    chunk.WriteMCHandle(handle - previousHandle);
    chunk.WriteMC(static_cast<int32_t>(location - previousLocation));
    previousHandle = handle;
    previousLocation = location;
  }
  // The last chunk, unless it is still empty (the map then holds no objects), and the closing empty chunk.
  if (chunk.GetSize() > 2) {
    close();
    start();
  }
  close();
}
