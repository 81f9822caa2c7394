/*
 * Keeps header variables in a vector, in order of arrival, beside a hash map from upper-cased name
 * to position. Lookups go through the map, and the typed readers use a variable's first value or
 * fall back to the caller's default. The map's positions are followed unchecked, so adding and
 * removing must keep both containers in step. The flags-word decoder feeds the same store,
 * replacing one single-valued variable per bit field.
 */
#include "foundation/kvHeaderVars.h"
#include "foundation/kvHeaderFlags.h"

#include <algorithm>

#include "foundation/kvFunctionColors.h"
#include "foundation/kvSysUtils.h"

// As in the other factories, the payload members that Kind does not select keep their defaults, so
// the defaulted equality compares no stale data.
TkvHeaderValue TkvHeaderValue::OfText(int16_t ACode, const UnicodeString& AText)
{
  TkvHeaderValue v;
  v.Code = ACode;
  v.Kind = hvText;
  v.Text = AText;
  return v;
}

TkvHeaderValue TkvHeaderValue::OfInteger(int16_t ACode, int64_t AValue)
{
  TkvHeaderValue v;
  v.Code = ACode;
  v.Kind = hvInteger;
  v.Integer = AValue;
  return v;
}

TkvHeaderValue TkvHeaderValue::OfReal(int16_t ACode, double AValue)
{
  TkvHeaderValue v;
  v.Code = ACode;
  v.Kind = hvReal;
  v.Real = AValue;
  return v;
}

TkvHeaderValue TkvHeaderValue::OfPoint(int16_t ACode, const TFPoint& APoint, bool A3D)
{
  TkvHeaderValue v;
  v.Code = ACode;
  v.Kind = hvPoint;
  v.Point = APoint;
  v.Point3D = A3D;
  return v;
}

TkvHeaderValue TkvHeaderValue::OfHandle(int16_t ACode, uint64_t AHandle)
{
  TkvHeaderValue v;
  v.Code = ACode;
  v.Kind = hvHandle;
  v.Handle = AHandle;
  return v;
}

// Integers and handles above 2^53 can lose their low digits here; a point has no single number and
// gives ADefault.
double TkvHeaderValue::AsNumber(double ADefault) const
{
  switch (Kind) {
    case hvInteger: return static_cast<double>(Integer);
    case hvReal: return Real;
    case hvHandle: return static_cast<double>(Handle);
    case hvText: {
      double value = 0;
      return TryStrToFloat(Text, value) ? value : ADefault;
    }
    case hvPoint: break;
  }
  return ADefault;
}

const TkvHeaderVariable* TkvHeaderVariables::Find(std::u16string_view AName) const
{
  const auto it = FIndex.find(UpperCase(AName));
  return it == FIndex.end() ? nullptr : &FItems[it->second];
}

// The reference points into FItems: fill in the values before another name is added or removed,
// since either can move the items.
TkvHeaderVariable& TkvHeaderVariables::Set(std::u16string_view AName)
{
  if (TkvHeaderVariable* found = Find(AName)) {
    found->Values.clear();
    return *found;
  }
  FItems.push_back({UpperCase(AName), {}});
  FIndex.emplace(FItems.back().Name, FItems.size() - 1);
  return FItems.back();
}

void TkvHeaderVariables::Set(std::u16string_view AName, const TkvHeaderValue& AValue)
{
  Set(AName).Values.push_back(AValue);
}

void TkvHeaderVariables::Remove(std::u16string_view AName)
{
  if (std::erase_if(FItems, [AName](const TkvHeaderVariable& AItem) { return SameText(AItem.Name, AName); }) == 0)
    return;
  // Erasing shifts later items down: with item 1 of four gone, positions 2 and 3 become 1 and 2,
  // so the whole map is rebuilt.
  FIndex.clear();
  for (size_t i = 0; i < FItems.size(); ++i) FIndex.emplace(FItems[i].Name, i);
}

double TkvHeaderVariables::Number(std::u16string_view AName, double ADefault) const
{
  const TkvHeaderVariable* item = Find(AName);
  return item && !item->Values.empty() ? item->Values.front().AsNumber(ADefault) : ADefault;
}

// Unlike Number, this converts nothing: a first value of another kind gives ADefault.
UnicodeString TkvHeaderVariables::Text(std::u16string_view AName, const UnicodeString& ADefault) const
{
  const TkvHeaderVariable* item = Find(AName);
  return item && !item->Values.empty() && item->Values.front().Kind == hvText ? item->Values.front().Text : ADefault;
}

TFPoint TkvHeaderVariables::Point(std::u16string_view AName, const TFPoint& ADefault) const
{
  const TkvHeaderVariable* item = Find(AName);
  return item && !item->Values.empty() && item->Values.front().Kind == hvPoint ? item->Values.front().Point
                                                                                : ADefault;
}

// For example, 0x2A0 gives line weight index 0, $ENDCAPS 1 (0x20 >> 5), $JOINSTYLE 1 (0x80 >> 7),
// $LWDISPLAY 0 because 0x200 is set, and $XEDIT 1 because 0x400 is clear.
void ApplyHeaderFlagsWord(uint32_t AFlags, TkvHeadVarStruct& AHeader, TkvHeaderVariables& AKept)
{
  const auto keep = [&AKept](std::u16string_view AName, int64_t AValue, int16_t ACode) {
    AKept.Set(AName, TkvHeaderValue::OfInteger(ACode, AValue));
  };
  AHeader.CELWeight = LineWeightByIndex(static_cast<int>(AFlags & 0x1F));
  keep(u"$ENDCAPS", (AFlags & 0x60) >> 5, 280);
  keep(u"$JOINSTYLE", (AFlags & 0x180) >> 7, 280);
  keep(u"$LWDISPLAY", (AFlags & 0x200) == 0, 290);
  keep(u"$XEDIT", (AFlags & 0x400) == 0, 290);
  keep(u"$EXTNAMES", (AFlags & 0x800) != 0, 290);
  keep(u"$PSTYLEMODE", (AFlags & 0x2000) != 0, 290);
  keep(u"$OLESTARTUP", (AFlags & 0x4000) != 0, 290);
}
