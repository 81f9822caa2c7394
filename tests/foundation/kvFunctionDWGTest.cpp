#include "foundation/kvFunctionDWG.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

using namespace std::chrono;

namespace {
uint16_t Crc(std::string_view s, uint16_t seed = 0) { return CRC16Update(s.data(), seed, s.size()); }
}  // namespace

TEST(FunctionDWG, CRC16MatchesThePublishedCheckValues)
{
  EXPECT_EQ(Crc("123456789"), 0xBB3D);
  EXPECT_EQ(Crc("abc"), 0x9738);
  // From seed 0 a single byte b gives table entry b.
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(CRC16Update(&bytes[0], 0, 1), 0xC0C1);
  EXPECT_EQ(CRC16Update(&bytes[1], 0, 1), 0xC181);
  EXPECT_EQ(CRC16Update(&bytes[2], 0, 1), 0x0140);
  // Length 0 answers the seed, even without data.
  EXPECT_EQ(CRC16Update(nullptr, 0xC0C1, 0), 0xC0C1);
  // Continuing from a partial result equals one pass over the whole.
  EXPECT_EQ(Crc("6789", Crc("12345")), 0xBB3D);
}

TEST(FunctionDWG, RelativeHandleReferences)
{
  constexpr uint64_t top = std::numeric_limits<uint64_t>::max();
  struct Case {
    uint64_t target, own;
    uint8_t code;
    uint64_t handle;
  } cases[] = {
      {0x20, 0x20, 10, 0}, {0x10, 0x20, 12, 16}, {0x21, 0x20, 6, 0}, {0x1F, 0x20, 8, 0}, {0x30, 0x20, 10, 16},
      {top, top - 1, 6, 0}, {top - 1, top, 8, 0}, {1, 0, 6, 0},       {0, 1, 8, 0},
      // The full 64-bit distance, and no wrap-around: 0 is not "next" after the last handle, nor the last
      // handle "previous" to 0.
      {0, top, 12, top},    {top, 0, 10, top},
  };
  for (const auto& c : cases) {
    const TkvDWGHandle h = RelativeHandleRef(c.target, c.own);
    EXPECT_EQ(h.Code, c.code) << std::hex << c.target << " from " << c.own;
    EXPECT_EQ(h.Handle, c.handle) << std::hex << c.target << " from " << c.own;
  }
  EXPECT_EQ(DWGHandleOf(5, 0x1234567890ABCDEFull), (TkvDWGHandle{0x1234567890ABCDEFull, 5}));
}

TEST(FunctionDWG, JulianDayChangesAtNoon)
{
  const local_days day = local_days{year{2000} / January / 1};
  int32_t d = 0, ms = 0;

  // 2000-01-01 12:00 is Julian date 2451545.0.
  DateTimeToJulianParts(TkvDateTime{day + 12h}, d, ms);
  EXPECT_EQ(d, 2451545);
  EXPECT_EQ(ms, 43200000);
  DateTimeToJulianParts(TkvDateTime{day + 12h - 1ms}, d, ms);
  EXPECT_EQ(d, 2451544);
  EXPECT_EQ(ms, 43199999);

  int32_t morning = 0, evening = 0;
  DateTimeToJulianParts(TkvDateTime{day + 6h}, morning, ms);
  EXPECT_EQ(ms, 21600000);
  DateTimeToJulianParts(TkvDateTime{day + 18h}, evening, ms);
  EXPECT_EQ(evening, morning + 1);
  EXPECT_EQ(ms, 64800000);

  // The first day of the library's date numbering, 1899-12-30 00:00, is Julian date 2415018.5.
  DateTimeToJulianParts(TkvDateTime{local_days{year{1899} / December / 30}}, d, ms);
  EXPECT_EQ(d, 2415018);
  EXPECT_EQ(ms, 0);

  // Before the clock epoch the milliseconds of the day stay within the day.
  DateTimeToJulianParts(TkvDateTime{local_days{year{1969} / December / 31} + 23h + 59min}, d, ms);
  EXPECT_EQ(d, 2440587);
  EXPECT_EQ(ms, 86340000);
}

TEST(FunctionDWG, JulianPartsOfExtremeTimesAreDefined)
{
  int32_t d = 0, ms = 0;
  DateTimeToJulianParts(TkvDateTime{milliseconds{std::numeric_limits<int64_t>::max()}}, d, ms);
  EXPECT_EQ(d, std::numeric_limits<int32_t>::max());
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 86400000);
  DateTimeToJulianParts(TkvDateTime{milliseconds{std::numeric_limits<int64_t>::min()}}, d, ms);
  EXPECT_EQ(d, std::numeric_limits<int32_t>::min());
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 86400000);
}
