// The record-reader framework of the DXF reader: the registries of record names and table names, TdxfObject (the
// reading protocol and the groups every record has), TdxfEntity (the generic value slots and the common apply
// steps), the root TdxfMain and the section readers.
#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvEntityGroups.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPlotSettings.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvReadRepairs.h"
#include "document/DXFConvRoutines.h"
#include "document/DXFConvSections.h"
#include "document/DXFConvSortEnts.h"
#include "document/DXFConvSplines.h"
#include "document/DXFConvViewports.h"
#include "dxf/DXF.h"
#include "dxf/DXFRecords.h"
#include "entities/DXFConvACIS.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvHelix.h"
#include "entities/DXFConvImageVars.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvLeaders.h"
#include "entities/DXFConvMLines.h"
#include "entities/DXFConvMPolygon.h"
#include "entities/DXFConvOle.h"
#include "entities/DXFConvProxy.h"
#include "entities/DXFConvTolerances.h"
#include "entities/DXFConvWipeout.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvFields.h"
#include "text/DXFConvShape.h"
#include "text/DXFConvTable.h"
#include "text/DXFConvTableStyles.h"
#include "text/DXFConvText.h"
#include "text/MText.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvUnicode.h"
#include "text/DXFConvTextStyles.h"

// ---------------------------------------------------------------------------------------------------------------
// Registries.

namespace {

template <class T>
std::unique_ptr<TdxfObject> MakeReader()
{
  return std::make_unique<T>();
}

TClass NoModel() { return nullptr; }

// The record names and what is made for them. Only records whose model class and reader exist have a row; any other
// record is read and dropped.
const TdxfRecordRow RecordTable[] = {
    {u"SEQEND", &NoModel, &MakeReader<TdxfSeqend>},
    {u"VERTEX", &TkvDXFVertex::StaticClass, &MakeReader<TdxfVertex>},
    {u"LINE", &TkvDXFLine::StaticClass, &MakeReader<TdxfLine>},
    {u"SOLID", &TkvDXFSolid::StaticClass, &MakeReader<TdxfSolid>},
    {u"CIRCLE", &TkvDXFCircle::StaticClass, &MakeReader<TdxfCircle>},
    {u"ARC", &TkvDXFArc::StaticClass, &MakeReader<TdxfArc>},
    {u"ELLIPSE", &TkvDXFEllipse::StaticClass, &MakeReader<TdxfEllipse>},
    {u"DIMENSION", &TkvDXFDimension::StaticClass, &MakeReader<TdxfDimension>},
    {u"LEADER", &TkvDXFLeader::StaticClass, &MakeReader<TdxfLeader>},
    {u"LTYPE", &TkvDXFLineType::StaticClass, &MakeReader<TdxfLType>, dpTableEntry},
    {u"LAYER", &TkvDXFLayer::StaticClass, &MakeReader<TdxfLayer>, dpTableEntry},
    // An application's entry: its name, and the handle, extended data, application data and extension dictionary
    // it may hold, which the writers keep when they register the application.
    {u"APPID", &TkvDXFPenTableItem::StaticClass, &MakeReader<TdxfPenTableItem>, dpTableEntry},
    // The model object of a BLOCK_RECORD record is a record made with its own new block.
    {u"BLOCK_RECORD", &TkvDXFBlockRecord::StaticClass, &MakeReader<TdxfBlockRecord>, dpTableEntry},
    {u"POLYLINE", &TkvDXFPolyline::StaticClass, &MakeReader<TdxfPolyLine>},
    {u"LWPOLYLINE", &TkvDXFLWPolyline::StaticClass, &MakeReader<TdxfLWPline>},
    {u"SPLINE", &TkvDXFSpline::StaticClass, &MakeReader<TdxfSpline>},
    {u"HATCH", &TkvCADHatch::StaticClass, &MakeReader<TdxfHatch>},
    {u"INSERT", &TkvDXFInsert::StaticClass, &MakeReader<TdxfInsert>},
    {u"TEXT", &TkvDXFText::StaticClass, &MakeReader<TdxfText>},
    {u"MTEXT", &TkvDXFMText::StaticClass, &MakeReader<TdxfMText>},
    {u"ATTDEF", &TkvDXFAttdef::StaticClass, &MakeReader<TdxfAttdef>},
    {u"VIEWPORT", &TkvDXFViewport::StaticClass, &MakeReader<TdxfViewport>},
    {u"TABLE", &TkvDXFTable::StaticClass, &MakeReader<TdxfTable>, dpTable},
    {u"BLOCK", &TkvDXFBlock::StaticClass, &MakeReader<TdxfBlock>},
    {u"VPORT", &TkvDXFVport::StaticClass, &MakeReader<TdxfVport>, dpTableEntry},
    {u"3DFACE", &TkvDXF3dFace::StaticClass, &MakeReader<TdxfFace>},
    {u"POINT", &TkvDXFPoint::StaticClass, &MakeReader<TdxfPoint>},
    {u"ATTRIB", &TkvDXFAttrib::StaticClass, &MakeReader<TdxfAttdef>},
    {u"SECTION", &TkvDXFSection::StaticClass, &MakeReader<TdxfTable>, dpTable},
    {u"LAYOUT", &TkvDXFLayout::StaticClass, &MakeReader<TdxfLayout>},
    {u"ENDSEC", &NoModel, &MakeReader<TdxfEndSeq>},
    {u"ENDTAB", &NoModel, &MakeReader<TdxfEndTab>},
    {u"ENDBLK", &NoModel, &MakeReader<TdxfEndBlock>},
    {u"EOF", &NoModel, &MakeReader<TdxfSeqend>},
    {u"IMAGE", &TkvDXFImageEnt::StaticClass, &MakeReader<TdxfImageEnt>},
    {u"IMAGEDEF", &TkvDXFImageDef::StaticClass, &MakeReader<TdxfImageDef>},
    {u"STYLE", &TkvDXFStyle::StaticClass, &MakeReader<TdxfStyle>, dpTableEntry},
    {u"DIMSTYLE", &TkvDXFDimensionStyle::StaticClass, &MakeReader<TdxfDimStyle>, dpTableEntry},
    {u"REGION", &TkvDXFRegion::StaticClass, &MakeReader<TdxfACIS>},
    {u"3DSOLID", &TkvDXF3dSolid::StaticClass, &MakeReader<TdxfACIS>},
    {u"BODY", &TkvDXFBody::StaticClass, &MakeReader<TdxfACIS>},
    {u"SORTENTSTABLE", &TkvDXFSortEntsTable::StaticClass, &MakeReader<TdxfSortEntsTable>},
    {u"GROUP", &TkvCADGroup::StaticClass, &MakeReader<TdxfEntityGroup>},
    {u"ACAD_TABLE", &TkvDXFAcadTable::StaticClass, &MakeReader<TdxfAcadTable>},
    {u"OLEFRAME", &TkvDXFOle2Frame::StaticClass, &MakeReader<TdxfOLE>},
    {u"OLE2FRAME", &TkvDXFOle2Frame::StaticClass, &MakeReader<TdxfOLE>},
    {u"DIMASSOC", &NoModel, &MakeReader<TdxfDimAssoc>},
    {u"3DLINE", &TkvDXFLine::StaticClass, &MakeReader<TdxfLine>},
    {u"TOLERANCE", &TkvDXFTolerance::StaticClass, &MakeReader<TdxfTolerance>},
    {u"TRACE", &TkvDXFTrace::StaticClass, &MakeReader<TdxfTrace>},
    {u"SHAPE", &TkvDXFShape::StaticClass, &MakeReader<TdxfShape>},
    {u"WIPEOUT", &TkvCADWipeout::StaticClass, &MakeReader<TdxfWipeout>},
    {u"WIPEOUTVARIABLES", &TkvCADWipeoutVariables::StaticClass, &MakeReader<TdxfWipeoutVars>},
    {u"HELIX", &TkvCADHelix::StaticClass, &MakeReader<TdxfHelix>},
    {u"MLINE", &TkvCADMLine::StaticClass, &MakeReader<TdxfMLine>},
    {u"MLINESTYLE", &TkvMLineStyle::StaticClass, &MakeReader<TdxfMLStyle>},
    {u"MPOLYGON", &TkvCADMPolygon::StaticClass, &MakeReader<TdxfHatch>},
    {u"TABLESTYLE", &TkvDXFAcadTableStyle::StaticClass, &MakeReader<TdxfAcadTableStyle>},
    {u"DICTIONARY", &TkvDXFDictionary::StaticClass, &MakeReader<TdxfDictionary>},
    {u"ACDBDICTIONARYWDFLT", &NoModel, &MakeReader<TdxfPlotStyleDictionary>},
    {u"PLANESURFACE", &TkvDXFRegion::StaticClass, &MakeReader<TdxfACIS>},
    {u"FIELD", &TkvDXFField::StaticClass, &MakeReader<TdxfField>},
    {u"FIELDLIST", &TkvDXFFieldList::StaticClass, &MakeReader<TdxfFieldList>},
    {u"RASTERVARIABLES", &TkvCADRasterVariables::StaticClass, &MakeReader<TdxfRasterVariables>},
    {u"PLOTSETTINGS", &TkvDXFPlotSettings::StaticClass, &MakeReader<TdxfPlotSettings>},
    {u"DICTIONARYVAR", &TkvDXFDictionaryVar::StaticClass, &MakeReader<TdxfDictionaryVar>},
    {u"DBCOLOR", &TkvDXFCustomColor::StaticClass, &MakeReader<TdxfDbColor>},
    {u"SURFACE", &TkvDXFRegion::StaticClass, &MakeReader<TdxfACIS>},
    {u"TABLES", &TkvDXFSectionTables::StaticClass, &MakeReader<TdxfTables>, dpSection},
    {u"BLOCKS", &TkvDXFSectionBlocks::StaticClass, &MakeReader<TdxfBlocks>, dpSection},
    {u"ENTITIES", &TkvDXFSection::StaticClass, &MakeReader<TdxfEntities>, dpSection},
    {u"OBJECTS", &TkvDXFSectionObjects::StaticClass, &MakeReader<TdxfObjects>, dpSection},
    {u"CLASSES", &TkvDXFSection::StaticClass, &MakeReader<TdxfClasses>, dpSection},
    {u"HEADER", &TkvDXFSection::StaticClass, &MakeReader<TdxfHeader>, dpSection},
    {u"THUMBNAILIMAGE", &TkvDXFSection::StaticClass, &MakeReader<TdxfThumbnailImage>, dpSection},
    {u"XRECORD", &TkvDXFXRecord::StaticClass, &MakeReader<TdxfXRecord>},
    {u"ACAD_PROXY_ENTITY", &TkvDXFProxy::StaticClass, &MakeReader<TdxfProxy>},
    {u"MESH", &TkvDXFProxy::StaticClass, &MakeReader<TdxfMesh>},
};

struct TTableName {
  std::u16string_view Name;
  TConvSection Section;
};

const TTableName TableNames[] = {
    {u"BLOCK_RECORD", csBlockRecords}, {u"DIMSTYLE", csDimStyles}, {u"LTYPE", csLTypes},
    {u"LAYER", csLayers},              {u"STYLE", csStyles},       {u"VPORT", csVPorts},
};

// The rows sorted by their upper-cased names, built once.
const std::vector<std::pair<UnicodeString, const TdxfRecordRow*>>& SortedRows()
{
  static const auto rows = [] {
    std::vector<std::pair<UnicodeString, const TdxfRecordRow*>> sorted;
    for (const TdxfRecordRow& row : RecordTable) sorted.emplace_back(UpperCase(row.Name), &row);
    std::sort(sorted.begin(), sorted.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    return sorted;
  }();
  return rows;
}

}  // namespace

const TdxfRecordRow* FindRecordRow(std::u16string_view AName)
{
  const auto& rows = SortedRows();
  const UnicodeString key = UpperCase(AName);
  const auto it = std::lower_bound(rows.begin(), rows.end(), key,
                                   [](const auto& ARow, const UnicodeString& AKey) { return ARow.first < AKey; });
  return it != rows.end() && it->first == key ? it->second : nullptr;
}

std::span<const TdxfRecordRow> RecordRows() { return RecordTable; }

bool FindTableSection(std::u16string_view AName, TConvSection& ASection)
{
  for (const TTableName& table : TableNames)
    if (SameText(table.Name, AName)) {
      ASection = table.Section;
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------------------------
// TdxfObject

TdxfObject::TdxfObject() = default;

TdxfObject::~TdxfObject()
{
  FObj.reset();
  if (FDictionaryDocument && FEnt && FOwnsEnt) {
    // The entry was made at the handle the object had then; its handle may have changed since.
    FDictionaryDocument->DropEntityDictionaryEntry(FEnt, FDictionaryHandle);
    if (FEnt->GetHandle() != FDictionaryHandle) FDictionaryDocument->DropEntityDictionaryEntry(FEnt, FEnt->GetHandle());
  }
  SetEnt(nullptr, false);
}

void TdxfObject::SetEnt(TkvDXFEntity* AEnt, bool AOwned)
{
  if (FEnt && FOwnsEnt && FEnt != AEnt) FreeObject(FEnt);
  FEnt = AEnt;
  FOwnsEnt = AEnt && AOwned;
}

TkvDXFEntity* TdxfObject::DetachEnt()
{
  TkvDXFEntity* ent = FEnt;
  FEnt = nullptr;
  FOwnsEnt = false;
  return ent;
}

void TdxfObject::SetOwner(TdxfObject* AOwner)
{
  FOwner = AOwner;
  FDepth = AOwner ? AOwner->FDepth + 1 : 0;
}

TkvDXFConverter* TdxfObject::Converter(TdxfReader& AReader) const { return AReader.Conv(); }

void TdxfObject::SetLayerByName(TdxfReader& AReader, const UnicodeString& AName)
{
  if (FEnt) FEnt->SetLayer(AReader.GetLayers(AName));
}

namespace {

// A layout lists its block's entities as its own children: one held by a block (or by a record in it) would make the
// block its own descendant. Layouts stand in OBJECTS only. A vertex is a point of its polyline: one that stands
// outside any (after its SEQEND, or in a block of its own) draws nothing, and no writer writes it.
bool IsOutOfPlace(TkvDXFEntity* AEntity, TkvDXFEntity* AParent)
{
  if (EntityAs<TkvDXFLayout>(AEntity)) return true;
  return EntityAs<TkvDXFVertex>(AEntity) && !EntityAs<TkvDXFPolyline>(AParent);
}

}  // namespace

bool TdxfObject::AddChild(TdxfObject& AChild)
{
  if (!FEnt) return false;
  if (AChild.FAdded) return true;
  // A drawing entity or a block in a section that holds none is refused, and named where it stood.
  if (HoldsNoDrawing() && (AChild.IsDrawingEntity() || CachedCast<const TdxfBlock>(&AChild))) return false;
  if (!AChild.FEnt || IsOutOfPlace(AChild.FEnt, FEnt) || FEnt->AddEntity(AChild.FEnt) < 0) return false;
  AChild.DetachEnt();
  return true;
}

void TdxfObject::ApplyHandle(TkvDXFConverter* AConverter)
{
  if (FHandle > AConverter->GetMaxHandle()) AConverter->SetMaxHandle(FHandle);
  if (FEnt) FEnt->SetHandle(FHandle);
}

void TdxfObject::Apply(TdxfReader& AReader) { ApplyHandle(Converter(AReader)); }

std::unique_ptr<TdxfObject> TdxfObject::CreateChild(TdxfReader& AReader, const UnicodeString& AName)
{
  return CreateRecordReader(AReader, AName, ChildPlace());
}

std::unique_ptr<TdxfObject> TdxfObject::CreateRecordReader(TdxfReader& AReader, const UnicodeString& AName,
                                                          TdxfPlace APlace)
{
  std::unique_ptr<TdxfObject> child;
  const TdxfRecordRow* row = FindRecordRow(AName);
  // The name as messages and counts show it: a damaged file's may hold any byte.
  const UnicodeString kind = EscapeForMessage(AName, 64);
  if (row && row->Place != dpAny && row->Place != APlace) row = nullptr;
  if (!row && TrimSpaces(AName).empty()) {
    // A record without a name is warned where it is read (ReadChild, or outside any section by the root).
    child = std::make_unique<TdxfLeftOutRecord>(kind, -1);
  } else if (!row) {
    // A kind without a reader among the drawing's entities, objects or table entries is left out: counted by kind.
    // A table entry outside its table is left out where it stands (a TABLE or section record there is structure).
    int place = -1;
    UnicodeString misplaced;  // where a record of no known kind stands that no record of its place holds
    if (const TdxfRecordRow* elsewhere = FindRecordRow(AName); !elsewhere) {
      if (HoldsEntities()) place = lpEntity;
      else if (CachedCast<const TdxfObjects>(this)) place = lpObject;
      else if (CachedCast<const TdxfTable>(this)) place = lpTableEntry;
      // Anywhere else a record of no known kind is damage (the HEADER, TABLES and BLOCKS sections hold none, nor do
      // the records with children), apart from the CLASS records of CLASSES, the records of a section no reader
      // knows (that section is reported) and those outside any section (counted there).
      else if (!CachedCast<const TdxfClasses>(this) && !CachedCast<const TdxfMain>(this) && !IsUnknownSection())
        misplaced = ChildrenWhere();
    } else if (elsewhere->Place == dpTableEntry) {
      AReader.LeftOut().NoteDropped(kind, lpTableEntry, lwMisplaced, ChildrenWhere());
    }
    child = std::make_unique<TdxfLeftOutRecord>(kind, place, place >= 0 || !misplaced.empty() ? AReader.Where()
                                                                                             : UnicodeString());
    static_cast<TdxfLeftOutRecord*>(child.get())->SetMisplaced(misplaced);
  } else {
    child = row->Reader();
    if (const TClass modelClass = row->ModelClass()) {
      TkvDXFConverter* doc = Converter(AReader);
      TObjectPtr<TkvDXFEntity> model = CreateInstance<TkvDXFEntity>(modelClass);
      if (model) {
        doc->DoCreate(model.get());
        model->SetConverter(doc);
        // A proxy or an ACIS entity may end up drawing nothing: its kind is kept for the count of such placeholders.
        if (CachedCast<TkvDXFACISEntity>(model.get()) || CachedCast<TkvDXFProxy>(model.get()))
          AReader.LeftOut().NameModel(model.get(), kind);
        child->SetEnt(model.release(), true);
      }
    }
  }
  child->SetOwner(this);
  child->FRecordName = kind;
  return child;
}

UnicodeString TdxfObject::ChildrenWhere() const
{
  // Names of a damaged file may be empty or hold any byte.
  const auto named = [](const UnicodeString& AName, const char16_t* AWhat) {
    const UnicodeString name = TrimSpaces(AName);
    if (name.empty()) return u"in a " + UnicodeString(AWhat) + u" without a name";
    return u"in the " + EscapeForMessage(UpperCase(name), 64) + u" " + AWhat;
  };
  if (CachedCast<const TdxfMain>(this)) return u"outside any section";
  if (FIsSection || CachedCast<const TdxfCustomSection>(this)) return named(FRecordName, u"section");
  if (CachedCast<const TdxfTable>(this)) return named(FTexts[2 - 1], u"table");
  if (CachedCast<const TdxfBlock>(this)) return u"in a block";
  return LeftOutInRecord(FRecordName);
}

bool TdxfObject::HoldsNoDrawing() const
{
  return FIsSection && !HoldsEntities() && !CachedCast<const TdxfBlocks>(this);
}

void TdxfObject::NoteChildNotKept(TdxfReader& AReader, const TdxfObject& AChild) const
{
  const TkvDXFEntity* model = AChild.FEnt;
  if (!model || !AChild.FOwnsEnt) return;
  // A block in a section that holds none goes with its entities (the count of records left out passes over BLOCK
  // records, which every writer makes again for the blocks it writes).
  if (CachedCast<const TdxfBlock>(&AChild) && HoldsNoDrawing()) {
    const int count = model->GetCount();
    AReader.AddWarning(u"the block '" + EscapeForMessage(TrimSpaces(model->GetName()), 64) + u"' stood " +
                       ChildrenWhere() + u", where it does not belong: it was left out with " +
                       (count == 1 ? UnicodeString(u"the 1 entity") : u"the " + IntToStr(count) + u" entities") +
                       u" it holds");
    return;
  }
  const TdxfRecordRow* row = FindRecordRow(AChild.FRecordName);
  const TkvLeftOutPlace place = model->GetEntType() != ceEntity             ? lpEntity
                                : row && row->Place == dpTableEntry ? lpTableEntry
                                                                    : lpObject;
  if (AChild.FAdded)
    AReader.LeftOut().NoteDropped(AChild.FRecordName, place, lwDuplicateName);
  else
    AReader.LeftOut().NoteDropped(AChild.FRecordName, place, lwMisplaced, ChildrenWhere());
}

bool TdxfObject::IsTerminator(const TdxfObject& AChild) const { return CachedCast<const TdxfSeqend>(&AChild); }

bool TdxfObject::AddToOwner()
{
  return FEnt && FOwner && FOwner->FEnt && FOwner->FEnt->AddEntity(FEnt) >= 0;
}

void TdxfObject::EndChildren(TdxfReader& AReader, bool ATerminated)
{
  if (ATerminated) {
    if (FIsSection) AReader.NoteSectionEnded();
    return;
  }
  if (AReader.CutShort()) {
    FCut = ctInChildren;
    if (FIsSection) AReader.NoteCutSection(FRecordName);
  } else if (FIsSection && !AReader.Stopped()) {
    AReader.AddWarning(u"the file's EOF stands inside its " + EscapeForMessage(UpperCase(TrimSpaces(FRecordName)), 64) +
                       u" section, whose ENDSEC is missing: the file is damaged");
  }
}

bool TdxfObject::IsUnknownSection() const
{
  if (!FIsSection) return false;
  const TdxfRecordRow* row = FindRecordRow(FRecordName);
  return !row || row->Place != dpSection;
}

UnicodeString TdxfObject::RecordLabel() const
{
  const UnicodeString name = EscapeForMessage(UpperCase(TrimSpaces(FRecordName)), 64);
  if (FIsSection) return u"the " + name + u" section";
  if (FHandle == 0) return name;
  return name + u" " + IntToHex(FHandle, 1);
}

void TdxfObject::ReadChildren(TdxfReader& AReader)
{
  bool terminated = false;
  while (!AReader.AtEnd())
    if (EndsAtNextSection(AReader) || ReadChild(AReader, AReader.UValue())) {
      terminated = true;
      break;
    }
  EndChildren(AReader, terminated);
}

bool TdxfObject::EndsAtNextSection(TdxfReader& AReader)
{
  if (TrimBytes(AReader.Value()) != "SECTION") return false;
  const TdxfObject* section = this;
  while (section && !section->FIsSection) section = section->FOwner;
  // Outside any section the root reads it.
  if (!section) return false;
  AReader.AddWarning(u"the " + EscapeForMessage(UpperCase(TrimSpaces(section->FRecordName)), 64) +
                     u" section has no ENDSEC: it ends where the SECTION " + AReader.Where() + u" begins");
  // The records still open in the section end with it.
  FSectionEnded = !FIsSection;
  return true;
}

bool TdxfObject::ReadChild(TdxfReader& AReader, const UnicodeString& AName)
{
  if (FDepth >= MaxRecordNesting)
    AReader.RaiseReadError(u"Records nested deeper than " + IntToStr(MaxRecordNesting) + u" levels");
  // The child reader goes when this step ends, also when an exception passes, and with it a model object that it
  // still owns.
  struct TChildScope {
    TdxfObject& Owner;
    ~TChildScope() { Owner.FreeChild(); }
  } scope{*this};
  FObj = CreateChild(AReader, AName);
  // A group 0 without a name (an empty or blank value) names no record: the groups after it, up to the next record,
  // go with it. They are what followed the record before it (a damaged file loses a line) as likely as not: that
  // record is named. The root reports records outside any section itself.
  const bool nameless = TrimSpaces(AName).empty() && !CachedCast<const TdxfMain>(this);
  const UnicodeString namelessWhere = nameless ? AReader.Where() : UnicodeString();
  FObj->Read(AReader);
  if (nameless && FObj->JoinsOwnersGroups())
    AReader.AddWarning(u"a record without a name stands " + namelessWhere + u" among the variables of " +
                       RecordLabel() + u": the groups after it were read as the section's");
  else if (nameless)
    AReader.AddWarning(u"a record without a name stands " + namelessWhere +
                       (FLastChildName.empty()
                            ? u" " + ChildrenWhere() + u": it was left out with the groups up to the next record"
                            : u", after the " + LastChildLabel() +
                                  u": it was left out with the groups up to the next record, which the " +
                                  LastChildLabel() + u" may lack"));
  else
    RememberLastChild();
  // A record the data ended in is left out: in its own groups (its last value may be cut and the rest is missing),
  // or among the children of a drawing entity (a polyline without its last vertices). A section, a table or a block
  // keeps what was read of it, and a record that ends others holds nothing that could be cut.
  const bool cut = !FObj->FIsSection && !FObj->IsEndRecord() &&
                   (FObj->FCut == ctInGroups || (FObj->FCut == ctInChildren && FObj->IsDrawingEntity()));
  if (cut)
    AReader.NoteCutRecord(FObj->FRecordName);
  else if (HoldsEntities() && FObj->IsDrawingEntity())
    AReader.NoteEntityRead();
  bool terminator = IsTerminator(*FObj);
  // An ENDSEC ends every record still open in its section (a block without its ENDBLK ends there, rather than
  // swallow the sections after it); the section itself ends at it as always.
  if (!terminator && (CachedCast<const TdxfEndSeq>(FObj.get()) || FObj->FSectionEnded)) {
    terminator = true;
    FSectionEnded = !CachedCast<const TdxfCustomSection>(this);
  }
  // A drawing entity with a value that is no number goes with its reader (the warning names the value), as does a
  // record cut short.
  if (cut || FObj->FLeftOutForValues) return terminator;
  // A model object that this record refused, or that stayed with its reader (a table entry of a name the table holds
  // already), goes with the reader: counted as left out.
  if (FObj->FEnt && (!AddChild(*FObj) || (FObj->GetAdded() && FObj->OwnsEnt()))) NoteChildNotKept(AReader, *FObj);
  return terminator;
}

void TdxfObject::FreeChild() { FObj.reset(); }

void TdxfObject::RememberLastChild()
{
  FLastChildName = FObj->FRecordName;
  FLastChildHandle = FObj->FHandle;
}

UnicodeString TdxfObject::LastChildLabel() const
{
  const UnicodeString name = EscapeForMessage(UpperCase(TrimSpaces(FLastChildName)), 64);
  return FLastChildHandle == 0 ? name : name + u" " + IntToHex(FLastChildHandle, 1);
}

void TdxfObject::ReadGroups(TdxfReader& AReader)
{
  // Group 101 ("Embedded Object") opens a subsection of another object's data at the end of the record (from R2018:
  // the columns of a multi-line text or the multi-line text of an attribute of several lines), whose codes mean other
  // things than the record's own (10 its direction, 40 its width, 71 its column type ...). Its groups go to
  // ReadEmbeddedGroup, up to the record's extended data (1001) or the next record.
  bool embedded = false;
  do {
    if (!std::exchange(FGroupsFromCurrent, false)) AReader.Next();
    if (EndsBefore(AReader) || (FEndsAtVariable && AReader.Code() == 9)) return;
    const int32_t code = AReader.Code();
    if (embedded && code != 0 && code != 1001) {
      ReadEmbeddedGroup(AReader);
      continue;
    }
    embedded = false;
    if (ReadAppDataGroup(AReader)) continue;
    if (code == 101) {
      embedded = true;
    } else if (code == 66 && !Owns66And67() && TakesFollowingRecords()) {
      FComplex = AReader.IntValue() != 0;
    } else if (code == 67 && !Owns66And67()) {
      // A drawing entity's space is a switch: model space (0) or paper space (1). A record of a kind without a
      // reader may give its 67 another meaning (a VISUALSTYLE's).
      FPaperSpace = (HasEntityGroups() ? AReader.SwitchValue() : AReader.IntValue() != 0) ? 1 : 0;
    } else {
      if (code >= 1000 && code <= 1071) ReadXDataGroup(AReader);
      ReadGroup(AReader);
      if (code >= 10 && code <= 38) {
        FPointGroupsRepeated |= FPointGroupsGiven & (1u << (code - 10));
        FPointGroupsGiven |= 1u << (code - 10);
      }
      if (code >= 40 && code <= 59) FRealsGiven |= 1u << (code - 40);
    }
  } while (AReader.Code() != 0);
}

bool TdxfObject::EndsBefore(TdxfReader&) const { return false; }

bool TdxfObject::HasEntityGroups() const { return IsDrawingEntity() || dynamic_cast<const TdxfVertex*>(this); }

void TdxfObject::ReadGroup(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  switch (code) {
    case 1: case 2: case 3: case 4: case 6: case 7: case 9: FTexts[code - 1] = AReader.UValue(); break;
    case 8:
      FTexts[8 - 1] = AReader.UValue();
      FLayerWhere = AReader.Position();
      break;
    case 5: ReadOwnHandle(AReader); break;
    // "{ACAD_REACTORS" / "{ACAD_XDICTIONARY" open a bracket, "}" closes it.
    case 102: FReactorsRead = !FReactorsRead; break;
    case 330: (FReactorsRead ? FRctrsSoftIDs : FSoftOwnerIDs).Add(static_cast<int64_t>(AReader.HandleValue())); break;
    case 331: (FReactorsRead ? FRctrsSoftIDs : FPointerIDs).Add(static_cast<int64_t>(AReader.HandleValue())); break;
    case 350: FLinkSoftIDs.Add(static_cast<int64_t>(AReader.HandleValue())); break;
    case 360: (FReactorsRead ? FRctrsHardIDs : FHardOwnerIDs).Add(static_cast<int64_t>(AReader.HandleValue())); break;
    default: break;
  }
}

void TdxfObject::ReadOwnHandle(TdxfReader& AReader)
{
  // The HEADER section's group 5 is $HANDSEED, a value of the file like any other.
  if (FIsSection) {
    FHandle = AReader.HandleValue();
    return;
  }
  bool valid = false;
  const uint64_t before = FHandle;
  FHandle = AReader.RecordHandleValue(valid);
  // A record gives one handle: of two, the last stands (a table entry's 105 and 5 are one handle given twice).
  if (++FHandlesGiven > 1 && valid && before != FHandle)
    AReader.AddWarning(u"the " + EscapeForMessage(UpperCase(TrimSpaces(FRecordName)), 64) + u" " + AReader.Where() +
                       u" gives a second handle, " + IntToHex(FHandle, 1) + u", after " + IntToHex(before, 1) +
                       u": it was read with the second");
  FNoHandleWhere.clear();
  FNoHandleText.clear();
  // Handle 0 is no object's: the object takes a handle of its own once the file is read (a table's head, which the
  // model does not keep, excepted).
  if (valid && FHandle == 0 && !CachedCast<const TdxfTable>(this))
    AReader.AddWarning(u"the " + EscapeForMessage(UpperCase(TrimSpaces(FRecordName)), 64) + u" " + AReader.Where() +
                       u" gives the handle 0, which no object has: it was given a handle of its own");
  if (valid) {
    AReader.NoteFileHandle(FHandle);
    return;
  }
  FNoHandleWhere = AReader.Where();
  FNoHandleText = AReader.BadValueText();
}

void TdxfObject::NotePointGiven(TdxfReader& AReader, int AIndex, const char16_t* AWhat, bool ANeeded) const
{
  if (!PointGiven(AIndex) && ANeeded)
    AReader.AddWarning(u"the " + RecordLabel() + u" gives no " + AWhat + u" (group " + IntToStr(10 + AIndex) +
                       u"): it was read as (0, 0, 0)");
  else if ((FPointGroupsRepeated & (0x100401u << AIndex)) != 0)
    AReader.AddWarning(u"the " + RecordLabel() + u" gives its " + AWhat + u" (group " + IntToStr(10 + AIndex) +
                       u") twice: it was read as the last one given");
}

void TdxfObject::ReadEmbeddedGroup(TdxfReader&) {}

void TdxfObject::ReadXDataGroup(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  // Items before the first application name belong to none: they are left out, which the record's warning says.
  if (!FXData && code != 1001) {
    if (FXDataOrphans++ == 0) {
      FXDataOrphanWhere = AReader.Where();
      FXDataOrphanCode = code;
    }
    return;
  }
  if (!FXData) FXData.reset(new TkvCADExtendedData());
  TkvCADExtendedData& data = *FXData;
  const auto item = static_cast<int16_t>(code);
  if (code >= 1010 && code <= 1033) {
    // A point: 1010 .. 1013 its X, then 1020 .. 1023 its Y and 1030 .. 1033 its Z. A Y or Z that does not follow
    // its X (or its Y) belongs to no point, and is passed over.
    const int axis = (code - 1000) / 10 - 1;
    const auto xCode = static_cast<int16_t>(code - 10 * axis);
    const int last = data.DataCount() - 1;
    if (xCode > 1013 || (axis > 0 && (FXDataAxis < 0 || FXDataAxis >= axis || data.GetDataCode(last) != xCode)))
      return;
    data.AddPointAxis(xCode, axis, AReader.FloatValue(), xCode, false);
    FXDataAxis = axis;
    return;
  }
  FXDataAxis = -1;
  switch (code) {
    case 1000: case 1001: case 1002: case 1003: data.AddString(item, AReader.UValue(), code); break;
    case 1004: {
      AnsiString bytes;
      AReader.AppendHexBytes(bytes);
      data.AddBinaryBytes(item, bytes, code);
      break;
    }
    case 1005: data.AddInt64(item, static_cast<int64_t>(AReader.HandleValue()), code); break;
    case 1040: case 1041: case 1042: data.AddDouble(item, AReader.FloatValue(), code); break;
    case 1070: data.AddInt16(item, static_cast<int16_t>(AReader.IntValue()), code); break;
    case 1071: data.AddInt(item, static_cast<int32_t>(AReader.IntValue()), code); break;
    default: break;  // no code of extended data
  }
}

void AddGroupItem(TdxfReader& AReader, TkvCADExtendedData& AData, bool AJoinPoints)
{
  const int32_t code = AReader.Code();
  const auto item = static_cast<int16_t>(code);
  const auto in = [code](int32_t ALow, int32_t AHigh) { return code >= ALow && code <= AHigh; };
  if (in(310, 319) || code == 1004) {
    AnsiString bytes;
    AReader.AppendHexBytes(bytes);
    AData.AddBinaryBytes(item, bytes, 1004);
    return;
  }
  // The flags 290 to 299 are integers, which the kind table leaves without a kind.
  if (in(290, 299)) {
    AData.AddByte(item, static_cast<uint8_t>(AReader.IntValue()), 1070);
    return;
  }
  switch (GroupCodeKinds[code]) {
    case gckInteger:
      if (in(60, 79) || in(170, 179) || in(270, 279) || in(282, 289) || in(370, 389) || in(400, 409) ||
          in(1060, 1070))
        AData.AddInt16(item, static_cast<int16_t>(AReader.IntValue()), 1070);
      else if (code == 280 || code == 281)
        AData.AddByte(item, static_cast<uint8_t>(AReader.IntValue()), 1070);
      else
        AData.AddInt(item, AReader.IntValue(), 1071);
      break;
    case gckFloat:
      // The points a DWG file stores whole (10 to 13) are kept whole: X, then Y and Z join it.
      if (AJoinPoints && (in(10, 13) || in(20, 23) || in(30, 33)))
        AData.AddPointAxis(static_cast<int16_t>(10 + code % 10), code / 10 - 1, AReader.FloatValue(), 1010, true);
      else
        AData.AddDouble(item, AReader.FloatValue(), 1040);
      break;
    case gckHandle: AData.AddInt64(item, static_cast<int64_t>(AReader.HandleValue()), 1005); break;
    default: AData.AddString(item, AReader.UValue(), 1000); break;
  }
}

bool TdxfObject::ReadAppDataGroup(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  if (FAppDataOpen) {
    if (code != 0 && code != 102) {
      AddGroupItem(AReader, *FAppData, false);
      return true;
    }
    FAppDataOpen = false;
    // A group is closed by its 102 "}"; the record's end, or another 102, ends one whose brace is missing (a damaged
    // file): what it took stays the application's. A 102 that opens a group (one nested in it: no group holds
    // another) opens the next group.
    const UnicodeString text = code == 102 ? TrimSpaces(AReader.UValue()) : UnicodeString();
    if (text == u"}") return true;
    const bool opens = !text.empty() && text[0] == u'{';
    FAppDataNotes.push_back(
        u"the application data " + FAppDataWhere + u" has no closing 102 \"}\": it ends " +
        (code == 0 ? UnicodeString(u"where the record ends")
         : opens   ? u"where the application data '" + EscapeForMessage(text.substr(1), 64) + u"' opens " +
                       AReader.Where() + u" (kept as an application's of its own)"
                   : u"at the 102 " + AReader.Where()) +
        u", and the groups up to there were kept as the application's");
    if (!opens) return code == 102;
  }
  if (code != 102) return false;
  const UnicodeString text = TrimSpaces(AReader.UValue());
  // A "}" that closes no group (the reactors' and the extension dictionary's are closed by ReadGroup): the brace of a
  // group whose end came before it (a group nested in another), passed over.
  if (text == u"}" && !FReactorsRead) {
    FAppDataNotes.push_back(u"the 102 \"}\" " + AReader.Where() + u" closes no application data: it was passed over");
    return true;
  }
  if (text.empty() || text[0] != u'{') return false;
  // The reactors and the extension dictionary are links of the model. A BLOCK_RECORD's "{BLKREFS" (its inserts, in
  // the record's own part) is kept like any other application's group.
  const UnicodeString name = text.substr(1);
  if (SameText(name, u"ACAD_REACTORS") || SameText(name, u"ACAD_XDICTIONARY")) return false;
  if (!FAppData) FAppData.reset(new TkvCADExtendedData());
  FAppData->AddString(102, name, 102);
  FAppDataOpen = true;
  FAppDataWhere = u"'" + EscapeForMessage(name, 64) + u"' that opens " + AReader.Where();
  return true;
}

void TdxfObject::ApplyXDictionary(TdxfReader& AReader)
{
  if (FRctrsHardIDs.Count() == 0 || !FEnt || FEnt->GetHandle() == 0 || FDictionaryDocument) return;
  const auto handle = static_cast<uint64_t>(FRctrsHardIDs.Last());
  if (handle == 0) return;
  TkvDXFConverter* doc = Converter(AReader);
  TObjectPtr<TkvDXFEntity> dictionary(new TkvDXFDictionary());
  doc->DoCreate(dictionary.get());
  dictionary->SetConverter(doc);
  dictionary->SetHandle(handle);
  FEnt->SetDictionary(dictionary.get());
  // The entry names the object whether it took the dictionary or not: it goes when the object goes unfiled.
  FDictionaryDocument = doc;
  FDictionaryHandle = FEnt->GetHandle();
  // The object may not be in the document yet, so its entry is looked at in the document's dictionary itself.
  const TkvDictionaryItem* entry = doc->GetEntityDictionary()->Find(FDictionaryHandle);
  if (entry && entry->GetItem() == dictionary.get()) dictionary.release();
}

void TdxfObject::Read(TdxfReader& AReader)
{
  // A name the groups look up (a multiline style element's line type) is asked for by this record.
  const UnicodeString kind = FIsSection ? FRecordName + u" section" : FRecordName;
  AReader.SetCurrentRecord(kind);
  {
    // A value's warning noted while the groups are read names this record.
    struct TReading {
      TdxfReader& Reader;
      const TdxfObject* Before;
      ~TReading() { Reader.SetReading(Before); }
    } reading{AReader, AReader.SetReading(this)};
    ReadGroups(AReader);
  }
  if (AReader.CutShort() && FOwner) {
    // The data ended inside the record's groups: nothing of it is applied.
    FCut = ctInGroups;
    if (FIsSection) AReader.NoteCutSection(FRecordName);
    AReader.SettleBadValues(RecordLabel(), true);
    return;
  }
  AReader.SetCurrentRecord(kind);
  Apply(AReader);
  if (AReader.HasPendingBadValues()) {
    FLeftOutForValues = IsDrawingEntity() && AReader.PendingBadValuesLeaveOut();
    AReader.SettleBadValues(RecordLabel(), FLeftOutForValues);
  }
  // A record whose own handle is no handle keeps its object, which takes a handle of its own once the file is read.
  if (!FNoHandleWhere.empty() && FEnt && !(FAdded && FOwnsEnt) && !FLeftOutForValues)
    AReader.NoteNoHandle(FEnt, RecordLabel(), FNoHandleWhere, FNoHandleText);
  if (FXData && FEnt) {
    FEnt->SetXData(std::move(FXData));
    // A later release that saves an older file keeps there what the file's own groups cannot hold.
    if (HasEntityGroups()) {
      const auto version = static_cast<TkvDWGVersion>(Converter(AReader)->HeadVarStructRef().Version);
      ApplyEntityRoundTripData(FEnt, version);
    }
  }
  if (FAppData && FEnt) FEnt->SetAppData(std::move(FAppData));
  for (const UnicodeString& note : FAppDataNotes) AReader.AddWarning(RecordLabel() + u": " + note);
  if (FXDataOrphans > 0)
    AReader.AddWarning(RecordLabel() + u": " +
                       (FXDataOrphans == 1 ? UnicodeString(u"a value of extended data (group ")
                                           : IntToStr(FXDataOrphans) + u" values of extended data (from group ") +
                       IntToStr(FXDataOrphanCode) + u" " + FXDataOrphanWhere +
                       u") before the record's first application name (group 1001): no application holds them, left "
                       u"out");
  ApplyXDictionary(AReader);
  // The object's handle is noted, a second holder of it to get a fresh one once the file is read. A record that
  // counts as added while its reader still owns the object (a table entry whose name the table has) leaves no object
  // behind, nor does one left out.
  if (FEnt && FHandle != 0 && FEnt->GetHandle() == FHandle && !(FAdded && FOwnsEnt) && !FLeftOutForValues)
    AReader.ClaimHandle(FEnt, *this);
  TkvDXFConverter* doc = Converter(AReader);
  doc->SetLoadingState(true, AReader.Pos());
  if (TNotifyEvent event = doc->GetOnRead()) event(doc);
  if (FComplex) ReadChildren(AReader);
}

// ---------------------------------------------------------------------------------------------------------------
// TdxfEntity

TdxfEntity::TdxfEntity()
{
  FFloats[48 - 40] = 1.0;  // line-type scale
  FInts[62 - 60] = 256;    // colour by layer
}

void TdxfEntity::ReadGroup(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  if (code >= 10 && code <= 37) {
    TFPoint& point = FPoints[code % 10];
    if (!PointGiven(code % 10)) FPointsWhere[code % 10] = AReader.Position();
    const double value = AReader.FloatValue();
    if (code < 20)
      point.X = value;
    else if (code < 30)
      point.Y = value;
    else
      point.Z = value;
    return;
  }
  // A number that does not parse in a field the record can do without (the line-type scale, visibility, colour, line
  // weight, true colour, transparency) leaves the field as it was: the record keeps its default there and stays.
  if (code >= 40 && code <= 59) {
    if (code == 48 && AReader.KeepBadValue(u"1")) return;
    FFloats[code - 40] = AReader.FloatValue();
    return;
  }
  if (code >= 60 && code <= 79) {
    if ((code == 60 || code == 62) && AReader.KeepBadValue(IntToStr(FInts[code - 60]))) return;
    FInts[code - 60] = AReader.IntValue();
    FIntsWhere[code - 60] = AReader.Position();
    return;
  }
  switch (code) {
    case 38: FElevation = AReader.FloatValue(); break;
    case 39: FZThick = AReader.FloatValue(); break;
    case 210: FExtrusion.X = AReader.FloatValue(); break;
    case 220: FExtrusion.Y = AReader.FloatValue(); break;
    case 230: FExtrusion.Z = AReader.FloatValue(); break;
    case 370:
      if (AReader.KeepBadValue(IntToStr(static_cast<int32_t>(FLineWeight)))) break;
      FLineWeight = AReader.IntValue();
      FLineWeightWhere = AReader.Position();
      break;
    case 420: {
      if (AReader.KeepBadValue(u"no true colour")) break;
      // A true colour is 24 bits of red, green and blue: a value beyond them gives none (the index colour stands).
      const int32_t value = AReader.IntValue();
      if (value < 0 || value > 0xFFFFFF) {
        AReader.NoteBeyondField(AReader.Position(), 420, value, u"0 to 16777215", u"no true colour", true);
        FIntsRGBColor = 0x1FFFFFFF;
        break;
      }
      FIntsRGBColor = SwapRedBlue(static_cast<TColor>(value));
      break;
    }
    case 430: FColorName = AReader.UValue(); break;
    case 440: {
      if (AReader.KeepBadValue(u"none")) break;
      // By block (0x01000000), or an alpha of the entity's own (0x02000000 and the alpha in the low byte). Another
      // value (no flag of either) is no transparency: the entity's is by layer.
      const auto value = static_cast<uint32_t>(AReader.IntValue());
      FTransparencyGiven = value == 0x01000000 || (value & 0x02000000) != 0;
      if (!FTransparencyGiven && HasEntityGroups())
        AReader.NoteBeyondField(AReader.Position(), 440, static_cast<int32_t>(value),
                                u"16777216 by block, or 33554432 and an alpha of 0 to 255", u"by layer", true);
      break;
    }
    // A material, plot style or visual style of the entity's own (none: by layer).
    case 347: FStylesGiven |= AReader.HandleValue() != 0 ? 1 : 0; break;
    case 390: FStylesGiven |= AReader.HandleValue() != 0 ? 2 : 0; break;
    case 348: FStylesGiven |= AReader.HandleValue() != 0 ? 4 : 0; break;
    case 999: {
      const UnicodeString comment = UpperCase(AReader.UValue());
      AReader.AddFileInfo(comment);
      // Drawings saved by that program hold Cyrillic text whatever their header says.
      if (comment.find(u"INVENTORY") != UnicodeString::npos)
        AReader.Conv()->SetCodePage(CodePageOfDWGName(u"ANSI_1251"));
      break;
    }
    default: TdxfObject::ReadGroup(AReader); break;
  }
}

void TdxfEntity::Apply(TdxfReader& AReader)
{
  ApplyHandle(Converter(AReader));
  if (!FEnt) {
    FComplex = false;
    return;
  }
  // A drawing entity that gives its layer an empty name is on the file's layer without a name (renamed once the read
  // is over) when the file has one, else on layer "0", with a warning. One that gives no layer is on layer "0".
  if (FLayerWhere != 0 && IsDrawingEntity() && TrimSpaces(FTexts[8 - 1]).empty())
    FEnt->SetLayer(AReader.GetUnnamedLayer(RecordLabel(), FLayerWhere));
  else
    SetLayerByName(AReader, FTexts[8 - 1]);
  FEnt->SetLineType(AReader.GetLTypes(FTexts[6 - 1]));
  FEnt->SetLineTypeScale(FFloats[48 - 40]);
  FEnt->SetVisibility(FInts[60 - 60] == 0);
  // A drawing entity's colour (a polyline vertex's too, which a face record keeps) is by block (0), an index colour
  // (1 to 255) or by layer (256); another value (a table entry's may say more: a layer's negative colour is off) is
  // damage, read as by layer. The colour stays with the entity, which keeps all else it holds.
  int32_t color = HasEntityGroups() ? IntIn(AReader, 62, 0, 256, 256, true) : FInts[62 - 60];
  // A layer's colour is an index colour, negative on a layer that is off; another value (by block, by layer, beyond
  // the palette) reads as 7, off as it was.
  if (const int64_t where = FIntsWhere[62 - 60];
      where != 0 && CachedCast<const TdxfLayer>(this) && (color == 0 || color < -255 || color > 255)) {
    const int32_t valid = color < 0 ? -7 : 7;
    AReader.NoteBeyondField(where, 62, color, u"1 to 255, negative for a layer that is off", IntToStr(valid), true);
    color = valid;
  }
  FEnt->SetColorCAD(SlotColor(color));
  // The model holds no transparency: what the file gave of it is counted as left out.
  if (FTransparencyGiven) AReader.LeftOut().NoteValue(lvTransparency);
  // Nor materials, plot styles or visual styles: a drawing entity that names one of its own loses it (a viewport's
  // visual style is the view's, not the entity's).
  if (IsDrawingEntity() && !CachedCast<const TdxfViewport>(this)) {
    if (FStylesGiven & 1) AReader.LeftOut().NoteValue(lvMaterial);
    if (FStylesGiven & 2) AReader.LeftOut().NoteValue(lvPlotStyle);
    if (FStylesGiven & 4) AReader.LeftOut().NoteValue(lvVisualStyle);
  }
  FComplex = FComplex || FEnt->GetComplex();
  // A line weight is the default (-3), by block (-2), by layer (-1) or hundredths of a millimetre up to 211; another
  // value reads as the default weight. One in that range that is none of the standard weights (0.10 mm) reads as the
  // standard weight below it, which every writer would give it.
  constexpr int32_t defaultWeight = static_cast<int32_t>(LineWeightDefault), largestWeight = 211;
  double weight = FLineWeight;
  double standard = 0;
  if (FLineWeightWhere != 0 && (weight < defaultWeight || weight > largestWeight)) {
    AReader.NoteBeyondRange(FLineWeightWhere, 370, static_cast<int32_t>(weight), defaultWeight, largestWeight,
                            defaultWeight, true);
    weight = defaultWeight;
  } else if (FLineWeightWhere != 0 && !LineWeightCodeToMM(static_cast<int32_t>(weight), standard)) {
    const int32_t below = LineWeightMMToCode(weight * 0.01);
    AReader.NoteBeyondField(FLineWeightWhere, 370, static_cast<int32_t>(weight), u"the standard weights",
                            IntToStr(below), true);
    weight = below;
  }
  FEnt->SetLineWeight(weight <= 0 ? weight : weight * 0.01);
}

double TdxfEntity::NoteNegativeOverride(TdxfReader& AReader, const char16_t* AName, double AValue) const
{
  if (!(AValue < 0)) return AValue;
  AReader.Conv()->ReadRepairs().Note(rrDimensionOverride, FEnt, UnicodeString(AName) + u" " + ReadRepairNumber(AValue),
                                     ReadRepairNumber(-AValue));
  return -AValue;
}

TkvColorCAD TdxfEntity::SlotColor(int32_t AIndex) const
{
  const int32_t index = AIndex;
  if (FIntsRGBColor == 0x1FFFFFFF) return ColorCADOf(acIndexColor, static_cast<uint32_t>(index));
  // The index colour the file gives beside the true colour (negative on a layer that is off) is kept with it, and so
  // is the colour's name in its colour book.
  const int32_t beside = index < 0 ? -index : index;
  return TkvColorCAD(acRGBColor, FIntsRGBColor, FColorName,
                     static_cast<uint8_t>(beside >= 1 && beside <= 255 ? beside : 0));
}

int32_t TdxfEntity::IntIn(TdxfReader& AReader, int AGroup, int32_t AMin, int32_t AMax, int32_t ADefault,
                          bool AKeepsRecord) const
{
  const int32_t value = FInts[AGroup - 60];
  // A slot the record did not give holds the reader's own default.
  if ((value >= AMin && value <= AMax) || FIntsWhere[AGroup - 60] == 0) return value;
  AReader.NoteBeyondRange(FIntsWhere[AGroup - 60], AGroup, value, AMin, AMax, ADefault, AKeepsRecord);
  return ADefault;
}

uint8_t TdxfEntity::ByteOf(TdxfReader& AReader, int AGroup) const
{
  return static_cast<uint8_t>(IntIn(AReader, AGroup, 0, 255, 0));
}

bool TdxfEntity::SwitchIn(TdxfReader& AReader, int AGroup) const { return IntIn(AReader, AGroup, 0, 1, 1, true) != 0; }

int32_t TdxfEntity::FlagsIn(TdxfReader& AReader, int AGroup, int32_t AFlags, const UnicodeString& AValues) const
{
  const int32_t value = FInts[AGroup - 60];
  if ((value & ~AFlags) == 0 || FIntsWhere[AGroup - 60] == 0) return value;
  AReader.NoteBeyondField(FIntsWhere[AGroup - 60], AGroup, value, AValues, IntToStr(value & AFlags), true);
  return value & AFlags;
}

bool TdxfEntity::NoDirection(TdxfReader& AReader, int AIndex, const UnicodeString& AReadAs) const
{
  if (!PointGiven(AIndex) || !(FPoints[AIndex] == ZeroPoint)) return false;
  AReader.NoteBeyondField(FPointsWhere[AIndex], 10 + AIndex, u"(0, 0, 0)", u"a direction, of a length above 0",
                          AReadAs, true);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TdxfLeftOutRecord

void TdxfLeftOutRecord::ReadGroup(TdxfReader& AReader)
{
  if (AReader.Code() == 91) FClassNumber = AReader.IntValue();
  if (AReader.Code() == 300 && FOwnName.empty()) FOwnName = AReader.UValue();
  TdxfEntity::ReadGroup(AReader);
}

void TdxfLeftOutRecord::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  if (CachedCast<const TdxfClasses>(GetOwner()) && SameText(FName, u"CLASS"))
    AReader.AddClassName(EscapeForMessage(Text(1), 64));
  if (FPlace < 0 && FMisplaced.empty()) return;
  const bool proxy = SameText(FName, u"ACAD_PROXY_OBJECT");
  // Where it stood: its line, its handle and name, and the record before it (whose groups a record made of a damaged
  // group code holds).
  UnicodeString where = FWhere;
  if (FHandle != 0) where += u", handle " + IntToHex(FHandle, 1);
  if (const UnicodeString name = TrimSpaces(Text(2)); !name.empty() && (FPlace == lpTableEntry || FPlace < 0))
    where += u", named '" + EscapeForMessage(name, 64) + u"'";
  if (const UnicodeString before = GetOwner() ? GetOwner()->LastChildLabel() : UnicodeString(); !before.empty())
    where += u", after the " + before;
  if (FPlace < 0) {
    AReader.LeftOut().NoteDropped(FName, lpObject, lwMisplaced, FMisplaced, where);
    return;
  }
  AReader.NoteLeftOutRecord(proxy ? AReader.ClassName(FClassNumber, FName) : FName,
                            static_cast<TkvLeftOutPlace>(FPlace), FHandle, FOwnName, where);
}

// ---------------------------------------------------------------------------------------------------------------
// The root.

namespace {

// The document's block-record table, made (in TABLES) when missing.
void EnsureBlockRecords(TkvDXFConverter* ADoc)
{
  if (ADoc->GetSection(csBlockRecords)) return;
  TObjectPtr<TkvDXFEntity> records(new TkvDXFBlockRecords());
  ADoc->DoCreate(records.get());
  records->SetConverter(ADoc);
  TkvDXFGroup* tables = ADoc->GetSection(csTables);
  if (tables && tables->AddEntity(records.get()) >= 0) records.release();
}

// A layout block of that kind among the layout blocks, made in BLOCKS when missing (a provisional one, which the
// file's BLOCK_RECORD of the space takes over when the TABLES section comes later).
void EnsureLayoutBlock(TdxfReader& AReader, int32_t AKind, const char16_t* AName)
{
  if (AReader.Papers().IndexOfKind(AKind) >= 0) return;
  TkvDXFConverter* doc = AReader.Conv();
  auto* block = EntityAs<TkvDXFBlock>(doc->NewNamedEntity(doc->GetSection(csBlocks), TkvDXFBlock::StaticClass(), AName));
  AReader.Papers().Enter(block);
  AReader.ProvisionalBlocks().Mark(block);
}

}  // namespace

TdxfMain::TdxfMain(TkvDXFConverter* AConverter) : FConv(AConverter)
{
  SetEnt(AConverter->GetMain(), false);
  FComplex = true;
}

TdxfMain::~TdxfMain() = default;

void TdxfMain::Apply(TdxfReader& AReader)
{
  ApplyHandle(Converter(AReader));
  FComplex = true;
}

void TdxfMain::FreeChild()
{
  if (CachedCast<TdxfObjects>(FObj.get()))
    FSectionObjects = std::move(FObj);
  else
    FObj.reset();
}

std::unique_ptr<TdxfObject> TdxfMain::CreateChild(TdxfReader& AReader, const UnicodeString& AName)
{
  if (!FReadingSection) return TdxfEntity::CreateChild(AReader, AName);
  // A section of a name that is no section of the registry is read to its ENDSEC and its records dropped. ACDSDATA
  // holds the ACIS data of solids, which the solids' own records count when they draw nothing; any other name is
  // reported (a damaged "ENTITIES" would lose every entity).
  if (const TdxfRecordRow* row = FindRecordRow(AName); !row || row->Place != dpSection) {
    auto section = std::make_unique<TdxfCustomSection>();
    section->SetOwner(this);
    section->SetSection(true, AName);
    if (FSectionFromCurrent) section->GroupsFromCurrent();
    if (const UnicodeString name = TrimSpaces(AName); !SameText(name, u"ACDSDATA"))
      AReader.AddWarning((name.empty() ? UnicodeString(u"a section without a name")
                                       : u"a section named '" + EscapeForMessage(name, 64) + u"'") +
                         u", which no reader knows, was left out with everything it holds");
    return section;
  }
  std::unique_ptr<TdxfObject> child = CreateRecordReader(AReader, AName, dpSection);
  child->SetSection(true, AName);
  if (FSectionFromCurrent) child->GroupsFromCurrent();
  TkvDXFConverter* doc = FConv;
  TkvDXFGroup* main = doc->GetMain();
  if (TkvDXFEntity* model = child->GetEnt()) model->SetName(AName);
  // The document's own container stands for the section.
  const auto useContainer = [&](TkvDXFGroup* AContainer) {
    child->SetEnt(AContainer, false);
    if (AContainer && main->IndexOfEntity(AContainer) < 0) main->AddEntity(AContainer);
    child->MarkAdded();
  };
  if (auto* entities = CachedCast<TdxfEntities>(child.get())) {
    child->SetEnt(nullptr, false);
    entities->SetPapers(&AReader.Papers());
    EnsureBlockRecords(doc);
    AReader.Papers().Purge();
    EnsureLayoutBlock(AReader, 0, u"*MODEL_SPACE");
    EnsureLayoutBlock(AReader, 1, u"*PAPER_SPACE");
  } else if (CachedCast<TdxfBlocks>(child.get())) {
    useContainer(doc->GetSection(csBlocks));
    EnsureBlockRecords(doc);
  } else if (CachedCast<TdxfTables>(child.get())) {
    useContainer(doc->GetSection(csTables));
  } else if (auto* objects = CachedCast<TdxfObjects>(child.get())) {
    useContainer(doc->GetSection(csObjects));
    objects->SetReader(&AReader);
  } else {
    if (auto* header = CachedCast<TdxfHeader>(child.get())) {
      header->SetHeadVars(doc->HeadVarStruct(), doc->HeaderVariables());
      // A second HEADER section's variables are read over the first's: the file says two things of one variable.
      if (std::exchange(FHeaderRead, true))
        AReader.AddWarning(u"the HEADER section " + AReader.Where() +
                           u" is the file's second: its variables were read over those of the first");
    }
    // HEADER, CLASSES, THUMBNAILIMAGE: the new section joins the root container now.
    if (child->GetEnt() && main->AddEntity(child->GetEnt()) >= 0) {
      child->SetEnt(child->GetEnt(), false);
      child->MarkAdded();
    }
  }
  return child;
}

bool TdxfMain::AddChild(TdxfObject& AChild)
{
  if (FEnt && AChild.GetEnt() && FEnt->IndexOfEntity(AChild.GetEnt()) >= 0) return true;
  return TdxfEntity::AddChild(AChild);
}

namespace {

// A record name one byte away from "SECTION" (one byte changed, lost or added): a damaged SECTION record, which a
// section name follows.
bool NearSection(std::string_view AName)
{
  constexpr std::string_view section = "SECTION";
  if (AName.size() == section.size())
    return std::inner_product(AName.begin(), AName.end(), section.begin(), 0, std::plus<>(),
                              std::not_equal_to<>()) == 1;
  const std::string_view shorter = AName.size() < section.size() ? AName : section;
  const std::string_view longer = AName.size() < section.size() ? section : AName;
  if (longer.size() != shorter.size() + 1) return false;
  size_t i = 0;
  while (i < shorter.size() && shorter[i] == longer[i]) ++i;
  return shorter.substr(i) == longer.substr(i + 1);
}

}  // namespace

void TdxfMain::ReadSection(TdxfReader& AReader, const UnicodeString& AName, bool AFromCurrent)
{
  ++FSectionsRead;
  FReadingSection = true;
  FSectionFromCurrent = AFromCurrent;
  struct TReset {
    TdxfMain& Main;
    ~TReset() { Main.FReadingSection = Main.FSectionFromCurrent = false; }
  } reset{*this};
  ReadChild(AReader, AName);
}

void TdxfMain::ReadChildren(TdxfReader& AReader)
{
  // Sections in another order than the format's are read in its order, each from its SECTION group, then the EOF
  // (SectionReadingOrder); a file in that order already is read as it stands.
  TdxfReader::TGroupMark eof;
  const std::vector<TdxfReader::TGroupMark> order = AReader.SectionReadingOrder(eof);
  size_t next = 0;
  const auto toNextSection = [&AReader, &order, &eof, &next] {
    if (next <= order.size() && !order.empty() && !AReader.Stopped())
      AReader.SeekGroup(next < order.size() ? order[next] : eof);
    ++next;
  };
  for (toNextSection(); !AReader.AtEnd(); toNextSection()) {
    const std::string_view value = TrimBytes(AReader.Value());
    if (value != "SECTION" && NearSection(value)) {
      // Read as the SECTION it stands for, whose name comes next: its records are the section's, not records
      // outside any section.
      AReader.AddWarning(u"the record named '" + EscapeForMessage(AReader.UValue(), 64) + u"' " + AReader.Where() +
                         u" stands where a SECTION record does: it was read as one");
    }
    if (value == "SECTION" || NearSection(value)) {
      const UnicodeString where = AReader.Where();
      AReader.Next();
      if (AReader.AtEnd()) continue;
      if (AReader.Code() == 2) {
        UnicodeString name = AReader.UValue();
        const TdxfRecordRow* row = FindRecordRow(name);
        bool fromCurrent = false;
        // A name no reader knows (a damaged one) before any HEADER section: when its first group is a variable
        // (group 9, which only the HEADER section holds), the section is the drawing's header.
        if ((!row || row->Place != dpSection) && !FHeaderRead) {
          AReader.Next();
          fromCurrent = true;
          if (AReader.Code() == 9 && !AReader.AtDataEnd()) {
            AReader.AddWarning(u"a section named '" + EscapeForMessage(TrimSpaces(name), 64) + u"' " + where +
                               u", which no reader knows, holds header variables (group 9): it was read as the "
                               u"HEADER section");
            name = u"HEADER";
          }
        }
        ReadSection(AReader, name, fromCurrent);
      } else if (AReader.Code() == 9 && !FHeaderRead) {
        // A SECTION without its name whose first group is a variable: the name of the HEADER section is lost.
        AReader.AddWarning(u"the SECTION " + where +
                           u" has no name (group 2), and its first group is a header variable (group 9): it was "
                           u"read as the HEADER section");
        ReadSection(AReader, u"HEADER", true);
      }
    } else if (value == "TABLE") {
      // A table outside any section is read as a TABLES section of its own.
      ++FSectionsRead;
      FReadingSection = true;
      std::unique_ptr<TdxfObject> tables = CreateChild(AReader, u"TABLES");
      FReadingSection = false;
      // No SECTION record opened it: it ends where its records end.
      tables->SetSection(false, u"TABLES");
      tables->ReadChildren(AReader);
      if (tables->GetEnt()) AddChild(*tables);
    } else {
      // A record outside any section becomes a child of the root container. One at a time: a SECTION record after it
      // is read as a section again (not as a stray table that could take the place of one of the document's).
      const UnicodeString name = AReader.UValue();
      AReader.NoteOutsideSections(name);
      ReadChild(AReader, name);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Sections.

TdxfCustomSection::TdxfCustomSection() { FComplex = true; }

void TdxfCustomSection::Apply(TdxfReader& AReader)
{
  ApplyHandle(Converter(AReader));
  FComplex = true;
}

bool TdxfCustomSection::IsTerminator(const TdxfObject& AChild) const
{
  return CachedCast<const TdxfEndSeq>(&AChild);
}

void TdxfThumbnailImage::ReadGroup(TdxfReader& AReader)
{
  switch (AReader.Code()) {
    case 90: FSize = AReader.IntValue(); break;
    case 310: AReader.AppendHexBytes(FBytes); break;
    default: TdxfCustomSection::ReadGroup(AReader); break;
  }
}

void TdxfThumbnailImage::Apply(TdxfReader& AReader)
{
  TdxfCustomSection::Apply(AReader);
  if (FBytes.empty()) return;
  if (FSize >= 0 && static_cast<uint64_t>(FSize) != FBytes.size())
    AReader.AddWarning(u"the THUMBNAILIMAGE section holds " + IntToStr(static_cast<int64_t>(FBytes.size())) +
                       u" bytes where its size (90) says " + IntToStr(FSize) + u": the bytes it holds were kept");
  Converter(AReader)->SetThumbnail(std::vector<uint8_t>(FBytes.begin(), FBytes.end()));
}

std::unique_ptr<TdxfObject> TdxfTables::CreateChild(TdxfReader& AReader, const UnicodeString& AName)
{
  std::unique_ptr<TdxfObject> child = TdxfCustomSection::CreateChild(AReader, AName);
  // The current value is the table name (the group 2 that followed "TABLE").
  child->SetText(2, AReader.UValue());
  return child;
}

void TdxfTables::ReadChildren(TdxfReader& AReader)
{
  bool done = false, terminated = false;
  while (!AReader.AtEnd() && !done) {
    const std::string_view value = TrimBytes(AReader.Value());
    if (value == "TABLE") {
      AReader.Next();
      // A table without its ENDTAB ended at the section's ENDSEC.
      if (AReader.Code() == 2 && !AReader.AtEnd() && ReadChild(AReader, u"TABLE")) terminated = done = true;
    } else if (value == "ENDSEC") {
      terminated = ReadChild(AReader, u"ENDSEC");
      done = true;
    } else if (TkvDXFGroup* table = TableOfEntry(AReader, AReader.UValue())) {
      if (ReadEntryAfterItsTable(AReader, table)) terminated = done = true;
    } else {
      TdxfCustomSection::ReadChildren(AReader);
      return;
    }
  }
  EndChildren(AReader, terminated);
}

TkvDXFGroup* TdxfTables::TableOfEntry(TdxfReader& AReader, const UnicodeString& AName) const
{
  TConvSection section = csTables;
  const TdxfRecordRow* row = FindRecordRow(AName);
  if (!row || row->Place != dpTableEntry || !FindTableSection(AName, section)) return nullptr;
  TkvDXFGroup* table = AReader.Conv()->GetSection(section);
  // Only a table this section read: an entry never goes where the document keeps a table of its own making.
  return table && FEnt && FEnt->IndexOfEntity(table) >= 0 ? table : nullptr;
}

bool TdxfTables::ReadEntryAfterItsTable(TdxfReader& AReader, TkvDXFGroup* ATable)
{
  // The table is opened again for the one record: the entry is read, checked against the table's names and added
  // as inside it.
  TdxfTable reopened;
  reopened.SetOwner(this);
  reopened.SetEnt(ATable, false);
  reopened.MarkAdded();
  const bool ended = reopened.ReadChild(AReader, AReader.UValue());
  if (ATable == AReader.Conv()->GetSection(csStyles)) AReader.FillStylesByFont();
  return ended;
}

bool TdxfBlocks::AddChild(TdxfObject& AChild)
{
  if (!AChild.GetAdded() && !EntityAs<TkvDXFBlock>(AChild.GetEnt())) return false;
  return TdxfCustomSection::AddChild(AChild);
}

bool TdxfEntities::AddChild(TdxfObject& AChild)
{
  if (AChild.GetAdded()) return true;
  if (auto* stray = EntityAs<TkvDXFBlock>(AChild.GetEnt())) {
    TkvDXFConverter* document = stray->GetConverter();
    TkvDXFGroup* blocks = document ? document->GetSection(csBlocks) : nullptr;
    if (!blocks || blocks->AddEntity(stray) < 0) return false;
    AChild.DetachEnt();
    return true;
  }
  TkvDXFBlock* block = FPapers ? FPapers->Get(AChild.GetPaperSpace() != 0 ? 1 : 0) : nullptr;
  if (!block || !AChild.GetEnt() || IsOutOfPlace(AChild.GetEnt(), block) || block->AddEntity(AChild.GetEnt()) < 0)
    return false;
  AChild.DetachEnt();
  return true;
}

bool TdxfEntities::ReadChild(TdxfReader& AReader, const UnicodeString& AName)
{
  if (SameText(TrimSpaces(AName), u"BLOCK"))
    AReader.AddWarning(u"the BLOCK " + AReader.Where() + u" stands in the ENTITIES section: it was read as a block");
  return TdxfCustomSection::ReadChild(AReader, AName);
}

bool TdxfObjects::AddChild(TdxfObject& AChild)
{
  if (AChild.GetAdded()) return true;
  // An entity here has no place in the drawing (the section keeps only what the named-object dictionaries take).
  if (FEnt && !FEnt->MayHold(AChild.GetEnt())) return false;
  if (!AChild.AddToOwner()) return false;
  TkvDXFEntity* object = AChild.DetachEnt();
  // Adding appends: an object the section took is its last child. One that its owner put elsewhere (an extended
  // record into its dictionary) is not looked for through the whole section.
  const int count = FEnt ? FEnt->GetCount() : 0;
  if (FReader && count > 0 && FEnt->GetEntity(count - 1) == object) FReader->NoteObject(object);
  return true;
}
