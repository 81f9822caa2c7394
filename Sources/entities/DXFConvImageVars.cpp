// The display variables of raster images and wipeouts.
#include "entities/DXFConvImageVars.h"

// Registers the two classes of display variables and copies them level by level, each class taking
// its own fields only from a source of its kind.
KV_IMPLEMENT_CLASS(TkvCADWipeoutVariables, TkvDXFOwneredItem)
KV_IMPLEMENT_CLASS(TkvCADRasterVariables, TkvCADWipeoutVariables)

void TkvCADWipeoutVariables::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFOwneredItem::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvCADWipeoutVariables*>(ASource)) FDisplayFrame = source->FDisplayFrame;
}

void TkvCADRasterVariables::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvCADWipeoutVariables::AssignEntity(ASource);
  // Plain wipeout variables pass on their frame flag above, but leave quality and units unchanged.
  if (const auto* source = dynamic_cast<const TkvCADRasterVariables*>(ASource)) {
    FImageDisplayQuality = source->FImageDisplayQuality;
    FUnitsForInsertingImages = source->FUnitsForInsertingImages;
  }
}
