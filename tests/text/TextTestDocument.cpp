/*
 * Builds the document that the text tests share. The constructor first writes the test fonts to a
 * temporary folder, then makes the document while the global library settings point at that
 * folder, and last loads the three styles. Files come before styles because loading a style binds
 * it to its font file. AddStyle loads the style it returns, while AddText leaves loading to the
 * caller.
 */
#include "TextTestDocument.h"

#include <cmath>

#include "SHXTestFonts.h"
#include "foundation/kvFunctionGeometry.h"

namespace fs = std::filesystem;

namespace texttest {

TTextDocument::TTextDocument()
{
  fs::create_directories(FontFolder());
  shxtest::WriteFont(FontFolder() / "qtest.shx", shxtest::TextFont());
  shxtest::WriteFont(FontFolder() / "simplex.shx", shxtest::TextFont());
  shxtest::WriteFont(FontFolder() / "qshapes.shx", shxtest::ShapeFile());
  // The document's SHX font list searches the library's extra folder when it is made.
  const TkvLibrarySettings saved = LibrarySettings();
  LibrarySettings().ExtraSHXSearchPath = Utf8ToUnicode(FontFolder().string());
  LibrarySettings().UseProfileSupportPaths = false;
  Doc = TkvDXFConverter::CreateEx();
  // The settings are global, so they are put back as soon as the document's list has taken the
  // folder.
  LibrarySettings() = saved;
  // The standard content: layer "0", the line types BYLAYER, BYBLOCK and CONTINUOUS, the style STANDARD.
  Doc->InitializeSectionsEnd();
  Standard = Doc->StyleByName(u"STANDARD");
  Standard->SetPrimaryFont(u"qtest.shx");
  Doc->Loads(Standard);
  DejaVu = AddStyle(u"DEJAVU", u"DejaVuSans.ttf");
  Shapes = AddStyle(u"QSHAPES", u"qshapes.shx", StyleFlagShapeFile);
}

TTextDocument::~TTextDocument() = default;

TkvDXFStyle* TTextDocument::AddStyle(const UnicodeString& AName, const UnicodeString& APrimaryFont, int32_t AFlags)
{
  TkvDXFStyle* style = Doc->StyleByName(AName);
  style->SetPrimaryFont(APrimaryFont);
  // Flags are set before loading, which reads them: a shape-file style registers without a name.
  style->SetFlags(AFlags);
  Doc->Loads(style);
  return style;
}

TkvDXFText* TTextDocument::AddText(const UnicodeString& AText, TkvDXFStyle* AStyle, const TFPoint& APoint,
                                   double AHeight)
{
  TObjectPtr<TkvDXFText> text(new TkvDXFText());
  text->SetText(AText);
  text->SetStyle(AStyle);
  text->SetPoint(APoint);
  text->SetHeight(AHeight);
  // release() empties the holder, so the pointer to return is taken first.
  TkvDXFText* result = text.get();
  Doc->GetSection(csEntities)->AddEntity(text.release());
  return result;
}

bool IsSoundBox(const TFRect& ABox)
{
  if (IsInvalidBox(ABox)) return true;
  for (const double v : {ABox.Left, ABox.Top, ABox.Z1, ABox.Right, ABox.Bottom, ABox.Z2})
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace texttest
