// The fields of the header variables that hold an integer: see DXFConvHeaderFields.h.
#include "document/DXFConvHeaderFields.h"

#include <algorithm>
#include <array>
#include <climits>

#include "foundation/kvSysUtils.h"

namespace {

constexpr std::array<TkvHeaderField, 28> Fields = {{
    {u"$ATTMODE", 0, 2, 1},                // off, normal, all
    {u"$CECOLOR", 0, 257, 256},            // by block, 1 to 255, by layer, by entity
    {u"$CELWEIGHT", -3, 211, -1},          // default, by block, by layer, hundredths of a millimetre
    {u"$CEPSNTYPE", 0, 3, 0},              // plot style by layer, by block, the dictionary's default, by handle
    {u"$DIMALT", INT32_MIN, INT32_MAX, 0}, // a switch, on for any value but 0
    {u"$DIMCLRD", 0, 256, 0},              // by block, 1 to 255, by layer
    {u"$DIMCLRE", 0, 256, 0},
    {u"$DIMCLRT", 0, 256, 0},
    {u"$DIMDEC", 0, 8, 4},
    {u"$DIMLWD", -3, 211, -2},
    {u"$DIMLWE", -3, 211, -2},
    {u"$DIMSAH", 0, 1, 0},
    {u"$DIMSD1", 0, 1, 0},
    {u"$DIMSD2", 0, 1, 0},
    {u"$DIMSE1", 0, 1, 0},
    {u"$DIMSE2", 0, 1, 0},
    {u"$DIMTAD", 0, 4, 0},                 // centred, above, outside, JIS, below
    {u"$DIMTIH", 0, 1, 1},
    {u"$DIMTIX", 0, 1, 0},
    {u"$DIMTOH", 0, 1, 1},
    {u"$ENDCAPS", 0, 3, 0},                // none, round, angle, square (kept beside the record)
    {u"$INSUNITS", 0, 24, 0},              // none, inches ... parsecs, US survey feet
    {u"$JOINSTYLE", 0, 3, 0},              // none, round, angle, flat (kept beside the record)
    {u"$MEASUREMENT", 0, 1, 0},
    {u"$PDMODE", -1, 100, 0},              // none, the point kinds with their 32 and 64
    {u"$PUCSORTHOVIEW", 0, 6, 0},          // none, top, bottom, front, back, left, right
    {u"$TILEMODE", 0, 1, 1},
    {u"$UCSORTHOVIEW", 0, 6, 0},
}};
static_assert(std::ranges::is_sorted(Fields, {}, &TkvHeaderField::Name), "found by a binary search");

}  // namespace

std::span<const TkvHeaderField> HeaderFields() { return Fields; }

const TkvHeaderField* HeaderField(std::u16string_view AName)
{
  const UnicodeString key = UpperCase(AName);
  const auto it = std::lower_bound(Fields.begin(), Fields.end(), std::u16string_view(key),
                                   [](const TkvHeaderField& AField, std::u16string_view AKey) {
                                     return AField.Name < AKey;
                                   });
  return it != Fields.end() && it->Name == key ? &*it : nullptr;
}
