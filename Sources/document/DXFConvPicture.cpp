// The drawing picture as the model uses it.
#include "document/DXFConvPicture.h"

#include "platform/Streams.h"

KV_IMPLEMENT_CLASS_EX(TkvCADImage, nullptr, nullptr)

TkvCADImage::TkvCADImage() : TkvCADImage(TkvDXFConverter::CreateEx()) {}

TkvCADImage::TkvCADImage(TObjectPtr<TkvDXFConverter> ADocument) : FConverter(ADocument.release()) {}

TkvCADImage::~TkvCADImage()
{
  if (TkvDXFConverter* document = FConverter) {
    FConverter = nullptr;
    document->Release();
  }
}

void TkvCADImage::LoadFromFile(const UnicodeString& AFileName)
{
  if (FConverter) FConverter->SetFileName(AFileName);
  plat::TFileStream stream(std::filesystem::path(UnicodeToUtf8(AFileName)), plat::fmOpenRead);
  loadFromStream(stream);
}

TObjectPtr<TkvCADImage> CreateCADImage(TClass AClass) { return CreateInstance<TkvCADImage>(AClass); }
