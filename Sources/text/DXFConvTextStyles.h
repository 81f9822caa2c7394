// The text style TkvDXFStyle, the item of the STYLE table.
//
// BUILT SO FAR: what the document's standard content and the tables need: the name ("STANDARD" at creation), the
// stored fields with their defaults and accessors, the copy, and the after-load rule for the width factor.
// STILL TO COME with the text styles: binding the style to the document's SHX font list at load (SHXStyle), the
// TrueType face of a ".ttf" primary font, the extended data and the XML form.
#pragma once

#include <cstdint>

#include "document/DXFConvTableItems.h"
#include "document/kvLines.h"
#include "text/MVFontStyles.h"

struct TkvTextStyle;

// Dash patterns outline their text elements through the style (IkvTextStyleFonts).
class TkvDXFStyle : public TkvDXFPenTableItem, public IkvTextStyleFonts {
public:
  KV_DECLARE_CLASS()

  // Named "STANDARD", primary font "txt", width factor 1, last height 2.5.
  TkvDXFStyle();

  const UnicodeString& GetBigFont() const override { return FBigFont; }
  void SetBigFont(const UnicodeString& AValue) { FBigFont = AValue; }
  float GetFixedHeight() const override { return FFixedHeight; }
  void SetFixedHeight(float AValue) { FFixedHeight = AValue; }
  // The TrueType face name without style words.
  const UnicodeString& GetFontName() const override { return FFontName; }
  void SetFontName(const UnicodeString& AValue) { FFontName = AValue; }
  TmvFontStyles GetFontStyle() const override { return FFontStyle; }
  void SetFontStyle(TmvFontStyles AValue) { FFontStyle = AValue; }
  float GetLastHeightUsed() const { return FLastHeightUsed; }
  void SetLastHeightUsed(float AValue) { FLastHeightUsed = AValue; }
  float GetObliqueAngle() const { return FObliqueAngle; }
  void SetObliqueAngle(float AValue) { FObliqueAngle = AValue; }
  // The primary font file (".shx" or ".ttf", possibly with a folder).
  const UnicodeString& GetPrimaryFont() const override { return FPrimaryFont; }
  void SetPrimaryFont(const UnicodeString& AValue) { FPrimaryFont = AValue; }
  // The primary font's file name without folder.
  UnicodeString GetPrimaryFontName() const;
  uint8_t GetTextGenFlags() const { return FTextGenFlags; }
  void SetTextGenFlags(uint8_t AValue) { FTextGenFlags = AValue; }
  float GetWidthFactor() const { return FWidthFactor; }
  void SetWidthFactor(float AValue) { FWidthFactor = AValue; }
  // The SHX style record the style is bound to at load; not owned; nil until then.
  TkvTextStyle* GetSHXStyle() const override { return FSHXStyle; }
  void SetSHXStyle(TkvTextStyle* AValue) { FSHXStyle = AValue; }
  // Generation flag 2.
  bool GetBackward() const override { return (FTextGenFlags & 0x2) != 0; }
  void SetBackward(bool AValue);
  // Generation flag 4.
  bool GetUpsideDown() const override { return (FTextGenFlags & 0x4) != 0; }
  void SetUpsideDown(bool AValue);

  // The pen-table-item copy, then every field of another style; the SHX style is not copied (a copy binds at its own
  // load).
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The inherited step; a width factor below 1e-6 (or not a number) becomes 1.
  void Loaded(TkvDXFConverter* AConverter) override;

private:
  UnicodeString FBigFont;
  float FFixedHeight = 0;
  UnicodeString FFontName;
  TmvFontStyles FFontStyle;
  float FLastHeightUsed = 2.5f;
  float FObliqueAngle = 0;
  UnicodeString FPrimaryFont = u"txt";
  TkvTextStyle* FSHXStyle = nullptr;
  uint8_t FTextGenFlags = 0;
  float FWidthFactor = 1;
};
