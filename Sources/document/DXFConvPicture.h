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
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "document/DXFConvDocument.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Graphic.h"
#include "text/MVFontStyles.h"

class TkvWeakTableItem;
class TkvSelectionMatrix;
class TkvSnapMatrix;
class TkvTextGlyph;
class TkvDXFText;
class TkvDXFImageEnt;
class TkvDXFXref;
class TkvCADFill;
class TkvCADStylePattern;
class TkvGDIPlusImageAttributes;
template <std::size_t N>
struct TkvLogPalette;
namespace plat {
class TStringList;
}
namespace gfx {
class Metafile;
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

// The text calls of the export path, and the colour a colour setting is for.
enum TkvTextType : uint8_t { ttTextOut, ttTextOutW, ttExTextOut, ttExtTextOutW };
enum TkvColorType : uint8_t { ctPen, ctBrush, ctFont, ctBrushClear };

// Copies of the brush, font and pen a canvas had when a draw started.
struct TkvCanvasParams {
  gfx::BrushDesc Brush;
  gfx::FontDesc Font;
  gfx::PenDesc Pen;
};

// The export callbacks: a writer that assigns them receives the drawing as primitives in pixel coordinates instead of
// pixels on a canvas (see picture/README.md). Point arrays are whole arrays; counts are points per part.
using TkvExpPixel = std::function<void(gfx::Point& APoint, TColor AColor)>;
using TkvExpPoints = std::function<void(std::span<const gfx::Point> APoints)>;
using TkvExpPolyPoints = std::function<void(std::span<const gfx::Point> APoints, std::span<const int> ACounts)>;
using TkvExpText = std::function<void(TkvTextType ATextType, int AX, int AY, unsigned AOptions, const gfx::Rect* ARect,
                                      std::u16string_view AStrWideChar, std::string_view AStrChar,
                                      std::span<const int> ADx)>;
using TkvExpArc = std::function<void(int AX1, int AY1, int AX2, int AY2, int AX3, int AY3, int AX4, int AY4)>;
using TkvExpRects = std::function<void(std::span<const gfx::Rect> ARects)>;
using TkvExpNotify = std::function<void()>;
using TkvExpImage = std::function<void(const gfx::Rect& ARect, const gfx::Graphic& AImage)>;
using TkvExpImageUV = std::function<void(const gfx::Point& AP1, const gfx::Point& AP2, const gfx::Point& AP3,
                                         const gfx::Point& AP4, const gfx::Graphic& AImage)>;
using TkvExpSetColor = std::function<void(TColor AColor, TkvColorType AColorType)>;
using TkvExpSetFont = std::function<void(const gfx::FontDesc& AFont)>;
using TkvExpSetStyle = std::function<void(int AStyle, TkvColorType AColorType)>;
using TkvExpSetPenWidth = std::function<void(double AWidth)>;
using TkvExpSetPenMiterLimit = std::function<void(float ANewLimit)>;
using TkvExpSetPenGeometric = std::function<void(uint32_t AStyle)>;
// Called once after a sized metafile export drew the picture, with the metafile's canvas and the drawing rectangle.
using TkvObjMetafileExport = std::function<void(gfx::Canvas& ACanvas, const gfx::Rect& ARect)>;

// The geometric pen type of a pen style (ExtCreatePen), combined with the cap and join flags of gfx/Pen.h.
constexpr uint32_t PS_GEOMETRIC = 0x10000;

// What a viewport keeps while its children are drawn (DrawViewportEntity to EndViewport): the saved device state, the
// canvas's brush, font and pen, and whether the selection matrix's clip was saved for it.
struct TkvViewPortDrawState {
  TkvDXFEntity* Viewport = nullptr;
  int SavedDC = 0;
  bool MatrixClipSaved = false;
  TkvCanvasParams CanvasParams;
};

// The clips an insert with a clip box replaced (BeginInsert to EndInsert), put back when it ends.
struct TkvInsertClipState {
  TkvDXFEntity* Insert = nullptr;
  std::optional<gfx::Region> CanvasClip;
  std::optional<gfx::Region> MatrixClip;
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
  // What the last load left out (a damaged container page or section, a sheet of a package, a kind the model does
  // not hold, an object whose check value fails, what an external reference of the drawing left out): the drawing
  // loaded, but not all of it. Each load starts with none (this class's loadFromStream, which every reader calls
  // first); a copy (Assign) takes the source's with its drawing.
  const std::vector<UnicodeString>& LoadWarnings() const { return FLoadWarnings; }
  // Adds one warning of the load in progress (or of the last one), one fixed English text naming the kind and count
  // or the handle of what was left out. The one way in: readers collect nothing beside it that stands for it, and a
  // text already there is kept once.
  void AddLoadWarning(const UnicodeString& AWarning);
  // The last load left something out: derived from LoadWarnings, so every reader answers alike.
  bool loadIncomplete() const final { return !FLoadWarnings.empty(); }
  // What an item of a drawing loaded on this thread left out (the drawing of an external reference, the picture of an
  // image definition): when APicture loaded only in part and a picture is loading ADocument on this thread, that
  // picture takes each of APicture's warnings after AItem and ": " (a picture without warnings of its own, one line
  // that it was read only in part). Nothing otherwise: whoever loads an item outside a load asks it directly.
  static void ReportItemLoadWarnings(const TkvDXFConverter* ADocument, const UnicodeString& AItem,
                                     const gfx::Graphic& APicture);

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
  // The stretch mode of the canvas of the last draw (valid only while that canvas exists); 0 before any draw.
  void SetStretchMode(int AMode);
  int GetStretchMode() const;
  // The module's 216-colour palette.
  const TkvLogPalette<216>& GetPalette() const;

  // --- Drawing a layout (CADImageDraw.cpp) --------------------------------------------------------------------------
  // The work one walk of a drawing may spend on the blocks of inserts, in entity visits (TkvInsertWalkScope): far
  // above what real drawings need, far below what nested inserts can stand for (9 levels of 10 inserts: 10^9). Once
  // an insert's block does not fit what is left, that insert and every insert met after it are drawn as their boxes.
  static constexpr int64_t DrawInsertVisits = int64_t(1) << 18;
  // Draws the current layout into ARect of ACanvas (nothing without a current layout) and puts the canvas's brush,
  // font, pen and clip back afterwards, also when drawing raises. The platform's draw (draw) comes here.
  void Draw(gfx::Canvas& ACanvas, const gfx::Rect& ARect);
  // True when Draw would leave a canvas one colour, AColor: no current layout (the canvas stays as it is, AColor
  // white as a new bitmap is), or an empty one with nothing else drawn over the background (no plot sheet, plot clip,
  // axes or after-draw handler). A blank picture is then made without drawing.
  bool DrawsBlank(TColor& AColor) const;
  // The target rectangle that makes the clipping box fill ARect (ARect itself without a clipping box).
  gfx::Rect FitRect(const gfx::Rect& ARect) const;
  // The draw matrix that fits the drawing into a pixel rectangle (stretched, or centred keeping the aspect); a
  // drawing without height or without width is fitted along the axis it has.
  void FitDrawMatrix(double ALeft, double ATop, double ARight, double ABottom);
  // A drawing point under the current matrix, unrounded.
  TFPoint GetFPoint(const TFPoint& APoint) const;
  // The length in drawing units that APixels pixels span, by the current matrix (AFullMatrix) or the draw matrix.
  void GetDrawingLength(double& ALX, double& ALY, bool AFullMatrix, double APixels) const;
  // The axis lengths of the current matrix.
  TFPoint Scale() const;
  // The current layout's rotation differs from the identity.
  bool IsDrawingRotated() const;
  // Draws one entity by its kind; a non-zero answer for an insert-like entity iterates its children. The per-kind
  // routines override this; the base draws nothing and answers 0.
  virtual int DrawEntity(TkvDXFEntity* AEntity);
  // Completes an entity after its children; the base does nothing and answers 0.
  virtual int FinishEntity(TkvDXFEntity* AEntity);
  // The per-entity procedure of a draw (see the source): line type, pixel box, visibility, the one-pixel shortcut,
  // snap points, colour and pen, then DrawEntity. 0 for an entity skipped.
  int EntityProc(TkvDXFEntity* AEntity);
  bool IsEntityVisible(TkvDXFEntity* AEntity, TkvDXFInsert* AInsert, bool ARecursive) const;
  bool IsEntityKindShown(TkvDXFEntity* AEntity) const;
  // The pixel box R lies (partly) in the rectangle being drawn.
  bool IsPixelRectVisible(const gfx::Rect& R) const;
  // The axes marker (canvas path only).
  void DrawAxes();
  // With UsePlotSetting, the printable or margins area of the current layout's plot settings as a region.
  std::optional<gfx::Region> CreatePlotClipRegion();
  // The pixel box of a drawing box's eight corners (Right and Bottom the largest pixel).
  void BoxToPixelRect(const TFRect& ABox, gfx::Rect& R) const;
  // Empties the working lists and gives back capacity above 1000000 (they start empty and grow as a draw fills them).
  void ResetWorkLists();
  // Polyline ends are lengthened by one pixel (AddOnePixel, a pen of at most 1, canvas path).
  bool IsOneMorePixel() const;
  // A text drawn as glyph outlines: upside down, backward, or TextNeedsOutline.
  virtual bool TextAsOutline(const TkvDXFText& AText, const TkvCADIterate& AParams) const;
  bool TextNeedsOutline(const TkvDXFText& AText, const TkvCADIterate& AParams) const;
  // The paper, the plot window and the margins of the current layout's plot settings under the drawing (a paper
  // layout, or the model with ShowPlotForModel).
  virtual void DrawPlotSheet();
  // The iteration record of the entity being drawn (the document's while a draw iterates, else the picture's).
  TkvCADIterate& CurDraw();
  const TkvCADIterate& CurDraw() const;
  gfx::Canvas* GetCanvas() const { return FCanvas; }
  const gfx::Rect& GetDrawRect() const { return FDrawRect; }
  const gfx::Rect& GetIRect() const { return FIRect; }
  bool GetConverting() const { return FConverting; }
  void SetConverting(bool AValue) { FConverting = AValue; }
  bool GetExportToDXFMode() const { return FExportToDXFMode; }
  TkvDXFEntity* GetOnComplexEntity() const { return FOnComplexEntity; }
  void SetOnComplexEntity(TkvDXFEntity* AValue) { FOnComplexEntity = AValue; }
  const TFPoint& GetDxyz() const { return FDxyz; }
  TkvLines* GetEntityLines() const { return FEntityLines; }
  uint64_t GetEntityHandle() const { return FEntityHandle; }
  const TkvCanvasParams& GetCanvasParams() const { return FCanvasParams; }
  const gfx::Point& GetLastPixel() const { return FPixel; }

  // --- The drawing routines of the entity kinds (CADImageDraw*.cpp) -------------------------------------------------
  // DrawEntity picks one of them by the entity's kind; each draws through the primitive layer. The routines of inserts,
  // dimensions and complex entities answer whether the entity's children are drawn.
  // Geometric kinds (CADImageDrawGeometry.cpp).
  void DrawPointEntity(TkvDXFEntity* AEntity);
  void DrawLineEntity(TkvDXFEntity* AEntity);
  void DrawCircleEntity(TkvDXFEntity* AEntity);
  void DrawArcEntity(TkvDXFEntity* AEntity);
  void Draw3dFaceEntity(TkvDXFEntity* AEntity);
  void DrawSolidEntity(TkvDXFEntity* AEntity);
  // Polylines, meshes and polyface meshes; also the fallback of the curves, wipeouts and images.
  void DrawPolylineEntity(TkvDXFEntity* AEntity);
  void DrawSplineEntity(TkvDXFEntity* AEntity);
  void DrawLeaderEntity(TkvDXFEntity* AEntity);
  void DrawFlatPolyEntity(TkvDXFEntity* AEntity);
  void DrawFlatHatchEntity(TkvDXFEntity* AEntity);
  // Text and shapes (CADImageDrawText.cpp).
  void DrawShapeEntity(TkvDXFEntity* AEntity);
  void DrawTextEntity(TkvDXFEntity* AEntity);
  // The per-character advances of a text drawn by the platform's text output: each advance the pixel distance its
  // glyph box spans along the baseline under AMatrix, rounded down, the dropped fractions carried over (a pixel
  // more each time they pass 0.99).
  static std::vector<int> TextAdvances(TkvTextGlyph& AGlyph, const UnicodeString& AWideText, const AnsiString& AText,
                                       const TFMatrix& AMatrix);
  // Inserts, dimensions, viewports and complex entities (CADImageDrawInserts.cpp).
  bool BeginInsert(TkvDXFEntity* AInsert);
  void EndInsert(TkvDXFEntity* AInsert);
  bool BeginDimension(TkvDXFEntity* ADimension);
  // False while another complex entity is open; otherwise the entity becomes the open one (and the selection
  // element), so that what it draws counts as the entity itself.
  bool BeginComplexEntity(TkvDXFEntity* AEntity);
  void DrawComplexEntity(TkvDXFEntity* AEntity);
  // Closes the open complex entity only when AEntity is the one opened.
  void EndComplexEntity(TkvDXFEntity* AEntity);
  // A viewport's boundary is drawn and its children are clipped to it until EndViewport. Viewports nest: each keeps
  // its own state on a stack, released at its end and, for those never ended, when the draw ends.
  void DrawViewportEntity(TkvDXFEntity* AViewport);
  void EndViewport(TkvDXFEntity* AViewport);
  void BeginXRef(TkvDXFEntity* AXRef);
  void EndXRef();
  // Nothing: no OLE object ever loads here.
  void DrawOle2FrameEntity(TkvDXFEntity* AFrame);
  // Fills, gradients and wipeouts (CADImageDrawFills.cpp).
  void DrawHatchEntity(TkvDXFEntity* AEntity);
  void DrawMPolygonEntity(TkvDXFEntity* AEntity);
  void DrawFillEntity(TkvDXFEntity* AEntity);
  void DrawWipeoutEntity(TkvDXFEntity* AEntity);
  // An MTEXT's background mask: its fill (TkvDXFMText::BackgroundCorners) in its colour, or in the background's
  // where the mask says so or the draw mode shows no colours; drawn before the text's runs, over what lies beneath.
  void DrawMTextBackground(TkvDXFEntity* AText);
  // ARegion filled solid in AColor: on the canvas, or through the export callback while iterating.
  void FillRegionSolid(const gfx::Region& ARegion, TColor AColor);
  // Raster images (CADImageDrawImages.cpp).
  void DrawImageEntity(TkvDXFEntity* AEntity);
  void DrawRasterImage(TkvDXFEntity* AEntity);
  // Draws a graphic into the current entity's pixel box (a metafile clipped to it); a monochrome image on a black
  // background is inverted.
  virtual void DrawImageGraphic(TkvDXFEntity* AEntity, const gfx::Graphic& AGraphic, std::span<const gfx::Point>
                                ACorners);
  // The image on the parallelogram of its corners Q0 (insertion point), Q1 (end of U), Q2 (opposite), Q3 (end of V).
  void DrawImageWithGDIPlus(TkvDXFEntity* AEntity, const gfx::Graphic& AGraphic, std::span<const gfx::Point> ACorners);
  // The same in tiles of about 555 pixels (for pictures too large for one GDI+ call).
  void DrawImageInTiles(TkvDXFEntity* AEntity, std::span<const gfx::Point> ACorners, const TkvGDIPlusImageAttributes*
                        AAttributes);
  // The directions of U and V on the screen, degrees counter-clockwise in [0, 360).
  void GetImageAngles(TkvDXFEntity* AEntity, double& AAngleU, double& AAngleV) const;
  // The graphic an image draws: its reduced bitmap when raster caching allows it and the image is drawn far below
  // its resolution, else its picture's. True when the picture is drawn as a raster.
  bool GetImageGraphic(TkvDXFEntity* AImage, const gfx::Graphic*& AGraphic, std::span<const gfx::Point> ACorners);
  // The GDI+ subset is there (always, unless a host switches it off to get the GDI fall-backs).
  void SetLibraryGDIPlusExists(bool AValue) { FLibraryGDIPlusExists = AValue; }

  // --- Layout iteration (kvIterator.cpp) ------------------------------------------------------------------------------
  // Image entities turned by a multiple of 90 degrees are turned back upright (readers of plot files call it).
  void RotateImageEntities();

  // --- Primitive output (CADImagePrimitives.cpp) --------------------------------------------------------------------
  // Each geometry primitive goes to its export callback when that is assigned (and nowhere else); otherwise to the
  // selection matrix when it is active, then to the canvas when canvas drawing is on. AEntity names the selection
  // element.
  void OutPolyline(TkvDXFEntity* AEntity, std::span<const gfx::Point> APoints);
  void OutPolygon(TkvDXFEntity* AEntity, std::span<const gfx::Point> APoints);
  // On the matrix only with AToMatrix; more than 1999 points go part by part.
  void OutPolyPolyline(TkvDXFEntity* AEntity, std::span<const gfx::Point> APoints, bool AToMatrix,
                       std::span<const int> ACounts);
  void OutPolyPolygon(TkvDXFEntity* AEntity, std::span<const gfx::Point> APoints, std::span<const int> ACounts);
  // The arc of the box (X1, Y1)-(X2, Y2) from the ray towards (X3, Y3) to the ray towards (X4, Y4).
  void OutArc(TkvDXFEntity* AEntity, int AX1, int AY1, int AX2, int AY2, int AX3, int AY3, int AX4, int AY4);
  // The index-7 code draws in the effective default colour; while plotting a one-pixel line.
  void OutPixel(TkvDXFEntity* AEntity, gfx::Point APoint, TColor AColor);
  // Text with the canvas font (its escapement as selected): ttTextOutW and ttExtTextOutW draw, the others nothing.
  void OutText(TkvTextType ATextType, int AX, int AY, unsigned AOptions, const gfx::Rect* ARect,
               std::u16string_view AText, std::span<const int> ADx);
  // Text from cached glyph outlines (canvas), or its outlines as poly-polygons or poly-polylines (export path).
  void OutGlyphText(TmvFontStyles AFontStyles, TkvTextGlyph& AGlyph, const TFMatrix& AMatrix,
                    const UnicodeString& AWideText, const AnsiString& AText);
  // The same with the glyphs filled (AFill) or outlined whatever the glyph cache's own fill switch says: the cache is
  // shared by every thread, so a drawing never changes that switch.
  void OutGlyphText(TmvFontStyles AFontStyles, TkvTextGlyph& AGlyph, const TFMatrix& AMatrix,
                    const UnicodeString& AWideText, const AnsiString& AText, bool AFill);
  // An OLE object rendered into a rectangle of pixels (no object ever loads here: the frame is outlined).
  void OutOleObject(TkvDXFEntity* AFrame, const TF2DRect& ARect);
  void OutFillRegion(TkvDXFEntity* AEntity, const gfx::Region& ARegion);
  // The graphic stretched into the current entity's pixel box (canvas), or to ExpImage on the export path.
  void OutImage(const gfx::Graphic& AGraphic);
  // Nothing when ALiftedLast is -1. Without AThick the polygon of APoints[0..ALast]; with it both outlines and the
  // joining edges.
  void DrawSolidOutline(TkvDXFEntity* AEntity, std::span<const gfx::Point> APoints, bool AThick, int ALiftedLast,
                        std::span<const gfx::Point> ALifted, int ALast);
  // Quadrilaterals of four points each: filled, or (AThick) outlined with their lifted copies in the second half.
  void DrawQuads(TkvDXFEntity* AEntity, std::span<const gfx::Point> AList, bool AThick);
  // Colour and style state; a setting that changes nothing is not passed on.
  void SetColor(TColor AColor, TkvColorType AKind, bool AUseExternal);
  void SetFont(const gfx::FontDesc& AFont);
  void SetStyle(int AValue, TkvColorType AKind);
  // The width rounded up.
  void SetPenWidth(double AWidth);
  void SetGeometricPen(uint32_t AStyle);
  void SetGeometricPenStyle(uint32_t AStyle, float AMiterLimit);
  // Clipping.
  int SaveEntityDC(TkvDXFEntity* AEntity);
  void RestoreEntityDC(TkvDXFEntity* AEntity, int ASaved);
  // False only when ARegion became the export path's first kept region.
  bool ApplyClipRegion(TkvDXFEntity* AEntity, const gfx::Region& ARegion);
  // ARegion (intersected with the canvas's clip) becomes the clip; the previous clip is answered unless ADiscard.
  virtual std::optional<gfx::Region> SelectClipRegion(TkvDXFEntity* AEntity, gfx::Region ARegion, bool ADiscard);
  void SelectCanvasClipRegion(const std::optional<gfx::Region>& ARegion);
  void ClipToEntityBox(TkvDXFEntity* AEntity);
  gfx::Region CreatePolylineRegion(const TFPointList& APoints);
  static void AppendIntPoint(std::vector<gfx::Point>* AList, const gfx::Point& APoint);
  // The pixels of 2D points appended to the working list Poly.
  void AddF2DPointsToPoly(const TF2DPointList& APoints);
  std::vector<gfx::Point>& Poly() { return FPoly; }
  // The export frame: iterates the current layout for the export callbacks (IsIterator on) into ARect; APrecision
  // other than -1 draws in drawing units (identity matrix, unbounded rectangle).
  void DrawRectInt(const gfx::Rect& ARect, double APrecision);

  // --- Selection and snap (CADImageSnap.cpp) -------------------------------------------------------------------------
  TkvSelectionMatrix* GetSelectionMatrix() const { return FSelectionMatrix.get(); }
  // The picture owns the matrix it is given (nil removes it).
  void SetSelectionMatrix(std::unique_ptr<TkvSelectionMatrix> AValue);
  TkvSnapMatrix& GetSnapMatrix() const { return *FSnapMatrix; }
  // The selection mode of the draw (the picture's own, or the outer picture's while a reference is drawn).
  TkvSelectionMode GetSelectionMode() const;
  void SetSelectionMode(TkvSelectionMode AValue);
  // The picture whose selection mode GetSelectionMode reads and writes (this picture for nil).
  void SetSelectionModeSource(TkvCADImage* APicture) { FSelectionModeSource = APicture; }
  bool IsSelectionMatrixActive() const;
  void SetSelectionElement(TkvDXFEntity* AEntity);
  void CollectSnapPoints(TkvDXFEntity* AEntity);
  void AddSnapPoint(const TFPoint& APoint, TObjectSnapMode AMode);
  void AddSnapPointPixel(const TFPoint& APoint, const gfx::Point& APixel, TObjectSnapMode AMode);
  TSnapData* GetSnapData(const TPoint& APixel) const;
  TObjectSnapState GetObjectSnapMask() const { return FObjectSnapMask; }
  // Stores the mask, clears and resizes the snap grid, and collects the snap points again without drawing.
  void SetObjectSnapMask(TObjectSnapState AValue);
  bool IsSnapOff() const;
  const TFPoint& GetSnapLastPoint() const { return FSnapLastPoint; }
  // The insert whose children count as the insert itself in the selection matrix, while OnInsertMode is on.
  TkvDXFInsert* OnInsert = nullptr;
  bool OnInsertMode = false;

  // --- Colours, pen widths and line-typed output (CADImageColors.cpp) -----------------------------------------------
  // White and black while printing, else DefaultColor and BackgroundColor.
  TColor GetEffectiveDefaultColor() const;
  TColor GetEffectiveBackgroundColor() const;
  virtual TColor GetEntityColor(TkvDXFEntity* AEntity, TkvDXFInsert* AInsert) const;
  // An ARGB value for the GDI+ subset: alpha 255 minus the top byte of AColor.
  uint32_t GetDrawARGB(TColor AColor) const;
  bool GetExternalPenColor(bool AUseExternal, TColor& AColor) const;
  void ApplyDrawModeColors();
  virtual void SetEntityPenWidth(TkvDXFEntity* AEntity);
  double GetLineWeightPixels(TkvDXFEntity* AEntity, TkvDXFInsert* AInsert) const;
  int SetScaledPenWidth(TkvDXFEntity* AEntity, bool AUseXScale, double ADivisor);
  // Scales the entity's pattern; false when its dashes would be finer than 1.5 pixels (draw solid).
  bool PrepareLineType(TkvDXFEntity* AEntity);
  void GetDashSegments(TkvDXFEntity* AEntity, TkvLines& ALines, TFPointList& AOutList, const TFMatrix& AMatrix);
  // Dash segments (point pairs) as pixel poly-polylines.
  void OutLineTypedPolyline(TkvDXFEntity* AEntity, const TFPointList& ASegments, bool AClosed);
  void OutSolidPolyline(TkvDXFEntity* AEntity, const TFPointList& APoints, bool AClosed);
  // F2Counts filled with 2s to at least N + 1 entries.
  void EnsureTwoCounts(int N);
  const std::vector<int>& TwoCounts() const { return F2Counts; }
  static void PolarPixel(const gfx::Rect& ARect, const gfx::Point& ACentre, gfx::Point& APoint, double AAngle);
  // The pen override object (not owned).
  TkvExternalProps* DrawExternlProps = nullptr;

  // --- Clipping box and metafile export (CADImageMetafile.cpp) ------------------------------------------------------
  // ClipMode 1 and the stored box, or the all-zero record.
  TkvClipping GetClipping() const;
  void SetClipping(const TkvClipping& AValue);
  // A clipping box given in drawing coordinates.
  void SetClippingRectExt(const TFRect& ABox);
  // The drawing rectangle ASourceRect drawn into ADestRect of the canvas; no clipping box is left behind.
  void DrawRect(gfx::Canvas& ACanvas, const TFRect& ASourceRect, const gfx::Rect& ADestRect);
  // A new metafile of the picture, AWidth x AHeight hundredths of a millimetre.
  std::unique_ptr<gfx::Metafile> ExportToMetafile(int AWidth, int AHeight);
  // The same with the larger side ASize.
  std::unique_ptr<gfx::Metafile> ExportToMetafile(int ASize);
  // The picture at a power-of-ten unit scale, with the offset of its box in those units.
  std::unique_ptr<gfx::Metafile> ExportToMetafile(double& AOffsetX, double& AOffsetY, double& AUnitSize);
  TkvObjMetafileExport OnMetafileExport;

  // --- Export callbacks ---------------------------------------------------------------------------------------------
  TkvExpPixel ExpPixel;
  TkvExpPoints ExpPolyline;
  TkvExpPoints ExpPolygon;
  TkvExpPolyPoints ExpPolyPolyline;
  TkvExpPolyPoints ExpPolyPolygon;
  TkvExpText ExpText;
  TkvExpArc ExpArc;
  TkvExpRects ExpFillRgn;
  TkvExpRects ExpClipRgn;
  TkvExpNotify ExpCloseFigure;
  TkvExpImage ExpImage;
  TkvExpImageUV ExpImageUV;
  TkvExpNotify ExpSaveDC;
  TkvExpNotify ExpRestoreDC;
  TkvExpNotify ExpProgress;
  TkvExpSetColor ExpSetColor;
  TkvExpSetFont ExpSetFont;
  TkvExpSetStyle ExpSetStyle;
  TkvExpSetPenWidth ExpSetPenWidth;
  TkvExpSetPenMiterLimit ExpSetPenMiterLimit;
  TkvExpSetPenGeometric ExpSetPenGeometric;
  // The export path is on (the simple exporter sets it around DrawRectInt).
  bool IsIterator = false;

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
  // What LoadWarnings answers; written only through AddLoadWarning, emptied by loadFromStream, copied by Assign.
  std::vector<UnicodeString> FLoadWarnings;
  // The drawing routines' own helpers, one class per source (CADImageDraw*.cpp).
  friend class TkvDrawGeometry;
  friend class TkvDrawText;
  friend class TkvDrawInserts;
  friend class TkvDrawFills;
  friend class TkvDrawImages;

  void BindConverterEvents();
  void UnbindConverterEvents();
  // The current layout when it is still one of the document's layouts; nil otherwise.
  TkvDXFLayout* LiveCurrentLayout() const;
  void SetCurrentLayoutField(TkvDXFLayout* ALayout);
  // Applies the extents of ALayout's box (or of the paper with UsePlotSetting).
  void ApplyLayoutExtents(TkvDXFLayout* ALayout);
  // A layout's rotation, or the identity.
  static const TFMatrix& RotationOf(const TkvDXFLayout* ALayout);

  // The renderer's own steps (see the sources).
  static int EntityProcOf(void* ASelf, TkvDXFEntity* AEntity);
  static int FinishEntityOf(void* ASelf, TkvDXFEntity* AEntity);
  static void AddBoxPointOf(void* ASelf, const TFPoint& APoint);
  void AddBoxPoint(const TFPoint& APoint);
  // Iterates the current layout with the picture's two procedures (the document's record is the picture's), within
  // a walk of DrawInsertVisits.
  void IterateLayout();
  void ClearMatricesForDraw();
  // Canvas drawing is on: a canvas, and the selection mode is not "matrix only".
  bool CanvasDrawing() const;
  // The selection matrix realized for drawing, with the current entity registered.
  TkvSelectionMatrix* MatrixFor(TkvDXFEntity* AEntity);
  void PixelOf(const TFPoint& APoint, gfx::Point& APixel) const;
  void OneMorePixel(std::vector<gfx::Point>& APoints, std::vector<int>& ACounts) const;
  void CollectArcSnapPoints(TkvDXFEntity* AEntity);
  // The millimetres a "colour=millimetres" line gives the current pen colour; false when no line matches.
  bool ColorLineWeight(double& AMillimetres) const;

  // The target of the current draw (not owned; kept after the draw for the stretch mode).
  gfx::Canvas* FCanvas = nullptr;
  gfx::Rect FDrawRect;
  gfx::Rect FIRect;
  gfx::Point FIPoints[8];
  int FIndex = 0;
  bool FReady = false;
  bool FIterating = false;
  TkvSelectionMode FEntityMode = smDisabled;
  gfx::Point FPixel{-1, -1};
  TColor FPixelColor = 0;
  TColor FColorPen = 0;
  TColor FColorBrush = 0;
  TColor FColorFont = 0;
  int FPenWidth = 0;
  uint64_t FEntityHandle = 0;
  TkvLines* FEntityLines = nullptr;
  TFPoint FDxyz;
  TFPoint FSnapLastPoint;
  bool FConverting = false;
  bool FExportToDXFMode = false;
  TkvDXFEntity* FOnComplexEntity = nullptr;
  std::vector<TkvDXFEntity*> FXrefStack;
  TkvCanvasParams FCanvasParams;
  std::optional<gfx::Region> FClipRegion;
  // The export path's kept clip region and its saved copies (the stack exists only during DrawRectInt).
  std::optional<gfx::Region> FClipRgn;
  std::optional<std::vector<std::optional<gfx::Region>>> FSaveDC;
  std::vector<gfx::Point> FPoly;
  std::vector<gfx::Point> FIntPoints;
  std::vector<gfx::Point> FDotsPoints;
  std::vector<int> FCounts;
  std::vector<int> F2Counts;
  std::vector<int> F3Counts;
  std::unique_ptr<TFPointList> FDottedSingPts;
  std::unique_ptr<TkvSelectionMatrix> FSelectionMatrix;
  std::unique_ptr<TkvSnapMatrix> FSnapMatrix;
  TkvCADImage* FSelectionModeSource = nullptr;
  TObjectSnapState FObjectSnapMask;
  TkvDXFEntity* FSnapEntity = nullptr;
  bool FSnapOnlyIterate = false;
  // The viewports and clip inserts being drawn, innermost last; emptied when a draw ends.
  std::vector<TkvViewPortDrawState> FViewPortStates;
  std::vector<TkvInsertClipState> FInsertClips;
  // The pattern fills being tiled, innermost last: a pattern met again inside its own tile is not tiled again.
  std::vector<const TkvCADStylePattern*> FTiledPatterns;
  // Releases what begin routines left open (their ends did not run: a draw that raised).
  void ReleaseDrawStates();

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
