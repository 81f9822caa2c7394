// Plot files read from test bytes: through the reader (its state stays readable) or through the picture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/DXFConvLayouts.h"
#include "entities/DXFConvFlat.h"
#include "formats/HPGLImage.h"
#include "platform/Streams.h"

namespace hpgl_test {

// A plot document and the reader that read the text into it (the reader stays, for its state).
struct HpglRead {
  TObjectPtr<TkvHPGLConverter> Doc;
  std::unique_ptr<plat::TMemoryStream> Stream;
  std::unique_ptr<TkvHPGLReader> Reader;

  TkvDXFLayout* Layout(int AIndex) const { return Doc->GetLayout(AIndex); }
  // The entities of page AIndex, in order.
  std::vector<TkvDXFEntity*> Entities(int AIndex = 0) const
  {
    std::vector<TkvDXFEntity*> result;
    TkvDXFLayout* layout = Layout(AIndex);
    TkvDXFEntity* block = layout ? layout->GetPaperSpaceBlockIfAny() : nullptr;
    for (int i = 0; block && i < block->GetCount(); ++i) result.push_back(block->GetEntity(i));
    return result;
  }
  // The entities of page AIndex of class T.
  template <class T>
  std::vector<T*> Of(int AIndex = 0) const
  {
    std::vector<T*> result;
    for (TkvDXFEntity* e : Entities(AIndex))
      if (auto* t = dynamic_cast<T*>(e)) result.push_back(t);
    return result;
  }
};

inline HpglRead ReadHpgl(const std::string& AText, bool AUsePS = false)
{
  HpglRead r;
  r.Doc = TkvDXFConverter::CreateEx<TkvHPGLConverter>();
  r.Stream = std::make_unique<plat::TMemoryStream>(std::vector<uint8_t>(AText.begin(), AText.end()));
  r.Reader = std::make_unique<TkvHPGLReader>(*r.Doc, r.Stream.get());
  r.Reader->SetUsePSInstr(AUsePS);
  r.Reader->ReadFile();
  return r;
}

inline std::unique_ptr<TkvHPGLImage> LoadHpglPicture(const std::string& ABytes, bool AUsePS = false)
{
  auto image = std::make_unique<TkvHPGLImage>();
  image->SetUsePSInstruction(AUsePS);
  plat::TMemoryStream stream{std::vector<uint8_t>(ABytes.begin(), ABytes.end())};
  image->loadFromStream(stream);
  return image;
}

// The runs of a flat polyline: point lists in millimetres.
inline std::vector<std::vector<TFPoint>> FlatRuns(const TkvFlatEntity& AFlat)
{
  std::vector<std::vector<TFPoint>> runs;
  int at = 0;
  for (int i = 0; i < AFlat.Counts().Count(); ++i) {
    std::vector<TFPoint> run;
    for (int k = 0; k < AFlat.Counts().GetItem(i) && at < AFlat.PCount(); ++k) run.push_back(AFlat.GetXY(at++));
    runs.push_back(run);
  }
  return runs;
}

}  // namespace hpgl_test
