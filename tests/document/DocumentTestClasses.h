// Small model classes for the document tests: an entity with a settable kind and box, a viewport, an insert with a
// block, and table items and scales that report when they are destroyed.
#pragma once

#include <string>
#include <vector>

#include "document/DXFConv.h"

namespace dtest {

// Set to true by the destructor of an object that was given it.
struct Watch {
  bool* Destroyed = nullptr;
  ~Watch()
  {
    if (Destroyed) *Destroyed = true;
  }
};

class TTestEntity : public TkvDXFObjectEntityColor {
public:
  KV_DECLARE_CLASS()
  TkvCADEntities Kind = cePoint;
  TFRect Box = BadRectSentinel;
  Watch W;

  TkvCADEntities GetEntType() const override { return Kind; }
  TFRect GetBox() const override { return Box; }
  void AssignEntity(const TkvDXFEntity* ASource) override;
};

// Records the order of the destruction phases into a shared log.
class TPhaseEntity : public TkvDXFGroupName {
public:
  KV_DECLARE_CLASS()
  std::vector<std::string>* Log = nullptr;

  void Clear(bool AFree) override;
  void ReleaseReferences() override;
  void FreeOwnedParts() override;
  ~TPhaseEntity() override;
};

class TTestViewport : public TkvDXFObjectEntity, public IkvViewPortOrder {
public:
  KV_DECLARE_CLASS()
  int32_t OrdIndex = -1;

  TkvCADEntities GetEntType() const override { return ceViewport; }
  int32_t GetOrdIndex() const override { return OrdIndex; }
  void SetOrdIndex(int32_t AValue) override { OrdIndex = AValue; }
};

// An insert whose block is given (not owned).
class TTestInsert : public TkvDXFGroup, public IkvInsertBlock {
public:
  KV_DECLARE_CLASS()
  TkvDXFGroupName* Block = nullptr;

  TkvCADEntities GetEntType() const override { return ceInsert; }
  bool IsInsert() const override { return true; }
  TkvDXFGroupName* GetBlock() const override { return Block; }
};

class TTestItem : public TkvDXFCustomColor {
public:
  KV_DECLARE_CLASS()
  Watch W;
};

class TTestScale : public TkvDXFScale {
public:
  KV_DECLARE_CLASS()
  Watch W;
};

// A class derived from the placeholder class: not a placeholder.
class TDerivedLink : public TkvLinkObject {
public:
  KV_DECLARE_CLASS()
};

// An object of class T made for a test; freed through Free when the pointer ends.
template <class T, class... Args>
TObjectPtr<T> Make(Args&&... AArgs)
{
  return TObjectPtr<T>(new T(std::forward<Args>(AArgs)...));
}

// An item named AName watched by ADestroyed.
TTestItem* NewItem(const UnicodeString& AName, bool* ADestroyed = nullptr, uint64_t AHandle = 0);
TTestEntity* NewEntity(uint64_t AHandle = 0, TkvCADEntities AKind = cePoint, bool* ADestroyed = nullptr);

}  // namespace dtest
