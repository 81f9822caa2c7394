// The named-object dictionary and what hangs from it: the dictionaries, the layouts with their plot settings, the
// scale list, the dictionary variables, the drawing properties, the raster and wipeout variables and the multiline
// styles. They are the last records of the objects stream.
//
// Choices where the letter of the layout leaves room:
// - The named-object dictionary lists the registered dictionaries only: no entry without a name or a record.
// - ACAD_IMAGE_VARS is listed only when the document has a RASTERVARIABLES object, which is then written.
// - An MLINESTYLE element's line-type index is the line type's place in the LTYPE control's list (BYLAYER and
//   BYBLOCK are not in it: 32767 and 32766), 32767 (by layer) when it is not there.
// - A layout's insertion base is the one the file gave, (0, 0, 0) for a layout made anew, as in R2000 files.
// - ACAD_IMAGE_DICT lists the image definitions written with the image entities, each once.
// - ACAD_TABLESTYLE is registered when the document has table styles (the classes section then declares their
//   class) and lists them with their TABLESTYLE records, in the layout of AutoCAD's own R2000 files: every colour
//   is BS 0 followed by the colour value and RC 0 (no names), an index colour among them.
// - ACAD_PLOTSTYLENAME is a dictionary with a default (the class ACDBDICTIONARYWDFLT, its default entry a hard
//   pointer after the entries) of one placeholder (type 80) per plot style name (PlotStyleEntries).
// - ACAD_PLOTSETTINGS and ACAD_COLOR are registered when the drawing has page setups and colour-book colours, and
//   list their PLOTSETTINGS and DBCOLOR records (a colour as R2000 holds it: its index, the book's data in its
//   extended data); ACAD_GROUP lists the drawing's GROUP records, each with the members written.
// - A dictionary holds each key once: an entry whose key an entry before it has is written under a key made unique
//   ("NAME (2)"), with a warning.
#include <algorithm>
#include <cmath>
#include <map>

#include "document/DXFConv.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvEntityGroups.h"
#include "document/DXFConvPlotSettings.h"
#include "document/DXFConvRoundTrip.h"
#include "document/DXFConvViewports.h"
#include "dwg-write/CADtoDWG.h"
#include "entities/DXFConvImageVars.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvMLines.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "picture/CADImage.h"
#include "text/DXFConvTableStyles.h"

namespace {

constexpr uint16_t kCodeGroup = 72;
constexpr uint16_t kCodeMLineStyle = 73;
constexpr uint16_t kCodeXRecord = 79;
constexpr uint16_t kCodePlotStylePlaceholder = 80;

// A colour of a table style as AutoCAD's own R2000 files hold it, whatever its kind: BS 0, the colour value (the
// method in its high byte: C0 by layer, C1 by block, C2 a true colour, C3 an index, C8 none: 257, a cell without
// fill) and RC 0 (no names follow).
void WriteTableStyleColor(TkvDWGBits& ABits, const TkvColorCAD& AColor)
{
  uint32_t value = 0xC0000000u;
  if (AColor.Active == acRGBColor)
    value = 0xC2000000u | (SwapRedBlue(AColor.Color) & 0xFFFFFFu);
  else if (AColor.Color == 0)
    value = 0xC1000000u;
  else if (AColor.Color < 256)
    value = 0xC3000000u | AColor.Color;
  else if (AColor.Color == 257)
    value = 0xC8000000u;
  ABits.WriteBS(0);
  ABits.WriteBL(static_cast<int32_t>(value));
  ABits.WriteRC(0);
}

}  // namespace

void TkvCADtoDWG::WriteDWGTableStyle(const TkvDXFAcadTableStyle& AStyle, uint64_t AHandle, uint64_t AOwner)
{
  const uint16_t code = GetClassNumber(u"TABLESTYLE");
  TkvDWGBits bits;
  WriteDWGObjectHeader(code, bits, const_cast<TkvDXFAcadTableStyle*>(&AStyle), 3, 1, AHandle);
  // R2000 holds no object version and no value data of a cell style (R2007 and later); the style's round-trip
  // record, written with it, may keep the value data.
  if (AStyle.HoldsLaterData() && !TableStyleDataKeptInRecord(AStyle, XDictionaryToWrite(&AStyle), acR2000))
    NoteLoss(elTableStyleData, &AStyle);
  bits.WriteTV(AStyle.GetDescription(), FCodePage, false);
  bits.WriteBS(AStyle.GetFlowDirection());
  bits.WriteBS(AStyle.GetFlags());
  bits.WriteBD(AStyle.GetHorzCellMargin());
  bits.WriteBD(AStyle.GetVertCellMargin());
  bits.WriteBit(AStyle.GetTitleSuppressed());
  bits.WriteBit(AStyle.GetHeaderSuppressed());
  TkvDWGHandleArray handles{{AOwner, 4}, {AOwner, 4}, {XDictionaryReference(&AStyle, AHandle), 3}};
  for (const TkvAcadTableCellType type : {cttData, cttTitle, cttHeader}) {
    const TkvAcadTableCellStyle* cells = AStyle.GetCellStyle(type);
    bits.WriteBD(cells ? cells->GetTextHeight() : 0.0);
    bits.WriteBS(cells ? cells->GetCellAlignment() : 0);
    WriteTableStyleColor(bits, cells ? cells->GetTextColor() : TkvColorCAD{acIndexColor, 0, {}});
    WriteTableStyleColor(bits, cells ? cells->GetFillColor() : TkvColorCAD{acIndexColor, 7, {}});
    bits.WriteBit(cells && cells->GetBkColorOn());
    for (int i = 0; i < TkvAcadTableCellStyle::BorderCount(); ++i) {
      bits.WriteBS(cells ? LineWeightToCode(false, cells->GetBorderLineWeight(i)) : -2);
      bits.WriteBit(!cells || cells->GetBorderVisible(i));
      WriteTableStyleColor(bits, cells ? cells->GetBorderColor(i) : TkvColorCAD{acIndexColor, 0, {}});
    }
    const TkvDXFEntity* textStyle = cells ? cells->GetTextStyle() : nullptr;
    const bool named = textStyle && !IsLinkObject(textStyle);
    handles.push_back({named ? GetTableItemHandle(csStyles, textStyle->GetName()) : 0, 5});
  }
  FinishObjectRecord(bits, handles, code, AHandle);
}

// An R2000 file holds no shade plot settings: those that differ from what a reader gives plot settings without them
// are lost.
bool TkvCADtoDWG::ShadePlotSet(const TkvPlotSettingsData& AData)
{
  const TkvPlotSettingsData& plain = NewPlotSettingsData();
  return AData.ShadePlotMode != plain.ShadePlotMode ||
         AData.ShadePlotResolutionLevel != plain.ShadePlotResolutionLevel ||
         AData.ShadePlotCustomDPI != plain.ShadePlotCustomDPI;
}

void TkvCADtoDWG::WriteDWGDictionary(uint64_t AHandle, uint64_t AOwner,
                                     const std::vector<std::pair<UnicodeString, uint64_t>>& AEntries,
                                     const TkvDXFEntity* AObject, bool AOwnFlags, uint64_t ADefault)
{
  // A dictionary of the drawing's own keeps its cloning and hard-owner flags; one the writer makes has its own.
  const auto* dictionary = AOwnFlags ? CachedCast<const TkvDXFDictionary>(AObject) : nullptr;
  const bool hardOwner = dictionary && dictionary->GetHardOwner();
  // A dictionary holds each key once (readers find an entry by its key, whatever its case): an entry whose key an
  // entry before it has is written under a key made unique, with a warning.
  std::vector<std::pair<UnicodeString, uint64_t>> entries;
  std::vector<UnicodeString> keys;
  for (const auto& [name, handle] : AEntries)
    entries.emplace_back(DictionaryKey(AHandle, name, keys), handle);
  const uint16_t code = ADefault != 0 ? GetClassNumber(u"ACDBDICTIONARYWDFLT") : kvDWGCodeDictionary;
  TkvDWGBits bits;
  WriteDWGObjectHeader(code, bits, nullptr, 3, 0, AHandle, AObject);
  bits.WriteBL(static_cast<int32_t>(entries.size()));
  bits.WriteBS(dictionary ? dictionary->GetCloning() : 1);
  bits.WriteRC(hardOwner ? 1 : 0);
  TkvDWGHandleArray handles{{AOwner, 4}, {XDictionaryReference(AObject, AHandle), 3}};
  for (const auto& [name, handle] : entries) {
    bits.WriteTV(name == u" " ? UnicodeString() : name, FCodePage, false);
    handles.push_back({handle, static_cast<uint8_t>(hardOwner ? 3 : 2)});
  }
  if (ADefault != 0) handles.push_back({ADefault, 5});
  FinishObjectRecord(bits, handles, code, AHandle);
}

void TkvCADtoDWG::WriteDWGPlotStyleNames(uint64_t AOwner)
{
  // A dictionary with a default entry, each entry a placeholder that holds nothing but its handle.
  const TkvPlotStyleEntries& styles = PlotStyleEntries();
  for (const auto& [name, handle] : styles.Entries) {
    TkvDWGBits bits;
    WriteDWGObjectHeader(kCodePlotStylePlaceholder, bits, nullptr, 3, 1, handle);
    FinishObjectRecord(bits, {{styles.Dictionary, 4}, {styles.Dictionary, 4}, {0, 3}}, kCodePlotStylePlaceholder,
                       handle);
  }
  WriteDWGDictionary(styles.Dictionary, AOwner, styles.Entries, nullptr, false, styles.Entries[styles.Default].second);
}

void TkvCADtoDWG::WriteDWGLayout(TkvDXFLayout* ALayout, const UnicodeString& AName, int ATabOrder, uint64_t AHandle,
                                 uint64_t AOwner, bool AModel, bool AMadeUp)
{
  TkvDXFPlotSettings fresh;
  const TkvDXFPlotSettings* settings = ALayout ? ALayout->GetPlotSettings() : nullptr;
  if (!settings) {
    fresh.ResetForDefaultValue();
    settings = &fresh;
  }
  const TkvPlotSettingsData& p = settings->GetPlotSettingsData();
  const TkvDXFLayout* cornerLayout = AMadeUp ? nullptr : ALayout;

  if (ALayout && !AMadeUp && ShadePlotSet(p)) NoteLoss(elShadePlot, ALayout);

  TkvDWGBits bits;
  WriteDWGObjectHeader(GetClassNumber(u"LAYOUT"), bits, nullptr, 3, 1, AHandle, ALayout);
  // The flags as the DXF writer writes them: the model's, and the model layout's mark (0x400).
  WriteDWGPlotSettingsData(bits, p,
                           FlagSet15ToInt(static_cast<uint16_t>(p.PlotLayoutFlags.Bits())) | (AModel ? 0x400 : 0));

  // The flags, tab order, limits, insertion base, extents, UCS and UCS type a file gave (as the DXF writer writes
  // them).
  TkvLayoutValues values;
  LayoutCorners(cornerLayout, values);
  const TLayoutUCS ucs = LayoutUCS(cornerLayout);
  bits.WriteTV(AName, FCodePage, false);
  bits.WriteBS(static_cast<int16_t>(values.TabOrder >= 0 ? values.TabOrder : ATabOrder));
  bits.WriteBS(values.Flags);
  bits.Write3BD(ucs.Origin);
  bits.Write2RD(values.LimMin);
  bits.Write2RD(values.LimMax);
  bits.Write3BD(values.InsBase);
  bits.Write3BD(ucs.XAxis);
  bits.Write3BD(ucs.YAxis);
  bits.WriteBD(0);
  bits.WriteBS(values.UCSOrthoType);
  bits.Write3BD(values.ExtMin);
  bits.Write3BD(values.ExtMax);

  uint64_t record = 0;
  uint64_t viewport = 0;
  if (AModel) {
    record = GetModelSpaceHandle();
  } else if (AMadeUp || ALayout == GetSecondLayout()) {
    record = GetPaperSpaceHandle();
  } else if (ALayout && FLayoutBlockHandles.count(ALayout->GetIndex())) {
    record = FLayoutBlockHandles[ALayout->GetIndex()];
  }
  // The last active viewport the file gave (none where it gave none, as the DXF writer writes it): the model's names
  // the *ACTIVE VPORT written.
  if (const TkvDXFEntity* last = AModel ? nullptr : LastActiveViewport(ALayout))
    viewport = last->GetHandle();
  else if (AModel && values.LastViewport != 0)
    viewport = ActiveVPortHandle();
  if (record == 0) throw Exception(u"Handle is invalid");
  FinishObjectRecord(bits,
                     {{AOwner, 4}, {AOwner, 4}, {XDictionaryReference(ALayout, AHandle), 3}, {record, 4},
                      {viewport, 4}, {0, 5}, {0, 5}},
                     GetClassNumber(u"LAYOUT"), AHandle);
}

void TkvCADtoDWG::WriteDWGPlotSettingsData(TkvDWGBits& ABits, const TkvPlotSettingsData& AData, int32_t AFlags)
{
  ABits.WriteTV(AData.PageSetupName, FCodePage, false);
  ABits.WriteTV(AData.PrintOrConfigName, FCodePage, false);
  ABits.WriteBS(AFlags);
  ABits.WriteBD(AData.UnprintableMargin.Left);
  ABits.WriteBD(AData.UnprintableMargin.Bottom);
  ABits.WriteBD(AData.UnprintableMargin.Right);
  ABits.WriteBD(AData.UnprintableMargin.Top);
  ABits.WriteBD(AData.PlotPaperSize.X);
  ABits.WriteBD(AData.PlotPaperSize.Y);
  ABits.WriteTV(AData.PaperSize, FCodePage, false);
  ABits.Write2BD(AData.PlotOrigin);
  ABits.WriteBS(AData.PlotPaperUnits);
  ABits.WriteBS(AData.PlotRotation);
  ABits.WriteBS(AData.PlotType);
  ABits.Write2BD(AData.PlotWindowAreaMin);
  ABits.Write2BD(AData.PlotWindowAreaMax);
  ABits.WriteTV(AData.PlotViewName, FCodePage, false);
  ABits.WriteBD(AData.NumeratorOfCustomPrintScale);
  ABits.WriteBD(AData.DenominatorOfCustomPrintScale);
  ABits.WriteTV(AData.CurrentStyleSheet, FCodePage, false);
  ABits.WriteBS(AData.StandardScaleType);
  ABits.WriteBD(AData.FloatingPointScaleFactor);
  ABits.Write2BD(AData.PaperImageOrigin);
}

std::vector<std::pair<UnicodeString, uint64_t>> TkvCADtoDWG::WriteDWGDictionaryObjects(const UnicodeString& AName,
                                                                                       uint64_t ADictionary)
{
  std::vector<std::pair<UnicodeString, uint64_t>> entries;
  // One record of an object of the dictionary: the object's own handle, the dictionary as owner and reactor.
  const auto write = [&](TkvDXFEntity* AObject, uint16_t ACode, const auto& AData, TkvDWGHandleArray AMore = {}) {
    const uint64_t handle = GetDWGHandle(AObject, true, true, true, {}, 0);
    TkvDWGBits bits;
    WriteDWGObjectHeader(ACode, bits, nullptr, 3, 1, handle, AObject);
    AData(bits);
    TkvDWGHandleArray handles{{ADictionary, 4}, {ADictionary, 4}, {XDictionaryReference(AObject, handle), 3}};
    handles.insert(handles.end(), AMore.begin(), AMore.end());
    FinishObjectRecord(bits, handles, ACode, handle);
    entries.emplace_back(AObject->GetName(), handle);
  };
  if (AName == u"ACAD_PLOTSETTINGS") {
    for (TkvDXFPlotSettings* setup : PageSetups()) {
      const TkvPlotSettingsData& data = setup->GetPlotSettingsData();
      if (ShadePlotSet(data))
        AddWarning(WarningLabel(setup) + u": its shade plot settings were left out: R2000 holds none");
      write(setup, GetClassNumber(u"PLOTSETTINGS"), [&](TkvDWGBits& ABits) {
        WriteDWGPlotSettingsData(ABits, data, FlagSet15ToInt(static_cast<uint16_t>(data.PlotLayoutFlags.Bits())));
      });
    }
  } else if (AName == u"ACAD_COLOR") {
    // R2000 holds the index colour; the book's data goes with the colour's extended data.
    for (TkvDXFCustomColor* color : BookColors())
      write(color, GetClassNumber(u"DBCOLOR"),
            [&](TkvDWGBits& ABits) { WriteColor(ABits, color->GetColorCAD(), color); });
  } else if (AName == u"ACAD_GROUP") {
    for (const TGroupToWrite& group : GroupsToWrite()) {
      TkvDWGHandleArray members;
      for (const uint64_t member : group.Members) members.push_back({member, 5});
      write(group.Group, kCodeGroup, [&](TkvDWGBits& ABits) {
        ABits.WriteTV(group.Group->GetDescription(), FCodePage, false);
        ABits.WriteBS(group.Group->GetUnnamed() ? 1 : 0);
        ABits.WriteBS(group.Group->GetSelectable() ? 1 : 0);
        ABits.WriteBL(static_cast<int32_t>(group.Members.size()));
      }, members);
    }
  }
  return entries;
}

void TkvCADtoDWG::WriteDWGDrawingProperties(uint64_t AHandle, uint64_t AOwner)
{
  TkvCADExtendedData items;
  items.AddString(1, u"DWGPROPS COOKIE", 1);
  for (TkvDrwPropKey key : {DrwPropKeyTitle, DrwPropKeySubject, DrwPropKeyAuthor, DrwPropKeyComments,
                            DrwPropKeyKeywords, DrwPropKeySavedBy, DrwPropKeyRevisionNumber})
    items.AddString(static_cast<int16_t>(key), GetDrwProp(key), key);
  const auto& custom = DrwPropCustomSummaryInfo();
  const size_t customCount = std::min<size_t>(custom.size(), 10);
  for (size_t i = 0; i < 10; ++i) {
    const UnicodeString text = i < customCount ? custom[i].first + u"=" + custom[i].second : UnicodeString(u"=");
    items.AddString(static_cast<int16_t>(300 + i), text, static_cast<int>(300 + i));
  }
  for (int code : {40, 41, 42}) items.AddDouble(static_cast<int16_t>(code), 0.0, code);
  items.AddString(1, GetDrwProp(DrwPropKeyHyperlinkBase), 1);
  items.AddInt(90, static_cast<int32_t>(customCount), 90);

  TkvDWGBits data;
  for (int i = 0; i < items.DataCount(); ++i) WriteExtDataItem(data, items, i, items.GetDataCode(i), true);
  if (data.TextsCut() > 0) WarnTextCut(u"the drawing properties (DWGPROPS)");

  TkvDWGBits bits;
  WriteDWGObjectHeader(kCodeXRecord, bits, nullptr, 3, 1, AHandle);
  bits.WriteBL(static_cast<int32_t>(data.GetSize()));
  bits.WriteBytes(data.Data(), data.GetSize());
  bits.WriteBS(1);
  FinishObjectRecord(bits, {{AOwner, 4}, {AOwner, 4}, {0, 3}}, kCodeXRecord, AHandle);
}

void TkvCADtoDWG::WriteDWGMLineStyle(TkvDXFEntity* AStyle, uint64_t AOwner)
{
  auto* style = EntityAs<TkvMLineStyle>(AStyle);
  if (!style || style->GetHandle() == 0) return;
  const int32_t dxfFlags = style->GetFlags();
  int32_t flags = dxfFlags & ~(1 | 2 | 32 | 64 | 512 | 1024);
  for (auto [a, b] : {std::pair{1, 2}, std::pair{32, 64}, std::pair{512, 1024}}) {
    if (dxfFlags & a) flags |= b;
    if (dxfFlags & b) flags |= a;
  }
  TkvDWGBits bits;
  WriteDWGObjectHeader(kCodeMLineStyle, bits, nullptr, 3, 0, style->GetHandle(), style);
  bits.WriteTV(style->GetName(), FCodePage, false);
  bits.WriteTV(style->GetDescription(), FCodePage, false);
  bits.WriteBS(flags);
  bits.WriteCMC(style->GetColorCAD());
  bits.WriteBD(style->GetStartAngle() * M_PI / 180);
  bits.WriteBD(style->GetEndAngle() * M_PI / 180);
  const int count = std::min(style->GetCount(), 255);
  bits.WriteRC(static_cast<uint8_t>(count));
  for (int i = 0; i < count; ++i) {
    const TkvMLineEntry* entry = style->GetEntry(i);
    bits.WriteBD(entry ? entry->GetOffset() : 0.0);
    bits.WriteCMC(entry ? entry->GetColorCAD() : TkvColorCAD{acIndexColor, 256, {}});
    // The line type by its place in the LTYPE control's list; BYBLOCK 32766, BYLAYER (and none) 32767.
    int index = 32767;
    if (const TkvDXFEntity* type = entry ? entry->GetLineType() : nullptr) {
      const auto it = std::find(FLTypeControlEntries.begin(), FLTypeControlEntries.end(), type->GetHandle());
      if (SameText(type->GetName(), u"BYBLOCK"))
        index = 32766;
      else if (type->GetHandle() != 0 && it != FLTypeControlEntries.end())
        index = static_cast<int>(it - FLTypeControlEntries.begin());
    }
    bits.WriteBS(index);
  }
  FinishObjectRecord(bits, {{AOwner, 4}, {XDictionaryReference(style, style->GetHandle()), 3}}, kCodeMLineStyle,
                     style->GetHandle());
}

void TkvCADtoDWG::WriteDWGDictionaries()
{
  TkvDXFConverter* document = GetConverter();
  std::vector<TkvDWGCreatedElement> dictionaries;
  int first = -1;
  const int count = FCreatedElements.CountOfCode(kvDWGCodeDictionary, &first);
  for (int i = first; i >= 0 && i < first + count; ++i) dictionaries.push_back(FCreatedElements.GetElement(i));
  if (dictionaries.empty()) return;
  const uint64_t namedObjects = GetDictionaryHandle(kvDWGDictionaryNames[0]);

  auto* rasterVariables = EntityAs<TkvCADRasterVariables>(VariablesObject(u"ACAD_IMAGE_VARS"));

  // The drawing's own entries of XRECORDs, under their names and handles, after the writer's.
  const std::vector<std::pair<UnicodeString, TkvDXFEntity*>> userEntries = NamedObjectEntriesToWrite();
  for (const TkvDWGCreatedElement& dictionary : dictionaries)
    if (dictionary.Handle != namedObjects && (dictionary.Name != u"ACAD_IMAGE_VARS" || rasterVariables))
      NoteStandardDictionary(dictionary.Name, dictionary.Handle);
  for (const TkvDWGCreatedElement& dictionary : dictionaries) {
    const UnicodeString& name = dictionary.Name;
    std::vector<std::pair<UnicodeString, uint64_t>> entries;
    if (dictionary.Handle == namedObjects) {
      for (const TkvDWGCreatedElement& other : dictionaries)
        if (other.Handle != namedObjects && (other.Name != u"ACAD_IMAGE_VARS" || rasterVariables))
          entries.emplace_back(other.Name, other.Handle);
      entries.emplace_back(u"ACAD_PLOTSTYLENAME", PlotStyleEntries().Dictionary);
      WriteDWGPlotStyleNames(namedObjects);
      for (const auto& [userName, user] : userEntries) entries.emplace_back(userName, user->GetHandle());
    } else if (name == u"ACAD_MLINESTYLE") {
      if (TkvDXFGroup* styles = document ? document->GetSection(csMLineStyles) : nullptr)
        for (int i = 0; i < styles->GetCount(); ++i)
          if (TkvDXFEntity* style = styles->GetEntity(i); style && style->GetHandle() != 0) {
            WriteDWGMLineStyle(style, dictionary.Handle);
            entries.emplace_back(style->GetName(), style->GetHandle());
          }
    } else if (name == u"ACAD_TABLESTYLE") {
      if (TkvDXFGroup* styles = document ? document->GetSection(csTableStyles) : nullptr)
        for (int i = 0; i < styles->GetCount(); ++i)
          if (auto* style = EntityAs<TkvDXFAcadTableStyle>(styles->GetEntity(i))) {
            const uint64_t handle = GetDWGHandle(style, true, true, true, {}, 0);
            WriteDWGTableStyle(*style, handle, dictionary.Handle);
            entries.emplace_back(style->GetName(), handle);
          }
    } else if (name == u"ACAD_PLOTSETTINGS" || name == u"ACAD_COLOR" || name == u"ACAD_GROUP") {
      entries = WriteDWGDictionaryObjects(name, dictionary.Handle);
    } else if (name == u"ACAD_IMAGE_DICT") {
      // The image definitions written with their images (each once), and those of the drawing no image refers to;
      // every image is written by now, so the definitions this save made for saved image files are let go (their
      // images forget them).
      if (TkvDXFGroup* definitions = document ? document->GetSection(csImageDefs) : nullptr)
        for (int i = 0; i < definitions->GetCount(); ++i)
          if (auto* definition = EntityAs<TkvDXFImageDef>(definitions->GetEntity(i))) NoteDWGImageDef(definition);
      WriteDWGImageDefs(dictionary.Handle);
      entries = FWrittenImageDefs;
      FreeImageDefs();
    } else if (name == u"ACAD_LAYOUT") {
      const std::vector<UnicodeString> keys = LayoutKeys(dictionary.Handle, u"Model");
      TkvDXFLayout* model = FCADImage ? FCADImage->GetLayout(0) : nullptr;
      if (model) {
        const uint64_t handle = GetDWGHandle(model, true, true, true, {}, 0);
        WriteDWGLayout(model, u"Model", 0, handle, dictionary.Handle, true, false);
        entries.emplace_back(u"Model", handle);
      }
      if (GetSecondLayout()) {
        for (int i = 1; i < FCADImage->LayoutsCount(); ++i) {
          TkvDXFLayout* layout = FCADImage->GetLayout(i);
          if (!layout) continue;
          const uint64_t handle = GetDWGHandle(layout, true, true, true, {}, 0);
          const UnicodeString& key = keys[static_cast<size_t>(i)];
          WriteDWGLayout(layout, key, i, handle, dictionary.Handle, false, false);
          entries.emplace_back(key, handle);
        }
      } else {
        const uint64_t handle = GetPaperLayoutHandle();
        WriteDWGLayout(nullptr, u"Layout1", 1, handle, dictionary.Handle, false, true);
        entries.emplace_back(u"Layout1", handle);
      }
    } else if (name == u"ACAD_SCALELIST" || name == u"AcDbVariableDictionary") {
      const bool scales = name == u"ACAD_SCALELIST";
      const uint16_t code = GetClassNumber(scales ? u"SCALE" : u"DICTIONARYVAR");
      int firstObject = -1;
      const int objectCount = FCreatedElements.CountOfCode(code, &firstObject);
      std::vector<TkvDWGCreatedElement> objects;
      for (int i = firstObject; i >= 0 && i < firstObject + objectCount; ++i)
        objects.push_back(FCreatedElements.GetElement(i));
      const size_t expected = scales ? FScalesDictionary.size() : FVariableDictionary.size();
      RaiseErrorIf(objects.size() != expected, u"Lists are not equal");
      for (size_t i = 0; i < objects.size(); ++i) {
        TkvDWGBits bits;
        WriteDWGObjectHeader(code, bits, nullptr, 3, 1, objects[i].Handle);
        if (scales) {
          const TkvDWGScale& scale = FScalesDictionary[i];
          bits.WriteBS(0);
          bits.WriteTV(scale.ScaleText, FCodePage, false);
          bits.WriteBD(scale.PaperUnits);
          bits.WriteBD(scale.DrawingUnits);
          bits.WriteBit(scale.UnitScale);
          entries.emplace_back(scale.Name, objects[i].Handle);
        } else {
          bits.WriteRC(0);
          bits.WriteTV(FVariableDictionary[i].second, FCodePage, false);
          entries.emplace_back(FVariableDictionary[i].first, objects[i].Handle);
        }
        FinishObjectRecord(bits, {{dictionary.Handle, 4}, {dictionary.Handle, 4}, {0, 3}}, code, objects[i].Handle);
      }
    } else if (name == u"ACAD_WIPEOUT_VARS") {
      TkvDWGBits bits;
      const uint16_t code = GetClassNumber(u"WIPEOUTVARIABLES");
      const TkvDXFEntity* variables = VariablesObject(name);
      WriteDWGObjectHeader(code, bits, nullptr, 3, 0, dictionary.Handle, StandardEntryOf(name));
      bits.WriteBS(document && document->GetHideWipeouts() ? 0 : 1);
      FinishObjectRecord(bits, {{dictionary.OwnerHandle, 4}, {XDictionaryReference(variables, dictionary.Handle), 3}},
                         code, dictionary.Handle);
      continue;
    } else if (name == u"DWGPROPS") {
      // The drawing's own properties record, when it has one, in place of the one the writer makes.
      if (const TkvDXFXRecord* own = DrawingPropertiesRecord())
        WriteDWGXRecord(*own, dictionary.Handle, dictionary.OwnerHandle);
      else
        WriteDWGDrawingProperties(dictionary.Handle, dictionary.OwnerHandle);
      continue;
    } else if (name == u"ACAD_IMAGE_VARS") {
      if (rasterVariables) {
        TkvDWGBits bits;
        const uint16_t code = GetClassNumber(u"RASTERVARIABLES");
        WriteDWGObjectHeader(code, bits, nullptr, 3, 0, dictionary.Handle, rasterVariables);
        bits.WriteBL(0);
        bits.WriteBS(rasterVariables->GetDisplayFrame() ? 1 : 0);
        bits.WriteBS(rasterVariables->GetImageDisplayQuality() ? 1 : 0);
        bits.WriteBS(rasterVariables->GetUnitsForInsertingImages());
        FinishObjectRecord(bits,
                           {{dictionary.OwnerHandle, 4}, {XDictionaryReference(rasterVariables, dictionary.Handle), 3}},
                           code, dictionary.Handle);
      }
      continue;
    }
    // Each dictionary stands for the drawing's of its name: its extended data goes with it, and so do the XRECORDs
    // the drawing keeps in it.
    if (dictionary.Handle != namedObjects)
      for (TkvDXFEntity* entry : StandardXRecordEntries(name)) {
        if (entry->GetHandle() == 0) GiveSaveHandle(entry, true);
        entries.emplace_back(entry->GetName(), entry->GetHandle());
        FXRecordTrees.emplace_back(entry, dictionary.Handle);
      }
    WriteDWGDictionary(dictionary.Handle, dictionary.Handle == namedObjects ? 0 : dictionary.OwnerHandle, entries,
                       dictionary.Handle == namedObjects ? NamedObjectDictionary() : StandardEntryOf(name));
  }
  WriteDWGXRecordObjects(userEntries, namedObjects);
}
