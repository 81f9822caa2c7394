// The value types every part of the library passes around: points, boxes, matrices, colours, handles, versions,
// entity kinds, the small enumerations of options and records, the drawing-header and plot-settings records, the
// standard colour palette, constant records and the library-wide settings.
//
// The records are plain values, copied by assignment. Angles stored in them are in degrees.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <numbers>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "foundation/kvSysUtils.h"

// The root of the library's objects. Objects of the model are freed through `Free`, which a class overrides to
// release its references and owned parts before it is deleted.
class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject();
  virtual void Free() { delete this; }
};

// Frees an object that may be null.
inline void FreeObject(TObject* obj)
{
  if (obj) obj->Free();
}

// dynamic_cast<T*>(AObject), with the answer for the object's dynamic class remembered per thread. A failed
// dynamic_cast walks the whole class chain of the object comparing type names, and the readers and writers ask the
// same few classes of every object of a drawing. Where T is not reached from U by a static_cast (a cross cast, a
// virtual base) it is a plain dynamic_cast.
template <class T, class U>
T* CachedCast(U* AObject)
{
  if constexpr (!std::is_base_of_v<std::remove_cv_t<U>, std::remove_cv_t<T>> ||
                !requires(U* p) { static_cast<T*>(p); }) {
    return dynamic_cast<T*>(AObject);
  } else {
    if (!AObject) return nullptr;
    struct TEntry {
      const std::type_info* Type;
      bool Is;
    };
    // A small table by the address of the class's type record: one entry for each class a drawing mixes.
    thread_local TEntry cache[16] = {};
    const std::type_info* type = &typeid(*AObject);
    TEntry& entry = cache[(reinterpret_cast<uintptr_t>(type) >> 4) & 15];
    if (entry.Type != type) entry = {type, dynamic_cast<T*>(AObject) != nullptr};
    return entry.Is ? static_cast<T*>(AObject) : nullptr;
  }
}

// A set over an unscoped enumeration whose ordinals are below 64: bit n stands for the value of ordinal n.
template <typename E>
class TkvSet {
public:
  constexpr TkvSet() = default;
  constexpr TkvSet(std::initializer_list<E> items)
  {
    for (E e : items) FBits |= Bit(e);
  }
  static constexpr TkvSet FromBits(uint64_t bits)
  {
    TkvSet s;
    s.FBits = bits;
    return s;
  }
  constexpr uint64_t Bits() const { return FBits; }
  constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TkvSet& Include(E e)
  {
    FBits |= Bit(e);
    return *this;
  }
  constexpr TkvSet& Exclude(E e)
  {
    FBits &= ~Bit(e);
    return *this;
  }
  constexpr TkvSet operator+(TkvSet o) const { return FromBits(FBits | o.FBits); }
  constexpr TkvSet operator-(TkvSet o) const { return FromBits(FBits & ~o.FBits); }
  constexpr TkvSet operator*(TkvSet o) const { return FromBits(FBits & o.FBits); }
  constexpr bool operator==(const TkvSet&) const = default;

private:
  static constexpr uint64_t Bit(E e) { return uint64_t(1) << static_cast<unsigned>(e); }
  uint64_t FBits = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Geometry. Every coordinate is a double in drawing units. The array views cover the named fields in order.

struct TF2DPoint {
  double X = 0, Y = 0;

  double* V() { return &X; }
  const double* V() const { return &X; }
  double& operator[](size_t i) { return V()[i]; }
  double operator[](size_t i) const { return V()[i]; }
  bool operator==(const TF2DPoint&) const = default;
};

struct TFPoint {
  double X = 0, Y = 0, Z = 0;

  double* V() { return &X; }
  const double* V() const { return &X; }
  double& operator[](size_t i) { return V()[i]; }
  double operator[](size_t i) const { return V()[i]; }
  TF2DPoint& Point2D() { return *reinterpret_cast<TF2DPoint*>(this); }
  const TF2DPoint& Point2D() const { return *reinterpret_cast<const TF2DPoint*>(this); }
  double& Elevation() { return Z; }
  double Elevation() const { return Z; }
  bool operator==(const TFPoint&) const = default;
};

// Top is the larger Y, Bottom the smaller; Left the smaller X.
struct TF2DRect {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;

  double* V() { return &Left; }
  const double* V() const { return &Left; }
  TF2DPoint& TopLeft() { return *reinterpret_cast<TF2DPoint*>(&Left); }
  const TF2DPoint& TopLeft() const { return *reinterpret_cast<const TF2DPoint*>(&Left); }
  TF2DPoint& BottomRight() { return *reinterpret_cast<TF2DPoint*>(&Right); }
  const TF2DPoint& BottomRight() const { return *reinterpret_cast<const TF2DPoint*>(&Right); }
  bool operator==(const TF2DRect&) const = default;
};

// Top is the larger Y, Bottom the smaller; Left the smaller X, Z1 the smaller Z.
struct TFRect {
  double Left = 0, Top = 0, Z1 = 0, Right = 0, Bottom = 0, Z2 = 0;

  double* V() { return &Left; }
  const double* V() const { return &Left; }
  double* D() { return &Left; }
  const double* D() const { return &Left; }
  TFPoint& TopLeft() { return *reinterpret_cast<TFPoint*>(&Left); }
  const TFPoint& TopLeft() const { return *reinterpret_cast<const TFPoint*>(&Left); }
  TFPoint& BottomRight() { return *reinterpret_cast<TFPoint*>(&Right); }
  const TFPoint& BottomRight() const { return *reinterpret_cast<const TFPoint*>(&Right); }
  bool operator==(const TFRect&) const = default;
};

// An affine transform in row form: a point (x, y, z) maps to x*EX + y*EY + z*EZ + E0.
struct TFMatrix {
  TFPoint EX, EY, EZ, E0;

  TFPoint& V1() { return EX; }
  TFPoint& V2() { return EY; }
  TFPoint& V3() { return EZ; }
  TFPoint& V4() { return E0; }
  const TFPoint& V1() const { return EX; }
  const TFPoint& V2() const { return EY; }
  const TFPoint& V3() const { return EZ; }
  const TFPoint& V4() const { return E0; }
  // Row i (0..3), column j (0..2).
  double& M(size_t i, size_t j) { return V()[i * 3 + j]; }
  double M(size_t i, size_t j) const { return V()[i * 3 + j]; }
  TFPoint& Row(size_t i) { return reinterpret_cast<TFPoint*>(&EX)[i]; }
  const TFPoint& Row(size_t i) const { return reinterpret_cast<const TFPoint*>(&EX)[i]; }
  // The twelve doubles.
  double* V() { return &EX.X; }
  const double* V() const { return &EX.X; }
  bool operator==(const TFMatrix&) const = default;
};

static_assert(std::is_standard_layout_v<TFPoint> && sizeof(TFPoint) == 3 * sizeof(double));
static_assert(std::is_standard_layout_v<TFMatrix> && sizeof(TFMatrix) == 12 * sizeof(double));
static_assert(sizeof(TFRect) == 6 * sizeof(double) && sizeof(TF2DRect) == 4 * sizeof(double));

struct TkvArcR {
  TFPoint Center;
  double Radius = 0, AngleS = 0, AngleE = 0;
};

using TkvPoints4 = TFPoint[4];
using TkvIndexes4 = int32_t[4];

struct TkvViewBox {
  uint8_t Mode = 0;
  double X = 0, Y = 0, Width = 0, Height = 0;

  TF2DPoint Point() const { return {X, Y}; }
  TF2DPoint Size() const { return {Width, Height}; }
};

struct TkvClipping {
  int32_t ClipMode = 0;
  TFRect ClipRect;
};

struct TkvPlotScale {
  double Numerator = 0, Denomenator = 0;
};

// An integer point and rectangle (pixels).
struct TPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};

// ---------------------------------------------------------------------------------------------------------------
// Colour.

enum TkvActiveColor : uint8_t { acIndexColor, acRGBColor };

// A colour-book name ("BOOK$COLOUR"). Every entity has a colour and few colours come from a book, so the name
// takes one pointer until a non-empty one is set (a string of its own would cost 32 bytes in every entity). Reads as
// a string; copies copy the name.
class TkvAlbumString {
public:
  TkvAlbumString() = default;
  TkvAlbumString(std::u16string_view AText) { Assign(AText); }
  TkvAlbumString(const UnicodeString& AText) { Assign(AText); }
  TkvAlbumString(const char16_t* AText) { Assign(AText); }
  TkvAlbumString(const TkvAlbumString& AOther) { Assign(AOther.Text()); }
  TkvAlbumString(TkvAlbumString&&) noexcept = default;
  TkvAlbumString& operator=(const TkvAlbumString& AOther)
  {
    if (this != &AOther) Assign(AOther.Text());
    return *this;
  }
  TkvAlbumString& operator=(TkvAlbumString&&) noexcept = default;

  const UnicodeString& Text() const { return FText ? *FText : NoText(); }
  operator const UnicodeString&() const { return Text(); }
  bool empty() const { return !FText; }

  friend bool operator==(const TkvAlbumString& A, const TkvAlbumString& B) { return A.Text() == B.Text(); }
  friend bool operator==(const TkvAlbumString& A, std::u16string_view B) { return A.Text() == B; }
  friend bool operator==(const TkvAlbumString& A, const UnicodeString& B) { return A.Text() == B; }
  friend bool operator==(const TkvAlbumString& A, const char16_t* B) { return A.Text() == B; }

private:
  static const UnicodeString& NoText()
  {
    static const UnicodeString none;
    return none;
  }
  void Assign(std::u16string_view AText)
  {
    if (AText.empty())
      FText.reset();
    else
      FText = std::make_unique<UnicodeString>(AText);
  }

  std::unique_ptr<UnicodeString> FText;
};

// A colour: with acIndexColor, Color is a DXF colour number (0 by block, 1..255 the standard palette, 256 by layer);
// with acRGBColor, Color is 0x00BBGGRR. AlbumString (the colour-book name) takes no part in comparisons.
//
// A file gives a true colour together with an index colour of its own choosing (DXF 62 beside 420, the low bits of a
// DWG entity colour beside its RGB value): Index keeps that index (1..255) beside an RGB colour, 0 when the file gave
// none, so that a writer writes the index the file gave rather than one it computes (ColorCADToIndex). Like
// AlbumString it takes no part in comparisons, and it sits beside Active so that a colour stays 16 bytes.
struct TkvColorCAD {
  TkvActiveColor Active = acIndexColor;
  uint8_t Index = 0;
  uint32_t Color = 0;
  TkvAlbumString AlbumString;

  TkvColorCAD() = default;
  TkvColorCAD(TkvActiveColor AActive, uint32_t AColor, TkvAlbumString AAlbumString = {}, uint8_t AIndex = 0)
      : Active(AActive), Index(AIndex), Color(AColor), AlbumString(std::move(AAlbumString))
  {
  }
};
static_assert(sizeof(TkvColorCAD) <= 16, "a colour of every entity: keep it small");

// Platform colour values (0x00BBGGRR) and the special codes carried in them.
using TColor = uint32_t;
constexpr TColor clIndex7Code = 0x1FFFFFFF;   // index 7: black or white by background
constexpr TColor clByLayerCode = 0x2FFFFFFF;
constexpr TColor clByBlockCode = 0x3FFFFFFF;
constexpr TColor clDWGNoColorCode = 0x5FFFFFFF;  // colour data read from a DWG file that gives no colour

namespace kv_detail {
constexpr TColor PaletteRGB(unsigned r, unsigned g, unsigned b) { return TColor(r | (g << 8) | (b << 16)); }

// Entries 1..9 are fixed; 10..249 come by a rule of 24 hues in 15-degree steps, five levels each, every level once
// full and once blended half-way towards the level's grey; 250..255 are greys.
constexpr std::array<TColor, 256> BuildStandardPalette()
{
  std::array<TColor, 256> p{};
  p[0] = PaletteRGB(0, 0, 0);
  p[1] = PaletteRGB(255, 0, 0);
  p[2] = PaletteRGB(255, 255, 0);
  p[3] = PaletteRGB(0, 255, 0);
  p[4] = PaletteRGB(0, 255, 255);
  p[5] = PaletteRGB(0, 0, 255);
  p[6] = PaletteRGB(255, 0, 255);
  p[7] = PaletteRGB(255, 255, 255);
  p[8] = PaletteRGB(128, 128, 128);
  p[9] = PaletteRGB(192, 192, 192);
  constexpr unsigned levels[5] = {255, 204, 153, 127, 76};
  for (unsigned i = 10; i <= 249; ++i) {
    const unsigned h = (i - 10) / 10, k = (i - 10) % 10;
    const unsigned v = levels[k / 2];
    const unsigned s = h / 4, q = h % 4;
    const unsigned up = v * q / 4, down = v * (4 - q) / 4;
    unsigned r = 0, g = 0, b = 0;
    switch (s) {
      case 0: r = v, g = up, b = 0; break;
      case 1: r = down, g = v, b = 0; break;
      case 2: r = 0, g = v, b = up; break;
      case 3: r = 0, g = down, b = v; break;
      case 4: r = up, g = 0, b = v; break;
      default: r = v, g = 0, b = down; break;
    }
    if (k % 2 == 1) r = (r + v) / 2, g = (g + v) / 2, b = (b + v) / 2;
    p[i] = PaletteRGB(r, g, b);
  }
  constexpr unsigned greys[6] = {51, 91, 132, 173, 214, 255};
  for (unsigned i = 0; i < 6; ++i) p[250 + i] = PaletteRGB(greys[i], greys[i], greys[i]);
  return p;
}
}  // namespace kv_detail

// The standard 256-entry palette, indexed by DXF colour number (0x00BBGGRR).
inline constexpr std::array<TColor, 256> StandardPalette = kv_detail::BuildStandardPalette();

extern const TkvColorCAD ColorCADByBlock;
extern const TkvColorCAD ColorCADByLayer;
extern const TkvColorCAD ColorCADIndex7;
extern const TkvColorCAD ColorCADWhite;

// ---------------------------------------------------------------------------------------------------------------
// Handles and 64-bit values.

struct TkvDWGHandle {
  uint64_t Handle = 0;  // 0 means no handle
  uint8_t Code = 0;     // the reference code a DWG handle reference carries
  bool operator==(const TkvDWGHandle&) const = default;
};
using TkvDWGHandleArray = std::vector<TkvDWGHandle>;

struct TkvInt64 {
  int32_t Lo = 0, Hi = 0;
};

struct TkvHashItem {
  uint64_t HashCode = 0;
  void* Data = nullptr;
};

// ---------------------------------------------------------------------------------------------------------------
// Versions and entity kinds.

struct TkvVersion {
  int32_t Major = 0, Minor = 0;
};

enum TkvDWGVersion : uint8_t { acR09, acR10, acR11, acR12, acR13, acR14, acR2000, acR2004, acR2007, acR2010, acR2013 };

enum TkvCADEntities : uint8_t {
  ceEntity, cePoint, ceLine, ceSolid, ceTrace, ceCircle, ceArc, ceEllipse, cePolyline, ceLWPolyline,
  ceSpline, ceHelix, ceLeader, ceInsert, ceDimension, ceTolerance, ceMText, ceShape, ceText, ceAttdef,
  ceAttrib, ce3dFace, ceImageEnt, ceViewport, ceRegion, ceBody, ce3DSolid, cePattern, ceGradient, ceOle2Frame,
  cePolyPolygon, ceGradientPolygon, ceCurvePolygon, ceHatch, ceACADTable, ceFlatPoly, ceFlatHatch, ceXRef, ceProxy,
  cePath, ceWipeOut, ceMLine, ceMPolygon, ceSurface, ceSeqEnd, ceSolidObject, ceIges, ceStep, ceBrep, ceFlatPoly3D
};
constexpr int CADEntitiesCount = 50;

enum TbtiEntity : uint8_t {
  btiUndefined, btiConstruction, btiDimConstruction, btiComplex, btiComplexBroad, btiComplexLinear, btiElement,
  btiElementBroad, btiElementLinear, btiElementCarved, btiElementModifier, btiArea, btiComplexArea, btiLabel,
  btiDimLabel, btiBlockPattern
};

enum TsvgEntity : uint8_t {
  svgUndefined, svgContainer, svgGroup, svgGroupDim, svgEntity, svgPoint, svgCircle, svgEllipse, svgLine, svgLink,
  svgPolyline, svgRect, svgPath, svgText, svgTextPath, svgUse, svgImage
};

enum TkvGroupType : uint8_t { gtCAD, gtBTI, gtSVG };

// One byte holding an entity kind of one of the three kind lists.
struct TkvEntityTypeEx {
  uint8_t Val = 0;

  TkvCADEntities CAD() const { return static_cast<TkvCADEntities>(Val); }
  TbtiEntity BTI() const { return static_cast<TbtiEntity>(Val); }
  TsvgEntity SVG() const { return static_cast<TsvgEntity>(Val); }
  bool operator==(const TkvEntityTypeEx&) const = default;
};

// The kind list (low byte) and the kind (high byte), read together as Id.
struct TkvEntClass {
  TkvGroupType EG = gtCAD;
  TkvEntityTypeEx ET;

  uint16_t Id() const { return static_cast<uint16_t>(EG | (ET.Val << 8)); }
  static TkvEntClass FromId(uint16_t id)
  {
    return {static_cast<TkvGroupType>(id & 0xFF), {static_cast<uint8_t>(id >> 8)}};
  }
  bool operator==(const TkvEntClass&) const = default;
};

// ---------------------------------------------------------------------------------------------------------------
// Small enumerations.

enum TkvLogOperation : uint8_t {
  loOtherAction, loOpen, loSave, loClose, loException, loClipboardCopy, loClipboardPaste, loCreateNew
};
enum TkvDimensionType : uint8_t {
  dmtRotHorVert, dmtAligned, dmtAngular, dmtDiameter, dmtRadius, dmtAngular3Point, dmtOrdinate, dmtUndefined
};
enum TkvPrintMode : uint8_t { pntNone, pntDirectColor, pntPrint };
enum TkvExternalFilesMode : uint8_t { efNoIterateChildren, efAddXRef, efAddImageDef, efConvertXrefInFullPath };
using TkvExternalFilesModes = TkvSet<TkvExternalFilesMode>;
enum TkvLangugeID : uint8_t { lgAny, lgRussian, lgChina, lgJapanise, lgKorean };
using TkvLangugeIDs = TkvSet<TkvLangugeID>;
enum TkvCopyMode : uint8_t { cmCopy, cmAppend };
enum TkvEntityMode : uint8_t { emCustomDraw, emAskOnDelete, emReadOnly };
using TkvEntityModes = TkvSet<TkvEntityMode>;
enum TkvListType : uint8_t {
  ltNil, ltList, ltFPoint, ltF2DPoint, ltDouble, ltSingle, ltFloat, ltInt64, ltInteger, ltPointer, ltHashItem
};
enum TObjectSnapMode : uint8_t {
  osInsert, osEndPt, osCenter, osNode, osMiddle, osNormal, osNearest, osIntersection, osExtension, osDisabled, osGrid,
  osOrtho, osPolar, osAngle, osDinamic, osTrace, osParallel, osQuadrant, osTangent
};
using TObjectSnapState = TkvSet<TObjectSnapMode>;
enum TkvAxes : uint8_t { axisX, axisY, axisZ };
enum TkvBorderType : uint8_t { btGlobal, btRatio };
enum TkvCachingRasterMode : uint8_t { crmNone, crmCache, crmDoubleCache };
enum TkvBrepEntities : uint8_t {
  seBrepEntity, sBrepEntityTopology, seBrepEntityGeometry, seConeSurface, sePlaneSurface, seSphereSurface,
  seTorusSurface, seExactSplineSurface, seEllipsCurve, seExactCurve, seBs3Curve, seStraightCurve, seHelixCurve
};
enum TkvCADSpace : uint8_t { cs2D, cs3D, csUndefined };
enum TkvGradientType : uint8_t {
  gtNone, gtCurved, gtCylinder, gtHemiSpherical, gtLinear, gtSpherical, gtInvCurved, gtInvCylinder,
  gtInvHemiSpherical, gtInvSpherical, gtOther
};
enum TkvHatchStyle : uint8_t {
  hsSolid, hsPatternData, hsHorizontal, hsVertical, hsFDiagonal, hsBDiagonal, hsCross, hsDiagCross
};
enum TkvFillStyle : uint8_t {
  fsSolid, fsClear, fsHorizontal, fsVertical, fsFDiagonal, fsBDiagonal, fsCross, fsDiagCross, fsCAD
};
enum TkvAttributeMode : uint8_t { attDisable, attNormal, attEnable };
enum TkvImportMode : uint8_t { imView, imImport };
enum TkvInternalTextFlag : uint8_t { itfWinFont, itfInsideMText, itfUseDefaultFont, itfSetFontName };
using TkvInternalTextFlags = TkvSet<TkvInternalTextFlag>;
enum TkvPropertyType : uint8_t {
  prtNone, prtArrowSize, prtArrowType, prtArrowType1, prtArrowType2, prtArrowTypeL, prtBackGroundImage, prtColor,
  prtDimExtLineExt, prtDimExtLineExo, prtDimMeasurementsScale, prtDimPrecision, prtDimScale, prtDimStyle,
  prtDimTextAlign, prtDimTextForce, prtDimTextSize, prtDimTextColor, prtDimTextOffset, prtDimTextPosVert,
  prtFilletRadius, prtLayer, prtLineType, prtLineTypeScale, prtLineWeight, prtPointDisplayMode, prtPointDisplaySize,
  prtTextFontName, prtTextSize, prtTextStyle, prtTextRotation
};
enum TkvExternalPenMode : uint8_t { epmNone, epmInternal, epmExternal };
enum TkvXMLMode : uint8_t {
  xmAddSubEntities, xmAddSectionEntities, xmNoSubEntitiesNode, xmCallHelp, xmOnlyChildNodes, xmlGetDefaultValue
};
using TkvXMLModes = TkvSet<TkvXMLMode>;
enum TkvDataType : uint8_t {
  dtUndefined, dtBool, dtByte, dtWord, dtInteger, dtInt64, dtColor, dtHandle, dtSingle, dtDouble, dtPointer, dtString,
  dtPoint, dtTF2DPoint, dtTFPoint, dtRect, dtTF2DRect, dtTFRect, dtVersion, dtColorCAD, dtEntHandle, dtEntName,
  dtList, dtListItem, dtStringInternal, dtBase64, dtSingles, dtFPoints2DOr3D, dtProcedure, dtParameters, dtGuid
};

// Plot settings.
enum TkvPlotLayoutFlag : uint8_t {
  plfPlotViewportBorders, plfShowPlotStyles, plfPlotCentered, plfPlotHidden, plfUseStandardScale, plfPlotPlotStyles,
  plfScaleLineweights, plfPrintLineweights, plf256bit, plfDrawViewportsFirst, plfModelType, plfUpdatePaper,
  plfZoomToPaperOnUpdate, plfInitializing, plfPrevPlotInit
};
// Stored so that its bits equal the plot-layout flag word of DXF and DWG files.
using TkvPlotLayoutFlags = TkvSet<TkvPlotLayoutFlag>;
enum TkvPlotType : uint8_t {
  ptLastScreenDisplay, ptDrawingExtents, ptDrawingLimits, ptViewSpecified, ptWindowSpecified, ptLayoutInformation
};
enum TkvPlotPaperUnits : uint8_t { ppuInches, ppuMM, ppuPixels };
enum TkvPlotRotation : uint8_t { prNoRotation, pr90DegreesCounterCW, prUpsideDown, pr90DegreesCW };

// Platform pen styles, as far as the library names them.
enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };

// ---------------------------------------------------------------------------------------------------------------
// Other records.

// Text metrics of a glyph or a line of text.
struct TkvFontParams {
  double Above = 0, Below = 0, Width = 0, Height = 0, Left = 0, Bottom = 0, Right = 0, Top = 0, After = 0, DY = 0,
         DX = 0;
};

// Four bytes read also as an array, as two words and as one signed 32-bit value (little-endian, Param1 lowest).
struct TkvParametrs {
  uint8_t Params[4] = {0, 0, 0, 0};

  uint8_t& Param1() { return Params[0]; }
  uint8_t& Param2() { return Params[1]; }
  uint8_t& Param3() { return Params[2]; }
  uint8_t& Param4() { return Params[3]; }
  uint16_t FirstTwoParams() const { return static_cast<uint16_t>(Params[0] | (Params[1] << 8)); }
  uint16_t LastTwoParams() const { return static_cast<uint16_t>(Params[2] | (Params[3] << 8)); }
  int32_t Parametrs() const
  {
    return static_cast<int32_t>(uint32_t(Params[0]) | (uint32_t(Params[1]) << 8) | (uint32_t(Params[2]) << 16) |
                                (uint32_t(Params[3]) << 24));
  }
  void SetParametrs(int32_t v)
  {
    for (int i = 0; i < 4; ++i) Params[i] = static_cast<uint8_t>(uint32_t(v) >> (8 * i));
  }
};

struct TkvImageProperties {
  TF2DPoint DPI;
  TPoint Size;
};

struct TkvLogParam {
  TkvLogOperation Operation = loOtherAction;
  uint64_t Id = 0;
  TObject* Obj = nullptr;
  UnicodeString Info;
};

struct TkvCustomSelectMode {
  TkvEntityModes Mode;
  TColor Color = 0;
  int32_t LineWidth = 0;
  TPenStyle PenStyle = psSolid;
};

// Proxy settings for downloads. The library keeps one such record with every field empty; the password field is
// never logged or shown.
struct TkvHTTPProxyInfo {
  UnicodeString ProxyHost;
  int32_t ProxyPort = 0;
  bool ProxyNeedPass = false;
  UnicodeString ProxyUser;
  UnicodeString ProxyPass;
};

struct TSnapData {
  TObject* Entity = nullptr;
  TObject* EntityIntersected = nullptr;
  TObjectSnapState SnapMode;
  TObjectSnapMode SnapType = osInsert;
  TFPoint CADPoint;
  TFPoint CADPointInUCS;
  TObject* Insert = nullptr;
};

struct TPaperFormat {
  UnicodeString Name;
  int32_t Index = 0;
  TF2DPoint PaperSize;
  bool IsXMLFormat = false;
  TF2DRect Margins;
  TkvPlotPaperUnits Units = ppuInches;
};

// The header of an ACIS model text.
struct TkvSATFileHeader {
  int32_t Version = 0, VersionOriginal = 0, TotalNumRecords = 0, CountNumOfEnt = 0, LeastSignBit = 0;
  UnicodeString FileProducerInfo;
  double MillimetersByEachUnit = 0, Resabs = 0, Resnor = 0;
};

class TkvExternalProps : public TObject {
public:
  TkvExternalPenMode UseExternalPen = epmNone;
  int64_t EntityHandle = 0;
  TkvCustomSelectMode Mode;
};

// A function of an object and a sender that fills a box; answers whether it did.
using TkvGetBox = bool (*)(void* self, TObject* sender, TFRect& box);

// ---------------------------------------------------------------------------------------------------------------
// Drawing header and dimension variables.

// The four arrow kinds of a dimension style: each 0..20 (an index into ArrowNames) or 255 (a user block).
struct TkvArrows {
  uint8_t Blks[4] = {0, 0, 0, 0};
  // The name a file gives a slot, as it gives it: a user's block (kind 19), or an arrow of the name table ("_DOT",
  // "Dot"); empty where it gives none.
  UnicodeString Names[4];

  uint8_t& Blk() { return Blks[0]; }
  uint8_t& Blk1() { return Blks[1]; }
  uint8_t& Blk2() { return Blks[2]; }
  uint8_t& LrBlk() { return Blks[3]; }
  uint8_t Blk() const { return Blks[0]; }
  uint8_t Blk1() const { return Blks[1]; }
  uint8_t Blk2() const { return Blks[2]; }
  uint8_t LrBlk() const { return Blks[3]; }
};

struct TkvDimStyle {
  bool Alt = false;
  double AltF = 1.0;
  UnicodeString APost;
  double Asz = 0;
  bool Sah = false;
  TkvArrows Arrows;
  double Cen = 0;
  TkvColorCAD ClrD, ClrE, ClrT;
  bool SD1 = false, SD2 = false;
  bool SE1 = false, SE2 = false;
  int32_t Dec = 0;
  double Exe = 0;
  double Exo = 0;
  double Gap = 0;
  double LFac = 1.0;
  double LwD = -1.0;
  double LwE = -1.0;
  UnicodeString Post;
  double Scale = 1.0;
  int32_t Tad = 0;
  // DIMTIH and DIMTOH: switches, on when not 0, held as the file gives them.
  int32_t Tih = 0;
  int32_t Tix = 0;
  int32_t Toh = 0;
  double Txt = 0;
  // The variables beyond the fields above that the drawing gives the style (tolerances and limits, units, fractions
  // and separators, zero suppression, fit and text movement, rounding, the fill of R2007 ...), by DXF group code,
  // integers held as doubles, in the order they were given; DimMoreVars (entities/DXFConvDimStyles.h) names them.
  std::vector<std::pair<int16_t, double>> More;
  // The line types of the dimension line and the two extension lines (DIMLTYPE, DIMLTEX1, DIMLTEX2) by name; empty
  // when the drawing gives none.
  UnicodeString LineTypes[3];

  // The value of the variable of group code ACode; nil when the drawing gave none.
  const double* MoreVar(int ACode) const
  {
    for (const auto& [code, value] : More)
      if (code == ACode) return &value;
    return nullptr;
  }
  void SetMoreVar(int ACode, double AValue)
  {
    for (auto& [code, value] : More)
      if (code == ACode) {
        value = AValue;
        return;
      }
    More.emplace_back(static_cast<int16_t>(ACode), AValue);
  }
};

enum TkvDimNameVal : uint8_t {
  vnDIMASZ, vnDIMBLK, vnDIMBLK1, vnDIMBLK2, vnDIMLRBLK, vnDIMSD1, vnDIMSD2, vnDIMSE1, vnDIMSE2, vnDIMCLRD, vnDIMCLRE,
  vnDIMCLRT, vnDIMLWD, vnDIMLWE, vnDIMTIX, vnDIMLFAC, vnDIMDEC, vnDIMTXT, vnDIMTAD, vnDIMCEN, vnDIMTXSTY, vnDIMGAP,
  vnDIMEXE, vnDIMEXO, vnDIMTIH, vnDIMTOH, vnDIMSCALE, vnDIMENBL, vnDIMTXTALIGN, vnDIMSAH
};
using TkvDimNameVals = TkvSet<TkvDimNameVal>;

struct TkvLittleHeadVarStruct {
  TkvDimNameVals InitFlags;
  int32_t DimDec = 0;
  double DimLFac = 0, DimTxt = 0;
  uint8_t DimTextAlign = 0;
  TkvColorCAD DimClrT;
  double DimGap = 0;
};

struct TkvHeadVarStruct {
  TkvColorCAD CEColor;
  UnicodeString CLayer;
  UnicodeString CELType;
  double CELTScale = 1.0;
  double CELWeight = -1.0;
  int32_t CodePage = 0;
  UnicodeString DimStyle;
  UnicodeString DimTextStyle;
  TkvDimStyle DimProps;
  TFPoint ExtMim;
  TFPoint ExtMax;
  UnicodeString TextStyle;
  double FilletRadius = 0;
  int32_t InsUnits = 0;
  double LTScale = 1.0;
  bool Measurement = false;
  int32_t PointDisplayMode = 0;
  double PointDisplaySize = 0;
  double TextSize = 0;
  int32_t TileMode = 1;
  TFPoint UCSORG;
  TFPoint UCSXDir;
  TFPoint UCSYDir;
  uint8_t Version = 0;
  TFPoint InsBase;
  TkvAttributeMode AttMode = attNormal;
};

struct TkvPlotSettingsData {
  UnicodeString PageSetupName;
  UnicodeString PrintOrConfigName;
  TkvPlotLayoutFlags PlotLayoutFlags;
  TkvPlotPaperUnits PlotPaperUnits = ppuInches;
  uint8_t StandardScaleType = 0;
  double NumeratorOfCustomPrintScale = 0;
  double DenominatorOfCustomPrintScale = 0;
  UnicodeString PaperSize;
  UnicodeString PlotViewName;
  TF2DRect UnprintableMargin;
  TF2DPoint PlotPaperSize;
  TF2DPoint PlotOrigin;
  TF2DPoint PlotWindowAreaMin;
  TF2DPoint PlotWindowAreaMax;
  TkvPlotRotation PlotRotation = prNoRotation;
  TkvPlotType PlotType = ptLastScreenDisplay;
  UnicodeString CurrentStyleSheet;
  int32_t ShadePlotMode = 0;
  int32_t ShadePlotResolutionLevel = 0;
  int32_t ShadePlotCustomDPI = 0;
  double FloatingPointScaleFactor = 0;
  TF2DPoint PaperImageOrigin;
};

// The header a new document copies (imperial dimension defaults: the format's, which a dimension style or header that
// leaves a variable out holds).
extern const TkvHeadVarStruct DefaultHeadVars;
// The constant from which DetachedHeadVars is built (metric dimension defaults).
extern const TkvHeadVarStruct HeadVarsTemplate;
// The header that objects belonging to no document report; filled once at start-up.
const TkvHeadVarStruct& DetachedHeadVars();
void InitHeadVars(TkvHeadVarStruct& R);

// ---------------------------------------------------------------------------------------------------------------
// Line weights: millimetres in the model, with three special values; files carry hundredths of a millimetre.

// Degrees to radians.
inline constexpr double kvDegToRad = std::numbers::pi / 180.0;

constexpr double LineWeightByLayer = -1;
constexpr double LineWeightByBlock = -2;
constexpr double LineWeightDefault = -3;
constexpr int LineWeightCodesCount = 24;
extern const int LineWeightCodes[LineWeightCodesCount];

// ---------------------------------------------------------------------------------------------------------------
// Constant records.

extern const TFRect BadRectSentinel;
extern const TF2DRect BadRect2DSentinel;
extern const TFMatrix IdentityMatrix;
extern const TFPoint ZeroPoint;
extern const TF2DPoint ZeroPoint2D;
extern const TFPoint DefaultExtrusion;
extern const TFPoint UnitScale;
extern const TFPoint AxisX;
extern const TFPoint AxisY;
extern const TFPoint AxisZ;
extern const TFPoint MaxPoint;
extern const TFRect ZeroRect;
extern const TF2DRect ZeroRect2D;

// ---------------------------------------------------------------------------------------------------------------
// Record builders.

inline TFPoint FPointOf(double X, double Y, double Z) { return {X, Y, Z}; }
// A point of the XY plane.
inline TFPoint FPointXY(double X, double Y) { return {X, Y, 0}; }
inline TF2DPoint F2DPointOf(double X, double Y) { return {X, Y}; }
inline TF2DPoint FPointTo2D(const TFPoint& P) { return {P.X, P.Y}; }
inline TFPoint F2DPointTo3D(const TF2DPoint& P) { return {P.X, P.Y, 0}; }
inline TF2DPoint F2DPointOfPoint(const TPoint& P) { return {double(P.X), double(P.Y)}; }
inline TF2DRect F2DRectOf(double Left, double Top, double Right, double Bottom) { return {Left, Top, Right, Bottom}; }
inline TF2DRect FRectTo2D(const TFRect& R) { return {R.Left, R.Top, R.Right, R.Bottom}; }
inline TFRect F2DRectTo3D(const TF2DRect& R) { return {R.Left, R.Top, 0, R.Right, R.Bottom, 0}; }
inline TFRect FRectOf(double Left, double Top, double Z1, double Right, double Bottom, double Z2)
{
  return {Left, Top, Z1, Right, Bottom, Z2};
}
inline TFRect FRect2DOf(long double Left, long double Top, long double Right, long double Bottom)
{
  return {double(Left), double(Top), 0, double(Right), double(Bottom), 0};
}
inline TFRect FRectOfPoints(const TFPoint& TopLeft, const TFPoint& BottomRight)
{
  return {TopLeft.X, TopLeft.Y, TopLeft.Z, BottomRight.X, BottomRight.Y, BottomRight.Z};
}
inline TkvViewBox ViewBoxOf(double X, double Y, double Width, double Height) { return {0, X, Y, Width, Height}; }
void ResetToBadRect(TFRect& R);

// ---------------------------------------------------------------------------------------------------------------
// Library-wide settings. Process-wide values read by other parts; nothing changes them while work runs, except
// LoadPreviewOnly, which is per thread (a preview-only load on one thread never affects a load on another).

struct TkvLibrarySettings {
  bool UseProfileSupportPaths = true;
  bool UseSHXFonts = true;
  UnicodeString ExtraSHXSearchPath;
  UnicodeString DefaultSHXFont = u"simplex.shx";
  int CircleParts = 48;
  int SplineParts = 24;
  int MaxPatternRepeats = 8000;
  bool UseGDIPlusImages = true;
  bool KeepSourceCopy = false;
};
TkvLibrarySettings& LibrarySettings();

// The stored value when it is above 4, otherwise the default (48 and 24).
int GetCirclePartsSetting();
int GetSplinePartsSetting();

// Set while a DWG file's preview is read on its own; the DWG reader then reads only the preview.
bool GetLoadPreviewOnly();
void SetLoadPreviewOnly(bool value);

// ---------------------------------------------------------------------------------------------------------------
// Tolerances.

// The distance of A and B when its square is greater than Threshold, else 0.
double PointDistanceAbove(const TFPoint& A, const TFPoint& B, double Threshold);
// |A - B| <= max(Eps, Eps * min(|A|, |B|)).
bool IsNearlyEqualRel(double A, double B, double Eps);
bool IsNearlyEqualRelExt(long double A, long double B, long double Eps);
// Each coordinate within Eps (an Eps of 0 means 1e-9).
bool IsEqualFPointsEps(const TFPoint& A, const TFPoint& B, double Eps = 0);
// |Value| <= Eps (an Eps of 0 means 1e-9).
bool IsZeroEps(double Value, double Eps = 0);

// ---------------------------------------------------------------------------------------------------------------
// DXF group codes: the kind of value the line after a group code holds, for codes -5..1071.

enum TkvGroupCodeKind : uint8_t {
  gckNone = 0,     // no kind assigned: read as text
  gckInteger = 1,
  gckFloat = 2,
  gckText = 4,
  gckHandle = 8,   // hexadecimal digits
};
constexpr int GroupCodeFirst = -5;
constexpr int GroupCodeLast = 1071;

// GroupCodeKinds[c] is the kind of code c; a code outside -5..1071 answers gckNone. The table is constant data:
// it needs no building at start-up and no freeing at shutdown.
struct TkvGroupCodeKinds {
  TkvGroupCodeKind operator[](int Code) const;
};
extern const TkvGroupCodeKinds GroupCodeKinds;

// ---------------------------------------------------------------------------------------------------------------
// DWG version identifiers (the first six bytes of a DWG file, or the text of $ACADVER).

// (low four bits of A) * 10 + (low four bits of B): the number two decimal digits spell.
constexpr int TwoDigitsValue(char A, char B) { return (A & 0x0F) * 10 + (B & 0x0F); }

// Statuses of DWGVersionFromMagic.
constexpr int dwgVersionKnown = 0;
constexpr int dwgVersionOld = 1;          // too short, or an unknown prefix
constexpr int dwgVersionOldNumber = 2;    // "AC10" with 00, or "AC2." other than 2.10, 2.21, 2.22
constexpr int dwgVersionNew = 3;          // "AC10" with a number this library does not read

// Maps the identifier (8-bit text; characters after the sixth are not looked at) to a version. Answers 0 and sets
// Version when the release is one this library reads; 1 or 2 for an unsupported old identifier, 3 for an
// unsupported new one (Version then stays as it was). No identifier gives acR11.
int DWGVersionFromMagic(std::string_view Id, TkvDWGVersion& Version);

// ---------------------------------------------------------------------------------------------------------------
// Name tables.

// Arrow block names by arrow type -1..20 (type -1, no arrow, has the empty name): ArrowNames[Type + 1].
constexpr int ArrowNamesLow = -1;
constexpr int ArrowNamesHigh = 20;
extern const std::array<std::u16string_view, 22> ArrowNames;
// The name of an arrow type; empty outside -1..20 (255, the user-block arrow, included).
std::u16string_view ArrowNameOf(int ArrowType);

// By TkvGradientType; empty for gtNone and gtOther.
extern const std::array<std::u16string_view, 11> GradientNames;
// By TkvGroupType: the class registry's group names.
extern const std::array<std::u16string_view, 3> GroupTypeNames;
// The names of the named object dictionary and its standard entries, as the DWG writer lays them out.
extern const std::array<std::u16string_view, 12> NamedObjectDictionaryNames;
// The node kinds of the XML error report of object reading.
extern const std::array<std::u16string_view, 2> XMLErrorNodeNames;

// Keywords of ACIS model text (8-bit tokens as they stand in the text).
extern const std::array<std::string_view, 4> AcisCurveNames;          // ellipse-curve, intcurve-curve, ...
extern const std::array<std::string_view, 5> AcisSurfaceMarkers;      // exact, par, surf, bld, blend
extern const std::array<std::string_view, 5> AcisSurfaceNames;        // cone-surface, plane-surface, ...
extern const std::array<std::string_view, 4> AcisIntCurveNames;       // exactcur, surfintcur, ...
extern const std::array<std::string_view, 2> AcisSplineSurfaceNames;  // exactsur, sweepsur
extern const std::array<std::string_view, 3> AcisClosureNames;        // open, closed, periodic
extern const std::array<std::string_view, 4> AcisClosureNamesEx;      // the same and unknown
extern const std::array<std::string_view, 3> AcisSplineFormNames;     // nullbs, nurbs, nubs
extern const std::array<std::string_view, 4> AcisSingularityNames;    // none, low, high, both

// ---------------------------------------------------------------------------------------------------------------
// Messages of the readers and writers (fixed English texts).

inline constexpr char16_t sDWGFileHeaderCorrupted[] = u"DWG file header is corrupted";
inline constexpr char16_t sDWGDecompressError[] = u"Unexpected error has occurred while DWG file decompressing";
inline constexpr char16_t sDWG2007HeaderError[] = u"Error in DWG 2007 header";
inline constexpr char16_t sRSDecoderError[] = u"RS decoder error. DWG file is corrupted!";
inline constexpr char16_t sRSBlockSizeError[] = u"Block size error";
inline constexpr char16_t sRSTooManyErrors[] = u"The number of errors cannot be more than %d";
inline constexpr char16_t sEncryptedByPassword[] = u"Encrypted by password";
inline constexpr char16_t sDataSegmentFileNotInitialized[] = u"Data segment file in not initialized";
inline constexpr char16_t sSegmentIndexInvalid[] = u"Segment index is invalid";
inline constexpr char16_t sUnsupportedNewDWGVersion[] = u"Unsupported new DWG version ID:";
inline constexpr char16_t sUnsupportedOldDWGVersion[] = u"Unsupported old DWG version ID:";
inline constexpr char16_t sUnsupportedVersion[] = u"Unsuported version";
inline constexpr char16_t sGroupNotSupported[] = u"Group is not supported";
inline constexpr char16_t sHatchMemoryLimit[] = u"Hatch Memory Limit";
inline constexpr char16_t sHatchTimeLimit[] = u"Hatch Time Limit";
inline constexpr char16_t sIncorrectLayerName[] = u"Incorrect Layer Name";
inline constexpr char16_t sLoadingFile[] = u"Loading file...";
inline constexpr char16_t sLoadingEntities[] = u"Loading entities...";

// ---------------------------------------------------------------------------------------------------------------
// DWG sentinels: the 16-byte marks before and after the parts of a DWG file.

using TkvDWGSentinel = std::array<uint8_t, 16>;
extern const TkvDWGSentinel DWGSentinelFileHeaderEnd;
extern const TkvDWGSentinel DWGSentinelHeaderVarsStart;
extern const TkvDWGSentinel DWGSentinelHeaderVarsEnd;
extern const TkvDWGSentinel DWGSentinelClassesStart;
extern const TkvDWGSentinel DWGSentinelClassesEnd;
extern const TkvDWGSentinel DWGSentinelPreviewStart;
extern const TkvDWGSentinel DWGSentinelPreviewEnd;
extern const TkvDWGSentinel DWGSentinelSecondHeaderStart;
extern const TkvDWGSentinel DWGSentinelSecondHeaderEnd;

// The values the CRC of a DWG file header is combined with by exclusive or, for 3, 4, 5 and 6 section locators
// (index: locators - 3); stored little-endian after the locators.
extern const std::array<uint16_t, 4> DWGHeaderCRCXor;

// ---------------------------------------------------------------------------------------------------------------
// Log listeners: objects told about opening, saving and closing drawings. Nothing in the converter registers one,
// so the list normally stays empty and notifying costs a lock and a check.

class TkvLogListener : public TObject {
public:
  virtual void LogEvent(const TkvLogParam& P) = 0;
};

// The process-wide list of listeners; every operation may be called from any thread. The list owns its
// listeners and frees them when cleared and when the process ends. A listener may remove listeners (itself
// included) from within LogEvent; it must not clear the list from there.
class TkvLogListeners {
public:
  TkvLogListeners() = default;
  TkvLogListeners(const TkvLogListeners&) = delete;
  TkvLogListeners& operator=(const TkvLogListeners&) = delete;
  ~TkvLogListeners();

  void Add(std::unique_ptr<TkvLogListener> L);
  // Unlinks L and hands it back; null when L is not in the list.
  std::unique_ptr<TkvLogListener> Remove(TkvLogListener* L);
  size_t Count() const;
  void Clear();
  // Calls each listener with P in list order.
  void Notify(const TkvLogParam& P);

private:
  mutable std::recursive_mutex FLock;
  std::vector<TkvLogListener*> FItems;
};

TkvLogListeners& LogListeners();
void NotifyLogListeners(const TkvLogParam& P);

// ---------------------------------------------------------------------------------------------------------------
// Freeing and clearing. Each routine takes the variable or list that holds the objects, so that nothing points
// at an object while it is destroyed. Objects of the library (TObject) are destroyed through Free, other
// objects through delete; memory blocks (from std::malloc) through std::free.

namespace kv_detail {
template <typename T>
void Destroy(T* obj)
{
  if (!obj) return;
  if constexpr (std::is_base_of_v<TObject, T>)
    obj->Free();
  else
    delete obj;
}

template <typename List>
void ReleaseStorage(List& L)
{
  if constexpr (requires { L.shrink_to_fit(); }) L.shrink_to_fit();
}

inline void FreeBlock(void* p) { std::free(p); }

// Destroys the items of L by `destroyItem` in index order, clearing each entry before its item goes.
template <typename List, typename DestroyItem>
void ClearListWith(List& L, bool Clear, DestroyItem destroyItem)
{
  for (size_t i = 0; i < L.size(); ++i) {
    auto* item = L[i];
    L[i] = nullptr;
    destroyItem(item);
  }
  L.clear();
  if (Clear) ReleaseStorage(L);
}

// L holds lists: from the last to the first, each inner list that exists loses its items (from the last to the
// first, by `destroyItem`, empty entries skipped) and is then destroyed itself.
template <typename List, typename DestroyItem>
void ClearNestedListsWith(List& L, bool Clear, DestroyItem destroyItem)
{
  for (size_t i = L.size(); i-- > 0;) {
    auto* inner = L[i];
    L[i] = nullptr;
    if (!inner) continue;
    for (size_t j = inner->size(); j-- > 0;) {
      auto* item = (*inner)[j];
      (*inner)[j] = nullptr;
      if (item) destroyItem(item);
    }
    Destroy(inner);
  }
  L.clear();
  if (Clear) ReleaseStorage(L);
}
}  // namespace kv_detail

// Sets V to nothing first, then destroys the object it held.
template <typename T>
void FreeAndClear(T*& V)
{
  T* obj = V;
  V = nullptr;
  kv_detail::Destroy(obj);
}

template <typename T>
void FreeMemAndClear(T*& V)
{
  T* p = V;
  V = nullptr;
  std::free(p);
}

template <typename T>
void FreeMemAndNil(T*& V)
{
  FreeMemAndClear(V);
}

// The list routines take any list of pointers with size(), operator[] and clear(). Clear = true also releases
// the list's storage (where the list can), otherwise only its count goes to 0.

// Destroys every object of L in index order (clearing each entry before its object goes), then empties L.
template <typename List>
void ClearObjectList(List& L, bool Clear)
{
  kv_detail::ClearListWith(L, Clear, [](auto* obj) { kv_detail::Destroy(obj); });
}

// The same, releasing memory blocks.
template <typename List>
void ClearMemList(List& L, bool Clear)
{
  kv_detail::ClearListWith(L, Clear, kv_detail::FreeBlock);
}

// L holds lists of objects: from the last to the first, each inner list that exists has its objects destroyed
// from the last to the first (empty entries skipped) and is then destroyed itself; then L is emptied.
template <typename List>
void ClearNestedObjectLists(List& L, bool Clear)
{
  kv_detail::ClearNestedListsWith(L, Clear, [](auto* obj) { kv_detail::Destroy(obj); });
}

// The same, releasing the inner lists' memory blocks.
template <typename List>
void ClearNestedMemLists(List& L, bool Clear)
{
  kv_detail::ClearNestedListsWith(L, Clear, kv_detail::FreeBlock);
}

// The matching clear routine with Clear = true, then FreeAndClear(V).
template <typename List>
void FreeObjectList(List*& V)
{
  if (V) ClearObjectList(*V, true);
  FreeAndClear(V);
}

template <typename List>
void FreeMemList(List*& V)
{
  if (V) ClearMemList(*V, true);
  FreeAndClear(V);
}

template <typename List>
void FreeNestedObjectLists(List*& V)
{
  if (V) ClearNestedObjectLists(*V, true);
  FreeAndClear(V);
}

template <typename List>
void FreeNestedMemLists(List*& V)
{
  if (V) ClearNestedMemLists(*V, true);
  FreeAndClear(V);
}

// cmCopy makes Dest a copy of Source's items; cmAppend appends them.
template <typename DestList, typename SourceList>
void CopyPointers(DestList& Dest, const SourceList& Source, TkvCopyMode Mode)
{
  if (Mode == cmCopy) Dest.clear();
  for (size_t i = 0; i < Source.size(); ++i) Dest.push_back(Source[i]);
}

inline void SwapPointerValues(void*& A, void*& B) { std::swap(A, B); }
inline void SwapInt32(int32_t& A, int32_t& B) { std::swap(A, B); }

// ---------------------------------------------------------------------------------------------------------------
// Small value checks and names.

// The decimal separator of number text. The library keeps no process-wide separator: numbers are always
// written and read with "." unless a caller passes another separator to one call (FloatToStr, FloatToStrF). These
// two remain for code shaped around switching a separator: GetDecimalSeparator answers ".", and
// SwapDecimalSeparator changes nothing and answers "." as the separator to restore.
inline char16_t GetDecimalSeparator() { return u'.'; }
inline char16_t SwapDecimalSeparator(char16_t) { return u'.'; }

// 0 gives attDisable, 1 attNormal, anything else attEnable.
TkvAttributeMode AttributeModeOf(int N);
// The arrow type held in a byte, unchanged (255, the user-block arrow, included).
inline int ArrowTypeOfByte(uint8_t B) { return B; }
// By the low byte of N: 255 gives -1 (user block), 0..20 that arrow type, anything else 0.
int CheckedArrowType(int32_t N);
// 0..3 give that rotation, anything else prNoRotation.
TkvPlotRotation PlotRotationOf(int32_t N);
// The library's own application name in extended data ("CORVANE"): the DXF writer registers it in APPID, and the
// DXF reader builds the library's own entities again from extended data of that application.
UnicodeString OwnAppIDName();
// S with "/" appended when S is not empty and does not end with "/". Paths found inside drawings go through the
// platform's path resolver ("\" to "/") before they are joined.
UnicodeString AddPathDelimiter(std::u16string_view S);
// Classifies the name of a layout's block, in any letter case and with "$" or "*" first: "*MODEL_SPACE" gives 0,
// "*PAPER_SPACE" 1, "*PAPER_SPACE" followed by decimal digits for n gives n + 2; anything else (a sign, a blank, a
// hexadecimal prefix, an n + 2 beyond the 32-bit range included) gives -1.
int32_t LayoutBlockIndex(std::u16string_view Name);

// ---------------------------------------------------------------------------------------------------------------
// Start-up and shutdown. Everything above is constant data or built on first use (DetachedHeadVars), so the
// module needs no start-up step; at shutdown the log-listener list frees its listeners.

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0, D3 = 0;
  std::array<uint8_t, 8> D4{};
  bool operator==(const TGUID&) const = default;
};

// {F3E4590D-2987-434A-9976-BF94DC24D88F}: the module's own identifier (read by nothing in this library).
inline constexpr TGUID kvConstsGUID{0xF3E4590D, 0x2987, 0x434A, {0x99, 0x76, 0xBF, 0x94, 0xDC, 0x24, 0xD8, 0x8F}};
