// The CGM picture: the encoding choice, layouts and picture blocks, and the geometric primitives, on metafiles made
// by the test writer and by plotutils.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPolylines.h"
#include "formats/CGMImage.h"
#include "document/DXFConvModule.h"
#include "platform/Streams.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/CGMWriter.h"
#include "support/TestSupport.h"
#include "CgmPictureSupport.h"

namespace cgm_picture_test {

using cgmtest::CgmData;
using cgmtest::CgmWriter;

// The encoding choice must look past leading no-op elements, and the rectangle's vertices are
// checked in order because the test also fixes where the outline starts.
TEST(CgmPicture, LeadingNoOpsStillReadAsBinaryAndTheRectangleKeepsItsVertexOrder)
{
  // Three no-op elements go in front of BEGIN METAFILE, so the stream does not open with the
  // element that normally marks a binary metafile.
  CgmPictureFile file(3);
  file.W.Element(4, 11, CgmPicturePoints({0, 0, 10, 5}));
  file.End();
  auto image = CgmPictureLoad(file.W.Bytes);
  EXPECT_FALSE(image->Error());
  EXPECT_EQ(image->MetafileName(), u"test");
  const auto entities = CgmPictureEntities(*image);
  ASSERT_EQ(entities.size(), 1u);
  auto* polyline = EntityAs<TkvDXFLWPolyline>(entities[0]);
  ASSERT_NE(polyline, nullptr);
  EXPECT_TRUE(polyline->GetClosed());
  // The corners (0, 0) and (10, 5) come back starting from the second one and running
  // counter-clockwise. There are four vertices, not five, because the closed flag supplies the
  // last edge.
  CgmPictureExpectPoints(CgmPictureVertices(polyline), {{10, 5}, {0, 5}, {0, 0}, {10, 0}});
  TkvDXFInsert* insert = CgmPictureInsert(image->GetCurrentLayout());
  ASSERT_NE(insert, nullptr);
  EXPECT_EQ(insert->GetBlock()->GetName().substr(0, 3), u"CGM");
}

// A DXF arc runs counter-clockwise from its start angle, so the points given clockwise, from (-1,
// 0) over (0, 1) to (1, 0), must have their ends swapped. Without the swap the second case would
// give the lower half, 180 to 360.
TEST(CgmPicture, ThreePointArcsInBothOrdersGiveTheSameCounterClockwiseArc)
{
  for (const auto& points : {std::initializer_list<double>{1, 0, 0, 1, -1, 0}, {-1, 0, 0, 1, 1, 0}}) {
    // The extent is widened to negative values because the arc lies around the origin, outside the
    // default 0 to 100 square on its left side.
    CgmPictureFile file(0, "pic", {-10, -10, 10, 10});
    file.W.Element(4, 13, CgmPicturePoints(points));
    file.End();
    auto image = CgmPictureLoad(file.W.Bytes);
    const auto entities = CgmPictureEntities(*image);
    ASSERT_EQ(entities.size(), 1u);
    auto* arc = EntityAs<TkvDXFArc>(entities[0]);
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(arc->GetRadius(), 1, 1e-9);
    EXPECT_NEAR(arc->GetStartAngle(), 0, 1e-9);
    EXPECT_NEAR(arc->GetEndAngle(), 180, 1e-9);
  }
}

// The close type decides only the polyline; the arc entity is expected in both cases and comes
// first, which the indexes below rely on.
TEST(CgmPicture, PieAndChordClosedArcsAddTheirClosingPolyline)
{
  // Centre (0, 0), start vector (1, 0), end vector (0, 1), radius 10; close type 0 pie, 1 chord.
  for (int close : {0, 1}) {
    CgmPictureFile file(0, "pic", {-20, -20, 20, 20});
    // The two vectors give directions only, and the radius sets the distance: (1, 0) becomes the
    // arc end (10, 0) and (0, 1) becomes (0, 10). The pie's polyline passes through the centre
    // between them, the chord's goes straight across.
    file.W.Element(4, 16, CgmPicturePoints({0, 0, 1, 0, 0, 1, 10}).I16(close));
    file.End();
    auto image = CgmPictureLoad(file.W.Bytes);
    const auto entities = CgmPictureEntities(*image);
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_NE(EntityAs<TkvDXFArc>(entities[0]), nullptr);
    if (close == 0)
      CgmPictureExpectPoints(CgmPictureVertices(entities[1]), {{10, 0}, {0, 0}, {0, 10}});
    else
      CgmPictureExpectPoints(CgmPictureVertices(entities[1]), {{10, 0}, {0, 10}});
  }
}

// Each vertex is written as x, y and an edge flag. Flag 1 draws the edge to the next vertex, flag
// 3 on the fourth vertex closes the polygon, so the next vertex starts a new one. The closing edge
// shows as a repeated first point, which makes five points out of four.
TEST(CgmPicture, PolygonSetCloseFlagsEndEachPolygonAtItsStart)
{
  CgmPictureFile file;
  CgmData data;
  for (const auto& square : {std::vector<double>{0, 0, 10, 0, 10, 10, 0, 10}, {20, 20, 30, 20, 30, 30, 20, 30}})
    for (int i = 0; i < 4; ++i) data.I16(int(square[2 * i])).I16(int(square[2 * i + 1])).I16(i == 3 ? 3 : 1);
  file.W.Element(4, 8, data);
  file.End();
  auto image = CgmPictureLoad(file.W.Bytes);
  const auto entities = CgmPictureEntities(*image);
  ASSERT_EQ(entities.size(), 2u);
  CgmPictureExpectPoints(CgmPictureVertices(entities[0]), {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
  CgmPictureExpectPoints(CgmPictureVertices(entities[1]), {{20, 20}, {30, 20}, {30, 30}, {20, 30}, {20, 20}});
}

TEST(CgmPicture, MarkerTypeTwoIsAPlusOfTheMarkerWidth)
{
  // The writer is used directly because the marker size mode has to stand before BEGIN PICTURE,
  // while CgmPictureFile opens its picture in the constructor.
  CgmWriter w;
  w.Element(0, 1, CgmData().String("m"));
  w.Element(2, 4, CgmData().I16(0));  // marker size mode absolute
  w.Element(0, 3, CgmData().String("pic"));
  w.Element(2, 6, CgmPicturePoints({0, 0, 100, 100}));
  w.Element(0, 4);
  w.Element(5, 6, CgmData().I16(2));
  w.Element(5, 7, CgmData().I16(2));
  w.Element(4, 3, CgmPicturePoints({5, 5}));
  w.Element(0, 5);
  auto image = CgmPictureLoad(w.Bytes);
  const auto entities = CgmPictureEntities(*image);
  ASSERT_EQ(entities.size(), 2u);
  auto* h = EntityAs<TkvDXFLine>(entities[0]);
  auto* v = EntityAs<TkvDXFLine>(entities[1]);
  ASSERT_TRUE(h && v);
  // A marker size of 2 around (5, 5) gives arms of 1 to each side, so the horizontal line runs
  // from x 6 to x 4 and the vertical one from y 6 to y 4.
  CgmPictureExpectPoints({h->GetPoint(), h->GetPoint1()}, {{6, 5}, {4, 5}});
  CgmPictureExpectPoints({v->GetPoint(), v->GetPoint1()}, {{5, 6}, {5, 4}});
}

TEST(CgmPicture, AFlippedExtentNegatesTheReferenceScale)
{
  // The first corner is (0, 100) and the second (100, 0): x grows from first to second and keeps
  // scale 1, y falls and gets -1. No primitives are needed, as the reference exists for an empty
  // picture too.
  CgmPictureFile file(0, "pic", {0, 100, 100, 0});
  file.End();
  auto image = CgmPictureLoad(file.W.Bytes);
  TkvDXFInsert* insert = CgmPictureInsert(image->GetCurrentLayout());
  ASSERT_NE(insert, nullptr);
  EXPECT_EQ(insert->GetScale().X, 1);
  EXPECT_EQ(insert->GetScale().Y, -1);
}

// The rectangle alone is not enough here: the indicator that follows switches clipping on. From
// then on primitives go into the clip reference's own block, so the picture's block holds the
// reference and not the circle.
TEST(CgmPicture, ClipRectangleThenClipIndicatorOpensAClippedReference)
{
  CgmPictureFile file;
  file.W.Element(3, 5, CgmPicturePoints({10, 20, 60, 70}));
  file.W.Element(3, 6, CgmData().I16(1));
  file.W.Element(4, 12, CgmPicturePoints({30, 30, 5}));
  file.End();
  auto image = CgmPictureLoad(file.W.Bytes);
  const auto entities = CgmPictureEntities(*image);
  ASSERT_EQ(entities.size(), 1u);
  auto* clip = EntityAs<TkvCADClipInsert>(entities[0]);
  ASSERT_NE(clip, nullptr);
  // The corners (10, 20) and (60, 70) map to left and bottom, then right and top; the y axis
  // points up, so Top is the larger value.
  const TFRect box = clip->GetClipBox();
  EXPECT_EQ(box.Left, 10);
  EXPECT_EQ(box.Right, 60);
  EXPECT_EQ(box.Bottom, 20);
  EXPECT_EQ(box.Top, 70);
  ASSERT_EQ(clip->GetBlock()->GetCount(), 1);
  EXPECT_NE(EntityAs<TkvDXFCircle>(clip->GetBlock()->GetEntity(0)), nullptr);
}

TEST(CgmPicture, TwoPicturesReuseTheFirstLayoutThenAddOneAndRenameOnAClash)
{
  CgmPictureFile file(0, "first");
  file.W.Element(4, 11, CgmPicturePoints({0, 0, 10, 5}));
  // Picture() does not end the picture before it, so END PICTURE is written by hand here; End()
  // closes only the last one.
  file.W.Element(0, 5);
  file.Picture("Model");
  file.W.Element(4, 12, CgmPicturePoints({30, 30, 5}));
  file.End();
  auto image = CgmPictureLoad(file.W.Bytes);
  EXPECT_FALSE(image->Error());
  TkvDXFConverter* doc = image->GetConverter();
  ASSERT_GE(doc->LayoutsCount(), 2);
  // The first picture went to the model layout (it held only references); the second, named like it, got a new one.
  TkvDXFLayout* second = doc->GetLayout(doc->LayoutsCount() - 1);
  // Only the start and the closing bracket are compared, which leaves the text between the
  // brackets free to change.
  const UnicodeString name = second->GetName();
  EXPECT_EQ(name.substr(0, 6), u"Model(");
  EXPECT_EQ(name.back(), u')');
  EXPECT_NE(doc->GetLayout(0), second);
  // After a load the current layout is that of the last picture, so CgmPictureEntities would see
  // only the second one here. The first is therefore reached through layout 0.
  EXPECT_EQ(image->GetCurrentLayout(), second);
  TkvDXFInsert* first = CgmPictureInsert(doc->GetLayout(0));
  ASSERT_NE(first, nullptr);
  // This reads the block directly, so the background solid that CgmPictureEntities leaves out
  // counts as entity 0 and the rectangle is entity 1.
  EXPECT_NE(EntityAs<TkvDXFLWPolyline>(first->GetBlock()->GetEntity(1)), nullptr);
}

// The one remaining entity proves two things: the rectangle drawn before the failure is kept, and
// the circle after it was never built. The load itself must return normally and report the failure
// through Error.
TEST(CgmPicture, AFailureMidPictureKeepsWhatWasBuiltAndSetsError)
{
  auto image = CgmPictureLoad(CgmPictureFailingHalfWay());
  EXPECT_TRUE(image->Error());
  const auto entities = CgmPictureEntities(*image);
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_NE(EntityAs<TkvDXFLWPolyline>(entities[0]), nullptr);
}

TEST(CgmPicture, GarbageLoadsAnEmptyPictureWithoutRaising)
{
  // The length is given explicitly: 24 characters plus the terminating zero, which is loaded as
  // part of the data. It must follow any change to the literal, or the string would be cut or read
  // past its end.
  auto image = CgmPictureLoad(std::string("\x01\x02 not a metafile at all", 25));
  EXPECT_TRUE(CgmPictureEntities(*image).empty());
}

// The rectangle has the same coordinates as in the binary test and must give the same vertex
// order, so both encodings are held to one result. LINE stays open and keeps its three points as
// written.
TEST(CgmPicture, AFileThatDoesNotBeginAMetafileInBinaryReadsAsClearText)
{
  auto image = CgmPictureLoad(std::string("BEGMF 'clear';\nBEGPIC 'one';\nVDCEXT 0 0 100 100;\nBEGPICBODY;\n"
                                          "RECT 0 0 10 5;\nLINE 1 1 2 2 3 1;\nENDPIC;\nENDMF;\n"));
  EXPECT_FALSE(image->Error());
  EXPECT_EQ(image->MetafileName(), u"clear");
  const auto entities = CgmPictureEntities(*image);
  ASSERT_EQ(entities.size(), 2u);
  CgmPictureExpectPoints(CgmPictureVertices(entities[0]), {{10, 5}, {0, 5}, {0, 0}, {10, 0}});
  CgmPictureExpectPoints(CgmPictureVertices(entities[1]), {{1, 1}, {2, 2}, {3, 1}});
}

// The lookup ignores the case of the extension. Registration is state shared by the whole process:
// after this test no class is bound to .cgm until something registers the reader again.
TEST(CgmPicture, RegistrationBindsTheExtensionToThePicture)
{
  RegisterCGMReader();
  EXPECT_EQ(FindCADFileClass(u".cgm"), TkvCGMImage::StaticClass());
  EXPECT_EQ(FindCADFileClass(u".CGM"), TkvCGMImage::StaticClass());
  UnregisterCGMReader();
  EXPECT_EQ(FindCADFileClass(u".cgm"), nullptr);
}

TEST(CgmPicture, EllipsesFromAxesAndFromConjugateDiameters)
{
  CgmPictureFile file;
  // The element gives the centre, then one end point of each conjugate diameter. Here the
  // half-diameters are (0, 5) and (10, 0); the longer one becomes the major axis although it comes
  // second, and the ratio is 5 / 10.
  file.W.Element(4, 17, CgmPicturePoints({50, 50, 50, 55, 60, 50}));
  // Conjugate half-diameters (10, 0) and (7, 7): the axes a, b keep a^2 + b^2 = 100 + 98 and a * b = |u x v| = 70.
  file.W.Element(4, 17, CgmPicturePoints({20, 20, 30, 20, 27, 27}));
  file.End();
  auto image = CgmPictureLoad(file.W.Bytes);
  const auto entities = CgmPictureEntities(*image);
  ASSERT_EQ(entities.size(), 2u);
  auto* axes = EntityAs<TkvDXFEllipse>(entities[0]);
  ASSERT_NE(axes, nullptr);
  EXPECT_NEAR(axes->GetRadPt().X, 10, 1e-9);
  EXPECT_NEAR(axes->GetRadPt().Y, 0, 1e-9);
  EXPECT_NEAR(axes->GetRatio(), 0.5, 1e-9);
  auto* conjugate = EntityAs<TkvDXFEllipse>(entities[1]);
  ASSERT_NE(conjugate, nullptr);
  const double major = std::hypot(conjugate->GetRadPt().X, conjugate->GetRadPt().Y);
  // The ratio is minor to major, so the minor length has to be recovered from it. The sum of
  // squares and the product together fix both lengths, about 13.0 and 5.38 here, without tying the
  // test to the axis direction.
  const double minor = major * conjugate->GetRatio();
  EXPECT_NEAR(major * major + minor * minor, 198, 1e-6);
  EXPECT_NEAR(major * minor, 70, 1e-6);
  EXPECT_LE(conjugate->GetRatio(), 1);
}

// Font indexes count from 1: index 2 selects the second name of the list, and index 99 is clamped
// to the last of the four instead of leaving the text without a style.
TEST(CgmPicture, FontListMakesStylesAndTextsTakeThemByClampedIndex)
{
  // The font list belongs before the first BEGIN PICTURE, so this file is also written element by
  // element.
  CgmWriter w;
  w.Element(0, 1, CgmData().String("fonts"));
  w.Element(1, 13, CgmData().String("Arial BT (TrueType)").String("Times PS Roman").String("Sans/Serif:X")
                         .String("Helvetica Bold Italic"));
  w.Element(0, 3, CgmData().String("pic"));
  w.Element(2, 6, CgmPicturePoints({0, 0, 100, 100}));
  w.Element(0, 4);
  w.Element(5, 10, CgmData().I16(2));
  w.Element(4, 4, CgmPicturePoints({1, 1}).I16(1).String("two"));
  w.Element(5, 10, CgmData().I16(99));
  w.Element(4, 4, CgmPicturePoints({1, 1}).I16(1).String("clamped"));
  w.Element(0, 5);
  auto image = CgmPictureLoad(w.Bytes);
  TkvDXFConverter* doc = image->GetConverter();
  EXPECT_EQ(doc->StyleByName(u"Arial BT (TrueType)")->GetFontName(), u"Arial BT (TrueType)");
  // The style keeps the name from the list while its font name loses the "PS" part. In the next
  // check the slash and the colon turn into spaces, in the style name as well as the font name.
  EXPECT_EQ(doc->StyleByName(u"Times PS Roman")->GetFontName(), u"Times Roman");
  EXPECT_EQ(doc->StyleByName(u"Sans Serif X")->GetFontName(), u"Sans Serif X");
  const auto entities = CgmPictureEntities(*image);
  ASSERT_EQ(entities.size(), 2u);
  EXPECT_EQ(EntityAs<TkvDXFText>(entities[0])->GetStyle(), doc->StyleByName(u"Times PS Roman"));
  EXPECT_EQ(EntityAs<TkvDXFText>(entities[1])->GetStyle(), doc->StyleByName(u"Helvetica Bold Italic"));
  // Bold and italic come from the name.
  EXPECT_TRUE(doc->StyleByName(u"Helvetica Bold Italic")->GetFontStyle().Contains(fmBold));
  EXPECT_TRUE(doc->StyleByName(u"Helvetica Bold Italic")->GetFontStyle().Contains(fmItalic));
  // A name with neither word must leave the set empty, so the flags above cannot come from a
  // default.
  EXPECT_TRUE(doc->StyleByName(u"Sans Serif X")->GetFontStyle().Empty());
}

TEST(CgmPicture, TextPathLeftPiecesAndTheDefaultHeight)
{
  // Path left reverses the characters; no character height gives 1% of the larger VDC side (32767 here).
  CgmPictureFile file(0, "pic", {0, 0, 32767, 100});
  // Text attributes stay in force until they are set again. The path is therefore put back to
  // right and the height set to 7 before the second text, which would otherwise be reversed and
  // take the default height.
  file.W.Element(5, 17, CgmData().I16(1));
  file.W.Element(5, 15, CgmData().I16(0));
  file.W.Element(4, 4, CgmPicturePoints({10, 20}).I16(1).String("abc"));
  file.W.Element(5, 17, CgmData().I16(0));
  file.W.Element(5, 15, CgmData().I16(7));
  // A non-final TEXT, then APPEND TEXT pieces: one MTEXT, each piece behind the codes of its format.
  file.W.Element(4, 4, CgmPicturePoints({30, 40}).I16(0).String("one "));
  // The control character at the end of this piece comes out as a space, which is why the expected
  // text has "two " although no space is written.
  file.W.Element(4, 6, CgmData().I16(0).String("two\x01"));
  file.W.Element(4, 6, CgmData().I16(1).String("three"));
  // The piece before this one carries the final flag, so the text is already complete and this
  // late piece must leave no trace in the result.
  file.W.Element(4, 6, CgmData().I16(1).String("lost"));
  file.End();
  auto image = CgmPictureLoad(file.W.Bytes);
  EXPECT_FALSE(image->Error());
  const auto entities = CgmPictureEntities(*image);
  ASSERT_EQ(entities.size(), 2u);
  auto* reversed = EntityAs<TkvDXFText>(entities[0]);
  auto* pieces = EntityAs<TkvDXFMText>(entities[1]);
  ASSERT_TRUE(reversed && pieces);
  EXPECT_EQ(reversed->GetText(), u"cba");
  // 1% of the larger side: 32767 / 100 = 327.67. The short side of 100 would give 1, so the check
  // also tells which side was used.
  EXPECT_NEAR(reversed->GetHeight(), 327.67, 1e-9);
  // Heights with a decimal point as the MTEXT codes read them; the text colour (black) as an RGB value.
  EXPECT_EQ(pieces->GetText(), u"\\H7;\\c0;one \\H7;\\c0;two \\H7;\\c0;three");
  EXPECT_NEAR(pieces->GetHeight(), 7, 1e-9);
  // The first piece's baseline point moved up by the height: the MTEXT's top left.
  EXPECT_NEAR(pieces->GetPoint().X, 30, 1e-9);
  // The text position has y 40 and the height is 7, which gives 47.
  EXPECT_NEAR(pieces->GetPoint().Y, 47, 1e-9);
  EXPECT_EQ(pieces->GetAlign(), 1);
}

// Every fixture, truncated and with bytes changed at many places, loads to an error or a drawing: never a crash or a
// hang (the sanitizers watch the reads).
TEST(CgmPicture, MutatedMetafilesLoadOrFailCleanly)
{
  std::vector<std::vector<uint8_t>> seeds;
  {
    CgmPictureFile file(2);
    file.W.Element(4, 11, CgmPicturePoints({0, 0, 10, 5}));
    file.W.Element(3, 5, CgmPicturePoints({10, 20, 60, 70}));
    file.W.Element(3, 6, CgmData().I16(1));
    file.W.Element(4, 12, CgmPicturePoints({30, 30, 5}));
    file.W.Element(4, 13, CgmPicturePoints({1, 0, 0, 1, -1, 0}));
    file.W.Element(4, 16, CgmPicturePoints({0, 0, 1, 0, 0, 1, 10}).I16(0));
    CgmData set;
    // The set is a zigzag through (0, 0), (3, 7), (6, 0) and (9, 7), with the closing flag on the
    // last vertex.
    for (int i = 0; i < 4; ++i) set.I16(i * 3).I16(i % 2 * 7).I16(i == 3 ? 3 : 1);
    file.W.Element(4, 8, set);
    file.W.Element(5, 6, CgmData().I16(3));
    file.W.Element(4, 3, CgmPicturePoints({5, 5, 9, 9}));
    file.W.Element(4, 1, CgmPicturePoints({0, 0, 1, 1, 2, 0, 3, 1}));
    file.W.Element(0, 5);
    file.Picture("two");
    file.W.Element(4, 2, CgmPicturePoints({0, 0, 1, 1, 2, 0}));
    file.End();
    seeds.push_back(file.W.Bytes);
  }
  const std::string text = "BEGMF 'clear';\nBEGPIC 'one';\nVDCEXT 0 0 100 100;\nBEGPICBODY;\nRECT 0 0 10 5;\n"
                           "CIRCLE 5 5 3;\nARCCTRCLOSE 0 0 1 0 0 1 10 PIE;\nLINE 1 1 2 2 3 1;\nENDPIC;\nENDMF;\n";
  seeds.emplace_back(text.begin(), text.end());
  // The fixed start value makes every run change the same bytes, so a failing round can be
  // repeated. The unsigned arithmetic wraps at 32 bits by definition.
  uint32_t state = 12345;
  const auto next = [&] { return state = state * 1103515245u + 12345u; };
  int loads = 0;
  for (const auto& seed : seeds) {
    // Every third length is tried, starting from the empty file. Lengths 0 and 3 must throw; from
    // 6 on a load may set Error but must not throw, since an escaping exception fails the test.
    for (size_t cut = 0; cut < seed.size(); cut += 3) {
      const std::vector<uint8_t> part(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(cut));
      // Fewer bytes than the shortest BEGIN METAFILE are refused.
      if (cut < 4)
        EXPECT_THROW(CgmPictureLoad(part), ECGMError);
      else
        CgmPictureLoad(part);
      ++loads;
    }
    for (int round = 0; round < 300; ++round) {
      // Each round starts from a fresh copy, so changes do not pile up and every input stays
      // within four bytes of a valid file.
      std::vector<uint8_t> bytes = seed;
      const int changes = 1 + static_cast<int>(next() >> 16) % 4;
      // The upper bits are taken because the low bits of such a generator repeat after a short
      // period. The modulo keeps the position inside the file; the same position may be drawn
      // twice.
      for (int c = 0; c < changes; ++c) bytes[(next() >> 8) % bytes.size()] = static_cast<uint8_t>(next() >> 24);
      CgmPictureLoad(bytes);
      ++loads;
    }
  }
  // The two seeds give 600 loads in the random rounds alone, so a larger count shows that the
  // truncation loop ran too.
  EXPECT_GT(loads, 600);
}

// --- plotutils -----------------------------------------------------------------------------------------------------

std::map<UnicodeString, int> CgmPictureKinds(TkvDXFEntity* ABlock, std::map<UnicodeString, int> ACounts = {})
{
  // Counts entities by class name, going down into the block of every reference. The reference
  // itself is counted as well, and a block referenced twice is counted twice. A null block returns
  // the counts unchanged. The recursion relies on blocks not referring back to themselves.
  for (int i = 0; ABlock && i < ABlock->GetCount(); ++i) {
    TkvDXFEntity* entity = ABlock->GetEntity(i);
    ++ACounts[entity->ClassName()];
    if (auto* insert = EntityAs<TkvDXFInsert>(entity)) ACounts = CgmPictureKinds(insert->GetBlock(), ACounts);
  }
  return ACounts;
}

TEST(CgmPicture, PlotutilsBinaryAndClearTextGiveTheSameDrawing)
{
  // The test needs an external program, so it is skipped where graph is not installed.
  QV_SKIP_UNLESS(qtest::HasCommand("graph"), "graph (plotutils)");
  qtest::TempDir folder;
  {
    // The inner scope closes the stream, so the data is on disk before graph reads it.
    std::ofstream data(folder / "data.txt");
    data << "0 0\n1 1\n2 4\n3 9\n4 3.5\n";
  }
  // The string ends inside an open single quote: each command below appends its output path and
  // the closing quote.
  const std::string options = " -T cgm -C -m 2 -S 4 0.05 -L 'A title' -X 'x axis' --bg-color yellow < '" +
                              (folder / "data.txt").string() + "' > '";
  ASSERT_EQ(std::system(("graph" + options + (folder / "b.cgm").string() + "'").c_str()), 0);
  // The variable is set in front of the command, so it applies to this one run and the encoding is
  // the only intended difference between the two files.
  ASSERT_EQ(std::system(("CGM_ENCODING=clear_text graph" + options + (folder / "t.cgm").string() + "'").c_str()), 0);
  auto binary = CgmPictureLoad(qtest::ReadFileBytes(folder / "b.cgm"));
  auto text = CgmPictureLoad(qtest::ReadFileBytes(folder / "t.cgm"));
  EXPECT_FALSE(binary->Error());
  EXPECT_FALSE(text->Error());
  const auto kinds = CgmPictureKinds(binary->GetCurrentLayout()->GetPaperSpaceBlockIfAny());
  EXPECT_EQ(kinds, CgmPictureKinds(text->GetCurrentLayout()->GetPaperSpaceBlockIfAny()));
  // Two empty drawings would also have equal counts; this check makes sure that something was
  // drawn.
  EXPECT_GT(kinds.count(u"TkvDXFLWPolyline"), 0u);
  const TFRect a = binary->GetExtentsRect(), b = text->GetExtentsRect();
  // The tolerance is absolute near zero and relative for large values: 0.001 at 0, about 0.1 at
  // 100. It leaves room for the two encodings to round coordinates differently.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(a.V()[i], b.V()[i], 1e-3 * (1 + std::fabs(a.V()[i]))) << i;
  // Both drawn by the renderer, for a person to compare.
  for (const auto& [image, name] : {std::pair{binary.get(), "cgm_picture_plotutils_binary.png"},
                              std::pair{text.get(), "cgm_picture_plotutils_text.png"}}) {
    // Nothing below is compared by the test; the pictures are only written out.
    gfx::Bitmap bitmap(800, 600, gfx::pf24bit);
    image->Draw(bitmap.canvas(), {0, 0, 800, 600});
    gfx::WritePng(bitmap, qtest::ArtifactsDir() / name);
  }
}

}  // namespace cgm_picture_test
