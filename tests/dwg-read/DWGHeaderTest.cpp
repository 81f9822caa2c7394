// The header variables of every release, the measurement and the template section.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DWGReadTestSupport.h"
#include "foundation/kvFunctionText.h"

namespace dwg_header_test {

using qtest::DWGHeaderVars;

// A reader over a header variables section alone, which it has read.
struct HeaderRead : dwgtest::MemoryReader {
  // The section is built and read within the constructor, so a failing read throws before the test
  // has an object to look at. The same version and release number go to the builder and to the
  // reader, since both choose the list of variables.
  HeaderRead(TkvDWGVersion AVersion, const DWGHeaderVars& AVars, int AReleaseVersion = 0) :
      dwgtest::MemoryReader(qtest::BuildHeaderVariables(AVersion, AVars, AReleaseVersion), AVersion)
  {
    // Has to be set before the read: the base class is given only the version, and the list was
    // written for this release number.
    Reader.FMetadata.ReleaseVersion = static_cast<uint8_t>(AReleaseVersion);
    // The stream holds the section and nothing else, so it starts at 0 and runs to the stream's
    // end.
    Reader.ReadHeaderVariables(0, static_cast<int64_t>(Stream.Size()));
  }
  const TkvHeadVarStruct& Header() const { return Document->HeadVarStruct(); }
};

// One set of values is written for each release and compared field by field. The fields follow
// each other without names, so one read too many or too few moves those after it and shows up as
// wrong values further down.
TEST(DwgHeaderVariables, EveryReleaseReadsItsList)
{
  DWGHeaderVars vars;
  vars.LtScale = 2.5;
  vars.TextSize = 3.75;
  vars.CelTScale = 0.5;
  vars.CEColor = 3;
  vars.FilletRadius = 1.25;
  vars.PdMode = 3;
  vars.AttMode = 0;
  vars.InsUnits = 4;
  vars.CelWeightIndex = 7;  // 0.25 mm
  vars.ExtMin = {-1, -2, -3};
  vars.ExtMax = {10, 20, 30};
  // Unlike the model's extents on purpose: 99 would turn up in ExtMax.Y (20) or in the document's
  // right edge (10) if the paper's extents were taken for the model's.
  vars.PaperExtMax = {99, 99, 99};
  vars.InsBase = {5, 6, 0};
  vars.DimScale = 4;
  vars.DimTxt = 0.3;
  vars.DimGap = 0.07;
  vars.DimDec = 2;
  vars.DimTad = 1;
  vars.DimSah = true;
  // No table is read here, so these stay plain handles that name no loaded object; the checks find
  // them as numbers in FHeaderHandles.
  vars.CLayer = 0x10, vars.TextStyle = 0x11, vars.CELType = 0x15, vars.DimStyle = 0x1D;
  vars.BlockControl = 1, vars.LayerControl = 2, vars.StyleControl = 3, vars.LTypeControl = 5;
  vars.AppIDControl = 9, vars.DimStyleControl = 0xA, vars.NamedObjects = 0xC, vars.MLineStyles = 0x17;
  vars.Layouts = 0x1A, vars.Materials = 0x1E, vars.Colors = 0x2A;
  vars.PaperRecord = 0x1B, vars.ModelRecord = 0x1F;
  vars.LtByLayer = 0x15, vars.LtByBlock = 0x14, vars.LtContinuous = 0x16;
  vars.HandSeed = 0x3A7;
  for (const TkvDWGVersion version : {acR13, acR14, acR2000, acR2004, acR2007, acR2010, acR2013}) {
    for (const int release : {0, 4}) {
      // Release 4 is tried from R2010 on only, which makes nine reads: seven versions with release
      // 0, and R2010 and R2013 once more with release 4.
      if (release && version < acR2010) continue;
      SCOPED_TRACE(qtest::DWGVersionId(version) + " release " + std::to_string(release));
      HeaderRead read(version, vars, release);
      const TkvHeadVarStruct& h = read.Header();
      const TdwgReader& r = read.Reader;
      EXPECT_EQ(h.LTScale, 2.5);
      // The scale is checked both in the header structure and through the document's own getter,
      // which have to agree.
      EXPECT_EQ(read.Document->GetLTScale(), 2.5);
      EXPECT_EQ(h.TextSize, 3.75);
      EXPECT_EQ(h.CELTScale, 0.5);
      EXPECT_EQ(h.CEColor.Color, 3u);
      EXPECT_EQ(h.FilletRadius, 1.25);
      EXPECT_EQ(h.PointDisplayMode, 3);
      EXPECT_EQ(h.AttMode, attDisable);
      EXPECT_EQ(h.ExtMim.Z, -3);
      EXPECT_EQ(h.ExtMax.Y, 20);
      EXPECT_EQ(h.InsBase.X, 5);
      EXPECT_EQ(read.Document->GetExtents().Right, 10);
      EXPECT_EQ(h.DimProps.Scale, 4);
      EXPECT_EQ(h.DimProps.Txt, 0.3);
      EXPECT_EQ(h.DimProps.Gap, 0.07);
      EXPECT_EQ(h.DimProps.Dec, 2);
      EXPECT_EQ(h.DimProps.Tad, 1);
      EXPECT_TRUE(h.DimProps.Sah);
      // Both values are written into the variables for every version but expected back only from
      // R2000 on, so R13 and R14 are not checked for them.
      if (version >= acR2000) {
        EXPECT_EQ(h.InsUnits, 4);
        EXPECT_EQ(h.CELWeight, 0.25);
      }
      // The seed is taken as it stands, without subtracting one, and reaches both the reader and
      // the document.
      EXPECT_EQ(r.FMaxHandle, 0x3A7u);
      EXPECT_EQ(read.Document->GetMaxHandle(), 0x3A7u);
      EXPECT_EQ(r.FHeaderHandles.CLayer, 0x10u);
      EXPECT_EQ(r.FHeaderHandles.TextStyle, 0x11u);
      EXPECT_EQ(r.FHeaderHandles.CELType, 0x15u);
      EXPECT_EQ(r.FHeaderHandles.DimStyle, 0x1Du);
      EXPECT_EQ(r.BlockRecords().FHandle, 1u);
      EXPECT_EQ(r.FLayerControl, 2u);
      EXPECT_EQ(r.FStyleControl, 3u);
      EXPECT_EQ(r.FLTypeControl, 5u);
      EXPECT_EQ(r.FAppIDControl, 9u);
      EXPECT_EQ(r.FDimStyleControl, 0xAu);
      EXPECT_EQ(r.FNamedObjects, 0xCu);
      EXPECT_EQ(r.FMLStylesDict, 0x17u);
      // A dictionary that a release's list does not hold leaves its field at 0, although the
      // variables name a handle for it: layouts come with R2000, materials and colours with R2004.
      EXPECT_EQ(r.FLayoutsDict, version >= acR2000 ? 0x1Au : 0u);
      EXPECT_EQ(r.FMaterialDict, version >= acR2004 ? 0x1Eu : 0u);
      EXPECT_EQ(r.FColors, version >= acR2004 ? 0x2Au : 0u);
      // The space records are not kept as bare numbers: their handles are given to the block
      // records of the reader's own paper and model blocks.
      EXPECT_EQ(r.PaperBlock()->GetBlockRecord()->GetHandle(), 0x1Bu);
      EXPECT_EQ(r.ModelBlock()->GetBlockRecord()->GetHandle(), 0x1Fu);
      EXPECT_EQ(r.FLTByLayer, 0x15u);
      EXPECT_EQ(r.FLTByBlock, 0x14u);
      EXPECT_EQ(r.FLTContinious, 0x16u);
    }
  }
}

// DIMLWD and DIMLWE hold weight codes as DXF gives them (hundredths of a millimetre; -1 by layer, -2 by block, -3
// the default), which the header keeps as millimetres.
TEST(DwgHeaderVariables, DimensionLineWeightsAreCodes)
{
  // The code as written, and the weight expected from it: 211 is divided by 100 to give 2.11,
  // while negative codes are not scaled, so -3 stays -3 and does not become -0.03.
  const struct {
    int Code;
    double Weight;
  } rows[] = {{15, 0.15}, {211, 2.11}, {0, 0}, {-1, LineWeightByLayer}, {-2, LineWeightByBlock}, {-3, -3}};
  for (const TkvDWGVersion version : {acR2000, acR2004, acR2007, acR2010, acR2013})
    for (const auto& row : rows) {
      SCOPED_TRACE(qtest::DWGVersionId(version) + " " + std::to_string(row.Code));
      DWGHeaderVars vars;
      vars.DimLwd = row.Code;
      vars.DimLwe = row.Code;
      HeaderRead read(version, vars);
      // Compared with a tolerance of a few last digits, since hundredths such as 0.15 have no
      // exact binary form.
      EXPECT_DOUBLE_EQ(read.Header().DimProps.LwD, row.Weight);
      EXPECT_DOUBLE_EQ(read.Header().DimProps.LwE, row.Weight);
    }
}

TEST(DwgHeaderVariables, TileModeChoosesTheDefaultLayout)
{
  for (const bool tile : {false, true}) {
    DWGHeaderVars vars;
    vars.TileMode = tile;
    HeaderRead read(acR2000, vars);
    // Tile mode on opens the drawing in model space, layout 0; off opens it in the first layout
    // after it, index 1.
    EXPECT_EQ(read.Document->GetDefaultLayoutIndex(), tile ? 0 : 1);
    EXPECT_EQ(read.Header().TileMode, tile ? 1 : 0);
  }
}

TEST(DwgHeaderVariables, ArrowNamesOfR14)
{
  struct Row {
    const char16_t *Blk, *Blk1, *Blk2;
    int Kind, Kind1, Kind2;
  };
  // The kind of _DOT is looked up with the library's own function, so the row follows its
  // numbering. A name that no arrow has, NOSUCHARROW, gives 19 and does not fail the read.
  const Row rows[] = {{u"", u"_OPEN", u"_OPEN", 0, 6, 6},
                      {u"_DOT", u"", u"NOSUCHARROW", ArrowKindByName(u"_DOT", 0), 255, 19}};
  for (const Row& row : rows) {
    DWGHeaderVars vars;
    vars.DimBlk = row.Blk, vars.DimBlk1 = row.Blk1, vars.DimBlk2 = row.Blk2;
    HeaderRead read(acR14, vars);
    const TkvArrows& arrows = read.Header().DimProps.Arrows;
    EXPECT_EQ(arrows.Blk(), row.Kind);
    EXPECT_EQ(arrows.Blk1(), row.Kind1);
    EXPECT_EQ(arrows.Blk2(), row.Kind2);
  }
}

TEST(DwgHeaderVariables, HandSeedIsResolvedAgainstHandleZero)
{
  DWGHeaderVars vars;
  vars.HandSeedCode = 8;  // handle 0 minus one
  vars.HandSeed = 0;
  vars.HandSeedBytes = 0;
  HeaderRead read(acR2000, vars);
  // Subtracting one from handle 0 wraps round in unsigned 64-bit arithmetic to the highest value;
  // the read neither fails nor clamps it to 0.
  EXPECT_EQ(read.Reader.FMaxHandle, UINT64_MAX);
  vars.HandSeedCode = 10;  // handle 0 plus the value
  vars.HandSeed = 0x51;
  // Replaces the 0 of the first case, because the value 0x51 needs a byte of its own in the
  // section.
  vars.HandSeedBytes = -1;
  HeaderRead plus(acR2000, vars);
  EXPECT_EQ(plus.Reader.FMaxHandle, 0x51u);
}

TEST(DwgHeaderVariables, TextsOfR2007OnComeFromTheStringStreamInOrder)
{
  for (const TkvDWGVersion version : {acR2007, acR2013}) {
    DWGHeaderVars vars;
    // The unknown texts, MENUNAME, DIMPOST, DIMAPOST, ...: a text read out of turn would move DIMPOST.
    vars.Texts = {u"one", u"two", u"three", u"four", u"acad", u"<>mm", u"[]in", u"base", u"sheet"};
    HeaderRead read(version, vars);
    // DIMPOST is the sixth text and DIMAPOST the seventh. Reading one text too few before them
    // would give "acad" here, one too many "[]in".
    EXPECT_EQ(read.Header().DimProps.Post, u"<>mm");
    EXPECT_EQ(read.Header().DimProps.APost, u"[]in");
  }
}

TEST(DwgHeaderVariables, DamagedSections)
{
  DWGHeaderVars vars;
  vars.TextSize = 9;
  const std::vector<uint8_t> bytes = qtest::BuildHeaderVariables(acR2000, vars);
  // Each call has a fresh reader, so no warning or value carries over. ASize is the length the
  // reader is told, apart from the bytes in the stream; warnings are appended to AWarnings and the
  // text size is returned as a sample of the variables.
  const auto read = [](const std::vector<uint8_t>& ABytes, size_t ASize, std::vector<std::string>& AWarnings) {
    dwgtest::MemoryReader reader(ABytes, acR2000);
    reader.Reader.ReadHeaderVariables(0, static_cast<int64_t>(ASize));
    for (const UnicodeString& warning : reader.Reader.FLoadWarnings) AWarnings.push_back(UnicodeToUtf8(warning));
    return reader.Document->HeadVarStruct().TextSize;
  };
  std::vector<std::string> none;
  EXPECT_EQ(read(bytes, bytes.size(), none), 9);
  EXPECT_TRUE(none.empty());
  // A damaged sentinel is said, and the variables are read as stored: the sentinel alone takes nothing from them.
  const std::string frame = "DWG section \"AcDb:Header\" does not ";
  const std::string stored = ": it is damaged, and its header variables were read as stored";
  const struct {
    const char* Name;
    // The byte to change: 3 lies in the sentinel that opens the section, the last byte in the one
    // that closes it.
    size_t At;
    std::string Warning;
  } sentinels[] = {{"start sentinel", 3, frame + "begin with its start sentinel" + stored},
                   {"end sentinel", bytes.size() - 1, frame + "end with its end sentinel" + stored}};
  for (const auto& damage : sentinels) {
    SCOPED_TRACE(damage.Name);
    std::vector<uint8_t> damaged = bytes;
    // Inverting all eight bits makes the byte differ whatever it held.
    damaged[damage.At] ^= 0xFF;
    std::vector<std::string> warnings;
    EXPECT_EQ(read(damaged, damaged.size(), warnings), 9);
    // The whole list is compared, so a second warning about the same damage would fail too.
    EXPECT_EQ(warnings, std::vector<std::string>{damage.Warning});
  }
  // A section shorter than its list ends in the reader's error, whatever it is cut to.
  for (const size_t size : {size_t(10), size_t(21), size_t(40), bytes.size() / 2, bytes.size() - 20}) {
    SCOPED_TRACE(size);
    // The stream keeps all its bytes and only the stated size is cut, so the reader has to stop at
    // the section's end even though more data follows.
    dwgtest::MemoryReader cut(bytes, acR2000);
    // Of the sizes only 10 is below 20, which is why the first message can have its byte count
    // written out. From 21 on the length check passes and the read runs out among the variables.
    EXPECT_EQ(dwgtest::MessageOf<EdwgError>([&] { cut.Reader.ReadHeaderVariables(0, static_cast<int64_t>(size)); }),
              size < 20 ? "the section is too short to hold header variables (10 bytes)"
                        : "Unexpected end of DWG data: the header variables reach past the end of their data");
  }
  // A section outside the data.
  dwgtest::MemoryReader outside(bytes, acR2000);
  // Starting at 10 with the full size, the section would end 10 bytes past the stream. That is the
  // stream's read error, not the EdwgError of a section cut short.
  EXPECT_THROW(outside.Reader.ReadHeaderVariables(10, static_cast<int64_t>(bytes.size())), plat::EReadError);
}

TEST(DwgHeaderVariables, MeasurementAndTemplate)
{
  dwgtest::MemoryReader metric({1, 0, 0, 0}, acR2000);
  metric.Reader.ReadMeasurement(0, 4);
  EXPECT_TRUE(metric.Document->HeadVarStruct().Measurement);
  dwgtest::MemoryReader imperial({0, 0, 0, 0}, acR2000);
  // Set to metric first, so that the false below can only come from the read and not from the
  // default.
  imperial.Document->HeadVarStructRef().Measurement = true;
  imperial.Reader.ReadMeasurement(0, 4);
  EXPECT_FALSE(imperial.Document->HeadVarStruct().Measurement);

  // RS length, the description in UTF-16, the RS measurement.
  dwgtest::MemoryReader described({2, 0, 'a', 0, 'b', 0, 1, 0}, acR2007);
  // The length counts characters, not bytes: 2 for the length, 4 for "ab" and 2 for the
  // measurement make the 8 bytes.
  described.Reader.ReadTemplate(0, 8);
  EXPECT_TRUE(described.Document->HeadVarStruct().Measurement);
  // An empty description is followed by the measurement (as R2004 files have it).
  dwgtest::MemoryReader empty({0, 0, 1, 0}, acR2004);
  empty.Reader.ReadTemplate(0, 4);
  EXPECT_TRUE(empty.Document->HeadVarStruct().Measurement);
  // A section too short for its description, or for the measurement after it, leaves the measurement as it was.
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{3, 0, 'a', 0, 1, 0}, std::vector<uint8_t>{0, 0, 1}}) {
    // The first row announces three characters (6 bytes) with only 4 bytes left; the second has
    // one byte where the measurement needs two. Neither throws.
    dwgtest::MemoryReader read(bytes, acR2007);
    read.Reader.ReadTemplate(0, static_cast<int64_t>(bytes.size()));
    EXPECT_FALSE(read.Document->HeadVarStruct().Measurement);
  }
}

// No check value guards the measurement: a value no file holds (a changed byte) is said, and read as metric.
TEST(DwgHeaderVariables, AMeasurementNoFileHoldsIsAWarning)
{
  // Template picks the section that is read, Metric is the measurement expected, and Damaged tells
  // whether a warning goes with it. In a measurement section a lone 1 in either 16-bit half is
  // metric without a warning, while {0, 0xFF, 1, 0} is metric with one.
  const struct {
    std::vector<uint8_t> Bytes;
    bool Template, Metric, Damaged;
  } cases[] = {
      {{0, 0, 0, 0}, false, false, false},   {{0, 0, 1, 0}, false, true, false},
      {{1, 0, 0, 0}, false, true, false},    {{0, 0xFF, 1, 0}, false, true, true},
      {{0, 0, 0, 0x80}, false, true, true},  {{0, 0, 1, 0}, true, true, false},
      {{0, 0, 0xFF, 0}, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes));
    dwgtest::MemoryReader read(c.Bytes, c.Template ? acR2004 : acR2000);
    if (c.Template)
      read.Reader.ReadTemplate(0, 4);
    else
      read.Reader.ReadMeasurement(0, 4);
    EXPECT_EQ(read.Document->HeadVarStruct().Measurement, c.Metric);
    // An ASSERT, because the text check below takes the first warning and must not run on an empty
    // list.
    ASSERT_EQ(read.Reader.FLoadWarnings.size(), c.Damaged ? 1u : 0u);
    if (c.Damaged) {
      EXPECT_THAT(UnicodeToUtf8(read.Reader.FLoadWarnings[0]),
                  testing::HasSubstr(", which says neither imperial nor metric: it is damaged, and the drawing was "
                                     "read as metric"));
    }
  }
}

}  // namespace dwg_header_test
