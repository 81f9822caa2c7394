// Proxy graphics: the binary record stream with which proxy entities (and SURFACE and MESH) carry a picture of
// themselves, the readers that deliver its values and the interpreter that turns it into ordinary entities.
//
// One format, read in two places: the DXF reader hands the bytes of a proxy's binary chunks to a
// TCustomAlignedDataReader (little-endian memory); the DWG reader reads the same values bit-packed from its object
// record through TDWGProxyReader (dwg-read/DWGProxyReader.h). Both are IProxyReaders, and ReadProxyGraphics takes
// either.
//
// The stream: the total size (skipped), a record count, then records of a size (bytes, these 8 included), a type and
// the fields of the type. The interpreter keeps attributes (layer, line type, colour, line weight, marker, line-type
// scale, plot style) and a transform stack; each entity it makes goes into the caller's list with a copy of the
// attributes as they stood. Points are transformed by the top of the stack; normals and directions are not.
//
// The stream is file data. Readers never read outside their data: a read that does not fit raises
// EkvProxyGraphicsError. The interpreter stops, keeping what it made, at the first record whose size is below 8 or
// runs past the data, at a count or index range that does not fit in what is left of its record, at a transform
// stack deeper than MaxProxyTransformDepth, and at any read that does not fit; it never raises for bad data. Texts
// are bounded the same way: a padded string ends at a NUL or at the end of the data, a UTF-16 string at a 0 or at
// the end of its record.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "document/DXFConv.h"
#include "foundation/kvConsts.h"
#include "foundation/kvSysUtils.h"

// A read of proxy graphics reaches past the end of its data.
KV_DECLARE_EXCEPTION(EkvProxyGraphicsError, Exception);

// The values of a proxy-graphics stream. Every read that does not fit in what is left raises EkvProxyGraphicsError
// and moves nothing.
class IProxyReader {
public:
  virtual ~IProxyReader() = default;

  virtual double ReadDouble() = 0;
  virtual int32_t ReadInteger() = 0;
  virtual uint16_t ReadWord() = 0;
  virtual int16_t ReadSmallInt() = 0;
  virtual uint8_t ReadByte() = 0;
  // One saved position: SavePosition keeps the current one, RestorePosition goes back to it.
  virtual void SavePosition() = 0;
  virtual void RestorePosition() = 0;
  // Moves on by ACount bytes (not backwards: a negative count raises).
  virtual void Skip(int64_t ACount) = 0;
  // Bytes up to a NUL byte (or to the end of the data), then 0 to 3 bytes so that the string with its NUL takes a
  // multiple of 4 bytes (as many of them as there are).
  virtual AnsiString ReadPaddedString() = 0;
  // A 2-byte length; before R2007 a drawing code-page byte and that many bytes in that code page, from R2007 that
  // many UTF-16 units.
  virtual UnicodeString ReadString() = 0;
  virtual int64_t ReadInt64() = 0;
  virtual void ReadBuffer(void* ABuffer, int64_t ACount) = 0;
  // The reader's own position (a byte offset for memory, the bit cursor for DWG data).
  virtual int64_t GetPosition() const = 0;
  // The whole bytes that can still be read.
  virtual int64_t BytesLeft() const = 0;
};

// Proxy graphics in little-endian memory (the DXF form). The memory must outlive the reader.
class TCustomAlignedDataReader : public IProxyReader {
public:
  TCustomAlignedDataReader(std::span<const uint8_t> AData, TkvDWGVersion AVersion);

  double ReadDouble() override;
  int32_t ReadInteger() override;
  uint16_t ReadWord() override;
  int16_t ReadSmallInt() override;
  uint8_t ReadByte() override;
  void SavePosition() override { FStack = FPos; }
  void RestorePosition() override { FPos = FStack; }
  void Skip(int64_t ACount) override;
  // On ReadByte, so that a descendant over other data reads the same.
  AnsiString ReadPaddedString() override;
  // On ReadWord, ReadByte and ReadBuffer; the length is checked against what is left first.
  UnicodeString ReadString() override;
  int64_t ReadInt64() override;
  void ReadBuffer(void* ABuffer, int64_t ACount) override;
  int64_t GetPosition() const override { return static_cast<int64_t>(FPos); }
  int64_t BytesLeft() const override { return static_cast<int64_t>(FData.size() - FPos); }

  TkvDWGVersion Version() const { return FVersion; }

protected:
  // Raises EkvProxyGraphicsError unless ACount more bytes can be read.
  void Need(int64_t ACount) const;

  TkvDWGVersion FVersion;

private:
  std::span<const uint8_t> FData;
  size_t FPos = 0;
  size_t FStack = 0;
};

// What the interpreter knows of the entities it makes when it makes them; each entity gets its own copy. Indexes
// below 0 mean "none given": the reader that applies them then keeps the proxy's own layer and colour.
struct TkvProxyAttributes {
  int32_t LayerIndex = -1;
  int32_t LineTypeIndex = -1;  // 32766 in the stream gives -2 (by block), 32767 gives -1 (by layer)
  int32_t ColorIndex = -1;
  int32_t LineWeight = 0;
  int32_t Marker = 0;
  double LineTypeScale = 0;
  int32_t PlotStyleType = 0;
  int32_t PlotStyleId = 0;
};

// The deepest transform stack the interpreter keeps; a push beyond it ends the stream.
constexpr int MaxProxyTransformDepth = 1024;

// Interprets one stream from the reader's position: the entities it makes are appended to AEntities (the caller
// owns them), each with its attributes appended to AAttributes at the same index. ADocument gives the code page of
// 8-bit texts (the library's ANSI setting without one). Never raises for bad data (see the top of the file); false
// when the stream stopped before the last record its count announces (damaged data: what was made before stays).
bool ReadProxyGraphics(std::vector<TObjectPtr<TkvDXFEntity>>& AEntities, std::vector<TkvProxyAttributes>& AAttributes,
                       TkvDXFConverter* ADocument, IProxyReader& AReader);

// One TkvDXF3dFace per face of AFaces (a count k, then k indexes into AVertices) appended to AOwner: flags 0 (every
// edge shown), corners from the first four indexes (a face of three corners repeats its third), the owner's colour, line type
// and layer. A face with fewer than three corners or an index outside AVertices is passed over; a negative count k
// (a hole) is stepped over with its |k| indexes; a count that runs past the list ends the walk.
void MeshFacesToEntities(TkvDXFEntity* AOwner, const TFPointList& AVertices, const TkvIntegerList& AFaces);

// Vertices of an arc or circle appended to ATarget: for i = 0 .. AParts, ACenter + ARadius x (cos a x AStart + sin a x
// B) with a = i x ASweep / AParts (radians) and B the unit vector of ANormal x AStart. False when nothing could be
// built (AParts below 1, a second axis of no length, a failure while adding).
bool AddArcVertices(TkvDXFPolyline& ATarget, const TFPoint& ACenter, const TFPoint& ANormal, int AParts,
                    const TFPoint& AStart, double ASweep, double ARadius);

// The circle through three points (AFullCircle) or the arc from AFirst through ASecond to AThird, as vertices of
// ATarget: centred on the point of the three points' plane equally far from all three, starting at AFirst and turning
// about the normal (ASecond - AFirst) x (AThird - AFirst), which runs the arc through ASecond; the sweep of the arc is
// the angle from AFirst round to AThird about that normal (0 to 2 pi). False for collinear points (every component
// of the normal below 1e-15), when nothing is added.
bool ArcThrough3Points(TkvDXFPolyline& ATarget, const TFPoint& AFirst, const TFPoint& ASecond, bool AFullCircle,
                       int AParts, const TFPoint& AThird);

// The direction angle of a vector's X and Y in degrees, in [0, 360): 0 for +X, 90 for +Y; 270 for a zero vector.
double ProxyDirectionAngle(const TFPoint& AVector);
