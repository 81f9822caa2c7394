// The image files of a save: pictures of image entities without a definition are saved beside the target, each
// under a temporary name until the save has succeeded.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

#include "document/DXFConvDocument.h"
#include "dxf/CADDirectExport.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvOle.h"
#include "foundation/kvBitmap.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/GraphicRegistry.h"
#include "platform/gfx/RasterGraphic.h"

namespace {

// The extensions an image file may have, upper-cased.
constexpr const char* ImageFileExtensions[] = {".BMP", ".PNG", ".JPG", ".TIF", ".JPEG", ".GIF", ".PCX", ".EMF", ".WMF"};

// Changes a to z only, whatever the locale, so the bytes of a UTF-8 character outside ASCII pass
// through unchanged.
std::string UpperAscii(std::string AText)
{
  for (char& c : AText)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return AText;
}

// The comparison is exact: the extension must come with its dot and already upper-cased. ".TIF" is
// found, ".tif" and ".TIFF" are not.
bool IsImageFileExtension(const std::string& AExtension)
{
  for (const char* known : ImageFileExtensions)
    if (AExtension == known) return true;
  return false;
}

// The bytes of the file a picture is saved as, and its extension; false when it cannot be written.
bool ImageFileBytes(const gfx::Graphic& AGraphic, std::vector<uint8_t>& ABytes, std::string& AExtension)
{
  plat::TMemoryStream stream;
  // The kinds tested by class get a fixed extension; the registry is asked only about the rest.
  if (dynamic_cast<const gfx::Bitmap*>(&AGraphic) || dynamic_cast<const TkvBitmap*>(&AGraphic)) {
    AExtension = ".BMP";
  } else if (dynamic_cast<const gfx::PngGraphic*>(&AGraphic)) {
    AExtension = ".PNG";
  } else if (dynamic_cast<const gfx::JpegGraphic*>(&AGraphic)) {
    AExtension = ".JPG";
  } else {
    const std::string registered = gfx::GraphicRegistry::Instance().extensionOf(AGraphic);
    // A graphic the registry does not know keeps an empty extension, without a lone dot, and so
    // takes the PNG branch below. A registered "gif" becomes ".GIF" and is saved in its own
    // format.
    AExtension = registered.empty() ? std::string() : UpperAscii("." + registered);
  }
  if (!AExtension.empty() && IsImageFileExtension(AExtension)) {
    AGraphic.saveToStream(stream);
  } else {
    // A picture of another kind goes out as a PNG of its pixels.
    gfx::Bitmap pixels;
    if (!AGraphic.assignTo(pixels)) return false;
    const std::vector<uint8_t> png = gfx::EncodePng(pixels);
    stream.WriteBuffer(png.data(), static_cast<int64_t>(png.size()));
    AExtension = ".PNG";
  }
  ABytes = std::move(stream.Bytes());
  // A picture that produced no bytes counts as a failure, so that no empty file is put beside the
  // drawing.
  return !ABytes.empty();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFImageDefExport.

KV_IMPLEMENT_CLASS(TkvDXFImageDefExport, TkvDXFImageDef)

void TkvDXFImageDefExport::ReleaseReferences()
{
  // The image may have been given another definition since; its link is cleared only while it
  // still leads here.
  if (FImageEnt && FImageEnt->GetImageDefExport() == this) FImageEnt->SetImageDefExport(nullptr);
  FImageEnt = nullptr;
  TkvDXFImageDef::ReleaseReferences();
}

// ---------------------------------------------------------------------------------------------------------------
// Image entities.

int TkvCADDirectExport::GetImageExportKind(const TkvDXFEntity* AEntity, int AImageFileIndex) const
{
  // No OLE here: the switch never turns an image into frames.
  return GetImageExportMode(dynamic_cast<const TkvDXFImageEnt*>(AEntity), AImageFileIndex, false);
}

bool TkvCADDirectExport::HasImageDef(const TkvDXFEntity* AEntity)
{
  const auto* image = dynamic_cast<const TkvDXFImageEnt*>(AEntity);
  return image && (image->ImageDef() || image->GetImageDefExport());
}

// The definition made for this save goes before the one the document holds, so an image whose
// picture was just saved refers to the new file. 0 means there is no definition to refer to.
uint64_t TkvCADDirectExport::GetImageDefHandle(const TkvDXFEntity* AEntity)
{
  const auto* image = dynamic_cast<const TkvDXFImageEnt*>(AEntity);
  if (!image) return 0;
  if (const TkvDXFImageDef* exported = image->GetImageDefExport()) return exported->GetHandle();
  return image->ImageDef() ? image->ImageDef()->GetHandle() : 0;
}

UnicodeString TkvCADDirectExport::ImageDefEntryName(const TkvDXFImageDef& ADefinition)
{
  return ADefinition.GetName().empty() ? ADefinition.EntName() : ADefinition.GetName();
}

void TkvCADDirectExport::GetImageVectors(const TkvDXFEntity* AEntity, TFPoint& AUVector, TFPoint& ASize,
                                         TFPoint& AVVector)
{
  const auto* wipeout = dynamic_cast<const TkvCADWipeout*>(AEntity);
  if (!wipeout) {
    // The outputs are set on every path, so the caller never reads what they held before.
    AUVector = ASize = AVVector = TFPoint{};
    return;
  }
  AUVector = wipeout->GetUVector();
  AVVector = wipeout->GetVVector();
  ASize = wipeout->GetSize();
  const auto* image = dynamic_cast<const TkvDXFImageEnt*>(AEntity);
  const auto* exported = image ? dynamic_cast<const TkvDXFImageDefExport*>(image->GetImageDefExport()) : nullptr;
  if (!exported) return;
  // U and V are steps of one pixel, so a new pixel count needs new steps. With a U of length 0.5
  // and a width of 100 the image spans 50 units; saved at 200 pixels, U becomes 0.5 * 100 / 200 =
  // 0.25, and 0.25 * 200 is still 50. A zero width or height leaves its vector unscaled, which
  // avoids a division by zero.
  const TFPoint size = exported->GetImageSize();
  // The same extent over the saved picture's pixels.
  if (size.X > 0) AUVector = ScalePoint(AUVector, wipeout->GetSize().X / size.X);
  if (size.Y > 0) AVVector = ScalePoint(AVVector, wipeout->GetSize().Y / size.Y);
  ASize = size;
}

// Tells whether a polygonal boundary is left open, its last point differing from its first by more
// than 1e-9 in X or Y. A rectangular boundary is given by its corners and is never closed this
// way.
bool TkvCADDirectExport::WipeoutNeedsClosingPoint(const TkvCADWipeout& AWipeout)
{
  const int n = AWipeout.ClipPointsCount();
  if (AWipeout.GetClippingBoundaryType() == ClippingBoundaryRectangular || n < 2) return false;
  const TF2DPoint first = AWipeout.GetClipPoint(0), last = AWipeout.GetClipPoint(n - 1);
  return std::fabs(last.X - first.X) > 1e-9 || std::fabs(last.Y - first.Y) > 1e-9;
}

// An open triangle of 3 points counts 4 vertices; one whose first point is already repeated at the
// end has 4 points and stays at 4.
int TkvCADDirectExport::GetWipeoutVertexCount(const TkvCADWipeout& AWipeout)
{
  return AWipeout.ClipPointsCount() + (WipeoutNeedsClosingPoint(AWipeout) ? 1 : 0);
}

// Saves the entity's picture to a pending file, ties a temporary definition with AHandle to the
// image and lets AProc write the entity. On false or an exception the pending file is dropped
// again, by removing the last one of the list: AProc must therefore leave no pending file of its
// own behind this one.
bool TkvCADDirectExport::SaveImageEntityFile(TkvDXFEntity* AEntity, const TkvDirectExportData& AData,
                                             const TkvImageWriteProc& AProc, uint64_t AHandle)
{
  auto* image = dynamic_cast<TkvDXFImageEnt*>(AEntity);
  const TkvPicture* picture = image ? image->GetPicture() : nullptr;
  if (!picture || !picture->HasGraphic()) return false;
  UnicodeString fileRef;
  if (!SaveImageGraphic(*picture->GetGraphic(), fileRef)) return false;
  TObjectPtr<TkvDXFImageDefExport> definition(new TkvDXFImageDefExport());
  definition->SetFileName(fileRef);
  definition->SetHandle(AHandle);
  definition->SetImageEnt(image);
  definition->SetImageSize(TFPoint{static_cast<double>(picture->Width()), static_cast<double>(picture->Height()), 0});
  // The link must stand before AProc runs: HasImageDef, GetImageDefHandle and GetImageVectors read
  // the definition through it.
  image->SetImageDefExport(definition.get());
  bool written = false;
  try {
    written = AProc && AProc(AEntity, AData);
  } catch (...) {
    FPendingImageFiles.pop_back();
    throw;
  }
  if (written) {
    // The list keeps the definition alive after this call, until FreeImageDefs.
    FImageDefList.push_back(std::move(definition));
  } else {
    // Not written: neither the definition nor its file stays.
    FPendingImageFiles.pop_back();
  }
  return written;
}

void TkvCADDirectExport::FreeImageDefs()
{
  std::vector<TObjectPtr<TkvDXFImageDefExport>> definitions;
  // The member list is emptied first; the definitions are released when the local one goes out of
  // scope, so nothing run by their release meets a half-destroyed FImageDefList.
  definitions.swap(FImageDefList);
}

uint64_t TkvCADDirectExport::NoteImageReactor(const TkvDXFEntity* AImage, uint64_t AImageHandle,
                                              uint64_t ADefinition)
{
  const auto* image = dynamic_cast<const TkvDXFImageEnt*>(AImage);
  uint64_t handle = image ? image->GetReactorHandle() : 0;
  // Without a reactor, a definition or an image handle there is nothing to link, and 0 tells the
  // caller so.
  if (handle == 0 || ADefinition == 0 || AImageHandle == 0) return 0;
  // A handle another object holds (a damaged file's, or an image copied with its reactor) gives way to a new one.
  TkvDXFConverter* document = GetConverter();
  const bool taken = (document && document->FindObjByHandle(handle)) ||
                     std::any_of(FImageReactors.begin(), FImageReactors.end(),
                                 [handle](const TkvImageReactor& AReactor) { return AReactor.Handle == handle; });
  if (taken) handle = NextHandle();
  // The handle is recorded at once, so a second image bringing the same one is found taken and
  // gets a new handle.
  FImageReactors.push_back({handle, AImageHandle, ADefinition});
  return handle;
}

std::vector<uint64_t> TkvCADDirectExport::ImageReactorsOf(uint64_t ADefinition) const
{
  std::vector<uint64_t> reactors;
  for (const TkvImageReactor& reactor : FImageReactors)
    if (reactor.Definition == ADefinition) reactors.push_back(reactor.Handle);
  return reactors;
}

std::array<uint8_t, 128> TkvCADDirectExport::FillOle2FrameData(const TkvDXFOle2Frame& AFrame)
{
  // The frame number is counted up on each call, so call this once for each frame written.
  return Ole2FrameHeader(AFrame.GetPoint(), AFrame.GetPoint1(), ++FOleFrameCount, AFrame.GetTileModeDescriptor(),
                         AFrame.GetAspect(), static_cast<uint32_t>(AFrame.GetBinaryData().size()));
}

// ---------------------------------------------------------------------------------------------------------------
// Image files.

bool TkvCADDirectExport::SaveImageGraphic(const gfx::Graphic& AGraphic, UnicodeString& AFileRef)
{
  // A negative index turns the saving of images off.
  if (FExportImageFileIndex < 0 || FFileName.empty() || AGraphic.empty()) return false;
  // The number is used up even if a later step fails; names may then skip a number but do not
  // repeat within the count.
  ++FExportImageFileIndex;
  const UnicodeString baseName = FFileName + u"_" + IntToStr(FExportImageFileIndex);
  const std::filesystem::path folder =
      std::filesystem::path(UnicodeToUtf8(FPathDir)) / std::filesystem::path(UnicodeToUtf8(FFileName));
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    if (!std::filesystem::create_directory(folder, ec) || ec) return false;
    // Noted only when this save made the folder: DiscardFiles must not remove one that was there
    // before.
    FCreatedImageFolder = folder;
  }
  std::vector<uint8_t> bytes;
  std::string extension;
  try {
    if (!ImageFileBytes(AGraphic, bytes, extension)) return false;
  } catch (const std::exception&) {
    // A picture that cannot be encoded costs its own image, not the whole save.
    return false;
  }
  const std::string fileName = UnicodeToUtf8(baseName) + extension;
  std::unique_ptr<plat::TFileReplacement> pending;
  try {
    pending = std::make_unique<plat::TFileReplacement>(folder / fileName);
    pending->Stream().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  } catch (const plat::EStreamError&) {
    return false;
  }
  FPendingImageFiles.push_back(std::move(pending));
  // The reference is relative to the drawing's folder. For a drawing "plan" and a first PNG it is
  // .\plan\plan_1.PNG.
  AFileRef = u".\\" + FFileName + u"\\" + baseName + Utf8ToUnicode(extension);
  return true;
}

void TkvCADDirectExport::CommitFiles(plat::TFileReplacement* ATarget)
{
  std::vector<plat::TFileReplacement*> files;
  for (const auto& file : FPendingImageFiles) files.push_back(file.get());
  // The drawing goes last, after the images it refers to. The list only borrows the pointers; the
  // pending files still belong to FPendingImageFiles.
  files.push_back(ATarget);
  plat::CommitReplacements(files);
  // Reached only if the commit did not throw; otherwise both members keep their state for
  // DiscardFiles.
  FPendingImageFiles.clear();
  FCreatedImageFolder.clear();
}

void TkvCADDirectExport::DiscardFiles()
{
  // The temporary files go with their objects.
  FPendingImageFiles.clear();
  // The pending files had to go first, or the folder would not be empty yet. A folder that holds
  // anything else stays.
  if (!FCreatedImageFolder.empty()) {
    std::error_code ec;
    if (std::filesystem::is_empty(FCreatedImageFolder, ec) && !ec) std::filesystem::remove(FCreatedImageFolder, ec);
    FCreatedImageFolder.clear();
  }
}

// Fills the 128 bytes exactly: 2 for the mark, 4 corners of 24 make 98, and the fields after them
// take the other 30. The position is not checked against the end, so a field added or widened must
// be made up for elsewhere.
std::array<uint8_t, 128> TkvCADDirectExport::Ole2FrameHeader(const TFPoint& AFirst, const TFPoint& ASecond,
                                                             uint32_t AFrameId, int32_t ATileModeDescriptor,
                                                             int32_t AAspect, uint32_t ADataLength)
{
  std::array<uint8_t, 128> header{};
  size_t pos = 0;
  auto put = [&header, &pos](uint64_t AValue, size_t ASize) {
    // Lowest byte first, whatever the machine's byte order: 0x5580 in 2 bytes goes out as 80 55.
    for (size_t i = 0; i < ASize; ++i) header[pos++] = static_cast<uint8_t>(AValue >> (8 * i));
  };
  auto putDouble = [&put](double AValue) {
    uint64_t bits = 0;
    std::memcpy(&bits, &AValue, sizeof bits);
    put(bits, 8);
  };
  auto corner = [&putDouble](double X, double Y) {
    putDouble(X);
    putDouble(Y);
    putDouble(0);
  };
  put(0x5580, 2);
  // The corners run round the rectangle, starting at AFirst and with ASecond opposite it, each
  // with a Z of 0.
  corner(AFirst.X, AFirst.Y);
  corner(ASecond.X, AFirst.Y);
  corner(ASecond.X, ASecond.Y);
  corner(AFirst.X, ASecond.Y);
  put(AFrameId, 4);
  // The lowest bit is stored inverted: a descriptor of 0 goes out as 1, and 1 as 0.
  put(static_cast<uint32_t>(ATileModeDescriptor ^ 1), 4);
  put(256, 4);
  put(2, 4);
  put(1, 2);
  put(0, 4);
  put(static_cast<uint32_t>(AAspect), 4);
  put(ADataLength, 4);
  return header;
}
