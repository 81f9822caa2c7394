// Writers of whole DWG drawings for tests: the header variables section of every release, the records of the table
// controls and entries, dictionaries, xrecords and the BLOCK entity, and DWGDrawingBuilder, which puts a small drawing
// of R13, R14 or R2000 together (controls, the standard entries, the two space blocks, the named objects dictionary)
// so that a test adds or changes exactly what shows its case. The records follow the reader's layouts field by field.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/kvConsts.h"
#include "support/DWGBitWriter.h"

namespace qtest {

// The header values a test sets; everything else is written as zero, empty or the usual default.
struct DWGHeaderVars {
  bool TileMode = true;
  int AttMode = 1;
  int PdMode = 0;
  int IsoLines = 4;
  double LtScale = 1.0, TextSize = 2.5, FilletRadius = 0, PdSize = 0, CelTScale = 1.0;
  int CEColor = 256;
  uint8_t HandSeedCode = 0;      // the reference code of HANDSEED (0: the value itself)
  uint64_t HandSeed = 0x2000;
  int HandSeedBytes = -1;        // bytes of the HANDSEED value (-1: as few as hold it)
  uint64_t CLayer = 0, TextStyle = 0, CELType = 0, DimStyle = 0, CMLStyle = 0;
  TFPoint InsBase, ExtMin, ExtMax, UcsOrg, UcsXDir{1, 0, 0}, UcsYDir{0, 1, 0};
  TFPoint PaperExtMin, PaperExtMax;
  std::u16string DimPost, DimAPost;
  std::u16string DimBlk, DimBlk1, DimBlk2;  // R13, R14
  double DimScale = 1, DimAsz = 0.18, DimExo = 0.0625, DimExe = 0.18, DimTxt = 0.18, DimCen = 0.09, DimAltF = 25.4,
         DimLFac = 1, DimGap = 0.09;
  int DimTad = 0, DimDec = 4;
  bool DimSah = false, DimTix = false, DimAlt = false;
  uint64_t DimTxtSty = 0;                                          // every release
  uint64_t DimLdrBlk = 0, DimBlkH = 0, DimBlk1H = 0, DimBlk2H = 0;  // R2000 on
  int DimLwd = -2, DimLwe = -2;
  uint64_t BlockControl = 0, LayerControl = 0, StyleControl = 0, LTypeControl = 0, VPortControl = 0,
           AppIDControl = 0, DimStyleControl = 0, NamedObjects = 0, MLineStyles = 0, Layouts = 0, Materials = 0,
           Colors = 0;
  int CelWeightIndex = 29;
  int InsUnits = 0;
  uint64_t PaperRecord = 0, ModelRecord = 0, LtByLayer = 0, LtByBlock = 0, LtContinuous = 0;
  // The texts of the list in file order: the four unknown texts, MENUNAME, (R2000 on) DIMPOST, DIMAPOST,
  // HYPERLINKBASE, STYLESHEET, FINGERPRINTGUID, VERSIONGUID, (R2004 on) PROJECTNAME. Empty when not set.
  std::vector<std::u16string> Texts;
};

// The header variables section: sentinel, RL size (and the high size word for R2010 on with a maintenance release
// above 3), the bit data (from R2007 with its string and handle streams), CRC and end sentinel.
std::vector<uint8_t> BuildHeaderVariables(TkvDWGVersion AVersion, const DWGHeaderVars& AVars, int AReleaseVersion = 0);

// One object record with the helpers for the parts every object shares.
// Blocks of extended data: the handle of each block's APPID and the bytes of its items.
using DWGExtendedData = std::vector<std::pair<uint64_t, std::vector<uint8_t>>>;

class DWGRecordWriter {
public:
  DWGRecordWriter(TkvDWGVersion AVersion, int32_t AType, uint64_t AHandle, const DWGExtendedData& AEED = {});

  TkvDWGVersion Version() const { return FVersion; }
  uint64_t Handle() const { return FHandle; }
  DWGBitWriter& D() { return FObject.Data(); }
  // A text field: a TV in the data before R2007, in the string stream from R2007.
  void TV(std::u16string_view AText);
  // The common data of objects: R13/R14 an RL, the reactor count, from R2004 the X-dictionary-missing bit, R2013 one
  // more bit.
  void ObjectCommon(int AReactors = 0, bool AXDictMissing = true);
  // ObjectCommon, the name and the flags (before R2007: referenced bit, BS 0, dependent bit; from R2007 a BS).
  void TableEntryCommon(std::u16string_view AName, int AFlags = 0);
  // The start of the handles: before R2007 they follow the data in the same stream.
  void BeginHandles() { FObject.MarkHandles(); }
  void H(uint8_t ACode, uint64_t AValue) { FObject.Handles().H(ACode, AValue); }
  // Owner, reactors (code 4) and X-dictionary (before R2004 always written, code 3; from R2004 when given).
  void OwnerHandles(uint64_t AOwner, const std::vector<uint64_t>& AReactors = {}, uint64_t AXDict = 0,
                    bool AXDictPresent = false);
  // OwnerHandles and the external-reference block handle of a table entry.
  void EntryHandles(uint64_t AOwner) { OwnerHandles(AOwner), H(5, 0); }
  std::vector<uint8_t> Record() const { return FObject.Record(); }

private:
  TkvDWGVersion FVersion;
  uint64_t FHandle;
  DWGObjectWriter FObject;
};

// Records of the objects the model is built from.
std::vector<uint8_t> ControlRecord(TkvDWGVersion AVersion, int32_t AType, uint64_t AHandle,
                                   const std::vector<uint64_t>& AEntries, const std::vector<uint64_t>& AExtra = {});
std::vector<uint8_t> DimStyleControlRecord(TkvDWGVersion AVersion, uint64_t AHandle,
                                           const std::vector<uint64_t>& AEntries,
                                           const std::vector<uint64_t>& AHardOwners = {});
struct DWGLayerRecord {
  std::u16string Name;
  int Color = 7;
  int Flags = 0;  // R2000 flag word (frozen 1, off 2, frozen in new view ports 4, locked 8, plotting 0x10, weight)
  uint64_t LineType = 0;
};
std::vector<uint8_t> LayerRecord(TkvDWGVersion AVersion, uint64_t AHandle, uint64_t AOwner, const DWGLayerRecord& ALayer);
struct DWGDash {
  double Length = 0;
  int ShapeNumber = 0;  // for a text dash: its offset in the strings area
  double XOffset = 0, YOffset = 0, Scale = 1, Rotation = 0;
  int Flags = 0;  // 2 text, 4 shape
  uint64_t Style = 0;
};
// AStrings: the strings area (256 bytes before R2007, 512 from R2007 when a text dash exists), padded with zeros.
std::vector<uint8_t> LTypeRecord(TkvDWGVersion AVersion, uint64_t AHandle, uint64_t AOwner, std::u16string_view AName,
                                 const std::vector<DWGDash>& ADashes = {}, const std::string& AStrings = {});
struct DWGStyleRecord {
  std::u16string Name;
  bool ShapeFile = false, Vertical = false;
  std::u16string Font = u"txt", BigFont;
  double WidthFactor = 1;
};
std::vector<uint8_t> StyleRecord(TkvDWGVersion AVersion, uint64_t AHandle, uint64_t AOwner, const DWGStyleRecord& AStyle);
// The display settings of an R2007 and later VPORT entry: by default those the authoring program gives every entry.
struct DWGVPortDisplay {
  int LightingType = 1;
  double Brightness = 0, Contrast = 0;
  int AmbientIndex = 250;
  int GridFlags = 3, GridMajor = 5;
  uint64_t Background = 0, VisualStyle = 0, Sun = 0;
};
std::vector<uint8_t> VPortRecord(TkvDWGVersion AVersion, uint64_t AHandle, uint64_t AOwner, std::u16string_view AName,
                                 double AHeight = 10, const DWGVPortDisplay& ADisplay = {});
std::vector<uint8_t> AppIDRecord(TkvDWGVersion AVersion, uint64_t AHandle, uint64_t AOwner, std::u16string_view AName);
struct DWGDimStyleRecord {
  std::u16string Name;
  std::u16string Blk, Blk1, Blk2;  // R13, R14
  uint64_t TextStyle = 0;
  uint64_t LdrBlk = 0, BlkH = 0, Blk1H = 0, Blk2H = 0;  // R2000 on
  double Txt = 0.25;
  double Asz = 0.18;
  double AltF = 25.4;
  std::u16string Post;
  int Lwd = -2, Lwe = -2;
};
std::vector<uint8_t> DimStyleRecord(TkvDWGVersion AVersion, uint64_t AHandle, uint64_t AOwner,
                                    const DWGDimStyleRecord& AStyle);
// A block record with its BLOCK entity handle, entity handles (before R2004 the first and the last) and end marker.
struct DWGBlockRecord {
  std::u16string Name;
  bool Anonymous = false;
  uint64_t Block = 0, EndBlock = 0, Layout = 0;
  std::vector<uint64_t> Entities;
  TFPoint Base;
  int Inserts = 0;  // R2000 on: the insert count bytes, and as many insert handles
  bool UniformScaling = false;  // R2007 on: the scaling byte
  bool Explodable = true;       // R2007 on: the explodable bit
  int EntryFlags = 0;           // the table entry's flags (64 referenced, 16 dependent)
  bool HasAttributes = false;   // the record's attribute-definitions bit
};
std::vector<uint8_t> BlockRecordRecord(TkvDWGVersion AVersion, uint64_t AHandle, uint64_t AOwner,
                                       const DWGBlockRecord& ARecord);
// The BLOCK entity of a block record.
std::vector<uint8_t> BlockEntityRecord(TkvDWGVersion AVersion, uint64_t AHandle, uint64_t ARecord, uint64_t ALayer,
                                       std::u16string_view AName);
// AXDict: the dictionary's own extension dictionary (0: none); ACloning its cloning flag (R2000 and later).
std::vector<uint8_t> DictionaryRecord(TkvDWGVersion AVersion, uint64_t AHandle, uint64_t AOwner,
                                      const std::vector<std::pair<std::u16string, uint64_t>>& AEntries,
                                      const std::vector<uint64_t>& AReactors = {}, uint64_t AXDict = 0,
                                      int16_t ACloning = 0);
// An xrecord whose tagged values the test writes with AValues into a writer of their own; ACloning its cloning flag
// (R2000 and later).
std::vector<uint8_t> XRecordRecord(TkvDWGVersion AVersion, uint64_t AHandle, uint64_t AOwner,
                                   const std::function<void(DWGBitWriter&)>& AValues, int16_t ACloning = 1);
std::vector<uint8_t> DictionaryVarRecord(TkvDWGVersion AVersion, uint64_t AHandle, uint64_t AOwner, int ASchema,
                                         std::u16string_view AValue);
// A LAYOUT of the class number AType (the drawing's classes list it as "LAYOUT") named AName, of default page
// settings, whose paper space is the block record ARecord.
std::vector<uint8_t> LayoutRecord(TkvDWGVersion AVersion, uint64_t AHandle, uint64_t AOwner, std::u16string_view AName,
                                  uint64_t ARecord, int32_t AType = 500);

// The standard sections of a drawing as a container of R2004 and later holds them.
struct DWGDrawingSections {
  std::vector<uint8_t> Header, Classes, Handles, Objects;
};

// A small drawing of R13, R14 or R2000 (or its sections for the containers of later releases): the controls, layer "0", the line types BYBLOCK, BYLAYER and CONTINUOUS,
// the text style and dimension style "Standard", the application "ACAD", the view port "*ACTIVE", the model and paper
// space records with their BLOCK entities, and the named objects dictionary with an empty layouts dictionary. A test
// changes the lists before Build, or replaces a record (Replace) to show its case.
class DWGDrawingBuilder {
public:
  explicit DWGDrawingBuilder(TkvDWGVersion AVersion);

  TkvDWGVersion Version() const { return FVersion; }
  DWGHeaderVars Header;
  // A HANDSEED at or below the highest handle of the drawing is raised above it unless this is false (a damaged
  // seed, written as Header gives it).
  bool RaiseHandSeed = true;
  // Handles of the standard objects.
  static constexpr uint64_t BlockControl = 0x1, LayerControl = 0x2, StyleControl = 0x3, LTypeControl = 0x5,
                            VPortControl = 0x8, AppIDControl = 0x9, DimStyleControl = 0xA, NamedObjects = 0xC,
                            Layer0 = 0x10, Standard = 0x11, AcadApp = 0x12, ByBlock = 0x14, ByLayer = 0x15,
                            Continuous = 0x16, LayoutsDict = 0x1A, PaperRecord = 0x1B, PaperBlock = 0x1C,
                            DimStandard = 0x1D, ModelRecord = 0x1F, ModelBlock = 0x20, ActiveVPort = 0x29;

  // The entries of the tables (handle and what is written); the controls list them in this order.
  std::vector<std::pair<uint64_t, DWGLayerRecord>> Layers;
  std::vector<std::pair<uint64_t, std::u16string>> LineTypes;
  std::vector<std::pair<uint64_t, DWGStyleRecord>> Styles;
  std::vector<std::pair<uint64_t, DWGDimStyleRecord>> DimStyles;
  std::vector<std::pair<uint64_t, std::u16string>> VPorts;
  std::vector<std::pair<uint64_t, std::u16string>> AppIDs;
  // Block records (the space records included) with the handles of their BLOCK entities.
  std::vector<std::pair<uint64_t, DWGBlockRecord>> Blocks;
  // The entries of the named objects dictionary.
  std::vector<std::pair<std::u16string, uint64_t>> NamedEntries;
  // The classes section (class-based objects of the test's own records).
  std::vector<DWGTestClass> Classes;
  // The preview area Build writes after the sections, at the seeker of the file header (none when empty).
  DWGFileBuilder::PreviewMaker Preview;

  // A record of the test's own under its handle (written in place of, or besides, the standard ones).
  void Replace(uint64_t AHandle, std::vector<uint8_t> ARecord) { FOwn[AHandle] = std::move(ARecord); }
  // One more record under a handle, also one that the map holds already (a damaged map).
  void AddRaw(uint64_t AHandle, std::vector<uint8_t> ARecord) { FRaw.push_back({AHandle, std::move(ARecord)}); }
  // The whole file.
  std::vector<uint8_t> Build();
  // The sections of the drawing for a container of R2004 and later (object offsets within the objects section,
  // which begins with its fixed value; the header of a file whose maintenance release is AReleaseVersion). The raw
  // records of AddRaw are not written.
  DWGDrawingSections BuildSections(int AReleaseVersion);

private:
  std::map<uint64_t, std::vector<uint8_t>> Records() const;
  DWGHeaderVars HeaderFor(uint64_t AHighest) const;
  TkvDWGVersion FVersion;
  std::map<uint64_t, std::vector<uint8_t>> FOwn;
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> FRaw;
};

}  // namespace qtest
