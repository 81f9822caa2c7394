// TdwgEntity: the common entity data; TdwgBlock: the BLOCK entity.
#include "dwg-read/DWGEntity.h"

#include "document/DXFConv.h"
#include "foundation/kvFunctionColors.h"

TdwgEntity::TdwgEntity() = default;

uint8_t TdwgEntity::LineSpacingStyle(int32_t AValue, const char16_t* AKind)
{
  if (AValue >= 0 && AValue <= 2) return static_cast<uint8_t>(AValue);
  FReader->FLoadWarnings.push_back(u"the line spacing style " + IntToStr(AValue) + u" of " + AKind + u" " +
                                   IntToHex(FHandle, 1) + u" does not fit its field (0 to 2): read as 1");
  return 1;
}

void TdwgEntity::ReadGraphics(TdwgBitStream& ACursor)
{
  const uint64_t size = FReader->FVersion >= acR2010 ? ACursor.ReadBLL() : static_cast<uint32_t>(ACursor.ReadRL());
  if (size > ACursor.BitsLeft() / 8) RaiseDwgUnexpectedEnd();
  ACursor.Skip(size * 8);
}

void TdwgEntity::ReadEntityData(TdwgBitStream&) {}

void TdwgEntity::ReadData(TdwgBitStream& ACursor)
{
  const TkvDWGVersion version = FReader->FVersion;
  if (ACursor.ReadBit()) ReadGraphics(ACursor);
  if (version <= acR14) SetBitSize(ACursor.ReadRL());
  FMode = ACursor.Read2Bits();
  FReactorsCount = ACursor.ReadBL();
  if (version <= acR14) FLineTypeByLayer = ACursor.ReadBit() != 0;
  FNoLinks = ACursor.ReadBit() != 0;
  if (version >= acR2013) ACursor.Skip(1);
  FColorFlags = static_cast<uint16_t>(ACursor.ReadBS());
  uint32_t transparency = 0;
  FColor = ACursor.ReadENC(FColorFlags, &transparency);
  FTransparencyGiven = (transparency >> 24) != 0;  // not by layer
  FLineTypeScale = ACursor.ReadBD();
  if (version >= acR2000) FStandardLType = ACursor.Read2Bits();
  if (version >= acR2007) {
    FMaterialFlags = ACursor.Read2Bits();
    ACursor.Skip(8);  // shadow flags
  }
  if (version >= acR2000) FPlotStyleFlags = ACursor.Read2Bits();
  if (version >= acR2010) {
    for (int i = 0; i < 3; ++i)
      if (ACursor.ReadBit()) {
        (void)ReadHandle();  // a visual style
        FVisualStyleGiven = true;
      }
  }
  FVisibility = ACursor.ReadBS() != 1;
  if (version >= acR2000) SetLineWeightByIndex(ACursor.ReadRC());
  ReadEntityData(ACursor);
  if (!FCorrectData) return;

  ReadOwnerHandles(ACursor);
  if (version <= acR14) {
    FLayer = ReadHandle();
    if (!FLineTypeByLayer) FLType = ReadHandle();
  }
  if (!FNoLinks) {
    if (version < acR2004) (void)ReadHandle();  // the previous entity
    FSibling = ReadHandle();
  } else {
    FSibling = FHandle + 1;
  }
  if (FColorFlags & 0x4000) FDbColor = ReadHandle();
  if (version >= acR2000) {
    FLayer = ReadHandle();
    if (FStandardLType == 3) FLType = ReadHandle();
  }
  if (FPlotStyleFlags == 3) (void)ReadHandle();
  if (FMaterialFlags == 3) (void)ReadHandle();
}

void TdwgEntity::ReadOwnerHandles(TdwgBitStream&)
{
  if (FMode == 0) FOwner = ReadHandle();
  ReadReactorsAndXDict();
}

void TdwgEntity::ResolveOwner(TdwgReader& AReader)
{
  if (FMode == 0)
    FOwnerObject = ObjectByHandle(FOwner);
  else if (FMode == 1)
    FOwnerObject = AReader.PaperBlock();
  else
    FOwnerObject = AReader.ModelBlock();
}

void TdwgEntity::ApplyToModel(TdwgReader& AReader)
{
  TdwgObject::ApplyToModel(AReader);
  TkvDXFEntity* model = FEntity;
  if (!model) return;
  model->SetLineWeight(FLineWeight);
  if (CachedCast<TkvDXFVertex>(model)) AReader.FVertexLineWeights[model] = FLineWeight;
  model->SetVisibility(FVisibility);
  model->SetLineTypeScale(FLineTypeScale);
  TkvDXFEntity* lineType = nullptr;
  switch (FStandardLType) {
    case 1: lineType = AReader.LineTypeByIndex(-2); break;
    case 2: lineType = AReader.LineTypeByIndex(0); break;
    case 3: lineType = AReader.ObjectOfClass(TkvDXFLineType::StaticClass(), FLType); break;
    default:
      lineType = FLType != 0 ? AReader.ObjectOfClass(TkvDXFLineType::StaticClass(), FLType)
                             : AReader.LineTypeByIndex(-1);
      break;
  }
  SetLType(model, lineType);
  model->SetLayer(AReader.ObjectOfClass(TkvDXFLayer::StaticClass(), FLayer));
  const TkvDXFEntity* bookColor = FDbColor != 0 ? AReader.ObjectOfClass(nullptr, FDbColor) : nullptr;
  if (bookColor) {
    // The colour of the book, with the index colour the entity gives beside it.
    TkvColorCAD color = bookColor->GetColorCAD();
    if (IsTrueColor(color) && FColor.Active == acIndexColor && FColor.Color >= 1 && FColor.Color <= 255)
      color.Index = static_cast<uint8_t>(FColor.Color);
    model->SetColorCAD(color);
  } else {
    model->SetColorCAD(FColor);
  }
  // The model holds no transparency: what the file gave of it is counted as left out.
  if (FTransparencyGiven) AReader.FLeftOut.NoteValue(lvTransparency);
  // Nor materials, plot styles or visual styles: an entity that names one of its own (flags 3) loses it.
  if (FMaterialFlags == 3) AReader.FLeftOut.NoteValue(lvMaterial);
  if (FPlotStyleFlags == 3) AReader.FLeftOut.NoteValue(lvPlotStyle);
  if (FVisualStyleGiven) AReader.FLeftOut.NoteValue(lvVisualStyle);
  // A later release that saves an older file keeps there what the file's own fields cannot hold.
  ApplyEntityRoundTripData(model, AReader.FVersion);
}

// ---------------------------------------------------------------------------------------------------------------
// TdwgBlock.

void TdwgBlock::ReadEntityData(TdwgBitStream&) { FName = ReadText(); }

TkvDXFEntity* TdwgBlock::GetOwnerGroup(TdwgReader& AReader) { return AReader.FConverter->GetSection(csBlocks); }

int TdwgBlock::AddToOwner(TkvDXFEntity* AGroup)
{
  if (!FOwnerObject || !FEntity || !AGroup) return -1;
  // A block the group owns is in it; one it does not own is found by its name (a block of the same name stands for
  // it), without a search of the whole group for every block.
  if (FEntity->GetOwner() == AGroup) return AGroup->IndexOfEntity(FEntity);
  if (TkvDXFEntity* same = AGroup->FindEntByName(FEntity->GetName())) return AGroup->IndexOfEntity(same);
  return AGroup->AddEntity(FEntity);
}
