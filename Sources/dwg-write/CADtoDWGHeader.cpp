// The header variables section: 232 items in the R2000 order, from the document's header, the two layouts written,
// the save's time stamps and handle seed, the handles of the records written, and fixed values. The stream starts
// with its RL size and ends with its CRC (seed 0xC0C1), between the header-variables sentinels.
#include "document/DXFConv.h"
#include "document/DXFConvViewports.h"
#include "dwg-write/CADtoDWG.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/kvFunctionDWG.h"
#include "foundation/kvFunctionText.h"
#include "picture/CADImage.h"

void TkvCADtoDWG::WriteDWGHeaderVariables()
{
  TkvDXFConverter* document = GetConverter();
  const TkvHeadVarStruct h = document ? document->HeadVarStruct() : DefaultHeadVars;
  const TkvDimStyle& d = h.DimProps;
  TkvDXFLayout* model = FCADImage ? FCADImage->GetLayout(0) : nullptr;
  TkvDXFLayout* second = GetSecondLayout();
  const int cp = FCodePage;

  TkvDWGBits b;
  b.WriteRL(0);  // the size, filled at the end
  // 1-10: unnamed values.
  b.WriteBD(412148564080.0);
  b.WriteBD(1.0);
  b.WriteBD(1.0);
  b.WriteBD(1.0);
  b.WriteTV(u"m", cp, false);
  for (int i = 0; i < 3; ++i) b.WriteTV(u"", cp, false);
  b.WriteBL(0);
  b.WriteBL(0);
  // 11: the current viewport entity header: the one of the second layout's first viewport.
  uint64_t currentVPHeader = 0;
  if (TkvDXFBlock* paper = second ? second->GetPaperSpaceBlockIfAny() : nullptr) {
    uint64_t viewport = 0;
    for (int i = 0; i < paper->GetCount() && viewport == 0; ++i)
      if (TkvDXFEntity* entity = EntityAs<TkvDXFViewport>(paper->GetEntity(i))) viewport = entity->GetHandle();
    if (viewport != 0) {
      int first = -1;
      const int count = FCreatedElements.CountOfCode(kvDWGCodeVPEntHdr, &first);
      for (int i = first; i >= 0 && i < first + count && currentVPHeader == 0; ++i) {
        const TkvDWGCreatedElement element = FCreatedElements.GetElement(i);
        if (element.OwnerHandle == viewport) currentVPHeader = element.Handle;
      }
    }
  }
  b.WriteHandle(5, currentVPHeader);
  // 12-31: flags.
  for (bool v : {true, true, false, false, true, true, false, true, false, true, false, false, false, false, true})
    b.WriteBit(v);
  b.WriteBit(IsModelSpaceCurrent());  // TILEMODE
  for (bool v : {false, true, false, false}) b.WriteBit(v);
  // 32-58.
  b.WriteBS(1);
  for (int v : {3020, 2, 4, 0, 0}) b.WriteBS(v);
  b.WriteBS(static_cast<int>(h.AttMode));
  b.WriteBS(h.PointDisplayMode);
  for (int i = 0; i < 5; ++i) b.WriteBS(0);
  b.WriteBS(8);
  for (int i = 0; i < 6; ++i) b.WriteBS(6);
  for (int v : {3, 70, 0, 64, 4, 0, 50}) b.WriteBS(v);
  // 59-79.
  b.WriteBD(document ? document->GetLTScale() : 1.0);
  b.WriteBD(h.TextSize);
  b.WriteBD(1.0);
  b.WriteBD(1.0);
  b.WriteBD(h.FilletRadius);
  b.WriteBD(0);
  b.WriteBD(0);
  b.WriteBD(h.PointDisplaySize);
  for (int i = 0; i < 10; ++i) b.WriteBD(0);
  b.WriteBD(0.5);
  b.WriteBD(20.0);
  b.WriteBD(h.CELTScale);
  // 80-88: menu name and times.
  b.WriteTV(u".", cp, false);
  int32_t createDay = 0, createMs = 0, updateDay = 0, updateMs = 0;
  DateTimeToJulianParts(FCreationTime, createDay, createMs);
  DateTimeToJulianParts(FUpdateTime, updateDay, updateMs);
  b.WriteBL(createDay);
  b.WriteBL(createMs);
  b.WriteBL(updateDay);
  b.WriteBL(updateMs);
  for (int i = 0; i < 2; ++i) {
    b.WriteBL(0);
    b.WriteBL(updateMs - createMs);
  }
  // 89-95.
  b.WriteCMC(h.CEColor);
  b.WriteHandle(0, FHandSeed);
  b.WriteHandle(5, GetTableItemHandle(csLayers, h.CLayer));
  b.WriteHandle(5, GetTableItemHandle(csStyles, h.TextStyle));
  b.WriteHandle(5, GetTableItemHandle(csLTypes, h.CELType));
  b.WriteHandle(5, GetTableItemHandle(csDimStyles, h.DimStyle));
  uint64_t mlineStyle = 0;
  if (const TkvDXFGroup* styles = document ? document->GetSection(csMLineStyles) : nullptr)
    if (styles->GetCount() > 0 && styles->GetEntity(0)) mlineStyle = styles->GetEntity(0)->GetHandle();
  b.WriteHandle(5, mlineStyle);
  // 96-115: paper space.
  b.WriteBD(0);
  b.Write3BD(ZeroPoint);
  b.Write3BD(GetLayoutExtMin(second));
  b.Write3BD(GetLayoutExtMax(second));
  b.Write2RD(GetLayoutLimMin(second));
  b.Write2RD(GetLayoutLimMax(second));
  b.WriteBD(0);
  b.Write3BD(ZeroPoint);
  b.Write3BD(AxisX);
  b.Write3BD(AxisY);
  b.WriteHandle(5, 0);
  b.WriteHandle(5, 0);
  b.WriteBS(0);
  b.WriteHandle(5, 0);
  for (int i = 0; i < 6; ++i) b.Write3BD(ZeroPoint);
  // 116-134: model space.
  b.Write3BD(h.InsBase);
  b.Write3BD(GetLayoutExtMin(model));
  b.Write3BD(GetLayoutExtMax(model));
  b.Write2RD(GetLayoutLimMin(model));
  b.Write2RD(GetLayoutLimMax(model));
  b.WriteBD(0);
  b.Write3BD(h.UCSORG);
  b.Write3BD(h.UCSXDir);
  b.Write3BD(h.UCSYDir);
  b.WriteHandle(5, 0);
  b.WriteHandle(5, 0);
  b.WriteBS(0);
  b.WriteHandle(5, 0);
  for (int i = 0; i < 6; ++i) b.Write3BD(ZeroPoint);
  // 135-198: dimension variables.
  b.WriteTV(d.Post, cp, false);
  b.WriteTV(d.APost, cp, false);
  b.WriteBD(d.Scale);
  b.WriteBD(d.Asz);
  b.WriteBD(d.Exo);
  b.WriteBD(3.75);
  b.WriteBD(d.Exe);
  for (int i = 0; i < 4; ++i) b.WriteBD(0);
  b.WriteBit(false);
  b.WriteBit(false);
  b.WriteBit(d.Tih != 0);
  b.WriteBit(d.Toh != 0);
  b.WriteBit(d.SE1);
  b.WriteBit(d.SE2);
  b.WriteBS(d.Tad);
  b.WriteBS(8);
  b.WriteBS(0);
  b.WriteBD(d.Txt);
  b.WriteBD(d.Cen);
  b.WriteBD(0);
  b.WriteBD(d.AltF);
  b.WriteBD(d.LFac == 0 ? 1.0 : d.LFac);
  b.WriteBD(0);
  b.WriteBD(1.0);
  b.WriteBD(d.Gap);
  b.WriteBD(0);
  b.WriteBit(d.Alt);
  b.WriteBS(3);
  b.WriteBit(true);
  b.WriteBit(d.Sah);
  b.WriteBit(d.Tix != 0);
  b.WriteBit(false);
  b.WriteCMC(d.ClrD);
  b.WriteCMC(d.ClrE);
  b.WriteCMC(d.ClrT);
  b.WriteBS(0);
  b.WriteBS(d.Dec);
  for (int v : {2, 2, 3, 0, 0, 2, 44, 0, 0}) b.WriteBS(v);
  b.WriteBit(d.SD1);
  b.WriteBit(d.SD2);
  for (int v : {0, 8, 0, 0}) b.WriteBS(v);
  b.WriteBit(false);
  b.WriteBS(3);
  b.WriteHandle(5, GetTableItemHandle(csStyles, h.DimTextStyle));
  for (const int slot : {3, 0, 1, 2}) {  // DIMLDRBLK, DIMBLK, DIMBLK1, DIMBLK2
    const uint8_t kind = d.Arrows.Blks[slot];
    const UnicodeString& user = d.Arrows.UserBlocks[slot];
    b.WriteHandle(5, kind == 0 ? 0 : GetBlockHandleByName(kind == kUserArrow && !user.empty() ? user : ArrowBlockName(kind)));
  }
  b.WriteBS(LineWeightToCode(false, d.LwD));
  b.WriteBS(LineWeightToCode(false, d.LwE));
  // 199-211: control objects and dictionaries.
  for (uint16_t code : {kvDWGCodeBlockControl, kvDWGCodeLayerControl, kvDWGCodeStyleControl, kvDWGCodeLTypeControl,
                        kvDWGCodeViewControl, kvDWGCodeUCSControl, kvDWGCodeVPortControl, kvDWGCodeAppIdControl,
                        kvDWGCodeDimStyleControl, kvDWGCodeVPEntHdrControl})
    b.WriteHandle(3, GetControlObjectHandle(code));
  b.WriteHandle(5, GetDictionaryHandle(u"ACAD_GROUP"));
  b.WriteHandle(5, GetDictionaryHandle(u"ACAD_MLINESTYLE"));
  b.WriteHandle(3, GetDictionaryHandle(kvDWGDictionaryNames[0]));
  // 212-232.
  b.WriteBS(1);
  b.WriteBS(70);
  b.WriteTV(u"", cp, false);
  b.WriteTV(u"", cp, false);
  b.WriteHandle(5, GetDictionaryHandle(u"ACAD_LAYOUT"));
  b.WriteHandle(5, 0);
  b.WriteHandle(5, 0);
  b.WriteBL((LineWeightToCode(true, h.CELWeight) & 0x1F) | 0x2A00);
  b.WriteBS(h.InsUnits);
  b.WriteBS(0);
  b.WriteTV(u"{E44D33DF-D2B9-48AE-8431-27F629E25DDD}", cp, false);
  b.WriteTV(u"{FAEB1C32-E019-11D5-929B-00C0DF256EC4}", cp, false);
  b.WriteHandle(5, GetPaperSpaceHandle());
  b.WriteHandle(5, GetModelSpaceHandle());
  b.WriteHandle(5, GetTableItemHandle(csLTypes, u"BYLAYER"));
  b.WriteHandle(5, GetTableItemHandle(csLTypes, u"BYBLOCK"));
  b.WriteHandle(5, GetTableItemHandle(csLTypes, u"CONTINUOUS"));
  for (int i = 0; i < 4; ++i) b.WriteBS(-1);
  if (b.TextsCut() > 0) WarnTextCut(u"HEADER");

  CloseSizedSection(b);
  WriteDWGSection(dsHeaderVars, b, true, kvDWGHeaderVarsEndSentinel, kvDWGHeaderVarsBeginSentinel);
}
