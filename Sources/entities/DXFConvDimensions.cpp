// The dimension entity.
#include "entities/DXFConvDimensions.h"

#include <cmath>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvLinks.h"
#include "entities/DXFConvDimBlocks.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"

namespace {

// A block name of the library's generated dimension blocks.
bool IsGeneratedDimensionBlockName(const UnicodeString& AName) { return AName.find(u"kvDim") != UnicodeString::npos; }

}  // namespace

KV_IMPLEMENT_CLASS(TkvDXFDimension, TkvDXFInsert)

TkvDXFDimension::TkvDXFDimension() = default;

TkvDXFDimension::~TkvDXFDimension() = default;

TkvDXFEntity* TkvDXFDimension::GetEntityTextStyle() const
{
  // Looks at the override set only if one exists, so that asking for the text style does not
  // create a set as reading a dimension variable does. Without a set the style answers directly,
  // and without a style the result is null.
  if (const TkvDXFDimensionProperties* set = FRefs.PropertiesIfAny()) return set->GetTextStyle();
  const TkvDXFDimensionStyle* style = FRefs.Style();
  return style ? style->GetTextStyle() : nullptr;
}

void TkvDXFDimension::AssignBlockRecord(TkvDXFEntity* ARecord)
{
  // The name is taken from the block or from the placeholder standing in for it, so a generated
  // block is refused even before links are resolved.
  if (!ARecord || IsGeneratedDimensionBlockName(GetLinkOrEntityName(ARecord))) return;
  TkvDXFInsert::AssignBlockRecord(ARecord);
}

void TkvDXFDimension::AssignEntity(const TkvDXFEntity* ASource)
{
  if (ASource == this) return;
  TkvDXFInsert::AssignEntity(ASource);
  // A source of another entity kind gives only what the insert's copy takes; the dimension's own
  // fields keep their values.
  const auto* source = dynamic_cast<const TkvDXFDimension*>(ASource);
  if (!source) return;
  FAssociated = source->FAssociated;
  FDefPoint = source->FDefPoint;
  // Must come before CopyProperties at the end: a style change drops the overrides of an existing
  // set, so overrides copied earlier would be lost.
  SetStyle(source->GetStyle());
  FFlags = source->FFlags;
  FLinDefPoint1 = source->FLinDefPoint1;
  FLinDefPoint2 = source->FLinDefPoint2;
  FMiddlePoint = source->FMiddlePoint;
  FArcDefPoint = source->FArcDefPoint;
  FRadDefPoint = source->FRadDefPoint;
  FClonePoint = source->FClonePoint;
  FTextOverride = source->FTextOverride;
  FTextRotation = source->FTextRotation;
  FLeaderLength = source->FLeaderLength;
  FDimRotation = source->FDimRotation;
  FObliqueAngle = source->FObliqueAngle;
  FAttachmentPoint = source->FAttachmentPoint;
  FLineSpacingStyle = source->FLineSpacingStyle;
  FLineSpacingFactor = source->FLineSpacingFactor;
  FActualMeasurement = source->FActualMeasurement;
  FFlipArrow1 = source->FFlipArrow1;
  FFlipArrow2 = source->FFlipArrow2;
  FUndrawnParts = source->FUndrawnParts;
  FRefs.CopyProperties(source->FRefs, FConverter);
}

double TkvDXFDimension::LinearMeasurement() const
{
  const TFPoint span = SubtractPoint(FLinDefPoint1, FLinDefPoint2);
  // A rotated dimension projects the span onto its measuring direction, and the absolute value
  // makes the order of the two points irrelevant. For points (0,0) and (3,4), rotation 0 gives 3
  // and rotation 90 gives 4, while an aligned dimension gives 5.
  if (GetDimType() == dmtRotHorVert) {
    const double angle = DegreesToRadians(FDimRotation);
    return std::fabs(span.X * std::cos(angle) + span.Y * std::sin(angle));
  }
  const double squared = SquaredLength(span);
  // Squared lengths up to 1e-9, about 0.00003 units apart, count as coincident points and measure
  // 0.
  return squared > 1e-9 ? std::sqrt(squared) : 0;
}

bool TkvDXFDimension::NeedsGeneratedBlock(const TkvDXFConverter* AConverter) const
{
  if (!AConverter || AConverter->GetStatus() == stLoading) return false;
  return IsGeneratedDimBlock(this);
}

void TkvDXFDimension::BuildDimensionBlock(TkvDXFConverter* AConverter) { GenerateDimensionBlock(this, AConverter); }

void TkvDXFDimension::Loaded(TkvDXFConverter* AConverter)
{
  // The style is settled before the block is built, because the generator works from variables
  // that fall back to the style.
  if (!GetStyle() && AConverter) TakeDefaultStyle(AConverter->DimensionStyleByName(u"STANDARD"));
  if (NeedsGeneratedBlock(AConverter)) BuildDimensionBlock(AConverter);
  // A dimension still without a block (a kind the generator does not draw, or a block its file lost) gets an empty
  // block of its own: it stays in the drawing with its points and text, and every writer writes it whole (a DIMENSION
  // record names its block).
  if (!GetBlock() && AConverter && AConverter->GetStatus() != stLoading)
    if (TkvDXFBlock* block = AddDimensionBlock(this, AConverter, {})) AConverter->Loads(block);
  TkvDXFInsert::Loaded(AConverter);
}

void TkvDXFDimension::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFInsert::ResolveLinks(AConverter);
  FRefs.ResolveLinks(AConverter);
}

void TkvDXFDimension::SetConverter(TkvDXFConverter* AConverter)
{
  TkvDXFInsert::SetConverter(AConverter);
  FRefs.SetConverter(AConverter);
}

void TkvDXFDimension::ReleaseReferences()
{
  TkvDXFInsert::ReleaseReferences();
  // The insert lets its block go through AssignBlockRecord, which a dimension refuses for nil: the block is let go
  // here, so that the dimension leaves the block's reference list.
  SetBlockRecord(nullptr);
  FRefs.Release();
}

void TkvDXFDimension::FreeOwnedParts()
{
  TkvDXFInsert::FreeOwnedParts();
  FRefs.Free();
}

bool TkvDXFDimension::BeginExtDataBlock(TkvCADExtendedData& AData)
{
  AddDimStyleExtDataBegin(AData);
  return true;
}

void TkvDXFDimension::EndExtDataBlock(TkvCADExtendedData& AData) { AddDimStyleExtDataEnd(AData); }

bool TkvDXFDimension::GetExtData(TkvCADExtendedData& AData) const
{
  const TkvDXFDimensionProperties* set = FRefs.PropertiesIfAny();
  // Only a set of exactly this class is written here; an object of a derived class yields no data.
  // A missing set still goes on, since the extended data read from the file may hold overrides.
  if (set && !IsExactClass(set, TkvDXFDimensionProperties::StaticClass())) return false;
  return AddDimStyleExtData(set, GetXData(), false, AData);
}

void TkvDXFDimension::SetArrowType1(int AValue)
{
  const int kind = CheckedArrowType(AValue);
  TkvDXFDimensionProperties* set = Props();
  // While DIMSAH is off both arrows show the common kind. Turning it on would expose whatever the
  // second arrow has stored, so the common kind is written there first: with common kind 3,
  // setting the first arrow to 5 leaves 5 and 3. If DIMSAH is already on, the second arrow is left
  // alone.
  if (!set->GetDIMSAH()) set->SetArrow2ByIndex(set->GetCommonArrowKind());
  set->SetDIMSAH(true);
  set->SetArrow1ByIndex(kind);
  // Kind 0 also becomes the common kind. This has to follow the copy to the other arrow above,
  // which needs the former common kind.
  if (set->GetStoredArrow1Kind() == 0) set->SetArrowByIndex(0);
}

void TkvDXFDimension::SetArrowType2(int AValue)
{
  const int kind = CheckedArrowType(AValue);
  TkvDXFDimensionProperties* set = Props();
  // The mirror of SetArrowType1: here the first arrow is the one that preserves the common kind
  // before DIMSAH goes on.
  if (!set->GetDIMSAH()) set->SetArrow1ByIndex(set->GetCommonArrowKind());
  set->SetDIMSAH(true);
  set->SetArrow2ByIndex(kind);
  if (set->GetStoredArrow2Kind() == 0) set->SetArrowByIndex(0);
}
