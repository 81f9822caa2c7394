// The HEADER section of the DXF writer: its own list of variables from the header record in a fixed order, the place
// of $HANDSEED, then every other variable the drawing keeps that the version holds, in the version's order and form.
#include <algorithm>
#include <set>
#include <string>

#include "document/DXFConv.h"
#include "dxf/CADtoDXF.h"
#include "dxf/DXFHeaderVariables.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "picture/CADImage.h"

namespace {

// The name $DWGCODEPAGE gives the code page of the text. The East-Asian double-byte pages are named "ANSI_936" and
// so on, as DXF readers know them: a reader that does not know "GB2312" would take the text as ANSI_1252 and garble
// every name and text that is not ASCII.
UnicodeString DXFCodePageName(int ACodePage)
{
  switch (ACodePage) {
    case 932: case 936: case 949: case 950: case 1361:
      return u"ANSI_" + AsciiToUnicode(std::to_string(ACodePage));
    default:
      return CodePageName(ACodePage);
  }
}

}  // namespace

int64_t TkvCADtoDXF::WriteDXFHeader()
{
  TkvDXFConverter* document = GetConverter();
  const TkvHeadVarStruct& h = document->HeadVarStruct();
  const TkvDimStyle& dim = h.DimProps;
  if (FOutFileInfo) {
    AddAscii(999, "");
    // One comment group per line of the file information: a value never holds a line break.
    const UnicodeString& info = FCADImage->FileInfo;
    size_t start = 0;
    while (start <= info.size()) {
      size_t end = info.find_first_of(u"\r\n", start);
      if (end == UnicodeString::npos) end = info.size();
      AddString(999, std::u16string_view(info).substr(start, end - start));
      if (end >= info.size()) break;
      start = end + ((info[end] == u'\r' && end + 1 < info.size() && info[end + 1] == u'\n') ? 2 : 1);
    }
  }
  AddSectionStart("HEADER");
  // The names written, which the drawing's other variables do not write again. The version, the code page and the
  // handles are the save's own, whatever the file gave.
  std::set<UnicodeString> written = {u"$ACADMAINTVER", u"$HANDLING", u"$HANDSEED"};
  auto var = [this, &written](std::string_view AName) {
    AddAscii(9, AName);
    written.insert(AsciiToUnicode(AName));
  };
  const TkvHeaderVariables& kept = document->HeaderVariables();
  var("$ACADVER");
  AddString(1, GetVersionString());
  var("$DWGCODEPAGE");
  AddString(3, DXFCodePageName(FCodePage));
  // By layer (256) is what a file without the variable gives.
  if (const int32_t color = CurrentColorIndex(h.CEColor); color != 256) {
    var("$CECOLOR");
    AddInt(62, color);
  }
  // The variables that name a table entry name it as its table record spells it (TableEntryName: the names as the
  // TABLES writer gives them), so that they follow every name the writer changes.
  var("$CLAYER");
  AddString(8, TableEntryName(csLayers, h.CLayer));
  var("$CELTYPE");
  AddString(6, TableEntryName(csLTypes, h.CELType));
  var("$CELTSCALE");
  AddFloat(40, h.CELTScale);
  var("$CELWEIGHT");
  AddInt(370, LineWeightToCode(false, h.CELWeight));
  var("$DIMALT");
  AddInt(70, dim.Alt ? 1 : 0);
  var("$DIMALTF");
  AddFloat(40, dim.AltF);
  var("$DIMAPOST");
  AddString(1, dim.APost);
  var("$DIMSCALE");
  AddFloat(40, dim.Scale);
  var("$DIMASZ");
  AddFloat(40, dim.Asz);
  var("$DIMCLRD");
  AddInt(70, ColorCADToACI(dim.ClrD));
  var("$DIMCLRE");
  AddInt(70, ColorCADToACI(dim.ClrE));
  var("$DIMCLRT");
  AddInt(70, ColorCADToACI(dim.ClrT));
  var("$DIMEXE");
  AddFloat(40, dim.Exe);
  var("$DIMEXO");
  AddFloat(40, dim.Exo);
  var("$DIMGAP");
  AddFloat(40, dim.Gap);
  var("$DIMLFAC");
  AddFloat(40, dim.LFac);
  var("$DIMDEC");
  AddInt(70, dim.Dec);
  var("$DIMTAD");
  AddInt(70, dim.Tad);
  var("$DIMCEN");
  AddFloat(40, dim.Cen);
  var("$DIMTIH");
  AddInt(70, dim.Tih);
  var("$DIMTIX");
  AddInt(70, dim.Tix);
  var("$DIMTOH");
  AddInt(70, dim.Toh);
  var("$DIMSE1");
  AddInt(70, dim.SE1 ? 1 : 0);
  var("$DIMSE2");
  AddInt(70, dim.SE2 ? 1 : 0);
  var("$DIMSD1");
  AddInt(70, dim.SD1 ? 1 : 0);
  var("$DIMSD2");
  AddInt(70, dim.SD2 ? 1 : 0);
  var("$DIMLWD");
  AddInt(70, LineWeightToCode(false, dim.LwD));
  var("$DIMLWE");
  AddInt(70, LineWeightToCode(false, dim.LwE));
  var("$DIMPOST");
  AddString(1, dim.Post);
  var("$DIMSAH");
  AddInt(70, dim.Sah ? 1 : 0);
  const TkvArrows& arrows = dim.Arrows;
  // The name the file gave a slot, while it names the slot's kind (empty otherwise).
  const auto givenName = [&](int ASlot) {
    const UnicodeString& name = arrows.Names[ASlot];
    return !name.empty() && ArrowKindByName(name, 0) == arrows.Blks[ASlot] ? name : UnicodeString();
  };
  // A user's block by the name the BLOCKS section writes it under; an arrow of the name table by the name the file
  // gave it (R12 names the block itself), else by the name of its kind.
  const TkvDXFGroup* blocks = GetConverter()->GetSection(csBlocks);
  // A user's block the drawing lacks keeps its name where the version holds it, else takes the name it is written
  // with, named (R12 holds fewer characters).
  const auto arrow = [&](int ASlot) {
    const int kind = ASlot == 0 && arrows.Blk() == 255 ? 0 : arrows.Blks[ASlot];
    const UnicodeString name = givenName(ASlot);
    if (kind != kUserArrow || name.empty())
      return !name.empty() && kind != kUserArrow && FVersion >= acR13 ? name : DXFArrowName(kind, FVersion);
    const TkvDXFEntity* block = blocks ? blocks->FindEntByName(name) : nullptr;
    if (block) return BlockRefName(block);
    const UnicodeString written = BlockNameInFile(name);
    if (!SameText(written, name)) {
      static constexpr const char16_t* Names[] = {u"$DIMBLK", u"$DIMBLK1", u"$DIMBLK2", u"$DIMLDRBLK"};
      AddWarning(u"the header variable " + UnicodeString(Names[ASlot]) + u" names the arrow block \"" +
                 EscapeForMessage(name, 64) + u"\", which the drawing lacks: it was written as \"" +
                 EscapeForMessage(written, 64) + u"\", a name the version written holds");
    }
    return written;
  };
  // Each slot as it is; the first and second arrow are left empty where they are the same and the file named none.
  const bool named = !givenName(0).empty() || !givenName(1).empty() || !givenName(2).empty();
  const bool same = !named && arrows.Blk1() == arrows.Blk2();
  var("$DIMBLK");
  AddString(1, arrow(0));
  var("$DIMBLK1");
  AddString(1, same ? UnicodeString() : arrow(1));
  var("$DIMBLK2");
  AddString(1, same ? UnicodeString() : arrow(2));
  var("$DIMLDRBLK");
  AddString(1, arrow(3));
  var("$DIMSTYLE");
  AddString(2, TableEntryName(csDimStyles, h.DimStyle));
  var("$DIMTXT");
  AddFloat(40, dim.Txt);
  var("$DIMTXSTY");
  AddString(7, TableEntryName(csStyles, h.DimTextStyle));
  var("$TEXTSIZE");
  AddFloat(40, h.TextSize);
  var("$TEXTSTYLE");
  AddString(7, TableEntryName(csStyles, h.TextStyle));
  int64_t handSeedPos = 0;
  // Entities carry handles from R12 on (CADtoDXFEntities.cpp): R12 to R14 say handling is on, and the seed follows.
  if (FVersion >= acR12 && FVersion <= acR14) {
    var("$HANDLING");
    AddInt(70, 1);
  }
  if (FVersion >= acR12) {
    var("$HANDSEED");
    handSeedPos = FStartPos + FWritten + static_cast<int64_t>(FLine.size());
    // Sixteen characters, filled with the next free handle once the file is complete.
    AddAscii(5, "               0");
  }
  var("$FILLETRAD");
  AddFloat(40, h.FilletRadius);
  var("$INSUNITS");
  AddInt(70, h.InsUnits);
  TFPoint low, high;
  const TFRect extents = FCADImage->GetExtentsRect();
  BoxCorners(extents, low, high);
  // The extents the file gave; the drawing's where it gave none (in the form of the version: 2D before R11).
  const bool given = !(h.ExtMim == TFPoint{} && h.ExtMax == TFPoint{});
  const bool box = extents.Left <= extents.Right;
  const TFPoint extMin = given ? h.ExtMim : TFPoint{low.X, low.Y, box ? extents.Z1 : 0};
  const TFPoint extMax = given ? h.ExtMax : TFPoint{high.X, high.Y, box ? extents.Z2 : 0};
  var("$EXTMIN");
  FVersion >= acR11 ? AddPoint(10, extMin) : AddPoint2D(10, extMin);
  var("$EXTMAX");
  FVersion >= acR11 ? AddPoint(10, extMax) : AddPoint2D(10, extMax);
  // The limits the file gave; the extents where it gave none.
  var("$LIMMIN");
  AddPoint2D(10, kept.Point(u"$LIMMIN", low));
  var("$LIMMAX");
  AddPoint2D(10, kept.Point(u"$LIMMAX", high));
  var("$LTSCALE");
  AddFloat(40, document->GetLTScale());
  var("$MEASUREMENT");
  AddInt(70, h.Measurement ? 1 : 0);
  var("$ATTMODE");
  AddInt(70, static_cast<int>(h.AttMode));
  var("$PDMODE");
  AddInt(70, h.PointDisplayMode);
  var("$PDSIZE");
  AddFloat(40, h.PointDisplaySize);
  // The paper limits the file gave (from R11), else those of the first paper layout where there are several.
  if (kept.Find(u"$PLIMMIN") || kept.Find(u"$PLIMMAX")) {
    // Written below with the drawing's other variables, where the version holds them.
  } else if (FCADImage->LayoutsCount() > 2) {
    if (const TkvDXFLayout* sheet = FCADImage->GetLayout(1)) {
      BoxCorners(sheet->GetBox(), low, high);
      var("$PLIMMIN");
      AddPoint2D(10, low);
      var("$PLIMMAX");
      AddPoint2D(10, high);
    }
  }
  var("$TILEMODE");
  AddInt(70, IsModelSpaceCurrent() ? 1 : 0);
  var("$UCSORG");
  AddPoint(10, h.UCSORG);
  var("$UCSXDIR");
  AddPoint(10, h.UCSXDir);
  var("$UCSYDIR");
  AddPoint(10, h.UCSYDir);
  var("$INSBASE");
  AddPoint(10, h.InsBase);
  WriteKeptHeaderVariables(written);
  AddSectionEnd();
  return handSeedPos;
}

void TkvCADtoDXF::WriteKeptHeaderVariables(std::set<UnicodeString>& AWritten)
{
  const TkvHeaderVariables& kept = GetConverter()->HeaderVariables();
  const auto namesObject = [](int16_t ACode) { return GroupCodeKinds[ACode] == gckHandle; };
  for (const TkvHeaderVarForm& form : HeaderVarForms()) {
    if (form.First > FVersion || FVersion > form.Last) continue;
    const TkvHeaderVariable* variable = kept.Find(form.Name);
    if (!variable || variable->Values.empty() || AWritten.count(variable->Name)) continue;
    const TkvHeaderValue& value = variable->Values.front();
    const int16_t code = form.Codes[0];
    // A handle names an object of the file it came from, which the writer does not write: only a null one goes out.
    if (namesObject(code) && value.AsNumber(1) != 0) continue;
    if (form.IsPoint() != (value.Kind == hvPoint) || (GroupCodeKinds[code] == gckText && value.Kind != hvText))
      continue;
    AddString(9, variable->Name);
    AWritten.insert(variable->Name);
    if (form.IsPoint()) {
      form.Is3D() ? AddPoint(code, value.Point) : AddPoint2D(code, value.Point);
      continue;
    }
    switch (GroupCodeKinds[code]) {
      case gckText:
        // A name of a table entry as its record spells it.
        AddString(code, code == 6   ? TableEntryName(csLTypes, value.Text)
                        : code == 7 ? TableEntryName(csStyles, value.Text)
                        : code == 8 ? TableEntryName(csLayers, value.Text)
                                    : value.Text);
        break;
      case gckInteger: {
        const int64_t number = value.Kind == hvInteger ? value.Integer : Round(value.AsNumber());
        // A switch of R2004 and R2007 that later versions hold as a number: only 1 is on (XCLIPFRAME 2, a frame
        // shown but not plotted, is off there, as the authoring program writes it).
        AddInt(code, code >= 290 && code <= 299 ? (number == 1 ? 1 : 0) : number);
        break;
      }
      case gckFloat: AddFloat(code, value.AsNumber()); break;
      case gckHandle: AddHandleValue(code, 0); break;
      case gckNone:
        value.Kind == hvText ? AddString(code, value.Text) : AddInt(code, Round(value.AsNumber()));
        break;
    }
  }
  NoteHeaderVariablesLeftOut(
      [&AWritten](const TkvHeaderVariable& AVariable) {
        return AVariable.Values.empty() || AWritten.count(AVariable.Name) > 0;
      },
      [this, namesObject](const TkvHeaderVariable& AVariable) {
        const TkvHeaderVarForm* form = HeaderVarForm(AVariable.Name, FVersion);
        return form && namesObject(form->Codes[0]);
      });
}
