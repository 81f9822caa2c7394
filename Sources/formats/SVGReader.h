// The SVG picture (`TkvSVGImage`, also for gzip-compressed SVGZ) and its reader (`TsvgReader`, `TsvgReaderZip`).
//
// The reader parses the file with the library's XML parser, reads the style sheets first, then walks the element tree
// and turns each element it knows into an SVG entity (SVGEntities.h) in the model layout: "svg" into a group fitted to
// its size, "g", "a" and "symbol" into groups, the shapes, "use" into copies of other entities; "defs" go into the
// definitions group, which is drawn only through uses. Other elements (title, desc, metadata, and for now path, text,
// gradients, patterns and images) are skipped with everything inside them.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "formats/SVGEntities.h"
#include "foundation/kvXMLParser.h"
#include "picture/CADImage.h"

KV_DECLARE_EXCEPTION(EsvgParsedError, Exception);
KV_DECLARE_EXCEPTION(EsvgLoadError, Exception);

class TsvgReader {
public:
  TsvgReader(TkvDXFConverter& AConverter, plat::TStream& AStream);
  virtual ~TsvgReader();
  TsvgReader(const TsvgReader&) = delete;
  TsvgReader& operator=(const TsvgReader&) = delete;

  // Parses and builds. A failure of the parser raises EsvgParsedError "Parsing error", one while building
  // EsvgLoadError "Loading error" (what was built stays).
  virtual void ReadFile();

  // Called now and then with the number of elements built and the number counted.
  void SetOnProgress(std::function<void(int, int)> AValue) { FOnProgress = std::move(AValue); }
  // Answers true once loading is to stop; the walk then skips every further element.
  void SetStopQuery(std::function<bool()> AValue) { FStopQuery = std::move(AValue); }

  TkvDXFConverter& Conv() const { return FConv; }
  TkvSVGGroup* Defs() const { return FDefs; }
  // The user units of a length text on an axis (0 horizontal, 1 vertical, 2 neither) at a font size.
  double LengthOf(std::u16string_view AText, int AAxis, double AFontSize) const;
  // The declarations of the style rule of that selector (the first in sorted order); nullptr when none.
  const UnicodeString* StyleRule(const UnicodeString& ASelector) const;
  // The first clip lists registered under that id; nullptr when none.
  const std::vector<TkvSVGGroup::TClipList>* ClipList(const UnicodeString& AID) const;
  // The folder relative image files are looked for in (the SVG file's); none: relative names find nothing.
  void SetBaseFolder(const std::filesystem::path& AValue) { FBaseFolder = AValue; }
  // Images wait until MaxImages of them exist; then all of them, and every later one at once, become bitmaps.
  void KeepImage(TkvSVGImageEnt& AImage);
  int ImagesKept() const { return FImagesKept; }
  static constexpr int MaxImages = 1024;

  // Whether a reference was left unresolved by the building pass.
  bool PendingReferences() const { return FSVGReload; }

  // How deep SVG elements may nest; deeper ones are skipped.
  static constexpr int MaxElementDepth = 256;

protected:
  // The source; a compressed reader points it at the unpacked bytes while it reads them.
  plat::TStream* FStream;

private:
  friend class TsvgElementReader;
  void ReadDocument(TkvParser& AParser);
  void CountAndReadStyles(TkvNodeSample* ANode, bool ACount, int ADepth);
  void ReadNode(TkvSVGContainer* AParent, TkvNodeSample* ANode, int ADepth);
  void ResolvePendingReferences();
  void ProgressStep();
  bool Stopped() const { return FStopQuery && FStopQuery(); }

  TkvDXFConverter& FConv;
  TkvSVGGroup* FDefs = nullptr;
  std::set<std::pair<UnicodeString, UnicodeString>> FStyles;
  std::multimap<UnicodeString, std::vector<TkvSVGGroup::TClipList>> FClipLists;
  std::optional<TF2DPoint> FSVGSize;
  // The screen's size in pixels (the platform's screen setting): what percentages measure before the outermost
  // "svg" element gives a size.
  TF2DPoint FScreenSize;
  std::filesystem::path FBaseFolder;
  int FImagesKept = 0;
  bool FSVGReload = false;
  bool FCounting = false;
  int FNodesCounter = 0, FNodesDone = 0, FNodesReported = 0, FNodesStep = 1;
  std::function<void(int, int)> FOnProgress;
  std::function<bool()> FStopQuery;
};

// A gzip-compressed source: unpacked first; one that does not unpack gives an empty drawing.
class TsvgReaderZip : public TsvgReader {
public:
  using TsvgReader::TsvgReader;
  void ReadFile() override;
};

class TkvSVGImage : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()

  // The standard tables, no SHX fonts, "STANDARD" on Arial.
  TkvSVGImage();

  // Reads SVG, or SVGZ when the stream starts with the two gzip bytes. An empty stream gives an empty drawing.
  void loadFromStream(plat::TStream& AStream) override;
  void StopLoading() override;

protected:
  // Stroke widths are user units: the pen is the width scaled like the drawing (insert scales included), unless the
  // nearest SVG entity asks for a non-scaling stroke.
  void SetEntityPenWidth(TkvDXFEntity* AEntity) override;
  // A group with a view box is clipped to it, one with clip points to their polygon (several polygons by the
  // even-odd rule, so that overlaps cancel out); the clip ends with the group.
  int DrawEntity(TkvDXFEntity* AEntity) override;
  int FinishEntity(TkvDXFEntity* AEntity) override;

private:
  std::atomic<bool> FStopped{false};
  // The clipped groups being drawn, with the saved canvas state of each.
  std::vector<std::pair<TkvDXFEntity*, int>> FClips;
};

// Registers the picture ("svg", "svgz", "SVG image"; clipboard "Corvane SVG Image"), the document's extensions and the
// SVG entity classes; unregisters the picture.
void RegisterSVGReader();
void UnregisterSVGReader();
