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

#include "document/DXFConvEntity.h"
#include "document/DXFConvTypes.h"
#include "foundation/kvConsts.h"
#include "foundation/kvHeaderVars.h"

class TkvDXFConverter;
struct TkvLTypeElement;

// Whether a writer of AVersion that leaves the header variable AVariable out of the header keeps it where the older
// release keeps it, among the objects of ADocument it writes: R13 and R14 in its record of ACDBHEADERROUNDTRIPXREC,
// R13 to R2000 as the variable dictionary's DICTIONARYVAR of an equal value. Such a variable is no loss.
bool HeaderVariableKeptInObjects(const TkvDXFConverter& ADocument, const TkvHeaderVariable& AVariable,
                                 TkvDWGVersion AVersion);

// A number of the round-trip data as a whole number: nothing for one that is no number or lies beyond 32 bits (no
// value of this data holds more), so that no conversion of what a file gives is undefined.
std::optional<int64_t> WholeNumber(std::optional<double> AValue);

// A copy of extended data whose items are read by position (UseCode off), to read, or to change and give back.
TObjectPtr<TkvCADExtendedData> PositionalCopy(const TkvCADExtendedData& AGiven);

// The round-trip records of viewports and line types. TakeViewRoundTripRecord (DXFConvRoundTripViewports.cpp): of a
// file before R2000, a VIEWPORT's or VPORT entry's record (ARecord, of AOwner) gives the UCS of its own, the render
// mode and, to a VIEWPORT's status flags, the grid's display flags. TakeLineTypeRoundTripRecord
// (DXFConvRoundTripLineTypes.cpp): of a file before R2010, a line type's record ACAD_ROUNDTRIP_2011_LINETYPE gives its
// elements the kinds of the later release (a text kept upright). For any other owner nothing; the records stay.
// ViewSettingsKept: whether the record of the extension dictionary ADictionary gives the UCS of its own and the render
// mode AHolder (a VIEWPORT or VPORT entry) holds, so that a writer of a version before R2000 leaves them to the record
// without a loss. LineTypeKindKept: whether the record of the extension dictionary ADictionary of ALineType gives AElement's kind,
// so that a writer of a version that holds no such kind leaves it to the record without a loss.
void TakeViewRoundTripRecord(TkvDXFEntity& AOwner, const TkvCADExtendedData& ARecord, TkvDWGVersion AVersion);
void TakeLineTypeRoundTripRecord(TkvDXFEntity& AOwner, const TkvCADExtendedData& ARecord, TkvDWGVersion AVersion);
bool ViewSettingsKept(const TkvDXFEntity* ADictionary, const TkvDXFEntity& AHolder);
bool LineTypeKindKept(const TkvDXFEntity* ADictionary, const TkvDXFEntity& ALineType, const TkvLTypeElement& AElement);
