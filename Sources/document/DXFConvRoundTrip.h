// The header variables the round-trip data of older files keeps (DXFConvRoundTrip.cpp), which ApplyRoundTripRecords
// (DXFConvRoutines.h) applies: of files before R2000, the records of the named objects dictionary's dictionary
// ACDBHEADERROUNDTRIPXREC, one per R2000 header variable named by it (INSUNITS, LWETCUNION the flags word,
// DIMSTYLEDATA the dimension variables as "DSTYLE" pairs, CEPSNTYPE, HYPERLINKBASE, the UCS bases and origins ...);
// of files before R2004, the variables DIMASSOC, HIDETEXT, INDEXCTL, SORTENTS and XCLIPFRAME of the variable
// dictionary (AcDbVariableDictionary). The header takes each where it gives none of its own; the records and
// variables stay, and the writers of the older releases write them again.
#pragma once

#include "document/DXFConvTypes.h"
#include "foundation/kvConsts.h"
#include "foundation/kvHeaderVars.h"
#include "text/MText.h"

class TkvDXFConverter;

// Whether a writer of AVersion that leaves the header variable AVariable out of the header keeps it where the older
// release keeps it, among the objects of ADocument it writes: R13 and R14 in its record of ACDBHEADERROUNDTRIPXREC,
// R13 to R2000 as the variable dictionary's DICTIONARYVAR of an equal value. Such a variable is no loss.
bool HeaderVariableKeptInObjects(const TkvDXFConverter& ADocument, const TkvHeaderVariable& AVariable,
                                 TkvDWGVersion AVersion);

// What the round-trip data a record keeps gives a reader of a file of AVersion (R13 to R2000, as written with the
// data) of the values that version holds none of its own (ApplyRoundTripRecords, ApplyEntityRoundTripData): a
// layer's colour, line weight and plot flag of its record ACAD_XREC_ROUNDTRIP in ADictionary (its extension
// dictionary as written), an entity's colour, line weight and MTEXT background mask of its ACAD data, a colour-book
// colour's (DBCOLOR) colour of its ACAD data "DBColXD". Nothing of what the data does not give. A writer names no
// loss of a value the data gives back as the drawing holds it.
struct TkvRoundTripValues {
  std::optional<TkvColorCAD> Color;
  std::optional<double> LineWeight;
  std::optional<bool> Plots;
  std::optional<TkvMTextBackground> Background;
};
TkvRoundTripValues RoundTripValuesKept(const TkvDXFEntity& ARecord, const TkvDXFEntity* ADictionary,
                                       TkvDWGVersion AVersion);
