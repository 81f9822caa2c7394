// What a read leaves out of a drawing by design, counted by kind for the load warnings: records of kinds the model
// does not hold (RAY, MULTILEADER, GROUP ...), and entities kept only as placeholders that draw nothing (proxies whose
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

// Why a record of a kind the model holds was not kept: it stood where records of its kind do not belong (an entity
// in the OBJECTS section, an object among the entities, a table entry outside its table, an entity that the record
// holding it cannot hold), in a block that no entry of the block table names (R12 and older), or its table holds an
// entry of its name already.
enum TkvLeftOutWhy : uint8_t { lwMisplaced = 3, lwUnlistedBlock, lwDuplicateName };

// Whether leaving out a record of AKind (its DXF name, any case) loses anything of the drawing: false for the kinds
// the model deliberately does without (see the source for each kind and why).
bool LeftOutKindNeeded(std::u16string_view AKind);

// Where a record left out inside a record of AKind stood, for NoteDropped ("in a POLYLINE", "in an INSERT").
UnicodeString LeftOutInRecord(std::u16string_view AKind);

// A value of records the model holds that it has no place for (the records themselves are kept).
enum TkvLeftOutValue : uint8_t { lvTransparency };

class TkvLeftOutKinds {
public:
  // One more entity whose AValue the read did not keep: one warning per kind of value, with the count ("the
  // transparency of 3 entities was left out: the drawing model holds none").
  void NoteValue(TkvLeftOutValue AValue) { ++FValues[AValue]; }
  // One more record of AKind (its DXF name) that the read did not keep, standing at APlace. A kind LeftOutKindNeeded
  // refuses is not counted.
  void Note(std::u16string_view AKind, TkvLeftOutPlace APlace);
  // One more record of AKind, a kind the model holds, that the read did not keep for AWhy; for lwMisplaced AWhere
  // says where it stood ("in the OBJECTS section", "in a POLYLINE"). A kind LeftOutKindNeeded refuses is not counted.
  void NoteDropped(std::u16string_view AKind, TkvLeftOutPlace APlace, TkvLeftOutWhy AWhy,
                   std::u16string_view AWhere = {});
  // The kind AModel was read from (a proxy or an ACIS entity, whose model class does not tell), for
  // NotePlaceholders. Only compared by address: the model object may go before the count.
  void NameModel(const TkvDXFEntity* AModel, std::u16string_view AKind);
  // Counts the entities of ADocument's blocks that are kept only as placeholders that draw nothing: proxies (and
  // surfaces) without sub-entities, ACIS entities without a wireframe, by the kind NameModel gave them (else by their
  // class). Run once the document's after-load passes made what entities draw.
  void NotePlaceholders(const TkvDXFConverter& ADocument);
  // One text per kind counted, in the order of the kind names ("3 RAY entities were not converted: the drawing model
  // holds no rays"), then one per kind of value. The objects of kinds the model knows nothing of (in practice those of other applications) share
  // one text when there are several kinds of them, which names each kind with its count.
  std::vector<UnicodeString> Warnings() const;

  // The kinds the text of the objects of kinds the model knows nothing of names; the others are counted.
  static constexpr size_t ForeignKindsNamed = 40;

private:
  // That text, of each such kind with its count.
  static UnicodeString ForeignObjectsWarning(std::vector<std::pair<UnicodeString, int64_t>> AKinds);
  // Kind (upper case), place, how it was left out (0 not read, 1 a proxy without graphics, 2 ACIS data without a
  // wireframe, or a TkvLeftOutWhy), and where it stood (lwMisplaced).
  using TKey = std::tuple<UnicodeString, TkvLeftOutPlace, int, UnicodeString>;
  std::map<TKey, int64_t> FCounts;
  std::map<TkvLeftOutValue, int64_t> FValues;
  std::unordered_map<const TkvDXFEntity*, UnicodeString> FModelKinds;
};
