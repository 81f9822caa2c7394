// The text entity's after-load step: codes, style and font binding, and the geometry through SHX fonts or TrueType
// glyphs (placement matrix, box, start point).
#include <cmath>

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvModule.h"
#include "document/DXFConvReadRepairs.h"
#include "document/kvLinesOutlines.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"
#include "text/MVFont.h"
#include "text/TTF.h"
#include "text/kvShellAPI.h"

namespace {


bool IsFiniteValue(double X) { return std::isfinite(X); }

// The direction from A to B in the XY plane in degrees: 90 or 270 for a vertical direction (|dX| below 1e-9), 0 when
// the points coincide.
double DirectionDegrees(const TFPoint& A, const TFPoint& B)
{
  // The angle from atan2 lies between -180 and 180, so a direction down and to the right comes out
  // negative: from (0,0) to (1,-1) it is -45, not 315.
  const double dx = B.X - A.X, dy = B.Y - A.Y;
  if (std::fabs(dx) < 1e-9) {
    if (std::fabs(dy) < 1e-9) return 0;
    return dy > 0 ? 90 : 270;
  }
  return RadiansToDegrees(std::atan2(dy, dx));
}

// The glyph cache of a face and style, made when missing.
TkvTextGlyph* GlyphsOf(const UnicodeString& AFace, TmvFontStyles AStyles, uint8_t ACharSet)
{
  return ContainerOfTextGlyphs().FindOrAddTextGlyph(AFace, AStyles, ACharSet);
}

}  // namespace

double DrawableTextSize(const TkvDXFConverter* AConverter)
{
  // Without a converter the size comes from the detached header variables. A zero, negative,
  // infinite or NaN size falls back to the built-in default, so callers get a height they can
  // divide by.
  const double size = AConverter ? AConverter->HeadVarStruct().TextSize : DetachedHeadVars().TextSize;
  return size > 0 && std::isfinite(size) ? size : DefaultHeadVars.TextSize;
}

bool IsDrawableHeight(double AHeight) { return AHeight > 0 && std::isfinite(AHeight); }

// ---------------------------------------------------------------------------------------------------------------
// The after-load step.

void TkvDXFText::RepairReadValues(TkvDXFConverter& AConverter)
{
  // Each repair below reads the old value before setting the new one, because the note reports
  // both.
  TkvDXFCustomVertex::RepairReadValues(AConverter);
  // The lines of a multi-line text are made of its values, which are its own to repair.
  if (GetInsideMText()) return;
  TkvReadRepairs& repairs = AConverter.ReadRepairs();
  // A shape keeps its read height and width factor here. Loaded still replaces an undrawable
  // height, for shapes too, but leaves no note.
  if (const double height = GetHeight(); !IsDrawableHeight(height) && GetEntType() != ceShape) {
    SetHeight(DrawableTextSize(&AConverter));
    repairs.Note(rrTextHeight, this, ReadRepairNumber(height), ReadRepairNumber(GetHeight()));
  }
  // The width factor must be above zero because BaseMatrix divides the shear by it.
  if (const double width = GetScale(); GetEntType() != ceShape && !(width > 0 && std::isfinite(width))) {
    SetScale(1);
    repairs.Note(rrTextWidthFactor, this, ReadRepairNumber(width), u"1");
  }
  // Normalizing brings the angle into 0 to 180 first, so -90 and 270 are caught as well: -90 -
  // floor(-0.5) * 180 = 90. The tangent of 90 degrees is huge yet finite in floating point, so the
  // finite check in BaseMatrix would let it through.
  if (const double oblique = GetObliqueAngle(); NormalizeObliqueAngle(oblique) == 90) {
    SetObliqueAngle(0);
    repairs.Note(rrObliqueAngle, this, ReadRepairNumber(oblique), u"0");
  }
}

void TkvDXFText::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFCustomVertex::Loaded(AConverter);
  // The multi-line text of an earlier load goes first, since the single-line path would otherwise
  // leave it in place beside the new geometry.
  if (FRare) FRare->MText.reset();
  // A run of non-breaking spaces is measured as dots.
  if (FTextParse && FTextParse->TwiddleCount > 0) {
    // The wide text is cleared because it takes precedence over FText when measuring.
    // SingleLinePath turns the dots back into spaces once the box is known.
    FText.assign(FTextParse->TwiddleCount, u'.');
    FUnicodeText.clear();
  }
  if (!IsDrawableHeight(GetHeight())) SetHeight(DrawableTextSize(AConverter));
  // A text without a style takes "STANDARD" and keeps its own width factor and oblique angle.
  if (!GetStyle() && AConverter) SetStyleSilent(AConverter->StyleByName(u"STANDARD"));
  // A line of a multi-line text arrives with its own wide text and font, so both stay. A
  // standalone text has its wide text decoded again from FText, and its font bound to the style
  // unless a font name was set explicitly.
  if (!GetInsideMText()) {
    FUnicodeText.clear();
    if (!FTextFlags.Contains(itfSetFontName)) SetStyleAndFont(GetStyle());
  }
  // A lean of 90 degrees has no shear.
  if (NormalizeObliqueAngle(GetObliqueAngle()) == 90) SetObliqueAngle(0);
  // Import mode decodes some codes on its own and draws diameter escapes through multi-line text; underline and
  // overline codes always go there.
  bool multiLine = false;
  const bool importMode = AConverter && AConverter->IsImportModeOrLegacyPlatform();
  if (importMode) ReplaceImportModeTextCodes(FText);
  // A line inside a multi-line text never takes the multi-line path, which would nest another such
  // text in it.
  if (!GetInsideMText()) {
    // The search runs on an upper-case copy, so "%%u" and "%%U" both match while FText keeps its
    // case.
    const UnicodeString upper = UpperCase(FText);
    auto has = [&](std::u16string_view APattern) { return upper.find(APattern) != UnicodeString::npos; };
    multiLine = (importMode && (has(u"\\U+2205") || has(u"\\U+00D8"))) || has(u"%%U") || has(u"%%O");
  }
  if (multiLine && AConverter)
    MultiLinePath(AConverter);
  else
    SingleLinePath(AConverter);
}

void TkvDXFText::MultiLinePath(TkvDXFConverter* AConverter)
{
  // The angle is a local copy: the half turn goes to the multi-line text and FRotation stays as
  // read.
  double rotation = FRotation;
  if (GetWinFont()) TurnBackwardUpsideDown(rotation);
  TObjectPtr<TkvDXFMText> mtext(new TkvDXFMText());
  AConverter->DoCreate(mtext.get());
  mtext->SetVisibility(GetVisibility());
  mtext->SetStyle(GetStyle());
  const TkvDXFStyle* style = RealStyle();
  // The style handed over above has a width factor of its own, so a scale is set just when this
  // text departs from it.
  if (style && GetScale() != style->GetWidthFactor()) mtext->SetScale({GetScale(), 1, 1});
  TFPoint point = FPoint;
  // FPoint is in object coordinates and the multi-line text gets its point in world coordinates.
  // The conversion works on a copy, so FPoint is untouched.
  if (IsExtrusionNotDefault(Extrusion())) OCSToWCS(point, Extrusion());
  mtext->SetPoint(point);
  mtext->SetExtrusion(Extrusion());
  mtext->SetAngle(rotation);
  mtext->SetColorCAD(GetColorCAD());
  mtext->SetHeight(GetHeight());
  mtext->SetAlign(10);
  mtext->SetLayer(GetLayer());
  mtext->SetLineWeight(FLineWeight);
  UnicodeString text = FText;
  const UnicodeString underlineOn = u"\\L", underlineOff = u"\\l", overlineOn = u"\\O", overlineOff = u"\\o";
  // "%%u" is a toggle while multi-line text has separate codes for on and off, so the occurrences
  // are replaced in turn: "%%uAB%%u" becomes "\LAB\l".
  ReplaceAlternating(text, u"%%u", &underlineOn, &underlineOff);
  ReplaceAlternating(text, u"%%o", &overlineOn, &overlineOff);
  mtext->SetText(text);
  // Loading comes after all properties and the text are set, because the box taken next is the
  // result of that load.
  mtext->Loaded(AConverter);
  FBox = mtext->GetBox();
  Rare().MText = std::move(mtext);
  DropUnmeasurable();
}

void TkvDXFText::SingleLinePath(TkvDXFConverter* AConverter)
{
  if (!GetInsideMText()) {
    // SHX big fonts are addressed by the code itself, so "\M+" escapes keep their raw number when
    // strokes will be drawn. Otherwise the number is converted to a Unicode character.
    const bool rawBigFontCodes = !GetWinFont() && AConverter && AConverter->GetUseSHXFonts();
    FUnicodeText = DecodeTextEscapes(FText, rawBigFontCodes);
  }
  // DecodeTextEscapes returns an empty string when it finds no escape, so a plain text is copied
  // as it is.
  if (FUnicodeText.empty()) FUnicodeText = FText;
  // Any alignment other than the default is anchored at the second point. Without that point the
  // text falls back to its insertion point.
  if (!HasPoint1()) {
    FHAlign = 0;
    FVAlign = 0;
  }
  if (!GetLayer() && AConverter) SetLayer(AConverter->LayerByName(u"0"));
  // The sentinel means "no geometry yet". It has to be set before the font paths run, because the
  // test after SHXGeometry reads it to tell whether strokes were produced.
  FBox = BadRectSentinel;
  const bool hasText = !FText.empty() || !FUnicodeText.empty();
  if (hasText && (GetInsideMText() || !GetIsEmpty())) {
    if (RealStyle() && !GetWinFont() && AConverter && AConverter->GetUseSHXFonts()) SHXGeometry(AConverter);
    // TrueType serves both texts bound to a Windows font and SHX texts that yielded no valid box.
    // The result of SHXGeometry is not looked at; the box carries the outcome.
    if (GetWinFont() || IsInvalidBox(FBox)) TrueTypeGeometry(AConverter);
  }
  DropUnmeasurable();
  if (FTextParse && FTextParse->TwiddleCount > 0) {
    FText.assign(FTextParse->TwiddleCount, u' ');
    FUnicodeText.clear();
  }
}

void TkvDXFText::DropUnmeasurable()
{
  // Nothing that cannot be measured reaches the box or the matrix.
  if (IsFiniteBox(FBox) && IsFiniteMatrix(FMatrix)) return;
  // Box and matrix are reset together even if one of them is finite, so neither is left describing
  // a placement that the other lacks.
  FBox = BadRectSentinel;
  FMatrix = IdentityMatrix;
}

TFMatrix TkvDXFText::BaseMatrix(const TkvDXFConverter* AConverter) const
{
  // The Y axis is flipped unless the converter uses a crossover matrix. Without a converter there
  // is no flip.
  TFMatrix m = AConverter && !AConverter->GetIsCrossoverMatrix() ? ScaleMatrix(1, -1, 1) : IdentityMatrix;
  const double oblique = GetObliqueAngle();
  if (oblique != 0) {
    // The shear is divided by the width factor that scales X after it; without a finite result there is none.
    const double shear = std::tan(DegreesToRadians(oblique)) / GetScale();
    // Example: a lean of 45 degrees with width factor 0.5 gives a shear of 1 / 0.5 = 2, and the
    // later X scale of 0.5 brings it back to 1, so the visible lean stays 45.
    if (IsFiniteValue(shear)) m.EY.X = shear;
  }
  return m;
}

void TkvDXFText::TurnBackwardUpsideDown(double& ARotation) const
{
  const TkvDXFStyle* style = RealStyle();
  const bool backward = GetBackward() || (style && style->GetBackward());
  // Mirroring both ways equals half a turn. The branch keeps the angle small: 90 becomes 270, and
  // 270 becomes 90.
  if (backward && GetUpsideDown()) ARotation = ARotation > 180 ? ARotation - 180 : ARotation + 180;
}

TkvDXFText::TJustification TkvDXFText::Justification(double AWidth, double AMinStretchWidth) const
{
  TJustification j;
  // The offset is relative to this base and follows the sign of the width: centred text 20 wide
  // starts at -10, and mirrored text with width -20 at +10.
  j.Base = FHAlign != 0 || FVAlign != 0 ? FPoint1 : FPoint;
  if (FHAlign == 1 || FHAlign == 4)
    j.OffsetX = -AWidth / 2;
  else if (FHAlign == 2)
    j.OffsetX = -AWidth;
  // The width has to exceed the given minimum because the stretch factor divides by it.
  j.Stretched = (FHAlign == 3 || FHAlign == 5) && AWidth > AMinStretchWidth;
  if (j.Stretched) {
    // Aligned and fit: the text runs from the insertion point to the second point.
    const double k = PointDistanceXY(FPoint, FPoint1) / AWidth;
    // Example: points 30 apart and a text 20 wide give a factor of 1.5. Coinciding points give 0,
    // which is not stored, so the callers skip the stretch.
    if (IsFiniteValue(k) && k > 0) j.K = k;
  }
  return j;
}

bool TkvDXFText::ComputeStartPoint(double AHeightForMiddle, double ASignedHeight, double ASignedWidth, bool ATrueType,
                                   double& ARotation)
{
  // Returning true tells the caller that a matrix already built with the old width factor is
  // stale. Height and rotation may change too, so callers must read them again afterwards.
  bool widthFactorChanged = false;
  // The offsets follow the signed width, so a mirrored text stays on its alignment point.
  const TJustification j = Justification(ASignedWidth, 0);
  TFPoint base = j.Base;
  // The width passed in excludes the width factor, so it is applied to the offset here.
  TFPoint offset{GetScale() * j.OffsetX, 0, 0};
  if (const double k = j.K; k > 0) {
    base = FPoint;
    // This call comes before the overwrites below, while height, width factor and rotation still
    // hold their earlier values.
    KeepGivenValues();
    // Aligned text scales its height by the factor, so 10 becomes 15 at 1.5. Fit text keeps its
    // height and takes the factor as its whole width factor, because the measured width excluded
    // the old one.
    if (FHAlign == 3) {
      FHeight *= k;
    } else {
      Rare().WidthFactor = k;
      widthFactorChanged = true;
    }
    if (FVAlign == 0) {
      FRotation = DirectionDegrees(FPoint, FPoint1);
      ARotation = FRotation;
      // The factor was computed from the unscaled width, so the new height alone fills the
      // distance. A leftover width factor of 0.8 would make a span of 30 come out as 24.
      if (FHAlign == 3 && GetScale() != 1) {
        Rare().WidthFactor = 1;
        widthFactorChanged = true;
      }
    }
  }
  if (ATrueType) TurnBackwardUpsideDown(ARotation);
  // With a height of 9 the offsets are 3 up, 4.5 down and 9 down. An upside-down text passes a
  // negative height, which reverses them.
  switch (FVAlign) {
    case 1:
      offset.Y = ASignedHeight / 3;
      break;
    case 2:
      offset.Y = -ASignedHeight / 2;
      break;
    case 3:
    case 4:
      offset.Y = -ASignedHeight;
      break;
    default:
      break;
  }
  // This alignment centres the text vertically too and replaces whatever offset the switch chose.
  if (FHAlign == 4) offset.Y = -AHeightForMiddle / 2;
  // The offset is turned by the final angle, so this must follow every change to ARotation above.
  const TFPoint turned = RotatePointXY(offset, ARotation);
  FStartPoint = {base.X + turned.X, base.Y + turned.Y, base.Z + turned.Z};
  if (IsExtrusionNotDefault(Extrusion())) OCSToWCS(FStartPoint, Extrusion());
  return widthFactorChanged;
}

void TkvDXFText::FinishMatrix(double ARotation, bool AMirrorX, bool AMirrorY)
{
  // Mirrored in the text's own plane, then turned and carried through the extrusion, then placed at the start.
  FMatrix = MultiplyMatrix(FMatrix, ScaleMatrix(AMirrorX ? -1 : 1, AMirrorY ? -1 : 1, 1));
  FMatrix = MultiplyMatrix(FMatrix, ExtrusionRotationMatrix(Extrusion(), ARotation));
  // The start point is already in world coordinates, so the translation has to come after the
  // extrusion. FMatrix must hold shear and scale on entry, and a second call would mirror and move
  // the text again.
  FMatrix = MultiplyMatrix(FMatrix, TranslationMatrix(FStartPoint));
}

// ---------------------------------------------------------------------------------------------------------------
// SHX geometry.

void TkvDXFText::GetSHXLines(const UnicodeString& AStr, const UnicodeString& AWStr, TkvFontParams& AFontParams,
                             TkvSHXVertexList& AList, TkvSHXFontList* ASHXFontsList, int ACodePage) const
{
  // Without a font list AList stays as it was, which callers starting from an empty list take as
  // having no strokes.
  if (!ASHXFontsList) return;
  const AnsiString bytes = AStr.empty() ? AnsiString() : TextToCodePage(AStr, ACodePage);
  const TkvDXFStyle* style = RealStyle();
  const UnicodeString own = GetSHXFont();
  const TmvFontStyles fontStyles = FontStyles();
  // The style's loaded SHX font serves when the text names no font of its own; a font named by the
  // text comes next, and the style's name is the last resort. MeasureRun chooses in the same
  // order, and the two must agree or a run would be measured in one font and drawn in another.
  if (own.empty() && style && style->GetSHXStyle()) {
    ASHXFontsList->GetTextPolylinesByStyle(style->GetSHXStyle(), bytes, AWStr, fontStyles, AList, ACodePage,
                                           AFontParams);
  } else if (!own.empty()) {
    const bool vertical = style && (style->GetFlags() & StyleFlagVertical) != 0;
    ASHXFontsList->GetTextPolylinesByFontName(own, bytes, AWStr, fontStyles, AList, GetBackward(), vertical, ACodePage,
                                              AFontParams);
  } else if (style) {
    ASHXFontsList->GetTextPolylinesByStyleName(style->GetName(), bytes, AWStr, fontStyles, AList, ACodePage,
                                               AFontParams);
  }
}

bool TkvDXFText::GetSHXLinesEx(TkvSHXFontList* ASHXFontsList, TkvLinesOutline* AList, int ACodePage,
                               TkvIntegerList* ACounts, TkvIntegerList* APolyPolyline, const TFMatrix* AMatrix) const
{
  TkvSHXVertexList vertices;
  TkvFontParams params;
  // The strings and FMatrix were left by SHXGeometry, so the text must have been loaded before its
  // strokes are asked for.
  GetSHXLines(FSHXText, GetSHXUnicodeText(), params, vertices, ASHXFontsList, ACodePage);
  if (vertices.empty()) return false;
  // Strokes come in font units: height 5 with Above 20 gives a scale of 0.25.
  double scale = params.Above != 0 ? GetHeight() / params.Above : 1;
  if (!IsFiniteValue(scale)) return false;
  const TFMatrix matrix = AMatrix ? MultiplyMatrix(FMatrix, *AMatrix) : FMatrix;
  TkvLinesOutline strokes;
  TkvGeneratorShapeEdge arcs;
  SHXVerticesToPolylines(vertices, scale, matrix, arcs, strokes);
  if (strokes.empty()) return false;
  // Strokes of 3 and 2 points add 3 and 2 to the counts and ten rounded numbers, X and Y in turn,
  // to the flat list.
  for (const auto& stroke : strokes) {
    if (APolyPolyline) {
      for (const TFPoint& p : stroke) {
        APolyPolyline->Add(RoundToInt32(p.X));
        APolyPolyline->Add(RoundToInt32(p.Y));
      }
    }
    if (ACounts) ACounts->Add(static_cast<int32_t>(stroke.size()));
  }
  if (AList) AList->insert(AList->end(), strokes.begin(), strokes.end());
  return true;
}

void TkvDXFText::MeasureRun(TkvSHXFontList* AList, int ACodePage)
{
  // FTextParse must exist; SHXGeometry checks it before calling.
  TkvFontParams measured;
  const AnsiString bytes = FSHXText.empty() ? AnsiString() : TextToCodePage(FSHXText, ACodePage);
  const TkvDXFStyle* style = RealStyle();
  const UnicodeString own = GetSHXFont();
  const TmvFontStyles fontStyles = FontStyles();
  if (own.empty() && style && style->GetSHXStyle()) {
    AList->MeasureTextByStyle(style->GetSHXStyle(), bytes, GetSHXUnicodeText(), fontStyles, ACodePage, measured);
  } else if (!own.empty()) {
    const bool vertical = style && (style->GetFlags() & StyleFlagVertical) != 0;
    AList->MeasureTextByFontName(own, bytes, GetSHXUnicodeText(), fontStyles, vertical, ACodePage, measured);
  } else if (style) {
    AList->MeasureTextByStyleName(style->GetName(), bytes, GetSHXUnicodeText(), fontStyles, ACodePage, measured);
  }
  // The tiny value keeps the division below finite when nothing was measured.
  if (measured.Above == 0) measured.Above = 1e-6;
  const double height = GetHeight();
  const double f = height / measured.Above;
  TkvFontParams& run = FTextParse->FontParams;
  // The copy carries over the fields not assigned below, which therefore stay in font units.
  run = measured;
  run.Above = height;
  run.Below = f * measured.Below;
  run.Width = f * measured.Width;
  run.Height = f * measured.Height;
  run.Left = f * measured.Left;
  run.Bottom = f * measured.Bottom;
  run.Right = f * measured.Right;
  run.Top = f * measured.Top;
  // With a factor of 0.25, After 68 and Right 60 give a gap of 2 behind the run. DY is how far the
  // top rises over the text height: Top 22 gives 5.5 - 5 = 0.5, and a negative or negligible rise
  // counts as 0.
  run.DX = f * (measured.After - measured.Right);
  run.DY = f * measured.Top - height;
  if (run.DY < 1e-6) run.DY = 0;
}

bool TkvDXFText::SHXGeometry(TkvDXFConverter* AConverter)
{
  // The caller has checked that a style and a converter exist, so neither is tested here. An early
  // return leaves the box at its sentinel, which sends the text on to TrueType.
  TkvDXFStyle* style = RealStyle();
  TkvSHXFontList* list = AConverter->SHXFonts();
  if (!list) return false;
  const int codePage = AConverter->GetCodePage();
  const UnicodeString own = GetSHXFont();
  bool unicodeFont = false;
  if (own.empty() && style->GetSHXStyle())
    unicodeFont = list->IsUnicodeFont(style->GetSHXStyle(), UnicodeString());
  else if (!own.empty() || !style->GetPrimaryFont().empty())
    unicodeFont = list->IsUnicodeFont(nullptr, own.empty() ? style->GetPrimaryFont() : own);
  FSHXText = FText;
  // Unicode fonts and styles with a big font are fed the wide text, and the byte text is emptied.
  // Other fonts get the decoded text through the code page. Both strings are members because
  // GetSHXLinesEx reads them later.
  if (unicodeFont || !style->GetBigFont().empty()) {
    SetSHXUnicodeText(FUnicodeText == u"\uFFFD" && SameText(FontFace(), u"Symbol") ? u"\u2205" : FUnicodeText);
    FSHXText.clear();
  } else if (!FUnicodeText.empty()) {
    FSHXText = FUnicodeText;
    SetSHXUnicodeText(UnicodeString());
  }
  TkvSHXVertexList vertices;
  TkvFontParams params;
  GetSHXLines(FSHXText, GetSHXUnicodeText(), params, vertices, list, codePage);
  if (vertices.empty() || params.Above == 0 || !IsFiniteValue(params.Above)) return false;
  if (FTextParse) MeasureRun(list, codePage);
  const double height = GetHeight();
  double k = height / params.Above;
  if (!IsFiniteValue(k)) return false;
  const bool mirrorX = GetBackward() || style->GetBackward(), mirrorY = GetUpsideDown();
  double rotation = FRotation;
  // The width is negated for a mirrored text and excludes the width factor. The return value can
  // be ignored, since the matrix is built below from the values left by this call.
  ComputeStartPoint(height, mirrorY ? -height : height, (params.Right - params.Left) * k * (mirrorX ? -1 : 1), false,
                    rotation);
  // An aligned text has a new height: the box follows it, as the strokes do.
  k = GetHeight() / params.Above;
  FBox = {k * params.Left, k * params.Top, 0, k * params.Right, k * params.Bottom, 0};
  // Unlike the TrueType matrix, this one holds no height scale: k is already in the box, and
  // GetSHXLinesEx scales the strokes by the same ratio.
  FMatrix = MultiplyMatrix(BaseMatrix(AConverter), ScaleMatrix(GetScale(), 1, 1));
  FinishMatrix(rotation, mirrorX, mirrorY);
  TransformBox(FBox, FMatrix);
  return !IsInvalidBox(FBox);
}

// ---------------------------------------------------------------------------------------------------------------
// TrueType geometry.

UnicodeString TkvDXFText::ResolveFace()
{
  const TkvDXFStyle* style = RealStyle();
  const bool run = GetInsideMText();
  UnicodeString name = FontFace();
  // A face named by the style is used directly; the file lookup below serves styles that give just
  // a font file, and lines of a multi-line text.
  if (!run && style && !style->GetFontName().empty()) return name;
  name = run ? FontFace() : (style ? style->GetPrimaryFont() : UnicodeString());
  const TkvFontType type = FontTypeOfFile(name);
  switch (type) {
    case ftTTF:
    case ftTTC: {
      UnicodeString face = GetFontNameOfFile(ExtractAfterLastDelimiter(kvPathDelimiters, name));
      if (face.empty() && style) face = style->GetFontName();
      // The style flags are read from the full face name before the style words are removed from
      // it.
      SetFontStyles(FontStyleFlagsFromName(face));
      name = !run && style && !style->GetFontName().empty() ? style->GetFontName() : RemoveStyleFromFaceName(face);
      break;
    }
    case ftFON:
      FTextFlags.Include(itfUseDefaultFont);
      break;
    default:
      if (!run) {
        // The four characters cut off are the extension, so "txt.shx" is looked up as "txt".
        if (type == ftSHX) name.resize(name.size() - 4);
        if (IsNotTrueTypeFace(name)) FTextFlags.Include(itfUseDefaultFont);
      } else if (GetFaceTrueTypeKind(name) != 1) {
        FTextFlags.Include(itfUseDefaultFont);
      }
      break;
  }
  if (name.empty()) FTextFlags.Include(itfUseDefaultFont);
  return name;
}

void TkvDXFText::TrueTypeGeometry(TkvDXFConverter* AConverter)
{
  // In import mode the decoded text moves into FText and is drawn as code page bytes instead of
  // wide characters.
  if (AConverter && AConverter->IsImportModeOrLegacyPlatform() && !FUnicodeText.empty()) {
    FText = FUnicodeText;
    FUnicodeText.clear();
  }
  const TkvDXFStyle* style = RealStyle();
  UnicodeString face = ResolveFace();
  const bool bigFontText = style && !style->GetBigFont().empty() && !FUnicodeText.empty();
  // A style with a big font asks for a substitute even if its own face was resolved. An empty
  // substitute ends the method with the box still unset.
  if (FTextFlags.Contains(itfUseDefaultFont) || bigFontText) {
    UnicodeString substitute;
    FindSubstituteFont(AConverter, this, bigFontText, face, substitute);
    face = substitute;
  }
  if (face.empty()) return;
  SetFontFace(face);
  const TmvFontStyles fontStyles = FontStyles();
  // A diameter sign the face cannot draw becomes the O with stroke.
  if (FUnicodeText.find(u'\u2205') != UnicodeString::npos) {
    TmvFont probe;
    probe.SetName(face);
    probe.SetStyle(fontStyles);
    if (!FontHasGlyph(probe, 0x2205))
      for (char16_t& c : FUnicodeText)
        if (c == u'\u2205') c = u'\u00D8';
  }
  // "^ " stands for the caret alone.
  ReplaceAllText(FUnicodeText, u"^ ", u"^");
  const int codePage = AConverter ? AConverter->GetCodePage() : 0;
  // The text goes to the glyph calls either as bytes or as wide characters, with the other string
  // empty.
  const AnsiString bytes = FUnicodeText.empty() ? TextToCodePage(FText, codePage) : AnsiString();
  TkvTextGlyph* glyphs = GlyphsOf(face, fontStyles, FontCharset());
  if (!glyphs) return;
  glyphs->LoadedW(bytes, FUnicodeText, FontCharset(), fontStyles, face);
  const double height = GetHeight();
  const double k = height * glyphs->HKoef() / GlyphCellHeight;
  if (!IsFiniteValue(k)) return;
  FMatrix = MultiplyMatrix(BaseMatrix(AConverter), ScaleMatrix(GetScale() * k, k, 1));
  TFRect box;
  // This first box is taken with shear and scale alone, since a turned box would not give the
  // width along the text line.
  glyphs->GetBoxW(bytes, FUnicodeText, box, nullptr, &FMatrix);
  if (IsInvalidBox(box) || !IsFiniteBox(box)) return;
  double width = box.Right - box.Left;
  // ComputeStartPoint expects a width without the width factor and applies the factor itself.
  if (GetScale() != 0) width /= GetScale();
  if (!IsFiniteValue(width)) return;
  const bool mirrorX = GetBackward() || (style && style->GetBackward()), mirrorY = GetUpsideDown();
  double rotation = FRotation;
  if (ComputeStartPoint(height, mirrorY ? -height : height, mirrorX ? -width : width, true, rotation))
    FMatrix = MultiplyMatrix(BaseMatrix(AConverter), ScaleMatrix(GetScale() * k, k, 1));
  // k still reflects the old height, so an aligned text that grew from 10 to 15 is enlarged by 1.5
  // here, before it is placed.
  if (GetHeight() != height && height != 0) FMatrix = MultiplyMatrix(FMatrix, UniformScaleMatrix(GetHeight() / height));
  FinishMatrix(rotation, mirrorX, mirrorY);
  // The second measurement uses the finished matrix and yields the box in drawing coordinates,
  // plus the font metrics of a run.
  glyphs->GetBoxW(bytes, FUnicodeText, FBox, FTextParse ? &FTextParse->FontParams : nullptr, &FMatrix);
}

// ---------------------------------------------------------------------------------------------------------------
// The base of a text drawn with a font.

void TkvDXFText::GetBase(TFPoint& ABase, TFPoint& AStart, double& AHeight, double AWidth)
{
  // Unlike ComputeStartPoint, this leaves the offset unturned for the caller, while a stretch
  // still changes the text itself.
  const TJustification j = Justification(AWidth, 1e-6);
  ABase = j.Base;
  AStart = {j.OffsetX, 0, 0};
  if (j.Stretched) {
    ABase = FPoint;
    if (const double k = j.K; k > 0) {
      KeepGivenValues();
      if (FHAlign == 3) {
        FHeight *= k;
        // The caller's height follows the text's, so the vertical offsets below use the stretched
        // value.
        AHeight *= k;
      }
      Rare().WidthFactor = GetScale() * k;
      if (FHAlign == 5 && FVAlign == 0) FRotation = DirectionDegrees(FPoint, FPoint1);
    }
  }
  // The offsets count from the top of the text: a height of 10 gives 8 for the baseline, 10 for
  // the bottom, 5 for the middle and 0 otherwise.
  switch (FVAlign) {
    case 0:
      AStart.Y = AHeight * 0.8;
      break;
    case 1:
      AStart.Y = AHeight;
      break;
    case 2:
      AStart.Y = AHeight / 2;
      break;
    default:
      break;
  }
  if (FHAlign == 4) AStart.Y = AHeight / 2;
}

// ---------------------------------------------------------------------------------------------------------------
// Outlines for writers.

int GetTextPolylines(TkvDXFConverter* ADocument, const TkvDXFText* AText, TkvLinesOutline& AList)
{
  // The result names the route taken: 0 for none, 1 for SHX strokes, 2 for TrueType contours. New
  // lines are appended to AList and existing ones stay.
  if (!ADocument || !AText) return 0;
  if (ADocument->GetUseSHXFonts() && !AText->GetWinFont()) {
    const size_t before = AList.size();
    AText->GetSHXLinesEx(ADocument->SHXFonts(), &AList, ADocument->GetCodePage(), nullptr, nullptr, nullptr);
    // Growth of the list decides success, so an SHX text without strokes goes on to its glyphs.
    if (AList.size() > before) return 1;
  }
  const TmvExtFont& font = AText->GetFont();
  TkvContainerOfTextGlyphs& container = ContainerOfTextGlyphs();
  // The lock is held to the end because the glyph pointer belongs to the shared container. The
  // lookup does not create glyphs, so a face that was never loaded gives 0.
  const auto lock = container.ScopedLock();
  TkvTextGlyph* glyphs = container.FindTextGlyph(font.Name(), font.Style());
  if (!glyphs) return 0;
  const UnicodeString& wide = AText->GetUnicodeText();
  const AnsiString bytes =
      wide.empty() ? AText->TextToCodePage(AText->GetText(), ADocument->GetCodePage()) : AnsiString();
  TkvTTFPolylines contours;
  // The text's matrix already contains scale, turn and position, so the contours need no further
  // placement.
  glyphs->GetPolyPolylineW(bytes, wide, nullptr, contours, &AText->GetMatrix(), font.Style());
  for (const auto& contour : contours) {
    if (!contour) continue;
    std::vector<TFPoint>& line = AList.emplace_back();
    line.reserve(contour->Count());
    for (int i = 0; i < contour->Count(); ++i) line.push_back(contour->GetItem(i));
  }
  return 2;
}
