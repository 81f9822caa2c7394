// The XML form of the complex entities: a drawing with a dimension that overrides its style, a leader and a tolerance
// written and read back into a new document with the same values and overrides; what drawing files record of
// dimensions, attribute definitions, hatches and leaders beside their geometry comes back too.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "document/DXFConvBasicEntities.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvLeaders.h"
#include "entities/DXFConvTolerances.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"

// The helpers are named in this file's own namespace: the unity build puts neighbour files beside it.
namespace dimensions_xml_test {

using entitiestest::AddToModel;
using entitiestest::DocumentXML;
using entitiestest::ExtItems;
using entitiestest::NewDrawing;

namespace {

template <class T>
T* FirstInModel(TkvDXFConverter* ADoc)
{
  TkvDXFGroup* model = ADoc->GetSection(csEntities);
  for (int i = 0; i < model->GetCount(); ++i)
    if (auto* entity = EntityAs<T>(model->GetEntity(i))) return entity;
  return nullptr;
}

template <class T>
std::vector<T*> AllInModel(TkvDXFConverter* ADoc)
{
  std::vector<T*> found;
  TkvDXFGroup* model = ADoc->GetSection(csEntities);
  for (int i = 0; i < model->GetCount(); ++i)
    if (auto* entity = EntityAs<T>(model->GetEntity(i))) found.push_back(entity);
  return found;
}

// The XML text of a document less its HEADER element.
std::string WithoutHeader(const UnicodeString& AText)
{
  std::string text = UnicodeToUtf8(AText);
  const size_t start = text.find("<cstSectionHeader");
  if (start == std::string::npos) return text;
  return text.erase(start, text.find("/>", start) + 2 - start);
}

// The XML text less the generated dimension blocks: a dimension's load builds its generated block anew, with new
// handles, from what the dimension's XML form carries.
std::string WithoutGeneratedBlocks(std::string AText)
{
  for (size_t start = AText.find("<cstBlock"); start != std::string::npos; start = AText.find("<cstBlock", start)) {
    const size_t tagEnd = AText.find('>', start);
    if (AText.compare(start, 10, "<cstBlock ") == 0 &&
        AText.substr(start, tagEnd - start).find("Name=\"*kvDim") != std::string::npos) {
      const size_t end = AText.find("</cstBlock>", start);
      AText.erase(start, end + std::string("</cstBlock>").size() - start);
    } else {
      start = tagEnd;
    }
  }
  return AText;
}

// A new drawing that has read AText, the XML text of a document.
TObjectPtr<TkvDXFConverter> DrawingOfXML(const UnicodeString& AText)
{
  auto target = NewDrawing();
  TkvParser parser;
  TkvNodeSample* drawing = entitiestest::FirstXMLElement(parser, AText);
  EXPECT_NE(drawing, nullptr);
  if (drawing) {
    EXPECT_EQ(target->FromXML(drawing->GetChildNode(0), nullptr), 0);
  }
  return target;
}

void BuildAnnotatedDrawing(TkvDXFConverter* ADoc)
{
  TkvDXFDimensionStyle* style = ADoc->DimensionStyleByName(u"ARCH");
  style->SetExtLineExt(0.5);
  style->SetTextHeight(0.25);

  TObjectPtr<TkvDXFDimension> dimension(new TkvDXFDimension());
  dimension->SetFlags(1 + 128);
  dimension->SetDefPoint({10, 5, 0});
  dimension->SetLinDefPoint1({0, 0, 0});
  dimension->SetLinDefPoint2({10, 0, 0});
  dimension->SetMiddlePoint({5, 5.5, 0});
  dimension->SetTextOverride(u"<> typ.");
  dimension->SetTextRotation(15);
  dimension->SetStyle(style);
  dimension->SetExtLineExt(1.25);
  dimension->SetDIMCLRD({acIndexColor, 1, {}});
  dimension->SetArrowType1(3);
  dimension->SetPrecision(2);
  AddToModel(ADoc, std::move(dimension));

  TObjectPtr<TkvDXFLeader> leader(new TkvDXFLeader());
  for (const TFPoint& p : {TFPoint{0, 0, 0}, TFPoint{3, 0, 0}, TFPoint{3, 4, 0}}) leader->Controls().Add(p);
  leader->SetIsSpline(true);
  leader->SetDimStyle(style);
  leader->SetArrowSize(0.25);
  AddToModel(ADoc, std::move(leader));

  TObjectPtr<TkvDXFTolerance> tolerance(new TkvDXFTolerance());
  tolerance->SetText(u"{\\Fgdt;j}%%v0.1%%vA");
  tolerance->SetHeight(0.3);
  tolerance->SetDimScaleOverall(2);
  tolerance->SetPoint({20, 0, 0});
  AddToModel(ADoc, std::move(tolerance));
}

}  // namespace

TEST(DimensionsXML, ADrawingWithDimensionLeaderAndToleranceComesBackTheSame)
{
  auto source = NewDrawing();
  BuildAnnotatedDrawing(source.get());
  const UnicodeString text = DocumentXML(source.get());
  auto target = DrawingOfXML(text);

  const TkvDXFDimension* dimension = FirstInModel<TkvDXFDimension>(target.get());
  ASSERT_NE(dimension, nullptr);
  EXPECT_EQ(GetLinkOrEntityName(dimension->GetStyle()), u"ARCH");
  EXPECT_EQ(dimension->GetFlags(), 129);
  EXPECT_EQ(dimension->GetDefPoint().X, 10);
  EXPECT_EQ(dimension->GetMiddlePoint().Y, 5.5);
  ASSERT_NE(dimension->GetDimensionPropertiesIfAny(), nullptr);
  const TkvDXFDimension* original = FirstInModel<TkvDXFDimension>(source.get());
  EXPECT_EQ(dimension->GetDimensionPropertiesIfAny()->GetOverrides(),
            original->GetDimensionPropertiesIfAny()->GetOverrides());
  EXPECT_EQ(dimension->GetExtLineExt(), 1.25);
  EXPECT_EQ(dimension->GetTextHeight(), 0.25);  // from the style, not overridden
  EXPECT_EQ(dimension->GetDIMCLRD().Color, 1u);
  EXPECT_EQ(dimension->GetArrowType1(), 3);
  EXPECT_EQ(dimension->GetPrecision(), 2);
  EXPECT_EQ(GetLinkOrEntityName(dimension->GetDimBlk1()), u"_DOT");
  TkvCADExtendedData read, written;
  dimension->GetExtData(read);
  original->GetExtData(written);
  EXPECT_EQ(ExtItems(read), ExtItems(written));

  const TkvDXFLeader* leader = FirstInModel<TkvDXFLeader>(target.get());
  ASSERT_NE(leader, nullptr);
  EXPECT_TRUE(leader->GetIsSpline());
  EXPECT_EQ(leader->GetArrowSize(), 0.25);
  EXPECT_EQ(leader->ControlCount(), 3);
  EXPECT_EQ(leader->KnotCount(), 7);
  EXPECT_EQ(GetLinkOrEntityName(leader->GetDimStyle()), u"ARCH");
  EXPECT_EQ(leader->GetDimensionPropertiesIfAny()->GetOverrides(),
            FirstInModel<TkvDXFLeader>(source.get())->GetDimensionPropertiesIfAny()->GetOverrides());
  EXPECT_TRUE(leader->GetInsert()->GetVisibility());

  const TkvDXFTolerance* tolerance = FirstInModel<TkvDXFTolerance>(target.get());
  ASSERT_NE(tolerance, nullptr);
  EXPECT_EQ(tolerance->GetText(), u"{\\Fgdt;j}%%v0.1%%vA");
  EXPECT_EQ(tolerance->GetDimScaleOverall(), 2);
  EXPECT_EQ(tolerance->GetHeight(), 0.3);
  EXPECT_EQ(tolerance->GetPoint().X, 20);

  // Written again, the document read back gives the same text (but the header, whose extents the read works out,
  // and the generated dimension block, which the read builds anew).
  EXPECT_EQ(WithoutGeneratedBlocks(WithoutHeader(DocumentXML(target.get()))), WithoutGeneratedBlocks(WithoutHeader(text)));
}

// An override set writes only what it overrides: the other variables keep reading the style after a read.
TEST(DimensionsXML, AnOverrideSetWritesOnlyItsOverrides)
{
  auto doc = NewDrawing();
  TObjectPtr<TkvDXFDimension> dimension(new TkvDXFDimension());
  dimension->SetExtLineExt(1.25);
  TkvDXFDimension* added = AddToModel(doc.get(), std::move(dimension));
  TkvParser parser;
  TkvNode* root = parser.CreateRootNode(u"Root", true);
  TkvNode* node = added->ToXML(root, TkvXMLModes{});
  ASSERT_NE(node, nullptr);
  TkvNodeSample* properties = nullptr;
  for (int i = 0; i < node->GetChildNodesCount(); ++i)
    if (node->GetChildNode(i)->GetName() == u"Properties") properties = node->GetChildNode(i);
  ASSERT_NE(properties, nullptr);
  EXPECT_NE(properties->GetAttributeByName(u"DimExe"), nullptr);
  EXPECT_EQ(properties->GetAttributeByName(u"DimExo"), nullptr);
  EXPECT_EQ(properties->GetAttributeByName(u"Name"), nullptr);

  // A dimension without overrides writes no "Properties".
  TkvDXFDimension* plain = AddToModel(doc.get(), TObjectPtr<TkvDXFDimension>(new TkvDXFDimension()));
  TkvNode* plainNode = plain->ToXML(root, TkvXMLModes{});
  for (int i = 0; i < plainNode->GetChildNodesCount(); ++i)
    EXPECT_NE(plainNode->GetChildNode(i)->GetName(), u"Properties");
}

// What the files record beside the geometry: a rotated dimension's direction, oblique angle, attachment and
// measurement, a prompt, a hatch's island style, pattern type and associativity with the handle of its path's
// source object, a leader's annotation with its handle and size and its points before the hook. Defaults are not
// written and read back as defaults.
TEST(DimensionsXML, RecordedValuesOfDimensionsPromptsHatchesAndLeadersComeBack)
{
  auto source = NewDrawing();
  TObjectPtr<TkvDXFLine> edge(new TkvDXFLine());
  edge->SetPoint({0, 0, 0});
  edge->SetPoint1({4, 0, 0});
  const uint64_t edgeHandle = AddToModel(source.get(), std::move(edge))->GetHandle();
  TObjectPtr<TkvDXFMText> note(new TkvDXFMText());
  note->SetText(u"SEE DETAIL");
  note->SetHeight(2.5);
  const uint64_t noteHandle = AddToModel(source.get(), std::move(note))->GetHandle();
  ASSERT_NE(edgeHandle, 0u);
  ASSERT_NE(noteHandle, 0u);

  TObjectPtr<TkvDXFDimension> dimension(new TkvDXFDimension());
  dimension->SetFlags(0);
  dimension->SetLinDefPoint1({0, 0, 0});
  dimension->SetLinDefPoint2({3, 4, 0});
  dimension->SetDefPoint({-2, 4, 0});
  dimension->SetDimRotation(90);
  dimension->SetObliqueAngle(15);
  dimension->SetAttachmentPoint(7);
  dimension->SetActualMeasurement(4);
  AddToModel(source.get(), std::move(dimension));
  AddToModel(source.get(), TObjectPtr<TkvDXFDimension>(new TkvDXFDimension()));  // all defaults

  TObjectPtr<TkvDXFAttdef> attdef(new TkvDXFAttdef());
  attdef->SetTag(u"SHEETNO");
  attdef->SetValue(u"1");
  attdef->SetPrompt(u"Sheet Number?");
  AddToModel(source.get(), std::move(attdef));

  TObjectPtr<TkvCADHatch> hatch(new TkvCADHatch());
  Tkv2DBoundaryList* path = hatch->AddBoundaryList(1);
  for (const auto& [from, to] : {std::pair{TF2DPoint{0, 0}, TF2DPoint{4, 0}}, {{4, 0}, {0, 3}}, {{0, 3}, {0, 0}}}) {
    auto* line = new Tkv2DLine();
    line->SetStartPoint(from);
    line->SetEndPoint(to);
    path->Add(line);
  }
  path->AddSourceHandle(edgeHandle);
  path->AddSourceHandle(0x2A);
  hatch->SetIslandStyle(1);
  hatch->SetPatternType(2);
  hatch->SetAssociative(true);
  AddToModel(source.get(), std::move(hatch));

  TObjectPtr<TkvDXFLeader> leader(new TkvDXFLeader());
  for (const TFPoint& p : {TFPoint{0, 0, 0}, TFPoint{3, 3, 0}}) leader->Controls().Add(p);
  leader->SetAnnotationType(0);
  leader->SetAnnotationHandle(noteHandle);
  leader->SetTextAnnotationHeight(2.5);
  leader->SetTextAnnotationWidth(12.75);
  // The hook a reader adds towards the text: the writers write the points before it, so that it is added once.
  leader->AddHookLine(true, 1, 12.75, 0.5, 1, {1, 0, 0});
  ASSERT_EQ(leader->ControlCount(), 3);
  AddToModel(source.get(), std::move(leader));

  const UnicodeString text = DocumentXML(source.get());
  auto target = DrawingOfXML(text);

  std::vector<const TkvDXFDimension*> dimensions;
  const TkvDXFGroup* model = target->GetSection(csEntities);
  for (int i = 0; i < model->GetCount(); ++i)
    if (const auto* d = EntityAs<TkvDXFDimension>(model->GetEntity(i))) dimensions.push_back(d);
  ASSERT_EQ(dimensions.size(), 2u);
  EXPECT_EQ(dimensions[0]->GetDimRotation(), 90);
  EXPECT_EQ(dimensions[0]->GetObliqueAngle(), 15);
  EXPECT_EQ(dimensions[0]->GetAttachmentPoint(), 7);
  EXPECT_EQ(dimensions[0]->GetActualMeasurement(), 4);
  EXPECT_EQ(dimensions[1]->GetDimRotation(), 0);
  EXPECT_EQ(dimensions[1]->GetObliqueAngle(), 0);
  EXPECT_EQ(dimensions[1]->GetAttachmentPoint(), 5);
  EXPECT_FALSE(dimensions[1]->HasActualMeasurement());

  const TkvDXFAttdef* readAttdef = FirstInModel<TkvDXFAttdef>(target.get());
  ASSERT_NE(readAttdef, nullptr);
  EXPECT_EQ(readAttdef->GetTag(), u"SHEETNO");
  EXPECT_EQ(readAttdef->GetPrompt(), u"Sheet Number?");

  const TkvCADHatch* readHatch = FirstInModel<TkvCADHatch>(target.get());
  ASSERT_NE(readHatch, nullptr);
  EXPECT_EQ(readHatch->GetIslandStyle(), 1);
  EXPECT_EQ(readHatch->GetPatternType(), 2);
  EXPECT_TRUE(readHatch->GetAssociative());
  ASSERT_EQ(readHatch->BoundaryDataCount(), 1);
  EXPECT_EQ(readHatch->GetBoundaryData(0)->SourceHandles(), (std::vector<uint64_t>{edgeHandle, 0x2A}));
  EXPECT_EQ(readHatch->GetBoundaryData(0)->Edges().size(), 3u);

  const TkvDXFLeader* readLeader = FirstInModel<TkvDXFLeader>(target.get());
  ASSERT_NE(readLeader, nullptr);
  EXPECT_EQ(readLeader->GetAnnotationType(), 0);
  EXPECT_EQ(readLeader->GetAnnotationHandle(), noteHandle);
  EXPECT_EQ(readLeader->GetTextAnnotationHeight(), 2.5);
  EXPECT_EQ(readLeader->GetTextAnnotationWidth(), 12.75);
  EXPECT_EQ(readLeader->ControlCount(), 3);
  const std::vector<TFPoint> fileControls = readLeader->FileControlPoints();
  ASSERT_EQ(fileControls.size(), 2u);
  EXPECT_EQ(fileControls[1].X, 3);
  EXPECT_EQ(fileControls[1].Y, 3);
  const TkvDXFMText* readNote = FirstInModel<TkvDXFMText>(target.get());
  ASSERT_NE(readNote, nullptr);
  EXPECT_EQ(readNote->GetHandle(), noteHandle);

  // Written again: the same text (but the header and the generated dimension blocks, as above).
  EXPECT_EQ(WithoutGeneratedBlocks(WithoutHeader(DocumentXML(target.get()))),
            WithoutGeneratedBlocks(WithoutHeader(text)));
}

// A handle value that does not read leaves the value as it was (a path list with one bad handle keeps none); the
// other attributes of the element are still read.
TEST(DimensionsXML, HandlesThatDoNotReadAreLeftOut)
{
  struct TCase {
    const char16_t* Handles;
    std::vector<uint64_t> Expected;
  };
  for (const TCase& c : std::initializer_list<TCase>{{u"$1F  $2A", {0x1F, 0x2A}},
                                                     {u"#1F", {0x1F}},
                                                     {u"", {}},
                                                     {u"$1F $2G", {}},
                                                     {u"$12345678901234567", {}}}) {
    TkvParser parser;
    TkvNodeSample* element = entitiestest::FirstXMLElement(
        parser, u"<Boundary Flags=\"2\" SourceHandles=\"" + UnicodeString(c.Handles) + u"\"/>");
    ASSERT_NE(element, nullptr);
    Tkv2DBoundaryList path;
    path.FromXML(element, nullptr);
    EXPECT_EQ(path.SourceHandles(), c.Expected) << UnicodeToUtf8(c.Handles);
    EXPECT_EQ(path.GetBoundaryType(), 2);
  }

  auto doc = NewDrawing();
  TkvDXFLeader* leader = AddToModel(doc.get(), TObjectPtr<TkvDXFLeader>(new TkvDXFLeader()));
  TkvParser parser;
  TkvNodeSample* element =
      entitiestest::FirstXMLElement(parser, u"<cstLeader AnnotationHandle=\"$Q1\" AnnotationType=\"2\"/>");
  ASSERT_NE(element, nullptr);
  leader->FromXML(element, nullptr);
  EXPECT_EQ(leader->GetAnnotationHandle(), 0u);
  EXPECT_EQ(leader->GetAnnotationType(), 2);
}

// What the drawing files keep of texts (alignment, generation, extrusion), multi-line texts, wipeouts and images
// (their display values and clip boundary), TrueType text styles and dimension texts: each value comes back; a value
// at its default is not written and reads back as the default.
TEST(DimensionsXML, RecordedValuesOfTextsImagesStylesAndDimensionTextsComeBack)
{
  auto source = NewDrawing();
  TkvDXFStyle* face = source->StyleByName(u"GREEK");
  face->SetPrimaryFont(u"arial.ttf");
  face->SetFontName(u"Arial");
  face->SetFaceFlags(0xA122);  // character set 161, variable pitch, swiss family

  TObjectPtr<TkvDXFMText> note(new TkvDXFMText());
  note->SetText(u"FIRST\\PSECOND");
  note->SetHeight(2.5);
  note->SetPoint1({0, 1, 0});  // the load turns the text by it (90 degrees); the angle read unsets it
  note->SetAlign(9);
  note->SetDrawingDirection(3);
  note->SetLineSpacingStyle(2);
  note->SetLineSpacingFactor(1.5);
  note->SetHyphenation(true);
  AddToModel(source.get(), std::move(note));
  TObjectPtr<TkvDXFMText> plainNote(new TkvDXFMText());
  plainNote->SetText(u"PLAIN");
  AddToModel(source.get(), std::move(plainNote));

  TObjectPtr<TkvDXFText> label(new TkvDXFText());
  label->SetText(u"CENTRED");
  label->SetHeight(2);
  label->SetPoint({10, 0, 0});
  label->SetHAlign(1);
  label->SetVAlign(2);
  label->SetPoint1({12, 1, 0});
  label->SetBackward(true);
  label->SetExtrusion({0, 0, -1});
  AddToModel(source.get(), std::move(label));
  TObjectPtr<TkvDXFText> plainLabel(new TkvDXFText());
  plainLabel->SetText(u"LEFT");
  AddToModel(source.get(), std::move(plainLabel));

  TObjectPtr<TkvCADWipeout> cover(new TkvCADWipeout());
  cover->SetBrightness(70);
  cover->SetContrast(30);
  cover->SetFade(20);
  cover->SetClipInverted(true);
  cover->SetClippingBoundaryType(ClippingBoundaryPolygonal);
  cover->SetUseClipping(true);
  for (const TF2DPoint& p : {TF2DPoint{-0.5, -0.5}, {3.5, -0.5}, {1.5, 2.25}}) cover->AddPoint(p.X, p.Y);
  AddToModel(source.get(), std::move(cover));
  AddToModel(source.get(), TObjectPtr<TkvCADWipeout>(new TkvCADWipeout()));
  TObjectPtr<TkvDXFImageEnt> image(new TkvDXFImageEnt());
  image->SetBrightness(0);
  image->SetContrast(100);
  image->SetFade(100);
  AddToModel(source.get(), std::move(image));

  TObjectPtr<TkvDXFDimension> dimension(new TkvDXFDimension());
  dimension->SetLinDefPoint2({3, 0, 0});
  dimension->SetTextOverride(u"<> TYP");
  dimension->SetTextRotation(45);
  AddToModel(source.get(), std::move(dimension));
  AddToModel(source.get(), TObjectPtr<TkvDXFDimension>(new TkvDXFDimension()));

  const UnicodeString text = DocumentXML(source.get());
  auto target = DrawingOfXML(text);

  const auto* readFace = EntityAs<TkvDXFStyle>(target->GetSection(csStyles)->FindEntByName(u"GREEK"));
  ASSERT_NE(readFace, nullptr);
  EXPECT_EQ(readFace->GetFaceFlags(), 0xA122);
  auto* standard = EntityAs<TkvDXFStyle>(target->GetSection(csStyles)->FindEntByName(u"STANDARD"));
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->GetFaceFlags(), 0);

  const std::vector<TkvDXFMText*> notes = AllInModel<TkvDXFMText>(target.get());
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->GetAngle(), 90);
  EXPECT_EQ(notes[0]->GetPoint1(), (TFPoint{0, 1, 0}));
  EXPECT_EQ(notes[0]->GetAlign(), 9);
  EXPECT_EQ(notes[0]->GetDrawingDirection(), 3);
  EXPECT_EQ(notes[0]->GetLineSpacingStyle(), 2);
  EXPECT_EQ(notes[0]->GetLineSpacingFactor(), 1.5);
  EXPECT_TRUE(notes[0]->GetHyphenation());
  EXPECT_FALSE(IsTextPointSet(notes[1]->GetPoint1()));
  EXPECT_EQ(notes[1]->GetAlign(), 1);
  EXPECT_EQ(notes[1]->GetDrawingDirection(), 1);
  EXPECT_EQ(notes[1]->GetLineSpacingStyle(), 1);
  EXPECT_EQ(notes[1]->GetLineSpacingFactor(), 1);
  EXPECT_FALSE(notes[1]->GetHyphenation());

  std::vector<TkvDXFText*> labels;
  for (TkvDXFText* t : AllInModel<TkvDXFText>(target.get()))
    if (IsExactClass(t, TkvDXFText::StaticClass())) labels.push_back(t);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0]->GetHAlign(), 1);
  EXPECT_EQ(labels[0]->GetVAlign(), 2);
  EXPECT_EQ(labels[0]->GetPoint1(), (TFPoint{12, 1, 0}));
  EXPECT_TRUE(labels[0]->GetBackward());
  EXPECT_EQ(labels[0]->GetExtrusion(), (TFPoint{0, 0, -1}));
  EXPECT_EQ(labels[1]->GetHAlign(), 0);
  EXPECT_EQ(labels[1]->GetVAlign(), 0);
  EXPECT_FALSE(labels[1]->HasPoint1());
  EXPECT_FALSE(labels[1]->GetBackward());
  EXPECT_EQ(labels[1]->GetExtrusion(), (TFPoint{0, 0, 1}));

  // Wipeouts and the image, in model order: brightness, contrast, fade, clip mode and clip boundary.
  struct TDisplay {
    int Brightness, Contrast, Fade;
    bool Inverted;
    int BoundaryType;
    bool UseClipping;
    std::vector<TF2DPoint> ClipPoints;
    bool operator==(const TDisplay&) const = default;
  };
  const std::vector<TkvCADWipeout*> wipeouts = AllInModel<TkvCADWipeout>(target.get());
  ASSERT_EQ(wipeouts.size(), 3u);
  std::vector<TDisplay> displays;
  for (const TkvCADWipeout* w : wipeouts) {
    std::vector<TF2DPoint> points;
    for (int i = 0; i < w->ClipPointsCount(); ++i) points.push_back(w->GetClipPoint(i));
    displays.push_back({w->GetBrightness(), w->GetContrast(), w->GetFade(), w->GetClipInverted(),
                        w->GetClippingBoundaryType(), w->GetUseClipping(), points});
  }
  EXPECT_TRUE(displays == (std::vector<TDisplay>{{70, 30, 20, true, 2, true, {{-0.5, -0.5}, {3.5, -0.5}, {1.5, 2.25}}},
                                                 {50, 50, 0, false, 0, false, {}},
                                                 {0, 100, 100, false, 0, false, {}}}));
  // The boundary in drawing coordinates follows from the clip points read.
  EXPECT_EQ(wipeouts[0]->PointCount(), 3);

  const std::vector<TkvDXFDimension*> dimensions = AllInModel<TkvDXFDimension>(target.get());
  ASSERT_EQ(dimensions.size(), 2u);
  EXPECT_EQ(dimensions[0]->GetTextOverride(), u"<> TYP");
  EXPECT_EQ(dimensions[0]->GetTextRotation(), 45);
  EXPECT_EQ(dimensions[1]->GetTextOverride(), u"");
  EXPECT_EQ(dimensions[1]->GetTextRotation(), 0);

  // The values at their defaults are not written.
  TkvParser parser;
  TkvNode* root = parser.CreateRootNode(u"Root", true);
  for (TkvDXFEntity* plain :
       std::initializer_list<TkvDXFEntity*>{standard, labels[1], notes[1], wipeouts[1], dimensions[1]}) {
    const TkvNode* node = plain->ToXML(root, TkvXMLModes{});
    ASSERT_NE(node, nullptr);
    for (const char16_t* name : {u"FaceFlags", u"AttachmentPoint", u"DrawingDirection", u"LineSpacingStyle",
                                 u"LineSpacingFactor", u"Hyphenation", u"Point1", u"Brightness", u"Contrast", u"Fade",
                                 u"ClipInverted", u"ClippingBoundaryType", u"UseClipping", u"TextOverride",
                                 u"TextRotation", u"HAlign", u"VAlign"})
      EXPECT_EQ(node->GetAttributeByName(name), nullptr) << UnicodeToUtf8(plain->EntName()) << UnicodeToUtf8(name);
    for (int i = 0; i < node->GetChildNodesCount(); ++i) EXPECT_NE(node->GetChildNode(i)->GetName(), u"ClipPoints");
  }
  // (A style and a multi-line text write these two of their own.)
  const TkvNode* labelNode = labels[1]->ToXML(root, TkvXMLModes{});
  EXPECT_EQ(labelNode->GetAttributeByName(u"TextGenFlags"), nullptr);
  EXPECT_EQ(labelNode->GetAttributeByName(u"Extrusion"), nullptr);

  // Written again: the same text (but the header and the generated dimension blocks, as above).
  EXPECT_EQ(WithoutGeneratedBlocks(WithoutHeader(DocumentXML(target.get()))),
            WithoutGeneratedBlocks(WithoutHeader(text)));
}

// A display value or drawing direction outside 0 .. 255, or a flag that is no Boolean, leaves the value as it was;
// the other attributes of the element are still read.
TEST(DimensionsXML, SmallValuesOutOfRangeAreLeftOut)
{
  auto doc = NewDrawing();
  TkvCADWipeout* cover = AddToModel(doc.get(), TObjectPtr<TkvCADWipeout>(new TkvCADWipeout()));
  TkvDXFMText* note = AddToModel(doc.get(), TObjectPtr<TkvDXFMText>(new TkvDXFMText()));
  TkvParser parser;
  TkvNodeSample* element = entitiestest::FirstXMLElement(
      parser, u"<cstWipeout Brightness=\"300\" Fade=\"-1\" ClipInverted=\"maybe\" Contrast=\"7\"/>");
  ASSERT_NE(element, nullptr);
  cover->FromXML(element, nullptr);
  EXPECT_EQ(cover->GetBrightness(), 50);
  EXPECT_EQ(cover->GetFade(), 0);
  EXPECT_FALSE(cover->GetClipInverted());
  EXPECT_EQ(cover->GetContrast(), 7);

  TkvParser textParser;
  element = entitiestest::FirstXMLElement(textParser, u"<cstMText DrawingDirection=\"256\" LineSpacingStyle=\"2\"/>");
  ASSERT_NE(element, nullptr);
  note->FromXML(element, nullptr);
  EXPECT_EQ(note->GetDrawingDirection(), 1);
  EXPECT_EQ(note->GetLineSpacingStyle(), 2);
}

}  // namespace dimensions_xml_test
