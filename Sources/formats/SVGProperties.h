// The presentation properties of SVG elements: the fill colour record, the property masks and the four property sets
// (`TsvgPropertiesBase`, `TsvgPropertiesPenBrush`, `TsvgProperties`, `TsvgPropertiesFont`), and the colour codes and
// colour-with-opacity rule of the SVG reader.
//
// Colours inside the SVG reader use three special codes: `kvSvgColorNone` (no paint), `kvSvgColorNotGiven` (nothing
// given at this level) and `kvSvgColorByLayer`. Elsewhere in the library 0x1FFFFFFF stands for colour index 7, so an SVG
// colour must go through `SvgIsPlainColor` before it reaches a general colour routine.
#pragma once

#include <cstdint>

#include "foundation/kvConsts.h"
#include "foundation/kvSysUtils.h"
#include "text/MVFontStyles.h"

class TkvCADStyleFill;
class TkvDXFLineType;

inline constexpr uint32_t kvSvgColorNone = 0x1FFFFFFF;
inline constexpr uint32_t kvSvgColorByLayer = 0x2FFFFFFF;
inline constexpr uint32_t kvSvgColorNotGiven = 0x3FFFFFFF;

// True for an RGB colour (red in the low byte), false for the three special codes.
constexpr bool SvgIsPlainColor(uint32_t AColor)
{
  return AColor != kvSvgColorNone && AColor != kvSvgColorByLayer && AColor != kvSvgColorNotGiven;
}

// The colour's low 24 bits with the transparency in the top byte: 0xFF for an opacity not above 0, floor((1 - opacity)
// * 255) below 1, 0 from 1 up. A NaN opacity counts as fully opaque.
uint32_t SvgColorWithOpacity(uint32_t AColor, double AOpacity);

// A fill: a plain colour, or a gradient or pattern style owned by the document's style list.
struct TkvFillColor {
  bool IsStyle = false;
  uint32_t Color = 0;
  TkvCADStyleFill* Style = nullptr;

  static TkvFillColor OfColor(uint32_t AColor) { return TkvFillColor{false, AColor, nullptr}; }
  static TkvFillColor OfStyle(TkvCADStyleFill* AStyle) { return TkvFillColor{true, 0, AStyle}; }
  bool IsNone() const { return !IsStyle && Color == kvSvgColorNone; }
  bool operator==(const TkvFillColor& o) const
  {
    return IsStyle == o.IsStyle && (IsStyle ? Style == o.Style : Color == o.Color);
  }
};

enum TkvPropertiesMask : uint8_t {
  pmDisplay,
  pmFillColor,
  pmFillRule,
  pmFillOpacity,
  pmTextAnchor,
  pmFontFamily,
  pmFontStyles,
  pmFontVariant,
  pmFontWeight,
  pmFontStretch,
  pmFontSize,
  pmStrokeColor,
  pmStrokeWidth,
  pmStrokeLineCap,
  pmStrokeLineJoin,
  pmVectorEffect,
  pmStrokeMiterlimit,
  pmStrokeDashArray,
  pmStrokeDashOffset,
  pmStrokeOpacity,
  pmVisibility,
  pmOpacity,
  pmTextDecoration
};
using TkvPropertiesMasks = TkvSet<TkvPropertiesMask>;

// The value of the display property that hides an element ("none" in the display keyword list).
inline constexpr uint8_t kvSvgDisplayNone = 16;

// The defaults: what a fresh property set holds and what a set answers for a property it does not store.
namespace SvgDefaults {
inline constexpr uint8_t Display = 0;
inline constexpr uint8_t Visibility = 0;
inline constexpr float Opacity = 1.0f;
inline constexpr float FontSize = 12.0f;
inline constexpr uint8_t VectorEffect = 0;
inline constexpr uint32_t FillColor = 0;
inline constexpr float FillOpacity = 1.0f;
inline constexpr uint8_t FillRule = 0;
inline constexpr uint32_t StrokeColor = kvSvgColorNone;
inline constexpr double StrokeWidth = 1.0;
inline constexpr uint8_t StrokeLineCap = 0;
inline constexpr uint8_t StrokeLineJoin = 0;
inline constexpr float StrokeMiterlimit = 4.0f;
inline constexpr float StrokeDashOffset = 0.0f;
inline constexpr float StrokeOpacity = 1.0f;
inline const UnicodeString FontFamily = u"Arial";
inline constexpr uint8_t FontVariant = 0;
inline constexpr float FontWeight = 0.0f;
inline constexpr uint8_t FontStretch = 0;
inline constexpr uint8_t TextAnchor = 0;
inline constexpr uint8_t TextDecoration = 0;
}  // namespace SvgDefaults

// The properties every element can hold. Each descendant stores more; for a property a set does not store the getter
// answers the default and the setter does nothing. Miter limit and stroke opacity are stored by no set: every element
// answers 4 and 1 for them, whatever the file says.
class TsvgPropertiesBase : public TObject {
public:
  TsvgPropertiesBase() = default;

  // The properties this set can hold; the mask never holds any other bit.
  virtual TkvPropertiesMasks Supported() const;
  virtual TsvgPropertiesBase* Create() const { return new TsvgPropertiesBase(); }
  // Copies the mask (as far as this set can hold it), display, visibility, font size, opacity and vector effect; a
  // descendant also copies its own fields when the source is of its class or a descendant of it.
  virtual void Assign(const TsvgPropertiesBase& ASource);

  TkvPropertiesMasks Mask() const { return FMask; }
  void SetMask(TkvPropertiesMasks AValue) { FMask = AValue * Supported(); }
  // Adds one property's bit when this set can hold it.
  void Include(TkvPropertiesMask AMask) { SetMask(FMask + TkvPropertiesMasks{AMask}); }
  bool Has(TkvPropertiesMask AMask) const { return FMask.Contains(AMask); }

  uint8_t Display() const { return FDisplay; }
  void SetDisplay(uint8_t AValue) { FDisplay = AValue & 0x1F; }
  uint8_t Visibility() const { return FVisibility; }
  void SetVisibility(uint8_t AValue) { FVisibility = AValue; }
  float FontSize() const { return FFontSize; }
  void SetFontSize(float AValue) { FFontSize = AValue; }
  float Opacity() const { return FOpacity; }
  void SetOpacity(float AValue) { FOpacity = AValue; }
  uint8_t VectorEffect() const { return FVectorEffect; }
  void SetVectorEffect(uint8_t AValue) { FVectorEffect = AValue & 1; }

  virtual TkvFillColor FillColor() const { return TkvFillColor::OfColor(SvgDefaults::FillColor); }
  virtual float FillOpacity() const { return SvgDefaults::FillOpacity; }
  virtual uint8_t FillRule() const { return SvgDefaults::FillRule; }
  virtual UnicodeString FontFamily() const { return SvgDefaults::FontFamily; }
  virtual uint8_t FontStretch() const { return SvgDefaults::FontStretch; }
  virtual TmvFontStyles FontStyles() const { return {}; }
  virtual uint8_t FontVariant() const { return SvgDefaults::FontVariant; }
  virtual float FontWeight() const { return SvgDefaults::FontWeight; }
  virtual uint32_t StrokeColor() const { return SvgDefaults::StrokeColor; }
  virtual TkvDXFLineType* StrokeDashArray() const { return nullptr; }
  virtual float StrokeDashOffset() const { return SvgDefaults::StrokeDashOffset; }
  virtual uint8_t StrokeLineCap() const { return SvgDefaults::StrokeLineCap; }
  virtual uint8_t StrokeLineJoin() const { return SvgDefaults::StrokeLineJoin; }
  float StrokeMiterlimit() const { return SvgDefaults::StrokeMiterlimit; }
  float StrokeOpacity() const { return SvgDefaults::StrokeOpacity; }
  virtual double StrokeWidth() const { return SvgDefaults::StrokeWidth; }
  virtual uint8_t TextAnchor() const { return SvgDefaults::TextAnchor; }
  virtual uint8_t TextDecoration() const { return SvgDefaults::TextDecoration; }

  virtual void SetFillColor(const TkvFillColor&) {}
  virtual void SetFillOpacity(float) {}
  virtual void SetFillRule(uint8_t) {}
  virtual void SetFontFamily(const UnicodeString&) {}
  virtual void SetFontStretch(uint8_t) {}
  virtual void SetFontStyles(TmvFontStyles) {}
  virtual void SetFontVariant(uint8_t) {}
  virtual void SetFontWeight(float) {}
  virtual void SetStrokeColor(uint32_t) {}
  virtual void SetStrokeDashArray(TkvDXFLineType*) {}
  virtual void SetStrokeDashOffset(float) {}
  virtual void SetStrokeLineCap(uint8_t) {}
  virtual void SetStrokeLineJoin(uint8_t) {}
  void SetStrokeMiterlimit(float) {}
  void SetStrokeOpacity(float) {}
  virtual void SetStrokeWidth(double) {}
  virtual void SetTextAnchor(uint8_t) {}
  virtual void SetTextDecoration(uint8_t) {}

private:
  uint8_t FDisplay = SvgDefaults::Display;
  float FFontSize = SvgDefaults::FontSize;
  TkvPropertiesMasks FMask;
  float FOpacity = SvgDefaults::Opacity;
  uint8_t FVectorEffect = SvgDefaults::VectorEffect;
  uint8_t FVisibility = SvgDefaults::Visibility;
};

// Fill (colour, opacity and rule: 0 nonzero, 1 evenodd) and stroke: the set of shapes.
class TsvgPropertiesPenBrush : public TsvgPropertiesBase {
public:
  TkvPropertiesMasks Supported() const override;
  TsvgPropertiesBase* Create() const override { return new TsvgPropertiesPenBrush(); }
  void Assign(const TsvgPropertiesBase& ASource) override;

  TkvFillColor FillColor() const override { return FFillColor; }
  float FillOpacity() const override { return FFillOpacity; }
  uint8_t FillRule() const override { return FFillRule; }
  uint32_t StrokeColor() const override { return FStrokeColor; }
  TkvDXFLineType* StrokeDashArray() const override { return FStrokeDashArray; }
  float StrokeDashOffset() const override { return FStrokeDashOffset; }
  uint8_t StrokeLineCap() const override { return FStrokeLineCap; }
  uint8_t StrokeLineJoin() const override { return FStrokeLineJoin; }
  double StrokeWidth() const override { return FStrokeWidth; }

  void SetFillColor(const TkvFillColor& AValue) override { FFillColor = AValue; }
  void SetFillOpacity(float AValue) override { FFillOpacity = AValue; }
  void SetFillRule(uint8_t AValue) override { FFillRule = AValue == 1 ? 1 : 0; }
  void SetStrokeColor(uint32_t AValue) override { FStrokeColor = AValue; }
  void SetStrokeDashArray(TkvDXFLineType* AValue) override { FStrokeDashArray = AValue; }
  void SetStrokeDashOffset(float AValue) override { FStrokeDashOffset = AValue; }
  void SetStrokeLineCap(uint8_t AValue) override { FStrokeLineCap = AValue; }
  void SetStrokeLineJoin(uint8_t AValue) override { FStrokeLineJoin = AValue; }
  void SetStrokeWidth(double AValue) override { FStrokeWidth = AValue; }

private:
  TkvFillColor FFillColor = TkvFillColor::OfColor(SvgDefaults::FillColor);
  float FFillOpacity = SvgDefaults::FillOpacity;
  uint8_t FFillRule = SvgDefaults::FillRule;
  uint32_t FStrokeColor = SvgDefaults::StrokeColor;
  TkvDXFLineType* FStrokeDashArray = nullptr;  // a line type of the document, not owned
  float FStrokeDashOffset = SvgDefaults::StrokeDashOffset;
  uint8_t FStrokeLineCap = SvgDefaults::StrokeLineCap;
  uint8_t FStrokeLineJoin = SvgDefaults::StrokeLineJoin;
  double FStrokeWidth = SvgDefaults::StrokeWidth;
};

// The font fields that `TsvgProperties` and `TsvgPropertiesFont` both hold.
struct TsvgFontFields {
  UnicodeString FontFamily = SvgDefaults::FontFamily;
  uint8_t FontStretch = SvgDefaults::FontStretch;
  TmvFontStyles FontStyles;
  uint8_t FontVariant = SvgDefaults::FontVariant;
  float FontWeight = SvgDefaults::FontWeight;
  uint8_t TextAnchor = SvgDefaults::TextAnchor;
  uint8_t TextDecoration = SvgDefaults::TextDecoration;
};

// Fill, stroke and font: the set of containers and of elements that hold text as well as shapes.
class TsvgProperties : public TsvgPropertiesPenBrush {
public:
  TkvPropertiesMasks Supported() const override;
  TsvgPropertiesBase* Create() const override { return new TsvgProperties(); }
  void Assign(const TsvgPropertiesBase& ASource) override;

  UnicodeString FontFamily() const override { return F.FontFamily; }
  uint8_t FontStretch() const override { return F.FontStretch; }
  TmvFontStyles FontStyles() const override { return F.FontStyles; }
  uint8_t FontVariant() const override { return F.FontVariant; }
  float FontWeight() const override { return F.FontWeight; }
  uint8_t TextAnchor() const override { return F.TextAnchor; }
  uint8_t TextDecoration() const override { return F.TextDecoration; }

  void SetFontFamily(const UnicodeString& AValue) override { F.FontFamily = AValue; }
  void SetFontStretch(uint8_t AValue) override { F.FontStretch = AValue; }
  void SetFontStyles(TmvFontStyles AValue) override { F.FontStyles = AValue; }
  void SetFontVariant(uint8_t AValue) override { F.FontVariant = AValue; }
  void SetFontWeight(float AValue) override { F.FontWeight = AValue; }
  void SetTextAnchor(uint8_t AValue) override { F.TextAnchor = AValue; }
  void SetTextDecoration(uint8_t AValue) override { F.TextDecoration = AValue; }

private:
  TsvgFontFields F;
};

// The font with a fill colour and a plain stroke: the set of text elements.
class TsvgPropertiesFont : public TsvgPropertiesBase {
public:
  TkvPropertiesMasks Supported() const override;
  TsvgPropertiesBase* Create() const override { return new TsvgPropertiesFont(); }
  void Assign(const TsvgPropertiesBase& ASource) override;

  TkvFillColor FillColor() const override { return FFillColor; }
  uint32_t StrokeColor() const override { return FStrokeColor; }
  double StrokeWidth() const override { return FStrokeWidth; }
  UnicodeString FontFamily() const override { return F.FontFamily; }
  uint8_t FontStretch() const override { return F.FontStretch; }
  TmvFontStyles FontStyles() const override { return F.FontStyles; }
  uint8_t FontVariant() const override { return F.FontVariant; }
  float FontWeight() const override { return F.FontWeight; }
  uint8_t TextAnchor() const override { return F.TextAnchor; }
  uint8_t TextDecoration() const override { return F.TextDecoration; }

  void SetFillColor(const TkvFillColor& AValue) override { FFillColor = AValue; }
  void SetStrokeColor(uint32_t AValue) override { FStrokeColor = AValue; }
  void SetStrokeWidth(double AValue) override { FStrokeWidth = AValue; }
  void SetFontFamily(const UnicodeString& AValue) override { F.FontFamily = AValue; }
  void SetFontStretch(uint8_t AValue) override { F.FontStretch = AValue; }
  void SetFontStyles(TmvFontStyles AValue) override { F.FontStyles = AValue; }
  void SetFontVariant(uint8_t AValue) override { F.FontVariant = AValue; }
  void SetFontWeight(float AValue) override { F.FontWeight = AValue; }
  void SetTextAnchor(uint8_t AValue) override { F.TextAnchor = AValue; }
  void SetTextDecoration(uint8_t AValue) override { F.TextDecoration = AValue; }

private:
  TkvFillColor FFillColor = TkvFillColor::OfColor(SvgDefaults::FillColor);
  uint32_t FStrokeColor = SvgDefaults::StrokeColor;
  double FStrokeWidth = SvgDefaults::StrokeWidth;
  TsvgFontFields F;
};

// The property set of a kind: 1 fill and stroke, 2 font, anything else the full set. The caller owns the result.
TsvgPropertiesBase* SvgCreateProperties(int AKind);
