// TABLESTYLE objects. Up to R2007 a style holds its title, header and data cell styles in fixed fields; from R2010 on
// it holds a cell style of the table itself and a list of named cell styles ("_TITLE", "_HEADER", "_DATA" and any a
// user added), each with its content format, margins and borders.
#include <algorithm>
#include <iterator>

#include "document/DXFConv.h"
#include "dwg-read/DWGEntityKinds.h"
#include "dwg-read/DWGEntityKinds2.h"
#include "dwg-read/DWGStrings.h"
#include "foundation/kvFunctionColors.h"
#include "text/DXFConvTableStyles.h"
#include "text/DXFConvTextStyles.h"

TkvColorCAD TdwgAcadTableStyle::ReadStyleColor(TdwgBitStream& ACursor)
{
  // Every release holds a table style's colours alike (the R13 and R14 files later programs write among them): BS 0,
  // the colour value and its name flags, as the CMC of R2004 does; a BS index otherwise, or above 4095 a colour with
  // flags.
  const int32_t number = ACursor.ReadBS();
  if (number == 0) {
    const auto value = static_cast<uint32_t>(ACursor.ReadBL());
    // No colour (method C8), a cell without fill: 257, as a DXF file gives it.
    TkvColorCAD color = value >> 24 == 0xC8 ? ColorCADOf(acIndexColor, 257) : ColorOfDwgColorValue(value);
    const uint8_t flags = ACursor.ReadRC();
    if (flags & 1) color.AlbumString = FStringReader->ReadString();
    if (flags & 2) (void)FStringReader->ReadString();
    return color;
  }
  if (number > 0 && number < 4096) return ColorCADOf(acIndexColor, static_cast<uint32_t>(number));
  return ACursor.ReadENC(static_cast<uint16_t>(number));
}

void TdwgAcadTableStyle::ReadData(TdwgBitStream& ACursor)
{
  const TkvDWGVersion version = FReader->FVersion;
  if (!FStringReader) RaiseDwgUnexpectedEnd();
  auto& style = DwgModelAs<TkvDXFAcadTableStyle>(FEntity);
  if (version >= acR2010) {
    ReadCellStyleMap(ACursor, style);
    return;
  }
  ReadObjectCommon(ACursor);
  style.SetDescription(ReadText());
  style.SetFlowDirection(ACursor.ReadBS());
  style.SetFlags(ACursor.ReadBS());
  style.SetHorzCellMargin(ACursor.ReadBD());
  style.SetVertCellMargin(ACursor.ReadBD());
  style.SetTitleSuppressed(ACursor.ReadBit() != 0);
  style.SetHeaderSuppressed(ACursor.ReadBit() != 0);
  for (const TkvAcadTableCellType type : {cttData, cttTitle, cttHeader}) {
    TkvAcadTableCellStyle* cell = style.GetCellStyle(type);
    if (!cell) RaiseDwgUnexpectedEnd();
    cell->SetTextHeight(ACursor.ReadBD());
    cell->SetCellAlignment(ACursor.ReadBS());
    cell->SetTextColor(ReadStyleColor(ACursor));
    cell->SetFillColor(ReadStyleColor(ACursor));
    cell->SetBkColorOn(ACursor.ReadBit() != 0);
    for (int j = 0; j < TkvAcadTableCellStyle::BorderCount(); ++j) {
      const int32_t weight = ACursor.ReadBS();
      cell->SetBorderLineWeight(j, weight < 0 ? weight : weight * 0.01);
      cell->SetBorderVisible(j, ACursor.ReadBit() != 0);
      cell->SetBorderColor(j, ReadStyleColor(ACursor));
    }
    // R2007 gives each cell style its value data here: the data type and unit type (BL: the general type is 512)
    // and the value format (a text).
    if (version >= acR2007) {
      cell->SetDataType(ACursor.ReadBL());
      cell->SetUnitType(ACursor.ReadBL());
      cell->SetValueFormat(ReadText());
      cell->SetValueDataGiven(true);
    }
  }
  ReadOwnerHandles(ACursor);
  FDataTextStyle = ReadHandle();
  FTitleTextStyle = ReadHandle();
  FHeaderTextStyle = ReadHandle();
}

namespace {

// The model's border index of a border edge of R2010 and later (top 1, right 2, bottom 4, left 8, inside vertical 16,
// inside horizontal 32); -1 for none.
int BorderIndexOfEdge(int32_t AEdge)
{
  switch (AEdge) {
    case 1: return CellBorderTop;
    case 2: return CellBorderRight;
    case 4: return CellBorderBottom;
    case 8: return CellBorderLeft;
    case 16: return 3;
    case 32: return 0;
    default: return -1;
  }
}

// A border's kind: single line.
constexpr int32_t BorderSingle = 1;

}  // namespace

TdwgAcadTableStyle::TCellStyleValues TdwgAcadTableStyle::ReadCellStyle(TdwgBitStream& ACursor)
{
  TCellStyleValues v;
  (void)ACursor.ReadBL();  // the kind (5: a cell style of a table style)
  if (ACursor.ReadBS() == 0) return v;  // no data
  v.HasData = true;
  (void)ACursor.ReadBL();  // the properties it overrides
  (void)ACursor.ReadBL();  // merge flags
  const TkvColorCAD background = ReadStyleColor(ACursor);
  // No colour (257): no background.
  v.BackgroundOn = !(background.Active == acIndexColor && background.Color == 257);
  if (v.BackgroundOn) v.Background = background;
  v.Own |= ACursor.ReadBL() != 1;  // content layout: flow (stacked contents have no place in the model)
  // The content format.
  (void)ACursor.ReadBL();  // the properties it overrides
  (void)ACursor.ReadBL();  // property flags
  v.DataType = ACursor.ReadBL();
  v.UnitType = ACursor.ReadBL();
  v.Format = ReadText();
  v.Own |= ACursor.ReadBD() != 0;  // rotation
  v.Own |= ACursor.ReadBD() != 1;  // block scale
  v.Alignment = ACursor.ReadBL();
  v.ContentColor = ReadStyleColor(ACursor);
  v.TextStyle = ReadHandle();
  v.TextHeight = ACursor.ReadBD();
  // The margins: vertical, horizontal, bottom, right, and the spacing of stacked contents.
  if (ACursor.ReadBS() & 1) {
    v.HasMargins = true;
    for (double& margin : v.Margins) margin = ACursor.ReadBD();
  }
  const int32_t borders = ACursor.ReadBL();
  ACursor.RequireCount(borders, 2);
  for (int32_t i = 0; i < borders; ++i) {
    const int32_t edge = ACursor.ReadBL();
    if (edge == 0) continue;
    (void)ACursor.ReadBL();  // the properties it overrides
    const int32_t kind = ACursor.ReadBL();
    const TkvColorCAD color = ReadStyleColor(ACursor);
    const int32_t weight = ACursor.ReadBL();
    const uint64_t lineType = ReadHandle();
    const bool visible = ACursor.ReadBL() == 0;
    (void)ACursor.ReadBD();  // the spacing of a double line
    v.Own |= kind != BorderSingle;
    // A line type of its own (one that is not BYBLOCK, which a border without one takes) is judged once the line
    // types are read.
    if (lineType != 0) FBorderLineTypes.push_back(lineType);
    const int index = BorderIndexOfEdge(edge);
    if (index < 0) {
      v.Own = true;
      continue;
    }
    TBorder& border = v.Borders[index];
    border.Given = true;
    border.LineWeight = weight < 0 ? weight : weight * 0.01;
    border.Visible = visible;
    border.Color = color;
  }
  return v;
}

void TdwgAcadTableStyle::ReadCellStyleMap(TdwgBitStream& ACursor, TkvDXFAcadTableStyle& AStyle)
{
  ReadObjectCommon(ACursor);
  // The owner, reactors and extension dictionary come first among the handles; the cell styles' text styles and line
  // types follow in the order the cell styles name them.
  ReadOwnerHandles(ACursor);
  AStyle.SetObjectVersion(ACursor.ReadRC());
  AStyle.SetDescription(ReadText());
  (void)ACursor.ReadBL();  // (0 in R2010, 8 in R2013 files: no DXF group gives it)
  (void)ACursor.ReadBL();  // (101)
  (void)ReadHandle();
  // The table's own cell style gives the style's cell margins; then its id, class and name ("Table").
  const TCellStyleValues table = ReadCellStyle(ACursor);
  if (table.HasMargins) {
    AStyle.SetVertCellMargin(table.Margins[0]);
    AStyle.SetHorzCellMargin(table.Margins[1]);
  }
  FOwnCellData |= table.Own;
  (void)ACursor.ReadBL();
  (void)ACursor.ReadBL();
  (void)ReadText();
  const int32_t count = ACursor.ReadBL();
  ACursor.RequireCount(count, 8);
  for (int32_t i = 0; i < count; ++i) {
    // The style's id, its data, then its id again, its class and its name. The model holds the title, header and
    // data cell styles; any other is left out (the load warning says so).
    (void)ACursor.ReadBL();
    const TCellStyleValues values = ReadCellStyle(ACursor);
    (void)ACursor.ReadBL();
    (void)ACursor.ReadBL();
    const UnicodeString name = ReadText();
    TkvAcadTableCellStyle* cell = nullptr;
    uint64_t* textStyle = nullptr;
    if (SameText(name, u"_TITLE")) {
      cell = AStyle.GetCellStyle(cttTitle);
      textStyle = &FTitleTextStyle;
    } else if (SameText(name, u"_HEADER")) {
      cell = AStyle.GetCellStyle(cttHeader);
      textStyle = &FHeaderTextStyle;
    } else if (SameText(name, u"_DATA")) {
      cell = AStyle.GetCellStyle(cttData);
      textStyle = &FDataTextStyle;
    }
    FOwnCellData |= !cell || values.Own;
    if (!cell || !values.HasData) continue;
    // Cell margins of its own, other than the table's, have no place in the model. (The spacing of stacked contents,
    // the last two, means nothing to contents that flow, and stacked ones are judged above.)
    if (values.HasMargins && table.HasMargins) {
      const double* margins = std::begin(values.Margins);
      FOwnCellData |= !std::equal(margins, margins + 4, std::begin(table.Margins));
    }
    cell->SetTextHeight(values.TextHeight);
    cell->SetCellAlignment(values.Alignment);
    cell->SetTextColor(values.ContentColor);
    cell->SetBkColorOn(values.BackgroundOn);
    if (values.BackgroundOn) cell->SetFillColor(values.Background);
    cell->SetDataType(values.DataType);
    cell->SetUnitType(values.UnitType);
    cell->SetValueFormat(values.Format);
    cell->SetValueDataGiven(true);
    for (int j = 0; j < TkvAcadTableCellStyle::BorderCount(); ++j) {
      const TBorder& border = values.Borders[j];
      if (!border.Given) continue;
      cell->SetBorderLineWeight(j, border.LineWeight);
      cell->SetBorderVisible(j, border.Visible);
      cell->SetBorderColor(j, border.Color);
    }
    *textStyle = values.TextStyle;
  }
}

void TdwgAcadTableStyle::ApplyToModel(TdwgReader& AReader)
{
  TdwgObject::ApplyToModel(AReader);
  for (const uint64_t handle : FBorderLineTypes) {
    // (The model's BYBLOCK entry is a line type of a class of its own: it is known by its name.)
    const TkvDXFEntity* lineType = AReader.ObjectOfClass(nullptr, handle);
    FOwnCellData |= !lineType || !SameText(lineType->GetName(), u"BYBLOCK");
  }
  if (FOwnCellData) AReader.FLeftOut.NoteValue(lvTableStyleData);
  auto& style = DwgModelAs<TkvDXFAcadTableStyle>(FEntity);
  const uint64_t handles[] = {FDataTextStyle, FTitleTextStyle, FHeaderTextStyle};
  for (const TkvAcadTableCellType type : {cttData, cttTitle, cttHeader})
    if (TkvAcadTableCellStyle* cell = style.GetCellStyle(type))
      cell->SetTextStyle(AReader.ObjectOfClass(TkvDXFStyle::StaticClass(), handles[type]));
}

TkvDXFEntity* TdwgAcadTableStyle::GetOwnerGroup(TdwgReader& AReader)
{
  if (TkvDXFEntity* owner = TdwgObject::GetOwnerGroup(AReader)) return owner;
  return AReader.GetDictionary(u"TABLESTYLES");
}
