// Real proxy graphics: the binary chunks of the ACAD_PROXY_ENTITY records of sample drawings, taken out by the
// group-pair reader, read to their last record into entities and drawn into an SVG file for a person to look at
// (build/test/artifacts/proxy_graphics_<drawing>.svg).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "EntitiesTestDocument.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvProxy.h"
#include "entities/DXFConvProxyGraphics.h"
#include "support/DXFGroupPairReader.h"
#include "support/TestSupport.h"
#include "text/DXFConvText.h"

namespace proxy_samples_test {

struct TProxyRecord {
  std::string Handle;
  std::vector<uint8_t> Graphics;  // the 310 chunks after the graphics size (92, or 160 from R2010)
  int64_t StatedSize = -1;
};

uint8_t HexDigitValue(char C)
{
  if (C >= '0' && C <= '9') return static_cast<uint8_t>(C - '0');
  if (C >= 'A' && C <= 'F') return static_cast<uint8_t>(C - 'A' + 10);
  if (C >= 'a' && C <= 'f') return static_cast<uint8_t>(C - 'a' + 10);
  throw std::runtime_error("not a hexadecimal digit");
}

std::vector<TProxyRecord> ProxyRecords(const std::vector<qtest::TDXFGroupPair>& APairs)
{
  std::vector<TProxyRecord> records;
  bool inProxy = false, inGraphics = false;
  for (const qtest::TDXFGroupPair& pair : APairs) {
    const std::string value = pair.Value.substr(0, pair.Value.find_last_not_of(" \r") + 1);
    if (pair.Code == 0) {
      inProxy = value == "ACAD_PROXY_ENTITY";
      inGraphics = false;
      if (inProxy) records.emplace_back();
      continue;
    }
    if (!inProxy) continue;
    if (pair.Code == 5) records.back().Handle = value;
    if (pair.Code == 92 || pair.Code == 160) {
      inGraphics = true;
      records.back().StatedSize = std::stoll(value);
      continue;
    }
    if (inGraphics && pair.Code == 310) {
      for (size_t i = value.find_first_not_of(' '); i + 1 < value.size(); i += 2)
        records.back().Graphics.push_back(static_cast<uint8_t>(HexDigitValue(value[i]) << 4 | HexDigitValue(value[i + 1])));
    } else {
      inGraphics = false;
    }
  }
  return records;
}

// The records of a stream by their sizes, as the file states them: false when they do not end exactly at the end.
// ADrawing counts the records of the types that draw.
bool RecordsCoverTheStream(const std::vector<uint8_t>& ABytes, int& ACount, int& ADrawing)
{
  const auto int32At = [&](size_t P) {
    return static_cast<int32_t>(ABytes[P] | ABytes[P + 1] << 8 | ABytes[P + 2] << 16 | uint32_t(ABytes[P + 3]) << 24);
  };
  if (ABytes.size() < 8) return false;
  ACount = int32At(4);
  size_t p = 8;
  for (int i = 0; i < ACount; ++i) {
    if (p + 8 > ABytes.size()) return false;
    const int32_t size = int32At(p);
    if (size < 8) return false;
    const int32_t type = int32At(p + 4);
    if ((type >= 2 && type <= 9) || type == 11 || type == 32 || type == 33 || type == 36 || type == 38) ++ADrawing;
    p += static_cast<size_t>(size);
  }
  return p == ABytes.size();
}

void DrawEntity(std::ostringstream& AOut, const TkvDXFEntity* AEntity, const TFRect& ABox)
{
  const double scale = 800 / std::max(ABox.Right - ABox.Left, ABox.Top - ABox.Bottom);
  const auto x = [&](double V) { return 10 + (V - ABox.Left) * scale; };
  const auto y = [&](double V) { return 10 + (ABox.Top - V) * scale; };
  if (const auto* polyline = dynamic_cast<const TkvDXFPolyline*>(AEntity)) {
    const auto point = [&](int I) {
      const TFPoint p = polyline->GetVertex(I)->GetPoint();
      return std::to_string(x(p.X)) + "," + std::to_string(y(p.Y)) + " ";
    };
    if (polyline->GetFlags() == PolylineFlagPolyface) {
      // A polyface mesh: each face record outlines its vertices (indexes from 1, 0 for none).
      for (int i = 0; i < polyline->VertexCount(); ++i) {
        const TkvDXFVertex* face = polyline->GetVertex(i);
        if (!face->IsPolyfaceMeshVertex()) continue;
        AOut << "<polygon fill=\"#e0e0e0\" stroke=\"gray\" points=\"";
        for (int k = 1; k <= 4; ++k)
          if (const int32_t index = std::abs(face->GetPolyFaceIndex(k)); index > 0) AOut << point(index - 1);
        AOut << "\"/>\n";
      }
      return;
    }
    AOut << "<polyline fill=\"none\" stroke=\"black\" points=\"";
    for (int i = 0; i < polyline->VertexCount(); ++i) AOut << point(i);
    AOut << "\"/>\n";
  } else if (const auto* polygon = dynamic_cast<const TkvCADPolyPolygon*>(AEntity)) {
    for (const auto& boundary : polygon->Boundaries()) {
      AOut << "<polygon fill=\"#c0c0ff\" stroke=\"blue\" points=\"";
      for (int i = 0; i < boundary->Count(); ++i) AOut << x(boundary->List()[i].X) << "," << y(boundary->List()[i].Y) << " ";
      AOut << "\"/>\n";
    }
  } else if (const auto* line = dynamic_cast<const TkvDXFLine*>(AEntity)) {
    AOut << "<line stroke=\"black\" x1=\"" << x(line->GetPoint().X) << "\" y1=\"" << y(line->GetPoint().Y) << "\" x2=\""
         << x(line->GetPoint1().X) << "\" y2=\"" << y(line->GetPoint1().Y) << "\"/>\n";
  } else if (const auto* text = dynamic_cast<const TkvDXFText*>(AEntity)) {
    AOut << "<text fill=\"darkred\" font-size=\"" << std::max(6.0, text->GetHeight() * scale) << "\" x=\""
         << x(text->GetPoint().X) << "\" y=\"" << y(text->GetPoint().Y) << "\">";
    for (const char16_t c : text->GetText()) AOut << (c < 128 && c != '<' && c != '&' ? static_cast<char>(c) : '?');
    AOut << "</text>\n";
  }
}

using TInspectProxy = std::function<void(const std::string& AHandle, const std::vector<TObjectPtr<TkvDXFEntity>>&)>;

// AColorIndex, when not below -1, is the colour index every entity of the drawing's proxies carries. AInspect, when
// given, sees the entities of each proxy as read.
void CheckSample(const std::filesystem::path& AFile, TkvDWGVersion AVersion, const std::string& AArtifact,
                 size_t ARecords, int32_t AColorIndex = -2, const TInspectProxy& AInspect = {})
{
  const std::vector<TProxyRecord> records = ProxyRecords(qtest::ReadDXFGroupPairs(AFile));
  ASSERT_EQ(records.size(), ARecords);
  auto doc = entitiestest::NewDrawing();
  std::vector<const TkvDXFEntity*> drawn;
  TFRect box = BadRectSentinel;
  size_t entityCount = 0;
  for (const TProxyRecord& record : records) {
    SCOPED_TRACE(record.Handle);
    ASSERT_EQ(static_cast<int64_t>(record.Graphics.size()), record.StatedSize);
    int count = 0, drawing = 0;
    ASSERT_TRUE(RecordsCoverTheStream(record.Graphics, count, drawing));
    TCustomAlignedDataReader reader(record.Graphics, AVersion);
    std::vector<TObjectPtr<TkvDXFEntity>> entities;
    std::vector<TkvProxyAttributes> attributes;
    ReadProxyGraphics(entities, attributes, doc.get(), reader);
    // Read to the last record: every record was taken and nothing is left.
    EXPECT_EQ(reader.BytesLeft(), 0);
    // Each record that draws gives an entity (no arc of these streams runs through collinear points).
    EXPECT_EQ(static_cast<int>(entities.size()), drawing);
    if (AColorIndex >= -1) {
      for (const TkvProxyAttributes& a : attributes) EXPECT_EQ(a.ColorIndex, AColorIndex);
    }
    entityCount += entities.size();
    if (AInspect) AInspect(record.Handle, entities);
    TObjectPtr<TkvDXFProxy> proxy(new TkvDXFProxy());
    for (auto& entity : entities) ASSERT_GE(proxy->AddEntity(entity.release()), 0);
    TkvDXFProxy* loaded = proxy.get();
    ASSERT_GE(doc->GetSection(csEntities)->AddEntity(proxy.release()), 0);
    LoadsPostOrder(loaded, doc.get());  // as a read loads it: the sub-entities first
    EXPECT_EQ(IsInvalidBox(loaded->GetBox()), drawing == 0);
    UnionBox(box, loaded->GetBox());
    for (int i = 0; i < loaded->GetCount(); ++i) drawn.push_back(loaded->GetEntity(i));
  }
  ASSERT_FALSE(IsInvalidBox(box));
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"820\" height=\"820\">\n"
      << "<rect width=\"820\" height=\"820\" fill=\"white\"/>\n";
  for (const TkvDXFEntity* entity : drawn) DrawEntity(svg, entity, box);
  svg << "</svg>\n";
  std::ofstream(qtest::ArtifactsDir() / AArtifact) << svg.str();
  ::testing::Test::RecordProperty("entities", static_cast<int>(entityCount));
}

TEST(ProxySamples, LeaderR14)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  // Its true-colour records all say "by layer" (method byte 0xC0, low bytes 0).
  CheckSample(samples / "dwg-dxf/r14/Leader.dxf", acR14, "proxy_graphics_Leader.svg", 1, 256);
}

TEST(ProxySamples, Gh109R2013)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  // Nine of its records are lightweight polylines (door swings, wall ends, arrows): each becomes an LWPOLYLINE
  // inside the drawing's extents.
  std::vector<std::string> owners;
  const TInspectProxy inspect = [&](const std::string& AHandle, const std::vector<TObjectPtr<TkvDXFEntity>>& AList) {
    for (const auto& entity : AList) {
      const auto* lw = dynamic_cast<const TkvDXFLWPolyline*>(entity.get());
      if (!lw) continue;
      owners.push_back(AHandle);
      for (int i = 0; i < lw->VertexCount(); ++i) {
        const TFPoint p = lw->GetVertex(i)->GetPoint();
        EXPECT_TRUE(p.X >= -1296.4 && p.X <= 25577.2 && p.Y >= -5800 && p.Y <= 13414.3) << p.X << "," << p.Y;
      }
      if (AHandle == "2FD") {  // a door swing: an arc from the hinge side
        ASSERT_EQ(lw->VertexCount(), 2);
        EXPECT_NEAR(lw->GetVertex(0)->GetPoint().X, 17414.311535, 1e-6);
        EXPECT_NEAR(lw->GetVertex(1)->GetPoint().Y, 8027.483808, 1e-6);
        EXPECT_NEAR(lw->GetVertex(0)->GetBulge(), 0.406722, 1e-6);
      }
      if (AHandle == "36D") {
        EXPECT_EQ(lw->GetGlobalWidth(), 40);
      }
      if (AHandle == "4AA" && lw->VertexCount() == 5) {
        EXPECT_NEAR(lw->GetVertex(3)->GetEndWidth(), 80, 1e-9);
      }
    }
  };
  CheckSample(samples / "dwg-dxf/2013/gh109_1.dxf", acR2013, "proxy_graphics_gh109_1.svg", 25, -2, inspect);
  EXPECT_EQ(owners, (std::vector<std::string>{"2FD", "2FE", "2FF", "36D", "36D", "36E", "36E", "4AA", "4AA"}));
}

}  // namespace proxy_samples_test
