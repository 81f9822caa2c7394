/*
 * Ties each entry list to the shared library its functions are loaded from.
 */
#include "platform/gfx/CairoRuntime.h"

namespace gfx {

QV_RUNTIME_LOADER(TCairoApi, QV_CAIRO_ENTRIES, Cairo, "libcairo.so.2", "Cairo")
QV_RUNTIME_LOADER(TPixmanApi, QV_PIXMAN_ENTRIES, Pixman, "libpixman-1.so.0", "pixman")

}  // namespace gfx
