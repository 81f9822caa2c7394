// Every DXF drawing of the samples drawn through the registered picture classes at two sizes (a window's 1024 x 768
// and the 180 x 85 preview) without a failure of the draw; and the render tool qvrender over the drawings a person
// looks at, its PNGs left in build/test/artifacts/render beside the samples' own JPG pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "document/DXFConv.h"
#include "document/DXFConvLayouts.h"
#include "dxf/DXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "foundation/kvFunctionText.h"
#include "picture/CADImage.h"
#include "picture/PictureModule.h"
#include "picture/PreviewBitmap.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"

// Drawings whose entities draw nothing a window shows, with the reason (below the samples folder).
const std::map<std::string, const char*> kDrawnInvisible = {
    {"outside/js-parser-dxf/extendeddata.dxf",
     "its lines lie on layer 0, whose true colour is white (255, 255, 255): white on the white background"},
    {"outside/cad-program-2/support/data/tests/layer/teigha/visibility_007_11_11_10.dxf",
     "its one entity, an INSERT, lies on the layer blockref, which is frozen"},
};

// Whether a picture draws anything but its background on a bitmap of the window's size.
bool Inked(TkvCADImage& APicture)
{
  gfx::Bitmap window(1024, 768, gfx::pf24bit);
  EXPECT_NO_THROW(APicture.Draw(window.canvas(), {0, 0, 1024, 768}));
  const TColor background = window.pixel(0, 0);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x)
      if (window.pixel(x, y) != background) return true;
  return false;
}

// Whether a picture that shows nothing on its white background draws only white: on a black background, with black
// as the colour of index 7 (which stands for black on white), it shows something. The drawings of a CAD program give
// their layer 0 the true colour white (RGB 255, 255, 255, beside the index colour 7), which the renderer draws white
// (only the index colours 250 to 255 give way to the grey of the background).
bool DrawnWhite(TkvCADImage& APicture)
{
  const TColor background = APicture.GetBackgroundColor(), ink = APicture.GetDefaultColor();
  APicture.SetBackgroundColor(0);
  APicture.SetDefaultColor(0);
  const bool shown = Inked(APicture);
  APicture.SetBackgroundColor(background);
  APicture.SetDefaultColor(ink);
  return shown;
}

TEST(DrawCorpus, EverySampleDrawsAtTwoSizes)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterComplexEntityClasses();
  InitializePictureModule();
  RegisterDXFReader();
  const TClass dxf = FindCADFileClass(u".dxf");
  ASSERT_TRUE(dxf);
  const auto files = qtest::FilesWithExtension(samples, ".dxf");
  ASSERT_FALSE(files.empty());
  int drawn = 0, unread = 0, withEntities = 0, inked = 0, white = 0;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    TObjectPtr<TkvCADImage> picture = CreateCADImage(dxf);
    ASSERT_TRUE(picture);
    try {
      picture->LoadFromFile(Utf8ToUnicode(file.string()));
    } catch (const std::exception& e) {
      // The reader's own verdict on the file; what it read is drawn all the same.
      ++unread;
      std::printf("  not read: %s: %s\n", file.filename().c_str(), e.what());
    }
    // A drawing whose current layout holds entities shows them: some pixel differs from the background; or it
    // draws them white, on the white background.
    const bool ink = Inked(*picture);
    const TkvDXFLayout* layout = picture->GetCurrentLayout();
    if (layout && layout->GetCount() > 0) {
      ++withEntities;
      const auto invisible = kDrawnInvisible.find(file.lexically_relative(samples).generic_string());
      if (ink) {
        ++inked;
        EXPECT_TRUE(invisible == kDrawnInvisible.end()) << "listed as drawing nothing, but shown";
      } else if (invisible != kDrawnInvisible.end()) {
        ++inked;
        std::printf("  nothing shown, as listed: %s: %s\n", file.filename().c_str(), invisible->second);
      } else if (DrawnWhite(*picture)) {
        ++inked;
        ++white;
      } else {
        std::printf("  nothing shown: %s\n", file.filename().c_str());
      }
    }
    picture->SetStretch(true);
    gfx::Bitmap preview(PreviewBitmapWidth, PreviewBitmapHeight, gfx::pf24bit);
    EXPECT_NO_THROW(preview = DrawPreviewBitmap(*picture));
    EXPECT_EQ(preview.width(), 180);
    ++drawn;
  }
  std::printf("  %d drawings drawn, %d of them not read completely, %d of %d with entities show them (%d of them drawn "
              "white on the white background)\n",
              drawn, unread, inked, withEntities, white);
  EXPECT_EQ(drawn, int(files.size()));
  EXPECT_GT(withEntities, int(files.size()) / 2);
  EXPECT_EQ(inked, withEntities);
}

#ifdef QUORVEX_QVRENDER
TEST(DrawCorpus, RenderToolOverTheShownDrawings)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::filesystem::path out = qtest::ArtifactsDir() / "render";
  std::filesystem::create_directories(out);
  std::vector<std::filesystem::path> files;
  for (const char* name : {"hatches_1.dxf", "hatches_2.dxf", "text_fonts.dxf", "mtext_complex_inline_codes.dxf",
                           "acad_table_simple.dxf", "dimension_in_block.dxf", "image/images.dxf", "VP4.dxf",
                           "wipeout_door.dxf", "xclip.dxf", "valid_lineweights.dxf"})
    files.push_back(samples / "ezdxf-examples" / name);
  for (const auto& file : qtest::FilesWithExtension(samples / "dwg-dxf/2007", ".dxf")) files.push_back(file);
  // Two runs of the tool over lists of "IN<tab>OUT" (the pictures, then the previews), each one process.
  std::ofstream pictures(out / "pictures.list"), previews(out / "previews.list");
  for (const std::filesystem::path& file : files) {
    if (!std::filesystem::exists(file)) {
      ADD_FAILURE() << "missing sample " << file;
      continue;
    }
    const std::string stem = file.parent_path().filename().string() + "_" + file.stem().string();
    pictures << file.string() << '\t' << (out / (stem + ".png")).string() << '\n';
    previews << file.string() << '\t' << (out / (stem + "_preview")).string() << '\n';
    // The sample's own picture beside ours.
    std::filesystem::path jpg = file;
    jpg.replace_extension(".jpg");
    if (std::filesystem::exists(jpg))
      std::filesystem::copy_file(jpg, out / (stem + "_reference.jpg"),
                                 std::filesystem::copy_options::overwrite_existing);
  }
  pictures.close();
  previews.close();
  for (const char* options : {" --size 800x600", " --preview"}) {
    const bool preview = std::string(options) == " --preview";
    int status = -1;
    const std::string output = qtest::RunProcess(std::string(QUORVEX_QVRENDER) + " --list " +
                                                     qtest::ShellQuote((out / (preview ? "previews.list"
                                                                                       : "pictures.list")).string()) +
                                                     options,
                                                 status);
    ASSERT_EQ(status, 0) << output;
    // Every file ends with status 0: "end<tab>STATUS<tab>IN<tab>REASON".
    std::istringstream lines(output);
    int ended = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("end\t", 0) != 0) continue;
      ++ended;
      EXPECT_EQ(line.substr(4, 2), "0\t") << line;
    }
    EXPECT_EQ(ended, int(files.size())) << output;
  }
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::string stem = file.parent_path().filename().string() + "_" + file.stem().string();
    EXPECT_TRUE(std::filesystem::exists(out / (stem + ".png")));
    ASSERT_TRUE(std::filesystem::exists(out / (stem + "_preview.bmp")));
    EXPECT_EQ(std::filesystem::file_size(out / (stem + "_preview.bmp")), 14u + 16364u);
  }
}
#endif
