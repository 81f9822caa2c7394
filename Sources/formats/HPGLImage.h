// The picture of plot files: HP-GL, HP-GL/2, PCL with embedded HP-GL/2 and PCL raster graphics, and print spool files
// that carry them (18 extensions). A gzip stream is unpacked first; the reader (formats/HPGLReader.h) fills the
// picture's document, whose drawing is in millimetres; the picture sizes itself in hundredths of a millimetre.
#pragma once

#include "formats/HPGLReader.h"
#include "picture/CADImage.h"

// The document of a plot file: 17 numbered line types ("LType_001" ...) and the text style "STANDARD" on Courier.
class TkvHPGLConverter : public TkvDXFConverter {
public:
  KV_DECLARE_CLASS()

  TkvHPGLConverter() = default;
  explicit TkvHPGLConverter(const TkvConverterParams& AParams) : TkvDXFConverter(AParams) {}

  // The inherited step; no SHX fonts; the standard sections, the 17 line types and "STANDARD" on "Courier New"
  // ("cour.ttf", which the font layer substitutes).
  void AfterCreate() override;
  // A running read stops at its next command.
  void StopLoading() override;

  TkvHPGLReader* Reader() const { return FHPGLReader; }
  void SetReader(TkvHPGLReader* AReader) { FHPGLReader = AReader; }

private:
  TkvHPGLReader* FHPGLReader = nullptr;
};

// The dash patterns of the 17 line types, in millimetres (0 a dot, negative a gap).
const std::vector<double>& HPGLLineTypePattern(int AIndex);
constexpr int kvHPGLLineTypeCount = 17;

class TkvHPGLImage : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()

  // The page 8128 x 10160 plotter units, the size 21000 x 29200 hundredths of a millimetre.
  TkvHPGLImage();

  // Unpacks a gzip stream first, reads the plot, sets the layouts' plot windows and the size. A stream of fewer than
  // two bytes raises the stream's read error.
  void loadFromStream(plat::TStream& AStream) override;
  void Assign(const TkvCADImage& ASource) override;
  TObjectPtr<TkvDXFConverter> CreateConverter() const override;
  void ApplyExtents(const TFRect& ABox) override;
  TFPoint CommonToInternalUnits(const TFPoint& APoint) const override { return ConvertMMToHPGLSteps(APoint); }
  TFPoint InternalToCommonUnits(const TFPoint& APoint) const override { return ConvertHPGLStepsToMM(APoint); }
  TkvMeasurement Measurement() const override;
  // Plot pen widths grow with the zoom: the width in millimetres times the draw scale and the millimetre-to-pixel
  // factor.
  void ScaleLineWidth(double& AWidth) const override;
  void SetDefaultViewModePlotSettings() override;

  // A point of the current layout's box in drawing units to the picture's millimetres, and back.
  TFPoint ConvertHPGLStepsToMM(const TFPoint& APoint) const;
  TFPoint ConvertMMToHPGLSteps(const TFPoint& APoint) const;

  int MMWidth() const { return FMMWidth < 0 ? -FMMWidth : FMMWidth; }
  int MMHeight() const { return FMMHeight < 0 ? -FMMHeight : FMMHeight; }
  bool UsePSInstruction() const { return FUsePSInstr; }
  void SetUsePSInstruction(bool AValue);
  // The page size the last read left: plotter units, or inches after a PS command.
  const TFPoint& Page() const { return FPage; }
  // A parameter of the last read failed to convert (its command was abandoned).
  bool Error() const { return FError; }

private:
  void UpdateSize();

  TFPoint FPage{kvHPGLDefaultPageX, kvHPGLDefaultPageY, 0};
  int FMMWidth = 21000;
  int FMMHeight = 29200;
  bool FPageInches = false;
  bool FUsePSInstr = false;
  bool FError = false;
};

// Registers the picture for its 18 extensions ("HPGL/2 image") with the picture registry, its clipboard format
// ("Corvane HPGL Image") and the document's extension registry; unregisters it.
void RegisterHPGLReader();
void UnregisterHPGLReader();
// The 18 extensions, in registration order.
const std::vector<const char*>& HPGLExtensions();
