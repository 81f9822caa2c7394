// The drawing picture: the properties a host sets (and which of them signal Changed), the units of the drawing,
// attaching other pictures as external references, and the list of files a drawing depends on.
#include <algorithm>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvXrefs.h"
#include "entities/DXFConvImages.h"
#include "foundation/kvFunctionColors.h"
#include "picture/CADImage.h"
#include "picture/kvSelection.h"
#include "platform/StringList.h"

namespace {

// Stores AValue in AField and signals Changed, both only when the value differs.
template <class T>
void SetChanged(TkvCADImage& APicture, T& AField, const T& AValue)
{
  if (AField == AValue) return;
  AField = AValue;
  APicture.changed();
}

// Calls AProc with the loaded picture of every external reference held by a block of ADocument.
template <class F>
void ForEachXrefPicture(const TkvDXFConverter* ADocument, F AProc)
{
  const TkvDXFGroup* blocks = ADocument ? ADocument->GetSection(csBlocks) : nullptr;
  if (!blocks) return;
  for (int i = 0; i < blocks->GetCount(); ++i) {
    const auto* block = EntityAs<TkvDXFBlock>(blocks->GetEntity(i));
    const auto* xref = block ? EntityAs<TkvDXFXref>(block->GetXref()) : nullptr;
    if (!xref) continue;
    AProc(*block, *xref);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Properties.

void TkvCADImage::SetBackgroundColor(TColor AValue)
{
  if (AValue == FBackgroundColor) return;
  FBackgroundColor = AValue;
  FChangeBackgroundColor = ColorToGray(AValue);
  changed();
}

void TkvCADImage::SetPlotWindowAreaColor(TColor AValue) { SetChanged(*this, FPlotWindowAreaColor, AValue); }
void TkvCADImage::SetDefaultColor(TColor AValue) { SetChanged(*this, FDefaultColor, AValue); }
void TkvCADImage::SetDrawMode(TkvDXFDrawMode AValue) { SetChanged(*this, FDrawMode, AValue); }
void TkvCADImage::SetStretch(bool AValue) { SetChanged(*this, FStretch, AValue); }
void TkvCADImage::SetIsShowLineWeight(bool AValue) { SetChanged(*this, FIsShowLineWeight, AValue); }
void TkvCADImage::SetUseWinEllipse(bool AValue) { SetChanged(*this, FUseWinEllipse, AValue); }
void TkvCADImage::SetShowImages(bool AValue) { SetChanged(*this, FShowImages, AValue); }

void TkvCADImage::SetIsWithoutBorder(bool AValue)
{
  FIsWithoutBorder = AValue;
  if (GetCurrentLayout()) RefreshCurrentLayout();
}

void TkvCADImage::SetDimensionsVisible(bool AValue)
{
  if (AValue == FDimensionsVisible) return;
  FDimensionsVisible = AValue;
  ForEachXrefPicture(FConverter, [AValue](const TkvDXFBlock&, const TkvDXFXref& AXref) {
    if (TkvCADImage* picture = AXref.GetCADImage()) picture->SetDimensionsVisible(AValue);
  });
  GetExtents();
}

void TkvCADImage::SetTextVisible(bool AValue)
{
  if (AValue == FTextVisible) return;
  FTextVisible = AValue;
  ForEachXrefPicture(FConverter, [AValue](const TkvDXFBlock&, const TkvDXFXref& AXref) {
    if (TkvCADImage* picture = AXref.GetCADImage()) picture->SetTextVisible(AValue);
  });
  GetExtents();
}

int TkvCADImage::GetNullWidth() const { return static_cast<int>(Round(FNullWidth)); }

bool TkvCADImage::GetOwnSource() const { return FConverter->GetOwnSource(); }
void TkvCADImage::SetOwnSource(bool AValue) { FConverter->SetOwnSource(AValue); }

void TkvCADImage::SetVisibleArea(const TPoint& AValue)
{
  const bool both = AValue.X != FVisibleArea.X && AValue.Y != FVisibleArea.Y;
  FVisibleArea = AValue;
  // The snap grid takes the new area at once, so that points on the newly shown pixels are kept.
  if (both) FSnapMatrix->Resize(AValue.X, AValue.Y);
}

void TkvCADImage::SetStretchMode(int AMode)
{
  // The canvas filters by halftone or takes the nearest pixel; the other modes take the nearest pixel.
  if (FCanvas) FCanvas->setStretchBltMode(AMode == gfx::sbmHalftone ? gfx::sbmHalftone : gfx::sbmColorOnColor);
}

int TkvCADImage::GetStretchMode() const { return FCanvas ? FCanvas->stretchBltMode() : 0; }

void TkvCADImage::SetDefaultViewModePlotSettings()
{
  SetShowPlotSetting(true);
  SetShowPlotMargins(true);
  SetShowPlotForModel(false);
}

void TkvCADImage::InitPlotSettings(bool) {}

void TkvCADImage::ScaleLineWidth(double& AWidth) const { AWidth = std::min(AWidth * GetPixelScale(), 8.875); }

// ---------------------------------------------------------------------------------------------------------------
// Units.

bool TkvCADImage::GetMillimetres()
{
  if (FMillimetres < 0) FMillimetres = FConverter->HeadVarStruct().Measurement ? 1 : 0;
  return FMillimetres != 0;
}

void TkvCADImage::SetMillimetres(bool AValue) { FMillimetres = AValue ? 1 : 0; }

TkvMeasurement TkvCADImage::Measurement() const
{
  TkvMeasurement result;
  result.DistanceUnits = FConverter->HeadVarStruct().Measurement ? duMM : duInch;
  result.AngularUnits = auNone;
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// External references.

void TkvCADImage::AddScaledDXF(TObjectPtr<TkvCADImage> APicture, const UnicodeString& AName, float ARotation,
                               const TFPoint& AScale, const TFPoint& APosition)
{
  if (APicture) {
    APicture->SetTextVisible(FTextVisible);
    APicture->SetDimensionsVisible(FDimensionsVisible);
  }
  FConverter->AddXRef(std::move(APicture), AName, APosition, AScale, ARotation, nullptr);
  GetExtents();
}

TkvDXFInsert* TkvCADImage::AddScaledDXFEx(TObjectPtr<TkvCADImage> APicture, const UnicodeString& AName, bool AFlag,
                                          float ARotation, const TFPoint& AScale, const TFPoint& APosition)
{
  if (APicture) {
    APicture->SetTextVisible(FTextVisible);
    APicture->SetDimensionsVisible(FDimensionsVisible);
  }
  TkvDXFInsert* insert =
      FConverter->AddXRefEx(std::move(APicture), AName, APosition, AScale, ARotation, GetCurrentLayout(), AFlag);
  GetExtents();
  return insert;
}

bool TkvCADImage::GetExternalFiles(std::vector<UnicodeString>* AList, TkvExternalFilesModes AMode) const
{
  // Sorted, letter case ignored, each name once.
  plat::TStringList names;
  names.SetCaseSensitive(false);
  names.SetDuplicates(dupIgnore);
  names.SetSorted(true);
  // Every document is searched once: the names of a document do not depend on the path it was reached by, so a
  // document reached again adds nothing, and a cycle of references ends. The search keeps its own stack.
  std::vector<const TkvDXFConverter*> visited{FConverter};
  std::vector<const TkvDXFConverter*> pending{FConverter};
  const auto hand = [&] {
    if (AList)
      for (int i = 0; i < names.Count(); ++i) AList->push_back(names[i]);
  };
  try {
    while (!pending.empty()) {
      const TkvDXFConverter* document = pending.back();
      pending.pop_back();
      // Every image definition's file name, an empty one too.
      if (AMode.Contains(efAddImageDef))
        if (const TkvDXFEntity* definitions = document->GetSection(csImageDefs))
          for (int i = 0; i < definitions->GetCount(); ++i)
            if (const auto* definition = EntityAs<TkvDXFImageDef>(definitions->GetEntity(i)))
              names.Add(definition->GetFileName());
      if (!AMode.Contains(efAddXRef)) continue;
      std::vector<const TkvDXFConverter*> children;
      ForEachXrefPicture(document, [&](const TkvDXFBlock& ABlock, const TkvDXFXref& AXref) {
        const TkvCADImage* picture = AXref.GetCADImage();
        if (AMode.Contains(efConvertXrefInFullPath)) {
          if (!picture) return;
          if (!picture->FileName.empty()) names.Add(picture->FileName);
        } else {
          const UnicodeString path = !AXref.GetPath().empty() ? AXref.GetPath() : ABlock.GetXrefPath();
          if (!path.empty()) names.Add(path);
        }
        const TkvDXFConverter* referenced = picture ? picture->GetConverter() : nullptr;
        if (!AMode.Contains(efNoIterateChildren) && referenced &&
            std::find(visited.begin(), visited.end(), referenced) == visited.end()) {
          visited.push_back(referenced);
          children.push_back(referenced);
        }
      });
      // Children in block order, the first searched first.
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
  } catch (...) {
    hand();
    throw;
  }
  hand();
  return names.Count() > 0;
}
