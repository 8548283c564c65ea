#include "fx/character/combo_fx_map.h"

namespace grivvet::game {

const std::map<QString, ComboIntro>& comboFxTemplates() {
  static const std::map<QString, ComboIntro> none;
  return none;
}

}  // namespace grivvet::game
