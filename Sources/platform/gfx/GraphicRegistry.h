// gfx::GraphicRegistry: picture classes by file extension (the platform's picture registry) and by clipboard
// format. Readers register their pictures at start-up; images load through it by the file's extension.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/gfx/Graphic.h"

namespace gfx {

class GraphicRegistry {
public:
  using Factory = std::function<std::unique_ptr<Graphic>()>;

  struct Format {
    std::string extension;  // lower case, without the dot
    UnicodeString description;
    std::type_index graphicClass;
    Factory factory;
  };

  // The process's registry, with BMP, PNG and JPEG (jpg, jpeg, jpe, jfif) registered.
  static GraphicRegistry& Instance();
  GraphicRegistry();

  // A later registration of an extension replaces the earlier one.
  void registerFileFormat(const std::string& extension, const UnicodeString& description, std::type_index graphicClass,
                          Factory factory);
  template <class T>
  void registerFileFormat(const std::string& extension, const UnicodeString& description) {
    registerFileFormat(extension, description, typeid(T), [] { return std::make_unique<T>(); });
  }
  // Removes every extension and clipboard format of the class.
  void unregisterGraphicClass(std::type_index graphicClass);

  // Extensions are matched without regard to case, with or without the dot. Null when unknown.
  std::unique_ptr<Graphic> create(const std::string& extension) const;
  bool hasExtension(const std::string& extension) const;
  // The first extension registered for the class of `g` (no dot), empty when none.
  std::string extensionOf(const Graphic& g) const;
  std::vector<Format> formats() const;

  // Loads a file through the picture class of its extension; an unknown extension raises EInvalidGraphic
  // ("Unknown picture file extension (.xyz)"), a bad file the class's own exception.
  std::unique_ptr<Graphic> loadFromFile(const std::filesystem::path& file) const;

  // Clipboard format identifiers are plain integers: a name gets one (from 0xC000 up) and keeps it.
  unsigned registerClipboardFormat(const UnicodeString& name);
  void registerClipboardGraphic(unsigned format, std::type_index graphicClass, Factory factory);
  std::unique_ptr<Graphic> createForClipboardFormat(unsigned format) const;
  bool supportsClipboardFormat(unsigned format) const;

private:
  mutable std::shared_mutex FMutex;
  std::vector<Format> FFormats;
  std::map<UnicodeString, unsigned> FClipboardNames;
  unsigned FNextClipboardId = 0xC000;
  std::map<unsigned, std::pair<std::type_index, Factory>> FClipboard;
};

}  // namespace gfx
