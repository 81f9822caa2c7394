// Image definitions load their pictures: Windows paths through the path resolver against the drawing's folder,
// network paths only from there, BMP files packed as they are, failures leaving the picture empty, and web pictures
// through the bounded download and a temporary file that is gone afterwards.
#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedEnv.h"

namespace image_load_test {

using imagetest::ImgAddDefinition;
using imagetest::ImgAddImage;
using imagetest::ImgDrawingFiledAs;

// A Windows path whose folders do not exist here finds the file beside the drawing by its name, in any letter case;
// a network path is never tried where it points, only beside the drawing.
TEST(ImageLoad, WindowsAndNetworkPathsResolveBesideTheDrawing)
{
  qtest::TempDir folder;
  imagetest::ImgWritePng(folder / "site.png", 3, 2);
  auto doc = ImgDrawingFiledAs(folder / "plan.dxf");
  for (const char16_t* name : {u"C:\\PLANS\\Site.PNG", u"\\\\server\\share\\site.png", u"site.png", u"SITE.png"}) {
    SCOPED_TRACE(UnicodeToUtf8(name));
    TkvDXFImageDef* definition = ImgAddDefinition(doc.get(), name, name);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->GetSize(), (TFPoint{3, 2, 0}));
    EXPECT_NE(dynamic_cast<const gfx::PngGraphic*>(definition->GetPicture()->GetGraphic()), nullptr);
  }
  // Without the file beside the drawing, the network path loads nothing.
  std::filesystem::remove(folder / "site.png");
  TkvDXFImageDef* missing = ImgAddDefinition(doc.get(), u"Gone", u"\\\\server\\share\\site.png");
  EXPECT_EQ(missing->GetPicture()->GetGraphic(), nullptr);
}

// A drawing without a folder resolves no relative names: the process's working folder is never used.
TEST(ImageLoad, RelativeNamesNeedTheDrawingsFolder)
{
  qtest::TempDir folder;
  imagetest::ImgWritePng(folder / "site.png", 3, 2);
  auto doc = entitiestest::NewDrawing();
  TkvDXFImageDef* relative = ImgAddDefinition(doc.get(), u"Relative", u"site.png");
  EXPECT_EQ(relative->GetPicture()->GetGraphic(), nullptr);
  TkvDXFImageDef* absolute = ImgAddDefinition(doc.get(), u"Absolute", qtest::U(folder / "site.png"));
  EXPECT_EQ(absolute->GetSize(), (TFPoint{3, 2, 0}));
}

// Pictures that do not load leave the definition and its images empty, and the drawing loads on.
TEST(ImageLoad, FailingPicturesLeaveTheImageEmpty)
{
  qtest::TempDir folder;
  imagetest::ImgWriteBytes(folder / "damaged.png", std::string("\x89PNG\r\n\x1a\n garbage", 17));
  imagetest::ImgWriteBytes(folder / "drawing.emf", std::string(64, '\x01'));
  imagetest::ImgWriteBytes(folder / "empty.jpg", "");
  std::filesystem::create_directory(folder / "folder.png");
  auto doc = ImgDrawingFiledAs(folder / "plan.dxf");
  for (const char16_t* name : {u"damaged.png", u"drawing.emf", u"empty.jpg", u"folder.png", u"missing.jpg"}) {
    SCOPED_TRACE(UnicodeToUtf8(name));
    TkvDXFImageDef* definition = ImgAddDefinition(doc.get(), name, name);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->GetPicture()->GetGraphic(), nullptr);
    EXPECT_EQ(definition->GetSize(), (TFPoint{0, 0, 0}));
    TkvDXFImageEnt* image = ImgAddImage(doc.get(), definition);
    EXPECT_EQ(image->GetPicture(), nullptr);
    EXPECT_EQ(image->ImageDef(), definition);
  }
}

// A 1-bit BMP above the pixel limit of 32-bit bitmaps loads packed as it is.
TEST(ImageLoad, OneBitBmpStaysPacked)
{
  qtest::TempDir folder;
  {
    TkvBitmap large = imagetest::ImgBitmap(8200, 8200, pf1bit);  // 67,240,000 pixels, 8.4 MB packed
    large.saveToFile(folder / "scan.bmp");
  }
  auto doc = ImgDrawingFiledAs(folder / "plan.dxf");
  TkvDXFImageDef* definition = ImgAddDefinition(doc.get(), u"Scan", u"scan.bmp");
  const auto* bitmap = dynamic_cast<const TkvBitmap*>(definition->GetPicture()->GetGraphic());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->GetPixelFormat(), pf1bit);
  EXPECT_EQ(bitmap->width(), 8200);
  TkvDXFImageEnt* image = ImgAddImage(doc.get(), definition);
  EXPECT_TRUE(image->IsMonoChrome());
}

// A definition loads again when its file name changes, and keeps nothing of the file before.
TEST(ImageLoad, AnotherFileNameLoadsAgain)
{
  qtest::TempDir folder;
  imagetest::ImgWritePng(folder / "a.png", 3, 2);
  imagetest::ImgWritePng(folder / "b.png", 5, 4);
  auto doc = ImgDrawingFiledAs(folder / "plan.dxf");
  TkvDXFImageDef* definition = ImgAddDefinition(doc.get(), u"Def", u"a.png");
  EXPECT_EQ(definition->GetSize(), (TFPoint{3, 2, 0}));
  definition->SetFileName(u"b.png");
  doc->Loads(definition);
  EXPECT_EQ(definition->GetSize(), (TFPoint{5, 4, 0}));
  definition->SetFileName(u"gone.png");
  doc->Loads(definition);
  EXPECT_EQ(definition->GetPicture()->GetGraphic(), nullptr);
}

// A "www." address is fetched over http; the temporary file it is loaded from is gone afterwards, and a failed
// download leaves the image empty.
TEST(ImageLoad, WebPicturesThroughATemporaryFile)
{
  qtest::TempDir source, temporary;
  imagetest::ImgWritePng(source / "site.png", 7, 5);
  qtest::LoopbackHttpServer server;
  server.On("/maps/site.png", qtest::LoopbackHttpServer::Ok(qtest::ReadFileBytes(source / "site.png"), "image/png"));
  const qtest::ScopedEnv tmpdir("TMPDIR", temporary.Path().string());

  auto doc = entitiestest::NewDrawing();
  const std::string address = "www.localhost:" + std::to_string(server.Port()) + "/maps/";
  TkvDXFImageDef* web = ImgAddDefinition(doc.get(), u"Web", Utf8ToUnicode(address + "site.png"));
  EXPECT_EQ(web->GetSize(), (TFPoint{7, 5, 0}));
  EXPECT_EQ(web->EntName(), u"site");
  TkvDXFImageEnt* image = ImgAddImage(doc.get(), web);
  ASSERT_NE(image->GetPicture(), nullptr);
  EXPECT_EQ(imagetest::ImgFileCount(temporary.Path()), 0);

  TkvDXFImageDef* failed = ImgAddDefinition(doc.get(), u"Missing", Utf8ToUnicode(address + "missing.png"));
  EXPECT_EQ(failed->GetPicture()->GetGraphic(), nullptr);
  EXPECT_EQ(ImgAddImage(doc.get(), failed)->GetPicture(), nullptr);
  EXPECT_EQ(imagetest::ImgFileCount(temporary.Path()), 0);
  EXPECT_EQ(server.Requests(), 2);

  // An https address is a file path here: nothing is fetched.
  ImgAddDefinition(doc.get(), u"Secure", Utf8ToUnicode("https://localhost:" + std::to_string(server.Port()) +
                                                        "/maps/site.png"));
  EXPECT_EQ(server.Requests(), 2);
}

}  // namespace image_load_test
