// Entities that stand for objects the library does not model: TkvDXFProxy (ACAD_PROXY_ENTITY, and MESH), a group of
// ordinary sub-entities built from the object's proxy graphics (DXFConvProxyGraphics.h) or from its mesh faces;
// TkvDXFSurface (SURFACE), a proxy of the surface kind; and TkvDXFSeqend, the SEQEND marker.
//
// Ownership: a proxy owns its sub-entities: Clear(true) and Free free them, DeleteEntity and SetEntity only unlink.
// Every change of the sub-entity list passes through ChildListNotify, as for any container.
#pragma once

#include <memory>

#include "document/DXFConv.h"

class TkvDXFProxy : public TkvDXFPenLine {
public:
  KV_DECLARE_CLASS()

  // The empty box and no sub-entities.
  TkvDXFProxy();
  ~TkvDXFProxy() override;

  TkvCADEntities GetEntType() const override { return ceProxy; }
  TFRect GetBox() const override { return FBox; }
  int GetCount() const override;
  // Checked: EListError outside 0 .. Count - 1.
  TkvDXFEntity* GetEntity(int AIndex) const override;
  // Replaces sub-entity AIndex (unlinked, not freed); nil and the proxy itself are refused.
  void SetEntity(int AIndex, TkvDXFEntity* AEntity) override;
  // Inserts at AIndex (0 .. Count) and answers true; nil and the proxy itself are refused (false).
  bool InsertEntity(int AIndex, TkvDXFEntity* AEntity) override;
  // Unlinks sub-entity AIndex and answers it.
  TkvDXFEntity* DeleteEntity(int AIndex) override;
  int IndexOfEntity(const TkvDXFEntity* AEntity) const override;
  // The inherited step, then the sub-entities (freed when AFree).
  void Clear(bool AFree) override;
  // The procedure on the proxy, every sub-entity's iteration, then the finishing procedure (also when a
  // sub-entity's iteration raises).
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;
  // The pen-line step, then the box: the union of the boxes of the visible sub-entities (the empty box when none).
  void Loaded(TkvDXFConverter* AConverter) override;
  void FreeOwnedParts() override;
  // Drawing entities, as a group holds.
  bool MayHold(const TkvDXFEntity* AChild) const override;

protected:
  TFRect FBox;

private:
  std::unique_ptr<TListNotify> FEntities;
};

class TkvDXFSurface : public TkvDXFProxy {
public:
  KV_DECLARE_CLASS()

  TkvCADEntities GetEntType() const override { return ceSurface; }
};

// The end of the vertices of a polyline or the attributes of an insert. Containers refuse it: readers use it as a
// marker only.
class TkvDXFSeqend : public TkvDXFObjectEntity {
public:
  KV_DECLARE_CLASS()

  TkvCADEntities GetEntType() const override { return ceSeqEnd; }
};
