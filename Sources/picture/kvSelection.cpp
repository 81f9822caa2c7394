/*
 * Finds the drawing element under or near a point by painting elements into an off-screen bitmap,
 * each in a colour that is its list index. AddElement stores the object and sets the pen and brush
 * to its index, Changed passes them to the canvas, and the lookups read pixels and turn their
 * values back into objects through Element. Indexes must therefore stay fixed while their pixels
 * exist. The snap matrix is separate: a grid of pointers to snap records, which it keeps in
 * reusable blocks.
 */
#include "picture/kvSelection.h"

#include <algorithm>
#include <cstdlib>

// ---------------------------------------------------------------------------------------------------------------
// The pen and the brush.

void TkvSimpleGraphicsObject::SetLinkCanvas(gfx::Canvas* ACanvas)
{
  // The new canvas has not received this object's settings, so they must be realized again even if
  // none of them changed.
  FLinkCanvas = ACanvas;
  FValid = false;
}

TkvSimplePen::TkvSimplePen(gfx::Canvas* ALinkCanvas) : TkvSimpleGraphicsObject(ALinkCanvas)
{
  FPenData.color = 0xFFFFFF;
  FPenData.width = 1;
  FPenData.style = gfx::psSolid;
}

void TkvSimplePen::Realize()
{
  if (FLinkCanvas) FLinkCanvas->setPen(FPenData);
  // Marked valid even without a canvas; linking one later clears the flag, so the settings still
  // reach it.
  FValid = true;
}

void TkvSimplePen::SetColor(TColor AValue)
{
  // An equal value leaves the flag alone, which spares the canvas a needless pen change in
  // Changed.
  if (FPenData.color == AValue) return;
  FPenData.color = AValue;
  FValid = false;
}

void TkvSimplePen::SetWidth(int AValue)
{
  if (FPenData.width == AValue) return;
  FPenData.width = AValue;
  FValid = false;
}

void TkvSimplePen::SetStyle(gfx::PenStyle AValue)
{
  if (FPenData.style == AValue) return;
  FPenData.style = AValue;
  FValid = false;
}

TkvSimpleBrush::TkvSimpleBrush(gfx::Canvas* ALinkCanvas) : TkvSimpleGraphicsObject(ALinkCanvas)
{
  FBrushData.color = 0xFFFFFF;
  FBrushData.style = gfx::bsClear;
}

void TkvSimpleBrush::Realize()
{
  if (FLinkCanvas) FLinkCanvas->setBrush(FBrushData);
  FValid = true;
}

void TkvSimpleBrush::SetColor(TColor AValue)
{
  if (FBrushData.color == AValue) return;
  FBrushData.color = AValue;
  FValid = false;
}

void TkvSimpleBrush::SetStyle(gfx::BrushStyle AValue)
{
  if (FBrushData.style == AValue) return;
  FBrushData.style = AValue;
  FValid = false;
}

void TkvSimpleBrush::SetBitmap(std::shared_ptr<const gfx::Bitmap> AValue)
{
  // Unlike the other setters this one does not compare, so each call makes the brush due for
  // realizing again.
  FBrushData.bitmap = std::move(AValue);
  FValid = false;
}

// ---------------------------------------------------------------------------------------------------------------
// The selection matrix.

TkvSelectionMatrix::TkvSelectionMatrix() : FBitmap(1, 1, gfx::pf32bit)
{
  gfx::RasterCanvas& canvas = FBitmap.canvas();
  // Pixels are read back as indexes, so edges must not be blended: a mix of colours 4 and 10 could
  // read as 7, another element.
  canvas.setAntialias(false);
  FLinkPen = std::make_unique<TkvSimplePen>(&canvas);
  FLinkBrush = std::make_unique<TkvSimpleBrush>(&canvas);
  // The bitmap takes its full size before the fill, so that the whole area starts as background.
  SetSize(ScreenResolution());
  FBitmap.fill(SelectionNoElement);
}

void TkvSelectionMatrix::SetSize(const TPoint& AValue)
{
  // A zero or negative dimension keeps the current one: {0, 600} changes only the height.
  const int w = AValue.X > 0 ? AValue.X : FBitmap.width();
  const int h = AValue.Y > 0 ? AValue.Y : FBitmap.height();
  FBitmap.setSize(w, h);
}

void TkvSelectionMatrix::UseLastElementColor()
{
  const TColor color = static_cast<TColor>(CurrColor() - 1) & 0xFFFFFF;
  FLinkPen->SetColor(color);
  FLinkBrush->SetColor(color);
}

void TkvSelectionMatrix::AddElement(TObject* AItem, TkvTypeElement AType)
{
  // A null item adds nothing to the lists; the pen and brush are still set to the last index.
  if (AItem) {
    if (AType == teMarker) {
      // The marker list is made at the first marker and padded so that both lists share one
      // numbering. After three entities, a marker gets index 3: the marker list holds three nulls
      // and the marker, and the entity list gains a null in slot 3.
      if (!FMarkers) FMarkers.emplace(FEntities.size(), nullptr);
      FMarkers->push_back(AItem);
      FEntities.push_back(nullptr);
    } else {
      FEntities.push_back(AItem);
      if (FMarkers) FMarkers->push_back(nullptr);
    }
  }
  UseLastElementColor();
}

TObject* TkvSelectionMatrix::Element(int AIndex) const
{
  if (AIndex < 0 || AIndex >= CurrColor()) return nullptr;
  // A marker slot is looked at first, since the entity list holds null at the same index.
  if (FMarkers && static_cast<std::size_t>(AIndex) < FMarkers->size() && (*FMarkers)[AIndex]) return (*FMarkers)[AIndex];
  return FEntities[AIndex];
}

void TkvSelectionMatrix::Assign(const TkvSelectionMatrix& ASource)
{
  if (&ASource == this) return;
  FPointByEntity = ASource.FPointByEntity;
  FPrecision = ASource.FPrecision;
  FBitmap = ASource.FBitmap;
  FSearchMode = ASource.FSearchMode;
  FViewPortMode = ASource.FViewPortMode;
  FEntities = ASource.FEntities;
  // Only the colours are taken over; the pen and brush objects remain this matrix's own, linked to
  // its own canvas.
  FLinkPen->SetColor(ASource.FLinkPen->GetColor());
  FLinkBrush->SetColor(ASource.FLinkBrush->GetColor());
}

void TkvSelectionMatrix::Changed()
{
  // Call this after the colours change and before drawing, or the canvas keeps painting with the
  // previous index.
  if (!FLinkPen->Valid()) FLinkPen->Realize();
  if (!FLinkBrush->Valid()) FLinkBrush->Realize();
}

void TkvSelectionMatrix::ClearElements(TkvTypeElement AType)
{
  if (AType == teMarker) {
    FMarkers.reset();
  } else if (FMarkers) {
    // While markers exist the entity slots are emptied but kept, because the next index must
    // continue after the markers'. Without markers the list can shrink to nothing and numbering
    // starts again.
    std::fill(FEntities.begin(), FEntities.end(), nullptr);
  } else {
    FEntities.clear();
  }
}

void TkvSelectionMatrix::ClearFull()
{
  FEntities.clear();
  FMarkers.reset();
  ClearRect(Canvas().clipBox());
}

void TkvSelectionMatrix::ClearRect(const gfx::Rect& R)
{
  // After this the pen and brush paint background, so AddElement or UseLastElementColor has to run
  // before an element is drawn.
  FLinkPen->SetColor(SelectionNoElement);
  FLinkBrush->SetColor(SelectionNoElement);
  gfx::RasterCanvas& canvas = Canvas();
  // The canvas brush is changed behind FLinkBrush's back; putting it back keeps the link brush's
  // valid flag in step with the canvas.
  const gfx::BrushDesc saved = canvas.brush();
  gfx::BrushDesc fill;
  fill.color = SelectionNoElement;
  fill.style = gfx::bsSolid;
  canvas.setBrush(fill);
  canvas.fillRect(R);
  canvas.setBrush(saved);
}

uint32_t TkvSelectionMatrix::PixelValue(int X, int Y) const
{
  // Positions outside the bitmap count as background, so the searches can run past its edges
  // without checks of their own.
  if (X < 0 || Y < 0 || X >= FBitmap.width() || Y >= FBitmap.height()) return SelectionNoElement;
  return FBitmap.pixel(X, Y) & 0xFFFFFF;
}

bool TkvSelectionMatrix::Spiral(int X, int Y, uint32_t ATarget, gfx::Point& AFound, uint32_t& AValue) const
{
  // With the background value as target, a pixel of any valid index matches; otherwise only the
  // target value does. The two outputs are written only on a match.
  const auto matches = [&](int AX, int AY) {
    const uint32_t value = PixelValue(AX, AY);
    const bool hit = ATarget == SelectionNoElement ? IsValidIndex(value) : value == ATarget;
    if (hit) {
      AFound = {AX, AY};
      AValue = value;
    }
    return hit;
  };
  // The pixel under the point itself first: an element right there is the nearest one.
  if (matches(X, Y)) return true;
  // The signs of h and v give the direction of the next leg and their sizes its length: 1 right, 1
  // in +Y, 2 left, 2 in -Y, 3 right, and so on.
  int px = X, py = Y, h = 1, v = 1;
  for (;;) {
    const int hs = h > 0 ? 1 : -1;
    for (int i = std::abs(h); i > 0; --i) {
      px += hs;
      if (matches(px, py)) return true;
    }
    h = -hs * (std::abs(h) + 1);
    // The distance is tested only after a leg to the left, when h has just become odd. With a
    // precision of 2 the first test sees a distance of 1 and goes on; the second, after the leg of
    // 4, sees 2 and ends the search.
    if (std::abs(h) % 2 == 1 && std::abs(h) > 2 && std::abs(px - X) >= FPrecision) return false;
    const int vs = v > 0 ? 1 : -1;
    for (int i = std::abs(v); i > 0; --i) {
      py += vs;
      if (matches(px, py)) return true;
    }
    v = -vs * (std::abs(v) + 1);
  }
}

bool TkvSelectionMatrix::FindNearestPoint(const gfx::Point& AStart, gfx::Point& AFound) const
{
  uint32_t value = 0;
  return Spiral(AStart.x, AStart.y, SelectionNoElement, AFound, value);
}

uint32_t TkvSelectionMatrix::FillSearch(int X, int Y) const
{
  struct TCount {
    uint32_t Value;
    int Count;
  };
  std::vector<TCount> counts;
  // The square has 2 x FPrecision + 1 pixels a side, 25 in all for a precision of 2. Values are
  // listed in the order they are first met, column by column, and that order affects the choice
  // below.
  for (int dx = -FPrecision; dx <= FPrecision; ++dx)
    for (int dy = -FPrecision; dy <= FPrecision; ++dy) {
      const uint32_t value = PixelValue(X + dx, Y + dy);
      if (value == SelectionNoElement) continue;
      auto it = std::find_if(counts.begin(), counts.end(), [value](const TCount& c) { return c.Value == value; });
      if (it == counts.end())
        counts.push_back({value, 1});
      else
        ++it->Count;
    }
  if (counts.empty()) return SelectionNoElement;
  // From the last value seen to the first, a value takes the lead only with a strictly larger count; the answer is
  // the value that led just before the final leader, or the final leader when it led from the start.
  int leader = -1, previous = -1;
  // With counts 5, 9 and 7 in the order met, 7 leads first, 9 overtakes it and 5 does not, so the
  // value counted 7 times is returned.
  for (int i = static_cast<int>(counts.size()) - 1; i >= 0; --i)
    if (leader < 0 || counts[i].Count > counts[leader].Count) {
      previous = leader;
      leader = i;
    }
  return counts[previous >= 0 ? previous : leader].Value;
}

TObject* TkvSelectionMatrix::GetElementInMatrix(int X, int Y)
{
  uint32_t value = SelectionNoElement;
  gfx::Point found{X, Y};
  if (FPrecision < 2 || FSearchMode == smPoint) {
    value = PixelValue(X, Y);
  } else if (FSearchMode == smSnail) {
    if (!Spiral(X, Y, SelectionNoElement, found, value)) value = SelectionNoElement;
  } else {
    value = FillSearch(X, Y);
    // The target is passed by value, so value can also serve as the output. The spiral does not
    // cover the whole counted square, so a counted value may not be met; the point is then (0, 0)
    // but the element is still returned.
    if (value != SelectionNoElement && !Spiral(X, Y, value, found, value)) found = {0, 0};
  }
  if (!IsValidIndex(value)) {
    FPointByEntity = {0, 0};
    return nullptr;
  }
  FPointByEntity = found;
  return Element(static_cast<int>(value));
}

void TkvSelectionMatrix::GetElements(int X, int Y, bool AUnique, std::vector<TObject*>& AList) const
{
  AList.clear();
  for (int dx = -FPrecision; dx <= FPrecision; ++dx)
    for (int dy = -FPrecision; dy <= FPrecision; ++dy) {
      const uint32_t value = PixelValue(X + dx, Y + dy);
      if (!IsValidIndex(value)) continue;
      TObject* element = Element(static_cast<int>(value));
      // Without AUnique an element is listed once for each of its pixels in the square.
      if (AUnique && std::find(AList.begin(), AList.end(), element) != AList.end()) continue;
      AList.push_back(element);
    }
}

void TkvSelectionMatrix::GetElementsVis(std::vector<TObject*>& AList, bool AFull, TkvTypeElement AType) const
{
  // With no marker list yet, a request for markers gives an empty result.
  const std::vector<TObject*>* list = AType == teMarker ? (FMarkers ? &*FMarkers : nullptr) : &FEntities;
  std::vector<TObject*> result;
  if (list) {
    if (AFull) {
      for (TObject* item : *list)
        if (item) result.push_back(item);
    } else {
      // Only elements that still own a pixel are collected here; one completely painted over by
      // later elements is left out.
      for (int y = 0; y < FBitmap.height(); ++y) {
        const uint32_t* row = FBitmap.scanLine(y);
        for (int x = 0; x < FBitmap.width(); ++x) {
          const uint32_t value = gfx::PixelToColor(row[x]) & 0xFFFFFF;
          if (IsValidIndex(value) && value < list->size() && (*list)[value]) result.push_back((*list)[value]);
        }
      }
    }
  }
  // Sorting brings duplicates together for unique; the result is therefore in address order, not
  // drawing order.
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  AList = std::move(result);
}

void TkvSelectionMatrix::RemoveElement(TObject* AElement, TkvTypeElement AType)
{
  std::vector<TObject*>* list = AType == teMarker ? (FMarkers ? &*FMarkers : nullptr) : &FEntities;
  if (!list) return;
  // Slots are emptied, not erased: erasing slot 3 would make pixels of value 4 point at the
  // element after theirs.
  std::replace(list->begin(), list->end(), AElement, static_cast<TObject*>(nullptr));
}

void TkvSelectionMatrix::RemoveElements(const std::vector<TObject*>& AList, TkvTypeElement AType)
{
  if (AList.size() == 1) {
    RemoveElement(AList.front(), AType);
    return;
  }
  std::vector<TObject*>* list = AType == teMarker ? (FMarkers ? &*FMarkers : nullptr) : &FEntities;
  if (!list || AList.empty()) return;
  // A sorted copy allows a binary search for each slot and leaves the caller's list in its order.
  std::vector<TObject*> sorted(AList);
  std::sort(sorted.begin(), sorted.end());
  for (TObject*& item : *list)
    if (item && std::binary_search(sorted.begin(), sorted.end(), item)) item = nullptr;
}

int TkvSelectionMatrix::SaveClipRGN()
{
  FRegions.Push(Canvas().clip());
  return FRegions.Count();
}

int TkvSelectionMatrix::RestoreClipRGN()
{
  // -1 means there was nothing to restore, while 0 means the last saved region has just been
  // restored.
  if (FRegions.Count() == 0) return -1;
  Canvas().setClip(FRegions.Pop());
  return FRegions.Count();
}

// ---------------------------------------------------------------------------------------------------------------
// The snap matrix.

TkvSnapMatrix::TkvSnapMatrix() : FCells(1, nullptr) {}

TkvSnapMatrix::~TkvSnapMatrix() = default;

void TkvSnapMatrix::Clear()
{
  // The blocks are kept for reuse: with the count at 0, CreateNewData hands out the same records
  // again, so pointers taken earlier must no longer be used.
  std::fill(FCells.begin(), FCells.end(), nullptr);
  FCount = 0;
}

void TkvSnapMatrix::ClearRect(const TRect& R)
{
  // The corners may come in either order, and the right and bottom cells are included. With 10
  // columns, 12 and -3 clear columns 0 to 9, while 12 and 15 give an empty range.
  const int left = std::max(std::min(R.Left, R.Right), 0);
  const int right = std::min(std::max(R.Left, R.Right), FColsCount - 1);
  const int top = std::max(std::min(R.Top, R.Bottom), 0);
  const int bottom = std::min(std::max(R.Top, R.Bottom), FRowsCount - 1);
  for (int c = left; c <= right; ++c)
    for (int r = top; r <= bottom; ++r) FCells[Index(c, r)] = nullptr;
}

void TkvSnapMatrix::Resize(int ACols, int ARows)
{
  // At least one cell always remains, so the row count that IndexOf divides by is not zero.
  if (ACols <= 0) ACols = 1;
  if (ARows <= 0) ARows = 1;
  Clear();
  FCells.assign(static_cast<std::size_t>(ACols) * static_cast<std::size_t>(ARows), nullptr);
  FColsCount = ACols;
  FRowsCount = ARows;
}

TSnapData* TkvSnapMatrix::CreateNewData()
{
  const std::size_t block = static_cast<std::size_t>(FCount / BlockSize);
  // The count grows by one at a time, so a block is missing exactly when the previous one is full.
  // Records live in separately allocated blocks, so adding one does not move those already handed
  // out.
  if (block == FMemoryCash.size()) FMemoryCash.push_back(std::make_unique<TSnapData[]>(BlockSize));
  TSnapData* data = &FMemoryCash[block][FCount % BlockSize];
  *data = TSnapData{};
  ++FCount;
  return data;
}

void TkvSnapMatrix::RemoveData(const TSnapData* AData, TPoint& ACell)
{
  // ACell receives the cell found, or (-1, -1) if there is none; the record itself stays in its
  // block.
  if (IndexOf(AData, ACell)) ClearCell(ACell.X, ACell.Y);
}

TSnapData* TkvSnapMatrix::GetCell(int C, int R) const { return IsCellValid(C, R) ? FCells[Index(C, R)] : nullptr; }

void TkvSnapMatrix::SetCell(int C, int R, TSnapData* AData)
{
  if (!IsCellValid(C, R)) return;
  TSnapData*& cell = FCells[Index(C, R)];
  TObject* met = nullptr;
  // The old entity is noted before the cell is overwritten. If A's cell receives a record of B, A
  // is noted; if it receives another record of A, the entity A already intersected is carried
  // over.
  if (cell) met = cell->Entity != (AData ? AData->Entity : nullptr) ? cell->Entity : cell->EntityIntersected;
  cell = AData;
  // Two entities projected onto one pixel record each other as intersecting.
  if (AData && !AData->EntityIntersected && met != AData->Entity) AData->EntityIntersected = met;
}

TSnapData* TkvSnapMatrix::ReleaseCell(int C, int R)
{
  if (!IsCellValid(C, R)) return nullptr;
  // The cell gives up its pointer, but the record still belongs to the matrix and must not be
  // freed by the caller.
  TSnapData* data = FCells[Index(C, R)];
  FCells[Index(C, R)] = nullptr;
  return data;
}

void TkvSnapMatrix::ClearCell(int C, int R)
{
  if (IsCellValid(C, R)) FCells[Index(C, R)] = nullptr;
}

bool TkvSnapMatrix::IndexOf(const TSnapData* AData, TPoint& ACell) const
{
  const auto it = std::find(FCells.begin(), FCells.end(), AData);
  // A null AData would match the first empty cell, so it is turned away whatever the search found.
  if (!AData || it == FCells.end()) {
    ACell = {-1, -1};
    return false;
  }
  const auto i = static_cast<std::size_t>(it - FCells.begin());
  // Cells are numbered down each column in turn: with 3 rows, position 7 is column 2, row 1.
  ACell = {static_cast<int32_t>(i / FRowsCount), static_cast<int32_t>(i % FRowsCount)};
  return true;
}
