// The SVG container: inheritance of the presentation properties, the stroke and fill rules, the own block and its
// after-load step, and the extended-data form.
#include "formats/SVGContainer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvLayers.h"
#include "text/DXFConvText.h"
#include "document/DXFConvPolylines.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvFills.h"
#include "entities/DXFConvHatch.h"
#include "formats/SVGValues.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"

// Turns SVG elements into block references whose shapes are plain entities in a block of their
// own. A property read climbs the parent chain to the nearest container that gives the property,
// while a setter marks and stores it in this container alone. Loaded drives the rest: it names and
// empties the block, lets BuildGeometry refill it, loads the block and then computes the insert's
// matrix and box. Shapes reach the block through AddStrokedEntity or AddStrokedEntities, which
// style and load them, derive the fill and add the outline last. The extended-data part writes the
// resolved properties as key and value pairs and reads them back through the same setters.
KV_IMPLEMENT_CLASS(TkvSVGContainer, TkvDXFInsert)

namespace {

// The stroke width of an entity without parent that gives none.
constexpr double kSvgStrokeWidthNotGiven = -2.0;

}  // namespace

TkvColorCAD SvgColorToColorCAD(uint32_t AColor)
{
  if (!SvgIsPlainColor(AColor)) return ColorCADByBlock;
  // Drops the top byte, so that just the 24 colour bits reach the conversion.
  return ColorToColorCAD(static_cast<TColor>(AColor & 0xFFFFFF));
}

TkvSVGContainer::TkvSVGContainer()
{
  // The same -2 that StrokeWidth answers when nobody in the chain gives a width, so an unstyled
  // element and its entities agree.
  SetLineWeight(-2);
  SetColorCAD(ColorCADByBlock);
  // Must come before any property is read or set, as both go straight through FProperties. The
  // kind is a literal because a virtual call in a constructor cannot reach a descendant's
  // override; descendants call UseProperties again in their own constructors.
  UseProperties(3);
  auto* block = new TkvDXFBlock();
  block->SetFlags(1);
  SetBlock(block);
}

// Replaces the whole set, so values stored earlier in this container are lost. A constructor that
// needs another kind has to call this before it sets properties.
void TkvSVGContainer::UseProperties(int AKind)
{
  FProperties.reset(SvgCreateProperties(AKind));
  // Seen only where no ancestor gives these: a container without parent.
  FProperties->SetStrokeColor(kvSvgColorNotGiven);
  // These values go directly into the set, without the Include that the container's setters do, so
  // they do not count as given and do not stop the climb to a parent.
  FProperties->SetStrokeWidth(kSvgStrokeWidthNotGiven);
  FProperties->SetFillColor(TkvFillColor::OfColor(kvSvgColorNotGiven));
}

// Yields a container, not a value, and does so even when nobody gives the property: the climb then
// ends at the root, whose stored default becomes the answer. Example: a path without a stroke
// colour inside a group that gives one answers with the group's colour; if the group gives none
// either, the group's parent is asked next.
const TkvSVGContainer& TkvSVGContainer::Source(TkvPropertiesMask AMask) const
{
  // Parents are followed with a loop; a chain that came back on itself stops at a bound.
  const TkvSVGContainer* c = this;
  for (int depth = 0; c->FContainer && !c->FProperties->Has(AMask) && depth < 100000; ++depth) c = c->FContainer;
  return *c;
}

// Makes one getter and setter pair. The getter resolves through Source on each call and caches
// nothing, so a change in a parent is seen at once by children that give no value of their own.
// The setter touches this container's set alone.
#define KV_SVG_PROPERTY(Type, Name, Mask)                                              \
  Type TkvSVGContainer::Name() const { return Source(Mask).FProperties->Name(); }      \
  void TkvSVGContainer::Set##Name(Type AValue)                                         \
  {                                                                                    \
    FProperties->Include(Mask);                                                        \
    FProperties->Set##Name(AValue);                                                    \
  }

// EntVis, FillColor and FontName are written out after this list: two of them have other names in
// the set (Visibility, FontFamily), and FillColor and FontName take their value by reference.
KV_SVG_PROPERTY(uint8_t, Display, pmDisplay)
KV_SVG_PROPERTY(float, FillOpacity, pmFillOpacity)
KV_SVG_PROPERTY(uint8_t, FillRule, pmFillRule)
KV_SVG_PROPERTY(float, FontSize, pmFontSize)
KV_SVG_PROPERTY(uint8_t, FontStretch, pmFontStretch)
KV_SVG_PROPERTY(TmvFontStyles, FontStyles, pmFontStyles)
KV_SVG_PROPERTY(uint8_t, FontVariant, pmFontVariant)
KV_SVG_PROPERTY(float, FontWeight, pmFontWeight)
KV_SVG_PROPERTY(float, Opacity, pmOpacity)
KV_SVG_PROPERTY(uint32_t, StrokeColor, pmStrokeColor)
KV_SVG_PROPERTY(TkvDXFLineType*, StrokeDashArray, pmStrokeDashArray)
KV_SVG_PROPERTY(float, StrokeDashOffset, pmStrokeDashOffset)
KV_SVG_PROPERTY(uint8_t, StrokeLineCap, pmStrokeLineCap)
KV_SVG_PROPERTY(uint8_t, StrokeLineJoin, pmStrokeLineJoin)
KV_SVG_PROPERTY(float, StrokeMiterlimit, pmStrokeMiterlimit)
KV_SVG_PROPERTY(float, StrokeOpacity, pmStrokeOpacity)
KV_SVG_PROPERTY(double, StrokeWidth, pmStrokeWidth)
KV_SVG_PROPERTY(uint8_t, TextAnchor, pmTextAnchor)
KV_SVG_PROPERTY(uint8_t, TextDecoration, pmTextDecoration)
KV_SVG_PROPERTY(uint8_t, VectorEffect, pmVectorEffect)
#undef KV_SVG_PROPERTY

uint8_t TkvSVGContainer::EntVis() const { return Source(pmVisibility).FProperties->Visibility(); }
void TkvSVGContainer::SetEntVis(uint8_t AValue)
{
  FProperties->Include(pmVisibility);
  FProperties->SetVisibility(AValue);
}
TkvFillColor TkvSVGContainer::FillColor() const { return Source(pmFillColor).FProperties->FillColor(); }
void TkvSVGContainer::SetFillColor(const TkvFillColor& AValue)
{
  FProperties->Include(pmFillColor);
  FProperties->SetFillColor(AValue);
}
UnicodeString TkvSVGContainer::FontName() const { return Source(pmFontFamily).FProperties->FontFamily(); }
void TkvSVGContainer::SetFontName(const UnicodeString& AValue)
{
  FProperties->Include(pmFontFamily);
  // Blanks around the name are removed here, so that the stored name can be compared and looked up
  // as it is.
  FProperties->SetFontFamily(SvgTrimmed(AValue));
}

TFMatrix TkvSVGContainer::TransformMatrix() const { return FTMatrix ? *FTMatrix : IdentityMatrix; }

void TkvSVGContainer::SetTransformMatrix(const TFMatrix& AValue)
{
  // A byte comparison is stricter than a numeric one: a matrix with -0.0 where the identity has
  // 0.0 is stored. That costs an allocation but leaves the transform the same.
  if (std::memcmp(&AValue, &IdentityMatrix, sizeof(TFMatrix)) == 0)
    FTMatrix.reset();
  else
    FTMatrix = std::make_unique<TFMatrix>(AValue);
}

UnicodeString TkvSVGContainer::BlockName() const
{
  const TkvDXFBlock* block = GetBlock();
  return block ? block->GetName() : UnicodeString();
}

// Reads resolved values and writes them through the setters, so afterwards this container gives
// all of these itself and no longer inherits them. Display, visibility, overall opacity and vector
// effect are not part of the copy.
void TkvSVGContainer::CopyProps(const TkvSVGContainer& ASource)
{
  SetFillColor(ASource.FillColor());
  SetFillRule(ASource.FillRule());
  SetFillOpacity(ASource.FillOpacity());
  SetFontVariant(ASource.FontVariant());
  SetFontWeight(ASource.FontWeight());
  SetFontStretch(ASource.FontStretch());
  SetFontName(ASource.FontName());
  SetFontSize(ASource.FontSize());
  SetFontStyles(ASource.FontStyles());
  SetTextAnchor(ASource.TextAnchor());
  SetTextDecoration(ASource.TextDecoration());
  SetStrokeColor(ASource.StrokeColor());
  SetStrokeWidth(ASource.StrokeWidth());
  SetStrokeLineCap(ASource.StrokeLineCap());
  SetStrokeLineJoin(ASource.StrokeLineJoin());
  SetStrokeMiterlimit(ASource.StrokeMiterlimit());
  SetStrokeDashArray(ASource.StrokeDashArray());
  SetStrokeDashOffset(ASource.StrokeDashOffset());
  SetStrokeOpacity(ASource.StrokeOpacity());
}

// Both values are resolved through the parents, so hiding a group also hides the children that
// give no value of their own.
bool TkvSVGContainer::IsShown() const { return EntVis() == 0 && Display() != kvSvgDisplayNone; }

// --- Stroke and fill ---------------------------------------------------------------------------------------------------

void TkvSVGContainer::ApplyStroke(TkvDXFEntity& AEntity) const
{
  // A colour that is not plain, such as "none" or "not given", becomes "by block" here. Whether
  // the outline is kept at all is decided later by the callers.
  AEntity.SetColorCAD(SvgColorToColorCAD(StrokeColor()));
  AEntity.SetLayer(GetLayer());
  AEntity.SetLineWeight(StrokeWidth());
  // Without a dash pattern the entity keeps the line type it already has.
  if (TkvDXFLineType* dashes = StrokeDashArray()) AEntity.SetLineType(static_cast<TkvDXFEntity*>(dashes));
  AEntity.SetLineTypeScale(GetLineTypeScale());
  // Caps and joins of the stroke as the renderer's pen style.
  static constexpr uint16_t caps[] = {PenEndCapFlat, PenEndCapRound, PenEndCapSquare};
  static constexpr uint16_t joins[] = {PenJoinMiter, PenJoinRound, PenJoinBevel};
  // The bound keeps an out-of-range value inside the three-entry tables: a cap value of 7 is read
  // as index 2, the square cap.
  AEntity.SetPenEndCap(caps[std::min<uint8_t>(StrokeLineCap(), 2)]);
  AEntity.SetPenJoin(joins[std::min<uint8_t>(StrokeLineJoin(), 2)]);
  bool visible = IsShown() && Opacity() > 0;
  // Text is exempt because it can be drawn without a stroke. Any other entity with stroke width 0
  // is made invisible rather than refused.
  if (visible && !EntityAs<TkvDXFText>(&AEntity)) visible = StrokeWidth() != 0;
  AEntity.SetVisibility(visible);
}

// Takes ownership in either case: on success the block holds the entity, and on refusal the smart
// pointer still has it and frees it on return. The caller must not use the entity after a false
// result.
bool TkvSVGContainer::AddToBlock(TObjectPtr<TkvDXFEntity> AEntity, int APosition)
{
  TkvDXFBlock* block = GetBlock();
  if (!block || !AEntity) return false;
  UnloadBlock();
  // A negative position appends; 0 puts the entity before everything already in the block.
  const bool added = APosition < 0 ? block->AddEntity(AEntity.get()) >= 0 : block->InsertEntity(APosition, AEntity.get());
  if (added) AEntity.release();
  return added;
}

// The order matters. ApplyStroke comes before MakeFill, which may recolour a point or line and
// would otherwise be overwritten. Loads comes before MakeFill, which reads the computed points.
// MakeFill comes before the outline is added, so the fill precedes its outline in the block. An
// outline with no stroke is freed at the end, having served to shape the fill.
void TkvSVGContainer::AddStrokedEntity(TObjectPtr<TkvDXFEntity> AEntity)
{
  if (!AEntity) return;
  ApplyStroke(*AEntity);
  if (TkvDXFConverter* doc = GetConverter()) doc->Loads(AEntity.get());
  MakeFill(*AEntity);
  if (StrokeColor() != kvSvgColorNone && StrokeWidth() != 0) AddToBlock(std::move(AEntity));
}

// The list must not hold null pointers, since the first loop dereferences each item. All outlines
// are styled and loaded before the common fill is made, because the fill needs the points of all
// of them.
void TkvSVGContainer::AddStrokedEntities(std::vector<TObjectPtr<TkvDXFEntity>>& AEntities)
{
  TkvDXFConverter* doc = GetConverter();
  for (auto& entity : AEntities) {
    ApplyStroke(*entity);
    if (doc) doc->Loads(entity.get());
  }
  MakeFillForList(AEntities);
  // Width 0 is not tested here: ApplyStroke has already switched such outlines invisible, and they
  // enter the block in that state.
  if (StrokeColor() != kvSvgColorNone)
    for (auto& entity : AEntities) AddToBlock(std::move(entity));
  // The pointers are empty or hold outlines that were not wanted; those are freed now, and the
  // caller gets an empty list back.
  AEntities.clear();
}

namespace {

// The outline of a polyline-like entity as one closed boundary: its computed points, repeats within 1e-9 skipped.
bool SvgAddBoundary(TkvCADPolyPolygon& AFill, const TkvDXFEntity& AEntity)
{
  const auto* poly = dynamic_cast<const TkvCADBasePolyline*>(&AEntity);
  if (!poly || poly->PointCount() == 0) return false;
  auto list = std::make_unique<TF2DPointList>();
  for (int i = 0; i < poly->PointCount(); ++i) {
    const TFPoint p = poly->GetPolyPoint(i);
    if (list->Count() > 0) {
      const TF2DPoint last = list->GetItem(list->Count() - 1);
      if (std::fabs(last.X - p.X) < 1e-9 && std::fabs(last.Y - p.Y) < 1e-9) continue;
    }
    list->Add(TF2DPoint{p.X, p.Y});
  }
  // The list cannot be empty here: there is at least one point, and the first is added without a
  // comparison.
  const TF2DPoint first = list->GetItem(0), last = list->GetItem(list->Count() - 1);
  if (std::fabs(first.X - last.X) >= 1e-9 || std::fabs(first.Y - last.Y) >= 1e-9) list->Add(first);
  AFill.Boundaries().push_back(std::move(list));
  return true;
}

// The outline of a polyline-like entity as one closed path of line edges of a style fill.
bool SvgAddStyleBoundary(TkvCADFill& AFill, const TkvDXFEntity& AEntity)
{
  const auto* poly = dynamic_cast<const TkvCADBasePolyline*>(&AEntity);
  if (!poly || poly->PointCount() < 2) return false;
  std::vector<TF2DPoint> points;
  for (int i = 0; i < poly->PointCount(); ++i) {
    const TFPoint p = poly->GetPolyPoint(i);
    if (!points.empty() && std::fabs(points.back().X - p.X) < 1e-9 && std::fabs(points.back().Y - p.Y) < 1e-9)
      continue;
    points.push_back(TF2DPoint{p.X, p.Y});
  }
  if (points.size() < 2) return false;
  // The start is appended even when the outline is already closed. Example: A, B, C, A becomes A,
  // B, C, A, A; the loop makes the edges AB, BC and CA and skips the last pair as having no
  // length.
  points.push_back(points.front());
  Tkv2DBoundaryList* path = AFill.AddBoundaryList(1);
  if (!path) return false;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    if (std::fabs(points[i].X - points[i + 1].X) < 1e-9 && std::fabs(points[i].Y - points[i + 1].Y) < 1e-9) continue;
    auto* edge = new Tkv2DLine();
    edge->SetStartPoint(points[i]);
    edge->SetEndPoint(points[i + 1]);
    path->Add(edge);
  }
  return true;
}

// The fill entity keeps the element's fill rule (even-odd, or SVG's non-zero default) whatever picture draws it.
void SvgKeepFillRule(TkvCADPolyPolygon& AFill, uint8_t AFillRule) { AFill.SetFillMode(AFillRule == 1 ? 1 : 2); }

// Points and lines enclose no area, so they never get a fill entity from MakeFill.
bool SvgIsPointOrLine(const TkvDXFEntity& AEntity)
{
  const TkvCADEntities kind = AEntity.GetEntType();
  return kind == cePoint || kind == ceLine;
}

}  // namespace

// Expects an entity that is already styled and loaded. Fills are appended, so the caller must add
// the outline afterwards to have it follow its fill.
void TkvSVGContainer::MakeFill(TkvDXFEntity& AEntity)
{
  if (!IsShown() || Opacity() == 0) return;
  const TkvFillColor fill = FillColor();
  if (fill.IsStyle) {
    if (!fill.Style || SvgIsPointOrLine(AEntity)) return;
    TObjectPtr<TkvCADFill> styled(new TkvCADFill());
    // On failure the smart pointer frees the unfinished fill, and nothing has reached the block
    // yet.
    if (!SvgAddStyleBoundary(*styled, AEntity)) return;
    styled->SetStyleFill(fill.Style);
    SvgKeepFillRule(*styled, FillRule());
    // The style determines the look, so the colour part is 0 and what counts is the product of
    // both opacities: 0.5 and 0.5 give 0.25.
    AddFillEntity(TObjectPtr<TkvDXFEntity>(styled.release()),
                  SvgColorWithOpacity(0, static_cast<double>(Opacity()) * FillOpacity()), -1);
    return;
  }
  if (!SvgIsPlainColor(fill.Color)) return;
  if (SvgIsPointOrLine(AEntity)) {
    // With no area to fill, a point or line takes the fill colour as its own, but only where no
    // stroke colour is given anywhere up the chain.
    if (StrokeColor() == kvSvgColorNotGiven) AEntity.SetColorCAD(SvgColorToColorCAD(fill.Color));
    return;
  }
  TObjectPtr<TkvCADPolyPolygon> polygon(new TkvCADPolyPolygon());
  if (!SvgAddBoundary(*polygon, AEntity)) return;
  SvgKeepFillRule(*polygon, FillRule());
  AddFillEntity(TObjectPtr<TkvDXFEntity>(polygon.release()),
                SvgColorWithOpacity(fill.Color, static_cast<double>(Opacity()) * FillOpacity()), -1);
}

// Gathers all outlines in one fill entity, so that the fill rule works across them: under
// even-odd, a square inside a larger square becomes a hole. Separate fills would cover it. Null
// items and entities without a polyline outline are passed over.
void TkvSVGContainer::MakeFillForList(const std::vector<TObjectPtr<TkvDXFEntity>>& AEntities)
{
  if (!IsShown() || Opacity() == 0) return;
  const TkvFillColor fill = FillColor();
  if (fill.IsStyle) {
    if (!fill.Style) return;
    TObjectPtr<TkvCADFill> styled(new TkvCADFill());
    bool anyPath = false;
    for (const auto& entity : AEntities)
      if (entity && SvgAddStyleBoundary(*styled, *entity)) anyPath = true;
    if (!anyPath) return;
    styled->SetStyleFill(fill.Style);
    SvgKeepFillRule(*styled, FillRule());
    AddFillEntity(TObjectPtr<TkvDXFEntity>(styled.release()),
                  SvgColorWithOpacity(0, static_cast<double>(Opacity()) * FillOpacity()), 0);
    return;
  }
  if (!SvgIsPlainColor(fill.Color)) return;
  TObjectPtr<TkvCADPolyPolygon> polygon(new TkvCADPolyPolygon());
  bool any = false;
  for (const auto& entity : AEntities)
    if (entity && SvgAddBoundary(*polygon, *entity)) any = true;
  if (!any) return;
  SvgKeepFillRule(*polygon, FillRule());
  // Position 0 puts the common fill ahead of whatever the block holds; the caller appends the
  // outlines after it.
  AddFillEntity(TObjectPtr<TkvDXFEntity>(polygon.release()),
                SvgColorWithOpacity(fill.Color, static_cast<double>(Opacity()) * FillOpacity()), 0);
}

void TkvSVGContainer::AddFillEntity(TObjectPtr<TkvDXFEntity> AEntity, uint32_t AColor, int APosition)
{
  if (!AEntity) return;
  AEntity->SetLayer(GetLayer());
  // The transparency rides in the top byte: such a value is taken as an RGB colour as it is, never through the
  // general routine, which reads 0x1FFFFFFF (white at one eighth opacity) as colour index 7.
  AEntity->SetColorCAD((AColor >> 24) == 0 ? SvgColorToColorCAD(AColor) : ColorCADOf(acRGBColor, AColor));
  // Loaded like the outlines before it enters the block. A container without a document skips this
  // step and still adds the entity.
  if (TkvDXFConverter* doc = GetConverter()) doc->Loads(AEntity.get());
  AddToBlock(std::move(AEntity), APosition);
}

// --- The own block -----------------------------------------------------------------------------------------------------

void TkvSVGContainer::UnloadBlock()
{
  // Clears the loaded bit alone; the block's other internal flags keep their values.
  if (TkvDXFBlock* block = GetBlock())
    block->SetInternalFlags(static_cast<uint8_t>(block->GetInternalFlags() & ~InternalFlagLoaded));
}

void TkvSVGContainer::ClearOwnBlock()
{
  if (TkvDXFBlock* block = GetBlock()) block->Clear(true);
  UnloadBlock();
}

// Does nothing for a block that already has a name, so loading the container again keeps the name
// and does not file the block twice.
void TkvSVGContainer::NameOwnBlock(TkvDXFConverter& AConverter)
{
  TkvDXFBlock* block = GetBlock();
  if (!block || !block->GetName().empty()) return;
  // The numbers grow and keep nine digits for long, so that each new name sorts last in the BLOCKS name index (a
  // name in the middle would move half the index for every element).
  static std::atomic<int64_t> counter{100000000};
  UnicodeString name;
  // The counter is shared by all documents of the process, and the first name tried is
  // "*IB-100000000". The loop passes over names the document already has, for instance from a
  // drawing that was read in. ReleaseReferences later recognises the block by the leading
  // asterisk.
  do {
    name = u"*IB-" + IntToStr(counter++);
  } while (AConverter.BlockByName(name));
  block->SetName(name);
  block->SetFlags(1);
  AConverter.Loads(block);
  if (TkvDXFGroup* blocks = AConverter.GetSection(csBlocks)) blocks->AddEntity(block);
  // Clears the loaded flag after the Loads above, because the geometry is still to be added.
  UnloadBlock();
}

void TkvSVGContainer::ResetMatrix() { FMatrix = GetInsertTransform(); }

void TkvSVGContainer::ApplyInsertTransform()
{
  FMatrix = GetInsertTransform();
  const TkvDXFBlock* block = GetBlock();
  FBox = block ? block->GetBox() : BadRectSentinel;
  // An empty block or an invalid box is left untransformed: multiplying the sentinel by a matrix
  // could turn it into numbers that look like a real box.
  if (block && block->GetCount() > 0 && !IsInvalidBox(FBox)) TransformBox(FBox, FMatrix);
}

// May run repeatedly. The block is named first, then emptied so that a second run does not double
// the shapes, then refilled and loaded as a whole. While the document is being cleared no geometry
// is built.
void TkvSVGContainer::Loaded(TkvDXFConverter* AConverter)
{
  if (AConverter) SetConverter(AConverter);
  // The insert's own scale, angle and point are neutralised, since the placement comes entirely
  // from GetInsertTransform; leftovers here could move the element a second time.
  FMatrix = IdentityMatrix;
  FScale = TFPoint{1, 1, 1};
  FAngle = 0;
  TkvDXFInsert::SetPoint(TFPoint{});
  if (GetBlock() && AConverter && AConverter->GetStatus() != stClearing) {
    NameOwnBlock(*AConverter);
    ClearGeometry();
    BuildGeometry();
    UnloadBlock();
    AConverter->Loads(GetBlock());
  }
  FFlags |= 1;
  TkvDXFInsert::Loaded(AConverter);
  // Runs last, so that the matrix and box derived from the SVG transform replace whatever the base
  // step left in FMatrix and FBox.
  ApplyInsertTransform();
}

void TkvSVGContainer::AssignBlockRecord(TkvDXFEntity* ARecord)
{
  if (!ARecord) TkvDXFInsert::AssignBlockRecord(nullptr);
}

void TkvSVGContainer::ReleaseReferences()
{
  // The own block leaves BLOCKS, so that it goes with the container.
  TkvDXFBlock* block = GetBlock();
  TkvDXFConverter* doc = GetConverter();
  // The block is deleted from the document only in these three states and only if its name starts
  // with an asterisk. It has to happen before the base call, while the block and document are
  // still at hand.
  if (block && doc && (doc->GetStatus() == stDefault || doc->GetStatus() == stEditing || doc->GetStatus() == stLoading) &&
      block->GetName().starts_with(u"*"))
    doc->DeleteBlock(block, false);
  TkvDXFInsert::ReleaseReferences();
}

void TkvSVGContainer::FreeOwnedParts()
{
  TkvDXFInsert::FreeOwnedParts();
  FTMatrix.reset();
}

// Copies the element's description, not its shapes: the copy's block is filled when its own Loaded
// runs, which is why the loaded flag is reset first.
void TkvSVGContainer::AssignEntity(const TkvDXFEntity* ASource)
{
  FFlags = 0;
  // The insert part without its block: a container keeps its own.
  TkvDXFCustomVertex::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvSVGContainer*>(ASource);
  if (!source || source == this) return;
  FID = source->FID;
  // A copy already placed under its new parent keeps it: uses and copied groups inherit through where they stand.
  if (!FContainer) FContainer = source->FContainer;
  // Copies the container's own set rather than resolved values as CopyProps does, so the copy can
  // go on inheriting what the source inherited.
  FProperties->Assign(*source->FProperties);
  if (source->FTMatrix)
    FTMatrix = std::make_unique<TFMatrix>(*source->FTMatrix);
  else
    FTMatrix.reset();
}

int TkvSVGContainer::AddEntity(TkvDXFEntity* AEntity)
{
  auto* child = dynamic_cast<TkvSVGContainer*>(AEntity);
  TkvDXFBlock* block = GetBlock();
  // Plain entities are refused with -1; shapes go through AddToBlock instead.
  if (!child || !block) return -1;
  UnloadBlock();
  const int index = block->AddEntity(child);
  // The parent is set only after the block has accepted the child, so a refused child keeps its
  // former parent.
  if (index >= 0) child->FContainer = this;
  return index;
}

// --- Extended data ----------------------------------------------------------------------------------------------------

void SvgExtKey(TkvCADExtendedData& AData, int AKey) { AData.AddInt16(1070, static_cast<int16_t>(AKey), 1070); }

// A reader may deliver the same value in another width or as a real, so the stored type decides
// the accessor. Reals are cut towards zero (2.9 gives 2); strings and points give 0.
int64_t SvgExtInt(const TkvCADExtendedData& AData, int AIndex)
{
  switch (AData.GetDataType(AIndex)) {
    case edtByte: return AData.GetDataByte(AIndex);
    case edtInt16: return AData.GetDataInt16(AIndex);
    case edtInt: return AData.GetDataInt(AIndex);
    case edtInt64: return AData.GetDataInt64(AIndex);
    case edtSingle: return static_cast<int64_t>(AData.GetDataSingle(AIndex));
    case edtDouble: {
      const double v = AData.GetDataDouble(AIndex);
      // Converting NaN, infinity or a value outside the 64-bit range (about 9.22e18) is undefined
      // in C++, so such values give 0.
      return std::isfinite(v) && std::fabs(v) < 9e18 ? static_cast<int64_t>(v) : 0;
    }
    default: return 0;
  }
}

// Anything that is not a real goes through SvgExtInt, so an integer 3 reads as 3.0 and a string as
// 0.
double SvgExtFloat(const TkvCADExtendedData& AData, int AIndex)
{
  switch (AData.GetDataType(AIndex)) {
    case edtSingle: return AData.GetDataSingle(AIndex);
    case edtDouble: return AData.GetDataDouble(AIndex);
    default: return static_cast<double>(SvgExtInt(AData, AIndex));
  }
}

TF2DPoint SvgExtPoint2D(const TkvCADExtendedData& AData, int AIndex)
{
  if (AData.GetDataType(AIndex) == edtF3DPoint) {
    const TFPoint p = AData.GetDataPoint(AIndex);
    return {p.X, p.Y};
  }
  return AData.GetDataPoint2D(AIndex);
}

TFPoint SvgExtPoint(const TkvCADExtendedData& AData, int AIndex)
{
  if (AData.GetDataType(AIndex) == edtF2DPoint) {
    const TF2DPoint p = AData.GetDataPoint2D(AIndex);
    return {p.X, p.Y, 0};
  }
  return AData.GetDataPoint(AIndex);
}

// Calls AProc with the key and the index of the value item. Example: the written items 62, 1, 440,
// 255 give the calls (62, index 1) and (440, index 3).
void SvgForEachExtItem(const TkvCADExtendedData& AData, const std::function<void(int, int)>& AProc)
{
  // Written form: a key item (code 1070) before each value. Read back from DXF: the key is the value's code.
  for (int i = 0; i < AData.DataCount(); ++i) {
    const int code = AData.GetDataCode(i);
    if (code == 1070 && i + 1 < AData.DataCount()) {
      AProc(static_cast<int>(SvgExtInt(AData, i)), i + 1);
      // Steps over the value. A byte value also carries code 1070 and would otherwise be taken for
      // the next key.
      ++i;
    } else if (code < 1000) {
      AProc(code, i);
    }
  }
}

// Opens the brace group that EndExtDataBlock closes, so the two must be called as a pair around
// WriteSVGData. In DXF extended data 1001 is the application name, 1000 a string, 1002 a brace and
// 1070 a 16-bit integer.
bool TkvSVGContainer::BeginExtDataBlock(TkvCADExtendedData& AData)
{
  AData.AddString(1001, OwnAppIDName(), 1001);
  AData.AddString(1000, u"SVG", 1000);
  AData.AddString(1002, u"{", 1002);
  AData.AddInt16(1070, 70, 1071);
  AData.AddInt16(1070, static_cast<int16_t>(GetSVGType()), 1071);
  return true;
}

void TkvSVGContainer::EndExtDataBlock(TkvCADExtendedData& AData) { AData.AddString(1002, u"}", 1002); }

bool TkvSVGContainer::GetExtData(TkvCADExtendedData& AData) const
{
  auto* self = const_cast<TkvSVGContainer*>(this);
  self->BeginExtDataBlock(AData);
  WriteSVGData(AData);
  self->EndExtDataBlock(AData);
  return AData.DataCount() > 0;
}

// Writes resolved values, so the data describes the element without its parents. The identifier,
// the transform and the dash name are written only when present, and the fill colour only when the
// fill is not a style.
void TkvSVGContainer::WriteSVGData(TkvCADExtendedData& AData) const
{
  if (!FID.empty()) {
    SvgExtKey(AData, 472);
    AData.AddString(1000, FID, 1000);
  }
  if (FTMatrix) {
    SvgExtKey(AData, 61);
    AData.AddByte(1070, 1, 1070);
    // The rows take keys 10 to 13 in this order; key 61 before them tells the reader to use the
    // matrix.
    const TFPoint rows[] = {FTMatrix->EX, FTMatrix->EY, FTMatrix->EZ, FTMatrix->E0};
    for (int i = 0; i < 4; ++i) {
      SvgExtKey(AData, 10 + i);
      AData.AddPoint(1010, rows[i], 1010);
    }
  }
  const TkvFillColor fill = FillColor();
  auto byteItem = [&](int AKey, uint8_t AValue) {
    SvgExtKey(AData, AKey);
    AData.AddByte(1070, AValue, 1070);
  };
  auto intItem = [&](int AKey, uint32_t AValue) {
    SvgExtKey(AData, AKey);
    // Large colours become negative here and are restored by the reader's cast: 0x80FF0000 is
    // stored as -2130771968 and returns as 0x80FF0000.
    AData.AddInt(1071, static_cast<int32_t>(AValue), 1071);
  };
  auto singleItem = [&](int AKey, float AValue) {
    SvgExtKey(AData, AKey);
    AData.AddSingle(1040, AValue, 1040);
  };
  auto stringItem = [&](int AKey, const UnicodeString& AValue) {
    SvgExtKey(AData, AKey);
    AData.AddString(1000, AValue, 1000);
  };
  byteItem(62, fill.IsStyle ? 1 : 0);
  if (!fill.IsStyle) intItem(440, fill.Color);
  byteItem(63, FillRule());
  byteItem(64, FontVariant());
  byteItem(65, FontStretch());
  byteItem(66, TextAnchor());
  byteItem(67, TextDecoration());
  byteItem(68, StrokeLineCap());
  byteItem(69, StrokeLineJoin());
  byteItem(60, Display());
  byteItem(71, EntVis());
  intItem(441, StrokeColor());
  intItem(442, static_cast<uint32_t>(FontStyles().Bits() & 0x7F));
  singleItem(120, FillOpacity());
  singleItem(121, FontWeight());
  singleItem(122, FontSize());
  // Narrowed to single precision. The "not given" value -2 survives this exactly, which the
  // equality test in SetExtData relies on.
  singleItem(123, static_cast<float>(StrokeWidth()));
  singleItem(124, StrokeMiterlimit());
  singleItem(125, StrokeOpacity());
  singleItem(126, Opacity());
  singleItem(127, StrokeDashOffset());
  stringItem(470, FontName());
  // The line type is stored by name, as a pointer means nothing outside this document; the reader
  // looks the name up again.
  if (TkvDXFLineType* dashes = StrokeDashArray()) stringItem(471, static_cast<TkvDXFEntity*>(dashes)->GetName());
}

void TkvSVGContainer::ReadSVGDataItem(int, const TkvCADExtendedData&, int) {}

// Items may come in any order, so the matrix and the fill are collected from several items and
// applied once at the end. The other items go through the setters and count as given from then on.
void TkvSVGContainer::SetExtData(const TkvCADExtendedData& AData)
{
  FID.clear();
  TFMatrix matrix = IdentityMatrix;
  bool useMatrix = false;
  TkvFillColor fill = TkvFillColor::OfColor(SvgDefaults::FillColor);
  auto& data = const_cast<TkvCADExtendedData&>(AData);
  const bool useCode = data.GetUseCode();
  // The code mode of the data is switched for the walk and put back afterwards, so the caller
  // finds its data as before.
  data.SetUseCode(false);
  auto u8 = [&](int i) { return static_cast<uint8_t>(SvgExtInt(data, i)); };
  auto f32 = [&](int i) { return static_cast<float>(SvgExtFloat(data, i)); };
  SvgForEachExtItem(data, [&](int AKey, int i) {
    switch (AKey) {
      case 10: matrix.EX = SvgExtPoint(data, i); break;
      case 11: matrix.EY = SvgExtPoint(data, i); break;
      case 12: matrix.EZ = SvgExtPoint(data, i); break;
      case 13: matrix.E0 = SvgExtPoint(data, i); break;
      case 61: useMatrix = SvgExtInt(data, i) == 1; break;
      case 62: fill.IsStyle = SvgExtInt(data, i) == 1; break;
      case 440:
      case 443: fill.Color = static_cast<uint32_t>(SvgExtInt(data, i)); break;
      case 60: SetDisplay(u8(i)); break;
      case 63: SetFillRule(u8(i)); break;
      case 64: SetFontVariant(u8(i)); break;
      case 65: SetFontStretch(u8(i)); break;
      case 66: SetTextAnchor(u8(i)); break;
      case 67: SetTextDecoration(u8(i)); break;
      case 68: SetStrokeLineCap(u8(i)); break;
      case 69: SetStrokeLineJoin(u8(i)); break;
      case 71: SetEntVis(u8(i)); break;
      case 120: SetFillOpacity(f32(i)); break;
      case 121: SetFontWeight(f32(i)); break;
      case 122: SetFontSize(f32(i)); break;
      // "Nothing given" (what an entity without parent answers) is left unset, so that the entity inherits again
      // where it stands, as the copies of a use do through the use.
      case 123:
        if (SvgExtFloat(data, i) != kSvgStrokeWidthNotGiven) SetStrokeWidth(SvgExtFloat(data, i));
        break;
      case 124: SetStrokeMiterlimit(f32(i)); break;
      case 125: SetStrokeOpacity(f32(i)); break;
      case 126: SetOpacity(f32(i)); break;
      case 127: SetStrokeDashOffset(f32(i)); break;
      case 441:
        if (static_cast<uint32_t>(SvgExtInt(data, i)) != kvSvgColorNotGiven)
          SetStrokeColor(static_cast<uint32_t>(SvgExtInt(data, i)));
        break;
      case 442: SetFontStyles(TmvFontStyles::FromBits(static_cast<uint64_t>(SvgExtInt(data, i)) & 0x7F)); break;
      case 470: SetFontName(data.GetDataString(i)); break;
      case 471:
        // Needs a document to look the name up in; a container not yet attached to one ignores the
        // dash item.
        if (TkvDXFConverter* doc = GetConverter()) SetStrokeDashArray(doc->LTypeByName(data.GetDataString(i)));
        break;
      case 472: FID = data.GetDataString(i); break;
      default: ReadSVGDataItem(AKey, data, i); break;
    }
  });
  data.SetUseCode(useCode);
  // A plain fill of "not given" is left unset, so the element inherits its fill. Data without any
  // fill item gives the default fill colour.
  if (fill.IsStyle || fill.Color != kvSvgColorNotGiven) SetFillColor(fill);
  // Without key 61 equal to 1 the collected rows are ignored, and passing the identity removes a
  // transform stored earlier.
  SetTransformMatrix(useMatrix ? matrix : IdentityMatrix);
}
