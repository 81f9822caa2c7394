// The text style TkvDXFStyle, the item of the STYLE table: a named style that texts, attribute definitions,
// dimension styles, table cells and line-type text elements refer to. It keeps the style's font files (an SHX
// primary font and big font, or a TrueType file) and its TrueType face, fixed height, width factor, oblique angle and
// generation flags, and at load binds itself to the document's SHX font list, keeping the style record it gets there
// (SHXStyle) for fast text building.
//
// Flags (DXF group 70): 1 marks a shape-file style (it loads shapes, not text), 4 vertical text.
//
// The XML form is in DXFConvTextXML.cpp.
#pragma once

#include <cstdint>

#include "document/DXFConvTableItems.h"
#include "document/kvLines.h"
#include "text/MVFontStyles.h"

struct TkvTextStyle;

// Flag of a shape-file style and of a style of vertical text.
constexpr int32_t StyleFlagShapeFile = 0x1;
constexpr int32_t StyleFlagVertical = 0x4;

// The style flags of a TrueType face in the style's extended data (group 1071).
constexpr int32_t StyleExtItalic = 0x01000000;
constexpr int32_t StyleExtBold = 0x02000000;
// The other bits of that value, among them the face's pitch and family (bits 0-7) and character set (bits 8-15).
constexpr int32_t StyleExtFaceBits = ~(StyleExtItalic | StyleExtBold);

// Dash patterns outline their text elements through the style (IkvTextStyleFonts).
class TkvDXFStyle : public TkvDXFPenTableItem, public IkvTextStyleFonts {
public:
  KV_DECLARE_CLASS()
  // Then the font attributes.
  KV_DECLARE_XML_PROPERTIES()

  // Named "STANDARD", primary font "txt", width factor 1, last height 2.5.
  TkvDXFStyle();

  const UnicodeString& GetBigFont() const override { return FBigFont; }
  void SetBigFont(const UnicodeString& AValue) { FBigFont = AValue; }
  double GetFixedHeight() const override { return FFixedHeight; }
  void SetFixedHeight(double AValue) { FFixedHeight = AValue; }
  // The TrueType face name without style words.
  const UnicodeString& GetFontName() const override { return FFontName; }
  void SetFontName(const UnicodeString& AValue) { FFontName = AValue; }
  TmvFontStyles GetFontStyle() const override { return FFontStyle; }
  void SetFontStyle(TmvFontStyles AValue) { FFontStyle = AValue; }
  // The TrueType face's pitch, family and character set as the style's extended data gives them (1071, the bits of
  // StyleExtFaceBits); 0 when it gives none.
  int32_t GetFaceFlags() const { return FFaceFlags; }
  void SetFaceFlags(int32_t AValue) { FFaceFlags = AValue & StyleExtFaceBits; }
  double GetLastHeightUsed() const { return FLastHeightUsed; }
  void SetLastHeightUsed(double AValue) { FLastHeightUsed = AValue; }
  double GetObliqueAngle() const { return FObliqueAngle; }
  void SetObliqueAngle(double AValue) { FObliqueAngle = AValue; }
  // The primary font file (".shx" or ".ttf", possibly with a folder).
  const UnicodeString& GetPrimaryFont() const override { return FPrimaryFont; }
  void SetPrimaryFont(const UnicodeString& AValue) { FPrimaryFont = AValue; }
  // The primary font's file name without folder.
  UnicodeString GetPrimaryFontName() const;
  uint8_t GetTextGenFlags() const { return FTextGenFlags; }
  void SetTextGenFlags(uint8_t AValue) { FTextGenFlags = AValue; }
  double GetWidthFactor() const { return FWidthFactor; }
  void SetWidthFactor(double AValue) { FWidthFactor = AValue; }
  // The SHX style record the style is bound to at load; not owned; nil until then. It lives as long as the
  // document's font list.
  TkvTextStyle* GetSHXStyle() const override { return FSHXStyle; }
  void SetSHXStyle(TkvTextStyle* AValue) { FSHXStyle = AValue; }
  // Generation flag 2.
  bool GetBackward() const override { return (FTextGenFlags & 0x2) != 0; }
  void SetBackward(bool AValue);
  // Generation flag 4.
  bool GetUpsideDown() const override { return (FTextGenFlags & 0x4) != 0; }
  void SetUpsideDown(bool AValue);
  // A TrueType style: a face name, or a primary font whose name holds ".TTF" (letter case ignored).
  bool IsTrueTypeStyle() const;

  // Appends the application name "ACAD" (1001) and answers true.
  bool BeginExtDataBlock(TkvCADExtendedData& AData) override;
  void EndExtDataBlock(TkvCADExtendedData& AData) override;
  // The inherited step; a width factor below 1e-6 (or not a number) becomes 1; the face of a ".ttf" primary font
  // is taken from the font table when the style has none; an empty primary font becomes the library's default SHX
  // font; then the style is registered with the document's SHX font list (anew on every run; a shape-file style
  // under an empty name) and SHXStyle is the record that gives.
  void Loaded(TkvDXFConverter* AConverter) override;
  // A width factor below 1e-6 (or no number) becomes 1 before Loaded, noted (rrStyleWidthFactor).
  void RepairReadValues(TkvDXFConverter& AConverter) override;
  // The pen-table-item copy (flags included), then every field of another style; the SHX style is not copied (a
  // copy binds at its own load).
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // For a TrueType style: "ACAD" (1001), the face (1000) and the style flags (1071: StyleExtItalic, StyleExtBold and
  // the face flags).
  // False, with nothing added, for an SHX style and for a TrueType style whose face is not known (neither given nor
  // found from its font file).
  bool GetExtData(TkvCADExtendedData& AData) const override;

private:
  UnicodeString FBigFont;
  double FFixedHeight = 0;
  UnicodeString FFontName;
  TmvFontStyles FFontStyle;
  int32_t FFaceFlags = 0;
  double FLastHeightUsed = 2.5;
  double FObliqueAngle = 0;
  UnicodeString FPrimaryFont = u"txt";
  TkvTextStyle* FSHXStyle = nullptr;
  uint8_t FTextGenFlags = 0;
  double FWidthFactor = 1;
};
