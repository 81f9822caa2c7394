// A document for the multi-line text tests: the text test document plus the style "BOXES" on "qbox.shx", a font
// whose every printable ASCII character is a box 8 wide and 8 high advancing by 8 (above 8, below 2), so that at
// height h every character, the space included, is exactly h wide and a run's box is its characters' count times h.
#pragma once

#include <vector>

#include "SHXTestFonts.h"
#include "TextTestDocument.h"
#include "text/MText.h"

namespace mtexttest {

inline qtest::SHXBytes BoxFont()
{
  using namespace shxtest;
  std::vector<SHXShape> shapes{qtest::SHXFontInfo("test box font", 8, 2)};
  shapes.push_back({' ', "spc", {PenUp, SHXVec(8, 0), 0}});
  // Up the left side, across the top, down the right side: the pen ends down at the advance.
  for (int c = 33; c < 127; ++c)
    shapes.push_back({static_cast<uint16_t>(c), "", {SHXVec(8, 4), SHXVec(8, 0), SHXVec(8, 12), 0}});
  return qtest::BuildSHXShapes(shapes);
}

struct TMTextDocument : texttest::TTextDocument {
  TkvDXFStyle* Boxes = nullptr;

  TMTextDocument()
  {
    shxtest::WriteFont(FontFolder() / "qbox.shx", BoxFont());
    Boxes = AddStyle(u"BOXES", u"qbox.shx");
  }

  // An MTEXT in model space at APoint, loaded.
  TkvDXFMText* AddMText(const UnicodeString& AText, double AHeight, double ARectWidth = 0, uint8_t AAlign = 1,
                        TkvDXFStyle* AStyle = nullptr, const TFPoint& APoint = {})
  {
    TObjectPtr<TkvDXFMText> mtext(new TkvDXFMText());
    mtext->SetText(AText);
    mtext->SetHeight(AHeight);
    mtext->SetRectWidth(ARectWidth);
    mtext->SetAlign(AAlign);
    mtext->SetStyle(AStyle ? AStyle : Boxes);
    mtext->SetPoint(APoint);
    return Add(mtext.release());
  }
};

// The runs of an MTEXT's block, in order.
inline std::vector<TkvDXFText*> Runs(const TkvDXFMText* AMText)
{
  std::vector<TkvDXFText*> runs;
  const TkvDXFBlock* block = AMText->GetBlock();
  for (int i = 0; block && i < block->GetCount(); ++i)
    if (auto* run = TextEntity(block->GetEntity(i))) runs.push_back(run);
  return runs;
}

}  // namespace mtexttest
