// The drawing picture: the colour and pen width of an entity, and the dashed output of polylines and curves. A
// pattern too fine to see is drawn solid, dash segments that touch in pixels are joined, points closer than half a
// pixel are dropped, and the last pixel of an open polyline is added (the canvas leaves out a polyline's last pixel).
#include <cfloat>
#include <cmath>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvGeometry.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvPolylines.h"
#include "document/kvLines.h"
#include "entities/DXFConvCreatorSegments.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionLists.h"
#include "foundation/kvXMLParser.h"
#include "picture/CADImage.h"
#include "picture/CADImageRender.h"
#include "platform/StringList.h"

using render::TScopeExit;

namespace {

// The colour identifiers a "colour=millimetres" line may name (letter case ignored).
struct TColorIdent {
  const char16_t* Name;
  // Red sits in the low byte and blue in the third, so clRed is 0x0000FF; GetDrawARGB swaps the
  // two for output.
  TColor Color;
};
constexpr TColorIdent ColorIdents[] = {
    {u"clBlack", 0x000000},   {u"clMaroon", 0x000080},     {u"clGreen", 0x008000},   {u"clOlive", 0x008080},
    {u"clNavy", 0x800000},    {u"clPurple", 0x800080},     {u"clTeal", 0x808000},    {u"clGray", 0x808080},
    {u"clSilver", 0xC0C0C0},  {u"clRed", 0x0000FF},        {u"clLime", 0x00FF00},    {u"clYellow", 0x00FFFF},
    {u"clBlue", 0xFF0000},    {u"clFuchsia", 0xFF00FF},    {u"clAqua", 0xFFFF00},    {u"clWhite", 0xFFFFFF},
    {u"clMoneyGreen", 0xC0DCC0}, {u"clSkyBlue", 0xF0CAA6}, {u"clCream", 0xF0FBFF},   {u"clMedGray", 0xA4A0A0},
    {u"clLtGray", 0xC0C0C0},  {u"clDkGray", 0x808080},     {u"clNone", 0x1FFFFFFF},  {u"clDefault", 0x20000000},
};

// Every character up to and including the space counts as blank, so tabs and line ends go too. The
// result is a view into AText's characters and must not outlive them.
std::u16string_view TrimBlanks(std::u16string_view AText)
{
  while (!AText.empty() && AText.front() <= u' ') AText.remove_prefix(1);
  while (!AText.empty() && AText.back() <= u' ') AText.remove_suffix(1);
  return AText;
}

// A colour identifier, else an integer (decimal or hexadecimal), else 0.
TColor ColorKey(std::u16string_view AKey)
{
  for (const TColorIdent& ident : ColorIdents)
    if (SameText(AKey, ident.Name)) return ident.Color;
  // Text that is neither a listed name nor a number gives 0, the same key as clBlack.
  return static_cast<TColor>(StrToIntDef(AKey, 0));
}

bool Farther(const TFPoint& A, const TFPoint& B, double AEps)
{
  // The axes are compared one by one, so the near zone is a box and not a sphere; a difference of
  // exactly AEps still counts as near.
  return std::fabs(A.X - B.X) > AEps || std::fabs(A.Y - B.Y) > AEps || std::fabs(A.Z - B.Z) > AEps;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Colours.

TColor TkvCADImage::GetEffectiveDefaultColor() const { return FPrinting == pntPrint ? 0xFFFFFF : FDefaultColor; }

TColor TkvCADImage::GetEffectiveBackgroundColor() const { return FPrinting == pntPrint ? 0 : FBackgroundColor; }

// Resolves the colour to draw an entity with; outside printing, certain colours that would vanish
// into the background are replaced.
TColor TkvCADImage::GetEntityColor(TkvDXFEntity* AEntity, TkvDXFInsert* AInsert) const
{
  const TColor color = FDrawMode == dmBlack ? GetEffectiveDefaultColor() : GetEntityRealColor(AEntity, AInsert);
  if (FPrinting != pntNone) return color;
  const TkvColorCAD own = AEntity->GetColorCAD();
  // The test looks at the entity's own colour, which must be an index from 250 to 255, while the
  // comparison uses the resolved one. Other entities keep their colour even when it equals the
  // background.
  if (own.Active == acIndexColor && own.Color >= 250 && own.Color <= 255 && color == FBackgroundColor)
    return FChangeBackgroundColor;
  return color;
}

uint32_t TkvCADImage::GetDrawARGB(TColor AColor) const
{
  // The special codes are recognised on the whole value, before the mask below strips the top
  // byte.
  const bool code = AColor == clIndex7Code || AColor == clByLayerCode || AColor == clByBlockCode;
  const TColor rgb = AColor & 0xFFFFFF;
  TColor b = 0;
  if (code) {
    b = GetEffectiveDefaultColor();
  } else if (FDrawMode == dmBlack) {
    // Black mode leaves two tones on a black or white background: a colour equal to the background
    // stays as it is, and every other colour becomes the opposite extreme.
    if (FBackgroundColor == 0)
      b = rgb == 0 ? 0 : 0xFFFFFF;
    else if (FBackgroundColor == 0xFFFFFF)
      b = rgb == 0xFFFFFF ? 0xFFFFFF : 0;
    else
      b = GetEffectiveDefaultColor();
  } else if (FDrawMode == dmGray) {
    b = 0x808080;
  } else {
    b = SwapRedBlue(rgb);
  }
  // The top byte of a colour is its transparency; the special codes carry none and are opaque.
  const uint32_t alpha = code ? 255 : 255 - (AColor >> 24);
  // The top byte is inverted into alpha: 0 gives 255 (opaque) and 0x40 gives 191. In normal mode
  // the red 0x0000FF therefore comes out as 0xFFFF0000.
  return (b & 0xFFFFFF) | (alpha << 24);
}

// AColor is written only when the result is true, so the caller's colour survives a refusal.
bool TkvCADImage::GetExternalPenColor(bool AUseExternal, TColor& AColor) const
{
  if (!AUseExternal || !DrawExternlProps) return false;
  switch (DrawExternlProps->UseExternalPen) {
    case epmInternal:
      // In this mode the external pen applies only while the entity with the given handle is the
      // current one; epmExternal applies it without looking at the handle.
      if (static_cast<uint64_t>(DrawExternlProps->EntityHandle) != FEntityHandle) return false;
      break;
    case epmExternal: break;
    default: return false;
  }
  AColor = DrawExternlProps->Mode.Color;
  return true;
}

void TkvCADImage::ApplyDrawModeColors()
{
  if (FDrawMode == dmNormal) return;
  // Each mode other than normal and black ends up grey here.
  const TColor color = FDrawMode == dmBlack ? GetEffectiveDefaultColor() : 0x808080;
  SetColor(color, ctFont, false);
  SetColor(color, ctPen, false);
}

// ---------------------------------------------------------------------------------------------------------------
// Pen widths.

bool TkvCADImage::ColorLineWeight(double& AMillimetres) const
{
  const TColor pen = FColorPen;
  const TColor defaultColor = GetEffectiveDefaultColor();
  bool matched = false;
  const plat::TStringList& lines = *FColorToLineWeight;
  // The scan does not stop at a match, so the last matching line wins: with "clRed=0.25" followed
  // by "255=0.5" a red pen gets 0.5, because 255 is 0x0000FF.
  for (int i = 0; i < lines.Count(); ++i) {
    const std::u16string_view line = lines[i];
    const std::size_t p = line.find(u'=');
    if (p == std::u16string_view::npos) continue;
    const TColor key = ColorKey(TrimBlanks(line.substr(0, p)));
    // Besides an equal key, a key of 0 (black) also serves a pen of colour index 7, and an index 7
    // key also serves a pen that has the default colour.
    if (key == pen || (pen == clIndex7Code && key == 0) || (key == clIndex7Code && pen == defaultColor)) {
      AMillimetres = FloatOfXMLText(TrimBlanks(line.substr(p + 1)));
      matched = true;
    }
  }
  return matched;
}

void TkvCADImage::SetEntityPenWidth(TkvDXFEntity* AEntity)
{
  // This width stands when line weights are hidden and no colour line matches.
  double width = IsPlotting ? FNullWidth : 0;
  if (FIsShowLineWeight) width = FLineWeightScale * GetLineWeightPixels(AEntity, CurDraw().Insert);
  if (FColorToLineWeight->Count() > 0 && !IsIterator) {
    double millimetres = 0;
    // A matching line replaces the width found so far, even with line weights hidden. mmToPixelX
    // is the size of a pixel in millimetres: 0.5 mm at 0.25 gives 2 pixels. A zero size is taken
    // as 1 to avoid the division by zero.
    if (ColorLineWeight(millimetres))
      width = static_cast<double>(Round(millimetres / (mmToPixelX != 0 ? mmToPixelX : 1)));
    width = FLineWeightScale * width;
  }
  SetPenWidth(width);
}

double TkvCADImage::GetLineWeightPixels(TkvDXFEntity* AEntity, TkvDXFInsert* AInsert) const
{
  double weight = GetEntityRealLineWeight(AEntity, AInsert);
  // Such an entity gets its weight back as it is, with neither the pixel conversion nor the
  // FNullWidth fallback below.
  if (!AEntity->UsesLineWeight()) return weight;
  // The call is virtual: TkvVectorImage leaves the weight unchanged.
  ScaleLineWidth(weight);
  weight /= mmToPixelX != 0 ? mmToPixelX : 1;
  if (weight < 0 || std::fabs(weight) <= 1e-9) weight = FNullWidth;
  return weight;
}

// Sets the pen and also returns the width it chose, which is 0 when line weights are hidden.
int TkvCADImage::SetScaledPenWidth(TkvDXFEntity* AEntity, bool AUseXScale, double ADivisor)
{
  TkvCADIterate& draw = CurDraw();
  CalcArcAxesParams(draw);
  int width = 0;
  if (FIsShowLineWeight) {
    const double divisor = std::fabs(ADivisor) <= 1e-9 ? 1 : ADivisor;
    double c = GetEntityRealLineWeight(AEntity, draw.Insert) * GetPixelScale() / divisor;
    if (AUseXScale) c = draw.XScale * c;
    const int64_t n = Round(FLineWeightScale * c);
    // With line weights shown the width is at least 1 and has no sign: a scaled 0.3 rounds to 0
    // and becomes 1, and -4 becomes 4. The cap keeps the cast to int within range.
    width = n == 0 ? 1 : static_cast<int>(std::min<int64_t>(n < 0 ? -n : n, std::numeric_limits<int>::max()));
  }
  SetPenWidth(width);
  return width;
}

// ---------------------------------------------------------------------------------------------------------------
// Dashed output.

bool TkvCADImage::PrepareLineType(TkvDXFEntity* AEntity)
{
  double ex = 0, ey = 0;
  // ex and ey receive the drawing length of 1.5 pixels along each axis, the limit below which a
  // pattern is too fine to see.
  GetDrawingLength(ex, ey, !HasHandles(), 1.5);
  FDottedSingPts->Clear(false);
  // A solid pattern has no dashes to scale (the shared default pattern is never changed).
  TkvLines* lines = FEntityLines;
  if (!lines || lines->IsSolid()) return false;
  // The new scale is built on the one the pattern already has, so a second call on the same
  // pattern would multiply it again. With LTScale 2, a pattern scale of 1 and an entity scale of
  // 0.5 the result is 1.
  lines->SetScale(FConverter->HeadVarStruct().LTScale * lines->GetScale() * AEntity->GetLineTypeScale());
  const double size = lines->MaxSizeOfPatterns() * lines->GetScale();
  // Being larger than the limit on one axis is enough for dashes.
  return size > ex || size > ey;
}

void TkvCADImage::GetDashSegments(TkvDXFEntity* AEntity, TkvLines& ALines, TFPointList& AOutList,
                                  const TFMatrix& AMatrix)
{
  // Inside an insert the points are scaled before the pattern is laid and scaled back afterwards,
  // so dashes keep their length whatever the insert's scale. At scale 2 a line from 0 to 10 is
  // laid as 0 to 20, and a dash of 1 returns as 0.5, which the insert draws as 1 again.
  const bool inInsert = CurDraw().Insert != nullptr && HasHandles();
  const TFPoint scale = inInsert ? ExtractMatrixScale(AMatrix, 1e-100) : TFPoint{1, 1, 1};
  const TkvCADEntities kind = AEntity->GetEntType();
  if (kind == ceLine) {
    const auto* line = EntityAs<TkvDXFLine>(AEntity);
    if (!line) return;
    TFPoint a = line->GetPoint(), b = line->GetPoint1();
    if (inInsert) {
      a = MultiplyPoints(a, scale);
      b = MultiplyPoints(b, scale);
    }
    ALines.Line(a, b, &AOutList);
    if (inInsert) ScalePointList(AOutList, InvertScaleVector(scale));
    return;
  }
  auto* curve = EntityAs<TkvCADBasePolyline>(AEntity);
  if (!curve) return;
  const bool uniform = ALines.GetIsUniform(), autocad = ALines.GetIsAutocadMetod();
  // The flags below are changed on the caller's pattern, so they are put back on every way out,
  // exceptions included.
  const TScopeExit restore([&ALines, uniform, autocad]() noexcept {
    ALines.SetIsUniform(uniform);
    ALines.SetIsAutocadMetod(autocad);
  });
  auto* polyline = kind == cePolyline || kind == ceLWPolyline ? EntityAs<TkvDXFPolyline>(AEntity) : nullptr;
  // The pattern runs on through the vertices only for a polyline without width, in a picture whose
  // document has handles.
  const bool plinegen = polyline && polyline->GetIsPLinegen() && HasHandles() && !polyline->HasWidth(true);
  if (plinegen) {
    ALines.SetIsUniform(true);
    ALines.SetIsAutocadMetod(true);
    ALines.Loaded(FConverter);
  }
  const bool closed = curve->GetClosed();
  // The points are laid from a copy, so the entity's own list is never changed.
  TFPointList points(curve->PolyPoints());
  // A closed polyline with a continuous pattern is shifted by its first count, then its first
  // point is repeated at the end so that the run covers the closing side.
  if (polyline && closed && plinegen && points.Count() > 0) {
    const TkvIntegerList* counts = polyline->PointsCounts();
    if (counts && counts->Count() > 0) points.CyclicShiftRight(counts->GetItem(0));
    points.Add(points.GetItem(0));
  }
  if (inInsert) ScalePointList(points, scale);
  if (polyline)
    ALines.Vertexes(points, polyline->PointsCounts(), closed, &AOutList);
  else
    ALines.Curve(points, &AOutList, kind == ceCircle ? closed : false);
  if (inInsert) ScalePointList(AOutList, InvertScaleVector(scale));
  if (polyline && polyline->HasWidth(true) && &ALines != polyline->ArrowsLines()) {
    TkvCreatorSegments creator(polyline, inInsert ? &AMatrix : nullptr, &ALines, LibrarySettings().MaxPatternRepeats);
    creator.LoadSegments(false);
  }
}

void TkvCADImage::OneMorePixel(std::vector<gfx::Point>& APoints, std::vector<int>& ACounts) const
{
  if (!IsOneMorePixel() || APoints.empty() || ACounts.empty()) return;
  // The added point lies one pixel below the end, and the part's count grows with it so that the
  // counts still add up to the number of points: a part of 2 ending at (5, 7) gets (5, 8) and a
  // count of 3.
  const gfx::Point last = APoints.back();
  APoints.push_back({last.x, last.y + 1});
  ++ACounts.back();
}

void TkvCADImage::OutLineTypedPolyline(TkvDXFEntity* AEntity, const TFPointList& ASegments, bool AClosed)
{
  FIntPoints.clear();
  FDotsPoints.clear();
  if (const auto* curve = EntityAs<TkvCADBasePolyline>(AEntity)) {
    double e = 0, ey = 0;
    GetDrawingLength(e, ey, !HasHandles(), 1.5);
    const TkvLines* lines = FEntityLines;
    // A fine pattern alone does not force solid output: each step between the entity's own points
    // must also be under 1.5 pixels on both axes. Otherwise the dash segments are drawn.
    const bool fine = !lines || lines->IsSolid() || lines->MaxSizeOfPatterns() * lines->GetScale() < e;
    if (fine) {
      double full = 0, fullY = 0;
      GetDrawingLength(full, fullY, true, 1.5);
      const TFPointList& own = curve->PolyPoints();
      bool small = true;
      for (int i = 1; i < own.Count() && small; ++i) {
        const TFPoint a = own.GetItem(i - 1), b = own.GetItem(i);
        small = std::fabs(b.X - a.X) < full && std::fabs(b.Y - a.Y) < full;
      }
      if (small) {
        OutSolidPolyline(AEntity, own, AClosed);
        return;
      }
    }
  }
  double half = 0, halfY = 0;
  GetDrawingLength(half, halfY, true, 0.5);
  FCounts.clear();
  TFPoint last{DBL_MAX, DBL_MAX, DBL_MAX};
  gfx::Point lastPixel;
  bool havePart = false;
  // Needs an open part, since it adds to the last count.
  const auto extend = [&](const TFPoint& B) {
    gfx::Point pb;
    PixelOf(B, pb);
    FIntPoints.push_back(pb);
    ++FCounts.back();
    last = B;
    lastPixel = pb;
  };
  const auto addPair = [&](const TFPoint& A, const TFPoint& B) {
    gfx::Point pa, pb;
    PixelOf(A, pa);
    PixelOf(B, pb);
    // Ends at most one pixel apart on both axes, diagonals included, continue the part and A is
    // dropped. After an end at (10, 10) a start at (11, 10) joins, while one at (12, 10) opens a
    // new part.
    if (havePart && std::abs(pa.x - lastPixel.x) < 2 && std::abs(pa.y - lastPixel.y) < 2) {
      extend(B);
      return;
    }
    // A dash within one pixel is drawn as a dot when the pen is wide; the open part and its end
    // stay as they were.
    if (pa == pb && FPenWidth > 1) {
      OutPixel(AEntity, pa, CurDraw().Color);
      return;
    }
    // The previous part must be finished before the new points go in, because OneMorePixel works
    // on the end of both lists.
    if (havePart) OneMorePixel(FIntPoints, FCounts);
    FIntPoints.push_back(pa);
    FIntPoints.push_back(pb);
    FCounts.push_back(2);
    havePart = true;
    last = B;
    lastPixel = pb;
  };
  // ASegments holds pairs of start and end; a single point left over at the end is ignored.
  for (int i = 0; i + 1 < ASegments.Count(); i += 2) {
    const TFPoint a = ASegments.GetItem(i), b = ASegments.GetItem(i + 1);
    // A dash starting within half a pixel of the last end only extends the part, and is dropped
    // when its end is that near as well.
    if (!havePart || Farther(a, last, half))
      addPair(a, b);
    else if (Farther(b, last, half))
      extend(b);
  }
  OneMorePixel(FIntPoints, FCounts);
  if (!FCounts.empty()) OutPolyPolyline(AEntity, FIntPoints, true, FCounts);
}

void TkvCADImage::OutSolidPolyline(TkvDXFEntity* AEntity, const TFPointList& APoints, bool AClosed)
{
  const int n = APoints.Count();
  if (n < 2) return;
  FIntPoints.clear();
  if (n == 2) {
    gfx::Point a, b;
    PixelOf(APoints.GetItem(0), a);
    PixelOf(APoints.GetItem(1), b);
    // A line within one pixel is drawn as a single pixel, as a polyline would have no length.
    if (a == b) {
      OutPixel(AEntity, a, CurDraw().Color);
      return;
    }
    FIntPoints = {a, b};
    if (IsOneMorePixel()) FIntPoints.push_back({b.x, b.y + 1});
    OutPolyline(AEntity, FIntPoints);
    return;
  }
  double half = 0, halfY = 0;
  GetDrawingLength(half, halfY, true, 0.5);
  gfx::Point pixel;
  PixelOf(APoints.GetItem(0), pixel);
  FIntPoints.push_back(pixel);
  TFPoint taken = APoints.GetItem(0);
  bool skipped = false;
  const auto takeSkipped = [&](int AIndex) {
    gfx::Point before;
    PixelOf(APoints.GetItem(AIndex), before);
    if (before != FIntPoints.back()) FIntPoints.push_back(before);
  };
  for (int i = 1; i < n; ++i) {
    const TFPoint p = APoints.GetItem(i);
    if (!Farther(p, taken, half)) {
      skipped = true;
      continue;
    }
    // The last point passed over is drawn first, so the long step leaves from where the curve
    // really was. With X at 0, 0.3 and 5 and a limit of 0.5, the pixel of 0.3 goes in before that
    // of 5, unless it is the pixel of 0.
    if (skipped) takeSkipped(i - 1);
    PixelOf(p, pixel);
    FIntPoints.push_back(pixel);
    taken = p;
    skipped = false;
  }
  // The last point is always drawn, also when it lay within half a pixel of the last one taken.
  if (skipped) takeSkipped(n - 1);
  // Returning to the first pixel already covers the end of a closed polyline, so only an open one
  // needs the extra pixel.
  if (AClosed) {
    PixelOf(APoints.GetItem(0), pixel);
    FIntPoints.push_back(pixel);
  } else if (IsOneMorePixel()) {
    const gfx::Point lastPixel = FIntPoints.back();
    FIntPoints.push_back({lastPixel.x, lastPixel.y + 1});
  }
  if (FIntPoints.size() < 2) return;
  OutPolyline(AEntity, FIntPoints);
}

// F2Counts holds nothing but twos and only grows here, so it can serve as the counts of separate
// two-point lines.
void TkvCADImage::EnsureTwoCounts(int N)
{
  while (static_cast<int>(F2Counts.size()) < N + 1) F2Counts.push_back(2);
}

// Turns the rectangle's left top corner about ACentre by AAngle degrees, keeping its distance.
// With the centre at (10, 10), the corner at (10, 0) and an angle of 90, the direction goes from
// -90 to 0 and the result is (20, 10).
void TkvCADImage::PolarPixel(const gfx::Rect& ARect, const gfx::Point& ACentre, gfx::Point& APoint, double AAngle)
{
  const double dx = double(ARect.left) - ACentre.x, dy = double(ARect.top) - ACentre.y;
  const double squared = dx * dx + dy * dy;
  const double distance = squared <= 1e-6 ? 0 : std::sqrt(squared);
  const double direction = std::atan2(dy, dx) + AAngle * 3.14159265358979323846 / 180;
  APoint = {ACentre.x + render::RoundInt(distance * std::cos(direction)),
            ACentre.y + render::RoundInt(distance * std::sin(direction))};
}
