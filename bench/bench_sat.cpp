// ACIS data: parsing a large generated SAT text into its model and wireframe (plain and DXF-encoded), and converting
// a large SAB block into SAT lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document/DXFConv.h"
#include "entities/DXFConvACIS.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/kvSATBinToTextConv.h"

namespace {

// An index of -1 gives "$-1", the null pointer, which callers rely on for the end of a chain.
std::string Ptr(int AIndex)
{
  std::string text(1, '$');
  text += std::to_string(AIndex);
  return text;
}

// Seventeen significant digits let a double be read back exactly; the longest such text, with sign
// and exponent, is 24 characters and fits the buffer.
std::string Num(double AValue)
{
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", AValue);
  return text;
}

// ACount unit cubes side by side as bodies of one SAT text of version 700 (records numbered from the first body):
// the bodies first, then per cube its lump, shell, 6 faces and loops, 24 coedges, 12 edges and curves, 8 vertices
// and points, 6 planes.
std::vector<std::string> CubesSat(int ACount)
{
  // The corners of each face run so that two faces sharing an edge pass along it in opposite
  // directions. The edge search below depends on this: a face listed the other way round would
  // miss its shared edges and push the count past the 12 slots.
  static const int corners[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  const double unit[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  constexpr int perCube = 2 + 6 + 6 + 24 + 12 + 12 + 8 + 8 + 6;
  // With its body a cube takes 84 + 1 = 85 records. The vector is sized up front and filled by
  // index, since records point forward to ones not written yet.
  std::vector<std::string> records(static_cast<size_t>(ACount) * (perCube + 1));
  for (int c = 0; c < ACount; ++c) {
    // For 100 cubes, cube 2 has its body at 2 and its other records from 100 + 2 * 84 = 268.
    const int base = ACount + c * perCube;
    const int lump = base, shell = base + 1, face0 = base + 2, loop0 = face0 + 6, coedge0 = loop0 + 6,
              edge0 = coedge0 + 24, curve0 = edge0 + 12, vertex0 = curve0 + 12, point0 = vertex0 + 8,
              plane0 = point0 + 8;
    records[c] = "body $-1 -1 $-1 " + Ptr(lump) + " $-1 $-1 #";
    records[lump] = "lump $-1 -1 $-1 $-1 " + Ptr(shell) + " " + Ptr(c) + " #";
    records[shell] = "shell $-1 -1 $-1 $-1 $-1 " + Ptr(face0) + " $-1 " + Ptr(lump) + " #";
    int edges = 0;
    int edgeEnds[12][2];
    int coedgeEdge[24];
    bool coedgeReversed[24];
    for (int f = 0; f < 6; ++f)
      for (int k = 0; k < 4; ++k) {
        const int a = corners[f][k], b = corners[f][(k + 1) % 4];
        int found = -1;
        // Looks for the edge stored as b to a by an earlier face. Face 0 ends with corners 1 to 0
        // and stores edge 3; face 2 starts with 0 to 1, finds edge 3 and marks its coedge
        // reversed.
        for (int e = 0; e < edges; ++e)
          if (edgeEnds[e][0] == b && edgeEnds[e][1] == a) found = e;
        coedgeReversed[f * 4 + k] = found >= 0;
        if (found < 0) {
          edgeEnds[edges][0] = a;
          edgeEnds[edges][1] = b;
          found = edges++;
        }
        coedgeEdge[f * 4 + k] = found;
      }
    // Cubes stand two units apart along x, leaving a gap of one: cube 3 spans x from 6 to 7.
    const double dx = 2.0 * c;
    for (int f = 0; f < 6; ++f) {
      records[face0 + f] = "face $-1 -1 $-1 " + Ptr(f < 5 ? face0 + f + 1 : -1) + " " + Ptr(loop0 + f) + " " +
                           Ptr(shell) + " $-1 " + Ptr(plane0 + f) + " forward single #";
      records[loop0 + f] = "loop $-1 -1 $-1 $-1 " + Ptr(coedge0 + f * 4) + " " + Ptr(face0 + f) + " #";
      records[plane0 + f] = "plane-surface $-1 -1 $-1 " + Num(dx) + " 0 0 0 0 1 1 0 0 forward_v I I I I #";
      for (int k = 0; k < 4; ++k) {
        const int i = f * 4 + k;
        // Next and previous wrap within the four coedges of the face; (k + 3) % 4 steps back by
        // one without going negative.
        records[coedge0 + i] = "coedge $-1 -1 $-1 " + Ptr(coedge0 + f * 4 + (k + 1) % 4) + " " +
                               Ptr(coedge0 + f * 4 + (k + 3) % 4) + " $-1 " + Ptr(edge0 + coedgeEdge[i]) +
                               (coedgeReversed[i] ? " reversed " : " forward ") + Ptr(loop0 + f) + " $-1 #";
      }
    }
    for (int e = 0; e < 12; ++e) {
      const double* a = unit[edgeEnds[e][0]];
      const double* b = unit[edgeEnds[e][1]];
      // The parameters 0 and 1 match the curve below, which starts at corner a and has b - a as
      // its direction, so parameter 1 lands on corner b.
      records[edge0 + e] = "edge $-1 -1 $-1 " + Ptr(vertex0 + edgeEnds[e][0]) + " 0 " + Ptr(vertex0 + edgeEnds[e][1]) +
                           " 1 $-1 " + Ptr(curve0 + e) + " forward @7 unknown #";
      records[curve0 + e] = "straight-curve $-1 -1 $-1 " + Num(a[0] + dx) + " " + Num(a[1]) + " " + Num(a[2]) + " " +
                            Num(b[0] - a[0]) + " " + Num(b[1] - a[1]) + " " + Num(b[2] - a[2]) + " I I #";
    }
    for (int v = 0; v < 8; ++v) {
      records[vertex0 + v] = "vertex $-1 -1 $-1 $-1 " + Ptr(point0 + v) + " #";
      records[point0 + v] =
          "point $-1 -1 $-1 " + Num(unit[v][0] + dx) + " " + Num(unit[v][1]) + " " + Num(unit[v][2]) + " #";
    }
  }
  // The header goes in last: until then an index into the vector equals the record number used in
  // the pointers.
  records.insert(records.begin(), {"700 0 1 0", "8 bench 7 ACIS 7.0 0"});
  return records;
}

// Turns each byte into one UTF-16 unit, or with AEncode into the character encoding of ACIS text
// in DXF, where spaces stay as they are. "$-1" becomes "{rn".
std::vector<UnicodeString> Widen(const std::vector<std::string>& ALines, bool AEncode)
{
  std::vector<UnicodeString> lines;
  lines.reserve(ALines.size());
  for (const std::string& line : ALines) {
    UnicodeString u;
    for (const char c : line) {
      if (!AEncode || c == ' ') {
        u += static_cast<char16_t>(static_cast<uint8_t>(c));
        continue;
      }
      u += static_cast<char16_t>((0x9F - static_cast<uint8_t>(c)) & 0xFF);
      // 'A' (0x41) encodes to 0x9F - 0x41 = 0x5E, the caret, which DXF writes with a space after
      // it.
      if (c == 'A') u += u' ';
    }
    lines.push_back(std::move(u));
  }
  return lines;
}

// Loads the document before a solid is handed to it, so that this work stays outside the timed
// loop.
TObjectPtr<TkvDXFConverter> NewDocument()
{
  RegisterComplexEntityClasses();
  auto doc = TkvDXFConverter::CreateEx();
  doc->LayerByName(u"0");
  LoadConverterEntities(doc.get());
  return doc;
}

// Parsing A cubes (about 100 records each) into a solid's model and wireframe.
void ParseCubes(benchmark::State& state, bool AEncoded)
{
  const int count = static_cast<int>(state.range(0));
  const std::vector<UnicodeString> lines = Widen(CubesSat(count), AEncoded);
  auto doc = NewDocument();
  int children = 0;
  for (auto _ : state) {
    // A new solid for each pass makes the parse start from nothing; freeing it at the end of the
    // pass is timed too. The solid is never added to a section, so the pointer here keeps
    // ownership.
    TObjectPtr<TkvDXF3dSolid> solid(new TkvDXF3dSolid());
    solid->SetProprietaryData(lines);
    solid->SetProprietaryDataDecoded(!AEncoded);
    solid->SetSATDirect(true);
    doc->Loads(solid.get());
    children = solid->GetCount();
    benchmark::DoNotOptimize(children);
  }
  // Counts text lines, the two header lines included: 100 cubes give 8,502.
  state.counters["records"] = static_cast<double>(lines.size());
  state.counters["children"] = children;
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(lines.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SatParseCubes(benchmark::State& state) { ParseCubes(state, false); }
BENCHMARK(BM_SatParseCubes)->Arg(100)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The same 2,000 cubes as the middle plain run, so the two times can be compared for the cost of
// decoding.
void BM_SatParseEncodedCubes(benchmark::State& state) { ParseCubes(state, true); }
BENCHMARK(BM_SatParseEncodedCubes)->Arg(2000)->Unit(benchmark::kMillisecond);

// A SAB block of ARecords records of points, converted into SAT lines.
void BM_SabToSat(benchmark::State& state)
{
  std::vector<uint8_t> bytes;
  // Appends raw memory, so numbers land in the byte order of the machine.
  const auto push = [&](const void* AData, size_t ASize) {
    const auto* p = static_cast<const uint8_t*>(AData);
    bytes.insert(bytes.end(), p, p + ASize);
  };
  push("ACIS BinaryFile", 15);
  // The length takes one byte, which limits a name to 255 characters.
  const auto ident = [&](const char* AText) {
    bytes.push_back(13);
    bytes.push_back(static_cast<uint8_t>(std::strlen(AText)));
    push(AText, std::strlen(AText));
  };
  ident("body");
  bytes.push_back(17);
  // Each pass adds 7 + 15 + 25 + 1 = 48 bytes, so 100,000 records make about 4.8 MB.
  for (int64_t r = 0; r < state.range(0); ++r) {
    ident("point");
    for (int k = 0; k < 3; ++k) {
      bytes.push_back(12);
      const int32_t pointer = -1;
      push(&pointer, 4);
    }
    bytes.push_back(19);
    for (int k = 0; k < 3; ++k) {
      // The divisor starts at 1, so it is never zero; record 0 holds 1000, 500 and 333.33...
      const double v = 1000.0 / (r + k + 1);
      push(&v, 8);
    }
    bytes.push_back(17);
  }
  size_t lines = 0;
  for (auto _ : state) {
    // The converter is given a pointer into bytes, which must stay unchanged while it works.
    TkvSATBinToTxtConv conv(bytes.data(), static_cast<int64_t>(bytes.size()));
    conv.Convert(u' ', u'#');
    lines = static_cast<size_t>(conv.SatStringCount());
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = static_cast<double>(lines);
  // The rate is measured on the binary input, not on the text produced.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SabToSat)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
