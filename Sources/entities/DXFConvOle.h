// TkvDXFOle2Frame: the OLE2FRAME entity, an embedded OLE object held as the raw bytes of its storage and placed in a
// rectangle of the drawing (Point, the upper-left corner, and Point1, the lower-right).
//
// There is no OLE here: an embedded object is never loaded, opened or run (loading one would start the program its
// data names). The frame keeps BinaryData byte for byte, through copies and writes, draws nothing, and the writers
// store the bytes back unchanged. GetOleObject answers nil, GetOleObjectPixelExtent answers false, and
// RenderOleObjectToBitmap sizes and clears a bitmap but has no object to draw into it.
#pragma once

#include <cstdint>
#include <string>

#include "document/DXFConvPenBases.h"
#include "platform/gfx/Bitmap.h"

class TkvDXFOle2Frame : public TkvDXFCustomVertex {
public:
  KV_DECLARE_CLASS()

  // Object type 2, aspect 1 (content), tile mode 0, no bytes.
  TkvDXFOle2Frame();
  ~TkvDXFOle2Frame() override;

  // The object's storage as read from the file.
  const AnsiString& GetBinaryData() const { return FBinaryData; }
  void SetBinaryData(AnsiString AValue) { FBinaryData = std::move(AValue); }
  // The loaded object: always nil (no OLE).
  TObject* GetOleObject() const { return nullptr; }
  const TFPoint& GetPoint1() const { return FPoint1; }
  void SetPoint1(const TFPoint& AValue) { FPoint1 = AValue; }
  uint8_t GetOLEObjectType() const { return FOLEObjectType; }
  void SetOLEObjectType(uint8_t AValue) { FOLEObjectType = AValue; }
  // The drawing aspect (1 content).
  uint8_t GetAspect() const { return FAspect; }
  void SetAspect(uint8_t AValue) { FAspect = AValue; }
  int32_t GetTileModeDescriptor() const { return FTileModeDescriptor; }
  void SetTileModeDescriptor(int32_t AValue) { FTileModeDescriptor = AValue; }

  TkvCADEntities GetEntType() const override { return ceOle2Frame; }
  // The box of Point and Point1.
  TFRect GetBox() const override;
  // The inherited copy; from another frame also the aspect, the bytes, the object type, Point1 and the tile mode.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The line-type step; no object is loaded.
  void Loaded(TkvDXFConverter* AConverter) override;

private:
  AnsiString FBinaryData;
  TFPoint FPoint1{};
  uint8_t FOLEObjectType = 2;
  uint8_t FAspect = 1;
  int32_t FTileModeDescriptor = 0;
};

// The largest number of pixels an OLE object renders into.
constexpr int64_t OleRenderMaxPixels = 16777216;

// The extent of an OLE object in screen pixels: false without an object, which is always the case here.
bool GetOleObjectPixelExtent(const TObject* AObject, uint8_t AAspect, TPoint& ASize);
// The size of the bitmap an OLE object renders into: its own extent when it has one below OleRenderMaxPixels;
// otherwise AWidth x AHeight, with the longer side cut to 4096 (the other in proportion, rounded down) when that
// exceeds OleRenderMaxPixels.
TPoint OleRenderSize(bool AHasExtent, const TPoint& AExtent, int AWidth, int AHeight);
// Sizes ABitmap by OleRenderSize, makes it 24-bit and fills it with the window colour; the frame's object would
// then draw into it, and there is none: the answer is false.
bool RenderOleObjectToBitmap(const TkvDXFOle2Frame& AFrame, gfx::Bitmap& ABitmap, int AWidth, int AHeight);
