// The records of complex entities in whole R2000 files: INSERT scale flags and attributes with their SEQEND,
// polylines with vertices, dimensions, hatches with both path kinds, images sharing one IMAGEDEF, OLE frames. The
// files pass the container checker and are decoded with the DWG reader's bit stream; the entities go through a small
// dispatch of the test's own that resolves codes as the writer's dispatch does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>
#include <typeinfo>

#include "DWGDimensionPoints.h"
#include "DWGRecordView.h"
#include "dwg-read/DWGImage.h"
#include "entities/DXFConvBoundaryData.h"
#include "document/DXFConv.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvPolylines.h"
#include "dwg-read/DWGBits.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvHatchPattern.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvMPolygon.h"
#include "entities/DXFConvOle.h"
#include "entities/DXFConvWipeout.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/DWGWriterProbe.h"
#include "support/DrawingCompare.h"
#include "support/ModelTestHelpers.h"
#include "support/TestSupport.h"
#include "text/DXFConvAttribs.h"

namespace dwgcomplex_test {

// The real writer with the test clock.
class TComplexWriter : public TkvCADtoDWG {
public:
  // GetClassNumber is re-exported at public access below because IMAGE, IMAGEDEF, WIPEOUT and
  // MPOLYGON records carry a class number as their type. The tests need that number to pick those
  // records out of a file.
  explicit TComplexWriter(TkvCADImage* APicture) : TkvCADtoDWG(APicture) {}
  using TkvCADtoDWG::GetClassNumber;

protected:
  // Times the writer asks for through this hook come from the test clock, so they do not depend on
  // when the test runs.
  TkvDateTime CurrentDateTime() const override { return qtest::DWGTestTime(); }
};

// An empty block of that name.
TkvDXFBlock* ComplexBlock(TkvCADImage& APicture, const UnicodeString& AName)
{
  TkvDXFConverter* document = APicture.GetConverter();
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(AName);
  // The plain pointer is taken before release() empties the owner. From the next line on the block
  // belongs to the Blocks section, so callers get a pointer they must not delete and that lives no
  // longer than the picture.
  TkvDXFBlock* raw = block.get();
  document->GetSection(csBlocks)->AddEntity(block.release());
  document->Loads(raw);
  return raw;
}

// A saved file together with what only its writer could tell. The class numbers are record types
// that are not fixed by the format, so the bytes cannot be searched for images, wipeouts or
// MPolygons without them.
struct TComplexFile {
  std::vector<uint8_t> Bytes;
  int Image = 0, ImageDef = 0, Wipeout = 0, MPolygon = 0;
  std::vector<std::string> Warnings;
};

// Saves the picture with a writer that lives only inside this call. Class numbers and warnings are
// copied out before it is destroyed, and whatever the writer undoes in the document on its
// destruction has happened by the time the caller sees the result. The polyline test relies on
// that when it looks for handles taken back.
TComplexFile ComplexSave(TkvCADImage& APicture)
{
  APicture.GetExtents();
  TComplexWriter writer(&APicture);
  TComplexFile file;
  file.Bytes = qtest::SaveDWG(writer);
  file.Image = writer.GetClassNumber(u"IMAGE");
  file.ImageDef = writer.GetClassNumber(u"IMAGEDEF");
  file.Wipeout = writer.GetClassNumber(u"WIPEOUT");
  file.MPolygon = writer.GetClassNumber(u"MPOLYGON");
  // Converted to UTF-8 so that tests can compare a warning with a plain string literal.
  for (const UnicodeString& warning : writer.Warnings()) file.Warnings.push_back(UnicodeToUtf8(warning));
  return file;
}

// The records of a saved file, its entity classes framed as entities; the container check must pass.
qtest::TDWGRecords ComplexRecords(const TComplexFile& AFile)
{
  // IMAGEDEF is not in this list on purpose: it is an object, not an entity, and has no common
  // entity data. Framing it as an entity would misplace the start of its data. A new entity class
  // used by a test has to be added here.
  qtest::TDWGRecords records(AFile.Bytes, {AFile.Image, AFile.Wipeout, AFile.MPolygon});
  // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT. A file
  // that fails the check is reported with its summary and the test goes on to decode it.
  EXPECT_TRUE(records.Check.Ok()) << records.Check.Summary();
  return records;
}

// A stream over an entity record's own data: after the common entity data (nolinks, colour, line-type scale, line
// type, plot style, invisibility, line weight).
TdwgBitStream ComplexEntityData(const qtest::TDWGRecords& ARecords, const qtest::TDWGRecordView& ARecord)
{
  // The fields are packed bit by bit and the BS and BD codes vary in length, so nothing can be
  // reached by offset: each field must be read in this order even though its value is dropped. One
  // read too many or too few would shift everything the caller decodes afterwards.
  TdwgBitStream bits = ARecords.Data(ARecord);
  (void)bits.ReadBit();   // no links
  (void)bits.ReadBS();    // colour
  (void)bits.ReadBD();    // line-type scale
  (void)bits.Read2Bits();  // line type
  (void)bits.Read2Bits();  // plot style
  (void)bits.ReadBS();    // invisibility
  (void)bits.ReadRC();    // line weight
  // The stream stands at the first bit of the entity's own data. It is good only for records
  // framed as entities; IMAGEDEF records are read through records.Data directly.
  return bits;
}

// The record types in the order of the objects stream, of those listed.
std::vector<int> ComplexStreamTypes(const qtest::TDWGRecords& ARecords, std::initializer_list<int> ATypes)
{
  // Sorted as a copy, so the check result keeps its own order. Sorting by Location turns the
  // handle map into the order in which the records lie in the file, which can differ from the
  // order of their handles.
  std::vector<qtest::TDWG2000MapPair> pairs = ARecords.Check.Map;
  std::sort(pairs.begin(), pairs.end(), [](const auto& A, const auto& B) { return A.Location < B.Location; });
  std::vector<int> types;
  for (const qtest::TDWG2000MapPair& pair : pairs) {
    // at() throws when the map names a handle that has no record, which ends the test as a failure
    // instead of quietly adding an empty record.
    const int type = ARecords.Records.at(pair.Handle).Type;
    // Types that were not asked for are dropped and repeats are kept, so an INSERT with two
    // attributes gives 6, 2, 2, 7 whatever else the file holds.
    if (std::find(ATypes.begin(), ATypes.end(), type) != ATypes.end()) types.push_back(type);
  }
  return types;
}

// The handles after the entity handles of a model-space entity (null extension dictionary, previous, next, layer).
std::vector<TkvDWGHandle> ComplexOwnHandles(const qtest::TDWGRecordView& ARecord)
{
  // The offset of 4 fits only entities that stand directly in model space. An attribute or a
  // vertex has its owner's handle in front, so its own handles would start one place later. A
  // record with fewer than four handles gives an empty list, which the callers' size checks then
  // report.
  if (ARecord.Handles.size() < 4) return {};
  return {ARecord.Handles.begin() + 4, ARecord.Handles.end()};
}

// The model's angles are in degrees and the records hold radians; expected values are multiplied
// by this.
constexpr double kComplexDegree = std::numbers::pi / 180;

// Flag 3 means all three scales are exactly 1 and no value follows. Flag 2 means the three are
// equal and one value follows. Flag 1 means X is exactly 1 and Y and Z follow. Flag 0 means X, Y
// and Z all follow. So {1, 3, 3} gives 1, and {2, 2, 2 * (1 + 1e-15)} gives 0, because its Z is a
// different double from its X.
TEST(DWGComplexInsert, TheScaleFlagSaysWhichScaleValuesFollow)
{
  struct TCase {
    TFPoint Scale;
    int Flag;
  };
  // A scale near 1 or near X is no default: its values follow (the short forms stand for exactly 1 and X).
  const TCase cases[] = {{{1, 1, 1}, 3}, {{2, 2, 2}, 2}, {{1, 3, 3}, 1}, {{2, 3, 4}, 0}, {{1, 1, 1 + 1e-12}, 1},
                         {{2, 2, 2 * (1 + 1e-15)}, 0}};
  auto picture = qtest::NewDWGPicture();
  TkvDXFBlock* door = ComplexBlock(*picture, u"DOOR");
  // Record i is later checked against case i, so the inserts have to be added in the order of the
  // table.
  for (const TCase& c : cases) {
    auto* insert = qtest::AddEntityToModel(*picture, new TkvDXFInsert());
    insert->SetBlock(door);
    insert->SetPoint(TFPoint{1, 2, 3});
    insert->SetScale(c.Scale);
    insert->SetAngle(30);
  }
  // An insert with columns and rows goes out as record type 8, not 7. It therefore does not upset
  // the count of plain inserts below.
  auto* array = qtest::AddEntityToModel(*picture, new TkvCADMInsert());
  array->SetBlock(door);
  array->SetNumCols(3);
  array->SetNumRows(2);
  array->SetColSpacing(12);
  array->SetRowSpacing(5);

  const TComplexFile file = ComplexSave(*picture);
  const qtest::TDWGRecords records = ComplexRecords(file);
  const auto inserts = records.OfType(7);
  ASSERT_EQ(inserts.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    TdwgBitStream bits = ComplexEntityData(records, *inserts[i]);
    qtest::ExpectNear(bits.Read3BD(), TFPoint{1, 2, 3});
    const int flag = bits.Read2Bits();
    EXPECT_EQ(flag, c.Flag) << i;
    // Starting from 1 covers what the flag leaves unsaid: flag 3 changes nothing, and flag 1
    // replaces Y and Z while X stays 1.
    TFPoint scale{1, 1, 1};
    // How many bits follow depends on the flag, so a wrong branch would also spoil the angle and
    // normal read after it. A DD is a difference from a default known to both sides: X for flag 0
    // and 1 for flag 1. Passing another default would decode another number.
    switch (flag) {
      case 0:
        scale.X = bits.ReadRD();
        scale.Y = bits.ReadDD(scale.X);
        scale.Z = bits.ReadDD(scale.X);
        break;
      case 1:
        scale.Y = bits.ReadDD(1);
        scale.Z = bits.ReadDD(1);
        break;
      case 2: scale.X = scale.Y = scale.Z = bits.ReadRD(); break;
      default: break;
    }
    // Compared for equality, not within a tolerance: the cases that differ by 1e-12 or 1e-15 would
    // pass a tolerant check even if the writer had rounded them away.
    EXPECT_EQ(scale, c.Scale) << i;
    EXPECT_NEAR(bits.ReadBD(), 30 * kComplexDegree, 1e-15);
    qtest::ExpectNear(bits.Read3BD(), TFPoint{0, 0, 1});
    EXPECT_EQ(bits.ReadBit(), 0);  // no attributes
    const auto own = ComplexOwnHandles(*inserts[i]);
    // Without attributes the block header is the one handle after the common ones; the first and
    // last attribute and the SEQEND appear only when the attribute bit is set.
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].Handle, door->GetBlockRecord()->GetHandle());  // the block header
  }
  const auto arrays = records.OfType(8);
  ASSERT_EQ(arrays.size(), 1u);
  TdwgBitStream bits = ComplexEntityData(records, *arrays[0]);
  (void)bits.Read3BD();
  // The flag also has to be 3 for the reads that follow: with any other value scale data would
  // stand between here and the rotation, and the column and row counts would be read from the
  // wrong bits.
  EXPECT_EQ(bits.Read2Bits(), 3);
  (void)bits.ReadBD();
  (void)bits.Read3BD();
  (void)bits.ReadBit();
  // Columns come before rows, both in the counts and in the spacings: 3 and 2, then 12 and 5. The
  // four values differ, so a swap would show.
  EXPECT_EQ(bits.ReadBS(), 3);
  EXPECT_EQ(bits.ReadBS(), 2);
  EXPECT_EQ(bits.ReadBD(), 12);
  EXPECT_EQ(bits.ReadBD(), 5);
}

// The children are written before the INSERT that refers to them. The test checks both the order
// of the records in the file and the links between them: down from the INSERT, up to it as owner,
// and sideways between the attributes.
TEST(DWGComplexInsert, AnAttributedInsertWritesItsSeqEndThenItsAttributesThenItself)
{
  auto picture = qtest::NewDWGPicture();
  TkvDXFBlock* door = ComplexBlock(*picture, u"DOOR");
  auto* insert = qtest::AddEntityToModel(*picture, new TkvDXFInsert());
  insert->SetBlock(door);
  std::vector<TkvDXFAttrib*> attributes;
  for (const char16_t* tag : {u"NUMBER", u"WIDTH"}) {
    auto* attribute = new TkvDXFAttrib();
    attribute->SetTag(tag);
    attribute->SetValue(u"1");
    insert->AddEntity(attribute);
    attributes.push_back(attribute);
  }
  attributes[0]->AssignHandle(picture->GetConverter());  // the second has none: it gets one for the save

  const TComplexFile file = ComplexSave(*picture);
  const qtest::TDWGRecords records = ComplexRecords(file);
  // SEQEND is type 6, ATTRIB 2 and INSERT 7. The order is that of file positions, so it holds
  // whatever handles the records were given.
  EXPECT_EQ(ComplexStreamTypes(records, {2, 6, 7}), (std::vector<int>{6, 2, 2, 7}));

  const auto inserts = records.OfType(7);
  ASSERT_EQ(inserts.size(), 1u);
  TdwgBitStream bits = ComplexEntityData(records, *inserts[0]);
  (void)bits.Read3BD();
  EXPECT_EQ(bits.Read2Bits(), 3);
  (void)bits.ReadBD();
  (void)bits.Read3BD();
  EXPECT_EQ(bits.ReadBit(), 1);  // has attributes

  const auto seqEnds = records.OfType(6);
  const auto attribs = records.OfType(2);
  ASSERT_EQ(seqEnds.size(), 1u);
  ASSERT_EQ(attribs.size(), 2u);
  const auto own = ComplexOwnHandles(*inserts[0]);
  ASSERT_EQ(own.size(), 4u);
  // The code beside each handle tells the kind of reference: 5 a hard pointer to the block header,
  // 4 a soft pointer to the first and last attribute, 3 hard ownership of the SEQEND. An R2000
  // record names only the first and last attribute; those between are found through the next
  // links.
  EXPECT_EQ(own[0], (TkvDWGHandle{door->GetBlockRecord()->GetHandle(), 5}));
  EXPECT_EQ(own[1], (TkvDWGHandle{attribs[0]->Handle, 4}));
  EXPECT_EQ(own[2], (TkvDWGHandle{attribs[1]->Handle, 4}));
  EXPECT_EQ(own[3], (TkvDWGHandle{seqEnds[0]->Handle, 3}));
  // The handle assigned before the save must appear unchanged in the file, while the attribute
  // that had none must still get one that is not zero.
  EXPECT_EQ(attribs[0]->Handle, attributes[0]->GetHandle());
  EXPECT_NE(attribs[1]->Handle, 0u);
  // Each of them is owned by the INSERT; the attributes are chained to each other.
  for (const qtest::TDWGRecordView* record : {seqEnds[0], attribs[0], attribs[1]}) {
    // The handles of an owned record start with its owner, then come the extension dictionary,
    // previous and next. That is why previous and next are at 2 and 3 here, one place later than
    // in a model-space entity.
    ASSERT_GE(record->Handles.size(), 4u);
    EXPECT_EQ(record->Handles[0], (TkvDWGHandle{inserts[0]->Handle, 4}));
  }
  EXPECT_EQ(attribs[0]->Handles[3].Handle, attribs[1]->Handle);  // next
  EXPECT_EQ(attribs[1]->Handles[2].Handle, attribs[0]->Handle);  // previous
}

TEST(DWGComplexPolyline, TwoDVerticesWidthsAndTheHandlesGivenForTheSave)
{
  auto picture = qtest::NewDWGPicture();
  auto* polyline = qtest::AddEntityToModel(*picture, new TkvDXFPolyline());
  // A negative first value stands for both widths at once: 2 and 2 are written as the single value
  // -2. Widths of 0 and 0 are written as two values, because the sign could not mark a zero. 3 and
  // 3 * (1 + 1e-12) are unequal doubles and so also take two.
  struct TCase {
    double Start, End;
    std::vector<double> Widths;  // the BD values as written
  };
  // Widths that differ in their last digits are two widths.
  const TCase cases[] = {{2, 2, {-2}}, {1, 2, {1, 2}}, {0, 0, {0, 0}}, {3, 3 * (1 + 1e-12), {3, 3 * (1 + 1e-12)}}};
  std::vector<TkvDXFVertex*> vertices;
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto* vertex = new TkvDXFVertex();
    // The index is part of each point and the Z is not zero, so a vertex out of order or a dropped
    // Z would be noticed.
    vertex->SetPoint(TFPoint{double(i), 2.0 * i, 7});
    vertex->SetStartWidth(cases[i].Start);
    vertex->SetEndWidth(cases[i].End);
    vertex->SetBulge(i == 1 ? 0.5 : 0);
    polyline->AddEntity(vertex);
    vertices.push_back(vertex);
  }
  // A spline-fit polyline keeps its fit bit; the closed bit is the polyline's.
  polyline->SetFlags(4);
  // The two flags add up to the 5 expected in the record: 4 for the fit and 1 for closed.
  polyline->SetClosed(true);

  {
    const TComplexFile file = ComplexSave(*picture);
    const qtest::TDWGRecords records = ComplexRecords(file);
    // SEQEND, then the four vertices, then the polyline itself: the same children-first order as
    // for an INSERT with attributes.
    EXPECT_EQ(ComplexStreamTypes(records, {6, 10, 15}), (std::vector<int>{6, 10, 10, 10, 10, 15}));
    const auto polylines = records.OfType(15);
    ASSERT_EQ(polylines.size(), 1u);
    TdwgBitStream head = ComplexEntityData(records, *polylines[0]);
    EXPECT_EQ(head.ReadBS(), 5);  // fit bit and closed bit

    const auto records10 = records.OfType(10);
    ASSERT_EQ(records10.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
      TdwgBitStream bits = ComplexEntityData(records, *records10[i]);
      (void)bits.ReadRC();
      // The point as the vertex holds it, its Z included.
      qtest::ExpectNear(bits.Read3BD(), TFPoint{double(i), 2.0 * i, 7});
      std::vector<double> widths{bits.ReadBD()};
      // The end width is read only when the start width is not negative. Reading it regardless
      // would take the bulge of the first vertex, whose widths are the single -2, for its end
      // width.
      if (widths[0] >= 0) widths.push_back(bits.ReadBD());
      ASSERT_EQ(widths.size(), cases[i].Widths.size()) << i;
      // Exact equality is what separates the last case from a writer that treats nearly equal
      // widths as one.
      EXPECT_EQ(widths, cases[i].Widths) << i;
      EXPECT_EQ(bits.ReadBD(), i == 1 ? 0.5 : 0);
      // The vertex handles in the file are those the document holds during the save.
      EXPECT_NE(records10[i]->Handle, 0u);
    }
    const auto own = ComplexOwnHandles(*polylines[0]);
    // A polyline has no block header to name, so its own handles are just the first vertex, the
    // last vertex and the SEQEND.
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(own[0], (TkvDWGHandle{records10.front()->Handle, 4}));
    EXPECT_EQ(own[1], (TkvDWGHandle{records10.back()->Handle, 4}));
    EXPECT_EQ(own[2], (TkvDWGHandle{records.OfType(6)[0]->Handle, 3}));
  }
  // The writer is gone: the handles it gave are taken back.
  for (const TkvDXFVertex* vertex : vertices) EXPECT_EQ(vertex->GetHandle(), 0u);
}

// The flags of a polyline and of its vertices choose the record types: a 3D polyline is 16 with
// vertices of type 11, and a polyface mesh is 29 with corner points of type 13 and faces of type
// 14.
TEST(DWGComplexPolyline, ThreeDPolylinesMeshesAndFaces)
{
  auto picture = qtest::NewDWGPicture();
  auto* poly3d = qtest::AddEntityToModel(*picture, new TkvDXFPolyline());
  poly3d->SetFlags(PolylineFlag3D);
  // With the normal pointing down, a conversion out of object coordinates would turn the X of the
  // second vertex from 2 into -2. The check below expects 2 and so proves that no conversion takes
  // place.
  poly3d->SetExtrusion(TFPoint{0, 0, -1});  // its vertices are world points all the same
  for (int i = 0; i < 2; ++i) {
    auto* vertex = new TkvDXFVertex();
    vertex->SetFlags(VertexFlag3D);
    vertex->SetPoint(TFPoint{1.0 + i, 2, 3});
    poly3d->AddEntity(vertex);
  }
  auto* face = qtest::AddEntityToModel(*picture, new TkvDXFPolyline());
  face->SetFlags(PolylineFlagPolyface);
  // For a polyface mesh these two are not grid sizes but the number of corner points, 3, and of
  // faces, 1. They match the vertices added below and are read back as the first two values of the
  // record.
  face->SetMeshM(3);
  face->SetMeshN(1);
  for (int i = 0; i < 3; ++i) {
    auto* vertex = new TkvDXFVertex();
    // Both bits together mark a corner point of the mesh, whereas the face record below has
    // VertexFlagPolyfaceMesh alone. This difference decides between types 13 and 14.
    vertex->SetFlags(64 | 128);
    vertex->SetPoint(TFPoint{double(i), 1, 0});
    face->AddEntity(vertex);
  }
  auto* record = new TkvDXFVertex();
  record->SetFlags(VertexFlagPolyfaceMesh);
  // The indices count corner points from 1, and 0 means no corner. The loop stores 1, 2, 3, 0,
  // which is a triangle.
  for (int k = 1; k <= 4; ++k) record->SetPolyFaceIndex(k, k < 4 ? k : 0);
  face->AddEntity(record);

  const TComplexFile file = ComplexSave(*picture);
  const qtest::TDWGRecords records = ComplexRecords(file);
  ASSERT_EQ(records.OfType(16).size(), 1u);
  ASSERT_EQ(records.OfType(29).size(), 1u);
  ASSERT_EQ(records.OfType(11).size(), 2u);
  ASSERT_EQ(records.OfType(13).size(), 3u);
  ASSERT_EQ(records.OfType(14).size(), 1u);
  // Each polyline ends with a SEQEND of its own, so two polylines give two of them.
  EXPECT_EQ(records.OfType(6).size(), 2u);
  TdwgBitStream p3 = ComplexEntityData(records, *records.OfType(11)[1]);
  EXPECT_EQ(p3.ReadRC(), VertexFlag3D);
  qtest::ExpectNear(p3.Read3BD(), TFPoint{2, 2, 3});
  TdwgBitStream pf = ComplexEntityData(records, *records.OfType(29)[0]);
  EXPECT_EQ(pf.ReadBS(), 3);
  EXPECT_EQ(pf.ReadBS(), 1);
  TdwgBitStream fr = ComplexEntityData(records, *records.OfType(14)[0]);
  // The reads inside a braced list are evaluated from left to right, so the four values keep their
  // order. As arguments of an ordinary function call they could be read in any order.
  EXPECT_EQ((std::vector<int>{fr.ReadBS(), fr.ReadBS(), fr.ReadBS(), fr.ReadBS()}), (std::vector<int>{1, 2, 3, 0}));
}

// The byte is not a copy of the dimension's flags. Bit 1 is the opposite of flag 128, bit 2
// repeats flag 32, and 8 is set in all four cases. So flags 0 give 8 + 1 = 9, flags 128 give 8,
// flags 1 | 32 give 8 + 2 + 1 = 11 and flags 128 | 32 give 10. The kind in the low flag bits shows
// only in the record type, 22 instead of 21.
TEST(DWGComplexDimension, TheFlagsByteCarriesWhetherTheTextStandsAtItsDefaultPlaceAndTheBlockIsItsOwn)
{
  struct TCase {
    int32_t Flags;
    int Code;  // the record of the dimension's kind
    int Byte;
  };
  for (const TCase c : {TCase{0, 21, 9}, TCase{128, 21, 8}, TCase{1 | 32, 22, 11}, TCase{128 | 32, 21, 10}}) {
    SCOPED_TRACE(c.Flags);
    // A new picture for each case keeps one dimension in each file and lets the block name *D1 be
    // used again.
    auto picture = qtest::NewDWGPicture();
    auto* dimension = qtest::AddEntityToModel(*picture, new TkvDXFDimension());
    dimension->SetBlock(ComplexBlock(*picture, u"*D1"));
    dimension->SetFlags(c.Flags);
    const TComplexFile file = ComplexSave(*picture);
    const qtest::TDWGRecords records = ComplexRecords(file);
    const auto dims = records.OfType(c.Code);
    ASSERT_EQ(dims.size(), 1u);
    TdwgBitStream bits = ComplexEntityData(records, *dims[0]);
    (void)bits.Read3BD();
    (void)bits.Read2RD();
    (void)bits.ReadBD();
    EXPECT_EQ(bits.ReadRC(), c.Byte);
  }
}

// The record is read field by field from the normal to the rotation, so the test fixes the order
// of the fields as well as their values. The points, angles and measurement are given different
// values, so that most mix-ups between neighbouring fields would be seen.
TEST(DWGComplexDimension, ALinearDimensionKeepsItsPointsRotationObliqueAngleAttachmentAndMeasurement)
{
  auto picture = qtest::NewDWGPicture();
  TkvDXFBlock* block = ComplexBlock(*picture, u"*D1");
  auto* dimension = qtest::AddEntityToModel(*picture, new TkvDXFDimension());
  dimension->SetBlock(block);
  // This is the angle of the dimension line. It comes back as the last number of the record, while
  // the insertion rotation of the block stays 0.
  dimension->SetDimRotation(30);
  dimension->SetObliqueAngle(15);
  dimension->SetAttachmentPoint(7);
  dimension->SetActualMeasurement(4.25);
  dimension->SetFlags(32);  // rotated, its block its own
  dimension->SetLinDefPoint1(TFPoint{1, 2, 0});
  dimension->SetLinDefPoint2(TFPoint{5, 2, 0});
  dimension->SetDefPoint(TFPoint{5, 4, 0});
  dimension->SetMiddlePoint(TFPoint{3, 4.5, 0});
  dimension->SetTextOverride(u"<> mm");

  const TComplexFile file = ComplexSave(*picture);
  const qtest::TDWGRecords records = ComplexRecords(file);
  const auto dims = records.OfType(21);
  ASSERT_EQ(dims.size(), 1u);
  TdwgBitStream bits = ComplexEntityData(records, *dims[0]);
  qtest::ExpectNear(bits.Read3BD(), TFPoint{0, 0, 1});
  // The text's middle point is split in two: X and Y are stored here as a 2RD, and its Z follows
  // as the elevation, which is 0 in this case.
  const TF2DPoint middle = bits.Read2RD();
  EXPECT_EQ(middle.X, 3);
  EXPECT_EQ(middle.Y, 4.5);
  EXPECT_EQ(bits.ReadBD(), 0);
  EXPECT_EQ(bits.ReadRC(), 11);  // text at its default place, its block its own
  EXPECT_EQ(qtest::DWGViewText(bits), "<> mm");
  (void)bits.ReadBD();
  (void)bits.ReadBD();
  qtest::ExpectNear(bits.Read3BD(), TFPoint{1, 1, 1});
  EXPECT_EQ(bits.ReadBD(), 0);  // the insertion rotation: the block is not turned
  EXPECT_EQ(bits.ReadBS(), 7);  // attachment
  // The test sets neither the line-spacing style nor its factor; both are written as 1.
  EXPECT_EQ(bits.ReadBS(), 1);
  EXPECT_EQ(bits.ReadBD(), 1);
  EXPECT_EQ(bits.ReadBD(), 4.25);  // measurement
  (void)bits.Read2RD();
  qtest::ExpectNear(bits.Read3BD(), TFPoint{1, 2, 0});
  qtest::ExpectNear(bits.Read3BD(), TFPoint{5, 2, 0});
  qtest::ExpectNear(bits.Read3BD(), TFPoint{5, 4, 0});
  // The oblique angle stands before the rotation. With 15 and 30 degrees the two cannot be taken
  // for each other.
  EXPECT_NEAR(bits.ReadBD(), 15 * kComplexDegree, 1e-15);  // oblique angle
  EXPECT_EQ(bits.ReadBD(), 0.5235987755982988);              // rotation
  const auto own = ComplexOwnHandles(*dims[0]);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_NE(own[0].Handle, 0u);  // the made-up STANDARD dimension style
  EXPECT_EQ(own[1], (TkvDWGHandle{block->GetBlockRecord()->GetHandle(), 5}));
  // The style's handle has to lead to a real record, and type 69 is a DIMSTYLE. A handle that
  // pointed nowhere would pass the check for not being zero.
  const qtest::TDWGRecordView* style = records.Find(own[0].Handle);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->Type, 69);
}

// A square path of line edges.
void ComplexSquare(Tkv2DBoundaryList* APath, double ASide)
{
  const TF2DPoint corners[] = {{0, 0}, {ASide, 0}, {ASide, ASide}, {0, ASide}};
  for (int i = 0; i < 4; ++i) {
    auto* line = new Tkv2DLine();
    line->SetStartPoint(corners[i]);
    // The index wraps round, so the fourth edge runs from (0, side) back to (0, 0) and closes the
    // square. Edge 1 runs from (side, 0) to (side, side); the read-back test looks at that one.
    line->SetEndPoint(corners[(i + 1) % 4]);
    APath->Add(line);
  }
}

// One hatch has a path kept as a polyline and a path made of all four edge kinds, followed by a
// pattern of one line family. The record has no lengths to skip by, so the whole of it is decoded
// in order.
TEST(DWGComplexHatch, PolylineAndEdgePathsAndThePatternAreDecoded)
{
  auto picture = qtest::NewDWGPicture();
  auto* hatch = qtest::AddEntityToModel(*picture, new TkvCADHatch());
  hatch->SetHatchName(u"ANSI31");
  hatch->SetSolidFill(false);
  auto* polyline = new Tkv2DPolyline();
  polyline->AddVertex({0, 0});
  // Bulges are a list beside the vertices and must be added one for one. A bulge belongs to the
  // segment that starts at its vertex, so the 1 given after (10, 0) makes the side up to (10, 10)
  // a half circle.
  polyline->AddBulge(0);
  polyline->AddVertex({10, 0});
  polyline->AddBulge(1);
  polyline->AddVertex({10, 10});
  polyline->AddBulge(0);
  polyline->SetClosed(true);
  // Bit 2 marks the path as a polyline, and with bit 1 the record holds 3. The second path has 4,
  // no polyline bit, so its edges are written one by one; 4 also makes it a derived path, and a
  // hatch with such a path carries a pixel size.
  hatch->AddBoundaryList(2 | 1)->Add(polyline);
  Tkv2DBoundaryList* edges = hatch->AddBoundaryList(4);
  auto* line = new Tkv2DLine();
  line->SetStartPoint({1, 1});
  line->SetEndPoint({2, 1});
  edges->Add(line);
  auto* arc = new Tkv2DArc();
  arc->SetCenterPoint({2, 2});
  arc->SetRadius(1);
  // Degrees in the model, running counter-clockwise from 270 through 0 to 90. In the record they
  // become radians, with the direction as a separate bit.
  arc->SetStartParam(270);
  arc->SetEndParam(90);
  arc->SetCounterClockWise(true);
  edges->Add(arc);
  auto* ellipse = new Tkv2DEllipse();
  ellipse->SetCenterPoint({5, 5});
  // The end of the major axis is given relative to the centre, so the record must hold (2, 0) and
  // not the absolute point (7, 5).
  ellipse->SetMajorPoint({2, 0});
  // For an ellipse this value is the ratio of the minor to the major axis, not a length: 0.5 on a
  // major half-axis of 2 gives a minor half-axis of 1.
  ellipse->SetRadius(0.5);
  ellipse->SetStartParam(0);
  ellipse->SetEndParam(180);
  edges->Add(ellipse);
  auto* spline = new Tkv2DSpline();
  spline->SetDegree(2);
  // Six knots fit three control points of degree 2, as 3 + 2 + 1 = 6. Repeating the end knots
  // three times makes the curve start and end on its outer control points.
  for (double k : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}) spline->AddKnot(k);
  for (TF2DPoint p : {TF2DPoint{0, 0}, TF2DPoint{1, 2}, TF2DPoint{2, 0}}) spline->AddControl(p);
  edges->Add(spline);
  PkvHatchPatternData family = hatch->AddPatternData(TFPoint{1, 2, 0}, 1, 45);
  family->Offset = TFPoint{-0.5, 0.5, 0};
  // The dash list has to be created before anything can be added to it. A positive length is a
  // dash and a negative one a gap, so the sign must survive the save.
  family->Lines = std::make_unique<TkvDoubleList>();
  family->Lines->Add(0.5);
  family->Lines->Add(-0.25);

  const TComplexFile file = ComplexSave(*picture);
  const qtest::TDWGRecords records = ComplexRecords(file);
  const auto hatches = records.OfType(78);
  ASSERT_EQ(hatches.size(), 1u);
  TdwgBitStream bits = ComplexEntityData(records, *hatches[0]);
  EXPECT_EQ(bits.ReadBD(), 0);  // elevation
  qtest::ExpectNear(bits.Read3BD(), TFPoint{0, 0, 1});
  EXPECT_EQ(qtest::DWGViewText(bits), "ANSI31");
  EXPECT_EQ(bits.ReadBit(), 0);  // not solid
  EXPECT_EQ(bits.ReadBit(), 0);  // not associative
  EXPECT_EQ(bits.ReadBL(), 2);
  // The polyline path.
  EXPECT_EQ(bits.ReadBL(), 3);
  EXPECT_EQ(bits.ReadBit(), 1);  // bulges
  EXPECT_EQ(bits.ReadBit(), 1);  // closed
  // ASSERT, because the loop below reads exactly this many vertices; with another count the rest
  // of the record would be read from the wrong place.
  ASSERT_EQ(bits.ReadBL(), 3);
  const double bulges[] = {0, 1, 0};
  const TF2DPoint points[] = {{0, 0}, {10, 0}, {10, 10}};
  for (int i = 0; i < 3; ++i) {
    // In the record each vertex is followed directly by its bulge, although the model keeps the
    // two in separate lists.
    const TF2DPoint p = bits.Read2RD();
    EXPECT_EQ(p.X, points[i].X);
    EXPECT_EQ(p.Y, points[i].Y);
    EXPECT_EQ(bits.ReadBD(), bulges[i]);
  }
  // The number of source objects of the path. It is 0 since the hatch is not associative, and each
  // path ends with such a count.
  EXPECT_EQ(bits.ReadBL(), 0);
  // The edge path: line, arc, elliptic arc (major axis from the centre), spline.
  EXPECT_EQ(bits.ReadBL(), 4);
  ASSERT_EQ(bits.ReadBL(), 4);
  // Each edge starts with a byte for its kind: 1 line, 2 circular arc, 3 elliptic arc, 4 spline.
  // The fields after it depend on that byte.
  EXPECT_EQ(bits.ReadRC(), 1);
  // Only X is compared, but the call reads both coordinates, so the stream still moves on to the
  // end point.
  EXPECT_EQ(bits.Read2RD().X, 1);
  EXPECT_EQ(bits.Read2RD().X, 2);
  EXPECT_EQ(bits.ReadRC(), 2);
  EXPECT_EQ(bits.Read2RD().Y, 2);
  EXPECT_EQ(bits.ReadBD(), 1);
  EXPECT_NEAR(bits.ReadBD(), 270 * kComplexDegree, 1e-15);
  EXPECT_NEAR(bits.ReadBD(), 90 * kComplexDegree, 1e-15);
  EXPECT_EQ(bits.ReadBit(), 1);
  EXPECT_EQ(bits.ReadRC(), 3);
  EXPECT_EQ(bits.Read2RD().X, 5);
  const TF2DPoint major = bits.Read2RD();
  EXPECT_EQ(major.X, 2);
  EXPECT_EQ(major.Y, 0);
  EXPECT_EQ(bits.ReadBD(), 0.5);
  EXPECT_EQ(bits.ReadBD(), 0);
  EXPECT_NEAR(bits.ReadBD(), std::numbers::pi, 1e-15);
  (void)bits.ReadBit();
  EXPECT_EQ(bits.ReadRC(), 4);
  // Degree, then the rational and periodic bits, then the numbers of knots and control points.
  // Both counts precede the knots, and as the spline is not rational no weights are mixed in with
  // the control points.
  EXPECT_EQ(bits.ReadBL(), 2);
  EXPECT_EQ(bits.ReadBit(), 0);
  EXPECT_EQ(bits.ReadBit(), 0);
  ASSERT_EQ(bits.ReadBL(), 6);
  ASSERT_EQ(bits.ReadBL(), 3);
  for (double k : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}) EXPECT_EQ(bits.ReadBD(), k);
  EXPECT_EQ(bits.Read2RD().Y, 0);
  EXPECT_EQ(bits.Read2RD().Y, 2);
  EXPECT_EQ(bits.Read2RD().X, 2);
  EXPECT_EQ(bits.ReadBL(), 0);
  // Style, pattern type, the pattern line, pixel size (a derived path), no seeds.
  EXPECT_EQ(bits.ReadBS(), 0);
  EXPECT_EQ(bits.ReadBS(), 1);
  EXPECT_EQ(bits.ReadBD(), 0);  // pattern angle
  (void)bits.ReadBD();          // scale
  EXPECT_EQ(bits.ReadBit(), 0);
  // The number of line families. Each holds its angle, base point, offset, number of dashes and
  // then the dashes.
  ASSERT_EQ(bits.ReadBS(), 1);
  EXPECT_NEAR(bits.ReadBD(), 45 * kComplexDegree, 1e-15);
  qtest::ExpectNear(bits.Read2BD(), TFPoint{1, 2, 0});
  qtest::ExpectNear(bits.Read2BD(), TFPoint{-0.5, 0.5, 0});
  ASSERT_EQ(bits.ReadBS(), 2);
  EXPECT_EQ(bits.ReadBD(), 0.5);
  EXPECT_EQ(bits.ReadBD(), -0.25);
  EXPECT_EQ(bits.ReadBD(), 0.000001);
  EXPECT_EQ(bits.ReadBL(), 0);
  // The data must end exactly where the handles begin. This catches a field too many or too few
  // anywhere in the record, even one whose value is not compared above.
  EXPECT_EQ(bits.Position(), hatches[0]->HandleStream);
}

// The test follows the links from both ends: the two images must name the same definition, and the
// definition must be owned by a dictionary that lists it once.
TEST(DWGComplexImage, TwoImagesSharingADefinitionWriteOneImageDefListedInTheImageDictionary)
{
  auto picture = qtest::NewDWGPicture();
  TkvDXFConverter* document = picture->GetConverter();
  TObjectPtr<TkvDXFImageDef> owned(new TkvDXFImageDef());
  owned->SetFileName(u"plan.png");
  // As in ComplexBlock, the plain pointer is kept because release() hands the definition to its
  // section. Both images then refer to this one object.
  TkvDXFImageDef* definition = owned.get();
  document->GetSection(csImageDefs)->AddEntity(owned.release());
  document->Loads(definition);
  std::vector<TkvDXFEntity*> images;
  for (int i = 0; i < 2; ++i) {
    auto* image = qtest::AddEntityToModel(*picture, new TkvDXFImageEnt());
    image->SetPoint(TFPoint{10.0 * i, 0, 0});
    // The U and V vectors give the size of one pixel, so 100 by 50 pixels at 0.1 make a picture 10
    // units wide and 5 high.
    image->SetUVector(TFPoint{0.1, 0, 0});
    image->SetVVector(TFPoint{0, 0.1, 0});
    image->SetSize(TFPoint{100, 50, 0});
    image->SetImageDef(definition);
    images.push_back(image);
  }
  // The first clipped by a polygon left open (closed by the writer), the second without a boundary (type 0).
  auto* clipped = EntityAs<TkvDXFImageEnt>(images[0]);
  // Type 2 is a polygon. Three points go in and the record is expected to hold four, since the
  // writer repeats the first point to close it.
  clipped->SetClippingBoundaryType(2);
  clipped->AddPoint(0, 0);
  clipped->AddPoint(50, 0);
  clipped->AddPoint(50, 25);
  auto* wipeout = qtest::AddEntityToModel(*picture, new TkvCADWipeout());
  // Type 1 is a rectangle given by two opposite corners. Its record has no point count, unlike a
  // polygon's.
  wipeout->SetClippingBoundaryType(1);
  wipeout->AddPoint(-1, -1);
  wipeout->AddPoint(1, 1);
  images.push_back(wipeout);

  const TComplexFile file = ComplexSave(*picture);
  const qtest::TDWGRecords records = ComplexRecords(file);
  const auto definitions = records.OfType(file.ImageDef);
  ASSERT_EQ(definitions.size(), 1u);
  const auto imageRecords = records.OfType(file.Image);
  ASSERT_EQ(imageRecords.size(), 2u);
  for (const qtest::TDWGRecordView* image : imageRecords) {
    const auto own = ComplexOwnHandles(*image);
    ASSERT_EQ(own.size(), 2u);
    // Both images are compared with the one definition record, which proves the sharing: a writer
    // making a definition for each image would already fail the count above.
    EXPECT_EQ(own[0], (TkvDWGHandle{definitions[0]->Handle, 5}));
  }
  // The clip boundaries: a counted closed polygon, an empty count.
  struct TClip {
    int Type;
    int Count;
  };
  const TClip clips[] = {{2, 4}, {0, 0}};
  for (size_t i = 0; i < 2; ++i) {
    TdwgBitStream bits = ComplexEntityData(records, *imageRecords[i]);
    EXPECT_EQ(bits.ReadBL(), 0);
    qtest::ExpectNear(bits.Read3BD(), TFPoint{10.0 * i, 0, 0});
    qtest::ExpectNear(bits.Read3BD(), TFPoint{0.1, 0, 0});
    qtest::ExpectNear(bits.Read3BD(), TFPoint{0, 0.1, 0});
    EXPECT_EQ(bits.Read2RD().X, 100);
    (void)bits.ReadBS();
    (void)bits.ReadBit();
    // Brightness, contrast and fade, one byte each. The images keep the values they were created
    // with: 50, 50 and 0.
    EXPECT_EQ(bits.ReadRC(), 50);
    EXPECT_EQ(bits.ReadRC(), 50);
    EXPECT_EQ(bits.ReadRC(), 0);
    EXPECT_EQ(bits.ReadBS(), clips[i].Type);
    // The count must be right before the loop uses it. For the image without a boundary it is 0
    // and the data ends here.
    ASSERT_EQ(bits.ReadBL(), clips[i].Count);
    for (int k = 0; k < clips[i].Count; ++k) (void)bits.Read2RD();
    EXPECT_EQ(bits.Position(), imageRecords[i]->HandleStream);
  }
  // The wipeout's rectangle: exactly two corners.
  const auto wipeouts = records.OfType(file.Wipeout);
  ASSERT_EQ(wipeouts.size(), 1u);
  TdwgBitStream bits = ComplexEntityData(records, *wipeouts[0]);
  EXPECT_EQ(bits.ReadBL(), 0);
  for (int k = 0; k < 3; ++k) (void)bits.Read3BD();
  (void)bits.Read2RD();
  (void)bits.ReadBS();
  (void)bits.ReadBit();
  // The same three bytes for brightness, contrast and fade, passed over in one read of 24 bits.
  bits.ReadBits(24);
  EXPECT_EQ(bits.ReadBS(), 1);
  // The corners follow the boundary type at once. A count written between them, as for a polygon,
  // would make these two values and the end position below wrong.
  EXPECT_EQ(bits.Read2RD().X, -1);
  EXPECT_EQ(bits.Read2RD().X, 1);
  EXPECT_EQ(bits.Position(), wipeouts[0]->HandleStream);

  // The definition: its file name and its owner, ACAD_IMAGE_DICT, which lists it.
  TdwgBitStream def = records.Data(*definitions[0]);
  EXPECT_EQ(def.ReadBL(), 0);
  (void)def.Read2RD();
  EXPECT_EQ(qtest::DWGViewText(def), "plan.png");
  ASSERT_GE(definitions[0]->Handles.size(), 2u);
  // The first handle of an object is its owner. The second, a soft pointer to the same dictionary,
  // is its reactor.
  const uint64_t dictionary = definitions[0]->Handles[0].Handle;
  EXPECT_EQ(definitions[0]->Handles[1], (TkvDWGHandle{dictionary, 4}));
  const qtest::TDWGRecordView* dict = records.Find(dictionary);
  ASSERT_NE(dict, nullptr);
  // Type 42 is a DICTIONARY. Its entries are its handles of code 2, soft ownership, so filtering
  // by that code leaves out its owner and other references. One entry means the shared definition
  // was not listed once for each image.
  EXPECT_EQ(dict->Type, 42);
  std::vector<uint64_t> entries;
  for (const TkvDWGHandle& h : dict->Handles)
    if (h.Code == 2) entries.push_back(h.Handle);
  EXPECT_EQ(entries, (std::vector<uint64_t>{definitions[0]->Handle}));
}

TEST(DWGComplexOle, AnOleFrameKeepsItsBytesBehindTheFrameHeader)
{
  auto picture = qtest::NewDWGPicture();
  auto* frame = qtest::AddEntityToModel(*picture, new TkvDXFOle2Frame());
  frame->SetPoint(TFPoint{0, 10, 0});
  frame->SetPoint1(TFPoint{20, 0, 0});
  frame->SetOLEObjectType(2);
  // The length is given because the bytes contain a zero. A string built from the literal alone
  // would stop there and keep 5 of the 7 bytes.
  frame->SetBinaryData(AnsiString(std::string("\x01\x02OLE\x00\xFF", 7)));

  const TComplexFile file = ComplexSave(*picture);
  const qtest::TDWGRecords records = ComplexRecords(file);
  const auto frames = records.OfType(74);
  ASSERT_EQ(frames.size(), 1u);
  TdwgBitStream bits = ComplexEntityData(records, *frames[0]);
  EXPECT_EQ(bits.ReadBS(), 2);
  EXPECT_EQ(bits.ReadBS(), 0);
  // The stored length counts the frame header and the object's bytes together: 128 + 7 = 135.
  ASSERT_EQ(bits.ReadBL(), 128 + 7);
  std::vector<uint8_t> header(128), data(7);
  bits.ReadRawBytes(header.data(), header.size());
  bits.ReadRawBytes(data.data(), data.size());
  // The expected header comes from the exporter's own function, so this checks that the record
  // carries that header for these corners and this length. It does not check the header's layout
  // independently.
  const std::array<uint8_t, 128> expected = TkvCADDirectExport::Ole2FrameHeader(
      TFPoint{0, 10, 0}, TFPoint{20, 0, 0}, 1, frame->GetTileModeDescriptor(), frame->GetAspect(), 7);
  // Only begin() of the expected array is passed, which is enough because both hold 128 bytes.
  EXPECT_TRUE(std::equal(header.begin(), header.end(), expected.begin()));
  EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 'O', 'L', 'E', 0, 0xFF}));
  EXPECT_EQ(bits.ReadRC(), 1);
}

}  // namespace dwgcomplex_test

namespace dwgcomplex_test {

// The entities of the model layout of a DWG file read back by our reader, by kind.
std::map<int, std::vector<TkvDXFEntity*>> ComplexModelKinds(const TkvDWGImage& AImage)
{
  // Groups the model entities by the low seven bits of their type and keeps their order within a
  // kind. The pointers still belong to the image, which must outlive the map. A file without a
  // model block gives an empty map, so the tests fail at their size checks.
  std::map<int, std::vector<TkvDXFEntity*>> kinds;
  const TkvDXFBlock* model = AImage.GetLayout(0)->GetPaperSpaceBlockIfAny();
  if (!model) return kinds;
  for (int i = 0; i < model->GetCount(); ++i)
    if (TkvDXFEntity* entity = model->GetEntity(i)) kinds[entity->GetEntType() & 0x7F].push_back(entity);
  return kinds;
}

// The same saved bytes go through two readers. GDAL checks that the chain of entities can be
// followed to its end, and our own reader checks that the geometry comes back unchanged.
TEST(DWGComplexReadBack, OurReaderReadsTheComplexEntitiesBackWithTheirGeometry)
{
  auto picture = qtest::NewDWGPicture();
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFBlock* door = ComplexBlock(*picture, u"DOOR");
  auto* insert = qtest::AddEntityToModel(*picture, new TkvDXFInsert());
  insert->SetBlock(door);
  insert->SetPoint(TFPoint{5, 6, 0});
  insert->SetScale(TFPoint{2, 3, 4});
  insert->SetAngle(30);
  for (const char16_t* tag : {u"NUMBER", u"WIDTH"}) {
    auto* attribute = new TkvDXFAttrib();
    attribute->SetTag(tag);
    attribute->SetValue(u"12");
    attribute->SetHeight(1);
    attribute->SetPoint(TFPoint{5, 7, 0});
    insert->AddEntity(attribute);
  }
  auto* polyline = qtest::AddEntityToModel(*picture, new TkvDXFPolyline());
  const TFPoint points[] = {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}};
  for (int i = 0; i < 3; ++i) {
    auto* vertex = new TkvDXFVertex();
    vertex->SetPoint(points[i]);
    // Only the middle vertex tapers, from 1 to 2, while the others have equal widths. That covers
    // both ways of storing widths in one polyline.
    vertex->SetStartWidth(i == 1 ? 1 : 0.5);
    vertex->SetEndWidth(i == 1 ? 2 : 0.5);
    vertex->SetBulge(i == 2 ? 0.25 : 0);
    polyline->AddEntity(vertex);
  }
  polyline->SetClosed(true);
  auto* hatch = qtest::AddEntityToModel(*picture, new TkvCADCurvePolygon());
  ComplexSquare(hatch->AddBoundaryList(1), 4);
  TObjectPtr<TkvDXFImageDef> ownedDefinition(new TkvDXFImageDef());
  ownedDefinition->SetFileName(u"plan.png");
  TkvDXFImageDef* definition = ownedDefinition.get();
  document->GetSection(csImageDefs)->AddEntity(ownedDefinition.release());
  document->Loads(definition);
  auto* image = qtest::AddEntityToModel(*picture, new TkvDXFImageEnt());
  image->SetPoint(TFPoint{20, 0, 0});
  image->SetUVector(TFPoint{0.1, 0, 0});
  image->SetVVector(TFPoint{0, 0.1, 0});
  image->SetSize(TFPoint{100, 50, 0});
  image->SetImageDef(definition);

  // A line after them on a layer of its own.
  auto* tail = qtest::AddEntityToModel(*picture, new TkvDXFLine());
  tail->SetPoint1(TFPoint{1, 1, 0});
  // A layer used by this line alone, so the line's arrival can be told from the layer names and
  // counts GDAL prints.
  tail->SetLayer(document->LayerByName(u"Tail"));
  // The dimension last: GDAL's driver stops its walk at a DIMENSION, in AutoCAD's own R2000 files too.
  auto* dimension = qtest::AddEntityToModel(*picture, new TkvDXFDimension());
  dimension->SetBlock(ComplexBlock(*picture, u"*D1"));
  dimension->SetAngle(30);
  dimension->SetLinDefPoint1(TFPoint{1, 2, 0});
  dimension->SetLinDefPoint2(TFPoint{5, 2, 0});
  dimension->SetDefPoint(TFPoint{5, 4, 0});
  dimension->SetMiddlePoint(TFPoint{3, 4.5, 0});

  const TComplexFile file = ComplexSave(*picture);
  (void)ComplexRecords(file);
  // GDAL's CAD driver, an independent reader, walks model space from the first entity through every record's next
  // entity to the line (it makes features of none of these complex kinds).
  const std::filesystem::path target = qtest::ArtifactsDir() / "dwg_complex_entities.dwg";
  {
    // The stream lives in a block of its own so that the file is closed, and its contents written
    // out, before the other process opens it.
    plat::TFileStream out(target, plat::fmCreate);
    out.WriteBuffer(file.Bytes.data(), static_cast<int64_t>(file.Bytes.size()));
  }
  std::string output;
  EXPECT_TRUE(qtest::OgrInfoOpens(target, output)) << output;
  int status = 0;
  // ogrinfo prints a layer's name and, further down, its feature count. The loop remembers the
  // last name and files the count under it. rfind with position 0 tests for a prefix only; 12 and
  // 15 are the lengths of the two prefixes.
  std::istringstream summary(qtest::RunProcess("ogrinfo -ro -al -so " + qtest::ShellQuote(target.string()), status));
  std::map<std::string, int> features;
  std::string line, layer;
  while (std::getline(summary, line)) {
    if (line.rfind("Layer name: ", 0) == 0) layer = line.substr(12);
    if (line.rfind("Feature Count: ", 0) == 0) features[layer] = std::stoi(line.substr(15));
  }
  // The whole map is compared, so a further layer with features would fail as well as a lost line.
  // The single feature on Tail is reached only if the walk passes through all the complex entities
  // before it.
  EXPECT_EQ(features, (std::map<std::string, int>{{"Tail", 1}}));
  TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
  plat::TMemoryStream stream(file.Bytes);
  dwg->loadFromStream(stream);
  // Not const, because kinds[...] adds an empty list for a kind that is absent. The size check
  // that follows then fails instead of the lookup.
  auto kinds = ComplexModelKinds(*dwg);

  ASSERT_EQ(kinds[ceInsert].size(), 1u);
  auto* backInsert = EntityAs<TkvDXFInsert>(kinds[ceInsert][0]);
  qtest::ExpectNear(backInsert->GetPoint(), TFPoint{5, 6, 0});
  qtest::ExpectNear(backInsert->GetScale(), TFPoint{2, 3, 4});
  EXPECT_NEAR(backInsert->GetAngle(), 30, 1e-9);
  ASSERT_NE(backInsert->GetBlock(), nullptr);
  EXPECT_EQ(backInsert->GetBlock()->GetName(), u"DOOR");
  ASSERT_EQ(backInsert->GetCount(), 2);
  // The second attribute is the one checked: it is reached only if the chain of attributes was
  // followed past the first.
  EXPECT_EQ(EntityAs<TkvDXFAttrib>(backInsert->GetEntity(1))->GetTag(), u"WIDTH");

  ASSERT_EQ(kinds[cePolyline].size(), 1u);
  auto* backPolyline = EntityAs<TkvDXFPolyline>(kinds[cePolyline][0]);
  EXPECT_TRUE(backPolyline->GetClosed());
  ASSERT_EQ(backPolyline->VertexCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const TkvDXFVertex* vertex = backPolyline->GetVertex(i);
    qtest::ExpectNear(vertex->GetPoint(), points[i]);
    EXPECT_EQ(vertex->GetStartWidth(), i == 1 ? 1 : 0.5);
    EXPECT_EQ(vertex->GetEndWidth(), i == 1 ? 2 : 0.5);
    EXPECT_EQ(vertex->GetBulge(), i == 2 ? 0.25 : 0);
  }

  ASSERT_EQ(kinds[ceDimension].size(), 1u);
  auto* backDimension = EntityAs<TkvDXFDimension>(kinds[ceDimension][0]);
  qtest::ExpectNear(backDimension->GetLinDefPoint1(), TFPoint{1, 2, 0});
  qtest::ExpectNear(backDimension->GetLinDefPoint2(), TFPoint{5, 2, 0});
  qtest::ExpectNear(backDimension->GetDefPoint(), TFPoint{5, 4, 0});
  qtest::ExpectNear(backDimension->GetMiddlePoint(), TFPoint{3, 4.5, 0});
  EXPECT_NEAR(backDimension->GetAngle(), 30, 1e-9);
  EXPECT_EQ(backDimension->GetFlags() & 128, 0);  // the text at its default place

  // A filled area may come back as either of two kinds, so both lists are joined and exactly one
  // entity is expected in total.
  std::vector<TkvDXFEntity*> fills = kinds[ceCurvePolygon];
  for (TkvDXFEntity* e : kinds[ceHatch]) fills.push_back(e);
  ASSERT_EQ(fills.size(), 1u);
  const auto* backHatch = EntityAs<TkvCADCurvePolygon>(fills[0]);
  EXPECT_TRUE(backHatch->GetSolidFill());
  ASSERT_NE(backHatch->BoundaryData(), nullptr);
  const Tkv2DBoundaryList* path = backHatch->BoundaryData()->GetBoundary(0);
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->Edges().size(), 4u);
  // The second edge of the square with side 4, from (4, 0) to (4, 4). Its start X and end Y are
  // both 4, so an exchange of start and end would give 0 for the end Y and fail.
  const auto* edge = dynamic_cast<const Tkv2DLine*>(path->Edges()[1]);
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->StartPoint().X, 4);
  EXPECT_EQ(edge->EndPoint().Y, 4);

  ASSERT_EQ(kinds[ceImageEnt].size(), 1u);
  auto* backImage = EntityAs<TkvDXFImageEnt>(kinds[ceImageEnt][0]);
  qtest::ExpectNear(backImage->GetPoint(), TFPoint{20, 0, 0});
  qtest::ExpectNear(backImage->GetUVector(), TFPoint{0.1, 0, 0});
  qtest::ExpectNear(backImage->GetSize(), TFPoint{100, 50, 0});
  ASSERT_NE(backImage->ImageDef(), nullptr);
  EXPECT_EQ(backImage->ImageDef()->GetFileName(), u"plan.png");
}

TEST(DWGComplexDimension, EveryKindGoesOutAsItsOwnRecordAndComesBackWithItsPoints)
{
  // Each kind with the record it is written as and the points of that record after the data all kinds share (which
  // holds 11 and 12), by their DXF groups in the record's order; 16 is a 2RD, the others 3BD. The model has no
  // arc-length dimension.
  struct TCase {
    const char* Name;
    int32_t Flags;
    int Code;
    std::vector<int> Record;
  };
  const TCase cases[] = {
      {"rotated", dmtRotHorVert, 21, {13, 14, 10}},
      {"aligned", dmtAligned, 22, {13, 14, 10}},
      {"angular two lines", dmtAngular, 24, {16, 13, 14, 15, 10}},
      {"angular three points", dmtAngular3Point, 23, {10, 13, 14, 15}},
      {"ordinate of Y", dmtOrdinate, 20, {10, 13, 14}},
      {"ordinate of X", dmtOrdinate | 64, 20, {10, 13, 14}},
      {"radius", dmtRadius, 25, {10, 15}},
      {"diameter", dmtDiameter, 26, {15, 10}},
  };
  // Distinct values per dimension and per point, none of them on a whole number; 11, 12 and 16 at the dimension's
  // elevation (the record stores it once).
  const auto pointOf = [](int ACase, int AGroup) {
    // Each point follows from its case and group, so a wrong point in the output can be traced to
    // its source. Case 1, group 10 gives (110.125, -0.375, 5.0625), and group 11 gives Z 0.75.
    // These are sums of binary fractions, held exactly by a double, which allows the records to be
    // compared for equality.
    const double z = (AGroup == 11 || AGroup == 12 || AGroup == 16) ? ACase * 0.25 + 0.5 : AGroup * 0.5 + 0.0625;
    return TFPoint{ACase * 100 + AGroup + 0.125, ACase * 10 - AGroup - 0.375, z};
  };
  auto picture = qtest::NewDWGPicture();
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFDimensionStyle* style = document->DimensionStyleByName(u"ARCH");
  std::vector<TkvDXFBlock*> blocks;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int n = static_cast<int>(i) + 1;
    auto* dimension = new TkvDXFDimension();
    dimension->SetFlags(cases[i].Flags);
    dimension->SetDefPoint(pointOf(n, 10));
    dimension->SetMiddlePoint(pointOf(n, 11));
    dimension->SetClonePoint(pointOf(n, 12));
    dimension->SetLinDefPoint1(pointOf(n, 13));
    dimension->SetLinDefPoint2(pointOf(n, 14));
    dimension->SetRadDefPoint(pointOf(n, 15));
    dimension->SetArcDefPoint(pointOf(n, 16));
    // Only the rotated kind gets a rotation; it must come back as the dimension's rotation and not
    // as a turned block.
    if (cases[i].Flags == dmtRotHorVert) dimension->SetDimRotation(30);
    dimension->SetTextRotation(n * 5 + 0.5);
    dimension->SetStyle(style);
    // Block names run from *D1 to *D8, one for each dimension, so that a dimension linked to
    // another one's block is noticed.
    blocks.push_back(ComplexBlock(*picture, u"*D" + IntToStr(n)));
    dimension->SetBlock(blocks.back());
    qtest::AddEntityToModel(*picture, dimension);
  }

  const TComplexFile file = ComplexSave(*picture);
  const qtest::TDWGRecords records = ComplexRecords(file);
  TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
  plat::TMemoryStream stream(file.Bytes);
  dwg->loadFromStream(stream);
  const std::vector<TkvDXFEntity*> back = ComplexModelKinds(*dwg)[ceDimension];
  ASSERT_EQ(back.size(), std::size(cases));
  // How many records of each type have been used so far. The two ordinate cases share type 20: the
  // first takes record 0 and the second record 1. A type not met before starts at 0.
  std::map<int, size_t> ofCode;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.Name);
    const int n = static_cast<int>(i) + 1;
    // The record of its kind: its points in their places, the dimension's style and block.
    const auto ofType = records.OfType(c.Code);
    ASSERT_GT(ofType.size(), ofCode[c.Code]);
    const qtest::TDWGRecordView& record = *ofType[ofCode[c.Code]++];
    TdwgBitStream bits = ComplexEntityData(records, record);
    (void)bits.Read3BD();  // extrusion
    const TF2DPoint middle = bits.Read2RD();
    // Kept for later: groups 11, 12 and 16 have only X and Y in the record, and this one value
    // completes all of them.
    const double elevation = bits.ReadBD();
    EXPECT_EQ((TFPoint{middle.X, middle.Y, elevation}), pointOf(n, 11));
    EXPECT_EQ(bits.ReadRC(), 9);  // text at its default place
    (void)qtest::DWGViewText(bits);
    (void)bits.ReadBD();   // text rotation
    (void)bits.ReadBD();   // horizontal direction
    (void)bits.Read3BD();  // insertion scale
    (void)bits.ReadBD();   // insertion rotation
    (void)bits.ReadBS();   // attachment
    (void)bits.ReadBS();   // line-spacing style
    (void)bits.ReadBD();   // line-spacing factor
    (void)bits.ReadBD();   // actual measurement
    const TF2DPoint clone = bits.Read2RD();
    EXPECT_EQ((TFPoint{clone.X, clone.Y, elevation}), pointOf(n, 12));
    // The points are read in the order listed for the kind, which differs even between near
    // relatives: a radius has 10 before 15, a diameter 15 before 10.
    for (int group : c.Record) {
      SCOPED_TRACE(group);
      if (group == 16) {
        const TF2DPoint arc = bits.Read2RD();
        EXPECT_EQ((TFPoint{arc.X, arc.Y, elevation}), pointOf(n, 16));
      } else {
        EXPECT_EQ(bits.Read3BD(), pointOf(n, group));
      }
    }
    // The whole list is compared: the style first, then the block, both as hard pointers, and
    // nothing after them.
    EXPECT_EQ(ComplexOwnHandles(record),
              (std::vector<TkvDWGHandle>{{style->GetHandle(), 5}, {blocks[i]->GetBlockRecord()->GetHandle(), 5}}));

    // Our reader: the kind, the same points, style and block.
    const auto* dimension = EntityAs<TkvDXFDimension>(back[i]);
    ASSERT_NE(dimension, nullptr);
    // The low three bits are the kind. The next check covers bit 64, which separates an ordinate
    // of X from one of Y; both are record type 20.
    EXPECT_EQ(dimension->GetDimType(), c.Flags & 7);
    EXPECT_EQ(dimension->GetFlags() & 64, c.Flags & 64);
    ASSERT_NE(dimension->GetStyle(), nullptr);
    EXPECT_EQ(dimension->GetStyle()->GetName(), u"ARCH");
    ASSERT_NE(dimension->GetBlock(), nullptr);
    EXPECT_EQ(dimension->GetBlock()->GetName(), blocks[i]->GetName());
    // The groups of the record plus the shared 11 and 12, sorted because the list from
    // DWGDimensionGroups is compared element by element. For a radius this gives 10, 11, 12, 15.
    std::vector<int> groups = c.Record;
    groups.insert(groups.end(), {11, 12});
    std::sort(groups.begin(), groups.end());
    for (int group : groups) {
      SCOPED_TRACE(group);
      qtest::ExpectNear(qtest::DimensionPointOfGroup(*dimension, group), pointOf(n, group), 1e-9);
    }
    // The corpus comparison takes the same points.
    EXPECT_EQ(qtest::DWGDimensionGroups(dimension->GetDimType()), groups);
    if (c.Flags == dmtRotHorVert) {
      EXPECT_NEAR(dimension->GetDimRotation(), 30, 1e-9);
      EXPECT_EQ(dimension->GetAngle(), 0);  // the block is not turned
    }
    EXPECT_NEAR(dimension->GetTextRotation(), n * 5 + 0.5, 1e-9);
  }
}

}  // namespace dwgcomplex_test

namespace dwgcomplex_test {

// The picture is held in memory only, so the save has to write it to a file beside the drawing and
// make a definition for it. The test checks the written file, the records, and that the document
// is left as it was.
TEST(DWGComplexImage, AnImageWithoutADefinitionIsSavedAsAFileWithADefinitionOfItsOwn)
{
  qtest::TempDir dir;
  auto picture = qtest::NewDWGPicture();
  gfx::Bitmap bitmap(8, 6);
  bitmap.fill(0x00FF00);
  auto* image = qtest::AddEntityToModel(*picture, new TkvDXFImageEnt());
  image->SetImage(&bitmap);
  image->SetPoint(TFPoint{3, 4, 0});
  image->SetUVector(TFPoint{1, 0, 0});
  image->SetVVector(TFPoint{0, 1, 0});
  image->SetSize(TFPoint{8, 6, 0});
  image->SetColorCAD(TkvColorCAD{acIndexColor, 3, {}});

  picture->GetExtents();
  {
    TComplexWriter writer(picture.get());
    // Saved under a real file name, not into memory as in ComplexSave, because the picture's
    // folder takes its name from the drawing: plan.dwg leads to the folder plan.
    writer.SaveToFile(qtest::U(dir / "plan.dwg"));
    EXPECT_TRUE(writer.ImageDefList().empty());
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "plan" / "plan_2.BMP"));
  // Checked after the writer's block has ended: the definition made for the save is no longer
  // attached to the image, and its colour is 3 again although the file holds 7.
  EXPECT_EQ(image->GetImageDefExport(), nullptr);
  EXPECT_EQ(image->GetColorCAD().Color, 3u);

  const std::string text = qtest::ReadFileBytes(dir / "plan.dwg");
  TComplexFile file;
  file.Bytes.assign(text.begin(), text.end());
  // A second writer, used only to ask for the class numbers, since the first one is gone. The test
  // takes the numbers to be the same for both writers over this picture.
  TComplexWriter numbers(picture.get());
  file.Image = numbers.GetClassNumber(u"IMAGE");
  file.ImageDef = numbers.GetClassNumber(u"IMAGEDEF");
  file.Wipeout = numbers.GetClassNumber(u"WIPEOUT");
  file.MPolygon = numbers.GetClassNumber(u"MPOLYGON");
  const qtest::TDWGRecords records = ComplexRecords(file);
  const auto images = records.OfType(file.Image);
  const auto definitions = records.OfType(file.ImageDef);
  ASSERT_EQ(images.size(), 1u);
  ASSERT_EQ(definitions.size(), 1u);
  // The image record: colour 7, its picture's size, the definition made for the saved file.
  TdwgBitStream common = records.Data(*images[0]);
  (void)common.ReadBit();
  // The colour is read from the record's raw data, after the bit for no links, because
  // ComplexEntityData drops it along with the other common fields.
  EXPECT_EQ(common.ReadBS(), 7);
  EXPECT_EQ(ComplexOwnHandles(*images[0])[0], (TkvDWGHandle{definitions[0]->Handle, 5}));
  TdwgBitStream def = records.Data(*definitions[0]);
  EXPECT_EQ(def.ReadBL(), 0);
  // The definition's size is that of the bitmap in pixels, 8 by 6.
  const TF2DPoint size = def.Read2RD();
  EXPECT_EQ(size.X, 8);
  EXPECT_EQ(size.Y, 6);
  // The path is relative to the drawing and written with backslashes. It names the same file whose
  // existence was checked on disk above.
  EXPECT_EQ(qtest::DWGViewText(def), ".\\plan\\plan_2.BMP");

  // Our reader finds the image with its definition.
  TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
  plat::TMemoryStream stream(file.Bytes);
  dwg->loadFromStream(stream);
  auto kinds = ComplexModelKinds(*dwg);
  ASSERT_EQ(kinds[ceImageEnt].size(), 1u);
  auto* back = EntityAs<TkvDXFImageEnt>(kinds[ceImageEnt][0]);
  ASSERT_NE(back->ImageDef(), nullptr);
  EXPECT_EQ(back->ImageDef()->GetFileName(), u".\\plan\\plan_2.BMP");
  qtest::ExpectNear(back->GetPoint(), TFPoint{3, 4, 0});
}

}  // namespace dwgcomplex_test

namespace dwgcomplex_test {

// An R2000 spline edge holds no fit data: the save says once how many edges of how many hatches lost theirs (fit points
// or end tangents), and says nothing where no edge had any.
TEST(DWGComplexHatch, TheFitDataOfSplineEdgesIsReportedAsLeftOutOncePerDrawing)
{
  // Adds a spline from (0, 0) to (2, 0) and a line back to the start, so the path is closed. The
  // number of fit points and the tangents vary; the control points and knots stay the same, so
  // only the fit data can change the warning.
  const auto addSpline = [](Tkv2DBoundaryList* APath, int AFitPoints, bool ATangents) {
    auto* spline = new Tkv2DSpline();
    spline->SetDegree(2);
    for (double k : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}) spline->AddKnot(k);
    for (TF2DPoint p : {TF2DPoint{0, 0}, TF2DPoint{1, 2}, TF2DPoint{2, 0}}) spline->AddControl(p);
    // The points zigzag between Y 0 and Y 1. For this test only their number matters.
    for (int i = 0; i < AFitPoints; ++i) spline->AddFitPoint({i * 1.0, i % 2 * 1.0});
    if (ATangents) {
      spline->SetStartTangent({1, 1});
      spline->SetEndTangent({1, -1});
    }
    APath->Add(spline);
    auto* line = new Tkv2DLine();
    line->SetStartPoint({2, 0});
    line->SetEndPoint({0, 0});
    APath->Add(line);
  };
  // Each call makes a new writer, so the warnings belong to that save alone. Only those that
  // mention fit data are returned, which keeps other warnings from upsetting the comparison.
  const auto save = [](TkvCADImage& APicture) {
    APicture.GetExtents();
    TComplexWriter writer(&APicture);
    const std::vector<uint8_t> bytes = qtest::SaveDWG(writer);
    // No entity classes are passed because the drawing holds only hatches, whose record type is
    // fixed.
    EXPECT_TRUE(qtest::TDWGRecords(bytes).Check.Ok());
    std::vector<std::string> found;
    for (const UnicodeString& warning : writer.Warnings())
      if (UnicodeToUtf8(warning).find("fit data") != std::string::npos) found.push_back(UnicodeToUtf8(warning));
    return found;
  };
  auto picture = qtest::NewDWGPicture();
  // Returns the path list of a new hatch, so every call raises the number of hatches in the same
  // picture by one. The hatch without fit data from the first save is still there in the second.
  const auto addHatch = [&picture] {
    auto* hatch = qtest::AddEntityToModel(*picture, new TkvCADHatch());
    hatch->SetSolidFill(true);
    return hatch->AddBoundaryList(1);
  };
  addSpline(addHatch(), 0, false);  // control points only: nothing left out
  EXPECT_EQ(save(*picture), std::vector<std::string>{});

  // Two splines of this hatch and one of the next lose data, which gives the 3 edges of 2 hatches
  // in the message. The edge with tangents but no fit points counts too, while the first hatch
  // adds nothing.
  Tkv2DBoundaryList* both = addHatch();
  addSpline(both, 4, true);
  addSpline(both, 3, false);
  addSpline(addHatch(), 0, true);  // tangents alone
  // The result must be a list of exactly one message: three edges do not make three warnings.
  EXPECT_EQ(save(*picture),
            std::vector<std::string>{"the fit data (fit points and end tangents) of 3 spline edge(s) of 2 hatch(es) was "
                                     "left out: an R2000 DWG holds none (the edges keep their control points and knots)"});
}

TEST(DWGComplexHatch, AnMPolygonKeepsItsPolylinePathsFillColourAndOffset)
{
  auto picture = qtest::NewDWGPicture();
  auto* mpolygon = new TkvCADMPolygon();
  auto* path = new Tkv2DPolyline();
  const std::pair<TF2DPoint, double> vertices[] = {{{0, 0}, 0.0}, {{6, 0}, 0.5}, {{6, 4}, 0.0}};
  // Each vertex is added together with its bulge so that the two lists stay in step; the 0.5
  // belongs to the side from (6, 0) to (6, 4).
  for (const auto& [point, bulge] : vertices) {
    path->AddVertex(point);
    path->AddBulge(bulge);
  }
  path->SetClosed(true);
  mpolygon->AddBoundaryList(7)->Add(path);
  mpolygon->SetFillColor(TkvColorCAD{acIndexColor, 5, {}});
  mpolygon->SetOffset(TFPoint{1, 2, 0});
  mpolygon->SetAnnotatedBoundary(true);
  qtest::AddEntityToModel(*picture, mpolygon);

  const TComplexFile file = ComplexSave(*picture);
  // The annotated boundary switch has no place in an R2000 record: it is named.
  EXPECT_NE(std::find(file.Warnings.begin(), file.Warnings.end(),
                      "the annotated boundary switch of 1 MPOLYGON was left out: the version written holds none"),
            file.Warnings.end());
  const qtest::TDWGRecords records = ComplexRecords(file);
  // MPOLYGON has no fixed type, so its record is found by the class number that ComplexSave took
  // from the writer.
  ASSERT_EQ(records.OfType(file.MPolygon).size(), 1u);
  TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
  plat::TMemoryStream stream(file.Bytes);
  dwg->loadFromStream(stream);
  auto kinds = ComplexModelKinds(*dwg);
  ASSERT_EQ(kinds[ceMPolygon].size(), 1u);
  const auto* back = EntityAs<TkvCADMPolygon>(kinds[ceMPolygon][0]);
  EXPECT_TRUE(back->GetSolidFill());
  EXPECT_EQ(back->GetFillColor().Color, 5u);
  qtest::ExpectNear(back->GetOffset(), TFPoint{1, 2, 0});
  ASSERT_NE(back->BoundaryData(), nullptr);
  const Tkv2DBoundaryList* backPath = back->BoundaryData()->GetBoundary(0);
  ASSERT_NE(backPath, nullptr);
  // The path must come back as one polyline edge. Had the writer broken it into lines and arcs,
  // there would be three edges and the cast below would fail.
  ASSERT_EQ(backPath->Edges().size(), 1u);
  const auto* polyline = dynamic_cast<const Tkv2DPolyline*>(backPath->Edges()[0]);
  ASSERT_NE(polyline, nullptr);
  EXPECT_TRUE(polyline->GetClosed());
  ASSERT_EQ(polyline->GetVertexesCount(), 3);
  EXPECT_EQ(polyline->GetVertex(2).Y, 4);
  EXPECT_EQ(polyline->GetBulge(1), 0.5);
}

}  // namespace dwgcomplex_test

namespace dwgcomplex_test {

// Both polylines enter the save with handle 0. If their vertices or SEQENDs were looked up by the
// polyline's handle before it had one, the two would share an entry and one would get the other's
// records.
TEST(DWGComplexPolyline, PolylinesWithoutHandlesEachGetTheirOwnRecords)
{
  auto picture = qtest::NewDWGPicture();
  std::vector<TkvDXFPolyline*> polylines;
  for (int k = 0; k < 2; ++k) {
    auto* polyline = qtest::AddEntityToModel(*picture, new TkvDXFPolyline());
    for (int i = 0; i < 2; ++i) {
      auto* vertex = new TkvDXFVertex();
      vertex->SetPoint(TFPoint{double(i), double(k), 0});
      polyline->AddEntity(vertex);
    }
    // Cleared after the polyline was added to the model, so no handle given on the way in is left
    // when the save starts.
    polyline->SetHandle(0);
    polylines.push_back(polyline);
  }
  const TComplexFile file = ComplexSave(*picture);
  const qtest::TDWGRecords records = ComplexRecords(file);
  // Two complete runs of SEQEND, vertices and polyline, one after the other: neither polyline
  // lacks its children, and the runs are not mixed.
  EXPECT_EQ(ComplexStreamTypes(records, {6, 10, 15}), (std::vector<int>{6, 10, 10, 15, 6, 10, 10, 15}));
}

}  // namespace dwgcomplex_test
