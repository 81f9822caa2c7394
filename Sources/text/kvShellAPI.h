// The installed TrueType fonts of the process and the shell folders the text code asks for.
//
// `TkvTableFonts` maps installed face names ("DejaVu Sans Bold") to their font files ("DejaVuSans-Bold.ttf") and
// back. It is filled once, on the first lookup, from the faces fontconfig lists (one entry per face of a
// collection), with the face name of a ".ttf" file read from the file's own "name" table. A second table, the
// font-families document, is an XML tree of the families fontconfig knows, built on first use and never written
// out; it tells whether a face is a TrueType face. Fonts installed after the tables were read are not seen.
//
// Folders: the fonts folder is the first of fontconfig's font folders that the user may write to (else the first
// one); the desktop and the other user folders are the XDG ones. Paths handed out end in "/".
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "foundation/kvConsts.h"
#include "foundation/kvSysUtils.h"
#include "foundation/kvXMLParser.h"
#include "platform/StringList.h"
#include "platform/gfx/FontResolver.h"
#include "text/MVFontStyles.h"

namespace plat {
class TStream;
}
class TmvFont;

// Font file kinds by extension (ftDFT is never produced).
enum TkvFontType : uint8_t { ftUndefined, ftTTF, ftTTC, ftFON, ftSHX, ftDFT };

// The kind of a font file by its extension, compared without regard to case: ".TTF", ".TTC", ".FON", ".SHX";
// anything else ftUndefined.
TkvFontType FontTypeOfFile(const UnicodeString& AFileName);

// The full name (name ID 4) of a TrueType or OpenType font from its "name" table: the first full-name record,
// replaced by a later one in language 1033 (US English) when the current one is not, or in language 0 when the
// current one is not. UTF-16 big-endian for platforms 0 and 3 (encodings 0 and 1), one byte a character for
// platforms 1 and 2 (encoding 0). Empty for any other encoding, for a file that is not such a font, and whenever a
// table, record or string lies outside the file.
UnicodeString ReadTrueTypeFullName(const UnicodeString& AFileName);
UnicodeString ReadTrueTypeFullName(plat::TStream& AStream);

class TkvTableFonts : public TObject {
public:
  TkvTableFonts();
  ~TkvTableFonts() override;
  TkvTableFonts(const TkvTableFonts&) = delete;
  TkvTableFonts& operator=(const TkvTableFonts&) = delete;

  // The font file (name without folder) of a face name, or empty. Face names compare without regard to case.
  UnicodeString GetFileName(const UnicodeString& AFontName);
  // The face name of a font file name (no folder), or empty. File names compare without regard to case.
  UnicodeString GetFontName(const UnicodeString& AFileName);
  // The kind of a face's file; ftUndefined when the table has no such face.
  TkvFontType GetFontType(const UnicodeString& AFontName);
  // Entry count (the faces are read first when they were not yet).
  int Count();
  // Entry i: face name and file name.
  UnicodeString FontNameAt(int Index);
  UnicodeString FileNameAt(int Index);

  // Reads the installed faces from fontconfig; only the first call reads, calls meanwhile wait for it, later calls do
  // nothing.
  void LoadFonts();
  // Adds faces as a font list gives them and sorts the indexes again. Per face: the file name without folder with
  // its kind; the face name from the file's name table for a ".ttf" file, else the full name, else the first family
  // with " Bold" (weight 700 or more) and " Italic" appended; cut before the first " (" and trimmed. A face whose
  // name stays empty is left out. LoadFonts passes fontconfig's list here.
  void AddInstalledFaces(const std::vector<gfx::InstalledFace>& AFaces);

private:
  void EnsureLoaded();
  void SortIndexes();
  int IndexOfName(const UnicodeString& AFontName) const;
  int IndexOfFile(const UnicodeString& AFileName) const;

  std::mutex FLock;
  std::once_flag FLoaded;
  plat::TStringList FFontNames;
  plat::TStringList FFontFiles;  // each with its TkvFontType as the object value
  std::vector<int> FSortNames;
  std::vector<int> FSortFiles;
  // The last face GetFontType was asked for and its answer: every text of a style asks for the same face.
  UnicodeString FLastTypeName;
  TkvFontType FLastType = ftUndefined;
  bool FHasLastType = false;
};

// The one table of the process.
TkvTableFonts& TableFonts();

// Lookups on the process's table.
UnicodeString GetFontFileName(const UnicodeString& AFaceName);
UnicodeString GetFontNameOfFile(const UnicodeString& AFileName);
TkvFontType GetFontTypeOfFace(const UnicodeString& AFaceName);
// True unless the face's file is a ".ttf" or ".ttc" file.
bool IsNotTrueTypeFace(const UnicodeString& AFaceName);

// The font-families document: root "Fonts" (version "1.0"), one "FullName" element per distinct full name
// (attribute "name"), under it one "FaceName" per distinct family of that name with the attributes "name",
// "Style", "CharSet", "FontType" (4 for TrueType and CFF outlines, 1 for bitmap fonts, 0 for other outlines),
// "FontFlags" (1 italic, 0x20 bold, 0x40 regular, 0x20000 CFF outlines) and "Script". fontconfig does not list
// faces by character set: every face has CharSet 1 (the default set) and an empty Script. Built on first use.
const TkvNode& FontFamiliesDocument();
// Builds such a document from a list of faces.
TObjectPtr<TkvNode> BuildFontFamiliesDocument(const std::vector<gfx::InstalledFace>& AFaces);

// -1 when no family of that name is in the document, 1 when its first "FaceName" has TrueType outlines, -1 when
// its font type is 0, else 0 (letter case ignored). The first form asks the process's families document through
// an index made once: text layout asks it on every measure of a run, and a machine may have thousands of faces.
int GetFaceTrueTypeKind(const UnicodeString& AFaceName);
int GetFaceTrueTypeKind(const TkvNode& ADocument, const UnicodeString& AFaceName);

// The answers of GetFaceTrueTypeKind for every family of a families document, read from it once (the first
// "FaceName" of a family in document order wins).
class TkvFaceKinds {
public:
  explicit TkvFaceKinds(const TkvNode& ADocument);
  // The answers the families document of these faces gives, without building the document.
  explicit TkvFaceKinds(const std::vector<gfx::InstalledFace>& AFaces);
  int Kind(const UnicodeString& AFaceName) const;

private:
  std::unordered_map<UnicodeString, int> FKinds;  // by upper-cased family name
};

// Whether the face a font resolves to has a glyph of its own for the code. The font's height becomes 5472.
bool FontHasGlyph(TmvFont& AFont, uint32_t ACode);

// The name up to the first of " Bold", " Italic" or "  (" (two blanks and an opening parenthesis).
UnicodeString RemoveStyleFromFaceName(const UnicodeString& AName);
// fmBold when the name contains " Bold", fmItalic when it contains " Italic".
TmvFontStyles FontStyleFlagsFromName(const UnicodeString& AName);

// Shell folder numbers the library knows.
constexpr int CSIDL_DESKTOP = 0;
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_DESKTOPDIRECTORY = 16;
constexpr int CSIDL_FONTS = 20;
constexpr int CSIDL_TEMPLATES = 21;
constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_INTERNET_CACHE = 32;

// The folder of a shell folder number, ending in "/": the desktop (0 and 16), the documents (5) and templates (21)
// of the XDG user dirs, the fonts folder (20), the configuration (26) and cache (32) base folders. False, with
// APath empty, for other numbers and for folders that do not exist.
bool GetSpecialFolderPath(int ACSIDL, UnicodeString& APath);
// The fonts folder, worked out once per process; empty when there is none.
const UnicodeString& GetFontsFolder();
