// The tally of what a read leaves out by design, and the choice of the kinds that count.
#include "entities/DXFConvLeftOut.h"

#include <algorithm>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "entities/DXFConvACIS.h"
#include "entities/DXFConvProxy.h"

namespace {

// The kinds the model deliberately does without, by DXF name: leaving them out loses nothing of the drawing.
constexpr std::u16string_view NotNeededKinds[] = {
    // The structure of the file, which every writer makes again: block and sequence ends, the R2 end of a repeated
    // group (its REPEAT counts), the records of the CLASSES section, the heads of the tables.
    u"BLOCK", u"ENDBLK", u"SEQEND", u"ENDREP", u"ENDSEC", u"ENDTAB", u"EOF", u"CLASS",
    u"BLOCK_CONTROL", u"LAYER_CONTROL", u"STYLE_CONTROL", u"LTYPE_CONTROL", u"VIEW_CONTROL", u"UCS_CONTROL",
    u"VPORT_CONTROL", u"APPID_CONTROL", u"DIMSTYLE_CONTROL", u"VX_CONTROL",
    // Registered application names: a writer registers the applications whose extended data it writes.
    u"APPID",
    // The viewport entity headers, made again from the viewports.
    u"VX_TABLE_RECORD",
    // A reference edit in progress: it lives while the drawing is open.
    u"LONG_TRANSACTION",
    // The plot-style-name dictionary and its placeholder entries: style names only the plotting program uses.
    u"ACDBPLACEHOLDER", u"ACDBDICTIONARYWDFLT", u"DICTIONARYWDFLT",
    // Indexes and reactors the program makes again from the entities they index or link.
    u"IMAGEDEF_REACTOR", u"LAYER_INDEX", u"SPATIAL_INDEX", u"IDBUFFER", u"LAYER_FILTER",
    // Render and shading settings: how shaded 3D views and renderings look, nothing of the drawing's geometry.
    u"VISUALSTYLE", u"MATERIAL", u"SUN", u"MENTALRAYRENDERSETTINGS", u"RAPIDRTRENDERSETTINGS", u"RENDERSETTINGS",
    u"RENDERENVIRONMENT", u"RENDERGLOBAL", u"RENDERENTRY",
    // Styles and lists of things the model keeps another way or counts where they are used: multileader styles (the
    // multileaders count), the cell styles and cell data of tables (tables are kept as inserts of their blocks, and
    // the records of a data table stay in OBJECTS), the styles of section and detail views, the standard annotation
    // scales.
    u"MLEADERSTYLE", u"CELLSTYLEMAP", u"TABLECONTENT", u"TABLEGEOMETRY", u"ACDBDATATABLE", u"ACDBDETAILVIEWSTYLE",
    u"ACDBSECTIONVIEWSTYLE", u"SCALE",
    // The definitions behind underlays and the settings of section planes: the underlays and section planes count.
    u"PDFDEFINITION", u"DWFDEFINITION", u"DGNDEFINITION", u"SECTION_MANAGER", u"SECTION_SETTINGS",
    // The association of a dimension with the geometry it measures: the dimension is kept whole.
    u"DIMASSOC",
    // A field's code: the text that shows the field keeps its value.
    u"FIELD", u"FIELDLIST",
    // Extended records: kept where their owners are (their own reader).
    u"XRECORD",
    // The history and sub-entity names of solids: the solid's own data hold its shape.
    u"ACDBPERSSUBENTMANAGER",
};

// Prefixes and suffixes of kinds that go the same way: the parts of associative actions (the actions themselves,
// ACDBASSOCACTION, count), the history of solids, the parameters, actions and grips of dynamic blocks and what ties
// their references to them (their evaluation graphs, ACAD_EVALUATION_GRAPH, count), and the representations of
// annotative objects at other scales (the entity keeps its own).
constexpr std::u16string_view NotNeededPrefixes[] = {u"ACDBASSOC", u"ACSH_", u"ACDB_DYNAMICBLOCK",
                                                     u"ACDB_BLOCKREPRESENTATION"};
constexpr std::u16string_view NotNeededParts[] = {u"OBJECTCONTEXTDATA"};

// Why a kind is not kept, for the kinds the model holds nothing of.
struct TLeftOutReason {
  std::u16string_view Kind;
  std::u16string_view Reason;
};
constexpr TLeftOutReason Reasons[] = {
    {u"RAY", u"the drawing model holds no rays"},
    {u"XLINE", u"the drawing model holds no construction lines"},
    {u"MULTILEADER", u"the drawing model holds no multileaders"},
    {u"ARC_DIMENSION", u"the drawing model holds no arc length dimensions"},
    {u"LARGE_RADIAL_DIMENSION", u"the drawing model holds no jogged radius dimensions"},
    {u"LIGHT", u"the drawing model holds no lights"},
    {u"PDFUNDERLAY", u"the drawing model holds no underlays"},
    {u"DWFUNDERLAY", u"the drawing model holds no underlays"},
    {u"DGNUNDERLAY", u"the drawing model holds no underlays"},
    {u"SECTIONOBJECT", u"the drawing model holds no section planes"},
    {u"EXTRUDEDSURFACE", u"the drawing model holds no surfaces of this kind"},
    {u"LOFTEDSURFACE", u"the drawing model holds no surfaces of this kind"},
    {u"REVOLVEDSURFACE", u"the drawing model holds no surfaces of this kind"},
    {u"SWEPTSURFACE", u"the drawing model holds no surfaces of this kind"},
    {u"NURBSURFACE", u"the drawing model holds no surfaces of this kind"},
    {u"REPEAT", u"the entities between REPEAT and ENDREP were read once, without their rows and columns"},
    {u"OLEFRAME", u"R13 OLE frames are not read"},
    {u"GROUP", u"the drawing model holds no groups"},
    {u"VIEW", u"the drawing model holds no named views"},
    {u"UCS", u"the drawing model holds no named coordinate systems"},
    {u"SPATIAL_FILTER", u"the drawing model holds no clipping boundaries of block references"},
    {u"GEODATA", u"the drawing model holds no geographic location"},
    {u"ACDBASSOCACTION", u"the drawing model holds no parametric constraints or associative actions"},
    {u"ACAD_EVALUATION_GRAPH", u"the drawing model holds no dynamic block parameters"},
    {u"VBA_PROJECT", u"the drawing model holds no VBA projects"},
    {u"ACAD_PROXY_OBJECT", u"the drawing model holds no objects of other applications"},
};

// The reason of a kind the Reasons table names; empty for the others.
std::u16string_view ListedReason(const UnicodeString& AKind)
{
  for (const TLeftOutReason& r : Reasons)
    if (r.Kind == AKind) return r.Reason;
  return {};
}

UnicodeString ReasonOf(const UnicodeString& AKind, TkvLeftOutPlace APlace, int AHow, const UnicodeString& AWhere,
                       bool AOne)
{
  if (AHow == lwMisplaced)
    return AOne ? u"it stood " + AWhere + u", where it does not belong"
                : u"they stood " + AWhere + u", where they do not belong";
  if (AHow == lwUnlistedBlock)
    return AOne ? u"it stood in a block that no entry of the block table names"
                : u"they stood in blocks that no entry of the block table names";
  if (AHow == lwDuplicateName)
    return AOne ? u"its table holds an entry of its name already"
                : u"their table holds entries of their names already";
  if (AHow == 1)
    return AOne ? u"the file stores no graphics for it, so it was kept as a placeholder that draws nothing"
                : u"the file stores no graphics for them, so they were kept as placeholders that draw nothing";
  if (AHow == 2)
    return AOne ? u"its ACIS data give no wireframe the model can draw, so it was kept as a placeholder that draws "
                  u"nothing"
                : u"their ACIS data give no wireframe the model can draw, so they were kept as placeholders that draw "
                  u"nothing";
  if (const std::u16string_view reason = ListedReason(AKind); !reason.empty()) return UnicodeString(reason);
  return APlace == lpEntity ? u"the drawing model holds no entities of this kind"
                            : APlace == lpObject ? u"the drawing model holds no objects of this kind"
                                                 : u"the drawing model holds no table entries of this kind";
}

// The kind an ACIS entity or a proxy stands for when no reader named it.
UnicodeString KindOfClass(const TkvDXFEntity* AEntity)
{
  if (dynamic_cast<const TkvDXF3dSolid*>(AEntity)) return u"3DSOLID";
  if (dynamic_cast<const TkvDXFBody*>(AEntity)) return u"BODY";
  if (dynamic_cast<const TkvDXFRegion*>(AEntity)) return u"REGION";
  if (dynamic_cast<const TkvDXFSurface*>(AEntity)) return u"SURFACE";
  return u"ACAD_PROXY_ENTITY";
}

// Whether a container has a child that draws (an ACIS entity's separators are plain entities, which draw nothing).
bool HasDrawingChild(const TkvDXFEntity* AEntity)
{
  for (int i = 0; i < AEntity->GetCount(); ++i)
    if (const TkvDXFEntity* child = AEntity->GetEntity(i); child && child->GetEntType() != ceEntity) return true;
  return false;
}

}  // namespace

bool LeftOutKindNeeded(std::u16string_view AKind)
{
  const UnicodeString kind = UpperCase(AKind);
  if (kind.empty()) return false;
  if (std::find(std::begin(NotNeededKinds), std::end(NotNeededKinds), kind) != std::end(NotNeededKinds)) return false;
  if (kind != u"ACDBASSOCACTION")
    for (const std::u16string_view prefix : NotNeededPrefixes)
      if (kind.starts_with(prefix)) return false;
  for (const std::u16string_view part : NotNeededParts)
    if (kind.find(part) != UnicodeString::npos) return false;
  // BLOCKVISIBILITYPARAMETER, BLOCKFLIPACTION, BLOCKXYGRIP ...: the elements of a dynamic block's graph.
  if (kind.size() > 5 && kind.starts_with(u"BLOCK") && kind[5] != u'_') return false;
  return true;
}

UnicodeString LeftOutInRecord(std::u16string_view AKind)
{
  const UnicodeString kind = UpperCase(AKind);
  const bool vowel = !kind.empty() && UnicodeString(u"AEIOU").find(kind[0]) != UnicodeString::npos;
  return (vowel ? u"in an " : u"in a ") + kind;
}

void TkvLeftOutKinds::Note(std::u16string_view AKind, TkvLeftOutPlace APlace)
{
  if (LeftOutKindNeeded(AKind)) ++FCounts[TKey{UpperCase(AKind), APlace, 0, {}}];
}

void TkvLeftOutKinds::NoteDropped(std::u16string_view AKind, TkvLeftOutPlace APlace, TkvLeftOutWhy AWhy,
                                  std::u16string_view AWhere)
{
  if (LeftOutKindNeeded(AKind))
    ++FCounts[TKey{UpperCase(AKind), APlace, AWhy, AWhy == lwMisplaced ? UnicodeString(AWhere) : UnicodeString()}];
}

void TkvLeftOutKinds::NameModel(const TkvDXFEntity* AModel, std::u16string_view AKind)
{
  if (AModel) FModelKinds[AModel] = UpperCase(AKind);
}

void TkvLeftOutKinds::NotePlaceholders(const TkvDXFConverter& ADocument)
{
  const TkvDXFGroup* blocks = ADocument.GetSection(csBlocks);
  if (!blocks) return;
  for (const TkvDXFEntity* block : *blocks) {
    for (int i = 0; block && i < block->GetCount(); ++i) {
      const TkvDXFEntity* entity = block->GetEntity(i);
      const bool acis = dynamic_cast<const TkvDXFACISEntity*>(entity) != nullptr;
      if (!entity || (!acis && !dynamic_cast<const TkvDXFProxy*>(entity)) || HasDrawingChild(entity)) continue;
      const auto named = FModelKinds.find(entity);
      ++FCounts[TKey{named != FModelKinds.end() ? named->second : KindOfClass(entity), lpEntity, acis ? 2 : 1, {}}];
    }
  }
}

std::vector<UnicodeString> TkvLeftOutKinds::Warnings() const
{
  // The objects of kinds the model knows nothing of: several kinds of them (a drawing of an architecture or civil
  // application holds dozens) share one text.
  const auto foreign = [](const TKey& AKey) {
    const auto& [kind, place, how, where] = AKey;
    return place == lpObject && how == 0 && (ListedReason(kind).empty() || kind == u"ACAD_PROXY_OBJECT");
  };
  std::vector<std::pair<UnicodeString, int64_t>> foreignKinds;
  for (const auto& [key, count] : FCounts)
    if (foreign(key)) foreignKinds.emplace_back(std::get<0>(key), count);
  const bool grouped = foreignKinds.size() > 1;
  std::vector<UnicodeString> warnings;
  if (grouped) warnings.push_back(ForeignObjectsWarning(std::move(foreignKinds)));
  for (const auto& [key, count] : FCounts) {
    if (grouped && foreign(key)) continue;
    const auto& [kind, place, how, where] = key;
    const bool one = count == 1;
    const UnicodeString what = place == lpEntity ? (one ? u" entity" : u" entities")
                               : place == lpObject ? (one ? u" object" : u" objects")
                                                   : (one ? u" table entry" : u" table entries");
    warnings.push_back(IntToStr(count) + u" " + kind + what + (one ? u" was" : u" were") + u" not converted: " +
                       ReasonOf(kind, place, how, where, one));
  }
  for (const auto& [value, count] : FValues) {
    switch (value) {
      case lvTransparency:
        // The transparency (of one entity or of several) was left out.
        warnings.push_back(u"the transparency of " + IntToStr(count) + (count == 1 ? u" entity" : u" entities") +
                           u" was left out: the drawing model holds none");
        break;
    }
  }
  return warnings;
}

UnicodeString TkvLeftOutKinds::ForeignObjectsWarning(std::vector<std::pair<UnicodeString, int64_t>> AKinds)
{
  // The most frequent kinds first; the list stops after ForeignKindsNamed kinds, with what it left out counted.
  std::stable_sort(AKinds.begin(), AKinds.end(), [](const auto& A, const auto& B) { return A.second > B.second; });
  int64_t total = 0;
  for (const auto& kind : AKinds) total += kind.second;
  UnicodeString list;
  int64_t rest = 0;
  for (size_t i = 0; i < AKinds.size(); ++i) {
    if (i >= ForeignKindsNamed) {
      rest += AKinds[i].second;
      continue;
    }
    list += (i == 0 ? u"" : u", ") + IntToStr(AKinds[i].second) + u" " + AKinds[i].first;
  }
  if (rest > 0) {
    const size_t more = AKinds.size() - ForeignKindsNamed;
    list += u", and " + IntToStr(int64_t(more)) + (more == 1 ? u" more kind of " : u" more kinds of ") +
            IntToStr(rest) + (rest == 1 ? u" object" : u" objects");
  }
  return IntToStr(total) + u" objects of kinds the drawing model does not hold were not converted (" + list +
         u"): most such kinds are the objects of other applications";
}
