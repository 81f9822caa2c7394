// What the DWG writer writes, the DWG reader reads: drawings made as DXF text, loaded, written as DWG R2000 into
// memory and read back through the DWG picture, as a DXF -> DWG conversion followed by a DWG -> DXF one does it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>

#include "DWGReadTestSupport.h"
#include "document/DXFConv.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvPolylines.h"
#include "document/kvLines.h"
#include "dwg-write/CADtoDWG.h"
#include "dxf/CADtoDXF.h"
#include "dxf/DXF.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvImages.h"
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

// The DXF picture of the text written as DWG R2000.
std::vector<uint8_t> DwgBytesOf(const std::string& ADxf)
{
  RegisterDXFReader();
  TObjectPtr<TkvCADdxfImage> dxf(new TkvCADdxfImage());
  plat::TMemoryStream source(std::vector<uint8_t>(ADxf.begin(), ADxf.end()));
  dxf->loadFromStream(source);
  TkvCADtoDWG writer(dxf.get());
  return qtest::SaveDWG(writer);
}

// The DXF picture of the text, written as DWG and loaded again through the DWG picture.
TObjectPtr<TkvDWGImage> ThroughDwg(const std::string& ADxf) { return dwgtest::LoadDwgPicture(DwgBytesOf(ADxf)); }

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

// A model space of ACount lines, texts and lightweight polylines, no two alike.
std::string ManyEntities(int ACount)
{
  DxfText d;
  d.G(0, "SECTION").G(2, "ENTITIES");
  for (int i = 0; i < ACount; ++i) {
    const std::string x = std::to_string(i), y = std::to_string(i % 97);
    if (i % 3 == 0) {
      d.G(0, "LINE").G(8, "0").G(10, x).G(20, y).G(30, "0").G(11, x + ".5").G(21, "-" + y).G(31, "0");
    } else if (i % 3 == 1) {
      d.G(0, "TEXT").G(8, "0").G(10, x).G(20, y).G(30, "0").G(40, "2.5").G(1, "text " + x);
    } else {
      d.G(0, "LWPOLYLINE").G(8, "0").G(90, "3").G(70, "0");
      for (int k = 0; k < 3; ++k) d.G(10, x + "." + std::to_string(k)).G(20, std::to_string(k * i));
    }
  }
  d.G(0, "ENDSEC").G(0, "EOF");
  return d.Text();
}

// What a read kept of each model space entity: kind, handle, box, and the text or the vertices.
std::string ModelFingerprint(const TkvDXFConverter& ADocument)
{
  const TkvDXFGroup* model = ADocument.GetLayout(0)->GetPaperSpaceBlockIfAny();
  if (!model) return "no model space";
  std::string out;
  for (int i = 0; i < model->GetCount(); ++i) {
    const TkvDXFEntity* e = model->GetEntity(i);
    const TFRect box = e->GetBox();
    out += UnicodeToUtf8(e->ClassName()) + " " + std::to_string(e->GetHandle()) + " " + std::to_string(box.Left) +
           " " + std::to_string(box.Top) + " " + std::to_string(box.Right) + " " + std::to_string(box.Bottom);
    if (const auto* text = dynamic_cast<const TkvDXFText*>(e)) out += " " + UnicodeToUtf8(text->GetText());
    if (const auto* polyline = dynamic_cast<const TkvDXFLWPolyline*>(e))
      for (int k = 0; k < polyline->GetCount(); ++k)
        out += " " + std::to_string(polyline->GetVertex(k)->GetPoint().X) + "," +
               std::to_string(polyline->GetVertex(k)->GetPoint().Y);
    out += "\n";
  }
  return out;
}

// A file that another program changes, or cuts short, once it was read whole.
class ChangingStream : public plat::TMemoryStream {
public:
  enum TChange { Changed, CutShort };
  ChangingStream(std::vector<uint8_t> ABytes, TChange AChange) : TMemoryStream(std::move(ABytes)), FChange(AChange) {}
  int64_t Read(void* ABuffer, int64_t ACount) override
  {
    const int64_t whole = Size();
    if (FReadWhole && FChange == CutShort) return 0;
    const int64_t read = TMemoryStream::Read(ABuffer, ACount);
    if (FReadWhole)
      for (int64_t i = 0; i < read; ++i) static_cast<uint8_t*>(ABuffer)[i] ^= 0x5A;
    if (ACount >= whole) FReadWhole = true;
    return read;
  }

private:
  TChange FChange;
  bool FReadWhole = false;
};

// The bytes of an R2000 file go back while its objects are read, page by page behind the record being read, and a
// page needed again is read again from the stream: the model is the one read with the whole file in memory. A file
// that changed, or was cut short, in the meantime fails the read instead of mixing two files.
TEST(DwgReadBack, TheFileGoesWhileItsObjectsAreReadAndComesBackWhenNeededAgain)
{
  const std::vector<uint8_t> bytes = DwgBytesOf(ManyEntities(3000));
  ASSERT_GT(bytes.size(), 100000u);
  // Nothing goes below its size; every record a round, the pages right behind it, of the system's size.
  const TdwgGiveBack never{int64_t(bytes.size()) + 1};
  const TdwgGiveBack always{0, 1, 0, 4096};

  dwgtest::DrawingRead whole(bytes);
  whole.Reader.SetGiveBack(never);
  ASSERT_NO_THROW(whole.Run());
  EXPECT_EQ(whole.Reader.BytesGivenBack(), 0);
  const std::string expected = ModelFingerprint(*whole.Document);
  ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 3000);

  dwgtest::DrawingRead given(bytes);
  given.Reader.SetGiveBack(always);
  ASSERT_NO_THROW(given.Run());
  EXPECT_GT(given.Reader.BytesGivenBack(), int64_t(bytes.size()) / 2);
  EXPECT_GT(given.Reader.BytesReadAgain(), 0);
  EXPECT_EQ(ModelFingerprint(*given.Document), expected);
  EXPECT_EQ(given.Reader.FLoadWarnings, whole.Reader.FLoadWarnings);
  // Nothing is loaded once the source is gone, and the object map went with it.
  EXPECT_EQ(given.Reader.FObjMap.Count(), -1);

  const struct {
    ChangingStream::TChange Change;
    const char* Message;
  } cases[] = {{ChangingStream::Changed, "changed while it was read"},
               {ChangingStream::CutShort, "could not be read again"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    TObjectPtr<TkvDWGConverter> document = TkvDXFConverter::CreateEx<TkvDWGConverter>();
    ChangingStream stream(bytes, c.Change);
    TdwgReader reader(document.get(), &stream);
    reader.FVersion = acR2000;
    reader.SetGiveBack(always);
    try {
      document->SetLoadingState(true);
      reader.ReadFile();
      document->SetLoadingState(false);
      reader.RaiseDeferredObjectError();
      ADD_FAILURE() << "the read passed";
    } catch (const EdwgError& error) {
      EXPECT_NE(UnicodeToUtf8(error.Message()).find(c.Message), std::string::npos) << UnicodeToUtf8(error.Message());
    }
  }
}

// Values other writers give, kept on every route: the line weight of a solid fill, the X-axis angle of a point, the
// line-type generation flag of a light-weight polyline, the colour of a polyface mesh's face and an image
// definition no image refers to; read from DXF, through DXF written again, and through DWG.
TEST(DwgReadBack, ValuesOfOtherWritersOnEveryRoute)
{
  DxfText d;
  d.G(0, "SECTION").G(2, "ENTITIES");
  d.G(0, "HATCH").G(8, "0").G(370, "70").G(10, "0").G(20, "0").G(30, "0").G(210, "0").G(220, "0").G(230, "1");
  d.G(2, "SOLID").G(70, "1").G(71, "0").G(91, "1").G(92, "2").G(72, "0").G(73, "1").G(93, "3");
  d.G(10, "0").G(20, "0").G(10, "10").G(20, "0").G(10, "10").G(20, "10").G(97, "0");
  d.G(75, "0").G(76, "1").G(98, "0");
  d.G(0, "POINT").G(8, "0").G(10, "1").G(20, "2").G(30, "0").G(50, "30");
  d.G(0, "LWPOLYLINE").G(8, "0").G(90, "2").G(70, "128").G(10, "0").G(20, "0").G(10, "5").G(20, "5");
  d.G(0, "POLYLINE").G(8, "0").G(62, "1").G(66, "1").G(10, "0").G(20, "0").G(30, "0").G(70, "64").G(71, "3").G(72, "1");
  for (const char* x : {"0", "1", "1"})
    d.G(0, "VERTEX").G(8, "0").G(10, x).G(20, x == std::string("1") ? "1" : "0").G(30, "0").G(70, "192");
  d.G(0, "VERTEX").G(8, "0").G(62, "3").G(10, "0").G(20, "0").G(30, "0").G(70, "128").G(71, "1").G(72, "2").G(73, "3");
  d.G(0, "SEQEND").G(8, "0");
  d.G(0, "ENDSEC").G(0, "SECTION").G(2, "OBJECTS");
  d.G(0, "DICTIONARY").G(5, "C").G(330, "0").G(100, "AcDbDictionary").G(3, "ACAD_IMAGE_DICT").G(350, "D0");
  d.G(0, "DICTIONARY").G(5, "D0").G(330, "C").G(100, "AcDbDictionary").G(3, "UNUSED").G(350, "D1");
  d.G(0, "IMAGEDEF").G(5, "D1").G(330, "D0").G(100, "AcDbRasterImageDef").G(90, "0").G(1, "unused.png");
  d.G(10, "100").G(20, "100").G(11, "0.01").G(21, "0.01").G(280, "1").G(281, "0");
  d.G(0, "ENDSEC").G(0, "EOF");

  RegisterDXFReader();
  const auto loadDxf = [](const std::string& AText) {
    TObjectPtr<TkvCADImage> picture(new TkvCADdxfImage());
    plat::TMemoryStream source(std::vector<uint8_t>(AText.begin(), AText.end()));
    picture->loadFromStream(source);
    return picture;
  };
  const auto throughDxf = [&](const std::string& AText) {
    TObjectPtr<TkvCADImage> first = loadDxf(AText);
    TkvCADtoDXF writer(first.get());
    writer.SetVersion(acR2000);
    plat::TMemoryStream written;
    writer.SaveToStream(written);
    const std::vector<uint8_t> bytes = written.Bytes();
    return loadDxf(std::string(bytes.begin(), bytes.end()));
  };
  struct Route {
    const char* Name;
    std::function<TObjectPtr<TkvCADImage>()> Load;
  };
  const Route routes[] = {
      {"DXF", [&] { return loadDxf(d.Text()); }},
      {"DXF -> DXF", [&] { return throughDxf(d.Text()); }},
      {"DXF -> DWG", [&] { return TObjectPtr<TkvCADImage>(ThroughDwg(d.Text()).release()); }},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.Name);
    TObjectPtr<TkvCADImage> picture;
    ASSERT_NO_THROW(picture = route.Load());
    TkvDXFConverter& document = *picture->GetConverter();
    const TkvDXFBlock* model = document.GetLayout(0)->GetPaperSpaceBlockIfAny();
    ASSERT_TRUE(model);
    const TkvCADCurvePolygon* fill = nullptr;
    const TkvDXFPoint* point = nullptr;
    const TkvDXFLWPolyline* lwpolyline = nullptr;
    const TkvDXFPolyline* mesh = nullptr;
    for (int i = 0; i < model->GetCount(); ++i) {
      TkvDXFEntity* e = model->GetEntity(i);
      if (!fill) fill = EntityAs<TkvCADCurvePolygon>(e);
      if (!point) point = EntityAs<TkvDXFPoint>(e);
      if (!lwpolyline) lwpolyline = EntityAs<TkvDXFLWPolyline>(e);
      if (!mesh && !EntityAs<TkvDXFLWPolyline>(e)) mesh = EntityAs<TkvDXFPolyline>(e);
    }
    ASSERT_TRUE(fill && point && lwpolyline && mesh);
    EXPECT_NEAR(fill->GetLineWeight(), 0.7, 1e-9);
    EXPECT_NEAR(point->GetXAxisAngle(), 30, 1e-9);
    EXPECT_TRUE(lwpolyline->GetIsPLinegen());
    const TkvDXFVertex* face = nullptr;
    for (int i = 0; i < mesh->VertexCount() && !face; ++i)
      if (const TkvDXFVertex* vertex = mesh->GetVertex(i); vertex && vertex->IsPolyfaceMeshVertex()) face = vertex;
    ASSERT_TRUE(face);
    EXPECT_EQ(face->GetColorCAD().Active, acIndexColor);
    EXPECT_EQ(face->GetColorCAD().Color, 3u);
    const TkvDXFGroup* definitions = document.GetSection(csImageDefs);
    ASSERT_TRUE(definitions);
    EXPECT_EQ(definitions->GetCount(), 1);
  }
}

// A double as a DXF value that reads back as the same double.
std::string Exact(double AValue)
{
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", AValue);
  return text;
}

// The differences between the values of two points, bit for bit, as texts.
void ExpectSameBits(const TFPoint& AActual, const TFPoint& AExpected, const std::string& AWhat)
{
  const auto bits = [](double A) { return std::bit_cast<uint64_t>(A); };
  EXPECT_EQ(bits(AActual.X), bits(AExpected.X)) << AWhat << " X " << Exact(AActual.X) << " / " << Exact(AExpected.X);
  EXPECT_EQ(bits(AActual.Y), bits(AExpected.Y)) << AWhat << " Y " << Exact(AActual.Y) << " / " << Exact(AExpected.Y);
  EXPECT_EQ(bits(AActual.Z), bits(AExpected.Z)) << AWhat << " Z " << Exact(AActual.Z) << " / " << Exact(AExpected.Z);
}

TEST(DwgReadBack, ValuesWrittenAgainstADefaultComeBackBitForBit)
{
  // Values that repeat their default (the value before them, 1, the X scale) up to rounding: the vertices of another
  // CAD program's polyline, (130, -30), (170, -29.99999999999975), (170, -29.724), came back as (170, -30) and
  // (170, -30.724).
  const double nearly30 = -29.99999999999975;
  const double aboveOne = std::nextafter(1.0, 2.0), aboveTwo = std::nextafter(2.0, 3.0);
  DxfText d;
  d.G(0, "SECTION").G(2, "BLOCKS").G(0, "BLOCK").G(8, "0").G(2, "B").G(70, "0").G(10, "0").G(20, "0").G(30, "0");
  d.G(0, "LINE").G(8, "0").G(10, "0").G(20, "0").G(30, "0").G(11, "1").G(21, "0").G(31, "0");
  d.G(0, "ENDBLK").G(8, "0").G(0, "ENDSEC").G(0, "SECTION").G(2, "ENTITIES");
  d.G(0, "LWPOLYLINE").G(8, "0").G(90, "6").G(70, "0");
  for (const auto& [x, y] : std::initializer_list<std::pair<double, double>>{
           {130, -30}, {170, nearly30}, {170, -29.724}, {std::nextafter(170.0, 0.0), -29.724 + 1e-12}, {1e-300, 0},
           {-1e-300, -0.0}})
    d.G(10, Exact(x)).G(20, Exact(y));
  d.G(0, "LINE").G(8, "0").G(10, "1").G(20, "2").G(30, "3").G(11, Exact(aboveOne)).G(21, Exact(2 - 1e-12));
  d.G(31, Exact(std::nextafter(3.0, 0.0)));
  d.G(0, "3DFACE").G(8, "0").G(10, "5").G(20, "5").G(30, "0").G(11, Exact(5 + 1e-15)).G(21, "5").G(31, "0");
  d.G(12, Exact(5 + 1e-15)).G(22, Exact(5 + 1e-13)).G(32, "1e-300").G(13, "5").G(23, "5").G(33, "0");
  for (const auto& [x, y, z] : std::initializer_list<std::tuple<double, double, double>>{
           {1, aboveOne, 1}, {2, aboveTwo, 2}, {aboveOne, 1, 1}, {1, 1, aboveOne}})
    d.G(0, "INSERT").G(8, "0").G(2, "B").G(10, "0").G(20, "0").G(30, "0").G(41, Exact(x)).G(42, Exact(y)).G(43, Exact(z));
  d.G(0, "POLYLINE").G(8, "0").G(66, "1").G(10, "0").G(20, "0").G(30, "0").G(70, "0");
  d.G(0, "VERTEX").G(8, "0").G(10, "0").G(20, "0").G(30, "0").G(40, "0.5").G(41, Exact(std::nextafter(0.5, 1.0)));
  d.G(0, "VERTEX").G(8, "0").G(10, "1").G(20, "0").G(30, "0");
  d.G(0, "SEQEND").G(8, "0");
  d.G(0, "ENDSEC").G(0, "EOF");

  RegisterDXFReader();
  TObjectPtr<TkvCADdxfImage> source(new TkvCADdxfImage());
  plat::TMemoryStream stream(std::vector<uint8_t>(d.Text().begin(), d.Text().end()));
  source->loadFromStream(stream);
  TObjectPtr<TkvDWGImage> back;
  ASSERT_NO_THROW(back = ThroughDwg(d.Text()));
  const TkvDXFBlock* expected = source->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
  const TkvDXFBlock* model = back->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_TRUE(expected && model);
  ASSERT_EQ(model->GetCount(), expected->GetCount());
  int compared = 0;
  for (int i = 0; i < expected->GetCount(); ++i) {
    TkvDXFEntity* e = expected->GetEntity(i);
    TkvDXFEntity* a = nullptr;
    for (int k = 0; k < model->GetCount() && !a; ++k)
      if (model->GetEntity(k)->GetHandle() == e->GetHandle()) a = model->GetEntity(k);
    ASSERT_TRUE(a) << i;
    const std::string what = std::to_string(i);
    if (const auto* line = EntityAs<TkvDXFLine>(e)) {
      ExpectSameBits(EntityAs<TkvDXFLine>(a)->GetPoint1(), line->GetPoint1(), what + " end");
      ++compared;
    } else if (const auto* face = EntityAs<TkvDXF3dFace>(e)) {
      const auto* other = EntityAs<TkvDXF3dFace>(a);
      ExpectSameBits(other->GetPoint1(), face->GetPoint1(), what + " corner 2");
      ExpectSameBits(other->GetPoint2(), face->GetPoint2(), what + " corner 3");
      ExpectSameBits(other->GetPoint3(), face->GetPoint3(), what + " corner 4");
      ++compared;
    } else if (const auto* insert = EntityAs<TkvDXFInsert>(e)) {
      ExpectSameBits(EntityAs<TkvDXFInsert>(a)->GetScale(), insert->GetScale(), what + " scale");
      ++compared;
    } else if (const auto* polyline = EntityAs<TkvDXFPolyline>(e)) {
      const auto* other = EntityAs<TkvDXFPolyline>(a);
      ASSERT_EQ(other->VertexCount(), polyline->VertexCount());
      for (int v = 0; v < polyline->VertexCount(); ++v) {
        const TkvDXFVertex* written = polyline->GetVertex(v);
        const TkvDXFVertex* read = other->GetVertex(v);
        ExpectSameBits(read->GetPoint(), written->GetPoint(), what + " vertex " + std::to_string(v));
        ExpectSameBits(TFPoint{read->GetStartWidth(), read->GetEndWidth(), 0},
                       TFPoint{written->GetStartWidth(), written->GetEndWidth(), 0}, what + " widths " + std::to_string(v));
      }
      ++compared;
    }
  }
  EXPECT_EQ(compared, 8);
}

TEST(DwgReadBack, EveryTextOfAComplexLineTypeAtItsOwnPlace)
{
  // Each line type: the texts of its text elements (a dash and a gap stand between them). The text area holds 255
  // bytes of text: a text that does not fit is cut, and the save says so.
  const std::string long1(200, 'L'), long2(100, 'M');
  struct TCase {
    const char* Name;
    std::vector<std::string> Texts;
    std::vector<std::string> Back;
  };
  const TCase cases[] = {
      {"TWO", {"AB", "CD"}, {"AB", "CD"}},
      {"SHARED", {"AB", "CD", "AB", "EFG"}, {"AB", "CD", "AB", "EFG"}},
      {"EMPTY", {"", "CD"}, {"", "CD"}},
      {"FULL", {long1, long2, "X", ""}, {long1, long2.substr(0, 255 - 201), "", ""}},
  };
  DxfText d;
  d.G(0, "SECTION").G(2, "TABLES").G(0, "TABLE").G(2, "LTYPE").G(70, std::to_string(std::size(cases) + 1));
  d.G(0, "LTYPE").G(2, "CONTINUOUS").G(70, "0").G(3, "Solid").G(72, "65").G(73, "0").G(40, "0");
  for (const TCase& c : cases) {
    d.G(0, "LTYPE").G(2, c.Name).G(70, "0").G(3, "").G(72, "65").G(73, std::to_string(2 * c.Texts.size()));
    d.G(40, std::to_string(1.5 * double(c.Texts.size())));
    for (const std::string& text : c.Texts) {
      d.G(49, "1").G(74, "0");
      d.G(49, "-0.5").G(74, "2").G(75, "0").G(46, "0.1").G(50, "0").G(44, "-0.1").G(45, "-0.05").G(9, text);
    }
  }
  d.G(0, "ENDTAB").G(0, "ENDSEC").G(0, "SECTION").G(2, "ENTITIES");
  d.G(0, "LINE").G(8, "0").G(6, "TWO").G(10, "0").G(20, "0").G(30, "0").G(11, "10").G(21, "0").G(31, "0");
  d.G(0, "ENDSEC").G(0, "EOF");

  RegisterDXFReader();
  TObjectPtr<TkvCADdxfImage> dxf(new TkvCADdxfImage());
  plat::TMemoryStream source(std::vector<uint8_t>(d.Text().begin(), d.Text().end()));
  dxf->loadFromStream(source);
  TkvCADtoDWG writer(dxf.get());
  const std::vector<uint8_t> bytes = qtest::SaveDWG(writer);
  std::vector<std::string> warnings;
  for (const UnicodeString& w : writer.Warnings()) warnings.push_back(UnicodeToUtf8(w));
  const TkvDXFEntity* full = dxf->GetConverter()->GetSection(csLTypes)->FindEntByName(u"FULL");
  ASSERT_TRUE(full);
  EXPECT_EQ(warnings, std::vector<std::string>{"LTYPE " + UnicodeToUtf8(IntToHex(full->GetHandle(), 1)) +
                                               ": a text longer than the target holds was cut to fit"});
  TObjectPtr<TkvDWGImage> back = dwgtest::LoadDwgPicture(bytes);
  const TkvDXFGroup* types = back->GetConverter()->GetSection(csLTypes);
  ASSERT_TRUE(types);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TkvDXFEntity* type = types->FindEntByName(Utf8ToUnicode(c.Name));
    ASSERT_TRUE(type);
    const TkvLines* lines = type->GetLines();
    ASSERT_EQ(lines->ElementsCount(), int(2 * c.Texts.size()));
    std::vector<std::string> texts;
    for (int i = 1; i < lines->ElementsCount(); i += 2) {
      EXPECT_EQ(lines->GetElement(i)->ComplexType & 2, 2);
      texts.push_back(UnicodeToUtf8(lines->GetElement(i)->Text));
    }
    EXPECT_EQ(texts, c.Back);
  }
}

TEST(DwgReadBack, ADrawingOfDamagedStructureWithoutStandardRecordsGoesThroughDwg)
{
  // No tables, a HEADER without its ENDSEC, an R12 model-space block without its ENDBLK, a block among the entities:
  // it converted to DXF but not to DWG ("Cannot find block 0"). Through DWG it keeps its blocks and entities, gets
  // the records every drawing holds, and the save says what the load found and nothing else.
  const auto block = [](DxfText& AText, const std::string& AName, bool AEnd) {
    AText.G(0, "BLOCK").G(8, "0").G(2, AName).G(70, "0").G(10, "0").G(20, "0").G(30, "0").G(3, AName);
    if (AName != "$MODEL_SPACE") AText.G(0, "CIRCLE").G(8, "0").G(10, "0").G(20, "0").G(30, "0").G(40, "1");
    if (AEnd) AText.G(0, "ENDBLK").G(8, "0");
  };
  DxfText d;
  d.G(0, "SECTION").G(2, "HEADER").G(9, "$ACADVER").G(1, "AC1009").G(9, "$INSBASE").G(10, "0").G(20, "0").G(30, "0");
  d.G(0, "SECTION").G(2, "BLOCKS");
  block(d, "$MODEL_SPACE", false);
  block(d, "B1", true);
  d.G(0, "ENDSEC").G(0, "SECTION").G(2, "ENTITIES");
  d.G(0, "INSERT").G(8, "WALLS").G(2, "B1").G(10, "5").G(20, "5").G(30, "0");
  block(d, "B2", true);
  d.G(0, "INSERT").G(8, "0").G(2, "B2").G(10, "7").G(20, "5").G(30, "0");
  d.G(0, "LINE").G(8, "0").G(10, "0").G(20, "0").G(30, "0").G(11, "10").G(21, "10").G(31, "0");
  d.G(0, "ENDSEC").G(0, "EOF");

  RegisterDXFReader();
  TObjectPtr<TkvCADdxfImage> dxf(new TkvCADdxfImage());
  plat::TMemoryStream source(std::vector<uint8_t>(d.Text().begin(), d.Text().end()));
  dxf->loadFromStream(source);
  EXPECT_EQ(dwgtest::WarningsOf(*dxf),
            (std::vector<std::string>{
                "the HEADER section has no ENDSEC: it ends where the SECTION on line 18 begins",
                "the block '$MODEL_SPACE' has no ENDBLK: it ends where the BLOCK on line 38 begins",
                "the BLOCK on line 88 stands in the ENTITIES section: it was read as a block"}));
  TkvCADtoDWG writer(dxf.get());
  std::vector<uint8_t> bytes;
  ASSERT_NO_THROW(bytes = qtest::SaveDWG(writer));
  EXPECT_EQ(writer.Warnings(), std::vector<UnicodeString>{});
  TObjectPtr<TkvDWGImage> back = dwgtest::LoadDwgPicture(bytes);
  const TkvDXFConverter& document = *back->GetConverter();
  const auto names = [&](TConvSection ASection) {
    std::vector<std::string> out;
    const TkvDXFGroup* table = document.GetSection(ASection);
    for (int i = 0; table && i < table->GetCount(); ++i) out.push_back(UnicodeToUtf8(UpperCase(table->GetEntity(i)->GetName())));
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(csLayers), (std::vector<std::string>{"0", "WALLS"}));
  EXPECT_EQ(names(csLTypes), (std::vector<std::string>{"BYBLOCK", "BYLAYER", "CONTINUOUS"}));
  EXPECT_EQ(names(csStyles), std::vector<std::string>{"STANDARD"});
  EXPECT_EQ(names(csDimStyles), std::vector<std::string>{"STANDARD"});
  for (const char16_t* name : {u"B1", u"B2"}) {
    const TkvDXFEntity* b = document.BlockByName(name);
    ASSERT_TRUE(b) << UnicodeToUtf8(name);
    ASSERT_EQ(b->GetCount(), 1);
  }
  const TkvDXFBlock* model = document.GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_TRUE(model);
  std::vector<std::string> kinds;
  for (int i = 0; i < model->GetCount(); ++i) {
    const auto* insert = EntityAs<TkvDXFInsert>(model->GetEntity(i));
    kinds.push_back(insert ? "INSERT " + UnicodeToUtf8(insert->GetBlock() ? insert->GetBlock()->GetName() : u"?")
                           : std::string(EntityAs<TkvDXFLine>(model->GetEntity(i)) ? "LINE" : "?"));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"INSERT B1", "INSERT B2", "LINE"}));
}

}  // namespace dwg_read_back_test
