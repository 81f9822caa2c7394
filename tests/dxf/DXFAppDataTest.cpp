// The data of other applications survives conversion: extended data of every application, with every kind of value,
// on entities and table entries, and the XRECORDs of the named-object dictionary and of an entity's extension
// dictionary, through DXF to DXF and through DXF to DWG to DXF; what a target cannot hold (a text of more than 255
// bytes, more than 16383 bytes of extended data on one object) is left out with a writer warning. The DXF written is
// read by Debian's python3-ezdxf (strict read and audit, no fix).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvDictionaries.h"
#include "dwg-read/DWGContainer.h"
#include "dwg-read/DWGImage.h"
#include "dwg-write/CADtoDWG.h"
#include "dxf/CADtoDXF.h"
#include "support/DWGBitWriter.h"
#include "support/DWGDrawingWriter.h"
#include "support/DrawingCompare.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "support/TestSupport.h"
#include "text/DXFConvTextStyles.h"

namespace appdatatest {

using dxfrtest::TGroups;

// The extended data of the eight entities: one application each, and every kind of value among them.
const std::map<std::string, TGroups> AppDataOfEntities = {
    {"100", {{1001, "APP_STRINGS"}, {1000, "hello"}, {1000, ""}, {1003, "XLAYER"}}},
    {"101", {{1001, "APP_BINARY"}, {1004, "0102FEFF"}, {1004, std::string(200, 'A')}}},
    {"102",
     {{1001, "APP_LISTS"}, {1002, "{"}, {1000, "a"}, {1002, "{"}, {1070, "1"}, {1002, "}"}, {1002, "}"}}},
    {"103",
     {{1001, "APP_POINTS"}, {1010, "1"}, {1020, "2"}, {1030, "3"}, {1011, "4"}, {1021, "5"}, {1031, "6"},
      {1012, "7"}, {1022, "8"}, {1032, "9"}, {1013, "0.5"}, {1023, "0.25"}, {1033, "0.125"}}},
    {"104", {{1001, "APP_REALS"}, {1040, "1.5"}, {1041, "2.25"}, {1042, "0.5"}}},
    {"105", {{1001, "APP_INTEGERS"}, {1070, "-7"}, {1071, "123456789"}}},
    {"106", {{1001, "APP_HANDLES"}, {1005, "100"}, {1000, "line"}}},
    {"107", {{1001, "APP_MIXED"}, {1000, "x"}, {1040, "3"}, {1070, "2"}, {1010, "1"}, {1020, "1"}, {1030, "0"}}},
};

// The data values of the XRECORDs, by handle.
const std::map<std::string, TGroups> XRecordData = {
    {"110",
     {{1, "alpha"}, {70, "5"}, {40, "2.5"}, {10, "1"}, {20, "2"}, {30, "3"}, {310, "0102"}, {1004, "0A0BFF"}, {330, "100"}}},
    {"111", {{1, "root value"}, {90, "42"}}},
    {"201", {{1, "line props"}, {40, "7.5"}}},
    {"210", {{300, "written before its dictionary"}, {290, "1"}}},
};

TGroups Entity(const std::string& AKind, const std::string& AHandle, const TGroups& AGroups)
{
  TGroups out{{0, AKind}, {5, AHandle}};
  if (AHandle == "100") out.insert(out.end(), {{102, "{ACAD_XDICTIONARY"}, {360, "200"}, {102, "}"}});
  out.insert(out.end(), {{330, "1F"}, {100, "AcDbEntity"}, {8, "0"}});
  out.insert(out.end(), AGroups.begin(), AGroups.end());
  const TGroups& xdata = AppDataOfEntities.at(AHandle);
  out.insert(out.end(), xdata.begin(), xdata.end());
  return out;
}

TGroups Dictionary(const std::string& AHandle, const std::string& AOwner, const TGroups& AEntries)
{
  TGroups out{{0, "DICTIONARY"}, {5, AHandle}, {330, AOwner}, {100, "AcDbDictionary"}};
  out.insert(out.end(), AEntries.begin(), AEntries.end());
  return out;
}

TGroups XRecord(const std::string& AHandle, const std::string& AOwner)
{
  TGroups out{{0, "XRECORD"}, {5, AHandle}, {330, AOwner}, {100, "AcDbXrecord"}, {280, "1"}};
  const TGroups& data = XRecordData.at(AHandle);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// An R2000 drawing: eight entities with the data above (the line with an extension dictionary holding an XRECORD), a
// layer with data of its own, and XRECORDs in the named-object dictionary: one in a dictionary of its own, one
// straight under it, and one read before the dictionary that holds it.
std::string AppDataDXF(const TGroups& AExtraEntities = {}, const TGroups& AExtraObjects = {})
{
  using dxfrtest::Concat;
  const TGroups header = {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}};
  const TGroups layers = dxfrtest::Table(
      "LAYER", {{0, "LAYER"}, {5, "10"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLayerTableRecord"}, {2, "0"},
                {70, "0"}, {62, "7"}, {6, "CONTINUOUS"},
                {0, "LAYER"}, {5, "11"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLayerTableRecord"}, {2, "XLAYER"},
                {70, "0"}, {62, "1"}, {6, "CONTINUOUS"}, {1001, "APP_LAYER"}, {1000, "layer data"}, {1070, "3"}});
  const TGroups records = dxfrtest::Table(
      "BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "1F"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
                       {2, "*Model_Space"},
                       {0, "BLOCK_RECORD"}, {5, "1E"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
                       {2, "*Paper_Space"}});
  TGroups entities = Concat({
      Entity("LINE", "100", {{100, "AcDbLine"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "10"}, {21, "0"}, {31, "0"}}),
      Entity("CIRCLE", "101", {{100, "AcDbCircle"}, {10, "5"}, {20, "5"}, {30, "0"}, {40, "1"}}),
      Entity("ARC", "102",
             {{100, "AcDbCircle"}, {10, "8"}, {20, "5"}, {30, "0"}, {40, "1"}, {100, "AcDbArc"}, {50, "0"},
              {51, "90"}}),
      Entity("POINT", "103", {{100, "AcDbPoint"}, {10, "3"}, {20, "3"}, {30, "0"}}),
      Entity("TEXT", "104",
             {{100, "AcDbText"}, {10, "1"}, {20, "8"}, {30, "0"}, {40, "1"}, {1, "text"}, {100, "AcDbText"}}),
      Entity("MTEXT", "105",
             {{100, "AcDbMText"}, {10, "1"}, {20, "12"}, {30, "0"}, {40, "1"}, {71, "1"}, {1, "mtext"}}),
      Entity("ELLIPSE", "106",
             {{100, "AcDbEllipse"}, {10, "12"}, {20, "5"}, {30, "0"}, {11, "2"}, {21, "0"}, {31, "0"}, {40, "0.5"},
              {41, "0"}, {42, "6.283185307179586"}}),
      Entity("SOLID", "107",
             {{100, "AcDbTrace"}, {10, "0"}, {20, "20"}, {30, "0"}, {11, "1"}, {21, "20"}, {31, "0"}, {12, "0"},
              {22, "21"}, {32, "0"}, {13, "1"}, {23, "21"}, {33, "0"}}),
  });
  entities.insert(entities.end(), AExtraEntities.begin(), AExtraEntities.end());
  const TGroups objects = Concat({
      Dictionary("C", "0", {{3, "ACAD_GROUP"}, {350, "D"}, {3, "MYAPP_DICT"}, {350, "E"}, {3, "MYAPP_ROOT"},
                            {350, "111"}, {3, "LATE_DICT"}, {350, "211"}}),
      Dictionary("D", "C", {}),
      XRecord("210", "211"),
      Dictionary("E", "C", {{3, "SETTINGS"}, {350, "110"}}),
      XRecord("110", "E"),
      XRecord("111", "C"),
      Dictionary("200", "100", {{3, "PROPS"}, {350, "201"}}),
      XRecord("201", "200"),
      Dictionary("211", "C", {{3, "LATE"}, {350, "210"}}),
      AExtraObjects,
  });
  return dxfrtest::FileOf({dxfrtest::Section("HEADER", header),
                           dxfrtest::Section("TABLES", Concat({layers, records})),
                           dxfrtest::Section("ENTITIES", entities), dxfrtest::Section("OBJECTS", objects)});
}

// The groups of a record from its first 1001 on.
std::vector<dxftest::TGroup> XDataOf(const std::vector<dxftest::TGroup>& ARecord)
{
  const auto first = std::find_if(ARecord.begin(), ARecord.end(), [](const auto& g) { return g.Code == 1001; });
  return {first, ARecord.end()};
}

std::vector<dxftest::TGroup> Expected(const TGroups& AGroups)
{
  std::vector<dxftest::TGroup> out;
  for (const auto& g : AGroups) out.push_back({g.Code, g.Value});
  return out;
}

// Every record of AGroups (any kind) by its handle.
std::map<std::string, std::vector<dxftest::TGroup>> RecordsByHandle(const std::vector<dxftest::TGroup>& AGroups)
{
  std::map<std::string, std::vector<dxftest::TGroup>> out;
  for (size_t i = 0; i < AGroups.size();) {
    size_t end = i + 1;
    while (end < AGroups.size() && AGroups[end].Code != 0) ++end;
    const std::vector<dxftest::TGroup> record(AGroups.begin() + static_cast<std::ptrdiff_t>(i),
                                              AGroups.begin() + static_cast<std::ptrdiff_t>(end));
    if (const std::string handle = dxftest::ValueOf(record, 5); handle != "<none>") out[handle] = record;
    i = end;
  }
  return out;
}

// The names and handles of a DICTIONARY record's entries.
std::map<std::string, std::string> EntriesOf(const std::vector<dxftest::TGroup>& ARecord)
{
  std::map<std::string, std::string> entries;
  for (size_t i = 0; i + 1 < ARecord.size(); ++i)
    if (ARecord[i].Code == 3 && (ARecord[i + 1].Code == 350 || ARecord[i + 1].Code == 360))
      entries[ARecord[i].Value] = ARecord[i + 1].Value;
  return entries;
}

// The DXF a route wrote holds every application's data as read, every XRECORD under its dictionary, and passes a
// strict reader.
void ExpectAppDataKept(const std::string& ADXF)
{
  const std::vector<dxftest::TGroup> groups = dxftest::Groups(ADXF);
  const auto records = RecordsByHandle(groups);
  for (const auto& [handle, xdata] : AppDataOfEntities) {
    SCOPED_TRACE("entity " + handle);
    ASSERT_TRUE(records.count(handle));
    EXPECT_EQ(XDataOf(records.at(handle)), Expected(xdata));
  }
  // The layer keeps its data; the APPID table names every application.
  for (const auto& layer : dxftest::Records(dxftest::Section(groups, "TABLES"), "LAYER")) {
    if (dxftest::ValueOf(layer, 2) == "XLAYER") {
      EXPECT_EQ(XDataOf(layer), Expected({{1001, "APP_LAYER"}, {1000, "layer data"}, {1070, "3"}}));
    }
  }
  std::vector<std::string> apps;
  for (const auto& app : dxftest::Records(dxftest::Section(groups, "TABLES"), "APPID"))
    apps.push_back(dxftest::ValueOf(app, 2));
  for (const char* app : {"APP_STRINGS", "APP_BINARY", "APP_LISTS", "APP_POINTS", "APP_REALS", "APP_INTEGERS",
                          "APP_HANDLES", "APP_MIXED", "APP_LAYER"})
    EXPECT_NE(std::find(apps.begin(), apps.end(), app), apps.end()) << app;

  // The XRECORDs with their values, each under its dictionary and name.
  for (const auto& [handle, data] : XRecordData) {
    SCOPED_TRACE("XRECORD " + handle);
    ASSERT_TRUE(records.count(handle));
    const auto& record = records.at(handle);
    EXPECT_EQ(record.front().Value, "XRECORD");
    const auto start = std::find_if(record.begin(), record.end(), [](const auto& g) { return g.Code == 280; });
    ASSERT_NE(start, record.end());
    EXPECT_EQ(std::vector<dxftest::TGroup>(start + 1, record.end()), Expected(data));
  }
  const auto owner = [&](const std::string& AHandle) { return dxftest::ValueOf(records.at(AHandle), 330); };
  const auto objects = dxftest::Section(groups, "OBJECTS");
  ASSERT_FALSE(objects.empty());
  const std::string root = dxftest::ValueOf(objects, 5);
  const auto rootEntries = EntriesOf(records.at(root));
  ASSERT_TRUE(rootEntries.count("MYAPP_DICT") && rootEntries.count("MYAPP_ROOT") && rootEntries.count("LATE_DICT"));
  EXPECT_EQ(rootEntries.at("MYAPP_ROOT"), "111");
  EXPECT_EQ(owner("111"), root);
  EXPECT_EQ(EntriesOf(records.at(rootEntries.at("MYAPP_DICT"))).at("SETTINGS"), "110");
  EXPECT_EQ(owner("110"), rootEntries.at("MYAPP_DICT"));
  EXPECT_EQ(EntriesOf(records.at(rootEntries.at("LATE_DICT"))).at("LATE"), "210");
  // The line names its extension dictionary, which names the line as its owner and holds the XRECORD.
  const auto& line = records.at("100");
  const auto xdict = std::find(line.begin(), line.end(), dxftest::TGroup{102, "{ACAD_XDICTIONARY"});
  ASSERT_NE(xdict, line.end());
  const std::string dictionary = (xdict + 1)->Value;
  EXPECT_EQ(owner(dictionary), "100");
  EXPECT_EQ(EntriesOf(records.at(dictionary)).at("PROPS"), "201");
  EXPECT_EQ(owner("201"), dictionary);

  int status = -1;
  const std::string audit = dxftest::StrictAudit(ADXF, status);
  EXPECT_EQ(status, 0) << audit;
}

TObjectPtr<TkvDWGImage> ThroughDWG(TkvCADImage& APicture, std::vector<UnicodeString>* AWarnings = nullptr)
{
  TkvCADtoDWG writer(&APicture);
  plat::TMemoryStream written;
  writer.SaveToStream(written);
  if (AWarnings) *AWarnings = writer.Warnings();
  TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
  plat::TMemoryStream stream(written.Bytes());
  dwg->loadFromStream(stream);
  return dwg;
}

std::string WriteDXF(TkvCADImage& APicture, std::vector<UnicodeString>* AWarnings = nullptr,
                     TkvDWGVersion AVersion = acR2000)
{
  TkvCADtoDXF writer(&APicture);
  writer.SetVersion(AVersion);
  plat::TMemoryStream stream;
  writer.SaveToStream(stream);
  if (AWarnings) *AWarnings = writer.Warnings();
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

bool HasWarning(const std::vector<UnicodeString>& AWarnings, const std::string& APart)
{
  return std::any_of(AWarnings.begin(), AWarnings.end(),
                     [&](const UnicodeString& A) { return UnicodeToUtf8(A).find(APart) != std::string::npos; });
}

TEST(DXFAppData, ExtendedDataAndXRecordsSurviveDXFToDXF)
{
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(AppDataDXF());
  std::vector<UnicodeString> warnings;
  ExpectAppDataKept(WriteDXF(*dxf, &warnings));
  EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : UnicodeToUtf8(warnings[0]));
  // The written file read again gives the same file.
  TObjectPtr<TkvCADdxfImage> again = dxfrtest::LoadDXF(WriteDXF(*dxf));
  ExpectAppDataKept(WriteDXF(*again));
}

// The cloning flag (280) of an XRECORD came with R2000: an R13 or R14 record holds its values right after its
// subclass, where a 280 would be read as its first value.
TEST(DXFAppData, XRecordsHoldTheCloningFlagFromR2000)
{
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(AppDataDXF());
  for (const auto& [version, flag] : {std::pair{acR13, false}, std::pair{acR14, false}, std::pair{acR2000, true}}) {
    SCOPED_TRACE(static_cast<int>(version));
    const auto records = RecordsByHandle(dxftest::Groups(WriteDXF(*dxf, nullptr, version)));
    for (const auto& [handle, data] : XRecordData) {
      SCOPED_TRACE("XRECORD " + handle);
      ASSERT_TRUE(records.count(handle));
      const auto& record = records.at(handle);
      const auto subclass = std::find(record.begin(), record.end(), dxftest::TGroup{100, "AcDbXrecord"});
      ASSERT_NE(subclass, record.end());
      std::vector<dxftest::TGroup> expected = Expected(data);
      if (flag) expected.insert(expected.begin(), {280, "1"});
      EXPECT_EQ(std::vector<dxftest::TGroup>(subclass + 1, record.end()), expected);
    }
  }
}

TEST(DXFAppData, ExtendedDataAndXRecordsSurviveDXFToDWGToDXF)
{
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(AppDataDXF());
  std::vector<UnicodeString> warnings;
  TObjectPtr<TkvDWGImage> dwg = ThroughDWG(*dxf, &warnings);
  EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : UnicodeToUtf8(warnings[0]));
  ExpectAppDataKept(WriteDXF(*dwg));
}

TEST(DXFAppData, WhatATargetCannotHoldIsLeftOutWithAWarning)
{
  // A text of 300 bytes, and an object with 70 texts of 250 bytes (more than 16383 bytes) of one application
  // beside a small block of another.
  TGroups extra = {{0, "LINE"}, {5, "120"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLine"},
                   {10, "0"},   {20, "30"},  {30, "0"},   {11, "1"},           {21, "30"}, {31, "0"},
                   {1001, "APP_LONG"}, {1000, std::string(300, 'x')}};
  const TGroups big = {{0, "LINE"}, {5, "121"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLine"},
                       {10, "0"},   {20, "31"},  {30, "0"},   {11, "1"},           {21, "31"}, {31, "0"},
                       {1001, "APP_SMALL"}, {1070, "1"}, {1001, "APP_BIG"}};
  extra.insert(extra.end(), big.begin(), big.end());
  for (int i = 0; i < 70; ++i) extra.push_back({1000, std::string(250, static_cast<char>('a' + i % 26))});
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(AppDataDXF(extra));

  std::vector<UnicodeString> warnings;
  const auto records = RecordsByHandle(dxftest::Groups(WriteDXF(*dxf, &warnings)));
  EXPECT_TRUE(HasWarning(warnings, "LINE 120: a text of the extended data of application APP_LONG was cut"));
  EXPECT_TRUE(HasWarning(warnings, "LINE 121: the extended data of application APP_BIG was left out"));
  EXPECT_EQ(XDataOf(records.at("120")), Expected({{1001, "APP_LONG"}, {1000, std::string(255, 'x')}}));
  EXPECT_EQ(XDataOf(records.at("121")), Expected({{1001, "APP_SMALL"}, {1070, "1"}}));

  TObjectPtr<TkvDWGImage> dwg = ThroughDWG(*dxf, &warnings);
  EXPECT_TRUE(HasWarning(warnings, "LINE 120: a text of the extended data of application APP_LONG was cut"));
  EXPECT_TRUE(HasWarning(warnings, "LINE 121: the extended data of application APP_BIG was left out"));
  const auto back = RecordsByHandle(dxftest::Groups(WriteDXF(*dwg)));
  EXPECT_EQ(XDataOf(back.at("120")), Expected({{1001, "APP_LONG"}, {1000, std::string(255, 'x')}}));
  EXPECT_EQ(XDataOf(back.at("121")), Expected({{1001, "APP_SMALL"}, {1070, "1"}}));
}

// What Debian's python3-ezdxf reads as the application data APP of the entity AHandle of a DXF text: its values as
// "code=value" lines.
// Of several records, in one read: "HANDLE APP:" and the values of each.
std::string EzdxfAppData(const std::string& ADxf, const std::vector<std::pair<std::string, std::string>>& AGroups)
{
  qtest::TempDir dir;
  const std::filesystem::path file = dir / "appdata.dxf";
  std::ofstream(file, std::ios::binary) << ADxf;
  int status = -1;
  const std::string script = "import ezdxf, sys\n"
                             "db = ezdxf.readfile(sys.argv[1]).entitydb\n"
                             "for handle, app in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                             "    e = db[handle]\n"
                             "    if len(sys.argv) > 4: print('%s %s:' % (handle, app))\n"
                             "    if e.has_app_data(app):\n"
                             "        for t in e.get_app_data(app): print('%d=%s' % (t.code, t.value))\n";
  std::string command = "/usr/bin/python3 -c " + qtest::ShellQuote(script) + " " + qtest::ShellQuote(file.string());
  for (const auto& [handle, app] : AGroups) command += " " + handle + " " + app;
  const std::string out = qtest::RunProcess(command, status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

std::string EzdxfAppData(const std::string& ADxf, const std::string& AHandle, const std::string& AApp)
{
  return EzdxfAppData(ADxf, {{AHandle, AApp}});
}

// An application-defined group of another application (102 "{NAME" ... 102 "}") holds the application's values,
// whatever their group codes: a circle holding a colour, a thickness and a line weight there keeps its own (by layer,
// none, by layer), and the group is kept as the circle's application data, written back from R13 where the format
// gives it its place (after the handle, before the owner) and read so by ezdxf. A target that holds none (R12, DWG)
// leaves it out with one warning counting the records; a group the record ends in is kept, with a warning.
TEST(DXFAppData, ApplicationGroupsOfOtherApplicationsAreTheirsAndKept)
{
  const TGroups group{{102, "{QVAPP"}, {62, "5"}, {39, "7.5"}, {370, "50"}, {1000, "note"}, {102, "}"}};
  const TGroups circle = dxfrtest::Concat({{{0, "CIRCLE"}, {5, "120"}}, group,
                                 {{330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbCircle"}, {10, "1"},
                                  {20, "1"}, {30, "0"}, {40, "2"}}});
  const TGroups open{{0, "POINT"}, {5, "121"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbPoint"},
                     {10, "3"}, {20, "3"}, {30, "0"}, {102, "{QVOPEN"}, {1000, "x"}};
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(AppDataDXF(dxfrtest::Concat({circle, open})));
  const std::vector<std::string> read = dxfrtest::WarningsOf(*dxf);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].rfind("POINT 121: the application data 'QVOPEN' that opens on line ", 0), 0u) << read[0];
  EXPECT_TRUE(read[0].ends_with(" has no closing 102 \"}\": it ends where the record ends, and the groups up to "
                                "there were kept as the application's"))
      << read[0];
  const TkvDXFEntity* model = dxf->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny()->FindEntByHandle(0x120);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->GetColorCAD().Color, 256u);
  EXPECT_EQ(model->GetLineWeight(), -1);
  ASSERT_TRUE(model->GetAppData());
  EXPECT_EQ(model->GetAppData()->DataCount(), 5);

  std::vector<UnicodeString> warnings;
  const std::string written = WriteDXF(*dxf, &warnings);
  EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : UnicodeToUtf8(warnings[0]));
  const auto records = RecordsByHandle(dxftest::Groups(written));
  const auto& record = records.at("120");
  ASSERT_GE(record.size(), 9u);
  EXPECT_EQ(std::vector<dxftest::TGroup>(record.begin() + 2, record.begin() + 8), Expected(group));
  EXPECT_EQ((record.begin() + 8)->Code, 330);
  // The circle's own groups give no colour, thickness or line weight of its own.
  const std::vector<dxftest::TGroup> own(record.begin() + 8, record.end());
  EXPECT_FALSE(dxftest::HasCode(own, 62));
  EXPECT_FALSE(dxftest::HasCode(own, 39));
  EXPECT_EQ(dxftest::ValueOf(own, 370), "-1");
  EXPECT_EQ(EzdxfAppData(written, "120", "QVAPP"), "62=5\n39=7.5\n370=50\n1000=note\n");
  EXPECT_EQ(EzdxfAppData(written, "121", "QVOPEN"), "1000=x\n");
  int status = -1;
  const std::string audit = dxftest::StrictAudit(written, status);
  EXPECT_EQ(status, 0) << audit;
  // Read again, the same groups.
  TObjectPtr<TkvCADdxfImage> again = dxfrtest::LoadDXF(written);
  EXPECT_TRUE(dxfrtest::WarningsOf(*again).empty());
  EXPECT_EQ(RecordsByHandle(dxftest::Groups(WriteDXF(*again))).at("120"), record);

  const std::string leftOut =
      "the application data (groups 102 of other applications) of 2 records were left out: the version written "
      "holds none";
  const std::string r12 = WriteDXF(*dxf, &warnings, acR12);
  EXPECT_TRUE(HasWarning(warnings, leftOut));
  EXPECT_EQ(r12.find("QVAPP"), std::string::npos);
  ThroughDWG(*dxf, &warnings);
  EXPECT_TRUE(HasWarning(warnings, leftOut));
}

// The same groups on a layer, on block records (the program's index of a block's inserts, "{BLKREFS", among them), on
// the named-object dictionary and on a layout are theirs alike: kept as read, written back from R13 after each
// record's handle, counted in the one warning by a target that holds none (a block record's {BLKREFS alone is not
// counted: a DWG holds a block's inserts as its block header's, R12 the inserts alone). A handle there that names
// nothing the drawing holds (an entity the reader left out) is written null; the index of a block's inserts leaves
// such an entry out (the authoring program does so with the erased inserts a DWG still lists), and keeps a null one.
TEST(DXFAppData, ApplicationGroupsOfTableEntriesAndObjectsAreKept)
{
  using dxfrtest::Concat;
  const auto record = [](const std::string& AKind, const std::string& AHandle, const TGroups& AAppData,
                         const std::string& ASubclass, const TGroups& AOwn) {
    return Concat({{{0, AKind}, {5, AHandle}}, AAppData,
                   {{100, "AcDbSymbolTableRecord"}, {100, "AcDb" + ASubclass + "TableRecord"}}, AOwn});
  };
  const auto block = [](const std::string& AHandle, const std::string& AOwner, const std::string& AName) {
    return TGroups{{0, "BLOCK"},  {5, AHandle},       {330, AOwner}, {100, "AcDbEntity"}, {8, "0"},
                   {100, "AcDbBlockBegin"}, {2, AName}, {70, "0"},    {10, "0"},           {20, "0"},
                   {30, "0"},     {3, AName},         {0, "ENDBLK"}, {5, AHandle + "1"},  {330, AOwner},
                   {100, "AcDbEntity"}, {8, "0"},     {100, "AcDbBlockEnd"}};
  };
  const TGroups layers = dxfrtest::Table(
      "LAYER", Concat({record("LAYER", "10", {}, "Layer", {{2, "0"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}}),
                       record("LAYER", "11", {{102, "{QVLAYER"}, {1000, "layer note"}, {70, "3"}, {102, "}"}},
                              "Layer", {{2, "XLAYER"}, {70, "0"}, {62, "1"}, {6, "CONTINUOUS"}})}));
  const TGroups records = dxfrtest::Table(
      "BLOCK_RECORD",
      Concat({record("BLOCK_RECORD", "1F", {}, "Block", {{2, "*Model_Space"}}),
              record("BLOCK_RECORD", "1E", {}, "Block", {{2, "*Paper_Space"}}),
              record("BLOCK_RECORD", "21", {{102, "{QVREC"}, {40, "2.5"}, {360, "1FE"}, {102, "}"}}, "Block",
                     {{2, "BLOCK1"}, {102, "{BLKREFS"}, {331, "100"}, {331, "1FF"}, {331, "0"}, {102, "}"}}),
              record("BLOCK_RECORD", "22", {}, "Block", {{2, "BLOCK2"}, {102, "{BLKREFS"}, {331, "100"}, {102, "}"}})}));
  const TGroups objects = {
      {0, "DICTIONARY"}, {5, "C"}, {102, "{QVDICT"}, {1, "root note"}, {102, "}"}, {330, "0"},
      {100, "AcDbDictionary"}, {3, "ACAD_LAYOUT"}, {350, "D"},
      {0, "DICTIONARY"}, {5, "D"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "Model"}, {350, "50"}, {3, "Sheet"},
      {350, "51"},
      {0, "LAYOUT"}, {5, "50"}, {330, "D"}, {100, "AcDbPlotSettings"}, {1, ""}, {70, "1712"}, {100, "AcDbLayout"},
      {1, "Model"}, {70, "1"}, {71, "0"}, {330, "1F"},
      {0, "LAYOUT"}, {5, "51"}, {102, "{QVLAYOUT"}, {90, "7"}, {102, "}"}, {330, "D"}, {100, "AcDbPlotSettings"},
      {1, ""}, {70, "688"}, {100, "AcDbLayout"}, {1, "Sheet"}, {70, "0"}, {71, "1"}, {330, "1E"}};
  const std::string file = dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}}),
       dxfrtest::Section("TABLES", Concat({layers, records})),
       dxfrtest::Section("BLOCKS", Concat({block("60", "1F", "*Model_Space"), block("61", "1E", "*Paper_Space"),
                                           block("62", "21", "BLOCK1"),
                                           block("63", "22", "BLOCK2")})),
       dxfrtest::Section("ENTITIES", {{0, "INSERT"}, {5, "100"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                                      {100, "AcDbBlockReference"}, {2, "BLOCK1"}, {10, "1"}, {20, "1"}, {30, "0"}}),
       dxfrtest::Section("OBJECTS", objects)});
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(file);
  EXPECT_TRUE(dxfrtest::WarningsOf(*dxf).empty());

  // Each record by handle (the root dictionary, written under a handle of its own, as OBJECTS' first record), with
  // its groups as ezdxf reads them.
  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {"11", "QVLAYER", "1000=layer note\n70=3\n"}, {"21", "QVREC", "40=2.5\n360=0\n"}, {"21", "BLKREFS", "331=100\n331=0\n"},
      {"22", "BLKREFS", "331=100\n"},
      {"", "QVDICT", "1=root note\n"}, {"51", "QVLAYOUT", "90=7\n"}};
  const auto expectKept = [&](const std::string& AWritten) {
    const std::string root = dxftest::ValueOf(dxftest::Section(dxftest::Groups(AWritten), "OBJECTS"), 5);
    std::vector<std::pair<std::string, std::string>> groups;
    std::string all;
    for (const auto& [handle, name, values] : expected) {
      groups.emplace_back(handle.empty() ? root : handle, name);
      all += groups.back().first + " " + name + ":\n" + values;
    }
    EXPECT_EQ(EzdxfAppData(AWritten, groups), all);
    int status = -1;
    const std::string audit = dxftest::StrictAudit(AWritten, status);
    EXPECT_EQ(status, 0) << audit;
  };
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    SCOPED_TRACE(static_cast<int>(version));
    std::vector<UnicodeString> warnings;
    const std::string written = WriteDXF(*dxf, &warnings, version);
    EXPECT_FALSE(HasWarning(warnings, "application data")) << UnicodeToUtf8(warnings.empty() ? u"" : warnings[0]);
    expectKept(written);
    // Read again, the same groups.
    TObjectPtr<TkvCADdxfImage> again = dxfrtest::LoadDXF(written);
    expectKept(WriteDXF(*again, nullptr, version));
  }

  const std::string leftOut =
      "the application data (groups 102 of other applications) of 4 records were left out: the version written "
      "holds none";
  std::vector<UnicodeString> warnings;
  const std::string r12 = WriteDXF(*dxf, &warnings, acR12);
  EXPECT_TRUE(HasWarning(warnings, leftOut)) << ::testing::PrintToString(warnings.size());
  for (const char* name : {"QVLAYER", "QVREC", "BLKREFS", "QVDICT", "QVLAYOUT"})
    EXPECT_EQ(r12.find(name), std::string::npos) << name;
  ThroughDWG(*dxf, &warnings);
  EXPECT_TRUE(HasWarning(warnings, leftOut));
}

// A DWG's block header lists the inserts of its block. The DWG writer keeps the index the block record gives
// ({BLKREFS, as the authoring program wrote it): its order and its null entries, without the entries that name no
// insert of the block, and adds the inserts it does not list in handle order; a block without an index gets its
// inserts in handle order. Read back from the DWG, the index is the block record's {BLKREFS again.
TEST(DXFAppData, ABlocksInsertIndexKeepsItsOrderThroughDWG)
{
  using dxfrtest::Concat;
  const auto record = [](const std::string& AHandle, const std::string& AName, const TGroups& AIndex) {
    return Concat({{{0, "BLOCK_RECORD"}, {5, AHandle}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
                    {2, AName}},
                   AIndex});
  };
  const auto block = [](const std::string& AHandle, const std::string& AName) {
    return TGroups{{0, "BLOCK"}, {5, AHandle}, {8, "0"}, {2, AName}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                   {3, AName}, {0, "ENDBLK"}, {5, AHandle + "1"}, {8, "0"}};
  };
  const auto insert = [](const std::string& AHandle, const std::string& AName) {
    return TGroups{{0, "INSERT"}, {5, AHandle}, {8, "0"}, {2, AName}, {10, "1"}, {20, "1"}, {30, "0"}};
  };
  const std::string file = dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}}),
       dxfrtest::Section(
           "TABLES",
           dxfrtest::Table("BLOCK_RECORD",
                           Concat({record("1F", "*Model_Space", {}), record("1E", "*Paper_Space", {}),
                                   record("21", "LISTED", {{102, "{BLKREFS"}, {331, "102"}, {331, "0"}, {331, "100"},
                                                           {331, "1FF"}, {102, "}"}}),
                                   record("22", "UNLISTED", {})}))),
       dxfrtest::Section("BLOCKS", Concat({block("60", "*Model_Space"), block("61", "*Paper_Space"),
                                           block("62", "LISTED"), block("63", "UNLISTED")})),
       dxfrtest::Section("ENTITIES", Concat({insert("100", "LISTED"), insert("101", "LISTED"), insert("102", "LISTED"),
                                             insert("104", "UNLISTED"), insert("103", "UNLISTED")}))});
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(file);
  TObjectPtr<TkvDWGImage> dwg = ThroughDWG(*dxf);
  const std::string written = WriteDXF(*dwg, nullptr, acR2000);
  EXPECT_EQ(EzdxfAppData(written, {{"21", "BLKREFS"}, {"22", "BLKREFS"}}),
            "21 BLKREFS:\n331=102\n331=0\n331=100\n331=101\n22 BLKREFS:\n331=103\n331=104\n");
}

// A value under a group code DXF does not define is never written: a DWG's XRECORD may hold a text under 5005 (the
// DWG reader keeps it, and a DWG written again holds it), and extended data set in the model may hold one. Each DXF
// leaves them out with one warning counting them, keeps the values beside them, and reads back in our reader without
// a warning (R12 writes no XRECORDs: only the extended data's is counted there).
TEST(DXFAppData, AValueUnderACodeDXFDoesNotDefineIsLeftOutWithAWarning)
{
  const auto text = [](qtest::DWGBitWriter& W, int16_t ACode, const char* AText) {
    W.RS(ACode), W.RS(static_cast<int16_t>(std::strlen(AText))), W.RC(30), W.Raw(AText);
  };
  qtest::DWGDrawingBuilder drawing(acR2000);
  drawing.NamedEntries.push_back({u"MY_DATA", 0x81});
  drawing.Replace(0x81, qtest::XRecordRecord(acR2000, 0x81, qtest::DWGDrawingBuilder::NamedObjects,
                                             [&](qtest::DWGBitWriter& W) {
                                               text(W, 1, "abc"), text(W, 5005, "AecDb"), W.RS(70), W.RS(3);
                                             }));
  RegisterDwgContainers();
  TObjectPtr<TkvDWGImage> picture(new TkvDWGImage());
  const std::vector<uint8_t> bytes = drawing.Build();
  plat::TMemoryStream stream(bytes);
  picture->loadFromStream(stream);
  const auto myData = [](TkvCADImage& APicture) {
    const TkvDXFEntity* objects = APicture.GetConverter()->GetSection(csObjects);
    const TkvDXFEntity* named = objects && objects->GetCount() > 0 ? objects->GetEntity(0) : nullptr;
    const auto* record = named ? dynamic_cast<const TkvDXFXRecord*>(named->FindEntByName(u"MY_DATA")) : nullptr;
    return record ? &record->GetData() : nullptr;
  };
  {
    std::vector<UnicodeString> warnings;
    TObjectPtr<TkvDWGImage> again = ThroughDWG(*picture, &warnings);
    EXPECT_FALSE(HasWarning(warnings, "5005"));
    const TkvCADExtendedData* data = myData(*again);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->DataCount(), 3);
    EXPECT_EQ(data->GetDataCode(1), 5005);
    EXPECT_EQ(data->GetDataString(1), u"AecDb");
  }
  auto* line = new TkvDXFLine();
  line->SetPoint1(TFPoint{1, 0, 0});
  TObjectPtr<TkvCADExtendedData> xdata(new TkvCADExtendedData());
  xdata->AddString(1001, u"APP_X", 1001);
  xdata->AddString(1000, u"kept", 1000);
  xdata->AddString(5005, u"lost", 1000);
  xdata->AddInt16(1070, 7, 1070);
  line->SetXData(std::move(xdata));
  dxftest::Add(*picture, line);

  struct Case {
    TkvDWGVersion Version;
    const char* Warning;
  };
  const Case cases[] = {
      {acR12, "1 value(s) of extended data or XRECORDs under group codes DXF does not define (such as 5005) were left out"},
      {acR2000, "2 value(s) of extended data or XRECORDs under group codes DXF does not define (such as 5005) were left out"},
      {acR2013, "2 value(s) of extended data or XRECORDs under group codes DXF does not define (such as 5005) were left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(c.Version)));
    std::vector<UnicodeString> warnings;
    const std::string written = WriteDXF(*picture, &warnings, c.Version);
    EXPECT_TRUE(HasWarning(warnings, c.Warning));
    const std::vector<dxftest::TGroup> groups = dxftest::Groups(written);
    EXPECT_FALSE(dxftest::HasCode(groups, 5005));
    const auto lines = dxftest::Records(dxftest::Section(groups, "ENTITIES"), "LINE");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(XDataOf(lines[0]), Expected({{1001, "APP_X"}, {1000, "kept"}, {1070, "7"}}));
    TObjectPtr<TkvCADdxfImage> back = dxfrtest::LoadDXF(written);
    EXPECT_EQ(dxfrtest::WarningsOf(*back), std::vector<std::string>{});
    if (c.Version < acR13) continue;
    const TkvCADExtendedData* data = myData(*back);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->DataCount(), 2);
    EXPECT_EQ(data->GetDataString(0), u"abc");
    EXPECT_EQ(data->GetDataCode(1), 70);
  }
}

TEST(DXFAppData, TheDataTheModelStandsForIsWrittenOnce)
{
  // An attribute definition locked through "AcDbAttr" data, and a dimension with "ACAD" overrides, each beside the
  // data of another application.
  const TGroups extra = {
      {0, "ATTDEF"}, {5, "130"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"}, {10, "0"}, {20, "40"},
      {30, "0"}, {40, "1"}, {1, "value"}, {100, "AcDbAttributeDefinition"}, {3, "prompt"}, {2, "TAG"}, {70, "0"},
      {1001, "AcDbAttr"}, {1070, "0"}, {1070, "1"}, {1001, "APP_ATTR"}, {1000, "attribute data"},
      {0, "DIMENSION"}, {5, "131"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbDimension"}, {10, "10"},
      {20, "42"}, {30, "0"}, {11, "5"}, {21, "43"}, {31, "0"}, {70, "32"}, {100, "AcDbAlignedDimension"}, {13, "0"},
      {23, "42"}, {33, "0"}, {14, "10"}, {24, "42"}, {34, "0"},
      {1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"}, {1070, "40"}, {1040, "2"}, {1002, "}"},
      {1001, "APP_DIM"}, {1000, "dimension data"}};
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(AppDataDXF(extra));
  const auto expectOnce = [](const std::string& ADXF) {
    const auto records = RecordsByHandle(dxftest::Groups(ADXF));
    const auto apps = [&](const std::string& AHandle) {
      std::vector<std::string> names;
      for (const auto& g : XDataOf(records.at(AHandle)))
        if (g.Code == 1001) names.push_back(g.Value);
      return names;
    };
    // Below R2007 the lock flag is "AcDbAttr" data, written once.
    EXPECT_EQ(apps("130"), (std::vector<std::string>{"AcDbAttr", "APP_ATTR"}));
    EXPECT_EQ(XDataOf(records.at("130")),
              Expected({{1001, "AcDbAttr"}, {1070, "0"}, {1070, "1"}, {1001, "APP_ATTR"}, {1000, "attribute data"}}));
    EXPECT_EQ(apps("131"), (std::vector<std::string>{"ACAD", "APP_DIM"}));
    // The overall scale override as the dimension holds it.
    const auto dimension = XDataOf(records.at("131"));
    const dxftest::TGroup scale[] = {{1070, "40"}, {1040, "2"}};
    EXPECT_NE(std::search(dimension.begin(), dimension.end(), std::begin(scale), std::end(scale)), dimension.end());
  };
  {
    SCOPED_TRACE("DXF to DXF");
    expectOnce(WriteDXF(*dxf));
  }
  {
    SCOPED_TRACE("DXF to DWG to DXF");
    TObjectPtr<TkvDWGImage> dwg = ThroughDWG(*dxf);
    expectOnce(WriteDXF(*dwg));
  }
}



// The dimension overrides ("DSTYLE" data) of a leader and of a dimension come back as the file gave them, on both
// routes, each once: a leader's overall scale of 0 stays 0, its text gap and vertical text place stay; a dimension's
// zero suppression and angle precision, which no field of the model holds, stay beside the scale it holds.
TEST(DXFAppData, DimensionOverridesComeBackAsGiven)
{
  const TGroups leaderData = {{1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"}, {1070, "147"}, {1040, "0.09"},
                              {1070, "77"}, {1070, "0"}, {1070, "40"}, {1040, "0"}, {1070, "41"}, {1040, "0.18"},
                              {1002, "}"}};
  const TGroups dimensionData = {{1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"}, {1070, "79"}, {1070, "2"},
                                 {1070, "40"}, {1040, "2"}, {1070, "179"}, {1070, "2"}, {1002, "}"}};
  TGroups extra = {{0, "LEADER"}, {5, "140"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLeader"},
                   {3, "STANDARD"}, {71, "1"}, {72, "0"}, {73, "3"}, {74, "0"}, {75, "0"}, {40, "0"}, {41, "0"},
                   {76, "2"}, {10, "0"}, {20, "0"}, {30, "0"}, {10, "10"}, {20, "5"}, {30, "0"}};
  extra.insert(extra.end(), leaderData.begin(), leaderData.end());
  const TGroups dimension = {
      {0, "DIMENSION"}, {5, "141"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbDimension"}, {10, "10"},
      {20, "42"}, {30, "0"}, {11, "5"}, {21, "43"}, {31, "0"}, {70, "33"}, {100, "AcDbAlignedDimension"}, {13, "0"},
      {23, "42"}, {33, "0"}, {14, "10"}, {24, "42"}, {34, "0"}};
  extra.insert(extra.end(), dimension.begin(), dimension.end());
  extra.insert(extra.end(), dimensionData.begin(), dimensionData.end());
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(AppDataDXF(extra));
  const auto expectGiven = [&](const std::string& ADXF) {
    const auto records = RecordsByHandle(dxftest::Groups(ADXF));
    EXPECT_EQ(XDataOf(records.at("140")), Expected(leaderData));
    EXPECT_EQ(XDataOf(records.at("141")), Expected(dimensionData));
  };
  {
    SCOPED_TRACE("DXF to DXF");
    expectGiven(WriteDXF(*dxf));
  }
  {
    SCOPED_TRACE("DXF to DWG to DXF");
    TObjectPtr<TkvDWGImage> dwg = ThroughDWG(*dxf);
    expectGiven(WriteDXF(*dwg));
  }
}

// Before R13 only entities carry handles: a handle to an entity (a hatch's boundary) stays in an R12 file, one to
// anything else (a block record) goes with the 1070 before it.
TEST(DXFAppData, R12KeepsTheHandlesOfEntitiesOnly)
{
  const TGroups line = {{0, "LINE"}, {5, "150"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLine"},
                        {10, "0"},   {20, "0"},   {30, "0"},   {11, "1"},           {21, "1"}, {31, "0"},
                        {1001, "APP_BOUNDS"}, {1070, "1"}, {1005, "100"}, {1070, "2"}, {1005, "1F"}};
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(AppDataDXF(line));
  const auto records = RecordsByHandle(dxftest::Groups(WriteDXF(*dxf, nullptr, acR12)));
  ASSERT_TRUE(records.count("150"));
  EXPECT_EQ(XDataOf(records.at("150")), Expected({{1001, "APP_BOUNDS"}, {1070, "1"}, {1005, "100"}}));
}

// A TrueType style's "ACAD" data names its face and, in one value, its bold and italic flags with the face's pitch,
// family and character set (here GB2312, 0x86): every bit survives both routes.
TEST(DXFAppData, TrueTypeStylesKeepTheirFaceFlags)
{
  const TGroups header = {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}};
  const TGroups styles = dxfrtest::Table(
      "STYLE", {{0, "STYLE"}, {5, "30"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"},
                {2, "CHINESE"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "2.5"}, {3, "simhei.ttf"},
                {4, ""}, {1001, "ACAD"}, {1000, "SimHei"}, {1071, std::to_string(StyleExtBold | 0x8602)}});
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", header), dxfrtest::Section("TABLES", styles), dxfrtest::Section("ENTITIES", {})}));
  const auto expectFlags = [](const std::string& ADXF) {
    const auto written = dxftest::Records(dxftest::Section(dxftest::Groups(ADXF), "TABLES"), "STYLE");
    const auto style = std::find_if(written.begin(), written.end(),
                                    [](const auto& AStyle) { return dxftest::ValueOf(AStyle, 2) == "CHINESE"; });
    ASSERT_NE(style, written.end());
    EXPECT_EQ(XDataOf(*style), Expected({{1001, "ACAD"}, {1000, "SimHei"}, {1071, "33588738"}}));
  };
  {
    SCOPED_TRACE("DXF to DXF");
    expectFlags(WriteDXF(*dxf));
  }
  {
    SCOPED_TRACE("DXF to DWG to DXF");
    TObjectPtr<TkvDWGImage> dwg = ThroughDWG(*dxf);
    expectFlags(WriteDXF(*dwg));
  }
}

// A polyline carrying extended data whose vertices carry none.
TGroups PolylineWithAppData()
{
  return {{0, "POLYLINE"}, {5, "130"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDb2dPolyline"},
          {66, "1"},       {10, "0"},  {20, "0"},    {30, "0"},           {70, "0"}, {1001, "APP_STRINGS"},
          {1000, "polyline"},
          {0, "VERTEX"},   {5, "131"}, {330, "130"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbVertex"},
          {100, "AcDb2dVertex"}, {10, "0"}, {20, "40"}, {30, "0"},
          {0, "VERTEX"},   {5, "132"}, {330, "130"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbVertex"},
          {100, "AcDb2dVertex"}, {10, "5"}, {20, "40"}, {30, "0"},
          {0, "SEQEND"},   {5, "133"}, {330, "130"}, {100, "AcDbEntity"}, {8, "0"}};
}

// The DWG records of a polyline's vertices and SEQEND take their common data from the polyline, but not its extended
// data: read back, the vertices hold none and the polyline its own.
TEST(DXFAppData, VerticesThroughDWGDoNotTakeThePolylinesData)
{
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(AppDataDXF(PolylineWithAppData()));
  TObjectPtr<TkvDWGImage> dwg = ThroughDWG(*dxf);
  const auto records = RecordsByHandle(dxftest::Groups(WriteDXF(*dwg)));
  ASSERT_TRUE(records.count("130") && records.count("131") && records.count("132"));
  EXPECT_EQ(XDataOf(records.at("130")), Expected({{1001, "APP_STRINGS"}, {1000, "polyline"}}));
  EXPECT_TRUE(XDataOf(records.at("131")).empty());
  EXPECT_TRUE(XDataOf(records.at("132")).empty());
}

// Extended data of table entries that names layers (1003, by handle in a DWG): a line type's, read before the layers,
// and a layer's, read while the layer table loads, both name the layers they named (a layer that a 1003 named while
// it was still being read came back unnamed), and the table holds layer "0" once (the layer table, read from inside
// the read of its layer "0" that the line type named, made another "0" for the one not yet filed).
TEST(DXFAppData, TableEntriesNameLayersThroughDWG)
{
  const TGroups header = {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}};
  const TGroups appids = dxfrtest::Table("APPID", {{0, "APPID"}, {5, "12"}, {100, "AcDbSymbolTableRecord"},
                                                   {100, "AcDbRegAppTableRecord"}, {2, "APP_NAMES"}, {70, "0"}});
  const TGroups linetypes = dxfrtest::Table(
      "LTYPE", {{0, "LTYPE"}, {5, "14"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLinetypeTableRecord"},
                {2, "CONTINUOUS"}, {70, "0"}, {3, "Solid line"}, {72, "65"}, {73, "0"}, {40, "0"},
                {0, "LTYPE"}, {5, "15"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLinetypeTableRecord"},
                {2, "DASHED"}, {70, "0"}, {3, "__ __"}, {72, "65"}, {73, "2"}, {40, "1.5"}, {49, "1"}, {74, "0"},
                {49, "-0.5"}, {74, "0"}, {1001, "APP_NAMES"}, {1003, "0"}, {1003, "WALLS"}});
  const TGroups layers = dxfrtest::Table(
      "LAYER", {{0, "LAYER"}, {5, "10"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLayerTableRecord"}, {2, "0"},
                {70, "0"}, {62, "7"}, {6, "CONTINUOUS"},
                {0, "LAYER"}, {5, "11"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLayerTableRecord"}, {2, "WALLS"},
                {70, "0"}, {62, "1"}, {6, "DASHED"}, {1001, "APP_NAMES"}, {1003, "0"}, {1003, "WALLS"}});
  const TGroups line = {{0, "LINE"}, {5, "100"}, {100, "AcDbEntity"}, {8, "WALLS"}, {100, "AcDbLine"}, {10, "0"},
                        {20, "0"},   {30, "0"},   {11, "1"},          {21, "1"},     {31, "0"}};
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", header), dxfrtest::Section("TABLES", dxfrtest::Concat({linetypes, layers, appids})),
       dxfrtest::Section("ENTITIES", line)}));
  TObjectPtr<TkvDWGImage> dwg = ThroughDWG(*dxf);
  const auto groups = dxftest::Groups(WriteDXF(*dwg));
  const auto names = Expected({{1001, "APP_NAMES"}, {1003, "0"}, {1003, "WALLS"}});
  int zeros = 0;
  for (const auto& record : dxftest::Records(groups, "LAYER")) {
    zeros += dxftest::ValueOf(record, 2) == "0";
    if (dxftest::ValueOf(record, 2) == "WALLS") {
      EXPECT_EQ(XDataOf(record), names);
    }
  }
  EXPECT_EQ(zeros, 1);
  for (const auto& record : dxftest::Records(groups, "LTYPE")) {
    if (dxftest::ValueOf(record, 2) == "DASHED") {
      EXPECT_EQ(XDataOf(record), names);
    }
  }
}

// A handle in an XRECORD or in extended data names what the written file holds, or nothing: one to an object not
// written (a visual style the model drops, a material no writer writes) goes null, or with its round-trip pair
// ("RTMaterial") and the ACAD data that holds only it, where one to a layer, to an entity written after the record's
// owner or to a record of another XRECORD tree stays, and one to a standard dictionary names the one the writer
// writes for it.
TEST(DXFAppData, HandlesToObjectsNotWrittenGoNull)
{
  const TGroups line = {{0, "LINE"}, {5, "150"}, {102, "{ACAD_XDICTIONARY"}, {360, "250"}, {102, "}"}, {330, "1F"},
                        {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLine"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"},
                        {21, "1"}, {31, "0"}, {1001, "ACAD"}, {1000, "RTMaterial"}, {1005, "310"},
                        {1001, "APP_HANDLES"}, {1005, "11"}};
  const TGroups references = {{330, "11"}, {340, "101"}, {360, "300"}, {340, "201"}, {340, "310"}, {340, "D"}};
  TGroups objects = Dictionary("250", "150", {{3, "REFS"}, {350, "251"}});
  const TGroups record = {{0, "XRECORD"}, {5, "251"}, {330, "250"}, {100, "AcDbXrecord"}, {280, "1"}};
  objects.insert(objects.end(), record.begin(), record.end());
  objects.insert(objects.end(), references.begin(), references.end());
  const TGroups dropped = {{0, "VISUALSTYLE"}, {5, "300"}, {330, "C"}, {100, "AcDbVisualStyle"}, {2, "Conceptual"},
                           {70, "4"}, {0, "MATERIAL"}, {5, "310"}, {330, "C"}, {100, "AcDbMaterial"},
                           {1, "Golden Sand"}};
  objects.insert(objects.end(), dropped.begin(), dropped.end());
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(AppDataDXF(line, objects));
  const auto expectNamed = [](const std::string& ADXF) {
    const auto records = RecordsByHandle(dxftest::Groups(ADXF));
    ASSERT_TRUE(records.count("251") && records.count("150"));
    EXPECT_FALSE(records.count("300") || records.count("310"));
    const auto& values = records.at("251");
    const auto start = std::find(values.begin(), values.end(), dxftest::TGroup{280, "1"});
    ASSERT_NE(start, values.end());
    // The drawing's ACAD_GROUP dictionary is written as each writer's own, under a handle of its own.
    const auto objects = dxftest::Section(dxftest::Groups(ADXF), "OBJECTS");
    ASSERT_FALSE(objects.empty());
    const std::string groups = EntriesOf(records.at(dxftest::ValueOf(objects, 5))).at("ACAD_GROUP");
    EXPECT_EQ(std::vector<dxftest::TGroup>(start + 1, values.end()),
              Expected({{330, "11"}, {340, "101"}, {360, "0"}, {340, "201"}, {340, "0"}, {340, groups}}));
    EXPECT_EQ(XDataOf(records.at("150")), Expected({{1001, "APP_HANDLES"}, {1005, "11"}}));
  };
  {
    SCOPED_TRACE("DXF to DXF");
    expectNamed(WriteDXF(*dxf));
  }
  {
    SCOPED_TRACE("DXF to DWG to DXF");
    TObjectPtr<TkvDWGImage> dwg = ThroughDWG(*dxf);
    expectNamed(WriteDXF(*dwg));
    // The DWG itself names nothing it does not hold either.
    TkvDXFConverter* document = dwg->GetConverter();
    const auto* written = dynamic_cast<const TkvDXFXRecord*>(document->FindObjByHandle(0x251));
    ASSERT_NE(written, nullptr);
    std::vector<uint64_t> handles;
    for (int i = 0; i < written->GetData().DataCount(); ++i)
      if (written->GetData().GetDataCode(i) >= 330 && written->GetData().GetDataCode(i) <= 369)
        handles.push_back(static_cast<uint64_t>(written->GetData().GetDataInt64(i)));
    ASSERT_EQ(handles.size(), 6u);
    EXPECT_EQ(std::vector<uint64_t>(handles.begin(), handles.begin() + 5),
              (std::vector<uint64_t>{0x11, 0x101, 0, 0x201, 0}));
    EXPECT_NE(handles[5], 0u);
    const TkvDXFEntity* owner = document->FindObjByHandle(0x150);
    ASSERT_NE(owner, nullptr);
    const TkvCADExtendedData* xdata = owner->GetXData();
    for (int i = 0; xdata && i < xdata->DataCount(); ++i)
      EXPECT_FALSE(xdata->GetDataType(i) == edtString && xdata->GetDataString(i) == u"RTMaterial");
  }
}

}  // namespace appdatatest
