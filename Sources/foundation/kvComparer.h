// Comparison routines that order and search the library's lists, and the hash of texts.
//
// Results are negative when A sorts before B, 0 when they count as equal, positive otherwise. Doubles and points
// compare with an absolute tolerance: a difference d above 1e-9 gives 1, below -1e-9 gives -1, anything else 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/kvConsts.h"

// The comparison a list sorts and searches by: a function and the object it belongs to. The function takes the
// object and two pointers, each at an item. A plain function converts to it with no object.
using TkvProcCompareFunc = int (*)(void* Self, const void* A, const void* B);

struct TkvObjProcCompare {
  TkvProcCompareFunc Func = nullptr;
  void* Self = nullptr;

  constexpr TkvObjProcCompare() = default;
  constexpr TkvObjProcCompare(TkvProcCompareFunc F, void* S = nullptr) : Func(F), Self(S) {}

  int operator()(const void* A, const void* B) const { return Func(Self, A, B); }
  constexpr explicit operator bool() const { return Func != nullptr; }
  constexpr bool operator==(const TkvObjProcCompare&) const = default;
};

// Comparisons of two values. The class needs no instance.
class TkvTypeComparer {
public:
  // Unsigned order of the full values (pointers compare as whole addresses).
  static int CmpCardinal(uint32_t A, uint32_t B);
  static int CmpNativUInt(uintptr_t A, uintptr_t B);
  static int CmpPointer(const void* A, const void* B);
  // The difference A - B, computed without overflow and saturated to the 32-bit range: small differences come
  // out as they are (5 and 3 give 2), and far-apart values keep their order.
  static int CmpInteger(int32_t A, int32_t B);
  static int CmpNativInt(intptr_t A, intptr_t B);
  static int CmpInt64(int64_t A, int64_t B);
  static int CmpUInt64(uint64_t A, uint64_t B);
  // The tolerant rule on A - B.
  static int CmpDouble(double A, double B);
  static int CmpFloat(double A, double B);
  static int CmpSingle(float A, float B);
  // X, then Y (then Z), each by the tolerant rule.
  static int CmpFPoint2D(const TFPoint& A, const TFPoint& B);
  static int CmpF2DPoint(const TF2DPoint& A, const TF2DPoint& B);
  static int CmpFPoint(const TFPoint& A, const TFPoint& B);
  // As CmpFPoint2D with X descending, with Y descending, with both descending.
  static int CmpFPoint2DXnegY(const TFPoint& A, const TFPoint& B);
  static int CmpFPoint2DXYneg(const TFPoint& A, const TFPoint& B);
  static int CmpFPoint2DXnegYneg(const TFPoint& A, const TFPoint& B);
  static int CmpFPointByX(const TFPoint& A, const TFPoint& B);
  static int CmpFPointByY(const TFPoint& A, const TFPoint& B);
  // Exact orders, no tolerance.
  static int CmpF2DPointByX(const TF2DPoint& A, const TF2DPoint& B);
  static int CmpF2DPointByY(const TF2DPoint& A, const TF2DPoint& B);
  static int CmpF2DPointByYX(const TF2DPoint& A, const TF2DPoint& B);
  // Unsigned order of the hash codes.
  static int CmpHashItem(const TkvHashItem& A, const TkvHashItem& B);
  // An RGB colour sorts after an index colour; within a kind, unsigned order of Color. The colour-book name
  // takes no part.
  static int CmpColorCAD(const TkvColorCAD& A, const TkvColorCAD& B);
  // Texts. The library's one order of texts, the same on every system and in every locale: without case, the
  // ordinal order of the simply upper-cased UTF-16 units (CompareText); with case, that order with ties between
  // texts that differ only in case broken by the ordinal order of the units themselves.
  static int CmpStr(std::u16string_view A, std::u16string_view B, bool ACaseSensitivity);
  // |A - B|.
  static double NearestDouble(double A, double B);
  // The distance of the points, 0 when its square is at most 1e-9.
  static double NearestFPoint(const TFPoint& A, const TFPoint& B);
};

// The same comparisons on the values two pointers point at, in the shape of TkvObjProcCompare (Self is not used).
// CmpPointer compares the pointers stored at A and B.
class TkvPointerTypeComparer {
public:
  static int CmpCardinal(void* Self, const void* A, const void* B);
  static int CmpNativUInt(void* Self, const void* A, const void* B);
  static int CmpPointer(void* Self, const void* A, const void* B);
  static int CmpInteger(void* Self, const void* A, const void* B);
  static int CmpNativInt(void* Self, const void* A, const void* B);
  static int CmpInt64(void* Self, const void* A, const void* B);
  static int CmpUInt64(void* Self, const void* A, const void* B);
  static int CmpDouble(void* Self, const void* A, const void* B);
  static int CmpFloat(void* Self, const void* A, const void* B);
  static int CmpSingle(void* Self, const void* A, const void* B);
  static int CmpFPoint2D(void* Self, const void* A, const void* B);
  static int CmpF2DPoint(void* Self, const void* A, const void* B);
  static int CmpFPoint(void* Self, const void* A, const void* B);
  static int CmpFPoint2DXnegY(void* Self, const void* A, const void* B);
  static int CmpFPoint2DXYneg(void* Self, const void* A, const void* B);
  static int CmpFPoint2DXnegYneg(void* Self, const void* A, const void* B);
  static int CmpFPointByX(void* Self, const void* A, const void* B);
  static int CmpFPointByY(void* Self, const void* A, const void* B);
  static int CmpF2DPointByX(void* Self, const void* A, const void* B);
  static int CmpF2DPointByY(void* Self, const void* A, const void* B);
  static int CmpF2DPointByYX(void* Self, const void* A, const void* B);
  static int CmpHashItem(void* Self, const void* A, const void* B);
  static int CmpColorCAD(void* Self, const void* A, const void* B);
  static double NearestDouble(void* Self, const void* A, const void* B);
  static double NearestFPoint(void* Self, const void* A, const void* B);
};

// lookup3's byte-wise hash (hashlittle) whose three state words start at 0xDEADBEEF + 4 * Length + InitVal; so
// HashBytes(D, N, I) equals the published hashlittle(D, N, I + 3 * N). Length 0 answers 0xDEADBEEF + InitVal. The
// result does not depend on the alignment of Data.
uint32_t HashBytes(const void* Data, size_t Length, uint32_t InitVal);

// 0 for an empty text; otherwise HashBytes of the UTF-16 units, low byte first, with InitVal 0.
uint32_t TextHash(std::u16string_view S);
