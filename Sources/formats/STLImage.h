// The stereolithography picture: every triangular facet of a binary or text STL file becomes a 3D face on layer "0"
// of the model layout.
#pragma once

#include <cstdint>

#include "picture/CADImage.h"

class TkvDXFLayer;

// The base of the pictures that hold a solid model made of faces.
class Tkv3DSolidImage : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()

  Tkv3DSolidImage() = default;
};

class TkvSTLImage : public Tkv3DSolidImage {
public:
  KV_DECLARE_CLASS()

  TkvSTLImage() = default;

  // Replaces the drawing by the file's facets. A malformed text facet raises a plain exception ("Invalid Normal",
  // "Invalid Vertex", "End of Loop Not Found", "End of Facet Not found"); the faces added before it stay.
  void loadFromStream(plat::TStream& AStream) override;
  // The picture holds a three-dimensional model.
  bool IsMeshPicture() const override { return true; }

private:
  struct Facet {
    float Normal[3];
    float Vertex[3][3];
    uint16_t Attribute;
  };
  void ReadBinary(plat::TStream& AStream);
  void ReadText(plat::TStream& AStream);
  void AddFacet(const Facet& AFacet);

  TkvDXFLayer* FLayer = nullptr;
};

// Whether the stream holds a binary STL: at least 80 bytes and a byte above 126 among the (at most) 768 bytes after
// the 80-byte header. The position is the same afterwards.
bool IsBinarySTL(plat::TStream& AStream);

// Registers the picture with the picture registry ("stl", "STL image"), the clipboard ("Corvane STL Image") and the
// document's extension registry; unregisters it.
void RegisterSTLReader();
void UnregisterSTLReader();
