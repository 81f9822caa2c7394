// VIEWPORT records of R13-and-later files.
#include "dwg-read/DWGEntityKinds.h"
#include "dwg-read/DWGEntityKinds2.h"
#include "document/DXFConv.h"
#include "document/DXFConvViewports.h"
#include "foundation/ExtData.h"

bool TdwgViewport::NeedsExtendedData(uint64_t AAppHandle)
{
  return FReader->IsACADAppID(AAppHandle) || TdwgEntity::NeedsExtendedData(AAppHandle);
}

bool TdwgViewport::ApplyExtendedData(TkvCADExtendedData* AData, uint64_t AAppHandle)
{
  if (!FReader->IsACADAppID(AAppHandle)) return TdwgEntity::ApplyExtendedData(AData, AAppHandle);
  auto& viewport = DwgModelAs<TkvDXFViewport>(FEntity);
  for (int i = 1; i < AData->DataCount(); ++i) {
    const int code = AData->GetDataCode(i);
    const int group = AData->GetGroupCode(i);
    if (code == 1003) {
      viewport.FrozenLayers().Add(static_cast<int64_t>(AData->GetDataInt64(i)));
    } else if (group == 1040) {
      const double value = AData->GetDataDouble(i);
      switch (++FCount_40) {
        case 1: viewport.SetViewTwistAngle(value * DwgRadToDegrees); break;
        case 2: viewport.SetMSpaceHeight(value); break;
        case 3: viewport.Offset({value, 0, 0}); break;
        case 4: viewport.Offset({0, value, 0}); break;
        case 6: viewport.SetFrontClipPlane(value); break;
        case 7: viewport.SetBackClipPlane(value); break;
        default: break;  // 5: the lens length
      }
    } else if (group == 1010) {
      const TFPoint point = AData->GetDataPoint(i);
      switch (++FCount_10) {
        case 1: viewport.SetViewTarget(point); break;
        case 2: viewport.SetViewDirection(point); break;
        default: break;
      }
    }
    // 1005: a handle of the record's own, passed over.
  }
  return true;
}

void TdwgViewport::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& viewport = DwgModelAs<TkvDXFViewport>(FEntity);
  const TkvDWGVersion version = FReader->FVersion;
  viewport.SetPSpaceCenter(ACursor.Read3BD());
  viewport.SetPSpaceWidth(ACursor.ReadBD());
  viewport.SetPSpaceHeight(ACursor.ReadBD());
  if (version < acR2000) return;
  viewport.SetViewTarget(ACursor.Read3BD());
  viewport.SetViewDirection(ACursor.Read3BD());
  viewport.SetViewTwistAngle(ACursor.ReadBD() * DwgRadToDegrees);
  viewport.SetMSpaceHeight(ACursor.ReadBD());
  (void)ACursor.ReadBD();  // lens length
  viewport.SetFrontClipPlane(ACursor.ReadBD());
  viewport.SetBackClipPlane(ACursor.ReadBD());
  (void)ACursor.ReadBD();  // snap angle
  viewport.SetMSpaceCenter(ACursor.Read2RDPoint());
  for (int i = 0; i < 3; ++i) (void)ACursor.Read2RD();  // snap base, snap spacing, grid spacing
  (void)ACursor.ReadBS();                                 // circle sides
  if (version >= acR2007) (void)ACursor.ReadBS();         // grid major
  FFrozenLayerCount = ACursor.ReadBL();
  viewport.SetFlags(ACursor.ReadBL());
  (void)ReadText();  // style sheet
  (void)ACursor.ReadRC();  // render mode
  (void)ACursor.Read2Bits();  // UCS flags
  for (int i = 0; i < 3; ++i) (void)ACursor.Read3BD();  // UCS origin and axes
  (void)ACursor.ReadBD();  // elevation
  (void)ACursor.ReadBS();  // ortho type
  if (version >= acR2004) (void)ACursor.Read2Bits();  // shade-plot mode
}

void TdwgViewport::ReadData(TdwgBitStream& ACursor)
{
  TdwgEntity::ReadData(ACursor);
  if (!FCorrectData) return;
  const TkvDWGVersion version = FReader->FVersion;
  if (version < acR2000) {
    FEntHeaderHandle = ReadHandle();
    return;
  }
  auto& viewport = DwgModelAs<TkvDXFViewport>(FEntity);
  // A handle reference is at least eight bits.
  FPHnds->RequireCount(FFrozenLayerCount, 8);
  for (int32_t i = 0; i < FFrozenLayerCount; ++i) viewport.FrozenLayers().Add(static_cast<int64_t>(ReadHandle()));
  viewport.SetClippingBoundaryHandle(ReadHandle());
  if (version == acR2000) FEntHeaderHandle = ReadHandle();
  (void)ReadHandle();  // named UCS
  (void)ReadHandle();  // base UCS
  if (version >= acR2007)
    for (int i = 0; i < 4; ++i) (void)ReadHandle();  // background, visual style, shade plot, sun
}

void TdwgViewport::ApplyToModel(TdwgReader& AReader)
{
  TdwgEntity::ApplyToModel(AReader);
  auto& viewport = DwgModelAs<TkvDXFViewport>(FEntity);
  if (const uint64_t handle = viewport.GetClippingBoundaryHandle())
    if (TkvDXFEntity* boundary = AReader.ObjectOfClass(nullptr, handle)) viewport.SetBoundary(boundary);
  // The MVIEW data of older versions holds the viewport's own properties; the writers give them their form.
  if (const TkvCADExtendedData* xdata = viewport.GetXData()) {
    TObjectPtr<TkvCADExtendedData> rest(new TkvCADExtendedData());
    rest->AssignData(xdata);
    if (rest->DeleteXDataApplication(u"ACAD", u"MVIEW")) viewport.SetXData(std::move(rest));
  }
}
