// An empty file, or one shorter than its format's opening, is refused by every drawing reader with the reason and
// its own exception, before it reads anything: opened through the picture registry as the test tools open files, and
// converted by qvconvert (status 3, no target written). The window's job: tests/App/ConvertJobTest.cpp.
#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "dwg-read/DWGBits.h"
#include "formats/CGMReader.h"
#include "formats/HPGLReader.h"
#include "formats/SVGReader.h"
#include "formats/W2DParser.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"
#include "tools/ToolDrawing.h"

namespace shortfiles_test {

namespace fs = std::filesystem;

template <class E>
bool Raised(const std::exception& AError)
{
  return dynamic_cast<const E*>(&AError) != nullptr;
}

struct ShortFileReader {
  const char* Extension;
  std::string Opening;  // the shortest opening of a file of the format: one byte less is refused
  const char* Format;   // as the message names it
  bool (*OwnException)(const std::exception&);
};

const std::vector<ShortFileReader>& ShortFileReaders()
{
  static const std::vector<ShortFileReader> readers = {
      {".dwg", "AC1015", "DWG", Raised<EdwgError>},
      {".dxf", "0\nSECTION", "DXF", Raised<plat::EReadError>},
      {".dwf", "(DWF V06.00)", "DWF", Raised<EFormatError>},
      {".w2d", "(W2D V06.01)", "W2D", Raised<EFormatError>},
      {".svg", "<svg", "SVG", Raised<EsvgLoadError>},
      {".cgm", std::string("\x00\x21\x00\x00", 4), "CGM", Raised<ECGMError>},  // BEGIN METAFILE, empty name
      {".plt", "IN", "HP-GL/2 or PCL", Raised<EkvHPGLConvertError>},
      {".stl", "solid", "STL", Raised<Exception>},
  };
  return readers;
}

std::string RefusalOf(const ShortFileReader& AReader, size_t ASize)
{
  if (ASize == 0) return std::string("The file is empty: it holds no ") + AReader.Format + " data";
  return "The file holds " + std::to_string(ASize) + (ASize == 1 ? " byte" : " bytes") + ", too few for " +
         AReader.Format + " data (at least " + std::to_string(AReader.Opening.size()) + ")";
}

// The empty file, the first byte alone and the opening less its last byte.
std::vector<std::string> ShortFilesOf(const ShortFileReader& AReader)
{
  std::vector<std::string> files = {"", AReader.Opening.substr(0, 1)};
  if (AReader.Opening.size() > 2) files.push_back(AReader.Opening.substr(0, AReader.Opening.size() - 1));
  return files;
}

fs::path WriteShortFile(const fs::path& AFolder, const ShortFileReader& AReader, const std::string& ABytes)
{
  const fs::path file = AFolder / ("short" + std::to_string(ABytes.size()) + AReader.Extension);
  std::ofstream(file, std::ios::binary) << ABytes;
  return file;
}

TEST(ShortFiles, EveryDrawingReaderRefusesThemWithTheReason)
{
  qvtool::StartLibrary();
  qtest::TempDir folder;
  for (const ShortFileReader& reader : ShortFileReaders()) {
    SCOPED_TRACE(reader.Extension);
    for (const std::string& bytes : ShortFilesOf(reader)) {
      SCOPED_TRACE(bytes.size());
      const fs::path file = WriteShortFile(folder.Path(), reader, bytes);
      std::string missing;
      const TObjectPtr<TkvCADImage> picture = qvtool::DrawingPictureFor(file, missing);
      ASSERT_TRUE(picture) << missing;
      try {
        picture->LoadFromFile(Utf8ToUnicode(file.string()));
        ADD_FAILURE() << "loaded";
      } catch (const std::exception& e) {
        EXPECT_EQ(e.what(), RefusalOf(reader, bytes.size()));
        EXPECT_TRUE(reader.OwnException(e)) << typeid(e).name();
      }
    }
    // The opening itself is long enough: what the reader makes of it is its own affair.
    const fs::path file = WriteShortFile(folder.Path(), reader, reader.Opening);
    std::string missing;
    const TObjectPtr<TkvCADImage> picture = qvtool::DrawingPictureFor(file, missing);
    try {
      picture->LoadFromFile(Utf8ToUnicode(file.string()));
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()).find("too few for"), std::string::npos) << e.what();
    }
  }
}

#if defined(QUORVEX_QVCONVERT)

TEST(ShortFiles, TheConverterRefusesThemAndWritesNoTarget)
{
  qtest::TempDir folder;
  std::string list;
  std::vector<std::pair<fs::path, std::string>> expected;
  for (const ShortFileReader& reader : ShortFileReaders())
    for (const std::string& bytes : ShortFilesOf(reader)) {
      const fs::path file = WriteShortFile(folder.Path(), reader, bytes);
      list += file.string() + "\t" + file.string() + ".dxf\n";
      expected.emplace_back(file, RefusalOf(reader, bytes.size()));
    }
  std::ofstream(folder / "list.txt") << list;
  int status = -1;
  const std::string output = qtest::RunProcess(
      std::string(QUORVEX_QVCONVERT) + " --list " + qtest::ShellQuote((folder / "list.txt").string()), status);
  ASSERT_EQ(status, 0) << output;
  for (const auto& [file, reason] : expected) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_NE(output.find("end\t3\t" + file.string() + "\t" + file.string() + ": " + reason + " \n"),
              std::string::npos)
        << output;
    EXPECT_FALSE(fs::exists(file.string() + ".dxf"));
  }
  // A single conversion to DWG likewise.
  const fs::path dxf = WriteShortFile(folder.Path(), ShortFileReaders()[1], "0");
  const std::string single = qtest::RunProcess(
      std::string(QUORVEX_QVCONVERT) + " " + qtest::ShellQuote(dxf.string()) + " " +
          qtest::ShellQuote((folder / "out.dwg").string()),
      status);
  EXPECT_EQ(status, 3) << single;
  EXPECT_NE(single.find("The file holds 1 byte, too few for DXF data (at least 9)"), std::string::npos) << single;
  EXPECT_FALSE(fs::exists(folder / "out.dwg"));
}

#endif

}  // namespace shortfiles_test
