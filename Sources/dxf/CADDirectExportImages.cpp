// The image files of a save: pictures of image entities without a definition are saved beside the target, each
// under a temporary name until the save has succeeded.
#include <cstring>
#include <system_error>

#include "dxf/CADDirectExport.h"
#include "foundation/kvBitmap.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/GraphicRegistry.h"
#include "platform/gfx/RasterGraphic.h"

namespace {

// The extensions an image file may have, upper-cased.
constexpr const char* ImageFileExtensions[] = {".BMP", ".PNG", ".JPG", ".TIF", ".JPEG", ".GIF", ".PCX", ".EMF", ".WMF"};

std::string UpperAscii(std::string AText)
{
  for (char& c : AText)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return AText;
}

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
  if (dynamic_cast<const gfx::Bitmap*>(&AGraphic) || dynamic_cast<const TkvBitmap*>(&AGraphic)) {
    AExtension = ".BMP";
  } else if (dynamic_cast<const gfx::PngGraphic*>(&AGraphic)) {
    AExtension = ".PNG";
  } else if (dynamic_cast<const gfx::JpegGraphic*>(&AGraphic)) {
    AExtension = ".JPG";
  } else {
    const std::string registered = gfx::GraphicRegistry::Instance().extensionOf(AGraphic);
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
  return !ABytes.empty();
}

}  // namespace

bool TkvCADDirectExport::SaveImageGraphic(const gfx::Graphic& AGraphic, UnicodeString& AFileRef)
{
  if (FExportImageFileIndex < 0 || FFileName.empty() || AGraphic.empty()) return false;
  ++FExportImageFileIndex;
  const UnicodeString baseName = FFileName + u"_" + IntToStr(FExportImageFileIndex);
  const std::filesystem::path folder =
      std::filesystem::path(UnicodeToUtf8(FPathDir)) / std::filesystem::path(UnicodeToUtf8(FFileName));
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    if (!std::filesystem::create_directory(folder, ec) || ec) return false;
    FCreatedImageFolder = folder;
  }
  std::vector<uint8_t> bytes;
  std::string extension;
  try {
    if (!ImageFileBytes(AGraphic, bytes, extension)) return false;
  } catch (const std::exception&) {
    return false;
  }
  const std::string fileName = UnicodeToUtf8(baseName) + extension;
  auto pending = std::make_unique<TPendingImageFile>();
  if (!pending->Temp.Create(folder, "." + fileName + ".", ".tmp") || !pending->Temp.SetPlainCreateMode() ||
      !pending->Temp.WriteAll(bytes.data(), bytes.size()) || !pending->Temp.Close())
    return false;
  pending->Final = folder / fileName;
  FPendingImageFiles.push_back(std::move(pending));
  AFileRef = u".\\" + FFileName + u"\\" + baseName + Utf8ToUnicode(extension);
  return true;
}

void TkvCADDirectExport::CommitFiles()
{
  std::vector<std::unique_ptr<TPendingImageFile>> files;
  files.swap(FPendingImageFiles);
  FCreatedImageFolder.clear();
  for (const auto& file : files) {
    std::error_code ec;
    std::filesystem::rename(file->Temp.Path(), file->Final, ec);
    if (ec) throw plat::EFCreateError(u"Cannot create file \"" + Utf8ToUnicode(file->Final.string()) + u"\"");
    file->Temp.Release();
  }
}

void TkvCADDirectExport::DiscardFiles()
{
  // The temporary files go with their objects.
  FPendingImageFiles.clear();
  if (!FCreatedImageFolder.empty()) {
    std::error_code ec;
    if (std::filesystem::is_empty(FCreatedImageFolder, ec) && !ec) std::filesystem::remove(FCreatedImageFolder, ec);
    FCreatedImageFolder.clear();
  }
}

std::array<uint8_t, 128> TkvCADDirectExport::Ole2FrameHeader(const TFPoint& AFirst, const TFPoint& ASecond,
                                                             uint32_t AFrameId, int32_t ATileModeDescriptor,
                                                             int32_t AAspect, uint32_t ADataLength)
{
  std::array<uint8_t, 128> header{};
  size_t pos = 0;
  auto put = [&header, &pos](uint64_t AValue, size_t ASize) {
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
  corner(AFirst.X, AFirst.Y);
  corner(ASecond.X, AFirst.Y);
  corner(ASecond.X, ASecond.Y);
  corner(AFirst.X, ASecond.Y);
  put(AFrameId, 4);
  put(static_cast<uint32_t>(ATileModeDescriptor ^ 1), 4);
  put(256, 4);
  put(2, 4);
  put(1, 2);
  put(0, 4);
  put(static_cast<uint32_t>(AAspect), 4);
  put(ADataLength, 4);
  return header;
}
