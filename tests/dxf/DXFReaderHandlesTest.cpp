// A damaged file that gives one handle to several records: the first record's object keeps it, every later one gets
// a handle of its own above the file's, references go on naming the object they found, and no two objects of the
// document share a handle. A record whose handle is no hexadecimal handle keeps what it holds under one of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "support/ModelTestHelpers.h"

namespace {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::Section;
using dxfrtest::TGroups;

// The tables and entities of a drawing whose records share handles: the LAYER table has the LTYPE table's handle,
// layer WALLS layer 0's, style B style A's, two lines the tables' and a text layer 0's. A dimension style names its
// text style by handle 20.
std::string DuplicateHandlesFile()
{
  const TGroups header = {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "40"}};
  const TGroups tables = {
      {0, "TABLE"},      {2, "LTYPE"},      {5, "5"},          {70, "1"},
      {0, "LTYPE"},      {5, "14"},         {2, "CONTINUOUS"}, {70, "0"},           {3, "Solid"},   {72, "65"},
      {73, "0"},         {40, "0"},         {0, "ENDTAB"},
      {0, "TABLE"},      {2, "LAYER"},      {5, "5"},          {70, "2"},
      {0, "LAYER"},      {5, "10"},         {2, "0"},          {70, "0"},           {62, "7"},      {6, "CONTINUOUS"},
      {0, "LAYER"},      {5, "10"},         {2, "WALLS"},      {70, "0"},           {62, "1"},      {6, "CONTINUOUS"},
      {0, "ENDTAB"},
      {0, "TABLE"},      {2, "STYLE"},      {5, "3"},          {70, "2"},
      {0, "STYLE"},      {5, "20"},         {2, "A"},          {70, "0"},           {3, "txt"},
      {0, "STYLE"},      {5, "20"},         {2, "B"},          {70, "0"},           {3, "simplex"},
      {0, "ENDTAB"},
      {0, "TABLE"},      {2, "DIMSTYLE"},   {5, "A"},          {70, "1"},
      {0, "DIMSTYLE"},   {105, "30"},       {2, "DS"},         {70, "0"},           {340, "20"},
      {0, "ENDTAB"}};
  const TGroups entities = {
      {0, "LINE"}, {5, "3"},  {8, "WALLS"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"},
      {0, "LINE"}, {5, "5"},  {8, "0"},     {10, "0"}, {20, "0"}, {30, "0"}, {11, "2"}, {21, "1"}, {31, "0"},
      {0, "TEXT"}, {5, "10"}, {8, "WALLS"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, "hi"}, {7, "A"}};
  return FileOf({Section("HEADER", header), Section("TABLES", tables), Section("ENTITIES", entities)});
}

TEST(DXFReaderHandles, EveryDuplicateGetsAFreshHandleAndTheFirstHolderKeepsIt)
{
  TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(DuplicateHandlesFile());
  TkvDXFConverter* doc = picture->GetConverter();

  // The first holders keep their handles.
  EXPECT_EQ(doc->GetSection(csLTypes)->GetHandle(), 0x5u);
  EXPECT_EQ(doc->GetSection(csStyles)->GetHandle(), 0x3u);
  EXPECT_EQ(doc->GetSection(csLayers)->FindEntByName(u"0")->GetHandle(), 0x10u);
  EXPECT_EQ(doc->GetSection(csStyles)->FindEntByName(u"A")->GetHandle(), 0x20u);
  // The dimension style's reference by handle named the last style of that handle, as a lookup from the end finds
  // it: it names that style still, under its new handle.
  const auto* dimStyle = EntityAs<TkvDXFDimensionStyle>(doc->GetSection(csDimStyles)->FindEntByName(u"DS"));
  ASSERT_NE(dimStyle, nullptr);
  EXPECT_EQ(dimStyle->GetTextStyle(), doc->GetSection(csStyles)->FindEntByName(u"B"));

  // The later holders: handles of their own above the file's largest, in the order of the records.
  const std::vector<const TkvDXFEntity*> later = {
      doc->GetSection(csLayers), doc->GetSection(csLayers)->FindEntByName(u"WALLS"),
      doc->GetSection(csStyles)->FindEntByName(u"B")};
  uint64_t previous = 0x40;
  for (const TkvDXFEntity* object : later) {
    ASSERT_NE(object, nullptr);
    EXPECT_GT(object->GetHandle(), previous) << UnicodeToUtf8(object->GetName());
    previous = object->GetHandle();
  }
  const TkvDXFEntity* model = doc->GetSection(csEntities);
  ASSERT_EQ(model->GetCount(), 3);
  for (int i = 0; i < model->GetCount(); ++i) EXPECT_GT(model->GetEntity(i)->GetHandle(), 0x40u) << i;

  // No two objects share a handle (a dictionary's entry carries the handle of the object it names).
  std::map<uint64_t, int> holders;
  for (const TkvDXFEntity* object : qtest::ReachableObjects(*doc))
    if (object->GetHandle() != 0 && !CachedCast<const TkvDXFOwneredItem>(object)) ++holders[object->GetHandle()];
  for (const auto& [handle, count] : holders) EXPECT_EQ(count, 1) << std::hex << handle;
}

TEST(DXFReaderHandles, ATableEntryDroppedForItsNameHoldsNoHandle)
{
  // The second entry named "0" is dropped; the line that has its handle keeps it.
  const TGroups tables = {{0, "TABLE"}, {2, "LAYER"}, {5, "2"},  {70, "2"},  {0, "LAYER"},  {5, "10"}, {2, "0"},
                          {70, "0"},    {62, "7"},    {0, "LAYER"}, {5, "11"}, {2, "0"},    {70, "0"},  {62, "3"},
                          {0, "ENDTAB"}};
  const TGroups entities = {{0, "LINE"}, {5, "11"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}};
  TObjectPtr<TkvCADdxfImage> picture =
      dxfrtest::LoadDXF(FileOf({Section("TABLES", tables), Section("ENTITIES", entities)}));
  const TkvDXFEntity* model = picture->GetConverter()->GetSection(csEntities);
  ASSERT_EQ(model->GetCount(), 1);
  EXPECT_EQ(model->GetEntity(0)->GetHandle(), 0x11u);
}

TEST(DXFReaderHandles, ARecordWhoseHandleIsNoHandleKeepsWhatItHoldsUnderOneOfItsOwn)
{
  // An INSERT of a block of lines, the INSERT's handle damaged: the drawing would be empty without it.
  const auto drawing = [](const std::string& AHandle, bool ABinary) {
    const TGroups blocks = {{0, "BLOCK"}, {5, "20"}, {8, "0"}, {2, "FRAME"}, {70, "0"}, {10, "0"}, {20, "0"},
                            {30, "0"},    {3, "FRAME"}, {0, "LINE"}, {5, "21"}, {8, "0"}, {10, "0"}, {20, "0"},
                            {30, "0"},    {11, "1"}, {21, "0"}, {31, "0"}, {0, "ENDBLK"}, {5, "22"}, {8, "0"}};
    const TGroups entities = {{0, "INSERT"}, {5, AHandle}, {8, "0"}, {2, "FRAME"}, {10, "0"}, {20, "0"}, {30, "0"}};
    const TGroups header = {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "30"}};
    if (!ABinary) return FileOf({Section("HEADER", header), Section("BLOCKS", blocks), Section("ENTITIES", entities)});
    dxfrtest::TBinaryDXF binary;
    for (const TGroups& part : {Section("HEADER", header), Section("BLOCKS", blocks), Section("ENTITIES", entities),
                                TGroups{{0, "EOF"}}})
      for (const dxfrtest::TGroup& g : part) {
        if (g.Code >= 10 && g.Code < 60)
          binary.Double(g.Code, std::stod(g.Value));
        else if (g.Code >= 60 && g.Code < 80)
          binary.Int16(g.Code, static_cast<int16_t>(std::stoi(g.Value)));
        else
          binary.Text(g.Code, g.Value);
      }
    return binary.Bytes();
  };
  struct TCase {
    const char* Name;
    std::string Handle;
    bool Binary;
    std::string Where;
  };
  const TCase cases[] = {
      {"empty", "", false, "on line 70"},
      {"not hexadecimal", "I2", false, "on line 70"},
      {"more than 64 bits", "1234567890ABCDEF1", false, "on line 70"},
      {"binary, not hexadecimal", "I2", true, "at byte "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(drawing(c.Handle, c.Binary));
    const TkvDXFEntity* model = picture->GetConverter()->GetSection(csEntities);
    ASSERT_EQ(model->GetCount(), 1);
    const TkvDXFEntity* insert = model->GetEntity(0);
    EXPECT_EQ(dxfrtest::KindName(insert), "INSERT");
    EXPECT_GT(insert->GetHandle(), 0x30u);
    const std::vector<std::string> warnings = dxfrtest::WarningsOf(*picture);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], testing::StartsWith("the INSERT " + c.Where));
    EXPECT_THAT(warnings[0], testing::EndsWith(", which is no hexadecimal handle: it took the handle " +
                                               UnicodeToUtf8(IntToHex(insert->GetHandle(), 1)) + " instead"));
  }
}

}  // namespace
