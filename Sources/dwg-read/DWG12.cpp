// Tdwg11Reader and Tdwg12Reader: the file header, the plain reads, the elevation stack, the layouts and the build
// sequence. The reader objects are in DWG12Objects.cpp, the entity readers in DWG12Entities.cpp.
#include "dwg-read/DWG12.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvViewports.h"
#include "dxf/DXFHeaderVariables.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionDWG.h"
#include "foundation/kvFunctionText.h"
#include "platform/Streams.h"
#include "text/DXFConvAttribs.h"

namespace {

// The read of a file that ends inside a record.
[[noreturn]] void RaiseDwg12StreamEnd() { throw plat::EReadError("Stream read error"); }

int ProgressValue(int64_t AValue)
{
  return static_cast<int>(std::clamp<int64_t>(AValue, 0, std::numeric_limits<int>::max()));
}

// The bytes of a table (0 for none).
int64_t TableBytes(const Tdwg12TableRecord& ARecord)
{
  return ARecord.Count > 0 ? int64_t(ARecord.Size) * ARecord.Count : 0;
}

// How the header stores a drawing setting: RS, RC, RD, an angle in radians (RD; degrees in DXF), 2 or 3 RD, a
// Julian date or a time span (RL days, RL milliseconds), the menu's name (a fixed text); the current layer, text
// style, line type and colour (RS each: an index of an entry of their table, a colour index).
enum Tdwg12SettingForm : uint8_t {
  dsShort, dsByte, dsReal, dsAngle, dsPoint2D, dsPoint3D, dsDays, dsMenu, dsLayer, dsStyle, dsLType, dsColor
};
constexpr int Dwg12MenuLength = 15;

int Dwg12SettingSize(Tdwg12SettingForm AForm)
{
  switch (AForm) {
    case dsShort: case dsLayer: case dsStyle: case dsLType: case dsColor: return 2;
    case dsByte: return 1;
    case dsReal: case dsAngle: case dsDays: return 8;
    case dsPoint2D: return 16;
    case dsPoint3D: return 24;
    case dsMenu: return Dwg12MenuLength;
  }
  return 0;
}

// A drawing setting at its offset in the file, by its DXF name. The file's version decides whether it holds the
// variable at all (and a point's dimension in DXF): the view, snap and grid of R9 and older files, the UCS axes of
// R10 (UCSXORI) and R11 (UCSXDIR), and so on. Each release added its settings at the end of the header: the
// offsets hold from the release whose header reaches them. Before 356 the settings follow the file header's
// records (the base point, the extents, the limits, LTSCALE, TEXTSIZE and TRACEWID are read with it); from 419
// the dimension variables stand at odd offsets, their flags one byte each.
struct Tdwg12Setting {
  int Offset;
  std::u16string_view Name;
  Tdwg12SettingForm Form;
};
constexpr Tdwg12Setting Dwg12Settings[] = {
    {200, u"$VIEWCTR", dsPoint2D},   {224, u"$VIEWSIZE", dsReal},     {232, u"$SNAPMODE", dsShort},
    {234, u"$SNAPUNIT", dsPoint2D},  {250, u"$SNAPBASE", dsPoint2D},  {266, u"$SNAPANG", dsAngle},
    {274, u"$SNAPSTYLE", dsShort},   {276, u"$SNAPISOPAIR", dsShort}, {278, u"$GRIDMODE", dsShort},
    {280, u"$GRIDUNIT", dsPoint2D},  {296, u"$ORTHOMODE", dsShort},   {298, u"$REGENMODE", dsShort},
    {300, u"$FILLMODE", dsShort},    {302, u"$QTEXTMODE", dsShort},   {304, u"$DRAGMODE", dsShort},
    {356, u"$LUNITS", dsShort},      {358, u"$LUPREC", dsShort},      {360, u"$AXISMODE", dsShort},
    {362, u"$AXISUNIT", dsPoint2D},  {378, u"$SKETCHINC", dsReal},    {386, u"$FILLETRAD", dsReal},
    {394, u"$AUNITS", dsShort},      {396, u"$AUPREC", dsShort},      {404, u"$MENU", dsMenu},
    {419, u"$DIMSCALE", dsReal},     {427, u"$DIMASZ", dsReal},       {435, u"$DIMEXO", dsReal},
    {443, u"$DIMDLI", dsReal},       {451, u"$DIMEXE", dsReal},       {459, u"$DIMTP", dsReal},
    {467, u"$DIMTM", dsReal},        {475, u"$DIMTXT", dsReal},       {483, u"$DIMCEN", dsReal},
    {491, u"$DIMTSZ", dsReal},       {499, u"$DIMTOL", dsByte},       {500, u"$DIMLIM", dsByte},
    {501, u"$DIMTIH", dsByte},       {502, u"$DIMTOH", dsByte},       {503, u"$DIMSE1", dsByte},
    {504, u"$DIMSE2", dsByte},       {505, u"$DIMTAD", dsByte},       {799, u"$TDCREATE", dsDays},
    {807, u"$TDUPDATE", dsDays},     {932, u"$DIMSHO", dsByte},       {965, u"$DIMALTF", dsReal},
    {973, u"$DIMLFAC", dsReal},      {981, u"$SPLINESEGS", dsShort},  {1043, u"$UCSXORI", dsPoint3D},
    {1067, u"$UCSYORI", dsPoint3D},  {1043, u"$UCSXDIR", dsPoint3D},  {1067, u"$UCSYDIR", dsPoint3D},
    {1335, u"$SHADEDGE", dsShort},   {1337, u"$SHADEDIF", dsShort},   {1503, u"$PUCSXDIR", dsPoint3D},
    {1527, u"$PUCSYDIR", dsPoint3D}, {1591, u"$PEXTMIN", dsPoint3D},  {1615, u"$PEXTMAX", dsPoint3D},
    {1639, u"$PLIMMIN", dsPoint2D},  {1655, u"$PLIMMAX", dsPoint2D},  {1705, u"$MAXACTVP", dsShort},
    {1707, u"$DIMGAP", dsReal},      {330, u"$CLAYER", dsLayer},      {739, u"$BLIPMODE", dsShort},
    {793, u"$TEXTSTYLE", dsStyle},   {795, u"$CECOLOR", dsColor},     {797, u"$CELTYPE", dsLType},
    {815, u"$TDINDWG", dsDays},      {823, u"$TDUSRTIMER", dsDays},   {831, u"$USRTIMER", dsShort},
    {851, u"$ANGBASE", dsAngle},     {859, u"$ANGDIR", dsShort},      {861, u"$PDMODE", dsShort},
    {863, u"$PDSIZE", dsReal},       {871, u"$PLINEWID", dsReal},     {1005, u"$MIRRTEXT", dsShort},
    {1260, u"$HANDLING", dsShort},   {1270, u"$SURFTAB1", dsShort},   {1272, u"$SURFTAB2", dsShort},
    {1274, u"$SURFTYPE", dsShort},   {1276, u"$SURFU", dsShort},      {1278, u"$SURFV", dsShort},
    {1292, u"$SPLINETYPE", dsShort}, {1585, u"$TILEMODE", dsShort},   {1589, u"$PSLTSCALE", dsShort},
};

// The variables read with the file header's records, and the current dimension style (R11 on).
constexpr std::u16string_view Dwg12RecordReads[] = {u"$ACADVER", u"$INSBASE", u"$EXTMIN",   u"$EXTMAX",
                                                    u"$LIMMIN",  u"$LIMMAX",  u"$LTSCALE",  u"$TEXTSIZE",
                                                    u"$TRACEWID", u"$DIMSTYLE"};

// Variables of later DXF versions an R11 or R12 header may keep, where is not known.
constexpr std::u16string_view Dwg12LaterUnplaced[] = {u"$TREEDEPTH", u"$PICKSTYLE"};

// The form in which a file of AVersion holds a variable. R11 and R12 share their DWG files, whose headers hold the
// variables of both (the R12 DXF leaves out some R11 ones, AXISMODE and AXISUNIT among them).
const TkvHeaderVarForm* Dwg12VarForm(std::u16string_view AName, TkvDWGVersion AVersion)
{
  const TkvHeaderVarForm* form = HeaderVarForm(AName, AVersion);
  return form || AVersion != acR12 ? form : HeaderVarForm(AName, acR11);
}

// The releases a reader version stands for.
const char16_t* Dwg12ReleaseName(TkvDWGVersion AVersion)
{
  return AVersion <= acR09 ? u"R9 and older" : AVersion == acR10 ? u"R10" : u"R11 and R12";
}

// A setting the document's header record holds goes there (true); the others are kept by name.
bool SetDwg12RecordSetting(TkvHeadVarStruct& AVars, std::u16string_view AName, double AValue)
{
  TkvDimStyle& dim = AVars.DimProps;
  const std::pair<std::u16string_view, double*> reals[] = {
      {u"$FILLETRAD", &AVars.FilletRadius}, {u"$DIMSCALE", &dim.Scale}, {u"$DIMASZ", &dim.Asz},
      {u"$DIMEXO", &dim.Exo},               {u"$DIMEXE", &dim.Exe},     {u"$DIMTXT", &dim.Txt},
      {u"$DIMCEN", &dim.Cen},               {u"$DIMALTF", &dim.AltF},   {u"$DIMLFAC", &dim.LFac},
      {u"$DIMGAP", &dim.Gap},               {u"$PDSIZE", &AVars.PointDisplaySize}};
  for (const auto& [name, target] : reals)
    if (name == AName) {
      *target = AValue;
      return true;
    }
  const std::pair<std::u16string_view, int32_t*> integers[] = {
      {u"$DIMTIH", &dim.Tih},   {u"$DIMTOH", &dim.Toh},     {u"$DIMTAD", &dim.Tad},
      {u"$PDMODE", &AVars.PointDisplayMode}, {u"$TILEMODE", &AVars.TileMode}};
  for (const auto& [name, target] : integers)
    if (name == AName) {
      *target = static_cast<int32_t>(AValue);
      return true;
    }
  const std::pair<std::u16string_view, bool*> flags[] = {{u"$DIMSE1", &dim.SE1}, {u"$DIMSE2", &dim.SE2}};
  for (const auto& [name, target] : flags)
    if (name == AName) {
      *target = AValue != 0;
      return true;
    }
  return false;
}

}  // namespace

Tdwg11Reader::Tdwg11Reader(TkvDXFConverter* AConverter, plat::TStream* AStream) : TdwgReader(AConverter, AStream)
{
  auto section = [this](TConvSection ASection) -> TkvDXFEntity* {
    TkvDXFGroup* group = FConverter->GetSection(ASection);
    if (!group && ASection != csBlocks) {
      group = FConverter->NewSectionTable(ASection);
      FConverter->SetSection(ASection, group);
    }
    return group;
  };
  FBlocks = std::make_unique<Tdwg12Blocks>(*this, section(csBlocks));
  FBlockRecords = std::make_unique<Tdwg12BlockRecords>(*this, section(csBlockRecords));
  FVPorts = std::make_unique<Tdwg12Table>(section(csVPorts), Dwg12KindVPort);
  FLTypes = std::make_unique<Tdwg12Table>(section(csLTypes), Dwg12KindLType);
  FLayers = std::make_unique<Tdwg12Table>(section(csLayers), Dwg12KindLayer);
  FLayouts = std::make_unique<Tdwg12Group>(TObjectPtr<TkvDXFEntity>(new TkvDXFTable()), 0);
  FLayouts->SetOwnsItems(false);
  FStyles = std::make_unique<Tdwg12Table>(section(csStyles), Dwg12KindStyle);
}

Tdwg11Reader::~Tdwg11Reader()
{
  // The layout list only links blocks of the blocks group. The block records are the blocks' own, so the record
  // group goes after the blocks; the objects kept back may be linked from any group and go last.
  FLayouts.reset();
  FBlocks.reset();
  FLayers.reset();
  FLTypes.reset();
  FVPorts.reset();
  FStyles.reset();
  FBlockRecords.reset();
  FKept.clear();
}

// --- Plain reads --------------------------------------------------------------------------------------------------

const uint8_t* Tdwg11Reader::ReadBytes(int64_t ACount)
{
  if (ACount < 0 || !FBytes.Has(static_cast<uint64_t>(ACount))) RaiseDwg12StreamEnd();
  return FBytes.Bytes(static_cast<uint64_t>(ACount));
}

uint8_t Tdwg11Reader::ReadRC() { return *ReadBytes(1); }

uint16_t Tdwg11Reader::ReadRS()
{
  const uint8_t* p = ReadBytes(2);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

int32_t Tdwg11Reader::ReadRL() { return static_cast<int32_t>(DwgLE32(ReadBytes(4))); }

double Tdwg11Reader::ReadRD()
{
  const uint64_t bits = DwgLE64(ReadBytes(8));
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TFPoint Tdwg11Reader::Read3DPoint()
{
  TFPoint p;
  p.X = ReadRD();
  p.Y = ReadRD();
  p.Z = ReadRD();
  return p;
}

TFPoint Tdwg11Reader::Read2DPoint()
{
  TFPoint p;
  p.X = ReadRD();
  p.Y = ReadRD();
  p.Z = CurrentElevation();
  return p;
}

void Tdwg11Reader::Skip(int64_t ACount) { ReadBytes(ACount); }

void Tdwg11Reader::Seek(int64_t APosition)
{
  if (APosition < 0 || APosition > StreamSize()) RaiseDwg12StreamEnd();
  FBytes.SetPosition(static_cast<uint64_t>(APosition));
}

UnicodeString Tdwg11Reader::ReadFixedText(int ACount)
{
  if (ACount <= 0) return {};
  const int kept = std::min(ACount, Dwg12MaxText);
  const uint8_t* bytes = ReadBytes(kept);
  const auto* chars = reinterpret_cast<const char*>(bytes);
  const size_t length = std::find(chars, chars + kept, '\0') - chars;
  // A longer text: the rest is passed over, so the next field is read where it starts.
  if (ACount > kept) Skip(ACount - kept);
  UnicodeString text = CodePageToWideString(std::string_view(chars, length), FConverter->GetCodePage());
  if (text.find(u'\\') == UnicodeString::npos) return text;
  return DecodeUnicodeEscapes(text, kvDecodeU | kvDecodeM);
}

UnicodeString Tdwg11Reader::ReadCountedText()
{
  const int length = ReadRS();
  return length == 0 ? UnicodeString() : ReadFixedText(length);
}

// --- Elevation stack ----------------------------------------------------------------------------------------------

void Tdwg11Reader::PushElevation() { FElevations.push_back(ReadRD()); }

void Tdwg11Reader::PopElevation()
{
  if (FElevations.size() > 1) FElevations.pop_back();
}

// --- Tables, layouts, progress ------------------------------------------------------------------------------------

Tdwg12Object* Tdwg11Reader::TableByKind(int AKind) const
{
  switch (AKind % 128) {
    case 1: return FBlocks.get();
    case 3: return FLTypes.get();
    case 4: return FLayers.get();
    case 5: return FStyles.get();
    case 7: return FBlockRecords.get();
    case 8: return FVPorts.get();
    default: return nullptr;
  }
}

int Tdwg11Reader::StandardStyleIndex()
{
  if (FStandardStyle == -2) FStyles->FindByName(u"STANDARD", FStandardStyle);
  return FStandardStyle;
}

void Tdwg11Reader::ReportProgress(int AStage)
{
  if (FOnProgress) FOnProgress(AStage, ProgressValue(FDone), ProgressValue(FCount));
}

void Tdwg11Reader::AdvanceRead(int ACount, int64_t& APosition)
{
  APosition += ACount;
  FDone += ACount;
  ReportProgress(1);
}

void Tdwg11Reader::SelectCurrentLayout() { FOwner = FLayouts->GetItems(FPaperIndex); }

void Tdwg11Reader::SelectPaperLayout()
{
  const int index = ReadRS();
  if (index < FLayouts->GetCount())
    FOwner = FLayouts->GetItems(index);
  else
    SelectCurrentLayout();
}

UnicodeString Tdwg11Reader::LayoutBlockName(int ANumber)
{
  if (ANumber == 0) return u"*[Model]";
  return u"*[Layout" + AsciiToUnicode(std::to_string(ANumber)) + u"]";
}

int Tdwg11Reader::AddLayoutBlockRecord(const UnicodeString& AName, Tdwg12BlockRecord** ARecord)
{
  Tdwg12ObjectPtr owned;
  auto* record = static_cast<Tdwg12BlockRecord*>(FBlockRecords->NewChild(*this, 0, owned));
  Tdwg12Block* block = record->FBlock;
  block->SetName(AName);
  FConverter->DoCreate(block->GetEntity());
  FBlocks->Add(block);
  record->SetName(AName);
  record->FOffset = -1;
  record->FFlags = 64;
  FConverter->DoCreate(record->GetEntity());
  record->FinishRead(*this);
  if (ARecord) *ARecord = record;
  return FBlockRecords->Add(record);
}

void Tdwg11Reader::EnsurePaperLayout(int ANumber)
{
  for (int k = FPaperCount; k <= ANumber; ++k) {
    Tdwg12BlockRecord* record = nullptr;
    AddLayoutBlockRecord(LayoutBlockName(k), &record);
    FLayouts->Insert(1, record->FBlock);
    ++FPaperCount;
  }
  FPaperIndex = ANumber;
  FOwner = FLayouts->GetItems(ANumber);
}

void Tdwg11Reader::ReadTable(const Tdwg12TableRecord& ARecord, Tdwg12Object* AGroup)
{
  if (ARecord.Count <= 0) return;
  int64_t position = ARecord.Start;
  AGroup->ReadChildren(*this, position, ARecord.Size, ARecord.Start + TableBytes(ARecord));
}

void Tdwg11Reader::ReadEntitiesSection(int64_t AStart, int64_t AEnd)
{
  int64_t position = AStart;
  while (!IsStopped() && position < AEnd) {
    SetRecordStart(position);
    Seek(position);
    Tdwg12ObjectPtr object = Dwg12CreateObject(ReadRC());
    FPaperIndex = 0;
    FOwner = FLayouts->GetItems(0);
    FBlock = FOwner;
    object->ReadObject(*this, position, AEnd);
    if (!FOwner) {
      DropObject(std::move(object));
      continue;
    }
    const int index = FOwner->AddOwned(object);
    if (object) DropObject(std::move(object), index >= 0);
  }
  CheckPartEnd(position, AEnd);
}

// --- Damage the file's structure shows ------------------------------------------------------------------------------

void Tdwg11Reader::ReadPart(const UnicodeString& AName, int64_t AStart, int64_t AEnd, int AStride,
                            const std::function<void()>& ARead)
{
  FPartName = AName;
  FPartStart = AStart;
  FPartEnd = AEnd;
  FPartStride = AStride;
  FRecordStart = -1;
  FFaults = 0;
  FFaultTexts.clear();
  FEndFault.clear();
  FShortRecordStart = FShortRecordEnd = -1;
  const UnicodeString part = u"the " + AName + u" of bytes " + IntToStr(AStart) + u" to " + IntToStr(AEnd);
  try {
    ARead();
  } catch (Exception& error) {
    // Where the read failed: the record and the part, and that a read past the end of the file is what failed.
    UnicodeString where = FRecordStart >= 0 ? RecordName(FRecordStart) + u" of " + part : part;
    if (dynamic_cast<plat::EReadError*>(&error))
      where += u" reaches past the end of the file (" + IntToStr(StreamSize()) + u" bytes)";
    error.SetMessage(error.Message() + u" (" + where + u")");
    FPartName.clear();
    throw;
  }
  // The first faults, how many more, and where the records ended when that is not the part's end.
  if (FFaults > 0 || !FEndFault.empty()) {
    UnicodeString text;
    for (const UnicodeString& fault : FFaultTexts) text += (text.empty() ? u"" : u"; ") + fault;
    if (FFaults > int(FFaultTexts.size()))
      text += u" (and " + IntToStr(FFaults - int(FFaultTexts.size())) + u" more faults)";
    if (!FEndFault.empty()) text += (text.empty() ? u"" : u"; ") + FEndFault;
    FLoadWarnings.push_back(u"The " + AName + u" of the DWG file (bytes " + IntToStr(AStart) + u" to " +
                            IntToStr(AEnd) + u") is damaged: " + text);
  }
  FPartName.clear();
  FRecordStart = -1;
}

void Tdwg11Reader::NoteFault(int64_t AAt, const UnicodeString& AText)
{
  if (FFaults++ < Dwg12FaultsNamed) FFaultTexts.push_back(AAt >= 0 ? RecordName(AAt) + u" " + AText : AText);
}

UnicodeString Tdwg11Reader::RecordName(int64_t AAt) const
{
  const UnicodeString at = u"at byte " + IntToStr(AAt);
  if (FPartStride > 0) return u"entry " + IntToStr((AAt - FPartStart) / FPartStride + 1) + u", " + at + u",";
  if (AAt < 0 || AAt >= StreamSize()) return u"the record " + at;
  const int code = Data()[AAt];
  const int kind = code & 0x7F;
  if (!Dwg12KnownTypeCode(kind)) return u"the record " + at;
  return u"the " + UnicodeString(code > 127 ? u"erased " : u"") + Dwg12EntityKindName(kind) + u" record " + at;
}

void Tdwg11Reader::CheckRecord(const Tdwg12Object& AObject, int64_t AStart, int ALength)
{
  if (FPartName.empty()) return;
  const bool entry = FPartStride > 0;
  if (!entry && !Dwg12KnownTypeCode(Data()[AStart] & 0x7F)) {
    NoteFault(AStart, u"has type code " + IntToStr(Data()[AStart]) + u", which names no kind of entity");
    return;
  }
  // R11 and R12 records end with the CRC of their bytes.
  const int crc = HasRecordCRCs() ? 2 : 0;
  const int64_t read = Position() - AStart;
  const int64_t room = int64_t(ALength) - crc;
  if (crc && (ALength < 4 + crc || AStart + ALength > StreamSize() ||
              CRC16Update(Data() + AStart, 0xC0C1, size_t(ALength - crc)) != (Data()[AStart + ALength - 2] |
                                                                             Data()[AStart + ALength - 1] << 8))) {
    NoteFault(AStart, u"fails its CRC check");
    // (Its length may be what is damaged: the records after it are looked for where its fields and CRC end.)
    if (!entry && read != room) NoteMisfit(AStart, read + crc);
    return;
  }
  // The fields a record's flags and options call for fill its stated length (a table entry's data may be shorter);
  // a record of a kind that has no reader is passed by its length.
  if (read > room) {
    NoteFault(AStart,
              u"reads " + IntToStr(read - room) + u" bytes past its length of " + IntToStr(ALength) + u" bytes");
    if (!entry) NoteMisfit(AStart, read + crc);
  } else if (!entry && read < room && !dynamic_cast<const Tdwg12Dummy*>(&AObject)) {
    NoteFault(AStart, u"leaves " + IntToStr(room - read) + u" bytes of its length of " + IntToStr(ALength) +
                          u" bytes unread");
    NoteMisfit(AStart, read + crc);
  }
}

void Tdwg11Reader::NoteMisfit(int64_t AStart, int64_t ASize)
{
  // The first one of the part: the records read after it may be read from the wrong places.
  if (FShortRecordStart >= 0) return;
  FShortRecordStart = AStart;
  FShortRecordEnd = AStart + ASize;
}

void Tdwg11Reader::CheckPartEnd(int64_t APosition, int64_t AEnd)
{
  if (IsStopped() || APosition == AEnd) return;
  if (APosition > AEnd) {
    FEndFault =
        u"its records run " + IntToStr(APosition - AEnd) + u" bytes past its end, to byte " + IntToStr(APosition);
    // A record whose fields (and CRC) end before its stated length, which ran past the end: the records between
    // its fields' end and the part's end were left out. They are counted when their lengths lead from one to the next right to
    // the part's end (each of a known kind).
    if (FShortRecordStart < 0 || FShortRecordEnd >= AEnd) return;
    int64_t at = FShortRecordEnd;
    int records = 0;
    std::vector<std::pair<UnicodeString, int>> kinds;  // in the order met
    while (at < AEnd && at + 4 <= StreamSize() && Dwg12KnownTypeCode(Data()[at] & 0x7F)) {
      const int length = Data()[at + 2] | Data()[at + 3] << 8;
      const UnicodeString kind = Dwg12EntityKindName(Data()[at] & 0x7F);
      const auto it = std::find_if(kinds.begin(), kinds.end(), [&kind](const auto& AKind) { return AKind.first == kind; });
      if (it == kinds.end())
        kinds.emplace_back(kind, 1);
      else
        ++it->second;
      at += length == 0 ? 8 : length;
      ++records;
    }
    const UnicodeString after = u" after " + RecordName(FShortRecordStart) + u" (bytes " + IntToStr(FShortRecordEnd) +
                                u", where its fields end, to " + IntToStr(AEnd) + u") were left out";
    if (at != AEnd || records == 0) {
      FEndFault += u"; the records" + after;
      return;
    }
    UnicodeString named;
    for (const auto& [kind, count] : kinds) named += (named.empty() ? u"" : u", ") + IntToStr(count) + u" " + kind;
    FEndFault += u"; the " + IntToStr(records) + (records == 1 ? u" record" : u" records") + after + u" (" + named + u")";
  } else
    FEndFault = u"its records end at byte " + IntToStr(APosition) + u", " + IntToStr(AEnd - APosition) +
                u" bytes before its end";
}

void Tdwg11Reader::DropObject(Tdwg12ObjectPtr AObject, bool ALinked)
{
  if (AObject && (ALinked || AObject->IsReferencing())) FKept.push_back(std::move(AObject));
}

void Tdwg11Reader::EnterRecord()
{
  if (FNesting >= Dwg12MaxNesting) throw EdwgError(SdwgNestingTooDeep);
  ++FNesting;
}

// --- The file header ----------------------------------------------------------------------------------------------

Tdwg12TableRecord Tdwg11Reader::ReadTableRecord()
{
  Tdwg12TableRecord r;
  r.Size = ReadRS();
  r.Count = ReadSignedRS();
  r.Reserved = ReadRS();
  r.Start = ReadRL();
  return r;
}

void Tdwg11Reader::ReadHeaderRecord()
{
  Seek(0);
  std::memcpy(FHeader.Version, ReadBytes(12), sizeof FHeader.Version);
  Skip(1 + 2 + 2 + 2 + 1);  // Byte1, Word1, Word2, Word3, Byte2
  FHeader.Entities = ReadRL();
  FHeader.EntEnd = ReadRL();
  FHeader.Blocks = ReadRL();
  FHeader.BlocksSize = static_cast<uint32_t>(ReadRL());
  FHeader.BlockEnd = ReadRL();
  FHeader.ExtrasSize = static_cast<uint32_t>(ReadRL());
  FHeader.BlockRecords = ReadTableRecord();
  FHeader.Layers = ReadTableRecord();
  FHeader.Styles = ReadTableRecord();
  FHeader.LTypes = ReadTableRecord();
  FHeader.View = ReadTableRecord();
  // The drawing settings (262 bytes): W1, inbase, extmin, extmax, limmin, limmax, P1, P2, B1, P3, B2, P4, B3,
  // LTScale, TextSize, TraceWid, B4, D1.
  Skip(2);
  FHeader.TableHeader.InBase = Read3DPoint();
  FHeader.TableHeader.ExtMin = Read3DPoint();
  FHeader.TableHeader.ExtMax = Read3DPoint();
  FHeader.TableHeader.LimMin = {ReadRD(), ReadRD()};
  FHeader.TableHeader.LimMax = {ReadRD(), ReadRD()};
  Skip(16 + 16 + 2 + 16 + 30 + 16 + 10);
  FHeader.TableHeader.LTScale = ReadRD();
  FHeader.TableHeader.TextSize = ReadRD();
  FHeader.TableHeader.TraceWid = ReadRD();
  Skip(18 + 8);
}

void Tdwg11Reader::CheckHeader() const
{
  const int64_t size = StreamSize();
  const Tdwg12Header& h = FHeader;
  // What a header places outside the file, and where it places it.
  const auto outside = [size](const char16_t* AWhat, int64_t AStart, int64_t AEnd) {
    throw plat::EReadError(AsciiToUnicode(SdwgHeaderCorrupted) + u": it places the " + AWhat + u" at bytes " +
                           IntToStr(AStart) + u" to " + IntToStr(AEnd) + u", outside the file's " + IntToStr(size) +
                           u" bytes");
  };
  if (h.Entities < 0 || h.Entities > h.EntEnd || h.EntEnd > size) outside(u"entities", h.Entities, h.EntEnd);
  if (h.Blocks < 0 || h.Blocks > h.BlockEnd || h.BlockEnd > size) outside(u"blocks", h.Blocks, h.BlockEnd);
  const std::pair<const Tdwg12TableRecord*, const char16_t*> tables[] = {
      {&h.BlockRecords, u"block table"}, {&h.Layers, u"layer table"},   {&h.Styles, u"text style table"},
      {&h.LTypes, u"line type table"},   {&FVPortTableRecord, u"viewport table"}};
  for (const auto& [r, name] : tables)
    if (r->Count > 0 && (r->Start < 0 || r->Start + TableBytes(*r) > size))
      outside(name, r->Start, r->Start + TableBytes(*r));
}

void Tdwg11Reader::CheckHeaderLayout()
{
  const Tdwg12Header& h = FHeader;
  const int64_t size = StreamSize();
  std::vector<UnicodeString> faults;
  // R11 and R12 headers end with their CRC and a sentinel of 16 bytes, right before the entities section.
  const int64_t crcAt = int64_t(h.Entities) - 16 - 2;
  if (HasRecordCRCs() && crcAt >= Dwg12HeaderSize && crcAt + 2 <= size &&
      CRC16Update(Data(), 0xC0C1, size_t(crcAt)) != (Data()[crcAt] | Data()[crcAt + 1] << 8))
    faults.push_back(u"its CRC (bytes 0 to " + IntToStr(crcAt + 2) + u") does not match");

  // The sections and tables follow one another, each closed by a sentinel in R11 and R12 files: none overlaps
  // another, and before R11 (whose files hold no CRCs) none leaves room before the next. The blocks section's size
  // is stated twice.
  const int64_t trailer = HasRecordCRCs() ? Dwg12SentinelSize : 0;
  if ((h.BlocksSize & 0x40000000) && int64_t(h.BlocksSize & 0x3FFFFFFF) != int64_t(h.BlockEnd) - h.Blocks - trailer)
    faults.push_back(u"it gives the blocks section " + IntToStr(int64_t(h.BlockEnd) - h.Blocks - trailer) +
                     u" bytes by its offsets, but " + IntToStr(int64_t(h.BlocksSize & 0x3FFFFFFF)) + u" by its size");
  struct TRegion {
    const char16_t* Name;
    int64_t Start, End;
  };
  // An empty section or table takes no room (its offset is no more than where the next one begins).
  std::vector<TRegion> regions;
  const auto add = [&regions](const char16_t* AName, int64_t AStart, int64_t AEnd) {
    if (AEnd > AStart) regions.push_back({AName, AStart, AEnd});
  };
  add(u"entities section", h.Entities, h.EntEnd);
  add(u"blocks section", h.Blocks, h.BlockEnd);
  const auto table = [&add](const char16_t* AName, const Tdwg12TableRecord& ARecord) {
    add(AName, ARecord.Start, ARecord.Start + TableBytes(ARecord));
  };
  table(u"block table", h.BlockRecords);
  table(u"layer table", h.Layers);
  table(u"text style table", h.Styles);
  table(u"line type table", h.LTypes);
  table(u"view table", h.View);
  if (FVersion > acR09) {
    table(u"UCS table", h.UCS);
    table(u"viewport table", FVPortTableRecord);
  }
  if (HasRecordCRCs()) {
    table(u"APPID table", h.AppIds);
    table(u"dimension style table", h.DimStyles);
    table(u"VX table", h.VXs);
  }
  std::stable_sort(regions.begin(), regions.end(), [](const TRegion& A, const TRegion& B) {
    return A.Start != B.Start ? A.Start < B.Start : A.End < B.End;
  });
  const auto place = [](const TRegion& ARegion) {
    return u"the " + UnicodeString(ARegion.Name) + u" (bytes " + IntToStr(ARegion.Start) + u" to " +
           IntToStr(ARegion.End) + u")";
  };
  for (size_t i = 1; i < regions.size(); ++i) {
    const TRegion& before = regions[i - 1];
    const TRegion& next = regions[i];
    const int64_t gap = next.Start - before.End - (before.Name == std::u16string_view(u"blocks section") ? 0 : trailer);
    // R11 and R12 files may keep room after a table (an R11 block table holds 90 bytes more than its entries).
    if (gap < 0)
      faults.push_back(u"it places " + place(next) + u" over " + place(before));
    else if (gap > 0 && !HasRecordCRCs())
      faults.push_back(u"it leaves " + IntToStr(gap) + u" bytes between " + place(before) + u" and " + place(next));
  }
  if (faults.empty()) return;
  FLoadWarnings.push_back(u"The file header of the DWG file is damaged: " + faults.front() +
                          (faults.size() > 1 ? u" (and " + IntToStr(int64_t(faults.size()) - 1) + u" more faults)"
                                             : UnicodeString()));
}

int64_t Tdwg11Reader::HeaderEnd() const
{
  const Tdwg12Header& h = FHeader;
  int64_t end = StreamSize();
  for (int64_t start : {int64_t(h.Entities), int64_t(h.Blocks)})
    if (start > 0) end = std::min(end, start);
  for (const Tdwg12TableRecord* r : {&h.BlockRecords, &h.Layers, &h.Styles, &h.LTypes, &FVPortTableRecord})
    if (r->Count > 0 && r->Start > 0) end = std::min<int64_t>(end, r->Start);
  return end;
}

void Tdwg11Reader::ReadLaterSettings(TkvHeadVarStruct& AVars)
{
  const int64_t end = HeaderEnd();
  TkvHeaderVariables& kept = FConverter->HeaderVariablesRef();
  for (const Tdwg12Setting& setting : Dwg12Settings) {
    const TkvHeaderVarForm* form = Dwg12VarForm(setting.Name, FVersion);
    if (!form || setting.Offset + Dwg12SettingSize(setting.Form) > end) continue;
    Seek(setting.Offset);
    TkvHeaderValue value;
    bool finite = true;  // a damaged real (an infinity or not a number) leaves its setting unread
    const auto real = [this, &finite](double AScale = 1.0) {
      const double v = ReadRD() * AScale;
      finite = finite && std::isfinite(v);
      return v;
    };
    switch (setting.Form) {
      case dsShort: value = TkvHeaderValue::OfInteger(form->Codes[0], ReadSignedRS()); break;
      case dsByte: value = TkvHeaderValue::OfInteger(form->Codes[0], ReadRC()); break;
      case dsReal: value = TkvHeaderValue::OfReal(form->Codes[0], real()); break;
      case dsAngle: value = TkvHeaderValue::OfReal(form->Codes[0], real(1.0 / kvDegToRad)); break;
      case dsPoint2D:
      case dsPoint3D: {
        TFPoint p;
        p.X = real();
        p.Y = real();
        if (setting.Form == dsPoint3D) p.Z = real();
        value = TkvHeaderValue::OfPoint(form->Codes[0], p, form->Is3D());
        break;
      }
      case dsDays: {
        const double days = ReadRL();
        value = TkvHeaderValue::OfReal(form->Codes[0], days + ReadRL() / 86400000.0);
        break;
      }
      case dsMenu: value = TkvHeaderValue::OfText(form->Codes[0], ReadFixedText(Dwg12MenuLength)); break;
      case dsLayer:
      case dsStyle:
      case dsLType:
      case dsColor: ReadCurrentEntry(setting.Form, AVars); continue;
    }
    if (finite && !SetDwg12RecordSetting(AVars, setting.Name, value.AsNumber())) kept.Set(setting.Name, value);
  }
  ReadCurrentDimStyle(AVars);

  // The variables of the version whose places in the header are not known are left out, and said so once.
  std::vector<std::u16string_view> unknown;
  for (const TkvHeaderVarForm& form : HeaderVarForms()) {
    if (Dwg12VarForm(form.Name, FVersion) != &form) continue;
    const auto same = [&form](std::u16string_view AName) { return SameText(AName, form.Name); };
    if (std::none_of(std::begin(Dwg12Settings), std::end(Dwg12Settings),
                     [&same](const Tdwg12Setting& A) { return same(A.Name); }) &&
        std::none_of(std::begin(Dwg12RecordReads), std::end(Dwg12RecordReads), same) && !kept.Find(form.Name))
      unknown.push_back(form.Name);
  }
  // TREEDEPTH and PICKSTYLE, which the DXF files of R13 and later hold, may stand in an R11 or R12 header as well; no
  // sample shows a value of them (the R12 DXF files of the R11 samples hold neither): they are named with the others.
  if (FVersion > acR10)
    for (std::u16string_view name : Dwg12LaterUnplaced)
      if (!kept.Find(name)) unknown.push_back(name);
  if (unknown.empty()) return;
  UnicodeString names;
  for (std::u16string_view name : unknown) names += (names.empty() ? u"" : u", ") + UnicodeString(name);
  const bool one = unknown.size() == 1;
  FLoadWarnings.push_back(IntToStr(int64_t(unknown.size())) +
                          (one ? u" header variable was not read: where a DWG file of " :
                                 u" header variables were not read: where a DWG file of ") +
                          Dwg12ReleaseName(FVersion) + (one ? u" keeps it" : u" keeps them") + u" is not known (" +
                          names + u")");
}

void Tdwg11Reader::ReadCurrentDimStyle(TkvHeadVarStruct& AVars)
{
  if (Dwg12DimStyleOffset + 2 > HeaderEnd()) return;
  Seek(Dwg12DimStyleRecordOffset);
  const Tdwg12TableRecord styles = ReadTableRecord();
  const int index = ReadSignedRS();
  if (index == -1) {
    AVars.DimStyle = Dwg12UnnamedDimStyle;
    return;
  }
  // An index of an entry the table holds gives the style's name. Any other keeps the current style.
  UnicodeString name;
  if (TableEntryName(styles, index, name)) AVars.DimStyle = name;
}

void Tdwg11Reader::ReadCurrentEntry(int AForm, TkvHeadVarStruct& AVars)
{
  const int index = ReadSignedRS();
  UnicodeString name;
  switch (AForm) {
    case dsColor:
      if (index >= 0 && index <= 256) return void(AVars.CEColor = ColorCADOf(acIndexColor, uint32_t(index)));
      break;
    case dsLayer:
      if (TableEntryName(FHeader.Layers, index, name)) return void(AVars.CLayer = name);
      break;
    case dsStyle:
      if (TableEntryName(FHeader.Styles, index, name)) return void(AVars.TextStyle = name);
      break;
    case dsLType:
      // BYBLOCK and BYLAYER are the two indices above the table's entries.
      if (index == ByBlockLTypeIndex() || index == ByBlockLTypeIndex() + 1)
        return void(AVars.CELType = index == ByBlockLTypeIndex() ? u"BYBLOCK" : u"BYLAYER");
      if (TableEntryName(FHeader.LTypes, index, name)) return void(AVars.CELType = name);
      break;
  }
  const auto [what, kept] =
      AForm == dsColor   ? std::pair{u"colour", IntToStr(ColorCADToIndex(AVars.CEColor))}
      : AForm == dsLayer ? std::pair{u"layer", AVars.CLayer}
      : AForm == dsStyle ? std::pair{u"text style", AVars.TextStyle}
                         : std::pair{u"line type", AVars.CELType};
  FLoadWarnings.push_back(u"The current " + UnicodeString(what) + u" of the DWG file, " + IntToStr(index) +
                          u", names nothing its tables hold: it stays " + kept);
}

bool Tdwg11Reader::TableEntryName(const Tdwg12TableRecord& ATable, int AIndex, UnicodeString& AName)
{
  const int64_t entry = int64_t(ATable.Start) + int64_t(AIndex) * ATable.Size;
  if (AIndex < 0 || AIndex >= ATable.Count || ATable.Start <= 0 || ATable.Size < 1 + NameLength() ||
      entry + ATable.Size > StreamSize())
    return false;
  Seek(entry + 1);  // the entry's name follows its flags
  AName = ReadName();
  return !AName.empty();
}

void Tdwg11Reader::ReadFileSections()
{
  FStart = FStream->Position();
  FConverter->SetSourceStream(*FStream);
  UseSourceData();
  FBytes = TdwgByteReader(Data(), static_cast<uint64_t>(DataSize()));

  // A read of the header past the end of the file says which part of the header it was.
  const auto headerRead = [this](const UnicodeString& AWhat, const std::function<void()>& ARead) {
    try {
      ARead();
    } catch (plat::EReadError& error) {
      error.SetMessage(error.Message() + u" (" + AWhat + u" reaches past the end of the file (" +
                       IntToStr(StreamSize()) + u" bytes))");
      throw;
    }
  };
  headerRead(u"the file header of " + IntToStr(Dwg12HeaderSize) + u" bytes", [this] { ReadHeaderRecord(); });
  TkvHeadVarStruct& vars = FConverter->HeadVarStructRef();
  vars.LTScale = FHeader.TableHeader.LTScale;
  vars.TextSize = FHeader.TableHeader.TextSize;
  vars.ExtMim = FHeader.TableHeader.ExtMin;
  vars.ExtMax = FHeader.TableHeader.ExtMax;
  vars.InsBase = FHeader.TableHeader.InBase;
  TkvHeaderVariables& kept = FConverter->HeaderVariablesRef();
  const Tdwg12HeadVars& settings = FHeader.TableHeader;
  kept.Set(u"$LIMMIN", TkvHeaderValue::OfPoint(10, {settings.LimMin.X, settings.LimMin.Y, 0}, false));
  kept.Set(u"$LIMMAX", TkvHeaderValue::OfPoint(10, {settings.LimMax.X, settings.LimMax.Y, 0}, false));
  if (std::isfinite(settings.TraceWid)) kept.Set(u"$TRACEWID", TkvHeaderValue::OfReal(40, settings.TraceWid));
  // Before R10 the base point is two-dimensional: its Z place holds no value.
  if (FVersion < acR10) vars.InsBase.Z = 0;

  // Where the header places the sections, the tables and (after R9) the view port table's record: a shorter file
  // was cut short.
  FVPortTableRecord = {};
  const Tdwg12Header& h = FHeader;
  auto stateEnds = [&] {
    FStatedEnd = std::max<int64_t>({FStatedEnd, h.EntEnd, h.BlockEnd});
    for (const Tdwg12TableRecord* r : {&h.BlockRecords, &h.Layers, &h.Styles, &h.LTypes,
                                       static_cast<const Tdwg12TableRecord*>(&FVPortTableRecord)})
      if (r->Count > 0 && r->Start >= 0) FStatedEnd = std::max<int64_t>(FStatedEnd, r->Start + TableBytes(*r));
  };
  if (FVersion > acR09) FStatedEnd = Dwg12VPortRecordOffset + Dwg12TableRecordSize;
  stateEnds();
  if (FVersion > acR09) {
    const UnicodeString at = IntToStr(Dwg12VPortRecordOffset);
    headerRead(u"the viewport table record of the file header (byte " + at + u")", [this] {
      Seek(Dwg12VPortRecordOffset);
      FVPortTableRecord = ReadTableRecord();
    });
    stateEnds();
  }
  // The records of the tables the reader does not read, where the header reaches that far.
  const auto record = [this](int64_t AOffset, Tdwg12TableRecord& ARecord) {
    if (AOffset + Dwg12TableRecordSize > HeaderEnd()) return;
    Seek(AOffset);
    ARecord = ReadTableRecord();
  };
  if (FVersion > acR09) record(Dwg12UCSRecordOffset, FHeader.UCS);
  if (HasRecordCRCs()) {
    record(Dwg12AppIdRecordOffset, FHeader.AppIds);
    record(Dwg12DimStyleRecordOffset, FHeader.DimStyles);
    record(Dwg12VXRecordOffset, FHeader.VXs);
  }
  // Before R11 the header states what follows the blocks section (the file ends there); a blocks section stored to
  // the end of the file (0) has its size.
  if (FHeader.BlockEnd == 0 && (FHeader.BlocksSize & 0x40000000) == 0 && FHeader.BlocksSize > 0)
    FHeader.BlocksSize = (FHeader.BlocksSize & 0x3FFFFFFF) | 0x40000000;
  if (FHeader.BlockEnd == 0) FHeader.BlockEnd = static_cast<int32_t>(std::min<int64_t>(StreamSize(), INT32_MAX));
  if (!HasRecordCRCs() && (FHeader.ExtrasSize & 0x80000000))
    FStatedEnd = std::max<int64_t>(FStatedEnd, int64_t(FHeader.BlockEnd) + (FHeader.ExtrasSize & 0x3FFFFFFF));
  CheckHeader();
  CheckHeaderLayout();
  ReadLaterSettings(vars);
  FBlocks->FBlocksStart = FHeader.Blocks;
}

// --- The build sequence -------------------------------------------------------------------------------------------

void Tdwg11Reader::ClassifyLayoutRecords(Tdwg12BlockRecord* AModelRecord)
{
  FPaperCount = 1;
  for (int i = 0; i < FBlockRecords->GetCount(); ++i) {
    auto* record = static_cast<Tdwg12BlockRecord*>(FBlockRecords->GetItems(i));
    if (record == AModelRecord) {
      record->SetName(LayoutBlockName(0));
      record->FinishRead(*this);
      record->FBlock->SetName(record->GetName());
      FLayouts->Insert(0, record->FBlock);
    } else if (LayoutBlockIndex(record->GetName()) >= 1) {
      record->SetName(LayoutBlockName(FPaperCount));
      record->FinishRead(*this);
      record->FBlock->SetName(record->GetName());
      ++FPaperCount;
      FLayouts->Add(record->FBlock);
    }
  }
}

void Tdwg11Reader::BuildLayouts()
{
  TkvDXFGroup* layouts = FConverter->GetSection(csLayouts);
  // Layouts until there is one per layout block, each named after the number of layouts before it (a name that is
  // taken already moves on to the next number).
  int number = FConverter->LayoutsCount();
  for (int attempt = 0; layouts && FConverter->LayoutsCount() < FPaperCount && attempt < 2 * FPaperCount + 8;
       ++attempt) {
    const int before = FConverter->LayoutsCount();
    number = std::max(number, before);
    FConverter->NewNamedEntity(layouts, TkvDXFLayout::StaticClass(), u"Layout" + AsciiToUnicode(std::to_string(number)));
    if (FConverter->LayoutsCount() == before) ++number;
  }
  for (int i = 0; i < FPaperCount; ++i)
    if (TkvDXFLayout* layout = FConverter->GetLayout(i))
      if (Tdwg12Object* block = FLayouts->GetItems(i)) layout->SetPaperSpaceBlock(block->GetEntity());
}

void Tdwg11Reader::BuildDrawing()
{
  const Tdwg12Header& h = FHeader;
  FDone = 0;
  FCount = TableBytes(h.Layers) + TableBytes(h.LTypes) + (int64_t(h.EntEnd) - h.Entities) +
           (int64_t(h.BlockEnd) - h.Blocks) + TableBytes(FVPortTableRecord);
  ReportProgress(0);

  const auto readTable = [this](const char16_t* AName, const Tdwg12TableRecord& ARecord, Tdwg12Object* AGroup) {
    ReadPart(AName, ARecord.Start, ARecord.Start + TableBytes(ARecord), ARecord.Size > 0 ? ARecord.Size : 8,
             [&] { ReadTable(ARecord, AGroup); });
  };
  readTable(u"block table", h.BlockRecords, FBlockRecords.get());
  int modelIndex = 0;
  Tdwg12BlockRecord* model = nullptr;
  if (FBlockRecords->FindByName(u"*MODEL_SPACE", modelIndex))
    model = static_cast<Tdwg12BlockRecord*>(FBlockRecords->GetItems(modelIndex));
  else
    AddLayoutBlockRecord(u"*MODEL_SPACE", &model);
  ClassifyLayoutRecords(model);
  if (FPaperCount == 1) EnsurePaperLayout(1);
  FPaperRecords = FPaperCount;

  readTable(u"text style table", h.Styles, FStyles.get());
  readTable(u"line type table", h.LTypes, FLTypes.get());
  readTable(u"layer table", h.Layers, FLayers.get());
  readTable(u"viewport table", FVPortTableRecord, FVPorts.get());

  FReadModelSpace = &Tdwg11Reader::SelectCurrentLayout;
  FReadPaperSpace = &Tdwg11Reader::SkipPaperLayout;
  ReadPart(u"blocks section", h.Blocks, h.BlockEnd, 0, [&] {
    int64_t position = h.Blocks;
    FBlocks->ReadObject(*this, position, h.BlockEnd);
  });

  FReadPaperSpace = &Tdwg11Reader::SelectPaperLayout;
  FPaperIndex = 0;
  SelectCurrentLayout();
  ReadPart(u"entities section", h.Entities, h.EntEnd, 0, [&] { ReadEntitiesSection(h.Entities, h.EntEnd); });

  for (Tdwg12Object* group : std::initializer_list<Tdwg12Object*>{FBlockRecords.get(), FStyles.get(), FLTypes.get(),
                                                                  FLayers.get(), FVPorts.get(), FBlocks.get()})
    group->AttachToModel(*this, nullptr);
  FConverter->SetStatus(stDefault);
  for (Tdwg12Object* group : std::initializer_list<Tdwg12Object*>{FBlockRecords.get(), FStyles.get(), FLTypes.get(),
                                                                  FLayers.get(), FVPorts.get(), FBlocks.get()})
    group->LoadToModel(*this, nullptr);

  BuildLayouts();
  if (TkvDXFGroup* vports = FConverter->GetSection(csVPorts))
    if (auto* active = dynamic_cast<TkvDXFVport*>(vports->FindEntByName(u"*ACTIVE"))) FConverter->SetActiveVPort(active);
  RepairReadHeaderValues(*FConverter);
  FConverter->Loads(FConverter->GetSection(csEntities));
  // Once the records' readers are done with their objects (an attribute becomes another object).
  KeepStandaloneAttributesAsTexts(*FConverter, true);
  FConverter->SetStatus(stLoading);
  ReportProgress(2);
}
