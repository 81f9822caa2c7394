// Drawings that break a rule of the formats, as readings of damaged or unusual files hand them on, written by both
// writers: the check of the drawing before a write mends them or leaves out what cannot be mended, names each repair
// in a warning, and the DXF written passes python3-ezdxf's strict read and audit; the DWG written reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "DXFWriterTestSupport.h"
#include "document/DXFConvSplines.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvMLines.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionText.h"

namespace dxf_drawing_check {

using dxftest::TGroup;

bool Warned(const std::vector<std::string>& AWarnings, const std::string& AText)
{
  return std::any_of(AWarnings.begin(), AWarnings.end(),
                     [&](const std::string& w) { return w.find(AText) != std::string::npos; });
}

std::string Joined(const std::vector<std::string>& AWarnings)
{
  std::string out;
  for (const std::string& w : AWarnings) out += w + "\n";
  return out;
}

// The picture written as DXF of AVersion: the text passes the strict audit and the warnings name AWarning.
std::string WriteAudited(TkvCADImage& APicture, TkvDWGVersion AVersion, const std::string& AWarning)
{
  std::vector<std::string> warnings;
  const std::string written = dxftest::Write(APicture, AVersion, &warnings);
  EXPECT_TRUE(Warned(warnings, AWarning)) << Joined(warnings);
  int status = -1;
  const std::string audit = dxftest::StrictAudit(written, status);
  EXPECT_EQ(status, 0) << audit;
  return written;
}

// The names of the BLOCK records of a DXF text.
std::vector<std::string> BlockNames(const std::string& ADxf)
{
  std::vector<std::string> names;
  for (const auto& record : dxftest::Records(dxftest::Section(dxftest::Groups(ADxf), "BLOCKS"), "BLOCK"))
    names.push_back(dxftest::ValueOf(record, 2));
  return names;
}

std::vector<UnicodeString> ModelBlockNames(TkvCADImage& APicture)
{
  std::vector<UnicodeString> names;
  const TkvDXFGroup* blocks = APicture.GetConverter()->GetSection(csBlocks);
  for (int i = 0; i < blocks->GetCount(); ++i) names.push_back(UpperCase(blocks->GetEntity(i)->GetName()));
  return names;
}

TkvDXFInsert* AddInsert(TkvCADImage& APicture, TkvDXFBlock* ABlock, const TFPoint& APoint)
{
  auto* insert = new TkvDXFInsert();
  insert->SetBlock(ABlock);
  insert->SetPoint(APoint);
  return dxftest::Add(APicture, insert);
}

// A damaged file's anonymous blocks: three named "*D" (no number) and two named "*U7". Every file written holds five
// distinct names, each insert drawing its own block.
TEST(DrawingCheck, AnonymousBlocksAreNumberedAnew)
{
  auto picture = dxfwritertest::NewWriterPicture();
  for (const char16_t* name : {u"*D", u"*D", u"*D", u"*U7", u"*u7"}) {
    TkvDXFBlock* block = dxfwritertest::AddLineBlock(*picture, name);
    block->SetFlags(1);
    AddInsert(*picture, block, TFPoint{double(picture->GetConverter()->GetSection(csBlocks)->GetCount()), 0, 0});
  }
  const std::string warning = "4 anonymous block(s) were numbered anew";
  for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
    SCOPED_TRACE(int(version));
    const std::vector<std::string> names = BlockNames(WriteAudited(*picture, version, warning));
    std::set<std::string> anonymous;
    for (const std::string& name : names)
      if (name.starts_with("*D") || name.starts_with("*U")) anonymous.insert(name);
    EXPECT_EQ(anonymous.size(), 5u) << ::testing::PrintToString(names);
    EXPECT_TRUE(anonymous.contains("*U7"));
  }
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture, &warnings);
  EXPECT_TRUE(Warned(warnings, warning)) << Joined(warnings);
  std::vector<UnicodeString> names = ModelBlockNames(*dwg);
  const std::set<UnicodeString> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), names.size());
  int inserts = 0;
  for (int i = 0; i < dwg->GetConverter()->GetSection(csEntities)->GetCount(); ++i)
    if (const auto* insert = CachedCast<const TkvDXFInsert>(dwg->GetConverter()->GetSection(csEntities)->GetEntity(i)))
      inserts += insert->GetBlock() != nullptr;
  EXPECT_EQ(inserts, 5);
  // A second save of the same drawing names the repair again.
  std::vector<std::string> again;
  dxftest::Write(*picture, acR2000, &again);
  EXPECT_TRUE(Warned(again, warning)) << Joined(again);
}

// An insert of no block and a polyline of no vertices: left out of both formats alike, with a warning.
TEST(DrawingCheck, InsertOfNoBlockAndEmptyPolylineAreLeftOut)
{
  auto picture = dxfwritertest::NewWriterPicture();
  AddInsert(*picture, nullptr, TFPoint{1, 2, 0});
  dxftest::Add(*picture, dxfwritertest::PolylineOf({}).release());
  dxftest::Add(*picture, dxfwritertest::PolylineOf<TkvDXFLWPolyline>({}).release());
  auto* line = new TkvDXFLine();
  line->SetPoint1(TFPoint{5, 5, 0});
  dxftest::Add(*picture, line);
  for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
    SCOPED_TRACE(int(version));
    std::vector<std::string> warnings;
    const auto records = dxfwritertest::RecordNames(dxfwritertest::EntitiesOf(*picture, version, &warnings));
    EXPECT_EQ(records, std::vector<std::string>{"LINE"});
    EXPECT_TRUE(Warned(warnings, "1 insert(s) of a block the drawing lacks were left out")) << Joined(warnings);
    EXPECT_TRUE(Warned(warnings, "2 polyline(s) of no vertices were left out")) << Joined(warnings);
  }
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture, &warnings);
  EXPECT_TRUE(Warned(warnings, "1 insert(s) of a block the drawing lacks were left out")) << Joined(warnings);
  EXPECT_TRUE(Warned(warnings, "2 polyline(s) of no vertices were left out")) << Joined(warnings);
  const TkvDXFGroup* model = dwg->GetConverter()->GetSection(csEntities);
  for (int i = 0; i < model->GetCount(); ++i) {
    const int kind = model->GetEntity(i)->GetEntType() & 0x7F;
    EXPECT_TRUE(kind != ceInsert && kind != cePolyline && kind != ceLWPolyline) << kind;
  }
}

TkvDXFSpline* AddSpline(TkvCADImage& APicture, int ADegree, std::initializer_list<TFPoint> AControls,
                        std::initializer_list<double> AKnots, std::initializer_list<double> AWeights,
                        std::initializer_list<TFPoint> AFit)
{
  auto* spline = new TkvDXFSpline();
  spline->SetDegree(static_cast<uint8_t>(ADegree));
  for (const TFPoint& p : AControls) spline->Controls().Add(p);
  for (const double k : AKnots) spline->AddKnot(k);
  for (const double w : AWeights) spline->AddWeight(w);
  for (const TFPoint& p : AFit) spline->Fit().Add(p);
  return dxftest::Add(APicture, spline);
}

// Splines whose records no reader takes as they are: each is mended from what it draws, on every route alike.
TEST(DrawingCheck, SplinesAreMendedOrLeftOut)
{
  struct TCase {
    const char* Name;
    std::function<void(TkvCADImage&)> Build;
    const char* Warning;
    std::function<void(const TkvDXFSpline&)> Check;
  };
  const TCase cases[] = {
      {"5 knots for 4 control points of degree 3",
       [](TkvCADImage& P) { AddSpline(P, 3, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}, {0, 0, 0, 1, 1}, {}, {}); },
       "1 spline(s) whose knots did not fit their control points and degree were given clamped uniform knots",
       [](const TkvDXFSpline& S) {
         EXPECT_EQ(S.KnotCount(), 8);
         EXPECT_EQ(S.GetKnot(0), S.GetKnot(3));
         EXPECT_EQ(S.GetKnot(4), S.GetKnot(7));
       }},
      {"weights of 0 and below, one missing",
       [](TkvCADImage& P) {
         AddSpline(P, 2, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}, {0, 0, 0, 1, 2, 2, 2}, {0, -1, 2}, {});
       },
       "1 spline(s) with weights missing, of 0 or below were given weights of 1 there",
       [](const TkvDXFSpline& S) {
         ASSERT_EQ(S.ControlCount(), 4);
         for (int i = 0; i < S.WeightCount(); ++i) EXPECT_GT(S.GetWeight(i), 0) << i;
       }},
      {"fit points repeated, degree 99",
       [](TkvCADImage& P) { AddSpline(P, 99, {}, {}, {}, {{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 0, 0}}); },
       "2 repeated fit point(s) of 1 spline(s) were taken once",
       [](const TkvDXFSpline& S) {
         EXPECT_EQ(S.GetDegree(), 3);
         EXPECT_EQ(S.FitCount() > 0 ? S.FitCount() : S.ControlCount() - 2, 3);
       }},
      {"degree 0 of fit points", [](TkvCADImage& P) { AddSpline(P, 0, {}, {}, {}, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}); },
       "1 spline(s) of a degree they cannot have were given the degree they are drawn with",
       [](const TkvDXFSpline& S) { EXPECT_EQ(S.GetDegree(), 3); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto picture = dxfwritertest::NewWriterPicture();
    c.Build(*picture);
    for (const TkvDWGVersion version : {acR2000, acR2013}) {
      SCOPED_TRACE(int(version));
      TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(WriteAudited(*picture, version, c.Warning)).release());
      const auto* spline = CachedCast<const TkvDXFSpline>(read->GetConverter()->GetSection(csEntities)->GetEntity(0));
      ASSERT_NE(spline, nullptr);
      c.Check(*spline);
    }
    std::vector<std::string> warnings;
    TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture, &warnings);
    EXPECT_TRUE(Warned(warnings, c.Warning)) << Joined(warnings);
    const auto* spline = CachedCast<const TkvDXFSpline>(dwg->GetConverter()->GetSection(csEntities)->GetEntity(0));
    ASSERT_NE(spline, nullptr);
    EXPECT_GE(spline->GetDegree(), 1);
  }
}

// A spline of one fit point and no control points draws nothing a record holds: left out of both formats.
TEST(DrawingCheck, SplineOfOnePointIsLeftOut)
{
  auto picture = dxfwritertest::NewWriterPicture();
  AddSpline(*picture, 3, {}, {}, {}, {{1, 1, 0}, {1, 1, 0}});
  const std::string warning = "1 spline(s) of fewer than two distinct fit points";
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    std::vector<std::string> warnings;
    EXPECT_TRUE(dxfwritertest::EntitiesOf(*picture, version, &warnings).empty());
    EXPECT_TRUE(Warned(warnings, warning)) << Joined(warnings);
  }
  std::vector<std::string> warnings;
  dxftest::ThroughDWG(*picture, &warnings);
  EXPECT_TRUE(Warned(warnings, warning)) << Joined(warnings);
}

// Table entries named with characters no name holds: renamed in every file, the references and the header's current
// entries following, names kept apart.
TEST(DrawingCheck, NamesTheFormatForbidsAreRenamed)
{
  auto picture = dxfwritertest::NewWriterPicture();
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFLayer* bad = document->LayerByName(u"walls\"north/2");
  document->LayerByName(u"walls_north_2");
  document->HeadVarStructRef().CLayer = u"walls\"north/2";
  auto* line = new TkvDXFLine();
  line->SetPoint1(TFPoint{5, 5, 0});
  line->SetLayer(bad);
  dxftest::Add(*picture, line);
  TkvDXFBlock* block = dxfwritertest::AddLineBlock(*picture, u"door<1>");
  AddInsert(*picture, block, TFPoint{});
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    SCOPED_TRACE(int(version));
    const std::string written = WriteAudited(*picture, version, "1 LAYER name(s) held characters a name cannot hold");
    const auto groups = dxftest::Groups(written);
    const auto lines = dxftest::Records(dxftest::Section(groups, "ENTITIES"), "LINE");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(dxftest::ValueOf(lines[0], 8), "walls_north_2_2");
    EXPECT_EQ(dxftest::ValueOf(dxftest::HeaderVar(groups, "$CLAYER"), 8), "walls_north_2_2");
    const auto inserts = dxftest::Records(dxftest::Section(groups, "ENTITIES"), "INSERT");
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(dxftest::ValueOf(inserts[0], 2), "door_1_");
  }
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture, &warnings);
  EXPECT_TRUE(Warned(warnings, "1 BLOCK name(s) held characters a name cannot hold")) << Joined(warnings);
  EXPECT_NE(dwg->GetConverter()->GetSection(csLayers)->FindEntByName(u"walls_north_2_2"), nullptr);
}

}  // namespace dxf_drawing_check

namespace dxf_drawing_check {

// Values the target cannot hold as they are: the header's leader arrow naming no block through DWG, an image
// definition no image uses before R13. Each is named in a warning.
TEST(DrawingCheck, WhatATargetCannotHoldIsNamed)
{
  auto picture = dxfwritertest::NewWriterPicture();
  TkvDXFConverter* document = picture->GetConverter();
  TkvArrows& arrows = document->HeadVarStructRef().DimProps.Arrows;
  arrows.LrBlk() = kUserArrow;
  arrows.Names[3] = u"STANDARD";
  document->NewNamedEntity(document->GetSection(csImageDefs), TkvDXFImageDef::StaticClass(), u"SITE");
  std::vector<std::string> warnings;
  dxftest::ThroughDWG(*picture, &warnings);
  EXPECT_TRUE(Warned(warnings, "the header variable $DIMLDRBLK names the arrow block \"STANDARD\", which the drawing "
                               "lacks: it was written as the default arrow"))
      << Joined(warnings);
  dxftest::Write(*picture, acR12, &warnings);
  EXPECT_TRUE(Warned(warnings, "1 image definitions no image uses (IMAGEDEF) were left out")) << Joined(warnings);
}

}  // namespace dxf_drawing_check

namespace dxf_drawing_check {

// $XCLIPFRAME 2 (a frame shown, not plotted) of a drawing without the variable: R2004 and R2007 hold the header's
// switch off beside the variable XCLIPFRAME "2", later versions the number itself.
TEST(DrawingCheck, AClipFrameShownButNotPlottedIsWrittenAsTheVersionHoldsIt)
{
  auto picture = dxfwritertest::NewWriterPicture();
  picture->GetConverter()->HeaderVariablesRef().Set(u"$XCLIPFRAME", TkvHeaderValue::OfInteger(280, 2));
  for (const TkvDWGVersion version : {acR2004, acR2007, acR2013}) {
    SCOPED_TRACE(int(version));
    const auto groups = dxftest::Groups(dxftest::Write(*picture, version));
    std::vector<std::string> values;
    for (const auto& record : dxftest::Records(dxftest::Section(groups, "OBJECTS"), "DICTIONARYVAR"))
      values.push_back(dxftest::ValueOf(record, 1));
    if (version == acR2013) {
      EXPECT_EQ(dxftest::ValueOf(dxftest::HeaderVar(groups, "$XCLIPFRAME"), 280), "2");
      EXPECT_TRUE(std::find(values.begin(), values.end(), "2") == values.end());
      continue;
    }
    EXPECT_EQ(dxftest::ValueOf(dxftest::HeaderVar(groups, "$XCLIPFRAME"), 290), "0");
    const std::string objects = dxftest::Shown(dxftest::Section(groups, "OBJECTS"));
    EXPECT_NE(objects.find("3:XCLIPFRAME 350:"), std::string::npos) << objects;
    EXPECT_TRUE(std::find(values.begin(), values.end(), "2") != values.end()) << objects;
  }
}

}  // namespace dxf_drawing_check

namespace dxf_drawing_check {

// A dimension that reaches the writers without its block (as a DWG reading of a dangling block handle gives it): the
// generator draws it one, so that no writer writes a dimension of no block; the DWG written reads back with it.
TEST(DrawingCheck, DimensionWithoutItsBlockIsGivenOne)
{
  auto picture = dxfwritertest::NewWriterPicture();
  TkvDXFConverter* document = picture->GetConverter();
  auto* dimension = new TkvDXFDimension();
  dimension->SetFlags(dmtAligned);
  dimension->SetDefPoint(TFPoint{0, 5, 0});
  dimension->SetLinDefPoint1(TFPoint{0, 0, 0});
  dimension->SetLinDefPoint2(TFPoint{20, 0, 0});
  dimension->SetMiddlePoint(TFPoint{10, 5, 0});
  document->SetStatus(stLoading);  // no block generated on adding, as a reading leaves it
  dxftest::Add(*picture, dimension);
  document->SetStatus(stDefault);
  ASSERT_EQ(dimension->GetBlock(), nullptr);
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture, &warnings);
  EXPECT_TRUE(Warned(warnings, "1 dimension(s) whose block the drawing lacks were given a block drawn from their points"))
      << Joined(warnings);
  ASSERT_NE(dimension->GetBlock(), nullptr);
  const TkvDXFGroup* model = dwg->GetConverter()->GetSection(csEntities);
  int dimensions = 0;
  for (int i = 0; i < model->GetCount(); ++i)
    if (const auto* read = dynamic_cast<const TkvDXFDimension*>(model->GetEntity(i))) {
      ++dimensions;
      ASSERT_NE(read->GetBlock(), nullptr);
      EXPECT_GT(read->GetBlock()->GetCount(), 0);
    }
  EXPECT_EQ(dimensions, 1);
  WriteAudited(*picture, acR2013, "dimension(s) whose block the drawing lacks were given a block");
}

// An image of no definition (a file named one it lacks): both writers wrote it naming none; it is left out, warned.
TEST(DrawingCheck, ImageOfNoDefinitionIsLeftOut)
{
  auto picture = dxfwritertest::NewWriterPicture();
  auto* image = new TkvDXFImageEnt();
  image->SetPoint(TFPoint{1, 2, 0});
  dxftest::Add(*picture, image);
  auto* line = new TkvDXFLine();
  line->SetPoint1(TFPoint{5, 5, 0});
  dxftest::Add(*picture, line);
  const std::string left = "1 image(s) of no image definition were left out";
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    SCOPED_TRACE(int(version));
    std::vector<std::string> warnings;
    EXPECT_EQ(dxfwritertest::RecordNames(dxfwritertest::EntitiesOf(*picture, version, &warnings)),
              std::vector<std::string>{"LINE"});
    EXPECT_TRUE(Warned(warnings, left)) << Joined(warnings);
  }
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture, &warnings);
  EXPECT_TRUE(Warned(warnings, left)) << Joined(warnings);
  const TkvDXFGroup* model = dwg->GetConverter()->GetSection(csEntities);
  for (int i = 0; i < model->GetCount(); ++i) EXPECT_NE(model->GetEntity(i)->GetEntType() & 0x7F, ceImageEnt);
}

// A multiline of no style (the DWG writer wrote a null style, a damaged file lost its style): both writers write it
// by the drawing's "Standard", or, where its vertices hold another number of elements than Standard's two, by a style
// of that many (before, by Standard, whose two elements python3-ezdxf's audit redrew the multiline of three by).
TEST(DrawingCheck, MultilineOfNoStyleIsGivenTheDefaultStyle)
{
  const struct {
    std::vector<double> Offsets;
    const char* Style;
  } cases[] = {{{0.5, -0.5}, "Standard"}, {{1, 0, -1}, "Standard_3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Style);
    auto picture = dxfwritertest::NewWriterPicture();
    auto* mline = new TkvCADMLine();
    for (const double x : {0.0, 10.0}) {
      auto* vertex = new TkvMVertex();
      vertex->SetPoint({x, 0, 0});
      vertex->SetDirection({1, 0, 0});
      vertex->SetMiter({0, 1, 0});
      for (const double offset : c.Offsets) {
        vertex->NewList();
        vertex->Add(offset);
      }
      vertex->Complete();
      mline->AddEntity(vertex);
    }
    dxftest::Add(*picture, mline);
    ASSERT_EQ(mline->GetStyle(), nullptr);
    const std::string warning = std::string("1 multiline(s) of no style were given the style \"") + c.Style + "\"";
    std::vector<std::string> warnings;
    TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture, &warnings);
    EXPECT_TRUE(Warned(warnings, warning)) << Joined(warnings);
    const TkvDXFGroup* model = dwg->GetConverter()->GetSection(csEntities);
    int mlines = 0;
    for (int i = 0; i < model->GetCount(); ++i)
      if (const auto* read = dynamic_cast<const TkvCADMLine*>(model->GetEntity(i))) {
        ++mlines;
        const auto* style = dynamic_cast<const TkvMLineStyle*>(read->GetStyle());
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(UnicodeToUtf8(style->GetName()), c.Style);
        EXPECT_EQ(style->GetCount(), static_cast<int>(c.Offsets.size()));
      }
    EXPECT_EQ(mlines, 1);
    WriteAudited(*picture, acR2013, warning);
  }
}

// An application's name of characters no name may hold (an R12 file's APPID): the entry is renamed as the entries of
// the other tables are, the extended data that names the application follows, and the change is warned (before, the
// name went out as it was, or, at R12, was changed by the writer alone).
TEST(DrawingCheck, AnApplicationNameTheFormatForbidsIsRenamedWithItsData)
{
  const std::string text = dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1009"}}),
       dxfrtest::Section("TABLES", dxfrtest::Table("APPID", {{0, "APPID"}, {2, "Q\"1/2<3>4"}, {70, "0"}})),
       dxfrtest::Section("ENTITIES", {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
                                      {1001, "Q\"1/2<3>4"}, {1000, "kept"}})});
  const std::string warning =
      "1 APPID name(s) held characters a name cannot hold and were renamed: \"Q\"1/2<3>4\" as \"Q_1_2_3_4\"";
  // Each write of a drawing read anew: the first save renames, and what it wrote must follow.
  for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
    SCOPED_TRACE(int(version));
    TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(text).release());
    const auto groups = dxftest::Groups(WriteAudited(*read, version, warning));
    std::vector<std::string> applications;
    for (const auto& entry : dxftest::Records(dxftest::Section(groups, "TABLES"), "APPID"))
      applications.push_back(dxftest::ValueOf(entry, 2));
    EXPECT_NE(std::find(applications.begin(), applications.end(), "Q_1_2_3_4"), applications.end());
    EXPECT_EQ(std::find(applications.begin(), applications.end(), "Q\"1/2<3>4"), applications.end());
    const auto lines = dxftest::Records(dxftest::Section(groups, "ENTITIES"), "LINE");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(dxftest::ValueOf(lines[0], 1001), "Q_1_2_3_4");
    EXPECT_EQ(dxftest::ValueOf(lines[0], 1000), "kept");
  }
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(text).release());
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*read, &warnings);
  EXPECT_TRUE(Warned(warnings, warning)) << Joined(warnings);
  const TkvDXFGroup* model = dwg->GetConverter()->GetSection(csEntities);
  ASSERT_EQ(model->GetCount(), 1);
  const TkvCADExtendedData* data = model->GetEntity(0)->GetXData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(UnicodeToUtf8(data->XDataBlockName(0)), "Q_1_2_3_4");
  const TkvDXFEntity* applications = dwg->GetConverter()->GetSection(csTables)->FindEntByName(u"APPID");
  ASSERT_NE(applications, nullptr);
  EXPECT_NE(applications->FindEntByName(u"Q_1_2_3_4"), nullptr);
  EXPECT_EQ(applications->FindEntByName(u"Q\"1/2<3>4"), nullptr);
}

// $CMLSTYLE of a drawing that holds no multiline style: both writers write the default "Standard" style it names,
// the DWG writer without a warning of a value lost.
TEST(DrawingCheck, CurrentMultilineStyleOfNoStyleIsWrittenWithTheDefaultStyle)
{
  const std::string text = dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$CMLSTYLE"}, {2, "Standard"}}),
       dxfrtest::Section("ENTITIES", {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}})});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(text).release());
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*read, &warnings);
  EXPECT_FALSE(Warned(warnings, "CMLSTYLE")) << Joined(warnings);
  const TkvDXFGroup* styles = dwg->GetConverter()->GetSection(csMLineStyles);
  ASSERT_NE(styles, nullptr);
  const auto* standard = dynamic_cast<const TkvMLineStyle*>(styles->FindEntByName(u"Standard"));
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->GetCount(), 2);
  const std::string written = dxftest::Write(*dwg, acR2000, &warnings);
  const std::vector<TGroup> header = dxftest::Section(dxftest::Groups(written), "HEADER");
  const auto variable = std::find(header.begin(), header.end(), TGroup{9, "$CMLSTYLE"});
  ASSERT_LT(variable + 1, header.end());
  EXPECT_EQ(variable[1], (TGroup{2, "Standard"}));
  const auto records = dxftest::Records(dxftest::Section(dxftest::Groups(written), "OBJECTS"), "MLINESTYLE");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(dxftest::ValueOf(records[0], 2), "Standard");
}

}  // namespace dxf_drawing_check
