// The DWG picture: TkvDWGImage, the picture class through which every DWG, DWT and GP2 file is loaded (converted by
// the user or referred to by a drawing as an external reference), and TkvDWGConverter, the document it makes for
// itself. The load reads the six-byte version identifier, refuses the identifiers this library does not read, runs
// the reader of the version and finishes the picture: units, entity order, viewport numbering, view twist, extents.
//
// A preview-only load (LoadPreviewFromFile) reads the BMP thumbnail of an R13-and-later file and nothing else when
// the file has one: the picture then holds only the bitmap, draws it and reports its size. The switch is per thread
// (GetLoadPreviewOnly), so a preview-only load on one thread never changes a load on another, and the loader of
// external references clears it around a nested load.
//
// Ownership: the picture holds one reference to its document; the document owns the preview bitmap. Each load makes
// one reader, runs it once and frees it. StopLoading may be called from another thread: it only sets an atomic flag
// that the reader's loops read.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "foundation/kvBitmap.h"
#include "picture/CADImage.h"

class TkvDWGConverter : public TkvDXFConverter {
public:
  KV_DECLARE_CLASS()

  TkvDWGConverter() = default;
  explicit TkvDWGConverter(const TkvConverterParams& AParams) : TkvDXFConverter(AParams) {}

  // The identifier's version; an unsupported identifier raises EdwgError: "Unsupported old DWG version ID:" or
  // "Unsupported new DWG version ID:", a blank and the six characters in double quotes; from AC1032 on (R2018 and
  // later) the release and the remedy follow.
  int CheckVersion(const AnsiString& AId, TkvDWGVersion& AVersion) override;
  // The inherited step, then the standard sections (InitializeSectionsBegin).
  void AfterCreate() override;
  // The inherited step, and the running read stops at its next object.
  void StopLoading() override;

  bool Stopped() const { return FStopped.load(std::memory_order_relaxed); }
  std::atomic<bool>& StopFlag() { return FStopped; }
  // The thumbnail loaded in place of the drawing; nil otherwise.
  TkvBitmap* Preview() const { return FImage.get(); }
  void SetPreview(std::unique_ptr<TkvBitmap> AValue) { FImage = std::move(AValue); }

private:
  std::unique_ptr<TkvBitmap> FImage;
  std::atomic<bool> FStopped{false};
};

class TkvDWGImage : public TkvImageWithHandles {
public:
  KV_DECLARE_CLASS()

  // A picture of a new TkvDWGConverter that checks handles.
  TkvDWGImage();

  // With a preview the picture is that bitmap: drawn stretched into the rectangle, its size, never empty.
  void draw(gfx::Canvas& ACanvas, const gfx::Rect& ARect) const override;
  int width() const override;
  int height() const override;
  bool empty() const override;
  // Loads the drawing (see the source for the steps); raises on failure, leaving the document as far as the reader
  // got.
  void loadFromStream(plat::TStream& AStream) override;
  // From a DWG picture with a preview: this picture's document takes a copy of the preview (the drawing is not
  // copied). Otherwise the inherited Assign.
  void Assign(const TkvCADImage& ASource) override;
  // A new TkvDWGConverter of the picture's parameters (the picture takes the registered clipboard format when it is
  // made).
  TObjectPtr<TkvDXFConverter> CreateConverter() const override;
  bool HasHandles() const override { return true; }

  // Loads only the thumbnail when the file has one (the preview-only switch of the thread is on for the load and
  // put back afterwards, also when the load fails).
  void LoadPreviewFromFile(const UnicodeString& AFileName);
  // The document's preview; nil when there is none.
  TkvBitmap* Preview() const;
  TkvDWGConverter* DWGConverter() const;
  // LoadWarnings (the picture base's) holds what the last load tolerated: a page or an optional section of a
  // container left out, a section that could not be read whole with the objects that depend on it, a file shorter
  // than its header states. The drawing loaded, but not all of it; empty after a whole load.
};

// The clipboard format "Corvane DWG Image" (registered on first use).
unsigned DWGClipboardFormat();
// Start-up of the DWG reading module: "dwg" ("AutoCAD DWG"), "dwt" ("AutoCAD DWT") and "gp2" ("AutoCAD DWG") in the
// picture registry and the document's extension registry, the clipboard format, and the containers of R2004 and
// later. Calling it again changes nothing.
void RegisterDWGReader();
// Shutdown: the picture class leaves both registries.
void UnregisterDWGReader();
