// The start-up of the picture module and the state it leaves for every picture: the 216-colour palette, the
// gradient-fill entry with its fallback, and the default solid dash pattern.
//
// Start-up order: the GDI+ objects need nothing (the canvas layer's subset is linked in); the selection pens need
// nothing either (they use plain colours: there are no device-context colour entries to bind); then the default
// dash pattern, the palette (constant data) and the gradient-fill entry. InitializePictureModule runs that once per
// process, however often and from however many threads it is called; what it makes lives until the process ends.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gfx/Canvas.h"

class TkvLines;

// --- The palette ---------------------------------------------------------------------------------------------------

struct TkvPaletteEntry {
  uint8_t peRed = 0;
  uint8_t peGreen = 0;
  uint8_t peBlue = 0;
  uint8_t peFlags = 0;
  friend bool operator==(const TkvPaletteEntry&, const TkvPaletteEntry&) = default;
};

// A logical palette: version 0x300 and its entries.
template <std::size_t N>
struct TkvLogPalette {
  uint16_t palVersion = 0x300;
  uint16_t palNumEntries = static_cast<uint16_t>(N);
  std::array<TkvPaletteEntry, N> palPalEntry{};
};

using TkvSafePalette = TkvLogPalette<216>;

// The 216-colour palette: entry I has red (I mod 6) x 51, green ((I div 6) mod 6) x 51, blue (I div 36) x 51,
// flags 0; so entry 0 is black and entry 215 white.
constexpr TkvSafePalette CreateSafePalette() {
  TkvSafePalette p;
  for (std::size_t i = 0; i < p.palPalEntry.size(); ++i) {
    p.palPalEntry[i].peRed = static_cast<uint8_t>((i % 6) * 51);
    p.palPalEntry[i].peGreen = static_cast<uint8_t>(((i / 6) % 6) * 51);
    p.palPalEntry[i].peBlue = static_cast<uint8_t>((i / 36) * 51);
  }
  return p;
}
// The module's palette (what a picture answers for its palette).
inline constexpr TkvSafePalette SafePalette = CreateSafePalette();

// --- Gradient fills ------------------------------------------------------------------------------------------------

// A vertex of a gradient fill: a point and a colour of 16-bit channels (the colour's byte in the high byte).
struct TkvTriVertex {
  int32_t x = 0;
  int32_t y = 0;
  uint16_t Red = 0;
  uint16_t Green = 0;
  uint16_t Blue = 0;
  uint16_t Alpha = 0;
};

// A rectangle of a gradient fill: the indexes of its upper-left and lower-right vertices.
struct TkvGradientRect {
  uint32_t UpperLeft = 0;
  uint32_t LowerRight = 0;
};

// The modes of a gradient fill.
constexpr uint32_t GRADIENT_FILL_RECT_H = 0;
constexpr uint32_t GRADIENT_FILL_RECT_V = 1;
constexpr uint32_t GRADIENT_FILL_TRIANGLE = 2;

// The gradient-fill entry: fills the meshes (rectangles of TkvGradientRect) between the vertices; answers whether it
// drew.
using TkvGradientFillProc = bool (*)(gfx::Canvas& ACanvas, const TkvTriVertex* AVertices, uint32_t AVertexCount,
                                     const void* AMesh, uint32_t AMeshCount, uint32_t AMode);

// The entry bound at start-up, over the canvas: each vertical rectangle runs from the colour of its upper vertex at
// the top to that of its lower vertex at the bottom. False, drawing nothing, for another mode, missing arrays, no
// mesh or a mesh naming a vertex that is not there.
bool CanvasGradientFill(gfx::Canvas& ACanvas, const TkvTriVertex* AVertices, uint32_t AVertexCount, const void* AMesh,
                        uint32_t AMeshCount, uint32_t AMode);
// The fallback: with more than one vertex, the rectangle from the first vertex to the second filled with the first
// vertex's colour (each channel shifted right by 8), and True; otherwise nothing drawn and False.
bool GradientFillFallback(gfx::Canvas& ACanvas, const TkvTriVertex* AVertices, uint32_t AVertexCount,
                          const void* AMesh, uint32_t AMeshCount, uint32_t AMode);
// The entry the fill routines call: the fallback until start-up has run, then CanvasGradientFill.
TkvGradientFillProc GradientFillEntry();

// --- The dash pattern ----------------------------------------------------------------------------------------------

// The solid pattern of entities that have none of their own (no elements; made at start-up, shared, never changed).
const TkvLines& DefaultSolidLines();

// --- Start-up ------------------------------------------------------------------------------------------------------

// Once per process: the shared solid pattern, the gradient-fill entry, and the drawing steps that fill entities take
// from this layer (RegisterPictureFillHooks: a pattern tile, a fill exported as a picture).
void InitializePictureModule();
void RegisterPictureFillHooks();
