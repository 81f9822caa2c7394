// One drawing with something of every kind this writer writes, written for all eleven versions to
// artifacts/dxf/, each file with a manifest of what an independent reader must find in it (the ctest test
// dxf_ezdxf_check reads them back with Debian's python3-ezdxf: recover and audit without error, the layer names and
// the per-kind counts of the manifest).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "DXFTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "foundation/kvFunctionText.h"
#include "support/TestSupport.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"

namespace {

using namespace dxftest;

struct TDrawing {
  TObjectPtr<TDrawingPicture> Picture;
  std::vector<std::string> Layers;                          // upper-cased, as a reader lists them
  std::map<std::string, int> Model, Paper, Block;            // kinds by space, curves as 3D polylines below R13
};

TDrawing BuildDrawing()
{
  TDrawing d;
  d.Picture = NewPicture();
  TkvCADImage& p = *d.Picture;
  TkvDXFConverter* doc = p.GetConverter();
  doc->LayerByName(u"0");
  TkvDXFLayer* hidden = doc->LayerByName(u"Hidden");
  hidden->SetVisible(false);
  TkvDXFLayer* rgb = doc->LayerByName(u"Rgb Layer");
  rgb->SetColorCAD(TkvColorCAD{acRGBColor, 0x3080F0, {}});
  rgb->SetLineWeight(0.5);
  TkvDXFLayer* cyrillic = doc->LayerByName(u"\u0421\u043B\u043E\u0439");
  (void)cyrillic;
  // Text styles of both font kinds, and a complex line type with a text element.
  TkvDXFStyle* shx = doc->StyleByName(u"SHXSTYLE");
  shx->SetPrimaryFont(u"simplex.shx");
  TkvDXFStyle* ttf = doc->StyleByName(u"TTFSTYLE");
  ttf->SetPrimaryFont(u"DejaVuSans.ttf");
  const double dashes[] = {2, -1, 0, -1};
  TkvDXFLineType* complex = doc->AddLineType(u"GAS_LINE", false, dashes);
  auto element = std::make_unique<TkvLTypeElement>();
  element->ComplexType = ltcText;
  element->Dash = -1.5;
  element->Scale = 0.5;
  element->Text = u"GAS";
  element->SetStyle(shx);
  complex->GetLines()->Add(std::move(element));
  rgb->SetLineType(complex);

  auto line = [&](TkvDXFEntity* AEntity) { AEntity->SetLayer(rgb); };
  auto* l = Add(p, new TkvDXFLine());
  l->SetPoint(TFPoint{0, 0, 0});
  l->SetPoint1(TFPoint{100, 50, 0});
  line(l);
  auto* l2 = Add(p, new TkvDXFLine());
  l2->SetPoint1(TFPoint{10, 80, 0});
  l2->SetLayer(hidden);
  l2->SetVisibility(false);
  auto* pt = Add(p, new TkvDXFPoint());
  pt->SetPoint(TFPoint{5, 5, 0});
  auto* circle = new TkvDXFCircle();
  circle->SetExtrusion(TFPoint{0, 0, -1});
  circle->SetPoint(TFPoint{20, 20, 0});
  circle->SetRadius(5);
  Add(p, circle);
  auto* arc = new TkvDXFArc();
  arc->SetPoint(TFPoint{40, 20, 0});
  arc->SetRadius(5);
  arc->SetStartAngle(0);
  arc->SetEndAngle(135);
  arc->SetColorCAD(TkvColorCAD{acRGBColor, 0x0000FF, {}});
  Add(p, arc);
  auto* ellipse = new TkvDXFEllipse();
  ellipse->SetExtrusion(TFPoint{0, 0, -1});
  ellipse->SetPoint(TFPoint{60, 20, 0});
  ellipse->SetRadPt(TFPoint{8, 0, 0});
  ellipse->SetRatio(0.5);
  ellipse->SetStartAngle(0);
  ellipse->SetEndAngle(270);
  Add(p, ellipse);
  auto* spline = new TkvDXFSpline();
  for (int i = 0; i < 4; ++i) spline->Controls().Add(TFPoint{70.0 + 5 * i, double(i % 2) * 5, 0});
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0}) spline->AddKnot(k);
  Add(p, spline);
  auto* solid = Add(p, new TkvDXFSolid());
  solid->SetPoint(TFPoint{0, 60, 0});
  solid->SetPoint1(TFPoint{10, 60, 0});
  solid->SetPoint2(TFPoint{0, 70, 0});
  solid->SetPoint3(TFPoint{10, 70, 0});
  auto* face = Add(p, new TkvDXF3dFace());
  face->SetPoint(TFPoint{20, 60, 1});
  face->SetPoint1(TFPoint{30, 60, 2});
  face->SetPoint2(TFPoint{30, 70, 3});
  face->SetPoint3(TFPoint{20, 70, 1});
  auto* text = Add(p, new TkvDXFText());
  text->SetStyle(shx);
  text->SetText(u"SHX caret^ \u00C4\u0416 \u6F22");
  text->SetHeight(2.5);
  text->SetPoint(TFPoint{0, 90, 0});
  auto* text2 = Add(p, new TkvDXFText());
  text2->SetStyle(ttf);
  text2->SetText(u"TrueType");
  text2->SetHeight(3);
  text2->SetPoint(TFPoint{0, 95, 0});
  auto* mtext = Add(p, new TkvDXFMText());
  mtext->SetText(UnicodeString(249, u'm') + u"\U0001F600 after the emoji\\Pnext paragraph");
  mtext->SetHeight(2);
  mtext->SetRectWidth(80);
  mtext->SetPoint(TFPoint{0, 110, 0});
  mtext->SetLayer(cyrillic);
  // A style name with a blank, which the versions before R2000 write as "_".
  TkvDXFStyle* spaced = doc->StyleByName(u"Mtext Style");
  spaced->SetPrimaryFont(u"simplex.shx");
  mtext->SetStyle(spaced);
  d.Model = {{"LINE", 2}, {"POINT", 1}, {"CIRCLE", 1}, {"ARC", 1}, {"ELLIPSE", 1}, {"SPLINE", 1},
             {"SOLID", 1}, {"3DFACE", 1}, {"TEXT", 2}, {"MTEXT", 1}};

  // A block with an attribute definition.
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(u"TAGGED");
  TkvDXFBlock* tagged = block.get();
  doc->GetSection(csBlocks)->AddEntity(block.release());
  auto* attdef = new TkvDXFAttdef();
  attdef->SetTag(u"NUMBER");
  attdef->SetValue(u"42");
  attdef->SetHeight(2);
  tagged->AddEntity(attdef);
  auto* boxLine = new TkvDXFLine();
  boxLine->SetPoint1(TFPoint{10, 0, 0});
  tagged->AddEntity(boxLine);
  doc->Loads(tagged);
  d.Block = {{"ATTDEF", 1}, {"LINE", 1}};

  // Three layouts: the sheet with a viewport and a text, a third with a line.
  TkvDXFLayout* sheet = p.GetLayout(1);
  sheet->SetBox(TFRect{0, 210, 0, 297, 0, 0});
  auto* window = new TkvDXFViewport();
  window->SetThisID(1);
  window->SetPSpaceCenter(TFPoint{148.5, 105, 0});
  window->SetPSpaceWidth(297);
  window->SetPSpaceHeight(210);
  window->SetStatusField(1);
  Add(p, window, sheet);
  auto* detail = new TkvDXFViewport();
  detail->SetThisID(2);
  detail->SetPSpaceCenter(TFPoint{60, 60, 0});
  detail->SetPSpaceWidth(80);
  detail->SetPSpaceHeight(60);
  detail->SetMSpaceCenter(TFPoint{50, 25, 0});
  detail->SetMSpaceHeight(60);
  detail->SetStatusField(2);
  Add(p, detail, sheet);
  auto* title = Add(p, new TkvDXFText(), sheet);
  title->SetText(u"Sheet title");
  title->SetHeight(5);
  d.Paper = {{"TEXT", 1}};
  TkvDXFLayout* third = AddLayout(p, u"Third");
  third->SetBox(TFRect{0, 100, 0, 100, 0, 0});
  auto* thirdLine = Add(p, new TkvDXFLine(), third);
  thirdLine->SetPoint1(TFPoint{50, 50, 0});
  p.SetCurrentLayout(p.GetLayout(0));
  p.GetExtents();

  for (int i = 0; i < doc->GetSection(csLayers)->GetCount(); ++i)
    d.Layers.push_back(UnicodeToUtf8(UpperCase(doc->GetSection(csLayers)->GetEntity(i)->GetName())));
  return d;
}

std::string Json(const std::map<std::string, int>& ACounts)
{
  std::string out = "{";
  for (const auto& [kind, n] : ACounts) out += (out.size() > 1 ? ", \"" : "\"") + kind + "\": " + std::to_string(n);
  return out + "}";
}

TEST(DXFDrawing, EveryVersionIsWrittenWithItsManifest)
{
  TDrawing d = BuildDrawing();
  const std::filesystem::path folder = qtest::ArtifactsDir() / "dxf";
  std::filesystem::create_directories(folder);
  for (int v = acR09; v <= acR2013; ++v) {
    const auto version = static_cast<TkvDWGVersion>(v);
    const std::string name = "drawing_" + UnicodeToUtf8(DWGVersionString(version)) + ".dxf";
    TkvCADtoDXF writer(d.Picture.get());
    writer.SetVersion(version);
    ASSERT_NO_THROW(writer.SaveToFile(folder / name)) << name;
    std::map<std::string, int> model = d.Model;
    if (version < acR13) {
      model["POLYLINE"] = model["ELLIPSE"] + model["SPLINE"];
      model.erase("ELLIPSE");
      model.erase("SPLINE");
      // No MTEXT before R13: a TEXT per paragraph (the test's text has two), and a paragraph longer than the 255
      // bytes of a line goes on in a further TEXT (the first, with its escaped emoji, takes two).
      model["TEXT"] += 3;
      model.erase("MTEXT");
    }
    // From R2000 the OBJECTS section holds the layouts, so a reader finds the third layout and its line too; before,
    // the third layout's block is the ordinary block "$PAPER_SPACE2" with the line.
    std::map<std::string, int> paper = d.Paper;
    if (version >= acR2000) paper["LINE"] += 1;
    const std::string third = version >= acR2000 ? "" : ", \"BLOCK:$PAPER_SPACE2\": {\"LINE\": 1}";
    std::string layers;
    for (const std::string& l : d.Layers)
      layers += (layers.empty() ? "\"" : ", \"") +
                UnicodeToUtf8(TkvCADDirectExport::MakeValidName(Utf8ToUnicode(l), version)) + "\"";
    std::ofstream manifest(folder / (name + ".manifest.json"), std::ios::binary);
    manifest << "{\"layers\": [" << layers << "], \"counts\": {\"*MODEL_SPACE\": " << Json(model)
             << ", \"*PAPER\": " << Json(paper) << ", \"BLOCK:TAGGED\": " << Json(d.Block) << third << "}}\n";
    ASSERT_TRUE(manifest.good());
  }
}

}  // namespace
