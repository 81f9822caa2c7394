// The DWG picture, its document and the module's registration.
#include "dwg-read/DWGImage.h"

#include "document/DXFConvModule.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvReadRepairs.h"
#include "document/DXFConvRoutines.h"
#include "dwg-read/DWG12.h"
#include "dwg-read/DWGContainer.h"
#include "dwg-read/DWGReader.h"
#include "entities/DXFConvDimBlocks.h"
#include "foundation/kvFunctionText.h"
#include "platform/gfx/GraphicRegistry.h"

#include <string_view>
#include <utility>

// ---------------------------------------------------------------------------------------------------------------
// TkvDWGConverter.

KV_IMPLEMENT_CLASS(TkvDWGConverter, TkvDXFConverter)

int TkvDWGConverter::CheckVersion(const AnsiString& AId, TkvDWGVersion& AVersion)
{
  const int status = TkvDXFConverter::CheckVersion(AId, AVersion);
  if (status == dwgVersionKnown) return status;
  const char* text = status == dwgVersionNew ? SdwgUnsupportedNew : SdwgUnsupportedOld;
  // The identifier as single-byte text, as many of its first six characters as there are.
  const AnsiString id = AId.substr(0, 6);
  UnicodeString message = AsciiToUnicode(text) + u" \"" + EscapeForMessage(CodePageToWideString(id, 1252)) + u"\"";
  // AC1032 and the numbers after it are the releases from R2018 on, which write their files in a form this reader
  // does not know; the same drawing saved by its program in an older form reads.
  if (status == dwgVersionNew && id.size() == 6 && id.compare(0, 4, "AC10") == 0 && id[4] >= '0' && id[4] <= '9' &&
      id[5] >= '0' && id[5] <= '9' && (id[4] - '0') * 10 + (id[5] - '0') >= 32)
    message += AsciiToUnicode(SdwgLaterRelease);
  // The first releases wrote identifiers of their own; the same drawing saved by a later release of its program reads.
  if (status != dwgVersionNew) {
    static constexpr std::pair<std::string_view, const char*> earlier[] = {
        {"AC1.2", "R1.2"}, {"AC1.40", "R1.4"}, {"AC1.50", "R2.05"}};
    for (const auto& [magic, release] : earlier)
      if (std::string_view(id).substr(0, magic.size()) == magic &&
          (id.size() == magic.size() || id[magic.size()] == '\0'))
        message += u" (an " + AsciiToUnicode(release) + AsciiToUnicode(SdwgEarlierRelease);
  }
  throw EdwgError(message);
}

void TkvDWGConverter::AfterCreate()
{
  TkvDXFConverter::AfterCreate();
  InitializeSectionsBegin();
}

void TkvDWGConverter::StopLoading()
{
  TkvDXFConverter::StopLoading();
  FStopped.store(true, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDWGImage.

KV_IMPLEMENT_CLASS(TkvDWGImage, TkvImageWithHandles)

unsigned DWGClipboardFormat()
{
  static const unsigned format = gfx::GraphicRegistry::Instance().registerClipboardFormat(u"Corvane DWG Image");
  return format;
}

TkvDWGImage::TkvDWGImage() : TkvImageWithHandles(TkvDXFConverter::CreateEx<TkvDWGConverter>(HandleCheckingParams()))
{
  CBFormat = static_cast<uint16_t>(DWGClipboardFormat());
}

TObjectPtr<TkvDXFConverter> TkvDWGImage::CreateConverter() const
{
  TkvConverterParams params;
  GetConverterParams(params);
  return TkvDXFConverter::CreateEx<TkvDWGConverter>(params);
}

TkvDWGConverter* TkvDWGImage::DWGConverter() const { return dynamic_cast<TkvDWGConverter*>(GetConverter()); }

TkvBitmap* TkvDWGImage::Preview() const
{
  const TkvDWGConverter* document = DWGConverter();
  return document ? document->Preview() : nullptr;
}

void TkvDWGImage::draw(gfx::Canvas& ACanvas, const gfx::Rect& ARect) const
{
  if (const TkvBitmap* preview = Preview())
    preview->draw(ACanvas, ARect);
  else
    TkvImageWithHandles::draw(ACanvas, ARect);
}

int TkvDWGImage::width() const
{
  const TkvBitmap* preview = Preview();
  return preview ? preview->width() : TkvImageWithHandles::width();
}

int TkvDWGImage::height() const
{
  const TkvBitmap* preview = Preview();
  return preview ? preview->height() : TkvImageWithHandles::height();
}

bool TkvDWGImage::empty() const { return TkvImageWithHandles::empty() && !Preview(); }

void TkvDWGImage::Assign(const TkvCADImage& ASource)
{
  const auto* source = dynamic_cast<const TkvDWGImage*>(&ASource);
  const TkvBitmap* preview = source ? source->Preview() : nullptr;
  TkvDWGConverter* document = DWGConverter();
  if (preview && document && source != this) {
    auto copy = std::make_unique<TkvBitmap>();
    copy->assign(*preview);
    document->SetPreview(std::move(copy));
    return;
  }
  TkvImageWithHandles::Assign(ASource);
}

namespace {

// The loading state of a document is switched off again when a read raises (its end steps do not run then).
class TdwgLoadingState {
public:
  explicit TdwgLoadingState(TkvDXFConverter& ADocument) : FDocument(ADocument) { FDocument.SetLoadingState(true); }
  ~TdwgLoadingState()
  {
    if (FActive && FDocument.GetStatus() == stLoading) FDocument.SetStatus(stDefault);
  }
  TdwgLoadingState(const TdwgLoadingState&) = delete;
  TdwgLoadingState& operator=(const TdwgLoadingState&) = delete;
  // The regular end of the read: the document's end steps. A reader of R13 and later files has already dropped the
  // paper layouts it made and left empty; the file's own layouts stay, empty or not.
  void End(bool ACleanLayouts)
  {
    FActive = false;
    FDocument.SetLoadingState(false, nullptr, ACleanLayouts);
  }

private:
  TkvDXFConverter& FDocument;
  bool FActive = true;
};

// The makers of the byte-record readers: below R12 and of R12.
std::unique_ptr<TdwgReader> NewDwg11Reader(TkvDXFConverter* AConverter, plat::TStream* AStream)
{
  return std::make_unique<Tdwg11Reader>(AConverter, AStream);
}

std::unique_ptr<TdwgReader> NewDwg12Reader(TkvDXFConverter* AConverter, plat::TStream* AStream)
{
  return std::make_unique<Tdwg12Reader>(AConverter, AStream);
}

gfx::ProgressStage ProgressStageOf(int AStage)
{
  return AStage == 0 ? gfx::psStarting : AStage == 2 ? gfx::psEnding : gfx::psRunning;
}

}  // namespace

void TkvDWGImage::loadFromStream(plat::TStream& AStream)
{
  TkvImageWithHandles::loadFromStream(AStream);
  // An empty file, or one shorter than the version identifier, is no drawing.
  RefuseShortFile<EdwgError>(AStream, 6, u"DWG");
  const TkvLoadingImageGuard guard(*this);
  TkvDXFConverter* document = GetConverter();
  // A stop asked of an earlier read does not stop this one.
  if (TkvDWGConverter* dwg = DWGConverter()) dwg->StopFlag().store(false, std::memory_order_relaxed);
  // The identifier: six bytes; the reader sees the stream from its start again.
  char id[6];
  AStream.ReadBuffer(id, sizeof(id));
  AStream.Seek(-static_cast<int64_t>(sizeof(id)), plat::soCurrent);
  TkvDWGVersion version = acR2000;
  document->CheckVersion(AnsiString(id, sizeof(id)), version);
  document->HeadVarStructRef().Version = static_cast<uint8_t>(version);

  std::unique_ptr<TdwgReader> reader;
  const TdwgReaderKind kind = DwgReaderKindOfVersion(version);
  if (kind == drkR13) {
    reader = std::make_unique<TdwgReader>(document, &AStream);
  } else {
    const TdwgOldReaderFactory factory = DwgOldReaderFactory(kind);
    if (!factory)
      throw EdwgError(AsciiToUnicode(SdwgUnsupportedOld) + u" \"" +
                      EscapeForMessage(CodePageToWideString(AnsiString(id, 6), 1252)) + u"\"");
    reader = factory(document, &AStream);
  }

  {
    TdwgLoadingState loading(*document);
    reader->FVersion = version;
    reader->FOnProgress = [this](int AStage, int ALoaded, int ATotal) {
      DoProgress(ProgressStageOf(AStage), ALoaded, ATotal);
    };
    reader->ReadFile();
    reader->ReleaseSourceData();
    // The picture's units follow the drawing's MEASUREMENT (the header's ISOLINES is a contour count).
    SetMillimetres(document->HeadVarStruct().Measurement);
    loading.End(kind != drkR13);
  }
  // The reader's own list joins what the load reported meanwhile (the external references it loaded), with what the
  // read left out by design, which shows once the after-load passes made what the entities draw.
  if (!reader->HasObjectError()) reader->WarnOfLeftOutKinds();
  for (const UnicodeString& warning : reader->FLoadWarnings) AddLoadWarning(warning);
  // The names no drawing file holds (control characters, none at all), and the meshes whose counts the file gave
  // impossible.
  if (!reader->HasObjectError()) {
    for (const UnicodeString& warning : RepairTableEntryNames(*document)) AddLoadWarning(warning);
    for (const UnicodeString& warning : RepairMeshCounts(*document)) AddLoadWarning(warning);
  }
  for (const UnicodeString& warning : document->ReadRepairs().TakeWarnings()) AddLoadWarning(warning);
  for (const UnicodeString& warning : MissingShapeFileWarnings(*document)) AddLoadWarning(warning);
  for (const UnicodeString& warning : ReplacedLayerLineTypeWarnings(*document)) AddLoadWarning(warning);
  for (const UnicodeString& warning : GeneratedDimensionWarnings(*document)) AddLoadWarning(warning);
  reader->RaiseDeferredObjectError();
  document->SortEntities();
  reader->NumberLayoutViewports();
  ApplyViewTwist(document);
  if (!reader->Preview()) GetExtents();
}

void TkvDWGImage::LoadPreviewFromFile(const UnicodeString& AFileName)
{
  struct TPreviewOnly {
    bool Saved = GetLoadPreviewOnly();
    TPreviewOnly() { SetLoadPreviewOnly(true); }
    ~TPreviewOnly() { SetLoadPreviewOnly(Saved); }
  } previewOnly;
  LoadFromFile(AFileName);
}

// ---------------------------------------------------------------------------------------------------------------
// Registration.

void RegisterDWGReader()
{
  RegisterDwgContainers();
  SetDwgOldReaderFactory(drkR11, NewDwg11Reader);
  SetDwgOldReaderFactory(drkR12, NewDwg12Reader);
  gfx::GraphicRegistry& registry = gfx::GraphicRegistry::Instance();
  registry.registerClipboardGraphic(DWGClipboardFormat(), typeid(TkvDWGImage),
                                    [] { return std::make_unique<TkvDWGImage>(); });
  registry.registerFileFormat<TkvDWGImage>("dwg", u"AutoCAD DWG");
  registry.registerFileFormat<TkvDWGImage>("dwt", u"AutoCAD DWT");
  registry.registerFileFormat<TkvDWGImage>("gp2", u"AutoCAD DWG");
  for (const char16_t* ext : {u"dwg", u"dwt", u"gp2"}) TkvDXFConverter::RegisterCADFileExt(ext, TkvDWGImage::StaticClass());
}

void UnregisterDWGReader()
{
  gfx::GraphicRegistry::Instance().unregisterGraphicClass(typeid(TkvDWGImage));
  TkvDXFConverter::UnregisterCADFileClass(TkvDWGImage::StaticClass());
}
