// TkvBitmap::Rotate: quarter turns of the rows, one copy routine per pixel size.
#include <cstring>
#include <functional>
#include <type_traits>

#include "foundation/kvBitmap.h"

namespace {

// Where new row i (counted from the bottom, as the rows are stored) takes its pixels from: the source pixel of new
// pixel x is (FirstX + x * StepX + i * RowStepX, FirstY + x * StepY + i * RowStepY), in stored coordinates.
struct TRotateWalk {
  int64_t FirstX, FirstY, StepX, StepY, RowStepX, RowStepY;
};

TRotateWalk WalkOf(int AQuarters, int64_t AWidth, int64_t AHeight) {
  switch (AQuarters) {
    case 1:  // new row i: source column width - 1 - i, from the bottom source row upwards
      return {AWidth - 1, 0, 0, 1, -1, 0};
    case 3:  // new row i: source column i, from the top source row downwards
      return {0, AHeight - 1, 0, -1, 1, 0};
    default:  // new row i: source row height - 1 - i, from its last pixel to its first
      return {AWidth - 1, AHeight - 1, -1, 0, 0, -1};
  }
}

// Pixels of 1 and 4 bits keep their bit and nibble positions: the most significant bits are the leftmost pixel.
template <int Bits>
struct TSubBytePixels {
  static constexpr int PerByte = 8 / Bits;
  static constexpr unsigned Mask = (1u << Bits) - 1;
  static unsigned Get(const uint8_t* ARow, int64_t x) {
    return (ARow[x / PerByte] >> ((PerByte - 1 - x % PerByte) * Bits)) & Mask;
  }
  // The target rows start cleared.
  static void Put(uint8_t* ARow, int64_t x, unsigned v) {
    ARow[x / PerByte] |= static_cast<uint8_t>(v << ((PerByte - 1 - x % PerByte) * Bits));
  }
};

template <class TCopyRow>
void WalkRows(const TRotateWalk& AWalk, int64_t ANewHeight, const std::function<void()>& ABeforeRow,
              TCopyRow ACopyRow) {
  for (int64_t i = 0; i < ANewHeight; ++i) {
    if (ABeforeRow) ABeforeRow();
    ACopyRow(i, AWalk.FirstX + i * AWalk.RowStepX, AWalk.FirstY + i * AWalk.RowStepY);
  }
}

}  // namespace

void TkvBitmap::Rotate(int AAngle) {
  if (empty()) return;
  const int q = ((AAngle / 90) % 4 + 4) % 4;
  if (q == 0) return;
  const int bits = kvBitmapBitsOf(FPixelFormat);
  const int64_t w = FWidth, h = FHeight;
  const int64_t nw = q == 2 ? w : h, nh = q == 2 ? h : w;
  const std::size_t srcRow = static_cast<std::size_t>(RowSize());
  const std::size_t dstRow = static_cast<std::size_t>(gfx::DibRowSize(nw, bits));
  const uint64_t bytes = static_cast<uint64_t>(dstRow) * static_cast<uint64_t>(nh);
  if (bytes > kvMaxBitmapBytes) throw gfx::EInvalidGraphic("Bitmap is too large");

  // The turned rows go into a new image; an image shared with other bitmaps stays as it is for them.
  std::vector<uint8_t> rows(static_cast<std::size_t>(bytes), 0);
  const uint8_t* src = FImg->Data();
  const TRotateWalk walk = WalkOf(q, w, h);
  std::function<void()> beforeRow;
  if (FOnRotate) beforeRow = [this] { FOnRotate(*this); };
  auto sourceRow = [&](int64_t y) { return src + static_cast<std::size_t>(y) * srcRow; };

  if (bits < 8) {
    auto copy = [&](auto pixels) {
      using P = decltype(pixels);
      WalkRows(walk, nh, beforeRow, [&](int64_t i, int64_t x0, int64_t y0) {
        uint8_t* out = rows.data() + static_cast<std::size_t>(i) * dstRow;
        int64_t x = x0, y = y0;
        for (int64_t k = 0; k < nw; ++k, x += walk.StepX, y += walk.StepY) P::Put(out, k, P::Get(sourceRow(y), x));
      });
    };
    if (bits == 1)
      copy(TSubBytePixels<1>{});
    else
      copy(TSubBytePixels<4>{});
  } else {
    auto copy = [&](auto size) {
      constexpr std::size_t Size = decltype(size)::value;
      WalkRows(walk, nh, beforeRow, [&](int64_t i, int64_t x0, int64_t y0) {
        uint8_t* out = rows.data() + static_cast<std::size_t>(i) * dstRow;
        // Offsets into the source rows: along a source row backwards (half turn), else along a column.
        const std::ptrdiff_t step = walk.StepY == 0 ? -static_cast<std::ptrdiff_t>(Size)
                                                    : static_cast<std::ptrdiff_t>(srcRow) * walk.StepY;
        std::ptrdiff_t at = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y0) * srcRow +
                                                        static_cast<std::size_t>(x0) * Size);
        for (int64_t k = 0; k < nw; ++k, out += Size, at += step) std::memcpy(out, src + at, Size);
      });
    };
    switch (bits) {
      case 8: copy(std::integral_constant<std::size_t, 1>{}); break;
      case 16: copy(std::integral_constant<std::size_t, 2>{}); break;
      case 24: copy(std::integral_constant<std::size_t, 3>{}); break;
      default: copy(std::integral_constant<std::size_t, 4>{}); break;
    }
  }

  auto img = std::make_shared<TkvBitmapImage>();
  img->FInfo = std::make_unique<TkvBitmapInfo>(*FImg->Info());
  img->FInfo->biWidth = static_cast<int32_t>(nw);
  img->FInfo->biHeight = static_cast<int32_t>(nh);
  img->FData = std::move(rows);
  FImg = std::move(img);
  FWidth = static_cast<uint16_t>(nw);
  FHeight = static_cast<uint16_t>(nh);
  changed();
}
