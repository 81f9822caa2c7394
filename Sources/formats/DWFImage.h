// The DWF picture: a classic DWF (a bare W2D stream of version 0.55 or older) or a DWF package (a ZIP archive whose
// manifest lists sheets of W2D or W3D data), each sheet one layout.
#pragma once

#include "formats/W2DParser.h"
#include "picture/CADImage.h"

class TkvDXFLayout;
struct TkvEPlotSection;

class TkvDWFImage : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()

  TkvDWFImage() = default;

  // Replaces the drawing by the DWF's sheets. A package without W2D or W3D sheets raises gfx::EInvalidGraphic "There
  // are no W2D files in this DWF package"; an archive that cannot be read EkvUnzipFile. A sheet that cannot be
  // unpacked ("Invalid DWF data") or that its parser finds damaged keeps its layout with what was read of it, becomes
  // one of the LoadWarnings, and the other sheets load; when no sheet loads, the first sheet's error is raised. A
  // damaged classic DWF raises its parser's exception.
  void loadFromStream(plat::TStream& AStream) override;
  // Line widths are a quarter of the stored value.
  void ScaleLineWidth(double& AWidth) const override { AWidth *= 0.25; }

private:
  void ParseSheet(TwxdParser& AParser, TkvDXFLayout* ALayout, plat::TStream& AData);

  double FCoef = 1.0;
  int FPercent = 0;
  int64_t FSize = 0;
};

// A classic DWF: "(DWF V" and a version (five characters, read without regard to the locale) of at most 0.55. The
// position is the same afterwards.
bool IsClassicDWF(plat::TStream& AStream);

// Registers the picture with the picture registry ("dwf" and "dwfx", "DWF image") and the clipboard ("DWF Image");
// DWF is not a document extension. Unregisters it.
void RegisterDWFReader();
void UnregisterDWFReader();
