// The XML form of the B-rep topology record.
#include "document/DXFConvXMLValues.h"
#include "entities/DXFConvACIS.h"

// Adds the body's measurements to the node after the inherited attributes, and returns 0 whatever
// the inherited call returned.
int TkvBrepObjectTopology::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvBrepGroupChild::WriteXMLProperties(ANode, AMode);
  XMLWriteStr(ANode, u"OriginalName", FOriginalName, AMode);
  // FVolume starts at 0, so a volume never set, like a negative one, is written only when the mode
  // writes defaults.
  if (XMLWritesDefaults(AMode) || FVolume > 0) XMLWriteDouble(ANode, u"Volume", FVolume, AMode);
  XMLWriteDouble(ANode, u"Area", FArea, AMode);
  XMLWritePoint(ANode, u"CenterMass", FCenterMass, AMode);
  return 0;
}
