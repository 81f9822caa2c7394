// CGM files through the CGM picture: the whole load of a metafile into a drawing (layouts, picture blocks, attributes,
// primitives, filled areas and hatches, figures, texts, cell and tile arrays, seismic traces). A damaged file may set
// Error; the load itself raises only for a file shorter than the shortest BEGIN METAFILE (4 bytes).
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "formats/CGMImage.h"
#include "formats/CGMReader.h"
#include "platform/Streams.h"
#include "support/CGMPictureFixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  auto image = std::make_unique<TkvCGMImage>();
  plat::TMemoryStream stream(std::vector<uint8_t>(Data, Data + Size));
  try {
    image->loadFromStream(stream);
  } catch (const ECGMError&) {
    qfuzz::Check(Size < 4, "the CGM picture refused a file of four bytes or more");
  } catch (...) {
    qfuzz::Check(false, "the CGM picture's load raised");
  }
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  // Plots of plotutils' graph in both encodings, when it is installed.
  if (std::system("command -v graph > /dev/null 2>&1") == 0) {
    const std::filesystem::path folder = TempFolder();
    std::ofstream(folder / "data.txt") << "0 0\n1 1\n2 4\n3 9\n";
    const std::string options = " -T cgm -C -m 2 -S 4 0.05 -L title --bg-color yellow < '" +
                                (folder / "data.txt").string() + "' > '";
    for (const bool text : {false, true}) {
      const std::filesystem::path out = folder / (text ? "plot-text.cgm" : "plot.cgm");
      const std::string command = std::string(text ? "CGM_ENCODING=clear_text " : "") + "graph" + options +
                                  out.string() + "' 2> /dev/null";
      if (std::system(command.c_str()) != 0) continue;
      std::ifstream in(out, std::ios::binary);
      ASeeds.Add(text ? "plot-text" : "plot-binary",
                 std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
  }
  for (const auto& [name, bytes] : cgmtest::PictureFixtures()) ASeeds.Add(name, bytes);
}
