// The drawing document: the part the entity layer calls (see the header for what is still to come).
#include "document/DXFConvDocument.h"

#include <unordered_map>

#include "document/DXFConvDictionaries.h"
#include "document/DXFConvGroups.h"

KV_IMPLEMENT_CLASS(TkvDXFConverter, TkvListObject)

// The objects waiting for a generated handle, in the order they came; an object leaving the queue leaves a gap.
struct TkvDXFConverter::TGeneratedHandles {
  std::vector<TkvDXFEntity*> Queue;
  std::unordered_map<TkvDXFEntity*, size_t> Index;
};

TkvDXFConverter::TkvDXFConverter() : TkvDXFConverter(TkvConverterParams{}) {}

TkvDXFConverter::TkvDXFConverter(const TkvConverterParams& AParams) : FEntityDictionary(new TkvCollection())
{
  if (AParams.CheckHandles) FGeneratedHandles = std::make_unique<TGeneratedHandles>();
  FEntityDictionary->SetDuplicates(dupIgnore);
}

TkvDXFConverter::~TkvDXFConverter() { ClearEntityDictionary(); }

void TkvDXFConverter::ClearEntityDictionary()
{
  if (!FEntityDictionary) return;
  for (int i = FEntityDictionary->Count() - 1; i >= 0; --i)
    FreeObject(static_cast<TkvDictionaryItem*>(FEntityDictionary->GetItem(i).Data));
  FEntityDictionary->Clear();
}

TkvDXFGroup* TkvDXFConverter::GetSection(TConvSection ASection) const
{
  return ASection < ConvSectionCount ? FSections[ASection] : nullptr;
}

void TkvDXFConverter::SetSection(TConvSection ASection, TkvDXFGroup* AContainer)
{
  switch (ASection) {
    case csEntities: return;
    case csTables:
    case csBlocks:
    case csObjects:
      if (AContainer && !dynamic_cast<TkvDXFSection*>(AContainer)) throw EInvalidCast("Invalid class typecast");
      break;
    default:
      if (ASection >= ConvSectionCount) return;
      if (AContainer && !dynamic_cast<TkvDXFTable*>(AContainer)) throw EInvalidCast("Invalid class typecast");
      break;
  }
  FSections[ASection] = AContainer;
}

bool TkvDXFConverter::EnsureHandle(uint64_t& AHandle)
{
  if (AHandle == 0) {
    AHandle = ++FMaxHandle;
    return true;
  }
  if (AHandle > FMaxHandle) FMaxHandle = AHandle;
  return false;
}

void TkvDXFConverter::AssignEntityHandle(TkvDXFEntity* AEntity)
{
  if (!AEntity) return;
  uint64_t handle = AEntity->GetHandle();
  if (FStatus == stLoading && FGeneratedHandles) {
    if (handle != 0) {
      EnsureHandle(handle);
    } else if (AEntity->IsHandleRequired()) {
      AEntity->SetConverter(this);
      QueueForHandle(AEntity);
    }
    return;
  }
  if (EnsureHandle(handle)) AEntity->SetHandle(handle);
}

void TkvDXFConverter::QueueForHandle(TkvDXFEntity* AEntity)
{
  if (!FGeneratedHandles || !AEntity) return;
  if (!FGeneratedHandles->Index.emplace(AEntity, FGeneratedHandles->Queue.size()).second) return;
  FGeneratedHandles->Queue.push_back(AEntity);
}

bool TkvDXFConverter::UnqueueForHandle(TkvDXFEntity* AEntity)
{
  if (!FGeneratedHandles) return false;
  const auto it = FGeneratedHandles->Index.find(AEntity);
  if (it == FGeneratedHandles->Index.end()) return false;
  FGeneratedHandles->Queue[it->second] = nullptr;
  FGeneratedHandles->Index.erase(it);
  return true;
}

void TkvDXFConverter::Loads(TkvDXFEntity* AEntity)
{
  if (!AEntity) return;
  AEntity->LoadedByConverter(this);
  ++FCount;
}

void TkvDXFConverter::NotifyChildListChange(TkvDXFEntity* AChild, TListNotification AAction)
{
  if (!AChild || AAction == lnAdded || !FEntityDictionary) return;
  // The entry is dropped in this document by the child's handle: by the time a named container reports the
  // removal, the child has already left its owner and no longer knows the document.
  const uint64_t handle = AChild->GetHandle();
  if (handle == 0) return;
  const int i = FEntityDictionary->IndexOf(handle);
  if (i < 0) return;
  auto* item = static_cast<TkvDictionaryItem*>(FEntityDictionary->GetItem(i).Data);
  if (item->GetEntity() != AChild) return;
  FEntityDictionary->Delete(i);
  FreeObject(item);
}

TkvDXFEntity* TkvDXFConverter::LayerByName(const UnicodeString& AName)
{
  if (TkvDXFGroup* layers = GetSection(csLayers))
    if (TkvDXFEntity* layer = layers->FindEntByName(AName)) return layer;
  throw EkvNotYetBuilt(u"LayerByName: creating the layer \"" + AName + u"\" needs the layer class");
}

void TkvDXFConverter::SetViewPortCut(bool ACut, const TFRect& ARect)
{
  FViewPortCut = ACut;
  FViewPortRect = ARect;
}
