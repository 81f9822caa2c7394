// The CGM element table and the element loop.
//
// Every element is known by its class and id (binary encoding) or its keyword (clear text); both map onto one
// element number through the one table of 173 rows (row r is element number r - 1: -1 the unknown element, 0 the
// no-op). The two indexes over the table are built once, thread-safely, on first use.
//
// TkvCGMProcessor runs the element loop over a decoder and handles the elements that only change the metafile
// state. The elements that draw or that shape the picture (picture, figure and clip structure, primitives, texts,
// cell and tile arrays, seismic traces) and FONT LIST are handed to virtual operations that do nothing here: the
// CGM picture overrides them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "formats/CGMReader.h"

class TkvDXFConverter;

// Element numbers, in the table's order.
enum TkvCgmElement : int {
  elmUnknown = -1,
  elmNoOp,
  // Class 0, delimiters.
  elmBEGMF, elmENDMF, elmBEGPIC, elmBEGPICBODY, elmENDPIC, elmBEGSEG, elmENDSEG, elmBEGFIGURE, elmENDFIGURE,
  elmBEGPROTREGION, elmENDPROTREGION, elmBEGCOMPOLINE, elmENDCOMPOLINE, elmBEGCOMPOTEXTPATH, elmENDCOMPOTEXTPATH,
  elmBEGTILEARRAY, elmENDTILEARRAY, elmBEGAPS, elmBEGAPSBODY, elmENDAPS,
  // Class 1, metafile descriptor.
  elmMFVERSION, elmMFDESC, elmVDCTYPE, elmINTEGERPREC, elmREALPREC, elmINDEXPREC, elmCOLRPREC, elmCOLRINDEXPREC,
  elmMAXCOLRINDEX, elmCOLRVALUEEXT, elmMFELEMLIST, elmBEGMFDEFAULTS, elmFONTLIST, elmCHARSETLIST, elmCHARCODING,
  elmNAMEPREC, elmMAXVDCEXT, elmSEGPRIEXT, elmCOLRMODEL, elmCOLRCALIB, elmFONTPROP, elmGLYPHMAP, elmSYMBOLLIBLIST,
  elmPICDIR,
  // Class 2, picture descriptor.
  elmSCALEMODE, elmCOLRMODE, elmLINEWIDTHMODE, elmMARKERSIZEMODE, elmEDGEWIDTHMODE, elmVDCEXT, elmBACKCOLR, elmDEVVP,
  elmDEVVPMODE, elmDEVVPMAP, elmLINEREP, elmMARKERREP, elmTEXTREP, elmFILLREP, elmEDGEREP, elmINTSTYLEMODE,
  elmLINEEDGETYPEDEF, elmHATCHSTYLEDEF, elmGEOPATDEF, elmAPSDIR,
  // Class 3, control.
  elmVDCINTEGERPREC, elmVDCREALPREC, elmAUXCOLR, elmTRANSPARENCY, elmCLIPRECT, elmCLIP, elmLINECLIPMODE,
  elmMARKERCLIPMODE, elmEDGECLIPMODE, elmNEWREGION, elmSAVEPRIMCONT, elmRESPRIMCONT, elmPROTREGION,
  elmGENTEXTPATHMODE, elmMITRELIMIT, elmTRANSPCELLCOLR,
  // Class 4, graphical primitives.
  elmLINE, elmDISJTLINE, elmMARKER, elmTEXT, elmRESTRTEXT, elmAPNDTEXT, elmPOLYGON, elmPOLYGONSET, elmCELLARRAY,
  elmGDP, elmRECT, elmCIRCLE, elmARC3PT, elmARC3PTCLOSE, elmARCCTR, elmARCCTRCLOSE, elmELLIPSE, elmELLIPARC,
  elmELLIPARCCLOSE, elmARCCTRREV, elmCONNEDGE, elmHYPERBARC, elmPARABARC, elmNUB, elmNURB, elmPOLYBEZIER, elmSYMBOL,
  elmBITONALTILE, elmTILE,
  // Class 5, attributes.
  elmLINEINDEX, elmLINETYPE, elmLINEWIDTH, elmLINECOLR, elmMARKERINDEX, elmMARKERTYPE, elmMARKERSIZE, elmMARKERCOLR,
  elmTEXTINDEX, elmTEXTFONTINDEX, elmTEXTPREC, elmCHAREXPAN, elmCHARSPACE, elmTEXTCOLR, elmCHARHEIGHT, elmCHARORI,
  elmTEXTPATH, elmTEXTALIGN, elmCHARSETINDEX, elmALTCHARSETINDEX, elmFILLINDEX, elmINTSTYLE, elmFILLCOLR,
  elmHATCHINDEX, elmPATINDEX, elmEDGEINDEX, elmEDGETYPE, elmEDGEWIDTH, elmEDGECOLR, elmEDGEVIS, elmFILLREFPT,
  elmPATTABLE, elmPATSIZE, elmCOLRTABLE, elmASF, elmPICKID, elmLINECAP, elmLINEJOIN, elmLINETYPECONT,
  elmLINETYPEINITOFFSET, elmTEXTSCORETYPE, elmRESTRTEXTTYPE, elmINTERPINT, elmEDGECAP, elmEDGEJOIN, elmEDGETYPECONT,
  elmEDGETYPEINITOFFSET, elmSYMBOLLIBINDEX, elmSYMBOLCOLR, elmSYMBOLSIZE, elmSYMBOLORI,
  // Classes 6 to 9: escape, external, segments, application structures.
  elmESCAPE, elmMESSAGE, elmAPPLDATA, elmCOPYSEG, elmINHFILTER, elmCLIPINH, elmSEGTRAN, elmSEGHIGHL, elmSEGDISPPRI,
  elmSEGPICKPRI, elmAPSATTR,
  elmLast = elmAPSATTR
};

// One row of the element table.
struct TkvCgmElementRow {
  uint8_t Class;
  uint8_t Id;
  const char* Keyword;
  // The element's name in words.
  const char* Name;
};

constexpr int kvCgmElementRows = 173;
// The row of an element number (-1 to elmLast); the unknown element's row for any other number.
const TkvCgmElementRow& CgmElementRow(int AElement);

// The element number of a binary element (key: class + 256 * id), -1 when there is none.
int FindElementByCode(uint16_t AKey);
// The element number of a clear-text keyword in any letter case, -1 when there is none.
int FindElementByKeyword(std::string_view AKeyword);

// Line types defined by a metafile are named "CGM " and: 1 "SOLID", 2 "ISO dash", 3 "ISO dot", 4 "ISO dash dot",
// 5 "ISO dash double-dot", a negative index n "Line Type " and -n; any other index names "CONTINUOUS".
UnicodeString CgmLineTypeName(int AIndex);
// 1 "HORIZONTAL" to 6 "HORIZONTAL/VERTICAL SLOPE CROSS", a negative index n "Hatch Style " and -n, else "HATCH".
UnicodeString CgmHatchStyleName(int AIndex);

// How deep BEGIN METAFILE DEFAULTS REPLACEMENT may nest; one nested deeper raises ECGMError.
constexpr int kvCgmMaxDefaultsDepth = 4;
// Colour tables hold at most this many entries beyond the maximum colour index's reach (see COLRTABLE).
constexpr int kvCgmMaxColourTable = 65536;

class TkvCGMProcessor {
public:
  // AConverter: the document line types go to (none: LINE AND EDGE TYPE DEFINITION only reads).
  explicit TkvCGMProcessor(TkvDXFConverter* AConverter = nullptr);
  virtual ~TkvCGMProcessor();
  TkvCGMProcessor(const TkvCGMProcessor&) = delete;
  TkvCGMProcessor& operator=(const TkvCGMProcessor&) = delete;

  // The decoder the loop reads (owned).
  void SetReader(std::unique_ptr<TkvCGMReader> AReader) { FReader = std::move(AReader); }
  TkvCGMReader* Reader() const { return FReader.get(); }
  TkvDXFConverter* Converter() const { return FConverter; }

  // The element loop: while two bytes are left and the loading is not stopped, reads an element header and handles
  // the element; then AfterElements.
  void ProcessElements();
  // Ends the loop before its next element.
  void StopLoading() { FStopLoading = true; }
  bool IsStopLoading() const { return FStopLoading; }

  const UnicodeString& FileName() const { return FMetaFileName; }
  int32_t MetafileVersion() const { return FMetafileVersion; }
  const UnicodeString& ProfileId() const { return FProfileId; }
  TkvCgmElementsList MetafileElementListSet() const { return FMetafileElementListSet; }
  // The element being handled.
  int IndexFunction() const { return FIndexFunction; }
  const std::vector<std::unique_ptr<TcgmHatchStyle>>& HatchStyles() const { return FHatchStyles; }
  // The hatch style defined with that index, nil when none is.
  TcgmHatchStyle* HatchStyleByIndex(int32_t AIndex) const;

protected:
  // Handles one element (the state elements here, the others through the operations below).
  virtual void DoElement(int AElement);
  // Picture, figure and clip structure, primitives, texts, raster and seismic elements: nothing here.
  virtual void DoPictureElement(int AElement);
  // The font names of FONT LIST: nothing here.
  virtual void DoFontList(const std::vector<UnicodeString>& ANames);
  // Before each element.
  virtual void ReportProgress() {}
  // After the loop (a text waiting for its last piece is finished there).
  virtual void AfterElements() {}

private:
  void DoMetafileDescription();
  void DoDefaultsReplacement();
  void DoLineEdgeTypeDefinition();
  void DoHatchStyleDefinition();
  void DoColourTable();
  void DoLineCap();
  void DoLineJoin();

  TkvDXFConverter* FConverter;
  std::unique_ptr<TkvCGMReader> FReader;
  std::vector<std::unique_ptr<TcgmHatchStyle>> FHatchStyles;
  int FIndexFunction = elmUnknown;
  TkvCgmElementsList FMetafileElementListSet = elDrawing;
  UnicodeString FMetaFileName;
  int32_t FMetafileVersion = 0;
  UnicodeString FProfileId;
  bool FStopLoading = false;
  int FDefaultsDepth = 0;
};
