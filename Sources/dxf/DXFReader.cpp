// The driver of a DXF load: the reader's life, Read with its failure handling, the references of the record readers
// (model objects or shared placeholders) and the lists the read collects. The post-read steps are in
// DXFReaderComplete.cpp.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvHandleMap.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvViewports.h"
#include "dxf/DXF.h"
#include "dxf/DXFRecords.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "text/DXFConvTextStyles.h"

// ---------------------------------------------------------------------------------------------------------------
// The layout blocks.

TdxfLayoutBlocks::TdxfLayoutBlocks() = default;
TdxfLayoutBlocks::~TdxfLayoutBlocks() = default;

TkvDXFBlock* TdxfLayoutBlocks::Get(int AIndex) const
{
  if (AIndex < 0 || AIndex >= Count()) return nullptr;
  return EntityAs<TkvDXFBlock>(FItems[static_cast<size_t>(AIndex)]->GetItem());
}

bool TdxfLayoutBlocks::Contains(const TkvDXFBlock* ABlock) const
{
  if (!ABlock) return false;
  const auto it = FHolders.find(ABlock);
  return it != FHolders.end() && EntityAs<TkvDXFBlock>(it->second->GetItem()) == ABlock;
}

int TdxfLayoutBlocks::IndexOfKind(int32_t AKind) const
{
  for (int i = 0; i < Count(); ++i)
    if (const TkvDXFBlock* block = Get(i); block && LayoutBlockIndex(block->GetName()) == AKind) return i;
  return -1;
}

void TdxfLayoutBlocks::Insert(int AIndex, TkvDXFBlock* ABlock)
{
  auto item = std::make_unique<TkvWeakTableItem>();
  item->SetItem(ABlock);
  TkvWeakTableItem* holder = item.get();
  AIndex = std::clamp(AIndex, 0, Count());
  FItems.insert(FItems.begin() + AIndex, std::move(item));
  if (ABlock) FHolders[ABlock] = holder;
}

void TdxfLayoutBlocks::Enter(TkvDXFBlock* ABlock)
{
  if (!ABlock || Contains(ABlock)) return;
  const int32_t kind = LayoutBlockIndex(ABlock->GetName());
  if (kind == 0)
    Insert(0, ABlock);
  else if (kind == 1)
    Insert(Count() == 0 ? 0 : 1, ABlock);
  else if (kind > 1)
    Insert(Count(), ABlock);
}

void TdxfLayoutBlocks::Exchange(int AIndex1, int AIndex2)
{
  if (AIndex1 < 0 || AIndex2 < 0 || AIndex1 >= Count() || AIndex2 >= Count()) return;
  std::swap(FItems[static_cast<size_t>(AIndex1)], FItems[static_cast<size_t>(AIndex2)]);
}

void TdxfLayoutBlocks::Purge()
{
  // The holders' lines first, while the holders are still there.
  std::erase_if(FHolders, [](const auto& AHolder) { return !AHolder.second->GetItem(); });
  std::erase_if(FItems, [](const std::unique_ptr<TkvWeakTableItem>& AItem) { return !AItem->GetItem(); });
}

void TdxfLayoutBlocks::Clear()
{
  FHolders.clear();
  FItems.clear();
}

bool TdxfBlockMarks::Mark(TkvDXFBlock* ABlock)
{
  if (!ABlock) return false;
  if (Marked(ABlock)) return true;
  auto& holder = FHolders[ABlock];
  holder = std::make_unique<TkvWeakTableItem>();
  holder->SetItem(ABlock);
  return false;
}

void TdxfBlockMarks::Unmark(const TkvDXFBlock* ABlock) { FHolders.erase(ABlock); }

bool TdxfBlockMarks::Marked(const TkvDXFBlock* ABlock) const
{
  const auto it = ABlock ? FHolders.find(ABlock) : FHolders.end();
  return it != FHolders.end() && EntityAs<TkvDXFBlock>(it->second->GetItem()) == ABlock;
}

// ---------------------------------------------------------------------------------------------------------------
// The reader.

TdxfReader::TdxfReader(TkvDXFConverter* AConv) : FConverter(AConv), FMain(std::make_unique<TdxfMain>(AConv))
{
  FValue.reserve(63);
}

TdxfReader::~TdxfReader()
{
  // The record readers first (they may hold model objects that refer to placeholders), then the placeholders: every
  // holder still holding one lets go of it.
  FMain.reset();
  FPapers.Clear();
  FStylesByFont.clear();
  FActiveVPort.reset();
}

UnicodeString TdxfReader::TextForMessage(std::string_view ABytes, size_t AMaxChars) const
{
  // Bytes beyond the characters shown are not decoded (a character may take four of them).
  const std::string_view bytes = ABytes.substr(0, 4 * AMaxChars);
  UnicodeString text =
      Version() >= acR2007 ? Utf8ToUnicode(bytes) : CodePageToWideString(bytes, FConverter->GetCodePage());
  if (text.empty() && !bytes.empty()) text = CodePageToWideString(bytes, 0);
  UnicodeString shown = EscapeForMessage(text, AMaxChars);
  if (ABytes.size() > bytes.size() && !shown.ends_with(u"...")) shown += u"...";
  return shown;
}

UnicodeString TdxfReader::Shown() const { return TextForMessage(FShown, 200); }

UnicodeString TdxfReader::BadValueText() const { return TextForMessage(RawValue(), 40); }

void TdxfReader::StartTokenizer()
{
  plat::TMemoryStream* source = FConverter->GetSource();
  const TkvSourcePos start = source ? source->Memory() : nullptr;
  const TkvSourcePos limit = FConverter->GetLimit();
  FStart = FPos = FPrev = FDiscardMark = start;
  FLimit = limit;
  FLine = 0;
  FDataEnd = FStopped = false;
  FShown = {};
  // The scans rely on the CR, LF and NUL the document puts behind its copy of the file.
  const bool sentinel = start && limit >= start && static_cast<int64_t>(limit - start) + 3 <= source->Size() &&
                        limit[0] == '\r' && limit[1] == '\n' && limit[2] == 0;
  if (!sentinel || FPos >= FLimit) {
    FLimit = FPos;
    RaiseReadError(u"The file holds no DXF data");
  }
  // A byte-order mark in front of a text file.
  if (!IsBinary() && FLimit - FPos >= 3 && std::memcmp(FPos, "\xEF\xBB\xBF", 3) == 0)
    FStart = FPos = FPrev = FDiscardMark = FPos + 3;
}

void TdxfReader::Read()
{
  TkvDXFConverter* doc = FConverter;
  doc->Clear();
  plat::TMemoryStream* source = doc->GetSource();
  doc->SetLoadingState(true, source ? source->Memory() : nullptr);
  FStart = FPos = FPrev = FLimit = FDiscardMark = doc->GetLimit();
  doc->SetHeadEnd(doc->GetLimit());

  bool failed = true;
  try {
    try {
      if (TNotifyEvent event = doc->GetBeforeRead()) event(doc);
      StartTokenizer();
      FMain->Read(*this);
      NoteRecordsAfterEOF();
      // A file cut short is read in part; without one complete section it holds nothing that can be trusted.
      if (CutShort() && FSectionsEnded == 0)
        RaiseReadError(u"The file ends before its EOF and holds no complete section: it is probably cut short");
      // Bytes that only happen to parse: a binary file read with the wrong size of group codes gives no section.
      if (IsBinary() && FMain->SectionsRead() == 0 && !Stopped())
        RaiseReadError(u"The binary DXF file holds no section");
      // Names of line types and text styles, before the document makes the ones that are missing.
      AddNamesThatNameNothing(false);
    } catch (Exception& e) {
      // One line: where, what was read last (a text file's value, escaped; a binary file's code) and the failure.
      const UnicodeString last = IsBinary() ? Shown() : u"last value \"" + Shown() + u"\"";
      e.SetMessage(u"DXF read error " + Where() + u" (" + last + u"): " + e.Message());
      throw;
    }
    // The file's text is read: completing the document and the after-load passes work on the model alone. Unless
    // pictures keep a copy of their source, it goes now, before those passes add what they build.
    if (!LibrarySettings().KeepSourceCopy) doc->SetSource(nullptr);
    CompleteDocument();
    CheckEntitiesKept();
    AddClosingWarnings();
    failed = false;
  } catch (...) {
    // The loading state ends and the draw order is applied also after a failure; what these steps might raise then
    // must not hide the failure itself.
    try {
      doc->SetLoadingState(false, FLimit);
      doc->SortEntities();
    } catch (...) {
    }
    throw;
  }
  if (!failed) {
    // The file's own paper layouts stay, empty or not; only those the read made and left empty go.
    doc->SetLoadingState(false, FLimit, false);
    DropMadeEmptyLayouts();
    ApplyPendingFrozenLayers();
    GiveDuplicatesHandles();
    doc->SortEntities();
  }
}

void TdxfReader::CheckEntitiesKept() const
{
  if (FEntitiesRead == 0) return;
  // Every entity the document keeps stands in a block: the layout blocks and the blocks of the BLOCKS section.
  if (const TkvDXFGroup* blocks = FConverter->GetSection(csBlocks))
    for (const TkvDXFEntity* block : *blocks)
      for (int i = 0; block && i < block->GetCount(); ++i)
        if (const TkvDXFEntity* entity = block->GetEntity(i); entity && entity->GetEntType() != ceEntity) return;
  // A drawing loaded empty from a file that holds entities is a failed load, not a converted drawing.
  throw plat::EReadError(u"DXF read error: none of the " + IntToStr(FEntitiesRead) +
                         u" entities of the file's ENTITIES and BLOCKS sections was kept");
}

// ---------------------------------------------------------------------------------------------------------------
// What the read says of the file.

namespace {

// The values that do not parse shown one by one in the warnings of a file; the others are counted.
constexpr int MaxBadValuesShown = 10;

// "an INSERT", "3 INSERTs".
UnicodeString CountedKind(const UnicodeString& AKind, int ACount)
{
  if (ACount != 1) return IntToStr(ACount) + u" " + AKind + u"s";
  const bool vowel = !AKind.empty() && UnicodeString(u"AEIOU").find(UpperCaseChar(AKind[0])) != UnicodeString::npos;
  return (vowel ? u"an " : u"a ") + AKind;
}

}  // namespace

void TdxfReader::NoteRecordsAfterEOF()
{
  if (FDataEnd || !AtEnd()) return;
  const UnicodeString where = Where();
  const size_t pending = FPendingBad.size();
  std::vector<std::pair<UnicodeString, int>> kinds;
  int records = 0;
  try {
    for (Next(); !FDataEnd; Next()) {
      if (FCode != 0) continue;
      const UnicodeString name = EscapeForMessage(UpperCase(TrimSpaces(UValue())), 64);
      if (name.empty()) continue;
      ++records;
      const auto it = std::find_if(kinds.begin(), kinds.end(), [&name](const auto& AKind) { return AKind.first == name; });
      if (it == kinds.end())
        kinds.emplace_back(name, 1);
      else
        ++it->second;
    }
  } catch (const plat::EReadError&) {
    // Bytes that are no groups end the records there.
  }
  // The values of what was left out say nothing of the drawing; the data did not end before the EOF.
  FPendingBad.erase(FPendingBad.begin() + static_cast<std::ptrdiff_t>(pending), FPendingBad.end());
  FDataEnd = false;
  if (records == 0) return;
  UnicodeString named;
  for (size_t i = 0; i < kinds.size() && i < 5; ++i)
    named += (i == 0 ? u"" : u", ") + CountedKind(kinds[i].first, kinds[i].second);
  if (kinds.size() > 5) named += u" ...";
  AddWarning(u"the file holds " + IntToStr(records) + (records == 1 ? u" record" : u" records") +
             u" after its EOF " + where + u" (" + named + u"): left out");
}

// ---------------------------------------------------------------------------------------------------------------
// The order of the sections.

namespace {

// The place of a section in the order the format gives them, in which what a section needs of another (the header's
// version and code page, the tables, the blocks) is read before it: other sections (THUMBNAILIMAGE, ACDSDATA) come
// last, in the file's order. -1 for a name no section bears.
int SectionRank(std::string_view AName)
{
  static constexpr std::string_view Order[] = {"HEADER",  "CLASSES", "TABLES",         "BLOCKS",
                                               "ENTITIES", "OBJECTS", "THUMBNAILIMAGE", "ACDSDATA"};
  const auto same = [AName](std::string_view AKnown) {
    return AName.size() == AKnown.size() && std::equal(AName.begin(), AName.end(), AKnown.begin(), [](char A, char B) {
             return (A >= 'a' && A <= 'z' ? A - 32 : A) == B;
           });
  };
  for (int i = 0; i < static_cast<int>(std::size(Order)); ++i)
    if (same(Order[i])) return std::min(i, 6);
  return -1;
}

}  // namespace

std::vector<TdxfReader::TGroupMark> TdxfReader::SectionReadingOrder(TGroupMark& AEof)
{
  struct TSection {
    TGroupMark Start;
    TkvSourcePos End;
    int Rank;
    std::string_view Name;
  };
  // A file whose sections stand whole one after the other up to its EOF: each a SECTION, a name a section bears, its
  // records and its ENDSEC. Anything else (a record or a comment between sections, a SECTION or the EOF within one, a
  // damaged name, a file cut short) is read as it stands, where the reader says what it met.
  std::vector<TSection> sections;
  TGroupMark mark = CurrentMark();
  int32_t code = 0;
  std::string_view value;
  for (;;) {
    const TGroupMark start = mark;
    if (!ScanGroup(mark, code, value) || code != 0) return {};
    if (TrimBytes(value) == "EOF") {
      AEof = start;
      break;
    }
    if (TrimBytes(value) != "SECTION" || !ScanGroup(mark, code, value) || code != 2) return {};
    TSection section{start, nullptr, SectionRank(TrimBytes(value)), TrimBytes(value)};
    if (section.Rank < 0) return {};
    while (!section.End) {
      if (!ScanGroup(mark, code, value)) return {};
      if (code != 0) continue;
      const std::string_view record = TrimBytes(value);
      if (record == "SECTION" || record == "EOF") return {};
      if (record == "ENDSEC") section.End = mark.Pos;
    }
    sections.push_back(section);
  }
  // A section given again byte for byte is read once (but ENTITIES: the file draws its entities twice), and the
  // sections are read in the format's order, as if the file gave them so: a drawing does not depend on the order of
  // its sections.
  const auto where = [this](const TGroupMark& AMark) {
    return WhereAt(IsBinary() ? BinaryDXFSentinelSize + (AMark.Pos - FStart) : AMark.Line + 2);
  };
  std::vector<const TSection*> kept;
  // The first section of each content, by its bytes: a file of many sections costs one pass over them, not a
  // comparison of each with every other.
  std::unordered_map<std::string_view, const TSection*> firstOf;
  bool changed = false;
  for (const TSection& section : sections) {
    const std::string_view bytes(reinterpret_cast<const char*>(section.Start.Pos),
                                 static_cast<size_t>(section.End - section.Start.Pos));
    const auto [same, first] = firstOf.emplace(bytes, &section);
    if (!first && section.Rank != SectionRank("ENTITIES")) {
      AddWarning(u"the " + UpperCase(TextForMessage(section.Name, 64)) + u" section " + where(section.Start) +
                 u" repeats the one " + where(same->second->Start) + u" byte for byte: it was read once");
      changed = true;
      continue;
    }
    kept.push_back(&section);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const TSection* A, const TSection* B) { return A->Rank < B->Rank; });
  std::vector<TGroupMark> order;
  for (size_t i = 0; i < kept.size(); ++i) {
    changed = changed || kept[i] != &sections[i];
    order.push_back(kept[i]->Start);
  }
  if (!changed) order.clear();
  return order;
}

void TdxfReader::NoteCutRecord(const UnicodeString& AKind) { FCutRecord = AKind; }

void TdxfReader::NoteOutsideSections(const UnicodeString& AName)
{
  const auto [place, added] = FOutsideSectionPlaces.try_emplace(AName, FOutsideSections.size());
  if (added)
    FOutsideSections.emplace_back(AName, 1);
  else
    ++FOutsideSections[place->second].second;
}

void TdxfReader::NoteCutSection(const UnicodeString& AName)
{
  if (FCutSection.empty()) FCutSection = AName;
}

void TdxfReader::NoteBadValue(const UnicodeString& AWhere, int32_t ACode, TBadValue ABad, const UnicodeString& AText,
                              const UnicodeString& AField, int32_t ADefault, bool AKeepsRecord)
{
  // In the HEADER section the variable names the value.
  const UnicodeString where = FHeaderVariable.empty() ? AWhere : AWhere + u" (" + FHeaderVariable + u")";
  FPendingBad.push_back(TPendingBad{where, AText, AField, ACode, ABad, IntToStr(ADefault), AKeepsRecord, nullptr});
}

void TdxfReader::NoteBeyondRange(int64_t APosition, int32_t ACode, int32_t AValue, int32_t AMin, int32_t AMax,
                                 int32_t ADefault, bool AKeepsRecord)
{
  NoteBeyondField(APosition, ACode, AValue, AMin == AMax ? IntToStr(AMin) : IntToStr(AMin) + u" to " + IntToStr(AMax),
                  IntToStr(ADefault), AKeepsRecord);
}

void TdxfReader::NoteBeyondField(int64_t APosition, int32_t ACode, int32_t AValue, const UnicodeString& AValues,
                                 const UnicodeString& AReadAs, bool AKeepsRecord)
{
  NoteBeyondField(APosition, ACode, IntToStr(AValue), AValues, AReadAs, AKeepsRecord);
}

void TdxfReader::NoteBeyondField(int64_t APosition, int32_t ACode, const UnicodeString& AValue,
                                 const UnicodeString& AValues, const UnicodeString& AReadAs, bool AKeepsRecord)
{
  NoteBadValue(WhereAt(APosition), ACode, bvBeyondField, AValue, u"its field (" + AValues + u")", 0, AKeepsRecord);
  FPendingBad.back().ReadAs = AReadAs;
}

bool TdxfReader::KeepBadValue(const UnicodeString& AReadAs)
{
  if (!NumberFailed()) return false;
  // The tokenizer noted it as it read the group (every number that fails is noted, taken or not).
  if (!FPendingBad.empty() && FPendingBad.back().At == FPrev) {
    FPendingBad.back().Keeps = true;
    FPendingBad.back().ReadAs = AReadAs;
  }
  return true;
}

bool TdxfReader::PendingBadValuesLeaveOut() const
{
  return std::any_of(FPendingBad.begin(), FPendingBad.end(), [](const TPendingBad& A) { return !A.Keeps; });
}

void TdxfReader::NoteFileHandle(uint64_t AHandle)
{
  if (AHandle == 0) return;
  if (AHandle >= DenseFileHandles) {
    FSparseFileHandles.insert(AHandle);
    return;
  }
  if (AHandle >= FFileHandles.size()) FFileHandles.resize(std::max<uint64_t>(AHandle + 1, 2 * FFileHandles.size()));
  FFileHandles[AHandle] = true;
}

bool TdxfReader::FileHolds(uint64_t AHandle) const
{
  if (AHandle >= DenseFileHandles) return FSparseFileHandles.contains(AHandle);
  return AHandle < FFileHandles.size() && FFileHandles[AHandle];
}

void TdxfReader::NoteRecordLayout(uint64_t ARecord, uint64_t ALayout)
{
  if (ARecord != 0 && ALayout != 0) FRecordLayouts[ARecord] = ALayout;
}

void TdxfReader::NoteLayoutOwner(uint64_t ALayout, uint64_t AOwner)
{
  if (ALayout != 0) FLayoutOwners[ALayout] = AOwner;
}

void TdxfReader::NoteBlockOwner(TkvDXFBlock* ABlock, uint64_t AOwner)
{
  if (!ABlock || AOwner == 0) return;
  auto holder = std::make_unique<TkvWeakTableItem>();
  holder->SetItem(ABlock);
  FBlockOwners.emplace_back(AOwner, std::move(holder));
}

void TdxfReader::NoteNoHandle(TkvDXFEntity* AObject, const UnicodeString& ARecord, const UnicodeString& AWhere,
                              const UnicodeString& AText)
{
  if (AObject) FNoHandles.push_back(TNoHandle{AObject, ARecord, AWhere, AText});
}

int32_t TdxfReader::IntValueIn(int32_t AMin, int32_t AMax, int32_t ADefault, bool AKeepsRecord)
{
  const int32_t value = IntValue();
  if (value >= AMin && value <= AMax) return value;
  // A value the tokenizer could not take at all was noted as such already.
  if (!FValueBadNoted) NoteBeyondRange(Position(), FCode, value, AMin, AMax, ADefault, AKeepsRecord);
  return ADefault;
}

bool TdxfReader::SwitchValue() { return IntValueIn(0, 1, 1, true) != 0; }

void TdxfReader::SettleBadValues(const UnicodeString& ARecord, bool ALeftOut)
{
  if (FPendingBad.empty()) return;
  if (ALeftOut) ++FBadRecordsLeftOut;
  for (const TPendingBad& bad : FPendingBad) {
    if (FBadValuesShown >= MaxBadValuesShown) {
      ++FBadValuesMore;
      // The record's kind: its label up to its handle ("LINE 2F", "the HEADER section").
      ++FBadValuesMoreKinds[ARecord.starts_with(u"the ") ? ARecord : ARecord.substr(0, ARecord.find(u' '))];
      continue;
    }
    ++FBadValuesShown;
    UnicodeString why;
    UnicodeString kept = u": read as " + bad.ReadAs + u" in " + ARecord;
    switch (bad.Bad) {
      case bvNotFinite: why = u"is no finite number"; break;
      case bvBeyondField: why = u"does not fit " + (bad.Field.empty() ? UnicodeString(u"its field") : bad.Field); break;
      case bvNoHandle: why = u"is no hexadecimal handle"; break;
      case bvNoHexData:
        why = u"is no hexadecimal data";
        kept = u": the data of " + ARecord + u" was kept up to it";
        break;
      case bvZeroByte:
      case bvControlCharacter:
        why = bad.Bad == bvZeroByte ? u"holds a zero byte, which no text DXF holds"
                                    : u"holds a control character, which no text DXF holds";
        kept = u": kept as read in " + ARecord;
        break;
      case bvNoY:
      case bvNoX: {
        // The coordinate the point lacks, by the code of the one given.
        const int32_t x = bad.Bad == bvNoY ? bad.Code : bad.Code - 10;
        why = bad.Bad == bvNoY ? u"has no Y (group " + IntToStr(x + 10) + u") after it"
                               : u"has no X (group " + IntToStr(x) + u") before it";
        kept = u": read with " + UnicodeString(bad.Bad == bvNoY ? u"Y" : u"X") + u" 0 in " + ARecord;
        break;
      }
      case bvNoXY:
        why = u"has no X or Y (groups " + IntToStr(bad.Code - 20) + u" and " + IntToStr(bad.Code - 10) + u") with it";
        kept = u": read with X and Y 0 in " + ARecord;
        break;
      default: why = u"is no number"; break;
    }
    AddWarning(u"the value \"" + bad.Text + u"\" of group " + IntToStr(bad.Code) + u" " + bad.Where + u" " + why +
               (ALeftOut ? u": the " + ARecord + u" it stands in was left out" : kept));
  }
  FPendingBad.clear();
}

void TdxfReader::AddClosingWarnings()
{
  SettleBadValues(u"the file", false);
  if (FDecimalCommas.Count > 0) {
    UnicodeString read = FDecimalCommas.Text;
    std::replace(read.begin(), read.end(), u',', u'.');
    const int more = FDecimalCommas.Count - 1;
    AddWarning(u"the number \"" + FDecimalCommas.Text + u"\" " + FDecimalCommas.Where +
               u" holds a decimal comma, which no DXF number holds: it was read as \"" + read + u"\"" +
               (more == 0 ? UnicodeString()
                          : u"; " + IntToStr(more) + (more == 1 ? u" more number holds one" : u" more numbers hold one") +
                                u", read with a decimal point alike"));
  }
  if (FNotUtf8.Count > 0) {
    const int more = FNotUtf8.Count - 1;
    AddWarning(u"the text \"" + FNotUtf8.Text + u"\" " + FNotUtf8.Where +
               (FNotUtf8Record.empty() ? UnicodeString() : u" (in " + FNotUtf8Record + u")") +
               u" is no UTF-8, which a DXF file of R2007 or later holds: what is none was read as U+FFFD" +
               (more == 0 ? UnicodeString()
                          : u"; so was that of " + IntToStr(more) + (more == 1 ? u" more text" : u" more texts")));
  }
  if (FUnnamedLayers.Count > 0) {
    const int more = FUnnamedLayers.Count - 1;
    AddWarning(u"the " + FUnnamedLayers.Text + u" names a layer without a name (group 8 " + FUnnamedLayers.Where +
               u"), which the file does not have: it was put on layer '0'" +
               (more == 0 ? UnicodeString()
                          : u"; so " + (more == 1 ? UnicodeString(u"was 1 more entity") :
                                                    u"were " + IntToStr(more) + u" more entities")));
  }
  if (FStylesWithoutFont.Count > 0) {
    const int more = FStylesWithoutFont.Count - 1;
    AddWarning(u"the text style \"" + EscapeForMessage(FStylesWithoutFont.Text, 64) +
               u"\" names neither a font file nor a TrueType face: it was given the default font " +
               LibrarySettings().DefaultSHXFont +
               (more == 0 ? UnicodeString()
                          : u"; so " + (more == 1 ? UnicodeString(u"was 1 more text style") :
                                                    u"were " + IntToStr(more) + u" more text styles")));
  }
  if (FBadValuesMore > 0) {
    UnicodeString kinds;
    for (const auto& [kind, count] : FBadValuesMoreKinds)
      kinds += (kinds.empty() ? u"" : u", ") + IntToStr(count) + u" in " + EscapeForMessage(kind, 64);
    AddWarning(IntToStr(FBadValuesMore) + u" more values are no numbers, do not fit their fields or hold control "
               u"characters (" + kinds + u"): " + IntToStr(FBadRecordsLeftOut) + u" drawing entities holding such "
               u"values were left out, the other records read them as 0, their defaults or as they stand");
  }
  // Records outside any section, by name (the first few names).
  constexpr size_t MaxNamesShown = 10;
  for (size_t i = 0; i < FOutsideSections.size() && i < MaxNamesShown; ++i) {
    const auto& [name, count] = FOutsideSections[i];
    const UnicodeString shown =
        name.empty() ? UnicodeString(u"without a name") : u"named '" + EscapeForMessage(name, 64) + u"'";
    AddWarning(count == 1 ? u"a record " + shown + u" stands outside any section: it was left out"
                          : IntToStr(count) + u" records " + shown + u" stand outside any section: they were left out");
  }
  if (FOutsideSections.size() > MaxNamesShown)
    AddWarning(IntToStr(FOutsideSections.size() - MaxNamesShown) +
               u" more names of records that stand outside any section: they were left out");
  // Block names no block answers (the arrow blocks the dimension styles name are made by now).
  AddNamesThatNameNothing(true);
  if (CutShort()) {
    // Where the data ends tells a file cut short from the same file cut elsewhere.
    const int64_t end = IsBinary() ? BinaryDXFSentinelSize + (FLimit - FStart) : FLine;
    UnicodeString cut = u"the file ends " + WhereAt(end) + u", before its EOF";
    if (!FCutSection.empty()) cut += u", inside its " + EscapeForMessage(UpperCase(FCutSection), 64) + u" section";
    cut += u": it is probably cut short";
    if (!FCutRecord.empty())
      cut += u"; the " + EscapeForMessage(UpperCase(FCutRecord), 64) + u" it ends in was left out";
    FWarnings.insert(FWarnings.begin(), cut);
  }
}

void TdxfReader::AddNamesThatNameNothing(bool ABlocks)
{
  for (const auto& [key, askers] : FNameAskers) {
    const auto& [section, name] = key;
    if ((section == csBlockRecords) != ABlocks) continue;
    // The standard entries the document makes, and the text styles of a file without a STYLE table (the document
    // makes those it names), are none of this. A line type a file names without an LTYPE table is lost as one its
    // table lacks: the entity draws by layer.
    TNameLinks& links = section == csLTypes    ? FLTypeLinks
                        : section == csStyles    ? FStyleLinks
                        : section == csDimStyles ? FDimStyleLinks
                                                 : FBlockLinks;
    const UnicodeString shown = links[name] ? links[name]->GetName() : name;
    const TkvDXFGroup* table = FConverter->GetSection(static_cast<TConvSection>(section));
    if (table && table->FindEntByName(shown)) continue;
    const bool tableRead = FTablesRead.contains(section);
    if (!ABlocks && ((section == csStyles && !tableRead) || name == u"BYLAYER" || name == u"BYBLOCK" ||
                     name == u"CONTINUOUS" || name == u"STANDARD"))
      continue;
    // Files before R11 hold no dimension styles: the style a dimension names there is one no such file can give.
    if (section == csDimStyles && !tableRead && Version() < acR11) continue;
    UnicodeString who;
    int total = 0;
    for (size_t i = 0; i < askers.size(); ++i) {
      who += i == 0 ? u"" : i + 1 == askers.size() ? u" and " : u", ";
      who += CountedKind(askers[i].first, askers[i].second);
      total += askers[i].second;
    }
    const UnicodeString what = section == csLTypes      ? u"line type '"
                               : section == csStyles    ? u"text style '"
                               : section == csDimStyles ? u"dimension style '"
                                                        : u"block '";
    const auto tableHolds = [tableRead](const char16_t* ATable) {
      return tableRead ? u"the file's " + UnicodeString(ATable) + u" table does not hold"
                       : u"the file does not define: it holds no " + UnicodeString(ATable) + u" table";
    };
    const UnicodeString holder = section == csLTypes      ? tableHolds(u"LTYPE")
                                 : section == csStyles    ? UnicodeString(u"the file's STYLE table does not hold")
                                 : section == csDimStyles ? tableHolds(u"DIMSTYLE") + u" (read as STANDARD)"
                                                          : UnicodeString(u"the file does not hold");
    AddWarning(who + (total == 1 ? u" names " : u" name ") + what + EscapeForMessage(shown, 64) + u"', which " +
               holder);
  }
}

TkvDXFEntity* TdxfReader::Asked(TConvSection ASection, const UnicodeString& AName, TkvDXFEntity* AFound)
{
  // A name not found yet may name an entry further on; the record that asked is reported if none answers it.
  if (AName.empty() || !IsLinkObject(AFound)) return AFound;
  const UnicodeString kind = FCurrentRecord.empty() ? UnicodeString(u"record") : FCurrentRecord;
  auto& askers = FNameAskers[{ASection, UpperCase(AName)}];
  const auto it = std::find_if(askers.begin(), askers.end(), [&kind](const auto& A) { return A.first == kind; });
  if (it != askers.end())
    ++it->second;
  else
    askers.emplace_back(kind, 1);
  return AFound;
}

UnicodeString TdxfReader::ClassName(int32_t ANumber, const UnicodeString& ADefault) const
{
  if (ANumber < 500 || size_t(ANumber - 500) >= FClassNames.size() || FClassNames[size_t(ANumber - 500)].empty())
    return ADefault;
  return FClassNames[size_t(ANumber - 500)];
}

UnicodeString TdxfReader::FileInfo() const { return FFileInfo.empty() ? UnicodeString() : FFileInfo.back(); }

TkvDXFVport* TdxfReader::GetActiveVPort() const
{
  return FActiveVPort ? EntityAs<TkvDXFVport>(FActiveVPort->GetItem()) : nullptr;
}

void TdxfReader::SetActiveVPort(TkvDXFVport* AValue)
{
  if (!FActiveVPort) FActiveVPort = std::make_unique<TkvWeakTableItem>();
  FActiveVPort->SetItem(AValue);
}

TkvDXFStyle* TdxfReader::StyleByFont(const UnicodeString& AFont) const
{
  const auto it = FStylesByFont.find(UpperCase(AFont));
  return it == FStylesByFont.end() ? nullptr : EntityAs<TkvDXFStyle>(it->second->GetItem());
}

void TdxfReader::FillStylesByFont()
{
  const TkvDXFGroup* styles = FConverter->GetSection(csStyles);
  if (!styles) return;
  for (TkvDXFEntity* child : *styles) {
    auto* style = EntityAs<TkvDXFStyle>(child);
    if (!style) continue;
    for (const UnicodeString& font : {style->GetPrimaryFont(), style->GetFontName()}) {
      if (font.empty()) continue;
      auto& item = FStylesByFont[UpperCase(font)];
      if (item) continue;  // the first style of a font stays
      item = std::make_unique<TkvWeakTableItem>();
      item->SetItem(style);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// References.

TkvDXFEntity* TdxfReader::NameLookup(TConvSection ASection, bool AOnlyWithEntries, const UnicodeString& AName,
                                     TNameLinks& ALinks)
{
  if (const TkvDXFGroup* table = FConverter->GetSection(ASection); table && (!AOnlyWithEntries || table->GetCount() > 0))
    if (TkvDXFEntity* found = table->FindEntByName(AName)) return found;
  TObjectPtr<TkvLinkObject>& link = ALinks[UpperCase(AName)];
  if (!link) link.reset(new TkvLinkObject(AName));
  return link.get();
}

void TdxfHandleIndex::Reset(const TkvDXFEntity* AContainer)
{
  FContainer = AContainer;
  FIndexed = 0;
  FLastIndexed = nullptr;
  FPositions.clear();
}

TkvDXFEntity* TdxfHandleIndex::Find(const TkvDXFEntity* AContainer, uint64_t AHandle)
{
  if (!AContainer || AHandle == 0) return nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    const int count = AContainer->GetCount();
    if (AContainer != FContainer || count < FIndexed ||
        (FIndexed > 0 && AContainer->GetEntity(FIndexed - 1) != FLastIndexed))
      Reset(AContainer);
    for (; FIndexed < count; ++FIndexed) {
      const TkvDXFEntity* child = AContainer->GetEntity(FIndexed);
      FLastIndexed = child;
      if (child && child->GetHandle() != 0) FPositions[child->GetHandle()] = FIndexed;
    }
    const auto it = FPositions.find(AHandle);
    if (it == FPositions.end()) return nullptr;
    if (TkvDXFEntity* child = AContainer->GetEntity(it->second); child && child->GetHandle() == AHandle) return child;
    Reset(AContainer);
  }
  return nullptr;
}

TkvDXFEntity* TdxfReader::IndexedChild(const TkvDXFEntity* AContainer, uint64_t AHandle)
{
  return AContainer ? FHandleIndexes[AContainer].Find(AContainer, AHandle) : nullptr;
}

TkvDXFEntity* TdxfReader::BlockRecordByHandle(uint64_t AHandle)
{
  return IndexedChild(FConverter->GetSection(csBlockRecords), AHandle);
}

TkvDXFEntity* TdxfReader::HandleLookup(TkvDXFEntity* AContainer, uint64_t AHandle, THandleLinks& ALinks)
{
  if (AHandle == 0) return nullptr;
  if (TkvDXFEntity* found = IndexedChild(AContainer, AHandle)) return found;
  TObjectPtr<TkvLinkObject>& link = ALinks[AHandle];
  if (!link) link.reset(new TkvLinkObject(lodtHandle, AHandle));
  return link.get();
}

TkvDXFEntity* TdxfReader::GetLayers(const UnicodeString& AName)
{
  // A layer that its table does not list is no damage: writers leave the table to the layers they give settings, and
  // a reader makes the others as they are named.
  return NameLookup(csLayers, true, AName.empty() ? UnicodeString(u"0") : AName, FLayerLinks);
}

TkvDXFEntity* TdxfReader::GetUnnamedLayer(const UnicodeString& ARecord, int64_t APosition)
{
  if (const TkvDXFGroup* layers = FConverter->GetSection(csLayers))
    if (TkvDXFEntity* unnamed = layers->FindEntByName(UnicodeString())) return unnamed;
  FUnnamedLayers.Note(WhereAt(APosition), ARecord);
  return GetLayers(u"0");
}

TkvDXFEntity* TdxfReader::GetLTypes(const UnicodeString& AName)
{
  return Asked(csLTypes, AName,
               NameLookup(csLTypes, true, AName.empty() ? UnicodeString(u"BYLAYER") : AName, FLTypeLinks));
}

TkvDXFEntity* TdxfReader::GetStyles(const UnicodeString& AName)
{
  return Asked(csStyles, AName,
               NameLookup(csStyles, true, AName.empty() ? UnicodeString(u"STANDARD") : AName, FStyleLinks));
}

TkvDXFEntity* TdxfReader::GetDimStyles(const UnicodeString& AName)
{
  return NameLookup(csDimStyles, true, AName, FDimStyleLinks);
}

TkvDXFEntity* TdxfReader::GetNamedDimStyle(const UnicodeString& AName)
{
  return Asked(csDimStyles, AName, GetDimStyles(AName));
}

TkvDXFEntity* TdxfReader::GetMStyles(const UnicodeString& AName)
{
  return NameLookup(csMLineStyles, true, AName.empty() ? UnicodeString(u"STANDARD") : AName, FMStyleLinks);
}

TkvDXFEntity* TdxfReader::GetBlockRecords(const UnicodeString& AName)
{
  return NameLookup(csBlockRecords, false, AName, FBlockLinks);
}

TkvDXFEntity* TdxfReader::GetInsertedBlock(const UnicodeString& AName)
{
  return Asked(csBlockRecords, AName, GetBlockRecords(AName));
}

TkvDXFEntity* TdxfReader::GetHStyles(uint64_t AHandle)
{
  return HandleLookup(FConverter->GetSection(csStyles), AHandle, FStyleHLinks);
}

TkvDXFEntity* TdxfReader::GetHBlockRecords(uint64_t AHandle)
{
  return HandleLookup(FConverter->GetSection(csBlockRecords), AHandle, FBlockRecordHLinks);
}

TkvDXFEntity* TdxfReader::GetMHStyles(uint64_t AHandle)
{
  return HandleLookup(FConverter->GetSection(csMLineStyles), AHandle, FMStyleHLinks);
}

TkvDXFEntity* TdxfReader::GetHTableStyles(uint64_t AHandle)
{
  return HandleLookup(FConverter->GetSection(csTableStyles), AHandle, FTableStyleHLinks);
}

TkvDXFEntity* TdxfReader::GetHImageDefs(uint64_t AHandle)
{
  return HandleLookup(FConverter->GetSection(csImageDefs), AHandle, FImageDefsHLinks);
}

TkvDXFEntity* TdxfReader::GetHDictionary(uint64_t AHandle)
{
  return HandleLookup(FConverter->GetSection(csObjects), AHandle, FDictHLinks);
}

TkvDXFEntity* TdxfReader::GetHFields(uint64_t AHandle)
{
  TkvDXFEntity* fields = nullptr;
  if (TkvDXFGroup* objects = FConverter->GetSection(csObjects)) fields = objects->FindEntByName(u"FIELDLIST");
  return HandleLookup(fields, AHandle, FFieldsHLinks);
}

std::vector<UnicodeString> TdxfReader::DimStyleLinkNames() const
{
  std::vector<UnicodeString> names;
  names.reserve(FDimStyleLinks.size());
  for (const auto& [name, link] : FDimStyleLinks) names.push_back(name);
  return names;
}

// ---------------------------------------------------------------------------------------------------------------
// Counts and binary values.

uint64_t TdxfReader::BytesLeft() const
{
  return FPos && FLimit && FLimit > FPos ? static_cast<uint64_t>(FLimit - FPos) : 0;
}

void TdxfReader::CheckCount(int64_t ACount, uint32_t AMinBytes)
{
  if (ACount <= 0) return;
  const uint64_t need = static_cast<uint64_t>(ACount) * std::max<uint32_t>(AMinBytes, 1);
  if (need / std::max<uint32_t>(AMinBytes, 1) != static_cast<uint64_t>(ACount) || need > BytesLeft())
    RaiseReadError(u"A count of " + IntToStr(ACount) + u" items is more than the rest of the file holds");
}

void TdxfReader::AppendHexBytes(AnsiString& AOut)
{
  const std::string_view text = Value();
  const size_t start = AOut.size();
  AOut.resize(start + text.size() / 2);
  char* out = AOut.data() + start;
  bool whole = text.size() % 2 == 0;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = HexDigitValue(static_cast<uint8_t>(text[i]));
    const int low = HexDigitValue(static_cast<uint8_t>(text[i + 1]));
    if (high < 0 || low < 0) {
      whole = false;
      break;
    }
    *out++ = static_cast<char>(high * 16 + low);
  }
  AOut.resize(size_t(out - AOut.data()));
  if (!whole) NoteCurrentBadValue(bvNoHexData);
}

// ---------------------------------------------------------------------------------------------------------------
// What the post-read steps finish.

void TdxfReader::NoteObject(TkvDXFEntity* AObject)
{
  if (!AObject) return;
  const uint64_t handle = AObject->GetHandle();
  if (handle != 0) FObjectsByHandle.emplace(handle, AObject);
  if (!EntityAs<TkvDXFDictionary>(AObject) || handle == 0) return;
  auto& entries = FDictionaryEntries[handle];
  for (int i = 0; i < AObject->GetCount(); ++i)
    if (TkvDXFEntity* entry = AObject->GetEntity(i); entry && entry->GetHandle() != 0)
      entries.emplace(entry->GetHandle(), TEntryRef{entry, i});
}

TkvDXFEntity* TdxfReader::ObjectByHandle(uint64_t AHandle) const
{
  const auto it = FObjectsByHandle.find(AHandle);
  return it == FObjectsByHandle.end() ? nullptr : it->second;
}

TkvDXFEntity* TdxfReader::DictionaryEntry(uint64_t ADictionary, uint64_t AEntryHandle, int& AIndex) const
{
  AIndex = -1;
  const auto dict = FDictionaryEntries.find(ADictionary);
  if (dict == FDictionaryEntries.end()) return nullptr;
  const auto entry = dict->second.find(AEntryHandle);
  if (entry == dict->second.end()) return nullptr;
  AIndex = entry->second.Index;
  return entry->second.Entry;
}

void TdxfReader::ForgetDictionaryEntry(uint64_t ADictionary, uint64_t AEntryHandle)
{
  if (const auto dict = FDictionaryEntries.find(ADictionary); dict != FDictionaryEntries.end())
    dict->second.erase(AEntryHandle);
}

void TdxfReader::AddDimAssoc(uint64_t ADimension, uint64_t AObject) { FDimAssocs.emplace_back(ADimension, AObject); }

void TdxfReader::NoteAnnotationLink(const UnicodeString& ARecord, uint64_t AHandle)
{
  if (AHandle != 0) FAnnotationLinks.emplace_back(ARecord, AHandle);
}

void TdxfReader::AddPlotStyleDictionary(uint64_t AHandle, std::vector<std::pair<UnicodeString, uint64_t>> AEntries,
                                        uint64_t ADefault)
{
  if (AHandle != 0) FPlotStyleDictionaries[AHandle] = TPlotStyleDictionary{std::move(AEntries), ADefault};
}

void TdxfReader::AddLayerPlotStyle(uint64_t ALayer, uint64_t AHandle)
{
  if (ALayer != 0 && AHandle != 0) FLayerPlotStyles[ALayer] = AHandle;
}

void TdxfReader::AddCellField(TkvDXFEntity* ATable, int ACol, int ARow, uint64_t AField)
{
  auto table = std::make_unique<TkvWeakTableItem>();
  table->SetItem(ATable);
  FCellFields.push_back(TCellField{std::move(table), ACol, ARow, AField});
}

void TdxfReader::AddPendingFrozenLayer(TkvDXFEntity* AViewport, int AIndex, TkvDXFEntity* ALayer)
{
  TFrozenLayer pending{std::make_unique<TkvWeakTableItem>(), std::make_unique<TkvWeakTableItem>(), AIndex};
  pending.Viewport->SetItem(AViewport);
  pending.Layer->SetItem(ALayer);
  FFrozenLayers.push_back(std::move(pending));
}

const TkvDXFEntity*& TdxfReader::HandleHolder(uint64_t AHandle)
{
  // Handles are dense in most files: those below a bound that grows with the claims go to a table indexed by handle,
  // the others (and any that went there first) to a map.
  if (!FSparseHolders.empty())
    if (const auto it = FSparseHolders.find(AHandle); it != FSparseHolders.end()) return it->second;
  if (AHandle < FDenseHolders.size()) return FDenseHolders[AHandle];
  const uint64_t bound = 4 * static_cast<uint64_t>(FHandleClaims) + 65536;
  if (AHandle < bound) {
    FDenseHolders.resize(std::min<uint64_t>(bound, std::max<uint64_t>(AHandle + 1, 2 * FDenseHolders.size())), nullptr);
    return FDenseHolders[AHandle];
  }
  return FSparseHolders[AHandle];
}

void TdxfReader::ClaimHandle(TkvDXFEntity* AObject, const TdxfObject& ARecord)
{
  const uint64_t handle = AObject ? AObject->GetHandle() : 0;
  if (handle == 0) return;
  ++FHandleClaims;
  const TkvDXFEntity*& holder = HandleHolder(handle);
  if (!holder) {
    holder = AObject;
  } else {
    // Each object claims its handle once: a holder at this object's own address is a record freed since (it was not
    // kept) whose memory the allocator gave to this one, so the handle is given twice all the same.
    FHandleDuplicates.emplace_back(AObject, handle);
    FHandleDuplicateRecords.push_back(ARecord.RecordLabel());
  }
}

void TdxfReader::GiveDuplicatesHandles()
{
  if (!FNoHandles.empty()) {
    // A record whose handle is empty or no hexadecimal number is whole all the same: its object keeps everything it
    // holds under a handle of its own (the one generated for it, when the document gave it one).
    TkvMapEntities* map = FConverter->MapEntities();
    std::vector<bool> alive;
    alive.reserve(FNoHandles.size());
    for (const TNoHandle& record : FNoHandles) alive.push_back(map->Reaches(record.Object));
    constexpr int MaxShown = 10;
    int given = 0;
    for (size_t i = 0; i < FNoHandles.size(); ++i) {
      if (!alive[i]) continue;
      auto* object = const_cast<TkvDXFEntity*>(FNoHandles[i].Object);
      uint64_t handle = object->GetHandle();
      if (handle == 0) {
        FConverter->EnsureHandle(handle);
        map->GiveHandle(object, handle);
      }
      if (++given <= MaxShown)
        AddWarning(u"the " + FNoHandles[i].Record + u" " + FNoHandles[i].Where + u" gives itself the handle \"" +
                   FNoHandles[i].Text + u"\", which is no hexadecimal handle: it took the handle " +
                   IntToHex(handle, 1) + u" instead");
    }
    if (given > MaxShown)
      AddWarning(IntToStr(given - MaxShown) +
                 u" more records give themselves a handle that is no hexadecimal handle: each took one of its own");
    std::vector<TNoHandle>().swap(FNoHandles);
  }
  if (!FHandleDuplicates.empty()) {
    // Which objects are still in the document is asked before any handle changes (the pointers of objects freed
    // since are only compared, never followed).
    TkvMapEntities* map = FConverter->MapEntities();
    std::vector<bool> alive;
    alive.reserve(FHandleDuplicates.size());
    std::unordered_map<uint64_t, bool> holderAlive;
    for (const auto& [object, handle] : FHandleDuplicates) {
      alive.push_back(map->Reaches(object));
      if (!holderAlive.contains(handle)) {
        const TkvDXFEntity* holder = HandleHolder(handle);
        holderAlive[handle] = map->Reaches(holder) && holder->GetHandle() == handle;
      }
    }
    // A handle given twice is damage (one of the two handles, or references to it, may be changed): each record that
    // takes a handle of its own is named, the first few by themselves.
    constexpr int MaxShown = 10;
    int renamed = 0;
    for (size_t i = 0; i < FHandleDuplicates.size(); ++i) {
      const auto& [object, handle] = FHandleDuplicates[i];
      if (!alive[i] || object->GetHandle() != handle) continue;
      const TkvDXFEntity*& holder = HandleHolder(handle);
      bool& held = holderAlive[handle];
      if (held && holder != object) {
        uint64_t fresh = 0;
        FConverter->EnsureHandle(fresh);
        map->GiveHandle(object, fresh);
        if (++renamed <= MaxShown)
          AddWarning(u"the " + FHandleDuplicateRecords[i] +
                     u" gives itself the handle of a record before it: it took the handle " + IntToHex(fresh, 1) +
                     u" instead");
      } else {
        // The first holder left the document: this one holds the handle now, for the duplicates after it. The file
        // gave the handle twice all the same (the damaged one may be this record's).
        holder = object;
        held = true;
        if (++renamed <= MaxShown)
          AddWarning(u"the " + FHandleDuplicateRecords[i] +
                     u" gives itself the handle of a record before it, which the drawing does not keep: it keeps the "
                     u"handle");
      }
    }
    if (renamed > MaxShown)
      AddWarning(IntToStr(renamed - MaxShown) + u" more records give themselves the handle of a record before them");
  }
  std::vector<const TkvDXFEntity*>().swap(FDenseHolders);
  FSparseHolders.clear();
  FHandleDuplicates.clear();
  FHandleDuplicateRecords.clear();
  FHandleClaims = 0;
}

void TdxfReader::ApplyPendingFrozenLayers()
{
  for (const TFrozenLayer& pending : FFrozenLayers) {
    auto* viewport = EntityAs<TkvDXFViewport>(pending.Viewport->GetItem());
    const TkvDXFEntity* layer = pending.Layer->GetItem();
    if (!viewport || !layer || layer->GetHandle() == 0 || pending.Index >= viewport->FrozenLayers().Count()) continue;
    viewport->FrozenLayers().SetItem(pending.Index, static_cast<int64_t>(layer->GetHandle()));
  }
  FFrozenLayers.clear();
}
