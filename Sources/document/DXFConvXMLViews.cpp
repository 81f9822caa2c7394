// The XML form of viewports, VPORT items and external references.
#include "document/DXFConvDocument.h"
#include "document/DXFConvViewports.h"
#include "document/DXFConvXrefs.h"

// ---------------------------------------------------------------------------------------------------------------
// Viewports.

int TkvDXFViewport::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  // The inherited attributes go first, then the viewport's own. No value is compared with a
  // default here, so these attributes are written in any mode, with empty values in help mode.
  TkvDXFObjectEntityLineType::WriteXMLProperties(ANode, AMode);
  XMLWritePoint(ANode, u"PSpaceCenter", FPSpaceCenter, AMode);
  XMLWritePoint(ANode, u"MSpaceCenter", FMSpaceCenter, AMode);
  XMLWritePoint(ANode, u"ViewDirection", FViewDirection, AMode);
  XMLWritePoint(ANode, u"ViewTarget", FViewTarget, AMode);
  XMLWriteDouble(ANode, u"PSpaceWidth", FPSpaceWidth, AMode);
  XMLWriteDouble(ANode, u"PSpaceHeight", FPSpaceHeight, AMode);
  XMLWriteDouble(ANode, u"FrontClipPlane", FFrontClipPlane, AMode);
  XMLWriteDouble(ANode, u"BackClipPlane", FBackClipPlane, AMode);
  XMLWriteDouble(ANode, u"MSpaceHeight", FMSpaceHeight, AMode);
  XMLWriteDouble(ANode, u"ViewTwistAngle", FViewTwistAngle, AMode);
  XMLWriteInt(ANode, u"StatusField", FStatusField, AMode);
  XMLWriteInt(ANode, u"ThisID", FThisID, AMode);
  // A resolved boundary has given up its handle: the boundary's own handle is written then, so the link survives.
  const TkvDXFEntity* stored = StoredBoundary();
  // A resolved boundary takes precedence over the stored number. If none is resolved,
  // FClippingBoundaryHandle is written as it was read, so a link not yet looked up is kept too.
  const uint64_t boundary = stored ? stored->GetHandle() : FClippingBoundaryHandle;
  XMLWriteHandle(ANode, u"ClippingBoundaryHandle", boundary, AMode);
  return 0;
}

int TkvDXFViewport::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                    bool AIsChild)
{
  // The base class has the first say. Only -1, meaning that it does not know the id, lets the
  // switch below run; any other answer is final.
  const int inherited = TkvDXFObjectEntityLineType::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  switch (AId.Id) {
    // Points and numbers use the lenient readers: bad text is not reported, and a number that does
    // not read is stored as 0.
    case 146: FPSpaceCenter = XMLReadPoint(ANode); return 0;
    case 147: FMSpaceCenter = XMLReadPoint(ANode); return 0;
    case 148: FViewDirection = XMLReadPoint(ANode); return 0;
    case 149: FViewTarget = XMLReadPoint(ANode); return 0;
    case 150: FPSpaceWidth = XMLReadDouble(ANode); return 0;
    case 151: FPSpaceHeight = XMLReadDouble(ANode); return 0;
    case 152: FFrontClipPlane = XMLReadDouble(ANode); return 0;
    case 153: FBackClipPlane = XMLReadDouble(ANode); return 0;
    case 154: FMSpaceHeight = XMLReadDouble(ANode); return 0;
    case 155: FViewTwistAngle = XMLReadDouble(ANode); return 0;
    // Integers are read strictly, unlike the doubles above: bad text is reported, the field keeps
    // its value, and the answer is still 0, so the property counts as handled.
    case 156: return XMLReadIntInto(ANode, AResult, [this](int32_t v) { FStatusField = v; });
    case 157: return XMLReadIntInto(ANode, AResult, [this](int32_t v) { FThisID = v; });
    case 158: {
      uint64_t handle = 0;
      // Text that is no handle leaves both the resolved boundary and the stored handle untouched.
      if (!XMLTryReadHandle(ANode, handle)) {
        XMLReportValueError(AResult, ANode);
        return 0;
      }
      // Another boundary than the one resolved: it is looked up again by its handle.
      if (StoredBoundary() && StoredBoundary()->GetHandle() != handle) StoreBoundary(nullptr);
      // The handle is stored only while no boundary is resolved. With a boundary of handle 2F in
      // place, reading 2F changes nothing; reading 30 has just dropped the link above, so 30 is
      // stored here for the next lookup.
      if (!StoredBoundary()) FClippingBoundaryHandle = handle;
      return 0;
    }
    default: return -1;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// VPORT items.

int TkvDXFVport::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFPenTableItem::WriteXMLProperties(ANode, AMode);
  XMLWriteInt(ANode, u"CircleZoomPercent", FCircleZoomPercent, AMode);
  XMLWritePoint(ANode, u"UCSOrigin", FUCSOrigin, AMode);
  XMLWritePoint(ANode, u"UCSXDir", FUCSXDir, AMode);
  XMLWritePoint(ANode, u"UCSYDir", FUCSYDir, AMode);
  XMLWriteBool(ANode, u"UCSVP", FUCSVP, AMode);
  XMLWriteDouble(ANode, u"ViewAspectRatio", FViewAspectRatio, AMode);
  XMLWritePoint(ANode, u"ViewCenterPoint", FViewCenterPoint, AMode);
  XMLWritePoint(ANode, u"ViewDirection", FViewDirection, AMode);
  XMLWritePoint(ANode, u"ViewTarget", FViewTarget, AMode);
  XMLWriteDouble(ANode, u"ViewHeight", FViewHeight, AMode);
  XMLWriteDouble(ANode, u"ViewTwistAngle", FViewTwistAngle, AMode);
  return 0;
}

int TkvDXFVport::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                 bool AIsChild)
{
  // As with the viewport, the inherited reader goes first and its answer stands unless it is -1.
  const int inherited = TkvDXFPenTableItem::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  switch (AId.Id) {
    case 161: return XMLReadIntInto(ANode, AResult, [this](int32_t v) { FCircleZoomPercent = v; });
    case 162: FUCSOrigin = XMLReadPoint(ANode); return 0;
    // The ids 133 and 134 are the ones the HEADER section uses for its own UCSXDir and UCSYDir,
    // and 148, 149 and 155 are shared with the viewport. An id therefore goes with an attribute
    // name, not with one class.
    case 133: FUCSXDir = XMLReadPoint(ANode); return 0;
    case 134: FUCSYDir = XMLReadPoint(ANode); return 0;
    // Text other than true, false, 1 or 0 is reported and FUCSVP keeps its value.
    case 163: return XMLReadBoolInto(ANode, AResult, [this](bool v) { FUCSVP = v; });
    case 164: FViewAspectRatio = XMLReadDouble(ANode); return 0;
    case 165: FViewCenterPoint = XMLReadPoint(ANode); return 0;
    // The direction goes through its setter, where the viewport's reader assigns the field
    // directly for the same id.
    case 148: SetViewDirection(XMLReadPoint(ANode)); return 0;
    case 149: FViewTarget = XMLReadPoint(ANode); return 0;
    case 166: FViewHeight = XMLReadDouble(ANode); return 0;
    case 155: FViewTwistAngle = XMLReadDouble(ANode); return 0;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// External references.

int TkvDXFXref::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFOwneredItem::WriteXMLProperties(ANode, AMode);
  XMLWriteStr(ANode, u"FileName", FPath, AMode);
  return 0;
}

int TkvDXFXref::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                bool AIsChild)
{
  const int inherited = TkvDXFOwneredItem::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  // One return covers two cases: a property the base class has dealt with, and an id other than 74
  // that it did not know, for which the answer is still -1.
  if (inherited != -1 || AId.Id != 74) return inherited;
  // The path is compared with the current one first, and only a different one is loaded. Reading
  // back an unchanged reference therefore does not open the drawing again and cannot report an
  // error.
  const UnicodeString value = ANode->ValueAsStr();
  // The same search as a drawing's own references: local regular files only, never a network path where it
  // points, within the nesting bound. A file that is not found leaves the reference without a drawing; that is
  // reported and the read goes on.
  if (CompareText(value, FPath) != 0 && !Load(GetConverter(), value)) XMLReportValueError(AResult, ANode);
  return 0;
}
