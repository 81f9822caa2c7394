// The reader of plot files: HP-GL and HP-GL/2 commands, the PCL escapes and job-language lines around them, into a
// plot document (TkvHPGLConverter, formats/HPGLImage.h).
//
// The text is read in place from one byte buffer. Coordinates of the file are plotter units (1/1016 inch, 0.025 mm),
// or user units while scaling (SC) is in force; the drawing is in millimetres. Every page becomes a layout
// "Page%.2d", every pen a layer "Pen %d". Solid outlines are packed into flat polylines and fills into flat hatches,
// one of each per run of equal layer.
//
// Untrusted data: every read stops at the end of the text and moves forward; counts from the file never allocate
// beyond the data left; numbers are parsed without the process locale. A parameter that does not convert abandons its
// command (Error) and reading goes on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/DXFConvDocument.h"
#include "platform/Streams.h"
#include "platform/gfx/Graphic.h"

class TkvHPGLConverter;
class TpclReader;
class TkvFlatPoly;
class TkvFlatHatch;
class TkvCADClipInsert;
class TkvDXFLayout;
class TkvDXFLayer;
class TkvDXFLineType;
class TkvDXFPlotSettings;
class TkvDXFImageEnt;

// Raised inside the reader for a parameter that does not convert; the command loop catches it.
KV_DECLARE_EXCEPTION(EkvHPGLConvertError, Exception);

// The plotter unit in millimetres.
constexpr double kvHPGLStep = 0.025;
// Pens 0 .. kvHPGLMaxPen.
constexpr int kvHPGLMaxPen = 256;
// The page of a plotter after defaults: 8 by 10 inches in plotter units.
constexpr double kvHPGLDefaultPageX = 8128;
constexpr double kvHPGLDefaultPageY = 10160;

struct TkvHPGLPen {
  TColor Color = 0x1FFFFFFF;
  double Width = 0.35;
};

// The default colour of pen N (platform colour values, blue in the high byte).
TColor HPGLDefaultPenColor(int APen);

using TkvHPGLProgressEvent = std::function<void(gfx::ProgressStage AStage, int64_t ADone, int64_t ATotal)>;

class TkvHPGLReader {
public:
  // Attaches to the document (its reader becomes this one); the stream is read by ReadFile (not owned).
  TkvHPGLReader(TkvHPGLConverter& ADocument, plat::TStream* AStream);
  ~TkvHPGLReader();
  TkvHPGLReader(const TkvHPGLReader&) = delete;
  TkvHPGLReader& operator=(const TkvHPGLReader&) = delete;

  // Reads the whole stream into the document.
  void ReadFile();
  // The command loop ends at its next test.
  void StopReading() { FPos = FLimit; }

  void SetUsePSInstr(bool AValue) { FUsePSInstr = AValue; }
  void SetOnProgress(TkvHPGLProgressEvent AEvent) { FOnProgress = std::move(AEvent); }
  // The page size the read left: plotter units, or inches after a PS command.
  const TFPoint& Page() const { return FPage; }
  bool PageInInches() const { return FPageInches; }
  // A parameter of the last command failed to convert.
  bool Error() const { return FError; }
  TpclReader& PCL() { return *FPCLReader; }

  // --- State read by the PCL part and by tests ---------------------------------------------------------------------
  const TFPoint& PenPos() const { return FPenPos; }
  const TFPoint& Scale() const { return FScale; }
  bool Scaling() const { return FScaling; }
  int CurrentPen() const { return FCurPenNum; }
  const TkvHPGLPen& Pen(int AIndex) const { return FHPPens[static_cast<size_t>(AIndex)]; }
  double Shading() const { return FShading; }
  int Rotation() const { return FRotation; }
  const std::vector<std::pair<std::string, std::string>>& PJLSettings() const { return FPJL; }

private:
  friend class TpclReader;

  // --- Input (HPGLReader.cpp) ----------------------------------------------------------------------------------------
  void PrepareInput();
  uint8_t ReadChar();
  void PutBack() { if (FPos > 0) --FPos; }
  bool AtEnd() const { return FPos >= FLimit; }
  void ParsePlotCommands();
  void SkipUnknownCommand();
  void Progress(gfx::ProgressStage AStage);
  // The parameters of a command into FCommandParameters; with AScaled and scaling in force, multiplied alternately by
  // the X and Y factors.
  void ReadParameters(bool AScaled);
  size_t ParamCount() const { return FCommandParameters.size(); }
  double Param(size_t AIndex) const { return FCommandParameters[AIndex]; }

  // --- Plotter state ---------------------------------------------------------------------------------------------
  void SetDefaults();
  TFPoint ScalingOffset() const;
  // From plotter (or user) units to millimetres; APen moves (by ASource when relative, to it otherwise).
  TFPoint TransformPoint(bool ARelative, const TFPoint& ASource, TFPoint& APen) const;
  // The pen moves and the point in millimetres is answered.
  TFPoint MovePen(bool ARelative, const TFPoint& ASource) { return TransformPoint(ARelative, ASource, FPenPos); }
  // The point in millimetres without moving the pen.
  TFPoint PointAt(bool ARelative, const TFPoint& ASource) const
  {
    TFPoint pen = FPenPos;
    return TransformPoint(ARelative, ASource, pen);
  }
  // Millimetres back to plotter (or user) units.
  TFPoint InverseTransform(const TFPoint& AMM) const;
  void ComputeScale();

  // --- Document --------------------------------------------------------------------------------------------------
  // Takes AEntity: pen colour, line type, weight and layer, the after-load step, then the polygon buffer (in polygon
  // mode, APoints giving the outline with its pen-up marks), the flat polyline, the flat hatch, the clip window or
  // the page.
  void AddEntity(TkvDXFEntity* AEntity, const std::vector<TFPoint>* APoints = nullptr);
  bool PlaceEntity(TkvDXFEntity* AEntity, bool AHatch);
  void AddToFlatPoly(TkvDXFEntity* AEntity);
  void AddToFlatHatch(TkvDXFEntity* AEntity);
  TkvDXFEntity* TargetBlock();
  void NewPage();
  void EndPage();
  void CloseHatch() { FHatch = nullptr; }
  void ForgetFlat() { FFlat = nullptr; }
  void SelectPen(int APen);
  TColor PenColor(bool AShaded) const;
  TkvDXFLayer* PenLayer(int APen);
  void FinishClipWindow();
  void OpenClipWindow(const TFRect& ABox);
  void ProcessPJL();
  void ApplyPJLLine(const std::string& ALine);
  void ProcessEscape();
  TkvDXFPlotSettings* PlotSettings();
  // Places a raster image of the PCL part at its cursor (takes AImage); AAdvance receives the cursor's advance
  // factor.
  void PlaceImage(TkvDXFImageEnt* AImage, int AWidth, int AHeight, int AStartMode, const TFPoint& ADestination,
                  double& AAdvance);

  // --- Commands (HPGLCommands.cpp) ---------------------------------------------------------------------------------
  // Carries out one command; false when the command is not one the reader knows.
  bool ExecutePlotCommand(uint16_t ACommand);
  void DoPlot(uint16_t ACommand);
  void DoArc(bool ARelative, double ASweepDeg, const TFPoint& ACentre, bool AScaledSweep);
  void DoArcThree();
  void DoBezier(bool ARelative);
  void DoCircle();
  void DoEdgeRect(bool ARelative);
  void DoFillRect(bool ARelative);
  void DoEdgePolygon();
  void DoFillPolygon();
  void DoPolygonMode();
  void DoPenColor();
  void DoPolylineEncoded();
  void DoInputP1P2();
  void DoScale();
  void DoInputWindow();
  void DoLabel();
  void DoCharPlot();
  void DoBeginPlot();
  void DoComment();
  double TextWidthFactor();
  double TextHeight() const;
  TkvDXFEntity* StandardStyle();
  void AddLWPolyline(const std::vector<TFPoint>& APoints, bool AClosed);
  void AddFilledPolygon(const std::vector<std::vector<TFPoint>>& ABoundaries);

  // --- The polygon buffer --------------------------------------------------------------------------------------------
  struct TkvPolyItem {
    bool Marker = false;
    // Outline points in millimetres; Z 1 for pen-up points.
    std::vector<TFPoint> Points;
  };

  TkvHPGLConverter& FDoc;
  plat::TStream* FStream;
  std::unique_ptr<TpclReader> FPCLReader;
  std::vector<uint8_t> FText;
  size_t FPos = 0, FLimit = 0, FStart = 0;
  std::vector<double> FCommandParameters;
  TkvHPGLProgressEvent FOnProgress;
  int64_t FProgressStep = 0, FProgressNext = 0;

  int FCurPenNum = 1;
  TkvDXFLineType* FLType = nullptr;
  std::string FDrawingName;
  bool FDoScaling = false;
  bool FError = false;
  uint16_t FHPGLCmd = 0;
  uint8_t FLblTerm = 3;
  TFPoint FPage{kvHPGLDefaultPageX, kvHPGLDefaultPageY, 0};
  TFPoint FPenPos{};
  TFPoint FPenPos0{};
  TFPoint FTextPoint{};
  TFPoint FTextPenPos{};
  bool FPenDown = false;
  std::vector<TkvPolyItem> FPolyBuffer;
  bool FPolyMode = false;
  TFPoint FSCCom{1, 1, 1};
  bool FScaling = false;
  TFPoint FScale{1, 1, 1};
  bool FRelative = false;
  int FRotation = 0;
  int FRTLRes = 300;
  float FRTLScale = 1;
  TFPoint FRealP1{}, FRealP2{};
  TFPoint FUserP1{}, FUserP2{};
  TFPoint FArcStart{}, FArcEnd{};
  TkvDXFLayout* FLayout = nullptr;
  int FLayoutNum = 0;
  bool FNextPointUp = false;
  int FHatchIndex = 0;
  float FShading = 1;
  int FTotal = 0;
  float FTextWidth = 0, FTextHeight = 4.057f;
  float FTextRotation = 0;
  float FFrame = 0;
  float FSlant = 0;
  double FMeasure = 1016;
  TkvFlatPoly* FFlat = nullptr;
  TkvFlatHatch* FHatch = nullptr;
  TkvCADClipInsert* FInsert = nullptr;
  TFRect FClipBox{};
  bool FInsertPlaced = false;
  unsigned FBlockCounter = 0;
  std::array<TkvHPGLPen, kvHPGLMaxPen + 1> FHPPens{};
  std::array<TkvDXFLayer*, kvHPGLMaxPen + 1> FLayers{};
  bool FUsePSInstr = false;
  bool FPageInches = false;
  bool FEmpty = true;
  bool FIsPCL = false;
  bool FIsSR = false;
  uint8_t FHAlign = 0;
  std::vector<std::pair<std::string, std::string>> FPJL;
  bool FColorCached = false;
  TColor FCachedColor = 0;
  TkvColorCAD FCachedColorCAD;
  TObjectPtr<TkvDXFPlotSettings> FPlotSettings;
};
