#pragma once
// The versus page before a battle (reached through routes.h): the two fighters' halves cut by a
// slanted line, staged entrances over about ten seconds, then FIGHT with confetti; one tap skips
// to the end. The pure parts are here for the tests.

#include "kit/widgets/background_theme.h"
#include "kit/widgets/particles_tooltip.h"
#include "ui/views/cards/match_intro_side.h"

#include <QSizeF>

#include <random>
#include <vector>

namespace grivvet::app {

struct IntroThemes {
  int leftTheme = 0, rightTheme = 0;  // indices into backgroundThemes(), never equal
  kit::BackgroundPattern leftPattern = kit::BackgroundPattern::checker;
  kit::BackgroundPattern rightPattern = kit::BackgroundPattern::checker;
};
IntroThemes chooseIntroThemes(std::mt19937& rng);

// The 60 particles of the FIGHT cue's burst from the middle of the page.
std::vector<kit::ConfettiParticle> introConfetti(std::mt19937& rng);

// The intro's own cues, in milliseconds from opening.
inline constexpr int kIntroFightCueMs = 9500;
// Both halves have slid in (the second ends at 5 s), with a margin for slow frames.
inline constexpr int kIntroHalvesInMs = 6000;
inline constexpr int kIntroEndLoopCueMs = 18000;

}  // namespace grivvet::app
