// The entities that carry ACIS solid-model data (REGION, BODY, 3DSOLID) and their family:
//
//   TkvDXFGroup <- TkvBrepEntity <- TkvDXFACISEntity <- TkvDXFRegion, TkvDXFBody, TkvDXF3dSolid
//                                <- TkvDXFACISIndexFace (the triangles of one face of an ACIS entity)
//                                <- TkvBrepGroup <- TkvBrepGroupChild <- TkvBrepIndexFace, TkvBrepObjectTopology
//
// An ACIS entity keeps the ACIS text lines (ProprietaryData) for the writers, and is a container whose children are
// what is drawn in its place. Its after-load step parses the text once per change of the data (kvBrepConverter.h)
// into a B-rep model it owns (Brep) and, as no mesh builder exists here, into wireframe children: lines, ellipses
// and splines for the edges, with a plain TkvDXFEntity as separator before the edges of each loop. The writers write
// the entity as its sub-entity group (CollectSubEntities): the children that draw, and the groups of children that
// have groups of their own; the separators are left out, since no writer can write them.
//
// A B-rep entity keeps its colour, line type, line-type scale, extrusion and line weight in a pen of its own
// (TkvDXFPenLine, owned); the layer is the entity's. Setting the colour gives it to every child.
//
// Ownership: the children are the container's; the model, the face map and the lines belong to the entity and are
// discarded when the data change (SetProprietaryData, LoadFromStream), when the entity is cleared and when another
// ACIS entity is assigned to it, so that the next load parses again. An index face refers to its ACIS entity and a
// group child to its group without owning them; a B-rep group owns its mesh-builder context.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "document/DXFConvGroups.h"
#include "document/DXFConvPenBases.h"
#include "entities/kvBrepConverterModel.h"
#include "entities/kvMeshBuilderWrapper.h"
#include "platform/Streams.h"

// A stack of model objects. Push appends, Pop removes and answers the last (nil when empty), Clear frees every
// object still held and empties the stack. Destroying a stack does not free what it holds.
class TkvStackObject {
public:
  TkvStackObject() = default;
  TkvStackObject(const TkvStackObject&) = delete;
  TkvStackObject& operator=(const TkvStackObject&) = delete;

  void Push(TObject* AObject) { FItems.push_back(AObject); }
  TObject* Pop();
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  std::vector<TObject*> FItems;
};

// The base of the family: the pen and the sub-entity group collected from the children.
class TkvBrepEntity : public TkvDXFGroup {
public:
  KV_DECLARE_CLASS()

  TkvBrepEntity();
  ~TkvBrepEntity() override;

  bool IsDrawingEntity() const override { return true; }
  // The pen's.
  TkvColorCAD GetColorCAD() const override;
  TFPoint GetExtrusion() const override;
  void SetExtrusion(const TFPoint& AValue) override;
  TkvLines* GetLines() const override;
  TkvDXFEntity* GetLineType() const override;
  double GetLineTypeScale() const override;
  double GetLineWeight() const override;
  // To the pen (the scale as its absolute value).
  void SetLineType(TkvDXFEntity* AValue) override;
  void SetLineTypeScale(double AValue) override;
  void SetLineWeight(double AValue) override;
  void SetLWeight(int ACode) override;
  // Into the pen, then every child gets the colour.
  void SetColorCAD(const TkvColorCAD& AValue) override;
  // The inherited copy; from another B-rep entity also its pen.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The procedure on the entity itself, then the children as a container does, then the finishing procedure on
  // the entity (also when iterating the children raises).
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;
  // The inherited step; a placeholder line type in the pen becomes the line type it names.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // The inherited repairs; the pen's line-type scale repaired as a pen entity's is, noted under this entity.
  void RepairReadValues(TkvDXFConverter& AConverter) override;
  void ReleaseReferences() override;
  void FreeOwnedParts() override;
  // The container's step (box of the children); the pen gets BYLAYER when it has no line type; an entity without a
  // layer gets the document's layer "0".
  void Loaded(TkvDXFConverter* AConverter) override;
  // The entries after FLastGroupIndex belong to the children: they are unlinked, then the group is freed as the
  // base does.
  void FreeSubEntityGroup() override;
  // The entries already in the group run through the document's Loads and are counted as the entity's own; then
  // each child in order: one without a sub-entity group goes into the group, one with a group has it rebuilt and
  // its entries added. Separators (plain TkvDXFEntity children) are left out. True.
  bool CollectSubEntities(TObject* AMessage) override;

  // New slot: meshing through the mesh builder; here the entity's colour is given to the children again.
  virtual void BuildMesh(const TkvMeshParams& AParams, const TkvInitMeshBuilderData& AData,
                         double ADeviationCoefficient);
  // Nothing while EnsureMeshBuilder is false; otherwise the parameters from AData and the coefficient, and BuildMesh.
  void GetMeshBrep(const TkvInitMeshBuilderData& AData, double ADeviationCoefficient);

  TkvDXFPenLine* Pen() const { return FPen.get(); }
  int32_t LastGroupIndex() const { return FLastGroupIndex; }

protected:
  TObjectPtr<TkvDXFPenLine> FPen;
  int32_t FLastGroupIndex = 0;
};

// An entity with ACIS data.
class TkvDXFACISEntity : public TkvBrepEntity {
public:
  KV_DECLARE_CLASS()

  TkvDXFACISEntity();
  ~TkvDXFACISEntity() override;

  bool HasSubEntityGroup() const override { return true; }
  // The inherited step, then the lines are emptied.
  void ReleaseReferences() override;
  // The inherited step, then the model and the face map are freed.
  void FreeOwnedParts() override;
  // The box is emptied; the entity takes the pen's layer when it has none; when no model has been parsed yet, the
  // entity is cleared and parsed for this document (kvBrepConverter.h); then the B-rep entity's step.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The B-rep entity's copy; from another ACIS entity: cleared, the lines (the model discarded) and the flags.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The container's clear, then the model and the face map are freed and the parsing document forgotten.
  void Clear(bool AFree) override;
  // The feed of the model to the mesh builder (kvBrepConverterMesh.cpp). With a triangle callback in AData: face
  // AData.IndexFaceMap of the face map, when it has a context, is meshed again with AData's callbacks. Without: the
  // face map is refilled; per body, lump and shell a segment of the creator in AParams, and in it per face with a
  // surface the builder accepts a segment of its own, its loops' edge curves and the builder's mesh of it (a face
  // the builder fails releases its context). Then the B-rep entity's step.
  void BuildMesh(const TkvMeshParams& AParams, const TkvInitMeshBuilderData& AData,
                 double ADeviationCoefficient) override;

  // The whole stream from its start (its position comes back afterwards): SAB data are converted into SAT lines
  // (none when the conversion fails), other bytes are read as text lines; strings and text in the code page of the
  // entity's document, else the library's ANSI setting. The entity is cleared and the model discarded first. With
  // lines: decoded, SATDirect := ASATDirect, IncorrectAttribsChecked.
  void LoadFromStream(plat::TStream& AStream, bool ASATDirect);
  // A copy of the block through LoadFromStream.
  void LoadFromMemory(const void* AData, int64_t ASize, bool ASATDirect);
  // Delimiter " ", terminator "#", then the file through LoadFromStream with SATDirect. Raises the stream's
  // EFOpenError when the file cannot be opened.
  void LoadFromFile(const std::filesystem::path& AFileName);

  const std::vector<UnicodeString>& ProprietaryData() const { return FProprietaryData; }
  // The lines are replaced; the model and the face map are discarded.
  void SetProprietaryData(std::vector<UnicodeString> AValue);

  // The parsed model; nil until the entity is loaded, and again after the data changed.
  TkvBrepRoot* Brep() const { return FBrepRoot.get(); }
  // The faces handed to the mesh builder, in face-index order (not owned); nil until the entity is loaded.
  std::vector<TkvBrepFace*>* IndexFaceMap() const { return FIndexFaceMap.get(); }
  TkvDXFConverter* ParcingConverter() const { return FParcingConverter; }

  bool GetEncoded() const { return FEncoded; }
  void SetEncoded(bool AValue) { FEncoded = AValue; }
  bool GetProprietaryDataDecoded() const { return FProprietaryDataDecoded; }
  void SetProprietaryDataDecoded(bool AValue) { FProprietaryDataDecoded = AValue; }
  bool GetIncorrectAttribsChecked() const { return FIncorrectAttribsChecked; }
  void SetIncorrectAttribsChecked(bool AValue) { FIncorrectAttribsChecked = AValue; }
  char16_t GetDelimiter() const { return FDelimiter; }
  void SetDelimiter(char16_t AValue) { FDelimiter = AValue; }
  char16_t GetEofStr() const { return FEofStr; }
  void SetEofStr(char16_t AValue) { FEofStr = AValue; }
  bool GetSATDirect() const { return FSATDirect; }
  void SetSATDirect(bool AValue) { FSATDirect = AValue; }

private:
  void FreeModel();

  bool FEncoded = true;
  std::vector<UnicodeString> FProprietaryData;
  bool FProprietaryDataDecoded = false;
  bool FIncorrectAttribsChecked = false;
  char16_t FDelimiter = u' ';
  char16_t FEofStr = u'#';
  bool FSATDirect = false;
  std::unique_ptr<TkvBrepRoot> FBrepRoot;
  TkvDXFConverter* FParcingConverter = nullptr;
  std::unique_ptr<std::vector<TkvBrepFace*>> FIndexFaceMap;
};

// REGION: always a wireframe (the mesh builder is off for the thread while it loads).
class TkvDXFRegion : public TkvDXFACISEntity {
public:
  KV_DECLARE_CLASS()

  TkvCADEntities GetEntType() const override { return ceRegion; }
  // The ACIS entity's step with the mesh builder off for the calling thread; the thread's switch comes back as it
  // was, also when the step raises.
  void Loaded(TkvDXFConverter* AConverter) override;
};

// BODY.
class TkvDXFBody : public TkvDXFACISEntity {
public:
  KV_DECLARE_CLASS()
  TkvCADEntities GetEntType() const override { return ceBody; }
};

// 3DSOLID.
class TkvDXF3dSolid : public TkvDXFACISEntity {
public:
  KV_DECLARE_CLASS()
  TkvCADEntities GetEntType() const override { return ce3DSolid; }
};

// The triangles of one face of an ACIS entity, made on request through the mesh builder; it owns them.
class TkvDXFACISIndexFace : public TkvBrepEntity {
public:
  KV_DECLARE_CLASS()

  TkvDXFACISIndexFace();
  ~TkvDXFACISIndexFace() override;

  TkvCADEntities GetEntType() const override { return ce3DSolid; }
  bool HasSubEntityGroup() const override { return true; }
  bool OwnsSubEntities() const override { return true; }
  // The B-rep copy; from another index face also the owner and the face index.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The owner meshes the face into the group (GetMeshBrep with the document's mesh quality), then the B-rep
  // collecting step.
  bool CollectSubEntities(TObject* AMessage) override;

  // The holder of the owner lets go of it.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

  // The ACIS entity whose face this is (property Owner): held by a holder that tracks it without counting, so that
  // a face that outlives its entity (in a block of BLOCKS) answers nil rather than a freed object.
  TkvDXFACISEntity* Owner() const;
  void SetOwner(TkvDXFACISEntity* AValue);
  int32_t GetIndexFaceMap() const { return FIndexFaceMap; }
  void SetIndexFaceMap(int32_t AValue) { FIndexFaceMap = AValue; }
  double GetArea() const { return FArea; }
  void SetArea(double AValue) { FArea = AValue; }

private:
  TObjectPtr<TkvTableItem> FOwner;
  int32_t FIndexFaceMap = 0;
  double FArea = 0;
};

// A model the mesh builder reads from a file: its file name and its mesh-builder context (released with it).
class TkvBrepGroup : public TkvBrepEntity {
public:
  KV_DECLARE_CLASS()

  bool HasSubEntityGroup() const override { return true; }
  // The B-rep copy and the file name of another group; from a group of exactly this class also copies of its
  // children, in place of this group's own.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Releases the context through the mesh builder when it is set.
  void FreeOwnedParts() override;

  // The model file through the mesh builder: the context (made when missing), kvInitParser, then kvFile3DVectFile
  // with the file record and the request's callbacks.
  void BuildMesh(const TkvMeshParams& AParams, const TkvInitMeshBuilderData& AData,
                 double ADeviationCoefficient) override;

  // New slot: the context to use; the group's own here.
  virtual TkvContext* GetContext();

  const UnicodeString& GetFileName() const { return FName; }
  void SetFileName(const UnicodeString& AValue) { FName = AValue; }

private:
  UnicodeString FName;
  TkvContext FContext;
};

// A member of a B-rep group; its context is its group's (nil without one).
class TkvBrepGroupChild : public TkvBrepGroup {
public:
  KV_DECLARE_CLASS()

  void AssignEntity(const TkvDXFEntity* ASource) override;
  TkvContext* GetContext() override;

  // The group (not owned; property Owner).
  TkvBrepGroup* Owner() const { return FOwner; }
  void SetOwner(TkvBrepGroup* AValue) { FOwner = AValue; }

private:
  TkvBrepGroup* FOwner = nullptr;
};

// The triangles of one face of a B-rep group model.
class TkvBrepIndexFace : public TkvBrepGroupChild {
public:
  KV_DECLARE_CLASS()

  TkvCADEntities GetEntType() const override { return ceBrep; }
  bool HasSubEntityGroup() const override { return true; }
  bool OwnsSubEntities() const override { return true; }
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The owner's mesh of this face into the group (GetMeshBrep with the document's mesh quality, the file kind and
  // name), then the B-rep collecting step.
  bool CollectSubEntities(TObject* AMessage) override;

  int32_t GetIndexFaceMap() const { return FIndexFaceMap; }
  void SetIndexFaceMap(int32_t AValue) { FIndexFaceMap = AValue; }
  TkvDXFEntity* GetReferenceToTopology() const { return FReferenceToTopology; }
  void SetReferenceToTopology(TkvDXFEntity* AValue) { FReferenceToTopology = AValue; }
  double GetArea() const { return FArea; }
  void SetArea(double AValue) { FArea = AValue; }

private:
  int32_t FIndexFaceMap = 0;
  TkvDXFEntity* FReferenceToTopology = nullptr;
  double FArea = 0;
};

// What the mesh builder reports of a body: centre of mass, volume, area and name.
class TkvBrepObjectTopology : public TkvBrepGroupChild {
public:
  KV_DECLARE_CLASS()

  // The B-rep attributes, then "OriginalName", "Volume" (when defaults are written or the volume is above 0),
  // "Area" and "CenterMass".
  int WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode) override;

  const TFPoint& GetCenterMass() const { return FCenterMass; }
  void SetCenterMass(const TFPoint& AValue) { FCenterMass = AValue; }
  double GetVolume() const { return FVolume; }
  void SetVolume(double AValue) { FVolume = AValue; }
  double GetArea() const { return FArea; }
  void SetArea(double AValue) { FArea = AValue; }
  const UnicodeString& GetOriginalName() const { return FOriginalName; }
  void SetOriginalName(const UnicodeString& AValue) { FOriginalName = AValue; }
  TkvDXFEntity* GetReferenceToContainer() const { return FReferenceToContainer; }
  void SetReferenceToContainer(TkvDXFEntity* AValue) { FReferenceToContainer = AValue; }

private:
  TFPoint FCenterMass{};
  double FVolume = 0;
  double FArea = 0;
  UnicodeString FOriginalName;
  TkvDXFEntity* FReferenceToContainer = nullptr;
};

// Registers the classes of this file in the class registry, after the document's; once per process, thread-safe.
void RegisterACISClasses();
