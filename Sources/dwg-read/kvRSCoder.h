// Reed-Solomon decoding over GF(256) for R2007 DWG files, which protect their header and system pages with a code
// of t = 8 (239 data bytes per 255-byte block) and their data pages with a code of t = 2 (251 data bytes). Byte j of
// a block is the coefficient of x^j; the code's roots are alpha^1 .. alpha^2t; the data are the first DSize bytes.
//
// Decoding corrects for real: syndromes, Berlekamp-Massey for the error locator, a Chien search for its roots and
// the error values in the Forney form. A block with more errors than the code corrects is refused (a negative
// answer), never passed on as it was read.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/kvSysUtils.h"

// A block of a header or system page that cannot be corrected.
KV_DECLARE_EXCEPTION(EkvRSCoderError, Exception);
inline constexpr const char* SRSDecoderError = "RS decoder error. DWG file is corrupted!";

// The field polynomials as their coefficients of x^0 .. x^7 (x^8 implied).
// Header, page map and section map: x^8 + x^6 + x^5 + x^3 + 1.
inline constexpr std::array<uint8_t, 8> RSSystemPagePoly = {1, 0, 0, 1, 0, 1, 1, 0};
// Data pages: x^8 + x^4 + x^3 + x^2 + 1.
inline constexpr std::array<uint8_t, 8> RSDataPagePoly = {1, 0, 1, 1, 1, 0, 0, 0};

class TkvRSCoder {
public:
  static constexpr int BlockSize = 255;
  static constexpr int MaxErrors = 8;

  TkvRSCoder() = default;
  // Builds the field of APoly, the generator of a code correcting AErrors byte errors per block, and the tables.
  // Raises EkvRSCoderError "Block size error" for a symbol size other than 8 bits and "The number of errors cannot be
  // more than 8" for AErrors outside 1..8.
  void Init(const std::array<uint8_t, 8>& APoly, int AErrors, int ASymbolSize);

  // Decodes one 255-byte block in place: 0 when it was correct, the number of bytes corrected when it had errors
  // the code corrects, -1 when it cannot be corrected (the block is then left as it was read).
  int Decode(uint8_t* ABlock) const;

  int DSize() const { return FDSize; }
  int Errors() const { return FErr; }
  // alpha^i (i taken modulo 255) and the logarithm of a field element (-1 for 0).
  int AlfaTo(int AIndex) const { return FAlfaTo[Mod255(AIndex)]; }
  int IndexOf(int AValue) const { return FIndexOf[AValue & 0xFF]; }
  // The generator polynomial in index form (logarithms of its coefficients), low coefficient first; 2t + 1 values.
  const std::vector<int>& GeneratorPoly() const { return FGPoly; }

private:
  std::array<int, 256> FAlfaTo{};
  std::array<int, 256> FIndexOf{};
  std::vector<int> FGPoly;
  int FDSize = 0;
  int FErr = 0;
  int FPSize = 0;
  std::vector<uint8_t> FMod255;  // i mod 255 for every exponent sum the decoder forms
  int Mod255(int AValue) const
  {
    return AValue >= 0 && static_cast<size_t>(AValue) < FMod255.size() ? FMod255[AValue] : ((AValue % 255) + 255) % 255;
  }
  int Mul(int A, int B) const { return A && B ? FAlfaTo[Mod255(FIndexOf[A] + FIndexOf[B])] : 0; }
  int Div(int A, int B) const { return A ? FAlfaTo[Mod255(FIndexOf[A] - FIndexOf[B] + 255)] : 0; }
};

// De-interleaves and decodes AFactor blocks of ASrc (block b is ASrc[b], ASrc[b + AFactor], ...; 255 bytes each)
// and writes their data one after the other into ADest, ADestSize bytes at most. Stops at a block that would reach
// past ASrcSize. Raises EkvRSCoderError when a block cannot be corrected. Answers the bytes written.
int64_t DecodeInterleavedRS(uint8_t* ADest, const uint8_t* ASrc, int64_t ADestSize, const TkvRSCoder& ACoder,
                            int64_t AFactor, int64_t ASrcSize);
