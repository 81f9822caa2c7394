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
#include <string_view>

#include "document/DXFConvEntity.h"
#include "document/DXFConvTypes.h"
#include "foundation/ExtData.h"
#include "foundation/kvConsts.h"
#include "foundation/kvHeaderVars.h"
#include "text/MText.h"

class TkvCADExtendedData;
class TkvDXFAcadTableStyle;
class TkvDXFConverter;
class TkvCADGradientPolygon;
struct TkvLTypeElement;
struct TkvDimMoreVar;
class TkvDXFEntity;

// Whether a writer of AVersion that leaves the header variable AVariable out of the header keeps it where the older
// release keeps it, among the objects of ADocument it writes: R13 and R14 in its record of ACDBHEADERROUNDTRIPXREC,
// R13 to R2000 as the variable dictionary's DICTIONARYVAR of an equal value. Such a variable is no loss.
bool HeaderVariableKeptInObjects(const TkvDXFConverter& ADocument, const TkvHeaderVariable& AVariable,
                                 TkvDWGVersion AVersion);

// What the round-trip data a record keeps gives a reader of a file of AVersion (R13 to R2000, as written with the
// data) of the values that version holds none of its own (ApplyRoundTripRecords, ApplyEntityRoundTripData): a
// layer's colour, line weight and plot flag of its record ACAD_XREC_ROUNDTRIP in ADictionary (its extension
// dictionary as written), an entity's colour, line weight and MTEXT background mask of its ACAD data, a colour-book
// colour's (DBCOLOR) colour of its ACAD data "DBColXD", a block's insertion units ("DesignCenter Data") and, before
// R2000, its description (CONTENTBLOCKDESCRIPTION) of its record's data. Nothing of what the data does not give. A
// writer names no loss of a value the data gives back as the drawing holds it.
struct TkvRoundTripValues {
  std::optional<TkvColorCAD> Color;
  std::optional<double> LineWeight;
  std::optional<bool> Plots;
  std::optional<TkvMTextBackground> Background;
  std::optional<int16_t> Units;
  std::optional<UnicodeString> Description;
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

// The object a dictionary's entry AEntry stands for by handle: the OBJECTS child of the handle it holds (a DXF read
// gives a dictionary entries that stand for their objects by handle until a later pass); nil where none.
TkvDXFEntity* EntryObject(const TkvDXFConverter& ADocument, TkvDXFEntity* AEntry);
// The object of class T a dictionary's entry stands for: the entry itself, else its EntryObject; nil for an entry of
// another class.
template <class T>
T* EntryAs(const TkvDXFConverter& ADocument, TkvDXFEntity* AEntry)
{
  if (auto* own = EntityAs<T>(AEntry)) return own;
  return EntityAs<T>(EntryObject(ADocument, AEntry));
}

// The named objects dictionary's entry AName, where a reader took it into OBJECTS or where it stands in that
// dictionary (first in OBJECTS); nil where none.
TkvDXFEntity* NamedObjectsEntry(const TkvDXFConverter& ADocument, std::u16string_view AName);

// Dimension variables of R2000 as "DSTYLE" data, from the first item "{" (1002) at or after AFrom: pairs of a group
// code (1070) and its value, up to the first item of another form. The line weights (371, 372) and the variables a
// style keeps by code (DimMoreVars) go to AStyle; the arrow blocks by handle (341 to 344) stay with the data. The
// header's record DIMSTYLEDATA and an R14 style's round-trip record give them so.
void TakeDimStyleData(TkvDimStyle& AStyle, const TkvCADExtendedData& AData, int AFrom = 0);

// The dimension styles' round-trip data (DXFConvRoundTripDimStyles.cpp). TakeDimStyleRecord: of a file before R2000,
// the dimension variables of R2000 the round-trip record (ARecord) of a dimension style (AOwner) keeps after its item
// "ACADR14ROUNDTRIP" (102), as "DSTYLE" data; for any other owner nothing. ApplyDimStyleRoundTripData: of a file
// before R2007, the line types and text fill of R2007 each dimension style keeps as its extended data of the
// applications ACAD_DSTYLE_DIM_LINETYPE, ACAD_DSTYLE_DIM_EXT1_LINETYPE, ACAD_DSTYLE_DIM_EXT2_LINETYPE and
// ACAD_DSTYLE_DIMTEXT_FILL, and the header's line types (DIMLTYPE, DIMLTEX1, DIMLTEX2) the records of the named
// objects dictionary's dictionary ACAD_2007HEADERVARS_RT keep; each where the style or the header gives none. The
// data and records stay.
void TakeDimStyleRecord(TkvDXFEntity& AOwner, TkvCADExtendedData& ARecord, TkvDWGVersion AVersion);
void ApplyDimStyleRoundTripData(TkvDXFConverter& ADocument, TkvDWGVersion AVersion);
// Whether a writer of AVersion (R13 to R2004) that leaves the header's line type AVariable ($DIMLTYPE, $DIMLTEX1,
// $DIMLTEX2) out keeps it in the record of ACAD_2007HEADERVARS_RT, which names a line type of its name.
bool HeaderLineTypeKeptInObjects(const TkvDXFConverter& ADocument, const TkvHeaderVariable& AVariable,
                                 TkvDWGVersion AVersion);
// Whether a writer of AVersion that leaves the variable AVariable of the dimension style AStyle out keeps it with the
// style where the older release keeps it, of an equal value: R13 to R2004 in its data of the applications
// ACAD_DSTYLE_* (the line types, the text fill), R13 and R14 in its round-trip record (the variables of R2000). Such
// a variable is no loss.
bool DimStyleVariableKeptInObjects(const TkvDXFConverter& ADocument, const TkvDXFEntity& AStyle,
                                   const TkvDimMoreVar& AVariable, TkvDWGVersion AVersion);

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
