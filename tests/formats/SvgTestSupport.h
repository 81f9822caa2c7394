// Helpers of the SVG tests: a picture loaded from text, the SVG entities of its model and the geometry they built.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/kvLines.h"
#include "formats/SVGReader.h"
#include "platform/Streams.h"

namespace svgtest {

inline std::unique_ptr<TkvSVGImage> SvgLoadBytes(const std::vector<uint8_t>& ABytes)
{
  auto image = std::make_unique<TkvSVGImage>();
  plat::TMemoryStream stream{std::vector<uint8_t>(ABytes)};
  image->loadFromStream(stream);
  return image;
}

inline std::unique_ptr<TkvSVGImage> SvgLoad(const std::string& AText)
{
  return SvgLoadBytes(std::vector<uint8_t>(AText.begin(), AText.end()));
}

// The SVG entities of a block, in order.
inline std::vector<TkvSVGContainer*> SvgChildren(const TkvDXFEntity* ABlock)
{
  std::vector<TkvSVGContainer*> result;
  for (int i = 0; ABlock && i < ABlock->GetCount(); ++i)
    if (auto* c = dynamic_cast<TkvSVGContainer*>(ABlock->GetEntity(i))) result.push_back(c);
  return result;
}

inline TkvDXFBlock* SvgModelBlock(TkvSVGImage& AImage)
{
  TkvDXFLayout* model = AImage.GetConverter()->GetModelLayout();
  return model ? model->GetPaperSpaceBlockIfAny() : nullptr;
}

// The entities below the model's groups that are not groups themselves (depth first, in order).
inline void SvgCollectLeaves(const TkvDXFEntity* ABlock, std::vector<TkvSVGContainer*>& AOut, int ADepth = 0)
{
  if (ADepth > 64) return;
  for (TkvSVGContainer* c : SvgChildren(ABlock)) {
    if (dynamic_cast<TkvSVGGroup*>(c))
      SvgCollectLeaves(c->GetBlock(), AOut, ADepth + 1);
    else
      AOut.push_back(c);
  }
}

// Every SVG entity below a block, copies inside uses included (depth first, bounded).
inline void SvgCollectAll(const TkvDXFEntity* ABlock, std::vector<TkvSVGContainer*>& AOut, int ADepth = 0)
{
  if (ADepth > 256) return;
  for (TkvSVGContainer* c : SvgChildren(ABlock)) {
    AOut.push_back(c);
    SvgCollectAll(c->GetBlock(), AOut, ADepth + 1);
  }
}

inline std::vector<TkvSVGContainer*> SvgLeaves(TkvSVGImage& AImage)
{
  std::vector<TkvSVGContainer*> result;
  SvgCollectLeaves(SvgModelBlock(AImage), result);
  return result;
}

// The plain entities an SVG entity built in its own block.
inline std::vector<TkvDXFEntity*> SvgGeometry(const TkvSVGContainer& AEntity)
{
  std::vector<TkvDXFEntity*> result;
  const TkvDXFBlock* block = AEntity.GetBlock();
  for (int i = 0; block && i < block->GetCount(); ++i) result.push_back(block->GetEntity(i));
  return result;
}

// The dash lengths of a line type's pattern.
inline std::vector<double> SvgLineTypeParts(const TkvDXFLineType& ALineType)
{
  std::vector<double> parts;
  const TkvLines* lines = ALineType.GetLines();
  for (int i = 0; lines && i < lines->ElementsCount(); ++i) parts.push_back(lines->GetElement(i)->Dash);
  return parts;
}

}  // namespace svgtest
