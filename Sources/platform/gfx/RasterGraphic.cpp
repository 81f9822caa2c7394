/*
 * Turns PNG, JPEG and BMP bytes into bitmaps, and bitmaps or canvases into PNG, for the picture
 * classes at the end. Decoding goes from the leading bytes to one decoder per format, each of
 * which checks the size in the header before it allocates pixels and throws on bad data. PNG
 * passes through libpng's one-struct interface, while JPEG runs as a fixed series of steps,
 * create, read header, start, read rows, each a function that turns a library error into a false
 * result. A PNG picture also remembers a single transparent colour found in the raw chunks, and a
 * JPEG picture keeps its encoded bytes so that saving returns them unchanged.
 */
#include "platform/gfx/RasterGraphic.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "platform/RuntimeLibrary.h"
#include "platform/gfx/BmpIO.h"
#include "platform/gfx/CairoRuntime.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/RasterCanvas.h"

namespace gfx {

namespace {

// 512 * 1,048,576 = 536,870,912 bytes, handed to ReadStreamBytes as the limit for one picture.
constexpr std::int64_t kMaxPictureFileBytes = std::int64_t{512} << 20;

// Only a view: the string must outlive the span and stay unmodified while it is in use.
std::span<const std::uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// libpng and libjpeg, loaded on the first image read or written (see platform/RuntimeLibrary.h).
#define QV_PNG_ENTRIES(X) \
  X(png_, image_begin_read_from_memory) X(png_, image_finish_read) X(png_, image_free) X(png_, image_write_to_memory)
#define QV_JPEG_ENTRIES(X)                                                                                    \
  X(jpeg_, CreateDecompress) X(jpeg_, destroy_decompress) X(jpeg_, finish_decompress) X(jpeg_, mem_src)        \
  X(jpeg_, read_header) X(jpeg_, read_scanlines) X(jpeg_, start_decompress) X(jpeg_, std_error)

// A library function must be named in the lists above before it can be called here. Png() and
// Jpeg() give the loaded tables, whose members drop the prefix, so Api.image_free is
// png_image_free.
QV_RUNTIME_TABLE(TPngApi, QV_PNG_ENTRIES, Png)
QV_RUNTIME_TABLE(TJpegApi, QV_JPEG_ENTRIES, Jpeg)
QV_RUNTIME_LOADER(TPngApi, QV_PNG_ENTRIES, Png, "libpng16.so.16", "libpng")
QV_RUNTIME_LOADER(TJpegApi, QV_JPEG_ENTRIES, Jpeg, "libjpeg.so.62", "libjpeg")

// --- PNG through libpng's simplified interface, which keeps its error jumps inside the library.

struct PngImage {
  const TPngApi& Api;  // loaded first: an image whose library is missing is never made
  png_image image;
  // libpng expects a zeroed struct with the version filled in before the first call.
  PngImage() : Api(Png()) {
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
  }
  // Frees what a read or write left behind, also when an exception leaves the function half way;
  // freeing an image that holds nothing is harmless.
  ~PngImage() { Api.image_free(&image); }
};

// --- JPEG: the error manager jumps back into the small functions below, whose frames hold nothing with a
// destructor; the caller owns the decompressor and destroys it on every path.

struct JpegError {
  // Must stay the first member: the callbacks receive a pointer to pub and cast it to JpegError.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

constexpr int kMaxJpegScans = 1000;

// libjpeg requires that error_exit does not return. The text is formatted before the jump, so the
// caller can put it into its exception.
void JpegErrorExit(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}

// Replaces libjpeg's default, which prints warnings to stderr.
void JpegOutputMessage(j_common_ptr) {}

// Called by libjpeg while it works. A progressive file may carry very many scans, each costing a
// pass over the image, so the work stops as an ordinary decode error once the scan number goes
// above kMaxJpegScans.
void JpegProgress(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (c->is_decompressor && d->input_scan_number > kMaxJpegScans) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    std::snprintf(e->message, sizeof e->message, "too many scans");
    std::longjmp(e->jump, 1);
  }
}

// Each step arms the jump buffer anew, because a jump into a function that has already returned is
// undefined. An error inside the library comes back through setjmp as a nonzero value, and the
// step returns false with err->message filled in.
bool JpegCreate(jpeg_decompress_struct* ci, JpegError* err) {
  if (setjmp(err->jump)) return false;
  Jpeg().CreateDecompress(ci, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  return true;
}

bool JpegReadHeader(jpeg_decompress_struct* ci, JpegError* err, const unsigned char* data, unsigned long size) {
  if (setjmp(err->jump)) return false;
  Jpeg().mem_src(ci, data, size);
  Jpeg().read_header(ci, TRUE);
  return true;
}

bool JpegStart(jpeg_decompress_struct* ci, JpegError* err) {
  if (setjmp(err->jump)) return false;
  // libjpeg converts YCCK to CMYK but neither of them to RGB, so these files are delivered as four
  // components and turned into RGB by JpegReadRows. The output format has to be chosen before
  // start_decompress.
  bool cmyk = ci->jpeg_color_space == JCS_CMYK || ci->jpeg_color_space == JCS_YCCK;
  ci->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  Jpeg().start_decompress(ci);
  return true;
}

// Rows into 0xAARRGGBB pixels; CMYK data is taken as the inverted form Adobe writes.
bool JpegReadRows(jpeg_decompress_struct* ci, JpegError* err, unsigned char* rowBuffer, unsigned char* pixels,
                  std::ptrdiff_t stride) {
  if (setjmp(err->jump)) return false;
  while (ci->output_scanline < ci->output_height) {
    JSAMPROW row = rowBuffer;
    // Taken before the read, since read_scanlines advances output_scanline.
    unsigned y = ci->output_scanline;
    if (Jpeg().read_scanlines(ci, &row, 1) != 1) break;
    auto* out = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
    for (unsigned x = 0; x < ci->output_width; ++x) {
      const unsigned char* p = rowBuffer + static_cast<std::size_t>(x) * ci->output_components;
      unsigned r, g, b;
      // The inverted values act as brightness, so each ink is simply scaled by black: 200 with a
      // black value of 128 gives 200 * 128 / 255 = 100.
      if (ci->out_color_space == JCS_CMYK) {
        r = p[0] * p[3] / 255;
        g = p[1] * p[3] / 255;
        b = p[2] * p[3] / 255;
      } else {
        r = p[0], g = p[1], b = p[2];
      }
      out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  Jpeg().finish_decompress(ci);
  return true;
}

// Cairo stores colours multiplied by alpha, PNG stores them plain. Adding a / 2 rounds to nearest:
// a channel of 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. Alpha 0 returns early because it
// cannot be divided by, and the cap at 255 catches channels larger than their alpha.
std::uint32_t Unpremultiplied(std::uint32_t p) {
  unsigned a = p >> 24;
  if (a == 255 || a == 0) return a == 0 ? 0 : p;
  auto u = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
  return (a << 24) | (u((p >> 16) & 0xFF) << 16) | (u((p >> 8) & 0xFF) << 8) | u(p & 0xFF);
}

std::vector<std::uint8_t> EncodePngPixels(const unsigned char* data, int stride, int w, int h) {
  if (w <= 0 || h <= 0) throw EInvalidGraphicOperation("Cannot write an empty picture");
  // Packed without row padding, which is what the row stride of 0 in the write calls below tells
  // libpng.
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    auto* in = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) rows[static_cast<std::size_t>(y) * w + x] = Unpremultiplied(in[x]);
  }
  PngImage img;
  img.image.width = static_cast<png_uint_32>(w);
  img.image.height = static_cast<png_uint_32>(h);
  img.image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB in little-endian memory
  png_alloc_size_t size = 0;
  // Without a buffer this call only works out the size; the second one writes. That call also
  // stores the length really used in size, and the vector is cut to it.
  if (!img.Api.image_write_to_memory(&img.image, nullptr, &size, 0, rows.data(), 0, nullptr))
    throw plat::EWriteError(std::string("PNG write error: ") + img.image.message);
  std::vector<std::uint8_t> out(size);
  if (!img.Api.image_write_to_memory(&img.image, out.data(), &size, 0, rows.data(), 0, nullptr))
    throw plat::EWriteError(std::string("PNG write error: ") + img.image.message);
  out.resize(size);
  return out;
}

void WriteFile(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& file) {
  plat::TFileStream out(file, plat::fmCreate);
  out.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  out.Close();
}

}  // namespace

Bitmap DecodePng(std::span<const std::uint8_t> data) {
  PngImage img;
  if (!img.Api.image_begin_read_from_memory(&img.image, data.data(), data.size()))
    throw EInvalidGraphic(std::string("PNG image is not valid: ") + img.image.message);
  // Only the header has been read so far, so an oversized image is refused before its pixels are
  // allocated.
  CheckBitmapSize(img.image.width, img.image.height);
  img.image.format = PNG_FORMAT_BGRA;
  Bitmap bmp(static_cast<int>(img.image.width), static_cast<int>(img.image.height), pf32bit);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(img.image.width) * img.image.height);
  // A stride of 0 means tightly packed rows, matching the width * y offsets in the loop below.
  if (!img.Api.image_finish_read(&img.image, nullptr, pixels.data(), 0, nullptr))
    throw EInvalidGraphic(std::string("PNG image is not valid: ") + img.image.message);
  for (int y = 0; y < bmp.height(); ++y) bmp.setRowPixelsARGB(y, pixels.data() + static_cast<std::size_t>(y) * bmp.width());
  return bmp;
}

Bitmap DecodeJpeg(std::span<const std::uint8_t> data) {
  jpeg_decompress_struct ci;
  JpegError err;
  std::memset(&ci, 0, sizeof ci);
  // The error manager must be in place before JpegCreate, as creation itself can fail.
  // CreateDecompress then clears the rest of the struct but keeps err, so the progress hook and
  // the memory limit can only be set after it.
  ci.err = Jpeg().std_error(&err.pub);
  err.pub.error_exit = JpegErrorExit;
  err.pub.output_message = JpegOutputMessage;
  err.message[0] = 0;
  if (!JpegCreate(&ci, &err)) throw EInvalidGraphic(std::string("JPEG error: ") + err.message);
  // Declared once creation has succeeded, so each later throw, and the normal return, releases the
  // decompressor.
  struct Destroy {
    jpeg_decompress_struct* c;
    ~Destroy() { Jpeg().destroy_decompress(c); }
  } guard{&ci};
  jpeg_progress_mgr progress{};
  progress.progress_monitor = JpegProgress;
  ci.progress = &progress;
  ci.mem->max_memory_to_use = 512L << 20;
  if (!JpegReadHeader(&ci, &err, data.data(), static_cast<unsigned long>(data.size())))
    throw EInvalidGraphic(std::string("JPEG error: ") + err.message);
  CheckBitmapSize(ci.image_width, ci.image_height);
  if (!JpegStart(&ci, &err)) throw EInvalidGraphic(std::string("JPEG error: ") + err.message);
  int w = static_cast<int>(ci.output_width), h = static_cast<int>(ci.output_height);
  CheckBitmapSize(w, h);
  Bitmap bmp(w, h, pf24bit);
  // output_components is known only after JpegStart: 3 for RGB, 4 for CMYK.
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * static_cast<std::size_t>(ci.output_components));
  // Direct access to a Cairo surface needs a flush before the pixels are touched and a dirty mark
  // after they are written.
  Cairo().surface_flush(bmp.surface());
  if (!JpegReadRows(&ci, &err, row.data(), Cairo().image_surface_get_data(bmp.surface()),
                    Cairo().image_surface_get_stride(bmp.surface())))
    throw EInvalidGraphic(std::string("JPEG error: ") + err.message);
  bmp.markDirty();
  return bmp;
}

Bitmap DecodeImage(std::span<const std::uint8_t> data) {
  static constexpr std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length tests come first in each line, so short or empty input falls through to the
  // exception without being read past its end.
  if (data.size() >= 8 && std::equal(png, png + 8, data.begin())) return DecodePng(data);
  if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return DecodeJpeg(data);
  if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') return DibToBitmap(ReadBmp(data));
  throw EInvalidGraphic("Unknown picture data");
}

std::vector<std::uint8_t> EncodePng(const Bitmap& bitmap) {
  if (bitmap.empty()) throw EInvalidGraphicOperation("Cannot write an empty picture");
  Cairo().surface_flush(bitmap.surface());
  return EncodePngPixels(Cairo().image_surface_get_data(bitmap.surface()), Cairo().image_surface_get_stride(bitmap.surface()),
                         bitmap.width(), bitmap.height());
}

// The encoding is finished before the file is created, so a picture that cannot be encoded leaves
// an existing file alone.
void WritePng(const Bitmap& bitmap, const std::filesystem::path& file) { WriteFile(EncodePng(bitmap), file); }

void WritePng(const RasterCanvas& canvas, const std::filesystem::path& file) {
  cairo_surface_t* s = canvas.surface();
  Cairo().surface_flush(s);
  bool opaque = Cairo().image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
  std::vector<std::uint8_t> bytes;
  // In an RGB24 surface the top byte is unused and may hold anything. Read as alpha it would spoil
  // the colours, so the pixels are copied with alpha forced to 255, which Unpremultiplied passes
  // through unchanged.
  if (opaque) {
    Bitmap copy(canvas.width(), canvas.height());
    for (int y = 0; y < canvas.height(); ++y) {
      auto* in = reinterpret_cast<const std::uint32_t*>(Cairo().image_surface_get_data(s) +
                                                        static_cast<std::ptrdiff_t>(y) * Cairo().image_surface_get_stride(s));
      std::uint32_t* out = copy.scanLine(y);
      for (int x = 0; x < canvas.width(); ++x) out[x] = 0xFF000000u | in[x];
    }
    copy.markDirty();
    bytes = EncodePng(copy);
  } else {
    bytes = EncodePngPixels(Cairo().image_surface_get_data(s), Cairo().image_surface_get_stride(s), canvas.width(),
                            canvas.height());
  }
  WriteFile(bytes, file);
}

// --- the picture classes

void RasterGraphic::draw(Canvas& canvas, const Rect& r) const {
  if (empty() || r.isEmpty()) return;
  Graphics g(canvas);
  // The half offset makes r's edges fall on pixel boundaries.
  g.setPixelOffsetMode(PixelOffsetModeHalf);
  g.setInterpolationMode(canvas.stretchBltMode() == sbmHalftone ? InterpolationModeBilinear
                                                                : InterpolationModeNearestNeighbor);
  g.drawImage(&FBitmap, GpRect{r.left, r.top, r.width(), r.height()});
}

bool RasterGraphic::assignTo(Graphic& dest) const {
  if (auto* b = dynamic_cast<Bitmap*>(&dest)) {
    *b = FBitmap;
    return true;
  }
  // False tells the caller that only a Bitmap can take this picture.
  return false;
}

void PngGraphic::assign(const Graphic& source) {
  if (auto* p = dynamic_cast<const PngGraphic*>(&source)) {
    // Assigning a picture to itself skips the copy but still reports a change below.
    if (p != this) *this = *p;
  } else if (auto* b = dynamic_cast<const Bitmap*>(&source)) {
    FBitmap = *b;
  } else {
    return Graphic::assign(source);
  }
  changed();
}

void PngGraphic::loadFromStream(plat::TStream& in) {
  const std::string bytes = ReadStreamBytes(in, kMaxPictureFileBytes);
  // Decoding into the member comes after the whole stream is read; if it throws, the previous
  // picture remains.
  FBitmap = DecodePng(AsBytes(bytes));
  // Read from the file's bytes, since in the decoded pixels the colour has already become plain
  // alpha.
  FTransparentColor = PngTransparentColor(AsBytes(bytes));
  changed();
}

namespace {

// The bit depths PNG allows for a colour type (0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha).
bool ValidPngBitDepth(int colorType, int bitDepth) {
  switch (colorType) {
    case 0: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case 2: case 4: case 6: return bitDepth == 8 || bitDepth == 16;
    default: return false;
  }
}

}  // namespace

// Walks the chunks up to the image data and returns the colour that tRNS marks as fully
// transparent, as 0x00BBGGRR: pure red is 0x0000FF. Nothing is returned for a file without such a
// colour, with a chunk running past the end, or with a colour type that has its own alpha channel.
std::optional<TColor> PngTransparentColor(std::span<const std::uint8_t> data) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (data.size() < 8 || std::memcmp(data.data(), kSignature, 8) != 0) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) | (std::uint32_t(data[at + 2]) << 8) |
           data[at + 3];
  };
  int colorType = -1, bitDepth = 8;
  std::span<const std::uint8_t> palette;
  // Samples of tRNS are in the image's bit depth: scale them to 8 bits.
  auto level = [&](std::uint32_t v) -> std::uint32_t {
    if (bitDepth == 16) return v >> 8;
    if (bitDepth >= 8) return v & 0xFF;
    // Depth 2 has a maximum of 3, so a sample of 2 becomes 2 * 255 / 3 = 170.
    const std::uint32_t max = (1u << bitDepth) - 1;
    return (v & max) * 255 / max;
  };
  std::size_t pos = 8;
  // A chunk takes 12 bytes besides its data: length, type and checksum, four each. This condition
  // also keeps the subtraction in the length check below from wrapping round.
  while (pos + 12 <= data.size()) {
    const std::uint32_t len = be32(pos);
    if (len > data.size() - pos - 12) return std::nullopt;
    const std::span<const std::uint8_t> chunk = data.subspan(pos + 8, len);
    const std::string type(reinterpret_cast<const char*>(data.data() + pos + 4), 4);
    if (type == "IHDR" && len >= 13) {
      bitDepth = chunk[8];
      colorType = chunk[9];
      // Also guarantees a depth of at least 1, without which level would divide by zero.
      if (!ValidPngBitDepth(colorType, bitDepth)) return std::nullopt;  // a damaged header: no image, no colour
    } else if (type == "PLTE") {
      palette = chunk;
    } else if (type == "tRNS") {
      if (colorType == 0 && len >= 2) {
        const std::uint32_t g = level((std::uint32_t(chunk[0]) << 8) | chunk[1]);
        return g | (g << 8) | (g << 16);
      }
      if (colorType == 2 && len >= 6) {
        const std::uint32_t r = level((std::uint32_t(chunk[0]) << 8) | chunk[1]);
        const std::uint32_t g = level((std::uint32_t(chunk[2]) << 8) | chunk[3]);
        const std::uint32_t b = level((std::uint32_t(chunk[4]) << 8) | chunk[5]);
        return r | (g << 8) | (b << 16);
      }
      if (colorType == 3) {
        // Each tRNS byte is the alpha of the palette entry with the same index. The first entry
        // with alpha 0 wins and partly transparent ones are passed over; without an earlier PLTE
        // the palette is empty and the loop does not run.
        for (std::size_t i = 0; i < len && 3 * i + 2 < palette.size(); ++i)
          if (chunk[i] == 0) return palette[3 * i] | (palette[3 * i + 1] << 8) | (palette[3 * i + 2] << 16);
      }
      return std::nullopt;
    } else if (type == "IDAT" || type == "IEND") {
      break;  // transparency comes before the image data
    }
    pos += 12 + std::size_t(len);
  }
  return std::nullopt;
}

void PngGraphic::saveToStream(plat::TStream& out) const {
  std::vector<std::uint8_t> bytes = EncodePng(FBitmap);
  out.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void JpegGraphic::assign(const Graphic& source) {
  if (auto* j = dynamic_cast<const JpegGraphic*>(&source)) {
    if (j != this) *this = *j;
    changed();
    return;
  }
  Graphic::assign(source);
}

void JpegGraphic::loadFromStream(plat::TStream& in) {
  std::string bytes = ReadStreamBytes(in, kMaxPictureFileBytes);
  // Both members change only after a successful decode, so FData and FBitmap keep describing the
  // same picture.
  FBitmap = DecodeJpeg(AsBytes(bytes));
  FData.assign(bytes.begin(), bytes.end());
  changed();
}

// Writes the bytes as they were loaded, so saving costs no quality. A picture without encoded data
// cannot be saved, as there is no JPEG encoder here.
void JpegGraphic::saveToStream(plat::TStream& out) const {
  if (FData.empty()) throw EInvalidGraphicOperation("Cannot write an empty picture");
  out.WriteBuffer(FData.data(), static_cast<std::int64_t>(FData.size()));
}

}  // namespace gfx
