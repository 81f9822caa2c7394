// Cell styles (TkvAcadTableCellStyle) and table styles (TkvDXFAcadTableStyle, the TABLESTYLE object of the
// TABLESTYLES dictionary).
//
// A cell style holds the look of one kind of cell: six borders, text attachment, background, fill and text colours,
// text height, text style, data and unit types. A table style holds one cell style per cell type (data, title,
// header). A table cell has a cell style of its own for the properties it sets itself; the set of those properties is
// the style's FCellInitProps.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "document/DXFConvTableItems.h"

class TkvDXFAcadTableStyle;

enum TkvAcadTableCellType : uint8_t { cttData, cttTitle, cttHeader };
constexpr int AcadTableCellTypeCount = 3;

// The properties a cell sets itself, as kinds of FCellInitProps.
enum TkvCellPropertyKind : uint8_t {
  cpkCellAlignment,
  cpkBkColorOn,
  cpkTextStyle,
  cpkTextColor,
  cpkDataType,
  cpkFillColor,
  cpkUnitType
};
using TkvCellProperties = TkvSet<TkvCellPropertyKind>;

// One border of a cell: colour, line weight in millimetres (or -1 by layer, -2 by block, -3 default), visibility.
struct TkvCellBorderParam {
  TkvColorCAD Color;
  double LineWeight = -2.0;
  bool Visible = true;
};

// Border indexes: 1 right, 2 bottom, 4 left, 5 top are drawn; 0 and 3 are kept but never drawn.
constexpr int CellBorderCount = 6;
constexpr int CellBorderRight = 1;
constexpr int CellBorderBottom = 2;
constexpr int CellBorderLeft = 4;
constexpr int CellBorderTop = 5;

// The cell text attachment of a new cell style: top centre.
constexpr int32_t DefaultCellAlignment = 2;
// The margins of a new table style.
constexpr double DefaultCellMargin = 0.06;

class TkvAcadTableCellStyle : public TObject {
public:
  // Defaults: background off, six borders in the text colour (by block) with line weight -2 (by block) and visible,
  // alignment 2, fill index 7, text height 0.18, no text style, data and unit type 0, no property set.
  explicit TkvAcadTableCellStyle(TkvDXFAcadTableStyle* AAcadTableStyle, TkvAcadTableCellType ACellType = cttData);
  ~TkvAcadTableCellStyle() override;
  TkvAcadTableCellStyle(const TkvAcadTableCellStyle&) = delete;
  TkvAcadTableCellStyle& operator=(const TkvAcadTableCellStyle&) = delete;

  // Copies every property, the borders, the set of set properties and the text style. The style keeps the table
  // style it belongs to: that link names its owner and is never taken from another style.
  virtual void Assign(const TkvAcadTableCellStyle& ASource);
  // A deferred text style reference is replaced by the entry of the document's STYLE table (nil when none).
  virtual void ResolveLinks(TkvDXFConverter* AConverter);

  TkvDXFAcadTableStyle* GetAcadTableStyle() const { return FAcadTableStyle; }
  TkvAcadTableCellType GetCellType() const { return FCellType; }
  void SetCellType(TkvAcadTableCellType AValue) { FCellType = AValue; }

  bool GetBkColorOn() const { return FBkColorOn; }
  void SetBkColorOn(bool AValue) { FBkColorOn = AValue; }
  int32_t GetCellAlignment() const { return FCellAlignment; }
  void SetCellAlignment(int32_t AValue) { FCellAlignment = AValue; }
  int32_t GetDataType() const { return FDataType; }
  void SetDataType(int32_t AValue) { FDataType = AValue; }
  const TkvColorCAD& GetFillColor() const { return FFillColor; }
  void SetFillColor(const TkvColorCAD& AValue) { FFillColor = AValue; }
  const TkvColorCAD& GetTextColor() const { return FTextColor; }
  void SetTextColor(const TkvColorCAD& AValue) { FTextColor = AValue; }
  double GetTextHeight() const { return FTextHeight; }
  void SetTextHeight(double AValue) { FTextHeight = AValue; }
  int32_t GetUnitType() const { return FUnitType; }
  void SetUnitType(int32_t AValue) { FUnitType = AValue; }
  // The format of the cell's value (group 1 of a table style of R2007 and later).
  const UnicodeString& GetValueFormat() const { return FValueFormat; }
  void SetValueFormat(const UnicodeString& AValue) { FValueFormat = AValue; }
  // Whether the cell style holds the data type, unit type and value format that R2007 and later give each cell
  // style of a table style (a file of those versions gave them): written from R2007, left out with a warning before.
  bool GetValueDataGiven() const { return FValueDataGiven; }
  void SetValueDataGiven(bool AValue) { FValueDataGiven = AValue; }
  // The text style (a TkvDXFStyle, or a placeholder during a read); nil when none.
  TkvDXFEntity* GetTextStyle() const;
  void SetTextStyle(TkvDXFEntity* AValue);
  TkvTableItem* TextStyleItem() const { return FTextStyleItem.get(); }

  TkvCellProperties GetCellInitProps() const { return FCellInitProps; }
  void SetCellInitProps(TkvCellProperties AValue) { FCellInitProps = AValue; }
  bool IsPropSet(TkvCellPropertyKind AKind) const { return FCellInitProps.Contains(AKind); }
  void MarkProp(TkvCellPropertyKind AKind, bool ASet);

  // Borders by index 0 .. 5; an index outside answers a default border and is not written.
  static constexpr int BorderCount() { return CellBorderCount; }
  const TkvCellBorderParam& GetBorder(int AIndex) const;
  TkvColorCAD GetBorderColor(int AIndex) const { return GetBorder(AIndex).Color; }
  void SetBorderColor(int AIndex, const TkvColorCAD& AValue);
  double GetBorderLineWeight(int AIndex) const { return GetBorder(AIndex).LineWeight; }
  void SetBorderLineWeight(int AIndex, double AValue);
  bool GetBorderVisible(int AIndex) const { return GetBorder(AIndex).Visible; }
  void SetBorderVisible(int AIndex, bool AValue);

private:
  TkvCellBorderParam* Border(int AIndex);

  TkvDXFAcadTableStyle* FAcadTableStyle;
  bool FBkColorOn = false;
  std::array<TkvCellBorderParam, CellBorderCount> FBorderParams;
  int32_t FCellAlignment = DefaultCellAlignment;
  TkvAcadTableCellType FCellType;
  int32_t FDataType = 0;
  TkvColorCAD FFillColor;
  TkvCellProperties FCellInitProps;
  TkvColorCAD FTextColor;
  double FTextHeight;
  TObjectPtr<TkvTableItem> FTextStyleItem;
  int32_t FUnitType = 0;
  UnicodeString FValueFormat;
  bool FValueDataGiven = false;
};

// Two colours are the same value: kind, number or value, and colour-book name.
bool SameColorCADValue(const TkvColorCAD& A, const TkvColorCAD& B);

class TkvDXFAcadTableStyle : public TkvDXFOwneredItem {
public:
  KV_DECLARE_CLASS()

  // Three cell styles of this style (data, title, header); both margins 0.06.
  TkvDXFAcadTableStyle();

  // The cell style of a cell type (the data style for a type outside the three).
  TkvAcadTableCellStyle* GetCellStyle(TkvAcadTableCellType AType) const;
  // Copies AStyle into the style of that type; nil changes nothing.
  void SetCellStyle(TkvAcadTableCellType AType, const TkvAcadTableCellStyle* AStyle);

  const UnicodeString& GetDescription() const { return FDescription; }
  void SetDescription(const UnicodeString& AValue) { FDescription = AValue; }
  int32_t GetFlowDirection() const { return FFlowDirection; }
  void SetFlowDirection(int32_t AValue) { FFlowDirection = AValue; }
  bool GetHeaderSuppressed() const { return FHeaderSuppressed; }
  void SetHeaderSuppressed(bool AValue) { FHeaderSuppressed = AValue; }
  bool GetTitleSuppressed() const { return FTitleSuppressed; }
  void SetTitleSuppressed(bool AValue) { FTitleSuppressed = AValue; }
  double GetHorzCellMargin() const { return FHorzCellMargin; }
  void SetHorzCellMargin(double AValue) { FHorzCellMargin = AValue; }
  double GetVertCellMargin() const { return FVertCellMargin; }
  void SetVertCellMargin(double AValue) { FVertCellMargin = AValue; }
  // The version of the object's format that R2010 and later give first (group 280 before the description); none
  // when the file gave none.
  std::optional<int32_t> GetObjectVersion() const { return FObjectVersion; }
  void SetObjectVersion(std::optional<int32_t> AValue) { FObjectVersion = AValue; }
  // Whether the style holds data of R2007 and later (its object version, the value data of a cell style), which
  // a version before R2007 does not hold.
  bool HoldsLaterData() const;

  int32_t GetFlags() const override { return FFlags; }
  void SetFlags(int32_t AValue) override { FFlags = AValue; }
  void FreeOwnedParts() override;
  // The base step, then every cell style without a text style gets the document's style "STANDARD".
  void Loaded(TkvDXFConverter* AConverter) override;
  // The base step, then each cell style resolves its text style.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // The name, flags, the three cell styles by copy, header and title suppression, description, flow direction, both
  // margins and the object version.
  void AssignEntity(const TkvDXFEntity* ASource) override;

private:
  std::array<std::unique_ptr<TkvAcadTableCellStyle>, AcadTableCellTypeCount> FCellStyle;
  UnicodeString FDescription;
  int32_t FFlags = 0;
  int32_t FFlowDirection = 0;
  bool FHeaderSuppressed = false;
  double FHorzCellMargin = DefaultCellMargin;
  bool FTitleSuppressed = false;
  double FVertCellMargin = DefaultCellMargin;
  std::optional<int32_t> FObjectVersion;
};
