// The round-trip data a later release keeps in a file of an older one it saves, applied as that release's own files
// of the drawing show it: of entities in their extended data of the application ACAD (true colours, line weights,
// MTEXT background masks) and of ACAD_SPLINE_DATA (a spline's form); of table entries, blocks and dictionaries in the
// XRecord ACAD_XREC_ROUNDTRIP of their extension dictionaries (names, layer colours, line weights and plot flags);
// of blocks in their ACAD data "DesignCenter Data" (insertion units); of the header in the named objects dictionary's
// records and its variable dictionary (DXFConvRoundTrip.h). The data stays as the file gives it: the writers of the
// older releases write none of their own, so that a file of such a release written again keeps it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvPlotSettings.h"
#include "document/DXFConvRoundTrip.h"
#include "document/DXFConvRoutines.h"
#include "document/DXFConvSplines.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvHeaderFlags.h"
#include "foundation/kvSysUtils.h"
#include "text/MText.h"

std::optional<int64_t> WholeNumber(std::optional<double> AValue)
{
  if (!AValue || !std::isfinite(*AValue) || *AValue < INT32_MIN || *AValue > UINT32_MAX) return std::nullopt;
  return static_cast<int64_t>(*AValue);
}

// A copy of extended data whose items are read by position (UseCode off), to change and give back (GiveBack).
TObjectPtr<TkvCADExtendedData> PositionalCopy(const TkvCADExtendedData& AGiven)
{
  TObjectPtr<TkvCADExtendedData> data(new TkvCADExtendedData());
  data->AssignData(&AGiven);
  data->SetUseCode(false);
  return data;
}

namespace {

// AOwner takes AData, a changed PositionalCopy of its data AGiven, read as AGiven is.
void GiveBack(TkvDXFEntity& AOwner, TObjectPtr<TkvCADExtendedData> AData, const TkvCADExtendedData& AGiven)
{
  AData->SetUseCode(AGiven.GetUseCode());
  AOwner.SetXData(std::move(AData));
}

// --- Entities ----------------------------------------------------------------------------------------------------

// The colour of a 32-bit value of the data: an RGB or an index colour; nothing for a value of another kind, which is
// no colour of this data.
std::optional<TkvColorCAD> RoundTripColor(int64_t AValue)
{
  const auto stored = static_cast<uint32_t>(AValue);
  if (stored >> 24 == 0xC2 || (stored >> 24 == 0xC3 && (stored & 0xFFFFFF) <= 256)) return ColorOfDwgColorValue(stored);
  return std::nullopt;
}

// "RTTcAl" at AIndex: the colour's index and flags (1070: the index colour in the low byte), its 32-bit value (1071)
// and its book's name ("BOOK$COLOUR", or "$$NoName$$" for a colour of no book). The colour it gives an object whose
// own colour is AOwn (an RGB colour with the index colour beside it: the data's, else the object's own), ATaken the
// items it takes; nothing for data of another form, which stays.
std::optional<TkvColorCAD> TrueColorOfData(const TItems& AItems, int AIndex, const TkvColorCAD& AOwn, int& ATaken)
{
  const std::optional<int64_t> flags = AItems.Whole(AIndex + 1, 1070);
  const std::optional<int64_t> value = AItems.Whole(AIndex + 2, 1071);
  if (!flags || !value) return std::nullopt;
  std::optional<TkvColorCAD> color = RoundTripColor(*value);
  if (!color) return std::nullopt;
  ATaken = 3;
  if (AItems.Has(AIndex + 3, 1000) && AItems.Data.GetDataType(AIndex + 3) == edtString) {
    const UnicodeString book = AItems.Data.GetDataString(AIndex + 3);
    if (book == u"$$NoName$$") {
      ATaken = 4;
    } else if (book.find(u'$') != UnicodeString::npos) {
      color->AlbumString = book;
      ATaken = 4;
    }
  }
  if (color->Active == acRGBColor) {
    const auto index = static_cast<uint32_t>(*flags & 0xFF);
    if (index >= 1 && index <= 255)
      color->Index = static_cast<uint8_t>(index);
    else if (AOwn.Active == acIndexColor && AOwn.Color >= 1 && AOwn.Color <= 255)
      color->Index = static_cast<uint8_t>(AOwn.Color);
  }
  return color;
}

// Gives AEntity the colour of "RTTcAl" at AIndex (TrueColorOfData) and answers the items taken; 0 for data of another
// form, or of an object that holds no colour, which stays.
int TakeTrueColor(TkvDXFEntity* AEntity, const TItems& AItems, int AIndex)
{
  int taken = 0;
  const std::optional<TkvColorCAD> color = TrueColorOfData(AItems, AIndex, AEntity->GetColorCAD(), taken);
  if (!color) return 0;
  AEntity->SetColorCAD(*color);
  // An object that holds no colour of its own (a block's BLOCK record) keeps the data.
  const TkvColorCAD held = AEntity->GetColorCAD();
  return held.Active == color->Active && held.Color == color->Color ? taken : 0;
}

// "ACAD_MTEXT_BBRT" at AIndex, up to "ACAD_MTEXT_BERT": pairs of a code (1070) and its value, the background mask's
// DXF group code plus one: 91 the flags, 46 the margin, 64 the fill's colour (a 32-bit colour value), 65 and 66 its
// colour and book names (empty: none), 442 its transparency. The mask it gives, ATaken the items it takes; nothing
// for data of another form (an item of another code, a name given), which stays.
std::optional<TkvMTextBackground> BackgroundOfData(const TItems& AItems, int AIndex, int AEnd, int& ATaken)
{
  TkvMTextBackground mask;
  bool flagsGiven = false;
  for (int i = AIndex + 1; i < AEnd; i += 2) {
    if (AItems.IsText(i, u"ACAD_MTEXT_BERT")) {
      if (!flagsGiven) return std::nullopt;
      ATaken = i - AIndex + 1;
      return mask;
    }
    const std::optional<int64_t> code = AItems.Whole(i, 1070);
    if (!code) return std::nullopt;
    const int value = i + 1;
    switch (*code) {
      case 91: {
        const std::optional<int64_t> flags = AItems.Whole(value, 1071);
        if (!flags || *flags < 0 || *flags > 31) return std::nullopt;
        mask.Flags = static_cast<int32_t>(*flags);
        flagsGiven = true;
        break;
      }
      case 46:
        if (!AItems.Has(value, 1040)) return std::nullopt;
        mask.Scale = AItems.Data.GetDataNumber(value).value_or(mask.Scale);
        break;
      case 64: {
        const std::optional<int64_t> stored = AItems.Whole(value, 1071);
        const std::optional<TkvColorCAD> color = stored ? RoundTripColor(*stored) : std::nullopt;
        if (!color) return std::nullopt;
        mask.Color = *color;
        break;
      }
      case 65:
      case 66:
        if (!AItems.IsText(value, u"")) return std::nullopt;
        break;
      case 442: {
        const std::optional<int64_t> transparency = AItems.Whole(value, 1071);
        if (!transparency) return std::nullopt;
        mask.Transparency = static_cast<int32_t>(*transparency);
        break;
      }
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// Gives AText the mask of "ACAD_MTEXT_BBRT" at AIndex (BackgroundOfData) and answers the items taken; 0 for data of
// another form, which stays.
int TakeBackground(TkvDXFMText& AText, const TItems& AItems, int AIndex, int AEnd)
{
  int taken = 0;
  const std::optional<TkvMTextBackground> mask = BackgroundOfData(AItems, AIndex, AEnd, taken);
  if (!mask) return 0;
  AText.SetBackground(*mask);
  return taken;
}

// The application block ACAD_SPLINE_DATA from AStart to AEnd: pairs of a code (1070) and its value (1070), 100 the
// spline's kind (0 made from fit points, 1 from control points), 101 whether its control frame shows, 102 the knot
// parameterisation of one made from fit points (TkvSplineKnotParameterization). Gives ASpline the flags that say so
// (SplineFitFlags), where its record does not say otherwise (a spline of fit points keeps the flags its fit data
// gave), and answers whether it did; data of another form, or of a frame shown (which the model does not hold), stays.
bool TakeSplineForm(TkvDXFSpline& ASpline, const TItems& AItems, int AStart, int AEnd)
{
  std::optional<int64_t> kind, frame, parameterization;
  for (int i = AStart + 1; i < AEnd; i += 2) {
    const std::optional<int64_t> code = AItems.Whole(i, 1070), value = AItems.Whole(i + 1, 1070);
    if (!code || !value) return false;
    if (*code == 100)
      kind = value;
    else if (*code == 101)
      frame = value;
    else if (*code == 102)
      parameterization = value;
    else
      return false;
  }
  if (!kind || (*kind != 0 && *kind != 1) || (frame && *frame != 0)) return false;
  const int64_t knots = parameterization.value_or(skpChord);
  if (knots != skpChord && knots != skpSqrtChord && knots != skpUniform && knots != skpCustom) return false;
  constexpr int32_t form = SplineFlagByFitPoints | SplineFitFlags(skpChord) | SplineFitFlags(skpSqrtChord) |
                           SplineFitFlags(skpUniform);
  const int32_t wanted = *kind == 0 ? SplineFitFlags(static_cast<int>(knots)) : 0;
  const int32_t flags = ASpline.GetFlags();
  if (ASpline.FitCount() > 0 && (flags & form) != wanted) return false;
  ASpline.SetFlags((flags & ~form) | wanted);
  return true;
}

// --- Table entries, blocks and dictionaries ----------------------------------------------------------------------

// What a record ACAD_XREC_ROUNDTRIP gives: the items are read in order, a text of code 102 naming the values that
// follow. The codes are the record's own DXF group codes (an item's group code is its extended-data code: 1000 for
// every text, 1071 for every 32-bit integer).
struct TRoundTripRecord {
  // EXTNAMES: pairs of the name as the file holds it (1) and as the later release gives it (2).
  std::vector<std::pair<UnicodeString, UnicodeString>> Names;
  std::optional<TColor> TrueColor;       // COLORTRUE (90, 0x00RRGGBB), as the model keeps RGB colours
  std::optional<uint32_t> Index;         // COLORACI (70)
  UnicodeString ColorName;               // COLORNAME (1: "BOOK$COLOUR")
  std::optional<int> LineWeight;         // LINEWEIGHT (280: a stored weight's index)
  std::optional<bool> Plots;             // PLOTBIT (280)
  // SHADEPLOT, SHADEPLOTRESLEVEL, SHADEPLOTCUSTOMDPI (70): a layout's shade plot settings, a viewport's mode.
  std::optional<int32_t> ShadePlot, ShadePlotLevel, ShadePlotDPI;
};

TRoundTripRecord ReadRoundTripRecord(TkvCADExtendedData& AData)
{
  const TUseCodeScope byPosition(AData, false);
  TRoundTripRecord record;
  UnicodeString group;
  std::optional<UnicodeString> stored;
  for (int i = 0; i < AData.DataCount(); ++i) {
    const TkvExtDataType type = AData.GetDataType(i);
    const int code = AData.GetDataCode(i);
    if (type == edtString && code == 102) {
      group = AData.GetDataString(i);
      stored.reset();
      continue;
    }
    const std::optional<int64_t> number = WholeNumber(AData.GetDataNumber(i));
    if (group == u"EXTNAMES" && type == edtString && code == 1) {
      stored = AData.GetDataString(i);
    } else if (group == u"EXTNAMES" && type == edtString && code == 2 && stored) {
      record.Names.emplace_back(*stored, AData.GetDataString(i));
      stored.reset();
    } else if (group == u"COLORTRUE" && code == 90 && number) {
      // The record keeps the colour as 0x00RRGGBB; the model keeps RGB colours as 0x00BBGGRR.
      record.TrueColor = SwapRedBlue(static_cast<TColor>(static_cast<uint32_t>(*number)));
    } else if (group == u"COLORACI" && code == 70 && number) {
      record.Index = static_cast<uint32_t>(*number) & 0xFF;
    } else if (group == u"COLORNAME" && type == edtString && code == 1) {
      record.ColorName = AData.GetDataString(i);
    } else if (group == u"LINEWEIGHT" && code == 280 && number) {
      record.LineWeight = static_cast<int>(*number);
    } else if (group == u"PLOTBIT" && code == 280 && number) {
      record.Plots = *number != 0;
    } else if (group == u"SHADEPLOT" && code == 70 && number) {
      record.ShadePlot = static_cast<int32_t>(*number);
    } else if (group == u"SHADEPLOTRESLEVEL" && code == 70 && number) {
      record.ShadePlotLevel = static_cast<int32_t>(*number);
    } else if (group == u"SHADEPLOTCUSTOMDPI" && code == 70 && number) {
      record.ShadePlotDPI = static_cast<int32_t>(*number);
    }
  }
  return record;
}

// The colour a layer's record gives a layer whose own colour is AOwn: the true colour with the index colour the record
// or the layer itself gives beside it, and its book's name; the index colour alone without a true colour.
std::optional<TkvColorCAD> LayerColorOfRecord(const TkvColorCAD& AOwn, const TRoundTripRecord& ARecord)
{
  if (!ARecord.TrueColor) {
    if (ARecord.Index) return ColorCADOf(acIndexColor, *ARecord.Index);
    return std::nullopt;
  }
  const uint32_t beside = ARecord.Index ? *ARecord.Index : (AOwn.Active == acIndexColor ? AOwn.Color : AOwn.Index);
  TkvColorCAD color = ColorCADOf(acRGBColor, *ARecord.TrueColor);
  if (beside >= 1 && beside <= 255) color.Index = static_cast<uint8_t>(beside);
  color.AlbumString = ARecord.ColorName.find(u'$') != UnicodeString::npos ? TkvAlbumString(ARecord.ColorName)
                                                                          : AOwn.AlbumString;
  return color;
}

void ApplyLayerColor(TkvDXFLayer& ALayer, const TRoundTripRecord& ARecord)
{
  if (const std::optional<TkvColorCAD> color = LayerColorOfRecord(ALayer.GetColorCAD(), ARecord))
    ALayer.SetColorCAD(*color);
}

// The kinds of names that others name by their names: the renames of each, by the old name's key (upper-cased).
struct TRenames {
  std::map<UnicodeString, UnicodeString> Layers, LineTypes, TextStyles, DimStyles, Blocks, Applications;
  bool Any() const
  {
    return !Layers.empty() || !LineTypes.empty() || !TextStyles.empty() || !DimStyles.empty() || !Blocks.empty() ||
           !Applications.empty();
  }
};

// The rename map of the table AOwner is, nil for a table whose entries nothing names by name.
std::map<UnicodeString, UnicodeString>* RenamesOf(TRenames& ARenames, TkvDXFConverter& ADocument,
                                                  const TkvDXFEntity* AOwner)
{
  if (!AOwner) return nullptr;
  if (AOwner == ADocument.GetSection(csLayers)) return &ARenames.Layers;
  if (AOwner == ADocument.GetSection(csLTypes)) return &ARenames.LineTypes;
  if (AOwner == ADocument.GetSection(csStyles)) return &ARenames.TextStyles;
  if (AOwner == ADocument.GetSection(csDimStyles)) return &ARenames.DimStyles;
  const TkvDXFGroup* tables = ADocument.GetSection(csTables);
  if (tables && AOwner == tables->FindEntByName(u"APPID")) return &ARenames.Applications;
  return nullptr;
}

// Renames AObject, a named member of AOwner (a table, a dictionary, BLOCKS through a block's record), from AOld to
// ANew when it holds AOld (whatever its case) and no other member of AOwner holds ANew; answers whether it did. The
// blocks of the spaces keep the names the model gives them.
bool Rename(TkvDXFEntity* AObject, const TkvDXFEntity* AOwner, const UnicodeString& AOld, const UnicodeString& ANew)
{
  const UnicodeString name = AObject->GetName();
  if (ANew.empty() || name == ANew || !SameText(name, AOld)) return false;
  auto* record = dynamic_cast<TkvDXFBlockRecord*>(AObject);
  // (A record stands for its block, which BLOCKS holds.)
  if (const TkvDXFEntity* other = AOwner ? AOwner->FindEntByName(ANew) : nullptr;
      other && other != AObject && !(record && other == record->GetBlock()))
    return false;
  if (auto* layer = dynamic_cast<TkvDXFLayer*>(AObject)) {
    // The table's index by name follows a layer renamed past the checks of its name.
    TkvDXFEntity* table = layer->GetOwner();
    if (table) table->RemoveFromNameIndex(layer);
    layer->RenameUnchecked(ANew);
    if (table) table->AddToNameIndex(layer);
    return true;
  }
  if (record) {
    if (LayoutBlockIndex(name) >= 0 || LayoutBlockIndex(ANew) >= 0) return false;
    record->SetName(ANew);
    return true;
  }
  AObject->SetName(ANew);
  return true;
}

// A name that follows the renames AByOldKey, as it stands where none renames it; with AUnderscored a name given
// without the leading "_" of its block's name (an arrow block by its arrow's name: "BOXBLANK" of "_BOXBLANK") too.
void Follow(const std::map<UnicodeString, UnicodeString>& AByOldKey, UnicodeString& AName, bool AUnderscored = false)
{
  if (AName.empty() || AByOldKey.empty()) return;
  if (const auto it = AByOldKey.find(UpperCase(AName)); it != AByOldKey.end()) {
    AName = it->second;
  } else if (AUnderscored) {
    if (const auto under = AByOldKey.find(u"_" + UpperCase(AName));
        under != AByOldKey.end() && under->second.starts_with(u"_"))
      AName = under->second.substr(1);
  }
}

void FollowDimStyle(const TRenames& ARenames, TkvDimStyle& AStyle)
{
  for (UnicodeString& arrow : AStyle.Arrows.Names) Follow(ARenames.Blocks, arrow, true);
  for (UnicodeString& lineType : AStyle.LineTypes) Follow(ARenames.LineTypes, lineType);
}

// The names of renamed records where the drawing names them by name: the header's current layer, line type, styles
// and arrow blocks, the dimension styles' arrow blocks and line types, and the extended data's applications (1001)
// and layers (1003) of every object.
void FollowRenames(TkvDXFConverter& ADocument, const TRenames& ARenames)
{
  TkvHeadVarStruct& header = ADocument.HeadVarStructRef();
  Follow(ARenames.Layers, header.CLayer);
  Follow(ARenames.LineTypes, header.CELType);
  Follow(ARenames.TextStyles, header.TextStyle);
  Follow(ARenames.TextStyles, header.DimTextStyle);
  Follow(ARenames.DimStyles, header.DimStyle);
  FollowDimStyle(ARenames, header.DimProps);
  if (const TkvDXFGroup* styles = ADocument.GetSection(csDimStyles))
    for (TkvDXFEntity* entry : *styles)
      if (auto* style = EntityAs<TkvDXFDimensionStyle>(entry)) FollowDimStyle(ARenames, style->DimPropsRef());
  if (ARenames.Applications.empty() && ARenames.Layers.empty()) return;
  // Every object once (a container held twice is walked once).
  std::unordered_set<const TkvDXFEntity*> seen;
  std::vector<TkvDXFEntity*> stack{ADocument.GetMain()};
  while (!stack.empty()) {
    TkvDXFEntity* object = stack.back();
    stack.pop_back();
    if (!object || (object->GetCount() > 0 && !seen.insert(object).second)) continue;
    if (const TkvCADExtendedData* given = object->GetXData()) {
      TObjectPtr<TkvCADExtendedData> data = PositionalCopy(*given);
      bool changed = false;
      for (int i = 0; i < data->DataCount(); ++i) {
        const int16_t code = data->GetDataCode(i);
        if ((code != 1001 && code != 1003) || data->GetDataType(i) != edtString) continue;
        UnicodeString name = data->GetDataString(i);
        Follow(code == 1001 ? ARenames.Applications : ARenames.Layers, name);
        if (name == data->GetDataString(i)) continue;
        data->SetDataString(i, name);
        changed = true;
      }
      if (changed) GiveBack(*object, std::move(data), *given);
    }
    for (int i = object->GetCount() - 1; i >= 0; --i) stack.push_back(object->GetEntity(i));
  }
}

// ACAD data "DesignCenter Data" of a block's record: "{", a version (1070 1) and the block's insertion units (1070,
// 0 to 24), "}". The units it gives; nothing for data of another form.
std::optional<int16_t> BlockUnitsOfData(const TkvDXFBlock& ABlock)
{
  const TkvDXFBlockRecord* record = ABlock.GetBlockRecord();
  const TkvCADExtendedData* given = record ? record->GetXData() : nullptr;
  if (!given) return std::nullopt;
  TObjectPtr<TkvCADExtendedData> data = PositionalCopy(*given);
  const TItems items{*data};
  for (int start = 0; start < data->DataCount(); start = data->XDataBlockEnd(start)) {
    if (!SameText(data->XDataBlockName(start), u"ACAD")) continue;
    const int end = data->XDataBlockEnd(start);
    for (int i = start + 1; i + 4 < end; ++i) {
      if (!items.IsText(i, u"DesignCenter Data")) continue;
      const auto brace = [&](int AIndex, std::u16string_view AText) {
        return items.Has(AIndex, 1002) && data->GetDataString(AIndex) == AText;
      };
      const std::optional<int64_t> version = items.Whole(i + 2, 1070), units = items.Whole(i + 3, 1070);
      if (!brace(i + 1, u"{") || version != 1 || !units || *units < 0 || *units > 24 || !brace(i + 4, u"}"))
        return std::nullopt;
      return static_cast<int16_t>(*units);
    }
  }
  return std::nullopt;
}

// Gives a block the units of its record's data (BlockUnitsOfData) where it has none; the data stays.
void TakeBlockUnits(TkvDXFBlock& ABlock)
{
  if (ABlock.GetInsertUnits() != 0) return;
  if (const std::optional<int16_t> units = BlockUnitsOfData(ABlock)) ABlock.SetInsertUnits(*units);
}

// The description of a block (came with R2000), which a file before R2000 keeps in its record's data of the
// application CONTENTBLOCKDESCRIPTION: a 32-bit value (0) and the text. Nothing for data of another form.
std::optional<UnicodeString> BlockDescriptionOfData(const TkvDXFBlock& ABlock)
{
  const TkvDXFBlockRecord* record = ABlock.GetBlockRecord();
  const TkvCADExtendedData* given = record ? record->GetXData() : nullptr;
  if (!given) return std::nullopt;
  TObjectPtr<TkvCADExtendedData> data = PositionalCopy(*given);
  const TItems items{*data};
  for (int start = 0; start < data->DataCount(); start = data->XDataBlockEnd(start)) {
    if (!SameText(data->XDataBlockName(start), u"CONTENTBLOCKDESCRIPTION")) continue;
    const int end = data->XDataBlockEnd(start);
    if (end != start + 3 || items.Whole(start + 1, 1071) != 0 || !items.Has(start + 2, 1000) ||
        data->GetDataType(start + 2) != edtString)
      return std::nullopt;
    return data->GetDataString(start + 2);
  }
  return std::nullopt;
}

// Gives a block the description of its record's data (BlockDescriptionOfData) where it has none; the data stays.
void TakeBlockDescription(TkvDXFBlock& ABlock)
{
  if (!ABlock.GetDescription().empty()) return;
  if (const std::optional<UnicodeString> description = BlockDescriptionOfData(ABlock))
    ABlock.SetDescription(*description);
}

// A colour of a colour book (the entries of OBJECTS' COLORS) of a file before R2004 holds its index colour alone; its
// ACAD data "DBColXD" gives the colour: its index (1070), its 32-bit value (1071) and its name ("BOOK$COLOUR").
// Nothing for data of another form.
std::optional<TkvColorCAD> BookColorOfData(const TkvDXFEntity& AColor)
{
  const TkvCADExtendedData* given = AColor.GetXData();
  if (!given) return std::nullopt;
  TObjectPtr<TkvCADExtendedData> data = PositionalCopy(*given);
  const TItems items{*data};
  for (int start = 0; start < data->DataCount(); start = data->XDataBlockEnd(start)) {
    if (!SameText(data->XDataBlockName(start), u"ACAD") || !items.IsText(start + 1, u"DBColXD")) continue;
    const std::optional<int64_t> index = items.Whole(start + 2, 1070), value = items.Whole(start + 3, 1071);
    std::optional<TkvColorCAD> color = value ? RoundTripColor(*value) : std::nullopt;
    if (!index || !color || color->Active != acRGBColor || !items.Has(start + 4, 1000)) return std::nullopt;
    if (*index >= 1 && *index <= 255) color->Index = static_cast<uint8_t>(*index);
    const UnicodeString name = data->GetDataString(start + 4);
    if (name.find(u'$') != UnicodeString::npos) color->AlbumString = name;
    return color;
  }
  return std::nullopt;
}

// The colour takes what its data gives (BookColorOfData); the data stays, as the later release's own files keep it.
void TakeBookColor(TkvDXFEntity& AColor)
{
  if (AColor.GetColorCAD().Active != acIndexColor) return;
  if (const std::optional<TkvColorCAD> color = BookColorOfData(AColor)) AColor.SetColorCAD(*color);
}

}  // namespace

// --- The header ---------------------------------------------------------------------------------------------------

TkvDXFEntity* EntryObject(const TkvDXFConverter& ADocument, TkvDXFEntity* AEntry)
{
  TkvDXFGroup* objects = AEntry ? ADocument.GetSection(csObjects) : nullptr;
  if (!objects) return nullptr;
  if (IsLinkObject(AEntry)) {
    auto* link = static_cast<TkvLinkObject*>(AEntry);
    if (link->GetLinkType() != lodtHandle || link->GetResolved()) return link->GetObject(objects);
    return objects->FindEntByHandle(link->GetData().Handle());
  }
  return AEntry->GetHandle() != 0 ? objects->FindEntByHandle(AEntry->GetHandle()) : nullptr;
}

TkvDXFEntity* NamedObjectsEntry(const TkvDXFConverter& ADocument, std::u16string_view AName)
{
  const TkvDXFGroup* objects = ADocument.GetSection(csObjects);
  if (!objects) return nullptr;
  if (TkvDXFEntity* taken = objects->FindEntByName(UnicodeString(AName))) return taken;
  TkvDXFEntity* root = objects->GetCount() > 0 ? objects->GetEntity(0) : nullptr;
  if (!EntityAs<TkvDXFDictionary>(root)) return nullptr;
  return EntryAs<TkvDXFDictionary>(ADocument, root->FindEntByName(UnicodeString(AName)));
}

namespace {

// The header variables of R2000 an R14 file keeps in its named objects dictionary's dictionary
// ACDBHEADERROUNDTRIPXREC: one XRecord per variable, named by it (without "$"), holding its value. The variables
// kept as the header's own, with their DXF group codes; a variable that names an object (2) is given by handle, of
// which the null handle (no object) is applied alone. LWETCUNION (the flags word), INSUNITS and DIMSTYLEDATA are
// taken apart; the rest (the dictionaries' handles, TSTACKALIGN, TSTACKSIZE) the header does not hold.
struct THeaderRecordForm {
  std::u16string_view Name;
  int16_t Code;
};
constexpr THeaderRecordForm HeaderRecordForms[] = {
    {u"CEPSNTYPE", 380},    {u"HYPERLINKBASE", 1},  {u"STYLESHEET", 1},     {u"PSVPSCALE", 40},
    {u"FINGERPRINTGUID", 2}, {u"VERSIONGUID", 2},   {u"UCSBASE", 2},        {u"UCSORTHOREF", 2},
    {u"PUCSBASE", 2},       {u"PUCSORTHOREF", 2},   {u"UCSORTHOVIEW", 70},  {u"PUCSORTHOVIEW", 70},
    {u"UCSORGTOP", 10},     {u"UCSORGBOTTOM", 10},  {u"UCSORGLEFT", 10},    {u"UCSORGRIGHT", 10},
    {u"UCSORGFRONT", 10},   {u"UCSORGBACK", 10},    {u"PUCSORGTOP", 10},    {u"PUCSORGBOTTOM", 10},
    {u"PUCSORGLEFT", 10},   {u"PUCSORGRIGHT", 10},  {u"PUCSORGFRONT", 10},  {u"PUCSORGBACK", 10},
};

// The value of a record's only item as the header variable of group code ACode holds it; nothing for an item of
// another kind, or a handle of an object (which the header would hold by name).
std::optional<TkvHeaderValue> HeaderRecordValue(const TkvCADExtendedData& AData, int16_t ACode)
{
  if (AData.DataCount() != 1) return std::nullopt;
  const TkvExtDataType type = AData.GetDataType(0);
  const int16_t code = AData.GetDataCode(0);
  const std::optional<double> number = type == edtString ? std::nullopt : AData.GetDataNumber(0);
  const std::optional<int64_t> whole = WholeNumber(number);
  switch (ACode) {
    case 1:
      if (type != edtString || code != 1) return std::nullopt;
      return TkvHeaderValue::OfText(ACode, AData.GetDataString(0));
    case 2:
      if (code == 2 && type == edtString) return TkvHeaderValue::OfText(ACode, AData.GetDataString(0));
      if (code == 1 && type == edtString) return TkvHeaderValue::OfText(ACode, AData.GetDataString(0));
      if (code == 340 && (type == edtString ? AData.GetDataString(0) == u"0" : number == 0.0))
        return TkvHeaderValue::OfText(ACode, UnicodeString());
      return std::nullopt;
    case 10:
      if (code != 10 || (type != edtF3DPoint && type != edtF2DPoint)) return std::nullopt;
      return TkvHeaderValue::OfPoint(ACode, AData.GetDataPoint(0));
    case 40:
      if (!number) return std::nullopt;
      return TkvHeaderValue::OfReal(ACode, *number);
    default:
      if (!whole) return std::nullopt;
      return TkvHeaderValue::OfInteger(ACode, *whole);
  }
}

}  // namespace

void TakeDimStyleData(TkvDimStyle& AStyle, const TkvCADExtendedData& AData, int AFrom)
{
  const TItems items{AData};
  int i = std::max(AFrom, 0);
  while (i < AData.DataCount() && !(items.Has(i, 1002) && AData.GetDataString(i) == u"{")) ++i;
  for (++i; i + 1 < AData.DataCount(); i += 2) {
    const std::optional<int64_t> code = items.Whole(i, 1070);
    const std::optional<double> value =
        AData.GetDataType(i + 1) == edtString ? std::nullopt : AData.GetDataNumber(i + 1);
    if (!code || !value) return;
    const std::optional<int64_t> weight = (*code == 371 || *code == 372) ? WholeNumber(value) : std::nullopt;
    if (*code == 371 && weight)
      AStyle.LwD = LineWeightOfCode(static_cast<int>(*weight));
    else if (*code == 372 && weight)
      AStyle.LwE = LineWeightOfCode(static_cast<int>(*weight));
    else if (DimMoreVarOfCode(static_cast<int>(*code)))
      AStyle.SetMoreVar(static_cast<int>(*code), *value);
  }
}

namespace {

// The records of ACDBHEADERROUNDTRIPXREC (ARecords) applied to the header: a variable the header gives already keeps
// its value. The records stay, as the file gives them.
void TakeHeaderRecords(TkvDXFConverter& ADocument, const TkvDXFEntity& ARecords)
{
  TkvHeadVarStruct& header = ADocument.HeadVarStructRef();
  TkvHeaderVariables& kept = ADocument.HeaderVariablesRef();
  for (int i = 0; i < ARecords.GetCount(); ++i) {
    TkvDXFEntity* entry = ARecords.GetEntity(i);
    auto* record = EntryAs<TkvDXFXRecord>(ADocument, entry);
    if (!record) continue;
    TkvCADExtendedData& data = record->GetData();
    const TUseCodeScope byPosition(data, false);
    const UnicodeString name = UpperCase(entry->GetName());
    if (name == u"LWETCUNION") {
      const std::optional<int64_t> flags = WholeNumber(data.DataCount() == 1 ? data.GetDataNumber(0) : std::nullopt);
      if (flags && !kept.Find(u"$ENDCAPS")) ApplyHeaderFlagsWord(static_cast<uint32_t>(*flags), header, kept);
    } else if (name == u"INSUNITS") {
      const std::optional<double> units = data.DataCount() == 1 ? data.GetDataNumber(0) : std::nullopt;
      if (units && *units >= 0 && *units <= 24) header.InsUnits = static_cast<int32_t>(*units);
    } else if (name == u"DIMSTYLEDATA") {
      TakeDimStyleData(header.DimProps, data);
    } else {
      const auto form = std::ranges::find(HeaderRecordForms, std::u16string_view(name), &THeaderRecordForm::Name);
      if (form == std::end(HeaderRecordForms)) continue;
      const UnicodeString variable = u"$" + name;
      if (kept.Find(variable)) continue;
      if (const std::optional<TkvHeaderValue> value = HeaderRecordValue(data, form->Code)) kept.Set(variable, *value);
    }
  }
}

// The header variables of R2004 and later an older file keeps as variables (DICTIONARYVAR) of its variable
// dictionary, AcDbVariableDictionary, each an integer (280) given as text.
constexpr std::u16string_view DictionaryHeaderVariables[] = {u"DIMASSOC", u"HIDETEXT", u"INDEXCTL", u"SORTENTS",
                                                             u"XCLIPFRAME"};

// The value of the variable AName (without "$") of the variable dictionary AVariables, nothing where it holds none
// or none of a small integer.
std::optional<int64_t> DictionaryHeaderValue(const TkvDXFConverter& ADocument, const TkvDXFEntity& AVariables,
                                             std::u16string_view AName)
{
  const auto* variable =
      EntryAs<TkvDXFDictionaryVar>(ADocument, AVariables.FindEntByName(UnicodeString(AName)));
  int64_t number = 0;
  if (!variable || !TryStrToInt64(TrimSpaces(variable->GetValue()), number) || number < 0 || number > 255)
    return std::nullopt;
  return number;
}

// The header takes the variables of the variable dictionary it does not give; the variables stay.
void TakeDictionaryHeaderVariables(TkvDXFConverter& ADocument, const TkvDXFEntity& AVariables)
{
  TkvHeaderVariables& kept = ADocument.HeaderVariablesRef();
  for (std::u16string_view name : DictionaryHeaderVariables) {
    const UnicodeString header = u"$" + UnicodeString(name);
    if (kept.Find(header)) continue;
    if (const std::optional<int64_t> value = DictionaryHeaderValue(ADocument, AVariables, name))
      kept.Set(header, TkvHeaderValue::OfInteger(280, *value));
  }
}

}  // namespace

void TkvDXFConverter::ApplyRoundTripRecords() { ::ApplyRoundTripRecords(this); }

void ApplyRoundTripRecords(TkvDXFConverter* AConverter)
{
  if (!AConverter) return;
  TkvEntityDictionary* entries = AConverter->GetEntityDictionary();
  if (!entries) return;
  const auto version = static_cast<TkvDWGVersion>(AConverter->HeadVarStructRef().Version);
  TkvDXFGroup* objects = AConverter->GetSection(csObjects);
  // The children of OBJECTS by handle, the last of equal handles (as IndexOfHandle finds it), made at the first
  // entry: a search of the section per layer took minutes with tens of thousands of layers.
  std::unordered_map<uint64_t, TkvDXFEntity*> byHandle;
  const auto objectOf = [&](uint64_t AHandle) -> TkvDXFEntity* {
    if (byHandle.empty())
      for (TkvDXFEntity* child : *objects)
        if (child) byHandle[child->GetHandle()] = child;
    const auto found = byHandle.find(AHandle);
    return found != byHandle.end() ? found->second : nullptr;
  };
  TRenames renames;
  for (const auto& [handle, entry] : entries->Items()) {
    // An entry that left while an earlier one let go of its placeholder is not looked at.
    if (entries->Find(handle) != entry) continue;
    TkvDXFEntity* owner = entry->GetEntity();
    auto* layer = EntityAs<TkvDXFLayer>(owner);
    // The entry holds what the reader found for the extension dictionary (a placeholder by handle, as a rule); the
    // dictionary itself is the OBJECTS child of that handle.
    TkvDXFEntity* dictionary = nullptr;
    if (TkvDXFEntity* held = entry->GetItem(); held && objects) {
      auto* link = IsLinkObject(held) ? static_cast<TkvLinkObject*>(held) : nullptr;
      if (link && link->GetLinkType() == lodtHandle && !link->GetResolved())
        dictionary = objectOf(link->GetData().Handle());
      else if (link)
        dictionary = link->GetObject(objects);
      else if (held->GetHandle() != 0)
        dictionary = objectOf(held->GetHandle());
    }
    if (layer) {
      // A layer's entry is made to hold its dictionary, or goes.
      if (!dictionary) {
        entries->Remove(handle);
        FreeObject(entry);
        continue;
      }
      entry->SetItem(dictionary);
    }
    // An MTEXT's text in the later form (R2007) its record ACAD_MTEXT_RT keeps.
    if (auto* mtext = EntityAs<TkvDXFMText>(owner); mtext && dictionary && version < acR2007)
      TakeMTextRoundTripText(*mtext, *dictionary);
    auto* record = dictionary ? EntityAs<TkvDXFXRecord>(dictionary->FindEntByName(u"ACAD_XREC_ROUNDTRIP")) : nullptr;
    if (!record || !owner) continue;
    const TRoundTripRecord values = ReadRoundTripRecord(record->GetData());
    TakeViewRoundTripRecord(*owner, record->GetData(), version);
    TakeLineTypeRoundTripRecord(*owner, record->GetData(), version);
    TakeDimStyleRecord(*owner, record->GetData(), version);
    ApplyTableStyleRecord(owner, record->GetData(), version);
    // The record stays as the file gives it, whatever of it is applied: no writer writes one of its own, and a file
    // of the record's release written again needs it.
    if (layer) {
      ApplyLayerColor(*layer, values);
      // Files before R2000 hold no line weights and plot flags of layers of their own.
      if (version < acR2000 && values.LineWeight) layer->SetLineWeight(LineWeightByIndex(*values.LineWeight & 0x1F));
      if (version < acR2000 && values.Plots) layer->SetIsPlotting(*values.Plots);
    }
    ApplyRoundTripGradient(owner, record->GetData(), version);
    // Shade plot settings came with R2004: a layout's go to its page settings.
    if (auto* layout = EntityAs<TkvDXFLayout>(owner); layout && layout->GetPlotSettings() && version < acR2004) {
      TkvDXFPlotSettings* settings = layout->GetPlotSettings();
      if (values.ShadePlot) settings->SetShadePlotMode(*values.ShadePlot);
      if (values.ShadePlotLevel) settings->SetShadePlotResolutionLevel(*values.ShadePlotLevel);
      if (values.ShadePlotDPI) settings->SetShadePlotCustomDPI(*values.ShadePlotDPI);
    }
    // The names: of a dictionary its entries' keys, of any other record its own name.
    const bool ofDictionary = EntityAs<TkvDXFDictionary>(owner) != nullptr;
    for (const auto& [stored, given] : values.Names) {
      if (ofDictionary) {
        if (TkvDXFEntity* member = owner->FindEntByName(stored)) Rename(member, owner, stored, given);
        continue;
      }
      TkvDXFEntity* table = EntityAs<TkvDXFBlockRecord>(owner) ? AConverter->GetSection(csBlocks) : owner->GetOwner();
      if (!Rename(owner, table, stored, given)) continue;
      if (table == AConverter->GetSection(csBlocks))
        renames.Blocks[UpperCase(stored)] = given;
      else if (std::map<UnicodeString, UnicodeString>* byKind = RenamesOf(renames, *AConverter, table))
        (*byKind)[UpperCase(stored)] = given;
    }
  }
  // Block units came with R2007, blocks' descriptions with R2000. (A dynamic block's anonymous blocks keep their
  // names: the data AcDbDynamicBlockTrueName of their records names the block they stand for, and stays with them.)
  if (TkvDXFGroup* blocks = AConverter->GetSection(csBlocks); blocks && version < acR2007) {
    for (TkvDXFEntity* child : *blocks)
      if (auto* block = EntityAs<TkvDXFBlock>(child)) {
        TakeBlockUnits(*block);
        if (version < acR2000) TakeBlockDescription(*block);
      }
  }
  if (renames.Any()) FollowRenames(*AConverter, renames);
  ApplyDimStyleRoundTripData(*AConverter, version);
  // The header variables of R2000 (ACDBHEADERROUNDTRIPXREC) and of R2004 and later (the variable dictionary).
  if (version < acR2000)
    if (TkvDXFEntity* records = NamedObjectsEntry(*AConverter, u"ACDBHEADERROUNDTRIPXREC"))
      TakeHeaderRecords(*AConverter, *records);
  if (version < acR2004)
    if (TkvDXFEntity* variables = NamedObjectsEntry(*AConverter, u"AcDbVariableDictionary"))
      TakeDictionaryHeaderVariables(*AConverter, *variables);
  // True colours of colour books came with R2004.
  if (TkvDXFEntity* colors = objects && version < acR2004 ? objects->FindEntByName(u"COLORS") : nullptr)
    for (int i = 0; i < colors->GetCount(); ++i)
      if (auto* color = EntityAs<TkvDXFCustomColor>(colors->GetEntity(i))) TakeBookColor(*color);
}

bool ApplyEntityRoundTripData(TkvDXFEntity* AEntity, TkvDWGVersion AVersion)
{
  // True colours and MTEXT background masks came with R2004, line weights and an MTEXT's line spacing with R2000, a
  // spline's form with R2013.
  const bool colours = AVersion < acR2004, weights = AVersion < acR2000, splineForm = AVersion < acR2013;
  const TkvCADExtendedData* given = AEntity && splineForm ? AEntity->GetXData() : nullptr;
  auto* spline = given ? EntityAs<TkvDXFSpline>(AEntity) : nullptr;
  if (!given || (!colours && !spline)) return false;
  auto* mtext = colours ? EntityAs<TkvDXFMText>(AEntity) : nullptr;
  // The data stays as the file gives it (the writers of the older releases write none of their own).
  const TObjectPtr<TkvCADExtendedData> data = PositionalCopy(*given);
  const TItems items{*data};
  bool applied = false;
  for (int start = 0; start < data->DataCount(); start = data->XDataBlockEnd(start)) {
    const int end = data->XDataBlockEnd(start);
    const UnicodeString application = data->XDataBlockName(start);
    if (spline && SameText(application, u"ACAD_SPLINE_DATA")) {
      applied = TakeSplineForm(*spline, items, start, end) || applied;
      continue;
    }
    if (!colours || !SameText(application, u"ACAD")) continue;
    for (int i = start + 1; i < end;) {
      int taken = 0;
      if (items.IsText(i, u"RTTcAl")) {
        taken = TakeTrueColor(AEntity, items, i);
      } else if (weights && items.IsText(i, u"RTLwPs")) {
        if (const std::optional<int64_t> value = items.Whole(i + 1, 1070)) {
          const double weight = LineWeightByIndex(static_cast<int>(*value & 0x1F));
          AEntity->SetLineWeight(weight);
          if (AEntity->GetLineWeight() == weight) taken = 2;
        }
      } else if (mtext && AVersion < acR2000 && items.IsText(i, u"MTEXTBEGIN")) {
        taken = TakeMTextLineSpacing(*mtext, items, i, end);
      } else if (mtext && items.IsText(i, u"ACAD_MTEXT_BBRT")) {
        taken = TakeBackground(*mtext, items, i, end);
      }
      applied = applied || taken > 0;
      i += std::max(taken, 1);
    }
  }
  return applied;
}

TkvRoundTripValues RoundTripValuesKept(const TkvDXFEntity& ARecord, const TkvDXFEntity* ADictionary,
                                       TkvDWGVersion AVersion)
{
  TkvRoundTripValues values;
  if (AVersion < acR13 || AVersion >= acR2004) return values;
  auto* record = const_cast<TkvDXFEntity*>(&ARecord);
  if (const auto* layer = EntityAs<TkvDXFLayer>(record)) {
    auto* kept = ADictionary ? EntityAs<TkvDXFXRecord>(ADictionary->FindEntByName(u"ACAD_XREC_ROUNDTRIP")) : nullptr;
    if (!kept) return values;
    const TObjectPtr<TkvCADExtendedData> data = PositionalCopy(kept->GetData());
    const TRoundTripRecord given = ReadRoundTripRecord(*data);
    values.Color = LayerColorOfRecord(layer->GetColorCAD(), given);
    if (AVersion < acR2000 && given.LineWeight) values.LineWeight = LineWeightByIndex(*given.LineWeight & 0x1F);
    if (AVersion < acR2000) values.Plots = given.Plots;
    return values;
  }
  if (const auto* block = EntityAs<TkvDXFBlock>(record)) {
    // Block units came with R2007, descriptions with R2000 (as the readers take them).
    values.Units = BlockUnitsOfData(*block);
    if (AVersion < acR2000) values.Description = BlockDescriptionOfData(*block);
    return values;
  }
  if (EntityAs<TkvDXFCustomColor>(record)) {
    values.Color = BookColorOfData(ARecord);
    return values;
  }
  const TkvCADExtendedData* own = ARecord.GetXData();
  if (!own) return values;
  const TObjectPtr<TkvCADExtendedData> data = PositionalCopy(*own);
  const TItems items{*data};
  const bool mtext = EntityAs<TkvDXFMText>(record) != nullptr;
  for (int start = 0; start < data->DataCount(); start = data->XDataBlockEnd(start)) {
    const int end = data->XDataBlockEnd(start);
    if (!SameText(data->XDataBlockName(start), u"ACAD")) continue;
    for (int i = start + 1; i < end;) {
      int taken = 0;
      if (items.IsText(i, u"RTTcAl")) {
        values.Color = TrueColorOfData(items, i, ARecord.GetColorCAD(), taken);
      } else if (AVersion < acR2000 && items.IsText(i, u"RTLwPs")) {
        if (const std::optional<int64_t> value = items.Whole(i + 1, 1070)) {
          values.LineWeight = LineWeightByIndex(static_cast<int>(*value & 0x1F));
          taken = 2;
        }
      } else if (mtext && items.IsText(i, u"ACAD_MTEXT_BBRT")) {
        values.Background = BackgroundOfData(items, i, end, taken);
      }
      i += std::max(taken, 1);
    }
  }
  return values;
}

bool HeaderVariableKeptInObjects(const TkvDXFConverter& ADocument, const TkvHeaderVariable& AVariable,
                                 TkvDWGVersion AVersion)
{
  if (AVersion < acR13 || !AVariable.Name.starts_with(u"$") || AVariable.Values.empty()) return false;
  const std::u16string_view name = std::u16string_view(AVariable.Name).substr(1);
  if (HeaderLineTypeKeptInObjects(ADocument, AVariable, AVersion)) return true;
  if (AVersion < acR2000) {
    const TkvDXFEntity* records = NamedObjectsEntry(ADocument, u"ACDBHEADERROUNDTRIPXREC");
    const auto recordOf = [&](std::u16string_view ARecord) {
      return records && EntryAs<TkvDXFXRecord>(ADocument, records->FindEntByName(UnicodeString(ARecord)));
    };
    if (recordOf(name)) return true;
    // The flags word's variables stand in its record LWETCUNION.
    static constexpr std::u16string_view flags[] = {u"ENDCAPS", u"JOINSTYLE", u"LWDISPLAY", u"XEDIT", u"EXTNAMES",
                                                    u"PSTYLEMODE", u"OLESTARTUP"};
    if (recordOf(u"LWETCUNION") &&
        std::ranges::any_of(flags, [&](std::u16string_view AFlag) { return SameText(AFlag, name); }))
      return true;
  }
  if (AVersion >= acR2004 ||
      std::ranges::none_of(DictionaryHeaderVariables, [&](std::u16string_view AKept) { return SameText(AKept, name); }))
    return false;
  const TkvDXFEntity* variables = NamedObjectsEntry(ADocument, u"AcDbVariableDictionary");
  const std::optional<int64_t> value = variables ? DictionaryHeaderValue(ADocument, *variables, name) : std::nullopt;
  return value && *value == static_cast<int64_t>(AVariable.Values[0].AsNumber(-1));
}
