// The writer's life, the write body and its order, the objects the writer makes up, handle lookups and the frame of
// an object record.
//
// The body, in order:
//  1. progress 0 %;
//  2. the created objects: the APPID, UCS, VIEW and VIEWPORT ENTITY HEADER control objects, the twelve dictionaries,
//     "Layout1" when the drawing has no paper layout, the viewport entity headers (PrepareCreatedElements);
//  3. the time stamps: now, its milliseconds raised to at least 2, is the update time; 2 ms earlier the creation;
//  4. the classes section and its 512 zero bytes (which registers the SCALE and DICTIONARYVAR objects);
//  5. progress 10 %; the object records (WriteDWGObjects);
//  6. the fourteen handles of the second file header, then the handle seed (the next free handle);
//  7. progress 70 %; a placeholder file header of 97 bytes; progress 80 %; the auxiliary header;
//  8. the preview, at file offset 97 + the auxiliary header's size;
//  9. the header variables (WriteDWGHeaderVariables);
// 10. the object map, its locations shifted by the file offset of the objects (sections 6, 5, 7, 0, 1 before them);
// 11. section 3, the template; progress 90 %; the locators (record 4 at address 0);
// 12. the second file header; record 4 gets the template's address; the complete file header;
// 13. progress 95 %; the sections copied in the order 6, 5, 7, 0, 1, 8, 2, 3, 9, 4; progress 100 %.
#include "dwg-write/CADtoDWG.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <unordered_set>

#include "document/DXFConv.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionDWG.h"
#include "foundation/kvFunctionText.h"
#include "picture/CADImage.h"
#include "platform/CodePages.h"
#include "platform/ShellFolders.h"

const std::array<const char16_t*, 12> kvDWGDictionaryNames = {
    u"DICTIONARY (NAMED OBJECTS)", u"ACAD_GROUP",        u"ACAD_MATERIAL",     u"ACAD_MLINESTYLE",
    u"ACAD_LAYOUT",                u"ACAD_SCALELIST",    u"AcDbVariableDictionary", u"ACAD_MLEADERSTYLE",
    u"ACAD_WIPEOUT_VARS",          u"DWGPROPS",          u"ACAD_IMAGE_DICT",   u"ACAD_IMAGE_VARS"};

namespace {

// The file order of the section streams.
constexpr std::array<int, 10> kFileOrder = {dsFileHeader, dsAuxHeader, dsPreview, dsHeaderVars, dsClasses,
                                            dsObjects,    dsObjectMap, dsSection3, dsSecondHeader, dsTemplate};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Life.

TkvCADtoDWG::TkvCADtoDWG(TkvCADImage* APicture) : TkvCADDirectExport(APicture)
{
  FClasses.SetSorted(true);
  FClasses.SetDuplicates(plat::dupError);
  FObjectsMap.SetFindBeforeAdd(false);
  FCreatedElements.SetFindBeforeAdd(true);
  SetSpillObjectsBeyond(DWGSpillObjectsBytes);
  // The base constructor ran the base's defaults only; the scale list and the variables are this writer's.
  InitDefaults();
  ComputeCodePages();
}

TkvCADtoDWG::~TkvCADtoDWG()
{
  // The reset step runs here too: what the last save left in the document is taken back. A destructor must not
  // raise, and nothing in the reset step is expected to.
  try {
    ResetExportData();
  } catch (...) {
  }
}

void TkvCADtoDWG::SetVersion(TkvDWGVersion AValue)
{
  if (AValue != acR2000) throw EDWGUnsupportedExportVersion(u"Unsuported version");
  FVersion = AValue;
}

void TkvCADtoDWG::RaiseError(const UnicodeString& AMessage) const { throw EDWGExportError(AMessage); }

int TkvCADtoDWG::LineWeightToCode(bool AFlag, double AWeight) const
{
  return AFlag ? LineWeightMMToIndex(AWeight) : LineWeightMMToCode(AWeight);
}

void TkvCADtoDWG::ComputeCodePages()
{
  const TkvDXFConverter* document = GetConverter();
  const int headerCodePage = document ? document->GetCodePage() : 0;
  FDWGCodePage = static_cast<uint16_t>(CodePageToDWGCodePage(headerCodePage, true));
  FCodePage = DWGCodePageToCodePage(FDWGCodePage, plat::AnsiCodePage());
  if (FCodePage == 0) FCodePage = plat::AnsiCodePage();
}

void TkvCADtoDWG::InitDefaults()
{
  TkvCADDirectExport::InitDefaults();
  FScalesDictionary.clear();
  FVariableDictionary.clear();
  auto add = [this](const UnicodeString& AName, const UnicodeString& AText, double APaper, double ADrawing) {
    FScalesDictionary.push_back(TkvDWGScale{AName, AText, APaper, ADrawing, false});
  };
  int number = 0;
  // The names run A0 .. A9, B0 .. B9, C0 .. C9, D0 ...
  auto nextName = [&number]() {
    const int n = number++;
    return UnicodeString(1, static_cast<char16_t>(u'A' + n / 10)) + static_cast<char16_t>(u'0' + n % 10);
  };
  for (const TkvStandardScale& scale : StandardAnnotationScales())
    add(nextName(), scale.Name, scale.PaperUnits, scale.DrawingUnits);
  FScalesDictionary.front().UnitScale = true;
  // The drawing's variables (its settings: the current annotation scale, the associativity of new dimensions ...) as
  // it gives them, then those of the three the authoring program's files always hold that it lacks.
  if (const TkvDXFEntity* variables = ObjectsEntry(u"AcDbVariableDictionary"))
    for (int i = 0; i < variables->GetCount(); ++i)
      if (const auto* variable = EntityAs<TkvDXFDictionaryVar>(variables->GetEntity(i)))
        FVariableDictionary.emplace_back(variable->GetName(), variable->GetValue());
  // (DIMASSOC and HIDETEXT are the header's where a later release's header gives them.)
  const TkvDXFConverter* document = GetConverter();
  for (const auto& standard : {std::pair{u"CANNOSCALE", u"1:1"}, std::pair{u"DIMASSOC", u"2"},
                                std::pair{u"HIDETEXT", u"1"}})
    if (std::none_of(FVariableDictionary.begin(), FVariableDictionary.end(),
                     [&standard](const auto& AVariable) { return SameText(AVariable.first, standard.first); })) {
      const TkvHeaderVariable* given =
          document ? document->HeaderVariables().Find(u"$" + UnicodeString(standard.first)) : nullptr;
      FVariableDictionary.emplace_back(standard.first, given && !given->Values.empty()
                                                           ? IntToStr(Round(given->Values[0].AsNumber()))
                                                           : UnicodeString(standard.second));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The reset step.

void TkvCADtoDWG::FreePlaceholders()
{
  // An object registered twice (in both registries, or under two handles) is freed once.
  std::unordered_set<TObject*> placeholders;
  for (TkvDWGCreatedElements* registry : {&FObjectsMap, &FCreatedElements}) {
    for (int i = 0; i < registry->Count(); ++i)
      if (TObject* obj = registry->GetElement(i).Obj) placeholders.insert(obj);
    registry->Clear();
  }
  for (TObject* obj : placeholders) obj->Free();
}

void TkvCADtoDWG::ResetExportData()
{
  TkvCADDirectExport::ResetExportData();
  for (TkvDWGSectionBytes& section : FSections) section.clear();
  FClasses.Clear();
  FreePlaceholders();
  FModelSpaceHandle = FPaperSpaceHandle = 0;
  FACADXDataAppID = FXDataAppID = 0;
  FXRecordTrees.clear();
  FXRecordHandleBits.clear();
  FWrittenHandles.clear();
  FCreatedEndBlk.Clear();
  FCreatedSeqEnd.Clear();
  FWrittenImageDefs.clear();
  FImageDefsToWrite.clear();
  FPlacedInserts.clear();
  for (TkvDXFEntity* entity : FEntitiesWithAddedHandles) entity->SetHandle(0);
  FEntitiesWithAddedHandles.clear();
  if (FAddedViewPort) {
    if (FAddedViewPortBlock) FAddedViewPortBlock->RemoveEntity(FAddedViewPort);
    FreeObject(FAddedViewPort);
    FAddedViewPort = nullptr;
    FAddedViewPortBlock = nullptr;
  }
  FLocators = {};
  FTempPaperBlock.reset();
  FTempLayoutBlocks.clear();
  FLayoutBlockHandles.clear();
  FModelBlock = FPaperBlock = nullptr;
  FHeaderHandles = {};
  FHandSeed = 0;
}

void TkvCADtoDWG::AddEntityWithAddedHandle(TkvDXFEntity* AEntity)
{
  if (AEntity) FEntitiesWithAddedHandles.push_back(AEntity);
}

void TkvCADtoDWG::GiveSaveHandle(TkvDXFEntity* AEntity, bool ATakeBack)
{
  if (AEntity->GetHandle() != 0) return;
  AEntity->SetHandle(NextHandle());
  if (ATakeBack) AddEntityWithAddedHandle(AEntity);
}

// ---------------------------------------------------------------------------------------------------------------
// Sections.

TkvDWGSectionBytes::TkvDWGSectionBytes() = default;
TkvDWGSectionBytes::~TkvDWGSectionBytes() = default;

void TkvDWGSectionBytes::clear()
{
  FBlocks.clear();
  FSize = 0;
  FSpill.reset();
  FSpilled = 0;
  FSpillFailed = false;
}

void TkvDWGSectionBytes::append(std::span<const uint8_t> ABytes)
{
  // Blocks as large as the section so far, from 4 KB to 1 MB: a small section takes little, a large one few blocks.
  constexpr size_t kSmallest = size_t{4} << 10, kLargest = size_t{1} << 20;
  while (!ABytes.empty()) {
    if (FBlocks.empty() || FBlocks.back().size() == FBlocks.back().capacity()) {
      if (FSpillBeyond > 0 && FSize >= FSpillBeyond && !FSpillFailed) SpillFilledBlocks();
      FBlocks.emplace_back();
      FBlocks.back().reserve(std::clamp(FSize, kSmallest, kLargest));
    }
    std::vector<uint8_t>& block = FBlocks.back();
    const size_t n = std::min(ABytes.size(), block.capacity() - block.size());
    block.insert(block.end(), ABytes.begin(), ABytes.begin() + static_cast<std::ptrdiff_t>(n));
    ABytes = ABytes.subspan(n);
    FSize += n;
  }
}

void TkvDWGSectionBytes::SpillFilledBlocks()
{
  if (!FSpill) {
    auto file = std::make_unique<plat::AnonymousTempFile>();
    if (!file->Open(plat::LargeTempFolder())) {
      FSpillFailed = true;
      return;
    }
    FSpill = std::move(file);
  }
  // Every block is filled when a new one is due. A block the file does not take whole stays in memory, and with it
  // the blocks after it: the file holds a leading part of the section only.
  size_t written = 0;
  for (const std::vector<uint8_t>& block : FBlocks) {
    if (!FSpill->WriteAt(static_cast<int64_t>(FSpilled), block.data(), block.size())) {
      FSpillFailed = true;
      break;
    }
    FSpilled += block.size();
    ++written;
  }
  FBlocks.erase(FBlocks.begin(), FBlocks.begin() + static_cast<std::ptrdiff_t>(written));
}

void TkvDWGSectionBytes::ForEachSpilledPiece(const std::function<void(const uint8_t*, size_t)>& AWrite) const
{
  std::vector<uint8_t> piece(std::min(FSpilled, size_t{1} << 20));
  for (size_t at = 0; at < FSpilled;) {
    const size_t n = std::min(piece.size(), FSpilled - at);
    if (!FSpill || !FSpill->ReadAt(static_cast<int64_t>(at), piece.data(), n))
      throw EDWGExportError(u"A section of the DWG file could not be read back from its temporary file");
    AWrite(piece.data(), n);
    at += n;
  }
}

void TkvDWGSectionBytes::Overwrite(size_t AOffset, std::span<const uint8_t> ABytes)
{
  if (AOffset > FSize || ABytes.size() > FSize - AOffset)
    throw EDWGExportError(u"A section of the DWG file was overrun");
  if (AOffset < FSpilled) {
    const size_t n = std::min(ABytes.size(), FSpilled - AOffset);
    if (!FSpill || !FSpill->WriteAt(static_cast<int64_t>(AOffset), ABytes.data(), n))
      throw EDWGExportError(u"A section of the DWG file could not be written to its temporary file");
    ABytes = ABytes.subspan(n);
    AOffset += n;
  }
  size_t start = FSpilled;
  for (std::vector<uint8_t>& block : FBlocks) {
    if (ABytes.empty()) break;
    if (AOffset < start + block.size()) {
      const size_t at = AOffset - start, n = std::min(ABytes.size(), block.size() - at);
      std::copy_n(ABytes.begin(), n, block.begin() + static_cast<std::ptrdiff_t>(at));
      ABytes = ABytes.subspan(n);
      AOffset += n;
    }
    start += block.size();
  }
}

void TkvDWGSectionBytes::AppendZeros(size_t ACount)
{
  static constexpr uint8_t kZeros[256] = {};
  for (size_t n; ACount > 0; ACount -= n) {
    n = std::min(ACount, sizeof kZeros);
    append({kZeros, n});
  }
}

std::vector<uint8_t> TkvDWGSectionBytes::Contiguous() const
{
  std::vector<uint8_t> bytes;
  bytes.reserve(FSize);
  ForEachBlock([&bytes](const uint8_t* AData, size_t ASize) { bytes.insert(bytes.end(), AData, AData + ASize); });
  return bytes;
}

std::vector<uint8_t> TkvCADtoDWG::GetSectionData(int AIndex) const
{
  RaiseErrorIf(AIndex < 0 || AIndex > 9, u"The section number is invalid");
  return FSections[static_cast<size_t>(AIndex)].Contiguous();
}

void TkvCADtoDWG::WriteDWGSection(int AIndex, const TkvDWGBits& ABits, bool AClear,
                                  std::span<const uint8_t> AEndSentinel, std::span<const uint8_t> ABeginSentinel)
{
  RaiseErrorIf(AIndex < 0 || AIndex > 9, u"The section number is invalid");
  TkvDWGSectionBytes& section = FSections[static_cast<size_t>(AIndex)];
  if (AClear) section.clear();
  section.append(ABeginSentinel);
  section.append(ABits.Bytes());
  section.append(AEndSentinel);
}

void TkvCADtoDWG::CloseSizedSection(TkvDWGBits& ABits)
{
  ABits.GotoLastBit();
  while (ABits.GetCurBit() != 0) ABits.WriteBit(false);
  ABits.UpdateRL(0, static_cast<uint32_t>(ABits.GetSize() - 4));
  ABits.WriteCRC8(0xC0C1);
}

uint32_t TkvCADtoDWG::SectionOffset(int AIndex) const
{
  uint64_t offset = 0;
  for (int index : kFileOrder) {
    if (index == AIndex) break;
    offset += FSections[static_cast<size_t>(index)].size();
  }
  // Addresses in the file are 32-bit and the object map's location deltas signed 32-bit.
  RaiseErrorIf(offset > 0x7FFFFFFFu, u"The drawing is too large for a DWG file");
  return static_cast<uint32_t>(offset);
}

int TkvCADtoDWG::GetTypeCodeBitSize(uint16_t ATypeCode)
{
  TkvDWGBits scratch;
  return scratch.WriteOT(ATypeCode);
}

// ---------------------------------------------------------------------------------------------------------------
// The body.

TkvDateTime TkvCADtoDWG::CurrentDateTime() const
{
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const local_days day{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
  return TkvDateTime{day.time_since_epoch()} + hours{local.tm_hour} + minutes{local.tm_min} +
         std::chrono::seconds{local.tm_sec} + milliseconds{ms < 0 ? ms + 1000 : ms};
}

bool TkvCADtoDWG::HeaderVarsCrcIsZero() const
{
  // The CRC's two bytes stand before the end sentinel.
  const std::vector<uint8_t> bytes = FSections[dsHeaderVars].Contiguous();
  const size_t tail = kvDWGHeaderVarsEndSentinel.size() + 2;
  return bytes.size() >= tail && bytes[bytes.size() - tail] == 0 && bytes[bytes.size() - tail + 1] == 0;
}

void TkvCADtoDWG::WriteBody(plat::TStream& AStream)
{
  Progress(gfx::psStarting, 0);
  ComputeCodePages();
  PrepareCreatedElements();
  // The drawing's extents as the save starts (writing the layouts' blocks moves the picture's extents to theirs).
  if (FCADImage) FDrawingExtents = FCADImage->GetExtentsRect();

  // The time stamps: the milliseconds of the second raised to at least 2, the creation 2 ms before the update.
  {
    using namespace std::chrono;
    TkvDateTime now = CurrentDateTime();
    const auto secondStart = floor<seconds>(now);
    if (now - secondStart < milliseconds{2}) now = secondStart + milliseconds{2};
    FUpdateTime = now;
    FCreationTime = now - milliseconds{2};
  }

  WriteDWGClasses(512);
  Progress(gfx::psRunning, 10);
  WriteDWGObjects();
  WarnFitDataLeftOut(u"an R2000 DWG");
  WarnLosses();
  NullReferencesToUnwrittenObjects();
  CollectHeaderHandles();
  FHandSeed = NextHandle();
  FHeaderHandles[0] = FHandSeed;

  Progress(gfx::psRunning, 70);
  {
    TkvDWGBits placeholder;
    placeholder.WriteBytes(uint8_t{0}, 81);
    WriteDWGSection(dsFileHeader, placeholder, true, kvDWGFileHeaderEndSentinel);
  }
  Progress(gfx::psRunning, 80);
  WriteDWGAuxHeader();
  WriteDWGPreview(SectionOffset(dsPreview));
  WriteDWGHeaderVariables();
  // Readers that take a header-variables CRC of 0 for a missing one (GDAL's) refuse such a file. The section holds the
  // save's time stamps, so a save whose CRC comes out 0 is stamped a millisecond later (the auxiliary header, of a
  // fixed size, with it).
  for (int tries = 0; tries < 1000 && HeaderVarsCrcIsZero(); ++tries) {
    FCreationTime += std::chrono::milliseconds{1};
    FUpdateTime += std::chrono::milliseconds{1};
    WriteDWGAuxHeader();
    WriteDWGHeaderVariables();
  }
  const uint32_t objectsOffset = SectionOffset(dsObjects);
  WriteDWGObjectMap(objectsOffset);
  WriteDWGSection3(objectsOffset);
  WriteDWGTemplate();

  Progress(gfx::psRunning, 90);
  FillLocators();
  WriteDWGSecondHeader();
  FLocators[4].Address = SectionOffset(dsTemplate);
  WriteDWGFileHeader();

  Progress(gfx::psRunning, 95);
  for (int index : kFileOrder) {
    FSections[static_cast<size_t>(index)].ForEachBlock([&AStream](const uint8_t* AData, size_t ASize) {
      AStream.WriteBuffer(AData, static_cast<int64_t>(ASize));
    });
  }
  Progress(gfx::psEnding, 100);
}

void TkvCADtoDWG::CollectHeaderHandles()
{
  static constexpr uint16_t kControls[] = {kvDWGCodeBlockControl, kvDWGCodeLayerControl, kvDWGCodeStyleControl,
                                           kvDWGCodeLTypeControl, kvDWGCodeViewControl,  kvDWGCodeUCSControl,
                                           kvDWGCodeVPortControl, kvDWGCodeAppIdControl, kvDWGCodeDimStyleControl,
                                           kvDWGCodeVPEntHdrControl};
  for (size_t i = 0; i < std::size(kControls); ++i) FHeaderHandles[i + 1] = GetControlObjectHandle(kControls[i]);
  FHeaderHandles[11] = GetDictionaryHandle(kvDWGDictionaryNames[0]);
  FHeaderHandles[12] = GetDictionaryHandle(u"ACAD_MLINESTYLE");
  FHeaderHandles[13] = GetDictionaryHandle(u"ACAD_GROUP");
}

// ---------------------------------------------------------------------------------------------------------------
// The objects the writer makes up.

void TkvCADtoDWG::PrepareCreatedElements()
{
  TkvDXFConverter* document = GetConverter();
  static const std::pair<uint16_t, const char16_t*> kControls[] = {{kvDWGCodeAppIdControl, u"APPID"},
                                                                   {kvDWGCodeUCSControl, u"UCS"},
                                                                   {kvDWGCodeViewControl, u"VIEW"},
                                                                   {kvDWGCodeVPEntHdrControl, u"VIEWPORT ENTITY CONTROL"}};
  for (const auto& [code, name] : kControls) FCreatedElements.AddElement(-1, code, 0, nullptr, 0, name, NextHandle());

  // The twelve dictionaries; the named-object dictionary owns the others. ACAD_IMAGE_VARS and ACAD_WIPEOUT_VARS are
  // the document's raster and wipeout variables objects, under their handles, when it has them.
  const uint64_t namedObjects = NextHandle();
  FCreatedElements.AddElement(-1, kvDWGCodeDictionary, 0, nullptr, 0, kvDWGDictionaryNames[0], namedObjects);
  for (size_t i = 1; i < kvDWGDictionaryNames.size(); ++i) {
    const TkvDXFEntity* variables = VariablesObject(kvDWGDictionaryNames[i]);
    const uint64_t handle = variables && variables->GetHandle() != 0 ? variables->GetHandle() : NextHandle();
    FCreatedElements.AddElement(-1, kvDWGCodeDictionary, 0, nullptr, namedObjects, kvDWGDictionaryNames[i], handle);
  }
  // The dictionaries of the table styles, the page setups and the colour-book colours, when there are any (the two
  // latter also when the drawing's dictionary holds data of its own).
  if (HasTableStyles())
    FCreatedElements.AddElement(-1, kvDWGCodeDictionary, 0, nullptr, namedObjects, u"ACAD_TABLESTYLE", NextHandle());
  if (!PageSetups().empty() || StandardDictionaryHoldsData(u"ACAD_PLOTSETTINGS"))
    FCreatedElements.AddElement(-1, kvDWGCodeDictionary, 0, nullptr, namedObjects, u"ACAD_PLOTSETTINGS", NextHandle());
  if (!BookColors().empty() || StandardDictionaryHoldsData(u"ACAD_COLOR"))
    FCreatedElements.AddElement(-1, kvDWGCodeDictionary, 0, nullptr, namedObjects, u"ACAD_COLOR", NextHandle());

  TkvDXFLayout* second = GetSecondLayout();
  if (!second)
    FCreatedElements.AddElement(-1, GetClassNumber(u"LAYOUT"), 0, nullptr, GetDictionaryHandle(u"ACAD_LAYOUT"),
                                u"Layout1", NextHandle());

  // Viewport entity headers: per paper layout, for its first viewport when that is viewport 1; the second layout
  // whose first viewport is another gets its overall viewport added for the save.
  if (!FCADImage) return;
  const uint64_t control = GetControlObjectHandle(kvDWGCodeVPEntHdrControl);
  for (int i = 1; i < FCADImage->LayoutsCount(); ++i) {
    TkvDXFLayout* layout = FCADImage->GetLayout(i);
    TkvDXFBlock* block = layout ? layout->GetPaperSpaceBlockIfAny() : nullptr;
    if (!block) continue;
    TkvDXFViewport* first = nullptr;
    for (int k = 0; k < block->GetCount() && !first; ++k) first = EntityAs<TkvDXFViewport>(block->GetEntity(k));
    if (!first) continue;
    TkvDXFViewport* viewport = nullptr;
    if (first->GetThisID() == 1) {
      viewport = first;
    } else if (layout == second && !FAddedViewPort) {
      TObjectPtr<TkvDXFViewport> added = CreateLayoutViewport(layout, NextHandle());
      if (block->AddEntity(added.get()) < 0) continue;
      FAddedViewPort = added.release();
      FAddedViewPortBlock = block;
      FAddedViewPort->LoadedByConverter(document);
      viewport = FAddedViewPort;
    }
    if (!viewport) continue;
    const uint64_t viewportHandle = GetDWGHandle(viewport, true, true, false, {}, 0);
    const int index = FCreatedElements.AddElement(1, kvDWGCodeVPEntHdr, 0, nullptr, viewportHandle, {}, NextHandle());
    FCreatedElements.SetHandles(index, {{control, 4}, {0, 3}, {0, 5}, {viewportHandle, 4}, {0, 5}});
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Handles.

uint64_t TkvCADtoDWG::GetDWGHandle(TkvDXFEntity* AEntity, bool AAssign, bool AFirst, bool AMustExist,
                                   const UnicodeString& AName, uint16_t ATypeCode)
{
  uint64_t handle = 0;
  if (AEntity) {
    // An entity written as its members: the first or last record they are written as. A member without a handle
    // gets its handle for the save here, when its neighbours ask for it, so that the chain of the layout holds it;
    // a proxy's children stay in the document and give theirs back at the reset.
    TkvDXFEntity* members = AEntity->HasSubEntityGroup() || (AEntity->GetEntType() & 0x7F) == ceProxy
                                ? ExportMembersOf(AEntity)
                                : nullptr;
    if (members && members->GetCount() > 0) {
      // The first or last member written (those that write nothing are passed over).
      const int count = members->GetCount();
      TkvDXFEntity* member = nullptr;
      for (int i = 0; i < count && !member; ++i)
        if (TkvDXFEntity* candidate = members->GetEntity(AFirst ? i : count - 1 - i); !WritesNothing(candidate))
          member = candidate;
      if (member) GiveSaveHandle(member, members == AEntity);
      handle = member ? GetDWGHandle(member, false, AFirst, false, {}, 0) : 0;
    } else {
      handle = AEntity->GetHandle();
    }
  } else if (ATypeCode != 0) {
    int first = -1;
    const int count = FCreatedElements.CountOfCode(ATypeCode, &first);
    if (count == 1) {
      handle = FCreatedElements.GetElement(first).Handle;
    } else if (count > 1 && !AName.empty()) {
      for (int i = first; i < first + count && handle == 0; ++i) {
        const TkvDWGCreatedElement element = FCreatedElements.GetElement(i);
        if (CompareText(element.Name, AName) == 0) handle = element.Handle;
      }
    }
  }
  if (handle == 0 && AAssign) {
    handle = NextHandle();
    if (AEntity)
      AEntity->SetHandle(handle);
    else if (ATypeCode != 0 && FCreatedElements.CountOfCode(ATypeCode) == 0)
      FCreatedElements.AddElement(-1, ATypeCode, 0, nullptr, 0, AName, handle);
  }
  if (handle == 0 && AMustExist) throw Exception(u"Handle is invalid");
  return handle;
}

uint64_t TkvCADtoDWG::GetNextEntityHandle(TkvDXFEntity* AList, int AIndex) const
{
  if (!AList || AIndex < -1) return 0;
  // The next entity written: one that writes nothing is passed over. The lookup may make a complex entity's group of
  // simple entities (listed to be freed with the save's groups).
  for (int i = AIndex + 1; i < AList->GetCount(); ++i)
    if (TkvDXFEntity* next = AList->GetEntity(i); !WritesNothing(next))
      return const_cast<TkvCADtoDWG*>(this)->GetDWGHandle(next, false, true, false, {}, 0);
  return 0;
}

uint64_t TkvCADtoDWG::GetPrevEntityHandle(TkvDXFEntity* AList, int AIndex) const
{
  if (!AList) return 0;
  for (int i = std::min(AIndex, AList->GetCount()) - 1; i >= 0; --i)
    if (TkvDXFEntity* previous = AList->GetEntity(i); !WritesNothing(previous))
      return const_cast<TkvCADtoDWG*>(this)->GetDWGHandle(previous, false, false, false, {}, 0);
  return 0;
}

bool TkvCADtoDWG::ControlObjectContainer(uint16_t ATypeCode, TkvDXFEntity*& AContainer) const
{
  AContainer = nullptr;
  TConvSection section;
  switch (ATypeCode) {
    case kvDWGCodeBlockControl: section = csBlockRecords; break;
    case kvDWGCodeLayerControl: section = csLayers; break;
    case kvDWGCodeStyleControl: section = csStyles; break;
    case kvDWGCodeLTypeControl: section = csLTypes; break;
    case kvDWGCodeVPortControl: section = csVPorts; break;
    case kvDWGCodeDimStyleControl: section = csDimStyles; break;
    default: return false;
  }
  const TkvDXFConverter* document = GetConverter();
  AContainer = document ? document->GetSection(section) : nullptr;
  return true;
}

uint64_t TkvCADtoDWG::GetControlObjectHandle(uint16_t ATypeCode)
{
  TkvDXFEntity* container = nullptr;
  if (!ControlObjectContainer(ATypeCode, container)) return GetDWGHandle(nullptr, false, true, false, {}, ATypeCode);
  return GetDWGHandle(container, true, true, false, {}, ATypeCode);
}

uint64_t TkvCADtoDWG::GetDictionaryHandle(const UnicodeString& AName)
{
  return GetDWGHandle(nullptr, false, true, false, AName, kvDWGCodeDictionary);
}

uint64_t TkvCADtoDWG::WrittenHandleOf(const TkvDXFEntity* AEntity)
{
  const uint64_t handle = AEntity ? AEntity->GetHandle() : 0;
  if (handle == 0) return 0;
  // The handles of the records written, sorted apart: a lookup in the objects registry would sort it, whose order
  // is that of the objects stream until the map is written. Made again when records were added since.
  const auto found = [&] { return std::binary_search(FWrittenHandles.begin(), FWrittenHandles.end(), handle); };
  if (found()) return handle;
  if (FWrittenHandles.size() == static_cast<size_t>(FObjectsMap.Count())) return 0;
  FWrittenHandles.resize(static_cast<size_t>(FObjectsMap.Count()));
  for (int i = 0; i < FObjectsMap.Count(); ++i) FWrittenHandles[static_cast<size_t>(i)] = FObjectsMap.HandleAt(i);
  std::sort(FWrittenHandles.begin(), FWrittenHandles.end());
  return found() ? handle : 0;
}

bool TkvCADtoDWG::HasTableStyles() const
{
  const TkvDXFConverter* document = GetConverter();
  return document && document->GetCount(csTableStyles) > 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The frame of an object record.

void TkvCADtoDWG::FinishObjectRecord(TkvDWGBits& ABits, const TkvDWGHandleArray& AHandles, uint16_t ATypeCode,
                                     uint64_t AHandle)
{
  RaiseErrorIf(AHandle == 0, u"Handle is invalid");
  if (ABits.TextsCut() > 0) {
    // The record's object, found by its handle only now that it is needed, names it in the warning.
    TkvDXFConverter* document = GetConverter();
    const TkvDXFEntity* object = document ? document->FindObjByHandle(AHandle) : nullptr;
    WarnTextCut(object ? WarningLabel(object) : u"object " + IntToHex(AHandle, 1));
  }
  ABits.GotoLastBit();
  const int64_t handleStream = ABits.GetPosition();
  for (const TkvDWGHandle& h : AHandles) ABits.WriteHandle(h.Code, h.Handle);
  ABits.UpdateRL(GetTypeCodeBitSize(ATypeCode), static_cast<uint32_t>(handleStream));
  const auto size = static_cast<uint32_t>(ABits.GetSize());
  ABits.InsertMS(0, size);
  ABits.WriteCRC8(0xC0C1);
  const TkvDWGSectionBytes& objects = FSections[dsObjects];
  RaiseErrorIf(objects.size() > 0x7FFFFFFFu, u"The drawing is too large for a DWG file");
  FObjectsMap.AddElement(static_cast<int32_t>(objects.size()), ATypeCode, static_cast<int32_t>(ABits.GetSize()),
                         nullptr, 0, {}, AHandle);
  WriteDWGSection(dsObjects, ABits, false);
}

namespace {

// The handle references of the record at byte ARecord of ABits (its MS size to its CRC) that name none of AWritten
// (sorted) become null references of the same length, and so do the XRECORD handle values at AValues (bit offsets
// from the data start); answers whether any did, the record's CRC then made again.
bool NullMissingReferences(TkvDWGBits& ABits, int64_t ARecord, const std::vector<uint64_t>& AWritten,
                           const std::vector<int64_t>* AValues)
{
  ABits.SetPosition(ARecord * 8);
  const uint32_t size = ABits.ReadMS();
  const int64_t dataStart = ABits.GetPosition();
  const int64_t dataEnd = dataStart + int64_t{size} * 8;
  ABits.ReadOT();
  const int64_t handleStream = dataStart + ABits.ReadRL();
  uint8_t code = 0;
  const uint64_t own = ABits.ReadHandle(code, 0);
  // The references run from the handle stream position to the end of the data, less fewer than 8 bits of padding.
  bool nulled = false;
  ABits.SetPosition(handleStream);
  while (dataEnd - ABits.GetPosition() >= 8) {
    const int64_t at = ABits.GetPosition();
    const uint8_t count = ABits.ReadRC() & 0x0F;
    ABits.SetPosition(at);
    const uint64_t target = ABits.ReadHandle(code, own);
    if (target == 0 || std::binary_search(AWritten.begin(), AWritten.end(), target)) continue;
    // Codes 6 to 12 count from the record's own handle; the null reference is an absolute one.
    ABits.UpdateRC(at, static_cast<uint8_t>((code >= 6 ? 4 : code) << 4 | count));
    for (int i = 1; i <= count; ++i) ABits.UpdateRC(at + 8 * i, 0);
    nulled = true;
  }
  // The handle values of an XRECORD: eight bytes, least significant first, at their bit offsets from the data start.
  if (AValues)
    for (const int64_t offset : *AValues) {
      if (offset < 0 || dataStart + offset + 64 > dataEnd) continue;
      ABits.SetPosition(dataStart + offset);
      uint64_t target = 0;
      for (int i = 0; i < 8; ++i) target |= uint64_t{ABits.ReadRC()} << (8 * i);
      if (target == 0 || std::binary_search(AWritten.begin(), AWritten.end(), target)) continue;
      for (int i = 0; i < 8; ++i) ABits.UpdateRC(dataStart + offset + 8 * i, 0);
      nulled = true;
    }
  if (nulled)
    ABits.UpdateRS(dataEnd, CRC16Update(ABits.Data() + ARecord, 0xC0C1, static_cast<size_t>(dataEnd / 8 - ARecord)));
  return nulled;
}

}  // namespace

void TkvCADtoDWG::NullReferencesToUnwrittenObjects()
{
  // The records are in the objects stream one after the other, in the order of their registry elements (the registry
  // is sorted only when the object map is written).
  const int count = FObjectsMap.Count();
  std::vector<uint64_t> written(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) written[static_cast<size_t>(i)] = FObjectsMap.HandleAt(i);
  std::sort(written.begin(), written.end());
  TkvDWGSectionBytes& objects = FSections[dsObjects];
  std::vector<std::pair<size_t, std::vector<uint8_t>>> changed;
  std::vector<uint8_t> pending;  // the bytes from pendingStart on that do not yet hold a whole record
  size_t pendingStart = 0;
  int next = 0;
  objects.ForEachBlock([&](const uint8_t* AData, size_t ASize) {
    pending.insert(pending.end(), AData, AData + ASize);
    // The bytes are looked at only once the next record is whole: a record longer than a block (a polyline of
    // millions of vertices) would otherwise be copied again for every block it spans, its cost growing with the
    // square of its size.
    if (next < count) {
      const auto location = static_cast<size_t>(FObjectsMap.LocationAt(next));
      const auto size = static_cast<size_t>(FObjectsMap.SizeAt(next));
      if (location >= pendingStart && location + size > pendingStart + pending.size()) return;
    }
    const auto bits = TkvDWGBits::CreateFromMemory(pending.data(), static_cast<int64_t>(pending.size()));
    size_t used = 0;
    for (; next < count; ++next) {
      const auto location = static_cast<size_t>(FObjectsMap.LocationAt(next));
      const auto size = static_cast<size_t>(FObjectsMap.SizeAt(next));
      if (location < pendingStart || location + size > pendingStart + pending.size()) break;
      const size_t at = location - pendingStart;
      const auto values = FXRecordHandleBits.find(FObjectsMap.HandleAt(next));
      if (NullMissingReferences(*bits, static_cast<int64_t>(at), written,
                                values != FXRecordHandleBits.end() ? &values->second : nullptr))
        changed.emplace_back(location, std::vector<uint8_t>(bits->Data() + at, bits->Data() + at + size));
      used = at + size;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    pendingStart += used;
  });
  RaiseErrorIf(next != count, u"The objects section does not hold its records");
  for (const auto& [location, bytes] : changed) objects.Overwrite(location, bytes);
}
