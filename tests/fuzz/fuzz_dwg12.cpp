// DWG files of R12 and older: the header, the tables, the blocks and entities sections, the attach and load passes
// and the layouts, as the reader of the file's version reads them into a document. A damaged file may only end in
// the reader's exceptions.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "support/DWG12Session.h"
#include "support/DWG12Writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  TkvDWGVersion version;
  if (!qtest::DWG12VersionOfBytes(bytes, version)) return 0;
  qtest::DWG12ReadSession session(bytes, version);
  try {
    session.Read();
  } catch (const EdwgError&) {
    session.Document->SetStatus(stDefault);
  } catch (const plat::EReadError&) {
    session.Document->SetStatus(stDefault);
  }
  return 0;
}

// The R12-and-older sample drawings, and a drawing of the test writer of every release with tables, blocks,
// attributes, a polyline, a dimension and a view port.
void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  namespace fs = std::filesystem;
  const char* env = std::getenv("QUORVEX_SAMPLES_DIR");
  const fs::path root = fs::path(env && *env ? env : QUORVEX_SAMPLES_DIR) / "dwg-dxf";
  std::error_code ec;
  if (fs::is_directory(root, ec)) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".dwg" || entry.file_size() > 64 * 1024) continue;
      const std::string file = qfuzz::ReadFile(entry.path());
      TkvDWGVersion version;
      if (!qtest::DWG12VersionOfBytes(file, version)) continue;
      std::string name = fs::relative(entry.path(), root).string();
      for (char& c : name)
        if (c == '/') c = '_';
      ASeeds.Add(name, file);
    }
  }
  for (const char* id : {"AC1009", "AC1006", "AC1004"}) {
    qtest::DWG12Writer w(id);
    w.AddLayer("0", 7);
    w.AddLayer("HIDDEN", -3, 1);
    w.AddLType("CONTINUOUS", {});
    w.AddLType("DASHED", {0.5, -0.25});
    w.AddStyle("STANDARD");
    w.AddVPort("*ACTIVE");
    w.AddBlockRecordAt("$MODEL_SPACE", 0x3FFFFFFF);
    w.AddBlockRecordAt("$PAPER_SPACE", 0x3FFFFFFF);
    qtest::DWG12Block block;
    block.Name = "B";
    qtest::DWG12Entity attdef;
    attdef.Type = 15;
    attdef.Data.Point2(1, 2).RD(0.3).Counted("D").Counted("P").Counted("T").RC(0);
    block.Entities = {qtest::DWG12Line(0, 0, 1, 1), attdef};
    w.Blocks = {block};
    w.AddBlockRecord("B");
    qtest::DWG12Entity insert = qtest::DWG12Insert(2, 3, 3, true);
    insert.Children = {qtest::DWG12Attrib(3, 4, "V", "T"), qtest::DWG12EndSequence()};
    qtest::DWG12Entity pline;
    pline.Type = 19;
    pline.Flags = 0x80;
    qtest::DWG12Entity vertex;
    vertex.Type = 20;
    vertex.Data.Point2(1, 1);
    pline.Children = {vertex, vertex, qtest::DWG12EndSequence()};
    qtest::DWG12Entity dim;
    dim.Type = 23;
    dim.Options = 0x0C;
    dim.Data.RS(2).Zeros(40).Counted("12").Zeros(24);
    qtest::DWG12Entity viewport;
    viewport.Type = 24;
    viewport.Flags = 0x40;
    viewport.Extra = 0x06;
    viewport.PaperIndex = 1;
    viewport.ExtendedData.RC(0).RC(5).Raw("MVIEW");
    for (int i = 0; i < 5; ++i) viewport.ExtendedData.RC(70).RS(static_cast<uint16_t>(i));
    viewport.ExtendedData.RC(40).RD(1.0).RC(10).Point3(0, 0, 0);
    viewport.Data.Point3(5, 5, 0).RD(10).RD(8).RS(1);
    w.Entities = {insert, pline, dim, viewport, qtest::DWG12Line(1, 2, 3, 4)};
    ASeeds.Add(std::string("writer-") + id, w.Build());
  }
}
