#pragma once
// Combo intros by effect id (the log entry's comboFxId) and what an intro is handed. An intro's
// own pauses run on the wall clock; everything it adds to the scene runs in game time.

#include <QPointF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "fx/ability/ability_palette.h"

namespace grivvet {
class Component;
class WallTimers;
}  // namespace grivvet
namespace grivvet::fx {
class FxHost;
}

namespace grivvet::game {

class FighterComponent;

struct ComboContext {
  fx::FxHost& scene;
  FighterComponent* fighter = nullptr;
  // The feet when the intro began; later moves of the fighter do not move it.
  QPointF position;
  double width = 0;
  int priority = 0;
  fx::PaletteRef palette;
  // The clock of the intro's own pauses; the scene's when null.
  WallTimers* wall = nullptr;

  // A point in the fighter's chest.
  QPointF torso() const { return position - QPointF(0, 0.55 * width); }
  WallTimers& wallTimers() const;
  // The scene as the component the intro adds its pieces to.
  Component& stage() const;
};

using ComboIntro = std::function<QCoro::Task<>(ComboContext)>;
using ComboIntroTable = std::vector<std::pair<QString, ComboIntro>>;
// "combo_cataclysm", "combo_ascension", "combo_overdrive", "combo_tempest", in that order.
const ComboIntroTable& comboFxTemplates();
// The intro of an effect id, or null.
const ComboIntro* findComboFxTemplate(const QString& fxId);
// Makes the intros' pillar art ahead of their first frames, in the palettes a battle gives them.
void warmComboIntroArt();

QCoro::Task<> comboTempest(ComboContext context);
QCoro::Task<> comboOverdrive(ComboContext context);
QCoro::Task<> comboCataclysm(ComboContext context);

}  // namespace grivvet::game
