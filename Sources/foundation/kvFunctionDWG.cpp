#include "foundation/kvFunctionDWG.h"

#include <array>
#include <limits>

namespace {

constexpr std::array<uint16_t, 256> BuildCRC16Table()
{
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    t[i] = static_cast<uint16_t>(crc);
  }
  return t;
}

constexpr std::array<uint16_t, 256> CRC16Table = BuildCRC16Table();
static_assert(CRC16Table[1] == 0xC0C1 && CRC16Table[2] == 0xC181 && CRC16Table[3] == 0x0140);

constexpr int64_t MsPerDay = 86400000;
// The Julian date of 1970-01-01 00:00 (the epoch of the clock types) is 2440587.5.
constexpr int64_t JulianDayOfEpochMidnight = 2440587;

}  // namespace

uint16_t CRC16Update(const void* Data, uint16_t Seed, size_t Length)
{
  const auto* p = static_cast<const uint8_t*>(Data);
  unsigned crc = Seed;
  for (size_t i = 0; i < Length; ++i) crc = (crc >> 8) ^ CRC16Table[(crc ^ p[i]) & 0xFF];
  return static_cast<uint16_t>(crc);
}

TkvDWGHandle DWGHandleOf(uint8_t Code, uint64_t Handle) { return {Handle, Code}; }

TkvDWGHandle RelativeHandleRef(uint64_t Target, uint64_t Own)
{
  if (Target > Own) {
    const uint64_t up = Target - Own;
    return up == 1 ? DWGHandleOf(6, 0) : DWGHandleOf(10, up);
  }
  if (Target == Own) return DWGHandleOf(10, 0);
  const uint64_t down = Own - Target;
  return down == 1 ? DWGHandleOf(8, 0) : DWGHandleOf(12, down);
}

void DateTimeToJulianParts(TkvDateTime DateTime, int32_t& Day, int32_t& Milliseconds)
{
  const int64_t t = DateTime.time_since_epoch().count();
  // Floored split into whole days since the epoch and the milliseconds of the day.
  int64_t days = t / MsPerDay;
  int64_t ms = t % MsPerDay;
  if (ms < 0) ms += MsPerDay, --days;
  Milliseconds = static_cast<int32_t>(ms);

  // The Julian date is J = days + 2440587.5 + ms / MsPerDay; cut it toward zero in whole milliseconds. Days far
  // outside the 32-bit range saturate before the product can overflow.
  constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
  const int64_t jdMidnight = days + JulianDayOfEpochMidnight;
  if (jdMidnight >= limit) {
    Day = std::numeric_limits<int32_t>::max();
  } else if (jdMidnight <= -limit) {
    Day = std::numeric_limits<int32_t>::min();
  } else {
    const int64_t jdMs = jdMidnight * MsPerDay + MsPerDay / 2 + ms;
    const int64_t day = jdMs / MsPerDay;  // integer division cuts toward zero; day >= jdMidnight
    Day = day >= limit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(day);
  }
}
