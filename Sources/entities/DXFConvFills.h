// Fill styles and the fill entity: TkvCADStyleFill with its gradient (TkvCADStyleGradient: colour stops) and
// pattern (TkvCADStylePattern: the drawing entities of one tile) kinds, as vector formats such as SVG define them,
// and TkvCADFill, a curve polygon filled by such a style.
//
// Styles are plain objects, not entities. A style marked Local belongs to the one fill it is given to, which keeps a
// copy of it and frees that copy; any other style is shared, referenced as it is, and belongs to whoever made it (a
// reader), which must keep it until its fills go. A style's HRef (the style whose stops it uses when it has none) is
// a reference only. A pattern owns the entities of its tile and its view box; entities loaded in a document refer to
// it, so a pattern goes before the document its entities were loaded in.
//
// Drawing formats cannot store a style fill: the writers ask a fill for its sub-entity group, which holds the fill as
// an IMAGE entity (owned by the fill). Drawing a pattern tile and exporting a fill as a picture need a picture and
// the renderer, which live above the model: the picture layer plugs them in through SetFillRenderHooks. Until it does,
// CreateBMPFill and CreateBMPPattern make no bitmap and ConvertToImageEnt answers nil (the fill is then not written).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "entities/DXFConvHatch.h"
#include "entities/DXFConvImages.h"

// --- Styles --------------------------------------------------------------------------------------------------------

enum TkvStyleGradSpreadMethod : uint8_t { smPad, smReflect, smRepeat };
// The coordinate system of a style's values: the user space of the drawing or the bounding box of the filled object
// (values in percent).
enum TkvStyleFillUnits : uint8_t { sfUserSpaceOnUse, sfObjectBoundingBox };

// The bits of a style's flags.
constexpr uint8_t StyleFlagLocal = 0x01;
constexpr uint8_t StyleFlagUnits = 0x02;
constexpr uint8_t StyleFlagLinear = 0x04;
constexpr uint8_t StyleFlagSpreadShift = 3;  // bits 3 and 4
constexpr uint8_t StyleFlagSpreadMask = 0x18;
constexpr uint8_t StyleFlagContentUnits = 0x20;

class TkvCADStyleFill : public TObject {
public:
  TkvCADStyleFill();
  TkvCADStyleFill(const TkvCADStyleFill&) = delete;
  TkvCADStyleFill& operator=(const TkvCADStyleFill&) = delete;
  ~TkvCADStyleFill() override;

  // A new style of the same class, with default values.
  virtual std::unique_ptr<TkvCADStyleFill> NewInstance() const;
  // Any style here; the gradient keeps only a gradient and the pattern only a pattern (nil otherwise).
  virtual void SetHRef(TkvCADStyleFill* AValue);
  // From another style: flags, HRef (through SetHRef), transform and values.
  virtual void Assign(const TkvCADStyleFill* ASource);
  // Normalises the style's values; nothing here.
  virtual void CheckParams();

  TkvCADStyleFill* GetHRef() const { return FRef; }
  uint8_t GetFlags() const { return FFlags; }
  void SetFlags(uint8_t AValue) { FFlags = AValue; }
  bool GetLocal() const { return (FFlags & StyleFlagLocal) != 0; }
  void SetLocal(bool AValue) { SetFlag(StyleFlagLocal, AValue); }
  TkvStyleFillUnits GetUnits() const { return (FFlags & StyleFlagUnits) ? sfObjectBoundingBox : sfUserSpaceOnUse; }
  void SetUnits(TkvStyleFillUnits AValue) { SetFlag(StyleFlagUnits, AValue == sfObjectBoundingBox); }
  // The identity when none is stored.
  TFMatrix GetTransform() const;
  // The identity frees the stored matrix; any other is stored.
  void SetTransform(const TFMatrix& AMatrix);
  bool HasTransform() const { return FTransform != nullptr; }
  double GetX1() const { return FValues[0]; }
  void SetX1(double AValue) { FValues[0] = AValue; }
  double GetY1() const { return FValues[1]; }
  void SetY1(double AValue) { FValues[1] = AValue; }
  TFPoint GetPoint1() const { return {FValues[0], FValues[1], 0}; }
  void SetPoint1(const TFPoint& AValue);

protected:
  void SetFlag(uint8_t ABit, bool AValue) { FFlags = AValue ? (FFlags | ABit) : (FFlags & ~ABit); }

  uint8_t FFlags = 0;
  TkvCADStyleFill* FRef = nullptr;
  std::unique_ptr<TFMatrix> FTransform;
  // X1, Y1, X2, Y2, R.
  double FValues[5] = {0, 0, 0, 0, 0};
};

// One colour stop: the 32-bit platform colour value as given, and the offset.
struct TkvGradientStop {
  uint32_t Color = 0;
  float Offset = 0;
};

class TkvCADStyleGradient : public TkvCADStyleFill {
public:
  std::unique_ptr<TkvCADStyleFill> NewInstance() const override;
  // Keeps only a gradient.
  void SetHRef(TkvCADStyleFill* AValue) override;
  // The style's copy; from another gradient also its stop list (none when the source has none, so that the copy
  // takes its stops through HRef as the source does).
  void Assign(const TkvCADStyleFill* ASource) override;
  // With at least two stops: sorted by offset; the offsets taken as percentages when the last is 10 or more, else as
  // fractions (times 100), and kept within 0..100; a stop of the first colour at 0 and one of the last colour at 100
  // added where missing.
  void CheckParams() override;

  // Creates the stop list on first use and appends a stop.
  void AddStops(int32_t AColor, double AOffset);
  // The gradient's own stops; nil when it has no list.
  const std::vector<TkvGradientStop>* Stops() const { return FStops.get(); }
  // The stops in effect: the own list when there is one (even an empty one), else those of the HRef chain; nil when
  // the chain ends without a list or comes back to a gradient already passed (a cyclic chain).
  const std::vector<TkvGradientStop>* EffectiveStops() const;
  // The stops in effect hold at least one stop.
  bool HasStops() const;
  // Nothing without stops; otherwise both lists get one entry per stop in effect: the offset x 0.01, and the colour,
  // in stored order for a linear gradient and reversed for a radial one (the positions are not reversed).
  void GetPositionColors(TkvSingleList& APos, TkvIntegerList& AColor) const;

  bool GetLinear() const { return (FFlags & StyleFlagLinear) != 0; }
  void SetLinear(bool AValue) { SetFlag(StyleFlagLinear, AValue); }
  // The value 3 reads as smPad.
  TkvStyleGradSpreadMethod GetSpreadMethod() const;
  void SetSpreadMethod(TkvStyleGradSpreadMethod AValue);
  double GetX2() const { return FValues[2]; }
  void SetX2(double AValue) { FValues[2] = AValue; }
  double GetY2() const { return FValues[3]; }
  void SetY2(double AValue) { FValues[3] = AValue; }
  TFPoint GetPoint2() const { return {FValues[2], FValues[3], 0}; }
  // The centre of a radial gradient (X1, Y1) and its focus (X2, Y2).
  TFPoint GetPointC() const { return GetPoint1(); }
  TFPoint GetPointF() const { return GetPoint2(); }
  double GetR() const { return FValues[4]; }
  void SetR(double AValue) { FValues[4] = AValue; }

private:
  std::unique_ptr<std::vector<TkvGradientStop>> FStops;
};

class TkvCADStylePattern : public TkvCADStyleFill {
public:
  // An empty entity list and the empty box.
  TkvCADStylePattern();
  ~TkvCADStylePattern() override;

  std::unique_ptr<TkvCADStyleFill> NewInstance() const override;
  // Keeps only a pattern.
  void SetHRef(TkvCADStyleFill* AValue) override;
  // The style's copy; from another pattern also copies of its entities (the own ones freed), its view box and its
  // box.
  void Assign(const TkvCADStyleFill* ASource) override;

  // The pattern owns the entity from now on.
  void AddEntity(TObjectPtr<TkvDXFEntity> AEntity);
  int Count() const { return static_cast<int>(FEntities.size()); }
  // EListError outside the list.
  TkvDXFEntity* GetEntity(int AIndex) const;
  bool GetContentUnits() const { return (FFlags & StyleFlagContentUnits) != 0; }
  void SetContentUnits(bool AValue) { SetFlag(StyleFlagContentUnits, AValue); }
  // The tile's size (X2, Y2).
  double GetWidth() const { return FValues[2]; }
  double GetHeight() const { return FValues[3]; }
  TFPoint GetSize() const { return {FValues[2], FValues[3], 0}; }
  void SetSize(const TFPoint& AValue);
  // The stored view box, or an all-zero record.
  TkvViewBox GetViewBox() const;
  bool HasViewBox() const { return FViewBox != nullptr; }
  // A copy of AValue when its width and height are both above 0; otherwise the view box is dropped.
  void SetViewBox(const TkvViewBox& AValue);
  // The box of the entities after Loaded; the empty box before.
  const TFRect& GetBox() const { return FBox; }
  // From the view box: Left X, Top Y + Height, Right X + Width, Bottom Y, Z 0; without one the box.
  TFRect GetContainerBox() const;
  TFRect GetContainerSize() const { return FBox; }
  // The box is reset; every entity is loaded by the document and the box grows by each entity's valid box.
  void Loaded(TkvDXFConverter* AConverter);
  // The drawing iteration of every entity, in list order.
  void Iterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc);

private:
  TFRect FBox;
  std::vector<TObjectPtr<TkvDXFEntity>> FEntities;
  std::unique_ptr<TkvViewBox> FViewBox;
};

// --- The fill entity -----------------------------------------------------------------------------------------------

class TkvCADFill;

// What the picture layer plugs in to draw fills: a pattern tile rendered onto an AWidth x AHeight 24-bit bitmap with
// a white background (APictureClass the picture class to draw with, nil for the drawing picture); the fill drawn alone
// as a picture of AWidth x AHeight logical units (a vector picture, or a raster one whose longer side is at most
// 4096). Either answers nil when it cannot; exceptions pass through.
struct TkvFillRenderHooks {
  std::function<std::unique_ptr<gfx::Bitmap>(const TkvCADStylePattern& APattern, int AWidth, int AHeight,
                                             TClass APictureClass)>
      RenderPatternTile;
  std::function<std::unique_ptr<gfx::Graphic>(TkvCADFill& AFill, TkvDXFConverter* AConverter, int AWidth,
                                              int AHeight)>
      ExportFillPicture;
};
// Set at start-up, before fills are drawn or written; read under a lock.
void SetFillRenderHooks(TkvFillRenderHooks AHooks);
TkvFillRenderHooks FillRenderHooks();

// The largest side of a fill's pattern bitmap and of a pattern tile, in pixels (not reached: 4096 and more fail).
constexpr int FillBitmapSideLimit = 4096;
// The longer side of the logical size a fill is exported at.
constexpr int FillExportSizeLimit = 4096000;
// Bit 0 of the fill flags: the bitmap buffer is not used.
constexpr uint8_t FillFlagNoBuffer = 0x01;

class TkvCADFill : public TkvCADCurvePolygon {
public:
  KV_DECLARE_CLASS()

  TkvCADFill();
  ~TkvCADFill() override;

  TkvCADStyleFill* GetStyleFill() const { return FStyleFill; }
  // A Local style held so far is freed; a Local AValue is copied and the copy owned; any other AValue (nil included)
  // is referenced as it is.
  void SetStyleFill(TkvCADStyleFill* AValue);
  uint8_t GetCADFillFlags() const { return FCADFillFlags; }
  bool GetUseBuffer() const { return (FCADFillFlags & FillFlagNoBuffer) == 0; }
  void SetUseBuffer(bool AValue);
  // White.
  TColor GetBackground() const { return 0xFFFFFF; }
  // The cached pattern bitmap; nil when none.
  const gfx::Bitmap* GetBMPImage() const { return FImage.get(); }

  // The cached, tiled bitmap of a pattern fill in the device space of AMatrix (the renderer's model-to-device
  // matrix), each tile drawn by the picture layer's tile hook with APictureClass. False, with the cached bitmap freed,
  // when the fill's device rectangle or the tile is 4096 pixels or more on a side, when the style is no pattern or
  // when no tile can be drawn; true when the cached bitmap already had the size.
  bool CreateBMPFill(const TFMatrix& AMatrix, TClass APictureClass);
  // One tile of the pattern at AWidth x AHeight (each side at most 4096), transparent with the background colour;
  // nil when the style is no pattern or no tile can be drawn.
  std::unique_ptr<gfx::Bitmap> CreateBMPPattern(int AWidth, int AHeight, TClass APictureClass);
  // The fill as a new IMAGE entity over the fill's box, loaded by AConverter, from the picture layer's export hook
  // at a logical size whose longer side is 4096000; the fill's flags are the same afterwards. Nil for an empty box,
  // without the hook, or when the image cannot be built; the hook's exceptions pass through.
  TObjectPtr<TkvDXFImageEnt> ConvertToImageEnt(TkvDXFConverter* AConverter);

  // The gradient kind follows the style (gtOther with one, gtNone without); then the poly-polygon's sequence.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The curve polygon's copy; from another fill also the flags and the style (SetStyleFill); the cached bitmap is
  // freed.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Also frees the cached bitmap and a Local style.
  void FreeOwnedParts() override;
  // Written through its group: the fill as an image entity (owned).
  bool HasSubEntityGroup() const override { return true; }
  bool OwnsSubEntities() const override { return true; }
  // ConvertToImageEnt(the document given as AMessage) into the group; false when it gives none.
  bool CollectSubEntities(TObject* AMessage) override;

private:
  uint8_t FCADFillFlags = 0;
  TkvCADStyleFill* FStyleFill = nullptr;
  std::unique_ptr<TkvCADStyleFill> FOwnedStyle;
  std::unique_ptr<gfx::Bitmap> FImage;
};

