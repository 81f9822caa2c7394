// The round-trip data a later release leaves in an R14 or R2000 DWG it saves: an entity's true colour and colour-book
// name ("RTTcAl", files before R2004: its index and flags, its colour value, its book or "$$NoName$$") and its line
// weight ("RTLwPs", files before R2000), in the extended data of the application ACAD. Every kind of entity takes
// them, and the data stays as the file gives it (the writers of those releases write none of their own: a file of
// such a release written again keeps the values so).
#include <gtest/gtest.h>

#include <string>

#include "DWGReadTestSupport.h"
#include "foundation/ExtData.h"
#include "support/DWGEntityRecord.h"

namespace dwg_round_trip_test {

using qtest::DWGDrawingBuilder;

constexpr uint64_t LineHandle = 0x120, CircleHandle = 0x121, PointHandle = 0x122;

// The items of a block of extended data, as files before R2007 write them.
struct Items {
  qtest::DWGBitWriter W{acR2000};
  Items& Text(const std::string& AText)
  {
    W.RC(0), W.RS(static_cast<int16_t>(AText.size())), W.RC(30), W.Raw(AText);
    return *this;
  }
  Items& Int16(int16_t AValue)
  {
    W.RC(70), W.RS(AValue);
    return *this;
  }
  Items& Int32(uint32_t AValue)
  {
    W.RC(71), W.RL(static_cast<int32_t>(AValue));
    return *this;
  }
  qtest::DWGExtendedData Acad() const { return {{DWGDrawingBuilder::AcadApp, W.Bytes()}}; }
};

// A LINE of index colour 42, a CIRCLE of index colour 5 and a POINT by layer, each with round-trip data: the line an
// RGB colour and the weight of index 3 (0.13 mm); the circle a colour of a book and the weight "by block" beside an
// item of its own; the point a weight of index 4 (0.15 mm) alone.
std::vector<uint8_t> Drawing(TkvDWGVersion AVersion)
{
  DWGDrawingBuilder drawing(AVersion);
  qtest::EntityCommon line;
  line.ColorFlags = 42;
  // The authoring program's form: the index colour and flags (0x8000: an RGB colour follows), the colour value
  // and its book ("$$NoName$$": none).
  line.EED = Items()
                 .Text("RTTcAl")
                 .Int16(static_cast<int16_t>(0x802A))
                 .Int32(0xC2D6A50Fu)
                 .Text("$$NoName$$")
                 .Text("RTLwPs")
                 .Int16(131)
                 .Acad();
  drawing.Replace(LineHandle, qtest::EntityRecord(AVersion, 19, LineHandle, line, [&](qtest::DWGRecordWriter& w) {
                    if (AVersion <= acR14)
                      w.D().Point3BD({0, 0, 0}), w.D().Point3BD({1, 1, 0});
                    else
                      w.D().B(true), w.D().RD(0), w.D().DD(1, 0), w.D().RD(0), w.D().DD(1, 0);
                    w.D().BT(0), w.D().BE({0, 0, 1});
                  }));
  qtest::EntityCommon circle;
  circle.ColorFlags = 5;
  circle.EED = Items()
                   .Text("RTTcAl")
                   .Int16(static_cast<int16_t>(0xC005))
                   .Int32(0xC2102030u)
                   .Text("RAL CLASSIC$RAL 1006")
                   .Text("OWN")
                   .Int16(7)
                   .Text("RTLwPs")
                   .Int16(158)
                   .Acad();
  drawing.Replace(CircleHandle, qtest::EntityRecord(AVersion, 18, CircleHandle, circle, [&](qtest::DWGRecordWriter& w) {
                    w.D().Point3BD({0, 0, 0}), w.D().BD(2), w.D().BT(0), w.D().BE({0, 0, 1});
                  }));
  qtest::EntityCommon point;
  point.EED = Items().Text("RTLwPs").Int16(132).Acad();
  drawing.Replace(PointHandle, qtest::EntityRecord(AVersion, 27, PointHandle, point, [&](qtest::DWGRecordWriter& w) {
                    w.D().Point3BD({3, 3, 0}), w.D().BT(0), w.D().BE({0, 0, 1}), w.D().BD(0);
                  }));
  drawing.Blocks[0].second.Entities = {LineHandle, CircleHandle, PointHandle};
  return drawing.Build();
}

// The texts and numbers of an entity's extended data, in order ("ACAD" for the application).
std::string XDataOf(const TkvDXFEntity* AEntity)
{
  std::string out;
  const TkvCADExtendedData* data = AEntity->GetXData();
  for (int i = 0; data && i < data->DataCount(); ++i) {
    if (!out.empty()) out += " ";
    if (data->GetDataType(i) == edtString)
      out += UnicodeToUtf8(data->GetDataString(i));
    else if (const std::optional<double> number = data->GetDataNumber(i))
      out += std::to_string(static_cast<long long>(*number));
    else
      out += "?";
  }
  return out;
}

}  // namespace dwg_round_trip_test

namespace drt = dwg_round_trip_test;

TEST(DwgRoundTripData, ColoursAndLineWeightsOfOlderReleasesApplyToEveryKind)
{
  struct Case {
    TkvDWGVersion Version;
    bool Weights;  // R14 holds no line weights of its own: the round-trip data gives them
  };
  for (const Case c : {Case{acR14, true}, Case{acR2000, false}}) {
    SCOPED_TRACE(static_cast<int>(c.Version));
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(drt::Drawing(c.Version)));
    TkvDXFConverter* document = picture->GetConverter();
    const TkvDXFEntity* line = document->FindObjByHandle(drt::LineHandle);
    const TkvDXFEntity* circle = document->FindObjByHandle(drt::CircleHandle);
    const TkvDXFEntity* point = document->FindObjByHandle(drt::PointHandle);
    ASSERT_TRUE(line && circle && point);
    // The true colours, with the entity's own index colour beside them, and the book's name.
    const TkvColorCAD lineColour = line->GetColorCAD();
    EXPECT_EQ(lineColour.Active, acRGBColor);
    EXPECT_EQ(lineColour.Color, 0x0FA5D6u);
    EXPECT_EQ(lineColour.Index, 42);
    const TkvColorCAD circleColour = circle->GetColorCAD();
    EXPECT_EQ(circleColour.Active, acRGBColor);
    EXPECT_EQ(circleColour.Color, 0x302010u);
    EXPECT_EQ(circleColour.Index, 5);
    EXPECT_EQ(circleColour.AlbumString, u"RAL CLASSIC$RAL 1006");
    EXPECT_EQ(point->GetColorCAD().Active, acIndexColor);
    EXPECT_EQ(point->GetColorCAD().Color, 256u);
    // An R2000 entity's own line weight (by layer here) stands.
    EXPECT_DOUBLE_EQ(line->GetLineWeight(), c.Weights ? 0.13 : -1.0);
    EXPECT_DOUBLE_EQ(circle->GetLineWeight(), c.Weights ? -2.0 : -1.0);
    EXPECT_DOUBLE_EQ(point->GetLineWeight(), c.Weights ? 0.15 : -1.0);
    // The data stays whole.
    EXPECT_EQ(drt::XDataOf(line), "ACAD RTTcAl -32726 -1026120433 $$NoName$$ RTLwPs 131");
    EXPECT_EQ(drt::XDataOf(circle), "ACAD RTTcAl -16379 -1039130576 RAL CLASSIC$RAL 1006 OWN 7 RTLwPs 158");
    EXPECT_EQ(drt::XDataOf(point), "ACAD RTLwPs 132");
  }
}
