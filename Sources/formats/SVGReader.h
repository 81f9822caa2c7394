// The SVG picture (`TkvSVGImage`, also for gzip-compressed SVGZ) and its reader (`TsvgReader`, `TsvgReaderZip`).
//
// The reader parses the file with the library's XML parser, reads the style sheets first, then walks the element tree
// and turns each element it knows into an SVG entity (SVGEntities.h) in the model layout: "svg" into a group fitted to
// its size, "g", "a" and "symbol" into groups, the shapes, "use" into copies of other entities; "defs" go into the
// definitions group, which is drawn only through uses. Gradients and patterns become fill styles of the document
// (`TkvSVGConverter`), registered under their ids. Text elements become runs of text (SVGText.h). Other elements (title,
// desc, metadata) are skipped with everything inside them.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "entities/DXFConvFills.h"
#include "formats/SVGEntities.h"
#include "foundation/kvXMLParser.h"
#include "picture/CADImage.h"

KV_DECLARE_EXCEPTION(EsvgParsedError, Exception);

// The document of an SVG picture: the standard document, and the gradient and pattern fill styles of the drawing by
// id. The styles are shared by the fills that use them and live as long as the document.
class TkvSVGConverter : public TkvDXFConverter {
public:
  KV_DECLARE_CLASS()

  TkvSVGConverter() = default;
  explicit TkvSVGConverter(const TkvConverterParams& AParams) : TkvDXFConverter(AParams) {}

  // Stores AStyle under AName when the name is new or stands without a style; otherwise AStyle is freed and the
  // present style answered. A nil AStyle marks the name as looked for and not found.
  TkvCADStyleFill* RegisterFillStyle(const UnicodeString& AName, std::unique_ptr<TkvCADStyleFill> AStyle);
  // Whether the name is registered (with or without a style), and its style (nil without one).
  bool HasFillStyleName(const UnicodeString& AName) const { return FFillStyles.count(AName) > 0; }
  TkvCADStyleFill* FillStyle(const UnicodeString& AName) const;
  int FillStyleCount() const { return static_cast<int>(FFillStyles.size()); }
  // Frees every style (a new load starts with none; run before the document is emptied).
  void ClearFillStyles();

protected:
  // The styles go first, while the sections are whole: pattern content takes its blocks out of BLOCKS as it goes,
  // and fills keep their styles as references only.
  void PrepareDestroy() override;

private:
  std::map<UnicodeString, std::unique_ptr<TkvCADStyleFill>> FFillStyles;
};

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
  // What the number of a length text is multiplied by for the measure the text names.
  double LengthFactor(std::u16string_view AText, int AAxis, double AFontSize) const;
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

  // The fill style registered under a name; a name not registered yet whose element is a gradient builds that
  // gradient first. Nil when there is none (also for documents other than TkvSVGConverter).
  TkvCADStyleFill* FindFillStyle(const UnicodeString& AName);
  // Registers a style under its name (see TkvSVGConverter::RegisterFillStyle); nil without an SVG document.
  TkvCADStyleFill* RegisterFillStyle(const UnicodeString& AName, std::unique_ptr<TkvCADStyleFill> AStyle);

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
  // The parsed document while it is built (gradients named before they stand are looked up in it).
  TkvParser* FParser = nullptr;
  // Gradients being built through references, one inside the other.
  int FStyleDepth = 0;
  // The groups of text elements being built, each with the point and offset of the text: where a span that
  // follows no run starts.
  std::map<const TkvSVGContainer*, std::pair<TF2DPoint, TF2DPoint>> FTextStarts;
  // The groups of text elements whose next run follows a blank: it begins with a space.
  std::set<const TkvSVGContainer*> FTextSpaces;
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
  TObjectPtr<TkvDXFConverter> CreateConverter() const override;

  // Reads SVG, or SVGZ when the stream starts with the two gzip bytes. An empty stream, or one shorter than "<svg", is refused (EsvgLoadError).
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
  // Polygons and fills take the non-zero winding rule, SVG's default.
  int GetPolyFillMode() const override { return 2; }

  // A text under a matrix that turns X backwards or Y upwards is drawn as glyph outlines, as are those the base
  // draws so.
  bool TextAsOutline(const TkvDXFText& AText, const TkvCADIterate& AParams) const override;

public:
  // The entity's own colour; when it has none (no paint, nothing given, by layer: codes that the general routines
  // would read as index 7, by layer and by block), the first colour of the inserts around it, outwards, or black.
  // Black gives the default drawing colour, white the background colour, and in black drawing mode every colour the
  // default one; the transparency in the top byte stays.
  TColor GetEntityColor(TkvDXFEntity* AEntity, TkvDXFInsert* AInsert) const override;

private:
  std::atomic<bool> FStopped{false};
  // The clipped groups being drawn, with the saved canvas state of each.
  std::vector<std::pair<TkvDXFEntity*, int>> FClips;
};

// Registers the picture ("svg", "svgz", "SVG image"; clipboard "Corvane SVG Image"), the document's extensions and the
// SVG entity classes; unregisters the picture.
void RegisterSVGReader();
void UnregisterSVGReader();
