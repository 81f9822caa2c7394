// The header variables each DXF version holds, with the group codes of their values: one row per variable and run of
// versions that hold it in one form (a variable whose codes change, or that a version leaves out, has a row per run).
// The rows come in one order that keeps the order of every version's own HEADER. Derived from the DXF files the
// authoring program wrote at each version (scripts/dxf_header_table.py over the samples).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/kvConsts.h"

struct TkvHeaderVarForm {
  std::u16string_view Name;
  std::array<int16_t, 3> Codes;  // the value groups; a point's X, Y (and Z) codes; unused ones 0
  TkvDWGVersion First, Last;

  bool IsPoint() const { return Codes[1] != 0; }
  bool Is3D() const { return Codes[2] != 0; }
};

std::span<const TkvHeaderVarForm> HeaderVarForms();
// The form in which AVersion holds the variable (named in any letter case); nil when it holds none.
const TkvHeaderVarForm* HeaderVarForm(std::u16string_view AName, TkvDWGVersion AVersion);
