/*
 * Reads small text drawings into a document through the same steps as a real reader, and builds
 * drawings from single lines without any file. A load clears the document, records what the
 * picture sees, keeps the source, and then turns each text line into an entity, a nested load or
 * an exception. Lines from a file and lines from the builder go through one helper, so both kinds
 * of drawing have the same structure. Extents are worked out last, when the entities are in place.
 */
#include "PictureTestDoubles.h"

#include <filesystem>
#include <sstream>

#include "document/DXFConvBasicEntities.h"
#include "text/SHX.h"

namespace ptest {

KV_IMPLEMENT_CLASS(TReaderPictureDouble, TkvImageWithHandles)
KV_IMPLEMENT_CLASS(TVectorPictureDouble, TkvVectorImage)

int64_t TReaderPictureDouble::TickCount() const { return Clock >= 0 ? Clock : TkvImageWithHandles::TickCount(); }

void TReaderPictureDouble::Observe()
{
  TLoadObservation seen;
  seen.IsLoading = IsLoading();
  seen.Current = CurrentLoadingImage();
  const plat::TStringList& paths = GetConverter()->SHXFonts()->SearchPath();
  if (paths.Count() > 0) seen.SHXHead = paths[0];
  seen.DocumentFileName = GetConverter()->GetFileName();
  Observations.push_back(seen);
}

void TReaderPictureDouble::loadFromStream(plat::TStream& AStream)
{
  // The inherited step comes first and the guard second; the guard then covers the whole read and,
  // being a local object, also ends when the "fail" line throws.
  TkvImageWithHandles::loadFromStream(AStream);
  const TkvLoadingImageGuard guard(*this);
  TkvDXFConverter* document = GetConverter();
  document->Clear();
  // Between clearing and setting the source, so a test sees the state that the load prepared and
  // nothing of the drawing.
  Observe();
  document->SetSourceStream(AStream);
  const uint8_t* start = document->GetSource()->Memory();
  // The source has no closing zero, so its length is taken from the document's limit.
  std::istringstream lines(std::string(reinterpret_cast<const char*>(start), document->GetLimit() - start));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "fail") throw gfx::EInvalidGraphic("A test drawing that fails to load");
    if (word == "line") {
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      words >> x1 >> y1 >> x2 >> y2;
      AddModelLine(document, x1, y1, x2, y2);
    } else if (word == "nested") {
      std::string name;
      words >> name;
      // The name is relative to the drawing being read, whose full name the document must already
      // have at this point.
      const std::filesystem::path folder = std::filesystem::path(UnicodeToUtf8(document->GetFileName())).parent_path();
      TReaderPictureDouble nested;
      nested.LoadFromFile(Utf8ToUnicode((folder / name).string()));
      Observe();
    }
  }
  ApplyViewTwist(document);
  GetExtents();
}

void AddModelLine(TkvDXFConverter* ADocument, double AX1, double AY1, double AX2, double AY2)
{
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  line->SetPoint(TFPoint{AX1, AY1, 0});
  line->SetPoint1(TFPoint{AX2, AY2, 0});
  // On failure the smart pointer still owns the line and frees it; after success it is released to
  // the document.
  if (ADocument->GetSection(csEntities)->AddEntity(line.get()) < 0)
    throw Exception(u"The test line could not be added to model space");
  ADocument->Loads(line.release());
}

TObjectPtr<TReaderPictureDouble> PictureOfLines(std::initializer_list<TFRect> ADiagonals)
{
  TObjectPtr<TReaderPictureDouble> picture(new TReaderPictureDouble());
  // Takes the lower left to the upper right corner. The z values of the box are not used, so these
  // drawings are flat.
  for (const TFRect& d : ADiagonals) AddModelLine(picture->GetConverter(), d.Left, d.Bottom, d.Right, d.Top);
  picture->GetExtents();
  return picture;
}

}  // namespace ptest
