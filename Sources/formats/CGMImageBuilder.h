// The element handlers of the CGM picture (TkvCGMPictureBuilder): shared by the picture's files (CGMImage.cpp for the
// structure, attributes and primitives, CGMImageFill.cpp for filled areas, figures, elliptical arcs and Bezier
// curves, CGMImageText.cpp for texts, CGMImageRaster.cpp for cell and tile arrays, CGMSism.cpp for seismic traces).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/CGMElements.h"
#include "formats/CGMImage.h"
#include "formats/CGMReader.h"
#include "formats/kvDecompress.h"

class TkvDXFText;
class TkvDXFLWPolyline;
class TkvDXFMText;
class TkvDXFStyle;
class TkvCADCurvePolygon;
class TkvCADHatch;
class TkvSism;

// The kinds of primitive; each belongs to one attribute group.
enum TkvCgmTypeEntity : uint8_t {
  cgmNone, cgmArc3Point, cgmArc3PointClose, cgmCircle, cgmCircularArcCenter, cgmCircularArcCenterReversed,
  cgmCircularArcCenterClose, cgmEllipse, cgmEllipticalArc, cgmEllipticalArcClose, cgmPolygone, cgmPolyline,
  cgmRectangle, cgmText, cgmRestrictedText, cgmAppendText, cgmPolyBezier, cgmDisjtPolyline, cgmMarker,
  cgmConnectingEdge, cgmHyperbolicArc, cgmParabolicArc, cgmNonUniformBSpline, cgmNonUniformRationalBSpline,
  cgmPolyMarker, cgmPolygonSet
};

TkvCgmGroupElements CgmGroupOfType(TkvCgmTypeEntity AType);

using TkvCgmEntityList = std::vector<TObjectPtr<TkvDXFEntity>>;

// A new line from A to B; a new LW polyline, closed or not.
TObjectPtr<TkvDXFEntity> CgmLine(const TFPoint& A, const TFPoint& B);
TObjectPtr<TkvDXFLWPolyline> CgmPolyline(bool AClosed);

// The state of an open figure.
struct TkvCgmRegionParams {
  TFPoint ConnectionPoint{};
  TFPoint FirstPointElement{};
  bool IsCloseRegion = false;
  bool IsConnectionEdge = false;
  bool IsInitStartPoint = false;
  TFPoint LastPointElement{};
  TFPoint StartPointRegion{};
};

// The state of an open tile array.
struct TkvCgmTileArray {
  TFPoint Position{};
  int CellPathDirection = 0;
  int LineProgressionDirection = 0;
  gfx::Point Tiles{};
  gfx::Point CellsPerTile{};
  double CellSizePath = 0;
  double CellSizeLine = 0;
  int32_t ImageOffsetPath = 0;
  int32_t ImageOffsetLine = 0;
  int32_t CellsPath = 0;
  int32_t CellsLine = 0;
  int32_t RowPadding = 0;
  std::unique_ptr<TkvDecompressor> Decompressor;
  int TilesRead = 0;
};

// The most pixels one cell array or tile array may decode into.
constexpr int64_t kvCgmMaxRasterPixels = int64_t{64} * 1024 * 1024;

class TkvCGMPictureBuilder : public TkvCGMProcessor {
public:
  TkvCGMPictureBuilder(TkvCGMImage& AImage, int64_t ASize);
  ~TkvCGMPictureBuilder() override;

  // The end of a load, also after a failure: the waiting text, the tile array, the open curve polygon, the figure,
  // both open references, the clear hatches.
  void FinishLoad();

  TkvDXFConverter& Document() const { return FDoc; }
  // The block entities go into: the open clip reference's, else the open VDC reference's, else the layout's.
  TkvDXFEntity* CurrentBlock() const;

protected:
  void DoPictureElement(int AElement) override;
  void DoFontList(const std::vector<UnicodeString>& ANames) override;
  void ReportProgress() override;

private:
  friend class TkvSism;

  // Structure and attributes (CGMImage.cpp).
  void BeginPicture();
  void BeginPictureBody();
  TkvDXFInsert* CreatePictureInsert(bool AVDC, const TFPoint& AScale, const TFRect* AClipBox);
  void FinishInserts(bool AAll);
  void FinishInsert(TkvDXFInsert*& AInsert);
  void ApplyAttributes(TkvDXFEntity& AEntity);
  void AddEntities(TkvCgmEntityList& AEntities);
  void AddEntity(TObjectPtr<TkvDXFEntity> AEntity);
  double PatternScale() const;
  void SetTypeEntity(TkvCgmTypeEntity AType);
  void SetRegionPoints(const TFPoint& AFirst, const TFPoint& ALast);

  // Primitives (CGMImage.cpp).
  void DoPolyline(bool AClosed);
  void DoDisjointPolyline();
  void DoPolymarker();
  void DoPolygonSet();
  void DoRectangle();
  void DoCircle();
  void DoArc3Point(bool AClose);
  void DoArcCentre(bool AClose);
  void AddArc(const TFPoint& ACentre, double ARadius, double AStart, double AEnd, const TFPoint* AOrientation,
              int ACloseType);

  // Filled areas, figures, ellipses and Bezier curves (CGMImageFill.cpp).
  void BeginCurvePolygon(const TFPoint* AReference);
  void AddBoundaryEntities(const TkvCgmEntityList& AEntities);
  void FinishCurvePolygon(const TFPoint* AReference);
  void ApplyHatchStyle(TkvCADHatch& AHatch, const TFPoint& AReference);
  void CloseRegion(bool ANewBoundary);
  void ProcessClearHatches();
  void DoBeginFigure();
  void DoEndFigure();
  void DoConnectingEdge();
  void DoEllipse(bool AArc, bool AClose);
  void DoPolyBezier();

  // Texts (CGMImageText.cpp).
  void DoText(bool ARestricted);
  void DoAppendText();
  void FinishWaitingText();
  void AppendToWaitingText(const UnicodeString& AText);
  void PlaceRestrictedText(TkvDXFEntity& AText);
  TkvDXFStyle* FontStyle(int64_t AIndex) const;
  double TextHeight() const;
  UnicodeString InlineFormat(TkvDXFStyle* AStyle, const TkvColorCAD& AColour, double AHeight) const;

  // Cell and tile arrays (CGMImageRaster.cpp).
  void DoCellArray();
  void DoBeginTileArray();
  void DoTile(bool ABitonal);
  void DoEndTileArray();
  void AddImage(const gfx::Bitmap& ABitmap, const TFPoint& APoint, const TFPoint& AU, const TFPoint& AV);

  // Seismic traces (CGMSism.cpp).
  void DoGdp();

  TkvCGMImage& FImage;
  TkvDXFConverter& FDoc;
  TkvDXFInsert* FInsertVDC = nullptr;
  TkvDXFInsert* FInsertClip = nullptr;
  TkvCgmTypeEntity FTypeEntity = cgmNone;
  // The curve polygon or hatch filled primitives go into (in its block already); nil when none is open.
  TkvCADCurvePolygon* FCurvePolygon = nullptr;
  TkvDXFEntity* FCurvePolygonOwner = nullptr;
  TFRect FBoxByCurvePolygon;
  // Hatches whose pattern was still empty when they began.
  std::vector<TkvCADHatch*> FClearHatches;
  std::unique_ptr<TkvCgmRegionParams> FRegion;
  // The text waiting for the rest of its string (a non-final TEXT), owned until finished: a text, then an MTEXT.
  TObjectPtr<TkvDXFEntity> FRestText;
  double FDeltaWidth = 0;
  double FDeltaHeight = 0;
  // Text styles by CGM font index (index 0 holds nil).
  std::vector<TkvDXFStyle*> FFontStyles{nullptr};
  std::unique_ptr<TkvCgmTileArray> FTileArray;
  std::unique_ptr<TkvSism> FSism;
  int64_t FUpdateProgress;
  int64_t FUpdateProgressCount = 0;
  int64_t FSize;
};
