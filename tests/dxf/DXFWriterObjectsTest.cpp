// The OBJECTS section: the rebuilt dictionary tree by version, layouts with their plot settings, table styles, page
// setups, raster and wipeout variables and the OLEFRAME variable.
#include <gtest/gtest.h>

#include "DXFWriterTestSupport.h"
#include "text/DXFConvTableStyles.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvImageVars.h"
#include "foundation/kvFunctionText.h"

#include <algorithm>
#include <map>
#include <set>

namespace dxfwriterobjectstest {

using namespace dxftest;
using namespace dxfwritertest;

using TNames = std::vector<std::string>;

// Writes the picture afresh on each call and keeps the groups between the section's bounds. A
// version written without the section gives an empty list, which the R12 check relies on.
std::vector<TGroup> ObjectsOf(TkvCADImage& APicture, TkvDWGVersion AVersion)
{
  return Section(Groups(Write(APicture, AVersion)), "OBJECTS");
}

// The root dictionary's entry names.
TNames RootEntries(const std::vector<TGroup>& AObjects)
{
  // The first DICTIONARY record is taken as the root, so the writer has to put the root ahead of
  // the dictionaries it lists. Names come back in file order, which lets the tests compare whole
  // lists.
  const auto dictionaries = Records(AObjects, "DICTIONARY");
  return dictionaries.empty() ? TNames{} : ValuesOf(dictionaries[0], 3);
}

// The record whose handle (5) is AHandle; empty when none.
std::vector<TGroup> RecordByHandle(const std::vector<TGroup>& AGroups, const std::string& AHandle)
{
  // Each 0-group starts a candidate record that runs up to the next 0-group. Handles are compared
  // as text, so both sides must be spelled alike, and the first match wins.
  for (size_t i = 0; i < AGroups.size(); ++i) {
    if (AGroups[i].Code != 0) continue;
    std::vector<TGroup> record{AGroups[i]};
    for (size_t j = i + 1; j < AGroups.size() && AGroups[j].Code != 0; ++j) record.push_back(AGroups[j]);
    if (ValueOf(record, 5) == AHandle) return record;
  }
  return {};
}

TEST(DXFWriterObjects, AMinimalDocumentByVersion)
{
  auto picture = NewWriterPicture();
  const auto objects = ObjectsOf(*picture, acR2000);
  // An assertion rather than an expectation, because the handles below are picked by position in
  // this list: 2 is the wipeout variables, 3 the multiline styles, 5 the layouts.
  ASSERT_EQ(RootEntries(objects),
            (TNames{"ACAD_GROUP", "ACAD_MATERIAL", "ACAD_WIPEOUT_VARS", "ACAD_MLINESTYLE", "ACAD_PLOTSTYLENAME",
                    "ACAD_LAYOUT"}));
  // The root comes first, then its six entries in the order of their names, each followed directly
  // by what it lists: the multiline style after its dictionary, the placeholder after the plot
  // style dictionary, both layouts after theirs. That makes 1 + 6 + 4 = 11 records.
  EXPECT_EQ(RecordNames(objects),
            (TNames{"DICTIONARY", "DICTIONARY", "DICTIONARY", "WIPEOUTVARIABLES", "DICTIONARY", "MLINESTYLE",
                    "ACDBDICTIONARYWDFLT", "ACDBPLACEHOLDER", "DICTIONARY", "LAYOUT", "LAYOUT"}));
  // Every entry points at the record written for it.
  const auto root = Records(objects, "DICTIONARY")[0];
  // A dictionary pairs names (3) with handles (350) in order, so handles[n] belongs to the nth
  // root name asserted above.
  const TNames handles = ValuesOf(root, 350);
  EXPECT_EQ(ValueOf(RecordByHandle(objects, handles[2]), 0), "WIPEOUTVARIABLES");
  EXPECT_EQ(ValueOf(RecordByHandle(objects, handles[2]), 70), "1");
  const auto mlineDictionary = RecordByHandle(objects, handles[3]);
  EXPECT_EQ(ValuesOf(mlineDictionary, 3), (TNames{"STANDARD"}));
  const auto standard = RecordByHandle(objects, ValueOf(mlineDictionary, 350));
  EXPECT_EQ(ValueOf(standard, 2), "STANDARD");
  EXPECT_EQ(ValueOf(standard, 71), "2");
  // Group 71 counts the elements of the multiline style, and 49 (offset) and 6 (line type) repeat
  // once for each, so a count of 2 needs two of both.
  EXPECT_EQ(ValuesOf(standard, 49), (TNames{"0.5", "-0.5"}));
  EXPECT_EQ(ValuesOf(standard, 6), (TNames{"ByLayer", "ByLayer"}));

  // The layouts: the model first (tab 0, as the DWG writer and AutoCAD give it), each pointing at the BLOCK_RECORD
  // written for its space.
  const auto tables = Section(Groups(Write(*picture, acR2000)), "TABLES");
  // Block record names mapped to handles. The table comes from a second write while the layouts
  // come from the first, so the comparison holds only if both writes give the block records the
  // same handles.
  std::map<std::string, std::string> records;
  for (const auto& record : Records(tables, "BLOCK_RECORD")) records[ValueOf(record, 2)] = ValueOf(record, 5);
  const auto layoutDictionary = RecordByHandle(objects, handles[5]);
  ASSERT_EQ(ValuesOf(layoutDictionary, 3).size(), 2u);
  const auto layouts = Records(objects, "LAYOUT");
  const char* spaces[] = {"*MODEL_SPACE", "*PAPER_SPACE"};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(ValueOf(layouts[i], 5), ValuesOf(layoutDictionary, 350)[i]);
    EXPECT_EQ(ValueOf(layouts[i], 71), std::to_string(i));
    // A layout has more than one 330: its owner dictionary comes first and its block record last,
    // hence back(). A space absent from the map gives an empty string here, so the comparison
    // fails instead of stopping the test.
    EXPECT_EQ(ValuesOf(layouts[i], 330).back(), records[spaces[i]]) << spaces[i];
    // The 0x400 bit has to be set for the model layout (i == 0) and clear for the paper one (i ==
    // 1).
    EXPECT_EQ((std::stoi(ValueOf(layouts[i], 70)) & 0x400) != 0, i == 0);
    EXPECT_EQ(ValuesOf(layouts[i], 100), (TNames{"AcDbPlotSettings", "AcDbLayout"}));
  }

  // R14 has no layouts; R13 has the tree too; R12 has no OBJECTS section.
  const auto r14 = ObjectsOf(*picture, acR14);
  // The R2000 list less its last two entries, the plot style names and the layouts.
  EXPECT_EQ(RootEntries(r14), (TNames{"ACAD_GROUP", "ACAD_MATERIAL", "ACAD_WIPEOUT_VARS", "ACAD_MLINESTYLE"}));
  EXPECT_TRUE(Records(r14, "LAYOUT").empty());
  EXPECT_EQ(RootEntries(ObjectsOf(*picture, acR13)), RootEntries(r14));
  EXPECT_TRUE(ObjectsOf(*picture, acR12).empty());
}

// Every object names its owner (330, first after the handle): the root dictionary 0, every other record the
// dictionary that lists it, in every version that has the section; a LAYOUT then names its block record.
TEST(DXFWriterObjects, EveryObjectNamesTheDictionaryThatOwnsIt)
{
  auto picture = NewWriterPicture();
  TkvDXFConverter* doc = picture->GetConverter();
  // The picture gets one object of each kind looked for at the end of the test. The image
  // definition is also referenced by an image entity, so it is in use when written.
  auto* definition = EntityAs<TkvDXFImageDef>(
      doc->NewNamedEntity(doc->GetSection(csImageDefs), TkvDXFImageDef::StaticClass(), u"SITE"));
  definition->SetFileName(u"site.png");
  auto* image = new TkvDXFImageEnt();
  image->SetImageDef(definition);
  Add(*picture, image);
  doc->Loads(doc->TableStyleByName(u"Grid"));
  TkvDXFEntity* objectsSection = doc->GetSection(csObjects);
  TkvDXFEntity* setups = doc->NewNamedEntity(objectsSection, TkvDXFDictionary::StaticClass(), u"PLOTSETTINGS");
  doc->NewNamedEntity(setups, TkvDXFPlotSettings::StaticClass(), u"A3");
  TkvDXFEntity* variables =
      doc->NewNamedEntity(objectsSection, TkvDXFDictionary::StaticClass(), u"AcDbVariableDictionary");
  doc->NewNamedEntity(variables, TkvDXFDictionaryVar::StaticClass(), u"OLEFRAME");
  doc->SetDisplayImageFrame(false);

  for (const TkvDWGVersion version : {acR13, acR14, acR2000, acR2013}) {
    const std::string name = UnicodeToUtf8(DWGVersionString(version));
    const auto objects = ObjectsOf(*picture, version);
    // Filled in a first pass over the whole section and checked in a second, so the result does
    // not depend on whether an owner stands before or after its objects.
    std::map<std::string, std::set<std::string>> listed;  // dictionary handle -> the handles of its entries
    std::vector<std::vector<TGroup>> records;
    for (size_t i = 0; i < objects.size(); ++i) {
      if (objects[i].Code != 0) continue;
      std::vector<TGroup> record{objects[i]};
      for (size_t j = i + 1; j < objects.size() && objects[j].Code != 0; ++j) record.push_back(objects[j]);
      // The dictionary with a default has its own record name but lists entries by 350 as well.
      // Left out here, its placeholder would seem to have no owner.
      if (ValueOf(record, 0) == "DICTIONARY" || ValueOf(record, 0) == "ACDBDICTIONARYWDFLT")
        for (const std::string& entry : ValuesOf(record, 350)) listed[ValueOf(record, 5)].insert(entry);
      records.push_back(record);
    }
    TNames kinds;
    for (size_t r = 0; r < records.size(); ++r) {
      const auto& record = records[r];
      kinds.push_back(ValueOf(record, 0));
      // Guards the fixed positions read next: record[0] is the name, record[1] the handle and
      // record[2] the owner.
      ASSERT_GE(record.size(), 3u) << name;
      ASSERT_EQ(record[1].Code, 5) << name << " " << ValueOf(record, 0);
      ASSERT_EQ(record[2].Code, 330) << name << " " << ValueOf(record, 0) << " without its owner";
      const std::string owner = record[2].Value;
      if (r == 0) {
        EXPECT_EQ(owner, "0") << name << ": the root dictionary";
        continue;
      }
      // Checks the link both ways: the object names the owner, and that owner lists the object. An
      // owner that is no dictionary gets an empty set from operator[], so the check fails for it.
      EXPECT_TRUE(listed[owner].contains(record[1].Value))
          << name << ": " << ValueOf(record, 0) << " " << record[1].Value << " names " << owner;
    }
    // Without this the ownership loop would still pass if the writer dropped a kind altogether, as
    // it checks just the records it finds.
    for (const char* kind : {"WIPEOUTVARIABLES", "MLINESTYLE", "TABLESTYLE", "PLOTSETTINGS", "RASTERVARIABLES",
                             "DICTIONARYVAR", "IMAGEDEF"})
      EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << name << " " << kind;
    // The two layouts are the model and paper ones that a new picture has without any being added.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "LAYOUT"), version >= acR2000 ? 2 : 0) << name;
  }
}

TEST(DXFWriterObjects, TableStylesWithTheirCellStyles)
{
  auto picture = NewWriterPicture();
  TkvDXFConverter* doc = picture->GetConverter();
  auto* style = EntityAs<TkvDXFAcadTableStyle>(doc->TableStyleByName(u"Grid"));
  style->SetDescription(u"A grid");
  // Only the title style gets another height, so the place of the 5 among the three written
  // heights shows which cell style is which.
  style->GetCellStyle(cttTitle)->SetTextHeight(5);
  doc->Loads(style);
  for (const TkvDWGVersion version : {acR13, acR2000}) {
    const auto objects = ObjectsOf(*picture, version);
    // From R2000 the layouts follow the table styles, so the last root entry shows the table style
    // dictionary for R13 only.
    EXPECT_EQ(RootEntries(objects).back(), version >= acR2000 ? "ACAD_LAYOUT" : "ACAD_TABLESTYLE");
    const auto records = Records(objects, "TABLESTYLE");
    ASSERT_EQ(records.size(), 1u);
    const auto& record = records[0];
    EXPECT_EQ(ValueOf(record, 5), DXFHandleText(style->GetHandle()));
    EXPECT_EQ(ValueOf(record, 3), "A grid");
    EXPECT_EQ(ValuesOf(record, 140), (TNames{"0.18", "5", "0.18"}));
    EXPECT_EQ(ValuesOf(record, 7), (TNames{"STANDARD", "STANDARD", "STANDARD"}));
    // Six borders in each of the three cell styles.
    EXPECT_EQ(ValuesOf(record, 274).size() + ValuesOf(record, 279).size(), 6u);
    EXPECT_EQ(ValuesOf(record, 289).size(), 3u);
    // The owner is written for every version.
    const auto dictionary = RecordByHandle(objects, ValueOf(record, 330));
    // Group 3 of the style's own record holds its description, so the name "Grid" is looked for in
    // the dictionary that lists it.
    EXPECT_EQ(ValuesOf(dictionary, 3), (TNames{"Grid"}));
    EXPECT_EQ(ValueOf(dictionary, 281), "1");
  }
}

TEST(DXFWriterObjects, PageSetupsVariablesAndTheirClasses)
{
  auto picture = NewWriterPicture();
  TkvDXFConverter* doc = picture->GetConverter();
  TkvDXFEntity* objectsSection = doc->GetSection(csObjects);
  // Named PLOTSETTINGS in the document but expected as ACAD_PLOTSETTINGS in the written root,
  // whereas AcDbVariableDictionary below keeps its name.
  TkvDXFEntity* setups = doc->NewNamedEntity(objectsSection, TkvDXFDictionary::StaticClass(), u"PLOTSETTINGS");
  auto* setup = EntityAs<TkvDXFPlotSettings>(doc->NewNamedEntity(setups, TkvDXFPlotSettings::StaticClass(), u"A3"));
  setup->SetPaperSize(u"ISO_A3");
  setup->GetPlotSettingsData().CurrentStyleSheet = u"monochrome.ctb";
  TkvDXFEntity* variables =
      doc->NewNamedEntity(objectsSection, TkvDXFDictionary::StaticClass(), u"AcDbVariableDictionary");
  auto* oleFrame =
      EntityAs<TkvDXFDictionaryVar>(doc->NewNamedEntity(variables, TkvDXFDictionaryVar::StaticClass(), u"OLEFRAME"));
  oleFrame->SetValue(u"2");
  // A new picture writes no ACAD_IMAGE_VARS entry, as the minimal document shows. With the frame
  // off the entry is expected, its group 70 being 0.
  doc->SetDisplayImageFrame(false);
  doc->SetHideWipeouts(true);

  const auto groups = Groups(Write(*picture, acR2000));
  const auto objects = Section(groups, "OBJECTS");
  // The six entries of the minimal document with three more: the page setups after the multiline
  // styles, the image and general variables before the layouts, which stay last.
  EXPECT_EQ(RootEntries(objects), (TNames{"ACAD_GROUP", "ACAD_MATERIAL", "ACAD_WIPEOUT_VARS", "ACAD_MLINESTYLE",
                                          "ACAD_PLOTSETTINGS", "ACAD_PLOTSTYLENAME", "ACAD_IMAGE_VARS",
                                          "AcDbVariableDictionary", "ACAD_LAYOUT"}));
  const auto root = Records(objects, "DICTIONARY")[0];
  const auto plotSettings = Records(objects, "PLOTSETTINGS");
  ASSERT_EQ(plotSettings.size(), 1u);
  EXPECT_EQ(ValueOf(plotSettings[0], 4), "ISO_A3");
  EXPECT_EQ(ValueOf(plotSettings[0], 7), "monochrome.ctb");
  // A layout without a style sheet writes none.
  for (const auto& layout : Records(objects, "LAYOUT")) EXPECT_EQ(ValuesOf(layout, 7), TNames{});
  EXPECT_EQ(ValuesOf(RecordByHandle(objects, ValueOf(plotSettings[0], 330)), 3), (TNames{"A3"}));
  const auto raster = Records(objects, "RASTERVARIABLES");
  ASSERT_EQ(raster.size(), 1u);
  EXPECT_EQ(ValueOf(raster[0], 70), "0");
  // The raster variables hang directly on the root, with no dictionary between, unlike the page
  // setup, whose owner is a dictionary of its own.
  EXPECT_EQ(ValueOf(raster[0], 330), ValueOf(root, 5));
  // The flag is the reverse of the setting: hiding wipeouts writes 0, where the minimal document
  // has 1.
  EXPECT_EQ(ValueOf(Records(objects, "WIPEOUTVARIABLES")[0], 70), "0");
  const auto variable = Records(objects, "DICTIONARYVAR");
  ASSERT_EQ(variable.size(), 1u);
  EXPECT_EQ(ValueOf(variable[0], 100), "DictionaryVariables");
  EXPECT_EQ(ValueOf(variable[0], 1), "2");

  const auto classes = Section(groups, "CLASSES");
  TNames declared;
  for (const auto& c : Records(classes, "CLASS")) declared.push_back(ValueOf(c, 1));
  // DXF declares object types that are not built in by a CLASS record, whose group 1 is the record
  // name. The names are searched for one by one, so further classes do not fail the test.
  for (const char* name : {"PLOTSETTINGS", "RASTERVARIABLES", "DICTIONARYVAR"})
    EXPECT_NE(std::find(declared.begin(), declared.end(), name), declared.end()) << name;
}

}  // namespace dxfwriterobjectstest
