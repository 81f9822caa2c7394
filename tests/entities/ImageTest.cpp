// Image definitions and images in memory: web addresses, names, export modes, the shared picture and its lifetimes,
// the reduced drawing bitmaps, quarter turns, the GDI+ image and the export tiles.
#include <cmath>

#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "document/DXFConvEntitySample.h"
#include "document/DXFConvGroups.h"
#include "entities/DXFConvImageVars.h"
#include "foundation/kvFunctionGeometry.h"

namespace image_test {

using entitiestest::NewDrawing;

TEST(Image, WebAddressesStartWithTheirSchemeOrWww)
{
  const struct {
    const char16_t* Path;
    bool Url;
  } cases[] = {{u"http://example.com/a.png", true}, {u"www.example.com/a.png", true},
               {u"https://example.com/a.png", false}, {u"HTTP://example.com/a.png", false},
               {u"WWW.example.com/a.png", false},   {u"C:\\www.example\\a.png", false},
               {u"ftp://example.com/a.png", false}, {u"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsURLPath(c.Path), c.Url) << UnicodeToUtf8(c.Path);
}

TEST(Image, DefinitionNamesComeFromTheFileName)
{
  const struct {
    const char16_t* FileName;
    const char16_t* Name;
    const char16_t* Expected;
  } cases[] = {{u"C:\\plans\\plan.tif", u"", u"plan"},
               {u"http://example.com/maps/site.v2.png", u"", u"site.v2"},
               {u"www.example.com/logo", u"", u"logo"},
               {u".\\image1.jpg", u"", u"image1"},
               {u"", u"Survey", u"Survey"},
               {u"", u"", u"IMAGEDEF"}};
  for (const auto& c : cases) {
    TObjectPtr<TkvDXFImageDef> definition(new TkvDXFImageDef());
    definition->SetFileName(c.FileName);
    definition->SetName(c.Name);
    EXPECT_EQ(definition->EntName(), c.Expected) << UnicodeToUtf8(c.FileName);
  }
}

TEST(Image, CleanExtensionsOfResourceNames)
{
  EXPECT_EQ(CleanPictureExtension(u"site.PNG"), u"png");
  EXPECT_EQ(CleanPictureExtension(u"a.b.jpeg?size=2"), u"jpeg");
  EXPECT_EQ(CleanPictureExtension(u"site./png"), u"");
  EXPECT_EQ(CleanPictureExtension(u"noextension"), u"");
  EXPECT_EQ(CleanPictureExtension(u"long.abcdefghijkl"), u"abcdefgh");
}

// The export mode by definition, file index, the directions of the sides and the OLE switch.
TEST(Image, ExportModes)
{
  auto doc = NewDrawing();
  TkvDXFImageDef* definition = EntityAs<TkvDXFImageDef>(doc->GetOrCreateNamedItem(u"Def", csImageDefs));
  ASSERT_NE(definition, nullptr);
  const double turn30 = std::cos(qtest::kPi / 6), half = 0.5;
  const struct {
    bool WithDefinition;
    int FileIndex;
    TFPoint U, V;
    bool ToOLE;
    int Mode;
  } cases[] = {
      {true, 3, {1, 0, 0}, {0, 1, 0}, true, 0},           {false, -1, {1, 0, 0}, {0, 1, 0}, false, 1},
      {false, 0, {turn30, half, 0}, {-half, turn30, 0}, true, 2}, {false, 0, {0, 2, 0}, {-2, 0, 0}, true, 1},
      {false, 0, {0, 2, 0}, {-2, 0, 0}, false, 2},        {false, 2, {-1, 0, 0}, {0, -1, 0}, true, 1},
      {false, 2, {1, 0, 0}, {turn30, half, 0}, true, 2},
  };
  for (const auto& c : cases) {
    TObjectPtr<TkvDXFImageEnt> image(new TkvDXFImageEnt());
    image->SetPoint({5, 7, 0});
    image->SetSize({640, 480, 1});
    image->SetUVector(c.U);
    image->SetVVector(c.V);
    if (c.WithDefinition) image->SetImageDef(definition);
    EXPECT_EQ(GetImageExportMode(image.get(), c.FileIndex, c.ToOLE), c.Mode)
        << c.FileIndex << " U " << c.U.X << "," << c.U.Y;
    image->SetImageDef(nullptr);
  }
}

// The definition's picture is shared: every image shows it, the definition knows its images, and whichever goes
// first, nothing dangles.
TEST(Image, DefinitionPictureIsSharedAndLetGo)
{
  auto doc = NewDrawing();
  auto* definition = EntityAs<TkvDXFImageDef>(doc->GetOrCreateNamedItem(u"Def", csImageDefs));
  ASSERT_NE(definition, nullptr);
  TkvBitmap bitmap = imagetest::ImgBitmap(64, 32, pf1bit);
  definition->GetPicture()->AssignGraphic(&bitmap);
  EXPECT_EQ(definition->GetSize(), (TFPoint{64, 32, 0}));

  TkvDXFImageEnt* first = imagetest::ImgAddImage(doc.get(), definition);
  TkvDXFImageEnt* second = imagetest::ImgAddImage(doc.get(), definition, {100, 0, 0});
  EXPECT_EQ(first->GetPicture(), definition->GetPicture());
  EXPECT_EQ(second->GetPicture(), definition->GetPicture());
  EXPECT_FALSE(first->OwnsPicture());
  EXPECT_TRUE(first->IsMonoChrome());
  EXPECT_EQ(first->GetTransparentColor(), 0xFFFFFFu);
  EXPECT_EQ(first->EntName(), u"IMAGEENT 64 x 32");
  ASSERT_EQ(definition->References().size(), 2u);

  // A copy shows the same picture and joins the references; freeing it leaves them again.
  {
    TObjectPtr<TkvDXFImageEnt> copy(new TkvDXFImageEnt());
    copy->AssignEntity(first);
    EXPECT_EQ(copy->GetPicture(), definition->GetPicture());
    EXPECT_EQ(definition->References().size(), 3u);
  }
  EXPECT_EQ(definition->References().size(), 2u);

  // A picture of its own: the definition stays set, its picture is no longer shown.
  TkvBitmap own = imagetest::ImgBitmap(8, 8, pf24bit);
  second->SetImage(&own);
  EXPECT_TRUE(second->OwnsPicture());
  EXPECT_EQ(second->ImageDef(), definition);
  EXPECT_FALSE(second->IsMonoChrome());

  // The definition freed first: both images let it go and show nothing of it.
  TkvDXFGroup* definitions = doc->GetSection(csImageDefs);
  ASSERT_TRUE(definitions->RemoveEntity(definition));
  FreeObject(definition);
  EXPECT_EQ(first->GetImageDef(), nullptr);
  EXPECT_EQ(first->GetPicture(), nullptr);
  EXPECT_EQ(second->GetImageDef(), nullptr);
  EXPECT_EQ(second->GetPicture(), nullptr);
}

// A definition that no container owns lives as long as an image holds it.
TEST(Image, UnownedDefinitionGoesWithItsLastImage)
{
  TkvDXFImageDef* definition = new TkvDXFImageDef();
  TObjectPtr<TkvDXFImageEnt> image(new TkvDXFImageEnt());
  image->SetImageDef(definition);
  ASSERT_EQ(image->ImageDef(), definition);
  EXPECT_EQ(definition->References().size(), 1u);
  image.reset();  // the last holder frees the definition: the leak check would report it otherwise
}

// A reader's placeholder is resolved to the definition of that handle in IMAGEDEFS; another object is refused.
TEST(Image, PlaceholderDefinitionIsResolved)
{
  auto doc = NewDrawing();
  auto* definition = EntityAs<TkvDXFImageDef>(doc->GetOrCreateNamedItem(u"Def", csImageDefs));
  ASSERT_NE(definition, nullptr);
  ASSERT_NE(definition->GetHandle(), 0u);
  TObjectPtr<TkvLinkObject> link(new TkvLinkObject(lodtHandle, definition->GetHandle()));
  TObjectPtr<TkvDXFImageEnt> image(new TkvDXFImageEnt());
  image->SetImageDef(link.get());
  EXPECT_EQ(image->GetImageDef(), link.get());
  EXPECT_EQ(image->ImageDef(), nullptr);
  image->ResolveLinks(doc.get());
  EXPECT_EQ(image->ImageDef(), definition);
  EXPECT_EQ(definition->References().size(), 1u);

  image->SetImageDef(doc->LayerByName(u"0"));
  EXPECT_EQ(image->GetImageDef(), nullptr);
  EXPECT_TRUE(definition->References().empty());
}

// The reduced drawing bitmaps: 1-bit pictures by a quarter or an eighth, others with the longer side 4096, and
// nothing for pictures up to 1.2 x 16777216 pixels.
TEST(Image, DrawBitmapSizes)
{
  const struct {
    int Width, Height;
    TPixelFormat Format;
    int ScaleMode;
    int ExpectedMode, ExpectedWidth, ExpectedHeight;  // 0 x 0: no bitmap
  } cases[] = {
      {12000, 8000, pf1bit, 4, 4, 3000, 2000}, {12000, 8000, pf1bit, 8, 8, 1500, 1000},
      {12000, 8000, pf1bit, 0, 0, 0, 0},       {6000, 4000, pf24bit, 4, 0, 4096, 2730},
      {4000, 4000, pf24bit, 4, 0, 0, 0},       {4000, 4000, pf1bit, 4, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " mode " + std::to_string(c.ScaleMode));
    TObjectPtr<TkvDXFImageEnt> image(new TkvDXFImageEnt());
    {
      const TkvBitmap bitmap = imagetest::ImgBitmap(c.Width, c.Height, c.Format);
      image->SetImage(&bitmap);
    }
    image->SetTransparency(true);
    image->UpdateDrawBitmap(c.ScaleMode);
    EXPECT_EQ(image->GetScaleMode(), c.ExpectedMode);
    const TkvBitmap* reduced = image->GetDrawBitmap();
    if (c.ExpectedWidth == 0) {
      EXPECT_EQ(reduced, nullptr);
      continue;
    }
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(reduced->width(), c.ExpectedWidth);
    EXPECT_EQ(reduced->height(), c.ExpectedHeight);
    // The reduction keeps the depth of the picture: a 1-bit picture stays 1-bit, packed.
    EXPECT_EQ(reduced->GetPixelFormat(), c.Format);
    EXPECT_TRUE(reduced->transparent());
  }
}

// A quarter turn: the pixels turn clockwise as shown, U and V counter-clockwise, the centre stays, and every pixel
// is shown where it was.
TEST(Image, RotateImageTurnsByQuarterTurnsOnly)
{
  TObjectPtr<TkvDXFImageEnt> image(new TkvDXFImageEnt());
  TkvBitmap bitmap = imagetest::ImgBitmap(4, 2, pf24bit);
  bitmap.GetScanLine(0)[2] = 0xFF;  // the top-left pixel red (blue, green, red bytes)
  image->SetImage(&bitmap);
  image->SetPoint({10, 20, 0});
  image->SetSize({4, 2, 1});
  image->SetClippingBoundaryType(ClippingBoundaryRectangular);
  image->AddPoint(-0.5, -0.5);
  image->AddPoint(3.5, 1.5);
  const TFPoint centre = MidPoint(image->GetPoint1(), image->GetPoint2());
  const TFPoint redPixel = image->PixelToDrawing({0, 0});

  EXPECT_FALSE(image->RotateImage(nullptr, 45));
  EXPECT_EQ(image->GetUVector(), (TFPoint{1, 0, 0}));
  EXPECT_EQ(image->GetPicture()->Width(), 4);

  ASSERT_TRUE(image->RotateImage(nullptr, 450));
  qtest::ExpectNear(image->GetUVector(), {0, 1, 0});
  qtest::ExpectNear(image->GetVVector(), {-1, 0, 0});
  qtest::ExpectNear(image->GetSize(), {2, 4, 1});
  qtest::ExpectNear(MidPoint(image->GetPoint1(), image->GetPoint2()), centre);
  qtest::ExpectNear(image->GetPoint(), {14, 20, 0});
  const auto* turned = dynamic_cast<const TkvBitmap*>(image->GetPicture()->GetGraphic());
  ASSERT_NE(turned, nullptr);
  ASSERT_EQ(turned->width(), 2);
  ASSERT_EQ(turned->height(), 4);
  EXPECT_EQ(turned->GetScanLine(0)[3 + 2], 0xFF);  // now the top-right pixel
  qtest::ExpectNear(image->PixelToDrawing({1, 0}), redPixel);
  // The rectangular clip follows the new width.
  EXPECT_EQ(image->GetClipPoint(1).X, 1.5);
  EXPECT_EQ(image->GetClipPoint(1).Y, 3.5);
}

// An image showing its definition's picture turns a copy: the definition and its other images keep theirs.
TEST(Image, RotateImageTurnsAnOwnCopy)
{
  auto doc = NewDrawing();
  auto* definition = EntityAs<TkvDXFImageDef>(doc->GetOrCreateNamedItem(u"Def", csImageDefs));
  TkvBitmap bitmap = imagetest::ImgBitmap(6, 3, pf8bit);
  definition->GetPicture()->AssignGraphic(&bitmap);
  TkvDXFImageEnt* turned = imagetest::ImgAddImage(doc.get(), definition);
  TkvDXFImageEnt* other = imagetest::ImgAddImage(doc.get(), definition);
  ASSERT_TRUE(turned->RotateImage(doc.get(), -90));
  EXPECT_TRUE(turned->OwnsPicture());
  EXPECT_EQ(turned->GetPicture()->Width(), 3);
  EXPECT_EQ(definition->GetPicture()->Width(), 6);
  EXPECT_EQ(other->GetPicture(), definition->GetPicture());
  // Loaded again with the document: the frame covers what it covered, 6 wide and 3 high.
  const TFRect box = turned->GetBox();
  EXPECT_NEAR(box.Right - box.Left, 6, 1e-9);
  EXPECT_NEAR(box.Top - box.Bottom, 3, 1e-9);
}

// The GDI+ image is made from the picture as a bitmap; a 1-bit picture drawn through another raster operation gets
// the white-black colour table in the GDI+ copy only.
TEST(Image, GdiPlusImageFromThePicture)
{
  TObjectPtr<TkvDXFImageEnt> image(new TkvDXFImageEnt());
  image->CreateGDIPImage();
  EXPECT_EQ(image->GetGDIPImage(), nullptr);

  gfx::Bitmap raster(5, 3);
  image->SetImage(&raster);
  image->CreateGDIPImage();
  ASSERT_NE(image->GetGDIPImage(), nullptr);
  EXPECT_NE(dynamic_cast<const TkvBitmap*>(image->GetPicture()->GetGraphic()), nullptr);
  ASSERT_NE(image->GetGDIPImage()->NativeImage(), nullptr);
  EXPECT_EQ(image->GetGDIPImage()->NativeImage()->width(), 5);

  TkvBitmap mono = imagetest::ImgBitmap(8, 2, pf1bit);
  const gfx::TColor colors[] = {gfx::clBlack, gfx::clWhite};
  mono.SetColors(colors);
  mono.SetROP(0x88);  // SRCAND
  image->SetImage(&mono);
  image->CreateGDIPImage();
  ASSERT_NE(image->GetGDIPImage(), nullptr);
  // Rows of zeros are index 0: white in the GDI+ copy, while the picture keeps black at index 0.
  EXPECT_EQ(image->GetGDIPImage()->NativeImage()->pixel(0, 0), gfx::clWhite);
  std::vector<gfx::TColor> kept;
  ASSERT_EQ(dynamic_cast<const TkvBitmap*>(image->GetPicture()->GetGraphic())->GetColors(kept), 2);
  EXPECT_EQ(kept[0], gfx::clBlack);
}

// The direct export cuts a picture embedded as OLE frames into tiles: one point per tile in the image's own group.
TEST(Image, ExportTilesFormAnOwnedGroup)
{
  auto doc = NewDrawing();
  TObjectPtr<TkvDXFImageEnt> image(new TkvDXFImageEnt());
  EXPECT_EQ(image->TileCount(), 0);
  {
    // 27 MB of pixels: four pieces of at most 7 MB, two by two tiles.
    const TkvBitmap bitmap = imagetest::ImgBitmap(3000, 3000, pf24bit);
    image->SetImage(&bitmap);
  }
  const int tiles = image->TileCount();
  EXPECT_EQ(tiles, 4);
  // Written as a file of its own: no group.
  image->SetDirectExportImageFileIndex(0);
  EXPECT_FALSE(image->HasSubEntityGroup());
  // Embedded as OLE frames (no file index).
  image->SetDirectExportImageFileIndex(-1);
  ASSERT_TRUE(image->HasSubEntityGroup());
  ASSERT_TRUE(image->RebuildSubEntityGroup(doc.get()));
  const TkvDXFGroup* group = image->GetSubEntityGroup();
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->GetCount(), tiles);
  for (int i = 0; i < tiles; ++i) {
    EXPECT_EQ(group->GetEntity(i)->GetEntType(), cePoint);
    EXPECT_NE(group->GetEntity(i)->GetHandle(), 0u);
  }
  // Freed with the image (the leak check would report the points otherwise).
}

TEST(Image, RasterVariablesCarryQualityAndUnits)
{
  TObjectPtr<TkvCADRasterVariables> variables(new TkvCADRasterVariables());
  EXPECT_TRUE(variables->GetDisplayFrame());
  EXPECT_FALSE(variables->GetImageDisplayQuality());
  EXPECT_EQ(variables->GetUnitsForInsertingImages(), 0);
  variables->SetDisplayFrame(false);
  variables->SetImageDisplayQuality(true);
  variables->SetUnitsForInsertingImages(4);
  TObjectPtr<TkvCADRasterVariables> copy(new TkvCADRasterVariables());
  copy->AssignEntity(variables.get());
  EXPECT_FALSE(copy->GetDisplayFrame());
  EXPECT_TRUE(copy->GetImageDisplayQuality());
  EXPECT_EQ(copy->GetUnitsForInsertingImages(), 4);
}

TEST(Image, PropertiesSampleHoldsABackgroundImage)
{
  auto doc = NewDrawing();
  TkvDXFImageEnt* image = imagetest::ImgAddImage(doc.get(), nullptr);
  TObjectPtr<TkvDXFEntitySample> sample(new TkvDXFEntitySample());
  sample->SetBackGroundImage(image);
  EXPECT_EQ(sample->GetBackGroundImage(), image);
}

}  // namespace image_test
