// TABLESTYLE objects of R13 to R2007 files; those of R2010 and later are not read (the load warning says so).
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
  if (version >= acR2010) return;
  if (!FStringReader) RaiseDwgUnexpectedEnd();
  auto& style = DwgModelAs<TkvDXFAcadTableStyle>(FEntity);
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
    // R2007 gives each cell style its value data here (data type, unit type, format), in a form the reader does not
    // know for certain (what it reads as the unit type is not what the authoring program's DXF gives): the load
    // warning says it is left out.
    if (version >= acR2007) {
      (void)ACursor.ReadBS();
      (void)ACursor.ReadBS();
    }
  }
  ReadOwnerHandles(ACursor);
  FDataTextStyle = ReadHandle();
  FTitleTextStyle = ReadHandle();
  FHeaderTextStyle = ReadHandle();
}

void TdwgAcadTableStyle::ApplyToModel(TdwgReader& AReader)
{
  TdwgObject::ApplyToModel(AReader);
  if (AReader.FVersion >= acR2010) {
    // Nothing of the style was read: it keeps the settings of a new style, which the load warning says.
    AReader.FLeftOut.NoteValue(lvTableStyleData);
    return;
  }
  if (AReader.FVersion >= acR2007) AReader.FLeftOut.NoteValue(lvTableCellValueData);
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
