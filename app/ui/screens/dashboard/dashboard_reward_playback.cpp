// The dashboard's playback of a reward record: the sequence's clock, the panels' counters, the
// pop-up cards readied ahead and drawn from their pictures, and "LEVEL UP!".
#include "ui/screens/dashboard/fighter_dashboard_page.h"

#include "core/services/audio_service.h"
#include "core/state/game_controller.h"
#include "core/state/providers.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "core/wall_timers.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/snapshot_cache.h"
#include "grivvet/ui/ui_root.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/widgets/account_dialogs.h"
#include "ui/screens/dashboard/dashboard_loadout.h"
#include "ui/screens/dashboard/reward_sequence.h"
#include "ui/views/cards/reward_card.h"
#include "ui/views/rewards/reward_card.h"
#include "ui/views/rewards/reward_visuals.h"

#include <algorithm>

namespace grivvet::app {

void warmDashboardRewardArt() {
  // Every pop-up is a common reward with a NEW badge; its art is the same for every amount.
  warmRewardCardArt(goldRewardPopup(0));
  warmRewardCardArt(xpRewardPopup(0));
  warmRewardCardArt(statRewardPopup("attack", 0));
  kit::warmBitmapTextColours(
      {QColor(Qt::white), rewardRarityColor(RewardRarity::common), rewardBadgeColor(false)});
}

Stats dashboardStartStats(const Fighter& fighter, const std::optional<RewardAnimationData>& data) {
  Stats s = fighter.totalStats();
  if (!data) return s;
  for (const auto& [name, gain] : data->statChanges) {
    if (name == "attack") s.attack -= gain;
    if (name == "defense") s.defense -= gain;
    if (name == "speed") s.speed -= gain;
    if (name == "health") s.health -= gain;
    if (name == "energy") s.energy -= gain;
  }
  return s;
}

Fighter dashboardStartFighter(const Fighter& fighter,
                              const std::optional<RewardAnimationData>& data) {
  if (!data) return fighter;
  return fighter.copyWith(
      {.gold = data->goldBefore, .level = data->levelBefore, .xp = data->xpBefore});
}

namespace {

using namespace grivvet::ui;
using std::chrono::milliseconds;

constexpr double kPopupRestScale = 1.2;
// How far the card's drop shadow reaches past it.
constexpr double kPopupCardReach = 6;
// Room round "LEVEL UP!" for glyph edges past the text's measured box.
constexpr double kLevelUpReach = 16;

WidgetPtr popupEntry(const WidgetPtr& card, double ageMs) {
  // Grows in, holds, then grows a little more while it fades.
  const double t = std::clamp(ageMs / RewardSequence::kPopupMs, 0.0, 1.0);
  double scale = kPopupRestScale;
  if (t < 0.2) scale = kPopupRestScale * Curves::easeOutBack.transform(t / 0.2);
  if (t > 0.8) scale = kPopupRestScale + 0.3 * Curves::easeIn.transform((t - 0.8) / 0.2);
  const double opacity = t < 0.9 ? 1.0 : 1.0 - (t - 0.9) / 0.1;
  return SizedBox::make({.width = 300,
                         .height = 300,
                         .child = Transform::make({.transform = QTransform::fromScale(scale, scale),
                                                   .alignment = Alignment::center(),
                                                   .child = Center(SnapshotCache::make(
                                                       {.child = card,
                                                        .overflow = kPopupCardReach,
                                                        .opacity = std::clamp(opacity, 0.0, 1.0),
                                                        .atPlacement = true}))})});
}

}  // namespace

void FighterDashboardState::startTicker() {
  ticker_ = std::make_unique<AnimationController>(context(), 3600.0);
  ticker_->addListener([this] { tick(); });
  ticker_->forward();
  lastTick_ = 0;
}

void FighterDashboardState::tick() {
  if (!mounted() || !sequence_ || !ticker_) return;
  const double now = ticker_->value() * 3600.0 * 1000.0;
  const double dt = now - lastTick_;
  lastTick_ = now;
  const bool wasDone = sequence_->done();
  const auto before = sequence_->shown();
  const bool overlaysBefore = overlaysShowing();
  sequence_->advance(dt);
  const auto& s = sequence_->shown();
  if (s.levelUps != before.levelUps) {
    startUnawaited(ref().read(audioServiceProvider).playSfx(QStringLiteral("ui_level_up.mp3")));
    Debug::log(QStringLiteral("Playing ui_level_up.mp3 at start of flicker"));
  }
  if (s.popup && (!before.popup || before.popup->id != s.popup->id))
    startUnawaited(ref().read(audioServiceProvider).playSfx(QStringLiteral("ui_item_reward.mp3")));
  Stats stats = dashboardStartStats(widget().fighter, record_);
  for (const auto& [stat, gain] : s.statsAdded) {
    if (stat == "attack") stats.attack += gain;
    if (stat == "defense") stats.defense += gain;
    if (stat == "speed") stats.speed += gain;
    if (stat == "health") stats.health += gain;
    if (stat == "energy") stats.energy += gain;
  }
  // Once finished, the shown fighter follows the live one (the rule of every build), not the
  // sequence's values.
  const bool panelsChange =
      !s.finished && (display_.gold != s.gold || display_.level != s.level || display_.xp != s.xp ||
                      !(displayStats_ == stats) || levellingUp_ != s.levellingUp);
  const bool finishing = s.finished && !revealDone_;
  const bool marksChange = finishing || s.highlight != highlight_;
  if (panelsChange) {
    display_ = display_.copyWith({.gold = s.gold, .level = s.level, .xp = s.xp});
    displayStats_ = stats;
    levellingUp_ = s.levellingUp;
  }
  if (s.finished) revealDone_ = true;
  if (s.highlight && !highlight_) reveal_->forward(0.0);
  highlight_ = s.highlight;
  // A tick rebuilds only what it moves: the panels' counters, the pop-up and "LEVEL UP!"
  // layers, the loadout sections that show the record's marks. The page keeps its elements
  // and the layers they cache (the 200-cell grid's above all).
  const bool warming = warmPopupStep();
  if (finishing) followLiveFighter();
  if (panelsChange) panelsFrame_.notifyListeners();
  if (overlaysBefore || overlaysShowing() || warming) overlaysFrame_.notifyListeners();
  if (marksChange) updateLoadoutMarks();
  if (!wasDone && sequence_->done() && !sequence_->shown().popup)
    endSequence();
  else if (wasDone && !sequence_->shown().popup && ticker_)
    endSequence();
}

// Once the record has played, the shown fighter follows the live one, as every build does.
void FighterDashboardState::followLiveFighter() {
  const GameState& game = ref().read(gameProvider).state();
  const Fighter live = game.activeFighter ? *game.activeFighter : widget().fighter;
  const auto change = shownFighterAfter(live, lastLiveId_, display_, false);
  // Another fighter made live rebuilds the whole page (it watches the game).
  if (!change || change->dropRewardData) return;
  display_ = change->fighter;
  displayStats_ = display_.totalStats();
  panelsFrame_.notifyListeners();
}

// A record that marks no slot lights and scrolls to nothing: its loadout stays as it is.
void FighterDashboardState::updateLoadoutMarks() {
  loadout_->highlightsEnabled = highlight_;
  loadout_->scrollToReward = revealDone_;
  if (!loadoutRewardIds(record_).isEmpty()) loadoutMarks_.notifyListeners();
}

// The pop-up or "LEVEL UP!" is on screen (each moves with the sequence's clock).
bool FighterDashboardState::overlaysShowing() const {
  if (!sequence_) return false;
  const auto age = sequence_->levelUpAge();
  return sequence_->shown().popup || (age && *age < 1500);
}

void FighterDashboardState::endSequence() {
  if (ticker_) ticker_->stop();
  ticker_.reset();
  popupCards_.clear();
  overlaysFrame_.notifyListeners();
  const auto record = record_;
  startUnawaited(afterSequence(record));
}

QCoro::Task<void> FighterDashboardState::afterSequence(std::optional<RewardAnimationData> record) {
  auto alive = keepAlive();
  GRIVVET_AWAIT(, runPopupQueue(false));
  if (!mounted() || !record) co_return;
  // A copy: the page may be rebuilt with a new widget during the pause.
  const Fighter f = widget().fighter;
  if (!hasDefaultArchetypeName(f) || record->levelBefore > 1) co_return;
  co_await UiRoot::of(context()).timers().delay(milliseconds(500));
  if (!mounted()) co_return;
  kit::FighterNamingDialog::show(context(), {.fighterId = QString::fromStdString(f.id),
                                             .currentName = QString::fromStdString(f.name),
                                             .gold = f.gold,
                                             .onComplete = [] {},
                                             .isFirstNaming = true});
}

void FighterDashboardState::skipGold() {
  if (!sequence_) return;
  sequence_->skipGold();
  tick();
}

void FighterDashboardState::skipXp() {
  if (!sequence_) return;
  sequence_->skipXp();
  tick();
}

WidgetPtr FighterDashboardState::levelUpLayer() {
  if (!sequence_) return SizedBox::shrink();
  const auto age = sequence_->levelUpAge();
  if (!age || *age >= 1500) return SizedBox::shrink();
  const double t = *age / 1500.0;
  const double scale = t < 0.6 ? 2.0 * (t / 0.6) : 2.0;
  const double opacity = t < 0.7 ? 1.0 : std::max(0.0, 1.0 - (t - 0.7) / 0.3);
  // The fade's layer lies inside the scale, so it covers the words as drawn, not the unscaled
  // text's box and a margin (the same pixels: the layer is painted in device pixels either way).
  return Center(Transform::make(
      {.transform = QTransform::fromScale(std::min(0.8, 0.4 * scale), std::min(0.8, 0.4 * scale)),
       .alignment = Alignment::center(),
       .child = Opacity::make({.opacity = opacity,
                               .child = kit::BitmapText::make({.text = QStringLiteral("LEVEL UP!"),
                                                               .scale = 1.0,
                                                               .color = QColor(Qt::white),
                                                               .letterSpacing = -8}),
                               .overflow = kLevelUpReach})}));
}

// Readies the pop-up cards ahead (popupWarmStep), so the frame a pop-up appears in neither
// builds nor paints its card; a pop-up shown before its turn (a skip) has its card built at
// once. True while a step was taken.
bool FighterDashboardState::warmPopupStep() {
  if (!sequence_) return false;
  if (const auto& shown = sequence_->shown().popup; shown && !popupCard(shown->id))
    addPopupCard(*shown);
  if (popupsWarmed_) return false;
  const auto options = sequence_->popups();
  // From the sequence's second tick: its first falls in the frame that loads the character
  // preview, the dearest of the page's frames.
  const PopupWarmStep step = popupWarmStep(warmStep_++, options.size());
  for (std::size_t i = 0; i < step.built; ++i)
    if (!popupCard(options[i].id)) addPopupCard(options[i]);
  prepaintId_ = step.paint ? options[*step.paint].id : std::string();
  popupsWarmed_ = step.done;
  return true;
}

const WidgetPtr* FighterDashboardState::popupCard(const std::string& id) const {
  for (const auto& c : popupCards_)
    if (c.id == id) return &c.card;
  return nullptr;
}

void FighterDashboardState::addPopupCard(const RewardOption& option) {
  popupCards_.push_back(
      {option.id, rewardCard({.option = option, .showSelectButton = false, .width = 160})});
}

// One entry per pop-up card: the shown one at its pose, the others hidden (the one being
// warmed painted hidden, at the resting pose). Each card is painted once, where it rests, and
// drawn from that picture as it grows in, swells and fades: painting it at every frame's scale
// was most of those frames. Resting, it shows the very pixels painting there gives.
WidgetPtr FighterDashboardState::popupLayer() {
  const auto* shownPopup = sequence_ ? &sequence_->shown().popup : nullptr;
  const bool anyShown = shownPopup && shownPopup->has_value();
  if (popupCards_.empty()) return IgnorePointer::make(SizedBox::shrink());
  WidgetList entries;
  for (const auto& card : popupCards_) {
    const bool shown = anyShown && (*shownPopup)->id == card.id;
    const double age = shown ? sequence_->popupAge() : 0.5 * RewardSequence::kPopupMs;
    entries.push_back(std::make_shared<RawVisibility>(shown, Center(popupEntry(card.card, age)),
                                                      !popupsWarmed_ && card.id == prepaintId_));
  }
  return Stack::make({.fit = StackFit::Expand, .children = std::move(entries)});
}

}  // namespace grivvet::app
