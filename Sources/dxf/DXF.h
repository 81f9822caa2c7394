// The DXF reader: the picture of DXF files (TkvCADdxfImage), the test for binary DXF, and the reader that drives a
// load (TdxfReader for text DXF, TdxfBinReader for binary DXF): its tokenizer, its post-read steps and the lookups
// through which record readers refer to objects that may not be read yet. The record readers themselves are in
// DXFRecords.h.
//
// A load, in order (TkvCADdxfImage::loadFromStream and TdxfReader::Read): the document is emptied and kept in its
// loading state; the rest of the stream is copied into the document's source (followed by CR, LF, NUL); the root
// record reader reads the whole file, each record by the record reader its name selects; the source is let go unless
// pictures keep a copy of theirs (LibrarySettings().KeepSourceCopy); the document is completed
// (root dictionary, standard tables, layouts, the image dictionary, the named-object dictionaries adopted as the
// document's containers); the link-resolution pass and the load pass run; the loading state ends.
//
// Ownership and lifetime:
// - A reader lives for one load. It owns its placeholders (TkvLinkObject: one per missing name of a table, one per
//   missing handle), which the record readers store only in holders (TkvTableItem). The reader frees them when it
//   goes, after the link-resolution pass has replaced them; a placeholder that pass could not resolve, or one freed
//   after a failed read, leaves each holder holding nil (the holders let go), so nothing refers to freed memory.
// - The layout blocks met (Papers), the remembered "*ACTIVE" view record and the font-to-style list refer to model
//   objects through holders that track without counting: an object freed meanwhile is simply gone from them.
// - Record readers own the model object they fill until their parent takes it (DXFRecords.h).
//
// Bad input: every group is read through the tokenizer, which checks every length against the bytes left. A group
// code that is no number, or one outside -5..1071, nesting of child records deeper than MaxRecordNesting levels, and
// (binary) an illegal group code raise plat::EReadError; the driver puts where it happened in front of the message
// ("DXF read error on line %d: %s\r\n%s" with the last value text, escaped; binary files "DXF read error at byte
// %d: group code %d\r\n%s", which quote no bytes of the file). A binary file that gives no section raises too (bytes
// read with the wrong size of group codes may parse), and so does a load that keeps none of the entities the file's
// ENTITIES and BLOCKS sections hold.
//
// A damaged file is never taken for a whole one; what the read tolerates becomes a load warning (Warnings, which the
// picture reports):
// - data that ends before the file's EOF (cut inside a group, a record or a section, or after a section) is read in
//   part: the record the data ends in is left out (a drawing entity whose children it ends among too), and the
//   warning says so and names the section it ends in. A file cut short that holds no complete section is refused.
//   An EOF that stands inside a section ends it, with a warning.
// - a number that does not parse, is not finite or does not fit the field its group code gives (16 or 32 bits) or
//   the values of the field it is read into (TdxfEntity::IntIn, IntValueIn), a handle that is no hexadecimal number where one is taken, binary data that is
//   no hexadecimal text, and a zero byte or control character in a value of a text file: the warning names its line,
//   group and text, and the record it stands in; a drawing entity holding one is left out, any other record keeps 0
//   there (the data up to it, the text as read).
// - names and structure that name or hold nothing: a block, line type or text style name no entry of the file has,
//   a section or table of a name no reader knows, records outside any section or where no record of their kind
//   stands, a BLOCK whose name is not its record's, a proxy picture that ends before its last record.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/DXFConvDocument.h"
#include "entities/DXFConvLeftOut.h"
#include "picture/CADImage.h"
#include "platform/Streams.h"

class TkvDXFBlock;
class TkvDXFDimensionStyle;
class TkvDXFStyle;
class TkvDXFVport;
class TkvLinkObject;
class TkvWeakTableItem;
class TdxfMain;
class TdxfObject;

// ---------------------------------------------------------------------------------------------------------------
// The picture.

// The picture of DXF files, text and binary. Registered for "dxf" ("AutoCAD DXF") with the platform's picture
// registry and with the document's extension registry by RegisterDXFReader.
class TkvCADdxfImage : public TkvImageWithHandles {
public:
  KV_DECLARE_CLASS()

  // The picture's clipboard format is the registered "DXF Image" format (a batch converter has no clipboard: the
  // format is only an identifier here).
  TkvCADdxfImage();

  // Loads the rest of the stream as DXF into the picture's document (see the top of the file); raises the reader's
  // exception for a damaged file, after which the picture is only freed.
  void loadFromStream(plat::TStream& AStream) override;
  bool HasHandles() const override { return true; }
};

// The start-up function of the DXF reader: registers TkvCADdxfImage for "dxf" with the platform's picture registry
// and the document's extension registry (external references to DXF files then load through it), the clipboard
// format "DXF Image", and makes sure the model classes the reader creates are registered
// (RegisterComplexEntityClasses, which registers the text model's and the document's classes first). Once per process;
// safe to call again and from several threads.
void RegisterDXFReader();
// Removes the registrations of RegisterDXFReader (the next RegisterDXFReader makes them again).
void UnregisterDXFReader();
// The identifier of the clipboard format "DXF Image".
unsigned DXFClipboardFormat();

// The binary DXF sentinel: "AutoCAD Binary DXF" followed by CR, LF, SUB and NUL.
inline constexpr char BinaryDXFSentinel[] = "AutoCAD Binary DXF\r\n\x1A";
constexpr int BinaryDXFSentinelSize = 22;

// True when the stream continues with the 22-byte binary DXF sentinel; AGroupCodeSize is then 2 when the two bytes
// after it are both zero, else 1. The stream is left right after the sentinel for a binary file and where it was for
// any other.
bool IsBinaryDXF(plat::TStream& AStream, int& AGroupCodeSize);

// A value's bytes without the blanks and control characters around them (record and section names are compared so).
std::string_view TrimBytes(std::string_view AText);

// The deepest nesting of child records (a record with group 66 reads the records after it as its children).
constexpr int MaxRecordNesting = 64;

// ---------------------------------------------------------------------------------------------------------------
// The layout blocks a read meets.

// The blocks of the layouts ("*MODEL_SPACE" first, "*PAPER_SPACE" second, "*PAPER_SPACE<n>" after them), held by
// holders that track without counting: a block freed meanwhile answers nil.
class TdxfLayoutBlocks {
public:
  TdxfLayoutBlocks();
  ~TdxfLayoutBlocks();
  TdxfLayoutBlocks(const TdxfLayoutBlocks&) = delete;
  TdxfLayoutBlocks& operator=(const TdxfLayoutBlocks&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Nil outside 0 .. Count - 1, and for a block that was freed.
  TkvDXFBlock* Get(int AIndex) const;
  // Whether the block is listed, without walking the list.
  bool Contains(const TkvDXFBlock* ABlock) const;
  // The position of the first block whose name classifies as AKind (LayoutBlockIndex), -1 when none.
  int IndexOfKind(int32_t AKind) const;
  // By the block's name: "*MODEL_SPACE" inserted at 0, "*PAPER_SPACE" at 1 (appended when the list is empty),
  // "*PAPER_SPACE<n>" appended; a block already listed, and any other block, is not entered.
  void Enter(TkvDXFBlock* ABlock);
  void Insert(int AIndex, TkvDXFBlock* ABlock);
  void Exchange(int AIndex1, int AIndex2);
  // Drops the entries whose block was freed.
  void Purge();
  void Clear();

private:
  std::vector<std::unique_ptr<TkvWeakTableItem>> FItems;
  // The holder of each block inserted (the last one of a block inserted twice). A holder whose block was freed holds
  // nil, so a new block at the freed one's address is not taken for it.
  std::unordered_map<const TkvDXFBlock*, const TkvWeakTableItem*> FHolders;
};

// Blocks the read marks, each tracked by a holder that does not count: a block freed is no longer marked, and a new
// block at a freed one's address is not taken for it.
class TdxfBlockMarks {
public:
  // Marks the block; answers whether it was marked already.
  bool Mark(TkvDXFBlock* ABlock);
  bool Marked(const TkvDXFBlock* ABlock) const;
  void Unmark(const TkvDXFBlock* ABlock);

private:
  std::unordered_map<const TkvDXFBlock*, std::unique_ptr<TkvWeakTableItem>> FHolders;
};

// ---------------------------------------------------------------------------------------------------------------
// The reader.

// The positions of a container's children by handle, for lookups that would otherwise search every child each time
// (each BLOCK and LAYOUT of a file names its block record: searches growing with the square of the count). Kept as
// the container grows at its end; the last child of a handle wins, as IndexOfHandle answers. A hit is checked
// against the container as it is: a position that no longer holds a child of its handle (the list changed elsewhere
// than at its end) has the index built again, and so has a list whose last indexed place holds another child (one
// that lost children and grew again). A miss is answered from the index: a child that took its handle after it was
// indexed is not found.
class TdxfHandleIndex {
public:
  TkvDXFEntity* Find(const TkvDXFEntity* AContainer, uint64_t AHandle);

private:
  void Reset(const TkvDXFEntity* AContainer);

  const TkvDXFEntity* FContainer = nullptr;
  int FIndexed = 0;                            // the children indexed, from the first
  const TkvDXFEntity* FLastIndexed = nullptr;  // the child at FIndexed - 1 when it was indexed
  std::unordered_map<uint64_t, int> FPositions;
};

// The reader of text DXF and the driver of a load. Text DXF is a group-code line and a value line per group; lines
// end in CR LF, LF or CR.
class TdxfReader {
public:
  // A reader filling AConv (not owned), with its root record reader.
  explicit TdxfReader(TkvDXFConverter* AConv);
  virtual ~TdxfReader();
  TdxfReader(const TdxfReader&) = delete;
  TdxfReader& operator=(const TdxfReader&) = delete;

  // The whole load of the document's source (see the top of the file). The loading state always ends and the draw
  // order is applied, also on failure; a failure while the records are read raises with where it happened.
  void Read();

  // --- The tokenizer ------------------------------------------------------------------------------------------------
  // Points the tokenizer at the start of the document's source (Read does this first). Raises when the source is
  // missing or holds nothing.
  virtual void StartTokenizer();
  int32_t Code() const { return FCode; }
  // The line counter of the text reader (a blank line after a value line is not counted); 0 for binary DXF.
  int32_t Line() const { return FLine; }
  // The current value as the bytes of the file.
  virtual const AnsiString& Value();

  // The post-read steps (see the source).
  virtual void AddStandardTables();
  virtual void EnsureObjectsDictionary();
  virtual void BuildLayouts();
  virtual void BuildImageDictionary();

  // The current value as a number: the parsed value for a code of that kind, otherwise the trimmed text converted
  // (0 when it is no number).
  virtual double FloatValue();
  virtual uint64_t HandleValue();
  virtual int32_t IntValue();
  // Advances to the next group. After the last group of the data comes the end-of-data group: code 0, value
  // "SEQEND", AtDataEnd true, and it repeats.
  virtual void Next();

  // --- Where groups stand ----------------------------------------------------------------------------------------
  // Where a group starts: its first byte, and the lines the text reader counted before it (0 for binary DXF).
  struct TGroupMark {
    TkvSourcePos Pos = nullptr;
    int32_t Line = 0;
  };
  // The mark of the current group.
  TGroupMark CurrentMark() const { return {FPrev, IsBinary() ? 0 : FLine - 2}; }
  // The tokenizer goes to the group at AMark (a mark of this read) and reads it.
  void SeekGroup(const TGroupMark& AMark);
  // The group at AMark looked at without reading it: its code and the bytes of its value (of a binary file only a
  // text's), and AMark moves past it. Nothing is noted; false when the bytes there are no group or the data ends.
  virtual bool ScanGroup(TGroupMark& AMark, int32_t& ACode, std::string_view& AValue) const;
  // The SECTION groups of the file from the current group on, in the order to read them, and the mark of its EOF
  // group; empty to read the file as it stands (see the source).
  std::vector<TGroupMark> SectionReadingOrder(TGroupMark& AEof);

  // The value decoded: in the header's code page before R2007, as UTF-8 from R2007 on (as the document's header
  // says at the moment of the call).
  UnicodeString StrValue();
  // StrValue with its "\U+" and "\M+" escapes decoded.
  UnicodeString UValue();
  // The document's header version.
  TkvDWGVersion Version() const;
  // The value is "EOF", or the group is the end-of-data group.
  bool AtEnd() const;
  bool AtDataEnd() const { return FDataEnd; }
  // A stop was requested (the document's read position was set back to the start, TkvDXFConverter::StopLoading):
  // the reader then went to the end of the data.
  bool Stopped() const { return FStopped; }
  // Where the current group starts and where the scan is.
  TkvSourcePos PrevPos() const { return FPrev; }
  TkvSourcePos Pos() const { return FPos; }
  // Where the current group is, for a message: "on line 42" or "at byte 1234".
  UnicodeString Where() const { return WhereAt(Position()); }
  // Where the current group is as a number (the text reader's line, the binary reader's byte offset), and such a
  // number for a message.
  virtual int64_t Position() const { return FLine; }
  virtual UnicodeString WhereAt(int64_t APosition) const;
  // What a message shows of the current group: the text of the last value read that had one (bounded, in the
  // drawing's encoding).
  virtual UnicodeString Shown() const;
  virtual bool IsBinary() const { return false; }
  // The message of a read error at the current group.
  [[noreturn]] void RaiseReadError(const UnicodeString& AMessage) const;

  // --- What the read says of the file ---------------------------------------------------------------------------
  // The ways a value taken as a number can fail.
  enum TBadValue : uint8_t { bvNone, bvNoNumber, bvNotFinite, bvBeyondField, bvNoHandle, bvNoHexData, bvZeroByte,
                           bvControlCharacter, bvNoY, bvNoX, bvNoXY };
  // The load warnings of the read, the end of a file cut short first (the picture reports them before the kinds left
  // out).
  const std::vector<UnicodeString>& Warnings() const { return FWarnings; }
  void AddWarning(const UnicodeString& AWarning) { FWarnings.push_back(AWarning); }
  // The data ended before the file's EOF, and no stop was asked for: the file is cut short.
  bool CutShort() const { return FDataEnd && !FStopped; }
  // The record the data ended in and that was left out (the outermost: the last noted), and the section it ended in
  // (the first noted).
  void NoteCutRecord(const UnicodeString& AKind);
  void NoteCutSection(const UnicodeString& AName);
  // A section ended at its ENDSEC.
  void NoteSectionEnded() { ++FSectionsEnded; }
  // A text style (AName) that names neither a font file nor a TrueType face: it takes the default SHX font, which the
  // closing warnings say.
  void NoteStyleWithoutFont(const UnicodeString& AName) { FStylesWithoutFont.Note({}, AName); }
  int SectionsEnded() const { return FSectionsEnded; }
  // A value that failed as ABad: where it stands (Where's text), its group code and its text, and what was
  // expected of it (the field's range). Kept for the record being read until SettleBadValues.
  void NoteBadValue(const UnicodeString& AWhere, int32_t ACode, TBadValue ABad, const UnicodeString& AText,
                    const UnicodeString& AField = {}, int32_t ADefault = 0, bool AKeepsRecord = false);
  // An integer of group ACode read at APosition (Position's number) that lies outside AMin..AMax, the values a field
  // of the record holds: noted as a value that does not fit its field, which the record reads as ADefault. Every
  // integer a reader narrows to a field of the model, or takes as one of a few kinds, goes through here (IntValueIn,
  // TdxfEntity::IntIn) rather than being cut to the field's type.
  // AKeepsRecord: the field's value is one the record can do without (a colour, a line weight, a count): a drawing
  // entity holding it takes ADefault and stays, rather than being left out.
  void NoteBeyondRange(int64_t APosition, int32_t ACode, int32_t AValue, int32_t AMin, int32_t AMax,
                       int32_t ADefault, bool AKeepsRecord = false);
  // NoteBeyondRange with the values the field takes and what the record reads in its place given as texts ("1 to
  // 255, negative for a layer that is off"; "no true colour"), and the value as its text ("(0, 0, 0)").
  void NoteBeyondField(int64_t APosition, int32_t ACode, int32_t AValue, const UnicodeString& AValues,
                       const UnicodeString& AReadAs, bool AKeepsRecord);
  void NoteBeyondField(int64_t APosition, int32_t ACode, const UnicodeString& AValue, const UnicodeString& AValues,
                       const UnicodeString& AReadAs, bool AKeepsRecord);
  // The current group's integer when it lies in AMin..AMax; otherwise noted (NoteBeyondRange, AKeepsRecord alike) and
  // ADefault.
  int32_t IntValueIn(int32_t AMin, int32_t AMax, int32_t ADefault, bool AKeepsRecord = false);
  // The current group as a switch, 0 (off) or 1 (on): another value is noted as one that does not fit its field and
  // reads as on, as readers take any value but 0; the record holding it stays.
  bool SwitchValue();
  // The current group's value failed as ABad (the getters note it, once per group). A text that holds a control
  // character or a zero byte is kept as read: it leaves no drawing entity out.
  void NoteCurrentBadValue(TBadValue ABad);
  // Whether the current group is a number (of a code of that kind) that did not parse: the reader took 0 for it.
  bool NumberFailed() const;
  // The current group's number did not parse, in a field a drawing entity can do without (its colour, line weight,
  // true colour, transparency, line-type scale): the record keeps the field's default, AReadAs ("256"), and stays.
  // True when the value failed (the caller then leaves the field as it was).
  bool KeepBadValue(const UnicodeString& AReadAs);
  // The text of a bad value for a message: the value's bytes decoded and escaped.
  UnicodeString BadValueText() const;
  // At the end of the text tokenizer's Next: the value's bytes hold a zero byte or a control character, or
  // (ANumberFailed) the number the tokenizer parsed failed: noted for the record being read.
  void NoteDamagedValue(bool ANumberFailed);
  // At the end of both tokenizers' Next: a record (and a header variable) gives each point's X (10-18, 110-112,
  // 210, 1010-1013) with its Y (the code ten above; files of R2.x give a record's Xs before its Ys). At the group
  // that ends the record (a group 0, a variable's group 9), a code given more often as X than as Y, or (but in
  // extended data, whose writers repeat a Y and Z) more often as Y than as X, leaves a point a coordinate short (read
  // as 0), which is noted for the record with the last such group's line.
  void CheckPointCoordinates();
  bool HasPendingBadValues() const { return !FPendingBad.empty(); }
  // Whether one of the values noted since the last SettleBadValues leaves a drawing entity out (all but those
  // noted with AKeepsRecord).
  bool PendingBadValuesLeaveOut() const;
  // The current group as the record's own handle (group 5, or 105 of a DIMSTYLE): AValid is false, and nothing is
  // noted, when it is no hexadecimal handle (empty, "I2", more than 16 digits).
  uint64_t RecordHandleValue(bool& AValid);
  // The object of a record whose own handle was no hexadecimal handle (AText as read, AWhere its line; ARecord
  // "LINE"): it stays, and gets a handle of its own once the document is complete (GiveDuplicatesHandles), with a
  // warning naming the line.
  void NoteNoHandle(TkvDXFEntity* AObject, const UnicodeString& ARecord, const UnicodeString& AWhere,
                    const UnicodeString& AText);
  // A record of the file gave itself the handle (read or dropped, whatever its kind): what the file's references may
  // name. FileHolds answers for a handle.
  void NoteFileHandle(uint64_t AHandle);
  bool FileHolds(uint64_t AHandle) const;
  // The values noted since the last call stood in the record ARecord ("LINE 2F"): a warning each, up to a bound per
  // file (a count after that); ALeftOut: the record was left out for them, else they read as 0.
  void SettleBadValues(const UnicodeString& ARecord, bool ALeftOut);
  // The name of the record whose groups are being applied (the lookups note who asks for a name).
  void SetCurrentRecord(const UnicodeString& AKind) { FCurrentRecord = AKind; }
  // The record whose groups are being read (a warning of a value names it); nil outside any. Answers the one before,
  // which the record that set it sets back once its groups are read.
  const TdxfObject* SetReading(const TdxfObject* ARecord) { return std::exchange(FReading, ARecord); }
  // The header variable whose groups are being read (a bad value in the HEADER section names it); empty elsewhere.
  void SetHeaderVariable(const UnicodeString& AName) { FHeaderVariable = AName; }
  // The TABLES section held the table of that section (an LTYPE table: its names are the file's line types).
  void NoteTableRead(TConvSection ASection) { FTablesRead.insert(ASection); }
  bool TableRead(TConvSection ASection) const { return FTablesRead.contains(ASection); }
  // A record of that name stood outside any section (where a file holds none: a damaged SECTION record leaves the
  // section's records there); reported with a count per name.
  void NoteOutsideSections(const UnicodeString& AName);

  // --- What the read collects ---------------------------------------------------------------------------------------
  // The last comment line (group 999), upper-cased; empty when none.
  UnicodeString FileInfo() const;
  const std::vector<UnicodeString>& FileInfoLines() const { return FFileInfo; }
  void AddFileInfo(const UnicodeString& ALine) { FFileInfo.push_back(ALine); }
  // An entity record of the ENTITIES section or of a block was read (with its model object).
  void NoteEntityRead() { ++FEntitiesRead; }
  int EntitiesRead() const { return FEntitiesRead; }
  // What the read leaves out by design, by kind: records of kinds without a reader among the entities, the objects
  // and the table entries, and the kinds of proxies and ACIS entities (which may end up drawing nothing). The
  // picture turns it into load warnings once the document is complete.
  TkvLeftOutKinds& LeftOut() { return FLeftOut; }
  // What the read repaired of a damaged file, one load warning each (DropMadeEmptyLayouts).
  const std::vector<UnicodeString>& Repairs() const { return FRepairs; }
  // The DXF names of the CLASSES section's records in order: class number 500 is the first. The name of a number the
  // section did not list is ADefault.
  void AddClassName(const UnicodeString& AName) { FClassNames.push_back(AName); }
  UnicodeString ClassName(int32_t ANumber, const UnicodeString& ADefault) const;
  TkvDXFConverter* Conv() const { return FConverter; }
  TdxfMain* Main() const { return FMain.get(); }
  TdxfLayoutBlocks& Papers() { return FPapers; }
  // The remembered "*ACTIVE" view record; nil when none (or freed).
  TkvDXFVport* GetActiveVPort() const;
  void SetActiveVPort(TkvDXFVport* AValue);
  // The text style of a font file name or TrueType face (letter case ignored); nil when none.
  TkvDXFStyle* StyleByFont(const UnicodeString& AFont) const;
  // Fills the font-to-style list from the STYLE table: each style's primary font file and face name, the first
  // style of a name kept.
  void FillStylesByFont();

  // --- References (the model object, or the shared placeholder of that name or handle) -------------------------------
  TkvDXFEntity* GetLayers(const UnicodeString& AName);
  // The layer of a drawing entity (ARecord: "LINE 2F") whose group 8, read at APosition, gives an empty name: the
  // LAYER table's entry without a name when the file has one (the read names it once it is over), else layer "0",
  // which a warning names (the first record, and how many more).
  TkvDXFEntity* GetUnnamedLayer(const UnicodeString& ARecord, int64_t APosition);
  TkvDXFEntity* GetLTypes(const UnicodeString& AName);
  TkvDXFEntity* GetStyles(const UnicodeString& AName);
  TkvDXFEntity* GetDimStyles(const UnicodeString& AName);
  // The dimension style a dimension or leader names (group 3): GetDimStyles, and a name no DIMSTYLE entry answers
  // once the read is complete is reported with the kinds of the records that name it.
  TkvDXFEntity* GetNamedDimStyle(const UnicodeString& AName);
  TkvDXFEntity* GetMStyles(const UnicodeString& AName);
  TkvDXFEntity* GetBlockRecords(const UnicodeString& AName);
  // The block a record inserts (an INSERT's, a dimension's or a table's group 2): GetBlockRecords, and a name no
  // block of the file answers once the read is complete is reported with the kinds of the records that name it.
  TkvDXFEntity* GetInsertedBlock(const UnicodeString& AName);
  // Handle 0 gives nil.
  TkvDXFEntity* GetHStyles(uint64_t AHandle);
  TkvDXFEntity* GetHBlockRecords(uint64_t AHandle);
  TkvDXFEntity* GetMHStyles(uint64_t AHandle);
  TkvDXFEntity* GetHTableStyles(uint64_t AHandle);
  TkvDXFEntity* GetHImageDefs(uint64_t AHandle);
  TkvDXFEntity* GetHDictionary(uint64_t AHandle);
  TkvDXFEntity* GetHFields(uint64_t AHandle);
  // The block record of that handle (nil when none): the last of the handle, as a search of the table would find.
  TkvDXFEntity* BlockRecordByHandle(uint64_t AHandle);
  // The links of layouts and blocks the post-read steps use when a LAYOUT's own names no block record: a record
  // names its LAYOUT (340), a LAYOUT names a block record the file does not hold, a BLOCK names an owner (a block
  // record) the file does not hold.
  void NoteRecordLayout(uint64_t ARecord, uint64_t ALayout);
  void NoteLayoutOwner(uint64_t ALayout, uint64_t AOwner);
  // A LAYOUT names a block record whose block it may not take (MayTakeLayoutBlock: an ordinary block, another
  // layout's block): it is given a layout block of its own once the file is read (GiveRefusedLayoutsBlocks).
  void NoteLayoutRefused(uint64_t ALayout, uint64_t ARecord) { FRefusedLayouts.emplace_back(ALayout, ARecord); }
  void NoteBlockOwner(TkvDXFBlock* ABlock, uint64_t AOwner);
  // Blocks made before the file gave their BLOCK_RECORD (the spaces an ENTITIES section before the TABLES section
  // needs, a BLOCK read before its record): the record of that name read later takes the block over, so that a file
  // whose sections stand in another order reads as the usual order does.
  TdxfBlockMarks& ProvisionalBlocks() { return FProvisionalBlocks; }
  // The blocks a BLOCK record filled: a second BLOCK of the same name fills the same block (warned).
  TdxfBlockMarks& FilledBlocks() { return FFilledBlocks; }
  // The names (upper-cased) of the placeholders the dimension-style lookups made.
  std::vector<UnicodeString> DimStyleLinkNames() const;
  // Before R13 a dimension style names its arrows by block name, and a name of the arrow-name table without its "_"
  // (ARCHTICK) may be a block of the file's own: the slot takes the table's arrow meanwhile, and the file's block of
  // that name where the file holds one once its blocks are read (ApplyR12ArrowNames).
  void NoteR12ArrowName(TkvDXFDimensionStyle* AStyle, int ASlot, const UnicodeString& AName);

  // --- Counts and binary values of the file -------------------------------------------------------------------------
  // The bytes of the data after the current group.
  uint64_t BytesLeft() const;
  // Raises a read error when ACount items of at least AMinBytes bytes each are more than the rest of the data holds
  // (a count read from the file, checked before anything is allocated for it).
  void CheckCount(int64_t ACount, uint32_t AMinBytes);
  // The current value (hexadecimal digits, as binary chunks read too) decoded and appended to AOut; decoding stops
  // at the first pair that is no hexadecimal number, which is noted as a bad value (so is an odd digit at the end).
  void AppendHexBytes(AnsiString& AOut);

  // --- What the post-read steps finish ----------------------------------------------------------------------------
  // An XRECORD (by handle) whose owner (330, by handle; 0 when it gives none) is no dictionary read before it: checked
  // once the objects section is rebuilt (NoteXRecordsLeftOut).
  void NoteXRecordOwner(uint64_t AHandle, uint64_t AOwner) { FXRecordOwners[AHandle] = AOwner; }
  // A DICTIONARY (by handle) and its owner (330; 0 when it gives none), for what an XRECORD the rebuild of the
  // objects section leaves out stood in (NoteXRecordsLeftOut).
  void NoteDictionaryOwner(uint64_t AHandle, uint64_t AOwner) { FDictionaryOwners[AHandle] = AOwner; }
  // A record of a kind the model does not hold (AKind; a proxy by its class) standing at APlace, left out: counted in
  // LeftOut at once, or, an object of a kind with standard objects (HasStandardObjects), once the dictionaries'
  // entries name it (CountLeftOutObjectsOfStandardKinds), unless it is a standard one. AOwnName: its own name where it
  // gives one (a scale's, 300). The XRECORDs it holds go with it, and are counted when it is (NoteXRecordsLeftOut).
  void NoteLeftOutRecord(const UnicodeString& AKind, TkvLeftOutPlace APlace, uint64_t AHandle,
                         const UnicodeString& AOwnName, const UnicodeString& AWhere);
  // A top-level object of the objects section (each entry of a dictionary among them too), found by handle while
  // the records are read.
  void NoteObject(TkvDXFEntity* AObject);
  TkvDXFEntity* ObjectByHandle(uint64_t AHandle) const;
  // The entry with handle AEntryHandle of the dictionary with handle ADictionary, and its index; nil when none.
  TkvDXFEntity* DictionaryEntry(uint64_t ADictionary, uint64_t AEntryHandle, int& AIndex) const;
  // Forgets an entry that was replaced.
  void ForgetDictionaryEntry(uint64_t ADictionary, uint64_t AEntryHandle);
  // A dimension (by handle) and the object it is associated with (by handle), linked after the read.
  void AddDimAssoc(uint64_t ADimension, uint64_t AObject);
  // A record (ARecord: "LEADER 2A") that names the object AHandle as its annotation: checked once every record of the
  // file is read (a link to a handle no record gave is warned; the writers leave such a link out).
  void NoteAnnotationLink(const UnicodeString& ARecord, uint64_t AHandle);
  // The image definition an IMAGE names (340; 0 when it names none): one no IMAGEDEF of the file answers once the
  // objects are read is named in a warning.
  void NoteImageDefLink(const UnicodeString& ARecord, uint64_t AHandle) { FImageDefLinks.emplace_back(ARecord, AHandle); }
  // A plot style name dictionary (ACDBDICTIONARYWDFLT) of the file: its handle, its entries (name, handle) in order
  // and its default entry's handle. The one the root dictionary's ACAD_PLOTSTYLENAME names gives the document its
  // plot style names after the read.
  void AddPlotStyleDictionary(uint64_t AHandle, std::vector<std::pair<UnicodeString, uint64_t>> AEntries,
                              uint64_t ADefault);
  // A layer (by its handle) that names its plot style by handle (390): it takes the entry's name after the read.
  void AddLayerPlotStyle(uint64_t ALayer, uint64_t AHandle);
  // A table cell whose field (by handle) is set after the read, once the fields are in the field list.
  void AddCellField(TkvDXFEntity* ATable, int ACol, int ARow, uint64_t AField);
  // A layer the read made (still without a handle) frozen in a viewport: entry AIndex of the viewport's frozen-layer
  // list gets the layer's handle once the document has given it one.
  void AddPendingFrozenLayer(TkvDXFEntity* AViewport, int AIndex, TkvDXFEntity* ALayer);
  // A record has given its object AObject its handle. The first object given a handle holds it; an object given the
  // handle another holds already (a damaged file) gets a fresh one once the document is complete
  // (GiveDuplicatesHandles).
  // ARecord, the record read, is named in the warning a duplicate gives ("LINE 2F").
  void ClaimHandle(TkvDXFEntity* AObject, const TdxfObject& ARecord);

protected:
  // The link tables: upper-cased name (or handle) to placeholder, owned.
  using TNameLinks = std::unordered_map<UnicodeString, TObjectPtr<TkvLinkObject>>;
  using THandleLinks = std::unordered_map<uint64_t, TObjectPtr<TkvLinkObject>>;

  // The value's bytes (not copied).
  std::string_view RawValue() const;
  // Bytes of the file for a message: decoded as the file's text, escaped, at most AMaxChars characters.
  UnicodeString TextForMessage(std::string_view ABytes, size_t AMaxChars) const;
  // The trimmed text read as a hexadecimal handle; a text that is none (empty included) reads as 0 and is noted.
  uint64_t HandleOfText();
  // The trimmed text read as a hexadecimal handle into AHandle; false (and 0) when it is none.
  bool ParseHandleText(uint64_t& AHandle);
  // Marks the group as the end-of-data group.
  void SetDataEnd();
  // The stop request test of Next: jumps to the end of the data when the document asks to stop.
  void CheckStopRequest();
  TkvDXFEntity* NameLookup(TConvSection ASection, bool AOnlyWithEntries, const UnicodeString& AName,
                           TNameLinks& ALinks);
  TkvDXFEntity* HandleLookup(TkvDXFEntity* AContainer, uint64_t AHandle, THandleLinks& ALinks);
  // The last child of AContainer with that handle, through the container's index (ChildByHandle); nil when none.
  TkvDXFEntity* IndexedChild(const TkvDXFEntity* AContainer, uint64_t AHandle);

  // The current group's value failed as a value of its code's kind (at Next), and whether that was noted (once per
  // group: by the text tokenizer itself, or by the getter that takes it).
  TBadValue FValueBad = bvNone;
  bool FValueBadNoted = false;

  // Tokenizer state.
  int32_t FCode = 0;
  TkvSourcePos FLimit = nullptr;
  int32_t FLine = 0;
  TkvSourcePos FPos = nullptr;
  TkvSourcePos FPrev = nullptr;
  TkvSourcePos FStart = nullptr;
  AnsiString FValue;
  int32_t FInt = 0;
  double FDouble = 0;
  uint64_t FHandle = 0;
  TkvSourcePos FValueStartPos = nullptr;
  int32_t FValueSize = -1;
  bool FDataEnd = false;
  bool FStopped = false;
  // The coordinates of the record's points given so far (CheckPointCoordinates), by the place of their X code
  // (PointSlot): how many Xs and Ys, and where the one without its other coordinate stood with its value (the first
  // X followed by another X before a Y, the first Y given with no X left for it; else the last of each); the places
  // given a coordinate.
  struct TPointCodes {
    int Xs = 0, Ys = 0, Zs = 0;
    int64_t XWhere = 0, YWhere = 0, ZWhere = 0;
    double XValue = 0, YValue = 0, ZValue = 0;
    bool XLone = false, YLone = false;
  };
  static constexpr int PointSlots = 17;
  TPointCodes FPointCodes[PointSlots];
  uint32_t FPointSlotsGiven = 0;
  // The text of the last group read that had one (a message shows it).
  std::string_view FShown;
  // Where the read stood when the source's memory behind it was last given back (DiscardBehind).
  TkvSourcePos FDiscardMark = nullptr;
  // The reader never goes back in the source: every few megabytes read, the document gives back the memory of the
  // bytes well behind the read position (TkvDXFConverter::DiscardSourceBefore).
  void DiscardBehind();

  TkvDXFConverter* FConverter;

private:
  // Text tokenizer parts. Each passes over the rest of the line; a value that fails gives 0 and says how.
  int64_t ParseInteger(bool& AWellFormed);
  double ParseFloat(TBadValue& ABad);
  uint64_t ParseHandle(TBadValue& ABad);
  void SkipLine();
  void SkipSpaces();
  bool AtLineEnd() const;
  // The post-read steps and the passes (Read, after the records).
  void CompleteDocument();
  // The slot of the first holder of a handle (nil when none has it yet).
  const TkvDXFEntity*& HandleHolder(uint64_t AHandle);
  // Each object whose record gave no hexadecimal handle gets one of its own (the generated one it has, else the
  // document's next), with a warning naming the record's line. Then each object that was given a handle another
  // holds gets the document's next handle, in the order of the records
  // (one whose first holder left the document, a record read and dropped, keeps it), and a warning names it. The
  // references of the model are to objects, so each goes on naming the object it found when the file was read (a
  // lookup by handle during the read finds the last holder of a handle, as a search from the end does), now under its
  // own handle.
  void GiveDuplicatesHandles();
  // Raises when the file's ENTITIES and BLOCKS sections held entities and the document keeps none of them.
  void CheckEntitiesKept() const;
  // The entries of the dictionaries that name no object the file holds are named in warnings (the post-read steps
  // drop them).
  void NoteDanglingEntries();
  // The XRECORDs noted (NoteXRecordOwner) whose owner (330) is no dictionary, or that an object names as its
  // extension dictionary (360) in place of a DICTIONARY, with the warning each gives when it is left out, by handle
  // (NoteXRecordsLeftOut names those the rebuild of the objects section left out: the model keeps an XRECORD only in
  // a dictionary).
  std::unordered_map<uint64_t, UnicodeString> XRecordsOwnedByNoDictionary() const;
  // The XRECORDs the rebuild of the objects section left out (each with the top-level dictionary it stood in, 0 for
  // none): those AOwners names get their warning; those that belong to an object left out (held by it, or in its
  // extension dictionary) go with it, counted in one warning by the owners' kinds when the owner was counted; those
  // in a dictionary that nothing the drawing holds lists (neither a dictionary of the root's tree nor an object as its
  // extension dictionary) are counted in one warning that names the first.
  void NoteXRecordsLeftOut(const std::unordered_map<uint64_t, UnicodeString>& AOwners,
                           const std::vector<std::pair<uint64_t, uint64_t>>& AXRecords);
  // The objects of kinds with standard objects that the read left out are counted in LeftOut, but for the standard
  // ones (IsStandardObject, by the names the dictionaries give them): while the dictionaries' entries are known.
  void CountLeftOutObjectsOfStandardKinds();
  // The annotation links (NoteAnnotationLink) that name a handle no record of the file gave are named in warnings.
  void NoteDanglingAnnotations();
  // The images whose definition (NoteImageDefLink) the file does not hold are named in warnings.
  void NoteDanglingImageDefs();
  // A hatch's boundary paths link to the entities they were made from (by handle): a link to an entity the drawing
  // does not hold (the file left it out, or never gave it) goes, named in a warning; the hatch keeps its other links.
  void DropDanglingHatchLinks();
  // The plot style names of the dictionary the root names under ACAD_PLOTSTYLENAME become the document's, and each
  // layer that named one of its entries takes the entry's name; a layer that names a handle no entry has is warned.
  void KeepPlotStyleNames();
  // The layout blocks, sorted into the order of the layout dictionary.
  void SyncLayoutOrder(TkvDXFEntity* ALayoutDictionary);
  // The LAYOUTs whose owner names no block record get their blocks by the other links the file holds (the block
  // record's 340, an owner the BLOCK names too; else, when as many stay on both sides, in order), with a warning.
  void LinkLayoutsToBlocks(TkvDXFGroup* AObjects, TkvDXFEntity* ALayoutDictionary);
  // The LAYOUTs that named a block they may not take (NoteLayoutRefused) get a layout block of their own
  // (GiveLayoutBlockOfItsOwn): the paper block whose record names the layout first.
  void GiveRefusedLayoutsBlocks(TkvDXFGroup* AObjects);
  // The LAYOUTs no entry of the layout dictionary names stay (an entry of their name that names nothing names them
  // again; otherwise they join the dictionary), with a warning; answers the entries that still name nothing.
  std::vector<TkvDXFEntity*> KeepLayoutsNoEntryNames(TkvDXFGroup* AObjects, TkvDXFEntity* ALayoutDictionary);
  // The dimensions get the objects their DIMASSOC records name (a handle index of the blocks' children and the
  // objects section, built once).
  void ApplyDimAssocs();
  // The table cells get their fields.
  void ApplyCellFields();
  // The viewports get the handles of the frozen layers the read made.
  void ApplyPendingFrozenLayers();
  // The paper layouts BuildLayouts made (for a paper block the file gives no LAYOUT) that stayed empty go; the
  // file's own layouts stay, empty or not. A file of R2000 or later gives every paper block its LAYOUT: those made
  // that stay are named in a repair.
  void DropMadeEmptyLayouts();

  std::unique_ptr<TdxfMain> FMain;
  std::vector<UnicodeString> FFileInfo;
  int FEntitiesRead = 0;
  TkvLeftOutKinds FLeftOut;
  std::vector<UnicodeString> FClassNames;
  TNameLinks FLayerLinks, FLTypeLinks, FBlockLinks, FStyleLinks, FDimStyleLinks, FMStyleLinks;
  THandleLinks FStyleHLinks, FBlockRecordHLinks, FMStyleHLinks, FTableStyleHLinks, FFieldsHLinks, FDictHLinks,
      FImageDefsHLinks;
  TdxfLayoutBlocks FPapers;
  // The handles of the layouts BuildLayouts made.
  std::vector<uint64_t> FMadeLayouts;
  // The links between layouts and their blocks besides the LAYOUT's owner: the LAYOUT each BLOCK_RECORD names (340,
  // by the record's handle), the owner each LAYOUT names when no block record has it (by the layout's handle), and
  // the owner each BLOCK names when no block record has it (the block tracked by a holder that does not count).
  std::unordered_map<uint64_t, uint64_t> FRecordLayouts, FLayoutOwners;
  // The LAYOUTs that named a block they may not take, with the record they named (NoteLayoutRefused).
  std::vector<std::pair<uint64_t, uint64_t>> FRefusedLayouts;
  std::vector<std::pair<uint64_t, std::unique_ptr<TkvWeakTableItem>>> FBlockOwners;
  TdxfBlockMarks FProvisionalBlocks, FFilledBlocks;
  std::vector<UnicodeString> FRepairs;
  std::unordered_map<UnicodeString, std::unique_ptr<TkvWeakTableItem>> FStylesByFont;
  // The handle indexes of the containers the references are looked up in (IndexedChild).
  std::unordered_map<const TkvDXFEntity*, TdxfHandleIndex> FHandleIndexes;
  std::unique_ptr<TkvWeakTableItem> FActiveVPort;
  // The top-level objects of the objects section by handle, and the entries of their dictionaries (dictionary
  // handle, entry handle) with their index; only while the records are read (nothing of the section is freed then).
  std::unordered_map<uint64_t, TkvDXFEntity*> FObjectsByHandle;
  struct TEntryRef {
    TkvDXFEntity* Entry;
    int Index;
  };
  std::unordered_map<uint64_t, std::unordered_map<uint64_t, TEntryRef>> FDictionaryEntries;
  std::vector<std::pair<uint64_t, uint64_t>> FDimAssocs;
  struct TR12ArrowName {
    TkvDXFDimensionStyle* Style;
    int Slot;
    UnicodeString Name;
  };
  std::vector<TR12ArrowName> FR12ArrowNames;
  void ApplyR12ArrowNames();
  std::vector<std::pair<UnicodeString, uint64_t>> FAnnotationLinks, FImageDefLinks;
  // ClaimHandle: the first holder of each handle a record gave (HandleHolder), and the later holders with the
  // handle, in the order of the records.
  std::vector<const TkvDXFEntity*> FDenseHolders;
  std::unordered_map<uint64_t, const TkvDXFEntity*> FSparseHolders;
  size_t FHandleClaims = 0;
  std::vector<std::pair<TkvDXFEntity*, uint64_t>> FHandleDuplicates;
  std::vector<UnicodeString> FHandleDuplicateRecords;  // the record of each, for the warning
  struct TNoHandle {
    const TkvDXFEntity* Object;  // compared only until the document is asked whether it still holds it
    UnicodeString Record, Where, Text;
  };
  std::vector<TNoHandle> FNoHandles;
  // The handles the file's records gave themselves: a bit for each handle below DenseFileHandles, a set above.
  static constexpr uint64_t DenseFileHandles = uint64_t{1} << 24;
  std::vector<bool> FFileHandles;
  std::unordered_set<uint64_t> FSparseFileHandles;
  struct TCellField {
    std::unique_ptr<TkvWeakTableItem> Table;
    int Col, Row;
    uint64_t Field;
  };
  std::vector<TCellField> FCellFields;
  struct TPlotStyleDictionary {
    std::vector<std::pair<UnicodeString, uint64_t>> Entries;
    uint64_t Default = 0;
  };
  std::unordered_map<uint64_t, TPlotStyleDictionary> FPlotStyleDictionaries;
  std::unordered_map<uint64_t, uint64_t> FLayerPlotStyles;  // a layer's handle, its 390
  struct TFrozenLayer {
    std::unique_ptr<TkvWeakTableItem> Viewport, Layer;
    int Index;
  };
  std::vector<TFrozenLayer> FFrozenLayers;
  // The text of a number being parsed (reused).
  std::string FNumber;
  // The number parsed last held a decimal comma ("10,5"), which the parser reads as a point.
  bool FDecimalComma = false;
  // Values of one kind of damage the read takes as it finds them: the first (where, and its text) and how many.
  struct TFirstOfMany {
    UnicodeString Where, Text;
    int Count = 0;
    void Note(const UnicodeString& AWhere, const UnicodeString& AText)
    {
      if (Count++ == 0) {
        Where = AWhere;
        Text = AText;
      }
    }
  };
  // Numbers written with a decimal comma; texts of a file of R2007 or later that are no UTF-8 (and the group of the
  // last one noted, so that a value taken twice counts once); drawing entities put on layer "0" for a layer name
  // that is empty (GetUnnamedLayer); text styles without a font (NoteStyleWithoutFont).
  TFirstOfMany FDecimalCommas, FNotUtf8, FUnnamedLayers, FStylesWithoutFont;
  TkvSourcePos FNotUtf8At = nullptr;
  UnicodeString FNotUtf8Record;  // the record the first stood in
  // What the read says of the file (see Warnings).
  std::vector<UnicodeString> FWarnings;
  UnicodeString FCutRecord, FCutSection, FCurrentRecord, FHeaderVariable;
  const TdxfObject* FReading = nullptr;
  int FSectionsEnded = 0;
  struct TPendingBad {
    UnicodeString Where, Text, Field;
    int32_t Code;
    TBadValue Bad;
    UnicodeString ReadAs;  // what the record reads in the value's place
    bool Keeps;            // a drawing entity holding it stays (NoteBeyondRange's AKeepsRecord, KeepBadValue)
    TkvSourcePos At;       // the group it was read at (noted by the tokenizer or a getter); nil for a field's range
  };
  std::vector<TPendingBad> FPendingBad;
  int FBadValuesShown = 0, FBadValuesMore = 0, FBadRecordsLeftOut = 0;
  // The kinds of the records whose bad values were counted rather than shown, with their counts.
  std::map<UnicodeString, int> FBadValuesMoreKinds;
  // The warnings the read adds once the document is complete: the end of a file cut short, the values beyond those
  // shown, the names that name nothing.
  void AddClosingWarnings();
  // The read stopped at the file's EOF: records that stand after it (a damaged file's, or two files joined) are read
  // for their names only and left out, with a warning naming them by kind. Bytes that read as no groups are no
  // records.
  void NoteRecordsAfterEOF();
  // The records that asked for a name of a line type, text style or inserted block (upper-cased) that no entry
  // answered then, by kind with their counts: a name no entry answers once the file is read is reported with them
  // (line types and styles only where the file holds their table). Sorted, so that the warnings come in one order.
  std::map<std::pair<int, UnicodeString>, std::vector<std::pair<UnicodeString, int>>> FNameAskers;
  std::set<int> FTablesRead;
  // AFound, noted with FNameAskers when it is a placeholder.
  TkvDXFEntity* Asked(TConvSection ASection, const UnicodeString& AName, TkvDXFEntity* AFound);
  // The warnings of the names no entry answers: of inserted blocks (ABlocks), else of line types and text styles.
  void AddNamesThatNameNothing(bool ABlocks);
  // NoteOutsideSections: the names in the order first met, with their counts, and each name's place among them (a
  // damaged file may hold any number of names).
  std::vector<std::pair<UnicodeString, int>> FOutsideSections;
  // NoteXRecordOwner, NoteDictionaryOwner.
  std::unordered_map<uint64_t, uint64_t> FXRecordOwners, FDictionaryOwners;
  // NoteLeftOutRecord: by handle, the kind and whether LeftOut counts it; the objects of kinds with standard objects
  // still to be counted.
  struct TLeftOutObject {
    UnicodeString Kind;
    bool Counted = false;
  };
  std::unordered_map<uint64_t, TLeftOutObject> FLeftOutObjects;
  struct TStandardKindObject {
    UnicodeString Kind, OwnName, Where;
    uint64_t Handle = 0;
  };
  std::vector<TStandardKindObject> FStandardKindObjects;
  std::unordered_map<UnicodeString, size_t> FOutsideSectionPlaces;
};

// The reader of binary DXF: groups of a 1- or 2-byte code (little-endian; with 1-byte codes the byte 0xFF is followed
// by a code of 2 bytes) and a value whose encoding the code decides; every value is checked against the bytes left.
class TdxfBinReader : public TdxfReader {
public:
  // AGroupCodeSize: 1 or 2 (IsBinaryDXF); the source starts right after the sentinel.
  TdxfBinReader(TkvDXFConverter* AConv, int AGroupCodeSize);

  // Then the size of the group codes: the one with which the first records parse up to the first section (a file
  // may start with comments), else the size given.
  void StartTokenizer() override;
  // The value as read, whatever the code: 0 for a code whose value is text.
  double FloatValue() override;
  // The trimmed text read as hexadecimal (0 when it is none).
  uint64_t HandleValue() override;
  int32_t IntValue() override;
  void Next() override;
  // The file offset of the current group ("at byte 1234").
  int64_t Position() const override;
  UnicodeString WhereAt(int64_t APosition) const override;
  // "group code " and the code: never bytes of the file, which need not be text.
  UnicodeString Shown() const override;
  bool IsBinary() const override { return true; }
  bool ScanGroup(TGroupMark& AMark, int32_t& ACode, std::string_view& AValue) const override;

  int GroupCodeSize() const { return FGroupCodeSize; }

private:
  int FGroupCodeSize;
};

// The named-object dictionaries of the objects section adopted as the document's containers, the sort tables, fields
// and image definitions collected, everything else freed (see the source). Gives the number of layouts whose
// extension dictionary held plot settings, which are freed with the rest (a loss the read counts), and sets
// AVariablesLeftOut to the number of variables (DICTIONARYVAR) outside the variable dictionary freed alike.
// AXRecordsLeftOut, when given, receives the handles of the XRECORDs of the objects section that no dictionary kept
// holds (freed with the rest), each with the handle of the dictionary of the section it stood in (0: none).
int RebuildNamedObjectsDictionary(TkvDXFGroup* AObjects, TkvDXFConverter* AConverter, int& AVariablesLeftOut,
                                  std::vector<std::pair<uint64_t, uint64_t>>* AXRecordsLeftOut = nullptr);
