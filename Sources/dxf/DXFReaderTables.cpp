// The table readers of the DXF reader: TABLE records and the entries of the LAYER, LTYPE, STYLE, DIMSTYLE,
// BLOCK_RECORD and VPORT tables. Each entry's groups are listed in its ReadGroup and Apply in the order the format
// stores them.
#include <algorithm>
#include <cmath>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvReadRepairs.h"
#include "document/DXFConvRoutines.h"
#include "document/DXFConvViewports.h"
#include "document/kvLines.h"
#include "dxf/DXF.h"
#include "dxf/DXFRecords.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvTextStyles.h"

namespace {

// A style value in the single range, its precision kept: a value beyond the range becomes the largest single with its
// sign; no number at all becomes 0.
double StyleValueClamped(double AValue) { return std::isfinite(AValue) ? ClampedToSingleRange(AValue) : 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TABLE

TdxfTable::TdxfTable() { FComplex = true; }

bool TdxfTable::IsTerminator(const TdxfObject& AChild) const { return dynamic_cast<const TdxfEndTab*>(&AChild); }

void TdxfTable::Apply(TdxfReader& AReader)
{
  TkvDXFConverter* doc = Converter(AReader);
  ApplyHandle(doc);
  FComplex = true;
  if (!FEnt) return;
  UnicodeString name = TrimSpaces(FTexts[2 - 1]);
  TConvSection section = csTables;
  const bool known = FindTableSection(name, section);
  // The tables of named views and coordinate systems have no place in the document (their entries are counted as
  // left out), nor has that of the applications as a section (it stays a child of TABLES, with its entries); a table
  // of any other name is damaged, and its entries go with it.
  FUnknownName = !known && !SameText(name, u"APPID") && !SameText(name, u"UCS") && !SameText(name, u"VIEW");
  TkvDXFEntity* owner = FOwner ? FOwner->GetEnt() : nullptr;
  if (known) {
    // The document's tables go by their standard names.
    name = ConvSectionName(section);
    // A table of a kind read already (a table or a TABLES section given twice) is one table given in two parts: its
    // entries join the first (an entry of a name that one holds is dropped, as within one table).
    if (TkvDXFGroup* first = doc->GetSection(section);
        first && owner && owner == doc->GetSection(csTables) && AReader.TableRead(section)) {
      AReader.AddWarning(u"the " + name + u" table is given twice: the entries of the second (from " +
                         AReader.Where().substr(3) + u") were read into the first");
      SetEnt(first, false);
      MarkAdded();
      return;
    }
    if (section == csBlockRecords) {
      // The block-record table is a view of the BLOCKS section.
      TObjectPtr<TkvDXFEntity> records(new TkvDXFBlockRecords());
      doc->DoCreate(records.get());
      records->SetConverter(doc);
      records->SetHandle(FHandle);
      SetEnt(records.release(), true);
    }
  }
  FEnt->SetName(name);
  // The table joins its container at once. Only a table that the document's TABLES section holds becomes the
  // document's table of its kind: the document never refers to a table that a reader owns (a table inside a record
  // that is dropped, or inside a read that fails, is freed with it).
  if (!owner || owner->AddEntity(FEnt) < 0) return;
  DisownEnt();
  MarkAdded();
  if (known && owner == doc->GetSection(csTables)) {
    doc->SetSection(section, static_cast<TkvDXFGroup*>(FEnt));
    AReader.NoteTableRead(section);
  }
}

void TdxfTable::ReadChildren(TdxfReader& AReader)
{
  bool terminated = false;
  while (!AReader.AtEnd()) {
    // A table holds no table: a TABLE among its entries means its ENDTAB is missing (a damaged file). The table ends
    // there, and the TABLES section reads that TABLE as its next table.
    if (EndsAtNextSection(AReader)) {
      terminated = true;
      break;
    }
    if (TrimBytes(AReader.Value()) == "TABLE") {
      AReader.AddWarning(u"the " + EscapeForMessage(UpperCase(TrimSpaces(FTexts[2 - 1])), 64) +
                         u" table has no ENDTAB: it ends where the TABLE " + AReader.Where() + u" begins");
      terminated = true;
      break;
    }
    if (const UnicodeString kind = UpperCase(TrimSpaces(AReader.UValue()));
        FUnknownName && kind != u"ENDTAB" && (FEntryKinds.size() < 16 || FEntryKinds.count(kind)))
      ++FEntryKinds[kind];
    if (ReadChild(AReader, AReader.UValue())) {
      terminated = true;
      break;
    }
  }
  EndChildren(AReader, terminated);
  if (FUnknownName) {
    const UnicodeString name = TrimSpaces(FTexts[2 - 1]);
    UnicodeString entries;
    for (const auto& [kind, count] : FEntryKinds)
      entries += (entries.empty() ? u" (" : u", ") + IntToStr(count) + u" " + EscapeForMessage(kind, 32);
    AReader.AddWarning((name.empty() ? UnicodeString(u"a table without a name")
                                     : u"a table named '" + EscapeForMessage(name, 64) + u"'") +
                       u", which no reader knows, was left out with its entries" + entries +
                       (entries.empty() ? u"" : u")"));
  }
  if (FEnt && FEnt == AReader.Conv()->GetSection(csStyles)) AReader.FillStylesByFont();
}

// ---------------------------------------------------------------------------------------------------------------
// Entries with a name

void TdxfPenTableItem::SetLayerByName(TdxfReader&, const UnicodeString&) {}

void TdxfPenTableItem::ReadGroup(TdxfReader& AReader)
{
  TdxfEntity::ReadGroup(AReader);
  if (AReader.Code() != 2 || !FOwner || !FOwner->GetEnt()) return;
  // An entry of that name in the table already: this one is read and dropped.
  FPenTableItemWithSameNameAlreadyExistsInOwnerTable = FOwner->GetEnt()->FindEntByName(TrimSpaces(FTexts[2 - 1]));
  FAdded = FPenTableItemWithSameNameAlreadyExistsInOwnerTable != nullptr;
}

void TdxfPenTableItem::ApplyName(const UnicodeString& AName) { FEnt->SetName(AName); }

void TdxfPenTableItem::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  if (!FEnt) return;
  const UnicodeString name = TrimSpaces(FTexts[2 - 1]);
  ApplyName(name);
  // No name of a layer, line type or text style holds a '?' or a '\' (one stays of an escape that is not valid):
  // the writers write a '_' in its place, which the drawing should know of.
  if (const size_t bad = name.find_first_of(u"?\\");
      bad != UnicodeString::npos && !FAdded &&
      (CachedCast<TdxfLayer>(this) || CachedCast<TdxfLType>(this) || CachedCast<TdxfStyle>(this))) {
    UnicodeString written = name;
    std::replace_if(written.begin(), written.end(), [](char16_t C) { return C == u'?' || C == u'\\'; }, u'_');
    AReader.AddWarning(u"the " + RecordLabel() + u" is named '" + EscapeForMessage(name, 64) +
                       u"', which holds a character no name holds ('" + UnicodeString(1, name[bad]) +
                       u"'): it is written as '" + EscapeForMessage(written, 64) + u"'");
  }
  // The flags of an entry: frozen, off in new viewports, locked, from an external reference ... (a byte).
  FEnt->SetFlags(IntIn(AReader, 70, 0, 255, 0));
}

// ---------------------------------------------------------------------------------------------------------------
// LAYER

TdxfLayer::TdxfLayer() { FLineWeight = LineWeightDefault; }

void TdxfLayer::ReadGroup(TdxfReader& AReader)
{
  TdxfPenTableItem::ReadGroup(AReader);
  if (AReader.Code() == 290) {
    FPlotRead = true;
    FPlot = AReader.SwitchValue();
  }
  if (AReader.Code() == 390) FPlotStyle = AReader.HandleValue();
}

void TdxfLayer::ApplyName(const UnicodeString& AName)
{
  TkvDXFConverter::SetLayerNameChecked(EntityAs<TkvDXFLayer>(FEnt), AName);
}

void TdxfLayer::Apply(TdxfReader& AReader)
{
  TdxfPenTableItem::Apply(AReader);
  auto* layer = EntityAs<TkvDXFLayer>(FEnt);
  if (!layer) return;
  if (FPlotRead) layer->SetIsPlotting(FPlot);
  AReader.AddLayerPlotStyle(layer->GetHandle(), FPlotStyle);
  layer->SetVisible(FInts[62 - 60] >= 0);
  // A layer that names no line type draws solid (an entity that names none draws by layer).
  if (TrimSpaces(Text(6)).empty()) layer->SetLineType(AReader.GetLTypes(u"CONTINUOUS"));
}

// ---------------------------------------------------------------------------------------------------------------
// LTYPE

TkvLTypeElement* TdxfLType::Element()
{
  if (!FElement) {
    auto element = std::make_unique<TkvLTypeElement>();
    FElement = element.get();
    FEnt->GetLines()->Add(std::move(element));
  }
  return FElement;
}

void TdxfLType::ReadGroup(TdxfReader& AReader)
{
  TdxfPenTableItem::ReadGroup(AReader);
  if (!EntityAs<TkvDXFLineType>(FEnt)) return;
  switch (AReader.Code()) {
    case 49:  // each dash starts an element
      FElement = nullptr;
      Element()->Dash = AReader.FloatValue();
      break;
    // An element's kind: absolute rotation (1), a text (2), a shape (4); other bits (the authoring program's R2013
    // files write 10 for a text) stay as read. A value beyond a byte keeps its low byte, with the warning of a value
    // that does not fit its field.
    case 74: {
      const int32_t bits = AReader.IntValue();
      Element()->ComplexType = static_cast<uint8_t>(AReader.IntValueIn(0, 255, bits > 0 ? bits & 255 : 0));
      break;
    }
    case 75: Element()->ShapeNumber = static_cast<uint16_t>(AReader.IntValueIn(0, 32767, 0)); break;
    case 340: {
      const uint64_t handle = AReader.HandleValue();
      Element()->HStyle = handle;
      Element()->SetStyle(AReader.GetHStyles(handle));
      break;
    }
    case 46: Element()->Scale = AReader.FloatValue(); break;
    case 50: Element()->Rotation = AReader.FloatValue(); break;
    case 44: Element()->XOffset = AReader.FloatValue(); break;
    case 45: Element()->YOffset = AReader.FloatValue(); break;
    case 9: Element()->Text = AReader.UValue(); break;
    case 40: EntityAs<TkvDXFLineType>(FEnt)->SetTotalLength(AReader.FloatValue()); break;
    case 3: EntityAs<TkvDXFLineType>(FEnt)->SetDescription(AReader.UValue()); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// STYLE

TdxfStyle::TdxfStyle()
{
  FTexts[2 - 1] = u"STANDARD";
  FTexts[3 - 1] = u"txt";
  FFloats[41 - 40] = 1.0;
  FFloats[42 - 40] = 2.5;
}

void TdxfStyle::ReadGroup(TdxfReader& AReader)
{
  TdxfPenTableItem::ReadGroup(AReader);
  switch (AReader.Code()) {
    // Shape-file styles have no name: each is kept, and named when applied.
    case 2:
      if (TrimSpaces(FTexts[2 - 1]).empty()) {
        FPenTableItemWithSameNameAlreadyExistsInOwnerTable = nullptr;
        FAdded = false;
      }
      break;
    case 1001: FApplication = AReader.UValue(); break;
    // The TrueType face and its style, kept by the application "ACAD".
    case 1000:
      if (SameText(FApplication, u"ACAD")) {
        FFontName = TrimSpaces(AReader.UValue());
        FFontNameRead = true;
      }
      break;
    case 1071:
      if (SameText(FApplication, u"ACAD")) {
        FFontFlags = AReader.IntValue();
        FFontFlagsRead = true;
      }
      break;
    default: break;
  }
}

void TdxfStyle::ApplyName(const UnicodeString& AName)
{
  const TkvDXFEntity* table = FOwner ? FOwner->GetEnt() : nullptr;
  if (!AName.empty() || (FInts[70 - 60] & 1) == 0 || !table) {
    TdxfPenTableItem::ApplyName(AName);
    return;
  }
  FEnt->SetName(FirstFreeName(u"SHAPE", 0, [table](const UnicodeString& AName) {
    return table->FindEntByName(AName) != nullptr;
  }));
}

void TdxfStyle::Apply(TdxfReader& AReader)
{
  TdxfPenTableItem::Apply(AReader);
  auto* style = EntityAs<TkvDXFStyle>(FEnt);
  if (!style) return;
  style->SetFixedHeight(StyleValueClamped(FFloats[40 - 40]));
  style->SetWidthFactor(StyleValueClamped(FFloats[41 - 40]));
  style->SetLastHeightUsed(StyleValueClamped(FFloats[42 - 40]));
  style->SetObliqueAngle(StyleValueClamped(FFloats[50 - 40]));
  style->SetTextGenFlags(ByteOf(AReader, 71));
  UnicodeString font = TrimSpaces(FTexts[3 - 1]);
  // A style given by its TrueType face alone (in its extended data) keeps its empty font file, as a DWG holds it and
  // the writers write it back; one that names neither takes the default SHX font every new document takes, which the
  // read says.
  if (font.empty() && (!FFontNameRead || TrimSpaces(FFontName).empty())) {
    font = LibrarySettings().DefaultSHXFont;
    AReader.NoteStyleWithoutFont(style->GetName());
  }
  style->SetPrimaryFont(font);
  style->SetBigFont(TrimSpaces(FTexts[4 - 1]));
  if (FFontNameRead) style->SetFontName(FFontName);
  if (FFontFlagsRead) {
    TmvFontStyles fontStyle = style->GetFontStyle();
    if (FFontFlags & StyleExtItalic) fontStyle = TmvFontStyles{fmItalic};
    if (FFontFlags & StyleExtBold) fontStyle.Include(fmBold);
    style->SetFontStyle(fontStyle);
    style->SetFaceFlags(FFontFlags);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// DIMSTYLE

namespace {

// A text that is a hexadecimal handle: 1 to 16 digits.
bool IsHandleText(std::u16string_view AText)
{
  if (AText.empty() || AText.size() > 16) return false;
  for (const char16_t c : AText)
    if (HexDigitValue(c) < 0) return false;
  return true;
}

}  // namespace

void TdxfDimStyle::SetArrowByName(TdxfReader& AReader, TkvDXFDimensionStyle& AStyle, int ASlot,
                                  const UnicodeString& AName)
{
  if (AName.empty()) return;
  // An arrow of the name table takes the placeholder of its block, which the standard tables make when the file
  // holds none (AddStandardTables); any other name is a block of the file.
  const int kind = ArrowKindByName(AName, 0);
  AStyle.SetArrowBlock(ASlot, kind <= 18 ? AReader.GetDimStyles(ArrowBlockName(kind)) : AReader.GetBlockRecords(AName));
  if (kind <= 18 && AReader.Version() < acR13 && UpperCase(AName) != ArrowBlockName(kind))
    AReader.NoteR12ArrowName(&AStyle, ASlot, AName);
}

void TdxfDimStyle::ReadGroup(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  auto* style = EntityAs<TkvDXFDimensionStyle>(FEnt);
  // Before R13 a dimension style names its arrow blocks: 5 the arrow (DIMBLK), 6 and 7 the first and second (DIMBLK1,
  // DIMBLK2); none of them is a handle, a line type or a text style. From R13 its handle is group 105, and its group
  // 5 has no meaning.
  if (code == 5 || ((code == 6 || code == 7) && AReader.Version() < acR13)) {
    if (style && AReader.Version() < acR13)
      SetArrowByName(AReader, *style, code == 5 ? 1 : code - 4, TrimSpaces(AReader.UValue()));
    return;
  }
  if (code == 70 && FFlagsRead) {
    // A second group 70 is DIMTFILLCLR, the colour of the text fill (an index colour).
    if (style) style->DimPropsRef().SetMoreVar(70, AReader.IntValue());
    return;
  }
  if (code == 70) FFlagsRead = true;
  TdxfPenTableItem::ReadGroup(AReader);
  if (!style) return;
  if (const TkvDimMoreVar* var = DimMoreVarOfCode(code); var && code != 70) {
    if (var->Kind == dmkLineType) {
      const UnicodeString text = TrimSpaces(AReader.UValue());
      const int index = var->LineTypeIndex();
      FLineTypeHandles[index] = IsHandleText(text) ? AReader.HandleValue() : 0;
      FLineTypeNames[index] = IsHandleText(text) ? UnicodeString() : text;
    } else if (var->Kind != dmkInt) {
      style->DimPropsRef().SetMoreVar(code, AReader.FloatValue());
    } else {
      int32_t value = AReader.IntValue();
      // The switches (DIMTOL, DIMLIM, DIMTOFL, DIMSOXD, DIMUPT, DIMFXLON) are 0 or 1: any other value is noted as one
      // that does not fit and read as off.
      const bool isSwitch = code == 71 || code == 72 || code == 172 || code == 175 || code == 288 || code == 290;
      if (isSwitch && (value < 0 || value > 1)) {
        AReader.NoteBeyondRange(AReader.Position(), code, value, 0, 1, 0);
        value = 0;
      }
      style->DimPropsRef().SetMoreVar(code, value);
    }
    return;
  }
  switch (code) {
    case 2: {
      // The style the header names starts from the header's dimension variables.
      const TkvHeadVarStruct& header = AReader.Conv()->HeadVarStruct();
      if (SameText(TrimSpaces(FTexts[2 - 1]), header.DimStyle)) {
        style->AssignDimProps(header.DimProps);
        style->SetTextStyle(AReader.GetStyles(header.DimTextStyle));
      }
      return;
    }
    case 105: ReadOwnHandle(AReader); return;
    // Variables of the style's record that override sets do not mark, so they are set here and not through
    // SetDimVariable: DIMPOST, DIMAPOST, DIMALTF and DIMALT.
    case 3: style->DimPropsRef().Post = AReader.UValue(); return;
    case 4: style->DimPropsRef().APost = AReader.UValue(); return;
    case 143: style->DimPropsRef().AltF = AReader.FloatValue(); return;
    case 170: style->DimPropsRef().Alt = AReader.IntValue() != 0; return;
    default: break;
  }
  TdxfDimValue value;
  value.Code = code;
  value.Where = AReader.Position();
  switch (DimVariableKind(code)) {
    case dvkDouble: value.Double = AReader.FloatValue(); break;
    case dvkInteger: value.Integer = AReader.IntValue(); break;
    case dvkHandle: {
      // Some writers give the text style and the arrow blocks by name rather than by handle: a value that is no
      // handle is the name of an entry (empty: none).
      const UnicodeString text = TrimSpaces(AReader.UValue());
      if (text.empty()) return;
      if (IsHandleText(text)) {
        value.Handle = AReader.HandleValue();
        break;
      }
      if (code == 340)
        style->SetTextStyle(AReader.GetStyles(text));
      else
        SetArrowByName(AReader, *style, code == 341 ? 4 : code - 341, text);
      return;
    }
    case dvkNone: return;
  }
  if (code == 41 && value.Double < 0) FNegativeArrowSize = value.Double;
  SetDimVariable(AReader, *style, value, false);
}

void TdxfDimStyle::Apply(TdxfReader& AReader)
{
  TdxfPenTableItem::Apply(AReader);
  auto* style = EntityAs<TkvDXFDimensionStyle>(FEnt);
  if (!style) return;
  if (FNegativeArrowSize < 0)
    AReader.Conv()->ReadRepairs().NoteNamed(rrDimStyleValue, ReadRepairEntryLabel(u"dimension style", style->GetName()),
                                            u"DIMASZ " + ReadRepairNumber(FNegativeArrowSize),
                                            ReadRepairNumber(style->GetArrowSize()), u"DIMSTYLE");
  // An arrow the entry does not give by handle takes the placeholder of its kind's arrow block ("_CLOSEDFILLED"
  // unless the header gave the style another kind): one placeholder per name for every style, whose blocks the
  // standard tables make (AddStandardTables).
  // The line types of the dimension and extension lines, by name; a handle no line type of the file bears names none,
  // which a warning says.
  const TkvDXFGroup* lineTypes = AReader.Conv()->GetSection(csLTypes);
  for (int index = 0; index < 3; ++index) {
    UnicodeString name = FLineTypeNames[index];
    if (FLineTypeHandles[index] != 0) {
      const TkvDXFEntity* lineType = lineTypes ? lineTypes->FindEntByHandle(FLineTypeHandles[index]) : nullptr;
      if (lineType)
        name = lineType->GetName();
      else
        AReader.AddWarning(u"the " + RecordLabel() + u" names a line type (group " + IntToStr(345 + index) +
                           u") by a handle no line type bears (" + IntToHex(FLineTypeHandles[index], 1) +
                           u"): it was left out");
    }
    style->DimPropsRef().LineTypes[index] = name;
  }
  const uint8_t common = style->GetDimProps().Arrows.Blk();
  for (int slot = 1; slot <= ArrowSlotCount; ++slot) {
    if (style->GetSlot(slot)) continue;
    uint8_t kind = style->GetDimProps().Arrows.Blks[slot - 1];
    if (kind == 255) kind = common;
    const UnicodeString name = kind <= 18 ? ArrowBlockName(kind) : UnicodeString(u"_CLOSEDFILLED");
    style->SetArrowBlock(slot, AReader.GetDimStyles(name));
    // The entry named no arrow here: the writers leave the slot empty again.
    style->MarkDefaultArrow(slot, true);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// BLOCK_RECORD

void TdxfBlockRecord::ReadGroup(TdxfReader& AReader)
{
  TdxfObject::ReadGroup(AReader);
  switch (AReader.Code()) {
    case 2:
      // A block of this name made before the record (a BLOCK or the ENTITIES section read before the TABLES section)
      // is the record's: the record takes it over rather than give the name a second block.
      if (!FAdded)
        if (const TkvDXFGroup* records = AReader.Conv()->GetSection(csBlockRecords))
          if (auto* record = EntityAs<TkvDXFBlockRecord>(records->FindEntByName(TrimSpaces(AReader.UValue()))))
            if (TkvDXFBlock* block = record->GetBlock(); block && AReader.ProvisionalBlocks().Marked(block)) {
              AReader.ProvisionalBlocks().Unmark(block);
              SetEnt(record, false);
              MarkAdded();
            }
      break;
    case 70:
      FFlags = AReader.IntValue();
      // The record's 70 is the block's insertion units (0 to 24).
      FUnits = static_cast<int16_t>(AReader.IntValueIn(0, 24, 0));
      break;
    case 280: FExplodable = AReader.SwitchValue(); break;
    case 281: FUniformScaling = AReader.SwitchValue(); break;
    case 340: FLayout = AReader.HandleValue(); break;
    default: break;
  }
}

void TdxfBlockRecord::Apply(TdxfReader& AReader)
{
  TkvDXFConverter* doc = Converter(AReader);
  ApplyHandle(doc);
  auto* record = EntityAs<TkvDXFBlockRecord>(FEnt);
  if (!record) return;
  UnicodeString name = FTexts[2 - 1];
  if (name.empty())
    name = u"*U$" + IntToHex(FHandle, 0);
  else if (name.size() == 2 && name[0] == u'*')
    name += IntToStr(doc->GetCount(csBlocks));
  record->SetName(name);
  record->SetFlags(FFlags);
  if (TkvDXFBlock* block = record->GetBlock()) {
    block->SetUniformScaling(FUniformScaling);
    block->SetExplodable(FExplodable);
    block->SetInsertUnits(FUnits);
  }
  AReader.Papers().Enter(record->GetBlock());
  AReader.NoteRecordLayout(FHandle, FLayout);
}

// ---------------------------------------------------------------------------------------------------------------
// VPORT

// An entry that leaves a group out takes what the writer gives the *ACTIVE entry it makes.
TdxfVport::TdxfVport()
{
  const TkvVportValues made;
  FPoints[1] = made.UpperRight;
  FPoints[4] = made.SnapSpacing;
  FPoints[5] = made.GridSpacing;
  FPoints[6] = TFPoint{0, 0, 1};
  FFloats[41 - 40] = 1;
  FFloats[42 - 40] = made.LensLength;
  FInts[72 - 60] = 100;
  FInts[73 - 60] = made.FastZoom;
  FInts[74 - 60] = made.UCSIcon;
}

void TdxfVport::SetLayerByName(TdxfReader&, const UnicodeString&) {}

void TdxfVport::ReadGroup(TdxfReader& AReader)
{
  TdxfEntity::ReadGroup(AReader);
  switch (AReader.Code()) {
    case 110: FOrigin.X = AReader.FloatValue(); break;
    case 120: FOrigin.Y = AReader.FloatValue(); break;
    case 130: FOrigin.Z = AReader.FloatValue(); break;
    case 111: FXDir.X = AReader.FloatValue(); break;
    case 121: FXDir.Y = AReader.FloatValue(); break;
    case 131: FXDir.Z = AReader.FloatValue(); break;
    case 112: FYDir.X = AReader.FloatValue(); break;
    case 122: FYDir.Y = AReader.FloatValue(); break;
    case 132: FYDir.Z = AReader.FloatValue(); break;
    case 65: FUCSVP = AReader.SwitchValue(); break;
    case 146: FElevation = AReader.FloatValue(); break;
    // Optimised 2D, wireframe, hidden lines, flat, Gouraud, flat and Gouraud with wireframe.
    case 281: FRenderMode = static_cast<int16_t>(AReader.IntValueIn(0, 6, 0, true)); break;
    // The display settings of R2007 and later, which the model holds none of: those other than the ones the authoring
    // program gives every entry are noted (grid flags 60 and major lines 61, lighting type 282 (292 either way),
    // brightness and contrast 141 and 142, ambient light 63 and 421, background 332 and shade plot 333). Its visual
    // style (348) is the default one, and a sun (361) is a SUN object, warned as left out itself.
    case 60: FOwnDisplay |= AReader.IntValue() != VportDefaultGridFlags; break;
    case 61: FOwnDisplay |= AReader.IntValue() != VportDefaultGridMajor; break;
    case 282: FOwnDisplay |= AReader.IntValue() != VportDefaultLightingType; break;
    case 141: case 142: FOwnDisplay |= AReader.FloatValue() != 0; break;
    case 63:
      FOwnDisplay |= !VportAmbientIsDefault(ColorCADOf(acIndexColor, static_cast<uint32_t>(AReader.IntValue())));
      break;
    case 421:
      FOwnDisplay |= !VportAmbientIsDefault(ColorCADOf(acRGBColor, static_cast<uint32_t>(AReader.IntValue())));
      break;
    case 332: case 333: FOwnDisplay |= AReader.HandleValue() != 0; break;
    default: break;
  }
}

void TdxfVport::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  auto* vport = EntityAs<TkvDXFVport>(FEnt);
  if (!vport) return;
  vport->SetCircleZoomPercent(FInts[72 - 60]);
  vport->SetUCSOrigin(FOrigin);
  vport->SetUCSXDir(FXDir);
  vport->SetUCSYDir(FYDir);
  vport->SetUCSVP(FUCSVP);
  vport->SetViewAspectRatio(FFloats[41 - 40]);
  vport->SetViewCenterPoint(FPoints[2]);
  // A direction of no length is none: the view looks down the Z axis.
  vport->SetViewDirection(NoDirection(AReader, 6, u"(0, 0, 1)") ? AxisZ : FPoints[6]);
  vport->SetViewTarget(FPoints[7]);
  vport->SetViewHeight(FFloats[40 - 40]);
  vport->SetViewTwistAngle(FFloats[51 - 40]);
  vport->SetName(TrimSpaces(FTexts[2 - 1]));
  TkvVportValues& v = vport->Values();
  v.LowerLeft = FPoints[0];
  v.UpperRight = FPoints[1];
  v.SnapBase = FPoints[3];
  v.SnapSpacing = FPoints[4];
  v.GridSpacing = FPoints[5];
  for (TFPoint* corner : {&v.LowerLeft, &v.UpperRight, &v.SnapBase, &v.SnapSpacing, &v.GridSpacing}) corner->Z = 0;
  v.LensLength = FFloats[42 - 40];
  v.FrontClip = FFloats[43 - 40];
  v.BackClip = FFloats[44 - 40];
  v.SnapRotation = FFloats[50 - 40];
  v.Elevation = FElevation;
  const auto small = [this](int AGroup) { return static_cast<int16_t>(FInts[AGroup - 60]); };
  v.ViewMode = small(71);
  v.FastZoom = small(73);
  v.UCSIcon = small(74);
  v.SnapOn = small(75);
  v.GridOn = small(76);
  v.SnapStyle = small(77);
  v.SnapIsoPair = small(78);
  v.OrthoType = small(79);
  v.RenderMode = FRenderMode;
  if (FOwnDisplay) AReader.LeftOut().NoteValue(lvVportDisplay);
}
