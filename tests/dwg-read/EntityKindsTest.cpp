// Entity records built with the bit writer and read back: texts and their data flags, attributes, multi-line texts,
// inserts and their scale flags, the dimension kinds, images and their clip boundaries, OLE frames, the plot-settings
// block of layouts and page setups, and the raster variables.
#include <cmath>

#include <gtest/gtest.h>

#include "EntityTestSupport.h"
#include "document/DXFConv.h"
#include "document/DXFConvPlotSettings.h"
#include "dwg-read/DWGEntityKinds.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvImageVars.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvOle.h"
#include "text/DXFConvAttribs.h"
#include "text/MText.h"

namespace entity_kinds_test {

using entitytest::EntityCommon;
using entitytest::EntityRead;
using entitytest::EntityRecord;
using qtest::DWGBitWriter;
using qtest::DWGRecordWriter;

// --- Texts -------------------------------------------------------------------------------------------------------

// R2000 TEXT with its data flags (the stored byte; a clear bit means the field is present).
void KindsTextData(DWGRecordWriter& w, uint8_t AStored, std::u16string_view AText)
{
  auto& d = w.D();
  const int present = ~AStored & 0xFF;
  d.RC(AStored);
  if (present & 1) d.RD(9);
  d.Point2RD(1, 2);
  if (present & 2) d.DD(5, 1), d.DD(2, 2);
  d.BE({0, 0, 1});
  d.BT(0);
  if (present & 4) d.RD(0.1);
  if (present & 8) d.RD(0.3);
  d.RD(2.5);
  if (present & 0x10) d.RD(0.8);
  w.TV(AText);
  if (present & 0x20) d.BS(2);
  if (present & 0x40) d.BS(1);
  if (present & 0x80) d.BS(3);
}

TEST(EntityTexts, DataFlagsOfTexts)
{
  for (const TkvDWGVersion version : {acR2000, acR2007}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    const auto style = [](DWGRecordWriter& w) { w.H(5, 0x11); };
    EntityRead read(version,
                    {{0x40, EntityRecord(version, 1, 0x40, {}, [](DWGRecordWriter& w) { KindsTextData(w, 0xFF, u"A"); }, style)},
                     {0x41, EntityRecord(version, 1, 0x41, {}, [](DWGRecordWriter& w) { KindsTextData(w, 0xFD, u"B"); }, style)},
                     {0x42, EntityRecord(version, 1, 0x42, {}, [](DWGRecordWriter& w) { KindsTextData(w, 0x00, u"C\tD"); }, style)},
                     {0x43, EntityRecord(version, 1, 0x43, {}, [](DWGRecordWriter& w) { KindsTextData(w, 0xBF, u"E"); }, style)}});
    auto* none = read.LoadAs<TkvDXFText>(0x40);
    auto* aligned = read.LoadAs<TkvDXFText>(0x41);
    auto* all = read.LoadAs<TkvDXFText>(0x42);
    ASSERT_TRUE(none && aligned && all);
    EXPECT_FALSE(read.Failed());
    // Nothing optional: no elevation, no alignment point (the text has none), width factor 1.
    EXPECT_EQ(none->GetPoint(), (TFPoint{1, 2, 0}));
    EXPECT_FALSE(none->HasPoint1());
    EXPECT_DOUBLE_EQ(none->GetScale(), 1.0);
    EXPECT_DOUBLE_EQ(none->GetRotation(), 0);
    EXPECT_EQ(none->GetText(), u"A");
    // 0xFD: the alignment point from two DD defaulting to the insertion point.
    EXPECT_EQ(aligned->GetPoint1(), (TFPoint{5, 2, 0}));
    // 0xBF: centred without an alignment point: centred at the origin, as the authoring program reads it.
    auto* centred = read.LoadAs<TkvDXFText>(0x43);
    ASSERT_TRUE(centred);
    EXPECT_EQ(centred->GetHAlign(), 1);
    EXPECT_EQ(centred->GetPoint1(), (TFPoint{0, 0, 0}));
    // Everything: elevation 9 as Z, rotation and oblique angle in degrees to the file's double precision, the tab
    // kept as it is (plain text reader).
    EXPECT_EQ(all->GetPoint(), (TFPoint{1, 2, 9}));
    EXPECT_DOUBLE_EQ(all->GetRotation(), 0.3 * 180 / M_PI);
    EXPECT_DOUBLE_EQ(all->GetObliqueAngle(), 0.1 * 180 / M_PI);
    EXPECT_DOUBLE_EQ(all->GetScale(), 0.8);
    EXPECT_EQ(all->GetHAlign(), 1);
    EXPECT_EQ(all->GetVAlign(), 3);
    EXPECT_EQ(all->GetText(), u"C\tD");
  }
}

// ATTRIB and ATTDEF: value, tag, flags; from R2010 a version byte; ATTDEF's prompt (R2010: after a byte) is read
// and dropped, so the style handle that follows is still found.
TEST(EntityTexts, AttributesAndDefinitions)
{
  for (const TkvDWGVersion version : {acR2000, acR2010}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    auto attribute = [version](bool ADefinition) {
      return [=](DWGRecordWriter& w) {
        KindsTextData(w, 0xFF, u"VALUE");
        auto& d = w.D();
        if (version >= acR2010) d.RC(0);
        w.TV(u"TAG");
        d.BS(0);
        d.RC(8);
        if (version >= acR2007) d.B(true);
        if (ADefinition) {
          if (version >= acR2010) d.RC(0);
          w.TV(u"PROMPT");
        }
      };
    };
    EntityRead read(version, {{0x40, EntityRecord(version, 2, 0x40, {}, attribute(false), [](DWGRecordWriter& w) { w.H(5, 0x11); })},
                              {0x41, EntityRecord(version, 3, 0x41, {}, attribute(true), [](DWGRecordWriter& w) { w.H(5, 0x11); })}});
    auto* attrib = read.LoadAs<TkvDXFAttrib>(0x40);
    auto* attdef = read.LoadAs<TkvDXFAttdef>(0x41);
    ASSERT_TRUE(attrib && attdef);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(attrib->GetTag(), u"TAG");
    EXPECT_EQ(attrib->GetValue(), u"VALUE");
    EXPECT_EQ(attdef->GetTag(), u"TAG");
    EXPECT_EQ(attdef->GetFlags(), 8);
  }
}

TEST(EntityTexts, MultiLineTextsOfEachRelease)
{
  for (const TkvDWGVersion version : {acR14, acR2000, acR2004, acR2007}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    auto mtext = EntityRecord(
        version, 44, 0x40, {},
        [version](DWGRecordWriter& w) {
          auto& d = w.D();
          d.Point3BD({1, 2, 0}), d.Point3BD({0, 0, 1}), d.Point3BD({1, 0, 0}), d.BD(30);
          if (version >= acR2007) d.BD(10);
          d.BD(2.5), d.BS(5), d.BS(1), d.BD(0), d.BD(0);
          w.TV(std::u16string(u"A\tB") + u'\0');
          if (version >= acR2000) d.BS(2), d.BD(1.5), d.B(false);
          if (version >= acR2004) d.BL(1), d.BD(1.5), d.BS(3), d.BL(0);  // a background with scale, colour 3
        },
        [](DWGRecordWriter& w) { w.H(5, 0x11); });
    EntityRead read(version, {{0x40, mtext}});
    auto* m = read.LoadAs<TkvDXFMText>(0x40);
    ASSERT_TRUE(m);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(m->GetText(), u"A^IB");
    EXPECT_EQ(m->GetAlign(), 5);
    EXPECT_DOUBLE_EQ(m->GetLineSpacingFactor(), version >= acR2000 ? 1.5 : m->GetLineSpacingFactor());
  }
}

// A line spacing style beyond its field (0 to 2) is read as 1 with a warning naming the record, as the DXF reader
// reads it; it was cut to a byte silently (300 became 44, which the DXF writer then wrote).
TEST(EntityTexts, LineSpacingStyleBeyondItsField)
{
  const struct {
    int Stored;
    int Read;
    bool Warned;
  } cases[] = {{0, 0, false}, {2, 2, false}, {3, 1, true}, {300, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    auto mtext = EntityRecord(
        acR2000, 44, 0x40, {},
        [&](DWGRecordWriter& w) {
          auto& d = w.D();
          d.Point3BD({0, 0, 0}), d.Point3BD({0, 0, 1}), d.Point3BD({1, 0, 0}), d.BD(30);
          d.BD(2.5), d.BS(1), d.BS(1), d.BD(0), d.BD(0);
          w.TV(std::u16string(u"A") + u'\0');
          d.BS(static_cast<uint16_t>(c.Stored)), d.BD(1), d.B(false);
        },
        [](DWGRecordWriter& w) { w.H(5, 0x11); });
    EntityRead read(acR2000, {{0x40, mtext}});
    auto* m = read.LoadAs<TkvDXFMText>(0x40);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetLineSpacingStyle(), c.Read);
    bool warned = false;
    for (const UnicodeString& warning : read.Read.Reader.FLoadWarnings)
      warned = warned || UnicodeToUtf8(warning) == "the line spacing style " + std::to_string(c.Stored) +
                                                       " of MTEXT 40 does not fit its field (0 to 2): read as 1";
    EXPECT_EQ(warned, c.Warned);
  }
}

// A text of 40,000 characters (its stored length has the sign bit of a 16-bit number set) comes back whole.
TEST(EntityTexts, MultiLineTextOf40000Characters)
{
  std::u16string text(40000, u'x');
  text.back() = u'y';
  for (const TkvDWGVersion version : {acR2000, acR2007}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    auto mtext = EntityRecord(
        version, 44, 0x40, {},
        [&](DWGRecordWriter& w) {
          auto& d = w.D();
          d.Point3BD({0, 0, 0}), d.Point3BD({0, 0, 1}), d.Point3BD({1, 0, 0}), d.BD(30);
          if (version >= acR2007) d.BD(10);
          d.BD(2.5), d.BS(1), d.BS(1), d.BD(0), d.BD(0);
          w.TV(text + u'\0');
          d.BS(1), d.BD(1), d.B(false);
          if (version >= acR2004) d.BL(0);
        },
        [](DWGRecordWriter& w) { w.H(5, 0x11); });
    EntityRead read(version, {{0x40, mtext}});
    auto* m = read.LoadAs<TkvDXFMText>(0x40);
    ASSERT_TRUE(m);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(m->GetText(), text);
  }
}

// An MTEXT's x-axis direction is stored in world coordinates, as DXF code 11 holds it: with a normal other than
// (0, 0, 1) it is kept unchanged as the direction point, as the DXF reader keeps code 11 (the model finds the angle
// about the normal from it).
TEST(EntityTexts, MultiLineTextDirectionIsInWorldCoordinates)
{
  struct Case {
    TFPoint Normal, Direction;
    double Angle;  // degrees about the normal (for the trace)
  };
  const Case cases[] = {
      {{0, 0, -1}, {-1, 0, 0}, 0}, {{0, 0, -1}, {0, -1, 0}, -90}, {{1, 0, 0}, {0, 1, 0}, 0}, {{1, 0, 0}, {0, 0, 1}, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Angle);
    auto mtext = EntityRecord(
        acR2000, 44, 0x40, {},
        [&c](DWGRecordWriter& w) {
          auto& d = w.D();
          d.Point3BD({1, 2, 0}), d.Point3BD(c.Normal), d.Point3BD(c.Direction), d.BD(30);
          d.BD(2.5), d.BS(1), d.BS(1), d.BD(0), d.BD(0);
          w.TV(std::u16string(u"X") + u'\0');
          d.BS(1), d.BD(1), d.B(false);
        },
        [](DWGRecordWriter& w) { w.H(5, 0x11); });
    EntityRead read(acR2000, {{0x40, mtext}});
    auto* m = read.LoadAs<TkvDXFMText>(0x40);
    ASSERT_TRUE(m);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(m->GetPoint1(), c.Direction);
    EXPECT_EQ(m->GetExtrusion(), c.Normal);
  }
}

// --- Inserts and dimensions ----------------------------------------------------------------------------------------

void KindsInsertData(DWGRecordWriter& w, int AScaleFlags, const TFPoint& AScale)
{
  auto& d = w.D();
  d.Point3BD({1, 2, 3});
  if (w.Version() <= acR14) {
    d.Point3BD(AScale);
  } else {
    d.BB(AScaleFlags);
    if (AScaleFlags == 0 || AScaleFlags == 2) d.RD(AScale.X);
    if (AScaleFlags == 0 || AScaleFlags == 1) d.DD(AScale.Y, AScaleFlags == 0 ? AScale.X : 1.0),
                                              d.DD(AScale.Z, AScaleFlags == 0 ? AScale.X : 1.0);
  }
  d.BD(2.1);
  d.Point3BD({0, 0, 1});
  d.B(false);
}

TEST(EntityInserts, ScaleFlags)
{
  struct Case {
    TkvDWGVersion Version;
    int Flags;
    TFPoint Written, Expected;
  };
  const Case cases[] = {
      {acR2000, 3, {1, 1, 1}, {1, 1, 1}},     {acR2000, 2, {2.5, 2.5, 2.5}, {2.5, 2.5, 2.5}},
      {acR2000, 1, {1, 1, 1}, {1, 1, 1}},     {acR2000, 1, {1, 3, 4}, {1, 3, 4}},
      {acR2000, 0, {2, 2, 5}, {2, 2, 5}},     {acR14, 0, {2, 3, 4}, {2, 3, 4}},
      {acR2004, 2, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(qtest::DWGVersionId(c.Version)) + " flags " + std::to_string(c.Flags));
    EntityRead read(c.Version, {{0x40, EntityRecord(c.Version, 7, 0x40, {},
                                                    [&](DWGRecordWriter& w) { KindsInsertData(w, c.Flags, c.Written); },
                                                    [](DWGRecordWriter& w) { w.H(5, 0x80); })}});
    // The block record the insert names (an insert of a block the drawing does not hold is left out).
    TkvDXFConverter& document = *read.Read.Document;
    document.FillMainSection();
    auto* block = static_cast<TkvDXFBlock*>(
        document.NewNamedEntity(document.GetSection(csBlocks), TkvDXFBlock::StaticClass(), u"B"));
    ASSERT_TRUE(block);
    read.Read.Reader.FObjMap.AddDwgElement(0x80, 0, block->GetBlockRecord());
    read.Read.Reader.FObjMap.Sort();
    auto* insert = read.LoadAs<TkvDXFInsert>(0x40);
    ASSERT_TRUE(insert);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(insert->GetScale(), c.Expected);
    EXPECT_EQ(insert->GetPoint(), (TFPoint{1, 2, 3}));
    EXPECT_DOUBLE_EQ(insert->GetAngle(), 2.1 * 180 / M_PI);  // degrees, to the file's double precision
  }
}

// The dimension kinds: the text-position rule (flags bit 1 clear gives 128), the kind value, the X-type ordinate; the
// clones' insertion point (12) at the dimension's elevation, and from R2007 the flipped arrows (the second and third
// of three bits).
TEST(EntityInserts, DimensionKinds)
{
  struct Case {
    int Type;
    uint8_t Flags;
    uint8_t OrdinateByte;
    int32_t Expected;
  };
  const Case cases[] = {
      {22, 0, 0, 129}, {22, 1, 0, 1},  {20, 1, 1, 64 | 6}, {20, 0, 0, 128 | 6}, {21, 1, 0, 0},
      {23, 1, 0, 5},   {24, 1, 0, 2},  {25, 1, 0, 4},      {26, 1, 0, 3},        {26, 3, 0, 32 | 3},
  };
  for (const TkvDWGVersion version : {acR14, acR2000, acR2007, acR2013}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + " type " + std::to_string(c.Type) + " flags " +
                   std::to_string(c.Flags));
      auto record = EntityRecord(
          version, c.Type, 0x40, {},
          [&](DWGRecordWriter& w) {
            auto& d = w.D();
            if (version >= acR2010) d.RC(0);
            d.Point3BD({0, 0, 1}), d.Point2RD(5, 6), d.BD(0.5), d.RC(c.Flags);
            w.TV(u"<>");
            d.BD(0), d.BD(0), d.Point3BD({1, 1, 1}), d.BD(0);
            if (version >= acR2000) d.BS(0), d.BS(0), d.BD(1), d.BD(10);
            if (version >= acR2007) d.B(false), d.B(c.Type == 22), d.B(c.Type != 22);
            d.Point2RD(7, 8);
            switch (c.Type) {
              case 20: d.Point3BD({1, 0, 0}), d.Point3BD({2, 0, 0}), d.Point3BD({3, 0, 0}), d.RC(c.OrdinateByte); break;
              case 21: d.Point3BD({1, 0, 0}), d.Point3BD({2, 0, 0}), d.Point3BD({3, 0, 0}), d.BD(0), d.BD(0); break;
              case 22: d.Point3BD({1, 0, 0}), d.Point3BD({2, 0, 0}), d.Point3BD({3, 0, 0}), d.BD(0); break;
              case 23: for (int i = 0; i < 4; ++i) d.Point3BD({double(i), 0, 0}); break;
              case 24: d.Point2RD(9, 9); for (int i = 0; i < 4; ++i) d.Point3BD({double(i), 0, 0}); break;
              default: d.Point3BD({3, 0, 0}), d.Point3BD({4, 0, 0}), d.BD(0); break;
            }
          },
          [](DWGRecordWriter& w) { w.H(5, 0x1D), w.H(5, 0x81); });
      EntityRead read(version, {{0x40, record}});
      auto* dimension = read.LoadAs<TkvDXFDimension>(0x40);
      ASSERT_TRUE(dimension);
      EXPECT_FALSE(read.Failed());
      EXPECT_EQ(dimension->GetFlags(), c.Expected);
      EXPECT_EQ(dimension->GetMiddlePoint(), (TFPoint{5, 6, 0.5}));
      EXPECT_EQ(dimension->GetClonePoint(), (TFPoint{7, 8, 0.5}));
      EXPECT_EQ(dimension->GetFlipArrow1(), version >= acR2007 && c.Type == 22);
      EXPECT_EQ(dimension->GetFlipArrow2(), version >= acR2007 && c.Type != 22);
      EXPECT_EQ(dimension->GetTextOverride(), u"<>");
      if (c.Type == 21) {
        EXPECT_EQ(dimension->GetDefPoint(), (TFPoint{3, 0, 0}));
      }
    }
  }
}

// --- Images, wipeouts, OLE frames ----------------------------------------------------------------------------------

std::vector<uint8_t> KindsImage(TkvDWGVersion V, int ABoundary, int32_t AVertexCount)
{
  return EntityRecord(
      V, 500, 0x40, {},
      [=](DWGRecordWriter& w) {
        auto& d = w.D();
        d.BL(0);  // class version
        d.Point3BD({1, 1, 0}), d.Point3BD({1, 0, 0}), d.Point3BD({0, 1, 0}), d.Point2RD(640, 480);
        d.BS(7), d.B(false), d.RC(50), d.RC(50), d.RC(0);
        if (V >= acR2010) d.B(false);
        d.BS(ABoundary);
        if (ABoundary == 1) d.Point2RD(0, 0), d.Point2RD(640, 480);
        // Every type but the rectangle has a counted point list; an unclipped image's is empty.
        if (ABoundary == 2) {
          d.BL(AVertexCount);
          for (int i = 0; i < 5; ++i) d.Point2RD(i, i);
        } else if (ABoundary != 1) {
          d.BL(0);
        }
      },
      [](DWGRecordWriter& w) { w.H(5, 0x90); });
}

TEST(EntityImages, ClipBoundaries)
{
  for (const TkvDWGVersion version : {acR2000, acR2010}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    for (const auto& [boundary, points] : {std::pair{1, 2}, std::pair{2, 5}, std::pair{0, 0}}) {
      EntityRead read(version, {{0x40, KindsImage(version, boundary, 5)}}, {54});
      auto* image = read.LoadAs<TkvDXFImageEnt>(0x40);
      ASSERT_TRUE(image);
      EXPECT_FALSE(read.Failed());
      EXPECT_EQ(image->GetClippingBoundaryType(), boundary);
      EXPECT_EQ(image->ClipPointsCount(), points);
      EXPECT_FALSE(image->GetUseClipping());  // the bit was 0; the points are read all the same
      EXPECT_EQ(image->GetFlags(), 7);
    }
    // A vertex count beyond the data fails the object.
    EntityRead read(version, {{0x40, KindsImage(version, 2, 0x1000000)}}, {54});
    EXPECT_EQ(read.Load(0x40), nullptr);
    EXPECT_TRUE(read.LeftOut(0x40));
  }
}

std::vector<uint8_t> KindsOleFrame(TkvDWGVersion V, int32_t ALength, int32_t AWritten)
{
  return EntityRecord(V, 74, 0x40, {}, [=](DWGRecordWriter& w) {
    auto& d = w.D();
    d.BS(2);
    if (V >= acR2000) d.BS(0);
    d.BL(ALength);
    std::string payload(static_cast<size_t>(AWritten), '\x5A');
    if (AWritten >= 128) {
      // The header: corners at bytes 2 (upper left) and 50 (lower right), the aspect at byte 120.
      DWGBitWriter header;
      header.RS(0), header.Point3RD({1, 9, 0}), header.Point3RD({0, 0, 0}), header.Point3RD({8, 2, 0}),
          header.Point3RD({0, 0, 0});
      for (int i = 0; i < 22; ++i) header.RC(0);
      header.RC(3);
      for (int i = 0; i < 7; ++i) header.RC(0);
      payload.replace(0, 128, std::string(header.Bytes().begin(), header.Bytes().end()));
    }
    d.Raw(payload);
    if (V >= acR2000) d.RC(0);
  });
}

TEST(EntityImages, OleFramesKeepTheirBytes)
{
  for (const TkvDWGVersion version : {acR14, acR2004}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    {
      EntityRead read(version, {{0x40, KindsOleFrame(version, 1000, 1000)}});
      auto* frame = read.LoadAs<TkvDXFOle2Frame>(0x40);
      ASSERT_TRUE(frame);
      EXPECT_FALSE(read.Failed());
      EXPECT_EQ(frame->GetBinaryData().size(), 872u);
      EXPECT_EQ(frame->GetPoint(), (TFPoint{1, 9, 0}));
      EXPECT_EQ(frame->GetPoint1(), (TFPoint{8, 2, 0}));
      EXPECT_EQ(frame->GetAspect(), 3);
    }
    {
      // 128 bytes or less: dropped, no error.
      EntityRead read(version, {{0x40, KindsOleFrame(version, 128, 128)}});
      EXPECT_EQ(read.Load(0x40), nullptr);
      EXPECT_FALSE(read.Failed());
    }
    {
      // A length beyond the object fails it before anything is reserved.
      EntityRead read(version, {{0x40, KindsOleFrame(version, 0x7FFFFFF0, 200)}});
      EXPECT_EQ(read.Load(0x40), nullptr);
      EXPECT_TRUE(read.LeftOut(0x40));
    }
  }
}

// --- Plot settings and raster variables --------------------------------------------------------------------------

void KindsPlotSettings(DWGBitWriter& d, TkvDWGVersion V, int AFlags, int ARotation)
{
  d.TVAnsi("setup"), d.TVAnsi("printer");
  d.BS(AFlags);
  for (int i = 0; i < 4; ++i) d.BD(i + 1);
  d.BD(210), d.BD(297);
  d.TVAnsi("A4");
  d.BD(0), d.BD(0), d.BS(1), d.BS(ARotation), d.BS(5);
  for (int i = 0; i < 4; ++i) d.BD(0);
  if (V <= acR2000) d.TVAnsi("view");
  d.BD(1), d.BD(2);
  d.TVAnsi("mono.ctb");
  d.BS(16), d.BD(1), d.BD(0), d.BD(0);
  if (V >= acR2004) d.BS(1), d.BS(2), d.BS(300);
}

TEST(EntityLayouts, PlotSettingsBlock)
{
  for (const TkvDWGVersion version : {acR2000, acR2004}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGBitWriter d(version);
    KindsPlotSettings(d, version, 0x8000 | 0x11, 5);
    d.RC(0xA5);  // what follows the block
    TdwgBitStream bits = dwgtest::BitsOf(d);
    TdwgAnsiStringReader strings(&bits, 1252);
    TkvPlotSettingsData data;
    ReadPlotSettingsData(bits, strings, version, data);
    EXPECT_EQ(bits.ReadRC(), 0xA5);
    EXPECT_EQ(data.PlotLayoutFlags.Bits(), 0x11u);  // bit 15 dropped
    EXPECT_EQ(data.PlotRotation, prNoRotation);     // 5 is no rotation
    EXPECT_EQ(data.PaperSize, u"A4");
    EXPECT_EQ(data.CurrentStyleSheet, u"mono.ctb");
    EXPECT_EQ(data.PlotViewName, version <= acR2000 ? u"view" : u"");
    EXPECT_EQ(data.ShadePlotCustomDPI, version >= acR2004 ? 300 : 0);
    EXPECT_DOUBLE_EQ(data.PlotPaperSize.Y, 297);
  }
}

TEST(EntityLayouts, RasterVariablesDisplayQuality)
{
  for (const auto& [quality, expected] : {std::pair{1, true}, std::pair{0, false}, std::pair{2, false}}) {
    DWGRecordWriter w(acR2000, 500, 0x40);
    w.ObjectCommon();
    w.D().BL(0), w.D().BS(1), w.D().BS(quality), w.D().BS(5);
    w.BeginHandles();
    w.OwnerHandles(0);
    EntityRead read(acR2000, {{0x40, w.Record()}}, {91});
    auto* variables = read.LoadAs<TkvCADRasterVariables>(0x40);
    ASSERT_TRUE(variables);
    EXPECT_EQ(variables->GetImageDisplayQuality(), expected);
    EXPECT_EQ(variables->GetUnitsForInsertingImages(), 5);
  }
}

}  // namespace entity_kinds_test
