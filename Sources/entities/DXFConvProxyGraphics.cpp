// Proxy graphics: the aligned reader, the interpreter of the record stream, and the arc and mesh-face routines.
#include "entities/DXFConvProxyGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "entities/DXFConvHatch.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvText.h"

namespace {

// The colour index of a true colour: its top byte says how the colour is given (0xC0 by layer, 0xC1 by block, 0xC2 an
// RGB value with blue in the low byte, 0xC3 an index in the low byte, 0xC8 none, taken as by layer); a value without a
// method keeps its low byte as the index.
int32_t TrueColorIndex(uint32_t AValue)
{
  switch (AValue >> 24) {
    case 0xC0: case 0xC8: return 256;
    case 0xC1: return 0;
    case 0xC2: return NearestColorIndex(SwapRedBlue(AValue & 0xFFFFFF), 1);  // 0 is by block, no colour
    default: return static_cast<int32_t>(AValue & 0xFF);
  }
}

constexpr const char* SProxyGraphicsEnd = "Unexpected end of proxy graphics";

[[noreturn]] void RaiseProxyEnd() { throw EkvProxyGraphicsError(std::string_view(SProxyGraphicsEnd)); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TCustomAlignedDataReader.

TCustomAlignedDataReader::TCustomAlignedDataReader(std::span<const uint8_t> AData, TkvDWGVersion AVersion)
    : FVersion(AVersion), FData(AData)
{
}

void TCustomAlignedDataReader::Need(int64_t ACount) const
{
  if (ACount < 0 || ACount > BytesLeft()) RaiseProxyEnd();
}

double TCustomAlignedDataReader::ReadDouble()
{
  const uint64_t bits = static_cast<uint64_t>(ReadInt64());
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

int32_t TCustomAlignedDataReader::ReadInteger()
{
  Need(4);
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(FData[FPos + i]) << (8 * i);
  FPos += 4;
  return static_cast<int32_t>(value);
}

uint16_t TCustomAlignedDataReader::ReadWord()
{
  Need(2);
  const uint16_t value = static_cast<uint16_t>(FData[FPos] | (FData[FPos + 1] << 8));
  FPos += 2;
  return value;
}

int16_t TCustomAlignedDataReader::ReadSmallInt() { return static_cast<int16_t>(ReadWord()); }

uint8_t TCustomAlignedDataReader::ReadByte()
{
  Need(1);
  return FData[FPos++];
}

void TCustomAlignedDataReader::Skip(int64_t ACount)
{
  Need(ACount);
  FPos += static_cast<size_t>(ACount);
}

AnsiString TCustomAlignedDataReader::ReadPaddedString()
{
  AnsiString text;
  bool ended = false;
  while (BytesLeft() > 0) {
    const uint8_t c = ReadByte();
    if (c == 0) {
      ended = true;
      break;
    }
    text += static_cast<char>(c);
  }
  // The string and its NUL fill a multiple of four bytes; a string cut by the end of the data has no padding left.
  if (ended) {
    const int64_t pad = (4 - static_cast<int64_t>((text.size() + 1) % 4)) % 4;
    Skip(std::min(pad, BytesLeft()));
  }
  return text;
}

UnicodeString TCustomAlignedDataReader::ReadString()
{
  const uint16_t length = ReadWord();
  if (FVersion < acR2007) {
    const int codePage = DWGCodePageToCodePage(ReadByte(), 0);
    Need(length);
    AnsiString bytes(length, '\0');
    ReadBuffer(bytes.data(), length);
    return CodePageToWideString(bytes, codePage);
  }
  Need(int64_t(length) * 2);
  UnicodeString text;
  text.reserve(length);
  for (int i = 0; i < length; ++i) text += static_cast<char16_t>(ReadWord());
  return text;
}

int64_t TCustomAlignedDataReader::ReadInt64()
{
  Need(8);
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= uint64_t(FData[FPos + i]) << (8 * i);
  FPos += 8;
  return static_cast<int64_t>(value);
}

void TCustomAlignedDataReader::ReadBuffer(void* ABuffer, int64_t ACount)
{
  Need(ACount);
  if (ACount > 0) std::memcpy(ABuffer, FData.data() + FPos, static_cast<size_t>(ACount));
  FPos += static_cast<size_t>(ACount);
}

// ---------------------------------------------------------------------------------------------------------------
// Arcs and mesh faces.

double ProxyDirectionAngle(const TFPoint& AVector)
{
  if (AVector.X == 0 && AVector.Y == 0) return 270;
  double angle = RadiansToDegrees(std::atan2(AVector.Y, AVector.X));
  if (angle < 0) angle += 360;
  if (angle >= 360) angle -= 360;
  return angle;
}

bool AddArcVertices(TkvDXFPolyline& ATarget, const TFPoint& ACenter, const TFPoint& ANormal, int AParts,
                    const TFPoint& AStart, double ASweep, double ARadius)
{
  if (AParts < 1) return false;
  const TFPoint cross = CrossProduct(ANormal, AStart);
  const double length = VectorLength(cross);
  if (!(length > 0) || !std::isfinite(length)) return false;
  const TFPoint second = ScalePoint(cross, 1 / length);
  try {
    for (int i = 0; i <= AParts; ++i) {
      const double angle = i * ASweep / AParts;
      const double c = std::cos(angle), s = std::sin(angle);
      const TFPoint p{ACenter.X + ARadius * (c * AStart.X + s * second.X),
                      ACenter.Y + ARadius * (c * AStart.Y + s * second.Y),
                      ACenter.Z + ARadius * (c * AStart.Z + s * second.Z)};
      AddPolylineVertex(ATarget, p, 0);
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool ArcThrough3Points(TkvDXFPolyline& ATarget, const TFPoint& AFirst, const TFPoint& ASecond, bool AFullCircle,
                       int AParts, const TFPoint& AThird)
{
  const TFPoint a = SubtractPoint(ASecond, AFirst);
  const TFPoint b = SubtractPoint(AThird, AFirst);
  // The components of the normal are the three 2 x 2 determinants of the plane's axes.
  const TFPoint normal = CrossProduct(a, b);
  if (std::fabs(normal.X) < 1e-15 && std::fabs(normal.Y) < 1e-15 && std::fabs(normal.Z) < 1e-15) return false;
  const double normal2 = SquaredLength(normal);
  if (!(normal2 > 0) || !std::isfinite(normal2)) return false;
  // The circumcentre: AFirst + ((|a|^2 b - |b|^2 a) x (a x b)) / (2 |a x b|^2).
  const TFPoint w = SubtractPoint(ScalePoint(b, SquaredLength(a)), ScalePoint(a, SquaredLength(b)));
  const TFPoint center = SumFPoints(AFirst, ScalePoint(CrossProduct(w, normal), 1 / (2 * normal2)));
  const TFPoint toFirst = SubtractPoint(AFirst, center);
  const double radius = VectorLength(toFirst);
  if (!(radius > 0) || !std::isfinite(radius)) return false;
  const TFPoint start = ScalePoint(toFirst, 1 / radius);
  const TFPoint unitNormal = ScalePoint(normal, 1 / std::sqrt(normal2));
  double sweep = 2 * std::numbers::pi;
  if (!AFullCircle) {
    const TFPoint second = CrossProduct(unitNormal, start);
    const TFPoint toThird = SubtractPoint(AThird, center);
    sweep = std::atan2(DotProduct(toThird, second), DotProduct(toThird, start));
    if (sweep <= 0) sweep += 2 * std::numbers::pi;
  }
  return AddArcVertices(ATarget, center, unitNormal, AParts, start, sweep, radius);
}

void MeshFacesToEntities(TkvDXFEntity* AOwner, const TFPointList& AVertices, const TkvIntegerList& AFaces)
{
  if (!AOwner) return;
  const int total = AFaces.Count();
  const int vertexCount = AVertices.Count();
  int i = 0;
  while (i < total) {
    const int32_t k = AFaces[i];
    const int64_t corners = k < 0 ? -int64_t(k) : k;
    if (int64_t(i) + 1 + corners > total) break;  // a count that runs past the list
    const int first = i + 1;
    i = static_cast<int>(first + corners);
    if (k < 3) continue;  // a hole, or no face
    int32_t index[4];
    bool valid = true;
    for (int c = 0; c < 4; ++c) {
      index[c] = AFaces[first + std::min<int64_t>(c, corners - 1)];
      if (index[c] < 0 || index[c] >= vertexCount) valid = false;
    }
    if (!valid) continue;
    // Every edge of a mesh face is shown (no edge flag: 1, 2, 4 and 8 each hide one).
    TObjectPtr<TkvDXF3dFace> face(new TkvDXF3dFace());
    face->SetFlags(0);
    face->SetPoint(AVertices[index[0]]);
    face->SetPoint1(AVertices[index[1]]);
    face->SetPoint2(AVertices[index[2]]);
    face->SetPoint3(AVertices[index[3]]);
    face->SetColorCAD(AOwner->GetColorCAD());
    face->SetLineType(AOwner->GetLineType());
    face->SetLayer(AOwner->GetLayer());
    if (AOwner->AddEntity(face.get()) >= 0) face.release();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The interpreter.

namespace {

// Record types whose fields are not read.
bool IsPassedOverType(int32_t AType)
{
  switch (AType) {
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 11: case 14: case 16: case 18: case 19:
    case 20: case 22: case 23: case 24: case 26: case 29: case 31: case 32: case 33: case 36: case 38:
      return false;
    default:
      return true;
  }
}

// The bits of a lightweight polyline record, the first bit of each byte read first; reading past the end raises
// EkvProxyGraphicsError. Doubles that are not finite or lie beyond 1e101 read as 0, as in a DWG object.
class TProxyBits {
public:
  explicit TProxyBits(std::span<const uint8_t> AData) : FData(AData) {}

  uint64_t BitsLeft() const { return FData.size() * 8 - FPos; }

  uint64_t Bits(unsigned ACount)
  {
    if (ACount > BitsLeft()) RaiseProxyEnd();
    uint64_t value = 0;
    for (unsigned i = 0; i < ACount; ++i, ++FPos)
      value = (value << 1) | ((FData[FPos >> 3] >> (7 - (FPos & 7))) & 1u);
    return value;
  }
  // ABytes bytes, the first least significant.
  uint64_t RawLE(unsigned ABytes)
  {
    uint64_t value = 0;
    for (unsigned i = 0; i < ABytes; ++i) value |= Bits(8) << (8 * i);
    return value;
  }
  static double Sane(uint64_t AImage)
  {
    double value;
    std::memcpy(&value, &AImage, sizeof value);
    return !std::isfinite(value) || std::fabs(value) > 1e101 ? 0.0 : value;
  }
  double RD() { return Sane(RawLE(8)); }
  // 00 a 16-bit value, 01 a byte, 10 gives 0, 11 gives 256.
  int32_t BS()
  {
    switch (Bits(2)) {
      case 0: return static_cast<int16_t>(RawLE(2));
      case 1: return static_cast<int32_t>(RawLE(1));
      case 2: return 0;
      default: return 256;
    }
  }
  // 00 a 32-bit value, 01 a byte, 10 and 11 give 0.
  int32_t BL()
  {
    switch (Bits(2)) {
      case 0: return static_cast<int32_t>(RawLE(4));
      case 1: return static_cast<int32_t>(RawLE(1));
      default: return 0;
    }
  }
  // 00 a double, 01 gives 1, 10 and 11 give 0.
  double BD()
  {
    switch (Bits(2)) {
      case 0: return RD();
      case 1: return 1.0;
      default: return 0.0;
    }
  }
  // A double stored against a default: 00 the default, 01 its low four bytes replaced, 10 bytes 4 and 5 then the
  // low four replaced, 11 a whole double.
  double DD(double ADefault)
  {
    uint64_t image;
    std::memcpy(&image, &ADefault, sizeof image);
    switch (Bits(2)) {
      case 0: break;
      case 1: image = (image & 0xFFFFFFFF00000000ull) | RawLE(4); break;
      case 2: {
        const uint64_t middle = RawLE(2);
        image = (image & 0xFFFF000000000000ull) | (middle << 32) | RawLE(4);
        break;
      }
      default: image = RawLE(8); break;
    }
    return Sane(image);
  }
  // Raises unless ACount items of at least ABitsEach bits fit in what is left.
  void NeedCount(int64_t ACount, uint64_t ABitsEach) const
  {
    if (ACount < 0 || static_cast<uint64_t>(ACount) > BitsLeft() / ABitsEach) RaiseProxyEnd();
  }

private:
  std::span<const uint8_t> FData;
  uint64_t FPos = 0;
};

// The flags of a lightweight polyline record, as the DWG entity stores them.
constexpr int32_t ProxyLwExtrusion = 0x1;
constexpr int32_t ProxyLwThickness = 0x2;
constexpr int32_t ProxyLwConstWidth = 0x4;
constexpr int32_t ProxyLwElevation = 0x8;
constexpr int32_t ProxyLwBulges = 0x10;
constexpr int32_t ProxyLwWidths = 0x20;
constexpr int32_t ProxyLwLinetypeGen = 0x100;
constexpr int32_t ProxyLwClosed = 0x200;
constexpr int32_t ProxyLwVertexIds = 0x400;

class TProxyInterpreter {
public:
  TProxyInterpreter(std::vector<TObjectPtr<TkvDXFEntity>>& AEntities, std::vector<TkvProxyAttributes>& AAttributes,
                    TkvDXFConverter* ADocument, IProxyReader& AReader)
      : FEntities(AEntities), FAttributes(AAttributes), FReader(AReader),
        FCodePage(ADocument ? ADocument->GetCodePage() : 0), FParts(GetCirclePartsSetting())
  {
  }

  bool Run()
  {
    try {
      FReader.Skip(4);  // the total size
      const int32_t count = FReader.ReadInteger();
      for (int32_t i = 0; i < count; ++i) {
        if (FReader.BytesLeft() < 8) return false;
        const int32_t size = FReader.ReadInteger();
        const int32_t type = FReader.ReadInteger();
        if (size < 8 || int64_t(size) - 8 > FReader.BytesLeft()) return false;
        FReader.SavePosition();
        FRecordEnd = FReader.BytesLeft() - (int64_t(size) - 8);
        ReadRecord(type, size);
      }
      return true;
    } catch (const EkvProxyGraphicsError&) {
      // A record that does not fit ends the stream; what was made stays.
      return false;
    }
  }

private:
  // The bytes of the current record not read yet.
  int64_t RecordLeft() const { return std::max<int64_t>(0, FReader.BytesLeft() - FRecordEnd); }

  // Raises unless ACount items of ASize bytes fit in what is left of the record.
  void CheckCount(int64_t ACount, int64_t ASize) const
  {
    // Divided, not multiplied: a mesh's rows times columns may already be near the top of the range.
    if (ACount < 0 || ACount > RecordLeft() / ASize) RaiseProxyEnd();
  }

  void SkipRest(int32_t ASize)
  {
    FReader.RestorePosition();
    FReader.Skip(int64_t(ASize) - 8);
  }

  TFPoint ReadVector()
  {
    TFPoint p;
    p.X = FReader.ReadDouble();
    p.Y = FReader.ReadDouble();
    p.Z = FReader.ReadDouble();
    return p;
  }

  // A point, transformed by the top of the stack.
  TFPoint ReadPoint()
  {
    const TFPoint p = ReadVector();
    return FStack.empty() ? p : TransformPoint(p, FStack.back().Matrix);
  }

  double HeightScale() const { return FStack.empty() ? 1.0 : FStack.back().YScale; }

  template <class T>
  T* Emit(TObjectPtr<T> AEntity)
  {
    T* raw = AEntity.get();
    FEntities.emplace_back(std::move(AEntity));
    FAttributes.push_back(FAttr);
    return raw;
  }

  static TObjectPtr<TkvDXFPolyline> NewPolyline(int32_t AFlags)
  {
    TObjectPtr<TkvDXFPolyline> polyline(new TkvDXFPolyline());
    polyline->SetFlags(AFlags);
    return polyline;
  }

  // A line for two points, else a 3D polyline of the points (closed when asked).
  void EmitPoints(const std::vector<TFPoint>& APoints, bool AClosed)
  {
    if (APoints.size() == 2) {
      TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
      line->SetPoint(APoints[0]);
      line->SetPoint1(APoints[1]);
      Emit(std::move(line));
      return;
    }
    TObjectPtr<TkvDXFPolyline> polyline = NewPolyline(PolylineFlag3D | (AClosed ? PolylineFlagClosed : 0));
    for (const TFPoint& p : APoints) AddPolylineVertex(*polyline, p, 0);
    Emit(std::move(polyline));
  }

  std::vector<TFPoint> ReadPointList()
  {
    const int32_t n = FReader.ReadInteger();
    CheckCount(n, 24);
    std::vector<TFPoint> points;
    points.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) points.push_back(ReadPoint());
    return points;
  }

  void ReadCircle()
  {
    const TFPoint center = ReadPoint();
    const double radius = FReader.ReadDouble();
    const TFPoint normal = ReadVector();
    const bool useX = normal.X > 1.000001 || IsNearlyEqualRel(std::fabs(normal.Y), 1, 1e-9);
    const TFPoint start = NormalizeVector(CrossProduct(normal, useX ? TFPoint{1, 0, 0} : TFPoint{0, 1, 0}));
    TObjectPtr<TkvDXFPolyline> polyline = NewPolyline(PolylineFlag3D);
    if (AddArcVertices(*polyline, center, normal, FParts, start, 2 * std::numbers::pi, radius))
      Emit(std::move(polyline));
  }

  void ReadArc()
  {
    const TFPoint center = ReadPoint();
    const double radius = FReader.ReadDouble();
    const TFPoint normal = ReadVector();
    const TFPoint start = NormalizeVector(ReadVector());
    const double sweep = FReader.ReadDouble();
    FReader.Skip(4);  // the arc type
    TObjectPtr<TkvDXFPolyline> polyline = NewPolyline(PolylineFlag3D);
    if (AddArcVertices(*polyline, center, normal, FParts, start, sweep, radius)) Emit(std::move(polyline));
  }

  void ReadArcThrough3Points(bool AFullCircle)
  {
    const TFPoint p1 = ReadPoint();
    const TFPoint p2 = ReadPoint();
    const TFPoint p3 = ReadPoint();
    if (!AFullCircle) FReader.Skip(4);
    TObjectPtr<TkvDXFPolyline> polyline = NewPolyline(PolylineFlag3D);
    if (ArcThrough3Points(*polyline, p1, p2, AFullCircle, FParts, p3)) Emit(std::move(polyline));
  }

  void ReadPolygon()
  {
    const std::vector<TFPoint> points = ReadPointList();
    if (!FFill) {
      EmitPoints(points, true);
      return;
    }
    TObjectPtr<TkvCADPolyPolygon> polygon(new TkvCADPolyPolygon());
    auto boundary = std::make_unique<TF2DPointList>();
    for (const TFPoint& p : points) boundary->Add(TF2DPoint{p.X, p.Y});
    polygon->Boundaries().push_back(std::move(boundary));
    Emit(std::move(polygon));
  }

  void ReadMesh(int32_t ASize)
  {
    const int32_t rows = FReader.ReadInteger();
    const int32_t columns = FReader.ReadInteger();
    if (rows < 0 || columns < 0) RaiseProxyEnd();
    CheckCount(int64_t(rows) * columns, 24);
    TObjectPtr<TkvDXFPolyline> polyline = NewPolyline(PolylineFlagMesh);
    polyline->SetMeshM(rows);
    polyline->SetMeshN(columns);
    for (int64_t i = 0; i < int64_t(rows) * columns; ++i)
      AddPolylineVertex(*polyline, ReadPoint(), 0)->SetFlags(VertexFlag3DMesh);
    Emit(std::move(polyline));
    SkipRest(ASize);
  }

  void ReadShell(int32_t ASize)
  {
    const int32_t n = FReader.ReadInteger();
    CheckCount(n, 24);
    TObjectPtr<TkvDXFPolyline> polyline = NewPolyline(PolylineFlagPolyface);
    polyline->SetMeshM(n);
    polyline->SetMeshN(1);
    for (int32_t i = 0; i < n; ++i) AddPolylineVertex(*polyline, ReadPoint(), 0)->SetFlags(VertexFlagPolyfacePoint);
    const int32_t m = FReader.ReadInteger();
    CheckCount(m, 4);
    std::vector<int32_t> list(static_cast<size_t>(m));
    for (int32_t& value : list) value = FReader.ReadInteger();
    // Per face a count k and k vertex indexes; a negative count marks a hole, stepped over with its |k| indexes.
    size_t i = 0;
    while (i < list.size()) {
      const int32_t k = list[i];
      const int64_t corners = k < 0 ? -int64_t(k) : k;
      if (int64_t(i) + 1 + corners > int64_t(list.size())) break;
      const size_t first = i + 1;
      i = first + static_cast<size_t>(corners);
      if (k <= 0) continue;
      bool valid = true;
      for (int64_t c = 0; c < corners; ++c)
        if (list[first + c] < 0 || list[first + c] >= n) valid = false;
      if (!valid) continue;
      TkvDXFVertex* face = AddPolylineVertex(*polyline, TFPoint{}, 0);
      face->SetFlags(VertexFlagPolyfaceMesh);
      for (int c = 0; c < 4 && c < corners; ++c) face->SetPolyFaceIndex(c + 1, list[first + c] + 1);
    }
    Emit(std::move(polyline));
    SkipRest(ASize);
  }

  // 16-bit values up to a 0 (or the end of the record): 32 to 126 as themselves, every other value as "\U+" and
  // four hexadecimal digits.
  UnicodeString ReadWideText()
  {
    static const auto& hex = BuildHexByteTable();
    UnicodeString text;
    while (RecordLeft() >= 2) {
      const uint16_t c = FReader.ReadWord();
      if (c == 0) break;
      if (c >= 32 && c <= 126) {
        text += static_cast<char16_t>(c);
      } else {
        text += u"\\U+";
        text += hex[c >> 8][0];
        text += hex[c >> 8][1];
        text += hex[c & 0xFF][0];
        text += hex[c & 0xFF][1];
      }
    }
    return text;
  }

  // 16-bit values whose low bytes make an 8-bit text, up to a low byte of 0 (or the end of the record).
  AnsiString ReadLowBytes()
  {
    AnsiString text;
    while (RecordLeft() >= 2) {
      const uint8_t c = static_cast<uint8_t>(FReader.ReadWord() & 0xFF);
      if (c == 0) break;
      text += static_cast<char>(c);
    }
    return text;
  }

  TObjectPtr<TkvDXFText> NewText(const TFPoint& APosition, const TFPoint& ANormal, const TFPoint& ADirection)
  {
    TObjectPtr<TkvDXFText> text(new TkvDXFText());
    text->SetPoint(APosition);
    text->SetExtrusion(ANormal);
    text->SetRotation(ProxyDirectionAngle(ADirection));
    return text;
  }

  void AddRotation(TkvDXFText& AText, const TFPoint& AVector)
  {
    double rotation = AText.GetRotation() + ProxyDirectionAngle(AVector);
    if (rotation >= 360) rotation -= 360;
    AText.SetRotation(rotation);
  }

  void ReadText()
  {
    const TFPoint position = ReadPoint();
    const TFPoint normal = ReadVector();
    const TFPoint direction = ReadVector();
    AnsiString value = FReader.ReadPaddedString();
    const int32_t length = FReader.ReadInteger();
    // A length cuts the text; it never lengthens it (the stream's value could ask for any size).
    if (length >= 0 && static_cast<size_t>(length) < value.size()) value.resize(static_cast<size_t>(length));
    FReader.Skip(4);
    const double height = FReader.ReadDouble();
    const double width = FReader.ReadDouble();
    const double oblique = FReader.ReadDouble();
    const TFPoint turn = ReadVector();
    FReader.Skip(4);
    const AnsiString font = FReader.ReadPaddedString();
    FReader.Skip(4);
    TObjectPtr<TkvDXFText> text = NewText(position, normal, direction);
    text->SetText(CodePageToWideString(value, FCodePage));
    text->SetHeight(height * HeightScale());
    text->SetScale(width);
    text->SetObliqueAngle(RadiansToDegrees(oblique));
    AddRotation(*text, turn);
    text->SetFontName(CodePageToWideString(font, FCodePage));
    Emit(std::move(text));
  }

  void ReadWideTextRecord(int32_t ASize)
  {
    const TFPoint position = ReadPoint();
    const TFPoint normal = ReadVector();
    const TFPoint direction = ReadVector();
    const double height = FReader.ReadDouble();
    const double width = FReader.ReadDouble();
    const double oblique = FReader.ReadDouble();
    const UnicodeString value = ReadWideText();
    TObjectPtr<TkvDXFText> text = NewText(position, normal, direction);
    text->SetText(value);
    text->SetHeight(height * HeightScale());
    text->SetScale(width);
    text->SetObliqueAngle(RadiansToDegrees(oblique));
    Emit(std::move(text));
    SkipRest(ASize);
  }

  void ReadExtendedTextRecord(int32_t ASize)
  {
    const TFPoint position = ReadPoint();
    const TFPoint normal = ReadVector();
    const TFPoint direction = ReadVector();
    const UnicodeString value = ReadWideText();
    FReader.Skip(4);
    const int32_t kind = FReader.ReadInteger();
    if (kind >= 2) FReader.Skip(2);
    const double height = FReader.ReadDouble();
    const double width = FReader.ReadDouble();
    const double oblique = FReader.ReadDouble();
    const TFPoint turn = ReadVector();
    FReader.Skip(24);
    const AnsiString font = ReadLowBytes();
    TObjectPtr<TkvDXFText> text = NewText(position, normal, direction);
    text->SetText(value);
    text->SetHeight(height * HeightScale());
    text->SetScale(width);
    text->SetObliqueAngle(RadiansToDegrees(oblique));
    AddRotation(*text, turn);
    text->SetFontName(CodePageToWideString(font, FCodePage));
    Emit(std::move(text));
    SkipRest(ASize);
  }

  // A lightweight polyline: a 32-bit byte count, then the polyline bit-coded as the DWG entity stores it from R2000
  // on (flags; width, elevation, thickness and normal when flagged; the counts of points, bulges, vertex ids and
  // widths; the first point as two doubles, the others against the one before; bulges, vertex ids, width pairs).
  // Without a transform it becomes an LWPOLYLINE; under one its vertices, placed in the world and transformed, make a
  // 3D polyline (straight segments: a bulge or width does not survive an arbitrary transform).
  void ReadLwPolyline(int32_t ASize)
  {
    const int32_t length = FReader.ReadInteger();
    CheckCount(length, 1);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    FReader.ReadBuffer(bytes.data(), length);
    TProxyBits bits(bytes);
    const int32_t f = bits.BS();
    const double constWidth = (f & ProxyLwConstWidth) ? bits.BD() : 0;
    const double elevation = (f & ProxyLwElevation) ? bits.BD() : 0;
    const double thickness = (f & ProxyLwThickness) ? bits.BD() : 0;
    TFPoint normal{0, 0, 1};
    if (f & ProxyLwExtrusion) {
      normal.X = bits.BD();
      normal.Y = bits.BD();
      normal.Z = bits.BD();
    }
    const int32_t count = bits.BL();
    const int32_t bulgeCount = (f & ProxyLwBulges) ? bits.BL() : 0;
    const int32_t idCount = (f & ProxyLwVertexIds) ? bits.BL() : 0;
    const int32_t widthCount = (f & ProxyLwWidths) ? bits.BL() : 0;
    // A point takes at least 128 bits for the first, four for the others; a bulge or an id two, a width pair four.
    bits.NeedCount(count, 4);
    std::vector<TF2DPoint> points;
    points.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      TF2DPoint p;
      if (i == 0) {
        p.X = bits.RD();
        p.Y = bits.RD();
      } else {
        p.X = bits.DD(points.back().X);
        p.Y = bits.DD(points.back().Y);
      }
      points.push_back(p);
    }
    bits.NeedCount(bulgeCount, 2);
    std::vector<double> bulges;
    bulges.reserve(static_cast<size_t>(bulgeCount));
    for (int32_t i = 0; i < bulgeCount; ++i) bulges.push_back(bits.BD());
    bits.NeedCount(idCount, 2);
    for (int32_t i = 0; i < idCount; ++i) (void)bits.BL();
    bits.NeedCount(widthCount, 4);
    std::vector<std::pair<double, double>> widths;
    widths.reserve(static_cast<size_t>(widthCount));
    for (int32_t i = 0; i < widthCount; ++i) {
      const double start = bits.BD();
      widths.emplace_back(start, bits.BD());
    }
    SkipRest(ASize);

    if (!FStack.empty()) {
      std::vector<TFPoint> world;
      world.reserve(points.size());
      for (const TF2DPoint& p : points) {
        TFPoint w{p.X, p.Y, elevation};
        OCSToWCS(w, normal);
        world.push_back(TransformPoint(w, FStack.back().Matrix));
      }
      if (f & ProxyLwClosed) {
        TObjectPtr<TkvDXFPolyline> polyline = NewPolyline(PolylineFlag3D | PolylineFlagClosed);
        for (const TFPoint& p : world) AddPolylineVertex(*polyline, p, 0);
        Emit(std::move(polyline));
      } else {
        EmitPoints(world, false);
      }
      return;
    }
    TObjectPtr<TkvDXFLWPolyline> polyline(new TkvDXFLWPolyline());
    if (f & ProxyLwClosed) polyline->SetClosed(true);
    if (f & ProxyLwLinetypeGen) polyline->SetFlags(polyline->GetFlags() | PolylineFlagLinetypeGen);
    if (f & ProxyLwConstWidth) polyline->SetGlobalWidth(constWidth);
    if (f & ProxyLwElevation) polyline->SetElevation(elevation);
    if (f & ProxyLwThickness) polyline->SetZThick(thickness);
    if (f & ProxyLwExtrusion) polyline->SetExtrusion(normal);
    for (size_t i = 0; i < points.size(); ++i) {
      const double bulge = i < bulges.size() ? bulges[i] : 0;
      TkvDXFVertex* vertex = AddPolylineVertex(*polyline, {points[i].X, points[i].Y, 0}, bulge);
      if (vertex && i < widths.size()) {
        vertex->SetStartWidth(widths[i].first);
        vertex->SetEndWidth(widths[i].second);
      }
    }
    Emit(std::move(polyline));
  }

  void PushTransform()
  {
    double v[12];
    for (double& d : v) d = FReader.ReadDouble();
    FReader.Skip(32);
    if (FStack.size() >= static_cast<size_t>(MaxProxyTransformDepth)) RaiseProxyEnd();
    // Row i of the file holds component i of the X axis, the Y axis, the Z axis and the origin.
    TFMatrix m;
    m.EX = {v[0], v[4], v[8]};
    m.EY = {v[1], v[5], v[9]};
    m.EZ = {v[2], v[6], v[10]};
    m.E0 = {v[3], v[7], v[11]};
    TkvCADIterate entry;
    // The new transform applies first, then the one it is pushed onto.
    entry.Matrix = FStack.empty() ? m : MultiplyMatrix(m, FStack.back().Matrix);
    CalcArcAxesParams(entry);
    FStack.push_back(entry);
  }

  void ReadRecord(int32_t AType, int32_t ASize)
  {
    if (IsPassedOverType(AType)) {
      SkipRest(ASize);
      return;
    }
    switch (AType) {
      case 2: ReadCircle(); break;
      case 3: ReadArcThrough3Points(true); break;
      case 4: ReadArc(); break;
      case 5: ReadArcThrough3Points(false); break;
      case 6: EmitPoints(ReadPointList(), false); break;
      case 7: ReadPolygon(); break;
      case 8: ReadMesh(ASize); break;
      case 9: ReadShell(ASize); break;
      case 11: ReadText(); break;
      case 14: FAttr.ColorIndex = FReader.ReadInteger(); break;
      case 16: FAttr.LayerIndex = FReader.ReadInteger(); break;
      case 18: {
        int32_t value = FReader.ReadInteger();
        if (value == 32766) value = -2;
        else if (value == 32767) value = -1;
        FAttr.LineTypeIndex = value;
        break;
      }
      case 19: FAttr.Marker = FReader.ReadInteger(); break;
      case 20: FFill = FReader.ReadInteger() == 1; break;
      case 22: FAttr.ColorIndex = TrueColorIndex(static_cast<uint32_t>(FReader.ReadInteger())); break;
      case 23: FAttr.LineWeight = FReader.ReadInteger(); break;
      case 24: FAttr.LineTypeScale = FReader.ReadDouble(); break;
      case 26:
        FAttr.PlotStyleType = FReader.ReadInteger();
        FAttr.PlotStyleId = FReader.ReadInteger();
        break;
      case 29: PushTransform(); break;
      case 31:
        if (!FStack.empty()) FStack.pop_back();
        break;
      case 32:
        EmitPoints(ReadPointList(), false);
        FReader.Skip(24);  // the normal
        break;
      case 33: ReadLwPolyline(ASize); break;
      case 36: ReadWideTextRecord(ASize); break;
      case 38: ReadExtendedTextRecord(ASize); break;
      default: SkipRest(ASize); break;
    }
  }

  std::vector<TObjectPtr<TkvDXFEntity>>& FEntities;
  std::vector<TkvProxyAttributes>& FAttributes;
  IProxyReader& FReader;
  int FCodePage;
  int FParts;
  TkvProxyAttributes FAttr;
  bool FFill = false;
  std::vector<TkvCADIterate> FStack;
  int64_t FRecordEnd = 0;  // BytesLeft at the end of the current record
};

}  // namespace

bool ReadProxyGraphics(std::vector<TObjectPtr<TkvDXFEntity>>& AEntities, std::vector<TkvProxyAttributes>& AAttributes,
                       TkvDXFConverter* ADocument, IProxyReader& AReader)
{
  return TProxyInterpreter(AEntities, AAttributes, ADocument, AReader).Run();
}
