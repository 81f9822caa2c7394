// CGM files in the binary and the clear-text encoding: the element loop with the handlers of the metafile state
// (line types go to a document), the parameters of the picture's elements read as the picture reads them, and cell
// arrays and tiles decoded by the tile decompressor through the decoder.
//
// The input is one byte of flags followed by the file: bit 0 the clear-text decoder (else the binary one), bit 1 a
// document for the line types the file defines.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "document/DXFConvDocument.h"
#include "formats/CGMElements.h"
#include "formats/CGMReader.h"
#include "formats/kvDecompress.h"
#include "support/CGMWriter.h"
#include "support/G4Strip.h"

namespace {

// Bitmaps of a fuzzed cell array or tile array stay small, so that an input runs fast.
constexpr int64_t kMaxPixels = int64_t{1} << 18;

// Stands in for the real picture: the base class runs the element loop, and this override takes
// the parameters of picture elements from the reader and mostly drops the values. What is
// exercised is the reading itself, plus the decompressor for cell arrays and tiles. The one state
// kept between elements is the open tile array.
class FuzzProcessor : public TkvCGMProcessor {
public:
  using TkvCGMProcessor::TkvCGMProcessor;

protected:
  void DoPictureElement(int AElement) override
  {
    TkvCGMReader& reader = *Reader();
    // Each case must read its parameters in the order the file stores them, since every read moves
    // the reader on. Elements not listed here read nothing.
    switch (AElement) {
      case elmBEGPIC:
        reader.ReadSF();
        break;
      // These elements carry a point list of no stated length, so the end of the element's data
      // ends the loop, and an empty list reads nothing.
      case elmLINE:
      case elmDISJTLINE:
      case elmMARKER:
      case elmPOLYGON:
        while (!reader.IsTagEOF()) reader.ReadP();
        break;
      case elmPOLYBEZIER:
        reader.ReadIX();
        while (!reader.IsTagEOF()) reader.ReadP();
        break;
      // The end is tested before each point and flag pair, not between the two, so data cut after
      // a point still leads to a visibility read at its end.
      case elmPOLYGONSET:
        while (!reader.IsTagEOF()) {
          reader.ReadP();
          reader.ReadVisibility();
        }
        break;
      case elmRECT:
      case elmCLIPRECT:
        reader.ReadP();
        reader.ReadP();
        break;
      case elmCLIP:
        reader.ReadE();
        break;
      case elmCIRCLE:
        reader.ReadP();
        reader.ReadVDC();
        break;
      // Three points are common to the group. The elliptical arcs read two more, five in all, and
      // the closed forms end with the close type, which has to be read last.
      case elmARC3PT:
      case elmARC3PTCLOSE:
      case elmELLIPSE:
      case elmELLIPARC:
      case elmELLIPARCCLOSE:
        for (int i = 0; i < 3; ++i) reader.ReadP();
        if (AElement == elmELLIPARC || AElement == elmELLIPARCCLOSE) {
          reader.ReadP();
          reader.ReadP();
        }
        if (AElement == elmARC3PTCLOSE || AElement == elmELLIPARCCLOSE) reader.ReadCloseSpec();
        break;
      case elmARCCTR:
      case elmARCCTRCLOSE:
        for (int i = 0; i < 3; ++i) reader.ReadP();
        reader.ReadVDC();
        if (AElement == elmARCCTRCLOSE) reader.ReadCloseSpec();
        break;
      // Restricted text is plain text with two extra lengths in front, so it reads those and falls
      // through to share the rest.
      case elmRESTRTEXT:
        reader.ReadVDC();
        reader.ReadVDC();
        [[fallthrough]];
      case elmTEXT:
        reader.ReadP();
        reader.ReadTextPiece();
        reader.ReadSF();
        break;
      case elmAPNDTEXT:
        reader.ReadE();
        reader.ReadSF();
        break;
      case elmCELLARRAY:
        CellArray(reader);
        break;
      case elmBEGTILEARRAY:
        BeginTileArray(reader);
        break;
      case elmBITONALTILE:
      case elmTILE:
        Tile(reader, AElement == elmBITONALTILE);
        break;
      case elmENDTILEARRAY:
        FTiles.reset();
        break;
      default:
        break;
    }
  }

private:
  void CellArray(TkvCGMReader& AReader)
  {
    // The colour state is saved before the array's own precision is read and restored at the end,
    // also when the size test skips the decoding, so that a local precision does not carry over to
    // later elements.
    AReader.SaveColorParams();
    for (int i = 0; i < 3; ++i) AReader.ReadP();
    const int32_t nx = AReader.ReadI();
    const int32_t ny = AReader.ReadI();
    // The product is taken in 64 bits because two large 32-bit counts would overflow an int. A 512
    // by 512 array has 262144 cells and just passes; 513 by 512 is skipped.
    if (nx > 0 && ny > 0 && int64_t{nx} * ny <= kMaxPixels) {
      AReader.ReadCO_Precision();
      AReader.SetRangeColourByPrecision();
      const int32_t mode = AReader.ReadRepresentationMode();
      TkvDecompressor decompressor;
      // The decompressor calls back into the reader for colours and alignment. The lambdas hold
      // the reader by reference, which is sound because the decompressor is a local that dies
      // before the reader does.
      decompressor.SetProcReadColor([&AReader] { return AReader.ReadColor(); });
      decompressor.SetProcReadAlignBytes([&AReader] { AReader.AlignBytes(); });
      decompressor.SetNumberOfCells({nx, ny});
      // Mode 0 selects run-length decoding; any other value the file gives is decoded as plain
      // cells.
      decompressor.SetCompression(mode == 0 ? ctRLE : ctUncompressed);
      if (decompressor.BeforeDecompress(gfx::pf24bit)) decompressor.Execute({0, 0}, AReader, false);
    }
    AReader.RestoreColorParams();
  }

  void BeginTileArray(TkvCGMReader& AReader)
  {
    // The old array goes first, so that a new one refused below leaves no decompressor behind and
    // the tiles that follow are ignored instead of landing in the earlier array.
    FTiles.reset();
    AReader.ReadP();
    AReader.ReadDirection();
    const int32_t tilesX = AReader.ReadI(), tilesY = AReader.ReadI();
    const int32_t cellsX = AReader.ReadI(), cellsY = AReader.ReadI();
    if (tilesX <= 0 || tilesY <= 0 || cellsX <= 0 || cellsY <= 0 ||
        int64_t{tilesX} * tilesY * cellsX * cellsY > kMaxPixels)
      return;
    FTiles = std::make_unique<TkvDecompressor>();
    FTiles->SetNumberOfCells({cellsX, cellsY});
    FTiles->SetNumberOfTiles({tilesX, tilesY});
    // FTiles stays set only if the decompressor could prepare itself for these sizes, so Tile
    // needs no test beyond the null check.
    if (!FTiles->BeforeDecompress(gfx::pf1bit)) FTiles.reset();
    FTileCount = 0;
  }

  void Tile(TkvCGMReader& AReader, bool ABitonal)
  {
    // A tile outside an open array, or in one that was refused, is dropped before any of its
    // parameters are read.
    if (!FTiles) return;
    const int32_t compression = AReader.ReadIX();
    // Only 0 to 10 are cast to the enumeration. A negative or larger number from the file becomes
    // ctReserved, so the decompressor still gets to see an unsupported type.
    FTiles->SetCompression(compression >= 0 && compression <= 10 ? TkvCgmCompressionType(compression) : ctReserved);
    const int32_t padding = AReader.ReadI();
    // The two kinds differ in what follows the padding: a bitonal tile has its background and then
    // its foreground colour, the other a colour precision. The latter changes the reader's colour
    // state, hence the save here and the matching restore after Execute.
    if (ABitonal) {
      FTiles->SetBackground(AReader.ReadCO());
      FTiles->SetForeground(AReader.ReadCO());
      FTiles->ApplyPadding(padding);
    } else {
      AReader.SaveColorParams();
      AReader.ReadCO_Precision();
    }
    const gfx::Point tiles = FTiles->NumberOfTiles(), cells = FTiles->NumberOfCells();
    const int k = FTileCount++;
    // Tiles arrive row by row, and their position follows from the count alone. With 2 tiles
    // across of 40 by 16 cells, tile 0 goes to (0,0) and tile 1 to (40,0). The division is defined
    // because BeginTileArray refuses counts below 1.
    FTiles->Execute({(k % tiles.x) * cells.x, (k / tiles.x) * cells.y}, AReader, true);
    if (!ABitonal) AReader.RestoreColorParams();
  }

  // Null unless a tile array is open; set by BeginTileArray, cleared by the end element or by the
  // next begin.
  std::unique_ptr<TkvDecompressor> FTiles;
  // Tiles executed so far in the open array, from which the next position is worked out.
  int FTileCount = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  FuzzedDataProvider input(Data, Size);
  const uint8_t flags = input.ConsumeIntegral<uint8_t>();
  const std::string file = input.ConsumeRemainingBytesAsString();
  // The stream is declared before the reader and the processor, so it is destroyed after them; the
  // reader is given only its address.
  plat::TMemoryStream source(std::vector<uint8_t>(file.begin(), file.end()));
  std::unique_ptr<TkvCGMReader> reader;
  if (flags & 1) reader = std::make_unique<TkvCGMReaderStr>();
  else reader = std::make_unique<TkvCGMReaderBin>();
  reader->InitInternalParams(&source);
  TObjectPtr<TkvDXFConverter> document;
  if (flags & 2) {
    document = TkvDXFConverter::CreateEx();
    document->InitializeSectionsBegin();
  }
  // The processor gets a plain pointer, null when no document was asked for. The owning pointer is
  // declared earlier and so outlives it.
  FuzzProcessor processor(document.get());
  // Ownership moves to the processor here; the local pointer is empty afterwards, which is why the
  // check below goes through processor.Reader().
  processor.SetReader(std::move(reader));
  // ECGMError alone counts as a normal outcome. Any other exception leaves the function uncaught
  // and ends the run as a crash.
  try {
    processor.ProcessElements();
  } catch (const ECGMError&) {
    // The reader's refusal of a bad file.
  }
  // Checked after a refused file too, since the colour table may have been filled before the error
  // was thrown.
  qfuzz::Check(processor.Reader()->Container().TableColor().size() <= size_t(kvCgmMaxColourTable),
               "colour table beyond its bound");
  return 0;
}

namespace {

std::string Flagged(uint8_t AFlags, const std::vector<uint8_t>& ABytes)
{
  return std::string(1, char(AFlags)) + std::string(ABytes.begin(), ABytes.end());
}

}  // namespace

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  using cgmtest::CgmData;
  using cgmtest::CgmWriter;
  // Plots of plotutils' graph in both encodings, when it is installed.
  if (std::system("command -v graph > /dev/null 2>&1") == 0) {
    const std::filesystem::path folder = TempFolder();
    // The temporary stream is destroyed at the end of this statement, so the data is closed on
    // disk before the shell command reads it.
    std::ofstream(folder / "data.txt") << "0 0\n1 1\n2 4\n3 9\n";
    // The options end in an open quote on purpose: the output path and the closing quote are
    // appended below, once for each encoding.
    const std::string options = " -T cgm -C -m 2 -S 4 0.05 -L title < '" + (folder / "data.txt").string() + "' > '";
    for (const bool text : {false, true}) {
      const std::filesystem::path out = folder / (text ? "plot-text.cgm" : "plot.cgm");
      const std::string command = std::string(text ? "CGM_ENCODING=clear_text " : "") + "graph" + options +
                                  out.string() + "' 2> /dev/null";
      // A plot becomes a seed only if graph succeeded, so a version that rejects these options
      // merely leaves the seed out.
      if (std::system(command.c_str()) == 0) ASeeds.Add(text ? "plot-text" : "plot-binary", char(text ? 3 : 2) + ReadFile(out));
    }
  }
  // The state elements the tests build.
  std::string longText(300, 'x');
  ASeeds.Add("state", Flagged(2, CgmWriter()
                                     .Element(0, 1, CgmData().String(longText, 150))
                                     .Element(1, 2, CgmData().String("\"ProfileId:WebCGM\""))
                                     .Element(1, 7, CgmData().I16(16))
                                     .Element(1, 10, CgmData().I16(0).I16(0).I16(0).I16(1023).I16(1023).I16(1023))
                                     .Element(1, 14, CgmData().I16(0).String("B").I16(1).String("A"))
                                     .Element(2, 2, CgmData().I16(1))
                                     .Element(2, 7, CgmData().I16(5).I16(6).I16(7))
                                     .Element(2, 17, CgmData().I16(-3).I16(6).I16(4).I16(2))
                                     .Element(2, 18, CgmData().I16(-2).I16(1).I16(1).I16(0).I16(0).I16(1).I16(5)
                                                         .I16(2).I16(7).I16(8).I16(1).I16(2))
                                     .Element(2, 2, CgmData().I16(0))
                                     .Element(5, 34, CgmData().U8(10).U8(1).U8(2).U8(3).U8(4).U8(5).U8(6))
                                     .Element(5, 37, CgmData().I16(3).I16(2))
                                     .Element(4, 1, CgmData().I32(0x00010002).I32(0x00030004), 3)
                                     .Bytes));
  // Complete encoded elements, which the next seed wraps as the raw data of a single outer
  // element, so that the nested reading is reached.
  const std::vector<uint8_t> inner = CgmWriter().Element(1, 3, CgmData().I16(1)).Element(2, 3, CgmData().I16(3)).Bytes;
  ASeeds.Add("defaults", Flagged(0, CgmWriter().Element(1, 12, CgmData().Raw(inner))
                                         .Element(2, 6, CgmData().Fixed32(0).Fixed32(0).Fixed32(2.5).Fixed32(4))
                                         .Bytes));
  // A cell array of 4-bit indexes, a tile array of a run-length tile and a Group 4 tile.
  ASeeds.Add("cells", Flagged(0, CgmWriter()
                                     .Element(1, 8, CgmData().I16(4))
                                     .Element(4, 9, CgmData().I16(0).I16(0).I16(3).I16(2).I16(3).I16(0).I16(3).I16(2)
                                                        .I16(4).I16(1).U8(0x12).U8(0x00).U8(0x21).U8(0x20))
                                     .Bytes));
  // Stays empty without tiffcp. The tiles seed is still added then, with a second tile that has no
  // picture data.
  std::vector<uint8_t> strip;
  if (g4test::HasTiffcp()) strip = g4test::G4StripOf(g4test::TestPicture(40, 16, 5), TempFolder());
  // Two runs, 3 cells of one colour and 37 of the other, make 40 cells: one full row of the
  // 40-cell-wide tile below.
  const std::vector<uint8_t> rle = cgmtest::BitWriter().Bits(3, 16).Bit(1).Bits(37, 16).Bit(0).Bytes;
  // The array is 2 by 1 tiles of 40 by 16 cells, 1280 cells in all and far below kMaxPixels, so
  // both tiles reach the decompressor.
  ASeeds.Add("tiles", Flagged(0, CgmWriter()
                                     .Element(0, 19, CgmData().I16(0).I16(0).I16(0).I16(0).I16(2).I16(1).I16(40)
                                                         .I16(16).Fixed32(1).Fixed32(1).I16(0).I16(0).I16(80)
                                                         .I16(16))
                                     .Element(4, 28, CgmData().I16(6).I16(0).U8(0xFF).U8(0).U8(0).Raw(rle), 16)
                                     .Element(4, 28, CgmData().I16(2).I16(0).U8(0xFF).U8(0).U8(0).Raw(strip), 64)
                                     .Element(0, 20)
                                     .Bytes));
  // Written by hand to vary the syntax: a comment between points, a number without a leading zero,
  // a comma inside a quoted string, cell rows of unequal length and a defaults block.
  ASeeds.Add("text", std::string(1, char(3)) +
                         "BEGMF 'x'; MFDESC '\"ProfileId:test\"'; COLRMODE direct; COLRPREC 255;"
                         "LINEEDGETYPEDEF -2 5 2 2; LINE (0,0) (10,10) %c% (5,.5); TEXT 1,2 final \"a, b\";"
                         "COLRTABLE 3 255 0 0; LINECAP round butt; CELLARRAY (0,0) (2,2) (2,0) 2 2 8 A53C 0F7 1;"
                         "BEGMFDEFAULTS; VDCTYPE real; ENDMFDEFAULTS; ENDMF;");
}
