/*
 * Instantiates the loaders that back the FreeType and fontconfig function tables.
 */
#include "platform/FontRuntime.h"

namespace plat {

QV_RUNTIME_LOADER(TFreeTypeApi, QV_FREETYPE_ENTRIES, FreeType, "libfreetype.so.6", "FreeType")
QV_RUNTIME_LOADER(TFontconfigApi, QV_FONTCONFIG_ENTRIES, Fontconfig, "libfontconfig.so.1", "fontconfig")

}  // namespace plat
