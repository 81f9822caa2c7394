// Libraries loaded by name on first use: a table of entry points typed by the library's header, filled from the
// runtime; a missing library or entry point is an error that names it; the drawing libraries are not mapped until
// something draws.
#include "platform/RuntimeLibrary.h"

#include <cmath>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"

using namespace plat;

namespace {

#define QV_TEST_MATH_ENTRIES(X) X(, cos) X(, hypot)

struct TMathApi {
  QV_TEST_MATH_ENTRIES(QV_RUNTIME_ENTRY)
};

bool RtMapped(const char* AName)
{
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(AName) != std::string::npos) return true;
  return false;
}

// Taken before main: what the process mapped at start.
const bool kCairoMappedAtStart = RtMapped("/libcairo");

}  // namespace

TEST(RuntimeLibrary, ATableIsFilledFromTheLibrary)
{
  const TMathApi math = LoadRuntimeApi<TMathApi>("libm.so.6", "libm", QV_RUNTIME_BINDER(TMathApi, QV_TEST_MATH_ENTRIES));
  ASSERT_NE(math.cos, nullptr);
  EXPECT_DOUBLE_EQ(math.cos(0.0), 1.0);
  EXPECT_DOUBLE_EQ(math.hypot(3.0, 4.0), 5.0);
}

TEST(RuntimeLibrary, AMissingLibraryOrEntryPointIsAnErrorNamingIt)
{
  try {
    LoadRuntimeApi<TMathApi>("libquorvex-absent.so.1", "Absent", QV_RUNTIME_BINDER(TMathApi, QV_TEST_MATH_ENTRIES));
    ADD_FAILURE() << "no error";
  } catch (const ERuntimeLibrary& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("the Absent runtime (libquorvex-absent.so.1) could not be loaded"), std::string::npos) << what;
  }
  std::string error;
  void* library = OpenRuntimeLibrary("libm.so.6", "libm", error);
  ASSERT_NE(library, nullptr) << error;
  EXPECT_EQ(RuntimeEntry(library, "libm", "quorvex_absent_entry", error), nullptr);
  EXPECT_EQ(error, "libm has no entry point quorvex_absent_entry");
  CloseRuntimeLibrary(library);
}

TEST(RuntimeLibrary, CairoIsLoadedByTheFirstBitmapNotAtStart)
{
  EXPECT_FALSE(kCairoMappedAtStart);
  const gfx::Bitmap bitmap(4, 3);
  EXPECT_EQ(bitmap.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_TRUE(RtMapped("/libcairo"));
}
