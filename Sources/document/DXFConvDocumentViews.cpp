// The document's views and composition: the active viewport record and the view twist matrix, the UCS of a layout,
// the chain of documents that external references make, the search folders, the curve part counts that propagate
// into referenced documents, draw order, and the raster and wipeout display switches.
#include <cmath>
#include <memory>
#include <vector>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGeometry.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvModule.h"
#include "document/DXFConvSortEnts.h"
#include "document/DXFConvViewports.h"
#include "document/DXFConvXrefs.h"
#include "entities/DXFConvImageVars.h"
#include "foundation/Properties.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/StringList.h"

// ---------------------------------------------------------------------------------------------------------------
// The active viewport record.

TkvDXFVport* TkvDXFConverter::GetActiveVPort()
{
  // The holder is made on first use. When it holds no viewport record, the one named *ACTIVE is
  // looked up in the viewport table, or created there, and kept for the next call. Even a plain
  // getter such as GetAngle may therefore add a record to the drawing.
  if (!FActiveVPort) FActiveVPort = std::make_unique<TkvTableItem>();
  if (auto* vport = EntityAs<TkvDXFVport>(FActiveVPort->GetItem())) return vport;
  auto* vport = EntityAs<TkvDXFVport>(GetOrCreateNamedItem(u"*ACTIVE", csVPorts));
  // Stored in the holder directly, not through SetActiveVPort, so looking the record up leaves
  // FViewTwistMatrix as it is.
  FActiveVPort->SetItem(vport);
  return vport;
}

// Makes AValue the active record and works out FViewTwistMatrix from its view direction and twist
// as they are at this call. Null is allowed: it empties the holder and starts the matrix from
// identity, and the next GetActiveVPort finds or creates *ACTIVE again.
void TkvDXFConverter::SetActiveVPort(TkvDXFVport* AValue)
{
  if (!FActiveVPort) FActiveVPort = std::make_unique<TkvTableItem>();
  FActiveVPort->SetItem(AValue);
  FViewTwistMatrix =
      AValue ? WorldToOCSMatrix(AValue->GetViewDirection(), AValue->GetViewTwistAngle()) : IdentityMatrix;
  // Unless FIsCrossoverMatrix is set, the matrix also mirrors Y. With no record the result is the
  // mirror alone, which takes (2, 3, 0) to (2, -3, 0).
  if (!FIsCrossoverMatrix) FViewTwistMatrix = MultiplyMatrix(FViewTwistMatrix, ScaleMatrix(1, -1, 1));
}

float TkvDXFConverter::GetAngle()
{
  const TkvDXFVport* vport = GetActiveVPort();
  return vport ? static_cast<float>(vport->GetViewTwistAngle()) : 0.0f;
}

void TkvDXFConverter::SetAngle(float AValue)
{
  double angle = AValue;
  // ReduceAngle works on the double copy; when it returns false the record keeps the angle it had.
  if (!ReduceAngle(angle)) return;
  if (TkvDXFVport* vport = GetActiveVPort()) vport->SetViewTwistAngle(angle);
}

TFPoint TkvDXFConverter::GetVPort()
{
  const TkvDXFVport* vport = GetActiveVPort();
  // With no record the view is taken to look straight along Z, which Is3D answers as flat.
  return vport ? vport->GetViewDirection() : TFPoint{0, 0, 1};
}

void TkvDXFConverter::SetVPort(const TFPoint& AValue)
{
  if (TkvDXFVport* vport = GetActiveVPort()) vport->SetViewDirection(AValue);
}

int32_t TkvDXFConverter::GetCircleZoomPercent()
{
  const TkvDXFVport* vport = GetActiveVPort();
  return vport ? vport->GetCircleZoomPercent() : 100;
}

void TkvDXFConverter::SetCircleZoomPercent(int32_t AValue)
{
  if (TkvDXFVport* vport = GetActiveVPort()) vport->SetCircleZoomPercent(AValue);
}

bool TkvDXFConverter::Is3D()
{
  const TFPoint direction = GetVPort();
  // Only X and Y count, and they are compared exactly: (0, 0, 1) and (0, 0, -1) are both flat,
  // while the slightest tilt makes the view 3D.
  return direction.X != 0 || direction.Y != 0;
}

bool TkvDXFConverter::CheckActiveVPortHeight(double ASize)
{
  // Reads the holder itself instead of calling GetActiveVPort, so that a mere check does not
  // create a record.
  const TkvDXFVport* vport = FActiveVPort ? EntityAs<TkvDXFVport>(FActiveVPort->GetItem()) : nullptr;
  if (!vport) return false;
  const double height = vport->GetViewHeight();
  // The record stays while ASize is at least 1e-10 of the view height. For a size of 1, a height
  // of 1000 gives 1e-3 and is kept; a height of 1e12 gives 1e-12 and is dropped. A height of 0 is
  // tested first, so there is no division by it, and is dropped too.
  if (height != 0 && ASize / height >= 1e-10) return false;
  // Goes through the setter so that the twist matrix is reset along with the record.
  SetActiveVPort(nullptr);
  return true;
}

void TkvDXFConverter::GetUCS(const TkvDXFLayout* ALayout, TFMatrix& AMatrix)
{
  TFPoint origin, x{1, 0, 0}, y{0, 1, 0};
  // Only the model layout has a UCS of its own here; another layout keeps the X and Y axes set
  // above. ALayout is tested first so that a null layout does not match a missing model layout.
  if (ALayout && ALayout == GetModelLayout()) {
    const TkvDXFVport* vport = GetActiveVPort();
    // The viewport's own UCS wins when its flag is set; otherwise the three header variables are
    // used.
    if (vport && vport->GetUCSVP()) {
      origin = vport->GetUCSOrigin();
      x = vport->GetUCSXDir();
      y = vport->GetUCSYDir();
    } else {
      GetUCSHeaderPoint(u"$UCSORG", origin);
      GetUCSHeaderPoint(u"$UCSXDIR", x);
      GetUCSHeaderPoint(u"$UCSYDIR", y);
    }
  }
  // The third axis is not stored but derived from the other two. It has unit length only when X
  // and Y are perpendicular unit vectors, as nothing is normalized here.
  const TFPoint z = CrossProduct(x, y);
  AMatrix.EX = x;
  AMatrix.EY = y;
  AMatrix.EZ = z;
  // The translation is minus the origin's projection on each axis, so that the UCS origin maps to
  // zero. With origin (5, 2, 0), X = (0, 1, 0) and Y = (-1, 0, 0), Z is (0, 0, 1) and E0 becomes
  // (-2, 5, 0).
  AMatrix.E0 = {-DotProduct(origin, x), -DotProduct(origin, y), -DotProduct(origin, z)};
}

void TkvDXFConverter::GetUCSHeaderPoint(const UnicodeString& AName, TFPoint& APoint) const
{
  // A name other than these three leaves APoint untouched, so the caller's default stands.
  if (AName == u"$UCSORG")
    APoint = FHeadVarStruct.UCSORG;
  else if (AName == u"$UCSXDIR")
    APoint = FHeadVarStruct.UCSXDir;
  else if (AName == u"$UCSYDIR")
    APoint = FHeadVarStruct.UCSYDir;
}

TFMatrix TkvDXFConverter::ModelRotMatrix() const
{
  const TkvDXFLayout* model = GetModelLayout();
  return model ? model->GetRotMatrix() : IdentityMatrix;
}

// ---------------------------------------------------------------------------------------------------------------
// The chain of documents and the search folders.

void TkvDXFConverter::LinkXrefConverter(TkvDXFConverter* AConverter, TkvDXFEntity* AXref)
{
  // A picture may come without a document; callers pass what GetConverter returned and rely on
  // this test.
  if (!AConverter) return;
  // Both back links are set together: the reference that holds the document, and this document as
  // its owner.
  AConverter->FContainerXref = AXref;
  AConverter->FOwnerConverter = this;
}

TkvDXFConverter* TkvDXFConverter::AccumulatedTransform(TFMatrix& AMatrix)
{
  // The :: is needed: without it the name finds this one-argument member, which hides the free
  // function, and the call does not compile.
  return ::AccumulatedTransform(this, AMatrix);
}

// ---------------------------------------------------------------------------------------------------------------
// Attaching drawings as external references.

namespace {

// A new insert on the document's current layer.
TObjectPtr<TkvDXFInsert> NewXrefInsert(TkvDXFConverter* ADocument)
{
  TObjectPtr<TkvDXFInsert> insert(new TkvDXFInsert());
  insert->SetConverter(ADocument);
  insert->SetLayer(ADocument->LayerByName(ADocument->HeadVarStruct().CLayer));
  return insert;
}

void PlaceXrefInsert(TkvDXFInsert* AInsert, const TFPoint& APosition, const TFPoint& AScale, double ARotation)
{
  AInsert->SetPoint(APosition);
  AInsert->SetScale(AScale);
  AInsert->SetAngle(ARotation);
}

// The reference takes the picture and its drawing becomes a document held by ADocument.
void AttachXrefPicture(TkvDXFConverter* ADocument, TkvDXFXref* AXref, TObjectPtr<TkvCADImage> APicture)
{
  // No picture is not an error: the reference is then still added by the callers, just without a
  // drawing.
  if (!APicture) return;
  // Taken before the move below, which leaves APicture empty.
  TkvDXFConverter* drawing = APicture->GetConverter();
  AXref->SetCADImage(std::move(APicture));
  ADocument->LinkXrefConverter(drawing, AXref);
}

// Adds AEntity to AContainer, which owns it from then on; raises when the container refuses it.
template <class T>
T* AddOwned(TkvDXFEntity* AContainer, TObjectPtr<T>& AEntity)
{
  // AEntity is passed by reference and released only once the container has accepted it. When this
  // raises, the caller's pointer still owns the entity and frees it. After success that pointer is
  // empty, so callers fetch the raw pointer beforehand or use the returned one.
  if (!AContainer || AContainer->AddEntity(AEntity.get()) < 0)
    throw Exception(u"The external reference could not be added to its container");
  return AEntity.release();
}

// The insert goes to the layout's block, which is loaded again (its loaded mark put back afterwards, also on
// failure); the layout's box becomes the block's.
void AddToLayoutBlock(TkvDXFConverter* ADocument, TkvDXFLayout* ALayout, TObjectPtr<TkvDXFInsert>& AInsert)
{
  TkvDXFBlock* block = ALayout->GetPaperSpaceBlockIfAny();
  // The mark has to be read before GetPaperSpaceBlock clears it. When there was no block yet,
  // false is what gets restored.
  const bool wasLoaded = block && block->GetIsLoaded();
  block = ALayout->GetPaperSpaceBlock();  // marks it not loaded
  struct TRestore {
    TkvDXFBlock* Block;
    bool Loaded;
    ~TRestore()
    {
      if (Block) Block->SetIsLoaded(Loaded);
    }
  } restore{block, wasLoaded};
  AddOwned(block, AInsert);
  // The block is loaded with the new insert in it before its box is read; the other way round the
  // layout would take a box without the reference.
  block->LoadedByConverter(ADocument);
  ALayout->SetBox(block->GetBox());
}

}  // namespace

// Builds an insert, a block and a reference, and nests them: the reference in the block, the block
// in the blocks section, the insert in the layout's block or, without a layout, in the entities
// section. Each call makes a new block, with no lookup by name. Each object stays in its
// TObjectPtr until its container accepts it, and a failure is raised to the caller, whereas
// AddXRefEx returns null.
TkvDXFInsert* TkvDXFConverter::AddXRef(TObjectPtr<TkvCADImage> APicture, const UnicodeString& AName,
                                       const TFPoint& APosition, const TFPoint& AScale, double ARotation,
                                       TkvDXFLayout* ALayout)
{
  TObjectPtr<TkvDXFXref> xref(new TkvDXFXref());
  xref->SetConverter(this);
  TObjectPtr<TkvDXFInsert> insert = NewXrefInsert(this);
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetConverter(this);
  insert->SetBlock(block.get());
  block->SetLayer(insert->GetLayer());
  DoCreate(insert.get());
  DoCreate(block.get());
  DoCreate(xref.get());
  AttachXrefPicture(this, xref.get(), std::move(APicture));
  xref->SetName(AName);
  xref->LoadedByConverter(this);
  block->SetName(XrefFileBaseName(AName));
  PlaceXrefInsert(insert.get(), APosition, AScale, ARotation);
  // Loading runs from the inside out: the reference first, then the block that now contains it,
  // and last the insert that shows the block.
  AddOwned(block.get(), xref);
  block->LoadedByConverter(this);
  block->SetXrefPath(AName);
  block->SetFlags(4);
  insert->LoadedByConverter(this);
  AddOwned(GetSection(csBlocks), block);
  // Fetched now because adding the insert empties the pointer.
  TkvDXFInsert* result = insert.get();
  if (ALayout)
    AddToLayoutBlock(this, ALayout, insert);
  else
    AddOwned(GetSection(csEntities), insert);
  return result;
}

// Like AddXRef, but reuses a block that already has the reference's base name, can copy the
// drawing's layers, needs a layout, and answers a failure with null after taking its additions out
// again.
TkvDXFInsert* TkvDXFConverter::AddXRefEx(TObjectPtr<TkvCADImage> APicture, const UnicodeString& AName,
                                         const TFPoint& APosition, const TFPoint& AScale, double ARotation,
                                         TkvDXFLayout* ALayout, bool ACopyLayers)
{
  if (!ALayout) return nullptr;
  // What this call added to the document, taken out again (and freed) when a later step fails.
  TkvDXFBlock* addedBlock = nullptr;
  std::vector<TkvDXFEntity*> addedLayers;
  try {
    const UnicodeString name = XrefFileBaseName(AName);
    TObjectPtr<TkvDXFInsert> insert = NewXrefInsert(this);
    TkvDXFBlock* block = BlockByName(name);
    // A block found by name is emptied and filled again, not replaced, so pointers to it stay
    // valid. addedBlock then stays null, and a failure does not remove a block that was there
    // before the call.
    if (block) {
      block->SetXrefPath({});
      block->Clear(true);  // frees the old reference with the rest
    } else {
      TObjectPtr<TkvDXFBlock> created(new TkvDXFBlock());
      created->SetConverter(this);
      created->SetName(name);
      created->SetFlags(0);
      // addedBlock is set only after the container has accepted the block; if AddOwned raises, it
      // is still null and the smart pointer frees the block.
      block = addedBlock = AddOwned(GetSection(csBlocks), created);
    }
    insert->SetBlock(block);
    block->SetLayer(insert->GetLayer());
    TObjectPtr<TkvDXFXref> xref(new TkvDXFXref());
    xref->AssignOwner(block);
    DoCreate(insert.get());
    DoCreate(block);
    DoCreate(xref.get());
    // Remembered here because APicture is empty after the next call, while the layer copy below
    // still needs the document.
    TkvDXFConverter* drawing = APicture ? APicture->GetConverter() : nullptr;
    AttachXrefPicture(this, xref.get(), std::move(APicture));
    xref->SetName(AName);
    xref->LoadedByConverter(this);
    if (drawing && ACopyLayers) {
      TkvDXFGroup* layers = GetSection(csLayers);
      if (!layers) layers = NewSectionTable(csLayers);
      for (int i = 0; i < drawing->GetCount(csLayers); ++i) {
        const TkvDXFLayer* source = drawing->GetLayer(i);
        // Layer 0 is not copied; the others get the block's name as a prefix. For a block named
        // site, the layer Walls becomes site|Walls, which keeps it apart from the document's own
        // Walls.
        if (!source || SameText(source->GetName(), u"0")) continue;
        const UnicodeString copyName = name + u"|" + source->GetName();
        // Attaching the same drawing again refreshes its layers instead of adding a second layer of the name.
        const int existing = layers->IndexOfName(copyName);
        TObjectPtr<TkvDXFLayer> layer(new TkvDXFLayer());
        layer->SetConverter(this);
        layer->AssignEntity(source);
        layer->SetName(copyName);
        layer->SetXrefLink(true);
        layer->LoadedByConverter(this);
        // For a name already in the table the finished copy serves only as the source of values
        // and is freed at the end of this pass. The existing layer object remains, so pointers to
        // it stay valid.
        if (existing >= 0) {
          layers->GetEntity(existing)->AssignEntity(layer.get());
          continue;
        }
        // Only layers new to the table are recorded for the rollback; refreshed ones belonged to
        // the document before.
        addedLayers.push_back(AddOwned(layers, layer));
      }
    }
    PlaceXrefInsert(insert.get(), APosition, AScale, ARotation);
    // A reused block may still be marked as loaded; the mark is cleared so that the load below
    // meets it as not loaded.
    block->SetIsLoaded(false);
    AddOwned(block, xref);
    block->LoadedByConverter(this);
    block->SetXrefPath(AName);
    block->SetFlags(4);
    insert->LoadedByConverter(this);
    TkvDXFInsert* result = insert.get();
    AddToLayoutBlock(this, ALayout, insert);
    return result;
  } catch (...) {
    // The locals of the try block are destroyed by now, so objects that no container had accepted
    // are already freed. What remains are the layers and the block recorded above. Each is freed
    // only if its container really let it go, otherwise the container would keep a dangling
    // pointer.
    TkvDXFGroup* layers = GetSection(csLayers);
    for (TkvDXFEntity* layer : addedLayers)
      if (layers && layers->RemoveEntity(layer)) FreeObject(layer);
    TkvDXFGroup* blocks = GetSection(csBlocks);
    if (addedBlock && blocks && blocks->RemoveEntity(addedBlock)) FreeObject(addedBlock);
    return nullptr;
  }
}

plat::TStringList& TkvDXFConverter::XRefSearchPaths()
{
  // Duplicates are ignored only in a sorted list, so both settings belong together. The folders
  // are thus kept in sorted order, not in the order given: b;a;b reads back as a;b.
  if (!FXRefSearchPaths) {
    FXRefSearchPaths = std::make_unique<plat::TStringList>();
    FXRefSearchPaths->SetDuplicates(dupIgnore);
    FXRefSearchPaths->SetSorted(true);
  }
  return *FXRefSearchPaths;
}

UnicodeString TkvDXFConverter::GetXRefSearchPath() const
{
  UnicodeString text;
  // Reading the path does not create the list; without one the text is empty.
  if (!FXRefSearchPaths) return text;
  for (int i = 0; i < FXRefSearchPaths->Count(); ++i) {
    if (i > 0) text += u';';
    text += FXRefSearchPaths->Get(i);
  }
  return text;
}

void TkvDXFConverter::SetXRefSearchPath(const UnicodeString& AValue)
{
  plat::TStringList& paths = XRefSearchPaths();
  // The new text replaces the earlier folders rather than adding to them.
  paths.Clear();
  size_t start = 0;
  // Splits at semicolons and skips empty parts: a;;b adds a, finds nothing between positions 2 and
  // 2, then adds b. When no semicolon is left, end becomes the length and start moves past it,
  // which ends the loop. Spaces around a part are not trimmed here.
  while (start <= AValue.size()) {
    size_t end = AValue.find(u';', start);
    if (end == UnicodeString::npos) end = AValue.size();
    if (end > start) paths.Add(AValue.substr(start, end - start));
    start = end + 1;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Curve part counts.

void TkvDXFConverter::SetNumberOfPartsInCircle(int32_t AValue)
{
  // Also ends the passing on between documents: the field is set before the references are told,
  // so a document reached again with the same count returns here.
  if (AValue == FNumberOfPartsInCircle) return;
  // A count of 1 or less asks for the general setting instead, and the references receive that
  // resolved number.
  FNumberOfPartsInCircle = AValue <= 1 ? GetCirclePartsSetting() : AValue;
  ApplyPartsToXrefs(true);
}

void TkvDXFConverter::SetNumberOfPartsInSpline(int32_t AValue)
{
  if (AValue == FNumberOfPartsInSpline) return;
  // The same rule as for circles, with the spline setting as the fallback.
  FNumberOfPartsInSpline = AValue <= 1 ? GetSplinePartsSetting() : AValue;
  ApplyPartsToXrefs(false);
}

void TkvDXFConverter::ApplyPartsToXrefs(bool ACircle)
{
  // While the document is being edited the new count is only stored: no curve is loaded again and
  // no reference is told.
  if (FStatus == stEditing) return;
  const TkvDXFGroup* blocks = GetSection(csBlocks);
  if (!blocks) return;
  for (int b = 0; b < blocks->GetCount(); ++b) {
    TkvDXFEntity* block = blocks->GetEntity(b);
    for (int i = 0; i < block->GetCount(); ++i) {
      TkvDXFEntity* child = block->GetEntity(i);
      if (!child) continue;
      // A curve is loaded again so that it takes the new count. A reference instead hands the
      // count to its document, whose setter repeats this walk over its own blocks. Only the direct
      // children of each block are visited.
      if (IsCurveForPartsCount(child, ACircle)) {
        child->LoadedByConverter(this);
      } else if (auto* xref = EntityAs<TkvDXFXref>(child)) {
        if (TkvDXFConverter* document = xref->GetXrefConverter()) {
          if (ACircle)
            document->SetNumberOfPartsInCircle(FNumberOfPartsInCircle);
          else
            document->SetNumberOfPartsInSpline(FNumberOfPartsInSpline);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Fields.

TkvDXFGroup* TkvDXFConverter::FieldList()
{
  TkvDXFGroup* objects = FSections[csObjects];
  if (!objects) return nullptr;
  // The field classes belong to the text model, which registers them at its start-up.
  const TClass fieldList = GlobalkvTypes().GetClassByClassName("TkvDXFFieldList");
  // Without the registered class no list can be made, so only one already in OBJECTS is returned,
  // or null.
  if (!fieldList) return EntityAs<TkvDXFGroup>(objects->FindEntByName(u"FIELDLIST"));
  return EntityAs<TkvDXFGroup>(NewNamedEntity(objects, fieldList, u"FIELDLIST"));
}

// ---------------------------------------------------------------------------------------------------------------
// Draw order.

TkvDXFGroup* TkvDXFConverter::GetSortEntsTables() const
{
  const TkvDXFGroup* objects = FSections[csObjects];
  return objects ? EntityAs<TkvDXFGroup>(objects->FindEntByName(u"SORTENTS")) : nullptr;
}

void TkvDXFConverter::SortEntities()
{
  TkvDXFGroup* tables = GetSortEntsTables();
  // Depth order is the fallback for a drawing without sort tables. Once there is a table, depth is
  // not considered, even if no table names an object to sort.
  if (!tables || tables->GetCount() == 0) {
    SortEntitiesInZDepth();
    return;
  }
  for (int i = 0; i < tables->GetCount(); ++i) {
    auto* table = EntityAs<TkvDXFSortEntsTable>(tables->GetEntity(i));
    if (table && table->GetSortObject()) SortEntitiesByHandle(table, table->GetSortObject());
  }
}

void TkvDXFConverter::SortEntitiesByHandle(TkvDXFEntity* ATable, TkvDXFEntity* ABlock)
{
  const auto* table = EntityAs<TkvDXFSortEntsTable>(ATable);
  // A table may name the block record instead of the block; the entities to sort are in the
  // record's block. A record without a block leaves nothing to sort.
  if (auto* record = EntityAs<TkvDXFBlockRecord>(ABlock)) ABlock = record->GetBlock();
  if (table && ABlock) table->SortEntities(ABlock);
}

bool TkvDXFConverter::SortEntitiesInZDepth()
{
  TkvDXFGroup* model = GetSection(csEntities);
  // Fewer than two entities have no order to settle.
  if (!model || model->GetCount() < 2) return false;
  const TFRect first = model->GetEntity(0)->GetBox();
  // Each entity is represented by the middle of its Z range, and comparing with the first one is
  // enough to tell whether all lie at one depth. A first box from 0 to 2 gives 1; another from 1
  // to 1 matches it, while one from 0 to 0 differs by 1 and makes the model mixed.
  const double d0 = (first.Z1 + first.Z2) / 2;
  bool mixed = false;
  for (const TkvDXFEntity* child : *model) {
    const TFRect box = child->GetBox();
    if (std::fabs((box.Z1 + box.Z2) / 2 - d0) > 1e-6) {
      mixed = true;
      break;
    }
  }
  if (!mixed) return false;
  auto* block = EntityAs<TkvDXFBlock>(model);
  if (!block) return false;
  // The entities are not moved: the block is only told to iterate by depth. Nothing here clears
  // the flag again when the depths later agree.
  block->SetIterateByDepth(true);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The raster and wipeout display switches.

namespace {

// The OBJECTS child of that name as display variables; nil when there is none or it is of another class (a
// dictionary of that name is no display variables object: the switches then answer as without one).
TkvCADWipeoutVariables* FindDisplayVariables(const TkvDXFGroup* AObjects, const char16_t* AName)
{
  TkvDXFEntity* child = AObjects ? AObjects->FindEntByName(AName) : nullptr;
  // A null child passes through the cast as null, so a missing object and one of another class
  // give the same answer.
  return dynamic_cast<TkvCADWipeoutVariables*>(child);
}

// The display variables a setter stores into: the child found, or a new one of AClass made, loaded and added; a
// child of that name of another class takes the name, and the setter raises EInvalidCast.
TkvCADWipeoutVariables* DisplayVariablesToSet(TkvDXFConverter& ADocument, const char16_t* AName, TClass AClass)
{
  TkvDXFGroup* objects = ADocument.GetSection(csObjects);
  if (TkvCADWipeoutVariables* variables = FindDisplayVariables(objects, AName)) return variables;
  // Without an OBJECTS section there is nowhere to store the switch, and the setters then do
  // nothing.
  if (!objects) return nullptr;
  if (objects->FindEntByName(AName)) throw EInvalidCast("Invalid class typecast");
  // The static_cast is unchecked, so AClass must be TkvCADWipeoutVariables or a class derived from
  // it.
  auto* variables = static_cast<TkvCADWipeoutVariables*>(ADocument.NewNamedEntity(objects, AClass, AName));
  if (variables) ADocument.Loads(variables);
  return variables;
}

}  // namespace

bool TkvDXFConverter::GetDisplayImageFrame() const
{
  const TkvCADWipeoutVariables* variables = FindDisplayVariables(FSections[csObjects], u"RASTERVARIABLES");
  // Without display variables image frames count as shown.
  return !variables || variables->GetDisplayFrame();
}

void TkvDXFConverter::SetDisplayImageFrame(bool AValue)
{
  if (TkvCADWipeoutVariables* variables =
          DisplayVariablesToSet(*this, u"RASTERVARIABLES", TkvCADRasterVariables::StaticClass()))
    variables->SetDisplayFrame(AValue);
}

bool TkvDXFConverter::GetHideWipeouts() const
{
  const TkvCADWipeoutVariables* variables = FindDisplayVariables(FSections[csObjects], u"WIPEOUTVARIABLES");
  // The object stores whether frames are displayed, so hiding is the inverse. Without the object
  // wipeouts are not hidden.
  return variables && !variables->GetDisplayFrame();
}

void TkvDXFConverter::SetHideWipeouts(bool AValue)
{
  // Stores the inverse, matching GetHideWipeouts: hiding true is written as display frame false.
  // Unlike the getter, this creates the variables object when there is none.
  if (TkvCADWipeoutVariables* variables =
          DisplayVariablesToSet(*this, u"WIPEOUTVARIABLES", TkvCADWipeoutVariables::StaticClass()))
    variables->SetDisplayFrame(!AValue);
}
