// A test double of a drawing picture for the external-reference tests, and helpers that write its files.
//
// TTestDrawingPictureDouble "reads" a small text file, one instruction per line, into its document the way a reader
// would (objects added, then the after-load passes):
//   "xref <path>"        an external-reference block with that path and an insert of it in model space
//   "box x1 y1 x2 y2"    a model-space entity with that box
//   "layer <name>"       a layer
//   "fail"               the load raises gfx::EInvalidGraphic
//   "warn <text>"        a load warning (the drawing loaded in part)
// A copy (Assign) builds the same drawing from the same text, with its external-reference blocks left unresolved
// (as a real copy takes the loaded model over instead of loading its references again).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "document/DXFConv.h"

namespace xtest {

class TTestDrawingPictureDouble : public TkvCADImage {
public:
  KV_DECLARE_CLASS()

  // Loads by file name (the file-name part), counted across all instances.
  static std::map<std::string, int>& LoadCounts();
  // Runs inside every load from a file, before the drawing is built.
  static std::function<void(TTestDrawingPictureDouble&)>& OnLoad();

  void draw(gfx::Canvas&, const gfx::Rect&) const override {}
  int width() const override { return 1; }
  int height() const override { return 1; }
  void loadFromStream(plat::TStream& AIn) override;
  void saveToStream(plat::TStream&) const override {}
  std::unique_ptr<gfx::Graphic> clone() const override;
  bool assignTo(gfx::Graphic& ADest) const override;

  const std::string& Text() const { return FText; }

private:
  void Build(const std::string& AText, bool AResolveXrefs);

  std::string FText;
};

// Registers the double for ".dwg" and ".dxf" (and unregisters it) for the life of the object.
class TScopedDoubleRegistration {
public:
  TScopedDoubleRegistration();
  ~TScopedDoubleRegistration();
  TScopedDoubleRegistration(const TScopedDoubleRegistration&) = delete;
  TScopedDoubleRegistration& operator=(const TScopedDoubleRegistration&) = delete;
};

// Writes AText into AFile (folders made as needed).
void WriteDrawing(const std::filesystem::path& AFile, const std::string& AText);
// Number of entities a document's model-space iteration reports, by kind.
std::map<TkvCADEntities, int> IterateKinds(TkvDXFConverter* ADocument);

}  // namespace xtest
