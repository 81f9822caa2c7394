// The FreeType and fontconfig runtimes the font layer reads and finds fonts with, loaded when a font is first needed
// (see platform/RuntimeLibrary.h): plat::FreeType().Load_Glyph(...) calls FT_Load_Glyph, plat::Fontconfig().
// PatternCreate() calls FcPatternCreate. A missing library raises plat::ERuntimeLibrary.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_BBOX_H
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "platform/RuntimeLibrary.h"

#define QV_FREETYPE_ENTRIES(X) \
  X(FT_, Done_Face) X(FT_, Done_FreeType) X(FT_, Get_Char_Index) X(FT_, Get_Sfnt_Table) X(FT_, Init_FreeType) \
  X(FT_, Load_Glyph) X(FT_, New_Face) X(FT_, Outline_Decompose) X(FT_, Outline_Embolden) \
  X(FT_, Outline_Get_BBox)

#define QV_FONTCONFIG_ENTRIES(X) \
  X(Fc, CharSetHasChar) X(Fc, ConfigGetCurrent) X(Fc, ConfigGetFontDirs) X(Fc, ConfigSubstitute) \
  X(Fc, DefaultSubstitute) X(Fc, FontList) X(Fc, FontMatch) X(Fc, FontSetDestroy) X(Fc, FontSort) \
  X(Fc, ObjectSetBuild) X(Fc, ObjectSetDestroy) X(Fc, PatternAddBool) X(Fc, PatternAddInteger) \
  X(Fc, PatternAddString) X(Fc, PatternCreate) X(Fc, PatternDestroy) X(Fc, PatternGetBool) \
  X(Fc, PatternGetCharSet) X(Fc, PatternGetDouble) X(Fc, PatternGetInteger) X(Fc, PatternGetString) \
  X(Fc, StrListDone) X(Fc, StrListNext) X(Fc, WeightToOpenTypeDouble)

namespace plat {

QV_RUNTIME_TABLE(TFreeTypeApi, QV_FREETYPE_ENTRIES, FreeType)
QV_RUNTIME_TABLE(TFontconfigApi, QV_FONTCONFIG_ENTRIES, Fontconfig)

}  // namespace plat
