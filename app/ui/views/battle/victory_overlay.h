#pragma once
// VictoryOverlay: the result screen of a live battle, which the battle page registers as the
// scene's overlay "victory". A won battle: confetti, fanfare and the winner's portrait; CONTINUE
// turns the loser into a chest, OPEN opens it, the gold and XP count up and up to three reward
// cards fly out of the chest before the reward choice takes over. A lost battle (or one without a
// result): DEFEAT, the consolation counters (none without a result) and CONTINUE, which runs the
// page's exit action once. Every step runs on the root's wall-clock timers.

#include "grivvet/ui/framework.h"
#include "models/battle_outcome.h"

#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <optional>

namespace grivvet::game {
class BattleGame;
}

namespace grivvet::app {

class AudioService;

// The sounds the overlay plays, as the app's audio service offers them.
class VictoryAudio {
 public:
  virtual ~VictoryAudio() = default;
  virtual void playSfx(const QString& name, std::optional<double> volume) = 0;
  virtual void playBgm(const QString& name, std::optional<double> volume) = 0;
  virtual void stopBgm() = 0;
};
// The app's audio service behind that interface; failures are ignored.
std::shared_ptr<VictoryAudio> victoryAudioOf(std::shared_ptr<AudioService> audio);

struct VictoryOverlayArgs {
  game::BattleGame* game = nullptr;
  std::shared_ptr<VictoryAudio> audio;
  // The page's exit action (CONTINUE after a lost battle).
  std::function<void()> onExit;
  // The reward choice the overlay hands the outcome to; without one, the hand-off runs the
  // page's exit action instead.
  std::function<ui::WidgetPtr(const BattleOutcome&)> rewardSelection;
  // Seeds the confetti; unset, every battle draws a fresh random seed.
  std::optional<std::uint32_t> confettiSeed;
};

class VictoryOverlay final : public ui::StatefulWidget {
 public:
  explicit VictoryOverlay(VictoryOverlayArgs a, ui::Key key = {})
      : StatefulWidget(std::move(key)), args(std::move(a)) {}
  static ui::WidgetPtr make(VictoryOverlayArgs a) {
    return std::make_shared<VictoryOverlay>(std::move(a));
  }
  std::shared_ptr<ui::State> createState() const override;
  VictoryOverlayArgs args;
};

// The overlay of a page that hosts `scene` (which must outlive it).
ui::WidgetPtr victoryOverlay(
    game::BattleGame& scene, std::shared_ptr<AudioService> audio, std::function<void()> onExit,
    std::function<ui::WidgetPtr(const BattleOutcome&)> rewardSelection = {});

// Won when the result is present and its winner is the player's fighter.
bool victoryIsWon(const game::BattleGame& game);
// Milliseconds from OPEN until the cards fly: min(700, 25 × (gold + xp) + 400).
int victoryCardDelayMs(std::int64_t gold, std::int64_t xp);
// The loss layout's scale for a height: clamp(height / 720, 0.4, 1.5).
double victoryLostScale(double height);

// Where flying card i stands `ms` after the cards appear, on a screen with the chest at `chest`
// (fractions of the screen).
struct FlyingCardPose {
  bool visible = false;
  QPointF topLeft;
  double rotation = 0;  // radians
  double scale = 1;
  double flashOpacity = 0;
};
FlyingCardPose victoryCardPose(int i, double ms, QSizeF screen, QPointF chest);

}  // namespace grivvet::app
