/*
 * Maps file extensions and clipboard format numbers to factories that make empty pictures. Loading
 * a file picks the factory by extension, then lets the new picture read the file itself. Both
 * tables share one mutex, taken shared by lookups and exclusively by changes.
 */
#include "platform/gfx/GraphicRegistry.h"

#include <algorithm>
#include <mutex>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterGraphic.h"

namespace gfx {

namespace {

std::string Normalized(std::string ext) {
  // One leading dot is dropped and case is folded, so ".JPG" and "jpg" both become "jpg", the form
  // stored and compared.
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  return UnicodeToUtf8(LowerCase(Utf8ToUnicode(ext)));
}

}  // namespace

GraphicRegistry& GraphicRegistry::Instance() {
  static GraphicRegistry instance;
  return instance;
}

GraphicRegistry::GraphicRegistry() {
  registerFileFormat<Bitmap>("bmp", u"Bitmaps");
  registerFileFormat<PngGraphic>("png", u"Portable Network Graphics");
  for (const char* ext : {"jpg", "jpeg", "jpe", "jfif"}) registerFileFormat<JpegGraphic>(ext, u"JPEG Image File");
}

void GraphicRegistry::registerFileFormat(const std::string& extension, const UnicodeString& description,
                                         std::type_index graphicClass, Factory factory) {
  std::string ext = Normalized(extension);
  std::unique_lock lock(FMutex);
  // A repeated extension replaces its earlier entry and moves to the end of the list, which can
  // change the answer of extensionOf().
  std::erase_if(FFormats, [&](const Format& f) { return f.extension == ext; });
  FFormats.push_back(Format{ext, description, graphicClass, std::move(factory)});
}

// Clears the class from both tables under one lock; clipboard names keep their numbers.
void GraphicRegistry::unregisterGraphicClass(std::type_index graphicClass) {
  std::unique_lock lock(FMutex);
  std::erase_if(FFormats, [&](const Format& f) { return f.graphicClass == graphicClass; });
  std::erase_if(FClipboard, [&](const auto& kv) { return kv.second.first == graphicClass; });
}

std::unique_ptr<Graphic> GraphicRegistry::create(const std::string& extension) const {
  std::string ext = Normalized(extension);
  // The factory is copied out and run after the lock is released, so one that calls back into the
  // registry does not deadlock on FMutex.
  Factory f;
  {
    std::shared_lock lock(FMutex);
    for (const Format& fmt : FFormats)
      if (fmt.extension == ext) f = fmt.factory;
  }
  return f ? f() : nullptr;
}

bool GraphicRegistry::hasExtension(const std::string& extension) const {
  std::string ext = Normalized(extension);
  std::shared_lock lock(FMutex);
  return std::any_of(FFormats.begin(), FFormats.end(), [&](const Format& f) { return f.extension == ext; });
}

std::string GraphicRegistry::extensionOf(const Graphic& g) const {
  // The dynamic type must match exactly, and the first entry wins: with the constructor's table a
  // JpegGraphic gives "jpg", not "jpeg".
  std::type_index cls(typeid(g));
  std::shared_lock lock(FMutex);
  for (const Format& f : FFormats)
    if (f.graphicClass == cls) return f.extension;
  return {};
}

std::vector<GraphicRegistry::Format> GraphicRegistry::formats() const {
  std::shared_lock lock(FMutex);
  return FFormats;
}

std::unique_ptr<Graphic> GraphicRegistry::loadFromFile(const std::filesystem::path& file) const {
  std::string ext = file.extension().string();
  std::unique_ptr<Graphic> g = create(ext);
  if (!g) throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
  g->loadFromFile(file);
  return g;
}

unsigned GraphicRegistry::registerClipboardFormat(const UnicodeString& name) {
  std::unique_lock lock(FMutex);
  // Search and insertion share one exclusive lock, so two threads bringing the same new name get
  // one number.
  auto it = FClipboardNames.find(name);
  if (it != FClipboardNames.end()) return it->second;
  unsigned id = FNextClipboardId++;
  FClipboardNames.emplace(name, id);
  return id;
}

void GraphicRegistry::registerClipboardGraphic(unsigned format, std::type_index graphicClass, Factory factory) {
  std::unique_lock lock(FMutex);
  FClipboard.insert_or_assign(format, std::make_pair(graphicClass, std::move(factory)));
}

std::unique_ptr<Graphic> GraphicRegistry::createForClipboardFormat(unsigned format) const {
  Factory f;
  {
    std::shared_lock lock(FMutex);
    auto it = FClipboard.find(format);
    if (it != FClipboard.end()) f = it->second.second;
  }
  return f ? f() : nullptr;
}

bool GraphicRegistry::supportsClipboardFormat(unsigned format) const {
  std::shared_lock lock(FMutex);
  return FClipboard.count(format) != 0;
}

}  // namespace gfx
