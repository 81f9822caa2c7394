// The picture of Computer Graphics Metafiles (binary and clear-text encodings).
//
// Every picture of the metafile becomes a layout; the picture's VDC space becomes a clipped block reference (its
// block named "CGM" and a hexadecimal number) and the primitives become lines, polylines, circles, arcs, ellipses,
// curve polygons and hatches, texts and MTEXT, images and flat entities (seismic traces) in that block, or in the
// block of the open clip rectangle's reference inside it.
#pragma once

#include <memory>

#include "picture/CADImage.h"

class TkvCGMPictureBuilder;

class TkvCGMImage : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()

  // The standard tables, no SHX fonts, stretching off, "STANDARD" on Arial.
  TkvCGMImage();
  ~TkvCGMImage() override;

  // Reads the metafile: binary when the first element other than no-ops is BEGIN METAFILE, clear text otherwise. A
  // failure inside the metafile keeps what was built, does not raise, sets Error and adds a load warning (so the
  // picture's loadIncomplete tells whoever holds it: image definitions, external references).
  void loadFromStream(plat::TStream& AStream) override;
  // Ends the element loop of a running load before its next element.
  void StopLoading() override;

  // The last load stopped on an exception or a read error of the decoder (what was built stays).
  bool Error() const { return FError; }
  // The drawing picture's Assign; a copy of a CGM picture shares its drawing and so its Error.
  void Assign(const TkvCADImage& ASource) override;
  // The name BEGIN METAFILE gave.
  const UnicodeString& MetafileName() const { return FMetafileName; }

protected:
  // Line weights are VDC widths: the pen is the weight scaled like the drawing (insert scales included).
  void SetEntityPenWidth(TkvDXFEntity* AEntity) override;

private:
  friend class TkvCGMPictureBuilder;
  TkvCGMPictureBuilder* FBuilder = nullptr;
  bool FError = false;
  UnicodeString FMetafileName;
  // The number after "CGM" in the name of the next picture block.
  unsigned FBlockCounter = 0;
};

// Registers the picture with the picture registry ("cgm", "CGM image"), the clipboard ("Corvane CGM Image") and the
// document's extension registry; unregisters it.
void RegisterCGMReader();
void UnregisterCGMReader();
