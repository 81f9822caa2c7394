// Stacks of a multi-line text, drawn: a stack with an empty upper part ("H\S^I;") is a subscript, its lower part
// inked right of the "H" and reaching below its baseline; one with an empty lower part ("H\SI^;") a superscript,
// reaching above the "H" and never below its baseline. The pictures go to build/test/artifacts/mtext_stack_*.png.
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

constexpr int StackSide = 240;  // pixels; the view shows -2 .. 18 by 10 .. -10
constexpr double StackPixelsPerUnit = 12;

// The pixel column of a drawing X and the pixel row of a drawing Y.
int StackColumn(double AX) { return int((AX + 2) * StackPixelsPerUnit); }
int StackRow(double AY) { return int((10 - AY) * StackPixelsPerUnit); }

}  // namespace

TEST(DrawMTextStacks, AnEmptyPartMakesASubscriptOrASuperscript)
{
  RegisterTextClasses();
  const struct {
    const char* Name;
    UnicodeString Text;
    bool Below;  // the stacked part reaches below the baseline (else above the capital height)
  } cases[] = {{"subscript", u"H\\S^I;", true}, {"superscript", u"H\\SI^;", false}, {"blank_top", u"H\\S ^I;", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    qtest::TempDir dir;
    const std::filesystem::path fonts = dir / "fonts";
    std::filesystem::create_directories(fonts);
    shxtest::WriteFont(fonts / "qtest.shx", shxtest::TextFont());
    auto picture = dtest::NewDrawPictureSearching(fonts);
    TkvDXFConverter* doc = picture->GetConverter();
    TkvDXFStyle* standard = doc->StyleByName(u"STANDARD");
    standard->SetPrimaryFont(u"qtest.shx");
    doc->Loads(standard);
    TObjectPtr<TkvDXFMText> made(new TkvDXFMText());
    made->SetText(c.Text);
    made->SetHeight(4);
    made->SetStyle(standard);
    TkvDXFMText* mtext = dtest::DrawAdd(*picture, std::move(made));
    dtest::DrawShow(*picture, -2, 10, StackSide / StackPixelsPerUnit - 2, 10 - StackSide / StackPixelsPerUnit);
    const gfx::Bitmap bitmap = dtest::DrawPixels(*picture, StackSide, StackSide);
    gfx::WritePng(bitmap, qtest::ArtifactsDir() / ("mtext_stack_" + std::string(c.Name) + ".png"));

    // The "H" is the first run; the stacked part is inked right of its box.
    ASSERT_GE(mtext->GetBlock()->GetCount(), 2);
    const TkvDXFText* h = TextEntity(mtext->GetBlock()->GetEntity(0));
    ASSERT_EQ(h->GetText(), u"H");
    const int split = StackColumn(h->GetBox().Right) + 1;
    const gfx::Rect letter = dtest::DrawInkBox(bitmap, 0, 0, split - 1, StackSide - 1);
    const gfx::Rect stacked = dtest::DrawInkBox(bitmap, split, 0, StackSide - 1, StackSide - 1);
    ASSERT_LE(letter.left, letter.right);
    ASSERT_LE(stacked.left, stacked.right) << "nothing drawn right of the H";
    if (c.Below) {
      // The subscript hangs from the middle of the H's box and reaches well below its baseline; the H keeps its
      // place at the top of the text, since nothing stands above it.
      EXPECT_NEAR(letter.top, StackRow(0), 2);
      EXPECT_NEAR(letter.bottom, StackRow(-4), 2);
      EXPECT_NEAR(stacked.top, StackRow((h->GetBox().Top + h->GetBox().Bottom) / 2), 2);
      EXPECT_GT(stacked.bottom, letter.bottom + StackPixelsPerUnit);
    } else {
      EXPECT_LT(stacked.top, letter.top - 4);
      EXPECT_LE(stacked.bottom, letter.bottom);
    }
  }
}
