// Free routines and module-wide objects of the document module.
//
// BUILT SO FAR: the box routines the containers and the viewport cut use, the tree walks (ClearHandlesTree,
// ForEachPostOrder), the standard line types, the round-trip data of older files and the registration of the
// document's model classes. The colour, layer and line-weight resolution for drawing walks the chain of inserts and lives with the
// insert class (DXFConvInserts.h). The file-extension and entity-creator registries, the list of external references
// being loaded, local file checks and the comparisons for sorting are in DXFConvModule.h.
//
// Start-up: the class registry (GlobalkvTypes) creates model objects by class name when XML is read. Each subsystem
// registers its own classes from a start-up function of its own, and the program calls them in module order before
// the registry is used by name: RegisterDocumentClasses() here for the document model; the text model (texts,
// styles, tables) and the complex entities (dimensions, hatches, images, ...) add theirs from start-up functions in
// their folders, each calling RegisterDocumentClasses() first. Every such function registers once per process
// (std::call_once) and sorts the registry afterwards, so calling one again, or from several threads, is safe. A
// later part of the document model adds its classes to the list in DXFConvRoutines.cpp.
#pragma once

#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/DXFConvEntity.h"
#include "document/DXFConvTypes.h"
#include "foundation/kvConsts.h"
#include "foundation/kvObjectSet.h"

// Adds the two corners of AOther to ABox, unless AOther is invalid (a NaN coordinate or an inverted box).
void UnionBox(TFRect& ABox, const TFRect& AOther);
// Swaps Left and Right when Left > Right, and Bottom and Top when Bottom > Top.
void NormalizeFRect(TFRect& ABox);
// -1 when either box is invalid; otherwise ABox's two corners transformed by AMatrix and normalised, and
// ClassifyBoxes(ARect, that box): -1 apart, 0 overlapping, 1 ARect holds it.
int TransformedBoxRelation(const TFRect& ABox, const TFRect& ARect, const TFMatrix& AMatrix);

// The arccosine in radians, computed as atan2(sqrt(|1 - X^2|), X): an answer for every X, without a domain error
// for values a rounding pushed past 1 (the leader takes its arrow angle from it).
double ArcCosSafe(double X);
// Small geometric routines of the model.
// The arcsine in radians as ArcTan2(X, sqrt(|1 - X*X|)): -pi/2 .. pi/2 for |X| <= 1, and a finite angle beyond.
double ArcSinSafe(double X);
// X clamped to the single range, its precision kept: a value beyond the largest single value becomes that value with
// X's sign (NaN stays NaN).
double ClampedToSingleRange(double X);
// X as a single; a value beyond the single range becomes the largest single value with X's sign (NaN stays NaN).
float DoubleToSingleClamped(double X);
// False when the two points agree within 1e-6 in X, Y and Z; true otherwise.
bool PointsDiffer(const TFPoint& A, const TFPoint& B);
// True when any coordinate is not 0.
bool IsNonZeroFPoint(const TFPoint& P);
// A + B with AAdd, else A - B.
TFPoint AddOrSubPoints(const TFPoint& A, const TFPoint& B, bool AAdd);
// The unit box: Left 0, Top 1, Z1 0, Right 1, Bottom 0, Z2 0.
void SetUnitFRect(TFRect& ABox);
// Converts APoint in place from the object coordinate system of the extrusion direction AExtrusion to world
// coordinates.
void TransformDirection(TFPoint& APoint, const TFPoint& AExtrusion);

// Reports the corners of ABox to AProc: (Left, Top, Z1) and (Right, Bottom, Z2), and with AAll then (Left, Top, Z2),
// (Left, Bottom, Z1), (Left, Bottom, Z2), (Right, Top, Z1), (Right, Top, Z2), (Right, Bottom, Z1).
void ReportBoxCorners(const TFRect& ABox, TFPointProc AProc, bool AAll);

// The library-wide empty dash pattern that objects without a pattern of their own answer (never changed).
TkvLines* SharedEmptyLines();
// Adds the standard line types through AddLineType, each named APrefix followed by its name, with the uniform flag
// AUniform: "CONTINUOUS" (solid), "CENTER", "ISO dash", "ISO dot", "ISO dash dot", "ISO dash double-dot",
// "ISO dash triple-dot", "ISO dash long gaps". A line type of the same name that exists already is left unchanged.
// Nothing for a nil document.
void AddStandardLineTypes(TkvDXFConverter* AConverter, const UnicodeString& APrefix, bool AUniform);

// The round-trip data a later release keeps where it saves a file of an older one (DXFConvRoundTrip.cpp), applied as
// that release's own files of the drawing show it. Readers run ApplyRoundTripRecords before the after-load passes,
// and ApplyEntityRoundTripData on each entity they read, with the file's version. The data stays as the file gives it
// (no writer writes round-trip data of its own, and a file of the data's release written again needs it).
//
// ApplyRoundTripRecords: what the XRecord "ACAD_XREC_ROUNDTRIP" of a record's extension dictionary gives. Every entry
// of the document's entity dictionary that belongs to a layer is made to hold the OBJECTS child (first level) of the
// handle it holds (an entry that finds none is deleted); the entries of other records are looked up so, unchanged.
// A layer takes the colour its record gives: "COLORTRUE" (group 90, 0x00RRGGBB) as an RGB colour with "COLORACI"
// (group 70, the index colour of its low byte) beside it, and "COLORNAME" (group 1) as the colour's book; the
// index colour alone without a true colour. Of files before R2000 a layer takes "LINEWEIGHT" (group 280, a stored
// weight's index) and "PLOTBIT" (group 280, 0: not plotted) too. "EXTNAMES" gives the names the file's release could
// not hold (upper-cased, or with characters changed), each as pairs of the name held (group 1) and the name given
// (group 2): a table entry or block takes its name, a dictionary renames its entries, where nothing else of the table
// holds the new name (the blocks of the spaces keep their names); the names the drawing gives by name follow: the
// header's current layer, line type, text and dimension styles and arrow blocks, the dimension styles' arrow blocks
// and line types, the applications and layers of extended data. Of files before R2007 a block whose record holds the
// ACAD data "DesignCenter Data" ("{", 1070 1, 1070 the units, "}") takes those insertion units. A dynamic block's
// anonymous blocks keep their names (their records' data AcDbDynamicBlockTrueName names the block they stand for).
// The dimension styles and the header take the dimension variables their data and records keep (DXFConvRoundTrip.h).
// Nothing for a nil document.
void ApplyRoundTripRecords(TkvDXFConverter* AConverter);

// ApplyEntityRoundTripData: what an entity's extended data of the application "ACAD" keeps of what the file's own
// fields cannot hold, applied as the later release's own files show it, the data staying:
// - files before R2004: "RTTcAl", a 16-bit value (the index colour in its low byte, flags above), a 32-bit colour
//   value (method byte on top, as DWG files keep colours) and the colour's book and name ("BOOK$COLOUR", or
//   "$$NoName$$" for none): an RGB colour keeps the index colour beside it (the data's, else the entity's own);
// - files before R2000: "RTLwPs" and a 16-bit value whose low five bits are a line weight's index;
// - an MTEXT of a file before R2004: "ACAD_MTEXT_BBRT" to "ACAD_MTEXT_BERT", pairs of a code (the background mask's
//   DXF group code plus one) and its value: the background mask (its fill's colour is a 32-bit colour value);
// - a SPLINE of a file before R2013: the application "ACAD_SPLINE_DATA", pairs of a code and its value (100 the
//   spline's kind, 0 made from fit points; 101 its control frame shown; 102 the knot parameterisation): the flags of
//   a spline made from fit points (SplineFitFlags), where the spline's own fit data does not give others.
// Data of another form, and data an object cannot take (a BLOCK record holds no colour), stays as it is. Answers
// whether anything was applied.
bool ApplyEntityRoundTripData(TkvDXFEntity* AEntity, TkvDWGVersion AVersion);

// The load warnings of the shape files the document's line types name but that are not found, one per file (the
// first line type that names it): such a line type is drawn as its dashes without the shapes. Readers add them to
// the picture's load warnings after the read.
std::vector<UnicodeString> MissingShapeFileWarnings(const TkvDXFConverter& ADocument);

// The load warning of the layers whose line type was BYLAYER or BYBLOCK, which a layer cannot take (the after-load
// step made it CONTINUOUS: TkvDXFLayer::ReplacedLineType): one for all of them, naming the first. Readers add it to
// the picture's load warnings after the read.
std::vector<UnicodeString> ReplacedLayerLineTypeWarnings(const TkvDXFConverter& ADocument);

// The plot style names a read found (the entries of the dictionary the named-object dictionary names under
// ACAD_PLOTSTYLENAME, name and handle in order, and the handle of its default entry) become ADocument's, and each of
// its layers that names a plot style by handle (ALayerStyles: the layer's handle, the entry's handle) takes the
// entry's name. The answer: a load warning per layer that names a handle no entry has (it takes the default).
std::vector<UnicodeString> KeepPlotStyleNames(TkvDXFConverter& ADocument,
                                              const std::vector<std::pair<UnicodeString, uint64_t>>& AEntries,
                                              uint64_t ADefault,
                                              const std::unordered_map<uint64_t, uint64_t>& ALayerStyles);

// The names a read gave the document's table entries (layers, line types, text styles, dimension styles, viewport
// entries) and blocks, made ones a drawing file can hold: the control characters no name holds become '_'
// (ReplaceNameControlCharacters), and an entry without a name is named "UNNAMED" and the first number no entry of
// its table bears (a text style of a shape file has no name, and a block needs none, since the writers number the
// unnamed blocks: they keep none); a name so made that another entry of the table bears gets the first number that
// no entry bears after it. A header variable that named an entry by its old name names it by the new one, and one
// whose name holds control characters is made alike. One load warning per name changed, the first ten of them; the
// others are counted in one. Readers add them to the picture's load warnings after the read.
std::vector<UnicodeString> RepairTableEntryNames(TkvDXFConverter& ADocument);

// Registers the document's model classes in the class registry and sorts it; once per process, thread-safe.
void RegisterDocumentClasses();
// The classes RegisterDocumentClasses registers, in the order it registers them.
std::span<const TClass> DocumentModelClasses();

// Handle 0 for AObject and, depth first, everything under it; nil is skipped.
void ClearHandlesTree(TkvDXFEntity* AObject);

// Runs AStep on everything under AObject, children before their owner, AObject last; nil is skipped. The walk keeps
// its own stack (nesting from a file cannot exhaust the call stack) and takes each child list as it is when the walk
// reaches it (a step may add children). Each object is met once: an object listed twice, or one that is its own
// descendant (a layout whose block holds the layout), is stepped once and the walk ends.
template <class TStep>
void ForEachPostOrder(TkvDXFEntity* AObject, TStep AStep)
{
  if (!AObject) return;
  struct Frame {
    TkvDXFEntity* Object;
    int Next;
  };
  std::vector<Frame> stack{{AObject, 0}};
  TkvObjectSet<TkvDXFEntity> met;
  met.Insert(AObject);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.Next < frame.Object->GetCount()) {
      if (TkvDXFEntity* child = frame.Object->GetEntity(frame.Next++); child && met.Insert(child))
        stack.push_back({child, 0});
      continue;
    }
    TkvDXFEntity* object = frame.Object;
    stack.pop_back();
    AStep(object);
  }
}
