// The ACIS entities and their family: the pen, the sub-entity group, loading the ACIS data, and the start-up.
#include "entities/DXFConvACIS.h"

#include <mutex>
#include <typeinfo>

#include "document/DXFConv.h"
#include "document/DXFConvBlocks.h"
#include "entities/kvBrepConverter.h"
#include "entities/kvSATBinToTextConv.h"
#include "foundation/kvFunctionText.h"

// ---------------------------------------------------------------------------------------------------------------
// TkvStackObject.

TObject* TkvStackObject::Pop()
{
  // An empty stack gives nullptr instead of failing. Pop hands the pointer out without freeing it,
  // so only what is still stacked is freed by Clear.
  if (FItems.empty()) return nullptr;
  TObject* last = FItems.back();
  FItems.pop_back();
  return last;
}

void TkvStackObject::Clear()
{
  // The list is swapped out before anything is freed, so a destructor that reaches back to this
  // stack finds it already empty and not half freed.
  std::vector<TObject*> items;
  items.swap(FItems);
  for (TObject* item : items) FreeObject(item);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvBrepEntity.

KV_IMPLEMENT_CLASS(TkvBrepEntity, TkvDXFGroup)

TkvBrepEntity::TkvBrepEntity() : FPen(new TkvDXFPenLine()) {}

TkvBrepEntity::~TkvBrepEntity() = default;

// Colour, extrusion, lines, line type, scale and weight live on the pen. FreeOwnedParts drops the
// pen, so each getter has a fallback for that state and each setter then does nothing.
TkvColorCAD TkvBrepEntity::GetColorCAD() const { return FPen ? FPen->GetColorCAD() : ColorCADByLayer; }

TFPoint TkvBrepEntity::GetExtrusion() const { return FPen ? FPen->GetExtrusion() : TkvDXFGroup::GetExtrusion(); }

void TkvBrepEntity::SetExtrusion(const TFPoint& AValue)
{
  if (FPen) FPen->SetExtrusion(AValue);
}

TkvLines* TkvBrepEntity::GetLines() const { return FPen ? FPen->GetLines() : TkvDXFGroup::GetLines(); }

TkvDXFEntity* TkvBrepEntity::GetLineType() const { return FPen ? FPen->GetLineType() : nullptr; }

double TkvBrepEntity::GetLineTypeScale() const { return FPen ? FPen->GetLineTypeScale() : 1.0; }

double TkvBrepEntity::GetLineWeight() const { return FPen ? FPen->GetLineWeight() : LineWeightByLayer; }

void TkvBrepEntity::SetLineType(TkvDXFEntity* AValue)
{
  if (FPen) FPen->SetLineType(AValue);
}

void TkvBrepEntity::SetLineTypeScale(double AValue)
{
  if (FPen) FPen->SetLineTypeScale(AValue);
}

void TkvBrepEntity::RepairReadValues(TkvDXFConverter& AConverter)
{
  TkvDXFGroup::RepairReadValues(AConverter);
  // The scale is kept on the pen, so the repaired value has to be written back there, after the
  // base has repaired its own values.
  if (FPen) FPen->SetLineTypeScale(RepairedLineTypeScale(AConverter, this, FPen->GetLineTypeScale()));
}

void TkvBrepEntity::SetLineWeight(double AValue)
{
  if (FPen) FPen->SetLineWeight(AValue);
}

void TkvBrepEntity::SetLWeight(int ACode)
{
  if (FPen) FPen->SetLWeight(ACode);
}

void TkvBrepEntity::SetColorCAD(const TkvColorCAD& AValue)
{
  if (FPen) FPen->SetColorCAD(AValue);
  // The colour goes to the children as well as to the pen, so a colour that a child had of its own
  // is overwritten.
  for (TkvDXFEntity* child : *this) child->SetColorCAD(AValue);
}

void TkvBrepEntity::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFGroup::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvBrepEntity*>(ASource);
  // The pen's contents are copied and the pen itself is never shared. If either side has no pen,
  // this entity keeps what it has.
  if (source && source != this && FPen && source->FPen) FPen->AssignEntity(source->FPen.get());
}

// The value AProc returns is handed back to the caller but does not steer the walk: the children
// are iterated whatever it is. Once AProc has returned, AFinishProc is called whether the
// iteration ends normally or throws, so paired set-up and tear-down stay balanced.
int TkvBrepEntity::DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  const int result = AProc ? AProc(this) : 0;
  try {
    Iterate(AConverter, AProc, AFinishProc);
  } catch (...) {
    if (AFinishProc) AFinishProc(this);
    throw;
  }
  if (AFinishProc) AFinishProc(this);
  return result;
}

void TkvBrepEntity::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFGroup::ResolveLinks(AConverter);
  // While a file is read, the pen's line type can be a link standing in for the real entry. The
  // IsLink test is what permits the static_cast below. The link is then looked up in the line type
  // section and replaced by what it finds.
  if (!AConverter || !FPen || !FPen->LineTypeItem() || !FPen->LineTypeItem()->IsLink()) return;
  auto* link = static_cast<TkvLinkObject*>(FPen->LineTypeItem()->GetItem());
  FPen->SetLineType(link->GetObject(AConverter->GetSection(csLTypes)));
}

void TkvBrepEntity::ReleaseReferences()
{
  TkvDXFGroup::ReleaseReferences();
  if (FPen) FPen->ReleaseReferences();
}

void TkvBrepEntity::FreeOwnedParts()
{
  TkvDXFGroup::FreeOwnedParts();
  FPen.reset();
}

void TkvBrepEntity::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFGroup::Loaded(AConverter);
  if (FPen) FPen->Loaded(AConverter);
  if (!GetLayer() && AConverter) SetLayer(AConverter->LayerByName(u"0"));
}

// Takes out the entries CollectSubEntities added for the children before the base frees the group.
// With 3 own entries FLastGroupIndex is 2; if 4 child entries follow, the count is 7 and the loop
// deletes indexes 6 down to 3. With no own entries the index is -1 and the loop empties the group.
void TkvBrepEntity::FreeSubEntityGroup()
{
  if (TkvDXFGroup* group = GetSubEntityGroup())
    while (group->GetCount() > 0 && group->GetCount() - 1 > FLastGroupIndex) group->DeleteEntity(group->GetCount() - 1);
  FLastGroupIndex = 0;
  TkvDXFGroup::FreeSubEntityGroup();
}

// Builds one flat list for the entity. Overrides put their mesh into the group first and then call
// this version, which counts whatever is already there as the group's own entries. Without a group
// it returns false.
bool TkvBrepEntity::CollectSubEntities(TObject* AMessage)
{
  TkvDXFGroup* group = GetSubEntityGroup();
  if (!group) return false;
  auto* converter = dynamic_cast<TkvDXFConverter*>(AMessage);
  if (converter)
    for (TkvDXFEntity* own : *group) converter->Loads(own);
  // Must be taken before the first child entry is added, because FreeSubEntityGroup uses it as the
  // border between own and child entries.
  FLastGroupIndex = group->GetCount() - 1;
  for (TkvDXFEntity* child : *this) {
    // A loop separator draws nothing and no writer can write it.
    if (IsExactClass(child, TkvDXFEntity::StaticClass())) continue;
    // A child without a group is added itself. A child with one is rebuilt and its entries are
    // added in its place, so no nested group reaches the list. If the rebuild fails, the child
    // adds nothing.
    if (!child->HasSubEntityGroup()) {
      group->AddEntity(child);
    } else if (child->RebuildSubEntityGroup(AMessage)) {
      if (const TkvDXFGroup* childGroup = child->GetSubEntityGroup())
        for (TkvDXFEntity* entry : *childGroup) group->AddEntity(entry);
    }
  }
  return true;
}

// This version makes no geometry and ignores its parameters. It only passes the pen's colour down
// to the children again.
void TkvBrepEntity::BuildMesh(const TkvMeshParams&, const TkvInitMeshBuilderData&, double)
{
  SetColorCAD(GetColorCAD());
}

void TkvBrepEntity::GetMeshBrep(const TkvInitMeshBuilderData& AData, double ADeviationCoefficient)
{
  // Without a mesh builder the call returns quietly and the caller's group gets no mesh. Callers
  // still go on to collect the children.
  if (!EnsureMeshBuilder()) return;
  TkvMeshParams params;
  params.Self = AData.Self;
  params.Creator = AData.Creator;
  params.DrawWireFunc = AData.DrawWireFunc;
  params.DrawISOFunc = AData.DrawISOFunc;
  params.DrawTestFunc = AData.DrawTestFunc;
  params.StopFunc = AData.StopFunc;
  params.DeviationCoefficient = ADeviationCoefficient;
  // TriangleFunc, MeshParam and IndexFaceMap are not copied into the parameters; they reach
  // BuildMesh through AData.
  BuildMesh(params, AData, ADeviationCoefficient);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFACISEntity.

KV_IMPLEMENT_CLASS(TkvDXFACISEntity, TkvBrepEntity)

TkvDXFACISEntity::TkvDXFACISEntity() = default;

TkvDXFACISEntity::~TkvDXFACISEntity() = default;

// Drops the parsed model but keeps the text it came from, so Loaded can parse again. The map holds
// bare face pointers and frees no face, and it goes before the root.
void TkvDXFACISEntity::FreeModel()
{
  FIndexFaceMap.reset();
  FBrepRoot.reset();
}

void TkvDXFACISEntity::ReleaseReferences()
{
  TkvBrepEntity::ReleaseReferences();
  FProprietaryData.clear();
}

void TkvDXFACISEntity::FreeOwnedParts()
{
  TkvBrepEntity::FreeOwnedParts();
  FreeModel();
}

// FProprietaryData is left alone here. Loaded depends on that, since it calls Clear just before
// parsing; a caller that wants the text gone must clear it separately, as LoadFromStream does.
void TkvDXFACISEntity::Clear(bool AFree)
{
  TkvBrepEntity::Clear(AFree);
  FreeModel();
  FParcingConverter = nullptr;
}

void TkvDXFACISEntity::Loaded(TkvDXFConverter* AConverter)
{
  FBox = BadRectSentinel;
  // The layer first: the wireframe takes the entity's.
  if (!GetLayer() && FPen && FPen->GetLayer()) SetLayer(FPen->GetLayer());
  // The base Loaded has the same fallback, but it runs after the parse, which is too late for the
  // wireframe.
  if (!GetLayer() && AConverter) SetLayer(AConverter->LayerByName(u"0"));
  // The root doubles as the mark that parsing was done, so a second Loaded keeps the model and the
  // children. FreeModel resets it, which makes new data parse again.
  if (!FBrepRoot) {
    Clear(true);
    TkvSATParser parser(AConverter);
    // The root and the map are created empty before Parse, because the parser is given only the
    // entity to fill.
    FBrepRoot = std::make_unique<TkvBrepRoot>();
    FIndexFaceMap = std::make_unique<std::vector<TkvBrepFace*>>();
    FParcingConverter = AConverter;
    parser.Parse(this);
  }
  TkvBrepEntity::Loaded(AConverter);
}

void TkvDXFACISEntity::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvBrepEntity::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFACISEntity*>(ASource);
  if (!source || source == this) return;
  // Only the text and its format flags are copied, not the model. Clearing also removes children
  // that came over with the base copy; the copy needs its own Loaded to get a model.
  Clear(true);
  SetProprietaryData(source->FProprietaryData);
  FEncoded = source->FEncoded;
  FProprietaryDataDecoded = source->FProprietaryDataDecoded;
  FDelimiter = source->FDelimiter;
  FEofStr = source->FEofStr;
  FSATDirect = source->FSATDirect;
  FIncorrectAttribsChecked = source->FIncorrectAttribsChecked;
}

void TkvDXFACISEntity::SetProprietaryData(std::vector<UnicodeString> AValue)
{
  FProprietaryData = std::move(AValue);
  // A model belongs to the text it was parsed from, so replacing the text drops it.
  FreeModel();
}

namespace {

// Text split into lines at CR LF, CR or LF; a line break at the end starts no further line.
std::vector<UnicodeString> SplitLines(std::u16string_view AText)
{
  std::vector<UnicodeString> lines;
  size_t start = 0;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] != u'\r' && AText[i] != u'\n') continue;
    lines.emplace_back(AText.substr(start, i - start));
    // CR LF counts as one break. For "a\r\nb\n" the first line is "a", the LF is skipped and start
    // becomes 3; then comes "b" and start becomes 5, the length, so no empty last line is added.
    // Empty lines in between are kept.
    if (AText[i] == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < AText.size()) lines.emplace_back(AText.substr(start));
  return lines;
}

}  // namespace

// Reads the whole stream from its beginning, wherever it stood, and stores the contents as lines.
// Nothing is parsed here; that waits for Loaded.
void TkvDXFACISEntity::LoadFromStream(plat::TStream& AStream, bool ASATDirect)
{
  Clear(true);
  FProprietaryData.clear();
  std::vector<uint8_t> bytes;
  {
    const int64_t position = AStream.Position();
    // The caller's position is put back by a destructor, so it is restored even when a read
    // throws.
    struct TRestore {
      plat::TStream& Stream;
      int64_t Position;
      ~TRestore() { Stream.SetPosition(Position); }
    } restore{AStream, position};
    AStream.SetPosition(0);
    uint8_t chunk[65536];
    for (;;) {
      const int64_t n = AStream.Read(chunk, sizeof chunk);
      if (n <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
  }
  const TkvDXFConverter* converter = GetConverter();
  const int codePage = converter ? converter->GetCodePage() : 0;
  std::vector<UnicodeString> lines;
  // The content decides between binary and text, not the caller. Both branches end in the same
  // form, a list of text lines.
  if (IsSABData(bytes.data(), static_cast<int64_t>(bytes.size()))) {
    TkvSATBinToTxtConv sab(bytes.data(), static_cast<int64_t>(bytes.size()));
    sab.SetCodePage(codePage);
    if (sab.Convert(FDelimiter, FEofStr)) lines = sab.Lines();
  } else {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    lines = SplitLines(CodePageToWideString(text, codePage));
  }
  // A failed conversion or empty input ends here: the old contents are gone, and the flags below
  // keep their former values.
  if (lines.empty()) return;
  FProprietaryData = std::move(lines);
  FProprietaryDataDecoded = true;
  FSATDirect = ASATDirect;
  FIncorrectAttribsChecked = true;
}

void TkvDXFACISEntity::LoadFromMemory(const void* AData, int64_t ASize, bool ASATDirect)
{
  // Null data or a size of zero or less becomes an empty stream, so the call still clears the old
  // contents.
  plat::TReadOnlyMemoryStream stream(AData, AData && ASize > 0 ? ASize : 0);
  LoadFromStream(stream, ASATDirect);
}

void TkvDXFACISEntity::LoadFromFile(const std::filesystem::path& AFileName)
{
  // Set before loading, because LoadFromStream passes both fields to the binary converter.
  FDelimiter = u' ';
  FEofStr = u'#';
  plat::TFileStream stream(AFileName, plat::fmOpenRead);
  LoadFromStream(stream, true);
}

// ---------------------------------------------------------------------------------------------------------------
// The concrete kinds.

KV_IMPLEMENT_CLASS(TkvDXFRegion, TkvDXFACISEntity)
KV_IMPLEMENT_CLASS(TkvDXFBody, TkvDXFACISEntity)
KV_IMPLEMENT_CLASS(TkvDXF3dSolid, TkvDXFACISEntity)

void TkvDXFRegion::Loaded(TkvDXFConverter* AConverter)
{
  // The earlier state is noted before the builder is disabled and is put back on every exit,
  // exceptions included. If the builder was already disabled for this thread, it stays so, which
  // keeps nested loads from enabling it too early.
  struct TRestore {
    bool WasDisabled;
    ~TRestore()
    {
      if (!WasDisabled) EnableMeshBuilderForThread();
    }
  } restore{IsMeshBuilderDisabledForThread()};
  DisableMeshBuilderForThread();
  TkvDXFACISEntity::Loaded(AConverter);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFACISIndexFace.

KV_IMPLEMENT_CLASS(TkvDXFACISIndexFace, TkvBrepEntity)

TkvDXFACISIndexFace::TkvDXFACISIndexFace() : FOwner(new TkvWeakTableItem()) {}

TkvDXFACISIndexFace::~TkvDXFACISIndexFace() = default;

TkvDXFACISEntity* TkvDXFACISIndexFace::Owner() const
{
  return FOwner ? EntityAs<TkvDXFACISEntity>(FOwner->GetItem()) : nullptr;
}

void TkvDXFACISIndexFace::SetOwner(TkvDXFACISEntity* AValue)
{
  if (FOwner) FOwner->SetItem(AValue);
}

void TkvDXFACISIndexFace::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvBrepEntity::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvDXFACISIndexFace*>(ASource)) {
    // Each face keeps its own FOwner item; only the entity it points to is copied.
    if (source != this) SetOwner(source->Owner());
    FIndexFaceMap = source->FIndexFaceMap;
  }
}

void TkvDXFACISIndexFace::ReleaseReferences()
{
  TkvBrepEntity::ReleaseReferences();
  // After this Owner gives null, so CollectSubEntities asks for no mesh and only gathers the
  // children.
  if (FOwner) FOwner->SetItem(nullptr);
}

void TkvDXFACISIndexFace::FreeOwnedParts()
{
  TkvBrepEntity::FreeOwnedParts();
  FOwner.reset();
}

bool TkvDXFACISIndexFace::CollectSubEntities(TObject* AMessage)
{
  auto* converter = dynamic_cast<TkvDXFConverter*>(AMessage);
  TkvDXFGroup* group = GetSubEntityGroup();
  TkvDXFACISEntity* owner = Owner();
  if (owner && converter && group) {
    // The first slot tells MeshTriangles which group to fill. The array is a local, so the pointer
    // to it is good only during the GetMeshBrep call.
    void* meshParam[3] = {group, nullptr, nullptr};
    TkvInitMeshBuilderData data;
    data.TriangleFunc = MeshTriangles;
    data.MeshParam = meshParam;
    data.IndexFaceMap = FIndexFaceMap;
    // The owner does the meshing, but the triangles go to this face's group. This has to come
    // before the base call, which then counts them as own entries.
    owner->GetMeshBrep(data, converter->GetMeshQuality());
  }
  return TkvBrepEntity::CollectSubEntities(AMessage);
}

// ---------------------------------------------------------------------------------------------------------------
// The B-rep group family.

KV_IMPLEMENT_CLASS(TkvBrepGroup, TkvBrepEntity)
KV_IMPLEMENT_CLASS(TkvBrepGroupChild, TkvBrepGroup)
KV_IMPLEMENT_CLASS(TkvBrepIndexFace, TkvBrepGroupChild)
KV_IMPLEMENT_CLASS(TkvBrepObjectTopology, TkvBrepGroupChild)

void TkvBrepGroup::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvBrepEntity::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvBrepGroup*>(ASource);
  if (!source || source == this) return;
  FName = source->FName;
  // Children are copied only between objects of exactly the same class. A group of another class
  // in the family takes over the name and the base values and keeps its own children.
  if (typeid(*source) == typeid(*this)) {
    Clear(true);
    AddCopiesOfEntities(source);
  }
}

void TkvBrepGroup::FreeOwnedParts()
{
  TkvBrepEntity::FreeOwnedParts();
  if (FContext.Context) kvFreeContext(&FContext);
  // Blanking the context after freeing it means a second call finds nothing to free.
  FContext = TkvContext{};
}

TkvContext* TkvBrepGroup::GetContext() { return &FContext; }

void TkvBrepGroupChild::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvBrepGroup::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvBrepGroupChild*>(ASource)) FOwner = source->FOwner;
}

// A child has no context of its own to offer. The request climbs from owner to owner until a plain
// group answers with its own, or gives null where an owner is not set.
TkvContext* TkvBrepGroupChild::GetContext() { return FOwner ? FOwner->GetContext() : nullptr; }

void TkvBrepIndexFace::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvBrepGroupChild::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvBrepIndexFace*>(ASource)) FIndexFaceMap = source->FIndexFaceMap;
}

bool TkvBrepIndexFace::CollectSubEntities(TObject* AMessage)
{
  auto* converter = dynamic_cast<TkvDXFConverter*>(AMessage);
  TkvDXFGroup* group = GetSubEntityGroup();
  if (converter && group) {
    // File3DName is a bare pointer into this string, so the string must live until GetMeshBrep
    // returns.
    const AnsiString name = WideStringToCodePage(GetFileName(), 0);
    void* meshParam[3] = {group, nullptr, nullptr};
    TkvInitMeshBuilderData data;
    switch (GetEntType()) {
      case ceIges: data.File3DType = 0; break;
      case ceStep: data.File3DType = 1; break;
      case ceBrep: data.File3DType = 2; break;
      default: data.File3DType = 4; break;
    }
    data.File3DName = name.c_str();
    data.TriangleFunc = MeshTriangles;
    data.MeshParam = meshParam;
    data.IndexFaceMap = FIndexFaceMap;
    // Unlike TkvDXFACISIndexFace, this class meshes through itself, from the file name and type
    // set above.
    GetMeshBrep(data, converter->GetMeshQuality());
  }
  return TkvBrepEntity::CollectSubEntities(AMessage);
}

// ---------------------------------------------------------------------------------------------------------------
// Start-up.

void RegisterACISClasses()
{
  // The document classes are registered before the ones from this family are added.
  RegisterDocumentClasses();
  static std::once_flag once;
  // Repeated or simultaneous calls add the classes once, and a caller that arrives during the
  // first run waits for it to finish.
  std::call_once(once, [] {
    TkvGlobalkvTypes& types = GlobalkvTypes();
    for (const TClass c : {TkvDXFRegion::StaticClass(), TkvDXFBody::StaticClass(), TkvDXF3dSolid::StaticClass(),
                           TkvDXFACISIndexFace::StaticClass(), TkvBrepGroup::StaticClass(),
                           TkvBrepGroupChild::StaticClass(), TkvBrepIndexFace::StaticClass(),
                           TkvBrepObjectTopology::StaticClass()})
      types.AddClass(c);
    // One sort after the last class is added, inside the guarded block, so no caller returns while
    // the list is still unsorted.
    types.Sort();
  });
}
