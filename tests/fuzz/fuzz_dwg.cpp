// DWG files of R13 and later: the file layout as the reader reads it (file header, locator records, the containers of
// R2004 and later, classes, object map, and the frame, handle and extended data of every object), then the whole load
// through the DWG picture (header variables, tables, dictionaries, the model building and the document's after-load
// passes). A damaged file may only end in the reader's exceptions.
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
#include "support/DWGProbe.h"
#include "text/DXFConvText.h"
#include "text/DXFConvText.h"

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
    try {
      session.Reader.ReadFileSections();
      (void)qtest::WalkDWGObjects(session.Reader);
    } catch (const EdwgError&) {
    } catch (const plat::EReadError&) {
    } catch (const EkvRSCoderError&) {
    } catch (const TkvDataSegFileError&) {
    }
  }
  TObjectPtr<TkvDWGImage> picture(new TkvDWGImage());
  plat::TMemoryStream stream(std::move(bytes));
  try {
    picture->loadFromStream(stream);
  } catch (const EdwgError&) {
  } catch (const plat::EReadError&) {
  } catch (const EkvRSCoderError&) {
  } catch (const TkvDataSegFileError&) {
  }
  return 0;
}

// Small drawings of the project's own test writer, and the smaller R13, R14 and R2000 sample drawings.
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
