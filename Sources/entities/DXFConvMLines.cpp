// Multiline styles, their elements, multiline vertices and multilines.
#include "entities/DXFConvMLines.h"

#include <algorithm>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvPolylines.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvHatch.h"
#include "foundation/kvFunctionGeometry.h"

namespace {

// Takes item AIndex out of the vector and answers it, not freed.
template <class T>
T* Unlink(std::vector<TObjectPtr<T>>& AItems, int AIndex)
{
  // The bounds-checked at() comes first, so a bad index throws before anything changes. Releasing
  // before the erase leaves an empty holder in the slot; erasing a holder that still owned the
  // item would free what the caller is about to receive.
  T* item = AItems.at(static_cast<size_t>(AIndex)).release();
  AItems.erase(AItems.begin() + AIndex);
  return item;
}

// Compares addresses, not contents, and answers -1 when the entity is absent. The insert methods
// below use it to refuse an entity the list already holds.
template <class T>
int IndexIn(const std::vector<TObjectPtr<T>>& AItems, const TkvDXFEntity* AEntity)
{
  for (size_t i = 0; i < AItems.size(); ++i)
    if (AItems[i].get() == AEntity) return static_cast<int>(i);
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TkvMLineEntry.

KV_IMPLEMENT_CLASS(TkvMLineEntry, TkvDXFEntity)

TkvMLineEntry::TkvMLineEntry() : FColor(ColorCADByLayer), FLineTypeItem(new TkvTableItem()) {}

TkvMLineEntry::~TkvMLineEntry() = default;

// The holder itself is gone after FreeOwnedParts, hence the test here and in the other methods
// that use it.
TkvDXFEntity* TkvMLineEntry::GetLineType() const { return FLineTypeItem ? FLineTypeItem->GetItem() : nullptr; }

void TkvMLineEntry::SetLineType(TkvDXFEntity* AValue)
{
  if (FLineTypeItem) FLineTypeItem->SetItem(AValue);
  FLineTypeName.clear();
}

// Does nothing once the line type is a real entity or nil, so a second call changes nothing.
void TkvMLineEntry::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFEntity::ResolveLinks(AConverter);
  if (!AConverter || !FLineTypeItem || !FLineTypeItem->IsLink()) return;
  // The cast relies on the IsLink test above; without it the item could be a real line type.
  auto* link = static_cast<TkvLinkObject*>(FLineTypeItem->GetItem());
  TkvDXFEntity* lineType = link->GetObject(AConverter->GetSection(csLTypes));
  // The name is read while the holder still has the placeholder, because the next line replaces
  // it. That line goes to the holder directly: SetLineType would clear the name just stored.
  FLineTypeName = lineType ? UnicodeString() : link->GetName();
  FLineTypeItem->SetItem(lineType);
}

void TkvMLineEntry::ReleaseReferences()
{
  TkvDXFEntity::ReleaseReferences();
  SetLineType(nullptr);
}

void TkvMLineEntry::FreeOwnedParts()
{
  TkvDXFEntity::FreeOwnedParts();
  FLineTypeItem.reset();
}

void TkvMLineEntry::AssignEntity(const TkvDXFEntity* ASource)
{
  if (ASource == this) return;
  TkvDXFEntity::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvMLineEntry*>(ASource);
  if (!source) return;
  FColor = source->FColor;
  // The line type has to be set before the name is copied, since SetLineType empties
  // FLineTypeName.
  SetLineType(source->GetLineType());
  FLineTypeName = source->FLineTypeName;
  FOffset = source->FOffset;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvMLineStyle.

KV_IMPLEMENT_CLASS(TkvMLineStyle, TkvDXFCustomColor)

TkvMLineStyle::TkvMLineStyle() = default;

TkvMLineStyle::~TkvMLineStyle() = default;

// Skips the checks of InsertEntity because the element is new and cannot be in the list yet. The
// answered pointer stays owned by the style; it survives growth of the vector, which moves the
// holders and not the elements.
TkvMLineEntry* TkvMLineStyle::NewEntry(const TkvColorCAD& AColor, TkvDXFEntity* ALineType, double AOffset)
{
  TObjectPtr<TkvMLineEntry> entry(new TkvMLineEntry());
  entry->SetColorCAD(AColor);
  entry->SetLineType(ALineType);
  entry->SetOffset(AOffset);
  FEntries.push_back(std::move(entry));
  return FEntries.back().get();
}

TkvMLineEntry* TkvMLineStyle::GetEntry(int AIndex) const
{
  if (AIndex < 0 || AIndex >= GetCount()) plat::ListIndexError(AIndex);
  return FEntries[static_cast<size_t>(AIndex)].get();
}

bool TkvMLineStyle::InsertEntity(int AIndex, TkvDXFEntity* AEntity)
{
  auto* entry = dynamic_cast<TkvMLineEntry*>(AEntity);
  // An index equal to the count appends. The duplicate test matters for ownership: two holders of
  // one element would free it twice. On false nothing was taken over, so the caller still has to
  // free the entity.
  if (!entry || AIndex < 0 || AIndex > GetCount() || IndexOfEntity(entry) >= 0) return false;
  FEntries.insert(FEntries.begin() + AIndex, TObjectPtr<TkvMLineEntry>(entry));
  return true;
}

// The count before the insertion is the index the new element gets, so it serves as both position
// and answer; -1 means refused and still the caller's.
int TkvMLineStyle::AddEntity(TkvDXFEntity* AEntity)
{
  const int count = GetCount();
  return InsertEntity(count, AEntity) ? count : -1;
}

// The caller takes over the answered element and has to free it or insert it elsewhere.
TkvDXFEntity* TkvMLineStyle::DeleteEntity(int AIndex)
{
  if (AIndex < 0 || AIndex >= GetCount()) plat::ListIndexError(AIndex);
  return Unlink(FEntries, AIndex);
}

int TkvMLineStyle::IndexOfEntity(const TkvDXFEntity* AEntity) const { return IndexIn(FEntries, AEntity); }

void TkvMLineStyle::Clear(bool AFree)
{
  TkvDXFCustomColor::Clear(AFree);
  // Releasing empties the holders first, so the clear below frees nothing and the elements live on
  // for whoever else has pointers to them.
  if (!AFree)
    for (TObjectPtr<TkvMLineEntry>& entry : FEntries) static_cast<void>(entry.release());
  FEntries.clear();
}

void TkvMLineStyle::AssignEntity(const TkvDXFEntity* ASource)
{
  // Without this test a style assigned to itself would free its elements below and then have none
  // left to copy.
  if (ASource == this) return;
  TkvDXFCustomColor::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvMLineStyle*>(ASource);
  if (!source) return;
  FFlags = source->FFlags;
  FStartAngle = source->FStartAngle;
  FEndAngle = source->FEndAngle;
  FDescription = source->FDescription;
  FEntries.clear();
  for (const TObjectPtr<TkvMLineEntry>& entry : source->FEntries)
    NewEntry(entry->GetColorCAD(), entry->GetLineType(), entry->GetOffset());
}

void TkvMLineStyle::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFCustomColor::ResolveLinks(AConverter);
  for (const TObjectPtr<TkvMLineEntry>& entry : FEntries) entry->ResolveLinks(AConverter);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvMVertex.

KV_IMPLEMENT_CLASS(TkvMVertex, TkvDXFEntity)

TkvMVertex::TkvMVertex() = default;

TkvMVertex::~TkvMVertex() = default;

int TkvMVertex::DoIterate(TkvDXFConverter*, TkvCADEntityProc, TkvCADEntityProc) { return 0; }

void TkvMVertex::AssignEntity(const TkvDXFEntity* ASource)
{
  if (ASource == this) return;
  TkvDXFEntity::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvMVertex*>(ASource);
  if (!source) return;
  FPoint = source->FPoint;
  FDirection = source->FDirection;
  FMiter = source->FMiter;
  FParams.clear();
  FFills.clear();
  // Each list is duplicated into a new object, so a later SetParam or Add on one vertex leaves the
  // other vertex alone.
  for (const auto& list : source->FParams) FParams.push_back(std::make_unique<TkvDoubleList>(*list));
  for (const auto& list : source->FFills) FFills.push_back(std::make_unique<TkvDoubleList>(*list));
}

// Empties the lists but keeps them in place: ParamsCount stays the same while GetPCount answers 0
// for each. FreeOwnedParts removes the lists themselves.
void TkvMVertex::ReleaseReferences()
{
  TkvDXFEntity::ReleaseReferences();
  for (const auto& list : FParams) list->Clear();
  for (const auto& list : FFills) list->Clear();
}

void TkvMVertex::FreeOwnedParts()
{
  TkvDXFEntity::FreeOwnedParts();
  FParams.clear();
  FFills.clear();
}

void TkvMVertex::Add(double AValue)
{
  if (FParams.empty()) NewList();
  FParams.back()->Add(AValue);
}

// The value goes to the element begun last, so an element's fill values must be added before
// NewList starts the next one. Testing FParams is enough, because NewList adds to both vectors
// together.
void TkvMVertex::AddFill(double AValue)
{
  if (FParams.empty()) NewList();
  FFills.back()->Add(AValue);
}

void TkvMVertex::NewList()
{
  Complete();
  FParams.push_back(std::make_unique<TkvDoubleList>());
  FFills.push_back(std::make_unique<TkvDoubleList>());
}

// A list holding just an offset, such as 0.5, becomes 0.5, 0, which gives BuildElement one point
// right at the offset position. NewList completes the list before the new one, so the final list
// needs a call of its own after its last value; left at one value it would yield no point.
void TkvMVertex::Complete()
{
  if (FParams.empty()) return;
  TkvDoubleList& last = *FParams.back();
  while (last.Count() < 2) last.Add(0.0);
}

int TkvMVertex::GetPCount(int AIndex) const
{
  if (AIndex < 0 || AIndex >= ParamsCount()) return 0;
  return FParams[static_cast<size_t>(AIndex)]->Count();
}

double TkvMVertex::GetParam(int AIndex, int AValueIndex) const
{
  // One test covers both indexes: GetPCount answers 0 for a list that does not exist, and then no
  // value index passes.
  if (AValueIndex < 0 || AValueIndex >= GetPCount(AIndex)) return 0;
  return FParams[static_cast<size_t>(AIndex)]->List()[AValueIndex];
}

void TkvMVertex::SetParam(int AIndex, int AValueIndex, double AValue)
{
  if (AValueIndex < 0 || AValueIndex >= GetPCount(AIndex)) return;
  FParams[static_cast<size_t>(AIndex)]->SetItem(AValueIndex, AValue);
}

int TkvMVertex::GetFillCount(int AIndex) const
{
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= FFills.size()) return 0;
  return FFills[static_cast<size_t>(AIndex)]->Count();
}

double TkvMVertex::GetFill(int AIndex, int AValueIndex) const
{
  if (AValueIndex < 0 || AValueIndex >= GetFillCount(AIndex)) return 0;
  return FFills[static_cast<size_t>(AIndex)]->List()[AValueIndex];
}

// ---------------------------------------------------------------------------------------------------------------
// TkvCADMLine.

KV_IMPLEMENT_CLASS(TkvCADMLine, TkvDXFInsert)

TkvCADMLine::TkvCADMLine() : FStyleItem(new TkvTableItem())
{
  SetLineTypeScale(1.0);
  NewOwnBlock();
}

TkvCADMLine::~TkvCADMLine() = default;

// The local holder owns the block until the insert is seen to have it. If SetBlock does not take
// it, the block is freed on return, which is why Loaded still tests for a missing block.
void TkvCADMLine::NewOwnBlock()
{
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  SetBlock(block.get());
  // The insert's holder keeps the block now; the last holder that lets it go frees it.
  if (GetBlock() == block.get()) block.release();
}

TkvMVertex* TkvCADMLine::GetItem(int AIndex) const
{
  if (AIndex < 0 || AIndex >= ItemsCount()) plat::ListIndexError(AIndex);
  return FItems[static_cast<size_t>(AIndex)].get();
}

void TkvCADMLine::SetEntity(int AIndex, TkvDXFEntity* AEntity)
{
  auto* vertex = dynamic_cast<TkvMVertex*>(AEntity);
  if (!vertex || AIndex < 0 || AIndex >= ItemsCount() || IndexOfEntity(vertex) >= 0) return;
  // Released first because reset would otherwise free the old vertex. The caller needs its own
  // pointer to that vertex beforehand, as nothing is answered here.
  static_cast<void>(FItems[static_cast<size_t>(AIndex)].release());
  FItems[static_cast<size_t>(AIndex)].reset(vertex);
}

bool TkvCADMLine::InsertEntity(int AIndex, TkvDXFEntity* AEntity)
{
  auto* vertex = dynamic_cast<TkvMVertex*>(AEntity);
  if (!vertex || AIndex < 0 || AIndex > ItemsCount() || IndexOfEntity(vertex) >= 0) return false;
  FItems.insert(FItems.begin() + AIndex, TObjectPtr<TkvMVertex>(vertex));
  return true;
}

TkvDXFEntity* TkvCADMLine::DeleteEntity(int AIndex)
{
  if (AIndex < 0 || AIndex >= ItemsCount()) plat::ListIndexError(AIndex);
  return Unlink(FItems, AIndex);
}

int TkvCADMLine::IndexOfEntity(const TkvDXFEntity* AEntity) const { return IndexIn(FItems, AEntity); }

void TkvCADMLine::Clear(bool AFree)
{
  TkvDXFInsert::Clear(AFree);
  if (!AFree)
    for (TObjectPtr<TkvMVertex>& vertex : FItems) static_cast<void>(vertex.release());
  FItems.clear();
}

void TkvCADMLine::AssignEntity(const TkvDXFEntity* ASource)
{
  if (ASource == this) return;
  // Must come before the insert's copy, which appends the copied vertices; clearing afterwards
  // would throw them away. The self test above protects the vertices when source and target are
  // the same.
  FItems.clear();
  TkvDXFInsert::AssignEntity(ASource);
  // The insert's copy keeps the block; a multiline builds its own.
  NewOwnBlock();
  const auto* source = dynamic_cast<const TkvCADMLine*>(ASource);
  if (!source) return;
  SetStyle(source->GetStyle());
  FFlags = source->FFlags;
  FJustify = source->FJustify;
  FScaleFactor = source->FScaleFactor;
  FStartPoint = source->FStartPoint;
}

TkvDXFEntity* TkvCADMLine::GetStyle() const { return FStyleItem ? FStyleItem->GetItem() : nullptr; }

void TkvCADMLine::SetStyle(TkvDXFEntity* AValue)
{
  if (FStyleItem) FStyleItem->SetItem(AValue);
}

void TkvCADMLine::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFInsert::ResolveLinks(AConverter);
  if (!AConverter || !FStyleItem || !FStyleItem->IsLink()) return;
  auto* link = static_cast<TkvLinkObject*>(FStyleItem->GetItem());
  FStyleItem->SetItem(link->GetObject(AConverter->GetSection(csMLineStyles)));
}

void TkvCADMLine::ReleaseReferences()
{
  TkvDXFInsert::ReleaseReferences();
  SetStyle(nullptr);
}

void TkvCADMLine::FreeOwnedParts()
{
  TkvDXFInsert::FreeOwnedParts();
  FStyleItem.reset();
  FItems.clear();
}

void TkvCADMLine::WriteXMLSubEntities(TkvNode*, TkvXMLModes) {}

int TkvCADMLine::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFInsert::WriteXMLProperties(ANode, AMode);
  XMLWriteInt(ANode, u"Justify", FJustify, AMode);
  return 0;
}

int TkvCADMLine::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                 bool AIsChild)
{
  if (!IsXMLProperty(AId, u"Justify"))
    return TkvDXFInsert::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  return XMLReadIntInto(ANode, AResult, [this](int32_t v) { FJustify = static_cast<uint8_t>(v); });
}

// Links must be resolved first: a style that is still a placeholder is not a TkvMLineStyle, and
// the method then leaves at once, without the insert's step.
void TkvCADMLine::Loaded(TkvDXFConverter* AConverter)
{
  auto* style = EntityAs<TkvMLineStyle>(GetStyle());
  if (!style) return;
  if (!GetLineType() && AConverter) SetLineType(AConverter->GetOrCreateNamedItem(u"BYBLOCK", csLTypes));
  // The multiline keeps its own colour: its elements drawn "by block" take it, and the writers write it back.
  if (!GetBlock()) NewOwnBlock();
  TkvDXFBlock* block = GetBlock();
  if (!block) return;
  // Frees the pieces of an earlier load, so loading again after a change of style or vertices
  // rebuilds the drawing and does not add to it.
  block->Clear(true);
  for (int e = 0; e < style->GetCount(); ++e) BuildElement(AConverter, e, style->GetEntry(e));
  if (style->HasFill()) BuildFill(AConverter, style);
  // Comes last so that the insert's step finds the block already filled.
  TkvDXFInsert::Loaded(AConverter);
}

// Walks the vertices with one open polyline at a time, held in current. A piece normally runs
// across vertices; the dash values decide where it ends and the next one starts.
void TkvCADMLine::BuildElement(TkvDXFConverter* AConverter, int AElement, const TkvMLineEntry* AEntry)
{
  TkvDXFBlock* block = GetBlock();
  TkvDXFPolyline* current = nullptr;
  const auto start = [&]() {
    TObjectPtr<TkvDXFPolyline> polyline(new TkvDXFPolyline());
    polyline->SetFlags(PolylineFlag3D | PolylineFlagLinetypeGen | ((FFlags & MLineFlagClosed) ? PolylineFlagClosed : 0));
    polyline->SetColorCAD(AEntry->GetColorCAD());
    polyline->SetLineType(AEntry->GetLineType());
    polyline->SetLayer(GetLayer());
    polyline->SetExtrusion(GetExtrusion());
    polyline->SetLineTypeScale(GetLineTypeScale());
    polyline->SetLineWeight(GetLineWeight());
    // If the block refuses the polyline, the local holder frees it and current stays null, so
    // append and finish do nothing until the next start.
    current = block->AddEntity(polyline.get()) >= 0 ? polyline.release() : nullptr;
  };
  const auto finish = [&]() {
    if (!current) return;
    // A piece that received no point (an element without parameters at these vertices) is dropped: a polyline
    // without vertices draws nothing and cannot be written.
    if (current->VertexCount() == 0) {
      // Freed here after the block has let it go; if the removal fails, it is left alone.
      if (block->RemoveEntity(current)) FreeObject(current);
    } else {
      // Called when the piece is finished, so its after-load step sees all of its vertices.
      current->LoadedByConverter(AConverter);
    }
    current = nullptr;
  };
  const auto append = [&](const TFPoint& APoint) {
    if (!current) return;
    TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
    vertex->SetPoint(APoint);
    if (current->AddEntity(vertex.get()) >= 0) vertex.release();
  };

  start();
  for (const TObjectPtr<TkvMVertex>& v : FItems) {
    // A missing list gives a count of 0: no points for this element here.
    const int n = v->GetPCount(AElement) - 1;
    // The miter is scaled by the first value: with offset 0.5 and miter (0, 1, 0), a vertex at
    // (10, 0, 0) gives the base (10, 0.5, 0). A missing list reads as offset 0, which has no
    // effect because the loop below does not run.
    const TFPoint base = SumFPoints(v->GetPoint(), ScalePoint(v->GetMiter(), v->GetParam(AElement, 0)));
    for (int k = 1; k <= n; ++k) {
      append(SumFPoints(base, ScalePoint(v->GetDirection(), v->GetParam(AElement, k))));
      // Leaving before the parity test keeps the polyline open after the last value, so the next
      // vertex's first point continues it.
      if (k == n) break;
      // Values 1 and 2 bound one dash, 3 begins another. For the list 0.5, 0, 4, 6, points at 0
      // and 4 make one piece, then a new polyline starts at 6 and runs on to the next vertex.
      if (k % 2 == 0) {
        finish();
        start();
      }
    }
  }
  finish();
}

void TkvCADMLine::BuildFill(TkvDXFConverter* AConverter, const TkvMLineStyle* AStyle)
{
  TObjectPtr<TkvCADPolyPolygon> fill(new TkvCADPolyPolygon());
  fill->SetColorCAD(AStyle->GetColorCAD());
  auto boundary = std::make_unique<TF2DPointList>();
  // The vertices with offsets, counted as they come: the largest offset's point goes in at that count, the smallest
  // offset's point after it, so that the boundary runs along the largest side and back along the smallest.
  int placed = 0;
  for (const TObjectPtr<TkvMVertex>& v : FItems) {
    // Start values beyond any ordinary offset, so the first real one replaces both. A vertex with
    // a single offset gets the same high and low point.
    double largest = -1e30, smallest = 1e30;
    bool any = false;
    for (int k = 0; k < v->ParamsCount(); ++k) {
      // An empty list would read as offset 0 and could wrongly widen the range.
      if (v->GetPCount(k) == 0) continue;
      const double offset = v->GetParam(k, 0);
      largest = std::max(largest, offset);
      smallest = std::min(smallest, offset);
      any = true;
    }
    if (!any) continue;
    const TFPoint high = SumFPoints(v->GetPoint(), ScalePoint(v->GetMiter(), largest));
    const TFPoint low = SumFPoints(v->GetPoint(), ScalePoint(v->GetMiter(), smallest));
    // With two vertices the list grows from H0, L0 to H0, H1, L0 and then H0, H1, L1, L0: out
    // along the high side, back along the low side. The boundary is two-dimensional, so Z is
    // dropped.
    boundary->Insert(placed, {high.X, high.Y});
    boundary->Insert(placed + 1, {low.X, low.Y});
    ++placed;
  }
  fill->Boundaries().push_back(std::move(boundary));
  TkvCADPolyPolygon* raw = fill.get();
  // Position 0 puts the fill ahead of the polylines already in the block. Loaded has made sure
  // that the block exists.
  if (!GetBlock()->InsertEntity(0, raw)) return;  // refused: freed here
  fill.release();
  raw->LoadedByConverter(AConverter);
}
