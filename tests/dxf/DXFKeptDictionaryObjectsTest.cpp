// What the objects of a drawing's dictionaries keep on every route: page setups (PLOTSETTINGS) with their extended
// data, colour-book colours (DBCOLOR, as R2000 files hold them: an index colour and the book's data in extended
// data), groups (GROUP) with their members, and the extension dictionaries of dictionaries. A small drawing as DXF
// text is read, written as R2000 and R2013 DXF and read, and written as DWG and read; the DXF written passes
// python3-ezdxf's strict read and audit, and each dictionary written holds a key once.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvEntityGroups.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionText.h"
#include "support/TestSupport.h"

namespace kept_objects {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TGroups;

const TkvDXFEntity* ObjectsChild(TkvCADImage& APicture, const UnicodeString& AName)
{
  const TkvDXFGroup* objects = APicture.GetConverter()->GetSection(csObjects);
  return objects ? objects->FindEntByName(AName) : nullptr;
}

// The items of an object's extended data as "code:value", the application's name first.
std::vector<std::string> XDataOf(const TkvDXFEntity* AObject)
{
  std::vector<std::string> items;
  const TkvCADExtendedData* data = AObject ? AObject->GetXData() : nullptr;
  for (int i = 0; data && i < data->DataCount(); ++i) {
    const int code = data->GetDataCode(i);
    const std::string value = code == 1070 || code == 1071 ? std::to_string(data->GetDataInt(i))
                                                           : UnicodeToUtf8(data->GetDataString(i));
    items.push_back(std::to_string(code) + ":" + value);
  }
  return items;
}

bool AnyWarningHolds(const std::vector<std::string>& AWarnings, const std::string& AText)
{
  for (const std::string& warning : AWarnings)
    if (warning.find(AText) != std::string::npos) return true;
  return false;
}

std::vector<uint64_t> MemberHandles(const TkvCADGroup& AGroup)
{
  std::vector<uint64_t> handles;
  for (const TkvDXFEntity* member : AGroup.GetMembers()) handles.push_back(member->GetHandle());
  return handles;
}

// An R2000 drawing: two lines and a circle; two page setups, one with its plotter's extended data; a colour of a
// colour book; the group DOORS of the two lines and the unnamed group *A1 of the circle; the named-object dictionary
// and the multi-line styles' dictionary each with an extension dictionary of a round-trip record.
std::string ObjectsDrawing()
{
  const TGroups appIds = {{0, "APPID"}, {5, "12"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbRegAppTableRecord"},
                          {2, "ACAD"},  {70, "0"}, {0, "APPID"}, {5, "13"}, {100, "AcDbSymbolTableRecord"},
                          {100, "AcDbRegAppTableRecord"}, {2, "ACAD_PSEXT"}, {70, "0"}, {0, "APPID"}, {5, "14"},
                          {100, "AcDbSymbolTableRecord"}, {100, "AcDbRegAppTableRecord"}, {2, "ACMAP"}, {70, "0"}};
  const TGroups entities = {{0, "LINE"},   {5, "60"}, {8, "0"},   {10, "0"},  {20, "0"},     {30, "0"}, {11, "1"},
                            {21, "0"},     {31, "0"}, {0, "LINE"}, {5, "61"}, {8, "0"},      {10, "0"}, {20, "1"},
                            {30, "0"},     {11, "1"}, {21, "1"},  {31, "0"},  {0, "CIRCLE"}, {5, "62"}, {8, "0"},
                            {10, "5"},     {20, "5"}, {30, "0"},  {40, "1"}};
  const TGroups objects = {
      {0, "DICTIONARY"}, {5, "C"}, {102, "{ACAD_XDICTIONARY"}, {360, "90"}, {102, "}"}, {330, "0"},
      {100, "AcDbDictionary"}, {3, "ACAD_COLOR"}, {350, "F"}, {3, "ACAD_GROUP"}, {350, "D"},
      {3, "ACAD_MLINESTYLE"}, {350, "17"}, {3, "ACAD_PLOTSETTINGS"}, {350, "E"},
      {0, "DICTIONARY"}, {5, "90"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "ACAD_XREC_ROUNDTRIP"}, {350, "91"},
      {0, "XRECORD"}, {5, "91"}, {330, "90"}, {100, "AcDbXrecord"}, {280, "1"}, {1, "root trip"},
      {0, "DICTIONARY"}, {5, "17"}, {102, "{ACAD_XDICTIONARY"}, {360, "92"}, {102, "}"}, {330, "C"},
      {100, "AcDbDictionary"},
      {0, "DICTIONARY"}, {5, "92"}, {330, "17"}, {100, "AcDbDictionary"}, {3, "ACAD_XREC_ROUNDTRIP"}, {350, "93"},
      {0, "XRECORD"}, {5, "93"}, {330, "92"}, {100, "AcDbXrecord"}, {280, "1"}, {1, "styles trip"},
      {0, "DICTIONARY"}, {5, "D"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "DOORS"}, {350, "20"}, {3, "*A1"},
      {350, "21"},
      {0, "GROUP"}, {5, "20"}, {330, "D"}, {100, "AcDbGroup"}, {300, "two doors"}, {70, "0"}, {71, "1"},
      {340, "61"}, {340, "60"},
      {0, "GROUP"}, {5, "21"}, {330, "D"}, {100, "AcDbGroup"}, {300, ""}, {70, "1"}, {71, "0"}, {340, "62"},
      {0, "DICTIONARY"}, {5, "E"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "ISO A1"}, {350, "30"}, {3, "Letter"},
      {350, "31"},
      {0, "PLOTSETTINGS"}, {5, "30"}, {330, "E"}, {100, "AcDbPlotSettings"}, {1, "ISO A1"}, {2, "DWF6 ePlot.pc3"},
      {4, "ISO_A1_(841.00_x_594.00_MM)"}, {6, ""}, {40, "5.8"}, {41, "17.8"}, {42, "5.8"}, {43, "17.8"},
      {44, "841"}, {45, "594"}, {46, "0"}, {47, "0"}, {48, "0"}, {49, "0"}, {140, "0"}, {141, "0"}, {142, "1"},
      {143, "2"}, {70, "688"}, {72, "1"}, {73, "1"}, {74, "5"}, {7, "monochrome.ctb"}, {75, "16"}, {147, "0.5"},
      {148, "0"}, {149, "0"}, {1001, "ACAD_PSEXT"}, {1000, "DWF6 ePlot.pc3"}, {1000, "DWF6 ePlot"},
      {1000, "File"}, {1000, ""}, {1070, "0"},
      {0, "PLOTSETTINGS"}, {5, "31"}, {330, "E"}, {100, "AcDbPlotSettings"}, {1, "Letter"}, {2, "none_device"},
      {4, "Letter"}, {44, "215.9"}, {45, "279.4"}, {70, "0"}, {72, "1"}, {73, "0"},
      {0, "DICTIONARY"}, {5, "F"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "RAL CLASSIC$RAL 1000"}, {350, "40"},
      {0, "DBCOLOR"}, {5, "40"}, {330, "F"}, {100, "AcDbColor"}, {62, "47"}, {1001, "ACMAP"},
      {1000, "RAL CLASSIC"}, {1000, "RAL 1000"}, {1071, "12345"},
  };
  return FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFF"}}),
                 Section("TABLES", Table("APPID", appIds)), Section("ENTITIES", entities),
                 Section("OBJECTS", objects)});
}

void CheckObjects(TkvCADImage& APicture)
{
  // The page setups, with the plotter's data of the first.
  const TkvDXFEntity* setups = ObjectsChild(APicture, u"PLOTSETTINGS");
  ASSERT_TRUE(setups);
  ASSERT_EQ(setups->GetCount(), 2);
  const auto* a1 = EntityAs<TkvDXFPlotSettings>(setups->FindEntByName(u"ISO A1"));
  const auto* letter = EntityAs<TkvDXFPlotSettings>(setups->FindEntByName(u"Letter"));
  ASSERT_TRUE(a1 && letter);
  const TkvPlotSettingsData& d = a1->GetPlotSettingsData();
  EXPECT_EQ(d.PageSetupName, u"ISO A1");
  EXPECT_EQ(d.PrintOrConfigName, u"DWF6 ePlot.pc3");
  EXPECT_EQ(d.PaperSize, u"ISO_A1_(841.00_x_594.00_MM)");
  EXPECT_EQ(d.CurrentStyleSheet, u"monochrome.ctb");
  EXPECT_DOUBLE_EQ(d.UnprintableMargin.Bottom, 17.8);
  EXPECT_DOUBLE_EQ(d.PlotPaperSize.X, 841);
  EXPECT_DOUBLE_EQ(d.DenominatorOfCustomPrintScale, 2);
  EXPECT_DOUBLE_EQ(d.FloatingPointScaleFactor, 0.5);
  EXPECT_EQ(FlagSet15ToInt(static_cast<uint16_t>(d.PlotLayoutFlags.Bits())), 688);
  EXPECT_EQ(d.PlotRotation, pr90DegreesCounterCW);
  EXPECT_EQ(d.PlotType, ptLayoutInformation);
  EXPECT_EQ(d.StandardScaleType, 16);
  EXPECT_EQ(XDataOf(a1), (std::vector<std::string>{"1001:ACAD_PSEXT", "1000:DWF6 ePlot.pc3", "1000:DWF6 ePlot",
                                                   "1000:File", "1000:", "1070:0"}));
  EXPECT_DOUBLE_EQ(letter->GetPlotSettingsData().PlotPaperSize.Y, 279.4);
  EXPECT_TRUE(XDataOf(letter).empty());

  // The colour book's colour: its index and the book's data.
  const TkvDXFEntity* colors = ObjectsChild(APicture, u"COLORS");
  ASSERT_TRUE(colors);
  ASSERT_EQ(colors->GetCount(), 1);
  const TkvDXFEntity* ral = colors->GetEntity(0);
  EXPECT_EQ(ral->GetName(), u"RAL CLASSIC$RAL 1000");
  EXPECT_EQ(ral->GetColorCAD().Active, acIndexColor);
  EXPECT_EQ(ral->GetColorCAD().Color, 47u);
  EXPECT_EQ(XDataOf(ral),
            (std::vector<std::string>{"1001:ACMAP", "1000:RAL CLASSIC", "1000:RAL 1000", "1071:12345"}));

  // The groups with their members, in their order.
  const TkvDXFEntity* groups = ObjectsChild(APicture, u"GROUPS");
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->GetCount(), 2);
  const auto* doors = EntityAs<TkvCADGroup>(groups->FindEntByName(u"DOORS"));
  const auto* unnamed = EntityAs<TkvCADGroup>(groups->FindEntByName(u"*A1"));
  ASSERT_TRUE(doors && unnamed);
  EXPECT_EQ(doors->GetDescription(), u"two doors");
  EXPECT_TRUE(doors->GetSelectable());
  EXPECT_FALSE(doors->GetUnnamed());
  EXPECT_EQ(MemberHandles(*doors), (std::vector<uint64_t>{0x61, 0x60}));
  EXPECT_EQ(unnamed->GetDescription(), u"");
  EXPECT_FALSE(unnamed->GetSelectable());
  EXPECT_TRUE(unnamed->GetUnnamed());
  EXPECT_EQ(MemberHandles(*unnamed), (std::vector<uint64_t>{0x62}));

  // The extension dictionaries of the named-object dictionary and of the multi-line styles' dictionary, each with
  // its record (no entry of the dictionary it belongs to).
  const TkvDXFEntity* root = APicture.GetConverter()->GetSection(csObjects)->GetEntity(0);
  ASSERT_TRUE(root);
  EXPECT_FALSE(root->FindEntByName(u"DICTIONARY"));
  const TkvDXFEntity* rootExtension = root->GetDictionary();
  ASSERT_TRUE(rootExtension);
  const auto* rootTrip = EntityAs<TkvDXFXRecord>(rootExtension->FindEntByName(u"ACAD_XREC_ROUNDTRIP"));
  ASSERT_TRUE(rootTrip);
  EXPECT_EQ(rootTrip->GetData().GetDataString(0), u"root trip");
  const TkvDXFGroup* styles = APicture.GetConverter()->GetSection(csMLineStyles);
  ASSERT_TRUE(styles);
  EXPECT_FALSE(styles->FindEntByName(u"DICTIONARY"));
  const TkvDXFEntity* stylesExtension = styles->GetDictionary();
  ASSERT_TRUE(stylesExtension);
  const auto* stylesTrip = EntityAs<TkvDXFXRecord>(stylesExtension->FindEntByName(u"ACAD_XREC_ROUNDTRIP"));
  ASSERT_TRUE(stylesTrip);
  EXPECT_EQ(stylesTrip->GetData().GetDataString(0), u"styles trip");
}

TEST(DXFKeptDictionaryObjects, PageSetupsBookColoursGroupsAndExtensionDictionariesOnEveryRoute)
{
  dxftest::CheckEveryRoute({"objects of the dictionaries", ObjectsDrawing(), CheckObjects});
}

// The DXF written of the drawing, read as a strict reader reads it, and each of its dictionaries' keys once; before
// R13, which has no OBJECTS section, the page setups, colour-book colours and groups are left out with a warning each.
TEST(DXFKeptDictionaryObjects, TheDXFWrittenPassesTheStrictReadAndHoldsEachKeyOnce)
{
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(ObjectsDrawing()).release());
  TObjectPtr<TkvCADImage> throughDWG = dxftest::ThroughDWG(*read);
  for (TkvCADImage* picture : {read.get(), throughDWG.get()})
    for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
      SCOPED_TRACE(std::string(picture == read.get() ? "DXF" : "DXF>DWG") + ">DXF " +
                   UnicodeToUtf8(DWGVersionString(version)));
      std::vector<std::string> warnings;
      const std::string written = dxftest::Write(*picture, version, &warnings);
      const auto objects = dxftest::Section(dxftest::Groups(written), "OBJECTS");
      for (const auto& dictionary : dxftest::Records(objects, "DICTIONARY")) {
        std::set<std::string> keys;
        for (const auto& g : dictionary) {
          if (g.Code != 3) continue;
          EXPECT_TRUE(keys.insert(UnicodeToUtf8(UpperCase(Utf8ToUnicode(g.Value)))).second) << g.Value;
        }
      }
      if (version == acR12) {
        EXPECT_TRUE(dxftest::Records(objects, "GROUP").empty());
        EXPECT_TRUE(dxftest::Records(objects, "DBCOLOR").empty());
        for (const char* kinds :
             {"2 groups (GROUP)", "1 colour-book colours (DBCOLOR)", "2 page setups (PLOTSETTINGS)"})
          EXPECT_TRUE(AnyWarningHolds(warnings, std::string(kinds) + " were left out")) << testing::PrintToString(warnings);
        continue;
      }
      EXPECT_EQ(dxftest::Records(objects, "GROUP").size(), 2u);
      EXPECT_EQ(dxftest::Records(objects, "DBCOLOR").size(), 1u);
      EXPECT_EQ(dxftest::Records(objects, "PLOTSETTINGS").size(), 2u);
      int status = -1;
      const std::string audit = dxftest::StrictAudit(written, status);
      EXPECT_EQ(status, 0) << audit;
    }
}

// A member that is not written (an entity the drawing holds outside its blocks and layouts) is left out of its group,
// with a warning naming the group, by both writers; the group keeps the others.
TEST(DXFKeptDictionaryObjects, AMemberNotWrittenIsLeftOutOfItsGroupWithAWarning)
{
  TObjectPtr<TkvCADImage> picture(dxfrtest::LoadDXF(ObjectsDrawing()).release());
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFEntity* loose = document->NewNamedEntity(document->GetSection(csObjects), TkvDXFDictionary::StaticClass(),
                                                 u"LOOSE");
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  line->SetHandle(0x70);
  ASSERT_GE(loose->AddEntity(line.get()), 0);
  auto* doors = EntityAs<TkvCADGroup>(ObjectsChild(*picture, u"GROUPS")->FindEntByName(u"DOORS"));
  ASSERT_TRUE(doors && doors->AddMember(line.release()));
  ASSERT_EQ(doors->GetMembers().size(), 3u);
  const std::string warning = "GROUP 20 (\"DOORS\"): 1 member was not written and left out of the group";
  {
    std::vector<std::string> warnings;
    const auto objects = dxftest::Section(dxftest::Groups(dxftest::Write(*picture, acR2000, &warnings)), "OBJECTS");
    std::vector<std::string> members;
    for (const auto& group : dxftest::Records(objects, "GROUP"))
      if (dxftest::ValueOf(group, 5) == "20")
        for (const auto& g : group)
          if (g.Code == 340) members.push_back(g.Value);
    EXPECT_EQ(members, (std::vector<std::string>{"61", "60"}));
    EXPECT_TRUE(AnyWarningHolds(warnings, warning)) << testing::PrintToString(warnings);
  }
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> back = dxftest::ThroughDWG(*picture, &warnings);
  const auto* kept = EntityAs<TkvCADGroup>(ObjectsChild(*back, u"GROUPS")->FindEntByName(u"DOORS"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(MemberHandles(*kept), (std::vector<uint64_t>{0x61, 0x60}));
  EXPECT_TRUE(AnyWarningHolds(warnings, warning)) << testing::PrintToString(warnings);
}

}  // namespace kept_objects
