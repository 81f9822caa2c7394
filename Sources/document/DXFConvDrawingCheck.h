// CheckDrawingForWrite: the one check of a drawing that both writers (the DXF writer, the DWG writer) run before they
// write it. A reading of a damaged or unusual file may hand on a drawing that breaks a rule every reader of the
// written file depends on; the check holds those rules, in the drawing itself where a repair keeps what it draws,
// and by leaving records out where nothing can be kept:
// - block names are unique: an anonymous block ("*D", "*U7", ...) whose name lacks its number or names a block
//   before it is numbered anew, above every number the drawing's anonymous blocks use (references are held by
//   object, so they follow);
// - every reference resolves: an INSERT or MINSERT of no block is left out;
// - geometry its kind can hold: a polyline of no vertices is left out; of a spline, a fit point equal to the one
//   before it is taken once, a degree a spline cannot have (0, or above 25) becomes the one it is drawn with (3 for
//   a spline held by its fit points; for one held by its control points the highest they allow, at most 3), fewer
//   knots than controls + degree + 1, or knots that decrease or span no range, become the clamped uniform knot vector
//   (more knots are the writers' case: they write the spline by points along the curve it draws, warned), weights
//   of 0 or below (or missing ones) become 1 and extra ones go; a spline of fewer than two distinct fit points and fewer
//   than two control points is left out;
// - names the format allows: a table entry whose name holds a character no name may hold (control characters and
//   " * , / : ; < = > ? \ ` |, but the leading "*" of anonymous blocks, the active viewport and unnamed dimension
//   styles, and the "|" between an external reference's name and its entry's) has each such character replaced by
//   "_", with "_2", "_3" ... added where its table holds the name already; the header's current layer, line type,
//   text style and dimension style names follow, and so does the extended data that names a renamed application
//   (APPID) by its name;
// - values their kind can hold, kept as drawn: a normal (extrusion direction, a spline's plane) of no length or of no
//   number becomes (0, 0, 1), on every kind and an insert's attributes (its object coordinates are world coordinates
//   already); an ellipse of a negative axis ratio takes its size with its parameters mirrored (the same curve), one
//   of a ratio below a millionth (or above a million) the ratio of a million to one (the line it draws), one of a
//   major axis of no length or of values that are no numbers is left out; a closed periodic spline given by the
//   n + 1 knots of one period becomes the clamped spline of n + degree control points that draws the same closed
//   curve; a leader of an annotation type whose annotation the drawing lacks (or leaves out) becomes one of no
//   annotation (3);
// - header values in their fields (DXFConvHeaderFields.h, the table the DXF reader reads by): an integer variable
//   outside its field takes its default, a line weight between the line weights the one below it, a switch kept
//   beside the record (groups 290 to 299) of another value than 0 and 1 is off.
// (A dimension whose block holds a dimension of that block closes a cycle of blocks, which the writers break as
// they break one of inserts: TkvCADDirectExport::ClosesBlockCycle.)
// Each kind of repair is one warning counting what it changed, naming the records (their kind and handle) where
// values were mended. The repairs made to the drawing are kept with the
// document (TkvDXFConverter::WriteRepairs), so that every save names them; the records to be left out are answered
// for the save to skip, the drawing keeping them.
#pragma once

#include <map>
#include <unordered_set>
#include <vector>

#include "foundation/kvSysUtils.h"

class TkvDXFConverter;
class TkvDXFEntity;

struct TkvDrawingCheck {
  // The warnings of the repairs of this check and of every earlier check of the document, one per kind.
  std::vector<UnicodeString> Warnings;
  // The entities a writer leaves out (each kind counted in Warnings).
  std::unordered_set<const TkvDXFEntity*> LeftOut;
  // The applications (APPID entries) this check renamed, each new name by its old one upper-cased: for the names a
  // writer gathered of the drawing's extended data before the check.
  std::map<UnicodeString, UnicodeString> RenamedApplications;
};

TkvDrawingCheck CheckDrawingForWrite(TkvDXFConverter& ADocument);
