// Multi-line texts in columns, drawn: the column break "\N" is never drawn (a text with it inks exactly what the
// same text with a paragraph break, or without the break at its end, inks), and a text laid out in three columns
// inks three columns side by side, a third as tall as the one column the same text makes without columns. Each
// picture goes to build/test/artifacts/mtext_columns_*.png.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"
#include "text/SHXTestFonts.h"

namespace {

constexpr int Side = 480;  // pixels; the view shows -2 .. 38 by 2 .. -38
constexpr double PixelsPerUnit = 12;

// A picture holding one MTEXT at the origin, height 1, in the test SHX font.
struct TMTextDrawing {
  qtest::TempDir Dir;
  TObjectPtr<dtest::TDrawPicture> Picture;
  TkvDXFMText* MText = nullptr;

  TMTextDrawing(const UnicodeString& AText, const TkvMTextColumns& AColumns = {}, double ADefinedHeight = 0)
  {
    const std::filesystem::path fonts = Dir / "fonts";
    std::filesystem::create_directories(fonts);
    shxtest::WriteFont(fonts / "qtest.shx", shxtest::TextFont());
    Picture = dtest::NewDrawPictureSearching(fonts);
    TkvDXFConverter* doc = Picture->GetConverter();
    TkvDXFStyle* standard = doc->StyleByName(u"STANDARD");
    standard->SetPrimaryFont(u"qtest.shx");
    doc->Loads(standard);
    TObjectPtr<TkvDXFMText> mtext(new TkvDXFMText());
    mtext->SetText(AText);
    mtext->SetHeight(1);
    mtext->SetRectWidth(10);
    mtext->SetStyle(standard);
    mtext->SetColumns(AColumns);
    mtext->SetDefinedHeight(ADefinedHeight);
    MText = dtest::DrawAdd(*Picture, std::move(mtext));
    dtest::DrawShow(*Picture, -2, 2, Side / PixelsPerUnit - 2, 2 - Side / PixelsPerUnit);
  }

  gfx::Bitmap Draw(const char* AArtifact = nullptr) const
  {
    gfx::Bitmap bitmap = dtest::DrawPixels(*Picture, Side, Side);
    if (AArtifact) gfx::WritePng(bitmap, qtest::ArtifactsDir() / ("mtext_columns_" + std::string(AArtifact) + ".png"));
    return bitmap;
  }
};

int DifferentPixels(const gfx::Bitmap& A, const gfx::Bitmap& B)
{
  int n = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x) n += A.pixel(x, y) != B.pixel(x, y);
  return n;
}

TkvMTextColumns Columns(uint8_t AType, int ACount, bool AAutoHeight, bool AReversed = false)
{
  TkvMTextColumns columns;
  columns.Type = AType;
  columns.Count = ACount;
  columns.Width = 10;
  columns.Gutter = 2;
  columns.AutoHeight = AAutoHeight;
  columns.FlowReversed = AReversed;
  return columns;
}

}  // namespace

TEST(DrawMTextColumns, TheColumnBreakIsNeverDrawn)
{
  RegisterTextClasses();
  const struct {
    const char* Name;
    UnicodeString Text, Same;
    TkvMTextColumns Columns;
  } cases[] = {
      {"break_without_columns", u"HATS\\NTOES", u"HATS\\PTOES", {}},
      {"break_at_the_end", u"HATS TOES\\N", u"HATS TOES", Columns(1, 2, false)},
      {"break_at_the_end_without_columns", u"HATS TOES\\N", u"HATS TOES", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TMTextDrawing with(c.Text, c.Columns, 20), without(c.Same, c.Columns, 20);
    for (int i = 0; i < with.MText->GetBlock()->GetCount(); ++i)
      EXPECT_EQ(TextEntity(with.MText->GetBlock()->GetEntity(i))->GetText().find(u'\\'), UnicodeString::npos);
    const gfx::Bitmap a = with.Draw(c.Name), b = without.Draw();
    EXPECT_GT(dtest::DrawInkIn(a, 0, 0, Side - 1, Side - 1), 50);
    EXPECT_EQ(DifferentPixels(a, b), 0);
  }
}

TEST(DrawMTextColumns, ThreeColumnsSideBySide)
{
  RegisterTextClasses();
  // Twelve equal lines; in a column 4 lines tall (the pitch of the laid-out lines times 4) they make 3 columns.
  UnicodeString twelve, broken;
  for (int i = 0; i < 12; ++i) {
    twelve += UnicodeString(i > 0 ? u"\\P" : u"") + u"HATS TOES";
    broken += UnicodeString(i == 0 ? u"" : i % 4 == 0 ? u"\\N" : u"\\P") + u"HATS TOES";
  }
  const TMTextDrawing one(twelve);
  const gfx::Bitmap single = one.Draw("one_column");
  const gfx::Rect inkOne = dtest::DrawInkBox(single, 0, 0, Side - 1, Side - 1);
  ASSERT_LE(inkOne.left, inkOne.right);
  std::vector<double> lineY;
  for (int i = 0; i < one.MText->GetBlock()->GetCount(); ++i)
    lineY.push_back(TextEntity(one.MText->GetBlock()->GetEntity(i))->GetPoint1().Y);
  ASSERT_EQ(lineY.size(), 12u);
  const double pitch = lineY[0] - lineY[1];
  ASSERT_GT(pitch, 0);

  const struct {
    const char* Name;
    UnicodeString Text;
    TkvMTextColumns Columns;
    double DefinedHeight;
  } cases[] = {
      {"dynamic", twelve, Columns(2, 3, true), 4 * pitch},
      {"dynamic_as_needed", twelve, Columns(2, 0, true), 4 * pitch},
      {"static", broken, Columns(1, 3, false), 20 * pitch},
      {"static_reversed", broken, Columns(1, 3, false, true), 20 * pitch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TMTextDrawing three(c.Text, c.Columns, c.DefinedHeight);
    const gfx::Bitmap bitmap = three.Draw(c.Name);
    const gfx::Rect ink = dtest::DrawInkBox(bitmap, 0, 0, Side - 1, Side - 1);
    // Two steps of a column and its gutter (12 units) wider than one column, and eight lines less tall.
    EXPECT_NEAR(ink.right - ink.left, (inkOne.right - inkOne.left) + 2 * 12 * PixelsPerUnit, 2);
    EXPECT_NEAR(ink.bottom - ink.top, (inkOne.bottom - inkOne.top) - 8 * pitch * PixelsPerUnit, 2);
    EXPECT_EQ(ink.top, inkOne.top);
    // The first line stands in the first column: at the left, or at the right when the flow is reversed.
    const TkvDXFText* first = TextEntity(three.MText->GetBlock()->GetEntity(0));
    EXPECT_NEAR(first->GetPoint1().X, c.Columns.FlowReversed ? 24 : 0, 1e-9);
    const int firstColumnLeft = inkOne.left + (c.Columns.FlowReversed ? int(24 * PixelsPerUnit) : 0);
    const int firstLineBottom = inkOne.top + int(pitch * PixelsPerUnit) - 2;
    EXPECT_GT(dtest::DrawInkIn(bitmap, firstColumnLeft, inkOne.top, firstColumnLeft + int(10 * PixelsPerUnit), firstLineBottom),
              20);
  }
}
