// The SVG entities: geometry of the shapes, the stroke and fill rules, copies and the extended-data form.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvModule.h"
#include "document/DXFConvPolylines.h"
#include "entities/DXFConvHatch.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionColors.h"
#include "SvgTestSupport.h"

namespace svg_entities_test {

using namespace svgtest;

// The entities of one element inside an outer svg element.
std::vector<TkvSVGContainer*> SvgEntitiesOf(std::unique_ptr<TkvSVGImage>& AImage, const std::string& ABody)
{
  // The returned containers are plain pointers into the loaded picture, so they stay valid only
  // while AImage holds it. Reusing the same pointer for another call destroys the earlier picture
  // and everything returned from it.
  AImage = SvgLoad("<svg>" + ABody + "</svg>");
  return SvgLeaves(*AImage);
}

// The vertices and bulges of a light-weight polyline.
struct SvgEntitiesVertex {
  // As in DXF, the bulge is the tangent of a quarter of the arc's angle and belongs to the segment
  // that begins at this vertex; 0 means a straight segment.
  double X, Y, Bulge;
};
std::vector<SvgEntitiesVertex> SvgEntitiesVertices(TkvDXFEntity* AEntity)
{
  // A null entity or one that is no polyline makes the cast null, so the loop never starts and the
  // list is empty; the caller's size assertion then reports it.
  std::vector<SvgEntitiesVertex> result;
  auto* poly = dynamic_cast<TkvDXFPolyline*>(AEntity);
  for (int i = 0; poly && i < poly->GetCount(); ++i) {
    auto* v = dynamic_cast<TkvDXFVertex*>(poly->GetEntity(i));
    if (v) result.push_back({v->GetPoint().X, v->GetPoint().Y, v->GetBulge()});
  }
  return result;
}

TEST(SvgEntities, RectangleCorners)
{
  struct Case {
    std::string Attributes;
    size_t Vertices;
    double FirstX, CornerBulge;
  };
  // A quarter circle spans 90 degrees, so its bulge is tan(90 / 4 degrees) = tan(pi / 8), about
  // 0.4142.
  const double quarter = std::tan(M_PI / 8);
  const Case cases[] = {
      {R"(width="10" height="6")", 4, 0, 0},
      {R"(width="10" height="6" rx="2")", 8, 2, quarter},  // ry takes rx: quarter circles
      {R"(width="10" height="6" ry="2")", 8, 2, quarter},
      {R"(width="10" height="6" rx="8")", 8, 8, quarter},  // beyond half the width: not limited
      {R"(width="10" height="6" rx="1" ry="8")", 8, 1, 0},  // a half chord beyond rx: straight
  };
  for (const Case& c : cases) {
    std::unique_ptr<TkvSVGImage> image;
    const auto leaves = SvgEntitiesOf(image, "<rect " + c.Attributes + " stroke=\"red\" fill=\"none\"/>");
    ASSERT_EQ(leaves.size(), 1u);
    const auto parts = SvgGeometry(*leaves[0]);
    // With fill="none" the outline is the only part, so parts[0] is the polyline to measure.
    ASSERT_EQ(parts.size(), 1u);
    const auto v = SvgEntitiesVertices(parts[0]);
    ASSERT_EQ(v.size(), c.Vertices) << c.Attributes;
    // The first vertex lies where the first straight side begins, just after a corner, so its X
    // equals rx: 2 for rx="2", and 8 for rx="8" even though the width is only 10.
    EXPECT_NEAR(v[0].X, c.FirstX, 1e-9) << c.Attributes;
    // On rounded rectangles the vertices alternate: an even one starts a side and an odd one
    // starts a corner. Only odd indices may carry the corner's bulge; a plain rectangle has 0 in
    // both places.
    for (size_t i = 0; i < v.size(); ++i)
      EXPECT_NEAR(v[i].Bulge, i % 2 == 1 ? c.CornerBulge : 0, 1e-9) << c.Attributes << i;
  }
  // The arguments are a radius and half a chord. A quarter circle of radius 2 has a chord of 2 x
  // sqrt(2), so half of it is sqrt(2). A half chord that reaches the radius, or one of 0, gives no
  // arc.
  EXPECT_NEAR(SvgCornerBulge(2, std::sqrt(2.0)), quarter, 1e-12);
  EXPECT_EQ(SvgCornerBulge(2, 2), 0);
  EXPECT_EQ(SvgCornerBulge(2, 0), 0);
}

TEST(SvgEntities, StrokeAndFillCombinations)
{
  struct Case {
    std::string Paint;
    bool Fill, Outline;
  };
  // A stroke of width 0 counts as no stroke, just like stroke="none".
  const Case cases[] = {
      {R"(fill="none" stroke="red")", false, true},
      {R"(fill="red" stroke="none")", true, false},
      {R"(fill="red" stroke="red" stroke-width="0")", true, false},
      {R"(fill="none" stroke="none")", false, false},
      {R"(fill="red" stroke="red")", true, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TkvSVGImage> image;
    const auto leaves = SvgEntitiesOf(image, "<circle r=\"3\" " + c.Paint + "/>");
    // The element is a leaf in every case, even with neither fill nor stroke; only its geometry is
    // then empty.
    ASSERT_EQ(leaves.size(), 1u);
    const auto parts = SvgGeometry(*leaves[0]);
    bool fill = false, outline = false;
    for (TkvDXFEntity* e : parts) {
      // The fill is recognised by its polygon class and the outline by its entity type, so the two
      // checks stay independent of the order of the parts.
      if (dynamic_cast<TkvCADPolyPolygon*>(e)) fill = true;
      if (e->GetEntType() == ceCircle) outline = true;
    }
    EXPECT_EQ(fill, c.Fill) << c.Paint;
    EXPECT_EQ(outline, c.Outline) << c.Paint;
    // The fill lies beneath the outline.
    if (c.Fill && c.Outline) {
      EXPECT_NE(dynamic_cast<TkvCADPolyPolygon*>(parts[0]), nullptr);
    }
  }
}

TEST(SvgEntities, HiddenAndTransparentElementsGetNoFillAndInvisibleOutlines)
{
  const char* cases[] = {R"(visibility="hidden")", R"(visibility="collapse")", R"(display="none")",
                         R"(opacity="0")"};
  for (const char* hide : cases) {
    std::unique_ptr<TkvSVGImage> image;
    // Both a fill and a stroke are given, so one part instead of two shows that something was left
    // out, and that part must then be invisible.
    const auto leaves = SvgEntitiesOf(image, std::string("<rect width=\"2\" height=\"2\" fill=\"red\" stroke=\"blue\" ") +
                                                 hide + "/>");
    ASSERT_EQ(leaves.size(), 1u);
    const auto parts = SvgGeometry(*leaves[0]);
    ASSERT_EQ(parts.size(), 1u) << hide;
    EXPECT_FALSE(parts[0]->GetVisibility()) << hide;
  }
}

TEST(SvgEntities, LinesAreDrawnByTheirFillWhenTheyHaveNoStroke)
{
  std::unique_ptr<TkvSVGImage> image;
  const auto leaves = SvgEntitiesOf(image, R"(<line x2="5" y2="5" stroke="none" fill="red"/>
<line x2="5" y2="5" stroke="none" fill="none"/><line x2="5" y2="5" stroke="blue" stroke-width="3" fill="red"/>)");
  ASSERT_EQ(leaves.size(), 3u);
  const auto red = SvgGeometry(*leaves[0]);
  ASSERT_EQ(red.size(), 1u);
  // Colour values keep red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue, the
  // reverse of the order in an SVG "#rrggbb".
  EXPECT_EQ(ColorCADToColor(red[0]->GetColorCAD()), 0x0000FFu);
  // No stroke-width is given on this element; the weight is the default width of 1.
  EXPECT_EQ(red[0]->GetLineWeight(), 1);
  EXPECT_TRUE(SvgGeometry(*leaves[1]).empty());
  const auto blue = SvgGeometry(*leaves[2]);
  ASSERT_EQ(blue.size(), 1u);  // a line never gets a fill
  EXPECT_EQ(ColorCADToColor(blue[0]->GetColorCAD()), 0xFF0000u);
  EXPECT_EQ(blue[0]->GetLineWeight(), 3);
}

TEST(SvgEntities, EllipsesAndCircles)
{
  std::unique_ptr<TkvSVGImage> image;
  const auto leaves = SvgEntitiesOf(image, R"(<ellipse cx="1" cy="2" rx="0" ry="3" stroke="red"/>
<ellipse cx="1" cy="2" rx="4" ry="3" r="9" stroke="red" fill="none"/><circle cx="1" cy="2" r="0" stroke="red"/>)");
  ASSERT_EQ(leaves.size(), 3u);
  // A zero radius leaves the ellipse in the tree as a leaf but gives it no geometry, although a
  // stroke is set.
  EXPECT_TRUE(SvgGeometry(*leaves[0]).empty());
  const auto ellipse = SvgGeometry(*leaves[1]);
  ASSERT_EQ(ellipse.size(), 1u);
  EXPECT_EQ(ellipse[0]->GetEntType(), ceEllipse);
  auto* e = dynamic_cast<TkvSVGEllipse*>(leaves[1]);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->RX(), 4);
  EXPECT_EQ(e->RY(), 3);
  // The r attribute has no effect on an ellipse: rx and ry are taken and the radius stays 0.
  EXPECT_EQ(e->Radius(), 0);
}

// The items of written extended data as a DXF reader gives them back: each key folded into its value's code.
void SvgEntitiesFoldKeys(TkvCADExtendedData& AData)
{
  for (int i = 0; i + 1 < AData.DataCount();) {
    // A key is a 16-bit integer of code 1070 whose value is the code for the item behind it. The
    // loop stops one item before the end, so i + 1 is always a valid index.
    if (AData.GetDataCode(i) == 1070 && AData.GetDataType(i) == edtInt16) {
      // The code must be copied before the key is deleted. A key 40 followed by the value 2.5, two
      // items, becomes one item of code 40 holding 2.5.
      AData.SetDataCode(i + 1, AData.GetDataInt16(i));
      AData.Delete(i);
      // After the deletion the value itself stands at i. Stepping past it keeps a value that
      // happens to be a 1070 integer from being taken for the next key.
      ++i;
    } else {
      ++i;
    }
  }
}

TEST(SvgEntities, ExtendedDataRoundTrips)
{
  std::unique_ptr<TkvSVGImage> image;
  // The raw string needs its own delimiter because the transform attribute contains a closing
  // bracket followed by a quote, which would end a plain one.
  const auto leaves = SvgEntitiesOf(image, R"svg(<use id="u" href="#r" x="3" y="4" width="5" height="6"
stroke="#102030" transform="rotate(30)"/><rect id="r" x="1" y="2" width="7" height="8" rx="1.5" fill-opacity="0.25"/>
<polygon points="0,0 4,0 4,4" stroke-width="2.5"/><ellipse rx="3" ry="2"/>)svg");
  ASSERT_EQ(leaves.size(), 4u);
  // The creators must be registered before CreateEntityByRegistry is asked for the "SVG" types
  // below.
  RegisterSVGEntityCreators();
  // Both forms have to read back alike: the items as GetExtData writes them, and the same items
  // with their keys folded in.
  for (bool folded : {false, true}) {
    for (TkvSVGContainer* source : leaves) {
      // Each pass writes fresh data, since folding changes the items in place.
      TkvCADExtendedData data;
      ASSERT_TRUE(source->GetExtData(data));
      if (folded) SvgEntitiesFoldKeys(data);
      TObjectPtr<TkvDXFEntity> created =
          CreateEntityByRegistry(u"SVG", source->SVGType(), image->GetConverter(), &data);
      auto* copy = dynamic_cast<TkvSVGContainer*>(created.get());
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->ClassType(), source->ClassType());
      EXPECT_EQ(copy->ID(), source->ID());
      EXPECT_EQ(copy->StrokeColor(), source->StrokeColor());
      EXPECT_EQ(copy->StrokeWidth(), source->StrokeWidth());
      EXPECT_EQ(copy->FillOpacity(), source->FillOpacity());
      EXPECT_EQ(copy->HasTransformMatrix(), source->HasTransformMatrix());
      if (auto* use = dynamic_cast<TkvSVGUse*>(copy)) {
        EXPECT_EQ(use->Href(), u"r");
        EXPECT_EQ(use->Point1().X, 3);
        EXPECT_EQ(use->Point1().Y, 4);
        EXPECT_EQ(use->Size().X, 5);
        EXPECT_EQ(use->Size().Y, 6);
        // The second component of the X axis of a 30 degree rotation is sin(30 degrees) = 0.5.
        EXPECT_NEAR(use->TransformMatrix().EX.Y, 0.5, 1e-12);
      }
      if (auto* rect = dynamic_cast<TkvSVGRect*>(copy)) {
        EXPECT_EQ(rect->Size().X, 7);
        EXPECT_EQ(rect->RX(), 1.5);
        // Only rx was given, and the stored ry stays 0; taking rx for a missing ry happens when
        // the corners are built, not in the stored values.
        EXPECT_EQ(rect->RY(), 0);
      }
      if (auto* poly = dynamic_cast<TkvSVGPoly*>(copy)) {
        EXPECT_TRUE(poly->Closed());
        EXPECT_EQ(poly->Points().size(), 3u);
      }
      if (auto* ellipse = dynamic_cast<TkvSVGEllipse*>(copy)) {
        EXPECT_EQ(ellipse->RX(), 3);
        EXPECT_EQ(ellipse->RY(), 2);
      }
    }
  }
}

TEST(SvgEntities, GroupsKeepViewBoxAndClipListsThroughExtendedData)
{
  TkvSVGGroup group;
  group.SetViewBox(TkvViewBox{15, 1, 2, 30, 40});
  // The two lists differ in length, so losing the boundary between them on the way through the
  // data would show in the sizes below.
  group.SetClipLists({{{0, 0}, {1, 0}, {1, 1}}, {{5, 5}, {6, 6}}});
  TkvCADExtendedData data;
  ASSERT_TRUE(group.GetExtData(data));
  TkvSVGGroup back;
  back.SetExtData(data);
  ASSERT_TRUE(back.ViewBox().has_value());
  EXPECT_EQ(back.ViewBox()->Mode, 15);
  EXPECT_EQ(back.ViewBox()->Width, 30);
  ASSERT_EQ(back.ClipLists().size(), 2u);
  EXPECT_EQ(back.ClipLists()[0].size(), 3u);
  EXPECT_EQ(back.ClipLists()[1][1].X, 6);
  // A box without area removes the view box.
  back.SetViewBox(TkvViewBox{5, 0, 0, 0, 10});
  EXPECT_FALSE(back.ViewBox().has_value());
}

TEST(SvgEntities, AGroupDimWithOneSideScalesBothAxesByIt)
{
  struct Case {
    std::string Size;
    double Scale;
  };
  // The content is 10 x 5; the outer element gives width, height or both.
  const Case cases[] = {{R"(width="20")", 2}, {R"(height="20")", 4}, {R"(width="20" height="20")", 2}, {"", 1}};
  for (const Case& c : cases) {
    auto image = SvgLoad("<svg " + c.Size + R"(><rect width="10" height="5" stroke="red"/></svg>)");
    const TFRect box = image->GetConverter()->GetModelLayout()->GetBox();
    // With one side given, that ratio scales both axes: a height of 20 over 5 gives 4. With both,
    // the smaller ratio wins: 20 / 10 = 2 against 20 / 5 = 4. Without a size the content keeps its
    // own.
    EXPECT_NEAR(box.Right - box.Left, 10 * c.Scale, 1e-6) << c.Size;
    EXPECT_NEAR(box.Top - box.Bottom, 5 * c.Scale, 1e-6) << c.Size;
  }
}

TEST(SvgEntities, ContainersAcceptOnlySvgChildrenAndLeavesNone)
{
  TkvSVGGroup group;
  TObjectPtr<TkvSVGCircle> circle(new TkvSVGCircle());
  TObjectPtr<TkvDXFLWPolyline> plain(new TkvDXFLWPolyline());
  // A refused entity gives -1 and remains with its own pointer, which frees it at the end of the
  // test.
  EXPECT_EQ(group.AddEntity(plain.get()), -1);
  ASSERT_GE(group.AddEntity(circle.get()), 0);
  // Once the group has accepted the circle, the smart pointer must let go of it, or the child
  // would be freed twice.
  TkvSVGCircle* child = circle.release();
  EXPECT_EQ(child->Owner(), &group);
  TObjectPtr<TkvSVGRect> rect(new TkvSVGRect());
  EXPECT_EQ(child->AddEntity(rect.get()), -1);
  // The child answers what its parent gives.
  group.SetStrokeColor(0x123456);
  // The colour was set on the group after the child was added, so the child looks it up when asked
  // rather than copying it on joining.
  EXPECT_EQ(child->StrokeColor(), 0x123456u);
  // The class id packs the SVG kind above the lowest eight bits and the gtSVG group into them.
  EXPECT_EQ(child->GetEntClass().Id(), (svgCircle << 8) | gtSVG);
}

}  // namespace svg_entities_test
