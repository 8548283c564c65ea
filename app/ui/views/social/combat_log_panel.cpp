/*
 * Shows a battle's actions as pages of portrait and ability cards. The record holds no list of
 * actions, so the battle is simulated again from both snapshots and the seed, and each resulting
 * log entry becomes a row. The panel does this once, when its state is created, and later only
 * turns pages over the finished log. Swipes and arrows both go through the page controller, whose
 * change callback alone moves the page number. Tapping a card opens fighter or action details; the
 * fighter details are also used by the battle report.
 */
#include "ui/views/social/combat_log_panel.h"

#include "core/services/app_asset_loader.h"
#include "core/utils/logging.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/icons.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/scroll.h"
#include "grivvet/ui/text.h"
#include "kit/widgets/ability_frame.h"
#include "kit/widgets/fighter_portrait.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/pixel_text.h"
#include "logic/sim_version.h"
#include "models/species.h"
#include "simulation/battle_simulator.h"
#include "ui/views/cards/action_detail_card.h"
#include "ui/views/cards/fighter_detail_view.h"
#include "utils/json_text.h"

#include <cmath>

namespace grivvet::app {

using namespace grivvet::ui;

// A null record gives an empty log, which the panel shows as no actions recorded. Otherwise the
// result is a refusal that asks for an update, a complete log, or, after a std::exception, an
// empty log again.
CombatLog rebuildCombatLog(const protocol::MatchRecord* record, const std::string& viewerId) {
  CombatLog log;
  if (!record) return log;
  // Comes before any parsing: the same snapshots and seed give the same battle only under matching
  // simulation rules. A record without a version is passed on as nullopt, and canReplay decides
  // about it.
  if (!SimVersion::canReplay(record->simVersion
                                 ? std::optional<std::string_view>(*record->simVersion)
                                 : std::nullopt)) {
    log.requiresUpdate = true;
    return log;
  }
  try {
    const Fighter first = Fighter::fromJson(parseJson(record->playerSnapshot));
    const Fighter second = Fighter::fromJson(parseJson(record->opponentSnapshot));
    // The fighters go in by their order in the record, not by who is watching; the sides are
    // sorted out for display only afterwards, so both players see the same battle.
    const BattleResult result = BattleSimulator(first, second, record->seed).simulate();
    // Swaps the sides only if the viewer is the second fighter and not also the first. An id that
    // matches neither leaves the first fighter as "you".
    const bool viewerSecond = second.id == viewerId && first.id != viewerId;
    const Fighter& you = viewerSecond ? second : first;
    const Fighter& opponent = viewerSecond ? first : second;
    const auto yours = you.actions();
    const auto theirs = opponent.actions();
    // Stands in for a logged action whose name is not among that fighter's actions, so each log
    // entry still gives a row and no row depends on a failed lookup.
    const ActionPtr punch = BattleAction::getById("punch");
    std::vector<CombatLogRow> rows;
    rows.reserve(result.logs.size());
    for (const BattleLog& entry : result.logs) {
      const bool isOpponent = entry.fighterId == opponent.id;
      // The action is looked up among those of the fighter who acted, since both may have one of
      // the same name; the first match wins.
      const auto& loop = isOpponent ? theirs : yours;
      ActionPtr action = punch;
      for (const auto& a : loop)
        if (a->name == entry.actionName) {
          action = a;
          break;
        }
      rows.push_back({action, isOpponent});
    }
    // The log is filled only after all steps that can fail on bad data. Rows therefore come with
    // both fighters set, which row() relies on when it dereferences them.
    log.rows = std::move(rows);
    log.you = you;
    log.opponent = opponent;
  } catch (const std::exception& e) {
    Debug::error(QStringLiteral("Error parsing battle actions from snapshots: ") +
                     QString::fromUtf8(e.what()),
                 describeError(e));
    // Starts again from an empty log, so the panel shows no half-filled result.
    log = CombatLog{};
  }
  return log;
}

// Rounds up: one row more than a full page needs a second page, and 0 rows give 0 pages, a case
// the panel handles before it asks.
int combatLogPageCount(std::size_t rows) {
  return int((rows + kCombatLogPageSize - 1) / kCombatLogPageSize);
}

// Only the level, name and species come from the caller; stats, score, league and the two actions
// are fixed values and say nothing about the real fighter. A species name that is not known
// becomes a bear.
Fighter placeholderFighter(std::int64_t level, const QString& name, const QString& species) {
  const auto kind = speciesFromString(species.toStdString()).value_or(Species::bear);
  std::vector<EntrySlot> slots = {
      EntrySlot{.slotType = SlotType::loop,
                .slotIndex = 0,
                .action = BattleAction::getById("punch"),
                .level = 1},
      EntrySlot{.slotType = SlotType::loop,
                .slotIndex = 1,
                .action = BattleAction::getById("kick"),
                .level = 1},
  };
  return Fighter(Fighter::Init{
      .id = "mock",
      .name = name.toStdString(),
      .species = kind,
      .baseStats = {.health = 100, .attack = 10, .defense = 5, .speed = 10, .energy = 100},
      .slots = std::move(slots),
      .level = level,
      .score = 1000,
      .league = "Elite"});
}

// The fighter is captured by value at both levels, because the dialog builds its content from it
// after the caller's reference may have gone. The inner context lets onClose find the navigator
// from inside the dialog.
void showFighterDetails(BuildContext& context, const Fighter& fighter) {
  showDialog(context,
             [fighter](BuildContext&) {
               return Builder::make([fighter](BuildContext& inner) {
                 auto* ctx = &inner;
                 return fighterDetailView({.fighter = fighter,
                                           .onClose = [ctx] { Navigator::of(*ctx).pop(); },
                                           .fromLeft = false});
               });
             },
             {.barrierColor = QColor(0, 0, 0, 115),
              .barrierLabel = QStringLiteral("Fighter Details"),
              .duration = 0.3});
}

void showFighterDetails(BuildContext& context, std::int64_t level, const QString& name,
                        const QString& species) {
  showFighterDetails(context, placeholderFighter(level, name, species));
}

namespace {

struct FrameLook {
  kit::AbilityFrameType type;
  QColor tint;
};

// Two pairs share a feature: buff and deploy have the same blue in different frames, while attack
// and zone have the same frame in different colours. The return after the switch covers values
// outside the listed ones and looks like an attack.
FrameLook frameLook(ActionType type) {
  switch (type) {
    case ActionType::attack:
      return {kit::AbilityFrameType::attack, QColor(0xFFFF5252)};
    case ActionType::buff:
      return {kit::AbilityFrameType::support, QColor(0xFF448AFF)};
    case ActionType::deploy:
      return {kit::AbilityFrameType::tactical, QColor(0xFF448AFF)};
    case ActionType::zone:
      return {kit::AbilityFrameType::attack, QColor(0xFFE040FB)};
    case ActionType::heal:
      return {kit::AbilityFrameType::heal, QColor(0xFF69F0AE)};
  }
  return {kit::AbilityFrameType::attack, QColor(0xFFFF5252)};
}

// The action's asset path is the key of its sprite sheet. If the sheets or that key are missing, a
// lightning icon is drawn at 30.8, which is 0.7 of the sprite's 44.
WidgetPtr actionIcon(const BattleAction& action) {
  if (const auto sheets = AppAssetLoader::spriteSheets()) {
    const auto it = sheets->find(QString::fromStdString(action.assetPath()));
    if (it != sheets->end()) return kit::SpriteIcon(*it, int(action.assetIndex()), 44);
  }
  return Icon::make({.icon = StockIcon::Lightning, .size = 30.8, .color = Qt::white});
}

class CombatLogPanel final : public StatefulWidget {
 public:
  CombatLogPanel(protocol::MatchHistoryEntry e, std::optional<protocol::MatchRecord> r,
                 std::string viewer)
      : entry(std::move(e)), record(std::move(r)), viewerId(std::move(viewer)) {}
  std::shared_ptr<State> createState() const override;
  protocol::MatchHistoryEntry entry;
  std::optional<protocol::MatchRecord> record;
  std::string viewerId;
};

class CombatLogPanelState final : public StateOf<CombatLogPanel> {
 public:
  // Keeps the simulation out of build(), which runs again on each page change. The log is not
  // rebuilt if the widget later gets another record, so the panel should be created only when its
  // record is final.
  void initState() override {
    log_ = rebuildCombatLog(widget().record ? &*widget().record : nullptr, widget().viewerId);
  }

  WidgetPtr build(BuildContext& context) override {
    // Must be tested before the empty check: a log that requires an update has no rows either and
    // would otherwise be shown as having no actions.
    if (log_.requiresUpdate) return centred("REPLAY REQUIRES UPDATE", QColor(0xFFB54E4B));
    if (log_.rows.empty()) return centred("NO ACTIONS RECORDED", QColor(255, 255, 255, 61));
    // At least 1 from here on, because an empty log has returned above.
    const int pages = combatLogPageCount(log_.rows.size());
    (void)context;
    return Column(
        {.children = {
             Row({.mainAxisAlignment = MainAxisAlignment::Center,
                  .children = {arrow(false, page_ > 0),
                               Text::make({.text = QStringLiteral("COMBAT ACTIONS (%1/%2)")
                                                       .arg(page_ + 1)
                                                       .arg(pages),
                                           .style = kit::pixelText(7, QColor(255, 255, 255, 97))}),
                               arrow(true, page_ < pages - 1)}}),
             Expanded(PageView::make(
                 {.controller = &pager_,
                  .itemCount = pages,
                  .itemBuilder = [this](BuildContext&, int p) { return page(p); },
                  .onPageChanged = [this](int p) { setState([&] { page_ = p; }); }})),
         }});
  }

 private:
  static WidgetPtr centred(const char* text, QColor color) {
    return Center(Text::make({.text = QString::fromLatin1(text),
                              .style = kit::pixelText(8, color),
                              .textAlign = TextAlign::Center}));
  }

  // One sprite serves both directions and is mirrored for "previous". At an end the arrow only
  // becomes transparent and keeps its 32 by 32 box, so the title between the arrows does not
  // shift.
  WidgetPtr arrow(bool next, bool opaque) {
    WidgetPtr image;
    const auto sheets = AppAssetLoader::spriteSheets();
    if (sheets && sheets->contains(QStringLiteral("stats_icons"))) {
      image = kit::SpriteIcon(sheets->value(QStringLiteral("stats_icons")), 2 * 4 + 1, 32);
      if (!next) image = Transform::mirror(image);
    } else {
      image = Icon::make(
          {.icon = next ? StockIcon::Forward : StockIcon::Back, .size = 24, .color = Qt::white});
    }
    // A transparent arrow still takes taps; the pager stops at its ends.
    return GestureDetector::make(
        {.onTap =
             [this, next] {
               const int pages = combatLogPageCount(log_.rows.size());
               // On the first page "previous" gives clamp(-1, 0, pages - 1) = 0, which equals
               // page_, so nothing moves. page_ itself is not changed here but by onPageChanged.
               const int target = std::clamp(page_ + (next ? 1 : -1), 0, pages - 1);
               if (target != page_) pager_.animateToPage(target, 0.3, Curves::easeInOut);
             },
         .behavior = HitTestBehavior::Opaque,
         .child = SizedBox::make(
             {.width = 32,
              .height = 32,
              .child = Opacity::make({.opacity = opaque ? 1.0 : 0.0, .child = Center(image)})}),
         .key = Key(next ? "combat_log_next" : "combat_log_previous")});
  }

  WidgetPtr page(int p) {
    WidgetList rows;
    // The last page ends at the number of rows, so it can hold fewer cards than the others; they
    // are centred.
    const int end = std::min<int>(int(log_.rows.size()), (p + 1) * kCombatLogPageSize);
    for (int i = p * kCombatLogPageSize; i < end; ++i) rows.push_back(row(log_.rows[i]));
    return Row({.mainAxisAlignment = MainAxisAlignment::Center,
                .crossAxisAlignment = CrossAxisAlignment::Start,
                .children = std::move(rows)});
  }

  WidgetPtr row(const CombatLogRow& r) {
    // Used only for the species; the name and level shown in the details come from the history
    // entry below.
    const Fighter* side = r.isOpponent ? &*log_.opponent : &*log_.you;
    const auto speciesName = nameOf(side->species);
    const QString species = QString::fromUtf8(speciesName.data(), qsizetype(speciesName.size()));
    const auto& entry = widget().entry;
    // Both sides open the placeholder fighter: the opponent's under the history's name and level,
    // the player's as "YOU" at level 10.
    const QString name =
        r.isOpponent ? QString::fromStdString(entry.opponentName) : QStringLiteral("YOU");
    const std::int64_t level = r.isOpponent ? entry.opponentLevel.value_or(1) : 10;
    // Holds copies of its three values and takes the context as an argument, so it does not depend
    // on this row or its log entry when the tap comes.
    std::function<void(BuildContext&)> details = [name, level, species](BuildContext& c) {
      showFighterDetails(c, level, name, species);
    };
    const ActionPtr action = r.action;
    const FrameLook look = frameLook(action->type);
    auto* ctx = &context();
    auto portrait =
        GestureDetector::make({.onTap = [ctx, details] { details(*ctx); },
                               .behavior = HitTestBehavior::Opaque,
                               .child = kit::FighterPortrait::make(
                                   {.species = species, .facingRight = true, .size = 64})});
    auto frame =
        GestureDetector::make({.onTap =
                                   [ctx, action] {
                                     showDialog(*ctx, [action](BuildContext&) {
                                       return Builder::make([action](BuildContext& inner) {
                                         auto* c = &inner;
                                         return ActionDetailCard({.action = action, .onClose = [c] {
                                                                    Navigator::of(*c).pop();
                                                                  }});
                                       });
                                     });
                                   },
                               .behavior = HitTestBehavior::Opaque,
                               .child = kit::AbilityFrame::make({.frameType = look.type,
                                                                 .rarity = action->rarity,
                                                                 .size = 74,
                                                                 .icon = actionIcon(*action),
                                                                 .tint = look.tint})});
    return Padding::make(
        {.padding = EdgeInsets::symmetric(12, 0),
         .child = Column(
             {.mainAxisSize = MainAxisSize::Min,
              .children = {
                  Row({.mainAxisSize = MainAxisSize::Min,
                       .spacing = 8,
                       .children = {portrait, frame}}),
                  SizedBox::make({.height = 8}),
                  SizedBox::make(
                      {.width = 136,
                       .child = Text::make({.text = QString::fromStdString(action->name).toUpper(),
                                            .style = kit::pixelText(6, QColor(255, 255, 255, 179)),
                                            .textAlign = TextAlign::Center,
                                            .maxLines = 1,
                                            .overflow = TextOverflow::Ellipsis})}),
              }})});
  }

  // Set once in initState; build, the arrows and the pages only read it.
  CombatLog log_;
  // Handed to the PageView by address, so it belongs to the state and outlives the single builds.
  PageController pager_;
  // Counts from 0, while the title shows page_ + 1.
  int page_ = 0;
};

std::shared_ptr<State> CombatLogPanel::createState() const {
  return std::make_shared<CombatLogPanelState>();
}

}  // namespace

// Takes its arguments by value and moves them into the widget, so the panel has its own copy of
// the record and does not depend on the dialog's.
WidgetPtr combatLogPanel(protocol::MatchHistoryEntry entry,
                         std::optional<protocol::MatchRecord> record, std::string viewerId) {
  return std::make_shared<CombatLogPanel>(std::move(entry), std::move(record), std::move(viewerId));
}

}  // namespace grivvet::app
