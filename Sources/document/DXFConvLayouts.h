// Layouts: TkvDXFLayout, one drawing space (the model space, always the document's first layout, or a paper space),
// kept in the document's LAYOUTS dictionary. Its entities live in its layout block in the BLOCKS section, and every
// child operation of the layout goes to that block. The layout adds the box of what it shows, its plot settings, a
// rotation matrix, a user coordinate system and a view stack.
//
// Ownership: the layout owns its plot settings and its view. Its block belongs to the BLOCKS section: the layout
// neither owns nor counts it, and refers to it through a holder that tracks it without counting (TkvWeakTableItem),
// so that a block freed while the layout refers to it leaves the layout without a block. The block points back at
// the layout; each side clears the other's link when it goes.
//
// The XML form of layouts (the "PaperSpaceBlock" and UCS attributes) is in DXFConvXMLEntities.cpp.
#pragma once

#include <cstdint>

#include "document/DXFConvTableItems.h"

class TkvDXFBlock;
class TkvDXFBlockRecord;
class TkvDXFPlotSettings;
class TkvView;

// What a file gave of a layout beside the box of what it shows: its limits and extents (an empty extent as 1e20,
// -1e20), its flags (70: 1 PSLTSCALE, 2 LIMCHECK), its tab order (71), its orthographic UCS type (76) and the handle of
// its last active viewport (331). HasLimits, HasExtents, TabOrder -1 and LastViewport 0: the file gave none.
struct TkvLayoutValues {
  bool HasLimits = false;
  bool HasExtents = false;
  TFPoint LimMin, LimMax, ExtMin, ExtMax;
  // The point of the layout that inserting it as a block places (LAYOUT 12/22/32).
  TFPoint InsBase;
  int16_t Flags = 1;
  int16_t UCSOrthoType = 0;
  int32_t TabOrder = -1;
  uint64_t LastViewport = 0;
};

class TkvDXFLayout : public TkvDXFOwneredItem {
public:
  KV_DECLARE_CLASS()
  // Then "PaperSpaceBlock", "UCSOrigin", "UCSXDir", "UCSYDir".
  KV_DECLARE_XML_PROPERTIES()
  // A layout has no child elements.
  void WriteXMLSubEntities(TkvNode* ANode, TkvXMLModes AMode) override;

  // Named "Model": empty box, new plot settings, cs3D, identity rotation matrix, no block, no view.
  TkvDXFLayout();
  ~TkvDXFLayout() override;

  TFRect GetBox() const override { return FBox; }
  void SetBox(const TFRect& AValue) { FBox = AValue; }
  // 0 without a layout block; the block's count otherwise (through the PaperSpaceBlock getter).
  int GetCount() const override;
  // Nil without a layout block; the block's child otherwise (through the getter).
  TkvDXFEntity* GetEntity(int AIndex) const override;
  // The inherited step, then the layout lets go of its block and empties its view.
  void ReleaseReferences() override;
  // The inherited step, then the plot settings and the view are freed.
  void FreeOwnedParts() override;
  // A named page setup of the OBJECTS section is copied into the plot settings; then the box of the layout's
  // entities is rebuilt (see the source); then the inherited step.
  void Loaded(TkvDXFConverter* AConverter) override;
  // Forwarded to the block when one exists.
  void SetEntity(int AIndex, TkvDXFEntity* AEntity) override;
  void Clear(bool AFree) override;
  // The inherited copy (the name); from another layout its view and plot settings (box, values, space, matrix, UCS
  // and block are not copied).
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Forwarded to the block through the getter, which makes the block when there is none and the layout has a
  // document; without both they answer -1, nil, -1, -1 and false.
  int AddEntity(TkvDXFEntity* AEntity) override;
  TkvDXFEntity* DeleteEntity(int AIndex) override;
  int IndexOfEntity(const TkvDXFEntity* AEntity) const override;
  int IndexOfName(const UnicodeString& AName) const override;
  bool InsertEntity(int AIndex, TkvDXFEntity* AEntity) override;

  // --- The layout block -------------------------------------------------------------------------------------------
  // Without a block, in a document: makes the block named GetLayoutBlockName in BLOCKS (or takes the block of that
  // name, unless that is another layout's: then the name with "_2", "_3" ... that no block has), gives it and its
  // record handles and links it. With a block: clears its loaded mark (so that its derived
  // data is rebuilt by its next after-load step) on every call. Nil without a block and a document.
  TkvDXFBlock* GetPaperSpaceBlock() const;
  // The block, without making one and without touching its loaded mark.
  TkvDXFBlock* GetPaperSpaceBlockIfAny() const;
  // Nothing for the current block. The current block loses its link to the layout; the layout takes AValue (the
  // block of a block record, for a record) and, for a block, links it back.
  void SetPaperSpaceBlock(TkvDXFEntity* AValue);

  // --- Place in the document --------------------------------------------------------------------------------------
  // The index in the document's LAYOUTS dictionary; -1 without a document or dictionary.
  int GetIndex() const;
  // No document, or the document's first layout.
  bool GetIsModel() const;
  bool GetIsEmpty() const { return GetCount() == 0; }

  // --- Extents ----------------------------------------------------------------------------------------------------
  // The box's lower corner (Left, Bottom, Z1) and upper corner (Right, Top, Z2).
  TFPoint GetExtMin() const;
  TFPoint GetExtMax() const;
  TFPoint GetLinMin() const { return GetExtMin(); }
  TFPoint GetLinMax() const { return GetExtMax(); }

  // --- Plot settings, space, rotation, UCS, view ------------------------------------------------------------------
  TkvDXFPlotSettings* GetPlotSettings() const { return FPlotSettings.get(); }
  // Copies AValue into the own plot settings; nil is ignored.
  void SetPlotSettings(const TkvDXFPlotSettings* AValue);
  // Plot settings whose plot paper size has no side of 0.
  bool UsingPlotSettings() const;
  TkvCADSpace GetCADSpace() const { return FCADSpace; }
  void SetCADSpace(TkvCADSpace AValue) { FCADSpace = AValue; }
  const TFMatrix& GetRotMatrix() const { return FRotMatrix; }
  void SetRotMatrix(const TFMatrix& AValue) { FRotMatrix = AValue; }
  double GetRotZAngle() const { return FRotZAngle; }
  void SetRotZAngle(double AValue) { FRotZAngle = AValue; }
  const TFPoint& GetUCSOrigin() const { return FUCSOrigin; }
  void SetUCSOrigin(const TFPoint& AValue) { FUCSOrigin = AValue; }
  const TFPoint& GetUCSXDir() const { return FUCSXDir; }
  void SetUCSXDir(const TFPoint& AValue) { FUCSXDir = AValue; }
  const TFPoint& GetUCSYDir() const { return FUCSYDir; }
  void SetUCSYDir(const TFPoint& AValue) { FUCSYDir = AValue; }
  // What a file gave beside the box (TkvLayoutValues).
  const TkvLayoutValues& GetValues() const { return FValues; }
  TkvLayoutValues& Values() { return FValues; }
  // The view stack, made on first use.
  TkvView* GetView();
  bool HasView() const { return FView != nullptr; }
  // Empties the view stack of the view (when there is one).
  void ClearView();

  // --- Iteration --------------------------------------------------------------------------------------------------
  // Prepares the document's iteration record (no insert, identity block-to-world matrix, colour by layer, scales not
  // worked out, the shared solid pattern; Matrix and DrawMatrix stay as the caller set them) and iterates the
  // layout block with the same document and procedures.
  void Iterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc);

private:
  TFRect FBox;
  TkvCADSpace FCADSpace = cs3D;
  TObjectPtr<TkvTableItem> FPaperSpaceBlock;
  TObjectPtr<TkvDXFPlotSettings> FPlotSettings;
  TFMatrix FRotMatrix;
  double FRotZAngle = 0;
  TFPoint FUCSOrigin, FUCSXDir, FUCSYDir;
  TkvLayoutValues FValues;
  TObjectPtr<TkvView> FView;
};

// The name of a layout's block by its index in LAYOUTS: "*MODEL_SPACE" (0), "*PAPER_SPACE" (1), "*PAPER_SPACE"
// followed by n - 2 (n >= 2), and "*[" + name + "]" outside a document or dictionary.
UnicodeString GetLayoutBlockName(const TkvDXFLayout* ALayout);
// Whether a file's layout may take ABlock, the block its record names: a layout's block by its name (LayoutBlockIndex:
// "*MODEL_SPACE", "*PAPER_SPACE", "*PAPER_SPACE<n>", any case) that no other layout has (the first layout of the
// file that names one keeps it). Any other (an ordinary block, one the drawing may insert, or another layout's)
// stays what it is: the layout takes a block of its own (GiveLayoutBlockOfItsOwn).
bool MayTakeLayoutBlock(const TkvDXFLayout& ALayout, const TkvDXFBlock& ABlock);
// Gives ALayout, which has no block, a layout block of its own in place of ANamed, the block its record named that it
// may not take (MayTakeLayoutBlock): APreferred when given and no layout has it (the paper block whose record names
// the layout), else the model space's block for a layout named "Model" when no layout has it, else the first paper
// block of BLOCKS (by name) that no layout has, else a new empty paper block ("*PAPER_SPACE<n>", the first number no
// block has). The repair is noted in ADocument's read repairs (rrLayoutBlock). Answers the block given (nil only
// without a BLOCKS section).
TkvDXFBlock* GiveLayoutBlockOfItsOwn(TkvDXFConverter& ADocument, TkvDXFLayout& ALayout, const TkvDXFBlock& ANamed,
                                     TkvDXFBlock* APreferred);
// The record of the layout block of ABlock's layout; nil for nil or a block without a layout or whose layout has
// no block.
TkvDXFBlockRecord* GetLayoutBlockRecord(const TkvDXFBlock* ABlock);
// Whether the layout box leaves AEntity out: no kind, a point while the document shows no points (point display
// mode 1), not visible; a viewport always counts; otherwise an entity on a hidden or frozen layer is left out, unless
// it is an insert on a hidden (not frozen) layer whose block holds an entity on a shown layer.
bool IsHiddenForLayoutBox(const TkvDXFEntity* AEntity, const TkvDXFConverter* AConverter);
// The block holds an entity whose layer exists, is visible and is frozen neither in all viewports nor by a viewport.
bool BlockHasVisibleEntity(const TkvDXFEntity* ABlock);
