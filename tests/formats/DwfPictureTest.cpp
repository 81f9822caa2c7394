// The DWF picture: classic streams against packages, one layout per sheet and its name, the errors of packages.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvLayouts.h"
#include "formats/DWFImage.h"
#include "formats/kvZip.h"
#include "platform/Streams.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Graphic.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"
#include "support/DWFFixtures.h"
#include "support/HSFWriter.h"
#include "support/W2DWriter.h"
#include "ZipTestSupport.h"

namespace dwf_picture_test {

using w2dtest::W2DWriter;

// Href is used twice, as the name of the archive entry and as the manifest's link to it, so each
// sheet of a package needs its own.
struct DwfSheet {
  std::string Title;  // empty: no title attribute
  std::string Href, Mime, Data;
};

// A package: one section per sheet in the manifest, each resource an entry of the archive.
std::vector<uint8_t> DwfPackage(const std::vector<DwfSheet>& ASheets)
{
  // The texts go into the XML as they are, without escaping, so a title, type or path must not
  // hold quotes, "&" or "<". The sections stand in the order of ASheets, and the manifest becomes
  // the last entry of the archive.
  std::string manifest = "<?xml version=\"1.0\"?>\n<dwf:Manifest xmlns:dwf=\"x\"><Sections>";
  ziptest::ZipBuilder zip;
  for (const DwfSheet& sheet : ASheets) {
    manifest += sheet.Title.empty() ? "<Section>" : "<Section title=\"" + sheet.Title + "\">";
    manifest += "<Toc><Resource mime=\"" + sheet.Mime + "\" href=\"" + sheet.Href + "\"/></Toc></Section>";
    zip.Add(sheet.Href, sheet.Data, 8);
  }
  manifest += "</Sections></dwf:Manifest>";
  zip.Add("manifest.xml", manifest, 8);
  return zip.Build();
}

// Each line ends at another height, so no two are equal. Giving sheets different counts lets a
// test tell by the number of entities which sheet went into which layout.
std::string DwfLines(int ACount)
{
  W2DWriter w;
  for (int i = 0; i < ACount; ++i) w.Line32(0, 0, 10, 10 + i);
  return w.Bytes;
}

// An exception of the load passes through to the caller, who then gets no picture. The stream is
// gone when this returns; the picture is used without it.
std::unique_ptr<TkvDWFImage> DwfLoad(const std::vector<uint8_t>& ABytes)
{
  auto image = std::make_unique<TkvDWFImage>();
  plat::TMemoryStream stream{std::vector<uint8_t>(ABytes)};
  image->loadFromStream(stream);
  return image;
}

// Answers 0 for a null layout and for one without a paper space block as well as for an empty
// block, so 0 alone does not prove that the layout exists.
int DwfLayoutEntities(TkvDXFLayout* ALayout)
{
  TkvDXFBlock* block = ALayout ? ALayout->GetPaperSpaceBlockIfAny() : nullptr;
  return block ? block->GetCount() : 0;
}

TEST(DwfPicture, ClassicVersionsAgainstPackages)
{
  const struct {
    const char* Header;
    bool Classic;
  } cases[] = {{"(DWF V00.55)", true}, {"(DWF V00.30)", true}, {"(DWF V06.00)", false},
               {"(DWF V0,55)", false}, {"(DWF Vab.cd)", false}, {"(W2D V00.55)", false}};
  for (const auto& c : cases) {
    const std::string bytes = W2DWriter(c.Header).Line32(0, 0, 5, 5).Bytes;
    plat::TMemoryStream stream{std::vector<uint8_t>(bytes.begin(), bytes.end())};
    // The check has to start at the header and must leave the position at 0, so that the load that
    // follows sees the header again.
    stream.SetPosition(0);
    EXPECT_EQ(IsClassicDWF(stream), c.Classic) << c.Header;
    EXPECT_EQ(stream.Position(), 0);
  }
  const std::string bytes = W2DWriter("(DWF V00.55)").Line32(0, 0, 5, 5).Line32(1, 1, 2, 2).Bytes;
  auto classic = DwfLoad(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_EQ(classic->LayoutsCount(), 1);
  EXPECT_EQ(classic->GetLayout(0)->GetCADSpace(), cs2D);
  EXPECT_EQ(DwfLayoutEntities(classic->GetLayout(0)), 2);
  // Version 06.00 is a package: this one is no archive.
  const std::string modern = W2DWriter("(DWF V06.00)").Line32(0, 0, 5, 5).Bytes;
  try {
    // Version 06.00 is taken for a package, no sheets are found in it, and the load must throw.
    // Reaching the next line is the failure.
    DwfLoad(std::vector<uint8_t>(modern.begin(), modern.end()));
    ADD_FAILURE() << "a package without sections loaded";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "There are no W2D files in this DWF package");
  }
}

TEST(DwfPicture, OneLayoutPerSheetWithItsName)
{
  auto image = DwfLoad(DwfPackage({{"Plan", "sheets/a.w2d", "application/x-w2d", DwfLines(2)},
                                   {"Plan", "sheets/b.w2d", "application/x-w2d", DwfLines(3)},
                                   {"Plan", "sheets/c.w2d", "application/x-w2d", DwfLines(1)},
                                   {"", "sheets/untitled.w2d", "application/x-w2d", DwfLines(4)},
                                   {"Solid", "sheets/model.w3d", "application/x-w3d",
                                    hsftest::HSFWriter().Line(0, 0, 0, 1, 1, 1).Line(0, 0, 0, 0, 0, 5).Bytes}}));
  ASSERT_EQ(image->LayoutsCount(), 5);
  // The first sheet goes into the first layout, which keeps its name; a name already taken gets "_" and the
  // sheet's index; an untitled sheet takes its resource's file name.
  EXPECT_EQ(image->GetLayout(0)->GetName(), u"Model");
  // The first sheet's title went unused because its layout stays "Model", so "Plan" is still free
  // for index 1. Index 2 finds it taken and becomes "Plan_2".
  EXPECT_EQ(image->GetLayout(1)->GetName(), u"Plan");
  EXPECT_EQ(image->GetLayout(2)->GetName(), u"Plan_2");
  EXPECT_EQ(image->GetLayout(3)->GetName(), u"untitled.w2d");
  EXPECT_EQ(image->GetLayout(4)->GetName(), u"Solid");
  const int counts[] = {2, 3, 1, 4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(DwfLayoutEntities(image->GetLayout(i)), counts[i]) << i;
    EXPECT_EQ(image->GetLayout(i)->GetCADSpace(), cs2D) << i;
  }
  EXPECT_EQ(image->GetLayout(4)->GetCADSpace(), cs3D);
  EXPECT_EQ(DwfLayoutEntities(image->GetLayout(4)), 2);
}

TEST(DwfPicture, PackageErrors)
{
  // A load that succeeds gives "no error", so a missing exception shows up as a text that differs.
  // Only the library's Exception is caught; anything else fails the test by itself.
  const auto messageOf = [](const std::vector<uint8_t>& ABytes) -> std::string {
    try {
      DwfLoad(ABytes);
    } catch (const Exception& e) {
      return e.what();
    }
    return "no error";
  };
  // Raster resources only.
  EXPECT_EQ(messageOf(DwfPackage({{"Pic", "sheets/a.png", "image/png", "png data"}})),
            "There are no W2D files in this DWF package");
  // The one sheet of a package does not unpack (its CRC is damaged): nothing loads, the sheet's error is raised.
  ziptest::ZipBuilder zip;
  zip.Add("sheets/a.w2d", DwfLines(2), 8);
  // Flipping one bit of the recorded checksum leaves the data whole but makes it fail the check.
  // It must happen after Add and before Build; the sheet is entry 0 because it was added first.
  zip.Entries[0].Crc ^= 1;
  zip.Add("manifest.xml",
          "<?xml version=\"1.0\"?><dwf:Manifest xmlns:dwf=\"x\"><Sections><Section title=\"P\"><Toc>"
          "<Resource mime=\"application/x-w2d\" href=\"sheets/a.w2d\"/></Toc></Section></Sections></dwf:Manifest>",
          8);
  EXPECT_EQ(messageOf(zip.Build()), "Invalid DWF data");
  // A sheet that is no W2D stream: the parser's error.
  EXPECT_EQ(messageOf(DwfPackage({{"Plan", "sheets/a.w2d", "application/x-w2d", "not a stream"}})),
            "File Format Error");
}

TEST(DwfPicture, ADamagedSheetIsAWarningAndTheOtherSheetsLoad)
{
  // A sheet cut by a malformed construct keeps what was read before it.
  W2DWriter cut;
  // Two good lines, then a text that announces one 16-bit character, 0x41, and goes on with "ab"
  // where the closing brace is due. The two lines are what layout 3 must still hold.
  cut.Line32(0, 0, 5, 5).Line32(0, 0, 6, 6).Raw("x").Point32(1, 1).Raw("{").Int32(1).Word(0x41).Raw("ab");
  ziptest::ZipBuilder zip;
  zip.Add("sheets/a.w2d", DwfLines(2), 8);
  zip.Add("sheets/b.w2d", "not a stream", 8);
  zip.Add("sheets/c.w2d", DwfLines(3), 8);
  // back() is sheets/c.w2d only at this point, before the next entry is added.
  zip.Entries.back().Crc ^= 1;
  zip.Add("sheets/d.w2d", cut.Bytes, 8);
  zip.Add("sheets/e.w3d", hsftest::HSFWriter().Line(0, 0, 0, 1, 1, 1).Bytes, 8);
  // This manifest differs from that of DwfPackage: all its elements carry the dwf: prefix and its
  // resources have no mime attribute. The reader must still find the sheets and see that e.w3d is
  // a 3D one.
  std::string manifest = "<?xml version=\"1.0\"?><dwf:Manifest xmlns:dwf=\"x\"><dwf:Sections>";
  for (const char* sheet : {"a.w2d", "b.w2d", "c.w2d", "d.w2d", "e.w3d"})
    manifest += std::string("<dwf:Section title=\"") + sheet + "\"><dwf:Toc><dwf:Resource href=\"sheets/" + sheet +
                "\"/></dwf:Toc></dwf:Section>";
  zip.Add("manifest.xml", manifest + "</dwf:Sections></dwf:Manifest>", 8);
  auto image = DwfLoad(zip.Build());
  ASSERT_EQ(image->LayoutsCount(), 5);
  // Sheets b and c give nothing but keep their layouts, so the index of a layout still matches
  // that of its sheet.
  const int counts[] = {2, 0, 0, 2, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(DwfLayoutEntities(image->GetLayout(i)), counts[i]) << i;
  EXPECT_EQ(image->GetLayout(4)->GetCADSpace(), cs3D);
  // Warnings come in sheet order and only for b, c and d. The same errors that PackageErrors sees
  // thrown for a lone sheet are only noted here, because other sheets loaded.
  ASSERT_EQ(image->LoadWarnings().size(), 3u);
  EXPECT_EQ(UnicodeToUtf8(image->LoadWarnings()[0]), "DWF sheet \"b.w2d\" was read only in part: File Format Error");
  EXPECT_EQ(UnicodeToUtf8(image->LoadWarnings()[1]), "DWF sheet \"c.w2d\" was read only in part: Invalid DWF data");
  EXPECT_EQ(UnicodeToUtf8(image->LoadWarnings()[2]),
            "DWF sheet \"d.w2d\" was read only in part: Corrupt File Error: no final } for text.");
  EXPECT_TRUE(image->loadIncomplete());
  // A whole package leaves no warning behind from the load before.
  plat::TMemoryStream whole{DwfPackage({{"Plan", "sheets/a.w2d", "application/x-w2d", DwfLines(2)}})};
  // The same picture object is loaded again, so the warnings and the incomplete mark must be reset
  // by the load itself.
  image->loadFromStream(whole);
  EXPECT_TRUE(image->LoadWarnings().empty());
  EXPECT_FALSE(image->loadIncomplete());
}

TEST(DwfPicture, RegistrationAndAPictureOfASheet)
{
  // The two calls are a pair, so the registration does not stay behind for other tests. The loads
  // below create the picture class directly and do not depend on it.
  RegisterDWFReader();
  UnregisterDWFReader();
  W2DWriter w("(DWF V00.55)");
  // After the first point, each one is relative to the point before: 400 right, 300 up, 400 left
  // and 300 down close a 400 x 300 rectangle. The item in the second colour is the other of the
  // two entities expected.
  w.Raw("(Color 0,128,0,255)").Raw("p").Count(5).Point32(0, 0).Point32(400, 0).Point32(0, 300).Point32(-400, 0);
  w.Point32(0, -300).Raw("(Color 200,0,0,255)").Raw("\x92").Point32(200, 150).Int32(100).Word(0).Word(0);
  auto image = DwfLoad(std::vector<uint8_t>(w.Bytes.begin(), w.Bytes.end()));
  EXPECT_EQ(DwfLayoutEntities(image->GetLayout(0)), 2);
  gfx::Bitmap bitmap(400, 300, gfx::pf24bit);
  image->Draw(bitmap.canvas(), {0, 0, 400, 300});
  // The picture is written out for a person to look at; no pixel is compared.
  gfx::WritePng(bitmap, qtest::ArtifactsDir() / "dwf_picture_classic.png");
  // A package of the shared fixtures: its W3D sheet (segments, arcs, shells) drawn from its layout.
  const std::string package = dwftest::DwfFixtures()[4].Bytes;
  auto sheets = DwfLoad(std::vector<uint8_t>(package.begin(), package.end()));
  ASSERT_EQ(sheets->LayoutsCount(), 3);
  EXPECT_EQ(sheets->GetLayout(2)->GetCADSpace(), cs3D);
  EXPECT_GT(DwfLayoutEntities(sheets->GetLayout(2)), 0);
  for (int i : {0, 2}) {
    // Both sheets are drawn from one picture object, so the current layout is switched first and
    // the extents are asked for before drawing, as they belong to the layout that is current.
    sheets->SetCurrentLayout(sheets->GetLayout(i));
    sheets->GetExtents();
    gfx::Bitmap sheet(400, 300, gfx::pf24bit);
    sheets->Draw(sheet.canvas(), {0, 0, 400, 300});
    gfx::WritePng(sheet, qtest::ArtifactsDir() / ("dwf_picture_package_sheet" + std::to_string(i) + ".png"));
  }
}

}  // namespace dwf_picture_test
