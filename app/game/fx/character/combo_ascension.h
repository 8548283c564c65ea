#pragma once
// The ascension intro of a combo on a fighter ("leyline_anchor" casts it too): reports its phases
// "rise", "flash", "land", "echo", "erupt", "snap", "finish", "afterglow", "fade" and completes.

#include <QPointF>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

#include "fx/ability/ability_palette.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

struct ComboContext {
  BattleGame& scene;
  FighterComponent* fighter = nullptr;
  QPointF position;
  double width = 0;
  int priority = 0;
  fx::PaletteRef palette;
};

QCoro::Task<> comboAscension(ComboContext context,
                             std::function<void(const QString&)> onPhase = {});

}  // namespace grivvet::game
