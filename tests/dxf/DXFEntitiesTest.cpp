// The writers of the simple entities and extended data.
#include <gtest/gtest.h>

#include <algorithm>

#include "DXFTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"

namespace {

using namespace dxftest;

// Writes the drawing in the given version and returns the one record of that kind from ENTITIES. A
// count other than one is reported but does not stop the test: with no record the caller gets an
// empty list, with several the first.
std::vector<TGroup> OnlyRecord(TkvCADImage& APicture, TkvDWGVersion AVersion, std::string_view ARecord)
{
  const auto records = Records(Section(Groups(Write(APicture, AVersion)), "ENTITIES"), ARecord);
  EXPECT_EQ(records.size(), 1u) << ARecord;
  return records.empty() ? std::vector<TGroup>{} : records[0];
}

TEST(DXFEllipse, FullEllipsesHaveNoParametersAndArcsHaveRadians)
{
  auto picture = NewPicture();
  auto* ellipse = Add(*picture, new TkvDXFEllipse());
  ellipse->SetPoint(TFPoint{5, 5, 0});
  ellipse->SetRadPt(TFPoint{2, 0, 0});
  ellipse->SetRatio(0.5);
  ellipse->SetStartAngle(30);
  // The sweep is 0.0000005 degrees, not zero, so the writer has to compare the angles with a
  // tolerance. An exact comparison would take this for a tiny arc and write 41 and 42.
  ellipse->SetEndAngle(30.0000005);
  auto full = OnlyRecord(*picture, acR2000, "ELLIPSE");
  EXPECT_FALSE(HasCode(full, 41));
  EXPECT_FALSE(HasCode(full, 42));
  ellipse->SetStartAngle(0);
  ellipse->SetEndAngle(90);
  auto arc = OnlyRecord(*picture, acR2000, "ELLIPSE");
  EXPECT_EQ(ValueOf(arc, 41), "0");
  // The model holds degrees and the file radians: 90 degrees is 1.5707963267948966, which at 15
  // significant digits is 1.57079632679490, and the closing zero is dropped.
  EXPECT_EQ(ValueOf(arc, 42), "1.5707963267949");
  EXPECT_EQ(ValueOf(arc, 40), "0.5");
}

TEST(DXFEllipse, AnUpsideDownNormalGivesWorldCentreAndAxis)
{
  auto picture = NewPicture();
  auto* ellipse = new TkvDXFEllipse();
  // By the arbitrary axis rule of DXF this normal has its X axis along world -X and keeps Y, so
  // (3, 4, 1) is (-3, 4, -1) in its own system. An ELLIPSE record holds world values, so a missing
  // turn back would show as -3 in group 10 and -2 in group 11.
  ellipse->SetExtrusion(TFPoint{0, 0, -1});
  ellipse->SetPoint(TFPoint{3, 4, 1});  // world coordinates, turned into the normal's by the load
  ellipse->SetRadPt(TFPoint{2, 0, 0});
  ellipse->SetRatio(0.5);
  Add(*picture, ellipse);
  const auto record = OnlyRecord(*picture, acR2000, "ELLIPSE");
  EXPECT_EQ(ValueOf(record, 10), "3");
  EXPECT_EQ(ValueOf(record, 20), "4");
  EXPECT_EQ(ValueOf(record, 30), "1");
  EXPECT_EQ(ValueOf(record, 11), "2");
  EXPECT_EQ(ValueOf(record, 210), "0");
  EXPECT_EQ(ValueOf(record, 230), "-1");
  // Below R13 the ellipse is a 3D polyline of its points.
  const auto r12 = Section(Groups(Write(*picture, acR12)), "ENTITIES");
  EXPECT_TRUE(Records(r12, "ELLIPSE").empty());
  EXPECT_EQ(Records(r12, "POLYLINE").size(), 1u);
  // The expected number comes from the entity itself, so the check holds however finely the curve
  // is divided.
  EXPECT_EQ(Records(r12, "VERTEX").size(), static_cast<size_t>(ellipse->PointCount()));
  EXPECT_EQ(Records(r12, "SEQEND").size(), 1u);
}

TEST(DXFSpline, MoreKnotsThanControlsPlusFourGivesComputedPointsOnly)
{
  auto picture = NewPicture();
  auto* spline = new TkvDXFSpline();
  for (int i = 0; i < 5; ++i) spline->Controls().Add(TFPoint{double(i), double(i % 2), 0});
  // A cubic spline of n control points has n + 4 knots. Five controls call for nine, so the tenth
  // knot makes the definition unusable and the writer falls back to the points it computed.
  for (int i = 0; i < 10; ++i) spline->AddKnot(i);
  Add(*picture, spline);
  const auto record = OnlyRecord(*picture, acR2000, "SPLINE");
  EXPECT_EQ(ValueOf(record, 74), std::to_string(spline->PointCount()));
  // Knot count, control count, knots and control points must all be gone, since a part of the
  // definition left beside the computed points would contradict them.
  for (int code : {72, 73, 40, 10}) EXPECT_FALSE(HasCode(record, code)) << code;
  int points = 0;
  // The comparison adds 1 for each group 11, so the points really written are counted and not just
  // the number stated in group 74.
  for (const TGroup& g : record) points += g.Code == 11;
  EXPECT_EQ(points, spline->PointCount());
}

TEST(DXFSpline, ADefinitionIsWrittenAsItIs)
{
  auto picture = NewPicture();
  auto* spline = new TkvDXFSpline();
  for (int i = 0; i < 4; ++i) spline->Controls().Add(TFPoint{double(i), 1, 0});
  // Eight knots for four controls is exactly n + 4, the largest number still accepted, so degree,
  // knots and controls go out unchanged and no fit point count appears.
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0}) spline->AddKnot(k);
  Add(*picture, spline);
  const auto record = OnlyRecord(*picture, acR2000, "SPLINE");
  EXPECT_EQ(ValueOf(record, 71), "3");
  EXPECT_EQ(ValueOf(record, 72), "8");
  EXPECT_EQ(ValueOf(record, 73), "4");
  EXPECT_FALSE(HasCode(record, 74));
}

TEST(DXFSpline, AFitSplineKeepsItsFitToleranceWhenItHasOne)
{
  // Zero stands for no tolerance and must leave group 44 out; 0.5 must bring it back.
  for (const double tolerance : {0.0, 0.5}) {
    auto picture = NewPicture();
    auto* spline = new TkvDXFSpline();
    for (int i = 0; i < 3; ++i) spline->Fit().Add(TFPoint{double(i), double(i * i), 0});
    spline->SetFitTolerance(tolerance);
    spline->SetFlags(SplineFlagPlanar | SplineFlagByFitPoints | SplineFlagChordKnots);
    Add(*picture, spline);
    const auto record = OnlyRecord(*picture, acR2013, "SPLINE");
    // 1064 is 1024 + 32 + 8, one bit for each of the three flags set above.
    EXPECT_EQ(ValueOf(record, 70), "1064");
    EXPECT_EQ(ValueOf(record, 74), "3");
    EXPECT_EQ(HasCode(record, 44), tolerance > 0);
    if (tolerance > 0) {
      EXPECT_EQ(ValueOf(record, 44), "0.5");
    }
  }
}

TEST(DXFText, ACaretIsFollowedByABlankInTextsOnly)
{
  auto picture = NewPicture();
  auto* text = Add(*picture, new TkvDXFText());
  text->SetText(u"a^b");
  auto* attrib = Add(*picture, new TkvDXFAttrib());
  attrib->SetTag(u"TAG");
  attrib->SetValue(u"a^b");
  attrib->SetLockPosition(true);
  const auto entities = Section(Groups(Write(*picture, acR2000)), "ENTITIES");
  // In a DXF text a caret starts a control character, as in "^J" for a line feed. The blank after
  // it marks a caret that is meant literally.
  EXPECT_EQ(ValueOf(Records(entities, "TEXT").at(0), 1), "a^ b");
  const auto a = Records(entities, "ATTRIB").at(0);
  EXPECT_EQ(ValueOf(a, 1), "a^b");
  EXPECT_EQ(ValueOf(a, 2), "TAG");
  // Before R2007 the lock position has no group of its own and travels as extended data, which
  // closes the record, so it must be the last group. From R2007 it is group 280 and the extended
  // data goes away.
  EXPECT_EQ(a.back(), (TGroup{1070, "1"}));
  const auto r2007 = Records(Section(Groups(Write(*picture, acR2007)), "ENTITIES"), "ATTRIB").at(0);
  EXPECT_EQ(ValueOf(r2007, 280), "1");
  EXPECT_FALSE(HasCode(r2007, 1001));
}

TEST(DXFMText, PiecesOf250UnitsNeverSplittingASurrogatePair)
{
  // Full pieces of 250 units go to group 3 and the rest to group 1. So 600 units give two pieces
  // and a rest of 100, while exactly 250 give one piece and an empty rest.
  const struct {
    size_t Length;
    size_t Threes;
    size_t LastLength;
  } cases[] = {{0, 0, 0}, {249, 0, 249}, {250, 1, 0}, {600, 2, 100}};
  for (const auto& c : cases) {
    auto picture = NewPicture();
    auto* mtext = Add(*picture, new TkvDXFMText());
    mtext->SetText(UnicodeString(c.Length, u'x'));
    const auto record = OnlyRecord(*picture, acR2013, "MTEXT");
    size_t threes = 0;
    for (const TGroup& g : record) threes += g.Code == 3;
    EXPECT_EQ(threes, c.Threes) << c.Length;
    EXPECT_EQ(ValueOf(record, 1).size(), c.LastLength) << c.Length;
  }
  // An emoji at unit 249: the first piece stops before it, and both pieces are valid UTF-8.
  auto picture = NewPicture();
  auto* mtext = Add(*picture, new TkvDXFMText());
  // The emoji takes units 249 and 250, counted from zero. A cut after 250 units would part its two
  // surrogates, and neither half has a UTF-8 form alone.
  mtext->SetText(UnicodeString(249, u'x') + u"\U0001F600" + u"yz");
  const auto record = OnlyRecord(*picture, acR2013, "MTEXT");
  EXPECT_EQ(ValueOf(record, 3), std::string(249, 'x'));
  EXPECT_EQ(ValueOf(record, 1), "\xF0\x9F\x98\x80yz");
}

TEST(DXFText, EveryTextNamesItsStyleAsTheStyleTableDoes)
{
  // Before R2000 a table name loses its blanks to "_": each text record names its style by the name the STYLE table
  // holds (a reader drops a style name the table lacks).
  auto picture = NewPicture();
  // The blank in the name is what matters here, because it makes the written name differ from the
  // name in the model before R2000.
  TkvDXFStyle* style = picture->GetConverter()->StyleByName(u"Calibri 2mm");
  ASSERT_NE(style, nullptr);
  auto* text = Add(*picture, new TkvDXFText());
  text->SetText(u"t");
  text->SetStyle(style);
  auto* mtext = Add(*picture, new TkvDXFMText());
  mtext->SetText(u"m");
  mtext->SetStyle(style);
  for (const TkvDWGVersion version : {acR12, acR13, acR14, acR2000}) {
    SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
    const auto groups = Groups(Write(*picture, version));
    std::vector<std::string> table;
    for (const auto& record : Records(Section(groups, "TABLES"), "STYLE")) table.push_back(ValueOf(record, 2));
    const auto entities = Section(groups, "ENTITIES");
    size_t texts = 0;
    for (const char* kind : {"TEXT", "MTEXT"})
      for (const auto& record : Records(entities, kind)) {
        ++texts;
        EXPECT_NE(std::find(table.begin(), table.end(), ValueOf(record, 7)), table.end()) << kind << " names "
                                                                                            << ValueOf(record, 7);
      }
    // Without this count the loop above would pass when no text was written at all. TEXT and MTEXT
    // are counted together because R12 has no MTEXT record.
    EXPECT_GE(texts, 2u);
  }
}

TEST(DXFViewport, R14StopsAfterTheIdAndFrozenLayersByVersion)
{
  auto picture = NewPicture();
  TkvDXFLayout* sheet = picture->GetLayout(1);
  auto* viewport = new TkvDXFViewport();
  viewport->SetThisID(1);
  viewport->SetPSpaceWidth(100);
  viewport->SetPSpaceHeight(50);
  // The frozen layer is given by its handle, and 0x2A must come out as the hexadecimal text "2A".
  viewport->FrozenLayers().Add(0x2A);
  Add(*picture, viewport, sheet);
  picture->SetCurrentLayout(sheet);
  // Below R2000 the record ends with the id (and the viewport's extended data, when it has any).
  const auto r14 = OnlyRecord(*picture, acR14, "VIEWPORT");
  const std::vector<int> codes = Codes(r14);
  const auto id = std::find(codes.begin(), codes.end(), 69);
  // The search must have succeeded before the loop, since stepping past the end iterator is
  // undefined.
  ASSERT_NE(id, codes.end());
  // Codes from 1000 up are extended data, the only groups allowed after the id.
  for (auto c = id + 1; c != codes.end(); ++c) EXPECT_GE(*c, 1000);
  for (int code : {12, 16, 90, 340, 341}) EXPECT_FALSE(HasCode(r14, code)) << code;
  const auto r2000 = OnlyRecord(*picture, acR2000, "VIEWPORT");
  EXPECT_EQ(ValueOf(r2000, 341), "2A");
  EXPECT_EQ(ValueOf(r2000, 340), "0");
  const auto r2004 = OnlyRecord(*picture, acR2004, "VIEWPORT");
  // The same frozen layer handle moves from group 341 in R2000 to group 331 in R2004.
  EXPECT_EQ(ValueOf(r2004, 331), "2A");
  EXPECT_FALSE(HasCode(r2004, 341));
}

// A spline through two fit points (a spline of fewer is left out) with extended data given by the test.
class TSplineWithData : public TkvDXFSpline {
public:
  TSplineWithData()
  {
    Fit().Add(TFPoint{0, 0, 0});
    Fit().Add(TFPoint{10, 0, 0});
  }
  // Must be set before the drawing is written, because calling an empty std::function throws. The
  // tests' lambdas hold references to their locals, so the write has to happen while those still
  // live.
  std::function<void(TkvCADExtendedData&)> Fill;
  bool GetExtData(TkvCADExtendedData& AData) const override
  {
    Fill(AData);
    return true;
  }
};

TEST(DXFExtendedData, BinaryItemsAsHexChunksOfAt127BytesAndObjectsAsHandles)
{
  auto picture = NewPicture();
  auto* spline = new TSplineWithData();
  // One chunk holds at most 127 bytes, two hex digits each: 200 bytes give 127 and 73, thus 254
  // and 146 characters. The last byte is 199, or C7.
  std::vector<uint8_t> bytes(200);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  TkvDXFLayer* layer = picture->GetConverter()->LayerByName(u"Walls");
  spline->Fill = [&](TkvCADExtendedData& AData) {
    AData.AddString(1001, u"APP", 1000);
    AData.AddBinary(1004, 200, bytes.data(), 1004);
    AData.AddObject(1005, layer, 1005);
    AData.AddDouble(1040, 0.25, 1040);
  };
  Add(*picture, spline);
  const auto record = OnlyRecord(*picture, acR2000, "SPLINE");
  std::vector<std::string> chunks;
  for (const TGroup& g : record)
    if (g.Code == 1004) chunks.push_back(g.Value);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].size(), 254u);
  EXPECT_EQ(chunks[1].size(), 146u);
  EXPECT_EQ(chunks[0].substr(0, 8), "00010203");
  EXPECT_EQ(chunks[1].substr(chunks[1].size() - 2), "C7");
  char hex[20];
  // Handles are written as upper-case hexadecimal without leading zeros, so the expected text is
  // built the same way.
  std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(layer->GetHandle()));
  EXPECT_EQ(ValueOf(record, 1005), hex);
  EXPECT_EQ(ValueOf(record, 1040), "0.25");
  EXPECT_EQ(ValueOf(record, 1001), "APP");
}

TEST(DXFExtendedData, AReferencedBlockWithoutAnyHandleEndsTheWrite)
{
  auto picture = NewPicture();
  // The block is held by the test alone and is added to no section of the drawing, so the
  // reference to it cannot be resolved to a handle.
  TObjectPtr<TkvDXFBlock> loose(new TkvDXFBlock());
  auto* spline = new TSplineWithData();
  spline->Fill = [&](TkvCADExtendedData& AData) {
    AData.AddString(1001, u"APP", 1000);
    AData.AddObject(1005, loose.get(), 1005);
  };
  Add(*picture, spline);
  TkvDXFConverter* document = picture->GetConverter();
  const uint64_t before = document->GetMaxHandle();
  TkvCADtoDXF writer(picture.get());
  plat::TMemoryStream stream;
  // Caught by hand because the message is checked as well as the type: it must name the kind of
  // object that lacks a handle.
  try {
    writer.SaveToStream(stream);
    FAIL() << "the write went through";
  } catch (const plat::EWriteError& e) {
    EXPECT_STREQ(e.what(), "No handle: BLOCK");
  }
  // A write draws new handles from the document's counter, so the counter has to be put back when
  // the write ends in an exception too.
  EXPECT_EQ(document->GetMaxHandle(), before);
}

}  // namespace
