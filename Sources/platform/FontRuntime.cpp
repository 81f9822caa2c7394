#include "platform/FontRuntime.h"

namespace plat {

const TFreeTypeApi& LoadFreeType()
{
  static const TFreeTypeApi api = LoadRuntimeApi<TFreeTypeApi>("libfreetype.so.6", "FreeType",
                                                               QV_RUNTIME_BINDER(TFreeTypeApi, QV_FREETYPE_ENTRIES));
  return api;
}

const TFontconfigApi& LoadFontconfig()
{
  static const TFontconfigApi api = LoadRuntimeApi<TFontconfigApi>(
      "libfontconfig.so.1", "fontconfig", QV_RUNTIME_BINDER(TFontconfigApi, QV_FONTCONFIG_ENTRIES));
  return api;
}

}  // namespace plat
