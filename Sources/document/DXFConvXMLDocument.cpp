// The XML form of the document: its element and sections, the HEADER section (the header record as attributes, each
// value checked when read) and the ENTITIES section (model space), the dimension variables as attributes, and the
// document's side of the extended handle table.
#include <cmath>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvEntitySample.h"
#include "document/DXFConvExtended.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvSections.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvTextStyles.h"

// ---------------------------------------------------------------------------------------------------------------
// The document.

TkvConverterExtented* TkvDXFConverter::ConvExtended()
{
  // The helper is made on first use and then kept, so keys saved by SaveHandleFromXML and keys
  // looked up by RestoreHandleFromKey meet in the same object.
  if (!FConvExtended) FConvExtended = std::make_unique<TkvConverterExtented>(this);
  return FConvExtended.get();
}

TkvDXFSectionHeader* TkvDXFConverter::HeaderSection()
{
  if (!FHeaderSection) {
    auto section = TkvDXFSectionForXMLExport::CreateByConverter(TkvDXFSectionHeader::StaticClass(), this);
    // The factory returns its owner under a more general type, so ownership is released and taken
    // up again under the concrete one. The cast is unchecked: the class passed to the factory and
    // the cast type must stay the same.
    FHeaderSection.reset(static_cast<TkvDXFSectionHeader*>(section.release()));
  }
  return FHeaderSection.get();
}

TkvDXFSectionEntities* TkvDXFConverter::EntitiesSection()
{
  if (!FEntitiesSection) {
    auto section = TkvDXFSectionForXMLExport::CreateByConverter(TkvDXFSectionEntities::StaticClass(), this);
    FEntitiesSection.reset(static_cast<TkvDXFSectionEntities*>(section.release()));
  }
  return FEntitiesSection.get();
}

// The header and entities sections are created on demand, so they are in the list even for an
// empty document; tables, blocks and objects appear only if the document has them. ToXML writes in
// this order, and the readers below match names and handles against this list. The pointers are
// borrowed.
void TkvDXFConverter::GetSubEntities(std::vector<TkvDXFEntity*>& AList)
{
  AList.push_back(HeaderSection());
  if (TkvDXFEntity* tables = GetSection(csTables)) AList.push_back(tables);
  if (TkvDXFEntity* blocks = GetSection(csBlocks)) AList.push_back(blocks);
  AList.push_back(EntitiesSection());
  if (TkvDXFEntity* objects = GetSection(csObjects)) AList.push_back(objects);
}

TkvNode* TkvDXFConverter::ToXML(TkvNode* AParrentNode, TkvXMLModes AMode)
{
  TkvNode* node = TkvListObject::ToXML(AParrentNode, AMode);
  if (!node) return nullptr;
  std::vector<TkvDXFEntity*> sections;
  GetSubEntities(sections);
  for (TkvDXFEntity* section : sections) {
    const UnicodeString name = section->GetName();
    // Sections outside this list are skipped. ENTITIES also needs xmAddSectionEntities in the
    // mode, so without that flag the document element has no model space section.
    const bool written = SameText(name, u"HEADER") || SameText(name, u"TABLES") || SameText(name, u"BLOCKS") ||
                         SameText(name, u"OBJECTS") ||
                         (SameText(name, u"ENTITIES") && AMode.Contains(xmAddSectionEntities));
    if (written) section->ToXML(node, AMode);
  }
  return node;
}

int TkvDXFConverter::FromXML(TkvNodeSample* ANode, IkvResultNode* AResult)
{
  if (!ANode) return 0;
  auto* element = dynamic_cast<TkvNode*>(ANode);
  if (!element) return TkvListObject::FromXML(ANode, AResult);
  if (SameText(ANode->GetName(), GetXMLNodeName())) {
    // The header names layers, styles and line types that the tables define: it is read after them.
    std::vector<TkvNodeSample*> headers;
    // Headers are gathered first and moved afterwards, because moving a child inside this loop
    // would shift the indices it walks. HEADER, TABLES, BLOCKS becomes TABLES, BLOCKS, HEADER.
    for (int i = 0; i < element->GetChildNodesCount(); ++i)
      if (const TkvNodeSample* name = element->GetChildNode(i)->GetAttributeByName(u"Name"))
        if (SameText(name->ValueAsStr(), u"HEADER")) headers.push_back(element->GetChildNode(i));
    for (TkvNodeSample* header : headers) {
      element->RemoveChild(header);
      element->AddChild(header);
    }
    return TkvListObject::FromXML(ANode, AResult);
  }

  // Another element: its children are gathered into a document element made under it. Children that name a section
  // go there as they are; every other child goes into model space through an ENTITIES element.
  std::vector<TkvDXFEntity*> sections;
  GetSubEntities(sections);
  std::vector<TkvNodeSample*> children;
  // The children are listed before the wrapper is added and before any of them moves, so the loop
  // below does not depend on the changing child list.
  for (int i = 0; i < element->GetChildNodesCount(); ++i) children.push_back(element->GetChildNode(i));

  TkvNode* wrapper = element->AddChildNV(GetXMLNodeName(), UnicodeString());
  auto entitiesNode = TObjectPtr<TkvNode>(new TkvNode());
  entitiesNode->SetFullName(EntitiesSection()->GetXMLNodeName());
  // ReadXMLProperty picks the target section by this attribute; an element with neither Name nor
  // Handle ends there in the section error.
  entitiesNode->AddAttribNV(u"Name", u"ENTITIES");
  TkvDXFEntity* modelSpace = GetSection(csEntities);
  TkvNode* blockNode = entitiesNode->AddChildNV(
      modelSpace ? modelSpace->GetXMLNodeName() : UnicodeString(TkvDXFBlock::GetXMLName(TkvDXFBlock::StaticClass())),
      UnicodeString());
  // The element carries the handle of the existing model space block. A zero handle means there is
  // none to write, so the attribute is left out.
  if (modelSpace && modelSpace->GetHandle() != 0)
    blockNode->AddAttribNV(u"Handle", UnicodeString())->GetValueData()->SetValueAsHandle(modelSpace->GetHandle());
  TkvNode* subEntities = blockNode->AddChildNV(u"SubEntities", UnicodeString());
  for (TkvNodeSample* child : children) {
    if (!child || child == wrapper) continue;
    bool isSection = false;
    // The comparison ignores case. A child named "Tables" goes to the wrapper if the document has
    // that section; a child with no Name, or with a name no section bears, is treated as an
    // entity.
    if (const TkvNodeSample* name = child->GetAttributeByName(u"Name"))
      for (const TkvDXFEntity* section : sections)
        if (SameText(section->GetName(), name->ValueAsStr())) isSection = true;
    if (isSection) wrapper->AddChild(child);
    else subEntities->AddChild(child);
  }
  // Added last, so that the entities stand behind the section elements moved into the wrapper,
  // whose layers and blocks they may name.
  wrapper->AddChild(std::move(entitiesNode));
  return TkvListObject::FromXML(wrapper, AResult);
}

int TkvDXFConverter::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                     bool AIsChild)
{
  const int inherited = TkvListObject::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  // A result of -1 means the base class did not take the item; any other result is final. Past
  // this line there are just child elements of registered classes, which must be sections here.
  if (inherited != -1 || AId.Id != XMLIdRegisteredClass || !AIsChild) return inherited;
  std::vector<TkvDXFEntity*> sections;
  GetSubEntities(sections);
  TkvDXFEntity* target = nullptr;
  // Name takes precedence: Handle is looked at only if there is no Name attribute, not when the
  // name fails to match.
  if (const TkvNodeSample* name = ANode->GetAttributeByName(u"Name")) {
    for (TkvDXFEntity* section : sections)
      if (SameText(section->GetName(), name->ValueAsStr())) target = section;
  } else if (const TkvNodeSample* handleNode = ANode->GetAttributeByName(u"Handle")) {
    const uint64_t handle = RestoreHandleFromKey(handleNode->ValueAsStr(), AResult, handleNode);
    for (TkvDXFEntity* section : sections)
      if (handle != 0 && section->GetHandle() == handle) target = section;
  }
  // An element that matches no section is not merely reported: the exception leaves the read.
  if (!target) throw EkvXMLSection(u"Error section!");
  // Set before the read, because properties such as an insert's BlockName are looked up through
  // the entity's converter and are passed over without one.
  target->SetConverter(this);
  return target->FromXML(ANode, AResult);
}

void TkvDXFConverter::SaveHandleFromXML(const UnicodeString& AKey, TkvDXFEntity* AObject, IkvResultNode* AResult,
                                        const TkvNodeSample* ASource)
{
  if (!ConvExtended()->SaveHandle(AKey, AObject)) XMLReportValueError(AResult, ASource);
}

uint64_t TkvDXFConverter::RestoreHandleFromKey(const UnicodeString& AKey, IkvResultNode* AResult,
                                               const TkvNodeSample* ASource)
{
  // A malformed key is reported against its node, but the call still returns normally; callers
  // treat a result of 0 as no handle.
  bool malformed = false;
  const uint64_t handle = ConvExtended()->RestoreHandle(AKey, &malformed);
  if (malformed) XMLReportValueError(AResult, ASource);
  return handle;
}

namespace {
// The handle of a "$" value; 0 when the rest is not a handle.
uint64_t DollarHandle(const UnicodeString& AValue)
{
  // The conversion error is turned into 0, which ChildByHandle answers with null, so a bad "$"
  // value ends as "not found" instead of an exception.
  try {
    return HandleOfXMLText(AValue);
  } catch (const EConvertError&) {
    return 0;
  }
}

TkvDXFEntity* ChildByHandle(const TkvDXFEntity* AContainer, uint64_t AHandle)
{
  if (!AContainer || AHandle == 0) return nullptr;
  const int index = AContainer->IndexOfHandle(AHandle);
  return index >= 0 ? AContainer->GetEntity(index) : nullptr;
}
}  // namespace

TkvDXFEntity* TkvDXFConverter::LayerFromXMLValue(const UnicodeString& AValue)
{
  // A "$" value is looked up by handle alone. If that fails the result is null, with no second try
  // by name.
  if (IsDollarName(AValue)) return ChildByHandle(GetSection(csLayers), DollarHandle(AValue));
  return LayerByName(AValue);
}

TkvDXFEntity* TkvDXFConverter::LTypeFromXMLValue(const UnicodeString& AValue)
{
  if (IsDollarName(AValue)) {
    // Unlike a layer, a line type whose handle is not found falls back to CONTINUOUS. The fallback
    // covers "$" values; a plain name gets whatever LTypeByName returns.
    if (TkvDXFEntity* lineType = ChildByHandle(GetSection(csLTypes), DollarHandle(AValue))) return lineType;
    return LTypeByName(u"CONTINUOUS");
  }
  return LTypeByName(AValue);
}
