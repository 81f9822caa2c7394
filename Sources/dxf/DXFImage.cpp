// The picture of DXF files and its registration.
#include <memory>
#include <mutex>

#include "document/DXFConvPolylines.h"
#include "document/DXFConvReadRepairs.h"
#include "document/DXFConvRoutines.h"
#include "dxf/DXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvDimBlocks.h"
#include "foundation/kvFunctionText.h"
#include "platform/gfx/GraphicRegistry.h"

KV_IMPLEMENT_CLASS(TkvCADdxfImage, TkvImageWithHandles)

unsigned DXFClipboardFormat()
{
  static const unsigned format = gfx::GraphicRegistry::Instance().registerClipboardFormat(u"DXF Image");
  return format;
}

TkvCADdxfImage::TkvCADdxfImage() { CBFormat = static_cast<uint16_t>(DXFClipboardFormat()); }

void TkvCADdxfImage::loadFromStream(plat::TStream& AStream)
{
  TkvImageWithHandles::loadFromStream(AStream);
  // The shortest opening of a DXF file is the group "0" "SECTION" of its first section (a binary file's sentinel
  // is longer): a file shorter than that holds no drawing.
  RefuseShortFile<plat::EReadError>(AStream, 9, u"DXF");
  TkvDXFConverter* doc = GetConverter();
  int groupCodeSize = 2;
  std::unique_ptr<TdxfReader> reader;
  if (IsBinaryDXF(AStream, groupCodeSize))
    reader = std::make_unique<TdxfBinReader>(doc, groupCodeSize);
  else
    reader = std::make_unique<TdxfReader>(doc);
  const TkvLoadingImageGuard guard(*this);
  doc->BeginReading();
  // What always follows the read, also a failed one (the guard then clears the thread's current picture, and the
  // reader goes last).
  const auto finish = [&] {
    doc->EndReading();
    FileInfo = reader->FileInfo();
  };
  try {
    SetMsg(u"Loading file...");
    doc->SetSourceStream(AStream);
    reader->Read();
    // What the read left out by design, once the after-load passes made what the entities draw, and the meshes
    // whose counts the file gave impossible.
    reader->LeftOut().NotePlaceholders(*doc);
    // What the read found damaged (a file cut short, values that do not parse, names that name nothing), then what
    // it left out by design.
    // Each quotes the file escaped; what a message builds of names the model holds is escaped here once more, so
    // that no character of the file breaks one.
    const auto warn = [this](const std::vector<UnicodeString>& AWarnings) {
      for (const UnicodeString& warning : AWarnings) AddLoadWarning(EscapeForMessage(warning, UnicodeString::npos));
    };
    warn(reader->Warnings());
    warn(reader->LeftOut().Warnings());
    warn(reader->Repairs());
    warn(doc->ReadRepairs().TakeWarnings());
    warn(RepairTableEntryNames(*doc));
    warn(RepairMeshCounts(*doc));
    warn(MissingShapeFileWarnings(*doc));
    warn(ReplacedLayerLineTypeWarnings(*doc));
    warn(GeneratedDimensionWarnings(*doc));
    ApplyViewTwist(doc);
    GetExtents();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void RegisterDXFReader()
{
  static std::once_flag once;
  std::call_once(once, [] { RegisterComplexEntityClasses(); });
  gfx::GraphicRegistry& registry = gfx::GraphicRegistry::Instance();
  registry.registerFileFormat<TkvCADdxfImage>("dxf", u"AutoCAD DXF");
  registry.registerClipboardGraphic(DXFClipboardFormat(), typeid(TkvCADdxfImage),
                                    [] { return std::make_unique<TkvCADdxfImage>(); });
  TkvDXFConverter::RegisterCADFileExt(u"dxf", TkvCADdxfImage::StaticClass());
}

void UnregisterDXFReader()
{
  gfx::GraphicRegistry::Instance().unregisterGraphicClass(typeid(TkvCADdxfImage));
  TkvDXFConverter::UnregisterCADFileClass(TkvCADdxfImage::StaticClass());
}
