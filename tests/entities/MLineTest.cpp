// Multilines: one polyline per style element along the vertices, dashes from the parameter lists, the fill first in
// the block, nothing without a style, vertices from files with too few lists, copies, the style lookup of the
// document, and the XML form.
#include <vector>

#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "document/DXFConvBasicEntities.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvMLines.h"
#include "foundation/kvFunctionGeometry.h"

namespace {

// A style of the document's MLINESTYLES with one element per offset (colour index 1, 2, ...).
TkvMLineStyle* MlNewStyle(TkvDXFConverter* ADoc, const UnicodeString& AName, std::initializer_list<double> AOffsets,
                          int32_t AFlags = 0)
{
  auto* style = EntityAs<TkvMLineStyle>(ADoc->GetOrCreateNamedItem(AName, csMLineStyles));
  if (!style) return nullptr;
  uint32_t color = 1;
  for (const double offset : AOffsets) style->NewEntry({acIndexColor, color++, {}}, nullptr, offset);
  style->SetFlags(AFlags);
  return style;
}

// A vertex along +X whose miter is +Y, with one list per entry of ALists.
TObjectPtr<TkvMVertex> MlVertex(double X, std::initializer_list<std::initializer_list<double>> ALists)
{
  TObjectPtr<TkvMVertex> vertex(new TkvMVertex());
  vertex->SetPoint({X, 0, 0});
  vertex->SetDirection({1, 0, 0});
  vertex->SetMiter({0, 1, 0});
  for (const auto& list : ALists) {
    vertex->NewList();
    for (const double value : list) vertex->Add(value);
  }
  vertex->Complete();
  return vertex;
}

TObjectPtr<TkvCADMLine> MlNew(TkvMLineStyle* AStyle, std::vector<TObjectPtr<TkvMVertex>> AVertexes)
{
  TObjectPtr<TkvCADMLine> mline(new TkvCADMLine());
  mline->SetStyle(AStyle);
  for (auto& vertex : AVertexes)
    if (mline->AddEntity(vertex.get()) >= 0) vertex.release();
  return mline;
}

std::vector<TkvDXFPolyline*> MlPolylines(const TkvCADMLine* AMLine)
{
  std::vector<TkvDXFPolyline*> found;
  const TkvDXFBlock* block = AMLine->GetBlock();
  for (int i = 0; block && i < block->GetCount(); ++i)
    if (auto* polyline = EntityAs<TkvDXFPolyline>(block->GetEntity(i))) found.push_back(polyline);
  return found;
}

std::vector<TFPoint> MlVertexPoints(const TkvDXFPolyline* APolyline)
{
  std::vector<TFPoint> points;
  for (int i = 0; i < APolyline->VertexCount(); ++i) points.push_back(APolyline->GetVertex(i)->GetPoint());
  return points;
}


}  // namespace

// Two elements at +0.5 and -0.5 along three vertices: two 3D polylines of three vertices, with the elements' colours
// and the multiline's layer; the multiline keeps its own colour.
TEST(MLine, OnePolylinePerElement)
{
  auto doc = entitiestest::NewDrawing();
  TkvMLineStyle* style = MlNewStyle(doc.get(), u"TWO", {0.5, -0.5});
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(doc->GetSection(csMLineStyles)->FindEntByName(u"TWO"), style);
  std::vector<TObjectPtr<TkvMVertex>> vertexes;
  for (const double x : {0.0, 5.0, 10.0}) vertexes.push_back(MlVertex(x, {{0.5}, {-0.5}}));
  auto made = MlNew(style, std::move(vertexes));
  made->SetLayer(doc->LayerByName(u"WALLS"));
  made->SetColorCAD({acIndexColor, 5, {}});
  TkvCADMLine* mline = entitiestest::AddToModel(doc.get(), std::move(made));

  const auto polylines = MlPolylines(mline);
  ASSERT_EQ(polylines.size(), 2u);
  EXPECT_EQ(MlVertexPoints(polylines[0]), (std::vector<TFPoint>{{0, 0.5, 0}, {5, 0.5, 0}, {10, 0.5, 0}}));
  EXPECT_EQ(MlVertexPoints(polylines[1]), (std::vector<TFPoint>{{0, -0.5, 0}, {5, -0.5, 0}, {10, -0.5, 0}}));
  for (size_t i = 0; i < polylines.size(); ++i) {
    EXPECT_TRUE(polylines[i]->Polyline3D());
    EXPECT_TRUE(polylines[i]->GetIsPLinegen());
    EXPECT_EQ(polylines[i]->GetColorCAD().Color, i + 1);
    EXPECT_EQ(GetLinkOrEntityName(polylines[i]->GetLayer()), u"WALLS");
  }
  EXPECT_EQ(mline->GetColorCAD().Color, 5u);
  EXPECT_EQ(GetLinkOrEntityName(mline->GetLineType()), u"BYBLOCK");
  EXPECT_EQ(mline->GetBox().Top, 0.5);
  EXPECT_EQ(mline->GetBox().Right, 10);
  EXPECT_EQ(mline->GetEntType(), ceMLine);
}

// The list [0, 1, 2, 3, 4] at the middle vertex: the points at 1 and 2 end the first piece, those at 3 and 4 begin the
// next one, which runs on to the last vertex. A closed multiline closes its pieces.
TEST(MLine, ParameterListsBreakAnElementIntoDashes)
{
  auto doc = entitiestest::NewDrawing();
  TkvMLineStyle* style = MlNewStyle(doc.get(), u"ONE", {0});
  std::vector<TObjectPtr<TkvMVertex>> vertexes;
  vertexes.push_back(MlVertex(0, {{0}}));
  vertexes.push_back(MlVertex(5, {{0, 1, 2, 3, 4}}));
  vertexes.push_back(MlVertex(10, {{0}}));
  auto made = MlNew(style, std::move(vertexes));
  made->SetFlags(MLineFlagClosed);
  TkvCADMLine* mline = entitiestest::AddToModel(doc.get(), std::move(made));
  const auto polylines = MlPolylines(mline);
  ASSERT_EQ(polylines.size(), 2u);
  EXPECT_EQ(MlVertexPoints(polylines[0]), (std::vector<TFPoint>{{0, 0, 0}, {6, 0, 0}, {7, 0, 0}}));
  EXPECT_EQ(MlVertexPoints(polylines[1]), (std::vector<TFPoint>{{8, 0, 0}, {9, 0, 0}, {10, 0, 0}}));
  EXPECT_TRUE(polylines[0]->GetClosed());
}

// A style with the fill on: a poly-polygon first in the block, in the style's colour, running along the largest
// offsets in order and back along the smallest.
TEST(MLine, TheFillComesFirst)
{
  auto doc = entitiestest::NewDrawing();
  TkvMLineStyle* style = MlNewStyle(doc.get(), u"FILLED", {0.5, -0.5}, MLineStyleFlagFill);
  style->SetColorCAD({acIndexColor, 3, {}});
  std::vector<TObjectPtr<TkvMVertex>> vertexes;
  for (const double x : {0.0, 5.0, 10.0}) vertexes.push_back(MlVertex(x, {{0.5}, {-0.5}}));
  TkvCADMLine* mline = entitiestest::AddToModel(doc.get(), MlNew(style, std::move(vertexes)));
  const TkvDXFBlock* block = mline->GetBlock();
  ASSERT_EQ(block->GetCount(), 3);
  auto* fill = EntityAs<TkvCADPolyPolygon>(block->GetEntity(0));
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->GetColorCAD().Color, 3u);
  ASSERT_EQ(fill->Boundaries().size(), 1u);
  std::vector<TFPoint> boundary;
  for (int i = 0; i < fill->Boundaries()[0]->Count(); ++i) boundary.push_back(fill->Boundaries()[0]->GetFPoint(i));
  // The closing point comes from the poly-polygon's own load.
  EXPECT_EQ(boundary, (std::vector<TFPoint>{
                          {0, 0.5, 0}, {5, 0.5, 0}, {10, 0.5, 0}, {10, -0.5, 0}, {5, -0.5, 0}, {0, -0.5, 0}, {0, 0.5, 0}}));
  EXPECT_EQ(fill->GetBox().Bottom, -0.5);
}

// Without a style the load does nothing: an empty block and no box. A vertex from a file with fewer lists than the
// style has elements gives the missing elements no points (and no empty polylines).
TEST(MLine, NoStyleAndShortParameterLists)
{
  auto doc = entitiestest::NewDrawing();
  std::vector<TObjectPtr<TkvMVertex>> vertexes;
  vertexes.push_back(MlVertex(0, {{0}}));
  vertexes.push_back(MlVertex(5, {{0}}));
  TkvCADMLine* bare = entitiestest::AddToModel(doc.get(), MlNew(nullptr, std::move(vertexes)));
  EXPECT_EQ(bare->GetBlock()->GetCount(), 0);
  EXPECT_TRUE(IsInvalidBox(bare->GetBox()));

  TkvMLineStyle* three = MlNewStyle(doc.get(), u"THREE", {1, 0, -1}, MLineStyleFlagFill);
  std::vector<TObjectPtr<TkvMVertex>> shorts;
  shorts.push_back(MlVertex(0, {{1}}));
  shorts.push_back(MlVertex(5, {}));
  shorts.push_back(MlVertex(10, {{1}, {0}}));
  TkvCADMLine* mline = entitiestest::AddToModel(doc.get(), MlNew(three, std::move(shorts)));
  EXPECT_EQ(mline->GetItem(1)->GetPCount(0), 0);
  EXPECT_EQ(mline->GetItem(1)->GetParam(0, 0), 0);
  EXPECT_EQ(mline->GetItem(0)->GetParam(7, 3), 0);
  const auto polylines = MlPolylines(mline);
  ASSERT_EQ(polylines.size(), 2u);
  EXPECT_EQ(MlVertexPoints(polylines[0]), (std::vector<TFPoint>{{0, 1, 0}, {10, 1, 0}}));
  EXPECT_EQ(MlVertexPoints(polylines[1]), (std::vector<TFPoint>{{10, 0, 0}}));
  // The fill runs over the vertices that have offsets: out along (0, 1), (10, 1) and back along (10, 0), (0, 1).
  auto* fill = EntityAs<TkvCADPolyPolygon>(mline->GetBlock()->GetEntity(0));
  ASSERT_NE(fill, nullptr);
  std::vector<TFPoint> boundary;
  for (int i = 0; i < fill->Boundaries()[0]->Count(); ++i) boundary.push_back(fill->Boundaries()[0]->GetFPoint(i));
  EXPECT_EQ(boundary, (std::vector<TFPoint>{{0, 1, 0}, {10, 1, 0}, {10, 0, 0}, {0, 1, 0}}));
}

// A style and a multiline take only their own kinds of children; a copy has its own vertices and its own block.
TEST(MLine, ChildrenAndCopies)
{
  auto doc = entitiestest::NewDrawing();
  TkvMLineStyle* style = MlNewStyle(doc.get(), u"TWO", {0.5, -0.5});
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  EXPECT_FALSE(style->InsertEntity(0, line.get()));
  EXPECT_EQ(style->GetCount(), 2);
  EXPECT_EQ(style->GetEntry(1)->GetOffset(), -0.5);

  std::vector<TObjectPtr<TkvMVertex>> vertexes;
  vertexes.push_back(MlVertex(0, {{0.5}, {-0.5}}));
  vertexes.push_back(MlVertex(5, {{0.5}, {-0.5}}));
  TkvCADMLine* source = entitiestest::AddToModel(doc.get(), MlNew(style, std::move(vertexes)));
  EXPECT_FALSE(source->InsertEntity(0, line.get()));
  EXPECT_EQ(source->GetCount(), 2);
  source->SetJustify(2);

  TObjectPtr<TkvCADMLine> copy(new TkvCADMLine());
  copy->AssignEntity(source);
  EXPECT_EQ(copy->ItemsCount(), 2);
  EXPECT_NE(copy->GetItem(0), source->GetItem(0));
  EXPECT_EQ(copy->GetItem(1)->GetPoint().X, 5);
  EXPECT_EQ(copy->GetItem(1)->GetParam(1, 0), -0.5);
  EXPECT_EQ(copy->GetStyle(), style);
  EXPECT_EQ(copy->GetJustify(), 2);
  EXPECT_NE(copy->GetBlock(), source->GetBlock());
  copy->LoadedByConverter(doc.get());
  EXPECT_EQ(MlPolylines(copy.get()).size(), 2u);
  EXPECT_EQ(MlPolylines(source).size(), 2u);

  TObjectPtr<TkvMLineStyle> styleCopy(new TkvMLineStyle());
  styleCopy->AssignEntity(style);
  ASSERT_EQ(styleCopy->GetCount(), 2);
  EXPECT_NE(styleCopy->GetEntry(0), style->GetEntry(0));
  EXPECT_EQ(styleCopy->GetEntry(0)->GetColorCAD().Color, 1u);
}

// Through the document's XML: the multiline comes back as a multiline with its justification, and its style as a
// style of MLINESTYLES.
TEST(MLine, ThroughTheDocumentXML)
{
  auto source = entitiestest::NewDrawing();
  TkvMLineStyle* style = MlNewStyle(source.get(), u"TWO", {0.5, -0.5});
  std::vector<TObjectPtr<TkvMVertex>> vertexes;
  vertexes.push_back(MlVertex(0, {{0.5}, {-0.5}}));
  auto made = MlNew(style, std::move(vertexes));
  made->SetJustify(2);
  made->SetLayer(source->LayerByName(u"WALLS"));
  entitiestest::AddToModel(source.get(), std::move(made));
  const UnicodeString text = entitiestest::DocumentXML(source.get());
  EXPECT_EQ(UnicodeToUtf8(text).find("MVertex"), std::string::npos);

  auto target = entitiestest::NewDrawing();
  TkvParser parser;
  TkvNodeSample* drawing = entitiestest::FirstXMLElement(parser, text);
  ASSERT_NE(drawing, nullptr);
  ASSERT_EQ(target->FromXML(drawing->GetChildNode(0), nullptr), 0);
  const TkvDXFGroup* model = target->GetSection(csEntities);
  const TkvCADMLine* read = nullptr;
  for (int i = 0; i < model->GetCount(); ++i)
    if (auto* mline = EntityAs<TkvCADMLine>(model->GetEntity(i))) read = mline;
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetJustify(), 2);
  EXPECT_EQ(GetLinkOrEntityName(read->GetLayer()), u"WALLS");
  EXPECT_NE(EntityAs<TkvMLineStyle>(target->GetSection(csMLineStyles)->FindEntByName(u"TWO")), nullptr);
}
