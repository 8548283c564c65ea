#pragma once
// Small helpers shared by the source files of BattleGame; not for use outside the scene.

#include <QString>
#include "qt_keywords.h"

#include <string>

#include "core/curves.h"
#include "core/utils/logging.h"
#include "log/diagnostic_log.h"
#include "simulation/fighter.h"

namespace grivvet::game::scene {

inline const QString kTag = QStringLiteral("BattleGame");
inline const Curve kEaseIn = Curve::cubic(0.42, 0, 1, 1);
inline const Curve kEaseOut = Curve::cubic(0, 0, 0.58, 1);
inline const Curve kEaseInOut = Curve::cubic(0.42, 0, 0.58, 1);

inline void logInfo(const QString& message) {
  DiagnosticLog::instance().info(kTag, message);
}
// Errors go through the app's error channel so that they reach the handled-error report.
inline void logError(const QString& message, const QString& error = {}) {
  app::Debug::error(message,
                    error.isEmpty() ? std::nullopt : std::optional<app::ErrorInfo>({kTag, error}));
}

inline QString q(const std::string& s) {
  return QString::fromStdString(s);
}

inline long long maxHpOf(const Fighter& f) {
  return f.totalStats().health;
}

}  // namespace grivvet::game::scene
