// The dimension style TkvDXFDimensionStyle, the item of the DIMSTYLE table.
//
// BUILT SO FAR: what the document's standard content and the tables need: the name ("STANDARD" at creation), the
// record of dimension variables with the defaults of the library's default header, the text style (a counted
// holder, resolved from a placeholder in the STYLE table), the copy. STILL TO COME with the dimension styles: the
// four arrow blocks and their kinds, the override sets, the properties by variable, the XML form.
#pragma once

#include "document/DXFConvTableItems.h"

class TkvDXFDimensionStyle : public TkvDXFPenTableItem {
public:
  KV_DECLARE_CLASS()
  // Then the dimension variables (DimStyleToXML, DimStyleFromXML).
  KV_DECLARE_XML_PROPERTIES()

  // Named "STANDARD", no text style, the variables of the library's default header (InitProps).
  TkvDXFDimensionStyle();

  const TkvDimStyle& GetDimProps() const { return FDimProps; }
  TkvDimStyle& DimPropsRef() { return FDimProps; }
  // The variables of AHeader (of the library's default header when nil); the text style is cleared.
  void InitProps(const TkvHeadVarStruct* AHeader = nullptr);
  // The variables become a copy of ARecord.
  void AssignDimProps(const TkvDimStyle& ARecord) { FDimProps = ARecord; }

  // The text style (a TkvDXFStyle, or a placeholder until links are resolved); nil when none.
  TkvDXFEntity* GetTextStyle() const;
  void SetTextStyle(TkvDXFEntity* AValue);
  TkvTableItem* TextStyleItem() const { return FTextStyleItem.get(); }

  // The pen-table-item copy, then from another dimension style its variables and text style.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // A placeholder text style is resolved in the STYLE table.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // The inherited step, then the text style is released.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

private:
  TkvDimStyle FDimProps;
  TObjectPtr<TkvTableItem> FTextStyleItem;
};
