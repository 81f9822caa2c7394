// TkvCADWipeout: the WIPEOUT entity, and the base of raster images (DXFConvImages.h).
//
// A wipeout is a picture frame in the drawing: an insertion point (the lower left corner of the picture), two vectors
// U and V that span one pixel along the picture's width and height, the picture's size in pixels, and a clip
// boundary given in pixel coordinates of the picture (X to the right, Y downwards, the top-left pixel's corner at
// (-0.5, -0.5)). Its computed points (the polyline family's point list, DXFConvPolylines.h) are the clip boundary
// in drawing coordinates: one point per clip point for a polygonal boundary, the four corners of the two clip
// points for a rectangular one (type 1), nothing for a rectangular boundary with fewer than two points.
//
// The display flags are the file's (1 shown, 2 shown when not aligned with the screen, 4 clipped, 8 transparent);
// a new wipeout has 7. A wipeout is always closed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "document/DXFConvPolylines.h"

// The display flags of wipeouts and images (DXF group 70).
constexpr int32_t ImageFlagShow = 0x1;
constexpr int32_t ImageFlagShowUnaligned = 0x2;
constexpr int32_t ImageFlagUseClipping = 0x4;
constexpr int32_t ImageFlagTransparency = 0x8;

// The clip boundary kinds.
constexpr uint8_t ClippingBoundaryRectangular = 1;
constexpr uint8_t ClippingBoundaryPolygonal = 2;

class TkvCADWipeout : public TkvCADBasePolyline {
public:
  KV_DECLARE_CLASS()
  // The pen line's attributes, then "UVector", "VVector" and "Size" as points and "Width" and "Height" as numbers,
  // then "Brightness", "Contrast", "Fade", "ClipInverted", "ClippingBoundaryType" and "UseClipping" where they
  // differ from a new wipeout's, and the clip points as a child element "ClipPoints". Reading takes all but "Width"
  // and "Height".
  KV_DECLARE_XML_PROPERTIES()

  // U (1, 0, 0), V (0, 1, 0), size (1, 1, 1), flags 7, no clip points.
  TkvCADWipeout();
  ~TkvCADWipeout() override;

  // --- Clip boundary (pixel coordinates) ---------------------------------------------------------------------------
  int ClipPointsCount() const { return static_cast<int>(FClipPoints.size()); }
  // EListError outside the list.
  TF2DPoint GetClipPoint(int AIndex) const;
  void SetClipPoint(int AIndex, const TF2DPoint& AValue);
  void AddPoint(double X, double Y);
  void ClearClipPoints() { FClipPoints.clear(); }
  // 1 rectangular, anything else polygonal.
  uint8_t GetClippingBoundaryType() const { return FClippingBoundaryType; }
  void SetClippingBoundaryType(uint8_t AValue) { FClippingBoundaryType = AValue; }
  bool GetUseClipping() const { return FUseClipping; }
  void SetUseClipping(bool AValue) { FUseClipping = AValue; }

  // --- Display (0 to 100; kept as read, the picture is drawn as its file holds it) --------------------------------
  // A value set outside 0 to 100 is taken to the nearer end.
  uint8_t GetBrightness() const { return FBrightness; }
  void SetBrightness(int32_t AValue) { FBrightness = DisplayValue(AValue); }
  uint8_t GetContrast() const { return FContrast; }
  void SetContrast(int32_t AValue) { FContrast = DisplayValue(AValue); }
  uint8_t GetFade() const { return FFade; }
  void SetFade(int32_t AValue) { FFade = DisplayValue(AValue); }
  // The clip mode of R2010 and later: false the picture is shown inside its clip boundary, true outside it (an
  // inverted clip). Kept as read; the picture is drawn inside its boundary.
  bool GetClipInverted() const { return FClipInverted; }
  void SetClipInverted(bool AValue) { FClipInverted = AValue; }

  // --- Placement ---------------------------------------------------------------------------------------------------
  const TFPoint& GetUVector() const { return FUVector; }
  void SetUVector(const TFPoint& AValue) { FUVector = AValue; }
  const TFPoint& GetVVector() const { return FVVector; }
  void SetVVector(const TFPoint& AValue) { FVVector = AValue; }
  // X the width, Y the height in pixels.
  const TFPoint& GetSize() const { return FSize; }
  void SetSize(const TFPoint& AValue) { FSize = AValue; }
  // |(U.X, U.Y)| x Size.X and |(V.X, V.Y)| x Size.Y.
  double GetWidth() const;
  double GetHeight() const;
  // The X and Y components of both U and V are multiplied by |AValue / current width| (height): the aspect ratio
  // stays. Nothing changes when that factor is 0 or not a number (a current width of 0).
  void SetWidth(double AValue);
  void SetHeight(double AValue);
  // The corners: Point + Size.X x U (end of the bottom edge), Point + Size.Y x V (end of the left edge), and the
  // opposite corner.
  TFPoint GetPoint1() const;
  TFPoint GetPoint2() const;
  TFPoint GetPoint3() const;
  // A point in the picture's pixel coordinates in the drawing: Point + (X + 0.5) x U + (Size.Y - 0.5 - Y) x V.
  TFPoint PixelToDrawing(const TF2DPoint& APixel) const;

  TkvCADEntities GetEntType() const override { return ceWipeOut; }
  // Always closed; setting does nothing.
  bool GetClosed() const override { return true; }
  void SetClosed(bool) override {}
  // The clip boundary in drawing coordinates (see the top of the file).
  void CalcPolyPoints() override;
  // The family's copy; from another wipeout also the clip points, the boundary kind, the clipping switch, the
  // brightness, contrast and fade, the clip mode, U, V and the size.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Also drops the clip points.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

protected:
  static uint8_t DisplayValue(int32_t AValue) { return static_cast<uint8_t>(std::clamp<int32_t>(AValue, 0, 100)); }

  std::vector<TF2DPoint> FClipPoints;
  uint8_t FClippingBoundaryType = 0;
  bool FUseClipping = false;
  uint8_t FBrightness = 50;
  uint8_t FContrast = 50;
  uint8_t FFade = 0;
  bool FClipInverted = false;
  TFPoint FUVector{1, 0, 0};
  TFPoint FVVector{0, 1, 0};
  TFPoint FSize{1, 1, 1};
};
