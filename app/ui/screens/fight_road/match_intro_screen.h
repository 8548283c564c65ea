#pragma once
// The versus page before a battle (reached through routes.h): the two fighters' halves cut by a
// slanted line, staged entrances over about ten seconds, then FIGHT with confetti; one tap skips
// to the end. The pure parts are here for the tests.

#include "kit/widgets/background_theme.h"
#include "kit/widgets/particles_tooltip.h"

#include <QPainterPath>
#include <QSizeF>

#include <random>
#include <vector>

namespace grivvet::app {

enum class IntroSide { left, right };

// The clip of one half: the line from (0.6 w, 0) to (0.4 w, h) splits the area.
QPainterPath diagonalClip(IntroSide side, QSizeF size);

struct IntroThemes {
  int leftTheme = 0, rightTheme = 0;  // indices into backgroundThemes(), never equal
  kit::BackgroundPattern leftPattern = kit::BackgroundPattern::checker;
  kit::BackgroundPattern rightPattern = kit::BackgroundPattern::checker;
};
IntroThemes chooseIntroThemes(std::mt19937& rng);

// The 60 particles of the FIGHT cue's burst from the middle of the page.
std::vector<kit::ConfettiParticle> introConfetti(std::mt19937& rng);

// When each element of a half pops in, in milliseconds from the moment the half is shown; the
// delay base is the position factor × 10,000 ms (0.14 for the player, 0.44 for the opponent).
struct IntroSideDelays {
  int base = 0;
  int image = 0, name = 0, level = 0;
  int stat(int i) const { return statFirst + 500 * i; }
  int item(int k) const { return itemFirst + 200 * k; }
  int move(int k) const { return moveFirst + 200 * k; }
  int statFirst = 0, itemFirst = 0, moveFirst = 0;
};
IntroSideDelays introSideDelays(double positionFactor, IntroSide side);

// The intro's own cues, in milliseconds from opening.
inline constexpr int kIntroFightCueMs = 9500;
inline constexpr int kIntroEndLoopCueMs = 18000;

}  // namespace grivvet::app
