// The generated blocks of radius, diameter, angular (two lines and three points) and ordinate dimensions.
#include <algorithm>
#include <cmath>

#include "entities/DXFConvDimBlocks.h"
#include "entities/DXFConvDimBlocksImpl.h"
#include "foundation/kvFunctionGeometry.h"

namespace dimblocks {

namespace {

// The counter-clockwise sweep from AFrom to ATo degrees, [0, 360).
double Sweep(double AFrom, double ATo)
{
  double s = std::fmod(ATo - AFrom, 360.0);
  if (s < 0) s += 360;
  return s;
}

}  // namespace

// Text beside a leader: the leader from the arrow tip along the radius (towards the text's side), a landing line
// at the text's height from where the leader meets it to a gap before the text when the text stands horizontal,
// and the text.
void TGenerator::LeaderText(const TFPoint& ATip, const TFPoint& ACentre, const TTextPiece& APiece,
                            const TFPoint& AMiddle)
{
  const TFPoint radial = Unit(Sub(ATip, ACentre), Unit(Sub(AMiddle, ATip), V2(1, 0)));
  const TFPoint u = Dot(Sub(AMiddle, ATip), radial) >= 0 ? radial : Mul(radial, -1);
  const bool outside = Len(Sub(AMiddle, ACentre)) > Len(Sub(ATip, ACentre));
  const double rotation = TextAngle(AngleOf(u), outside ? Toh : Tih);
  if (std::fabs(std::sin(DegreesToRadians(rotation))) < 1e-9 && std::fabs(u.Y) > 1e-9) {
    const double s = AMiddle.X >= ATip.X ? 1 : -1;
    const TFPoint landingEnd = V2(AMiddle.X - s * (APiece.Width / 2 + Gap), AMiddle.Y);
    TFPoint knee = Add(ATip, Mul(u, (AMiddle.Y - ATip.Y) / u.Y));
    if ((landingEnd.X - knee.X) * s < 0) knee = landingEnd;
    AddLine(Add(ATip, Mul(u, ArrowCut(1))), knee, false);
    AddLine(knee, landingEnd, false);
    AddText(APiece, AMiddle, rotation);
    AddArrow(ATip, AngleOf(Mul(u, -1)), 1);
    return;
  }
  const double reach = Dot(Sub(AMiddle, ATip), u) - HalfAlong(APiece, rotation, u);
  if (reach > ArrowCut(1)) AddLine(Add(ATip, Mul(u, ArrowCut(1))), Add(ATip, Mul(u, reach)), false);
  AddText(APiece, AMiddle, rotation);
  AddArrow(ATip, AngleOf(Mul(u, -1)), 1);
}

// Radius (centre: the definition point, the arc point: RadDefPoint) and diameter (the two ends of the diameter:
// RadDefPoint and the definition point). Text outside the circle stands beside a leader to the arc point; inside,
// the line runs from the text (the centre for a diameter's other end) to the arc point.
bool TGenerator::Radial(bool ADiameter)
{
  const TFPoint chord = D->GetRadDefPoint(), defPoint = D->GetDefPoint();
  if (!Finite(chord) || !Finite(defPoint)) return false;
  const TFPoint centre = ADiameter ? MidPoint(chord, defPoint) : defPoint;
  const double radius = Len(Sub(chord, centre));
  const TFPoint d = Unit(Sub(chord, centre), V2(1, 0));
  const TTextPiece piece = MeasureText(LinearValue(ADiameter ? 2 * radius : radius, ADiameter ? u"%%c" : u"R"));
  TFPoint middle = UserMiddle(piece, TextAngle(AngleOf(d), Toh));
  if (!UserText || !Finite(middle)) {
    // Beyond the arc point, past a leader of two arrow sizes.
    const TFPoint knee = Add(chord, Mul(d, 2 * Asz));
    const double s = d.X >= 0 ? 1 : -1;
    middle = Toh ? V2(knee.X + s * (Asz + Gap + piece.Width / 2), knee.Y)
                 : Add(knee, Mul(d, Gap + piece.Width / 2));
  }
  const bool outside = Len(Sub(middle, centre)) > radius;
  const bool horizontal = std::fabs(std::sin(DegreesToRadians(TextAngle(AngleOf(d), outside ? Toh : Tih)))) < 1e-9;
  // Horizontal text inside draws a leader to it too, unless it runs along the line.
  const bool acrossLine = horizontal && std::fabs(d.Y) > 1e-9;
  if (outside || acrossLine || radius <= Eps) {
    LeaderText(chord, centre, piece, middle);
    // A centre mark of DIMCEN where the line stays outside the circle.
    double scale = S->GetScale();
    if (!(scale > 0)) scale = 1;
    const double mark = std::fabs(S->GetSizeCenterMark()) * scale;
    if (outside && mark > 0 && std::isfinite(mark)) {
      AddLine(Sub(centre, V2(mark, 0)), Add(centre, V2(mark, 0)), false);
      AddLine(Sub(centre, V2(0, mark)), Add(centre, V2(0, mark)), false);
    }
  } else {
    const double rotation = TextAngle(AngleOf(d), Tih);
    const bool beside = Tad != 0 && std::fabs(std::sin(DegreesToRadians(rotation - AngleOf(d)))) < 1e-9;
    const TFPoint start = ADiameter ? defPoint : centre;
    const TFPoint end = Sub(chord, Mul(d, ArrowCut(1)));
    const double half = HalfAlong(piece, rotation, d);
    if (ADiameter) {
      const TFPoint from = Add(defPoint, Mul(d, ArrowCut(2)));
      AddBrokenLine(from, end, !beside && !piece.Empty, middle, half, true, true);
    } else {
      // From the text to the arc point: the text's near side, or its middle when it stands beside the line.
      const double t = Dot(Sub(middle, start), d);
      const TFPoint from = Add(start, Mul(d, beside ? t : t + half));
      if (Len(Sub(end, start)) > Dot(Sub(from, start), d)) AddLine(from, end, false);
    }
    AddText(piece, middle, rotation);
    AddArrow(chord, AngleOf(d), 1);
    if (ADiameter) AddArrow(defPoint, AngleOf(Mul(d, -1)), 2);
  }
  AddDefinitionPoint(chord);
  AddDefinitionPoint(defPoint);
  return true;
}

// The arc of an angular dimension with its text: the text in the middle of the arc, breaking it (or beside it by
// DIMTAD when it runs along the arc), or where the user put it; the arc's ends covered by closed arrows are cut.
void TGenerator::ArcWithText(const TFPoint& ACentre, double ARadius, double AStart, double AEnd,
                             const TTextPiece& APiece)
{
  const double sweep = Sweep(AStart, AEnd);
  const double mid = AStart + sweep / 2;
  const TFPoint radial = AtAngle(mid);
  const TFPoint tangent = Perp(radial);
  const double rotation = TextAngle(AngleOf(tangent), Tih);
  const bool beside = Tad != 0 && std::fabs(std::sin(DegreesToRadians(rotation - AngleOf(tangent)))) < 1e-9;
  TFPoint middle;
  if (UserText && Finite(D->GetMiddlePoint())) {
    middle = UserMiddle(APiece, rotation);
  } else {
    middle = Add(ACentre, Mul(radial, ARadius));
    // Above the arc as the text reads: towards the centre or away from it.
    if (beside) middle = Add(middle, Mul(Perp(AtAngle(rotation)), Gap + APiece.Height / 2));
  }
  const double arrowLength = ARadius * DegreesToRadians(sweep);
  const bool arrowsInside = arrowLength >= 2 * Asz;
  const double cut1 = arrowsInside ? RadiansToDegrees(ArrowCut(1) / ARadius) : 0;
  const double cut2 = arrowsInside ? RadiansToDegrees(ArrowCut(2) / ARadius) : 0;
  const double from = AStart + cut1, to = AEnd - cut2;
  // The text breaks the arc where it stands on it.
  const double onArc = std::fabs(Len(Sub(middle, ACentre)) - ARadius);
  const double textAt = AngleOf(Sub(middle, ACentre));
  const double half = RadiansToDegrees(HalfAlong(APiece, rotation, Perp(Unit(Sub(middle, ACentre), radial))) / ARadius);
  const bool breaks = !APiece.Empty && !beside && onArc < APiece.Height / 2 + Gap && Sweep(from, textAt) < Sweep(from, to);
  if (breaks && half * 2 < 360) {
    const double a = Sweep(from, textAt);
    if (a - half > 0) AddArc(ACentre, ARadius, from, from + a - half);
    if (a + half < Sweep(from, to)) AddArc(ACentre, ARadius, from + a + half, to);
  } else if (Sweep(from, to) > 0 && sweep > 0) {
    AddArc(ACentre, ARadius, from, to);
  }
  // The arrows: at the ends of the arc, pointing away from its inside (towards it when outside), along the chord
  // from the head's back on the arc to its tip.
  const TFPoint tip1 = Add(ACentre, Mul(AtAngle(AStart), ARadius)), tip2 = Add(ACentre, Mul(AtAngle(AEnd), ARadius));
  const double bend = RadiansToDegrees(std::min(1.0, Asz / (2 * ARadius)));
  const double turn = arrowsInside ? bend : -bend;
  const TFPoint clockwise1 = Mul(Perp(AtAngle(AStart + turn)), -1), counter2 = Perp(AtAngle(AEnd - turn));
  AddArrow(tip1, AngleOf(arrowsInside ? clockwise1 : Mul(clockwise1, -1)), 1);
  AddArrow(tip2, AngleOf(arrowsInside ? counter2 : Mul(counter2, -1)), 2);
  AddText(APiece, middle, rotation);
}

namespace {

// An extension line of an angular dimension along the ray from ACentre in direction U (unit), from the measured
// segment's nearer end (APoint, and a second point AOther on it, or none) to the arc at ARadius: nothing where the
// arc meets the segment itself.
struct TRayExtension {
  bool Draw = false;
  TFPoint From{}, To{};
};

TRayExtension RayExtension(const TFPoint& ACentre, const TFPoint& U, double ARadius, const TFPoint& APoint,
                           const TFPoint* AOther, double AExo, double AExe)
{
  TRayExtension result;
  double lo = Dot(Sub(APoint, ACentre), U), hi = lo;
  if (AOther) {
    const double t = Dot(Sub(*AOther, ACentre), U);
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  if (ARadius >= lo - Eps && ARadius <= hi + Eps) return result;
  const double nearest = ARadius > hi ? hi : lo;
  const double s = ARadius > nearest ? 1 : -1;
  result.Draw = true;
  result.From = Add(ACentre, Mul(U, nearest + s * AExo));
  result.To = Add(ACentre, Mul(U, ARadius + s * AExe));
  return result;
}

}  // namespace

// Angular dimensions. Of two lines (LinDefPoint1 - LinDefPoint2 and the definition point - RadDefPoint; the arc
// through ArcDefPoint): the angle between the rays from their crossing that holds the arc point. Of three points
// (the vertex RadDefPoint, the rays through LinDefPoint1 and LinDefPoint2, the arc through the definition point).
bool TGenerator::Angular(bool AThreePoint)
{
  TFPoint centre, arcPoint;
  TFPoint ray1, ray2;  // unit directions
  TFPoint first1, first2, second1, second2;
  if (AThreePoint) {
    centre = D->GetRadDefPoint();
    arcPoint = D->GetDefPoint();
    first1 = D->GetLinDefPoint1();
    second1 = D->GetLinDefPoint2();
    if (!Finite(centre) || !Finite(arcPoint) || !Finite(first1) || !Finite(second1)) return false;
    ray1 = Unit(Sub(first1, centre), V2(0, 0));
    ray2 = Unit(Sub(second1, centre), V2(0, 0));
    if (Len(ray1) == 0 || Len(ray2) == 0) return false;
  } else {
    first1 = D->GetLinDefPoint1();
    first2 = D->GetLinDefPoint2();
    second1 = D->GetDefPoint();
    second2 = D->GetRadDefPoint();
    arcPoint = D->GetArcDefPoint();
    if (!Finite(first1) || !Finite(first2) || !Finite(second1) || !Finite(second2) || !Finite(arcPoint)) return false;
    const TFPoint d1 = Sub(first2, first1), d2 = Sub(second2, second1);
    if (!CrossLines(first1, d1, second1, d2, centre)) return false;
    // The rays from the crossing: the pair of directions that bounds the quarter holding the arc point.
    const double a = AngleOf(Sub(arcPoint, centre));
    const double b1 = AngleOf(d1), b2 = AngleOf(d2);
    double candidates[4] = {b1, std::fmod(b1 + 180, 360.0), b2, std::fmod(b2 + 180, 360.0)};
    double start = 0, best = 361;
    for (double c : candidates)
      if (Sweep(c, a) < best) best = Sweep(c, a), start = c;
    double end = start, least = 361;
    for (double c : candidates)
      if (Sweep(a, c) < least && Sweep(start, c) > 1e-9) least = Sweep(a, c), end = c;
    ray1 = AtAngle(start);
    ray2 = AtAngle(end);
  }
  const double radius = Len(Sub(arcPoint, centre));
  if (!(radius > Eps) || !std::isfinite(radius)) return false;
  double start = AngleOf(ray1), end = AngleOf(ray2);
  // The arc from the first ray to the second counter-clockwise, or the other way, whichever holds the arc point.
  if (Sweep(start, AngleOf(Sub(arcPoint, centre))) > Sweep(start, end)) std::swap(start, end);
  ray1 = AtAngle(start);
  ray2 = AtAngle(end);
  const double sweep = Sweep(start, end);

  const bool firstIsStart = AThreePoint ? std::fabs(Sweep(AngleOf(Sub(first1, centre)), start)) < 1e-6 : true;
  if (AThreePoint) {
    const TFPoint& p1 = firstIsStart ? first1 : second1;
    const TFPoint& p2 = firstIsStart ? second1 : first1;
    const TRayExtension x1 = RayExtension(centre, ray1, radius, p1, nullptr, Exo, Exe);
    const TRayExtension x2 = RayExtension(centre, ray2, radius, p2, nullptr, Exo, Exe);
    if (x1.Draw && !S->GetDIMSE1()) AddLine(x1.From, x1.To, true);
    if (x2.Draw && !S->GetDIMSE2()) AddLine(x2.From, x2.To, true);
  } else {
    // Each ray lies on one of the two lines: its extension line starts at that line's nearer end.
    const auto onLine = [&](const TFPoint& U, const TFPoint& A, const TFPoint& B) {
      return std::fabs(CrossProductXY(U, Unit(Sub(B, A), V2(0, 0)))) < 1e-6;
    };
    for (int i = 0; i < 2; ++i) {
      const TFPoint& u = i == 0 ? ray1 : ray2;
      const bool first = onLine(u, first1, first2) && !(i == 1 && onLine(ray1, first1, first2) && onLine(u, second1, second2));
      const TFPoint& a = first ? first1 : second1;
      const TFPoint& b = first ? first2 : second2;
      const TRayExtension x = RayExtension(centre, u, radius, a, &b, Exo, Exe);
      if (x.Draw && !(i == 0 ? S->GetDIMSE1() : S->GetDIMSE2())) AddLine(x.From, x.To, true);
    }
  }
  const TTextPiece piece = MeasureText(DimAngularText(sweep, Format));
  ArcWithText(centre, radius, start, end, piece);
  if (AThreePoint) {
    AddDefinitionPoint(centre);
    AddDefinitionPoint(first1);
    AddDefinitionPoint(second1);
    AddDefinitionPoint(arcPoint);
  } else {
    AddDefinitionPoint(arcPoint);
    AddDefinitionPoint(first1);
    AddDefinitionPoint(first2);
    AddDefinitionPoint(second1);
    AddDefinitionPoint(second2);
  }
  return true;
}

// Ordinate dimensions: the distance in X (flag 64) or Y of the feature point (LinDefPoint1) from the origin (the
// definition point), on a leader from the feature point to its end (LinDefPoint2), with a jog of two arrow sizes
// where the end lies off the feature's line; the text stands a gap beyond the leader's end (beside the leader, which
// then runs under it, by DIMTAD).
bool TGenerator::Ordinate()
{
  const TFPoint origin = D->GetDefPoint(), feature = D->GetLinDefPoint1(), end = D->GetLinDefPoint2();
  if (!Finite(origin) || !Finite(feature) || !Finite(end)) return false;
  const bool xType = (D->GetFlags() & 64) != 0;
  const TFPoint along = xType ? V2(0, 1) : V2(1, 0), across = Perp(along);
  const double reach = Dot(Sub(end, feature), along);
  const double s = reach < 0 ? -1 : 1;
  const TFPoint dir = Mul(along, s);
  const TTextPiece piece = MeasureText(LinearValue(std::fabs(xType ? feature.X - origin.X : feature.Y - origin.Y)));
  const double rotation = TextAngle(AngleOf(along), Tih);
  const bool beside = Tad != 0 && std::fabs(std::sin(DegreesToRadians(rotation - AngleOf(along)))) < 1e-9;
  const double half = HalfAlong(piece, rotation, along) - Gap;

  const TFPoint start = Add(feature, Mul(dir, Exo));
  const double offset = Dot(Sub(end, feature), across);
  TFPoint lineEnd = end;
  if (beside && !piece.Empty) lineEnd = Add(end, Mul(dir, Gap + 2 * half));
  if (std::fabs(offset) <= Eps * std::max(1.0, Len(end))) {
    AddLine(start, lineEnd, true);
  } else {
    const TFPoint jogEnd = Sub(end, Mul(dir, 2 * Asz));
    const TFPoint knee = Add(feature, Mul(along, Dot(Sub(jogEnd, feature), along) - s * 2 * Asz));
    AddLine(start, knee, true);
    AddLine(knee, jogEnd, true);
    AddLine(jogEnd, lineEnd, true);
  }
  TFPoint middle = UserText && Finite(D->GetMiddlePoint()) ? UserMiddle(piece, rotation) : Add(end, Mul(dir, Gap + half));
  if (!UserText && beside) {
    TFPoint up = Perp(AtAngle(rotation));
    middle = Add(middle, Mul(up, Gap + piece.Height / 2));
  }
  AddText(piece, middle, rotation);
  AddDefinitionPoint(feature);
  AddDefinitionPoint(end);
  AddDefinitionPoint(origin);
  return true;
}

}  // namespace dimblocks
