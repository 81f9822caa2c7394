// The fields of the header variables that hold an integer: the values each takes and the value read in place of any
// other. One table for every reading and writing of the header: the DXF reader reads each variable by it, and the
// check before a write (CheckDrawingForWrite) holds the header record of every reading to it, a damaged DWG header's
// included, so that no file is written with a value its own reading would refuse.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct TkvHeaderField {
  std::u16string_view Name;  // with its "$", in upper case
  int32_t Min, Max, Default;
};

// Every integer variable of the header record (TkvHeadVarStruct) with its field: the switches 0 or 1, the colours
// 0 (by block) to 256 (by layer), the line weights in hundredths of a millimetre (-3 default, -2 by block, -1 by
// layer), the kinds each variable names; and the variables kept beside the record whose field a DWG header holds
// narrower than a DXF group does ($ENDCAPS and $JOINSTYLE, two bits each).
std::span<const TkvHeaderField> HeaderFields();
// The field of the variable of that name (in any letter case); nil for a variable the table does not hold.
const TkvHeaderField* HeaderField(std::u16string_view AName);
