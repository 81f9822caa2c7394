// Line types made from dash patterns (AddLineType, the standard patterns a reader can ask for), the true colours
// of layers that files keep in the layers' extension dictionaries, and the colours and line weights entities of older
// files keep as round-trip data.
#include <algorithm>
#include <optional>
#include <span>
#include <unordered_map>

#include "document/DXFConvDictionaries.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvRoutines.h"
#include "document/kvLines.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvSysUtils.h"

namespace {

// The standard patterns: dash lengths, negative for a gap, 0 for a dot.
constexpr double CenterParts[] = {1.25, -0.25, 0.25, -0.25};
constexpr double DashParts[] = {1.2, -0.3};
constexpr double DotParts[] = {0, -0.3};
constexpr double DashDotParts[] = {1.2, -0.3, 0, -0.3};
constexpr double DashDoubleDotParts[] = {1.2, -0.3, 0, -0.3, 0, -0.3};
constexpr double DashTripleDotParts[] = {1.2, -0.3, 0, -0.3, 0, -0.3, 0, -0.3};
constexpr double DashLongGapsParts[] = {1.2, -1.8};

struct TStandardLineType {
  const char16_t* Name;
  std::span<const double> Parts;
};

const TStandardLineType StandardLineTypes[] = {
    {u"CONTINUOUS", {}},
    {u"CENTER", CenterParts},
    {u"ISO dash", DashParts},
    {u"ISO dot", DotParts},
    {u"ISO dash dot", DashDotParts},
    {u"ISO dash double-dot", DashDoubleDotParts},
    {u"ISO dash triple-dot", DashTripleDotParts},
    {u"ISO dash long gaps", DashLongGapsParts},
};

// Sets UseCode of extended data for the lifetime of the object and puts the old value back afterwards.
class TUseCodeScope {
public:
  TUseCodeScope(TkvCADExtendedData& AData, bool AValue) : FData(AData), FOld(AData.GetUseCode())
  {
    FData.SetUseCode(AValue);
  }
  ~TUseCodeScope() { FData.SetUseCode(FOld); }
  TUseCodeScope(const TUseCodeScope&) = delete;
  TUseCodeScope& operator=(const TUseCodeScope&) = delete;

private:
  TkvCADExtendedData& FData;
  bool FOld;
};

// The colour a layer's round-trip record gives it: the items are read in order, a text of code 102 naming the value
// that follows. The codes are the record's own DXF group codes (an item's group code is its extended-data code: 1000
// for every text, 1071 for every 32-bit integer).
void ApplyRoundTripColors(TkvDXFLayer* ALayer, TkvCADExtendedData& AData)
{
  const TUseCodeScope byPosition(AData, false);
  UnicodeString name;
  std::optional<TColor> trueColor;
  std::optional<uint32_t> index;
  for (int i = 0; i < AData.DataCount(); ++i) {
    const TkvExtDataType type = AData.GetDataType(i);
    const int code = AData.GetDataCode(i);
    if (type == edtString && code == 102) {
      name = AData.GetDataString(i);
    } else if (type == edtInt && code == 90 && name == u"COLORTRUE") {
      // The record keeps the colour as 0x00RRGGBB; the model keeps RGB colours as 0x00BBGGRR.
      trueColor = SwapRedBlue(static_cast<TColor>(AData.GetDataInt(i)));
      name.clear();
    } else if (type == edtInt16 && code == 70 && name == u"COLORACI") {
      index = static_cast<uint16_t>(AData.GetDataInt16(i)) & 0xFF;
      name.clear();
    }
  }
  if (!trueColor) {
    if (index) ALayer->SetColorCAD(ColorCADOf(acIndexColor, *index));
    return;
  }
  // The true colour, with the index colour the record or the layer itself gives beside it.
  const TkvColorCAD own = ALayer->GetColorCAD();
  uint32_t beside = index ? *index : (own.Active == acIndexColor ? own.Color : own.Index);
  TkvColorCAD color = ColorCADOf(acRGBColor, *trueColor);
  if (beside >= 1 && beside <= 255) color.Index = static_cast<uint8_t>(beside);
  color.AlbumString = own.AlbumString;
  ALayer->SetColorCAD(color);
}

}  // namespace

TkvDXFLineType* TkvDXFConverter::AddLineType(const UnicodeString& AName, bool AUniform,
                                             std::span<const double> AParts)
{
  if (TkvDXFLineType* existing = LTypeByName(AName)) return existing;
  auto* lineType = EntityAs<TkvDXFLineType>(GetOrCreateNamedItem(AName, csLTypes));
  if (!lineType) return nullptr;
  TkvLines* lines = lineType->GetLines();
  lines->Initialize(AParts);
  lines->SetIsUniform(AUniform);
  Loads(lineType);
  return lineType;
}

void TkvDXFConverter::ApplyLayerTrueColors() { ::ApplyLayerTrueColors(this); }

void AddStandardLineTypes(TkvDXFConverter* AConverter, const UnicodeString& APrefix, bool AUniform)
{
  if (!AConverter) return;
  for (const TStandardLineType& standard : StandardLineTypes)
    AConverter->AddLineType(APrefix + standard.Name, AUniform, standard.Parts);
}

std::vector<UnicodeString> MissingShapeFileWarnings(const TkvDXFConverter& ADocument)
{
  std::vector<UnicodeString> warnings;
  std::vector<UnicodeString> named;
  const TkvDXFGroup* ltypes = ADocument.GetSection(csLTypes);
  for (int i = 0; ltypes && i < ltypes->GetCount(); ++i) {
    const auto* ltype = EntityAs<TkvDXFLineType>(ltypes->GetEntity(i));
    if (!ltype || !ltype->GetLines()) continue;
    for (const UnicodeString& file : ltype->GetLines()->MissingShapeFiles()) {
      const UnicodeString key = UpperCase(file);
      if (std::find(named.begin(), named.end(), key) != named.end()) continue;
      named.push_back(key);
      warnings.push_back(u"the shape file \"" + file + u"\" of line type \"" + ltype->GetName() +
                         u"\" was not found: its shapes are left out and the line type is drawn as its dashes");
    }
  }
  return warnings;
}

void ApplyLayerTrueColors(TkvDXFConverter* AConverter)
{
  if (!AConverter) return;
  TkvEntityDictionary* entries = AConverter->GetEntityDictionary();
  if (!entries) return;
  TkvDXFGroup* objects = AConverter->GetSection(csObjects);
  // The children of OBJECTS by handle, the last of equal handles (as IndexOfHandle finds it), made at the first
  // layer entry: a search of the section per layer took minutes with tens of thousands of layers.
  std::unordered_map<uint64_t, TkvDXFEntity*> byHandle;
  const auto objectOf = [&](uint64_t AHandle) -> TkvDXFEntity* {
    if (byHandle.empty())
      for (TkvDXFEntity* child : *objects)
        if (child) byHandle[child->GetHandle()] = child;
    const auto found = byHandle.find(AHandle);
    return found != byHandle.end() ? found->second : nullptr;
  };
  for (const auto& [handle, entry] : entries->Items()) {
    // An entry that left while an earlier one let go of its placeholder is not looked at.
    if (entries->Find(handle) != entry) continue;
    auto* layer = EntityAs<TkvDXFLayer>(entry->GetEntity());
    if (!layer) continue;
    // The entry holds what the reader found for the extension dictionary (a placeholder by handle, as a rule); the
    // dictionary itself is the OBJECTS child of that handle.
    TkvDXFEntity* dictionary = nullptr;
    if (TkvDXFEntity* held = entry->GetItem(); held && objects) {
      auto* link = IsLinkObject(held) ? static_cast<TkvLinkObject*>(held) : nullptr;
      if (link && link->GetLinkType() == lodtHandle && !link->GetResolved())
        dictionary = objectOf(link->GetData().Handle());
      else if (link)
        dictionary = link->GetObject(objects);
      else if (held->GetHandle() != 0)
        dictionary = objectOf(held->GetHandle());
    }
    if (!dictionary) {
      entries->Remove(handle);
      FreeObject(entry);
      continue;
    }
    entry->SetItem(dictionary);
    if (auto* record = EntityAs<TkvDXFXRecord>(dictionary->FindEntByName(u"ACAD_XREC_ROUNDTRIP")))
      ApplyRoundTripColors(layer, record->GetData());
  }
}

bool ApplyEntityRoundTripData(TkvDXFEntity* AEntity, bool AColours, bool ALineWeights)
{
  const TkvCADExtendedData* given = AEntity && (AColours || ALineWeights) ? AEntity->GetXData() : nullptr;
  if (!given) return false;
  TObjectPtr<TkvCADExtendedData> data(new TkvCADExtendedData());
  data->AssignData(given);
  // Items by position (a data left empty is freed when the entity takes it).
  data->SetUseCode(false);
  auto isText = [&](int AIndex, std::u16string_view AText) {
    return AIndex < data->DataCount() && data->GetDataType(AIndex) == edtString && data->GetDataCode(AIndex) == 1000 &&
           (AText.empty() || data->GetDataString(AIndex) == AText);
  };
  auto number = [&](int AIndex, int16_t ACode) -> std::optional<double> {
    if (AIndex >= data->DataCount() || data->GetDataCode(AIndex) != ACode) return std::nullopt;
    return data->GetDataNumber(AIndex);
  };
  bool applied = false;
  for (int start = 0; start < data->DataCount();) {
    int end = data->XDataBlockEnd(start);
    if (!SameText(data->XDataBlockName(start), u"ACAD")) {
      start = end;
      continue;
    }
    for (int i = start + 1; i < end;) {
      int taken = 0;
      if (AColours && isText(i, u"RTTcAl")) {
        const std::optional<double> value = number(i + 1, 1071);
        const uint32_t stored = value ? static_cast<uint32_t>(static_cast<int64_t>(*value)) : 0;
        // An RGB or an index colour; a value of another kind is no colour of this data, and stays as it is.
        if (stored >> 24 == 0xC2 || (stored >> 24 == 0xC3 && (stored & 0xFFFFFF) <= 256)) {
          TkvColorCAD color = ColorOfDwgColorValue(stored);
          const TkvColorCAD own = AEntity->GetColorCAD();
          if (color.Active == acRGBColor && own.Active == acIndexColor && own.Color >= 1 && own.Color <= 255)
            color.Index = static_cast<uint8_t>(own.Color);
          taken = 2;
          if (isText(i + 2, {}) && data->GetDataString(i + 2).find(u'$') != UnicodeString::npos) {
            color.AlbumString = data->GetDataString(i + 2);
            taken = 3;
          }
          AEntity->SetColorCAD(color);
        }
      } else if (ALineWeights && isText(i, u"RTLwPs")) {
        if (const std::optional<double> value = number(i + 1, 1070)) {
          AEntity->SetLineWeight(LineWeightByIndex(static_cast<int>(static_cast<int64_t>(*value)) & 0x1F));
          taken = 2;
        }
      }
      if (taken == 0) {
        ++i;
        continue;
      }
      for (int k = 0; k < taken; ++k) data->Delete(i);
      end -= taken;
      applied = true;
    }
    if (end == start + 1) {
      data->Delete(start);
      --end;
    }
    start = end;
  }
  if (!applied) return false;
  data->SetUseCode(given->GetUseCode());
  AEntity->SetXData(std::move(data));
  return true;
}
