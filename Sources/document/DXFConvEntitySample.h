// The properties sample: an entity-shaped object whose properties are the document's current drawing settings
// (current layer, line type, colour, text style, dimension variables), kept in the header record and in the current
// dimension style. Editing code reads and changes through it what a new entity would get, and hears of the changes
// through two events. The HEADER section of the XML form changes the current dimension style through one.
//
// Getters read the header record (without a document that of DetachedHeadVars); setters do nothing without a
// document, and otherwise fire OnBeforeChange, change the value and fire OnAfterChange with the property changed.
// Setters of dimension variables change the current dimension style too (the DIMSTYLE entry named by the header's
// DimStyle) when it exists.
#pragma once

#include <functional>

#include "document/DXFConvEntity.h"

class TkvDXFDimensionStyle;
class TkvDXFStyle;

// The vertical position of dimension text.
enum TkvDimTextPosVert : uint8_t { pvCenter, pvAbove, pvOutSide, pvJIS };
// Told of a change of the sample: the sender and the property.
using TkvObjChangeProperties = std::function<void(TObject* ASender, TkvPropertyType AProperty)>;

// The arrow of the common and the separate values: ASeparate when the separate-arrows flag is on, else ACommon.
inline uint8_t SelectSeparateArrow(bool ASeparateArrows, uint8_t ACommon, uint8_t ASeparate)
{
  return ASeparateArrows ? ASeparate : ACommon;
}
// The first and the second arrow of a record of dimension variables (separate arrows go off when both are equal).
void SetDimStyleArrow1(int AArrow, TkvDimStyle& ADimStyle);
void SetDimStyleArrow2(int AArrow, TkvDimStyle& ADimStyle);
// 0 when Tih is set, else 2 when Toh is set, else 1.
int DimTextAlignOfDimStyle(const TkvDimStyle& ADimStyle);

class TkvDXFEntitySampleCustom : public TkvDXFEntity {
public:
  KV_DECLARE_CLASS()

  TkvDXFConverter* GetConverter() const override { return FConverter; }
  TkvDXFConverter* GetStoredConverter() const override { return FConverter; }
  // Binds the sample; no handle is asked for.
  void SetConverter(TkvDXFConverter* AConverter) override { FConverter = AConverter; }
  // The root's copy; from another sample also its document.
  void AssignEntity(const TkvDXFEntity* ASource) override;

  // The document's header record; without a document DetachedHeadVars.
  const TkvHeadVarStruct& HeadVars() const;
  const TkvObjChangeProperties& OnAfterChange() const { return FOnAfterChange; }
  void SetOnAfterChange(TkvObjChangeProperties AValue) { FOnAfterChange = std::move(AValue); }
  const TkvObjChangeProperties& OnBeforeChange() const { return FOnBeforeChange; }
  void SetOnBeforeChange(TkvObjChangeProperties AValue) { FOnBeforeChange = std::move(AValue); }
  void DoBeforeChange(TkvPropertyType AProperty);
  void DoAfterChange(TkvPropertyType AProperty);

protected:
  TkvDXFConverter* FConverter = nullptr;

private:
  TkvObjChangeProperties FOnAfterChange;
  TkvObjChangeProperties FOnBeforeChange;
};

class TkvDXFEntitySample : public TkvDXFEntitySampleCustom {
public:
  KV_DECLARE_CLASS()

  // The current dimension style: the DIMSTYLE child named by the header's DimStyle; nil when none.
  TkvDXFDimensionStyle* GetDimStyle() const;
  // Nothing for nil or without a document. The header takes the style's name, the name of its text style (the
  // default header's when it has none) and a copy of its variables.
  void SetDimStyle(TkvDXFDimensionStyle* AValue);

  double GetArrowSize() const { return HeadVars().DimProps.Asz; }
  // Negative values are ignored.
  void SetArrowSize(double AValue);
  // The image shown behind the drawing (a reference only).
  TkvDXFImageEnt* GetBackGroundImage() const { return FBackGroundImage; }
  // Also without a document.
  void SetBackGroundImage(TkvDXFImageEnt* AValue);
  double GetFilletRadius() const { return HeadVars().FilletRadius; }
  void SetFilletRadius(double AValue);
  double GetBevelSize() const { return GetFilletRadius(); }
  void SetBevelSize(double AValue) { SetFilletRadius(AValue); }
  TkvColorCAD GetColorCAD() const override { return HeadVars().CEColor; }
  void SetColorCAD(const TkvColorCAD& AValue) override;
  // The arrow kinds: common or first, common or second, leader. Setting one changes the header's arrows and those of
  // the current dimension style.
  int GetDimBlk1() const;
  void SetDimBlk1(int AValue);
  int GetDimBlk2() const;
  void SetDimBlk2(int AValue);
  int GetDimLrBlk() const;
  void SetDimLrBlk(int AValue);
  double GetDimExtLineExt() const { return HeadVars().DimProps.Exe; }
  void SetDimExtLineExt(double AValue);
  double GetDimExtLineOffset() const { return HeadVars().DimProps.Exo; }
  void SetDimExtLineOffset(double AValue);
  int GetDimForceText() const { return HeadVars().DimProps.Tix; }
  void SetDimForceText(int AValue);
  double GetDimLFac() const { return HeadVars().DimProps.LFac; }
  void SetDimLFac(double AValue);
  int GetDimPrecision() const { return HeadVars().DimProps.Dec; }
  void SetDimPrecision(int AValue);
  double GetDimScale() const { return HeadVars().DimProps.Scale; }
  void SetDimScale(double AValue);
  // 0..2 (DimTextAlignOfDimStyle); setting 1 clears Tih and Toh, another value sets Toh and sets Tih unless it is 2.
  int GetDimTextAlign() const { return DimTextAlignOfDimStyle(HeadVars().DimProps); }
  void SetDimTextAlign(int AValue);
  TkvColorCAD GetDimTextColor() const { return HeadVars().DimProps.ClrT; }
  void SetDimTextColor(const TkvColorCAD& AValue);
  // The fixed height of the current dimension style's text style, else its text height; without a current style the
  // header's.
  double GetDimTextHeight() const;
  // Stores the absolute value.
  void SetDimTextHeight(double AValue);
  double GetDimTextOffset() const { return HeadVars().DimProps.Gap; }
  void SetDimTextOffset(double AValue);
  TkvDimTextPosVert GetDimTextPosVert() const { return static_cast<TkvDimTextPosVert>(HeadVars().DimProps.Tad); }
  void SetDimTextPosVert(TkvDimTextPosVert AValue);
  double GetFontHeight() const { return HeadVars().TextSize; }
  void SetFontHeight(double AValue);
  // The current text style's face name, else its primary font file without extension, else the library's default
  // SHX font, else "Arial".
  UnicodeString GetFontName() const;
  // The LAYER child named by CLayer.
  TkvDXFEntity* GetLayer() const override;
  // Nothing for nil or a frozen layer; the header takes the name.
  void SetLayer(TkvDXFEntity* AValue) override;
  TkvDXFEntity* GetLineType() const override;
  // The header takes the name (empty for nil).
  void SetLineType(TkvDXFEntity* AValue) override;
  double GetLineTypeScale() const override { return HeadVars().CELTScale; }
  // Stores the absolute value.
  void SetLineTypeScale(double AValue) override;
  double GetLineWeight() const override { return HeadVars().CELWeight; }
  void SetLineWeight(double AValue) override;
  int GetPointDisplayMode() const { return HeadVars().PointDisplayMode; }
  void SetPointDisplayMode(int AValue);
  double GetPointDisplaySize() const { return HeadVars().PointDisplaySize; }
  void SetPointDisplaySize(double AValue);
  // The STYLE child named by TextStyle.
  TkvDXFStyle* GetTextStyle() const;
  // Nothing for nil; the header takes the name.
  void SetTextStyle(TkvDXFStyle* AValue);
  double GetTextRotation() const { return FTextRotation; }
  void SetTextRotation(double AValue);

  // The sample's copy; from another sample also the text rotation and the background image.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Without a document the background image is forgotten.
  void Loaded(TkvDXFConverter* AConverter) override;
  // Only the document and the background image are let go: the line type, layer and dictionary of a sample are the
  // document's current settings, which freeing a sample must not change.
  void ReleaseReferences() override;
  // The root's attributes, then "LineTypeScale" and "Layer".
  KV_DECLARE_XML_PROPERTIES()

private:
  // The header record to change; nil without a document.
  TkvHeadVarStruct* EditableHeadVars() const;
  // Fires the events around AChange, which changes the header record (and the current dimension style's variables
  // with AMirror).
  template <class F>
  void Change(TkvPropertyType AProperty, bool AMirror, F AChange);

  TkvDXFImageEnt* FBackGroundImage = nullptr;  // a reference only
  double FTextRotation = 0;
};
