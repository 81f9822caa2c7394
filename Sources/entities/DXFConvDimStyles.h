// Dimension styles and dimension overrides: TkvDXFDimensionStyle, the item of the DIMSTYLE table (the dimension
// variables, four arrow blocks and a text style), and TkvDXFDimensionProperties, the override set of one dimension,
// leader or tolerance: a dimension style of its own whose variables read through an owner style unless the set
// overrides them. Also the "DSTYLE" extended data those entities write, and TkvDimStyleRefs, the pair of holders
// (style and override set) that dimensions and leaders keep.
//
// Variables. Every variable of a style is read through StyleForValue(v, false) and written through
// StyleForValue(v, true), v its TkvDimNameVal. A style answers itself; an override set marks v as overridden when
// writing, and answers its owner's style for a variable it does not override. So on a set, writing a variable
// overrides it, and reading one that is not overridden reads the owner's value. An owner chain that comes back to a
// set already met (a set that is its own owner, or a loop of sets) answers the set that was asked: its own value.
//
// Arrow blocks. Slot 1 holds the common arrow (DIMBLK), 2 the first (DIMBLK1), 3 the second (DIMBLK2), 4 the leader
// arrow (DIMLDRBLK); slot i is variable i of TkvDimNameVal and kind byte i - 1 of the record's Arrows. A slot holds a
// block, or the reader's placeholder until links are resolved, or nothing. Whenever a slot holds a block the style is
// on that block's reference list (once per distinct block), and the slot's kind byte is the kind the block's name
// gives (ArrowKindOfBlock). Missing arrow blocks of the table's kinds are made in the document's BLOCKS section
// (MakeArrowEntities, DXFConvArrows.h); after its after-load step every style of a document holds blocks for its
// kinds ("_CLOSEDFILLED" by default). A reader marks a slot the drawing named no arrow for (an empty DIMBLK: the
// default arrow) with MarkDefaultArrow, so that writers write it empty, as it came; the block the slot then takes
// keeps the mark, and a block set into it otherwise (SetArrowBlock: by name, by kind, by handle) clears it.
//
// Ownership and lifetime:
// - Styles are table items, counted like every table item (DXFConvTableItems.h). An override set has no container:
//   the entity that made it holds it through a counting holder and frees it by letting go.
// - The arrow slots and the text style are counting holders; the owner of an override set is a holder that tracks
//   without counting (a set never keeps a style alive, and a set that is its own owner is still freed). Nothing
//   dangles whatever the order things are freed in: a holder whose object is freed holds nil, and a block freed
//   while a slot holds it tells the style (RemoveReferenceTo), which empties the slot.
//
// The XML form of both classes is in DXFConvDimensionsXML.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "document/DXFConvEntitySample.h"
#include "document/DXFConvTableItems.h"

class TkvCADExtendedData;
class TkvDXFBlock;
class TkvDXFDimensionProperties;

// The number of arrow slots (1 .. 4).
constexpr int ArrowSlotCount = 4;

// The dimension variables a style holds beyond the fields of its record (TkvDimStyle::More and LineTypes): each with
// its DXF group code, the kind of its value, the versions that hold it in a DIMSTYLE entry and the value an entry
// that does not give it takes. An angle is held in degrees, as DXF gives it (a DWG gives radians); a line type is
// held by name (DXF and DWG name it by handle).
enum TkvDimMoreKind : uint8_t { dmkReal, dmkInt, dmkAngle, dmkLineType };
struct TkvDimMoreVar {
  std::u16string_view Name;
  int16_t Code;
  TkvDimMoreKind Kind;
  TkvDWGVersion First, Last;
  double Default;
  // The index into TkvDimStyle::LineTypes of a line type; -1 for the others.
  int LineTypeIndex() const { return Kind == dmkLineType ? Code - 345 : -1; }
  bool HeldBy(TkvDWGVersion AVersion) const { return AVersion >= First && AVersion <= Last; }
};
std::span<const TkvDimMoreVar> DimMoreVars();
// The variable of DXF group code ACode; nil for a code that names none of them.
const TkvDimMoreVar* DimMoreVarOfCode(int ACode);
// The value AStyle holds for AVar (its default when none was given); for a line type 0.
double DimMoreValue(const TkvDimStyle& AStyle, const TkvDimMoreVar& AVar);
// Whether AStyle holds a value for AVar (a line type: a name).
bool HasDimMoreValue(const TkvDimStyle& AStyle, const TkvDimMoreVar& AVar);

class TkvDXFDimensionStyle : public TkvDXFPenTableItem {
public:
  KV_DECLARE_CLASS()
  // The owned item's attributes, "DimBlk", "DimBlk1", "DimBlk2", "DimRBlk" (the names of the blocks of slots 1 .. 4,
  // empty when none), then the variables (DimStyleToXML). Reading a block name applies its kind (ArrowKindByName
  // with 255 for an empty name) through SetArrowByIndex .. SetLeaderArrowByIndex.
  KV_DECLARE_XML_PROPERTIES()

  // Named "STANDARD", no text style, the variables of the library's default header (InitProps).
  TkvDXFDimensionStyle();

  // --- The record of variables -----------------------------------------------------------------------------------
  const TkvDimStyle& GetDimProps() const { return FDimProps; }
  TkvDimStyle& DimPropsRef() { return FDimProps; }
  // The variables of AHeader (of the library's default header when nil); the text style is cleared.
  void InitProps(const TkvHeadVarStruct* AHeader = nullptr);
  // The variables become a copy of ARecord.
  void AssignDimProps(const TkvDimStyle& ARecord) { FDimProps = ARecord; }

  // --- New slots, in slot order ----------------------------------------------------------------------------------
  // The style whose fields hold variable AIndex: the style itself here (see the top of the file for a set).
  virtual TkvDXFDimensionStyle* StyleForValue(int AIndex, bool AForChange);
  // Nil here; the owner (a style, or a placeholder until links are resolved) for a set.
  virtual TkvDXFEntity* GetOwnerStyle() const;
  // The empty set here; the overridden variables for a set.
  virtual TkvDimNameVals GetOverrides() const;
  // Nothing here (see the override set).
  virtual void SetOwnerStyle(TkvDXFEntity* AStyle);

  // StyleForValue(AIndex, false), for readers.
  const TkvDXFDimensionStyle* ValueStyle(int AIndex) const
  {
    return const_cast<TkvDXFDimensionStyle*>(this)->StyleForValue(AIndex, false);
  }

  // --- Variables (see the top of the file) -----------------------------------------------------------------------
  double GetArrowSize() const { return Var(vnDIMASZ, &TkvDimStyle::Asz); }
  // A negative size is ignored.
  void SetArrowSize(double AValue);
  double GetExtLineExt() const { return Var(vnDIMEXE, &TkvDimStyle::Exe); }
  void SetExtLineExt(double AValue) { SetVar(vnDIMEXE, &TkvDimStyle::Exe, AValue); }
  double GetExtLineOffset() const { return Var(vnDIMEXO, &TkvDimStyle::Exo); }
  void SetExtLineOffset(double AValue) { SetVar(vnDIMEXO, &TkvDimStyle::Exo, AValue); }
  double GetScale() const { return Var(vnDIMSCALE, &TkvDimStyle::Scale); }
  void SetScale(double AValue) { SetVar(vnDIMSCALE, &TkvDimStyle::Scale, AValue); }
  // DIMGAP.
  double GetTextOffset() const { return Var(vnDIMGAP, &TkvDimStyle::Gap); }
  void SetTextOffset(double AValue) { SetVar(vnDIMGAP, &TkvDimStyle::Gap, AValue); }
  // DIMTXT.
  double GetTextHeight() const { return Var(vnDIMTXT, &TkvDimStyle::Txt); }
  void SetTextHeight(double AValue) { SetVar(vnDIMTXT, &TkvDimStyle::Txt, AValue); }
  TkvDimTextPosVert GetTextPosVert() const
  {
    return static_cast<TkvDimTextPosVert>(Var(vnDIMTAD, &TkvDimStyle::Tad));
  }
  void SetTextPosVert(TkvDimTextPosVert AValue) { SetVar(vnDIMTAD, &TkvDimStyle::Tad, int32_t(AValue)); }
  // DIMTXSTY: a TkvDXFStyle, or a placeholder until links are resolved; nil when none.
  TkvDXFEntity* GetTextStyle() const;
  void SetTextStyle(TkvDXFEntity* AValue);
  // DIMCEN.
  double GetSizeCenterMark() const { return Var(vnDIMCEN, &TkvDimStyle::Cen); }
  void SetSizeCenterMark(double AValue) { SetVar(vnDIMCEN, &TkvDimStyle::Cen, AValue); }
  TkvColorCAD GetDIMCLRD() const { return Var(vnDIMCLRD, &TkvDimStyle::ClrD); }
  void SetDIMCLRD(const TkvColorCAD& AValue) { SetVar(vnDIMCLRD, &TkvDimStyle::ClrD, AValue); }
  TkvColorCAD GetDIMCLRE() const { return Var(vnDIMCLRE, &TkvDimStyle::ClrE); }
  void SetDIMCLRE(const TkvColorCAD& AValue) { SetVar(vnDIMCLRE, &TkvDimStyle::ClrE, AValue); }
  TkvColorCAD GetDIMCLRT() const { return Var(vnDIMCLRT, &TkvDimStyle::ClrT); }
  void SetDIMCLRT(const TkvColorCAD& AValue) { SetVar(vnDIMCLRT, &TkvDimStyle::ClrT, AValue); }
  int32_t GetDIMDEC() const { return Var(vnDIMDEC, &TkvDimStyle::Dec); }
  void SetDIMDEC(int32_t AValue) { SetVar(vnDIMDEC, &TkvDimStyle::Dec, AValue); }
  double GetDimLFac() const { return Var(vnDIMLFAC, &TkvDimStyle::LFac); }
  void SetDimLFac(double AValue) { SetVar(vnDIMLFAC, &TkvDimStyle::LFac, AValue); }
  // Line weights in millimetres (-1 by layer, -2 by block, -3 default).
  double GetDIMLWD() const { return Var(vnDIMLWD, &TkvDimStyle::LwD); }
  void SetDIMLWD(double AValue) { SetVar(vnDIMLWD, &TkvDimStyle::LwD, AValue); }
  double GetDIMLWE() const { return Var(vnDIMLWE, &TkvDimStyle::LwE); }
  void SetDIMLWE(double AValue) { SetVar(vnDIMLWE, &TkvDimStyle::LwE, AValue); }
  int32_t GetDIMTIX() const { return Var(vnDIMTIX, &TkvDimStyle::Tix); }
  void SetDIMTIX(int32_t AValue) { SetVar(vnDIMTIX, &TkvDimStyle::Tix, AValue); }
  // DIMTIH and DIMTOH: on when not 0, the value as the file gives it.
  int32_t GetDIMTIH() const { return Var(vnDIMTIH, &TkvDimStyle::Tih); }
  void SetDIMTIH(int32_t AValue) { SetVar(vnDIMTIH, &TkvDimStyle::Tih, AValue); }
  int32_t GetDIMTOH() const { return Var(vnDIMTOH, &TkvDimStyle::Toh); }
  void SetDIMTOH(int32_t AValue) { SetVar(vnDIMTOH, &TkvDimStyle::Toh, AValue); }
  bool GetDIMSAH() const { return Var(vnDIMSAH, &TkvDimStyle::Sah); }
  void SetDIMSAH(bool AValue) { SetVar(vnDIMSAH, &TkvDimStyle::Sah, AValue); }
  bool GetDIMSD1() const { return Var(vnDIMSD1, &TkvDimStyle::SD1); }
  void SetDIMSD1(bool AValue) { SetVar(vnDIMSD1, &TkvDimStyle::SD1, AValue); }
  bool GetDIMSD2() const { return Var(vnDIMSD2, &TkvDimStyle::SD2); }
  void SetDIMSD2(bool AValue) { SetVar(vnDIMSD2, &TkvDimStyle::SD2, AValue); }
  bool GetDIMSE1() const { return Var(vnDIMSE1, &TkvDimStyle::SE1); }
  void SetDIMSE1(bool AValue) { SetVar(vnDIMSE1, &TkvDimStyle::SE1, AValue); }
  bool GetDIMSE2() const { return Var(vnDIMSE2, &TkvDimStyle::SE2); }
  void SetDIMSE2(bool AValue) { SetVar(vnDIMSE2, &TkvDimStyle::SE2, AValue); }
  // 0 when DIMTIH is set, else 2 when DIMTOH is set, else 1.
  int GetTextAlign() const;
  // 1 clears DIMTIH and DIMTOH; any other value sets DIMTOH, and DIMTIH unless it is 2.
  void SetTextAlign(int AValue);
  // The text style's fixed height (0 without a text style); when that is exactly 0, DIMTXT and true, else false.
  bool GetActualTextHeight(double& AHeight) const;

  // --- Arrow kinds -----------------------------------------------------------------------------------------------
  // Read from this object's own record: the common kind (255 read as 0), the stored first, second and leader kinds
  // (255 read as the common kind).
  uint8_t GetCommonArrowKind() const;
  uint8_t GetStoredArrow1Kind() const;
  uint8_t GetStoredArrow2Kind() const;
  uint8_t GetLeaderArrowKind() const;
  // The kinds in effect: with DIMSAH off both are the common kind (SelectSeparateArrow).
  uint8_t GetArrow1Kind() const;
  uint8_t GetArrow2Kind() const;
  // The kinds above as arrow types (ArrowTypeOfByte); the setters pass the value through CheckedArrowType and
  // SetArrowByIndex, SetArrow1ByIndex, SetArrow2ByIndex, SetLeaderArrowByIndex.
  int GetArrowType() const { return ArrowTypeOfByte(GetCommonArrowKind()); }
  void SetArrowType(int AValue) { SetArrowByIndex(CheckedArrowType(AValue)); }
  int GetArrowType1() const { return ArrowTypeOfByte(GetStoredArrow1Kind()); }
  void SetArrowType1(int AValue) { SetArrow1ByIndex(CheckedArrowType(AValue)); }
  int GetArrowType2() const { return ArrowTypeOfByte(GetStoredArrow2Kind()); }
  void SetArrowType2(int AValue) { SetArrow2ByIndex(CheckedArrowType(AValue)); }
  int GetArrowTypeL() const { return ArrowTypeOfByte(GetLeaderArrowKind()); }
  void SetArrowTypeL(int AValue) { SetLeaderArrowByIndex(CheckedArrowType(AValue)); }
  // SetArrowKind(AKind, 1 | 2 | 3 | 4).
  void SetArrowByIndex(int AKind) { SetArrowKind(AKind, 1); }
  void SetArrow1ByIndex(int AKind) { SetArrowKind(AKind, 2); }
  void SetArrow2ByIndex(int AKind) { SetArrowKind(AKind, 3); }
  void SetLeaderArrowByIndex(int AKind) { SetArrowKind(AKind, 4); }
  // Kind -1 (255) or 19: only the kind byte of slot ASlot of StyleForValue(ASlot, true) is stored. Otherwise
  // SetArrowBlockByName with the kind's block name.
  void SetArrowKind(int AKind, int ASlot);
  // An empty name with AKind not -1 becomes the kind's block name. With a document and a name: the block of that
  // name in BLOCKS, made when missing (filled by MakeArrowEntities with AKind, or with ArrowKindByName(AName, 0) for
  // -1, and loaded), goes into the slot through SetArrowBlock. A style without a document empties the slot and keeps
  // the kind in its byte, so that the after-load step makes the block once the style is in a document.
  void SetArrowBlockByName(const UnicodeString& AName, int ASlot, int AKind);
  // The record changes with SetDimStyleArrow1 / SetDimStyleArrow2 (the routines the properties sample uses), then
  // ApplyArrowKinds.
  void ApplyArrow1Kind(int AKind);
  void ApplyArrow2Kind(int AKind);
  // SetArrowKind of the kind bytes of slots 1, 2 and 3.
  void ApplyArrowKinds();

  // --- Arrow blocks ----------------------------------------------------------------------------------------------
  // What slot ASlot (1 .. 4) of this object holds: a block, a placeholder or nil.
  TkvDXFEntity* GetSlot(int ASlot) const;
  // Slot 1 of this object.
  TkvDXFBlock* GetDIMBLK() const;
  // Slots 2, 3 and 4 of StyleForValue(slot, false); the own DIMBLK when that slot holds no block.
  TkvDXFBlock* GetDimBlk1() const { return SlotOrCommon(2); }
  TkvDXFBlock* GetDimBlk2() const { return SlotOrCommon(3); }
  TkvDXFBlock* GetDIMLDRBLK() const { return SlotOrCommon(4); }
  void SetDIMBLK(TkvDXFEntity* AValue) { SetArrowBlock(1, AValue); }
  void SetDimBlk1(TkvDXFEntity* AValue) { SetArrowBlock(2, AValue); }
  void SetDimBlk2(TkvDXFEntity* AValue) { SetArrowBlock(3, AValue); }
  void SetDIMLDRBLK(TkvDXFEntity* AValue) { SetArrowBlock(4, AValue); }
  // Slot ASlot of StyleForValue(ASlot, false), without the fallback (what the writers write).
  TkvDXFEntity* GetArrowBlock(int ASlot) const;
  // PutArrowBlock(ASlot, ABlock) on StyleForValue(ASlot, true), which no longer holds a default arrow there.
  void SetArrowBlock(int ASlot, TkvDXFEntity* ABlock);
  // Whether slot ASlot of StyleForValue(ASlot, false) holds its block only because the drawing named no arrow for
  // it (the default arrow): the writers leave such a slot empty.
  bool IsDefaultArrow(int ASlot) const;
  // Slot ASlot of this object is marked as holding the default arrow (or no longer); an empty slot so marked keeps
  // the mark when the after-load step gives it the block of its kind.
  void MarkDefaultArrow(int ASlot, bool AValue);
  // Slot ASlot of this object takes AEntity: a block, a block record (its block is taken), a placeholder, or nil
  // (any other object counts as nil). The style leaves the reference list of a block no other slot holds any more,
  // and joins the list of a block it takes; then the slot's kind byte becomes ArrowKindOfBlock of what it holds.
  void PutArrowBlock(int ASlot, TkvDXFEntity* AEntity);
  // 0 for nil; a placeholder by arrow kind its kind (-1 for none), by handle or index 19; a placeholder by name or
  // an object ArrowKindByName(its name, 19).
  static int ArrowKindOfBlock(const TkvDXFEntity* AEntity);
  // Every slot of this object holding AOld takes ANew; true when any held it.
  bool ReplaceBlock(TkvDXFEntity* AOld, TkvDXFEntity* ANew);

  // --- Object operations -----------------------------------------------------------------------------------------
  // The pen-table-item copy; from another dimension style also its four slots, its record and its text style.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // A placeholder text style is resolved in the STYLE table, placeholder slots in the BLOCK_RECORD table; a slot
  // whose placeholder finds no block is emptied and keeps the kind the placeholder names.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // The inherited step; then, in a document, every empty slot gets the block of its kind byte (SetArrowKind), its
  // default-arrow mark kept.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The inherited step, then every slot holding AObject is emptied (ReplaceBlock).
  TkvDXFEntity* RemoveReferenceTo(TkvDXFEntity* AObject) override;
  // The inherited step, then the text style is let go and the four slots emptied (the blocks' lists left).
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

protected:
  template <class T>
  T Var(int AIndex, T TkvDimStyle::*AField) const
  {
    return ValueStyle(AIndex)->FDimProps.*AField;
  }
  template <class T, class V>
  void SetVar(int AIndex, T TkvDimStyle::*AField, const V& AValue)
  {
    StyleForValue(AIndex, true)->FDimProps.*AField = AValue;
  }
  // The kind byte of slot ASlot in this object's record.
  uint8_t& KindByte(int ASlot) { return FDimProps.Arrows.Blks[ASlot - 1]; }
  TkvTableItem* SlotItem(int ASlot) const;
  // Resolves placeholder slots in AConverter's BLOCK_RECORD table.
  void ResolveSlotLinks(TkvDXFConverter* AConverter);

  TkvDimStyle FDimProps;

private:
  TkvDXFBlock* SlotOrCommon(int ASlot) const;

  TObjectPtr<TkvTableItem> FTextStyleItem;
  TObjectPtr<TkvTableItem> FBlks[ArrowSlotCount];
  // Bit ASlot - 1: the slot holds the default arrow (MarkDefaultArrow).
  uint8_t FDefaultArrows = 0;
};

// The override set of one entity (see the top of the file). Its document is its own, else its owner's.
class TkvDXFDimensionProperties : public TkvDXFDimensionStyle {
public:
  KV_DECLARE_CLASS()
  // As a style, without "Name", and only the variables the set overrides (every attribute in help mode). Reading
  // ignores "Name"; reading a variable (or a block name) marks it as overridden.
  KV_DECLARE_XML_PROPERTIES()

  TkvDXFDimensionProperties();

  // AIndex < 32 is marked as overridden when AForChange. Then, while the set has an owner style (not a placeholder)
  // and does not override AIndex (32 or more counts as not overridden), the owner's answer; otherwise the set.
  TkvDXFDimensionStyle* StyleForValue(int AIndex, bool AForChange) override;
  TkvDXFEntity* GetOwnerStyle() const override;
  TkvDimNameVals GetOverrides() const override { return FPropertiesInit; }
  bool IsOverridden(TkvDimNameVal AValue) const { return FPropertiesInit.Contains(AValue); }
  // The overrides and the owner are cleared; a style given is copied (AssignEntity) and becomes the owner (a
  // placeholder is only held).
  void SetOwnerStyle(TkvDXFEntity* AStyle) override;
  // SetOwnerStyle while the set overrides nothing; a set with overrides keeps them (and its values) and only takes
  // AStyle as its owner.
  void AdoptOwnerStyle(TkvDXFEntity* AStyle);
  // Its own document, else its owner's (a chain back to a set already met gives nil).
  TkvDXFConverter* GetConverter() const override;
  void SetConverter(TkvDXFConverter* AConverter) override { FConverter = AConverter; }
  // The style copy; then the overrides and the owner are cleared and taken from a source override set.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The style's links; then a placeholder owner is resolved in the DIMSTYLE table and installed (AdoptOwnerStyle).
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // The inherited step, then the owner is let go.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;
  // Nothing: the set is part of its entity and is neither given a handle nor loaded on its own.
  void FinishFromXML() override;
  // The "DSTYLE" pairs of the overridden variables (see the source for the table), without the wrapping items of
  // the entity. True when pairs were written.
  bool GetExtData(TkvCADExtendedData& AData) const override;

private:
  TObjectPtr<TkvTableItem> FOwnerStyleItem;  // tracks, does not count
  TkvDimNameVals FPropertiesInit;
  TkvDXFConverter* FConverter = nullptr;
};

// The wrapping items of the "DSTYLE" extended data of dimensions, leaders and tolerances: 1001 "ACAD", 1000
// "DSTYLE", 1002 "{" (group code 1000 each), and 1002 "}".
void AddDimStyleExtDataBegin(TkvCADExtendedData& AData);
void AddDimStyleExtDataEnd(TkvCADExtendedData& AData);
// The "DSTYLE" pairs of an entity, without the wrapping items. The pairs of the DSTYLE data the entity was read with
// (ARead, its extended data as read; nil for none) come first, in the file's order, each code once: a pair of a
// variable ASet overrides carries the set's value, any other (a variable the model holds no field for, or one the
// set does not override) its value as read. Then ASet's other overrides (ASet may be nil); with AOnlyChanged only
// those whose value differs from the owner style's. True when a pair was written.
bool AddDimStylePairs(const TkvDXFDimensionProperties* ASet, const TkvCADExtendedData* ARead, bool AOnlyChanged,
                      TkvCADExtendedData& AData);
// The index of the value item of the first "DSTYLE" pair of group code ACode in AData (an entity's extended data as
// read); -1 when the data give none.
int DimStylePairValueIndex(const TkvCADExtendedData& AData, int ACode);
// Those pairs inside the wrapping items; nothing when there is no pair. True when pairs were written.
bool AddDimStyleExtData(const TkvDXFDimensionProperties* ASet, const TkvCADExtendedData* ARead, bool AOnlyChanged,
                        TkvCADExtendedData& AData);

// The dimension style and the override set of an entity (dimensions and leaders), each through a counting holder.
// The set is made on first use: it gets the entity's document and the style as owner.
class TkvDimStyleRefs {
public:
  TkvDimStyleRefs();
  ~TkvDimStyleRefs();
  TkvDimStyleRefs(const TkvDimStyleRefs&) = delete;
  TkvDimStyleRefs& operator=(const TkvDimStyleRefs&) = delete;

  // The style: a TkvDXFDimensionStyle or a placeholder; nil when none.
  TkvDXFEntity* GetStyle() const;
  TkvDXFDimensionStyle* Style() const;
  // The holder takes AValue; an existing set takes it as owner (SetOwnerStyle: its overrides are dropped).
  void SetStyle(TkvDXFEntity* AValue);
  // The style an entity without one takes (the document's default): the holder takes AValue, and an existing set
  // adopts it (AdoptOwnerStyle), so that overrides made before the entity had a style stay.
  void TakeDefaultStyle(TkvDXFEntity* AValue);
  // The set, made when missing with AConverter and the style as owner.
  TkvDXFDimensionProperties* Properties(TkvDXFConverter* AConverter) const;
  // The set; nil when none was made.
  TkvDXFDimensionProperties* PropertiesIfAny() const;
  void DropProperties();
  // A copy of ASource's set (made when needed), or no set when ASource has none.
  void CopyProperties(const TkvDimStyleRefs& ASource, TkvDXFConverter* AConverter);
  // The set's links; then a placeholder style is resolved in the DIMSTYLE table.
  void ResolveLinks(TkvDXFConverter* AConverter);
  void SetConverter(TkvDXFConverter* AConverter);
  // The set's owner cleared, the set and the style let go.
  void Release();
  // The holders are freed.
  void Free();

private:
  TObjectPtr<TkvTableItem> FStyleItem;
  TObjectPtr<TkvTableItem> FPropertiesItem;
};
