// The tolerance entity.
#include "entities/DXFConvTolerances.h"

#include <cmath>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvLinks.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionColors.h"
#include "text/DXFConvTextStyles.h"

// Lays out a tolerance's text as framed cells in the entity's own block and lets a dimension style
// supply what the entity itself lacks. ResolveLinks swaps a placeholder style for the real one and
// has to come before Loaded, which can take a text style and height only from a real dimension
// style. Loaded then runs the inherited step under a temporary height and insertion point, and
// BuildTextBlock sizes its cells from the height in force at that moment.
KV_IMPLEMENT_CLASS(TkvDXFTolerance, TkvDXFMText)

TkvDXFTolerance::TkvDXFTolerance() : FDimlineColor{acIndexColor, 256, {}}, FDimStyleItem(new TkvTableItem()) {}

TkvDXFTolerance::~TkvDXFTolerance() = default;

TkvDXFEntity* TkvDXFTolerance::GetDimStyle() const { return FDimStyleItem ? FDimStyleItem->GetItem() : nullptr; }

void TkvDXFTolerance::SetDimStyle(TkvDXFEntity* AValue)
{
  // FreeOwnedParts drops the holder, so a style set after that is ignored and GetDimStyle answers
  // null.
  if (FDimStyleItem) FDimStyleItem->SetItem(AValue);
}

double TkvDXFTolerance::GetGAP() const
{
  if (FGAP) return *FGAP;
  const auto* style = EntityAs<TkvDXFDimensionStyle>(GetDimStyle());
  return style ? style->GetTextOffset() : 0;
}

void TkvDXFTolerance::SetGAP(double AValue)
{
  // An own gap of zero cannot be stored: setting 1e-7 removes the gap, and GetGAP goes back to the
  // style's text offset.
  if (std::fabs(AValue) <= 1e-6)
    FGAP.reset();
  else
    FGAP = AValue;
}

bool TkvDXFTolerance::BeginExtDataBlock(TkvCADExtendedData& AData)
{
  AddDimStyleExtDataBegin(AData);
  return true;
}

void TkvDXFTolerance::EndExtDataBlock(TkvCADExtendedData& AData) { AddDimStyleExtDataEnd(AData); }

bool TkvDXFTolerance::GetExtData(TkvCADExtendedData& AData) const
{
  AddDimStyleExtDataBegin(AData);
  AData.AddInt16(1070, 176, 1070);
  AData.AddInt16(1070, static_cast<int16_t>(ColorCADToIndex(FDimlineColor)), 1070);
  const TkvDXFEntity* textStyle = GetStyle();
  // A text style is written by its handle, so an unresolved placeholder or a style with handle 0
  // leaves out the whole 340 pair.
  if (textStyle && !IsLinkObject(textStyle) && textStyle->GetHandle() != 0) {
    AData.AddInt16(1070, 340, 1070);
    AData.AddInt64(1005, static_cast<int64_t>(textStyle->GetHandle()), 1005);
  }
  AData.AddInt16(1070, 40, 1070);
  AData.AddDouble(1040, FDimScaleOverall, 1040);
  AData.AddInt16(1070, 140, 1070);
  AData.AddDouble(1040, GetHeight(), 1040);
  AddDimStyleExtDataEnd(AData);
  return AData.DataCount() > 0;
}

void TkvDXFTolerance::Loaded(TkvDXFConverter* AConverter)
{
  if (!GetDimStyle() && AConverter) SetDimStyle(AConverter->DimensionStyleByName(u"STANDARD"));
  // Taken after the default is set, so that a style found just above also supplies the text style
  // and height below.
  const auto* style = EntityAs<TkvDXFDimensionStyle>(GetDimStyle());
  if (!GetStyle()) {
    TkvDXFEntity* textStyle = style ? style->GetTextStyle() : nullptr;
    if (!textStyle && AConverter) textStyle = AConverter->StyleByName(u"STANDARD");
    SetStyle(textStyle);
  }
  // This comes before the height is saved for restoring, so the style's height stays with the
  // entity while the scaled one does not.
  if (GetHeight() == 0 && style) SetHeight(style->GetTextHeight());

  // The text is laid out at the scaled height from a point raised by it; the stored height and point come back
  // afterwards, also when a step raises.
  struct TRestore {
    TkvDXFTolerance* Tolerance;
    double Height;
    TFPoint Point;
    ~TRestore()
    {
      Tolerance->SetHeight(Height);
      Tolerance->FPoint = Point;
    }
  } restore{this, GetHeight(), FPoint};
  // With height 2.5, scale 2 and Y 10, the inherited step sees height 5 and Y 15; afterwards the
  // entity has 2.5 and 10 again.
  const double scaled = restore.Height * FDimScaleOverall;
  SetHeight(scaled);
  FPoint.Y += scaled;
  TkvDXFMText::Loaded(AConverter);
}

bool TkvDXFTolerance::BuildTextBlock(TkvDXFConverter* AConverter, TkvCellEntities* ACells, double ACellSize,
                                     const TkvColorCAD& ACellColor)
{
  if (ACells) return TkvDXFMText::BuildTextBlock(AConverter, ACells, ACellSize, ACellColor);
  // Frames are laid out as from R2000 on: a document of version R14 takes that version for the call.
  struct TVersionRestore {
    // Null means the version was not changed and there is nothing to put back.
    TkvHeadVarStruct* Header = nullptr;
    uint8_t Saved = 0;
    ~TVersionRestore()
    {
      if (Header) Header->Version = Saved;
    }
  } version;
  if (AConverter && AConverter->HeadVarStruct().Version == acR14) {
    version.Header = &AConverter->HeadVarStructRef();
    version.Saved = version.Header->Version;
    version.Header->Version = acR2000;
  }
  TkvCellEntities cells;
  // The list passed here is not null, so the inherited builder works in cell mode and leaves the
  // entities to this method.
  const bool built = TkvDXFMText::BuildTextBlock(AConverter, &cells, 2 * GetHeight(), FDimlineColor);
  TkvDXFBlock* block = GetBlock();
  // An entity is released only once the block has accepted it; one that is refused, or has no
  // block to go to, stays owned by the local list and goes with it.
  for (TObjectPtr<TkvDXFEntity>& entity : cells)
    if (block && block->AddEntity(entity.get()) >= 0) entity.release();
  return built;
}

void TkvDXFTolerance::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFMText::ResolveLinks(AConverter);
  if (!AConverter || !FDimStyleItem || !FDimStyleItem->IsLink()) return;
  // The cast relies on the IsLink check above. If the table has no matching dimension style, the
  // style becomes null and Loaded can fall back to the document's default.
  auto* link = static_cast<TkvLinkObject*>(FDimStyleItem->GetItem());
  SetDimStyle(EntityAs<TkvDXFDimensionStyle>(link->GetObject(AConverter->GetSection(csDimStyles))));
}

void TkvDXFTolerance::AssignEntity(const TkvDXFEntity* ASource)
{
  if (ASource == this) return;
  TkvDXFMText::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFTolerance*>(ASource);
  if (!source) return;
  FDimlineColor = source->FDimlineColor;
  FDimScaleOverall = source->FDimScaleOverall;
  SetDimStyle(source->GetDimStyle());
  FGAP = source->FGAP;
}

void TkvDXFTolerance::ReleaseReferences()
{
  TkvDXFMText::ReleaseReferences();
  SetDimStyle(nullptr);
}

void TkvDXFTolerance::FreeOwnedParts()
{
  TkvDXFMText::FreeOwnedParts();
  FGAP.reset();
  FDimStyleItem.reset();
}
