// The tolerance entity TkvDXFTolerance (TOLERANCE, a feature control frame): a multi-line text whose text, with the
// frame codes of tolerance strings, is laid out by the multi-line text builder in its cell mode into the entity's
// own block. It adds a dimension style, the colour of its frame lines, an overall scale and an optional gap of its
// own.
//
// The after-load step lays the text out at its height times the overall scale, with the insertion point raised by
// that height; the height and the insertion point come back afterwards, also when the builder raises.
//
// Ownership: the style through a counting holder; the own block as for every multi-line text (text/MText.h). The
// XML form is in DXFConvDimensionsXML.cpp.
#pragma once

#include <optional>

#include "text/MText.h"

class TkvDXFTolerance : public TkvDXFMText {
public:
  KV_DECLARE_CLASS()
  // The multi-line text's attributes, then "DimScaleOverall" (read as the scale).
  KV_DECLARE_XML_PROPERTIES()

  // Frame colour by layer, scale 1, no style, no own gap.
  TkvDXFTolerance();
  ~TkvDXFTolerance() override;

  TkvCADEntities GetEntType() const override { return ceTolerance; }
  TkvDXFEntity* GetEntityDimStyle() const override { return GetDimStyle(); }
  // 1001 "ACAD", 1000 "DSTYLE", 1002 "{"; and 1002 "}".
  bool BeginExtDataBlock(TkvCADExtendedData& AData) override;
  void EndExtDataBlock(TkvCADExtendedData& AData) override;
  // The wrapping items around (1070 176, 1070 the frame colour's index), with a text style of non-zero handle
  // (1070 340, 1005 its handle), (1070 40, 1040 the scale) and (1070 140, 1040 the text height). True when AData
  // holds any item.
  bool GetExtData(TkvCADExtendedData& AData) const override;
  // 1. no style: the document's "STANDARD"; 2. no text style: the style's, else the document's "STANDARD"; 3. a
  // height of exactly 0 becomes the style's DIMTXT; 4. the multi-line text's step with the height times the scale
  // and the insertion point raised by that height, both restored afterwards (also when a step raises).
  void Loaded(TkvDXFConverter* AConverter) override;
  // The multi-line text's links, then a placeholder style in the DIMSTYLE table.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // The multi-line text's copy; from another tolerance also the frame colour, the scale, the style and the own gap
  // (or none).
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The multi-line text's step, then the style is let go.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;
  // With a cell list given the multi-line text's builder runs unchanged. Without one the builder runs in cell mode
  // into a list of its own (a document of version R14 is laid out as R2000 for the call), with twice the text
  // height as the cell size and the frame colour; every frame entity it makes goes into the tolerance's block.
  bool BuildTextBlock(TkvDXFConverter* AConverter, TkvCellEntities* ACells, double ACellSize,
                      const TkvColorCAD& ACellColor) override;

  const TkvColorCAD& GetDimlineColor() const { return FDimlineColor; }
  void SetDimlineColor(const TkvColorCAD& AValue) { FDimlineColor = AValue; }
  double GetDimScaleOverall() const { return FDimScaleOverall; }
  void SetDimScaleOverall(double AValue) { FDimScaleOverall = static_cast<float>(AValue); }
  // A TkvDXFDimensionStyle, or a placeholder until links are resolved.
  TkvDXFEntity* GetDimStyle() const;
  void SetDimStyle(TkvDXFEntity* AValue);
  // The own gap when there is one, else the style's DIMGAP, else 0.
  double GetGAP() const;
  // A value within 1e-6 of 0 removes the own gap; any other becomes it.
  void SetGAP(double AValue);
  bool HasOwnGAP() const { return FGAP.has_value(); }

private:
  TkvColorCAD FDimlineColor;
  float FDimScaleOverall = 1.0f;
  TObjectPtr<TkvTableItem> FDimStyleItem;
  std::optional<double> FGAP;
};
