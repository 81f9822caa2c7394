// Model classes for the tests of line types, layers, blocks, block records and layouts: an attribute definition, an
// insert that loads and iterates its block as the insert class will, an object that refers to a block, and items
// and blocks that report when they are destroyed.
#pragma once

#include "DocumentTestClasses.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPlotSettings.h"

namespace itest {

using dtest::Make;
using dtest::Watch;

// An attribute definition: kind ATTDEF, flags (1 hidden, 2 constant), a value and a box.
class TTestAttdef : public dtest::TTestEntity {
public:
  KV_DECLARE_CLASS()
  UnicodeString Value;

  TTestAttdef() { Kind = ceAttdef; }
  UnicodeString GetStrValue() const override { return Value; }
};

// An insert of a block at the identity: its box is its block's box, its after-load step loads its block and its
// iteration goes through the block (IterateExceptAttdefs), as the insert class does; it counts how often each ran.
class TTestBlockInsert : public dtest::TTestInsert {
public:
  KV_DECLARE_CLASS()
  int Loads = 0;
  int Iterations = 0;

  TFRect GetBox() const override;
  void Loaded(TkvDXFConverter* AConverter) override;
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;
};

// An object in the reference list of a block: it counts the blocks that told it they are going.
class TTestReferrer : public dtest::TTestEntity {
public:
  KV_DECLARE_CLASS()
  int Removed = 0;
  TkvDXFBlock* Block = nullptr;

  TkvDXFEntity* RemoveReferenceTo(TkvDXFEntity* AObject) override;
};

class TWatchedLayer : public TkvDXFLayer {
public:
  KV_DECLARE_CLASS()
  Watch W;
};

class TWatchedLineType : public TkvDXFLineType {
public:
  KV_DECLARE_CLASS()
  Watch W;
};

class TWatchedBlock : public TkvDXFBlock {
public:
  KV_DECLARE_CLASS()
  Watch W;
};

// A block named AName.
TkvDXFBlock* NewBlock(const UnicodeString& AName, bool* ADestroyed = nullptr);
// An insert of ABlock.
TTestBlockInsert* NewInsert(TkvDXFBlock* ABlock);
// An entity of box ABox on ALayer.
dtest::TTestEntity* NewBoxEntity(const TFRect& ABox, TkvDXFEntity* ALayer = nullptr,
                                 TkvCADEntities AKind = ceLine);

}  // namespace itest
