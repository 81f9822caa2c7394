/*
 * Connects the conversion job to the drawing library. Load finds a picture class by extension and
 * reads the file into a new picture; Write hands that picture to the DXF or DWG writer. In
 * between, the job holds it as a plain TJobDrawing. InitializeLibrary has to run before the first
 * Load, because the class lookup relies on the readers registered there.
 */
#include "JobFactory.h"

#include <mutex>

#include "document/DXFConv.h"
#include "document/DXFConvModule.h"
#include "dwg-read/DWGImage.h"
#include "dwg-write/CADtoDWG.h"
#include "dxf/DXF.h"
#include "dxf/CADtoDXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "formats/FormatReaders.h"
#include "foundation/kvSysUtils.h"
#include "picture/CADImage.h"
#include "picture/PictureModule.h"
#include "platform/Memory.h"

namespace {

std::vector<std::string> Utf8Warnings(const std::vector<UnicodeString>& AWarnings)
{
  std::vector<std::string> out;
  out.reserve(AWarnings.size());
  for (const UnicodeString& warning : AWarnings) out.push_back(UnicodeToUtf8(warning));
  return out;
}

// A loaded picture; freed (with its document) on the worker thread that loaded it.
class TPictureDrawing : public TJobDrawing {
public:
  explicit TPictureDrawing(TObjectPtr<TkvCADImage> APicture) : Picture(std::move(APicture)) {}
  std::vector<std::string> Warnings() const override { return Utf8Warnings(Picture->LoadWarnings()); }
  // Write borrows this as a raw pointer, so the drawing must outlive the writer.
  TObjectPtr<TkvCADImage> Picture;
};

const char* FormatName(TJobDirection ADirection) { return ADirection == jdDwgToDxf ? "DWG" : "DXF"; }

}  // namespace

void InitializeLibrary()
{
  static std::once_flag once;
  // Later calls do nothing, and a concurrent caller waits until the first has finished. If a step
  // throws, the next call runs the whole list again.
  std::call_once(once, [] {
    RegisterComplexEntityClasses();  // the document's and the text model's classes first, then the entities'
    InitializePictureModule();
    RegisterDXFReader();
    RegisterDWGReader();
    // Pictures drawings may refer to as images or external references.
    RegisterFormatReaders();
  });
}

// Reports no direction as missing, so the job goes on to Load; an absent reader shows up there as
// an exception.
std::string TLibraryJobFactory::MissingWriter(TJobDirection) const { return {}; }

std::unique_ptr<TJobDrawing> TLibraryJobFactory::Load(const std::filesystem::path& AFile, TJobDirection ADirection)
{
  // The direction's source side picks the reader: jdDwgToDxf looks up ".dwg".
  const TClass pictureClass = FindCADFileClass(ADirection == jdDwgToDxf ? u".dwg" : u".dxf");
  if (!pictureClass)
    throw Exception(std::string(FormatName(ADirection)) + " files cannot be read: this build has no " +
                    FormatName(ADirection) + " reader");
  TObjectPtr<TkvCADImage> picture = CreateCADImage(pictureClass);
  if (!picture) throw Exception(std::string("the ") + FormatName(ADirection) + " reader's picture could not be made");
  plat::ServeHeapForInput(AFile);
  picture->LoadFromFile(Utf8ToUnicode(AFile.string()));
  return std::make_unique<TPictureDrawing>(std::move(picture));
}

std::vector<std::string> TLibraryJobFactory::Write(TJobDrawing& ADrawing, const std::filesystem::path& ATarget,
                                                   TJobDirection ADirection, TkvDWGVersion AVersion)
{
  const std::string missing = MissingWriter(ADirection);
  if (!missing.empty()) throw Exception(missing);
  // The cast is unchecked: only drawings made by this factory's Load may be passed in.
  TkvCADImage* picture = static_cast<TPictureDrawing&>(ADrawing).Picture.get();
  if (ADirection == jdDxfToDwg) {
    // DWG targets are R2000 files whatever version the job names (the version chooses the DXF targets' format).
    TkvCADtoDWG writer(picture);
    writer.SaveToFile(ATarget);
    return Utf8Warnings(writer.Warnings());
  }
  TkvCADtoDXF writer(picture);
  // The version is set before the save, and only on this branch; the DWG branch does not use
  // AVersion.
  writer.SetVersion(AVersion);
  writer.SaveToFile(ATarget);
  return Utf8Warnings(writer.Warnings());
}
