// The XML form of the entity root and of the storing bases: the attributes every object writes and reads, the
// children written into "SubEntities" and read back into the model, and the change records of a read.
#include <unordered_set>
#include <vector>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvEntity.h"
#include "document/DXFConvLayers.h"
#include "foundation/kvFunctionColors.h"

// ---------------------------------------------------------------------------------------------------------------
// The entity root.

int TkvDXFEntity::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvListObject::WriteXMLProperties(ANode, AMode);
  const bool defaults = XMLWritesDefaults(AMode);
  if (defaults || GetLineWeight() != -1) XMLWriteDouble(ANode, u"LineWeight", GetLineWeight(), AMode);
  if (GetHandle() != 0 || XMLHelpMode(AMode)) XMLWriteHandle(ANode, u"Handle", GetHandle(), AMode);
  if (defaults || GetFlags() != 0) XMLWriteInt(ANode, u"Flags", GetFlags(), AMode);
  if (XMLHelpMode(AMode)) {
    XMLAddAttribute(ANode, u"LineType");
  } else if (const TkvDXFEntity* lineType = GetLineType()) {
    const UnicodeString name = lineType->GetName();
    if (defaults || name != u"BYLAYER") XMLWriteStr(ANode, u"LineType", name, AMode);
  }
  return 0;
}

int TkvDXFEntity::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                  bool AIsChild)
{
  const int inherited = TkvListObject::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  TkvDXFConverter* converter = GetConverter();
  switch (AId.Id) {
    case 1: {  // LineWeight
      double weight = XMLReadDouble(ANode);
      if (weight < 0 && weight != -1 && weight != -2 && weight != -3) {
        AddXMLError(XMLErrorNode(AResult), AIsChild ? 1 : 0, 1, ANode);
        return 1;
      }
      if (weight >= 0) weight = LineWeightMMToCode(weight) / 100.0;
      SetLineWeight(weight);
      return 0;
    }
    case 2: SetFlags(XMLReadInt(ANode)); return 0;
    case 5:
      if (converter) SetLineType(converter->LTypeFromXMLValue(ANode->ValueAsStr()));
      return 0;
    case 7: {
      uint64_t handle = 0;
      if (XMLTryReadHandle(ANode, handle)) {
        SetHandle(handle);
        // Reserved at once: no object made later in the read takes it.
        if (converter && handle > converter->GetMaxHandle()) converter->SetMaxHandle(handle);
      } else {
        XMLReportValueError(AResult, ANode);
      }
      return 0;
    }
    case 160:  // HandleSave
      if (converter) converter->SaveHandleFromXML(ANode->ValueAsStr(), this, AResult, ANode);
      return 0;
    default: return -1;
  }
}

namespace {

// A change record ("Updated", "Created") of an object with a handle under the collector's change node.
void AddChangeRecord(IkvResultNode* AResult, std::u16string_view AKind, const TkvDXFEntity* AObject,
                     const TkvNodeSample* ASource)
{
  TkvNode* changes = XMLUpdateNode(AResult);
  if (!changes || !AObject || AObject->GetHandle() == 0) return;
  TkvNode* record = changes->AddChildNV(AKind, UnicodeString());
  record->AddAttribNV(u"Handle", UnicodeString())->GetValueData()->SetValueAsHandle(AObject->GetHandle());
  if (ASource->HasPosition())
    record->AddAttribNV(u"Position", UnicodeString())
        ->GetValueData()
        ->SetValueAsFPoint({double(ASource->Position().X), double(ASource->Position().Y), 0});
}

// Whether AObject, followed down through its children, comes back to itself or reaches AContainer or an owner of
// AContainer: a new child that holds itself or what holds it. The walk keeps its own stack and visits each object
// once.
bool HoldsItselfOrItsContainer(const TkvDXFEntity* AObject, const TkvDXFEntity* AContainer)
{
  std::unordered_set<const TkvDXFEntity*> forbidden{AObject};
  for (const TkvDXFEntity* owner = AContainer; owner && forbidden.insert(owner).second; owner = owner->GetOwner()) {
  }
  std::unordered_set<const TkvDXFEntity*> seen;
  std::vector<const TkvDXFEntity*> stack{AObject};
  while (!stack.empty()) {
    const TkvDXFEntity* object = stack.back();
    stack.pop_back();
    for (int i = 0; i < object->GetCount(); ++i) {
      const TkvDXFEntity* child = object->GetEntity(i);
      if (!child) continue;
      if (forbidden.count(child) != 0) return true;
      if (seen.insert(child).second) stack.push_back(child);
    }
  }
  return false;
}

}  // namespace

int TkvDXFEntity::ReadXMLSubNodes(TkvNodeSample* ANode, IkvResultNode* AResult)
{
  TkvListObject::ReadXMLSubNodes(ANode, AResult);
  TkvDXFConverter* converter = GetConverter();
  for (int i = 0; i < ANode->GetChildNodesCount(); ++i) {
    TkvNodeSample* element = ANode->GetChildNode(i);
    if (!element || element->GetNodeType() != ntElement) continue;

    // The child with the element's handle; a named object that this document holds under another handle is found
    // by its name (a table never gets two entries of one name).
    TkvDXFEntity* target = nullptr;
    if (const TkvNodeSample* handleNode = element->GetAttributeByName(u"Handle")) {
      uint64_t handle = 0;
      if (!XMLTryReadHandle(handleNode, handle)) XMLReportValueError(AResult, handleNode);
      else if (handle != 0) target = FindEntByHandle(handle, false, false);
    }
    if (!target)
      if (const TkvNodeSample* nameNode = element->GetAttributeByName(u"Name")) {
        const UnicodeString name = nameNode->ValueAsStr();
        if (!name.empty()) target = FindEntByName(name);
      }

    if (target) {
      target->SetConverter(converter);
      if (auto* block = EntityAs<TkvDXFBlock>(target)) block->SetIsLoaded(false);
      target->FromXML(element, AResult);
      AddChangeRecord(AResult, u"Updated", target, element);
      continue;
    }

    TObjectPtr<TkvDXFEntity> created =
        CreateInstance<TkvDXFEntity>(GlobalkvTypes().GetClassByName(element->GetName()));
    if (!created) {
      AddXMLError(XMLErrorNode(AResult), 1, 0, element);
      continue;
    }
    TkvDXFEntity* entity = created.get();
    // Only what may stand here: a section among the entities of a block, or a layout showing the block that holds
    // it, would make the model hold itself.
    if (!MayHold(entity)) {
      AddXMLError(XMLErrorNode(AResult), 1, 0, element);
      return 1;
    }
    entity->SetConverter(converter);
    if (converter) entity->SetLayer(converter->LayerByName(converter->HeadVarStruct().CLayer));
    if (AddEntity(entity) < 0) {
      AddXMLError(XMLErrorNode(AResult), 1, 0, element);
      continue;  // refused: freed here
    }
    created.release();  // the container owns it now
    if (entity->FromXML(element, AResult) != 0) {
      // A child that failed to read leaves the model again; nothing else holds it.
      RemoveEntity(entity);
      FreeObject(entity);
    } else if (HoldsItselfOrItsContainer(entity, this)) {
      RemoveEntity(entity);
      FreeObject(entity);
      AddXMLError(XMLErrorNode(AResult), 1, 0, element);
      return 1;
    } else {
      AddChangeRecord(AResult, u"Created", entity, element);
    }
  }
  return 0;
}

void TkvDXFEntity::FinishFromXML()
{
  TkvListObject::FinishFromXML();
  if (TkvDXFConverter* converter = GetConverter()) LoadedByConverter(converter);
}

TkvNode* TkvDXFEntity::ToXML(TkvNode* AParrentNode, TkvXMLModes AMode)
{
  TkvNode* node = TkvListObject::ToXML(AParrentNode, AMode);
  if (node) WriteXMLSubEntities(node, AMode);
  return node;
}

namespace {

// The levels of objects whose children are being written on this thread.
thread_local int tlXMLWriteDepth = 0;

}  // namespace

void TkvDXFEntity::WriteXMLSubEntities(TkvNode* ANode, TkvXMLModes AMode)
{
  if (!ANode || !AMode.Contains(xmAddSubEntities) || GetCount() == 0) return;
  // A level of objects takes up to two levels of elements (the object's and "SubEntities"), and the reader takes no
  // deeper nesting than its bound: a model nested deeper (a chain of containers from a file) has no readable XML
  // form, and its writing stops with an error instead of recursing without bound.
  if (tlXMLWriteDepth >= TkvParser::MaxNestingDepth / 2)
    throw plat::EWriteError(u"The model is nested too deeply for its XML form");
  struct TDepth {
    TDepth() { ++tlXMLWriteDepth; }
    ~TDepth() { --tlXMLWriteDepth; }
  } depth;
  TkvNode* target = AMode.Contains(xmNoSubEntitiesNode) ? ANode : ANode->AddChildNV(u"SubEntities", UnicodeString());
  TkvXMLModes childMode = AMode;
  if (AMode.Contains(xmOnlyChildNodes)) childMode.Exclude(xmAddSubEntities);
  for (int i = 0; i < GetCount(); ++i)
    if (TkvDXFEntity* child = GetEntity(i)) child->ToXML(target, childMode);
}

// ---------------------------------------------------------------------------------------------------------------
// Storing bases.

void XMLWriteLayer(TkvNode* ANode, const TkvDXFEntity* ALayer, TkvXMLModes AMode)
{
  if (XMLHelpMode(AMode)) {
    XMLAddAttribute(ANode, u"Layer");
  } else if (ALayer) {
    const UnicodeString name = ALayer->GetName();
    if (XMLWritesDefaults(AMode) || name != u"0") XMLWriteStr(ANode, u"Layer", name, AMode);
  }
}

int TkvDXFObjectEntity::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFEntity::WriteXMLProperties(ANode, AMode);
  XMLWriteLayer(ANode, GetLayer(), AMode);
  return 0;
}

int TkvDXFObjectEntity::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                        bool AIsChild)
{
  const int inherited = TkvDXFEntity::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1 || AId.Id != 4) return inherited;
  if (TkvDXFConverter* converter = GetConverter()) {
    TkvDXFEntity* layer = converter->LayerFromXMLValue(ANode->ValueAsStr());
    if (layer) SetLayer(layer);
    else AddXMLError(XMLErrorNode(AResult), AIsChild ? 1 : 0, 4, ANode);
  }
  return 0;
}

int TkvDXFObjectEntityColor::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFObjectEntity::WriteXMLProperties(ANode, AMode);
  if (XMLWritesDefaults(AMode) || !(FColor.Active == acIndexColor && FColor.Color == 256))
    XMLWriteColorCAD(ANode, u"Color", FColor, AMode);
  return 0;
}

int TkvDXFObjectEntityColor::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode,
                                             IkvResultNode* AResult, bool AIsChild)
{
  const int inherited = TkvDXFObjectEntity::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1 || AId.Id != 9) return inherited;
  SetColorCAD(XMLReadColorCAD(ANode));
  return 0;
}
