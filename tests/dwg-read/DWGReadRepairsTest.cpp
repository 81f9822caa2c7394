// The DWG reader replaces and names what the DXF reader does, in the same words (the model's after-load step both
// run): a text's height of 0, an oblique angle of 90, a line type scale below 0, $LTSCALE 0, a text style's width
// factor of 0, a circle's negative radius; an ATTRIB no INSERT holds becomes the TEXT of its value; and a LAYOUT
// whose block record is an ordinary block, or the model space another layout has, takes a layout block of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <numbers>

#include "DWGReadTestSupport.h"
#include "support/DWGEntityRecord.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvTextStyles.h"

namespace dwg_read_repairs_test {

using qtest::DWGDrawingBuilder;
using qtest::DWGRecordWriter;
using testing::ElementsAre;

constexpr uint64_t First = 0x40, Second = 0x41;

// The file of a drawing: itself up to R2000, its sections in the paged container from R2004.
std::vector<uint8_t> FileOf(DWGDrawingBuilder& ADrawing)
{
  if (ADrawing.Version() <= acR2000) return ADrawing.Build();
  return dwgtest::ContainerFileOf(ADrawing.Version(), ADrawing.BuildSections(6));
}

// The fields of a TEXT of R2000 and later at (1, 2) of the style "Standard", with an oblique angle (degrees) when not
// 0; an ATTRIB's tag, field length and flags follow with ATag.
qtest::EntityWrite TextFields(double AHeight, double AOblique, const std::u16string& AText, const char16_t* ATag = nullptr)
{
  return [=](DWGRecordWriter& w) {
    auto& d = w.D();
    // The data flags are stored inverted: a clear bit gives its field (4, the oblique angle).
    d.RC(AOblique != 0 ? 0xFB : 0xFF), d.Point2RD(1, 2), d.BE({0, 0, 1}), d.BT(0);
    if (AOblique != 0) d.RD(AOblique * std::numbers::pi / 180);
    d.RD(AHeight);
    w.TV(AText);
    if (!ATag) return;
    w.TV(ATag), d.BS(0), d.RC(0);
    if (w.Version() >= acR2007) d.B(false);
  };
}

qtest::EntityWrite StyleHandle()
{
  return [](DWGRecordWriter& w) { w.H(5, DWGDrawingBuilder::Standard); };
}

qtest::EntityWrite LineFields()
{
  return [](DWGRecordWriter& w) {
    w.D().B(true), w.D().RD(0), w.D().DD(1, 0), w.D().RD(0), w.D().DD(0, 0), w.D().BT(0), w.D().BE({0, 0, 1});
  };
}

TkvDXFEntity* ModelEntity(const TkvDWGImage& APicture, uint64_t AHandle)
{
  const TkvDXFBlock* model = APicture.GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
  for (int i = 0; model && i < model->GetCount(); ++i)
    if (model->GetEntity(i)->GetHandle() == AHandle) return model->GetEntity(i);
  return nullptr;
}

TEST(DwgReadRepairs, AValueItsKindCannotHoldIsReplacedAndNamedAsTheDXFReaderNamesIt)
{
  struct TCase {
    const char* Name;
    std::function<void(DWGDrawingBuilder&)> Build;
    std::vector<std::string> Warnings;
    std::function<void(const TkvDWGImage&)> Check;
  };
  const auto model = [](DWGDrawingBuilder& D, const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& AEntities) {
    for (const auto& [handle, record] : AEntities) {
      D.Replace(handle, record);
      D.Blocks[0].second.Entities.push_back(handle);
    }
  };
  const TCase cases[] = {
      {"a text's height of 0",
       [&](DWGDrawingBuilder& D) {
         model(D, {{First, qtest::EntityRecord(D.Version(), 1, First, {}, TextFields(0, 0, u"T"), StyleHandle())}});
       },
       {"the TEXT 40 gives the height 0, which no text has: it was read as the drawing's text size 2.5"},
       [](const TkvDWGImage& P) { EXPECT_EQ(EntityAs<TkvDXFText>(ModelEntity(P, First))->GetHeight(), 2.5); }},
      {"an oblique angle of 90",
       [&](DWGDrawingBuilder& D) {
         model(D, {{First, qtest::EntityRecord(D.Version(), 1, First, {}, TextFields(1, 90, u"T"), StyleHandle())}});
       },
       {"the TEXT 40 gives the oblique angle 90, at which no text or shape can be drawn: it was read as 0"},
       [](const TkvDWGImage& P) { EXPECT_EQ(EntityAs<TkvDXFText>(ModelEntity(P, First))->GetObliqueAngle(), 0); }},
      {"a line type scale of -2",
       [&](DWGDrawingBuilder& D) {
         qtest::EntityCommon common;
         common.LineTypeScale = -2;
         model(D, {{First, qtest::EntityRecord(D.Version(), 19, First, common, LineFields())}});
       },
       {"the LINE 40 gives the line type scale -2, which no line type is drawn with: it was read as 2"},
       [](const TkvDWGImage& P) { EXPECT_EQ(ModelEntity(P, First)->GetLineTypeScale(), 2); }},
      {"$LTSCALE 0", [](DWGDrawingBuilder& D) { D.Header.LtScale = 0; },
       {"the header variable $LTSCALE gives the value 0, which no line type is drawn with: it was read as 1"},
       [](const TkvDWGImage& P) { EXPECT_EQ(P.GetConverter()->GetLTScale(), 1); }},
      {"a text style's width factor of 0", [](DWGDrawingBuilder& D) { D.Styles[0].second.WidthFactor = 0; },
       {"the text style \"Standard\" gives the width factor 0, which no text is drawn with: it was read as 1"},
       [](const TkvDWGImage& P) {
         const auto* style = EntityAs<TkvDXFStyle>(
             P.GetConverter()->GetSection(csStyles)->FindEntByHandle(DWGDrawingBuilder::Standard));
         ASSERT_TRUE(style);
         EXPECT_EQ(style->GetWidthFactor(), 1);
       }},
      {"a circle's radius of -1.5",
       [&](DWGDrawingBuilder& D) {
         model(D, {{First, qtest::EntityRecord(D.Version(), 18, First, {}, [](DWGRecordWriter& w) {
                      w.D().Point3BD({0, 0, 0}), w.D().BD(-1.5), w.D().BT(0), w.D().BE({0, 0, 1});
                    })}});
       },
       {"the CIRCLE 40 gives the radius -1.5, which no circle or arc has: it was read as 0"},
       [](const TkvDWGImage& P) { EXPECT_EQ(EntityAs<TkvDXFCircle>(ModelEntity(P, First))->GetRadius(), 0); }},
      {"a dimension style's DIMASZ below 0", [](DWGDrawingBuilder& D) { D.DimStyles[0].second.Asz = -2.5; },
       {"the dimension style \"Standard\" gives DIMASZ -2.5, which no dimension style holds: it was read as the "
        "default 0.18"},
       [](const TkvDWGImage&) {}},
      {"an array of inserts of 0 columns",
       [&](DWGDrawingBuilder& D) {
         qtest::DWGBlockRecord b;
         b.Name = u"B";
         b.Block = 0x160;
         b.EndBlock = 0x161;
         D.Blocks.push_back({0x60, b});
         model(D, {{First, qtest::EntityRecord(
                               D.Version(), 8, First, {},
                               [](DWGRecordWriter& w) {
                                 auto& d = w.D();
                                 d.Point3BD({0, 0, 0}), d.BB(3), d.BD(0), d.Point3BD({0, 0, 1}), d.B(false);
                                 d.BS(0), d.BS(2), d.BD(1), d.BD(1);
                               },
                               [](DWGRecordWriter& w) { w.H(5, 0x60); })}});
       },
       {"the MINSERT 40 gives 0 columns, which no array of inserts has: it was read as 1"},
       [](const TkvDWGImage& P) {
         const auto* array = EntityAs<TkvCADMInsert>(ModelEntity(P, First));
         ASSERT_TRUE(array);
         EXPECT_EQ(array->GetNumCols(), 1);
         EXPECT_EQ(array->GetNumRows(), 2);
       }},
      // An ATTRIB among the entities of model space, which no INSERT holds.
      {"an attribute no insert holds",
       [&](DWGDrawingBuilder& D) {
         model(D, {{First, qtest::EntityRecord(D.Version(), 2, First, {}, TextFields(2, 0, u"VALUE", u"TAG"),
                                               StyleHandle())}});
       },
       {"the ATTRIB 40 (tag \"TAG\" in '*Model_Space') belongs to no INSERT that holds attributes, and no attribute "
        "stands alone: it was read as a TEXT of its value"},
       [](const TkvDWGImage& P) {
         const TkvDXFEntity* text = ModelEntity(P, First);
         ASSERT_TRUE(text && IsExactClass(text, TkvDXFText::StaticClass()));
         EXPECT_EQ(static_cast<const TkvDXFText*>(text)->GetText(), u"VALUE");
         EXPECT_EQ(static_cast<const TkvDXFText*>(text)->GetHeight(), 2);
       }},
  };
  RegisterDWGReader();
  // From R2004 a block lists each of its entities (R2000 lists the first and the last, which these records do not
  // chain).
  for (const TkvDWGVersion version : {acR2004, acR2007}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + ": " + c.Name);
      DWGDrawingBuilder drawing(version);
      c.Build(drawing);
      TObjectPtr<TkvDWGImage> picture;
      ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(FileOf(drawing)));
      EXPECT_THAT(dwgtest::WarningsOf(*picture), testing::ElementsAreArray(c.Warnings));
      c.Check(*picture);
    }
  }
}

// A LAYOUT "Layout1" whose block record is the ordinary block "B" that model space inserts, or the model space that the
// LAYOUT "Model" has: the block keeps its line and the insert its block, model space stays the model layout's, and
// "Layout1" takes the paper space whose record names it, with its line.
TEST(DwgReadRepairs, ALayoutNamingAnotherBlockTakesALayoutBlockOfItsOwn)
{
  RegisterDWGReader();
  constexpr uint64_t BRecord = 0x60, BLine = 0x62, Insert = 0x40, PaperLine = 0x43, ModelLayout = 0x70,
                     PaperLayout = 0x71;
  for (const bool namesModel : {false, true}) {
    SCOPED_TRACE(namesModel ? "Layout1 names model space" : "Layout1 names B");
    constexpr TkvDWGVersion version = acR2004;
    DWGDrawingBuilder drawing(version);
    drawing.Classes.push_back({500, u"ObjectDBX Classes", u"AcDbLayout", u"LAYOUT", 499});
    qtest::DWGBlockRecord b;
    b.Name = u"B";
    b.Block = 0x160;
    b.EndBlock = 0x161;
    b.Entities = {BLine};
    drawing.Blocks.push_back({BRecord, b});
    qtest::EntityCommon inB;
    inB.Mode = 0;
    inB.Owner = BRecord;
    drawing.Replace(BLine, qtest::EntityRecord(version, 19, BLine, inB, LineFields()));
    drawing.Replace(Insert, qtest::EntityRecord(
                                version, 7, Insert, {},
                                [](DWGRecordWriter& w) {
                                  auto& d = w.D();
                                  d.Point3BD({0, 0, 0}), d.BB(3), d.BD(0), d.Point3BD({0, 0, 1}), d.B(false);
                                },
                                [](DWGRecordWriter& w) { w.H(5, BRecord); }));
    drawing.Blocks[0].second.Entities = {Insert};
    drawing.Blocks[0].second.Layout = ModelLayout;
    qtest::EntityCommon onPaper;
    onPaper.Mode = 1;
    drawing.Replace(PaperLine, qtest::EntityRecord(version, 19, PaperLine, onPaper, LineFields()));
    drawing.Blocks[1].second.Entities = {PaperLine};
    drawing.Blocks[1].second.Layout = PaperLayout;
    drawing.Replace(DWGDrawingBuilder::LayoutsDict,
                    qtest::DictionaryRecord(version, DWGDrawingBuilder::LayoutsDict, DWGDrawingBuilder::NamedObjects,
                                            {{u"Model", ModelLayout}, {u"Layout1", PaperLayout}}));
    drawing.Replace(ModelLayout, qtest::LayoutRecord(version, ModelLayout, DWGDrawingBuilder::LayoutsDict, u"Model",
                                                     DWGDrawingBuilder::ModelRecord));
    drawing.Replace(PaperLayout,
                    qtest::LayoutRecord(version, PaperLayout, DWGDrawingBuilder::LayoutsDict, u"Layout1",
                                        namesModel ? DWGDrawingBuilder::ModelRecord : BRecord));

    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(FileOf(drawing)));
    EXPECT_THAT(dwgtest::WarningsOf(*picture),
                ElementsAre(namesModel ? "the LAYOUT 'Layout1' (71) names the block record 1F of the block "
                                         "'*Model_Space', the block of the LAYOUT 'Model' (70): that block stays as "
                                         "it was, and the layout was given the block '*Paper_Space'"
                                       : "the LAYOUT 'Layout1' (71) names the block record 60 of the block 'B', "
                                         "which is no layout's block: that block stays as it was, and the layout "
                                         "was given the block '*Paper_Space'"));
    TkvDXFConverter& document = *picture->GetConverter();
    ASSERT_EQ(document.LayoutsCount(), 2);
    const TkvDXFBlock* model = document.GetLayout(0)->GetPaperSpaceBlockIfAny();
    ASSERT_TRUE(model);
    EXPECT_EQ(document.GetLayout(0)->GetName(), u"Model");
    ASSERT_EQ(model->GetCount(), 1);
    const auto* insert = EntityAs<TkvDXFInsert>(model->GetEntity(0));
    ASSERT_TRUE(insert);
    const TkvDXFBlock* block = insert->GetBlock();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->GetName(), u"B");
    EXPECT_FALSE(block->GetLayout());
    ASSERT_EQ(block->GetCount(), 1);
    EXPECT_EQ(block->GetEntity(0)->GetHandle(), BLine);
    EXPECT_EQ(document.GetLayout(1)->GetName(), u"Layout1");
    const TkvDXFBlock* paper = document.GetLayout(1)->GetPaperSpaceBlockIfAny();
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->GetName(), u"*Paper_Space");
    ASSERT_EQ(paper->GetCount(), 1);
    EXPECT_EQ(paper->GetEntity(0)->GetHandle(), PaperLine);
  }
}

}  // namespace dwg_read_repairs_test
