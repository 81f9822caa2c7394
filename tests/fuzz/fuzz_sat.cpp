// ACIS data: the SAB converter on the input, and the input as the ACIS data of a solid or a region loaded into a
// document (SAB data converted, text read as plain SAT lines or in the DXF-encoded form), its wireframe and its
// sub-entity group built and freed.
//
// The input is one byte of flags followed by the data: bit 0 a region (else a 3DSOLID), bit 1 the data through
// LoadFromMemory (SAB or text), bit 2 plain lines (else DXF-encoded), bit 3 SATDirect.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "document/DXFConv.h"
#include "entities/DXFConvACIS.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/kvSATBinToTextConv.h"

namespace {

TObjectPtr<TkvDXFConverter> NewDocument()
{
  RegisterComplexEntityClasses();
  auto doc = TkvDXFConverter::CreateEx();
  doc->SetLoadingState(true);
  doc->SetLoadingState(false);
  doc->LayerByName(u"0");
  doc->GetSection(csEntities);
  LoadConverterEntities(doc.get());
  return doc;
}

// Bytes split at line breaks, each byte one UTF-16 unit.
std::vector<UnicodeString> ByteLines(const std::string& ABytes)
{
  std::vector<UnicodeString> lines(1);
  for (const char c : ABytes) {
    if (c == '\n') lines.emplace_back();
    else lines.back() += static_cast<char16_t>(static_cast<uint8_t>(c));
  }
  return lines;
}

// The DXF form of a text line: each character c as (0x9F - c) mod 256, a blank after an "A".
std::string Encoded(const std::string& ALine)
{
  std::string out;
  for (const char c : ALine) {
    if (c == ' ') {
      out += ' ';
      continue;
    }
    out += static_cast<char>((0x9F - static_cast<uint8_t>(c)) & 0xFF);
    if (c == 'A') out += ' ';
  }
  return out;
}

std::string Join(const std::vector<std::string>& ALines, bool AEncode)
{
  std::string text;
  for (const std::string& line : ALines) text += (AEncode ? Encoded(line) : line) + "\n";
  return text;
}

// A cube in the layout of version 700 with one transformed body, records numbered from the body.
std::vector<std::string> CubeSat()
{
  return {"700 0 1 0", "8 fuzz 9 ACIS 7.0 0",
          "body $-1 -1 $-1 $1 $-1 $58 #",
          "lump $-1 -1 $-1 $-1 $2 $0 #",
          "shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #",
          "face $-1 -1 $-1 $4 $9 $2 $-1 $52 forward single #",
          "face $-1 -1 $-1 $5 $10 $2 $-1 $53 forward single #",
          "face $-1 -1 $-1 $6 $11 $2 $-1 $54 reversed single #",
          "face $-1 -1 $-1 $7 $12 $2 $-1 $55 forward single #",
          "face $-1 -1 $-1 $8 $13 $2 $-1 $56 forward single #",
          "face $-1 -1 $-1 $-1 $14 $2 $-1 $57 forward single #",
          "loop $-1 -1 $-1 $-1 $15 $3 #", "loop $-1 -1 $-1 $-1 $19 $4 #", "loop $-1 -1 $-1 $-1 $23 $5 #",
          "loop $-1 -1 $-1 $-1 $27 $6 #", "loop $-1 -1 $-1 $-1 $31 $7 #", "loop $-1 -1 $-1 $-1 $35 $8 #",
          "coedge $-1 -1 $-1 $16 $18 $-1 $39 forward $9 $-1 #",
          "coedge $-1 -1 $-1 $17 $15 $-1 $40 reversed $9 $-1 #",
          "coedge $-1 -1 $-1 $18 $16 $-1 $41 forward $9 $-1 #",
          "coedge $-1 -1 $-1 $15 $17 $-1 $42 forward $9 $-1 #",
          "coedge $-1 -1 $-1 $20 $22 $-1 $39 reversed $10 $-1 #",
          "coedge $-1 -1 $-1 $21 $19 $-1 $40 forward $10 $-1 #",
          "coedge $-1 -1 $-1 $22 $20 $-1 $41 reversed $10 $-1 #",
          "coedge $-1 -1 $-1 $19 $21 $-1 $42 reversed $10 $-1 #",
          "coedge $-1 -1 $-1 $23 $23 $-1 $43 forward $11 $-1 #", "coedge $-1 -1 $-1 $24 $24 $-1 $44 forward $11 $-1 #",
          "coedge $-1 -1 $-1 $25 $25 $-1 $45 forward $11 $-1 #", "coedge $-1 -1 $-1 $26 $26 $-1 $39 forward $11 $-1 #",
          "coedge $-1 -1 $-1 $27 $27 $-1 $43 reversed $12 $-1 #", "coedge $-1 -1 $-1 $28 $28 $-1 $44 forward $12 $-1 #",
          "coedge $-1 -1 $-1 $29 $29 $-1 $45 forward $12 $-1 #", "coedge $-1 -1 $-1 $30 $30 $-1 $40 forward $12 $-1 #",
          "coedge $-1 -1 $-1 $31 $31 $-1 $41 forward $13 $-1 #", "coedge $-1 -1 $-1 $32 $32 $-1 $42 forward $13 $-1 #",
          "coedge $-1 -1 $-1 $33 $33 $-1 $43 forward $13 $-1 #", "coedge $-1 -1 $-1 $34 $34 $-1 $44 forward $13 $-1 #",
          "coedge $-1 -1 $-1 $35 $35 $-1 $45 forward $14 $-1 #", "coedge $-1 -1 $-1 $36 $36 $-1 $39 forward $14 $-1 #",
          "coedge $-1 -1 $-1 $37 $37 $-1 $40 forward $14 $-1 #", "coedge $-1 -1 $-1 $38 $38 $-1 $41 forward $14 $-1 #",
          "edge $-1 -1 $-1 $46 0 $47 1 $15 $59 forward @7 unknown #",
          "edge $-1 -1 $-1 $47 0 $48 1 $16 $60 forward @7 unknown #",
          "edge $-1 -1 $-1 $48 0 $49 1 $17 $61 reversed @7 unknown #",
          "edge $-1 -1 $-1 $49 0 $46 1 $18 $62 forward @7 unknown #",
          "edge $-1 -1 $-1 $50 0 $50 1 $23 $63 forward @7 unknown #",
          "edge $-1 -1 $-1 $51 0 $46 1 $24 $64 forward @7 unknown #",
          "edge $-1 -1 $-1 $51 0 $51 1 $25 $65 forward @7 unknown #",
          "vertex $-1 -1 $-1 $39 $66 #", "vertex $-1 -1 $-1 $40 $67 #", "vertex $-1 -1 $-1 $41 $68 #",
          "vertex $-1 -1 $-1 $42 $69 #", "vertex $-1 -1 $-1 $43 $70 #", "tvertex-vertex $-1 -1 $-1 $44 $46 #",
          "plane-surface $-1 -1 $-1 0 0 0 0 0 -1 1 0 0 forward_v I I I I #",
          "cone-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 1 I I 0 1 1 forward I I I I #",
          "sphere-surface $-1 -1 $-1 0 0 0 1 1 0 0 0 0 1 forward_v I I I I #",
          "torus-surface $-1 -1 $-1 0 0 0 0 0 1 2 0.5 1 0 0 forward_v I I I I #",
          "spline-surface $-1 -1 $-1 forward { exactsur full nurbs 1 1 rational open open none none 2 2 0 1 1 1 0 1 "
          "1 1 0 0 0 1 1 0 0 1 0 1 0 1 1 1 1 1 } I I I I #",
          "spline-surface $-1 -1 $-1 forward { sweepsur full 1 } I I I I #",
          "transform $-1 -1 0 1 0 -1 0 0 0 0 1 5 6 7 2 rotate no_reflect no_shear #",
          "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #",
          "ellipse-curve $-1 -1 $-1 0 0 0 0 0 1 1 0 0 0.5 I I #",
          "intcurve-curve $-1 -1 $-1 forward { exactcur nurbs 3 open 2 0 4 1 4 0 0 0 1 1 1 0 1 2 2 0 1 3 3 0 1 4 4 0 1 "
          "5 5 0 1 0 F 0 F 1 } I I #",
          "intcurve-curve $-1 -1 $-1 forward { bldcur nubs 2 open 2 0 3 1 3 0 0 0 1 1 0 2 0 0 } I I #",
          "ellipse-curve $-1 -1 $-1 1 1 1 1 0 0 0 2 0 1 F 0 F 3 #",
          "helix $-1 -1 $-1 #",
          "intcurve-curve $-1 -1 $-1 forward { exactcur nubs 1 open 2 0 2 1 2 0 0 0 1 1 1 } I I #",
          "point $-1 -1 $-1 0 0 0 #", "point $-1 -1 $-1 1 0 0 #", "point $-1 -1 $-1 1 1 0 #",
          "point $-1 -1 $-1 0 1 0 #", "point $-1 -1 $-1 0 0 1 #",
          "End-of-ACIS-data"};
}

// SAB bytes of two records.
std::string SabSample()
{
  std::string s = "ACIS BinaryFile";
  const auto ident = [&](const std::string& AText) {
    s += char(13);
    s += char(AText.size());
    s += AText;
  };
  const auto pointer = [&](int32_t AValue) {
    s += char(12);
    for (int i = 0; i < 4; ++i) s += char((uint32_t(AValue) >> (8 * i)) & 0xFF);
  };
  ident("asmheader");
  pointer(-1);
  s += char(17);
  ident("body");
  pointer(-1);
  pointer(2);
  s += char(17);
  s += char(14);
  s += char(8);
  s += "intcurve";
  ident("curve");
  s += char(21);
  s += std::string(4, '\0');
  s += char(15);
  s += char(9);
  s += std::string("\xFF\xFF\xFF\xFF", 4);
  s += "tail";
  return s;
}

// The ACIS data of a sample drawing, when the samples are there: the encoded SAT lines of its first 3DSOLID (groups 1
// and 3) and the SAB bytes of its first ASM_Data record (groups 310), each empty when the file has none.
void SampleAcisData(const std::filesystem::path& AFile, std::string& ASat, std::string& ASab)
{
  std::ifstream in(AFile, std::ios::binary);
  std::string code, value, record;
  bool inSolid = false, inAsm = false;
  const auto trim = [](std::string& S) {
    while (!S.empty() && (S.back() == '\r' || S.back() == '\n')) S.pop_back();
  };
  while (std::getline(in, code) && std::getline(in, value)) {
    trim(code);
    trim(value);
    const int group = std::atoi(code.c_str());
    if (group == 0) {
      if (inSolid && !ASat.empty()) inSolid = false;
      inSolid = ASat.empty() && value == "3DSOLID";
      if (inAsm && !ASab.empty()) break;
      inAsm = false;
    } else if (inSolid && (group == 1 || group == 3)) {
      ASat += value + "\n";
    } else if (group == 2 && value == "ASM_Data" && ASab.empty()) {
      inAsm = true;
    } else if (inAsm && group == 310) {
      for (size_t i = 0; i + 1 < value.size(); i += 2) ASab += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  FuzzedDataProvider input(Data, Size);
  const uint8_t flags = input.ConsumeIntegral<uint8_t>();
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  // The converter alone: the text it makes never outgrows its data by more than a fixed factor.
  TkvSATBinToTxtConv conv(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (conv.Convert(u' ', u'#')) {
    size_t length = 0;
    for (int i = 0; i < conv.SatStringCount(); ++i) length += conv.GetSatString(i).size();
    qfuzz::Check(length <= 64 * bytes.size() + 64, "SAB text out of proportion to its data");
  }

  static TObjectPtr<TkvDXFConverter> doc = NewDocument();
  TObjectPtr<TkvDXFACISEntity> entity(flags & 1 ? static_cast<TkvDXFACISEntity*>(new TkvDXFRegion())
                                                : static_cast<TkvDXFACISEntity*>(new TkvDXF3dSolid()));
  if (flags & 2) {
    entity->LoadFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()), flags & 8);
  } else {
    entity->SetProprietaryData(ByteLines(bytes));
    entity->SetProprietaryDataDecoded(flags & 4);
    entity->SetSATDirect(flags & 8);
  }
  TkvDXFGroup* model = doc->GetSection(csEntities);
  TkvDXFACISEntity* raw = entity.get();
  if (model->AddEntity(raw) < 0) return 0;
  entity.release();
  doc->Loads(raw);
  // Every child comes from a record of the data: an edge gives one entity, a loop one separator.
  qfuzz::Check(raw->GetCount() <= 2 * static_cast<int>(raw->ProprietaryData().size()) + 2,
               "more wireframe entities than records");
  raw->RebuildSubEntityGroup(doc.get());
  raw->FreeSubEntityGroup();
  model->RemoveEntity(raw);
  FreeObject(raw);
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  const std::vector<std::string> cube = CubeSat();
  ASeeds.Add("cube-plain", std::string(1, char(4 | 8)) + Join(cube, false));
  ASeeds.Add("cube-encoded", std::string(1, char(8)) + Join(cube, true));
  ASeeds.Add("cube-region-from-memory", std::string(1, char(1 | 2 | 8)) + Join(cube, false));
  ASeeds.Add("sab", std::string(1, char(2)) + SabSample());
  const std::filesystem::path samples = QUORVEX_SAMPLES_DIR;
  for (const char* file : {"dwg-dxf/example_2004.dxf", "dwg-dxf/example_r14.dxf", "dwg-dxf/example_2013.dxf",
                           "dwg-dxf/2018/TS1.dxf"}) {
    std::string sat, sab;
    SampleAcisData(samples / file, sat, sab);
    const std::string name = std::filesystem::path(file).stem().string();
    if (!sat.empty()) ASeeds.Add(name + "-sat", std::string(1, char(0)) + sat);
    if (!sab.empty()) ASeeds.Add(name + "-sab", std::string(1, char(2)) + sab);
  }
}
