// Proxy graphics: the input as the record stream of a proxy entity, interpreted into entities through the aligned
// reader over memory (the DXF form) or through the DWG bit-stream reader at a bit offset (the DWG form).
//
// The input is one byte of flags followed by the stream: bit 0 the DWG reader (else memory), bits 1-3 the bit offset
// at which the stream starts in the DWG data, bit 4 a version of R2007 on (UTF-16 strings, else code-page strings),
// bit 5 a document for the code page of 8-bit texts.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "document/DXFConv.h"
#include "dwg-read/DWGProxyReader.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvProxyGraphics.h"
#include "support/ProxyGraphicsWriter.h"

namespace {

TObjectPtr<TkvDXFConverter> NewDocument()
{
  RegisterComplexEntityClasses();
  auto doc = TkvDXFConverter::CreateEx();
  doc->SetLoadingState(true);
  doc->SetLoadingState(false);
  doc->LayerByName(u"0");
  return doc;
}

// The bytes starting ALead bits into the result (the bits before them set), so that nothing is byte-aligned.
std::vector<uint8_t> ShiftedBits(const std::string& ABytes, unsigned ALead)
{
  std::vector<uint8_t> out(ABytes.size() + 1, 0);
  if (ALead == 0) {
    std::copy(ABytes.begin(), ABytes.end(), out.begin());
    return out;
  }
  out[0] = static_cast<uint8_t>(0xFF << (8 - ALead));
  for (size_t i = 0; i < ABytes.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(ABytes[i]);
    out[i] |= static_cast<uint8_t>(b >> ALead);
    out[i + 1] |= static_cast<uint8_t>(b << (8 - ALead));
  }
  return out;
}

// The binary chunks of the ACAD_PROXY_ENTITY records of a DXF file (groups 310 after the graphics size), one string
// per record; none when the file cannot be read.
std::vector<std::string> SampleProxyGraphics(const std::filesystem::path& AFile)
{
  std::vector<std::string> streams;
  std::ifstream in(AFile, std::ios::binary);
  std::string code, value;
  bool inProxy = false, inGraphics = false;
  const auto trim = [](std::string& S) {
    while (!S.empty() && (S.back() == '\r' || S.back() == '\n' || S.back() == ' ')) S.pop_back();
    S.erase(0, S.find_first_not_of(' '));
  };
  while (std::getline(in, code) && std::getline(in, value)) {
    trim(code);
    trim(value);
    const int group = std::atoi(code.c_str());
    if (group == 0) {
      inProxy = value == "ACAD_PROXY_ENTITY";
      inGraphics = false;
      if (inProxy) streams.emplace_back();
    } else if (inProxy && (group == 92 || group == 160)) {
      inGraphics = true;
    } else if (inProxy && inGraphics && group == 310) {
      for (size_t i = 0; i + 1 < value.size(); i += 2)
        streams.back() += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
    } else {
      inGraphics = false;
    }
  }
  return streams;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  FuzzedDataProvider input(Data, Size);
  const uint8_t flags = input.ConsumeIntegral<uint8_t>();
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  const TkvDWGVersion version = flags & 16 ? acR2007 : acR2000;
  static TObjectPtr<TkvDXFConverter> doc = NewDocument();

  std::vector<TObjectPtr<TkvDXFEntity>> entities;
  std::vector<TkvProxyAttributes> attributes;
  if (flags & 1) {
    const unsigned lead = (flags >> 1) & 7;
    const std::vector<uint8_t> data = ShiftedBits(bytes, lead);
    TdwgBitStream bits(data.data(), lead + 8 * uint64_t(bytes.size()), lead, version);
    TDWGProxyReader reader(bits);
    ReadProxyGraphics(entities, attributes, flags & 32 ? doc.get() : nullptr, reader);
    qfuzz::Check(bits.Position() <= lead + 8 * uint64_t(bytes.size()), "proxy reader passed the stream's limit");
  } else {
    TCustomAlignedDataReader reader(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), version);
    ReadProxyGraphics(entities, attributes, flags & 32 ? doc.get() : nullptr, reader);
    qfuzz::Check(reader.BytesLeft() >= 0, "aligned reader passed the end of its data");
  }
  qfuzz::Check(entities.size() == attributes.size(), "an entity without its attribute record");
  // Every entity comes from at least four bytes of the stream (a face index list entry is the smallest source).
  qfuzz::Check(entities.size() <= bytes.size() / 4 + 1, "more entities than the stream can describe");
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  using qtest::ProxyFields;
  TFMatrix shift = IdentityMatrix;
  shift.E0 = {0, 0, 5};
  qtest::ProxyGraphicsWriter w;
  w.Record(40, ProxyFields().Zeros(16));
  w.Record(14, ProxyFields().Int(5));
  w.Record(16, ProxyFields().Int(2));
  w.Record(18, ProxyFields().Int(32767));
  w.Record(22, ProxyFields().Byte(7).Zeros(3));
  w.Record(23, ProxyFields().Int(50));
  w.Record(24, ProxyFields().Double(0.5));
  w.Record(6, ProxyFields().Points({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}));
  w.Record(20, ProxyFields().Int(1));
  w.Record(7, ProxyFields().Points({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}));
  w.Record(29, ProxyFields().Matrix(shift));
  w.Record(2, ProxyFields().Point({1, 1, 0}).Double(1).Point({0, 0, 1}));
  w.Record(4, ProxyFields().Point({0, 0, 0}).Double(2).Point({0, 0, 1}).Point({1, 0, 0}).Double(1.5).Int(0));
  w.Record(5, ProxyFields().Point({0, 0, 0}).Point({1, 1, 0}).Point({2, 0, 0}).Int(0));
  w.Record(31);
  w.Record(11, ProxyFields()
                   .Point({1, 2, 0}).Point({0, 0, 1}).Point({0, 1, 0})
                   .Padded("Label").Int(-1).Zeros(4)
                   .Double(2).Double(1).Double(0)
                   .Point({1, 0, 0}).Zeros(4).Padded("simplex.shx").Zeros(4));
  w.Record(36, ProxyFields()
                   .Point({0, 0, 0}).Point({0, 0, 1}).Point({1, 0, 0})
                   .Double(1).Double(1).Double(0)
                   .Wide(u"A\u00E9"));
  w.Record(9, ProxyFields()
                  .Int(3).Point({0, 0, 0}).Point({1, 0, 0}).Point({0, 1, 0})
                  .Int(4).Int(3).Int(0).Int(1).Int(2));
  w.Record(8, ProxyFields()
                  .Int(2).Int(2).Point({0, 0, 0}).Point({1, 0, 0}).Point({0, 1, 0}).Point({1, 1, 0}));
  const std::vector<uint8_t> stream = w.Bytes();
  const std::string body(stream.begin(), stream.end());
  ASeeds.Add("records-memory", std::string(1, char(32)) + body);
  ASeeds.Add("records-bits-3", std::string(1, char(1 | (3 << 1) | 32)) + body);
  ASeeds.Add("records-bits-wide", std::string(1, char(1 | (5 << 1) | 16)) + body);
  const std::filesystem::path samples = QUORVEX_SAMPLES_DIR;
  int n = 0;
  for (const char* file : {"dwg-dxf/r14/Leader.dxf", "dwg-dxf/2013/gh109_1.dxf"}) {
    const bool wide = std::string(file).find("2013") != std::string::npos;
    for (const std::string& graphics : SampleProxyGraphics(samples / file)) {
      if (graphics.empty()) continue;
      ASeeds.Add("sample-" + std::to_string(n++), std::string(1, char(wide ? 16 | 32 : 32)) + graphics);
      if (n % 8 == 1) ASeeds.Add("sample-bits-" + std::to_string(n), std::string(1, char(1 | (7 << 1) | (wide ? 16 : 0))) + graphics);
    }
  }
}
