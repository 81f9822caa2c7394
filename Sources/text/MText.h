// The multi-line text entity TkvDXFMText (MTEXT): a block reference to a block of its own that holds only the runs
// its after-load step generates. Loaded parses the formatted text (TkvMTextParser) into single-line runs inside that
// block, sets the block's base point by the attachment, and computes the matrix and the box like an insert.
//
// The direction point (Point1) gives the X axis of the text; it is unset at creation and whenever the angle is set.
// A direction point that is zero or parallel to the extrusion gives no axis: the text then turns by its angle about
// the extrusion, as without a direction point.
//
// Columns (GetColumns): the runs are wrapped to a column's width and then stand in the columns side by side
// (TkvMTextParser::FlowColumns); the attachment places the columns' whole width, Count columns and their gutters,
// where the runs are narrower.
//
// The own block is never shared: a copy (AssignEntity) gets a fresh empty block, rebuilt at its next load, and the
// block of an MTEXT cannot be replaced (AssignBlockRecord does nothing).
//
// Numbers. The reference width, the line spacing and the height are doubles, as drawings store them. A reference
// width that is not a finite number does not wrap; a placement that overflows (a width near the largest double,
// scaled) leaves the MTEXT with the empty box and the identity matrix: no NaN or infinity reaches a box or a matrix.
//
// The XML form ("Height", "StyleName", "RectWidth", "TextValue", then the attachment, drawing direction, line
// spacing, hyphenation and direction point where they are not a new text's) is in MTextXML.cpp.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "document/DXFConvInserts.h"
#include "text/MTextParser.h"

// The formatted text of an MTEXT cut to fit a target that holds at most AMaxSize by ASize (the bytes a piece of the
// text takes there): the longest prefix that ends between whole codes and characters (a code such as "\H2.5x;",
// "\fArial|b0;", "\P" or "\U+4E2D", "%%d", "^J", a brace, a surrogate pair), followed by one "}" for each group
// still open at that place, so that the text kept is formatted as it was and every group is closed. The text as it
// is when it fits. Characters below 128 take one byte in every encoding of a drawing; ASize is asked only about the
// pieces that hold others.
UnicodeString MTextPrefixWithin(std::u16string_view AText, size_t AMaxSize,
                                const std::function<size_t(std::u16string_view)>& ASize);

// A formatted text as the value of a single-line text: its formatting codes and braces dropped, every line and
// column break ("\P", "\N", "\X", "^J") and non-breaking space ("\~", "^I" a tab) a blank, so that its lines stand
// joined by a blank; "\\", "\{" and "\}" the character itself; a stack as MTextStackAsText gives it. "\U+" and
// "\M+" escapes and "%%" codes stay as they are: a single-line text reads them too.
UnicodeString MTextSingleLine(std::u16string_view AText);

// A stack (what stands between "\S" and its ";") as single-line text, as the multi-line text shows it: split at its
// first "/" (else "^", else "#"), the upper part, "/" and the lower part ("1^2" and "1#2" read "1/2"); a stack whose
// upper or lower part is empty or blank shows the other part alone ("^1", a subscript, reads "1"). A backslash takes
// the character after it as text, never as a separator.
UnicodeString MTextStackAsText(std::u16string_view AParts);

// The columns of a multi-line text (R2007 and later). Type 0: none (the other values mean nothing); 1 static: Count
// columns, each as tall as the text's defined height, the text broken into them by its column breaks ("\N"); 2
// dynamic: the text flows from one column into the next, every column as tall as the defined height with AutoHeight,
// else each as tall as its entry of Heights. Width is a column's width, Gutter the space between two columns;
// FlowReversed lays the columns out from right to left.
struct TkvMTextColumns {
  uint8_t Type = 0;
  int32_t Count = 0;
  double Width = 0;
  double Gutter = 0;
  bool AutoHeight = false;
  bool FlowReversed = false;
  std::vector<double> Heights;

  bool operator==(const TkvMTextColumns&) const = default;
};

// The background mask of a multi-line text (R2004 and later): the flags (DXF 90: 1 a fill, 2 the drawing window's
// colour, 16 a text frame; 0 none), the fill's colour (63, 421, 430), the margin as a factor of the text height
// (45) and the fill's transparency (441). A fill is drawn behind the text (TkvDXFMText::BackgroundCorners), opaque;
// the frame is not drawn.
struct TkvMTextBackground {
  int32_t Flags = 0;
  TkvColorCAD Color{};
  double Scale = 1.5;
  int32_t Transparency = 0;
};

class TkvDXFMText : public TkvDXFInsert {
public:
  KV_DECLARE_CLASS()

  // Attachment 1, no direction point, a new block, line spacing factor 1 and style 1 (at least), no style.
  TkvDXFMText();
  ~TkvDXFMText() override;

  // The insert's attributes, then "Height", "StyleName", "RectWidth" and "TextValue", then "AttachmentPoint",
  // "DrawingDirection", "LineSpacingStyle", "LineSpacingFactor", "Hyphenation" and "Point1" (the direction point)
  // where they differ from a new text's; a block name read is ignored (the block is the text's own).
  KV_DECLARE_XML_PROPERTIES()

  TkvCADEntities GetEntType() const override { return ceMText; }
  TkvDXFEntity* GetEntityTextStyle() const override { return GetStyle(); }
  // The insert's step, then the style is let go.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;
  void Loaded(TkvDXFConverter* AConverter) override;
  // The inherited step; a height of 0 or below (or no number) of an MTEXT (not a tolerance, whose 0 is its style's)
  // becomes the drawing's text size, noted (rrTextHeight).
  void RepairReadValues(TkvDXFConverter& AConverter) override;
  // The insert's step, then a placeholder style becomes the STYLE item it names.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // The insert's copy (with a fresh own block); from another MTEXT also attachment, drawing direction, height,
  // direction point, line spacing, reference width, defined height, columns, style, text and line weight.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The kind name, a blank and the text.
  UnicodeString EntName() const override;
  // The "ACAD" extended data the text was read with (GetXData), in its order, with the columns and the defined height
  // in the form R2007 to R2013 files keep them there: "ACAD_MTEXT_COLUMN_INFO_BEGIN", pairs of a 1070 code and its
  // value (75 type, 79 auto height, 76 count, 78 flow reversed, 48 width, 49 gutter, 50 the count of heights followed
  // by the heights), "ACAD_MTEXT_COLUMN_INFO_END"; "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN", 1070 46, 1040 the height,
  // "..._END". Each takes the place of the one read, or where none was read, the columns of a text that has some
  // open the application's data and a defined height other than 0 ends it (so that targets without a group of their
  // own for them keep both). False when the text has neither (the data read is then written as it is).
  bool GetExtData(TkvCADExtendedData& AData) const override;
  double GetThickness() const override { return FLineWeight; }
  // The weight becomes ACode / 100, only while it is 0.
  void SetLWeight(int ACode) override;
  // The block of an MTEXT is its own: nothing happens.
  void AssignBlockRecord(TkvDXFEntity*) override {}
  // The insert's angle; the direction point becomes unset.
  void SetAngle(double AValue) override;

  // Parses the text into the own block (cell mode when ACells is given). True when something drawable came out.
  virtual bool BuildTextBlock(TkvDXFConverter* AConverter, TkvCellEntities* ACells, double ACellSize,
                              const TkvColorCAD& ACellColor);

  uint8_t GetAlign() const { return FAlign; }
  void SetAlign(uint8_t AValue) { FAlign = AValue; }
  // The drawing direction: 1 left to right, 3 top to bottom, 5 as the text style gives it. Kept as read; the layout
  // runs left to right whatever it holds.
  uint8_t GetDrawingDirection() const { return FDrawingDirection; }
  void SetDrawingDirection(uint8_t AValue) { FDrawingDirection = AValue; }
  double GetHeight() const { return FHeight; }
  void SetHeight(double AValue) { FHeight = AValue; }
  bool GetHyphenation() const { return FHyphenation; }
  void SetHyphenation(bool AValue) { FHyphenation = AValue; }
  double GetLineSpacingFactor() const { return FLineSpacingFactor; }
  void SetLineSpacingFactor(double AValue) { FLineSpacingFactor = AValue; }
  // 1 at least, 2 exact.
  uint8_t GetLineSpacingStyle() const { return FLineSpacingStyle; }
  void SetLineSpacingStyle(uint8_t AValue) { FLineSpacingStyle = AValue; }
  const TFPoint& GetPoint1() const { return FPoint1; }
  void SetPoint1(const TFPoint& AValue) { FPoint1 = AValue; }
  // The line spacing factor: the entity keeps no rectangle height.
  double GetRectHeight() const { return GetLineSpacingFactor(); }
  void SetRectHeight(double AValue) { SetLineSpacingFactor(AValue); }
  double GetRectWidth() const { return FRectWidth; }
  void SetRectWidth(double AValue) { FRectWidth = AValue; }
  // The reference width the layout works with: RectWidth when it is a finite number above 0, else 0 (no wrapping).
  double LayoutWidth() const { return FRectWidth > 0 && std::isfinite(FRectWidth) ? FRectWidth : 0; }
  // The height the text was given (R2007 and later; 0: none, the text is as tall as its lines): the height of its
  // columns.
  double GetDefinedHeight() const { return FDefinedHeight; }
  void SetDefinedHeight(double AValue) { FDefinedHeight = AValue; }
  const TkvMTextBackground& GetBackground() const { return FBackground; }
  // The corners of the background mask's fill, in the coordinates the text stands in (those of its box), in order
  // around it: the text's frame as laid out (its width, or the reference width or its columns side by side where
  // wider; the height of its runs, or its defined height where taller) grown on each side by the margin, (Scale - 1)
  // times the text height (a scale below 1 as 1). False for a text without a fill (flag 1) or with nothing laid out.
  bool BackgroundCorners(std::array<TFPoint, 4>& ACorners) const;
  void SetBackground(const TkvMTextBackground& AValue) { FBackground = AValue; }
  const TkvMTextColumns& GetColumns() const { return FColumns; }
  void SetColumns(const TkvMTextColumns& AValue) { FColumns = AValue; }
  bool HasColumns() const { return FColumns.Type != 0; }
  // The columns and the defined height that the "ACAD" extended data AData holds in the form of R2007 to R2013 files
  // (see GetExtData), where it holds them; the rest is left as it is. A column count is taken within 0 to 32767 (a
  // 1070 value) and a heights count within the items that follow.
  void ReadColumnsXData(const TkvCADExtendedData& AData);
  // The width the layout wraps lines to: a column's width where the text has columns of a width (a finite number
  // above 0), else LayoutWidth.
  double ColumnLayoutWidth() const;
  // The width of the text's columns side by side (Count columns and the gutters between them); 0 without columns
  // of a count and a width.
  double ColumnsSpan() const;
  TkvDXFEntity* GetStyle() const;
  void SetStyle(TkvDXFEntity* AValue);
  const UnicodeString& GetText() const { return FText; }
  void SetText(const UnicodeString& AValue) { FText = AValue; }

private:
  void NewOwnBlock();
  // The axis and angle of the text (see the class comment).
  void Orientation(TFPoint& AAxis, double& AAngle);

  uint8_t FAlign = 1;
  TkvMTextBackground FBackground;
  TkvMTextColumns FColumns;
  double FDefinedHeight = 0;
  uint8_t FDrawingDirection = 1;
  double FHeight = 0;
  bool FHyphenation = false;
  double FLineSpacingFactor = 1;
  uint8_t FLineSpacingStyle = 1;
  TFPoint FPoint1 = UnsetTextPoint;
  double FRectWidth = 0;
  TObjectPtr<TkvTableItem> FTextStyleItem;
  UnicodeString FText;
};
