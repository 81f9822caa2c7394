// The settings of R2000 a file before R2000 keeps in the round-trip record ACAD_XREC_ROUNDTRIP of a viewport
// (VIEWPORT) or of a VPORT entry, after a text of code 102 naming each group:
//   "UCS"          74 the UCS icon at the UCS origin, 71 the UCS per viewport, three points (10) the UCS's origin, X
//                  axis and Y axis, 146 its elevation, 79 its orthographic type (the codes of R2000's VIEWPORT);
//   "VIEW"         281 the render mode;
//   "GRIDDISPLAY"  70 the grid's display flags (1 beyond the limits, 2 adaptive, 4 subdividing, 8 following the
//                  dynamic UCS), which a viewport's status flags of R2000 on hold from bit 18 up.
// A VPORT entry's own 74 is its UCS icon (on, at the origin), of another meaning than the record's: the entry takes
// the rest. What the model holds none of (the later release's view control, shade plot, visual style, grid major
// lines, lighting, brightness and contrast) stays with the record, which stays whole.
#include <cmath>
#include <optional>

#include "document/DXFConvDictionaries.h"
#include "document/DXFConvRoundTrip.h"
#include "document/DXFConvViewports.h"
#include "foundation/ExtData.h"

namespace {

// The bits of the grid's display flags in a viewport's status flags.
constexpr int GridDisplayShift = 18;
constexpr int32_t GridDisplayMask = 0xF;

struct TViewRecord {
  std::optional<bool> IconAtOrigin, PerViewport;
  std::optional<TFPoint> Origin, XAxis, YAxis;
  std::optional<double> Elevation;
  std::optional<int32_t> OrthoType, RenderMode, GridDisplay;
};

bool Finite(const TFPoint& P) { return std::isfinite(P.X) && std::isfinite(P.Y) && std::isfinite(P.Z); }

TViewRecord ReadViewRecord(const TkvCADExtendedData& AGiven)
{
  const TObjectPtr<TkvCADExtendedData> data = PositionalCopy(AGiven);
  TViewRecord record;
  UnicodeString group;
  // The UCS's points in order.
  std::optional<TFPoint>* const axes[] = {&record.Origin, &record.XAxis, &record.YAxis};
  int points = 0;
  for (int i = 0; i < data->DataCount(); ++i) {
    const TkvExtDataType type = data->GetDataType(i);
    const int code = data->GetDataCode(i);
    if (type == edtString) {
      if (code == 102) group = data->GetDataString(i);
      continue;
    }
    const std::optional<int64_t> whole = WholeNumber(data->GetDataNumber(i));
    const auto within = [&](int64_t AHigh) -> std::optional<int32_t> {
      if (!whole || *whole < 0 || *whole > AHigh) return std::nullopt;
      return static_cast<int32_t>(*whole);
    };
    if (group == u"UCS") {
      if (code == 74 && within(1))
        record.IconAtOrigin = *whole != 0;
      else if (code == 71 && within(1))
        record.PerViewport = *whole != 0;
      else if (code == 10 && type == edtF3DPoint && points < 3 && Finite(data->GetDataPoint(i)))
        *axes[points++] = data->GetDataPoint(i);
      else if (code == 146 && data->GetDataNumber(i) && std::isfinite(*data->GetDataNumber(i)))
        record.Elevation = data->GetDataNumber(i);
      else if (code == 79)
        record.OrthoType = within(6);
    } else if (group == u"VIEW" && code == 281) {
      record.RenderMode = within(6);
    } else if (group == u"GRIDDISPLAY" && code == 70) {
      record.GridDisplay = within(GridDisplayMask);
    }
  }
  // The UCS's axes are taken together, or not at all.
  if (!record.YAxis) record.Origin = record.XAxis = std::nullopt;
  return record;
}

}  // namespace

void TakeViewRoundTripRecord(TkvDXFEntity& AOwner, const TkvCADExtendedData& ARecord, TkvDWGVersion AVersion)
{
  // R2000 viewports and VPORT entries hold these fields themselves.
  if (AVersion >= acR2000) return;
  auto* viewport = EntityAs<TkvDXFViewport>(&AOwner);
  auto* entry = viewport ? nullptr : EntityAs<TkvDXFVport>(&AOwner);
  if (!viewport && !entry) return;
  const TViewRecord record = ReadViewRecord(ARecord);
  if (viewport) {
    TkvViewportAids& aids = viewport->Aids();
    if (record.IconAtOrigin) aids.UCSIconAtOrigin = *record.IconAtOrigin;
    if (record.PerViewport) aids.UCSPerViewport = *record.PerViewport;
    if (record.Origin) {
      aids.UCSOrigin = *record.Origin;
      aids.UCSXAxis = *record.XAxis;
      aids.UCSYAxis = *record.YAxis;
    }
    if (record.Elevation) aids.Elevation = *record.Elevation;
    if (record.OrthoType) aids.OrthoType = *record.OrthoType;
    if (record.RenderMode) aids.RenderMode = *record.RenderMode;
    if (record.GridDisplay)
      viewport->SetFlags((viewport->GetFlags() & ~(GridDisplayMask << GridDisplayShift)) |
                         (*record.GridDisplay << GridDisplayShift));
    return;
  }
  TkvVportValues& values = entry->Values();
  if (record.PerViewport) entry->SetUCSVP(*record.PerViewport);
  if (record.Origin) {
    entry->SetUCSOrigin(*record.Origin);
    entry->SetUCSXDir(*record.XAxis);
    entry->SetUCSYDir(*record.YAxis);
  }
  if (record.Elevation) values.Elevation = *record.Elevation;
  if (record.OrthoType) values.OrthoType = static_cast<int16_t>(*record.OrthoType);
  if (record.RenderMode) values.RenderMode = static_cast<int16_t>(*record.RenderMode);
}

bool ViewSettingsKept(const TkvDXFEntity* ADictionary, const TkvDXFEntity& AHolder)
{
  auto* record = ADictionary ? EntityAs<TkvDXFXRecord>(ADictionary->FindEntByName(u"ACAD_XREC_ROUNDTRIP")) : nullptr;
  if (!record) return false;
  const TViewRecord given = ReadViewRecord(record->GetData());
  // What a reader of a file before R2000 comes to hold: the record's values, the defaults where it gives none.
  const TFPoint origin = given.Origin.value_or(TFPoint{}), xAxis = given.XAxis.value_or(TFPoint{1, 0, 0}),
                yAxis = given.YAxis.value_or(TFPoint{0, 1, 0});
  const double elevation = given.Elevation.value_or(0);
  const int32_t orthoType = given.OrthoType.value_or(0), renderMode = given.RenderMode.value_or(0);
  if (const auto* viewport = dynamic_cast<const TkvDXFViewport*>(&AHolder)) {
    const TkvViewportAids& aids = viewport->GetAids();
    return aids.UCSOrigin == origin && aids.UCSXAxis == xAxis && aids.UCSYAxis == yAxis &&
           aids.Elevation == elevation && aids.OrthoType == orthoType && aids.RenderMode == renderMode;
  }
  const auto* entry = dynamic_cast<const TkvDXFVport*>(&AHolder);
  if (!entry) return false;
  const TkvVportValues& values = entry->GetValues();
  return entry->GetUCSVP() == given.PerViewport.value_or(false) && entry->GetUCSOrigin() == origin &&
         entry->GetUCSXDir() == xAxis && entry->GetUCSYDir() == yAxis && values.Elevation == elevation &&
         values.OrthoType == orthoType && values.RenderMode == renderMode;
}
