// The kinds of a line type's elements beyond absolute rotation, text and shape (a text kept upright: bit 8, group 74)
// that a file before R2010 keeps in the line type's round-trip record ACAD_XREC_ROUNDTRIP: after the text
// "ACAD_ROUNDTRIP_2011_LINETYPE" (102), binary data (310) of pairs of little-endian 64-bit numbers: the place of an
// element's kind, read as its offset in a list of the pattern's kinds of 32 bits each, and the kind as the later
// release gives it. The one record of this kind the authoring program's files give (a line type whose second element,
// a text of kind 2, is of kind 10 in the later release's file) holds 4 and 10: which of the readings of the place
// that fit it (an offset, a bit of the element's number from 1) the program means, no file shows, so a kind is taken
// only where the element it places agrees with it in the bits R2000 holds. An R2000 DWG holds those bits in the
// element's own kind, an R2000 DXF does not.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/DXFConvDictionaries.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvRoundTrip.h"
#include "document/kvLines.h"
#include "foundation/ExtData.h"

namespace {

constexpr uint8_t NamedKinds = ltcAbsoluteRotation | ltcText | ltcShape;

struct TElementKind {
  int Index;
  uint8_t Kind;
};

// The kinds the record gives, each of an element of ALines whose own kind agrees with it in the bits R2000 holds;
// nothing for a record of another form or a kind that names an element the pattern does not hold so.
std::optional<std::vector<TElementKind>> RecordKinds(const TkvCADExtendedData& AGiven, const TkvLines& ALines)
{
  const TObjectPtr<TkvCADExtendedData> data = PositionalCopy(AGiven);
  int i = 0;
  while (i < data->DataCount() && !(data->GetDataCode(i) == 102 && data->GetDataType(i) == edtString &&
                                    data->GetDataString(i) == u"ACAD_ROUNDTRIP_2011_LINETYPE"))
    ++i;
  std::string bytes;
  for (++i; i < data->DataCount() && data->GetDataCode(i) == 310 && data->GetDataType(i) == edtBinary; ++i)
    if (const uint8_t* block = data->GetDataBinary(i)) bytes.append(reinterpret_cast<const char*>(block + 1), block[0]);
  if (bytes.empty() || bytes.size() % 16 != 0) return std::nullopt;
  const auto number = [&](size_t AAt) {
    uint64_t value = 0;
    for (int b = 7; b >= 0; --b) value = value << 8 | static_cast<uint8_t>(bytes[AAt + b]);
    return value;
  };
  std::vector<TElementKind> kinds;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    const uint64_t place = number(at), kind = number(at + 8);
    const TkvLTypeElement* element =
        place % 4 == 0 && place / 4 < static_cast<uint64_t>(ALines.ElementsCount())
            ? ALines.GetElement(static_cast<int>(place / 4))
            : nullptr;
    if (!element || kind > 255 || (kind & NamedKinds) != (element->ComplexType & NamedKinds)) return std::nullopt;
    kinds.push_back({static_cast<int>(place / 4), static_cast<uint8_t>(kind)});
  }
  return kinds;
}

}  // namespace

void TakeLineTypeRoundTripRecord(TkvDXFEntity& AOwner, const TkvCADExtendedData& ARecord, TkvDWGVersion AVersion)
{
  auto* lineType = AVersion < acR2010 ? EntityAs<TkvDXFLineType>(&AOwner) : nullptr;
  TkvLines* lines = lineType ? lineType->GetLines() : nullptr;
  const std::optional<std::vector<TElementKind>> kinds = lines ? RecordKinds(ARecord, *lines) : std::nullopt;
  if (!kinds) return;
  for (const TElementKind& kind : *kinds) {
    // An element that holds such bits of its own keeps them.
    TkvLTypeElement* element = lines->GetElement(kind.Index);
    if ((element->ComplexType & ~NamedKinds) == 0) element->ComplexType = kind.Kind;
  }
}

bool LineTypeKindKept(const TkvDXFEntity* ADictionary, const TkvDXFEntity& ALineType, const TkvLTypeElement& AElement)
{
  auto* record = ADictionary ? EntityAs<TkvDXFXRecord>(ADictionary->FindEntByName(u"ACAD_XREC_ROUNDTRIP")) : nullptr;
  const TkvLines* lines = record ? ALineType.GetLines() : nullptr;
  const std::optional<std::vector<TElementKind>> kinds = lines ? RecordKinds(record->GetData(), *lines) : std::nullopt;
  if (!kinds) return false;
  for (const TElementKind& kind : *kinds)
    if (lines->GetElement(kind.Index) == &AElement) return kind.Kind == AElement.ComplexType;
  return false;
}
