#pragma once
// What the program knows about the machine it runs on, collected once at start-up.

#include <QString>

#include <optional>

class QWindow;

namespace grivvet {

struct DeviceInfo {
  QString os;              // the platform word: "windows", "linux", "macos", ...
  QString osName;          // the operating system's own long name
  QString osVersion;       // its version text
  QString runtimeVersion;  // qVersion()
  double windowWidth = 0;  // logical size of the window; 0 without one
  double windowHeight = 0;
  double devicePixelRatio = 1;    // 1 without a window
  std::optional<QString> locale;  // first preferred language tag ("en-US"); none when unknown
};

// The word for the operating system this program was built for and runs on.
QString platformWord();

// Reads everything; the window may be null.
DeviceInfo collectDeviceInfo(const QWindow* window = nullptr);

}  // namespace grivvet
