/*
 * Implements the property sets of SVG elements: which properties each set can hold, how one set is
 * copied to another, and which set belongs to a kind. Each class widens the mask of its base in
 * Supported, and each Assign runs the base copy first, then copies its own fields if the source
 * has them.
 */
#include "formats/SVGProperties.h"

#include <cmath>

uint32_t SvgColorWithOpacity(uint32_t AColor, double AOpacity)
{
  uint32_t top = 0;
  if (AOpacity <= 0.0)
    top = 0xFF;
  else if (AOpacity < 1.0)
    top = static_cast<uint32_t>(std::floor((1.0 - AOpacity) * 255.0));
  // An opacity of 0.5 gives the top byte 127. The old top byte is lost, so a special code such as
  // kvSvgColorNone must be tested for before this call.
  return (AColor & 0x00FFFFFFu) | (top << 24);
}

TkvPropertiesMasks TsvgPropertiesBase::Supported() const
{
  return {pmDisplay, pmFontSize, pmVectorEffect, pmVisibility, pmOpacity};
}

void TsvgPropertiesBase::Assign(const TsvgPropertiesBase& ASource)
{
  // SetMask cuts the mask with the virtual Supported, so the limits of the object's actual class
  // apply even when a descendant calls this.
  SetMask(ASource.FMask);
  FDisplay = ASource.FDisplay;
  FVisibility = ASource.FVisibility;
  FFontSize = ASource.FFontSize;
  FOpacity = ASource.FOpacity;
  FVectorEffect = ASource.FVectorEffect;
}

TkvPropertiesMasks TsvgPropertiesPenBrush::Supported() const
{
  return TsvgPropertiesBase::Supported() + TkvPropertiesMasks{pmFillColor, pmFillOpacity, pmFillRule, pmStrokeColor,
                                                               pmStrokeWidth, pmStrokeLineCap, pmStrokeLineJoin,
                                                               pmStrokeDashArray, pmStrokeDashOffset};
}

void TsvgPropertiesPenBrush::Assign(const TsvgPropertiesBase& ASource)
{
  TsvgPropertiesBase::Assign(ASource);
  const auto* src = dynamic_cast<const TsvgPropertiesPenBrush*>(&ASource);
  if (!src) return;
  // The gradient style and the dash line type are copied as pointers, so both sets then refer to
  // the same objects.
  FFillColor = src->FFillColor;
  FFillOpacity = src->FFillOpacity;
  FFillRule = src->FFillRule;
  FStrokeColor = src->FStrokeColor;
  FStrokeDashArray = src->FStrokeDashArray;
  FStrokeDashOffset = src->FStrokeDashOffset;
  FStrokeLineCap = src->FStrokeLineCap;
  FStrokeLineJoin = src->FStrokeLineJoin;
  FStrokeWidth = src->FStrokeWidth;
}

namespace {
// Font size is absent because the base set already supports it.
const TkvPropertiesMasks kvSvgFontMasks{pmTextAnchor, pmFontFamily, pmFontStyles, pmFontVariant,
                                        pmFontWeight, pmFontStretch, pmTextDecoration};
}

TkvPropertiesMasks TsvgProperties::Supported() const
{
  return TsvgPropertiesPenBrush::Supported() + kvSvgFontMasks;
}

void TsvgProperties::Assign(const TsvgPropertiesBase& ASource)
{
  TsvgPropertiesPenBrush::Assign(ASource);
  // A source with fill and stroke only leaves the font fields unchanged.
  if (const auto* src = dynamic_cast<const TsvgProperties*>(&ASource)) F = src->F;
}

TkvPropertiesMasks TsvgPropertiesFont::Supported() const
{
  return TsvgPropertiesBase::Supported() + kvSvgFontMasks +
         TkvPropertiesMasks{pmFillColor, pmStrokeColor, pmStrokeWidth};
}

void TsvgPropertiesFont::Assign(const TsvgPropertiesBase& ASource)
{
  TsvgPropertiesBase::Assign(ASource);
  const auto* src = dynamic_cast<const TsvgPropertiesFont*>(&ASource);
  if (!src) return;
  FFillColor = src->FFillColor;
  FStrokeColor = src->FStrokeColor;
  FStrokeWidth = src->FStrokeWidth;
  F = src->F;
}

TsvgPropertiesBase* SvgCreateProperties(int AKind)
{
  switch (AKind) {
    case 1: return new TsvgPropertiesPenBrush();
    case 2: return new TsvgPropertiesFont();
    default: return new TsvgProperties();
  }
}
