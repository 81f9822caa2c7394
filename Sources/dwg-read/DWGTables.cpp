// The control objects, the TABLES section's reader object, the common part of table entries and block records.
#include "dwg-read/DWGTables.h"

#include <algorithm>

#include "document/DXFConv.h"
#include "foundation/ExtData.h"
#include "dwg-read/DWGObjectTypes.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvTextStyles.h"

namespace {

constexpr int DwgBlockType = 4;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Controls.

TkvDXFEntity* TdwgCustomControl::GetOwnerGroup(TdwgReader& AReader) { return AReader.FConverter->GetSection(csTables); }

void TdwgCustomControl::ResolveOwner(TdwgReader& AReader) { FOwnerObject = AReader.FConverter->GetSection(csTables); }

TdwgCustomControl::~TdwgCustomControl()
{
  if (FOpen && FReader) FReader->CloseControl(this);
}

bool TdwgCustomControl::InstallTable(int ASection, const UnicodeString& AName)
{
  TkvDXFConverter* document = FReader->FConverter;
  if (!FOpen) {
    FReader->OpenControl(this);
    FOpen = true;
  }
  TkvDXFEntity* table = FEntity;
  if (!table) return true;
  const bool documentSection = ASection >= 0 && ASection < ConvSectionCount;
  const auto section = static_cast<TConvSection>(documentSection ? ASection : 0);
  TkvDXFGroup* old = documentSection ? document->GetSection(section) : nullptr;
  if (old && old != table && FReader->IsTableOfOpenControl(old)) {
    FReader->FLoadWarnings.push_back(u"the " + FReader->ObjectKindName(FStoredType) + u" with handle " +
                                     IntToHex(FHandle, 1) + u" is a second control of the " + AName +
                                     u" table, met while the first one was read: it was left out");
    return false;
  }
  table->SetName(AName);
  table->SetConverter(document);
  if (!documentSection) return true;
  if (old && old != table) {
    // The table may be another control's that the map holds: its elements are cleared as it goes.
    if (TkvDXFEntity* owner = old->GetOwner()) owner->RemoveEntity(old);
    document->SetSection(section, nullptr);
    FReader->DropModelObject(-1, old);
  }
  if (auto* group = dynamic_cast<TkvDXFGroup*>(table)) document->SetSection(section, group);
  return true;
}

void TdwgCustomControl::AddChild(uint64_t AHandle)
{
  if (AHandle == 0) return;
  if (!FChildren) NewChildren();
  if (ChildPosition(AHandle) < 0) FChildren->Add(static_cast<int64_t>(AHandle));
}

void TdwgCustomControl::ReadChildHandles(TdwgBitStream&, int)
{
  if (FSubEnts <= 0) return;
  if (!FPHnds) RaiseDwgUnexpectedEnd();
  FPHnds->RequireCount(FSubEnts, 8);
  if (!FChildren) NewChildren();
  FChildren->SetCapacity(FSubEnts);
  for (int i = 0; i < FSubEnts; ++i) {
    const TkvDWGHandle h = ReadHandleWithCode();
    if (h.Code == 2) FChildren->Add(static_cast<int64_t>(h.Handle));
  }
}

void TdwgCustomControl::ReadControl(TdwgBitStream& ACursor)
{
  ReadObjectCommon(ACursor);
  FSubEnts = ACursor.ReadBL();
  ReadOwnerHandles(ACursor);
  ReadChildHandles(ACursor, 0);
}

void TdwgCustomControl::ReadData(TdwgBitStream& ACursor)
{
  if (!InstallTable(TableSection(), TableName())) {
    ClearCorrectData();
    return;
  }
  ReadControl(ACursor);
  ReadControlHandles(ACursor);
}

bool TdwgCustomControl::StandInForLeftOut(TdwgReader& AReader)
{
  if (!FEntity || !InstallTable(TableSection(), TableName())) return false;
  // Every control's record type is the one after its own.
  NewChildren();
  for (const uint64_t handle : AReader.HandlesOfType(FStoredType + 1)) AddChild(handle);
  FOwner = 0;
  FOwnerObject = nullptr;
  if (AReader.NamedLastLeftOut())
    AReader.FLoadWarnings.push_back(u"the " + UnicodeString(TableName()) +
                                    u" table holds the records of its kind the file's object map holds (" +
                                    IntToStr(GetChildCount()) + u"), in place of those its control (handle " +
                                    IntToHex(FHandle, 1) + u") lists");
  return true;
}

void TdwgBlockControl::ReadControlHandles(TdwgBitStream&)
{
  FModel = ReadHandle();
  FPaper = ReadHandle();
  // The header's handles name the reader's own space records; where the header's was damaged (and not used) the
  // control's stands in, when it names a block record. So it does where the header variables fail their CRC check
  // and name another record than the control: the control's record is the space's.
  TdwgReader& reader = *FReader;
  const struct {
    uint64_t& Handle;
    TkvDXFBlock* Block;
    uint64_t Other;
    const char16_t* Name;
  } spaces[] = {{FModel, reader.ModelBlock(), FPaper, u"model"}, {FPaper, reader.PaperBlock(), FModel, u"paper"}};
  for (const auto& space : spaces) {
    if (!space.Block) continue;
    TkvDXFEntity* record = space.Block->GetBlockRecord();
    const uint64_t given = record->GetHandle();
    if (space.Handle == 0) {
      space.Handle = given;
      continue;
    }
    if (given == space.Handle || space.Handle == space.Other || (given != 0 && !reader.FHeaderVariablesDamaged) ||
        reader.MapTypeOf(space.Handle) != DwgBlockRecordType)
      continue;
    record->SetHandle(space.Handle);
    if (given != 0)
      reader.FLoadWarnings.push_back(u"the header variables name the object with handle " + IntToHex(given, 1) +
                                     u" as the " + space.Name + u" space's block record, which the block table's "
                                     u"control does not: they are damaged, and the block record with handle " +
                                     IntToHex(space.Handle, 1) + u", which the control names, was taken instead");
  }
  AddChild(FModel);
  AddChild(FPaper);
}

void TdwgBlockControl::CreateObjectReader(int AType, std::unique_ptr<TdwgObject>& AObject, uint64_t AHandle)
{
  TdwgCustomControl::CreateObjectReader(AType, AObject, AHandle);
  if (!AObject || AHandle == 0) return;
  for (TkvDXFBlock* space : {FReader->ModelBlock(), FReader->PaperBlock()}) {
    if (!space || space->GetBlockRecord()->GetHandle() != AHandle) continue;
    TkvDXFEntity* own = space->GetBlockRecord();
    if (AObject->FEntity == own) return;
    if (!dynamic_cast<TkvDXFBlockRecord*>(AObject->FEntity)) return;
    // The record made from the type table goes, with the block it made.
    FreeObject(AObject->FEntity);
    AObject->FEntity = own;
    return;
  }
}

void TdwgLTControl::ReadControlHandles(TdwgBitStream&)
{
  FReader->FLTypeEntries.clear();
  for (int i = 0; FChildren && i < FChildren->Count(); ++i)
    FReader->FLTypeEntries.push_back(static_cast<uint64_t>((*FChildren)[i]));
  FByBlock = ReadHandle();
  FByLayer = ReadHandle();
  // The header's CONTINUOUS, which a damaged header may give as another object's handle.
  if (FReader->MapTypeOf(FReader->FLTContinious) == DwgLineTypeType) AddChild(FReader->FLTContinious);
  AddChild(FByBlock);
  AddChild(FByLayer);
}

void TdwgLTControl::ApplyToModel(TdwgReader& AReader)
{
  TdwgCustomControl::ApplyToModel(AReader);
  auto* table = dynamic_cast<TkvDXFGroup*>(FEntity);
  if (!table) return;
  SortGroupEntitiesByHandle(table);
  // BYBLOCK, BYLAYER and CONTINUOUS lead in this order; the others keep their order by handle.
  const uint64_t continuous = AReader.FLTContinious, byLayer = FByLayer, byBlock = FByBlock;
  auto rank = [&](const TkvDXFEntity* E) {
    const uint64_t h = E->GetHandle();
    if (h != 0 && h == byBlock) return 0;
    if (h != 0 && h == byLayer) return 1;
    if (h != 0 && h == continuous) return 2;
    return 3;
  };
  StableSortGroupEntities(table, [&](const TkvDXFEntity* A, const TkvDXFEntity* B) { return rank(A) < rank(B); });
}

void OrderLayerTable(TkvDXFConverter& ADocument)
{
  TkvDXFGroup* table = ADocument.GetSection(csLayers);
  if (!table) return;
  SortGroupEntitiesByHandle(table);
  TkvDXFEntity* zero = nullptr;
  for (TkvDXFEntity* layer : *table)
    if (layer->GetName() == u"0") {
      zero = layer;
      break;
    }
  if (zero) {
    StableSortGroupEntities(table, [zero](const TkvDXFEntity* A, const TkvDXFEntity* B) { return A == zero && B != zero; });
    return;
  }
  TObjectPtr<TkvDXFLayer> layer(new TkvDXFLayer());
  TkvDXFConverter::SetLayerNameChecked(layer.get(), u"0");
  ADocument.DoCreate(layer.get());
  layer->SetConverter(&ADocument);
  ADocument.AssignEntityHandle(layer.get());
  if (table->InsertEntity(0, layer.get())) layer.release();
}

void TdwgStyleControl::ApplyToModel(TdwgReader& AReader)
{
  TdwgCustomControl::ApplyToModel(AReader);
  auto* table = dynamic_cast<TkvDXFGroup*>(FEntity);
  if (!table) return;
  for (int i = 0; i < table->GetCount(); ++i) {
    auto* style = EntityAs<TkvDXFStyle>(table->GetEntity(i));
    if (!style) continue;
    const UnicodeString font = style->GetPrimaryFontName();
    if (!font.empty()) AReader.FStylesByFont.AddObject(font, style);
    if (!style->GetFontName().empty()) AReader.FStylesByFont.AddObject(style->GetFontName(), style);
    // A style of a shape file has no name; any other style without one is named once the read is over (a load
    // warning, RepairTableEntryNames).
    if (!style->GetName().empty() || !(style->GetFlags() & StyleFlagShapeFile)) continue;
    style->SetName(FirstFreeName(u"SHAPE", 0, [table](const UnicodeString& AName) {
      return table->FindEntByName(AName) != nullptr;
    }));
  }
}

void TdwgAppIDControl::ApplyToModel(TdwgReader& AReader)
{
  TdwgCustomControl::ApplyToModel(AReader);
  if (!FEntity) return;
  auto take = [&](const UnicodeString& AName, uint64_t& AField) {
    if (AName.empty()) return;
    if (const TkvDXFEntity* entry = FEntity->FindEntByName(AName)) AField = entry->GetHandle();
  };
  take(u"ACAD", AReader.FACADAppID);
  take(OwnAppIDName(), AReader.FAppID);
  take(u"AcadAnnotative", AReader.FAnnotativeAppID);
}

void TdwgDimStyleControl::ReadData(TdwgBitStream& ACursor)
{
  if (FReader->FVersion >= acR2007) {
    TdwgCustomControl::ReadData(ACursor);
    return;
  }
  if (!InstallTable(TableSection(), TableName())) {
    ClearCorrectData();
    return;
  }
  ReadObjectCommon(ACursor);
  int left = ACursor.ReadBL();
  FSubEnts = left;
  // From R2000 the number of the handles of code 5 that end the list follows (a byte the run does not need: it ends
  // at the first of them).
  if (FReader->FVersion >= acR2000) ACursor.Skip(8);
  // The handle data may end before the count is reached: the run stops there with the entries read.
  auto more = [&] { return FPHnds->BitsLeft() >= 8; };
  int code = 0;
  if (FReader->FVersion >= acR2004) {
    // From R2004 the reactors are counted and the X-dictionary handle is there only when the common data says so.
    ReadOwnerHandles(ACursor);
    while (left > 0 && code != 5 && more()) {
      const TkvDWGHandle h = ReadHandleWithCode();
      code = h.Code;
      if (code == 2) {
        AddChild(h.Handle);
        --left;
      }
    }
    return;
  }
  (void)ReadHandle();
  (void)ReadHandle();
  while (left > 0 && more()) {
    const TkvDWGHandle h = ReadHandleWithCode();
    code = h.Code;
    if (code == 2) {
      AddChild(h.Handle);
      --left;
    } else if (code == 4) {
      FReactors.Add(static_cast<int64_t>(h.Handle));
    }
    if (code == 3 || code == 5) break;
  }
  while (left > 0 && code != 5 && more()) {
    const TkvDWGHandle h = ReadHandleWithCode();
    if (h.Code == 2) {
      AddChild(h.Handle);
      --left;
    }
  }
}

TkvDXFEntity* TdwgTables::GetOwnerGroup(TdwgReader& AReader) { return AReader.FConverter->GetMain(); }

// ---------------------------------------------------------------------------------------------------------------
// Table entries.

void TdwgTableItem::ReadData(TdwgBitStream& ACursor) { ReadTableEntryCommon(ACursor, FFlags, FEntryName); }

void TdwgTableItem::ReadOwnerHandles(TdwgBitStream& ACursor)
{
  TdwgObject::ReadOwnerHandles(ACursor);
  (void)ReadHandle();  // the external-reference block
}

TkvDXFEntity* TdwgTableItem::GetOwnerGroup(TdwgReader& AReader)
{
  if (FOwnerObject) return FOwnerObject;
  const int section = FallbackSection();
  if (section < 0) return nullptr;
  return AReader.FConverter->GetSection(static_cast<TConvSection>(section));
}

// ---------------------------------------------------------------------------------------------------------------
// Block records.

TdwgBlockRecord::TdwgBlockRecord() : FBlock(std::make_unique<TdwgBlock>()) {}

TdwgBlockRecord::~TdwgBlockRecord() = default;

void TdwgBlockRecord::SettleName()
{
  TdwgReader& reader = *FReader;
  int position = -1;
  const bool listed = reader.BlockRecords().IndexOfChild(position, FHandle);
  const bool anonymous = (FFlags & BlockFlagAnonymous) || FEntryName == u"*D" || FEntryName == u"*E";
  if (anonymous) {
    if (listed) FEntryName += IntToStr(position);
    FFlags |= BlockFlagAnonymous;
  } else if (const int space = LayoutBlockIndex(FEntryName); space == 0 || space == 1) {
    // The record of the reader's paper-space block (or model-space block, when it was not loaded through the block
    // control) is the reader's own; another record of that name is numbered like an anonymous one.
    TkvDXFBlock* own = space == 0 ? reader.ModelBlock() : reader.PaperBlock();
    if (own && own->GetBlockRecord()->GetHandle() == FHandle) {
      TkvDXFEntity* ownRecord = own->GetBlockRecord();
      if (FEntity != ownRecord) {
        // The reader's own record stands for this object from now on, in the map as well.
        TkvDXFEntity* made = FEntity;
        FEntity = ownRecord;
        FEntity->SetHandle(FHandle);
        // A damaged map may hold the handle more than once (sorted, so side by side): every element that holds the
        // object made for this record takes the reader's own, so none keeps the freed one.
        TkvObjectsMap& map = reader.FObjMap;
        int first = map.IndexOfHandle(FHandle);
        while (first > 0 && map.GetMapElement(first - 1).Handle == FHandle) --first;
        for (int i = first; i >= 0 && i <= map.Count() && map.GetMapElement(i).Handle == FHandle; ++i)
          if (map.GetMapElement(i).Obj == made) map.SetObject(i, FEntity);
        FreeObject(made);
      }
    } else if (listed && space == 1) {
      FEntryName += IntToStr(position);
    }
  }
  auto* record = dynamic_cast<TkvDXFBlockRecord*>(FEntity);
  if (!record) return;
  FBlock->FEntity = record->GetBlock();
  record->SetName(FEntryName);
}

void TdwgBlockRecord::ReadData(TdwgBitStream& ACursor)
{
  const TkvDWGVersion version = FReader->FVersion;
  TdwgTableItem::ReadData(ACursor);
  if (ACursor.ReadBit()) FFlags |= BlockFlagAnonymous;
  if (ACursor.ReadBit()) FFlags |= BlockFlagHasAttributes;
  if (ACursor.ReadBit()) FFlags |= BlockFlagXref;
  if (ACursor.ReadBit()) FFlags |= BlockFlagXrefOverlay;
  SettleName();
  auto* record = dynamic_cast<TkvDXFBlockRecord*>(FEntity);
  TkvDXFBlock* block = record ? record->GetBlock() : nullptr;
  if (version >= acR2000) ACursor.Skip(1);  // loaded
  if (version >= acR2004 && !(FFlags & (BlockFlagXref | BlockFlagXrefOverlay))) FSubEnts = ACursor.ReadBL();
  const TFPoint base = ACursor.Read3BD();
  const UnicodeString path = ReadText();
  if (block) {
    block->SetOffset(base);
    block->SetXrefPath(path);
  }
  if (version >= acR2000) {
    // One non-zero byte per insert, up to a zero byte; the object's end ends them too.
    FInsertCount = 0;
    while (ACursor.BitsLeft() >= 8 && ACursor.ReadRC() != 0) ++FInsertCount;
    const UnicodeString description = ReadText();
    if (block) block->SetDescription(description);
    const int32_t preview = ACursor.ReadBL();
    if (preview < 0 || static_cast<uint64_t>(preview) > ACursor.BitsLeft() / 8) RaiseDwgUnexpectedEnd();
    ACursor.Skip(uint64_t(preview) * 8);
  }
  if (version >= acR2007) {
    const int16_t units = ACursor.ReadBS();
    // The units a header gives beyond those DXF names (0 to 24) are none.
    if (block) block->SetInsertUnits(units >= 0 && units <= 24 ? units : 0);
    const bool explodable = ACursor.ReadBit() != 0;
    const uint8_t scaling = ACursor.ReadRC();
    if (block) {
      block->SetExplodable(explodable);
      block->SetUniformScaling(scaling != 0);
    }
  }
  ReadOwnerHandles(ACursor);
  FBlock->FHandle = ReadHandle();
  ReadChildHandles(ACursor, FFlags);
  FBlockEnd = ReadHandle();
  if (version >= acR2000) {
    FPHnds->RequireCount(FInsertCount, 8);
    // The block's inserts: the authoring program's index of them, which DXF gives as the record's {BLKREFS group.
    TObjectPtr<TkvCADExtendedData> references;
    for (int i = 0; i < FInsertCount; ++i) {
      const uint64_t insert = ReadHandle();
      // (A null entry stands as the file gives it: the authoring program's DXF of the drawing gives it too.)
      if (!record) continue;
      if (!references) {
        references.reset(new TkvCADExtendedData());
        references->AddString(102, u"BLKREFS", 102);
      }
      references->AddInt64(331, static_cast<int64_t>(insert), 1005);
    }
    if (references && !record->GetAppData()) record->SetAppData(std::move(references));
    FLayout = ReadHandle();
    if (FLayout != 0) FReader->FRecordLayouts[FHandle] = FLayout;
  }
  // The entry's referenced bit (64) is no flag of a block: for a block it says an external reference is resolved
  // and referenced, which only an external reference's block may say.
  if (!(FFlags & (BlockFlagXref | BlockFlagXrefOverlay))) FFlags &= ~BlockFlagXrefReferenced;
  if (block) block->SetFlags(FFlags);
}

void TdwgBlockRecord::LoadChildren(TdwgReader& AReader)
{
  if (AReader.LoadDepth() > DwgDeferChildrenDepth)
    AReader.DeferChildren(*this);
  else
    TdwgTableItem::LoadChildren(AReader);
}

void TdwgBlockRecord::ApplyToModel(TdwgReader& AReader)
{
  TdwgTableItem::ApplyToModel(AReader);
  TdwgBlock& blockReader = *FBlock;
  blockReader.FReader = &AReader;
  if (!blockReader.FEntity || blockReader.FHandle == 0) return;
  const int index = AReader.FObjMap.IndexOfHandle(blockReader.FHandle);
  if (index < 0 || AReader.FObjMap.GetObjectLoaded(index)) return;
  const TdwgMapElementList element = AReader.FObjMap.GetMapElement(index);
  // Only a BLOCK entity is read into the block.
  TdwgObjectFrame frame;
  if (!AReader.ReadObjectFrameOf(element.Location, blockReader.FHandle, frame)) return;
  if (ResolveObjectType(frame.Type) != DwgBlockType) return;
  const TdwgLoadDepthGuard depth(AReader);
  // The block belongs to its record: whatever the BLOCK entity's read gives, the block is not freed here (the
  // record puts it into BLOCKS when it is filed).
  if (!ReadObjectAt(element.Location, blockReader, index)) return;
  blockReader.ApplyToModel(AReader);
  if (TkvDXFEntity* group = blockReader.GetOwnerGroup(AReader)) blockReader.AddToOwner(group);
}

namespace {

// The BLOCK entities of the map by their owner, read once for the reader (their names and owner handles).
void FindBlockEntities(TdwgReader& AReader, TdwgObject& AHost)
{
  if (AReader.FBlockEntitiesFound) return;
  AReader.FBlockEntitiesFound = true;
  for (const uint64_t handle : AReader.HandlesOfType(DwgBlockType)) {
    const int index = AReader.FObjMap.IndexOfHandle(handle);
    if (index < 0) continue;
    TdwgBlock probe;
    probe.FReader = &AReader;
    probe.FHandle = handle;
    probe.FProbe = true;
    if (!AHost.ReadObjectAt(AReader.FObjMap.GetMapElement(index).Location, probe, -1)) continue;
    if (probe.FMode == 0 && probe.FOwner != 0) AReader.FBlockEntities.try_emplace(probe.FOwner, handle, probe.FName);
  }
}

}  // namespace

bool TdwgBlockRecord::StandInForLeftOut(TdwgReader& AReader)
{
  auto* record = dynamic_cast<TkvDXFBlockRecord*>(FEntity);
  if (!record) return false;
  bool own = false;
  for (TkvDXFBlock* space : {AReader.ModelBlock(), AReader.PaperBlock()})
    if (space && space->GetBlockRecord() == record) own = true;
  FindBlockEntities(AReader, *this);
  const auto found = AReader.FBlockEntities.find(FHandle);
  const bool named = found != AReader.FBlockEntities.end() && !found->second.second.empty();
  if (!own && !named) return false;
  // What the record's data gave before it failed is not trusted: the block holds the entities that name the record
  // as their owner (the map's walk files them), its BLOCK entity and its name.
  FOwner = 0;
  FOwnerObject = nullptr;
  FReactors.Clear();
  FXDict = 0;
  FChildren.reset();
  FFirstChildHandle = FLastChildHandle = 0;
  FBlockEnd = FLayout = 0;
  FInsertCount = 0;
  FBlock->FHandle = named ? found->second.first : 0;
  if (!own) {
    FEntryName = found->second.second;
    FFlags = FEntryName.starts_with(u"*") && LayoutBlockIndex(FEntryName) < 0 ? BlockFlagAnonymous : 0;
    SettleName();
    record = dynamic_cast<TkvDXFBlockRecord*>(FEntity);
  }
  TkvDXFBlock* block = record ? record->GetBlock() : nullptr;
  if (!block) return false;
  FBlock->FEntity = block;
  AReader.FRecordsWithoutChain.insert(FEntity);
  block->SetOffset(TFPoint{0, 0, 0});
  block->SetXrefPath(UnicodeString());
  if (!own) block->SetFlags(FFlags);
  if (AReader.NamedLastLeftOut())
    AReader.FLoadWarnings.push_back(u"the block \"" + block->GetName() + u"\" of the BLOCK_RECORD with handle " +
                                    IntToHex(FHandle, 1) + u", which could not be read, was kept" +
                                    (named ? u" as its BLOCK entity gives it" : u"") + u", with base point (0,0,0)");
  return true;
}

int TdwgBlockRecord::AddToOwner(TkvDXFEntity* AGroup)
{
  const int index = AGroup->IndexOfEntity(FEntity);
  if (index >= 0) return index;
  return AGroup->AddEntity(FEntity);
}
