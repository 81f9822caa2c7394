// The dimension entity TkvDXFDimension (DIMENSION): an insert of the block that holds its lines, arrows, text and
// definition points, with the definition points, the flags (the low three bits give the kind), the text override
// and rotation, a dimension style and an override set (TkvDXFDimensionProperties, DXFConvDimStyles.h).
//
// Every dimension variable is read and written through the override set, whose owner is the dimension's style: a
// read falls back to the style unless the dimension overrides the variable, a write overrides it. Reading any
// variable makes the set.
//
// The block: a dimension is drawn and written as an insert of its block. A block given by a reader is kept. The
// after-load step asks for a generated block (BuildDimensionBlock) when the dimension has none, or when its block
// is one the library generated (a name containing "kvDim"), and the document is not loading; the generator
// (DXFConvDimBlocks.h) fills blocks of linear and aligned dimensions only, every other dimension keeps the block it
// was given. A generated block cannot be assigned to a dimension from outside (AssignBlockRecord).
//
// Ownership: the style and the override set are held through counting holders (TkvDimStyleRefs); the set belongs to
// the dimension and is freed with it. The XML form is in DXFConvDimensionsXML.cpp.
#pragma once

#include <cstdint>

#include "document/DXFConvInserts.h"
#include "entities/DXFConvDimStyles.h"

// What a generated block leaves out of what the dimension's style asks for (TkvDXFDimension::GetUndrawnParts).
constexpr uint8_t DimUndrawnTolerances = 1;  // tolerances or limits (DIMTOL, DIMLIM)
constexpr uint8_t DimUndrawnAlternate = 2;   // alternate units (DIMALT)

class TkvDXFDimension : public TkvDXFInsert {
public:
  KV_DECLARE_CLASS()
  // The insert's attributes, then "DimStyle", the child "Properties" (the override set, when it overrides
  // something), the definition points ("ArcDefPoint" and "RadDefPoint" only for kinds above dmtAligned but
  // dmtOrdinate), "ArrowType" and "ArrowSize" (with their values in help mode too). See the source for reading.
  KV_DECLARE_XML_PROPERTIES()

  TkvDXFDimension();
  ~TkvDXFDimension() override;

  TkvCADEntities GetEntType() const override { return ceDimension; }
  // The style.
  TkvDXFEntity* GetEntityDimStyle() const override { return GetStyle(); }
  // The text style in effect (the override set's, else the style's).
  TkvDXFEntity* GetEntityTextStyle() const override;
  int32_t GetFlags() const override { return FFlags; }
  void SetFlags(int32_t AValue) override { FFlags = AValue; }
  // The origin: the block's base point never shifts a dimension.
  void GetBlockOffset(TFPoint& AOffset) const override { AOffset = TFPoint{}; }
  // The insert's assignment, only for a block whose name does not contain "kvDim"; nil leaves the block as it is.
  void AssignBlockRecord(TkvDXFEntity* ARecord) override;
  // The insert's copy; from another dimension also the associated entity, the points, the style (through
  // SetStyle), the flags, the text override and rotation, the dimension's rotation, oblique angle, attachment point,
  // line spacing, recorded measurement, flipped arrows and what its generated block leaves out, and a copy of its
  // override set (or none).
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // 1. no style: the document's "STANDARD" (TakeDefaultStyle); 2. BuildDimensionBlock when NeedsGeneratedBlock; 3. the insert's step.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The insert's links, the override set's, then a placeholder style in the DIMSTYLE table.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // The insert's step, then the set.
  void SetConverter(TkvDXFConverter* AConverter) override;
  // The insert's step (the block let go), then the override set is dropped and the style let go.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;
  // 1001 "ACAD", 1000 "DSTYLE", 1002 "{" (DXFConvDimStyles.h).
  bool BeginExtDataBlock(TkvCADExtendedData& AData) override;
  // 1002 "}".
  void EndExtDataBlock(TkvCADExtendedData& AData) override;
  // The "DSTYLE" data (AddDimStyleExtData): the overrides the file gave, then the override set's others. Nothing,
  // false, when there is none.
  bool GetExtData(TkvCADExtendedData& AData) const override;

  // --- New slots -------------------------------------------------------------------------------------------------
  // Builds the dimension's generated block (GenerateDimensionBlock, DXFConvDimBlocks.h); a dimension the generator
  // does not draw keeps the block it has.
  virtual void BuildDimensionBlock(TkvDXFConverter* AConverter);

  // Step 2 of Loaded: the document is not loading, and the dimension has no block, or its block (or the name its
  // placeholder holds) contains "kvDim".
  bool NeedsGeneratedBlock(const TkvDXFConverter* AConverter) const;

  // --- Definition points and text --------------------------------------------------------------------------------
  const TFPoint& GetArcDefPoint() const { return FArcDefPoint; }
  void SetArcDefPoint(const TFPoint& AValue) { FArcDefPoint = AValue; }
  const TFPoint& GetDefPoint() const { return FDefPoint; }
  void SetDefPoint(const TFPoint& AValue) { FDefPoint = AValue; }
  const TFPoint& GetLinDefPoint1() const { return FLinDefPoint1; }
  void SetLinDefPoint1(const TFPoint& AValue) { FLinDefPoint1 = AValue; }
  const TFPoint& GetLinDefPoint2() const { return FLinDefPoint2; }
  void SetLinDefPoint2(const TFPoint& AValue) { FLinDefPoint2 = AValue; }
  const TFPoint& GetMiddlePoint() const { return FMiddlePoint; }
  void SetMiddlePoint(const TFPoint& AValue) { FMiddlePoint = AValue; }
  const TFPoint& GetRadDefPoint() const { return FRadDefPoint; }
  void SetRadDefPoint(const TFPoint& AValue) { FRadDefPoint = AValue; }
  // The insertion point of the dimension's clones, baseline and continued dimensions (DXF 12, in the dimension's
  // plane; the DWG record's 12-pt): kept as the file gives it, apart from the insert's point, which a generated block
  // puts at the origin.
  const TFPoint& GetClonePoint() const { return FClonePoint; }
  void SetClonePoint(const TFPoint& AValue) { FClonePoint = AValue; }
  // Kept and copied, not used for drawing; not owned.
  TkvDXFEntity* GetAssociated() const { return FAssociated; }
  void SetAssociated(TkvDXFEntity* AValue) { FAssociated = AValue; }
  // The flags and 7.
  TkvDimensionType GetDimType() const { return static_cast<TkvDimensionType>(FFlags & 7); }
  const UnicodeString& GetTextOverride() const { return FTextOverride; }
  void SetTextOverride(const UnicodeString& AValue) { FTextOverride = AValue; }
  // Degrees; 0: by the alignment rules.
  double GetTextRotation() const { return FTextRotation; }
  void SetTextRotation(double AValue) { FTextRotation = AValue; }
  // The length of the leader of a radial or diameter dimension (DXF 40, the DWG record's leader length); 0 none.
  double GetLeaderLength() const { return FLeaderLength; }
  void SetLeaderLength(double AValue) { FLeaderLength = AValue; }
  // Degrees: the direction a rotated linear dimension measures along (DXF 50; 90 for a vertical one). Apart from the
  // insert's angle (GetAngle), which turns the block and is the record's insertion rotation (DXF 54).
  double GetDimRotation() const { return FDimRotation; }
  void SetDimRotation(double AValue) { FDimRotation = AValue; }
  // Degrees: the angle of the extension lines of a linear or aligned dimension against the measured direction's
  // normal (DXF 52); 0 for straight ones.
  double GetObliqueAngle() const { return FObliqueAngle; }
  void SetObliqueAngle(double AValue) { FObliqueAngle = AValue; }
  // The text's attachment point (DXF 71), 1 top left to 9 bottom right; 5 (middle centre) unless a file says.
  int32_t GetAttachmentPoint() const { return FAttachmentPoint; }
  void SetAttachmentPoint(int32_t AValue) { FAttachmentPoint = AValue; }
  // The line spacing of the text (DXF 72 and 41): its style, 1 at least and 2 exactly (a file may give 0), and its
  // factor; 1 and 1 unless a file says.
  int32_t GetLineSpacingStyle() const { return FLineSpacingStyle; }
  void SetLineSpacingStyle(int32_t AValue) { FLineSpacingStyle = AValue; }
  double GetLineSpacingFactor() const { return FLineSpacingFactor; }
  void SetLineSpacingFactor(double AValue) { FLineSpacingFactor = AValue; }
  bool HasOwnLineSpacing() const { return FLineSpacingStyle != 1 || FLineSpacingFactor != 1.0; }
  // The measurement the file recorded (DXF 42; radians for angular kinds); -1 when no file gave one.
  double GetActualMeasurement() const { return FActualMeasurement; }
  void SetActualMeasurement(double AValue) { FActualMeasurement = AValue; }
  bool HasActualMeasurement() const { return FActualMeasurement >= 0; }
  // The arrows turned about their tips to point the other way (DXF 74 and 75, R2007 and later); off unless a file
  // says.
  bool GetFlipArrow1() const { return FFlipArrow1; }
  void SetFlipArrow1(bool AValue) { FFlipArrow1 = AValue; }
  bool GetFlipArrow2() const { return FFlipArrow2; }
  void SetFlipArrow2(bool AValue) { FFlipArrow2 = AValue; }
  bool HasFlippedArrow() const { return FFlipArrow1 || FFlipArrow2; }
  // What the dimension's generated block leaves out of what its style asks for (DimUndrawnTolerances,
  // DimUndrawnAlternate): set each time the generator fills the dimension's own block; 0 for a dimension that keeps
  // the block it was read with.
  uint8_t GetUndrawnParts() const { return FUndrawnParts; }
  void SetUndrawnParts(uint8_t AValue) { FUndrawnParts = AValue; }
  // The distance a linear or aligned dimension measures between its extension-line origins: along its rotation for
  // a rotated dimension, straight for the other kinds.
  double LinearMeasurement() const;

  // --- Style and override set ------------------------------------------------------------------------------------
  // A TkvDXFDimensionStyle, or a placeholder until links are resolved.
  TkvDXFEntity* GetStyle() const { return FRefs.GetStyle(); }
  // An existing override set takes the new style as owner and drops its overrides.
  void SetStyle(TkvDXFEntity* AValue) { FRefs.SetStyle(AValue); }
  // The style a dimension without one takes (at its load, or when XML is read): overrides made meanwhile stay.
  void TakeDefaultStyle(TkvDXFEntity* AValue) { FRefs.TakeDefaultStyle(AValue); }
  // The override set, made on first use (the dimension's document, the style as owner).
  TkvDXFDimensionProperties* GetDimensionProperties() const { return FRefs.Properties(FConverter); }
  TkvDXFDimensionProperties* GetDimensionPropertiesIfAny() const { return FRefs.PropertiesIfAny(); }
  bool GetActualTextHeight(double& AHeight) const { return GetDimensionProperties()->GetActualTextHeight(AHeight); }

  // --- Variables, through the override set -----------------------------------------------------------------------
  double GetArrowSize() const { return Props()->GetArrowSize(); }
  // Negative values are ignored.
  void SetArrowSize(double AValue) { Props()->SetArrowSize(AValue); }
  // The common arrow kind; set through CheckedArrowType and SetArrowByIndex.
  int GetArrowType() const { return Props()->GetArrowType(); }
  void SetArrowType(int AValue) { Props()->SetArrowByIndex(CheckedArrowType(AValue)); }
  // The first and second arrow kinds in effect (the common kind unless DIMSAH).
  int GetArrowType1() const { return ArrowTypeOfByte(Props()->GetArrow1Kind()); }
  int GetArrowType2() const { return ArrowTypeOfByte(Props()->GetArrow2Kind()); }
  // DIMSAH goes on; the other arrow keeps the common kind when it was off (see the source).
  void SetArrowType1(int AValue);
  void SetArrowType2(int AValue);
  int GetArrowTypeL() const { return ArrowTypeOfByte(Props()->GetLeaderArrowKind()); }
  void SetArrowTypeL(int AValue) { Props()->SetLeaderArrowByIndex(CheckedArrowType(AValue)); }
  TkvDXFBlock* GetDIMBLK() const { return Props()->GetDIMBLK(); }
  void SetDIMBLK(TkvDXFEntity* AValue) { Props()->SetDIMBLK(AValue); }
  TkvDXFBlock* GetDimBlk1() const { return Props()->GetDimBlk1(); }
  void SetDimBlk1(TkvDXFEntity* AValue) { Props()->SetDimBlk1(AValue); }
  TkvDXFBlock* GetDimBlk2() const { return Props()->GetDimBlk2(); }
  void SetDimBlk2(TkvDXFEntity* AValue) { Props()->SetDimBlk2(AValue); }
  TkvDXFBlock* GetDIMLDRBLK() const { return Props()->GetDIMLDRBLK(); }
  void SetDIMLDRBLK(TkvDXFEntity* AValue) { Props()->SetDIMLDRBLK(AValue); }
  TkvColorCAD GetDIMCLRD() const { return Props()->GetDIMCLRD(); }
  void SetDIMCLRD(const TkvColorCAD& AValue) { Props()->SetDIMCLRD(AValue); }
  TkvColorCAD GetDIMCLRE() const { return Props()->GetDIMCLRE(); }
  void SetDIMCLRE(const TkvColorCAD& AValue) { Props()->SetDIMCLRE(AValue); }
  TkvColorCAD GetDIMCLRT() const { return Props()->GetDIMCLRT(); }
  void SetDIMCLRT(const TkvColorCAD& AValue) { Props()->SetDIMCLRT(AValue); }
  double GetDIMLWD() const { return Props()->GetDIMLWD(); }
  void SetDIMLWD(double AValue) { Props()->SetDIMLWD(AValue); }
  double GetDIMLWE() const { return Props()->GetDIMLWE(); }
  void SetDIMLWE(double AValue) { Props()->SetDIMLWE(AValue); }
  bool GetDIMSAH() const { return Props()->GetDIMSAH(); }
  void SetDIMSAH(bool AValue) { Props()->SetDIMSAH(AValue); }
  bool GetDIMSD1() const { return Props()->GetDIMSD1(); }
  void SetDIMSD1(bool AValue) { Props()->SetDIMSD1(AValue); }
  bool GetDIMSD2() const { return Props()->GetDIMSD2(); }
  void SetDIMSD2(bool AValue) { Props()->SetDIMSD2(AValue); }
  bool GetDIMSE1() const { return Props()->GetDIMSE1(); }
  void SetDIMSE1(bool AValue) { Props()->SetDIMSE1(AValue); }
  bool GetDIMSE2() const { return Props()->GetDIMSE2(); }
  void SetDIMSE2(bool AValue) { Props()->SetDIMSE2(AValue); }
  int32_t GetDIMTIH() const { return Props()->GetDIMTIH(); }
  void SetDIMTIH(int32_t AValue) { Props()->SetDIMTIH(AValue); }
  int32_t GetDIMTOH() const { return Props()->GetDIMTOH(); }
  void SetDIMTOH(int32_t AValue) { Props()->SetDIMTOH(AValue); }
  // DIMEXE, DIMEXO.
  double GetExtLineExt() const { return Props()->GetExtLineExt(); }
  void SetExtLineExt(double AValue) { Props()->SetExtLineExt(AValue); }
  double GetExtLineOffset() const { return Props()->GetExtLineOffset(); }
  void SetExtLineOffset(double AValue) { Props()->SetExtLineOffset(AValue); }
  // DIMTIX.
  int32_t GetForceText() const { return Props()->GetDIMTIX(); }
  void SetForceText(int32_t AValue) { Props()->SetDIMTIX(AValue); }
  // DIMLFAC.
  double GetMeasurementsScale() const { return Props()->GetDimLFac(); }
  void SetMeasurementsScale(double AValue) { Props()->SetDimLFac(AValue); }
  // DIMDEC.
  int32_t GetPrecision() const { return Props()->GetDIMDEC(); }
  void SetPrecision(int32_t AValue) { Props()->SetDIMDEC(AValue); }
  int GetTextAlign() const { return Props()->GetTextAlign(); }
  void SetTextAlign(int AValue) { Props()->SetTextAlign(AValue); }
  // DIMTXT, DIMGAP.
  double GetTextHeight() const { return Props()->GetTextHeight(); }
  void SetTextHeight(double AValue) { Props()->SetTextHeight(AValue); }
  double GetTextOffset() const { return Props()->GetTextOffset(); }
  void SetTextOffset(double AValue) { Props()->SetTextOffset(AValue); }
  // DIMTAD.
  TkvDimTextPosVert GetTextPosVert() const { return Props()->GetTextPosVert(); }
  void SetTextPosVert(TkvDimTextPosVert AValue) { Props()->SetTextPosVert(AValue); }
  // DIMTXSTY.
  TkvDXFEntity* GetTextStyle() const { return Props()->GetTextStyle(); }
  void SetTextStyle(TkvDXFEntity* AValue) { Props()->SetTextStyle(AValue); }

private:
  TkvDXFDimensionProperties* Props() const { return GetDimensionProperties(); }

  TFPoint FArcDefPoint{};
  TkvDXFEntity* FAssociated = nullptr;
  TFPoint FDefPoint{};
  int32_t FFlags = 0;
  TFPoint FLinDefPoint1{};
  TFPoint FLinDefPoint2{};
  TFPoint FMiddlePoint{};
  TFPoint FRadDefPoint{};
  TFPoint FClonePoint{};
  UnicodeString FTextOverride;
  double FTextRotation = 0;
  double FLeaderLength = 0;
  double FDimRotation = 0;
  double FObliqueAngle = 0;
  int32_t FAttachmentPoint = 5;
  int32_t FLineSpacingStyle = 1;
  double FLineSpacingFactor = 1.0;
  double FActualMeasurement = -1;
  bool FFlipArrow1 = false;
  bool FFlipArrow2 = false;
  uint8_t FUndrawnParts = 0;
  TkvDimStyleRefs FRefs;
};
