// The SVG picture and reader: structure, styles and classes, lengths, references, and hostile input.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPolylines.h"
#include "entities/DXFConvHatch.h"
#include "formats/SVGReader.h"
#include "platform/Streams.h"
#include "SvgTestSupport.h"

namespace svg_reader_test {

using namespace svgtest;

TEST(SvgReader, ShapesOfAPlainFileLoadIntoTheModel)
{
  auto image = SvgLoad(R"(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">
  <rect x="10" y="20" width="30" height="40" stroke="red" fill="none"/>
  <circle cx="50" cy="50" r="10" stroke="blue"/>
</svg>)");
  const auto shapes = SvgLeaves(*image);
  ASSERT_EQ(shapes.size(), 2u);
  auto* rect = dynamic_cast<TkvSVGRect*>(shapes[0]);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->StrokeColor(), 0x0000FFu);
  const auto geometry = SvgGeometry(*rect);
  ASSERT_EQ(geometry.size(), 1u);
  EXPECT_EQ(geometry[0]->GetEntType(), ceLWPolyline);
  auto* circle = dynamic_cast<TkvSVGCircle*>(shapes[1]);
  ASSERT_NE(circle, nullptr);
  // A fill (black by default) and the stroke.
  const auto circleParts = SvgGeometry(*circle);
  ASSERT_EQ(circleParts.size(), 2u);
  EXPECT_NE(dynamic_cast<TkvCADPolyPolygon*>(circleParts[0]), nullptr);
  EXPECT_EQ(circleParts[1]->GetEntType(), ceCircle);
  // The outer element fits the extent of its content (50 x 40) into its width and height by the smaller ratio (2.5),
  // and turns Y upwards.
  const TFRect box = image->GetConverter()->GetModelLayout()->GetBox();
  EXPECT_NEAR(box.Left, 25, 1e-6);
  EXPECT_NEAR(box.Right, 150, 1e-6);
  EXPECT_NEAR(box.Top, -50, 1e-6);
  EXPECT_NEAR(box.Bottom, -150, 1e-6);
}

}  // namespace svg_reader_test
