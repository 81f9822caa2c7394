// The leak checks of the sanitized test runs: the address sanitizer's __tls_get_addr interceptor is off in every test
// executable and tool (tests/support/SanitizerOptions.cpp and the tests' ASAN_OPTIONS), and a block really lost is
// still reported.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/DrawingCompare.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEX_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEX_LEAK_CHECKED 1
#endif
#endif

#if defined(QUORVEX_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace leakcheck_test {

#if defined(QUORVEX_LEAK_CHECKED)

// The value the sanitizer's flag list ("help=1") gives the flag, in a run of this executable with ASAN_OPTIONS set to
// AOptions; "?" when the list does not show it.
std::string FlagInARun(const std::string& AOptions, const std::string& AFlag)
{
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  int status = -1;
  const std::string output = qtest::RunProcess("ASAN_OPTIONS=" + qtest::ShellQuote(AOptions) + " " +
                                                   qtest::ShellQuote(self.string()) + " --gtest_list_tests",
                                               status);
  const size_t at = output.find("\t" + AFlag + "\n");
  if (at == std::string::npos) return "?";
  const size_t line = output.find('\n', at + AFlag.size() + 2);
  const std::string description = output.substr(at, line == std::string::npos ? std::string::npos : line - at);
  const size_t value = description.find("(Current Value: ");
  if (value == std::string::npos) return "?";
  return description.substr(value + 16, description.find(')', value) - value - 16);
}

TEST(LeakCheck, TheTlsInterceptorIsOffByDefaultAndInTheTestRuns)
{
  const char* given = std::getenv("ASAN_OPTIONS");
  const std::string options = given && *given ? std::string(given) + ":help=1" : "help=1";
  // The default compiled into the executable alone, then with the options this run was given (CTest's).
  EXPECT_EQ(FlagInARun("help=1", "intercept_tls_get_addr"), "false");
  EXPECT_EQ(FlagInARun(options, "intercept_tls_get_addr"), "false");
  EXPECT_EQ(FlagInARun(options, "detect_leaks"), "true");
}

// The address of the lost block, scrambled, so that no word of the process points at it.
uintptr_t gLostBlock = 0;
constexpr uintptr_t kScramble = 0x5A5A5A5A5A5A5A5Au;

TEST(LeakCheck, ABlockReallyLostIsReported)
{
  // Made on a thread that has ended: no stack or register holds its address any more.
  std::thread([] { gLostBlock = reinterpret_cast<uintptr_t>(new char[4321]) ^ kScramble; }).join();
  testing::internal::CaptureStderr();
  const int leaked = __lsan_do_recoverable_leak_check();
  const std::string report = testing::internal::GetCapturedStderr();
  delete[] reinterpret_cast<char*>(gLostBlock ^ kScramble);
  EXPECT_EQ(leaked, 1);
  EXPECT_NE(report.find("Direct leak of 4321 byte(s) in 1 object(s)"), std::string::npos) << report;
}

#else

TEST(LeakCheck, NeedsTheSanitizedTree)
{
  GTEST_SKIP() << "built without the address sanitizer: no leak checks to test";
}

#endif

}  // namespace leakcheck_test
