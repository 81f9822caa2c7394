// The HP-GL/2 commands: plotting, arcs, circles, curves, rectangles, polygons, pens, line types, scaling, clip windows,
// labels and encoded polylines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/DXFConvCircles.h"
#include "document/DXFConvGeometry.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvSplines.h"
#include "entities/DXFConvHatch.h"
#include "formats/HPGLImage.h"
#include "formats/HPGLReader.h"
#include "formats/PCLReader.h"
#include "text/DXFConvText.h"
#include "platform/CodePages.h"
#include "text/DXFConvTextStyles.h"

namespace {

// Packs the two letters of a command into one number, first letter high: 'P', 'A' is 80 * 256 + 65
// = 20545. Being constexpr, it can serve as a case label.
constexpr uint16_t Cmd(char A, char B) { return static_cast<uint16_t>(A * 256 + B); }

constexpr double kRadToDeg = 180.0 / M_PI;

// Rounds a parameter to int, halves away from zero, and holds it within two thousand million
// either way so the cast cannot overflow. The negated comparison also catches NaN, which comes out
// as -2000000000.
int RoundParam(double AValue)
{
  if (!(std::fabs(AValue) < 2e9)) return AValue > 0 ? 2000000000 : -2000000000;
  return static_cast<int>(std::lround(AValue));
}

bool SamePoint(const TFPoint& A, const TFPoint& B) { return A.X == B.X && A.Y == B.Y; }

}  // namespace

// Runs one command by its packed letters. The result tells whether the letters are known, not
// whether the command worked: a known command with missing parameters still returns true, and
// false is left for letters without a case. Each command reads its own parameters, either here or
// in its Do method, and must do so once.
bool TkvHPGLReader::ExecutePlotCommand(uint16_t ACommand)
{
  switch (ACommand) {
    case Cmd('A', 'A'):
    case Cmd('A', 'R'): {
      ReadParameters(true);
      if (ParamCount() < 3) {
        FError = true;
        return true;
      }
      double sweep = Param(2);
      // With scaling on, the angle is divided by the size of the X scale: a Param(2) of 180 at an
      // X scale of 2 is a sweep of 90 degrees. DoArc gets true as its last argument, so that
      // mirrored axes also turn the direction round.
      if (FScaling && FScale.X != 0) sweep /= std::fabs(FScale.X);
      DoArc(ACommand == Cmd('A', 'R'), sweep, {Param(0), Param(1), 0}, true);
      return true;
    }
    case Cmd('A', 'T'):
      DoArcThree();
      return true;
    case Cmd('B', 'P'):
      DoBeginPlot();
      return true;
    case Cmd('B', 'Z'):
    case Cmd('B', 'R'):
      // BR is relative by itself; BZ becomes relative too while the mode set by PR holds.
      DoBezier(ACommand == Cmd('B', 'R') || FRelative);
      return true;
    case Cmd('C', 'I'):
      DoCircle();
      return true;
    case Cmd('C', 'O'):
      DoComment();
      return true;
    case Cmd('C', 'P'):
      DoCharPlot();
      return true;
    case Cmd('D', 'F'):
    case Cmd('I', 'N'):
      SetDefaults();
      return true;
    case Cmd('D', 'I'):
    case Cmd('D', 'R'):
      ReadParameters(false);
      // The two parameters are the run and rise of the baseline: 0,1 gives 90 degrees. With fewer
      // than two the text is level again.
      FTextRotation = ParamCount() >= 2 ? static_cast<float>(std::atan2(Param(1), Param(0)) * kRadToDeg) : 0;
      return true;
    case Cmd('D', 'T'):
      // The terminator is the very next byte, whatever it is, so it is taken raw and not through
      // ReadParameters. DoLabel reads up to this character.
      if (!AtEnd()) FLblTerm = ReadChar();
      return true;
    case Cmd('E', 'A'):
    case Cmd('E', 'R'):
      DoEdgeRect(ACommand == Cmd('E', 'R'));
      return true;
    case Cmd('E', 'P'):
      DoEdgePolygon();
      return true;
    case Cmd('F', 'P'):
      ReadParameters(false);
      DoFillPolygon();
      return true;
    case Cmd('F', 'R'):
      ReadParameters(false);
      // Frames add up, since each FR moves FFrame on from where the last one left it. Without a
      // parameter the advance is half the X distance between P1 and P2.
      FFrame += static_cast<float>(ParamCount() > 0 ? Param(0) * kvHPGLStep
                                                    : (FRealP2.X - FRealP1.X) / 2 * kvHPGLStep);
      return true;
    case Cmd('F', 'T'):
      ReadParameters(false);
      FShading = 1;
      // Only fill type 10 carries a shading percentage: FT10,30 gives 0.3. Other types fill at 1,
      // and the clamp keeps percentages outside 0 to 100 in range.
      if (ParamCount() >= 2 && RoundParam(Param(0)) == 10)
        FShading = static_cast<float>(std::clamp(Param(1) / 100, 0.0, 1.0));
      return true;
    case Cmd('I', 'P'):
      DoInputP1P2();
      return true;
    case Cmd('I', 'W'):
      DoInputWindow();
      return true;
    case Cmd('L', 'B'):
      DoLabel();
      return true;
    case Cmd('L', 'O'): {
      ReadParameters(false);
      const int origin = ParamCount() > 0 ? RoundParam(Param(0)) : 1;
      // Only the horizontal side of the label origin is kept, 4 to 6 and 14 to 16 giving 1, 7 to 9
      // and 17 to 19 giving 2. DoLabel sets the vertical alignment to 0 for each origin.
      if ((origin >= 4 && origin <= 6) || (origin >= 14 && origin <= 16))
        FHAlign = 1;
      else if ((origin >= 7 && origin <= 9) || (origin >= 17 && origin <= 19))
        FHAlign = 2;
      else
        FHAlign = 0;
      return true;
    }
    case Cmd('L', 'T'): {
      ReadParameters(false);
      FLType = nullptr;
      if (ParamCount() > 0) {
        const int pattern = RoundParam(Param(0));
        if (pattern >= -8 && pattern <= 8) {
          char name[24];
          // The patterns -8 to 8 map to the names LType_001 to LType_017, so pattern 0 is
          // LType_009. A pattern outside the range, or none, leaves FLType null.
          std::snprintf(name, sizeof name, "LType_%.3d", pattern + 9);
          FLType = FDoc.LTypeByName(UnicodeString(name, name + std::strlen(name)));
        }
      }
      return true;
    }
    case Cmd('M', 'C'):
      ReadParameters(false);
      // The operation is the second parameter, cut to its low 8 bits; with fewer than two
      // parameters it is 252, whatever the first one says.
      FPCLReader->SetROP(static_cast<uint8_t>(ParamCount() >= 2 ? RoundParam(Param(1)) & 0xFF : 252));
      return true;
    case Cmd('N', 'R'):
    case Cmd('P', 'G'):
      ReadParameters(false);
      EndPage();
      return true;
    case Cmd('P', 'A'):
    case Cmd('P', 'R'):
    case Cmd('P', 'D'):
    case Cmd('P', 'U'):
      DoPlot(ACommand);
      return true;
    case Cmd('P', 'C'):
      DoPenColor();
      return true;
    case Cmd('P', 'E'):
      DoPolylineEncoded();
      return true;
    case Cmd('P', 'M'):
      DoPolygonMode();
      return true;
    case Cmd('P', 'S'):
      ReadParameters(false);
      if (FUsePSInstr && ParamCount() == 2) {
        // A plotter unit is 1/1016 inch, so PS10160,20320 is a page of 10 by 20 inches. As its
        // second side is the longer one, the rotation becomes 90.
        FPage = {Param(0) / 1016, Param(1) / 1016, 0};
        FPageInches = true;
        if (Param(1) > Param(0)) FRotation = 90;
      }
      return true;
    case Cmd('P', 'W'): {
      ReadParameters(false);
      if (ParamCount() == 0) return true;
      const double width = Param(0);
      const int pen = ParamCount() >= 2 ? RoundParam(Param(1)) : -1;
      // A width without a pen number goes to every pen, and so does one whose pen number is out of
      // range.
      if (pen >= 0 && pen <= kvHPGLMaxPen)
        FHPPens[static_cast<size_t>(pen)].Width = width;
      else
        for (TkvHPGLPen& each : FHPPens) each.Width = width;
      return true;
    }
    case Cmd('R', 'A'):
    case Cmd('R', 'R'):
      DoFillRect(ACommand == Cmd('R', 'R'));
      return true;
    case Cmd('R', 'O'):
      ReadParameters(false);
      FRotation = ParamCount() > 0 ? RoundParam(Param(0)) : 0;
      return true;
    case Cmd('S', 'C'):
      DoScale();
      return true;
    case Cmd('S', 'I'):
      ReadParameters(false);
      if (ParamCount() >= 2) {
        // SI gives sizes in centimetres. The height factor comes to 10.5, so 0.3 becomes 3.15. The
        // width is kept as a ratio to the height, 0.2 by 0.4 giving 1.6 * 0.5 = 0.8, and a zero
        // height must not divide. A width of 0 stands for none given, which TextWidthFactor turns
        // into 1.
        FTextHeight = static_cast<float>(Param(1) * 1016 * 1.05 / 40 / 2.54);
        FTextWidth = Param(1) != 0 ? static_cast<float>(1.6 * Param(0) / Param(1)) : 0;
      } else {
        FTextHeight = 4.057f;
        FTextWidth = 0;
      }
      FIsSR = false;
      return true;
    case Cmd('S', 'L'):
      ReadParameters(false);
      // The slant comes as a tangent and is kept in degrees: 1 becomes 45.
      FSlant = ParamCount() > 0 ? static_cast<float>(std::atan(Param(0)) * 180 / 3.1415926) : 0;
      return true;
    case Cmd('S', 'P'):
      ReadParameters(false);
      if (ParamCount() > 0) SelectPen(RoundParam(Param(0)));
      return true;
    case Cmd('S', 'R'):
      ReadParameters(false);
      if (ParamCount() >= 2) {
        // SR sizes are percentages of the P1 to P2 distance, so only fractions are stored, and
        // TextHeight and TextWidthFactor multiply by the distance when a label is made. FIsSR
        // tells them that FTextWidth is a width here and not the ratio SI leaves.
        FTextHeight = static_cast<float>(std::fabs(Param(1)) / 100 * kvHPGLStep);
        FTextWidth = static_cast<float>(std::fabs(Param(0)) / 100 * kvHPGLStep);
      } else {
        FTextHeight = static_cast<float>(1.5 / 100 * kvHPGLStep);
        FTextWidth = static_cast<float>(0.75 / 100 * kvHPGLStep);
      }
      FIsSR = true;
      return true;
    default:
      return false;
  }
}

// --- Lines ------------------------------------------------------------------------------------------------------------

void TkvHPGLReader::AddLWPolyline(const std::vector<TFPoint>& APoints, bool AClosed)
{
  TObjectPtr<TkvDXFLWPolyline> polyline(new TkvDXFLWPolyline());
  for (const TFPoint& p : APoints) AddPolylineVertex(*polyline, {p.X, p.Y, 0}, 0);
  polyline->SetClosed(AClosed);
  FDoc.DoCreate(polyline.get());
  // Z is a mark on these points, not a height: the vertices above are flattened, while in polygon
  // mode AddEntity also gets the points with their Z as it came. DoEdgePolygon later skips points
  // whose Z is not 0.
  AddEntity(polyline.release(), FPolyMode ? &APoints : nullptr);
}

void TkvHPGLReader::AddFilledPolygon(const std::vector<std::vector<TFPoint>>& ABoundaries)
{
  // Each inner list becomes a boundary of one and the same entity. Unlike AddLWPolyline this
  // passes no points to AddEntity, in polygon mode either.
  TObjectPtr<TkvCADPolyPolygon> polygon(new TkvCADPolyPolygon());
  for (const auto& boundary : ABoundaries) {
    auto list = std::make_unique<TF2DPointList>();
    for (const TFPoint& p : boundary) list->Add(TF2DPoint{p.X, p.Y});
    polygon->Boundaries().push_back(std::move(list));
  }
  FDoc.DoCreate(polygon.get());
  AddEntity(polygon.release());
}

// PA and PR change the coordinate mode, PD and PU the pen, and all four then plot the pairs that
// follow. Both settings outlast the command, so "PD;PA100,100" draws. A parameter left over
// without a partner is ignored.
void TkvHPGLReader::DoPlot(uint16_t ACommand)
{
  switch (ACommand) {
    case Cmd('P', 'A'):
      FRelative = false;
      break;
    case Cmd('P', 'R'):
      FRelative = true;
      break;
    case Cmd('P', 'D'):
      FPenDown = true;
      break;
    default:
      FPenDown = false;
      break;
  }
  ReadParameters(true);
  const size_t pairs = ParamCount() / 2;
  if (pairs > 0) {
    // A raised pen just moves, but in polygon mode its moves are collected as well, because they
    // too give the polygon vertices.
    if (!FPenDown && !FPolyMode) {
      for (size_t i = 0; i < pairs; ++i) MovePen(FRelative, {Param(2 * i), Param(2 * i + 1), 0});
    } else {
      std::vector<TFPoint> points;
      // After a PM1 marker the pen still stands on the previous subpolygon, so its position must
      // not become the first point of the new one.
      const bool afterMarker = FPolyMode && !FPolyBuffer.empty() && FPolyBuffer.back().Marker;
      if (!afterMarker) points.push_back(PointAt(false, FPenPos));
      for (size_t i = 0; i < pairs; ++i) points.push_back(MovePen(FRelative, {Param(2 * i), Param(2 * i + 1), 0}));
      AddLWPolyline(points, false);
    }
  }
  // Any plot starts a new label line here: FTextPoint is where a carriage return goes back to, and
  // FTextPenPos lets DoLabel notice that the pen has moved since.
  FTextPoint = FPenPos;
  FTextPenPos = FPenPos;
}

void TkvHPGLReader::DoEdgeRect(bool ARelative)
{
  ReadParameters(true);
  if (ParamCount() != 2) return;
  const TFPoint corner{Param(0), Param(1), 0};
  TFPoint a = PointAt(false, FPenPos), b = PointAt(ARelative, corner);
  a.Z = b.Z = 0;
  // The pen and the given point are opposite corners, and the other two are made by exchanging
  // their X and Y. Neither this nor DoFillRect sets FPenPos.
  AddLWPolyline({a, {b.X, a.Y, 0}, b, {a.X, b.Y, 0}}, true);
}

void TkvHPGLReader::DoFillRect(bool ARelative)
{
  ReadParameters(true);
  if (ParamCount() != 2) return;
  const TFPoint corner{Param(0), Param(1), 0};
  TFPoint a = PointAt(false, FPenPos), b = PointAt(ARelative, corner);
  AddFilledPolygon({{{a.X, a.Y, 0}, {b.X, a.Y, 0}, {b.X, b.Y, 0}, {a.X, b.Y, 0}}});
}

// --- Arcs, circles and curves -------------------------------------------------------------------------------------

void TkvHPGLReader::DoArc(bool ARelative, double ASweepDeg, const TFPoint& ACentre, bool AScaledSweep)
{
  double sweep = ASweepDeg;
  // Nothing is drawn and the pen stays for a zero sweep or one that is infinite or NaN.
  if (sweep == 0 || !std::isfinite(sweep)) return;
  TFPoint centre = PointAt(ARelative, ACentre), start = PointAt(false, FPenPos);
  centre.Z = start.Z = 0;
  const double radius = std::hypot(start.X - centre.X, start.Y - centre.Y);
  const double startAngle = std::atan2(start.Y - centre.Y, start.X - centre.X) * kRadToDeg;
  // When just one axis is mirrored, a turn that is counter-clockwise in user units is clockwise in
  // the drawing. DoArcThree passes false because it has worked out its own direction.
  if (AScaledSweep && FScaling && FScale.X * FScale.Y < 0) sweep = -sweep;
  TObjectPtr<TkvDXFEntity> entity;
  if (std::fabs(sweep) >= 360) {
    // A full turn or more is a circle.
    TObjectPtr<TkvDXFCircle> circle(new TkvDXFCircle());
    circle->SetPoint(centre);
    circle->SetRadius(radius);
    entity.reset(circle.release());
  } else {
    TObjectPtr<TkvDXFArc> arc(new TkvDXFArc());
    arc->SetPoint(centre);
    arc->SetRadius(radius);
    // The arc entity is given its angles in rising order, so a clockwise sweep starts at its far
    // end: a start of 30 with a sweep of -90 is stored as -60 to 30.
    const double from = sweep < 0 ? startAngle + sweep : startAngle;
    arc->SetStartAngle(from);
    arc->SetEndAngle(from + std::fabs(sweep));
    entity.reset(arc.release());
  }
  FDoc.DoCreate(entity.get());
  AddEntity(entity.release());
  // The pen goes to the far end of the arc.
  const double end = (startAngle + sweep) / kRadToDeg;
  // Centre and radius are in drawing units, while FPenPos is kept in plotter units, hence the
  // inverse transform. The signed sweep is used here, so the pen ends at -60 in the example above
  // and not at 30.
  FPenPos = InverseTransform({centre.X + radius * std::cos(end), centre.Y + radius * std::sin(end), 0});
}

void TkvHPGLReader::DoArcThree()
{
  ReadParameters(true);
  if (ParamCount() < 4) return;
  const TFPoint p0 = FPenPos, p1{Param(0), Param(1), 0}, p2{Param(2), Param(3), 0};
  // The centre: where the perpendicular bisectors of P0P1 and P1P2 meet.
  const double ax = p1.X - p0.X, ay = p1.Y - p0.Y, bx = p2.X - p1.X, by = p2.Y - p1.Y;
  // The determinant is zero when the points lie on one line or coincide; no circle passes through
  // them then, and the command draws nothing and leaves the pen.
  const double det = ax * by - ay * bx;
  if (std::fabs(det) < 1e-12) return;
  const double c1 = (ax * (p0.X + p1.X) + ay * (p0.Y + p1.Y)) / 2;
  const double c2 = (bx * (p1.X + p2.X) + by * (p1.Y + p2.Y)) / 2;
  // Cramer's rule on the two bisector equations. For (1,0), (0,1), (-1,0) det is 2 and both c1 and
  // c2 are 0, so the centre is (0,0).
  const TFPoint centre{(c1 * by - ay * c2) / det, (ax * c2 - c1 * bx) / det, 0};
  // The counter-clockwise angle from P0 to P2, taken the other way round when the three points turn clockwise.
  double sweep = std::atan2(p2.Y - centre.Y, p2.X - centre.X) - std::atan2(p0.Y - centre.Y, p0.X - centre.X);
  while (sweep < 0) sweep += 2 * M_PI;
  while (sweep >= 2 * M_PI) sweep -= 2 * M_PI;
  // The sign gives the turn at P1. In the example it is -2 and the sweep stays 180; with P1 at
  // (0,-1) it is 2 and the sweep becomes -180.
  const double cross = (p0.X - p1.X) * (p2.Y - p1.Y) - (p0.Y - p1.Y) * (p2.X - p1.X);
  if (cross > 0) sweep -= 2 * M_PI;
  DoArc(false, sweep * kRadToDeg, centre, false);
}

void TkvHPGLReader::DoCircle()
{
  ReadParameters(true);
  if (ParamCount() < 1) return;
  TFPoint centre = PointAt(false, FPenPos);
  centre.Z = 0;
  TObjectPtr<TkvDXFCircle> circle(new TkvDXFCircle());
  circle->SetPoint(centre);
  // The radius skips PointAt, so it is brought to drawing units by the step alone. Its sign is
  // dropped.
  circle->SetRadius(std::fabs(Param(0)) * kvHPGLStep);
  FDoc.DoCreate(circle.get());
  AddEntity(circle.release());
  FPenDown = false;
}

void TkvHPGLReader::DoBezier(bool ARelative)
{
  ReadParameters(true);
  if (ParamCount() < 3) return;
  std::vector<TFPoint> points{FPenPos};
  TFPoint curveStart = FPenPos;
  const size_t pairs = ParamCount() / 2;
  for (size_t i = 1; i <= pairs; ++i) {
    TFPoint p{Param(2 * i - 2), Param(2 * i - 1), 0};
    // Relative points count from the start of their own curve, not from the point before.
    // curveStart therefore moves on only after each third point.
    if (ARelative) p = {curveStart.X + p.X, curveStart.Y + p.Y, 0};
    points.push_back(p);
    if (i % 3 == 0) {
      curveStart = p;
      FPenPos = p;
    }
  }
  const size_t n = points.size();
  // One curve takes 4 points and each further one 3 more, so 4, 7, 10 and so on are complete. Any
  // other number draws nothing, though the pen has already gone to the end of the last whole
  // curve.
  if (n < 4 || (n - 4) % 3 != 0) return;
  const size_t m = (n - 1) / 3;
  TObjectPtr<TkvDXFSpline> spline(new TkvDXFSpline());
  spline->SetDegree(3);
  for (size_t i = 0; i < n; ++i) {
    TFPoint mm = PointAt(false, points[i]);
    mm.Z = 0;
    spline->Controls().Add(mm);
    // Inner joints are entered twice so that each curve has four control points of its own: two
    // curves have 7 points and 8 controls.
    if (i % 3 == 0 && i != 0 && i != n - 1) spline->Controls().Add(mm);
  }
  // Each curve starts on a knot repeated four times, which keeps it independent of its neighbours.
  // For two curves the knots are four times 0, four times 0.125 and four times 1, the 12 that 8
  // controls of degree 3 need. The values have to rise, but their spacing does not change the
  // shape.
  for (size_t k = 0; k < m; ++k)
    for (int j = 0; j < 4; ++j) spline->AddKnot(static_cast<double>(k) / (4.0 * m));
  for (int j = 0; j < 4; ++j) spline->AddKnot(1);
  FDoc.DoCreate(spline.get());
  AddEntity(spline.release());
}

// --- Polygons ---------------------------------------------------------------------------------------------------------

void TkvHPGLReader::DoEdgePolygon()
{
  ReadParameters(false);
  // A copy is walked because AddLWPolyline runs inside the loop and, in polygon mode, hands points
  // on to AddEntity; the walk must not depend on a buffer that may change under it.
  const std::vector<TkvPolyItem> buffer = FPolyBuffer;
  std::vector<TFPoint> current;
  const auto emit = [&] {
    // Markers cut the buffer into separate outlines, and a run of fewer than two points has no
    // edge to draw.
    if (current.size() > 1) AddLWPolyline(current, false);
    current.clear();
  };
  for (const TkvPolyItem& item : buffer) {
    if (item.Marker) {
      emit();
      continue;
    }
    for (const TFPoint& p : item.Points)
      if (p.Z == 0) current.push_back(p);
  }
  emit();
}

void TkvHPGLReader::DoFillPolygon()
{
  // The buffer is read and not cleared, so a fill and an edge can follow the same polygon. Unlike
  // DoEdgePolygon this keeps points of any Z, because an area needs all its vertices. Points, a
  // marker and more points give two boundaries of one fill.
  if (FPolyBuffer.empty()) return;
  std::vector<std::vector<TFPoint>> boundaries;
  for (const TkvPolyItem& item : FPolyBuffer) {
    if (item.Marker) {
      boundaries.emplace_back();
      continue;
    }
    if (item.Points.empty()) continue;
    if (boundaries.empty()) boundaries.emplace_back();
    boundaries.back().insert(boundaries.back().end(), item.Points.begin(), item.Points.end());
  }
  if (boundaries.empty() || (boundaries.size() == 1 && boundaries[0].empty())) return;
  AddFilledPolygon(boundaries);
}

void TkvHPGLReader::DoPolygonMode()
{
  ForgetFlat();
  ReadParameters(false);
  // PM without a parameter is PM0. PM1 and PM2 do nothing unless a PM0 came before.
  const int mode = ParamCount() > 0 ? RoundParam(Param(0)) : 0;
  if (mode == 0) {
    FPolyMode = true;
    FPolyBuffer.clear();
    // PM2 puts the pen back here, so plotting after the polygon goes on from where it stood
    // before.
    FPenPos0 = FPenPos;
  } else if (mode == 1 && FPolyMode) {
    FPenDown = false;
    // The next pair of an encoded polyline is a move, since it begins a new subpolygon;
    // DoPolylineEncoded clears the flag when it uses it.
    FNextPointUp = true;
    FPolyBuffer.push_back({true, {}});
  } else if (mode == 2 && FPolyMode) {
    // Only a pen that is down closes the figure: a plot that lifts the pen before PM2 keeps its outline open.
    if (FPenDown && FPolyBuffer.size() == 1 && !FPolyBuffer[0].Marker) {
      std::vector<TFPoint>& points = FPolyBuffer[0].Points;
      // The first point is repeated only when it is a drawn one and differs exactly from the last,
      // so an outline that already closes gets no zero-length edge.
      if (!points.empty() && points.front().Z == 0 && !SamePoint(points.front(), points.back()))
        points.push_back(points.front());
    }
    FPolyMode = false;
    FPenPos = FPenPos0;
  }
}

// --- Pens and scaling -------------------------------------------------------------------------------------------------

void TkvHPGLReader::DoPenColor()
{
  ReadParameters(false);
  // One parameter puts a pen back to its default colour, which this does for pens 0 to 7. A colour
  // needs the pen and three components; two or three parameters change nothing.
  if (ParamCount() == 1) {
    const int pen = RoundParam(Param(0));
    if (pen >= 0 && pen < 8) FHPPens[static_cast<size_t>(pen)].Color = HPGLDefaultPenColor(pen);
    return;
  }
  if (ParamCount() < 4) return;
  const int pen = RoundParam(Param(0));
  if (pen < 0 || pen > kvHPGLMaxPen) return;
  // Red goes into the lowest byte: 255,128,0 gives 0x0080FF. Components are cut to 8 bits, not
  // clamped, so 256 counts as 0.
  TColor color = static_cast<TColor>(RoundParam(Param(1)) & 0xFF) | static_cast<TColor>(RoundParam(Param(2)) & 0xFF) << 8 |
                 static_cast<TColor>(RoundParam(Param(3)) & 0xFF) << 16;
  // Black would be stored as 0, so the pen gets 0x1FFFFFFF in its place.
  if (color == 0) color = 0x1FFFFFFF;
  FHPPens[static_cast<size_t>(pen)].Color = color;
}

void TkvHPGLReader::DoInputP1P2()
{
  ReadParameters(false);
  const size_t count = ParamCount();
  if (count == 1 || count == 3) return;
  if (count == 0) {
    FRealP1 = {};
    // Without parameters P1 is the origin and P2 the page size with its two sides exchanged, and
    // the user points are set to the same values.
    FRealP2 = {FPage.Y, FPage.X, 0};
    FUserP1 = FRealP1;
    FUserP2 = FRealP2;
  } else if (count == 2) {
    // With P1 alone, P2 follows at the old distance, which must be taken before P1 changes: from
    // (0,0) and (1000,700), IP100,50 gives (100,50) and (1100,750).
    const float dx = static_cast<float>(FRealP2.X - FRealP1.X), dy = static_cast<float>(FRealP2.Y - FRealP1.Y);
    FRealP1 = {Param(0), Param(1), 0};
    FRealP2 = {FRealP1.X + dx, FRealP1.Y + dy, 0};
  } else {
    FRealP1 = {Param(0), Param(1), 0};
    FRealP2 = {Param(2), Param(3), 0};
  }
  // The scale depends on P1 and P2, so it is worked out again at once while scaling is on.
  // Otherwise an IP with parameters just sets FDoScaling, which makes the next IP compute the
  // scale.
  if (FScaling || FDoScaling) {
    FDoScaling = false;
    ComputeScale();
  } else if (count > 0) {
    FDoScaling = true;
  }
}

void TkvHPGLReader::DoScale()
{
  ReadParameters(false);
  FSCCom = {1, 1, 1};
  const size_t count = ParamCount();
  if (count == 0) {
    FScaling = false;
    return;
  }
  if (count < 4) {
    FScaling = false;
    FDoScaling = false;
    return;
  }
  const int type = count >= 5 ? RoundParam(Param(4)) : 0;
  if (type <= 1) {
    // SC lists both X values before both Y values, so P1 takes parameters 0 and 2, and P2 takes 1
    // and 3.
    FUserP1 = {Param(0), Param(2), 0};
    FUserP2 = {Param(1), Param(3), 0};
    ComputeScale();
    FSCCom = FScale;
    FScaling = true;
    return;
  }
  FScale = {1, 1, 1};
  FScaling = false;
  if (Param(1) == 1 && Param(3) == 1) {
    FRealP1 = {Param(0), Param(1), 0};
    return;
  }
  FUserP1 = {Param(0), Param(2), 0};
  // In this type the second and fourth parameters are factors, not limits: one user unit spans
  // that many plotter units. SC0,40,0,40,2 gives a scale of 40 on both axes.
  FUserP2 = {FUserP1.X + 1, FUserP1.Y + 1, 0};
  FRealP1 = {};
  FRealP2 = {Param(1), Param(3), 0};
  FScale = {Param(1), Param(3), 1};
  FScaling = true;
}

void TkvHPGLReader::DoInputWindow()
{
  // The earlier window is closed before the parameters are counted, so an IW without them just
  // ends the clipping.
  FinishClipWindow();
  ReadParameters(false);
  if (ParamCount() != 4) return;
  TFPoint a{Param(0), Param(1), 0}, b{Param(2), Param(3), 0};
  if (a.X > b.X && a.Y > b.Y) std::swap(a, b);
  if (a.Y > b.Y) std::swap(a.Y, b.Y);
  if (FScaling) {
    // The corners are multiplied by the scale here, before PointAt takes them to the drawing.
    a = {a.X * FScale.X, a.Y * FScale.Y, 0};
    b = {b.X * FScale.X, b.Y * FScale.Y, 0};
  }
  const TFPoint ma = PointAt(false, a), mb = PointAt(false, b);
  // Taken again with min and max, because the transform may exchange the sides. Top is the larger
  // Y.
  const TFRect box{std::min(ma.X, mb.X), std::max(ma.Y, mb.Y), 0, std::max(ma.X, mb.X), std::min(ma.Y, mb.Y), 0};
  OpenClipWindow(box);
}

// --- Labels -----------------------------------------------------------------------------------------------------------

TkvDXFEntity* TkvHPGLReader::StandardStyle() { return FDoc.StyleByName(u"STANDARD"); }

double TkvHPGLReader::TextHeight() const
{
  // Worked out on each call, so after SR a later IP changes the text size: 1.5 percent of a 10000
  // unit distance is 150 units times kvHPGLStep. The absolute value covers a P2 below P1.
  return std::fabs(FIsSR ? FTextHeight * (FRealP2.Y - FRealP1.Y) : FTextHeight);
}

double TkvHPGLReader::TextWidthFactor()
{
  double factor = std::fabs(FTextWidth);
  if (FIsSR) {
    // SR asks for a width, but the text entity takes a factor, so a "W" is measured at factor 1: a
    // wanted width of 3 against a measured 4 gives 0.75. The probe never joins the drawing and is
    // freed here.
    TObjectPtr<TkvDXFText> probe(new TkvDXFText());
    probe->SetStyle(StandardStyle());
    probe->SetHeight(TextHeight());
    probe->SetScale(1);
    probe->SetObliqueAngle(FSlant);
    probe->SetText(u"W");
    FDoc.Loads(probe.get());
    const TFRect box = probe->GetBox();
    const double width = box.Right - box.Left;
    if (width > 1e-6) factor = std::fabs((FRealP2.X - FRealP1.X) * FTextWidth / width);
  }
  // Nearly zero means no width was set, and the text keeps its natural proportions.
  return factor < 1e-6 ? 1 : factor;
}

void TkvHPGLReader::DoLabel()
{
  std::string text;
  bool terminated = false;
  while (FPos < FLimit) {
    const uint8_t c = FText[FPos++];
    if (c == FLblTerm) {
      terminated = true;
      break;
    }
    text.push_back(static_cast<char>(c));
  }
  if (!terminated && !text.empty()) text.pop_back();
  text.erase(std::remove(text.begin(), text.end(), static_cast<char>(FLblTerm)), text.end());
  // If the pen has moved since the last label, a new text line starts at the pen; otherwise the
  // label goes on with the line, and carriage returns still go back to its start.
  if (std::fabs(FPenPos.X - FTextPenPos.X) > 1e-9 || std::fabs(FPenPos.Y - FTextPenPos.Y) > 1e-9) {
    FTextPoint = FPenPos;
    FTextPenPos = FPenPos;
  }
  const double height = TextHeight(), factor = TextWidthFactor();
  const double direction = FTextRotation / kRadToDeg;
  // Places one run of text without line breaks. Control characters are dropped and the blanks at
  // both ends cut off; a run with nothing left adds no entity and leaves the pen where it is.
  const auto piece = [&](const std::string& APiece) {
    std::string clean;
    for (char ch : APiece)
      if (static_cast<unsigned char>(ch) >= 32) clean.push_back(ch);
    size_t b = 0, e = clean.size();
    while (b < e && clean[b] == ' ') ++b;
    while (e > b && clean[e - 1] == ' ') --e;
    if (b == e) return;
    clean = clean.substr(b, e - b);
    UnicodeString wide;
    // Text that cannot be converted goes through the ASCII fallback, so the label is still made.
    if (!plat::MultiByteToWide(0, clean, wide)) wide = plat::AsciiFallbackToWide(clean);
    TFPoint at = PointAt(false, FPenPos);
    at.Z = 0;
    TObjectPtr<TkvDXFText> label(new TkvDXFText());
    FDoc.DoCreate(label.get());
    label->SetStyle(StandardStyle());
    label->SetPoint(at);
    label->SetPoint1(at);
    label->SetHeight(height);
    label->SetScale(factor);
    label->SetObliqueAngle(FSlant);
    label->SetHAlign(FHAlign);
    label->SetVAlign(0);
    label->SetText(wide);
    FDoc.Loads(label.get());
    // Measured before the rotation is set, so the box lies level and its width is the length of
    // the text. After SetRotation it could no longer be used this way.
    const TFRect box = label->GetBox();
    const double width = std::max(0.0, box.Right - box.Left);
    label->SetRotation(FRotation + FTextRotation);
    AddEntity(label.release());
    // The pen moves along the label direction by the text's width.
    const double dx = width / kvHPGLStep * std::cos(direction), dy = width / kvHPGLStep * std::sin(direction);
    FPenPos.X += dx;
    FTextPenPos = FPenPos;
    FTextPoint.Y = FPenPos.Y + dy;
  };
  std::string current;
  for (char ch : text) {
    if (ch == 13 || ch == 10) {
      piece(current);
      current.clear();
      // A carriage return changes X alone and a line feed goes on to the next line, so on level
      // text the two together start the next line at its left end.
      if (ch == 13) {
        FPenPos.X = FTextPoint.X;
      } else {
        // A line feed goes one line (1.5 character heights) down across the label direction.
        const double line = height * 1.5 / kvHPGLStep;
        FTextPoint.X += line * std::sin(direction);
        FTextPoint.Y -= line * std::cos(direction);
        FPenPos.Y = FTextPoint.Y;
      }
      continue;
    }
    current.push_back(ch);
  }
  piece(current);
}

void TkvHPGLReader::DoCharPlot()
{
  ReadParameters(false);
  TObjectPtr<TkvDXFText> probe(new TkvDXFText());
  probe->SetStyle(StandardStyle());
  probe->SetHeight(TextHeight());
  probe->SetScale(TextWidthFactor());
  probe->SetObliqueAngle(FSlant);
  probe->SetText(u"Q");
  FDoc.Loads(probe.get());
  const TFRect box = probe->GetBox();
  const double w = box.Right - box.Left, h = box.Top - box.Bottom;
  const bool none = ParamCount() == 0;
  if (!none && ParamCount() != 2) return;
  const double factor = none ? 68 : 40;
  // Without parameters CP goes one line down, with 68 in place of 40 as the factor on the height
  // of "Q". With them, 40 plotter units make a millimetre: CP5,-1 with a "Q" of 2 by 3 gives dx
  // 400 and dy -120.
  const double spaces = none ? 0 : Param(0), lines = none ? -1 : Param(1);
  const double dx = factor * spaces * w, dy = factor * lines * h;
  const double a = FTextRotation / kRadToDeg;
  // The offset is turned into the label direction, so spaces run along the text and lines across
  // it.
  FPenPos.X += dx * std::cos(a) - dy * std::sin(a);
  FPenPos.Y += dx * std::sin(a) + dy * std::cos(a);
  if (none) {
    // The bare form also goes back to the start of the line, like a carriage return with a line
    // feed.
    FTextPoint.Y = FPenPos.Y;
    FPenPos.X = FTextPoint.X;
  }
}

// --- Other commands ---------------------------------------------------------------------------------------------------

void TkvHPGLReader::DoBeginPlot()
{
  SetDefaults();
  bool quoted = false;
  while (FPos < FLimit) {
    const uint8_t c = FText[FPos];
    // Outside quotes a semicolon or capital letter ends the command and stays unread, so the next
    // command keeps its first letter. Inside quotes both are ordinary text.
    if (!quoted && (c == ';' || (c >= 'A' && c <= 'Z'))) break;
    ++FPos;
    if (c == '"') {
      if (quoted) FDrawingName.clear();
      quoted = !quoted;
      if (!quoted) break;
      continue;
    }
    if (quoted) FDrawingName.push_back(static_cast<char>(c));
  }
  NewPage();
}

void TkvHPGLReader::DoComment()
{
  // Only a quoted text right after the command is a comment.
  while (FPos < FLimit && (FText[FPos] == ' ' || FText[FPos] == 13 || FText[FPos] == 10)) ++FPos;
  // Without a quote the position stays on the next visible character, which is then read as a
  // command. A quote that is not closed runs to the end of the data.
  if (FPos >= FLimit || FText[FPos] != '"') return;
  ++FPos;
  while (FPos < FLimit && FText[FPos] != '"') ++FPos;
  if (FPos < FLimit) ++FPos;
}

// --- Encoded polylines ------------------------------------------------------------------------------------------------

void TkvHPGLReader::DoPolylineEncoded()
{
  const bool polyMode = FPolyMode;
  // Polygon mode is off while decoding and is switched on just around the calls that add entities.
  // Each way out of the loop must reach the line that restores it, so the loop leaves by break and
  // not by return.
  FPolyMode = false;
  int base = 191, bits = 6;
  bool failed = false, ended = false, nextMove = false, absolute = false, rectangle = false, rectMove = false;
  std::vector<TFPoint> current;
  TFPoint running = FPenPos;
  const auto emit = [&](bool AFinal) {
    const size_t least = (AFinal && polyMode) ? 1 : 2;
    if (!failed && current.size() >= least) {
      FPolyMode = polyMode;
      AddLWPolyline(current, false);
      FPolyMode = false;
    }
    current.clear();
  };
  // Reads one number; false when the data ends (";" or the end) or is malformed.
  const auto readNumber = [&](int64_t& AValue) {
    int64_t value = 0;
    int shift = 0;
    while (true) {
      if (FPos >= FLimit) {
        ended = true;
        return false;
      }
      const uint8_t c = FText[FPos++];
      if (c == 13 || c == 10) continue;
      if (c == ';' || c == 0) {
        ended = true;
        return false;
      }
      // Digits start at 63. The limit on the shift keeps a long run of digits from overflowing the
      // 64-bit value.
      if (c < 63 || shift > 56) {
        failed = true;
        return false;
      }
      // Digits come lowest first, and the last one is known by being at or above base. At base 95
      // with 5 bits, the bytes 71 and 101 give 8 + (6 << 5) = 200.
      if (c < base) {
        value += static_cast<int64_t>(c - 63) << shift;
        shift += bits;
      } else {
        value += static_cast<int64_t>(c - base) << shift;
        break;
      }
    }
    // The lowest bit is the sign: 200 decodes to 100 and 201 to -100.
    AValue = (value & 1) ? -((value - 1) / 2) : value / 2;
    return true;
  };
  while (FPos < FLimit && !ended) {
    const uint8_t c = FText[FPos];
    if (c == ';') {
      ++FPos;
      break;
    }
    if (failed || c == 13 || c == 10) {
      ++FPos;
      continue;
    }
    // Flags go up to 62 ('>') and digits start at 63. The mask brings 191, the lowest closing
    // digit of base 191, to 63 as well, so both encodings pass one test.
    if ((c & 0x7F) > 62) {
      int64_t x = 0, y = 0;
      if (!readNumber(x) || !readNumber(y)) break;
      TFPoint d{static_cast<double>(x), static_cast<double>(y), 0};
      if (FScaling) d = {d.X * FScale.X, d.Y * FScale.Y, 0};
      // '=' holds for one pair: counting from zero makes the target the pair itself, and the pairs
      // after it are relative again.
      if (absolute) running = {};
      absolute = false;
      const TFPoint target{running.X + d.X, running.Y + d.Y, 0};
      running = target;
      bool move = nextMove || FNextPointUp;
      nextMove = false;
      FNextPointUp = false;
      if (rectangle) {
        move = rectMove;
        // In rectangle mode the pairs alternate, the first moving to a corner and the second
        // giving the opposite one. From (0,0) the pairs 10,10 and 30,20 fill from (10,10) to
        // (40,30).
        rectMove = !rectMove;
        if (!move) {
          const TFPoint start = FPenPos;
          TFPoint a = PointAt(false, start), b = PointAt(false, target);
          a.Z = b.Z = 0;
          if (current.empty()) current.push_back(a);
          current.insert(current.end(), {{b.X, a.Y, 0}, b, {a.X, b.Y, 0}, a});
          FPolyMode = polyMode;
          AddFilledPolygon({{a, {b.X, a.Y, 0}, b, {a.X, b.Y, 0}}});
          FPolyMode = false;
          // The pen stays on the first corner, so the next pair must count from there and not from
          // the opposite corner.
          running = start;
          continue;
        }
      }
      if (move) {
        emit(false);
        MovePen(false, target);
      } else {
        if (current.empty()) {
          // A run begins at the pen's position, which has to be read before MovePen changes it.
          TFPoint pen = PointAt(false, FPenPos);
          pen.Z = 0;
          current.push_back(pen);
        }
        TFPoint p = MovePen(false, target);
        p.Z = 0;
        current.push_back(p);
      }
      continue;
    }
    ++FPos;
    switch (c) {
      case '7':
        // Switches to the 7-bit form, whose digits carry 5 bits each, for the rest of the command.
        base = 95;
        bits = 5;
        break;
      case '<':
        nextMove = true;
        rectangle = false;
        break;
      case '=':
        absolute = true;
        break;
      case '9':
        rectangle = true;
        rectMove = true;
        break;
      case '>': {
        // The number is read just to get past it; left unread, its digits would be taken for
        // coordinates.
        int64_t ignored = 0;
        readNumber(ignored);
        break;
      }
      case ':': {
        int64_t pen = 0;
        if (readNumber(pen) && pen >= 0 && pen <= kvHPGLMaxPen) {
          // What was drawn so far is handed over before the pen changes, or it would get the new
          // pen. The next run starts at FPenPos, so the line has no gap.
          emit(false);
          SelectPen(static_cast<int>(pen));
        }
        break;
      }
      default:
        break;
    }
  }
  // A failed command passes over its bytes up to ";".
  if (failed) {
    while (FPos < FLimit && FText[FPos] != ';') ++FPos;
    if (FPos < FLimit) ++FPos;
  }
  FPolyMode = polyMode;
  // Polygon mode must be restored first for AddLWPolyline to pass the points on, and there a
  // single point is enough, being a vertex. After a failure the unfinished run is dropped, while
  // runs already handed over stay.
  if (!failed && current.size() >= (polyMode ? 1u : 2u)) AddLWPolyline(current, false);
}
