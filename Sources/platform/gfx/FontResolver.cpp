/*
 * Finds the font file for a face name through fontconfig, reads its metrics with FreeType and
 * remembers the outcome, failures included. resolve gives the best match for a name and style;
 * fallback searches the sorted fonts of the resolved family for one that holds a given character.
 * Methods ending in Locked expect the caller to hold FMutex, which resolve, fallback and openFile
 * take once on entry. FreeTypeLock takes the same mutex and lends out FreeType faces that the
 * resolver keeps and closes. A FontFace holds only path, index and metrics until its Cairo face is
 * first asked for.
 */
#include "platform/gfx/FontResolver.h"

#include <algorithm>
#include <limits>

#include "platform/FontRuntime.h"
#include "platform/gfx/CairoRuntime.h"

namespace gfx {

namespace {

// Owns one pattern, or none. To hand the pattern on, set p to null first, as QueryPattern does, or
// the new owner is left with a destroyed one.
struct FcPatternRef {
  FcPattern* p;
  ~FcPatternRef() {
    if (p) plat::Fontconfig().PatternDestroy(p);
  }
};

// The pattern of a query for a face name and style, substituted as fontconfig's configuration says. The language
// is given (English), so that fontconfig does not take the user's locale for it. Null when fontconfig fails.
FcPattern* QueryPattern(const std::string& name, bool bold, bool italic) {
  const auto& fc = plat::Fontconfig();
  FcPatternRef pattern{fc.PatternCreate()};
  if (!pattern.p) return nullptr;
  // Without a name no family is asked for, and fontconfig's own default decides.
  if (!name.empty()) fc.PatternAddString(pattern.p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  fc.PatternAddInteger(pattern.p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  fc.PatternAddInteger(pattern.p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // A preference in the matching, not a filter: a bitmap font can still come back, which is why
  // openFileLocked tests the opened face again.
  fc.PatternAddBool(pattern.p, FC_SCALABLE, FcTrue);
  fc.PatternAddString(pattern.p, FC_LANG, reinterpret_cast<const FcChar8*>("en"));
  // FontMatch and FontSort expect both substitutions to have been made, the configuration's first
  // and then the defaults for what is still unset.
  if (!fc.ConfigSubstitute(nullptr, pattern.p, FcMatchPattern)) return nullptr;
  fc.DefaultSubstitute(pattern.p);
  FcPattern* result = pattern.p;
  pattern.p = nullptr;
  return result;
}

// All values are in font units, not pixels. Ascent and descent come from the OS/2 table, else from
// the face's own ascender and descender, else from a fixed split of the em.
FontMetrics ReadMetrics(FT_Face face) {
  FontMetrics m;
  m.unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  auto* os2 = static_cast<TT_OS2*>(plat::FreeType().Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks a missing OS/2 table with version 0xFFFF. A table whose two heights add up to
  // nothing is passed over as well, so that the cell height is not zero.
  if (os2 && os2->version != 0xFFFF && (os2->usWinAscent + os2->usWinDescent) > 0) {
    m.winAscent = os2->usWinAscent;
    m.winDescent = os2->usWinDescent;
    m.avgCharWidth = os2->xAvgCharWidth;
    m.strikeoutPosition = os2->yStrikeoutPosition;
    m.strikeoutSize = os2->yStrikeoutSize;
  } else if (face->ascender - face->descender > 0) {
    m.winAscent = face->ascender;
    // FreeType counts the descender as negative below the baseline; winDescent is positive.
    m.winDescent = -face->descender;
  } else {
    // An em of 2048 units is split into 1638 above and 410 below the baseline.
    m.winAscent = m.unitsPerEm * 4 / 5;
    m.winDescent = m.unitsPerEm - m.winAscent;
  }
  if (m.avgCharWidth <= 0) m.avgCharWidth = m.unitsPerEm / 2;
  if (m.strikeoutSize <= 0) {
    m.strikeoutSize = std::max(1, m.unitsPerEm / 20);
    m.strikeoutPosition = m.winAscent / 3;
  }
  m.underlinePosition = face->underline_position;
  m.underlineThickness = face->underline_thickness > 0 ? face->underline_thickness : std::max(1, m.unitsPerEm / 20);
  // Negative is below the baseline: an em of 2048 gives -204.
  if (m.underlinePosition == 0) m.underlinePosition = -m.unitsPerEm / 10;
  return m;
}

}  // namespace

// The candidate fonts for one family and style, with the face already picked for each character
// asked about. A null in Chosen records that no font had the character. The faces are shared, so
// they may outlive the set; the font list is destroyed with it, hence no copying.
struct FontResolver::FallbackSet {
  FcFontSet* Fonts = nullptr;  // sorted, best first; owned
  std::map<char32_t, std::shared_ptr<const FontFace>> Chosen;

  FallbackSet() = default;
  FallbackSet(const FallbackSet&) = delete;
  FallbackSet& operator=(const FallbackSet&) = delete;
  ~FallbackSet() {
    if (Fonts) plat::Fontconfig().FontSetDestroy(Fonts);
  }
};

FontFace::FontFace(std::string path, int index, UnicodeString family, bool syntheticBold, const FontMetrics& metrics)
    : FPath(std::move(path)), FIndex(index), FFamily(std::move(family)), FSyntheticBold(syntheticBold), FMetrics(metrics) {}

cairo_font_face_t* FontFace::cairoFace() const {
  // Built once, even when several threads ask together. A failure is final too: later calls answer
  // null without trying again. The face stays owned by this object, so callers must not destroy
  // it.
  std::call_once(FCairoOnce, [this] {
    FcPatternRef pattern{plat::Fontconfig().PatternCreate()};
    if (!pattern.p) return;
    plat::Fontconfig().PatternAddString(pattern.p, FC_FILE, reinterpret_cast<const FcChar8*>(FPath.c_str()));
    plat::Fontconfig().PatternAddInteger(pattern.p, FC_INDEX, FIndex);
    // The matched file has no bold weight of its own, so the glyphs are thickened when drawn.
    if (FSyntheticBold) plat::Fontconfig().PatternAddBool(pattern.p, FC_EMBOLDEN, FcTrue);
    cairo_font_face_t* face = Cairo().ft_font_face_create_for_pattern(pattern.p);
    // Cairo reports failure through an error object rather than a null pointer, so the status has
    // to be asked.
    if (face && Cairo().font_face_status(face) != CAIRO_STATUS_SUCCESS) {
      Cairo().font_face_destroy(face);
      face = nullptr;
    }
    FCairoFace = face;
  });
  return FCairoFace;
}

FontFace::~FontFace() {
  if (FCairoFace) Cairo().font_face_destroy(FCairoFace);
}

FontResolver& FontResolver::Instance() {
  static FontResolver instance;
  return instance;
}

FontResolver::FontResolver() = default;

FontResolver::~FontResolver() {
  FCache.clear();
  FFallbacks.clear();
  FFallbackFaces.clear();
  // Faces are closed before the library, since Done_FreeType frees the faces still open and
  // closing one afterwards would touch freed memory. Null entries stand for files that did not
  // open.
  for (auto& entry : FFaces)
    if (entry.second) plat::FreeType().Done_Face(entry.second);
  FFaces.clear();
  if (FLibrary) plat::FreeType().Done_FreeType(FLibrary);
}

FT_Library FontResolver::libraryLocked() {
  // A failed start leaves FLibrary null, so the next call tries again.
  if (!FLibrary && plat::FreeType().Init_FreeType(&FLibrary) != 0) FLibrary = nullptr;
  return FLibrary;
}

// libraryLocked may only run under the mutex, so FLock has to be declared before FLibrary: members
// are initialized in the order of their declaration.
FontResolver::FreeTypeLock::FreeTypeLock(FontResolver& r)
    : FResolver(r), FLock(r.FMutex), FLibrary(r.libraryLocked()) {}

// The face belongs to the resolver: callers must not close it, and it is valid until close is
// called for its path. Null, for a file that does not open or has no outlines, is remembered as
// well.
FT_Face FontResolver::FreeTypeLock::face(const std::string& path, int index) {
  auto key = std::make_pair(path, index);
  auto it = FResolver.FFaces.find(key);
  if (it != FResolver.FFaces.end()) return it->second;
  FT_Face face = nullptr;
  if (!FLibrary || plat::FreeType().New_Face(FLibrary, path.c_str(), index, &face) != 0) {
    face = nullptr;
  } else if (!FT_IS_SCALABLE(face)) {
    plat::FreeType().Done_Face(face);
    face = nullptr;
  }
  FResolver.FFaces.emplace(key, face);
  return face;
}

void FontResolver::FreeTypeLock::close(const std::string& path) {
  auto& faces = FResolver.FFaces;
  // Keys sort by path, then index, so the smallest int finds the first entry of the path and the
  // loop runs over all its indexes. This also forgets remembered failures, so the file can be
  // tried afresh. Pointers got from face for this path are dead afterwards.
  for (auto it = faces.lower_bound(std::make_pair(path, std::numeric_limits<int>::min()));
       it != faces.end() && it->first.first == path;) {
    if (it->second) plat::FreeType().Done_Face(it->second);
    it = faces.erase(it);
  }
}

std::vector<InstalledFace> FontResolver::installedFaces() {
  std::vector<InstalledFace> result;
  FcPatternRef pattern{plat::Fontconfig().PatternCreate()};
  FcObjectSet* objects = plat::Fontconfig().ObjectSetBuild(FC_FILE, FC_INDEX, FC_FULLNAME, FC_FULLNAMELANG, FC_FAMILY, FC_STYLE,
                                          FC_WEIGHT, FC_SLANT, FC_FONTFORMAT, FC_SCALABLE, nullptr);
  FcFontSet* set = pattern.p && objects ? plat::Fontconfig().FontList(nullptr, pattern.p, objects) : nullptr;
  if (objects) plat::Fontconfig().ObjectSetDestroy(objects);
  if (!set) return result;
  // The text belongs to the pattern, so it has to be copied before the set is destroyed. Null when
  // there is no n-th value, which ends the loops below.
  auto text = [](FcPattern* p, const char* object, int n) -> const char* {
    FcChar8* s = nullptr;
    return plat::Fontconfig().PatternGetString(p, object, n, &s) == FcResultMatch && s ? reinterpret_cast<const char*>(s) : nullptr;
  };
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    const char* file = text(p, FC_FILE, 0);
    if (!file) continue;
    InstalledFace f;
    f.file = file;
    plat::Fontconfig().PatternGetInteger(p, FC_INDEX, 0, &f.index);
    // The English full name when fontconfig has one in several languages.
    int full = 0;
    // Names and their languages are parallel lists: with languages "de", "en" the name at 1 is
    // taken. Without an "en" the first name stays.
    for (int n = 0; const char* lang = text(p, FC_FULLNAMELANG, n); ++n)
      if (std::string(lang) == "en") {
        full = n;
        break;
      }
    if (const char* s = text(p, FC_FULLNAME, full)) f.fullName = Utf8ToUnicode(s);
    for (int n = 0; const char* s = text(p, FC_FAMILY, n); ++n) f.families.push_back(Utf8ToUnicode(s));
    if (const char* s = text(p, FC_STYLE, 0)) f.style = Utf8ToUnicode(s);
    double weight = FC_WEIGHT_REGULAR;
    // Fontconfig has a weight scale of its own: its bold, 200, becomes 700 here. Adding 0.5 rounds
    // to the nearest whole weight.
    if (plat::Fontconfig().PatternGetDouble(p, FC_WEIGHT, 0, &weight) == FcResultMatch)
      f.weight = static_cast<int>(plat::Fontconfig().WeightToOpenTypeDouble(weight) + 0.5);
    int slant = FC_SLANT_ROMAN;
    plat::Fontconfig().PatternGetInteger(p, FC_SLANT, 0, &slant);
    // Oblique faces count as italic too.
    f.italic = slant != FC_SLANT_ROMAN;
    if (const char* s = text(p, FC_FONTFORMAT, 0)) f.format = s;
    FcBool scalable = FcFalse;
    plat::Fontconfig().PatternGetBool(p, FC_SCALABLE, 0, &scalable);
    f.scalable = scalable == FcTrue;
    result.push_back(std::move(f));
  }
  plat::Fontconfig().FontSetDestroy(set);
  // Gives a fixed order, whatever order fontconfig lists the fonts in.
  std::sort(result.begin(), result.end(), [](const InstalledFace& a, const InstalledFace& b) {
    return a.file != b.file ? a.file < b.file : a.index < b.index;
  });
  return result;
}

std::shared_ptr<const FontFace> FontResolver::resolve(const UnicodeString& face, bool bold, bool italic) {
  std::lock_guard<std::mutex> lock(FMutex);
  return resolveCachedLocked(face, bold, italic);
}

std::shared_ptr<const FontFace> FontResolver::resolveCachedLocked(const UnicodeString& face, bool bold, bool italic) {
  // In lower case, so that "Arial" and "ARIAL" share one entry.
  auto key = std::make_tuple(LowerCase(face), bold, italic);
  auto it = FCache.find(key);
  if (it != FCache.end()) return it->second;
  const std::string name = UnicodeToUtf8(face);
  auto result = resolveLocked(name, bold, italic);
  // Fontconfig answers with its nearest font even for an unknown name, so this second try is for a
  // match that failed or could not be opened. A null result is cached like any other.
  if (!result && !name.empty()) result = resolveLocked("sans-serif", bold, italic);
  FCache.emplace(key, result);
  return result;
}

std::shared_ptr<const FontFace> FontResolver::resolveLocked(const std::string& name, bool bold, bool italic) {
  FcPatternRef pattern{QueryPattern(name, bold, italic)};
  if (!pattern.p) return nullptr;
  FcResult res = FcResultNoMatch;
  FcPatternRef match{plat::Fontconfig().FontMatch(nullptr, pattern.p, &res)};
  if (!match.p) return nullptr;
  FcChar8* file = nullptr;
  if (plat::Fontconfig().PatternGetString(match.p, FC_FILE, 0, &file) != FcResultMatch || !file) return nullptr;
  int index = 0;
  plat::Fontconfig().PatternGetInteger(match.p, FC_INDEX, 0, &index);
  int weight = FC_WEIGHT_REGULAR;
  plat::Fontconfig().PatternGetInteger(match.p, FC_WEIGHT, 0, &weight);
  FcChar8* family = nullptr;
  plat::Fontconfig().PatternGetString(match.p, FC_FAMILY, 0, &family);
  // Bold is made artificially only when it was asked for and the matched font is lighter than
  // demibold: a regular match is thickened, a bold one is left alone. The family passed is that of
  // the font found, which may differ from the name asked for.
  return openFileLocked(reinterpret_cast<const char*>(file), index,
                        family ? reinterpret_cast<const char*>(family) : "", bold && weight < FC_WEIGHT_DEMIBOLD);
}

FontResolver::FallbackSet& FontResolver::fallbackSetLocked(const UnicodeString& face, bool bold, bool italic) {
  // By the family the name resolves to: the names of a drawing, however many, share the sets of the few faces they
  // resolve to.
  const auto resolved = resolveCachedLocked(face, bold, italic);
  const UnicodeString family = resolved ? resolved->family() : face;
  auto key = std::make_tuple(LowerCase(family), bold, italic);
  auto it = FFallbacks.find(key);
  if (it != FFallbacks.end()) return *it->second;
  auto set = std::make_unique<FallbackSet>();
  // Trimmed: a font that holds no character the fonts before it lack is left out, as it would never be chosen.
  FcPatternRef pattern{QueryPattern(UnicodeToUtf8(family), bold, italic)};
  FcResult res = FcResultNoMatch;
  if (pattern.p) set->Fonts = plat::Fontconfig().FontSort(nullptr, pattern.p, FcTrue, nullptr, &res);
  // Stored even when sorting failed, so that it is not repeated. The set lives on the heap, so the
  // reference stays good as the map grows.
  return *FFallbacks.emplace(key, std::move(set)).first->second;
}

std::shared_ptr<const FontFace> FontResolver::fallback(const UnicodeString& face, bool bold, bool italic,
                                                       char32_t code) {
  std::lock_guard<std::mutex> lock(FMutex);
  FallbackSet& set = fallbackSetLocked(face, bold, italic);
  auto chosen = set.Chosen.find(code);
  if (chosen != set.Chosen.end()) return chosen->second;
  std::shared_ptr<const FontFace> result;
  const auto& fc = plat::Fontconfig();
  // The first font in sorted order that has outlines, holds the character and opens is taken. One
  // that FreeType refuses leaves result null, and the search goes on to the next.
  for (int i = 0; set.Fonts && i < set.Fonts->nfont && !result; ++i) {
    FcPattern* font = set.Fonts->fonts[i];
    FcBool outline = FcFalse;
    FcCharSet* chars = nullptr;
    FcChar8* file = nullptr;
    if (fc.PatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || outline != FcTrue) continue;
    if (fc.PatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) continue;
    if (!fc.CharSetHasChar(chars, code)) continue;
    if (fc.PatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    int index = 0;
    fc.PatternGetInteger(font, FC_INDEX, 0, &index);
    int weight = FC_WEIGHT_REGULAR;
    fc.PatternGetInteger(font, FC_WEIGHT, 0, &weight);
    const bool embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
    const std::string path = reinterpret_cast<const char*>(file);
    // Faces are shared between sets. The thickening is part of the key, as one file may serve as
    // both a plain and an artificially bold face.
    auto made = FFallbackFaces.find(std::make_tuple(path, index, embolden));
    if (made != FFallbackFaces.end()) {
      result = made->second;
      // Ends the loop if the stored face is good, since the condition tests result; a remembered
      // failure moves on to the next font.
      continue;
    }
    FcChar8* family = nullptr;
    fc.PatternGetString(font, FC_FAMILY, 0, &family);
    result = openFileLocked(path, index, family ? reinterpret_cast<const char*>(family) : "", embolden);
    // A file FreeType refuses is not asked again.
    FFallbackFaces.emplace(std::make_tuple(path, index, embolden), result);
  }
  // Null is recorded too, so a character that no font holds is searched for once per set.
  set.Chosen.emplace(code, result);
  return result;
}

std::shared_ptr<const FontFace> FontResolver::openFile(const std::string& path, int index) {
  std::lock_guard<std::mutex> lock(FMutex);
  // With no family given, the name is read from the file. Each call makes a new FontFace; nothing
  // is cached here.
  return openFileLocked(path, index, nullptr, false);
}

std::shared_ptr<const FontFace> FontResolver::openFileLocked(const std::string& path, int index, const char* family,
                                                             bool syntheticBold) {
  FT_Library lib = libraryLocked();
  if (!lib) return nullptr;
  FT_Face ftFace = nullptr;
  if (plat::FreeType().New_Face(lib, path.c_str(), index, &ftFace) != 0 || !FT_IS_SCALABLE(ftFace)) {
    // Non-null only when the file opened but has no outlines; such a face still has to be closed.
    if (ftFace) plat::FreeType().Done_Face(ftFace);
    return nullptr;
  }
  const FontMetrics metrics = ReadMetrics(ftFace);
  const std::string familyName = family ? family : ftFace->family_name ? ftFace->family_name : "";
  // The face was opened just to read it, and its family name is freed with it, so the name is
  // copied first.
  plat::FreeType().Done_Face(ftFace);
  return std::make_shared<FontFace>(path, index, Utf8ToUnicode(familyName), syntheticBold, metrics);
}

}  // namespace gfx
