// TdwgDimStyle: the DIMSTYLE table entry. Its variables come in two orders (R13 and R14; R2000 and later) made of the
// same groups; the style of the header's current name starts from the header's values; arrow blocks are named
// (R13, R14) or referred to by handle (R2000 on) and are looked up once the blocks exist.
#include <numbers>

#include "document/DXFConv.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvReadRepairs.h"
#include "dwg-read/DWGTables.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvTextStyles.h"

TdwgDimStyle::TdwgDimStyle() = default;

TdwgDimStyle::~TdwgDimStyle() = default;

void TdwgDimStyle::ReadData(TdwgBitStream& ACursor)
{
  TdwgReader& reader = *FReader;
  const TkvDWGVersion version = reader.FVersion;
  TdwgTableItem::ReadData(ACursor);
  auto* style = dynamic_cast<TkvDXFDimensionStyle*>(FEntity);
  TObjectPtr<TkvDXFDimensionStyle> scratch;
  if (!style) {
    // An object without a model object is read all the same, into a style of its own.
    scratch.reset(new TkvDXFDimensionStyle());
    style = scratch.get();
  }
  style->SetName(FEntryName);
  style->SetFlags(FFlags);
  const TkvHeadVarStruct& header = reader.FConverter->HeadVarStruct();
  // The current style (by the header's name, or by the header's handle, which is what the file names) starts
  // from the header's variables.
  if (SameText(FEntryName, header.DimStyle) || (FHandle != 0 && FHandle == reader.FHeaderHandles.DimStyle))
    style->InitProps(&header);
  TkvDimStyle& props = style->DimPropsRef();
  // The variables beyond the record's fields, by their DXF group codes (an angle given in radians, held in degrees).
  const auto real = [&](int ACode) { props.SetMoreVar(ACode, ACursor.ReadBD()); };
  const auto number = [&](int ACode, int32_t AValue) { props.SetMoreVar(ACode, AValue); };

  auto scaleGroup = [&] {
    style->SetScale(ACursor.ReadBD());
    // A DIMASZ below 0 (no arrow has one) leaves the style's default.
    if (const double arrowSize = ACursor.ReadBD(); arrowSize < 0)
      reader.FConverter->ReadRepairs().NoteNamed(rrDimStyleValue, ReadRepairEntryLabel(u"dimension style", FEntryName),
                                                 u"DIMASZ " + ReadRepairNumber(arrowSize),
                                                 ReadRepairNumber(style->GetArrowSize()), u"DIMSTYLE");
    else
      style->SetArrowSize(arrowSize);
    style->SetExtLineOffset(ACursor.ReadBD());
    real(43);  // DIMDLI
    style->SetExtLineExt(ACursor.ReadBD());
    for (const int code : {45, 46, 47, 48}) real(code);  // DIMRND, DIMDLE, DIMTP, DIMTM
  };
  auto switchGroup = [&] {
    number(71, ACursor.ReadBit());  // DIMTOL
    number(72, ACursor.ReadBit());  // DIMLIM
    style->SetDIMTIH(ACursor.ReadBit() == 1);
    style->SetDIMTOH(ACursor.ReadBit() == 1);
    style->SetDIMSE1(ACursor.ReadBit() == 1);
    style->SetDIMSE2(ACursor.ReadBit() == 1);
  };
  auto textGroup = [&] {
    style->SetTextHeight(ACursor.ReadBD());
    style->SetSizeCenterMark(ACursor.ReadBD());
    real(142);  // DIMTSZ
    props.AltF = ACursor.ReadBD();
    style->SetDimLFac(ACursor.ReadBD());
    real(145);  // DIMTVP
    real(146);  // DIMTFAC
    style->SetTextOffset(ACursor.ReadBD());
  };
  auto arrowSwitchGroup = [&] {
    number(172, ACursor.ReadBit());  // DIMTOFL
    style->SetDIMSAH(ACursor.ReadBit() != 0);
    style->SetDIMTIX(ACursor.ReadBit());
    number(175, ACursor.ReadBit());  // DIMSOXD
  };
  auto colourGroup = [&] {
    style->SetDIMCLRD(ReadCMC(ACursor, *FStringReader));
    style->SetDIMCLRE(ReadCMC(ACursor, *FStringReader));
    style->SetDIMCLRT(ReadCMC(ACursor, *FStringReader));
  };
  auto decimalGroup = [&] {
    style->SetDIMDEC(ACursor.ReadBS());
    for (const int code : {272, 273, 274}) number(code, ACursor.ReadBS());  // DIMTDEC, DIMALTU, DIMALTTD
  };
  auto suppressionGroup = [&] {
    style->SetDIMSD1(ACursor.ReadBit() == 1);
    style->SetDIMSD2(ACursor.ReadBit() == 1);
  };

  if (version <= acR14) {
    switchGroup();
    props.Alt = ACursor.ReadBit() != 0;
    arrowSwitchGroup();
    number(171, ACursor.ReadRC());  // DIMALTD
    number(78, ACursor.ReadRC());   // DIMZIN
    suppressionGroup();
    for (const int code : {283, 280, 287}) number(code, ACursor.ReadRC());  // DIMTOLJ, DIMJUST, DIMFIT
    number(288, ACursor.ReadBit());                                          // DIMUPT
    for (const int code : {284, 285, 286}) number(code, ACursor.ReadRC());  // DIMTZIN, DIMALTZ, DIMALTTZ
    style->SetTextPosVert(static_cast<TkvDimTextPosVert>(ACursor.ReadRC()));
    number(270, ACursor.ReadBS());  // DIMUNIT
    number(275, ACursor.ReadBS());  // DIMAUNIT
    decimalGroup();
    scaleGroup();
    textGroup();
    props.Post = ReadText();
    props.APost = ReadText();
    const UnicodeString names[3] = {ReadText(), ReadText(), ReadText()};
    FBlockArrow.reset(new TkvLinkObject(names[0]));
    FBlockArrow1.reset(new TkvLinkObject(names[1]));
    FBlockArrow2.reset(new TkvLinkObject(names[2]));
    // The kinds the names give; the current style takes the header's kind for an empty name.
    const bool current = FHandle != 0 && FHandle == reader.FHeaderHandles.DimStyle;
    for (int n = 0; n < 3; ++n) {
      int kind = names[n].empty() ? 255 : ArrowKindByName(names[n], 255);
      if (current && names[n].empty() && kind == 255 && header.DimProps.Arrows.Blks[n] != 255)
        kind = header.DimProps.Arrows.Blks[n];
      if (n == 0)
        style->SetArrowByIndex(kind);
      else if (n == 1)
        style->SetArrow1ByIndex(kind);
      else
        style->SetArrow2ByIndex(kind);
    }
    colourGroup();
  } else {
    props.Post = ReadText();
    props.APost = ReadText();
    scaleGroup();
    if (version >= acR2007) {
      real(49);                                    // DIMFXL
      props.SetMoreVar(50, ACursor.ReadBD() * 180 / std::numbers::pi);  // DIMJOGANG
      number(69, ACursor.ReadBS());                // DIMTFILL
      // DIMTFILLCLR, its names in the strings: held as its index colour, which a warning says of a true colour.
      const TkvColorCAD fill = ReadCMC(ACursor, *FStringReader);
      number(70, ColorCADToACI(fill));
      if (IsTrueColor(fill))
        reader.FLoadWarnings.push_back(u"the DIMSTYLE '" + EscapeForMessage(FEntryName, 64) +
                                       u"': its text fill colour was kept as its index colour: the drawing model "
                                       u"holds no true colour there");
    }
    switchGroup();
    style->SetTextPosVert(static_cast<TkvDimTextPosVert>(ACursor.ReadBS()));
    number(78, ACursor.ReadBS());                          // DIMZIN
    number(79, ACursor.ReadBS());                          // DIMAZIN
    if (version >= acR2007) number(90, ACursor.ReadBS());  // DIMARCSYM
    textGroup();
    real(148);  // DIMALTRND
    props.Alt = ACursor.ReadBit() != 0;
    number(171, ACursor.ReadBS());  // DIMALTD
    arrowSwitchGroup();
    colourGroup();
    number(179, ACursor.ReadBS());  // DIMADEC
    decimalGroup();
    // DIMAUNIT, DIMFRAC, DIMLUNIT, DIMDSEP, DIMTMOVE, DIMJUST
    for (const int code : {275, 276, 277, 278, 279, 280}) number(code, ACursor.ReadBS());
    suppressionGroup();
    for (const int code : {283, 284, 285, 286}) number(code, ACursor.ReadBS());  // DIMTOLJ, DIMTZIN .. DIMALTTZ
    number(288, ACursor.ReadBit());                                               // DIMUPT
    number(289, ACursor.ReadBS());                                                // DIMATFIT
    if (version >= acR2007) number(290, ACursor.ReadBit());                       // DIMFXLON
    if (version >= acR2010) {
      ACursor.Skip(1);         // DIMTXTDIRECTION
      (void)ACursor.ReadBD();  // DIMALTMZF, DIMALTMZS
      (void)ReadText();
      (void)ACursor.ReadBD();  // DIMMZF, DIMMZS
      (void)ReadText();
    }
    style->SetDIMLWD(LineWeightOfCode(ACursor.ReadBS()));
    style->SetDIMLWE(LineWeightOfCode(ACursor.ReadBS()));
  }
  style->SetFlags(style->GetFlags() | ACursor.ReadBit());
  ReadOwnerHandles(ACursor);
  FTextStyle = ReadHandle();
  if (version >= acR2000) {
    FBlockArrowL.reset(new TkvLinkObject(lodtHandle, ReadHandle()));
    FBlockArrow.reset(new TkvLinkObject(lodtHandle, ReadHandle()));
    FBlockArrow1.reset(new TkvLinkObject(lodtHandle, ReadHandle()));
    FBlockArrow2.reset(new TkvLinkObject(lodtHandle, ReadHandle()));
  }
  if (version >= acR2007)
    for (uint64_t& lineType : FLineTypes) lineType = ReadHandle();  // DIMLTYPE, DIMLTEX1, DIMLTEX2
}

void TdwgDimStyle::ApplyToModel(TdwgReader& AReader)
{
  TdwgTableItem::ApplyToModel(AReader);
  auto* style = dynamic_cast<TkvDXFDimensionStyle*>(FEntity);
  if (!style) return;
  TkvDXFConverter* document = AReader.FConverter;
  if (FTextStyle == 0) FTextStyle = AReader.FHeaderHandles.DimTxtSty;
  TkvDXFEntity* textStyle = AReader.ObjectOfClass(TkvDXFStyle::StaticClass(), FTextStyle);
  if (!textStyle) textStyle = document->StyleByName(document->HeadVarStruct().DimTextStyle);
  style->SetTextStyle(textStyle);
  // The line types of the dimension and extension lines, by name; a handle no line type bears names none, which a
  // warning says.
  for (int index = 0; index < 3; ++index) {
    if (FLineTypes[index] == 0) continue;
    if (const TkvDXFEntity* lineType = AReader.ObjectOfClass(TkvDXFLineType::StaticClass(), FLineTypes[index]))
      style->DimPropsRef().LineTypes[index] = lineType->GetName();
    else
      AReader.FLoadWarnings.push_back(u"the DIMSTYLE '" + EscapeForMessage(style->GetName(), 64) +
                         u"' names a line type by a handle no line type bears (" + IntToHex(FLineTypes[index], 1) +
                         u"): it was left out");
  }

  TkvDXFEntity* blocks = document->GetSection(csBlocks);
  auto apply = [&](TkvLinkObject* ALink, int ASlot) {
    // No arrow named (a null handle, an empty name, no leader arrow before R2000): the default arrow, which the
    // writers leave empty again.
    const bool named = ALink && (ALink->GetLinkType() == lodtHandle ? ALink->GetData().Handle() != 0
                                                                    : !ALink->GetName().empty());
    if (!named) {
      style->MarkDefaultArrow(ASlot, true);
      return;
    }
    TkvDXFEntity* found = nullptr;
    switch (ALink->GetLinkType()) {
      case lodtName:
      case lodtDimArrow:
        found = ALink->GetObject(blocks);
        // A name no block of the drawing bears: the standard block of its kind is made when the model is complete.
        if (!found && !ALink->GetName().empty()) AReader.FArrows.insert(UpperCase(ALink->GetName()));
        break;
      case lodtHandle:
        found = AReader.ObjectOfClass(TkvDXFBlockRecord::StaticClass(), ALink->GetData().Handle());
        break;
      default:
        break;
    }
    if (found) style->SetArrowBlock(ASlot, found);
  };
  apply(FBlockArrow.get(), 1);
  apply(AReader.FVersion >= acR2000 ? FBlockArrowL.get() : nullptr, 4);
  apply(FBlockArrow1.get(), 2);
  apply(FBlockArrow2.get(), 3);
}
