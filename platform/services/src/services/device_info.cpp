/*
 * Fills one record from Qt's system queries and, when given, a window; whatever cannot be read
 * keeps its default or takes a fallback.
 */
#include "services/device_info.h"

#include <QLocale>
#include <QSysInfo>
#include <QWindow>

namespace grivvet {

QString platformWord() {
#if defined(Q_OS_WIN)
  return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
  return QStringLiteral("linux");
#else
  return QSysInfo::kernelType();
#endif
}

DeviceInfo collectDeviceInfo(const QWindow* window) {
  DeviceInfo info;
  info.os = platformWord();
  info.osName = QSysInfo::prettyProductName();
  info.osVersion = QSysInfo::productVersion();
  // Qt reports "unknown" when it cannot tell the product version, so the kernel version stands in.
  if (info.osVersion.isEmpty() || info.osVersion == QLatin1String("unknown"))
    info.osVersion = QSysInfo::kernelVersion();
  info.runtimeVersion = QString::fromLatin1(qVersion());
  if (window) {
    const double ratio = window->devicePixelRatio();
    // A ratio of zero or less leaves all three window fields at their defaults, so size and ratio
    // are set together or not at all.
    if (ratio > 0) {
      info.devicePixelRatio = ratio;
      info.windowWidth = window->width();  // QWindow sizes are already logical
      info.windowHeight = window->height();
    }
  }
  const QStringList languages = QLocale::system().uiLanguages();
  // An empty tag leaves the locale unset, so a reader never gets an empty string as a language.
  if (!languages.isEmpty() && !languages.first().isEmpty()) info.locale = languages.first();
  return info;
}

}  // namespace grivvet
