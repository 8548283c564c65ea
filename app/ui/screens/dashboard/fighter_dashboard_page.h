/*
 * Declares the page for one fighter as a widget that carries just that fighter and a state object
 * that holds whatever changes while the page is up. A reward record, its sequence and its ticker
 * sit side by side with the fighter and stats shown meanwhile, so the panels can differ from the
 * live fighter during playback. The pop-up cards have their own small store and step counter, and
 * fight requests have a gate. The longer jobs are coroutines, which is why many methods take their
 * arguments by value.
 */
#pragma once
// The dashboard page's widget and state, private to this folder. One state, four files, each a
// part of the page: fighter_dashboard.cpp (the page, its layout, the side menu and the error
// display), dashboard_reward_playback.cpp (a record's counters, pop-ups and "LEVEL UP!"),
// dashboard_startup.cpp (what the page loads and the pop-ups it opens on arrival) and
// dashboard_fight_road.cpp (from the FIGHT button or the leaderboard to the battle).

#include "ui/screens/dashboard/fighter_dashboard.h"

#include "grivvet/state/providers.h"
#include "grivvet/ui/listenable.h"

#include <qcoro/qcorotask.h>
#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::ui {
class AnimationController;
}

namespace grivvet::app {

// Naming these classes is enough here, because the state refers to them through smart pointers;
// their full headers are needed where they are created or destroyed.
class ApiService;
class DashboardLoadout;
class RewardSequence;

class FighterDashboardWidget final : public state::ConsumerStatefulWidget {
 public:
  // Taken by value and moved in, so a temporary fighter is not copied a second time.
  explicit FighterDashboardWidget(Fighter f) : fighter(std::move(f)) {}
  std::shared_ptr<ui::State> createState() const override;
  Fighter fighter;
};

class FighterDashboardState final : public state::ConsumerState<FighterDashboardWidget> {
 public:
  FighterDashboardState();
  // Defined out of line: destroying the unique_ptr members needs the complete sequence, loadout
  // and controller types, which are just declared above.
  ~FighterDashboardState() override;
  void initState() override;
  void dispose() override;
  ui::WidgetPtr build(ui::BuildContext& context) override;

 private:
  // ----- reward playback (dashboard_reward_playback.cpp)
  void startTicker();
  void tick();
  void followLiveFighter();
  void updateLoadoutMarks();
  bool overlaysShowing() const;
  void endSequence();
  // The record comes by value because a coroutine's frame keeps its own copy of such a parameter;
  // a reference could dangle after the first suspension.
  QCoro::Task<void> afterSequence(std::optional<RewardAnimationData> record);
  void skipGold();
  void skipXp();
  ui::WidgetPtr levelUpLayer();
  bool warmPopupStep();
  const ui::WidgetPtr* popupCard(const std::string& id) const;
  void addPopupCard(const RewardOption& option);
  ui::WidgetPtr popupLayer();

  // ----- start-up (dashboard_startup.cpp)
  void playMusicSoon();
  QCoro::Task<void> loadRankChange();
  QCoro::Task<void> loadAssets();
  QCoro::Task<void> fetchUnseenBattleCount();
  void preloadBattleSet();
  bool challengeLaunchPending();
  QCoro::Task<void> runPopupQueue(bool full);
  QCoro::Task<void> checkOfflineBattles();
  // Static, with a weak reference to the state, so a long claim does not keep a closed page in
  // memory. The state has to be locked before each use.
  static QCoro::Task<void> afterOfflineClaim(state::ProviderContainer* c,
                                             std::weak_ptr<ui::State> weak,
                                             std::vector<std::string> picked);
  QCoro::Task<void> checkWeeklyNameReminder();

  // ----- the fight road (dashboard_fight_road.cpp)
  struct KnownOpponentRoad;
  // Static, so gate_ can store it as a plain function with no state object bound to it.
  static std::string newKey();
  void startBattle(Fighter fighter, std::optional<std::string> retryOf = std::nullopt);
  QCoro::Task<void> startBattleTask(Fighter fighter, std::string key);
  void startBattleWithKnownOpponent(Fighter fighter, Fighter opponent,
                                    std::optional<std::string> retryOf = std::nullopt);
  static QCoro::Task<void> requestKnownOpponent(std::shared_ptr<ApiService> api,
                                                std::shared_ptr<KnownOpponentRoad> road);
  // The shared pointer in `alive` is held by the coroutine's frame, so the state's memory outlasts
  // each suspension. That does not mean the page is still mounted.
  QCoro::Task<void> fightKnownOpponent(std::shared_ptr<ui::State> alive,
                                       std::shared_ptr<KnownOpponentRoad> road);

  // ----- error display and layout (fighter_dashboard.cpp)
  void watchError(const std::optional<std::string>& message);
  ui::WidgetPtr errorBanner(const std::string& message);
  ui::WidgetPtr upperArea(const Fighter& live, const DashboardLayout& l, double height);
  ui::WidgetPtr sideMenu(const DashboardLayout& l);
  QCoro::Task<void> openLeaderboard();
  QCoro::Task<void> openSocialHub();
  ui::WidgetPtr bottomRow(const Fighter& live, const DashboardLayout& l);
  ui::WidgetPtr marked(std::function<ui::WidgetPtr()> section);

  struct PopupCard {
    std::string id;
    ui::WidgetPtr card;
  };
  std::vector<PopupCard> popupCards_;
  // At step 0 popupWarmStep() reports no card built and nothing to paint; the first card is due at
  // step 1.
  int warmStep_ = 0;
  std::string prepaintId_;
  bool popupsWarmed_ = false;
  std::optional<RewardAnimationData> record_;
  std::unique_ptr<RewardSequence> sequence_;
  std::unique_ptr<ui::AnimationController> ticker_;
  // Separate notifiers, so a change to one part need not rebuild the listeners of the others.
  ui::ChangeNotifier panelsFrame_, overlaysFrame_, loadoutMarks_;
  std::unique_ptr<ui::AnimationController> reveal_;
  std::unique_ptr<DashboardLoadout> loadout_;
  bool revealDone_ = false;
  double lastTick_ = 0;
  // Built from an empty Init, so it holds no real fighter until the state assigns one.
  Fighter display_{Fighter::Init{}};
  Stats displayStats_;
  bool highlight_ = false;
  bool levellingUp_ = false;
  bool queueRunning_ = false;
  // Belongs to this state: a new page starts with a gate that is not busy.
  FightRequestGate gate_{newKey};
  int unseen_ = 0;
  std::optional<int> rankPlaces_;
  QImage statsIcons_, uiIcons_;
  std::optional<std::string> lastLiveId_;
  std::optional<std::string> lastError_;
};

}  // namespace grivvet::app
