// The reader of HATCH and MPOLYGON records: a state machine over the flat group stream. A boundary path is opened by
// its group 92 (or by a group 72 after its path was closed) and closed by the next 92 (or a 97 that is no spline's
// fit-data count); each 72 of an edge path starts an edge, and the edge groups that follow fill the last edge of the
// last path (a spline edge: 94 degree, 73 rational, 74 periodic, 40 knots, 10/20 control points, 42 weights, and from
// R2010 on 97 the fit-point count, 11/21 fit points, 12/22 and 13/23 the start and end tangents). Pattern lines start
// with their group 53 and take their dashes from groups 49; the gradient comes from groups 63, 421 and 450-470 (452
// its single-colour flag, 462 its tint). A solid HATCH becomes a curve polygon with the same data.
#include <cmath>

#include "dxf/DXF.h"
#include "dxf/DXFRecords.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvMPolygon.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"

namespace {

// The least bytes one dash group (49) takes in a file.
constexpr uint32_t HatchDashGroupBytes = 4;

}  // namespace

TdxfHatch::TdxfHatch()
{
  // No pattern type given: the writers derive one.
  FInts[76 - 60] = -1;
}

bool TdxfHatch::IsMPolygon() const { return EntityAs<TkvCADMPolygon>(FEnt) != nullptr; }

Tkv2DCurve* TdxfHatch::CurrentEdge() const
{
  const auto* polygon = EntityAs<TkvCADCurvePolygon>(FEnt);
  const Tkv2DBoundaryList* path = polygon ? polygon->BoundaryDataLast() : nullptr;
  return path && path->Count() > 0 ? path->GetItem(path->Count() - 1) : nullptr;
}

void TdxfHatch::AddEdge(TdxfReader& AReader, int32_t AKind)
{
  auto* polygon = EntityAs<TkvCADCurvePolygon>(FEnt);
  if (!polygon) return;
  if (!FCurType) FCurType = polygon->AddBoundaryList(static_cast<uint8_t>(FBoundType));
  if (!FCurType) return;
  TObjectPtr<Tkv2DCurve> edge;
  if (IsMPolygon()) {
    auto* polyline = new Tkv2DPolyline();
    edge.reset(polyline);
    polyline->SetClosed(true);
  } else {
    FNumberOfFitData = -2;
    switch (AKind) {
      case 0: edge.reset(new Tkv2DPolyline()); break;
      // In a polyline path (flag 2) the 72 is the has-bulge flag.
      case 1: edge.reset((FBoundType & 2) != 0 ? static_cast<Tkv2DCurve*>(new Tkv2DPolyline()) : new Tkv2DLine()); break;
      case 2: edge.reset(new Tkv2DArc()); break;
      case 3: edge.reset(new Tkv2DEllipse()); break;
      case 4:
        edge.reset(new Tkv2DSpline());
        // From R2010 on a spline edge ends with the count of its fit data, also a group 97.
        if (AReader.Version() > acR2007) FNumberOfFitData = -1;
        break;
      default: return;
    }
  }
  FCurType->Add(edge.release());
}

void TdxfHatch::SetGradientIndexColor(int32_t AValue)
{
  const TkvColorCAD color = ColorCADOf(acIndexColor, static_cast<uint32_t>(AValue));
  if (auto* mpolygon = EntityAs<TkvCADMPolygon>(FEnt)) {
    mpolygon->SetFillColor(color);
    return;
  }
  if (auto* polygon = EntityAs<TkvCADGradientPolygon>(FEnt))
    polygon->SetGradientColorCAD(FCurentIndexColorCAD + FCurentIndexColor, color);
  ++FCurentIndexColor;
}

void TdxfHatch::FlushPendingX()
{
  if (!FPendingX) return;
  FPendingX = false;
  Tkv2DCurve* edge = CurrentEdge();
  if (edge != FPendingEdge) return;
  const TF2DPoint point{FPendingXValue, FPendingY};
  if (auto* polyline = dynamic_cast<Tkv2DPolyline*>(edge))
    polyline->AddVertex(point);
  else if (auto* spline = dynamic_cast<Tkv2DSpline*>(edge))
    FPendingFit ? spline->AddFitPoint(point) : spline->AddControl(point);
}

void TdxfHatch::ReadGroup(TdxfReader& AReader)
{
  TdxfEntity::ReadGroup(AReader);
  const int32_t code = AReader.Code();
  // A vertex, control point or fit point is added with its Y (a 10 or 11 without its 20 or 21 with Y 0).
  if (code != (FPendingFit ? 21 : 20)) FlushPendingX();
  auto* polygon = EntityAs<TkvCADCurvePolygon>(FEnt);
  auto* hatch = EntityAs<TkvCADHatch>(FEnt);
  if (!polygon) return;
  const bool mpolygon = IsMPolygon();
  Tkv2DCurve* edge = CurrentEdge();
  auto* arc = dynamic_cast<Tkv2DArc*>(edge);
  auto* ellipse = dynamic_cast<Tkv2DEllipse*>(edge);
  auto* line = dynamic_cast<Tkv2DLine*>(edge);
  auto* polyline = dynamic_cast<Tkv2DPolyline*>(edge);
  auto* spline = dynamic_cast<Tkv2DSpline*>(edge);
  PkvHatchPatternData pattern = nullptr;
  if (TkvCADHatchPatternData* data = hatch ? hatch->HatchPatternData() : nullptr; data && data->PatternCount() > 0)
    pattern = data->GetPattern(data->PatternCount() - 1);
  // The seed points follow their count (98), after the paths and the pattern: a 10 starts one, its 20 gives its Y.
  if (FSeedsRead && (code == 10 || code == 20)) {
    if (code == 10)
      FSeeds.push_back(TF2DPoint{AReader.FloatValue(), 0});
    else if (!FSeeds.empty())
      FSeeds.back().Y = AReader.FloatValue();
    return;
  }
  switch (code) {
    case 98:
      if (mpolygon) break;
      FSeedsRead = true;
      FCurType = nullptr;
      break;
    case 10: case 20: case 30:
      if (!FBoundNumRead) {
        // The elevation comes before the paths.
        polygon->SetElevation(FPoints[0]);
        break;
      }
      if (!FCurType || code == 30) break;
      if (code == 10) {
        if (polyline || spline) {
          FPendingX = true;
          FPendingFit = false;
          FPendingEdge = edge;
          FPendingXValue = FPoints[0].X;
          FPendingY = 0;
        } else if (line) {
          line->SetStartPoint(TF2DPoint{FPoints[0].X, 0});
        } else if (arc) {
          arc->SetCenterPoint(TF2DPoint{FPoints[0].X, 0});
        }
      } else {
        if (FPendingX) {
          FPendingY = FPoints[0].Y;
          FlushPendingX();
        } else if (line) {
          line->SetStartPoint(TF2DPoint{line->GetStartPoint().X, FPoints[0].Y});
        } else if (arc) {
          arc->SetCenterPoint(TF2DPoint{arc->GetCenterPoint().X, FPoints[0].Y});
        }
      }
      break;
    case 11: case 21:
      if (mpolygon) break;
      if (spline && FNumberOfFitData >= 0) {
        if (code == 11) {
          FPendingX = true;
          FPendingFit = true;
          FPendingEdge = edge;
          FPendingXValue = FPoints[1].X;
          FPendingY = 0;
        } else if (FPendingX) {
          FPendingY = FPoints[1].Y;
          FlushPendingX();
        }
      } else if (line) {
        const TF2DPoint end = line->GetEndPoint();
        line->SetEndPoint(code == 11 ? TF2DPoint{FPoints[1].X, end.Y} : TF2DPoint{end.X, FPoints[1].Y});
      } else if (ellipse) {
        const TF2DPoint major = ellipse->GetMajorPoint();
        ellipse->SetMajorPoint(code == 11 ? TF2DPoint{FPoints[1].X, major.Y} : TF2DPoint{major.X, FPoints[1].Y});
      }
      break;
    // A spline edge's start and end tangents.
    case 12: case 22:
      if (spline && !mpolygon) spline->SetStartTangent(TF2DPoint{FPoints[2].X, FPoints[2].Y});
      break;
    case 13: case 23:
      if (spline && !mpolygon) spline->SetEndTangent(TF2DPoint{FPoints[3].X, FPoints[3].Y});
      break;
    case 40:
      // An ellipse keeps its axis ratio in the radius.
      if (arc)
        arc->SetRadius(FFloats[40 - 40]);
      else if (spline)
        spline->AddKnot(FFloats[40 - 40]);
      break;
    case 41:
      if (hatch) hatch->HatchPatternData()->SetScale(FFloats[41 - 40]);
      break;
    case 52:
      if (hatch) hatch->HatchPatternData()->SetAngle(FFloats[52 - 40]);
      break;
    case 42:
      if (polyline)
        polyline->AddBulge(FFloats[42 - 40]);
      else if (spline)
        spline->AddWeight(FFloats[42 - 40]);
      break;
    case 50:
      if (arc) arc->SetStartParam(FFloats[50 - 40]);
      break;
    case 51:
      if (arc) arc->SetEndParam(FFloats[51 - 40]);
      break;
    case 53:
      if (hatch) {
        pattern = hatch->HatchPatternData()->AddPatternData(TFPoint{}, 0, FFloats[53 - 40]);
        pattern->Offset = TFPoint{};
      }
      break;
    case 43:
      if (pattern) pattern->BaseP.X = FFloats[43 - 40];
      break;
    case 44:
      if (pattern) pattern->BaseP.Y = FFloats[44 - 40];
      break;
    case 45:
      if (pattern) pattern->Offset.X = FFloats[45 - 40];
      break;
    case 46:
      if (pattern) pattern->Offset.Y = FFloats[46 - 40];
      break;
    case 79:
      if (pattern) {
        const int32_t count = AReader.IntValue();
        pattern->DashNum = count;
        pattern->IsDash = count > 0;
        if (count > 0) {
          // A dash list of the capacity the file gives, when the rest of the file can hold that many dashes.
          AReader.CheckCount(count, HatchDashGroupBytes);
          pattern->Lines = std::make_unique<TkvDoubleList>();
          pattern->Lines->SetCapacity(count);
        }
      }
      break;
    case 49:
      if (pattern) {
        if (!pattern->Lines) pattern->Lines = std::make_unique<TkvDoubleList>();
        pattern->Lines->Add(FFloats[49 - 40]);
      }
      break;
    // Each path of a multi-polygon is one closed polyline, and so is a polyline path (flag 2) of a hatch: their 72 is
    // the has-bulge flag. An edge path's 72 gives the kind of each edge: line, arc, elliptic arc or spline. A kind
    // beyond them would drop the edge and leave its path open: it is a value that does not fit.
    case 72:
      AddEdge(AReader, mpolygon || (FBoundType & 2) != 0 ? AReader.IntValueIn(0, 1, 0) : AReader.IntValueIn(0, 4, 0));
      break;
    case 73:
      // An MPOLYGON's 73 after its pattern type (76) says whether its boundary is annotated.
      if (mpolygon && FIntsWhere[76 - 60] != 0)
        if (auto* multi = EntityAs<TkvCADMPolygon>(FEnt)) multi->SetAnnotatedBoundary(AReader.SwitchValue());
      if (!edge || mpolygon) break;
      if (polyline)
        polyline->SetClosed(AReader.IntValue() == 1);
      else if (arc)
        arc->SetCounterClockWise(AReader.IntValue() == 1);
      else if (spline)
        spline->SetRational(AReader.IntValue() == 1);
      break;
    case 74:
      if (spline && !mpolygon) spline->SetPeriodic(AReader.IntValue() == 1);
      break;
    case 94:
      if (spline && !mpolygon) {
        spline->SetDegree(AReader.IntValue());
        break;
      }
      SetGradientIndexColor(AReader.IntValue());
      break;
    case 63: SetGradientIndexColor(AReader.IntValue()); break;
    // A multi-polygon's pixel size and the number of its gradient colours.
    case 47:
      if (auto* mpolygon = EntityAs<TkvCADMPolygon>(FEnt)) mpolygon->SetPixelSize(AReader.FloatValue());
      break;
    case 453:
      if (auto* mpolygon = EntityAs<TkvCADMPolygon>(FEnt)) mpolygon->SetGradientColorCount(AReader.IntValue());
      break;
    case 421:
      if (auto* gradient = EntityAs<TkvCADGradientPolygon>(FEnt)) {
        const auto rgb = static_cast<uint32_t>(SwapRedBlue(static_cast<TColor>(AReader.IntValue())));
        gradient->SetGradientColorCAD(FCurentIndexColorCAD, ColorCADOf(acRGBColor, rgb));
        ++FCurentIndexColorCAD;
      }
      break;
    case 91:
      FBoundNum = AReader.IntValue();
      FBoundNumRead = true;
      break;
    // The path's flags: external, polyline, derived, text box, outermost ... (the model holds a byte).
    // The path starts here, so that one without edges (93 0) is a path too.
    case 92:
      FBoundType = AReader.IntValueIn(0, 255, 0);
      FCurType = FBoundNumRead ? polygon->AddBoundaryList(static_cast<uint8_t>(FBoundType)) : nullptr;
      break;
    case 93: FPointCount = AReader.IntValue(); break;
    case 97:
      if (FNumberOfFitData == -1)
        FNumberOfFitData = AReader.IntValue();
      else
        FCurType = nullptr;
      break;
    // The handles of the objects a path was made from follow its 97.
    case 330:
      if (!FBoundNumRead || mpolygon) break;
      if (Tkv2DBoundaryList* path = polygon->BoundaryDataLast()) path->AddSourceHandle(AReader.HandleValue());
      break;
    case 450:
      FIsSolid = AReader.IntValue() == 0;
      // A multi-polygon's gradient data start here.
      if (auto* mpolygon = EntityAs<TkvCADMPolygon>(FEnt); mpolygon && mpolygon->GetGradientColorCount() < 0)
        mpolygon->SetGradientColorCount(0);
      break;
    case 460:
      if (auto* gradient = EntityAs<TkvCADGradientPolygon>(FEnt))
        gradient->SetGradientAngle(RadiansToDegrees(AReader.FloatValue()));
      break;
    case 461:
      if (auto* gradient = EntityAs<TkvCADGradientPolygon>(FEnt))
        gradient->SetGradientUseCenter(std::fabs(AReader.FloatValue()) < 1e-6);
      break;
    case 452:
      if (auto* gradient = EntityAs<TkvCADGradientPolygon>(FEnt))
        gradient->SetGradientOneColor(AReader.IntValue() != 0);
      break;
    case 462:
      if (auto* gradient = EntityAs<TkvCADGradientPolygon>(FEnt)) gradient->SetGradientTint(AReader.FloatValue());
      break;
    case 470:
      if (auto* gradient = EntityAs<TkvCADGradientPolygon>(FEnt))
        gradient->SetGradientName(FIsSolid ? UnicodeString() : AReader.UValue());
      break;
    default: break;
  }
}

void TdxfHatch::Apply(TdxfReader& AReader)
{
  FlushPendingX();
  TdxfEntity::Apply(AReader);
  auto* polygon = EntityAs<TkvCADCurvePolygon>(FEnt);
  if (!polygon) return;
  polygon->SetExtrusion(FExtrusion);
  polygon->SetOffset(FPoints[1]);
  polygon->SetHatchName(FTexts[2 - 1]);
  // Islands: normal, outer, ignore; pattern: user-defined, predefined, custom.
  polygon->SetIslandStyle(IntIn(AReader, 75, 0, 2, 0));
  polygon->SetPatternType(IntIn(AReader, 76, 0, 2, 1));
  // A pattern fill's doubled flag.
  if (auto* hatch = EntityAs<TkvCADHatch>(FEnt); hatch && hatch->HatchPatternData())
    hatch->HatchPatternData()->SetDoubled(SwitchIn(AReader, 77));
  polygon->SetSeedPoints(std::move(FSeeds));
  // The solid fill switch: an MPOLYGON's 71 (its 70 is its version), a hatch's 70.
  if (auto* mpolygon = EntityAs<TkvCADMPolygon>(FEnt)) {
    mpolygon->SetSolidFill(SwitchIn(AReader, 71));
    return;
  }
  polygon->SetAssociative(SwitchIn(AReader, 71));
  // A solid fill is a curve polygon with the same paths and gradient.
  if (SwitchIn(AReader, 70)) {
    TkvDXFConverter* doc = AReader.Conv();
    TObjectPtr<TkvDXFEntity> curve(new TkvCADCurvePolygon());
    curve->SetConverter(doc);
    curve->Clone(FEnt);
    doc->DoCreate(curve.get());
    SetEnt(curve.release(), true);
  }
}
