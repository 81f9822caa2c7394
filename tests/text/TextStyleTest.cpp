// Text styles: defaults, the after-load binding to the SHX font list and to TrueType faces, the extended data of a
// TrueType style and the copy.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "TextTestDocument.h"
#include "foundation/ExtData.h"
#include "foundation/kvXMLParser.h"
#include "text/DXFConvTableCells.h"
#include "text/MText.h"
#include "text/SHX.h"

using texttest::TTextDocument;

TEST(TextStyle, NewStyleDefaults)
{
  TObjectPtr<TkvDXFStyle> style(new TkvDXFStyle());
  EXPECT_EQ(style->GetName(), u"STANDARD");
  EXPECT_EQ(style->GetPrimaryFont(), u"txt");
  EXPECT_EQ(style->GetWidthFactor(), 1.0f);
  EXPECT_EQ(style->GetLastHeightUsed(), 2.5f);
  EXPECT_EQ(style->GetFixedHeight(), 0.0f);
  EXPECT_TRUE(style->GetFontName().empty());
  EXPECT_EQ(style->GetSHXStyle(), nullptr);
  EXPECT_FALSE(style->IsTrueTypeStyle());
  style->SetBackward(true);
  style->SetUpsideDown(true);
  EXPECT_EQ(style->GetTextGenFlags(), 6);
  style->SetBackward(false);
  EXPECT_EQ(style->GetTextGenFlags(), 4);
}

TEST(TextStyle, LoadedBindsToTheSHXFontListEveryRun)
{
  TTextDocument d;
  TkvSHXFontList* list = d.Doc->SHXFonts();
  // The standard style is bound to the test font, found in the document's search folders.
  ASSERT_NE(d.Standard->GetSHXStyle(), nullptr);
  EXPECT_EQ(d.Standard->GetSHXStyle()->Name, u"STANDARD");
  EXPECT_NE(d.Standard->GetSHXStyle()->FontPath.find(u"QTEST.SHX"), UnicodeString::npos);
  EXPECT_TRUE(d.Standard->GetSHXStyle()->FontExists);
  // A width factor below 1e-6, or one that is not a number, becomes 1; every run registers anew.
  const int styles = list->Styles().Count();
  for (const float w : {0.0f, 1e-7f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
    d.Standard->SetWidthFactor(w);
    d.Doc->Loads(d.Standard);
    EXPECT_EQ(d.Standard->GetWidthFactor(), 1.0f) << w;
  }
  EXPECT_EQ(list->Styles().Count(), styles + 4);
  d.Standard->SetWidthFactor(0.5f);
  d.Standard->SetObliqueAngle(15);
  d.Standard->SetBackward(true);
  d.Standard->SetFlags(StyleFlagVertical);
  d.Doc->Loads(d.Standard);
  const TkvTextStyle* record = d.Standard->GetSHXStyle();
  EXPECT_EQ(record->Width, 0.5);
  EXPECT_EQ(record->ObliqueAngle, 15);
  EXPECT_TRUE(record->Backwards);
  EXPECT_TRUE(record->Vertical);
  // A shape-file style registers without a name, so that its file is searched for shapes.
  EXPECT_TRUE(d.Shapes->GetSHXStyle()->Name.empty());
  EXPECT_GE(list->ShapeFonts().Count(), 1);
  uint16_t number = 0;
  UnicodeString name = u"diag", path;
  EXPECT_TRUE(list->FindShape(number, name, path));
  EXPECT_EQ(number, 2);
  // An empty primary font becomes the library's default SHX font.
  TkvDXFStyle* empty = d.AddStyle(u"EMPTY", u"");
  EXPECT_EQ(empty->GetPrimaryFont(), u"simplex.shx");
  EXPECT_TRUE(empty->GetSHXStyle()->FontExists);
  // A missing font is bound to the default font and listed as missed.
  TkvDXFStyle* missing = d.AddStyle(u"MISSING", u"nosuch.shx");
  EXPECT_NE(missing->GetSHXStyle()->FontPath.find(u"SIMPLEX.SHX"), UnicodeString::npos);
  EXPECT_GE(list->MissedFonts().Count(), 1);
}

TEST(TextStyle, TrueTypeFileGivesFaceStyleAndExtendedData)
{
  TTextDocument d;
  EXPECT_EQ(d.DejaVu->GetFontName(), u"DejaVu Sans");
  EXPECT_TRUE(d.DejaVu->GetFontStyle().Empty());
  TkvDXFStyle* bold = d.AddStyle(u"BOLD", u"C:\\Windows\\Fonts\\DejaVuSans-Bold.TTF");
  EXPECT_EQ(bold->GetFontName(), u"DejaVu Sans");
  EXPECT_EQ(bold->GetFontStyle(), TmvFontStyles{fmBold});
  EXPECT_TRUE(bold->IsTrueTypeStyle());
  TkvCADExtendedData data;
  ASSERT_TRUE(bold->GetExtData(data));
  ASSERT_EQ(data.DataCount(), 3);
  EXPECT_EQ(data.GetDataCode(0), 1001);
  EXPECT_EQ(data.GetDataString(0), u"ACAD");
  EXPECT_EQ(data.GetDataCode(1), 1000);
  EXPECT_EQ(data.GetDataString(1), u"DejaVu Sans");
  EXPECT_EQ(data.GetDataCode(2), 1071);
  EXPECT_EQ(data.GetDataInt(2), StyleExtBold);
  // Italic and bold flags together.
  bold->SetFontStyle({fmBold, fmItalic});
  TkvCADExtendedData both;
  ASSERT_TRUE(bold->GetExtData(both));
  EXPECT_EQ(both.GetDataInt(2), StyleExtBold | StyleExtItalic);
  // A ".ttf" file the font table does not know leaves the face empty: still a TrueType style by its file name,
  // but without extended data (an empty face would make a reader take "" for the font).
  TkvDXFStyle* unknown = d.AddStyle(u"UNKNOWN", u"nosuchface.ttf");
  EXPECT_TRUE(unknown->GetFontName().empty());
  EXPECT_TRUE(unknown->IsTrueTypeStyle());
  TkvCADExtendedData unknownData;
  EXPECT_FALSE(unknown->GetExtData(unknownData));
  EXPECT_EQ(unknownData.DataCount(), 0);
  // An SHX style has no extended data.
  TkvCADExtendedData none;
  EXPECT_FALSE(d.Standard->GetExtData(none));
  EXPECT_EQ(none.DataCount(), 0);
  // The application block alone.
  TkvCADExtendedData block;
  EXPECT_TRUE(d.Standard->BeginExtDataBlock(block));
  EXPECT_EQ(block.DataCount(), 1);
}

TEST(TextStyle, CopyTakesEverythingButTheSHXRecord)
{
  TTextDocument d;
  d.Standard->SetBigFont(u"big.shx");
  d.Standard->SetFixedHeight(3);
  d.Standard->SetObliqueAngle(12);
  d.Standard->SetTextGenFlags(6);
  d.Standard->SetFlags(StyleFlagVertical);
  TObjectPtr<TkvDXFStyle> copy(new TkvDXFStyle());
  copy->AssignEntity(d.Standard);
  EXPECT_EQ(copy->GetPrimaryFont(), u"qtest.shx");
  EXPECT_EQ(copy->GetBigFont(), u"big.shx");
  EXPECT_EQ(copy->GetFixedHeight(), 3.0f);
  EXPECT_EQ(copy->GetObliqueAngle(), 12.0f);
  EXPECT_EQ(copy->GetTextGenFlags(), 6);
  EXPECT_EQ(copy->GetFlags(), StyleFlagVertical);
  EXPECT_NE(d.Standard->GetSHXStyle(), nullptr);
  EXPECT_EQ(copy->GetSHXStyle(), nullptr);
  EXPECT_EQ(copy->GetPrimaryFontName(), u"qtest.shx");
  copy->SetPrimaryFont(u"C:\\Fonts/sub\\romans.shx");
  EXPECT_EQ(copy->GetPrimaryFontName(), u"romans.shx");
}

namespace {

// ASource written as XML text and read back into ATarget: FromXML's answer (-2 when no element came out).
int TextStyleXMLRoundTrip(TkvDXFEntity* ASource, TkvDXFEntity* ATarget)
{
  TkvParser out;
  TkvNode* root = out.CreateRootNode(u"Root", false);
  ASource->ToXML(root, {});
  TkvParser in;
  in.LoadFromString(out.SaveToString());
  for (int i = 0; i < in.ROOT().Count(); ++i)
    if (TkvNodeSample* n = in.ROOT().GetNode(i); n->GetNodeType() == ntElement)
      return n->GetChildNodesCount() > 0 ? ATarget->FromXML(n->GetChildNode(0), nullptr) : -2;
  return -2;
}

}  // namespace

// Heights, width factors, oblique angles and rotations are doubles, as files store them: what is set is read back
// exactly, and comes back exactly from the XML form.
TEST(TextStyle, DoublesRoundTripThroughSettersAndXML)
{
  TTextDocument d;
  TObjectPtr<TkvDXFStyle> style(new TkvDXFStyle());
  style->SetFixedHeight(0.1);
  style->SetWidthFactor(0.7);
  style->SetObliqueAngle(12.3);
  style->SetLastHeightUsed(0.35);
  EXPECT_EQ(style->GetFixedHeight(), 0.1);
  EXPECT_EQ(style->GetWidthFactor(), 0.7);
  EXPECT_EQ(style->GetObliqueAngle(), 12.3);
  EXPECT_EQ(style->GetLastHeightUsed(), 0.35);
  TObjectPtr<TkvDXFStyle> styleBack(new TkvDXFStyle());
  ASSERT_EQ(TextStyleXMLRoundTrip(style.get(), styleBack.get()), 0);
  EXPECT_EQ(styleBack->GetFixedHeight(), 0.1);
  EXPECT_EQ(styleBack->GetWidthFactor(), 0.7);
  EXPECT_EQ(styleBack->GetObliqueAngle(), 12.3);
  EXPECT_EQ(styleBack->GetLastHeightUsed(), 0.35);

  TObjectPtr<TkvDXFText> text(new TkvDXFText());
  text->SetHeight(0.1);
  text->SetScale(0.7);
  text->SetObliqueAngle(12.3);
  text->SetRotation(33.3);
  EXPECT_EQ(text->GetHeight(), 0.1);
  EXPECT_EQ(text->GetScale(), 0.7);
  EXPECT_EQ(text->GetObliqueAngle(), 12.3);
  EXPECT_EQ(text->GetRotation(), 33.3);
  TObjectPtr<TkvDXFText> textBack(new TkvDXFText());
  ASSERT_EQ(TextStyleXMLRoundTrip(text.get(), textBack.get()), 0);
  EXPECT_EQ(textBack->GetHeight(), 0.1);
  EXPECT_EQ(textBack->GetScale(), 0.7);
  EXPECT_EQ(textBack->GetObliqueAngle(), 12.3);
  EXPECT_EQ(textBack->GetRotation(), 33.3);

  // An aligned text between two points keeps the direction it computes in full.
  TkvDXFText* aligned = d.AddText(u"abc", d.DejaVu, {0, 0, 0}, 1);
  aligned->SetHAlign(3);
  aligned->SetPoint1({3, 1, 0});
  d.Doc->Loads(aligned);
  EXPECT_EQ(aligned->GetRotation(), std::atan2(1.0, 3.0) * 180 / M_PI);

  TObjectPtr<TkvDXFMText> mtext(new TkvDXFMText());
  mtext->SetHeight(0.1);
  mtext->SetRectWidth(12.34);
  mtext->SetLineSpacingFactor(1.1);
  EXPECT_EQ(mtext->GetRectWidth(), 12.34);
  EXPECT_EQ(mtext->GetLineSpacingFactor(), 1.1);
  EXPECT_EQ(mtext->GetRectHeight(), 1.1);
  TObjectPtr<TkvDXFMText> mtextBack(new TkvDXFMText());
  ASSERT_EQ(TextStyleXMLRoundTrip(mtext.get(), mtextBack.get()), 0);
  EXPECT_EQ(mtextBack->GetHeight(), 0.1);
  EXPECT_EQ(mtextBack->GetRectWidth(), 12.34);

  TkvAcadTableCell cell(nullptr, cttData, 0, 0);
  cell.SetRotation(0.1);
  cell.SetBlockScale(0.3);
  EXPECT_EQ(cell.GetRotation(), 0.1);
  EXPECT_EQ(cell.GetBlockScale(), 0.3);
}
