// External references: TkvDXFXref, the only child of an external-reference block, which finds the referenced file,
// loads it into a picture of the class the document's extension registry names for the file's extension, links the
// loaded document to the host and, when the host is iterated, iterates the referenced model space inside the host's
// iteration.
//
// Finding the file. Paths written in drawings are Windows paths; they are resolved through the platform's path
// resolver ("\" and "/" separate names, a drive is dropped, each name matched exactly and then without regard to
// letter case in its folder). A relative path is taken from the folder of the document that refers to the file (its
// FileName): the process's working folder is never read or changed. Only regular files are opened, and a network
// path ("//" or "\\") is never tried where it points; a file of the same name in the drawing's folder or in a search
// folder is taken instead.
//
// Loading. The load runs with the global lock of LoadingXRefs held for its whole length (loads are serialised across
// threads; a nested reference in the loaded file locks again on the same thread), with LoadPreviewOnly cleared for
// this thread and restored afterwards, whatever happens. References nest at most MaxXrefNesting deep on a thread, and
// a file that is the file of the referring document or of one of its owner documents is not loaded again: a drawing
// that refers to itself, directly or through others, is loaded once. Any failure of the load leaves the reference
// without a picture, and Load answers false. A file whose picture loads only in part (the picture's loadIncomplete)
// is a failure too, but the picture keeps what was read: Load answers false, the reference keeps the picture and
// LoadIncomplete tells; the block keeps such a reference (TkvDXFBlock::LoadXref), so the partial drawing is shown.
// Its load warnings become the referring drawing's, each after the reference's name and file name, when that drawing
// is loading on this thread (TkvCADImage::ReportItemLoadWarnings): a drawing that holds a damaged reference says so.
//
// Ownership: the reference owns its picture, which holds one counted reference to the referenced document (blocks
// that refer to one file share that document through copies of the picture). It is owned by its block; the root
// document lists it (XRefs) while a block holds it.
#pragma once

#include <cstdint>
#include <vector>

#include "document/DXFConvInserts.h"
#include "document/DXFConvPicture.h"
#include "document/DXFConvTableItems.h"

namespace plat {
class TStringList;
}

// The depth of external references loaded inside one another on one thread.
constexpr int MaxXrefNesting = 16;

class TkvDXFXref : public TkvDXFOwneredItem, public IkvXrefDocument {
public:
  KV_DECLARE_CLASS()

  TkvDXFXref();

  // "FileName" is the path; reading a different name (letter case ignored) loads again through Load, with the
  // document's search folders.
  KV_DECLARE_XML_PROPERTIES()
  bool IsDrawingEntity() const override { return true; }
  // The box of the referenced model space, in the referenced drawing's coordinates.
  TFRect GetBox() const override { return FBox; }
  TkvCADEntities GetEntType() const override { return ceXRef; }
  // The owner's layer; nil without owner.
  TkvDXFEntity* GetLayer() const override;
  // Without a picture nothing. Otherwise the procedure for the reference itself; then, unless the referenced
  // document is already being iterated through this reference, its model space inside the host's iteration (see
  // the source); the finishing procedure runs for the reference at the end, also when nothing was iterated and when
  // the iteration failed.
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;
  // The picture (with its document, unless shared) is freed, the inherited step runs, then the reference leaves
  // LoadingXRefs.
  void ReleaseReferences() override;
  // The inherited step, then the picture when it is still there.
  void FreeOwnedParts() override;
  // The inherited step; the box is emptied; with a picture, its document is linked to this reference and AConverter
  // (unless another reference holds that link), the box becomes that of its model layout, and it takes AConverter's
  // curve part counts.
  void Loaded(TkvDXFConverter* AConverter) override;

  // Finds and loads the file AName for AConverter (see the top of the file); ASearchPaths replaces the document's
  // search folders when given. Answers whether a file was found and loaded; a file found whose extension names no
  // drawing picture answers true without a picture. The reference is named after the file in every case. A file
  // that loads only in part answers false and leaves its picture in place (LoadIncomplete).
  bool Load(TkvDXFConverter* AConverter, const UnicodeString& AName, const plat::TStringList* ASearchPaths = nullptr);
  // The owner when it is a block, else nil.
  TkvDXFBlock* GetOwnerBlock() const;

  // The path as found.
  const UnicodeString& GetPath() const { return FPath; }
  void SetPath(const UnicodeString& AValue) { FPath = AValue; }
  void SetBox(const TFRect& AValue) { FBox = AValue; }
  // The loaded picture; nil when none.
  TkvCADImage* GetCADImage() const { return FCADImage.get(); }
  // The picture holds only part of its file (its loadIncomplete); false without a picture.
  bool LoadIncomplete() const;
  // The reference takes the picture over (the old one is freed, see ReleaseCADImage).
  void SetCADImage(TObjectPtr<TkvCADImage> AValue);
  // The picture's document; nil without picture.
  TkvDXFConverter* GetXrefConverter() const override;
  // The documents being iterated through this reference right now.
  const std::vector<TkvDXFConverter*>& InvokeConverters() const { return FInvokeConverters; }

private:
  // Frees the picture. Pictures of one file share its drawing (the loaded one and its copies, TkvDXFBlock's
  // LinkLoadedXref): when the drawing lives on and is linked to this reference, the link (container and owner) is
  // cleared first.
  void ReleaseCADImage();
  // TryXrefFile: whether APath (taken from ABase when relative) is a local file; a path without extension is
  // completed with ".dwg", then ".dxf", each only when registered, and APath takes the extension that was found.
  static bool TryXrefFile(UnicodeString& APath, const std::filesystem::path& ABase);
  // Loads the file found at FPath into a picture (see the source); false on failure, also when the picture loaded
  // only in part (which is kept).
  bool LoadFound(TkvDXFConverter* AConverter, const std::filesystem::path& ABase);

  std::vector<TkvDXFConverter*> FInvokeConverters;
  TObjectPtr<TkvCADImage> FCADImage;
  TFRect FBox;
  UnicodeString FPath;
};

// An insert that attaches a drawing file as an external reference when it is loaded: its after-load step loads
// NameFile into a picture of the class the extension registry names for it and hands the picture to the document's
// AddXRef with Owner as the layout and the insert's own angle, scale and point. The insert made there is RealInsert.
// Only a local regular file is opened (a relative name is taken from the document's folder); a file that cannot be
// read raises from the after-load step. A file that loads only in part is attached as far as it was read, then the
// after-load step raises EFOpenError: the partial drawing is complete in the document before anything unwinds, and a
// second after-load step attaches nothing more.
class TkvDXFInsertXRef : public TkvDXFInsert {
public:
  KV_DECLARE_CLASS()

  void Loaded(TkvDXFConverter* AConverter) override;

  const UnicodeString& GetNameFile() const { return FNameFile; }
  void SetNameFile(const UnicodeString& AValue) { FNameFile = AValue; }
  // The layout that receives the reference; without one the after-load step attaches nothing.
  TkvDXFEntity* GetOwnerLayout() const { return FOwner; }
  void SetOwnerLayout(TkvDXFEntity* AValue) { FOwner = AValue; }
  // The insert AddXRef made; nil before.
  TkvDXFInsert* GetRealInsert() const { return FRealInsert; }

private:
  UnicodeString FNameFile;
  TkvDXFEntity* FOwner = nullptr;       // not owned
  TkvDXFInsert* FRealInsert = nullptr;  // owned by the layout's block
};
