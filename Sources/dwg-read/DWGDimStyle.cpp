// TdwgDimStyle: the DIMSTYLE table entry. Its variables come in two orders (R13 and R14; R2000 and later) made of the
// same groups; the style of the header's current name starts from the header's values; arrow blocks are named
// (R13, R14) or referred to by handle (R2000 on) and are looked up once the blocks exist.
#include "document/DXFConv.h"
#include "document/DXFConvLinks.h"
#include "dwg-read/DWGTables.h"
#include "entities/DXFConvDimStyles.h"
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

  auto scaleGroup = [&] {
    style->SetScale(ACursor.ReadBD());
    style->SetArrowSize(ACursor.ReadBD());
    style->SetExtLineOffset(ACursor.ReadBD());
    (void)ACursor.ReadBD();  // DIMDLI
    style->SetExtLineExt(ACursor.ReadBD());
    const uint8_t skip[] = {dfBD, dfBD, dfBD, dfBD};  // DIMRND, DIMDLE, DIMTP, DIMTM
    ACursor.SkipFields(skip);
  };
  auto switchGroup = [&] {
    ACursor.Skip(2);  // DIMTOL, DIMLIM
    style->SetDIMTIH(ACursor.ReadBit() == 1);
    style->SetDIMTOH(ACursor.ReadBit() == 1);
    style->SetDIMSE1(ACursor.ReadBit() == 1);
    style->SetDIMSE2(ACursor.ReadBit() == 1);
  };
  auto textGroup = [&] {
    style->SetTextHeight(ACursor.ReadBD());
    style->SetSizeCenterMark(ACursor.ReadBD());
    (void)ACursor.ReadBD();  // DIMTSZ
    props.AltF = ACursor.ReadBD();
    style->SetDimLFac(ACursor.ReadBD());
    const uint8_t skip2[] = {dfBD, dfBD};  // DIMTVP, DIMTFAC
    ACursor.SkipFields(skip2);
    style->SetTextOffset(ACursor.ReadBD());
  };
  auto arrowSwitchGroup = [&] {
    ACursor.Skip(1);  // DIMTOFL
    style->SetDIMSAH(ACursor.ReadBit() != 0);
    style->SetDIMTIX(ACursor.ReadBit());
    ACursor.Skip(1);  // DIMSOXD
  };
  auto colourGroup = [&] {
    style->SetDIMCLRD(ReadCMC(ACursor, *FStringReader));
    style->SetDIMCLRE(ReadCMC(ACursor, *FStringReader));
    style->SetDIMCLRT(ReadCMC(ACursor, *FStringReader));
  };
  auto decimalGroup = [&] {
    style->SetDIMDEC(ACursor.ReadBS());
    const uint8_t skip[] = {dfBS, dfBS, dfBS};  // DIMTDEC, DIMALTU, DIMALTTD
    ACursor.SkipFields(skip);
  };
  auto suppressionGroup = [&] {
    style->SetDIMSD1(ACursor.ReadBit() == 1);
    style->SetDIMSD2(ACursor.ReadBit() == 1);
  };

  if (version <= acR14) {
    switchGroup();
    props.Alt = ACursor.ReadBit() != 0;
    arrowSwitchGroup();
    const uint8_t altd[] = {dfRC, dfRC};  // DIMALTD, DIMZIN
    ACursor.SkipFields(altd);
    suppressionGroup();
    const uint8_t tolj[] = {dfRC, dfRC, dfRC, dfB, dfRC, dfRC, dfRC};  // DIMTOLJ .. DIMUPT, DIMTZIN .. DIMALTTZ
    ACursor.SkipFields(tolj);
    style->SetTextPosVert(static_cast<TkvDimTextPosVert>(ACursor.ReadRC()));
    const uint8_t units[] = {dfBS, dfBS};  // DIMUNIT, DIMAUNIT
    ACursor.SkipFields(units);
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
      const uint8_t fill[] = {dfBD, dfBD, dfBS};  // DIMFXL, DIMJOGANG, DIMTFILL
      ACursor.SkipFields(fill);
      (void)ReadCMC(ACursor, *FStringReader);  // DIMTFILLCLR, its names in the strings
    }
    switchGroup();
    style->SetTextPosVert(static_cast<TkvDimTextPosVert>(ACursor.ReadBS()));
    const uint8_t zin[] = {dfBS, dfBS};  // DIMZIN, DIMAZIN
    ACursor.SkipFields(zin);
    if (version >= acR2007) ACursor.SkipFields(std::span<const uint8_t>(zin, 1));  // DIMARCSYM
    textGroup();
    (void)ACursor.ReadBD();  // DIMALTRND
    props.Alt = ACursor.ReadBit() != 0;
    (void)ACursor.ReadBS();  // DIMALTD
    arrowSwitchGroup();
    colourGroup();
    (void)ACursor.ReadBS();  // DIMADEC
    decimalGroup();
    const uint8_t units[] = {dfBS, dfBS, dfBS, dfBS, dfBS, dfBS};  // DIMAUNIT .. DIMJUST
    ACursor.SkipFields(units);
    suppressionGroup();
    const uint8_t tol[] = {dfBS, dfBS, dfBS, dfBS, dfB, dfBS};  // DIMTOLJ .. DIMALTTZ, DIMUPT, DIMATFIT
    ACursor.SkipFields(tol);
    if (version >= acR2007) ACursor.Skip(1);  // DIMFXLON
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
