// The header variables the round-trip data of older files keeps (DXFConvRoundTrip.cpp), which ApplyRoundTripRecords
// (DXFConvRoutines.h) applies: of files before R2000, the records of the named objects dictionary's dictionary
// ACDBHEADERROUNDTRIPXREC, one per R2000 header variable named by it (INSUNITS, LWETCUNION the flags word,
// DIMSTYLEDATA the dimension variables as "DSTYLE" pairs, CEPSNTYPE, HYPERLINKBASE, the UCS bases and origins ...);
// of files before R2004, the variables DIMASSOC, HIDETEXT, INDEXCTL, SORTENTS and XCLIPFRAME of the variable
// dictionary (AcDbVariableDictionary). The header takes each where it gives none of its own; the records and
// variables stay, and the writers of the older releases write them again.
#pragma once

#include <cstdint>
#include <optional>

#include "document/DXFConvTypes.h"
#include "foundation/kvConsts.h"
#include "foundation/kvHeaderVars.h"

class TkvCADExtendedData;
class TkvDXFAcadTableStyle;
class TkvDXFConverter;
class TkvDXFEntity;

// Whether a writer of AVersion that leaves the header variable AVariable out of the header keeps it where the older
// release keeps it, among the objects of ADocument it writes: R13 and R14 in its record of ACDBHEADERROUNDTRIPXREC,
// R13 to R2000 as the variable dictionary's DICTIONARYVAR of an equal value. Such a variable is no loss.
bool HeaderVariableKeptInObjects(const TkvDXFConverter& ADocument, const TkvHeaderVariable& AVariable,
                                 TkvDWGVersion AVersion);

// --- What the readers of the round-trip data share (DXFConvRoundTrip.cpp) -----------------------------------------

// A number of the round-trip data as a whole number: nothing for one that is no number or lies beyond 32 bits (no
// value of this data holds more), so that no conversion of what a file gives is undefined.
std::optional<int64_t> WholeNumber(std::optional<double> AValue);

// Sets UseCode of extended data for the lifetime of the object and puts the old value back afterwards.
class TUseCodeScope {
public:
  TUseCodeScope(TkvCADExtendedData& AData, bool AValue);
  ~TUseCodeScope();
  TUseCodeScope(const TUseCodeScope&) = delete;
  TUseCodeScope& operator=(const TUseCodeScope&) = delete;

private:
  TkvCADExtendedData& FData;
  bool FOld;
};

// --- Tables and table styles (DXFConvRoundTripTables.cpp) ---------------------------------------------------------

// The record ARecord (ACAD_XREC_ROUNDTRIP) of the extension dictionary of AOwner, of a file of AVersion: a table
// style of a file before R2007 takes the data type, unit type and value format of each of its cell styles that the
// record keeps (ACAD_ROUNDTRIP_PRE2007_TABLESTYLE), where it holds none of its own. The record stays.
void ApplyTableStyleRecord(TkvDXFEntity* AOwner, TkvCADExtendedData& ARecord, TkvDWGVersion AVersion);
// Whether a writer of AVersion, which holds no value data of cell styles (R13 to R2004), keeps those of AStyle in
// the round-trip record of the extension dictionary it writes for the style, AXDictionary: the record gives each
// cell style's data type, unit type and value format as the style holds them, and the style holds no object version
// (which the record does not keep). Such data is no loss.
bool TableStyleDataKeptInRecord(const TkvDXFAcadTableStyle& AStyle, const TkvDXFEntity* AXDictionary,
                                TkvDWGVersion AVersion);
