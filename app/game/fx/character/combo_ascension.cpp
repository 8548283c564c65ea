#include "fx/character/combo_ascension.h"

#include "battle_game.h"

namespace grivvet::game {

QCoro::Task<> comboAscension(ComboContext context, std::function<void(const QString&)> onPhase) {
  // The phases at a steady beat until the intro's own timeline plays them.
  static const char* phases[] = {"rise", "flash",  "land",      "echo", "erupt",
                                 "snap", "finish", "afterglow", "fade"};
  Component::Ref<BattleGame> scene = &context.scene;
  for (const char* phase : phases) {
    if (onPhase) onPhase(QString::fromLatin1(phase));
    co_await context.scene.gameDelay(0.2);
    if (!scene) co_return;
  }
}

}  // namespace grivvet::game
