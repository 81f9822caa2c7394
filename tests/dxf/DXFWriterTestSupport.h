// Builders of the complex entities the DXF writer tests write: polylines from vertex lists, blocks, inserts with
// attributes, hatch paths. Everything here adds to a picture made by dxftest::NewPicture.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "DXFTestSupport.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvMLines.h"
#include "text/DXFConvAttribs.h"

namespace dxfwritertest {

// A picture with the complex entity and hatch classes registered too.
inline TObjectPtr<dxftest::TDrawingPicture> NewWriterPicture()
{
  RegisterComplexEntityClasses();
  RegisterHatchClasses();
  TObjectPtr<dxftest::TDrawingPicture> picture = dxftest::NewPicture();
  picture->GetConverter()->LayerByName(u"0");
  return picture;
}

struct TVertexData {
  TFPoint Point;
  double Bulge = 0;
  double StartWidth = 0;
  double EndWidth = 0;
  int32_t Flags = 0;
};

// A polyline (or LWPOLYLINE, for that class) of the vertices, not yet added anywhere.
template <class T = TkvDXFPolyline>
TObjectPtr<T> PolylineOf(std::initializer_list<TVertexData> AVertices, int32_t AFlags = 0)
{
  TObjectPtr<T> polyline(new T());
  polyline->SetFlags(AFlags);
  for (const TVertexData& v : AVertices) {
    auto* vertex = new TkvDXFVertex();
    vertex->SetFlags(v.Flags);
    vertex->SetPoint(v.Point);
    vertex->SetBulge(v.Bulge);
    vertex->SetStartWidth(v.StartWidth);
    vertex->SetEndWidth(v.EndWidth);
    if (polyline->AddEntity(vertex) < 0) vertex->Free();
  }
  return polyline;
}

// A block named AName in BLOCKS holding one line from the origin to (10, 0), loaded.
inline TkvDXFBlock* AddLineBlock(TkvCADImage& APicture, const UnicodeString& AName)
{
  TkvDXFConverter* document = APicture.GetConverter();
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(AName);
  TkvDXFBlock* raw = block.get();
  document->GetSection(csBlocks)->AddEntity(block.release());
  auto* line = new TkvDXFLine();
  line->SetPoint1(TFPoint{10, 0, 0});
  raw->AddEntity(line);
  document->Loads(raw);
  return raw;
}

// An attribute with that tag and value at APoint.
inline TkvDXFAttrib* NewAttrib(const UnicodeString& ATag, const UnicodeString& AValue, const TFPoint& APoint)
{
  auto* attrib = new TkvDXFAttrib();
  attrib->SetTag(ATag);
  attrib->SetValue(AValue);
  attrib->SetHeight(1);
  attrib->SetPoint(APoint);
  return attrib;
}

// The record names (0-groups) of AGroups, in order.
inline std::vector<std::string> RecordNames(const std::vector<dxftest::TGroup>& AGroups)
{
  std::vector<std::string> names;
  for (const dxftest::TGroup& g : AGroups)
    if (g.Code == 0) names.push_back(g.Value);
  return names;
}

// The groups of the model-space records of the ENTITIES section a writer of that version writes for the picture
// (records with 67:1, such as the overall viewport of the paper layout, left out); AWarnings, when given, gets the
// writer's warnings.
inline std::vector<dxftest::TGroup> EntitiesOf(TkvCADImage& APicture, TkvDWGVersion AVersion,
                                               std::vector<std::string>* AWarnings = nullptr)
{
  const auto groups = dxftest::Section(dxftest::Groups(dxftest::Write(APicture, AVersion, AWarnings)), "ENTITIES");
  std::vector<dxftest::TGroup> model;
  for (size_t i = 0; i < groups.size();) {
    size_t end = i + 1;
    bool paper = false;
    for (; end < groups.size() && groups[end].Code != 0; ++end)
      paper = paper || groups[end] == dxftest::TGroup{67, "1"};
    if (!paper) model.insert(model.end(), groups.begin() + static_cast<std::ptrdiff_t>(i),
                             groups.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
  }
  return model;
}

// Every value of a code in a record, in order.
inline std::vector<std::string> ValuesOf(const std::vector<dxftest::TGroup>& ARecord, int ACode)
{
  std::vector<std::string> values;
  for (const dxftest::TGroup& g : ARecord)
    if (g.Code == ACode) values.push_back(g.Value);
  return values;
}

// A handle as the writer writes it: upper-case hexadecimal without leading zeros.
inline std::string DXFHandleText(uint64_t AHandle)
{
  static const char Hex[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), Hex[AHandle & 0xF]);
    AHandle >>= 4;
  } while (AHandle != 0);
  return text;
}

// A multiline style of the document with one element per offset (colour index 1, 2, ...) and a multiline of that
// style (or none) along the X axis at AXs, each vertex with one parameter list per element; the multiline is added
// to model space and loaded.
inline TkvMLineStyle* AddMLineStyle(TkvDXFConverter* ADoc, const UnicodeString& AName,
                                    std::initializer_list<double> AOffsets)
{
  auto* style = EntityAs<TkvMLineStyle>(ADoc->GetOrCreateNamedItem(AName, csMLineStyles));
  uint32_t color = 1;
  for (const double offset : AOffsets) style->NewEntry({acIndexColor, color++, {}}, nullptr, offset);
  return style;
}

inline TkvCADMLine* AddMLine(TkvCADImage& APicture, TkvMLineStyle* AStyle, std::initializer_list<double> AXs,
                             std::initializer_list<double> AOffsets)
{
  auto* mline = new TkvCADMLine();
  mline->SetStyle(AStyle);
  for (const double x : AXs) {
    auto* vertex = new TkvMVertex();
    vertex->SetPoint({x, 0, 0});
    vertex->SetDirection({1, 0, 0});
    vertex->SetMiter({0, 1, 0});
    for (const double offset : AOffsets) {
      vertex->NewList();
      vertex->Add(offset);
    }
    vertex->Complete();
    if (mline->AddEntity(vertex) < 0) vertex->Free();
  }
  return dxftest::Add(APicture, mline);
}

// Edges of hatch paths.
inline Tkv2DLine* HatchLine(double X1, double Y1, double X2, double Y2)
{
  auto* line = new Tkv2DLine();
  line->SetStartPoint({X1, Y1});
  line->SetEndPoint({X2, Y2});
  return line;
}

// The four edges of the square (X, Y) .. (X + S, Y + S) appended to APath.
inline void AddSquarePath(Tkv2DBoundaryList* APath, double X, double Y, double S)
{
  APath->Add(HatchLine(X, Y, X + S, Y));
  APath->Add(HatchLine(X + S, Y, X + S, Y + S));
  APath->Add(HatchLine(X + S, Y + S, X, Y + S));
  APath->Add(HatchLine(X, Y + S, X, Y));
}

// A full circle edge (one arc from 0 to 360 degrees, counter-clockwise).
inline Tkv2DArc* HatchCircle(double CX, double CY, double R)
{
  auto* arc = new Tkv2DArc();
  arc->SetCenterPoint({CX, CY});
  arc->SetRadius(R);
  arc->SetStartParam(0);
  arc->SetEndParam(360);
  arc->SetCounterClockWise(true);
  return arc;
}

}  // namespace dxfwritertest
