// gfx::FontResolver: face names to font files (fontconfig), their metrics (FreeType) and Cairo font faces
// (cairo-ft). One per process, shared by every canvas and by the TrueType font code; safe to use from any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "foundation/kvSysUtils.h"

namespace gfx {

// Metrics of a face in font units, as Windows reads them (the OS/2 table, with hhea and the em as fall-backs).
struct FontMetrics {
  int unitsPerEm = 2048;
  int winAscent = 0;
  int winDescent = 0;
  int avgCharWidth = 0;  // xAvgCharWidth
  int underlinePosition = 0;  // below the baseline when negative
  int underlineThickness = 0;
  int strikeoutPosition = 0;  // above the baseline
  int strikeoutSize = 0;

  int cellHeight() const { return winAscent + winDescent; }
};

// A resolved face: the font file and index fontconfig chose, its metrics and, made on the first call of cairoFace(),
// a Cairo face (a conversion that only reads outlines never loads Cairo). Immutable once made but for that face.
class FontFace {
public:
  FontFace(std::string path, int index, UnicodeString family, bool syntheticBold, const FontMetrics& metrics);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const std::string& path() const { return FPath; }
  int index() const { return FIndex; }
  const UnicodeString& family() const { return FFamily; }
  bool syntheticBold() const { return FSyntheticBold; }
  const FontMetrics& metrics() const { return FMetrics; }
  // The Cairo face of the file, made once (thread-safe); null when Cairo cannot make one.
  cairo_font_face_t* cairoFace() const;

private:
  std::string FPath;
  int FIndex;
  UnicodeString FFamily;
  bool FSyntheticBold;
  FontMetrics FMetrics;
  mutable std::once_flag FCairoOnce;
  mutable cairo_font_face_t* FCairoFace = nullptr;  // one reference held
};

// One face of an installed font file, as fontconfig lists it.
struct InstalledFace {
  std::string file;  // the full path
  int index = 0;     // the face's index in a collection (0 for a single-face file)
  UnicodeString fullName;  // the full name ("DejaVu Sans Bold"), English when fontconfig knows several; may be empty
  std::vector<UnicodeString> families;  // the family names, fontconfig's first first
  UnicodeString style;  // "Bold Oblique"
  int weight = 400;  // OpenType weight (400 regular, 700 bold)
  bool italic = false;  // italic or oblique
  std::string format;  // fontconfig's font format: "TrueType", "CFF", "Type 1", "PCF", ...
  bool scalable = false;
};

class FontResolver {
public:
  static FontResolver& Instance();

  // The face fontconfig gives for the name and style (with its substitutions, so "Arial" may come back as
  // "Liberation Sans" or "DejaVu Sans"); a bold request on a face without a bold file is emboldened. Null only
  // when the system has no scalable font at all. Results are cached for the process's lifetime.
  std::shared_ptr<const FontFace> resolve(const UnicodeString& face, bool bold, bool italic);

  // The face that draws a character the face resolve() gives lacks: of the fonts fontconfig sorts for that face's
  // family and the style, the first with outlines whose character set holds the code (emboldened as resolve() does).
  // Null when no such font is installed. The choice depends only on the face the name resolves to, the style, the
  // code and the installed fonts: the language of every query is fixed, never the user's locale. Each answer is kept
  // for the process's lifetime; the fonts are sorted once for each family and style.
  std::shared_ptr<const FontFace> fallback(const UnicodeString& face, bool bold, bool italic, char32_t code);

  // Face `index` of a font file as it is, whatever fontconfig lists (family from the file, no emboldening); null when
  // FreeType cannot open it as a scalable face. Not cached: each call makes a new face.
  std::shared_ptr<const FontFace> openFile(const std::string& path, int index);

  // Every face fontconfig knows in its current configuration, ordered by file and index. Read afresh on each call.
  std::vector<InstalledFace> installedFaces();

  // The process's FreeType library, held locked while the object lives: FreeType calls on faces opened through it
  // are made under this lock.
  class FreeTypeLock {
  public:
    explicit FreeTypeLock(FontResolver& r);
    FT_Library library() const { return FLibrary; }
    // Face `index` of a font file opened on the process's library, or null when FreeType cannot open it as a
    // scalable face. Opened once and kept until the process ends; use it only while a lock is held.
    FT_Face face(const std::string& path, int index);
    // Closes the faces of a font file that face() opened, before the file goes away; none of them may be in use.
    void close(const std::string& path);

  private:
    FontResolver& FResolver;
    std::unique_lock<std::mutex> FLock;
    FT_Library FLibrary;
  };

  FontResolver(const FontResolver&) = delete;
  FontResolver& operator=(const FontResolver&) = delete;

private:
  FontResolver();
  ~FontResolver();
  FT_Library libraryLocked();
  std::shared_ptr<const FontFace> resolveLocked(const std::string& face, bool bold, bool italic);
  // resolve() with the lock held.
  std::shared_ptr<const FontFace> resolveCachedLocked(const UnicodeString& face, bool bold, bool italic);
  // The fonts sorted for a name and style, made on first use (an empty set when fontconfig gives none).
  struct FallbackSet;
  FallbackSet& fallbackSetLocked(const UnicodeString& face, bool bold, bool italic);
  // The face of a file with its metrics; the family read from the file when `family` is null.
  std::shared_ptr<const FontFace> openFileLocked(const std::string& path, int index, const char* family,
                                                 bool syntheticBold);

  std::mutex FMutex;
  FT_Library FLibrary = nullptr;
  std::map<std::tuple<UnicodeString, bool, bool>, std::shared_ptr<const FontFace>> FCache;
  std::map<std::tuple<UnicodeString, bool, bool>, std::unique_ptr<FallbackSet>> FFallbacks;
  // The faces fallback() gave, by file, index and emboldening: one face (and one Cairo face) for each.
  std::map<std::tuple<std::string, int, bool>, std::shared_ptr<const FontFace>> FFallbackFaces;
  std::map<std::pair<std::string, int>, FT_Face> FFaces;  // null for files FreeType refused
};

}  // namespace gfx
