// The header variables section: 232 items in the R2000 order, from the document's header record, the other header
// variables the drawing keeps (each in its place; where it gives none, the value a new drawing has), the two layouts
// written, the save's time stamps and handle seed, the handles of the records written, and fixed values. The stream
// starts with its RL size and ends with its CRC (seed 0xC0C1), between the header-variables sentinels.
#include <set>

#include "document/DXFConv.h"
#include "document/DXFConvViewports.h"
#include "dwg-write/CADtoDWG.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/kvFunctionColors.h"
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
  static const TkvHeaderVariables none;
  const TkvHeaderVariables& kept = document ? document->HeaderVariables() : none;
  // The kept variables written (each in its place), and those naming objects the file written does not hold.
  std::set<UnicodeString> used, unnamed;

  TkvDWGBits b;
  const auto number = [&](std::u16string_view AName, double ADefault) {
    used.insert(UnicodeString(AName));
    return kept.Number(AName, ADefault);
  };
  const auto B = [&](std::u16string_view AName, bool ADefault) { b.WriteBit(number(AName, ADefault) != 0); };
  const auto BS = [&](std::u16string_view AName, int ADefault) {
    b.WriteBS(static_cast<int32_t>(Round(number(AName, ADefault))));
  };
  const auto BD = [&](std::u16string_view AName, double ADefault) { b.WriteBD(number(AName, ADefault)); };
  const auto TV = [&](std::u16string_view AName, const UnicodeString& ADefault) {
    used.insert(UnicodeString(AName));
    b.WriteTV(kept.Text(AName, ADefault), cp, false);
  };
  const auto point = [&](std::u16string_view AName, const TFPoint& ADefault) {
    used.insert(UnicodeString(AName));
    return kept.Point(AName, ADefault);
  };
  // A UCS the header names: the model holds no UCS table, so only a name of none (a null handle) goes out.
  const auto ucsName = [&](std::u16string_view AName) {
    if (!kept.Text(AName).empty()) unnamed.insert(UnicodeString(AName));
    else used.insert(UnicodeString(AName));
    b.WriteHandle(5, 0);
  };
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
  B(u"$DIMASO", true);
  B(u"$DIMSHO", true);
  B(u"$PLINEGEN", false);
  B(u"$ORTHOMODE", false);
  B(u"$REGENMODE", true);
  B(u"$FILLMODE", true);
  B(u"$QTEXTMODE", false);
  B(u"$PSLTSCALE", true);
  B(u"$LIMCHECK", false);
  B(u"$USRTIMER", true);
  B(u"$SKPOLY", false);
  B(u"$ANGDIR", false);
  B(u"$SPLFRAME", false);
  B(u"$MIRRTEXT", false);
  B(u"$WORLDVIEW", true);
  b.WriteBit(IsModelSpaceCurrent());  // TILEMODE
  B(u"$PLIMCHECK", false);
  B(u"$VISRETAIN", true);
  B(u"$DISPSILH", false);
  b.WriteBit(false);  // PELLIPSE
  // 32-58.
  BS(u"$PROXYGRAPHICS", 1);
  BS(u"$TREEDEPTH", 3020);
  BS(u"$LUNITS", 2);
  BS(u"$LUPREC", 4);
  BS(u"$AUNITS", 0);
  BS(u"$AUPREC", 0);
  b.WriteBS(static_cast<int>(h.AttMode));
  b.WriteBS(h.PointDisplayMode);
  for (std::u16string_view name : {u"$USERI1", u"$USERI2", u"$USERI3", u"$USERI4", u"$USERI5"}) BS(name, 0);
  BS(u"$SPLINESEGS", 8);
  for (std::u16string_view name : {u"$SURFU", u"$SURFV", u"$SURFTYPE", u"$SURFTAB1", u"$SURFTAB2", u"$SPLINETYPE"})
    BS(name, 6);
  BS(u"$SHADEDGE", 3);
  BS(u"$SHADEDIF", 70);
  BS(u"$UNITMODE", 0);
  BS(u"$MAXACTVP", 64);
  b.WriteBS(4);  // ISOLINES
  BS(u"$CMLJUST", 0);
  b.WriteBS(50);  // TEXTQLTY
  // 59-79.
  b.WriteBD(document ? document->GetLTScale() : 1.0);
  b.WriteBD(h.TextSize);
  BD(u"$TRACEWID", 1.0);
  BD(u"$SKETCHINC", 1.0);
  b.WriteBD(h.FilletRadius);
  BD(u"$THICKNESS", 0);
  b.WriteBD(number(u"$ANGBASE", 0) * kvDegToRad);  // degrees in DXF, radians here
  b.WriteBD(h.PointDisplaySize);
  for (std::u16string_view name : {u"$PLINEWID", u"$USERR1", u"$USERR2", u"$USERR3", u"$USERR4", u"$USERR5",
                                   u"$CHAMFERA", u"$CHAMFERB", u"$CHAMFERC", u"$CHAMFERD"})
    BD(name, 0);
  b.WriteBD(0.5);  // FACETRES
  BD(u"$CMLSCALE", 20.0);
  b.WriteBD(h.CELTScale);
  // 80-88: menu name and times.
  TV(u"$MENU", u".");
  int32_t createDay = 0, createMs = 0, updateDay = 0, updateMs = 0;
  DateTimeToJulianParts(FCreationTime, createDay, createMs);
  DateTimeToJulianParts(FUpdateTime, updateDay, updateMs);
  b.WriteBL(createDay);
  b.WriteBL(createMs);
  b.WriteBL(updateDay);
  b.WriteBL(updateMs);
  // The drawing's total editing time and user timer (days) as it holds them, as the DXF writer writes them: a save is
  // no editing. A drawing without them (or with a value no duration is) takes the save's own.
  for (std::u16string_view name : {u"$TDINDWG", u"$TDUSRTIMER"}) {
    const double days = number(name, -1);
    if (days >= 0 && days < 1e9) {
      int32_t whole = static_cast<int32_t>(days);
      int32_t ms = static_cast<int32_t>(Round((days - whole) * 86400000.0));
      if (ms >= 86400000) {
        ++whole;
        ms -= 86400000;
      }
      b.WriteBL(whole);
      b.WriteBL(ms);
    } else {
      b.WriteBL(0);
      b.WriteBL(updateMs - createMs);
    }
  }
  // 89-95.
  // The current colour, which an R2000 file holds by its index alone.
  b.WriteCMC(ColorCADOf(acIndexColor, static_cast<uint32_t>(CurrentColorIndex(h.CEColor))));
  b.WriteHandle(0, FHandSeed);
  b.WriteHandle(5, GetTableItemHandle(csLayers, h.CLayer));
  b.WriteHandle(5, GetTableItemHandle(csStyles, h.TextStyle));
  b.WriteHandle(5, GetTableItemHandle(csLTypes, h.CELType));
  b.WriteHandle(5, GetTableItemHandle(csDimStyles, h.DimStyle));
  // The current multiline style by the name the drawing keeps, else the first style of the drawing.
  uint64_t mlineStyle = 0;
  if (const TkvDXFGroup* styles = document ? document->GetSection(csMLineStyles) : nullptr) {
    const UnicodeString name = kept.Text(u"$CMLSTYLE");
    const TkvDXFEntity* style = name.empty() ? nullptr : styles->FindEntByName(name);
    if (!style && styles->GetCount() > 0) style = styles->GetEntity(0);
    if (style) mlineStyle = style->GetHandle();
    if (!name.empty()) (style && SameText(style->GetName(), name) ? used : unnamed).insert(u"$CMLSTYLE");
  }
  b.WriteHandle(5, mlineStyle);
  // 96-134: the paper space (its variables' names begin with "$P"), then model space.
  BD(u"$PSVPSCALE", 0);
  for (const bool paper : {true, false}) {
    const auto name = [paper](std::u16string_view AName) {
      return UnicodeString(paper ? u"$P" : u"$") + UnicodeString(AName.substr(1));
    };
    TkvDXFLayout* layout = paper ? second : model;
    b.Write3BD(paper ? point(u"$PINSBASE", ZeroPoint) : h.InsBase);
    b.Write3BD(GetLayoutExtMin(layout));
    b.Write3BD(GetLayoutExtMax(layout));
    // The limits the drawing gives, else (as the DXF writer writes them) the drawing's extents for the model and the
    // paper layout's box for the paper.
    TFPoint low, high;
    if (paper && layout)
      BoxCorners(layout->GetBox(), low, high);
    else if (!paper)
      BoxCorners(FDrawingExtents, low, high);
    b.Write2RD(point(name(u"$LIMMIN"), low));
    b.Write2RD(point(name(u"$LIMMAX"), high));
    BD(name(u"$ELEVATION"), 0);
    b.Write3BD(paper ? point(u"$PUCSORG", ZeroPoint) : h.UCSORG);
    b.Write3BD(paper ? point(u"$PUCSXDIR", AxisX) : h.UCSXDir);
    b.Write3BD(paper ? point(u"$PUCSYDIR", AxisY) : h.UCSYDir);
    ucsName(name(u"$UCSNAME"));
    ucsName(name(u"$UCSORTHOREF"));
    BS(name(u"$UCSORTHOVIEW"), 0);
    ucsName(name(u"$UCSBASE"));
    for (std::u16string_view side : {u"$UCSORGTOP", u"$UCSORGBOTTOM", u"$UCSORGLEFT", u"$UCSORGRIGHT",
                                     u"$UCSORGFRONT", u"$UCSORGBACK"})
      b.Write3BD(point(name(side), ZeroPoint));
  }
  // 135-198: dimension variables.
  b.WriteTV(d.Post, cp, false);
  b.WriteTV(d.APost, cp, false);
  b.WriteBD(d.Scale);
  b.WriteBD(d.Asz);
  b.WriteBD(d.Exo);
  BD(u"$DIMDLI", 3.75);
  b.WriteBD(d.Exe);
  for (std::u16string_view name : {u"$DIMRND", u"$DIMDLE", u"$DIMTP", u"$DIMTM"}) BD(name, 0);
  B(u"$DIMTOL", false);
  B(u"$DIMLIM", false);
  b.WriteBit(d.Tih != 0);
  b.WriteBit(d.Toh != 0);
  b.WriteBit(d.SE1);
  b.WriteBit(d.SE2);
  b.WriteBS(d.Tad);
  BS(u"$DIMZIN", 8);
  BS(u"$DIMAZIN", 0);
  b.WriteBD(d.Txt);
  b.WriteBD(d.Cen);
  BD(u"$DIMTSZ", 0);
  b.WriteBD(d.AltF);
  b.WriteBD(d.LFac == 0 ? 1.0 : d.LFac);
  BD(u"$DIMTVP", 0);
  BD(u"$DIMTFAC", 1.0);
  b.WriteBD(d.Gap);
  BD(u"$DIMALTRND", 0);
  b.WriteBit(d.Alt);
  BS(u"$DIMALTD", 3);
  B(u"$DIMTOFL", true);
  b.WriteBit(d.Sah);
  b.WriteBit(d.Tix != 0);
  B(u"$DIMSOXD", false);
  b.WriteCMC(d.ClrD);
  b.WriteCMC(d.ClrE);
  b.WriteCMC(d.ClrT);
  BS(u"$DIMADEC", 0);
  b.WriteBS(d.Dec);
  BS(u"$DIMTDEC", 2);
  BS(u"$DIMALTU", 2);
  BS(u"$DIMALTTD", 3);
  BS(u"$DIMAUNIT", 0);
  BS(u"$DIMFRAC", 0);
  BS(u"$DIMLUNIT", 2);
  BS(u"$DIMDSEP", 44);
  BS(u"$DIMTMOVE", 0);
  BS(u"$DIMJUST", 0);
  b.WriteBit(d.SD1);
  b.WriteBit(d.SD2);
  BS(u"$DIMTOLJ", 0);
  BS(u"$DIMTZIN", 8);
  BS(u"$DIMALTZ", 0);
  BS(u"$DIMALTTZ", 0);
  B(u"$DIMUPT", false);
  BS(u"$DIMATFIT", 3);
  b.WriteHandle(5, GetTableItemHandle(csStyles, h.DimTextStyle));
  for (const int slot : {3, 0, 1, 2}) {  // DIMLDRBLK, DIMBLK, DIMBLK1, DIMBLK2
    const uint8_t kind = d.Arrows.Blks[slot];
    const UnicodeString& user = d.Arrows.Names[slot];
    const bool byUser = kind == kUserArrow && !user.empty();
    const uint64_t arrow = kind == 0 ? 0 : GetBlockHandleByName(byUser ? user : ArrowBlockName(kind));
    // A DWG names an arrow by its block: a name no block of the drawing has is the default arrow there.
    if (byUser && arrow == 0) {
      static constexpr const char16_t* Names[] = {u"$DIMBLK", u"$DIMBLK1", u"$DIMBLK2", u"$DIMLDRBLK"};
      AddWarning(u"the header variable " + UnicodeString(Names[slot]) + u" names the arrow block \"" +
                 EscapeForMessage(user, 64) + u"\", which the drawing lacks: it was written as the default arrow");
    }
    b.WriteHandle(5, arrow);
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
  TV(u"$HYPERLINKBASE", u"");
  TV(u"$STYLESHEET", u"");
  b.WriteHandle(5, GetDictionaryHandle(u"ACAD_LAYOUT"));
  b.WriteHandle(5, 0);
  b.WriteHandle(5, 0);
  // The flags: the current line weight, end caps, joins, and the switches of line-weight display, in-place editing,
  // extended names, named plot styles and OLE start-up (a new drawing's: 0x2A00).
  const auto flag = [&](std::u16string_view AName, bool ADefault, uint32_t ABit, bool AInverted) {
    return (number(AName, ADefault) != 0) != AInverted ? ABit : 0u;
  };
  b.WriteBL(static_cast<int32_t>(
      (LineWeightToCode(true, h.CELWeight) & 0x1F) |
      ((static_cast<uint32_t>(Round(number(u"$ENDCAPS", 0))) & 3) << 5) |
      ((static_cast<uint32_t>(Round(number(u"$JOINSTYLE", 0))) & 3) << 7) | flag(u"$LWDISPLAY", false, 0x200, true) |
      flag(u"$XEDIT", true, 0x400, true) | flag(u"$EXTNAMES", true, 0x800, false) |
      flag(u"$PSTYLEMODE", true, 0x2000, false) | flag(u"$OLESTARTUP", false, 0x4000, false)));
  b.WriteBS(h.InsUnits);
  // The plot style of new objects: by layer, by block or the dictionary's default (a plot style of its own would
  // name an object the writer does not write).
  const int plotStyleType = static_cast<int>(Round(kept.Number(u"$CEPSNTYPE", 0)));
  b.WriteBS(plotStyleType >= 0 && plotStyleType <= 2 ? plotStyleType : 0);
  (plotStyleType >= 0 && plotStyleType <= 2 ? used : unnamed).insert(u"$CEPSNTYPE");
  b.WriteTV(u"{E44D33DF-D2B9-48AE-8431-27F629E25DDD}", cp, false);
  b.WriteTV(u"{FAEB1C32-E019-11D5-929B-00C0DF256EC4}", cp, false);
  b.WriteHandle(5, GetPaperSpaceHandle());
  b.WriteHandle(5, GetModelSpaceHandle());
  b.WriteHandle(5, GetTableItemHandle(csLTypes, u"BYLAYER"));
  b.WriteHandle(5, GetTableItemHandle(csLTypes, u"BYBLOCK"));
  b.WriteHandle(5, GetTableItemHandle(csLTypes, u"CONTINUOUS"));
  for (int i = 0; i < 4; ++i) b.WriteBS(-1);
  if (b.TextsCut() > 0) WarnTextCut(u"HEADER");
  // The times, the identities and the extents are the save's own; the kept variables with no place here are left
  // out, with the writer's warning.
  NoteHeaderVariablesLeftOut(
      [&used](const TkvHeaderVariable& AVariable) { return AVariable.Values.empty() || used.count(AVariable.Name); },
      [&unnamed](const TkvHeaderVariable& AVariable) { return unnamed.count(AVariable.Name) > 0; });
  WarnHeaderVariablesLeftOut();

  CloseSizedSection(b);
  WriteDWGSection(dsHeaderVars, b, true, kvDWGHeaderVarsEndSentinel, kvDWGHeaderVarsBeginSentinel);
}
