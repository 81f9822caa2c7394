// The single-line text entity TkvDXFText (TEXT), which is also the run type of multi-line text, and the routines of
// its special codes.
//
// A text keeps its text (as read, and the decoded wide text), its insertion point and second alignment point,
// height, rotation, width factor, oblique angle, justification, generation flags and text style. Its after-load step
// (Loaded) decodes the "%%" codes and the "\U+" and "\M+" escapes, binds style and font, and builds the geometry: a
// placement matrix from glyph space into the drawing, a box and the start point of the baseline, through the
// document's SHX font list or through the process's TrueType glyph cache.
//
// Own properties. Height, width factor, oblique angle, own font name and the backward and upside-down flags are held
// by value in the text (double values, as drawings store them). What few texts set (an extrusion other than +Z, a
// thickness along it, a width factor other than 1, an oblique angle, a wide SHX text, the multi-line text that draws
// underline and overline codes) lives in a part the text makes when one of them first gets another value than its default: a text that has
// none of them costs nothing for them. The text style is held through a TkvStyleItem inside the text, closed when the
// text is freed, whose change re-applies the style: oblique angle and width factor from the style, and (outside
// multi-line text) a fixed height of the style.
//
// Font. The face, style, character set and colour of the text's font are held in the text; the font object
// (GetFont, for drawing and for the multi-line layout) is made from them when first asked for and from then on holds
// them. A text that is only read, measured and written makes none.
//
// Numbers. Every division by a width factor, a height or a font measure is guarded, and a result that is not finite
// is not used: a text that cannot be measured keeps the empty box, a shear that cannot be had is left out, and no NaN
// or infinity reaches a box or a matrix (writers put boxes into file headers).
//
// Underline and overline codes ("%%u", "%%o") and, in import mode, diameter escapes are drawn by an internal
// multi-line text entity that the text owns: its box is the text's box, and the text draws itself through it.
//
// Loaded may run more than once on one object and rebuilds its derived data each time: what it changes of the stored
// data (the height and width factor of aligned and fit texts, their rotation) comes out the same on every run. The
// values such a text was given (read from its file or set) stay beside them: the writers write those (GetGiven...).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "document/DXFConvPenBases.h"
#include "document/kvLines.h"
#include "foundation/kvLists.h"
#include "platform/gfx/Types.h"
#include "text/MVFontStyles.h"
#include "text/SHX.h"

class TkvDXFMText;
class TkvDXFStyle;
class TmvExtFont;

// The second alignment point of a text that was not given holds this value in X and Y.
constexpr double TextPointUnset = -93823560581120.0;
constexpr TFPoint UnsetTextPoint{TextPointUnset, TextPointUnset, 0};
// A point counts as given when neither X nor Y is the unset value.
bool IsTextPointSet(const TFPoint& P);

// Internal flags of a text: TkvInternalTextFlags (foundation/kvConsts.h).

// The stacking role of a run of multi-line text.
enum TkvDXFTextPos : uint8_t {
  csNone, csFraction, csIndexes, csDenominator, csWord, csHiWord, csLowWord, csDivision, csDivHi, csDivLow, csDivend
};

// The alignment of a paragraph of multi-line text ("\pq"): the attachment's (none given, or "*"), left, centred,
// right, justified (every line but the paragraph's last spread to the text's width) or distributed (every line
// spread, the last too).
enum TkvParagraphAlign : uint8_t { paByAttachment, paLeft, paCentre, paRight, paJustified, paDistributed };

// Paragraph settings of a run of multi-line text; a fresh record is all zeros.
struct TkvParagraphParams {
  bool IsFirstLine = false;
  bool IsFirstText = false;
  double I = 0;  // first-line indent
  double L = 0;  // left indent
  int32_t T = 0;  // tab characters before the run
  float Tabs[16] = {};
  int32_t TabsCount = 0;
  TkvParagraphAlign Align = paByAttachment;
};

// The layout record of a text while it is a run of multi-line text: its metrics (filled by Loaded) and what the
// layout hands from run to run.
struct TkvTextParse {
  TkvFontParams FontParams;
  bool HasLine = false;
  TF2DPoint Offset;
  TkvParagraphParams ParagraphParams;
  TkvDXFTextPos TextPos = csNone;
  bool IsEmpty = false;
  uint32_t TwiddleCount = 0;  // non-breaking spaces of the run
  uint32_t ColumnBreaks = 0;  // column breaks ("\N") before the run: it starts that many columns further on
};

// --- Special codes ------------------------------------------------------------------------------------------------

// The process-wide replacement list of ReplaceSpecialTextCodes: lines NAME=VALUE (a line without a name is
// ignored). The library never fills it; a client sets it at start-up. Setting it is guarded, so a late change cannot
// tear a replacement running on another thread, but texts read before the change keep what they had.
void SetTextCodeReplacements(const std::vector<UnicodeString>& ALines);
std::vector<UnicodeString> TextCodeReplacements();

// Every case-insensitive occurrence of each name of the replacement list replaced by its value; then, letter case
// ignored and in this order, "%%d" by "°", "%%p" by "±" and "%%c" by the escape "\U+2205".
UnicodeString ReplaceSpecialTextCodes(const UnicodeString& AText);

// The escapes of a single-line text decoded into a wide text: "\U+" and four hexadecimal digits (a digit that is not
// hexadecimal counts as 0), "\M+", a big-font kind digit and four hexadecimal digits (BigFontEscapeChar), "%%" and
// up to three decimal digits, and "%%" without digits (dropped). Letter case is ignored. The decoding stops at an
// escape that the rest of the text is too short for. Empty when no escape was decoded. The result may hold U+0000
// ("%%000"): it is length-counted.
//
// This is the text entity's own decoding, not DecodeUnicodeEscapes (foundation/kvFunctionText.h), which the readers
// use for the strings of a file: a text reads "%%" codes among the escapes, one pass from left to right, each digit
// on its own, and may keep big-font codes raw for its SHX font; the readers' routine decodes the "\U+" escapes
// before the "\M+" ones, again over what it decoded, two digits to a byte.
UnicodeString DecodeTextEscapes(const UnicodeString& AText, bool ARawBigFontCodes);

// The character of a big-font escape from the five characters after "\M+": a kind digit (anything else is kind 0)
// and four hexadecimal digits (a character that is no hexadecimal digit counting as 0), the double-byte code, first
// pair the lead byte. The code converted from the kind's code page (DBCSCharToUnicode; 0 when it is no character),
// or with ARaw the code itself. Single-line and multi-line text both read the escape through it.
char16_t BigFontEscapeChar(std::u16string_view AKindAndDigits, bool ARaw);

// The codes that import mode decodes on its own: "%%127" and "%%179" become "?", "%%128" U+0080, "%%176" "°",
// "%%220" "U" (letter case ignored).
void ReplaceImportModeTextCodes(UnicodeString& AText);

// The height a text of no height (0 or below, no number) is read and drawn with: the drawing's text size, else (a
// size of 0 or below itself) the default one.
double DrawableTextSize(const TkvDXFConverter* AConverter);
bool IsDrawableHeight(double AHeight);

// x reduced to [0, 180) degrees (a lean of x and of x + 180 is one shear); not a finite number gives 0. 90 stays: a
// text leaned by it has no shear (no tangent), which the text's after-load sequence repairs.
double NormalizeObliqueAngle(double x);

// FindSubstituteFont (the face that draws a text whose own face cannot be had) is a document routine:
// document/DXFConvModule.h.

// --- Start-up ---------------------------------------------------------------------------------------------------------

// Registers the text model's classes that XML names (the text, the text style, attribute definitions, attributes,
// fields, field lists and table styles) in the class registry, after the document's (RegisterDocumentClasses); once
// per process, thread-safe.
void RegisterTextClasses();
// The classes RegisterTextClasses registers, in its order.
std::span<const TClass> TextModelClasses();

// --- The text entity ----------------------------------------------------------------------------------------------

class TkvDXFText : public TkvDXFCustomVertex {
public:
  KV_DECLARE_CLASS()
  // Then "Height", "Rotation", "WidthFactor", "ObliqueAngle", "Text", "StyleName", and "HAlign", "VAlign", "Point1"
  // (the second alignment point), "TextGenFlags" (the text's own) and "Extrusion" where they are not a new text's.
  KV_DECLARE_XML_PROPERTIES()

  // Empty box, own properties with font name "Arial", extrusion (0, 0, 1), line weight -1, no second point, drawn
  // with a TrueType face until a style says otherwise.
  TkvDXFText();
  ~TkvDXFText() override;

  // --- Entity interface -------------------------------------------------------------------------------------------
  TFRect GetBox() const override { return FBox; }
  TkvCADEntities GetEntType() const override;
  TFPoint GetExtrusion() const override { return Extrusion(); }
  void SetExtrusion(const TFPoint& AValue) override;
  TkvDXFEntity* GetEntityTextStyle() const override { return GetStyle(); }
  double GetLineWeight() const override { return FLineWeight; }
  void SetLineWeight(double AValue) override { FLineWeight = AValue; }
  // The inherited step, then the style and the own properties are let go.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;
  void Loaded(TkvDXFConverter* AConverter) override;
  // The inherited step; then, but for a text of a multi-line text's lines: a height of 0 or below (or no number) of
  // a text (not a shape) becomes the drawing's text size, its width factor of 0 or below 1, and an oblique angle of
  // 90 becomes 0, each noted (rrTextHeight, rrTextWidthFactor, rrObliqueAngle). Loaded makes height and angle
  // drawable all the same, without a note.
  void RepairReadValues(TkvDXFConverter& AConverter) override;
  // The inherited step, then a placeholder style becomes the STYLE item it names (without re-applying the style).
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // Also the colour of the font.
  void SetColorCAD(const TkvColorCAD& AValue) override;
  // The vertex copy; from another text: style, extrusion, font, justification, own properties, internal flags,
  // matrix, second point, rotation, text, line weight. The SHX texts and the wide text are cleared.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The kind name, a blank and the text.
  UnicodeString EntName() const override;
  // The line weight.
  double GetThickness() const override { return FLineWeight; }
  // False for an empty text and for a width factor of 0.
  bool IsOnePixelOptimisationValid() const override;
  // The weight becomes ACode / 100, only while it is 0.
  void SetLWeight(int ACode) override;
  // Through the internal multi-line text when there is one, else the callback with the text.
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;

  // --- Introduced operations -----------------------------------------------------------------------------------------
  // The text as bytes in a code page (0: the system ANSI code page); characters it lacks become "?".
  virtual AnsiString TextToCodePage(const UnicodeString& AText, int ACodePage) const;
  // The SHX font file of the text: empty when it draws with a TrueType face, else the own font name with ".shx"
  // (empty without one).
  virtual UnicodeString GetSHXFont() const;
  // The trimmed text and the trimmed wide text are empty.
  virtual bool GetIsEmpty() const;
  // For callers that draw the text with a font of height AHeight and width AWidth: the point the text is placed at
  // and the offset of its start (see the source). Aligned and fit texts change their height, width factor and
  // rotation here as the text must.
  virtual void GetBase(TFPoint& ABase, TFPoint& AStart, double& AHeight, double AWidth);

  // The SHX vertices of a text (AStr converted to the code page, or the wide text AWStr) through the style's SHX
  // record when the text has no SHX font of its own, else through its own font, else through the style's name. The
  // metrics come back in AFontParams (shape units).
  void GetSHXLines(const UnicodeString& AStr, const UnicodeString& AWStr, TkvFontParams& AFontParams,
                   TkvSHXVertexList& AList, TkvSHXFontList* ASHXFontsList, int ACodePage) const;
  // The outlines of an SHX text in the drawing: the vertices scaled by height / Above (unscaled when Above is 0),
  // transformed by the text's matrix and then by AMatrix when given; bulge arcs in the library's circle-part count
  // of steps. AList receives one polyline per stroke; APolyPolyline the rounded X, Y pairs and ACounts the number of
  // points of each stroke. Strokes of fewer than two points are dropped. False when nothing came out.
  bool GetSHXLinesEx(TkvSHXFontList* ASHXFontsList, TkvLinesOutline* AList, int ACodePage, TkvIntegerList* ACounts,
                     TkvIntegerList* APolyPolyline, const TFMatrix* AMatrix) const;

  // --- Properties --------------------------------------------------------------------------------------------------
  const UnicodeString& GetText() const { return FText; }
  // The text with its special codes replaced (ReplaceSpecialTextCodes); the wide text is cleared.
  void SetText(const UnicodeString& AValue);
  // For a text of a document whose text changes (case-sensitive): the new text as it is, then the after-load
  // sequence again.
  void DoNewText(const UnicodeString& ANewText);
  const UnicodeString& GetUnicodeText() const { return FUnicodeText; }
  void SetUnicodeText(const UnicodeString& AValue) { FUnicodeText = AValue; }
  bool GetIsUnicodeText() const { return !FUnicodeText.empty(); }
  const UnicodeString& GetSHXText() const { return FSHXText; }
  const UnicodeString& GetSHXUnicodeText() const;
  bool GetIsSHXFont() const { return !GetWinFont(); }

  double GetHeight() const;
  void SetHeight(double AValue);
  // The width factor.
  double GetScale() const;
  void SetScale(double AValue);
  double GetXScale() const { return GetScale(); }
  void SetXScale(double AValue) { SetScale(AValue); }
  // The thickness along the extrusion (DXF group 39), which the files keep and the text is not drawn with; not the
  // line weight GetThickness answers.
  double GetZThick() const { return FRare ? FRare->ZThick : 0; }
  void SetZThick(double AValue);
  double GetObliqueAngle() const;
  // Stores NormalizeObliqueAngle(AValue); one that reduces to 90 (270, -90) is stored as given until the after-load
  // sequence repairs it.
  void SetObliqueAngle(double AValue);
  double GetRotation() const { return FRotation; }
  void SetRotation(double AValue);
  // The height, width factor and rotation the text was given: those above, unless its alignment (aligned or fit
  // between two points) draws it with others of its own measure.
  double GetGivenHeight() const;
  double GetGivenScale() const;
  double GetGivenRotation() const;
  // The own flag.
  bool GetBackward() const;
  void SetBackward(bool AValue);
  // The own flag, or'ed with the style's.
  bool GetUpsideDown() const;
  void SetUpsideDown(bool AValue);
  // The text's own flags (2 backward, 4 upside down), which the writers write: the style's are the style's.
  int GetGeneration() const;
  void SetGeneration(int AValue);
  uint8_t GetHAlign() const { return FHAlign; }
  void SetHAlign(uint8_t AValue) { FHAlign = AValue; }
  uint8_t GetVAlign() const { return FVAlign; }
  void SetVAlign(uint8_t AValue) { FVAlign = AValue; }
  const TFPoint& GetPoint1() const { return FPoint1; }
  void SetPoint1(const TFPoint& AValue) { FPoint1 = AValue; }
  bool HasPoint1() const { return IsTextPointSet(FPoint1); }
  const TFPoint& GetStartPoint() const { return FStartPoint; }
  const TFMatrix& GetMatrix() const { return FMatrix; }
  const TFMatrix& SHXMatrix() const { return FMatrix; }
  // The font object: made from the text's face, style, character set and colour when first asked for.
  TmvExtFont& GetFont() const;
  // The internal multi-line text that draws underline and overline codes; nil when the text draws itself.
  TkvDXFMText* GetMText() const { return FRare ? FRare->MText.get() : nullptr; }

  TkvInternalTextFlags GetTextFlags() const { return FTextFlags; }
  void SetTextFlags(TkvInternalTextFlags AValue) { FTextFlags = AValue; }
  bool GetWinFont() const { return FTextFlags.Contains(itfWinFont); }
  void SetWinFont(bool AValue);
  bool GetInsideMText() const { return FTextFlags.Contains(itfInsideMText); }
  void SetInsideMText(bool AValue);

  // The font's face when there is no style or the text is a run; else the style's primary font name.
  UnicodeString GetFontName() const;
  // An explicit font: a TrueType file or a face the font table knows makes a TrueType face, an SHX file or a name
  // without extension an SHX font; an empty name ends the explicit font.
  void SetFontName(const UnicodeString& AValue);
  // The text's own font name (the face or the SHX font name without extension).
  UnicodeString GetOwnFontName() const;

  // The text style (a TkvDXFStyle, or a placeholder during a read); nil when none.
  TkvDXFEntity* GetStyle() const;
  // Through the holder: a new style re-applies itself.
  void SetStyle(TkvDXFEntity* AValue);
  // The same without re-applying.
  void SetStyleSilent(TkvDXFEntity* AValue);
  // Re-applies AValue when it is the style already, else sets it.
  void ApplyStyle(TkvDXFEntity* AValue);
  // Sets the style and takes its font: its face (TrueType), or its primary font (SHX or TrueType by the file's
  // kind); a style with a big font leaves the text without an SHX font of its own (the style's record draws it).
  void SetStyleAndFont(TkvDXFEntity* AValue);

  // The layout record of a run; nil outside multi-line text. The text owns it.
  TkvTextParse* GetTextParse() const { return FTextParse.get(); }
  void SetTextParse(std::unique_ptr<TkvTextParse> AValue) { FTextParse = std::move(AValue); }

protected:
  // The multi-line text parser sets the format of its runs (font, own properties) and moves them.
  friend class TkvMTextParser;

  // The style as a real style; nil for none or a placeholder.
  TkvDXFStyle* RealStyle() const;
  // A box or matrix with a value that is not a finite number becomes the empty box and the identity.
  void DropUnmeasurable();

  // The font's face, style and character set: the font object's once it is made, else the text's own.
  const UnicodeString& FontFace() const;
  TmvFontStyles FontStyles() const;
  uint8_t FontCharset() const;
  // As the font object's setters do (an empty face is ignored; upward and downward exclude each other).
  void SetFontFace(const UnicodeString& AFace);
  void SetFontStyles(TmvFontStyles AValue);
  void SetFontCharset(uint8_t AValue);
  // The font of ASource copied as the font object's Assign copies it.
  void AssignFont(const TkvDXFText& ASource);

  // The extrusion (a plain read, for the text's own steps).
  const TFPoint& Extrusion() const;
  // The own font name (the face or the SHX font name without extension).
  UnicodeString& OwnFontName() { return FOwnFontName; }
  const UnicodeString& OwnFontName() const { return FOwnFontName; }
  void SetSHXUnicodeText(const UnicodeString& AValue);

  TFRect FBox = BadRectSentinel;
  TFPoint FPoint1 = UnsetTextPoint;
  double FRotation = 0;
  TFPoint FStartPoint{};
  TFMatrix FMatrix = IdentityMatrix;
  double FLineWeight = -1;
  double FHeight = 0;
  UnicodeString FOwnFontName = u"Arial";
  UnicodeString FText;
  UnicodeString FUnicodeText;
  UnicodeString FSHXText;
  TkvStyleItem FTextStyleItem;  // the holder inside the object; closed by FreeOwnedParts
  std::unique_ptr<TkvTextParse> FTextParse;
  TkvInternalTextFlags FTextFlags;

private:
  static void StyleChanged(void* Self, TObject* Sender);
  void ReapplyStyle();
  TFMatrix BaseMatrix(const TkvDXFConverter* AConverter) const;
  // The justification of a text AWidth wide along its baseline, for both ComputeStartPoint and GetBase.
  struct TJustification {
    TFPoint Base;        // the second point when either justification is set, else the insertion point
    double OffsetX = 0;  // of the start from the base: -AWidth / 2 centred and middle, -AWidth right
    bool Stretched = false;  // aligned or fit with AWidth above AMinStretchWidth
    double K = 0;  // then the XY distance of the two points over AWidth, when that is a finite number above 0
  };
  TJustification Justification(double AWidth, double AMinStretchWidth) const;
  bool ComputeStartPoint(double AHeightForMiddle, double ASignedHeight, double ASignedWidth, bool ATrueType,
                         double& ARotation);
  void TurnBackwardUpsideDown(double& ARotation) const;
  void SingleLinePath(TkvDXFConverter* AConverter);
  void MultiLinePath(TkvDXFConverter* AConverter);
  bool SHXGeometry(TkvDXFConverter* AConverter);
  void TrueTypeGeometry(TkvDXFConverter* AConverter);
  UnicodeString ResolveFace();
  void MeasureRun(TkvSHXFontList* AList, int ACodePage);
  void FinishMatrix(double ARotation, bool AMirrorX, bool AMirrorY);
  void FreeFont();

  // What few texts set; see the head of this file.
  struct TRarePart {
    TFPoint Extrusion{0, 0, 1};
    double ZThick = 0;
    double WidthFactor = 1;
    double ObliqueAngle = 0;
    UnicodeString SHXUnicodeText;
    TObjectPtr<TkvDXFMText> MText;  // the internal multi-line text of a text with underline or overline codes
    // An aligned or fit text drawn with a height, width factor or rotation of its own measure (Fitted): the ones it
    // was given.
    bool Fitted = false;
    double GivenHeight = 0;
    double GivenWidthFactor = 1;
    double GivenRotation = 0;
  };
  TRarePart& Rare();
  // Before the alignment first changes height, width factor or rotation: the given ones are kept.
  void KeepGivenValues();

  std::unique_ptr<TRarePart> FRare;
  // The font while no font object was made.
  UnicodeString FFontFace = u"Arial";
  mutable std::atomic<TmvExtFont*> FFont{nullptr};  // made by GetFont; owned
  gfx::TColor FFontColor = 0;
  uint8_t FFontStyleBits = 0;  // TmvFontStyles
  uint8_t FFontCharset;
  uint8_t FHAlign = 0;
  uint8_t FVAlign = 0;
  uint8_t FGenFlags = 0;  // 2 backward, 4 upside down
};

// The text of an entity when it is a TkvDXFText, else nil.
inline TkvDXFText* TextEntity(TkvDXFEntity* AEntity) { return dynamic_cast<TkvDXFText*>(AEntity); }

// The outlines of a loaded text as polylines in the drawing, appended to AList (for writers of formats that have no
// text): the SHX strokes when the document uses SHX fonts and the text has no TrueType face (answer 1 when any came
// out); otherwise the contours, underline and strike-out of its TrueType face from the process's glyph cache, when
// the cache holds that face and style (answer 2); else nothing (0). 0 without a document or a text.
int GetTextPolylines(TkvDXFConverter* ADocument, const TkvDXFText* AText, TkvLinesOutline& AList);
