// The SAT reader: TkvSATParser turns the ACIS text of an ACIS entity (DXFConvACIS.h) into its B-rep model
// (kvBrepConverterModel.h) and, without a mesh builder, into the entity's wireframe children; the entity creator
// TkvSatCreatorEntity places what the reader makes.
//
// Text preparation (kvBrepConverter.cpp): lines from DXF are still encoded (each character c becomes (0x9F - c) mod
// 256, and the character after a decoded "A" is dropped); the lines before the first of the consecutive body records
// are the header; records split over several lines are joined up to the line that holds the terminator, and runs of
// the delimiter in a joined record collapse into one; the version is corrected by the number of "$" in the first
// body record, and either "ACIS File Header" is put in front (version 200 and later) or the body indexes are
// decreased, so that the pointers "$n" of the file are indexes into the record list.
//
// Record access follows pointers by their ordinal among the "$" fields of a record (PointerPosition, shifted for
// versions before 200). Every step checks the parse status first: a missing pointer, a record of an unexpected kind
// or a pointer to its own record drops it, and the walk keeps what it built so far.
//
// The walk (kvBrepConverterReaders.cpp) goes body, lump, shell, face, loop, coedge, edge, vertex point. Every chain
// of the file is bounded: a lump, shell, face, loop or coedge record is read at most once per parse (a chain that
// comes back to a record already read ends there, as the coedge ring ends when it comes round to its first coedge),
// and the vertex-to-point chain is followed at most once per vertex record. Counts taken from the data (knots,
// multiplicities, control points) are read while the data last, never allocated ahead. Numbers are read with "." as
// decimal separator, independent of any locale.
//
// The wireframe (no mesh builder, which is always the case for regions and on this platform): a TkvDXFLine for each
// straight edge, a TkvDXFEllipse for each elliptic edge and a TkvDXFSpline for each intcurve edge, placed in the body's
// transform (its matrix and scale) and given the ACIS entity's layer, colour, line type, line-type scale and line
// weight; a plain TkvDXFEntity before the edges of each loop. The curve of an edge whose sense is reversed runs from
// its end vertex to its start vertex. An entity whose direction runs against its coedge is turned around: a line's
// points are exchanged, an ellipse or a spline gets flag 8.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/DXFConvSplines.h"
#include "entities/DXFConvACIS.h"
#include "entities/kvBrepConverterModel.h"

class TkvDXFBlock;
class TkvDXFInsert;
class TkvSATParser;

// The outcome of reading a number token.
enum TkvSATReadResult : uint8_t { srConverted, srNotNumber, srNoToken };

// The lower and upper sentinels of an unbounded interval end: the smallest positive double (2^-1074) and the
// largest double.
double SATUnboundedLow();
double SATUnboundedHigh();

// The tokens of a record text: each is the text up to the next delimiter; text at the end without a delimiter after
// it is not a token.
class TkvSATTokens {
public:
  TkvSATTokens(std::u16string_view AText, char16_t ADelimiter) : FText(AText), FDelimiter(ADelimiter) {}

  // The next token; false (and an empty token) when none is left.
  bool NextToken(std::u16string_view& AToken);
  // The next token, empty at the end.
  std::u16string_view ReadWord();
  // The next token as a number ("." as decimal separator); the cursor moves on also when it is not one.
  TkvSATReadResult ReadDouble(double& AValue);
  // The next token as a decimal integer.
  TkvSATReadResult ReadInteger(int32_t& AValue);
  // Tokens are read until one converts (X); Y and Z are the next two tokens, 0 when they are no numbers.
  TFPoint ReadPoint();
  // Two bounds, each a word: "F" followed by the value, any other word an unbounded end (SATUnboundedLow,
  // SATUnboundedHigh).
  void ReadInterval(double& ALow, double& AHigh);
  // The tokens at most still to come (a bound for counts read from the data).
  size_t TokensLeftBound() const { return FPos < FText.size() ? FText.size() - FPos : 0; }
  bool AtEnd() const { return FPos >= FText.size(); }
  size_t Position() const { return FPos; }
  void SetPosition(size_t APos) { FPos = APos; }

private:
  std::u16string_view FText;
  char16_t FDelimiter;
  size_t FPos = 0;
};

// Only names the class the mesh builder's iso-lines ask for; they are made as splines (CreateEntity).
class TkvPolyline3D : public TkvDXFSpline {
public:
  KV_DECLARE_CLASS()
};

// Receives what the SAT reader and the mesh builder make, and places it.
//
// The mesh builder's segments (kvBrepConverterMesh.cpp) build a hierarchy of generated blocks: BeginSegment makes a
// block "kvBrepBlock_<escaped name>_<n>" in BLOCKS (n the document's counter of such blocks, names in use skipped, so
// that two runs over one drawing write the same names) and an insert of it in the current parent, and makes them
// current; a face segment also makes an index face in the block, which takes the face's wires. EndSegment goes back
// to the block before, removes what stayed empty (index faces without children, inserts of empty blocks and those
// blocks, and the outermost segment's own insert and block when nothing is left in it), turns splines of no length
// into lines, loads what is left and gives inserts the attributes "Area",
// "CenterMass", "Volume" and "OriginalName" the builder reported ("," as decimal separator). The blocks belong to the
// document from the moment they are added, inserts and index faces to their parents; objects still on the stacks
// when the creator goes are the document's, and the creator never frees them.
class TkvCreatorEntityBase {
public:
  TkvCreatorEntityBase(TkvDXFConverter* AConv, TkvDXFEntity* ABase);
  // Frees the three stacks without freeing what they still hold (those objects belong to the document).
  virtual ~TkvCreatorEntityBase();
  TkvCreatorEntityBase(const TkvCreatorEntityBase&) = delete;
  TkvCreatorEntityBase& operator=(const TkvCreatorEntityBase&) = delete;

  // The current face when a block is current and a face is set, the current block when a block is current, the
  // base entity otherwise.
  TkvDXFEntity* GetCurrentParent() const;
  // Through AddEntityToParent.
  void AddEntity(TkvDXFEntity* AEntity);
  // Adds AEntity to the current parent and answers the parent. An entity the parent refuses is freed.
  virtual TkvDXFEntity* AddEntityToParent(TkvDXFEntity* AEntity);
  // A new index face for face AIndex of the mesh builder's face map: a TkvBrepIndexFace here, owned by the base
  // entity when that is a B-rep group, referring to the current topology.
  virtual TkvBrepEntity* CreateIndexFace(int AIndex);
  // A new topology record (centre of mass, name, volume, area) with the base entity's properties, colour by block.
  virtual TkvBrepObjectTopology* CreateTopology(const TFPoint& ACenter, const UnicodeString& AName, double AVolume,
                                                double AArea);
  // The area of the current face (a TkvBrepIndexFace here), when there is one.
  virtual void SetFaceArea(double AArea);

  // --- The segments of the mesh builder (kvBrepConverterMesh.cpp) ---------------------------------------------------
  // Opens a segment (see the class comment). AIndexFaceMap: -2 keeps the current face, another negative value clears
  // it, 0 or more makes an index face for that face and makes it current. Nothing without a document or BLOCKS.
  void BeginSegment(const TkvColorCAD& AColor, int AIndexFaceMap, const UnicodeString& AName);
  // Closes the current segment (see the class comment).
  void EndSegment();
  // The entity a wire (TkvFlatPoly3D) or iso-line (TkvPolyline3D, made as a TkvDXFSpline) segment goes into: the
  // current parent's last child that is not an insert when it is of exactly that class and continues (a spline whose
  // last fit point is AFirst; a flat 3D polyline always, a new part when its last point is not AFirst), with
  // AIsCreated false; otherwise a new entity holding the segment, with AIsCreated true, which the caller adds.
  TkvDXFEntity* CreateEntity(TClass AClass, const TFPoint& AFirst, bool& AIsCreated, const TFPoint& ALast);
  // An entity of class AClass with the base entity's document, line-type scale, line type and layer, and its
  // colour when the current parent is the base entity (colour by block otherwise); an insert is a scene element.
  TObjectPtr<TkvDXFEntity> NewEntity(TClass AClass) const;
  // The block name of a segment: "kvBrepBlock_", AName with "#", "<", ">", " ", "/" and "?" written as "$" and two
  // upper-case hexadecimal digits, "_" and ANumber.
  static UnicodeString BrepBlockName(const UnicodeString& AName, int32_t ANumber);

  TkvDXFConverter* Converter() const { return FConverter; }
  TkvDXFEntity* Base() const { return FBase; }
  TkvDXFBlock* CurrentBlock() const { return FCurrentBlock; }
  TkvBrepEntity* CurrentFace() const { return FCurrentFace; }
  TkvDXFInsert* CurrentInsert() const { return FCurrentInsert; }
  TkvBrepObjectTopology* CurrentTopology() const { return FCurrentTopology; }
  void SetCurrentTopology(TkvBrepObjectTopology* AValue) { FCurrentTopology = AValue; }
  // The mesh parameters' topology-information switch (always on).
  bool TopologyInformation() const { return FTopologyInformation; }

protected:
  // A new attribute of AInsert: invisible, tag ATag, text and value AText, at the image of the origin under the
  // insert's matrix, height 1, loaded.
  void AddAttribute(TkvDXFInsert* AInsert, const UnicodeString& ATag, const UnicodeString& AText);
  // The children of an index face loaded, splines of no length turned into lines first.
  void LoadFaceChildren(TkvDXFEntity* AFace);

  bool FTopologyInformation = true;
  TkvDXFConverter* FConverter;
  TkvDXFEntity* FBase;
  // The segments of the mesh builder move these.
  TkvStackObject FStackBlock;
  TkvDXFBlock* FCurrentBlock = nullptr;
  TkvBrepEntity* FCurrentFace = nullptr;
  TkvBrepObjectTopology* FCurrentTopology = nullptr;
  TkvStackObject FStackTopology;
  TkvStackObject FStackInsert;
  TkvDXFInsert* FCurrentInsert = nullptr;
};

// The creator of the SAT reader: wireframe entities are turned around when their direction runs against the coedge
// being read.
class TkvSatCreatorEntity : public TkvCreatorEntityBase {
public:
  // The document is the parser's.
  TkvSatCreatorEntity(TkvSATParser* AOwner, TkvDXFEntity* ABase);

  TkvDXFEntity* AddEntityToParent(TkvDXFEntity* AEntity) override;
  // A TkvDXFACISIndexFace with the base entity's properties, colour by block, owned by the base entity.
  TkvBrepEntity* CreateIndexFace(int AIndex) override;
  // The area of the current face (a TkvDXFACISIndexFace).
  void SetFaceArea(double AArea) override;

private:
  TkvSATParser* FOwner;
};

// The callbacks the mesh builder calls (kvBrepConverterMesh.cpp). A wire segment goes into a TkvFlatPoly3D and an
// iso-line segment into a spline (CreateEntity), unless a coordinate is not finite or both points lie 9e9 or more
// from the origin on some axis. Begin segment: with topology information, code -4 gives the current face its area
// and code -3 adds a topology record, other codes do nothing; otherwise BeginSegment with the builder's colour (or
// by block) and name. Triangles become 3D faces with flags 15 (all edges invisible) in the group the mesh parameter
// names.
void MeshDrawWire(const TkvMeshSegment& ASegment);
void MeshDrawISO(const TkvMeshSegment& ASegment);
void MeshBeginSegment(void* AMeshParam, int32_t ACode, const TkvMeshSegmentInfo* AInfo);
void MeshEndSegment(void* AMeshParam);
void MeshTriangles(std::span<const TkvMeshTriangle> ATriangles, void* AMeshParam);

class TkvSATParser {
public:
  explicit TkvSATParser(TkvDXFConverter* AConv);
  ~TkvSATParser();
  TkvSATParser(const TkvSATParser&) = delete;
  TkvSATParser& operator=(const TkvSATParser&) = delete;

  // The whole read of AEntity's lines into its model (the entity made its B-rep root): false without entity,
  // document, lines or body; otherwise the status after the walk. An exception while the bodies are read clears the
  // entity (which frees its model). The meshing request and the document's LoadsGroup on the entity run whatever
  // the walk did.
  bool Parse(TkvDXFACISEntity* AEntity);

  // --- Text preparation (the first steps of Parse) -----------------------------------------------------------------
  // The lines decoded unless ADecoded, then prepared; false when no body record was found.
  bool PrepareLines(const std::vector<UnicodeString>& ALines, bool ADecoded, bool ASATDirect);
  // The DXF form of a line decoded.
  static UnicodeString DecodeLine(std::u16string_view ALine);
  const std::vector<UnicodeString>& Records() const { return FSATStrings; }
  const std::vector<int32_t>& BodiesIndexes() const { return FBodiesIndexes; }
  const TkvSATFileHeader& Header() const { return FHeader; }
  char16_t Delimiter() const { return FDelimiter; }
  void SetDelimiter(char16_t AValue) { FDelimiter = AValue; }
  char16_t EofStr() const { return FEofStr; }
  void SetEofStr(char16_t AValue) { FEofStr = AValue; }

  // --- Record access -------------------------------------------------------------------------------------------
  bool ParsingStatus() const { return FParsingStatus; }
  void SetParsingStatus(bool AValue) { FParsingStatus = AValue; }
  bool NeedToDec() const { return FNeedToDec; }
  // Record AIndex; an index outside the list gives an empty text and drops the status.
  std::u16string_view GetRecord(int AIndex);
  // The record's name in lower case: from its first letter a..z up to the next delimiter. Drops the status when it
  // is down already, or the record has no letter or no delimiter after the name.
  UnicodeString GetRecordName(int AIndex);
  // The ordinal among the "$" fields: from 2 on one less for versions before 200.
  int PointerPosition(int AN) const;
  // The value of the AN-th "$" field of record AIndex (0 and the status down when there is none). With ACheck the
  // misalignment flag is set when the record pointed at carries none of ANames (with AExact the whole name compared,
  // otherwise contained), cleared when it does; while the flag is set results are one less. A result equal to
  // AIndex gives -1 and drops the status unless AAllowSelf.
  int GetPointer(int AIndex, int AN, std::initializer_list<std::u16string_view> ANames, bool AExact, bool AAllowSelf,
                 bool ACheck);
  // The status: whether record AIndex is named one of ANames. Answers AIndex.
  int ExpectKind(int AIndex, std::initializer_list<std::u16string_view> ANames);
  // The text after the delimiter that follows the AN-th "$" of the record; empty for an empty record; a missing
  // "$" or delimiter drops the status.
  std::u16string_view GetRecordTail(int AIndex, int AN);
  // Between the first "{" and the last "}"; the whole record when there is no such pair.
  std::u16string_view GetRecordData(int AIndex);
  // The 1-based position of AWord in the record, 0 when it is absent or "forward" comes before it.
  int HasWord(int AIndex, std::u16string_view AWord);
  // Field AN (0-based) of AText split at the delimiter; a single blank when there is no such field.
  std::u16string_view GetField(std::u16string_view AText, int AN) const;
  TkvSATTokens Tokens(std::u16string_view AText) const { return TkvSATTokens(AText, FDelimiter); }

  // Whether the reader makes wireframe entities (no mesh builder for this parse).
  bool MakesWireframe() const { return !FMeshBuilder; }
  // The coedge being read carries "reversed".
  bool CoEdgeReversed() const { return FCoEdgeReversed; }

private:
  friend class TkvSatCreatorEntity;

  void LoadLines(const std::vector<UnicodeString>& ALines, bool ADecoded);
  bool Prepare(bool ASATDirect);
  void JoinRecords();
  void ParseHeader(const std::vector<UnicodeString>& AHeaderLines);
  int RecordCount() const { return static_cast<int>(FSATStrings.size()); }
  // Marks record AIndex read as a node of kind AKind; false when it was read so before. An index outside the list
  // drops the status (and gives false), as reading it would.
  bool FirstVisit(int AIndex, uint8_t AKind);

  // The walk and the readers (kvBrepConverterReaders.cpp).
  void ReadBody(int AIndex);
  int ReadLump(int AIndex, TkvBody* ABody);
  int ReadShell(int AIndex, TkvBrepLump* ALump);
  int ReadFace(int AIndex, TkvBrepShell* AShell);
  int ReadLoop(int AIndex, TkvBrepFace* AFace);
  int ReadCoEdge(int AIndex, TkvBrepLoop* ALoop);
  void ReadEdge(int AIndex, TkvBrepCoEdge* ACoEdge);
  bool ReadVertexPoint(int AVertex, TFPoint& APoint);
  void ReadSurface(int AIndex, TkvBrepFace* AFace);
  std::unique_ptr<TkvBrepSurface> ReadSplineSurface(int AIndex);
  void ReadCurve(int AIndex, TkvBrepEdge* AEdge);
  void ReadStraight(TkvSATTokens& ATokens, TkvBrepEdge* AEdge);
  void ReadEllipse(TkvSATTokens& ATokens, TkvBrepEdge* AEdge);
  void ReadExactCurve(int AIndex, TkvBrepEdge* AEdge);
  void MakeWireSpline(int AIndex);
  // A new wireframe entity with the ACIS entity's layer, colour, line type, scale and weight.
  template <class T>
  TObjectPtr<T> NewWireEntity() const;
  // A point or a vector of the current body in world coordinates.
  TFPoint ToWorld(const TFPoint& APoint) const;
  TFPoint VectorToWorld(const TFPoint& AVector) const;

  TkvDXFACISEntity* FACIS = nullptr;
  std::unique_ptr<TkvSatCreatorEntity> FSatCreateEntity;
  bool FCoEdgeReversed = false;
  bool FEdgeReversed = false;
  TkvDXFConverter* FConverter;
  TFPoint FPoints[2] = {};
  std::vector<UnicodeString> FSATStrings;
  char16_t FDelimiter = u' ';
  char16_t FEofStr = u'#';
  TkvBrepRoot* FBody = nullptr;
  bool FBadSurface = false;
  bool FParsingStatus = false;
  TkvSATFileHeader FHeader;
  std::vector<int32_t> FBodiesIndexes;
  bool FNeedToDec = false;
  bool FMeshBuilder = false;
  // The transform of the body being read, as the wireframe applies it.
  TFMatrix FBodyMatrix = IdentityMatrix;
  bool FBodyTransformed = false;
  // Per record: the kinds of node it was read as (bits), and the points of vertex records already followed.
  std::vector<uint8_t> FVisited;
  std::unordered_map<int, TFPoint> FVertexPoints;
};
