// Entity records of extreme documents pass the container check, and what a save with entities leaves in the document
// once the writer is gone.
#include <gtest/gtest.h>

#include <limits>

#include "document/DXFConv.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvViewports.h"
#include "dwg-read/DWGImage.h"
#include "DWGRecordView.h"
#include "support/DWGWriterProbe.h"
#include "support/TestSupport.h"
#include "text/DXFConvText.h"

namespace entityextremes_test {

// Saves documents built in memory as DWG, then examines the bytes, the drawing read back from them
// and the document itself. The first two tests save through this function, whose writer is
// destroyed on return, so they see the document only after the writer's clean-up. The third keeps
// its writer in a block of its own, because it compares the document during and after the writer's
// life. In each case GetExtents runs before the writer is constructed.
std::vector<uint8_t> SaveExtremeDrawing(TkvCADImage& APicture)
{
  APicture.GetExtents();
  TkvCADtoDWG writer(&APicture);
  return qtest::SaveDWG(writer);
}

}  // namespace entityextremes_test

TEST(EntityExtremes, NonFiniteCoordinatesLongAndEmptyNamesAndTextsPassTheCheck)
{
  using namespace entityextremes_test;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto picture = qtest::NewDWGPicture();
  TkvDXFConverter* document = picture->GetConverter();
  const UnicodeString longName(300, u'L');
  // A layer name longer than the model's check allows, as a file may hold it.
  auto* longLayer = EntityAs<TkvDXFLayer>(document->GetOrCreateNamedItem(u"LONG", csLayers));
  ASSERT_NE(longLayer, nullptr);
  // Has to come before SetName, as the 300-character name would otherwise meet the length check.
  longLayer->SetIsCheckName(false);
  longLayer->SetName(longName);
  // Only a layer without a handle gets a new one, so a handle already given to it is not replaced.
  if (longLayer->GetHandle() == 0) {
    uint64_t handle = 0;
    document->EnsureHandle(handle);
    longLayer->SetHandle(handle);
  }

  TkvDXFLine* line = qtest::AddDWGLine(*picture, {nan, 1, inf}, {-inf, 2, 0});
  line->SetLayer(longLayer);
  auto* circle = qtest::AddEntityToModel(*picture, new TkvDXFCircle());
  circle->SetPoint({inf, nan, 0});
  circle->SetRadius(inf);
  auto* longText = qtest::AddEntityToModel(*picture, new TkvDXFText());
  longText->SetText(UnicodeString(300, u'x'));
  longText->SetHeight(nan);
  longText->SetObliqueAngle(inf);
  longText->SetRotation(nan);
  auto* emptyText = qtest::AddEntityToModel(*picture, new TkvDXFText());
  emptyText->SetText(u"");
  emptyText->SetHeight(1);
  const std::vector<uint8_t> file = SaveExtremeDrawing(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  // The writer is gone by now, so the search works only because these entities still have the
  // handles their records were written under.
  for (const TkvDXFEntity* entity : std::initializer_list<const TkvDXFEntity*>{line, circle, longText, emptyText})
    EXPECT_NE(records.Find(entity->GetHandle()), nullptr);
  // The long text whole.
  TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
  plat::TMemoryStream stream(file);
  dwg->loadFromStream(stream);
  const TkvDXFBlock* model = dwg->GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetCount(), 4);
  // Entities come back in the order they were added: 0 is the line, 1 the circle, 2 the long text,
  // 3 the empty text.
  const auto* text = EntityAs<TkvDXFText>(model->GetEntity(2));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetText(), UnicodeString(300, u'x'));
  // Both names are put in upper case, so a difference in letter case alone does not fail the test.
  EXPECT_EQ(UpperCase(model->GetEntity(0)->GetLayer()->GetName()), UpperCase(longName));
}

TEST(EntityExtremes, AHundredThousandVerticesPassTheCheck)
{
  using namespace entityextremes_test;
  auto picture = qtest::NewDWGPicture();
  auto* polyline = new TkvDXFLWPolyline();
  for (int i = 0; i < 100000; ++i) {
    TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
    vertex->SetPoint({i * 0.5, (i % 7) * 1.25, 0});
    if (i % 3 == 0) vertex->SetBulge(0.25);
    // A failed assertion leaves the test at once, and the smart pointer then still frees the
    // vertex. It lets go only after the polyline has accepted it.
    ASSERT_GE(polyline->AddEntity(vertex.get()), 0);
    vertex.release();
  }
  qtest::AddEntityToModel(*picture, polyline);
  const std::vector<uint8_t> file = SaveExtremeDrawing(*picture);
  const qtest::TDWG2000Check check = qtest::CheckDWG2000File(file);
  ASSERT_TRUE(check.Ok()) << check.Summary();
  TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
  plat::TMemoryStream stream(file);
  dwg->loadFromStream(stream);
  const TkvDXFBlock* model = dwg->GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetCount(), 1);
  const auto* back = EntityAs<TkvDXFPolyline>(model->GetEntity(0));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->VertexCount(), 100000);
  // The last index is 99999, so X is 49999.5, and as 99999 is divisible by 3 the vertex has the
  // bulge 0.25. Both values are exact in binary, which allows a comparison without tolerance.
  EXPECT_EQ(back->GetVertex(99999)->GetPoint().X, 99999 * 0.5);
  EXPECT_EQ(back->GetVertex(99999)->GetBulge(), 0.25);
}

TEST(EntityExtremes, VertexHandlesTheAddedViewportAndTheHandleCounterAreBackWhenTheWriterGoes)
{
  using namespace entityextremes_test;
  auto picture = qtest::NewDWGPicture();
  TkvDXFConverter* document = picture->GetConverter();
  // A 2D polyline whose vertices have no handles, and a second layout whose only viewport is not viewport 1.
  auto* polyline = new TkvDXFPolyline();
  for (const TFPoint& point : {TFPoint{0, 0, 0}, TFPoint{5, 0, 0}, TFPoint{5, 5, 0}}) {
    TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
    vertex->SetPoint(point);
    ASSERT_GE(polyline->AddEntity(vertex.get()), 0);
    vertex.release();
  }
  qtest::AddEntityToModel(*picture, polyline);
  ASSERT_EQ(picture->LayoutsCount(), 2);
  TkvDXFBlock* paper = picture->GetLayout(1)->GetPaperSpaceBlock();
  TObjectPtr<TkvDXFViewport> own(new TkvDXFViewport());
  own->SetThisID(2);
  ASSERT_GE(paper->AddEntity(own.get()), 0);
  // The block has accepted the viewport, so the smart pointer must give it up here, or it would be
  // deleted twice.
  document->Loads(own.release());
  // Counted with the viewport just added, so the one the writer adds shows as paperCount + 1.
  const int paperCount = paper->GetCount();
  const uint64_t maxHandle = document->GetMaxHandle();
  // The zeros are a precondition: without them, finding zeros after the save would not show that
  // the handles were taken back.
  for (int i = 0; i < polyline->VertexCount(); ++i) ASSERT_EQ(polyline->GetVertex(i)->GetHandle(), 0u);

  // Declared outside the block because the bytes are examined after the writer is destroyed.
  std::vector<uint8_t> file;
  {
    picture->GetExtents();
    TkvCADtoDWG writer(picture.get());
    file = qtest::SaveDWG(writer);
    // During the writer's life: the vertices' handles and the added viewport.
    EXPECT_NE(polyline->GetVertex(0)->GetHandle(), 0u);
    EXPECT_EQ(paper->GetCount(), paperCount + 1);
  }
  EXPECT_EQ(paper->GetCount(), paperCount);
  for (int i = 0; i < polyline->VertexCount(); ++i) EXPECT_EQ(polyline->GetVertex(i)->GetHandle(), 0u);
  EXPECT_EQ(document->GetMaxHandle(), maxHandle);

  // The file holds both viewports of the sheet and the three vertices.
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  // One is the viewport with ID 2, the other the one added for the save, which stays in the file
  // though it has left the document.
  EXPECT_EQ(records.OfType(34).size(), 2u);
  EXPECT_EQ(records.OfType(10).size(), 3u);
}
