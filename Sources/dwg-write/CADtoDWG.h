// TkvCADtoDWG: writes a loaded drawing as a DWG file of version R2000 ("AC1015", maintenance version 6), and the
// registry of the objects it writes and makes up (TkvDWGCreatedElements).
//
// The writer builds the file in ten in-memory section streams, each filled from a TkvDWGBits stream, and copies them
// to the target at the end in the file's order (6 file header, 5 auxiliary header, 7 preview, 0 header variables,
// 1 classes and 512 zero bytes, 8 objects, 2 object map, 3 section 3, 9 second file header, 4 template). Every
// position in the file (object map, locators, preview seeker, second header) is computed from the sizes of the
// streams already built, so nothing is patched in the target afterwards. The sources:
//
// | file | holds |
// | --- | --- |
// | CADtoDWG.cpp | the writer's life (version guard, code pages, defaults, reset step), the write body and its order, the created objects, handle lookups, the object record frame |
// | CADtoDWGSections.cpp | file header, auxiliary header, section 3, template, locators, second file header |
// | CADtoDWGClasses.cpp | the classes section and the objects that hang on class numbers |
// | CADtoDWGObjectMap.cpp | the object map |
// | CADtoDWGPreview.cpp | the 180 x 85 preview |
// | CADtoDWGElements.cpp | TkvDWGCreatedElements |
// | CADtoDWGRecords.cpp | the record frame, extended data, APPID records, lookups, the objects stream's order |
// | CADtoDWGEntities.cpp | the entity dispatch and the simple entities |
// | CADtoDWGComplex.cpp | INSERT with attributes, vertices and polylines, dimensions, hatches, images, OLE frames |
// | CADtoDWGTables.cpp | control objects, block headers with BLOCK and ENDBLK, the table entries |
// | CADtoDWGDictionaries.cpp | the named-object dictionary, layouts and the other objects |
// | CADtoDWGXData.cpp | extended data block by block, extension dictionaries, the drawing's dictionaries and XRECORDs |
// | CADtoDWGHeader.cpp | the header variables |
//
// The object records (step 7 of the body) and the header variables (step 12) are WriteDWGObjects and
// WriteDWGHeaderVariables. The entity records are those of the dispatch (CADtoDWGEntities.cpp) and of the complex
// kinds (CADtoDWGComplex.cpp).
//
// What a save leaves in the document: the handles given to polyline vertices (FEntitiesWithAddedHandles) and the
// paper viewport added to the second layout (FAddedViewPort) stay until the reset step, which runs at the start of
// the next save and when the writer goes; handles stored on document objects that had none (the table containers
// used as control objects, ...) stay. The document's handle counter is set back after every save (the
// direct-export base).
#pragma once

#include <array>
#include <map>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dwg-write/kvDWGBits.h"
#include "document/DXFConvTypes.h"
#include "dxf/CADDirectExport.h"
#include "foundation/kvLists.h"
#include "platform/StringList.h"
#include "platform/TempFile.h"

class TkvDXFViewport;
class TkvDXFBlock;
class TkvDXFLayout;
class TkvCADExtendedData;
class TkvDXFXRecord;
class Tkv2DBoundaryList;
class TkvDXFImageDef;
class TkvDXFAcadTableStyle;
class TkvDXFPolyline;

KV_DECLARE_EXCEPTION(EDWGExportError, Exception);
KV_DECLARE_EXCEPTION(EDWGUnsupportedExportVersion, EDWGExportError);

// ---------------------------------------------------------------------------------------------------------------
// The size from which the objects section goes to a temporary file while the drawing is written: drawings of some
// 50,000 entities on; smaller ones are written from memory alone.
constexpr size_t DWGSpillObjectsBytes = size_t{4} << 20;

// The bytes of one section of the file, kept in blocks that never move once filled: the objects section grows to the
// size of the drawing, and a contiguous buffer would hold its old and its new storage at once each time it grew (up to
// two and a half times the section at the last doubling, besides the slack it keeps afterwards).
//
// A section may set its filled blocks aside in an unnamed temporary file once it passes a size (SpillBeyond), in the
// folder for large temporary files (plat::LargeTempFolder, on disk where /tmp is memory): the objects section of a
// drawing of a million entities is some 80 MB, which otherwise stays in memory beside the whole drawing until the file
// is written. Where no temporary file can be made or written, the blocks stay in memory.
class TkvDWGSectionBytes {
public:
  TkvDWGSectionBytes();
  ~TkvDWGSectionBytes();
  TkvDWGSectionBytes(const TkvDWGSectionBytes&) = delete;
  TkvDWGSectionBytes& operator=(const TkvDWGSectionBytes&) = delete;

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  // Empties the section (the temporary file goes too); the spill size stays.
  void clear();
  void append(std::span<const uint8_t> ABytes);
  // Grows the section by ACount zero bytes.
  void AppendZeros(size_t ACount);
  // The bytes in one piece.
  std::vector<uint8_t> Contiguous() const;
  // Calls AWrite(data, size) for each block in order: first the bytes set aside, read back in pieces of a block.
  // EDWGExportError when they cannot be read back.
  template <class TWrite>
  void ForEachBlock(TWrite AWrite) const
  {
    if (FSpilled > 0) ForEachSpilledPiece([&AWrite](const uint8_t* AData, size_t ASize) { AWrite(AData, ASize); });
    for (const std::vector<uint8_t>& block : FBlocks)
      if (!block.empty()) AWrite(block.data(), block.size());
  }

  // Writes ABytes over the section's bytes from AOffset (within the section; bytes set aside included).
  // EDWGExportError when the bytes set aside cannot be written.
  void Overwrite(size_t AOffset, std::span<const uint8_t> ABytes);

  // From a section of ABytes on, filled blocks go to the temporary file (0, the default: the section stays in memory).
  void SpillBeyond(size_t ABytes) { FSpillBeyond = ABytes; }
  // The bytes of the section in the temporary file.
  size_t SpilledBytes() const { return FSpilled; }

private:
  void SpillFilledBlocks();
  void ForEachSpilledPiece(const std::function<void(const uint8_t*, size_t)>& AWrite) const;

  std::vector<std::vector<uint8_t>> FBlocks;
  size_t FSize = 0;
  size_t FSpillBeyond = 0;
  size_t FSpilled = 0;       // the first FSpilled bytes of the section are in FSpill
  bool FSpillFailed = false;  // a file could not be made or written: the rest stays in memory
  std::unique_ptr<plat::AnonymousTempFile> FSpill;
};

// ---------------------------------------------------------------------------------------------------------------
// The registry of created objects.

struct TkvDWGCreatedElement {
  uint64_t Handle = 0;
  uint64_t OwnerHandle = 0;  // 0 for none; for a viewport entity header the viewport's handle
  int32_t Location = -1;     // offset in the objects stream (object map); a mark in the created objects
  uint16_t DWGObjCode = 0;   // fixed type code or class number
  TObject* Obj = nullptr;    // an optional placeholder object, freed by the writer's reset step
  int32_t Size = 0;
  UnicodeString Name;
  TkvDWGHandleArray Handles;
};

enum TkvSortElemBy { seHandle, seLocation, seDWGObjCode, seObject, seOwnerHandle, seName };

// A registry of elements looked up by any of six keys. The elements are seen in the order of the current key
// (SortBy) once the registry is sorted (the first lookup or Sort), in the order they were added before that. A
// lookup makes the registry sorted by its key and answers the first element of the run of equal ones (names compare
// without letter case), so all elements of one type code stand at consecutive indexes; an index taken under one key
// is not valid after a lookup by another. Equal elements keep the order they were added in.
//
// Each key's order is kept once it is built and updated as elements are added, so lookups that alternate keys cost
// a binary search each rather than a sort.
//
// The objects registry holds one element per record written, a million for a large drawing, and almost none of them
// has an owner, a placeholder object, a name or a handle list: those are kept apart, for the elements that have
// them, and an element takes 24 bytes. The elements are kept in blocks that never move, so the registry never holds
// its old and its new storage at once as it grows.
class TkvDWGCreatedElements : public TObject {
public:
  TkvDWGCreatedElements();
  ~TkvDWGCreatedElements() override;

  int Count() const { return FCount; }
  bool GetFindBeforeAdd() const { return FFindBeforeAdd; }
  void SetFindBeforeAdd(bool AValue) { FFindBeforeAdd = AValue; }
  TkvSortElemBy GetSortBy() const { return FSortBy; }
  // Changing the key of a sorted registry sorts it by the new key.
  void SetSortBy(TkvSortElemBy AValue);
  bool GetSorted() const { return FSorted; }

  // The key becomes seHandle. With FindBeforeAdd an element with the same handle already there answers its index and
  // nothing is added; otherwise the element is added (at its place by handle in a sorted registry) and its index
  // answered.
  int AddElement(int32_t ALocation, uint16_t ADWGObjCode, int32_t ASize, TObject* AObj, uint64_t AOwnerHandle,
                 const UnicodeString& AName, uint64_t AHandle);
  int AddElement(const TkvDWGCreatedElement& AElement);

  // The index of the first element equal by that key (-1 when none), AElement receiving a copy of it when given.
  int IndexOfName(const UnicodeString& AName, TkvDWGCreatedElement* AElement = nullptr);
  int IndexOfLocation(int32_t ALocation, TkvDWGCreatedElement* AElement = nullptr);
  // By the owner handle with AOwner, else by the handle.
  int IndexOfHandle(uint64_t AHandle, bool AOwner = false, TkvDWGCreatedElement* AElement = nullptr);
  int IndexOfObject(const TObject* AObj, TkvDWGCreatedElement* AElement = nullptr);
  int IndexOfCode(uint16_t ADWGObjCode, TkvDWGCreatedElement* AElement = nullptr);
  // The number of consecutive equal elements from the first one (0 when none); AIndex receives that first index.
  int CountOfLocation(int32_t ALocation, int* AIndex = nullptr);
  int CountOfOwnerHandle(uint64_t AHandle, int* AIndex = nullptr);
  int CountOfCode(uint16_t ADWGObjCode, int* AIndex = nullptr);
  int CountOfName(const UnicodeString& AName, int* AIndex = nullptr);
  int CountOfObject(const TObject* AObj, int* AIndex = nullptr);

  // A copy of element AIndex in the current order (EListError outside 0 .. Count - 1): the parts of an element are
  // not kept together, so there is no element in place to answer.
  TkvDWGCreatedElement GetElement(int AIndex) const;
  // The handle of the first element of code ADWGObjCode named AName (letter case ignored); 0 when none. The registry
  // is then in the order of the codes.
  uint64_t HandleOfCodeAndName(uint16_t ADWGObjCode, const UnicodeString& AName);
  // Parts of element AIndex, read in place (EListError outside 0 .. Count - 1).
  uint64_t HandleAt(int AIndex) const { return Item(StorageIndex(AIndex)).Handle; }
  int32_t LocationAt(int AIndex) const { return Item(StorageIndex(AIndex)).Location; }
  int32_t SizeAt(int AIndex) const { return Item(StorageIndex(AIndex)).Size; }
  // In place: the location mark and the prepared handle list of element AIndex.
  void SetLocation(int AIndex, int32_t ALocation);
  void SetHandles(int AIndex, const TkvDWGHandleArray& AHandles);
  // Empties the registry and frees its storage; it is unsorted again. Placeholder objects are not freed here.
  void Clear();
  // Makes the registry sorted by the current key.
  void Sort();

private:
  // An element as kept: the keys every element has, and where its rare parts are.
  struct TItem {
    uint64_t Handle = 0;
    int32_t Location = -1;
    int32_t Size = 0;
    uint16_t DWGObjCode = 0;
    uint32_t Rare = 0;  // 1 + the index of its rare parts in FRare; 0 for none
  };
  static_assert(sizeof(TItem) == 24);
  // The rare parts: an element without them has owner 0, no object, no name and no handle list.
  struct TRare {
    uint64_t OwnerHandle = 0;
    TObject* Obj = nullptr;
    UnicodeString Name;
    TkvDWGHandleArray Handles;
  };
  // What a lookup looks for: a number in the order of a numeric key (NumericKey), or a name.
  struct TProbe {
    uint64_t Number = 0;
    const UnicodeString* Name = nullptr;
  };
  static constexpr int kBlockShift = 12;  // 4,096 elements, 96 KB, a block
  static constexpr int32_t kBlockMask = (int32_t{1} << kBlockShift) - 1;

  TItem& Item(int32_t AStored) { return FBlocks[static_cast<size_t>(AStored >> kBlockShift)][AStored & kBlockMask]; }
  const TItem& Item(int32_t AStored) const
  {
    return FBlocks[static_cast<size_t>(AStored >> kBlockShift)][AStored & kBlockMask];
  }
  const TRare* RareOf(const TItem& AItem) const { return AItem.Rare ? &FRare[AItem.Rare - 1] : nullptr; }
  TRare& MakeRare(TItem& AItem);
  // The value of a numeric key as an unsigned number in the key's order.
  uint64_t NumericKey(TkvSortElemBy AKey, const TItem& AItem) const;
  // A location (signed) as such a number.
  static uint64_t LocationKey(int32_t ALocation) { return static_cast<uint32_t>(ALocation) ^ 0x80000000u; }
  const UnicodeString& NameOf(const TItem& AItem) const;
  // Where element AIndex of the current order is stored.
  int32_t StorageIndex(int AIndex) const
  {
    if (AIndex < 0 || AIndex >= FCount) plat::ListIndexError(AIndex);
    return FSorted ? Order(FSortBy)[static_cast<size_t>(AIndex)] : AIndex;
  }
  // The order of a key, built when missing.
  std::vector<int32_t>& Order(TkvSortElemBy AKey) const { return FOrderBuilt[AKey] ? FOrders[AKey] : BuildOrder(AKey); }
  std::vector<int32_t>& BuildOrder(TkvSortElemBy AKey) const;
  bool Less(TkvSortElemBy AKey, int32_t A, int32_t B) const;
  // The stored element AStored against the probe by AKey: negative, 0 or positive.
  int Compare(TkvSortElemBy AKey, int32_t AStored, const TProbe& AProbe) const;
  // A copy of the stored element AStored.
  TkvDWGCreatedElement Copy(int32_t AStored) const;
  // Both AddElement forms; AHandles may be null (no handle list).
  int Add(int32_t ALocation, uint16_t ADWGObjCode, int32_t ASize, TObject* AObj, uint64_t AOwnerHandle,
          const UnicodeString& AName, const TkvDWGHandleArray* AHandles, uint64_t AHandle);
  // The first index (in AKey's order) of an element equal to AProbe by AKey; -1 when none.
  int Find(TkvSortElemBy AKey, const TProbe& AProbe, TkvDWGCreatedElement* AElement);
  int Count(TkvSortElemBy AKey, const TProbe& AProbe, int* AIndex);

  // The elements in the order added, in blocks of 1 << kBlockShift (the first grows to that size as it fills).
  std::vector<std::vector<TItem>> FBlocks;
  int32_t FCount = 0;
  std::vector<TRare> FRare;
  mutable std::array<std::vector<int32_t>, 6> FOrders;
  mutable std::array<bool, 6> FOrderBuilt{};
  bool FFindBeforeAdd = true;
  bool FSorted = false;
  TkvSortElemBy FSortBy = seHandle;
};

// ---------------------------------------------------------------------------------------------------------------
// Constants of the R2000 file.

using TkvDWGSentinel = std::array<uint8_t, 16>;

inline constexpr TkvDWGSentinel kvDWGFileHeaderEndSentinel = {0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5,
                                                              0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};
inline constexpr TkvDWGSentinel kvDWGHeaderVarsBeginSentinel = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                                                0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
inline constexpr TkvDWGSentinel kvDWGHeaderVarsEndSentinel = {0x30, 0x84, 0xE0, 0xDC, 0x02, 0x21, 0xC7, 0x56,
                                                              0xA0, 0x83, 0x97, 0x47, 0xB1, 0x92, 0xCC, 0xA0};
inline constexpr TkvDWGSentinel kvDWGClassesBeginSentinel = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                                             0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
inline constexpr TkvDWGSentinel kvDWGClassesEndSentinel = {0x72, 0x5E, 0x3B, 0x47, 0x3B, 0x56, 0x07, 0x3A,
                                                           0x3F, 0x23, 0x0B, 0xA0, 0x18, 0x30, 0x49, 0x75};
inline constexpr TkvDWGSentinel kvDWGPreviewBeginSentinel = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                                             0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
inline constexpr TkvDWGSentinel kvDWGPreviewEndSentinel = {0xE0, 0xDA, 0x92, 0xF8, 0x2B, 0xC9, 0xD7, 0xD7,
                                                           0x62, 0xA8, 0x35, 0xC0, 0x62, 0xBB, 0xEF, 0xD4};
inline constexpr TkvDWGSentinel kvDWGSecondHeaderBeginSentinel = {0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF,
                                                                  0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA, 0x01};
inline constexpr TkvDWGSentinel kvDWGSecondHeaderEndSentinel = {0x2B, 0x84, 0xDE, 0x31, 0xD7, 0x6C, 0x60, 0x40,
                                                                0xAC, 0xDB, 0xBF, 0xF6, 0xED, 0xC3, 0x55, 0xFE};

// The section streams of the writer.
enum TkvDWGSectionIndex {
  dsHeaderVars = 0, dsClasses = 1, dsObjectMap = 2, dsSection3 = 3, dsTemplate = 4,
  dsAuxHeader = 5, dsFileHeader = 6, dsPreview = 7, dsObjects = 8, dsSecondHeader = 9
};

// A section locator record: number, file address, size.
struct TkvDWGLocator {
  uint8_t Number = 0;
  uint32_t Address = 0;
  uint32_t Size = 0;
};

// An entry of the default scale list: its name ("A0", ...), scale text ("1:1", ...) and numbers.
struct TkvDWGScale {
  UnicodeString Name;
  UnicodeString ScaleText;
  double PaperUnits = 1;
  double DrawingUnits = 1;
  bool UnitScale = false;
};

// Type codes of the objects the writer makes up.
constexpr uint16_t kvDWGCodeDictionary = 42;
constexpr uint16_t kvDWGCodeBlockControl = 48;
constexpr uint16_t kvDWGCodeLayerControl = 50;
constexpr uint16_t kvDWGCodeStyleControl = 52;
constexpr uint16_t kvDWGCodeLTypeControl = 56;
constexpr uint16_t kvDWGCodeViewControl = 60;
constexpr uint16_t kvDWGCodeUCSControl = 62;
constexpr uint16_t kvDWGCodeVPortControl = 64;
constexpr uint16_t kvDWGCodeAppIdControl = 66;
constexpr uint16_t kvDWGCodeAppId = 67;
constexpr uint16_t kvDWGCodeDimStyleControl = 68;
constexpr uint16_t kvDWGCodeVPEntHdrControl = 70;
constexpr uint16_t kvDWGCodeVPEntHdr = 71;

// The names of the twelve dictionaries the writer registers, in registration order; the first is the named-object
// dictionary.
extern const std::array<const char16_t*, 12> kvDWGDictionaryNames;

// ---------------------------------------------------------------------------------------------------------------
// The writer.

class TkvCADtoDWG : public TkvCADDirectExport {
public:
  explicit TkvCADtoDWG(TkvCADImage* APicture);
  ~TkvCADtoDWG() override;

  // Only acR2000: anything else raises EDWGUnsupportedExportVersion "Unsuported version", the version unchanged.
  void SetVersion(TkvDWGVersion AValue) override;
  uint16_t GetDWGCodePage() const { return FDWGCodePage; }
  // The Windows code page every text of the file is written in.
  int GetCodePage() const { return FCodePage; }
  uint8_t GetMaintenanceVersion() const { return FMaintenanceVersion; }

  int GetFileHeaderSection() const { return dsFileHeader; }
  int GetSectionCount() const { return GetFileHeaderSection() + 4; }
  // The bits the OT code of a type code takes.
  static int GetTypeCodeBitSize(uint16_t ATypeCode);
  // A copy of the bytes of a section stream (index 0 .. 9, as TkvDWGSectionIndex).
  std::vector<uint8_t> GetSectionData(int AIndex) const;
  // The objects section sets its bytes aside in a temporary file from this size on (DWGSpillObjectsBytes by default;
  // 0 keeps it in memory).
  void SetSpillObjectsBeyond(size_t ABytes) { FSections[dsObjects].SpillBeyond(ABytes); }

  const std::vector<TkvDWGScale>& GetScalesDictionary() const { return FScalesDictionary; }
  const std::vector<std::pair<UnicodeString, UnicodeString>>& GetVariableDictionary() const
  {
    return FVariableDictionary;
  }

protected:
  // --- Overrides of the export bases --------------------------------------------------------------------------------
  [[noreturn]] void RaiseError(const UnicodeString& AMessage) const override;
  // The base's reset; empties the streams, FClasses, both registries (freeing their placeholder objects), the pair
  // lists, the space and APPID handles; sets the handles given to vertices back to 0; takes the added paper viewport
  // out of its block and frees it.
  void ResetExportData() override;
  // With AFlag the R2000 line-weight index (0..23, 29 by layer, 30 by block, 31 default), else the code in
  // hundredths of a millimetre (-1, -2, -3 kept).
  int LineWeightToCode(bool AFlag, double AWeight) const override;
  // The base's defaults, then the default scale list and the dictionary variables: the drawing's (its variable
  // dictionary's), then CANNOSCALE, DIMASSOC and HIDETEXT where it gives none of them.
  void InitDefaults() override;
  // The handle of the entity at AIndex + 1 (its first simple entity when complex) or AIndex - 1 (its last simple
  // entity) of AList; 0 outside the list.
  uint64_t GetNextEntityHandle(TkvDXFEntity* AList, int AIndex) const override;
  uint64_t GetPrevEntityHandle(TkvDXFEntity* AList, int AIndex) const override;
  // The whole file, in the order described at the top of CADtoDWG.cpp.
  void WriteBody(plat::TStream& AStream) override;

  // --- The steps of the body ---------------------------------------------------------------------------------------
  // Registers the APPID, UCS, VIEW and VIEWPORT ENTITY HEADER control objects, the twelve dictionaries, "Layout1"
  // when the drawing has no paper layout, and the viewport entity headers of the paper layouts (adding the second
  // layout's overall viewport when its first viewport is not viewport 1).
  void PrepareCreatedElements();
  // The current date and time, local wall clock (the test writers fix it).
  virtual TkvDateTime CurrentDateTime() const;
  // The object records, into the objects stream through FinishObjectRecord.
  virtual void WriteDWGObjects();
  // Section stream 0 (header variables) with its sentinels, size and CRC.
  virtual void WriteDWGHeaderVariables();
  // True when the CRC of the header variables written last is 0.
  bool HeaderVarsCrcIsZero() const;
  // The classes section (section stream 1) followed by AZeroBytes zero bytes; registers the SCALE and DICTIONARYVAR
  // objects.
  void WriteDWGClasses(int AZeroBytes);
  // Section stream 5.
  void WriteDWGAuxHeader();
  // Section stream 7; AFileOffset is the section's own offset in the file.
  void WriteDWGPreview(uint32_t AFileOffset);
  // Section stream 2 from FObjectsMap; AObjectsOffset is the file offset of the objects section.
  void WriteDWGObjectMap(int64_t AObjectsOffset);
  // Section stream 3.
  void WriteDWGSection3(uint32_t AObjectsOffset);
  // Section stream 4.
  void WriteDWGTemplate();
  // Fills the six locators from the section sizes; record 4 gets address 0.
  void FillLocators();
  // Section stream 9 with the locators as they are and the fourteen handle records.
  void WriteDWGSecondHeader();
  // Section stream 6, complete, from the locators.
  void WriteDWGFileHeader();

  // --- Shared by the object records ---------------------------------------------------------------------------------
  // Section AIndex (0 .. 9; "The section number is invalid" otherwise): emptied when AClear, then the begin sentinel,
  // the stream's bytes and the end sentinel (each when given).
  void WriteDWGSection(int AIndex, const TkvDWGBits& ABits, bool AClear, std::span<const uint8_t> AEndSentinel = {},
                       std::span<const uint8_t> ABeginSentinel = {});
  // A section's sized frame: the RL at the start of ABits gets the bytes after it, then the CRC (seed 0xC0C1).
  static void CloseSizedSection(TkvDWGBits& ABits);
  // The end of an object record built in ABits (which starts with the OT code): the handle references, the handle
  // stream position, the MS size in front, the CRC; then the record is registered in FObjectsMap and appended to the
  // objects stream. Handle 0 raises "Handle is invalid".
  void FinishObjectRecord(TkvDWGBits& ABits, const TkvDWGHandleArray& AHandles, uint16_t ATypeCode,
                          uint64_t AHandle);
  // After the last record: every handle reference of every record that names no record of the file becomes a null
  // reference of the same length (code 4 for a reference relative to its record, value bytes zero), and the record's
  // CRC is made again; a file refers only to what it holds. So are the handle values of XRECORDs (FXRecordHandleBits).
  void NullReferencesToUnwrittenObjects();
  // The handle lookup: an entity's own handle (for an entity written as its members, that of the first or last
  // record they are written as), or the one created
  // object of a type code (by name among several); with AAssign a new handle is given when none is found; with
  // AMustExist none found raises "Handle is invalid".
  uint64_t GetDWGHandle(TkvDXFEntity* AEntity, bool AAssign, bool AFirst, bool AMustExist,
                        const UnicodeString& AName, uint16_t ATypeCode);
  // The handle of a control object (BLOCK 48, LAYER 50, STYLE 52, LTYPE 56, VPORT 64 and DIMSTYLE 68 on the
  // document's table container, which keeps it; VIEW 60, UCS 62, APPID 66 and VIEWPORT ENTITY HEADER 70 from the
  // registry).
  uint64_t GetControlObjectHandle(uint16_t ATypeCode);
  // Whether the control object of that type code stands for a table container of the document; AContainer gets it
  // (nil when the document has none).
  bool ControlObjectContainer(uint16_t ATypeCode, TkvDXFEntity*& AContainer) const;
  // The handle of a registered dictionary by name; 0 when none.
  uint64_t GetDictionaryHandle(const UnicodeString& AName);
  // Whether the document's table styles hold an entry (the four table classes are then declared).
  bool HasTableStyles() const;
  // The handle of the record written for AEntity (its own handle, once a record of the objects map has it).
  uint64_t WrittenHandleOf(const TkvDXFEntity* AEntity) override;
  // The class number of a DXF record name of the fixed class list (0 for a name outside it).
  uint16_t GetClassNumber(const UnicodeString& ADXFName) const;
  // The writer's own codes 3001 .. 3010 as written: class numbers, 3010 as 27 (POINT); other codes unchanged.
  uint16_t MapTypeCode(uint16_t ACode) const;
  // Remembers an entity that got a handle only for this save (its handle is set back to 0 by the reset step).
  void AddEntityWithAddedHandle(TkvDXFEntity* AEntity);
  // A handle for the save to an entity that has none; with ATakeBack the reset step takes it back (an entity that
  // stays in the document), otherwise it goes with its entity (a member of a group made for the save).
  void GiveSaveHandle(TkvDXFEntity* AEntity, bool ATakeBack);

  // --- Object records (CADtoDWGRecords.cpp) -------------------------------------------------------------------------
  // The record's start: OT, the RL placeholder of the handle-stream position, H own handle, the extended data of
  // AEntity (none without one), then for entities (AMode 0..2) the graphic flag and the mode, the reactor count, and
  // for entities the common entity data. AMode 3 is a non-entity object. Answers the line-type flags written (0 for a
  // non-entity). Nothing is written for type code 0.
  // A record without an entity may name AXDataOf, whose extended data read with it goes out.
  uint8_t WriteDWGObjectHeader(uint16_t ATypeCode, TkvDWGBits& ABits, TkvDXFEntity* AEntity, int AMode,
                               int AReactors, uint64_t AHandle, const TkvDXFEntity* AXDataOf = nullptr);
  // A colour as R2000 holds it (CMC: the colour index, ColorCADToIndex). A true colour goes out as the index colour
  // the file gave beside it, else its nearest; its loss (and its colour-book name's) is noted for ARecord
  // (NoteColorLoss): R2000 holds neither.
  void WriteColor(TkvDWGBits& ABits, const TkvColorCAD& AColor, const TkvDXFEntity* ARecord);
  // The entity handle references into AHandles: the owner (mode 0), the extension dictionary (XDictionaryReference),
  // previous and next entity, the layer, and the line type when ALTypeFlags is 3.
  void WriteEntityHandles(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint8_t ALTypeFlags,
                          TkvDWGHandleArray& AHandles);
  // --- Data of other applications (CADtoDWGXData.cpp) ------------------------------------------------------------
  // The extended data of the record (CollectExtData of AEntity, else the data AXDataOf was read with; an attribute's
  // lock flag as "AcDbAttr" data): its application blocks, each under its APPID handle; then BS 0.
  void WriteDWGExtendedData(TkvDWGBits& ABits, TkvDXFEntity* AEntity, const TkvDXFEntity* AXDataOf = nullptr);
  // Registers the APPID records of "ACAD", the exporter's application and every application the drawing's extended
  // data names, before the first record.
  void RegisterXDataApplications();
  // The handle of AObject's extension dictionary when it holds XRECORDs (0 otherwise); the dictionary is written
  // with the dictionaries (WriteDWGXRecordObjects), the record written under ARecordHandle as its owner.
  uint64_t XDictionaryReference(const TkvDXFEntity* AObject, uint64_t ARecordHandle);
  // The entries of XRECORDs of the document's named-object dictionary the writer writes, with their names: all but
  // those whose name the writer gives a record of its own, and the standard dictionaries with XRECORDs the writer
  // does not write itself (each has a handle for the save).
  std::vector<std::pair<UnicodeString, TkvDXFEntity*>> NamedObjectEntriesToWrite();
  // The drawing's own properties record ("DWGPROPS" of its named-object dictionary); nil when it has none.
  const TkvDXFXRecord* DrawingPropertiesRecord() const;
  // One XRECORD value (the table at the top of CADtoDWGXData.cpp); false, nothing written, when its item has no
  // such form. The byte offset in ABits of a handle value that is not null goes into AHandleBytes.
  bool WriteXRecordItem(TkvDWGBits& ABits, const TkvCADExtendedData& AData, int AIndex,
                        std::vector<int64_t>& AHandleBytes);
  void WriteDWGXRecord(const TkvDXFXRecord& ARecord, uint64_t AHandle, uint64_t AOwner);
  // AEntries under the named-object dictionary, then the extension dictionaries of the records written and the trees
  // the standard dictionaries list (FXRecordTrees), each once: DICTIONARY and XRECORD records.
  void WriteDWGXRecordObjects(const std::vector<std::pair<UnicodeString, TkvDXFEntity*>>& AEntries,
                              uint64_t ANamedObjects);
  // One item of extended data by its group code (1000 .. 1071), converted from the type the item is held in; false
  // (nothing written) when the code is not one extended data holds or the value cannot be converted. With
  // ARecordForm the code is an RS (the drawing-properties record) and texts take the record form.
  bool WriteExtDataItem(TkvDWGBits& ABits, const TkvCADExtendedData& AData, int AIndex, int ACode,
                        bool ARecordForm);
  // The handle of the APPID record of an application name: "ACAD" and every other name get one record each, made
  // when first asked for (written by WriteAppIds).
  uint64_t GetAppIdHandle(const UnicodeString& AName);
  // The APPID records registered so far, then the APPID control object.
  void WriteAppIds();
  // The *MODEL_SPACE and *PAPER_SPACE block-record handles, fixed on first use.
  uint64_t GetModelSpaceHandle();
  uint64_t GetPaperSpaceHandle();
  // The block written as *PAPER_SPACE: the second layout's; without one, an empty paper space block of no layout that
  // the document holds (an R13 or R14 file's, whose record keeps its handle and extension dictionary); else none.
  TkvDXFBlock* PaperSpaceBlock() const;
  // The second layout's handle, else the registered "Layout1"; "*Paper_Space layout is nil" with neither.
  uint64_t GetPaperLayoutHandle();
  // A table entry of a document section by name (its own handle; 0 when absent).
  uint64_t GetTableItemHandle(TConvSection ASection, const UnicodeString& AName) const;
  // The handle of the block header of a block: its record's handle, as a BLOCK_RECORD carries it in DXF (0 without
  // a block or record). The BLOCK record written for the block carries the block's own handle.
  static uint64_t BlockHeaderHandle(const TkvDXFBlock* ABlock);
  // The block header handle of the block of a name among the document's blocks (0 when absent).
  uint64_t GetBlockHandleByName(const UnicodeString& AName) const;
  // The entities of a layout's block (model space mode 2, the second layout's paper space mode 1), no owner.
  void WriteDWGLayoutEntities(TkvDXFBlock* ABlock, uint8_t AMode);
  // Every entity of the blocks and layouts that has no handle gets one for this save (set back by the reset step);
  // the inserts, tables and dimensions among them are noted (FPlacedInserts).
  void GiveEntitiesHandles();

  // --- The entity dispatch and the simple entities (CADtoDWGEntities.cpp) --------------------------------------------
  // The record of an entity: its type code (ResolveEntityCode), then its route: the record's start
  // (WriteDWGObjectHeader), the data of its kind with its handles, the record's end (FinishObjectRecord); or the
  // simple entities of its group; or an invisible POINT in its place. A block is its ENDBLK request.
  void WriteEntity(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, bool ATemporary) override;
  // The type code of an entity: the kind's entry, the forced code of the export data, the rules by class (SEQEND
  // pairs, vertex codes, MINSERT, a dimension's kind, MPOLYGON or HATCH, the image export kind); 3010 (a placeholder
  // point) when nothing fits. ACommon receives the entity whose common data the record carries (the polyline of a
  // vertex or a SEQEND), AHandle the record's handle.
  uint16_t ResolveEntityCode(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, TkvDXFEntity*& ACommon,
                             uint64_t& AHandle);
  void WriteEndBlk(TkvDXFBlock* ABlock, const TkvDirectExportData& AData);
  // The simple entities the entity is written as (ExportMembersOf: its group, a proxy's own drawing); a placeholder
  // point when it has none.
  void WriteEntityGroupOrPlaceholder(TkvDXFEntity* AEntity, const TkvDirectExportData& AData);
  // An invisible POINT with the entity's common properties and handle (a new one stored on the entity when it has
  // none), at its first point, the vertex's point or the origin.
  void WritePlaceholderPoint(TkvDXFEntity* AEntity, const TkvDirectExportData& AData);
  // A text style's handle (by name when it has none); with AStandard the STANDARD style for none.
  uint64_t TextStyleHandle(const TkvDXFEntity* AStyle, bool AStandard);
  // The handle of an entity's dimension style by name; STANDARD when it has none.
  uint64_t DimStyleHandle(const TkvDXFEntity* AEntity);
  // The simple kinds, to the contract of the complex ones below.
  void WriteDWGText(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                    uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  void WriteDWGShape(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                     uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  void WriteDWGMText(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                     uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  void WriteDWGTolerance(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode,
                         TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  void WriteDWGCircle(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                      uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  void WriteDWGLine(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                    uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  void WriteDWGPoint(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                     uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  void WriteDWG3DFace(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                      uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  void WriteDWGSolid(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                     uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  void WriteDWGViewport(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                        uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  void WriteDWGEllipse(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                       uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  void WriteDWGSpline(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                      uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  void WriteDWGLeader(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                      uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  void WriteDWGMLine(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                     uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  void WriteDWGLWPolyline(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode,
                          TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  // The bits of a polyline's flags above 255 (kept as a DXF file gave them), which the records of lightweight, 2D
  // and 3D polylines and polyface meshes have no place for: noted as left out (elPolylineFlags).
  void NotePolylineFlagsLeftOut(const TkvDXFPolyline& APolyline);

  // --- Complex entities (CADtoDWGComplex.cpp) ----------------------------------------------------------------------
  // Each writes the body of one record whose start the dispatch (WriteEntity) has put in ABits through
  // WriteDWGObjectHeader (which answered ALTypeFlags): the type's data, then the entity handles (WriteEntityHandles)
  // and the type's own handles into AHandles; the dispatch then finishes the record (FinishObjectRecord). Records the
  // entity needs before its own (its SEQEND, attributes, vertices, image definition) are written from here, through
  // WriteEntity or FinishObjectRecord, and so precede it in the objects stream. ACode is the resolved type code.
  // INSERT (7) and MINSERT (8) with their attributes and SEQEND.
  void WriteDWGInsert(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                      uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  // VERTEX records 10 .. 14 (AData.Owner is the polyline).
  void WriteDWGVertex(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                      uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  // POLYLINE 2D (15), 3D (16), polyface (29) and mesh (30) with their vertices and SEQEND.
  void WriteDWGPolyline(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                        uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  // DIMENSION (21 for every kind).
  void WriteDWGDimension(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                         uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  // HATCH (78) and MPOLYGON (3001).
  void WriteDWGHatch(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                     uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  // IMAGE (3003) and WIPEOUT (3002) with their IMAGEDEF.
  void WriteDWGImage(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode, TkvDWGBits& ABits,
                     uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);
  // OLE2FRAME (74): the 128-byte frame header and the OLE data.
  void WriteDWGOle2Frame(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, uint16_t ACode,
                         TkvDWGBits& ABits, uint8_t ALTypeFlags, TkvDWGHandleArray& AHandles);

  // Helpers of the complex writers.
  // The SEQEND handle paired with an entity's handle (FCreatedSeqEnd), a new pair when there is none yet.
  uint64_t SeqEndHandleOf(uint64_t AEntityHandle);
  // The entity's handle; one given for this save when it has none, remembered for the reset step (the temporary
  // polylines of the group export come with handles of their own).
  uint64_t HandleForSave(TkvDXFEntity* AEntity);
  // The second pass of AOwner through the dispatch: its SEQEND record (mode 0, owned by AOwner).
  void WriteSeqEndOf(TkvDXFEntity* AOwner, const TkvDirectExportData& AData);
  // The children (attributes, vertices) through the dispatch: mode 0, AOwner as owner object and handle, AOwnerCode
  // as owner code, their neighbours in the list as previous and next entity.
  void WriteOwnedChildren(TkvDXFEntity* AOwner, const TkvDirectExportData& AData, uint16_t AOwnerCode,
                          const std::vector<TkvDXFEntity*>& AChildren);
  // One boundary path of a curve polygon's hatch; ADerived is set when the path is derived. With ASources the path
  // counts the objects it was made from, whose handles are appended to ASources (the hatch's handle list).
  void WriteHatchEdgePath(TkvDWGBits& ABits, const Tkv2DBoundaryList& APath, bool& ADerived,
                          std::vector<uint64_t>* ASources);
  // An image's export definition, else its own; nil for a wipeout or an image without one.
  static TkvDXFImageDef* ImageDefinitionOf(TkvDXFEntity* AEntity);
  // A definition to write, noted the first time only (FWrittenImageDefs: its entry in the image dictionary); its
  // handle. The records are written with the image dictionary (WriteDWGImageDefs), once every image has named its
  // reactor.
  uint64_t NoteDWGImageDef(TkvDXFImageDef* ADefinition);
  // The IMAGEDEF records of the definitions noted, each with the reactors of its images (NoteImageReactor).
  void WriteDWGImageDefs(uint64_t ADictionary);
  // The IMAGEDEF_REACTOR record of the image written under AImage, under AHandle.
  void WriteDWGImageReactor(uint64_t AHandle, uint64_t AImage);

  // The handle of a table entry the writer makes up for the file (the STANDARD text style 53 or dimension style 69):
  // registered under its name on the first ask, so records written before the table refer to the entry it gets.
  uint64_t MadeUpEntryHandle(uint16_t ACode, const UnicodeString& AName);

  // The image definitions written in this save: the name ACAD_IMAGE_DICT lists each under, and its handle.
  std::vector<std::pair<UnicodeString, uint64_t>> FWrittenImageDefs;
  std::vector<std::pair<TkvDXFImageDef*, uint64_t>> FImageDefsToWrite;  // NoteDWGImageDef's, in its order

  // --- Tables and blocks (CADtoDWGTables.cpp) -----------------------------------------------------------------------
  void WriteDWGControlObject(uint16_t ATypeCode, const TkvDWGHandleArray& AEntries,
                             const TkvDWGHandleArray& AExtra);
  void WriteDWGBlocks();
  void WriteDWGBlock(TkvDXFBlock* ABlock, const UnicodeString& AName, int ALayoutIndex, uint64_t AHandle,
                     TkvDWGHandleArray& AEntries);
  void WriteDWGStyles();
  void WriteDWGLineTypes();
  void WriteDWGLayers();
  void WriteDWGVPorts();
  void WriteDWGDimStyles();
  void WriteDWGViewportEntityHeaders();
  // The common entry fields (name, 64-flag, xref index 0, xref-dependent) and the entry's first three handles.
  void WriteEntryStart(TkvDWGBits& ABits, const UnicodeString& AName, bool AFlag64, bool AXrefDependent);
  TkvDWGHandleArray EntryHandles(uint16_t AControlCode, const TkvDXFEntity* AItem, bool AXrefRecord);

  // --- Dictionaries and objects (CADtoDWGDictionaries.cpp) ----------------------------------------------------------
  void WriteDWGDictionaries();
  // AObject: the document's dictionary written, whose extended data and extension dictionary go with it; AOwnFlags:
  // its cloning and hard-owner flags too (a dictionary of the drawing's XRECORDs).
  // ADefault: the entry of a dictionary with a default (ACDBDICTIONARYWDFLT), 0 for a plain DICTIONARY.
  void WriteDWGDictionary(uint64_t AHandle, uint64_t AOwner,
                          const std::vector<std::pair<UnicodeString, uint64_t>>& AEntries,
                          const TkvDXFEntity* AObject = nullptr, bool AOwnFlags = false, uint64_t ADefault = 0);
  // The ACAD_PLOTSTYLENAME dictionary (owned by the named-object dictionary AOwner) and its placeholders
  // (PlotStyleEntries).
  void WriteDWGPlotStyleNames(uint64_t AOwner);
  void WriteDWGLayout(TkvDXFLayout* ALayout, const UnicodeString& AName, int ATabOrder, uint64_t AHandle,
                      uint64_t AOwner, bool AModel, bool AMadeUp);
  // The plot-settings part of a LAYOUT and a PLOTSETTINGS record, as R2000 holds it (the plot view's name, no shade
  // plot), with the layout flags AFlags.
  void WriteDWGPlotSettingsData(TkvDWGBits& ABits, const TkvPlotSettingsData& AData, int32_t AFlags);
  static bool ShadePlotSet(const TkvPlotSettingsData& AData);
  // The objects of ACAD_PLOTSETTINGS, ACAD_COLOR and ACAD_GROUP (PLOTSETTINGS, DBCOLOR, GROUP records, each the
  // dictionary's entry: its object's extended data and extension dictionary go with it) under ADictionary; answers
  // the entries.
  std::vector<std::pair<UnicodeString, uint64_t>> WriteDWGDictionaryObjects(const UnicodeString& AName,
                                                                            uint64_t ADictionary);
  void WriteDWGDrawingProperties(uint64_t AHandle, uint64_t AOwner);
  void WriteDWGMLineStyle(TkvDXFEntity* AStyle, uint64_t AOwner);
  // A TABLESTYLE record (class "TABLESTYLE", non-entity, the dictionary as owner and reactor): its settings, its
  // three cell styles (data, title, header) with their borders, then the cells' text styles.
  void WriteDWGTableStyle(const TkvDXFAcadTableStyle& AStyle, uint64_t AHandle, uint64_t AOwner);

  // --- Data --------------------------------------------------------------------------------------------------------
  std::array<TkvDWGSectionBytes, 10> FSections;
  uint8_t FMaintenanceVersion = 6;
  plat::TStringList FClasses;
  TkvDWGCreatedElements FObjectsMap;
  // The handles of FObjectsMap, sorted, as WrittenHandleOf last took them.
  std::vector<uint64_t> FWrittenHandles;
  // Per XRECORD written, the bit offsets of its handle values from the start of its record (after the size):
  // one that names no record of the file is made null with the references (NullReferencesToUnwrittenObjects).
  std::unordered_map<uint64_t, std::vector<int64_t>> FXRecordHandleBits;
  TkvDWGCreatedElements FCreatedElements;
  TkvUInt64Pairs FCreatedEndBlk;
  TkvUInt64Pairs FCreatedSeqEnd;
  uint16_t FDWGCodePage = 0;
  int FCodePage = 0;
  uint64_t FModelSpaceHandle = 0;
  uint64_t FPaperSpaceHandle = 0;
  std::vector<TkvDWGScale> FScalesDictionary;
  std::vector<std::pair<UnicodeString, UnicodeString>> FVariableDictionary;
  std::vector<TkvDXFEntity*> FEntitiesWithAddedHandles;
  // The inserts (tables and dimensions too) that stand among the entities of the blocks and layouts written, which a
  // block header lists as its inserts: not those a leader or dimension draws itself with (GiveEntitiesHandles).
  std::unordered_set<const TkvDXFEntity*> FPlacedInserts;
  uint64_t FACADXDataAppID = 0;
  // A vertex or a SEQEND is written with its owner's common data but not with its owner's extended data: when
  // FOwnXDataOnly is set, the next record header written takes FOwnXData's extended data (a vertex's own; none for a
  // SEQEND) and clears the flag.
  bool FOwnXDataOnly = false;
  TkvDXFEntity* FOwnXData = nullptr;
  uint64_t FXDataAppID = 0;
  TkvDXFViewport* FAddedViewPort = nullptr;
  TkvDXFEntity* FAddedViewPortBlock = nullptr;

  // The save's time stamps and handle seed (set by the body before the sections that carry them).
  TkvDateTime FCreationTime{};
  TkvDateTime FUpdateTime{};
  // The picture's extents as the save started: the header's limits where the drawing gives none.
  TFRect FDrawingExtents{1, 0, 0, 0, 0, 0};
  uint64_t FHandSeed = 0;
  std::array<TkvDWGLocator, 6> FLocators{};
  // The fourteen handles of the second file header, collected before the handle seed is taken.
  std::array<uint64_t, 14> FHeaderHandles{};
  // The *MODEL_SPACE and *PAPER_SPACE blocks of the save (the latter possibly made for it, FTempPaperBlock).
  TkvDXFBlock* FModelBlock = nullptr;
  TkvDXFBlock* FPaperBlock = nullptr;
  TObjectPtr<TkvDXFBlock> FTempPaperBlock;
  // Blocks made for the save for paper layouts that have none, and the block-record handle of every paper layout by
  // its index.
  std::vector<TObjectPtr<TkvDXFBlock>> FTempLayoutBlocks;
  std::map<int, uint64_t> FLayoutBlockHandles;
  // The entries of the LTYPE control as written (BYLAYER and BYBLOCK, which it names apart, not among them): an
  // MLINESTYLE element names its line type by its place in this list.
  std::vector<uint64_t> FLTypeControlEntries;

private:
  void ComputeCodePages();
  void CollectHeaderHandles();
  void FreePlaceholders();
  uint32_t SectionOffset(int AIndex) const;
};
