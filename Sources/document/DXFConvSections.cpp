// The model's sections.
#include "document/DXFConvSections.h"

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDictionaries.h"

// Names the three model sections and decides by class which children each may hold, while TABLES
// and OBJECTS also tell which TConvSection values belong to them.
KV_IMPLEMENT_CLASS(TkvDXFSectionTables, TkvDXFSection)
KV_IMPLEMENT_CLASS(TkvDXFSectionObjects, TkvDXFSection)
KV_IMPLEMENT_CLASS(TkvDXFSectionBlocks, TkvDXFSection)

TkvDXFSectionTables::TkvDXFSectionTables() { SetName(u"TABLES"); }

bool TkvDXFSectionTables::ContainsSection(TConvSection ASection) const
{
  // The range test relies on the six table values standing together in TConvSection.
  return ASection >= csLTypes && ASection <= csVPorts;
}

bool TkvDXFSectionTables::MayHold(const TkvDXFEntity* AChild) const
{
  // A section is itself a TkvDXFTable, so the first cast alone would let sections nest here.
  return dynamic_cast<const TkvDXFTable*>(AChild) && !dynamic_cast<const TkvDXFSection*>(AChild) &&
         !dynamic_cast<const TkvDXFDictionary*>(AChild);
}

TkvDXFSectionObjects::TkvDXFSectionObjects() { SetName(u"OBJECTS"); }

bool TkvDXFSectionObjects::MayHold(const TkvDXFEntity* AChild) const { return TkvDXFTable::MayHold(AChild); }

bool TkvDXFSectionObjects::ContainsSection(TConvSection ASection) const
{
  return ASection >= csMLineStyles && ASection <= csTableStyles;
}

TkvDXFSectionBlocks::TkvDXFSectionBlocks() { SetName(u"BLOCKS"); }

bool TkvDXFSectionBlocks::MayHold(const TkvDXFEntity* AChild) const
{
  return dynamic_cast<const TkvDXFBlock*>(AChild) != nullptr;
}
