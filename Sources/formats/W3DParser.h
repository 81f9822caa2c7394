// The 3D stream of a DWF sheet (W3D, the HSF format): segments become blocks with block references, modelling
// matrices their placement, lines, polylines, arcs, texts, views and shells (as polyface meshes) entities; attribute
// and option opcodes are read over. TkvVarStream and W3DDecodeShell serve the compressed shells.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/W2DParser.h"

class TkvDXFBlock;
class TkvDXFInsert;
class TkvDXFPolyline;

// The bit reader of compressed shell data: fields of 1 to 32 bits, most significant first, over 32-bit words.
class TkvVarStream {
public:
  explicit TkvVarStream(std::span<const uint8_t> AData);
  // The next ABits bits (1 to 32); zeros past the end.
  uint32_t Get2(int ABits);
  // Reads with the first count; while the value is all ones reads again with the next count; the last value less the
  // range of its count.
  int32_t Get(std::span<const int> ABits);
  int Status() const { return FStatus; }

private:
  uint32_t Word(size_t AIndex) const { return AIndex < FRData.size() ? FRData[AIndex] : 0; }
  std::vector<uint32_t> FRData;
  size_t FRUsed = 0;
  int FRBit = 0;
  int FStatus = 1;
  std::array<uint32_t, 33> FMask{};
  std::array<int32_t, 33> FRange{};
};

// Decodes the connectivity of a compressed shell block: ATriangles receives 4 entries per triangle (3, then three
// vertex indexes after the corrections), APoints the block's point count. Only scheme 2 gives triangles; a block that
// cannot be decoded gives what was decoded before the fault, never a read or write outside its bounds.
void W3DDecodeShell(std::span<const uint8_t> ABlock, std::vector<int32_t>& ATriangles, int64_t& APoints);

class Tw3dParser : public TwxdParser {
public:
  explicit Tw3dParser(TkvW2DState& AState);
  ~Tw3dParser() override;

  // The stream version from the header comment ("11.00" gives 1100).
  int VersionW3D() const { return FVersionW3D; }

protected:
  void Parse() override;
  bool CheckHeader() override;

private:
  float ReadFloat();
  TFPoint ReadPoint3();
  TFMatrix ReadMatrix();
  // Names: counted by a byte, by a word, by a byte with 254 (word) and 255 (32-bit) escapes, by a word with 0xFFFF
  // (32-bit) escape; counts are held to the data left.
  std::string ReadNameBytes(int64_t ACount);
  std::string ReadNameByte() { return ReadNameBytes(ReadByte()); }
  std::string ReadNameWord() { return ReadNameBytes(ReadWord()); }
  std::string ReadNameByteExt();
  std::string ReadNameWordExt();
  uint32_t ReadOptionMask();
  void Skip(int64_t ABytes);
  // A count from the file held to what AItemSize-byte items the data left can hold.
  int64_t BoundCount(int64_t ACount, int64_t AItemSize) const;

  // Gives the entity the current colour and weight and adds it to the current block or the entity list; answers it,
  // or nil when it was refused (and freed).
  TkvDXFEntity* AddW3DEntity(TObjectPtr<TkvDXFEntity> AEntity);
  void OpenSegment();
  void CloseSegment();
  void IncludeSegment();
  void ModellingMatrix();
  void PlaceInsert(TkvDXFInsert& AInsert, const TFMatrix& AMatrix);
  void LoadsBlock(TkvDXFBlock* ABlock);
  TkvDXFBlock* NewBlock(const UnicodeString& AName);
  void ReadArc(bool AFull);
  void ReadText();
  void ReadView();
  void ReadShell();
  void ReadShellAttributes(int64_t APointCount, const std::vector<int32_t>& AFaceList, bool AOneEdge);
  // A polyface mesh of that many points read from the stream (held to the data left), not yet added.
  TObjectPtr<TkvDXFPolyline> ReadMesh(int64_t APointCount);
  void ReadColor();
  void ReadFont();
  void ReadHeuristics();
  void ReadRenderingOptions();
  void ReadZlib();

  bool FFlagSeenHeader = false;
  int FVersionW3D = 0;
  TColor FColor = 0;
  float FLWeight = 0;
  float FTextRotation = 0;
  float FTextSize = 0;
  uint32_t FLastMask = 0;
  TkvDXFInsert* FInsertPrev = nullptr;
  TkvDXFBlock* FCurrentBlock = nullptr;
  int FCountPrevEntityBlock = 0;
  std::vector<TkvDXFBlock*> FListShadowBlock;
  std::vector<TkvDXFBlock*> FStackBlock;
  // The number in the names of the blocks matrices make.
  uint32_t FBlockSerial = 0;
};
