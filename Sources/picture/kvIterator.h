// Walking every entity of every layout of a picture's document with a procedure object, without drawing
// (TkvIteratorBase with a TkvIteratorProc), and the one procedure the library defines: TkvRotateImage, which turns
// image entities that lie turned by a multiple of 90 degrees back upright (TkvCADImage::RotateImageEntities).
//
// The walk is the document's layout iteration, the one the renderer uses, with an iteration record of the walk's own:
// every layout is walked under the rotation of the picture's current layout, followed by a mirror of Y. While it
// runs, the document's iteration record is the walk's; the document gets its own back when the walk ends, also when
// a procedure raises.
#pragma once

#include "document/DXFConv.h"

class TkvIteratorProc;

class TkvIteratorBase : public TObject {
public:
  // The procedure is not owned (the caller keeps it alive for the iterator's life); it answers to this iterator.
  explicit TkvIteratorBase(TkvIteratorProc* AProc);
  ~TkvIteratorBase() override;
  TkvIteratorBase(const TkvIteratorBase&) = delete;
  TkvIteratorBase& operator=(const TkvIteratorBase&) = delete;

  // Walks all layouts of a TkvCADImage with the procedure; false, doing nothing, for anything else or without a
  // procedure.
  bool Iterate(TObject* AImage);

  // The document being walked; nil outside a walk.
  TkvDXFConverter* Converter() const { return FConverter; }
  // The iteration record of the entity being visited: the document's current record during a walk (inside an
  // insert, the insert's own), the walk's record otherwise.
  const TkvCADIterate& IterateParams() const;

protected:
  // Make the walk's record the document's, and put the document's back.
  virtual void BeginIterate(TkvCADImage& AImage);
  virtual void EndIterate(TkvCADImage& AImage);
  // The identity with the Y row mirrored.
  virtual void GetStartMatrix(TFMatrix& AMatrix) const;

private:
  static int EntityProcOf(void* ASelf, TkvDXFEntity* AEntity);
  static int FinishProcOf(void* ASelf, TkvDXFEntity* AEntity);

  TkvCADIterate* FDrawParams = nullptr;
  TkvDXFConverter* FConverter = nullptr;
  TkvCADIterate FIterateParams;
  TkvIteratorProc* FIterateProc = nullptr;
};

class TkvIteratorProc : public TObject {
public:
  TkvIteratorProc() = default;
  TkvIteratorProc(const TkvIteratorProc&) = delete;
  TkvIteratorProc& operator=(const TkvIteratorProc&) = delete;

  // Called for every entity; a non-zero answer for an insert-like entity enters its block. 1 here.
  virtual int BeginProc(TkvDXFEntity* AEntity);
  // 1 here; the iterator never calls it.
  virtual int FinishProc(TkvDXFEntity* AEntity);

  // The owner's document; nil without an owner.
  TkvDXFConverter* Converter() const;
  // The owner's current iteration record; nil without an owner.
  const TkvCADIterate* IterateParams() const;
  // APoint under the current iteration record's matrix (unchanged without an owner).
  TFPoint GetPoint(const TFPoint& APoint) const;

  TkvIteratorBase* Owner() const { return FOwner; }

private:
  friend class TkvIteratorBase;
  TkvIteratorBase* FOwner = nullptr;
};

// Turns image entities turned by a multiple of 90 degrees back upright; images at other angles are left as they are.
class TkvRotateImage : public TkvIteratorProc {
public:
  int BeginProc(TkvDXFEntity* AEntity) override;
};
