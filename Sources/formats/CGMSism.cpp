// Seismic traces of CGM files (GDP -4 and -5) as flat polylines and flat hatches.
#include "formats/CGMSism.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "document/DXFConvDocument.h"
#include "document/DXFConvLayers.h"
#include "entities/DXFConvFlat.h"
#include "entities/DXFConvHatch.h"
#include "formats/CGMImageBuilder.h"
#include "foundation/kvFunctionGeometry.h"

namespace {

// Draws seismic traces as flat entities in the block that was current when the TkvSism was made.
// DoGdp sends the set-up to ReadSetup and each trace to ReadTrace, which relies on the set-up's
// sample type, count, scales and display mode. ReadTrace reads the samples, turns them into
// drawing distances and lets the bits of the mode choose between filled areas, colour bars and the
// wiggle line. The wiggles share one polyline, while each piece of fill or bar becomes its own
// hatch. FTrace counts the traces since the set-up and so places each one beside the last.
constexpr int MaxNegativeAreaRepeats = 8;

}  // namespace

TkvSism::TkvSism(TkvCGMPictureBuilder& ABuilder) : FBuilder(ABuilder), FActiveSection(ABuilder.CurrentBlock()) {}

// FFlatPoly is left alone, so wiggles after a second set-up in the same block go on in the same
// polyline.
void TkvSism::Clear()
{
  FTrace = 0;
  FSampleD.clear();
  FCoind.clear();
}

// The values are read in the order in which the element holds them. Each read moves the reader, so
// a line moved or dropped here shifts the values after it.
void TkvSism::ReadSetup(TkvCGMReader& AReader)
{
  Clear();
  FTraceStartPoint = AReader.ReadP();
  FBaseDirection = AReader.ReadP();
  FAmpDirection = AReader.ReadP();
  FTraceDirection = AReader.ReadP();
  AReader.ReadByteCount(2);
  FBaseScaleFactor = AReader.ReadR();
  FAmplitudeScaleFactor = AReader.ReadR();
  FTraceStepFactor = AReader.ReadR();
  FVAOffset = AReader.ReadR();
  FPositiveClippingLimit = AReader.ReadR();
  FNegativeClippingLimit = AReader.ReadR();
  FTraceDisplayMode = AReader.ReadI();
  FSampleType = AReader.ReadI();
  FNumberOfSamples = AReader.ReadI();
  FPositiveBackFillBoundary = AReader.ReadR();
  FNegativeBackFillBoundary = AReader.ReadR();
  FWiggleTraceModulus = AReader.ReadI();
  FNullColorIndex = AReader.ReadI();
  FNumberTracesPerLocation = AReader.ReadI();
}

void TkvSism::ReadTrace(TkvCGMReader& AReader)
{
  FSampleD.clear();
  FCoind.clear();
  // In these two types a colour index follows each sample, so FCoind runs parallel to FSampleD.
  const bool colours = FSampleType == 4 || FSampleType == 5;
  // The count is the set-up's; the samples are no more than the element holds. A sample type this reader does not
  // know takes no bytes, so nothing would bound its count (the file's integer, up to 2^31 samples): such a trace
  // holds no samples.
  const int32_t count = FSampleType >= 0 && FSampleType <= 5 ? FNumberOfSamples : 0;
  for (int32_t j = 0; j < count && !AReader.IsTagEOF(); ++j) {
    double sample = 0;
    switch (FSampleType) {
      // The cast restores the sign: the bytes FF FF are -1, not 65535.
      case 0: sample = static_cast<int16_t>(AReader.ReadByteCount(2)); break;
      case 1: sample = static_cast<int32_t>(AReader.ReadByteCount(4)); break;
      case 2: sample = AReader.ReadR(); break;
      case 3:
      case 5: sample = AReader.ReadByteCount(1); break;
      case 4: sample = AReader.ReadByteCount(2); break;
      default: break;
    }
    FSampleD.push_back(sample);
    if (colours) FCoind.push_back(AReader.ReadCI());
  }
  // Counted before drawing, so the first trace is 1 and lies FTrace - 1 = 0 steps from the start
  // point.
  ++FTrace;
  const double a = FAmpDirection.X;
  // The scaling below divides by the absolute value of this number.
  if (a == 0 || !std::isfinite(a)) throw ECGMError("CGM seismic trace with an amplitude direction of 0");
  double m = 1;
  switch (FSampleType) {
    case 0:
    case 4: m = 32767; break;
    case 1: m = 2147483647; break;
    case 2: m = 1.7976931348623157e308; break;
    case 3:
    case 5: m = 127; break;
    default: break;
  }
  // The two factors of a multiply to its absolute value, so its sign does not mirror the trace.
  // With a = 2 or a = -2, sample 127 of type 3 and a scale of 10, the result is 20.
  for (double& sample : FSampleD) sample = a * (sample * (a / std::fabs(a)) / m * FAmplitudeScaleFactor);
  const double scale = FAmplitudeScaleFactor;
  int mode = FTraceDisplayMode;
  // The base line is 0 unless the negative limit is itself above 0.
  const auto fill = [&] { VariableArea(FPositiveClippingLimit * scale, std::max(FNegativeClippingLimit, 0.0) * scale,
                                       false, false); };
  // Bit 64 once per whole multiple of 64, at most MaxNegativeAreaRepeats times: the mode is the file's integer, and
  // a count of millions repeats the same fill over every sample (a hang on a hostile file, nothing more drawn).
  if (mode >= 64) {
    // Mode 130 gives two passes here, and the remainder 2 then goes on to the tests below.
    for (int i = std::min(mode / 64, MaxNegativeAreaRepeats); i > 0; --i)
      VariableArea(FNegativeClippingLimit * scale, std::min(FPositiveClippingLimit, 0.0) * scale, true, true);
    mode %= 64;
  }
  if (mode & 32)
    VariableArea(FPositiveClippingLimit * scale, std::max(FNegativeClippingLimit, 0.0) * scale, false, true);
  if (mode & 16) ColourBars();
  if (mode & 8) ColourBars();
  if (mode & 4) fill();
  if (mode & 2) fill();
  if (mode & 1) Wiggle(FPositiveClippingLimit * scale, FNegativeClippingLimit * scale);
  FCoind.clear();
}

// The samples advance along Y only. From a start of 100 with direction -1 and factor 0.5, sample 4
// lies at 98.
double TkvSism::SampleY(size_t AIndex) const
{
  return FTraceStartPoint.Y + static_cast<double>(AIndex) * (FBaseDirection.Y * FBaseScaleFactor);
}

TkvColorCAD TkvSism::DefaultColour() const
{
  TkvCGMReader& reader = *FBuilder.Reader();
  return reader.CgmColorToColorCAD(reader.Context().Line().Colour());
}

TkvColorCAD TkvSism::SampleColour(size_t AIndex) const
{
  // Sample types without colour indices leave FCoind empty and get the current line colour.
  if (AIndex >= FCoind.size()) return DefaultColour();
  return FBuilder.Reader()->CgmColorToColorCAD(FCoind[AIndex]);
}

namespace {

// The point of the segment (v0, y0)-(v1, y1) at amplitude AValue.
double SismCrossingY(double AValue, double V0, double Y0, double V1, double Y1)
{
  // Linear interpolation, so V0 and V1 must differ. For amplitude 0 between (-1, 10) and (3, 14)
  // the result is (-30 - 14) / -4 = 11.
  return ((AValue - V1) * Y0 + (V0 - AValue) * Y1) / (V0 - V1);
}

}  // namespace

// Draws the trace as a line, cut off where its amplitude leaves the band between the two limits.
// The limits may come in either order.
void TkvSism::Wiggle(double ALower, double AUpper)
{
  if (!FActiveSection || FSampleD.size() < 2) return;
  TkvDXFConverter& doc = FBuilder.Document();
  if (!FFlatPoly) {
    TObjectPtr<TkvFlatPoly> poly(new TkvFlatPoly());
    doc.DoCreate(poly.get());
    poly->SetColorCAD(DefaultColour());
    if (FActiveSection->AddEntity(poly.get()) < 0) return;
    // Kept only once the block has accepted the polyline; after a refusal the field stays empty
    // and the next trace tries again.
    FFlatPoly = poly.release();
  }
  const double lo = std::min(ALower, AUpper), hi = std::max(ALower, AUpper);
  const double xt = FTraceStartPoint.X + (FTrace - 1) * (FTraceDirection.X * FTraceStepFactor);
  bool open = false;
  for (size_t j = 0; j + 1 < FSampleD.size(); ++j) {
    const double v0 = FSampleD[j], v1 = FSampleD[j + 1];
    const double y0 = SampleY(j), y1 = SampleY(j + 1);
    // The part of the segment whose amplitude lies inside the band.
    double t0 = 0, t1 = 1;
    const double dv = v1 - v0;
    if (dv == 0) {
      // A segment of constant amplitude has no crossing to compute; 2 lies above t1 and so marks
      // it as outside.
      if (v0 < lo || v0 > hi) t0 = 2;
    } else {
      // The parameters run from 0 at the first sample to 1 at the second. For a band of -5 to 5
      // and amplitudes 0 to 10 they are -0.5 and 0.5, which leaves the first half of the segment.
      double ta = (lo - v0) / dv, tb = (hi - v0) / dv;
      if (ta > tb) std::swap(ta, tb);
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
    }
    if (t0 > t1) {
      open = false;
      continue;
    }
    const auto at = [&](double t) {
      if (t <= 0) return TFPoint{xt + v0, y0, 0};
      if (t >= 1) return TFPoint{xt + v1, y1, 0};
      const double v = v0 + t * dv;
      // A cut inside the segment lies on one of the limits, so the nearer one is used exactly
      // instead of the rounded product.
      const double bound = std::fabs(v - lo) < std::fabs(v - hi) ? lo : hi;
      return TFPoint{xt + bound, SismCrossingY(bound, v0, y0, v1, y1), 0};
    };
    // A new start point is needed when the previous segment did not reach its end sample, or when
    // this one enters the band part-way.
    if (!open || t0 > 0) FFlatPoly->AddSegmentPoint(at(t0), true);
    FFlatPoly->AddSegmentPoint(at(t1), false);
    open = t1 >= 1;
  }
  doc.Loads(FFlatPoly);
}

// Fills between the trace and its base line, one polygon for each sample interval. ANegate mirrors
// the amplitudes so that the negative side is handled by the same code; add applies the sign again
// to return to real coordinates.
void TkvSism::VariableArea(double ALower, double AUpper, bool ANegate, bool ASampleColours)
{
  if (!FActiveSection || FSampleD.size() < 2) return;
  const double sign = ANegate ? -1 : 1;
  // The clipping limit caps the fill, the other bound is its base line.
  const double base = std::min(sign * ALower, sign * AUpper);
  const double cap = std::max(sign * ALower, sign * AUpper);
  const double xt = FTraceStartPoint.X + (FTrace - 1) * (FTraceDirection.X * FTraceStepFactor);
  for (size_t i = 0; i + 1 < FSampleD.size(); ++i) {
    const double v0 = sign * FSampleD[i], v1 = sign * FSampleD[i + 1];
    const double y0 = SampleY(i), y1 = SampleY(i + 1);
    // An interval that does not rise above the base line has no area.
    if (v0 <= base && v1 <= base) continue;
    // Along the interval: the samples and where the trace crosses the base and the cap, in order.
    std::vector<std::pair<double, double>> trace;  // (amplitude, y)
    trace.emplace_back(v0, y0);
    // The strict comparisons leave out a sample lying exactly on a bound, which is in the list
    // already.
    for (const double bound : {base, cap})
      if ((v0 < bound && v1 > bound) || (v0 > bound && v1 < bound))
        trace.emplace_back(bound, SismCrossingY(bound, v0, y0, v1, y1));
    trace.emplace_back(v1, y1);
    // The crossings were added base first, but a falling trace meets the cap first. Multiplying by
    // y1 - y0 gives the order of travel whichever way Y runs; the two end samples stay in place.
    std::sort(trace.begin() + 1, trace.end() - 1, [&](const auto& A, const auto& B) {
      return (A.second - y0) * (y1 - y0) < (B.second - y0) * (y1 - y0);
    });
    std::vector<TFPoint> polygon;
    const auto add = [&](double AValue, double AY) {
      const TFPoint p{xt + sign * AValue, AY, 0};
      if (polygon.empty() || !IsEqualPoints(polygon.back(), p)) polygon.push_back(p);
    };
    bool started = false;
    double lastY = y0;
    for (const auto& [value, y] : trace) {
      // Crossings carry the bound itself as their amplitude, so the one on the base line passes
      // this test.
      if (value < base) continue;
      if (!started) {
        add(base, y);
        started = true;
      }
      // With base 0, cap 5, amplitudes -5 to 10 and Y from 0 to 15, the polygon is (0, 5), (5,
      // 10), (5, 15), (0, 15), with X relative to the trace.
      add(std::min(value, cap), y);
      lastY = y;
    }
    if (!started) continue;
    add(base, lastY);
    if (polygon.size() >= 3) AddPolygon(polygon, ASampleColours ? SampleColour(i) : DefaultColour());
  }
}

void TkvSism::ColourBars()
{
  if (FCoind.empty() || FSampleD.size() < 2) return;
  const double a = FAmpDirection.X;
  const double xt = FTraceStartPoint.X + (FTrace - 1) * (FTraceDirection.X * FTraceStepFactor);
  const double x0 = xt + FNegativeBackFillBoundary * FAmplitudeScaleFactor * a;
  const double x1 = xt + FPositiveBackFillBoundary * FAmplitudeScaleFactor * a;
  // Each bar spans two neighbouring samples and takes the colour of the first, so the last sample
  // gives no bar of its own.
  for (size_t g = 0; g + 1 < FSampleD.size(); ++g) {
    const double y0 = SampleY(g), y1 = SampleY(g + 1);
    AddPolygon({{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}, SampleColour(g));
  }
}

void TkvSism::AddPolygon(const std::vector<TFPoint>& APoints, const TkvColorCAD& AColour)
{
  TkvDXFConverter& doc = FBuilder.Document();
  TObjectPtr<TkvCADPolyPolygon> polygon(new TkvCADPolyPolygon());
  auto loop = std::make_unique<TF2DPointList>();
  TFRect box;
  ResetToBadRect(box);
  for (const TFPoint& p : APoints) {
    loop->Add({p.X, p.Y});
    GrowBox(box, p);
  }
  polygon->Boundaries().push_back(std::move(loop));
  polygon->SetColorCAD(AColour);
  TObjectPtr<TkvFlatHatch> hatch(new TkvFlatHatch());
  doc.DoCreate(hatch.get());
  hatch->Add(polygon.get());
  hatch->SetColorCAD(AColour);
  hatch->SetBox(box);
  if (TkvDXFLayer* layer = doc.LayerByName(u"0")) hatch->SetLayer(layer);
  TkvFlatHatch* added = hatch.get();
  // The hatch is released only after the block has taken it; on a refusal the smart pointer still
  // owns it.
  if (FActiveSection->AddEntity(added) < 0) return;
  hatch.release();
  doc.Loads(added);
}

// --- The picture's GDP ------------------------------------------------------------------------------------------------

void TkvCGMPictureBuilder::DoGdp()
{
  TkvCGMReader& reader = *Reader();
  const int32_t id = reader.ReadI();
  if (id == -4) {
    // A TkvSism stays bound to one block, so a set-up in another block needs a new one.
    if (!FSism || FSism->ActiveSection() != CurrentBlock()) FSism = std::make_unique<TkvSism>(*this);
    FSism->ReadSetup(reader);
  } else if (id == -5 && FSism) {
    // A trace with no set-up before it is ignored, since nothing says how to read its samples.
    FSism->ReadTrace(reader);
  }
}
