// The drawing steps that fill entities need of the picture layer (entities/DXFConvFills.h, SetFillRenderHooks): one
// tile of a pattern rendered onto a bitmap, and a fill drawn alone as a metafile (the picture an IMAGE entity takes
// when a writer stores the fill).
//
// Both draw through a picture of their own over a new empty document. The pattern's entities (or the fill) stay
// where they are: the document's model space holds one relay entity whose iteration is theirs, so nothing is moved
// into the temporary document (which would make them its objects) and nothing is left pointing at it when it goes.
#include <algorithm>
#include <functional>
#include <vector>

#include "document/DXFConv.h"
#include "entities/DXFConvFills.h"
#include "foundation/kvFunctionGeometry.h"
#include "picture/CADImage.h"
#include "picture/CADImageRender.h"
#include "picture/PictureModule.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/RasterCanvas.h"

namespace {

// A pattern tile may hold fills of other patterns, whose tiles are rendered while it is: this many at most, and a
// pattern met again inside its own tile is not rendered again.
constexpr std::size_t MaxNestedTiles = 8;
thread_local std::vector<const TkvCADStylePattern*> RenderingTiles;

// The picture of the two steps (the base class cannot be made from its record).
class TkvFillStepPicture : public TkvCADImage {
public:
  TkvFillStepPicture() = default;
};

// An entity whose iteration is that of other objects, with the box they cover.
class TkvRelayEntity : public TkvDXFEntity {
public:
  using TIterate = std::function<void(TkvDXFConverter*, TkvCADEntityProc, TkvCADEntityProc)>;
  TkvRelayEntity(TIterate AIterate, const TFRect& ABox) : FIterate(std::move(AIterate)), FBox(ABox) {}

  bool IsDrawingEntity() const override { return true; }
  TFRect GetBox() const override { return FBox; }
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override
  {
    FIterate(AConverter, AProc, AFinishProc);
    return 0;
  }

private:
  TIterate FIterate;
  TFRect FBox;
};

// A picture of APictureClass (a picture of the steps' own class when that cannot be made) showing the relay over
// ABox, without border, stretched.
TObjectPtr<TkvCADImage> RelayPicture(TClass APictureClass, TkvRelayEntity::TIterate AIterate, const TFRect& ABox)
{
  TObjectPtr<TkvCADImage> picture;
  if (APictureClass) picture = CreateCADImage(APictureClass);
  if (!picture) picture = TObjectPtr<TkvCADImage>(new TkvFillStepPicture());
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFLayout* layout = picture->GetLayout(0);
  TkvDXFEntity* model = document->GetSection(csEntities);
  if (!layout || !model) return nullptr;
  TObjectPtr<TkvDXFEntity> relay(new TkvRelayEntity(std::move(AIterate), ABox));
  if (model->AddEntity(relay.get()) < 0) return nullptr;
  relay.release();
  picture->SetCurrentLayout(layout);
  picture->setTransparent(true);
  picture->BorderType = btGlobal;
  picture->BorderSize = 0;
  picture->SetIsWithoutBorder(true);
  picture->SetBackgroundColor(0xFFFFFF);
  picture->SetStretch(true);
  picture->ApplyExtents(ABox);
  return picture;
}

std::unique_ptr<gfx::Bitmap> RenderPatternTile(const TkvCADStylePattern& APattern, int AWidth, int AHeight,
                                               TClass APictureClass)
{
  if (AWidth <= 0 || AHeight <= 0) return nullptr;
  if (RenderingTiles.size() >= MaxNestedTiles ||
      std::find(RenderingTiles.begin(), RenderingTiles.end(), &APattern) != RenderingTiles.end())
    return nullptr;
  const TFRect box = APattern.GetContainerBox();
  auto bitmap = std::make_unique<gfx::Bitmap>(AWidth, AHeight, gfx::pf24bit);
  if (IsInvalidBox(box)) return bitmap;
  RenderingTiles.push_back(&APattern);
  const render::TScopeExit done([]() noexcept { RenderingTiles.pop_back(); });
  auto& pattern = const_cast<TkvCADStylePattern&>(APattern);
  TObjectPtr<TkvCADImage> picture = RelayPicture(
      APictureClass,
      [&pattern](TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) {
        pattern.Iterate(AConverter, AProc, AFinishProc);
      },
      box);
  if (!picture) return nullptr;
  picture->Draw(bitmap->canvas(), {0, 0, AWidth, AHeight});
  return bitmap;
}

std::unique_ptr<gfx::Graphic> ExportFillPicture(TkvCADFill& AFill, TkvDXFConverter*, int AWidth, int AHeight)
{
  const TFRect box = AFill.GetBox();
  if (IsInvalidBox(box) || AWidth <= 0 || AHeight <= 0) return nullptr;
  TObjectPtr<TkvCADImage> picture = RelayPicture(
      nullptr,
      [&AFill](TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) {
        AFill.DoIterate(AConverter, AProc, AFinishProc);
      },
      box);
  if (!picture) return nullptr;
  return picture->ExportToMetafile(AWidth, AHeight);
}

}  // namespace

// Called by the module's start-up.
void RegisterPictureFillHooks()
{
  SetFillRenderHooks({&RenderPatternTile, &ExportFillPicture});
}
