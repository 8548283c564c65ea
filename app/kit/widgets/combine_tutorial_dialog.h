#pragma once
// "COMBINING": shown once per device and account to a fighter past the Training league, with a
// looping demo of one ability tile dragged onto another. GOT IT records the tutorial on the
// device and on the server.

#include "grivvet/ui/animation.h"
#include "grivvet/ui/basic.h"
#include "simulation/battle_action.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QImage>

#include <functional>
#include <memory>

namespace grivvet {
class PreferenceStore;
}
namespace grivvet::app {
class ApiService;
}

namespace grivvet::kit {

inline constexpr const char* kCombineTutorialSeenKey = "combine_tutorial_seen";

// What checkAndShow does for a fighter's level, the device preference and the account's record.
enum class CombineTutorialStep { skip, recordOnly, show };
CombineTutorialStep combineTutorialStep(std::int64_t level, bool seenOnDevice, bool accountHasTime);

class CombineDemoPainter final : public ui::CustomPainter {
 public:
  CombineDemoPainter(const ui::Animation* loop, ActionPtr left, ActionPtr right,
                     std::shared_ptr<const QHash<QString, QImage>> sheets, QImage frameSheet);
  void paint(QPainter& painter, QSizeF size) override;
  // One frame at loop value t (0 to 1 over 3.6 s).
  void paintAt(QPainter& painter, QSizeF size, double t) const;
  bool shouldRepaint(const ui::CustomPainter& old) const override;

 private:
  void drawTile(QPainter& p, const BattleAction& a, QPointF centre, std::optional<QColor> outline,
                double side) const;
  const ui::Animation* loop_;
  ActionPtr left_, right_;
  std::shared_ptr<const QHash<QString, QImage>> sheets_;
  QImage frames_;
};

// The looping demo on a 300 × 120 canvas ("venom_fang" dragged onto "night_fang").
ui::WidgetPtr CombineDemoAnimation();

// The dialog's panel; GOT IT calls onGotIt.
ui::WidgetPtr CombineTutorialDialog(std::function<void()> onGotIt);

// Decides and, when due, logs the event and shows the dialog until GOT IT.
QCoro::Task<void> checkAndShowCombineTutorial(ui::BuildContext& context, std::int64_t fighterLevel,
                                              std::shared_ptr<app::ApiService> api,
                                              std::shared_ptr<PreferenceStore> prefs);

}  // namespace grivvet::kit
