// Line types made from dash patterns (AddLineType, the standard patterns a reader can ask for) and the warnings of
// the shape files their patterns name.
#include <algorithm>
#include <span>

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvRoutines.h"
#include "document/kvLines.h"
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

// Parts only refers to one of the constant arrays above, which live as long as the program, so a
// row copies no numbers. An empty span stands for a line without dashes.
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

}  // namespace

// A line type that already has the name is returned as it is: AUniform and AParts are then
// ignored, so a pattern the drawing brought along is not overwritten. Nil means that no item of
// this class could be had under the name.
TkvDXFLineType* TkvDXFConverter::AddLineType(const UnicodeString& AName, bool AUniform,
                                             std::span<const double> AParts)
{
  if (TkvDXFLineType* existing = LTypeByName(AName)) return existing;
  auto* lineType = EntityAs<TkvDXFLineType>(GetOrCreateNamedItem(AName, csLTypes));
  if (!lineType) return nullptr;
  TkvLines* lines = lineType->GetLines();
  lines->Initialize(AParts);
  lines->SetIsUniform(AUniform);
  // Comes after the pattern and the uniform flag are set, so that the load step works on the
  // finished dashes.
  Loads(lineType);
  return lineType;
}

// APrefix is put in front of each standard name as it stands, without a separator. Calling this
// twice with the same prefix adds nothing new, because AddLineType finds the names of the first
// call.
void AddStandardLineTypes(TkvDXFConverter* AConverter, const UnicodeString& APrefix, bool AUniform)
{
  if (!AConverter) return;
  for (const TStandardLineType& standard : StandardLineTypes)
    AConverter->AddLineType(APrefix + standard.Name, AUniform, standard.Parts);
}

// Gives one warning per missing file, not per line type: a file used by several line types is
// reported with the first of them in table order. Without a line type table the list is empty.
std::vector<UnicodeString> MissingShapeFileWarnings(const TkvDXFConverter& ADocument)
{
  std::vector<UnicodeString> warnings;
  std::vector<UnicodeString> named;
  const TkvDXFGroup* ltypes = ADocument.GetSection(csLTypes);
  for (int i = 0; ltypes && i < ltypes->GetCount(); ++i) {
    const auto* ltype = EntityAs<TkvDXFLineType>(ltypes->GetEntity(i));
    if (!ltype || !ltype->GetLines()) continue;
    for (const UnicodeString& file : ltype->GetLines()->MissingShapeFiles()) {
      // Names are compared in upper case, so "a.shx" and "A.SHX" count as one file, while the
      // warning keeps the spelling met first.
      const UnicodeString key = UpperCase(file);
      if (std::find(named.begin(), named.end(), key) != named.end()) continue;
      named.push_back(key);
      warnings.push_back(u"the shape file \"" + file + u"\" of line type \"" + ltype->GetName() +
                         u"\" was not found: its shapes are left out and the line type is drawn as its dashes");
    }
  }
  return warnings;
}
