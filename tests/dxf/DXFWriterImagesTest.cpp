// IMAGE, WIPEOUT, OLE2FRAME and MPOLYGON records, and images without a definition written as image files with
// definitions made for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "DXFWriterTestSupport.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvMPolygon.h"
#include "entities/DXFConvOle.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"

namespace dxfwriterimagestest {

using namespace dxftest;
using namespace dxfwritertest;

using TNames = std::vector<std::string>;

// An image showing a picture of its own (no definition), AWidth x AHeight pixels of one pixel each along U and V
// turned by AAngle degrees.
TkvDXFImageEnt* AddOwnImage(TkvCADImage& APicture, const gfx::Graphic& AGraphic, double AAngle, const TFPoint& AAt)
{
  auto* image = new TkvDXFImageEnt();
  image->SetImage(&AGraphic);
  const double a = AAngle * std::numbers::pi / 180;
  image->SetPoint(AAt);
  image->SetUVector(TFPoint{std::cos(a), std::sin(a), 0});
  image->SetVVector(TFPoint{-std::sin(a), std::cos(a), 0});
  image->SetSize(TFPoint{static_cast<double>(AGraphic.width()), static_cast<double>(AGraphic.height()), 0});
  return Add(APicture, image);
}

TEST(DXFWriterWipeout, AnOpenPolygonIsClosedWithItsFirstPoint)
{
  auto picture = NewWriterPicture();
  auto* open = new TkvCADWipeout();
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{4.0, 0.0}, std::pair{4.0, 3.0}, std::pair{0.0, 3.0}})
    open->AddPoint(x, y);
  open->SetClippingBoundaryType(ClippingBoundaryPolygonal);
  Add(*picture, open);
  auto* rectangle = new TkvCADWipeout();
  rectangle->AddPoint(0, 0);
  rectangle->AddPoint(4, 3);
  rectangle->SetClippingBoundaryType(ClippingBoundaryRectangular);
  Add(*picture, rectangle);
  const auto records = Records(EntitiesOf(*picture, acR2000), "WIPEOUT");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(ValuesOf(records[0], 100), (TNames{"AcDbEntity", "AcDbWipeout"}));
  EXPECT_EQ(ValueOf(records[0], 340), "0");
  EXPECT_EQ(ValueOf(records[0], 71), "2");
  EXPECT_EQ(ValueOf(records[0], 91), "5");
  EXPECT_EQ(ValuesOf(records[0], 14), (TNames{"0", "4", "4", "0", "0"}));
  EXPECT_EQ(ValuesOf(records[0], 24), (TNames{"0", "0", "3", "3", "0"}));
  EXPECT_EQ(ValueOf(records[1], 91), "2");
  // Before R14 the frame's outline.
  const auto r13 = EntitiesOf(*picture, acR13);
  EXPECT_TRUE(Records(r13, "WIPEOUT").empty());
  EXPECT_EQ(Records(r13, "POLYLINE").size(), 2u);
}

TEST(DXFWriterOle2Frame, HeaderAndDataInChunksOf32Bytes)
{
  auto picture = NewWriterPicture();
  auto* frame = new TkvDXFOle2Frame();
  frame->SetPoint(TFPoint{1, 8, 3});
  frame->SetPoint1(TFPoint{6, 2, 3});
  AnsiString data;
  for (int i = 0; i < 100; ++i) data += static_cast<char>(i * 7);
  frame->SetBinaryData(data);
  Add(*picture, frame);
  const auto records = Records(EntitiesOf(*picture, acR2000), "OLE2FRAME");
  ASSERT_EQ(records.size(), 1u);
  const auto& record = records[0];
  EXPECT_EQ(ValueOf(record, 90), "228");
  EXPECT_EQ(ValueOf(record, 30), "0");
  EXPECT_EQ(ValueOf(record, 31), "0");
  EXPECT_EQ(ValueOf(record, 1), "OLE");
  const TNames chunks = ValuesOf(record, 310);
  ASSERT_EQ(chunks.size(), 8u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(chunks[i].size(), 64u);
  EXPECT_EQ(chunks[7].size(), 8u);
  EXPECT_EQ(chunks[0].substr(0, 4), "8055");  // 0x5580, little-endian
  // The frame's bytes follow the header unchanged.
  std::string hex;
  for (size_t i = 4; i < 8; ++i) hex += chunks[i];
  static const char Hex[] = "0123456789ABCDEF";
  std::string expected;
  for (const char c : data) {
    expected += Hex[static_cast<uint8_t>(c) >> 4];
    expected += Hex[static_cast<uint8_t>(c) & 0xF];
  }
  EXPECT_EQ(hex, expected);
  EXPECT_TRUE(Records(EntitiesOf(*picture, acR13), "OLE2FRAME").empty());
}

TEST(DXFWriterImage, AnImageWithItsDefinition)
{
  auto picture = NewWriterPicture();
  TkvDXFConverter* doc = picture->GetConverter();
  auto* definition = EntityAs<TkvDXFImageDef>(
      doc->NewNamedEntity(doc->GetSection(csImageDefs), TkvDXFImageDef::StaticClass(), u"SITE"));
  definition->SetFileName(u"C:\\photos\\site plan.png");
  auto* image = new TkvDXFImageEnt();
  image->SetImageDef(definition);
  image->SetColorCAD(TkvColorCAD{acIndexColor, 3, {}});
  Add(*picture, image);
  const auto groups = Groups(Write(*picture, acR2000));
  const auto record = Records(Section(groups, "ENTITIES"), "IMAGE");
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(ValueOf(record[0], 62), "3");
  const auto objects = Section(groups, "OBJECTS");
  EXPECT_EQ(ValuesOf(Records(objects, "DICTIONARY")[0], 3).front(), "ACAD_IMAGE_DICT");
  const auto definitions = Records(objects, "IMAGEDEF");
  ASSERT_EQ(definitions.size(), 1u);
  // The definition has no handle of its own: the image refers to the one its record is given.
  ASSERT_EQ(definition->GetHandle(), 0u);
  EXPECT_NE(ValueOf(definitions[0], 5), "0");
  EXPECT_EQ(ValueOf(record[0], 340), ValueOf(definitions[0], 5));
  EXPECT_EQ(ValueOf(definitions[0], 330), ValueOf(Records(objects, "DICTIONARY")[0], 350));
  EXPECT_EQ(ValueOf(definitions[0], 1), "C:\\photos\\site plan.png");
  // No picture could be loaded: a size of 0.
  EXPECT_EQ(ValueOf(definitions[0], 10), "0");
}

TEST(DXFWriterImage, ImagesWithoutADefinitionBecomeImageFilesAtAnyAngle)
{
  qtest::TempDir dir;
  auto picture = NewWriterPicture();
  gfx::Bitmap bitmap(8, 6);
  bitmap.fill(0x00FF00);
  gfx::PngGraphic png;
  png.assign(gfx::Bitmap(5, 4, gfx::pf32bit));
  TkvDXFImageEnt* straight = AddOwnImage(*picture, bitmap, 0, TFPoint{0, 0, 0});
  TkvDXFImageEnt* turned = AddOwnImage(*picture, png, 30, TFPoint{20, 0, 0});
  straight->SetColorCAD(TkvColorCAD{acIndexColor, 3, {}});
  auto* empty = new TkvDXFImageEnt();  // no picture: nothing, and no error
  Add(*picture, empty);

  TkvCADtoDXF writer(picture.get());
  writer.SetVersion(acR2000);
  writer.SetConverImageToOLE(true);  // no OLE here: files all the same
  EXPECT_EQ(writer.GetImageExportKind(straight, 1), 2);
  EXPECT_EQ(writer.GetImageExportKind(turned, 1), 2);
  EXPECT_EQ(writer.GetImageExportKind(turned, -1), 1);
  writer.SaveToFile(dir / "plan.dxf");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "plan" / "plan_2.BMP"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "plan" / "plan_3.PNG"));
  // The images forgot the definitions made for them, which the writer freed.
  EXPECT_EQ(straight->GetImageDefExport(), nullptr);
  EXPECT_TRUE(writer.ImageDefList().empty());
  EXPECT_EQ(straight->GetColorCAD().Color, 3u);

  const auto groups = Groups(qtest::ReadFileBytes(dir / "plan.dxf"));
  const auto images = Records(Section(groups, "ENTITIES"), "IMAGE");
  ASSERT_EQ(images.size(), 2u);
  const auto definitions = Records(Section(groups, "OBJECTS"), "IMAGEDEF");
  ASSERT_EQ(definitions.size(), 2u);
  const char* files[] = {".\\plan\\plan_2.BMP", ".\\plan\\plan_3.PNG"};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(ValueOf(images[i], 62), "7");
    EXPECT_EQ(ValueOf(images[i], 340), ValueOf(definitions[i], 5));
    EXPECT_EQ(ValueOf(definitions[i], 1), files[i]);
  }
  EXPECT_EQ(ValueOf(definitions[0], 10), "8");
  EXPECT_EQ(ValueOf(definitions[0], 20), "6");
  EXPECT_EQ(ValueOf(images[0], 13), "8");
  EXPECT_EQ(ValueOf(images[1], 11), DXFFormatDouble(std::cos(std::numbers::pi / 6)));
  const TNames entries = ValuesOf(Records(Section(groups, "OBJECTS"), "DICTIONARY")[0], 3);
  EXPECT_EQ(entries.front(), "ACAD_IMAGE_DICT");

  // To a stream that is no file an image without a definition cannot go: the writer says so.
  plat::TMemoryStream memory;
  EXPECT_THROW(writer.SaveToStream(memory), plat::EWriteError);
}

TEST(DXFWriterMPolygon, FillColourOffsetPixelSizeAndGradientGroupsByVersion)
{
  auto picture = NewWriterPicture();
  auto* mpolygon = new TkvCADMPolygon();
  auto* polyline = new Tkv2DPolyline();
  for (const TF2DPoint& p : {TF2DPoint{0, 0}, TF2DPoint{4, 0}, TF2DPoint{4, 4}}) polyline->AddVertex(p);
  polyline->SetClosed(true);
  mpolygon->AddBoundaryList(2)->Add(polyline);
  mpolygon->SetFillColor(TkvColorCAD{acIndexColor, 5, {}});
  mpolygon->SetOffset(TFPoint{2, 3, 0});
  mpolygon->SetSolidFill(true);
  Add(*picture, mpolygon);
  const auto gradientWarned = [](const std::vector<std::string>& AWarnings) {
    return std::any_of(AWarnings.begin(), AWarnings.end(), [](const std::string& AWarning) {
      return AWarning.find("the gradient data of 1 MPOLYGON were left out: the version written holds none") !=
             std::string::npos;
    });
  };
  // The fill colour is group 63 in every version; an MPOLYGON whose record gave no gradient data and no pixel size
  // gets neither.
  std::vector<std::string> warnings;
  const auto r2000 = Records(EntitiesOf(*picture, acR2000, &warnings), "MPOLYGON");
  ASSERT_EQ(r2000.size(), 1u);
  EXPECT_EQ(ValuesOf(r2000[0], 100), (TNames{"AcDbEntity", "AcDbMPolygon"}));
  EXPECT_EQ(ValuesOf(r2000[0], 70).front(), "1");
  EXPECT_EQ(ValueOf(r2000[0], 71), "1");  // solid
  EXPECT_EQ(ValueOf(r2000[0], 63), "5");
  EXPECT_FALSE(HasCode(r2000[0], 94));
  EXPECT_EQ(ValueOf(r2000[0], 11), "2");
  EXPECT_EQ(ValueOf(r2000[0], 21), "3");
  EXPECT_EQ(ValueOf(r2000[0], 99), "0");
  EXPECT_FALSE(HasCode(r2000[0], 97));
  EXPECT_FALSE(HasCode(r2000[0], 47));
  EXPECT_FALSE(HasCode(r2000[0], 450));
  EXPECT_FALSE(gradientWarned(warnings));
  const auto r2004 = Records(EntitiesOf(*picture, acR2004), "MPOLYGON");
  ASSERT_EQ(r2004.size(), 1u);
  EXPECT_EQ(ValueOf(r2004[0], 63), "5");
  EXPECT_FALSE(HasCode(r2004[0], 94));
  EXPECT_FALSE(HasCode(r2004[0], 450));

  // A pixel size goes out in every version; gradient data of an MPOLYGON that is no gradient (450 0) from R2004, with
  // as many colours as its record gave, and before R2004 they are left out with a warning.
  mpolygon->SetPixelSize(2.5);
  mpolygon->SetGradientColorCount(0);
  mpolygon->SetGradientTint(0.5);
  warnings.clear();
  const auto given2000 = Records(EntitiesOf(*picture, acR2000, &warnings), "MPOLYGON");
  ASSERT_EQ(given2000.size(), 1u);
  EXPECT_EQ(ValueOf(given2000[0], 47), "2.5");
  EXPECT_FALSE(HasCode(given2000[0], 450));
  EXPECT_TRUE(gradientWarned(warnings));
  const auto given2004 = Records(EntitiesOf(*picture, acR2004), "MPOLYGON");
  ASSERT_EQ(given2004.size(), 1u);
  EXPECT_EQ(ValueOf(given2004[0], 47), "2.5");
  EXPECT_EQ(ValueOf(given2004[0], 450), "0");
  EXPECT_EQ(ValueOf(given2004[0], 462), "0.5");
  EXPECT_EQ(ValueOf(given2004[0], 453), "0");
  EXPECT_FALSE(HasCode(given2004[0], 421));

  // An annotated boundary (73 1) goes out after the pattern's kind, in every version, and reads back; the path's own
  // 73 (closed) stays the first.
  EXPECT_EQ(ValuesOf(given2004[0], 73), (TNames{"1"}));
  mpolygon->SetAnnotatedBoundary(true);
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    const auto annotated = Records(EntitiesOf(*picture, version), "MPOLYGON");
    ASSERT_EQ(annotated.size(), 1u);
    EXPECT_EQ(ValuesOf(annotated[0], 73), (TNames{"1", "1"}));
    const auto& groups = annotated[0];
    const auto at = [&](int ACode, int AFrom) {
      for (size_t i = static_cast<size_t>(AFrom); i < groups.size(); ++i)
        if (groups[i].Code == ACode) return static_cast<int>(i);
      return -1;
    };
    EXPECT_EQ(at(73, at(76, 0)), at(76, 0) + 1);
    const TObjectPtr<TkvCADImage> back = dxftest::ThroughDXF(*picture, version);
    const TkvDXFEntity* model = back->GetConverter()->GetSection(csEntities);
    const TkvCADMPolygon* read = nullptr;
    for (int i = 0; model && i < model->GetCount() && !read; ++i) read = EntityAs<TkvCADMPolygon>(model->GetEntity(i));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->GetAnnotatedBoundary());
  }
}

}  // namespace dxfwriterimagestest
