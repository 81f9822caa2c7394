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

// The logical resolution of the screen in pixels per inch: fixed, as a headless system has no display to ask.
constexpr int kScreenPixelsPerInch = 96;

// Indexes of the screen's device capabilities (GetDeviceCaps), as drawing code passes them.
constexpr int HORZSIZE = 4;     // width in millimetres
constexpr int VERTSIZE = 6;     // height in millimetres
constexpr int HORZRES = 8;      // width in pixels
constexpr int VERTRES = 10;     // height in pixels
constexpr int BITSPIXEL = 12;   // bits per pixel
constexpr int PLANES = 14;      // colour planes
constexpr int NUMCOLORS = 24;   // entries of the colour table; -1 above 8 bits per pixel
constexpr int LOGPIXELSX = 88;  // pixels per logical inch across
constexpr int LOGPIXELSY = 90;  // pixels per logical inch down

}  // namespace gfx
