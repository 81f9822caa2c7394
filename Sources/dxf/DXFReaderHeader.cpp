// The HEADER section of the DXF reader: the 57 header variables it stores. Each variable is a group 9 with its name
// followed by its value groups; every group first lands in the generic slots (DXFRecords.h), and each of the
// variable's own groups then applies it from them, so a point is applied after each of its coordinates. The values go
// into the reader's copy of the header record, which replaces the document's when the section's groups end.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "document/DXFConvHeaderFields.h"
#include "dxf/DXF.h"
#include "dxf/DXFHeaderVariables.h"
#include "dxf/DXFRecords.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "foundation/kvUnicode.h"
#include "platform/CodePages.h"

namespace {

// The group a point variable is applied from: any of 10, 20 and 30.
constexpr int PointGroups = 10;

struct THeaderVar {
  std::u16string_view Name;
  int Group;
};

// The variables in index order, with the group each is taken from.
constexpr std::array<THeaderVar, 57> HeaderVars = {{
    {u"$HANDSEED", 5},    {u"$DIMALT", 70},      {u"$DIMALTF", 40},     {u"$DIMAPOST", 1},
    {u"$DIMCLRD", 70},    {u"$DIMCLRE", 70},     {u"$DIMCLRT", 70},     {u"$DIMEXE", 40},
    {u"$DIMEXO", 40},     {u"$DIMGAP", 40},      {u"$DIMLFAC", 40},     {u"$DIMPOST", 1},
    {u"$MEASUREMENT", 70}, {u"$UCSORG", PointGroups}, {u"$UCSXDIR", PointGroups}, {u"$UCSYDIR", PointGroups},
    {u"$DWGCODEPAGE", 3}, {u"$PDMODE", 70},      {u"$TILEMODE", 70},    {u"$LTSCALE", 40},
    {u"$DIMASZ", 40},     {u"$DIMSCALE", 40},    {u"$DIMSTYLE", 2},     {u"$PDSIZE", 40},
    {u"$ACADVER", 1},     {u"$CECOLOR", 62},     {u"$CLAYER", 8},       {u"$CELTYPE", 6},
    {u"$CELTSCALE", 40},  {u"$CELWEIGHT", 370},  {u"$DIMDEC", 70},      {u"$DIMTAD", 70},
    {u"$DIMTIH", 70},     {u"$DIMTIX", 70},      {u"$DIMTOH", 70},      {u"$DIMBLK", 1},
    {u"$DIMBLK1", 1},     {u"$DIMBLK2", 1},      {u"$DIMLDRBLK", 1},    {u"$DIMTXT", 40},
    {u"$TEXTSIZE", 40},   {u"$FILLETRAD", 40},   {u"$INSUNITS", 70},    {u"$DIMTXSTY", 7},
    {u"$TEXTSTYLE", 7},   {u"$EXTMIN", PointGroups}, {u"$EXTMAX", PointGroups}, {u"$INSBASE", PointGroups},
    {u"$ATTMODE", 70},    {u"$DIMSE1", 70},      {u"$DIMSE2", 70},      {u"$DIMSD1", 70},
    {u"$DIMSD2", 70},     {u"$DIMLWD", 70},      {u"$DIMLWE", 70},      {u"$DIMSAH", 70},
    {u"$DIMCEN", 40},
}};

// The values an integer variable takes, and the one it reads instead of any other: the header's one table of fields
// (which the check before a write holds every reading's header to).
TkvHeaderField HeaderIntRange(int AIndex)
{
  const TkvHeaderField* field = HeaderField(HeaderVars[static_cast<size_t>(AIndex)].Name);
  return field ? *field : TkvHeaderField{{}, 0, 1, 0};
}

TkvColorCAD IndexColor(int32_t AValue) { return ColorCADOf(acIndexColor, static_cast<uint32_t>(AValue)); }

// A line weight of a file (hundredths of a millimetre) in millimetres; 0 and the special negative values unchanged.
double LineWeightOf(double AValue) { return AValue <= 0 ? AValue : AValue * 0.01; }

// The text of $ACADVER as 8-bit text (identifiers are ASCII; anything else cannot match one).
AnsiString AcadVerText(const UnicodeString& AText)
{
  AnsiString id;
  for (const char16_t c : AText) id.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return id;
}

// "AC10" and a number above 27: a release newer than any this library knows (AC1032 is R2018).
bool IsNewerRelease(const AnsiString& AId)
{
  if (AId.size() < 6 || AId.compare(0, 4, "AC10") != 0) return false;
  const char a = AId[4], b = AId[5];
  return a >= '0' && a <= '9' && b >= '0' && b <= '9' && TwoDigitsValue(a, b) > 27;
}

// A release whose header variables the table of forms gives (R9 "AC1004" to R2013 "AC1027").
bool IsReleaseOfForms(const AnsiString& AId)
{
  if (AId.size() != 6 || AId.compare(0, 4, "AC10") != 0) return false;
  const char a = AId[4], b = AId[5];
  return a >= '0' && a <= '9' && b >= '0' && b <= '9' && TwoDigitsValue(a, b) >= 4 && TwoDigitsValue(a, b) <= 27;
}

// The codes the versions give the variable of that name (upper-cased) in any of their forms, and whether they give
// it as a point; none for a variable no version holds.
void CodesOfVariable(const UnicodeString& AName, std::vector<int16_t>& ACodes, bool& APoint)
{
  static const auto byName = [] {
    std::unordered_map<UnicodeString, std::pair<std::vector<int16_t>, bool>> names;
    for (const TkvHeaderVarForm& form : HeaderVarForms()) {
      auto& [codes, point] = names[UnicodeString(form.Name)];
      point = point || form.IsPoint();
      // A point of X and Y may be given its Z too.
      const std::array<int16_t, 3> given = form.IsPoint() ? std::array<int16_t, 3>{10, 20, 30} : form.Codes;
      for (const int16_t code : given)
        if (code != 0 && std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    return names;
  }();
  const auto it = byName.find(AName);
  if (it == byName.end()) return;
  ACodes = it->second.first;
  APoint = it->second.second;
}

// The kind of value a group code gives: an integer (the flags 290-299 and the 64-bit numbers 160-169 too), a real, a
// handle, else a text.
TkvHeaderValueKind ValueKindOf(int ACode)
{
  if ((ACode >= 160 && ACode <= 169) || (ACode >= 290 && ACode <= 299)) return hvInteger;
  switch (GroupCodeKinds[ACode]) {
    case gckInteger: return hvInteger;
    case gckFloat: return hvReal;
    case gckHandle: return hvHandle;
    default: return hvText;
  }
}

// The current group's value as a value of group AExpected, where it converts to that code's kind: a number to a
// number (an integer only from a whole number), a text to a text, a handle to a handle; none otherwise.
std::optional<TkvHeaderValue> HeaderValueAs(TdxfReader& AReader, int16_t AExpected)
{
  const TkvHeaderValueKind given = ValueKindOf(AReader.Code()), wanted = ValueKindOf(AExpected);
  double number = 0;
  bool isNumber = true;
  if (given == hvInteger)
    number = AReader.IntValue();
  else if (given == hvReal)
    number = AReader.FloatValue();
  else if (given == hvText)
    isNumber = TryStrToFloat(TrimSpaces(AReader.UValue()), number) && std::isfinite(number);
  else
    isNumber = false;
  if (AReader.NumberFailed()) isNumber = false;
  switch (wanted) {
    case hvInteger:
      if (!isNumber || number != std::trunc(number) || std::abs(number) > 2147483647.0) return std::nullopt;
      return TkvHeaderValue::OfInteger(AExpected, static_cast<int64_t>(number));
    case hvReal:
      if (!isNumber) return std::nullopt;
      return TkvHeaderValue::OfReal(AExpected, number);
    case hvHandle:
      if (given != hvHandle) return std::nullopt;
      return TkvHeaderValue::OfHandle(AExpected, AReader.HandleValue());
    default:
      if (given != hvText) return std::nullopt;
      return TkvHeaderValue::OfText(AExpected, AReader.UValue());
  }
}

// A value for a message: a number as it reads, a text quoted and escaped, a handle in hexadecimal.
UnicodeString HeaderValueText(const TkvHeaderValue& AValue)
{
  switch (AValue.Kind) {
    case hvInteger: return IntToStr(AValue.Integer);
    case hvReal: return FloatToStr(AValue.Real);
    case hvHandle: return IntToHex(AValue.Handle, 1);
    default: return u"\"" + EscapeForMessage(AValue.Text, 64) + u"\"";
  }
}

}  // namespace

int HeaderVarIndex(std::u16string_view AName)
{
  static const auto sorted = [] {
    std::vector<std::pair<std::u16string_view, int>> names;
    for (int i = 0; i < static_cast<int>(HeaderVars.size()); ++i) names.emplace_back(HeaderVars[i].Name, i);
    std::sort(names.begin(), names.end());
    return names;
  }();
  const UnicodeString key = UpperCase(AName);
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), std::u16string_view(key),
                                   [](const auto& AItem, std::u16string_view AKey) { return AItem.first < AKey; });
  return it != sorted.end() && it->first == key ? it->second : -1;
}

TdxfHeader::TdxfHeader() { FComplex = true; }

bool TdxfHeader::IsTerminator(const TdxfObject& AChild) const
{
  if (const auto* end = dynamic_cast<const TdxfHeaderEndSec*>(&AChild)) return !end->Stray();
  return dynamic_cast<const TdxfEndSeq*>(&AChild);
}

std::unique_ptr<TdxfObject> TdxfHeader::CreateChild(TdxfReader& AReader, const UnicodeString& AName)
{
  const UnicodeString name = TrimSpaces(AName);
  if (!name.empty() && !SameText(name, u"ENDSEC")) {
    std::unique_ptr<TdxfObject> child = TdxfEntity::CreateChild(AReader, AName);
    child->EndAtVariable();
    return child;
  }
  auto end = std::make_unique<TdxfHeaderEndSec>(*this, name.empty());
  end->SetOwner(this);
  end->SetSection(false, name.empty() ? UnicodeString() : UnicodeString(u"ENDSEC"));
  return end;
}

void TdxfHeader::ReadChildren(TdxfReader& AReader)
{
  bool terminated = false;
  while (!AReader.AtEnd()) {
    if (AReader.Code() == 9) {
      ReadVariables(AReader);
      continue;
    }
    if (EndsAtNextSection(AReader) || ReadChild(AReader, AReader.UValue())) {
      terminated = true;
      break;
    }
  }
  EndChildren(AReader, terminated);
  FinishVariable(AReader);
}

void TdxfHeader::ReadVariables(TdxfReader& AReader)
{
  while (AReader.Code() != 0) {
    ReadGroup(AReader);
    AReader.Next();
  }
  // The variables read since go into the document's header too.
  Apply(AReader);
}

void TdxfHeaderEndSec::ReadGroups(TdxfReader& AReader)
{
  const UnicodeString where = AReader.Where();
  AReader.Next();
  if (FNameless || (AReader.Code() == 9 && !AReader.AtDataEnd())) {
    FStray = true;
    // (The record without a name is reported by its owner, as any such record.)
    if (!FNameless)
      AReader.AddWarning(u"the HEADER section holds an ENDSEC " + where +
                         u" among its variables: the variables after it were read as the section's");
    FHeader.ReadVariables(AReader);
    return;
  }
  while (AReader.Code() != 0) AReader.Next();
}

void TdxfHeader::ReadGroup(TdxfReader& AReader)
{
  TdxfEntity::ReadGroup(AReader);
  const int32_t code = AReader.Code();
  if (code == 9) {
    FinishVariable(AReader);
    const UnicodeString name = UpperCase(TrimSpaces(FTexts[9 - 1]));
    FHeadVarIndex = HeaderVarIndex(FTexts[9 - 1]);
    FVarName = EscapeForMessage(name, 64);
    FVarWhere = AReader.Where();
    FVarValues = 0;
    FVarCodes.clear();
    CodesOfVariable(name, FVarCodes, FVarPoint);
    AReader.SetHeaderVariable(FVarName);
    // A variable the record does not hold is kept by its name, with every group it gives.
    FOtherName = FHeadVarIndex < 0 ? name : UnicodeString();
    if (!FOtherName.empty()) FOthers.Set(FOtherName);
    return;
  }
  if (code <= 0 || code == 999 || (FHeadVarIndex < 0 && FOtherName.empty())) return;
  ++FVarValues;
  if (!FVarCodes.empty() && std::find(FVarCodes.begin(), FVarCodes.end(), code) == FVarCodes.end()) {
    // A release whose forms the table does not give (R2.x, R2018) may give a variable another code of its kind
    // ($ACADMAINTVER 90 of R2018): taken as the code the variable takes, without a word.
    TakeOtherCode(AReader, code,
                  FFormsOfRelease || FVarPoint || ValueKindOf(code) != ValueKindOf(FVarCodes.front()));
  } else if (FHeadVarIndex >= 0) {
    ApplyVariable(AReader, code);
    // A release newer than any this library knows may give its variables other codes.
    if (FHeadVarIndex == 24) FFormsOfRelease = IsReleaseOfForms(AcadVerText(TrimSpaces(FTexts[1 - 1])));
  } else {
    KeepValue(AReader, code);
  }
}

void TdxfHeader::FinishVariable(TdxfReader& AReader)
{
  if (FVarCodes.empty() || FVarValues > 0) return;
  FVarCodes.clear();
  AReader.AddWarning(u"the header variable " + FVarName + u" " + FVarWhere +
                     u" gives no value: it was left out (the drawing keeps its default)");
}

void TdxfHeader::TakeOtherCode(TdxfReader& AReader, int ACode, bool AWarn)
{
  UnicodeString codes;
  for (const int16_t code : FVarCodes) codes += (codes.empty() ? u"" : u", ") + IntToStr(code);
  // The value as given (a variable's name that lost its group 9 is named so).
  const std::optional<TkvHeaderValue> asGiven = HeaderValueAs(AReader, static_cast<int16_t>(ACode));
  const UnicodeString given = u"the header variable " + FVarName + u" " + FVarWhere + u" is given under group " +
                              IntToStr(ACode) + (asGiven ? u" (" + HeaderValueText(*asGiven) + u")" : u"") +
                              u", which it does not take (" + codes + u")";
  // A point's coordinate cannot be told from another: only a value of one group converts.
  const int16_t expected = FVarPoint ? 0 : FVarCodes.front();
  const std::optional<TkvHeaderValue> value = expected ? HeaderValueAs(AReader, expected) : std::nullopt;
  if (!value) {
    AReader.AddWarning(given + u": it was left out (the drawing keeps its default)");
    return;
  }
  if (AWarn) AReader.AddWarning(given + u": read as " + HeaderValueText(*value));
  if (FHeadVarIndex < 0) {
    if (TkvHeaderVariable* variable = FOthers.Find(FOtherName)) variable->Values.push_back(*value);
    return;
  }
  // Into the slot of the code the variable takes, from which it is applied.
  if (expected >= 1 && expected <= 9)
    FTexts[expected - 1] = value->Text;
  else if (expected >= 40 && expected <= 59)
    FFloats[expected - 40] = value->Real;
  else if (expected >= 60 && expected <= 79) {
    FInts[expected - 60] = static_cast<int32_t>(value->Integer);
    FIntsWhere[expected - 60] = AReader.Position();
  } else if (expected == 370)
    FLineWeight = static_cast<double>(value->Integer);
  if (expected == 5) FHandle = value->Handle;
  ApplyVariable(AReader, expected);
}

void TdxfHeader::KeepValue(TdxfReader& AReader, int ACode)
{
  TkvHeaderVariable* variable = FOthers.Find(FOtherName);
  if (!variable || ACode == 999 || ACode <= 0) return;
  std::vector<TkvHeaderValue>& values = variable->Values;
  const int16_t code = static_cast<int16_t>(ACode);
  // The Y and Z of a point go to the point of their X code given last; one given alone stands for a point of its own.
  if (code >= 10 && code <= 38) {
    const double coordinate = AReader.FloatValue();
    const int axis = code / 10 - 1;
    const int16_t xCode = static_cast<int16_t>(code - axis * 10);
    if (axis > 0)
      for (auto it = values.rbegin(); it != values.rend(); ++it)
        if (it->Kind == hvPoint && it->Code == xCode) {
          it->Point[static_cast<size_t>(axis)] = coordinate;
          if (axis == 2) it->Point3D = true;
          return;
        }
    TFPoint point;
    point[static_cast<size_t>(axis)] = coordinate;
    values.push_back(TkvHeaderValue::OfPoint(xCode, point, axis == 2));
    return;
  }
  switch (GroupCodeKinds[ACode]) {
    case gckInteger: values.push_back(TkvHeaderValue::OfInteger(code, AReader.IntValue())); break;
    case gckFloat: values.push_back(TkvHeaderValue::OfReal(code, AReader.FloatValue())); break;
    case gckHandle: values.push_back(TkvHeaderValue::OfHandle(code, AReader.HandleValue())); break;
    default: values.push_back(TkvHeaderValue::OfText(code, AReader.UValue())); break;
  }
}

void TdxfHeader::ApplyVariable(TdxfReader& AReader, int ACode)
{
  const int group = HeaderVars[static_cast<size_t>(FHeadVarIndex)].Group;
  if (group == PointGroups ? ACode != 10 && ACode != 20 && ACode != 30 : ACode != group) return;
  TkvHeadVarStruct& h = FHeadVars;
  TkvDimStyle& d = h.DimProps;
  const UnicodeString& text = FTexts[group >= 1 && group <= 9 ? group - 1 : 0];
  const double value = group >= 40 && group <= 59 ? FFloats[group - 40] : 0;
  // An integer beyond the values of its variable is noted (where it was read) and reads as the variable's default.
  int32_t number = 0;
  if (group >= 60 && group <= 79) {
    const TkvHeaderField range = HeaderIntRange(FHeadVarIndex);
    number = IntIn(AReader, group, range.Min, range.Max, range.Default);
  }
  const TFPoint& point = FPoints[0];
  switch (FHeadVarIndex) {
    case 0: Converter(AReader)->SetMaxHandle(FHandle); break;  // $HANDSEED
    case 1: d.Alt = number != 0; break;
    case 2: d.AltF = value; break;
    case 3: d.APost = text; break;
    case 4: d.ClrD = IndexColor(number); break;
    case 5: d.ClrE = IndexColor(number); break;
    case 6: d.ClrT = IndexColor(number); break;
    case 7: d.Exe = value; break;
    case 8: d.Exo = value; break;
    case 9: d.Gap = value; break;
    case 10: d.LFac = value; break;
    case 11: d.Post = text; break;
    case 12: h.Measurement = number != 0; break;
    case 13: h.UCSORG = point; break;
    case 14: h.UCSXDir = point; break;
    case 15: h.UCSYDir = point; break;
    case 16:  // $DWGCODEPAGE
      if (!text.empty()) {
        h.CodePage = CodePageOfDWGName(text);
        // A name of no code page the library converts (a damaged "ANSI_1252"): the library's ANSI code page stands
        // in, which the drawing should know of (the file's text before R2007 is read in it).
        if (h.CodePage == 0 || !plat::IsCodePageSupported(h.CodePage)) {
          h.CodePage = 0;
          AReader.AddWarning(u"$DWGCODEPAGE " + AReader.Where() + u" names the code page '" +
                             EscapeForMessage(text, 64) + u"', which the reader does not know: code page " +
                             IntToStr(plat::AnsiCodePage()) + u" stands in its place");
        }
        // The texts of the variables after it (names of layers, styles ...) are in that code page already.
        Converter(AReader)->HeadVarStructRef().CodePage = h.CodePage;
      }
      break;
    case 17: h.PointDisplayMode = number; break;
    case 18: h.TileMode = number; break;
    case 19: h.LTScale = value; break;
    case 20: d.Asz = value; break;
    case 21: d.Scale = value; break;
    case 22: h.DimStyle = TrimSpaces(text); break;
    case 23: h.PointDisplaySize = value; break;
    case 24: {  // $ACADVER
      const AnsiString id = AcadVerText(text);
      TkvDWGVersion version = static_cast<TkvDWGVersion>(h.Version);
      // A release newer than any this library knows holds its text as the newest known one does: in UTF-8.
      if (Converter(AReader)->CheckVersion(id, version) != dwgVersionKnown && IsNewerRelease(id)) version = acR2013;
      h.Version = static_cast<uint8_t>(version);
      // The texts of the variables after it are in the version's encoding already (UTF-8 from R2007).
      Converter(AReader)->HeadVarStructRef().Version = h.Version;
      break;
    }
    case 25: h.CEColor = IndexColor(number); break;
    case 26: h.CLayer = text; break;
    case 27: h.CELType = text; break;
    case 28: h.CELTScale = value; break;
    case 29: {
      const TkvHeaderField range = HeaderIntRange(FHeadVarIndex);
      double weight = FLineWeight;
      if (weight < range.Min || weight > range.Max) {
        AReader.NoteBeyondRange(AReader.Position(), 370, static_cast<int32_t>(weight), range.Min, range.Max,
                                range.Default);
        weight = range.Default;
      }
      h.CELWeight = LineWeightOf(weight);
      break;
    }
    case 30: d.Dec = number; break;
    case 31: d.Tad = number; break;
    case 32: d.Tih = number; break;
    case 33: d.Tix = number; break;
    case 34: d.Toh = number; break;
    case 35:
    case 36:
    case 37:
    case 38: SetArrowByName(d.Arrows, FHeadVarIndex - 35, text, 0); break;
    case 39: d.Txt = value; break;
    case 40: h.TextSize = value; break;
    case 41: h.FilletRadius = value; break;
    case 42: h.InsUnits = number; break;
    case 43: h.DimTextStyle = text; break;
    case 44: h.TextStyle = text; break;
    case 45: h.ExtMim = point; break;
    case 46: h.ExtMax = point; break;
    case 47: h.InsBase = point; break;
    case 48: h.AttMode = AttributeModeOf(number); break;
    case 49: d.SE1 = number == 1; break;
    case 50: d.SE2 = number == 1; break;
    case 51: d.SD1 = number == 1; break;
    case 52: d.SD2 = number == 1; break;
    case 53: d.LwD = LineWeightOf(number); break;
    case 54: d.LwE = LineWeightOf(number); break;
    case 55: d.Sah = number == 1; break;
    case 56: d.Cen = value; break;
    default: break;
  }
}

void TdxfHeader::Apply(TdxfReader& AReader)
{
  // The section has no handle of its own: its group 5 is $HANDSEED.
  FComplex = true;
  Converter(AReader)->HeadVarStructRef() = FHeadVars;
  Converter(AReader)->HeaderVariablesRef() = FOthers;
  AReader.SetHeaderVariable({});
}
