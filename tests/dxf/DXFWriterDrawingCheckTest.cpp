// Drawings that break a rule of the formats, as readings of damaged or unusual files hand them on, written by both
// writers: the check of the drawing before a write mends them or leaves out what cannot be mended, names each repair
// in a warning, and the DXF written passes python3-ezdxf's strict read and audit; the DWG written reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>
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
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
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
// definition no image uses before R13, the header's arrow naming no block by a name R12 cannot hold. Each is named
// in a warning.
TEST(DrawingCheck, WhatATargetCannotHoldIsNamed)
{
  auto picture = dxfwritertest::NewWriterPicture();
  TkvDXFConverter* document = picture->GetConverter();
  TkvArrows& arrows = document->HeadVarStructRef().DimProps.Arrows;
  arrows.LrBlk() = kUserArrow;
  arrows.Names[3] = u"STANDARD";
  arrows.Blks[0] = kUserArrow;
  arrows.Names[0] = u"Q\"1/2<3>4";
  document->NewNamedEntity(document->GetSection(csImageDefs), TkvDXFImageDef::StaticClass(), u"SITE");
  std::vector<std::string> warnings;
  dxftest::ThroughDWG(*picture, &warnings);
  EXPECT_TRUE(Warned(warnings, "the header variable $DIMLDRBLK names the arrow block \"STANDARD\", which the drawing "
                               "lacks: it was written as the default arrow"))
      << Joined(warnings);
  const std::string r12 = dxftest::Write(*picture, acR12, &warnings);
  EXPECT_TRUE(Warned(warnings, "1 image definitions no image uses (IMAGEDEF) were left out")) << Joined(warnings);
  EXPECT_TRUE(Warned(warnings, "the header variable $DIMBLK names the arrow block \"Q\"1/2<3>4\", which the drawing "
                               "lacks: it was written as \"Q_1_2_3_4\", a name the version written holds"))
      << Joined(warnings);
  EXPECT_EQ(dxftest::ValueOf(dxftest::HeaderVar(dxftest::Groups(r12), "$DIMBLK"), 1), "Q_1_2_3_4");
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

namespace dxf_drawing_check {

using dxfrtest::TGroups;

// The entities of a DXF text of R2000 (the tables the readers take from a header alone).
std::string EntitiesFile(const TGroups& AEntities, const TGroups& ABlocks = {})
{
  TGroups sections = dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}});
  if (!ABlocks.empty()) sections = dxfrtest::Concat({sections, dxfrtest::Section("BLOCKS", ABlocks)});
  return dxfrtest::FileOf({sections, dxfrtest::Section("ENTITIES", AEntities)});
}

// The first record of a kind among the ENTITIES of a DXF text.
std::vector<TGroup> FirstRecord(const std::string& ADxf, std::string_view AKind)
{
  const auto records = dxftest::Records(dxftest::Section(dxftest::Groups(ADxf), "ENTITIES"), AKind);
  return records.empty() ? std::vector<TGroup>{} : records.front();
}

double Number(const std::vector<TGroup>& ARecord, int ACode) { return std::stod(dxftest::ValueOf(ARecord, ACode)); }

// Normals of no length, as a CNC plotter's and a JavaScript library's drawings give them, on each kind that has one,
// and one that is no number: every file written gives (0, 0, 1), and every record draws where it drew (the
// object coordinates of a normal of no direction are world coordinates: an ellipse's centre and axis stay).
TEST(DrawingCheck, NormalsOfNoDirectionBecomeUpright)
{
  const TGroups zero{{210, "0"}, {220, "0"}, {230, "0"}};
  const auto with = [&zero](TGroups ARecord) {
    ARecord.insert(ARecord.end(), zero.begin(), zero.end());
    return ARecord;
  };
  const std::string file = EntitiesFile(
      dxfrtest::Concat({
          with({{0, "LINE"}, {8, "0"}, {10, "1"}, {20, "2"}, {11, "10"}, {21, "5"}}),
          with({{0, "CIRCLE"}, {8, "0"}, {10, "5"}, {20, "5"}, {40, "3"}}),
          with({{0, "ARC"}, {8, "0"}, {10, "20"}, {20, "5"}, {40, "3"}, {50, "0"}, {51, "90"}}),
          with({{0, "ELLIPSE"}, {8, "0"}, {10, "40"}, {20, "5"}, {11, "4"}, {21, "1"}, {40, "0.5"}}),
          with({{0, "LWPOLYLINE"}, {8, "0"}, {90, "2"}, {10, "0"}, {20, "0"}, {10, "5"}, {20, "5"}}),
          with({{0, "SPLINE"}, {8, "0"}, {70, "8"}, {71, "1"}, {72, "4"}, {73, "2"}, {40, "0"}, {40, "0"},
                {40, "1"}, {40, "1"}, {10, "0"}, {20, "0"}, {10, "3"}, {20, "3"}}),
          with({{0, "TEXT"}, {8, "0"}, {10, "30"}, {20, "30"}, {40, "2.5"}, {1, "text"}}),
          with({{0, "MTEXT"}, {8, "0"}, {10, "60"}, {20, "30"}, {40, "2.5"}, {1, "mtext"}}),
          with({{0, "INSERT"}, {8, "0"}, {2, "MARK"}, {10, "70"}, {20, "10"}}),
          with({{0, "SOLID"}, {8, "0"}, {10, "80"}, {20, "0"}, {11, "85"}, {21, "0"}, {12, "80"}, {22, "5"},
                {13, "85"}, {23, "5"}}),
      }),
      {{0, "BLOCK"}, {8, "0"}, {2, "MARK"}, {70, "0"}, {10, "0"}, {20, "0"}, {0, "CIRCLE"}, {8, "0"}, {10, "0"},
       {20, "0"}, {40, "1"}, {0, "ENDBLK"}});
  TObjectPtr<TkvCADImage> picture(dxfrtest::LoadDXF(file).release());
  // A normal that is no number (as a damaged DWG record gives it).
  auto* point = new TkvDXFPoint();
  point->SetPoint(TFPoint{3, 4, 0});
  point->SetExtrusion(TFPoint{std::nan(""), 0, 1});
  dxftest::Add(*picture, point);
  const std::string warning =
      "11 record(s) whose normal (extrusion direction) was of no length or no number were given the normal (0, 0, 1), "
      "drawing as they did: 1 LINE, 1 CIRCLE, 1 ARC, 1 ELLIPSE, 1 LWPOLYLINE, 1 SPLINE, 1 TEXT, 1 MTEXT, 1 INSERT, "
      "1 SOLID, 1 POINT";
  for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
    SCOPED_TRACE(int(version));
    const std::string written = WriteAudited(*picture, version, warning);
    for (const TGroup& group : dxftest::Section(dxftest::Groups(written), "ENTITIES"))
      EXPECT_TRUE(group.Code != 230 || std::stod(group.Value) != 0) << dxftest::Shown({group});
    const auto circle = FirstRecord(written, "CIRCLE");
    EXPECT_EQ(Number(circle, 10), 5);
    EXPECT_EQ(Number(circle, 20), 5);
    if (version < acR2000) continue;
    const auto ellipse = FirstRecord(written, "ELLIPSE");
    EXPECT_EQ(std::vector<double>({Number(ellipse, 10), Number(ellipse, 20), Number(ellipse, 11), Number(ellipse, 21)}),
              std::vector<double>({40, 5, 4, 1}));
  }
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture, &warnings);
  EXPECT_TRUE(Warned(warnings, warning)) << Joined(warnings);
  // The DWG writer's own word for a spline's normal, which it holds none of, is not needed.
  EXPECT_FALSE(Warned(warnings, "the normal of")) << Joined(warnings);
  const TkvDXFGroup* model = dwg->GetConverter()->GetSection(csEntities);
  for (int i = 0; i < model->GetCount(); ++i) {
    const TkvDXFEntity* entity = model->GetEntity(i);
    EXPECT_EQ(entity->GetExtrusion(), DefaultExtrusion) << dxfrtest::KindName(entity);
    if (const auto* ellipse = CachedCast<const TkvDXFEllipse>(entity)) {
      EXPECT_EQ(ellipse->GetPoint(), (TFPoint{40, 5, 0}));
    }
  }
}

}  // namespace dxf_drawing_check

namespace dxf_drawing_check {

// An ellipse as a record gives it (normal (0, 0, 1)): centre, major axis, ratio, start and end parameter (radians).
struct TEllipseRecord {
  double CX, CY, MX, MY, Ratio, Start, End;
};

// The points the ellipse draws, ACount along its arc.
std::vector<TFPoint> EllipsePoints(const TEllipseRecord& AEllipse, int ACount)
{
  double sweep = AEllipse.End - AEllipse.Start;
  while (sweep <= 0) sweep += 2 * std::numbers::pi;
  std::vector<TFPoint> points;
  for (int i = 0; i <= ACount; ++i) {
    const double t = AEllipse.Start + sweep * i / ACount;
    const double c = std::cos(t), s = std::sin(t) * AEllipse.Ratio;
    points.push_back({AEllipse.CX + AEllipse.MX * c - AEllipse.MY * s, AEllipse.CY + AEllipse.MY * c + AEllipse.MX * s, 0});
  }
  return points;
}

// The largest distance from a point of one polyline to the other polyline (both ways).
double CurveDistance(const std::vector<TFPoint>& A, const std::vector<TFPoint>& B)
{
  const auto toSegment = [](const TFPoint& P, const TFPoint& S, const TFPoint& E) {
    const TFPoint d = SubtractPoint(E, S);
    const double length = DotProduct(d, d);
    const double t = length > 0 ? std::clamp(DotProduct(SubtractPoint(P, S), d) / length, 0.0, 1.0) : 0;
    return VectorLength(SubtractPoint(P, TFPoint{S.X + t * d.X, S.Y + t * d.Y, S.Z + t * d.Z}));
  };
  const auto oneWay = [&toSegment](const std::vector<TFPoint>& AFrom, const std::vector<TFPoint>& ATo) {
    double most = 0;
    for (const TFPoint& p : AFrom) {
      double nearest = ATo.size() == 1 ? VectorLength(SubtractPoint(p, ATo[0])) : HUGE_VAL;
      for (size_t i = 0; i + 1 < ATo.size(); ++i) nearest = std::min(nearest, toSegment(p, ATo[i], ATo[i + 1]));
      most = std::max(most, nearest);
    }
    return most;
  };
  return std::max(oneWay(A, B), oneWay(B, A));
}

// Ellipses whose values no record holds as they are: a negative ratio draws the curve of its size (the parameters
// mirrored), a ratio of 0 or below a millionth the line of its major axis (a millionth kept), a major axis of no
// length nothing (left out). Each route writes what draws the same curve, names each ellipse in its warning, and
// the reader speaks of no radius.
TEST(DrawingCheck, EllipsesAreMendedFromWhatTheyDraw)
{
  const double pi = std::numbers::pi;
  const std::map<std::string, TEllipseRecord> given = {
      {"100", {0, 0, 4, 1, -0.5, 0, 2 * pi}},   {"101", {10, 0, 4, 1, -0.5, 0.5, 2.0}},
      {"102", {20, 0, 4, 1, 0, 0, 2 * pi}},     {"103", {30, 0, 4, 1, 1e-7, 0.5, 2.0}},
      {"104", {40, 0, 4, 1, -2, 0.5, 2.0}},     {"105", {50, 0, 0, 0, 0.5, 0, 2 * pi}},
  };
  TGroups entities;
  const auto text = [](double AValue) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", AValue);
    return std::string(buffer);
  };
  for (const auto& [handle, e] : given)
    entities = dxfrtest::Concat({entities,
                                 {{0, "ELLIPSE"}, {5, handle}, {8, "0"}, {10, text(e.CX)}, {20, text(e.CY)},
                                  {11, text(e.MX)}, {21, text(e.MY)}, {40, text(e.Ratio)}, {41, text(e.Start)},
                                  {42, text(e.End)}}});
  TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(EntitiesFile(entities));
  EXPECT_FALSE(Warned(dxfrtest::WarningsOf(*picture), "radius")) << Joined(dxfrtest::WarningsOf(*picture));
  const std::vector<std::string> wanted = {
      "3 ellipse(s) of a negative axis ratio were given its size, their start and end parameters mirrored, drawing "
      "the same curve: ELLIPSE 100, ELLIPSE 101, ELLIPSE 104",
      "2 ellipse(s) of an axis ratio of 0, or of axes more than a million to one, were given axes of a million to "
      "one, drawing the line they drew within a millionth of its length: ELLIPSE 102, ELLIPSE 103",
      "1 ellipse(s) of a major axis of no length, or of values that are no numbers, draw nothing and were left out: "
      "ELLIPSE 105"};
  // Each ellipse written draws the curve given (within a thousandth of its size of 4: the curves are sampled).
  const auto drawsAsGiven = [&given](const std::string& AHandle, const TEllipseRecord& AWritten) {
    SCOPED_TRACE(AHandle);
    EXPECT_LT(CurveDistance(EllipsePoints(given.at(AHandle), 500), EllipsePoints(AWritten, 500)), 1e-3);
    EXPECT_GE(AWritten.Ratio, 1e-6);
    EXPECT_LE(AWritten.Ratio, 1);
  };
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    SCOPED_TRACE(int(version));
    std::vector<std::string> warnings;
    const std::string written = dxftest::Write(*picture, version, &warnings);
    for (const std::string& warning : wanted) EXPECT_TRUE(Warned(warnings, warning)) << Joined(warnings);
    int status = -1;
    const std::string audit = dxftest::StrictAudit(written, status);
    EXPECT_EQ(status, 0) << audit;
    std::set<std::string> handles;
    for (const auto& record : dxftest::Records(dxftest::Section(dxftest::Groups(written), "ENTITIES"), "ELLIPSE")) {
      const std::string handle = dxftest::ValueOf(record, 5);
      handles.insert(handle);
      const auto optional = [&record](int ACode, double ADefault) {
        return dxftest::HasCode(record, ACode) ? Number(record, ACode) : ADefault;
      };
      drawsAsGiven(handle, {Number(record, 10), Number(record, 20), Number(record, 11), Number(record, 21),
                            Number(record, 40), optional(41, 0), optional(42, 2 * std::numbers::pi)});
    }
    EXPECT_EQ(handles, (std::set<std::string>{"100", "101", "102", "103", "104"}));
  }
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture, &warnings);
  for (const std::string& warning : wanted) EXPECT_TRUE(Warned(warnings, warning)) << Joined(warnings);
  int ellipses = 0;
  const TkvDXFGroup* model = dwg->GetConverter()->GetSection(csEntities);
  for (int i = 0; i < model->GetCount(); ++i)
    if (const auto* e = CachedCast<const TkvDXFEllipse>(model->GetEntity(i))) {
      ++ellipses;
      drawsAsGiven(UnicodeToUtf8(IntToHex(e->GetHandle(), 1)),
                   {e->GetPoint().X, e->GetPoint().Y, e->GetRadPt().X, e->GetRadPt().Y, e->GetRatio(),
                    DegreesToRadians(e->GetStartAngle()), DegreesToRadians(e->GetEndAngle())});
    }
  EXPECT_EQ(ellipses, 5);
}

}  // namespace dxf_drawing_check

namespace dxf_drawing_check {

// Header values beyond their fields (as a damaged R2000 header gives $DIMCLRT 21012): each becomes its variable's
// default with a warning naming it and the value, in DXF and DWG alike, and our reader reads the DXF written with no
// word of a value beyond its field. A value inside its field stays.
TEST(DrawingCheck, HeaderValuesAreHeldToTheirFields)
{
  auto picture = dxfwritertest::NewWriterPicture();
  TkvHeadVarStruct& header = picture->GetConverter()->HeadVarStructRef();
  header.DimProps.ClrT = ColorCADOf(acIndexColor, 21012);
  header.DimProps.Tad = 9;
  header.CELWeight = 5;  // 500 hundredths of a millimetre
  header.DimProps.LwD = 0.02;  // between the line weights 0 and 0.05
  header.InsUnits = 4;
  header.PointDisplayMode = 35;
  TkvHeaderVariables& kept = picture->GetConverter()->HeaderVariablesRef();
  kept.Set(u"$ENDCAPS", TkvHeaderValue::OfInteger(280, 128));
  kept.Set(u"$LWDISPLAY", TkvHeaderValue::OfInteger(290, 2));
  kept.Set(u"$XCLIPFRAME", TkvHeaderValue::OfInteger(280, 2));
  const std::string warning =
      "6 header variable(s) held a value that does not fit its field and were given one that does: $CELWEIGHT 500 (-3 "
      "to 211) as -1, $DIMCLRT 21012 (0 to 256) as 0, $DIMLWD 2 (none of the line weights) as 0, $DIMTAD 9 (0 to 4) "
      "as 0, $ENDCAPS 128 (0 to 3) as 0, $LWDISPLAY 2 (a switch, 0 or 1) as 0";
  for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
    SCOPED_TRACE(int(version));
    const std::string written = WriteAudited(*picture, version, warning);
    const auto groups = dxftest::Groups(written);
    EXPECT_EQ(dxftest::ValueOf(dxftest::HeaderVar(groups, "$DIMCLRT"), 70), "0");
    EXPECT_EQ(dxftest::ValueOf(dxftest::HeaderVar(groups, "$DIMTAD"), 70), "0");
    EXPECT_EQ(dxftest::ValueOf(dxftest::HeaderVar(groups, "$PDMODE"), 70), "35");
    if (version >= acR2000) {
      EXPECT_EQ(dxftest::ValueOf(dxftest::HeaderVar(groups, "$LWDISPLAY"), 290), "0");
    }
    TObjectPtr<TkvCADdxfImage> read = dxfrtest::LoadDXF(written);
    EXPECT_FALSE(Warned(dxfrtest::WarningsOf(*read), "does not fit its field")) << Joined(dxfrtest::WarningsOf(*read));
  }
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture, &warnings);
  EXPECT_TRUE(Warned(warnings, warning)) << Joined(warnings);
  const TkvHeadVarStruct& read = dwg->GetConverter()->HeadVarStruct();
  EXPECT_EQ(ColorCADToACI(read.DimProps.ClrT), 0);
  EXPECT_EQ(read.InsUnits, 4);
  EXPECT_EQ(read.CELWeight, -1);
  EXPECT_EQ(dwg->GetConverter()->HeaderVariables().Number(u"$ENDCAPS", -1), 0);
  // The switch; the clip frame's 2 is a value its variable holds.
  EXPECT_EQ(kept.Number(u"$LWDISPLAY", -1), 0);
  EXPECT_EQ(kept.Number(u"$XCLIPFRAME", -1), 2);
}

// The closed curve of a periodic cubic B-spline of APoints (uniform knots), sampled ASteps times a span.
std::vector<TFPoint> PeriodicCubic(const std::vector<TFPoint>& APoints, int ASteps)
{
  const size_t n = APoints.size();
  std::vector<TFPoint> curve;
  for (size_t span = 0; span < n; ++span)
    for (int k = 0; k <= ASteps; ++k) {
      const double u = double(k) / ASteps;
      const double b[4] = {(1 - u) * (1 - u) * (1 - u) / 6, (3 * u * u * u - 6 * u * u + 4) / 6,
                           (-3 * u * u * u + 3 * u * u + 3 * u + 1) / 6, u * u * u / 6};
      TFPoint p{};
      for (size_t j = 0; j < 4; ++j) {
        const TFPoint& c = APoints[(span + j) % n];
        p = {p.X + b[j] * c.X, p.Y + b[j] * c.Y, p.Z + b[j] * c.Z};
      }
      curve.push_back(p);
    }
  return curve;
}

// A closed periodic spline as an exporter writes it (4 control points of degree 3, the 5 knots 0 .. 4 of one period,
// flags 7: closed, periodic, rational): every route draws the same closed curve (the clamped spline of it), not an
// open one through the 4 points, and keeps its flags.
TEST(DrawingCheck, PeriodicSplineOfOnePeriodKeepsItsClosedCurve)
{
  const std::vector<TFPoint> points = {{0, 0, 0}, {1000, -500, 0}, {2500, 500, 0}, {2250, 1250, 0}};
  auto picture = dxfwritertest::NewWriterPicture();
  TkvDXFSpline* spline = AddSpline(*picture, 3, {points[0], points[1], points[2], points[3]}, {0, 1, 2, 3, 4}, {}, {});
  spline->SetFlags(SplineFlagClosed | SplineFlagPeriodic | SplineFlagRational);
  const std::vector<TFPoint> closed = PeriodicCubic(points, 200);
  const std::string warning = "1 closed periodic spline(s) given by the knots of one period were given the clamped "
                              "knots and control points of the same closed curve: SPLINE";
  // The points our renderer draws the spline with lie on that curve and cover it, and the curve closes.
  const auto drawsTheClosedCurve = [&closed](const TkvDXFSpline& ASpline) {
    std::vector<TFPoint> drawn(ASpline.PolyPoints().List(), ASpline.PolyPoints().List() + ASpline.PointCount());
    ASSERT_GT(drawn.size(), 8u);
    EXPECT_LT(CurveDistance(closed, drawn), 5.0);  // the curve is 2,500 across, drawn by chords
    EXPECT_LT(VectorLength(SubtractPoint(drawn.front(), drawn.back())), 1e-6);
    EXPECT_EQ(ASpline.GetFlags() & 7, 7);
  };
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    SCOPED_TRACE(int(version));
    TObjectPtr<TkvCADdxfImage> read = dxfrtest::LoadDXF(WriteAudited(*picture, version, warning));
    const auto* written = CachedCast<const TkvDXFSpline>(read->GetConverter()->GetSection(csEntities)->GetEntity(0));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->ControlCount(), 7);
    EXPECT_EQ(written->KnotCount(), 11);
    drawsTheClosedCurve(*written);
  }
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture, &warnings);
  EXPECT_TRUE(Warned(warnings, warning)) << Joined(warnings);
  const auto* read = CachedCast<const TkvDXFSpline>(dwg->GetConverter()->GetSection(csEntities)->GetEntity(0));
  ASSERT_NE(read, nullptr);
  drawsTheClosedCurve(*read);
}

// A DIMENSION whose block holds a DIMENSION of that same block closes a cycle of blocks: the inner one is left out as
// an INSERT of such a cycle is, with the same warning. A LEADER of an MTEXT annotation (73 0) that names none is
// written as a leader of no annotation (3), warned; one whose MTEXT the drawing holds keeps its type.
TEST(DrawingCheck, DimensionCycleIsBrokenAndALeaderOfNoAnnotationSaysSo)
{
  const TGroups dimension = {{0, "DIMENSION"}, {8, "0"}, {2, "*D1"}, {10, "0"}, {20, "3"}, {11, "5"}, {21, "3"},
                             {70, "1"}, {13, "0"}, {23, "0"}, {14, "10"}, {24, "0"}};
  const auto with = [](TGroups ARecord, TGroups AMore) {
    ARecord.insert(ARecord.end(), AMore.begin(), AMore.end());
    return ARecord;
  };
  const TGroups leader = {{0, "LEADER"}, {8, "0"}, {3, "Standard"}, {71, "1"}, {72, "0"}, {73, "0"}, {76, "3"},
                          {10, "0"}, {20, "0"}, {10, "5"}, {20, "5"}, {10, "8"}, {20, "5"}};
  const std::string file = EntitiesFile(
      dxfrtest::Concat({with(dimension, {{5, "A1"}}), with(leader, {{5, "A2"}}),
                        with(leader, {{5, "A3"}, {340, "A4"}}),
                        {{0, "MTEXT"}, {5, "A4"}, {8, "0"}, {10, "8"}, {20, "5"}, {40, "2.5"}, {1, "note"}}}),
      dxfrtest::Concat({{{0, "BLOCK"}, {8, "0"}, {2, "*D1"}, {70, "1"}, {10, "0"}, {20, "0"}, {0, "LINE"}, {5, "B1"},
                         {8, "0"}, {10, "0"}, {20, "3"}, {11, "10"}, {21, "3"}},
                        with(dimension, {{5, "B2"}}),
                        {{0, "ENDBLK"}, {8, "0"}}}));
  TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(file);
  const std::string cycle =
      "DIMENSION B2 of the block \"*D1\" was left out: it closes a cycle of blocks that insert one another";
  const std::string ofNone =
      "1 leader(s) of an annotation type whose annotation the drawing lacks were given the type of no annotation (3): "
      "LEADER A2";
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    SCOPED_TRACE(int(version));
    std::vector<std::string> warnings;
    const std::string written = dxftest::Write(*picture, version, &warnings);
    EXPECT_TRUE(Warned(warnings, cycle)) << Joined(warnings);
    EXPECT_TRUE(Warned(warnings, ofNone)) << Joined(warnings);
    const auto groups = dxftest::Groups(written);
    std::map<std::string, std::string> types;
    for (const auto& record : dxftest::Records(dxftest::Section(groups, "ENTITIES"), "LEADER"))
      types[dxftest::ValueOf(record, 5)] = dxftest::ValueOf(record, 73);
    EXPECT_EQ(types, (std::map<std::string, std::string>{{"A2", "3"}, {"A3", "0"}}));
    std::vector<std::string> inBlock;
    bool inD1 = false;
    const auto blocks = dxftest::Section(groups, "BLOCKS");
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
      if (blocks[i].Code == 0 && blocks[i].Value == "BLOCK")
        inD1 = dxftest::ValueOf({blocks.begin() + static_cast<std::ptrdiff_t>(i), blocks.end()}, 2) == "*D1";
      if (inD1 && blocks[i].Code == 0) inBlock.push_back(blocks[i].Value);
    }
    EXPECT_EQ(inBlock, (std::vector<std::string>{"BLOCK", "LINE", "ENDBLK"}));
  }
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture, &warnings);
  EXPECT_TRUE(Warned(warnings, cycle)) << Joined(warnings);
  EXPECT_TRUE(Warned(warnings, ofNone)) << Joined(warnings);
  // The dimension of model space draws with its block, which holds no dimension.
  const TkvDXFGroup* model = dwg->GetConverter()->GetSection(csEntities);
  const TkvDXFBlock* block = nullptr;
  for (int i = 0; i < model->GetCount(); ++i)
    if (const auto* dimension = dynamic_cast<const TkvDXFDimension*>(model->GetEntity(i))) block = dimension->GetBlock();
  ASSERT_NE(block, nullptr);
  EXPECT_GT(block->GetCount(), 0);
  for (int i = 0; i < block->GetCount(); ++i)
    EXPECT_EQ(dynamic_cast<const TkvDXFDimension*>(block->GetEntity(i)), nullptr);
}

}  // namespace dxf_drawing_check
