// Raster images: pictures, their loading, the image definition and the image entity's definition, picture and
// entity operations. (Bitmaps for drawing and turning: DXFConvImagesBitmap.cpp; the XML form: DXFConvImagesXML.cpp.)
#include "entities/DXFConvImages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvModule.h"
#include "document/DXFConvPicture.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionFiles.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"
#include "foundation/kvFunctionText.h"
#include "platform/gfx/Metafile.h"

// Loads pictures from files and URLs, holds them in image definitions and lets image entities show
// them. An entity's FPicture points either into its definition's picture, which it shares, or to
// its own FOwnPicture. Definition and entity refer to each other, and SetImageDef is where the
// entity keeps both directions in step. A definition fetches its picture in Loaded; an entity that
// found none when it was attached looks again in its own Loaded, so definitions have to be loaded
// before the images that use them.
KV_IMPLEMENT_CLASS(TkvDXFImageDef, TkvDXFOwneredItem)
KV_IMPLEMENT_CLASS(TkvDXFImageEnt, TkvCADWipeout)

// ---------------------------------------------------------------------------------------------------------------
// Pictures.

TkvPicture::TkvPicture() = default;
TkvPicture::~TkvPicture() = default;

// Takes over the graphic and frees the one held before; nil empties the picture.
void TkvPicture::SetGraphic(std::unique_ptr<gfx::Graphic> AGraphic) { FGraphic = std::move(AGraphic); }

// Holds a clone, so the caller keeps its own graphic; nil empties the picture.
void TkvPicture::AssignGraphic(const gfx::Graphic* AGraphic)
{
  FGraphic = AGraphic ? AGraphic->clone() : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Module routines.

bool IsURLPath(std::u16string_view APath) { return APath.starts_with(u"http://") || APath.starts_with(u"www."); }

// Turns every failure into nil: a path that is no regular file as well as any exception from the
// decoder.
std::unique_ptr<gfx::Graphic> LoadPictureGraphic(const std::filesystem::path& AFile)
{
  try {
    std::error_code error;
    if (!std::filesystem::is_regular_file(AFile, error)) return nullptr;
    return LoadGraphicFile(AFile);
  } catch (...) {
    return nullptr;
  }
}

// Tries the path as given first, then what XrefFileName makes of it, both against the base folder.
// A failed load leaves the present graphic in place, so the answer tells whether the picture holds
// a graphic, not whether this call loaded one.
bool LoadPictureFile(TkvPicture& APicture, std::u16string_view APath, const std::filesystem::path& ABaseFolder)
{
  try {
    std::filesystem::path file = ResolveLocalFile(APath, ABaseFolder);
    if (file.empty()) file = ResolveLocalFile(XrefFileName(APath), ABaseFolder);
    if (!file.empty())
      if (std::unique_ptr<gfx::Graphic> graphic = LoadPictureGraphic(file)) APicture.SetGraphic(std::move(graphic));
  } catch (...) {
    // A path that cannot be resolved names no file.
  }
  return APicture.HasGraphic();
}

// Reduces what follows the last dot to at most 8 lower-case ASCII letters and digits:
// "photo.JPG?x" gives "jpg", "a.jpeg2000x" gives "jpeg2000", and a name without a dot gives an
// empty text.
UnicodeString CleanPictureExtension(std::u16string_view AName)
{
  const size_t dot = AName.find_last_of(u'.');
  if (dot == std::u16string_view::npos) return {};
  UnicodeString ext;
  for (char16_t c : AName.substr(dot + 1)) {
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    // Ends at the first other character instead of skipping it, which keeps separators and URL
    // queries out of the extension given to the temporary file.
    if (!letter && !(c >= u'0' && c <= u'9')) break;
    if (ext.size() == 8) break;
    ext.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
  }
  return ext;
}

// A failed or empty download keeps the graphic already held, whereas an exception clears it. The
// answer again tells only whether there is a graphic now.
bool LoadPictureFromURL(TkvPicture& APicture, std::u16string_view AUrl)
{
  try {
    plat::TMemoryStream stream;
    UnicodeString name;
    // No proxy is used: the record stays empty, and no password is kept anywhere.
    if (!DownloadURLToStream(AUrl, stream, ImageDownloadTimeOut, false, TkvHTTPProxyInfo{}, name)) return APicture.HasGraphic();
    if (stream.Size() == 0) return APicture.HasGraphic();
    // The stream has just been written, so it is set back for the loader to read from the first
    // byte.
    stream.SetPosition(0);
    APicture.SetGraphic(LoadGraphicViaTempFile(stream, ImageTempFilePrefix, CleanPictureExtension(name)));
  } catch (...) {
    APicture.SetGraphic(nullptr);
  }
  return APicture.HasGraphic();
}

namespace {

// The direction from A to B is a multiple of 90 degrees (within 1e-9 degrees).
bool IsRightAngleDirection(const TFPoint& A, const TFPoint& B)
{
  // An angle slightly below a multiple of 90 leaves a remainder near 90, not near 0, so both ends
  // are tested: 179.9999999995 leaves 89.9999999995, which is 5e-10 short of 90 and passes.
  const double remainder = std::fmod(GetAngleOfVector(A, B), 90.0);
  return remainder < 1e-9 || 90.0 - remainder < 1e-9;
}

}  // namespace

// Answers 0 without an image or when it has a definition, otherwise 1 or 2. HasSubEntityGroup
// offers tiles for mode 1 only.
int GetImageExportMode(const TkvDXFImageEnt* AImage, int AFileIndex, bool AToOLE)
{
  if (!AImage || AImage->ImageDef()) return 0;
  // With file index -1 neither the directions of the sides nor AToOLE matter.
  if (AFileIndex == -1) return 1;
  const TFPoint point = AImage->GetPoint();
  if (!IsRightAngleDirection(point, AImage->GetPoint1())) return 2;
  // Mode 1 needs both sides at right angles and AToOLE; when one of these is missing the mode is
  // 2.
  return IsRightAngleDirection(point, AImage->GetPoint2()) && AToOLE ? 1 : 2;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFImageDef.

TkvDXFImageDef::TkvDXFImageDef() : FPicture(std::make_unique<TkvImageDefPicture>(this)) {}
TkvDXFImageDef::~TkvDXFImageDef() = default;

TFPoint TkvDXFImageDef::GetSize() const
{
  // FPicture itself is nil once FreeOwnedParts has run.
  if (!FPicture || !FPicture->GetGraphic()) return {0, 0, 0};
  return {static_cast<double>(FPicture->Width()), static_cast<double>(FPicture->Height()), 0};
}

namespace {

// A size a file gave: both sides above 0 and finite.
bool IsGivenSize(const TFPoint& ASize)
{
  // A NaN fails the comparisons with 0, an infinite side fails isfinite.
  return ASize.X > 0 && ASize.Y > 0 && std::isfinite(ASize.X) && std::isfinite(ASize.Y);
}

}  // namespace

TFPoint TkvDXFImageDef::SizeToWrite() const
{
  return IsGivenSize(FImageSize) ? TFPoint{FImageSize.X, FImageSize.Y, 0} : GetSize();
}

TFPoint TkvDXFImageDef::PixelSizeToWrite() const
{
  if (IsGivenSize(FPixelSize)) return TFPoint{FPixelSize.X, FPixelSize.Y, 0};
  const TFPoint size = SizeToWrite();
  // Without a given pixel size one image width and height count as one unit: 200 x 100 gives 0.005
  // x 0.01. A side of 0 stays 0 instead of being divided by.
  return TFPoint{size.X > 0 ? 1 / size.X : 0, size.Y > 0 ? 1 / size.Y : 0, 0};
}

// The list is kept sorted by address, which the binary search here and in RemoveReference relies
// on. An image is entered once however often it is added, so a single removal is enough.
void TkvDXFImageDef::AddReference(TkvDXFImageEnt* AImage)
{
  if (!AImage) return;
  const auto it = std::lower_bound(FReferences.begin(), FReferences.end(), AImage);
  if (it == FReferences.end() || *it != AImage) FReferences.insert(it, AImage);
}

void TkvDXFImageDef::RemoveReference(TkvDXFImageEnt* AImage)
{
  const auto it = std::lower_bound(FReferences.begin(), FReferences.end(), AImage);
  if (it != FReferences.end() && *it == AImage) FReferences.erase(it);
}

// Takes the part after the last slash, or XrefFileName's result when there is no slash, and cuts
// it at its last dot: "img/plan.v2.png" gives "plan.v2".
UnicodeString TkvDXFImageDef::EntName() const
{
  const std::u16string_view name = FFileName;
  const size_t slash = name.find_last_of(u'/');
  UnicodeString last = slash != std::u16string_view::npos ? UnicodeString(name.substr(slash + 1)) : XrefFileName(name);
  const size_t dot = last.find_last_of(u'.');
  if (dot != UnicodeString::npos) last.resize(dot);
  // A name such as ".png" has nothing left before its dot, so the inherited name is used.
  return last.empty() ? TkvDXFOwneredItem::EntName() : last;
}

bool TkvDXFImageDef::PictureIncomplete() const
{
  const gfx::Graphic* graphic = FPicture ? FPicture->GetGraphic() : nullptr;
  return graphic && graphic->loadIncomplete();
}

// Neither the picture, the list of images nor the record of the last load is copied; the copy gets
// its picture when its own Loaded runs.
void TkvDXFImageDef::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFOwneredItem::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvDXFImageDef*>(ASource); source && source != this) {
    FFileName = source->FFileName;
    FImageSize = source->FImageSize;
    FPixelSize = source->FPixelSize;
    FResolutionUnits = source->FResolutionUnits;
  }
}

void TkvDXFImageDef::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFOwneredItem::Loaded(AConverter);
  if (!FPicture) return;
  try {
    const bool url = IsURLPath(FFileName);
    // A URL does not depend on the document's folder; the empty path keeps a change of folder from
    // causing another download.
    const std::filesystem::path folder = url ? std::filesystem::path() : DocumentFolder(AConverter ? AConverter : GetConverter());
    // Loaded may run repeatedly. The same name in the same folder is not tried again, even if the
    // first try gave nothing.
    if (FLoadTried && FLoadedName == FFileName && FLoadedFolder == folder) return;
    // Another file: what the last one gave does not stand for it.
    if (FLoadTried && FLoadedName != FFileName) FPicture->SetGraphic(nullptr);
    // Noted before loading, so that a try ending in an exception counts as done too.
    FLoadTried = true;
    FLoadedName = FFileName;
    FLoadedFolder = folder;
    if (FFileName.empty()) return;
    if (url) LoadPictureFromURL(*FPicture, FFileName);
    else LoadPictureFile(*FPicture, FFileName, folder);
    // A plain bitmap is replaced by a TkvBitmap with the same content. The copy has to be complete
    // before SetGraphic, which frees the bitmap it was made from.
    if (const auto* bitmap = dynamic_cast<const gfx::Bitmap*>(FPicture->GetGraphic())) {
      auto copy = std::make_unique<TkvBitmap>();
      copy->assign(*bitmap);
      FPicture->SetGraphic(std::move(copy));
    }
    // A picture read only in part is the drawing's loss too: the drawing loading it says so, by name.
    if (const gfx::Graphic* graphic = FPicture->GetGraphic(); graphic && graphic->loadIncomplete())
      TkvCADImage::ReportItemLoadWarnings(AConverter ? AConverter : GetConverter(),
                                          u"image definition \"" + EntName() + u"\" (" + XrefFileName(FFileName) + u")",
                                          *graphic);
  } catch (...) {
    // A picture that does not load leaves the definition empty; the drawing loads on.
  }
}

void TkvDXFImageDef::ReleaseReferences()
{
  // Works on a copy because SetImageDef(nullptr) calls RemoveReference, which erases from
  // FReferences during the loop. The call also makes each image drop its pointer into this
  // definition's picture.
  const std::vector<TkvDXFImageEnt*> images = FReferences;
  for (auto it = images.rbegin(); it != images.rend(); ++it) (*it)->SetImageDef(nullptr);
  FReferences.clear();
  TkvDXFOwneredItem::ReleaseReferences();
}

void TkvDXFImageDef::FreeOwnedParts()
{
  TkvDXFOwneredItem::FreeOwnedParts();
  FReferences.clear();
  FReferences.shrink_to_fit();
  FPicture.reset();
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFImageEnt: the definition and the picture.

TkvDXFImageEnt::TkvDXFImageEnt() : FImageDefItem(new TkvTableItem())
{
  FFlags = ImageFlagShow | ImageFlagShowUnaligned;
}

TkvDXFImageEnt::~TkvDXFImageEnt() = default;

// The item may hold a link object that is not resolved yet; ImageDef answers nil for that,
// GetImageDef answers the link itself.
TkvDXFEntity* TkvDXFImageEnt::GetImageDef() const { return FImageDefItem ? FImageDefItem->GetItem() : nullptr; }

TkvDXFImageDef* TkvDXFImageEnt::ImageDef() const { return dynamic_cast<TkvDXFImageDef*>(GetImageDef()); }

// FPicture is only forgotten, since it may belong to the definition; what gets freed is the
// image's own picture.
void TkvDXFImageEnt::DropPicture()
{
  FPicture = nullptr;
  FOwnPicture.reset();
  // What was made from the picture goes with it.
  FGDIPImage.reset();
  FBitMap.reset();
  FScaleMode = 0;
}

void TkvDXFImageEnt::SetMonoChrome(bool AValue)
{
  FFlagsEx = AValue ? (FFlagsEx | ImageFlagsExMonochrome) : (FFlagsEx & ~ImageFlagsExMonochrome);
}

void TkvDXFImageEnt::SetFlagsExBit1(bool AValue)
{
  FFlagsEx = AValue ? (FFlagsEx | ImageFlagsExNoSelectionFill) : (FFlagsEx & ~ImageFlagsExNoSelectionFill);
}

void TkvDXFImageEnt::SetTransparency(bool AValue)
{
  FFlags = AValue ? (FFlags | ImageFlagTransparency) : (FFlags & ~ImageFlagTransparency);
}

// Stores a copy of AValue. An existing record is overwritten in place, so its address stays the
// same; nil frees it.
void TkvDXFImageEnt::SetImageProperties(const TkvImageProperties* AValue)
{
  if (!AValue) FImageProperties.reset();
  else if (FImageProperties) *FImageProperties = *AValue;
  else FImageProperties = std::make_unique<TkvImageProperties>(*AValue);
}

// Without a graphic the monochrome flag goes off and the colour becomes white, while the
// transparency flag stays as it was.
void TkvDXFImageEnt::TakeGraphicTraits(const gfx::Graphic* AGraphic)
{
  SetMonoChrome(AGraphic && AGraphic->pixelFormat() == gfx::pf1bit);
  FTransparentColor = gfx::clWhite;
  if (!AGraphic) return;
  // Passed through a local and written back, so that a change made by GetPngTransparentColor
  // reaches the flag.
  bool transparency = GetTransparency();
  FTransparentColor = GetPngTransparentColor(AGraphic, transparency, gfx::clWhite);
  SetTransparency(transparency);
}

// Detaches the old definition and attaches AValue, which may be a definition, a link still to be
// resolved or nil; any other entity counts as nil. Whatever picture the image had goes first, its
// own one included.
void TkvDXFImageEnt::SetImageDef(TkvDXFEntity* AValue)
{
  DropPicture();
  if (TkvDXFImageDef* old = ImageDef()) old->RemoveReference(this);
  TkvDXFEntity* value = AValue && (IsLinkObject(AValue) || dynamic_cast<TkvDXFImageDef*>(AValue)) ? AValue : nullptr;
  // A stored handle would otherwise let ResolveLinks or Loaded attach a definition again after
  // this call had removed it.
  FImageDefHandle = 0;
  if (FImageDefItem) FImageDefItem->SetItem(value);
  auto* definition = dynamic_cast<TkvDXFImageDef*>(value);
  // A link ends here without a picture; ResolveLinks calls again with the object the link stands
  // for.
  if (!definition) return;
  definition->AddReference(this);
  TkvPicture* picture = definition->GetPicture();
  // FPicture stays nil while the definition has no graphic, which is the sign for Loaded to look
  // once more.
  if (picture && picture->HasGraphic()) FPicture = picture;
  TakeGraphicTraits(FPicture ? FPicture->GetGraphic() : nullptr);
}

// Used for a definition found by its stored handle: SetImageDef would take transparency and colour
// from the graphic, so the values the image already has are put back afterwards.
void TkvDXFImageEnt::AttachStoredImageDef(TkvDXFImageDef* ADefinition)
{
  const bool transparency = GetTransparency();
  const uint32_t color = FTransparentColor;
  SetImageDef(ADefinition);
  SetTransparency(transparency);
  FTransparentColor = color;
}

void TkvDXFImageEnt::SetImage(const gfx::Graphic* AGraphic)
{
  FGDIPImage.reset();
  FBitMap.reset();
  FScaleMode = 0;
  // A picture belonging to the definition is let go, not overwritten, because other images may
  // show it.
  if (!OwnsPicture()) FPicture = nullptr;
  if (!FOwnPicture) FOwnPicture = std::make_unique<TkvPicture>();
  FOwnPicture->AssignGraphic(AGraphic);
  FPicture = FOwnPicture.get();
  TakeGraphicTraits(AGraphic);
}

int TkvDXFImageEnt::TileCount() const
{
  const gfx::Graphic* graphic = FPicture ? FPicture->GetGraphic() : nullptr;
  // Metafiles are not divided into tiles and count 0, like a missing or empty graphic.
  if (!graphic || graphic->empty() || dynamic_cast<const gfx::Metafile*>(graphic)) return 0;
  TPoint last{}, size{};
  ImageTileGrid(graphic->width(), graphic->height(), static_cast<TPixelFormat>(graphic->pixelFormat()), last, size);
  // ImageTileGrid gives the indices of the last column and row, hence the additions: (2, 1) means
  // 3 x 2 = 6 tiles.
  return (last.X + 1) * (last.Y + 1);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFImageEnt: entity operations.

UnicodeString TkvDXFImageEnt::EntName() const
{
  UnicodeString name = TkvCADWipeout::EntName();
  if (!FPicture || !FPicture->GetGraphic()) return name;
  char size[40];
  std::snprintf(size, sizeof size, " %d x %d", FPicture->Width(), FPicture->Height());
  return name + AsciiToUnicode(size);
}

bool TkvDXFImageEnt::GetBoxPoints(TFPointProc AProc, bool) const
{
  if (!AProc) return false;
  AProc(FPoint);
  AProc(GetPoint1());
  AProc(GetPoint2());
  AProc(GetPoint3());
  return false;
}

// Handle 0 means that none was stored. An unknown handle and an entity of another kind both answer
// nil.
TkvDXFImageDef* TkvDXFImageEnt::FindImageDef(TkvDXFConverter* AConverter, uint64_t AHandle)
{
  const TkvDXFGroup* definitions = AConverter && AHandle != 0 ? AConverter->GetSection(csImageDefs) : nullptr;
  if (!definitions) return nullptr;
  const int index = definitions->IndexOfHandle(AHandle);
  return index >= 0 ? dynamic_cast<TkvDXFImageDef*>(definitions->GetEntity(index)) : nullptr;
}

void TkvDXFImageEnt::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvCADWipeout::ResolveLinks(AConverter);
  if (!AConverter) return;
  TkvDXFEntity* held = GetImageDef();
  if (held && IsLinkObject(held)) {
    auto* link = static_cast<TkvLinkObject*>(held);
    // A link whose object is not found, or is no definition, leaves the image without one.
    SetImageDef(link->GetObject(AConverter->GetSection(csImageDefs)));
  } else if (!held && FImageDefHandle != 0) {
    // When the search fails the handle is kept, so Loaded can try it again.
    if (TkvDXFImageDef* definition = FindImageDef(AConverter, FImageDefHandle)) AttachStoredImageDef(definition);
  }
}

TkvDXFEntity* TkvDXFImageEnt::RemoveReferenceTo(TkvDXFEntity* AObject)
{
  TkvDXFEntity* result = TkvCADWipeout::RemoveReferenceTo(AObject);
  // Clearing the item alone would leave FPicture pointing into the removed definition's picture.
  if (AObject && AObject == GetImageDef()) SetImageDef(nullptr);
  if (AObject && AObject == FImageDefExport) FImageDefExport = nullptr;
  return result;
}

void TkvDXFImageEnt::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvCADWipeout::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFImageEnt*>(ASource);
  if (!source || source == this) return;
  SetImageProperties(source->FImageProperties.get());
  FBitMap.reset();
  FScaleMode = 0;
  // Copied before SetImageDef, which sets the monochrome bit anew from the graphic when there is a
  // definition.
  FFlagsEx = source->FFlagsEx;
  SetImageDef(source->GetImageDef());
  // The definition's picture is shared, but a picture the source owns is cloned, so that each
  // image frees its own. The copy is then detached from any definition.
  if (!FPicture && source->OwnsPicture()) {
    SetImageDef(nullptr);
    FOwnPicture = std::make_unique<TkvPicture>();
    FOwnPicture->AssignGraphic(source->FPicture->GetGraphic());
    FPicture = FOwnPicture.get();
  }
  FReactorHandle = source->FReactorHandle;
  // These come after SetImageDef because that call replaces both with what the graphic suggests.
  SetTransparency(source->GetTransparency());
  FTransparentColor = source->FTransparentColor;
  FGDIPImage.reset();
}

void TkvDXFImageEnt::Loaded(TkvDXFConverter* AConverter)
{
  FGDIPImage.reset();
  FBitMap.reset();
  FScaleMode = 0;
  // A second chance for a handle that ResolveLinks could not settle, with the image's own
  // converter when none is passed.
  if (!GetImageDef() && FImageDefHandle != 0)
    if (TkvDXFImageDef* definition = FindImageDef(AConverter ? AConverter : GetConverter(), FImageDefHandle))
      AttachStoredImageDef(definition);
  // The definition's picture, loaded by now: the display flags stay the image's own (a file that shows an opaque
  // picture transparent keeps saying so), the transparent colour follows the picture.
  if (!FPicture)
    if (TkvDXFImageDef* definition = ImageDef(); definition && definition->GetPicture() &&
                                                 definition->GetPicture()->HasGraphic()) {
      const bool transparency = GetTransparency();
      SetImageDef(definition);
      SetTransparency(transparency);
    }
  // The graphic may be the definition's, in which case the setting holds for the other images
  // showing it as well.
  if (FPicture && FPicture->GetGraphic()) FPicture->GetGraphic()->setTransparent(GetTransparency());
  TkvCADWipeout::Loaded(AConverter);
}

void TkvDXFImageEnt::ReleaseReferences()
{
  TkvCADWipeout::ReleaseReferences();
  FImageDefExport = nullptr;
  // Takes the image off its definition's list, which would otherwise keep a pointer to an image
  // about to go.
  SetImageDef(nullptr);
}

void TkvDXFImageEnt::FreeOwnedParts()
{
  TkvCADWipeout::FreeOwnedParts();
  FGDIPImage.reset();
  FImageProperties.reset();
  FBitMap.reset();
  DropPicture();
  // Freed after the pictures; from here on GetImageDef answers nil.
  FImageDefItem.reset();
}

void TkvDXFImageEnt::UpdateBox()
{
  TkvCADWipeout::UpdateBox();
  // The four corners are added to the box the base class computed, so a turned image is covered in
  // full.
  GrowBox(FBox, FPoint);
  GrowBox(FBox, GetPoint1());
  GrowBox(FBox, GetPoint2());
  GrowBox(FBox, GetPoint3());
}

// An image with a definition has mode 0 and thus no group; a single tile needs none either.
bool TkvDXFImageEnt::HasSubEntityGroup() const
{
  return GetImageExportMode(this, FDirectExportImageFileIndex, FDirectExportConverImageToOLE) == 1 && TileCount() > 1;
}

bool TkvDXFImageEnt::CollectSubEntities(TObject* AMessage)
{
  TkvDXFGroup* group = GetSubEntityGroup();
  if (!group) return false;
  // The group is filled once; later calls answer true without adding points again.
  if (group->GetCount() > 0) return true;
  auto* document = dynamic_cast<TkvDXFConverter*>(AMessage);
  const int tiles = TileCount();
  // One point entity stands for each tile, and it is loaded only when AMessage is a converter.
  for (int i = 0; i < tiles; ++i) {
    TObjectPtr<TkvDXFPoint> point(new TkvDXFPoint());
    TkvDXFPoint* raw = point.get();
    // A rejected point is still owned by the pointer and freed with it; an accepted one belongs to
    // the group, hence the release.
    if (group->AddEntity(raw) < 0) continue;
    point.release();
    if (document) document->Loads(raw);
  }
  return group->GetCount() > 0;
}
