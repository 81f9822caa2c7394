// The W2D picture: a .w2d stream (the 2D graphics of a DWF sheet) read into the model layout.
#pragma once

#include "formats/W2DParser.h"
#include "picture/CADImage.h"

class TkvW2DImage : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()

  TkvW2DImage() = default;

  // Parses the stream with a fresh drawing state and puts at most kvW2DMaxEntities entities into model space. A
  // stream that is no W2D raises EFormatError, a malformed one ECmndError (nothing of it is added).
  void loadFromStream(plat::TStream& AStream) override;
  // Keeps the file name as the layout name, then loads as any picture.
  void LoadFromFile(const UnicodeString& AFileName) override;
  // Line widths are a quarter of the stored value.
  void ScaleLineWidth(double& AWidth) const override { AWidth *= 0.25; }

  const UnicodeString& LayoutName() const { return FLayoutName; }

private:
  UnicodeString FLayoutName;
};

// Registers the picture with the picture registry ("w2d", "W2D image") and the clipboard ("Corvane W2D Image"); W2D
// is not a document extension. Unregisters it.
void RegisterW2DReader();
void UnregisterW2DReader();
