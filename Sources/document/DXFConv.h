// The drawing model (module DXFConv) in one include: the document, the entity root and storing bases, containers,
// table items, placeholders, dictionaries and the document-level routines. Each part has a header of its own
// (DXFConv<Role>.h); include the one you need where that is enough.
#pragma once

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvEntity.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvHandleMap.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvPenBases.h"
#include "document/DXFConvPlotSettings.h"
#include "document/DXFConvRoutines.h"
#include "document/DXFConvSections.h"
#include "document/DXFConvTableItems.h"
#include "document/DXFConvTypes.h"
#include "document/DXFConvView.h"
