// DWG files of R13 and later: the file layout as the reader reads it (file header, locator records, the containers of
// R2004 and later, classes, object map, and the frame, handle and extended data of every object), then the whole load
// through the DWG picture (header variables, tables, dictionaries, the model building and the document's after-load
// passes), an R13 to R2000 file also with its bytes given back while its objects are read. A damaged file may only
// end in the reader's exceptions.
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "document/DXFConv.h"
#include "dwg-read/DWGContainer.h"
#include "dwg-read/DWGImage.h"
#include "dwg-read/kvDataSegFile.h"
#include "dwg-read/kvRSCoder.h"
#include "support/DWGDrawingWriter.h"
#include "support/DWGEntityRecord.h"
#include "support/DWGProbe.h"
#include "text/DXFConvText.h"

namespace {

// Runs the step; what it may raise is the reader's exceptions only.
template <typename TStep>
void ReaderStep(TStep AStep)
{
  try {
    AStep();
  } catch (const EdwgError&) {
  } catch (const plat::EReadError&) {
  } catch (const EkvRSCoderError&) {
  } catch (const TkvDataSegFileError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterDocumentClasses();
    RegisterTextClasses();
    RegisterDwgContainers();
  });
  std::vector<uint8_t> bytes(Data, Data + Size);
  TkvDWGVersion version;
  if (!qtest::DWGVersionOfBytes(bytes, version) || version < acR13) return 0;
  {
    qtest::DWGReadSession session(bytes, version);
    ReaderStep([&] {
      session.Reader.ReadFileSections();
      (void)qtest::WalkDWGObjects(session.Reader);
    });
  }
  // R13 to R2000: the whole read once more with the file's bytes given back behind every record and read again
  // where needed, page by page.
  if (version <= acR2000) {
    qtest::DWGReadSession session(bytes, version);
    session.Reader.SetGiveBack({0, 1, 0, 4096});
    session.Document->SetLoadingState(true);
    ReaderStep([&] {
      session.Reader.ReadFile();
      session.Reader.RaiseDeferredObjectError();
    });
  }
  TObjectPtr<TkvDWGImage> picture(new TkvDWGImage());
  plat::TMemoryStream stream(std::move(bytes));
  ReaderStep([&] { picture->loadFromStream(stream); });
  return 0;
}

// Small drawings of the project's own test writer (one with tolerance and ACIS records), and the sample drawings of
// R13 to R2013 up to 64 KB.
void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  for (const TkvDWGVersion version : {acR13, acR14, acR2000}) {
    qtest::DWGDrawingBuilder drawing(version);
    qtest::DWGLayerRecord layer;
    layer.Name = u"WALLS";
    layer.Color = 3;
    layer.LineType = qtest::DWGDrawingBuilder::Continuous;
    drawing.Layers.push_back({0x40, layer});
    qtest::DWGBlockRecord block;
    block.Name = u"*D";
    block.Block = 0x180;
    drawing.Blocks.insert(drawing.Blocks.begin(), {0x80, block});
    drawing.NamedEntries.push_back({u"MY_DATA", 0x90});
    drawing.Replace(0x90, qtest::XRecordRecord(version, 0x90, qtest::DWGDrawingBuilder::NamedObjects,
                                               [](qtest::DWGBitWriter& W) { W.RS(70), W.RS(5), W.RS(40), W.RD(1.5); }));
    ASeeds.Add("drawing_" + qtest::DWGVersionId(version), drawing.Build());
  }
  // Model-space records of kinds the small samples lack: a TOLERANCE, a REGION with encoded SAT text and a 3DSOLID
  // with binary ACIS data up to its end marker.
  for (const TkvDWGVersion version : {acR14, acR2000}) {
    qtest::DWGDrawingBuilder drawing(version);
    const auto tolerance = [&](qtest::DWGRecordWriter& w) {
      auto& d = w.D();
      if (version <= acR14) d.BS(0), d.BD(0.25), d.BD(0.1);
      d.Point3BD({1, 2, 0}), d.Point3BD({1, 0, 0}), d.Point3BD({0, 0, 1});
      w.TV(u"{\\Fgdt;j}%%v0.1\t");
    };
    const auto acis = [](bool AEncoded, const std::string& AData) {
      return [=](qtest::DWGRecordWriter& w) {
        auto& d = w.D();
        d.BB(AEncoded ? 1 : 0), d.RC(0x40), d.BD(0);
        if (AEncoded) d.BL(static_cast<int32_t>(AData.size()));
        for (const char c : AData) d.RC(static_cast<uint8_t>(c));
        if (AEncoded) d.BL(0);
      };
    };
    drawing.Replace(0x60, qtest::EntityRecord(version, 46, 0x60, {}, tolerance, [](qtest::DWGRecordWriter& w) {
      w.H(5, 0);
    }));
    drawing.Replace(0x61, qtest::EntityRecord(version, 37, 0x61, {}, acis(true, "400 0 1 0\n16 ACIS\n")));
    drawing.Replace(0x62, qtest::EntityRecord(version, 38, 0x62, {},
                                              acis(false, std::string("ACIS BinaryFile\x0E\x03" "End\x0E\x02of\x0E"
                                                                      "\x04" "ACIS\x0D\x04" "data", 36))));
    for (auto& [handle, record] : drawing.Blocks)
      if (handle == qtest::DWGDrawingBuilder::ModelRecord) record.Entities = {0x60, 0x61, 0x62};
    ASeeds.Add("entities_" + qtest::DWGVersionId(version), drawing.Build());
  }
  namespace fs = std::filesystem;
  const char* env = std::getenv("QUORVEX_SAMPLES_DIR");
  const fs::path root = fs::path(env && *env ? env : QUORVEX_SAMPLES_DIR) / "dwg-dxf";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".dwg" || entry.file_size() > 64 * 1024) continue;
    const std::string bytes = qfuzz::ReadFile(entry.path());
    const std::vector<uint8_t> data(bytes.begin(), bytes.end());
    TkvDWGVersion version;
    if (!qtest::DWGVersionOfBytes(data, version) || version < acR13 || version > acR2013) continue;
    std::string name = fs::relative(entry.path(), root).string();
    for (char& c : name)
      if (c == '/') c = '_';
    ASeeds.Add(name, bytes);
  }
}
