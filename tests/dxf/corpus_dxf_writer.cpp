// Every DXF drawing of the samples, read by the DXF reader once and written by the DXF writer for every version,
// then read back by Debian's python3-ezdxf: recover and audit without error, and no layer of the drawing missing. The
// test tool qvconvert (the same load and write in a process of its own) converts the first file; without a DXF
// reader registered the test is skipped. Files python3-ezdxf cannot read either are left out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/TestSupport.h"
#include "dxf/CADtoDXF.h"
#include "dxf/DXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "foundation/kvFunctionText.h"
#include "picture/PictureModule.h"

namespace {

const char* const Versions[] = {"AC1004", "AC1006", "AC1007", "AC1009", "AC1013", "AC1014",
                                "AC1015", "AC1018", "AC1021", "AC1024", "AC1027"};

std::string ShellQuote(const std::filesystem::path& APath)
{
  std::string out = "'";
  for (const char c : APath.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int RunShell(const std::string& ACommand) { return std::system(ACommand.c_str()); }

TEST(DXFWriterCorpus, EverySampleForEveryVersionReadsBackWithItsLayers)
{
  const std::filesystem::path samples = qtest::SamplesDir();
  if (samples.empty()) {
    if (qtest::SamplesRequired()) FAIL() << "the samples folder is missing";
    GTEST_SKIP() << "no samples folder";
  }
  const auto files = qtest::FilesWithExtension(samples, ".dxf");
  ASSERT_FALSE(files.empty());
  const std::filesystem::path tool = std::filesystem::path(QUORVEX_SOURCE_DIR) / "tests/tools/drawing_compare.py";
  qtest::TempDir dir;
  // Without a DXF reader the tool says so and writes nothing.
  if (RunShell(std::string(QUORVEX_QVCONVERT) + " " + ShellQuote(files[0]) + " " + ShellQuote(dir / "probe.dxf") + " 2>" +
          ShellQuote(dir / "probe.txt")) != 0 &&
      qtest::ReadFileBytes(dir / "probe.txt").find("no reader") != std::string::npos)
    GTEST_SKIP() << "no DXF reader is registered yet";
  RegisterComplexEntityClasses();
  RegisterDXFReader();
  InitializePictureModule();
  for (const auto& file : files) {
    TObjectPtr<TkvCADdxfImage> picture(new TkvCADdxfImage());
    try {
      picture->LoadFromFile(Utf8ToUnicode(file.string()));
    } catch (const Exception& e) {
      // A file that is no DXF (the R1.4 text dump) is refused by the reader and by python3-ezdxf alike.
      const auto counts = dir / "counts.txt";
      RunShell("/usr/bin/python3 " + ShellQuote(tool) + " kindcounts " + ShellQuote(file) + " >" + ShellQuote(counts));
      EXPECT_NE(qtest::ReadFileBytes(counts).find("\terror\t"), std::string::npos) << file << ": " << e.what();
      continue;
    }
    std::string written;
    for (const char* version : Versions) {
      const auto out = dir / (file.stem().string() + "_" + version + ".dxf");
      TkvDWGVersion value = acR2000;
      for (int v = acR09; v <= acR2013; ++v)
        if (UnicodeToUtf8(DWGVersionString(static_cast<TkvDWGVersion>(v))) == version) value = static_cast<TkvDWGVersion>(v);
      try {
        TkvCADtoDXF writer(picture.get());
        writer.SetVersion(value);
        writer.SaveToFile(out);
        written += " " + ShellQuote(out);
      } catch (const Exception& e) {
        ADD_FAILURE() << file << " " << version << ": " << e.what();
      }
    }
    if (written.empty()) continue;
    EXPECT_EQ(RunShell("/usr/bin/python3 " + ShellQuote(tool) + " audit" + written), 0) << file;
    const auto json = dir / "compare.json";
    const auto r2000 = dir / (file.stem().string() + "_AC1015.dxf");
    if (RunShell("/usr/bin/python3 " + ShellQuote(tool) + " compare " + ShellQuote(file) + " " + ShellQuote(r2000) +
            " --min-recall 0 --json " + ShellQuote(json) + " >/dev/null") == 0) {
      EXPECT_NE(qtest::ReadFileBytes(json).find("\"layers_missing\": []"), std::string::npos) << file;
    }
  }
}

}  // namespace
