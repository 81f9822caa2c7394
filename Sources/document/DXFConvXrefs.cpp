// External references.
#include "document/DXFConvXrefs.h"

#include <algorithm>
#include <system_error>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvModule.h"
#include "platform/PathResolver.h"
#include "platform/StringList.h"
#include "platform/Streams.h"

namespace {

// How a load warning names an external reference: its name and its file's name.
UnicodeString XrefItemName(const UnicodeString& AName, std::u16string_view APath)
{
  return u"external reference \"" + AName + u"\" (" + XrefFileName(APath) + u")";
}

// The depth of external-reference loads running inside one another on this thread.
thread_local int tXrefLoadDepth = 0;

class TXrefDepthGuard {
public:
  TXrefDepthGuard() { ++tXrefLoadDepth; }
  ~TXrefDepthGuard() { --tXrefLoadDepth; }
  TXrefDepthGuard(const TXrefDepthGuard&) = delete;
  TXrefDepthGuard& operator=(const TXrefDepthGuard&) = delete;
};

// LoadPreviewOnly cleared for this thread while the guard lives, and put back afterwards.
class TPreviewOnlyCleared {
public:
  TPreviewOnlyCleared() : FSaved(GetLoadPreviewOnly()) { SetLoadPreviewOnly(false); }
  ~TPreviewOnlyCleared() { SetLoadPreviewOnly(FSaved); }
  TPreviewOnlyCleared(const TPreviewOnlyCleared&) = delete;
  TPreviewOnlyCleared& operator=(const TPreviewOnlyCleared&) = delete;

private:
  bool FSaved;
};

UnicodeString PathText(const std::filesystem::path& APath) { return Utf8ToUnicode(APath.string()); }

// Whether AFile is the file of ADocument or of one of the documents that hold it.
bool IsFileOfDocumentChain(const TkvDXFConverter* ADocument, const std::filesystem::path& AFile)
{
  const TkvDXFConverter* document = ADocument;
  for (int depth = 0; document && depth < 4096; ++depth) {
    if (!document->GetFileName().empty()) {
      const std::filesystem::path own = ResolveLocalFile(document->GetFileName());
      std::error_code error;
      if (!own.empty() && std::filesystem::equivalent(own, AFile, error)) return true;
    }
    document = document->GetOwnerConverter();
    if (document == ADocument) break;
  }
  return false;
}

}  // namespace

KV_IMPLEMENT_CLASS(TkvDXFXref, TkvDXFOwneredItem)

TkvDXFXref::TkvDXFXref() : FBox(BadRectSentinel) {}

TkvDXFEntity* TkvDXFXref::GetLayer() const
{
  const TkvDXFEntity* owner = GetOwner();
  return owner ? owner->GetLayer() : nullptr;
}

TkvDXFBlock* TkvDXFXref::GetOwnerBlock() const { return EntityAs<TkvDXFBlock>(GetOwner()); }

void TkvDXFXref::SetCADImage(TObjectPtr<TkvCADImage> AValue)
{
  if (AValue.get() == FCADImage.get()) return;
  ReleaseCADImage();
  FCADImage = std::move(AValue);
}

void TkvDXFXref::ReleaseCADImage()
{
  if (!FCADImage) return;
  // A drawing that another reference's picture shares outlives this one. The links from the drawing to its
  // reference and that reference's document are set by that reference alone (LinkXrefConverter), so when it is this
  // one they are cleared: they never point at what is freed.
  if (TkvDXFConverter* document = FCADImage->GetConverter();
      document && document->GetRefs() > 1 && document->GetContainerXref() == this) {
    document->SetContainerXref(nullptr);
    document->SetOwnerConverter(nullptr);
  }
  FCADImage.reset();
}

TkvDXFConverter* TkvDXFXref::GetXrefConverter() const { return FCADImage ? FCADImage->GetConverter() : nullptr; }

void TkvDXFXref::ReleaseReferences()
{
  // The picture goes while the reference still knows its document (see ReleaseCADImage).
  ReleaseCADImage();
  TkvDXFOwneredItem::ReleaseReferences();
  LoadingXRefs().Remove(this);
}

void TkvDXFXref::FreeOwnedParts()
{
  TkvDXFOwneredItem::FreeOwnedParts();
  ReleaseCADImage();
  FInvokeConverters.clear();
}

void TkvDXFXref::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFOwneredItem::Loaded(AConverter);
  FBox = BadRectSentinel;
  TkvDXFConverter* document = GetXrefConverter();
  if (!document) return;
  // A drawing that pictures of several references share is linked to one of them at a time.
  if (document != AConverter && AConverter &&
      (!document->GetContainerXref() || document->GetContainerXref() == this))
    AConverter->LinkXrefConverter(document, this);
  if (const TkvDXFLayout* model = document->GetModelLayout()) FBox = model->GetBox();
  if (AConverter) {
    document->SetNumberOfPartsInSpline(AConverter->GetNumberOfPartsInSpline());
    document->SetNumberOfPartsInCircle(AConverter->GetNumberOfPartsInCircle());
  }
}

int TkvDXFXref::DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  TkvDXFConverter* document = GetXrefConverter();
  if (!document) return 0;
  int result = 0;
  try {
    result = TkvDXFOwneredItem::DoIterate(AConverter, AProc, AFinishProc);
    const bool iterating =
        std::find(FInvokeConverters.begin(), FInvokeConverters.end(), document) != FInvokeConverters.end();
    if (!iterating && AConverter) {
      // Everything the referenced model space changes while it is iterated inside the host is put back afterwards,
      // also when the iteration fails.
      struct TRestore {
        TkvDXFXref* Xref;
        TkvDXFConverter* Host;
        TkvDXFConverter* Document;
        TkvCADIterate* Params;
        TkvCADIterate SavedParams;
        TFRect DocumentRect;
        bool DocumentCut;
        bool DocumentAutoInsert;
        TkvSHXFontList* HostBorrowedFonts;
        ~TRestore()
        {
          if (Params) *Params = SavedParams;
          Document->SetViewPortCut(DocumentCut, DocumentRect);
          Document->SetAutoInsert(DocumentAutoInsert);
          Host->SetBorrowedSHXFonts(HostBorrowedFonts);
          auto& invoked = Xref->FInvokeConverters;
          if (const auto it = std::find(invoked.begin(), invoked.end(), Document); it != invoked.end())
            invoked.erase(it);
        }
      };
      TkvCADIterate* params = AConverter->GetParams();
      FInvokeConverters.push_back(document);
      TRestore restore{this,
                       AConverter,
                       document,
                       params,
                       params ? *params : TkvCADIterate{},
                       document->GetViewPortRect(),
                       document->GetViewPortCut(),
                       document->GetAutoInsert(),
                       AConverter->GetBorrowedSHXFonts()};
      document->SetViewPortCut(AConverter->GetViewPortCut(), AConverter->GetViewPortRect());
      document->SetAutoInsert(AConverter->GetAutoInsert());
      if (params) {
        params->Color = clByLayerCode;
        params->XScale = 0;
        params->YScale = 0;
      }
      if (AConverter != document) AConverter->SetBorrowedSHXFonts(document->SHXFonts());
      const TkvDXFLayout* model = document->GetModelLayout();
      if (TkvDXFBlock* block = model ? model->GetPaperSpaceBlockIfAny() : nullptr)
        block->Iterate(AConverter, AProc, AFinishProc);
    }
  } catch (...) {
    if (AFinishProc) AFinishProc(this);
    throw;
  }
  if (AFinishProc) AFinishProc(this);
  return result;
}

bool TkvDXFXref::LoadIncomplete() const { return FCADImage && FCADImage->loadIncomplete(); }

bool TkvDXFXref::TryXrefFile(UnicodeString& APath, const std::filesystem::path& ABase)
{
  if (!XrefFileExt(APath).empty()) return IsLocalExistingFile(APath, ABase);
  for (const char16_t* ext : {u".dwg", u".dxf"}) {
    if (!FindCADFileClass(ext)) continue;
    const UnicodeString candidate = APath + ext;
    if (IsLocalExistingFile(candidate, ABase)) {
      APath = candidate;
      return true;
    }
  }
  return false;
}

bool TkvDXFXref::Load(TkvDXFConverter* AConverter, const UnicodeString& AName, const plat::TStringList* ASearchPaths)
{
  ReleaseCADImage();
  FPath = AName;
  // Relative names are taken from the referring drawing's folder.
  const std::filesystem::path base = DocumentFolder(AConverter);
  bool found = TryXrefFile(FPath, base);
  if (!found) {
    // The bare file name: in the drawing's folder, then in the search folders.
    const UnicodeString bare = XrefFileName(AName);
    FPath = bare;
    found = TryXrefFile(FPath, base);
    const plat::TStringList* paths =
        ASearchPaths ? ASearchPaths : AConverter ? AConverter->GetXRefSearchPathsIfAny() : nullptr;
    if (found || !paths || paths->Count() == 0) {
      // The name found there keeps the extension it was completed with.
      if (!base.empty()) FPath = PathText(base / std::filesystem::path(UnicodeToUtf8(FPath)));
      found = found && IsLocalExistingFile(FPath, base);
    } else {
      for (int i = 0; i < paths->Count() && !found; ++i) {
        const UnicodeString& folder = paths->Get(i);
        if (IsNetworkPath(folder)) continue;
        const std::filesystem::path local = plat::WindowsPathToLocal(folder);
        if (local.empty()) continue;
        FPath = PathText(local / std::filesystem::path(UnicodeToUtf8(bare)));
        found = IsLocalExistingFile(FPath, base);
      }
    }
  }
  if (found) found = LoadFound(AConverter, base);
  SetName(XrefFileBaseName(FPath));
  // What the referenced drawing left out is the drawing's loss too: the drawing loading it reports it, by name.
  if (LoadIncomplete()) {
    const TkvDXFBlock* block = GetOwnerBlock();
    const UnicodeString name = block && !block->GetName().empty() ? block->GetName() : GetName();
    TkvCADImage::ReportItemLoadWarnings(AConverter, XrefItemName(name, FPath), *FCADImage);
  }
  return found;
}

bool TkvDXFXref::LoadFound(TkvDXFConverter* AConverter, const std::filesystem::path& ABase)
{
  const TPreviewOnlyCleared previewOnly;
  const TClass pictureClass = FindCADFileClass(XrefFileExt(FPath));
  // A file that no drawing picture reads is found but not loaded.
  if (!pictureClass || !pictureClass->InheritsFrom(TkvCADImage::StaticClass())) return true;
  std::error_code error;
  std::filesystem::path file = ResolveLocalFile(FPath, ABase);
  if (file.empty()) return false;
  file = std::filesystem::absolute(file, error);
  if (error) return false;
  // A drawing that refers to itself, directly or through others, is loaded once; nesting is bounded.
  if (IsFileOfDocumentChain(AConverter, file) || tXrefLoadDepth >= MaxXrefNesting) return false;

  const auto lock = LoadingXRefs().LockList();
  const TXrefDepthGuard depth;
  try {
    FCADImage = CreateCADImage(pictureClass);
    if (!FCADImage) return false;
    LoadingXRefs().Add(this);
    struct TLeave {
      TkvDXFXref* Xref;
      ~TLeave() { LoadingXRefs().Remove(Xref); }
    } leave{this};
    if (AConverter) AConverter->LinkXrefConverter(FCADImage->GetConverter(), this);
    FCADImage->LoadFromFile(PathText(file));
    // A picture that stopped part-way keeps what it read, but the load did not succeed.
    return !FCADImage->loadIncomplete();
  } catch (...) {
    ReleaseCADImage();
    return false;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFInsertXRef.

KV_IMPLEMENT_CLASS(TkvDXFInsertXRef, TkvDXFInsert)

void TkvDXFInsertXRef::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFInsert::Loaded(AConverter);
  auto* layout = EntityAs<TkvDXFLayout>(FOwner);
  if (!layout || !AConverter || FRealInsert) return;
  const TClass pictureClass = FindCADFileClass(XrefFileExt(FNameFile));
  if (!pictureClass || !pictureClass->InheritsFrom(TkvCADImage::StaticClass()))
    throw plat::EFOpenError(u"No drawing picture reads the file \"" + FNameFile + u"\"");
  const std::filesystem::path base = DocumentFolder(AConverter);
  std::error_code error;
  std::filesystem::path file = ResolveLocalFile(FNameFile, base);
  if (!file.empty()) file = std::filesystem::absolute(file, error);
  if (file.empty() || error || !IsLocalExistingFile(PathText(file), base))
    throw plat::EFOpenError(u"Cannot open the file \"" + FNameFile + u"\": not a local file");
  if (IsFileOfDocumentChain(AConverter, file) || tXrefLoadDepth >= MaxXrefNesting)
    throw plat::EFOpenError(u"The file \"" + FNameFile + u"\" is already being loaded");
  TObjectPtr<TkvCADImage> picture = CreateCADImage(pictureClass);
  if (!picture) throw plat::EFOpenError(u"No drawing picture reads the file \"" + FNameFile + u"\"");
  {
    const TPreviewOnlyCleared previewOnly;
    const auto lock = LoadingXRefs().LockList();
    const TXrefDepthGuard depth;
    picture->LoadFromFile(PathText(file));
  }
  const bool incomplete = picture->loadIncomplete();
  if (incomplete)
    TkvCADImage::ReportItemLoadWarnings(AConverter, XrefItemName(XrefFileBaseName(FNameFile), FNameFile), *picture);
  FRealInsert = AConverter->AddXRef(std::move(picture), FNameFile, GetPoint(), GetScale(), GetAngle(), layout);
  // What was read stays attached; the failure still reaches whoever loads the drawing.
  if (incomplete)
    throw plat::EFOpenError(u"The file \"" + FNameFile + u"\" loaded only in part: the drawing shows what was read");
}
