// gfx::Graphic: a picture that draws itself onto a canvas (what the platform's graphic base class is to the
// library): size, transparency, load and save, assignment, and the change and progress notifications.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "foundation/kvSysUtils.h"
#include "platform/Streams.h"
#include "platform/gfx/Types.h"

namespace gfx {

class Canvas;

// A picture file or stream that is damaged, hostile, too large or of the wrong kind.
KV_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
// An operation the picture does not offer (assigning between unrelated kinds, sizing a picture that cannot be).
KV_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);

enum ProgressStage { psStarting, psRunning, psEnding };

// The platform's bitmap pixel formats, in their numbering (0 device ... 8 custom).
enum PixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

class Graphic {
public:
  Graphic();
  virtual ~Graphic();

  // Draws the picture stretched into r.
  virtual void draw(Canvas& canvas, const Rect& r) const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual bool empty() const { return width() <= 0 || height() <= 0; }
  // Sets width and height in one call. Pictures that cannot be sized raise EInvalidGraphicOperation.
  virtual void setSize(int w, int h);

  // The pixel format of a bitmap picture; pfCustom for pictures that are not bitmaps.
  virtual PixelFormat pixelFormat() const { return pfCustom; }

  bool transparent() const { return FTransparent; }
  virtual void setTransparent(bool on);

  // Makes this picture a copy of `source`: the picture's own kinds first, then source.assignTo(*this); otherwise
  // EInvalidGraphicOperation.
  virtual void assign(const Graphic& source);
  // Copies this picture into `dest` when it knows how; false when it does not.
  virtual bool assignTo(Graphic& dest) const;

  // Reads the picture from the stream's position; the stream's own errors pass through.
  virtual void loadFromStream(plat::TStream& in) = 0;
  // True when the last load stopped part-way through the file: what was read is kept, but the picture is not the
  // whole file. Pictures that either load whole or raise answer false.
  virtual bool loadIncomplete() const { return false; }
  // A write that fails raises plat::EWriteError.
  virtual void saveToStream(plat::TStream& out) const = 0;
  void loadFromFile(const std::filesystem::path& file);
  void saveToFile(const std::filesystem::path& file) const;

  virtual std::unique_ptr<Graphic> clone() const = 0;

  // Changed: the picture tells its observer (one handler, as the platform's OnChange).
  using ChangeHandler = std::function<void(const Graphic&)>;
  void setOnChange(ChangeHandler h) { FOnChange = std::move(h); }
  void changed();

  using ProgressHandler = std::function<void(const Graphic&, ProgressStage stage, int percent, bool redrawNow,
                                             const Rect& r, const UnicodeString& message)>;
  void setOnProgress(ProgressHandler h) { FOnProgress = std::move(h); }
  bool hasOnProgress() const { return static_cast<bool>(FOnProgress); }
  void progress(ProgressStage stage, int percent, bool redrawNow, const Rect& r, const UnicodeString& message);

protected:
  Graphic(const Graphic& o);
  Graphic& operator=(const Graphic& o);

private:
  bool FTransparent = false;
  ChangeHandler FOnChange;
  ProgressHandler FOnProgress;
};

// The rest of the stream, refusing more than `limit` bytes (EInvalidGraphic) before reading any.
std::string ReadStreamBytes(plat::TStream& in, std::int64_t limit);

}  // namespace gfx
