// The pictures of the DWF family and STL: STL files (binary and text), W2D streams (opcodes, LZ and zlib blocks
// over the W2D dictionary), DWF files (classic streams and packages with W2D and W3D sheets), W3D streams (segments,
// matrices, geometry, shells with the Edgebreaker decoder). A load either ends or
// raises one of the library's exceptions.
//
// The input is one byte that picks the reader (its value modulo 4: STL, W2D, DWF, a bare W3D stream) followed by the
// file. Seeds: the fixtures of the readers' tests and, when the samples are there, each file of samples/dwf fitted
// to the longest input.
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "formats/DWFImage.h"
#include "formats/STLImage.h"
#include "formats/W2DImage.h"
#include "formats/W3DParser.h"
#include "formats/kvZip.h"
#include "platform/Streams.h"
#include "support/DWFFixtures.h"

namespace {

// The longest input the fuzzing runs of this target take (MAX_LEN in CMakeLists.txt), less the reader byte.
constexpr size_t DwfSeedLimit = 65535;

// A seed of a sample file no longer than the limit: a W2D stream cut after a line; a package unpacked and packed
// again with its XML whole, its W2D and W3D sheets cut (a W3D sheet's zlib data then ends early, as a damaged one
// does) and its pictures left out, the cut made shorter until the package fits.
std::string DwfSampleSeed(const std::string& ABytes)
{
  if (ABytes.size() <= DwfSeedLimit) return ABytes;
  if (ABytes.rfind("(DWF V", 0) != 0 || ABytes.find("PK\x03\x04") != 12) {
    const size_t end = ABytes.rfind('\n', DwfSeedLimit - 1);
    return ABytes.substr(0, end == std::string::npos ? DwfSeedLimit : end + 1);
  }
  TkvUnzipFile archive;
  plat::TMemoryStream stream{std::vector<uint8_t>(ABytes.begin(), ABytes.end())};
  archive.LoadFromStream(stream);
  for (size_t cut = 48000; cut >= 1000; cut /= 2) {
    ziptest::ZipBuilder zip;
    zip.Prefix = ABytes.substr(0, 12);
    for (int i = 0; i < archive.Count(); ++i) {
      plat::TMemoryStream entry;
      if (!archive.ExtractFile(i, entry)) continue;
      const std::string name = UnicodeToUtf8(archive.GetFileName(i));
      std::string data(reinterpret_cast<const char*>(entry.Memory()), static_cast<size_t>(entry.Size()));
      const std::string extension = name.size() > 4 ? name.substr(name.size() - 4) : name;
      if (extension == ".w2d" || extension == ".w3d")
        data.resize(std::min(data.size(), cut));
      else if (extension != ".xml")
        continue;
      zip.Add(name, data, 8);
    }
    const std::vector<uint8_t> package = zip.Build();
    if (package.size() <= DwfSeedLimit) return {package.begin(), package.end()};
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 1) return 0;
  SetKvMaxUnpackedSize(int64_t(16) << 20);
  plat::TMemoryStream stream{std::vector<uint8_t>(Data + 1, Data + Size)};
  try {
    switch (Data[0] % 4) {
      case 0: {
        TkvSTLImage image;
        image.loadFromStream(stream);
        break;
      }
      case 1: {
        TkvW2DImage image;
        image.loadFromStream(stream);
        break;
      }
      case 2: {
        TkvDWFImage image;
        image.loadFromStream(stream);
        break;
      }
      default: {
        TkvDWFImage image;
        TkvW2DState state;
        Tw3dParser parser(state);
        parser.LoadFromStream(image.GetConverter(), stream);
        break;
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  for (const dwftest::DwfFixture& fixture : dwftest::DwfFixtures()) {
    char select = 0;
    switch (fixture.Reader) {
      case dwftest::DwfReader::Stl:
        select = 0;
        break;
      case dwftest::DwfReader::W2d:
        select = 1;
        break;
      case dwftest::DwfReader::Dwf:
        select = 2;
        break;
      case dwftest::DwfReader::W3d:
        select = 3;
        break;
    }
    ASeeds.Add(fixture.Name, std::string(1, select) + fixture.Bytes);
  }
  // The DWF family's sample files, each fitted to the longest input.
  const std::filesystem::path samples = qfuzz::SamplesDir();
  if (samples.empty()) return;
  for (const char* file : {"ocean_90.w2d", "eplot_ocean.dwf", "aggregate.dwf", "emodel_publish.dwf", "emodel_press.dwf"}) {
    const std::string seed = DwfSampleSeed(qfuzz::ReadFile(samples / "dwf" / file));
    const char select = std::string_view(file).ends_with(".w2d") ? 1 : 2;
    if (!seed.empty()) ASeeds.Add(std::string("sample_") + file, std::string(1, select) + seed);
  }
}
