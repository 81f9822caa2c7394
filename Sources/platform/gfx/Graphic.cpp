#include "platform/gfx/Graphic.h"

#include <fstream>
#include <istream>
#include <ostream>

namespace gfx {

Graphic::Graphic() = default;
Graphic::~Graphic() = default;

// Copies carry the picture, not the observers.
Graphic::Graphic(const Graphic& o) : FTransparent(o.FTransparent) {}
Graphic& Graphic::operator=(const Graphic& o) {
  FTransparent = o.FTransparent;
  return *this;
}

void Graphic::setSize(int, int) { throw EInvalidGraphicOperation("This picture cannot be resized"); }

void Graphic::setTransparent(bool on) {
  if (on != FTransparent) {
    FTransparent = on;
    changed();
  }
}

void Graphic::assign(const Graphic& source) {
  if (&source == this) return;
  if (!source.assignTo(*this)) throw EInvalidGraphicOperation("Cannot assign a picture of another kind");
}

bool Graphic::assignTo(Graphic&) const { return false; }

void Graphic::loadFromFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw EInvalidGraphic("Cannot open picture file " + file.string());
  loadFromStream(in);
}

void Graphic::saveToFile(const std::filesystem::path& file) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw EWriteError("Cannot create file " + file.string());
  saveToStream(out);
  out.close();
  if (!out) throw EWriteError("Stream write error");
}

void Graphic::changed() {
  if (FOnChange) FOnChange(*this);
}

void Graphic::progress(ProgressStage stage, int percent, bool redrawNow, const Rect& r,
                       const UnicodeString& message) {
  if (FOnProgress) FOnProgress(*this, stage, percent, redrawNow, r, message);
}

std::string ReadStreamBytes(std::istream& in, std::size_t limit) {
  std::string data;
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    std::size_t got = static_cast<std::size_t>(in.gcount());
    if (data.size() + got > limit) throw EInvalidGraphic("Picture data is too large");
    data.append(buf, got);
  }
  if (in.bad()) throw EInvalidGraphic("Stream read error");
  return data;
}

void WriteStreamBytes(std::ostream& out, const void* data, std::size_t size) {
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw EWriteError("Stream write error");
}

}  // namespace gfx
