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
#include <string_view>

#include "document/DXFConvTypes.h"
#include "foundation/ExtData.h"
#include "foundation/kvConsts.h"
#include "foundation/kvHeaderVars.h"

class TkvDXFConverter;
class TkvDXFEntity;

// Whether a writer of AVersion that leaves the header variable AVariable out of the header keeps it where the older
// release keeps it, among the objects of ADocument it writes: R13 and R14 in its record of ACDBHEADERROUNDTRIPXREC,
// R13 to R2000 as the variable dictionary's DICTIONARYVAR of an equal value. Such a variable is no loss.
bool HeaderVariableKeptInObjects(const TkvDXFConverter& ADocument, const TkvHeaderVariable& AVariable,
                                 TkvDWGVersion AVersion);

// --- What the routines of the round-trip data share (DXFConvRoundTrip*.cpp) --------------------------------------

// A number of the round-trip data as a whole number: nothing for one that is no number or lies beyond 32 bits (no
// value of this data holds more), so that no conversion of what a file gives is undefined.
std::optional<int64_t> WholeNumber(std::optional<double> AValue);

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

// The items of extended data by position (UseCode off): each item's code is its extended-data group code.
struct TItems {
  const TkvCADExtendedData& Data;

  bool Has(int AIndex, int16_t ACode) const
  {
    return AIndex >= 0 && AIndex < Data.DataCount() && Data.GetDataCode(AIndex) == ACode;
  }
  bool IsText(int AIndex, std::u16string_view AText) const
  {
    return Has(AIndex, 1000) && Data.GetDataType(AIndex) == edtString && Data.GetDataString(AIndex) == AText;
  }
  std::optional<int64_t> Whole(int AIndex, int16_t ACode) const
  {
    if (!Has(AIndex, ACode)) return std::nullopt;
    return WholeNumber(Data.GetDataNumber(AIndex));
  }
};

// --- MTEXT (DXFConvRoundTripMText.cpp) ----------------------------------------------------------------------------

class TkvDXFMText;

// The check value of an MTEXT's text that its record ACAD_MTEXT_RT keeps: the sum of each character's code times
// its position in the text, the first at 1.
uint64_t MTextCheckValue(std::u16string_view AText);
// The text of an MTEXT as the later release gives it, from the record ACAD_MTEXT_RT of its extension dictionary
// ADictionary, where the record's check value is that of the text the MTEXT holds; answers whether it took it. The
// record stays.
bool TakeMTextRoundTripText(TkvDXFMText& AText, const TkvDXFEntity& ADictionary);
// The ACAD data "MTEXTBEGIN" at AIndex of AItems, up to "MTEXTEND": pairs of a code (1070) and its value, 73 the line
// spacing style (1070), 44 its factor (1040), 74 (1070, which the model does not hold). Gives AText the line
// spacing and answers the items taken; 0 for data of another form, which stays.
int TakeMTextLineSpacing(TkvDXFMText& AText, const TItems& AItems, int AIndex, int AEnd);
