// Line types and layers: TkvDXFLineType (the LTYPE table item, which owns its dash pattern TkvLines) and TkvDXFLayer
// (the LAYER table item: colour, line type, line weight, visibility, plotting and the layer flags).
//
// Both are shared by reference: an entity holds its layer and its line type through TkvTableItem holders, and a
// layer holds its line type the same way. An item that a table owns is never freed by its holders; an item that no
// table owns is freed by its last holder (DXFConvEntity.h).
//
// Layer names: SetName checks a new name when the layer's IsCheckName is on (the default, from the module-wide
// switch LayerCheckNameDefault): a name of 1 to 255 characters without " , / : ; < = > ? \ ` (the asterisk and the
// bar are allowed) is taken, anything else raises EkvIncorrectNameLayer and keeps the old name. The check serves
// callers that name layers themselves. Readers take the names a file holds as they are, through RenameUnchecked
// (SetLayerNameChecked of the document), since files hold layer names that the check refuses. A copy made with
// AssignEntity takes the source's name unchecked as well: the name is already a layer's.
//
// Names of the standard line types: "BYLAYER", "BYBLOCK" and "CONTINUOUS"; a line type given one of them in any
// letter case stores it in this upper-case form.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "document/DXFConvTableItems.h"

// Raised by TkvDXFLayer::SetName for a name the check refuses ("Incorrect Layer Name").
KV_DECLARE_EXCEPTION(EkvIncorrectNameLayer, Exception);

// Layer flag bits (DXF group 70).
constexpr int32_t LayerFlagFrozen = 0x1;
constexpr int32_t LayerFlagFrozenByNewViewPort = 0x2;
constexpr int32_t LayerFlagLocked = 0x4;
constexpr int32_t LayerFlagXrefLink = 0x10;          // read
constexpr int32_t LayerFlagXrefLinkWritten = 0x30;   // written: bits 0x10 and 0x20 together

// The module-wide default of IsCheckName for new layers: on from start-up. An application that changes it does so
// before it loads drawings.
bool GetLayerCheckNameDefault();
void SetLayerCheckNameDefault(bool AValue);

// A name equal to "BYLAYER", "CONTINUOUS" or "BYBLOCK" in any letter case becomes that upper-case form, and the
// answer is true; any other name is left as it is and the answer is false.
bool NormalizeLineTypeName(UnicodeString& AName);

// Sets the line type of AEntity when AValue is a line type; nil, placeholders and other objects are ignored.
void SetLType(TkvDXFEntity* AEntity, TkvDXFEntity* AValue);

class TkvDXFLineType : public TkvDXFPenTableItem {
public:
  KV_DECLARE_CLASS()

  // An empty pattern.
  TkvDXFLineType();
  ~TkvDXFLineType() override;

  TkvLines* GetLines() const override;
  // NormalizeLineTypeName, then the owned-item rename.
  void SetName(const UnicodeString& AValue) override;
  // The pattern's scale := |AValue| (the pattern keeps it above 1e-6).
  void SetLineTypeScale(double AValue) override;
  // The table item's copy; from another line type also its pattern and total length.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Each element whose text style is a placeholder gets the style it names in the document's STYLE table (nil when
  // there is none).
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // Expands the pattern with the document's fonts; CONTINUOUS (any letter case) always ends with an empty pattern.
  void Loaded(TkvDXFConverter* AConverter) override;
  void FreeOwnedParts() override;

  // Appends a plain element: Dash = ADash * AScaleFactor, everything else zero or empty.
  void AddDashElement(double AScaleFactor, double ADash);
  // Appends a text (AKind bit 2) or shape (bit 4) element, with bit 1 for an absolute rotation: Dash, Scale and the
  // offsets multiplied by AScaleFactor, the rotation as given, the style (a text style or a placeholder), the text
  // and the shape number.
  void AddComplexElement(uint8_t AKind, TkvDXFEntity* AStyle, double AScaleFactor, const UnicodeString& AText,
                         uint16_t AShapeNumber, double AYOffset, double AXOffset, double AScale, double ARotation,
                         double ADash);

  // The total length of the pattern as a file gives it (DXF 40, the DWG pattern length); none when no file gave one.
  // Drawing measures the pattern by its elements (TkvLines::PatternLength).
  const std::optional<double>& GetTotalLength() const { return FTotalLength; }
  void SetTotalLength(double AValue) { FTotalLength = AValue; }
  // The description a file gives the line type (DXF 3, the DWG description: "__ __ __"); none when no file gave one,
  // and the writers draw the pattern in text.
  const std::optional<UnicodeString>& GetDescription() const { return FDescription; }
  void SetDescription(const UnicodeString& AValue) { FDescription = AValue; }

private:
  std::unique_ptr<TkvLines> FLines;
  std::optional<double> FTotalLength;
  std::optional<UnicodeString> FDescription;
};

class TkvDXFLayer : public TkvDXFCustomColor {
public:
  KV_DECLARE_CLASS()
  // Then "Visible", "Locked", "Frozen", "FrozenByNewViewPort", "XrefLink", "IsPlotting"; a "Name" the layer
  // check refuses is reported and stops the read.
  KV_DECLARE_XML_PROPERTIES()

  // Visible, plotting, line weight -3 (default), colour index 7, no line type, IsCheckName from the default.
  TkvDXFLayer();
  ~TkvDXFLayer() override;

  TkvDXFEntity* GetLineType() const override;
  void SetLineType(TkvDXFEntity* AValue) override;
  // The line type's pattern; the shared empty pattern without a line type.
  TkvLines* GetLines() const override;
  double GetLineWeight() const override { return FLineWeight; }
  void SetLineWeight(double AValue) override { FLineWeight = AValue; }
  bool GetVisible() const override { return FVisible; }
  void SetVisible(bool AValue) override { FVisible = AValue; }
  // With IsCheckName on, a name the check refuses raises EkvIncorrectNameLayer and changes nothing. Otherwise as
  // RenameUnchecked.
  void SetName(const UnicodeString& AValue) override;
  // A placeholder line type is replaced by the line type it names in the document's LTYPE table (nil when there is
  // none).
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // A negative colour (as a signed 32-bit value) becomes its absolute value and hides the layer; a BYLAYER or
  // BYBLOCK line type becomes the document's CONTINUOUS (ReplacedLineType says which it was); "*ADSK_CONSTRAINTS" is
  // frozen.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The colour item's copy (the name unchecked); from another layer also its line type, visibility, plot style name,
  // and plotting as the source's GetIsPlotting answers it.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void FreeOwnedParts() override;

  // The owned-item rename without the check; a layer named exactly "*ADSK_CONSTRAINTS" is frozen. For readers.
  void RenameUnchecked(const UnicodeString& AValue);
  // False for a layer named DEFPOINTS in any letter case; the plotting flag otherwise.
  bool GetIsPlotting() const;
  void SetIsPlotting(bool AValue) { FIsPlotting = AValue; }
  bool GetIsCheckName() const { return FIsCheckName; }
  void SetIsCheckName(bool AValue) { FIsCheckName = AValue; }
  bool GetIsFrozenByViewPort() const { return FFrozenByViewPort; }
  void SetIsFrozenByViewPort(bool AValue) { FFrozenByViewPort = AValue; }
  bool GetFrozen() const { return (FFlags & LayerFlagFrozen) != 0; }
  void SetFrozen(bool AValue) { SetFlagBits(LayerFlagFrozen, AValue); }
  bool GetIsFrozenByNewViewPort() const { return (FFlags & LayerFlagFrozenByNewViewPort) != 0; }
  void SetIsFrozenByNewViewPort(bool AValue) { SetFlagBits(LayerFlagFrozenByNewViewPort, AValue); }
  bool GetLocked() const { return (FFlags & LayerFlagLocked) != 0; }
  void SetLocked(bool AValue) { SetFlagBits(LayerFlagLocked, AValue); }
  // Reads bit 0x10; sets or clears bits 0x10 and 0x20 together.
  bool GetXrefLink() const { return (FFlags & LayerFlagXrefLink) != 0; }
  void SetXrefLink(bool AValue) { SetFlagBits(LayerFlagXrefLinkWritten, AValue); }
  // Something references the layer (membership in its table counts).
  bool GetUsed() const;
  // For a layer of a drawing loaded as an external reference: the layer of the root document that stands for it,
  // "0" for "0" and "<block>|<name>" for any other name, <block> being the block that holds the external reference.
  // Nil without a document, outside an external reference, or when the root has no such layer.
  TkvDXFLayer* GetXrefHostLayer() const;

  // The line-type holder.
  TkvTableItem* LineTypeItem() const { return FLineTypeItem.get(); }
  // The name of the line type "by layer" or "by block" the layer was given, which a layer cannot take and the
  // after-load step replaced by CONTINUOUS; empty when it had none of them. The readers warn of it
  // (ReplacedLayerLineTypeWarnings).
  const UnicodeString& ReplacedLineType() const { return FReplacedLineType; }
  // The name of the plot style the layer names (an entry of the document's GetPlotStyleNames); empty when it names
  // none, which the writers write as the drawing's default.
  const UnicodeString& GetPlotStyleName() const { return FPlotStyleName; }
  void SetPlotStyleName(const UnicodeString& AValue) { FPlotStyleName = AValue; }

private:
  void SetFlagBits(int32_t ABits, bool AValue);
  void FreezeConstraintsLayer();

  TObjectPtr<TkvTableItem> FLineTypeItem;
  UnicodeString FReplacedLineType;
  UnicodeString FPlotStyleName;
  double FLineWeight = -3;
  bool FIsPlotting = true;
  bool FFrozenByViewPort = false;
  bool FIsCheckName = true;
  bool FVisible = true;
};
