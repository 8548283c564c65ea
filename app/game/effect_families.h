#pragma once
// The effect families' start-up: the one list through which each family hands the effect engine
// what it drives (clip models). The scene calls it when it is made; repeating it changes
// nothing.

namespace grivvet::game {

void registerEffectFamilies();

}  // namespace grivvet::game
