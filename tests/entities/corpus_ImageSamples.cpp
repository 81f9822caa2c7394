// The pictures of the sample drawing images.dxf load as its definitions name them (".\image1.jpg" and so on) for a
// drawing filed in their folder.
#include <gtest/gtest.h>

#include "ImageTestSupport.h"

namespace image_samples_test {

TEST(ImageSamples, DefinitionsOfTheImagesSampleLoadBesideIt)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::filesystem::path folder = samples / "ezdxf-examples" / "image";
  ASSERT_TRUE(std::filesystem::is_regular_file(folder / "image1.jpg"));
  auto doc = imagetest::ImgDrawingFiledAs(folder / "images.dxf");

  TkvDXFImageDef* jpeg = imagetest::ImgAddDefinition(doc.get(), u"image1", u".\\image1.jpg");
  EXPECT_EQ(jpeg->GetSize(), (TFPoint{1000, 667, 0}));
  EXPECT_NE(dynamic_cast<const gfx::JpegGraphic*>(jpeg->GetPicture()->GetGraphic()), nullptr);
  TkvDXFImageEnt* photo = imagetest::ImgAddImage(doc.get(), jpeg);
  EXPECT_EQ(photo->EntName(), u"IMAGEENT 1000 x 667");
  EXPECT_FALSE(photo->IsMonoChrome());

  // RGBA without a tRNS chunk: the transparent colour stays white.
  TkvDXFImageDef* png = imagetest::ImgAddDefinition(doc.get(), u"image2", u".\\image2.png");
  EXPECT_EQ(png->GetSize(), (TFPoint{1000, 700, 0}));
  TkvDXFImageEnt* overlay = imagetest::ImgAddImage(doc.get(), png);
  ASSERT_NE(overlay->GetPicture(), nullptr);
  EXPECT_EQ(overlay->GetTransparentColor(), 0xFFFFFFu);

  // The sample names a picture that is not there: the image stays empty and the drawing loads on.
  TkvDXFImageDef* missing = imagetest::ImgAddDefinition(doc.get(), u"image4", u".\\image4.jpg");
  EXPECT_EQ(missing->GetPicture()->GetGraphic(), nullptr);
  EXPECT_EQ(imagetest::ImgAddImage(doc.get(), missing)->GetPicture(), nullptr);
}

}  // namespace image_samples_test
