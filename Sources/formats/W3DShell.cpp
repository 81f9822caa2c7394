// The compressed shells of W3D streams: the bit reader TkvVarStream and the Edgebreaker decoder of the connectivity
// (C, L, E, R and S operations over a boundary ring) with the correction table of dummy and duplicate vertices.
#include <algorithm>
#include <map>
#include <set>

#include "formats/W3DParser.h"

// --- TkvVarStream -------------------------------------------------------------------------------------------------------

TkvVarStream::TkvVarStream(std::span<const uint8_t> AData)
{
  // Bytes join least significant first; one to three bytes left over at the end are dropped.
  FRData.resize(AData.size() / 4);
  for (size_t i = 0; i < FRData.size(); ++i)
    FRData[i] = static_cast<uint32_t>(AData[4 * i]) | static_cast<uint32_t>(AData[4 * i + 1]) << 8 |
                static_cast<uint32_t>(AData[4 * i + 2]) << 16 | static_cast<uint32_t>(AData[4 * i + 3]) << 24;
  // Width 32 has its own case because shifting a 32-bit value by 32 is undefined. For 4 bits the
  // mask is 15 and the range 7.
  for (int n = 1; n <= 32; ++n) {
    FMask[n] = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    FRange[n] = static_cast<int32_t>((1u << (n - 1)) - 1);
  }
}

uint32_t TkvVarStream::Get2(int ABits)
{
  ABits = std::clamp(ABits, 1, 32);
  uint32_t value;
  if (FRBit + ABits <= 32) {
    const uint32_t word = Word(FRUsed);
    value = (word >> (32 - FRBit - ABits)) & FMask[ABits];
    FRBit += ABits;
  } else {
    // The high part is the rest of this word, the low part the top bits of the next.
    const int high = 32 - FRBit, low = ABits - high;
    // With 30 bits used and 5 wanted, high is 2, low is 3 and FRBit ends at 3. FRBit is above 0
    // here, so both parts are 1 to 31 bits and no shift reaches 32.
    value = (Word(FRUsed) & FMask[high]) << low;
    value |= Word(FRUsed + 1) >> (32 - low);
    ++FRUsed;
    FRBit = low;
  }
  // Keeps FRBit within 0 to 31 between calls, which the shifts above rely on.
  if (FRBit == 32) {
    ++FRUsed;
    FRBit = 0;
  }
  return value;
}

// With counts {4, 8}, the 4-bit value 5 gives 5 - 7 = -2. The value 15 leads on to 8 bits, where
// 200 gives 200 - 127 = 73. All ones at the last count is an ordinary value.
int32_t TkvVarStream::Get(std::span<const int> ABits)
{
  if (ABits.empty()) return 0;
  size_t index = 0;
  int bits = std::clamp(ABits[0], 1, 32);
  uint32_t value = Get2(bits);
  while (value == FMask[bits] && index + 1 < ABits.size()) {
    bits = std::clamp(ABits[++index], 1, 32);
    value = Get2(bits);
  }
  return static_cast<int32_t>(value - static_cast<uint32_t>(FRange[bits]));
}

// --- The Edgebreaker decoder ---------------------------------------------------------------------------------------------

namespace {

enum : uint8_t { EbC = 0, EbL = 1, EbE = 2, EbR = 3, EbS = 4 };

uint32_t W3DBlockWord(std::span<const uint8_t> ABlock, size_t AOffset)
{
  if (AOffset + 4 > ABlock.size()) return 0;
  return static_cast<uint32_t>(ABlock[AOffset]) | static_cast<uint32_t>(ABlock[AOffset + 1]) << 8 |
         static_cast<uint32_t>(ABlock[AOffset + 2]) << 16 | static_cast<uint32_t>(ABlock[AOffset + 3]) << 24;
}

// The values of the correction table, zeros past its end.
struct W3DTable {
  std::span<const uint8_t> Data;
  size_t Pos = 0;
  uint32_t Next()
  {
    const uint32_t value = W3DBlockWord(Data, Pos);
    Pos += 4;
    return value;
  }
  // Next moves Pos on even past the end, so this has to answer 0 there instead of subtracting.
  size_t Left() const { return Pos < Data.size() ? (Data.size() - Pos) / 4 : 0; }
};

}  // namespace

// Works per component in two passes: the first derives the boundary length and the split lengths
// from the operations alone, the second replays them on a ring held in P (previous), N (next) and
// V (vertex). Each operation makes one triangle on the edge from node g to its successor.
void W3DDecodeShell(std::span<const uint8_t> ABlock, std::vector<int32_t>& ATriangles, int64_t& APoints)
{
  ATriangles.clear();
  APoints = 0;
  if (ABlock.size() < 20) return;
  const uint8_t scheme = ABlock[0];
  if (scheme > 2) return;
  const size_t header = scheme == 0 ? 20 : 24;
  // Set before the scheme is tested, so the caller gets the point count of schemes 0 and 1 too,
  // with no triangles.
  APoints = W3DBlockWord(ABlock, 16);
  if (scheme != 2 || ABlock.size() < header) return;
  const size_t opLength = std::min<size_t>(W3DBlockWord(ABlock, 4), ABlock.size() - header);
  const std::span<const uint8_t> ops = ABlock.subspan(header, opLength);
  // The table starts on a multiple of 4: a header of 24 and 5 operations end at 29, so it starts
  // at 32.
  const size_t tableStart = (header + opLength + 3) / 4 * 4;
  const size_t tableLength = W3DBlockWord(ABlock, 8);
  W3DTable table{tableStart < ABlock.size()
                     ? ABlock.subspan(tableStart, std::min(tableLength, ABlock.size() - tableStart))
                     : std::span<const uint8_t>()};
  const uint32_t flags = table.Next();
  std::set<int64_t> dummies;
  std::map<int64_t, int64_t> duplicates;
  // Indexes are stored as differences: 3, 2, 4 mean vertices 3, 5 and 9.
  if (flags & 0x08) {
    const size_t n = std::min<size_t>(table.Next(), table.Left());
    int64_t sum = 0;
    for (size_t i = 0; i < n; ++i) dummies.insert(sum += static_cast<int32_t>(table.Next()));
  }
  // The count is in words, not pairs. Each pair is a difference to the duplicate's index and then
  // the plain index that replaces it.
  if (flags & 0x10) {
    const size_t m = std::min<size_t>(table.Next(), table.Left());
    int64_t sum = 0;
    for (size_t i = 0; i + 1 < m; i += 2) {
      sum += static_cast<int32_t>(table.Next());
      duplicates[sum] = static_cast<int32_t>(table.Next());
    }
  }
  const bool box = (flags & 0x20) != 0 && table.Left() >= 6;
  if ((ABlock[2] != 0 && !box) || ops.empty()) return;

  int32_t vertexCount = 0;
  std::vector<int32_t> P, N, V;
  TkvEasyStack freeNodes, splits;
  size_t pos = 0;
  bool stop = false;
  while (pos < ops.size() && !stop) {
    // First pass: the loop length of every S and the initial loop of the component.
    int64_t count = 0;
    std::vector<std::pair<size_t, int64_t>> open;
    std::vector<int64_t> splitLength;
    size_t end = pos;
    bool closed = false;
    for (size_t i = pos; i < ops.size(); ++i) {
      const uint8_t op = ops[i];
      if (op == EbC) {
        --count;
      } else if (op == EbL || op == EbR) {
        ++count;
      } else if (op == EbS) {
        // S and E pair up like brackets. The running count after the S is kept, so that its E can
        // work out the length of the part between them.
        open.emplace_back(splitLength.size(), count - 1);
        splitLength.push_back(-1);
        --count;
      } else if (op == EbE) {
        if (open.empty()) {
          closed = true;
          end = i;
          break;
        }
        splitLength[open.back().first] = count - open.back().second + 1;
        open.pop_back();
        count += 3;
      } else {
        break;  // merges and other bytes are not read
      }
    }
    // C and S each lengthen the boundary by one, L and R shorten it by one, and E uses up three.
    // The operations L, E thus give count 1 and a loop of 4, whose triangles are 0 1 3 and 3 1 2.
    const int64_t loop = count + 3;
    if (!closed || loop < 3) break;
    // An operation takes at most one fresh node, so the loop plus the operations bounds every node
    // index.
    const size_t nodes = static_cast<size_t>(loop) + (end - pos) + 2;
    P.assign(nodes, 0);
    N.assign(nodes, 0);
    V.assign(nodes, 0);
    for (int64_t c = 0; c < loop; ++c) {
      P[c] = static_cast<int32_t>(c == 0 ? loop - 1 : c - 1);
      N[c] = static_cast<int32_t>(c == loop - 1 ? 0 : c + 1);
      // Numbering runs on across components: first the loop's vertices, then one for each C.
      V[c] = vertexCount++;
    }
    auto fresh = static_cast<int32_t>(loop);
    int32_t g = 0;
    size_t splitCounter = 0;
    freeNodes.Clear();
    splits.Clear();
    for (size_t i = pos; i <= end; ++i) {
      const int32_t a = V[g], b = V[N[g]];
      // C and S pop a node without asking, so one must be ready before the switch.
      if (freeNodes.Used() == 0) freeNodes.Push(fresh++);
      int32_t third = 0;
      switch (ops[i]) {
        // The new node h takes over a in front of g, and g moves to the new vertex, so the next
        // edge runs from the new vertex to b.
        case EbC: {
          third = vertexCount++;
          const int32_t h = freeNodes.Pop();
          N[P[g]] = h;
          P[h] = P[g];
          N[h] = g;
          P[g] = h;
          V[h] = V[g];
          V[g] = third;
          break;
        }
        case EbL: {
          const int32_t p = P[g];
          third = V[p];
          V[g] = V[p];
          freeNodes.Push(p);
          P[g] = P[p];
          N[P[g]] = g;
          break;
        }
        // Drops b's node; the next edge runs from a to the third vertex.
        case EbR: {
          const int32_t n = N[g];
          third = V[N[n]];
          freeNodes.Push(n);
          N[g] = N[n];
          P[N[g]] = g;
          break;
        }
        // Cuts the ring in two at the third vertex, which ends up in both parts. Node g goes on
        // with the part up to h, while s keeps the rest for the matching E. For S followed at once
        // by E the length is 1, the walk takes 2 steps and g's part has 3 nodes.
        case EbS: {
          const int64_t length = splitCounter < splitLength.size() ? splitLength[splitCounter] : -1;
          int32_t h = g;
          // The walk never goes round more nodes than exist.
          const int64_t steps = std::min<int64_t>(length + 1, static_cast<int64_t>(nodes));
          for (int64_t k = 0; length >= 0 && k < steps; ++k) h = N[h];
          third = V[N[h]];
          const int32_t s = freeNodes.Pop();
          splits.Push(s);
          N[P[g]] = s;
          P[s] = P[g];
          N[s] = N[h];
          P[N[h]] = s;
          V[s] = V[g];
          V[g] = V[N[h]];
          P[g] = h;
          N[h] = g;
          ++splitCounter;
          break;
        }
        // The last three nodes are released, and work resumes at the latest part an S put aside.
        default: {  // E
          third = V[P[g]];
          freeNodes.Push(g);
          freeNodes.Push(P[g]);
          freeNodes.Push(N[g]);
          if (splits.Used() > 0) g = splits.Pop();
          break;
        }
      }
      ATriangles.insert(ATriangles.end(), {3, a, b, third});
      // A repeated vertex ends the decoding of all components; the triangle itself stays in the
      // list.
      if (a == b || b == third || a == third) {
        stop = true;
        break;
      }
    }
    pos = end + 1;
  }

  // Corrections: triangles on dummy vertices go, duplicates take their original, the rest close up.
  if (dummies.empty() && duplicates.empty()) return;
  // With vertex 2 a dummy and 4 a duplicate, vertex 3 becomes 2 and 5 becomes 3.
  std::vector<int32_t> renumber(static_cast<size_t>(vertexCount));
  int32_t removed = 0;
  for (int32_t v = 0; v < vertexCount; ++v) {
    const bool dummy = dummies.count(v) != 0, duplicate = duplicates.count(v) != 0;
    renumber[v] = v - removed;
    if (dummy || duplicate) ++removed;
  }
  std::vector<int32_t> result;
  for (size_t t = 0; t + 3 < ATriangles.size(); t += 4) {
    const int32_t* tri = &ATriangles[t + 1];
    if (dummies.count(tri[0]) || dummies.count(tri[1]) || dummies.count(tri[2])) continue;
    result.push_back(3);
    for (int k = 0; k < 3; ++k) {
      const auto dup = duplicates.find(tri[k]);
      const bool inRange = tri[k] >= 0 && tri[k] < vertexCount;
      result.push_back(dup != duplicates.end() ? static_cast<int32_t>(dup->second)
                                               : (inRange ? renumber[tri[k]] : tri[k]));
    }
  }
  ATriangles = std::move(result);
}
