// TdwgReader: the header variables section. The whole variable list is walked in the order the file stores it; a
// subset goes into the document's header record and the reader's handles, the rest is passed over. The numbers in
// the comments are the rows of the list: a version condition in a row's comment is the releases that store it.
//
// Before R2007 texts and handles follow the values in one stream; from R2007 the texts come from the string stream
// and the handles from the handle stream (HANDSEED is always in the main data). Every read is bounded by the
// section's data: a section shorter than its list ends in EdwgError.
//
// The section is framed: a start sentinel, its data size, the data, a CRC over the size and the data, an end
// sentinel. A frame that does not check out is a load warning, and the variables are read as stored: a damaged
// sentinel alone takes nothing from the values.
#include <cstring>

#include "document/DXFConv.h"
#include "dwg-read/DWGObject.h"
#include "dwg-read/DWGObjectTypes.h"
#include "foundation/kvFunctionText.h"

namespace {

// The same field code ACount times.
template <size_t N>
std::array<uint8_t, N> Repeat(TdwgFieldCode ACode)
{
  std::array<uint8_t, N> codes;
  codes.fill(ACode);
  return codes;
}

}  // namespace

void TdwgReader::ReadHeaderVariables(int64_t ASeeker, int64_t ASize)
{
  ReadChecked(ASeeker, ASize);
  // A slot of a newer file's rebuilt sections that holds no section reads as an empty record 0: the container made
  // sure that the file's header variables are in a slot of their own.
  if (FVersion >= acR2004 && ASeeker == 0 && ASize == 0) return;
  FHeaderVariablesRead = true;
  const TkvDWGVersion v = FVersion;
  const int64_t sizeFields = v >= acR2010 && FMetadata.ReleaseVersion > 3 ? 8 : 4;
  const int64_t sentinelSize = int64_t(DWGSentinelHeaderVarsStart.size());
  if (ASize < sentinelSize + sizeFields)
    throw EdwgError(u"the section is too short to hold header variables (" + IntToStr(ASize) + u" bytes)");
  const UnicodeString section = u"DWG section \"AcDb:Header\"";
  if (std::memcmp(FMem, DWGSentinelHeaderVarsStart.data(), sentinelSize) != 0)
    FLoadWarnings.push_back(section + u" does not begin with its start sentinel: it is damaged, and its header "
                                      u"variables were read as stored");
  const uint64_t sectionBits = uint64_t(ASize) * 8;
  TdwgBitStream bits(FMem, sectionBits, uint64_t(sentinelSize) * 8, v);
  const int64_t dataSize = static_cast<uint32_t>(bits.ReadRL());
  if (sizeFields == 8) (void)bits.ReadRL();
  const bool whole = WarnOfSectionCRC(u"AcDb:Header", dataSize, ASize);
  // The variables lie in the data, which the size places before the CRC. When the CRC fails the size may be what is
  // damaged: the variables may then take the whole section, as the values read are known to be damaged anyway.
  const int64_t dataEnd = sentinelSize + sizeFields + dataSize;
  if (dataEnd + 2 <= ASize) {
    if (whole) bits.SetLimit(uint64_t(dataEnd) * 8);
    const uint8_t* closing = FMem + dataEnd + 2;
    if (dataEnd + 2 + sentinelSize > ASize ||
        std::memcmp(closing, DWGSentinelHeaderVarsEnd.data(), size_t(sentinelSize)) != 0)
      FLoadWarnings.push_back(section + u" does not end with its end sentinel: it is damaged, and its header "
                                        u"variables were read as stored");
  }
  try {
    ReadHeaderVariableList(bits);
  } catch (const EdwgError& error) {
    if (error.Message() != AsciiToUnicode(SdwgUnexpectedEnd)) throw;
    throw EdwgError(error.Message() + u": the header variables reach past the end of their data");
  }
}

void TdwgReader::ReadHeaderVariableList(TdwgBitStream& ABits)
{
  TdwgBitStream& bits = ABits;
  const TkvDWGVersion v = FVersion;
  const uint64_t dataEnd = bits.Limit();
  const bool r13r14 = v <= acR14, r2000 = v >= acR2000, r2004 = v >= acR2004, r2007 = v >= acR2007;
  TdwgBitStream handleStream, stringStream;
  TdwgBitStream* handles = &bits;
  TdwgStringReader& strings = StringReader();
  strings.SetCursor(&bits);
  strings.SetCodePage(FConverter->GetCodePage());
  struct TCursorReset {
    TdwgStringReader& Reader;
    ~TCursorReset() { Reader.SetCursor(nullptr); }
  } reset{strings};
  if (r2007) {
    const uint64_t at = bits.Position();
    const uint64_t dataBits = static_cast<uint32_t>(bits.ReadRL());
    const uint64_t end = at + dataBits;
    const UnicodeString streams = u"the handle or text part of the header variables lies outside their data";
    if (end > dataEnd || end < bits.Position()) throw EdwgError(streams);
    handleStream = TdwgBitStream(FMem, dataEnd, end, v);
    handles = &handleStream;
    uint64_t strsStart = 0, strsEnd = 0;
    try {
      LocateStringStream(FMem, bits.Position(), end, strsStart, strsEnd);
    } catch (const EdwgError&) {
      throw EdwgError(streams);
    }
    stringStream = TdwgBitStream(FMem, strsEnd, strsStart, v);
    strings.SetCursor(&stringStream);
    bits.SetLimit(strsStart);
  }
  auto H = [&] { return handles->ReadHandle(0).Handle; };
  auto TV = [&] { return strings.ReadString(); };
  auto CMC = [&] { return ReadCMC(bits, strings); };
  auto skip = [&](std::initializer_list<uint8_t> ACodes) { bits.SkipFields(std::span<const uint8_t>(ACodes.begin(), ACodes.size())); };

  TkvDXFConverter& document = *FConverter;
  TkvHeadVarStruct& h = document.HeadVarStructRef();
  TkvDimStyle& dim = h.DimProps;

  if (v >= acR2013) (void)bits.ReadBLL();  // 1 REQUIREDVERSIONS
  skip({dfBD, dfBD, dfBD, dfBD});           // 2
  for (int i = 0; i < 4; ++i) (void)TV();   // 3
  skip({dfBL, dfBL});                       // 4
  if (r13r14) skip({dfBS});                 // 5 R13/R14
  if (v < acR2004) (void)H();               // 6 the current viewport's entity header
  bits.SkipFields(Repeat<15>(dfB));         // 7 DIMASO .. WORLDVIEW
  if (r13r14) bits.SkipFields(Repeat<5>(dfB));  // 8 R13/R14 DIMSAV .. WIREFRAME
  if (r2004) skip({dfB});                   // 9 R2004+
  const int tileMode = bits.ReadBit();      // 10 TILEMODE
  document.SetDefaultLayoutIndex(1 - tileMode);
  h.TileMode = (1 - tileMode) ^ 1;
  skip({dfB, dfB, dfB, dfB});               // 11 PLIMCHECK, VISRETAIN, DISPSILH, PELLIPSE
  if (r13r14) skip({dfB});                  // 12 R13/R14 DELOBJ
  skip({dfBS});                             // 13 PROXYGRAPHICS
  if (r13r14) skip({dfBS});                 // 14 R13/R14 DRAGMODE
  skip({dfBS, dfBS, dfBS, dfBS, dfBS});     // 15 TREEDEPTH, LUNITS, LUPREC, AUNITS, AUPREC
  if (r13r14) skip({dfBS});                 // 16 R13/R14 OSMODE
  h.AttMode = AttributeModeOf(bits.ReadBS());  // 17 ATTMODE
  if (r13r14) skip({dfBS});                 // 18 R13/R14 COORDS
  document.SetPointDisplayMode(bits.ReadBS());  // 19 PDMODE
  h.PointDisplayMode = document.GetPointDisplayMode();
  if (r13r14) skip({dfBS});                 // 20 R13/R14 PICKSTYLE
  if (r2004) skip({dfBL, dfBL, dfBL});      // 21 R2004+
  bits.SkipFields(Repeat<16>(dfBS));        // 22 USERI1 .. MAXACTVP
  FUnits = bits.ReadBS();                   // 23 ISOLINES
  skip({dfBS, dfBS});                       // 24 CMLJUST, TEXTQLTY
  document.SetLTScale(bits.ReadBD());       // 25 LTSCALE
  h.LTScale = document.GetLTScale();
  h.TextSize = bits.ReadBD();               // 26 TEXTSIZE
  skip({dfBD, dfBD});                       // 27 TRACEWID, SKETCHINC
  h.FilletRadius = bits.ReadBD();           // 28 FILLETRAD
  skip({dfBD, dfBD});                       // 29 THICKNESS, ANGBASE
  h.PointDisplaySize = bits.ReadBD();       // 30 PDSIZE
  bits.SkipFields(Repeat<12>(dfBD));        // 31 PLINEWID .. CMLSCALE
  h.CELTScale = bits.ReadBD();              // 32 CELTSCALE
  (void)TV();                               // 33 MENUNAME
  bits.SkipFields(Repeat<8>(dfBL));         // 34 TDCREATE .. TDUSRTIMER
  if (r2004) skip({dfBL, dfBL, dfBL});      // 35 R2004+
  h.CEColor = CMC();                        // 36 CECOLOR
  FMaxHandle = bits.ReadHandle(0).Handle;   // 37 HANDSEED, from the main data
  document.SetMaxHandle(FMaxHandle);
  FHeaderHandles.CLayer = H();              // 38 CLAYER
  FHeaderHandles.TextStyle = H();           // 39 TEXTSTYLE
  FHeaderHandles.CELType = H();             // 40 CELTYPE
  if (r2007) (void)H();                     // 41 R2007+ CMATERIAL
  FHeaderHandles.DimStyle = H();            // 42 DIMSTYLE
  FHeaderHandles.CMLStyle = H();            // 43 CMLSTYLE
  if (r2000) skip({dfBD});                  // 44 R2000+ PSVPSCALE

  // 45, 46: the paper-space block, then the model-space block, which the header keeps.
  TFRect extents;
  for (int space = 0; space < 2; ++space) {
    h.InsBase = bits.Read3BD();
    const TFPoint extMin = bits.Read3BD();
    const TFPoint extMax = bits.Read3BD();
    extents = {extMin.X, extMin.Y, extMin.Z, extMax.X, extMax.Y, extMax.Z};
    h.ExtMim = extMin;
    h.ExtMax = extMax;
    skip({df2RD, df2RD, dfBD});  // LIMMIN, LIMMAX, ELEVATION
    h.UCSORG = bits.Read3BD();
    h.UCSXDir = bits.Read3BD();
    h.UCSYDir = bits.Read3BD();
    (void)H();  // UCSNAME
    if (r2000) {
      (void)H();  // UCSORTHOREF
      skip({dfBS});
      (void)H();  // UCSBASE
      bits.SkipFields(Repeat<6>(df3BD));
    }
  }
  document.SetExtents(extents);

  if (r2000) {                              // 47 R2000+ DIMPOST, DIMAPOST
    dim.Post = TV();
    dim.APost = TV();
  }
  if (r13r14) {
    skip({dfB, dfB});                       // 48 DIMTOL, DIMLIM
    dim.Tih = bits.ReadBit() != 0;          // 49 DIMTIH, DIMTOH, DIMSE1, DIMSE2, DIMALT
    dim.Toh = bits.ReadBit() != 0;
    dim.SE1 = bits.ReadBit() != 0;
    dim.SE2 = bits.ReadBit() != 0;
    dim.Alt = bits.ReadBit() != 0;
    skip({dfB});                            // 50 DIMTOFL
    dim.Sah = bits.ReadBit() != 0;          // 51 DIMSAH, DIMTIX
    dim.Tix = bits.ReadBit();
    skip({dfB, dfRC, dfRC});                // 52 DIMSOXD, DIMALTD, DIMZIN
    dim.SD1 = bits.ReadBit() != 0;          // 53 DIMSD1, DIMSD2
    dim.SD2 = bits.ReadBit() != 0;
    skip({dfRC, dfRC, dfRC, dfB, dfRC, dfRC, dfRC});  // 54 DIMTOLJ .. DIMALTTZ
    dim.Tad = bits.ReadRC();                // 55 DIMTAD
    skip({dfBS, dfBS});                     // 56 DIMUNIT, DIMAUNIT
    dim.Dec = bits.ReadBS();                // 57 DIMDEC
    skip({dfBS, dfBS, dfBS});               // 58 DIMTDEC, DIMALTU, DIMALTTD
    FHeaderHandles.DimTxtSty = H();         // 59 DIMTXSTY
  }
  dim.Scale = bits.ReadBD();                // 60 DIMSCALE, DIMASZ, DIMEXO
  dim.Asz = bits.ReadBD();
  dim.Exo = bits.ReadBD();
  skip({dfBD});                             // 61 DIMDLI
  dim.Exe = bits.ReadBD();                  // 62 DIMEXE
  skip({dfBD, dfBD, dfBD, dfBD});           // 63 DIMRND, DIMDLE, DIMTP, DIMTM
  if (r2007) {
    skip({dfBD, dfBD, dfBS});               // 64 R2007+ DIMFXL, DIMJOGANG, DIMTFILL
    (void)CMC();                            // 65 R2007+ DIMTFILLCLR
  }
  if (r2000) {
    skip({dfB, dfB});                       // 66 DIMTOL, DIMLIM
    dim.Tih = bits.ReadBit() != 0;          // 67 DIMTIH, DIMTOH, DIMSE1, DIMSE2
    dim.Toh = bits.ReadBit() != 0;
    dim.SE1 = bits.ReadBit() != 0;
    dim.SE2 = bits.ReadBit() != 0;
    dim.Tad = bits.ReadBS();                // 68 DIMTAD
    skip({dfBS, dfBS});                     // 69 DIMZIN, DIMAZIN
  }
  if (r2007) skip({dfBS});                  // 70 R2007+ DIMARCSYM
  dim.Txt = bits.ReadBD();                  // 71 DIMTXT, DIMCEN
  dim.Cen = bits.ReadBD();
  skip({dfBD});                             // 72 DIMTSZ
  dim.AltF = bits.ReadBD();                 // 73 DIMALTF, DIMLFAC
  dim.LFac = bits.ReadBD();
  skip({dfBD, dfBD});                       // 74 DIMTVP, DIMTFAC
  dim.Gap = bits.ReadBD();                  // 75 DIMGAP
  if (r13r14) {
    dim.Post = TV();                        // 76 DIMPOST, DIMAPOST
    dim.APost = TV();
    const UnicodeString blk = TV();         // 77 DIMBLK, DIMBLK1, DIMBLK2
    const UnicodeString blk1 = TV();
    const UnicodeString blk2 = TV();
    SetArrowByName(dim.Arrows, 0, blk, 0);
    SetArrowByName(dim.Arrows, 1, blk1, 255);
    SetArrowByName(dim.Arrows, 2, blk2, 255);
  }
  if (r2000) {
    skip({dfBD});                           // 78 DIMALTRND
    dim.Alt = bits.ReadBit() != 0;          // 79 DIMALT
    skip({dfBS});                           // 80 DIMALTD
    skip({dfB});                            // 81 DIMTOFL
    dim.Sah = bits.ReadBit() != 0;          // 82 DIMSAH, DIMTIX
    dim.Tix = bits.ReadBit();
    skip({dfB});                            // 83 DIMSOXD
  }
  dim.ClrD = CMC();                         // 84 DIMCLRD, DIMCLRE, DIMCLRT
  dim.ClrE = CMC();
  dim.ClrT = CMC();
  if (r2000) {
    skip({dfBS});                           // 85 DIMADEC
    dim.Dec = bits.ReadBS();                // 86 DIMDEC
    bits.SkipFields(Repeat<9>(dfBS));       // 87 DIMTDEC .. DIMJUST
    dim.SD1 = bits.ReadBit() != 0;          // 88 DIMSD1, DIMSD2
    dim.SD2 = bits.ReadBit() != 0;
    skip({dfBS, dfBS, dfBS, dfBS});         // 89 DIMTOLJ, DIMTZIN, DIMALTZ, DIMALTTZ
    skip({dfB, dfBS});                      // 90 DIMUPT, DIMATFIT
  }
  if (r2007) skip({dfB});                   // 91 R2007+ DIMFXLON
  if (v >= acR2010) {
    skip({dfB, dfBD});                      // R2010+ DIMTXTDIRECTION, DIMALTMZF, DIMALTMZS, DIMMZF, DIMMZS
    (void)TV();
    skip({dfBD});
    (void)TV();
  }
  if (r2000) {
    FHeaderHandles.DimTxtSty = H();         // 92 DIMTXSTY, DIMLDRBLK, DIMBLK, DIMBLK1, DIMBLK2
    FHeaderHandles.DimLdrBlk = H();
    FHeaderHandles.DimBlk = H();
    FHeaderHandles.DimBlk1 = H();
    FHeaderHandles.DimBlk2 = H();
  }
  if (r2007) {
    (void)H();                              // 93 R2007+ DIMLTYPE, DIMLTEX1, DIMLTEX2
    (void)H();
    (void)H();
  }
  if (r2000) {
    // 94 DIMLWD, DIMLWE: weight codes, as DXF gives them (hundredths of a millimetre, or -1, -2, -3).
    dim.LwD = LineWeightOfCode(bits.ReadBS());
    dim.LwE = LineWeightOfCode(bits.ReadBS());
  }
  FBlockRecords->FHandle = H();             // 95 BLOCK control
  FLayerControl = H();                      // 96 LAYER control, STYLE control
  FStyleControl = H();
  FLTypeControl = H();                      // 97 LTYPE control
  (void)H();                                // 98 VIEW, UCS, VPORT controls
  (void)H();
  (void)H();
  FAppIDControl = H();                      // 99 APPID control, DIMSTYLE control
  FDimStyleControl = H();
  if (v <= acR2000) (void)H();              // 100 R13 to R2000 viewport entity header control
  (void)H();                                // 101 ACAD_GROUP
  FMLStylesDict = H();                      // 102 ACAD_MLINESTYLE
  FNamedObjects = H();                      // 103 named objects dictionary
  if (r2000) {
    skip({dfBS, dfBS});                     // 104 TSTACKALIGN, TSTACKSIZE
    (void)TV();                             // 105 HYPERLINKBASE, STYLESHEET
    (void)TV();
    FLayoutsDict = H();                     // 106 layouts dictionary
    (void)H();                              // 107 plot settings, plot styles dictionaries
    (void)H();
  }
  if (r2004) {
    FMaterialDict = H();                    // 108 R2004+ materials, colors dictionaries
    FColors = H();
  }
  if (r2007) (void)H();                     // 109 R2007+ visual styles dictionary
  if (v >= acR2013) (void)H();              // 110 R2013
  if (r2000) {
    h.CELWeight = LineWeightByIndex(bits.ReadBL() & 0x1F);  // 111 FLAGS
    h.InsUnits = bits.ReadBS();             // 112 INSUNITS
    if (bits.ReadBS() == 3) (void)H();      // 113 CEPSNTYPE, CPSNID
    (void)TV();                             // 114 FINGERPRINTGUID, VERSIONGUID
    (void)TV();
  }
  if (r2004) {
    skip({dfRC, dfRC, dfRC, dfRC, dfRC, dfRC, dfBS, dfBS, dfRC, dfRC});  // 115 SORTENTS .. INTERSECTIONDISPLAY
    (void)TV();                             // 116 PROJECTNAME
  }
  const uint64_t paperRecord = H();         // 117 paper-space block record
  const uint64_t modelRecord = H();         // 118 model-space block record
  if (TkvDXFBlock* paper = PaperBlock()) paper->GetBlockRecord()->SetHandle(paperRecord);
  if (TkvDXFBlock* model = ModelBlock()) model->GetBlockRecord()->SetHandle(modelRecord);
  FLTByLayer = H();                         // 119 BYLAYER, BYBLOCK, CONTINUOUS
  FLTByBlock = H();
  FLTContinious = H();
}

void TdwgReader::CheckHeaderVariables()
{
  // The handles of the tables, dictionaries and spaces the model is built from are header variables: a file
  // that holds none cannot be built.
  if (!FHeaderVariablesRead)
    throw EdwgError(AsciiToUnicode(SdwgHeaderCorrupted) +
                    u": it locates no header variables (DWG section \"AcDb:Header\")");
  if (FObjMap.Count() < 0) return;
  // The records of the two spaces are the reader's own blocks' records under the handles the header gives: a handle
  // that names another object of the map would give that object's handle to a second one. Such a handle is damaged;
  // the block control's, when it names the record, takes its place (TdwgBlockControl).
  const std::pair<TkvDXFBlock*, const char16_t*> spaces[] = {{ModelBlock(), u"model"}, {PaperBlock(), u"paper"}};
  for (const auto& [space, name] : spaces) {
    TkvDXFEntity* record = space ? space->GetBlockRecord() : nullptr;
    const uint64_t handle = record ? record->GetHandle() : 0;
    if (handle == 0 || FObjMap.IndexOfHandle(handle) < 0 || MapTypeOf(handle) == DwgBlockRecordType) continue;
    FLoadWarnings.push_back(u"the header variables name the object with handle " + IntToHex(handle, 1) +
                            u" as the " + name + u" space's block record, which it is not: they are damaged, and "
                                                 u"the block table's entry was taken instead");
    record->SetHandle(0);
  }
  // The map is sorted by handle: its last entry holds the highest.
  const uint64_t highest = FObjMap.GetMapElement(FObjMap.Count()).Handle;
  if (FMaxHandle <= highest) {
    FLoadWarnings.push_back(u"the drawing's next handle (HANDSEED " + IntToHex(FMaxHandle, 1) +
                            u") is not above the handles of its objects (up to " + IntToHex(highest, 1) +
                            u"): it is damaged, and objects made for the drawing take handles from " +
                            IntToHex(highest + 1, 1) + u" on");
    FMaxHandle = highest;
  }
  // A handle the map lists more than once would go to several objects: the first entry keeps it, the others take
  // handles of their own above every other.
  const int renumbered = FObjMap.RenumberRepeatedHandles(FMaxHandle + 1);
  if (renumbered < 0)
    throw EdwgError(u"The file's object map lists handles again and reaches the highest handle there is (" +
                    IntToHex(FMaxHandle, 1) + u"): no handle is left for the objects listed again");
  if (renumbered > 0) {
    FLoadWarnings.push_back(u"the file's object map lists " + IntToStr(renumbered) +
                            (renumbered == 1 ? u" handle" : u" handles") +
                            u" again: it is damaged, and the objects listed again were given handles of their own, "
                            u"from " + IntToHex(FMaxHandle + 1, 1) + u" on");
    FMaxHandle += uint64_t(renumbered);
  }
  FConverter->SetMaxHandle(FMaxHandle);
}

int TdwgReader::MapTypeOf(uint64_t AHandle) const
{
  const int index = FObjMap.IndexOfHandle(AHandle);
  if (index < 0) return -1;
  TdwgObjectFrame frame;
  try {
    ReadObjectFrame(FObjMap.GetMapElement(index).Location, frame);
  } catch (const Exception&) {
    return -1;
  }
  return frame.Type;
}
