// The display variables of raster images and wipeouts: TkvCADWipeoutVariables (the WIPEOUTVARIABLES object) and
// TkvCADRasterVariables (RASTERVARIABLES), children of the OBJECTS section. The document's switches
// (DisplayImageFrame, HideWipeouts) read and set their display-frame flag; the raster variables also carry the
// display quality and the units of inserted images, which the readers and writers carry through.
#pragma once

#include <cstdint>

#include "document/DXFConvTableItems.h"

class TkvCADWipeoutVariables : public TkvDXFOwneredItem {
public:
  KV_DECLARE_CLASS()

  // The frame is displayed when created.
  bool GetDisplayFrame() const { return FDisplayFrame; }
  void SetDisplayFrame(bool AValue) { FDisplayFrame = AValue; }
  // The owned item's copy, then the flag of other display variables.
  void AssignEntity(const TkvDXFEntity* ASource) override;

private:
  bool FDisplayFrame = true;
};

class TkvCADRasterVariables : public TkvCADWipeoutVariables {
public:
  KV_DECLARE_CLASS()

  // False (draft) at creation.
  bool GetImageDisplayQuality() const { return FImageDisplayQuality; }
  void SetImageDisplayQuality(bool AValue) { FImageDisplayQuality = AValue; }
  // The units of images being inserted, as files store them (0 none at creation).
  int32_t GetUnitsForInsertingImages() const { return FUnitsForInsertingImages; }
  void SetUnitsForInsertingImages(int32_t AValue) { FUnitsForInsertingImages = AValue; }
  // The wipeout variables' copy, then the quality and units of other raster variables.
  void AssignEntity(const TkvDXFEntity* ASource) override;

private:
  bool FImageDisplayQuality = false;
  int32_t FUnitsForInsertingImages = 0;
};
