// Values a read replaces because their kind cannot hold or draw them are each named, once per kind of repair, with
// a count and the first objects: a text's height of 0 or below, an oblique angle of 90, a line type scale of 0 or
// below, a text style's width factor of 0, $LTSCALE 0. And an ATTRIB that no INSERT holds is kept as the TEXT of its
// value, with a warning, in each of the forms a file gives it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvViewports.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvTolerances.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvText.h"
#include "text/MText.h"

namespace dxf_read_repairs_test {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::LoadDXF;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TGroups;
using dxfrtest::WarningsOf;
using testing::ElementsAre;

// The numbers go in as strings, so a case writes the exact digits the file carries, such as
// "-2.5". AHandle is hexadecimal: a text built with "A1" is looked up after the load as 0xA1. The
// oblique angle defaults to 0, which needs no repair, so a height case yields height warnings
// alone.
TGroups Text(const std::string& AHandle, const std::string& AHeight, const std::string& AOblique = "0")
{
  return {{0, "TEXT"}, {5, AHandle}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, AHeight}, {51, AOblique},
          {1, "T"}};
}

// The scale stands under ACode, by default 48, the entity's own line type scale. The coordinates
// are fixed, since the cases that use this look only at scales. A scale of 1 is valid, so the
// $LTSCALE case can pass it and expect the header's warning alone.
TGroups Line(const std::string& AHandle, const std::string& AScale, int ACode = 48)
{
  return {{0, "LINE"}, {5, AHandle}, {8, "0"}, {ACode, AScale}, {10, "0"}, {20, "0"}, {30, "0"},
          {11, "1"},   {21, "1"},      {31, "0"}};
}

// Walks the block of layout 0, the model, and compares handles. Only the block's direct entities
// are seen: an attribute held by an INSERT is not found here and must be reached through that
// INSERT. The result is null when no entity has the handle.
TkvDXFEntity* ModelEntity(const TkvCADdxfImage& APicture, uint64_t AHandle)
{
  const TkvDXFEntity* model = APicture.GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
  // A layout without a block gives null above; the test of model in the condition then skips the
  // walk and leads to the null result.
  for (int i = 0; model && i < model->GetCount(); ++i)
    if (model->GetEntity(i)->GetHandle() == AHandle) return model->GetEntity(i);
  return nullptr;
}

// Gives -1 when the cast yields no TEXT. The cases expect 3.5 or 1, so a lost or differently typed
// entity fails the comparison instead of being dereferenced.
double TextHeight(const TkvCADdxfImage& APicture, uint64_t AHandle)
{
  const auto* text = EntityAs<TkvDXFText>(ModelEntity(APicture, AHandle));
  return text ? text->GetHeight() : -1;
}

// One drawing per kind of repair (the header gives $TEXTSIZE 3.5): the warning, and the value the model holds.
TEST(DXFReadRepairs, AValueItsKindCannotHoldIsReplacedAndNamed)
{
  // Each case describes one small file and what its load must give. Version comes last because it
  // has a default: only a case for another file version needs to write it, after its Check.
  struct TCase {
    const char* Name;
    // These are the contents of the three sections without their wrapping; the loop below adds it.
    // An empty list still gives a section, just one with no records.
    TGroups Header, Tables, Entities;
    // The complete list in the order the load reports it, not a selection. An empty list means the
    // load must report nothing, as in the case of the tolerance with another application's
    // numbers.
    std::vector<std::string> Warnings;
    std::function<void(const TkvCADdxfImage&)> Check;
    const char* Version = "AC1015";
  };
  const TCase cases[] = {
      {"a text's height of 0", {}, {}, Text("A1", "0"),
       {"the TEXT A1 gives the height 0, which no text has: it was read as the drawing's text size 3.5"},
       [](const TkvCADdxfImage& P) { EXPECT_EQ(TextHeight(P, 0xA1), 3.5); }},
      {"heights of 0 and below, counted", {}, {}, Concat({Text("A1", "0"), Text("A2", "-2.5"), Text("A3", "1")}),
       {"2 texts give a height of 0 or below, which no text has: they were read as the drawing's text size (TEXT "
        "A1: 0 as 3.5, TEXT A2: -2.5 as 3.5)"},
       [](const TkvCADdxfImage& P) {
         // A negative height is not turned into its size: -2.5 becomes the text size 3.5, not 2.5.
         // Line type scales differ, since there -2 becomes 2.
         EXPECT_EQ(TextHeight(P, 0xA2), 3.5);
         // The valid neighbour keeps its height and stays out of the count: the file has three
         // texts, the warning speaks of 2.
         EXPECT_EQ(TextHeight(P, 0xA3), 1);
       }},
      {"a multi-line text's height of 0", {}, {},
       {{0, "MTEXT"}, {5, "A1"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "0"}, {41, "10"}, {1, "M"}},
       {"the MTEXT A1 gives the height 0, which no text has: it was read as the drawing's text size 3.5"},
       [](const TkvCADdxfImage& P) { EXPECT_EQ(EntityAs<TkvDXFMText>(ModelEntity(P, 0xA1))->GetHeight(), 3.5); }},
      {"a text's width factor of 0", {}, {},
       {{0, "TEXT"}, {5, "A1"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {41, "0"}, {1, "T"}},
       {"the TEXT A1 gives the width factor 0, which no text is drawn with: it was read as 1"},
       [](const TkvCADdxfImage& P) { EXPECT_EQ(EntityAs<TkvDXFText>(ModelEntity(P, 0xA1))->GetScale(), 1); }},
      {"an oblique angle of 270", {}, {}, Concat({Text("A1", "1", "270"), Text("A2", "1", "-10")}),
       {"the TEXT A1 gives the oblique angle 270, at which no text or shape can be drawn: it was read as 0"},
       [](const TkvCADdxfImage& P) {
         // Angles half a turn apart give the same lean, so 270 is the same as 270 - 180 = 90. A
         // letter leaning by 90 degrees would lie flat along its line, hence the replacement by 0.
         EXPECT_EQ(EntityAs<TkvDXFText>(ModelEntity(P, 0xA1))->GetObliqueAngle(), 0);
         // -10 leans as 170 does: no repair.
         EXPECT_DOUBLE_EQ(EntityAs<TkvDXFText>(ModelEntity(P, 0xA2))->GetObliqueAngle(), 170);
       }},
      {"line type scales of -2 and 0", {}, {}, Concat({Line("A1", "-2"), Line("A2", "0")}),
       {"2 entities give a line type scale of 0 or below, which no line type is drawn with: they were read as its "
        "size, 1 for 0 (LINE A1: -2 as 2, LINE A2: 0 as 1)"},
       [](const TkvCADdxfImage& P) {
         // The sign is dropped and the size kept, so -2 gives 2. The 0 of the next entity has no
         // size to keep and becomes 1.
         EXPECT_EQ(ModelEntity(P, 0xA1)->GetLineTypeScale(), 2);
         EXPECT_EQ(ModelEntity(P, 0xA2)->GetLineTypeScale(), 1);
       }},
      // A solid fill is a HATCH however the model holds it.
      {"a solid fill's line type scale of -2", {}, {},
       {{0, "HATCH"}, {5, "A1"}, {8, "0"}, {48, "-2"}, {100, "AcDbHatch"}, {10, "0"}, {20, "0"}, {30, "0"},
        {210, "0"}, {220, "0"}, {230, "1"}, {2, "SOLID"}, {70, "1"}, {71, "0"}, {91, "1"}, {92, "3"}, {72, "0"},
        {73, "1"}, {93, "3"}, {10, "0"}, {20, "0"}, {10, "5"}, {20, "0"}, {10, "5"}, {20, "5"}, {97, "0"}, {75, "0"},
        {76, "1"}, {98, "0"}},
       {"the HATCH A1 gives the line type scale -2, which no line type is drawn with: it was read as 2"},
       [](const TkvCADdxfImage& P) { EXPECT_EQ(ModelEntity(P, 0xA1)->GetLineTypeScale(), 2); }},
      // A solid's pen holds its scale: repaired as any entity's.
      {"a region's line type scale of 0", {}, {},
       {{0, "REGION"}, {5, "A1"}, {8, "0"}, {48, "0"}, {100, "AcDbModelerGeometry"}, {70, "1"}},
       {"1 REGION entity was not converted: its ACIS data give no wireframe the model can draw, so it was kept as a "
        "placeholder that draws nothing",
        "the REGION A1 gives the line type scale 0, which no line type is drawn with: it was read as 1"},
       [](const TkvCADdxfImage& P) { EXPECT_EQ(ModelEntity(P, 0xA1)->GetLineTypeScale(), 1); }},
      {"$LTSCALE 0", {{9, "$LTSCALE"}, {40, "0"}}, {}, Line("A1", "1"),
       {"the header variable $LTSCALE gives the value 0, which no line type is drawn with: it was read as 1"},
       [](const TkvCADdxfImage& P) { EXPECT_EQ(P.GetConverter()->GetLTScale(), 1); }},
      {"a text style's width factor of 0", {},
       Table("STYLE", {{0, "STYLE"}, {2, "NARROW"}, {70, "0"}, {40, "0"}, {41, "0"}, {3, "txt"}}), {},
       {"the text style \"NARROW\" gives the width factor 0, which no text is drawn with: it was read as 1"},
       [](const TkvCADdxfImage& P) {
         // The record also gives 0 under code 40, its text height, and the expected list has no
         // warning for that. Only the width factor under code 41 is repaired.
         EXPECT_EQ(EntityAs<TkvDXFStyle>(P.GetConverter()->GetSection(csStyles)->FindEntByName(u"NARROW"))
                       ->GetWidthFactor(),
                   1);
       }},
      {"a dimension style's DIMASZ below 0", {},
       Table("DIMSTYLE", {{0, "DIMSTYLE"}, {105, "B1"}, {2, "NEG"}, {70, "0"}, {41, "-2.5"}}), {},
       {"the dimension style \"NEG\" gives DIMASZ -2.5, which no dimension style holds: it was read as the default "
        "0.18"},
       [](const TkvCADdxfImage& P) {
         // In the style itself a negative size is replaced by the default, so -2.5 gives 0.18. The
         // same -2.5 as an override of a leader, in the next case, is read as its size 2.5.
         EXPECT_EQ(EntityAs<TkvDXFDimensionStyle>(P.GetConverter()->GetSection(csDimStyles)->FindEntByName(u"NEG"))
                       ->GetArrowSize(),
                   0.18);
       }},
      // The overrides of a dimension, a leader and a tolerance (their extended data).
      {"overrides of sizes below 0", {}, {},
       Concat({{{0, "DIMENSION"}, {5, "A1"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "5"},
                {21, "1"}, {31, "0"}, {70, "32"}, {13, "0"}, {23, "0"}, {33, "0"}, {14, "10"}, {24, "0"}, {34, "0"},
                {1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"}, {1070, "144"}, {1040, "-2"}, {1002, "}"}},
               {{0, "LEADER"}, {5, "A2"}, {8, "0"}, {71, "1"}, {72, "0"}, {73, "3"}, {76, "2"}, {10, "0"}, {20, "0"},
                {30, "0"}, {10, "1"}, {20, "1"}, {30, "0"}, {1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"},
                {1070, "41"}, {1040, "-2.5"}, {1002, "}"}},
               {{0, "TOLERANCE"}, {5, "A3"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {1, "{\\Fgdt;j}"}, {11, "1"},
                {21, "0"}, {31, "0"}, {1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"}, {1070, "140"}, {1040, "-1"},
                {1002, "}"}}}),
       {"3 dimensions, leaders and tolerances give an override of a size below 0, which no dimension style holds: "
        "they were read as its size (DIMENSION A1: DIMLFAC -2 as 2, LEADER A2: DIMASZ -2.5 as 2.5, TOLERANCE A3: "
        "DIMTXT -1 as 1)"},
       [](const TkvCADdxfImage&) {}},
      // A tolerance's overrides are the ACAD data's: another application's numbers after them are its own, whatever
      // codes they follow (its 1040 after ACAD's 140 was read as the text height, here -7, and named).
      {"a tolerance's override, then another application's numbers",
       {},
       Table("APPID", {{0, "APPID"}, {2, "OTHER"}, {70, "0"}}),
       {{0, "TOLERANCE"}, {5, "A1"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {1, "{\\Fgdt;j}"}, {11, "1"},
        {21, "0"}, {31, "0"}, {1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"}, {1070, "140"}, {1040, "2.5"},
        {1002, "}"}, {1001, "OTHER"}, {1040, "-7"}, {1070, "140"}, {1040, "-3"}},
       {},
       [](const TkvCADdxfImage& P) { EXPECT_EQ(EntityAs<TkvDXFTolerance>(ModelEntity(P, 0xA1))->GetHeight(), 2.5); }},
      // The view data of a viewport of an R12 file without handles (its version, view mode, circle zoom, fast zoom).
      {"a view mode and circle zoom beyond their fields", {}, {},
       {{0, "VIEWPORT"}, {8, "0"}, {67, "1"}, {10, "5"}, {20, "5"}, {30, "0"}, {40, "10"}, {41, "8"},
        {68, "2"}, {69, "2"}, {1001, "ACAD"}, {1000, "MVIEW"}, {1002, "{"}, {1070, "16"}, {1070, "-1"},
        {1070, "0"}, {1070, "1"}, {1002, "}"}},
       {"2 values of viewports' view data lie beyond their fields, which no viewport holds: they were read as what "
        "the field holds (VIEWPORT: view mode -1 as 31, VIEWPORT: circle zoom 0 as 100)"},
       [](const TkvCADdxfImage& P) {
         const TkvDXFConverter* doc = P.GetConverter();
         const TkvDXFViewport* viewport = nullptr;
         // The viewport's record has no handle, so it is found by its kind. The search starts at
         // layout 1 because layout 0 is the model, and the record's 67 of 1 places it on paper.
         // Both loops stop at the first viewport found.
         for (int i = 1; i < doc->LayoutsCount() && !viewport; ++i)
           if (const TkvDXFEntity* paper = doc->GetLayout(i)->GetPaperSpaceBlockIfAny())
             for (int j = 0; j < paper->GetCount() && !viewport; ++j)
               viewport = EntityAs<TkvDXFViewport>(paper->GetEntity(j));
         // A failed assertion here leaves only this lambda, which keeps the null pointer from
         // being used below; the loop over the cases goes on.
         ASSERT_TRUE(viewport);
         // The view mode fills the low five bits, so -1 & 31 = 31, all five set. The mask keeps
         // other bits of the flags out of the comparison.
         EXPECT_EQ(viewport->GetFlags() & 31, 31);
         EXPECT_EQ(viewport->GetAids().CircleZoom, 100);
       },
       "AC1009"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A case's own variables follow the common ones. The text size of 3.5 is what the height cases
    // expect as the replacement, so changing it here means changing their warnings and checks too.
    const TGroups header = Concat({{{9, "$ACADVER"}, {1, c.Version}, {9, "$TEXTSIZE"}, {40, "3.5"}}, c.Header});
    TObjectPtr<TkvCADdxfImage> picture =
        LoadDXF(FileOf({Section("HEADER", header), Section("TABLES", c.Tables), Section("ENTITIES", c.Entities)}));
    // Number and order both count, so an additional warning fails a case as a missing one does.
    // That is why the region case also lists the placeholder warning, and lists it first. A
    // mismatch does not stop the test: Check still runs.
    EXPECT_THAT(WarningsOf(*picture), testing::ElementsAreArray(c.Warnings));
    c.Check(*picture);
  }
}

// An ATTRIB that no INSERT holds (none before it, one whose 66 is 0 or absent, one among a block's entities) is the
// TEXT of its value where it stood, with the attribute's handle, place, height, layer and visibility.
TEST(DXFReadRepairs, AnAttributeNoInsertHoldsIsKeptAsTheTextOfItsValue)
{
  // The layer, place and height are unlike the usual "0", origin and 1, so that the checks below
  // show they were carried over from the attribute. AFlags goes to code 70, where "1" makes the
  // attribute invisible.
  const auto attrib = [](const std::string& AHandle, const std::string& AFlags) {
    return TGroups{{0, "ATTRIB"}, {5, AHandle}, {8, "NOTES"}, {10, "4"}, {20, "5"}, {30, "0"}, {40, "2"},
                   {1, "VALUE"},  {2, "TAG"},   {70, AFlags}};
  };
  // Left without its ENDBLK on purpose: each case adds it, either at once or after an ATTRIB that
  // is to stand among the block's entities.
  const TGroups block{{0, "BLOCK"}, {8, "0"}, {2, "B"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                      {0, "LINE"},  {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}};
  // AFollows is the value of code 66, which says whether attributes follow. An empty string leaves
  // the group out altogether, which is a different file from one that gives "0".
  const auto insert = [](const std::string& AHandle, const std::string& AFollows) {
    TGroups out{{0, "INSERT"}, {5, AHandle}, {8, "0"}, {2, "B"}, {10, "0"}, {20, "0"}, {30, "0"}};
    if (!AFollows.empty()) out.push_back({66, AFollows});
    return out;
  };
  const TGroups seqend{{0, "SEQEND"}, {8, "0"}};
  struct TCase {
    const char* Name;
    TGroups Blocks, Entities;
    std::string Warning;
  };
  // The first three cases leave the ATTRIB in the model and the last one in the block B, so the
  // place named in the warning changes from '*MODEL_SPACE' to 'B'.
  const TCase cases[] = {
      {"no INSERT before it", Concat({block, {{0, "ENDBLK"}}}), Concat({attrib("A1", "0"), seqend}),
       "the ATTRIB A1 (tag \"TAG\" in '*MODEL_SPACE') belongs to no INSERT that holds attributes, and no attribute "
       "stands alone: it was read as a TEXT of its value"},
      {"after an INSERT whose 66 is 0", Concat({block, {{0, "ENDBLK"}}}),
       Concat({insert("A0", "0"), attrib("A1", "0"), seqend}),
       "the ATTRIB A1 (tag \"TAG\" in '*MODEL_SPACE') belongs to no INSERT that holds attributes, and no attribute "
       "stands alone: it was read as a TEXT of its value"},
      {"after an INSERT without 66", Concat({block, {{0, "ENDBLK"}}}),
       Concat({insert("A0", ""), attrib("A1", "0"), seqend}),
       "the ATTRIB A1 (tag \"TAG\" in '*MODEL_SPACE') belongs to no INSERT that holds attributes, and no attribute "
       "stands alone: it was read as a TEXT of its value"},
      {"among a block's entities", Concat({block, attrib("A1", "0"), {{0, "ENDBLK"}}}), insert("A0", ""),
       "the ATTRIB A1 (tag \"TAG\" in 'B') belongs to no INSERT that holds attributes, and no attribute stands "
       "alone: it was read as a TEXT of its value"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture =
        LoadDXF(FileOf({Section("BLOCKS", c.Blocks), Section("ENTITIES", c.Entities)}));
    EXPECT_THAT(WarningsOf(*picture), ElementsAre(c.Warning));
    TkvDXFConverter* doc = picture->GetConverter();
    const TkvDXFEntity* text = nullptr;
    // Both places are searched in every case, since the text must be where its ATTRIB stood and
    // that differs between cases. The casts bring the two pointers to one type, as the braced list
    // needs; a null one is skipped by the loop's condition.
    for (const TkvDXFEntity* container : {static_cast<const TkvDXFEntity*>(doc->BlockByName(u"B")),
                                          static_cast<const TkvDXFEntity*>(doc->GetLayout(0)->GetPaperSpaceBlockIfAny())})
      for (int i = 0; container && i < container->GetCount(); ++i) {
        // Checked for every entity walked, not just A1: no attribute may remain directly in the
        // model or in the block.
        EXPECT_FALSE(EntityAs<TkvDXFAttrib>(container->GetEntity(i)));
        if (container->GetEntity(i)->GetHandle() == 0xA1) text = container->GetEntity(i);
      }
    ASSERT_TRUE(text);
    // Asks for the class itself, so an object of a class derived from TkvDXFText would fail. It
    // also makes the static_cast below valid.
    ASSERT_TRUE(IsExactClass(text, TkvDXFText::StaticClass()));
    const auto* asText = static_cast<const TkvDXFText*>(text);
    EXPECT_EQ(asText->GetText(), u"VALUE");
    EXPECT_EQ(asText->GetHeight(), 2);
    EXPECT_EQ(asText->GetPoint(), (TFPoint{4, 5, 0}));
    // The file has no TABLES section, so no record declares the layer NOTES; the text must have a
    // layer of that name all the same.
    EXPECT_EQ(text->GetLayer()->GetName(), u"NOTES");
    EXPECT_TRUE(text->GetVisibility());
  }
  // An invisible attribute makes an invisible text; an attribute its INSERT holds stays its attribute.
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf(
      {Section("BLOCKS", Concat({block, {{0, "ENDBLK"}}})),
       Section("ENTITIES", Concat({attrib("A1", "1"), seqend, insert("A2", "1"), attrib("A3", "0"), seqend}))}));
  // The one warning is for A1, which stands before the INSERT. A3 follows an INSERT whose 66 is 1
  // and so gives none.
  EXPECT_EQ(WarningsOf(*picture).size(), 1u);
  EXPECT_FALSE(ModelEntity(*picture, 0xA1)->GetVisibility());
  const TkvDXFEntity* held = ModelEntity(*picture, 0xA2);
  ASSERT_TRUE(held);
  // Exactly one: the attribute A3 is counted among what the INSERT holds, the SEQEND that closes
  // the sequence is not.
  ASSERT_EQ(held->GetCount(), 1);
  EXPECT_TRUE(EntityAs<TkvDXFAttrib>(held->GetEntity(0)));
}

}  // namespace dxf_read_repairs_test
