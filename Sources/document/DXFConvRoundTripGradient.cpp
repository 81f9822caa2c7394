// The gradient of a hatch that a later release keeps in the round-trip record (ACAD_XREC_ROUNDTRIP) of the hatch's
// extension dictionary when it saves an R14 or R2000 file, which hold no gradients: the hatch itself is written as
// the solid fill of the gradient's first colour, the record holds the item "Gradient1" (102) and the gradient's data
// in binary (1004 in DXF). The data, little-endian, as the authoring program's files hold it (a two-colour LINEAR or
// SPHERICAL gradient, 123 and 126 bytes), each field tied to the value the release's own DXF of the same drawing gives
// the hatch:
//   0   uint32  the data's length in bytes, this field included
//   4   uint32  2 (not explained: no value of the later file is tied to it; read as 2 alone)
//   8   uint32  1: the fill is a gradient (450 1)
//   12  32 bytes, zeros: where the later file gives the angle (460), shift (461), single-colour flag (452), tint
//       (462) and the reserved 451, all 0; which bytes hold which the files do not show, so only zeros are read
//   44  uint32  the number of colours (453 2)
//   48  per colour, 32 bytes: a double, the colour's position (463: 0, then 1); uint32 24, the length of the colour's
//       block from here on; uint32 1 (not explained); uint32 the colour value (0xC2 in the high byte, then red,
//       green and blue: 421); 12 bytes, zeros (not explained)
//   then uint32 the length of the kind's name with its closing NUL, and the name ("LINEAR", 470)
// Data of any other form is not read: the hatch stays the solid fill the file gives, the record as it is.
#include <algorithm>
#include <cstring>

#include "document/DXFConvEntity.h"
#include "document/DXFConvRoundTrip.h"
#include "entities/DXFConvHatch.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvSysUtils.h"

namespace {

// Reads the data in order; every read past its end fails, and so do all after it.
class TGradientBytes {
public:
  explicit TGradientBytes(std::span<const uint8_t> ABytes) : FBytes(ABytes) {}

  std::span<const uint8_t> Take(size_t ACount)
  {
    if (!FGood || ACount > FBytes.size() - FPos) {
      FGood = false;
      return {};
    }
    const std::span<const uint8_t> taken = FBytes.subspan(FPos, ACount);
    FPos += ACount;
    return taken;
  }
  std::optional<uint32_t> Whole()
  {
    const std::span<const uint8_t> bytes = Take(4);
    if (bytes.empty()) return std::nullopt;
    return static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
  }
  std::optional<double> Real()
  {
    const std::span<const uint8_t> bytes = Take(8);
    if (bytes.empty()) return std::nullopt;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[i];
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  bool Zeros(size_t ACount)
  {
    const std::span<const uint8_t> bytes = Take(ACount);
    return FGood && std::ranges::all_of(bytes, [](uint8_t AByte) { return AByte == 0; });
  }
  bool AtEnd() const { return FGood && FPos == FBytes.size(); }

private:
  std::span<const uint8_t> FBytes;
  size_t FPos = 0;
  bool FGood = true;
};

}  // namespace

std::optional<TkvRoundTripGradient> DecodeRoundTripGradient(std::span<const uint8_t> ABytes)
{
  TGradientBytes data(ABytes);
  if (data.Whole() != ABytes.size() || data.Whole() != 2u || data.Whole() != 1u || !data.Zeros(32) ||
      data.Whole() != 2u)
    return std::nullopt;
  TkvRoundTripGradient gradient;
  for (int i = 0; i < 2; ++i) {
    if (data.Real() != static_cast<double>(i) || data.Whole() != 24u || data.Whole() != 1u) return std::nullopt;
    const std::optional<uint32_t> value = data.Whole();
    if (!value || *value >> 24 != 0xC2 || !data.Zeros(12)) return std::nullopt;
    gradient.Colors[i] = ColorOfDwgColorValue(*value);
  }
  const std::optional<uint32_t> length = data.Whole();
  const std::span<const uint8_t> name = length && *length >= 2 ? data.Take(*length) : std::span<const uint8_t>();
  if (name.empty() || name.back() != 0 || !data.AtEnd()) return std::nullopt;
  for (const uint8_t letter : name.first(name.size() - 1)) {
    if (letter < 0x20 || letter > 0x7E) return std::nullopt;
    gradient.Name += static_cast<char16_t>(letter);
  }
  return gradient;
}

namespace {

// The gradient the round-trip record ARecord keeps: the binary items after its item "Gradient1" (the data may stand in
// several, one after the other), decoded.
std::optional<TkvRoundTripGradient> RecordGradient(TkvCADExtendedData& ARecord)
{
  const TUseCodeScope byPosition(ARecord, false);
  int start = 0;
  while (start < ARecord.DataCount() &&
         !(ARecord.GetDataCode(start) == 102 && ARecord.GetDataType(start) == edtString &&
           ARecord.GetDataString(start) == u"Gradient1"))
    ++start;
  std::vector<uint8_t> bytes;
  for (int i = start + 1; i < ARecord.DataCount() && ARecord.GetDataType(i) == edtBinary; ++i)
    if (const uint8_t* block = ARecord.GetDataBinary(i)) bytes.insert(bytes.end(), block + 1, block + 1 + block[0]);
  return DecodeRoundTripGradient(bytes);
}

// A hatch's gradient (an MPOLYGON's is not read from the record: none was seen there).
TkvCADGradientPolygon* GradientHatch(TkvDXFEntity* AOwner)
{
  auto* hatch = EntityAs<TkvCADGradientPolygon>(AOwner);
  return hatch && (hatch->GetEntType() & 0x7F) != ceMPolygon ? hatch : nullptr;
}

}  // namespace

bool ApplyRoundTripGradient(TkvDXFEntity* AOwner, TkvCADExtendedData& ARecord, TkvDWGVersion AVersion)
{
  TkvCADGradientPolygon* hatch = AVersion < acR2004 ? GradientHatch(AOwner) : nullptr;
  const std::optional<TkvRoundTripGradient> gradient = hatch ? RecordGradient(ARecord) : std::nullopt;
  if (!gradient) return false;
  hatch->SetGradientColorCAD(0, gradient->Colors[0]);
  hatch->SetGradientColorCAD(1, gradient->Colors[1]);
  hatch->SetGradientAngle(0);
  hatch->SetGradientUseCenter(true);
  hatch->SetGradientOneColor(false);
  hatch->SetGradientTint(0);
  hatch->SetGradientName(gradient->Name);
  return true;
}

bool RoundTripKeepsGradient(const TkvCADGradientPolygon& AHatch, TkvCADExtendedData& ARecord)
{
  const std::optional<TkvRoundTripGradient> gradient = RecordGradient(ARecord);
  const auto same = [](const TkvColorCAD& A, const TkvColorCAD& B) {
    return A.Active == B.Active && A.Color == B.Color;
  };
  return gradient && IsGradientPolygon(&AHatch) && SameText(AHatch.GetGradientName(), gradient->Name) &&
         same(AHatch.GetGradientColorCAD(0), gradient->Colors[0]) &&
         same(AHatch.GetGradientColorCAD(1), gradient->Colors[1]) && AHatch.GetGradientAngle() == 0 &&
         AHatch.GetGradientUseCenter() && !AHatch.GetGradientOneColor() && AHatch.GetGradientTint() == 0;
}
