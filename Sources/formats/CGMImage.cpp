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
#include "formats/CGMImageBuilder.h"
#include "formats/CGMSism.h"
#include "entities/DXFConvHatch.h"
#include "foundation/kvFunctionPlane.h"
#include "platform/gfx/GraphicRegistry.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"

// Loads a CGM stream into a drawing document, where loadFromStream picks a decoder, hands it to a
// TkvCGMPictureBuilder on the stack and runs the element loop. DoPictureElement routes each
// element to a handler, which reads its parameters, sets FTypeEntity and, for a figure, the region
// points, then passes new entities to AddEntities. That step applies the current attributes, adds
// fill boundaries and moves the entities into CurrentBlock. The picture body and the clip
// rectangle are nested block references, tracked by FInsertVDC and FInsertClip, so the inner one
// has to be closed before the outer. FinishLoad must run after the loop, even after a failure, to
// close what is still open.
KV_IMPLEMENT_CLASS(TkvCGMImage, TkvVectorImage)

TkvCgmGroupElements CgmGroupOfType(TkvCgmTypeEntity AType)
{
  // The group decides which attribute bundle ApplyAttributes reads. Kinds without a case, such as
  // open arcs, polylines and Bezier curves, fall to geLine, so a new closed kind has to be added
  // here and in IsClosedKind.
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

namespace {

// The width above which an attribute width counts as unset, by width mode.
double WidthThreshold(TkvCgmWidthSpecMode AMode) { return AMode == wsmScaled ? 16.0 : 512.0; }

// The kinds that close a boundary of a figure on their own.
bool IsClosedKind(TkvCgmTypeEntity AType)
{
  // Narrower than the geEdge group: a connecting edge takes edge attributes but does not close a
  // boundary, so it is absent here.
  switch (AType) {
    case cgmArc3PointClose:
    case cgmCircle:
    case cgmCircularArcCenterClose:
    case cgmEllipse:
    case cgmEllipticalArcClose:
    case cgmPolygone:
    case cgmRectangle:
    case cgmPolygonSet:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The progress step is a tenth of the stream size. A stream under 10 bytes gives a step of 0,
// which ReportProgress takes as no reporting.
TkvCGMPictureBuilder::TkvCGMPictureBuilder(TkvCGMImage& AImage, int64_t ASize)
    : TkvCGMProcessor(AImage.GetConverter()), FImage(AImage), FDoc(*AImage.GetConverter()),
      FUpdateProgress(ASize / 10), FSize(ASize)
{
  ResetToBadRect(FBoxByCurvePolygon);
}

// Defined here and not in the header because the unique_ptr members need complete types to delete,
// and the header only forward-declares TkvSism.
TkvCGMPictureBuilder::~TkvCGMPictureBuilder() = default;

void TkvCGMPictureBuilder::ReportProgress()
{
  // Reports once the reader has moved a full step since the last report: with a size of 1000 the
  // step is 100, and after a report at 130 the next comes at 230 or later.
  const int64_t pos = Reader()->Position();
  if (FUpdateProgress > 0 && pos - FUpdateProgressCount >= FUpdateProgress) {
    FUpdateProgressCount = pos;
    FImage.DoProgress(gfx::psRunning, static_cast<int>(pos), static_cast<int>(FSize));
  }
}

void TkvCGMPictureBuilder::FinishLoad()
{
  // The text is finished while the open references still determine CurrentBlock; after
  // FinishInserts(true) both are null and CurrentBlock falls back to the layout's block.
  FinishWaitingText();
  FTileArray.reset();
  FinishCurvePolygon(nullptr);
  FRegion.reset();
  FinishInserts(true);
  ProcessClearHatches();
}

// Handlers call this before AddEntities, which reads the kind to choose attributes and filling and
// then resets it to cgmNone.
void TkvCGMPictureBuilder::SetTypeEntity(TkvCgmTypeEntity AType)
{
  // A closed primitive inside a figure takes a boundary of its own.
  if (IsClosedKind(AType) && FRegion && FCurvePolygon) {
    CloseRegion(true);
    FRegion->IsCloseRegion = true;
  }
  FTypeEntity = AType;
}

void TkvCGMPictureBuilder::SetRegionPoints(const TFPoint& AFirst, const TFPoint& ALast)
{
  // Must run before AddEntities, since a pending connecting edge is drawn to FirstPointElement.
  // The region's start point is taken from the first primitive only, while the element points
  // follow each later one.
  if (!FRegion) return;
  if (!FRegion->IsInitStartPoint) {
    FRegion->StartPointRegion = AFirst;
    FRegion->IsInitStartPoint = true;
  }
  FRegion->FirstPointElement = AFirst;
  FRegion->LastPointElement = ALast;
}

// --- Layouts and picture blocks -----------------------------------------------------------------------------------

namespace {

// A block that holds only block references whose blocks hold only block references (an empty block qualifies).
bool HoldsOnlyReferences(const TkvDXFEntity* ABlock, int ADepth)
{
  // A missing block counts as holding nothing else, so the caller treats a layout without a block
  // as reusable.
  if (!ABlock) return true;
  for (int i = 0; i < ABlock->GetCount(); ++i) {
    const auto* insert = EntityAs<TkvDXFInsert>(ABlock->GetEntity(i));
    if (!insert) return false;
    // Depth 1 also looks inside each referenced block. Once BeginPictureBody has put its
    // background solid into the VDC block, the answer for that layout is false.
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
  // The name is read before the choice below, but only a new layout is given it.
  const UnicodeString name = Reader()->ReadSF();
  TkvDXFLayout* current = FImage.GetCurrentLayout();
  if (current && HoldsOnlyReferences(current->GetPaperSpaceBlockIfAny(), 1)) {
    // The layout shows only the references of an earlier picture without content: it is reused. Nothing may still
    // point into the blocks that go.
    FinishCurvePolygon(nullptr);
    // The trace renderer and the clear hatches may refer to entities in the blocks deleted below,
    // so they are dealt with first.
    FSism.reset();
    ProcessClearHatches();
    // The clip reference comes first because it sits inside the VDC reference's block when both
    // are open. Each member is nulled before its block is deleted, so CurrentBlock cannot return a
    // deleted block.
    for (TkvDXFInsert** insert : {&FInsertClip, &FInsertVDC}) {
      if (!*insert) continue;
      TkvDXFBlock* block = (*insert)->GetBlock();
      *insert = nullptr;
      if (block) FDoc.DeleteBlock(block, true);
    }
    current->Clear(true);
    return;
  }
  // References of the previous picture are closed before the current layout changes, so the new
  // picture cannot draw into their blocks.
  FinishInserts(true);
  UnicodeString layoutName = name.empty() ? UnicodeString(u"Layout") : name;
  // A taken name gets the layout count as a suffix: with 3 layouts, a second "Layout" becomes
  // "Layout(3)".
  if (FDoc.LayoutByName(layoutName)) layoutName += u"(" + IntToStr(FDoc.LayoutsCount()) + u")";
  auto* layout = new TkvDXFLayout();
  FDoc.DoCreate(layout);
  layout->SetName(layoutName);
  // The document takes the layout (and frees it when it cannot add it).
  if (FDoc.AddLayout(layout) < 0) return;
  // Reached only when the document accepted the layout; otherwise the previous layout stays
  // current and goes on receiving entities.
  FImage.SetCurrentLayout(layout);
}

TkvDXFEntity* TkvCGMPictureBuilder::CurrentBlock() const
{
  // The innermost open reference wins. The result is null when there is no current layout either,
  // and both CreatePictureInsert and AddEntities check for that.
  if (FInsertClip && FInsertClip->GetBlock()) return FInsertClip->GetBlock();
  if (FInsertVDC && FInsertVDC->GetBlock()) return FInsertVDC->GetBlock();
  TkvDXFLayout* layout = FImage.GetCurrentLayout();
  return layout ? layout->GetPaperSpaceBlock() : nullptr;
}

// Creates a reference with a new block, puts it into the current block and records it as the open
// VDC or clip reference. Because the owner is taken before the member is set, a clip reference
// made during a picture body nests in the VDC block. On failure it returns null and leaves the
// member unchanged.
TkvDXFInsert* TkvCGMPictureBuilder::CreatePictureInsert(bool AVDC, const TFPoint& AScale, const TFRect* AClipBox)
{
  TkvDXFEntity* owner = CurrentBlock();
  if (!owner) return nullptr;
  TObjectPtr<TkvDXFInsert> insert;
  if (AClipBox) {
    // The VDC reference passes its extents through here too, so a CLIP element that turns clipping
    // on without an earlier CLIPRECT clips to the picture's extents.
    Reader()->Context().SetClipRectangle(*AClipBox);
    TObjectPtr<TkvCADClipInsert> clip(new TkvCADClipInsert());
    // The clip box in the reference's coordinates: the corners scaled, then ordered.
    const double x1 = AClipBox->Left * AScale.X, x2 = AClipBox->Right * AScale.X;
    // A negative scale reverses the order of the corners, hence the min and max below. Left 0 and
    // Right 100 with scale -0.5 give 0 and -50, stored as Left -50 and Right 0; Top takes the
    // larger Y and Bottom the smaller.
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
  // The counter is raised before use and printed in hexadecimal, so the first name is CGM1 and the
  // tenth CGMA. It lives in the image and runs on across pictures, and the loop skips names the
  // document already has.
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
  // The local pointer keeps ownership until the block has accepted the reference, so the early
  // returns do not leak it.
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
  // The caller's member is nulled first, so that during the steps below CurrentBlock already gives
  // the enclosing block.
  AInsert = nullptr;
  TkvDXFBlock* block = insert->GetBlock();
  // What draws into the block ends with it: the open filled area and the trace renderer.
  if (FCurvePolygon && FCurvePolygonOwner == block) FinishCurvePolygon(nullptr);
  if (FSism && FSism->ActiveSection() == block) FSism.reset();
  // The block is loaded before the reference that shows it.
  if (block) FDoc.Loads(block);
  FDoc.Loads(insert);
}

void TkvCGMPictureBuilder::FinishInserts(bool AAll)
{
  // The clip reference goes first because it lies inside the VDC block. With AAll false the VDC
  // reference stays open and later primitives go directly into its block.
  FinishInsert(FInsertClip);
  if (AAll) FinishInsert(FInsertVDC);
}

void TkvCGMPictureBuilder::BeginPictureBody()
{
  // ApplyAttributes looks line types up by name and leaves the entity's type alone when the name
  // is missing, so they have to exist before the first primitive.
  AddStandardLineTypes(&FDoc, u"CGM ", false);
  FinishInserts(true);
  TkvPrecisions& precision = Reader()->Precision();
  const TFRect ext = precision.VDCExtents();
  TFPoint scale{1, 1, 1};
  // A metric factor of 0 would collapse the picture to a point, so the scale then stays 1.
  if (precision.ScalingMode() == smMetric && precision.ScalingModeFactor() != 0)
    scale = {precision.ScalingModeFactor(), precision.ScalingModeFactor(), precision.ScalingModeFactor()};
  // Extents that run backwards are mirrored so that the first corner still comes out on the left.
  // With Left 100 and Right 0 the scale turns negative and X 100 lands at -100, left of 0.
  if (ext.Left > ext.Right) scale.X = -scale.X;
  if (ext.Top > ext.Bottom) scale.Y = -scale.Y;
  TkvDXFInsert* insert = CreatePictureInsert(true, scale, &ext);
  if (!insert) return;
  insert->SetColorCAD(Reader()->Container().BackgroundColour());
  // The background under everything the picture draws.
  TObjectPtr<TkvDXFSolid> solid(new TkvDXFSolid());
  FDoc.DoCreate(solid.get());
  // Colour index 0 means "by block" in DXF, so the solid shows the background colour that was just
  // set on the reference.
  solid->SetColorCAD(TkvColorCAD{acIndexColor, 0, {}});
  // A DXF solid takes its corners in zigzag order, with the third point below the first. Going
  // round the rectangle instead would draw a bow tie.
  solid->SetPoint({ext.Left, ext.Top, ext.Z1});
  solid->SetPoint1({ext.Right, ext.Top, ext.Z1});
  solid->SetPoint2({ext.Left, ext.Bottom, ext.Z2});
  solid->SetPoint3({ext.Right, ext.Bottom, ext.Z2});
  TkvDXFSolid* added = solid.get();
  // Added right after the block is created, so it precedes the picture's primitives. Ownership
  // passes only when the block accepts it.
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
  // The side with the larger absolute length is used, with its sign kept. Extents of 32767 by
  // 20000 give 32767 / 32767 * 297 = 297, while a negative or zero side falls back to 1 at the
  // end.
  const double side = std::fabs(w) >= std::fabs(h) ? w : h;
  double divisor = 32767.0;
  if (std::fabs(divisor) < 1e-9) divisor = 1;
  const double result = side / divisor * 297.0;
  return result > 0 ? result : 1.0;
}

// Copies the attributes current at this moment into the entity, so later attribute elements do not
// change what is already drawn. The source bundle follows from FTypeEntity; with cgmNone the
// entity is left untouched and is not loaded.
void TkvCGMPictureBuilder::ApplyAttributes(TkvDXFEntity& AEntity)
{
  const TkvCgmGroupElements group = CgmGroupOfType(FTypeEntity);
  if (group == geNone) return;
  TkvCGMReader& reader = *Reader();
  TkvCgmContext& context = reader.Context();
  const TkvProperty* attribute = nullptr;
  const TkvLineProperty* pen = nullptr;
  bool visible = true, fillColour = false;
  // Inside a figure lines are edges of its boundaries.
  const bool edge = group == geEdge || (group == geLine && FRegion);
  switch (group) {
    case geLine:
    case geEdge:
      if (edge) {
        attribute = pen = &context.Edge();
        visible = context.Edge().Visibility;
        // A hollow area with an invisible edge would vanish, so its outline is drawn in the fill
        // colour instead, with the default width and no line type. With any other interior style
        // an invisible edge stays hidden.
        fillColour = !visible && context.Hatch().InteriorStyle == isHollow;
      } else {
        attribute = pen = &context.Line();
      }
      break;
    case geMarker:
      attribute = &context.Marker();
      break;
    case geText:
      attribute = &context.Text();
      break;
    default:
      return;
  }
  // Markers and texts have no pen and keep this value; lines and edges overwrite it below.
  AEntity.SetVisibility(true);
  AEntity.SetColorCAD(reader.CgmColorToColorCAD(fillColour ? context.Hatch().Colour() : attribute->Colour()));
  if (pen) {
    const TkvCgmWidthSpecMode mode = pen->SpecMode();
    double weight = pen->Width;
    const TkvPrecisions& precision = reader.Precision();
    const TFRect ext = precision.VDCExtents();
    // Widths over the threshold, 16 when scaled and 512 otherwise, are replaced by the default. A
    // scaled width is divided by twice the scaled extent: width 1, factor 0.5 and extents 0 to 100
    // give 1 / (0.5 * 100 * 2) = 0.01.
    if (pen->Width > WidthThreshold(mode) || fillColour)
      weight = precision.GetDefaultWidth(pen);
    else if (mode == wsmScaled && precision.ScalingModeFactor() != 0 && ext.Right != ext.Left)
      weight = pen->Width / (precision.ScalingModeFactor() * (ext.Right - ext.Left) * 2);
    AEntity.SetLineWeight(weight);
    AEntity.SetVisibility(fillColour || visible);
    if (pen->EType != 0 && !fillColour) {
      if (TkvDXFEntity* ltype = FDoc.LTypeByName(CgmLineTypeName(pen->EType))) {
        AEntity.SetLineType(ltype);
        AEntity.SetLineTypeScale(PatternScale());
      }
    }
  }
  // Loading comes after the attributes so that it sees their final values, and restricted text is
  // placed only once it has been loaded.
  FDoc.Loads(&AEntity);
  if (group == geText) PlaceRestrictedText(AEntity);
}

// The common exit of the primitives: takes over the entities, gives them attributes, feeds fill
// boundaries, moves them into the current block and leaves the list empty. The kind, and inside a
// figure the region points, must be set beforehand.
void TkvCGMPictureBuilder::AddEntities(TkvCgmEntityList& AEntities)
{
  if (FRegion && FRegion->IsConnectionEdge) {
    // The pending connecting edge runs to the first point of this primitive.
    FRegion->IsConnectionEdge = false;
    // The nested call resets FTypeEntity to cgmNone, so the kind of the waiting primitive is saved
    // and put back.
    const TkvCgmTypeEntity kind = FTypeEntity;
    FTypeEntity = cgmConnectingEdge;
    AddEntity(CgmLine(FRegion->ConnectionPoint, FRegion->FirstPointElement));
    FTypeEntity = kind;
  }
  TkvDXFEntity* block = CurrentBlock();
  for (TObjectPtr<TkvDXFEntity>& entity : AEntities) {
    if (!entity) continue;
    FDoc.DoCreate(entity.get());
    ApplyAttributes(*entity);
  }
  // Only solid and hatch interiors fill. A line inside a figure is not in the edge group, but
  // still counts once a curve polygon is open.
  const TkvCgmInteriorStyle interior = Reader()->Context().Hatch().InteriorStyle;
  const bool filled = (interior == isSolid || interior == isHatch) &&
                      (CgmGroupOfType(FTypeEntity) == geEdge || FCurvePolygon);
  // Boundaries are collected while the list still holds the entities; the loop below releases them
  // into the block and leaves empty pointers.
  if (filled) AddBoundaryEntities(AEntities);
  for (TObjectPtr<TkvDXFEntity>& entity : AEntities)
    if (entity && block && block->AddEntity(entity.get()) >= 0) entity.release();
  // Frees whatever no block accepted, which is every entity when there is no current block.
  AEntities.clear();
  // Outside a figure every filled primitive is a filled area of its own.
  if (filled && !FRegion) FinishCurvePolygon(nullptr);
  // Each primitive has to state its kind again; entities added without one would get no
  // attributes.
  FTypeEntity = cgmNone;
}

void TkvCGMPictureBuilder::AddEntity(TObjectPtr<TkvDXFEntity> AEntity)
{
  TkvCgmEntityList list;
  list.push_back(std::move(AEntity));
  AddEntities(list);
}

// --- Primitives -------------------------------------------------------------------------------------------------------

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

void TkvCGMPictureBuilder::DoPolyline(bool AClosed)
{
  TkvCGMReader& reader = *Reader();
  TObjectPtr<TkvDXFLWPolyline> polyline = CgmPolyline(AClosed);
  int count = 0;
  TFPoint first{}, last{};
  const auto finish = [&] {
    // The kind is set before the region points because it may close the current boundary, and
    // CloseRegion then still finds the points of the previous primitive.
    SetTypeEntity(AClosed ? cgmPolygone : cgmPolyline);
    SetRegionPoints(first, last);
    AddEntity(TObjectPtr<TkvDXFEntity>(polyline.release()));
  };
  // What was read before a failure is still drawn.
  try {
    while (!reader.IsTagEOF()) {
      last = reader.ReadP();
      if (count == 0) first = last;
      AddPolylineVertex(*polyline, last, 0);
      ++count;
    }
  } catch (...) {
    if (count > 0) finish();
    // Rethrown so that loadFromStream records the failure after the partial line has been added.
    throw;
  }
  if (count > 0) finish();
}

void TkvCGMPictureBuilder::DoDisjointPolyline()
{
  TkvCGMReader& reader = *Reader();
  TkvCgmEntityList lines;
  TFPoint first{}, last{};
  while (!reader.IsTagEOF()) {
    const TFPoint a = reader.ReadP();
    // Points are used in pairs and a last point without a partner is dropped: five points give two
    // lines.
    if (reader.IsTagEOF()) break;
    last = reader.ReadP();
    if (lines.empty()) first = a;
    lines.push_back(CgmLine(a, last));
  }
  if (lines.empty()) return;
  // The segments share one call to AddEntities, and in a figure they count as one primitive
  // running from the first start to the last end.
  SetTypeEntity(cgmPolyline);
  SetRegionPoints(first, last);
  AddEntities(lines);
}

void TkvCGMPictureBuilder::DoPolymarker()
{
  TkvCGMReader& reader = *Reader();
  const TkvMarkerPropery& marker = reader.Context().Marker();
  // Half the marker size. A scaled size is divided by the longer side of the extents: width 10
  // with extents of 100 by 50 gives 5 / 100 = 0.05.
  double r = marker.Width / 2;
  if (marker.SpecMode() == wsmScaled) {
    const TFRect ext = reader.Precision().VDCExtents();
    const double side = std::max(ext.Right - ext.Left, ext.Bottom - ext.Top);
    if (std::fabs(side) > 1e-9) r /= side;
  }
  TkvCgmEntityList entities;
  // Adds a segment of length 2r centred on P at the given angle in degrees; the marker shapes
  // without a circle are built from these.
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
      // The point is read before this choice, so an unknown marker type draws nothing but still
      // consumes its data.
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
    // Markers built before the failure are still drawn, then the exception goes on to the loader.
    finish();
    throw;
  }
  finish();
}

// Splits each polygon into runs of equal edge visibility. In the flags, bit 0 shows the edge that
// leaves the point and bit 1 ends the polygon. Points A, B, C, D with flags 1, 1, 0, 3 give A-B-C
// shown, C-D hidden and D-A shown.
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
      // The point ends the current run before the visibility is compared, and a change starts a
      // new run at the same point, so neighbouring runs meet without a gap.
      AddPolylineVertex(*current, p, 0);
      if (visible != currentVisible) {
        polylines.push_back(CgmPolyline(false));
        shown.push_back(visible);
        current = polylines.back().get();
        currentVisible = visible;
        AddPolylineVertex(*current, p, 0);
      }
    }
    // The closing edge goes back to the polygon's own start and joins the run that the last
    // point's visibility selected. The next point then opens a new polygon.
    if (flags & 2) {
      AddPolylineVertex(*current, start, 0);
      startPolygon = true;
    }
  }
  std::vector<TkvDXFEntity*> added;
  TkvCgmEntityList entities;
  for (auto& polyline : polylines) {
    // Plain pointers are kept because AddEntities empties the list, while the visibility can only
    // be corrected afterwards.
    added.push_back(polyline.get());
    entities.push_back(TObjectPtr<TkvDXFEntity>(polyline.release()));
  }
  SetTypeEntity(cgmPolygonSet);
  // ApplyAttributes sets the visibility of each piece, so hiding has to follow this call. Hidden
  // pieces are in the list too and therefore still bound the fill.
  AddEntities(entities);
  // The pieces created invisible stay invisible.
  for (size_t i = 0; i < added.size(); ++i)
    if (!shown[i]) added[i]->SetVisibility(false);
}

void TkvCGMPictureBuilder::DoRectangle()
{
  TkvCGMReader& reader = *Reader();
  const TFPoint p1 = reader.ReadP();
  const TFPoint p2 = reader.ReadP();
  TObjectPtr<TkvDXFLWPolyline> polyline = CgmPolyline(true);
  // Goes round from the second corner: (0,0) and (4,3) give (4,3), (0,3), (0,0), (4,0). The region
  // points below are the first and last of these vertices.
  for (const TFPoint& p : {p2, TFPoint{p1.X, p2.Y, 0}, p1, TFPoint{p2.X, p1.Y, 0}})
    AddPolylineVertex(*polyline, p, 0);
  SetTypeEntity(cgmRectangle);
  SetRegionPoints(p2, {p2.X, p1.Y, 0});
  AddEntity(TObjectPtr<TkvDXFEntity>(polyline.release()));
}

void TkvCGMPictureBuilder::DoCircle()
{
  TkvCGMReader& reader = *Reader();
  const TFPoint centre = reader.ReadP();
  const double radius = reader.ReadVDC();
  // Written as a negation so that a NaN radius is refused as well. It comes before SetTypeEntity,
  // so a refused circle does not close a figure's boundary.
  if (!(radius > 0)) return;
  TObjectPtr<TkvDXFCircle> circle(new TkvDXFCircle());
  circle->SetPoint(centre);
  circle->SetRadius(radius);
  SetTypeEntity(cgmCircle);
  AddEntity(TObjectPtr<TkvDXFEntity>(circle.release()));
}

// Adds an arc with angles in degrees; the caller sets the kind first. AOrientation, when given, is
// a point the arc must pass through. A negative ACloseType leaves the arc open, 0 closes it
// through the centre and other values close it with a chord.
void TkvCGMPictureBuilder::AddArc(const TFPoint& ACentre, double ARadius, double AStart, double AEnd,
                                  const TFPoint* AOrientation, int ACloseType)
{
  if (!(ARadius > 0)) return;
  double start = AStart, end = AEnd;
  // If the point lies off the arc, the complementary arc is meant. From 0 to 90 with the point at
  // 180, the ends are swapped to 90 and 0, and the arc runs through 180.
  if (AOrientation && !IsAngleOnArc(GetAngleOfVector(ACentre, *AOrientation), start, end)) std::swap(start, end);
  // Equal angles mean a full turn: 45 and 45 become 45 and 405. The comparison includes equality,
  // so that 0 and 0 pass too.
  if (std::fabs(end - start) <= 1e-9 * std::max(std::fabs(start), std::fabs(end))) end += 360;
  TObjectPtr<TkvDXFArc> arc(new TkvDXFArc());
  arc->SetPoint(ACentre);
  arc->SetRadius(ARadius);
  arc->SetStartAngle(start);
  arc->SetEndAngle(end);
  // Taken after the swap, so a figure sees the ends in the order in which the arc is stored.
  SetRegionPoints(PolarPoint(ACentre, true, start, ARadius), PolarPoint(ACentre, true, end, ARadius));
  TkvCgmEntityList entities;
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
  // Three points that define no circle draw nothing. The middle point is passed on below so that
  // AddArc can pick the side of the circle it lies on.
  if (!CircleByThreePoints(a, m, b, radius, centre)) return;
  SetTypeEntity(AClose ? cgmArc3PointClose : cgmArc3Point);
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
  // The two vectors are directions from the centre, not positions, so their angles are measured
  // from the origin. Their length does not matter: (0,1) and (0,5) both give 90 degrees.
  const TFPoint origin{};
  if (!(radius > 0)) return;
  SetTypeEntity(AClose ? cgmCircularArcCenterClose : cgmCircularArcCenter);
  AddArc(centre, radius, GetAngleOfVector(origin, startVector), GetAngleOfVector(origin, endVector), nullptr, close);
  FTypeEntity = cgmNone;
}

// --- Dispatch ---------------------------------------------------------------------------------------------------------

void TkvCGMPictureBuilder::DoPictureElement(int AElement)
{
  TkvCGMReader& reader = *Reader();
  TkvCgmContext& context = reader.Context();
  // Related elements share a handler and differ only in a flag; elements without a case are
  // ignored.
  switch (AElement) {
    case elmBEGPIC:
      BeginPicture();
      break;
    case elmBEGPICBODY:
      BeginPictureBody();
      break;
    case elmCLIP: {
      // An open clip reference is closed even when clipping stays on, so each CLIP element that
      // enables it starts a new reference with the rectangle then in force.
      if (context.ClipIndicator()) FinishInserts(false);
      context.SetClipIndicator(reader.ReadE() != 0);
      if (context.ClipIndicator()) {
        const TFRect clip = context.ClipRectangle();
        CreatePictureInsert(false, {1, 1, 1}, &clip);
      }
      break;
    }
    case elmCLIPRECT: {
      // The old clip reference ends here and the new rectangle is only stored. A reference for it
      // is created by the next CLIP element that turns clipping on.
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
    case elmELLIPARC:
    case elmELLIPARCCLOSE:
      DoEllipse(AElement != elmELLIPSE, AElement == elmELLIPARCCLOSE);
      break;
    case elmPOLYBEZIER:
      DoPolyBezier();
      break;
    case elmBEGFIGURE:
      DoBeginFigure();
      break;
    case elmNEWREGION:
      CloseRegion(true);
      break;
    case elmENDFIGURE:
      DoEndFigure();
      break;
    case elmCONNEDGE:
      DoConnectingEdge();
      break;
    case elmCELLARRAY:
      DoCellArray();
      break;
    case elmBEGTILEARRAY:
      DoBeginTileArray();
      break;
    case elmBITONALTILE:
    case elmTILE:
      DoTile(AElement == elmBITONALTILE);
      break;
    case elmENDTILEARRAY:
      DoEndTileArray();
      break;
    case elmGDP:
      DoGdp();
      break;
    case elmTEXT:
    case elmRESTRTEXT:
      DoText(AElement == elmRESTRTEXT);
      break;
    case elmAPNDTEXT:
      DoAppendText();
      break;
    default:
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
  // Looked up after the sections were initialized; the font is changed only if the style exists.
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
  // The pointer is set only while the element loop runs, so at other times only the base class is
  // told to stop.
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
    // An element header is a two-byte word, so the loop needs at least two bytes left. Leading
    // no-ops are skipped one by one, and atEnd stays true if nothing else follows, which selects
    // the text decoder.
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
      // The text decoder is set up from the start of the stream, whatever the binary probe
      // consumed, and the stream position is put back on success and on failure.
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
    // Rewinds past the probed header so that the element loop meets BEGIN METAFILE itself.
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
  // The shortest opening of a metafile: BEGIN METAFILE with an empty name in the binary encoding (a word of header,
  // the name's length and a byte of padding); the clear-text "BEGMF" is longer.
  RefuseShortFile<ECGMError>(AStream, 4, u"CGM");
  // Cleared so that a reload into the same picture does not keep the outcome of the previous one.
  FError = false;
  FMetafileName.clear();
  TkvDXFConverter* doc = GetConverter();
  const TkvLoadingImageGuard guard(*this);
  // Starts at the first layout if there is one, which BeginPicture can then reuse while it has no
  // content of its own.
  if (LayoutsCount() > 0) SetCurrentLayout(GetLayout(0));
  doc->SetLoadingState(true);
  std::unique_ptr<TkvCGMReader> reader = CreateCgmReader(AStream);
  const int64_t size = reader ? reader->Size() : 0;
  DoProgress(gfx::psStarting, 1, static_cast<int>(size));
  if (reader) {
    // What was built stays; the failure shows in Error and in the load warnings.
    const auto fail = [this](const UnicodeString& AReason) {
      FError = true;
      AddLoadWarning(u"the metafile was read only in part (" + AReason + u"): what followed was not loaded");
    };
    const auto reason = [](const std::exception& AError) {
      const auto* own = dynamic_cast<const Exception*>(&AError);
      return own ? own->Message() : Utf8ToUnicode(AError.what());
    };
    TkvCGMPictureBuilder builder(*this, size);
    // The callback holds references to locals. The builder takes over the reader below and is
    // declared after the lambda, so the reader goes before anything the callback uses.
    reader->SetOnReadError([&fail, &builder](TkvCGMReader&) {
      fail(u"a read error in its data");
      builder.StopLoading();
    });
    builder.SetReader(std::move(reader));
    // Points at a local object so that StopLoading can reach it from outside. It has to be nulled
    // before the builder goes out of scope, and the catch below lets control get there after a
    // failure too.
    FBuilder = &builder;
    try {
      builder.ProcessElements();
    } catch (const std::exception& e) {
      fail(reason(e));
    }
    FBuilder = nullptr;
    FMetafileName = builder.FileName();
    try {
      // Has its own try block because it runs after a failed loop as well, and may fail in turn
      // while closing what was left open.
      builder.FinishLoad();
    } catch (const std::exception& e) {
      fail(reason(e));
    }
  }
  // Sent even when no decoder could be created, so the starting report always gets its end.
  DoProgress(gfx::psEnding, static_cast<int>(size), static_cast<int>(size));
  doc->SetLoadingState(false);
  ApplyViewTwist(doc);
  GetExtents();
  InitPlotSettings(false);
}

void TkvCGMImage::Assign(const TkvCADImage& ASource)
{
  TkvVectorImage::Assign(ASource);
  // Other kinds of drawing have no such fields, so this picture's values then stay as they are;
  // assigning a picture to itself is skipped too.
  if (const auto* source = dynamic_cast<const TkvCGMImage*>(&ASource); source && source != this) {
    FError = source->FError;
    FMetafileName = source->FMetafileName;
  }
}

// --- Registration -----------------------------------------------------------------------------------------------------

namespace {

unsigned CGMClipboardFormat()
{
  // The static makes the registration happen once, on the first call; later calls return the same
  // number.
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
  // Entries are removed by class, not by extension or clipboard number, so this also covers
  // formats added for the class later.
  gfx::GraphicRegistry::Instance().unregisterGraphicClass(typeid(TkvCGMImage));
  TkvDXFConverter::UnregisterCADFileClass(TkvCGMImage::StaticClass());
}
