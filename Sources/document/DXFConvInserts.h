// Inserts: TkvDXFInsert (INSERT, a placed reference to a block with its attributes), TkvCADClipInsert (an insert
// with a clip box) and TkvCADMInsert (MINSERT, a rectangular array of one insert); and the drawing resolution of
// colours, layers and line weights through the chain of inserts being iterated (GetEntityRealColor,
// GetEntityRealLayer, GetEntityRealLineWeight).
//
// Ownership:
// - The insert owns its attributes (ATTRIB entities, its only children): freed with it or by Clear(true).
// - The insert refers to its block through a counting holder on the block (TkvTableItem), or holds the reader's
//   placeholder while a read has not resolved the reference. The block record that GetBlockRecord answers is the
//   block's own (the block owns its record). The insert is also on the block's reference list while it holds it.
// - A block that BLOCKS owns is never freed by inserts. A block that nothing owns (a block generated for one insert,
//   shared with its copies by AssignEntity) is freed by the last holder that lets it go: the last insert that stops
//   referring to it, in whatever order its inserts are freed.
// - FOwnerInsert, the insert through which this one is being iterated, is a link that does not own; it is set only
//   while the insert's own iteration runs and comes back to its earlier value (nil) afterwards, so that it never
//   outlives the enclosing insert.
//
// Nesting: a block that holds an insert of itself, directly or through other blocks, is loaded and iterated once.
// The insert goes through its block for both (Loaded, IterateExceptAttdefs), and the block marks itself while it
// loads or iterates and answers at once when asked again meanwhile (DXFConvBlocks.h). Chains of distinct blocks
// nested inside one another are bounded too: the insert loads its block only within MaxBlockLoadNesting levels of
// blocks being loaded inside one another (TkvBlockLoadNesting), and draws its block only within MaxInsertNesting
// levels of inserts being drawn inside one another; a deeper block is skipped, so a crafted file cannot exhaust the
// stack.
//
// Iteration saves, changes and restores the document's iteration parameters, the root document's transformation and
// the insert's FOwnerInsert; they come back also when a step raises.
//
// The XML form of inserts is in DXFConvXMLEntities.cpp.
#pragma once

#include <cstdint>
#include <memory>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvPenBases.h"

struct TkvCADIterate;

// What an insert needs of its attributes (ATTRIB) and of the attribute definitions (ATTDEF) of its block. The
// attribute classes implement it; their point is the defining point of TkvDXFCustomVertex, and their flags (bit
// value 1 not appearing, 2 constant) are GetFlags.
class IkvInsertAttribute {
public:
  // The tag (compared case-sensitively).
  virtual UnicodeString GetTag() const = 0;
  virtual double GetHeight() const = 0;
  virtual void SetHeight(double AValue) = 0;
  // The width factor.
  virtual double GetScale() const = 0;
  virtual void SetScale(double AValue) = 0;
  // The rotation in degrees.
  virtual double GetRotation() const = 0;
  virtual void SetRotation(double AValue) = 0;
  // The second alignment point, which counts only when it is set.
  virtual bool HasPoint1() const = 0;
  virtual TFPoint GetPoint1() const = 0;
  virtual void SetPoint1(const TFPoint& AValue) = 0;
  // The point the text starts at (what Attrib answers).
  virtual TFPoint GetStartPoint() const = 0;
  // A definition marked so skips its next drawing once (the insert marks the definitions its attributes fill).
  virtual void SetHasChanging(bool AValue) = 0;

protected:
  ~IkvInsertAttribute() = default;
};

// What an insert needs of the external-reference child of a block: the document of the drawing it loaded (nil
// while no drawing is loaded). The external-reference class implements it.
class IkvXrefDocument {
public:
  virtual TkvDXFConverter* GetXrefConverter() const = 0;

protected:
  ~IkvXrefDocument() = default;
};

// The depth of inserts drawn inside one another: the block of an insert deeper than this is not drawn.
constexpr int MaxInsertNesting = 256;

// The work of one drawing walk through inserts, in entity visits (each block drawn through an insert or a cell of a
// multiple insert costs its child count plus one). Nested inserts multiply: a file can make a few thousand entities
// stand for more than any walk can visit. Once a walk has spent this, the blocks of further inserts are not drawn.
constexpr int64_t MaxInsertWalkVisits = int64_t(1) << 26;

// One drawing walk: a layout's walk opens one for the whole walk; an insert drawn outside any walk opens its own.
// Scopes nest on a thread; the outermost one sets the budget (MaxInsertWalkVisits unless it is given another), and a
// scope inside it may only narrow what is left (a smaller budget holds until the scope ends, and what was spent in it
// is spent for the walk around it too).
class TkvInsertWalkScope {
public:
  explicit TkvInsertWalkScope(int64_t ABudget = MaxInsertWalkVisits);
  ~TkvInsertWalkScope();
  TkvInsertWalkScope(const TkvInsertWalkScope&) = delete;
  TkvInsertWalkScope& operator=(const TkvInsertWalkScope&) = delete;
  // Takes AVisits from the running walk's budget; false when it does not hold them: nothing is taken, and the budget
  // counts as spent (the walk draws no further block).
  static bool Spend(int64_t AVisits);
  // Whether the running walk's budget holds AVisits (nothing is taken).
  static bool Holds(int64_t AVisits);
  static bool Exhausted();

private:
  bool FNarrowed = false;
  int64_t FBudget = 0;
  int64_t FOuterLeft = 0;
};

// What drawing an insert's block once costs the walk: the block's children and one visit for the block.
int64_t InsertWalkVisits(const TkvDXFBlock* ABlock);

// Internal flag of an insert: its attributes are still to be loaded (set by copying attributes, cleared by Loaded).
constexpr uint8_t InternalFlagAttribsToLoad = 0x01;

class TkvDXFInsert : public TkvDXFCustomVertex, public IkvInsertBlock {
public:
  KV_DECLARE_CLASS()
  // "cstSceneElement" for a scene element.
  UnicodeString GetXMLNodeName() const override;
  // Then "BlockName" and WriteXMLTransform; "BlockName", "Extrusion", "Angle", "PScale" are read.
  KV_DECLARE_XML_PROPERTIES()
  // "Extrusion", "Angle", "PScale".
  virtual void WriteXMLTransform(TkvNode* ANode, TkvXMLModes AMode);

  // Scale (1, 1, 1), extrusion (0, 0, 1), angle 0, line weight -1, identity matrix, no block, no attributes.
  TkvDXFInsert();
  ~TkvDXFInsert() override;

  TkvCADEntities GetEntType() const override { return ceInsert; }
  bool IsInsert() const override { return true; }
  bool IsOnePixelOptimisationValid() const override { return false; }

  // The block; nil without one and while the reference is still a placeholder.
  TkvDXFBlock* GetBlock() const override;
  // A block (or a block record, placeholder or nil, as SetBlockRecord) becomes the insert's block.
  void SetBlock(TkvDXFEntity* AValue);
  // The block's record, or the placeholder that stands for it while a read has not resolved it; nil without one.
  TkvDXFEntity* GetBlockRecord() const;
  // Nothing when ARecord refers to the current block. Otherwise the insert leaves the old block's reference list,
  // takes the new block (a block record's block, or a placeholder as it is; nil for none) and enters its reference
  // list. Another object raises EInvalidCast. An old block that nothing owns or references any more is freed.
  void SetBlockRecord(TkvDXFEntity* ARecord);
  virtual void AssignBlockRecord(TkvDXFEntity* ARecord);

  // The attribute list.
  int GetCount() const override;
  TkvDXFEntity* GetEntity(int AIndex) const override;
  // Replaces attribute AIndex (the old one is unlinked, not freed); only ATTRIB entities are taken.
  void SetEntity(int AIndex, TkvDXFEntity* AEntity) override;
  // Accepts only ATTRIB entities.
  bool InsertEntity(int AIndex, TkvDXFEntity* AEntity) override;
  TkvDXFEntity* DeleteEntity(int AIndex) override;
  void ExchangeEntity(int AIndex1, int AIndex2) override;
  // The inherited step, then the attribute list is emptied (the attributes freed when AFree).
  void Clear(bool AFree) override;
  // An attribute added takes the insert as its owner; one that leaves loses it. The document is told as for any
  // container.
  void ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction) override;
  bool HasAttribs() const { return GetCount() > 0; }

  TFPoint GetExtrusion() const override { return FExtrusion; }
  // Stored as given: a vector of no length places the insert as (0, 0, 1) does (GetArbitraryAxes), and the check
  // before a write gives it (0, 0, 1) with a warning.
  void SetExtrusion(const TFPoint& AValue) override;
  double GetLineWeight() const override { return FLineWeight; }
  void SetLineWeight(double AValue) override { FLineWeight = AValue; }
  // Every attribute moves by the difference (its point, and its second alignment point when set), then the point is
  // stored.
  void SetPoint(const TFPoint& AValue) override;
  // When the block is still a placeholder, LoadBlock runs first (with the insert's document); then the box.
  TFRect GetBox() const override;
  // The block's name (see the source for placeholders).
  UnicodeString GetName() const override;
  // The kind name, a blank and the block's name; "SceneElement" for a scene element.
  UnicodeString EntName() const override;
  // The line-type step, then a placeholder block is resolved in the document's BLOCK_RECORD table.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // The inherited step; the insert's block set to nil when AObject is that block.
  TkvDXFEntity* RemoveReferenceTo(TkvDXFEntity* AObject) override;
  // Prepares the block, computes the matrix and the box, loads copied attributes and adds the attributes' boxes,
  // and gives an insert without a layer the document's layer "0" (see the source).
  void Loaded(TkvDXFConverter* AConverter) override;
  // The inherited copy; from another insert also the scene-element mark, copies of its attributes, its block,
  // angle, extrusion, matrix, owner insert and scale.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The line-type step, then the block is let go and FOwnerInsert cleared.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;
  // Draws the insert: the block's children under the insert's placement, then its attributes and the block's
  // attribute definitions (see the source).
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;

  // --- New slots -------------------------------------------------------------------------------------------------
  // ATarget copies ASource (AssignEntity).
  virtual void AssignAttrib(TkvDXFEntity* ATarget, const TkvDXFEntity* ASource);
  // Appends a copy (same class) of every attribute of ASource; the attributes-to-load flag tells whether the list is
  // then not empty.
  virtual void CopyAttribs(const TkvDXFInsert* ASource);
  // The after-load sequence (LoadedByConverter) of every attribute, in order.
  virtual void LoadAttribs(TkvDXFConverter* AConverter);
  virtual double GetAngle() const { return FAngle; }
  // The block's base point; for a block whose external reference has loaded a drawing, plus that drawing's InsBase.
  virtual void GetBlockOffset(TFPoint& AOffset) const;
  virtual void ResetMatrix();
  // The angle reduced to one turn (nothing when that fails); the attributes turn about the insertion point by the
  // difference, and their rotation grows by it.
  virtual void SetAngle(double AValue);
  // The attributes follow the change of scale (see the source); an axis whose old scale is 0 leaves the attributes
  // unchanged along it.
  virtual void SetScale(const TFPoint& AValue);

  // --- Other operations ------------------------------------------------------------------------------------------
  const TFPoint& GetScale() const { return FScale; }
  const TFMatrix& GetMatrix() const { return FMatrix; }
  // FMatrix := InsertMatrix(identity, -block offset, scale, extrusion, angle, point).
  void CalcMatrix();
  // Resolves a placeholder block; when the block exists and is not loaded, it is loaded (the document's OnLoad hook
  // when assigned, else the document's Loads). True when the block exists and has children, or the insert has
  // attributes.
  bool PrepareBlock(TkvDXFConverter* AConverter);
  // Resolves a placeholder block in the BLOCK_RECORD table; a real block then runs its after-load step (the OnLoad
  // hook when assigned, else LoadedByConverter); then the insert's own Loaded.
  void LoadBlock(TkvDXFConverter* AConverter);
  // A placeholder block becomes the block it names in the document's BLOCK_RECORD table (nil when none).
  void ResolveBlockRecordLink(TkvDXFConverter* AConverter);
  // The first attribute whose tag equals ATag (letter case counts) and its start point; nil when none.
  TkvDXFEntity* Attrib(const UnicodeString& ATag, TFPoint& APoint) const;
  // The layer the insert draws with: its own (the host layer for a layer of an external reference) unless that is
  // missing or "0", then the real layer of the insert it is drawn through.
  TkvDXFLayer* RealLayer() const;
  // AColor unless it is the by-layer code; otherwise the insert's colour, and, while that is by layer too, the
  // colour of the inserts it is drawn through.
  TColor RealColor(TColor AColor) const;
  // Position, scale and angle of the matrix's XY part (DecomposeMatrix2D).
  bool ExtractParamsFromMatrix2D(TFPoint& APosition, TFPoint& AScale, double& AAngle) const;
  static TkvDXFBlock* FindBlock(const TkvDXFConverter* AConverter, const UnicodeString& AName);

  TkvDXFInsert* GetOwnerInsert() const { return FOwnerInsert; }
  int32_t GetSceneElement() const { return FSceneElement; }
  void SetSceneElement(int32_t AValue) { FSceneElement = AValue; }

protected:
  // Moves every attribute (its point, and its second alignment point when set) by ADelta.
  void MoveAttribs(const TFPoint& ADelta);
  // The iteration of the insert at its current point and matrix (MINSERT runs it once per cell).
  int IterateInsert(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc);
  // The insert as the current insert of AParams: Insert, Color, scales not worked out, LType unless the insert's
  // line type is BYBLOCK.
  void SetIterateInsert(TkvCADIterate& AParams) const;

  TFPoint FExtrusion;
  double FLineWeight = -1;
  TkvDXFInsert* FOwnerInsert = nullptr;
  int32_t FSceneElement = 0;
  double FAngle = 0;
  mutable TFRect FBox;
  TFMatrix FMatrix;
  TFPoint FScale;

private:
  // The holder's object is a block or a placeholder; see SetBlockRecord.
  void SetBlockTarget(TkvDXFEntity* ATarget);
  // The block a placeholder names in the BLOCK_RECORD table of AConverter.
  TkvDXFEntity* ResolvePlaceholder(TkvDXFConverter* AConverter) const;
  // The block's after-load step, within MaxBlockLoadNesting levels of blocks loaded inside one another: the
  // document's OnLoad hook when assigned, else its Loads (ACounted) or LoadedByConverter.
  static void RunBlockLoad(TkvDXFBlock* ABlock, TkvDXFConverter* AConverter, bool ACounted);

  std::unique_ptr<TListNotify> FAttribs;
  TObjectPtr<TkvTableItem> FBlockItem;
};

// An insert with a clip box: its box is clipped to the clip box in XY.
class TkvCADClipInsert : public TkvDXFInsert {
public:
  KV_DECLARE_CLASS()

  TkvCADClipInsert();

  const TFRect& GetClipBox() const { return FClipBox; }
  void SetClipBox(const TFRect& AValue) { FClipBox = AValue; }
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The insert's box clipped in XY to the clip box (Z untouched); the insert's box as it is while no valid clip box
  // is set.
  TFRect GetBox() const override;
  // Moves the insert (attributes included) and a set clip box.
  void SetPoint(const TFPoint& AValue) override;

private:
  TFRect FClipBox;
};

// MINSERT: the insert repeated in NumRows rows and NumCols columns at RowSpacing and ColSpacing, the spacings added
// to the insertion point's X and Y.
class TkvCADMInsert : public TkvDXFInsert {
public:
  KV_DECLARE_CLASS()
  // Then "ColumnCount", "RowCount", "ColSpacing", "RowSpacing" (read through the setters).
  KV_DECLARE_XML_PROPERTIES()

  int GetNumCols() const { return FNumCols; }
  // 1 .. 65535; other values are ignored.
  void SetNumCols(int AValue);
  int GetNumRows() const { return FNumRows; }
  void SetNumRows(int AValue);
  // The counts a read gives (SetNumCols, SetNumRows): a count below 1, which no array has, is read as 1 and noted
  // in ADocument's read repairs (rrInsertArray).
  void SetCountsAsRead(TkvDXFConverter& ADocument, int ACols, int ARows);
  double GetColSpacing() const { return FColSpacing; }
  void SetColSpacing(double AValue) { FColSpacing = AValue; }
  double GetRowSpacing() const { return FRowSpacing; }
  void SetRowSpacing(double AValue) { FRowSpacing = AValue; }

  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The insert's box; a valid one is grown to the last cell of the array.
  TFRect GetBox() const override;
  // The insert's iteration once per cell, rows outer, with the point and matrix of the cell; the point and the
  // matrix come back afterwards, also when a step raises.
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;

private:
  uint16_t FNumCols = 1;
  uint16_t FNumRows = 1;
  double FColSpacing = 0;
  double FRowSpacing = 0;
};

// The transformation a document's objects are drawn with: the document's Transform3D, followed for every owner
// document up the chain by that document's. Answers the topmost document.
TkvDXFConverter* AccumulatedTransform(TkvDXFConverter* AConverter, TFMatrix& AMatrix);

// Iteration parameters of an iteration that has none yet: identity matrices, colour by layer.
TkvCADIterate TopLevelIterateParams();

// Puts back, when it ends (also when a step raises), the document's iteration parameters (the record it refers to)
// and the root document's transformation as they were when it was made. Inserts and viewports draw their contents
// under one: they point the document at a record of their own for the contents and leave the caller's untouched.
class TkvIterationRestore {
public:
  explicit TkvIterationRestore(TkvDXFConverter* AConverter);
  TkvIterationRestore(const TkvIterationRestore&) = delete;
  TkvIterationRestore& operator=(const TkvIterationRestore&) = delete;
  ~TkvIterationRestore();

  // The record the document referred to when this was made; nil when it had none.
  TkvCADIterate* Params() const { return FParams; }
  // Remembers ARoot's transformation (the first time), then sets it to AValue.
  void SetRootTransform(TkvDXFConverter* ARoot, const TFMatrix& AValue);

private:
  TkvDXFConverter* FConverter;
  TkvCADIterate* FParams;
  TkvDXFConverter* FRoot = nullptr;
  TFMatrix FTransform;
};

// --- Resolution for drawing ---------------------------------------------------------------------------------------
// Colours are platform colour values with the special codes of kvConsts.h (by layer, by block, index 7); line
// weights millimetres with -1 by layer, -2 by block, -3 default.

// A colour value that is negative as a signed 32-bit number (its top bit set).
bool IsNegativeColor(TColor AValue);
// The layer an entity draws with inside AInsert (nil outside inserts): its layer (the host layer for a layer of an
// external reference), or, when that is missing or "0" inside an insert, the insert's real layer.
TkvDXFLayer* GetEntityRealLayer(const TkvDXFEntity* AEntity, const TkvDXFInsert* AInsert);
// The colour an entity draws with inside AInsert: by-layer and by-block colours resolve through the layer and the
// chain of inserts; what stays unresolved is index 7. An entity without a layer draws in index 7 whatever its
// colour (outside inserts, or with a colour of its own).
TColor GetEntityRealColor(const TkvDXFEntity* AEntity, const TkvDXFInsert* AInsert);
// The line weight an entity draws with inside AInsert: by-layer and by-block weights resolve through the layer and
// the chain of inserts; what stays unresolved, and the default weight, is 0; 0 for a class without line weight.
double GetEntityRealLineWeight(const TkvDXFEntity* AEntity, const TkvDXFInsert* AInsert);
