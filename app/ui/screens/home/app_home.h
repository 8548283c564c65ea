#pragma once
// AppHome: the page shown once the player has left the start screen. It picks its root screen
// from the game state (first-run selection, a pending challenge's launch screen, the dashboard of
// the active fighter, or the roster), launches a pending challenge right after its first frame,
// and turns a challenge link that arrives while it is shown into a new challenge to accept.

#include "grivvet/state/providers.h"

#include <QString>

namespace grivvet::app {

struct GameState;
struct PendingChallengeInfo;

enum class HomeRoot { CharacterSelection, ChallengeLaunch, Dashboard, Roster };
HomeRoot homeRootFor(const GameState& game, bool challengePending);

class AppHome final : public state::ConsumerStatefulWidget {
 public:
  explicit AppHome(ui::Key key = {}) : ConsumerStatefulWidget(std::move(key)) {}
  static ui::WidgetPtr make() { return std::make_shared<AppHome>(); }
  std::shared_ptr<ui::State> createState() const override;
};

// The root screen while a pending challenge is launched; the other roots come from the routes.
ui::WidgetPtr challengeLaunchScreen(const PendingChallengeInfo& challenge);

}  // namespace grivvet::app
