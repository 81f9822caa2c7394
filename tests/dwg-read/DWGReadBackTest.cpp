// What the DWG writer writes, the DWG reader reads: drawings made as DXF text, loaded, written as DWG R2000 into
// memory and read back through the DWG picture, as a DXF -> DWG conversion followed by a DWG -> DXF one does it.
#include <gtest/gtest.h>

#include <string>

#include "DWGReadTestSupport.h"
#include "document/DXFConv.h"
#include "dwg-write/CADtoDWG.h"
#include "dxf/DXF.h"
#include "foundation/kvFunctionText.h"
#include "support/DWGWriterProbe.h"
#include "text/MText.h"

namespace dwg_read_back_test {

// DXF groups, one code and one value a line each.
class DxfText {
public:
  DxfText& G(int ACode, const std::string& AValue)
  {
    FText += std::to_string(ACode) + "\n" + AValue + "\n";
    return *this;
  }
  const std::string& Text() const { return FText; }

private:
  std::string FText;
};

// The DXF picture of the text, written as DWG and loaded again through the DWG picture.
TObjectPtr<TkvDWGImage> ThroughDwg(const std::string& ADxf)
{
  RegisterDXFReader();
  TObjectPtr<TkvCADdxfImage> dxf(new TkvCADdxfImage());
  plat::TMemoryStream source(std::vector<uint8_t>(ADxf.begin(), ADxf.end()));
  dxf->loadFromStream(source);
  std::vector<uint8_t> bytes;
  {
    TkvCADtoDWG writer(dxf.get());
    bytes = qtest::SaveDWG(writer);
  }
  return dwgtest::LoadDwgPicture(bytes);
}

// A drawing whose model space inserts block B0, B0 inserting B1 and so on down to B(ADepth - 1), which holds a line.
std::string NestedBlocks(int ADepth)
{
  DxfText d;
  d.G(0, "SECTION").G(2, "BLOCKS");
  for (int i = 0; i < ADepth; ++i) {
    d.G(0, "BLOCK").G(8, "0").G(2, "B" + std::to_string(i)).G(70, "0").G(10, "0").G(20, "0").G(30, "0");
    if (i + 1 < ADepth)
      d.G(0, "INSERT").G(8, "0").G(2, "B" + std::to_string(i + 1)).G(10, "1").G(20, "0").G(30, "0");
    else
      d.G(0, "LINE").G(8, "0").G(10, "0").G(20, "0").G(30, "0").G(11, "1").G(21, "1").G(31, "0");
    d.G(0, "ENDBLK").G(8, "0");
  }
  d.G(0, "ENDSEC").G(0, "SECTION").G(2, "ENTITIES");
  d.G(0, "INSERT").G(8, "0").G(2, "B0").G(10, "0").G(20, "0").G(30, "0");
  d.G(0, "ENDSEC").G(0, "EOF");
  return d.Text();
}

TEST(DwgReadBack, BlocksNestedAsDeepAsTheDxfReaderTakesThem)
{
  for (const int depth : {200, 10000}) {
    SCOPED_TRACE(depth);
    TObjectPtr<TkvDWGImage> picture;
    try {
      picture = ThroughDwg(NestedBlocks(depth));
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
    const TkvDXFConverter& document = *picture->GetConverter();
    // Every block holds what it held: the insert of the next one, the last one its line.
    for (int i = 0; i < depth; ++i) {
      const TkvDXFBlock* block = document.BlockByName(u"B" + IntToStr(i));
      ASSERT_TRUE(block) << i;
      ASSERT_EQ(block->GetCount(), 1) << i;
      if (i + 1 < depth) {
        const auto* insert = dynamic_cast<const TkvDXFInsert*>(block->GetEntity(0));
        ASSERT_TRUE(insert) << i;
        EXPECT_EQ(insert->GetBlock(), document.BlockByName(u"B" + IntToStr(i + 1))) << i;
      } else {
        EXPECT_TRUE(dynamic_cast<const TkvDXFLine*>(block->GetEntity(0)));
      }
    }
  }
}

TEST(DwgReadBack, MultiLineTextOf40000Characters)
{
  std::string text(40000, 'x');
  text.back() = 'y';
  DxfText d;
  d.G(0, "SECTION").G(2, "ENTITIES");
  d.G(0, "MTEXT").G(8, "0").G(10, "0").G(20, "0").G(30, "0").G(40, "2.5").G(41, "100");
  // DXF holds a long text as pieces of 250 characters (code 3) and the last one (code 1).
  size_t at = 0;
  for (; text.size() - at > 250; at += 250) d.G(3, text.substr(at, 250));
  d.G(1, text.substr(at));
  d.G(0, "ENDSEC").G(0, "EOF");
  TObjectPtr<TkvDWGImage> picture = ThroughDwg(d.Text());
  const TkvDXFGroup* model = picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_TRUE(model);
  ASSERT_EQ(model->GetCount(), 1);
  const auto* mtext = dynamic_cast<const TkvDXFMText*>(model->GetEntity(0));
  ASSERT_TRUE(mtext);
  EXPECT_EQ(mtext->GetText(), Utf8ToUnicode(text));
}

}  // namespace dwg_read_back_test
