// A document for the tests of text styles, texts, shapes and attributes: its SHX font list searches a folder of
// test-made fonts, and it holds the styles the tests use.
//
// Fonts (shxtest alphabet, glyphs on a grid 8 high, above 8, below 2, advancing by 8):
// - "qtest.shx": the text font of the alphabet; also written as "simplex.shx", the default SHX font;
// - "qshapes.shx": a shape file, shape 1 "box" (a square of side 2 from the origin), shape 2 "Diag" (a diagonal
//   from the origin to (2, 2)).
// Styles, loaded: "STANDARD" on "qtest.shx"; "DEJAVU" on the TrueType file "DejaVuSans.ttf" (the face "DejaVu
// Sans" of the private font folder of this test executable); "QSHAPES" on "qshapes.shx", a shape-file style.
#pragma once

#include <filesystem>

#include "document/DXFConv.h"
#include "support/TestSupport.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvShape.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"

namespace texttest {

struct TTextDocument {
  qtest::TempDir Dir;
  TObjectPtr<TkvDXFConverter> Doc;
  TkvDXFStyle* Standard = nullptr;
  TkvDXFStyle* DejaVu = nullptr;
  TkvDXFStyle* Shapes = nullptr;

  TTextDocument();
  ~TTextDocument();

  std::filesystem::path FontFolder() const { return Dir / "fonts"; }
  // A style added to the STYLE table and loaded.
  TkvDXFStyle* AddStyle(const UnicodeString& AName, const UnicodeString& APrimaryFont, int32_t AFlags = 0);
  // A text added to model space (not loaded).
  TkvDXFText* AddText(const UnicodeString& AText, TkvDXFStyle* AStyle, const TFPoint& APoint, double AHeight);
  // Adds an entity to model space and loads it.
  template <class T>
  T* Add(T* AEntity)
  {
    Doc->GetSection(csEntities)->AddEntity(AEntity);
    Doc->Loads(AEntity);
    return AEntity;
  }
};

// Every box coordinate is a finite number, or the box is the empty sentinel.
bool IsSoundBox(const TFRect& ABox);

}  // namespace texttest
