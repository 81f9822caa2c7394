// The image files a save writes beside its target: folder and names after the target, extensions by the kind of
// picture, the names definitions give them, and nothing left behind by a failed save.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "DXFTestSupport.h"
#include "foundation/kvBitmap.h"
#include "platform/gfx/BmpIO.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"

namespace dxfwriterimagefilestest {

using namespace dxftest;

// A writer that saves the given pictures as image files during its body, and fails afterwards when asked.
class TImageSavingWriter : public TkvCADtoDXF {
public:
  using TkvCADtoDXF::TkvCADtoDXF;
  std::vector<const gfx::Graphic*> Pictures;
  std::vector<UnicodeString> Refs;
  std::vector<bool> Saved;
  bool Fail = false;
  std::function<void()> AfterImages;  // runs once the pictures were saved

protected:
  void WriteBody(plat::TStream& AStream) override
  {
    Refs.clear();
    Saved.clear();
    for (const gfx::Graphic* picture : Pictures) {
      UnicodeString ref;
      Saved.push_back(SaveImageGraphic(*picture, ref));
      Refs.push_back(ref);
    }
    if (AfterImages) AfterImages();
    if (Fail) throw plat::EWriteError(u"the disk is full");
    TkvCADtoDXF::WriteBody(AStream);
  }
};

std::vector<std::string> FolderNames(const std::filesystem::path& AFolder)
{
  std::vector<std::string> names;
  if (!std::filesystem::is_directory(AFolder)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(AFolder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct TImagePictures {
  gfx::Bitmap Bitmap{4, 3};
  gfx::PngGraphic Png;
  TkvBitmap Dib;
  TImagePictures()
  {
    Bitmap.fill(0x0000FF);
    Dib.SetPixelFormat(pf8bit);
    Dib.setSize(6, 7);
    gfx::Bitmap pixels(2, 5, gfx::pf32bit);
    pixels.fill(0x00FF00);
    Png.assign(pixels);
  }
};

TEST(DXFWriterImageFiles, AFolderAfterTheTargetWithNumberedFilesFromTwo)
{
  qtest::TempDir dir;
  auto picture = NewPicture();
  TImagePictures pictures;
  TImageSavingWriter writer(picture.get());
  writer.Pictures = {&pictures.Bitmap, &pictures.Png, &pictures.Dib};
  writer.SaveToFile(dir / "plan.rev.dxf");
  EXPECT_EQ(writer.Saved, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(writer.Refs, (std::vector<UnicodeString>{u".\\plan.rev\\plan.rev_2.BMP", u".\\plan.rev\\plan.rev_3.PNG",
                                                     u".\\plan.rev\\plan.rev_4.BMP"}));
  EXPECT_EQ(FolderNames(dir / "plan.rev"),
            (std::vector<std::string>{"plan.rev_2.BMP", "plan.rev_3.PNG", "plan.rev_4.BMP"}));
  const std::string dibFile = qtest::ReadFileBytes(dir.Path() / "plan.rev" / "plan.rev_4.BMP");
  const gfx::Dib dib8 = gfx::ReadBmp(std::span(reinterpret_cast<const uint8_t*>(dibFile.data()), dibFile.size()));
  EXPECT_EQ(dib8.width, 6);
  EXPECT_EQ(dib8.bitCount, 8);
  EXPECT_EQ(writer.PendingImageFiles(), 0u);
  const std::string bmp = qtest::ReadFileBytes(dir.Path() / "plan.rev" / "plan.rev_2.BMP");
  const gfx::Dib dib = gfx::ReadBmp(std::span(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size()));
  EXPECT_EQ(dib.width, 4);
  EXPECT_EQ(dib.height, 3);
  const std::string png = qtest::ReadFileBytes(dir.Path() / "plan.rev" / "plan.rev_3.PNG");
  const gfx::Bitmap decoded = gfx::DecodePng(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
  EXPECT_EQ(decoded.width(), 2);
  EXPECT_EQ(decoded.height(), 5);

  // The next save numbers from 2 again and replaces the files.
  writer.Pictures = {&pictures.Png};
  writer.SaveToFile(dir / "plan.rev.dxf");
  EXPECT_EQ(writer.Refs, (std::vector<UnicodeString>{u".\\plan.rev\\plan.rev_2.PNG"}));
  EXPECT_EQ(FolderNames(dir / "plan.rev"),
            (std::vector<std::string>{"plan.rev_2.BMP", "plan.rev_2.PNG", "plan.rev_3.PNG", "plan.rev_4.BMP"}));
}

TEST(DXFWriterImageFiles, AFailedSaveLeavesNoNewOrChangedImageFile)
{
  qtest::TempDir dir;
  auto picture = NewPicture();
  TImagePictures pictures;
  TImageSavingWriter writer(picture.get());
  writer.Pictures = {&pictures.Bitmap};
  writer.Fail = true;
  EXPECT_THROW(writer.SaveToFile(dir / "plan.dxf"), plat::EWriteError);
  // The folder this save made is gone with its file.
  EXPECT_FALSE(std::filesystem::exists(dir / "plan"));
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{});

  // An image file of an earlier save stays as it was.
  writer.Fail = false;
  writer.SaveToFile(dir / "plan.dxf");
  const std::string before = qtest::ReadFileBytes(dir.Path() / "plan" / "plan_2.BMP");
  writer.Pictures = {&pictures.Png, &pictures.Png};
  writer.Fail = true;
  EXPECT_THROW(writer.SaveToFile(dir / "plan.dxf"), plat::EWriteError);
  EXPECT_EQ(FolderNames(dir / "plan"), (std::vector<std::string>{"plan_2.BMP"}));
  EXPECT_EQ(qtest::ReadFileBytes(dir.Path() / "plan" / "plan_2.BMP"), before);

  // The image files take their names before the target does: when one cannot (a folder took its name meanwhile),
  // the save fails, the earlier target and its image file stay as they were, and the new files go.
  const std::string target = qtest::ReadFileBytes(dir / "plan.dxf");
  writer.Fail = false;
  writer.SetVersion(acR14);  // a target of other bytes
  writer.AfterImages = [&] { std::filesystem::create_directories(dir.Path() / "plan" / "plan_3.PNG" / "x"); };
  try {
    writer.SaveToFile(dir / "plan.dxf");
    ADD_FAILURE() << "the save went through";
  } catch (const plat::EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + (dir.Path() / "plan" / "plan_3.PNG").string() +
                                         "\". A folder of that name is in the way");
  }
  EXPECT_TRUE(qtest::ReadFileBytes(dir / "plan.dxf") == target) << "the target changed";
  EXPECT_EQ(qtest::ReadFileBytes(dir.Path() / "plan" / "plan_2.BMP"), before);
  EXPECT_EQ(FolderNames(dir / "plan"), (std::vector<std::string>{"plan_2.BMP", "plan_3.PNG"}));
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"plan", "plan.dxf"}));
}

TEST(DXFWriterImageFiles, NoFileForAStreamAndFilesForAFileStreamGivenDirectly)
{
  qtest::TempDir dir;
  auto picture = NewPicture();
  TImagePictures pictures;
  TImageSavingWriter writer(picture.get());
  writer.Pictures = {&pictures.Bitmap};
  plat::TMemoryStream memory;
  writer.SaveToStream(memory);
  EXPECT_EQ(writer.Saved, std::vector<bool>{false});
  EXPECT_EQ(writer.Refs, std::vector<UnicodeString>{UnicodeString()});

  {
    plat::TFileStream file(dir / "direct.dxf", plat::fmCreate);
    writer.SaveToStream(file);
  }
  EXPECT_EQ(writer.Saved, std::vector<bool>{true});
  EXPECT_EQ(FolderNames(dir / "direct"), std::vector<std::string>{"direct_2.BMP"});
}

}  // namespace dxfwriterimagefilestest

namespace dxfwriterimagefilestest {

TEST(DXFWriterOle2Frame, TheHeaderBeforeAFramesData)
{
  const auto header = TkvCADDirectExport::Ole2FrameHeader(TFPoint{1, 2, 9}, TFPoint{5, 7, 9}, 3, 0, 1, 100);
  auto u32 = [&header](size_t AAt) {
    return uint32_t(header[AAt]) | uint32_t(header[AAt + 1]) << 8 | uint32_t(header[AAt + 2]) << 16 |
           uint32_t(header[AAt + 3]) << 24;
  };
  auto f64 = [&header](size_t AAt) {
    double value = 0;
    std::memcpy(&value, header.data() + AAt, sizeof value);
    return value;
  };
  EXPECT_EQ(header[0] | header[1] << 8, 0x5580);
  // The corners (first X, first Y), (second X, first Y), (second X, second Y), (first X, second Y), Z 0.
  const double corners[4][3] = {{1, 2, 0}, {5, 2, 0}, {5, 7, 0}, {1, 7, 0}};
  for (size_t c = 0; c < 4; ++c)
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(f64(2 + 24 * c + 8 * k), corners[c][k]) << c << " " << k;
  EXPECT_EQ(u32(98), 3u);
  EXPECT_EQ(u32(102), 1u);  // tile mode 0 xor 1
  EXPECT_EQ(u32(106), 256u);
  EXPECT_EQ(u32(110), 2u);
  EXPECT_EQ(header[114] | header[115] << 8, 1);
  EXPECT_EQ(u32(116), 0u);
  EXPECT_EQ(u32(120), 1u);
  EXPECT_EQ(u32(124), 100u);
}

}  // namespace dxfwriterimagefilestest
