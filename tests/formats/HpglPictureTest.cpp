// The plot-file picture: its size, the gzip and ZIP wrappers, short files, the plot-size command and registration.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvModule.h"
#include "formats/HpglTestSupport.h"
#include "formats/ZipTestSupport.h"
#include "platform/Streams.h"

namespace hpgl_picture_test {

using hpgl_test::LoadHpglPicture;

std::string HpglPictureBytes(const std::vector<uint8_t>& ABytes) { return std::string(ABytes.begin(), ABytes.end()); }

// The entity kinds of the first page, as the picture loaded them.
std::vector<std::u16string> HpglPictureKinds(TkvHPGLImage& AImage)
{
  std::vector<std::u16string> kinds;
  TkvDXFLayout* layout = AImage.GetLayout(0);
  TkvDXFEntity* block = layout ? layout->GetPaperSpaceBlockIfAny() : nullptr;
  for (int i = 0; block && i < block->GetCount(); ++i) kinds.push_back(block->GetEntity(i)->ClassName());
  return kinds;
}

TEST(HpglPicture, SizeComesFromTheExtents)
{
  const auto image = LoadHpglPicture("IN;SP1;PD4000,0,4000,2000,0,2000,0,0;");
  EXPECT_EQ(image->MMWidth(), 10000);
  EXPECT_EQ(image->MMHeight(), 5000);
  EXPECT_EQ(image->GetLayout(0)->GetName(), u"Page01");
  EXPECT_EQ(image->Measurement().DistanceUnits, duMM);
  // The picture's own millimetres and the drawing's units convert both ways over the layout's box.
  const TFPoint mm = image->InternalToCommonUnits({50, 25, 0});
  EXPECT_NEAR(mm.X, 50, 1e-6);
  EXPECT_NEAR(mm.Y, 25, 1e-6);
  const TFPoint back = image->CommonToInternalUnits(mm);
  EXPECT_NEAR(back.X, 50, 1e-6);
}

TEST(HpglPicture, PlotSizeCommandSetsThePageWhenAllowed)
{
  const std::string plot = "IN;PS11176,17272;PD4000,0,4000,2000;";
  const auto allowed = LoadHpglPicture(plot, true);
  EXPECT_NEAR(allowed->Page().X, 11, 1e-9);
  EXPECT_NEAR(allowed->Page().Y, 17, 1e-9);
  // 11 by 17 inches in hundredths of a millimetre.
  EXPECT_EQ(allowed->MMWidth(), 27940);
  EXPECT_EQ(allowed->MMHeight(), 43180);
  const auto ignored = LoadHpglPicture(plot, false);
  EXPECT_EQ(ignored->MMWidth(), 10000);
  EXPECT_EQ(ignored->MMHeight(), 5000);
  // Switching the option afterwards recomputes the size from the extents the load left: the page was taller than
  // wide, so the plot turned by 90 degrees.
  allowed->SetUsePSInstruction(false);
  EXPECT_EQ(allowed->MMWidth(), 5000);
  EXPECT_EQ(allowed->MMHeight(), 10000);
  // Without a PS command the default page gives the size from the extents.
  const auto plain = LoadHpglPicture("IN;PD4000,0,4000,2000;", true);
  EXPECT_EQ(plain->MMWidth(), 10000);
}

TEST(HpglPicture, GzipAndZipCopiesLoadAsThePlainFile)
{
  const std::string plot = "IN;SP2;PD4000,0,4000,2000;PU;SP3;RA800,800;LBText\x03;";
  const auto plain = LoadHpglPicture(plot);
  const auto gzip = LoadHpglPicture(HpglPictureBytes(ziptest::MakeGzip(plot, 0x08, "plot.plt")));
  ziptest::ZipBuilder zip;
  zip.Add("folder/", "", 0, 0x10);
  zip.Add("plot.plt", plot, 8);
  const auto zipped = LoadHpglPicture(HpglPictureBytes(zip.Build()));
  const auto kinds = HpglPictureKinds(*plain);
  EXPECT_EQ(kinds.size(), 3u);
  for (const auto* copy : {gzip.get(), zipped.get()}) {
    EXPECT_EQ(HpglPictureKinds(*const_cast<TkvHPGLImage*>(copy)), kinds);
    EXPECT_EQ(copy->MMWidth(), plain->MMWidth());
    EXPECT_EQ(copy->MMHeight(), plain->MMHeight());
  }
}

TEST(HpglPicture, ShortFiles)
{
  // Fewer than two bytes are refused; two to four bytes give no page.
  EXPECT_THROW(LoadHpglPicture("I"), EkvHPGLConvertError);
  for (const char* text : {"IN", "IN;", "IN;S"}) {
    const auto image = LoadHpglPicture(text);
    EXPECT_EQ(image->GetLayout(0)->GetName(), u"Model") << text;
    EXPECT_EQ(image->GetLayout(0)->GetCount(), 0) << text;
  }
}

TEST(HpglPicture, RegistrationCoversTheEighteenExtensions)
{
  RegisterHPGLReader();
  ASSERT_EQ(HPGLExtensions().size(), 18u);
  for (const char* ext : HPGLExtensions()) {
    const std::string dotted = std::string(".") + ext;
    EXPECT_EQ(FindCADFileClass(UnicodeString(dotted.begin(), dotted.end())), TkvHPGLImage::StaticClass()) << ext;
  }
  UnregisterHPGLReader();
  EXPECT_EQ(FindCADFileClass(u".plt"), nullptr);
}

}  // namespace hpgl_picture_test
