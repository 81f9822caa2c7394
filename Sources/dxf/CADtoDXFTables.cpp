// The CLASSES and TABLES sections of the DXF writer.
#include <cmath>
#include <utility>

#include "document/DXFConv.h"
#include "document/DXFConvRoundTrip.h"
#include "dxf/CADtoDXF.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "picture/CADImage.h"
#include "text/DXFConvTextStyles.h"

namespace {

// The child named AName of a container; nil without the container.
TkvDXFEntity* ChildByName(const TkvDXFEntity* AContainer, const UnicodeString& AName)
{
  // The callers take nil as "not in the table": a missing section and a missing entry alike make
  // them write the default record (text style STANDARD, layer 0, dimension style STANDARD).
  return AContainer ? AContainer->FindEntByName(AName) : nullptr;
}

}  // namespace

// --- CLASSES --------------------------------------------------------------------------------------------------------

void TkvCADtoDXF::AddClass(std::string_view ARecord, std::string_view AClass, std::string_view AApp, bool AIsEntity,
                           int ACount, int AFlags)
{
  AddAscii(0, "CLASS");
  AddAscii(1, ARecord);
  // AClass comes without its prefix: "RasterImage" goes out as "AcDbRasterImage".
  AddAscii(2, std::string("AcDb") + std::string(AClass));
  AddAscii(3, AApp);
  AddInt(90, AFlags);
  // Versions before R2004 have no instance count in the record, so ACount is dropped for them.
  if (FVersion >= acR2004) AddInt(91, ACount);
  AddInt(280, 0);
  AddInt(281, AIsEntity ? 1 : 0);
}

// The first five classes go out whatever the drawing holds, the others by version or by what the
// helpers find to write. Before R13 the return comes ahead of the section's start, so that no
// empty section is left in the file.
void TkvCADtoDXF::WriteDXFClasses()
{
  if (FVersion < acR13) return;
  TkvDXFConverter* document = GetConverter();
  AddSectionStart("CLASSES");
  AddClass("IMAGE", "RasterImage", "ISM", true, 1, 2175);
  AddClass("IMAGEDEF", "RasterImageDef", "ISM", false, 1, 0);
  AddClass("WIPEOUT", "Wipeout", "\"WipeOut\"", true, 1, 2175);
  AddClass("WIPEOUTVARIABLES", "WipeoutVariables", "\"WipeOut\"", false, 1, 0);
  AddClass("MPOLYGON", "MPolygon", "\"AcMPolygonObj15\"", true, 1, 3071);
  if (ImageReactorsGiven()) AddClass("IMAGEDEF_REACTOR", "RasterImageDefReactor", "ISM", false, 1, 1);
  const int tableStyles = document->GetCount(csTableStyles);
  // The table entity's class hangs on the table styles, not on a count of tables: without a style
  // neither class is declared, and with three styles TABLESTYLE gets the count 3 while ACAD_TABLE
  // keeps 1.
  if (tableStyles > 0) {
    AddClass("TABLESTYLE", "TableStyle", "ObjectDBX Classes", false, tableStyles, 2047);
    AddClass("ACAD_TABLE", "Table", "ObjectDBX Classes", true, 1, 1025);
  }
  // The classes of the objects the OBJECTS section writes (CADtoDXFObjects.cpp), under the same conditions.
  if (const size_t setups = PageSetups().size())
    AddClass("PLOTSETTINGS", "PlotSettings", "ObjectDBX Classes", false, static_cast<int>(setups), 0);
  if (ObjectsEntry(u"RASTERVARIABLES")) AddClass("RASTERVARIABLES", "RasterVariables", "ISM", false, 1, 0);
  if (const size_t colors = BookColors().size())
    AddClass("DBCOLOR", "Color", "ObjectDBX Classes", false, static_cast<int>(colors), 0);
  if (FVersion >= acR2000) {
    AddClass("ACDBDICTIONARYWDFLT", "DictionaryWithDefault", "ObjectDBX Classes", false, 1, 0);
    // Declared from R2000 even when there are no plot style entries; its count is then 0.
    AddClass("ACDBPLACEHOLDER", "PlaceHolder", "ObjectDBX Classes", false,
             static_cast<int>(PlotStyleEntries().Entries.size()), 0);
  }
  // The flag adds one variable to those listed. With an empty list and the flag set the sum is 1,
  // so the class is still declared; only a sum of 0 leaves it out.
  if (const size_t variables = VariablesToWrite().size() + (FContentOleByImage ? 1 : 0))
    AddClass("DICTIONARYVAR", "DictionaryVar", "ObjectDBX Classes", false, static_cast<int>(variables), 0);
  AddSectionEnd();
}

// --- TABLES ---------------------------------------------------------------------------------------------------------

void TkvCADtoDXF::WriteDXFTables()
{
  // The order matters for references between these tables: line types name text styles, layers
  // name line types, and dimension styles point to text styles, line types and block records. Each
  // of those comes after the tables it refers to.
  AddSectionStart("TABLES");
  WriteAppIdTable();
  if (FVersion >= acR13) WriteBlockRecordTable();
  WriteStyleTable();
  WriteLineTypeTable();
  WriteLayerTable();
  WriteVPortTable();
  WriteViewTable();
  WriteUCSTable();
  // Dimension styles came with R11; its DXF has the table without handles and subclass markers.
  if (FVersion >= acR11) WriteDimStyleTable();
  AddSectionEnd();
}

// Extended data may only name an application registered here, so the table gathers the fixed
// names, the writer's own and those the drawing uses. The comparisons before each later add keep a
// name from being registered a second time.
void TkvCADtoDXF::WriteAppIdTable()
{
  AddTableStart(nullptr, "APPID");
  const auto add = [this](const UnicodeString& AName) {
    // An entry the drawing holds goes out with its handle and data.
    AddTableRecordHeader(AppIdEntry(AName), "APPID", 0, 5, AppNameInFile(AName), "RegApp");
  };
  add(u"ACAD");
  // WriteText puts an attribute's lock flag under this name before R2007, so it must be registered
  // even if the drawing never names it. From R2007 the flag has a group of its own, and the name
  // goes out only where the drawing's extended data uses it, which is why the loop below skips it
  // for older versions alone.
  if (FVersion < acR2007) add(u"AcDbAttr");
  if (!FXDataAppName.empty()) add(FXDataAppName);
  // The library's own application: the extended data of SVG entities and of splines carry its name.
  const UnicodeString own = OwnAppIDName();
  if (!own.empty() && !SameText(own, FXDataAppName) && !SameText(own, u"ACAD")) add(own);
  // Every other application the drawing's extended data names.
  for (const UnicodeString& name : XDataApplications())
    if (!SameText(name, u"ACAD") && !(FVersion < acR2007 && SameText(name, u"AcDbAttr")) &&
        !SameText(name, FXDataAppName) && !SameText(name, own))
      add(name);
  AddTableEnd();
}

// ABlock may be nil, as for a layout without a block: the record then goes out with its name and
// handle alone, and each of the block's properties below is tested for that.
void TkvCADtoDXF::AddBlockRecord(TkvDXFEntity* ABlock, const UnicodeString& AName)
{
  auto* block = EntityAs<TkvDXFBlock>(ABlock);
  TkvDXFBlockRecord* record = FindBlockRecord(block, AName);
  // A block without a record in the drawing gets a temporary one, so that the handle and the
  // export list below work the same way for both.
  if (!record) record = CreateTempBlockRecord(block, AName);
  // The insertion tells whether the record was in the list already. A block reached twice, once as
  // a layout's block and again by the enumeration, is so written only the first time.
  if (!FBlockRecordsListExported.insert(record).second) return;
  AddAscii(0, "BLOCK_RECORD");
  // A record that has no handle yet (0) takes the next free one.
  AddObjectHandle(record, record->GetHandle() != 0 ? record->GetHandle() : NextHandle());
  AddSubclass("SymbolTableRecord");
  AddSubclass("BlockTableRecord");
  AddString(2, BlockNameInFile(AName));
  if (FVersion >= acR2000 && block && block->GetInsertUnits() != 0) AddInt(70, block->GetInsertUnits());
  // Only values that differ from the usual ones are written: 280 as 0 for a block that must not be
  // exploded, 281 as 1 for one scaled uniformly. An ordinary block gets neither group.
  if (FVersion >= acR2007 && block && !block->GetExplodable()) AddInt(280, 0);
  if (FVersion >= acR2007 && block && block->GetUniformScaling()) AddInt(281, 1);
}

// Model space comes first, then paper space, then the blocks to export. A missing layout passes
// nil but still gets its record under the space's name.
void TkvCADtoDXF::WriteBlockRecordTable()
{
  AddTableStart(GetConverter()->GetSection(csBlockRecords), "BLOCK_RECORD");
  TkvDXFLayout* model = FCADImage->GetLayout(0);
  AddBlockRecord(model ? model->GetPaperSpaceBlockIfAny() : nullptr, GetModelSpaceName());
  TkvDXFLayout* second = GetSecondLayout();
  AddBlockRecord(second ? second->GetPaperSpaceBlockIfAny() : nullptr, GetPaperSpaceName());
  EnumExportBlocks([this](TkvDXFEntity* ABlock, const UnicodeString& AName, int) { AddBlockRecord(ABlock, AName); });
  AddTableEnd();
}

void TkvCADtoDXF::WriteStyleTable()
{
  TkvDXFGroup* styles = GetConverter()->GetSection(csStyles);
  AddTableStart(styles, "STYLE");
  // Entities without a style of their own rely on STANDARD, so one is made where the drawing has
  // none. Its height of 0 means that the height is not fixed by the style, and the font comes from
  // the library's settings.
  if (!ChildByName(styles, u"STANDARD")) {
    AddTableRecordHeader(nullptr, "STYLE", 0, 5, u"STANDARD", "TextStyle");
    AddFloat(40, 0.0);
    AddFloat(41, 1.0);
    AddFloat(50, 0.0);
    AddInt(71, 0);
    AddFloat(42, 10.0);
    AddString(3, LibrarySettings().DefaultSHXFont);
    AddAscii(4, "");
  }
  if (styles)
    for (int i = 0; i < styles->GetCount(); ++i) WriteStyle(styles->GetEntity(i));
  WriteSymbolStyle();
  AddTableEnd();
}

void TkvCADtoDXF::WriteStyle(TkvDXFEntity* AStyle)
{
  const auto* style = EntityAs<TkvDXFStyle>(AStyle);
  if (!style) return;
  // Flag 1 marks an entry that loads a shape file rather than a text style. Such an entry goes out
  // without a name, and the empty name is kept away from NameInFile below.
  const UnicodeString name = (style->GetFlags() & 1) != 0 ? UnicodeString() : style->GetName();
  const UnicodeString written = name.empty() ? name : NameInFile(csStyles, name);
  AddTableRecordHeader(style, "STYLE", GetSymbolFlags(style->GetFlags(), written), 5, written, "TextStyle");
  AddFloat(40, style->GetFixedHeight());
  AddFloat(41, style->GetWidthFactor());
  AddFloat(50, style->GetObliqueAngle());
  AddInt(71, style->GetTextGenFlags());
  AddFloat(42, style->GetLastHeightUsed());
  AddString(3, style->GetPrimaryFont());
  AddString(4, style->GetBigFont());
  if (FVersion >= acR14) WriteExtData(style);
}

// CONTINUOUS is looked up first and written ahead of the others: DASHED, CONTINUOUS, DOT go out as
// CONTINUOUS, DASHED, DOT. The second loop compares pointers, so only the entry already written is
// skipped.
void TkvCADtoDXF::WriteLineTypeTable()
{
  TkvDXFGroup* types = GetConverter()->GetSection(csLTypes);
  AddTableStart(types, "LTYPE");
  bool byBlock = false, byLayer = false;
  // Besides writing the entry this notes whether it was one of the two reserved names, in any case
  // of letters. The checks after the loops add only those that never came by.
  auto write = [&](TkvDXFEntity* AType) {
    const UnicodeString upper = UpperCase(AType->GetName());
    byBlock = byBlock || upper == u"BYBLOCK";
    byLayer = byLayer || upper == u"BYLAYER";
    WriteLineType(AType, AType->GetName(), AType->GetLines());
  };
  TkvDXFEntity* continuous = nullptr;
  if (types) {
    for (int i = 0; i < types->GetCount() && !continuous; ++i)
      if (auto* type = EntityAs<TkvDXFLineType>(types->GetEntity(i)); type && SameText(type->GetName(), u"CONTINUOUS"))
        continuous = type;
    if (continuous) write(continuous);
    for (int i = 0; i < types->GetCount(); ++i)
      if (auto* type = EntityAs<TkvDXFLineType>(types->GetEntity(i)); type && type != continuous) write(type);
  }
  if (!byBlock) WriteLineType(nullptr, u"ByBlock", nullptr);
  if (!byLayer) WriteLineType(nullptr, u"ByLayer", nullptr);
  // Layers without a line type of their own name it before R13.
  if (!continuous) WriteLineType(nullptr, u"Continuous", nullptr);
  AddTableEnd();
}

// ALineType and ALines are both nil for the entries the table adds by itself: flags, element count
// and length source are then empty, and the record has no dashes.
void TkvCADtoDXF::WriteLineType(TkvDXFEntity* ALineType, const UnicodeString& AName, const TkvLines* ALines)
{
  const int flags = ALineType ? ALineType->GetFlags() : 0;
  const UnicodeString name = NameInFile(csLTypes, AName);
  // A line type has no flags of its own, only those of an external reference's entry.
  AddTableRecordHeader(ALineType, "LTYPE", GetSymbolFlags(flags, name, 0, u"line type"), 5, name, "Linetype");
  UnicodeString pattern;
  double length = 0;
  // Fills both pattern and length, which are written as groups 3 and 40 below, so it has to run
  // before them.
  GetLineTypePattern(ALineType, ALines, pattern, length);
  const int count = ALines ? ALines->ElementsCount() : 0;
  AddString(3, pattern);
  AddInt(72, 65);
  // The count must match the number of 49 groups that follow. The loop writes exactly one for each
  // element, also for an element whose shape or text is lost.
  AddInt(73, count);
  AddFloat(40, length);
  for (int i = 0; i < count; ++i) {
    const TkvLTypeElement* element = ALines->GetElement(i);
    AddFloat(49, element->Dash);
    // R12 knows dashes only. A complex element keeps its dash length, so the spacing of the
    // pattern stays, and its shape or text is noted as lost.
    if (FVersion < acR13) {
      if (element->ComplexType != 0) NoteLoss(elComplexLineType, ALineType);
      continue;
    }
    // From R13 the kind follows every dash, simple ones included; the style, scale, rotation and
    // offsets come only with a complex element.
    AddInt(74, LineTypeElementKind(*element, ALineType));
    if (element->ComplexType == 0) continue;
    AddInt(75, element->ShapeNumber);
    AddHandleValue(340, element->GetStyle() ? GetBlockHandle(element->GetStyle()) : 0);
    AddFloat(46, element->Scale);
    AddFloat(50, element->Rotation);
    AddFloat(44, element->XOffset);
    AddFloat(45, element->YOffset);
    // Only an element with bit 2 in its type carries a text; one that draws a shape is identified
    // by its number in group 75.
    if ((element->ComplexType & 2) != 0) AddString(9, element->Text);
  }
}

void TkvCADtoDXF::WriteLayerTable()
{
  TkvDXFGroup* layers = GetConverter()->GetSection(csLayers);
  AddTableStart(layers, "LAYER");
  // Layer 0 has to exist in every drawing, so it is made where the table lacks it: colour 7, a
  // continuous line and, from R2000, the default line weight (-3) and a plot style.
  if (!ChildByName(layers, u"0")) {
    AddTableRecordHeader(nullptr, "LAYER", 0, 5, u"0", "Layer");
    AddInt(62, 7);
    AddString(6, TableEntryName(csLTypes, u"CONTINUOUS"));
    if (FVersion >= acR2000) {
      AddInt(370, -3);
      AddHandleValue(390, LayerPlotStyleHandle(nullptr));
    }
  }
  if (layers)
    for (int i = 0; i < layers->GetCount(); ++i) WriteLayer(layers->GetEntity(i));
  AddTableEnd();
}

void TkvCADtoDXF::WriteLayer(TkvDXFEntity* ALayer)
{
  auto* layer = EntityAs<TkvDXFLayer>(ALayer);
  if (!layer) return;
  const UnicodeString name = NameInFile(csLayers, layer->GetName());
  // The test comes before the record's header, so a redline layer leaves nothing in the table. It
  // looks at the name as the file would hold it.
  if (IsRedlineName(name)) return;
  AddTableRecordHeader(layer, "LAYER", GetSymbolFlags(layer->GetFlags(), name), 5, name, "Layer");
  const TkvColorCAD color = layer->GetColorCAD();
  const bool visible = layer->GetVisible();
  // A layer cannot take its colour from a layer, so the index 256 (by layer) is replaced by 7, or
  // by -7 for a hidden layer, as a negative index turns it off. For an RGB colour 256 is an
  // ordinary value and is written as it is.
  if (color.Active == acRGBColor || color.Color != 256)
    AddColor(color, visible);
  else
    AddInt(62, visible ? 7 : -7);
  if (const TkvDXFEntity* lineType = layer->GetLineType(); lineType && !IsLinkObject(lineType))
    AddLineTypeName(lineType);
  else if (FVersion <= acR12)
    AddString(6, TableEntryName(csLTypes, u"CONTINUOUS"));
  if (FVersion >= acR2000) {
    // DEFPOINTS is written as not plotted whatever its own flag says; the other layers keep
    // theirs.
    AddInt(290, SameText(name, u"DEFPOINTS") ? 0 : (layer->GetIsPlotting() ? 1 : 0));
    AddLineWeight(layer->GetLineWeight());
    AddHandleValue(390, LayerPlotStyleHandle(layer));
  } else {
    // Before R2000 a layer has no groups for its plot flag, line weight and plot style. What the
    // drawing set is noted as lost instead of written.
    NoteWeightLoss(layer->GetLineWeight(), layer);
    NotePlotStyleLoss(layer);
    // No version plots DEFPOINTS: only another layer that is not plotted loses that, unless its round-trip data
    // gives the flag back.
    if (!layer->GetIsPlotting() && !SameText(name, u"DEFPOINTS") && KeptRoundTripValues(layer).Plots != false)
      NoteLoss(elLayerPlot, layer);
  }
}

void TkvCADtoDXF::WriteVPortTable()
{
  AddTableStart(GetConverter()->GetSection(csVPorts), "VPORT");
  // Stands outside the loop so that the entries VPortsToWrite may put into it live until the last
  // record is written.
  std::vector<TObjectPtr<TkvDXFVport>> made;
  for (const TkvVPortToWrite& record : VPortsToWrite(made)) {
    const TkvDXFVport& vport = *record.Values;
    const TkvVportValues& v = vport.GetValues();
    // A configuration without a name is taken for the current one, which DXF calls *ACTIVE.
    const UnicodeString name = vport.GetName().empty() ? UnicodeString(u"*ACTIVE") : vport.GetName();
    // Item is the drawing's own entry where there is one. Without it the header, and the loss
    // notes further down, use the object that supplies the values.
    AddTableRecordHeader(record.Item ? record.Item : &vport, "VPORT",
                         GetSymbolFlags(vport.GetFlags(), name, 0, u"viewport configuration"), 5, name, "Viewport");
    AddPoint2D(10, v.LowerLeft);
    AddPoint2D(11, v.UpperRight);
    if (FVersion >= acR13)
      AddPoint(12, vport.GetViewCenterPoint());
    else
      AddPoint2D(12, vport.GetViewCenterPoint());
    AddPoint2D(13, v.SnapBase);
    AddPoint2D(14, v.SnapSpacing);
    AddPoint2D(15, v.GridSpacing);
    AddPoint(16, vport.GetViewDirection());
    AddPoint(17, vport.GetViewTarget());
    AddFloat(40, vport.GetViewHeight());
    AddFloat(41, vport.GetViewAspectRatio());
    AddFloat(42, v.LensLength);
    AddFloat(43, v.FrontClip);
    AddFloat(44, v.BackClip);
    AddFloat(50, v.SnapRotation);
    AddFloat(51, vport.GetViewTwistAngle());
    AddInt(71, v.ViewMode);
    AddInt(72, vport.GetCircleZoomPercent());
    AddInt(73, v.FastZoom);
    AddInt(74, v.UCSIcon);
    AddInt(75, v.SnapOn);
    AddInt(76, v.GridOn);
    AddInt(77, v.SnapStyle);
    AddInt(78, v.SnapIsoPair);
    // The render mode and the viewport's own UCS came with R2000.
    if (FVersion >= acR2000) {
      // These groups hold what the older versions lose. The branch below tests the same values
      // against their defaults (render mode 0, origin at zero, axes along X and Y), so a field
      // added here needs its test there.
      AddInt(281, v.RenderMode);
      AddInt(65, vport.GetUCSVP() ? 1 : 0);
      AddPoint(110, vport.GetUCSOrigin());
      AddPoint(111, vport.GetUCSXDir());
      AddPoint(112, vport.GetUCSYDir());
      AddInt(79, v.OrthoType);
      AddFloat(146, v.Elevation);
    } else if (v.RenderMode != 0 || vport.GetUCSVP() || v.OrthoType != 0 || v.Elevation != 0 ||
               !(vport.GetUCSOrigin() == TFPoint{}) || !(vport.GetUCSXDir() == TFPoint{1, 0, 0}) ||
               !(vport.GetUCSYDir() == TFPoint{0, 1, 0})) {
      // The entry's round-trip record, written with it, may give them back.
      if (!ViewSettingsKept(XDictionaryToWrite(record.Item ? record.Item : &vport), vport))
        NoteLoss(elViewportUCS, record.Item ? record.Item : &vport);
    }
  }
  AddTableEnd();
}

void TkvCADtoDXF::WriteViewTable()
{
  // The table goes out with a start and an end and no records: no views of the drawing are
  // written.
  AddTableStart(nullptr, "VIEW");
  AddTableEnd();
}

void TkvCADtoDXF::WriteUCSTable()
{
  AddTableStart(nullptr, "UCS");
  AddTableEnd();
}

void TkvCADtoDXF::WriteDimStyleTable()
{
  TkvDXFGroup* styles = GetConverter()->GetSection(csDimStyles);
  AddTableStart(styles, "DIMSTYLE");
  if (FVersion >= acR2000) {
    AddInt(70, styles ? styles->GetCount() : 0);
    AddSubclass("DimStyleTable");
    AddInt(71, 0);
  }
  if (!ChildByName(styles, u"STANDARD")) {
    // The handle goes to group 105 instead of 5, because in a dimension style 5 names the arrow
    // block, as WriteDimStyle writes it before R13.
    AddTableRecordHeader(nullptr, "DIMSTYLE", 0, 105, u"STANDARD", "DimStyle");
    if (FVersion >= acR13) AddHandleValue(340, 0);
  }
  if (styles)
    for (int i = 0; i < styles->GetCount(); ++i) WriteDimStyle(styles->GetEntity(i));
  AddTableEnd();
}

// Fixed fields and the variables from DimMoreVars share one ascending run of codes. Before R13 the
// record ends early with its arrows by name; from R13 it goes on with handles and the added
// fields.
void TkvCADtoDXF::WriteDimStyle(TkvDXFEntity* AStyle)
{
  const auto* style = EntityAs<TkvDXFDimensionStyle>(AStyle);
  if (!style) return;
  const TkvDimStyle& d = style->GetDimProps();
  AddTableRecordHeader(style, "DIMSTYLE", 0, 105, NameInFile(csDimStyles, style->GetName()), "DimStyle");
  // The variables beyond the record's fields that the style holds and the version written holds, those of codes
  // AFrom to ATo, in the order of their codes (a line type by the handle of its LTYPE entry). What the version does
  // not hold is noted for the save's warning.
  const auto more = [this, &d, style](int AFrom, int ATo) {
    // A variable outside the range, not held by the version or without a value in this style is
    // passed over silently, so a call of more may write nothing at all.
    for (const TkvDimMoreVar& var : DimMoreVars()) {
      if (var.Code < AFrom || var.Code > ATo || !var.HeldBy(FVersion) || !HasDimMoreValue(d, var)) continue;
      switch (var.Kind) {
        case dmkInt: AddInt(var.Code, static_cast<int64_t>(DimMoreValue(d, var))); break;
        case dmkLineType: {
          const UnicodeString& name = d.LineTypes[var.LineTypeIndex()];
          if (const TkvDXFEntity* lineType = GetConverter()->GetSection(csLTypes)->FindEntByName(name))
            AddHandleValue(var.Code, GetBlockHandle(lineType));
          else
            AddWarning(u"the dimension style '" + EscapeForMessage(style->GetName(), 64) + u"' names the line type '" +
                       EscapeForMessage(name, 64) + u"' (" + UnicodeString(var.Name) +
                       u"), which the drawing's table does not hold: it was left out");
          break;
        }
        default: AddFloat(var.Code, DimMoreValue(d, var)); break;
      }
    }
  };
  // The arrow block of a slot; none for a slot the drawing named no arrow for (the default arrow), which stays empty
  // as it came.
  const auto arrowBlock = [style](int ASlot) {
    // Nil makes the callers leave the arrow's group out. It also makes two default slots compare
    // equal, so a leader arrow and a common arrow both left at the default count as no loss.
    return style->IsDefaultArrow(ASlot) ? nullptr : EntityAs<TkvDXFBlock>(style->GetArrowBlock(ASlot));
  };
  // R12 holds none of the fields R13 added: those of other than their defaults (4 decimal places, no suppressed
  // dimension lines, the weights by block (by layer is lost too), the STANDARD text style, a leader arrow that is the
  // dimensions' arrow) are lost.
  std::vector<UnicodeString> recordLost;
  // Collects the names of the lost fields: a style with 2 decimal places and its first dimension
  // line suppressed gives DIMDEC and DIMSD1. From R13 the list stays empty, yet the call after it
  // still runs, for the variables that version lacks.
  if (FVersion < acR13) {
    const TkvDXFEntity* textStyle = style->GetTextStyle();
    for (const auto& [lost, name] : {std::pair{d.Dec != 4, u"DIMDEC"}, std::pair{d.SD1, u"DIMSD1"},
                                     std::pair{d.SD2, u"DIMSD2"},
                                     std::pair{d.LwD != LineWeightByBlock, u"DIMLWD"},
                                     std::pair{d.LwE != LineWeightByBlock, u"DIMLWE"},
                                     std::pair{textStyle && !IsLinkObject(textStyle) &&
                                                   !SameText(textStyle->GetName(), u"STANDARD"),
                                               u"DIMTXSTY"},
                                     std::pair{arrowBlock(4) != arrowBlock(1), u"DIMLDRBLK"}})
      if (lost) recordLost.emplace_back(name);
  }
  NoteDimStyleVarLoss(style, d, recordLost);
  // From here the calls of more fill the gaps between the fixed codes: more(45, 72) writes what
  // lies between 44 and 73. A new fixed field belongs at its code's place and outside the ranges,
  // or a variable of the same code would go out twice; a variable whose code no range covers is
  // never written.
  AddString(3, d.Post);
  AddString(4, d.APost);
  AddFloat(40, d.Scale);
  AddFloat(41, d.Asz);
  AddFloat(42, d.Exo);
  more(43, 43);
  AddFloat(44, d.Exe);
  more(45, 72);
  AddInt(73, d.Tih);
  AddInt(74, d.Toh);
  AddInt(75, d.SE1 ? 1 : 0);
  AddInt(76, d.SE2 ? 1 : 0);
  AddInt(77, d.Tad);
  more(78, 90);
  AddFloat(140, d.Txt);
  AddFloat(141, d.Cen);
  more(142, 142);
  AddFloat(143, d.AltF);
  AddFloat(144, d.LFac);
  more(145, 146);
  AddFloat(147, d.Gap);
  more(148, 148);
  AddInt(170, d.Alt ? 1 : 0);
  more(171, 172);
  AddInt(173, d.Sah ? 1 : 0);
  AddInt(174, d.Tix);
  more(175, 175);
  AddInt(176, ColorCADToACI(d.ClrD));
  AddInt(177, ColorCADToACI(d.ClrE));
  AddInt(178, ColorCADToACI(d.ClrT));
  more(179, 179);
  // The return at the end of this branch keeps handles and R13 fields out of older files, so
  // anything those versions should hold must be written above it.
  if (FVersion < acR13) {
    // Before R13 the arrows go by block name: 5 the arrow, 6 and 7 the first and second (DIMBLK, DIMBLK1, DIMBLK2),
    // as the blocks section names them. What R13 added (dimension-line suppression, decimal places, the text style,
    // the weights, the leader arrow) is not written: noted above.
    for (const auto& [code, slot] : {std::pair{5, 1}, std::pair{6, 2}, std::pair{7, 3}})
      if (const auto* block = arrowBlock(slot)) AddString(code, BlockRefName(block));
    return;
  }
  more(270, 270);
  AddInt(271, d.Dec);
  more(272, 280);
  AddInt(281, d.SD1 ? 1 : 0);
  AddInt(282, d.SD2 ? 1 : 0);
  more(283, 290);
  if (const TkvDXFEntity* textStyle = style->GetTextStyle(); textStyle && !IsLinkObject(textStyle))
    AddHandleValue(340, GetBlockHandle(textStyle));
  // The arrow blocks by their block records: 341 the leader arrow (slot 4), 342 the common arrow (slot 1), 343 and
  // 344 the first and second arrows (slots 2 and 3).
  static constexpr std::pair<int, int> ArrowCodes[] = {{341, 4}, {342, 1}, {343, 2}, {344, 3}};
  // The slot order differs from the code order, since the common arrow is slot 1 but the leader
  // arrow comes first in the file. A default arrow writes no group.
  for (const auto& [code, slot] : ArrowCodes)
    if (const auto* block = arrowBlock(slot)) AddHandleValue(code, GetBlockHandle(block));
  more(345, 347);
  AddInt(371, LineWeightToCode(false, d.LwD));
  AddInt(372, LineWeightToCode(false, d.LwE));
}
