// What a read leaves out of a drawing by design, counted by kind for the load warnings: records of kinds the model
// does not hold (RAY, MULTILEADER, VIEW ...), and entities kept only as placeholders that draw nothing (proxies whose
// file stores no graphics, ACIS entities whose data give no wireframe). Both readers, DXF and DWG, count through one
// tally (TkvLeftOutKinds) by the kind's DXF name, so that a drawing says the same in either format, and turn it into
// one warning line per kind at the end of the load ("62 MULTILEADER entities were not converted: ...").
//
// Not every record a reader passes over is a loss: kinds the model deliberately does without (the program that
// opens the file makes them again from other data, or what they hold is kept another way) are not counted, so that
// ordinary files load without warnings. LeftOutKindNeeded decides, kind by kind, with the reason beside each kind.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/kvSysUtils.h"

class TkvDXFConverter;
class TkvDXFEntity;

// Where a record that was not kept stood: among the drawing's entities, among the objects, or in a table.
enum TkvLeftOutPlace : uint8_t { lpEntity, lpObject, lpTableEntry };

// The features of the authoring program whose objects come in many kinds that the model holds none of: the
// associative framework (parametric constraints, associative actions and their dependencies), the history of solids,
// dynamic blocks (their parameters, actions and grips and what ties them together) and annotation scales (the
// representations of annotative objects at other scales). The objects of one feature left out share one warning
// line, which names each kind with its count. lfOwnKind: a kind of no such feature.
enum TkvLeftOutFamily : uint8_t { lfOwnKind, lfAssociative, lfSolidHistory, lfDynamicBlocks, lfAnnotationScales };

// The feature a kind (its DXF name, any case) belongs to by its name. An evaluation graph (ACAD_EVALUATION_GRAPH)
// belongs to dynamic blocks unless its reader knows it for another's (a solid's history keeps one as well).
TkvLeftOutFamily LeftOutFamilyOf(std::u16string_view AKind);

// Why a record of a kind the model holds was not kept: it stood where records of its kind do not belong (an entity
// in the OBJECTS section, an object among the entities, a table entry outside its table, an entity that the record
// holding it cannot hold), in a block that no entry of the block table names (R12 and older), or its table holds an
// entry of its name already.
enum TkvLeftOutWhy : uint8_t { lwMisplaced = 3, lwUnlistedBlock, lwDuplicateName };

// The name a kind (its DXF name, any case) is counted and named under: upper case, and one name whatever the file
// calls it (R2000 DXF files name their data tables ACDBDATATABLE, later ones and DWG files DATATABLE).
UnicodeString KindName(std::u16string_view AKind);

// Whether leaving out a record of AKind (its DXF name, any case) loses anything of the drawing: false for the kinds
// the model deliberately does without (see the source for each kind and why). A kind that holds a user's data counts
// (a data table, a render setting), unless the writers keep that data another way.
bool LeftOutKindNeeded(std::u16string_view AKind);

// Kinds some of whose objects are the authoring program's standard ones, which it makes in every drawing of its own
// (the Global, ByLayer and ByBlock materials, its visual styles, the Standard multileader style, the render presets,
// the standard annotation scales): a reader leaves one of those out without a word (IsStandardObject tells them), and
// counts any other of the kind, a user's own.
bool HasStandardObjects(std::u16string_view AKind);
// Whether an object of AKind is one of its kind's standard objects, by the name of its entry in its dictionary (AKey)
// or, for a scale, whose entries are numbered, by its own name (AOwnName). Anonymous objects ("*A1") are the
// program's own; so is an object whose name is unknown (nothing tells it from a standard one). False for a kind
// without standard objects.
bool IsStandardObject(std::u16string_view AKind, const UnicodeString& AKey, const UnicodeString& AOwnName = {});

// Where a record left out inside a record of AKind stood, for NoteDropped ("in a POLYLINE", "in an INSERT").
UnicodeString LeftOutInRecord(std::u16string_view AKind);

// A value of records the model holds that it has no place for (the records themselves are kept): an entity's
// transparency, and the material, plot style and visual style an entity names of its own (the default ones, by
// layer and by block, are no loss: the writers write the default); the display settings of an R2007 and later
// viewport other than those the authoring program gives every viewport (lvViewportDisplay), and alike those of a
// VPORT table entry (lvVportDisplay: the grid display, lighting, ambient colour and background); the cell style data
// of an R2010 and later DWG's table style beyond its title, header and data cell styles' (lvTableStyleData); the
// line weight of a polyline's vertex where it differs from its polyline's (lvVertexLineWeight: a vertex holds none,
// the polyline's is drawn and written); the plot settings (PLOTSETTINGS) a layout keeps in its extension dictionary beside its own,
// counted by layout (lvLayoutXDictPlotSettings: the model keeps page setups and the layouts' own plot settings alone).
enum TkvLeftOutValue : uint8_t {
  lvTransparency,
  lvMaterial,
  lvPlotStyle,
  lvVisualStyle,
  lvViewportDisplay,
  lvVportDisplay,
  lvTableStyleData,
  lvVertexLineWeight,
  lvLayoutXDictPlotSettings
};

class TkvLeftOutKinds {
public:
  // One more entity whose AValue the read did not keep: one warning per kind of value, with the count ("the
  // transparency of 3 entities was left out: the drawing model holds none").
  void NoteValue(TkvLeftOutValue AValue) { ++FValues[AValue]; }
  // One more record of AKind (its DXF name) that the read did not keep, standing at APlace, of the feature AFamily
  // (lfOwnKind: the one LeftOutFamilyOf gives the kind). A kind LeftOutKindNeeded refuses is not counted. AWhere says
  // where the record stood ("on line 12, handle 2F, after the LINE 2E"): the text of a kind the model knows nothing of
  // (no listed reason, no feature: most likely a record whose name a damaged file changed) names where the first
  // stood.
  void Note(std::u16string_view AKind, TkvLeftOutPlace APlace, TkvLeftOutFamily AFamily = lfOwnKind,
            const UnicodeString& AWhere = {});
  // One more record of AKind, a kind the model holds, that the read did not keep for AWhy; for lwMisplaced AWhere
  // says where it stood ("in the OBJECTS section", "in a POLYLINE"). A kind LeftOutKindNeeded refuses is not counted.
  // AFirst, as Note's AWhere, says where the record stood (a record of a kind the model knows nothing of).
  void NoteDropped(std::u16string_view AKind, TkvLeftOutPlace APlace, TkvLeftOutWhy AWhy,
                   std::u16string_view AWhere = {}, const UnicodeString& AFirst = {});
  // One more entity of AKind (its DXF name) that the read kept as what it draws alone: a DWG's ACAD_TABLE, read as
  // the insert of its block.
  void NoteKeptAsDrawn(std::u16string_view AKind);
  // The kind AModel was read from (a proxy or an ACIS entity, whose model class does not tell), for
  // NotePlaceholders. Only compared by address: the model object may go before the count.
  void NameModel(const TkvDXFEntity* AModel, std::u16string_view AKind);
  // Counts the entities of ADocument's blocks that are kept only as placeholders that draw nothing: proxies (and
  // surfaces) without sub-entities, ACIS entities without a wireframe; and the proxies kept as what they draw alone
  // (a MULTILEADER as the entities of its graphics: what the object was is lost), by the kind NameModel gave them
  // (else by their class). Run once the document's after-load passes made what entities draw.
  void NotePlaceholders(const TkvDXFConverter& ADocument);
  // One text per kind counted, in the order of the kind names ("3 RAY entities were not converted: the drawing model
  // holds no rays"). Every kind is named with its count, every time: the objects of one feature (TkvLeftOutFamily)
  // share one text when there are several kinds of them ("23 objects of dynamic blocks were not converted (14
  // BLOCKVISIBILITYPARAMETER, 9 ACAD_EVALUATION_GRAPH): ..."), and so do the objects of kinds the model knows nothing
  // of (in practice those of other applications), the most frequent kinds first; then one text per kind of value.
  std::vector<UnicodeString> Warnings() const;

private:
  // The text of several kinds left out together, each with its count: AWhat ("objects of dynamic blocks") and
  // AReason after the list.
  static UnicodeString SharedWarning(std::vector<std::pair<UnicodeString, int64_t>> AKinds, std::u16string_view AWhat,
                                     std::u16string_view AReason);
  // Kind (upper case), place, how it was left out (0 not read, 1 a proxy without graphics, 2 ACIS data without a
  // wireframe, a TkvLeftOutWhy, or kept as what it draws), where it stood (lwMisplaced), and the feature it belongs
  // to.
  using TKey = std::tuple<UnicodeString, TkvLeftOutPlace, int, UnicodeString, TkvLeftOutFamily>;
  std::map<TKey, int64_t> FCounts;
  std::map<TKey, UnicodeString> FFirsts;  // where the first record of a key stood, when Note was told
  std::map<TkvLeftOutValue, int64_t> FValues;
  std::unordered_map<const TkvDXFEntity*, UnicodeString> FModelKinds;
};
