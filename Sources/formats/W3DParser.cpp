// The W3D (HSF) stream parser: the opcode loop, segments and blocks, matrices, geometry, texts, views, shells and
// the attribute and option opcodes that are read over.
#include "formats/W3DParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvViewports.h"
#include "entities/DXFConvProxyGraphics.h"
#include "formats/kvZip.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"

namespace {

// Segments nest at most this deep; deeper openings are read over.
constexpr size_t W3DMaxSegmentDepth = 4096;

UnicodeString W3DLatin(const std::string& AText) { return UnicodeString(AText.begin(), AText.end()); }

// Opening and including both pass names through here, so a library lookup compares names escaped
// the same way. "?Include Library" becomes "$3FInclude$20Library". No replacement text holds a
// character that a later call looks for, so nothing is escaped twice.
UnicodeString W3DEscapeName(UnicodeString AName)
{
  ReplaceAllNoCase(AName, u"#", u"$23");
  ReplaceAllNoCase(AName, u" ", u"$20");
  ReplaceAllNoCase(AName, u"/", u"$2F");
  ReplaceAllNoCase(AName, u"?", u"$3F");
  return AName;
}

}  // namespace

Tw3dParser::Tw3dParser(TkvW2DState& AState) : TwxdParser(AState) {}

Tw3dParser::~Tw3dParser() = default;

bool Tw3dParser::CheckHeader()
{
  // Cleared for the new load so that Parse takes the version from this stream's first header line
  // and does not keep the last one's.
  FFlagSeenHeader = false;
  static const uint8_t header[8] = {0x3B, 0x3B, 0x20, 0x48, 0x53, 0x46, 0x20, 0x56};
  // The length test comes first, as memcmp would otherwise read past the end of short data. The
  // position is left alone: Parse goes over the same line again to get the version.
  return FDataLength >= 8 && std::memcmp(FPData, header, 8) == 0;
}

// --- Readers --------------------------------------------------------------------------------------------------------------

float Tw3dParser::ReadFloat()
{
  // The one bit pattern 0xFFC00000, a NaN, is read as 0, so it does not spread through coordinates
  // and sizes. Other patterns pass unchanged; memcpy turns the bits into a float without breaking
  // the aliasing rules.
  const auto bits = static_cast<uint32_t>(ReadInt32());
  if (bits == 0xFFC00000u) return 0;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TFPoint Tw3dParser::ReadPoint3()
{
  // Initialisers in one declaration run from left to right, which fixes the order x, y, z. Passed
  // as function arguments, the three reads would have no set order.
  const double x = ReadFloat(), y = ReadFloat(), z = ReadFloat();
  return TFPoint{x, y, z};
}

TFMatrix Tw3dParser::ReadMatrix()
{
  // Twelve floats, 48 bytes: the three axes and then the origin. The stream holds no fourth
  // column.
  TFMatrix m;
  m.EX = ReadPoint3();
  m.EY = ReadPoint3();
  m.EZ = ReadPoint3();
  m.E0 = ReadPoint3();
  return m;
}

std::string Tw3dParser::ReadNameBytes(int64_t ACount)
{
  // A negative count gives an empty name, and a count beyond the data is cut to what is left: 20
  // asked for with 5 bytes left answers those 5.
  const int64_t count = std::clamp<int64_t>(ACount, 0, std::max<int64_t>(Left(), 0));
  if (count == 0) return {};
  std::string name(reinterpret_cast<const char*>(FPData + FCnt), static_cast<size_t>(count));
  FCnt += count;
  return name;
}

std::string Tw3dParser::ReadNameByteExt()
{
  // Lengths up to 253 fit in the byte itself. 254 means a word with the length follows, 255 a
  // 32-bit one; a negative 32-bit length ends as an empty name in ReadNameBytes.
  int64_t count = ReadByte();
  if (count == 254)
    count = ReadWord();
  else if (count == 255)
    count = ReadInt32();
  return ReadNameBytes(count);
}

std::string Tw3dParser::ReadNameWordExt()
{
  // 0xFFFF is an escape to a 32-bit length, so a word can give lengths up to 65534 directly.
  int64_t count = ReadWord();
  if (count == 0xFFFF) count = ReadInt32();
  return ReadNameBytes(count);
}

uint32_t Tw3dParser::ReadOptionMask()
{
  // The top bit of the first three bytes says that another byte follows, and it stays set in the
  // answer. Bytes 0x81 0x02 give 0x0281; 0x8000 is clear there, so reading stops after two.
  uint32_t mask = ReadByte();
  if (mask & 0x80) mask |= static_cast<uint32_t>(ReadByte()) << 8;
  if (mask & 0x8000) mask |= static_cast<uint32_t>(ReadByte()) << 16;
  if (mask & 0x800000) mask |= static_cast<uint32_t>(ReadByte()) << 24;
  return mask;
}

void Tw3dParser::Skip(int64_t ABytes)
{
  // Zero and negative sizes do nothing, and the position is not moved beyond the end. Callers can
  // therefore pass sizes taken straight from the stream.
  if (ABytes > 0) FCnt += std::min(ABytes, std::max<int64_t>(Left(), 0));
}

int64_t Tw3dParser::BoundCount(int64_t ACount, int64_t AItemSize) const
{
  // Cuts a count from the stream to the items that can still be there, which bounds the loops and
  // allocations built on it. A count of 1000000 with 12-byte items and 120 bytes left becomes 10.
  return std::clamp<int64_t>(ACount, 0, std::max<int64_t>(Left(), 0) / std::max<int64_t>(AItemSize, 1));
}

// --- Entities and blocks ----------------------------------------------------------------------------------------------------

TkvDXFEntity* Tw3dParser::AddW3DEntity(TObjectPtr<TkvDXFEntity> AEntity)
{
  // Colour 0 stands for by layer, so an entity drawn in pure black takes its layer's colour too.
  AEntity->SetColor(FColor == 0 ? clByLayerCode : FColor);
  AEntity->SetLineWeight(FLWeight);
  TkvDXFEntity* entity = AEntity.get();
  if (FCurrentBlock) {
    // The block owns the entity once AddEntity accepts it, hence the release after the test. When
    // it refuses, AEntity still owns the entity and frees it on return, and the caller gets null.
    if (FCurrentBlock->AddEntity(entity) < 0) return nullptr;
    AEntity.release();
    FConv->DoCreate(entity);
    return entity;
  }
  // The cap counts top-level entities; those put in a block above are not measured against it.
  // Past the cap the entity is freed and null answered, so callers must not keep their own pointer
  // to it.
  if (FEntities.size() >= FMaxEntities) return nullptr;
  FEntities.push_back(std::move(AEntity));
  return entity;
}

TkvDXFBlock* Tw3dParser::NewBlock(const UnicodeString& AName)
{
  // Null when the document has no blocks section or the item made is not a block; callers must
  // test for it.
  TkvDXFEntity* blocks = FConv->GetSection(csBlocks);
  return blocks ? dynamic_cast<TkvDXFBlock*>(FConv->NewNamedEntity(blocks, TkvDXFBlock::StaticClass(), AName))
                : nullptr;
}

void Tw3dParser::LoadsBlock(TkvDXFBlock* ABlock)
{
  // The entities go through Loads before the block that holds them. A null block is ignored, which
  // lets CloseSegment pass whatever it popped.
  if (!ABlock) return;
  for (int i = 0; i < ABlock->GetCount(); ++i) FConv->Loads(ABlock->GetEntity(i));
  FConv->Loads(ABlock);
}

void Tw3dParser::OpenSegment()
{
  // The name is read before the depth test, so the position is right after the opening even when
  // the segment is not entered.
  const UnicodeString name = W3DEscapeName(W3DLatin(ReadNameByte()));
  FCountPrevEntityBlock = 0;
  if (FStackBlock.size() >= W3DMaxSegmentDepth) return;
  // An unnamed segment gets no block of its own and draws into the current one. The entity count
  // noted here marks where its entities begin, which ModellingMatrix needs to move just those into
  // a shadow block.
  if (name.empty()) {
    FStackBlock.push_back(FCurrentBlock);
    FCountPrevEntityBlock = FCurrentBlock ? FCurrentBlock->GetCount() : 0;
    return;
  }
  TkvDXFBlock* block = NewBlock(name);
  // Pushed even when no block could be made, so that the closing bracket finds its entry on the
  // stack.
  FStackBlock.push_back(FCurrentBlock);
  if (!block) return;
  // The name is already escaped, so the text searched for must be escaped as well. Library
  // segments get no insert: they are not drawn where they are defined but where '<' includes them.
  if (name.find(W3DEscapeName(u"?Include Library")) == UnicodeString::npos) {
    TObjectPtr<TkvDXFInsert> insert(new TkvDXFInsert());
    insert->SetBlock(block);
    // Added while FCurrentBlock is still the outer block, so the insert lands in the parent. It is
    // remembered because a following '%' gives it its placement; it is null when the insert was
    // not kept.
    FInsertPrev = static_cast<TkvDXFInsert*>(AddW3DEntity(TObjectPtr<TkvDXFEntity>(insert.release())));
  }
  FCurrentBlock = block;
}

void Tw3dParser::CloseSegment()
{
  // Ends the current block and goes back to the one saved at its opening. A shadow block takes two
  // pops, as ModellingMatrix pushed an entry on top of the one from OpenSegment. With an unnamed
  // segment in block A the stack holds A, A and the current block is the shadow; both pops give A,
  // and drawing goes on there.
  TkvDXFBlock* closed = FCurrentBlock;
  const auto pop = [this]() -> TkvDXFBlock* {
    // A closing bracket with nothing open gives null, which means the top level.
    if (FStackBlock.empty()) return nullptr;
    TkvDXFBlock* block = FStackBlock.back();
    FStackBlock.pop_back();
    return block;
  };
  TkvDXFBlock* first = pop();
  FCurrentBlock = first;
  const auto shadow = std::find(FListShadowBlock.begin(), FListShadowBlock.end(), closed);
  if (!closed || shadow == FListShadowBlock.end()) {
    // For an unnamed segment the popped block is the same as the closed one. That block is still
    // being filled, so it is not loaded yet.
    if (closed && closed != first) LoadsBlock(closed);
    return;
  }
  FListShadowBlock.erase(shadow);
  TkvDXFBlock* second = pop();
  FCurrentBlock = second;
  // With no insert remembered, the next '%' in this block makes a new shadow block. Otherwise it
  // would move the insert of the block just closed.
  FInsertPrev = nullptr;
  LoadsBlock(closed);
  if (closed != first && first != second) LoadsBlock(second);
}

void Tw3dParser::IncludeSegment()
{
  // Escaped as in OpenSegment, or the lookup would miss names with blanks or slashes. A name not
  // found inserts nothing.
  const UnicodeString name = W3DEscapeName(W3DLatin(ReadNameByte()));
  TkvDXFEntity* blocks = FConv->GetSection(csBlocks);
  auto* block = blocks ? dynamic_cast<TkvDXFBlock*>(blocks->FindEntByName(name)) : nullptr;
  if (!block) return;
  TObjectPtr<TkvDXFInsert> insert(new TkvDXFInsert());
  insert->SetBlock(block);
  // The insert is not stored in FInsertPrev, so a later '%' does not place it.
  AddW3DEntity(TObjectPtr<TkvDXFEntity>(insert.release()));
}

void Tw3dParser::PlaceInsert(TkvDXFInsert& AInsert, const TFMatrix& AMatrix)
{
  // The insert takes its placement as separate scale, angle, normal and origin, so the matrix is
  // split into these parts.
  TFPoint scale, normal, origin;
  double angle = 0;
  DecomposeMatrix(AMatrix, scale, angle, normal, origin);
  AInsert.SetAngle(angle);
  AInsert.SetPoint(origin);
  AInsert.SetScale(scale);
  AInsert.SetExtrusion(normal);
}

void Tw3dParser::ModellingMatrix()
{
  // Read before any return below, so that the 48 bytes are consumed whatever happens to the
  // matrix.
  const TFMatrix matrix = ReadMatrix();
  // A matrix inside a named segment places the insert made when that segment opened. The insert
  // stays remembered, so a second matrix replaces the placement of the first.
  if (FCurrentBlock && FInsertPrev) {
    PlaceInsert(*FInsertPrev, matrix);
    return;
  }
  if (FStackBlock.size() >= W3DMaxSegmentDepth) return;
  TkvDXFBlock* parent = FCurrentBlock;
  UnicodeString name;
  // The serial goes up until the name is free in the document. Serial 1 gives
  // "DWFSHADOW_A00000001" inside a block A and "DWFText_00000001" at the top level.
  do {
    const UnicodeString id = IntToHex(++FBlockSerial, 8);
    name = parent ? u"DWFSHADOW_" + parent->GetName() + id : u"DWFText_" + id;
  } while (FConv->BlockByName(name));
  TkvDXFBlock* block = NewBlock(name);
  if (!block) return;
  // Pushed once the block exists, so a failed creation leaves the stack as it was. Blocks made at
  // the top level stay out of the shadow list and close with a single pop.
  FStackBlock.push_back(parent);
  if (parent) {
    FListShadowBlock.push_back(block);
    // Entities drawn since the unnamed segment opened belong under the matrix and move to the
    // shadow block. With 5 entities and a mark of 3, indexes 4 and 3 move. Going backwards keeps
    // the lower indexes valid while entities are taken out; one that the new block refuses is
    // freed.
    for (int i = parent->GetCount() - 1; i >= FCountPrevEntityBlock && i >= 0; --i) {
      TkvDXFEntity* moved = parent->DeleteEntity(i);
      if (moved && block->AddEntity(moved) < 0) TObjectPtr<TkvDXFEntity> freed(moved);
    }
    FCountPrevEntityBlock = 0;
  }
  TObjectPtr<TkvDXFInsert> insert(new TkvDXFInsert());
  insert->SetBlock(block);
  PlaceInsert(*insert, matrix);
  // The insert must be added before FCurrentBlock changes. It then belongs to the parent; the
  // other way round the block would contain an insert of itself.
  FInsertPrev = static_cast<TkvDXFInsert*>(AddW3DEntity(TObjectPtr<TkvDXFEntity>(insert.release())));
  FCurrentBlock = block;
}

// --- Geometry, texts and views ------------------------------------------------------------------------------------------------

void Tw3dParser::ReadArc(bool AFull)
{
  const TFPoint first = ReadPoint3(), second = ReadPoint3(), third = ReadPoint3();
  // From version 1215 a flag byte follows the points, and its lowest bit announces one more point,
  // which is read over. The version test comes first so that older streams lose no byte here.
  if (FVersionW3D >= 1215 && (ReadByte() & 1)) ReadPoint3();
  TObjectPtr<TkvDXFPolyline> polyline(new TkvDXFPolyline());
  ArcThrough3Points(*polyline, first, second, AFull, 100, third);
  if (AFull) polyline->SetClosed(true);
  AddW3DEntity(TObjectPtr<TkvDXFEntity>(polyline.release()));
}

void Tw3dParser::ReadText()
{
  TObjectPtr<TkvDXFText> text(new TkvDXFText());
  // The style of the last font opcode that named one, or STANDARD when there was none. Size and
  // rotation likewise carry over from earlier font opcodes.
  text->SetStyle(FStyle ? static_cast<TkvDXFEntity*>(FStyle) : FConv->StyleByName(u"STANDARD"));
  text->SetPoint(ReadPoint3());
  text->SetHeight(FTextSize);
  text->SetRotation(FTextRotation);
  const uint8_t encoding = ReadByte();
  const std::string bytes = ReadNameByteExt();
  UnicodeString value;
  // Encodings above 3 have one more byte after the string and hold 16-bit codes, low byte first.
  // Bytes 0x41 0x04 make 0x0441 and are written as the escape \U+0441. An odd last byte is
  // dropped.
  if (encoding > 3) {
    ReadByte();
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const unsigned code = static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8;
      value += u"\\U+" + IntToHex(code, 4);
    }
  } else {
    value = W3DLatin(bytes);
  }
  text->SetText(value);
  AddW3DEntity(TObjectPtr<TkvDXFEntity>(text.release()));
}

void Tw3dParser::ReadView()
{
  const uint8_t flags = ReadByte();
  const TFPoint position = ReadPoint3();
  const TFPoint target = ReadPoint3();
  // Points from the target towards the viewer, scaled to unit length.
  const TFPoint direction = NormalizeVector(TFPoint{position.X - target.X, position.Y - target.Y, position.Z - target.Z});
  const TFPoint up = NormalizeVector(ReadPoint3());
  const double dot = up.Z;  // with (0, 0, 1)
  // Rounding can leave the dot product slightly outside -1 to 1, where acos gives NaN, so both
  // ends are handled apart. The result lies between 0 and 180 degrees: an up vector of (0, 1, 0)
  // gives 90, (0, 0, 1) gives 0.
  const double twist = dot < -1 ? 180 : dot > 1 ? 0 : std::acos(dot) * 180 / M_PI;
  // Two floats, one more for each of three flag bits and a name are read for the sake of the
  // position; none of them goes into the view.
  ReadFloat();
  ReadFloat();
  for (uint8_t bit : {0x04, 0x08, 0x10})
    if (flags & bit) ReadFloat();
  ReadNameByte();
  TkvDXFGroup* layouts = FConv->GetSection(csLayouts);
  // With several layouts the last one takes the view as a rotation matrix, and the active view
  // record stays untouched.
  if (layouts && layouts->GetCount() > 1) {
    if (auto* last = dynamic_cast<TkvDXFLayout*>(layouts->GetEntity(layouts->GetCount() - 1)))
      last->SetRotMatrix(WorldToOCSMatrix(direction, twist));
    return;
  }
  // One layout: the view becomes the active view record (kept in the VPORT table).
  auto* view = dynamic_cast<TkvDXFVport*>(FConv->GetOrCreateNamedItem(u"*ACTIVE", csVPorts));
  if (!view) return;
  view->SetViewTarget(target);
  view->SetViewDirection(direction);
  view->SetViewTwistAngle(twist);
  FConv->SetActiveVPort(view);
}

// --- Shells ---------------------------------------------------------------------------------------------------------------------

TObjectPtr<TkvDXFPolyline> Tw3dParser::ReadMesh(int64_t APointCount)
{
  TObjectPtr<TkvDXFPolyline> mesh(new TkvDXFPolyline());
  mesh->SetFlags(PolylineFlagPolyface);
  // A point takes 12 bytes, so the count is cut to the points the data can hold. ReadShell reads
  // it back through GetMeshM as the limit for face indexes.
  const int64_t count = BoundCount(APointCount, 12);
  mesh->SetMeshM(static_cast<int32_t>(count));
  mesh->SetMeshN(1);
  for (int64_t i = 0; i < count; ++i) {
    TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
    vertex->SetPoint(ReadPoint3());
    vertex->SetFlags(VertexFlagPolyfacePoint);
    // The vertex is let go once the mesh has taken it; a refused one is freed at the end of the
    // turn.
    if (mesh->AddEntity(vertex.get()) >= 0) vertex.release();
  }
  return mesh;
}

namespace {

// A face record of a polyface mesh: the indexes plus 1, the third repeated for a triangle.
void W3DAddFace(TkvDXFPolyline& AMesh, std::span<const int32_t> AIndexes)
{
  TObjectPtr<TkvDXFVertex> face(new TkvDXFVertex());
  face->SetFlags(VertexFlagPolyfaceMesh);
  for (int k = 0; k < 4; ++k) {
    // The last index fills the unused corners: 4, 7, 9 is stored as 5, 8, 10, 10. AIndexes must
    // not be empty, because size() - 1 would wrap round to a huge number.
    const size_t at = std::min<size_t>(static_cast<size_t>(k), AIndexes.size() - 1);
    face->SetPolyFaceIndex(k + 1, AIndexes[at] + 1);
  }
  if (AMesh.AddEntity(face.get()) >= 0) face.release();
}

}  // namespace

void Tw3dParser::ReadShell()
{
  const uint8_t flags = ReadByte();
  uint16_t flagWord = 0;
  if (flags & 0x80) flagWord = ReadWord();
  if ((flagWord & 0x03) || (flags & 0x20)) return;
  std::vector<int32_t> faceList;
  // The compressed form: the faces come as an encoded block, and the points follow it as plain
  // floats.
  if (flags & 0x40) {
    if (!(flags & 0x10)) ReadInt32();
    ReadByte();
    ReadByte();
    const int64_t size = BoundCount(ReadInt32(), 1);
    // The block is viewed in place without a copy, which holds as long as the current data does.
    // The position moves past it before decoding, so whatever the decoder does, reading resumes at
    // the points.
    const std::span<const uint8_t> block =
        size > 0 ? std::span<const uint8_t>(FPData + FCnt, static_cast<size_t>(size)) : std::span<const uint8_t>();
    FCnt += size;
    std::vector<int32_t> triangles;
    int64_t points = 0;
    // Decoding has to come before ReadMesh, since it tells how many points to read.
    W3DDecodeShell(block, triangles, points);
    if ((flags & 0x01) || FVersionW3D <= 650) return;
    TObjectPtr<TkvDXFPolyline> mesh = ReadMesh(points);
    // Taken now because the mesh is handed over before the attributes are read.
    const int64_t count = mesh->GetMeshM();
    // The decoded list runs in groups of four whose last three values are the corner indexes. An
    // incomplete group at the end is left out.
    for (size_t t = 0; t + 3 < triangles.size(); t += 4) {
      const std::span<const int32_t> tri(&triangles[t + 1], 3);
      if (std::all_of(tri.begin(), tri.end(), [count](int32_t v) { return v >= 0 && v < count; }))
        W3DAddFace(*mesh, tri);
      // Groups with an index out of range are not drawn but still join the list, because
      // ReadShellAttributes works out a data size from its edges.
      faceList.insert(faceList.end(), triangles.begin() + static_cast<std::ptrdiff_t>(t),
                      triangles.begin() + static_cast<std::ptrdiff_t>(t) + 4);
    }
    AddW3DEntity(TObjectPtr<TkvDXFEntity>(mesh.release()));
    if (flags & 0x08) ReadShellAttributes(count, faceList, (flags & 0x04) != 0);
    return;
  }
  if (!(flags & 0x10)) ReadInt32();
  ReadByte();
  TObjectPtr<TkvDXFPolyline> mesh;
  int64_t count = 0;
  // Without points in the stream no mesh is made and count stays 0. The face list below is read
  // all the same, to keep the position right and to size the attributes.
  if (!(flags & 0x01)) {
    mesh = ReadMesh(ReadInt32());
    count = mesh->GetMeshM();
  }
  if (flags & 0x02) {
    const int width = ReadByte();
    const int64_t bytes = BoundCount(ReadInt32(), 1);
    // The width is given in bits, the length of the list in bytes. A width other than 8 or 16 is
    // taken as 32.
    const int size = width == 8 ? 1 : width == 16 ? 2 : 4;
    // Values are put together low byte first and without a sign: 0x34 0x12 at width 16 is 0x1234,
    // and 0xFF at width 8 is 255. A partial value at the end is ignored, though the position still
    // moves over the whole list.
    for (int64_t i = 0; i + size <= bytes; i += size) {
      uint32_t value = 0;
      for (int k = 0; k < size; ++k) value |= static_cast<uint32_t>(ByteAt(FCnt + i + k)) << (8 * k);
      faceList.push_back(static_cast<int32_t>(value));
    }
    FCnt += bytes;
    // The list repeats a corner count and that many indexes: 3, 0, 1, 2, 4, 0, 2, 3, 4 is a
    // triangle and a quad. A count below 1 or running past the list ends the walk, as the start of
    // the next face is then unknown.
    for (size_t i = 0; i < faceList.size();) {
      const int64_t corners = faceList[i];
      if (corners <= 0 || static_cast<int64_t>(i + 1) + corners > static_cast<int64_t>(faceList.size())) break;
      const std::span<const int32_t> face(&faceList[i + 1], static_cast<size_t>(corners));
      if (mesh && std::all_of(face.begin(), face.end(), [count](int32_t v) { return v >= 0 && v < count; }))
        W3DAddFace(*mesh, face.first(std::min<size_t>(face.size(), 4)));
      i += 1 + static_cast<size_t>(corners);
    }
  }
  if (mesh) AddW3DEntity(TObjectPtr<TkvDXFEntity>(mesh.release()));
  if (flags & 0x08) ReadShellAttributes(count, faceList, (flags & 0x04) != 0);
}

void Tw3dParser::ReadShellAttributes(int64_t APointCount, const std::vector<int32_t>& AFaceList, bool AOneEdge)
{
  // The attributes are read over, so what matters here is the exact size of each. Several sizes
  // depend on the point count or the edges, hence the parameters.
  const int64_t c = APointCount;
  while (!AtEnd()) {
    const uint8_t sub = ReadByte();
    // Zero ends the list.
    if (sub == 0) break;
    switch (sub) {
      case 1: {
        const int s = ReadByte(), t = ReadByte();
        // Versions before 650 store no size. It is 3 bytes a point when s is 1, and otherwise t
        // bits a point rounded up to whole bytes: 10 points of 5 bits are 50 bits, 7 bytes.
        const int64_t n = FVersionW3D < 650 ? (s == 1 ? 3 * c : (c * t + 7) / 8) : ReadInt32();
        Skip(n);
        break;
      }
      case 2: {
        ReadByte();
        ReadByte();
        const int64_t n = BoundCount(ReadInt32(), 1);
        // Point indexes are as wide as the point count requires: 1 byte below 256 points, 2 up to
        // 65535, 4 above.
        const int size = c < 256 ? 1 : c > 65535 ? 4 : 2;
        Skip(n * size);
        if (FVersionW3D < 650)
          Skip(3 * n);
        else
          Skip(ReadInt32());
        break;
      }
      case 3:
        if (FVersionW3D < 650) {
          Skip(2 + 24 + 3 * c);
        } else {
          ReadByte();
          // Version 1176 brought a byte for the number of 8-byte items; before that there are 3,
          // so 24 bytes.
          const int k = FVersionW3D >= 1176 ? ReadByte() : 3;
          Skip(8 * k);
          ReadByte();
          Skip(ReadInt32());
        }
        break;
      case 28: {
        const int k = ReadByte();
        Skip(4 * c * k);
        break;
      }
      case 33:
        if (FVersionW3D >= 651) {
          ReadByte();
          ReadByte();
          Skip(ReadInt32());
        }
        break;
      case 77: {
        ReadByte();
        int64_t edges = 1;
        if (!AOneEdge) {
          // One byte is stored for each distinct edge. Ordering the two ends makes a-b and b-a the
          // same edge, and the modulo joins the last corner to the first. Triangles 0, 1, 2 and 0,
          // 2, 3 share edge 0-2, so 5 bytes are skipped.
          std::set<std::pair<int32_t, int32_t>> distinct;
          for (size_t i = 0; i < AFaceList.size();) {
            const int64_t corners = AFaceList[i];
            if (corners <= 0 || static_cast<int64_t>(i + 1) + corners > static_cast<int64_t>(AFaceList.size())) break;
            for (int64_t k = 0; k < corners; ++k) {
              const int32_t a = AFaceList[i + 1 + k], b = AFaceList[i + 1 + (k + 1) % corners];
              distinct.insert({std::min(a, b), std::max(a, b)});
            }
            i += 1 + static_cast<size_t>(corners);
          }
          // At least one byte is skipped, even for an empty face list.
          edges = std::max<int64_t>(1, static_cast<int64_t>(distinct.size()));
        }
        Skip(edges);
        break;
      }
      default:
        break;
    }
  }
}

// --- Attributes -------------------------------------------------------------------------------------------------------------------

void Tw3dParser::ReadColor()
{
  FLastMask = ReadOptionMask();
  uint32_t channels = ReadByte();
  if (channels & 0x80) channels |= static_cast<uint32_t>(ReadByte()) << 8;
  if (channels & 0x01) {
    // A count other than 0 announces that many bytes, which are skipped and leave FColor as it
    // was. A count of 0 means three plain colour bytes.
    int n = ReadByte();
    if (n == 255) n = ReadByte();
    if (n != 0) {
      Skip(n);
    } else {
      const uint8_t r = ReadByte(), g = ReadByte(), b = ReadByte();
      // Red goes into the low byte: 0x12, 0x34, 0x56 gives 0x563412.
      FColor = static_cast<TColor>(r) | static_cast<TColor>(g) << 8 | static_cast<TColor>(b) << 16;
    }
  }
  // These channels are coded like the first one, n bytes or three plain ones when n is 0, but do
  // not change the drawing colour.
  for (uint32_t bit : {0x02u, 0x04u, 0x08u, 0x10u})
    if (channels & bit) {
      const int n = ReadByte();
      Skip(n != 0 ? n : 3);
    }
  if (channels & 0x20) ReadFloat();
  if (channels & 0x40) ReadFloat();
  if (channels & 0x100) Skip(ReadByte());
  if (channels & 0x200) Skip(ReadByte());
}

void Tw3dParser::ReadFont()
{
  // The low parts of mask and value come first, then their high words. The mask alone decides how
  // long both are.
  uint32_t mask = ReadByte();
  if (mask & 0x80) mask |= static_cast<uint32_t>(ReadByte()) << 8;
  uint32_t value = ReadByte();
  if (mask & 0x80) value |= static_cast<uint32_t>(ReadByte()) << 8;
  if (mask & 0x8000) mask |= static_cast<uint32_t>(ReadWord()) << 16;
  if (mask & 0x8000) value |= static_cast<uint32_t>(ReadWord()) << 16;
  // Data follows just for options both named in the mask and set in the value. Mask 0x03 with
  // value 0x02 has a size but no font name. The tests below keep to the order of the stream.
  const uint32_t options = mask & value;
  if (options & 0x0001) SetStyle(W3DLatin(ReadNameByte()));
  if (options & 0x0002) {
    FTextSize = ReadFloat();
    ReadByte();
  }
  if (options & 0x0004) Skip(5);
  if (options & 0x0008) ReadByte();
  if (options & 0x0010) FTextRotation = ReadFloat();
  if (options & 0x0020) ReadFloat();
  if (options & 0x0040) ReadFloat();
  if (options & 0x0100) Skip(5);
  if (options & 0x0200) ReadFloat();
  if (options & 0x10000) Skip(5);
  if (options & 0x200000) ReadByte();
  if (options & 0x100000) ReadByte();
}

void Tw3dParser::ReadHeuristics()
{
  uint32_t flags = ReadWord();
  if (flags & 0x8000) flags |= static_cast<uint32_t>(ReadWord()) << 16;
  // The value takes a high word when the flags do (real streams extend a value whose own bit 15 is set no further).
  uint32_t value = ReadWord();
  if (flags & 0x8000) value |= static_cast<uint32_t>(ReadWord()) << 16;
  // Some data below depends on an option being named and set, some on its being named alone, so
  // the two masks must not be swapped.
  const uint32_t enabled = flags & value;
  if (enabled & 0x40) ReadInt32();
  if (enabled & 0x80) ReadInt32();
  // One byte serves both bits, whether one or both are set.
  if (enabled & 0x0C) ReadByte();
  // Kept up here because its bits also decide on the data at the very end of the opcode.
  uint32_t e = 0;
  if (flags & 0x10000) {
    if (FVersionW3D >= 706 && (enabled & 0x10000)) {
      e = ReadByte();
      if (e & 0x80) e |= static_cast<uint32_t>(ReadByte()) << 8;
    }
    if (FVersionW3D >= 1201)
      for (uint32_t bit : {0x02u, 0x04u, 0x200u})
        if (e & bit) ReadInt32();
  }
  if (flags & 0x200000) {
    const uint8_t m = ReadByte();
    // One float for each of the six low bits that is set.
    for (int bit = 0; bit < 6; ++bit)
      if (m & (1 << bit)) ReadFloat();
  }
  if (enabled & 0x400000) ReadInt32();
  if (enabled & 0x1000000) ReadByte();
  if (flags & 0x10000) {
    if (e & 0x400) Skip(36);
    if (e & 0x800) ReadFloat();
  }
}

void Tw3dParser::ReadRenderingOptions()
{
  const auto u32 = [this] { return static_cast<uint32_t>(ReadInt32()); };
  // The options are read over, yet every size must be right, or the bytes after them would be
  // taken for opcodes. The order is M, its extension, V, its extension; the top bit of M governs
  // both extensions. Without them EX is 0 and the EX tests below fail.
  const uint32_t M = u32();
  const uint32_t MX = (M & 0x80000000u) ? u32() : 0;
  const uint32_t V = u32();
  const uint32_t VX = (M & 0x80000000u) ? u32() : 0;
  const uint32_t E = M & V, EX = MX & VX;
  const int version = FVersionW3D;
  // Tests on M look at options that are merely named; those on E and EX want them set as well.
  if (M & 0x3000) ReadByte();
  if (M & 0xC0000) ReadByte();
  if (E & 0x200000) ReadInt32();
  if (E & 0x100000) {
    const uint32_t p = u32(), q = u32();
    if (p & q & 0x4) {
      ReadInt32();
      if (version >= 1106) {
        // Each condition that holds stands for one 4-byte item, so two bits tested together, such
        // as 0x1001, take 4 bytes and not 8. Some bits count from a certain version on.
        const uint32_t r = u32();
        const bool conditions[] = {(r & 0x1001) != 0,
                                   (r & 0x2000) != 0,
                                   (r & 0x2) != 0,
                                   (r & 0x4) != 0,
                                   (r & 0x10) != 0,
                                   (r & 0x8) != 0,
                                   (r & 0x4000) != 0,
                                   (r & 0x20) != 0,
                                   (r & 0x400) != 0,
                                   (r & 0x10000) != 0,
                                   (r & 0x20000) != 0,
                                   (r & (version < 1555 ? 0x100000u : 0x1000000u)) != 0,
                                   (r & 0x40000) != 0,
                                   (r & 0x80000) != 0,
                                   (r & 0x800) != 0,
                                   version >= 1550 && (r & 0x200000),
                                   version >= 1220 && (r & 0x400000),
                                   version >= 1220 && (r & 0x100000)};
        for (bool c : conditions)
          if (c) Skip(4);
      } else {
        ReadInt32();
      }
    }
    if (p & q & 0x8000000) Skip(8);
  }
  if (E & 0x400000) Skip(8);
  if (E & 0x20000) ReadInt32();
  if (E & 0x40000000) ReadFloat();
  if (EX & 0x20000) ReadFloat();
  if (E & 0x800000) {
    const uint8_t a = ReadByte(), b = ReadByte();
    if (a & b & 1) ReadInt32();
  }
  if (E & 0x1000000) {
    uint32_t o = ReadByte();
    if (o & 0x80) o |= static_cast<uint32_t>(ReadByte()) << 8;
    if (o & 0x8000) o |= static_cast<uint32_t>(ReadByte()) << 16;
    if (o & 0x4) ReadInt32();
    if (o & 0x10) ReadFloat();
    if (o & 0x8) ReadFloat();
    if (o & 0x10000) Skip(12);
    // The extra byte is there unless the float is exactly -1.
    if (o & 0x20000)
      if (ReadFloat() != -1) ReadByte();
    if (o & 0x100000) ReadByte();
  }
  if (M & 0x18000000) {
    // The top bit of s extends both s and t; that of t is not looked at.
    uint32_t s = ReadByte();
    if (s & 0x80) s |= static_cast<uint32_t>(ReadByte()) << 8;
    uint32_t t = ReadByte();
    if (s & 0x80) t |= static_cast<uint32_t>(ReadByte()) << 8;
    const uint32_t u = s & t;
    if (E & 0x8000000) {
      if (u & 0x1) ReadInt32();
      if (u & 0x2) ReadInt32();
    }
    if (E & 0x10000000) {
      if (u & 0x20) ReadInt32();
      for (uint32_t bit : {0x400u, 0x100u, 0x200u, 0x40u, 0x1000u, 0x8u, 0x2000u})
        if (u & bit) ReadFloat();
    }
  }
  if (E & 0x4000000) {
    // The stream holds a mask and a value. Most items follow y, the options set, but a few follow
    // w and are there even for options switched off.
    const uint32_t w = u32(), x = u32(), y = w & x;
    if (y & 0x80000) ReadByte();
    if (y & 0x80) Skip(24);
    // A count byte and that many 4-byte items: a count of 3 skips 12 bytes.
    if (y & 0x10000) Skip(4 * ReadByte());
    if (y & 0x800) ReadByte();
    if (y & 0x20000) ReadByte();
    if (y & 0x2000) ReadInt32();
    if (w & 0x400) ReadInt32();
    if (w & 0x1000) ReadByte();
    if (w & 0x100) Skip(4 * ReadByte());
    if (w & 0x200) {
      Skip(4 * ReadByte());
      if (version >= 908) ReadByte();
    }
    if (y & 0x8000) ReadByte();
  }
  if (EX & 0x1) {
    const uint8_t z = ReadByte();
    if (z & 0x1) Skip(ReadByte());
    if (z & 0x2) Skip(ReadByte());
  }
  if (EX & 0x2002) {
    if (ReadByte() & 0x10) Skip(5);
  }
  if (EX & 0x8) {
    const uint8_t z = ReadByte();
    if (z & 0x1) ReadByte();
    if (z & 0x2) ReadFloat();
    if (z & 0x4) ReadByte();
  }
  if (EX & 0x10) Skip(8);
  if (EX & 0x20) ReadByte();
  if (EX & 0x40) Skip(8);
  const auto mask2 = [this] {
    uint32_t z = ReadByte();
    if (z & 0x80) z |= static_cast<uint32_t>(ReadByte()) << 8;
    return z;
  };
  if (EX & 0x100) {
    const uint32_t z = mask2();
    if (z & 0x4) Skip(16);
    if (z & 0x8) Skip(12);
    if (z & 0x10) Skip(3);
    if (z & 0x40) ReadByte();
    if (z & 0x20) ReadWord();
    if (z & 0x200) ReadFloat();
  }
  if (EX & 0x40000) {
    const uint8_t z = ReadByte();
    if (z & 0x4) ReadWord();
    if (z & 0x8) ReadByte();
  }
  if (EX & 0x80000) {
    const uint32_t z = mask2();
    if (z & 0x4) Skip(16);
    if (z & 0x8) ReadFloat();
    if (z & 0x40) ReadInt32();
    if (z & 0x100) Skip(8);
  }
  if (EX & 0x200) {
    if (ReadByte() & 0x1) ReadFloat();
  }
  if (EX & 0x400) Skip(3);
  // Options tied to a version have no data in older streams, even when their bit is set.
  if ((EX & 0x4000) && version >= 1335) ReadInt32();
  if ((EX & 0x8000) && version >= 1405) ReadInt32();
  if (EX & 0x10000) Skip(16);
  if ((E & 0x10000) && version >= 1515) ReadByte();
}

// The inflated bytes hold further opcodes, which run on the same segment stack, colour and font as
// the data around them.
void Tw3dParser::ReadZlib() { InflateAndParse(false); }

// --- The opcode loop -------------------------------------------------------------------------------------------------------------

void Tw3dParser::Parse()
{
  if (FCnt < 0) FCnt = 0;
  while (FCnt < FDataLength) {
    ReportProgress();
    const uint8_t opcode = ReadByte();
    switch (opcode) {
      // A comment runs to the end of its line, and the line feed is consumed with it. The first
      // one that fits gives the version; its opening semicolon is already read as the opcode.
      case ';': {
        std::string text;
        while (!AtEnd() && PeekByte() != '\n') text += static_cast<char>(ReadByte());
        if (!AtEnd()) ++FCnt;
        if (!FFlagSeenHeader && text.rfind("; HSF V", 0) == 0) {
          FFlagSeenHeader = true;
          int version = 0;
          // Digits are joined and the point is passed over, up to the first blank: "V12.15 " gives
          // 1215, the form that the version tests compare with. The bound stops the number at nine
          // digits, within the range of an int.
          for (size_t i = 7; i < text.size() && text[i] != ' ' && version < 100000000; ++i)
            if (text[i] >= '0' && text[i] <= '9') version = version * 10 + (text[i] - '0');
          FVersionW3D = version;
        }
        break;
      }
      case '(':
        OpenSegment();
        break;
      case ')':
        CloseSegment();
        break;
      case '<':
        IncludeSegment();
        break;
      case '%':
        ModellingMatrix();
        break;
      case 'l': {
        const TFPoint a = ReadPoint3(), b = ReadPoint3();
        TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
        line->SetPoint(a);
        line->SetPoint1(b);
        AddW3DEntity(TObjectPtr<TkvDXFEntity>(line.release()));
        break;
      }
      case 'L': {
        const int32_t n = ReadInt32();
        // A negative count is taken by its size. It is widened first, because the lowest 32-bit
        // value has no positive counterpart in 32 bits.
        const int64_t count = BoundCount(n < 0 ? -static_cast<int64_t>(n) : n, 12);
        TObjectPtr<TkvDXFPolyline> polyline(new TkvDXFPolyline());
        for (int64_t i = 0; i < count; ++i) {
          TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
          vertex->SetPoint(ReadPoint3());
          if (polyline->AddEntity(vertex.get()) >= 0) vertex.release();
        }
        AddW3DEntity(TObjectPtr<TkvDXFEntity>(polyline.release()));
        break;
      }
      case 'C':
        ReadArc(true);
        break;
      case 'c':
        ReadArc(false);
        break;
      case 'x':
        ReadText();
        break;
      case '}':
        ReadView();
        break;
      case 'S':
        ReadShell();
        break;
      case '"':
        ReadColor();
        break;
      case '~': {
        FLastMask = ReadOptionMask();
        const uint8_t r = ReadByte(), g = ReadByte(), b = ReadByte();
        FColor = static_cast<TColor>(r) | static_cast<TColor>(g) << 8 | static_cast<TColor>(b) << 16;
        break;
      }
      case '=': {
        float weight = ReadFloat();
        // The sign is a flag: a negative weight has one more byte after it, and its size is the
        // weight. -2.5 reads that byte and sets 2.5.
        if (weight < 0) {
          ReadByte();
          weight = -weight;
        }
        FLWeight = weight;
        break;
      }
      case 'F':
        ReadFont();
        break;
      case 'Z':
        ReadZlib();
        break;
      case '#':
      case '*':
        ReadByte();
        break;
      case '-':
        ReadByte();
        ReadNameByte();
        break;
      case '$':
        Skip(48);
        break;
      case '0':
      case 'K':
      case 'k':
      case 'I':
        ReadInt32();
        break;
      case 'B': {
        const uint8_t t = ReadByte();
        ReadPoint3();
        Skip(t != 0 ? 4 : 12);
        break;
      }
      case 'E':
        Skip(36);
        break;
      case 'e':
        Skip(44);
        break;
      case 'G': {
        const int32_t n = ReadInt32();
        // Holds n + 1 points, so n = 0 still skips 12 bytes. The sum is made in 64 bits, where the
        // largest n does not overflow.
        if (n >= 0) Skip(12 * (static_cast<int64_t>(n) + 1));
        break;
      }
      case 'H':
        ReadHeuristics();
        break;
      case 'J':
        ReadNameByte();
        ReadNameWord();
        break;
      case 'N': {
        const uint8_t flags = ReadByte();
        const int64_t degree = ReadByte();
        const int64_t n = BoundCount(ReadInt32(), 12);
        Skip(12 * n);
        if (flags & 0x1) Skip(4 * n);
        // One float for each of n + degree + 1 values: 4 points of degree 3 have 8, so 32 bytes.
        if (flags & 0x2) Skip(4 * (n + degree + 1));
        if (flags & 0x4) ReadFloat();
        if (flags & 0x8) ReadFloat();
        break;
      }
      case 'R':
        ReadRenderingOptions();
        break;
      case 'U':
        ReadNameWordExt();
        break;
      case 'V': {
        const uint32_t a = ReadByte();
        ReadByte();
        uint32_t c = 0;
        if (a & 0x80) {
          c = ReadWord();
          ReadWord();
        }
        // Shifted by 8, the top bit of c falls on 0x800000, so the two bytes are skipped when that
        // bit of the word is set.
        if ((a | c << 8) & 0x800000) Skip(2);
        break;
      }
      case 'W':
        Skip(16);
        break;
      case 'a': {
        const int64_t n = BoundCount(ReadInt32(), 12);
        Skip(12 * n);
        ReadByte();
        break;
      }
      case 'd':
        ReadPoint3();
        if (FVersionW3D >= 1170) ReadByte();
        break;
      case 'g':
        Skip(1 + 36 + 8);
        break;
      case 'r': {
        ReadInt32();
        Skip(ReadByte());
        break;
      }
      case 't': {
        ReadNameByteExt();
        ReadNameByteExt();
        uint32_t flags = ReadWord();
        if (flags & 0x8000) flags |= static_cast<uint32_t>(ReadWord()) << 16;
        // Ten flags, 0x001 to 0x200, with one byte for each that is set.
        for (uint32_t bit = 0x001; bit <= 0x200; bit <<= 1)
          if (flags & bit) ReadByte();
        if (flags & 0x800) Skip(8);
        if (flags & 0x400) ReadNameByte();
        if (flags & 0x30000) ReadByte();
        if (flags & 0x40000) ReadByte();
        break;
      }
      case '{': {
        const int n = ReadByte();
        // A count of 0 switches to the longer form, two runs that each begin with their own length
        // byte.
        if (n == 0) {
          Skip(ReadByte());
          Skip(ReadByte());
        } else {
          Skip(n);
        }
        break;
      }
      case 0xE0:
        ReadNameByte();
        Skip(9);
        break;
      // An opcode not listed is passed over as a single byte, and the loop goes on with the next
      // one.
      default:
        break;
    }
  }
}
