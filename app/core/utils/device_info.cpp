/*
 * Holds one process-wide description of the machine and formats it for logs and reports. The first
 * initialize() collects the fields and remembers the window; the size and ratio getters then
 * prefer that live window and fall back to the collected values. summary() and toMap() build on
 * those getters, so both can be called before initialize() and after the window is gone.
 */
#include "core/utils/device_info.h"

#include "services/device_info.h"

#include <nlohmann/json.hpp>

#include <QPointer>
#include <QWindow>

#include <cmath>

namespace grivvet::app {

namespace {

struct Stored {
  bool initialized = false;
  grivvet::DeviceInfo info;
  // The window whose size and ratio a report reads: they change after start-up (the window is
  // shown, resized, moved to another screen).
  QPointer<QWindow> window;
};

Stored& stored() {
  static Stored s;
  return s;
}

QString oneDecimal(double v) {
  return QString::number(v, 'f', 1);
}

// Cuts the fraction instead of rounding: 1279.9 gives "1279".
QString wholeNumber(double v) {
  return QString::number(static_cast<long long>(std::trunc(v)));
}

}  // namespace

void DeviceInfo::initialize(const QWindow* window) {
  if (stored().initialized) return;
  stored().initialized = true;
  stored().info = collectDeviceInfo(window);
  // Keeps the text before the first space, so "6.5 extra" becomes "6.5".
  stored().info.runtimeVersion = stored().info.runtimeVersion.section(' ', 0, 0);
  // The cast only satisfies QPointer's type; the window is only read through it.
  stored().window = const_cast<QWindow*>(window);
}

void DeviceInfo::set(const grivvet::DeviceInfo& info) {
  stored().initialized = true;
  stored().info = info;
  // A window left here would override the size and ratio just set.
  stored().window.clear();
}

void DeviceInfo::resetForTests() {
  stored() = Stored{};
}

QString DeviceInfo::os() {
  // Before initialize() the stored name is still empty, so the platform's word stands in.
  return stored().initialized ? stored().info.os : platformWord();
}
QString DeviceInfo::osVersion() {
  return stored().info.osVersion;
}
QString DeviceInfo::runtimeVersion() {
  return stored().info.runtimeVersion;
}
std::optional<QString> DeviceInfo::locale() {
  return stored().info.locale;
}

double DeviceInfo::devicePixelRatio() {
  const double r =
      stored().window ? stored().window->devicePixelRatio() : stored().info.devicePixelRatio;
  // Zero, negative and NaN ratios all fail this test and become 1.
  return r > 0 ? r : 1.0;
}

double DeviceInfo::screenWidth() {
  // A ratio that is not positive marks the window's measures as unknown, so the size reads 0.
  if (const QWindow* w = stored().window) return w->devicePixelRatio() > 0 ? w->width() : 0;
  return stored().info.devicePixelRatio > 0 ? stored().info.windowWidth : 0;
}
double DeviceInfo::screenHeight() {
  if (const QWindow* w = stored().window) return w->devicePixelRatio() > 0 ? w->height() : 0;
  return stored().info.devicePixelRatio > 0 ? stored().info.windowHeight : 0;
}

QString DeviceInfo::summary() {
  return os() + " " + osVersion() + " | " + wholeNumber(screenWidth()) + "x" +
         wholeNumber(screenHeight()) + " @" + oneDecimal(devicePixelRatio()) + "x | desktop";
}

nlohmann::ordered_json DeviceInfo::toMap() {
  nlohmann::ordered_json map = nlohmann::ordered_json::object();
  map["os"] = os().toStdString();
  map["os_version"] = osVersion().toStdString();
  map["qt_version"] = runtimeVersion().toStdString();
  map["build_mode"] = "release";
  map["screen"] = (wholeNumber(screenWidth()) + "x" + wholeNumber(screenHeight())).toStdString();
  map["dpr"] = oneDecimal(devicePixelRatio()).toStdString();
  // A missing locale becomes JSON null, so the key is present either way.
  map["locale"] =
      locale() ? nlohmann::ordered_json(locale()->toStdString()) : nlohmann::ordered_json();
  return map;
}

}  // namespace grivvet::app
