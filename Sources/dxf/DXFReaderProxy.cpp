// The readers of ACAD_PROXY_ENTITY and MESH records. A proxy carries a picture of itself in the binary chunks (310) of
// its record: the proxy-graphics interpreter turns them into ordinary entities, which take the proxy's pen where the
// stream gives none and become the proxy's sub-entities. A mesh lists its vertices and a face list of counts and
// vertex indexes, whose faces become 3D faces of the proxy; the counts it announces are checked against the bytes
// left in the file, and values beyond them are dropped.
#include <algorithm>
#include <cstdint>
#include <span>

#include "document/DXFConvBasicEntities.h"
#include "dxf/DXF.h"
#include "dxf/DXFRecords.h"
#include "entities/DXFConvProxy.h"
#include "entities/DXFConvProxyGraphics.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"

namespace {

// The least bytes one group of a vertex coordinate (10, 20, 30) and one integer group (90) take in a file.
constexpr uint32_t MeshVertexBytes = 3 * 4;
constexpr uint32_t MeshIndexBytes = 4;

// Child AIndex of a table section; nil outside it.
TkvDXFEntity* ProxyTableEntry(TkvDXFConverter* ADoc, TConvSection ASection, int32_t AIndex)
{
  const TkvDXFGroup* table = ADoc->GetSection(ASection);
  return table && AIndex >= 0 && AIndex < table->GetCount() ? table->GetEntity(AIndex) : nullptr;
}

// The style of a proxy's text: the style of its font (the name as given, then without its extension), else STANDARD.
TkvDXFEntity* ProxyTextStyle(TdxfReader& AReader, const UnicodeString& AFont)
{
  if (!AFont.empty()) {
    if (TkvDXFStyle* style = AReader.StyleByFont(AFont)) return style;
    const size_t dot = AFont.rfind(u'.');
    if (dot != UnicodeString::npos && dot > 0)
      if (TkvDXFStyle* style = AReader.StyleByFont(AFont.substr(0, dot))) return style;
  }
  return AReader.Conv()->StyleByName(u"STANDARD");
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// ACAD_PROXY_ENTITY

void TdxfProxy::ReadGroup(TdxfReader& AReader)
{
  if (AReader.Code() == 310) {
    AReader.AppendHexBytes(FData);
    return;
  }
  if (AReader.Code() == 91) FClassNumber = AReader.IntValue();
  TdxfEntity::ReadGroup(AReader);
}

void TdxfProxy::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  FComplex = false;
  auto* proxy = EntityAs<TkvDXFProxy>(FEnt);
  // Without graphics it draws nothing: counted by the name of its class once the read ends.
  if (proxy && FClassNumber >= 500)
    AReader.LeftOut().NameModel(proxy, AReader.ClassName(FClassNumber, u"ACAD_PROXY_ENTITY"));
  if (!proxy || FData.empty()) return;
  TkvDXFConverter* doc = AReader.Conv();
  // The layers and line types the stream names by index are those of the standard tables.
  AReader.AddStandardTables();
  std::vector<TObjectPtr<TkvDXFEntity>> entities;
  std::vector<TkvProxyAttributes> attributes;
  TCustomAlignedDataReader stream(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(FData.data()), FData.size()), AReader.Version());
  // A stream that stops before its last record is damaged (its bytes were whole hexadecimal digits): what stands
  // before the damage is drawn, and the warning says so.
  if (!ReadProxyGraphics(entities, attributes, doc, stream) && !AReader.HasPendingBadValues())
    AReader.AddWarning(u"the proxy graphics of " + RecordLabel() +
                       u" end before their last record: it draws only what stands before the damage");
  for (size_t i = 0; i < entities.size(); ++i) {
    TkvDXFEntity* entity = entities[i].get();
    if (!entity) continue;
    const TkvProxyAttributes& a = i < attributes.size() ? attributes[i] : TkvProxyAttributes{};
    entity->SetVisibility(proxy->GetVisibility());
    entity->SetLineTypeScale(proxy->GetLineTypeScale());
    entity->SetColorCAD(a.ColorIndex > 0 ? ColorCADOf(acIndexColor, static_cast<uint32_t>(a.ColorIndex))
                                         : proxy->GetColorCAD());
    TkvDXFEntity* layer = a.LayerIndex >= 0 ? ProxyTableEntry(doc, csLayers, a.LayerIndex) : nullptr;
    entity->SetLayer(layer ? layer : proxy->GetLayer());
    if (TkvDXFEntity* lineType = ProxyTableEntry(doc, csLTypes, a.LineTypeIndex + 2)) entity->SetLineType(lineType);
    if (auto* text = dynamic_cast<TkvDXFText*>(entity)) text->SetStyleSilent(ProxyTextStyle(AReader, text->GetFontName()));
    if (proxy->InsertEntity(proxy->GetCount(), entity)) entities[i].release();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// MESH

void TdxfMesh::ReadGroup(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  switch (code) {
    case 92: {
      // The vertex count: a list of that many vertices, when the rest of the file can hold them.
      const int32_t count = AReader.IntValue();
      FVertexArray.Clear();
      FIndexVertex = 0;
      FVertexCount = count > 0 ? count : 0;
      AReader.CheckCount(FVertexCount, MeshVertexBytes);
      for (int64_t i = 0; i < FVertexCount; ++i) FVertexArray.Add(TFPoint{});
      return;
    }
    case 10: case 20: case 30: {
      // Coordinates of the current vertex; its Z completes it. Vertices beyond the count are dropped.
      if (FIndexVertex >= FVertexCount) return;
      const int index = static_cast<int>(FIndexVertex);
      TFPoint point = FVertexArray[index];
      (code == 10 ? point.X : code == 20 ? point.Y : point.Z) = AReader.FloatValue();
      FVertexArray.SetItem(index, point);
      if (code == 30) ++FIndexVertex;
      return;
    }
    case 93: {
      const int32_t count = AReader.IntValue();
      FFaceArray.Clear();
      FCornersLeft = 0;
      FFaceCount = count > 0 ? count : 0;
      AReader.CheckCount(FFaceCount, MeshIndexBytes);
      FMode = mFaces;
      return;
    }
    case 94:
      AReader.CheckCount(AReader.IntValue(), MeshIndexBytes);
      FMode = mEdges;
      return;
    case 91:
      // The subdivision level: no class number.
      TdxfEntity::ReadGroup(AReader);
      return;
    case 90:
      // Entries of the face list up to its size; edge entries and entries beyond the size are dropped.
      // Each face is its corner count, then that many vertex indices: an index no vertex has would drop the face.
      if (FMode == mFaces && FFaceArray.Count() < FFaceCount) {
        if (FCornersLeft > 0) {
          --FCornersLeft;
          FFaceArray.Add(AReader.IntValueIn(0, static_cast<int32_t>(std::min<int64_t>(FVertexCount, INT32_MAX)) - 1, 0));
        } else {
          const int32_t corners = AReader.IntValue();
          FCornersLeft = corners < 0 ? -int64_t{corners} : corners;
          FFaceArray.Add(corners);
        }
      }
      if (FMode != mNone) return;
      break;
    default: break;
  }
  TdxfProxy::ReadGroup(AReader);
}

void TdxfMesh::Apply(TdxfReader& AReader)
{
  TdxfProxy::Apply(AReader);
  auto* proxy = EntityAs<TkvDXFProxy>(FEnt);
  if (!proxy) return;
  // The vertices read (a count the file did not fill keeps only those).
  FVertexArray.SetCount(static_cast<int>(FIndexVertex));
  MeshFacesToEntities(proxy, FVertexArray, FFaceArray);
}
