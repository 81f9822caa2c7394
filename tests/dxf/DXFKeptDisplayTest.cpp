// What a drawing keeps of how its texts and pictures are shown, on every route: read from DXF, written as DXF, and
// written as DWG and read back. A multi-line text keeps its drawing direction (left to right, top to bottom, by
// style); an image its brightness, contrast and fade. What R2000 DWG cannot hold is said: a true colour goes out as
// its nearest indexed colour, a shape known only by its name (its shape file not found) without its number, an
// inverted clip (R2010 and later) as a normal one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "dwg-write/CADtoDWG.h"
#include "dxf/CADtoDXF.h"
#include "entities/DXFConvImages.h"
#include "platform/Streams.h"
#include "text/DXFConvShape.h"
#include "text/MText.h"

namespace keptdisplay {

using dxfrtest::TGroups;

// Multi-line texts of each drawing direction (handles A1 to A3) and images of other display values than the
// defaults (B1 with an inverted clip, B2), R2000.
std::string DisplayDXF()
{
  const auto mtext = [](const std::string& AHandle, const std::string& ADirection) {
    return TGroups{{0, "MTEXT"}, {5, AHandle}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbMText"}, {10, "0"},
                   {20, "0"}, {30, "0"}, {40, "2.5"}, {41, "20"}, {71, "1"}, {72, ADirection}, {1, "Note"}};
  };
  const auto image = [](const std::string& AHandle, const std::string& ABrightness, const std::string& AContrast,
                        const std::string& AFade, const std::string& AClipMode) {
    return TGroups{{0, "IMAGE"}, {5, AHandle}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbRasterImage"},
                   {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}, {12, "0"}, {22, "1"},
                   {32, "0"}, {13, "640"}, {23, "480"}, {340, "21"}, {70, "7"}, {280, "0"}, {281, ABrightness},
                   {282, AContrast}, {283, AFade}, {290, AClipMode}};
  };
  const TGroups entities = dxfrtest::Concat({mtext("A1", "1"), mtext("A2", "3"), mtext("A3", "5"),
                                             image("B1", "75", "40", "10", "1"),
                                             image("B2", "0", "100", "100", "0")});
  const TGroups objects = {
      {0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "ACAD_IMAGE_DICT"}, {350, "20"},
      {0, "DICTIONARY"}, {5, "20"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "PHOTO"}, {350, "21"},
      {0, "IMAGEDEF"}, {5, "21"}, {330, "20"}, {100, "AcDbRasterImageDef"}, {90, "0"}, {1, "missing_picture.png"},
      {10, "640"}, {20, "480"}, {11, "1"}, {21, "1"}, {280, "1"}, {281, "0"}};
  return dxfrtest::FileOf({dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
                           dxfrtest::Section("ENTITIES", entities), dxfrtest::Section("OBJECTS", objects)});
}

struct TImageDisplay {
  const char* Handle;
  int Brightness, Contrast, Fade;
  bool ClipInverted;
};
constexpr TImageDisplay kImages[] = {{"B1", 75, 40, 10, true}, {"B2", 0, 100, 100, false}};
constexpr std::pair<const char*, int> kDirections[] = {{"A1", 1}, {"A2", 3}, {"A3", 5}};

template <class T>
T* ByHandle(TkvCADImage& APicture, const char* AHandle)
{
  return EntityAs<T>(APicture.GetConverter()->FindObjByHandle(std::stoull(AHandle, nullptr, 16)));
}

// AClipModeHeld: the inverted clip is held (not where it went through R2000).
void ExpectModel(TkvCADImage& APicture, bool AClipModeHeld)
{
  for (const auto& [handle, direction] : kDirections) {
    const auto* mtext = ByHandle<TkvDXFMText>(APicture, handle);
    ASSERT_NE(mtext, nullptr) << handle;
    EXPECT_EQ(mtext->GetDrawingDirection(), direction) << handle;
  }
  for (const TImageDisplay& expected : kImages) {
    const auto* image = ByHandle<TkvDXFImageEnt>(APicture, expected.Handle);
    ASSERT_NE(image, nullptr) << expected.Handle;
    EXPECT_EQ(image->GetBrightness(), expected.Brightness) << expected.Handle;
    EXPECT_EQ(image->GetContrast(), expected.Contrast) << expected.Handle;
    EXPECT_EQ(image->GetFade(), expected.Fade) << expected.Handle;
    EXPECT_EQ(image->GetClipInverted(), expected.ClipInverted && AClipModeHeld) << expected.Handle;
  }
}

void ExpectWritten(TkvCADImage& APicture, TkvDWGVersion AVersion, bool AClipModeHeld)
{
  const std::vector<dxftest::TGroup> entities =
      dxftest::Section(dxftest::Groups(dxftest::Write(APicture, AVersion)), "ENTITIES");
  const auto record = [&entities](const std::string& AKind, const std::string& AHandle) {
    for (const auto& r : dxftest::Records(entities, AKind))
      if (dxftest::ValueOf(r, 5) == AHandle) return r;
    ADD_FAILURE() << "no " << AKind << " " << AHandle;
    return std::vector<dxftest::TGroup>{};
  };
  for (const auto& [handle, direction] : kDirections)
    EXPECT_EQ(dxftest::ValueOf(record("MTEXT", handle), 72), std::to_string(direction)) << handle;
  for (const TImageDisplay& expected : kImages) {
    const auto image = record("IMAGE", expected.Handle);
    EXPECT_EQ(dxftest::ValueOf(image, 281), std::to_string(expected.Brightness)) << expected.Handle;
    EXPECT_EQ(dxftest::ValueOf(image, 282), std::to_string(expected.Contrast)) << expected.Handle;
    EXPECT_EQ(dxftest::ValueOf(image, 283), std::to_string(expected.Fade)) << expected.Handle;
    if (AVersion >= acR2010)
      EXPECT_EQ(dxftest::ValueOf(image, 290), expected.ClipInverted && AClipModeHeld ? "1" : "0") << expected.Handle;
    else
      EXPECT_FALSE(dxftest::HasCode(image, 290)) << expected.Handle;
  }
}

// The warnings of writing APicture as R2000 DWG (AWriter: TkvCADtoDWG) or DXF (TkvCADtoDXF).
template <class AWriter>
std::vector<std::string> WarningsOf(TkvCADImage& APicture, TkvDWGVersion AVersion = acR2000)
{
  AWriter writer(&APicture);
  writer.SetVersion(AVersion);
  plat::TMemoryStream written;
  writer.SaveToStream(written);
  std::vector<std::string> warnings;
  for (const UnicodeString& warning : writer.Warnings()) warnings.push_back(UnicodeToUtf8(warning));
  return warnings;
}

}  // namespace keptdisplay

namespace kd = keptdisplay;

TEST(DXFKeptDisplay, EveryRouteKeepsTheDrawingDirectionAndTheImageDisplay)
{
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(kd::DisplayDXF());
  {
    SCOPED_TRACE("DXF read");
    kd::ExpectModel(*dxf, true);
    for (const TkvDWGVersion version : {acR2000, acR2013}) {
      SCOPED_TRACE("DXF written " + std::to_string(version));
      kd::ExpectWritten(*dxf, version, true);
    }
  }
  {
    SCOPED_TRACE("DXF read, DWG written and read");
    TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*dxf);
    kd::ExpectModel(*dwg, false);
    kd::ExpectWritten(*dwg, acR2013, false);
  }
}

// What a target cannot hold goes out with a warning; a drawing that holds none of it is written without one.
TEST(DXFKeptDisplay, TheWritersWarnOfTrueColoursShapesAndClipModesTheyCannotHold)
{
  const auto drawing = [](const dxfrtest::TGroups& AEntity) {
    return dxfrtest::LoadDXF(dxfrtest::FileOf({dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
                                               dxfrtest::Section("ENTITIES", AEntity)}));
  };
  const dxfrtest::TGroups line = {{0, "LINE"}, {5, "A1"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                                  {11, "5"},   {21, "5"}, {31, "0"}};
  dxfrtest::TGroups trueColour = line;
  trueColour.insert(trueColour.begin() + 3, {{62, "1"}, {420, "16711935"}});
  const dxfrtest::TGroups shape = {{0, "SHAPE"}, {5, "A2"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                                   {40, "1"},    {2, "DIODE"}};
  const dxfrtest::TGroups wipeout = {{0, "WIPEOUT"}, {5, "A3"}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbWipeout"},
                                     {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}, {12, "0"},
                                     {22, "1"}, {32, "0"}, {13, "1"}, {23, "1"}, {70, "7"}, {280, "1"}, {290, "1"}};
  // A shape as a DWG without its shape file gives it: by its number alone.
  const auto byNumber = [](TkvCADImage& APicture) {
    auto* found = EntityAs<TkvDXFShape>(APicture.GetConverter()->FindObjByHandle(0xA2));
    ASSERT_NE(found, nullptr);
    found->SetShapeName(u"");
    found->SetShapeNumber(131);
  };
  const struct {
    const char* Name;
    dxfrtest::TGroups Entity;
    bool ByNumber;
    std::string DWGWarning, DXFWarning;  // "" for none
  } cases[] = {
      {"indexed colour", line, false, "", ""},
      {"true colour", trueColour, false,
       "the true colour of 1 record was written as its index colour: the version written holds no true colours",
       "the true colour of 1 record was written as its index colour: the version written holds no true colours"},
      {"shape by name", shape, false,
       "SHAPE A2: the shape \"DIODE\" was written without its number: its shape file was not found", ""},
      {"shape by number", shape, true, "",
       "SHAPE A2: the shape number 131 was written without its name: its shape file was not found"},
      {"inverted clip", wipeout, false,
       "WIPEOUT A3: the inverted clip was written as a normal clip: the version written holds no clip mode",
       "WIPEOUT A3: the inverted clip was written as a normal clip: the version written holds no clip mode"},
  };
  const auto expectWarning = [](const std::vector<std::string>& AWarnings, const std::string& AExpected) {
    if (AExpected.empty())
      EXPECT_TRUE(AWarnings.empty()) << AWarnings.front();
    else
      EXPECT_EQ(AWarnings, std::vector<std::string>{AExpected});
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = drawing(c.Entity);
    if (c.ByNumber) byNumber(*picture);
    expectWarning(kd::WarningsOf<TkvCADtoDWG>(*picture), c.DWGWarning);
    expectWarning(kd::WarningsOf<TkvCADtoDXF>(*picture), c.DXFWarning);
  }
  // An image's warning names it as the file holds it, an IMAGE (before, by the model's class: "IMAGEENT B1").
  TObjectPtr<TkvCADdxfImage> images = dxfrtest::LoadDXF(kd::DisplayDXF());
  const std::string clip = "IMAGE B1: the inverted clip was written as a normal clip: the version written holds no clip mode";
  for (const std::vector<std::string>& warnings :
       {kd::WarningsOf<TkvCADtoDWG>(*images), kd::WarningsOf<TkvCADtoDXF>(*images)})
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), clip), warnings.end()) << testing::PrintToString(warnings);
}

// Before R14 no image record exists: images go out as the polylines of their frames, and the writer says so.
TEST(DXFKeptDisplay, BeforeR14ImagesGoOutAsTheirFramesWithAWarning)
{
  TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(kd::DisplayDXF());
  const std::string frames = "images were written as the polylines of their frames: the version written holds no images";
  const std::string texts = "3 MTEXT entities were written as what they draw: the version written holds no MTEXT";
  EXPECT_EQ(kd::WarningsOf<TkvCADtoDXF>(*picture, acR12), (std::vector<std::string>{frames, texts}));
  EXPECT_EQ(kd::WarningsOf<TkvCADtoDXF>(*picture, acR13), std::vector<std::string>{frames});
  const std::vector<std::string> r14 = kd::WarningsOf<TkvCADtoDXF>(*picture, acR14);
  EXPECT_EQ(std::find(r14.begin(), r14.end(), frames), r14.end());
}
