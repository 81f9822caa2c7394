// The plot-file picture and its document: line types, the Courier text style, the load and the picture size.
#include "formats/HPGLImage.h"

#include <cmath>
#include <cstdio>

#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPlotSettings.h"
#include "formats/PCLReader.h"
#include "formats/kvZip.h"
#include "picture/kvIterator.h"
#include "platform/gfx/GraphicRegistry.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"

// Loads a plot stream into a CAD drawing and works out how large the resulting picture is. The
// document gets its line types and text style on creation; loadFromStream unpacks the stream if
// needed, lets a short-lived reader fill that document, and copies the page, its unit and the
// error flag out before the reader goes. UpdateSize combines these with the drawing's extents, so
// it must run again whenever one of them changes. The two point conversions rest on that size and
// on the current layout's box. Registration ties the picture class to its extensions and clipboard
// format.
KV_IMPLEMENT_CLASS(TkvHPGLConverter, TkvDXFConverter)
KV_IMPLEMENT_CLASS(TkvHPGLImage, TkvVectorImage)

namespace {

const std::vector<std::vector<double>>& HpglPatterns()
{
  // The order is the numbering: entry 0 becomes LType_001 in a fresh document. AfterCreate indexes
  // the list up to kvHPGLLineTypeCount without a bounds check, so the list and the constant must
  // change together. The first entry repeats every 7.5 mm: a 2.5 mm dash, a dot, a 1 mm dash and a
  // dot, each followed by a 1 mm gap.
  static const std::vector<std::vector<double>> patterns = {
      {2.5, -1, 0, -1, 1, -1, 0, -1}, {3.5, -1, 0, -1, 0, -1}, {2.5, -1, 1, -1, 1, -1}, {3.5, -1, 1, -1, 3.5},
      {4, -1, 0, -1, 4},              {3.5, -3},              {2.5, -5},             {0, -10},
      {0, -10},                       {0, -10},               {5, -5},               {7, -3},
      {8, -1, 0, -1},                 {7, -1, 1, -1},         {5, -1, 1, -1, 1, -1}, {7, -1, 0, -1, 0, -1},
      {5, -1, 0, -1, 1, -1, 0, -1}};
  return patterns;
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundHalfAway(double AValue) { return static_cast<int>(std::lround(AValue)); }

}  // namespace

const std::vector<double>& HPGLLineTypePattern(int AIndex)
{
  // An index past the list throws std::out_of_range; a negative one turns into a huge size_t and
  // throws as well.
  return HpglPatterns().at(static_cast<size_t>(AIndex));
}

// --- The document -------------------------------------------------------------------------------------------------

void TkvHPGLConverter::AfterCreate()
{
  TkvDXFConverter::AfterCreate();
  SetUseSHXFonts(false);
  // The sections come first because the line types and the style below are put into them.
  InitializeSectionsBegin();
  for (int i = 0; i < kvHPGLLineTypeCount; ++i) {
    // Named after the number of line types there are at the time: LType_001 ... in a fresh document.
    TkvDXFEntity* section = GetSection(csLTypes);
    char name[32];
    std::snprintf(name, sizeof name, "LType_%.3d", (section ? section->GetCount() : 0) + 1);
    AddLineType(UnicodeString(name, name + std::char_traits<char>::length(name)), false, HpglPatterns()[i]);
  }
  {
    // A text through the after-load step once, so that the text machinery of the document is set up.
    TObjectPtr<TkvDXFText> text(new TkvDXFText());
    Loads(text.get());
  }
  if (auto* style = EntityAs<TkvDXFStyle>(GetOrCreateNamedItem(u"STANDARD", csStyles))) {
    style->SetFontName(u"Courier New");
    style->SetPrimaryFont(u"cour.ttf");
    Loads(style);
  }
}

void TkvHPGLConverter::StopLoading()
{
  TkvDXFConverter::StopLoading();
  // The pointer is set only while a reader exists: its constructor sets it and its destructor
  // clears it. Outside a read there is nothing to stop.
  if (FHPGLReader) FHPGLReader->StopReading();
}

// --- The picture ----------------------------------------------------------------------------------------------------

TkvHPGLImage::TkvHPGLImage() : TkvVectorImage(TkvDXFConverter::CreateEx<TkvHPGLConverter>())
{
  GetConverter()->SetUseSHXFonts(false);
}

TObjectPtr<TkvDXFConverter> TkvHPGLImage::CreateConverter() const
{
  TkvConverterParams params;
  GetConverterParams(params);
  return TkvDXFConverter::CreateEx<TkvHPGLConverter>(params);
}

void TkvHPGLImage::Assign(const TkvCADImage& ASource)
{
  TkvVectorImage::Assign(ASource);
  // A source of another picture class has no page of its own to give, so this picture then keeps
  // its page, flags and size fields.
  if (const auto* source = dynamic_cast<const TkvHPGLImage*>(&ASource)) {
    FUsePSInstr = source->FUsePSInstr;
    FPage = source->FPage;
    FPageInches = source->FPageInches;
    FError = source->FError;
    UpdateSize();
  }
}

void TkvHPGLImage::ApplyExtents(const TFRect& ABox)
{
  TkvVectorImage::ApplyExtents(ABox);
  UpdateSize();
}

void TkvHPGLImage::SetUsePSInstruction(bool AValue)
{
  // A change only recomputes the size from the page already held. The reader is given the switch
  // at load time, so the drawing itself is not read again.
  if (AValue == FUsePSInstr) return;
  FUsePSInstr = AValue;
  UpdateSize();
}

// The extents are in millimetres, so a box 210 wide gives 21000. With the PS switch on, a page
// size may then replace each side on its own: 8.5 inches wide gives 8.5 * 2540 = 21590.
void TkvHPGLImage::UpdateSize()
{
  const TFRect& box = GetPureExtents();
  const double w = box.Right - box.Left, h = box.Top - box.Bottom;
  FMMWidth = RoundHalfAway(w * 100);
  FMMHeight = RoundHalfAway(h * 100);
  if (!FUsePSInstr) return;
  // The page is in inches after a PS command and in plotter units otherwise (the default page and the job
  // language's paper size): each is taken to hundredths of a millimetre in its own unit.
  const bool inches = FPageInches;
  const double factor = inches ? 2540.0 : kvHPGLStep * 100;
  // Zero means no page size, and the default page in plotter units says nothing about the plot, so
  // in both cases the width of the drawn box stands. A page in inches counts even if its number
  // equals the default.
  if (FPage.X != 0 && (inches || FPage.X != kvHPGLDefaultPageX)) FMMWidth = std::abs(RoundHalfAway(FPage.X * factor));
  if (FPage.Y != 0 && (inches || FPage.Y != kvHPGLDefaultPageY))
    FMMHeight = std::abs(RoundHalfAway(FPage.Y * factor));
}

// Maps the layout's box linearly onto the picture size. With a box from 0 to 200 and a width of
// 21000, X = 100 gives 210 * 100 / 200 = 105 mm. An empty box or no layout divides by 1 instead of
// 0.
TFPoint TkvHPGLImage::ConvertHPGLStepsToMM(const TFPoint& APoint) const
{
  TkvDXFLayout* layout = GetCurrentLayout();
  const TFRect box = layout ? layout->GetBox() : TFRect{};
  double w = box.Right - box.Left, h = box.Top - box.Bottom;
  if (w == 0) w = 1;
  if (h == 0) h = 1;
  return {MMWidth() / 100.0 * (APoint.X - box.Left) / w, MMHeight() / 100.0 * (APoint.Y - box.Bottom) / h, 0};
}

TFPoint TkvHPGLImage::ConvertMMToHPGLSteps(const TFPoint& APoint) const
{
  TkvDXFLayout* layout = GetCurrentLayout();
  const TFRect box = layout ? layout->GetBox() : TFRect{};
  // A picture size of zero is replaced by 1 to keep the division defined; otherwise this undoes
  // ConvertHPGLStepsToMM.
  const double mw = MMWidth() != 0 ? MMWidth() : 1, mh = MMHeight() != 0 ? MMHeight() : 1;
  return {box.Left + (box.Right - box.Left) * APoint.X * 100 / mw,
          box.Bottom + (box.Top - box.Bottom) * APoint.Y * 100 / mh, 0};
}

TkvMeasurement TkvHPGLImage::Measurement() const
{
  TkvMeasurement result;
  result.DistanceUnits = duMM;
  result.AngularUnits = auNone;
  return result;
}

void TkvHPGLImage::ScaleLineWidth(double& AWidth) const
{
  const double scale = Scale().X;
  // A factor that is zero or negative counts as 1, so an unset scale cannot make the pen vanish or
  // turn its width negative.
  AWidth *= (scale > 0 ? scale : 1) * (mmToPixelX > 0 ? mmToPixelX : 1);
}

void TkvHPGLImage::SetDefaultViewModePlotSettings()
{
  SetShowPlotSetting(true);
  SetShowPlotForModel(true);
  SetShowPlotMargins(true);
}

void TkvHPGLImage::loadFromStream(plat::TStream& AStream)
{
  TkvVectorImage::loadFromStream(AStream);
  // The shortest plot opens with a two-letter HP-GL/2 mnemonic or a two-byte PCL escape.
  RefuseShortFile<EkvHPGLConvertError>(AStream, 2, u"HP-GL/2 or PCL");
  FError = false;
  // A drawing that loads this plot as an external reference goes on loading: the guard nests.
  const TkvLoadingImageGuard guard(*this);
  auto* doc = static_cast<TkvHPGLConverter*>(GetConverter());
  // Clears the loading state in its destructor, so that an exception from the reader does not
  // leave the document marked as loading.
  struct TLoadingScope {
    TkvDXFConverter* Doc;
    ~TLoadingScope() { Doc->SetLoadingState(false); }
  } loading{doc};
  doc->SetLoadingState(true);
  // Declared outside the gzip branch because source may point to it until the reader has finished.
  plat::TMemoryStream unpacked;
  plat::TStream* source = &AStream;
  if (IsGzipStream(AStream)) {
    UnicodeString name;
    if (ReadGzipStream(AStream, unpacked, name)) {
      unpacked.Seek(0, plat::soBeginning);
      source = &unpacked;
    } else {
      // The failed attempt has moved the stream, so it is rewound and its bytes are read as a
      // plain plot.
      AStream.Seek(0, plat::soBeginning);
    }
  }
  {
    TkvHPGLReader reader(*doc, source);
    reader.SetUsePSInstr(FUsePSInstr);
    reader.PCL().SetUseGDIPlus(IsGdiPlusAvailable());
    reader.SetOnProgress([this](gfx::ProgressStage AStage, int64_t ADone, int64_t ATotal) {
      const int64_t total = ATotal > 0 ? ATotal : 1;
      // Progress is passed on in thousandths: 512 of 2048 bytes gives 250. An empty input counts
      // as one byte to avoid dividing by zero.
      DoProgress(AStage, static_cast<int>(ADone * 1000 / total), 1000);
    });
    reader.ReadFile();
    // The results are copied while the reader is alive; it ends with this block and takes itself
    // off the document.
    FError = reader.Error();
    FPage = reader.Page();
    FPageInches = reader.PageInInches();
    doc->SetSource(nullptr);
    ApplyViewTwist(doc);
    GetExtents();
    for (int i = 0; i < LayoutsCount(); ++i) {
      TkvDXFLayout* layout = GetLayout(i);
      TkvDXFPlotSettings* settings = layout ? layout->GetPlotSettings() : nullptr;
      if (!settings) continue;
      const TFRect box = layout->GetBox();
      TkvPlotSettingsData& data = settings->GetPlotSettingsData();
      data.PlotWindowAreaMin = {box.Left, box.Bottom};
      data.PlotWindowAreaMax = {box.Right, box.Top};
      data.PaperImageOrigin = {std::fabs(box.Left), std::fabs(box.Bottom)};
    }
    // Needs the page, its unit and the extents of the finished drawing, so it comes after all of
    // them.
    UpdateSize();
  }
  RotateImageEntities();
  InitPlotSettings(false);
}

// --- Registration ---------------------------------------------------------------------------------------------------

const std::vector<const char*>& HPGLExtensions()
{
  static const std::vector<const char*> extensions = {"pcl", "plt",   "hgl", "hg",  "hpg", "plo",
                                                      "hp",  "hpp",   "hp1", "hp2", "hp3", "hpgl",
                                                      "hpgl2", "gl", "gl2", "prn", "spl", "rtl"};
  return extensions;
}

namespace {

unsigned HPGLClipboardFormat()
{
  // Registered on first use; later calls return the same number.
  static const unsigned format = gfx::GraphicRegistry::Instance().registerClipboardFormat(u"Corvane HPGL Image");
  return format;
}

}  // namespace

void RegisterHPGLReader()
{
  gfx::GraphicRegistry& registry = gfx::GraphicRegistry::Instance();
  registry.registerClipboardGraphic(HPGLClipboardFormat(), typeid(TkvHPGLImage),
                                    [] { return std::make_unique<TkvHPGLImage>(); });
  for (const char* ext : HPGLExtensions()) registry.registerFileFormat<TkvHPGLImage>(ext, u"HPGL/2 image");
  for (const char* ext : HPGLExtensions())
    TkvDXFConverter::RegisterCADFileExt(UnicodeString(ext, ext + std::char_traits<char>::length(ext)),
                                        TkvHPGLImage::StaticClass());
}

void UnregisterHPGLReader()
{
  // Both registries drop the picture by its class, so the extensions need not be walked again.
  gfx::GraphicRegistry::Instance().unregisterGraphicClass(typeid(TkvHPGLImage));
  TkvDXFConverter::UnregisterCADFileClass(TkvHPGLImage::StaticClass());
}
