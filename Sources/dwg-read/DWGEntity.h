// TdwgEntity: the reader base of every graphical object of R13 and later files. It reads the part of the record all
// entities share (entity mode, reactors, links, colour, line-type scale, line-type and plot-style flags,
// invisibility, line weight; the owner, reactor, X-dictionary, layer, line-type, sibling and colour-book handles)
// around the kind's own data (ReadEntityData), and applies line weight, visibility, line-type scale, line type, layer
// and colour to the model object once the objects it refers to can be resolved.
//
// TdwgBlock: the reader of the BLOCK entity that opens a block definition. Block records read it into the reader
// object they own (DWGTables.h); its name comes from the record, and its model object is the record's own block.
//
// The kind readers of the other entities plug in here: a TdwgEntity descendant overriding ReadEntityData (and
// ReadData / ApplyToModel for the kind's own handles), entered in its row of the object type table.
#pragma once

#include <cstdint>

#include "dwg-read/DWGObject.h"

class TdwgEntity : public TdwgObject {
public:
  TdwgEntity();

  // The shared data, ReadEntityData, then (while FCorrectData holds) the shared handles.
  void ReadData(TdwgBitStream& ACursor) override;
  // The base step, then line weight, visibility, line-type scale, line type, layer and colour.
  void ApplyToModel(TdwgReader& AReader) override;
  // By entity mode: 0 the object of FOwner, 1 the reader's paper-space block, otherwise its model-space block.
  void ResolveOwner(TdwgReader& AReader) override;
  // The owner handle only in mode 0, then reactors and X-dictionary.
  void ReadOwnerHandles(TdwgBitStream& ACursor) override;
  bool IsEntity() override { return true; }
  // The kind's own fields of the data stream; nothing here.
  virtual void ReadEntityData(TdwgBitStream& ACursor);
  // The embedded graphics: their size (RL before R2010, BLL from R2010) and that many bytes passed over.
  virtual void ReadGraphics(TdwgBitStream& ACursor);

  TkvColorCAD FColor;         // index colour 0 until read
  uint64_t FDbColor = 0;      // the colour-book object, when the colour flags carry 0x4000
  bool FTransparencyGiven = false;  // the colour flags carry a transparency other than by layer
  bool FVisualStyleGiven = false;   // R2010 on: a visual style of the entity's own (full, face or edge)
  uint64_t FLayer = 0;
  uint64_t FLType = 0;
  uint8_t FMode = 0;          // 0 owner handle follows, 1 paper space, 2 model space
  int64_t FStandardLType = 0;  // R2000 on: 0 by layer, 1 by block, 2 continuous, 3 a handle follows
  double FLineTypeScale = 1.0;
  bool FVisibility = true;

protected:
  // A text's line spacing style as the record gives it (0 to 2): one beyond that is read as 1 (at least), with a
  // warning naming the record by AKind and handle, as the DXF reader reads such a value.
  uint8_t LineSpacingStyle(int32_t AValue, const char16_t* AKind);

  bool FLineTypeByLayer = false;  // R13, R14: no line-type handle follows
  bool FNoLinks = false;          // no sibling handles follow
  uint16_t FColorFlags = 0;
  uint8_t FPlotStyleFlags = 0;
  uint8_t FMaterialFlags = 0;
};

class TdwgBlock : public TdwgEntity {
public:
  // One TV, the name, kept in FName (the record's name is the block's).
  void ReadEntityData(TdwgBitStream& ACursor) override;
  // The document's BLOCKS section.
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;
  // -1 without a resolved owner or a model object; the index of the model object when BLOCKS holds it; the index of
  // a block of its name when BLOCKS holds one (the model object is then not added); otherwise appended.
  int AddToOwner(TkvDXFEntity* AGroup) override;

  UnicodeString FName;  // the block's name as the BLOCK entity holds it
};
