// The display variables of raster images and wipeouts: TkvCADWipeoutVariables (the WIPEOUTVARIABLES object) and
// TkvCADRasterVariables (RASTERVARIABLES), children of the OBJECTS section.
//
// BUILT SO FAR: the display-frame flag, which the document's switches (DisplayImageFrame, HideWipeouts) read and
// set. STILL TO COME with images and wipeouts: the raster display quality and units, the XML form.
#pragma once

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
};
