// The tolerance entity: its own gap, the height and point it is laid out with (and gets back, also when the builder
// fails), the cell frames of its block, and its "DSTYLE" data.
#include <stdexcept>

#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "document/DXFConvPolylines.h"
#include "entities/DXFConvTolerances.h"
#include "foundation/kvFunctionGeometry.h"
#include "text/DXFConvTextStyles.h"

using entitiestest::AddToModel;
using entitiestest::ExtItems;
using entitiestest::NewDrawing;

namespace {

// A tolerance that records the height and point its text is built with, and can make the builder fail.
class TRecordingTolerance : public TkvDXFTolerance {
public:
  bool BuildTextBlock(TkvDXFConverter* AConverter, TkvCellEntities* ACells, double ACellSize,
                      const TkvColorCAD& ACellColor) override
  {
    SeenHeight = GetHeight();
    SeenPoint = GetPoint();
    if (Fail) throw std::runtime_error("builder failed");
    return TkvDXFTolerance::BuildTextBlock(AConverter, ACells, ACellSize, ACellColor);
  }
  bool Fail = false;
  double SeenHeight = -1;
  TFPoint SeenPoint{};
};

TObjectPtr<TkvDXFTolerance> NewTolerance(const UnicodeString& AText)
{
  TObjectPtr<TkvDXFTolerance> tolerance(new TkvDXFTolerance());
  tolerance->SetText(AText);
  return tolerance;
}

// The frame polylines of a tolerance's block.
std::vector<const TkvDXFPolyline*> Frames(const TkvDXFTolerance* ATolerance)
{
  std::vector<const TkvDXFPolyline*> frames;
  const TkvDXFBlock* block = ATolerance->GetBlock();
  for (int i = 0; block && i < block->GetCount(); ++i)
    if (const auto* frame = EntityAs<TkvDXFPolyline>(block->GetEntity(i))) frames.push_back(frame);
  return frames;
}

}  // namespace

TEST(Tolerance, NewToleranceAndItsOwnGap)
{
  auto doc = NewDrawing();
  auto tolerance = NewTolerance(u"A");
  EXPECT_EQ(tolerance->GetDimScaleOverall(), 1.0);
  EXPECT_EQ(tolerance->GetDimlineColor().Color, 256u);
  EXPECT_EQ(tolerance->GetGAP(), 0);  // no style
  tolerance->SetGAP(0.3);
  EXPECT_EQ(tolerance->GetGAP(), 0.3);
  TkvDXFDimensionStyle* style = doc->DimensionStyleByName(u"GAPS");
  style->SetTextOffset(0.09);
  tolerance->SetDimStyle(style);
  EXPECT_EQ(tolerance->GetGAP(), 0.3);
  tolerance->SetGAP(1e-7);
  EXPECT_FALSE(tolerance->HasOwnGAP());
  EXPECT_EQ(tolerance->GetGAP(), 0.09);
  tolerance->SetGAP(-0.2);
  EXPECT_EQ(tolerance->GetGAP(), -0.2);
}

// Height 0 takes DIMTXT; the text is built at that height times the overall scale, from a point raised by it; the
// height and the point come back afterwards, also when the builder raises.
TEST(Tolerance, LaidOutAtTheScaledHeightWhichComesBackAfterwards)
{
  auto doc = NewDrawing();
  TkvDXFDimensionStyle* standard = doc->DimensionStyleByName(u"STANDARD");
  ASSERT_EQ(standard->GetTextHeight(), 0.18);
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing builder" : "builder");
    TObjectPtr<TRecordingTolerance> tolerance(new TRecordingTolerance());
    tolerance->SetText(u"A");
    tolerance->SetDimScaleOverall(2);
    tolerance->SetPoint({1, 1, 0});
    tolerance->Fail = fail;
    if (fail)
      EXPECT_THROW(doc->Loads(tolerance.get()), std::runtime_error);
    else
      doc->Loads(tolerance.get());
    EXPECT_NEAR(tolerance->SeenHeight, 0.36, 1e-12);
    EXPECT_NEAR(tolerance->SeenPoint.Y, 1.36, 1e-12);
    EXPECT_EQ(tolerance->GetHeight(), 0.18);
    EXPECT_EQ(tolerance->GetPoint().Y, 1);
    EXPECT_EQ(tolerance->GetDimStyle(), standard);
    EXPECT_EQ(tolerance->GetStyle(), doc->StyleByName(u"STANDARD"));
  }
}

// The text is laid out in cell mode: each line gets a frame in the frame colour, as high as twice the (scaled) text
// height; a document of version R14 is laid out as from R2000 and keeps its version.
TEST(Tolerance, FramesOfTheCellMode)
{
  for (const uint8_t version : {uint8_t(acR2000), uint8_t(acR14)}) {
    SCOPED_TRACE(int(version));
    auto doc = NewDrawing();
    doc->HeadVarStructRef().Version = version;
    auto tolerance = NewTolerance(u"A\\PA");
    tolerance->SetHeight(0.5);
    tolerance->SetDimlineColor({acIndexColor, 1, {}});
    const TkvDXFTolerance* loaded = AddToModel(doc.get(), std::move(tolerance));
    EXPECT_EQ(doc->HeadVarStruct().Version, version);
    const auto frames = Frames(loaded);
    ASSERT_EQ(frames.size(), 2u);
    for (const TkvDXFPolyline* frame : frames) {
      EXPECT_EQ(frame->GetColorCAD().Color, 1u);
      EXPECT_NEAR(frame->GetBox().Top - frame->GetBox().Bottom, 1.0, 1e-9);
    }
    EXPECT_FALSE(IsInvalidBox(loaded->GetBox()));
  }
}

// "DSTYLE" data: frame colour, text style (only with a handle), scale and text height.
TEST(Tolerance, DStyleData)
{
  using namespace entitiestest;
  auto doc = NewDrawing();
  auto bare = NewTolerance(u"A");
  bare->SetHeight(0.25);
  bare->SetDimScaleOverall(1.5);
  TkvCADExtendedData withoutStyle;
  EXPECT_TRUE(bare->GetExtData(withoutStyle));
  EXPECT_EQ(ExtItems(withoutStyle), Join({DStyleOpening(), Pair(176, Int(256)), Pair(40, Real(1.5)),
                                          Pair(140, Real(0.25)), {DStyleClosing()}}));

  TkvDXFTolerance* loaded = AddToModel(doc.get(), NewTolerance(u"A"));
  const TkvDXFEntity* textStyle = loaded->GetStyle();
  ASSERT_NE(textStyle, nullptr);
  TkvCADExtendedData withStyle;
  EXPECT_TRUE(loaded->GetExtData(withStyle));
  EXPECT_EQ(ExtItems(withStyle), Join({DStyleOpening(), Pair(176, Int(256)), Pair(340, Handle(textStyle->GetHandle())),
                                       Pair(40, Real(1)), Pair(140, Real(0.18)), {DStyleClosing()}}));
}

TEST(Tolerance, CopyTakesFrameColourScaleStyleAndGap)
{
  auto doc = NewDrawing();
  auto source = NewTolerance(u"A");
  source->SetDimlineColor({acIndexColor, 5, {}});
  source->SetDimScaleOverall(3);
  source->SetGAP(0.4);
  source->SetDimStyle(doc->DimensionStyleByName(u"STANDARD"));
  auto copy = NewTolerance(u"B");
  copy->AssignEntity(source.get());
  EXPECT_EQ(copy->GetDimlineColor().Color, 5u);
  EXPECT_EQ(copy->GetDimScaleOverall(), 3);
  EXPECT_EQ(copy->GetGAP(), 0.4);
  EXPECT_EQ(copy->GetDimStyle(), source->GetDimStyle());
  EXPECT_EQ(copy->GetText(), u"A");
  copy->AssignEntity(NewTolerance(u"C").get());
  EXPECT_FALSE(copy->HasOwnGAP());
}
