// Materials and their maps.
#include "document/DXFConvMaterials.h"

#include "platform/List.h"

// ---------------------------------------------------------------------------------------------------------------
// Colours.

TkvColorCAD TkvCustomMaterialColor::GetColor() const { return DefaultHeadVars.CEColor; }

// This base class stores no colour of its own, as GetColor answers from the default header values,
// so there is nothing to copy.
void TkvCustomMaterialColor::Assign(const TkvCustomMaterialColor&) {}

TkvMaterialColor::TkvMaterialColor() : FColor(DefaultHeadVars.CEColor) {}

// Copies only between colours that store their values. A plain TkvCustomMaterialColor as source
// leaves the colour, factor and method here unchanged.
void TkvMaterialColor::Assign(const TkvCustomMaterialColor& ASource)
{
  const auto* source = dynamic_cast<const TkvMaterialColor*>(&ASource);
  if (!source) return;
  FColor = source->FColor;
  FFactor = source->FFactor;
  FMethod = source->FMethod;
}

// ---------------------------------------------------------------------------------------------------------------
// The mapper.

TkvMaterialMapper::TkvMaterialMapper()
{
  // Starts as the identity matrix, so that a mapper nobody has set leaves coordinates as they are.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) FTransform[i][j] = i == j ? 1.0f : 0.0f;
}

namespace {

// Shared by GetMatrix and SetMatrix, which call it before they touch the 4 x 4 array. Both indexes
// run from 0 to 3, and the row is tested first.
void CheckMatrixIndex(int I, int J)
{
  if (I < 0 || I > 3) plat::ListIndexError(I);
  if (J < 0 || J > 3) plat::ListIndexError(J);
}

}  // namespace

float TkvMaterialMapper::GetMatrix(int I, int J) const
{
  CheckMatrixIndex(I, J);
  return FTransform[I][J];
}

void TkvMaterialMapper::SetMatrix(int I, int J, float AValue)
{
  CheckMatrixIndex(I, J);
  FTransform[I][J] = AValue;
}

void TkvMaterialMapper::Assign(const TkvMaterialMapper& ASource)
{
  FTransform = ASource.FTransform;
  FAutoTransform = ASource.FAutoTransform;
  FProjection = ASource.FProjection;
  FTiling = ASource.FTiling;
}

// ---------------------------------------------------------------------------------------------------------------
// Maps.

TkvMaterialMap::TkvMaterialMap(std::unique_ptr<TkvCustomMaterialColor> AColor)
    : FMapper(std::make_unique<TkvMaterialMapper>()),
      FMaterialColor(std::move(AColor)),
      FXrecordItem(std::make_unique<TkvTableItem>())
{
}

// The holder releases the XRecord reference as it goes.
TkvMaterialMap::~TkvMaterialMap() = default;

TkvDXFEntity* TkvMaterialMap::GetXrecord() const { return FXrecordItem->GetItem(); }

void TkvMaterialMap::SetXrecord(TkvDXFEntity* AValue) { FXrecordItem->SetItem(AValue); }

// Copies into the mapper, colour and holder this map already owns instead of replacing them, so
// pointers to those parts stay valid. The colour keeps its own class: what is taken over depends
// on the Assign of that class.
void TkvMaterialMap::Assign(const TkvMaterialMap& ASource)
{
  if (&ASource == this) return;
  FBlend = ASource.FBlend;
  FFileName = ASource.FFileName;
  FMapSource = ASource.FMapSource;
  FMapper->Assign(*ASource.FMapper);
  FMaterialColor->Assign(*ASource.FMaterialColor);
  // Both maps refer to the same XRecord afterwards; the record itself is not duplicated. Going
  // through SetItem lets the holder keep track of the change of reference.
  FXrecordItem->SetItem(ASource.FXrecordItem->GetItem());
}

std::unique_ptr<TkvCustomMaterialColor> TkvMaterialMap::CreateMaterialColor() const
{
  return std::make_unique<TkvCustomMaterialColor>();
}

// The colour object is handed to the base constructor because a call made from there could not yet
// reach this class's version of CreateMaterialColor.
TkvColoredMaterialMap::TkvColoredMaterialMap() : TkvMaterialMap(std::make_unique<TkvMaterialColor>()) {}

std::unique_ptr<TkvCustomMaterialColor> TkvColoredMaterialMap::CreateMaterialColor() const
{
  return std::make_unique<TkvMaterialColor>();
}

// The coloured base is complete by the time these members are made, so here CreateMaterialColor
// can supply colours that store a value, a factor and a method.
TkvDiffuseMaterialMap::TkvDiffuseMaterialMap()
    : FBleed(CreateMaterialColor()),
      FIndirectDump(CreateMaterialColor()),
      FNormal1(CreateMaterialColor()),
      FNormal2(CreateMaterialColor())
{
}

// The four extra colours and the three scalars are taken only from another diffuse map. From a
// different kind of map they keep their values, and just the parts common to all maps are copied
// by the inherited step.
void TkvDiffuseMaterialMap::Assign(const TkvMaterialMap& ASource)
{
  if (const auto* source = dynamic_cast<const TkvDiffuseMaterialMap*>(&ASource); source && source != this) {
    FBleed->Assign(*source->FBleed);
    FIndirectDump->Assign(*source->FIndirectDump);
    FNormal1->Assign(*source->FNormal1);
    FNormal2->Assign(*source->FNormal2);
    FReflectanceScale = source->FReflectanceScale;
    FLuminance = source->FLuminance;
    FTransmittanceScale = source->FTransmittanceScale;
  }
  TkvColoredMaterialMap::Assign(ASource);
}

// Needs no test for self-assignment: copying FGloss onto itself changes nothing, and the inherited
// Assign returns at once for the same object.
void TkvSpecularMaterialMap::Assign(const TkvMaterialMap& ASource)
{
  if (const auto* source = dynamic_cast<const TkvSpecularMaterialMap*>(&ASource)) FGloss = source->FGloss;
  TkvColoredMaterialMap::Assign(ASource);
}

// Carries the plain colour, which holds no value: GetColor answers the default, and assigning to
// it has no effect. The bump, opacity and refraction maps are built the same way.
TkvReflectionMaterialMap::TkvReflectionMaterialMap() : TkvMaterialMap(std::make_unique<TkvCustomMaterialColor>()) {}

TkvBumpMaterialMap::TkvBumpMaterialMap() : TkvMaterialMap(std::make_unique<TkvCustomMaterialColor>()) {}

TkvOpacityMaterialMap::TkvOpacityMaterialMap() : TkvMaterialMap(std::make_unique<TkvCustomMaterialColor>()) {}

// FPercent is copied only from another opacity map; any other source still passes on its blend,
// file name, source, mapper and XRecord through the inherited step.
void TkvOpacityMaterialMap::Assign(const TkvMaterialMap& ASource)
{
  if (const auto* source = dynamic_cast<const TkvOpacityMaterialMap*>(&ASource)) FPercent = source->FPercent;
  TkvMaterialMap::Assign(ASource);
}

TkvRefractionMaterialMap::TkvRefractionMaterialMap() : TkvMaterialMap(std::make_unique<TkvCustomMaterialColor>()) {}

// As with opacity, the value special to this map, FIndex, survives an assignment from a map of
// another kind.
void TkvRefractionMaterialMap::Assign(const TkvMaterialMap& ASource)
{
  if (const auto* source = dynamic_cast<const TkvRefractionMaterialMap*>(&ASource)) FIndex = source->FIndex;
  TkvMaterialMap::Assign(ASource);
}

// ---------------------------------------------------------------------------------------------------------------
// The material.

KV_IMPLEMENT_CLASS(TkvDXFMaterial, TkvDXFOwneredItem)

TkvDXFMaterial::TkvDXFMaterial()
    : FAmbient(std::make_unique<TkvAmbientMaterialMap>()),
      FDiffuse(std::make_unique<TkvDiffuseMaterialMap>()),
      FSpecular(std::make_unique<TkvSpecularMaterialMap>()),
      FReflection(std::make_unique<TkvReflectionMaterialMap>()),
      FOpacity(std::make_unique<TkvOpacityMaterialMap>()),
      FBump(std::make_unique<TkvBumpMaterialMap>()),
      FRefraction(std::make_unique<TkvRefractionMaterialMap>())
{
}

// The inherited copy is done for any source, the maps only for another material. Testing FAmbient
// is enough for all seven maps, since the constructor makes them together and FreeOwnedParts frees
// them together; a material on either side that has given up its parts ends the copy here instead
// of dereferencing nil.
void TkvDXFMaterial::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFOwneredItem::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFMaterial*>(ASource);
  if (!source || source == this || !FAmbient || !source->FAmbient) return;
  SetAmbient(*source->FAmbient);
  SetDiffuse(*source->FDiffuse);
  SetSpecular(*source->FSpecular);
  SetReflection(*source->FReflection);
  SetOpacity(*source->FOpacity);
  SetBump(*source->FBump);
  SetRefraction(*source->FRefraction);
}

// Leaves all seven map pointers nil while the material object itself still exists, so code that
// may run after this step must test them first, as AssignEntity does. A second call does no harm
// to the maps, because resetting an empty pointer does nothing.
void TkvDXFMaterial::FreeOwnedParts()
{
  TkvDXFOwneredItem::FreeOwnedParts();
  FAmbient.reset();
  FDiffuse.reset();
  FSpecular.reset();
  FReflection.reset();
  FOpacity.reset();
  FBump.reset();
  FRefraction.reset();
}
