// VIEWPORT records of R13-and-later files.
#include "dwg-read/DWGEntityKinds.h"
#include "dwg-read/DWGEntityKinds2.h"
#include "document/DXFConv.h"
#include "document/DXFConvMView.h"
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
        case 5: viewport.SetLensLength(value); break;
        case 6: viewport.SetFrontClipPlane(value); break;
        case 7: viewport.SetBackClipPlane(value); break;
        default: ApplyMViewAid(FCount_40 - 1, value, viewport.Aids()); break;
      }
    } else if (code == 1070) {
      // The version, then the view switches (the status flags of later files) and the circle zoom.
      int32_t flags = viewport.GetFlags();
      ApplyMViewInteger(FCount_70++, AData->GetDataInt16(i), flags, viewport.Aids(), *FReader->FConverter, &viewport);
      viewport.SetFlags(flags);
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
  // Before R2000 the view and the drawing aids stand in the MVIEW data, whose circle zoom the program writes 1000.
  if (version < acR2000) {
    viewport.Aids().CircleZoom = 1000;
    return;
  }
  viewport.SetViewTarget(ACursor.Read3BD());
  viewport.SetViewDirection(ACursor.Read3BD());
  viewport.SetViewTwistAngle(ACursor.ReadBD() * DwgRadToDegrees);
  viewport.SetMSpaceHeight(ACursor.ReadBD());
  viewport.SetLensLength(ACursor.ReadBD());
  viewport.SetFrontClipPlane(ACursor.ReadBD());
  viewport.SetBackClipPlane(ACursor.ReadBD());
  TkvViewportAids& aids = viewport.Aids();
  aids.SnapAngle = ACursor.ReadBD() * DwgRadToDegrees;
  viewport.SetMSpaceCenter(ACursor.Read2RDPoint());
  aids.SnapBase = ACursor.Read2RDPoint();
  aids.SnapSpacing = ACursor.Read2RDPoint();
  aids.GridSpacing = ACursor.Read2RDPoint();
  aids.CircleZoom = ACursor.ReadBS();
  // The display settings the model holds none of: a major grid line every 5th, shade plot "as displayed" (0) and
  // no sun are what the authoring program gives every viewport; anything else is noted.
  if (version >= acR2007) FOwnDisplay |= ACursor.ReadBS() != 5;  // grid major
  FFrozenLayerCount = ACursor.ReadBL();
  viewport.SetFlags(ACursor.ReadBL());
  (void)ReadText();  // style sheet
  aids.RenderMode = ACursor.ReadRC();
  aids.UCSIconAtOrigin = ACursor.ReadBit() != 0;
  aids.UCSPerViewport = ACursor.ReadBit() != 0;
  aids.UCSOrigin = ACursor.Read3BD();
  aids.UCSXAxis = ACursor.Read3BD();
  aids.UCSYAxis = ACursor.Read3BD();
  aids.Elevation = ACursor.ReadBD();
  aids.OrthoType = ACursor.ReadBS();
  if (version >= acR2004) FOwnDisplay |= ACursor.Read2Bits() != 0;  // shade-plot mode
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
  if (version >= acR2007) {
    for (int i = 0; i < 3; ++i) (void)ReadHandle();  // background, visual style, shade plot
    FOwnDisplay |= ReadHandle() != 0;                 // sun
  }
}

void TdwgViewport::ApplyToModel(TdwgReader& AReader)
{
  TdwgEntity::ApplyToModel(AReader);
  auto& viewport = DwgModelAs<TkvDXFViewport>(FEntity);
  if (FOwnDisplay) AReader.FLeftOut.NoteValue(lvViewportDisplay);
  if (const uint64_t handle = viewport.GetClippingBoundaryHandle())
    if (TkvDXFEntity* boundary = AReader.ObjectOfClass(nullptr, handle)) viewport.SetBoundary(boundary);
  // The MVIEW data of older versions holds the viewport's own properties; the writers give them their form.
  if (const TkvCADExtendedData* xdata = viewport.GetXData()) {
    TObjectPtr<TkvCADExtendedData> rest(new TkvCADExtendedData());
    rest->AssignData(xdata);
    if (rest->DeleteXDataApplication(u"ACAD", u"MVIEW")) viewport.SetXData(std::move(rest));
  }
}
