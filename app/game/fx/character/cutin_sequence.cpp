#include "fx/character/cutin_sequence.h"

namespace grivvet::game {

bool cutInPlaysFor(const Fighter&, const BattleLog&) {
  return false;
}

}  // namespace grivvet::game
