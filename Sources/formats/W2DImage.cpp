// The W2D picture: one parser per load, its entities put into model space up to the cap.
#include "formats/W2DImage.h"

#include <cmath>

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "platform/gfx/GraphicRegistry.h"

// Turns a W2D stream into entities of the model section and registers the picture class with the
// graphic registry. Parsing fills the parser's own list first and the sections are set up only
// afterwards, so a stream that makes the parser throw adds no entity to the document. The entities
// then move one by one into the model section, and the view twist and the extents follow once they
// are in.
KV_IMPLEMENT_CLASS(TkvW2DImage, TkvVectorImage)

void TkvW2DImage::loadFromStream(plat::TStream& AStream)
{
  TkvVectorImage::loadFromStream(AStream);
  // A W2D stream opens with its version ("(W2D V06.01)").
  RefuseShortFile<EFormatError>(AStream, 12, u"W2D");
  const TkvLoadingImageGuard guard(*this);
  TkvDXFConverter* doc = GetConverter();
  TkvW2DState state;
  Tw2dParser parser(state);
  parser.SetOnProgress([this](TwxdParser&, double APercent) {
    DoProgress(gfx::psRunning, static_cast<int>(std::lround(APercent)), 100);
  });
  DoProgress(gfx::psStarting, 0, 100);
  // The destructor reports psEnding even when parsing throws, so the psStarting above is matched
  // by an end.
  struct Ending {
    TkvW2DImage& Image;
    ~Ending() { Image.DoProgress(gfx::psEnding, 100, 100); }
  } ending{*this};
  parser.LoadFromStream(doc, AStream);
  doc->InitializeSectionsBegin();
  doc->InitializeSectionsEnd();
  TkvDXFGroup* model = doc->GetSection(csEntities);
  for (TObjectPtr<TkvDXFEntity>& entity : parser.Entities()) {
    if (!model || model->GetCount() >= static_cast<int>(kvW2DMaxEntities)) break;
    // A refused entity stays in the parser's list and is freed by the clear below; an accepted one
    // has to be released, because the section owns it from then on.
    if (model->AddEntity(entity.get()) < 0) continue;
    TkvDXFEntity* added = entity.release();
    doc->DoCreate(added);
    doc->Loads(added);
  }
  parser.Entities().clear();
  ApplyViewTwist(doc);
  GetExtents();
}

void TkvW2DImage::LoadFromFile(const UnicodeString& AFileName)
{
  FLayoutName = AFileName;
  TkvVectorImage::LoadFromFile(AFileName);
}

// --- Registration -----------------------------------------------------------------------------------------------------

namespace {

unsigned W2DClipboardFormat()
{
  static const unsigned format = gfx::GraphicRegistry::Instance().registerClipboardFormat(u"Corvane W2D Image");
  return format;
}

}  // namespace

void RegisterW2DReader()
{
  gfx::GraphicRegistry& registry = gfx::GraphicRegistry::Instance();
  registry.registerFileFormat<TkvW2DImage>("w2d", u"W2D image");
  registry.registerClipboardGraphic(W2DClipboardFormat(), typeid(TkvW2DImage),
                                    [] { return std::make_unique<TkvW2DImage>(); });
}

void UnregisterW2DReader() { gfx::GraphicRegistry::Instance().unregisterGraphicClass(typeid(TkvW2DImage)); }
