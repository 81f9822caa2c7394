// Tdwg11Reader (R2.x, R9 and R10 files: AC1001 to AC1004, AC2.10, AC2.21, AC2.22, AC1006) and Tdwg12Reader (R12 files:
// AC1009): the readers of DWG files of R12 and older. These files have no bit stream, no object map and no handles
// between objects: a fixed header of 356 bytes gives the position of each table and of the blocks and entities
// sections; a table is an array of entries of one fixed size; a section is a run of entity records, each stating its
// own length. Every value is a plain little-endian read (RC byte, RS 16-bit word, RL 32-bit integer, RD double) over
// the document's copy of the file, through one bounded byte reader.
//
// The reader builds a tree of reader objects (DWG12Objects.h) that own the new model objects while the file is read,
// attaches and loads them, and binds the layout blocks ("*[Model]", "*[Layout1]", ...) to the document's layouts.
//
// Bounds: the header's section and table offsets are checked against the file before anything is read; a read past
// the end of the file raises the stream's EReadError; every loop advances by a record length of at least one byte;
// records nest at most Dwg12MaxNesting deep; a counted text keeps at most 256 bytes and the read goes on after its
// end; layout numbers from the file are kept near the number of paper-space records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dwg-read/DWG12Objects.h"
#include "dwg-read/DWGContainer.h"
#include "dwg-read/DWGReader.h"

// A table record of the header: entry size, entry count, the offset of the first entry.
struct Tdwg12TableRecord {
  uint16_t Size = 0;
  int16_t Count = 0;
  uint16_t Reserved = 0;
  int32_t Start = 0;
};
constexpr int Dwg12TableRecordSize = 10;

// The values of the header's drawing settings that the reader uses.
struct Tdwg12HeadVars {
  TFPoint InBase;
  TFPoint ExtMin;
  TFPoint ExtMax;
  TF2DPoint LimMin, LimMax;
  double LTScale = 0;
  double TextSize = 0;
  double TraceWid = 0;
};

// The file header (356 bytes at offset 0).
struct Tdwg12Header {
  char Version[12] = {};
  int32_t Entities = 0;  // the entities section
  int32_t EntEnd = 0;
  int32_t Blocks = 0;    // the blocks section; block offsets count from here
  int32_t BlockEnd = 0;  // 0: the end of the file
  // The size of the blocks section again (bit 30 set; R11 and R12: without its closing sentinel), and that of what
  // follows it (bit 31 set; R11 and R12: 0, before them the bytes up to the end of the file).
  uint32_t BlocksSize = 0;
  uint32_t ExtrasSize = 0;
  Tdwg12TableRecord BlockRecords, Layers, Styles, LTypes, View;
  // Tables the reader does not read, which take their room in the file all the same: UCS (R10 on), APPID, DIMSTYLE
  // and VX (R11 and R12).
  Tdwg12TableRecord UCS, AppIds, DimStyles, VXs;
  Tdwg12HeadVars TableHeader;
};
constexpr int Dwg12HeaderSize = 356;
// Where R10 and later files keep the VPORT table record.
constexpr int64_t Dwg12VPortRecordOffset = 0x500;
// The records of the tables the reader does not read: UCS (R10 on), APPID, DIMSTYLE and VX (R11 and R12).
constexpr int64_t Dwg12UCSRecordOffset = 1007;
constexpr int64_t Dwg12AppIdRecordOffset = 1298;
constexpr int64_t Dwg12VXRecordOffset = 1695;
// R11 and R12 files close every section and table with a sentinel of this size.
constexpr int64_t Dwg12SentinelSize = 32;
// The drawing settings of the header are read from the offsets in the file where the authoring program keeps them
// (Dwg12Settings in DWG12.cpp). Each release added its settings at the end of the header, so a setting is read only
// where the file's header reaches past it (the header ends where the first section or table starts).
constexpr int64_t Dwg12DimStyleRecordOffset = 1314;  // the DIMSTYLE table record (R11 on)
constexpr int64_t Dwg12DimStyleOffset = 1324;  // RS: the current dimension style's index in that table; -1: none
constexpr int64_t Dwg12DimGapOffset = 1707;    // RD: DIMGAP (R11 on)
// The current dimension style of a file that names none, as the DXF files of R12 name it.
constexpr const char16_t* Dwg12UnnamedDimStyle = u"*UNNAMED";
// The deepest nesting of records (a block's insert's attribute is three); deeper files are refused.
constexpr int Dwg12MaxNesting = 32;
// The deepest chain of blocks loaded through their inserts before a block waits for its own turn.
constexpr int Dwg12MaxLoadNesting = 256;
// Layout numbers from the file go at most this far beyond the paper-space records of the BLOCK table.
constexpr int Dwg12ExtraLayouts = 4;
// The faults of one section or table a load warning names (the others are counted).
constexpr int Dwg12FaultsNamed = 3;
// The longest text a fixed-length read keeps.
constexpr int Dwg12MaxText = 256;

class Tdwg11Reader : public TdwgReader {
public:
  Tdwg11Reader(TkvDXFConverter* AConverter, plat::TStream* AStream);
  ~Tdwg11Reader() override;

  // The file header, the header values of the document, the VPORT table record (R10 on), the checks of the offsets.
  void ReadFileSections() override;
  // The build sequence: tables, layout blocks, blocks section, entities section, attach, load, layouts.
  void BuildDrawing() override;
  // The length of the name field of every table entry.
  virtual int NameLength() const { return 32; }
  // The line-type index of an entity's common data.
  virtual int ReadLTypeIndex() { return ReadRC(); }
  // The index that stands for BYBLOCK, which names no entry: the largest one byte holds before R11 (255), the one
  // below BYLAYER (32767) in R11 and R12.
  virtual int ByBlockLTypeIndex() const { return 255; }

  // --- Plain reads of the file ---------------------------------------------------------------------------------
  uint8_t ReadRC();
  uint16_t ReadRS();
  int16_t ReadSignedRS() { return static_cast<int16_t>(ReadRS()); }
  int32_t ReadRL();
  double ReadRD();
  TFPoint Read3DPoint();
  // Two RD; Z is the current elevation.
  TFPoint Read2DPoint();
  // ACount bytes at the read position (which moves past them).
  const uint8_t* ReadBytes(int64_t ACount);
  void Skip(int64_t ACount);
  void Seek(int64_t APosition);
  int64_t Position() const { return static_cast<int64_t>(FBytes.Position()); }
  int64_t StreamSize() const { return static_cast<int64_t>(FBytes.Size()); }

  // --- Texts ---------------------------------------------------------------------------------------------------
  // ACount bytes (a text above 256 bytes keeps its first 256 and the read goes on after its end), up to the first
  // zero byte, in the drawing's code page (the library's ANSI code page when the drawing names none), its "\U+" and
  // "\M+" escapes decoded (the characters the code page lacks, as later releases save them for R12).
  UnicodeString ReadFixedText(int ACount);
  // RS length, then that many bytes (ReadFixedText); 0: the empty text.
  UnicodeString ReadCountedText();
  UnicodeString ReadName() { return ReadFixedText(NameLength()); }

  // --- Elevation stack -----------------------------------------------------------------------------------------
  // Pushes an RD read from the stream; the base value 0.0 stays at the bottom.
  void PushElevation();
  void PopElevation();
  double CurrentElevation() const { return FElevations.back(); }
  int ElevationDepth() const { return static_cast<int>(FElevations.size()) - 1; }

  // --- Tables, layouts, progress -------------------------------------------------------------------------------
  // The group of a reference kind (modulo 128): 1 blocks, 3 line types, 4 layers, 5 styles, 7 block records,
  // 8 view ports; nil for others.
  Tdwg12Object* TableByKind(int AKind) const;
  // The index of the style named "STANDARD" (the count of styles when none), found once.
  int StandardStyleIndex();
  void ReportProgress(int AStage);
  // The position and the bytes done advance by ACount; progress stage 1.
  void AdvanceRead(int ACount, int64_t& APosition);
  // The owner of the next entity: the current layout.
  void SelectCurrentLayout();
  // The owner of the next entity: the layout of the RS index read (an index beyond the layouts keeps the current
  // layout).
  void SelectPaperLayout();
  // Reads an RS and ignores it (paper-space entities in the blocks section).
  void SkipPaperLayout() { ReadRS(); }
  // "*[Model]" for 0, else "*[Layout" n "]".
  static UnicodeString LayoutBlockName(int ANumber);
  // A new block record and block named AName (flags 64, offset -1), announced and added; the record's index.
  int AddLayoutBlockRecord(const UnicodeString& AName, Tdwg12BlockRecord** ARecord = nullptr);
  // Paper layouts up to ANumber (each new block put right after model space); then that layout becomes current.
  void EnsurePaperLayout(int ANumber);
  // The largest layout number a view port may ask for.
  int MaxLayoutNumber() const { return FPaperRecords + Dwg12ExtraLayouts; }
  // The entries of a table into AGroup.
  void ReadTable(const Tdwg12TableRecord& ARecord, Tdwg12Object* AGroup);
  // The entity records of [AStart, AEnd) into the layout blocks.
  void ReadEntitiesSection(int64_t AStart, int64_t AEnd);
  // Runs the routine the common entity data ends with.
  void RunReadPaperSpace() { (this->*FReadPaperSpace)(); }
  void RunReadModelSpace() { (this->*FReadModelSpace)(); }
  // An object its parent refused: freed, unless something may still point at it (it refers to an entry, or ALinked);
  // then it stays with the reader until the reader is freed.
  void DropObject(Tdwg12ObjectPtr AObject, bool ALinked = false);

  // --- Damage the file's structure shows ------------------------------------------------------------------------
  // R11 and R12 files end every record, every table entry and the header with a CRC; older files hold none.
  bool HasRecordCRCs() const { return FVersion >= acR12; }
  // Reads one part of the file (a section or a table: its name and bytes) with ARead. A failure gets the record it
  // failed in and the part after its message; the faults the part showed become one load warning.
  void ReadPart(const UnicodeString& AName, int64_t AStart, int64_t AEnd, int AStride,
                const std::function<void()>& ARead);
  // A fault of the record at AAt (-1: of the part as a whole) in the part being read ("fails its CRC check").
  void NoteFault(int64_t AAt, const UnicodeString& AText);
  // A record whose own fields are read (entity record or table entry of ALength bytes at AStart): its type code,
  // its CRC, and whether its fields fill its length.
  void CheckRecord(const Tdwg12Object& AObject, int64_t AStart, int ALength);
  // The records of the part ended at APosition, where the part's records should end at AEnd.
  void CheckPartEnd(int64_t APosition, int64_t AEnd);
  // The entity record at AStart, whose fields (and CRC) take ASize bytes, does not fit its stated length or fails its
  // CRC: the first such record of the part is where CheckPartEnd looks for the records a damaged length left out.
  void NoteMisfit(int64_t AStart, int64_t ASize);
  // The record being read refers to entry AIndex of the table of AKind ("layer"), which the table does not hold.
  void NoteMissingEntry(const char16_t* AKind, int AIndex)
  {
    NoteFault(FRecordStart,
              u"refers to " + UnicodeString(AKind) + u" " + IntToStr(AIndex) + u", which its table does not hold");
  }
  // The record being read starts at AAt (for the reason of a failure).
  void SetRecordStart(int64_t AAt) { FRecordStart = AAt; }
  // The record at AAt in words: "the LINE record at byte 1338", "entry 2 of the layer table, at byte 3059".
  UnicodeString RecordName(int64_t AAt) const;

  // --- Nesting -----------------------------------------------------------------------------------------------------
  // Counts one more level of nested records; raises EdwgError beyond Dwg12MaxNesting.
  void EnterRecord();
  void LeaveRecord() { --FNesting; }
  int FLoadNesting = 0;  // blocks loading inside one another through inserts

  // --- State -------------------------------------------------------------------------------------------------------
  int64_t FCount = 0;  // the progress total
  int64_t FDone = 0;   // bytes of records read so far
  Tdwg12Header FHeader;
  Tdwg12TableRecord FVPortTableRecord;
  std::unique_ptr<Tdwg12Blocks> FBlocks;
  std::unique_ptr<Tdwg12Table> FLayers, FStyles, FLTypes, FVPorts;
  std::unique_ptr<Tdwg12BlockRecords> FBlockRecords;
  Tdwg12Object* FOwner = nullptr;  // the group that receives the next entity of the entities section
  std::unique_ptr<Tdwg12Group> FLayouts;  // the layout blocks: model space, then the paper layouts (links)
  int FPaperCount = 0;  // layout blocks in FLayouts, model space included
  int FPaperIndex = 0;  // the layout entities go to
  Tdwg12Object* FBlock = nullptr;  // the block being read, or model space in the entities section

private:
  using TReadSpace = void (Tdwg11Reader::*)();
  void ReadHeaderRecord();
  void CheckHeader() const;
  // Where the drawing settings end: the first section or table the header places (the file's size when none).
  int64_t HeaderEnd() const;
  // The drawing settings whose places are known and that the file's header holds, into AVars (those its record
  // holds) and the document's header variables (the others); then one load warning counting the variables of the
  // version whose places are not known.
  void ReadLaterSettings(TkvHeadVarStruct& AVars);
  // The current dimension style (R11 on): its index in the DIMSTYLE table, or -1 for none.
  void ReadCurrentDimStyle(TkvHeadVarStruct& AVars);
  // The current layer, text style, line type or colour (a Tdwg12SettingForm) from its index in the header; an index
  // that names nothing keeps the value the document has, with a warning.
  void ReadCurrentEntry(int AForm, TkvHeadVarStruct& AVars);
  // The name of entry AIndex of a table the header places (false: an index the table does not hold, or no name).
  bool TableEntryName(const Tdwg12TableRecord& ATable, int AIndex, UnicodeString& AName);
  Tdwg12TableRecord ReadTableRecord();
  // Step 4 of the build: the model-space and paper-space records become the layout blocks.
  void ClassifyLayoutRecords(Tdwg12BlockRecord* AModelRecord);
  void BuildLayouts();

  // The file header's own checks: its CRC (R11 and R12) and whether its sections and tables follow one another.
  void CheckHeaderLayout();

  TdwgByteReader FBytes{nullptr, 0};
  // The part being read and its faults.
  UnicodeString FPartName;
  int64_t FPartStart = 0, FPartEnd = 0;
  int FPartStride = 0;  // a table's entry size; 0 for a section
  int64_t FRecordStart = -1;
  int FFaults = 0;
  std::vector<UnicodeString> FFaultTexts;  // the first Dwg12FaultsNamed faults
  UnicodeString FEndFault;                  // where the records ended, when not at the part's end
  // The first record of the part whose fields (and CRC) do not fit its stated length (NoteMisfit): where it starts
  // and where they end; -1 when none. A record whose length is damaged takes the records after it with it.
  int64_t FShortRecordStart = -1, FShortRecordEnd = -1;
  std::vector<double> FElevations{0.0};
  TReadSpace FReadPaperSpace = &Tdwg11Reader::SkipPaperLayout;
  TReadSpace FReadModelSpace = &Tdwg11Reader::SelectCurrentLayout;
  int FPaperRecords = 1;  // layout blocks made from the BLOCK table (and the first paper layout)
  int FNesting = 0;
  int FStandardStyle = -2;  // -2: not looked up yet
  std::vector<Tdwg12ObjectPtr> FKept;  // refused objects others may still point at
};

class Tdwg12Reader : public Tdwg11Reader {
public:
  using Tdwg11Reader::Tdwg11Reader;
  int NameLength() const override { return 34; }
  int ReadLTypeIndex() override { return ReadRS(); }
  int ByBlockLTypeIndex() const override { return 32766; }
};

// Counts one nesting level of records for a scope.
class Tdwg12RecordGuard {
public:
  explicit Tdwg12RecordGuard(Tdwg11Reader& AReader) : FReader(AReader) { FReader.EnterRecord(); }
  ~Tdwg12RecordGuard() { FReader.LeaveRecord(); }
  Tdwg12RecordGuard(const Tdwg12RecordGuard&) = delete;
  Tdwg12RecordGuard& operator=(const Tdwg12RecordGuard&) = delete;

private:
  Tdwg11Reader& FReader;
};
