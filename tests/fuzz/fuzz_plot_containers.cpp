// The containers of plot files and the PCL row decoder: gzip members, ZIP archives, DWF packages with their
// manifest, and PCL raster rows of every method on a seed row.
//
// The input is one byte of selection followed by the data: 0 gzip, 1 ZIP (every entry extracted), 2 DWF package,
// 3 PCL rows (a method byte, then rows each prefixed by a length byte, each decoded on the row before).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "formats/PCLDecode.h"
#include "formats/ZipTestSupport.h"
#include "formats/kvZip.h"

namespace {

void FuzzPclRows(const uint8_t* AData, size_t ASize)
{
  if (ASize < 1) return;
  static const int kMethods[] = {0, 1, 2, 3, 9, 10};
  const int method = kMethods[AData[0] % 6];
  size_t pos = 1;
  TpclRow seed;
  while (pos < ASize) {
    const size_t want = AData[pos++];
    const size_t len = std::min<size_t>(want, ASize - pos);
    TpclRow row = PclDecodeRow(&seed, len == 0, AData + pos, len, method);
    qfuzz::Check(row.size() <= std::max(kPclWorkAreaSize, seed.size()), "a PCL row beyond the work area");
    seed = std::move(row);
    pos += len;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 1) return 0;
  SetKvMaxUnpackedSize(int64_t(16) << 20);
  plat::TReadOnlyMemoryStream src(Data + 1, static_cast<int64_t>(Size - 1));
  plat::TMemoryStream out;
  try {
    switch (Data[0] % 4) {
      case 0: {
        UnicodeString name;
        if (Size >= 3 && IsGzipStream(src)) ReadGzipStream(src, out, name);
        break;
      }
      case 1: {
        TkvUnzipFile zip;
        zip.LoadFromStream(src);
        for (int i = 0; i < zip.Count(); ++i) zip.ExtractFile(i, out);
        break;
      }
      case 2: {
        TkvDWFUnzip dwf;
        dwf.LoadFromStream(src);
        for (const auto& s : dwf.EPlotSections())
          qfuzz::Check(s->IndInZip >= 0 && s->IndInZip < dwf.Count(), "a DWF section outside the archive");
        break;
      }
      default: FuzzPclRows(Data + 1, Size - 1); break;
    }
  } catch (const EkvUnzipFile&) {
  } catch (const plat::EStreamError&) {
  }
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  using namespace ziptest;
  const auto add = [&ASeeds](const std::string& AName, char ASelect, const std::vector<uint8_t>& AData) {
    ASeeds.Add(AName, std::string(1, ASelect) + std::string(AData.begin(), AData.end()));
  };
  add("gzip", 0, MakeGzip(MakeText(3000), 0x1E, "plot.plt"));
  ZipBuilder zip;
  zip.Add("DIR/", "", 8, 0x10);
  zip.Add("plot.plt", "IN;SP1;PA0,0;PD400,0,400,400;PU;", 8);
  zip.Add("stored.txt", "stored", 0);
  add("zip", 1, zip.Build());
  ZipBuilder dwf;
  dwf.Add("a.w2d", "w2d", 8);
  dwf.Add("manifest.xml",
          "<?xml version=\"1.0\"?><M><Sections><Section title=\"A\"><Toc>"
          "<Resource mime=\"application/x-w2d\" href=\"/a.w2d\"/></Toc></Section></Sections></M>",
          8);
  add("dwf", 2, dwf.Build());
  add("pcl-rle", 3, {1, 4, 0x02, 0xAA, 0x00, 0xBB, 0});
  add("pcl-packbits", 3, {2, 7, 0xFE, 0x11, 0x02, 0x01, 0x02, 0x03, 0x80});
  add("pcl-delta", 3, {3, 3, 0x21, 0x55, 0x66, 4, 0x1F, 0x01, 0x77, 0x00});
  add("pcl-replacement", 3, {4, 2, 0x09, 0x77, 3, 0xA2, 0x02, 0x33});
  add("pcl-near", 3, {5, 4, 0x00, 0x7F, 0x80, 0x00, 3, 0x00, 0x84, 0x21, 4, 0x81, 0x00, 0x00, 0x00});
}
