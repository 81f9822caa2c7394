#include "dwg-read/kvRSCoder.h"

#include <algorithm>

void TkvRSCoder::Init(const std::array<uint8_t, 8>& APoly, int AErrors, int ASymbolSize)
{
  if (ASymbolSize != 8) throw EkvRSCoderError("Block size error");
  if (AErrors < 1 || AErrors > MaxErrors) throw EkvRSCoderError("The number of errors cannot be more than 8");
  FErr = AErrors;
  FPSize = 2 * AErrors;
  FDSize = BlockSize - FPSize;

  // alpha^i for i = 0 .. 254 by shifting and reducing with the field polynomial; alpha^255 = 1.
  int mask = 1;
  FAlfaTo[8] = 0;
  for (int i = 0; i < 8; ++i) {
    FAlfaTo[i] = mask;
    FIndexOf[mask] = i;
    if (APoly[i]) FAlfaTo[8] ^= mask;
    mask <<= 1;
  }
  FIndexOf[FAlfaTo[8]] = 8;
  mask >>= 1;
  for (int i = 9; i < BlockSize; ++i) {
    if (FAlfaTo[i - 1] >= mask)
      FAlfaTo[i] = FAlfaTo[8] ^ ((FAlfaTo[i - 1] ^ mask) << 1);
    else
      FAlfaTo[i] = FAlfaTo[i - 1] << 1;
    FIndexOf[FAlfaTo[i]] = i;
  }
  FIndexOf[0] = -1;
  FAlfaTo[BlockSize] = 1;

  FMod255.resize(512 * AErrors + 256);
  for (size_t i = 0; i < FMod255.size(); ++i) FMod255[i] = static_cast<uint8_t>(i % 255);

  // g(x) = (x + alpha^1)(x + alpha^2) ... (x + alpha^2t), kept in index form.
  std::vector<int> g(FPSize + 1, 0);
  g[0] = 1;
  for (int i = 1; i <= FPSize; ++i) {
    for (int j = i; j > 0; --j) g[j] = g[j - 1] ^ Mul(g[j], FAlfaTo[i]);
    g[0] = Mul(g[0], FAlfaTo[i]);
  }
  FGPoly.assign(FPSize + 1, 0);
  for (int i = 0; i <= FPSize; ++i) FGPoly[i] = FIndexOf[g[i]];
}

int TkvRSCoder::Decode(uint8_t* ABlock) const
{
  if (FPSize == 0) return -1;
  // Syndromes S_i = r(alpha^i), i = 1 .. 2t.
  std::array<int, 2 * MaxErrors + 1> s{};
  bool clean = true;
  for (int i = 1; i <= FPSize; ++i) {
    int sum = 0;
    for (int j = 0; j < BlockSize; ++j)
      if (ABlock[j]) sum ^= FAlfaTo[Mod255(FIndexOf[ABlock[j]] + i * j)];
    s[i] = sum;
    if (sum) clean = false;
  }
  if (clean) return 0;

  // Berlekamp-Massey: the shortest locator C(x) with C(x) S(x) free of terms x^L .. x^(2t-1).
  std::array<int, 2 * MaxErrors + 2> c{}, b{}, t{};
  c[0] = 1;
  b[0] = 1;
  int l = 0, m = 1, lastDiscrepancy = 1;
  for (int n = 0; n < FPSize; ++n) {
    int d = s[n + 1];
    for (int i = 1; i <= l; ++i) d ^= Mul(c[i], s[n + 1 - i]);
    if (d == 0) {
      ++m;
      continue;
    }
    const int factor = Div(d, lastDiscrepancy);
    t = c;
    for (int i = 0; i + m <= FPSize + 1; ++i) c[i + m] ^= Mul(factor, b[i]);
    if (2 * l <= n) {
      l = n + 1 - l;
      b = t;
      lastDiscrepancy = d;
      m = 1;
    } else {
      ++m;
    }
  }
  int degree = 0;
  for (int i = 0; i <= FPSize; ++i)
    if (c[i]) degree = i;
  if (l > FErr || degree != l) return -1;

  // Chien search: an error at position j makes alpha^-j a root of C.
  std::array<int, MaxErrors> positions{};
  int roots = 0;
  for (int j = 0; j < BlockSize; ++j) {
    int sum = 0;
    for (int i = 0; i <= l; ++i)
      if (c[i]) sum ^= FAlfaTo[Mod255(FIndexOf[c[i]] + i * (BlockSize - j))];
    if (sum == 0) {
      if (roots == FErr) return -1;
      positions[roots++] = j;
    }
  }
  if (roots != l) return -1;

  // Error evaluator Omega(x) = S(x) C(x) mod x^2t with S(x) = S_1 + S_2 x + ...; the value at position j is
  // Omega(X^-1) / C'(X^-1) with X = alpha^j (first root alpha^1).
  std::array<int, 2 * MaxErrors> omega{};
  for (int i = 0; i < FPSize; ++i) {
    int sum = 0;
    for (int k = 0; k <= std::min(i, l); ++k) sum ^= Mul(c[k], s[i - k + 1]);
    omega[i] = sum;
  }
  for (int r = 0; r < roots; ++r) {
    const int inverse = Mod255(BlockSize - positions[r]);  // log of X^-1
    int num = 0;
    for (int i = 0; i < FPSize; ++i)
      if (omega[i]) num ^= FAlfaTo[Mod255(FIndexOf[omega[i]] + i * inverse)];
    int den = 0;
    for (int i = 1; i <= l; i += 2)
      if (c[i]) den ^= FAlfaTo[Mod255(FIndexOf[c[i]] + (i - 1) * inverse)];
    if (den == 0) return -1;
    ABlock[positions[r]] ^= static_cast<uint8_t>(Div(num, den));
  }
  return roots;
}

int64_t DecodeInterleavedRS(uint8_t* ADest, const uint8_t* ASrc, int64_t ADestSize, const TkvRSCoder& ACoder,
                            int64_t AFactor, int64_t ASrcSize)
{
  if (AFactor <= 0 || ADestSize <= 0 || ASrcSize <= 0) return 0;
  uint8_t block[TkvRSCoder::BlockSize];
  int64_t written = 0;
  for (int64_t b = 0; b < AFactor && b < ASrcSize && written < ADestSize; ++b) {
    // The last byte of block b lies at b + 254 * factor.
    if (AFactor > (ASrcSize - 1 - b) / (TkvRSCoder::BlockSize - 1)) break;
    for (int i = 0; i < TkvRSCoder::BlockSize; ++i) block[i] = ASrc[b + i * AFactor];
    if (ACoder.Decode(block) < 0) throw EkvRSCoderError(SRSDecoderError);
    const int64_t n = std::min<int64_t>(ACoder.DSize(), ADestSize - written);
    std::copy(block, block + n, ADest + written);
    written += n;
  }
  return written;
}
