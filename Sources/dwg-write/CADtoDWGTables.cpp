// The symbol tables: control objects with their entries, the block headers with their BLOCK and ENDBLK records, and
// the entries the writer makes up for the file (layer "0", a STANDARD text and dimension style, BYLAYER and BYBLOCK,
// the *ACTIVE VPORT where the drawing gives none, a temporary *PAPER_SPACE).
//
// Choices where the letter of the layout leaves room:
// - The *MODEL_SPACE and *PAPER_SPACE headers name their real first and last entity, as R2000 files do (readers
//   walk model space from them).
// - A STYLE record's vertical bit is the document's vertical flag (4).
// - An LTYPE record has one 256-byte text area: each text element's text stands at its own offset (the element's
//   shape-number field), the texts one after another in the elements' order, each ended by a zero byte.
// - DIMSTYLE records carry the values the style holds; the others (DIMTDEC 4, DIMDSEP 46, DIMZIN 0, ...) are fixed.
#include <algorithm>
#include <array>
#include <cmath>

#include "document/DXFConv.h"
#include "document/DXFConvModule.h"
#include "document/DXFConvViewports.h"
#include "document/kvLines.h"
#include "dwg-write/CADtoDWG.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvDimensions.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "picture/CADImage.h"
#include "platform/CodePages.h"
#include "text/DXFConvTextStyles.h"

namespace {

constexpr uint16_t kCodeBlock = 4;
constexpr uint16_t kCodeBlockHeader = 49;
constexpr uint16_t kCodeLayer = 51;
constexpr uint16_t kCodeStyle = 53;
constexpr uint16_t kCodeLType = 57;
constexpr uint16_t kCodeVPort = 65;
constexpr uint16_t kCodeDimStyle = 69;

// The name a block header carries: anonymous blocks keep "*" and their kind letter, every paper-space block is
// "*PAPER_SPACE".
UnicodeString BlockHeaderName(const UnicodeString& AName, int32_t AFlags)
{
  const UnicodeString upper = UpperCase(AName);
  if (upper.rfind(u"*PAPER_SPACE", 0) == 0) {
    bool digits = true;
    for (size_t i = 12; i < upper.size(); ++i) digits = digits && upper[i] >= u'0' && upper[i] <= u'9';
    if (digits) return u"*PAPER_SPACE";
  }
  if ((AFlags & 1) != 0) {
    const size_t start = AName.find_first_not_of(u'*');
    if (start == UnicodeString::npos) return u"*A";
    return UnicodeString(u"*") + UpperCase(AName.substr(start, 1));
  }
  return AName;
}

// The text area of an LTYPE record: the texts of the line type's text elements in their order, one after another,
// each ended by a zero byte, each element pointing at its own text (readers that walk the area text by text and
// readers that take each element's offset find the same texts). The area always ends in a zero byte: a text that
// does not fit is cut at a character boundary and counted, one that finds no room left points at that last byte.
struct TLTypeTextArea {
  static constexpr size_t Size = 256;
  std::array<uint8_t, Size> Bytes{};
  std::vector<uint16_t> Offsets;  // per element: the offset of its text, 0 for an element without text
  int Cut = 0;
};

TLTypeTextArea LTypeTextArea(const TkvLines& ALines, int ACount, int ACodePage)
{
  const auto encode = [ACodePage](std::u16string_view AText) {
    AnsiString bytes;
    if (!plat::WideToMultiByte(ACodePage, AText, bytes)) bytes = plat::AsciiFallbackToBytes(AText);
    return bytes;
  };
  TLTypeTextArea area;
  size_t used = 0;
  constexpr size_t last = TLTypeTextArea::Size - 1;
  for (int i = 0; i < ACount; ++i) {
    const TkvLTypeElement* element = ALines.GetElement(i);
    if (!element || (element->ComplexType & 2) == 0) {
      area.Offsets.push_back(0);
      continue;
    }
    AnsiString bytes = encode(element->Text);
    if (used >= last) {
      area.Cut += bytes.empty() ? 0 : 1;
      area.Offsets.push_back(static_cast<uint16_t>(last));
      continue;
    }
    if (const size_t room = last - used; bytes.size() > room) {
      ++area.Cut;
      const size_t units = FittingPrefixLength(element->Text, room, [&](std::u16string_view APrefix) {
        return encode(APrefix).size();
      });
      bytes = encode(std::u16string_view(element->Text).substr(0, units));
    }
    std::copy(bytes.begin(), bytes.end(), area.Bytes.begin() + static_cast<std::ptrdiff_t>(used));
    area.Offsets.push_back(static_cast<uint16_t>(used));
    used += bytes.size() + 1;
  }
  return area;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Shared parts.

void TkvCADtoDWG::WriteDWGControlObject(uint16_t ATypeCode, const TkvDWGHandleArray& AEntries,
                                        const TkvDWGHandleArray& AExtra)
{
  const uint64_t handle = GetControlObjectHandle(ATypeCode);
  RaiseErrorIf(handle == 0, u"Table (" + IntToStr(ATypeCode) + u") cannot be found");
  // The document's table container the control object stands for, whose extended data and extension dictionary go
  // with it.
  TkvDXFEntity* container = nullptr;
  ControlObjectContainer(ATypeCode, container);
  TkvDWGBits bits;
  WriteDWGObjectHeader(ATypeCode, bits, nullptr, 3, 0, handle, container);
  bits.WriteBL(static_cast<int32_t>(AEntries.size()));
  if (ATypeCode == kvDWGCodeDimStyleControl) bits.WriteRC(0);
  TkvDWGHandleArray handles{{0, 4}, {XDictionaryReference(container, handle), 3}};
  handles.insert(handles.end(), AEntries.begin(), AEntries.end());
  handles.insert(handles.end(), AExtra.begin(), AExtra.end());
  FinishObjectRecord(bits, handles, ATypeCode, handle);
}

void TkvCADtoDWG::WriteEntryStart(TkvDWGBits& ABits, const UnicodeString& AName, bool AFlag64, bool AXrefDependent)
{
  ABits.WriteTV(AName, FCodePage, false);
  ABits.WriteBit(AFlag64);
  ABits.WriteBS(0);
  ABits.WriteBit(AXrefDependent);
}

TkvDWGHandleArray TkvCADtoDWG::EntryHandles(uint16_t AControlCode, const TkvDXFEntity* AItem, bool AXrefRecord)
{
  TkvDWGHandleArray handles{{GetControlObjectHandle(AControlCode), 4},
                            {XDictionaryReference(AItem, AItem ? AItem->GetHandle() : 0), 3}};
  if (AXrefRecord) {
    const TkvDXFEntity* record = AItem ? GetXrefBlockRecordOfItem(AItem, GetConverter()) : nullptr;
    handles.push_back({record ? record->GetHandle() : 0, 5});
  }
  return handles;
}

// ---------------------------------------------------------------------------------------------------------------
// Blocks.

namespace {

// The insert handles a block header lists: the authoring program's index where the block record keeps one (its
// {BLKREFS group, read from DXF or from a DWG's block header), in its order and with its null entries, of which only
// the block's inserts and dimensions stay (an entry naming an insert the drawing no longer holds would name nothing);
// then the inserts it does not list, in handle order (AInserts, sorted). A dimension is listed only where the index
// lists it: the authoring program's DWG files list none (ADimensions, sorted).
std::vector<uint64_t> BlockInsertIndex(const TkvDXFBlockRecord* ARecord, std::vector<uint64_t> AInserts,
                                       const std::vector<uint64_t>& ADimensions)
{
  const TkvCADExtendedData* data = ARecord ? ARecord->GetAppData() : nullptr;
  if (!data) return AInserts;
  std::vector<uint64_t> index;
  std::vector<bool> listed(AInserts.size(), false);
  bool inGroup = false;
  for (int i = 0, count = data->DataCount(); i < count; ++i) {
    const int code = data->GetDataCode(i);
    if (code == 102) {
      inGroup = SameText(data->GetDataString(i), u"BLKREFS");
      continue;
    }
    if (!inGroup || code != 331) continue;
    const auto handle = static_cast<uint64_t>(data->GetDataInt64(i));
    if (handle == 0) {
      index.push_back(0);
      continue;
    }
    if (std::binary_search(ADimensions.begin(), ADimensions.end(), handle)) {
      if (std::find(index.begin(), index.end(), handle) == index.end()) index.push_back(handle);
      continue;
    }
    const auto at = std::lower_bound(AInserts.begin(), AInserts.end(), handle);
    if (at == AInserts.end() || *at != handle || listed[at - AInserts.begin()]) continue;
    listed[at - AInserts.begin()] = true;
    index.push_back(handle);
  }
  for (size_t i = 0; i < AInserts.size(); ++i)
    if (!listed[i]) index.push_back(AInserts[i]);
  return index;
}

}  // namespace

void TkvCADtoDWG::WriteDWGBlock(TkvDXFBlock* ABlock, const UnicodeString& AName, int ALayoutIndex, uint64_t AHandle,
                                TkvDWGHandleArray& AEntries)
{
  if (!ABlock) RaiseError(u"Block is nil");
  const bool isModel = ABlock == FModelBlock;
  const bool isPaper = ABlock == FPaperBlock;
  const bool isSpace = isModel || isPaper;
  // The block record: its extended data and extension dictionary go with the block header.
  const TkvDXFBlockRecord* record = ABlock->GetBlockRecord();
  // The block header carries AHandle (its record's handle, GetModelSpaceHandle, GetPaperSpaceHandle), the BLOCK
  // record the block's own handle.
  if (ABlock->GetHandle() == 0 || ABlock->GetHandle() == AHandle) {
    // A block read without a handle of its own (older files) gets one for the save.
    ABlock->SetHandle(NextHandle());
    AddEntityWithAddedHandle(ABlock);
  }
  NoteBlockLoss(ABlock);
  // An R2000 block header holds no insertion units (they came with R2007): a loss unless its record's round-trip data
  // gives them back.
  if (ABlock->GetInsertUnits() != 0 && KeptRoundTripValues(ABlock).Units != ABlock->GetInsertUnits())
    NoteLoss(elBlockUnits, ABlock);
  const uint64_t blockHandle = ABlock->GetHandle();
  const uint64_t endHandle = NextHandle();
  FCreatedEndBlk.AddPair(AHandle, endHandle);
  const int32_t flags = isSpace ? 0 : ABlock->GetFlags();

  // The entities the header names: every one of a block; the first and the last of model and paper space.
  TkvDXFGroup* children = ABlock;
  const int count = ABlock->GetCount();
  uint64_t firstEntity = 0, lastEntity = 0;
  if ((flags & 4) == 0 && count > 0) {
    // The first and last entities written: the neighbours after the start and before the end of the chain.
    firstEntity = GetNextEntityHandle(children, -1);
    lastEntity = GetPrevEntityHandle(children, count);
  }
  // The entities that insert the block and are written as records of their own: inserts and tables (an R2000 table
  // is the INSERT of its block), and the dimensions that draw with it. Not the inserts a leader or a dimension draws
  // itself with (which no record holds), nor a dimension style that draws its arrows with the block, nor an insert
  // that closes a cycle of blocks.
  std::vector<uint64_t> inserts, dimensions;
  if (ABlock->HasReferences()) {
    TkvList* references = ABlock->GetReferences();
    for (int i = 0; i < references->Count(); ++i)
      if (auto* insert = static_cast<TkvDXFEntity*>(references->GetItem(i));
          FPlacedInserts.contains(insert) && insert->GetHandle() != 0 && !ClosesBlockCycle(insert))
        (CachedCast<TkvDXFDimension>(insert) ? dimensions : inserts).push_back(insert->GetHandle());
    // In handle order: the block keeps its references by address, and no file may depend on where objects lie.
    std::sort(inserts.begin(), inserts.end());
    std::sort(dimensions.begin(), dimensions.end());
  }
  inserts = BlockInsertIndex(record, std::move(inserts), dimensions);

  TkvDWGBits bits;
  WriteDWGObjectHeader(kCodeBlockHeader, bits, nullptr, 3, 0, AHandle, record);
  const UnicodeString name = isModel ? UnicodeString(u"*MODEL_SPACE") : BlockHeaderName(AName, flags);
  bits.WriteTV(name, FCodePage, false);
  bits.WriteBit(isSpace || (flags & 64) != 0);
  bits.WriteBS(0);
  bits.WriteBit((flags & 16) != 0);
  bits.WriteBit((flags & 1) != 0);
  bits.WriteBit((flags & 2) != 0);
  bits.WriteBit((flags & 4) != 0);
  bits.WriteBit((flags & 8) != 0);
  bits.WriteBit(false);
  bits.Write3BD(isSpace ? ZeroPoint : ABlock->GetOffset());
  bits.WriteTV(isSpace ? UnicodeString() : ABlock->GetXrefPath(), FCodePage, false);
  for (size_t i = 0; i < inserts.size(); ++i) bits.WriteRC(1);
  bits.WriteRC(0);
  bits.WriteTV(ABlock->GetDescription(), FCodePage, false);
  bits.WriteBL(0);

  TkvDWGHandleArray handles{{GetControlObjectHandle(kvDWGCodeBlockControl), 4},
                            {XDictionaryReference(record, AHandle), 3}, {0, 5}, {blockHandle, 3}};
  if ((flags & 4) == 0) {
    handles.push_back({firstEntity, 4});
    handles.push_back({lastEntity, 4});
  }
  handles.push_back({endHandle, 3});
  for (uint64_t insert : inserts) handles.push_back({insert, 4});
  uint64_t layout = 0;
  if (isModel) {
    if (TkvDXFLayout* model = FCADImage ? FCADImage->GetLayout(0) : nullptr)
      layout = GetDWGHandle(model, true, true, true, {}, 0);
  } else if (isPaper) {
    layout = GetPaperLayoutHandle();
  } else if (ALayoutIndex > 0 && FCADImage && ALayoutIndex < FCADImage->LayoutsCount()) {
    layout = GetDWGHandle(FCADImage->GetLayout(ALayoutIndex), true, true, true, {}, 0);
  }
  handles.push_back({layout, 5});
  FinishObjectRecord(bits, handles, kCodeBlockHeader, AHandle);

  // The BLOCK record, the block's own entities, the ENDBLK record.
  const uint8_t mode = isModel ? 2 : (isPaper ? 1 : 0);
  TkvDWGBits blockBits;
  const uint8_t ltypeFlags = WriteDWGObjectHeader(kCodeBlock, blockBits, ABlock, mode, 0, blockHandle);
  blockBits.WriteTV(isModel ? UnicodeString(u"*MODEL_SPACE") : AName, FCodePage, false);
  TkvDirectExportData data = MakeDirectExportData(AHandle, mode, 0, 0, kCodeBlockHeader, nullptr, 0);
  TkvDWGHandleArray blockHandles;
  WriteEntityHandles(ABlock, data, ltypeFlags, blockHandles);
  FinishObjectRecord(blockBits, blockHandles, kCodeBlock, blockHandle);
  if (mode == 0)
    for (int i = 0; i < count; ++i) {
      TkvDirectExportData entityData = MakeDirectExportData(AHandle, 0, GetPrevEntityHandle(children, i),
                                                            GetNextEntityHandle(children, i), kCodeBlockHeader,
                                                            nullptr, 0);
      WriteEntity(children->GetEntity(i), entityData, false);
    }
  WriteEndBlk(ABlock, data);
  if (!isSpace) AEntries.push_back({AHandle, 2});
}

void TkvCADtoDWG::WriteDWGBlocks()
{
  TkvDXFLayout* model = FCADImage ? FCADImage->GetLayout(0) : nullptr;
  FModelBlock = model ? model->GetPaperSpaceBlockIfAny() : nullptr;
  if (!FModelBlock) RaiseError(u"Block is nil");
  TkvDXFLayout* second = GetSecondLayout();
  FPaperBlock = PaperSpaceBlock();
  if (!FPaperBlock) {
    FTempPaperBlock.reset(new TkvDXFBlock());
    FTempPaperBlock->SetName(u"*PAPER_SPACE");
    FTempPaperBlock->GetBlockRecord()->SetHandle(NextHandle());
    FTempPaperBlock->SetHandle(NextHandle());
    FPaperBlock = FTempPaperBlock.get();
  }

  TkvDWGHandleArray entries;
  WriteDWGBlock(FModelBlock, u"*MODEL_SPACE", 0, GetModelSpaceHandle(), entries);
  WriteDWGBlock(FPaperBlock, u"*PAPER_SPACE", second ? second->GetIndex() : -1, GetPaperSpaceHandle(), entries);
  FLayoutBlockHandles.clear();
  if (second) FLayoutBlockHandles[second->GetIndex()] = GetPaperSpaceHandle();
  EnumExportBlocks([this, &entries](TkvDXFEntity* AEntity, const UnicodeString& AName, int ALayoutIndex) {
    auto* block = EntityAs<TkvDXFBlock>(AEntity);
    if (!block && !AEntity && ALayoutIndex > 0) {
      // A paper layout without a block of its own gets an empty one for the save.
      FTempLayoutBlocks.emplace_back(new TkvDXFBlock());
      block = FTempLayoutBlocks.back().get();
      block->SetName(AName);
      block->GetBlockRecord()->SetHandle(NextHandle());
      block->SetHandle(NextHandle());
    }
    if (!block) RaiseError(u"Block is nil");
    TkvDXFBlockRecord* record = block->GetBlockRecord();
    if (record->GetHandle() == 0) {
      record->SetHandle(NextHandle());
      AddEntityWithAddedHandle(record);
    }
    if (ALayoutIndex > 0) FLayoutBlockHandles[ALayoutIndex] = record->GetHandle();
    WriteDWGBlock(block, AName, ALayoutIndex, record->GetHandle(), entries);
  });
  WriteDWGControlObject(kvDWGCodeBlockControl, entries,
                        {{GetModelSpaceHandle(), 3}, {GetPaperSpaceHandle(), 3}});
  FTempPaperBlock.reset();
  FTempLayoutBlocks.clear();
  FPaperBlock = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Text styles.

void TkvCADtoDWG::WriteDWGStyles()
{
  TkvDXFGroup* styles = GetConverter() ? GetConverter()->GetSection(csStyles) : nullptr;
  TkvDWGHandleArray entries;
  auto write = [&](const TkvDXFStyle* AStyle, uint64_t AHandle) {
    const int32_t flags = AStyle ? AStyle->GetFlags() : 0;
    const UnicodeString name =
        AStyle ? ((flags & StyleFlagShapeFile) != 0 ? UnicodeString() : MakeValidName(AStyle->GetName()))
               : UnicodeString(u"STANDARD");
    TkvDWGBits bits;
    WriteDWGObjectHeader(kCodeStyle, bits, const_cast<TkvDXFStyle*>(AStyle), 3, 0, AHandle);
    WriteEntryStart(bits, name, (flags & 0x40) != 0, HasBarSeparator(name));
    bits.WriteBit((flags & StyleFlagShapeFile) != 0);
    bits.WriteBit((flags & StyleFlagVertical) != 0);
    bits.WriteBD(AStyle ? AStyle->GetFixedHeight() : 0.0);
    bits.WriteBD(AStyle ? AStyle->GetWidthFactor() : 1.0);
    bits.WriteBD(AStyle ? AStyle->GetObliqueAngle() * M_PI / 180.0 : 0.0);
    bits.WriteRC(AStyle ? AStyle->GetTextGenFlags() : 0);
    bits.WriteBD(AStyle ? AStyle->GetLastHeightUsed() : 10.0);
    bits.WriteTV(AStyle ? AStyle->GetPrimaryFont() : UnicodeString(u"simplex.shx"), FCodePage, false);
    bits.WriteTV(AStyle ? AStyle->GetBigFont() : UnicodeString(), FCodePage, false);
    FinishObjectRecord(bits, EntryHandles(kvDWGCodeStyleControl, AStyle, true), kCodeStyle, AHandle);
    entries.push_back({AHandle, 2});
  };
  if (!styles || !styles->FindEntByName(u"STANDARD")) write(nullptr, MadeUpEntryHandle(kCodeStyle, u"STANDARD"));
  if (styles)
    for (int i = 0; i < styles->GetCount(); ++i)
      if (auto* style = EntityAs<TkvDXFStyle>(styles->GetEntity(i))) {
        if (style->GetHandle() == 0) throw Exception(u"Handle is invalid");
        write(style, style->GetHandle());
      }
  WriteDWGControlObject(kvDWGCodeStyleControl, entries, {});
}

// ---------------------------------------------------------------------------------------------------------------
// Line types.

void TkvCADtoDWG::WriteDWGLineTypes()
{
  TkvDXFGroup* types = GetConverter() ? GetConverter()->GetSection(csLTypes) : nullptr;
  TkvDWGHandleArray entries;
  uint64_t byBlock = 0, byLayer = 0;
  auto write = [&](TkvDXFEntity* AType, const UnicodeString& AName, uint64_t AHandle) {
    const TkvLines* lines = AType ? AType->GetLines() : nullptr;
    const int count = lines ? std::min(lines->ElementsCount(), 255) : 0;
    UnicodeString pattern;
    double length = 0;
    GetLineTypePattern(AType, lines, pattern, length);
    const TLTypeTextArea area = lines ? LTypeTextArea(*lines, count, FCodePage) : TLTypeTextArea{};
    if (area.Cut > 0) WarnTextCut(WarningLabel(AType));

    TkvDWGBits bits;
    WriteDWGObjectHeader(kCodeLType, bits, AType, 3, 0, AHandle);
    const UnicodeString name = MakeValidName(AName);
    WriteEntryStart(bits, name, false, HasBarSeparator(name));
    bits.WriteTV(pattern, FCodePage, false);
    bits.WriteBD(length);
    bits.WriteRC(65);
    bits.WriteRC(static_cast<uint8_t>(count));
    TkvDWGHandleArray handles = EntryHandles(kvDWGCodeLTypeControl, AType, true);
    for (int i = 0; i < count; ++i) {
      const TkvLTypeElement* element = lines->GetElement(i);
      const bool isText = (element->ComplexType & 2) != 0;
      bits.WriteBD(element->Dash);
      bits.WriteBS(isText ? area.Offsets[size_t(i)] : element->ShapeNumber);
      bits.WriteRD(element->XOffset);
      bits.WriteRD(element->YOffset);
      bits.WriteBD(element->Scale);
      bits.WriteBD(element->Rotation * M_PI / 180.0);
      bits.WriteBS(LineTypeElementKind(*element, AType));
      uint64_t style = 0;
      if (const TkvDXFEntity* s = element->GetStyle()) {
        style = s->GetHandle();
        if (style == 0) throw Exception(u"Handle is invalid");
      }
      handles.push_back({style, 5});
    }
    bits.WriteBytes(area.Bytes.data(), static_cast<int64_t>(area.Bytes.size()));
    FinishObjectRecord(bits, handles, kCodeLType, AHandle);
  };
  if (types)
    for (int i = 0; i < types->GetCount(); ++i) {
      TkvDXFEntity* type = types->GetEntity(i);
      if (!type) continue;
      const UnicodeString upper = UpperCase(type->GetName());
      const bool special = upper == u"BYLAYER" || upper == u"BYBLOCK";
      if (type->GetHandle() == 0) {
        if (!special) throw Exception(u"Handle is invalid");
        type->SetHandle(NextHandle());
      }
      write(type, type->GetName(), type->GetHandle());
      if (upper == u"BYBLOCK")
        byBlock = type->GetHandle();
      else if (upper == u"BYLAYER")
        byLayer = type->GetHandle();
      else
        entries.push_back({type->GetHandle(), 2});
    }
  if (byLayer == 0) {
    byLayer = NextHandle();
    FCreatedElements.AddElement(-1, kCodeLType, 0, nullptr, 0, u"BYLAYER", byLayer);
    write(nullptr, u"BYLAYER", byLayer);
  }
  if (byBlock == 0) {
    byBlock = NextHandle();
    FCreatedElements.AddElement(-1, kCodeLType, 0, nullptr, 0, u"BYBLOCK", byBlock);
    write(nullptr, u"BYBLOCK", byBlock);
  }
  FLTypeControlEntries.clear();
  for (const auto& entry : entries) FLTypeControlEntries.push_back(entry.Handle);
  WriteDWGControlObject(kvDWGCodeLTypeControl, entries, {{byBlock, 3}, {byLayer, 3}});
}

// ---------------------------------------------------------------------------------------------------------------
// Layers.

void TkvCADtoDWG::WriteDWGLayers()
{
  TkvDXFGroup* layers = GetConverter() ? GetConverter()->GetSection(csLayers) : nullptr;
  TkvDWGHandleArray entries;
  const uint64_t continuous = GetTableItemHandle(csLTypes, u"CONTINUOUS");
  auto write = [&](TkvDXFLayer* ALayer, uint64_t AHandle) {
    const UnicodeString name = ALayer ? MakeValidName(ALayer->GetName()) : UnicodeString(u"0");
    TkvDWGBits bits;
    WriteDWGObjectHeader(kCodeLayer, bits, ALayer, 3, 0, AHandle);
    WriteEntryStart(bits, name, ALayer && (ALayer->GetFlags() & 0x40) != 0, HasBarSeparator(name));
    int flags = 0x10;  // plotted
    TkvColorCAD color{acIndexColor, 7, {}};
    if (ALayer) {
      flags = 0;
      if (ALayer->GetFrozen()) flags |= 0x01;
      if (!ALayer->GetVisible()) flags |= 0x02;
      if (ALayer->GetIsFrozenByNewViewPort()) flags |= 0x04;
      if (ALayer->GetLocked()) flags |= 0x08;
      if (ALayer->GetIsPlotting() && !SameText(name, u"DEFPOINTS")) flags |= 0x10;
      flags |= (LineWeightToCode(true, ALayer->GetLineWeight()) & 0x1F) << 5;
      color = ALayer->GetColorCAD();
    } else {
      flags |= (LineWeightToCode(true, LineWeightByLayer) & 0x1F) << 5;
    }
    bits.WriteBS(flags);
    WriteColor(bits, color, ALayer);
    TkvDWGHandleArray handles = EntryHandles(kvDWGCodeLayerControl, ALayer, true);
    handles.push_back({LayerPlotStyleHandle(ALayer), 5});
    uint64_t ltype = continuous;
    if (ALayer)
      if (const TkvDXFEntity* type = ALayer->GetLineType()) ltype = GetTableItemHandle(csLTypes, type->GetName());
    handles.push_back({ltype, 5});
    FinishObjectRecord(bits, handles, kCodeLayer, AHandle);
    entries.push_back({AHandle, 2});
  };
  TkvDXFLayer* zero = layers ? EntityAs<TkvDXFLayer>(layers->FindEntByName(u"0")) : nullptr;
  if (zero) {
    if (zero->GetHandle() == 0) throw Exception(u"Handle is invalid");
    write(zero, zero->GetHandle());
  } else {
    const uint64_t handle = NextHandle();
    FCreatedElements.AddElement(-1, kCodeLayer, 0, nullptr, 0, u"0", handle);
    write(nullptr, handle);
  }
  if (layers)
    for (int i = 0; i < layers->GetCount(); ++i) {
      auto* layer = EntityAs<TkvDXFLayer>(layers->GetEntity(i));
      if (!layer || layer == zero || IsRedlineName(layer->GetName())) continue;
      if (layer->GetHandle() == 0) throw Exception(u"Handle is invalid");
      write(layer, layer->GetHandle());
    }
  WriteDWGControlObject(kvDWGCodeLayerControl, entries, {});
}

// ---------------------------------------------------------------------------------------------------------------
// The viewport configurations.

void TkvCADtoDWG::WriteDWGVPorts()
{
  std::vector<TObjectPtr<TkvDXFVport>> made;
  TkvDWGHandleArray entries;
  for (const TkvVPortToWrite& record : VPortsToWrite(made)) {
    const TkvDXFVport& vport = *record.Values;
    const TkvVportValues& v = vport.GetValues();
    const UnicodeString name = vport.GetName().empty() ? UnicodeString(u"*ACTIVE") : vport.GetName();
    TkvDWGBits bits;
    WriteDWGObjectHeader(kCodeVPort, bits, nullptr, 3, 0, record.Handle, record.Item);
    WriteEntryStart(bits, name, (vport.GetFlags() & 0x40) != 0, HasBarSeparator(name));
    bits.WriteBD(vport.GetViewHeight());
    bits.WriteBD(vport.GetViewHeight() * vport.GetViewAspectRatio());  // the view's width
    bits.Write2RD(vport.GetViewCenterPoint());
    bits.Write3BD(vport.GetViewTarget());
    bits.Write3BD(vport.GetViewDirection());
    bits.WriteBD(vport.GetViewTwistAngle() * M_PI / 180.0);
    bits.WriteBD(v.LensLength);
    bits.WriteBD(v.FrontClip);
    bits.WriteBD(v.BackClip);
    // The view mode: perspective, front clip, back clip and front clip at the eye (the DXF's 16 says it is not),
    // each a bit; UCS follow comes after the corners.
    for (int bit : {1, 2, 4}) bits.WriteBit((v.ViewMode & bit) != 0);
    bits.WriteBit((v.ViewMode & 16) == 0);
    bits.WriteRC(static_cast<uint8_t>(v.RenderMode));
    bits.Write2RD(v.LowerLeft);
    bits.Write2RD(v.UpperRight);
    bits.WriteBit((v.ViewMode & 8) != 0);
    bits.WriteBS(vport.GetCircleZoomPercent());
    bits.WriteBit(v.FastZoom != 0);
    bits.WriteBB(static_cast<uint8_t>(v.UCSIcon & 3));
    bits.WriteBit(v.GridOn != 0);
    bits.Write2RD(v.GridSpacing);
    bits.WriteBit(v.SnapOn != 0);
    bits.WriteBit(v.SnapStyle != 0);
    bits.WriteBS(v.SnapIsoPair);
    bits.WriteBD(v.SnapRotation * M_PI / 180.0);
    bits.Write2RD(v.SnapBase);
    bits.Write2RD(v.SnapSpacing);
    bits.WriteBit(false);
    bits.WriteBit(vport.GetUCSVP());
    bits.Write3BD(vport.GetUCSOrigin());
    bits.Write3BD(vport.GetUCSXDir());
    bits.Write3BD(vport.GetUCSYDir());
    bits.WriteBD(v.Elevation);
    bits.WriteBS(v.OrthoType);
    FinishObjectRecord(bits,
                       {{GetControlObjectHandle(kvDWGCodeVPortControl), 4},
                        {XDictionaryReference(record.Item, record.Handle), 3}, {0, 5}, {0, 5}, {0, 5}},
                       kCodeVPort, record.Handle);
    entries.push_back({record.Handle, 2});
  }
  WriteDWGControlObject(kvDWGCodeVPortControl, entries, {});
}

// ---------------------------------------------------------------------------------------------------------------
// Dimension styles.

void TkvCADtoDWG::WriteDWGDimStyles()
{
  TkvDXFGroup* styles = GetConverter() ? GetConverter()->GetSection(csDimStyles) : nullptr;
  TkvDWGHandleArray entries;
  auto write = [&](const TkvDXFDimensionStyle* AStyle) {
    const uint64_t handle = AStyle->GetHandle();
    if (handle == 0) throw Exception(u"Handle is invalid");
    const TkvDimStyle& d = AStyle->GetDimProps();
    const UnicodeString name = AStyle->GetName();
    TkvDWGBits bits;
    WriteDWGObjectHeader(kCodeDimStyle, bits, nullptr, 3, 0, handle, AStyle);
    WriteEntryStart(bits, name, true, HasBarSeparator(name));
    // A variable beyond the record's fields: the style's value, or its default when the style holds none.
    const auto more = [&d](int ACode) { return DimMoreValue(d, *DimMoreVarOfCode(ACode)); };
    const auto moreInt = [&more](int ACode) { return static_cast<int>(more(ACode)); };
    NoteDimStyleVarLoss(AStyle, d);
    bits.WriteTV(d.Post, FCodePage, false);
    bits.WriteTV(d.APost, FCodePage, false);
    for (double v : {d.Scale, d.Asz, d.Exo, more(43), d.Exe, more(45), more(46), more(47), more(48)}) bits.WriteBD(v);
    for (bool b : {moreInt(71) != 0, moreInt(72) != 0, d.Tih != 0, d.Toh != 0, d.SE1, d.SE2}) bits.WriteBit(b);
    bits.WriteBS(d.Tad);
    bits.WriteBS(moreInt(78));  // DIMZIN
    bits.WriteBS(moreInt(79));  // DIMAZIN
    for (double v : {d.Txt, d.Cen, more(142), d.AltF, d.LFac == 0 ? 1.0 : d.LFac, more(145), more(146), d.Gap,
                     more(148)})
      bits.WriteBD(v);
    bits.WriteBit(d.Alt);
    bits.WriteBS(moreInt(171));  // DIMALTD
    bits.WriteBit(moreInt(172) != 0);  // DIMTOFL
    bits.WriteBit(d.Sah);
    bits.WriteBit(d.Tix != 0);
    bits.WriteBit(moreInt(175) != 0);  // DIMSOXD
    bits.WriteCMC(d.ClrD);
    bits.WriteCMC(d.ClrE);
    bits.WriteCMC(d.ClrT);
    // DIMADEC, DIMDEC, DIMTDEC, DIMALTU, DIMALTTD, DIMAUNIT, DIMFRAC, DIMLUNIT, DIMDSEP, DIMTMOVE, DIMJUST
    for (int v : {moreInt(179), static_cast<int>(d.Dec), moreInt(272), moreInt(273), moreInt(274), moreInt(275),
                  moreInt(276), moreInt(277), moreInt(278), moreInt(279), moreInt(280)})
      bits.WriteBS(v);
    bits.WriteBit(d.SD1);
    bits.WriteBit(d.SD2);
    for (int v : {moreInt(283), moreInt(284), moreInt(285), moreInt(286)}) bits.WriteBS(v);  // DIMTOLJ .. DIMALTTZ
    bits.WriteBit(moreInt(288) != 0);  // DIMUPT
    bits.WriteBS(moreInt(289));        // DIMATFIT
    bits.WriteBS(LineWeightToCode(false, d.LwD));
    bits.WriteBS(LineWeightToCode(false, d.LwE));
    bits.WriteBit(false);
    TkvDWGHandleArray handles = EntryHandles(kvDWGCodeDimStyleControl, AStyle, true);
    const TkvDXFEntity* textStyle = AStyle->GetTextStyle();
    handles.push_back({textStyle ? GetTableItemHandle(csStyles, textStyle->GetName()) : 0, 5});
    // The arrow blocks the slots hold (a user's block as well as a standard one, "_CLOSEDFILLED" too when the
    // drawing names it); none for a slot that holds the default arrow because the drawing named none.
    for (const int slot : {4, 1, 2, 3}) {
      const auto* block = AStyle->IsDefaultArrow(slot) ? nullptr : EntityAs<TkvDXFBlock>(AStyle->GetArrowBlock(slot));
      handles.push_back({block ? GetBlockHandleByName(block->GetName()) : 0, 5});
    }
    FinishObjectRecord(bits, handles, kCodeDimStyle, handle);
    entries.push_back({handle, 2});
  };
  if (!styles || !styles->FindEntByName(u"STANDARD")) {
    const TObjectPtr<TkvDXFDimensionStyle> standard =
        CreateDefaultDimStyle(MadeUpEntryHandle(kCodeDimStyle, u"STANDARD"));
    write(standard.get());
  }
  if (styles)
    for (int i = 0; i < styles->GetCount(); ++i)
      if (auto* style = EntityAs<TkvDXFDimensionStyle>(styles->GetEntity(i))) write(style);
  WriteDWGControlObject(kvDWGCodeDimStyleControl, entries, {});
}

// ---------------------------------------------------------------------------------------------------------------
// Viewport entity headers.

void TkvCADtoDWG::WriteDWGViewportEntityHeaders()
{
  TkvDWGHandleArray entries;
  std::vector<TkvDWGCreatedElement> headers;
  int first = -1;
  const int count = FCreatedElements.CountOfCode(kvDWGCodeVPEntHdr, &first);
  for (int i = first; i >= 0 && i < first + count; ++i) headers.push_back(FCreatedElements.GetElement(i));
  for (const TkvDWGCreatedElement& header : headers) {
    TkvDWGBits bits;
    WriteDWGObjectHeader(kvDWGCodeVPEntHdr, bits, nullptr, 3, 0, header.Handle);
    WriteEntryStart(bits, header.Location == 1 ? UnicodeString(u"1") : UnicodeString(), true, false);
    bits.WriteBit(false);
    FinishObjectRecord(bits, header.Handles, kvDWGCodeVPEntHdr, header.Handle);
    entries.push_back({header.Handle, 2});
  }
  WriteDWGControlObject(kvDWGCodeVPEntHdrControl, entries, {});
}
