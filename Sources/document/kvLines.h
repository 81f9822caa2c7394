// The dash-pattern engine: the pattern of a line type as read from a file (dashes, gaps, dots, text and shape
// elements), its expansion into drawable entries, and the laying of the pattern along segments, polylines and
// tessellated curves.
//
// A laid pattern is a flat point list read two points at a time: each pair is one stroke (a dash piece, a dot when
// both points are equal, or one stroke of a text or shape outline). The laying operations only append.
//
// Three ways of laying:
// - centred (IsUniform false): the leftover length that makes no whole repeat is split between both ends of a run,
//   so that a run starts and ends with dashes of the same length;
// - uniform (IsUniform true): the pattern starts at the run's start with its own first element and is cut off at the
//   run's end;
// - continuous with fitting (IsAutocadMetod true, tested by Curve, and by Vertexes in uniform mode): a whole polyline
//   is one run; open runs are centred, closed runs get a whole number of repeats by stretching the pattern.
//
// Bounds. A run needing more than the repeat cap (a parameter of every laying operation, the library setting
// MaxPatternRepeats by default) is drawn solid, and so is a run of infinite or undefined length; outlines stop once
// the output holds more than eight times the cap; and a run whose dashes would take one call past
// LinesMaxDashedPoints added points is drawn solid too (so neither a huge cap nor a polyline of very many long
// segments can exhaust memory: beyond the budget a call adds two points a segment). Every conversion of a length to
// a count is bounded before it is made.
//
// Text and shape elements are outlined in Loaded through the fonts of the document (TkvLinesFonts): the SHX font list
// and the process's TrueType glyph cache. Their text style is read through IkvTextStyleFonts.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "document/DXFConvEntity.h"
#include "foundation/kvConsts.h"
#include "foundation/kvLists.h"
#include "text/MVFontStyles.h"

class TkvSHXFontList;
struct TkvTextStyle;

// Bits of TkvLTypeElement::ComplexType.
constexpr uint8_t ltcAbsoluteRotation = 1;  // the element's rotation is absolute, not turned with the line
constexpr uint8_t ltcText = 2;              // a text element
constexpr uint8_t ltcShape = 4;             // a shape element

// One pattern element as a line type stores it.
struct TkvLTypeElement {
  uint8_t ComplexType = 0;  // ltc* bits; 0 for a plain dash
  double Dash = 0;          // signed length: positive dash, negative gap, 0 dot
  double Scale = 0;         // scale of the text or shape (its height when the style gives none)
  double Rotation = 0;      // degrees
  double XOffset = 0;       // position of the text or shape relative to the pattern point
  double YOffset = 0;
  UnicodeString Text;
  uint16_t ShapeNumber = 0;
  uint64_t HStyle = 0;  // the style's handle, for readers that keep it until links are resolved

  TkvLTypeElement() = default;
  TkvLTypeElement(const TkvLTypeElement&) = delete;
  TkvLTypeElement& operator=(const TkvLTypeElement&) = delete;

  // The text style (a style of the STYLE table, or a placeholder until links are resolved), held through a counting
  // holder.
  TkvDXFEntity* GetStyle() const { return FStyle.GetItem(); }
  void SetStyle(TkvDXFEntity* AValue) { FStyle.SetItem(AValue); }
  // Every field and the style of ASource.
  void Assign(const TkvLTypeElement& ASource);

private:
  TkvTableItem FStyle;
};
using PkvLTypeElement = TkvLTypeElement*;

// The outline of a text or shape element: polylines of points in the element's own coordinates, relative to the
// pattern point.
using TkvLinesOutline = std::vector<std::vector<TFPoint>>;

// Kinds of expanded entries.
constexpr uint8_t slkDash = 0;      // a dash, gap or dot; Value is its signed length
constexpr uint8_t slkSHX = 1;       // an outline from an SHX font
constexpr uint8_t slkTrueType = 2;  // an outline from a TrueType font
constexpr uint8_t slkAbsolute = 4;  // added to 1 or 2: the outline is not turned with the line

// One expanded entry. Outline is nil for kind 0; for an outline Value is the element's rotation. Kinds 3 and 4 and
// kinds above 6 are skipped wherever a pattern is laid.
struct TkvSimpleLineElement {
  uint8_t Kind = slkDash;
  std::unique_ptr<TkvLinesOutline> Outline;
  double Value = 0;
};

// What the pattern reads of the text style of a text or shape element; the signatures are those of the STYLE table
// item's own accessors, so that the item provides them by naming this interface among its bases. An element whose
// style does not provide them is not outlined.
class IkvTextStyleFonts {
public:
  // Fixed text height, 0 when not fixed.
  virtual double GetFixedHeight() const = 0;
  // Primary font file name (".shx" or ".ttf", possibly with a folder).
  virtual const UnicodeString& GetPrimaryFont() const = 0;
  virtual const UnicodeString& GetBigFont() const = 0;
  // TrueType face name without style words; empty for an SHX style.
  virtual const UnicodeString& GetFontName() const = 0;
  virtual TmvFontStyles GetFontStyle() const = 0;
  // The style's record in the document's SHX font list, bound when the style loaded; nil before.
  virtual TkvTextStyle* GetSHXStyle() const = 0;
  virtual bool GetBackward() const = 0;
  virtual bool GetUpsideDown() const = 0;

protected:
  ~IkvTextStyleFonts() = default;
};

// The fonts text and shape elements are outlined with: what a document gives.
struct TkvLinesFonts {
  // The document's SHX font list; nil: no SHX outlines.
  TkvSHXFontList* SHXFonts = nullptr;
  // The drawing's code page (0: the system ANSI code page).
  int CodePage = 0;
  // The document's switch: texts with SHX styles are drawn with SHX fonts.
  bool UseSHXFonts = true;
  // TrueType outlines through the process's glyph cache.
  bool UseTrueType = true;
  // The height of a text element whose height comes out not positive (the header's text size).
  double TextSize = DefaultHeadVars.TextSize;
  // The style of a text element without one (the document's "STANDARD"); nil: such texts are not outlined.
  TkvDXFEntity* StandardStyle = nullptr;
  // The face that draws a text of an SHX style when no SHX outline can be had.
  UnicodeString SubstituteFont = u"Arial";
};

// The fonts of a document as far as the document holds them (the defaults for nil).
TkvLinesFonts LinesFontsOf(TkvDXFConverter* AConverter);

// The dash budget of one call of a laying operation, in points: runs that would go past it are drawn solid.
constexpr int LinesMaxDashedPoints = 1 << 22;

// x rounded to the nearest integer, less one when that integer is greater than x and the two do not agree by the
// relative rule with eps 1e-15: a floor that forgives rounding. NaN gives 0; results saturate at the 64-bit range.
int64_t FloorInt(double x);
// The direction of V in the XY plane in radians, 0 <= a < 2*pi; a vector with |X| < 1e-6 points up or down.
double DirectionAngle(const TFPoint& V);

class TkvLines : public TObject {
public:
  TkvLines();
  ~TkvLines() override;
  TkvLines(const TkvLines&) = delete;
  TkvLines& operator=(const TkvLines&) = delete;

  // --- The pattern as defined -------------------------------------------------------------------------------------
  // Appends the element; the pattern owns it from then on. Nil is ignored.
  void Add(std::unique_ptr<TkvLTypeElement> AElement);
  // Appends a plain element of that length (a dash, gap or dot).
  void AddTick(double AValue);
  // Clear, then one plain element per value, in order.
  void Initialize(std::span<const double> AParts);
  // Copies IsUniform, IsAutocadMetod, PatternLength and Scale and deep copies of the elements. The expanded list
  // and MaxSizeOfPatterns are not copied: the next Loaded rebuilds them.
  void Assign(const TkvLines& ASource);
  // Disposes the elements (not the expanded list).
  void Clear();
  // Nil outside 0..ElementsCount-1.
  TkvLTypeElement* GetElement(int AIndex) const;
  int ElementsCount() const { return static_cast<int>(FElements.size()); }

  // --- Switches and measures --------------------------------------------------------------------------------------
  bool GetIsUniform() const { return FIsUniform; }
  void SetIsUniform(bool AValue) { FIsUniform = AValue; }
  bool GetIsAutocadMetod() const { return FIsAutocadMetod; }
  void SetIsAutocadMetod(bool AValue) { FIsAutocadMetod = AValue; }
  double GetScale() const { return FScale; }
  // Stores the absolute value; a result below 1e-6 (or one that is not a finite number) stores 1.0.
  void SetScale(double AValue);
  // The sum of the absolute element lengths (valid after Loaded).
  double PatternLength() const { return FPatternLength; }
  // PatternLength plus width and height of every outlined element's box (valid after Loaded).
  double MaxSizeOfPatterns() const { return FMaxSizeOfPatterns; }
  // Fewer than two elements.
  bool IsSolid() const { return FElements.size() < 2; }
  // More than one expanded entry, the first of value 0 and the second negative.
  bool IsDotted() const;

  // --- The expanded pattern ---------------------------------------------------------------------------------------
  // Builds the expanded list from the elements, outlining text and shape elements with the document's fonts
  // (LinesFontsOf); a nil document outlines nothing.
  void Loaded(TkvDXFConverter* AConverter);
  // The same with the fonts given (nil: no outlines).
  void LoadedWithFonts(const TkvLinesFonts* AFonts);
  // The shape files (as the styles name them) that the last expansion did not find: their shapes are left out.
  const std::vector<UnicodeString>& MissingShapeFiles() const { return FMissingShapeFiles; }
  int SimpleElementsCount() const { return static_cast<int>(FSimpleElements.size()); }
  const TkvSimpleLineElement& SimpleElement(int AIndex) const { return *FSimpleElements.at(AIndex); }

  // --- Laying -------------------------------------------------------------------------------------------------------
  // Every operation appends to ADottedPoints (nothing when it is nil). AMaxRepeats caps the whole repeats of one run.

  // One segment.
  void Line(const TFPoint& APoint1, const TFPoint& APoint2, TFPointList* ADottedPoints,
            int AMaxRepeats = LibrarySettings().MaxPatternRepeats) const;
  // Segment by segment, the pattern restarting at every vertex.
  void Poly(const TFPointList& APoints, TFPointList* ADottedPoints, bool AClose,
            int AMaxRepeats = LibrarySettings().MaxPatternRepeats) const;
  // The whole point list as one run.
  void Curve(const TFPointList& APoints, TFPointList* ADottedPoints, bool AClose,
             int AMaxRepeats = LibrarySettings().MaxPatternRepeats) const;
  // A polyline's computed points with its per-vertex point counts (1 for a point, the point count of a bulge arc,
  // below 1 for no point). Without counts the whole list is one run.
  void Vertexes(const TFPointList& APoints, const TkvIntegerList* ACounts, bool AClose, TFPointList* ADottedPoints,
                int AMaxRepeats = LibrarySettings().MaxPatternRepeats) const;

private:
  struct TLayContext;
  struct TFit;

  void ClearSimpleElements();
  double FirstValue() const;
  double StartOffset(double L, int64_t n) const;
  bool IsSolidRun(int64_t n, double L, const TLayContext& C) const;
  void AddOutline(const TkvLinesOutline& AOutline, bool AAbsolute, double T, const TFPoint& V, const TFPoint& A,
                  double AScale, TLayContext& C) const;
  void DoLine(const TFPoint& A, const TFPoint& B, TLayContext& C) const;
  void DoCurve(const TFPoint* APoints, int ACount, bool AClose, TLayContext& C) const;
  TFit FitPattern(double T, bool AClose, const TLayContext& C) const;

  std::vector<std::unique_ptr<TkvLTypeElement>> FElements;
  bool FIsUniform = false;
  bool FIsAutocadMetod = false;
  double FMaxSizeOfPatterns = 0;
  double FPatternLength = 0;
  double FScale = 1.0;
  double FPointsPerRepeat = 0;
  std::vector<std::unique_ptr<TkvSimpleLineElement>> FSimpleElements;
  std::vector<UnicodeString> FMissingShapeFiles;
};
