// DWG files of R13 and later: the file header, the locator records, the containers of R2004 and later, the classes
// section, the object map and the frame, handle and extended data of every object, as the reader reads them. A
// damaged file may only end in the reader's exceptions.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "dwg-read/DWGContainer.h"
#include "dwg-read/kvDataSegFile.h"
#include "dwg-read/kvRSCoder.h"
#include "support/DWGProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  static const bool registered = (RegisterDwgContainers(), true);
  (void)registered;
  std::vector<uint8_t> bytes(Data, Data + Size);
  TkvDWGVersion version;
  if (!qtest::DWGVersionOfBytes(bytes, version) || version < acR13) return 0;
  qtest::DWGReadSession session(std::move(bytes), version);
  try {
    session.Reader.ReadFileSections();
    (void)qtest::WalkDWGObjects(session.Reader);
  } catch (const EdwgError&) {
  } catch (const plat::EReadError&) {
  } catch (const EkvRSCoderError&) {
  } catch (const TkvDataSegFileError&) {
  }
  return 0;
}

// The smaller R13, R14 and R2000 sample drawings.
void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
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
    if (!qtest::DWGVersionOfBytes(data, version) || version < acR13 || version > acR2000) continue;
    std::string name = fs::relative(entry.path(), root).string();
    for (char& c : name)
      if (c == '/') c = '_';
    ASeeds.Add(name, bytes);
  }
}
