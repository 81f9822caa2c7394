// The containers of R2004 and later DWG files and the R2013 data storage: an input starting "AC1021" goes through the
// R2007 container, one starting with another identifier of a later release through the paged container, anything
// else through the data storage directly. The flattened stream they answer must keep its own layout; a damaged input
// may only end in the containers' exceptions.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "dwg-read/DWGContainer2004.h"
#include "dwg-read/DWGContainer2007.h"
#include "dwg-read/kvDataSegFile.h"
#include "dwg-read/kvRSCoder.h"
#include "support/DWGContainerDataStorage.h"
#include "support/DWGContainerWriter.h"

namespace {

// Every entry's bytes are read, so that the sanitizer sees any that lie outside the storage.
void FuzzReadStorage(const uint8_t* AData, size_t ASize)
{
  const auto file = TkvSegmentedFile::CreateFromMemory(nullptr, static_cast<int64_t>(ASize), AData);
  file->ReadFile();
  unsigned sum = 0;
  for (int i = 0; i < file->DataEntryCount(); ++i) {
    const TkvDataSegmentEntry e = file->GetDataEntry(i);
    for (uint64_t k = 0; e.Data && k < e.DataSize; ++k) sum += e.Data[k];
    qfuzz::Check(file->IndexOf(e.Header.Handle) >= 0, "an entry is not found by its handle");
  }
  (void)sum;
}

void FuzzCheckFlat(const TdwgFlatSections& AFlat)
{
  qfuzz::Check(AFlat.Stream != nullptr, "no flattened stream");
  const auto& m = AFlat.Stream->Bytes();
  qfuzz::Check(m.size() >= 88 && AFlat.RecordCount >= 6 && AFlat.RecordCount <= 7, "flattened front");
  for (int slot = 0; slot < AFlat.RecordCount; ++slot) {
    const uint8_t* r = m.data() + 25 + 9 * slot;
    const uint32_t seeker = DwgLE32(r + 1), size = DwgLE32(r + 5);
    qfuzz::Check(seeker <= m.size() && size <= m.size() - seeker, "a locator outside the flattened stream");
    if (slot == 6 && size > 0) FuzzReadStorage(m.data() + seeker, size);
  }
  for (int slot : {0, 2, 3}) qfuzz::Check(DwgLE32(m.data() + 25 + 9 * slot + 5) > 0, "a required section is empty");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const std::string id(reinterpret_cast<const char*>(Data), std::min<size_t>(Size, 6));
  TkvDWGVersion version;
  const bool dwg = id.size() == 6 && DWGVersionFromMagic(id, version) == 0 && version >= acR2004;
  try {
    if (!dwg) {
      if (Size > 0) FuzzReadStorage(Data, Size);
    } else if (version == acR2007) {
      FuzzCheckFlat(ReadR2007Container(Data, static_cast<int64_t>(Size)));
    } else {
      FuzzCheckFlat(ReadR2004Container(version, Data, static_cast<int64_t>(Size)));
    }
  } catch (const EdwgError&) {
  } catch (const EkvRSCoderError&) {
  } catch (const TkvDataSegFileError&) {
  }
  return 0;
}

// Small containers and a data storage from the test encoders, and the smaller R2004 to R2013 sample drawings.
void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  std::mt19937 rng(1);
  auto random = [&](size_t n) {
    std::vector<uint8_t> b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng() % 16);  // compressible
    return b;
  };
  const char* names[] = {"AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects", "AcDb:SummaryInfo",
                         "AcDb:Template"};
  std::vector<qtest::DWGPagedSection> paged;
  std::vector<qtest::DWGR2007Section> r2007;
  for (size_t i = 0; i < 6; ++i) {
    paged.push_back({names[i], random(40 + 30 * i), i != 4, 0x100});
    r2007.push_back({names[i], random(40 + 30 * i), i != 5, i == 4, 0x100});
  }
  const std::vector<uint8_t> storage = qtest::WriteDWGDataStorage(
      {{0x10, random(20)}, {0x11, std::vector<uint8_t>{'A', 'C', 'I', 'S', ' ', 'B', 'i', 'n', 'a', 'r', 'y', 'F', 'i',
                                                        'l', 'e', 1, 2}, 1}});
  paged.push_back({"AcDb:AcDsPrototype_1b", storage, true, 0x7400});
  ASeeds.Add("paged_2013", qtest::WriteDWGPagedContainer({"AC1027", paged}));
  ASeeds.Add("r2007", qtest::WriteDWGR2007Container({r2007}));
  ASeeds.Add("storage", storage);

  namespace fs = std::filesystem;
  const char* env = std::getenv("QUORVEX_SAMPLES_DIR");
  const fs::path root = fs::path(env && *env ? env : QUORVEX_SAMPLES_DIR) / "dwg-dxf";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  for (const char* folder : {"2004", "2007", "2010", "2013"}) {
    for (const auto& entry : fs::directory_iterator(root / folder, ec)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".dwg" || entry.file_size() > 80 * 1024) continue;
      if (entry.path().stem() != "Line" && entry.path().stem() != "Arc") continue;
      ASeeds.Add(std::string(folder) + "_" + entry.path().filename().string(), qfuzz::ReadFile(entry.path()));
    }
  }
}
