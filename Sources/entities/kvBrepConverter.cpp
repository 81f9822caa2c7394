// The SAT parser: the parse, the preparation of the text, the header, record access and the tokens; the entity
// creator.
#include "entities/kvBrepConverter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "document/DXFConv.h"
#include "foundation/kvFunctionText.h"

namespace {

// The kinds of node a record can be read as, one bit each (FVisited).
constexpr int RecordKindBits = 8;

// Tests lower case letters only, so GetRecordName passes each character through LowerAscii first.
bool IsAsciiLetter(char16_t C) { return C >= u'a' && C <= u'z'; }

char16_t LowerAscii(char16_t C) { return C >= u'A' && C <= u'Z' ? static_cast<char16_t>(C + 32) : C; }

bool ContainsText(std::u16string_view AText, std::u16string_view ASub)
{
  return AText.find(ASub) != std::u16string_view::npos;
}

// The position just after the AN-th occurrence of AChar; npos when there are fewer.
size_t AfterNth(std::u16string_view AText, char16_t AChar, int AN)
{
  if (AN < 1) return std::u16string_view::npos;
  size_t pos = 0;
  for (int k = 0; k < AN; ++k) {
    // Each round starts just after the previous hit. In "a $3 $-1 #" with AN 2 the hits are at 2
    // and 5, and the answer is 6, the position of "-1".
    pos = AText.find(AChar, pos);
    if (pos == std::u16string_view::npos) return pos;
    ++pos;
  }
  return pos;
}

}  // namespace

// This value lies just above zero, so it is no lower bound in numeric order: an unbounded low end
// has to be recognised by equality, not by comparing sizes.
double SATUnboundedLow() { return std::numeric_limits<double>::denorm_min(); }

double SATUnboundedHigh() { return DBL_MAX; }

// ---------------------------------------------------------------------------------------------------------------
// Tokens.

bool TkvSATTokens::NextToken(std::u16string_view& AToken)
{
  // Cleared first, so that a caller ignoring the result, as ReadWord does, sees an empty text and
  // not the previous token.
  AToken = std::u16string_view();
  if (FPos >= FText.size()) return false;
  const size_t end = FText.find(FDelimiter, FPos);
  if (end == std::u16string_view::npos) {
    // The unterminated rest is used up, so further calls fail at once. With a blank as delimiter
    // "1 2 #" gives "1" and "2", and the "#" is dropped here.
    FPos = FText.size();
    return false;
  }
  AToken = FText.substr(FPos, end - FPos);
  // One delimiter is stepped over, so two in a row give an empty token with a true result.
  // ReadWord answers the same empty text for that and for the end of the text.
  FPos = end + 1;
  return true;
}

std::u16string_view TkvSATTokens::ReadWord()
{
  std::u16string_view token;
  NextToken(token);
  return token;
}

TkvSATReadResult TkvSATTokens::ReadDouble(double& AValue)
{
  std::u16string_view token;
  if (!NextToken(token)) return srNoToken;
  return !token.empty() && TryStrToFloat(token, AValue) ? srConverted : srNotNumber;
}

TkvSATReadResult TkvSATTokens::ReadInteger(int32_t& AValue)
{
  std::u16string_view token;
  if (!NextToken(token)) return srNoToken;
  size_t i = 0;
  const bool negative = !token.empty() && token[0] == u'-';
  if (!token.empty() && (token[0] == u'-' || token[0] == u'+')) ++i;
  // An empty token or a lone sign has no digits left and is no number.
  if (i == token.size()) return srNotNumber;
  int64_t value = 0;
  for (; i < token.size(); ++i) {
    if (token[i] < u'0' || token[i] > u'9') return srNotNumber;
    value = value * 10 + (token[i] - u'0');
    // Testing after each digit keeps the 64-bit sum from overflowing on long input. The bound is
    // one above INT32_MAX so that "-2147483648" passes; the same digits without the minus are
    // refused by the range test below.
    if (value > int64_t(INT32_MAX) + 1) return srNotNumber;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return srNotNumber;
  AValue = static_cast<int32_t>(value);
  return srConverted;
}

TFPoint TkvSATTokens::ReadPoint()
{
  TFPoint p{};
  // Words before the first number are skipped. The loop ends because every failed read either
  // moves the cursor past a token or reports that none is left.
  for (;;) {
    const TkvSATReadResult r = ReadDouble(p.X);
    if (r == srConverted) break;
    if (r == srNoToken) return TFPoint{};
  }
  // A token that is no number is still used up, so Z comes from the token after it: "1 x 3 " gives
  // (1, 0, 3).
  if (ReadDouble(p.Y) != srConverted) p.Y = 0;
  if (ReadDouble(p.Z) != srConverted) p.Z = 0;
  return p;
}

void TkvSATTokens::ReadInterval(double& ALow, double& AHigh)
{
  // A finite bound takes two tokens and an unbounded one takes one, so the low bound must be read
  // before the high one. "F 2.5 I " gives 2.5 and SATUnboundedHigh. An "F" without a number after
  // it gives 0, and a text that has ended gives unbounded ends.
  const auto bound = [this](double AUnbounded) {
    if (ReadWord() != u"F") return AUnbounded;
    double value = 0;
    return ReadDouble(value) == srConverted ? value : 0.0;
  };
  ALow = bound(SATUnboundedLow());
  AHigh = bound(SATUnboundedHigh());
}

// ---------------------------------------------------------------------------------------------------------------
// The entity creator.

TkvCreatorEntityBase::TkvCreatorEntityBase(TkvDXFConverter* AConv, TkvDXFEntity* ABase)
    : FConverter(AConv), FBase(ABase)
{
}

TkvCreatorEntityBase::~TkvCreatorEntityBase() = default;

TkvDXFEntity* TkvCreatorEntityBase::GetCurrentParent() const
{
  if (FCurrentBlock) {
    if (FCurrentFace) return FCurrentFace;
    return FCurrentBlock;
  }
  return FBase;
}

void TkvCreatorEntityBase::AddEntity(TkvDXFEntity* AEntity) { AddEntityToParent(AEntity); }

TkvDXFEntity* TkvCreatorEntityBase::AddEntityToParent(TkvDXFEntity* AEntity)
{
  // Taken before the entity is added, and answered also for a null or refused entity.
  TkvDXFEntity* parent = GetCurrentParent();
  if (!AEntity) return parent;
  // AddEntity reports refusal with a negative result. The entity is then gone, so a caller must
  // not touch it after this call unless it knows the parent took it.
  if (!parent || parent->AddEntity(AEntity) < 0) FreeObject(AEntity);
  return parent;
}

TkvSatCreatorEntity::TkvSatCreatorEntity(TkvSATParser* AOwner, TkvDXFEntity* ABase)
    : TkvCreatorEntityBase(AOwner->FConverter, ABase), FOwner(AOwner)
{
}

TkvDXFEntity* TkvSatCreatorEntity::AddEntityToParent(TkvDXFEntity* AEntity)
{
  // The turn happens before the entity reaches its parent, and only while the reader makes the
  // wireframe itself; with a mesh builder entities pass through unchanged.
  if (AEntity && FOwner->FCoEdgeReversed && FOwner->MakesWireframe()) {
    if (auto* line = dynamic_cast<TkvDXFLine*>(AEntity)) {
      const TFPoint start = line->GetPoint();
      line->SetPoint(line->GetPoint1());
      line->SetPoint1(start);
    } else if (dynamic_cast<TkvDXFEllipse*>(AEntity) || dynamic_cast<TkvDXFSpline*>(AEntity)) {
      // The flag is toggled, not set: an entity that already carries 8 loses it, so two reversals
      // cancel out.
      AEntity->SetFlags(AEntity->GetFlags() ^ 8);
    }
  }
  return TkvCreatorEntityBase::AddEntityToParent(AEntity);
}

// ---------------------------------------------------------------------------------------------------------------
// The parser.

TkvSATParser::TkvSATParser(TkvDXFConverter* AConv) : FConverter(AConv)
{
  // With 200 as the starting version PointerPosition shifts nothing until a header has been
  // parsed.
  FHeader.Version = 200;
  FHeader.MillimetersByEachUnit = 1.0;
}

TkvSATParser::~TkvSATParser() = default;

bool TkvSATParser::Parse(TkvDXFACISEntity* AEntity)
{
  FACIS = AEntity;
  if (!AEntity) return false;
  // The delimiter and the terminator must be known before PrepareLines, which finds the body
  // records and joins split lines by them.
  FDelimiter = AEntity->GetDelimiter();
  FEofStr = AEntity->GetEofStr();
  if (!FConverter || AEntity->ProprietaryData().empty()) return false;
  FBody = AEntity->Brep();
  if (!FBody) return false;
  if (!PrepareLines(AEntity->ProprietaryData(), AEntity->GetProprietaryDataDecoded(), AEntity->GetSATDirect()))
    return false;

  FParsingStatus = true;
  FNeedToDec = false;
  FMeshBuilder = EnsureMeshBuilder();
  // Sized after the preparation, because joining records and inserting the header line change the
  // number of records. FirstVisit refuses any index beyond this size.
  FVisited.assign(FSATStrings.size(), 0);
  FVertexPoints.clear();
  FSatCreateEntity = std::make_unique<TkvSatCreatorEntity>(this, AEntity);
  // Whatever happens below, the entity's children are loaded and the creator goes.
  const auto finish = [this] {
    // Runs once on either way out: after the normal end, or before an exception is passed on.
    FSatCreateEntity.reset();
    if (FACIS && FConverter) FConverter->LoadsGroup(FACIS);
  };
  bool result = false;
  try {
    try {
      for (const int32_t index : FBodiesIndexes) ReadBody(index);
      result = FParsingStatus;
    } catch (const std::exception&) {
      // Dropped before the entity is cleared, since Clear frees the model this points into.
      FBody = nullptr;
      AEntity->Clear(true);
      result = false;
    }
    // The meshing request (kvBrepConverterMesh.cpp); without a mesh builder nothing happens.
    TkvCreatorEntityBase* creator = FSatCreateEntity.get();
    // The array and the data structure live in this call's frame, so the pointers handed over are
    // good only while GetMeshBrep runs.
    void* meshParam[3] = {creator, nullptr, nullptr};
    TkvInitMeshBuilderData data;
    data.DrawWireFunc = MeshDrawWire;
    data.DrawISOFunc = MeshDrawISO;
    data.Self = this;
    data.Creator = creator;
    data.MeshParam = meshParam;
    data.BeginSegment = MeshBeginSegment;
    data.EndSegment = MeshEndSegment;
    // Stands outside the inner try: an exception from the meshing does not clear the entity but
    // goes through the outer handler to the caller.
    AEntity->GetMeshBrep(data, 0.001);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return result;
}

bool TkvSATParser::PrepareLines(const std::vector<UnicodeString>& ALines, bool ADecoded, bool ASATDirect)
{
  LoadLines(ALines, ADecoded);
  return Prepare(ASATDirect);
}

UnicodeString TkvSATParser::DecodeLine(std::u16string_view ALine)
{
  UnicodeString out;
  out.reserve(ALine.size());
  for (size_t i = 0; i < ALine.size(); ++i) {
    const char16_t c = ALine[i];
    // A blank stands for itself; by the formula below it would become 0x7F.
    if (c == u' ') {
      out += u' ';
      continue;
    }
    // The mapping is its own inverse: "o" (0x6F) gives "0" (0x30), and "0" gives "o". The outer
    // mask wraps negative differences, so 0xA0 gives 0xFF.
    const auto decoded = static_cast<char16_t>((0x9F - (c & 0xFF)) & 0xFF);
    out += decoded;
    // "A" is written as "^" (0x5E) plus one more character, which is skipped whatever it is, even
    // a blank. At the end of the line the step merely ends the loop.
    if (decoded == u'A') ++i;  // the escape after an "A"
  }
  return out;
}

void TkvSATParser::LoadLines(const std::vector<UnicodeString>& ALines, bool ADecoded)
{
  FSATStrings.clear();
  FBodiesIndexes.clear();
  if (ADecoded) {
    FSATStrings = ALines;
    return;
  }
  // Each decoded line is a line of text: a decoded line break starts a new one.
  for (const UnicodeString& line : ALines) {
    const UnicodeString decoded = DecodeLine(line);
    size_t start = 0;
    // Runs one past the end so that the last piece is stored too. An empty line gives one empty
    // record, and a text ending in a line break gives an empty record after it.
    for (size_t i = 0; i <= decoded.size(); ++i) {
      if (i < decoded.size() && decoded[i] != u'\r' && decoded[i] != u'\n') continue;
      FSATStrings.emplace_back(decoded, start, i - start);
      // A carriage return with a line feed after it counts as one break; otherwise each pair would
      // add an empty record.
      if (i + 1 < decoded.size() && decoded[i] == u'\r' && decoded[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
}

bool TkvSATParser::Prepare(bool ASATDirect)
{
  // The consecutive body records.
  UnicodeString bodyMark = u"body";
  // With the delimiter attached, a longer word that merely begins with "body" does not match.
  bodyMark += FDelimiter;
  int firstBody = -1;
  int32_t bodies = 0;
  for (int i = 0; i < RecordCount(); ++i) {
    if (ContainsText(FSATStrings[i], bodyMark)) {
      ++bodies;
      // Once the header lines are erased the first body is record 0. Direct text counts from 0;
      // otherwise counting starts at 1, leaving room for the header line that may be inserted in
      // front.
      FBodiesIndexes.push_back(ASATDirect ? bodies - 1 : bodies);
      if (firstBody < 0) firstBody = i;
    } else if (bodies > 0) {
      // Only the first unbroken run of body lines is listed.
      break;
    }
  }
  if (bodies == 0) return false;
  std::vector<UnicodeString> header(FSATStrings.begin(), FSATStrings.begin() + firstBody);
  FSATStrings.erase(FSATStrings.begin(), FSATStrings.begin() + firstBody);
  // Must come before ParseHeader, which counts the "$" of the whole first body record and would
  // miss those on continuation lines.
  JoinRecords();
  ParseHeader(header);
  if (ASATDirect) return true;
  // Uses the version as corrected by ParseHeader. Two bodies have the indexes 1 and 2 here: before
  // version 200 they become 0 and 1, and from 200 on the inserted line moves the records up to
  // meet them.
  if (FHeader.Version < 200)
    for (int32_t& index : FBodiesIndexes) --index;
  else
    FSATStrings.insert(FSATStrings.begin(), u"ACIS File Header");
  return true;
}

void TkvSATParser::JoinRecords()
{
  std::vector<UnicodeString> records;
  records.reserve(FSATStrings.size());
  const auto store = [&](UnicodeString& ARecord, bool AJoined) {
    if (AJoined) {
      // Runs of the delimiter collapse into one, as repeated replacing of doubled delimiters would leave them.
      size_t out = 0;
      for (size_t i = 0; i < ARecord.size(); ++i) {
        // Compacts in place; the write position does not overtake the read position, so no unread
        // character is overwritten.
        if (ARecord[i] == FDelimiter && out > 0 && ARecord[out - 1] == FDelimiter) continue;
        ARecord[out++] = ARecord[i];
      }
      ARecord.resize(out);
    }
    const size_t first = ARecord.find_first_not_of(u' ');
    if (first == UnicodeString::npos) {
      // A blank record is kept as an empty one, because dropping it would shift the numbers of all
      // records after it.
      ARecord.clear();
    } else {
      // The tail is cut before the head, so that the position found for the first character still
      // holds.
      ARecord.erase(ARecord.find_last_not_of(u' ') + 1);
      ARecord.erase(0, first);
    }
    std::erase(ARecord, u'\t');
    records.push_back(std::move(ARecord));
  };
  for (size_t i = 0; i < FSATStrings.size(); ++i) {
    UnicodeString record = std::move(FSATStrings[i]);
    bool joined = false;
    // Lines are appended without a separator until one holds the terminator. When the lines run
    // out first, the record is kept as it stands.
    while (record.find(FEofStr) == UnicodeString::npos && i + 1 < FSATStrings.size()) {
      record += FSATStrings[++i];
      joined = true;
    }
    store(record, joined);
  }
  FSATStrings = std::move(records);
}

void TkvSATParser::ParseHeader(const std::vector<UnicodeString>& AHeaderLines)
{
  UnicodeString text;
  for (size_t i = 0; i < AHeaderLines.size(); ++i) {
    if (i > 0) text += u"\r\n";
    text += AHeaderLines[i];
  }
  // A missing field comes back as a blank, which is no number, so an empty header gives version
  // 200 and counts of 0.
  const auto field = [&](int AN, int32_t ADefault) {
    const std::u16string_view f = GetField(text, AN);
    return StrToIntDef(f, ADefault);
  };
  FHeader.Version = field(0, 200);
  FHeader.VersionOriginal = FHeader.Version;
  FHeader.TotalNumRecords = field(1, 0);
  FHeader.CountNumOfEnt = field(2, 0);
  FHeader.LeastSignBit = field(3, 0);

  // The version by the shape of the first body record: more than four pointers is the layout of version 200 on.
  FParsingStatus = true;
  if (!FBodiesIndexes.empty()) {
    int index = FBodiesIndexes.front();
    // The header line is not inserted yet, so a start index of 1 may point one past the first
    // body. If that record is not a body, the one before it is tried.
    if (GetRecordName(index) != u"body") --index;
    // A failed name lookup drops the status, and GetRecordName answers an empty name while it is
    // down, so it is raised again before the second try.
    FParsingStatus = true;
    if (GetRecordName(index) == u"body") {
      const std::u16string_view body = FSATStrings[index];
      // With five "$" version 105 becomes 200 and 700 stays; with four, 400 becomes 199 and 105
      // stays. PointerPosition and the body indexes depend on the outcome.
      if (std::count(body.begin(), body.end(), u'$') > 4) {
        if (FHeader.Version <= 200) FHeader.Version = 200;
      } else if (FHeader.Version > 198) {
        FHeader.Version = 199;
      }
    }
  }
  // A failed lookup during this check must not count against the parse itself.
  FParsingStatus = true;
}

bool TkvSATParser::FirstVisit(int AIndex, uint8_t AKind)
{
  if (AIndex < 0 || AIndex >= static_cast<int>(FVisited.size()) || AKind >= RecordKindBits) {
    FParsingStatus = false;
    return false;
  }
  const auto bit = static_cast<uint8_t>(1u << AKind);
  // A repeated visit leaves the status alone, so a chain that closes on itself ends quietly,
  // unlike a bad index. Each kind has its own bit: a record read as kind 0 can still be read as
  // kind 2 (bit value 4).
  if (FVisited[AIndex] & bit) return false;
  FVisited[AIndex] |= bit;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Record access.

std::u16string_view TkvSATParser::GetRecord(int AIndex)
{
  if (AIndex < 0 || AIndex >= RecordCount()) {
    FParsingStatus = false;
    return std::u16string_view();
  }
  // The view refers to the stored text and is good only until the record list changes.
  return FSATStrings[AIndex];
}

UnicodeString TkvSATParser::GetRecordName(int AIndex)
{
  const std::u16string_view record = GetRecord(AIndex);
  if (!FParsingStatus) return UnicodeString();
  size_t start = 0;
  while (start < record.size() && !IsAsciiLetter(LowerAscii(record[start]))) ++start;
  // What stands before the first letter, such as a sequence number, is skipped: "-3 Body $1 #"
  // gives "body".
  const size_t end = start < record.size() ? record.find(FDelimiter, start) : std::u16string_view::npos;
  if (end == std::u16string_view::npos) {
    FParsingStatus = false;
    return UnicodeString();
  }
  UnicodeString name(record.substr(start, end - start));
  for (char16_t& c : name) c = LowerAscii(c);
  return name;
}

int TkvSATParser::PointerPosition(int AN) const
{
  if (AN < 2) return AN;
  // For version 199 ordinal 3 becomes 2, for version 200 it stays 3. ParseHeader must have settled
  // the version before this is asked.
  return FHeader.Version < 200 ? AN - 1 : AN;
}

int TkvSATParser::GetPointer(int AIndex, int AN, std::initializer_list<std::u16string_view> ANames, bool AExact,
                             bool AAllowSelf, bool ACheck)
{
  const std::u16string_view record = GetRecord(AIndex);
  const size_t start = AfterNth(record, u'$', AN);
  if (start == std::u16string_view::npos) {
    FParsingStatus = false;
    return 0;
  }
  size_t end = record.find(FDelimiter, start);
  // A number running straight into the terminator still ends correctly: "$12#" gives 12.
  if (end == std::u16string_view::npos) end = record.find(FEofStr, start);
  if (end == std::u16string_view::npos) end = record.size();
  int result = StrToIntDef(record.substr(start, end - start), 0);
  if (ACheck) {
    // The record pointed at, looked at without touching the status.
    UnicodeString name;
    if (result >= 0 && result < RecordCount()) {
      const bool status = FParsingStatus;
      name = GetRecordName(result);
      FParsingStatus = status;
    }
    bool carries = false;
    for (const std::u16string_view expected : ANames)
      if (AExact ? name == expected : ContainsText(name, expected)) carries = true;
    // The flag outlasts this call. If "$5" should reach a lump but record 5 is a shell, the answer
    // is 4, and later calls without ACheck also subtract one until a check clears it.
    FNeedToDec = !carries;
  }
  if (FNeedToDec) --result;
  // Compared after the shift: while the flag is set, "$4" in record 3 counts as a pointer to
  // itself.
  if (result == AIndex && !AAllowSelf) {
    FParsingStatus = false;
    return -1;
  }
  return result;
}

int TkvSATParser::ExpectKind(int AIndex, std::initializer_list<std::u16string_view> ANames)
{
  const UnicodeString name = GetRecordName(AIndex);
  bool found = false;
  for (const std::u16string_view expected : ANames)
    if (name == expected) found = true;
  // Assigned, not merged, yet a status already down is not raised: GetRecordName then answers an
  // empty name, which matches no non-empty expected name.
  FParsingStatus = found;
  return AIndex;
}

std::u16string_view TkvSATParser::GetRecordTail(int AIndex, int AN)
{
  const std::u16string_view record = GetRecord(AIndex);
  if (record.empty()) return record;
  const size_t dollar = AfterNth(record, u'$', AN);
  // A missing "$" is carried on as npos, so one test below covers both failures. For "x $-1 $2 1 0
  // #" and AN 2 the tail is "1 0 #".
  const size_t delimiter = dollar == std::u16string_view::npos ? dollar : record.find(FDelimiter, dollar);
  if (delimiter == std::u16string_view::npos) {
    FParsingStatus = false;
    return std::u16string_view();
  }
  return record.substr(delimiter + 1);
}

std::u16string_view TkvSATParser::GetRecordData(int AIndex)
{
  const std::u16string_view record = GetRecord(AIndex);
  const size_t open = record.find(u'{');
  // Searched from the end, so nested braces stay inside: "a { b { c } } #" gives " b { c } ".
  const size_t close = record.rfind(u'}');
  if (open == std::u16string_view::npos || close == std::u16string_view::npos || close < open) return record;
  return record.substr(open + 1, close - open - 1);
}

int TkvSATParser::HasWord(int AIndex, std::u16string_view AWord)
{
  const std::u16string_view record = GetRecord(AIndex);
  const size_t word = record.find(AWord);
  if (word == std::u16string_view::npos) return 0;
  const size_t forward = record.find(u"forward");
  // For "reversed", a record "x forward reversed" gives 0, while "reversed forward" gives 1.
  if (forward != std::u16string_view::npos && forward < word) return 0;
  return static_cast<int>(word) + 1;
}

std::u16string_view TkvSATParser::GetField(std::u16string_view AText, int AN) const
{
  // Static, because the returned view must outlive the call.
  static constexpr std::u16string_view Blank = u" ";
  if (AText.empty() || AN < 0) return Blank;
  size_t start = 0;
  for (int k = 0; k < AN; ++k) {
    start = AText.find(FDelimiter, start);
    if (start == std::u16string_view::npos) return Blank;
    ++start;
  }
  // Unlike a token, the text after the last delimiter is a field too. Two delimiters in a row
  // enclose an empty field, which is returned empty and not as the blank.
  const size_t end = AText.find(FDelimiter, start);
  return AText.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
}
