// The OBJECTS section of the DXF writer: not the document's objects one by one, but a fixed tree of dictionaries
// with fresh handles, filled with what the document and the export hold: colour-book colours, groups, multiline
// styles (or a default one), table styles, layouts with their plot settings, raster and wipeout variables, the
// OLEFRAME variable, page setups and image definitions. Each standard dictionary stands for the drawing's of its name:
// its extended data, its extension dictionary and the XRECORDs the drawing keeps in it go with it.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "document/DXFConv.h"
#include "document/DXFConvEntityGroups.h"
#include "document/DXFConvRoundTrip.h"
#include "dxf/CADtoDXF.h"
#include "entities/DXFConvImageVars.h"
#include "entities/DXFConvMLines.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "picture/CADImage.h"
#include "text/DXFConvTableStyles.h"

void TkvCADtoDXF::AddObjectStart(std::string_view ARecord, std::string_view ASubclass, uint64_t AHandle,
                                 uint64_t AOwner, const TkvDXFEntity* AObject)
{
  AddAscii(0, ARecord);
  AddObjectHandle(AObject, AHandle);
  AddHandleValue(330, AOwner);
  AddSubclass(ASubclass);
}

void TkvCADtoDXF::AddStandardDictionaryStart(uint64_t AHandle, uint64_t AOwner, const UnicodeString& AName)
{
  AddObjectStart("DICTIONARY", "Dictionary", AHandle, AOwner, StandardEntryOf(AName));
  // It also lists the drawing's XRECORDs kept in the dictionary it stands for, after its own entries.
  FRecordEntries = StandardXRecordEntries(AName);
  FRecordEntriesOwner = AHandle;
}

void TkvCADtoDXF::AddDictionaryEntry(const UnicodeString& AName, uint64_t AHandle, bool AHardOwned)
{
  AddString(3, DictionaryKey(FRecordHandle, AName, FDictionaryKeys));
  AddHandleValue(AHardOwned ? 360 : 350, AHandle);
}

uint64_t TkvCADtoDXF::LayoutBlockRecordHandle(TkvDXFLayout* ALayout, int ALayoutIndex)
{
  // The record the BLOCK_RECORD table wrote for the layout's block: its own, or the one made for the name it was
  // written under when the layout has none.
  TkvDXFBlock* block = ALayout->GetPaperSpaceBlockIfAny();
  UnicodeString name;
  if (ALayout == FCADImage->GetLayout(0))
    name = GetModelSpaceName();
  else if (ALayout == GetSecondLayout())
    name = GetPaperSpaceName();
  else
    name = u"*PAPER_SPACE" + IntToStr(ALayoutIndex);
  if (TkvDXFBlockRecord* record = FindBlockRecord(block, name); record && record->GetHandle() != 0)
    return record->GetHandle();
  RaiseErrorFmtIf(true, u"No handle: %s", {u"BLOCK"});
  return 0;
}

void TkvCADtoDXF::WriteDXFObjects()
{
  TkvDXFConverter* document = GetConverter();
  AddSectionStart("OBJECTS");
  const uint64_t root = NextHandle();
  // The root stands for the drawing's named-object dictionary, and so does each standard dictionary below for the
  // drawing's: their extended data goes with them.
  AddObjectStart("DICTIONARY", "Dictionary", root, 0, NamedObjectDictionary());

  // What the document holds.
  TkvDXFGroup* tableStyles = document->GetSection(csTableStyles);
  const bool hasTableStyles = tableStyles && tableStyles->GetCount() > 0;
  std::vector<std::pair<TkvDXFLayout*, int>> layouts;
  if (FVersion >= acR2000)
    for (int i = 0; i < FCADImage->LayoutsCount(); ++i)
      if (TkvDXFLayout* layout = FCADImage->GetLayout(i)) layouts.emplace_back(layout, i);
  const std::vector<TkvDXFPlotSettings*> pageSetups = PageSetups();
  const auto* rasterVars = EntityAs<TkvCADRasterVariables>(VariablesObject(u"ACAD_IMAGE_VARS"));
  TkvDXFEntity* variables = ObjectsEntry(u"AcDbVariableDictionary");
  const auto* wipeoutVars = EntityAs<TkvCADWipeoutVariables>(VariablesObject(u"ACAD_WIPEOUT_VARS"));

  std::vector<const TkvDXFImageDef*> imageDefs;
  if (TkvDXFGroup* definitions = document->GetSection(csImageDefs))
    for (int i = 0; i < definitions->GetCount(); ++i)
      if (const auto* definition = EntityAs<TkvDXFImageDef>(definitions->GetEntity(i))) imageDefs.push_back(definition);
  for (const auto& definition : ImageDefList()) imageDefs.push_back(definition.get());

  // The root's entries, each with a fresh handle.
  uint64_t imageDict = 0, groups = 0, materials = 0, wipeout = 0, mlineStyles = 0, plotSettings = 0, imageVars = 0;
  uint64_t varDict = 0, tableStyleDict = 0, layoutDict = 0, colorDict = 0;
  const std::vector<TkvDXFCustomColor*> bookColors = BookColors();
  // A dictionary that holds XRECORDs of the drawing is written, also when it holds nothing else.
  const auto holdsXRecords = [this](const char16_t* AName) { return !StandardXRecordEntries(AName).empty(); };
  std::vector<UnicodeString> written;
  // An entry that is an object of the drawing (the image and wipeout variables) keeps the handle the file gave it.
  auto entry = [&](const char16_t* AName, uint64_t& AHandle, const TkvDXFEntity* AObject = nullptr) {
    AHandle = AObject && AObject->GetHandle() != 0 ? AObject->GetHandle() : NextHandle();
    AddDictionaryEntry(AName, AHandle);
    written.emplace_back(AName);
    NoteStandardDictionary(AName, AHandle);
  };
  if (!imageDefs.empty()) entry(u"ACAD_IMAGE_DICT", imageDict);
  if (!bookColors.empty() || StandardDictionaryHoldsData(u"ACAD_COLOR")) entry(u"ACAD_COLOR", colorDict);
  entry(u"ACAD_GROUP", groups);
  entry(u"ACAD_MATERIAL", materials);
  entry(u"ACAD_WIPEOUT_VARS", wipeout, wipeoutVars);
  entry(u"ACAD_MLINESTYLE", mlineStyles);
  if (!pageSetups.empty() || StandardDictionaryHoldsData(u"ACAD_PLOTSETTINGS"))
    entry(u"ACAD_PLOTSETTINGS", plotSettings);
  if (FVersion >= acR2000) {
    AddDictionaryEntry(u"ACAD_PLOTSTYLENAME", PlotStyleEntries().Dictionary);
    written.emplace_back(u"ACAD_PLOTSTYLENAME");
  }
  if (rasterVars) entry(u"ACAD_IMAGE_VARS", imageVars, rasterVars);
  // R2004 and R2007 hold $XCLIPFRAME as a switch (290): a frame shown but not plotted (2) is the header's 0 beside
  // the variable XCLIPFRAME "2" of the variable dictionary, as the authoring program writes it.
  bool xclipFrame = false;
  if (FVersion >= acR2004 && FVersion <= acR2007)
    if (const TkvHeaderVariable* header = document->HeaderVariables().Find(u"$XCLIPFRAME");
        header && !header->Values.empty() && Round(header->Values[0].AsNumber()) == 2) {
      const auto given = VariablesToWrite();
      xclipFrame = std::none_of(given.begin(), given.end(), [](const TkvDXFDictionaryVar* AVariable) {
        return SameText(AVariable->GetName(), u"XCLIPFRAME");
      });
    }
  if (variables || FContentOleByImage || xclipFrame || holdsXRecords(u"AcDbVariableDictionary"))
    entry(u"AcDbVariableDictionary", varDict);
  if (hasTableStyles || holdsXRecords(u"ACAD_TABLESTYLE")) entry(u"ACAD_TABLESTYLE", tableStyleDict);
  if (!layouts.empty()) entry(u"ACAD_LAYOUT", layoutDict);
  // The document's own entries of XRECORDs, under their names and handles; a name this tree writes stays the tree's
  // (which lists the XRECORDs of that entry).
  std::vector<TkvDXFEntity*> userEntries;
  for (TkvDXFEntity* user : NamedObjectXRecordEntries()) {
    if (std::any_of(written.begin(), written.end(),
                    [&](const UnicodeString& AName) { return SameText(AName, user->GetName()); }))
      continue;
    userEntries.push_back(user);
    AddDictionaryEntry(user->GetName(), ObjectHandle(user));
  }

  // The colours of colour books, by their names: the colour with its index and true colour (62, 420) and the name
  // (430), which the entities that use it give too; before R2004 the index colour, the book's data in the colour's
  // extended data, as R2000 files hold it.
  if (colorDict != 0) {
    AddStandardDictionaryStart(colorDict, root, u"ACAD_COLOR");
    std::vector<uint64_t> handles;
    for (const TkvDXFCustomColor* color : bookColors) {
      handles.push_back(ObjectHandle(color));
      AddDictionaryEntry(color->GetName(), handles.back());
    }
    for (size_t i = 0; i < bookColors.size(); ++i) {
      AddAscii(0, "DBCOLOR");
      AddObjectHandle(bookColors[i], handles[i]);
      AddHandleValue(330, colorDict);
      AddSubclass("Color");
      AddColor(bookColors[i]->GetColorCAD(), true, bookColors[i]);
    }
  }

  AddStandardDictionaryStart(groups, root, u"ACAD_GROUP");
  WriteGroups(groups);
  AddStandardDictionaryStart(materials, root, u"ACAD_MATERIAL");

  AddObjectStart("WIPEOUTVARIABLES", "WipeoutVariables", wipeout, root, wipeoutVars);
  AddInt(70, !wipeoutVars || wipeoutVars->GetDisplayFrame() ? 1 : 0);

  // Multiline styles: the document's, or a default "STANDARD" one.
  AddStandardDictionaryStart(mlineStyles, root, u"ACAD_MLINESTYLE");
  std::vector<std::pair<const TkvMLineStyle*, uint64_t>> mlines;
  if (TkvDXFGroup* styles = document->GetSection(csMLineStyles))
    for (int i = 0; i < styles->GetCount(); ++i)
      if (const auto* style = EntityAs<TkvMLineStyle>(styles->GetEntity(i)))
        mlines.emplace_back(style, ObjectHandle(style));
  for (const auto& [style, handle] : mlines) AddDictionaryEntry(style->GetName(), handle);
  for (const auto& [style, handle] : mlines) {
    AddAscii(0, "MLINESTYLE");
    AddObjectHandle(style, handle);
    AddHandleValue(330, mlineStyles);
    AddSubclass("MlineStyle");
    AddString(2, style->GetName());
    AddInt(70, style->GetFlags());
    AddString(3, style->GetDescription());
    AddInt(62, ColorCADToACI(style->GetColorCAD()));
    AddFloat(51, style->GetStartAngle());
    AddFloat(52, style->GetEndAngle());
    AddInt(71, style->GetCount());
    for (int i = 0; i < style->GetCount(); ++i) {
      const TkvMLineEntry* element = style->GetEntry(i);
      AddFloat(49, element->GetOffset());
      AddInt(62, ColorCADToACI(element->GetColorCAD()));
      const TkvDXFEntity* lineType = element->GetLineType();
      const UnicodeString name = lineType && !IsLinkObject(lineType) ? lineType->GetName() : element->GetLineTypeName();
      AddString(6, name.empty() ? name : NameInFile(csLTypes, name));
    }
  }
  if (mlines.empty()) {
    const uint64_t standard = NextHandle();
    AddDictionaryEntry(u"STANDARD", standard);
    AddObjectStart("MLINESTYLE", "MlineStyle", standard, mlineStyles);
    AddAscii(2, "STANDARD");
    AddInt(70, 0);
    AddAscii(3, "");
    AddInt(62, 256);
    AddFloat(51, 90.0);
    AddFloat(52, 90.0);
    AddInt(71, 2);
    for (const double offset : {0.5, -0.5}) {
      AddFloat(49, offset);
      AddInt(62, 256);
      AddString(6, TableEntryName(csLTypes, u"BYLAYER"));
    }
  }

  if (tableStyleDict != 0) {
    AddStandardDictionaryStart(tableStyleDict, root, u"ACAD_TABLESTYLE");
    AddInt(281, 1);
    std::vector<std::pair<const TkvDXFAcadTableStyle*, uint64_t>> styles;
    for (int i = 0; hasTableStyles && i < tableStyles->GetCount(); ++i)
      if (const auto* style = EntityAs<TkvDXFAcadTableStyle>(tableStyles->GetEntity(i))) {
        styles.emplace_back(style, ObjectHandle(style));
        AddDictionaryEntry(style->GetName(), styles.back().second);
      }
    for (const auto& [style, handle] : styles) {
      AddAscii(0, "TABLESTYLE");
      AddObjectHandle(style, handle);
      AddHandleValue(330, tableStyleDict);
      AddSubclass("TableStyle");
      // What R2007 and later add (the object version from R2010, a cell style's value data from R2007) stands where
      // the file it was read from gave it; a version that holds neither leaves it out with the save's warning, but
      // where the style's round-trip record, written with it, keeps it.
      const std::optional<int32_t> objectVersion = style->GetObjectVersion();
      if (objectVersion && FVersion >= acR2010) AddInt(280, *objectVersion);
      if (style->HoldsLaterData() && (FVersion < acR2007 || (objectVersion && FVersion < acR2010)) &&
          !TableStyleDataKeptInRecord(*style, XDictionaryToWrite(style), FVersion))
        NoteLoss(elTableStyleData, style);
      AddString(3, style->GetDescription());
      AddInt(70, style->GetFlowDirection());
      AddInt(71, style->GetFlags());
      AddFloat(40, style->GetHorzCellMargin());
      AddFloat(41, style->GetVertCellMargin());
      AddInt(280, style->GetTitleSuppressed() ? 1 : 0);
      AddInt(281, style->GetHeaderSuppressed() ? 1 : 0);
      for (const TkvAcadTableCellType type : {cttData, cttTitle, cttHeader}) {
        const TkvAcadTableCellStyle* cells = style->GetCellStyle(type);
        if (const TkvDXFEntity* textStyle = cells->GetTextStyle(); textStyle && !IsLinkObject(textStyle))
          AddString(7, NameInFile(csStyles, textStyle->GetName()));
        AddFloat(140, cells->GetTextHeight());
        AddInt(170, cells->GetCellAlignment());
        AddInt(62, ColorCADToACI(cells->GetTextColor()));
        AddInt(63, ColorCADToACI(cells->GetFillColor()));
        AddInt(283, cells->GetBkColorOn() ? 1 : 0);
        if (cells->GetValueDataGiven() && FVersion >= acR2007) {
          AddInt(90, cells->GetDataType());
          AddInt(91, cells->GetUnitType());
          AddString(1, cells->GetValueFormat());
        }
        for (int i = 0; i < TkvAcadTableCellStyle::BorderCount(); ++i) {
          AddInt(274 + i, LineWeightToCode(false, cells->GetBorderLineWeight(i)));
          AddInt(284 + i, cells->GetBorderVisible(i) ? 1 : 0);
          AddInt(64 + i, ColorCADToACI(cells->GetBorderColor(i)));
        }
      }
    }
  }

  if (FVersion >= acR2000) WritePlotStyleNames(root);

  if (!layouts.empty()) {
    AddStandardDictionaryStart(layoutDict, root, u"ACAD_LAYOUT");
    const std::vector<UnicodeString> keys = LayoutKeys(layoutDict);
    std::vector<uint64_t> handles;
    for (const auto& [layout, index] : layouts) {
      handles.push_back(ObjectHandle(layout));
      AddDictionaryEntry(keys[static_cast<size_t>(index)], handles.back());
    }
    for (size_t i = 0; i < layouts.size(); ++i)
      WriteLayout(layouts[i].first, keys[static_cast<size_t>(layouts[i].second)], layouts[i].second,
                  static_cast<int>(i), handles[i], layoutDict);
  }

  if (rasterVars) {
    AddObjectStart("RASTERVARIABLES", "RasterVariables", imageVars, root, rasterVars);
    AddInt(90, 0);
    AddInt(70, rasterVars->GetDisplayFrame() ? 1 : 0);
    AddInt(71, rasterVars->GetImageDisplayQuality() ? 1 : 0);
    AddInt(72, rasterVars->GetUnitsForInsertingImages());
  }

  if (varDict != 0) {
    AddStandardDictionaryStart(varDict, root, u"AcDbVariableDictionary");
    AddInt(281, 1);
    // The drawing's variables (its settings: the current annotation scale, the associativity of new dimensions ...),
    // each under its handle, OLEFRAME as the export gives it: the entries, then the records.
    struct TVariable {
      UnicodeString Name, Value;
      uint64_t Handle;
      int32_t Schema;
    };
    std::vector<TVariable> written;
    if (FContentOleByImage) written.push_back({u"OLEFRAME", u"0", NextHandle(), 0});
    if (xclipFrame) written.push_back({u"XCLIPFRAME", u"2", NextHandle(), 0});
    for (const TkvDXFDictionaryVar* variable : VariablesToWrite())
      written.push_back({variable->GetName(), variable->GetValue(), ObjectHandle(variable), variable->GetIntVal()});
    for (const TVariable& variable : written) AddDictionaryEntry(variable.Name, variable.Handle);
    for (const TVariable& variable : written) {
      AddAscii(0, "DICTIONARYVAR");
      AddHandleValue(5, variable.Handle);
      AddHandleValue(330, varDict);
      // This marker has no "AcDb" in front, whatever the version.
      AddAscii(100, "DictionaryVariables");
      AddInt(280, variable.Schema);
      AddString(1, variable.Value);
    }
  }

  if (plotSettings != 0) {
    AddStandardDictionaryStart(plotSettings, root, u"ACAD_PLOTSETTINGS");
    AddInt(281, 1);
    std::vector<std::pair<const TkvDXFPlotSettings*, uint64_t>> setups;
    for (const TkvDXFPlotSettings* setup : pageSetups) {
      setups.emplace_back(setup, ObjectHandle(setup));
      AddDictionaryEntry(setup->GetName(), setups.back().second);
    }
    for (const auto& [setup, handle] : setups) WritePlotSettings(setup, false, handle, plotSettings, true);
  }

  // The image definitions: the document's, then those this save made, which are freed with the section.
  if (!imageDefs.empty()) {
    AddStandardDictionaryStart(imageDict, root, u"ACAD_IMAGE_DICT");
    AddInt(281, 1);
    for (const TkvDXFImageDef* definition : imageDefs)
      AddDictionaryEntry(ImageDefEntryName(*definition), ObjectHandle(definition));
    for (const TkvDXFImageDef* definition : imageDefs) WriteImageDef(*definition, imageDict);
    FreeImageDefs();
  }
  // The reactors that tie the images written to their definitions.
  for (const TkvImageReactor& reactor : ImageReactors()) {
    AddObjectStart("IMAGEDEF_REACTOR", "RasterImageDefReactor", reactor.Handle, reactor.Image);
    AddInt(90, 2);
    AddHandleValue(330, reactor.Image);
  }

  WriteXRecordObjects(userEntries, root);
  AddSectionEnd();
}

void TkvCADtoDXF::WritePlotStyleNames(uint64_t ARoot)
{
  // A dictionary with a default entry, each entry a placeholder that holds nothing but its handle.
  const TkvPlotStyleEntries& styles = PlotStyleEntries();
  AddObjectStart("ACDBDICTIONARYWDFLT", "Dictionary", styles.Dictionary, ARoot);
  AddInt(281, 1);
  for (const auto& [name, handle] : styles.Entries) AddDictionaryEntry(name, handle);
  AddSubclass("DictionaryWithDefault");
  AddHandleValue(340, styles.Entries[styles.Default].second);
  for (const auto& [name, handle] : styles.Entries) {
    AddAscii(0, "ACDBPLACEHOLDER");
    AddHandleValue(5, handle);
    AddHandleValue(330, styles.Dictionary);
  }
}

void TkvCADtoDXF::WriteGroups(uint64_t AOwner)
{
  const std::vector<TGroupToWrite> groups = GroupsToWrite();
  std::vector<uint64_t> handles;
  for (const TGroupToWrite& group : groups) {
    handles.push_back(ObjectHandle(group.Group));
    AddDictionaryEntry(group.Group->GetName(), handles.back());
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    const TkvCADGroup& group = *groups[i].Group;
    AddAscii(0, "GROUP");
    AddObjectHandle(&group, handles[i]);
    AddHandleValue(330, AOwner);
    AddSubclass("Group");
    AddString(300, group.GetDescription());
    AddInt(70, group.GetUnnamed() ? 1 : 0);
    AddInt(71, group.GetSelectable() ? 1 : 0);
    for (const uint64_t member : groups[i].Members) AddHandleValue(340, member);
  }
}

std::pair<size_t, size_t> TkvCADtoDXF::XRecordTreesLeftOut()
{
  // The trees the OBJECTS section of R13 and later writes: the named-object dictionary's own, those the standard
  // dictionaries list and the extension dictionaries of the records (and of the standard dictionaries), each record
  // once; and the standard dictionaries whose extended data goes with their records.
  size_t dictionaries = 0, records = 0;
  FXRecordTrees.clear();
  for (TkvDXFEntity* entry : NamedObjectXRecordEntries()) FXRecordTrees.emplace_back(entry, 0);
  if (const TkvDXFEntity* root = NamedObjectDictionary(); root && root->GetXData()) ++dictionaries;
  for (const UnicodeString& name : StandardDictionaryNames()) {
    for (TkvDXFEntity* entry : StandardXRecordEntries(name)) FXRecordTrees.emplace_back(entry, 0);
    if (const TkvDXFEntity* standard = StandardEntryOf(name)) {
      if (standard->GetXData()) ++dictionaries;
      if (const TkvDXFEntity* extension = XDictionaryToWrite(standard)) FXRecordTrees.emplace_back(extension, 0);
    }
  }
  for (const TkvDXFEntity* holder : FXDictionaryHolders) FXRecordTrees.emplace_back(XDictionaryToWrite(holder), 0);
  WriteXRecordTrees([&](const TkvDXFEntity* AObject, uint64_t) {
    ++(CachedCast<const TkvDXFXRecord>(AObject) ? records : dictionaries);
    if (const TkvDXFEntity* extension = XDictionaryToWrite(AObject)) FXRecordTrees.emplace_back(extension, 0);
    return uint64_t{1};
  });
  return {dictionaries, records};
}

std::vector<const TkvDXFDictionaryVar*> TkvCADtoDXF::VariablesToWrite() const
{
  std::vector<const TkvDXFDictionaryVar*> variables;
  const TkvDXFEntity* dictionary = ObjectsEntry(u"AcDbVariableDictionary");
  for (int i = 0; dictionary && i < dictionary->GetCount(); ++i)
    if (const auto* variable = EntityAs<TkvDXFDictionaryVar>(dictionary->GetEntity(i));
        variable && !(FContentOleByImage && SameText(variable->GetName(), u"OLEFRAME")))
      variables.push_back(variable);
  return variables;
}

void TkvCADtoDXF::WarnObjectsLeftOut()
{
  const auto warn = [this](size_t ACount, const char16_t* AKinds) {
    if (ACount > 0)
      AddWarning(IntToStr(static_cast<int64_t>(ACount)) + u" " + AKinds +
                 u" were left out: the version written holds no OBJECTS section");
  };
  const auto entries = [](const TkvDXFEntity* AContainer) {
    return static_cast<size_t>(AContainer ? AContainer->GetCount() : 0);
  };
  warn(PageSetups().size(), u"page setups (PLOTSETTINGS)");
  warn(BookColors().size(), u"colour-book colours (DBCOLOR)");
  const TkvDXFEntity* groups = ObjectsEntry(u"GROUPS");
  int count = 0;
  for (int i = 0; groups && i < groups->GetCount(); ++i)
    if (EntityAs<TkvCADGroup>(groups->GetEntity(i))) ++count;
  warn(static_cast<size_t>(count), u"groups (GROUP)");
  warn(entries(GetConverter()->GetSection(csMLineStyles)), u"multiline styles (MLINESTYLE)");
  warn(entries(GetConverter()->GetSection(csTableStyles)), u"table styles (TABLESTYLE)");
  warn(VariablesToWrite().size(), u"variables of the variable dictionary (DICTIONARYVAR)");
  // An image goes out as what it draws; a definition no image uses has no record to go with.
  std::unordered_set<const TkvDXFEntity*> used;
  if (const TkvDXFGroup* blocks = GetConverter()->GetSection(csBlocks))
    for (int i = 0; i < blocks->GetCount(); ++i)
      for (int j = 0, n = blocks->GetEntity(i) ? blocks->GetEntity(i)->GetCount() : 0; j < n; ++j)
        if (const auto* image = EntityAs<TkvDXFImageEnt>(blocks->GetEntity(i)->GetEntity(j)))
          used.insert(image->ImageDef());
  size_t unused = 0;
  if (const TkvDXFGroup* definitions = GetConverter()->GetSection(csImageDefs))
    for (int i = 0; i < definitions->GetCount(); ++i)
      if (const auto* definition = EntityAs<TkvDXFImageDef>(definitions->GetEntity(i)))
        unused += used.contains(definition) ? 0 : 1;
  warn(unused, u"image definitions no image uses (IMAGEDEF)");
  // The drawing's settings of images and wipeouts (frames shown, display quality, units).
  for (const char16_t* settings : {u"RASTERVARIABLES", u"WIPEOUTVARIABLES"})
    if (ObjectsEntry(settings))
      AddWarning(u"the drawing's settings of " + UnicodeString(settings[0] == u'R' ? u"images" : u"wipeouts") + u" (" +
                 settings + u") were left out: the version written holds no OBJECTS section");
  // The data other applications keep in dictionaries (a program's page, grid and unit settings, the drawing's
  // properties).
  const auto [dictionaries, records] = XRecordTreesLeftOut();
  warn(dictionaries, u"dictionaries (DICTIONARY)");
  warn(records, u"XRECORD objects (XRECORD)");
}

void TkvCADtoDXF::WarnLayoutsLeftOut()
{
  // Before R2000 a file holds no layouts: a layout a file gave (its LAYOUT record: its tab order) loses its page setup,
  // limits and extents, and each paper layout besides the one written as paper space goes out as an ordinary block
  // ($PAPER_SPACE and its index, EnumExportBlocks) outside any space.
  const TkvDXFLayout* second = GetSecondLayout();
  int given = 0, blocks = 0;
  UnicodeString first;
  for (int i = 0; i < FCADImage->LayoutsCount(); ++i) {
    const TkvDXFLayout* layout = FCADImage->GetLayout(i);
    if (!layout) continue;
    if (layout->GetValues().TabOrder >= 0) ++given;
    if (i == 0 || layout == second) continue;
    if (blocks++ == 0)
      first = u"the layout \"" + EscapeForMessage(layout->GetName(), 64) + u"\" is the block $PAPER_SPACE" +
              IntToStr(i);
  }
  if (given > 0)
    AddWarning(IntToStr(given) + (given == 1 ? u" layout (LAYOUT) was" : u" layouts (LAYOUT) were") +
               u" left out, with their page setups, limits and extents: the version written holds no layouts");
  if (blocks > 0)
    AddWarning(IntToStr(blocks) + (blocks == 1 ? u" paper layout" : u" paper layouts") +
               u" other than the active one " + (blocks == 1 ? u"was written as a block" : u"were written as blocks") +
               u" outside any space: the version written holds one paper space (" + first + u")");
}

void TkvCADtoDXF::WriteImageDef(const TkvDXFImageDef& ADefinition, uint64_t AOwner)
{
  // A definition without a picture is written too: its entry and the images that refer to it need the record.
  AddAscii(0, "IMAGEDEF");
  // Its reactors, where images tie themselves to it: the dictionary and the reactors of those images.
  const uint64_t handle = ObjectHandle(&ADefinition);
  std::vector<uint64_t> reactors = ImageReactorsOf(handle);
  if (!reactors.empty()) reactors.insert(reactors.begin(), AOwner);
  AddObjectHandle(&ADefinition, handle, reactors);
  AddHandleValue(330, AOwner);
  AddSubclass("RasterImageDef");
  AddInt(90, 0);
  AddString(1, ADefinition.GetFileName());
  AddPoint2D(10, ADefinition.SizeToWrite());
  AddPoint2D(11, ADefinition.PixelSizeToWrite());
  AddInt(280, 1);
  AddInt(281, ADefinition.GetResolutionUnits());
}

void TkvCADtoDXF::WritePlotSettings(const TkvDXFPlotSettings* ASettings, bool AModel, uint64_t AHandle,
                                    uint64_t AOwner, bool AFullRecord)
{
  if (AFullRecord) {
    AddAscii(0, "PLOTSETTINGS");
    AddObjectHandle(ASettings, AHandle);
    if (AOwner != 0) AddHandleValue(330, AOwner);
  }
  static const TkvDXFPlotSettings defaults;
  const TkvPlotSettingsData& d = (ASettings ? *ASettings : defaults).GetPlotSettingsData();
  AddSubclass("PlotSettings");
  AddString(1, d.PageSetupName);
  AddString(2, d.PrintOrConfigName);
  AddString(4, d.PaperSize);
  AddString(6, d.PlotViewName);
  AddFloat(40, d.UnprintableMargin.Left);
  AddFloat(41, d.UnprintableMargin.Bottom);
  AddFloat(42, d.UnprintableMargin.Right);
  AddFloat(43, d.UnprintableMargin.Top);
  AddFloat(44, d.PlotPaperSize.X);
  AddFloat(45, d.PlotPaperSize.Y);
  AddFloat(46, d.PlotOrigin.X);
  AddFloat(47, d.PlotOrigin.Y);
  AddFloat(48, d.PlotWindowAreaMin.X);
  AddFloat(49, d.PlotWindowAreaMin.Y);
  AddInt(70, FlagSet15ToInt(static_cast<uint16_t>(d.PlotLayoutFlags.Bits())) | (AModel ? 0x400 : 0));
  AddInt(72, d.PlotPaperUnits);
  AddInt(73, d.PlotRotation);
  AddInt(74, d.PlotType);
  if (!d.CurrentStyleSheet.empty()) AddString(7, d.CurrentStyleSheet);
  AddInt(75, d.StandardScaleType);
  AddInt(76, d.ShadePlotMode);
  AddInt(77, d.ShadePlotResolutionLevel);
  AddInt(78, d.ShadePlotCustomDPI);
  AddFloat(140, d.PlotWindowAreaMax.X);
  AddFloat(141, d.PlotWindowAreaMax.Y);
  AddFloat(142, d.NumeratorOfCustomPrintScale);
  AddFloat(143, d.DenominatorOfCustomPrintScale);
  AddFloat(147, d.FloatingPointScaleFactor);
  AddFloat(148, d.PaperImageOrigin.X);
  AddFloat(149, d.PaperImageOrigin.Y);
}

void TkvCADtoDXF::WriteLayout(TkvDXFLayout* ALayout, const UnicodeString& AName, int ALayoutIndex, int ATabOrder,
                              uint64_t AHandle, uint64_t AOwner)
{
  AddAscii(0, "LAYOUT");
  AddObjectHandle(ALayout, AHandle);
  if (AOwner != 0) AddHandleValue(330, AOwner);
  WritePlotSettings(ALayout->GetPlotSettings(), ALayout->GetIsModel(), 0, 0, false);
  AddSubclass("Layout");
  AddString(1, AName);
  // The flags, tab order, limits, insertion base, extents, UCS and UCS type a file gave; a layout made anew numbers its tab
  // in the writer's order and takes the header's limits and extents (LayoutCorners).
  TkvLayoutValues values;
  LayoutCorners(ALayout, values);
  AddInt(70, values.Flags);
  AddInt(71, values.TabOrder >= 0 ? values.TabOrder : ATabOrder);
  AddPoint2D(10, values.LimMin);
  AddPoint2D(11, values.LimMax);
  AddPoint(12, values.InsBase);
  AddPoint(14, values.ExtMin);
  AddPoint(15, values.ExtMax);
  AddFloat(146, 0.0);
  const TLayoutUCS ucs = LayoutUCS(ALayout);
  AddPoint(13, ucs.Origin);
  AddPoint(16, ucs.XAxis);
  AddPoint(17, ucs.YAxis);
  AddInt(76, values.UCSOrthoType);
  AddHandleValue(330, LayoutBlockRecordHandle(ALayout, ALayoutIndex));
  if (const TkvDXFEntity* viewport = LastActiveViewport(ALayout))
    AddHandleValue(331, ObjectHandle(viewport));
  else if (ALayout->GetIsModel() && values.LastViewport != 0)
    AddHandleValue(331, ActiveVPortHandle());  // the model's names the *ACTIVE VPORT written
}
