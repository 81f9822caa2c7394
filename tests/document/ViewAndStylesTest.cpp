// The layout's view stack, the model sections, and the parts of the text and dimension styles that the document's
// standard content uses.
#include <gtest/gtest.h>

#include "DocumentTestClasses.h"
#include "document/DXFConvSections.h"
#include "document/DXFConvView.h"
#include "entities/DXFConvDimStyles.h"
#include "text/DXFConvTextStyles.h"

using namespace dtest;

TEST(View, StackKeepsTheBaseAndAtMost256ViewsAboveIt)
{
  auto view = Make<TkvView>();
  EXPECT_FALSE(view->HasBaseView());
  EXPECT_EQ(view->PopView(), TRect{});
  // Push i stores {i, i+1, i+3, i+2}, so each view tells which push made it. The first becomes the
  // base and 299 follow; only 256 of those fit above it, giving 257, with the newest still on top.
  for (int i = 0; i < 300; ++i) view->PushView({i, i + 1, i + 3, i + 2});
  EXPECT_EQ(view->ViewCount(), 257);
  EXPECT_EQ(view->GetActiveView(), (TRect{299, 300, 302, 301}));
  // Popping never removes the base view, which stays the first one pushed.
  TRect last;
  // 256 pops bring the stack down to the base; the other 144 find nothing to remove and return the
  // base itself, not the empty rectangle that a stack without a base gives.
  for (int i = 0; i < 400; ++i) last = view->PopView();
  EXPECT_EQ(view->ViewCount(), 1);
  EXPECT_EQ(last, (TRect{0, 1, 3, 2}));
  // HasView asks for a view above the base, so it is false although ViewCount is 1.
  EXPECT_FALSE(view->HasView());

  TFMatrix m = IdentityMatrix;
  m.E0 = {5, 6, 7};
  view->SetDrawMatrix(m);
  view->PushView({1, 2, 3, 4});
  auto copy = Make<TkvView>();
  copy->AssignEntity(view.get());
  EXPECT_TRUE(copy->HasDrawMatrix());
  EXPECT_EQ(copy->GetDrawMatrix().E0.Y, 6);
  EXPECT_EQ(copy->ViewCount(), 2);
  copy->SetActiveView({9, 9, 9, 9});
  EXPECT_EQ(view->GetActiveView(), (TRect{1, 2, 3, 4}));  // the copy has a stack of its own
  // Unlike popping, Clear takes the base view too, along with the draw matrix.
  view->Clear();
  EXPECT_FALSE(view->HasDrawMatrix());
  EXPECT_FALSE(view->HasBaseView());
}

TEST(Sections, NamesAndTheContainersTheyHold)
{
  auto tables = Make<TkvDXFSectionTables>();
  auto objects = Make<TkvDXFSectionObjects>();
  auto blocks = Make<TkvDXFSectionBlocks>();
  EXPECT_EQ(tables->GetName(), u"TABLES");
  EXPECT_EQ(objects->GetName(), u"OBJECTS");
  EXPECT_EQ(blocks->GetName(), u"BLOCKS");
  // The range checks depend on the declared order of TConvSection: a value inserted between the
  // two ends of a range counts as part of it.
  for (int s = 0; s < ConvSectionCount; ++s) {
    const auto section = static_cast<TConvSection>(s);
    EXPECT_EQ(tables->ContainsSection(section), s >= csLTypes && s <= csVPorts) << s;
    EXPECT_EQ(objects->ContainsSection(section), s >= csMLineStyles && s <= csTableStyles) << s;
    EXPECT_FALSE(blocks->ContainsSection(section)) << s;
  }
}

TEST(Styles, TheStandardStylesAndTheirCopies)
{
  auto style = Make<TkvDXFStyle>();
  EXPECT_EQ(style->GetName(), u"STANDARD");
  EXPECT_EQ(style->GetPrimaryFont(), u"txt");
  EXPECT_EQ(style->GetWidthFactor(), 1.0f);
  EXPECT_EQ(style->GetLastHeightUsed(), 2.5f);
  style->SetPrimaryFont(u"C:\\Fonts\\romans.shx");
  EXPECT_EQ(style->GetPrimaryFontName(), u"romans.shx");
  style->SetBackward(true);
  style->SetUpsideDown(true);
  // Clearing one direction must leave the other's bit alone: upside down, 4, remains.
  style->SetBackward(false);
  EXPECT_EQ(style->GetTextGenFlags(), 4);
  // NaN is listed because a plain "<= 0" test is false for it and would let it through. The setter
  // may take a bad factor; after Loaded it must be 1, even with no document.
  for (const float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    style->SetWidthFactor(bad);
    style->Loaded(nullptr);
    EXPECT_EQ(style->GetWidthFactor(), 1.0f) << bad;
  }

  auto dimStyle = Make<TkvDXFDimensionStyle>();
  EXPECT_EQ(dimStyle->GetName(), u"STANDARD");
  EXPECT_EQ(dimStyle->GetDimProps().Txt, DefaultHeadVars.DimProps.Txt);
  EXPECT_EQ(dimStyle->GetDimProps().Dec, 4);
  // The text style is held through a counted holder: an unowned style lives while the dimension style holds it.
  bool freed = false;
  class TWatchedStyle : public TkvDXFStyle {
  public:
    Watch W;
  };
  auto* text = new TWatchedStyle();
  text->W.Destroyed = &freed;
  dimStyle->SetTextStyle(text);
  auto copy = Make<TkvDXFDimensionStyle>();
  // The copy takes a reference of its own: two holders now, one after the source lets go, none
  // once the copy is freed, and the style goes with that last one.
  copy->AssignEntity(dimStyle.get());
  EXPECT_EQ(copy->GetTextStyle(), text);
  dimStyle->SetTextStyle(nullptr);
  EXPECT_FALSE(freed);
  copy.reset();
  EXPECT_TRUE(freed);
}
