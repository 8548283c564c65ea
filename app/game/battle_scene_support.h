#pragma once
// Small helpers shared by the source files of BattleGame; not for use outside the scene.

#include <QString>
#include "qt_keywords.h"

#include <string>

#include "core/curves.h"
#include "core/utils/logging.h"
#include "core/utils/qt_text.h"
#include "log/diagnostic_log.h"
#include "simulation/fighter.h"

namespace grivvet::game::scene {

inline const QString kTag = QStringLiteral("BattleGame");

inline void logInfo(const QString& message) {
  DiagnosticLog::instance().info(kTag, message);
}
// Errors go through the app's error channel so that they reach the handled-error report.
inline void logError(const QString& message, const QString& error = {}) {
  app::Debug::error(message,
                    error.isEmpty() ? std::nullopt : std::optional<app::ErrorInfo>({kTag, error}));
}

using app::q;

inline long long maxHpOf(const Fighter& f) {
  return f.totalStats().health;
}

}  // namespace grivvet::game::scene
