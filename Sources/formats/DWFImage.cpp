// The DWF picture: classic streams and packages, one layout per sheet, weighted progress.
#include "formats/DWFImage.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLayouts.h"
#include "formats/W3DParser.h"
#include "formats/kvZip.h"
#include "platform/gfx/Graphic.h"
#include "platform/gfx/GraphicRegistry.h"

// The runtime class entry pairs with KV_DECLARE_CLASS in the header and names TkvVectorImage as
// the base.
KV_IMPLEMENT_CLASS(TkvDWFImage, TkvVectorImage)

bool IsClassicDWF(plat::TStream& AStream)
{
  // The position is put back before the first test, so each way out leaves the stream as it was.
  // The version is bytes 6 to 10: "(DWF V00.55" gives "00.55" and is classic, while "06.00" reads
  // as 6 and takes the package path. A stream of fewer than 11 bytes is not classic.
  const int64_t position = AStream.Position();
  char head[11] = {};
  const int64_t count = AStream.Read(head, sizeof head);
  AStream.SetPosition(position);
  if (count < 11 || std::memcmp(head, "(DWF V", 6) != 0) return false;
  double version = 0;
  const std::u16string text(head + 6, head + 11);
  return TryStrToFloat(text, version) && version <= 0.55;
}

void TkvDWFImage::ParseSheet(TwxdParser& AParser, TkvDXFLayout* ALayout, plat::TStream& AData)
{
  TkvDXFConverter* doc = GetConverter();
  // The sheets of a package are not capped.
  AParser.SetMaxEntities(SIZE_MAX);
  // With FPercent 30 and FCoef 0.2, a report of 50 from the parser shows as 30 + 50 * 0.2 = 40.
  AParser.SetOnProgress([this](TwxdParser&, double APercent) {
    DoProgress(gfx::psRunning, static_cast<int>(std::lround(FPercent + APercent * FCoef)), 100);
  });
  doc->Loads(ALayout);
  // What the parser made goes into the layout, also when the sheet turns out damaged part-way.
  const auto handOver = [&] {
    // An entity is released from the parser's list only after the layout has taken it. A refused
    // one (negative index) stays in the list and is dropped by clear() below.
    for (TObjectPtr<TkvDXFEntity>& entity : AParser.Entities()) {
      if (ALayout->AddEntity(entity.get()) < 0) continue;
      TkvDXFEntity* added = entity.release();
      doc->DoCreate(added);
      doc->Loads(added);
    }
    AParser.Entities().clear();
    // The layout was loaded before parsing; it is loaded again now that its entities are in place.
    doc->Loads(ALayout);
  };
  try {
    AParser.LoadFromStream(doc, AData);
  } catch (const Exception&) {
    handOver();
    // Rethrown after the hand-over, so a package sheet becomes a warning in the caller while a
    // classic stream fails the load.
    throw;
  }
  handOver();
}

void TkvDWFImage::loadFromStream(plat::TStream& AStream)
{
  TkvVectorImage::loadFromStream(AStream);
  // A DWF file opens with its version ("(DWF V06.00)"); a DWFx package is a ZIP archive, whose shortest form (its
  // end record alone) is longer still.
  RefuseShortFile<EFormatError>(AStream, 12, u"DWF");
  const TkvLoadingImageGuard guard(*this);
  TkvDXFConverter* doc = GetConverter();
  doc->InitializeSectionsBegin();
  TkvDWFUnzip package;
  plat::TMemoryStream data;
  DoProgress(gfx::psStarting, 0, 100);
  // The destructor sends psEnding however the function is left, exceptions included, so the
  // psStarting above has its counterpart.
  struct Ending {
    TkvDWFImage& Image;
    ~Ending() { Image.DoProgress(gfx::psEnding, 100, 100); }
  } ending{*this};
  // With these values a classic stream's percentages pass through unchanged; a package overwrites
  // them for each sheet when its total size is known.
  FCoef = 1.0;
  FPercent = 0;
  FSize = 0;
  // The drawing state of this load, shared by its sheets.
  TkvW2DState state;
  const bool classic = IsClassicDWF(AStream);
  if (classic) {
    data.CopyFrom(AStream, 0);
    data.SetPosition(0);
  } else {
    package.LoadFromStream(AStream);
    if (package.EPlotSections().empty()) {
      GetExtents();
      throw gfx::EInvalidGraphic(std::string_view("There are no W2D files in this DWF package"));
    }
  }
  // Layouts go from the end until one is left. A layout that DeleteLayout refuses must end the
  // loop, since the count would not drop and the loop would not finish. A deleted one is freed by
  // the pointer that takes it.
  while (LayoutsCount() > 1) {
    TkvDXFLayout* layout = GetLayout(LayoutsCount() - 1);
    if (!doc->DeleteLayout(layout)) break;
    TObjectPtr<TkvDXFEntity> freed(layout);
  }
  if (classic) {
    TkvDXFLayout* layout = GetLayout(0);
    layout->SetCADSpace(cs2D);
    Tw2dParser parser(state);
    ParseSheet(parser, layout, data);
  }
  const auto& sections = package.EPlotSections();
  const int64_t total = package.TotalSize();
  // A sheet that fails is a load warning and keeps what was read of it; the other sheets load. Only a package none
  // of whose sheets loads fails, with its first sheet's error.
  std::exception_ptr firstFailure;
  bool anySheet = false;
  for (size_t i = 0; i < sections.size(); ++i) {
    const TkvEPlotSection& section = *sections[i];
    UnicodeString name;
    if (section.LayoutIndex >= 0 && section.LayoutIndex < static_cast<int>(package.Layouts().size())) {
      name = package.Layouts()[static_cast<size_t>(section.LayoutIndex)];
    } else {
      // Without a valid layout index the sheet is named after its graphic, less the folders:
      // "a/b/plan.w2d" gives "plan.w2d".
      name = section.Graphic;
      const size_t slash = name.find_last_of(u"/\\");
      if (slash != UnicodeString::npos) name.erase(0, slash + 1);
    }
    // A name already in use gets the sheet's index: a second "Plan" at index 3 becomes "Plan_3".
    if (doc->LayoutByName(name)) name += u"_" + IntToStr(static_cast<int64_t>(i));
    TkvDXFLayout* layout = nullptr;
    if (static_cast<int>(i) < LayoutsCount()) {
      layout = GetLayout(static_cast<int>(i));
    } else {
      layout = dynamic_cast<TkvDXFLayout*>(
          doc->NewNamedEntity(doc->GetSection(csLayouts), TkvDXFLayout::StaticClass(), name));
      // This stands outside the try below, so a layout that cannot be made ends the whole load
      // instead of becoming a warning.
      if (!layout) throw gfx::EInvalidGraphic(std::string_view("Invalid DWF data"));
    }
    const bool threeD = section.FileExt == feW3D;
    layout->SetCADSpace(threeD ? cs3D : cs2D);
    try {
      // One buffer serves all sheets, so it is emptied before each extraction and rewound after
      // it.
      data.Clear();
      FSize += package.CurrentSize();
      if (!package.ExtractFile(section.IndInZip, data))
        throw gfx::EInvalidGraphic(std::string_view("Invalid DWF data"));
      data.SetPosition(0);
      if (total > 0) {
        FPercent = static_cast<int>(std::lround(static_cast<double>(FSize) * 100.0 / static_cast<double>(total)));
        FCoef = static_cast<double>(package.CurrentSize()) / static_cast<double>(total);
      }
      std::unique_ptr<TwxdParser> parser;
      if (threeD)
        parser = std::make_unique<Tw3dParser>(state);
      else
        parser = std::make_unique<Tw2dParser>(state);
      ParseSheet(*parser, layout, data);
      // Reached only when the sheet was parsed without an exception; a sheet read in part does not
      // count.
      anySheet = true;
    } catch (const Exception& e) {
      if (!firstFailure) firstFailure = std::current_exception();
      AddLoadWarning(u"DWF sheet \"" + name + u"\" was read only in part: " + e.Message());
    }
  }
  if (!classic && !anySheet && firstFailure) std::rethrow_exception(firstFailure);
  ApplyViewTwist(doc);
  GetExtents();
  InitPlotSettings(false);
}

// --- Registration -----------------------------------------------------------------------------------------------------

namespace {

unsigned DWFClipboardFormat()
{
  // The static makes the registration run once, and later calls return the same format number.
  static const unsigned format = gfx::GraphicRegistry::Instance().registerClipboardFormat(u"DWF Image");
  return format;
}

}  // namespace

void RegisterDWFReader()
{
  gfx::GraphicRegistry& registry = gfx::GraphicRegistry::Instance();
  registry.registerFileFormat<TkvDWFImage>("dwf", u"DWF image");
  registry.registerFileFormat<TkvDWFImage>("dwfx", u"DWF image");
  registry.registerClipboardGraphic(DWFClipboardFormat(), typeid(TkvDWFImage),
                                    [] { return std::make_unique<TkvDWFImage>(); });
}

void UnregisterDWFReader() { gfx::GraphicRegistry::Instance().unregisterGraphicClass(typeid(TkvDWFImage)); }
