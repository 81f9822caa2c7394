// The budget of inserts one drawing expands: nested inserts and multiple inserts that stand for far more than a
// drawing can show stop at the budget, and every insert met after it is drawn as its box; a drawing within the budget
// is drawn whole.
#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvInserts.h"

namespace {

TkvDXFBlock* BudgetBlock(TkvDXFConverter* ADoc, const UnicodeString& AName)
{
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(AName);
  TkvDXFBlock* raw = block.get();
  EXPECT_GE(ADoc->GetSection(csBlocks)->AddEntity(block.release()), 0);
  return raw;
}

TkvDXFLine* BudgetLine()
{
  auto* line = new TkvDXFLine();
  line->SetPoint({0, 0, 0});
  line->SetPoint1({1, 1, 0});
  return line;
}

// An insert of ABlock at (AX, 0) added to AOwner (model space when nil).
void BudgetInsert(TkvDXFConverter* ADoc, TkvDXFEntity* AOwner, TkvDXFBlock* ABlock, double AX,
                  TkvDXFInsert* AInsert = nullptr)
{
  TObjectPtr<TkvDXFInsert> insert(AInsert ? AInsert : new TkvDXFInsert());
  insert->SetBlock(ABlock);
  insert->SetPoint({AX, 0, 0});
  TkvDXFEntity* owner = AOwner ? AOwner : ADoc->GetSection(csEntities);
  EXPECT_GE(owner->AddEntity(insert.get()), 0);
  insert.release();
}

// Block B1 holds a line from (0, 0) to (1, 1); block Bk holds AFanOut inserts of B(k-1) 0.1 apart; model space holds
// AFanOut inserts of the last level one unit apart.
void AddFanOut(TkvCADImage& APicture, int ALevels, int AFanOut)
{
  TkvDXFConverter* doc = APicture.GetConverter();
  TkvDXFBlock* below = BudgetBlock(doc, u"B1");
  below->AddEntity(BudgetLine());
  for (int level = 2; level <= ALevels; ++level) {
    TkvDXFBlock* block = BudgetBlock(doc, u"B" + IntToStr(level));
    for (int k = 0; k < AFanOut; ++k) BudgetInsert(doc, block, below, 0.1 * k);
    below = block;
  }
  for (int k = 0; k < AFanOut; ++k) BudgetInsert(doc, nullptr, below, k);
  LoadConverterEntities(doc);
}

// One multiple insert of ACount x ACount cells of a block holding one line, 2 units apart.
void AddArray(TkvCADImage& APicture, int ACount)
{
  TkvDXFConverter* doc = APicture.GetConverter();
  TkvDXFBlock* cell = BudgetBlock(doc, u"CELL");
  cell->AddEntity(BudgetLine());
  auto* array = new TkvCADMInsert();
  array->SetNumCols(ACount);
  array->SetNumRows(ACount);
  array->SetColSpacing(2);
  array->SetRowSpacing(2);
  BudgetInsert(doc, nullptr, cell, 0, array);
  LoadConverterEntities(doc);
}

// A closed polyline of five points: the box an insert is drawn as.
bool IsBox(const rtest::TRenderOp& AOp)
{
  return AOp.Points.size() == 5 && AOp.Points.front().x == AOp.Points.back().x &&
         AOp.Points.front().y == AOp.Points.back().y;
}

}  // namespace

TEST(DrawBudget, InsertsPastTheBudgetAreDrawnAsTheirBoxes)
{
  constexpr int64_t budget = 1000;
  const struct {
    const char* Name;
    void (*Build)(TkvCADImage&);
    int Lines;      // lines drawn; -1: as many as the budget holds
    int MinBoxes, MaxBoxes;
    bool WholeBox;  // the one box is the whole drawing's
  } cases[] = {
      // 10^9 lines: the budget holds a few hundred; then each insert met draws its box: the rest of the levels
      // already entered (at most 9 of each of the 9 levels) and the rest of the model's inserts.
      {"9 levels of 10 inserts", [](TkvCADImage& P) { AddFanOut(P, 9, 10); }, -1, 1, 9 * 9 + 9, false},
      {"3 levels of 3 inserts", [](TkvCADImage& P) { AddFanOut(P, 3, 3); }, 27, 0, 0, false},
      // 32,767^2 cells, together far above the budget: the array is drawn whole as its box, none of its cells.
      {"32767 x 32767 multiple insert", [](TkvCADImage& P) { AddArray(P, 32767); }, 0, 1, 1, true},
      {"3 x 3 multiple insert", [](TkvCADImage& P) { AddArray(P, 3); }, 9, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto picture = dtest::NewDrawPicture();
    c.Build(*picture);
    picture->GetExtents();
    std::unique_ptr<rtest::TRenderLogCanvas> canvas;
    {
      const TkvInsertWalkScope walk(budget);
      canvas = dtest::DrawLogged(*picture, 200, 200);
    }
    int lines = 0, boxes = 0;
    for (const rtest::TRenderOp& op : canvas->OfKind("polyline")) {
      if (!IsBox(op)) {
        ++lines;
        continue;
      }
      ++boxes;
      // The drawing fills the 200 x 200 pixels.
      if (c.WholeBox) {
        EXPECT_GT(std::min(op.Points[2].x - op.Points[0].x, op.Points[2].y - op.Points[0].y), 150);
      }
    }
    if (c.Lines >= 0) {
      EXPECT_EQ(lines, c.Lines);
    } else {
      EXPECT_GT(lines, budget / 10);  // the budget was spent on lines...
      EXPECT_LE(lines, budget);       // ...and bounded them
    }
    EXPECT_GE(boxes, c.MinBoxes);
    EXPECT_LE(boxes, c.MaxBoxes);
  }
}
