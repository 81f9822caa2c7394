// Random bytes and bounded mutations of every DWF, W2D, W3D and STL fixture end in a load or in the reader's exception,
// never in a crash, a foreign exception or a hang (the test runs under the sanitizers).
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/DWFImage.h"
#include "formats/STLImage.h"
#include "formats/W2DImage.h"
#include "formats/W3DParser.h"
#include "platform/Streams.h"
#include "support/DWFFixtures.h"

namespace dwf_mutation_test {

using dwftest::DwfReader;

// Loads ABytes with the reader; answers false when something other than a library exception escaped (with AStrict,
// when anything escaped).
bool DwfMutationLoad(DwfReader AReader, const std::string& ABytes, std::string& AWhat, bool AStrict = false)
{
  plat::TMemoryStream stream{std::vector<uint8_t>(ABytes.begin(), ABytes.end())};
  try {
    // One picture per reader serves every load (each load starts from a reset document).
    static TkvSTLImage stl;
    static TkvW2DImage w2d;
    static TkvDWFImage dwf;
    switch (AReader) {
      case DwfReader::Stl:
        stl.loadFromStream(stream);
        break;
      case DwfReader::W2d:
        w2d.loadFromStream(stream);
        break;
      case DwfReader::Dwf:
        dwf.loadFromStream(stream);
        break;
      case DwfReader::W3d: {
        TkvW2DState state;
        Tw3dParser parser(state);
        parser.LoadFromStream(dwf.GetConverter(), stream);
        break;
      }
    }
  } catch (const Exception& e) {
    AWhat = e.what();
    return !AStrict;
  } catch (const std::exception& e) {
    AWhat = e.what();
    return false;
  }
  return true;
}

TEST(DwfMutation, FixturesLoadAndTheirMutationsEndInTheReadersException)
{
  std::mt19937 random(20261213);
  for (const dwftest::DwfFixture& fixture : dwftest::DwfFixtures()) {
    SCOPED_TRACE(fixture.Name);
    std::string what;
    ASSERT_TRUE(DwfMutationLoad(fixture.Reader, fixture.Bytes, what, true)) << what;
    for (int round = 0; round < 200; ++round) {
      std::string bytes = fixture.Bytes;
      const int edits = 1 + static_cast<int>(random() % 8);
      for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const size_t at = random() % bytes.size();
        switch (random() % 4) {
          case 0:
            bytes[at] = static_cast<char>(random());
            break;
          case 1:
            bytes[at] ^= static_cast<char>(1u << (random() % 8));
            break;
          case 2:
            bytes.insert(at, 1 + random() % 4, static_cast<char>(random() % 2 ? 0xFF : 0));
            break;
          default:
            bytes.resize(at);
            break;
        }
      }
      ASSERT_TRUE(DwfMutationLoad(fixture.Reader, bytes, what)) << "round " << round << ": " << what;
    }
  }
  // Random bytes, and random bytes behind each reader's own header.
  for (int round = 0; round < 100; ++round) {
    std::string bytes(random() % 2048, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::string what;
    const std::string prefixes[] = {"", "(W2D V06.00)", "(DWF V00.55)", "solid x\nfacet normal 0 0 1\n",
                                    ";; HSF V11.00 \n"};
    for (const std::string& prefix : prefixes)
      for (DwfReader reader : {DwfReader::Stl, DwfReader::W2d, DwfReader::Dwf, DwfReader::W3d})
        ASSERT_TRUE(DwfMutationLoad(reader, prefix + bytes, what)) << what;
  }
}

}  // namespace dwf_mutation_test
