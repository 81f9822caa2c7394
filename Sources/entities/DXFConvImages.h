// Raster images: the picture holder TkvPicture, the image definition TkvDXFImageDef (IMAGEDEF, the item class of the
// document's IMAGEDEFS dictionary) with its picture TkvImageDefPicture, and the image entity TkvDXFImageEnt (IMAGE,
// a wipeout that shows a picture), with the routines that load pictures from files and web addresses, reduce large
// bitmaps for drawing and choose how the direct export writes an image.
//
// Loading pictures. A definition loads its file in its after-load step; pictures load through the platform's picture
// registry by the file's extension (BMP files into a TkvBitmap, so that 1-bit pictures stay packed). File names in
// drawings are untrusted Windows paths: they go through the path resolver against the drawing's folder (given
// explicitly, never the working folder), only regular local files open, and a network path is never tried where it
// points; when the path names no file, its file-name part is tried in the drawing's folder. A name starting with
// "http://" or "www." is fetched through the bounded download (time, size, http and https only) into a new
// temporary file with an unguessable name and a cleaned extension, loaded and removed. Every failure (missing file,
// unknown or damaged format, EMF and WMF, pictures above the decoders' size caps, a failed download) leaves the
// picture empty, and the drawing loads on.
//
// Ownership. A definition owns its picture and keeps the list of the images that show it (References, not owned).
// An image holds its definition through a counting holder (a reader's placeholder until links are resolved) and
// shows either the definition's picture (shared, never freed by the image) or a picture of its own (owned). A
// definition that is freed first tells each of its images to let it go, which detaches the shared picture. The
// reduced drawing bitmap, the GDI+ image and the image properties belong to the image; the definition a direct
// export makes for an image belongs to the exporter, and the image only forgets it.
//
// XML: the definition writes and reads "FileName". The image writes the wipeout's attributes, "Transparency",
// "TransparentColor" and "ImageDef" (the definition's handle), and reads those, "FileName" (a picture of its own)
// and a "Calc" child element (Mode 0: U and V from "Point1" and "Point2"; Mode 1: from "Width", "Height" and
// "Angle"). A definition handle that names no definition yet (images are read before the OBJECTS section) is kept
// and looked up again in the image's after-load step and link pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "document/DXFConvTableItems.h"
#include "entities/DXFConvWipeout.h"
#include "foundation/GDIPLUS.h"
#include "foundation/kvBitmap.h"

class TkvDXFImageDef;
class TkvDXFImageEnt;

// ---------------------------------------------------------------------------------------------------------------
// Pictures.

// A picture: one graphic of its own, or none (the platform's picture object).
class TkvPicture {
public:
  TkvPicture();
  TkvPicture(const TkvPicture&) = delete;
  TkvPicture& operator=(const TkvPicture&) = delete;
  virtual ~TkvPicture();

  // Nil when the picture holds none.
  gfx::Graphic* GetGraphic() const { return FGraphic.get(); }
  // Takes AGraphic; nil empties the picture.
  void SetGraphic(std::unique_ptr<gfx::Graphic> AGraphic);
  // A copy of AGraphic; nil empties the picture.
  void AssignGraphic(const gfx::Graphic* AGraphic);
  // A graphic that is not empty.
  bool HasGraphic() const { return FGraphic && !FGraphic->empty(); }
  // The graphic's size; 0 without one.
  int Width() const { return FGraphic ? FGraphic->width() : 0; }
  int Height() const { return FGraphic ? FGraphic->height() : 0; }

private:
  std::unique_ptr<gfx::Graphic> FGraphic;
};

// The picture an image definition owns.
class TkvImageDefPicture : public TkvPicture {
public:
  explicit TkvImageDefPicture(TkvDXFImageDef* AImageDef) : FImageDef(AImageDef) {}
  TkvDXFImageDef* ImageDef() const { return FImageDef; }

private:
  TkvDXFImageDef* FImageDef;
};

// ---------------------------------------------------------------------------------------------------------------
// Module routines.

// How long a web picture may take to arrive, in milliseconds.
constexpr int ImageDownloadTimeOut = 120000;
// The prefix of the temporary file a web picture is loaded from.
constexpr char16_t ImageTempFilePrefix[] = u"~cs_temp_file_";

// True when the path starts with "http://" or "www." (letter case counting): a web address. Any other beginning,
// "https://" included, is a file path.
bool IsURLPath(std::u16string_view APath);
// A picture file of this system (LoadGraphicFile: the picture registry by its extension, a BMP file into a TkvBitmap).
// Nil for a file that is not a regular file, an unknown extension, or a file that does not load. Never raises.
std::unique_ptr<gfx::Graphic> LoadPictureGraphic(const std::filesystem::path& AFile);
// Loads the file a drawing names into APicture: APath through the path resolver against ABaseFolder (relative
// paths are taken from there; the working folder is never used), or, when that names no regular local file, its
// file-name part in ABaseFolder. A network path is never opened where it points. The picture is left as it was when
// no file is found or the file does not load. Answers whether the picture now has a graphic. Never raises.
bool LoadPictureFile(TkvPicture& APicture, std::u16string_view APath, const std::filesystem::path& ABaseFolder);
// The extension of a resource name as a temporary file may carry it: the letters and digits after the last ".",
// lower-cased, at most 8; empty when there is none.
UnicodeString CleanPictureExtension(std::u16string_view AName);
// Fetches a web address (DownloadURLToStream: http and https, time-limited to ImageDownloadTimeOut, size-capped, no
// proxy) and loads the bytes through a new temporary file (LoadGraphicViaTempFile: an unguessable name with the
// cleaned extension of the resource's name, removed after loading). A failed download leaves the picture as it was;
// bytes that arrived but do not load empty it. Answers whether the picture now has a graphic. Never raises.
bool LoadPictureFromURL(TkvPicture& APicture, std::u16string_view AUrl);
// The picture drawn at a quarter (an eighth) of its size, each side at least 1 and the larger at most 4096, into a
// bitmap of the picture's pixel format; nil when that fails.
std::unique_ptr<TkvBitmap> ReducedBitmap4(const gfx::Graphic& AGraphic);
std::unique_ptr<TkvBitmap> ReducedBitmap8(const gfx::Graphic& AGraphic);
// How the direct export writes an image: 0 with its definition; 1 embedded as OLE frames; 2 as an image file of its
// own. 0 when the image has a definition; 1 when AFileIndex is -1; otherwise 2 when the direction from Point to
// Point1 is not a multiple of 90 degrees, else 1 when the direction to Point2 is one and AToOLE is set, else 2.
// Directions within 1e-9 degrees of a multiple of 90 count as one.
int GetImageExportMode(const TkvDXFImageEnt* AImage, int AFileIndex, bool AToOLE);

// ---------------------------------------------------------------------------------------------------------------
// IMAGEDEF.

class TkvDXFImageDef : public TkvDXFOwneredItem {
public:
  KV_DECLARE_CLASS()
  // The owned item's attributes, then "FileName".
  KV_DECLARE_XML_PROPERTIES()

  // With an empty picture of its own.
  TkvDXFImageDef();
  ~TkvDXFImageDef() override;

  const UnicodeString& GetFileName() const { return FFileName; }
  void SetFileName(const UnicodeString& AValue) { FFileName = AValue; }
  // Nil only while the definition is being freed.
  TkvImageDefPicture* GetPicture() const { return FPicture.get(); }
  // The picture's width and height in pixels (Z 0); (0, 0, 0) without a graphic.
  TFPoint GetSize() const;
  // What a file gave of the picture: its size in pixels, the size of a pixel in drawing units and the resolution
  // units (0 none, 2 centimetres, 5 inches); (0, 0) and 0 where it gave none.
  const TFPoint& GetImageSize() const { return FImageSize; }
  void SetImageSize(const TFPoint& AValue) { FImageSize = AValue; }
  const TFPoint& GetPixelSize() const { return FPixelSize; }
  void SetPixelSize(const TFPoint& AValue) { FPixelSize = AValue; }
  uint8_t GetResolutionUnits() const { return FResolutionUnits; }
  void SetResolutionUnits(uint8_t AValue) { FResolutionUnits = AValue; }
  // What the writers write: the size a file gave, else the picture's (GetSize); the pixel size a file gave, else one
  // over that size.
  TFPoint SizeToWrite() const;
  TFPoint PixelSizeToWrite() const;
  // The picture's file loaded only in part (its graphic's loadIncomplete): the picture shows what was read.
  bool PictureIncomplete() const;
  // The images that show the definition, in address order.
  const std::vector<TkvDXFImageEnt*>& References() const { return FReferences; }
  // Adds an image once; removes it.
  void AddReference(TkvDXFImageEnt* AImage);
  void RemoveReference(TkvDXFImageEnt* AImage);

  // The file name's last part (after the last "/" when it holds one, else the file-name part of the path) without
  // its extension; when that is empty, the owned item's own name.
  UnicodeString EntName() const override;
  // The owned item's copy, then the file name.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Loads the picture from the file name: a web address through LoadPictureFromURL, anything else through
  // LoadPictureFile against the document's folder; a platform bitmap becomes a TkvBitmap. A name and folder that
  // were loaded (or tried) before are not loaded again. A file that loads only in part is kept as far as it was
  // read, PictureIncomplete tells, and the drawing loading AConverter on this thread reports what it left out
  // (TkvCADImage::ReportItemLoadWarnings). Never raises.
  void Loaded(TkvDXFConverter* AConverter) override;
  // Every image that shows the definition, the last first, lets it go; then the inherited step.
  void ReleaseReferences() override;
  // Also frees the reference list and the picture.
  void FreeOwnedParts() override;

private:
  std::unique_ptr<TkvImageDefPicture> FPicture;
  UnicodeString FFileName;
  TFPoint FImageSize{}, FPixelSize{};
  uint8_t FResolutionUnits = 0;
  std::vector<TkvDXFImageEnt*> FReferences;
  // What the last load tried: the file name and the folder it was resolved against.
  UnicodeString FLoadedName;
  std::filesystem::path FLoadedFolder;
  bool FLoadTried = false;
};

// ---------------------------------------------------------------------------------------------------------------
// IMAGE.

// The bits of the image's extended flags.
constexpr uint8_t ImageFlagsExMonochrome = 0x1;
constexpr uint8_t ImageFlagsExNoSelectionFill = 0x2;
// The reduced drawing bitmap is made for pictures above this many pixels times 1.2.
constexpr double ImageDrawBitmapPixels = 16777216;
// The longest side of a reduced drawing bitmap.
constexpr int ImageDrawBitmapSide = 4096;

class TkvDXFImageEnt : public TkvCADWipeout {
public:
  KV_DECLARE_CLASS()
  // See the top of the file.
  KV_DECLARE_XML_PROPERTIES()

  // Flags 3, transparent colour white, no definition and no picture, export file index -1.
  TkvDXFImageEnt();
  ~TkvDXFImageEnt() override;

  // --- The definition and the picture ------------------------------------------------------------------------------
  // A TkvDXFImageDef, a reader's placeholder until links are resolved, or nil.
  TkvDXFEntity* GetImageDef() const;
  // The definition as such; nil for none or a placeholder.
  TkvDXFImageDef* ImageDef() const;
  // The current picture is dropped (a definition's detached, an own one freed), the image leaves the old
  // definition's references and holds AValue (a definition, a placeholder, or nil; any other object counts as nil).
  // A definition takes the image into its references and gives it its picture when that has a graphic; then the
  // monochrome flag and the transparent colour (white, or a PNG picture's own, with its transparency) follow the
  // picture.
  void SetImageDef(TkvDXFEntity* AValue);
  // The image shows a copy of AGraphic in a picture of its own (the definition stays set); monochrome and
  // transparency follow the graphic. (Both setters drop the reduced bitmap and the GDI+ image of the old picture.)
  void SetImage(const gfx::Graphic* AGraphic);
  // The picture shown: the definition's or the image's own; nil when it shows none.
  TkvPicture* GetPicture() const { return FPicture; }
  bool OwnsPicture() const { return FPicture && FPicture == FOwnPicture.get(); }
  // Makes the picture's graphic a TkvBitmap (nothing without a graphic or for a TkvBitmap already); a definition's
  // picture changes for every image that shows it.
  virtual void ConvertToBitmap();

  // --- Display -----------------------------------------------------------------------------------------------------
  bool IsMonoChrome() const { return (FFlagsEx & ImageFlagsExMonochrome) != 0; }
  void SetMonoChrome(bool AValue);
  // Bit 1 of the extended flags: the image is not filled into the selection matrix.
  bool GetFlagsExBit1() const { return (FFlagsEx & ImageFlagsExNoSelectionFill) != 0; }
  void SetFlagsExBit1(bool AValue);
  uint8_t GetFlagsEx() const { return FFlagsEx; }
  // Flag 8 of the display flags.
  bool GetTransparency() const { return (FFlags & ImageFlagTransparency) != 0; }
  void SetTransparency(bool AValue);
  uint32_t GetTransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(uint32_t AValue) { FTransparentColor = AValue; }
  // 0; setting does nothing.
  double GetRotate() const { return 0; }
  void SetRotate(double) {}
  // Nil when none.
  const TkvImageProperties* GetImageProperties() const { return FImageProperties.get(); }
  void SetImageProperties(const TkvImageProperties* AValue);

  // --- Drawing -----------------------------------------------------------------------------------------------------
  // The reduced bitmap the renderer's raster cache draws (nil when none) and its reduction (0, 4 or 8).
  const TkvBitmap* GetDrawBitmap() const { return FBitMap.get(); }
  int GetScaleMode() const { return FScaleMode; }
  // Rebuilds the reduced bitmap for pictures above 1.2 x 16777216 pixels: a 1-bit picture at a quarter
  // (AScaleMode 4) or an eighth (8) of its size and nothing for any other mode; any other picture with its longer
  // side 4096. Its transparency follows the image's.
  void UpdateDrawBitmap(int AScaleMode);
  // The GDI+ image of the picture (nil when none); CreateGDIPImage makes it when missing, keeping it only when GDI+
  // accepted it.
  const TkvGDIPlusImage* GetGDIPImage() const { return FGDIPImage.get(); }
  void CreateGDIPImage();
  void FreeGDIPImage() { FGDIPImage.reset(); }
  // Turns the picture and the image by (round(AAngle mod 360) div 90) x 90 degrees: the pixels clockwise as
  // displayed and U and V counter-clockwise, so that the image shows what it showed from a frame turned back; the
  // centre stays. False, with nothing changed, for a turn of 0. With a document the image loads again.
  bool RotateImage(TkvDXFConverter* AConverter, double AAngle);

  // The handle of the image's IMAGEDEF_REACTOR (the object that ties it to its definition) as the file gave it: 0
  // for none. The model keeps no reactor object of its own: the writers write one under this handle.
  uint64_t GetReactorHandle() const { return FReactorHandle; }
  void SetReactorHandle(uint64_t AValue) { FReactorHandle = AValue; }

  // --- Direct export -----------------------------------------------------------------------------------------------
  TkvDXFImageDef* GetImageDefExport() const { return FImageDefExport; }
  void SetImageDefExport(TkvDXFImageDef* AValue) { FImageDefExport = AValue; }
  bool GetDirectExportConverImageToOLE() const { return FDirectExportConverImageToOLE; }
  void SetDirectExportConverImageToOLE(bool AValue) { FDirectExportConverImageToOLE = AValue; }
  int GetDirectExportImageFileIndex() const { return FDirectExportImageFileIndex; }
  void SetDirectExportImageFileIndex(int AValue) { FDirectExportImageFileIndex = AValue; }
  // The number of tiles the direct export cuts the picture into (ImageTileGrid); 0 without a graphic or for a
  // metafile (a display list, not cut).
  int TileCount() const;

  // --- Entity operations -------------------------------------------------------------------------------------------
  TkvCADEntities GetEntType() const override { return ceImageEnt; }
  // "IMAGEENT", with a picture followed by its width and height ("IMAGEENT 640 x 480").
  UnicodeString EntName() const override;
  // Point, Point1, Point2 and Point3; false.
  bool GetBoxPoints(TFPointProc AProc, bool AAll) const override;
  bool IsOnePixelOptimisationValid() const override { return false; }
  // A placeholder definition becomes the definition it names in IMAGEDEFS; a definition handle read from XML is
  // looked up there.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // The definition being removed is let go (SetImageDef(nil)) and forgotten as the export definition.
  TkvDXFEntity* RemoveReferenceTo(TkvDXFEntity* AObject) override;
  // The wipeout's copy; from another image also its image properties, extended flags, definition (or a copy of its
  // own picture), reactor handle, transparency and transparent colour. The reduced bitmap and the GDI+ image are
  // dropped.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Drops the GDI+ image and the reduced bitmap, shows the definition's picture again when it has one now, gives the
  // graphic the image's transparency; then the wipeout's step.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The clip points, the export definition and the definition are let go.
  void ReleaseReferences() override;
  // Also frees the GDI+ image, the image properties, the reduced bitmap and an own picture.
  void FreeOwnedParts() override;
  // The box of the boundary points grown by the four corners.
  void UpdateBox() override;
  // The direct export writes the image as tiles when it embeds it as OLE frames (export mode 1) and it has more
  // than one tile; the group (owned) then holds one point per tile, each loaded in the document given as AMessage.
  bool HasSubEntityGroup() const override;
  bool OwnsSubEntities() const override { return true; }
  bool CollectSubEntities(TObject* AMessage) override;

private:
  // Drops the picture shown (a definition's is detached, an own one freed).
  void DropPicture();
  // Monochrome and transparency from AGraphic (steps 5 and 6 of SetImageDef).
  void TakeGraphicTraits(const gfx::Graphic* AGraphic);
  // SetImageDef for a definition the image's stored data names (the XML form): the transparency and the
  // transparent colour stored with the image stay as they are.
  void AttachStoredImageDef(TkvDXFImageDef* ADefinition);
  // The definition of AHandle in the document's IMAGEDEFS; nil when none.
  static TkvDXFImageDef* FindImageDef(TkvDXFConverter* AConverter, uint64_t AHandle);
  // Reads the "Calc" element.
  void ReadXMLCalc(TkvNodeSample* ANode);

  uint8_t FFlagsEx = 0;
  TkvPicture* FPicture = nullptr;
  std::unique_ptr<TkvPicture> FOwnPicture;
  TObjectPtr<TkvTableItem> FImageDefItem;
  uint64_t FImageDefHandle = 0;  // a definition handle from XML not found yet
  uint64_t FReactorHandle = 0;
  TkvDXFImageDef* FImageDefExport = nullptr;
  uint32_t FTransparentColor = 0xFFFFFF;
  std::unique_ptr<TkvImageProperties> FImageProperties;
  bool FDirectExportConverImageToOLE = false;
  int FDirectExportImageFileIndex = -1;
  std::unique_ptr<TkvBitmap> FBitMap;
  int FScaleMode = 0;
  std::unique_ptr<TkvGDIPlusImage> FGDIPImage;
};
