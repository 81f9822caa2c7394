// The CGM picture: the load, the encoding choice, layouts and picture blocks, attributes and the primitives.
#include "formats/CGMImage.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGeometry.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvRoutines.h"
#include "formats/CGMElements.h"
#include "foundation/kvFunctionPlane.h"
#include "platform/gfx/GraphicRegistry.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"

KV_IMPLEMENT_CLASS(TkvCGMImage, TkvVectorImage)

// The kinds of primitive; each belongs to one attribute group.
enum TkvCgmTypeEntity : uint8_t {
  cgmNone, cgmArc3Point, cgmArc3PointClose, cgmCircle, cgmCircularArcCenter, cgmCircularArcCenterReversed,
  cgmCircularArcCenterClose, cgmEllipse, cgmEllipticalArc, cgmEllipticalArcClose, cgmPolygone, cgmPolyline,
  cgmRectangle, cgmText, cgmRestrictedText, cgmAppendText, cgmPolyBezier, cgmDisjtPolyline, cgmMarker,
  cgmConnectingEdge, cgmHyperbolicArc, cgmParabolicArc, cgmNonUniformBSpline, cgmNonUniformRationalBSpline,
  cgmPolyMarker, cgmPolygonSet
};

namespace {

TkvCgmGroupElements GroupOfType(TkvCgmTypeEntity AType)
{
  switch (AType) {
    case cgmNone:
      return geNone;
    case cgmMarker:
    case cgmPolyMarker:
      return geMarker;
    case cgmArc3PointClose:
    case cgmCircle:
    case cgmCircularArcCenterClose:
    case cgmEllipse:
    case cgmEllipticalArcClose:
    case cgmPolygone:
    case cgmRectangle:
    case cgmConnectingEdge:
    case cgmPolygonSet:
      return geEdge;
    case cgmText:
    case cgmRestrictedText:
    case cgmAppendText:
      return geText;
    default:
      return geLine;
  }
}

// The width above which an attribute width counts as unset, by width mode.
double WidthThreshold(TkvCgmWidthSpecMode AMode) { return AMode == wsmScaled ? 16.0 : 512.0; }

using TkvEntityList = std::vector<TObjectPtr<TkvDXFEntity>>;

}  // namespace

// The element handlers of the picture: a processor over the picture's document.
class TkvCGMPictureBuilder : public TkvCGMProcessor {
public:
  TkvCGMPictureBuilder(TkvCGMImage& AImage, int64_t ASize)
      : TkvCGMProcessor(AImage.GetConverter()), FImage(AImage), FDoc(*AImage.GetConverter()),
        FUpdateProgress(ASize / 10), FSize(ASize)
  {
  }

  // Finishes a waiting text and both open references (also after a failure).
  void FinishLoad()
  {
    FinishWaitingText();
    FinishInserts(true);
  }

protected:
  void DoPictureElement(int AElement) override;
  void DoFontList(const std::vector<UnicodeString>& ANames) override;
  void ReportProgress() override
  {
    const int64_t pos = Reader()->Position();
    if (FUpdateProgress > 0 && pos - FUpdateProgressCount >= FUpdateProgress) {
      FUpdateProgressCount = pos;
      FImage.DoProgress(gfx::psRunning, static_cast<int>(pos), static_cast<int>(FSize));
    }
  }

private:
  void BeginPicture();
  void BeginPictureBody();
  TkvDXFInsert* CreatePictureInsert(bool AVDC, const TFPoint& AScale, const TFRect* AClipBox);
  TkvDXFEntity* CurrentBlock() const;
  void FinishInserts(bool AAll);
  void FinishInsert(TkvDXFInsert*& AInsert);
  void ApplyAttributes(TkvDXFEntity& AEntity);
  void AddEntities(TkvEntityList& AEntities);
  void AddEntity(TObjectPtr<TkvDXFEntity> AEntity);
  double PatternScale() const;

  void DoPolyline(bool AClosed);
  void DoDisjointPolyline();
  void DoPolymarker();
  void DoPolygonSet();
  void DoRectangle();
  void DoCircle();
  void DoArc3Point(bool AClose);
  void DoArcCentre(bool AClose);
  void DoEllipse();
  void DoText(bool ARestricted);
  void DoAppendText();
  void FinishWaitingText();
  void AddArc(const TFPoint& ACentre, double ARadius, double AStart, double AEnd, const TFPoint* AOrientation,
              int ACloseType);

  TkvCGMImage& FImage;
  TkvDXFConverter& FDoc;
  TkvDXFInsert* FInsertVDC = nullptr;
  TkvDXFInsert* FInsertClip = nullptr;
  TkvCgmTypeEntity FTypeEntity = cgmNone;
  // The text waiting for the rest of its string (a non-final TEXT), owned until finished.
  TObjectPtr<TkvDXFText> FRestText;
  // Text styles by CGM font index (index 0 holds nil).
  std::vector<TkvDXFStyle*> FFontStyles{nullptr};
  int64_t FUpdateProgress;
  int64_t FUpdateProgressCount = 0;
  int64_t FSize;
};

// --- Layouts and picture blocks -----------------------------------------------------------------------------------

namespace {

// A block that holds only block references whose blocks hold only block references (an empty block qualifies).
bool HoldsOnlyReferences(const TkvDXFEntity* ABlock, int ADepth)
{
  if (!ABlock) return true;
  for (int i = 0; i < ABlock->GetCount(); ++i) {
    const auto* insert = EntityAs<TkvDXFInsert>(ABlock->GetEntity(i));
    if (!insert) return false;
    if (ADepth > 0) {
      const TkvDXFBlock* block = insert->GetBlock();
      for (int j = 0; block && j < block->GetCount(); ++j)
        if (!EntityAs<TkvDXFInsert>(block->GetEntity(j))) return false;
    }
  }
  return true;
}

}  // namespace

void TkvCGMPictureBuilder::BeginPicture()
{
  const UnicodeString name = Reader()->ReadSF();
  TkvDXFLayout* current = FImage.GetCurrentLayout();
  if (current && HoldsOnlyReferences(current->GetPaperSpaceBlockIfAny(), 1)) {
    // The layout shows only the references of an earlier picture without content: it is reused.
    for (TkvDXFInsert** insert : {&FInsertClip, &FInsertVDC}) {
      if (!*insert) continue;
      TkvDXFBlock* block = (*insert)->GetBlock();
      *insert = nullptr;
      if (block) FDoc.DeleteBlock(block, true);
    }
    current->Clear(true);
    return;
  }
  FinishInserts(true);
  UnicodeString layoutName = name.empty() ? UnicodeString(u"Layout") : name;
  if (FDoc.LayoutByName(layoutName)) layoutName += u"(" + IntToStr(FDoc.LayoutsCount()) + u")";
  auto* layout = new TkvDXFLayout();
  FDoc.DoCreate(layout);
  layout->SetName(layoutName);
  // The document takes the layout (and frees it when it cannot add it).
  if (FDoc.AddLayout(layout) < 0) return;
  FImage.SetCurrentLayout(layout);
}

TkvDXFEntity* TkvCGMPictureBuilder::CurrentBlock() const
{
  if (FInsertClip && FInsertClip->GetBlock()) return FInsertClip->GetBlock();
  if (FInsertVDC && FInsertVDC->GetBlock()) return FInsertVDC->GetBlock();
  TkvDXFLayout* layout = FImage.GetCurrentLayout();
  return layout ? layout->GetPaperSpaceBlock() : nullptr;
}

TkvDXFInsert* TkvCGMPictureBuilder::CreatePictureInsert(bool AVDC, const TFPoint& AScale, const TFRect* AClipBox)
{
  TkvDXFEntity* owner = CurrentBlock();
  if (!owner) return nullptr;
  TObjectPtr<TkvDXFInsert> insert;
  if (AClipBox) {
    Reader()->Context().SetClipRectangle(*AClipBox);
    TObjectPtr<TkvCADClipInsert> clip(new TkvCADClipInsert());
    // The clip box in the reference's coordinates: the corners scaled, then ordered.
    const double x1 = AClipBox->Left * AScale.X, x2 = AClipBox->Right * AScale.X;
    const double y1 = AClipBox->Top * AScale.Y, y2 = AClipBox->Bottom * AScale.Y;
    TFRect box{std::min(x1, x2), std::max(y1, y2), 0, std::max(x1, x2), std::min(y1, y2), 0};
    clip->SetClipBox(box);
    insert.reset(clip.release());
  } else {
    insert.reset(new TkvDXFInsert());
  }
  FDoc.DoCreate(insert.get());
  // Block names come from a counter of the picture: unique among the blocks while the picture lives.
  UnicodeString blockName;
  do {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "CGM%X", ++FImage.FBlockCounter);
    blockName = UnicodeString(buffer, buffer + std::char_traits<char>::length(buffer));
  } while (FDoc.BlockByName(blockName));
  TkvDXFEntity* blocks = FDoc.GetSection(csBlocks);
  auto* block = blocks ? EntityAs<TkvDXFBlock>(FDoc.NewNamedEntity(blocks, TkvDXFBlock::StaticClass(), blockName))
                       : nullptr;
  if (!block) return nullptr;
  insert->SetBlock(block);
  insert->SetScale(AScale);
  if (owner->AddEntity(insert.get()) < 0) return nullptr;
  TkvDXFInsert* result = insert.release();
  FDoc.DoCreate(result);
  (AVDC ? FInsertVDC : FInsertClip) = result;
  return result;
}

void TkvCGMPictureBuilder::FinishInsert(TkvDXFInsert*& AInsert)
{
  if (!AInsert) return;
  TkvDXFInsert* insert = AInsert;
  AInsert = nullptr;
  if (TkvDXFBlock* block = insert->GetBlock()) FDoc.Loads(block);
  FDoc.Loads(insert);
}

void TkvCGMPictureBuilder::FinishInserts(bool AAll)
{
  FinishInsert(FInsertClip);
  if (AAll) FinishInsert(FInsertVDC);
}

void TkvCGMPictureBuilder::BeginPictureBody()
{
  AddStandardLineTypes(&FDoc, u"CGM ", false);
  FinishInserts(true);
  TkvPrecisions& precision = Reader()->Precision();
  const TFRect ext = precision.VDCExtents();
  TFPoint scale{1, 1, 1};
  if (precision.ScalingMode() == smMetric && precision.ScalingModeFactor() != 0)
    scale = {precision.ScalingModeFactor(), precision.ScalingModeFactor(), precision.ScalingModeFactor()};
  if (ext.Left > ext.Right) scale.X = -scale.X;
  if (ext.Top > ext.Bottom) scale.Y = -scale.Y;
  TkvDXFInsert* insert = CreatePictureInsert(true, scale, &ext);
  if (!insert) return;
  insert->SetColorCAD(Reader()->Container().BackgroundColour());
  // The background under everything the picture draws.
  TObjectPtr<TkvDXFSolid> solid(new TkvDXFSolid());
  FDoc.DoCreate(solid.get());
  solid->SetColorCAD(TkvColorCAD{acIndexColor, 0, {}});
  solid->SetPoint({ext.Left, ext.Top, ext.Z1});
  solid->SetPoint1({ext.Right, ext.Top, ext.Z1});
  solid->SetPoint2({ext.Left, ext.Bottom, ext.Z2});
  solid->SetPoint3({ext.Right, ext.Bottom, ext.Z2});
  TkvDXFSolid* added = solid.get();
  if (insert->GetBlock()->AddEntity(added) >= 0) {
    solid.release();
    FDoc.Loads(added);
  }
}

// --- Attributes -----------------------------------------------------------------------------------------------------

double TkvCGMPictureBuilder::PatternScale() const
{
  const TFRect ext = Reader()->Precision().VDCExtents();
  const double w = ext.Right - ext.Left, h = ext.Bottom - ext.Top;
  const double side = std::fabs(w) >= std::fabs(h) ? w : h;
  double divisor = 32767.0;
  if (std::fabs(divisor) < 1e-9) divisor = 1;
  const double result = side / divisor * 297.0;
  return result > 0 ? result : 1.0;
}

void TkvCGMPictureBuilder::ApplyAttributes(TkvDXFEntity& AEntity)
{
  const TkvCgmGroupElements group = GroupOfType(FTypeEntity);
  if (group == geNone) return;
  TkvCGMReader& reader = *Reader();
  TkvContext& context = reader.Context();
  const TkvProperty* attribute = nullptr;
  const TkvLineProperty* pen = nullptr;
  bool visible = true, fillColour = false;
  // Edges apply inside figures too; no figure is open in this picture.
  switch (group) {
    case geLine:
      attribute = pen = &context.Line();
      break;
    case geMarker:
      attribute = &context.Marker();
      break;
    case geEdge:
      attribute = pen = &context.Edge();
      visible = context.Edge().Visibility;
      fillColour = !visible && context.Hatch().InteriorStyle == isHollow;
      break;
    case geText:
      attribute = &context.Text();
      break;
    default:
      return;
  }
  AEntity.SetVisible(true);
  AEntity.SetColorCAD(reader.CgmColorToColorCAD(fillColour ? context.Hatch().Colour() : attribute->Colour()));
  if (pen) {
    const TkvCgmWidthSpecMode mode = pen->SpecMode();
    double weight = pen->Width;
    const TkvPrecisions& precision = reader.Precision();
    const TFRect ext = precision.VDCExtents();
    if (pen->Width > WidthThreshold(mode) || fillColour)
      weight = precision.GetDefaultWidth(pen);
    else if (mode == wsmScaled && precision.ScalingModeFactor() != 0 && ext.Right != ext.Left)
      weight = pen->Width / (precision.ScalingModeFactor() * (ext.Right - ext.Left) * 2);
    AEntity.SetLineWeight(weight);
    AEntity.SetVisible(fillColour || visible);
    if (pen->EType != 0 && !fillColour) {
      if (TkvDXFEntity* ltype = FDoc.LTypeByName(CgmLineTypeName(pen->EType))) {
        AEntity.SetLineType(ltype);
        AEntity.SetLineTypeScale(PatternScale());
      }
    }
  }
  FDoc.Loads(&AEntity);
}

void TkvCGMPictureBuilder::AddEntities(TkvEntityList& AEntities)
{
  TkvDXFEntity* block = CurrentBlock();
  for (TObjectPtr<TkvDXFEntity>& entity : AEntities) {
    if (!entity) continue;
    FDoc.DoCreate(entity.get());
    ApplyAttributes(*entity);
    if (block && block->AddEntity(entity.get()) >= 0) entity.release();
  }
  AEntities.clear();
  FTypeEntity = cgmNone;
}

void TkvCGMPictureBuilder::AddEntity(TObjectPtr<TkvDXFEntity> AEntity)
{
  TkvEntityList list;
  list.push_back(std::move(AEntity));
  AddEntities(list);
}

// --- Primitives -------------------------------------------------------------------------------------------------------

namespace {

TObjectPtr<TkvDXFEntity> CgmLine(const TFPoint& A, const TFPoint& B)
{
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  line->SetPoint(A);
  line->SetPoint1(B);
  return TObjectPtr<TkvDXFEntity>(line.release());
}

TObjectPtr<TkvDXFLWPolyline> CgmPolyline(bool AClosed)
{
  TObjectPtr<TkvDXFLWPolyline> polyline(new TkvDXFLWPolyline());
  polyline->SetClosed(AClosed);
  return polyline;
}

}  // namespace

void TkvCGMPictureBuilder::DoPolyline(bool AClosed)
{
  TkvCGMReader& reader = *Reader();
  TObjectPtr<TkvDXFLWPolyline> polyline = CgmPolyline(AClosed);
  int count = 0;
  // What was read before a failure is still drawn.
  try {
    while (!reader.IsTagEOF()) {
      AddPolylineVertex(*polyline, reader.ReadP(), 0);
      ++count;
    }
  } catch (...) {
    if (count > 0) {
      FTypeEntity = AClosed ? cgmPolygone : cgmPolyline;
      AddEntity(TObjectPtr<TkvDXFEntity>(polyline.release()));
    }
    throw;
  }
  if (count == 0) return;
  FTypeEntity = AClosed ? cgmPolygone : cgmPolyline;
  AddEntity(TObjectPtr<TkvDXFEntity>(polyline.release()));
}

void TkvCGMPictureBuilder::DoDisjointPolyline()
{
  TkvCGMReader& reader = *Reader();
  TkvEntityList lines;
  while (!reader.IsTagEOF()) {
    const TFPoint a = reader.ReadP();
    if (reader.IsTagEOF()) break;
    lines.push_back(CgmLine(a, reader.ReadP()));
  }
  FTypeEntity = cgmPolyline;
  AddEntities(lines);
}

void TkvCGMPictureBuilder::DoPolymarker()
{
  TkvCGMReader& reader = *Reader();
  const TkvMarkerPropery& marker = reader.Context().Marker();
  double r = marker.Width / 2;
  if (marker.SpecMode() == wsmScaled) {
    const TFRect ext = reader.Precision().VDCExtents();
    const double side = std::max(ext.Right - ext.Left, ext.Bottom - ext.Top);
    if (std::fabs(side) > 1e-9) r /= side;
  }
  TkvEntityList entities;
  const auto lineAt = [&](const TFPoint& P, double AAngle) {
    const double a = AAngle * M_PI / 180.0;
    const TFPoint d{r * std::cos(a), r * std::sin(a), 0};
    entities.push_back(CgmLine({P.X + d.X, P.Y + d.Y, P.Z}, {P.X - d.X, P.Y - d.Y, P.Z}));
  };
  const auto finish = [&] {
    FTypeEntity = cgmMarker;
    AddEntities(entities);
  };
  try {
    while (!reader.IsTagEOF()) {
      const TFPoint p = reader.ReadP();
      switch (marker.EType) {
        case 1:
        case 4: {
          if (r <= 0) break;
          TObjectPtr<TkvDXFCircle> circle(new TkvDXFCircle());
          circle->SetPoint(p);
          circle->SetRadius(r);
          entities.push_back(TObjectPtr<TkvDXFEntity>(circle.release()));
          break;
        }
        case 2:
          lineAt(p, 0);
          lineAt(p, 90);
          break;
        case 3:
          lineAt(p, 30);
          lineAt(p, -30);
          lineAt(p, 90);
          break;
        case 5:
          lineAt(p, 45);
          lineAt(p, 135);
          break;
        default:
          break;
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TkvCGMPictureBuilder::DoPolygonSet()
{
  TkvCGMReader& reader = *Reader();
  std::vector<TObjectPtr<TkvDXFLWPolyline>> polylines;
  std::vector<bool> shown;
  TkvDXFLWPolyline* current = nullptr;
  bool currentVisible = false, startPolygon = true;
  TFPoint start{};
  while (!reader.IsTagEOF()) {
    const TFPoint p = reader.ReadP();
    const int32_t flags = reader.ReadVisibility();
    const bool visible = (flags & 1) != 0;
    if (startPolygon || !current) {
      polylines.push_back(CgmPolyline(false));
      shown.push_back(visible);
      current = polylines.back().get();
      currentVisible = visible;
      start = p;
      startPolygon = false;
      AddPolylineVertex(*current, p, 0);
    } else {
      AddPolylineVertex(*current, p, 0);
      if (visible != currentVisible) {
        polylines.push_back(CgmPolyline(false));
        shown.push_back(visible);
        current = polylines.back().get();
        currentVisible = visible;
        AddPolylineVertex(*current, p, 0);
      }
    }
    if (flags & 2) {
      AddPolylineVertex(*current, start, 0);
      startPolygon = true;
    }
  }
  std::vector<TkvDXFEntity*> added;
  TkvEntityList entities;
  for (auto& polyline : polylines) {
    added.push_back(polyline.get());
    entities.push_back(TObjectPtr<TkvDXFEntity>(polyline.release()));
  }
  FTypeEntity = cgmPolygonSet;
  AddEntities(entities);
  // The pieces created invisible stay invisible.
  for (size_t i = 0; i < added.size(); ++i)
    if (!shown[i]) added[i]->SetVisible(false);
}

void TkvCGMPictureBuilder::DoRectangle()
{
  TkvCGMReader& reader = *Reader();
  const TFPoint p1 = reader.ReadP();
  const TFPoint p2 = reader.ReadP();
  TObjectPtr<TkvDXFLWPolyline> polyline = CgmPolyline(true);
  for (const TFPoint& p : {p2, TFPoint{p1.X, p2.Y, 0}, p1, TFPoint{p2.X, p1.Y, 0}})
    AddPolylineVertex(*polyline, p, 0);
  FTypeEntity = cgmRectangle;
  AddEntity(TObjectPtr<TkvDXFEntity>(polyline.release()));
}

void TkvCGMPictureBuilder::DoCircle()
{
  TkvCGMReader& reader = *Reader();
  const TFPoint centre = reader.ReadP();
  const double radius = reader.ReadVDC();
  if (!(radius > 0)) return;
  TObjectPtr<TkvDXFCircle> circle(new TkvDXFCircle());
  circle->SetPoint(centre);
  circle->SetRadius(radius);
  FTypeEntity = cgmCircle;
  AddEntity(TObjectPtr<TkvDXFEntity>(circle.release()));
}

void TkvCGMPictureBuilder::AddArc(const TFPoint& ACentre, double ARadius, double AStart, double AEnd,
                                  const TFPoint* AOrientation, int ACloseType)
{
  if (!(ARadius > 0)) return;
  double start = AStart, end = AEnd;
  if (AOrientation && !IsAngleOnArc(GetAngleOfVector(ACentre, *AOrientation), start, end)) std::swap(start, end);
  if (std::fabs(end - start) <= 1e-9 * std::max(std::fabs(start), std::fabs(end))) end += 360;
  TObjectPtr<TkvDXFArc> arc(new TkvDXFArc());
  arc->SetPoint(ACentre);
  arc->SetRadius(ARadius);
  arc->SetStartAngle(start);
  arc->SetEndAngle(end);
  TkvEntityList entities;
  if (ACloseType >= 0) {
    // The closing polyline: arc start, the centre for a pie, arc end.
    TObjectPtr<TkvDXFLWPolyline> closing = CgmPolyline(false);
    AddPolylineVertex(*closing, PolarPoint(ACentre, true, start, ARadius), 0);
    if (ACloseType == 0) AddPolylineVertex(*closing, ACentre, 0);
    AddPolylineVertex(*closing, PolarPoint(ACentre, true, end, ARadius), 0);
    entities.push_back(TObjectPtr<TkvDXFEntity>(arc.release()));
    entities.push_back(TObjectPtr<TkvDXFEntity>(closing.release()));
  } else {
    entities.push_back(TObjectPtr<TkvDXFEntity>(arc.release()));
  }
  AddEntities(entities);
}

void TkvCGMPictureBuilder::DoArc3Point(bool AClose)
{
  TkvCGMReader& reader = *Reader();
  const TFPoint a = reader.ReadP();
  const TFPoint m = reader.ReadP();
  const TFPoint b = reader.ReadP();
  const int close = AClose ? reader.ReadCloseSpec() : -1;
  double radius = 0;
  TFPoint centre{};
  if (!CircleByThreePoints(a, m, b, radius, centre)) return;
  FTypeEntity = AClose ? cgmArc3PointClose : cgmArc3Point;
  AddArc(centre, radius, GetAngleOfVector(centre, a), GetAngleOfVector(centre, b), &m, close);
}

void TkvCGMPictureBuilder::DoArcCentre(bool AClose)
{
  TkvCGMReader& reader = *Reader();
  const TFPoint centre = reader.ReadP();
  const TFPoint startVector = reader.ReadP();
  const TFPoint endVector = reader.ReadP();
  const double radius = reader.ReadVDC();
  const int close = AClose ? reader.ReadCloseSpec() : -1;
  const TFPoint origin{};
  FTypeEntity = AClose ? cgmCircularArcCenterClose : cgmCircularArcCenter;
  AddArc(centre, radius, GetAngleOfVector(origin, startVector), GetAngleOfVector(origin, endVector), nullptr, close);
  FTypeEntity = cgmNone;
}

void TkvCGMPictureBuilder::DoEllipse()
{
  TkvCGMReader& reader = *Reader();
  const TFPoint centre = reader.ReadP();
  const TFPoint d1 = reader.ReadP();
  const TFPoint d2 = reader.ReadP();
  TFPoint a1 = d1, a2 = d2;
  const TFPoint u{d1.X - centre.X, d1.Y - centre.Y, 0}, v{d2.X - centre.X, d2.Y - centre.Y, 0};
  // Diameters at a right angle are the axes; others give their principal axes.
  const bool rightAngle = std::fabs(u.X * v.X + u.Y * v.Y) <= 1e-9 * (std::hypot(u.X, u.Y) * std::hypot(v.X, v.Y));
  if (!rightAngle && !ConjugateDiametersToAxes(centre, d1, d2, a1, a2)) {
    a1 = d1;
    a2 = d2;
  }
  TFPoint r1{a1.X - centre.X, a1.Y - centre.Y, 0}, r2{a2.X - centre.X, a2.Y - centre.Y, 0};
  double l1 = std::hypot(r1.X, r1.Y), l2 = std::hypot(r2.X, r2.Y);
  if (l1 <= 1e-9 && l2 <= 1e-9) return;
  if (l1 <= 1e-9) l1 = l2;
  if (l2 <= 1e-9) l2 = l1;
  if (l2 > l1) {
    std::swap(r1, r2);
    std::swap(l1, l2);
  }
  if (std::hypot(r1.X, r1.Y) <= 1e-9) return;
  TObjectPtr<TkvDXFEllipse> ellipse(new TkvDXFEllipse());
  ellipse->SetPoint(centre);
  ellipse->SetRadPt(r1);
  ellipse->SetRatio(l2 / l1);
  ellipse->SetStartAngle(0);
  ellipse->SetEndAngle(360);
  FTypeEntity = cgmEllipse;
  AddEntity(TObjectPtr<TkvDXFEntity>(ellipse.release()));
}

// --- Text -----------------------------------------------------------------------------------------------------------

namespace {

// Control characters of a CGM string become spaces.
UnicodeString CgmPrintable(UnicodeString AText)
{
  for (char16_t& c : AText)
    if (c < 32) c = u' ';
  return AText;
}

}  // namespace

namespace {

// The font of a CGM font name: " BT " moves before the first " (" (to the front without one), " PS " goes.
UnicodeString CgmFontNameOf(UnicodeString AName)
{
  size_t at = AName.find(u" BT ");
  if (at != UnicodeString::npos) {
    AName.erase(at, 3);
    const size_t bracket = AName.find(u" (");
    AName.insert(bracket == UnicodeString::npos ? 0 : bracket, u" BT");
  }
  at = AName.find(u" PS ");
  if (at != UnicodeString::npos) AName.erase(at, 3);
  return AName;
}

}  // namespace

void TkvCGMPictureBuilder::DoFontList(const std::vector<UnicodeString>& ANames)
{
  TkvDXFGroup* styles = FDoc.GetSection(csStyles);
  for (UnicodeString name : ANames) {
    UnicodeString clean;
    for (char16_t c : name)
      if (c != 0) clean += (c == u'/' || c == u':') ? u' ' : c;
    if (!styles) {
      FFontStyles.push_back(nullptr);
      continue;
    }
    const bool existed = styles->FindEntByName(UpperCase(clean)) != nullptr;
    TkvDXFStyle* style = FDoc.StyleByName(clean);
    if (style && !existed) {
      style->SetFontName(CgmFontNameOf(clean));
      style->SetPrimaryFont(u"Arial.ttf");
      FDoc.Loads(style);
    }
    FFontStyles.push_back(style);
  }
}

void TkvCGMPictureBuilder::FinishWaitingText()
{
  if (!FRestText) return;
  FTypeEntity = cgmRestrictedText;
  AddEntity(TObjectPtr<TkvDXFEntity>(FRestText.release()));
}

void TkvCGMPictureBuilder::DoText(bool ARestricted)
{
  TkvCGMReader& reader = *Reader();
  if (ARestricted) {
    // The restricted-text box is read over: its placement is not applied.
    reader.ReadVDC();
    reader.ReadVDC();
  }
  const TFPoint position = reader.ReadP();
  const bool final = reader.ReadTextPiece() != 0;
  UnicodeString text = CgmPrintable(reader.ReadSF());
  if (!final && FRestText) {
    FRestText->SetText(FRestText->GetText() + text);
    return;
  }
  const TkvTextProperty& attributes = reader.Context().Text();
  TObjectPtr<TkvDXFText> entity(new TkvDXFText());
  // The style of the font index, clamped to the list.
  if (FFontStyles.size() > 1) {
    const int64_t index = std::clamp<int64_t>(attributes.TextFontIndex, 0, int64_t(FFontStyles.size()) - 1);
    if (TkvDXFStyle* style = FFontStyles[static_cast<size_t>(index)]) entity->SetStyle(style);
  }
  entity->SetPoint(position);
  entity->SetPoint1(position);
  double height = attributes.CharacterHeight;
  if (height == 0) {
    const TFRect ext = reader.Precision().VDCExtents();
    height = 0.01 * std::max(std::fabs(ext.Bottom - ext.Top), std::fabs(ext.Right - ext.Left));
  }
  entity->SetHeight(height);
  if (attributes.CharacterExpansionFactor > 0) entity->SetScale(attributes.CharacterExpansionFactor);
  switch (attributes.HorizontalAlignment) {
    case thaCentre:
      entity->SetHAlign(1);
      break;
    case thaRight:
    case thaContinuous:
      entity->SetHAlign(2);
      break;
    default:
      entity->SetHAlign(0);
      break;
  }
  switch (attributes.VerticalAlignment) {
    case tvaTop:
    case tvaCap:
      entity->SetVAlign(3);
      break;
    case tvaHalf:
      entity->SetVAlign(2);
      break;
    case tvaBottom:
      entity->SetVAlign(1);
      break;
    default:
      entity->SetVAlign(0);
      break;
  }
  // The direction: the base vector's angle, upside down when the up vector points to the base vector's right.
  const TFPoint origin{};
  const double a = GetAngleOfVector(origin, attributes.CharacterOrientationBase);
  const double u = GetAngleOfVector(origin, attributes.CharacterOrientationUp);
  if (a <= 90 || a >= 270)
    entity->SetUpsideDown(u > 180 && u < 360);
  else
    entity->SetUpsideDown(u >= 0 && u <= 180);
  switch (attributes.TextPath) {
    case 1:  // left: the characters in reverse order
      text = UnicodeString(text.rbegin(), text.rend());
      entity->SetRotation(a);
      break;
    case 2:  // up
      entity->SetRotation(u);
      break;
    case 3:  // down
      entity->SetRotation(u + 180);
      break;
    default:
      entity->SetRotation(a);
      break;
  }
  entity->SetText(text);
  if (!final) {
    FRestText = std::move(entity);
    return;
  }
  FinishWaitingText();
  FTypeEntity = ARestricted ? cgmRestrictedText : cgmText;
  AddEntity(TObjectPtr<TkvDXFEntity>(entity.release()));
}

void TkvCGMPictureBuilder::DoAppendText()
{
  TkvCGMReader& reader = *Reader();
  const bool final = reader.ReadE() != 0;
  const UnicodeString text = CgmPrintable(reader.ReadSF());
  if (!FRestText) return;
  FRestText->SetText(FRestText->GetText() + text);
  if (!final) return;
  FTypeEntity = cgmAppendText;
  AddEntity(TObjectPtr<TkvDXFEntity>(FRestText.release()));
}

// --- Dispatch ---------------------------------------------------------------------------------------------------------

void TkvCGMPictureBuilder::DoPictureElement(int AElement)
{
  TkvCGMReader& reader = *Reader();
  TkvContext& context = reader.Context();
  switch (AElement) {
    case elmBEGPIC:
      BeginPicture();
      break;
    case elmBEGPICBODY:
      BeginPictureBody();
      break;
    case elmCLIP: {
      if (context.ClipIndicator()) FinishInserts(false);
      context.SetClipIndicator(reader.ReadE() != 0);
      if (context.ClipIndicator()) {
        const TFRect clip = context.ClipRectangle();
        CreatePictureInsert(false, {1, 1, 1}, &clip);
      }
      break;
    }
    case elmCLIPRECT: {
      if (context.ClipIndicator()) {
        FinishInserts(false);
        context.SetClipIndicator(false);
      }
      const TFPoint first = reader.ReadP();
      const TFPoint second = reader.ReadP();
      context.SetClipRectangle(FRectOfPoints(second, first));
      break;
    }
    case elmLINE:
      DoPolyline(false);
      break;
    case elmPOLYGON:
      DoPolyline(true);
      break;
    case elmDISJTLINE:
      DoDisjointPolyline();
      break;
    case elmMARKER:
      DoPolymarker();
      break;
    case elmPOLYGONSET:
      DoPolygonSet();
      break;
    case elmRECT:
      DoRectangle();
      break;
    case elmCIRCLE:
      DoCircle();
      break;
    case elmARC3PT:
    case elmARC3PTCLOSE:
      DoArc3Point(AElement == elmARC3PTCLOSE);
      break;
    case elmARCCTR:
    case elmARCCTRCLOSE:
      DoArcCentre(AElement == elmARCCTRCLOSE);
      break;
    case elmELLIPSE:
      DoEllipse();
      break;
    case elmTEXT:
    case elmRESTRTEXT:
      DoText(AElement == elmRESTRTEXT);
      break;
    case elmAPNDTEXT:
      DoAppendText();
      break;
    default:
      // Figures, elliptical arcs, Bezier curves, cell and tile arrays and seismic traces are not drawn yet.
      break;
  }
}

// --- The picture --------------------------------------------------------------------------------------------------------

TkvCGMImage::TkvCGMImage()
{
  CBFormat = 0;
  TkvDXFConverter* doc = GetConverter();
  doc->InitializeSectionsBegin();
  doc->SetUseSHXFonts(false);
  SetStretch(false);
  if (TkvDXFStyle* standard = doc->StyleByName(u"STANDARD")) {
    standard->SetFontName(u"Arial");
    standard->SetPrimaryFont(u"Arial.ttf");
  }
}

TkvCGMImage::~TkvCGMImage() = default;

void TkvCGMImage::SetEntityPenWidth(TkvDXFEntity* AEntity)
{
  TkvVectorImage::SetEntityPenWidth(AEntity);
  SetScaledPenWidth(AEntity, true, 1);
}

void TkvCGMImage::StopLoading()
{
  TkvVectorImage::StopLoading();
  if (FBuilder) FBuilder->StopLoading();
}

namespace {

// The binary decoder when the first element other than no-ops is BEGIN METAFILE, else the clear-text one; nil when
// neither can take the stream.
std::unique_ptr<TkvCGMReader> CreateCgmReader(plat::TStream& AStream)
{
  try {
    auto binary = std::make_unique<TkvCGMReaderBin>();
    binary->InitInternalParams(&AStream);
    int element = elmNoOp;
    bool atEnd = true;
    while (binary->Position() < binary->Size() - 1) {
      element = binary->ReadTagHeader();
      atEnd = false;
      if (element != elmNoOp) break;
      binary->DoNextTag();
      atEnd = true;
    }
    std::unique_ptr<TkvCGMReader> reader;
    if (atEnd || element != elmBEGMF) {
      auto text = std::make_unique<TkvCGMReaderStr>();
      const int64_t position = AStream.Position();
      AStream.SetPosition(0);
      try {
        text->InitInternalParams(&AStream);
      } catch (...) {
        AStream.SetPosition(position);
        throw;
      }
      AStream.SetPosition(position);
      reader = std::move(text);
    } else {
      reader = std::move(binary);
    }
    reader->SetPosition(0);
    return reader;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

void TkvCGMImage::loadFromStream(plat::TStream& AStream)
{
  TkvVectorImage::loadFromStream(AStream);
  FError = false;
  FMetafileName.clear();
  TkvDXFConverter* doc = GetConverter();
  const TkvLoadingImageGuard guard(*this);
  if (LayoutsCount() > 0) SetCurrentLayout(GetLayout(0));
  doc->SetLoadingState(true);
  std::unique_ptr<TkvCGMReader> reader = CreateCgmReader(AStream);
  const int64_t size = reader ? reader->Size() : 0;
  DoProgress(gfx::psStarting, 1, static_cast<int>(size));
  if (reader) {
    TkvCGMPictureBuilder builder(*this, size);
    reader->SetOnReadError([this, &builder](TkvCGMReader&) {
      FError = true;
      builder.StopLoading();
    });
    builder.SetReader(std::move(reader));
    FBuilder = &builder;
    try {
      builder.ProcessElements();
    } catch (const std::exception&) {
      // What was built stays; the failure shows in Error.
      FError = true;
    }
    FBuilder = nullptr;
    FMetafileName = builder.FileName();
    try {
      builder.FinishLoad();
    } catch (const std::exception&) {
      FError = true;
    }
  }
  DoProgress(gfx::psEnding, static_cast<int>(size), static_cast<int>(size));
  doc->SetLoadingState(false);
  ApplyViewTwist(doc);
  GetExtents();
  InitPlotSettings(false);
}

// --- Registration -----------------------------------------------------------------------------------------------------

namespace {

unsigned CGMClipboardFormat()
{
  static const unsigned format = gfx::GraphicRegistry::Instance().registerClipboardFormat(u"Corvane CGM Image");
  return format;
}

}  // namespace

void RegisterCGMReader()
{
  gfx::GraphicRegistry& registry = gfx::GraphicRegistry::Instance();
  registry.registerFileFormat<TkvCGMImage>("cgm", u"CGM image");
  registry.registerClipboardGraphic(CGMClipboardFormat(), typeid(TkvCGMImage),
                                    [] { return std::make_unique<TkvCGMImage>(); });
  TkvDXFConverter::RegisterCADFileExt(u"cgm", TkvCGMImage::StaticClass());
}

void UnregisterCGMReader()
{
  gfx::GraphicRegistry::Instance().unregisterGraphicClass(typeid(TkvCGMImage));
  TkvDXFConverter::UnregisterCADFileClass(TkvCGMImage::StaticClass());
}
