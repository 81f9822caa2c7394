// ACIS data of the sample drawings: the DXF-encoded SAT of the solids and regions of the R13 to R2010 files, and the
// SAB of the ACDSDATA section of the R2013 and R2018 files, taken out by a small group-pair reader, parsed into
// wireframes and compared with the R2000 file of the same drawing; an SVG of them all goes to the artifacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "AcisTestSupport.h"
#include "foundation/kvFunctionGeometry.h"
#include "support/DXFGroupPairReader.h"
#include "support/TestSupport.h"

namespace acis_samples_test {

using namespace acistest;

TObjectPtr<TkvDXFACISEntity> NewAcisEntity(const std::string& AKind)
{
  if (AKind == "REGION") return TObjectPtr<TkvDXFACISEntity>(new TkvDXFRegion());
  if (AKind == "BODY") return TObjectPtr<TkvDXFACISEntity>(new TkvDXFBody());
  return TObjectPtr<TkvDXFACISEntity>(new TkvDXF3dSolid());
}

struct TLoadedAcis {
  std::string Kind, Handle;
  TkvDXFACISEntity* Entity = nullptr;
};

// The ACIS records of a DXF file with SAT text, each loaded into ADoc as an ACIS entity of its kind.
std::vector<TLoadedAcis> LoadSatRecords(TkvDXFConverter* ADoc, const std::filesystem::path& AFile)
{
  std::vector<TLoadedAcis> loaded;
  for (const qtest::TDXFAcisRecord& record : qtest::DXFAcisRecords(qtest::ReadDXFGroupPairs(AFile))) {
    TObjectPtr<TkvDXFACISEntity> entity = NewAcisEntity(record.Kind);
    entity->SetProprietaryData(record.Lines);
    loaded.push_back({record.Kind, record.Handle, entitiestest::AddToModel(ADoc, std::move(entity))});
  }
  return loaded;
}

// The SAB records of the ACDSDATA section of a DXF file, each loaded into ADoc as an ACIS entity of the kind of its
// entity record.
std::vector<TLoadedAcis> LoadSabRecords(TkvDXFConverter* ADoc, const std::filesystem::path& AFile)
{
  const std::vector<qtest::TDXFGroupPair> pairs = qtest::ReadDXFGroupPairs(AFile);
  std::map<std::string, std::string> kinds;
  for (const qtest::TDXFAcisRecord& record : qtest::DXFAcisRecords(pairs)) kinds[record.Handle] = record.Kind;
  std::vector<TLoadedAcis> loaded;
  for (const qtest::TDXFAcdsData& data : qtest::DXFAcdsAsmData(pairs)) {
    const std::string kind = kinds.count(data.Handle) ? kinds[data.Handle] : "3DSOLID";
    TObjectPtr<TkvDXFACISEntity> entity = NewAcisEntity(kind);
    entity->LoadFromMemory(data.Bytes.data(), static_cast<int64_t>(data.Bytes.size()), false);
    EXPECT_TRUE(entity->GetProprietaryDataDecoded()) << data.Handle;
    loaded.push_back({kind, data.Handle, entitiestest::AddToModel(ADoc, std::move(entity))});
  }
  return loaded;
}

struct TModelCounts {
  int Bodies = 0, Faces = 0, Loops = 0, CoEdges = 0, Reversed = 0;
};

TModelCounts CountModel(const TkvBrepRoot* ARoot)
{
  TModelCounts c;
  if (!ARoot) return c;
  for (const auto& body : ARoot->Body()) {
    ++c.Bodies;
    for (TkvBrepLump* lump : body->Lumps())
      for (TkvBrepShell* shell : lump->Shell())
        for (TkvBrepFace* face : shell->Face()) {
          ++c.Faces;
          for (TkvBrepLoop* loop : face->Loops()) {
            ++c.Loops;
            for (TkvBrepCoEdge* coedge : loop->CoEdges()) {
              ++c.CoEdges;
              c.Reversed += coedge->Orientation();
            }
          }
        }
  }
  return c;
}

// The line segments of a wireframe, sorted, for comparing two reads of one drawing; AUndirected puts the smaller
// end first.
std::vector<std::pair<TFPoint, TFPoint>> SortedSegments(const TkvDXFEntity* AEntity, bool AUndirected = false)
{
  std::vector<std::pair<TFPoint, TFPoint>> segments;
  for (TkvDXFLine* line : WireframeOf(AEntity).Lines) {
    std::pair<TFPoint, TFPoint> s(line->GetPoint(), line->GetPoint1());
    if (AUndirected && std::tie(s.second.X, s.second.Y, s.second.Z) < std::tie(s.first.X, s.first.Y, s.first.Z))
      std::swap(s.first, s.second);
    segments.push_back(s);
  }
  const auto key = [](const std::pair<TFPoint, TFPoint>& S) {
    return std::make_tuple(std::round(S.first.X * 1e6), std::round(S.first.Y * 1e6), std::round(S.first.Z * 1e6),
                           std::round(S.second.X * 1e6), std::round(S.second.Y * 1e6),
                           std::round(S.second.Z * 1e6));
  };
  std::sort(segments.begin(), segments.end(), [&](const auto& A, const auto& B) { return key(A) < key(B); });
  return segments;
}

bool NearRelative(const TFPoint& A, const TFPoint& B)
{
  const auto near = [](double X, double Y) { return std::fabs(X - Y) <= 1e-9 * std::max(1.0, std::fabs(X)); };
  return near(A.X, B.X) && near(A.Y, B.Y) && near(A.Z, B.Z);
}

// The wireframes of a file drawn into an SVG group: lines, and the computed points of ellipses and splines, seen
// from above, scaled into a square of ASize at (AX, 0).
void DrawWireframes(std::ostringstream& AOut, const std::vector<TLoadedAcis>& AEntities, const std::string& ATitle,
                    double AX, double ASize)
{
  TFRect box = BadRectSentinel;
  for (const TLoadedAcis& e : AEntities) UnionBox(box, e.Entity->GetBox());
  const double scale = ASize / std::max({box.Right - box.Left, box.Top - box.Bottom, 1e-9});
  const auto x = [&](double V) { return AX + (V - box.Left) * scale; };
  const auto y = [&](double V) { return 30 + (box.Top - V) * scale; };
  AOut << "<g><text x=\"" << AX << "\" y=\"18\" font-size=\"14\">" << ATitle << "</text>\n<path fill=\"none\" "
       << "stroke=\"black\" stroke-width=\"0.8\" d=\"";
  for (const TLoadedAcis& e : AEntities) {
    const TWireframe w = WireframeOf(e.Entity);
    for (TkvDXFLine* line : w.Lines)
      AOut << "M" << x(line->GetPoint().X) << " " << y(line->GetPoint().Y) << "L" << x(line->GetPoint1().X) << " "
           << y(line->GetPoint1().Y);
    std::vector<TkvCADBasePolyline*> curves(w.Ellipses.begin(), w.Ellipses.end());
    curves.insert(curves.end(), w.Splines.begin(), w.Splines.end());
    for (TkvCADBasePolyline* curve : curves)
      for (int i = 0; i < curve->PointCount(); ++i)
        AOut << (i ? "L" : "M") << x(curve->GetPolyPoint(i).X) << " " << y(curve->GetPolyPoint(i).Y);
  }
  AOut << "\"/></g>\n";
}

TEST(AcisSamples, SatOfTheDxfFilesGivesWireframes)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  struct TFile {
    const char* Name;
    bool SenseWords;  // the senses are words ("reversed"); R13 and R14 write them as 0 and 1
  };
  const TFile files[] = {{"dwg-dxf/example_r13.dxf", false}, {"dwg-dxf/example_r14.dxf", false},
                         {"dwg-dxf/example_2000.dxf", true}, {"dwg-dxf/example_2004.dxf", true},
                         {"dwg-dxf/example_2007.dxf", true}, {"dwg-dxf/example_2010.dxf", true},
                         {"dwg-dxf/2000/TS1.dxf", true}};
  std::ostringstream svg;
  double x = 10;
  for (const TFile& file : files) {
    SCOPED_TRACE(file.Name);
    auto doc = entitiestest::NewDrawing();
    const std::vector<TLoadedAcis> loaded = LoadSatRecords(doc.get(), samples / file.Name);
    ASSERT_FALSE(loaded.empty());
    int reversed = 0;
    for (const TLoadedAcis& e : loaded) {
      SCOPED_TRACE(e.Handle);
      const TModelCounts counts = CountModel(e.Entity->Brep());
      const TWireframe w = WireframeOf(e.Entity);
      EXPECT_EQ(counts.Bodies, 1);
      EXPECT_GT(counts.Faces, 0);
      // Every edge of these drawings is straight: a line per coedge, a separator per loop.
      EXPECT_EQ(static_cast<int>(w.Lines.size()), counts.CoEdges);
      EXPECT_EQ(w.Separators, counts.Loops);
      EXPECT_EQ(w.Ellipses.size() + w.Splines.size() + w.Others, 0u);
      EXPECT_EQ(e.Entity->GetLayer(), doc->LayerByName(u"0"));
      // With the senses written as words the reversed coedges are found and turned round, and every loop closes.
      if (file.SenseWords) {
        EXPECT_TRUE(LoopsChain(e.Entity, 1e-9));
      }
      reversed += counts.Reversed;
      EXPECT_FALSE(IsInvalidBox(e.Entity->GetBox()));
    }
    EXPECT_EQ(reversed > 0, file.SenseWords);
    DrawWireframes(svg, loaded, file.Name, x, 240);
    x += 260;
  }

  // The cube of TS1: 24 lines, 6 separators.
  auto doc = entitiestest::NewDrawing();
  const std::vector<TLoadedAcis> ts1 = LoadSatRecords(doc.get(), samples / "dwg-dxf/2000/TS1.dxf");
  ASSERT_EQ(ts1.size(), 2u);
  EXPECT_EQ(ts1[0].Kind, "3DSOLID");
  const TWireframe cube = WireframeOf(ts1[0].Entity);
  EXPECT_EQ(cube.Lines.size(), 24u);
  EXPECT_EQ(cube.Separators, 6);
  EXPECT_EQ(CountModel(ts1[0].Entity->Brep()).Reversed, 12);

  std::ofstream out(qtest::ArtifactsDir() / "acis_sample_wireframes.svg");
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << x << "\" height=\"290\">\n"
      << svg.str() << "</svg>\n";
}

TEST(AcisSamples, SabOfTheLaterFilesGivesTheWireframeOfTheR2000File)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::pair<const char*, const char*> pairs[] = {{"dwg-dxf/example_2013.dxf", "dwg-dxf/example_2000.dxf"},
                                                       {"dwg-dxf/example_2018.dxf", "dwg-dxf/example_2000.dxf"},
                                                       {"dwg-dxf/2018/TS1.dxf", "dwg-dxf/2000/TS1.dxf"}};
  std::ostringstream svg;
  double x = 10;
  for (const auto& [later, r2000] : pairs) {
    SCOPED_TRACE(later);
    auto doc = entitiestest::NewDrawing();
    const std::vector<TLoadedAcis> sab = LoadSabRecords(doc.get(), samples / later);
    DrawWireframes(svg, sab, std::string(later) + " (SAB)", x, 240);
    x += 260;
    const std::vector<TLoadedAcis> sat = LoadSatRecords(doc.get(), samples / r2000);
    ASSERT_EQ(sab.size(), sat.size());
    for (const TLoadedAcis& s : sab) {
      SCOPED_TRACE(s.Handle);
      const auto match = std::find_if(sat.begin(), sat.end(), [&](const TLoadedAcis& T) { return T.Handle == s.Handle; });
      ASSERT_NE(match, sat.end());
      EXPECT_EQ(s.Kind, match->Kind);
      const TWireframe a = WireframeOf(s.Entity), b = WireframeOf(match->Entity);
      EXPECT_EQ(a.Separators, b.Separators);
      EXPECT_TRUE(LoopsChain(s.Entity, 1e-9));
      const auto segmentsA = SortedSegments(s.Entity), segmentsB = SortedSegments(match->Entity);
      ASSERT_EQ(segmentsA.size(), segmentsB.size());
      ASSERT_GT(segmentsA.size(), 0u);
      for (size_t i = 0; i < segmentsA.size(); ++i)
        EXPECT_TRUE(NearRelative(segmentsA[i].first, segmentsB[i].first) &&
                    NearRelative(segmentsA[i].second, segmentsB[i].second))
            << i;
    }
  }
  std::ofstream out(qtest::ArtifactsDir() / "acis_sample_sab_wireframes.svg");
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << x << "\" height=\"290\">\n"
      << svg.str() << "</svg>\n";
}

TEST(AcisSamples, R13AndR14FilesGiveTheGeometryOfTheR2000File)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  for (const char* older : {"dwg-dxf/example_r13.dxf", "dwg-dxf/example_r14.dxf"}) {
    SCOPED_TRACE(older);
    auto doc = entitiestest::NewDrawing();
    const std::vector<TLoadedAcis> old = LoadSatRecords(doc.get(), samples / older);
    const std::vector<TLoadedAcis> sat = LoadSatRecords(doc.get(), samples / "dwg-dxf/example_2000.dxf");
    ASSERT_EQ(old.size(), sat.size());
    for (size_t k = 0; k < old.size(); ++k) {
      SCOPED_TRACE(old[k].Handle);
      ASSERT_EQ(old[k].Handle, sat[k].Handle);
      // The senses of these files are 0 and 1: the segments are the same, not their directions.
      const auto a = SortedSegments(old[k].Entity, true), b = SortedSegments(sat[k].Entity, true);
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(NearRelative(a[i].first, b[i].first) && NearRelative(a[i].second, b[i].second)) << i;
    }
  }
}

TEST(AcisSamples, BodyTransformsOfARealFilePlaceTheSolidsOnTheGround)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  // Boxes modelled about their centre and moved up by half their height: the drawing's extents start at Z 0.
  auto doc = entitiestest::NewDrawing();
  const std::vector<TLoadedAcis> loaded = LoadSabRecords(doc.get(), samples / "ezdxf-examples/uncommon.dxf");
  ASSERT_EQ(loaded.size(), 4u);
  for (const TLoadedAcis& e : loaded) {
    SCOPED_TRACE(e.Handle);
    ASSERT_EQ(e.Entity->Brep()->Body().size(), 1u);
    EXPECT_NE(e.Entity->Brep()->Body()[0]->Matrix.E0, (TFPoint{}));
    const TWireframe w = WireframeOf(e.Entity);
    EXPECT_EQ(w.Lines.size(), 24u);
    const TFRect box = e.Entity->GetBox();
    EXPECT_NEAR(box.Z1, 0, 1e-9);
    EXPECT_NEAR(box.Z2, 2 * 0.31918888275115875, 1e-9);
    EXPECT_GT(box.Left, 0);
    EXPECT_GT(box.Bottom, 0);
  }
}

}  // namespace acis_samples_test
