// The pen bases.
#include "document/DXFConvPenBases.h"

#include <cmath>

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvReadRepairs.h"
#include "document/DXFConvRoutines.h"
#include "document/kvLines.h"
#include "foundation/kvFunctionGeometry.h"

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFPenEntity.

KV_IMPLEMENT_CLASS(TkvDXFPenEntity, TkvDXFObjectEntityColor)

double RepairedLineTypeScale(TkvDXFConverter& AConverter, const TkvDXFEntity* ARecord, double AGiven)
{
  // A NaN fails the first comparison and an infinity the second, so neither passes as a usable
  // scale.
  if (AGiven > 0 && std::isfinite(AGiven)) return AGiven;
  // -2.5 becomes 2.5, while 0, NaN and both infinities become 1.
  const double repaired = AGiven < 0 && std::isfinite(AGiven) ? -AGiven : 1.0;
  AConverter.ReadRepairs().Note(rrLineTypeScale, ARecord, ReadRepairNumber(AGiven), ReadRepairNumber(repaired));
  return repaired;
}

void TkvDXFPenEntity::RepairReadValues(TkvDXFConverter& AConverter)
{
  TkvDXFObjectEntityColor::RepairReadValues(AConverter);
  // A repaired scale passes the check unchanged, so running this again adds no second note.
  FLineTypeScale = RepairedLineTypeScale(AConverter, this, FLineTypeScale);
}

bool TkvDXFPenEntity::IsOnePixelOptimisationValid() const
{
  // GetLines is virtual: in descendants with a line type, the pattern tested here is the one
  // chosen through line type and layer.
  const TkvLines* lines = GetLines();
  return !lines || lines->IsSolid();
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFObjectEntityLineType.

KV_IMPLEMENT_CLASS(TkvDXFObjectEntityLineType, TkvDXFPenEntity)

TkvDXFObjectEntityLineType::TkvDXFObjectEntityLineType() = default;

TkvDXFObjectEntityLineType::~TkvDXFObjectEntityLineType() = default;

TkvDXFEntity* TkvDXFObjectEntityLineType::GetLineType() const { return FLineTypeItem.GetItem(); }

void TkvDXFObjectEntityLineType::SetLineType(TkvDXFEntity* AValue) { FLineTypeItem.SetItem(AValue); }

TkvLines* TkvDXFObjectEntityLineType::GetLines() const
{
  const TkvDXFEntity* lineType = GetLineType();
  // The first source found answers for good: if it has no pattern, nil is returned and the next
  // source is not asked.
  if (lineType && GetLinkOrEntityName(lineType) != u"BYLAYER") return lineType->GetLines();
  if (const TkvDXFEntity* layer = GetLayer()) return layer->GetLines();
  return TkvDXFPenEntity::GetLines();
}

void TkvDXFObjectEntityLineType::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFPenEntity::AssignEntity(ASource);
  // A source whose line type is not resolved yet passes on its placeholder, which the copy's own
  // ResolveLinks must then replace.
  if (const auto* source = dynamic_cast<const TkvDXFObjectEntityLineType*>(ASource))
    SetLineType(source->GetLineType());
}

void TkvDXFObjectEntityLineType::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFPenEntity::ResolveLinks(AConverter);
  // The cast below is valid only for a placeholder. A line type already resolved leaves here, so a
  // repeated call does no harm.
  if (!AConverter || !FLineTypeItem.IsLink()) return;
  auto* link = static_cast<TkvLinkObject*>(FLineTypeItem.GetItem());
  // The lookup finishes before the holder lets go of the placeholder; link must not be used after
  // this call.
  SetLineType(link->GetObject(AConverter->GetSection(csLTypes)));
}

void TkvDXFObjectEntityLineType::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFPenEntity::Loaded(AConverter);
  // Needs ResolveLinks to have run: a name missing from the table has become nil and is filled
  // here, but a placeholder still in place would count as a line type and stay.
  if (AConverter && !GetLineType()) SetLineType(AConverter->LTypeByName(u"BYLAYER"));
}

void TkvDXFObjectEntityLineType::FreeOwnedParts()
{
  TkvDXFPenEntity::FreeOwnedParts();
  FLineTypeItem.Close();
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFCustomVertex.

KV_IMPLEMENT_CLASS(TkvDXFCustomVertex, TkvDXFObjectEntityLineType)

TFRect TkvDXFCustomVertex::GetBox() const
{
  const TFPoint p = GetPoint();
  return FRectOfPoints(p, p);
}

void TkvDXFCustomVertex::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFObjectEntityLineType::AssignEntity(ASource);
  // Read through the virtual GetPoint, so a source that overrides it decides the value, but
  // written straight to the field, past any override of SetPoint.
  if (const auto* source = dynamic_cast<const TkvDXFCustomVertex*>(ASource)) FPoint = source->GetPoint();
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFPenLine.

KV_IMPLEMENT_CLASS(TkvDXFPenLine, TkvDXFCustomVertex)

TkvDXFPenLine::TkvDXFPenLine() : FLineWeight(LineWeightByLayer) {}

TkvDXFPenLine::~TkvDXFPenLine() = default;

TFPoint TkvDXFPenLine::GetExtrusion() const { return FExtrusion ? *FExtrusion : DefaultExtrusion; }

void TkvDXFPenLine::SetExtrusion(const TFPoint& AValue)
{
  // No stored block stands for the default direction, so (0, 0, 1 + 1e-10) frees the block and
  // HasExtrusion answers false.
  if (IsEqualPoints(AValue, DefaultExtrusion, 1e-9)) {
    FExtrusion.reset();
    return;
  }
  if (FExtrusion)
    *FExtrusion = AValue;
  else
    FExtrusion = std::make_unique<TFPoint>(AValue);
}

void TkvDXFPenLine::SetLWeight(int ACode)
{
  // With -1 stored, code 25 gives 0.25; a following code 50 changes nothing, because the weight is
  // no longer -1.
  if (FLineWeight == LineWeightByLayer) FLineWeight = ACode / 100.0;
}

void TkvDXFPenLine::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFCustomVertex::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFPenLine*>(ASource);
  if (!source || source == this) return;
  FZThick = source->FZThick;
  if (source->FExtrusion)
    SetExtrusion(*source->FExtrusion);
  else
    FExtrusion.reset();
  // Belongs with the point copied by the inherited step: a converted point with this flag false
  // would be converted again by the copy's Loaded.
  FExtrusionApplied = source->FExtrusionApplied;
}

void TkvDXFPenLine::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFCustomVertex::Loaded(AConverter);
  ApplyExtrusion();
}

void TkvDXFPenLine::FreeOwnedParts()
{
  TkvDXFCustomVertex::FreeOwnedParts();
  FExtrusion.reset();
}

void TkvDXFPenLine::ApplyExtrusion()
{
  if (FExtrusionApplied) return;
  // Set even when no extrusion is stored, so a direction given later does not move the point.
  FExtrusionApplied = true;
  // With the extrusion (0, 0, -1), the point (5, 2, 3) becomes (-5, 2, -3); a second pass would
  // turn it back.
  if (FExtrusion) OCSToWCS(FPoint, *FExtrusion);
}
