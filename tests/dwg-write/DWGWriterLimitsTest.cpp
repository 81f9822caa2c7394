// What an R2000 file cannot hold or must not be given, in whole files that pass the container check and that our
// reader reads back: texts longer than a 16-bit length holds (cut, whole MTEXT codes kept, with a warning naming the
// entity), inserts that close a cycle of blocks (left out, an invisible point in their place), an ellipse whose
// axis ratio is above 1 (its axes exchanged), a block named as a layout's space that belongs to no layout (an
// ordinary block); and what the writer leaves out with a warning: the drawing's page setups.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "DWGRecordView.h"
#include "document/DXFConv.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvPlotSettings.h"
#include "dwg-read/DWGImage.h"
#include "foundation/kvFunctionText.h"
#include "support/DWGWriterProbe.h"
#include "text/DXFConvText.h"
#include "text/MText.h"

namespace dwglimits_test {

struct TLimitsSave {
  std::vector<uint8_t> File;
  std::vector<std::string> Warnings;
};

TLimitsSave LimitsSave(TkvCADImage& APicture)
{
  APicture.GetExtents();
  TkvCADtoDWG writer(&APicture);
  TLimitsSave save{qtest::SaveDWG(writer), {}};
  for (const UnicodeString& warning : writer.Warnings()) save.Warnings.push_back(UnicodeToUtf8(warning));
  return save;
}

TObjectPtr<TkvDWGImage> LimitsRead(const std::vector<uint8_t>& AFile)
{
  TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
  plat::TMemoryStream stream(AFile);
  dwg->loadFromStream(stream);
  return dwg;
}

TkvDXFBlock* LimitsBlock(TkvCADImage& APicture, const UnicodeString& AName)
{
  TkvDXFConverter* document = APicture.GetConverter();
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(AName);
  TkvDXFBlock* raw = block.get();
  if (document->GetSection(csBlocks)->AddEntity(block.release()) < 0) throw Exception(u"The block was refused");
  auto* line = new TkvDXFLine();
  line->SetPoint1({5, 5, 0});
  raw->AddEntity(line);
  return raw;
}

TkvDXFInsert* LimitsInsert(TkvDXFBlock* ABlock, double AX)
{
  auto* insert = new TkvDXFInsert();
  insert->SetBlock(ABlock);
  insert->SetPoint({AX, 0, 0});
  return insert;
}

const TkvDXFEntity* LimitsModelEntity(const TkvDWGImage& ADwg, int AIndex)
{
  const TkvDXFBlock* model = ADwg.GetLayout(0)->GetPaperSpaceBlockIfAny();
  return model && AIndex < model->GetCount() ? model->GetEntity(AIndex) : nullptr;
}

std::string LimitsHex(uint64_t AHandle) { return UnicodeToUtf8(IntToHex(AHandle, 1)); }

}  // namespace dwglimits_test

TEST(DWGWriterLimits, TextsLongerThanARecordHoldsAreCutWithAWarning)
{
  using namespace dwglimits_test;
  auto picture = qtest::NewDWGPicture();
  auto* text = new TkvDXFText();
  text->SetText(UnicodeString(1048576, u'x'));
  text->SetHeight(1);
  qtest::AddEntityToModel(*picture, text);
  // Paragraphs of formatted text, 1.1 million characters in all, inside a group that sets the font.
  UnicodeString formatted = u"{\\fArial|b1|i0;";
  while (formatted.size() < 1100000) formatted += u"Line {\\C1;red \\H2.5x;big} and \\U+00B0 degrees\\P";
  formatted += u"}";
  auto* mtext = new TkvDXFMText();
  mtext->SetText(formatted);
  mtext->SetHeight(1);
  qtest::AddEntityToModel(*picture, mtext);
  const TLimitsSave save = LimitsSave(*picture);
  EXPECT_EQ(save.Warnings, (std::vector<std::string>{
                               "TEXT " + LimitsHex(text->GetHandle()) + ": a text longer than the target holds was cut to fit",
                               "MTEXT " + LimitsHex(mtext->GetHandle()) +
                                   ": a text longer than the target holds was cut to fit"}));
  const qtest::TDWGRecords records(save.File);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();

  TObjectPtr<TkvDWGImage> dwg = LimitsRead(save.File);
  const auto* textBack = CachedCast<const TkvDXFText>(LimitsModelEntity(*dwg, 0));
  ASSERT_NE(textBack, nullptr);
  EXPECT_EQ(textBack->GetText(), UnicodeString(65535, u'x'));
  const auto* mtextBack = CachedCast<const TkvDXFMText>(LimitsModelEntity(*dwg, 1));
  ASSERT_NE(mtextBack, nullptr);
  // The cut comes between whole codes and closes the groups left open: the text kept is the start of the text up to
  // a place between two paragraphs' pieces, then the braces; it fills the record but for a code's length.
  const UnicodeString& kept = mtextBack->GetText();
  ASSERT_GT(kept.size(), 65534u - 64);
  EXPECT_LE(kept.size(), 65534u);
  size_t body = kept.size();
  while (body > 0 && kept[body - 1] == u'}') --body;
  EXPECT_EQ(kept.substr(0, body), formatted.substr(0, body));
  int depth = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] == u'\\') {
      ++i;
      continue;
    }
    depth += kept[i] == u'{' ? 1 : kept[i] == u'}' ? -1 : 0;
    EXPECT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
  const UnicodeString rest = formatted.substr(body);
  EXPECT_TRUE(rest.starts_with(u"Line") || rest.starts_with(u" ") || rest.starts_with(u"{") ||
              rest.starts_with(u"\\") || rest.starts_with(u"}") || std::iswalpha(rest[0]))
      << UnicodeToUtf8(rest.substr(0, 20));
  // Never inside a code: the kept part does not end in a code's first part.
  for (const char16_t* code : {u"\\C1", u"\\H2.5x", u"\\U+00", u"\\fArial"})
    EXPECT_FALSE(kept.substr(0, body).ends_with(code)) << UnicodeToUtf8(code);
}

TEST(DWGWriterLimits, AnInsertClosingABlockCycleIsLeftOutAsAnInvisiblePoint)
{
  using namespace dwglimits_test;
  auto picture = qtest::NewDWGPicture();
  TkvDXFConverter* document = picture->GetConverter();
  // SELF inserts itself; A and B insert each other; the model inserts SELF and A.
  TkvDXFBlock* self = LimitsBlock(*picture, u"SELF");
  TkvDXFBlock* a = LimitsBlock(*picture, u"A");
  TkvDXFBlock* b = LimitsBlock(*picture, u"B");
  TkvDXFInsert* selfInSelf = LimitsInsert(self, 3);
  self->AddEntity(selfInSelf);
  a->AddEntity(LimitsInsert(b, 0));
  TkvDXFInsert* aInB = LimitsInsert(a, 0);
  b->AddEntity(aInB);
  for (TkvDXFBlock* block : {self, a, b}) document->Loads(block);
  // Handles of their own, which the save keeps (it takes back the handles it gives).
  document->AssignEntityHandle(selfInSelf);
  document->AssignEntityHandle(aInB);
  qtest::AddEntityToModel(*picture, LimitsInsert(self, 0));
  qtest::AddEntityToModel(*picture, LimitsInsert(a, 20));
  const TLimitsSave save = LimitsSave(*picture);
  const std::string cycle = "\" was left out: it closes a cycle of blocks that insert one another";
  EXPECT_EQ(save.Warnings, (std::vector<std::string>{
                               "INSERT " + LimitsHex(selfInSelf->GetHandle()) + " of the block \"SELF" + cycle,
                               "INSERT " + LimitsHex(aInB->GetHandle()) + " of the block \"A" + cycle}));
  const qtest::TDWGRecords records(save.File);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  for (const TkvDXFEntity* insert : {static_cast<TkvDXFEntity*>(selfInSelf), static_cast<TkvDXFEntity*>(aInB)}) {
    const qtest::TDWGRecordView* record = records.Find(insert->GetHandle());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Type, 27);
  }
  // No block header lists a left-out insert among the inserts of its block: those are the soft pointers (code 4)
  // between the ENDBLK (3) and the layout (5) that end its references.
  ASSERT_EQ(records.OfType(49).size(), 5u);  // model and paper space, SELF, A, B
  for (const qtest::TDWGRecordView* header : records.OfType(49)) {
    ASSERT_FALSE(header->Handles.empty());
    for (size_t i = header->Handles.size() - 1; i-- > 0 && header->Handles[i].Code == 4;)
      EXPECT_TRUE(header->Handles[i].Handle != selfInSelf->GetHandle() &&
                  header->Handles[i].Handle != aInB->GetHandle());
  }

  TObjectPtr<TkvDWGImage> dwg = LimitsRead(save.File);
  const auto inserts = [&](const char16_t* AName) {
    int count = 0;
    const TkvDXFBlock* block = dwg->GetConverter()->BlockByName(AName);
    for (int i = 0; block && i < block->GetCount(); ++i) count += CachedCast<const TkvDXFInsert>(block->GetEntity(i)) != nullptr;
    return count;
  };
  EXPECT_EQ(inserts(u"SELF"), 0);
  EXPECT_EQ(inserts(u"A"), 1);
  EXPECT_EQ(inserts(u"B"), 0);
}

TEST(DWGWriterLimits, AnEllipseWhoseRatioIsAboveOneHasItsAxesExchanged)
{
  using namespace dwglimits_test;
  auto picture = qtest::NewDWGPicture();
  auto* ellipse = new TkvDXFEllipse();
  ellipse->SetPoint({1, 2, 0});
  ellipse->SetRadPt({2, 1, 0});
  ellipse->SetRatio(1.986);
  ellipse->SetStartAngle(30);
  ellipse->SetEndAngle(220);
  qtest::AddEntityToModel(*picture, ellipse);
  TObjectPtr<TkvDWGImage> dwg = LimitsRead(LimitsSave(*picture).File);
  const auto* back = CachedCast<const TkvDXFEllipse>(LimitsModelEntity(*dwg, 0));
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(back->GetRatio(), 1 / 1.986, 1e-12);
  // The same points: each axis' end where the other was, the parameters a quarter turn less.
  const auto point = [](const TFPoint& AMajor, double ARatio, double ADegrees) {
    const double t = ADegrees * std::numbers::pi / 180;
    return TFPoint{AMajor.X * std::cos(t) - AMajor.Y * ARatio * std::sin(t),
                   AMajor.Y * std::cos(t) + AMajor.X * ARatio * std::sin(t), 0};
  };
  for (const auto& [from, to] : {std::pair{30.0, back->GetStartAngle()}, std::pair{220.0, back->GetEndAngle()}}) {
    const TFPoint p = point({2, 1, 0}, 1.986, from), q = point(back->GetRadPt(), back->GetRatio(), to);
    EXPECT_NEAR(p.X, q.X, 1e-9);
    EXPECT_NEAR(p.Y, q.Y, 1e-9);
  }
}

TEST(DWGWriterLimits, ASpaceBlockWithoutItsLayoutIsAnOrdinaryBlock)
{
  using namespace dwglimits_test;
  auto picture = qtest::NewDWGPicture();
  TkvDXFBlock* orphan = LimitsBlock(*picture, u"*Paper_Space0");
  picture->GetConverter()->Loads(orphan);
  const TLimitsSave save = LimitsSave(*picture);
  EXPECT_EQ(save.Warnings, (std::vector<std::string>{
                               "BLOCK *Paper_Space0: a space block without a layout was written as the block Paper_Space0"}));
  TObjectPtr<TkvDWGImage> dwg = LimitsRead(save.File);
  const TkvDXFBlock* back = dwg->GetConverter()->BlockByName(u"Paper_Space0");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetLayout(), nullptr);
  EXPECT_EQ(back->GetCount(), 1);
  EXPECT_EQ(dwg->GetConverter()->BlockByName(u"*Paper_Space0"), nullptr);
}

