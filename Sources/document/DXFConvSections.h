// The three sections that hold the model: TABLES (the symbol tables), OBJECTS (the named-object dictionaries) and
// BLOCKS (every block definition, layout blocks included). The document makes them at its creation and keeps them
// in its root container SECTIONS.
#pragma once

#include "document/DXFConvGroups.h"

// "TABLES": holds LTYPE, LAYER, STYLE, DIMSTYLE, BLOCK_RECORD and VPORT.
class TkvDXFSectionTables : public TkvDXFSection {
public:
  KV_DECLARE_CLASS()

  TkvDXFSectionTables();

  // True for the six tables, csLTypes up to csVPorts.
  bool ContainsSection(TConvSection ASection) const override;
};

// "OBJECTS": holds the dictionaries (MLINESTYLES, IMAGEDEFS, LAYOUTS, TABLESTYLES...) and the other objects.
class TkvDXFSectionObjects : public TkvDXFSection {
public:
  KV_DECLARE_CLASS()

  TkvDXFSectionObjects();

  // True for csMLineStyles up to csTableStyles.
  bool ContainsSection(TConvSection ASection) const override;
};

// "BLOCKS": holds the blocks.
class TkvDXFSectionBlocks : public TkvDXFSection {
public:
  KV_DECLARE_CLASS()

  TkvDXFSectionBlocks();
};
