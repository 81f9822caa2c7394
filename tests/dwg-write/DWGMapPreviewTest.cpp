// The object map over synthetic registries, and the preview: its layout, an empty drawing, a drawn line.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/DWGR2000Checker.h"
#include "support/DWGWriterProbe.h"
#include "support/TestSupport.h"
#include "foundation/kvFunctionDWG.h"
#include "picture/kvPalette8.h"
#include "platform/gfx/BmpIO.h"
#include "platform/gfx/RasterGraphic.h"

namespace {


struct TMapEntry {
  uint64_t Handle;
  int32_t Location;
};

// The map a writer makes of the entries with the objects at AObjectsOffset, decoded by the checker.
qtest::TDWG2000Check MapOf(const std::vector<TMapEntry>& AEntries, int64_t AObjectsOffset, std::vector<uint8_t>* ABytes)
{
  auto picture = qtest::NewDWGPicture();
  qtest::TDWGTestWriter writer(picture.get());
  for (const TMapEntry& e : AEntries) writer.ObjectsMap().AddElement(e.Location, 42, 0, nullptr, 0, {}, e.Handle);
  writer.WriteDWGObjectMap(AObjectsOffset);
  const std::vector<uint8_t>& section = writer.GetSectionData(dsObjectMap);
  if (ABytes) *ABytes = section;
  qtest::TDWG2000Check check;
  const size_t used = qtest::CheckDWG2000ObjectMap(section, check);
  EXPECT_EQ(used, section.size());
  return check;
}

std::vector<qtest::TDWG2000MapPair> SortedPairs(std::vector<TMapEntry> AEntries, int64_t AOffset)
{
  std::stable_sort(AEntries.begin(), AEntries.end(), [](const TMapEntry& a, const TMapEntry& b) { return a.Handle < b.Handle; });
  std::vector<qtest::TDWG2000MapPair> pairs;
  for (const TMapEntry& e : AEntries) pairs.push_back({e.Handle, e.Location + AOffset});
  return pairs;
}

uint32_t LE32At(const std::vector<uint8_t>& AData, size_t AAt)
{
  return AData[AAt] | AData[AAt + 1] << 8 | AData[AAt + 2] << 16 | static_cast<uint32_t>(AData[AAt + 3]) << 24;
}

}  // namespace

TEST(DWGObjectMap, SyntheticRegistriesDecodeBackIdentically)
{
  std::mt19937 random(11);
  std::vector<std::pair<const char*, std::vector<TMapEntry>>> cases;
  std::vector<TMapEntry> small;  // thousands of pairs of one byte each way
  for (int i = 0; i < 5000; ++i) small.push_back({static_cast<uint64_t>(i + 1), i * 30});
  cases.emplace_back("many small deltas", small);
  std::vector<TMapEntry> jumps;  // handle jumps of 2^35 and locations that fall back
  for (int i = 0; i < 600; ++i)
    jumps.push_back({(static_cast<uint64_t>(i) << 35) + static_cast<uint64_t>(i % 3), 1000000 - i * 1500});
  cases.emplace_back("handle jumps of 2^35, negative location deltas", jumps);
  std::vector<TMapEntry> shuffled;  // added in no order, locations anywhere
  for (int i = 0; i < 3000; ++i)
    shuffled.push_back({static_cast<uint64_t>(random() % 100000000 + 1), static_cast<int32_t>(random() % 50000000)});
  cases.emplace_back("shuffled", shuffled);
  cases.emplace_back("one object at location 0", std::vector<TMapEntry>{{1, 0}});
  cases.emplace_back("no objects", std::vector<TMapEntry>{});

  for (const auto& [name, entries] : cases) {
    SCOPED_TRACE(name);
    for (int64_t offset : {int64_t{0}, int64_t{2672}}) {
      std::vector<uint8_t> bytes;
      const qtest::TDWG2000Check check = MapOf(entries, offset, &bytes);
      ASSERT_TRUE(check.Ok()) << check.Summary();
      EXPECT_EQ(check.Map, SortedPairs(entries, offset));
      for (uint16_t size : check.MapChunkSizes) EXPECT_LE(size, 2032);
      // The map ends with the empty chunk and its CRC.
      ASSERT_GE(bytes.size(), 4u);
      EXPECT_EQ(bytes[bytes.size() - 4], 0x00);
      EXPECT_EQ(bytes[bytes.size() - 3], 0x02);
      const uint8_t empty[2] = {0x00, 0x02};
      const uint16_t crc = CRC16Update(empty, 0xC0C1, 2);
      EXPECT_EQ(bytes[bytes.size() - 2], crc >> 8);
      EXPECT_EQ(bytes[bytes.size() - 1], crc & 0xFF);
    }
  }
}

TEST(DWGObjectMap, AChunkIsClosedBeforeAPairThatWouldPassTheLimit)
{
  // 5000 one-byte deltas make pairs of two bytes: a chunk holds its size field and 1015 pairs (2032 bytes), not
  // one more.
  std::vector<TMapEntry> entries;
  for (int i = 0; i < 5000; ++i) entries.push_back({static_cast<uint64_t>(i + 1), i * 30});
  const qtest::TDWG2000Check check = MapOf(entries, 0, nullptr);
  ASSERT_TRUE(check.Ok()) << check.Summary();
  ASSERT_GE(check.MapChunkSizes.size(), 2u);
  // The first pair of a chunk carries the full handle and location, so it is longer than the others.
  EXPECT_GE(check.MapChunkSizes[0], 2026);
  EXPECT_LE(check.MapChunkSizes[0], 2032);
}

TEST(DWGPreview, AnEmptyDrawingGivesAWhiteBitmapAndEntriesThatFollowTheSectionsOffset)
{
  auto picture = qtest::NewDWGPicture();
  qtest::TDWGTestWriter writer(picture.get());
  for (uint32_t offset : {220u, 1000u}) {
    SCOPED_TRACE(offset);
    writer.WriteDWGPreview(offset);
    const std::vector<uint8_t>& section = writer.GetSectionData(dsPreview);
    const std::vector<uint8_t> begin = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                        0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
    ASSERT_GT(section.size(), 39u + 80u + 16u);
    EXPECT_EQ(std::vector<uint8_t>(section.begin(), section.begin() + 16), begin);
    EXPECT_EQ(LE32At(section, 16), section.size() - 16 - 4 - 16);
    EXPECT_EQ(section[20], 2);
    EXPECT_EQ(section[21], 1);
    EXPECT_EQ(LE32At(section, 22), offset + 39);
    EXPECT_EQ(LE32At(section, 26), 80u);
    EXPECT_EQ(section[30], 2);
    EXPECT_EQ(LE32At(section, 31), offset + 39 + 80);
    EXPECT_EQ(LE32At(section, 35), 16364u);
    EXPECT_EQ(std::vector<uint8_t>(section.begin() + 39, section.begin() + 119), std::vector<uint8_t>(80, 0));
    const std::vector<uint8_t> end = {0xE0, 0xDA, 0x92, 0xF8, 0x2B, 0xC9, 0xD7, 0xD7,
                                      0x62, 0xA8, 0x35, 0xC0, 0x62, 0xBB, 0xEF, 0xD4};
    EXPECT_EQ(std::vector<uint8_t>(section.end() - 16, section.end()), end);

    // The bitmap: a 40-byte header of 180 x 85 at 8 bits, 256 colours, 85 rows of 180 bytes, every pixel white.
    const std::vector<uint8_t> dib(section.begin() + 119, section.end() - 16);
    ASSERT_EQ(dib.size(), 16364u);
    EXPECT_EQ(LE32At(dib, 0), 40u);
    EXPECT_EQ(LE32At(dib, 4), 180u);
    EXPECT_EQ(LE32At(dib, 8), 85u);
    EXPECT_EQ(dib[12] | dib[13] << 8, 1);
    EXPECT_EQ(dib[14] | dib[15] << 8, 8);
    for (size_t i = 40 + 1024; i < dib.size(); ++i) {
      const size_t entry = 40 + 4 * static_cast<size_t>(dib[i]);
      ASSERT_EQ(dib[entry] & dib[entry + 1] & dib[entry + 2], 0xFF) << "pixel byte " << i - 1064 << " is not white";
    }
  }
}

TEST(DWGPreview, ADrawnDiagonalGivesDarkPixelsAlongIt)
{
  auto picture = qtest::NewDWGPicture();
  qtest::AddDWGLine(*picture, {0, 0, 0}, {100, 100, 0});
  qtest::TDWGTestWriter writer(picture.get());
  writer.WriteDWGPreview(220);
  const std::vector<uint8_t>& section = writer.GetSectionData(dsPreview);
  // The bitmap entry as a BMP file again (its 14-byte file header put back), read by the canvas layer's reader.
  std::vector<uint8_t> file(14, 0);
  file[0] = 'B';
  file[1] = 'M';
  const uint32_t total = 14 + 16364, pixels = 14 + 40 + 1024;
  for (int i = 0; i < 4; ++i) {
    file[2 + i] = static_cast<uint8_t>(total >> (8 * i));
    file[10 + i] = static_cast<uint8_t>(pixels >> (8 * i));
  }
  file.insert(file.end(), section.begin() + 119, section.end() - 16);
  const gfx::Bitmap bitmap = gfx::DibToBitmap(gfx::ReadBmp(file));
  ASSERT_EQ(bitmap.width(), 180);
  ASSERT_EQ(bitmap.height(), 85);
  gfx::WritePng(bitmap, qtest::ArtifactsDir() / "dwg_preview_diagonal.png");

  auto dark = [&](int x, int y) {
    const gfx::TColor c = bitmap.pixel(x, y);
    return gfx::GetRValue(c) + gfx::GetGValue(c) + gfx::GetBValue(c) < 300;
  };
  // The drawing fills the picture stretched, so the line runs from the lower left to the upper right corner of the
  // drawn area, whatever margin the extents keep.
  int darkCount = 0;
  for (int y = 0; y < 85; ++y)
    for (int x = 0; x < 180; ++x) darkCount += dark(x, y) ? 1 : 0;
  EXPECT_GT(darkCount, 100);
  const int samples[] = {40, 60, 90, 120, 140};
  for (int x : samples) {
    // Where the line crosses this column, found from the dark pixels at the two ends of the drawn area.
    bool found = false;
    for (int y = 0; y < 85 && !found; ++y) found = dark(x, y);
    EXPECT_TRUE(found) << "no dark pixel in column " << x;
  }
  // Lower-left to upper-right: the dark pixel of a left column lies lower (a larger row) than one of a right column.
  auto darkRow = [&](int x) {
    for (int y = 0; y < 85; ++y)
      if (dark(x, y)) return y;
    return -1;
  };
  EXPECT_GT(darkRow(40), darkRow(140));
  // Corners stay white.
  EXPECT_FALSE(dark(2, 2));
  EXPECT_FALSE(dark(177, 82));
}

TEST(DWGPreview, ThePaletteIsTheColourCubeAndFortyGreys)
{
  const std::vector<gfx::TColor>& palette = Palette8Colors();
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_EQ(palette[0], gfx::RGB(0, 0, 0));
  EXPECT_EQ(palette[1], gfx::RGB(51, 0, 0));
  EXPECT_EQ(palette[6], gfx::RGB(0, 51, 0));
  EXPECT_EQ(palette[36], gfx::RGB(0, 0, 51));
  EXPECT_EQ(palette[215], gfx::RGB(255, 255, 255));
  for (int i = 216; i < 256; ++i) {
    const gfx::TColor c = palette[static_cast<size_t>(i)];
    EXPECT_TRUE(gfx::GetRValue(c) == gfx::GetGValue(c) && gfx::GetGValue(c) == gfx::GetBValue(c));
    EXPECT_NE(gfx::GetRValue(c) % 51, 0u) << "grey " << i << " is already in the cube";
  }
  // Each pixel takes its nearest entry.
  gfx::Bitmap bitmap(3, 1);
  bitmap.setPixel(0, 0, gfx::RGB(250, 5, 5));
  bitmap.setPixel(1, 0, gfx::RGB(123, 123, 123));
  bitmap.setPixel(2, 0, gfx::RGB(255, 255, 255));
  const gfx::Dib dib = BitmapToPalette8(bitmap);
  EXPECT_EQ(dib.bitCount, 8);
  EXPECT_EQ(palette[dib.rows[0]], gfx::RGB(255, 0, 0));
  EXPECT_EQ(palette[dib.rows[1]], gfx::RGB(124, 124, 124));
  EXPECT_EQ(dib.rows[2], 215);
}
