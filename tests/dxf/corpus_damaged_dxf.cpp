// Damaged variants of real drawings, made here from the sample files and loaded through the DXF picture: cut after
// each section and inside each, values that are no numbers in an entity, a damaged block name, a zero byte, damaged
// hexadecimal data of a mesh's picture, a value merged with the line after it. Each is refused or loads with the
// warning that says what was found; none loads as the whole file does. (tests/tools/dxf_damage.py, run as
// dxf_damage_check, measures seeded damage of every sample through the converter.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "entities/DXFConvProxy.h"
#include "foundation/kvFunctionText.h"
#include "support/TestSupport.h"

namespace dxf_damaged_corpus_test {

using dxfrtest::LoadDXF;
using dxfrtest::LoadError;
using dxfrtest::WarningsOf;
using testing::HasSubstr;

// A sample's bytes; empty when it is not there.
std::string SampleBytes(const std::filesystem::path& ASamples, const char* AName)
{
  const std::filesystem::path file = ASamples / AName;
  return std::filesystem::exists(file) ? qtest::ReadFileBytes(file) : std::string();
}

// The number of the line AOffset stands on (1 for the first).
int LineAt(const std::string& AData, size_t AOffset)
{
  return 1 + static_cast<int>(std::count(AData.begin(), AData.begin() + static_cast<std::ptrdiff_t>(AOffset), '\n'));
}

// The offset of the value line of the first group AGroup ("10", "2") of the first record ARecord after AFrom.
size_t ValueOf(const std::string& AData, const std::string& AFrom, const std::string& ARecord, const std::string& AGroup)
{
  size_t at = AData.find("\n" + ARecord + "\r\n", AData.find(AFrom));
  at = AData.find("\n" + std::string(3 - AGroup.size(), ' ') + AGroup + "\r\n", at);
  return AData.find('\n', at + 1) + 1;
}

// The warnings of a load of the bytes, or its error as the only line.
std::vector<std::string> Outcome(const std::string& ABytes)
{
  try {
    return WarningsOf(*LoadDXF(ABytes));
  } catch (const Exception& e) {
    return {std::string("error: ") + e.what()};
  }
}

TEST(DXFDamagedCorpus, ADrawingCutAfterAndInsideEachSection)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::string whole = SampleBytes(samples, "dwg-dxf/example_2000.dxf");
  QV_SKIP_UNLESS(!whole.empty(), "dwg-dxf/example_2000.dxf");
  // Its sections, the offset of each SECTION record and of the line after its ENDSEC.
  std::vector<std::pair<std::string, std::pair<size_t, size_t>>> sections;
  for (size_t at = whole.find("SECTION\r\n"); at != std::string::npos; at = whole.find("\nSECTION\r\n", at + 1)) {
    const size_t name = whole.find("\n", whole.find("\n", at + 8) + 1) + 1;
    const size_t end = whole.find("ENDSEC\r\n", at) + 8;
    sections.push_back({whole.substr(name, whole.find('\r', name) - name), {at, end}});
  }
  ASSERT_EQ(sections.size(), 6u);
  for (size_t i = 0; i < sections.size(); ++i) {
    const auto& [name, span] = sections[i];
    SCOPED_TRACE(name);
    // After its ENDSEC: read in part, the file cut short said, with the line it ends on.
    EXPECT_THAT(Outcome(whole.substr(0, span.second)),
                testing::Contains(testing::MatchesRegex(
                    "the file ends on line [0-9]+, before its EOF: it is probably cut short")));
    // Inside it, in the middle of a line: the first section holds the file's only complete one, so the file is
    // refused; after it the warning names the section.
    const std::string inside = whole.substr(0, span.first + (span.second - span.first) / 2);
    const std::vector<std::string> outcome = Outcome(inside);
    ASSERT_FALSE(outcome.empty());
    if (i == 0) {
      EXPECT_THAT(outcome[0], HasSubstr("holds no complete section: it is probably cut short"));
    } else {
      EXPECT_THAT(outcome[0], testing::MatchesRegex("the file ends on line [0-9]+, before its EOF, inside its " + name +
                                                    " section: it is probably cut short(; .*)?"));
    }
  }
  // Its first 6 bytes are fewer than any DXF opening; 12 bytes open a section and end in it.
  EXPECT_THAT(Outcome(whole.substr(0, 6)).at(0), HasSubstr("too few for DXF data"));
  EXPECT_THAT(Outcome(whole.substr(0, 12)).at(0), HasSubstr("holds no complete section"));
}

TEST(DXFDamagedCorpus, ValuesThatAreNoNumbersInARealEntity)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::string whole = SampleBytes(samples, "dwg-dxf/example_2000.dxf");
  QV_SKIP_UNLESS(!whole.empty(), "dwg-dxf/example_2000.dxf");
  const auto lines = [](const TObjectPtr<TkvCADdxfImage>& APicture) {
    return dxfrtest::KindCounts(APicture->GetConverter())["*MODEL_SPACE"]["LINE"];
  };
  const int wholeLines = lines(LoadDXF(whole));
  ASSERT_GT(wholeLines, 0);
  const size_t at = ValueOf(whole, "\nENTITIES\r\n", "LINE", "10");
  const size_t end = whole.find('\r', at);
  for (const std::string value : {"12.5x", "x12.5", "1e999", "nan", "", "1.#QNAN"}) {
    SCOPED_TRACE(value);
    const std::string damaged = whole.substr(0, at) + value + whole.substr(end);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(damaged);
    EXPECT_THAT(WarningsOf(*picture),
                testing::Contains(testing::AllOf(
                    testing::StartsWith("the value \"" + value + "\" of group 10 on line " +
                                        std::to_string(LineAt(damaged, at)) + " is no "),
                    testing::EndsWith("it stands in was left out"))));
    EXPECT_EQ(lines(picture), wholeLines - 1);
  }
}

TEST(DXFDamagedCorpus, DamagedNamesZeroBytesAndMergedLinesOfARealDrawing)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::string whole = SampleBytes(samples, "dwg-dxf/example_2000.dxf");
  QV_SKIP_UNLESS(!whole.empty(), "dwg-dxf/example_2000.dxf");
  const std::vector<std::string> wholeWarnings = WarningsOf(*LoadDXF(whole));
  // The block name of the first INSERT of the entities, one character damaged.
  const size_t insertName = ValueOf(whole, "\nENTITIES\r\n", "INSERT", "2");
  std::string insert = whole;
  insert[insertName + 1] = '\xA5';
  const std::string name = whole.substr(insertName, whole.find('\r', insertName) - insertName);
  const std::string damagedName = UnicodeToUtf8(CodePageToWideString(insert.substr(insertName, name.size()), 1252));
  EXPECT_THAT(Outcome(insert), testing::Contains("an INSERT names block '" + damagedName +
                                                 "', which the file does not hold"));
  // The name of the block a BLOCK record begins, which its BLOCK_RECORD names otherwise.
  const size_t blockName = ValueOf(whole, "\nBLOCKS\r\n", "BLOCK", "2");
  std::string block = whole;
  block[blockName + 1] ^= 0x01;
  EXPECT_THAT(Outcome(block), testing::Contains(testing::HasSubstr("one of the names is damaged")));

  struct TCase {
    const char* Name;
    std::string Data;
  };
  const size_t layer = ValueOf(whole, "\nENTITIES\r\n", "LINE", "8");
  const size_t code = whole.find("\n  0\r\n", layer);
  const TCase cases[] = {
      {"a zero byte in a layer name", whole.substr(0, layer) + '\0' + whole.substr(layer + 1)},
      {"a zero byte in a group code", whole.substr(0, code + 2) + '\0' + whole.substr(code + 3)},
      // The line end after a value taken away: the value and the code after it stand on one line.
      {"a value merged with the line after it", whole.substr(0, code - 1) + whole.substr(code + 1)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<std::string> outcome = Outcome(c.Data);
    EXPECT_NE(outcome, wholeWarnings);
    EXPECT_TRUE((outcome.size() == 1 && outcome[0].starts_with("error: DXF read error")) ||
                outcome.size() > wholeWarnings.size())
        << testing::PrintToString(outcome);
  }
}

TEST(DXFDamagedCorpus, DamagedHexadecimalDataOfAMeshsPicture)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::string whole = SampleBytes(samples, "ezdxf-examples/uncommon.dxf");
  QV_SKIP_UNLESS(!whole.empty(), "ezdxf-examples/uncommon.dxf");
  // The MESH 4CB draws its picture: lines of two points.
  const auto mesh = [](const TObjectPtr<TkvCADdxfImage>& APicture) -> const TkvDXFProxy* {
    const TkvDXFEntity* model = APicture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
    for (int i = 0; i < model->GetCount(); ++i)
      if (model->GetEntity(i)->GetHandle() == 0x4CB) return dynamic_cast<const TkvDXFProxy*>(model->GetEntity(i));
    return nullptr;
  };
  TObjectPtr<TkvCADdxfImage> wholePicture = LoadDXF(whole);
  const TkvDXFProxy* wholeMesh = mesh(wholePicture);
  ASSERT_TRUE(wholeMesh);
  const int drawn = wholeMesh->GetCount();
  ASSERT_GT(drawn, 10);
  const size_t data = whole.find("\n310\n", whole.find("\n  5\n4CB\n")) + 5;
  // A digit that is no hexadecimal digit: the mesh is left out, and the warning says where.
  std::string notHex = whole;
  notHex[data + 40] = 'G';
  TObjectPtr<TkvCADdxfImage> leftOut = LoadDXF(notHex);
  EXPECT_THAT(WarningsOf(*leftOut),
              testing::Contains(testing::AllOf(
                  HasSubstr("of group 310 on line " + std::to_string(LineAt(notHex, data)) +
                            " is no hexadecimal data"),
                  testing::EndsWith("the MESH 4CB it stands in was left out"))));
  EXPECT_FALSE(mesh(leftOut));
  // A hexadecimal digit of a record's point count changed: the records stop there, and the mesh draws what stood
  // before.
  std::string recount = whole;
  const size_t count = recount.find("3C0000000600000002000000", data + 100) + 16;
  recount[count] = '2';
  TObjectPtr<TkvCADdxfImage> partial = LoadDXF(recount);
  EXPECT_THAT(WarningsOf(*partial), testing::Contains("the proxy graphics of MESH 4CB end before their last record: "
                                                      "it draws only what stands before the damage"));
  ASSERT_TRUE(mesh(partial));
  EXPECT_LT(mesh(partial)->GetCount(), drawn);
}

}  // namespace dxf_damaged_corpus_test
