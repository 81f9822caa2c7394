// The two pixel maps a picture can fill while it draws, for a viewer that wants the entity under the cursor and the
// nearest snap point.
//
// TkvSelectionMatrix is a 32-bit bitmap on which every entity is drawn a second time in the colour of its index in a
// list: reading a pixel (its 24-bit colour) gives the entity back. 0xFFFFFF means "no element" and is the colour the
// matrix is cleared with; the matrix has overflowed once it holds more than 16777214 elements. Its canvas never
// antialiases: blended edges would name elements that were never drawn there. Pixel reads outside the bitmap answer
// "no element".
//
// TkvSnapMatrix is a grid of cells, one per pixel, each pointing to the snap point last projected onto that pixel.
// Records come from blocks of 10000 that are never freed one by one: clearing the grid forgets the records and reuses
// the blocks; the blocks go with the matrix.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/kvConsts.h"
#include "foundation/kvFunctionGraphics.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"

enum TkvTypeElement : uint8_t { teEntity, teMarker };
enum TkvSearchMode : uint8_t { smPoint, smSnail, smFillability };
enum TkvViewPortMode : uint8_t { vmEdge, vmFill };

// The value of a pixel that names no element.
constexpr uint32_t SelectionNoElement = 0xFFFFFF;
// The most elements a matrix tells apart (one value is "no element").
constexpr int SelectionMaxElements = 16777214;

// A pen or brush selected into the canvas of the selection bitmap. Colours are plain state here: Realize puts the
// object's properties on the linked canvas, and any property change marks the object not valid until then.
class TkvSimpleGraphicsObject {
public:
  explicit TkvSimpleGraphicsObject(gfx::Canvas* ALinkCanvas) : FLinkCanvas(ALinkCanvas) {}
  virtual ~TkvSimpleGraphicsObject() = default;
  TkvSimpleGraphicsObject(const TkvSimpleGraphicsObject&) = delete;
  TkvSimpleGraphicsObject& operator=(const TkvSimpleGraphicsObject&) = delete;

  // The properties are on the linked canvas.
  bool Valid() const { return FValid; }
  virtual void Realize() = 0;
  gfx::Canvas* LinkCanvas() const { return FLinkCanvas; }
  void SetLinkCanvas(gfx::Canvas* ACanvas);

protected:
  gfx::Canvas* FLinkCanvas;
  bool FValid = false;
};

class TkvSimplePen : public TkvSimpleGraphicsObject {
public:
  explicit TkvSimplePen(gfx::Canvas* ALinkCanvas);
  void Realize() override;

  TColor GetColor() const { return FPenData.color; }
  void SetColor(TColor AValue);
  int GetWidth() const { return FPenData.width; }
  void SetWidth(int AValue);
  gfx::PenStyle GetStyle() const { return FPenData.style; }
  void SetStyle(gfx::PenStyle AValue);

private:
  gfx::PenDesc FPenData;
};

class TkvSimpleBrush : public TkvSimpleGraphicsObject {
public:
  explicit TkvSimpleBrush(gfx::Canvas* ALinkCanvas);
  void Realize() override;

  TColor GetColor() const { return FBrushData.color; }
  void SetColor(TColor AValue);
  // Solid or clear; a hatch style is kept as given.
  gfx::BrushStyle GetStyle() const { return FBrushData.style; }
  void SetStyle(gfx::BrushStyle AValue);
  const std::shared_ptr<const gfx::Bitmap>& GetBitmap() const { return FBrushData.bitmap; }
  void SetBitmap(std::shared_ptr<const gfx::Bitmap> AValue);

private:
  gfx::BrushDesc FBrushData;
};

class TkvSelectionMatrix {
public:
  // A 32-bit bitmap of the screen's size (1 x 1 when the screen gives none), precision 3, fill search, edge mode.
  TkvSelectionMatrix();
  TkvSelectionMatrix(const TkvSelectionMatrix&) = delete;
  TkvSelectionMatrix& operator=(const TkvSelectionMatrix&) = delete;

  // Registers AItem (nil appends nothing); either way the pen and brush take the colour of the last element (the
  // element count minus 1), so drawing goes on in it.
  void AddElement(TObject* AItem, TkvTypeElement AType);
  // Pointer position, precision, bitmap, search and viewport modes, the entity list and the pen and brush colours.
  void Assign(const TkvSelectionMatrix& ASource);
  // Realizes the pen and the brush when they are not valid.
  void Changed();
  // Markers: dropped. Entities: made nil (indexes kept) when markers exist, else dropped.
  void ClearElements(TkvTypeElement AType);
  // No elements, no markers, the bitmap's whole clip box cleared.
  void ClearFull();
  // The rectangle (right and bottom edges left out) filled with "no element"; pen and brush become that colour.
  void ClearRect(const gfx::Rect& R);
  // The elements of the square within Precision of (X, Y), X offset outer, Y inner; with AUnique each once.
  void GetElements(int X, int Y, bool AUnique, std::vector<TObject*>& AList) const;
  // The non-nil elements of a type: with AFull all of them, otherwise those some pixel shows; each once, sorted by
  // address.
  void GetElementsVis(std::vector<TObject*>& AList, bool AFull, TkvTypeElement AType) const;
  // The hit test (see the source); nil when nothing is found, PointByEntity then (0, 0).
  TObject* GetElementInMatrix(int X, int Y);
  // The spiral search for any element from AStart.
  bool FindNearestPoint(const gfx::Point& AStart, gfx::Point& AFound) const;
  bool IsOverflow() const { return CurrColor() > SelectionMaxElements; }
  // Every entry equal to AElement becomes nil.
  void RemoveElement(TObject* AElement, TkvTypeElement AType);
  void RemoveElements(const std::vector<TObject*>& AList, TkvTypeElement AType);
  // The bitmap's clip region pushed; the stack size.
  int SaveClipRGN();
  // The last pushed region back as clip (none removes clipping); the stack size left, -1 for an empty stack.
  int RestoreClipRGN();

  // The element at an index: the marker there when there is one, else the entity; nil for an invalid index.
  TObject* Element(int AIndex) const;
  bool IsValidIndex(uint32_t AIndex) const { return AIndex < static_cast<uint32_t>(CurrColor()); }
  // The value of a pixel: its 24-bit colour; "no element" outside the bitmap.
  uint32_t PixelValue(int X, int Y) const;

  gfx::Bitmap& Bitmap() { return FBitmap; }
  const gfx::Bitmap& Bitmap() const { return FBitmap; }
  // The bitmap's canvas (its device context).
  gfx::RasterCanvas& Canvas() { return FBitmap.canvas(); }
  TkvSimplePen& Pen() { return *FLinkPen; }
  TkvSimpleBrush& Brush() { return *FLinkBrush; }
  // The element count.
  int CurrColor() const { return static_cast<int>(FEntities.size()); }
  const gfx::Point& GetPointByEntity() const { return FPointByEntity; }
  int GetPrecision() const { return FPrecision; }
  // A negative value sets 3.
  void SetPrecision(int AValue) { FPrecision = AValue < 0 ? 3 : AValue; }
  TkvSearchMode GetSearchMode() const { return FSearchMode; }
  void SetSearchMode(TkvSearchMode AValue) { FSearchMode = AValue; }
  TkvViewPortMode GetViewPortMode() const { return FViewPortMode; }
  void SetViewPortMode(TkvViewPortMode AValue) { FViewPortMode = AValue; }
  TPoint GetSize() const { return {FBitmap.width(), FBitmap.height()}; }
  // Only the positive components change the bitmap.
  void SetSize(const TPoint& AValue);
  bool HasMarkers() const { return FMarkers.has_value(); }

private:
  // The spiral from (X, Y): the first pixel holding ATarget (any valid index when ATarget is "no element").
  bool Spiral(int X, int Y, uint32_t ATarget, gfx::Point& AFound, uint32_t& AValue) const;
  // The fill search: the value the counting rule picks, "no element" for none.
  uint32_t FillSearch(int X, int Y) const;
  void UseLastElementColor();

  gfx::Point FPointByEntity;
  int FPrecision = 3;
  gfx::Bitmap FBitmap;
  std::unique_ptr<TkvSimplePen> FLinkPen;
  std::unique_ptr<TkvSimpleBrush> FLinkBrush;
  TkvStackRegions FRegions;
  TkvSearchMode FSearchMode = smFillability;
  TkvViewPortMode FViewPortMode = vmEdge;
  std::vector<TObject*> FEntities;
  std::optional<std::vector<TObject*>> FMarkers;
};

class TkvSnapMatrix {
public:
  // One empty cell.
  TkvSnapMatrix();
  ~TkvSnapMatrix();
  TkvSnapMatrix(const TkvSnapMatrix&) = delete;
  TkvSnapMatrix& operator=(const TkvSnapMatrix&) = delete;

  // Every cell emptied; the records handed out are forgotten (their blocks are kept).
  void Clear();
  // The cells of R (corners included, normalised, cut to the grid) emptied.
  void ClearRect(const TRect& R);
  // Values not above 0 become 1; Clear; all cells empty.
  void Resize(int ACols, int ARows);
  // The next record (reset to its defaults), from a new block of 10000 when every record is handed out.
  TSnapData* CreateNewData();
  // The first cell holding AData emptied; ACell its position, (-1, -1) when none.
  void RemoveData(const TSnapData* AData, TPoint& ACell);
  // The data of a valid cell; nil otherwise.
  TSnapData* GetCell(int C, int R) const;
  // On a valid cell: AData takes the cell, and names the entity it meets there (see the source).
  void SetCell(int C, int R, TSnapData* AData);
  // The data of a valid cell, which is emptied.
  TSnapData* ReleaseCell(int C, int R);
  void ClearCell(int C, int R);
  // Empties the cell a pointer refers to.
  static void ClearData(TSnapData*& ACell) { ACell = nullptr; }
  bool IsCellValid(int C, int R) const { return C >= 0 && C < FColsCount && R >= 0 && R < FRowsCount; }
  // The first cell holding AData (column by column); false and (-1, -1) when none.
  bool IndexOf(const TSnapData* AData, TPoint& ACell) const;

  TColor BackColor = 0;
  int RowsCount() const { return FRowsCount; }
  int ColsCount() const { return FColsCount; }
  // Records handed out since the last Clear.
  int Count() const { return FCount; }
  int BlockCount() const { return static_cast<int>(FMemoryCash.size()); }

private:
  static constexpr int BlockSize = 10000;
  std::size_t Index(int C, int R) const { return static_cast<std::size_t>(R) + static_cast<std::size_t>(C) * FRowsCount; }

  int FRowsCount = 1;
  int FColsCount = 1;
  std::vector<TSnapData*> FCells;
  std::vector<std::unique_ptr<TSnapData[]>> FMemoryCash;
  int FCount = 0;
};
