// The writers of the filled areas (HATCH and MPOLYGON records for every filled-area kind), of binary data, and of
// the complex entities that are written through other records: regions, bodies, solids and flat polylines as the
// simple entities of their groups, proxies as their children.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "document/DXFConv.h"
#include "dxf/CADtoDXF.h"
#include "entities/DXFConvFills.h"
#include "entities/DXFConvFlat.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvMPolygon.h"
#include "entities/DXFConvOle.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"

namespace {

// 0x00BBGGRR as 0x00RRGGBB.
int64_t RGBValue(TColor AColor)
{
  const uint32_t bgr = AColor;
  return static_cast<int64_t>(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
}

// A boundary type bit: the path is a polyline.
constexpr uint8_t BoundaryTypePolyline = 0x02;
// A boundary type bit: the path was derived.
constexpr uint8_t BoundaryTypeDerived = 0x04;

}  // namespace

// --- HATCH and MPOLYGON ---------------------------------------------------------------------------------------------

void TkvCADtoDXF::WriteHatch(TkvDXFEntity* AEntity)
{
  auto* polygon = EntityAs<TkvCADPolyPolygon>(AEntity);
  if (!polygon) return;
  // A fill goes out as the picture of itself.
  if (auto* fill = EntityAs<TkvCADFill>(AEntity)) {
    TObjectPtr<TkvDXFImageEnt> image = fill->ConvertToImageEnt(GetConverter());
    if (!image) return;
    WriteImageEnt(image.get());
    // The definition made for it names its file and size; the image itself goes now.
    if (auto* exported = dynamic_cast<TkvDXFImageDefExport*>(image->GetImageDefExport()))
      exported->SetImageEnt(nullptr);
    image->SetImageDefExport(nullptr);
    return;
  }
  // HATCH came with R14: before it the area is what it draws.
  if (FVersion < acR14) {
    NoteKindDrawn((AEntity->GetEntType() & 0x7F) == ceMPolygon ? u"MPOLYGON" : u"HATCH", AEntity);
    WriteHatchAsDrawn(AEntity);
    return;
  }
  const bool mpolygon = (AEntity->GetEntType() & 0x7F) == ceMPolygon;
  const auto* gradient = IsGradientPolygon(AEntity) ? EntityAs<TkvCADGradientPolygon>(AEntity) : nullptr;
  const auto* curve = EntityAs<TkvCADCurvePolygon>(AEntity);
  const auto* hatch = EntityAs<TkvCADHatch>(AEntity);
  {
    // Before R2004 a gradient has no groups of its own: its first colour stands for it.
    TkvColorCAD first;
    std::optional<TkvWrittenColor> written;
    if (GradientAsSolidColor(AEntity, first)) written.emplace(AEntity, first);
    AddEntityCommon(AEntity, mpolygon ? "MPOLYGON" : "HATCH", mpolygon ? "MPolygon" : "Hatch");
  }
  if (curve) {
    AddPoint(10, curve->GetElevation());
    AddPoint(210, curve->GetExtrusion());
  } else {
    AddPoint(10, TFPoint{});
    AddPoint(210, TFPoint{0, 0, 1});
  }
  AddString(2, polygon->GetHatchName());
  const bool solid = polygon->GetSolidFill();
  // Associative only where the objects it follows are in the file too.
  const bool associative = !mpolygon && WritesAssociativeHatch(curve);
  if (mpolygon) {
    AddInt(71, solid ? 1 : 0);
  } else {
    AddInt(70, solid ? 1 : 0);
    AddInt(71, associative ? 1 : 0);
  }
  bool derived = false;
  if (curve) {
    const std::vector<const Tkv2DBoundaryList*> paths = curve->WrittenPaths();
    // R2010 edges add the fit points and end tangents: before it an edge has no place for them.
    if (FVersion < acR2010) CountFitDataLeftOut(paths);
    AddInt(91, static_cast<int64_t>(paths.size()));
    for (const Tkv2DBoundaryList* path : paths) {
      AddBoundaryPath(*path, mpolygon, associative);
      derived = derived || (path->GetBoundaryType() & BoundaryTypeDerived) != 0;
    }
    if (!mpolygon) AddInt(75, curve->GetIslandStyle());
    const TkvCADHatchPatternData* pattern = hatch ? hatch->HatchPatternData() : nullptr;
    if (solid || !pattern || pattern->PatternCount() == 0) {
      AddInt(76, HatchPatternType(*polygon));
      AddAnnotatedBoundary(AEntity);
    } else {
      AddHatchPattern(hatch);
    }
  } else {
    int count = 0;
    for (const auto& points : polygon->Boundaries()) count += points && points->Count() > 0 ? 1 : 0;
    AddInt(91, count);
    for (const auto& points : polygon->Boundaries())
      if (points && points->Count() > 0) AddPolygonBoundary(*points);
    AddInt(75, 0);
    AddInt(76, 1);
  }
  const auto* multi = EntityAs<TkvCADMPolygon>(AEntity);
  if (mpolygon) {
    if (multi && std::isfinite(multi->GetPixelSize()) && multi->GetPixelSize() > 0)
      AddFloat(47, multi->GetPixelSize());
    // The fill colour is group 63 in every version (the one readers take).
    const TkvColorCAD fill = curve ? curve->GetFillColor() : AEntity->GetColorCAD();
    AddInt(63, ColorCADToACI(fill));
    const TFPoint offset = curve ? curve->GetOffset() : TFPoint{};
    AddPoint2D(11, offset);
    AddInt(99, 0);
    // Before R2004 an MPOLYGON has no gradient data: a gradient goes out as its first colour (GradientAsSolidColor
    // warns), any other data of them are lost.
    if (FVersion < acR2004 && multi && multi->HasGradientData() && !gradient) NoteLoss(elMPolygonGradient, AEntity);
  } else {
    if (derived) AddFloat(47, 0.000001);
    const std::vector<TF2DPoint> none;
    const std::vector<TF2DPoint>& seeds = curve ? curve->GetSeedPoints() : none;
    AddInt(98, static_cast<int>(seeds.size()));
    for (const TF2DPoint& seed : seeds) AddPoint2D(10, TFPoint{seed.X, seed.Y, 0});
  }
  // An MPOLYGON that is no gradient has gradient data where its record gave them.
  if (FVersion < acR2004 || (!mpolygon && !gradient) || (multi && !gradient && multi->GetGradientColorCount() < 0))
    return;
  const auto* colors = EntityAs<TkvCADGradientPolygon>(AEntity);
  AddInt(450, mpolygon ? 0 : 1);
  AddInt(451, 0);
  AddFloat(460, colors->GetGradientAngle() * std::numbers::pi / 180);
  AddFloat(461, colors->GetGradientUseCenter() ? 0.0 : 1.0);
  AddInt(452, colors->GetGradientOneColor() ? 1 : 0);
  AddFloat(462, colors->GetGradientTint());
  // A gradient has its two colours; an MPOLYGON that is no gradient as many as its file gave.
  const int count = multi && !gradient ? multi->GetGradientColorCount() : 2;
  AddInt(453, count);
  for (int i = 0; i < count; ++i) {
    AddFloat(463, i);
    AddInt(421, RGBValue(colors->GetGradientColor(i)));
  }
  AddString(470, colors->GetGradientName());
}

void TkvCADtoDXF::WriteFilledAreaOutline(TkvDXFEntity* AEntity)
{
  const auto* polygon = EntityAs<TkvCADPolyPolygon>(AEntity);
  if (!polygon) return;
  // The boundaries lie in the area's plane; a curve polygon places that plane with its matrix.
  const auto* curve = EntityAs<TkvCADCurvePolygon>(AEntity);
  const bool placed = curve && curve->HasOwnMatrix();
  for (const auto& points : polygon->Boundaries()) {
    if (!points || points->Count() == 0) continue;
    const TF2DPointList& list = *points;
    WritePointsPolyline(AEntity, list.Count(), [&](int AIndex) {
      const TF2DPoint p = list.GetItem(AIndex);
      const TFPoint point{p.X, p.Y, 0};
      return placed ? TransformPoint(point, curve->GetMatrix()) : point;
    }, true, 0);
  }
}

void TkvCADtoDXF::AddBoundaryPath(const Tkv2DBoundaryList& APath, bool AMPolygon, bool ASources)
{
  // The end of a hatch's path: the objects it was made from, when the hatch follows them.
  const auto addSources = [&] {
    const std::vector<uint64_t> none;
    const std::vector<uint64_t>& handles = ASources ? APath.SourceHandles() : none;
    AddInt(97, static_cast<int64_t>(handles.size()));
    for (const uint64_t handle : handles) AddHandleValue(330, handle);
  };
  const std::vector<Tkv2DCurve*>& edges = APath.Edges();
  const auto* polyline = !edges.empty() ? dynamic_cast<const Tkv2DPolyline*>(edges.front()) : nullptr;
  uint8_t type = APath.GetBoundaryType();
  // A path is written in the form its type names; a type that names a polyline without one is an edge path.
  if (!polyline) type &= static_cast<uint8_t>(~BoundaryTypePolyline);
  AddInt(92, type);
  if ((type & BoundaryTypePolyline) != 0) {
    const bool bulges = polyline->HasBulge();
    if (AMPolygon) {
      AddInt(73, 1);
      AddInt(72, bulges ? 1 : 0);
    } else {
      AddInt(72, bulges ? 1 : 0);
      AddInt(73, polyline->GetClosed() ? 1 : 0);
    }
    AddInt(93, polyline->GetVertexesCount());
    for (int i = 0; i < polyline->GetVertexesCount(); ++i) {
      const TF2DPoint v = polyline->GetVertex(i);
      AddPoint2D(10, TFPoint{v.X, v.Y, 0});
      if (bulges) AddFloat(42, polyline->GetBulge(i));
    }
    if (!AMPolygon) addSources();
    return;
  }
  // An edge path. A polyline among other edges has no edge form: its points go out as line edges.
  int count = 0;
  for (const Tkv2DCurve* edge : edges)
    if (edge) count += edge->EdgeType() == EdgeTypePolyline ? std::max(edge->Count() - 1, 0) : 1;
  AddInt(93, count);
  auto lineEdge = [this](const TF2DPoint& AStart, const TF2DPoint& AEnd) {
    AddInt(72, EdgeTypeLine);
    AddPoint2D(10, TFPoint{AStart.X, AStart.Y, 0});
    AddPoint2D(11, TFPoint{AEnd.X, AEnd.Y, 0});
  };
  for (const Tkv2DCurve* edge : edges) {
    if (!edge) continue;
    if (const auto* line = dynamic_cast<const Tkv2DLine*>(edge)) {
      lineEdge(line->StartPoint(), line->EndPoint());
    } else if (const auto* ellipse = dynamic_cast<const Tkv2DEllipse*>(edge)) {
      const TF2DPoint c = ellipse->GetCenterPoint(), m = ellipse->GetMajorPoint();
      AddInt(72, EdgeTypeEllipse);
      AddPoint2D(10, TFPoint{c.X, c.Y, 0});
      AddPoint2D(11, TFPoint{m.X, m.Y, 0});
      AddFloat(40, ellipse->GetRadius());
      AddFloat(50, ellipse->GetStartParam());
      AddFloat(51, ellipse->GetEndParam());
      AddInt(73, ellipse->GetCounterClockWise() ? 1 : 0);
    } else if (const auto* arc = dynamic_cast<const Tkv2DArc*>(edge)) {
      const TF2DPoint c = arc->GetCenterPoint();
      AddInt(72, EdgeTypeArc);
      AddPoint2D(10, TFPoint{c.X, c.Y, 0});
      AddFloat(40, arc->GetRadius());
      AddFloat(50, arc->GetStartParam());
      AddFloat(51, arc->GetEndParam());
      AddInt(73, arc->GetCounterClockWise() ? 1 : 0);
    } else if (const auto* spline = dynamic_cast<const Tkv2DSpline*>(edge)) {
      // Rational with a weight per control point; from R2010 on the fit points and their tangents follow, counted
      // by a 97 that readers expect there (without it the path's own 97 is taken for the fit-point count).
      const int controls = spline->GetControlsCount();
      const bool rational = spline->GetRational() && spline->GetWeightsCount() >= controls;
      AddInt(72, EdgeTypeSpline);
      AddInt(94, spline->GetDegree());
      AddInt(73, rational ? 1 : 0);
      AddInt(74, spline->GetPeriodic() ? 1 : 0);
      AddInt(95, spline->GetKnotsCount());
      AddInt(96, controls);
      for (int i = 0; i < spline->GetKnotsCount(); ++i) AddFloat(40, spline->GetKnot(i));
      for (int i = 0; i < controls; ++i) {
        const TF2DPoint p = spline->GetControl(i);
        AddPoint2D(10, TFPoint{p.X, p.Y, 0});
        if (rational) AddFloat(42, (*spline->Weights())[i]);
      }
      if (FVersion >= acR2010) {
        const int fit = spline->GetFitPointsCount();
        AddInt(97, fit);
        for (int i = 0; i < fit; ++i) {
          const TF2DPoint p = spline->GetFitPoint(i);
          AddPoint2D(11, TFPoint{p.X, p.Y, 0});
        }
        if (fit > 0) {
          const TF2DPoint start = spline->GetStartTangent(), end = spline->GetEndTangent();
          AddPoint2D(12, TFPoint{start.X, start.Y, 0});
          AddPoint2D(13, TFPoint{end.X, end.Y, 0});
        }
      }
    } else if (edge->EdgeType() == EdgeTypePolyline) {
      for (int i = 0; i + 1 < edge->Count(); ++i) lineEdge(edge->GetPoints(i), edge->GetPoints(i + 1));
    }
  }
  addSources();
}

void TkvCADtoDXF::AddPolygonBoundary(const TF2DPointList& APoints)
{
  const int n = APoints.Count();
  AddInt(92, 1);
  AddInt(93, n);
  for (int i = 0; i < n; ++i) {
    const TF2DPoint p = APoints.GetItem(i);
    const TF2DPoint q = APoints.GetItem(i + 1 < n ? i + 1 : 0);
    AddInt(72, EdgeTypeLine);
    AddPoint2D(10, TFPoint{p.X, p.Y, 0});
    AddPoint2D(11, TFPoint{q.X, q.Y, 0});
  }
  AddInt(97, 0);
}

void TkvCADtoDXF::AddHatchPattern(const TkvDXFEntity* AHatch)
{
  const auto* hatch = dynamic_cast<const TkvCADHatch*>(AHatch);
  const TkvCADHatchPatternData* pattern = hatch ? hatch->HatchPatternData() : nullptr;
  if (!pattern) return;
  AddInt(76, HatchPatternType(*hatch));
  AddFloat(52, hatch->GetPatternAngle());
  AddFloat(41, hatch->GetPatternScale());
  AddInt(77, pattern->GetDoubled() ? 1 : 0);
  AddAnnotatedBoundary(AHatch);
  AddInt(78, pattern->PatternCount());
  for (const auto& line : pattern->Patterns()) {
    AddFloat(53, line->LineAngle);
    AddFloat(43, line->BaseP.X);
    AddFloat(44, line->BaseP.Y);
    AddFloat(45, line->Offset.X);
    AddFloat(46, line->Offset.Y);
    const int dashes = line->Lines ? line->Lines->Count() : 0;
    AddInt(79, dashes);
    for (int i = 0; i < dashes; ++i) AddFloat(49, (*line->Lines)[i]);
  }
}

void TkvCADtoDXF::AddAnnotatedBoundary(const TkvDXFEntity* AEntity)
{
  const auto* multi = dynamic_cast<const TkvCADMPolygon*>(AEntity);
  if (multi && multi->GetAnnotatedBoundary()) AddInt(73, 1);
}

// --- IMAGE, WIPEOUT and OLE2FRAME ----------------------------------------------------------------------------------

void TkvCADtoDXF::WriteImageEnt(TkvDXFEntity* AEntity)
{
  auto* image = EntityAs<TkvDXFImageEnt>(AEntity);
  if (!image) return;
  if (FVersion < acR14) {
    WriteImage(AEntity);
    return;
  }
  switch (GetImageExportKind(AEntity, FExportImageFileIndex)) {
    case 0: WriteImage(AEntity); break;
    case 1: {
      const TkvPicture* picture = image->GetPicture();
      if (!picture || !picture->HasGraphic()) return;
      TkvCADtoDXF::RaiseError(u"An image without a definition is written only beside a target file");
    }
    default:
      SaveImageEntityFile(
          AEntity, MakeDirectExportData(0, 2, 0, 0, 0, nullptr, 0),
          [this](TkvDXFEntity* AImage, const TkvDirectExportData&) {
            WriteImage(AImage);
            return true;
          },
          NextHandle());
      break;
  }
}

void TkvCADtoDXF::WriteImage(TkvDXFEntity* AEntity)
{
  auto* wipeout = EntityAs<TkvCADWipeout>(AEntity);
  if (!wipeout) return;
  if (FVersion < acR14) {
    AddWarning(EntityAs<TkvDXFImageEnt>(AEntity)
                   ? u"images were written as the polylines of their frames: the version written holds no images"
                   : u"wipeouts were written as the polylines of their frames: the version written holds no wipeouts");
    const TFPointList& points = wipeout->PolyPoints();
    if (points.Count() > 0) {
      WritePointsPolyline(AEntity, points.Count(), [&points](int AIndex) { return points.GetItem(AIndex); }, true, 0);
    } else {
      // Without a clip boundary the frame is the picture's box.
      const TFPoint corners[] = {wipeout->GetPoint(), wipeout->GetPoint1(), wipeout->GetPoint3(), wipeout->GetPoint2()};
      WritePointsPolyline(AEntity, 4, [&corners](int AIndex) { return corners[AIndex]; }, true, 0);
    }
    return;
  }
  const auto* image = EntityAs<TkvDXFImageEnt>(AEntity);
  {
    // An image whose definition the save made is shown in colour 7, as peers draw such images.
    std::optional<TkvWrittenColor> written;
    if (image && image->GetImageDefExport()) written.emplace(AEntity, ColorCADIndex7);
    AddEntityHeader(AEntity);
  }
  TFPoint u, size, v;
  GetImageVectors(AEntity, u, size, v);
  AddPoint(10, wipeout->GetPoint());
  AddPoint(11, u);
  AddPoint(12, v);
  AddPoint2D(13, size);
  // A definition without a handle of its own is referred to by the one its IMAGEDEF record is given.
  const TkvDXFImageDef* definition = image ? image->GetImageDefExport() : nullptr;
  if (!definition && image) definition = image->ImageDef();
  const uint64_t definitionHandle = definition ? ObjectHandle(definition) : 0;
  AddHandleValue(340, definitionHandle);
  AddInt(70, wipeout->GetFlags());
  AddInt(280, wipeout->GetUseClipping() ? 1 : 0);
  AddInt(281, wipeout->GetBrightness());
  AddInt(282, wipeout->GetContrast());
  AddInt(283, wipeout->GetFade());
  // The image's reactor as the file gave it (OBJECTS writes the IMAGEDEF_REACTOR record), else none.
  AddHandleValue(360, image ? NoteImageReactor(image, ObjectHandle(image), definitionHandle) : 0);
  const uint8_t type = wipeout->GetClippingBoundaryType();
  if (type != 0) {
    AddInt(71, type);
    AddInt(91, GetWipeoutVertexCount(*wipeout));
    for (int i = 0; i < wipeout->ClipPointsCount(); ++i) {
      const TF2DPoint p = wipeout->GetClipPoint(i);
      AddPoint2D(14, TFPoint{p.X, p.Y, 0});
    }
    if (WipeoutNeedsClosingPoint(*wipeout)) {
      const TF2DPoint p = wipeout->GetClipPoint(0);
      AddPoint2D(14, TFPoint{p.X, p.Y, 0});
    }
  }
  // The clip mode, from R2010.
  if (FVersion >= acR2010)
    AddInt(290, wipeout->GetClipInverted() ? 1 : 0);
  else if (wipeout->GetClipInverted())
    WarnClipNotInverted(AEntity);
}

void TkvCADtoDXF::WriteOle2Frame(TkvDXFEntity* AEntity)
{
  const auto* frame = EntityAs<TkvDXFOle2Frame>(AEntity);
  if (!frame) return;
  if (FVersion < acR14) {
    NoteKindLeftOut(u"OLE2FRAME", AEntity);
    return;
  }
  AddEntityHeader(AEntity);
  AddInt(70, 2);
  TFPoint first = frame->GetPoint(), second = frame->GetPoint1();
  first.Z = second.Z = 0;
  AddPoint(10, first);
  AddPoint(11, second);
  AddInt(71, frame->GetOLEObjectType());
  AddInt(72, 1);
  const AnsiString& data = frame->GetBinaryData();
  AddInt(90, static_cast<int64_t>(data.size()) + 128);
  const std::array<uint8_t, 128> header = FillOle2FrameData(*frame);
  AddBinaryChunks(header.data(), header.size());
  AddBinaryChunks(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  AddAscii(1, "OLE");
}

// --- Flat hatches ---------------------------------------------------------------------------------------------------

void TkvCADtoDXF::WriteFlatHatch(TkvDXFEntity* AEntity)
{
  const auto* flat = dynamic_cast<const TkvFlatHatch*>(AEntity);
  if (!flat) return;
  // One solid HATCH per gathered polygon, a path per loop (the walk stops where the counts leave the points).
  flat->ForEachPolygon([&](int AFirstPoint, const std::vector<int>& ASizes) {
    std::vector<TF2DPointList> loops(ASizes.size());
    int point = AFirstPoint;
    for (size_t b = 0; b < ASizes.size(); ++b)
      for (int i = 0; i < ASizes[b]; ++i) {
        const TFPoint p = flat->GetXY(point++);
        loops[b].Add(TF2DPoint{p.X, p.Y});
      }
    // HATCH came with R14: before it the polygon is its solid fill.
    if (FVersion < acR14) {
      WriteFlatPolygonAsDrawn(AEntity, loops);
      return;
    }
    AddEntityCommon(AEntity, "HATCH", "Hatch");
    AddPoint(10, TFPoint{});
    AddPoint(210, TFPoint{0, 0, 1});
    AddString(2, u"SOLID");
    AddInt(70, 1);
    AddInt(71, 0);
    AddInt(91, static_cast<int>(ASizes.size()));
    for (const TF2DPointList& loop : loops) AddPolygonBoundary(loop);
    AddInt(75, 0);
    AddInt(76, 1);
    AddInt(98, 0);
  });
}

// --- Binary data ----------------------------------------------------------------------------------------------------

void TkvCADtoDXF::AddBinaryChunks(const uint8_t* AData, size_t ACount, int ACode, size_t AChunk)
{
  const auto& hex = BuildHexByteTable();
  for (size_t start = 0; start < ACount; start += AChunk) {
    const size_t end = std::min(ACount, start + AChunk);
    std::string digits;
    digits.reserve(2 * (end - start));
    for (size_t i = start; i < end; ++i) {
      digits += static_cast<char>(hex[AData[i]][0]);
      digits += static_cast<char>(hex[AData[i]][1]);
    }
    AddAscii(ACode, digits);
  }
}

// --- Entity groups and proxies --------------------------------------------------------------------------------------

void TkvCADtoDXF::WriteModelerGeometry(TkvDXFEntity* AEntity)
{
  // Never a 3DSOLID record: the simple entities the solid is drawn with.
  ExportEntityGroup(AEntity, 0, MakeDirectExportData(0, 2, 0, 0, 0, nullptr, 0));
}

void TkvCADtoDXF::WriteEntityGroup(TkvDXFEntity* AEntity)
{
  ExportEntityGroup(AEntity, 0, MakeDirectExportData(0, 2, 0, 0, 0, nullptr, 0));
}

void TkvCADtoDXF::WriteProxy(TkvDXFEntity* AEntity)
{
  // The drawing it carries, as the DWG writer writes it.
  ExportEntityGroup(AEntity, 0, MakeDirectExportData(0, 2, 0, 0, 0, nullptr, 0));
}
