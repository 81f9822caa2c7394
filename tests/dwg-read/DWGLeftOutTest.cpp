// What a DWG load leaves out says so: the objects of kinds the model does not hold, counted by kind (and kinds it
// does not need, not counted), and entities kept only as placeholders that draw nothing. The bit-stream reader
// (R2000, R2004) and the reader of R12 and older files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DWGReadTestSupport.h"
#include "support/DWG12Writer.h"
#include "support/DWGContainerWriter.h"
#include "support/DWGEntityRecord.h"
#include "Dwg12TestSupport.h"

namespace dwg_left_out_test {

using qtest::DWGDrawingBuilder;

std::vector<std::string> WarningsOf(const TkvCADImage& APicture)
{
  std::vector<std::string> warnings;
  for (const UnicodeString& w : APicture.LoadWarnings()) warnings.push_back(UnicodeToUtf8(w));
  return warnings;
}

// The file of a drawing: itself up to R2000, its sections in the paged container from R2004.
std::vector<uint8_t> FileOf(DWGDrawingBuilder& ADrawing)
{
  if (ADrawing.Version() <= acR2000) return ADrawing.Build();
  return dwgtest::ContainerFileOf(ADrawing.Version(), ADrawing.BuildSections(6));
}

// Five RAY and three XLINE entities, a MULTILEADER that stores no graphics, a GROUP, a multileader style (which the
// model does without) and an object of another application's class: the drawing loads with its LINE, and says by
// kind what it did not keep.
TEST(DwgLeftOut, KindsTheModelDoesNotHoldAreCountedByKind)
{
  RegisterDWGReader();
  for (const TkvDWGVersion version : {acR2000, acR2004}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    drawing.Classes = {{500, u"ObjectDBX Classes", u"AcDbMLeader", u"MULTILEADER", 498},
                       {501, u"ObjectDBX Classes", u"AcDbMLeaderStyle", u"MLEADERSTYLE", 499},
                       {502, u"MyApp", u"MyAppThing", u"MYAPP_THING", 499}};
    std::vector<uint64_t> model;
    const auto bare = [&](int32_t AType, uint64_t AHandle) {
      qtest::DWGObjectWriter w(version, AType, AHandle);
      w.NoEED();
      drawing.Replace(AHandle, w.Record());
    };
    for (uint64_t i = 0; i < 5; ++i) bare(40, 0x100 + i), model.push_back(0x100 + i);
    for (uint64_t i = 0; i < 3; ++i) bare(41, 0x110 + i), model.push_back(0x110 + i);
    drawing.Replace(0x120, qtest::EntityRecord(version, 500, 0x120, {}, {}));
    model.push_back(0x120);
    // The last entity of the chain (up to R2000).
    qtest::EntityCommon last;
    last.NoLinks = version >= acR2004;
    last.Links = {0x120, 0};
    drawing.Replace(0x121, qtest::EntityRecord(version, 19, 0x121, last, [](qtest::DWGRecordWriter& w) {
      w.D().B(true), w.D().RD(0), w.D().DD(1, 0), w.D().RD(0), w.D().DD(0, 0), w.D().BT(0), w.D().BE({0, 0, 1});
    }));
    model.push_back(0x121);
    bare(72, 0x130);
    bare(501, 0x131);
    bare(502, 0x132);
    drawing.Blocks[0].second.Entities = model;
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(FileOf(drawing)));
    EXPECT_THAT(WarningsOf(*picture),
                testing::ElementsAre(
                    "1 GROUP object was not converted: the drawing model holds no groups",
                    "1 MULTILEADER entity was not converted: the file stores no graphics for it, so it was kept as a "
                    "placeholder that draws nothing",
                    "1 MYAPP_THING object was not converted: the drawing model holds no objects of this kind",
                    "5 RAY entities were not converted: the drawing model holds no rays",
                    "3 XLINE entities were not converted: the drawing model holds no construction lines"));
    EXPECT_TRUE(picture->loadIncomplete());
    const TkvDXFBlock* space = picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
    ASSERT_EQ(space->GetCount(), 2);
    EXPECT_NE(EntityAs<TkvDXFLine>(space->GetEntity(1)), nullptr);
  }
}

// An R2 drawing's REPEAT (a grid of the entities up to its ENDREP) is read as those entities once: it says so.
TEST(DwgLeftOut, AnR12RepeatIsCounted)
{
  RegisterDWGReader();
  qtest::DWG12Entity repeat, endRepeat;
  repeat.Type = 5;
  endRepeat.Type = 6;
  endRepeat.Data.RS(3).RS(2).RD(1).RD(1);
  qtest::DWG12Writer w = dwg12test::Dwg12Basic("AC1009");
  w.Entities = {repeat, qtest::DWG12Line(1, 7, 1, 7), endRepeat};
  const std::string bytes = w.Build();
  TObjectPtr<TkvDWGImage> picture;
  ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(std::vector<uint8_t>(bytes.begin(), bytes.end())));
  EXPECT_THAT(WarningsOf(*picture), testing::ElementsAre("1 REPEAT entity was not converted: the entities between "
                                                         "REPEAT and ENDREP were read once, without their rows and "
                                                         "columns"));
  EXPECT_EQ(picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny()->GetCount(), 1);
}

}  // namespace dwg_left_out_test
