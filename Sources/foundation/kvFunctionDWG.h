// Routines shared by the DWG reader and writer: the 16-bit CRC that guards DWG sections and objects, handle
// references (absolute and relative to the referencing object), and the day-and-milliseconds form of DWG dates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/kvConsts.h"

// CRC-16/ARC (reflected polynomial 0x8005, no final XOR) of Length bytes at Data, continuing from Seed. Length 0
// answers Seed.
uint16_t CRC16Update(const void* Data, uint16_t Seed, size_t Length);

// A handle reference with the given reference code and handle.
TkvDWGHandle DWGHandleOf(uint8_t Code, uint64_t Handle);

// A reference to Target relative to the referencing object's own handle Own: code 6 for the next handle, 8 for the
// previous one (both with handle 0), otherwise 10 with the distance upwards (Target >= Own) or 12 with the distance
// downwards. The comparisons do not wrap: Own = 2^64 - 1 and Target = 0 is a distance downwards, not "next".
TkvDWGHandle RelativeHandleRef(uint64_t Target, uint64_t Own);

// Day = the astronomical Julian date of DateTime (days counted from noon) cut toward zero; Milliseconds = the
// milliseconds since midnight of DateTime (0..86399999). Days beyond the 32-bit range saturate.
void DateTimeToJulianParts(TkvDateTime DateTime, int32_t& Day, int32_t& Milliseconds);
