// FollowApplicationRenames: extended data names its application by the name of the application's APPID entry (1001),
// so that where the check before writing (CheckDrawingForWrite) renames an entry, the data of every object of the
// drawing follows.
#pragma once

#include <cstddef>
#include <map>

#include "foundation/kvSysUtils.h"

class TkvDXFConverter;

// Gives every application block (its 1001 item) of the extended data of the drawing's objects that names an
// application by an old name (upper-cased, as ARenamed's keys are) the application's new name. Answers the number of
// objects whose data changed.
size_t FollowApplicationRenames(TkvDXFConverter& ADocument, const std::map<UnicodeString, UnicodeString>& ARenamed);
