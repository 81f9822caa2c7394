#include "platform/gfx/CairoRuntime.h"

namespace gfx {

const TCairoApi& LoadCairo()
{
  static const TCairoApi api =
      plat::LoadRuntimeApi<TCairoApi>("libcairo.so.2", "Cairo", QV_RUNTIME_BINDER(TCairoApi, QV_CAIRO_ENTRIES));
  return api;
}

const TPixmanApi& LoadPixman()
{
  static const TPixmanApi api =
      plat::LoadRuntimeApi<TPixmanApi>("libpixman-1.so.0", "pixman", QV_RUNTIME_BINDER(TPixmanApi, QV_PIXMAN_ENTRIES));
  return api;
}

}  // namespace gfx
