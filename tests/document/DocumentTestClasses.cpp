/*
 * Registers the test classes with the class macro and holds the method bodies the header only
 * declares. The phase overrides write their line to the shared log before they call the base, so
 * the log shows the order in which phases begin. The two makers return objects that belong to
 * nobody until a container or a holder takes them.
 */
#include "DocumentTestClasses.h"

namespace dtest {

KV_IMPLEMENT_CLASS(TTestEntity, TkvDXFObjectEntityColor)
KV_IMPLEMENT_CLASS(TPhaseEntity, TkvDXFGroupName)
KV_IMPLEMENT_CLASS(TTestViewport, TkvDXFObjectEntity)
KV_IMPLEMENT_CLASS(TTestInsert, TkvDXFGroup)
KV_IMPLEMENT_CLASS(TTestItem, TkvDXFCustomColor)
KV_IMPLEMENT_CLASS(TTestScale, TkvDXFScale)
KV_IMPLEMENT_CLASS(TDerivedLink, TkvLinkObject)

void TTestEntity::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFObjectEntityColor::AssignEntity(ASource);
  // A source of another class gives null here, and only the base's values are copied. W is left
  // out, so a copy never reports through its source's flag.
  if (const auto* source = dynamic_cast<const TTestEntity*>(ASource)) {
    Kind = source->Kind;
    Box = source->Box;
  }
}

void TPhaseEntity::Clear(bool AFree)
{
  if (Log) Log->push_back(AFree ? "clear(free)" : "clear");
  TkvDXFGroupName::Clear(AFree);
}

void TPhaseEntity::ReleaseReferences()
{
  if (Log) Log->push_back("release references");
  TkvDXFGroupName::ReleaseReferences();
}

void TPhaseEntity::FreeOwnedParts()
{
  if (Log) Log->push_back("free owned parts");
  TkvDXFGroupName::FreeOwnedParts();
}

TPhaseEntity::~TPhaseEntity()
{
  if (Log) Log->push_back("destructor");
}

TTestItem* NewItem(const UnicodeString& AName, bool* ADestroyed, uint64_t AHandle)
{
  auto* item = new TTestItem();
  item->SetName(AName);
  item->SetHandle(AHandle);
  item->W.Destroyed = ADestroyed;
  return item;
}

TTestEntity* NewEntity(uint64_t AHandle, TkvCADEntities AKind, bool* ADestroyed)
{
  auto* entity = new TTestEntity();
  entity->SetHandle(AHandle);
  entity->Kind = AKind;
  entity->W.Destroyed = ADestroyed;
  return entity;
}

}  // namespace dtest
