// The pictures of the DWF family and STL: STL files (binary and text), W2D streams (opcodes, LZ and zlib blocks
// over the W2D dictionary), DWF files (classic streams and packages with W2D and W3D sheets), W3D streams (segments,
// matrices, geometry, shells with the Edgebreaker decoder). A load either ends or
// raises one of the library's exceptions.
//
// The input is one byte that picks the reader (its value modulo 4: STL, W2D, DWF, a bare W3D stream) followed by the
// file.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "formats/DWFImage.h"
#include "formats/STLImage.h"
#include "formats/W2DImage.h"
#include "formats/W3DParser.h"
#include "formats/kvZip.h"
#include "platform/Streams.h"
#include "support/DWFFixtures.h"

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
}
