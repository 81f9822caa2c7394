// The reader of R12-and-older files over files the byte-record writer builds: the header checks, the tables and their
// entry formats, the layout blocks, the blocks section, progress and the failures of damaged files.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConv.h"
#include "dwg-read/DWG12.h"
#include "support/DWG12Session.h"
#include "support/DWG12Writer.h"
#include "text/DXFConvTextStyles.h"

namespace dwg12test {

using qtest::DWG12Bytes;
using qtest::DWG12Entity;
using qtest::DWG12Writer;

TkvDWGVersion Dwg12VersionOf(const DWG12Writer& AWriter, const std::string& ABytes)
{
  TkvDWGVersion version = acR12;
  EXPECT_TRUE(qtest::DWG12VersionOfBytes(ABytes, version));
  (void)AWriter;
  return version;
}

// A session that has read what the writer builds.
struct Dwg12Read {
  explicit Dwg12Read(const DWG12Writer& AWriter) : Bytes(AWriter.Build()), Session(Bytes, Dwg12VersionOf(AWriter, Bytes))
  {
    Session.Read();
  }
  TkvDXFConverter& Doc() { return *Session.Document; }
  Tdwg11Reader& Reader() { return *Session.Reader; }
  std::string Bytes;
  qtest::DWG12ReadSession Session;
};

std::vector<std::string> Dwg12BlockNames(TkvDXFConverter& ADoc)
{
  std::vector<std::string> names;
  for (TkvDXFEntity* block : *ADoc.GetSection(csBlocks)) names.push_back(UnicodeToUtf8(block->GetName()));
  return names;
}

// A writer with a layer "0", a STANDARD style and a CONTINUOUS line type.
DWG12Writer Dwg12Basic(const std::string& AVersion = "AC1009")
{
  DWG12Writer w(AVersion);
  w.AddLayer("0", 7);
  w.AddStyle("STANDARD");
  w.AddLType("CONTINUOUS", {});
  return w;
}

}  // namespace dwg12test

using namespace dwg12test;  // NOLINT: scoped to the suites of this file through their prefix

TEST(Dwg12Reader, LinesOfModelSpaceWithLayoutBlocks)
{
  DWG12Writer w = Dwg12Basic();
  w.Entities.push_back(qtest::DWG12Line(1, 2, 3, 4));
  w.Entities.push_back(qtest::DWG12Line(5, 6, 7, 8));
  Dwg12Read r(w);
  TkvDXFGroup* model = r.Doc().GetSection(csEntities);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetCount(), 2);
  auto* line = EntityAs<TkvDXFLine>(model->GetEntity(1));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetPoint().X, 5);
  EXPECT_EQ(line->GetPoint1().Y, 8);
  EXPECT_EQ(UnicodeToUtf8(line->GetLayer()->GetName()), "0");
  EXPECT_EQ(UnicodeToUtf8(model->GetName()), "*[Model]");
}
