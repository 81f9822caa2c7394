// The flags word of an R2000 header, which the DWG reader of R2000 headers and the round-trip data of R14 files
// (DXFConvRoundTrip.cpp) decode alike.
#pragma once

#include <cstdint>

#include "foundation/kvHeaderVars.h"

// The flags word of an R2000 header (the DWG header's FLAGS, which an R14 file keeps as its record LWETCUNION): the
// current line weight's index (bits 0-4) goes to AHeader, end caps (5-6), joins (7-8) and the switches of line-weight
// display (0x200 clear: on), in-place editing (0x400 clear: on), extended names (0x800), named plot styles (0x2000)
// and OLE start-up (0x4000) to AKept as $ENDCAPS, $JOINSTYLE (280), $LWDISPLAY, $XEDIT, $EXTNAMES, $PSTYLEMODE and
// $OLESTARTUP (290).
void ApplyHeaderFlagsWord(uint32_t AFlags, TkvHeadVarStruct& AHeader, TkvHeaderVariables& AKept);
