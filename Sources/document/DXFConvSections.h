// The three sections that hold the model: TABLES (the symbol tables), OBJECTS (the named-object dictionaries) and
// BLOCKS (every block definition, layout blocks included). The document makes them at its creation and keeps them
// in its root container SECTIONS.
#pragma once

#include "document/DXFConvGroups.h"
#include "document/DXFConvXMLValues.h"

// "TABLES": holds LTYPE, LAYER, STYLE, DIMSTYLE, BLOCK_RECORD and VPORT.
class TkvDXFSectionTables : public TkvDXFSection {
public:
  KV_DECLARE_CLASS()

  TkvDXFSectionTables();

  // True for the six tables, csLTypes up to csVPorts.
  bool ContainsSection(TConvSection ASection) const override;
  // A table (no section, no dictionary).
  bool MayHold(const TkvDXFEntity* AChild) const override;
};

// "OBJECTS": holds the dictionaries (MLINESTYLES, IMAGEDEFS, LAYOUTS, TABLESTYLES...) and the other objects.
class TkvDXFSectionObjects : public TkvDXFSection {
public:
  KV_DECLARE_CLASS()

  TkvDXFSectionObjects();

  // True for csMLineStyles up to csTableStyles.
  bool ContainsSection(TConvSection ASection) const override;
  // What a table holds: dictionaries and the other objects.
  bool MayHold(const TkvDXFEntity* AChild) const override;
};

// "BLOCKS": holds the blocks.
class TkvDXFSectionBlocks : public TkvDXFSection {
public:
  KV_DECLARE_CLASS()

  TkvDXFSectionBlocks();
  // A block.
  bool MayHold(const TkvDXFEntity* AChild) const override;
};

// ---------------------------------------------------------------------------------------------------------------
// The sections of the XML form only: HEADER (the header record as attributes) and ENTITIES (model space). The
// document makes them when it is written to or read from XML.

class TkvDXFEntitySample;

// A section bound to a document, without a name index (children are found by a linear search).
class TkvDXFSectionForXMLExport : public TkvDXFSection {
public:
  KV_DECLARE_CLASS()

  // The section bound to AConverter.
  static TObjectPtr<TkvDXFSectionForXMLExport> CreateByConverter(TClass AClass, TkvDXFConverter* AConverter);
  int AddToNameIndex(TkvDXFEntity* AEntity) override;
  int RemoveFromNameIndex(TkvDXFEntity* AEntity) override;
  TkvDXFEntity* FindEntByName(const UnicodeString& AName) const override;
  // Only binds the section to the document again.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // The binding step of CreateByConverter (the name of the section, the parts bound to the document).
  virtual void InitByConverter(TkvDXFConverter* AConverter);
  // Nothing: the section writes and reads what it stands for, not children of its own.
  bool MayHold(const TkvDXFEntity* AChild) const override;
};

// "HEADER": the document's header record written as attributes and read back value by value; a refused value stops
// the read. The current dimension style is changed through a properties sample bound to the document.
class TkvDXFSectionHeader : public TkvDXFSectionForXMLExport {
public:
  KV_DECLARE_CLASS()

  TkvDXFSectionHeader();
  ~TkvDXFSectionHeader() override;
  void InitByConverter(TkvDXFConverter* AConverter) override;
  void SetConverter(TkvDXFConverter* AConverter) override;
  void FreeOwnedParts() override;
  // The document's header record; without a document DefaultHeadVars when AGetDefault, else nil.
  const TkvHeadVarStruct* GetPHeadVarStruct(bool AGetDefault) const;
  TkvDXFEntitySample* Access() const { return FAccess.get(); }
  KV_DECLARE_XML_PROPERTIES()

private:
  TObjectPtr<TkvDXFEntitySample> FAccess;
};

// "ENTITIES": model space (the document's csEntities block) written into the section's element and read back.
class TkvDXFSectionEntities : public TkvDXFSectionForXMLExport {
public:
  KV_DECLARE_CLASS()

  TkvDXFSectionEntities();
  TkvNode* ToXML(TkvNode* AParrentNode, TkvXMLModes AMode) override;
  // 1 without a document or unless the element has exactly one child; otherwise model space reads that child.
  int FromXML(TkvNodeSample* ANode, IkvResultNode* AResult) override;
};

// The dimension variables of a record as attributes ("DimAlt" .. "DimTxt").
void DimStyleToXML(TkvNode* ANode, const TkvDimStyle& ADimStyle, TkvXMLModes AMode);
// One dimension attribute into the record: -1 when the attribute is not one, 0 taken, 1 refused (the record keeps
// its value).
int DimStyleFromXML(uint8_t AId, const TkvNodeSample* ANode, TkvDimStyle& ADimStyle);
