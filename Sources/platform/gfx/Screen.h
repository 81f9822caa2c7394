// The screen the library would measure against. There is no screen to ask here: its size is a setting, read by
// the routines that want the screen's device capabilities. Safe to read and set from any thread.
#pragma once

namespace gfx {

struct ScreenMetrics {
  int width = 1920;   // pixels (HORZRES)
  int height = 1080;  // pixels (VERTRES)
  double mmPerPixel = 25.4 / 96;  // HORZSIZE / HORZRES and VERTSIZE / VERTRES
};

ScreenMetrics Screen();
void SetScreen(const ScreenMetrics& m);

}  // namespace gfx
