// Entry point of every test executable: tests run headless whatever the caller's environment.
#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Set before any Qt or OpenAL object exists; an explicit choice by the caller still wins.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
