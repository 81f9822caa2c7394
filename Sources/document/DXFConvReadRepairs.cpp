// The repairs of values a read gave, noted by kind and said once per kind.
#include "document/DXFConvReadRepairs.h"

#include "document/DXFConvEntity.h"
#include "foundation/kvFunctionText.h"

namespace {

// The objects a warning names of a kind, as the DXF reader names values beyond their fields (the others are counted
// by their objects' kind).
constexpr size_t RepairsNamed = 10;

// What a warning says of one kind: of one object ("the TEXT 2F gives the height 0, which no text has: it was read
// as 3.5"), and of several ("2 texts give a height of 0 or below, which no text has: they were read as the drawing's
// text size (TEXT 2F: 0 as 3.5, ...)").
struct TWording {
  const char16_t* What;        // "height": the value the one object gives (empty: the value names itself)
  const char16_t* Objects;     // "texts give a height of 0 or below"
  const char16_t* Which;       // "which no text has"
  const char16_t* ReadAsOne;   // before the value it was read as: "the drawing's text size "
  const char16_t* ReadAsMany;  // "the drawing's text size"
};

const TWording& WordingOf(TkvReadRepair AKind)
{
  static const TWording wordings[] = {
      {u"height", u"texts give a height of 0 or below", u"which no text has", u"the drawing's text size ",
       u"the drawing's text size"},
      {u"oblique angle", u"texts and shapes give an oblique angle of 90 or 270", u"at which no text or shape can be drawn",
       u"", u"0"},
      {u"line type scale", u"entities give a line type scale of 0 or below", u"which no line type is drawn with", u"",
       u"its size, 1 for 0"},
      {u"width factor", u"text styles give a width factor of 0 or below", u"which no text is drawn with", u"", u"1"},
      {u"width factor", u"texts give a width factor of 0 or below", u"which no text is drawn with", u"", u"1"},
      {u"value", u"header variables give a value of 0", u"which no line type is drawn with", u"", u"1"},
      {u"radius", u"circles and arcs give a radius below 0", u"which no circle or arc has", u"", u"0"},
      {u"", u"dimension styles give a size below 0", u"which no dimension style holds", u"the default ",
       u"the default"},
      {u"override", u"dimensions, leaders and tolerances give an override of a size below 0",
       u"which no dimension style holds", u"", u"its size"},
      {u"", u"arrays of inserts give 0 columns or rows", u"which no array of inserts has", u"", u"1"},
      {u"", u"values of viewports' view data lie beyond their fields", u"which no viewport holds", u"",
       u"what the field holds"},
      {u"cloning flag", u"dictionaries and XRECORDs give a cloning flag beyond 0 to 5",
       u"which no dictionary or XRECORD holds", u"", u"1"},
  };
  static_assert(std::size(wordings) == rrStandaloneAttribute);
  return wordings[AKind];
}

// The items named, then the count of the others by kind: "LINE 2F: 0 as 1, ..., and 3 more values: 2 in ARC, 1 in
// HATCH".
UnicodeString Listed(const std::vector<UnicodeString>& AItems, int ACount, const std::map<UnicodeString, int>& AMore)
{
  UnicodeString list;
  for (const UnicodeString& item : AItems) list += (list.empty() ? u"" : u", ") + item;
  if (static_cast<size_t>(ACount) <= AItems.size()) return list;
  UnicodeString kinds;
  for (const auto& [kind, count] : AMore)
    if (!kind.empty()) kinds += (kinds.empty() ? u": " : u", ") + IntToStr(count) + u" in " + kind;
  return list + u", and " + IntToStr(ACount - static_cast<int>(AItems.size())) + u" more values" + kinds;
}

}  // namespace

void TkvReadRepairs::Note(TkvReadRepair AKind, const TkvDXFEntity* AObject, const UnicodeString& AGiven,
                          const UnicodeString& AReadAs)
{
  NoteNamed(AKind, ReadRepairLabel(AObject), AGiven, AReadAs,
            AObject ? RecordKindName(*AObject) : UnicodeString());
}

void TkvReadRepairs::NoteNamed(TkvReadRepair AKind, const UnicodeString& AName, const UnicodeString& AGiven,
                               const UnicodeString& AReadAs, const UnicodeString& AObjectKind)
{
  TKind& kind = FKinds[AKind];
  ++kind.Count;
  if (kind.First.size() < RepairsNamed)
    kind.First.push_back({AName, AGiven, AReadAs});
  else
    ++kind.MoreByKind[AObjectKind];
}

void TkvReadRepairs::Clear() { FKinds = {}; }

std::vector<UnicodeString> TkvReadRepairs::TakeWarnings()
{
  std::vector<UnicodeString> warnings;
  for (int k = 0; k < rrReadRepairCount; ++k) {
    const auto kind = static_cast<TkvReadRepair>(k);
    const TKind& noted = FKinds[k];
    if (noted.Count == 0) continue;
    const TNoted& first = noted.First.front();
    const bool one = noted.Count == 1;
    if (kind == rrStandaloneAttribute) {
      std::vector<UnicodeString> names;
      for (const TNoted& n : noted.First) names.push_back(n.Name + u" (" + n.Given + u")");
      warnings.push_back(one ? u"the " + names.front() +
                                   u" belongs to no INSERT that holds attributes, and no attribute stands alone: it "
                                   u"was read as a TEXT of its value"
                             : IntToStr(noted.Count) +
                                   u" ATTRIBs belong to no INSERT that holds attributes, and no attribute stands "
                                   u"alone: they were read as TEXTs of their values (" +
                                   Listed(names, noted.Count, noted.MoreByKind) + u")");
      continue;
    }
    if (kind == rrLayoutBlock) {
      for (const TNoted& n : noted.First)
        warnings.push_back(u"the " + n.Name + u" names " + n.Given + u": that block stays as it was, and the layout "
                                                                     u"was given the block '" + n.ReadAs + u"'");
      if (noted.Count > static_cast<int>(noted.First.size()))
        warnings.push_back(IntToStr(noted.Count - static_cast<int>(noted.First.size())) +
                           u" more layouts named such blocks and were given blocks of their own");
      continue;
    }
    const TWording& w = WordingOf(kind);
    if (one) {
      const UnicodeString what = *w.What ? u"the " + UnicodeString(w.What) + u" " : UnicodeString();
      warnings.push_back(u"the " + first.Name + u" gives " + what + first.Given + u", " + w.Which +
                         u": it was read as " + w.ReadAsOne + first.ReadAs);
      continue;
    }
    std::vector<UnicodeString> items;
    for (const TNoted& n : noted.First) items.push_back(n.Name + u": " + n.Given + u" as " + n.ReadAs);
    warnings.push_back(IntToStr(noted.Count) + u" " + w.Objects + u", " + w.Which + u": they were read as " +
                       w.ReadAsMany + u" (" + Listed(items, noted.Count, noted.MoreByKind) + u")");
  }
  Clear();
  return warnings;
}

UnicodeString ReadRepairLabel(const TkvDXFEntity* AObject)
{
  // An object of a file without handles (R12) has none yet: its kind alone.
  return AObject ? EntityLabel(AObject) : UnicodeString();
}

UnicodeString ReadRepairEntryLabel(const UnicodeString& AKind, const UnicodeString& AName)
{
  return AKind + u" \"" + EscapeForMessage(AName, 64) + u"\"";
}

UnicodeString ReadRepairNumber(double AValue) { return FloatToStr(AValue); }
