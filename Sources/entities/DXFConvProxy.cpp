// The proxy, surface and SEQEND entities.
#include "entities/DXFConvProxy.h"

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFProxy.

KV_IMPLEMENT_CLASS(TkvDXFProxy, TkvDXFPenLine)

TkvDXFProxy::TkvDXFProxy() : FBox(BadRectSentinel), FEntities(std::make_unique<TListNotify>(ChildNotifyProc())) {}

TkvDXFProxy::~TkvDXFProxy()
{
  // A list still holding sub-entities reports nothing to an object that is being destroyed.
  if (FEntities) FEntities->SetOnNotify({});
}

int TkvDXFProxy::GetCount() const { return FEntities ? FEntities->Count() : 0; }

TkvDXFEntity* TkvDXFProxy::GetEntity(int AIndex) const
{
  // The list is gone after FreeOwnedParts; any index is then reported as an index error instead of
  // reading through a null pointer.
  if (!FEntities) plat::ListIndexError(AIndex);
  return static_cast<TkvDXFEntity*>(FEntities->Get(AIndex));
}

void TkvDXFProxy::SetEntity(int AIndex, TkvDXFEntity* AEntity)
{
  if (!FEntities || !AEntity || AEntity == this) return;
  FEntities->Put(AIndex, AEntity);
}

bool TkvDXFProxy::InsertEntity(int AIndex, TkvDXFEntity* AEntity)
{
  if (!FEntities || !AEntity || AEntity == this) return false;
  FEntities->Insert(AIndex, AEntity);
  return true;
}

TkvDXFEntity* TkvDXFProxy::DeleteEntity(int AIndex)
{
  TkvDXFEntity* entity = GetEntity(AIndex);
  // GetEntity has already checked the index, so a bad one raises before the list changes. The
  // unlinked entity is left to the caller to free or insert elsewhere.
  FEntities->Delete(AIndex);
  return entity;
}

int TkvDXFProxy::IndexOfEntity(const TkvDXFEntity* AEntity) const
{
  if (!FEntities) return -1;
  void* const* items = FEntities->List();
  // Searched from the end, so an entity held twice answers its higher index.
  for (int i = FEntities->Count() - 1; i >= 0; --i)
    if (items[i] == AEntity) return i;
  return -1;
}

void TkvDXFProxy::Clear(bool AFree)
{
  TkvDXFPenLine::Clear(AFree);
  if (FEntities) ClearListNotify(*FEntities, AFree);
}

int TkvDXFProxy::DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  // This answer is the proxy's own; what the sub-entities' iterations return is dropped and does
  // not stop the loop.
  const int result = AProc ? AProc(this) : 0;
  try {
    // The count is read anew on each pass, so the loop stays within the list when a procedure
    // shortens it.
    for (int i = 0; i < GetCount(); ++i) GetEntity(i)->DoIterate(AConverter, AProc, AFinishProc);
  } catch (...) {
    if (AFinishProc) AFinishProc(this);
    throw;
  }
  if (AFinishProc) AFinishProc(this);
  return result;
}

void TkvDXFProxy::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFPenLine::Loaded(AConverter);
  // Starting from the empty box lets a repeated load drop the extent of sub-entities since removed
  // or hidden.
  FBox = BadRectSentinel;
  for (int i = 0; i < GetCount(); ++i) {
    const TkvDXFEntity* child = GetEntity(i);
    if (child->GetVisibility()) UnionBox(FBox, child->GetBox());
  }
}

void TkvDXFProxy::FreeOwnedParts()
{
  TkvDXFPenLine::FreeOwnedParts();
  // Detached first, so that destroying the list sends no notices to the proxy. From here on
  // GetCount answers 0 and InsertEntity refuses.
  if (FEntities) FEntities->SetOnNotify({});
  FEntities.reset();
}

bool TkvDXFProxy::MayHold(const TkvDXFEntity* AChild) const { return IsDrawingEntityKind(AChild); }

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFSurface, TkvDXFSeqend.

KV_IMPLEMENT_CLASS(TkvDXFSurface, TkvDXFProxy)
KV_IMPLEMENT_CLASS(TkvDXFSeqend, TkvDXFObjectEntity)
