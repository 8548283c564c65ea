// Entry point of every test executable: tests run headless whatever the caller's environment.
#include <gmock/gmock.h>

#include <cstdlib>

namespace {
constexpr int kSkippedExitCode = 77;  // as SKIP_RETURN_CODE in gtest_suites.cmake
}  // namespace

// Tests keep their application to the end of the process, so work a library still runs in the
// background then (an image decode in flight) would meet statics already torn down. A library
// that keeps such work defines this to finish it; this main stays free of Qt.
extern "C" void grivvetFinishBackgroundWork() __attribute__((weak));

int main(int argc, char** argv) {
  // Set before any Qt or OpenAL object exists; an explicit choice by the caller still wins.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  testing::InitGoogleMock(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (grivvetFinishBackgroundWork) grivvetFinishBackgroundWork();
  // CTest reads this code as "skipped" (no OpenGL, a missing font): only when nothing failed and
  // nothing passed. Matching gtest's "0 tests passed" line instead also swallowed a suite whose
  // only test failed.
  const auto* run = testing::UnitTest::GetInstance();
  if (result == 0 && run->successful_test_count() == 0) return kSkippedExitCode;
  return result;
}
