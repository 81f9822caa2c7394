// TdwgReader: the reader of R13-and-later DWG files. Its first phase (ReadFileSections) reads the file header (version,
// preview seeker, code page, the locator records of R13 to R2000), takes the file into memory, hands R2004-and-later
// files to the container step that rebuilds their sections into one flattened stream, and dispatches the located
// sections: header variables, classes, object map, measurement and template. Its second phase (BuildDrawing) loads
// the objects through the map, starting from the table controls and the named objects dictionary, by the object
// readers (DWGObject.h, DWGTables.h, DWGDictionaries.h), and then fixes up the named dictionaries, the layouts, the
// active viewport and the header names before the document's after-load passes.
//
// Section data lives in one block of memory, the document's source. Every located section, every map location and
// every object frame is checked against it before it is read, and the bit streams over it are bounded: a damaged file
// ends in EdwgError (or the stream's EReadError for the file header), never outside the data.
//
// A failure inside one object's own data does not stop the read: the first one is remembered (ReadObjectTypeData)
// and raised when the read ends (RaiseDeferredObjectError); the loading loops stop soon after (IsStopped).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dwg-read/DWGBits.h"
#include "dwg-read/DWGStrings.h"
#include "entities/DXFConvLeftOut.h"
#include "foundation/kvFunctionLists.h"
#include "foundation/kvObjectsMap.h"
#include "foundation/kvXMLParser.h"
#include "platform/Memory.h"
#include "platform/Streams.h"

class TkvBitmap;
class TkvDXFBlock;
class TkvDXFBlockRecord;
class TkvDXFConverter;
class TkvDXFDictionary;
class TkvDXFEntity;
class TkvDXFGroup;
class TkvDXFGroupName;
class TkvDXFViewport;
class TkvTableItem;
class TdwgObject;
class TdwgReader;
class TkvSegmentedFile;

// The file header fields of R2004-and-later files.
struct TkvDWGMeatadata {
  uint8_t ReleaseVersion = 6;  // the maintenance release
  uint32_t PreviewAddress = 0;
  uint8_t OrigFileSavedVer = 0;
  uint8_t OrigFileSavedReleaseVer = 0;
  uint16_t CodePage = 0;
  uint32_t SecurityFlags = 0;
  uint32_t SummaryInfoAddress = 0;
  uint32_t VBAProjectAddress = 0;
};

// Handles the header variables name (CLAYER, CELTYPE, CMLSTYLE, DIMSTYLE, DIMBLK, DIMBLK1, DIMBLK2, DIMLDRBLK,
// DIMTXTSTY, TEXTSTYLE).
struct TdwgHeaderHandles {
  uint64_t CLayer = 0, CELType = 0, CMLStyle = 0, DimStyle = 0, DimBlk = 0, DimBlk1 = 0, DimBlk2 = 0, DimLdrBlk = 0,
           DimTxtSty = 0, TextStyle = 0;
  // The header variables outside the record that name an object by handle, kept by the object's name (no class:
  // an object the model does not hold, such as an entry of the UCS table).
  struct TNamed {
    UnicodeString Name;
    uint64_t Handle;
    TClass Class;
  };
  std::vector<TNamed> Names;
};

// Progress of a read: stage (0 the model building starts, 1 an object was read, 2 the model is complete), objects
// loaded, objects in the map.
using TdwgProgressEvent = std::function<void(int AStage, int ALoaded, int ATotal)>;

// A locator record of the file header: record number, offset of the section in the data, size in bytes.
struct TdwgLocator {
  uint8_t Number = 0;
  int32_t Seeker = 0;
  int32_t Size = 0;
};
// The bytes of one locator record.
constexpr int DwgLocatorSize = 9;
// The fixed bytes of the file header before the locator records.
constexpr int DwgFileHeaderSize = 25;
// The most locator records a file header may hold.
constexpr uint32_t DwgMaxLocators = 16;
// The deepest nesting of objects loaded on demand (an owner's owner's ...).
constexpr int DwgMaxLoadDepth = 256;
// A block record met deeper than this many load levels leaves its entities to RunDeferredLoads, which loads them
// from the top level: blocks inserted inside one another, as deep as a drawing nests them, never deepen the
// recursion beyond this, and the load depth above counts only the other kinds of nesting.
constexpr int DwgDeferChildrenDepth = 32;

// The listed objects missing from the object map that the load warnings name one by one.
constexpr int DwgMissingChildrenNamed = 10;
// The objects whose CRC fails that the load warnings name one by one.
constexpr int DwgCRCFailuresNamed = 10;
// Records left out of a read that goes on (LeaveOutObject) named in load warnings; the others are counted.
constexpr int DwgLeftOutObjectsNamed = 10;

// The children a block record left to be loaded later: its handle and its child handles (the first of the sibling
// chain before R2004, the list from R2004).
struct TdwgDeferredChildren {
  uint64_t Owner = 0;
  int32_t OwnerType = 0;  // the owner's stored type
  uint64_t FirstChild = 0;
  std::vector<int64_t> Children;
};

// The step that rebuilds the sections of a paged or R2007 file into one stream laid out like an R2000 file, with
// locator records of its own at offset 25. It reads the reader's in-memory data (Data, DataSize) and metadata, and
// answers the flattened stream and the number of its locator records; it raises on a damaged container. The
// container module registers its steps at start-up; the reader depends on this interface only.
enum TdwgContainerKind { dckPaged, dckR2007 };
struct TdwgFlatSections {
  std::unique_ptr<plat::TMemoryStream> Stream;
  int RecordCount = 0;
  // Damage the container tolerated (a page or an optional section it had to leave out), one text each; the reader
  // keeps them as load warnings.
  std::vector<UnicodeString> Warnings;
  // The slots of the sections that damage took from or that were read as stored all the same.
  std::set<int> DamagedSlots;
};
using TdwgContainerStep = TdwgFlatSections (*)(TdwgReader& AReader);
// Registers the step of a kind (nil unregisters); set once at start-up, before any read.
void SetDwgContainerStep(TdwgContainerKind AKind, TdwgContainerStep AStep);
TdwgContainerStep DwgContainerStep(TdwgContainerKind AKind);

// The reader a version is read by: the byte-record readers below R12 and of R12, the bit-stream reader from R13.
enum TdwgReaderKind { drkR11, drkR12, drkR13 };
TdwgReaderKind DwgReaderKindOfVersion(TkvDWGVersion AVersion);
// The byte-record readers of R12 and older files derive from TdwgReader and live in a module of their own, which
// registers a maker per kind at start-up; until one is registered such files are refused with the old-version
// message.
using TdwgOldReaderFactory = std::unique_ptr<TdwgReader> (*)(TkvDXFConverter* AConverter, plat::TStream* AStream);
void SetDwgOldReaderFactory(TdwgReaderKind AKind, TdwgOldReaderFactory AFactory);
TdwgOldReaderFactory DwgOldReaderFactory(TdwgReaderKind AKind);
// The bytes of the preview area the reader looks at.
constexpr int DwgPreviewAreaSize = 2325;

// Giving an R13 to R2000 file's bytes back while its objects are read. The data of these files is the file's own
// bytes (a newer file's is its sections rebuilt, which stay), and a large file's bytes would sit beside the whole
// model at the end of the read. Objects are read mostly in file order: every Every bytes of records read, the pages
// lying wholly more than Behind bytes before the record being read, and under no reader object still alive, are
// given back. A page needed again is read again from the stream, and must hash as it did when it went: a file
// changed meanwhile fails the read instead of mixing two files.
struct TdwgGiveBack {
  int64_t From = int64_t{16} << 20;  // files of at least this size
  int64_t Every = int64_t{8} << 20;
  int64_t Behind = int64_t{4} << 20;
  size_t PageBytes = plat::HugePageBytes;  // the unit given back: a power of two, at least the system's page
};

// The record frame of one object as found at its map location. Positions are bit offsets from the start of the data.
struct TdwgObjectFrame {
  int64_t Location = 0;  // byte offset of the MS size
  uint32_t Size = 0;     // the MS size in bytes
  uint64_t Start = 0;    // the first bit after the MS ("start of the bit data")
  uint64_t End = 0;      // the end of the object; nothing of it is read past this
  int32_t Type = 0;      // the stored type (R2007: 498 and 499 resolved through the classes)
  uint64_t Cursor = 0;   // the main cursor after the type (R2007: after the RL data size)
  uint64_t HndsStart = 0;  // R2007 on: the handle stream
  uint64_t StrsStart = 0;  // R2007 on: the string stream and its end (StrsStart = StrsEnd: none)
  uint64_t StrsEnd = 0;
};

class TdwgReader {
public:
  // Makes the object map, the reader objects of the TABLES section, the block control and the whole map, the
  // reader's own "*MODEL_SPACE" and "*PAPER_SPACE" blocks (each held by the reader until the read ends) and the
  // temporary group attached to the document.
  TdwgReader(TkvDXFConverter* AConverter, plat::TStream* AStream);
  virtual ~TdwgReader();
  TdwgReader(const TdwgReader&) = delete;
  TdwgReader& operator=(const TdwgReader&) = delete;

  // ReadFileSections, then BuildDrawing unless the document now holds a preview bitmap. A file shorter than its
  // header states (FStatedEnd) fails with its reader's exception, CutShortReason after the message; when the read
  // tolerated it, the reason is a load warning.
  void ReadFile();
  // The file header, the container step and the dispatch of the located sections (records 0 header variables,
  // 1 classes, 2 object map, 4 measurement (R13 to R2000), 5 template (R2007 on), 6 data storage). In preview-only
  // mode (GetLoadPreviewOnly) the preview is read first, and nothing else when one was found.
  virtual void ReadFileSections();
  // The first BMP entry of the preview area at the preview seeker. In preview-only mode it becomes the document's
  // preview (a document that keeps none, or a broken bitmap: no preview, no error); in a full read its bitmap (the
  // form a DXF thumbnail holds) becomes the drawing's thumbnail (FThumbnail), and a broken one, or a preview of
  // other forms alone (PNG, WMF), is a load warning. Every offset and size is bounded by the file.
  virtual void ReadPreviewImage();
  // Loads the objects into the document (see DWGReaderBuild.cpp for the steps). An empty object map is refused
  // ("DWG file header is corrupted") outside preview-only mode.
  virtual void BuildDrawing();

  // --- Sections --------------------------------------------------------------------------------------------------
  // Raises EReadError "DWG file header is corrupted" unless ASeeker >= 0, ASize >= 0 and the section lies inside the
  // data; then ReadBlock.
  void ReadChecked(int64_t ASeeker, int64_t ASize);
  // Points FMem at the section: into the data when it is in memory, otherwise into a buffer read from the stream.
  void ReadBlock(int64_t ASeeker, int64_t ASize);
  // R2004 on: the header fields of the input stream (TkvDWGMeatadata); the stream's position is kept.
  void ReadFileMetadata();
  // The classes section: FClasses (class number - 500 to type) and FAcDbClasses (AcDb class name to number). A
  // section without its start marker or with a size field beyond the section is not read (FClassesDamage says why).
  void ReadClassesSection(int64_t ASeeker, int64_t ASize);
  // Lists class ANumber under ADxfName, read as AType (0: by no reader).
  void ListClass(int ANumber, const UnicodeString& ADxfName, int AType);
  // Whether the classes section lists the class number.
  bool ClassListed(int ANumber) const;
  // The kind of an object of a stored type in words: the DXF name of its class or of its fixed type ("LINE",
  // "LWPOLYLINE"), or "object of class 512" / "object of type 81" when there is none.
  UnicodeString ObjectKindName(int AStoredType) const;
  // The load warning of a classes section that could not be read whole, or of objects whose classes it does not
  // list, with the number of objects left out for that (the map's objects without a reader whose stored type is an
  // unlisted class number), by class number.
  void WarnOfUnlistedClasses();
  // Calls AVisit with the map index and the record frame of each object of the map that was not loaded because its
  // kind has no reader (one whose frame does not fit is passed over).
  void VisitObjectsWithoutReader(const std::function<void(int, const TdwgObjectFrame&)>& AVisit);
  // The object map into FObjMap, sorted by handle.
  void ReadObjectMap(int64_t ASeeker, int64_t ASize);
  // The header variables (DWGHeaderVariables.cpp): the document's header record, the handles the model is built
  // from. A damaged frame (a sentinel, the CRC) is a load warning and the variables are read as stored; every read is
  // bounded by the section's data, and a list that reaches past it fails the read (EdwgError), as does a section too
  // short to hold the frame.
  void ReadHeaderVariables(int64_t ASeeker, int64_t ASize);
  // The variable list itself, from the cursor after the size fields to the cursor's limit (the end of the data).
  void ReadHeaderVariableList(TdwgBitStream& ABits);
  // The variables of R2007 and later after the line types of the header (ABits the main data, AHandles the handles).
  void ReadLaterHeaderVariables(TdwgBitStream& ABits, TdwgBitStream& AHandles);
  // Once the sections are read: the file must have held header variables (EdwgError otherwise); the handles they
  // give the records of the two spaces must name block records of the map (one that names another object is a load
  // warning and is not used); the drawing's next handle (HANDSEED) must lie above every handle of the object map
  // (a seed that does not is damaged: a load warning says so, and the document's largest handle becomes the map's,
  // so that no handle given later repeats one of the file's); and a handle the map lists again goes to one object
  // only (the entries listed again take handles of their own, with a load warning).
  void CheckHeaderVariables();
  // A map that failed its CRC check: each entry whose record holds a handle of its own other than the map's, which
  // no other record claims, takes the record's (with a load warning naming the first of them).
  void TakeRecordsOwnHandles();
  // The stored type of the record the map holds under AHandle; -1 when the map holds none or its frame does not fit.
  int MapTypeOf(uint64_t AHandle) const;
  // The owner handle of the object AHandle whose record is at ALocation (0 when it gives none or cannot be read).
  uint64_t OwnerAt(int64_t ALocation, uint64_t AHandle);
  // A header handle of a table's control that names no object of the control's type (a damaged header) gives way to
  // the map's one control of that type, with a load warning.
  void CheckControlHandles();
  // The owner and the reactors of the object with handle AHandle (both empty when its record cannot be read).
  std::pair<uint64_t, std::vector<uint64_t>> OwnerAndReactorsOf(uint64_t AHandle);
  // A classes section that was damaged or missing: the class numbers of the map's records it does not list take the
  // class the dictionaries that hold those records give (the entries of the standard dictionaries of the named
  // objects dictionary, the images its image definitions' reactors stand for), with a load warning.
  void TakeUnlistedClassesFromDictionaries();
  // A handle of the named objects dictionary that names no DICTIONARY, a null one, or, in header variables that fail
  // their CRC check, one of a dictionary that has an owner (a damaged header) gives way to the owner of the multiline
  // styles' or the layouts' dictionary, the header's handles of them, else to the first dictionary without an owner,
  // with a load warning.
  void CheckNamedObjectsHandle();
  // Whether objects of stored type AStoredType are dictionaries (DICTIONARY, ACDBDICTIONARYWDFLT).
  bool IsDictionaryType(int AStoredType) const;
  // The handles of the map's records of stored type AType, in map order (a record whose frame does not fit is passed
  // over).
  std::vector<uint64_t> HandlesOfType(int AType) const;
  // R13 to R2000: the RL at the seeker; the header's Measurement := value <> 0.
  void ReadMeasurement(int64_t ASeeker, int64_t ASize);
  // R2007 on: an RS length n, n UTF-16 units (dropped), the RS measurement; nothing with n = 0 or a section too
  // short for them.
  void ReadTemplate(int64_t ASeeker, int64_t ASize);
  // The header's Measurement := AValue <> 0; a value no file holds (AKnown false: damage) is a load warning naming
  // AWhere.
  void TakeMeasurement(uint32_t AValue, bool AKnown, const UnicodeString& AWhere);
  // The data storage (record 6 of R2013 files) into FSegmentedFile.
  void ReadDataStorage(int64_t ASeeker, int64_t ASize);

  // Takes the document's source as the in-memory data (the objects section is all of it until a locator names one).
  void UseSourceData();
  // Every object is read: the document lets its source go unless pictures keep a copy of theirs
  // (LibrarySettings().KeepSourceCopy). The drawing's bytes (the file, or the flattened sections of an R2004 and
  // later file) are the largest single block of a large read, and the after-load passes that follow need them no
  // more. A read asked for afterwards fails instead of reading the stream. Since nothing can be loaded any more,
  // the object map goes too (one entry per object), once the layouts' viewports are looked up in it.
  void ReleaseSourceData();
  const uint8_t* Data() const { return FData; }
  int64_t DataSize() const { return FDataSize; }
  // The settings of giving the data back while objects are read (TdwgGiveBack's defaults until set; set before
  // ReadFile), and what was given back and read again so far.
  void SetGiveBack(const TdwgGiveBack& AValue) { FGiveBack = AValue; }
  int64_t BytesGivenBack() const { return FBytesGivenBack; }
  int64_t BytesReadAgain() const { return FBytesReadAgain; }
  // A reader object's record [AFrom, ATo) (byte offsets): its pages are read again when gone, and stay while it is
  // pinned. Answers whether it was pinned (only while pages may go); every pin is undone once by UnpinRecord.
  bool PinRecord(int64_t AFrom, int64_t ATo);
  void UnpinRecord(int64_t AFrom, int64_t ATo);
  // The table controls being read, from their table's installation until they go: a table one of them holds is not
  // replaced by another control's.
  void OpenControl(const TdwgObject* AControl) { FOpenControls.push_back(AControl); }
  void CloseControl(const TdwgObject* AControl);
  bool IsTableOfOpenControl(const TkvDXFEntity* ATable) const;
  // Counts ABytes of a record read at ALocation; every TdwgGiveBack::Every bytes the pages behind it go.
  void RecordRead(int64_t ALocation, int64_t ABytes);
  // The pages of [AFrom, ATo) that went are read again from the stream (EdwgError when the file changed meanwhile
  // or can no longer be read).
  void EnsureResident(int64_t AFrom, int64_t ATo) const;
  // The byte range objects may lie in.
  int64_t ObjectsStart() const { return FObjectsStart; }
  int64_t ObjectsEnd() const { return FObjectsEnd; }
  void SetObjectsSection(int64_t AStart, int64_t AEnd);

  // --- Classes and types ----------------------------------------------------------------------------------------
  // For a class number of 500 or more, the type FClasses gives it when non-zero; otherwise the number itself.
  int ClassTypeOfNumber(int ANumber) const;
  // R2007: the class number of a stored 498 or 499 found by the AcDb class name in the object's string stream; any
  // other type unchanged.
  int ResolveStoredClass(const TdwgObjectFrame& AFrame, int AType) const;
  // The record frame of the object at ALocation (checked against the objects section; raises EdwgError).
  void ReadObjectFrame(int64_t ALocation, TdwgObjectFrame& AFrame) const;
  // The CRC that follows an object's record (seed 0xC0C1, over its MS size and its data, least significant byte
  // first) against the record. An object whose CRC differs (or lies outside the objects section) is a load warning
  // naming its handle and kind (the first DwgCRCFailuresNamed of them; the others are counted by WarnOfCRCFailures),
  // once however often it is read; it is read as stored all the same.
  void CheckObjectCRC(const TdwgObjectFrame& AFrame, uint64_t AHandle);
  void WarnOfCRCFailures();
  // Whether the CRC (seed 0xC0C1) after ALength bytes of the section in FMem from AFrom matches them: two bytes,
  // the least significant first (ABigEndian: the most significant first); one that lies beyond ASectionSize does not.
  bool SectionCRCMatches(int64_t AFrom, int64_t ALength, int64_t ASectionSize, bool ABigEndian = false) const;
  // A sized section in FMem (its start sentinel, its size fields, ADataSize bytes of data, the CRC over the size
  // fields and the data): a load warning naming ASection when the CRC does not match. Answers whether it matched.
  bool WarnOfSectionCRC(const UnicodeString& ASection, int64_t ADataSize, int64_t ASectionSize);

  // --- Reading objects ------------------------------------------------------------------------------------------
  // The document's stop request (StopLoading of a DWG document, from any thread), the reader's own, or a remembered
  // object failure.
  bool IsStopped() const
  {
    return FStopRequested || FExceptionKind >= 0 || (FStopFlag && FStopFlag->load(std::memory_order_relaxed));
  }
  void RequestStop() { FStopRequested = true; }
  // Runs the object's ReadData; an exception of the library's family answers False, the object left out
  // (LeaveOutObject) when CanLeaveOut says so, else remembered (the first one, with the object's handle); otherwise
  // the object's FCorrectData. Other exceptions pass.
  bool ReadObjectTypeData(TdwgObject& AObject, TdwgBitStream& ACursor);
  // Whether the failure AError of AObject leaves that object out and the read goes on: any object of the map the
  // reader decodes (entities, a block's BLOCK entity, table records and controls, dictionaries, the named objects
  // dictionary included, layouts, plain data and the other objects) whose record passed its CRC check (the file
  // holds it as written; the reader cannot decode it), and AError is the reader's own EdwgError of its data, not a
  // nesting too deep.
  bool CanLeaveOut(const Exception& AError, const TdwgObject& AObject) const;
  // Whether the object AHandle was left out (FailObject).
  bool IsLeftOut(uint64_t AHandle) const { return AHandle != 0 && FLeftOutHandles.count(AHandle) != 0; }
  // The failure AError of AObject's record: the object is left out (its FLeftOut set, LeaveOutObject) when
  // CanLeaveOut says so, else the failure is remembered. Nothing for a probe (FProbe).
  void FailObject(const Exception& AError, TdwgObject& AObject);
  // The object AHandle of stored type AStoredType is left out: a load warning naming it, its kind and why (the first
  // DwgLeftOutObjectsNamed; the others counted by kind by WarnOfLeftOutObjects at the end of the read).
  void LeaveOutObject(const Exception& AError, uint64_t AHandle, int AStoredType);
  // Whether the object left out last was named in a warning (what stands in for it is named then too).
  bool NamedLastLeftOut() const { return FLeftOutObjects <= DwgLeftOutObjectsNamed; }
  void WarnOfLeftOutObjects();
  // Remembers the failure of one object when it is the first: the exception's class and message, the object's
  // handle, its stored type (-1: not known) and its record's location.
  void RememberObjectFailure(const Exception& AError, uint64_t AHandle, int AStoredType, int64_t ALocation);
  // ReadObjectFrame; a frame that does not fit is that object's failure (remembered): False.
  bool ReadObjectFrameOf(int64_t ALocation, uint64_t AHandle, TdwgObjectFrame& AFrame);
  // An object of stored type AOwnerType lists a child handle the object map does not hold: a load warning (the
  // first DwgMissingChildrenNamed by name, the others counted by WarnOfMissingChildren at the end of the read).
  // AEntry: the name a dictionary's entry gives the child, named in the warning.
  void NoteMissingChild(uint64_t AOwner, int AOwnerType, uint64_t AChild, const UnicodeString& AEntry = {});
  void WarnOfMissingChildren();
  // An object of stored type AStoredType was read but no owner took it (its model object was dropped): counted by
  // kind in one load warning at the end of the read (WarnOfUnplacedObjects), which names the first of those with a
  // name (AName: a table entry's).
  void NoteUnplacedObject(int AStoredType, const UnicodeString& AName = {});
  void WarnOfUnplacedObjects();
  // A damaged file (a section or an object that fails its CRC check): the objects read into the model that nothing
  // in the drawing reaches at the end of the read (a damaged dictionary no longer names them) are named by kind,
  // count and handle in one load warning, as left out.
  void WarnOfUnreachedObjects();
  // The objects of the map that were not loaded because their kind has no reader (RAY, XLINE, GROUP, objects of
  // classes the reader does not know) are counted by kind in FLeftOut; those of classes the classes section does not
  // list are WarnOfUnlistedClasses' to report. Their CRCs are checked here (CheckObjectCRC), as they are never read.
  // An evaluation graph goes with the feature of its owner (a solid's history keeps its steps in one, as a dynamic
  // block keeps its parameters): EvaluationGraphFamily.
  void NoteKindsWithoutReader();
  // The feature of the evaluation graph whose record AFrame frames: that of its owner's kind (the first handle of its
  // handle stream) when the owner belongs to one, else dynamic blocks.
  TkvLeftOutFamily EvaluationGraphFamily(const TdwgObjectFrame& AFrame, uint64_t AHandle);
  // Once the document's after-load passes ran: the entities kept only as placeholders that draw nothing are counted
  // too, and each kind counted becomes a load warning.
  void WarnOfLeftOutKinds();
  // When an object failed: the blocks are cleared (layout spaces kept) and an exception of the remembered class is
  // raised, its message in words which object could not be read (its kind, and its handle in hexadecimal when not
  // 0), where its record lies and the first exception's message ("The LINE with handle 2E5 could not be read (its
  // record begins at byte 1234 of the file): Unexpected end of DWG data.").
  void RaiseDeferredObjectError();
  bool HasObjectError() const { return FExceptionKind >= 0; }
  uint64_t ExceptionEntityHandle() const { return FExceptionEntityHandle; }
  void ReportDWGReadProgress(int AStage);
  // The reader-wide string reader (made for the version when missing): wide from R2007, else in the code page.
  TdwgStringReader& StringReader();

  // The next map index after AIndex whose element is neither loaded nor known to have no reader; -1 when none.
  int NextUnloadedIndex(int AIndex);
  // Remembers that the element's type has no reader (it is passed over by NextUnloadedIndex).
  void MarkWithoutReader(int AIndex);
  // Takes a model object that was registered in the map at AIndex (-1: at any element) but will not be filed, or
  // that the reader frees: every map element that holds it or one of its children (a block record's block, a block's
  // record) is cleared, and no section of the document refers to any of them any more; then it is freed. Nil: the
  // element is cleared.
  void DropModelObject(int AIndex, TkvDXFEntity* AModel);
  // An element whose object was freed to be loaded again later (an R13 or R14 entity the map walk met before its
  // block's chain): it counts as not loaded from now on.
  void MarkNotLoaded(int AIndex);
  // Counts one more level of loading on demand; raises EdwgError beyond DwgMaxLoadDepth.
  void EnterLoad();
  void LeaveLoad() { --FLoadDepth; }
  int LoadDepth() const { return FLoadDepth; }
  // Keeps the children of AOwner (a block record) to be loaded by RunDeferredLoads.
  void DeferChildren(const TdwgObject& AOwner);
  // Loads the children kept by DeferChildren, in the order they were kept, also those kept meanwhile, until none is
  // left or the read stops. Runs only at the top level (no load in progress); the steps of BuildDrawing and every
  // lookup made from the top level (ObjectOfClass) run it.
  void RunDeferredLoads();

  // --- Building the model (DWGReaderBuild.cpp) ------------------------------------------------------------------
  // The model object of a handle (loaded on demand through the map walk); nil when there is none or it is not of
  // AClass or a descendant (any class when AClass is nil).
  TkvDXFEntity* ObjectOfClass(TClass AClass, uint64_t AHandle);
  // The name of that object; empty when there is none.
  UnicodeString NameOfObject(TClass AClass, uint64_t AHandle);
  // 0 for handle 0; ArrowKindByName(name of the block record of the handle, 255); 255 when the handle finds no
  // block record.
  int ArrowKindOfBlockHandle(uint64_t AHandle);
  // The standard line types for AIndex -2 (BYBLOCK), -1 (BYLAYER) and 0 (CONTINUOUS), found by the handles the
  // header names (by name when those find none); any other index the document's line type AIndex + 2.
  TkvDXFEntity* LineTypeByIndex(int AIndex);
  // The dictionary of that name in the document's OBJECTS section, made and added there when missing.
  TkvDXFDictionary* GetDictionary(const UnicodeString& AName);
  bool IsACADAppID(uint64_t AHandle) const { return AHandle != 0 && AHandle == FACADAppID; }
  // The name of the APPID record of a handle (loaded on demand through AObject's lookup, and remembered); empty when
  // the handle names no APPID record.
  UnicodeString AppIdName(TdwgObject& AObject, uint64_t AHandle);
  // A block of extended data named no APPID record and was left out: counted in one load warning at the end of the
  // read (WarnOfUnplacedObjects).
  void NoteXDataWithoutApplication() { ++FXDataWithoutApplication; }
  // A block of extended data that the record's kind does not read could not be read and was left out: counted in
  // the same way.
  void NoteXDataDamaged() { ++FXDataDamaged; }
  // The entry AEntryName of the named objects dictionary (any case) taken out of it, or a new empty dictionary,
  // named ANewName and added to OBJECTS; nothing when AGroup is given (the document has that section already), nor
  // when the named objects dictionary is missing from a non-empty OBJECTS. With AObjectClass the entry names one
  // object of that class (or a descendant): only such an object is taken, and nothing is made without one.
  void TakeNamedDictionary(const UnicodeString& AEntryName, TkvDXFGroup* AGroup, const UnicodeString& ANewName,
                           TClass AObjectClass = nullptr);
  // A named objects dictionary that fails its CRC check may give an entry a damaged name ("A" where the file said
  // "ACAD_LAYOUT"): an entry that owns the drawing's LAYOUTs (TABLESTYLEs, MLINESTYLEs, IMAGEDEFs) takes the name
  // that kind of object is found under, where no entry has it, with a load warning.
  void NameDamagedEntries();
  // Layouts for the model and paper blocks that have none, the model layout first and the others by handle, empty
  // paper layouts dropped, the default layout.
  void BuildLayouts();
  // A layout for each paper space (other than model space) whose block record names a LAYOUT that was left out, so
  // that its block and entities stay: named as the layouts dictionary names the LAYOUT, else "Layout1", "Layout2"
  // ..., with a load warning.
  void MakeLayoutsOfLeftOut(const TkvDXFGroup& ALayouts);
  // The attribute flag of each block from what it holds once every entity is read (UpdateAttribFlag: attribute
  // definitions, none of them constant), as the release's own program gives it, whatever the record's bit said and
  // in whichever order the record and its entities were read.
  void NoteAttributeBlocks();
  // The header's current layer, line type, text and dimension style names and arrow kinds from the handles read;
  // the standard arrow blocks of R13 and R14 arrow names no block of the drawing bears.
  void ApplyHeaderHandles();
  // The viewports of each paper block numbered in the order of their layout's list (FViewports, looked up in the
  // map by ResolveLayoutViewports when the map is still there); a layout without a list (before R2004) in the order
  // of its block.
  void NumberLayoutViewports();
  void ResolveLayoutViewports();
  // The document's preview (nil when it has none or keeps none).
  TkvBitmap* Preview() const;
  void SetPreview(std::unique_ptr<TkvBitmap> ABitmap);
  // The reader's own model-space and paper-space blocks; nil once freed with the blocks of a failed read.
  TkvDXFBlock* ModelBlock() const;
  TkvDXFBlock* PaperBlock() const;
  // The reader objects of the block control, the TABLES section and the whole map.
  TdwgObject& BlockRecords() const { return *FBlockRecords; }
  TdwgObject& Tables() const { return *FTables; }
  TdwgObject& DataBase() const { return *FDataBase; }
  // The group attached to the document that objects are filed in for a moment.
  TkvDXFGroupName* Dummy() const { return FDummy; }

  // --- State ----------------------------------------------------------------------------------------------------
  TkvStringList FAcDbClasses;  // AcDb class name -> class number (as the item's object); sorted, any case
  TkvIntegerList FClasses;     // class number - 500 -> type (0: not read)
  TkvDXFConverter* FConverter;
  TdwgHeaderHandles FHeaderHandles;
  int32_t FImage = 0;  // the preview seeker of the file header
  // The bitmap of the preview (ReadPreviewImage), the document's thumbnail once BuildDrawing has cleared it.
  std::vector<uint8_t> FThumbnail;
  uint64_t FMaxHandle = 0;
  const uint8_t* FMem = nullptr;  // the section being read
  TkvObjectsMap FObjMap;
  // Model objects filed into their groups so far (TdwgObject::FileInGroup): an object whose read saw no filing
  // holds no object of the map.
  uint64_t FFiledObjects = 0;
  TdwgProgressEvent FOnProgress;
  plat::TMemoryStream* FSource = nullptr;  // the in-memory data: the document's source
  plat::TStream* FStream;                  // the stream being loaded
  int64_t FStart = 0;                      // the stream position of the first byte of the DWG data
  // Where the file's data ends as its header (R13 to R2000: the locators; R2004 on: the container's header and page
  // map; R12 and older: the section offsets) states it; a file shorter than that was cut short.
  int64_t FStatedEnd = 0;
  int32_t FUnits = 0;
  TkvDWGVersion FVersion = acR2000;
  TkvDWGMeatadata FMetadata;
  uint64_t FLayerControl = 0, FLTypeControl = 0, FStyleControl = 0, FAppIDControl = 0, FDimStyleControl = 0;
  uint64_t FLayoutsDict = 0, FImageDefDict = 0, FMLStylesDict = 0, FVariableDict = 0, FMaterialDict = 0;
  uint64_t FPlotStyleDict = 0;
  // The plot style name dictionaries read (by handle: their entries, name and handle, and the default entry), and
  // the plot style each layer names (by the layer's handle): the one the named objects dictionary names gives the
  // document its plot style names once the objects are read (KeepPlotStyleNames).
  std::map<uint64_t, std::pair<std::vector<std::pair<UnicodeString, uint64_t>>, uint64_t>> FPlotStyleDicts;
  std::unordered_map<uint64_t, uint64_t> FLayerPlotStyles;
  uint64_t FLTByLayer = 0, FLTByBlock = 0, FLTContinious = 0;
  uint8_t FStandardLTypesWarned = 0;  // per standard line type (bit AIndex + 2): a header naming another was said
  // The entries of the LTYPE control in its order (BYLAYER and BYBLOCK, which it names apart, not among them): an
  // MLINESTYLE element names its line type by its place in this list.
  std::vector<uint64_t> FLTypeEntries;
  uint64_t FNamedObjects = 0;
  // Records whose damaged type field is read as the type their place gives them (the named objects dictionary, which
  // owns the standard dictionaries), by the record's location: ReadObjectFrame reads on after the type as a writer
  // stores that type.
  std::unordered_map<int64_t, int32_t> FTakenTypes;
  // The name of every dictionary entry read so far, by the entry's handle: an object loaded on demand before its
  // dictionary files it (an image definition its image asks for) takes its entry's name from here.
  std::map<uint64_t, UnicodeString> FEntryNames;
  // The entries of every dictionary read so far, as (dictionary handle, entry handle): a dictionary owned by another
  // that does not list it is that dictionary's extension dictionary.
  std::set<std::pair<uint64_t, uint64_t>> FDictionaryEntries;
  uint64_t FACADAppID = 0, FAnnotativeAppID = 0, FAppID = 0;
  uint64_t FColors = 0;
  uint64_t FActiveViewport = 0;
  std::unique_ptr<TdwgStringReader> FStringReader;  // the reader-wide string reader
  std::unique_ptr<TkvSegmentedFile> FSegmentedFile;  // the data storage of R2013 files (ACIS data); nil when none
  std::vector<UnicodeString> FLoadWarnings;           // damage the read tolerated: it loaded, but not all of it
  std::map<uint64_t, UnicodeString> FAppIdNames;      // the names of the APPID records looked up so far
  int FXDataWithoutApplication = 0;                   // blocks of extended data left out (NoteXDataWithoutApplication)
  int FXDataDamaged = 0;                              // and those that could not be read (NoteXDataDamaged)
  TkvLeftOutKinds FLeftOut;  // what the read leaves out by design, by kind (WarnOfLeftOutKinds)
  // The line weight each vertex's record gives: the model's vertex keeps none (its polyline's is drawn), and
  // WarnOfLeftOutKinds counts those that differ from their polyline's.
  std::unordered_map<const TkvDXFEntity*, double> FVertexLineWeights;
  // The classes section: whether one was read, why it could not be read whole (empty when it was), and the class
  // numbers its records list with their DXF class names.
  bool FClassesRead = false;
  bool FHeaderVariablesRead = false;  // a header variables section was read
  // The header variables failed their CRC check: where the handles they give and the file's objects disagree (the
  // block control's spaces, the named objects dictionary's standard dictionaries), the objects' are taken.
  bool FHeaderVariablesDamaged = false;
  UnicodeString FClassesDamage;
  std::map<int, UnicodeString> FListedClasses;
  std::set<int> FClassesTaken;  // class numbers the classes section lacks, given by what holds their objects
  std::vector<TdwgLocator> FLocators;               // the locator records, in stored order
  // Text styles by font file name (sorted, any case, duplicates ignored), filled by the style control; the objects
  // are the styles of the document's STYLE table.
  TkvStringList FStylesByFont;
  // Paper-space block record handle -> the handles of its layout's viewports (filled by the layout reader).
  std::map<uint64_t, std::vector<uint64_t>> FViewports;
  // The same as objects, in that order: a block record and its viewports (nil where the map held none).
  std::vector<std::pair<TkvDXFBlockRecord*, std::vector<TkvDXFViewport*>>> FLayoutViewports;
  // Arrow block names (upper case) that dimension styles of R13 and R14 name but that no block bears.
  std::set<UnicodeString> FArrows;
  // The BLOCK entities of the map by the block record that owns them: their handle and name. Looked for once, when a
  // block record cannot be decoded (TdwgBlockRecord::StandInForLeftOut).
  std::map<uint64_t, std::pair<uint64_t, UnicodeString>> FBlockEntities;
  bool FBlockEntitiesFound = false;
  // The block records made from their BLOCK entity: before R2000 their entities are filed as the map's walk meets
  // them, not through the record's chain, which is lost.
  std::set<const TkvDXFEntity*> FRecordsWithoutChain;
  // The handles of the objects left out (FailObject).
  std::set<uint64_t> FLeftOutHandles;
  // Block record handle -> the handle of the LAYOUT it names (R2000 on): a paper space whose layout was left out
  // gets one made for it (BuildLayouts).
  std::map<uint64_t, uint64_t> FRecordLayouts;
  // The LAYOUTs (by handle) that name a block record whose block they may not take (MayTakeLayoutBlock), with that
  // record: each gets a layout block of its own (BuildLayouts).
  std::vector<std::pair<uint64_t, uint64_t>> FRefusedLayouts;
  // The insert AInsert names the block record ARecord, which the drawing does not hold: it is left out, with a load
  // warning naming it (the first DwgLeftOutObjectsNamed; the others counted by WarnOfLeftOutObjects).
  void NoteInsertWithoutBlock(uint64_t AInsert, uint64_t ARecord);

private:
  const uint8_t* FData = nullptr;
  int64_t FDataSize = 0;
  // The controls being read and giving the data back (declared before the reader objects the reader owns, so that
  // they outlive them).
  struct TGivenPage {
    uint32_t Pins = 0;
    bool Gone = false;
    uint64_t Hash = 0;  // of the bytes it held when it went
  };
  std::vector<const TdwgObject*> FOpenControls;
  TdwgGiveBack FGiveBack;
  mutable std::vector<TGivenPage> FPages;  // per whole page of the data from FPagesStart; empty: nothing goes
  int64_t FPagesStart = 0;
  int64_t FRecordBytes = 0;  // record bytes read since the last round
  int64_t FBytesGivenBack = 0;
  mutable int64_t FBytesReadAgain = 0;
  // From the start of the model's read: the pages of a large R13 to R2000 file may go.
  void StartGivingBack();
  // The pages overlapping [AFrom, ATo), as indexes into FPages (first > last when none).
  void PagesOf(int64_t AFrom, int64_t ATo, int64_t& AFirst, int64_t& ALast) const;
  bool FSourceReleased = false;
  int64_t FObjectsStart = 0, FObjectsEnd = 0;
  std::vector<uint8_t> FBuffer;  // a section read from the stream before the data is in memory
  int FExceptionKind = -1;       // the remembered exception class, -1 while none
  uint64_t FExceptionEntityHandle = 0;
  UnicodeString FExceptionObject;  // the kind of the object that failed (ObjectKindName)
  int64_t FExceptionLocation = 0;  // its record's byte offset
  UnicodeString FExceptionReason;  // the message of the first exception
  int FMissingChildren = 0;        // listed children the object map does not hold
  int FLeftOutObjects = 0;         // records left out whose data could not be decoded (LeaveOutObject)
  std::map<UnicodeString, int64_t> FLeftOutUnnamed;  // the kinds of those beyond the ones named, with their counts
  std::set<uint64_t> FInsertsWithoutBlock;  // NoteInsertWithoutBlock
  bool FObjectMapDamaged = false;  // a chunk of the object map failed its CRC check
  bool FSectionDamaged = false;    // a section failed its CRC check
  bool FClassesDamaged = false;    // the classes section failed its CRC check
  std::set<int> FDamagedSlots;     // R2004 on: the slots of the sections the container found damaged
  bool FMeasurementNamed = false;  // a load warning names the drawing's measurement (TakeMeasurement)
  std::set<uint64_t> FCRCFailures;  // the handles of the objects whose CRC failed
  std::map<int, int> FUnplacedObjects;  // stored type -> objects read that no owner took
  std::map<int, std::vector<UnicodeString>> FUnplacedNames;  // stored type -> the first of their names
  bool FStopRequested = false;
  std::atomic<bool>* FStopFlag = nullptr;  // the stop flag of a DWG document
  int FLoadDepth = 0;
  std::deque<TdwgDeferredChildren> FDeferred;  // children of block records still to be loaded
  bool FRunningDeferred = false;
  std::unique_ptr<TdwgObject> FBlockRecords;  // a TdwgBlockControl, its model object the BLOCK_RECORD table
  std::unique_ptr<TdwgObject> FTables;        // a TdwgTables, its model object the document's TABLES section
  std::unique_ptr<TdwgObject> FDataBase;      // a TdwgDataBase: the whole map as its children
  // The reader's holds on the BLOCK_RECORD table and the two space blocks: what no container took is freed with
  // the reader.
  std::unique_ptr<TkvTableItem> FBlockRecordsItem, FModelItem, FPaperItem;
  TkvDXFGroupName* FDummy = nullptr;  // owned
  std::unique_ptr<TkvBitmap> FOwnPreview;  // the preview of a document that keeps none (not a DWG document)
  std::vector<uint8_t> FWithoutReader;  // per map index: the type has no reader
  std::vector<int32_t> FNextSkip;       // per map index: where the search for unloaded elements goes on
  // The size of the data the header and locators are checked against.
  int64_t CheckedDataSize() const;
  // When the file is shorter than FStatedEnd: the sizes and that the file is probably cut short; else empty.
  UnicodeString CutShortReason() const;
  // Reads the section a locator record locates (ReadLocatedSection); a failure goes on with SectionPlace after its
  // message. A locator that places its section outside the data is refused first (EReadError).
  void DispatchSection(const TdwgLocator& ALocator);
  void ReadLocatedSection(const TdwgLocator& ALocator);
  // The section a locator record locates, for messages: its name ('DWG section "AcDb:Header"'), and with its size
  // and (up to R2000) where it lies in the file ('DWG section "AcDb:Header", 522 bytes at byte 17259 of the file').
  UnicodeString SectionName(const TdwgLocator& ALocator) const;
  UnicodeString SectionPlace(const TdwgLocator& ALocator) const;
  // Up to R2000: the CRC of the second copy of the file header that follows the object map, which the read does not
  // use otherwise; a mismatch is a load warning (see the source).
  void CheckSecondHeader();
  // Finds the string stream of an R2007-and-later record whose handle stream (or end) starts at AEnd; AFloor is the
  // first bit it may use.
  static void LocateStringStream(const uint8_t* AData, uint64_t AFloor, uint64_t AEnd, uint64_t& AStrsStart,
                                 uint64_t& AStrsEnd);
};

// Counts one level of loading on demand for the time of a scope.
class TdwgLoadDepthGuard {
public:
  explicit TdwgLoadDepthGuard(TdwgReader& AReader) : FReader(AReader) { FReader.EnterLoad(); }
  ~TdwgLoadDepthGuard() { FReader.LeaveLoad(); }
  TdwgLoadDepthGuard(const TdwgLoadDepthGuard&) = delete;
  TdwgLoadDepthGuard& operator=(const TdwgLoadDepthGuard&) = delete;

private:
  TdwgReader& FReader;
};
