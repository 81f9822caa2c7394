// Hatch pattern data: the families, their rotation and scaling, the generation of the pattern segments and the XML
// form.
#include "entities/DXFConvHatchPattern.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "entities/DXFConvBoundary.h"
#include "foundation/kvFunctionGeometry.h"

// Keeps the line families of a hatch pattern, turns and scales them in place, and cuts them into
// the segments that are drawn. GeneratePatternLines passes the families in order to one
// TPatternGenerator: Layout spreads a family's parallel lines over the box, ClipHatchLine finds
// where they cross the boundaries, and CutDashes splits the inside pieces into dashes, each
// segment being two points appended to the caller's list. The clock start, the memory sum and the
// hatch style carry over from family to family, and a passed limit ends the run by an exception.
// FAngle and FScale record what the families already contain, so DoAngle and DoScale apply only
// the difference.
KV_IMPLEMENT_CLASS(TkvCADHatchPatternData, TkvDXFEntity)

uint32_t HatchSystemTicks()
{
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; only differences of
  // two readings mean anything, which is how CheckTime uses them.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

namespace {

constexpr double kHalfPi = std::numbers::pi / 2;
// Work between two readings of the clock inside one long cut.
constexpr int kStepsPerClockReading = 1 << 16;

double Distance(const TF2DPoint& A, const TF2DPoint& B) { return std::hypot(A.X - B.X, A.Y - B.Y); }

// Copies field by field and gives the copy its own dash list, so that scaling or flipping one
// family cannot change the other. A field added to the family must be added here too, or copies
// lose it.
std::unique_ptr<TkvHatchPatternData> CopyFamily(const TkvHatchPatternData& ASource)
{
  auto copy = std::make_unique<TkvHatchPatternData>();
  copy->LineAngle = ASource.LineAngle;
  copy->BaseP = ASource.BaseP;
  copy->Offset = ASource.Offset;
  copy->DashNum = ASource.DashNum;
  copy->IsDash = ASource.IsDash;
  if (ASource.Lines) copy->Lines = std::make_unique<TkvDoubleList>(*ASource.Lines);
  return copy;
}

// One laid-out pattern line, with the point its dash phase is measured from.
struct THatchLine {
  // Origin is a point on the full, unclipped line. Clipping replaces Start and End but keeps
  // Origin, so the dashes of all pieces of one line stay in step across the gaps between them.
  TF2DPoint Start, End, Origin;
};

// The generation over one hatch (see the header).
class TPatternGenerator {
public:
  TPatternGenerator(TFPointList& AParsed, TkvHatchBoundaries ABoundaries, const TFRect& ABox,
                    const TkvHatchClock& AClock, int AMaxRepeats)
      : FParsed(AParsed), FBoundaries(ABoundaries), FBox(ABox),
        FClock(AClock ? AClock : TkvHatchClock(HatchSystemTicks)), FMaxRepeats(AMaxRepeats)
  {
    // Read once per generator and not per family, so the time limit covers the whole hatch.
    FStart = FClock();
  }

  // Layout, clipping and dashing run in this order for one family. AStyle enters with the style
  // left by the families before and leaves updated by this one's direction.
  void Family(TkvHatchPatternData& AFamily, TkvHatchStyle& AStyle)
  {
    FLines.clear();
    Layout(AFamily, AStyle);
    // The inside pieces, each keeping its line's origin.
    std::vector<THatchLine> pieces;
    std::vector<TF2DPoint> crossings;
    for (const THatchLine& line : FLines) {
      crossings.clear();
      const TF2DPoint ends[2] = {line.Start, line.End};
      ClipHatchLine(FBoundaries, ends, crossings);
      CheckTime();
      // The memory sum counts estimated bytes of work done and is never lowered, not even when the
      // line list is emptied.
      AddMemory(48 * static_cast<int64_t>(crossings.size()) + 4);
      // Crossings are taken two by two as the entry and exit of an inside piece; a last one
      // without a partner is dropped.
      for (size_t i = 0; i + 1 < crossings.size(); i += 2)
        pieces.push_back({crossings[i], crossings[i + 1], line.Origin});
    }
    FLines.clear();

    TkvDoubleList* dashes = AFamily.Lines.get();
    if (!AFamily.IsDash || !dashes || dashes->Count() < 2) {
      for (const THatchLine& piece : pieces) {
        // Without at least two dash entries the pieces go out whole. These points bypass the
        // memory sum; CheckPoints counts them once the family is done.
        FParsed.Add(F2DPointTo3D(piece.Start));
        FParsed.Add(F2DPointTo3D(piece.End));
      }
      return;
    }
    if (pieces.empty()) return;
    // Families pointing into the lower half-turn walk their dash entries backwards; the stored order comes back
    // however the family ends.
    const bool reversed = AFamily.LineAngle - 360 * std::floor(AFamily.LineAngle / 360) >= 180;
    // The angle is first brought into 0 up to 360: -90 becomes 270 and flips the list, 360 becomes
    // 0 and does not. The flip changes the family's own list, so every way out below must undo it.
    if (reversed) dashes->Flip();
    try {
      // Clearing the lowest bit drops the last entry of an odd list: 5 entries give 4, so dashes
      // and gaps pair up when the walk wraps round.
      const int k = dashes->Count() & ~1;
      FDashes.assign(dashes->List(), dashes->List() + k);
      // Gaps are negative entries, so the period is the sum of magnitudes: 0.5 and -0.25 give
      // 0.75. CutDashes reads FDashes and this length, so both must be set before the loop over
      // the pieces.
      FPatternLength = 0;
      for (double w : FDashes) FPatternLength += std::fabs(w);
      for (const THatchLine& piece : pieces) {
        CutDashes(piece);
        CheckTime();
      }
    } catch (...) {
      // CutDashes and CheckTime can throw a limit exception; without this flip the family would
      // keep its entries reversed for the next generation.
      if (reversed) dashes->Flip();
      throw;
    }
    if (reversed) dashes->Flip();
  }

  // After every family, also one left by an exception.
  void CheckPoints() const
  {
    if (FParsed.Count() > HatchPointsLimit) throw EkvLimitMemoryUsesException(u"Hatch Memory Limit");
  }

private:
  void AddMemory(int64_t ABytes)
  {
    FMemory += ABytes;
    if (FMemory > HatchMemoryLimit) throw EkvLimitMemoryUsesException(u"Hatch Memory Limit");
  }

  void CheckTime() const
  {
    // Unsigned subtraction survives the wrap of the counter: a start of 4294967290 and a reading
    // of 10 give 16 ms.
    if (static_cast<uint32_t>(FClock() - FStart) > HatchTimeLimit)
      throw EkvLimitTimeUsesException(u"Hatch Time Limit");
  }

  void AddLine(const TF2DPoint& AStart, const TF2DPoint& AEnd, const TF2DPoint& AOrigin)
  {
    AddMemory(52);
    FLines.push_back({AStart, AEnd, AOrigin});
  }

  // Lays out the family's lines over the box and updates the hatch style by their direction.
  void Layout(const TkvHatchPatternData& AFamily, TkvHatchStyle& AStyle)
  {
    const double left = FBox.Left, top = FBox.Top, right = FBox.Right, bottom = FBox.Bottom;
    // A box without width or height gives no lines and leaves the hatch style as it was. Top is
    // the larger Y here.
    if (top == bottom || left == right) return;
    const double a = DegreesToRadians(AFamily.LineAngle);
    const double t = std::tan(a);
    TF2DPoint p{AFamily.BaseP.X, AFamily.BaseP.Y};
    const TF2DPoint o{AFamily.Offset.X, AFamily.Offset.Y};
    const bool halfPi = std::fabs(a - kHalfPi) <= 1e-6;
    // No lines for an offset along the lines, or none at all.
    if (o.X != 0 && !halfPi && std::fabs(o.Y / o.X - t) < 1e-5) return;
    if (o.X == 0 && halfPi) return;
    // A zero offset would make the division by the offset's length below meaningless, and the line
    // walks would never advance.
    if (o.X == 0 && o.Y == 0) return;

    // R: where the offset line through P meets the pattern line through the corner (Left, Top).
    TF2DPoint r;
    if (halfPi) {
      // The offset line through P, taken at X = left. With P (1, 2), offset (2, 1) and left 5 this
      // gives Y = 2.5 + 2 - 0.5 = 4.
      r = {left, o.Y * left / o.X + p.Y - p.X * o.Y / o.X};
    } else {
      const double k = top - t * left;
      r.X = o.X == 0 ? left : (p.Y - p.X * o.Y / o.X - k) / (t - o.Y / o.X);
      r.Y = t * r.X + k;
    }
    // P moves by whole offsets towards R.
    const double n = std::trunc(Distance(r, p) / std::hypot(o.X, o.Y));
    // The sign is chosen per coordinate so that the move goes towards R whichever way the offset
    // points: with R 10 to the right, O.X = -3 and n = 3, the product is negative and P.X grows by
    // 9. Whole offsets keep P on a line of the family.
    p.X += (r.X - p.X) * o.X > 0 ? n * o.X : -n * o.X;
    p.Y += (r.Y - p.Y) * o.Y > 0 ? n * o.Y : -n * o.Y;
    // The dash phase: P moves along the line by whole pattern lengths to the side of the corner.
    const TF2DPoint corner{left, top};
    double length = 0;
    if (AFamily.Lines)
      for (int i = 0; i < AFamily.Lines->Count(); ++i) length += std::fabs(AFamily.Lines->List()[i]);
    const double step = length != 0 ? std::trunc(Distance(corner, r) / length) * length : Distance(r, p);
    const double c = std::cos(a), s = std::sin(a);
    const TF2DPoint plus{p.X + step * c, p.Y + step * s}, minus{p.X - step * c, p.Y - step * s};
    // The step was measured without a direction, so both sides are tried and the one nearer the
    // corner is kept. With a distance of 10 and a pattern length of 3 the step is 9, which leaves
    // the dash phase unchanged.
    p = Distance(plus, corner) < Distance(minus, corner) ? plus : minus;

    if (std::fabs(c) < 0.001) {
      // The style combines with the one left by the family before: vertical after horizontal gives
      // hsCross, but a further vertical family finds hsCross and sets hsVertical again. The order
      // of the families therefore decides the answer. The diagonal cases work the same way.
      AStyle = AStyle == hsHorizontal ? hsCross : hsVertical;
      AxisLines(true, p, o);
    } else if (std::fabs(s) < 0.001) {
      AStyle = AStyle == hsVertical ? hsCross : hsHorizontal;
      AxisLines(false, p, o);
    } else if ((c > 0) == (s > 0)) {
      // Sine and cosine of equal sign mean a rising line, such as 45 or 225 degrees; 135 and 315
      // degrees are falling.
      AStyle = AStyle == hsBDiagonal ? hsDiagCross : hsFDiagonal;
      SlantedLines(true, t, p, o);
    } else {
      AStyle = AStyle == hsFDiagonal ? hsDiagCross : hsBDiagonal;
      SlantedLines(false, t, p, o);
    }
  }

  // Vertical lines (across X) or horizontal ones (across Y), from the far side of the box back to its near side.
  void AxisLines(bool AVertical, const TF2DPoint& P, const TF2DPoint& O)
  {
    const double oa = AVertical ? O.X : O.Y;
    // Below this spacing the walk would hardly move, or not at all, and could not reach the near
    // side.
    if (std::fabs(oa) <= 1e-6) return;
    const double da = AVertical ? std::fabs(O.X) : std::fabs(O.Y);
    const double db = AVertical ? std::fabs(O.Y) : std::fabs(O.X);
    // Keeps the step of (ua, ub) equal to plus or minus the whole offset, so the dash phase shifts
    // correctly from line to line: for O = (2, -1) each step is -2 in X and +1 in Y, which is -O.
    const double g = O.X * O.Y < 0 ? -1 : 1;
    const double lo = AVertical ? FBox.Left : FBox.Bottom;
    const double hi = AVertical ? FBox.Right : FBox.Top;
    const double pa = AVertical ? P.X : P.Y, pb = AVertical ? P.Y : P.X;
    // With hi = 10, pa = 1 and da = 2, n is 3: vertical lines start at 1 + 6 * 2 = 13, horizontal
    // ones at 1 + 5 * 2 = 11. Neither start skips a line below hi, and clipping removes those
    // outside.
    const double n = std::ceil((hi - pa) / (2 * da));
    const double j = AVertical ? 2 * n : 2 * n - 1;
    double ua = pa + j * da, ub = pb + j * g * db;
    while (ua >= lo) {
      if (AVertical) AddLine({ua, FBox.Bottom}, {ua, FBox.Top}, {ua, ub});
      else AddLine({FBox.Left, ua}, {FBox.Right, ua}, {ub, ua});
      ua -= da;
      ub -= g * db;
    }
  }

  // Slanted lines from y = Bottom to y = Top (rising) or from Top to Bottom (falling); a line's start is its left
  // end. The lines through P, P + O, ... are taken while they reach into the box, then P - O, P - 2O, ...
  void SlantedLines(bool ARising, double T, const TF2DPoint& P, const TF2DPoint& O)
  {
    const double ys = ARising ? FBox.Bottom : FBox.Top, ye = ARising ? FBox.Top : FBox.Bottom;
    // Tells whether adding O moves a line to the right, by the sign of O.X - O.Y / T. Multiplying
    // by T turns the comparison round for falling lines, where T is negative. T = 1 with O = (1,
    // 0) gives 1 > 0, so to the right.
    const bool toRight = ARising ? O.X * T > O.Y : O.X * T < O.Y;
    const auto line = [&](const TF2DPoint& q, TF2DPoint& start, TF2DPoint& end) {
      start = {q.X + (ys - q.Y) / T, ys};
      end = {q.X + (ye - q.Y) / T, ye};
    };
    TF2DPoint q = P, start, end;
    for (;;) {
      line(q, start, end);
      // Only the side the walk is heading for is tested, so a walk that starts before the box
      // still crosses it. The negated form also ends the loop when a coordinate is not a number.
      if (!(toRight ? start.X < FBox.Right : end.X > FBox.Left)) break;
      AddLine(start, end, q);
      q = {q.X + O.X, q.Y + O.Y};
    }
    // Starts one offset back because the first loop has already dealt with the line through P.
    q = {P.X - O.X, P.Y - O.Y};
    for (;;) {
      line(q, start, end);
      if (!(toRight ? end.X > FBox.Left : start.X < FBox.Right)) break;
      AddLine(start, end, q);
      q = {q.X - O.X, q.Y - O.Y};
    }
  }

  // Cuts one inside piece into dashes by the entries FDashes (an even number of them) and appends the dashes.
  void CutDashes(const THatchLine& APiece)
  {
    TF2DPoint s = APiece.Start, e = APiece.End, q = APiece.Origin;
    const double lp = FPatternLength;
    const double len = Distance(s, e);
    // Too short, no pattern, or too many repetitions: the piece is drawn whole. (A length or pattern that is not a
    // number would keep the walk below from ever reaching the end.)
    if (len < 1e-4 || lp == 0 || len / lp > FMaxRepeats || !std::isfinite(len) || !std::isfinite(lp)) {
      Emit(s);
      Emit(e);
      return;
    }
    const double theta = s.X == e.X ? kHalfPi : std::atan((e.Y - s.Y) / (e.X - s.X));
    // The origin moves along the piece by whole pattern lengths so that it lies just before the piece.
    if (std::fabs(q.Y - s.Y) < 1e-6 && std::fabs(q.Y - e.Y) < 1e-6) {
      const double d = Distance(q, s.X < e.X ? s : e);
      // With lp = 3 and the piece's left end at 3, an origin at 10 is 7 away and moves back by 9
      // to 1, while an origin at -4 moves forward by 6 to 2. Both end up less than a period before
      // the piece.
      if (q.X > s.X || q.Y > e.Y) q.X -= (std::floor(d / lp) + 1) * lp;
      else q.X += std::floor(d / lp) * lp;
    } else {
      const double d = Distance(q, s.Y < e.Y ? s : e);
      const bool vertical = std::fabs(theta - kHalfPi) <= 1e-6;
      const double ct = std::cos(theta), st = std::sin(theta);
      // "Before" means below the lower end here. On a falling line theta is negative, so (ct, st)
      // points downwards and the signs are the reverse of those for a rising line.
      const bool falling = std::tan(theta) < 0;
      if (q.Y > s.Y || q.Y > e.Y) {
        const double j = (std::floor(d / lp) + 1) * lp;
        if (vertical) q.Y -= j;
        else if (falling) q = {q.X + j * ct, q.Y + j * st};
        else q = {q.X - j * ct, q.Y - j * st};
      } else {
        const double j = std::floor(d / lp) * lp;
        if (vertical) q.Y += j;
        else if (falling) q = {q.X - j * ct, q.Y - j * st};
        else q = {q.X + j * ct, q.Y + j * st};
      }
    }
    // The walk must start at the end nearer the origin, since d0 and all later positions are
    // measured away from it.
    if (Distance(q, s) > Distance(q, e)) std::swap(s, e);
    const double d0 = Distance(q, s);

    const std::vector<double>& w = FDashes;
    const int k = static_cast<int>(w.size());
    // Two neighbouring entries of the same sign form one dash or one gap, so no point is put
    // between them; the last entry is compared with the first. A zero entry never continues, so a
    // zero between two gaps gives two equal points, a dot.
    const auto continues = [&](int i) { return w[i] * w[(i + 1) % k] > 0; };
    const auto at = [&](double pos) { return TF2DPoint{s.X + (e.X - s.X) * pos / len, s.Y + (e.Y - s.Y) * pos / len}; };
    const size_t before = static_cast<size_t>(FParsed.Count());
    // The clock is read once per kStepsPerClockReading entries, so a very long piece still meets
    // the time limit without a reading at each dash.
    int steps = 0;
    const auto step = [&] {
      if (++steps == kStepsPerClockReading) {
        steps = 0;
        CheckTime();
      }
    };

    double pos = 0;
    bool done = false;
    // The phase: the entry the origin's distance falls into, then the rest of that period.
    if (IsNearlyEqualRel(d0, lp, 1e-15)) {
      // The origin lies a full period back, so the piece begins exactly at the first entry and the
      // position stays 0.
      if (w[0] >= 0) Emit(s);
    } else {
      double sum = 0;
      int i = 0;
      while (i < k && !((sum += std::fabs(w[i])) >= d0)) ++i;
      if (i == k) return;
      if (w[i] >= 0) Emit(s);
      // What is left of the entry the piece starts in. With entries 2 and -1 and d0 = 2.5, the sum
      // reaches 3 in the gap: nothing is drawn at the start and the next dash begins at 0.5. The
      // first pass of the loop below must not add that entry again.
      pos = sum - d0;
      for (bool first = true; i < k; ++i, first = false) {
        if (!first) pos += std::fabs(w[i]);
        if (pos >= len) {
          if (w[i] >= 0) Emit(at(len));
          done = true;
          break;
        }
        if (!continues(i)) Emit(at(pos));
        step();
      }
    }
    // Whole periods up to the end of the piece.
    for (int i = 0; !done; i = (i + 1) % k) {
      pos += std::fabs(w[i]);
      // An entry ending within 1e-6 of the piece's end counts as reaching it, which avoids a
      // sliver of a dash there. A dash still open is closed at the end itself.
      if (std::fabs(pos - len) < 1e-6 || pos > len) {
        if (w[i] >= 0) Emit(at(len));
        break;
      }
      if (!continues(i)) Emit(at(pos));
      step();
    }
    // Dashes come in pairs of points; a piece never leaves half a dash behind.
    if ((static_cast<size_t>(FParsed.Count()) - before) % 2 != 0) FParsed.SetCount(FParsed.Count() - 1);
  }

  void Emit(const TF2DPoint& P)
  {
    AddMemory(24);
    FParsed.Add(F2DPointTo3D(P));
  }

  TFPointList& FParsed;
  TkvHatchBoundaries FBoundaries;
  TFRect FBox;
  TkvHatchClock FClock;
  int FMaxRepeats;
  uint32_t FStart = 0;
  // Estimated bytes used so far by the whole generation; see AddMemory.
  int64_t FMemory = 0;
  std::vector<THatchLine> FLines;
  // Dash entries of the family being cut, already in walking order; valid only while Family runs.
  std::vector<double> FDashes;
  double FPatternLength = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TkvCADHatchPatternData

TkvCADHatchPatternData::~TkvCADHatchPatternData() = default;

// The family stays owned by this object. Its address holds while families are added, since each is
// allocated separately, and ends with ClearPatterns.
PkvHatchPatternData TkvCADHatchPatternData::GetPattern(int AIndex) const
{
  if (AIndex < 0 || AIndex >= PatternCount()) plat::ListIndexError(AIndex);
  return FPatterns[static_cast<size_t>(AIndex)].get();
}

PkvHatchPatternData TkvCADHatchPatternData::AddPatternData(const TFPoint& ABasePoint, int ASign, double AAngle)
{
  auto family = std::make_unique<TkvHatchPatternData>();
  family->LineAngle = AAngle;
  family->BaseP = ABasePoint;
  // A starting offset only, (1, -1, 0) for a sign of -1; the returned pointer lets the caller
  // change it and add dashes.
  family->Offset = {1, double(ASign), 0};
  FPatterns.push_back(std::move(family));
  return FPatterns.back().get();
}

// The angle and scale must go back to 0 and 1 together with the families, because DoAngle and
// DoScale work from the stored values and would otherwise turn or scale new families by a wrong
// difference.
void TkvCADHatchPatternData::ClearPatterns(bool AClearCapacity)
{
  FAngle = 0;
  FName.clear();
  FScale = 1;
  FDoubled = false;
  FPatterns.clear();
  if (AClearCapacity) FPatterns.shrink_to_fit();
}

void TkvCADHatchPatternData::CopyPatterns(const TkvCADHatchPatternData* APatterns)
{
  // The families are appended to those already held, so a caller wanting a replacement clears
  // first, as AssignEntity does. Copying from itself would grow the list while it is being walked.
  if (!APatterns || APatterns == this) return;
  FName = APatterns->FName;
  FAngle = APatterns->FAngle;
  FScale = APatterns->FScale;
  FDoubled = APatterns->FDoubled;
  for (const auto& family : APatterns->FPatterns) FPatterns.push_back(CopyFamily(*family));
}

// Turns the families by a difference in degrees without touching FAngle, which DoAngle keeps. Base
// point and offset turn with the line angle, so the spacing and the dash shift between lines are
// preserved.
void TkvCADHatchPatternData::RotateLines(double ADelta)
{
  if (ADelta == 0) return;
  for (const auto& family : FPatterns) {
    family->LineAngle += ADelta;
    family->BaseP = RotatePointXY(family->BaseP, ADelta);
    family->Offset = RotatePointXY(family->Offset, ADelta);
  }
}

void TkvCADHatchPatternData::ScaleLines(double AFactor)
{
  if (AFactor == 1) return;
  for (const auto& family : FPatterns) {
    // Z is dropped to 0 here, but a factor of exactly 1 returns earlier and leaves the points
    // untouched.
    family->BaseP = {family->BaseP.X * AFactor, family->BaseP.Y * AFactor, 0};
    family->Offset = {family->Offset.X * AFactor, family->Offset.Y * AFactor, 0};
    if (family->IsDash && family->Lines)
      for (int i = 0; i < family->Lines->Count(); ++i) family->Lines->List()[i] *= AFactor;
  }
}

void TkvCADHatchPatternData::DoAngle(double AValue)
{
  double reduced = AValue;
  if (!ReduceAngle(reduced)) return;
  // Only the difference is applied: going from 30 to 45 turns the families by 15. When ReduceAngle
  // refuses the value, neither the families nor the stored angle change.
  RotateLines(reduced - FAngle);
  FAngle = reduced;
}

void TkvCADHatchPatternData::DoScale(double AValue)
{
  // From scale 2 to 3 the families grow by 1.5. A stored scale of 1e-6 or less is no usable
  // divisor, so the new value is applied as it is.
  ScaleLines(FScale > 1e-6 ? AValue / FScale : AValue);
  FScale = AValue;
}

// When a limit is passed the exception reaches the caller and AParsedLines keeps what was
// generated until then; the style is answered only by a complete run.
TkvHatchStyle TkvCADHatchPatternData::GeneratePatternLines(TFPointList& AParsedLines,
                                                           TkvHatchBoundaries ABoundaryPolylines, const TFRect& ABox,
                                                           TkvHatchStyle AHatchStyle, const TkvHatchClock& AClock,
                                                           int AMaxRepeats)
{
  AParsedLines.Clear();
  TPatternGenerator generator(AParsedLines, ABoundaryPolylines, ABox, AClock, AMaxRepeats);
  TkvHatchStyle style = AHatchStyle;
  for (const auto& family : FPatterns) {
    try {
      generator.Family(*family, style);
    } catch (...) {
      // If the list is also over the point limit, this throws the memory exception in place of the
      // one caught.
      generator.CheckPoints();
      throw;
    }
    generator.CheckPoints();
  }
  return style;
}

void TkvCADHatchPatternData::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFEntity::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvCADHatchPatternData*>(ASource); source && source != this) {
    // CopyPatterns only appends, so the old families must go first; the test against this above
    // keeps a self-assignment from emptying the pattern.
    ClearPatterns();
    CopyPatterns(source);
  }
}

void TkvCADHatchPatternData::ReleaseReferences()
{
  TkvDXFEntity::ReleaseReferences();
  ClearPatterns();
}

void TkvCADHatchPatternData::FreeOwnedParts()
{
  TkvDXFEntity::FreeOwnedParts();
  ClearPatterns();
}

// ---------------------------------------------------------------------------------------------------------------
// XML

int TkvCADHatchPatternData::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFEntity::WriteXMLProperties(ANode, AMode);
  XMLWriteStr(ANode, u"Name", FName, AMode);
  XMLWriteDouble(ANode, u"Angle", FAngle, AMode);
  XMLWriteDouble(ANode, u"Scale", FScale, AMode);
  if (!ANode) return 0;
  if (XMLHelpMode(AMode)) {
    // Help mode shows one empty element in place of the families. The spelling of the name is part
    // of the format, since ReadXMLProperty looks for the same one.
    ANode->AddChildNV(u"Pattren", UnicodeString());
    return 0;
  }
  for (const auto& family : FPatterns) {
    TkvNode* node = ANode->AddChildNV(u"Pattren", UnicodeString());
    XMLWriteDouble(node, u"LineAngle", family->LineAngle, AMode);
    XMLWritePoint(node, u"BasePoint", family->BaseP, AMode);
    XMLWritePoint(node, u"Offset", family->Offset, AMode);
    // The attribute holds IsDash, so true stands for a dashed family despite its name; the reader
    // maps it back the same way.
    XMLWriteBool(node, u"IsSolid", family->IsDash, AMode);
    // This is the stored DashNum, which need not equal the length of the dash list; the true
    // length is written on the "Lines" element.
    XMLWriteInt(node, u"Count", family->DashNum, AMode);
    if (family->Lines && family->Lines->Count() > 0) {
      TkvNode* lines = node->AddChildNV(u"Lines", UnicodeString());
      XMLWriteInt(lines, u"Count", family->Lines->Count(), AMode);
      for (int i = 0; i < family->Lines->Count(); ++i)
        XMLWriteDouble(lines->AddChildNV(u"Dash", UnicodeString()), u"Value", family->Lines->List()[i], AMode);
    }
  }
  return 0;
}

int TkvCADHatchPatternData::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode,
                                            IkvResultNode* AResult, bool AIsChild)
{
  if (!AIsChild) {
    // Angle and scale are stored directly and not through DoAngle and DoScale, because the
    // families are written already turned and scaled and would otherwise be changed twice.
    if (IsXMLProperty(AId, u"Name")) FName = ANode->ValueAsStr();
    else if (IsXMLProperty(AId, u"Angle")) FAngle = XMLReadDouble(ANode);
    else if (IsXMLProperty(AId, u"Scale")) FScale = XMLReadDouble(ANode);
    else return TkvDXFEntity::ReadXMLProperty(AId, ANode, AResult, AIsChild);
    return 0;
  }
  if (!IsXMLProperty(AId, u"Pattren")) return TkvDXFEntity::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  auto family = std::make_unique<TkvHatchPatternData>();
  // Attributes may come in any order; an unknown one is reported as an error and reading goes on
  // with the next.
  for (int i = 0; i < ANode->GetAttributeNodesCount(); ++i) {
    TkvNodeSample* a = ANode->GetAttribNode(i);
    if (!a) continue;
    const UnicodeString name = a->GetName();
    if (SameText(name, u"LineAngle")) family->LineAngle = XMLReadDouble(a);
    else if (SameText(name, u"BasePoint")) family->BaseP = XMLReadPoint(a);
    else if (SameText(name, u"Offset")) family->Offset = XMLReadPoint(a);
    else if (SameText(name, u"IsSolid")) XMLReadBoolInto(a, AResult, [&](bool v) { family->IsDash = v; });
    else if (SameText(name, u"Count")) family->DashNum = XMLReadInt(a);
    else AddXMLError(XMLErrorNode(AResult), 0, 0, a);
  }
  for (int i = 0; i < ANode->GetChildNodesCount(); ++i) {
    TkvNodeSample* lines = ANode->GetChildNode(i);
    if (!lines || lines->GetNodeType() != ntElement || !SameText(lines->GetName(), u"Lines")) continue;
    const int children = lines->GetChildNodesCount();
    // A further "Lines" element replaces the list read from the one before.
    family->Lines = std::make_unique<TkvDoubleList>();
    // The family's "Count" is a capacity hint, never more than the elements present.
    family->Lines->SetCapacity(std::clamp(family->DashNum, 0, children));
    for (int j = 0; j < children; ++j) {
      TkvNodeSample* dash = lines->GetChildNode(j);
      if (!dash || dash->GetNodeType() != ntElement || !SameText(dash->GetName(), u"Dash")) continue;
      // The first attribute is taken as the value whatever its name; a "Dash" without attributes
      // adds no entry.
      if (TkvNodeSample* value = dash->GetAttribNode(0)) family->Lines->Add(XMLReadDouble(value));
    }
  }
  // Each "Pattren" element adds one family after those already held, so file order is drawing
  // order.
  FPatterns.push_back(std::move(family));
  return 0;
}
