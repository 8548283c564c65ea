/*
 * Draws the battle's head-up display and keeps it in step with the scene. battleHudFor collects
 * the scene's notifiers, fighters and callbacks, and battleHud wraps them in a widget. After that
 * the scene drives the display by changing the notifiers: bars, counter and banner listen to their
 * own, while each log entry passes through hudSidesAfter into one shared value for portraits and
 * badges. The built tree is reused until its inputs change, so a part that must change in between
 * needs a listener. The notifiers are raw pointers, so the scene has to outlive the display.
 */
#include "ui/screens/battle_hud/battle_hud.h"

#include "battle_game.h"
#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/state/game_controller.h"
#include "core/state/providers.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "core/utils/qt_text.h"
#include "fx/ability/ability_palette.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/icons.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/text.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/fighter_portrait.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "kit/widgets/settings_controls.h"
#include "models/species.h"
#include "simulation/status_effect.h"
#include "ui/screens/routes.h"
#include "ui/views/battle/battle_ability_loop_display.h"
#include "ui/views/battle/battle_page.h"
#include "ui/views/battle/victory_overlay.h"
#include "ui/views/cards/fighter_detail_view.h"

#include <set>
#include <unordered_map>
#include <utility>

namespace grivvet::app {

// Works out what both sides show after a log entry. An entry speaks of attacker and defender, so
// the two status lists trade places when the actor is not the player: with player "p" and an entry
// by "e" whose attacker list is {burn} and defender list is empty, the enemy shows burn and the
// player nothing. Each entry replaces both lists in full; without an entry the earlier sides
// stand.
HudSides hudSidesAfter(const HudSides& before, const std::optional<BattleLog>& entry,
                       const std::string& playerId) {
  if (!entry) return before;
  HudSides s;
  s.lastActor = entry->fighterId;
  const bool byPlayer = entry->fighterId == playerId;
  const auto& mine = byPlayer ? entry->attackerStatusEffectIds : entry->defenderStatusEffectIds;
  const auto& theirs = byPlayer ? entry->defenderStatusEffectIds : entry->attackerStatusEffectIds;
  s.playerStatus = mine.toVector();
  s.enemyStatus = theirs.toVector();
  return s;
}

// The fighter that acted last stays fully opaque and the other one fades to a quarter. Before the
// first entry there is no last actor, so both are opaque.
double hudPortraitOpacity(const std::optional<std::string>& lastActor,
                          const std::string& fighterId) {
  return !lastActor || *lastActor == fighterId ? 1.0 : 0.25;
}

// Gives the filled share of a bar: 30 of 120 is 0.25, while 150 of 120 is held at 1 and a negative
// value at 0. A maximum below 1 gives an empty bar and keeps zero out of the division. The casts
// matter, since whole-number division would turn 30 of 120 into 0.
double hudBarValue(long long value, long long maximum) {
  if (maximum < 1) return 0;
  return std::clamp(double(value) / double(maximum), 0.0, 1.0);
}

// From 99 turns upwards the counter reads VS instead of a number, and from 10 downwards it turns
// red: 98 shows as a plain 98, 10 as a red 10.
TurnCounterLook turnCounterLook(long long turnsLeft) {
  return {turnsLeft >= 99 ? QStringLiteral("VS") : QString::number(turnsLeft), turnsLeft <= 10};
}

namespace {

struct EffectIconInfo {
  QString sheet;
  int cell = 0;
  bool debuff = false;
  QString name, description;
};

// Built once per process: the catalogue does not change while the game runs.
const std::unordered_map<std::string, EffectIconInfo>& effectIconCache() {
  static const auto cache = [] {
    std::unordered_map<std::string, EffectIconInfo> map;
    auto add = [&map](const EffectTemplates& effects) {
      for (const auto& e : effects) {
        // The first template seen with an id wins, in catalogue order and with an action's target
        // effects before its own; later ones with that id are skipped, as are null entries.
        if (!e || map.count(e->id)) continue;
        // The text is copied by pointer and length, so it need not end in a zero byte.
        const auto sheet = e->badgeIconSheet();
        map.emplace(e->id, EffectIconInfo{QString::fromUtf8(sheet.data(), qsizetype(sheet.size())),
                                          int(e->badgeIconIndex()), e->isDebuff(),
                                          QString::fromStdString(e->name.str()),
                                          QString::fromStdString(e->description.str())});
      }
    };
    for (const auto& a : BattleAction::allActionsList()) {
      add(a->targetEffects);
      add(a->selfEffects);
    }
    return map;
  }();
  // The static is filled by the first caller, who pays for the walk through the whole catalogue;
  // later calls only return the reference.
  return cache;
}

// Badges are drawn with these in Modulate mode, which multiplies colours: white parts of the
// picture take the tint and black parts stay black.
const QColor kBuffTint(0xFF88CCFF);
const QColor kDebuffTint(0xFFFF6666);

}  // namespace

// Collects what a badge and its detail dialog show for a status id. An id that no action's effects
// contain comes back with `known` unset, the buff tint and the default picture fields; statusIcons
// gives such a badge no tap action.
StatusBadge statusBadgeFor(const std::string& statusId) {
  StatusBadge b;
  b.iconTint = b.detailTint = kBuffTint;
  const auto& cache = effectIconCache();
  const auto it = cache.find(statusId);
  if (it == cache.end()) return b;
  const auto& info = it->second;
  b.known = true;
  b.sheet = info.sheet;
  b.cell = info.cell;
  b.debuff = info.debuff;
  b.name = info.name;
  b.description = info.description;
  if (b.debuff) {
    b.detailTint = kDebuffTint;
    // Only the icon makes an exception for names that map to bleed, which take the glow colour of
    // that palette. The detail dialog uses the ordinary debuff red for them too.
    b.iconTint = fx::ability::elementForStatusName(info.name.toStdString()) == "bleed"
                     ? QColor::fromRgba(fx::abilityPalette("bleed")->glow)
                     : kDebuffTint;
  }
  return b;
}

// Makes the tinted sheets for the statuses found anywhere in the battle's log, before the display
// needs them, and returns how many it made. Missing sheets and tints that are already warm do not
// count: of three new statuses, two of which share a sheet and a tint, the result is 2.
int warmBattleBadgeTints(const std::vector<BattleLog>& entries,
                         const QHash<QString, QImage>& sheets) {
  // A set, because a status that lasts several turns appears in many entries and needs only one
  // lookup.
  std::set<std::string> ids;
  for (const BattleLog& entry : entries) {
    ids.insert(entry.attackerStatusEffectIds.begin(), entry.attackerStatusEffectIds.end());
    ids.insert(entry.defenderStatusEffectIds.begin(), entry.defenderStatusEffectIds.end());
  }
  int made = 0;
  for (const std::string& id : ids) {
    const auto badge = statusBadgeFor(id);
    const QImage sheet = sheets.value(badge.sheet);
    // The tint and blend mode have to be the ones statusIcons draws with; with others the warmed
    // picture would not be the one used.
    if (sheet.isNull() || kit::spriteIconTintWarm(sheet, badge.iconTint, BlendMode::Modulate))
      continue;
    kit::warmSpriteIconTint(sheet, badge.iconTint, BlendMode::Modulate);
    ++made;
  }
  return made;
}

// Reduces a name to lower-case ASCII letters and digits, so that case, spaces and punctuation do
// not matter in a comparison: "Fire-Ball 2" becomes "fireball2". Other bytes, accented letters
// included, are dropped, so a name made only of those becomes empty.
std::string normalisedAbilityName(std::string_view name) {
  std::string out;
  for (char c : name) {
    const char l = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) out.push_back(l);
  }
  return out;
}

// Finds the action whose picture stands for a log entry. The entry carries only a name, so both
// names are compared in reduced form and the first match in the catalogue wins.
ActionPtr logIconAbility(ActionType type, std::string_view actionName) {
  const auto wanted = normalisedAbilityName(actionName);
  for (const auto& a : BattleAction::allActionsList())
    if (normalisedAbilityName(a->name) == wanted) return a;
  // Without a match a stand-alone action is made, so the caller need not test for null. Its id
  // tells logIcon to pass over the ability's own art, and its common rarity still gives the frame
  // a value to draw.
  auto fallback = std::make_shared<BattleAction>();
  fallback->id = fallback->name = "fallback";
  fallback->type = type;
  fallback->rarity = ItemRarity::common;
  return fallback;
}

// Zone shares the attack frame. The switch has no default, which lets the compiler point out an
// action type added later; the return after it answers for a value outside the enumeration.
kit::AbilityFrameType frameTypeFor(ActionType type) {
  switch (type) {
    case ActionType::attack:
    case ActionType::zone:
      return kit::AbilityFrameType::attack;
    case ActionType::buff:
      return kit::AbilityFrameType::support;
    case ActionType::deploy:
      return kit::AbilityFrameType::tactical;
    case ActionType::heal:
      return kit::AbilityFrameType::heal;
  }
  return kit::AbilityFrameType::attack;
}

// Groups the types differently from frameTypeFor: deploy shares the blue of buff here, while zone
// has an orange of its own instead of the attack red.
QColor actionTypeTint(ActionType type) {
  switch (type) {
    case ActionType::attack:
      return QColor(0xFFF44336);
    case ActionType::buff:
    case ActionType::deploy:
      return QColor(0xFF2196F3);
    case ActionType::zone:
      return QColor(0xFFFF9800);
    case ActionType::heal:
      return QColor(0xFF4CAF50);
  }
  return QColor(0xFFF44336);
}

namespace {

using namespace grivvet::ui;

const QString kBattleHudLog = QStringLiteral("BattleHud");
using IconMap = std::shared_ptr<const SpriteSheetMap>;

TextStyle ps2p(double size, QColor color, std::vector<TextShadow> shadows = {},
               std::optional<double> height = std::nullopt) {
  TextStyle s{.fontFamily = QString::fromLatin1(Fonts::kPixelFamily),
              .fontSize = size,
              .color = color,
              .height = height};
  // An empty list leaves the style's shadows unset, which is not the same as setting an empty
  // list.
  if (!shadows.empty()) s.shadows = std::move(shadows);
  return s;
}

const std::vector<TextShadow>& numberShadow() {
  static const std::vector<TextShadow> s = {
      {.color = Qt::black, .offset = {1, 1}, .blurRadius = 1}};
  return s;
}

Gradient bands(std::initializer_list<QRgb> colours) {
  // Four equal bands with hard edges: each colour twice, at the band's two ends.
  Gradient g;
  g.begin = Alignment::topCenter();
  g.end = Alignment::bottomCenter();
  // The stops run 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1: each colour begins at the very stop
  // where the one before it ends, which gives the hard edge. The step is fixed at a quarter, so
  // the list must hold four colours to fill the range exactly.
  int i = 0;
  for (QRgb c : colours) {
    g.colors.push_back(QColor::fromRgba(c));
    g.colors.push_back(QColor::fromRgba(c));
    g.stops.push_back(i * 0.25);
    g.stops.push_back((i + 1) * 0.25);
    ++i;
  }
  return g;
}

// Text shadows and frames reach a few pixels out of a part's box.
constexpr double kPartOverflow = 8;

// A part of the top bar with a picture of its own.
WidgetPtr kept(WidgetPtr part) {
  return LayerCache::make({.child = std::move(part), .overflow = kPartOverflow});
}

// A blurred text shadow settles on its second paint (the paragraph keeps it from then on), so a
// part holding one takes its picture again on the frame after each change.
class RenderSettlingCache final : public RenderLayerCache {
 protected:
  void paintCached(PaintContext& context, QPointF offset) override {
    // Take a change in frame 1: the base class renders the picture and settle_ becomes true. The
    // next paint marks it stale here, so it is rendered a second time and settle_ goes back to
    // false. The paint after that reuses the picture.
    if (settle_) markNeedsPaint();
    const int before = cacheRenders();
    RenderLayerCache::paintCached(context, offset);
    // The test of the old settle_ ends the cycle: without it the second render would count as a
    // change and ask for a third, and the picture would be rendered again on each paint.
    settle_ = !settle_ && cacheRenders() != before;
  }

 private:
  bool settle_ = false;
};

class SettlingCache final : public BoxWidget<SettlingCache, RenderSettlingCache> {
 public:
  explicit SettlingCache(WidgetPtr child) : BoxWidget(Key(), std::move(child)) {}
  void apply(RenderSettlingCache& r) const {
    if (assignIfChanged(r.overflow, kPartOverflow)) r.markNeedsPaint();
  }
};

WidgetPtr keptText(WidgetPtr part) {
  return std::make_shared<SettlingCache>(std::move(part));
}

// Returns the whole sheet stored under the key; picking a cell is left to the caller. The image is
// null while the sheets are not loaded or when the key is unknown, and callers test for that.
QImage sheetCell(const IconMap& icons, const QString& key) {
  if (!icons) return {};
  const auto it = icons->find(key);
  return it == icons->end() ? QImage() : *it;
}

WidgetPtr statusIcon(const StatusBadge& badge, const QImage& sheet, double size,
                     std::optional<QColor> tint) {
  return kit::SpriteIcon(sheet, badge.cell, size, tint, BlendMode::Modulate);
}

// The effect detail: the battle plays on underneath.
void showEffectDetail(BuildContext& context, const StatusBadge& badge, const QImage& sheet) {
  // The builder takes the badge and the sheet by value, because the dialog can stay open after the
  // badge row it was opened from has been rebuilt without that status.
  showDialog(
      context,
      [badge, sheet](BuildContext& dialogContext) -> WidgetPtr {
        const QColor state = badge.detailTint;
        QColor faded = state;
        faded.setAlphaF(0.7);
        // The tap handler closes the dialog through the dialog's own context, so this pointer is
        // good only as long as the dialog is.
        auto* ctx = &dialogContext;
        auto body = Container::make(
            {.padding = EdgeInsets::all(12),
             .width = 200,
             .decoration = BoxDecoration{.color = QColor::fromRgba(0xEE1A1A2E),
                                         .border = BorderSide{.color = state, .width = 1.5},
                                         .borderRadius = BorderRadius::circular(4)},
             .child = Column(
                 {.crossAxisAlignment = CrossAxisAlignment::Start,
                  .mainAxisSize = MainAxisSize::Min,
                  .children = {
                      Row({.children = {statusIcon(badge, sheet, 24, state),
                                        SizedBox::make({.width = 8}),
                                        Expanded(Text::make({.text = badge.name.toUpper(),
                                                             .style = ps2p(8, state, {}, 1.3)}))}}),
                      SizedBox::make({.height = 8}),
                      Text::make(
                          {.text = badge.debuff ? QStringLiteral("DEBUFF") : QStringLiteral("BUFF"),
                           .style = ps2p(6, faded, {}, 1.2)}),
                      SizedBox::make({.height = 4}),
                      Text::make({.text = badge.description,
                                  .style = ps2p(6, QColor(255, 255, 255, 179), {}, 1.4)}),
                  }})});
        // Opaque hit testing makes the empty area round the card take taps too, so a tap beside
        // the card closes the dialog just like one on it.
        return GestureDetector::make({.onTap = [ctx] { Navigator::of(*ctx, true).pop(); },
                                      .behavior = HitTestBehavior::Opaque,
                                      .child = Center(body)});
      },
      {.barrierColor = QColor(0, 0, 0, 97)});
}

class BattleHudWidget final : public state::ConsumerStatefulWidget {
 public:
  explicit BattleHudWidget(BattleHudArgs a) : args(std::move(a)) {}
  std::shared_ptr<State> createState() const override;
  BattleHudArgs args;
};

class BattleHudState final : public state::ConsumerState<BattleHudWidget> {
 public:
  void initState() override {
    subscribe(widget().args.log);
    // If the sheets are already loaded, the first build has them and the tints are warmed at once.
    // Otherwise both calls do nothing useful yet, and loadIcons does the work when the load ends.
    icons_ = AppAssetLoader::spriteSheets();
    warmBadges();
    startUnawaited(loadIcons());
  }
  void didUpdateWidget(const StatefulWidget& old) override {
    // A new log means moving the listener: off the old notifier, then onto the new one. The id is
    // zeroed in between because subscribe leaves it alone when the new log is null, and dispose
    // takes a non-zero id as a listener still to be removed.
    auto* before = static_cast<const BattleHudWidget&>(old).args.log;
    if (before != widget().args.log) {
      if (before) before->removeListener(listener_);
      listener_ = 0;
      subscribe(widget().args.log);
    }
    // Compared by pointer, so another battle's list gets its tints warmed, but entries added to
    // the same list later are not noticed here.
    if (static_cast<const BattleHudWidget&>(old).args.entries != widget().args.entries)
      warmBadges();
  }
  void dispose() override {
    if (widget().args.log && listener_) widget().args.log->removeListener(listener_);
  }

  WidgetPtr build(BuildContext&) override {
    const auto& a = widget().args;
    // Watching the settings rebuilds the display when the player switches the battle log on or
    // off.
    const bool showLog = ref().watch(battleSettingsProvider).state().showBattleLog;
    // The scene's page rebuilds its overlays every frame. Handing back the same tree stops that
    // rebuild here: the bars, counter, strips and banner rebuild themselves on their notifiers,
    // and the cached pictures below stay valid.
    const BuiltFrom from = builtFrom(a, showLog);
    // The pointer is tested first because loadIcons clears it to force a new tree even though the
    // inputs are the same.
    if (built_ && from == builtFrom_) return built_;
    builtFrom_ = from;
    WidgetList layers;
    // The top bar has no picture of its own: each part that changes on its own time (a bar, the
    // glow, a portrait's fade, the counter) keeps one, so a change repaints that part alone.
    layers.push_back(Positioned::make(
        {.left = 0,
         .top = 0,
         .right = 0,
         .child = Padding::make(
             {.padding = EdgeInsets::all(16),
              .child =
                  Row({.crossAxisAlignment = CrossAxisAlignment::Start,
                       .children = {Expanded(section(true)), SizedBox::make({.width = 20}),
                                    SizedBox::make({.width = 90, .child = centre()}),
                                    SizedBox::make({.width = 20}), Expanded(section(false))}})})}));
    if (a.log && a.player)
      layers.push_back(Positioned::make(
          {.left = 16, .bottom = 16, .child = battleAbilityLoopDisplay(a.player, *a.log, 48)}));
    if (a.log && a.enemy)
      layers.push_back(Positioned::make(
          {.right = 16, .bottom = 16, .child = battleAbilityLoopDisplay(a.enemy, *a.log, 48)}));
    if (showLog && a.log)
      layers.push_back(Positioned::make(
          {.left = 0,
           .right = 0,
           .bottom = 20,
           // Between entries the banner keeps its picture; its slide reaches below its box.
           .child = Center(LayerCache::make({.child = banner(), .overflow = 40}))}));
    built_ = Stack::make({.fit = StackFit::Expand, .children = std::move(layers)});
    return built_;
  }

 private:
  // What the built tree was made from; the callbacks are read when they run.
  struct BuiltFrom {
    // Notifiers and fighters are compared by address. A new value in the same notifier is no
    // reason to rebuild, since the part concerned listens to it, but a different notifier is,
    // since the old tree would go on listening to the old one.
    const void *playerHp, *enemyHp, *playerEnergy, *enemyEnergy, *log, *turnsLeft;
    long long playerMaxHp, enemyMaxHp, playerMaxEnergy, enemyMaxEnergy;
    QString playerName, enemyName;
    const Fighter *player, *enemy;
    // `exit` records only whether there is an exit callback, which decides whether the button
    // exists.
    bool interactive, exit, showLog;
    // Compares each member, so a new input of the tree must be added to this struct and to
    // builtFrom; left out, a change to it would still return the old tree.
    bool operator==(const BuiltFrom&) const = default;
  };
  static BuiltFrom builtFrom(const BattleHudArgs& a, bool showLog) {
    // The values have to follow the order of the members. Neighbours often share a type, so two
    // swapped pointers or maxima would still compile.
    return {a.playerHp,     a.enemyHp,     a.playerEnergy, a.enemyEnergy,     a.log,
            a.turnsLeft,    a.playerMaxHp, a.enemyMaxHp,   a.playerMaxEnergy, a.enemyMaxEnergy,
            a.playerName,   a.enemyName,   a.player.get(), a.enemy.get(),     a.interactive,
            bool(a.onExit), showLog};
  }

  // The listener holds a raw `this`, so whoever subscribes must also remove it: didUpdateWidget
  // when the log changes, dispose at the end. Without a log no listener is added.
  void subscribe(ValueNotifier<std::optional<BattleLog>>* log) {
    if (!log) return;
    listener_ = log->addListener([this] { onLogUpdate(); });
  }

  // A badge's tint covers its whole sheet: made on the frame of a battle's first status, it
  // would stall that frame.
  void warmBadges() {
    // The entries and the sheets can arrive in either order, so this is called wherever one of
    // them may have changed. Repeating it costs little, because tints already made are skipped.
    const auto& a = widget().args;
    if (a.entries && icons_) warmBattleBadgeTints(*a.entries, *icons_);
  }

  void onLogUpdate() {
    const auto& a = widget().args;
    const auto& entry = a.log->value();
    // Without the player's id an entry cannot be split into own and enemy side. A cleared log is
    // passed over too, so the last badges and fades stay as they are.
    if (!entry || !a.player) return;
    auto next = hudSidesAfter(sides_.value(), entry, a.player->id);
    // Entries that leave the actor and both status lists the same stop here and rebuild neither
    // portraits nor badges.
    if (next == sides_.value()) return;
    // Only the portraits and badges show the sides: they listen, the rest of the tree stays.
    sides_.setValue(std::move(next));
  }

  QCoro::Task<void> loadIcons() {
    // Kept in the coroutine's frame until it ends, because members are used again after the wait.
    auto alive = keepAlive();
    try {
      GRIVVET_AWAIT(const auto assets =, AppAssetLoader::loadAssets());
      (void)assets;
      // The battle may have been left during the load, and setState must not run on a state that
      // is out of the tree.
      if (!mounted()) co_return;
      // The sheets are not among the inputs build compares, so without the reset it would hand
      // back the tree made before they were loaded.
      setState([&] {
        icons_ = AppAssetLoader::spriteSheets();
        built_.reset();
      });
      warmBadges();
    } catch (const std::exception& e) {
      // The display goes on after a failed load. If there were no sheets before, the badges are
      // left out and the banner falls back to a stock icon.
      Debug::error(
          QStringLiteral("BattleHud: Error loading assets: ") + QString::fromUtf8(e.what()),
          describeError(e));
    }
  }

  // Builds one side of the top bar. The enemy's side is a mirror image of the player's: rows are
  // put together in the player's order and reversed, while alignment and fill direction are
  // switched.
  WidgetPtr section(bool player) {
    const auto& a = widget().args;
    const auto& fighter = player ? a.player : a.enemy;
    auto* hp = player ? a.playerHp : a.enemyHp;
    auto* energy = player ? a.playerEnergy : a.enemyEnergy;
    const long long maxHp = player ? a.playerMaxHp : a.enemyMaxHp;
    const long long maxEnergy = player ? a.playerMaxEnergy : a.enemyMaxEnergy;
    const QString name = player ? a.playerName : a.enemyName;
    const auto outer = player ? CrossAxisAlignment::Start : CrossAxisAlignment::End;
    const auto textAlign = player ? TextAlign::Left : TextAlign::Right;

    auto energyRow = [&] {
      auto* self = this;
      // The bar is the expanding child, so it takes the width that the badges leave and gives way
      // as more of them appear. The badges sit in a builder of their own, so new statuses rebuild
      // just them.
      WidgetList r = {Expanded(superBar(energy, maxEnergy, player)), SizedBox::make({.width = 4}),
                      kept(ListenableBuilder::make(
                          {.listenable = &sides_, .builder = [self, player](BuildContext&) {
                             const HudSides& s = self->sides_.value();
                             return self->statusIcons(player ? s.playerStatus : s.enemyStatus);
                           }}))};
      if (!player) std::reverse(r.begin(), r.end());
      return Row({.children = std::move(r)});
    }();
    // The four sharp shadows, each one pixel off on a diagonal, form an outline round the name;
    // the fifth, lower and blurred, is its drop shadow.
    static const std::vector<TextShadow> nameShadows = {
        {.color = Qt::black, .offset = {-1, -1}},
        {.color = Qt::black, .offset = {1, -1}},
        {.color = Qt::black, .offset = {1, 1}},
        {.color = Qt::black, .offset = {-1, 1}},
        {.color = Qt::black, .offset = {0, 2}, .blurRadius = 2}};
    // This block does not need a fighter: the name comes from the arguments, and the level reads
    // LV 1 when there is none.
    auto info = Column(
        {.crossAxisAlignment = outer,
         .mainAxisSize = MainAxisSize::Min,
         .children = {
             energyRow, SizedBox::make({.height = 4}),
             // One picture for both lines: the name's blurred shadow reaches the level's.
             keptText(Column(
                 {.crossAxisAlignment = outer,
                  .mainAxisSize = MainAxisSize::Min,
                  .children = {
                      Text::make({.text = name.toUpper(),
                                  .style = ps2p(10, Qt::white, nameShadows),
                                  .textAlign = textAlign,
                                  .maxLines = 1,
                                  .overflow = TextOverflow::Ellipsis}),
                      SizedBox::make({.height = 2}),
                      Text::make({.text = QStringLiteral("LV %1").arg(fighter ? fighter->level : 1),
                                  .style = ps2p(7, QColor(0xFFFFEB3B),
                                                {{.color = Qt::black, .offset = {1, 1}}}),
                                  .textAlign = textAlign})}}))}});
    // The gap of 20 comes last for the player and, after the reversal, first for the enemy, so on
    // both sides it lies towards the turn counter.
    WidgetList row = {portrait(fighter, player), SizedBox::make({.width = 5}), Expanded(info),
                      SizedBox::make({.width = 20})};
    if (!player) std::reverse(row.begin(), row.end());
    return Column({.crossAxisAlignment = CrossAxisAlignment::Stretch,
                   .mainAxisSize = MainAxisSize::Min,
                   .children = {hpBar(hp, maxHp, player), SizedBox::make({.height = 5}),
                                Row({.crossAxisAlignment = CrossAxisAlignment::Start,
                                     .children = std::move(row)})}});
  }

  static WidgetPtr barNumber(long long value, bool player) {
    auto number =
        Text::make({.text = QString::number(value), .style = ps2p(8, Qt::white, numberShadow())});
    // The number is pinned 14 from the bar's inner end, which the fill reaches last: the right end
    // for the player, the left for the enemy. The opposite side is left unpinned.
    return Positioned::make({.left = player ? std::nullopt : std::optional<double>(14),
                             .top = 0,
                             .right = player ? std::optional<double>(14) : std::nullopt,
                             .bottom = 0,
                             .child = Center(number)});
  }

  static WidgetPtr hpBar(ValueNotifier<long long>* hp, long long maxHp, bool player) {
    // Without a notifier an empty box of the same height holds the place, so the rows below do not
    // move up.
    if (!hp) return SizedBox::make({.height = 28});
    return keptText(ListenableBuilder::make(
        {.listenable = hp, .builder = [hp, maxHp, player](BuildContext&) -> WidgetPtr {
           // Static, so the gradient is made once and shared by both sides instead of being made
           // again at each change of health.
           static const Gradient fill = bands({0xFFFFEB3B, 0xFFF0C800, 0xFFF19600, 0xFFF17200});
           return SizedBox::make(
               {.height = 28,
                .child = Stack::make({.fit = StackFit::Expand,
                                      .children = {kit::TexturedProgressBar::make(
                                                       {.height = 28,
                                                        .value = hudBarValue(hp->value(), maxHp),
                                                        .fillGradient = fill,
                                                        .fillFromLeft = player,
                                                        .insetFactor = 0.32}),
                                                   barNumber(hp->value(), player)}})});
         }}));
  }

  static WidgetPtr superBar(ValueNotifier<long long>* energy, long long maxEnergy, bool player) {
    if (!energy) return SizedBox::make({.height = 26});
    return ListenableBuilder::make(
        {.listenable = energy, .builder = [energy, maxEnergy, player](BuildContext&) -> WidgetPtr {
           static const Gradient fill = bands({0xFF70D0C0, 0xFF50C0B0, 0xFF309080, 0xFF185848});
           auto bar =
               Stack::make({.fit = StackFit::Expand,
                            .children = {kit::TexturedProgressBar::make(
                                             {.height = 26,
                                              .value = hudBarValue(energy->value(), maxEnergy),
                                              .fillGradient = fill,
                                              .fillFromLeft = player,
                                              .insetFactor = 0.32,
                                              .glow = kit::AetherFillGlow::make()}),
                                         barNumber(energy->value(), player)}});
           // The padding of 200 on the inner side makes this bar shorter than the health bar above
           // it. The cached picture goes round the bar alone, so the empty stretch is not part of
           // it.
           return SizedBox::make(
               {.height = 26,
                .child = Padding::make({.padding = player ? EdgeInsets::only(0, 0, 200, 0)
                                                          : EdgeInsets::only(200, 0, 0, 0),
                                        .child = keptText(bar)})});
         }});
  }

  WidgetPtr portrait(const std::shared_ptr<const Fighter>& fighter, bool player) {
    // An empty box of the portrait's size keeps the row's layout when there is no fighter; it
    // takes no taps.
    if (!fighter) return SizedBox::make({.width = 64, .height = 64});
    const auto species = nameOf(fighter->species);
    // Made once outside the builder below, so a change of sides alters the opacity and reuses the
    // same picture widget.
    auto picture = kit::FighterPortrait::make(
        {.species = QString::fromUtf8(species.data(), qsizetype(species.size())),
         .facingRight = player,
         .size = 64.0});
    auto* self = this;
    // A copy, because the builder runs long after this call and must not depend on the reference
    // passed in.
    const std::string id = fighter->id;
    auto shown = ListenableBuilder::make(
        {.listenable = &sides_, .builder = [self, id, picture](BuildContext&) {
           return AnimatedOpacity(hudPortraitOpacity(self->sides_.value().lastActor, id), 0.3,
                                  picture);
         }});
    return GestureDetector::make({.onTap = [this, player] { showStatsDialog(player); },
                                  .behavior = HitTestBehavior::Opaque,
                                  .child = kept(shown)});
  }

  WidgetPtr statusIcons(const std::vector<std::string>& ids) {
    if (ids.empty()) return SizedBox::shrink();
    WidgetList icons;
    for (const auto& id : ids) {
      const auto badge = statusBadgeFor(id);
      const QImage sheet = sheetCell(icons_, badge.sheet);
      // A badge whose sheet is missing is skipped and the others close up. Once loadIcons has the
      // sheets, its rebuild runs this again and the badge appears.
      if (sheet.isNull()) continue;
      WidgetPtr icon = Padding::make({.padding = EdgeInsets::only(0, 0, 2, 0),
                                      .child = statusIcon(badge, sheet, 16, badge.iconTint)});
      // An unknown status has no name or description to show, so its icon does not react to taps.
      if (badge.known) {
        auto* self = this;
        icon = GestureDetector::make({.onTap =
                                          [self, badge, sheet] {
                                            // A tap can arrive when the display is already out of
                                            // the tree, where its context must not be used.
                                            if (self->mounted())
                                              showEffectDetail(self->context(), badge, sheet);
                                          },
                                      .behavior = HitTestBehavior::Opaque,
                                      .child = icon});
      }
      icons.push_back(icon);
    }
    return Row({.mainAxisSize = MainAxisSize::Min, .children = std::move(icons)});
  }

  WidgetPtr centre() {
    const auto& a = widget().args;
    // Stands in for the counter when there is no turn notifier. In an interactive battle this box
    // still opens the settings when tapped.
    WidgetPtr counter = SizedBox::make({.height = 60});
    if (a.turnsLeft) {
      auto* turns = a.turnsLeft;
      counter = ListenableBuilder::make(
          {.listenable = turns, .builder = [turns](BuildContext&) -> WidgetPtr {
             // The look is worked out inside the builder, so text and colour change together:
             // going from 11 to 10 turns the counter red in the same rebuild.
             const auto look = turnCounterLook(turns->value());
             return SizedBox::make(
                 {.height = 60,
                  .child = Center(kit::BitmapText::make(
                      {.text = look.text,
                       .scale = 0.35,
                       .color = look.red ? std::optional<QColor>(QColor(0xFFF44336)) : std::nullopt,
                       .letterSpacing = -10}))});
           }});
    }
    counter = KeyedSubtree::make(Key("battle_turn_counter"), kept(counter));
    // The counter doubles as the settings button, but only in an interactive battle.
    if (a.interactive) {
      auto* self = this;
      counter = kit::GrivvetGestureDetector::make(
          {.child = counter,
           .onTap =
               [self] {
                 if (self->mounted())
                   kit::showBounceDialog([](BuildContext&) { return kit::BattleSettingsModal(); },
                                         self->context());
               },
           .behavior = HitTestBehavior::Opaque});
    }
    WidgetList column = {
        Padding::make({.padding = EdgeInsets::only(0, 8, 0, 0), .child = counter})};
    if (a.interactive && a.onExit) {
      auto* self = this;
      auto exit = [self] {
        // The callback is read from the current widget at the tap. The tree is kept when one
        // callback merely replaces another, so a copy captured here would go on calling the old
        // one.
        if (self->mounted() && self->widget().args.onExit) self->widget().args.onExit();
      };
      column.push_back(kit::GrivvetGestureDetector::make(
          {.child = kept(kit::PixelFrame::make(
               {.decoration = {.color = QColor(0xFFB54E4B),
                               .border = {2, 12, QColor::fromRgba(0xA41B110C), 2}},
                .padding = EdgeInsets::all(2),
                .child =
                    kit::PixelFrame::make({.decoration = {.color = QColor(0xFF633332),
                                                          .border = {2, 12, Qt::transparent, 2}},
                                           .padding = EdgeInsets::symmetric(10, 6),
                                           .child = Text::make({.text = QStringLiteral("EXIT"),
                                                                .style = ps2p(8, Qt::white),
                                                                .maxLines = 1})})})),
           .onTap = exit}));
    }
    return Column({.mainAxisSize = MainAxisSize::Min, .children = std::move(column)});
  }

  WidgetPtr banner() {
    // Must not be null: build calls this method only when a log is set.
    auto* log = widget().args.log;
    return ListenableBuilder::make({.listenable = log, .builder = [this, log](BuildContext&) {
                                      return AnimatedSwitcher::make(
                                          {.duration = 0.3,
                                           .switchInCurve = Curves::easeOutBack,
                                           .switchOutCurve = Curves::easeInBack,
                                           .transitionBuilder = bannerTransition,
                                           .child = bannerFor(log->value())});
                                    }});
  }

  static WidgetPtr bannerTransition(WidgetPtr child, Animation& animation) {
    // The same animation drives both effects: the banner rises from an offset of 0.5 below its
    // place while it fades in.
    return FadeTransition(animation,
                          SlideTransition(animation, QPointF(0, 0.5), QPointF(0, 0), child));
  }

  WidgetPtr bannerFor(const std::optional<BattleLog>& entry) {
    // An empty widget when there is no entry, so the switcher also animates the first banner's
    // arrival and the last one's removal. The key below tells banners apart: turn 3, fighter "a"
    // and message "Hits" give "3|a|Hits", and a following entry equal in these three parts counts
    // as the same banner.
    if (!entry) return SizedBox::shrink();
    // Each entry is its own banner, so the switcher animates every change.
    const Key key(QStringLiteral("%1|%2|%3")
                      .arg(entry->turn)
                      .arg(q(entry->fighterId))
                      .arg(q(entry->message)));
    return Container::make(
        {.padding = EdgeInsets::symmetric(16, 8),
         .decoration =
             BoxDecoration{.color = QColor(0, 0, 0, 204),
                           .border = BorderSide{.color = QColor(255, 255, 255, 61), .width = 1}},
         .child = Row({.mainAxisSize = MainAxisSize::Min,
                       .children = {logIcon(*entry), SizedBox::make({.width = 8}),
                                    Flexible::make(
                                        {.child = Text::make({.text = q(entry->message).toUpper(),
                                                              .style = ps2p(10, Qt::white, {}, 1.2),
                                                              .textAlign = TextAlign::Center})})}}),
         .key = key});
  }

  WidgetPtr logIcon(const BattleLog& entry) {
    // The symbol is chosen in three steps: the ability's own art, then a cell of the general sheet
    // picked by action type, then a stock icon that needs no sheet at all.
    const auto ability = logIconAbility(entry.actionType, entry.actionName);
    WidgetPtr symbol;
    const QImage own = sheetCell(icons_, QString::fromStdString(ability->assetPath()));
    const QImage generic =
        sheetCell(icons_, QStringLiteral("assets/images/ui/special_moves_01.png"));
    // The id is tested as well as the image, so that a made-up action does not show whatever its
    // default path and index happen to point at.
    if (!own.isNull() && ability->id != "fallback") {
      symbol = kit::SpriteIcon(own, int(ability->assetIndex()), 20);
    } else if (!generic.isNull()) {
      int cell = 0;  // attack and zone: row 0, column 0
      if (entry.actionType == ActionType::buff || entry.actionType == ActionType::deploy) cell = 4;
      if (entry.actionType == ActionType::heal) cell = 3;
      symbol = kit::SpriteIcon(generic, cell, 20);
    } else {
      // Reached when neither sheet is there. Zone gets the arrow together with buff and deploy
      // here, though on the general sheet it shares the attack cell.
      const StockIcon icon = entry.actionType == ActionType::attack ? StockIcon::Lightning
                             : entry.actionType == ActionType::heal ? StockIcon::Heart
                                                                    : StockIcon::ArrowUp;
      symbol = Icon::make({.icon = icon, .size = 16, .color = Qt::white});
    }
    return kit::AbilityFrame::make({.frameType = frameTypeFor(entry.actionType),
                                    .rarity = ability->rarity,
                                    .size = 32,
                                    .icon = symbol,
                                    .tint = actionTypeTint(entry.actionType)});
  }

  void showStatsDialog(bool player) {
    const auto& a = widget().args;
    const auto& fighter = player ? a.player : a.enemy;
    // Tested before the pause: once the battle is paused, only the end of the route opened below
    // resumes it, so returning later would leave it standing still.
    if (!fighter || !mounted()) return;
    Debug::log(QStringLiteral("BattleHud: Requesting Game Pause..."), kBattleHudLog);
    if (a.onPause) {
      a.onPause();
      Debug::log(QStringLiteral("BattleHud: onPause called."), kBattleHudLog);
    } else {
      Debug::log(QStringLiteral("BattleHud: onPause is NULL!"), kBattleHudLog);
    }
    // The page gets its own copy of the fighter, so it shows the state at the tap and does not
    // depend on the display staying alive.
    auto shown = std::make_shared<Fighter>(*fighter);
    auto route = PageRoute::make({.builder = [shown, player](BuildContext& context) -> WidgetPtr {
                                    auto* ctx = &context;
                                    return fighterDetailView(
                                        {.fighter = *shown,
                                         .onClose = [ctx] { Navigator::of(*ctx).maybePop(); },
                                         .fromLeft = player});
                                  },
                                  .opaque = false,
                                  .transition = PageTransition::Fade});
    // Copied now, because the display may be gone by the time the page closes and its widget can
    // then no longer be asked. What the callback refers to must still exist at that point.
    auto onResume = a.onResume;
    // The resume is tied to the end of the route and not to onClose, so the close handler only has
    // to pop the page.
    Navigator::of(context(), true).push(route).then([onResume](const std::any&) {
      Debug::log(QStringLiteral("BattleHud: Requesting Game Resume..."), kBattleHudLog);
      if (onResume) {
        onResume();
        Debug::log(QStringLiteral("BattleHud: onResume called."), kBattleHudLog);
      } else {
        Debug::log(QStringLiteral("BattleHud: onResume is NULL!"), kBattleHudLog);
      }
    });
  }

  // Zero means that no listener is registered.
  ListenerId listener_ = 0;
  // The sides after the latest entry, the one source for the portraits' fades and the status
  // badges.
  ValueNotifier<HudSides> sides_;
  IconMap icons_;
  WidgetPtr built_;
  BuiltFrom builtFrom_{};
};

std::shared_ptr<State> BattleHudWidget::createState() const {
  return std::make_shared<BattleHudState>();
}

}  // namespace

WidgetPtr battleHud(BattleHudArgs args) {
  return std::make_shared<BattleHudWidget>(std::move(args));
}

// Maps the scene's first fighter to the player and its second to the enemy. The arguments hold
// pointers into the scene and callbacks that refer to it, so the scene must not go before the
// display does.
WidgetPtr battleHudFor(game::BattleGame& scene, std::function<void()> onExit) {
  BattleHudArgs a;
  a.playerHp = &scene.p1HpNotifier;
  a.enemyHp = &scene.p2HpNotifier;
  a.playerEnergy = &scene.p1EnergyNotifier;
  a.enemyEnergy = &scene.p2EnergyNotifier;
  const auto& p1 = scene.p1Fighter();
  const auto& p2 = scene.p2Fighter();
  // Either fighter may be missing; its maxima and name then keep their defaults and the display
  // shows an empty portrait box.
  if (p1) {
    a.player = p1;
    // The maxima are read once, not listened to: a later change reaches the bars only through
    // newly made arguments.
    a.playerMaxHp = p1->totalStats().health;
    a.playerMaxEnergy = p1->maxEnergy();
    a.playerName = QString::fromStdString(p1->name);
  }
  if (p2) {
    a.enemy = p2;
    a.enemyMaxHp = p2->totalStats().health;
    a.enemyMaxEnergy = p2->maxEnergy();
    a.enemyName = QString::fromStdString(p2->name);
  }
  a.log = &scene.currentLogNotifier;
  // Points into the scene's result, so it is good only while that result stays in place. Without a
  // result there is nothing to warm in advance.
  if (const auto& result = scene.result()) a.entries = &result->logs;
  a.turnsLeft = &scene.turnsLeftNotifier;
  a.onPause = [&scene] { scene.pauseGame(); };
  a.onResume = [&scene] { scene.resumeGame(); };
  a.onExit = std::move(onExit);
  return battleHud(std::move(a));
}

BattlePageOverlays outcomeBattleOverlays(
    game::BattleGame& scene, state::ProviderContainer& container, std::function<void()> onExit,
    std::function<ui::WidgetPtr(const BattleOutcome&)> rewardSelection) {
  // The builders below keep references to the scene and the container, so both have to outlive the
  // overlays.
  BattlePageOverlays overlays;
  auto* c = &container;
  overlays.hud = [&scene](BuildContext&, Game&) { return battleHudFor(scene); };
  // The callbacks are moved into the closure once, but copied on each call, so the overlay can be
  // built more than once.
  overlays.victory = [&scene, c, onExit = std::move(onExit),
                      rewardSelection = std::move(rewardSelection)](BuildContext&, Game&) {
    // The overlay gets shared ownership of the audio service, which works only because the service
    // is itself held by a shared pointer.
    return victoryOverlay(scene, c->read(audioServiceProvider).shared_from_this(), onExit,
                          rewardSelection);
  };
  return overlays;
}

}  // namespace grivvet::app
