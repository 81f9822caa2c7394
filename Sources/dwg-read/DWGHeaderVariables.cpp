// TdwgReader: the header variables section. The whole variable list is walked in the order the file stores it; a
// subset goes into the document's header record and the reader's handles, every other variable a DXF header holds is
// kept under its DXF name and group code (the document's HeaderVariables), the rest is passed over. The numbers in
// the comments are the rows of the list: a version condition in a row's comment is the releases that store it.
//
// Before R2007 texts and handles follow the values in one stream; from R2007 the texts come from the string stream
// and the handles from the handle stream (HANDSEED is always in the main data). Every read is bounded by the
// section's data: a section shorter than its list ends in EdwgError.
//
// The section is framed: a start sentinel, its data size, the data, a CRC over the size and the data, an end
// sentinel. A frame that does not check out is a load warning, and the variables are read as stored: a damaged
// sentinel alone takes nothing from the values.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "document/DXFConv.h"
#include "dwg-read/DWGObject.h"
#include "dwg-read/DWGObjectTypes.h"
#include "entities/DXFConvMLines.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvHeaderFlags.h"
#include "foundation/kvFunctionText.h"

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
  FHeaderVariablesDamaged = !whole;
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
  // The variables the record does not hold are kept under their DXF names and group codes, in the file's order.
  TkvHeaderVariables& kept = document.HeaderVariablesRef();
  const auto keepInt = [&kept](std::u16string_view AName, int64_t AValue, int16_t ACode = 70) {
    kept.Set(AName, TkvHeaderValue::OfInteger(ACode, AValue));
  };
  const auto keepReal = [&kept](std::u16string_view AName, double AValue, int16_t ACode = 40) {
    kept.Set(AName, TkvHeaderValue::OfReal(ACode, AValue));
  };
  const auto keepPoint = [&kept](std::u16string_view AName, const TFPoint& APoint, bool A3D = true) {
    kept.Set(AName, TkvHeaderValue::OfPoint(10, APoint, A3D));
  };
  const auto keepText = [&kept](std::u16string_view AName, const UnicodeString& AText, int16_t ACode = 1) {
    kept.Set(AName, TkvHeaderValue::OfText(ACode, AText));
  };
  const auto bitsAs = [&](std::initializer_list<std::u16string_view> ANames) {
    for (std::u16string_view name : ANames) keepInt(name, bits.ReadBit());
  };
  const auto shortsAs = [&](std::initializer_list<std::u16string_view> ANames) {
    for (std::u16string_view name : ANames) keepInt(name, bits.ReadBS());
  };
  const auto realsAs = [&](std::initializer_list<std::u16string_view> ANames) {
    for (std::u16string_view name : ANames) keepReal(name, bits.ReadBD());
  };
  // A variable that names a table entry or object by handle: kept by the name it resolves to once the objects are
  // read (ApplyHeaderHandles); its place in the order is taken now.
  const auto keepName = [&](std::u16string_view AName, uint64_t AHandle, TClass AClass, int16_t ACode) {
    keepText(AName, UnicodeString(), ACode);
    FHeaderHandles.Names.push_back({UnicodeString(AName), AHandle, AClass});
  };
  // A Julian date or a time span (days and milliseconds) as DXF gives it: days and the fraction of a day.
  const auto keepDays = [&](std::u16string_view AName) {
    const double days = static_cast<int32_t>(bits.ReadBL());
    const double ms = static_cast<int32_t>(bits.ReadBL());
    keepReal(AName, days + ms / 86400000.0);
  };

  if (v >= acR2013) keepText(u"$REQUIREDVERSIONS", IntToStr(int64_t(bits.ReadBLL())), 160);  // 1 R2013
  skip({dfBD, dfBD, dfBD, dfBD});           // 2
  for (int i = 0; i < 4; ++i) (void)TV();   // 3
  skip({dfBL, dfBL});                       // 4
  if (r13r14) skip({dfBS});                 // 5 R13/R14
  if (v < acR2004) (void)H();               // 6 the current viewport's entity header
  // 7, 8, 9 (the bits of R13/R14 and R2004 stand among them).
  bitsAs({u"$DIMASO", u"$DIMSHO"});
  if (r13r14) skip({dfB});                  // DIMSAV
  bitsAs({u"$PLINEGEN", u"$ORTHOMODE", u"$REGENMODE", u"$FILLMODE", u"$QTEXTMODE", u"$PSLTSCALE", u"$LIMCHECK"});
  if (r13r14) bitsAs({u"$BLIPMODE"});
  if (r2004) skip({dfB});
  bitsAs({u"$USRTIMER", u"$SKPOLY", u"$ANGDIR", u"$SPLFRAME"});
  if (r13r14) bitsAs({u"$ATTREQ", u"$ATTDIA"});
  bitsAs({u"$MIRRTEXT", u"$WORLDVIEW"});
  if (r13r14) skip({dfB});                  // WIREFRAME
  const int tileMode = bits.ReadBit();      // 10 TILEMODE
  document.SetDefaultLayoutIndex(1 - tileMode);
  h.TileMode = (1 - tileMode) ^ 1;
  bitsAs({u"$PLIMCHECK", u"$VISRETAIN"});  // 11, 12 PLIMCHECK, VISRETAIN, (R13/R14) DELOBJ, DISPSILH, PELLIPSE
  if (r13r14) bitsAs({u"$DELOBJ"});
  bitsAs({u"$DISPSILH"});
  skip({dfB});
  shortsAs({u"$PROXYGRAPHICS"});            // 13
  if (r13r14) shortsAs({u"$DRAGMODE"});     // 14 R13/R14
  shortsAs({u"$TREEDEPTH", u"$LUNITS", u"$LUPREC", u"$AUNITS", u"$AUPREC"});  // 15
  if (r13r14) shortsAs({u"$OSMODE"});       // 16 R13/R14
  h.AttMode = AttributeModeOf(bits.ReadBS());  // 17 ATTMODE
  if (r13r14) shortsAs({u"$COORDS"});       // 18 R13/R14
  document.SetPointDisplayMode(bits.ReadBS());  // 19 PDMODE
  h.PointDisplayMode = document.GetPointDisplayMode();
  if (r13r14) shortsAs({u"$PICKSTYLE"});    // 20 R13/R14
  if (r2004) skip({dfBL, dfBL, dfBL});      // 21 R2004+
  shortsAs({u"$USERI1", u"$USERI2", u"$USERI3", u"$USERI4", u"$USERI5", u"$SPLINESEGS", u"$SURFU", u"$SURFV",
            u"$SURFTYPE", u"$SURFTAB1", u"$SURFTAB2", u"$SPLINETYPE", u"$SHADEDGE", u"$SHADEDIF", u"$UNITMODE",
            u"$MAXACTVP"});                 // 22
  FUnits = bits.ReadBS();                   // 23 ISOLINES
  shortsAs({u"$CMLJUST"});                  // 24 CMLJUST, TEXTQLTY
  skip({dfBS});
  document.SetLTScale(bits.ReadBD());       // 25 LTSCALE
  h.LTScale = document.GetLTScale();
  h.TextSize = bits.ReadBD();               // 26 TEXTSIZE
  realsAs({u"$TRACEWID", u"$SKETCHINC"});   // 27
  h.FilletRadius = bits.ReadBD();           // 28 FILLETRAD
  keepReal(u"$THICKNESS", bits.ReadBD());   // 29 THICKNESS, ANGBASE
  keepReal(u"$ANGBASE", bits.ReadBD() / kvDegToRad, 50);  // radians here, degrees in DXF
  h.PointDisplaySize = bits.ReadBD();       // 30 PDSIZE
  realsAs({u"$PLINEWID", u"$USERR1", u"$USERR2", u"$USERR3", u"$USERR4", u"$USERR5", u"$CHAMFERA", u"$CHAMFERB",
           u"$CHAMFERC", u"$CHAMFERD"});    // 31 PLINEWID .. CHAMFERD, FACETRES, CMLSCALE
  skip({dfBD});
  realsAs({u"$CMLSCALE"});
  h.CELTScale = bits.ReadBD();              // 32 CELTSCALE
  keepText(u"$MENU", TV());                 // 33 MENUNAME
  keepDays(u"$TDCREATE");                   // 34 TDCREATE, TDUPDATE, (R2004+ three more), TDINDWG, TDUSRTIMER
  keepDays(u"$TDUPDATE");
  if (r2004) skip({dfBL, dfBL, dfBL});      // 35 R2004+
  keepDays(u"$TDINDWG");
  keepDays(u"$TDUSRTIMER");
  h.CEColor = CMC();                        // 36 CECOLOR
  FMaxHandle = bits.ReadHandle(0).Handle;   // 37 HANDSEED, from the main data
  document.SetMaxHandle(FMaxHandle);
  FHeaderHandles.CLayer = H();              // 38 CLAYER
  FHeaderHandles.TextStyle = H();           // 39 TEXTSTYLE
  FHeaderHandles.CELType = H();             // 40 CELTYPE
  if (r2007) kept.Set(u"$CMATERIAL", TkvHeaderValue::OfHandle(347, H()));  // 41 R2007+ CMATERIAL
  FHeaderHandles.DimStyle = H();            // 42 DIMSTYLE
  FHeaderHandles.CMLStyle = H();            // 43 CMLSTYLE
  keepName(u"$CMLSTYLE", FHeaderHandles.CMLStyle, TkvMLineStyle::StaticClass(), 2);
  if (r2000) realsAs({u"$PSVPSCALE"});      // 44 R2000+ PSVPSCALE

  // 45, 46: the paper-space block, kept as the P variables, then the model-space block, which the record holds.
  // The UCS names a space gives name entries of the UCS table, which the model does not hold: kept where the handle
  // is null (no name).
  TFRect extents;
  for (const bool paper : {true, false}) {
    const auto name = [paper](std::u16string_view AName) {
      return UnicodeString(paper ? u"$P" : u"$") + UnicodeString(AName.substr(1));
    };
    const TFPoint insBase = bits.Read3BD();
    const TFPoint extMin = bits.Read3BD();
    const TFPoint extMax = bits.Read3BD();
    if (paper) {
      keepPoint(u"$PINSBASE", insBase);
      keepPoint(u"$PEXTMIN", extMin);
      keepPoint(u"$PEXTMAX", extMax);
    } else {
      extents = {extMin.X, extMin.Y, extMin.Z, extMax.X, extMax.Y, extMax.Z};
      h.InsBase = insBase;
      h.ExtMim = extMin;
      h.ExtMax = extMax;
    }
    keepPoint(name(u"$LIMMIN"), bits.Read2RDPoint(), false);
    keepPoint(name(u"$LIMMAX"), bits.Read2RDPoint(), false);
    keepReal(name(u"$ELEVATION"), bits.ReadBD());
    const TFPoint ucsOrg = bits.Read3BD(), ucsX = bits.Read3BD(), ucsY = bits.Read3BD();
    if (paper) {
      keepPoint(u"$PUCSORG", ucsOrg);
      keepPoint(u"$PUCSXDIR", ucsX);
      keepPoint(u"$PUCSYDIR", ucsY);
    } else {
      h.UCSORG = ucsOrg;
      h.UCSXDir = ucsX;
      h.UCSYDir = ucsY;
    }
    const auto ucs = [&](std::u16string_view AName) { keepName(name(AName), H(), nullptr, 2); };
    ucs(u"$UCSNAME");
    if (r2000) {
      ucs(u"$UCSORTHOREF");
      keepInt(name(u"$UCSORTHOVIEW"), bits.ReadBS());
      ucs(u"$UCSBASE");
      for (std::u16string_view side : {u"$UCSORGTOP", u"$UCSORGBOTTOM", u"$UCSORGLEFT", u"$UCSORGRIGHT",
                                       u"$UCSORGFRONT", u"$UCSORGBACK"})
        keepPoint(name(side), bits.Read3BD());
    }
  }
  document.SetExtents(extents);

  if (r2000) {                              // 47 R2000+ DIMPOST, DIMAPOST
    dim.Post = TV();
    dim.APost = TV();
  }
  if (r13r14) {
    bitsAs({u"$DIMTOL", u"$DIMLIM"});       // 48 DIMTOL, DIMLIM
    dim.Tih = bits.ReadBit() != 0;          // 49 DIMTIH, DIMTOH, DIMSE1, DIMSE2, DIMALT
    dim.Toh = bits.ReadBit() != 0;
    dim.SE1 = bits.ReadBit() != 0;
    dim.SE2 = bits.ReadBit() != 0;
    dim.Alt = bits.ReadBit() != 0;
    bitsAs({u"$DIMTOFL"});                  // 50 DIMTOFL
    dim.Sah = bits.ReadBit() != 0;          // 51 DIMSAH, DIMTIX
    dim.Tix = bits.ReadBit();
    bitsAs({u"$DIMSOXD"});                  // 52 DIMSOXD, DIMALTD, DIMZIN
    keepInt(u"$DIMALTD", bits.ReadRC());
    keepInt(u"$DIMZIN", bits.ReadRC());
    dim.SD1 = bits.ReadBit() != 0;          // 53 DIMSD1, DIMSD2
    dim.SD2 = bits.ReadBit() != 0;
    keepInt(u"$DIMTOLJ", bits.ReadRC());    // 54 DIMTOLJ .. DIMALTTZ
    keepInt(u"$DIMJUST", bits.ReadRC());
    keepInt(u"$DIMFIT", bits.ReadRC());
    bitsAs({u"$DIMUPT"});
    keepInt(u"$DIMTZIN", bits.ReadRC());
    keepInt(u"$DIMALTZ", bits.ReadRC());
    keepInt(u"$DIMALTTZ", bits.ReadRC());
    dim.Tad = bits.ReadRC();                // 55 DIMTAD
    shortsAs({u"$DIMUNIT", u"$DIMAUNIT"});  // 56
    dim.Dec = bits.ReadBS();                // 57 DIMDEC
    shortsAs({u"$DIMTDEC", u"$DIMALTU", u"$DIMALTTD"});  // 58
    FHeaderHandles.DimTxtSty = H();         // 59 DIMTXSTY
  }
  dim.Scale = bits.ReadBD();                // 60 DIMSCALE, DIMASZ, DIMEXO
  dim.Asz = bits.ReadBD();
  dim.Exo = bits.ReadBD();
  realsAs({u"$DIMDLI"});                    // 61 DIMDLI
  dim.Exe = bits.ReadBD();                  // 62 DIMEXE
  realsAs({u"$DIMRND", u"$DIMDLE", u"$DIMTP", u"$DIMTM"});  // 63
  if (r2007) {
    realsAs({u"$DIMFXL", u"$DIMJOGANG"});   // 64 R2007+ DIMFXL, DIMJOGANG, DIMTFILL
    shortsAs({u"$DIMTFILL"});
    keepInt(u"$DIMTFILLCLR", ColorCADToACI(CMC()));  // 65 R2007+ DIMTFILLCLR
  }
  if (r2000) {
    bitsAs({u"$DIMTOL", u"$DIMLIM"});       // 66 DIMTOL, DIMLIM
    dim.Tih = bits.ReadBit() != 0;          // 67 DIMTIH, DIMTOH, DIMSE1, DIMSE2
    dim.Toh = bits.ReadBit() != 0;
    dim.SE1 = bits.ReadBit() != 0;
    dim.SE2 = bits.ReadBit() != 0;
    dim.Tad = bits.ReadBS();                // 68 DIMTAD
    shortsAs({u"$DIMZIN", u"$DIMAZIN"});    // 69
  }
  if (r2007) shortsAs({u"$DIMARCSYM"});     // 70 R2007+
  dim.Txt = bits.ReadBD();                  // 71 DIMTXT, DIMCEN
  dim.Cen = bits.ReadBD();
  realsAs({u"$DIMTSZ"});                    // 72
  dim.AltF = bits.ReadBD();                 // 73 DIMALTF, DIMLFAC
  dim.LFac = bits.ReadBD();
  realsAs({u"$DIMTVP", u"$DIMTFAC"});       // 74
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
    realsAs({u"$DIMALTRND"});               // 78
    dim.Alt = bits.ReadBit() != 0;          // 79 DIMALT
    shortsAs({u"$DIMALTD"});                // 80
    bitsAs({u"$DIMTOFL"});                  // 81
    dim.Sah = bits.ReadBit() != 0;          // 82 DIMSAH, DIMTIX
    dim.Tix = bits.ReadBit();
    bitsAs({u"$DIMSOXD"});                  // 83
  }
  dim.ClrD = CMC();                         // 84 DIMCLRD, DIMCLRE, DIMCLRT
  dim.ClrE = CMC();
  dim.ClrT = CMC();
  if (r2000) {
    shortsAs({u"$DIMADEC"});                // 85
    dim.Dec = bits.ReadBS();                // 86 DIMDEC
    shortsAs({u"$DIMTDEC", u"$DIMALTU", u"$DIMALTTD", u"$DIMAUNIT", u"$DIMFRAC", u"$DIMLUNIT", u"$DIMDSEP",
              u"$DIMTMOVE", u"$DIMJUST"});  // 87
    dim.SD1 = bits.ReadBit() != 0;          // 88 DIMSD1, DIMSD2
    dim.SD2 = bits.ReadBit() != 0;
    shortsAs({u"$DIMTOLJ", u"$DIMTZIN", u"$DIMALTZ", u"$DIMALTTZ"});  // 89
    bitsAs({u"$DIMUPT"});                   // 90 DIMUPT, DIMATFIT
    shortsAs({u"$DIMATFIT"});
  }
  if (r2007) bitsAs({u"$DIMFXLON"});        // 91 R2007+
  if (v >= acR2010) {
    // R2010+ DIMTXTDIRECTION; DIMALTMZF, DIMALTMZS, DIMMZF, DIMMZS, which no DXF header of these versions holds.
    bitsAs({u"$DIMTXTDIRECTION"});
    skip({dfBD});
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
  if (r2007)                                // 93 R2007+ DIMLTYPE, DIMLTEX1, DIMLTEX2
    for (std::u16string_view name : {u"$DIMLTYPE", u"$DIMLTEX1", u"$DIMLTEX2"})
      keepName(name, H(), TkvDXFLineType::StaticClass(), 6);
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
    keepText(u"$HYPERLINKBASE", TV());      // 105 HYPERLINKBASE, STYLESHEET
    keepText(u"$STYLESHEET", TV());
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
    // 111 FLAGS: the current line weight, end caps, joins, and the switches of line-weight display, in-place
    // editing, extended names, named plot styles and OLE start-up.
    ApplyHeaderFlagsWord(static_cast<uint32_t>(bits.ReadBL()), h, kept);
    h.InsUnits = bits.ReadBS();             // 112 INSUNITS
    const int plotStyleType = bits.ReadBS();  // 113 CEPSNTYPE, CPSNID
    keepInt(u"$CEPSNTYPE", plotStyleType, 380);
    if (plotStyleType == 3) (void)H();
    keepText(u"$FINGERPRINTGUID", TV(), 2);  // 114 FINGERPRINTGUID, VERSIONGUID
    keepText(u"$VERSIONGUID", TV(), 2);
  }
  if (r2004) {
    // 115 SORTENTS .. INTERSECTIONDISPLAY, 116 PROJECTNAME
    for (std::u16string_view name : {u"$SORTENTS", u"$INDEXCTL", u"$HIDETEXT", u"$XCLIPFRAME", u"$DIMASSOC",
                                     u"$HALOGAP"})
      keepInt(name, bits.ReadRC(), 280);
    shortsAs({u"$OBSCOLOR", u"$INTERSECTIONCOLOR"});
    keepInt(u"$OBSLTYPE", bits.ReadRC(), 280);
    keepInt(u"$INTERSECTIONDISPLAY", bits.ReadRC(), 280);
    keepText(u"$PROJECTNAME", TV());
  }
  const uint64_t paperRecord = H();         // 117 paper-space block record
  const uint64_t modelRecord = H();         // 118 model-space block record
  if (TkvDXFBlock* paper = PaperBlock()) paper->GetBlockRecord()->SetHandle(paperRecord);
  if (TkvDXFBlock* model = ModelBlock()) model->GetBlockRecord()->SetHandle(modelRecord);
  FLTByLayer = H();                         // 119 BYLAYER, BYBLOCK, CONTINUOUS
  FLTByBlock = H();
  FLTContinious = H();
  if (r2007) ReadLaterHeaderVariables(bits, *handles);
}

void TdwgReader::ReadLaterHeaderVariables(TdwgBitStream& ABits, TdwgBitStream& AHandles)
{
  // The variables R2007 added after the line types. Nothing of the model depends on them: a header whose data end
  // with the line types holds none of them; one that ends among them (or holds them in another form) keeps those
  // read, with a warning.
  TdwgBitStream& bits = ABits;
  if (bits.Position() + 8 > bits.Limit()) return;
  TkvHeaderVariables& kept = FConverter->HeaderVariablesRef();
  TkvHeaderVariables later;
  const auto real = [&](std::u16string_view AName) { later.Set(AName, TkvHeaderValue::OfReal(40, bits.ReadBD())); };
  const auto byte = [&](std::u16string_view AName) {
    later.Set(AName, TkvHeaderValue::OfInteger(280, bits.ReadRC()));
  };
  try {
    later.Set(u"$CAMERADISPLAY", TkvHeaderValue::OfInteger(290, bits.ReadBit()));
    bits.SkipFields(std::array<uint8_t, 3>{dfBL, dfBL, dfBD});
    for (std::u16string_view name : {u"$STEPSPERSEC", u"$STEPSIZE", u"$3DDWFPREC", u"$LENSLENGTH", u"$CAMERAHEIGHT"})
      real(name);
    byte(u"$SOLIDHIST");
    byte(u"$SHOWHIST");
    for (std::u16string_view name : {u"$PSOLWIDTH", u"$PSOLHEIGHT", u"$LOFTANG1", u"$LOFTANG2", u"$LOFTMAG1",
                                     u"$LOFTMAG2"})
      real(name);
    later.Set(u"$LOFTPARAM", TkvHeaderValue::OfInteger(70, bits.ReadBS()));
    byte(u"$LOFTNORMALS");
    for (std::u16string_view name : {u"$LATITUDE", u"$LONGITUDE", u"$NORTHDIRECTION"}) real(name);
    later.Set(u"$TIMEZONE", TkvHeaderValue::OfInteger(70, static_cast<int32_t>(bits.ReadBL())));
    for (std::u16string_view name : {u"$LIGHTGLYPHDISPLAY", u"$TILEMODELIGHTSYNCH", u"$DWFFRAME", u"$DGNFRAME"})
      byte(name);
    later.Set(u"$REALWORLDSCALE", TkvHeaderValue::OfInteger(290, bits.ReadBit()));
    later.Set(u"$INTERFERECOLOR", TkvHeaderValue::OfInteger(62, ColorCADToACI(ReadCMC(bits, StringReader()))));
    // The visual styles of interference and dragging, which the model does not hold.
    for (int i = 0; i < 3; ++i) (void)AHandles.ReadHandle(0);
    byte(u"$CSHADOW");
    later.Set(u"$SHADOWPLANELOCATION", TkvHeaderValue::OfReal(40, bits.ReadBD()));
  } catch (const EdwgError&) {
    FLoadWarnings.push_back(u"DWG section \"AcDb:Header\" ends before the header variables of R2007 and later "
                            u"that follow the line types: those read were kept");
  }
  for (const TkvHeaderVariable& variable : later.Items()) kept.Set(variable.Name) = variable;
}

void TdwgReader::CheckHeaderVariables()
{
  // The handles of the tables, dictionaries and spaces the model is built from are header variables: a file
  // that holds none cannot be built.
  if (!FHeaderVariablesRead)
    throw EdwgError(AsciiToUnicode(SdwgHeaderCorrupted) +
                    u": it locates no header variables (DWG section \"AcDb:Header\")");
  if (FObjMap.Count() < 0) return;
  TakeRecordsOwnHandles();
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

void TdwgReader::TakeRecordsOwnHandles()
{
  if (!FObjectMapDamaged) return;
  // The map gives each handle as the step from the one before it in its chunk: one damaged step moves every handle
  // after it. Each record holds its own handle, and a damaged map places no record by it: where a record's own
  // handle differs from the one the map gives it, and no other record claims that handle, the record's is taken.
  const int count = FObjMap.Count() + 1;
  // A handle of a record lies below the drawing's next handle (or, where that is damaged, no higher than the map's
  // highest): a damaged record may give any.
  const uint64_t highest = std::max(FMaxHandle > 0 ? FMaxHandle - 1 : 0, FObjMap.GetMapElement(count - 1).Handle);
  std::vector<uint64_t> own(size_t(count), 0);
  std::unordered_map<uint64_t, int> claims;
  for (int i = 0; i < count; ++i) {
    TdwgObjectFrame frame;
    try {
      ReadObjectFrame(FObjMap.GetMapElement(i).Location, frame);
      TdwgBitStream bits(FData, frame.End, frame.Cursor, FVersion);
      if (FVersion == acR2000 || FVersion == acR2004) (void)bits.ReadRL();
      own[size_t(i)] = bits.ReadHandle(0).Handle;
    } catch (const Exception&) {
      continue;
    }
    if (own[size_t(i)] > highest) own[size_t(i)] = 0;
    if (own[size_t(i)] != 0) ++claims[own[size_t(i)]];
  }
  std::vector<TdwgMapElementList> elements;
  elements.reserve(size_t(count));
  UnicodeString first;
  int taken = 0;
  for (int i = 0; i < count; ++i) {
    TdwgMapElementList element = FObjMap.GetMapElement(i);
    const uint64_t handle = own[size_t(i)];
    if (handle != 0 && handle != element.Handle && claims[handle] == 1) {
      if (++taken <= DwgCRCFailuresNamed)
        first += (first.empty() ? u"" : u", ") + IntToHex(element.Handle, 1) + u" as " + IntToHex(handle, 1);
      element.Handle = handle;
    }
    elements.push_back(element);
  }
  if (taken == 0) return;
  FObjMap.Clear();
  for (const TdwgMapElementList& element : elements) FObjMap.AddDwgElement(element.Handle, element.Location, nullptr);
  FObjMap.Sort();
  FLoadWarnings.push_back(u"the file's object map gives " + IntToStr(taken) + (taken == 1 ? u" record" : u" records") +
                          u" a handle other than the record's own: it is damaged, and the records' own handles were "
                          u"taken (" + first + (taken > DwgCRCFailuresNamed ? u" and " +
                          IntToStr(taken - DwgCRCFailuresNamed) + u" more" : UnicodeString()) + u")");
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
