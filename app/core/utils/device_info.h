#pragma once
// DeviceInfo: what the logs and reports say about this machine, collected once at start-up
// except the window's size and ratio, read from the live window whenever a report is made: a
// one-line summary for error blocks and the "device" map of every analytics and report payload.

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

class QWindow;

namespace grivvet {
struct DeviceInfo;
}

namespace grivvet::app {

class DeviceInfo {
 public:
  // Fills the fields once; later calls do nothing. The window, while it lives, gives the
  // logical size and ratio at each read.
  static void initialize(const QWindow* window = nullptr);
  // Replaces what initialize() found, window included (tests).
  static void set(const grivvet::DeviceInfo& info);
  static void resetForTests();

  static QString os();
  static QString osVersion();
  static QString runtimeVersion();
  static std::optional<QString> locale();
  static double devicePixelRatio();  // 1 when unknown
  static double screenWidth();       // logical window size; 0 when unknown
  static double screenHeight();

  // "<os> <osVersion> | <W>x<H> @<dpr>x | desktop"
  static QString summary();
  // {"os", "os_version", "qt_version", "build_mode", "screen", "dpr", "locale"}
  static nlohmann::ordered_json toMap();
};

}  // namespace grivvet::app
