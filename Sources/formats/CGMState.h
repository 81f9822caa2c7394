// The state a CGM metafile sets up as it is read: the precisions that decide how values are encoded, the VDC type
// and extent, the colour model and colour table (TkvPrecisions, TkvContainer), and the current attributes of lines,
// markers, edges, text and fill (TkvCgmContext with the TkvProperty family). TcgmHatchStyle keeps a user-defined hatch
// style.
//
// A decoder owns one current container and, while a cell array or a tile is read, one saved copy; the context and
// the precisions belong to their container, the five attribute objects to their context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/kvConsts.h"

class TkvCADHatch;
class TkvDXFConverter;
class TkvContainer;

enum TkvCGMReaderType : uint8_t { crtUnknown, crtTxt, crtBin };

enum TkvCgmIntPrecision : uint8_t { ip0, ipShortInt, ipByte, ipSmallInt, ipWord, ipInt24, ipInteger, ipCardinal };
enum TkvCgmRealPrecision : uint8_t { rp0, rpSingle, rpDouble, rpFixed, rpFixed64 };

// Bytes of a value of each precision in the binary encoding.
int CgmIntPrecisionSize(TkvCgmIntPrecision APrecision);
int CgmRealPrecisionSize(TkvCgmRealPrecision APrecision);

enum TkvCgmColorModel : uint8_t { cmlRGB, cmlCIELAB, cmlCIELUV, cmlCMYK, cmlRGBRelated, cmlReserved, cmlIndexes };
enum TkvCgmColorMode : uint8_t { cmIndexed, cmDirect };
enum TkvCgmScalingMode : uint8_t { smAbstract, smMetric };
enum TkvCgmVDCType : uint8_t { vdcInteger, vdcReal };
enum TkvCgmCharacterCodingAnnouncer : uint8_t { ccaBasic7, ccaBasic8, ccaExtended7, ccaExtended8 };
enum TkvCgmWidthSpecMode : uint8_t { wsmAbsolute, wsmScaled, wsmFractional, wsmMM };
enum TkvCgmTextHorizontalAlignment : uint8_t { thaNormal, thaLeft, thaCentre, thaRight, thaContinuous };
enum TkvCgmTextVerticalAlignment : uint8_t { tvaNormal, tvaTop, tvaCap, tvaHalf, tvaBase, tvaBottom, tvaContinuous };
enum TkvTextPrecision : uint8_t { tpString, tpCharacter, tpStroke };
enum TkvCgmInteriorStyle : uint8_t {
  isHollow,
  isSolid,
  isPattern,
  isHatch,
  isEmpty,
  isPeometricPattern,
  isInterpolated
};
enum TkvCgmElementsList : uint8_t {
  elDrawing,
  elDrawingPlusControl,
  elVersion2,
  elExtendedPrimitives,
  elVersion2gksm,
  elVersion3,
  elVersion4
};
// The attribute group a primitive takes its attributes from.
enum TkvCgmGroupElements : uint8_t { geNone, geLine, geMarker, geEdge, geText };
enum TkvPropertyValue : uint8_t { pvColour, pvBundleIndex };

// A CGM colour: an index (Model cmlIndexes) or direct components (red, green, blue; or cyan, magenta, yellow,
// black).
struct TkvCgmColor {
  TkvCgmColorModel Model = cmlRGB;
  int32_t Index = 0;
  int32_t Components[4] = {0, 0, 0, 0};

  static TkvCgmColor Indexed(int32_t AIndex)
  {
    TkvCgmColor c;
    c.Model = cmlIndexes;
    c.Index = AIndex;
    return c;
  }
  static TkvCgmColor RGB(int32_t R, int32_t G, int32_t B)
  {
    TkvCgmColor c;
    c.Model = cmlRGB;
    c.Components[0] = R;
    c.Components[1] = G;
    c.Components[2] = B;
    return c;
  }
};

// Scale and offset of a colour component of the models other than RGB and CMYK.
struct TkvCgmColorScaledComponent {
  double Scale = 0;
  double Offset = 0;
};

// --- Attributes --------------------------------------------------------------------------------------------------

class TkvProperty {
public:
  TkvProperty();
  virtual ~TkvProperty();
  virtual TkvCgmGroupElements GetGroupElement() const { return geNone; }
  // This class's fields from any attribute, its descendants' from one of the same class.
  virtual void Assign(const TkvProperty& ASource);
  virtual void Reset();

  const TkvCgmColor& Colour() const { return FColour; }
  // Stores the colour and marks it as set explicitly.
  void SetColour(const TkvCgmColor& AValue);
  // Stores the colour without marking it.
  void SetColourSilent(const TkvCgmColor& AValue) { FColour = AValue; }
  int32_t BundleIndex() const { return FBundleIndex; }
  void SetBundleIndex(int32_t AValue);
  // Whether the value was set explicitly (False for values beyond the flags).
  bool IsInitValue(int AValue) const;

protected:
  TkvCgmColor FColour;
  int32_t FBundleIndex = 0;
  uint8_t FFlags = 0;
};

class TkvPropertySpecMode : public TkvProperty {
public:
  void Assign(const TkvProperty& ASource) override;
  void Reset() override;
  TkvCgmWidthSpecMode SpecMode() const { return FSpecMode; }
  void SetSpecMode(TkvCgmWidthSpecMode AValue) { FSpecMode = AValue; }

protected:
  TkvCgmWidthSpecMode FSpecMode = wsmAbsolute;
};

class TkvMarkerPropery : public TkvPropertySpecMode {
public:
  TkvCgmGroupElements GetGroupElement() const override { return geMarker; }
  void Assign(const TkvProperty& ASource) override;
  void Reset() override;
  // Default width factor of the absolute and fractional width modes, and the default width in millimetres.
  virtual double GetDefaultScaleFactor() const { return 0.001; }
  virtual double GetDefaultWidthMM() const { return 2.5; }

  int32_t ClippingMode = 0;
  // The marker type, or the line type.
  int32_t EType = 0;
  double Width = 0;
};

class TkvLineProperty : public TkvMarkerPropery {
public:
  TkvCgmGroupElements GetGroupElement() const override { return geLine; }
  void Assign(const TkvProperty& ASource) override;
  void Reset() override;
  double GetDefaultScaleFactor() const override { return 0.0001; }
  double GetDefaultWidthMM() const override { return 0.35; }

  // The pen's end-cap bits (0x0F00) and join bits (0xF000).
  uint16_t PenStyle = 0;
  int32_t TypeContinuation = 0;
  int32_t TypeInitialOffset = 0;
};

class TkvEdgeProperty : public TkvLineProperty {
public:
  TkvCgmGroupElements GetGroupElement() const override { return geEdge; }
  void Assign(const TkvProperty& ASource) override;
  void Reset() override;

  bool Visibility = false;
};

class TkvTextProperty : public TkvProperty {
public:
  TkvCgmGroupElements GetGroupElement() const override { return geText; }
  void Assign(const TkvProperty& ASource) override;
  void Reset() override;

  int32_t AlternateCharacterSetIndex = 0;
  double ContinuousHorizontalAlignment = 0;
  double ContinuousVerticalAlignment = 0;
  double CharacterExpansionFactor = 0;
  double CharacterHeight = 0;
  TFPoint CharacterOrientationBase{};
  TFPoint CharacterOrientationUp{};
  int32_t CharacterSetIndex = 0;
  int32_t CharacterSpacing = 0;
  TkvCgmTextHorizontalAlignment HorizontalAlignment = thaNormal;
  int32_t RestrictedTextType = 0;
  TkvCgmColor SymbolColour;
  TFPoint SymbolOrientationBase{};
  TFPoint SymbolOrientationUp{};
  double SymbolSize = 0;
  int32_t TextFontIndex = 0;
  int32_t TextPath = 0;
  TkvTextPrecision TextPrecision = tpString;
  int32_t TextScoreType = 0;
  TkvCgmTextVerticalAlignment VerticalAlignment = tvaNormal;
};

class TkvHatchProperty : public TkvPropertySpecMode {
public:
  void Assign(const TkvProperty& ASource) override;
  void Reset() override;

  TFPoint FillReferencePoint{};
  int32_t HatchIndex = 0;
  TkvCgmInteriorStyle InteriorStyle = isHollow;
  int32_t InterpolatedInterior = 0;
  int32_t PatternIndex = 0;
  int32_t PatternSize = 0;
  int32_t PickIdentifier = 0;
};

// --- Context, precisions, container -------------------------------------------------------------------------------

// The attribute context of a metafile (named apart from the mesh builder's face context, TkvContext).
class TkvCgmContext {
public:
  TkvCgmContext();
  ~TkvCgmContext();
  TkvCgmContext(const TkvCgmContext&) = delete;
  TkvCgmContext& operator=(const TkvCgmContext&) = delete;

  void Reset(TkvCGMReaderType AReaderType);
  void Assign(const TkvCgmContext& AOther);

  TkvLineProperty& Line() { return *FLine; }
  TkvEdgeProperty& Edge() { return *FEdge; }
  TkvMarkerPropery& Marker() { return *FMarker; }
  TkvTextProperty& Text() { return *FText; }
  TkvHatchProperty& Hatch() { return *FHatch; }
  const TkvLineProperty& Line() const { return *FLine; }
  const TkvEdgeProperty& Edge() const { return *FEdge; }
  const TkvMarkerPropery& Marker() const { return *FMarker; }
  const TkvTextProperty& Text() const { return *FText; }
  const TkvHatchProperty& Hatch() const { return *FHatch; }

  int32_t AspectSourceFlags() const { return FAspectSourceFlags; }
  const TkvCgmColor& AuxiliaryColour() const { return FAuxiliaryColour; }
  void SetAuxiliaryColour(const TkvCgmColor& AValue) { FAuxiliaryColour = AValue; }
  bool ClipIndicator() const { return FClipIndicator; }
  void SetClipIndicator(bool AValue) { FClipIndicator = AValue; }
  const TFRect& ClipRectangle() const { return FClipRectangle; }
  void SetClipRectangle(const TFRect& AValue) { FClipRectangle = AValue; }
  int32_t MitreLimit() const { return FMitreLimit; }
  int32_t ProtectionRegionIndicator() const { return FProtectionRegionIndicator; }
  void SetProtectionRegionIndicator(int32_t AValue) { FProtectionRegionIndicator = AValue; }
  int32_t SymbolLibraryIndex() const { return FSymbolLibraryIndex; }
  void SetSymbolLibraryIndex(int32_t AValue) { FSymbolLibraryIndex = AValue; }
  bool Transparency() const { return FTransparency; }
  void SetTransparency(bool AValue) { FTransparency = AValue; }

private:
  int32_t FAspectSourceFlags = 0;
  TkvCgmColor FAuxiliaryColour;
  bool FClipIndicator = true;
  TFRect FClipRectangle{};
  std::unique_ptr<TkvEdgeProperty> FEdge;
  std::unique_ptr<TkvHatchProperty> FHatch;
  std::unique_ptr<TkvLineProperty> FLine;
  std::unique_ptr<TkvMarkerPropery> FMarker;
  int32_t FMitreLimit = 0;
  int32_t FProtectionRegionIndicator = 0;
  int32_t FSymbolLibraryIndex = 0;
  std::unique_ptr<TkvTextProperty> FText;
  bool FTransparency = true;
};

class TkvPrecisions {
public:
  explicit TkvPrecisions(TkvContainer* AOwner);

  void Reset(TkvCGMReaderType AReaderType);
  void Assign(const TkvPrecisions& AOther);

  TkvCgmCharacterCodingAnnouncer CharacterCodingAnnouncer() const { return FCharacterCodingAnnouncer; }
  void SetCharacterCodingAnnouncer(TkvCgmCharacterCodingAnnouncer AValue) { FCharacterCodingAnnouncer = AValue; }
  // Character sets with the code page each designates (0 when none is known); recorded only.
  std::vector<std::pair<UnicodeString, int>>& CharacterSetList() { return FCharacterSetList; }
  const std::vector<std::pair<UnicodeString, int>>& CharacterSetList() const { return FCharacterSetList; }
  const TkvCgmColorScaledComponent& ColourComponents(int AIndex) const { return FColourComponents[AIndex]; }
  void SetColourComponents(int AIndex, const TkvCgmColorScaledComponent& AValue);
  int32_t ColourIndexPrecision() const { return FColourIndexPrecision; }
  void SetColourIndexPrecision(int32_t AValue) { FColourIndexPrecision = AValue; }
  int32_t ColourMaximumIndex() const { return FColourMaximumIndex; }
  void SetColourMaximumIndex(int32_t AValue) { FColourMaximumIndex = AValue; }
  TkvCgmColorModel ColourModel() const { return FColourModel; }
  // For RGB and CMYK the colour value extent becomes 0 to all bits set; other models clear the components.
  void SetColourModel(TkvCgmColorModel AValue);
  int32_t ColourPrecision() const { return FColourPrecision; }
  void SetColourPrecision(int32_t AValue) { FColourPrecision = AValue; }
  TkvCgmColorMode ColourSelectionMode() const { return FColourSelectionMode; }
  // Attributes whose colour was not set explicitly get the indexed colour 1.
  void SetColourSelectionMode(TkvCgmColorMode AValue);
  const TkvCgmColor& ColourValueMax() const { return FColourValueMax; }
  void SetColourValueMax(const TkvCgmColor& AValue) { FColourValueMax = AValue; }
  const TkvCgmColor& ColourValueMin() const { return FColourValueMin; }
  void SetColourValueMin(const TkvCgmColor& AValue) { FColourValueMin = AValue; }
  TkvCgmIntPrecision IndexPrecision() const { return FIndexPrecision; }
  void SetIndexPrecision(TkvCgmIntPrecision AValue) { FIndexPrecision = AValue; }
  TkvCgmIntPrecision IntegerPrecision() const { return FIntegerPrecision; }
  void SetIntegerPrecision(TkvCgmIntPrecision AValue) { FIntegerPrecision = AValue; }
  TkvCgmIntPrecision NamePrecision() const { return FNamePrecision; }
  void SetNamePrecision(TkvCgmIntPrecision AValue) { FNamePrecision = AValue; }
  TkvCgmRealPrecision RealPrecision() const { return FRealPrecision; }
  void SetRealPrecision(TkvCgmRealPrecision AValue) { FRealPrecision = AValue; }
  TkvCgmScalingMode ScalingMode() const { return FScalingMode; }
  void SetScalingMode(TkvCgmScalingMode AValue) { FScalingMode = AValue; }
  double ScalingModeFactor() const { return FScalingModeFactor; }
  void SetScalingModeFactor(double AValue) { FScalingModeFactor = AValue; }
  const TFRect& VDCExtents() const { return FVDCExtents; }
  // Also recomputes the widths of the attributes in absolute mode and sets the fill reference point to the first
  // corner.
  void SetVDCExtents(const TFRect& AValue);
  TkvCgmIntPrecision VDCIntPrecision() const { return FVDCIntPrecision; }
  void SetVDCIntPrecision(TkvCgmIntPrecision AValue) { FVDCIntPrecision = AValue; }
  TkvCgmRealPrecision VDCRealPrecision() const { return FVDCRealPrecision; }
  void SetVDCRealPrecision(TkvCgmRealPrecision AValue) { FVDCRealPrecision = AValue; }
  TkvCgmVDCType VDCType() const { return FVDCType; }
  // Also sets the extent to the type's default: (0, 0) to (32767, 32767) or (0, 0) to (1, 1).
  void SetVDCType(TkvCgmVDCType AValue);

  // The width modes of the owner's line, marker and edge attributes; setting one also sets that attribute's width to
  // the default width of the mode. The fill's mode is only stored.
  TkvCgmWidthSpecMode LineWidthSpecMode() const;
  void SetLineWidthSpecMode(TkvCgmWidthSpecMode AValue);
  TkvCgmWidthSpecMode MarkerWidthSpecMode() const;
  void SetMarkerWidthSpecMode(TkvCgmWidthSpecMode AValue);
  TkvCgmWidthSpecMode EdgeWidthSpecMode() const;
  void SetEdgeWidthSpecMode(TkvCgmWidthSpecMode AValue);
  TkvCgmWidthSpecMode InteriorStyleSpecMode() const;
  void SetInteriorStyleSpecMode(TkvCgmWidthSpecMode AValue);

  // The default width of an attribute (nil: the line attribute) in its width mode.
  double GetDefaultWidth(const TkvMarkerPropery* AProperty) const;

private:
  TkvCgmContext& Context() const;

  TkvCgmCharacterCodingAnnouncer FCharacterCodingAnnouncer = ccaBasic7;
  std::vector<std::pair<UnicodeString, int>> FCharacterSetList;
  TkvCgmColorScaledComponent FColourComponents[3];
  int32_t FColourIndexPrecision = 0;
  int32_t FColourMaximumIndex = 0;
  TkvCgmColorModel FColourModel = cmlRGB;
  int32_t FColourPrecision = 0;
  TkvCgmColorMode FColourSelectionMode = cmIndexed;
  TkvCgmColor FColourValueMax;
  TkvCgmColor FColourValueMin;
  TkvCgmIntPrecision FIndexPrecision = ip0;
  TkvCgmIntPrecision FIntegerPrecision = ip0;
  TkvCgmIntPrecision FNamePrecision = ip0;
  TkvContainer* FOwner;
  TkvCgmRealPrecision FRealPrecision = rp0;
  TkvCgmScalingMode FScalingMode = smAbstract;
  double FScalingModeFactor = 0;
  TFRect FVDCExtents{};
  TkvCgmIntPrecision FVDCIntPrecision = ip0;
  TkvCgmRealPrecision FVDCRealPrecision = rp0;
  TkvCgmVDCType FVDCType = vdcInteger;
};

class TkvContainer {
public:
  TkvContainer();
  ~TkvContainer();
  TkvContainer(const TkvContainer&) = delete;
  TkvContainer& operator=(const TkvContainer&) = delete;

  // The context, then the precisions; the colour table is cut to one entry holding white.
  void Reset(TkvCGMReaderType AReaderType);
  void Assign(const TkvContainer& AOther);

  TkvCgmContext& Context() { return *FContext; }
  const TkvCgmContext& Context() const { return *FContext; }
  TkvPrecisions& Precision() { return *FPrecision; }
  const TkvPrecisions& Precision() const { return *FPrecision; }
  // Platform colours (0x00BBGGRR); entry 0 is the background.
  std::vector<TColor>& TableColor() { return FTableColor; }
  const std::vector<TColor>& TableColor() const { return FTableColor; }

  // Entry 0 as an RGB colour.
  TkvColorCAD BackgroundColour() const;
  // Adds entry 0 when the table is empty, then stores the colour's value (an index colour's palette colour).
  void SetBackgroundColour(const TkvColorCAD& AValue);
  // The complement of the background.
  TkvColorCAD ForegroundColour() const;
  // Entry AIndex, or the foreground colour outside the table.
  TColor GetColorByIndex(int64_t AIndex) const;

private:
  std::vector<TColor> FTableColor;
  std::unique_ptr<TkvCgmContext> FContext;
  std::unique_ptr<TkvPrecisions> FPrecision;
};

// --- Hatch styles ---------------------------------------------------------------------------------------------------

// A hatch style defined by HATCH STYLE DEFINITION.
class TcgmHatchStyle {
public:
  // The hatch's pattern becomes one family at the origin, sign -1, in the direction of OffsetPoint.
  void Apply(TkvCADHatch* AHatch, TkvDXFConverter* ADocument) const;

  std::vector<int32_t>& GapWidths() { return FGapWidths; }
  const std::vector<int32_t>& GapWidths() const { return FGapWidths; }
  std::vector<int32_t>& LineTypes() { return FLineTypes; }
  const std::vector<int32_t>& LineTypes() const { return FLineTypes; }

  int32_t Index = 0;
  // 0 parallel lines, 1 crosshatch.
  int32_t Indicator = 0;
  // The two hatch direction vectors (Z 0).
  TFPoint BasePoint{};
  TFPoint OffsetPoint{};
  // The duty cycle length.
  double Length = 0;

private:
  std::vector<int32_t> FGapWidths;
  std::vector<int32_t> FLineTypes;
};
