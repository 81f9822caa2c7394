// The DWG picture: the version identifiers and the reader each one gets, empty and short streams, an object failure
// raised once the read is over, the stop request, preview-only loads, and the registration of the picture class.
#include <cstring>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DWGReadTestSupport.h"
#include "Dwg12TestSupport.h"
#include "document/DXFConvModule.h"
#include "dwg-read/DWGContainer.h"
#include "platform/gfx/BmpIO.h"
#include "platform/gfx/GraphicRegistry.h"
#include "platform/gfx/RasterCanvas.h"
#include "support/DWGContainerWriter.h"
#include "support/TestSupport.h"

namespace dwg_image_test {

using qtest::DWGDrawingBuilder;

// Six identifier bytes and enough of a file behind them that only the identifier decides.
std::vector<uint8_t> IdentifiedBytes(const std::string& AId)
{
  std::vector<uint8_t> bytes(AId.begin(), AId.end());
  bytes.resize(200, 0);
  return bytes;
}

// The reader of R12 and older files of the tests: records that it was made and reads nothing.
struct OldReaderProbe : TdwgReader {
  using TdwgReader::TdwgReader;
  static inline int Made = 0;
  void ReadFileSections() override {}
  void BuildDrawing() override {}
  static std::unique_ptr<TdwgReader> Make(TkvDXFConverter* AConverter, plat::TStream* AStream)
  {
    ++Made;
    return std::make_unique<OldReaderProbe>(AConverter, AStream);
  }
};

TEST(DwgPicture, IdentifiersChooseTheirReaderOrAreRefused)
{
  struct Row {
    const char* Id;
    int Kind;             // the reader kind, -1 when refused
    const char* Message;  // the refusal
  };
  const Row rows[] = {
      {"AC1012", drkR13, ""},
      {"AC1015", drkR13, ""},
      {"AC1027", drkR13, ""},
      {"AC1009", drkR12, ""},
      {"AC1006", drkR11, ""},
      {"AC2.10", drkR11, ""},
      {"AC1032", -1, "Unsupported new DWG version ID: \"AC1032\" (an R2018 or later file; save it as R2013 or older)"},
      {"AC1040", -1, "Unsupported new DWG version ID: \"AC1040\" (an R2018 or later file; save it as R2013 or older)"},
      {"AC1005", -1, "Unsupported new DWG version ID: \"AC1005\""},
      {"AC1000", -1, "Unsupported old DWG version ID: \"AC1000\""},
      {"AC2.30", -1, "Unsupported old DWG version ID: \"AC2.30\""},
      {"AC1.40", -1, "Unsupported old DWG version ID: \"AC1.40\" (an R1.4 file; save it as R2.10 or later, up to R2013)"},
      {"AC1.50", -1, "Unsupported old DWG version ID: \"AC1.50\" (an R2.05 file; save it as R2.10 or later, up to R2013)"},
      {"AC1.2\0", -1, "Unsupported old DWG version ID: \"AC1.2^@\" (an R1.2 file; save it as R2.10 or later, up to R2013)"},
      {"AC1.45", -1, "Unsupported old DWG version ID: \"AC1.45\""},
  };
  TObjectPtr<TkvDWGConverter> document = TkvDXFConverter::CreateEx<TkvDWGConverter>();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Id);
    TkvDWGVersion version = acR2000;
    const std::string message =
        dwgtest::MessageOf<EdwgError>([&] { document->CheckVersion(AnsiString(row.Id, 6), version); });
    EXPECT_EQ(message, row.Message);
    if (row.Kind >= 0) {
      EXPECT_EQ(DwgReaderKindOfVersion(version), row.Kind);
    } else {
      // The picture refuses with the same message before it reads anything else.
      EXPECT_EQ(dwgtest::MessageOf<EdwgError>([&] { dwgtest::LoadDwgPicture(IdentifiedBytes(row.Id)); }), row.Message);
    }
  }
}

TEST(DwgPicture, OlderReleasesGoToTheirRegisteredReader)
{
  // Without a reader of its own an R12-and-older file is refused as old (the start-up's readers are set aside).
  const TdwgOldReaderFactory saved11 = DwgOldReaderFactory(drkR11), saved12 = DwgOldReaderFactory(drkR12);
  SetDwgOldReaderFactory(drkR11, nullptr);
  SetDwgOldReaderFactory(drkR12, nullptr);
  EXPECT_EQ(dwgtest::MessageOf<EdwgError>([] { dwgtest::LoadDwgPicture(IdentifiedBytes("AC2.10")); }),
            "Unsupported old DWG version ID: \"AC2.10\"");
  SetDwgOldReaderFactory(drkR11, OldReaderProbe::Make);
  OldReaderProbe::Made = 0;
  EXPECT_NO_THROW(dwgtest::LoadDwgPicture(IdentifiedBytes("AC2.10")));
  EXPECT_EQ(OldReaderProbe::Made, 1);
  // AC1009 has a reader kind of its own, not registered here.
  EXPECT_THROW(dwgtest::LoadDwgPicture(IdentifiedBytes("AC1009")), EdwgError);
  EXPECT_EQ(OldReaderProbe::Made, 1);
  SetDwgOldReaderFactory(drkR11, saved11);
  SetDwgOldReaderFactory(drkR12, saved12);
}

TEST(DwgPicture, EmptyAndShortStreamsAreRefused)
{
  EXPECT_EQ(dwgtest::MessageOf<EdwgError>([] { dwgtest::LoadDwgPicture({}); }),
            "The file is empty: it holds no DWG data");
  for (size_t n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    const std::string id = "AC1015";
    const std::vector<uint8_t> bytes(id.begin(), id.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(dwgtest::MessageOf<EdwgError>([&] { dwgtest::LoadDwgPicture(bytes); }),
              "The file holds " + std::to_string(n) + (n == 1 ? " byte" : " bytes") +
                  ", too few for DWG data (at least 6)");
  }
}

// A drawing with a layer whose record ends before its fields and fails its CRC check (handle 0x1F4), listed before
// another layer.
std::vector<uint8_t> DrawingWithFailingLayer(TkvDWGVersion AVersion)
{
  DWGDrawingBuilder drawing(AVersion);
  qtest::DWGLayerRecord good;
  good.Name = u"AFTER";
  drawing.Layers.push_back({0x1F4, {}});
  drawing.Layers.push_back({0x1F5, good});
  qtest::DWGRecordWriter broken(AVersion, 51, 0x1F4);
  broken.ObjectCommon();
  broken.TV(u"BROKEN");
  // Its CRC fails too: a damaged record, not one the reader could leave out.
  std::vector<uint8_t> record = broken.Record();
  record.back() ^= 0xFF;
  drawing.Replace(0x1F4, record);
  return drawing.Build();
}

TEST(DwgPicture, AnObjectFailureIsRaisedWhenTheReadIsOver)
{
  for (const TkvDWGVersion version : {acR14, acR2000}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    const std::vector<uint8_t> bytes = DrawingWithFailingLayer(version);
    TObjectPtr<TkvDWGImage> picture(new TkvDWGImage());
    plat::TMemoryStream stream(bytes);
    const std::string message = dwgtest::MessageOf<EdwgError>([&] { picture->loadFromStream(stream); });
    EXPECT_THAT(message, testing::StartsWith("The LAYER with handle 1F4 could not be read (its record begins at byte "));
    EXPECT_THAT(message, testing::EndsWith(" of the file): Unexpected end of DWG data."));
    // The steps after the read did not run: the picture has no extents.
    EXPECT_EQ(picture->GetExtentsRect().Left, BadRectSentinel.Left);
    EXPECT_NE(picture->GetConverter()->GetStatus(), stLoading);

    // The read went on as far as its loops go, and stopped there: the layer after the failing one was not loaded.
    dwgtest::DrawingRead read(bytes);
    EXPECT_THROW(read.Run(), EdwgError);
    EXPECT_EQ(read.Reader.ExceptionEntityHandle(), 0x1F4u);
    const TkvDXFGroup* layers = read.Document->GetSection(csLayers);
    ASSERT_TRUE(layers);
    EXPECT_FALSE(layers->FindEntByName(u"AFTER"));
    EXPECT_TRUE(layers->FindEntByName(u"0"));
  }
}

namespace {

// A drawing of the sections the builder makes, in the paged (R2004) or the R2007 container.
std::vector<uint8_t> SectionsFile(TkvDWGVersion AVersion)
{
  return dwgtest::ContainerFileOf(AVersion, DWGDrawingBuilder(AVersion).BuildSections(6));
}

// An R12 drawing with one line.
std::vector<uint8_t> R12File()
{
  qtest::DWG12Writer w = dwg12test::Dwg12Basic();
  w.Entities.push_back(qtest::DWG12Line(1, 2, 3, 4));
  const std::string bytes = w.Build();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

// A file cut short after its whole header says so: where the file ends and how far its header places data, after
// the header's message when the read fails, as a load warning when it could leave the missing end out. A whole file
// of each release loads without a warning.
TEST(DwgPicture, AFileCutShortSaysSo)
{
  RegisterDWGReader();
  struct Case {
    const char* Name;
    std::vector<uint8_t> File;
    size_t Header;  // the bytes of the header that stays whole
  };
  const Case cases[] = {
      {"R12", R12File(), 0x180},
      {"R14", DWGDrawingBuilder(acR14).Build(), 25 + 9 * 5},
      {"R2000", DWGDrawingBuilder(acR2000).Build(), 25 + 9 * 6},
      {"R2004", SectionsFile(acR2004), 0x100},
      {"R2007", SectionsFile(acR2007), 0x480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvDWGImage> whole;
    ASSERT_NO_THROW(whole = dwgtest::LoadDwgPicture(c.File));
    EXPECT_THAT(dwgtest::BesidesUnknownHeaderPlaces(dwgtest::WarningsOf(*whole)), testing::IsEmpty());
    for (const size_t cut : {c.Header + 1, (c.Header + c.File.size()) / 2}) {
      SCOPED_TRACE(cut);
      const std::vector<uint8_t> bytes(c.File.begin(), c.File.begin() + static_cast<ptrdiff_t>(cut));
      const std::string reason =
          "the file ends after " + std::to_string(cut) + " bytes, but its header places data up to byte ";
      try {
        TObjectPtr<TkvDWGImage> picture = dwgtest::LoadDwgPicture(bytes);
        ASSERT_FALSE(picture->LoadWarnings().empty());
        EXPECT_THAT(UnicodeToUtf8(picture->LoadWarnings().back()), testing::StartsWith(reason));
      } catch (const Exception& e) {
        // The reader's own message ("DWG file header is corrupted", the stream's "Stream read error" of R12), then
        // the reason.
        EXPECT_THAT(e.what(), testing::HasSubstr(": " + reason));
        EXPECT_THAT(e.what(), testing::EndsWith("; the file is probably cut short"));
      }
    }
  }
}

// The drawing's bytes are let go once every object is read, unless pictures keep a copy of their source: the picture
// then saves nothing. With the copy kept it saves what it read (the file, or the flattened sections of a paged one).
// The drawing is the same either way.
TEST(DwgPicture, TheSourceIsKeptOnlyWhenPicturesKeepACopy)
{
  RegisterDWGReader();
  struct Case {
    const char* Name;
    std::vector<uint8_t> File;
    bool SavesTheFile;
  };
  const Case cases[] = {
      {"R12", R12File(), true},
      {"R2000", DWGDrawingBuilder(acR2000).Build(), true},
      {"R2004", SectionsFile(acR2004), false},
      {"R2007", SectionsFile(acR2007), false},
  };
  const bool keep = LibrarySettings().KeepSourceCopy;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    int entities[2] = {-1, -1};  // layers x 1000 + model entities
    for (const bool keepCopy : {false, true}) {
      LibrarySettings().KeepSourceCopy = keepCopy;
      TObjectPtr<TkvDWGImage> picture;
      ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(c.File));
      LibrarySettings().KeepSourceCopy = keep;
      EXPECT_EQ(picture->GetConverter()->GetSource() != nullptr, keepCopy);
      plat::TMemoryStream saved;
      picture->saveToStream(saved);
      if (!keepCopy)
        EXPECT_EQ(saved.Size(), 0);
      else if (c.SavesTheFile)
        EXPECT_EQ(std::vector<uint8_t>(saved.Memory(), saved.Memory() + saved.Size()), c.File);
      else
        EXPECT_GT(saved.Size(), 0);
      // What the drawing holds: its layers and the model's entities.
      const TkvDXFConverter* document = picture->GetConverter();
      const TkvDXFGroup* layers = document->GetSection(csLayers);
      const TkvDXFGroup* model = document->GetLayout(0) ? document->GetLayout(0)->GetPaperSpaceBlockIfAny() : nullptr;
      entities[keepCopy] = (layers ? layers->GetCount() : 0) * 1000 + (model ? model->GetCount() : 0);
    }
    EXPECT_EQ(entities[0], entities[1]);
    EXPECT_GT(entities[0], 0);
  }
}

TEST(DwgPicture, StopLoadingEndsTheReadQuietly)
{
  DWGDrawingBuilder drawing(acR2000);
  for (int i = 0; i < 40; ++i) {
    qtest::DWGLayerRecord layer;
    layer.Name = u"L" + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(1, char16_t(u'0' + i / 26));
    drawing.Layers.push_back({0x100 + uint64_t(i), layer});
  }
  const std::vector<uint8_t> bytes = drawing.Build();
  dwgtest::DrawingRead full(bytes);
  full.Run();
  const int all = full.Document->GetCount(csLayers);
  EXPECT_EQ(all, 41);

  dwgtest::DrawingRead stopped(bytes);
  int reads = 0;
  stopped.Reader.FOnProgress = [&](int AStage, int, int) {
    if (AStage == 1 && ++reads == 12) stopped.Document->StopLoading();
  };
  EXPECT_NO_THROW(stopped.Run());
  EXPECT_LT(stopped.Document->GetCount(csLayers), all);
}

// --- Preview ---------------------------------------------------------------------------------------------------

// A 3 x 2 bitmap of 8 bits per pixel with a colour table, as a device-independent bitmap without its file header and
// with an image-size field of 0.
std::vector<uint8_t> PreviewDib()
{
  gfx::Dib dib;
  dib.width = 3;
  dib.height = 2;
  dib.bitCount = 8;
  dib.colors.assign(256, 0);
  dib.colors[1] = 0x0000FF;  // red (0x00BBGGRR)
  dib.colors[2] = 0x00FF00;
  dib.rows.assign(dib.rowSize() * 2, 0);
  dib.rows[0] = 1;                // bottom row, first pixel: red
  dib.rows[dib.rowSize()] = 2;    // top row, first pixel: green
  plat::TMemoryStream out;
  gfx::WriteBmp(dib, out);
  std::vector<uint8_t> bytes(out.Bytes().begin() + 14, out.Bytes().end());
  std::memset(bytes.data() + 20, 0, 4);  // biSizeImage
  return bytes;
}

// A preview area with the entries given as (code, bytes), placed after it in the file.
qtest::DWGFileBuilder::PreviewMaker PreviewArea(std::vector<std::pair<uint8_t, std::vector<uint8_t>>> AEntries)
{
  return [AEntries](int64_t AAddress) {
    const uint8_t sentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                  0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
    std::vector<uint8_t> area(sentinel, sentinel + 16);
    area.resize(20, 0);
    area.push_back(static_cast<uint8_t>(AEntries.size()));
    int64_t at = AAddress + 21 + 9 * static_cast<int64_t>(AEntries.size());
    std::vector<uint8_t> data;
    for (const auto& [code, bytes] : AEntries) {
      area.push_back(code);
      for (int i = 0; i < 4; ++i) area.push_back(static_cast<uint8_t>(at >> (8 * i)));
      for (int i = 0; i < 4; ++i) area.push_back(static_cast<uint8_t>(bytes.size() >> (8 * i)));
      data.insert(data.end(), bytes.begin(), bytes.end());
      at += static_cast<int64_t>(bytes.size());
    }
    area.insert(area.end(), data.begin(), data.end());
    return area;
  };
}

std::vector<uint8_t> DrawingWithPreview(qtest::DWGFileBuilder::PreviewMaker APreview)
{
  // A drawing of the builder, with the preview at the end of the file.
  DWGDrawingBuilder drawing(acR2000);
  drawing.Header.TextSize = 7.25;
  drawing.Preview = std::move(APreview);
  return drawing.Build();
}

TObjectPtr<TkvDWGImage> LoadPreviewOnly(const std::vector<uint8_t>& ABytes, bool APreviewOnly)
{
  RegisterDocumentClasses();
  RegisterTextClasses();
  qtest::TempDir dir;
  const auto file = dir / "preview.dwg";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
  TObjectPtr<TkvDWGImage> picture(new TkvDWGImage());
  if (APreviewOnly)
    picture->LoadPreviewFromFile(Utf8ToUnicode(file.string()));
  else
    picture->LoadFromFile(Utf8ToUnicode(file.string()));
  return picture;
}

TEST(DwgPicture, PreviewOnlyLoadTakesTheFirstBmpEntry)
{
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0};
  const std::vector<uint8_t> bytes = DrawingWithPreview(PreviewArea({{6, png}, {2, PreviewDib()}}));

  TObjectPtr<TkvDWGImage> preview = LoadPreviewOnly(bytes, true);
  ASSERT_TRUE(preview->Preview());
  EXPECT_EQ(preview->width(), 3);
  EXPECT_EQ(preview->height(), 2);
  EXPECT_FALSE(preview->empty());
  EXPECT_FALSE(GetLoadPreviewOnly());
  // Only the thumbnail was read, not even the header variables.
  EXPECT_NE(preview->GetConverter()->HeadVarStruct().TextSize, 7.25);
  // The picture draws the bitmap: the bits start after the header and the colour table.
  gfx::RasterCanvas canvas(3, 2);
  preview->draw(canvas, {0, 0, 3, 2});
  EXPECT_EQ(canvas.pixel(0, 1) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(canvas.pixel(0, 0) & 0xFFFFFF, 0x00FF00u);

  // A normal load of the same file reads the drawing and no preview.
  TObjectPtr<TkvDWGImage> full = LoadPreviewOnly(bytes, false);
  EXPECT_FALSE(full->Preview());
  EXPECT_EQ(full->GetConverter()->HeadVarStruct().TextSize, 7.25);

  // A picture assigned from one with a preview takes a copy of the preview, not the drawing.
  full->Assign(*preview);
  ASSERT_TRUE(full->Preview());
  EXPECT_NE(full->Preview(), preview->Preview());
  EXPECT_EQ(full->width(), 3);
  EXPECT_NE(full->GetConverter(), preview->GetConverter());
}

TEST(DwgPicture, BrokenOrMissingPreviewsLoadTheDrawing)
{
  std::vector<uint8_t> broken = PreviewDib();
  broken[14] = 7;  // bits per pixel no bitmap has
  for (const auto& bytes : {DrawingWithPreview(PreviewArea({{2, broken}})),
                            DrawingWithPreview(PreviewArea({{3, PreviewDib()}})),
                            DrawingWithPreview([](int64_t) { return std::vector<uint8_t>(30, 0); })}) {
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = LoadPreviewOnly(bytes, true));
    EXPECT_FALSE(picture->Preview());
    EXPECT_EQ(picture->GetConverter()->HeadVarStruct().TextSize, 7.25);
  }
  // An entry whose bytes would lie past the end of the file.
  std::vector<uint8_t> past = DrawingWithPreview(PreviewArea({{2, PreviewDib()}}));
  past.resize(past.size() - 10);
  TObjectPtr<TkvDWGImage> picture;
  ASSERT_NO_THROW(picture = LoadPreviewOnly(past, true));
  EXPECT_FALSE(picture->Preview());
}

// A full load keeps the preview's first bitmap as the drawing's thumbnail, the form a DXF's THUMBNAILIMAGE holds; a
// damaged bitmap, or a preview of other forms alone, is a load warning and no thumbnail, and the drawing loads.
TEST(DwgPicture, FullLoadKeepsThePreviewBitmapAsTheThumbnail)
{
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0};
  const std::vector<uint8_t> wmf = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0};
  std::vector<uint8_t> broken = PreviewDib();
  broken[14] = 7;  // bits per pixel no bitmap has
  std::vector<uint8_t> past = DrawingWithPreview(PreviewArea({{2, PreviewDib()}}));
  past.resize(past.size() - 10);
  struct Case {
    const char* Name;
    std::vector<uint8_t> File;
    std::vector<uint8_t> Thumbnail;
    const char* Warning;  // a part of the one load warning; nil: none
  };
  const Case cases[] = {
      {"a bitmap after a PNG", DrawingWithPreview(PreviewArea({{1, std::vector<uint8_t>(80)}, {6, png},
                                                              {2, PreviewDib()}})),
       PreviewDib(), nullptr},
      {"a bitmap beside its metafile", DrawingWithPreview(PreviewArea({{2, PreviewDib()}, {3, wmf}})), PreviewDib(),
       nullptr},
      {"a PNG alone", DrawingWithPreview(PreviewArea({{1, std::vector<uint8_t>(80)}, {6, png}})), {},
       "the drawing's preview image (PNG) was left out: the drawing model holds no thumbnail but a bitmap (BMP)"},
      {"a metafile alone", DrawingWithPreview(PreviewArea({{3, wmf}})), {}, "preview image (WMF) was left out"},
      {"a damaged bitmap", DrawingWithPreview(PreviewArea({{2, broken}})), {}, "is damaged: it was left out"},
      {"a bitmap past the end of the file", past, {}, "is damaged: it was left out"},
      {"no preview area at the seeker", DrawingWithPreview([](int64_t) { return std::vector<uint8_t>(30, 0); }), {},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = LoadPreviewOnly(c.File, false));
    EXPECT_EQ(picture->GetConverter()->HeadVarStruct().TextSize, 7.25);
    EXPECT_EQ(picture->GetConverter()->GetThumbnail(), c.Thumbnail);
    const std::vector<std::string> warnings = dwgtest::WarningsOf(*picture);
    if (c.Warning)
      EXPECT_THAT(warnings, testing::ElementsAre(testing::HasSubstr(c.Warning)));
    else
      EXPECT_THAT(warnings, testing::IsEmpty());
  }
}

TEST(DwgPicture, RegisteredForItsExtensionsAndClipboardFormat)
{
  RegisterDWGReader();
  // The byte-record readers of R12 and older files are the picture's from start-up.
  EXPECT_NE(DwgOldReaderFactory(drkR11), nullptr);
  EXPECT_NE(DwgOldReaderFactory(drkR12), nullptr);
  for (const char16_t* ext : {u".dwg", u".DWT", u".gp2"}) EXPECT_EQ(FindCADFileClass(ext), TkvDWGImage::StaticClass());
  gfx::GraphicRegistry& registry = gfx::GraphicRegistry::Instance();
  std::map<std::string, UnicodeString> descriptions;
  for (const gfx::GraphicRegistry::Format& f : registry.formats()) descriptions[f.extension] = f.description;
  EXPECT_EQ(descriptions["dwg"], u"AutoCAD DWG");
  EXPECT_EQ(descriptions["dwt"], u"AutoCAD DWT");
  EXPECT_EQ(descriptions["gp2"], u"AutoCAD DWG");
  EXPECT_TRUE(registry.supportsClipboardFormat(DWGClipboardFormat()));
  EXPECT_EQ(TkvDWGImage().CBFormat, DWGClipboardFormat());

  UnregisterDWGReader();
  EXPECT_EQ(FindCADFileClass(u".dwg"), nullptr);
  EXPECT_FALSE(registry.hasExtension("dwg"));
  RegisterDWGReader();
  EXPECT_TRUE(registry.hasExtension("dwt"));
}

// Drawings of the test writer in the containers of R2004 to R2013 load through the picture with their tables; a
// template whose page is damaged is left out and kept as the load's warning, and the next load starts without it.
TEST(DwgPicture, LaterReleasesLoadThroughTheirContainers)
{
  RegisterDWGReader();
  for (const TkvDWGVersion version : {acR2004, acR2007, acR2010, acR2013}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    qtest::DWGLayerRecord layer;
    layer.Name = u"WALLS";
    layer.Color = 3;
    layer.LineType = DWGDrawingBuilder::Continuous;
    drawing.Layers.push_back({0x40, layer});
    drawing.Header.InsUnits = 4;
    drawing.Header.TextSize = 7.25;
    const qtest::DWGDrawingSections s = drawing.BuildSections(6);
    const std::vector<uint8_t> measurement = {0, 0, 1, 0};  // an empty description, then MEASUREMENT 1
    std::vector<uint8_t> file;
    if (version == acR2007) {
      file = qtest::WriteDWGR2007Container({{{"AcDb:Header", s.Header},
                                             {"AcDb:Classes", s.Classes},
                                             {"AcDb:Handles", s.Handles},
                                             {"AcDb:AcDbObjects", s.Objects},
                                             {"AcDb:Template", measurement}}});
    } else {
      file = qtest::WriteDWGPagedContainer({qtest::DWGVersionId(version),
                                            {{"AcDb:Header", s.Header},
                                             {"AcDb:Classes", s.Classes},
                                             {"AcDb:Handles", s.Handles},
                                             {"AcDb:AcDbObjects", s.Objects},
                                             {"AcDb:Template", measurement}}});
    }
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(file));
    const TkvDXFConverter& document = *picture->GetConverter();
    EXPECT_EQ(dwgtest::ChildNames(document.GetSection(csLayers)), (std::vector<std::u16string>{u"0", u"WALLS"}));
    EXPECT_EQ(dwgtest::ChildNames(document.GetSection(csLTypes)),
              (std::vector<std::u16string>{u"BYBLOCK", u"BYLAYER", u"CONTINUOUS"}));
    EXPECT_EQ(document.HeadVarStruct().InsUnits, 4);
    EXPECT_EQ(document.HeadVarStruct().TextSize, 7.25);
    EXPECT_TRUE(document.HeadVarStruct().Measurement);
    EXPECT_TRUE(picture->LoadWarnings().empty());
  }

  DWGDrawingBuilder drawing(acR2004);
  const qtest::DWGDrawingSections s = drawing.BuildSections(6);
  qtest::DWGPagedLayout layout;
  std::vector<uint8_t> file = qtest::WriteDWGPagedContainer({"AC1018",
                                                             {{"AcDb:Header", s.Header},
                                                              {"AcDb:Classes", s.Classes},
                                                              {"AcDb:Handles", s.Handles},
                                                              {"AcDb:AcDbObjects", s.Objects},
                                                              {"AcDb:Template", {0, 0, 1, 0}}}},
                                                            &layout);
  file[layout.DataPages.back()] ^= 0x55;  // the template's page
  TObjectPtr<TkvDWGImage> picture(new TkvDWGImage());
  {
    plat::TMemoryStream stream(file);
    ASSERT_NO_THROW(picture->loadFromStream(stream));
  }
  // The drawing is metric: the measurement it lost is named.
  ASSERT_EQ(picture->LoadWarnings().size(), 2u);
  EXPECT_THAT(UnicodeToUtf8(picture->LoadWarnings()[0]),
              testing::StartsWith("DWG section \"AcDb:Template\" is damaged and was left out: "));
  EXPECT_THAT(UnicodeToUtf8(picture->LoadWarnings()[1]), testing::HasSubstr("$MEASUREMENT was read as 0 (imperial)"));
  EXPECT_FALSE(picture->GetConverter()->HeadVarStruct().Measurement);
  EXPECT_GT(picture->GetConverter()->GetCount(csLayers), 0);
  plat::TMemoryStream whole(DWGDrawingBuilder(acR2000).Build());
  picture->loadFromStream(whole);
  EXPECT_TRUE(picture->LoadWarnings().empty());
}

}  // namespace dwg_image_test
