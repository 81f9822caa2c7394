// The generated blocks of dimensions: what the fit of text and arrows decides. The line properties and the shaping of
// the dimension line halves per fit mode, the text placed outside with a leader line, the text lifted off the line
// (DIMTAD), the arrows and end strokes, and the extension rule.
#include <algorithm>
#include <cmath>

#include "document/kvLines.h"
#include "entities/DXFConvArrows.h"
#include "entities/DXFConvDimBlocks.h"
#include "entities/DXFConvDimBlocksImpl.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvText.h"

namespace dimblocks {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Deg15 = Pi / 12;


double Distance(const TFPoint& P, const TFPoint& Q) { return VectorLength(SubtractPoint(P, Q)); }

bool IsDistinct(const TSegment& S) { return Distance(S.Start, S.End) > 1e-9; }

TFPoint UnitDirection(const TSegment& S)
{
  const double angle = DirectionAngle(SubtractPoint(S.End, S.Start));
  return FPointXY(std::cos(angle), std::sin(angle));
}

// The angle of a direction against the X axis, 0 .. pi/2, as the leader's rules measure it.
double SlopeAngle(const TFPoint& ADelta)
{
  if (std::fabs(ADelta.X) >= 1e-6) return std::atan(std::fabs(ADelta.Y / ADelta.X));
  const double length = VectorLength(ADelta);
  if (length <= 1e-6) return 0;
  return SafeArcSin(std::fabs(ADelta.Y) / length);
}

// Whether P lies on or above the line of S as the drawing is viewed (tolerance 1e-6); for a vertical line, "above"
// is its left side, where text reading upwards stands above it.
bool IsOnOrAbove(const TSegment& S, const TFPoint& P)
{
  const double dx = S.End.X - S.Start.X, dy = S.End.Y - S.Start.Y;
  TFPoint normal = FPointXY(-1, 0);
  if (std::fabs(dx) > 1e-6) {
    const double length = std::hypot(dx, dy);
    normal = FPointXY(-dy / length, dx / length);
    if (normal.Y < 0) normal = NegatePoint(normal);
  }
  return DotProduct(SubtractPoint(P, S.Start), normal) >= -1e-6;
}

}  // namespace

void TGenerator::ApplyLineProperties()
{
  Lines[L2]->SetVisibility(!D->GetDIMSD1());
  Lines[L3]->SetVisibility(!D->GetDIMSD2());
  // DIMSE1 hides the extension line at LinDefPoint2 (L0), DIMSE2 the one at LinDefPoint1.
  Lines[L0]->SetVisibility(!D->GetDIMSE1());
  Lines[L1]->SetVisibility(!D->GetDIMSE2());
  for (const int i : {L2, L3}) {
    Lines[i]->SetColorCAD(D->GetDIMCLRD());
    Lines[i]->SetLineWeight(D->GetDIMLWD());
  }
  for (const int i : {L0, L1}) {
    Lines[i]->SetColorCAD(D->GetDIMCLRE());
    Lines[i]->SetLineWeight(D->GetDIMLWE());
  }
}

void TGenerator::ApplyFitMode(int AMode)
{
  ApplyLineProperties();
  switch (AMode) {
    case 1:
      if (n < 2) {
        // The text does not cross the dimension line (placed off it by the user): the line is drawn unbroken. (Ending
        // both halves at their starts would leave the dimension without a line.)
        L[L2].End = L[L3].Start;
        L[L3].End = L[L3].Start;
        break;
      }
      // The crossing nearer to L2's start ends L2 (I2 on a tie), the other ends L3: the text breaks the line.
      if (Distance(I1, L[L2].Start) < Distance(I2, L[L2].Start)) {
        L[L2].End = I1;
        L[L3].End = I2;
      } else {
        L[L2].End = I2;
        L[L3].End = I1;
      }
      break;
    case 2:
      PlaceTextOutside(true);
      L[L2].End = L[L3].Start;
      L[L3].End = L[L2].Start;
      break;
    default:
      ArrowsOutside = true;
      std::swap(L[L2].Start, L[L3].Start);
      L[L2].End = L[L2].Start;
      L[L3].End = L[L3].Start;
      if (AMode == 4 && Ell - (2 * g + W) < g && Flags != 129) PlaceTextOutside(false);
      break;
  }
}

TkvDXFLine* TGenerator::NewLeaderLine(const TFPoint& AStart)
{
  auto* line = new TkvDXFLine();
  line->SetColorCAD(ColorCADByBlock);
  line->SetPoint(AStart);
  Doc->DoCreate(line);
  return line;
}

void TGenerator::AddLeaderLine(TObjectPtr<TkvDXFLine>& ALine, bool AVisible)
{
  Doc->Loads(ALine.get());
  ALine->SetVisibility(AVisible);
  if (Block->AddEntity(ALine.get()) >= 0) ALine.release();
}

void TGenerator::PlaceTextOutside(bool AShort)
{
  ThetaD = 0;
  const TFPoint middle = D->GetMiddlePoint();
  const TFPoint reference = Flags < 128 ? D->GetDefPoint() : middle;
  const bool atL2 = Distance(L[L2].Start, reference) <= Distance(L[L3].Start, reference);
  const TFPoint F = atL2 ? L[L2].Start : L[L3].Start;
  const TFPoint E = atL2 ? L[L3].Start : L[L2].Start;
  const bool visible = Lines[atL2 ? L2 : L3]->GetVisibility();
  TObjectPtr<TkvDXFLine> leader(NewLeaderLine(F));
  TFPoint leaderEnd{};
  const double alpha = SlopeAngle(SubtractPoint(E, F));
  const double s = F.X <= E.X ? -1 : 1;  // away from E

  if (Flags == 129) {
    const double side = F.X <= middle.X ? -1 : 1;
    TObjectPtr<TkvDXFLine> landing(NewLeaderLine({F.X + (w / 2 + g) * side, F.Y, F.Z}));
    TFPoint landingStart = landing->GetPoint();
    TFPoint landingEnd = FPointXY(0, landingStart.Y);
    if (alpha >= Deg15) {
      // The landing line ends on the line E-F at its own height; the leader runs there.
      const double dy = E.Y - F.Y;
      landingEnd.X = std::fabs(dy) > 1e-12 ? F.X + (E.X - F.X) * (landingStart.Y - F.Y) / dy : F.X;
      leaderEnd = landingEnd;
      landingStart.X = landingEnd.X - side * a;
      PT = landingStart;
      if (landingStart.X <= landingEnd.X)
        PT.X -= g + w;
      else
        PT.X += g;
    } else {
      leaderEnd = middle;
      if (Distance(leaderEnd, F) > a + g) leaderEnd.X += F.X <= E.X ? w / 2 : -w / 2;
      const double rise = std::sin(alpha) * ((AShort ? 1 : 0) * a + a);
      leaderEnd.Y += F.Y <= E.Y ? rise : -rise;
      landingStart = F;
      landingEnd = F;
      PT = leaderEnd;
      PT.X = leaderEnd.X <= F.X ? leaderEnd.X - side * g - w / 2 : leaderEnd.X - side * a;
    }
    landing->SetPoint(landingStart);
    landing->SetPoint1(landingEnd);
    HasLanding = IsDistinct({landingStart, landingEnd});
    AddLeaderLine(landing, visible);
  } else {
    const double q = AShort ? 1 : 2;
    leaderEnd = FPointXY(F.X + std::cos(alpha) * s * a * q, F.Y + (F.Y <= E.Y ? -1 : 1) * std::sin(alpha) * a * q);
    if (alpha <= Deg15) {
      PT = leaderEnd;
      PT.X = leaderEnd.X + s * g;
    } else {
      TObjectPtr<TkvDXFLine> landing(NewLeaderLine(leaderEnd));
      landing->SetPoint1(FPointXY(leaderEnd.X + s * a, leaderEnd.Y));
      PT = FPointXY(landing->GetPoint1().X + s * g, leaderEnd.Y);
      HasLanding = true;
      AddLeaderLine(landing, visible);
    }
    // The text stands beyond the leader's end, on the side away from the dimension line: to the left of the end it
    // ends there (g before the end) instead of starting there over its own leader.
    if (PT.X < leaderEnd.X) PT.X -= w;
  }
  leader->SetPoint1(leaderEnd);
  HasLeader = true;
  Leader = {F, leaderEnd};
  AddLeaderLine(leader, visible);
  PT.Y -= h / 2;
  PlaceText();
}

void TGenerator::ApplyTextAbove(int AMode)
{
  if (AMode == 1 || AMode == 3)
    TextAboveOnLine(AMode);
  else if (HasLeader)
    TextAboveLeader();
}

void TGenerator::TextAboveOnLine(int AMode)
{
  // The lift direction: along an extension line (from the measured point out), else across the dimension line.
  TFPoint beta;
  if (IsDistinct(L[L0])) {
    beta = UnitDirection(L[L0]);
  } else if (IsDistinct(L[L1])) {
    beta = UnitDirection(L[L1]);
  } else {
    const TFPoint along = UnitDirection(L[L2]);
    beta = FPointXY(along.Y, -along.X);
  }
  const TSegment reference = IsDistinct(L[L2]) ? L[L2] : IsDistinct(L[L3]) ? L[L3] : TSegment{L[L0].End, L[L1].End};
  double side = 1;
  if (D->GetTextPosVert() == pvAbove) {
    double length = Distance(reference.Start, reference.End);
    if (!(length > 1e-6)) length = 1024;
    side = IsOnOrAbove(reference, SumFPoints(reference.Start, ScalePoint(beta, length))) ? 1 : -1;
  }
  PlaceText();
  const double lift = LargestCornerDistance(reference.Start, reference.End);
  PT = SumFPoints(PT, ScalePoint(beta, side * lift));
  PlaceText();
  if (AMode == 1) {
    L[L2].End = L[L3].Start;
    L[L3].End = L[L3].Start;
  }
}

void TGenerator::TextAboveLeader()
{
  double side = 1;
  if (D->GetTextPosVert() == pvOutSide) {
    // Away from the measured points: the direction of the extension lines.
    const TSegment& extension = IsDistinct(L[L0]) ? L[L0] : L[L1];
    if (extension.End.Y - extension.Start.Y < -1e-9) side = -1;
  }
  PlaceText();
  double lift = 0;
  for (const TFPoint& corner : {A, B, C, Dq}) lift = std::max(lift, std::fabs(corner.Y - Leader.End.Y));
  PT.Y += side * (lift + g);
  PlaceText();
}

double TGenerator::LargestCornerDistance(const TFPoint& AFrom, const TFPoint& ATo) const
{
  double largest = 0;
  for (const TFPoint& corner : {A, B, C, Dq})
    largest = std::max(largest, PointDistanceXY(corner, FootOnLine(corner, AFrom, ATo)));
  return largest;
}

void TGenerator::InsertArrows()
{
  const TFPoint p1 = D->GetLinDefPoint1();
  const bool firstAtL3 = Distance(L[L3].Start, p1) <= Distance(L[L2].Start, p1);
  const TFPoint S0 = firstAtL3 ? L[L3].Start : L[L2].Start;
  const TFPoint S1 = firstAtL3 ? L[L2].Start : L[L3].Start;
  const bool visibleAtL2 = !D->GetDIMSD1(), visibleAtL3 = !D->GetDIMSD2();
  const bool visible0 = firstAtL3 ? visibleAtL3 : visibleAtL2;
  const bool visible1 = firstAtL3 ? visibleAtL2 : visibleAtL3;

  const TFPoint delta = SubtractPoint(S0, S1);
  double phi = 0;
  if (std::fabs(delta.X) >= 1e-6)
    phi = std::atan(delta.Y / delta.X);
  else if (VectorLength(delta) > 1e-6)
    phi = SafeArcSin(delta.Y / VectorLength(delta));
  if (delta.X < 0 && !ArrowsOutside) phi += Pi;
  const double angle = RadiansToDegrees(phi);

  const auto insert = [this](TkvDXFBlock* ABlock, const TFPoint& APoint, double AAngle, double AScale, bool AVisible) {
    TObjectPtr<TkvDXFInsert> arrow(new TkvDXFInsert());
    Doc->DoCreate(arrow.get());
    arrow->SetBlock(ABlock);
    arrow->SetColorCAD(D->GetDIMCLRD());
    arrow->SetLineWeight(D->GetDIMLWD());
    arrow->SetPoint(APoint);
    arrow->SetVisibility(AVisible);
    arrow->SetAngle(AAngle);
    arrow->SetScale({AScale, AScale, AScale});
    Doc->Loads(arrow.get());
    if (Block->AddEntity(arrow.get()) >= 0) arrow.release();
  };
  // The block named after the kind in effect: user blocks given by name are not inserted (kind 19 draws the
  // generated "_USERARROW"), and a kind outside the name table draws the closed filled head.
  const auto arrowBlock = [this](int AKind) {
    const int kind = ArrowBlockName(AKind).empty() ? 0 : AKind;
    return ArrowBlock(Doc, ArrowBlockName(kind), kind);
  };
  TkvDXFDimensionProperties* set = D->GetDimensionProperties();
  insert(arrowBlock(set->GetArrow1Kind()), S0, angle, a, visible0);
  insert(arrowBlock(set->GetArrow2Kind()), S1, angle + 180, a, visible1);
  if (Flags < 128) {
    TkvDXFBlock* stroke = ClosedFilledLineBlock(Doc);
    insert(stroke, S0, angle + 180, e, visible0);
    insert(stroke, S1, angle + 180, e, visible1);
  }
}

void TGenerator::ApplyExtensionRule(int AFirst, int ALast, const TSegment& AReference)
{
  const double d = Distance(AReference.Start, AReference.End);
  double sine = 1.0;
  if (d > 1e-6) sine = std::clamp((AReference.End.Y - AReference.Start.Y) / d, -1.0, 1.0);
  const double cosine = std::sqrt(std::max(0.0, 1 - sine * sine));
  for (int i = AFirst; i <= ALast; ++i) {
    TSegment& line = L[i];
    line.Start.Y += sine * o;
    line.End.Y += sine * e;
    const double toward = line.Start.X <= line.End.X ? 1 : -1;
    line.Start.X += toward * cosine * o;
    line.End.X += toward * cosine * e;
  }
}

void TGenerator::ShiftBesideText()
{
  // The dimension line moves along the extension lines, away from the measured points, by the text width in X.
  const TSegment& extension = L[L1];
  const double length = Distance(extension.Start, extension.End);
  const double dx = extension.End.X - extension.Start.X, dy = extension.End.Y - extension.Start.Y;
  if (length <= 1e-6 || std::fabs(dx) <= 0.2) return;
  const double slope = std::fabs(std::tan(SafeArcSin((extension.Start.Y - extension.End.Y) / length)));
  const TFPoint shift = FPointXY(dx > 0 ? w : -w, dy > 0 ? slope * w : dy < 0 ? -slope * w : 0);
  L[L0].End = SumFPoints(L[L0].End, shift);
  L[L1].End = SumFPoints(L[L1].End, shift);
}

}  // namespace dimblocks
