// A document for the tests of generated dimension blocks: the standard content loaded, and the text style STANDARD
// on a test-made SHX font whose every printable character is a box 8 wide and 8 high advancing by 8 (above 8, below
// 2). At height h every character is exactly h wide and h high, so a text of n characters has the box n*h by h from
// its insertion point, and every coordinate of a generated block is known exactly.
#pragma once

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "entities/DXFConvDimBlocks.h"
#include "entities/DXFConvDimensions.h"
#include "support/SHXWriter.h"
#include "support/TestSupport.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"

namespace dimblocktest {

inline qtest::SHXBytes DimBoxFont()
{
  std::vector<qtest::SHXShape> shapes{qtest::SHXFontInfo("dimension box font", 8, 2)};
  constexpr uint8_t penUp = 2;
  shapes.push_back({' ', "spc", {penUp, qtest::SHXVec(8, 0), 0}});
  // Up the left side, across the top, down the right side: the pen ends at the advance.
  for (int c = 33; c < 127; ++c)
    shapes.push_back({static_cast<uint16_t>(c), "", {qtest::SHXVec(8, 4), qtest::SHXVec(8, 0), qtest::SHXVec(8, 12), 0}});
  return qtest::BuildSHXShapes(shapes);
}

struct TDimDocument {
  qtest::TempDir Dir;
  TObjectPtr<TkvDXFConverter> Doc;

  TDimDocument()
  {
    RegisterComplexEntityClasses();
    const std::filesystem::path fonts = Dir / "fonts";
    std::filesystem::create_directories(fonts);
    qtest::WriteSHX(fonts / "qdimbox.shx", DimBoxFont());
    qtest::WriteSHX(fonts / "simplex.shx", DimBoxFont());
    // The document's SHX font list searches the library's extra folder when it is made.
    const TkvLibrarySettings saved = LibrarySettings();
    LibrarySettings().ExtraSHXSearchPath = Utf8ToUnicode(fonts.string());
    LibrarySettings().UseProfileSupportPaths = false;
    Doc = TkvDXFConverter::CreateEx();
    LibrarySettings() = saved;
    Doc->SetLoadingState(true);
    Doc->SetLoadingState(false);
    Doc->LayerByName(u"0");
    Doc->GetSection(csEntities);
    TkvDXFStyle* standard = Doc->StyleByName(u"STANDARD");
    standard->SetPrimaryFont(u"qdimbox.shx");
    LoadConverterEntities(Doc.get());
    Doc->Loads(Doc->GetSection(csLayouts));
  }

  TkvDXFDimensionStyle* Standard() const { return Doc->DimensionStyleByName(u"STANDARD"); }

  // A dimension with these points and flags (not yet in the document).
  static TObjectPtr<TkvDXFDimension> Dimension(int32_t AFlags, const TFPoint& ALinDefPoint1, const TFPoint& ALinDefPoint2,
                                               const TFPoint& ADefPoint, const TFPoint& AMiddlePoint)
  {
    TObjectPtr<TkvDXFDimension> dimension(new TkvDXFDimension());
    dimension->SetFlags(AFlags);
    dimension->SetLinDefPoint1(ALinDefPoint1);
    dimension->SetLinDefPoint2(ALinDefPoint2);
    dimension->SetDefPoint(ADefPoint);
    dimension->SetMiddlePoint(AMiddlePoint);
    return dimension;
  }

  // The dimension added to model space and loaded (which generates its block).
  TkvDXFDimension* Add(TObjectPtr<TkvDXFDimension> ADimension)
  {
    return entitiestest::AddToModel(Doc.get(), std::move(ADimension));
  }
};

// The entities of a block of the given class, in order.
template <class T>
std::vector<T*> EntitiesOf(const TkvDXFBlock* ABlock)
{
  std::vector<T*> found;
  for (int i = 0; ABlock && i < ABlock->GetCount(); ++i)
    if (IsExactClass(ABlock->GetEntity(i), T::StaticClass())) found.push_back(static_cast<T*>(ABlock->GetEntity(i)));
  return found;
}

// The kinds of a block's entities, in order: "POINT", "LINE", "TEXT", "INSERT" ...
inline std::vector<std::string> KindsOf(const TkvDXFBlock* ABlock)
{
  std::vector<std::string> kinds;
  for (int i = 0; ABlock && i < ABlock->GetCount(); ++i)
    kinds.push_back(UnicodeToUtf8(EntNameOfClassName(ABlock->GetEntity(i)->ClassType()->Name)));
  return kinds;
}

}  // namespace dimblocktest
