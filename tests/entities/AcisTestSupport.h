// What the tests of the ACIS entities share: SAT text built record by record (with a cube generator), SAB bytes
// built tag by tag, a counting fake mesh builder, ACIS entities loaded into a new document, and their wireframe
// children by kind.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "document/DXFConv.h"
#include "entities/DXFConvACIS.h"
#include "entities/kvBrepConverter.h"
#include "entities/kvMeshBuilderWrapper.h"

namespace acistest {

// SAT records by index; a record is written without its terminator, which Lines adds.
class TSatText {
public:
  int Add(std::string ARecord = std::string())
  {
    FRecords.push_back(std::move(ARecord));
    return static_cast<int>(FRecords.size()) - 1;
  }
  void Set(int AIndex, std::string ARecord) { FRecords.at(static_cast<size_t>(AIndex)) = std::move(ARecord); }
  const std::string& Get(int AIndex) const { return FRecords.at(static_cast<size_t>(AIndex)); }
  int Count() const { return static_cast<int>(FRecords.size()); }
  // The header lines, then each record followed by " #".
  std::vector<UnicodeString> Lines(const std::vector<std::string>& AHeader = {"700 0 1 0",
                                                                              "8 testing 9 ACIS 7.0 0"}) const
  {
    std::vector<UnicodeString> lines;
    for (const std::string& h : AHeader) lines.push_back(AsciiToUnicode(h));
    for (const std::string& r : FRecords) lines.push_back(AsciiToUnicode(r + " #"));
    return lines;
  }

private:
  std::vector<std::string> FRecords;
};

inline std::string P(int AIndex) { return "$" + std::to_string(AIndex); }

inline std::string Num(double AValue)
{
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", AValue);
  return text;
}

inline std::string Pt(const TFPoint& APoint) { return Num(APoint.X) + " " + Num(APoint.Y) + " " + Num(APoint.Z); }

// A unit cube in the layout of version 700, records numbered from the body (record 0): 6 plane faces of one loop of
// 4 coedges each, 12 straight edges each used by one forward and one reversed coedge, 8 vertices. With a
// translation, the body gets a transform record.
struct TCubeSat {
  TSatText Sat;
  int Body = 0;
  std::vector<int> Faces;
  std::vector<int> Loops;
  // The loop corners of each face, counter-clockwise seen from outside.
  std::vector<std::array<int, 4>> FaceCorners;
  std::vector<TFPoint> Corners;
};

inline TCubeSat MakeCubeSat(const TFPoint* ATranslation = nullptr, double AScale = 1.0)
{
  TCubeSat c;
  TSatText& s = c.Sat;
  c.Corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  c.FaceCorners = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  const std::vector<TFPoint> normals = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  c.Body = s.Add();
  const int lump = s.Add();
  const int shell = s.Add();
  for (int f = 0; f < 6; ++f) c.Faces.push_back(s.Add());
  for (int f = 0; f < 6; ++f) c.Loops.push_back(s.Add());
  std::vector<int> coedges;
  for (int k = 0; k < 24; ++k) coedges.push_back(s.Add());
  std::vector<int> vertices, points;
  for (int v = 0; v < 8; ++v) vertices.push_back(s.Add());
  for (int v = 0; v < 8; ++v) points.push_back(s.Add());
  std::vector<int> surfaces;
  for (int f = 0; f < 6; ++f) surfaces.push_back(s.Add());
  // Edges in the direction of their first use; the second use runs against it.
  struct TEdge {
    int A, B, Record, Curve, FirstCoedge;
  };
  std::vector<TEdge> edges;
  std::vector<std::pair<int, bool>> coedgeEdge(24);  // edge index, reversed
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 4; ++k) {
      const int a = c.FaceCorners[f][k], b = c.FaceCorners[f][(k + 1) % 4];
      int found = -1;
      for (size_t e = 0; e < edges.size(); ++e)
        if (edges[e].A == b && edges[e].B == a) found = static_cast<int>(e);
      if (found >= 0) {
        coedgeEdge[f * 4 + k] = {found, true};
      } else {
        edges.push_back({a, b, 0, 0, f * 4 + k});
        coedgeEdge[f * 4 + k] = {static_cast<int>(edges.size()) - 1, false};
      }
    }
  for (TEdge& e : edges) e.Record = s.Add();
  for (TEdge& e : edges) e.Curve = s.Add();
  int transform = -1;
  if (ATranslation) transform = s.Add();

  s.Set(c.Body, "body $-1 -1 $-1 " + P(lump) + " $-1 " + P(transform));
  s.Set(lump, "lump $-1 -1 $-1 $-1 " + P(shell) + " " + P(c.Body));
  s.Set(shell, "shell $-1 -1 $-1 $-1 $-1 " + P(c.Faces[0]) + " $-1 " + P(lump));
  for (int f = 0; f < 6; ++f) {
    const int next = f + 1 < 6 ? c.Faces[f + 1] : -1;
    s.Set(c.Faces[f], "face $-1 -1 $-1 " + P(next) + " " + P(c.Loops[f]) + " " + P(shell) + " $-1 " +
                          P(surfaces[f]) + " forward single");
    s.Set(c.Loops[f], "loop $-1 -1 $-1 $-1 " + P(coedges[f * 4]) + " " + P(c.Faces[f]));
    const TFPoint& o = c.Corners[c.FaceCorners[f][0]];
    s.Set(surfaces[f], "plane-surface $-1 -1 $-1 " + Pt(o) + " " + Pt(normals[f]) + " 1 0 0 forward_v I I I I");
    for (int k = 0; k < 4; ++k) {
      const int i = f * 4 + k;
      const auto [edge, reversed] = coedgeEdge[i];
      const TEdge& e = edges[edge];
      const int partner = reversed ? e.FirstCoedge : -1;
      s.Set(coedges[i], "coedge $-1 -1 $-1 " + P(coedges[f * 4 + (k + 1) % 4]) + " " +
                            P(coedges[f * 4 + (k + 3) % 4]) + " " + P(partner >= 0 ? coedges[partner] : -1) + " " +
                            P(e.Record) + (reversed ? " reversed " : " forward ") + P(c.Loops[f]) + " $-1");
    }
  }
  for (const TEdge& e : edges) {
    s.Set(e.Record, "edge $-1 -1 $-1 " + P(vertices[e.A]) + " 0 " + P(vertices[e.B]) + " 1 " +
                        P(coedges[e.FirstCoedge]) + " " + P(e.Curve) + " forward @7 unknown");
    const TFPoint a = c.Corners[e.A], b = c.Corners[e.B];
    s.Set(e.Curve, "straight-curve $-1 -1 $-1 " + Pt(a) + " " + Pt({b.X - a.X, b.Y - a.Y, b.Z - a.Z}) + " I I");
  }
  for (int v = 0; v < 8; ++v) {
    s.Set(vertices[v], "vertex $-1 -1 $-1 $-1 " + P(points[v]));
    s.Set(points[v], "point $-1 -1 $-1 " + Pt(c.Corners[v]));
  }
  if (ATranslation)
    s.Set(transform, "transform $-1 -1 1 0 0 0 1 0 0 0 1 " + Pt(*ATranslation) + " " + Num(AScale) +
                         " no_rotate no_reflect no_shear");
  return c;
}

// SAB bytes, tag by tag.
class TSabWriter {
public:
  // The signature and a header of a few numbers, as files have them.
  TSabWriter()
  {
    const char* sig = "ACIS BinaryFile";
    FBytes.assign(sig, sig + std::strlen(sig));
    for (int i = 0; i < 3; ++i) Raw32(static_cast<uint32_t>(21800 + i));
    Str7("Autodesk AutoCAD");
  }
  TSabWriter& Tag(uint8_t ATag)
  {
    FBytes.push_back(ATag);
    return *this;
  }
  TSabWriter& Byte(uint8_t AValue) { return Tag(2).Raw8(AValue); }
  TSabWriter& Int(int32_t AValue) { return Tag(4).Raw32(static_cast<uint32_t>(AValue)); }
  TSabWriter& Pointer(int32_t AValue) { return Tag(12).Raw32(static_cast<uint32_t>(AValue)); }
  TSabWriter& Double(double AValue) { return Tag(6).RawDouble(AValue); }
  TSabWriter& Ident(const std::string& AText) { return Tag(13).Raw8(static_cast<uint8_t>(AText.size())).Text(AText); }
  TSabWriter& SubIdent(const std::string& AText)
  {
    return Tag(14).Raw8(static_cast<uint8_t>(AText.size())).Text(AText);
  }
  TSabWriter& Str7(const std::string& AText) { return Tag(7).Raw8(static_cast<uint8_t>(AText.size())).Text(AText); }
  TSabWriter& Str8(const std::string& AText)
  {
    Tag(8);
    Raw8(static_cast<uint8_t>(AText.size() & 0xFF));
    Raw8(static_cast<uint8_t>(AText.size() >> 8));
    return Text(AText);
  }
  TSabWriter& Enum(int32_t AValue) { return Tag(21).Raw32(static_cast<uint32_t>(AValue)); }
  TSabWriter& End() { return Tag(17); }
  TSabWriter& Raw8(uint8_t AValue)
  {
    FBytes.push_back(AValue);
    return *this;
  }
  TSabWriter& Raw32(uint32_t AValue)
  {
    for (int i = 0; i < 4; ++i) FBytes.push_back(static_cast<uint8_t>(AValue >> (8 * i)));
    return *this;
  }
  TSabWriter& RawDouble(double AValue)
  {
    uint64_t bits;
    std::memcpy(&bits, &AValue, 8);
    for (int i = 0; i < 8; ++i) FBytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return *this;
  }
  TSabWriter& Text(const std::string& AText)
  {
    FBytes.insert(FBytes.end(), AText.begin(), AText.end());
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return FBytes; }

private:
  std::vector<uint8_t> FBytes;
};

// A mesh builder that accepts everything and counts what it is asked.
class TFakeMeshBuilder : public IMeshBuilder {
public:
  int InitContext(TkvContext* C) override
  {
    ++Inits;
    C->Context = this;
    return 0;
  }
  int FreeContext(TkvContext* C) override
  {
    ++Frees;
    C->Context = nullptr;
    return 0;
  }
  int InitParser(TkvContext*, const TkvMeshParams&) override { return Throw ? throw std::runtime_error("fails") : 0; }
  int BeginMakeShape(TkvContext*, const TkvMeshShapeData&) override { return 0; }
  int AddPlaneSurface(TkvContext*, const TkvMeshPlaneSurface&) override { return 0; }
  int AddConeSurface(TkvContext*, const TkvMeshConeSurface&) override { return 0; }
  int AddSphereSurface(TkvContext*, const TkvMeshSphereSurface&) override { return 0; }
  int AddTorusSurface(TkvContext*, const TkvMeshTorusSurface&) override { return 0; }
  int AddSplineSurface(TkvContext*, const TkvMeshSplineSurface&) override { return 0; }
  int BeginWire(TkvContext*) override { return 0; }
  int AddStraight(TkvContext*, const TkvMeshStraightCurve&) override { return 0; }
  int AddEllipse(TkvContext*, const TkvMeshEllipseCurve&) override { return 0; }
  int AddBSpline(TkvContext*, const TkvMeshBSplineCurve&) override { return 0; }
  int EndWire(TkvContext*, const TkvMeshWireData&) override { return 0; }
  int EndMakeShape(TkvContext*, const TkvMeshCallbacks*) override { return 0; }
  int File3DVectFile(TkvContext*, const TkvMeshFileData&, const TkvMeshCallbacks&) override { return 0; }

  int Inits = 0;
  int Frees = 0;
  bool Throw = false;
};

// A fake builder set for the life of the object, the absent one again afterwards.
class TFakeMeshBuilderScope {
public:
  TFakeMeshBuilderScope() { SetMeshBuilder(&Fake); }
  ~TFakeMeshBuilderScope() { SetMeshBuilder(nullptr); }
  TFakeMeshBuilderScope(const TFakeMeshBuilderScope&) = delete;
  TFakeMeshBuilderScope& operator=(const TFakeMeshBuilderScope&) = delete;
  TFakeMeshBuilder Fake;
};

// An ACIS entity of class T with the lines given (plain SAT text unless AEncoded), added to model space and loaded.
template <class T>
T* LoadAcis(TkvDXFConverter* ADoc, const std::vector<UnicodeString>& ALines, bool ASATDirect = true,
            bool AEncoded = false)
{
  TObjectPtr<T> entity(new T());
  entity->SetProprietaryData(ALines);
  entity->SetProprietaryDataDecoded(!AEncoded);
  entity->SetSATDirect(ASATDirect);
  return entitiestest::AddToModel(ADoc, std::move(entity));
}

// The wireframe children of an ACIS entity by kind.
struct TWireframe {
  std::vector<TkvDXFLine*> Lines;
  std::vector<TkvDXFEllipse*> Ellipses;
  std::vector<TkvDXFSpline*> Splines;
  int Separators = 0;
  int Others = 0;
};

inline TWireframe WireframeOf(const TkvDXFEntity* AEntity)
{
  TWireframe w;
  for (int i = 0; i < AEntity->GetCount(); ++i) {
    TkvDXFEntity* child = AEntity->GetEntity(i);
    if (IsExactClass(child, TkvDXFEntity::StaticClass())) ++w.Separators;
    else if (auto* line = dynamic_cast<TkvDXFLine*>(child)) w.Lines.push_back(line);
    else if (auto* ellipse = dynamic_cast<TkvDXFEllipse*>(child)) w.Ellipses.push_back(ellipse);
    else if (auto* spline = dynamic_cast<TkvDXFSpline*>(child)) w.Splines.push_back(spline);
    else ++w.Others;
  }
  return w;
}

// The lines of each loop, in order: the children between one separator and the next.
inline std::vector<std::vector<TkvDXFLine*>> LinesByLoop(const TkvDXFEntity* AEntity)
{
  std::vector<std::vector<TkvDXFLine*>> loops;
  for (int i = 0; i < AEntity->GetCount(); ++i) {
    TkvDXFEntity* child = AEntity->GetEntity(i);
    if (IsExactClass(child, TkvDXFEntity::StaticClass())) loops.emplace_back();
    else if (auto* line = dynamic_cast<TkvDXFLine*>(child); line && !loops.empty()) loops.back().push_back(line);
  }
  return loops;
}

inline bool NearPoints(const TFPoint& A, const TFPoint& B, double AEps = 1e-9)
{
  return std::fabs(A.X - B.X) <= AEps && std::fabs(A.Y - B.Y) <= AEps && std::fabs(A.Z - B.Z) <= AEps;
}

// Every loop's lines run head to tail and close: what the turning round of reversed coedges gives.
inline bool LoopsChain(const TkvDXFEntity* AEntity, double AEps = 1e-9)
{
  for (const auto& loop : LinesByLoop(AEntity)) {
    for (size_t i = 0; i < loop.size(); ++i)
      if (!NearPoints(loop[i]->GetPoint1(), loop[(i + 1) % loop.size()]->GetPoint(), AEps)) return false;
  }
  return true;
}

}  // namespace acistest
