// The header variables a file gives beside those of the header record (TkvHeadVarStruct): each by its DXF name
// (upper-cased, "$ANGBASE"), in the file's order, with its value groups. A value is kept by its DXF group code and
// the kind the code stands for: a text or a name (a variable that names a table entry or object holds its name, so
// that it survives a route through the other format), an integer, a real number, a point (groups 10, 20 and 30 as
// one value) or a handle.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/kvConsts.h"

enum TkvHeaderValueKind : uint8_t { hvText, hvInteger, hvReal, hvPoint, hvHandle };

struct TkvHeaderValue {
  int16_t Code = 0;  // the DXF group code (a point: its X code, 10)
  TkvHeaderValueKind Kind = hvText;
  UnicodeString Text;
  int64_t Integer = 0;
  double Real = 0;
  TFPoint Point;
  bool Point3D = true;  // a point of X, Y and Z (else X and Y)
  uint64_t Handle = 0;

  static TkvHeaderValue OfText(int16_t ACode, const UnicodeString& AText);
  static TkvHeaderValue OfInteger(int16_t ACode, int64_t AValue);
  static TkvHeaderValue OfReal(int16_t ACode, double AValue);
  static TkvHeaderValue OfPoint(int16_t ACode, const TFPoint& APoint, bool A3D = true);
  static TkvHeaderValue OfHandle(int16_t ACode, uint64_t AHandle);
  // The value as a number (a real, an integer or a handle; a text that reads as one), else ADefault.
  double AsNumber(double ADefault = 0) const;
  bool operator==(const TkvHeaderValue&) const = default;
};

struct TkvHeaderVariable {
  UnicodeString Name;
  std::vector<TkvHeaderValue> Values;
  bool operator==(const TkvHeaderVariable&) const = default;
};

class TkvHeaderVariables {
public:
  using TItems = std::vector<TkvHeaderVariable>;

  // The variable of this name (any letter case), nil when none.
  const TkvHeaderVariable* Find(std::u16string_view AName) const;
  TkvHeaderVariable* Find(std::u16string_view AName)
  {
    return const_cast<TkvHeaderVariable*>(static_cast<const TkvHeaderVariables*>(this)->Find(AName));
  }
  // The variable of this name with its values cleared: a new one is added at the end, one the list holds keeps its
  // place.
  TkvHeaderVariable& Set(std::u16string_view AName);
  // Set with one value.
  void Set(std::u16string_view AName, const TkvHeaderValue& AValue);
  void Remove(std::u16string_view AName);
  void Clear()
  {
    FItems.clear();
    FIndex.clear();
  }

  // The first value of a variable as a number, a text or a point; ADefault when it holds none.
  double Number(std::u16string_view AName, double ADefault) const;
  UnicodeString Text(std::u16string_view AName, const UnicodeString& ADefault = {}) const;
  TFPoint Point(std::u16string_view AName, const TFPoint& ADefault) const;

  const TItems& Items() const { return FItems; }
  size_t Count() const { return FItems.size(); }
  bool operator==(const TkvHeaderVariables&) const = default;

private:
  TItems FItems;
  // Each variable's place in FItems by its upper-cased name: a file may give any number of variables.
  std::unordered_map<UnicodeString, size_t> FIndex;
};
