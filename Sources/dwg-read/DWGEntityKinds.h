// The readers of the entity kinds of R13-and-later files, each a TdwgEntity descendant entered in its row of the
// object type table, and the readers of the page-related objects (layouts, page setups, image definitions and the
// raster and wipeout variables).
//
// Entity readers write most values straight into their model object while reading; the kinds that refer to other
// objects (text styles, block records, dimension styles, image definitions) keep the handles and resolve them when
// they are applied. Every count read from the file (spline knots and points, light-weight polyline vertices, clip
// vertices, the OLE data length) is checked against the bits left in the object before anything is made for it.
//
// Sources: DWGEntityCurves.cpp (LINE to SPLINE), DWGEntityPolylines.cpp (old-style polylines, vertices,
// LWPOLYLINE), DWGEntityTexts.cpp (TEXT, ATTDEF, ATTRIB, SHAPE, MTEXT), DWGEntityInserts.cpp (INSERT, MINSERT,
// dimensions), DWGEntityImages.cpp (WIPEOUT, IMAGE, OLE2FRAME), DWGLayouts.cpp (LAYOUT, PLOTSETTINGS, IMAGEDEF,
// RASTERVARIABLES, WIPEOUTVARIABLES).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dwg-read/DWGEntity.h"

struct TkvPlotSettingsData;

// Radians to degrees, applied once as a value leaves the file.
constexpr double DwgRadToDegrees = 180.0 / 3.14159265358979323846;

// The model object a reader fills, as the class its row of the type table makes; a reader given another object
// raises EdwgError (the row and the reader disagree).
template <class T>
T& DwgModelAs(TkvDXFEntity* AEntity)
{
  auto* model = dynamic_cast<T*>(AEntity);
  if (!model) throw EdwgError(SdwgNoModelObject);
  return *model;
}

// --- Curves and faces ----------------------------------------------------------------------------------------------

class TdwgLine : public TdwgEntity {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

class TdwgPoint : public TdwgEntity {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

class TdwgCircle : public TdwgEntity {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

class TdwgArc : public TdwgCircle {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

class TdwgEllipse : public TdwgEntity {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

class TdwgSolid : public TdwgEntity {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

class TdwgTrace : public TdwgSolid {};

class Tdwg3DFace : public TdwgEntity {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

class TdwgSpline : public TdwgEntity {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

// --- Polylines -----------------------------------------------------------------------------------------------------

// The 2D polyline; its vertices are its children (first and last handles before R2004, owned handles from R2004).
class TdwgPolyline : public TdwgEntity {
public:
  // The common data, the kind's data, then the child handles.
  void ReadData(TdwgBitStream& ACursor) override;
  void ReadEntityData(TdwgBitStream& ACursor) override;

protected:
  // R2004 on: the owned object count.
  void ReadOwnedCount(TdwgBitStream& ACursor);
};

class TdwgPolyline3D : public TdwgPolyline {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

class TdwgPolyMesh : public TdwgPolyline {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

class TdwgPFace : public TdwgPolyline {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

class TdwgVertex : public TdwgEntity {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

class TdwgVertex2D : public TdwgVertex {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

class TdwgVertexFace : public TdwgVertex {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

class TdwgLWPline : public TdwgEntity {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

// --- Texts ---------------------------------------------------------------------------------------------------------

class TdwgText : public TdwgEntity {
public:
  TdwgText();
  // The plain readers: no escapes decoded.
  std::unique_ptr<TdwgStringReader> CreateStringReader(TdwgBitStream& ACursor, TkvDWGVersion AVersion) override;
  // The common data, the kind's data, then the text style handle.
  void ReadData(TdwgBitStream& ACursor) override;
  void ReadEntityData(TdwgBitStream& ACursor) override;
  void ApplyToModel(TdwgReader& AReader) override;
  // The model's text.
  virtual void ApplyText();

  TFPoint FExtrusion{0, 0, 1};
  int FFlags = 0;  // R2000 on the inverted data flags (a set bit: the field is present); R13, R14 0xFF
  uint8_t FGeneration = 0;
  uint8_t FHAlign = 0;
  double FHeight = 0;
  double FObliqueAngle = 0;
  TFPoint FPoint{};
  TFPoint FPoint1{};
  double FRotation = 0;
  double FScale = 1.0;
  uint64_t FStyle = 0;
  UnicodeString FText;
  double FThickness = 0;
  uint8_t FVAlign = 0;

protected:
  void ReadTextFields(TdwgBitStream& ACursor);
};

class TdwgAttdef : public TdwgText {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
  void ApplyToModel(TdwgReader& AReader) override;
  // Tag, then value.
  void ApplyText() override;
  // ATTDEF: from R2010 an RC (passed over), then the prompt.
  virtual void ReadPrompt(TdwgBitStream& ACursor);

  bool FLockPosition = false;
  UnicodeString FTag;
  UnicodeString FPrompt;
};

class TdwgAttrib : public TdwgAttdef {
public:
  void ReadPrompt(TdwgBitStream&) override {}
};

class TdwgShape : public TdwgText {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
  void ApplyToModel(TdwgReader& AReader) override;

  int FShapeNumber = 0;
};

class TdwgMText : public TdwgEntity {
public:
  std::unique_ptr<TdwgStringReader> CreateStringReader(TdwgBitStream& ACursor, TkvDWGVersion AVersion) override;
  void ReadData(TdwgBitStream& ACursor) override;
  void ReadEntityData(TdwgBitStream& ACursor) override;
  void ApplyToModel(TdwgReader& AReader) override;

  uint64_t FStyle = 0;
};

// --- Inserts and dimensions ----------------------------------------------------------------------------------------

class TdwgInsert : public TdwgEntity {
public:
  // The common data, the kind's data, the block record handle and, with attributes, the child handles.
  void ReadData(TdwgBitStream& ACursor) override;
  void ReadEntityData(TdwgBitStream& ACursor) override;
  // The common step, then the block record; an insert (not a dimension) whose block record the drawing does not
  // hold is left out (FLeftOut), with a load warning.
  void ApplyToModel(TdwgReader& AReader) override;
  // None for an insert left out.
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;

  bool FComplex = false;
  uint64_t FBlockRecord = 0;
};

class TdwgMInsert : public TdwgInsert {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

class TdwgDimension : public TdwgInsert {
public:
  // The common data, the dimension's data, the style handle and the anonymous block handle.
  void ReadData(TdwgBitStream& ACursor) override;
  // The common part, then ReadDimensionData of the kind.
  void ReadEntityData(TdwgBitStream& ACursor) override;
  // The insert step, then the dimension style.
  void ApplyToModel(TdwgReader& AReader) override;
  // The kind's points; ORs its kind value into the flags.
  virtual void ReadDimensionData(TdwgBitStream& ACursor) = 0;

  uint64_t FStyle = 0;

protected:
  void AddFlags(int32_t AValue);

  double FElevation = 0;  // the Z of the points the record stores in the plane (11, 16)
};

class TdwgDimOrdinate : public TdwgDimension {
public:
  void ReadDimensionData(TdwgBitStream& ACursor) override;
};

class TdwgDimLinear : public TdwgDimension {
public:
  void ReadDimensionData(TdwgBitStream& ACursor) override;
};

class TdwgDimAligned : public TdwgDimension {
public:
  void ReadDimensionData(TdwgBitStream& ACursor) override;
};

class TdwgDimAngular3P : public TdwgDimension {
public:
  void ReadDimensionData(TdwgBitStream& ACursor) override;
};

class TdwgDimAngular2L : public TdwgDimension {
public:
  void ReadDimensionData(TdwgBitStream& ACursor) override;
};

class TdwgDimRadius : public TdwgDimension {
public:
  void ReadDimensionData(TdwgBitStream& ACursor) override;
  // Radius: 4.
  virtual void SetDimensionKind();
};

class TdwgDimDiameter : public TdwgDimRadius {
public:
  // Points 15 and 10, the leader length.
  void ReadDimensionData(TdwgBitStream& ACursor) override;
  // Diameter: 3.
  void SetDimensionKind() override;
};

// --- Images, wipeouts and OLE frames -------------------------------------------------------------------------------

class TdwgWipeOut : public TdwgEntity {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
  // The tagged layout: group codes and values up to the end of the data, code 0 or the last clip vertex.
  virtual void ReadTaggedImageData(TdwgBitStream& ACursor);
};

class TdwgImageEnt : public TdwgWipeOut {
public:
  // The common data, the image's data, then the handles of the image definition and of its reactor.
  void ReadData(TdwgBitStream& ACursor) override;
  void ApplyToModel(TdwgReader& AReader) override;

  uint64_t FImageDef = 0;
  uint64_t FReactor = 0;
};

class TdwgOLE2Frame : public TdwgEntity {
public:
  // A payload of 128 bytes or less is dropped (FCorrectData cleared); the header's corners and aspect are decoded
  // and the rest of the payload is kept as the frame's binary data, never loaded here.
  void ReadEntityData(TdwgBitStream& ACursor) override;
};

// --- Layouts and page-related objects ------------------------------------------------------------------------------

// The plot-settings block of layouts and page setups into ASettings; texts through AStrings.
void ReadPlotSettingsData(TdwgBitStream& ACursor, TdwgStringReader& AStrings, TkvDWGVersion AVersion,
                          TkvPlotSettingsData& ASettings);

class TdwgLayout : public TdwgObject {
public:
  void ReadData(TdwgBitStream& ACursor) override;
  // The base step, then the block record the layout names by handle (a record that already has a layout, or a
  // handle that names no block record, leaves the layout without a block).
  void ApplyToModel(TdwgReader& AReader) override;
  // The owner; for a layout whose dictionary was left out the document's layouts.
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;

  uint64_t FActiveViewport = 0;
  uint64_t FPaperSpaceHandle = 0;
  std::vector<uint64_t> FViewports;  // R2004 on
};

class TdwgPlotSettings : public TdwgObject {
public:
  void ReadData(TdwgBitStream& ACursor) override;
  // The owner; without one the "PLOTSETTINGS" dictionary of OBJECTS.
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;
};

class TdwgImageDef : public TdwgObject {
public:
  void ReadData(TdwgBitStream& ACursor) override;
  // The owner's step, then the name of the definition's dictionary entry (its file's name without one).
  void ApplyToModel(TdwgReader& AReader) override;
  // The owner; without one the document's image definitions table.
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;
};

class TdwgRasterVariables : public TdwgObject {
public:
  void ReadData(TdwgBitStream& ACursor) override;
  // The owner; without one the OBJECTS section.
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;
};

class TdwgWipeoutVar : public TdwgObject {
public:
  void ReadData(TdwgBitStream& ACursor) override;
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;
};
