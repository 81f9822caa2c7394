/*
 * Keeps one process-wide ScreenMetrics, copied in and out whole under a mutex, so no reader sees
 * mixed fields.
 */
#include "platform/gfx/Screen.h"

#include <mutex>

namespace gfx {

namespace {
std::mutex ScreenLock;
ScreenMetrics TheScreen;
}  // namespace

ScreenMetrics Screen() {
  std::lock_guard<std::mutex> lock(ScreenLock);
  return TheScreen;
}

void SetScreen(const ScreenMetrics& m) {
  std::lock_guard<std::mutex> lock(ScreenLock);
  TheScreen = m;
}

}  // namespace gfx
