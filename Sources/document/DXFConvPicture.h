// TkvCADImage: the picture of a drawing, as far as the model uses it. Every reader loads a drawing into a picture
// of its own class (a descendant), and the document loads external references through the picture class that its
// extension registry names for the file's extension. The picture classes themselves (measuring, drawing, the
// readers behind LoadFromFile) live with the renderer and the readers; here is only what the model relies on: a
// picture made from a class record, its document, LoadFromFile and Assign.
//
// A picture is a platform picture (gfx::Graphic), so that it can also come out of the platform's picture registry,
// and a library object with a class record, so that classes can be registered and instantiated by reference.
//
// Ownership: the picture holds one reference to its document (counted, TkvDXFConverter::Reference/Release) and
// gives it back when it goes. Pictures are owned through TObjectPtr (or any owner that deletes them).
#pragma once

#include "document/DXFConvDocument.h"
#include "platform/gfx/Graphic.h"

class TkvCADImage : public gfx::Graphic, public TObject {
public:
  static TClass StaticClass();
  virtual TClass ClassType() const;

  ~TkvCADImage() override;
  TkvCADImage(const TkvCADImage&) = delete;
  TkvCADImage& operator=(const TkvCADImage&) = delete;

  // The picture's document; nil when it has none.
  TkvDXFConverter* GetConverter() const { return FConverter; }

  // Loads a drawing file. The document's file name becomes AFileName first, so that whatever the drawing names
  // relative to its own folder (external references, fonts) is found from that folder: the process's working
  // folder is never changed. Raises on failure (the stream's or the reader's exception). Here: the file is opened
  // and given to loadFromStream.
  virtual void LoadFromFile(const UnicodeString& AFileName);
  // Makes the picture an independent copy of ASource, a picture of the same class (gfx::Graphic::assign; a class
  // that cannot copy raises gfx::EInvalidGraphicOperation).
  void Assign(const TkvCADImage& ASource) { assign(ASource); }

protected:
  // A picture of a new plain document.
  TkvCADImage();
  // A picture of ADocument; the picture takes over the reference its creator held.
  explicit TkvCADImage(TObjectPtr<TkvDXFConverter> ADocument);

private:
  TkvDXFConverter* FConverter = nullptr;
};

// A new picture of AClass; nil for nil, a class that is not a drawing picture, or an abstract one.
TObjectPtr<TkvCADImage> CreateCADImage(TClass AClass);
