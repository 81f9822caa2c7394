// What the objects of a drawing keep that the writers lost before: each case a small drawing as DXF text, checked as
// read, written as R2000 and R2013 DXF and read, and written as DWG and read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPlotSettings.h"
#include "document/DXFConvViewports.h"
#include "dwg-write/CADtoDWG.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvMLines.h"
#include "support/TestSupport.h"

namespace kept_objects {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::Section;
using dxfrtest::TGroups;

// An R2000 drawing of those entities and objects (the root dictionary C first), and of those block records and
// blocks when given.
std::string DrawingOf(const TGroups& AEntities, const TGroups& AObjects, const TGroups& ARecords = {},
                      const TGroups& ABlocks = {})
{
  TGroups tables = ARecords.empty() ? TGroups{} : dxfrtest::Table("BLOCK_RECORD", ARecords);
  return FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}}),
                 Section("TABLES", tables), Section("BLOCKS", ABlocks), Section("ENTITIES", AEntities),
                 Section("OBJECTS", AObjects)});
}

template <class T>
T* ByHandle(TkvCADImage& APicture, uint64_t AHandle)
{
  return EntityAs<T>(APicture.GetConverter()->FindObjByHandle(AHandle));
}

TGroups LineWithXDictionary(const std::string& AHandle, const std::string& ADictionary)
{
  return {{0, "LINE"},  {5, AHandle}, {102, "{ACAD_XDICTIONARY"}, {360, ADictionary}, {102, "}"}, {100, "AcDbEntity"},
          {8, "0"},     {100, "AcDbLine"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}};
}

TGroups XRecord(const std::string& AHandle, const std::string& AOwner, const std::string& AText,
                const std::string& ACloning = "1")
{
  return {{0, "XRECORD"}, {5, AHandle}, {330, AOwner}, {100, "AcDbXrecord"}, {280, ACloning}, {1, AText}};
}

// Two lines with extension dictionaries: A0 owns its entry (280 1, 360) and clones as 3, as its XRECORD does (its
// 280 after the marker); A2 names it softly.
const std::string kDictionariesDxf = DrawingOf(
    Concat({LineWithXDictionary("30", "A0"), LineWithXDictionary("31", "A2")}),
    Concat({{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}},
            {{0, "DICTIONARY"}, {5, "A0"}, {330, "30"}, {100, "AcDbDictionary"}, {280, "1"}, {281, "3"},
             {3, "OWNED"}, {360, "A1"}},
            XRecord("A1", "A0", "owned", "3"),
            {{0, "DICTIONARY"}, {5, "A2"}, {330, "31"}, {100, "AcDbDictionary"}, {281, "1"}, {3, "NAMED"},
             {350, "A3"}},
            XRecord("A3", "A2", "named")}));

void ExpectDictionaries(TkvCADImage& APicture)
{
  for (const auto& [line, hard, cloning] : {std::tuple{0x30, true, 3}, std::tuple{0x31, false, 1}}) {
    const TkvDXFEntity* entity = ByHandle<TkvDXFEntity>(APicture, line);
    ASSERT_NE(entity, nullptr) << line;
    const auto* dictionary = EntityAs<TkvDXFDictionary>(entity->GetDictionary());
    ASSERT_NE(dictionary, nullptr) << line;
    EXPECT_EQ(dictionary->GetHardOwner(), hard) << line;
    EXPECT_EQ(dictionary->GetCloning(), cloning) << line;
    ASSERT_EQ(dictionary->GetCount(), 1) << line;
    const auto* record = EntityAs<TkvDXFXRecord>(dictionary->GetEntity(0));
    ASSERT_NE(record, nullptr) << line;
    EXPECT_EQ(record->GetCloning(), cloning) << line;
  }
}

// An image whose picture file is not found: the definition keeps the sizes and units the file gives.
const std::string kImageDefDxf = DrawingOf(
    {{0, "IMAGE"}, {5, "B1"}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbRasterImage"}, {10, "0"}, {20, "0"},
     {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}, {12, "0"}, {22, "1"}, {32, "0"}, {13, "300"}, {23, "200"},
     {340, "21"}, {70, "7"}, {280, "0"}, {281, "50"}, {282, "50"}, {283, "0"}},
    {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "ACAD_IMAGE_DICT"}, {350, "20"},
     {0, "DICTIONARY"}, {5, "20"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "PHOTO"}, {350, "21"},
     {0, "IMAGEDEF"}, {5, "21"}, {330, "20"}, {100, "AcDbRasterImageDef"}, {90, "0"}, {1, "missing_picture.png"},
     {10, "300"}, {20, "200"}, {11, "0.25"}, {21, "0.5"}, {280, "1"}, {281, "5"}});

void ExpectImageDef(TkvCADImage& APicture)
{
  const auto* image = ByHandle<TkvDXFImageEnt>(APicture, 0xB1);
  ASSERT_NE(image, nullptr);
  const TkvDXFImageDef* definition = image->ImageDef();
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(definition->GetSize().X, 0.0);  // no picture loaded
  EXPECT_EQ(definition->SizeToWrite().X, 300.0);
  EXPECT_EQ(definition->SizeToWrite().Y, 200.0);
  EXPECT_EQ(definition->PixelSizeToWrite().X, 0.25);
  EXPECT_EQ(definition->PixelSizeToWrite().Y, 0.5);
  EXPECT_EQ(definition->GetResolutionUnits(), 5);
}

TGroups BlockRecord(const std::string& AHandle, const std::string& AName)
{
  return {{0, "BLOCK_RECORD"}, {5, AHandle}, {330, "1"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
          {2, AName}};
}

TGroups BlockOf(const std::string& AHandle, const std::string& AOwner, const std::string& AName)
{
  return {{0, "BLOCK"},  {5, AHandle}, {330, AOwner}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockBegin"},
          {2, AName},    {70, "0"},    {10, "0"},     {20, "0"},           {30, "0"}, {3, AName},
          {0, "ENDBLK"}, {5, AHandle + "E"}, {330, AOwner}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockEnd"}};
}

TGroups Viewport(const std::string& AHandle, const std::string& AId, const std::string& AX)
{
  return {{0, "VIEWPORT"}, {5, AHandle}, {330, "20"}, {100, "AcDbEntity"}, {67, "1"}, {8, "0"},
          {100, "AcDbViewport"}, {10, AX}, {20, "100"}, {30, "0"}, {40, "100"}, {41, "80"}, {68, "1"}, {69, AId}};
}

// A paper layout Sheet whose file gives its limits, insertion base, extents, flags (0), tab order (2), UCS type (1),
// last active viewport (the second of its two, 42) and plot settings of its own (page setup, plot view, style sheet,
// standard scale type 16 and shade plot settings of R2004 and later).
const std::string kLayoutDxf = DrawingOf(
    Concat({Viewport("41", "1", "150"), Viewport("42", "2", "300")}),
    {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "ACAD_LAYOUT"}, {350, "D"},
     {0, "DICTIONARY"}, {5, "D"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "Model"}, {350, "50"}, {3, "Sheet"},
     {350, "51"},
     {0, "LAYOUT"}, {5, "50"}, {330, "D"}, {100, "AcDbPlotSettings"}, {1, ""}, {70, "1712"}, {100, "AcDbLayout"},
     {1, "Model"}, {70, "1"}, {71, "0"}, {330, "1F"},
     {0, "LAYOUT"}, {5, "51"}, {330, "D"}, {100, "AcDbPlotSettings"}, {1, "Setup A"}, {2, "none_device"},
     {6, "VIEW1"}, {70, "688"}, {7, "TArch20V4.ctb"}, {75, "16"}, {76, "2"}, {77, "3"}, {78, "300"},
     {100, "AcDbLayout"}, {1, "Sheet"}, {70, "0"}, {71, "2"}, {10, "-5"}, {20, "-6"}, {11, "420"}, {21, "297"},
     {12, "-6.48123456789012"}, {22, "50"}, {32, "5.33"}, {14, "1"}, {24, "2"}, {34, "0"}, {15, "3"}, {25, "4"},
     {35, "0"}, {76, "1"}, {330, "20"}, {331, "42"}},
    Concat({BlockRecord("1F", "*Model_Space"), BlockRecord("20", "*Paper_Space")}),
    Concat({BlockOf("60", "1F", "*Model_Space"), BlockOf("61", "20", "*Paper_Space")}));

const TkvDXFLayout* LayoutNamed(TkvCADImage& APicture, const char16_t* AName)
{
  for (int i = 0; i < APicture.LayoutsCount(); ++i)
    if (const TkvDXFLayout* layout = APicture.GetLayout(i); layout && layout->GetName() == AName) return layout;
  return nullptr;
}

void ExpectLayout(TkvCADImage& APicture)
{
  const TkvDXFLayout* layout = LayoutNamed(APicture, u"Sheet");
  ASSERT_NE(layout, nullptr);
  const TkvLayoutValues& values = layout->GetValues();
  EXPECT_EQ(values.Flags, 0);
  EXPECT_EQ(values.TabOrder, 2);
  EXPECT_EQ(values.UCSOrthoType, 1);
  ASSERT_TRUE(values.HasLimits);
  EXPECT_EQ(values.LimMin.X, -5.0);
  EXPECT_EQ(values.LimMin.Y, -6.0);
  EXPECT_EQ(values.LimMax.X, 420.0);
  EXPECT_EQ(values.LimMax.Y, 297.0);
  ASSERT_TRUE(values.HasExtents);
  EXPECT_EQ(values.ExtMin.Y, 2.0);
  EXPECT_EQ(values.ExtMax.X, 3.0);
  EXPECT_EQ(values.InsBase.X, -6.48123456789012);
  EXPECT_EQ(values.InsBase.Y, 50.0);
  EXPECT_EQ(values.InsBase.Z, 5.33);
  // The viewport it names is the second one (centred at X 300), whatever handle a writer gave it.
  const auto* viewport = ByHandle<TkvDXFViewport>(APicture, values.LastViewport);
  ASSERT_NE(viewport, nullptr);
  EXPECT_EQ(viewport->GetPSpaceCenter().X, 300.0);
  const TkvDXFLayout* model = LayoutNamed(APicture, u"Model");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetValues().Flags, 1);
  EXPECT_EQ(model->GetValues().TabOrder, 0);
}

void ExpectPlotSettings(TkvCADImage& APicture)
{
  const TkvDXFLayout* layout = LayoutNamed(APicture, u"Sheet");
  ASSERT_NE(layout, nullptr);
  ASSERT_NE(layout->GetPlotSettings(), nullptr);
  const TkvPlotSettingsData& d = layout->GetPlotSettings()->GetPlotSettingsData();
  EXPECT_EQ(UnicodeToUtf8(d.PageSetupName), "Setup A");
  EXPECT_EQ(UnicodeToUtf8(d.PlotViewName), "VIEW1");
  EXPECT_EQ(UnicodeToUtf8(d.CurrentStyleSheet), "TArch20V4.ctb");
  EXPECT_EQ(d.StandardScaleType, 16);
  EXPECT_EQ(d.PlotLayoutFlags.Bits() & 0x7FFF, 688u);
}

// A multiline style whose caps stand at 70 and 110 degrees.
const std::string kMLineStyleDxf = DrawingOf(
    {}, {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "ACAD_MLINESTYLE"}, {350, "E"},
         {0, "DICTIONARY"}, {5, "E"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "TEST"}, {350, "E1"},
         {0, "MLINESTYLE"}, {5, "E1"}, {330, "E"}, {100, "AcDbMlineStyle"}, {2, "TEST"}, {70, "0"}, {3, ""},
         {62, "256"}, {51, "70"}, {52, "110"}, {71, "2"}, {49, "0.5"}, {62, "256"}, {6, "BYLAYER"}, {49, "-0.5"},
         {62, "256"}, {6, "BYLAYER"}});

void ExpectMLineStyle(TkvCADImage& APicture)
{
  const TkvDXFGroup* styles = APicture.GetConverter()->GetSection(csMLineStyles);
  const auto* style = styles ? EntityAs<TkvMLineStyle>(styles->FindEntByName(u"TEST")) : nullptr;
  ASSERT_NE(style, nullptr);
  EXPECT_NEAR(style->GetStartAngle(), 70.0, 1e-9);
  EXPECT_NEAR(style->GetEndAngle(), 110.0, 1e-9);
  EXPECT_EQ(style->GetCount(), 2);
}

TEST(DXFKeptObjects, ObjectValuesSurviveEveryRoute)
{
  const dxftest::TKeptCase cases[] = {
      {"dictionary flags", kDictionariesDxf, ExpectDictionaries},
      {"image definition sizes", kImageDefDxf, ExpectImageDef},
      {"layout values", kLayoutDxf, ExpectLayout},
      {"layout plot settings", kLayoutDxf, ExpectPlotSettings},
      {"multiline style angles", kMLineStyleDxf, ExpectMLineStyle},
  };
  for (const dxftest::TKeptCase& c : cases) dxftest::CheckEveryRoute(c);
}

// Two images of one definition: B1 tied to it by its reactor B2 (IMAGEDEF_REACTOR), B3 by none.
const std::string kImageReactorDxf = DrawingOf(
    Concat({{{0, "IMAGE"}, {5, "B1"}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbRasterImage"}, {10, "0"}, {20, "0"},
             {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}, {12, "0"}, {22, "1"}, {32, "0"}, {13, "300"}, {23, "200"},
             {340, "21"}, {70, "7"}, {280, "0"}, {281, "50"}, {282, "50"}, {283, "0"}, {360, "B2"}},
            {{0, "IMAGE"}, {5, "B3"}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbRasterImage"}, {10, "400"}, {20, "0"},
             {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}, {12, "0"}, {22, "1"}, {32, "0"}, {13, "300"}, {23, "200"},
             {340, "21"}, {70, "7"}, {280, "0"}, {281, "50"}, {282, "50"}, {283, "0"}}}),
    {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "ACAD_IMAGE_DICT"}, {350, "20"},
     {0, "DICTIONARY"}, {5, "20"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "PHOTO"}, {350, "21"},
     {0, "IMAGEDEF"}, {5, "21"}, {102, "{ACAD_REACTORS"}, {330, "20"}, {330, "B2"}, {102, "}"}, {330, "20"},
     {100, "AcDbRasterImageDef"}, {90, "0"}, {1, "missing_picture.png"}, {10, "300"}, {20, "200"}, {11, "1"},
     {21, "1"}, {280, "1"}, {281, "0"},
     {0, "IMAGEDEF_REACTOR"}, {5, "B2"}, {330, "B1"}, {100, "AcDbRasterImageDefReactor"}, {90, "2"}, {330, "B1"}});

// Both writers wrote no IMAGEDEF_REACTOR: an image kept no reactor (the DXF wrote 360 0, a handle naming nothing
// written came through once). Every route keeps the reactor the file gave an image under its handle, and none for the
// image it gave none; the DXF written holds the reactor record (owned by its image) and the definition lists it
// among its reactors, as python3-ezdxf's strict read and audit accept.
TEST(DXFKeptObjects, AnImageKeepsTheReactorItsFileGivesIt)
{
  dxftest::CheckEveryRoute({"image reactors", kImageReactorDxf, [](TkvCADImage& APicture) {
                              const auto* tied = ByHandle<TkvDXFImageEnt>(APicture, 0xB1);
                              const auto* untied = ByHandle<TkvDXFImageEnt>(APicture, 0xB3);
                              ASSERT_TRUE(tied && untied);
                              EXPECT_EQ(tied->GetReactorHandle(), 0xB2u);
                              EXPECT_EQ(untied->GetReactorHandle(), 0u);
                              EXPECT_NE(tied->ImageDef(), nullptr);
                            }});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(kImageReactorDxf).release());
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*read);
  for (TkvCADImage* picture : {read.get(), dwg.get()})
    for (const TkvDWGVersion version : {acR2000, acR2013}) {
      SCOPED_TRACE(std::string(picture == dwg.get() ? "through DWG, " : "") + std::to_string(version));
      const std::string written = dxftest::Write(*picture, version);
      const auto groups = dxftest::Groups(written);
      std::vector<std::string> reactors;
      for (const auto& image : dxftest::Records(groups, "IMAGE"))
        reactors.push_back(dxftest::ValueOf(image, 5) + ":" + dxftest::ValueOf(image, 360));
      EXPECT_EQ(reactors, (std::vector<std::string>{"B1:B2", "B3:0"}));
      const auto records = dxftest::Records(dxftest::Section(groups, "OBJECTS"), "IMAGEDEF_REACTOR");
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(dxftest::Shown(records[0]),
                "0:IMAGEDEF_REACTOR 5:B2 330:B1 100:AcDbRasterImageDefReactor 90:2 330:B1 ");
      const auto definitions = dxftest::Records(groups, "IMAGEDEF");
      ASSERT_EQ(definitions.size(), 1u);
      const std::string shown = dxftest::Shown(definitions[0]);
      EXPECT_NE(shown.find("102:{ACAD_REACTORS 330:" + dxftest::ValueOf(definitions[0], 330) + " 330:B2 102:} "),
                std::string::npos)
          << shown;
      EXPECT_NE(dxftest::Shown(dxftest::Section(groups, "CLASSES")).find("1:IMAGEDEF_REACTOR"), std::string::npos);
      int status = -1;
      const std::string audit = dxftest::StrictAudit(written, status);
      EXPECT_EQ(status, 0) << audit;
    }
}

// The DXF writer names the entries of a dictionary that owns them by hard pointers (360) after its flags, those of
// one that does not by soft ones (350). The hard-owner flag (280) is written from R14 on (an empty hard-owned
// dictionary shows it by nothing else), the cloning flag (281) from R2000; R13 holds neither.
TEST(DXFKeptObjects, AHardOwnerDictionaryIsWrittenWithItsFlagAndHardEntries)
{
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(kDictionariesDxf).release());
  using TCodes = std::vector<std::vector<int>>;
  const std::pair<TkvDWGVersion, TCodes> cases[] = {
      {acR13, {{100, 3, 360}, {100, 3, 350}}},
      {acR14, {{100, 280, 3, 360}, {100, 3, 350}}},
      {acR2000, {{100, 280, 281, 3, 360}, {100, 281, 3, 350}}},
      {acR2013, {{100, 280, 281, 3, 360}, {100, 281, 3, 350}}},
  };
  for (const auto& [version, expected] : cases) {
    const auto groups = dxftest::Groups(dxftest::Write(*read, version));
    TCodes found;
    for (const auto& record : dxftest::Records(dxftest::Section(groups, "OBJECTS"), "DICTIONARY")) {
      const std::string entry = dxftest::ValueOf(record, 3);
      if (entry != "OWNED" && entry != "NAMED") continue;
      std::vector<int> codes = dxftest::Codes(record);
      // From the subclass marker on.
      codes.erase(codes.begin(), std::find(codes.begin(), codes.end(), 100));
      found.push_back(codes);
      if (version >= acR2000) EXPECT_EQ(dxftest::ValueOf(record, 281), entry == "OWNED" ? "3" : "1") << version;
      if (version >= acR14 && entry == "OWNED") EXPECT_EQ(dxftest::ValueOf(record, 280), "1") << version;
    }
    EXPECT_EQ(found, expected) << version;
  }
}

// An R2000 DWG holds no shade plot settings: the DWG writer says so for the layout that gives its own.
TEST(DXFKeptObjects, ShadePlotSettingsLeftOutOfADWGAreWarned)
{
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(kLayoutDxf).release());
  std::vector<std::string> warnings;
  (void)dxftest::ThroughDWG(*read, &warnings);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      "the shade plot settings of 1 layout were left out: the version written holds none"),
            warnings.end())
      << ::testing::PrintToString(warnings);
}

// The Sheet layout of kLayoutDxf with an extension dictionary (70) of the entries AEntries (key, handle), followed by
// the records AObjects.
std::string LayoutWithXDictionary(const TGroups& AEntries, const TGroups& AObjects)
{
  TGroups dictionary = {{0, "DICTIONARY"}, {5, "70"}, {330, "51"}, {100, "AcDbDictionary"}};
  dictionary.insert(dictionary.end(), AEntries.begin(), AEntries.end());
  return DrawingOf(
      Concat({Viewport("41", "1", "150"), Viewport("42", "2", "300")}),
      Concat({{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "ACAD_LAYOUT"}, {350, "D"},
               {0, "DICTIONARY"}, {5, "D"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "Model"}, {350, "50"},
               {3, "Sheet"}, {350, "51"},
               {0, "LAYOUT"}, {5, "50"}, {330, "D"}, {100, "AcDbPlotSettings"}, {1, ""}, {70, "1712"},
               {100, "AcDbLayout"}, {1, "Model"}, {70, "1"}, {71, "0"}, {330, "1F"},
               {0, "LAYOUT"}, {5, "51"}, {102, "{ACAD_XDICTIONARY"}, {360, "70"}, {102, "}"}, {330, "D"},
               {100, "AcDbPlotSettings"}, {1, "Setup A"}, {2, "none_device"}, {70, "688"}, {100, "AcDbLayout"},
               {1, "Sheet"}, {70, "0"}, {71, "1"}, {330, "20"}},
              dictionary, AObjects}),
      Concat({BlockRecord("1F", "*Model_Space"), BlockRecord("20", "*Paper_Space")}),
      Concat({BlockOf("60", "1F", "*Model_Space"), BlockOf("61", "20", "*Paper_Space")}));
}

// Plot settings a layout keeps in its extension dictionary (the publish settings of the authoring program, with
// records in an extension dictionary of their own) have no place in the model: the read says so, once per layout.
// The XRECORDs of the layout's extension dictionary are kept, and warn nothing.
TEST(DXFKeptObjects, PlotSettingsInALayoutsExtensionDictionaryAreWarned)
{
  const TGroups record = XRecord("71", "70", "round trip");
  const TGroups plotSettings = Concat({{{0, "PLOTSETTINGS"}, {5, "72"}, {102, "{ACAD_XDICTIONARY"}, {360, "73"},
                                        {102, "}"}, {330, "70"}, {100, "AcDbPlotSettings"}, {1, ""},
                                        {2, "none_device"}, {70, "688"},
                                        {0, "DICTIONARY"}, {5, "73"}, {330, "72"}, {100, "AcDbDictionary"},
                                        {3, "ACPUBLISH_PLOTSETTINGSOVERRIDE"}, {350, "74"}},
                                       XRecord("74", "73", "override")});
  const std::string warning =
      "the plot settings (PLOTSETTINGS) in the extension dictionaries of 1 layout were left out, with the XRECORDs "
      "of their own extension dictionaries: the drawing model keeps only page setups and each layout's own plot "
      "settings";
  const std::vector<std::string> base = dxfrtest::WarningsOf(*dxfrtest::LoadDXF(kLayoutDxf));
  struct TCase {
    const char* Name;
    TGroups Entries, Objects;
    bool Record, Warned;
  };
  const TCase cases[] = {
      {"a record alone", {{3, "ACAD_XREC_ROUNDTRIP"}, {350, "71"}}, record, true, false},
      {"plot settings beside a record",
       {{3, "ACAD_XREC_ROUNDTRIP"}, {350, "71"}, {3, "AcPublish_PlotSettingsOverride"}, {350, "72"}},
       Concat({record, plotSettings}), true, true},
      {"plot settings alone", {{3, "AcPublish_PlotSettingsOverride"}, {350, "72"}}, plotSettings, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> read = dxfrtest::LoadDXF(LayoutWithXDictionary(c.Entries, c.Objects));
    std::vector<std::string> expected = base;
    if (c.Warned) expected.push_back(warning);
    EXPECT_EQ(dxfrtest::WarningsOf(*read), expected);
    // The layout's records stay with it, whatever else its dictionary held.
    const TkvDXFLayout* sheet = LayoutNamed(*read, u"Sheet");
    ASSERT_NE(sheet, nullptr);
    const TkvDXFEntity* extension = sheet->GetDictionary();
    EXPECT_EQ(extension != nullptr && extension->FindEntByName(u"ACAD_XREC_ROUNDTRIP") != nullptr, c.Record);
  }
}

// The warnings of keys a writer changed: those ending "the entry "A" was written as "B": the dictionary holds that
// key already", each as the pair A, B.
std::vector<std::pair<std::string, std::string>> ChangedKeys(const std::vector<std::string>& AWarnings)
{
  std::vector<std::pair<std::string, std::string>> changed;
  const std::string entry = ": the entry \"", written = "\" was written as \"",
                    end = "\": the dictionary holds that key already";
  for (const std::string& warning : AWarnings) {
    const size_t from = warning.find(entry), as = warning.find(written);
    if (!warning.starts_with("DICTIONARY ") || !warning.ends_with(end) || from == std::string::npos ||
        as == std::string::npos)
      continue;
    changed.emplace_back(warning.substr(from + entry.size(), as - from - entry.size()),
                         warning.substr(as + written.size(), warning.size() - end.size() - as - written.size()));
  }
  return changed;
}

// A damaged file may leave a paper layout named Model beside the model's: no writer writes a key twice in
// ACAD_LAYOUT, and the layout keeps its place under a name of its own, which both writers warn.
TEST(DXFKeptObjects, LayoutsOfOneNameAreWrittenUnderKeysOfTheirOwn)
{
  TObjectPtr<dxftest::TDrawingPicture> picture = dxftest::NewPicture();
  dxftest::AddLayout(*picture, u"Model");
  dxftest::AddLayout(*picture, u"MODEL");
  const std::vector<std::string> expected{"Model", "Layout1", "Model (2)", "MODEL (3)"};
  const std::vector<std::pair<std::string, std::string>> changed{{"Model", "Model (2)"}, {"MODEL", "MODEL (3)"}};
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    std::vector<std::string> warnings;
    const auto groups = dxftest::Groups(dxftest::Write(*picture, version, &warnings));
    EXPECT_EQ(ChangedKeys(warnings), changed) << version;
    std::vector<std::string> keys, names;
    for (const auto& record : dxftest::Records(dxftest::Section(groups, "OBJECTS"), "DICTIONARY")) {
      if (dxftest::ValueOf(record, 3) != "Model") continue;
      for (const auto& group : record)
        if (group.Code == 3) keys.push_back(group.Value);
    }
    for (const auto& record : dxftest::Records(dxftest::Section(groups, "OBJECTS"), "LAYOUT")) {
      // The layout's own name follows its subclass marker.
      const auto marker = std::find(record.begin(), record.end(), dxftest::TGroup{100, "AcDbLayout"});
      names.push_back(dxftest::ValueOf(std::vector<dxftest::TGroup>(marker, record.end()), 1));
    }
    EXPECT_EQ(keys, expected) << version;
    EXPECT_EQ(names, expected) << version;
  }
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> back = dxftest::ThroughDWG(*picture, &warnings);
  EXPECT_EQ(ChangedKeys(warnings), changed);
  std::vector<std::string> names;
  for (int i = 0; i < back->LayoutsCount(); ++i) names.push_back(UnicodeToUtf8(back->GetLayout(i)->GetName()));
  EXPECT_EQ(names, expected);
}

// Two multiline styles and their elements' line types: an R2000 file of the styles WALL and wall (one key, letter
// case ignored), the first element of WALL naming BORDERX2, which the LTYPE table does not define.
std::string MLineStylesFile()
{
  const auto style = [](const std::string& AHandle, const std::string& AName, const std::string& ALineType) {
    return TGroups{{0, "MLINESTYLE"}, {5, AHandle}, {330, "17"}, {100, "AcDbMlineStyle"}, {2, AName}, {70, "0"},
                   {3, ""}, {62, "256"}, {51, "90"}, {52, "90"}, {71, "2"}, {49, "0.5"}, {62, "256"}, {6, ALineType},
                   {49, "-0.5"}, {62, "256"}, {6, "BYLAYER"}};
  };
  const TGroups ltypes = dxfrtest::Table(
      "LTYPE", {{0, "LTYPE"}, {5, "14"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLinetypeTableRecord"},
                {2, "CONTINUOUS"}, {70, "0"}, {3, "Solid line"}, {72, "65"}, {73, "0"}, {40, "0.0"}});
  const TGroups objects = Section(
      "OBJECTS", Concat({{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "ACAD_MLINESTYLE"},
                          {350, "17"}, {0, "DICTIONARY"}, {5, "17"}, {330, "C"}, {100, "AcDbDictionary"},
                          {3, "WALL"}, {350, "30"}, {3, "wall"}, {350, "31"}},
                         style("30", "WALL", "BORDERX2"), style("31", "wall", "BYLAYER")}));
  return FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}), Section("TABLES", ltypes), objects});
}

// The element's line type the table lacks is warned by the reader as any name that names nothing, and the DXF
// writer writes it back; an R2000 DWG names an element's line type by its place in the table and writes it by layer.
TEST(DXFKeptObjects, AnElementsLineTypeTheTableLacksIsWarnedAndKeptInDXF)
{
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(MLineStylesFile()).release());
  const std::vector<std::string> warnings = dxfrtest::WarningsOf(*read);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      "a MLINESTYLE names line type 'BORDERX2', which the file's LTYPE table does not hold"),
            warnings.end())
      << ::testing::PrintToString(warnings);
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    std::vector<std::string> lineTypes;
    const auto groups = dxftest::Groups(dxftest::Write(*read, version));
    for (const auto& record : dxftest::Records(dxftest::Section(groups, "OBJECTS"), "MLINESTYLE"))
      for (const auto& group : record)
        if (group.Code == 6) lineTypes.push_back(group.Value);
    EXPECT_EQ(lineTypes, (std::vector<std::string>{"BORDERX2", "BYLAYER", "BYLAYER", "BYLAYER"})) << version;
  }
}

// A dictionary holds each key once, whatever its case: both writers write the second entry of a key under a key
// made unique, and say so in the same words; the object stays reachable.
TEST(DXFKeptObjects, ASecondEntryOfAKeyIsWrittenUnderAKeyOfItsOwnWithAWarning)
{
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(MLineStylesFile()).release());
  const std::vector<std::pair<std::string, std::string>> changed{{"wall", "wall (2)"}};
  std::vector<std::string> warnings;
  const auto groups = dxftest::Groups(dxftest::Write(*read, acR2013, &warnings));
  EXPECT_EQ(ChangedKeys(warnings), changed) << ::testing::PrintToString(warnings);
  std::vector<std::string> keys;
  for (const auto& record : dxftest::Records(dxftest::Section(groups, "OBJECTS"), "DICTIONARY")) {
    if (dxftest::ValueOf(record, 3) != "WALL") continue;
    for (const auto& group : record)
      if (group.Code == 3) keys.push_back(group.Value);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"WALL", "wall (2)"}));
  warnings.clear();
  TObjectPtr<TkvCADImage> back = dxftest::ThroughDWG(*read, &warnings);
  EXPECT_EQ(ChangedKeys(warnings), changed) << ::testing::PrintToString(warnings);
  const TkvDXFGroup* styles = back->GetConverter()->GetSection(csMLineStyles);
  ASSERT_TRUE(styles);
  EXPECT_EQ(styles->GetCount(), 2) << "both styles are read back from the DWG";
}

}  // namespace kept_objects
