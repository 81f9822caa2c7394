// Wipeouts, image definitions and images through the document's XML, and the "Calc" element of images.
#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "document/DXFConvGroups.h"
#include "foundation/kvFunctionGeometry.h"

namespace image_xml_test {

// A result collector that keeps the messages of its errors.
class TImgXMLResult : public IkvResultNode {
public:
  TImgXMLResult() : Root(new TkvNode())
  {
    Root->SetFullName(u"Result");
    Updates = Root->AddChildNV(u"Updates", UnicodeString());
    Errors = Root->AddChildNV(u"Errors", UnicodeString());
  }
  TkvNode* GetResultNode() override { return Root.get(); }
  TkvNode* GetUpdateNode() override { return Updates; }
  TkvNode* GetErrorNode() override { return Errors; }
  std::vector<UnicodeString> Messages() const
  {
    std::vector<UnicodeString> out;
    for (int i = 0; i < Errors->GetChildNodesCount(); ++i)
      out.push_back(Errors->GetChildNode(i)->GetAttributeByName(u"Message")->ValueAsStr());
    return out;
  }

  TObjectPtr<TkvNode> Root;
  TkvNode* Updates;
  TkvNode* Errors;
};

template <class T>
std::vector<T*> ImgModelEntities(TkvDXFConverter* ADoc)
{
  std::vector<T*> found;
  const TkvDXFEntity* model = ADoc->GetSection(csEntities);
  for (int i = 0; i < model->GetCount(); ++i)
    if (IsExactClass(model->GetEntity(i), T::StaticClass())) found.push_back(static_cast<T*>(model->GetEntity(i)));
  return found;
}

// Reads an XML text into the document: a whole document written by the document (its element is the root's first
// child), or entities under any root element (they go into model space). Answers the messages of the read.
std::vector<UnicodeString> ImgReadXML(TkvDXFConverter* ADoc, const UnicodeString& AText, bool AWholeDocument)
{
  TkvParser parser;
  TkvNodeSample* root = entitiestest::FirstXMLElement(parser, AText);
  EXPECT_NE(root, nullptr);
  if (!root) return {};
  TImgXMLResult result;
  EXPECT_EQ(ADoc->FromXML(AWholeDocument ? root->GetChildNode(0) : root, &result), 0);
  return result.Messages();
}

// A definition with its picture, two images of it and a wipeout go through the document's XML into another
// document: the definition comes back in IMAGEDEFS, the images find it (after the load pass, since the OBJECTS
// section comes after the entities) and keep their placement.
TEST(ImageXML, DefinitionsImagesAndWipeoutsThroughTheDocument)
{
  qtest::TempDir folder;
  imagetest::ImgWritePng(folder / "site.png", 40, 30);
  auto source = imagetest::ImgDrawingFiledAs(folder / "plan.dxf");
  TkvDXFImageDef* definition = imagetest::ImgAddDefinition(source.get(), u"site", u"C:\\Survey\\site.png");
  ASSERT_EQ(definition->GetSize(), (TFPoint{40, 30, 0}));
  TkvDXFImageEnt* image = imagetest::ImgAddImage(source.get(), definition, {10, 20, 0});
  image->SetUVector({0.5, 0, 0});
  image->SetVVector({0, 0.5, 0});
  image->SetTransparency(true);
  image->SetTransparentColor(0x00FF00);
  source->Loads(image);
  TObjectPtr<TkvCADWipeout> cover(new TkvCADWipeout());
  cover->SetPoint({1, 2, 0});
  cover->SetUVector({2, 0, 0});
  cover->SetVVector({0, 3, 0});
  cover->SetSize({4, 5, 1});
  entitiestest::AddToModel(source.get(), std::move(cover));
  // The model layout loads again, as it does after a read, so that the header's extents take the entities in.
  source->Loads(source->GetLayout(0));

  const UnicodeString text = entitiestest::DocumentXML(source.get());
  for (const char16_t* name : {u"cstImageEnt", u"cstImageDef", u"cstWipeout", u"ImageDef=", u"TransparentColor="})
    EXPECT_NE(text.find(name), UnicodeString::npos) << UnicodeToUtf8(name);

  auto target = imagetest::ImgDrawingFiledAs(folder / "copy.dxf");
  const std::vector<UnicodeString> messages = ImgReadXML(target.get(), text, true);
  // Width and height are written for readers of the form and follow from the vectors and the size (as the length
  // and angle of the standard arrow block's line do).
  for (const UnicodeString& m : messages)
    EXPECT_TRUE(m == u"Unsupported Attribute Width" || m == u"Unsupported Attribute Height" ||
                m == u"Unsupported Attribute Length" || m == u"Unsupported Attribute Angle")
        << UnicodeToUtf8(m);
  LoadConverterEntities(target.get());

  auto* readDefinition = EntityAs<TkvDXFImageDef>(target->GetSection(csImageDefs)->FindEntByName(u"site"));
  ASSERT_NE(readDefinition, nullptr);
  EXPECT_EQ(readDefinition->GetFileName(), u"C:\\Survey\\site.png");
  EXPECT_EQ(readDefinition->GetSize(), (TFPoint{40, 30, 0}));

  const auto images = ImgModelEntities<TkvDXFImageEnt>(target.get());
  ASSERT_EQ(images.size(), 1u);
  const TkvDXFImageEnt* read = images[0];
  EXPECT_EQ(read->ImageDef(), readDefinition);
  EXPECT_EQ(read->GetPicture(), readDefinition->GetPicture());
  EXPECT_TRUE(read->GetTransparency());
  EXPECT_EQ(read->GetTransparentColor(), 0x00FF00u);
  EXPECT_EQ(read->GetPoint(), (TFPoint{10, 20, 0}));
  EXPECT_EQ(read->GetUVector(), (TFPoint{0.5, 0, 0}));
  EXPECT_EQ(read->GetSize(), image->GetSize());
  qtest::ExpectNear(read->GetPoint3(), {30, 35, 0});

  const auto wipeouts = ImgModelEntities<TkvCADWipeout>(target.get());
  ASSERT_EQ(wipeouts.size(), 1u);
  EXPECT_EQ(wipeouts[0]->GetVVector(), (TFPoint{0, 3, 0}));
  EXPECT_EQ(wipeouts[0]->GetSize(), (TFPoint{4, 5, 1}));
  EXPECT_DOUBLE_EQ(wipeouts[0]->GetWidth(), 8);

  // Written again: the same text.
  EXPECT_EQ(UnicodeToUtf8(entitiestest::DocumentXML(target.get())), UnicodeToUtf8(text));
}

// "Calc" places an image by its corners (mode 0) or by width, height and angle (mode 1); without what a mode needs,
// the vectors stay.
TEST(ImageXML, CalcPlacesTheImage)
{
  const struct {
    const char* Calc;
    TFPoint U, V;
  } cases[] = {
      {R"(<Calc Mode="0" Point1="110,20,0" Point2="100,70,0"/>)", {0.25, 0, 0}, {0, 0.25, 0}},
      {R"(<Calc Mode="0" Point1="100,60,0" Point2="60,20,0"/>)", {0, 1, 0}, {-0.2, 0, 0}},
      {R"(<Calc Mode="1" Width="80" Height="100"/>)", {2, 0, 0}, {0, 0.5, 0}},
      {R"(<Calc Mode="1" Width="80" Height="100" Angle="90"/>)", {0, 2, 0}, {-0.5, 0, 0}},
      {R"(<Calc Mode="0" Point1="110,20,0"/>)", {3, 0, 0}, {0, 3, 0}},
      {R"(<Calc Mode="1" Width="80"/>)", {3, 0, 0}, {0, 3, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Calc);
    auto doc = entitiestest::NewDrawing();
    const std::string text = std::string(R"(<Drawing><cstImageEnt Point="100,20,0" Size="40,200,0" )") +
                             R"(UVector="3,0,0" VVector="0,3,0">)" + c.Calc + "</cstImageEnt></Drawing>";
    EXPECT_TRUE(ImgReadXML(doc.get(), Utf8ToUnicode(text), false).empty());
    const auto images = ImgModelEntities<TkvDXFImageEnt>(doc.get());
    ASSERT_EQ(images.size(), 1u);
    qtest::ExpectNear(images[0]->GetUVector(), c.U);
    qtest::ExpectNear(images[0]->GetVVector(), c.V);
  }
}

// "FileName" gives an image a picture of its own and its size; a definition handle that names nothing stays for a
// later load pass.
TEST(ImageXML, FileNameAndUnknownDefinitions)
{
  qtest::TempDir folder;
  imagetest::ImgWritePng(folder / "logo.png", 12, 9);
  auto doc = imagetest::ImgDrawingFiledAs(folder / "plan.dxf");
  const std::string text = R"(<Drawing><cstImageEnt Point="0,0,0" FileName="C:\art\LOGO.png"/>)"
                           R"(<cstImageEnt Point="5,5,0" Size="6,7,0" ImageDef="$7A7"/></Drawing>)";
  EXPECT_TRUE(ImgReadXML(doc.get(), Utf8ToUnicode(text), false).empty());
  const auto images = ImgModelEntities<TkvDXFImageEnt>(doc.get());
  ASSERT_EQ(images.size(), 2u);
  EXPECT_TRUE(images[0]->OwnsPicture());
  EXPECT_EQ(images[0]->GetSize(), (TFPoint{12, 9, 0}));
  EXPECT_EQ(images[1]->GetImageDef(), nullptr);
  EXPECT_EQ(images[1]->GetSize(), (TFPoint{6, 7, 0}));
  // The handle is kept and written again.
  TkvParser parser;
  TkvNode* node = images[1]->ToXML(parser.CreateRootNode(u"Root", false), TkvXMLModes{});
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->GetAttributeByName(u"ImageDef"), nullptr);
  EXPECT_EQ(node->GetAttributeByName(u"ImageDef")->ValueAsHandle(), 0x7A7u);
}

}  // namespace image_xml_test
