// TkvCADImage: the drawing as a picture. Every reader loads a drawing into a picture of its own class (a descendant
// of TkvImageWithHandles or TkvVectorImage, picture/CADImage.h), writers and the application take the document, the
// layouts and the extents from it, and the document loads external references through the picture class that its
// extension registry names for the file's extension.
//
// The class is declared here, with the model, because the model holds pictures (an external reference owns the
// picture of the drawing it refers to) and makes them from class records. Its operations are implemented in
// Sources/picture (CADImage*.cpp), the renderer's layer; the model calls only what this header declares and includes
// nothing of picture/.
//
// A picture is a platform picture (gfx::Graphic: size, draw, load, save, assign, the change and progress
// notifications) and a library object with a class record, so that classes can be registered and instantiated by
// reference. The platform's virtuals keep their platform names (loadFromStream, saveToStream, draw, width, height,
// assign, assignTo); the operations the picture adds carry the model's names.
//
// Ownership: the picture holds one reference to its document (counted, TkvDXFConverter::Reference/Release); pictures
// made by Assign share one document. It holds one reference to the process's glyph cache. The current layout is
// tracked, not owned: a layout that is freed (a reload clears the document) leaves the picture without one, and the
// picture then falls back to layout 0. Pictures are owned through TObjectPtr (or any owner that deletes them).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/DXFConvDocument.h"
#include "platform/gfx/Graphic.h"

class TkvWeakTableItem;
namespace plat {
class TStringList;
}

// The standard views of a layout (RotToView).
enum TkvDXFViewDirection : uint8_t {
  vdDefault, vdTop, vdBottom, vdLeft, vdRight, vdFront, vdBack, vdSWIsometric, vdSEIsometric, vdNWIsometric,
  vdNEIsometric
};
// How colours are drawn: as they are, all black, or in grey.
enum TkvDXFDrawMode : uint8_t { dmNormal, dmBlack, dmGray };
// The selection matrix: off, on, or only the matrix (nothing drawn).
enum TkvSelectionMode : uint8_t { smDisabled, smEnabled, smMatrixOnly };
// How text is drawn.
enum TkvTTFMode : uint8_t { ttfAuto, ttfGDI, ttfPolyPolyline, ttfPolyPolygon };
// The units of a drawing.
enum TkvDistanceUnits : uint8_t { duNone, duInch, duMM };
enum TkvAngularUnits : uint8_t { auNone };
struct TkvMeasurement {
  TkvDistanceUnits DistanceUnits = duNone;
  TkvAngularUnits AngularUnits = auNone;
};

// The hook that may change the box the extents are made from: a function of an object (Self) with the picture as
// sender.
struct TkvGetBoxEvent {
  TkvGetBox Func = nullptr;
  void* Self = nullptr;

  bool operator()(TObject* Sender, TFRect& Box) const { return Func(Self, Sender, Box); }
  explicit operator bool() const { return Func != nullptr; }
};

class TkvCADImage : public gfx::Graphic, public TObject {
public:
  static TClass StaticClass();
  virtual TClass ClassType() const;

  // Releases the document (freed at its last release; a document still loading is stopped instead) and the glyph
  // cache.
  ~TkvCADImage() override;
  TkvCADImage(const TkvCADImage&) = delete;
  TkvCADImage& operator=(const TkvCADImage&) = delete;

  // --- The platform picture -----------------------------------------------------------------------------------------
  // Drawing comes with the renderer; until then a picture draws nothing.
  void draw(gfx::Canvas& ACanvas, const gfx::Rect& ARect) const override;
  // GetWidth and GetHeight.
  int width() const override { return GetWidth(); }
  int height() const override { return GetHeight(); }
  // A picture is never empty.
  bool empty() const override { return false; }
  // A picture takes its size from the drawing: setting it does nothing.
  void setSize(int, int) override {}
  // The base of every reader's load: does nothing here. A reader overrides it and follows the contract in
  // picture/README.md (inherited step first, the load guard, the view twist and the extents after a good read).
  void loadFromStream(plat::TStream& AStream) override;
  // Writes the document's source (the bytes the document kept of its file) when it keeps one; otherwise nothing.
  void saveToStream(plat::TStream& AStream) const override;
  // From another drawing picture: Assign. Otherwise the platform's assignment (which raises when it cannot).
  void assign(const gfx::Graphic& ASource) override;
  // Into a bitmap or a metafile: sized after the picture and drawn stretched onto it. False for other pictures.
  bool assignTo(gfx::Graphic& ADest) const override;
  // A picture of the same class sharing the document (Assign); raises gfx::EInvalidGraphicOperation for a class
  // that cannot be made from its record.
  std::unique_ptr<gfx::Graphic> clone() const override;

  // --- Loading and saving -------------------------------------------------------------------------------------------
  // Loads a drawing file through loadFromStream. The file is opened first (a file that cannot be opened raises the
  // stream's error and changes nothing). The picture's FileName and the document's file name become the full path,
  // so that whatever the drawing names relative to its own folder (external references, fonts) is found from that
  // folder: the process's working folder is never changed. The file's folder is put at the head of the document's
  // SHX search path on every load. A load that fails sets the document's OwnSource to False and raises again.
  virtual void LoadFromFile(const UnicodeString& AFileName);
  // Creates the file and writes saveToStream into it; a failed write raises.
  void SaveToFile(const UnicodeString& AFileName) const;
  // True while the calling thread loads a drawing (the thread's current picture is set, picture/CADImage.h).
  static bool IsLoading();
  // Asks the document to stop loading.
  virtual void StopLoading();

  // --- The document -------------------------------------------------------------------------------------------------
  TkvDXFConverter* GetConverter() const { return FConverter; }
  // The parameters of a new document of this picture class: no handle checking, no file name here.
  virtual void GetConverterParams(TkvConverterParams& AParams) const;
  // A new document of this picture class (made from GetConverterParams). A C++ constructor cannot reach this
  // override: constructors of descendants pass the document they want to the protected constructor instead.
  virtual TObjectPtr<TkvDXFConverter> CreateConverter() const;
  // Makes this picture show ASource's document (one more reference; both pictures then share it) with ASource's
  // view: extents, current layout, colours, visibility switches, drawing box, clipping box, plot switch, border.
  virtual void Assign(const TkvCADImage& ASource);
  TkvDXFLayout* GetLayout(int AIndex) const;
  int LayoutsCount() const;
  TkvDXFEntity* GetBlock(int AIndex) const;
  TkvDXFEntity* GetEntity(int AIndex) const;

  // --- Progress -----------------------------------------------------------------------------------------------------
  // The picture's progress notification. Nothing at all while IsProcessMessages is off. Otherwise a running report
  // passes at most once per 256 ms step of the steady clock (start and end always pass); each report that passes
  // runs the thread's message hook (picture/CADImage.h) and then the platform's notification (OnProgress).
  virtual void Progress(gfx::ProgressStage AStage, int APercentDone, bool ARedrawNow, const gfx::Rect& ARect,
                        const UnicodeString& AMsg);
  // Progress of ACurrent of ATotal, in percent, with an empty message; readers pass it as their progress event.
  virtual void DoProgress(gfx::ProgressStage AStage, int ACurrent, int ATotal);
  const UnicodeString& GetMsg() const { return FMsg; }
  void SetMsg(const UnicodeString& AValue) { FMsg = AValue; }

  // --- Layouts and extents ------------------------------------------------------------------------------------------
  // The layout shown; nil when none (or when it was freed).
  TkvDXFLayout* GetCurrentLayout() const;
  // Announces the change (OnLayoutBeforeChange), makes ALayout current and applies its extents (the unit box and the
  // identity draw matrix without a layout), then OnLayoutChange.
  virtual void SetCurrentLayout(TkvDXFLayout* ALayout);
  // The extents of the current layout applied again.
  void RefreshCurrentLayout();
  // The document's layout boxes recomputed, then the current layout applied again (layout 0 when there is none, or
  // when the current one no longer belongs to the document). Every reader calls it after loading.
  void GetExtents();
  // Sets the extents (with the margin) and the zoom from a box; see the source for the steps.
  virtual void ApplyExtents(const TFRect& ABox);
  // A user box that replaces the layout box while it is a valid box.
  const TFRect& GetDrawingBox() const { return FDrawingBox; }
  void SetDrawingBox(const TFRect& ABox);
  void ResetDrawingBox();
  // With UsePlotSetting the paper area of the current layout's plot settings, else the extents.
  void GetDrawingExtents(TFRect& ABox) const;
  // The extents' width and height in drawing units (of the paper with UsePlotSetting, of the clipping box when one
  // is set).
  double AbsWidth() const;
  double AbsHeight() const;
  // The size in pixels: Round(size x zoom + 0.5), at least 1.
  int GetWidth() const;
  int GetHeight() const;
  // The extents with their margin and the zoom; FExtents is (Left, Top, Z1, Right, Bottom, Z2).
  void CalcZoom();
  const TFRect& GetExtentsRect() const { return FExtents; }
  const TFRect& GetPureExtents() const { return FPureExtents; }
  const TFPoint& GetCenter() const { return FCenter; }
  double GetZoom() const { return FZoom; }
  double GetXDisproportionateShift() const { return FXDisproportionateShift; }
  double GetYDisproportionateShift() const { return FYDisproportionateShift; }
  // The clipping box (relative to the upper left corner of the extents, measured downwards); nil when none.
  const TFRect* GetClippingRect() const { return FClippingRect.get(); }
  // Stores a copy of the box (nil removes it), then Changed.
  void SetClippingRect(const TFRect* AValue);
  // ShowPlotSetting, and the current layout is a paper layout or ShowPlotForModel is on.
  bool IsCurLayoutShowPlot() const;

  // --- The draw matrix ----------------------------------------------------------------------------------------------
  const TkvCADIterate& GetDraw() const { return FDraw; }
  const TFMatrix& GetDrawMatrix() const { return FDraw.Matrix; }
  // The draw matrix becomes AMatrix; without CustomDraw the change is announced (DoMatrixChanged) and Changed.
  void SetDrawMatrix(const TFMatrix& AMatrix);
  // The pixel of a drawing point under the draw matrix.
  TPoint GetPoint(const TFPoint& APoint) const;
  // The draw matrix followed by a scale, or by a translation.
  void ScaleDrawMatrix(double ASx, double ASy, double ASz);
  void TranslateDrawMatrix(double ADx, double ADy, double ADz);

  // --- View rotation (CADImageRotation.cpp) -------------------------------------------------------------------------
  // Turns the current layout about one axis by AAngle degrees (see the source).
  void Rotate(TkvAxes AAxis, double AAngle);
  // The current layout's rotation becomes a standard view.
  void RotToView(TkvDXFViewDirection AView);
  void RotDefault() { RotToView(vdDefault); }
  // The model layout of ADocument takes ADocument's view twist; every reader calls it after a good read.
  void ApplyViewTwist(TkvDXFConverter* ADocument);
  // AFlat := the box lies at Z 0; a box that does not is shown in GetDefault3DView.
  virtual void RotateIf3D(const TFRect& ABox, bool& AFlat);
  virtual TkvDXFViewDirection GetDefault3DView() const { return vdSEIsometric; }
  // False after a rotation off the axis directions; otherwise whether AAngle is a multiple of 90 degrees.
  bool IsRightAngleRotation(double AAngle) const;
  // The current layout's box with X (kind 1) or Y (kind 2) exchanged with Z.
  virtual void GetBoxByKind(int AKind, TFRect& ABox) const;
  void GetLayoutRotMatrix(TFMatrix& AMatrix) const;
  TFPoint GetRealImagePoint(const TFPoint& APoint) const;
  // The drawing point under a position given as fractions of the picture's width and height (0 at the left and
  // lower edge, border included); (0, 0, 0) when it cannot be worked out.
  TFPoint GetCADCoords(double AXScaled, double AYScaled) const;
  TFPoint GetCADCoords(double AXScaled, double AYScaled, TFPoint& ACoordsInUCS) const;
  // APoint in the document's UCS of the current layout.
  void PointToUCS(TFPoint& APoint) const;
  TPoint GetPointUCS(const TFPoint& APoint) const;
  // A new viewport showing layout 0 as the picture shows it; the caller owns it.
  TObjectPtr<TkvDXFViewport> CreateModelViewport(uint64_t AHandle) const;
  // A new "*ACTIVE" view record built from CreateModelViewport; the caller owns it.
  TObjectPtr<TkvDXFVport> CreateActiveVPort(uint64_t AHandle) const;
  // Drops the document's active view record when its height does not fit the picture (see the document).
  bool CheckActiveVPort();
  int GetRotCount() const { return FRotCount; }
  bool GetBadRotation() const { return FBadRotation; }
  double GetZRotate() const { return FZRotate; }

  // --- Properties (CADImageProperties.cpp) --------------------------------------------------------------------------
  // Setters marked "Changed" store the value and signal Changed only when it differs from the stored one.
  TColor GetBackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(TColor AValue);  // Changed; also the substitute colour
  TColor GetChangeBackgroundColor() const { return FChangeBackgroundColor; }
  TColor GetPlotWindowAreaColor() const { return FPlotWindowAreaColor; }
  void SetPlotWindowAreaColor(TColor AValue);  // Changed
  TColor GetDefaultColor() const { return FDefaultColor; }
  void SetDefaultColor(TColor AValue);  // Changed
  TkvDXFDrawMode GetDrawMode() const { return FDrawMode; }
  void SetDrawMode(TkvDXFDrawMode AValue);  // Changed
  bool GetStretch() const { return FStretch; }
  void SetStretch(bool AValue);  // Changed
  bool GetIsShowLineWeight() const { return FIsShowLineWeight; }
  void SetIsShowLineWeight(bool AValue);  // Changed
  bool GetUseWinEllipse() const { return FUseWinEllipse; }
  void SetUseWinEllipse(bool AValue);  // Changed
  bool GetShowImages() const { return FShowImages; }
  void SetShowImages(bool AValue);  // Changed
  bool GetIsShowBackground() const { return FIsShowBackground; }
  void SetIsShowBackground(bool AValue) { FIsShowBackground = AValue; }
  bool GetIsWithoutBorder() const { return FIsWithoutBorder; }
  // Stores it; with a current layout the extents are applied again.
  void SetIsWithoutBorder(bool AValue);
  bool GetDimensionsVisible() const { return FDimensionsVisible; }
  // On change: stored, passed to the picture of every external reference of the document, then GetExtents.
  void SetDimensionsVisible(bool AValue);
  bool GetTextVisible() const { return FTextVisible; }
  void SetTextVisible(bool AValue);
  double GetLineWeightScale() const { return FLineWeightScale; }
  void SetLineWeightScale(double AValue) { FLineWeightScale = AValue; }
  TkvPrintMode GetPrinting() const { return FPrinting; }
  void SetPrinting(TkvPrintMode AValue) { FPrinting = AValue; }
  bool GetUsePlotSetting() const { return FUsePlotSetting; }
  void SetUsePlotSetting(bool AValue) { FUsePlotSetting = AValue; }
  bool GetShowPlotSetting() const { return FShowPlotSetting; }
  void SetShowPlotSetting(bool AValue) { FShowPlotSetting = AValue; }
  bool GetShowPlotMargins() const { return FShowPlotMargins; }
  void SetShowPlotMargins(bool AValue) { FShowPlotMargins = AValue; }
  bool GetShowPlotFrame() const { return FShowPlotFrame; }
  void SetShowPlotFrame(bool AValue) { FShowPlotFrame = AValue; }
  bool GetShowPlotForModel() const { return FShowPlotForModel; }
  void SetShowPlotForModel(bool AValue) { FShowPlotForModel = AValue; }
  const TFPoint& GetOffset() const { return FOffset; }
  void SetOffset(const TFPoint& AValue) { FOffset = AValue; }
  // Round(NullWidthExt), halves to even.
  int GetNullWidth() const;
  void SetNullWidth(int AValue) { FNullWidth = AValue; }
  double GetNullWidthExt() const { return FNullWidth; }
  void SetNullWidthExt(double AValue) { FNullWidth = AValue; }
  bool GetOwnSource() const;
  void SetOwnSource(bool AValue);
  const TPoint& GetVisibleArea() const { return FVisibleArea; }
  void SetVisibleArea(const TPoint& AValue);
  // The units of the document's header.
  virtual TkvMeasurement Measurement() const;
  // Millimetres (1) or inches (0): read from the document's header once, then kept until set.
  virtual bool GetMillimetres();
  virtual void SetMillimetres(bool AValue);
  // The point unchanged here; descendants whose documents keep another unit convert.
  virtual TFPoint InternalToCommonUnits(const TFPoint& APoint) const { return APoint; }
  virtual TFPoint CommonToInternalUnits(const TFPoint& APoint) const { return APoint; }
  // ShowPlotSetting and ShowPlotMargins on, ShowPlotForModel off.
  virtual void SetDefaultViewModePlotSettings();
  // Plot settings from the layouts' boxes; nothing here.
  virtual void InitPlotSettings(bool AOnlyEmpty);
  // APicture attached as an external reference of the document (it takes this picture's text and dimension
  // visibility first), then GetExtents. The reference takes the picture over.
  void AddScaledDXF(TObjectPtr<TkvCADImage> APicture, const UnicodeString& AName, float ARotation,
                    const TFPoint& AScale, const TFPoint& APosition);
  TkvDXFInsert* AddScaledDXFEx(TObjectPtr<TkvCADImage> APicture, const UnicodeString& AName, bool AFlag,
                               float ARotation, const TFPoint& AScale, const TFPoint& APosition);
  // The files the drawing depends on (external references, searched recursively unless efNoIterateChildren),
  // sorted, letter case ignored, each once; appended to AList when given. Answers whether any was found.
  bool GetExternalFiles(std::vector<UnicodeString>* AList, TkvExternalFilesModes AMode) const;

  // Overridable answers of the renderer's interface with their base values.
  virtual bool HasHandles() const { return false; }
  virtual bool IsMeshPicture() const { return false; }
  virtual int GetPolyFillMode() const { return 1; }
  virtual double GetPixelScale() const { return 1.0; }
  // AWidth times GetPixelScale, at most 8.875.
  virtual void ScaleLineWidth(double& AWidth) const;

  // Plain fields of the picture.
  bool CustomDraw = true;
  double BorderSize = 0.125;
  TkvBorderType BorderType = btRatio;
  TkvCachingRasterMode CachingRasterMode = crmCache;
  uint16_t CBFormat = 0;
  bool IsDraw3DAxes = false;
  bool IsPlotting = false;
  bool IsProcessMessages = true;
  bool ResizeDisproportionateDrawing = false;
  TkvTTFMode TTFMode = ttfAuto;
  TPoint DeviceDPI;
  TFRect ViewRectangle = BadRectSentinel;
  int PixelsPerInch = 0;
  double mmToPixelX = 0;
  TkvSelectionMode SelectionMatrixMode = smDisabled;
  UnicodeString FileInfo;
  // The full name of the file last loaded through LoadFromFile.
  UnicodeString FileName;
  bool UsePrecision = false;
  double Precision = -1;
  bool AddOnePixel = true;

  // Events (the platform's OnProgress and OnChange are set on gfx::Graphic).
  TNotifyEvent OnLayoutBeforeChange;
  TNotifyEvent OnLayoutChange;
  TNotifyEvent OnAfterDraw;
  TNotifyEvent OnBeforeRotate;
  TNotifyEvent OnAfterRotate;
  TNotifyEvent OnMatrixChanged;
  TkvGetBoxEvent OnGetBox;

  // Lines "colour=millimetres" that override line weights by pen colour.
  plat::TStringList& ColorToLineWeight() { return *FColorToLineWeight; }
  // The picture's identity, made when it is created.
  const TGUID& GetGuid() const { return FGuid; }
  // The GDI+ subset of the platform is there (always, here).
  bool GetLibraryGDIPlusExists() const { return FLibraryGDIPlusExists; }

protected:
  // A picture of a new plain document (GetConverterParams of this class).
  TkvCADImage();
  // A picture of ADocument; the picture takes over the reference its creator held.
  explicit TkvCADImage(TObjectPtr<TkvDXFConverter> ADocument);

  // The steady clock in milliseconds (progress is throttled by it).
  virtual int64_t TickCount() const;
  // Open and close a rotation bracket: the outermost close applies the extents again and announces the end.
  virtual void DoBeforeRotate();
  virtual void DoAfterRotate();
  // Announces a change of the draw matrix (OnMatrixChanged).
  virtual void DoMatrixChanged();
  // The handlers of the document's reading events.
  void DoConverterCreate(TObject* ASender);
  void DoBeforeRead(TObject* ASender);
  void DoRead(TObject* ASender);
  void DoAfterRead(TObject* ASender);
  // Progress of the document's read position, only while OnProgress is assigned.
  void ReportReadProgress(gfx::ProgressStage AStage);

private:
  void BindConverterEvents();
  void UnbindConverterEvents();
  // The current layout when it is still one of the document's layouts; nil otherwise.
  TkvDXFLayout* LiveCurrentLayout() const;
  void SetCurrentLayoutField(TkvDXFLayout* ALayout);
  // Applies the extents of ALayout's box (or of the paper with UsePlotSetting).
  void ApplyLayoutExtents(TkvDXFLayout* ALayout);
  // A layout's rotation, or the identity.
  static const TFMatrix& RotationOf(const TkvDXFLayout* ALayout);

  TkvDXFConverter* FConverter = nullptr;
  TObjectPtr<TkvWeakTableItem> FCurrentLayout;
  std::unique_ptr<plat::TStringList> FColorToLineWeight;
  std::unique_ptr<TFRect> FClippingRect;

  TColor FBackgroundColor = 0xFFFFFF;
  TColor FChangeBackgroundColor = 0;
  TColor FPlotWindowAreaColor = 0xE1E1E1;
  TColor FDefaultColor = 0;
  TkvDXFDrawMode FDrawMode = dmNormal;
  bool FStretch = true;
  bool FIsShowLineWeight = true;
  bool FUseWinEllipse = false;
  bool FShowImages = true;
  bool FIsShowBackground = true;
  bool FIsWithoutBorder = false;
  bool FDimensionsVisible = true;
  bool FTextVisible = true;
  double FLineWeightScale = 1.0;
  TkvPrintMode FPrinting = pntNone;
  bool FUsePlotSetting = false;
  bool FShowPlotSetting = false;
  bool FShowPlotMargins = false;
  bool FShowPlotFrame = false;
  bool FShowPlotForModel = false;
  double FNullWidth = 0;
  int FMillimetres = -1;
  TPoint FVisibleArea;

  TFRect FDrawingBox = BadRectSentinel;
  TFRect FExtents = BadRectSentinel;
  TFRect FPureExtents = BadRectSentinel;
  TFPoint FCenter;
  TFPoint FOffset;
  double FXMax = 0, FXMin = 0, FYMax = 0, FYMin = 0, FZMax = 0, FZMin = 0;
  double FZoom = 1;
  double FXDisproportionateShift = 0, FYDisproportionateShift = 0;

  TkvCADIterate FDraw;
  bool FBadRotation = false;
  double FZRotate = 0;
  int FRotCount = 0;

  int64_t FLast = 0;
  UnicodeString FMsg;
  TGUID FGuid;
  bool FLibraryGDIPlusExists = false;
};

// A new picture of AClass; nil for nil, a class that is not a drawing picture, or one that cannot be made from its
// record (the base class).
TObjectPtr<TkvCADImage> CreateCADImage(TClass AClass);
