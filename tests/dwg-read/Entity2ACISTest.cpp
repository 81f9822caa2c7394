// REGION, 3DSOLID and BODY records built with the bit writer and read back: encoded SAT blocks, binary chunks up to
// an end marker (also one split between two chunks), and binary data without a marker in the object.
#include <gtest/gtest.h>

#include "EntityTestSupport.h"
#include "document/DXFConv.h"
#include "entities/DXFConvACIS.h"

namespace entity2_acis_test {

using entitytest::EntityCommon;
using entitytest::EntityRead;
using entitytest::EntityRecord;
using qtest::DWGRecordWriter;

const std::string ACIS2BinaryEnd("End\x0E\x02of\x0E\x04" "ACIS\x0D\x04" "data", 19);

std::vector<uint8_t> ACIS2Record(TkvDWGVersion V, int AType, int AFormat, uint8_t AMark,
                                 const std::vector<std::string>& ABlocks)
{
  const auto data = [&](DWGRecordWriter& w) {
    auto& d = w.D();
    d.BB(AFormat);
    d.RC(AMark);
    d.BD(0);
    if (AFormat != 0) {
      for (const std::string& block : ABlocks) {
        d.BL(static_cast<int32_t>(block.size()));
        for (const char c : block) d.RC(static_cast<uint8_t>(c));
      }
      d.BL(0);
    } else {
      for (const std::string& block : ABlocks)
        for (const char c : block) d.RC(static_cast<uint8_t>(c));
    }
  };
  return EntityRecord(V, AType, 0x40, EntityCommon{}, data);
}

TEST(Entity2ACIS, EncodedBlocksUntilSize0)
{
  for (const TkvDWGVersion version : {acR2000, acR2004, acR2007, acR2010}) {
    for (const int type : {37, 38, 39}) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + " type " + std::to_string(type));
      EntityRead read(version, {{0x40, ACIS2Record(version, type, 1, 0x40, {"abc\tde^f\n", "second", " line\n"})}});
      auto* model = read.LoadAs<TkvDXFACISEntity>(0x40);
      ASSERT_TRUE(model);
      EXPECT_FALSE(read.Failed());
      EXPECT_TRUE(model->GetEncoded());
      ASSERT_EQ(model->ProprietaryData().size(), 2u);
      EXPECT_EQ(model->ProprietaryData()[0], u"abc de^ f");
      EXPECT_EQ(model->ProprietaryData()[1], u"second line");
    }
  }
  // The mark must be 0x40: any other reads nothing more.
  EntityRead read(acR2000, {{0x40, ACIS2Record(acR2000, 38, 1, 0x41, {"abc\n"})}});
  auto* model = read.LoadAs<TkvDXFACISEntity>(0x40);
  ASSERT_TRUE(model);
  EXPECT_TRUE(model->ProprietaryData().empty());
}

// Binary data: 1024-byte chunks until an end marker, which may lie across two chunks; the bytes before it are
// loaded (plain text here, read as lines). Without a marker in the object there is no ACIS data and no read beyond.
TEST(Entity2ACIS, BinaryChunksUntilTheEndMarker)
{
  const std::string lines = "400 0 1 0\n" + std::string(1000, 'x') + "\n";
  struct Case {
    const char* Name;
    std::string Data;
    bool Loaded;
  };
  const Case cases[] = {
      {"marker split across chunks", std::string(lines).append(1020 - lines.size(), ' ') + ACIS2BinaryEnd + "tail", true},
      {"text marker", lines + "End-of-ACIS-data" + std::string(2000, 'z'), true},
      {"no marker", lines + std::string(3000, 'y'), false},
  };
  for (const TkvDWGVersion version : {acR2000, acR2004}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + " " + c.Name);
      EntityRead read(version, {{0x40, ACIS2Record(version, 38, 0, 0x40, {c.Data})}});
      auto* model = read.LoadAs<TkvDXFACISEntity>(0x40);
      ASSERT_TRUE(model);
      EXPECT_FALSE(read.Failed());
      EXPECT_EQ(!model->ProprietaryData().empty(), c.Loaded);
      if (c.Loaded) {
        ASSERT_GE(model->ProprietaryData().size(), 2u);
        EXPECT_EQ(model->ProprietaryData()[0], u"400 0 1 0");
      }
    }
  }
}

}  // namespace entity2_acis_test
