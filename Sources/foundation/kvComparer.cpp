/*
 * Orders values for sorting and searching, and hashes byte runs and texts. The typed comparers
 * reduce each pair to a sign through a few local helpers: an exact order, a tolerant one for
 * floating-point differences, and a saturated difference for signed integers. The pointer versions
 * load the items and hand them to the typed comparer of the same name, so an ordering rule is
 * changed in one place. Hashing is separate: it takes blocks of 12 bytes through a mixing round
 * and finishes the remainder with a closing round. No state is kept between calls.
 */
#include "foundation/kvComparer.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Absolute, not scaled to the operands: for large doubles, whose neighbours lie further apart than
// this, the tolerant comparison becomes an exact one.
constexpr double kCmpEps = 1e-9;

// Takes the difference already computed. Two equal infinities subtract to NaN, which fails both
// tests and so comes out as 0.
int Tolerant(double d)
{
  if (d > kCmpEps) return 1;
  if (d < -kCmpEps) return -1;
  return 0;
}

// Compares instead of subtracting, so unsigned and 64-bit operands can't wrap: 1 and 4294967295
// give -1, where a 32-bit difference would come out as 2.
template <typename T>
int Order(T A, T B)
{
  return A > B ? 1 : (A < B ? -1 : 0);
}

// Clamps rather than truncates, because a cut-off value could lose its sign or become 0: a
// difference of 4294967296 has 32 zero low bits and would read as equal.
int Saturated32(int64_t d)
{
  if (d > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (d < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int>(d);
}

// Items of the lists are stored packed; read them without assuming more alignment than a byte.
template <typename T>
T At(const void* P)
{
  // Copying the bytes allows an item at any address, but needs a T that may be copied as raw
  // bytes.
  T v;
  std::memcpy(&v, P, sizeof v);
  return v;
}

// k must be 1 to 31, since a shift by 32 is undefined; the calls below use 4 to 25.
uint32_t Rot(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

// Stirs one 12-byte block into the state. Each step can be undone, so no earlier input is lost,
// and each uses words the previous one changed; a different order or rotation changes the hash
// values.
void Mix(uint32_t& a, uint32_t& b, uint32_t& c)
{
  a -= c; a ^= Rot(c, 4);  c += b;
  b -= a; b ^= Rot(a, 6);  a += c;
  c -= b; c ^= Rot(b, 8);  b += a;
  a -= c; a ^= Rot(c, 16); c += b;
  b -= a; b ^= Rot(a, 19); a += c;
  c -= b; c ^= Rot(b, 4);  b += a;
}

// Ends on c because c is the word HashBytes returns.
void Final(uint32_t& a, uint32_t& b, uint32_t& c)
{
  c ^= b; c -= Rot(b, 14);
  a ^= c; a -= Rot(c, 11);
  b ^= a; b -= Rot(a, 25);
  c ^= b; c -= Rot(b, 16);
  a ^= c; a -= Rot(c, 4);
  b ^= a; b -= Rot(a, 14);
  c ^= b; c -= Rot(b, 24);
}

// Up to four bytes as a little-endian word, missing bytes as zero.
uint32_t Word(const uint8_t* p, size_t n)
{
  // Built by shifts, so the host's byte order has no effect: bytes 01 02 give 0x0201. Widening
  // before the shift keeps a high fourth byte out of the sign bit of an int.
  uint32_t w = 0;
  for (size_t i = 0; i < n && i < 4; ++i) w |= uint32_t(p[i]) << (8 * i);
  return w;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TkvTypeComparer

int TkvTypeComparer::CmpCardinal(uint32_t A, uint32_t B) { return Order(A, B); }
int TkvTypeComparer::CmpNativUInt(uintptr_t A, uintptr_t B) { return Order(A, B); }
int TkvTypeComparer::CmpPointer(const void* A, const void* B)
{
  return Order(reinterpret_cast<uintptr_t>(A), reinterpret_cast<uintptr_t>(B));
}

int TkvTypeComparer::CmpInteger(int32_t A, int32_t B) { return Saturated32(int64_t(A) - int64_t(B)); }

int TkvTypeComparer::CmpNativInt(intptr_t A, intptr_t B)
{
  intptr_t d;
  // Overflow needs operands of opposite sign, so A < B alone tells which end of the range to
  // answer.
  if (__builtin_sub_overflow(A, B, &d))
    return A < B ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  return Saturated32(static_cast<int64_t>(d));
}

int TkvTypeComparer::CmpInt64(int64_t A, int64_t B) { return Order(A, B); }
int TkvTypeComparer::CmpUInt64(uint64_t A, uint64_t B) { return Order(A, B); }

int TkvTypeComparer::CmpDouble(double A, double B) { return Tolerant(A - B); }
int TkvTypeComparer::CmpFloat(double A, double B) { return Tolerant(A - B); }
// Neighbouring floats around 1 are at least 5.9e-8 apart, so there the tolerance makes no distinct
// values equal; it matters only close to zero.
int TkvTypeComparer::CmpSingle(float A, float B) { return Tolerant(double(A) - double(B)); }

int TkvTypeComparer::CmpFPoint2D(const TFPoint& A, const TFPoint& B)
{
  const int r = Tolerant(A.X - B.X);
  return r != 0 ? r : Tolerant(A.Y - B.Y);
}

int TkvTypeComparer::CmpF2DPoint(const TF2DPoint& A, const TF2DPoint& B)
{
  const int r = Tolerant(A.X - B.X);
  return r != 0 ? r : Tolerant(A.Y - B.Y);
}

int TkvTypeComparer::CmpFPoint(const TFPoint& A, const TFPoint& B)
{
  const int r = CmpFPoint2D(A, B);
  return r != 0 ? r : Tolerant(A.Z - B.Z);
}

int TkvTypeComparer::CmpFPoint2DXnegY(const TFPoint& A, const TFPoint& B)
{
  const int r = -Tolerant(A.X - B.X);
  return r != 0 ? r : Tolerant(A.Y - B.Y);
}

int TkvTypeComparer::CmpFPoint2DXYneg(const TFPoint& A, const TFPoint& B)
{
  const int r = Tolerant(A.X - B.X);
  return r != 0 ? r : -Tolerant(A.Y - B.Y);
}

// Negating the combined result reverses both axes, as whichever axis decided has its sign flipped;
// the result is -1, 0 or 1, so the negation can't overflow.
int TkvTypeComparer::CmpFPoint2DXnegYneg(const TFPoint& A, const TFPoint& B) { return -CmpFPoint2D(A, B); }

int TkvTypeComparer::CmpFPointByX(const TFPoint& A, const TFPoint& B) { return Tolerant(A.X - B.X); }
int TkvTypeComparer::CmpFPointByY(const TFPoint& A, const TFPoint& B) { return Tolerant(A.Y - B.Y); }

int TkvTypeComparer::CmpF2DPointByX(const TF2DPoint& A, const TF2DPoint& B) { return Order(A.X, B.X); }
int TkvTypeComparer::CmpF2DPointByY(const TF2DPoint& A, const TF2DPoint& B) { return Order(A.Y, B.Y); }
int TkvTypeComparer::CmpF2DPointByYX(const TF2DPoint& A, const TF2DPoint& B)
{
  const int r = Order(A.Y, B.Y);
  return r != 0 ? r : Order(A.X, B.X);
}

int TkvTypeComparer::CmpHashItem(const TkvHashItem& A, const TkvHashItem& B) { return Order(A.HashCode, B.HashCode); }

int TkvTypeComparer::CmpColorCAD(const TkvColorCAD& A, const TkvColorCAD& B)
{
  if (A.Active != B.Active) return A.Active == acRGBColor ? 1 : -1;
  return Order(A.Color, B.Color);
}

int TkvTypeComparer::CmpStr(std::u16string_view A, std::u16string_view B, bool ACaseSensitivity)
{
  const int r = CompareText(A, B);
  if (r != 0 || !ACaseSensitivity) return r;
  // Reached only for texts equal without case: "abc" against "ABC" is positive here, as 0x61 is
  // above 0x41.
  return A.compare(B);
}

double TkvTypeComparer::NearestDouble(double A, double B) { return std::fabs(A - B); }
// The tolerance applies to the squared distance, so points up to about 3.2e-5 apart give 0.
double TkvTypeComparer::NearestFPoint(const TFPoint& A, const TFPoint& B) { return PointDistanceAbove(A, B, kCmpEps); }

// ---------------------------------------------------------------------------------------------------------------
// TkvPointerTypeComparer

#define KV_POINTER_CMP(Name, Type)                                                   \
  int TkvPointerTypeComparer::Name(void*, const void* A, const void* B)              \
  {                                                                                  \
    return TkvTypeComparer::Name(At<Type>(A), At<Type>(B));                          \
  }

// The type given here must be the stored item type, as it sets how many bytes At reads.
KV_POINTER_CMP(CmpCardinal, uint32_t)
KV_POINTER_CMP(CmpNativUInt, uintptr_t)
KV_POINTER_CMP(CmpPointer, const void*)
KV_POINTER_CMP(CmpInteger, int32_t)
KV_POINTER_CMP(CmpNativInt, intptr_t)
KV_POINTER_CMP(CmpInt64, int64_t)
KV_POINTER_CMP(CmpUInt64, uint64_t)
KV_POINTER_CMP(CmpDouble, double)
KV_POINTER_CMP(CmpFloat, double)
KV_POINTER_CMP(CmpSingle, float)
KV_POINTER_CMP(CmpFPoint2D, TFPoint)
KV_POINTER_CMP(CmpF2DPoint, TF2DPoint)
KV_POINTER_CMP(CmpFPoint, TFPoint)
KV_POINTER_CMP(CmpFPoint2DXnegY, TFPoint)
KV_POINTER_CMP(CmpFPoint2DXYneg, TFPoint)
KV_POINTER_CMP(CmpFPoint2DXnegYneg, TFPoint)
KV_POINTER_CMP(CmpFPointByX, TFPoint)
KV_POINTER_CMP(CmpFPointByY, TFPoint)
KV_POINTER_CMP(CmpF2DPointByX, TF2DPoint)
KV_POINTER_CMP(CmpF2DPointByY, TF2DPoint)
KV_POINTER_CMP(CmpF2DPointByYX, TF2DPoint)
#undef KV_POINTER_CMP

int TkvPointerTypeComparer::CmpHashItem(void*, const void* A, const void* B)
{
  // Read in place, not through At, so A and B must point at properly aligned items; CmpColorCAD
  // below does the same.
  return TkvTypeComparer::CmpHashItem(*static_cast<const TkvHashItem*>(A), *static_cast<const TkvHashItem*>(B));
}

int TkvPointerTypeComparer::CmpColorCAD(void*, const void* A, const void* B)
{
  return TkvTypeComparer::CmpColorCAD(*static_cast<const TkvColorCAD*>(A), *static_cast<const TkvColorCAD*>(B));
}

double TkvPointerTypeComparer::NearestDouble(void*, const void* A, const void* B)
{
  return TkvTypeComparer::NearestDouble(At<double>(A), At<double>(B));
}

double TkvPointerTypeComparer::NearestFPoint(void*, const void* A, const void* B)
{
  return TkvTypeComparer::NearestFPoint(At<TFPoint>(A), At<TFPoint>(B));
}

// ---------------------------------------------------------------------------------------------------------------
// Hash

uint32_t HashBytes(const void* Data, size_t Length, uint32_t InitVal)
{
  uint32_t a, b, c;
  // The length is part of the seed because missing tail bytes count as zero; without it, a run and
  // the same run with a zero byte added could hash alike.
  a = b = c = 0xDEADBEEFu + 4u * static_cast<uint32_t>(Length) + InitVal;
  // Returns before Data is touched, so Data may be null when Length is 0.
  if (Length == 0) return c;
  const uint8_t* k = static_cast<const uint8_t*>(Data);
  // Strictly greater, so that 1 to 12 bytes remain for Final: 30 bytes take two rounds and leave
  // 6, four for a and two for b.
  while (Length > 12) {
    a += Word(k, 4);
    b += Word(k + 4, 4);
    c += Word(k + 8, 4);
    Mix(a, b, c);
    Length -= 12;
    k += 12;
  }
  // The last 1..12 bytes.
  a += Word(k, Length);
  // The guards also keep the unsigned Length - 4 and Length - 8 from wrapping.
  if (Length > 4) b += Word(k + 4, Length - 4);
  if (Length > 8) c += Word(k + 8, Length - 8);
  Final(a, b, c);
  return c;
}

uint32_t TextHash(std::u16string_view S)
{
  // Without this an empty text would hash to 0xDEADBEEF.
  if (S.empty()) return 0;
  if constexpr (std::endian::native == std::endian::little) {
    return HashBytes(S.data(), S.size() * 2, 0);
  } else {
    // Lays the units out low byte first, so both branches give the same hash: U+0041 becomes 41
    // 00.
    std::vector<uint8_t> bytes;
    bytes.reserve(S.size() * 2);
    for (char16_t u : S) {
      bytes.push_back(static_cast<uint8_t>(u & 0xFF));
      bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    return HashBytes(bytes.data(), bytes.size(), 0);
  }
}
