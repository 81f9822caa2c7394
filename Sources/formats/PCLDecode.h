// PCL raster row decompression: methods 0 (unencoded), 1 (run-length), 2 (TIFF PackBits), 3 (delta row),
// 9 (compressed replacement delta row) and 10 (near replacement delta row on 24-bit pixels), and the copy of the
// previous row that adaptive compression's duplicate-row command asks for.
//
// Every method writes into one work area of kPclWorkAreaSize bytes (or the seed's length when that is longer) and
// never past it: a row from a crafted file that would run beyond it is cut there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kPclWorkAreaSize = 0x38000;

using TpclRow = std::vector<uint8_t>;

// True for the methods PclDecodeRow knows.
bool PclIsKnownMethod(int AMethod);
// Decodes one row. ASeed is the previous row (nullptr or empty for none or a blank row); methods 3, 9 and 10 work on
// it, and with ASeed given the row is never shorter than the seed. Methods 0, 1 and 2 ignore the seed. With
// AUseSeed and no data the result is a copy of the seed. Short or malformed data ends the row where it was reached.
TpclRow PclDecodeRow(const TpclRow* ASeed, bool AUseSeed, const uint8_t* AData, size_t ALength, int AMethod);
