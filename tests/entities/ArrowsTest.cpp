// Arrow heads: the geometry of every kind, the creation protocol of its entities, the line block of dimension end
// strokes, and a picture of all kinds for a person to look at.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvPolylines.h"
#include "entities/DXFConvArrows.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvFunctionGeometry.h"
#include "support/ModelTestHelpers.h"
#include "support/TestSupport.h"

using entitiestest::NewDrawing;

namespace {

// Applied to X and Y separately. Keys written with eight decimals are matched this closely too: a
// head built from the exact tangent of 15 degrees, 0.2679491924, would miss the key 0.26794919 by
// about 2.4e-9, so the constants of the heads have to agree with the rounded values.
constexpr double ArrowEps = 1e-9;

// The letter of an arrow entity's class: L line, S solid, C circle, A arc, P light-weight polyline.
char ArrowClassLetter(const TkvDXFEntity* AEntity)
{
  // The entity type is exact, so the order of the cases is free, unlike the casts below. The '?'
  // matches no letter of the tables, so an unexpected class shows up as a difference in the
  // string.
  switch (AEntity->GetEntType()) {
    case ceLine: return 'L';
    case ceSolid: return 'S';
    case ceCircle: return 'C';
    case ceArc: return 'A';
    case ceLWPolyline: return 'P';
    default: return '?';
  }
}

// The defining points of an arrow entity: line ends, solid corners, circle and arc centres, polyline vertices.
std::vector<TFPoint> ArrowEntityPoints(const TkvDXFEntity* AEntity)
{
  // The constness is dropped only for the casts below; the entity is read, not changed.
  auto* entity = const_cast<TkvDXFEntity*>(AEntity);
  // Solids come before lines because a solid also passes the cast to a line. The other way round,
  // it would give two corners instead of four.
  if (auto* solid = EntityAs<TkvDXFSolid>(entity))
    return {solid->GetPoint(), solid->GetPoint1(), solid->GetPoint2(), solid->GetPoint3()};
  if (auto* line = EntityAs<TkvDXFLine>(entity)) return {line->GetPoint(), line->GetPoint1()};
  // This cast has to take arcs as well, since kind 18 consists of arcs alone and its keys are
  // found through their centres.
  if (auto* circle = EntityAs<TkvDXFCircle>(entity)) return {circle->GetPoint()};
  std::vector<TFPoint> points;
  // The vertices are children of the polyline. An entity of another class leaves the list empty
  // and so adds no points.
  if (EntityAs<TkvDXFLWPolyline>(entity))
    for (int i = 0; i < entity->GetCount(); ++i)
      if (auto* vertex = EntityAs<TkvDXFVertex>(entity->GetEntity(i))) points.push_back(vertex->GetPoint());
  return points;
}

// A stub: a line on the X axis that reaches back to -1 or beyond.
bool IsArrowStub(const TkvDXFEntity* AEntity)
{
  // The second cast turns solids away, which would otherwise pass as lines.
  auto* line = EntityAs<TkvDXFLine>(const_cast<TkvDXFEntity*>(AEntity));
  if (!line || EntityAs<TkvDXFSolid>(line)) return false;
  const TFPoint a = line->GetPoint(), b = line->GetPoint1();
  // Either end may be the far one, hence the minimum. A line from 0 to -2 on the axis passes,
  // while the oblique stroke from (-0.5, -0.5) to (0.5, 0.5) fails on Y.
  return a.Y == 0 && b.Y == 0 && std::min(a.X, b.X) <= -1 + ArrowEps;
}

// A block of the document filled with one kind.
TkvDXFBlock* ArrowBlockOf(TkvDXFConverter* ADoc, int AKind)
{
  // The name carries the kind, so blocks made in one document have names of their own as long as
  // the kinds differ.
  TkvDXFBlock* block = entitiestest::AddBlock(ADoc, u"KIND" + Utf8ToUnicode(std::to_string(AKind)));
  // A block comes from AddBlock already loaded, and a loaded block takes no arrow entities.
  // Without this line it would stay empty.
  block->SetIsLoaded(false);
  MakeArrowEntities(ADoc, block, AKind);
  return block;
}

// The classes and points of a block, to compare kinds with each other.
std::string DescribeArrow(const TkvDXFBlock* ABlock)
{
  // The text keeps the order of the entities and rounds coordinates to the six decimals of
  // to_string. Radii, bulges and widths are left out, so equal texts do not prove those equal.
  std::string text;
  for (int i = 0; i < ABlock->GetCount(); ++i) {
    text += ArrowClassLetter(ABlock->GetEntity(i));
    for (const TFPoint& p : ArrowEntityPoints(ABlock->GetEntity(i)))
      text += "(" + std::to_string(p.X) + "," + std::to_string(p.Y) + ")";
  }
  return text;
}

}  // namespace

// The table of kinds: entity classes in order, the stub, and points the head must pass through.
TEST(ArrowHeads, EveryKindHasItsEntitiesStubAndKeyPoints)
{
  auto doc = NewDrawing();
  struct Case {
    int Kind;
    const char* Classes;
    bool Stub;
    std::vector<TFPoint> Keys;
  };
  // Half the width of the plain heads, which are 1 long: their back corners lie at (-1, 1/6) and
  // (-1, -1/6).
  const double s = 1.0 / 6;
  // Kind 19 is left out because it has a test of its own. The keys are a selection of the points,
  // not the full list, and their Z is not compared. Kind 20 has to give an empty block, so it
  // expects no classes, no stub and no keys.
  const std::vector<Case> cases = {
      {0, "SL", true, {{0, 0, 0}, {-1, s, 0}, {-1, -s, 0}, {-2, 0, 0}}},
      {1, "LLL", false, {{0, 0, 0}, {-1, s, 0}, {-1, -s, 0}}},
      {2, "LLLL", true, {{0, 0, 0}, {-1, s, 0}, {-1, -s, 0}}},
      {3, "PL", true, {{-0.25, 0, 0}, {0.25, 0, 0}, {-0.5, 0, 0}}},
      {4, "P", false, {{-0.5, -0.5, 0}, {0.5, 0.5, 0}}},
      {5, "L", false, {{-0.5, -0.5, 0}, {0.5, 0.5, 0}}},
      {6, "LLL", true, {{0, 0, 0}, {-1, s, 0}, {-1, -s, 0}}},
      {7, "CL", true, {{0, 0, 0}}},
      {8, "CCL", true, {{0, 0, 0}, {-0.5, 0, 0}}},
      {9, "LLL", true, {{-0.5, 0.5, 0}, {0, 0, 0}, {-0.5, -0.5, 0}}},
      {10, "LLL", true, {{-1, 0.26794919, 0}, {-1, -0.26794919, 0}}},
      {11, "P", false, {{-0.0625, 0, 0}, {0.0625, 0, 0}}},
      {12, "CL", true, {{0, 0, 0}, {-0.5, 0, 0}}},
      {13, "C", false, {{0, 0, 0}}},
      {14, "LLLLL", true, {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}}},
      {15, "SL", true, {{-0.5, 0.5, 0}, {0.5, 0.5, 0}, {-0.5, -0.5, 0}, {0.5, -0.5, 0}}},
      {16, "LLL", false, {{0, 0.57735027, 0}, {-1, 0, 0}, {0, -0.57735027, 0}}},
      {17, "S", false, {{0, 0.57735027, 0}, {-1, 0, 0}, {0, -0.57735027, 0}}},
      {18, "AA", false, {{0.44488802, -0.09133463, 0}, {-0.44488802, 0.09133463, 0}}},
      {20, "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.Kind));
    const TkvDXFBlock* block = ArrowBlockOf(doc.get(), c.Kind);
    std::string classes;
    bool stub = false;
    std::vector<TFPoint> points;
    // The points of all entities go into one pool: a key proves that the head passes through a
    // point, not which entity holds it.
    for (int i = 0; i < block->GetCount(); ++i) {
      const TkvDXFEntity* entity = block->GetEntity(i);
      classes += ArrowClassLetter(entity);
      stub = stub || IsArrowStub(entity);
      for (const TFPoint& p : ArrowEntityPoints(entity)) points.push_back(p);
      // The creation protocol: colour and line weight by block, loaded with the document (a handle given).
      EXPECT_EQ(entity->GetColorCAD().Active, acIndexColor);
      EXPECT_EQ(entity->GetColorCAD().Color, 0u);
      EXPECT_EQ(entity->GetLineWeight(), -2);
      EXPECT_NE(entity->GetHandle(), 0u);
    }
    // The order counts as well as the classes, as later entities are drawn over earlier ones and
    // other tests fetch them by index.
    EXPECT_EQ(classes, c.Classes);
    EXPECT_EQ(stub, c.Stub);
    for (const TFPoint& key : c.Keys) {
      bool found = false;
      for (const TFPoint& p : points) found = found || (std::fabs(p.X - key.X) < ArrowEps && std::fabs(p.Y - key.Y) < ArrowEps);
      EXPECT_TRUE(found) << "(" << key.X << ", " << key.Y << ")";
    }
  }
}

// Kind 19 (a user block not found) and every kind outside the table draw the closed filled head.
TEST(ArrowHeads, UserArrowAndUnknownKindsDrawTheClosedFilledHead)
{
  auto doc = NewDrawing();
  // Kind 0 is the reference, described once, and each odd kind is compared with it as text. The
  // value -1 probes below the table, 21 just above it.
  const std::string closedFilled = DescribeArrow(ArrowBlockOf(doc.get(), 0));
  for (int kind : {19, 21, 100, 255, -1}) EXPECT_EQ(DescribeArrow(ArrowBlockOf(doc.get(), kind)), closedFilled) << kind;
}

// Radii and the order of kind 8, the integral's arcs, and the wide rings' bulges and widths.
TEST(ArrowHeads, CirclesArcsAndWideRings)
{
  auto doc = NewDrawing();
  const TkvDXFBlock* origin2 = ArrowBlockOf(doc.get(), 8);
  // The assertion guards the indexes used below. The table test sees only classes and points, so
  // exchanged radii would pass there; here the larger circle has to come first.
  ASSERT_EQ(origin2->GetCount(), 3);
  EXPECT_EQ(EntityAs<TkvDXFCircle>(origin2->GetEntity(0))->GetRadius(), 0.5);
  EXPECT_EQ(EntityAs<TkvDXFCircle>(origin2->GetEntity(1))->GetRadius(), 0.25);

  const TkvDXFBlock* integral = ArrowBlockOf(doc.get(), 18);
  ASSERT_EQ(integral->GetCount(), 2);
  const auto* arc1 = EntityAs<TkvDXFArc>(integral->GetEntity(0));
  const auto* arc2 = EntityAs<TkvDXFArc>(integral->GetEntity(1));
  // Compared exactly, so the radius must be this very constant and not one worked out with
  // rounding.
  EXPECT_EQ(arc1->GetRadius(), 0.45416667);
  EXPECT_EQ(arc1->GetStartAngle(), 102);
  EXPECT_EQ(arc1->GetEndAngle(), 168);
  // The second arc is the first turned by half a circle: 102 + 180 = 282 and 168 + 180 = 348. The
  // centres in the table are mirrored through the origin to match.
  EXPECT_EQ(arc2->GetStartAngle(), 282);
  EXPECT_EQ(arc2->GetEndAngle(), 348);

  struct Ring {
    int Kind;
    double Bulge, Width;
  };
  // A bulge of 1 is a half circle, so two such vertices in a closed polyline make a full one. For
  // kind 3 the vertices lie at -0.25 and 0.25; with a width of 0.5 the ring reaches from the
  // centre out to 0.5, a filled dot. Kind 4 has bulge 0 and is a straight wide stroke.
  for (const Ring& r : {Ring{3, 1, 0.5}, Ring{11, 1, 0.5}, Ring{4, 0, 0.15}}) {
    SCOPED_TRACE(r.Kind);
    auto* ring = EntityAs<TkvDXFLWPolyline>(ArrowBlockOf(doc.get(), r.Kind)->GetEntity(0));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->GetClosed());
    EXPECT_EQ(ring->GetGlobalWidth(), r.Width);
    ASSERT_EQ(ring->GetCount(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(EntityAs<TkvDXFVertex>(ring->GetEntity(i))->GetBulge(), r.Bulge);
  }
}

// Every entity is announced to the document; a block that is loaded refuses them and nothing leaks.
TEST(ArrowHeads, EntitiesAreAnnouncedAndALoadedBlockTakesNone)
{
  auto doc = NewDrawing();
  int created = 0;
  // The handler is a plain function with a context pointer, so the lambda captures nothing and
  // reaches the counter through Self. It is set before the block is added, so the exact count of 5
  // also requires that adding the block is not counted.
  doc->SetOnCreate({[](void* Self, TObject*) { ++*static_cast<int*>(Self); }, &created});
  TkvDXFBlock* block = entitiestest::AddBlock(doc.get(), u"OPEN");
  block->SetIsLoaded(false);
  MakeArrowEntities(doc.get(), block, 14);
  EXPECT_EQ(created, 5);
  EXPECT_EQ(block->GetCount(), 5);

  TkvDXFBlock* loaded = entitiestest::AddBlock(doc.get(), u"LOADED");
  // The refusal below means something only if the block really is loaded. Kind 0 would otherwise
  // add two entities.
  ASSERT_TRUE(loaded->GetIsLoaded());
  MakeArrowEntities(doc.get(), loaded, 0);
  EXPECT_EQ(loaded->GetCount(), 0);
  // A missing block has to be passed over without a crash.
  MakeArrowEntities(doc.get(), nullptr, 0);
}

// Names match without regard to case or the leading underscore. The second argument is the answer
// for an empty name only; an unknown name gives 19, the user arrow. The 7 differs from the other
// expected results, so a wrongly used default would be noticed.
TEST(ArrowHeads, KindsByName)
{
  EXPECT_EQ(ArrowKindByName(u"closedfilled", 7), 0);
  EXPECT_EQ(ArrowKindByName(u"_DOT", 7), 3);
  EXPECT_EQ(ArrowKindByName(u"", 7), 7);
  EXPECT_EQ(ArrowKindByName(u"MYARROW", 7), 19);
  EXPECT_EQ(ArrowBlockName(0), u"_CLOSEDFILLED");
  EXPECT_EQ(ArrowBlockName(20), u"_NONE");
}

// The line block is made once, and a block of that name that exists is used as it is.
TEST(ArrowHeads, TheEndStrokeBlockIsMadeOnceOrTakenAsItIs)
{
  auto doc = NewDrawing();
  TkvDXFBlock* block = ClosedFilledLineBlock(doc.get());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetName(), u"kvCLOSEDFILEDLINE");
  EXPECT_EQ(doc->BlockByName(u"kvCLOSEDFILEDLINE"), block);
  // Unlike the blocks of ArrowBlockOf, this one is handed out loaded and so is closed to further
  // arrow entities.
  EXPECT_TRUE(block->GetIsLoaded());
  ASSERT_EQ(block->GetCount(), 1);
  const auto* line = EntityAs<TkvDXFLine>(block->GetEntity(0));
  ASSERT_NE(line, nullptr);
  EXPECT_NEAR(line->GetPoint().Y, -1.0 / 3, ArrowEps);
  EXPECT_EQ(line->GetPoint().X, 0);
  EXPECT_EQ(line->GetPoint1().Y, -1);
  EXPECT_EQ(line->GetColorCAD().Color, 0u);
  // The count is taken after the first call, so a second block made under the same name would be
  // seen even if the first were returned.
  const int blocks = doc->GetCount(csBlocks);
  EXPECT_EQ(ClosedFilledLineBlock(doc.get()), block);
  EXPECT_EQ(doc->GetCount(csBlocks), blocks);

  auto other = NewDrawing();
  // The name alone decides: the block found is empty, yet it is returned and stays empty.
  TkvDXFBlock* own = entitiestest::AddBlock(other.get(), u"kvCLOSEDFILEDLINE");
  EXPECT_EQ(ClosedFilledLineBlock(other.get()), own);
  EXPECT_EQ(own->GetCount(), 0);
  EXPECT_EQ(ClosedFilledLineBlock(nullptr), nullptr);
}

// The 21 kinds side by side, as SVG, for a person to look at.
TEST(ArrowHeads, PictureOfAllKinds)
{
  auto doc = NewDrawing();
  constexpr double Unit = 40, Cell = 120;
  std::string body;
  // The origin of a head lies at (80, 60) in its cell of 120. A stub that reaches back to -2 ends
  // at 80 - 80 = 0, the left edge. Y is subtracted because it grows downwards in SVG.
  auto x = [&](double AX, int AColumn) { return std::to_string(AColumn * Cell + 80 + AX * Unit); };
  auto y = [&](double AY, int ARow) { return std::to_string(ARow * Cell + 60 - AY * Unit); };
  for (int kind = 0; kind <= 20; ++kind) {
    const int column = kind % 7, row = kind / 7;
    const TkvDXFBlock* block = ArrowBlockOf(doc.get(), kind);
    body += "<text x=\"" + x(-2, column) + "\" y=\"" + y(-1.2, row) + "\" font-size=\"11\">" + std::to_string(kind) +
            " " + UnicodeToUtf8(ArrowBlockName(kind)) + "</text>\n";
    for (int i = 0; i < block->GetCount(); ++i) {
      auto* entity = block->GetEntity(i);
      // The order of the casts matters: a solid also passes as a line and an arc as a circle, so
      // the narrower class is asked first.
      if (auto* solid = EntityAs<TkvDXFSolid>(entity)) {
        // Corners in the zig-zag order of solids: 1, 2, 4, 3.
        const TFPoint p[] = {solid->GetPoint(), solid->GetPoint1(), solid->GetPoint3(), solid->GetPoint2()};
        body += "<polygon fill=\"black\" points=\"";
        for (const TFPoint& q : p) body += x(q.X, column) + "," + y(q.Y, row) + " ";
        body += "\"/>\n";
      } else if (auto* line = EntityAs<TkvDXFLine>(entity)) {
        body += "<line stroke=\"black\" stroke-width=\"1\" x1=\"" + x(line->GetPoint().X, column) + "\" y1=\"" +
                y(line->GetPoint().Y, row) + "\" x2=\"" + x(line->GetPoint1().X, column) + "\" y2=\"" +
                y(line->GetPoint1().Y, row) + "\"/>\n";
      } else if (auto* arc = EntityAs<TkvDXFArc>(entity)) {
        const double r = arc->GetRadius(), a1 = arc->GetStartAngle() * qtest::kPi / 180,
                     a2 = arc->GetEndAngle() * qtest::kPi / 180;
        const TFPoint c = arc->GetPoint();
        // The flags "0 0" pick the short arc, enough for the 66 degrees of kind 18, and the
        // counter-clockwise direction on screen, which the turned Y axis keeps.
        body += "<path fill=\"none\" stroke=\"black\" d=\"M " + x(c.X + r * std::cos(a1), column) + " " +
                y(c.Y + r * std::sin(a1), row) + " A " + std::to_string(r * Unit) + " " + std::to_string(r * Unit) +
                " 0 0 0 " + x(c.X + r * std::cos(a2), column) + " " + y(c.Y + r * std::sin(a2), row) + "\"/>\n";
      } else if (auto* circle = EntityAs<TkvDXFCircle>(entity)) {
        body += "<circle fill=\"none\" stroke=\"black\" cx=\"" + x(circle->GetPoint().X, column) + "\" cy=\"" +
                y(circle->GetPoint().Y, row) + "\" r=\"" + std::to_string(circle->GetRadius() * Unit) + "\"/>\n";
      } else if (auto* ring = EntityAs<TkvDXFLWPolyline>(entity)) {
        const TFPoint a = EntityAs<TkvDXFVertex>(ring->GetEntity(0))->GetPoint();
        const TFPoint b = EntityAs<TkvDXFVertex>(ring->GetEntity(1))->GetPoint();
        const bool bulged = EntityAs<TkvDXFVertex>(ring->GetEntity(0))->GetBulge() != 0;
        // Half the distance between the vertices is the radius of each half circle. Kind 3 gives
        // 0.25 * 40 = 10 with a stroke of 20. Without a bulge, both halves become straight lines
        // there and back.
        const std::string half = std::to_string(std::sqrt(PointDistanceSquared(a, b)) / 2 * Unit);
        const std::string arcTo = bulged ? " A " + half + " " + half + " 0 0 0 " : " L ";
        body += "<path fill=\"none\" stroke=\"black\" stroke-width=\"" +
                std::to_string(ring->GetGlobalWidth() * Unit) + "\" d=\"M " + x(a.X, column) + " " + y(a.Y, row) +
                arcTo + x(b.X, column) + " " + y(b.Y, row) + arcTo + x(a.X, column) + " " + y(a.Y, row) + " Z\"/>\n";
      }
    }
  }
  const auto file = qtest::ArtifactsDir() / "arrow_kinds.svg";
  std::ofstream out(file);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << 7 * Cell << "\" height=\"" << 3 * Cell << "\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << body << "</svg>\n";
  // Closed before the checks, so that buffered text is written out and a failed write shows in the
  // stream state and the file size.
  out.close();
  EXPECT_TRUE(out.good());
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
}
