// The dash-pattern engine: elements, expansion and laying (the outlines of text and shape elements are built in
// kvLinesOutlines.cpp).
#include "document/kvLines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/kvLinesOutlines.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvSysUtils.h"

// ---------------------------------------------------------------------------------------------------------------
// Elements.

void TkvLTypeElement::Assign(const TkvLTypeElement& ASource)
{
  // The style goes through its setter while the other fields are copied directly; the elements do
  // not share any state afterwards except what the style and handle refer to.
  ComplexType = ASource.ComplexType;
  Dash = ASource.Dash;
  Scale = ASource.Scale;
  Rotation = ASource.Rotation;
  XOffset = ASource.XOffset;
  YOffset = ASource.YOffset;
  Text = ASource.Text;
  ShapeNumber = ASource.ShapeNumber;
  HStyle = ASource.HStyle;
  SetStyle(ASource.GetStyle());
}

// ---------------------------------------------------------------------------------------------------------------
// Free helpers.

int64_t FloorInt(double x)
{
  // Rounds to the nearest integer and steps back when that went above x: 2.7 rounds to 3 and gives
  // 2. The tolerance keeps a quotient such as 2.9999999999999996 at 3, so a run that holds exactly
  // three repeats does not lose one to rounding.
  const int64_t r = Round(x);
  const double rd = static_cast<double>(r);
  if (rd > x && !IsNearlyEqualRel(rd, x, 1e-15)) return r - 1;
  return r;
}

// The direction of V in the XY plane, in radians from 0 to 2π, counter-clockwise from the X axis.
// The arctangent of the absolute values is folded into the quadrant: (-1, 1) gives π - π/4 = 3π/4
// and (1, -1) gives 2π - π/4 = 7π/4. An X below 1e-6 in size counts as vertical, which also avoids
// the division by zero; a zero vector gives π/2.
double DirectionAngle(const TFPoint& V)
{
  constexpr double pi = std::numbers::pi;
  if (std::fabs(V.X) < 1e-6) return V.Y >= 0 ? pi / 2 : 3 * pi / 2;
  const double a = std::atan(std::fabs(V.Y) / std::fabs(V.X));
  if (V.X >= 0 && V.Y >= 0) return a;
  if (V.X < 0 && V.Y >= 0) return pi - a;
  if (V.X < 0) return pi + a;
  return 2 * pi - a;
}

// ---------------------------------------------------------------------------------------------------------------
// The pattern.

TkvLines::TkvLines() = default;

TkvLines::~TkvLines() = default;

void TkvLines::Add(std::unique_ptr<TkvLTypeElement> AElement)
{
  // A null element is dropped, because expansion and copying dereference the stored pointers
  // without a check.
  if (AElement) FElements.push_back(std::move(AElement));
}

// The sign selects what is laid: positive a dash, negative a gap, zero a dot.
void TkvLines::AddTick(double AValue)
{
  auto element = std::make_unique<TkvLTypeElement>();
  element->Dash = AValue;
  FElements.push_back(std::move(element));
}

void TkvLines::Initialize(std::span<const double> AParts)
{
  // Replaces the elements only. The expanded entries and the pattern length that laying uses are
  // rebuilt by Loaded.
  Clear();
  FElements.reserve(AParts.size());
  for (double v : AParts) AddTick(v);
}

void TkvLines::Assign(const TkvLines& ASource)
{
  // Without this test, assigning a pattern to itself would empty its own elements in Clear before
  // copying them.
  if (&ASource == this) return;
  FIsUniform = ASource.FIsUniform;
  FIsAutocadMetod = ASource.FIsAutocadMetod;
  FPatternLength = ASource.FPatternLength;
  FScale = ASource.FScale;
  Clear();
  FElements.reserve(ASource.FElements.size());
  // Elements are copied one by one, since each pattern owns its own. The expanded entries are not
  // copied: Loaded has to run on the copy to build them.
  for (const auto& source : ASource.FElements) {
    auto element = std::make_unique<TkvLTypeElement>();
    element->Assign(*source);
    FElements.push_back(std::move(element));
  }
}

void TkvLines::Clear() { FElements.clear(); }

TkvLTypeElement* TkvLines::GetElement(int AIndex) const
{
  // An index out of range gives nil; the element returned stays owned by the pattern.
  if (AIndex < 0 || AIndex >= ElementsCount()) return nullptr;
  return FElements[static_cast<size_t>(AIndex)].get();
}

void TkvLines::SetScale(double AValue)
{
  // The scale is kept positive and finite because laying divides by it: -2 becomes 2, while zero,
  // a value below 1e-6, an infinity or a NaN becomes 1.
  const double v = std::fabs(AValue);
  FScale = v >= 1e-6 && std::isfinite(v) ? v : 1.0;
}

bool TkvLines::IsDotted() const
{
  // A dot followed by a gap. Such a pattern draws a run shorter than one repeat as a dot at each
  // end rather than as a solid line.
  return FSimpleElements.size() > 1 && FSimpleElements[0]->Value == 0 && FSimpleElements[1]->Value < 0;
}

void TkvLines::ClearSimpleElements() { FSimpleElements.clear(); }

// ---------------------------------------------------------------------------------------------------------------
// Expansion.

void TkvLines::Loaded(TkvDXFConverter* AConverter)
{
  // Without a document there are no fonts, so text and shape elements contribute only their
  // dashes.
  if (!AConverter) {
    LoadedWithFonts(nullptr);
    return;
  }
  const TkvLinesFonts fonts = LinesFontsOf(AConverter);
  LoadedWithFonts(&fonts);
}

void TkvLines::LoadedWithFonts(const TkvLinesFonts* AFonts)
{
  // Everything derived is reset first, so that expanding again after a change of elements or fonts
  // does not add to the old sums.
  FPatternLength = 0;
  FMaxSizeOfPatterns = 0;
  FPointsPerRepeat = 0;
  ClearSimpleElements();
  std::unique_ptr<TkvLinesOutliner> outliner;
  for (const auto& element : FElements) {
    auto entry = std::make_unique<TkvSimpleLineElement>();
    entry->Value = element->Dash;
    // Dashes and gaps both count by size: 0.5, -0.25, 0, -0.25 make a pattern length of 1.
    // Outlines take up no length along the run.
    FPatternLength += std::fabs(element->Dash);
    FMaxSizeOfPatterns += std::fabs(element->Dash);
    // An element flagged as both text and shape is handled as text.
    const bool isText = (element->ComplexType & ltcText) != 0;
    const bool isShape = !isText && (element->ComplexType & ltcShape) != 0;
    if (!isText && !isShape) {
      FSimpleElements.push_back(std::move(entry));
      continue;
    }
    // A text or shape element lays its dash, if any, and its outline: one whose outline cannot be made (no fonts, no
    // style, its shape file missing) is its dash alone, never a dot in the shape's place.
    if (element->Dash != 0) FSimpleElements.push_back(std::move(entry));
    // Without fonts nothing can be measured: the box stays empty and the element gives no outline.
    if (!AFonts || (isShape && !element->GetStyle())) continue;
    // Made at the first element that needs it and shared by the rest, so plain dash patterns do
    // not create one.
    if (!outliner) outliner = std::make_unique<TkvLinesOutliner>(*AFonts);
    TFRect box = BadRectSentinel;
    auto outline = std::make_unique<TkvLinesOutline>();
    const uint8_t kind = isText ? outliner->TextOutline(*element, box, *outline)
                                : outliner->ShapeOutline(*element, box, *outline);
    // An outline that left the box invalid has nothing to show; it adds neither an entry nor size.
    if (IsInvalidBox(box)) continue;
    const TF2DPoint size = BoxSizeXY(box);
    FMaxSizeOfPatterns += size.X + size.Y;
    if (kind == slkSHX || kind == slkTrueType) {
      auto outlineEntry = std::make_unique<TkvSimpleLineElement>();
      const bool absolute = (element->ComplexType & ltcAbsoluteRotation) != 0;
      // Absolute rotation is folded into the kind; laying recognises it by a kind of 5 or more.
      outlineEntry->Kind = static_cast<uint8_t>(kind + (absolute ? slkAbsolute : 0));
      outlineEntry->Outline = std::move(outline);
      // For an outline entry the value is the rotation, not a length, so the laying loops do not
      // advance by it.
      outlineEntry->Value = element->Rotation;
      FSimpleElements.push_back(std::move(outlineEntry));
    }
  }
  FMissingShapeFiles = outliner ? outliner->MissingShapeFiles() : std::vector<UnicodeString>();
  // A pattern without length, such as one made only of dots, would not move along the run. With no
  // entries left, IsSolidRun has runs drawn solid.
  if (FPatternLength == 0) ClearSimpleElements();
  // The most points one repeat can lay (a dash or dot two, an outline two per stroke piece), for the dash budget.
  for (const auto& entry : FSimpleElements) {
    // Gaps are counted as well, so this is an upper bound: dash, gap, dot, gap count 8 points
    // although they lay 4. A dash broken at corners needs more, which DoCurve adds to its own
    // estimate.
    FPointsPerRepeat += 2;
    if (entry->Outline)
      for (const auto& poly : *entry->Outline) FPointsPerRepeat += 2.0 * static_cast<double>(poly.size());
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Laying.

// What one call of a laying operation carries: the output, the repeat cap, the outline point cap (eight times the
// repeat cap) and the count up to which dashes are laid.
struct TkvLines::TLayContext {
  // OutlineCap is compared with the whole length of the output list, while DashLimit starts from
  // the length the list had when the call began, so points already there do not use up the dash
  // budget.
  TFPointList& Out;
  int64_t M;
  int64_t OutlineCap;
  int64_t DashLimit;

  TLayContext(TFPointList& AOut, int AMaxRepeats)
      : Out(AOut), M(AMaxRepeats), OutlineCap(int64_t(8) * AMaxRepeats),
        DashLimit(int64_t(AOut.Count()) + LinesMaxDashedPoints)
  {
  }
  // Whether APoints more points keep the call within its dash budget.
  bool Fits(double APoints) const
  {
    // Compared as floating point, so a huge estimate cannot overflow an integer.
    return static_cast<double>(Out.Count()) + APoints <= static_cast<double>(DashLimit);
  }
  void Add(const TFPoint& P) { Out.Add(P); }
  void Dot(const TFPoint& P)
  {
    // The output is read in pairs of points, one pair per stroke, so a dot is a stroke of zero
    // length.
    Out.Add(P);
    Out.Add(P);
  }
};

// The result of fitting a pattern to a run: repeats, start offset, effective scale and the run's length in pattern
// units.
struct TkvLines::TFit {
  // The defaults describe a run that IsSolidRun draws solid; FitPattern returns early with them
  // when no pattern fits.
  int64_t N = 0;
  double S0 = 0;
  double Scale = 1;
  double Length = 0;
};

namespace {

// A + t*V.
TFPoint PointAt(const TFPoint& A, const TFPoint& V, double T) { return {A.X + T * V.X, A.Y + T * V.Y, A.Z + T * V.Z}; }

// Equal in every coordinate, exactly.
bool SamePointExact(const TFPoint& A, const TFPoint& B) { return A.X == B.X && A.Y == B.Y && A.Z == B.Z; }

bool IsOutlineKind(uint8_t Kind) { return Kind == 1 || Kind == 2 || Kind == 5 || Kind == 6; }

// The repeats a run of q pattern lengths holds, by Count (FloorInt, Trunc or Round); a q that is not below M + 2
// (or is not a number) gives M + 1, which draws the run solid, before any conversion.
template <typename F>
int64_t BoundedRepeats(double q, int64_t M, F Count)
{
  // Written as a negation so that a NaN takes this branch too. With M = 100, q = 101.9 is still
  // counted and gives more than M, while q = 102 or more is answered without conversion to an
  // integer.
  if (!(q < static_cast<double>(M) + 2.0)) return M + 1;
  return Count(q);
}

}  // namespace

double TkvLines::FirstValue() const
{
  // A pattern that starts with an outline has no first length; one that starts with a gap gives
  // the size of that gap.
  if (FSimpleElements.empty() || FSimpleElements[0]->Kind != slkDash) return 0;
  return std::fabs(FSimpleElements[0]->Value);
}

double TkvLines::StartOffset(double L, int64_t n) const
{
  // The length of the first piece, in pattern units. A uniform pattern starts with its full first
  // value. Otherwise the remainder is split between both ends: dash 2, gap 1 over L = 10 gives n =
  // 3 and (10 - 9 + 2) / 2 = 1.5, so the run begins and ends with a dash of 1.5.
  const double f = FirstValue();
  if (FIsUniform) return f;
  return (L - static_cast<double>(n) * FPatternLength + f) / 2;
}

bool TkvLines::IsSolidRun(int64_t n, double L, const TLayContext& C) const
{
  // The laying loops divide by L and index the first entry, so these cases must be taken out
  // before they start.
  return L == 0 || n == 0 || FPatternLength == 0 || n > C.M || FSimpleElements.empty();
}

void TkvLines::AddOutline(const TkvLinesOutline& AOutline, bool AAbsolute, double T, const TFPoint& V,
                          const TFPoint& A, double AScale, TLayContext& C) const
{
  // T is a fraction of V, not a distance. A relative outline turns with the direction of the
  // segment; an absolute one keeps the orientation it was built with.
  const double angle = AAbsolute ? 0 : DirectionAngle(V);
  const double c = std::cos(angle), s = std::sin(angle);
  const TFPoint base = PointAt(A, V, T);
  auto place = [&](const TFPoint& q) {
    return TFPoint{base.X + AScale * (q.X * c - q.Y * s), base.Y + AScale * (q.X * s + q.Y * c),
                   base.Z + AScale * q.Z};
  };
  for (const auto& poly : AOutline) {
    // Each polyline becomes separate strokes, with inner points written twice: 4 points give 3
    // pairs. A single point gives nothing.
    for (size_t j = 1; j < poly.size(); ++j) {
      C.Add(place(poly[j - 1]));
      C.Add(place(poly[j]));
      // Tested after a whole pair, so the output stays paired even when the cap is passed.
      if (C.Out.Count() > C.OutlineCap) return;
    }
    if (C.Out.Count() > C.OutlineCap) return;
  }
}

void TkvLines::DoLine(const TFPoint& A, const TFPoint& B, TLayContext& C) const
{
  const TFPoint V = SubtractPoint(B, A);
  const double P = FPatternLength, S = FScale;
  double L = 0;
  int64_t n = 0;
  if (P != 0) {
    // Lengths are measured in pattern units, so the entries are used unscaled; the scale cancels
    // out when a position is turned back into a fraction of V.
    L = VectorLength(V) / S;
    // The comparison comes first: a run that needs the cap or more repeats, or whose length is no number, is solid
    // without converting its length.
    if (static_cast<double>(C.M) * P > L) {
      n = FloorInt(L / P);
    } else {
      // Either value alone makes IsSolidRun answer true.
      L = 0;
      n = C.M + 1;
    }
  }
  // Two repeats are added to the estimate for the partial ones at the ends.
  if (IsSolidRun(n, L, C) || !C.Fits((static_cast<double>(n) + 2) * FPointsPerRepeat)) {
    C.Add(A);
    // Together with the points around it this writes A, A, B, B: a dot at each end.
    if (n == 0 && IsDotted()) {
      C.Add(A);
      C.Add(B);
    }
    C.Add(B);
    return;
  }
  const double s0 = StartOffset(L, n);
  const int count = SimpleElementsCount();
  // e is the position reached in pattern units, k the current entry and i the number of repeats
  // finished.
  double e = 0;
  int k = 0;
  int64_t i = 0;
  for (;;) {
    const TkvSimpleLineElement& entry = *FSimpleElements[static_cast<size_t>(k)];
    if (entry.Kind == slkDash) {
      const double v = entry.Value;
      if (v > 0) {
        C.Add(PointAt(A, V, e / L));
        // The first dash has the length s0 and later ones their own value; in the last repeat of a
        // centred run the dash extends to the end. In the example at StartOffset the dashes are 0
        // to 1.5, 2.5 to 4.5, 5.5 to 7.5 and 8.5 to 10.
        if (i < n || FIsUniform)
          e = e != 0 ? e + v : s0;
        else
          e = L;
        if (e > L) e = L;
        C.Add(PointAt(A, V, e / L));
      } else if (v < 0) {
        // When nothing has advanced the run yet, the offset goes into this first gap. Dot, gap 1
        // over L = 3.5 has s0 = 0.25 and puts dots at 0, 1.25, 2.25 and 3.5.
        e = e == 0 ? e + std::fabs(v) + s0 : e + std::fabs(v);
      } else {
        // The dot of the last repeat is moved onto the end point, which also ends the loop.
        if (i == n) e = L;
        C.Dot(PointAt(A, V, e / L));
      }
    } else if (IsOutlineKind(entry.Kind)) {
      AddOutline(*entry.Outline, entry.Kind >= 5, e / L, V, A, S, C);
    }
    // The tolerance stops a run that has arrived at its end up to rounding, which would otherwise
    // start another tiny piece.
    if (e > L || IsNearlyEqualRel(e, L, 1e-15)) break;
    if (++k == count) {
      k = 0;
      // A run ends within n + 1 repeats; rounding never takes it further.
      if (++i > n + 1) break;
    }
  }
}

TkvLines::TFit TkvLines::FitPattern(double T, bool AClose, const TLayContext& C) const
{
  // T is the run's length in drawing units, while Length and S0 are in pattern units of the scale
  // chosen here.
  TFit fit;
  const double P = FPatternLength, S = FScale;
  fit.Scale = S;
  if (P == 0) return fit;
  if (!FIsAutocadMetod) {
    fit.N = BoundedRepeats(T / (P * S), C.M, [](double q) { return FloorInt(q); });
    // A closed run is stretched to whole repeats so that the pattern meets at the seam: T = 10, P
    // = 3, S = 1 gives N = 3, Scale = 10/9 and Length = 9.
    if (AClose && fit.N > 0 && fit.N <= C.M) {
      fit.Scale = T / (static_cast<double>(fit.N) * P);
      fit.Length = static_cast<double>(fit.N) * P;
    } else {
      fit.Length = T / S;
    }
    fit.S0 = StartOffset(fit.Length, fit.N);
  } else if (!AClose) {
    // Centres the remainder even for a uniform pattern, for which StartOffset would return the
    // plain first value.
    fit.N = BoundedRepeats(T / (P * S), C.M, [](double q) { return Trunc(q); });
    fit.Length = T / S;
    fit.S0 = (FirstValue() + fit.Length - static_cast<double>(fit.N) * P) / 2;
  } else {
    const double q = T / (S * P);
    // Less than one repeat leaves N and Length at 0, so the outline is drawn solid.
    if (q < 1) return fit;
    fit.N = BoundedRepeats(q, C.M, [](double x) { return Round(x); });
    // At least two repeats go round a closed run: q = 1.4 rounds to 1, becomes 2, and the scale
    // shrinks to 0.7 of the pattern's.
    if (fit.N < 2) fit.N = 2;
    if (fit.N > C.M) return fit;
    fit.Scale = T / static_cast<double>(fit.N) / P;
    fit.Length = static_cast<double>(fit.N) * P;
    fit.S0 = StartOffset(fit.Length, fit.N);
  }
  return fit;
}

void TkvLines::DoCurve(const TFPoint* APoints, int ACount, bool AClose, TLayContext& C) const
{
  if (ACount <= 0) return;
  // Whether the first and last pieces take the fitted offset; the uniform pattern outside the
  // other method runs from the start with its own values.
  const bool centred = !FIsUniform || FIsAutocadMetod;
  // The run: the points without those that lie on the next kept point (walked from the end), and the lengths of the
  // segments between the kept points.
  std::vector<TFPoint> w;
  std::vector<double> lengths;
  w.reserve(static_cast<size_t>(ACount) + 1);
  lengths.reserve(static_cast<size_t>(ACount));
  // The first point is appended to close the run only when the last one does not already lie on
  // it, which would give a segment of no length.
  const bool closing = AClose && !IsEqualPoints(APoints[ACount - 1], APoints[0], 1e-9);
  w.push_back(closing ? APoints[0] : APoints[ACount - 1]);
  const double limit = static_cast<double>(C.M) * FScale * FPatternLength;
  double T = 0;
  bool tooLong = false;
  for (int i = (closing ? ACount : ACount - 1) - 1; i >= 0; --i) {
    // Measured from the last kept point, not the neighbour, so a cluster of tiny steps is judged
    // against one point. Dropping zero lengths matters because positions are divided by the
    // segment length below.
    const double d = PointDistanceAbove(APoints[i], w.back(), 1e-9);
    if (d == 0) continue;
    w.push_back(APoints[i]);
    lengths.push_back(d);
    T += d;
    // One segment longer than the allowed repeats makes the whole run solid.
    if (d > limit) tooLong = true;
  }
  std::reverse(w.begin(), w.end());
  std::reverse(lengths.begin(), lengths.end());
  // All points coincide: the run is a single dot.
  if (T == 0) {
    C.Dot(w[0]);
    return;
  }
  const TFit fit = FitPattern(T, AClose, C);
  const int64_t n = fit.N;
  const double T1 = fit.Length;
  // Each corner can break a dash, which costs two more points.
  const double estimate = (static_cast<double>(n) + 2) * FPointsPerRepeat + 2.0 * static_cast<double>(w.size());
  if (IsSolidRun(n, T1, C) || tooLong || !C.Fits(estimate)) {
    if (IsDotted() && n == 0 && w.size() >= 2) {
      C.Dot(w.front());
      C.Dot(w.back());
    } else {
      for (size_t j = 0; j + 1 < w.size(); ++j) {
        C.Add(w[j]);
        C.Add(w[j + 1]);
      }
    }
    return;
  }
  const size_t segments = w.size() - 1;
  const double s0 = fit.S0, S1 = fit.Scale;
  // g is the current segment, from A along V, and h its length in pattern units; r counts finished
  // repeats and k is the current entry. These move together at each corner.
  size_t g = 0;
  TFPoint A = w[0];
  TFPoint V = SubtractPoint(w[1], w[0]);
  double h = lengths[0] / S1;
  double pos = 0;   // position inside the current segment
  double done = 0;  // length of the segments finished
  int64_t r = 0;
  int k = 0;
  bool useOffset = centred;
  const int count = SimpleElementsCount();
  for (;;) {
    const TkvSimpleLineElement& entry = *FSimpleElements[static_cast<size_t>(k)];
    if (entry.Kind == slkDash) {
      const double v = entry.Value;
      if (v == 0) {
        // The last dot of a centred run sits exactly on the end point, free of accumulated
        // rounding; setting done ends the run just below.
        if (r == n && (FIsAutocadMetod || !FIsUniform)) {
          C.Dot(w.back());
          done = T1;
        } else {
          C.Dot(PointAt(A, V, pos / h));
        }
        if (done >= T1) return;
      } else {
        const bool dash = v > 0;
        if (dash) {
          C.Add(PointAt(A, V, pos / h));
          // With the offset on, a dash is replaced by s0, while a gap keeps its size and gets s0
          // on top, as in DoLine.
          pos += useOffset ? s0 : v;
        } else {
          pos += std::fabs(v) + (useOffset ? s0 : 0);
        }
        // The first dash or gap of the last repeat of a centred run reaches the end of the run.
        while (pos >= h || (!FIsUniform && r == n)) {
          // A dash that crosses a corner is closed there and reopened on the next segment: a dash
          // of 2 starting at 4 on a segment of 5 is laid as 4 to 5, then 0 to 1. The return in
          // between leaves the last pair complete.
          if (dash) C.Add(w[g + 1]);
          done += h;
          if (done >= T1 || g + 1 == segments) return;
          if (dash) C.Add(w[g + 1]);
          pos -= h;
          ++g;
          A = w[g];
          V = SubtractPoint(w[g + 1], w[g]);
          h = lengths[g] / S1;
        }
        if (dash) C.Add(PointAt(A, V, pos / h));
        // The first dash or gap has used the offset; it comes back when the last repeat begins.
        if (centred && r < n) useOffset = false;
      }
    } else if (IsOutlineKind(entry.Kind)) {
      // Outlines take the pattern's own scale, not the fitted one, so text and shapes keep their
      // size when a closed run is stretched.
      AddOutline(*entry.Outline, entry.Kind >= 5, pos / h, V, A, FScale, C);
    }
    if (++k == count) {
      k = 0;
      ++r;
      if (centred && r == n) useOffset = true;
      // A run ends within n + 1 repeats; rounding never takes it further.
      if (r > n + 1) return;
    }
  }
}

void TkvLines::Line(const TFPoint& APoint1, const TFPoint& APoint2, TFPointList* ADottedPoints, int AMaxRepeats) const
{
  if (!ADottedPoints) return;
  // Dashes are appended; points already in the list stay.
  TLayContext c(*ADottedPoints, AMaxRepeats);
  DoLine(APoint1, APoint2, c);
}

void TkvLines::Poly(const TFPointList& APoints, TFPointList* ADottedPoints, bool AClose, int AMaxRepeats) const
{
  if (!ADottedPoints) return;
  // One context serves all segments, so they share the dash budget: once it would be exceeded,
  // later segments are drawn solid.
  TLayContext c(*ADottedPoints, AMaxRepeats);
  const TFPoint* p = APoints.List();
  const int count = APoints.Count();
  // Each segment starts the pattern anew. The first is laid even when its ends coincide, so a
  // shape with no extent still leaves a mark.
  for (int i = 0; i + 1 < count; ++i)
    if (i == 0 || !IsEqualPoints(p[i], p[i + 1], 1e-9)) DoLine(p[i], p[i + 1], c);
  if (AClose && count > 1 && !IsEqualPoints(p[count - 1], p[0], 1e-9)) DoLine(p[count - 1], p[0], c);
}

void TkvLines::Curve(const TFPointList& APoints, TFPointList* ADottedPoints, bool AClose, int AMaxRepeats) const
{
  if (!ADottedPoints) return;
  TLayContext c(*ADottedPoints, AMaxRepeats);
  // Unlike Poly, the pattern runs on across the vertices.
  DoCurve(APoints.List(), APoints.Count(), AClose, c);
}

void TkvLines::Vertexes(const TFPointList& APoints, const TkvIntegerList* ACounts, bool AClose,
                        TFPointList* ADottedPoints, int AMaxRepeats) const
{
  if (!ADottedPoints) return;
  TLayContext c(*ADottedPoints, AMaxRepeats);
  const TFPoint* p = APoints.List();
  const int count = APoints.Count();
  // A uniform pattern runs through all the points as one curve, and ACounts is not used. The run
  // is closed here by repeating its first point; only the other method also asks DoCurve for a
  // closed fit.
  if (FIsUniform) {
    std::vector<TFPoint> run;
    run.reserve(static_cast<size_t>(count) + 1);
    for (int i = 0; i < count; ++i)
      if (run.empty() || !SamePointExact(p[i], run.back())) run.push_back(p[i]);
    if (AClose && run.size() > 1 && !SamePointExact(run.back(), run.front())) run.push_back(run.front());
    DoCurve(run.data(), static_cast<int>(run.size()), FIsAutocadMetod && AClose, c);
    return;
  }
  if (!ACounts) {
    DoCurve(p, count, AClose, c);
    return;
  }
  int i = 0;
  // An entry of 1 is a straight segment and a larger one is a curve of that many points. With
  // entries 1 and 3 over four points, the line joins points 0 and 1 and the curve takes points 1
  // to 3. The bound on i keeps p[i + 1] inside the list.
  for (int e = 0; e < ACounts->Count() && i < count - 1; ++e) {
    const int32_t entry = ACounts->List()[e];
    // Coincident points join two parts; stepping over one uses up the entry.
    if (i > 0 && SamePointExact(p[i], p[i + 1])) {
      ++i;
      continue;
    }
    if (entry == 1) {
      DoLine(p[i], p[i + 1], c);
      ++i;
    } else if (entry > 1) {
      // Limited to the points that are left, so a count that is too large cannot read past the
      // end.
      const int take = std::min(entry, count - i);
      DoCurve(p + i, take, false, c);
      i += take;
    }
  }
  // The closing segment is a straight line with its own start of the pattern.
  if (AClose && count > 1 && !SamePointExact(p[count - 1], p[0])) DoLine(p[count - 1], p[0], c);
}
