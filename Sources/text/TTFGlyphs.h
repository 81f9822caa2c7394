// The FreeType side of the glyph cache (text/TTF.h): the face a cache draws from, with its metrics at the cell
// height, and glyphs made from the face's outlines. For the glyph module's own files (and its tests).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "platform/gfx/FontResolver.h"
#include "text/TTF.h"

// The face of a cache.
struct TkvTTFFace {
  std::shared_ptr<const gfx::FontFace> Face;  // null when the system has no scalable face at all
  double ScaleY = 0;       // cell units per font unit: 5472 / (usWinAscent + usWinDescent)
  double ScaleX = 0;       // ScaleY, narrowed to the condensed width for a condensed style
  int EmboldenUnits = 0;   // font units added around outlines of a synthetic bold face; 0 otherwise
  int WinAscent = 0;       // font units
  int TypoAscender = 0;    // font units, the OS/2 typographic values (hhea's when there is no OS/2 table)
  int TypoDescender = 0;
  uint8_t Panose[10] = {};
  // The name and style the face was asked for: a character the face lacks is drawn from the face fontconfig sorts
  // first among those that hold it (FontResolver::fallback) for them. Empty for a face that is itself such a
  // substitute, which draws its missing characters as "?".
  UnicodeString FallbackName;
  TmvFontStyles Style;

  // The face that draws a character this one lacks, with its own metrics at the cell height (its cell 5472 units
  // high, as this face's is); null when no installed font holds the character. Made once per substitute face and
  // kept with this one: used under the lock of the cache that owns this face.
  const TkvTTFFace* FallbackFor(char16_t ACode) const;

private:
  mutable std::map<const gfx::FontFace*, std::unique_ptr<TkvTTFFace>> FFallbacks;
};

// Glyphs never hold more points than this; pieces past it are taken as straight lines.
constexpr size_t MaxGlyphPoints = size_t(1) << 20;

struct TkvGlyphBuilder {
  // The face fontconfig finds for a name and style, with its metrics.
  static std::unique_ptr<TkvTTFFace> ResolveFace(const UnicodeString& AFontName, TmvFontStyles AFontStyle);
  // A resolved or opened face (none when AFace is null) with its metrics, for the style; a condensed style takes
  // its width from the font named AFontName.
  static std::unique_ptr<TkvTTFFace> FaceOf(std::shared_ptr<const gfx::FontFace> AFace, const UnicodeString& AFontName,
                                            TmvFontStyles AFontStyle);
  // The glyph of a code (of the face FallbackFor gives when the face has none for it; of "?", or of the .notdef
  // glyph, when no installed face has one): contours, box and advance at the cell height. A glyph without outline
  // when the face cannot give one.
  static std::unique_ptr<TkvGlyph> Build(const TkvTTFFace& AFace, char16_t ACode,
                                         TkvGeneratorShapeEdge& ATessellator);
  // The height of the exact box of the code's outline at the cell height; 0 when the face has no glyph for the
  // code or the glyph has no outline.
  static double BlackBoxHeight(const TkvTTFFace& AFace, char16_t ACode);
};

// Appends the contours of an outline, its points multiplied by (AScaleX, AScaleY), to AContours: a contour per
// start point, conic pieces tessellated as quadratic segments (the piece's start point appended again, then the
// inner points and the end point), cubic pieces as cubic segments (inner points and end point); every contour is
// closed by repeating its first point unless it already ends there. False, with AContours as they were, when
// FreeType refuses the outline.
bool OutlineToContours(const FT_Outline& AOutline, double AScaleX, double AScaleY,
                       TkvGeneratorShapeEdge& ATessellator, std::vector<TkvTTFContour>& AContours);
