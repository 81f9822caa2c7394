// Proxy entities, SURFACE and MESH: their proxy graphics made sub-entities of the model proxy.
#include "document/DXFConv.h"
#include "dwg-read/DWGEntityKinds.h"
#include "dwg-read/DWGEntityKinds2.h"
#include "dwg-read/DWGProxyReader.h"
#include "entities/DXFConvProxy.h"
#include "foundation/kvFunctionColors.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"

namespace {

// The table entry at AIndex of ASection; nil outside the table.
TkvDXFEntity* DwgProxyTableEntry(TkvDXFConverter* ADoc, TConvSection ASection, int64_t AIndex)
{
  const TkvDXFGroup* table = ADoc->GetSection(ASection);
  return table && AIndex >= 0 && AIndex < table->GetCount() ? table->GetEntity(static_cast<int>(AIndex)) : nullptr;
}

TkvDXFEntity* DwgStyleOfFont(TdwgReader& AReader, const UnicodeString& AFont)
{
  if (AFont.empty()) return nullptr;
  const int index = AReader.FStylesByFont.IndexOf(AFont);
  return index >= 0 ? static_cast<TkvDXFEntity*>(AReader.FStylesByFont.GetObject(index)) : nullptr;
}

// The style of a proxy's text: that of its font file name, then of the name without its extension, else STANDARD.
TkvDXFEntity* DwgProxyTextStyle(TdwgReader& AReader, const UnicodeString& AFont)
{
  if (TkvDXFEntity* style = DwgStyleOfFont(AReader, AFont)) return style;
  const size_t dot = AFont.rfind(u'.');
  if (dot != UnicodeString::npos && dot > 0)
    if (TkvDXFEntity* style = DwgStyleOfFont(AReader, AFont.substr(0, dot))) return style;
  return AReader.FConverter->StyleByName(u"STANDARD");
}

}  // namespace

void TdwgProxy::ReadGraphics(TdwgBitStream& ACursor)
{
  const uint64_t size = FReader->FVersion >= acR2010 ? ACursor.ReadBLL() : static_cast<uint32_t>(ACursor.ReadRL());
  if (size > ACursor.BitsLeft() / 8) RaiseDwgUnexpectedEnd();
  const uint64_t end = ACursor.Position() + size * 8;
  // The interpreter reads no further than the graphics; the record goes on where they end.
  const uint64_t limit = ACursor.Limit();
  ACursor.SetLimit(end);
  try {
    TDWGProxyReader reader(ACursor);
    ReadProxyGraphics(FList, FProps, FReader->FConverter, reader);
  } catch (...) {
    ACursor.SetLimit(limit);
    throw;
  }
  ACursor.SetLimit(limit);
  ACursor.SetPosition(end);
}

void TdwgProxy::ApplyToModel(TdwgReader& AReader)
{
  TdwgEntity::ApplyToModel(AReader);
  auto* proxy = dynamic_cast<TkvDXFProxy*>(FEntity);
  if (!proxy) return;
  // A proxy whose file stores no graphics draws nothing: counted by its class's name once the read ends.
  AReader.FLeftOut.NameModel(proxy, AReader.ObjectKindName(FStoredType));
  TkvDXFConverter* doc = AReader.FConverter;
  const TkvDXFGroup* lineTypes = doc->GetSection(csLTypes);
  const int lineTypeCount = lineTypes ? lineTypes->GetCount() : 0;
  for (size_t i = 0; i < FList.size(); ++i) {
    TkvDXFEntity* entity = FList[i].get();
    if (!entity) continue;
    const TkvProxyAttributes a = i < FProps.size() ? FProps[i] : TkvProxyAttributes{};
    entity->SetVisibility(proxy->GetVisibility());
    entity->SetLineTypeScale(proxy->GetLineTypeScale());
    entity->SetColorCAD(a.ColorIndex > 0 ? ColorCADOf(acIndexColor, static_cast<uint32_t>(a.ColorIndex))
                                         : proxy->GetColorCAD());
    TkvDXFEntity* layer = a.LayerIndex >= 0 ? DwgProxyTableEntry(doc, csLayers, a.LayerIndex) : nullptr;
    entity->SetLayer(layer ? layer : proxy->GetLayer());
    // -2 BYBLOCK, -1 BYLAYER, 0 CONTINUOUS, as the table begins; an empty table gives none.
    if (lineTypeCount > 0) {
      int64_t position = (static_cast<int64_t>(a.LineTypeIndex) + 2) % lineTypeCount;
      if (position < 0) position += lineTypeCount;
      if (TkvDXFEntity* lineType = DwgProxyTableEntry(doc, csLTypes, position)) SetLType(entity, lineType);
    }
    if (auto* text = dynamic_cast<TkvDXFText*>(entity)) text->SetStyleSilent(DwgProxyTextStyle(AReader, text->GetFontName()));
    if (proxy->InsertEntity(proxy->GetCount(), entity)) FList[i].release();
  }
  FList.clear();
}

void TdwgMesh::ReadEntityData(TdwgBitStream& ACursor)
{
  (void)ACursor.ReadBS();   // version
  (void)ACursor.ReadBit();  // blend crease
  (void)ACursor.ReadBL();   // subdivision level
  const int32_t vertices = ACursor.ReadBL();
  ACursor.RequireCount(vertices, 3);
  FVertexArray.Clear();
  for (int32_t i = 0; i < vertices; ++i) FVertexArray.Add(ACursor.Read3BD());
  const int32_t faces = ACursor.ReadBL();
  ACursor.RequireCount(faces, 2);
  FFaceIndex.Clear();
  for (int32_t i = 0; i < faces; ++i) FFaceIndex.Add(ACursor.ReadBL());
  TdwgUndefinedEntity::ReadEntityData(ACursor);
}

void TdwgMesh::ApplyToModel(TdwgReader& AReader)
{
  TdwgProxy::ApplyToModel(AReader);
  if (FEntity) MeshFacesToEntities(FEntity, FVertexArray, FFaceIndex);
}
