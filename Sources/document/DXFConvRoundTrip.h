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
#include <span>

#include "document/DXFConvTypes.h"
#include "foundation/ExtData.h"
#include "foundation/kvConsts.h"
#include "foundation/kvHeaderVars.h"
#include "text/MText.h"

class TkvDXFConverter;
class TkvCADGradientPolygon;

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

// Sets UseCode of extended data for the lifetime of the object and puts the old value back afterwards.
class TUseCodeScope {
public:
  TUseCodeScope(TkvCADExtendedData& AData, bool AValue) : FData(AData), FOld(AData.GetUseCode())
  {
    FData.SetUseCode(AValue);
  }
  ~TUseCodeScope() { FData.SetUseCode(FOld); }
  TUseCodeScope(const TUseCodeScope&) = delete;
  TUseCodeScope& operator=(const TUseCodeScope&) = delete;

private:
  TkvCADExtendedData& FData;
  bool FOld;
};

// The gradient of a hatch that a file before R2004 keeps in its round-trip record (DXFConvRoundTripGradient.cpp): the
// item "Gradient1" (102) followed by the gradient's data in binary. What the data gives: the two colours (true colours)
// at the positions 0 and 1, and the kind's name; the angle, shift, single-colour flag and tint stand in 32 bytes that
// the authoring program's files give as zeros alone, and data with other bytes there is not read (a gradient read is
// at angle 0, centred, of two colours, of tint 0).
struct TkvRoundTripGradient {
  TkvColorCAD Colors[2];
  UnicodeString Name;
};
// The gradient the binary data ABytes gives; nothing for data of another form, or cut short.
std::optional<TkvRoundTripGradient> DecodeRoundTripGradient(std::span<const uint8_t> ABytes);
// Gives AOwner, a hatch of a file of AVersion before R2004 (gradients came with R2004), the gradient its round-trip
// record ARecord keeps and answers whether it did; a record of no gradient or of another form leaves the hatch as it
// is. The record stays as it is.
bool ApplyRoundTripGradient(TkvDXFEntity* AOwner, TkvCADExtendedData& ARecord, TkvDWGVersion AVersion);
// Whether the round-trip record ARecord of AHatch keeps the gradient AHatch holds, as ApplyRoundTripGradient gives it:
// a writer of an older release that writes the hatch's extension dictionary writes the gradient so (no loss).
bool RoundTripKeepsGradient(const TkvCADGradientPolygon& AHatch, TkvCADExtendedData& ARecord);
