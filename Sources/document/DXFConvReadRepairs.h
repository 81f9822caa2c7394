// The values a read gave that their kind cannot hold or draw, which the model replaced as it completed the drawing
// (the after-load step both readers run, TkvDXFEntity::RepairReadValues, and the steps of the model both readers
// call): each is noted by its kind of repair, and the pictures say them once per kind when the read ends, in the same
// words whichever reader read the file. A replacement that keeps what the value means (an angle of 370 read as 10,
// a value in another unit) is no repair and is not noted.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/kvSysUtils.h"

class TkvDXFEntity;

// The kinds of repair, in the order their warnings are given.
enum TkvReadRepair : uint8_t {
  // A text's (TEXT, ATTDEF, ATTRIB) height of 0 or below, or no number: the drawing's text size.
  rrTextHeight,
  // A text's or shape's oblique angle of 90 (or 270: half turns away), which leans it without end: 0.
  rrObliqueAngle,
  // An entity's line type scale below 0: its size; of 0 or no number: 1.
  rrLineTypeScale,
  // A text style's width factor below 1e-6, or no number: 1.
  rrStyleWidthFactor,
  // A text's (TEXT, ATTDEF, ATTRIB) width factor of 0 or below, or no number: 1.
  rrTextWidthFactor,
  // The header's $LTSCALE of 0 or no number: 1.
  rrHeaderLTScale,
  // A circle's or arc's radius below 0 (the DWG readers; the DXF reader says so on its own): 0.
  rrCircleRadius,
  // A dimension style's variable its kind holds no negative of (DIMASZ): the style's default.
  rrDimStyleValue,
  // A dimension's, leader's or tolerance's override of the style below 0 where it is a size (DIMASZ, DIMTXT, DIMLFAC,
  // DIMSCALE of a leader or tolerance): its size.
  rrDimensionOverride,
  // A multiple insert's count of columns or rows of 0: 1.
  rrInsertArray,
  // A value of a viewport's MVIEW data (files before R2000) beyond its field: a view mode beyond its flags (0 to 31),
  // a switch beyond 0 and 1, the UCS icon's and isometric plane's beyond 0 to 3: the bits its field holds; a circle
  // zoom beyond 1 to 20000: 100.
  rrMViewValue,
  // A dictionary's or an XRECORD's duplicate record cloning flag beyond 0 to 5 (the DWG reader; the DXF reader says
  // so on its own): 1.
  rrCloningFlag,
  // An ATTRIB that no INSERT holds (none before it, or one whose 66 says it holds none, or among a block's entities):
  // kept as the TEXT of its value.
  rrStandaloneAttribute,
  // A LAYOUT whose block record is an ordinary block (one that may be inserted) or another layout's block: the block
  // stays what it is, and the layout takes a layout block of its own.
  rrLayoutBlock,
  rrReadRepairCount
};

class TkvReadRepairs {
public:
  // AObject's value AGiven (as the file gave it) was replaced by AReadAs. An object without a handle, or outside any
  // read, counts all the same.
  void Note(TkvReadRepair AKind, const TkvDXFEntity* AObject, const UnicodeString& AGiven,
            const UnicodeString& AReadAs);
  // As Note, with the object named by the caller (a header variable, a layout and its block); AObjectKind, the kind
  // its count names it by past the objects named ("LINE").
  void NoteNamed(TkvReadRepair AKind, const UnicodeString& AName, const UnicodeString& AGiven,
                 const UnicodeString& AReadAs, const UnicodeString& AObjectKind = {});
  int Count(TkvReadRepair AKind) const { return FKinds[AKind].Count; }
  // One warning per kind noted since the last call, in the kinds' order; the notes are cleared.
  std::vector<UnicodeString> TakeWarnings();
  void Clear();

private:
  struct TNoted {
    UnicodeString Name, Given, ReadAs;
  };
  struct TKind {
    int Count = 0;
    std::vector<TNoted> First;                 // the first few, named in the warning
    std::map<UnicodeString, int> MoreByKind;  // the others, counted by their objects' kind ("" for a named one)
  };
  std::array<TKind, rrReadRepairCount> FKinds;
};

// The label of a model object in a repair's warning: its kind and handle ("TEXT 2F"; the kind alone before the object
// has a handle).
UnicodeString ReadRepairLabel(const TkvDXFEntity* AObject);
// The label of a table entry by its kind and name: "text style \"NARROW\"".
UnicodeString ReadRepairEntryLabel(const UnicodeString& AKind, const UnicodeString& AName);
// A number as a warning shows it (FloatToStr: "-2.5", "0").
UnicodeString ReadRepairNumber(double AValue);
