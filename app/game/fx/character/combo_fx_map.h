#pragma once
// Combo intros by effect id (the log entry's comboFxId) and what an intro is handed.

#include <QPointF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <map>

namespace grivvet::game {

class BattleGame;
class FighterComponent;

struct ComboContext {
  BattleGame* scene = nullptr;
  FighterComponent* host = nullptr;
  QPointF position;
  double width = 0;
  int priority = 0;
};
using ComboIntro = std::function<void(const ComboContext&)>;
const std::map<QString, ComboIntro>& comboFxTemplates();

}  // namespace grivvet::game
