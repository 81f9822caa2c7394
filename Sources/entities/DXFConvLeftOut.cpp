// The tally of what a read leaves out by design, and the choice of the kinds that count.
#include "entities/DXFConvLeftOut.h"

#include <algorithm>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvDocument.h"
#include "entities/DXFConvACIS.h"
#include "entities/DXFConvProxy.h"
#include "foundation/kvFunctionText.h"

namespace {

// The how of a record kept as what it draws (TKey), after the TkvLeftOutWhy values.
constexpr int HowKeptAsDrawn = lwDuplicateName + 1;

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
    // The plot-style-name dictionary and its placeholder entries: kept as the document's plot style names (the
    // dictionary's own reader).
    u"ACDBPLACEHOLDER", u"ACDBDICTIONARYWDFLT", u"DICTIONARYWDFLT",
    // Indexes and reactors the program makes again from the entities they index or link.
    u"IMAGEDEF_REACTOR", u"LAYER_INDEX", u"SPATIAL_INDEX", u"IDBUFFER", u"LAYER_FILTER",
    // Copies of what the drawing keeps another way: the content, geometry and cell styles that an R2000 to R2004
    // file keeps of its tables and table styles for later releases (the DXF reader reads the table's own cells and
    // style; the DWG reader names the tables it reduces to their blocks).
    u"CELLSTYLEMAP", u"TABLECONTENT", u"TABLEGEOMETRY",
    // The definitions behind underlays and the settings of section planes: the underlays and section planes count.
    u"PDFDEFINITION", u"DWFDEFINITION", u"DGNDEFINITION", u"SECTION_MANAGER", u"SECTION_SETTINGS",
    // The association of a dimension with the geometry it measures: the dimension is kept whole.
    u"DIMASSOC",
    // A field's code: the text that shows the field keeps its value.
    u"FIELD", u"FIELDLIST",
    // Extended records: kept where their owners are (their own reader); those a read leaves out are named by it.
    u"XRECORD",
};

// The kinds whose standard objects the authoring program makes in every drawing of its own (and its standard
// templates hold): leaving one of those out loses nothing of the user's, one of another name is a user's own and
// counts. A name ending in '*' stands for the names it begins; an anonymous object's name ("*A1") is always the
// program's.
struct TStandardObjects {
  std::u16string_view Kind;
  std::vector<std::u16string_view> Names;
};
const TStandardObjects StandardObjects[] = {
    {u"MATERIAL", {u"Global", u"ByLayer", u"ByBlock"}},
    // The visual styles of the authoring program's releases, and those its section planes make.
    {u"VISUALSTYLE",
     {u"2dWireframe", u"3dWireframe", u"3D Hidden", u"Basic", u"Brighten", u"ColorChange", u"Conceptual", u"Dim",
      u"EdgeColorOff", u"Facepattern", u"Flat", u"FlatWithEdges", u"Gouraud", u"GouraudWithEdges", u"Hidden",
      u"JitterOff", u"Linepattern", u"Modeling", u"OverhangOff", u"Realistic", u"Shaded", u"Shaded with edges",
      u"Shades of Gray", u"Sketchy", u"Thicken", u"Wireframe", u"X-Ray", u"AcSection*", u"AcLiveSection*"}},
    {u"MLEADERSTYLE", {u"Standard", u"Annotative"}},
    {u"ACDBDETAILVIEWSTYLE", {u"Imperial24", u"Metric50"}},
    {u"ACDBSECTIONVIEWSTYLE", {u"Imperial24", u"Metric50"}},
    // The render presets (not the drawing's active render settings, which are its user's).
    {u"MENTALRAYRENDERSETTINGS", {u"Draft", u"Low", u"Medium", u"High", u"Presentation"}},
    {u"RENDERSETTINGS", {u"Draft", u"Low", u"Medium", u"High", u"Presentation"}},
    {u"RAPIDRTRENDERSETTINGS",
     {u"Low", u"Medium", u"High", u"Coffee-Break Quality", u"Lunch Quality", u"Overnight Quality"}},
    // By the scale's own name: the list's entries are named "A0", "A1" ... whatever they hold.
    {u"SCALE", {}},
};

const TStandardObjects* StandardObjectsOf(const UnicodeString& AKind)
{
  for (const TStandardObjects& row : StandardObjects)
    if (row.Kind == AKind) return &row;
  return nullptr;
}

// A name as the standard lists compare it: upper case, an underscore for a blank (some writers give "SHADES_OF_GRAY").
UnicodeString ComparedName(std::u16string_view AName)
{
  UnicodeString name = UpperCase(TrimSpaces(UnicodeString(AName)));
  std::replace(name.begin(), name.end(), u'_', u' ');
  return name;
}


// The features whose objects share a warning: what the text calls them, and why they were not kept.
struct TLeftOutFamilyText {
  std::u16string_view What;
  std::u16string_view Reason;
};
constexpr TLeftOutFamilyText FamilyTexts[] = {
    {},
    {u"objects of parametric constraints and associative actions",
     u"the drawing model holds no parametric constraints or associative actions"},
    {u"objects of the history of solids", u"the drawing model holds no history of solids"},
    {u"objects of dynamic blocks", u"the drawing model holds no dynamic block parameters"},
    {u"objects of annotation scales",
     u"the drawing model holds no representations of annotative objects at other scales"},
};

// Why a kind is not kept, for the kinds the model holds nothing of.
struct TLeftOutReason {
  std::u16string_view Kind;
  std::u16string_view Reason;
};
constexpr TLeftOutReason Reasons[] = {
    {u"DATATABLE", u"the drawing model holds no data tables"},
    {u"MATERIAL", u"the drawing model holds no materials"},
    {u"VISUALSTYLE", u"the drawing model holds no visual styles"},
    {u"MLEADERSTYLE", u"the drawing model holds no multileader styles"},
    {u"SCALE", u"the drawing model holds no annotation scales"},
    {u"ACDBDETAILVIEWSTYLE", u"the drawing model holds no styles of section and detail views"},
    {u"ACDBSECTIONVIEWSTYLE", u"the drawing model holds no styles of section and detail views"},
    {u"MENTALRAYRENDERSETTINGS", u"the drawing model holds no render settings"},
    {u"RAPIDRTRENDERSETTINGS", u"the drawing model holds no render settings"},
    {u"RENDERSETTINGS", u"the drawing model holds no render settings"},
    {u"RENDERENVIRONMENT", u"the drawing model holds no render settings"},
    {u"RENDERGLOBAL", u"the drawing model holds no render settings"},
    {u"RENDERENTRY", u"the drawing model holds no history of renderings"},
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
    {u"VIEW", u"the drawing model holds no named views"},
    {u"UCS", u"the drawing model holds no named coordinate systems"},
    {u"SPATIAL_FILTER", u"the drawing model holds no clipping boundaries of block references"},
    {u"GEODATA", u"the drawing model holds no geographic location"},
    {u"SUN", u"the drawing model holds no lights"},
    {u"VBA_PROJECT", u"the drawing model holds no VBA projects"},
    {u"ACAD_PROXY_OBJECT", u"the drawing model holds no objects of other applications"},
    {u"ACAD_TABLE", u"the DWG reader reads a table as the insert of its block, without its cells and style"},
    // A proxy or a mesh the readers keep as what it draws.
    {u"ACAD_PROXY_ENTITY", u"the drawing model holds no entities of other applications"},
    {u"MESH", u"the drawing model holds no meshes (their faces are kept)"},
};

// The reason of a kind the Reasons table names, or of its feature; empty for the others.
std::u16string_view ListedReason(const UnicodeString& AKind, TkvLeftOutFamily AFamily)
{
  if (AFamily != lfOwnKind) return FamilyTexts[AFamily].Reason;
  for (const TLeftOutReason& r : Reasons)
    if (r.Kind == AKind) return r.Reason;
  return {};
}

UnicodeString ReasonOf(const UnicodeString& AKind, TkvLeftOutPlace APlace, int AHow, const UnicodeString& AWhere,
                       TkvLeftOutFamily AFamily, bool AOne)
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
  if (const std::u16string_view reason = ListedReason(AKind, AFamily); !reason.empty()) return UnicodeString(reason);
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

UnicodeString KindName(std::u16string_view AKind)
{
  const UnicodeString kind = UpperCase(AKind);
  return kind == u"ACDBDATATABLE" ? UnicodeString(u"DATATABLE") : kind;
}

bool LeftOutKindNeeded(std::u16string_view AKind)
{
  const UnicodeString kind = KindName(AKind);
  if (kind.empty()) return false;
  return std::find(std::begin(NotNeededKinds), std::end(NotNeededKinds), kind) == std::end(NotNeededKinds);
}

bool HasStandardObjects(std::u16string_view AKind) { return StandardObjectsOf(KindName(AKind)) != nullptr; }

bool IsStandardObject(std::u16string_view AKind, const UnicodeString& AKey, const UnicodeString& AOwnName)
{
  const UnicodeString kind = KindName(AKind);
  const TStandardObjects* row = StandardObjectsOf(kind);
  if (!row) return false;
  // A scale by its own name alone; any other object by its entry's name.
  const UnicodeString name = ComparedName(kind == u"SCALE" ? AOwnName : AKey);
  if (name.empty() || name.starts_with(u"*")) return true;
  if (kind == u"SCALE")
    return std::any_of(StandardAnnotationScales().begin(), StandardAnnotationScales().end(),
                       [&](const TkvStandardScale& AScale) { return ComparedName(AScale.Name) == name; });
  return std::any_of(row->Names.begin(), row->Names.end(), [&](std::u16string_view AName) {
    const UnicodeString standard = ComparedName(AName);
    return standard.ends_with(u"*") ? name.starts_with(standard.substr(0, standard.size() - 1)) : name == standard;
  });
}

TkvLeftOutFamily LeftOutFamilyOf(std::u16string_view AKind)
{
  const UnicodeString kind = UpperCase(AKind);
  // ACDBASSOCNETWORK, ACDBASSOC2DCONSTRAINTGROUP, ACDBASSOCGEOMDEPENDENCY, ACDBASSOCPERSSUBENTMANAGER ...
  if (kind.starts_with(u"ACDBASSOC")) return lfAssociative;
  // ACSH_HISTORY_CLASS, ACSH_BOX_CLASS ...: the steps a solid was made by; the names of its faces and edges.
  if (kind.starts_with(u"ACSH_") || kind == u"ACDBPERSSUBENTMANAGER") return lfSolidHistory;
  // BLOCKVISIBILITYPARAMETER, BLOCKFLIPACTION, BLOCKXYGRIP ...: the elements of a dynamic block's graph, the graph,
  // and the bookkeeping that ties the block's references to it.
  if ((kind.size() > 5 && kind.starts_with(u"BLOCK") && kind[5] != u'_') || kind == u"ACAD_EVALUATION_GRAPH" ||
      kind.starts_with(u"ACDB_DYNAMICBLOCK") || kind.starts_with(u"ACDB_BLOCKREPRESENTATION"))
    return lfDynamicBlocks;
  // ACDB_MTEXTOBJECTCONTEXTDATA_CLASS, ACDB_HATCHSCALECONTEXTDATA_CLASS ...
  if (kind.find(u"CONTEXTDATA") != UnicodeString::npos) return lfAnnotationScales;
  return lfOwnKind;
}

UnicodeString LeftOutInRecord(std::u16string_view AKind)
{
  const UnicodeString kind = UpperCase(AKind);
  const bool vowel = !kind.empty() && UnicodeString(u"AEIOU").find(kind[0]) != UnicodeString::npos;
  return (vowel ? u"in an " : u"in a ") + kind;
}

void TkvLeftOutKinds::Note(std::u16string_view AKind, TkvLeftOutPlace APlace, TkvLeftOutFamily AFamily,
                           const UnicodeString& AWhere)
{
  if (!LeftOutKindNeeded(AKind)) return;
  const TKey key{KindName(AKind), APlace, 0, {}, AFamily != lfOwnKind ? AFamily : LeftOutFamilyOf(AKind)};
  if (++FCounts[key] == 1 && !AWhere.empty()) FFirsts[key] = AWhere;
}

void TkvLeftOutKinds::NoteDropped(std::u16string_view AKind, TkvLeftOutPlace APlace, TkvLeftOutWhy AWhy,
                                  std::u16string_view AWhere, const UnicodeString& AFirst)
{
  if (!LeftOutKindNeeded(AKind)) return;
  const TKey key{KindName(AKind), APlace, AWhy, AWhy == lwMisplaced ? UnicodeString(AWhere) : UnicodeString(),
                 lfOwnKind};
  if (++FCounts[key] == 1 && !AFirst.empty()) FFirsts[key] = AFirst;
}

void TkvLeftOutKinds::NoteKeptAsDrawn(std::u16string_view AKind)
{
  ++FCounts[TKey{UpperCase(AKind), lpEntity, HowKeptAsDrawn, {}, lfOwnKind}];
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
      if (!entity || (!acis && !dynamic_cast<const TkvDXFProxy*>(entity))) continue;
      // An ACIS entity that draws is kept whole (the writers say what they write of it); a proxy that draws is
      // kept as what it draws alone.
      const bool draws = HasDrawingChild(entity);
      if (draws && acis) continue;
      const auto named = FModelKinds.find(entity);
      ++FCounts[TKey{named != FModelKinds.end() ? named->second : KindOfClass(entity), lpEntity,
                     draws ? HowKeptAsDrawn : acis ? 2 : 1, {}, lfOwnKind}];
    }
  }
}

std::vector<UnicodeString> TkvLeftOutKinds::Warnings() const
{
  // The kinds that share a text: the objects of one feature, and the objects of kinds the model knows nothing of (a
  // drawing of an architecture or civil application holds dozens of those).
  constexpr int foreignGroup = 0;  // the group of no feature
  const auto groupOf = [](const TKey& AKey) {
    const auto& [kind, place, how, where, family] = AKey;
    if (place != lpObject || how != 0) return -1;
    if (family != lfOwnKind) return int(family);
    return ListedReason(kind, family).empty() || kind == u"ACAD_PROXY_OBJECT" ? foreignGroup : -1;
  };
  std::map<int, std::vector<std::pair<UnicodeString, int64_t>>> groups;
  for (const auto& [key, count] : FCounts)
    if (const int group = groupOf(key); group >= 0) groups[group].emplace_back(std::get<0>(key), count);
  // Each text with the kind it is ordered by (a shared text by the first of its kinds' names); the shared text of
  // foreign objects comes first.
  std::vector<std::pair<UnicodeString, UnicodeString>> texts;
  for (const auto& [group, kinds] : groups) {
    if (kinds.size() < 2) continue;
    UnicodeString first = kinds.front().first;
    for (const auto& kind : kinds) first = std::min(first, kind.first);
    if (group == foreignGroup)
      texts.emplace_back(UnicodeString(), SharedWarning(kinds, u"objects of kinds the drawing model does not hold",
                                                        u"most such kinds are the objects of other applications"));
    else
      texts.emplace_back(first, SharedWarning(kinds, FamilyTexts[group].What, FamilyTexts[group].Reason));
  }
  for (const auto& [key, count] : FCounts) {
    if (const int group = groupOf(key); group >= 0 && groups[group].size() > 1) continue;
    const auto& [kind, place, how, where, family] = key;
    const bool one = count == 1;
    const UnicodeString what = place == lpEntity ? (one ? u" entity" : u" entities")
                               : place == lpObject ? (one ? u" object" : u" objects")
                                                   : (one ? u" table entry" : u" table entries");
    const bool drawn = how == HowKeptAsDrawn;
    const std::u16string_view became = drawn ? (one ? u" was kept as what it draws: " : u" were kept as what they draw: ")
                                             : (one ? u" was not converted: " : u" were not converted: ");
    UnicodeString text = IntToStr(count) + u" " + kind + what + UnicodeString(became) +
                         ReasonOf(kind, place, how, where, family, one);
    // A kind the model knows nothing of: where the first stood, which tells a damaged record from another's kind.
    if (const auto first = FFirsts.find(key);
        first != FFirsts.end() && (how == 0 || how == lwMisplaced) && family == lfOwnKind &&
        ListedReason(kind, family).empty())
      text += (one ? u" (" : u" (the first ") + first->second + u")";
    texts.emplace_back(kind, std::move(text));
  }
  std::stable_sort(texts.begin(), texts.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  std::vector<UnicodeString> warnings;
  for (auto& text : texts) warnings.push_back(std::move(text.second));
  for (const auto& [value, count] : FValues) {
    const UnicodeString entities = IntToStr(count) + (count == 1 ? u" entity" : u" entities");
    switch (value) {
      case lvTransparency:
        // The transparency (of one entity or of several) was left out.
        warnings.push_back(u"the transparency of " + entities + u" was left out: the drawing model holds none");
        break;
      case lvMaterial:
        warnings.push_back(u"the material of " + entities + u" was left out: the drawing model holds no materials");
        break;
      case lvPlotStyle:
        warnings.push_back(u"the plot style of " + entities +
                           u" was left out: the drawing model holds no plot styles");
        break;
      case lvVisualStyle:
        warnings.push_back(u"the visual style of " + entities +
                           u" was left out: the drawing model holds no visual styles");
        break;
      case lvViewportDisplay:
        warnings.push_back(u"the display settings of " + IntToStr(count) +
                           (count == 1 ? u" viewport were" : u" viewports were") +
                           u" left out (lighting, ambient colour, brightness and contrast, sun, shade plot mode, "
                           u"grid frequency): the drawing model holds none");
        break;
      case lvVportDisplay:
        warnings.push_back(u"the display settings of " + IntToStr(count) +
                           (count == 1 ? u" VPORT entry were" : u" VPORT entries were") +
                           u" left out (grid display, lighting, brightness and contrast, ambient colour, background): "
                           u"the drawing model holds none");
        break;
      case lvTableStyleData:
        warnings.push_back(u"the cell style data of " + IntToStr(count) +
                           (count == 1 ? u" table style" : u" table styles") +
                           u" beyond the title, header and data cell styles' text, colours, alignment, value format "
                           u"and borders (other cell styles, margins of a cell style, rotation, block scale, stacked "
                           u"contents, border kinds and line types) was left out: the drawing model holds none");
        break;
      case lvVertexLineWeight:
        warnings.push_back(u"the line weight of " + IntToStr(count) +
                           (count == 1 ? u" polyline vertex" : u" polyline vertices") + u" was" +
                           u" left out where it differs from its polyline's: the drawing model holds none of a "
                           u"vertex (the polyline's is drawn)");
        break;
      case lvLayoutXDictPlotSettings:
        warnings.push_back(u"the plot settings (PLOTSETTINGS) in the extension dictionaries of " + IntToStr(count) +
                           (count == 1 ? u" layout were" : u" layouts were") +
                           u" left out, with the XRECORDs of their own extension dictionaries: the drawing model "
                           u"keeps only page setups and each layout's own plot settings");
        break;
    }
  }
  return warnings;
}

UnicodeString TkvLeftOutKinds::SharedWarning(std::vector<std::pair<UnicodeString, int64_t>> AKinds,
                                             std::u16string_view AWhat, std::u16string_view AReason)
{
  // The most frequent kinds first, then by name.
  std::stable_sort(AKinds.begin(), AKinds.end(), [](const auto& A, const auto& B) { return A.second > B.second; });
  int64_t total = 0;
  UnicodeString list;
  for (const auto& [kind, count] : AKinds) {
    total += count;
    list += (list.empty() ? u"" : u", ") + IntToStr(count) + u" " + kind;
  }
  return IntToStr(total) + u" " + UnicodeString(AWhat) + u" were not converted (" + list + u"): " +
         UnicodeString(AReason);
}
