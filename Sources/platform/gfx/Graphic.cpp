/*
 * Implements what picture classes have in common: the transparency flag, the observer calls,
 * assignment and file transfer. The file functions open a stream and pass it to the virtual stream
 * functions, which the concrete picture supplies. Assignment is handed to the source, whose
 * assignTo() refuses unless overridden.
 */
#include "platform/gfx/Graphic.h"


namespace gfx {

Graphic::Graphic() = default;
Graphic::~Graphic() = default;

// Copies carry the picture, not the observers.
Graphic::Graphic(const Graphic& o) : FTransparent(o.FTransparent) {}
// The target keeps its own handlers, and they are not called.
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
  // Without this, assigning a picture to itself would raise whenever its assignTo() refuses.
  if (&source == this) return;
  if (!source.assignTo(*this)) throw EInvalidGraphicOperation("Cannot assign a picture of another kind");
}

bool Graphic::assignTo(Graphic&) const { return false; }

void Graphic::loadFromFile(const std::filesystem::path& file) {
  plat::TFileStream in(file, plat::fmOpenRead);
  loadFromStream(in);
}

void Graphic::saveToFile(const std::filesystem::path& file) const {
  plat::TFileStream out(file, plat::fmCreate);
  saveToStream(out);
  out.Close();
}

void Graphic::changed() {
  if (FOnChange) FOnChange(*this);
}

void Graphic::progress(ProgressStage stage, int percent, bool redrawNow, const Rect& r,
                       const UnicodeString& message) {
  if (FOnProgress) FOnProgress(*this, stage, percent, redrawNow, r, message);
}

std::string ReadStreamBytes(plat::TStream& in, std::int64_t limit) {
  // A negative remainder counts as empty, and the limit is tested before the buffer is allocated.
  std::int64_t n = std::max<std::int64_t>(0, in.Remaining());
  if (n > limit) throw EInvalidGraphic("Picture data is too large");
  std::string data(static_cast<std::size_t>(n), '\0');
  in.ReadBuffer(data.data(), n);
  return data;
}

}  // namespace gfx
