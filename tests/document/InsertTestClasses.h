// Model classes and helpers for the tests of inserts: an attribute (or attribute definition) with the text
// properties an insert moves, an external-reference child that has loaded a drawing, and a per-entity procedure that
// records what each call saw of the iteration.
#pragma once

#include <vector>

#include "DocumentTestClasses.h"
#include "document/DXFConv.h"
#include "foundation/kvFunctionGeometry.h"

namespace instest {

using dtest::Make;
using dtest::Watch;

// An attribute (ATTRIB) or, with Kind ceAttdef, an attribute definition.
class TTestAttrib : public TkvDXFCustomVertex, public IkvInsertAttribute {
public:
  KV_DECLARE_CLASS()
  TkvCADEntities Kind = ceAttrib;
  UnicodeString Tag;
  double Height = 1, WidthFactor = 1, Rotation = 0;
  bool Point1Set = false;
  TFPoint Point1;
  bool HasChanging = false;
  int Drawn = 0;
  Watch W;

  TkvCADEntities GetEntType() const override { return Kind; }
  UnicodeString GetTag() const override { return Tag; }
  double GetHeight() const override { return Height; }
  void SetHeight(double AValue) override { Height = AValue; }
  double GetScale() const override { return WidthFactor; }
  void SetScale(double AValue) override { WidthFactor = AValue; }
  double GetRotation() const override { return Rotation; }
  void SetRotation(double AValue) override { Rotation = AValue; }
  bool HasPoint1() const override { return Point1Set; }
  TFPoint GetPoint1() const override { return Point1; }
  void SetPoint1(const TFPoint& AValue) override { Point1 = AValue; }
  TFPoint GetStartPoint() const override { return GetPoint(); }
  void SetHasChanging(bool AValue) override { HasChanging = AValue; }
  void AssignEntity(const TkvDXFEntity* ASource) override;
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;
};

// The external-reference child of a block, with the document of the drawing it loaded.
class TTestXref : public TkvDXFOwneredItem, public IkvXrefDocument {
public:
  KV_DECLARE_CLASS()
  TkvDXFConverter* Drawing = nullptr;

  TkvCADEntities GetEntType() const override { return ceXRef; }
  TkvDXFConverter* GetXrefConverter() const override { return Drawing; }
};

class TWatchBlock : public TkvDXFBlock {
public:
  KV_DECLARE_CLASS()
  Watch W;
};

// What a per-entity procedure saw at one call.
struct TCall {
  TkvDXFEntity* Entity;
  TFMatrix Matrix;
  TFMatrix ToWCS;
  TkvDXFInsert* Insert;
  TColor Color;
  TkvDXFInsert* InsertOwner;  // the insert through which the current insert is drawn
  TFMatrix Transform3D;       // the root document's transformation
};

// A per-entity procedure that records each call and answers Answer (throws at call ThrowAt, counted from 1).
struct TRecorder {
  TkvDXFConverter* Doc = nullptr;
  std::vector<TCall> Calls;
  int Answer = 1;
  int ThrowAt = 0;

  TkvCADEntityProc Proc() { return {&Record, this}; }
  int Count(const TkvDXFEntity* AEntity) const;
  static int Record(void* Self, TkvDXFEntity* AEntity);
};

// An entity whose box is the point P.
dtest::TTestEntity* NewPointEntity(const TFPoint& P, uint64_t AHandle = 0);
TTestAttrib* NewAttrib(const UnicodeString& ATag, const TFPoint& APoint, TkvCADEntities AKind = ceAttrib);
// A block named AName in the document's BLOCKS section.
TkvDXFBlock* AddBlock(TkvDXFConverter* ADoc, const UnicodeString& AName, bool* ADestroyed = nullptr);
// An insert of ABlock at APoint, added to model space (the document frees it).
TkvDXFInsert* AddInsert(TkvDXFConverter* ADoc, TkvDXFEntity* AOwner, TkvDXFBlock* ABlock, const TFPoint& APoint);

bool Near(const TFPoint& A, const TFPoint& B, double Eps = 1e-9);

}  // namespace instest
