// SHX shape fonts: compiled shape files (shape and text fonts, big fonts for double-byte character sets, Unicode
// fonts) read into memory, their byte codes run into polylines of vertices with pen flags and arc bulges, and the
// font list of a drawing that finds font files, binds text styles to their fonts and measures and strokes runs of
// text.
//
// Nothing here draws: a run of text comes out as a list of `TkvSHXVertex` in shape units, which the text and shape
// entities place and whose bulges they turn into arc points themselves.
//
// Paths. The font list keeps the paths of fonts upper-cased, with "\" between names, as drawings made on Windows spell
// them; those strings are the identity keys of fonts and of the existence caches. Every file access goes through
// `SHXLocalPath`, which finds the file such a path names on this system without regard to letter case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "foundation/kvConsts.h"
#include "foundation/kvSysUtils.h"
#include "platform/StringList.h"
#include "text/MVFontStyles.h"

namespace plat {
class TStream;
}

// Kinds of compiled shape file.
enum TkvSHXKinds : uint8_t { tkNormSHX, tkBigSHX, tkUnicodeSHX, tkUndefined };

// A vertex of a glyph polyline. `Bulge` is the tangent of a quarter of the included angle of the arc that ends at
// this vertex (positive counter-clockwise, 0 for a straight segment); `PenDown` is 1 when the segment from the
// previous vertex to this one is drawn and 0 for a move.
struct TkvSHXVertex {
  double X = 0, Y = 0, Bulge = 0;
  uint8_t PenDown = 0;
};

// The sink every stroke operation appends to: the caller owns the list.
using TkvSHXVertexList = std::vector<TkvSHXVertex>;

// What building a shape's polyline tells about it, in shape units from the shape's start: the pen position
// (`Xoff`, `Yoff`) and scale (`Scaleoff`) at the end of the shape, and the bounds of the drawn strokes (smallest and
// largest X, largest and smallest Y).
struct TkvSHXShapeMetrics {
  double Xoff = 0, Yoff = 0, Scaleoff = 0;
  double FirstDown = 0, LastDown = 0, Top = 0, Bottom = 0;
};

// One shape of a font. The definition (`DefBytes` bytes at `BytesPos`: the name, a 0 byte, the byte codes) is read on
// first use and dropped once the polyline is cached. The polylines of horizontal and vertical text are cached apart,
// and so are their metrics: a font used in both orientations keeps both right.
struct TkvSHXRecord {
  uint16_t ShapeNumber = 0;
  uint16_t DefBytes = 0;
  UnicodeString ShapeName;
  uint32_t BytesPos = 0;
  std::unique_ptr<std::vector<uint8_t>> ShapeBytes;
  std::unique_ptr<TkvSHXVertexList> ShapePoly;
  std::unique_ptr<TkvSHXVertexList> ShapePolyVert;
  TkvSHXShapeMetrics HorzMetrics;
  TkvSHXShapeMetrics VertMetrics;
  // Set while the shape's polyline is being built: a shape that reaches itself again through subshapes fails.
  bool Building = false;
  // Per orientation: building the polyline failed for good (a subshape missing, unreadable, reaching back to the
  // shape or failing itself; subshapes nested too deep; too many vertices), so that later uses fail at once instead
  // of reading and running the shape again.
  bool HorzFailed = false;
  bool VertFailed = false;
  // Per orientation: how many shapes deep the cached polyline nests, the shape itself included (1 without subshapes).
  uint8_t HorzLevels = 0;
  uint8_t VertLevels = 0;

  TkvSHXShapeMetrics& Metrics(bool Vertical) { return Vertical ? VertMetrics : HorzMetrics; }
  bool& Failed(bool Vertical) { return Vertical ? VertFailed : HorzFailed; }
  uint8_t& Levels(bool Vertical) { return Vertical ? VertLevels : HorzLevels; }
  const TkvSHXShapeMetrics& Metrics(bool Vertical) const { return Vertical ? VertMetrics : HorzMetrics; }
  const std::unique_ptr<TkvSHXVertexList>& Poly(bool Vertical) const { return Vertical ? ShapePolyVert : ShapePoly; }
};

// A shape and its subshapes nest at most this many shapes deep; a shape that nests deeper fails.
constexpr int SHXMaxSubshapeDepth = 16;
// The vertex budgets. One character (a shape with all its subshapes) holds at most SHXMaxGlyphVertices vertices:
// as many as a single definition can produce, so that only shapes that multiply their subshapes reach it. One run
// of text strokes at most SHXMaxRunVertices. Beyond either a character fails like a missing one (the font list
// draws "?" instead) and the font is listed among the font list's missed fonts.
constexpr size_t SHXMaxGlyphVertices = size_t(1) << 16;
constexpr size_t SHXMaxRunVertices = size_t(1) << 20;

// One compiled shape file in memory.
class TkvSHXFont : public TObject {
public:
  explicit TkvSHXFont(const UnicodeString& AFontPath);
  ~TkvSHXFont() override;
  TkvSHXFont(const TkvSHXFont&) = delete;
  TkvSHXFont& operator=(const TkvSHXFont&) = delete;

  // Reads the header and the index. False when the file is known missing or reading failed (the file is then
  // remembered as missing); true when the file was read, also when its header was not recognised (`Loaded` stays
  // false then).
  bool Load();
  bool Loaded() const { return FKind != tkUndefined; }

  const UnicodeString& Name() const { return FName; }
  void SetName(const UnicodeString& Value)
  {
    FName = Value;
    FLocalPath.clear();
  }
  TkvSHXKinds Kind() const { return FKind; }
  bool IsShape() const { return FIsShape; }
  int32_t Above() const { return FAbove; }
  int32_t Below() const { return FBelow; }
  uint16_t NumChars() const { return FNumChars; }
  uint8_t Modes() const { return FModes; }
  uint8_t Embtype() const { return FEmbtype; }
  uint8_t Encoding() const { return FEncoding; }
  bool ExtndBig() const { return FExtndBig; }
  uint8_t CharHeight() const { return FCharHeight; }
  uint8_t CharWidth() const { return FCharWidth; }
  const std::vector<TkvSHXRecord>& Shapes() const { return FShapes; }
  uint16_t BigFontRangeCount() const { return NBigFontRanges; }
  // Lead-byte range i (first, last) of a big font.
  uint16_t BigFontRangeStart(int Index) const { return BigFontRanges[Index][0]; }
  uint16_t BigFontRangeEnd(int Index) const { return BigFontRanges[Index][1]; }

  // The stored line feed, or the height of the one-character text with code 10 as the font list measures it.
  double LineFeed();

  // List index of a shape, or -1. Shape 0 (the font information) is never found.
  int IndexOfShape(uint32_t Number) const;

  bool IsLeadByte(uint8_t B) const;
  bool IsBigChar(uint8_t Lead, uint8_t Trail) const;
  bool IsBigCharW(uint16_t Code) const;

  // With a name: the number of the first shape of that (upper-cased) name. Without: the name of the first shape of
  // that number. Only names already read can match.
  bool FindShapeByNameOrNumber(uint16_t& Number, UnicodeString& AName) const;

  // Appends the shape's polyline placed at (X, Y) and scaled by Scale; X, Y advance and Scale multiplies as the shape
  // says. False, with nothing appended, when the shape is missing or cannot be built, or when List would grow beyond
  // MaxListSize vertices (a vertex budget error).
  bool AppendShapePolyline(uint32_t Number, double& X, double& Y, TkvSHXVertexList& List, bool Vertical,
                           double& Scale, size_t MaxListSize = SIZE_MAX);

  // One character at (InX, InY) in shape units, with an underscore and an overscore when asked; OutX, OutY receive the
  // pen position after it. Backward is accepted and not used. False, with nothing appended, when the shape fails or
  // when Poly would grow beyond MaxListSize vertices.
  bool GetSymbol(uint32_t Symb, bool Vert, double& OutY, double& OutX, TkvSHXVertexList& Poly, bool Overscore,
                 bool Underscore, bool Backward, double InY, double InX, size_t MaxListSize = SIZE_MAX);
  // GetSymbol built at the origin, then scaled by Scale and placed at (InX, InY).
  bool GetScaledSymbol(uint32_t Symb, bool Vert, double& OutY, double& OutX, TkvSHXVertexList& Poly, bool Overscore,
                       bool Underscore, bool Backward, double Scale, double InY, double InX,
                       size_t MaxListSize = SIZE_MAX);

  // True once a character of this font failed for a vertex budget: its own polyline would exceed
  // SHXMaxGlyphVertices, or a caller's list its MaxListSize.
  bool VertexBudgetExceeded() const { return FVertexBudgetExceeded; }

private:
  void ClearShapes();
  void DetectSHXKind(plat::TStream& S);
  void ReadShapesFile(plat::TStream& S);
  void ReadBigFont(plat::TStream& S);
  void ReadUnicodeFont(plat::TStream& S);
  void ReadDefinition(plat::TStream& S, TkvSHXRecord& R);
  void TakeFontInformation(const TkvSHXRecord& R);
  bool LoadShapeBytes(int Index);
  void SortShapes();
  // What building a polyline came to: built (and cached), failed for good (and remembered), or too deep to build
  // inside the builds now running (which says nothing about the shape itself; the outermost build fails for good).
  enum TBuildResult : uint8_t { brBuilt, brFailed, brTooDeep };
  TBuildResult BuildShape(int Index, bool Vertical);
  TBuildResult InterpretShapeBytes(int Index, bool Vertical, double& X, double& Y, double& Scale,
                                   TkvSHXVertexList& List, uint8_t& Levels);
  TBuildResult AppendSubshape(uint32_t Number, double& X, double& Y, TkvSHXVertexList& List, bool Vertical,
                              double& Scale, uint8_t& Levels);

  bool FIsShape = false;
  double FLineFeed = 0;
  int32_t FAbove = 0;
  int32_t FBelow = 0;
  UnicodeString FName;
  uint16_t FNumChars = 0;
  TkvSHXKinds FKind = tkUndefined;
  uint8_t FModes = 0;
  uint8_t FEmbtype = 0;
  uint8_t FEncoding = 0;
  std::vector<TkvSHXRecord> FShapes;
  uint16_t NBigFontRanges = 0;
  bool FExtndBig = false;
  uint8_t FCharHeight = 0;
  uint8_t FCharWidth = 0;
  uint16_t BigFontRanges[64][2] = {};
  // Normal fonts: entry n-1 holds the list index of shape number n (1..255), -1 when there is none. (A byte table
  // could not name records beyond the 255th of a file.)
  int32_t FixedTable[255];
  // Subshape nesting of the polyline being built.
  int FBuildDepth = 0;
  bool FVertexBudgetExceeded = false;
  // The file FName names on this system, found when the font loads (shapes are read from it later).
  std::filesystem::path FLocalPath;
};

// Process-wide existence caches of font files and folders, keyed by the path as passed, compared without regard to
// case; each path is asked of the file system once. A file counts when it is a regular file (links followed), a
// folder when it is a directory. Safe to call from any thread.
bool SHXFileExists(const UnicodeString& APath);
bool SHXFolderExists(const UnicodeString& APath);
// Overwrites the answer of a path already cached; a path not cached stays uncached.
void SetSHXFileExists(const UnicodeString& APath, bool AExists);

// The file or folder of this system that a font path names ("\" or "/" between names, a drive letter dropped, each
// name matched exactly or else without regard to case); empty when there is none.
std::filesystem::path SHXLocalPath(const UnicodeString& APath);

// ---------------------------------------------------------------------------------------------------------------
// The font list of a drawing.

enum TkvTextGeneration : uint8_t { ttNormal, ttBackward, ttUpSideDown };

// A text style bound to its fonts. `FontIndex` and `BigFontIndex` are positions in the font list's `Fonts`, which
// only ever grows at its end.
struct TkvTextStyle {
  UnicodeString FontPath;
  UnicodeString BigFontPath;
  UnicodeString Name;
  TkvTextGeneration TextGeneration = ttNormal;
  double ObliqueAngle = 0;
  double Width = 0;
  bool Vertical = false;
  bool UpSideDown = false;
  bool Backwards = false;
  int32_t FontIndex = -1;
  int32_t BigFontIndex = -1;
  bool FontExists = false;
};
using PkvTextStyle = TkvTextStyle*;

class TkvSHXFontList : public TObject {
public:
  // ASearchPath: folders separated by ";"; only existing ones are kept. ADefault: the font that replaces missing
  // ones ("simplex.shx" in a new document).
  TkvSHXFontList(const UnicodeString& ASearchPath, const UnicodeString& ADefault);
  ~TkvSHXFontList() override;
  TkvSHXFontList(const TkvSHXFontList&) = delete;
  TkvSHXFontList& operator=(const TkvSHXFontList&) = delete;

  // Binds a style to its font and big font (found in the search folders, substituted, or replaced by the default
  // font) and answers its record, owned by the list. An empty AName registers a shape style.
  PkvTextStyle AddStyle(const UnicodeString& AName, const UnicodeString& AFontName, double AWidth,
                        double AObliqueAngle, bool ABackwards, bool AUpSideDown, bool AVertical,
                        const UnicodeString& ABigFontName);
  // Copies the substitution lines NAME=VALUE.
  void SetSubstFonts(const plat::TStringList& ASubstFonts);
  // Kept for callers of the older interface: they do nothing.
  TkvSHXFont* AddFont(const UnicodeString& AFontName);
  TkvSHXFont* AddNewFont(const UnicodeString& AFontName);

  // Fonts by key, each line's object a TkvSHXFont owned by the list. Append only: indexes stay valid.
  const plat::TStringList& Fonts() const { return FFonts; }
  TkvSHXFont* FontAt(int Index) const;
  // Styles by the name given to AddStyle, each line's object a TkvTextStyle owned by the list.
  const plat::TStringList& Styles() const { return FStyles; }
  // Search folders, upper-cased, each ending in "\". The owner may put folders in front before fonts are resolved.
  plat::TStringList& SearchPath() { return FSearchPath; }
  // Upper-cased names of ".SHX" files that were not found, and of fonts whose characters failed for a vertex budget.
  const plat::TStringList& MissedFonts() const { return FMissedFonts; }
  const plat::TStringList& ShapeFonts() const { return FShapeFonts; }
  const UnicodeString& DefaultFontName() const { return FDefaultFontName; }
  const UnicodeString& DefaultFontPath() const { return FDefaultFontPath; }
  void SetDefaultFontPath(const UnicodeString& Value) { FDefaultFontPath = Value; }

  // Measuring a run: sets Above, Below, Width, Height, Left, Bottom, Right, Top and After of AParams (in shape units
  // of the main font); DX and DY are not touched. The byte text is used when not empty, else the wide text. When a
  // font cannot be had nothing is set.
  void MeasureTextByStyle(PkvTextStyle AStyle, const AnsiString& AText, const UnicodeString& ATextW,
                          TmvFontStyles AFontStyles, int ACodePage, TkvFontParams& AParams);
  void MeasureTextByStyleName(const UnicodeString& AStyleName, const AnsiString& AText, const UnicodeString& ATextW,
                              TmvFontStyles AFontStyles, int ACodePage, TkvFontParams& AParams);
  void MeasureTextByFontName(const UnicodeString& AFontName, const AnsiString& AText, const UnicodeString& ATextW,
                             TmvFontStyles AFontStyles, bool AVertical, int ACodePage, TkvFontParams& AParams);

  // Stroking a run: appends its vertices to AList and sets Above, Below, Left, Bottom, Right and Top of AParams.
  void GetTextPolylinesByStyle(PkvTextStyle AStyle, const AnsiString& AText, const UnicodeString& ATextW,
                               TmvFontStyles AFontStyles, TkvSHXVertexList& AList, int ACodePage,
                               TkvFontParams& AParams);
  void GetTextPolylinesByStyleName(const UnicodeString& AStyleName, const AnsiString& AText,
                                   const UnicodeString& ATextW, TmvFontStyles AFontStyles, TkvSHXVertexList& AList,
                                   int ACodePage, TkvFontParams& AParams);
  void GetTextPolylinesByFontName(const UnicodeString& AFontName, const AnsiString& AText,
                                  const UnicodeString& ATextW, TmvFontStyles AFontStyles, TkvSHXVertexList& AList,
                                  bool ABackward, bool AVertical, int ACodePage, TkvFontParams& AParams);

  // Whether the style's main font (AFontName empty) or the named font is a Unicode font.
  bool IsUnicodeFont(PkvTextStyle AStyle, const UnicodeString& AFontName);
  // Searches the fonts of shape styles: completes the number from the name or the name from the number, and gives
  // the path of the font that holds the shape. False, with AFontPath unchanged, when none does.
  bool FindShape(uint16_t& ANumber, UnicodeString& AName, UnicodeString& AFontPath);
  // Whether the named font is found as itself (in the list under a path of its own, or in the search folders): the
  // by-font-name operations draw a missing font with the default one.
  bool HasOwnFont(const UnicodeString& AFontName) const;

  // Index of a name in a list of fonts or styles: a name with a folder part is compared whole, upper-cased; a name
  // without one gets the extension ".SHX" and is compared with the file-name parts of the keys, upper-cased. -1 when
  // none matches.
  static int FindFontIndexByName(const plat::TStringList& AList, const UnicodeString& AName);

  // The run measurement under the measuring operations (and the font's own line feed); ABigFont may be null.
  static void MeasureTextRun(TkvSHXFont* AFont, TkvSHXFont* ABigFont, const AnsiString& AText,
                             const UnicodeString& ATextW, TmvFontStyles AFontStyles, bool AVertical, int ACodePage,
                             TkvFontParams& AParams);

private:
  UnicodeString FindFontFile(const UnicodeString& AUpperName) const;
  int AddLoadedFont(const UnicodeString& AKey, const UnicodeString& APath);
  TkvSHXFont* ResolveSlot(int32_t& AIndex, const UnicodeString& APath);
  bool ResolveStyleFonts(PkvTextStyle AStyle, TkvSHXFont*& AFont, TkvSHXFont*& ABigFont);
  TkvSHXFont* ResolveFontByName(const UnicodeString& AFontName);
  PkvTextStyle StyleByName(const UnicodeString& AStyleName) const;
  void NoteBudgetErrors(const TkvSHXFont* AFont);

  UnicodeString FDefaultFontName;
  UnicodeString FDefaultFontPath;
  plat::TStringList FFonts;
  plat::TStringList FShapeFonts;
  plat::TStringList FStyles;
  plat::TStringList FSearchPath;
  plat::TStringList FMissedFonts;
  plat::TStringList FSubstFonts;
};
