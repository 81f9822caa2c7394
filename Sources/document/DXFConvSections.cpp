// The model's sections.
#include "document/DXFConvSections.h"

KV_IMPLEMENT_CLASS(TkvDXFSectionTables, TkvDXFSection)
KV_IMPLEMENT_CLASS(TkvDXFSectionObjects, TkvDXFSection)
KV_IMPLEMENT_CLASS(TkvDXFSectionBlocks, TkvDXFSection)

TkvDXFSectionTables::TkvDXFSectionTables() { SetName(u"TABLES"); }

bool TkvDXFSectionTables::ContainsSection(TConvSection ASection) const
{
  return ASection >= csLTypes && ASection <= csVPorts;
}

TkvDXFSectionObjects::TkvDXFSectionObjects() { SetName(u"OBJECTS"); }

bool TkvDXFSectionObjects::ContainsSection(TConvSection ASection) const
{
  return ASection >= csMLineStyles && ASection <= csTableStyles;
}

TkvDXFSectionBlocks::TkvDXFSectionBlocks() { SetName(u"BLOCKS"); }
