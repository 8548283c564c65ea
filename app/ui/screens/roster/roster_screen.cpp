/*
 * Shows the player's fighters as a grid of cards next to a RECRUIT tab, and lets a fighter be made
 * active, renamed or deleted. RosterState takes the roster from the watched game state at each
 * build, and sends selection and deletion to the game controller. The same widget serves as the
 * home page's content and as a dialog; select() tells the two apart, since a dialog has to close
 * itself first. The species already seen on the RECRUIT tab are kept in the preferences and, set
 * against the account's unlocked species, give that tab's badge number.
 */
#include "ui/screens/roster/roster_screen.h"

#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/state/game_controller.h"
#include "core/state/providers.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/icons.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/scroll.h"
#include "grivvet/ui/text.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/account_dialogs.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/fighter_portrait.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/pixel_text.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "models/species.h"
#include "protocol/account.h"
#include "services/preferences.h"
#include "simulation/fighter_archetype.h"
#include "ui/screens/routes.h"
#include "ui/views/social/offline_battles_dialog.h"
#include "ui/views/social/social_look.h"

#include <algorithm>

namespace grivvet::app {

// Counts the unlocked entries that are known species, not starters and not yet seen. Of three
// entries where one is a starter and one was seen before, the result is 1. Entries are not
// compared with each other, so an unseen one listed twice counts twice.
int recruitBadgeCount(const std::vector<std::string>& unlocked, const QStringList& seen) {
  int n = 0;
  for (const auto& entry : unlocked) {
    const auto species = speciesFromString(entry);
    // A name this program does not know is left out, since the badge would otherwise announce a
    // species it cannot name.
    if (!species) continue;
    bool starter = false;
    for (const auto* a : GrivvetConfig::starters()) starter |= a->species == *species;
    // The comparison uses the account's own spelling of the entry, so the seen list has to hold
    // the same text; markUnlockedSeen() stores it that way.
    if (!starter && !seen.contains(QString::fromStdString(entry))) ++n;
  }
  return n;
}

// Joins the two lists, keeping the old entries in place and adding new ones at the end. Nothing is
// removed, so a species that was seen once stays seen. Starters and unknown names are stored too,
// which recruitBadgeCount() does not mind.
QStringList markUnlockedSeen(const QStringList& seen, const std::vector<std::string>& unlocked) {
  QStringList out = seen;
  // Testing against `out` rather than `seen` also drops repeats within `unlocked`: seen a, b with
  // unlocked b, c, c gives a, b, c.
  for (const auto& entry : unlocked)
    if (!out.contains(QString::fromStdString(entry))) out << QString::fromStdString(entry);
  return out;
}

int rosterCellCount(std::size_t fighters) {
  // Every fighter gets a cell: no Part caps the roster, and a fighter without a cell could not
  // be selected, renamed or deleted.
  const int rows = int((fighters + 3) / 4);
  // The count is rounded up to full rows of four, with four rows as the least: 0 to 16 fighters
  // give 16 cells, 17 give 20. The four must agree with crossAxisCount in grid(), or the last row
  // is left ragged.
  return std::max(16, rows * 4);
}

namespace {

using namespace grivvet::ui;

// The seen list is stored under this key; with another key the old list would not be found and
// species already seen would raise the badge again.
const QString kSeenKey = QStringLiteral("seen_unlocked_species");

// Hands out a copy, so callers do not depend on the account object staying as it is. No account,
// or one without the list, counts as nothing unlocked.
std::vector<std::string> unlockedOf(state::ProviderContainer& c) {
  const auto& account = c.read(apiProvider)->currentAccount();
  if (account && account->unlockedSpecies) return *account->unlockedSpecies;
  return {};
}

WidgetPtr cornerButton(WidgetPtr icon, std::function<void()> onTap) {
  // The stroke is the same colour at half its lightness. Hue and saturation stay, which here
  // halves the three channels: 4A2A2A becomes about 251515.
  QColor stroke = QColor(0xFF4A2A2A).toHsl();
  stroke = QColor::fromHslF(stroke.hslHueF(), stroke.hslSaturationF(), stroke.lightnessF() * 0.5);
  return kit::GrivvetGestureDetector::make(
      {.child = kit::PixelFrame::make(
           {.decoration = {.color = QColor(0xFFAAAAAA),
                           .border = {2, 6, stroke, 2},
                           .shadows = {{.color = Qt::black, .offset = {2, 2}}}},
            .width = 28,
            .height = 28,
            .alignment = Alignment::center(),
            .child = std::move(icon)}),
       .onTap = std::move(onTap),
       .behavior = HitTestBehavior::Opaque});
}

// What one card needs, with the fighter held by value. A null image means that its sprite sheet is
// not available yet, and an `offline` of 0 means no badge.
struct CardArgs {
  Fighter fighter;
  bool isActive = false;
  QImage uiIcons, statsIcons;
  std::function<void()> onSelect, onDelete, onRename;
  std::int64_t offline = 0;
};

WidgetPtr fighterCard(const CardArgs& a) {
  const auto species = nameOf(a.fighter.species);
  // Until the sheet is there a stock icon takes its place, so the delete button can be used from
  // the first build.
  WidgetPtr deleteIcon =
      a.uiIcons.isNull()
          ? Icon::make({.icon = StockIcon::Delete, .size = 16, .color = QColor(255, 255, 255, 138)})
          : kit::SpriteIcon(a.uiIcons, 14, 20);
  // The empty box has the size of the sprite, so the gold and level texts do not shift when the
  // icon appears.
  WidgetPtr goldIcon = a.statsIcons.isNull() ? SizedBox::make({.width = 16, .height = 16})
                                             : kit::SpriteIcon(a.statsIcons, 5, 16);
  auto card = kit::PixelFrame::make(
      {.decoration = {.color = QColor(0xFF3A3A4A),
                      .border = {2, 8, a.isActive ? QColor(0xFF4ADE80) : QColor(0xFF555555), 3},
                      .shadows = {{.color = QColor(0, 0, 0, 100), .offset = {8, 8}}}},
       .child = Column(
           {.crossAxisAlignment = CrossAxisAlignment::Stretch,
            .children = {
                Padding::make(
                    {.padding = EdgeInsets::only(4, 4, 4, 0),
                     .child = Row({.children = {cornerButton(kit::PixelPencilIcon(), a.onRename),
                                                Expanded(Text::make(
                                                    {.text = QString::fromStdString(a.fighter.name)
                                                                 .toUpper(),
                                                     .style = kit::pixelText(8, Qt::white),
                                                     .textAlign = TextAlign::Center,
                                                     .maxLines = 1,
                                                     .overflow = TextOverflow::Ellipsis})),
                                                cornerButton(deleteIcon, a.onDelete)}})}),
                Expanded(Padding::make({.padding = EdgeInsets::all(8),
                                        .child = Center(AspectRatio::make(
                                            {.aspectRatio = 1,
                                             .child = kit::FighterPortrait::make(
                                                 {.species = QString::fromUtf8(
                                                      species.data(), qsizetype(species.size())),
                                                  .facingRight = true})}))})),
                Row({.mainAxisAlignment = MainAxisAlignment::Center,
                     .children = {goldIcon, SizedBox::make({.width = 8}),
                                  Text::make({.text = QString::number(a.fighter.gold),
                                              .style = kit::pixelText(10, QColor(0xFFFFD700))}),
                                  SizedBox::make({.width = 16}),
                                  Text::make(
                                      {.text = QStringLiteral("LVL"),
                                       .style = kit::pixelText(10, QColor::fromRgba(0xAAFFFFFF))}),
                                  SizedBox::make({.width = 8}),
                                  Text::make({.text = QString::number(a.fighter.level),
                                              .style = kit::pixelText(
                                                  10, QColor::fromRgba(0xAAFFFFFF))})}}),
                SizedBox::make({.height = 8})}})});
  // The badge is a layer of its own beside the scaled card, not a child of it: it can stick out 6
  // beyond the corner and does not grow with the card on hover.
  WidgetList layers = {kit::GrivvetGestureDetector::make({.child = kit::HoverScale::make(card),
                                                          .onTap = a.onSelect,
                                                          .behavior = HitTestBehavior::Opaque})};
  if (a.offline > 0)
    layers.push_back(
        Positioned::make({.left = -6, .top = -6, .child = kit::NotificationBadge(int(a.offline))}));
  return Stack::make({.fit = StackFit::Expand, .children = std::move(layers)});
}

// Fills the grid behind the last fighter; it has no tap handler.
WidgetPtr emptySlot() {
  return kit::PixelFrame::make(
      {.decoration = {.color = QColor(0, 0, 0, 77), .border = {2, 8, QColor(255, 255, 255, 26), 2}},
       .alignment = Alignment::center(),
       .child = Icon::make(
           {.icon = StockIcon::LockOpen, .size = 32, .color = QColor(255, 255, 255, 26)})});
}

WidgetPtr dialogButton(QString label, std::function<void()> onTap) {
  return kit::GrivvButton::make(
      {.label = std::move(label), .onPressed = std::move(onTap), .height = 48});
}

class RosterWidget final : public state::ConsumerStatefulWidget {
 public:
  explicit RosterWidget(bool asDialog) : asDialog(asDialog) {}
  std::shared_ptr<State> createState() const override;
  bool asDialog;
};

// Keeps only what belongs to the view: the open tab, the icon sheet and the seen species. The
// roster is not stored here, so a change in the controller needs no second copy brought up to
// date.
class RosterState final : public state::ConsumerState<RosterWidget> {
 public:
  void initState() override {
    auto alive = keepAlive();
    auto* c = &ref().container();
    // Music and battle counts start after the first frame, so that a change to the watched game
    // state does not fall into the build that is just running. `alive` keeps the object behind
    // `this` in existence until the callback runs, and mounted() tells whether it is still on
    // screen.
    UiRoot::of(context()).addPostFrameCallback([this, alive, c] {
      if (!mounted()) return;
      startUnawaited(c->read(audioServiceProvider).playBgm(QStringLiteral("dashboard_loop.mp3")));
      startUnawaited(c->read(gameProvider).fetchOfflineBattleCounts());
    });
    startUnawaited(loadAssets());
    // Read here, ahead of the first build, so the RECRUIT badge is right from the start; nothing
    // stored means an empty list.
    seen_ = c->read(appEnvironmentProvider)
                ->preferences->getStringList(kSeenKey)
                .value_or(QStringList());
  }

  WidgetPtr build(BuildContext& context) override {
    auto* c = &ref().container();
    const GameState& game = ref().watch(gameProvider).state();
    const auto unlocked = unlockedOf(*c);
    const QSizeF media = WindowMetrics::of(context).size;
    // A window of 1920 by 1080 would give 1632 by 918 and is held to 1200 by 900. At the small end
    // the lower limits win: a window 900 wide still gets a panel of 800.
    const double w = std::clamp(0.85 * media.width(), 800.0, 1200.0);
    const double h = std::clamp(0.85 * media.height(), 600.0, 900.0);
    auto* self = this;
    // Capturing by reference is fine for the builder itself, which is used within this build. The
    // press handler lives longer and therefore takes `self` and `index` by value.
    auto tabButton = [&](int index, QString label, int badge) {
      const bool selected = tab_ == index;
      const QColor dim = dimmedBrown();
      auto button =
          kit::GrivvButton::make({.label = label,
                                  .onPressed = [self, index] { self->selectTab(index); },
                                  .faceColor = selected ? QColor(0xFF3F6340) : QColor(0xFF3E2723),
                                  .rimColor = selected ? QColor(0xFF538D56) : QColor(0xFF5D4037),
                                  .textColor = selected ? QColor(0xFFDCEDC8) : dim,
                                  .height = 40,
                                  .width = 160,
                                  .fontSize = 10,
                                  .padding = EdgeInsets()});
      WidgetList layers = {button};
      if (badge > 0)
        layers.push_back(
            Positioned::make({.top = -8, .right = -6, .child = kit::NotificationBadge(badge)}));
      return Padding::make({.padding = EdgeInsets::symmetric(4, 0),
                            .child = Stack::make({.children = std::move(layers)})});
    };
    auto tabs = DecoratedBox::make(
        {.decoration = {.color = QColor(0, 0, 0, 31),
                        .boxShadow = {{.color = QColor(0, 0, 0, 51), .offset = {0, 2}}}},
         .child = Padding::make(
             {.padding = EdgeInsets::symmetric(0, 6),
              .child = Row({.mainAxisAlignment = MainAxisAlignment::Center,
                            .children = {tabButton(0, QStringLiteral("ROSTER"),
                                                   int(game.otherFightersOfflineBattleCount())),
                                         tabButton(1, QStringLiteral("RECRUIT"),
                                                   recruitBadgeCount(unlocked, seen_))}})})});
    // Just the open tab's content is built, and the panel title below follows the same test.
    WidgetPtr content = tab_ == 0 ? grid(game) : recruitScreen();
    return Center(kit::GrivvetPanel::make(
        {.title = tab_ == 0 ? QStringLiteral("ROSTER") : QStringLiteral("RECRUIT"),
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::Stretch,
                          .children = {tabs, Expanded(content)}}),
         .width = w,
         .height = h,
         .padding = EdgeInsets::only(26, 10, 26, 26),
         .topInset = 40,
         .bottomInset = 0}));
  }

 private:
  QCoro::Task<void> loadAssets() {
    // Holds this state across the wait, because the members are used afterwards and the roster may
    // be closed while the assets load.
    auto alive = keepAlive();
    GRIVVET_AWAIT(const auto assets =, AppAssetLoader::loadAssets());
    (void)assets;
    // The object still exists here but may have left the screen, and then there is nothing to
    // redraw.
    if (!mounted()) co_return;
    // If the sheet is missing from the collection, value() gives a null image and the cards stay
    // with the stock icon.
    if (const auto sheets = AppAssetLoader::spriteSheets())
      setState([&] { uiIcons_ = sheets->value(QStringLiteral("ui_icons")); });
  }

  void selectTab(int index) {
    if (!mounted()) return;
    auto* c = &ref().container();
    playBoardClick(*c);
    setState([&] { tab_ = index; });
    // Opening the RECRUIT tab counts as having seen what is unlocked at that moment. The badge
    // drops to 0 with the next build, and a species unlocked later raises it again.
    if (index == 1) {
      setState([&] { seen_ = markUnlockedSeen(seen_, unlockedOf(*c)); });
      // Saved as well as kept in seen_, so the badge does not come back when the roster is opened
      // anew.
      c->read(appEnvironmentProvider)->preferences->setStringList(kSeenKey, seen_);
    }
  }

  WidgetPtr grid(const GameState& game) {
    auto* c = &ref().container();
    const auto sheets = AppAssetLoader::spriteSheets();
    const QImage statsIcons = sheets ? sheets->value(QStringLiteral("stats_icons")) : QImage();
    WidgetList cells;
    const int count = rosterCellCount(game.roster.size());
    auto* self = this;
    for (int i = 0; i < count; ++i) {
      // Positions past the last fighter become empty slots: five fighters in 16 cells leave 11 of
      // them.
      if (i >= int(game.roster.size())) {
        cells.push_back(emptySlot());
        continue;
      }
      // A copy, which the three handlers capture by value. They may run after the roster has
      // changed, when a reference into it could point to another fighter or to nothing.
      const Fighter f = game.roster[std::size_t(i)];
      cells.push_back(fighterCard({.fighter = f,
                                   .isActive = game.activeFighter && game.activeFighter->id == f.id,
                                   .uiIcons = uiIcons_,
                                   .statsIcons = statsIcons,
                                   .onSelect = [self, f] { self->select(f); },
                                   .onDelete = [self, f] { self->confirmDelete(f); },
                                   .onRename = [self, f] { self->rename(f); },
                                   .offline = game.offlineBattleCountFor(f.id)}));
    }
    (void)c;
    // Four columns, as rosterCellCount() assumes when it rounds up to full rows.
    return ScrollView::make({.padding = EdgeInsets::all(32),
                             .child = Grid::make({.crossAxisCount = 4,
                                                  .mainAxisSpacing = 32,
                                                  .crossAxisSpacing = 32,
                                                  .childAspectRatio = 0.8,
                                                  .children = std::move(cells)})});
  }

  // A tap has three results. As home page content it just switches the fighter; as a dialog it
  // closes and then either opens the pending battles, if the tapped fighter is already active and
  // has some, or switches to that fighter.
  void select(const Fighter& f) {
    if (!mounted()) return;
    auto* c = &ref().container();
    auto& controller = c->read(gameProvider);
    const bool active =
        controller.state().activeFighter && controller.state().activeFighter->id == f.id;
    // Navigator and handle are fetched before the pop, since this state's own context may be of no
    // use once the dialog is closed.
    auto* nav = &Navigator::of(context(), true);
    auto navAlive = nav->keepAlive();
    if (!widget().asDialog) {
      // The home page's own content: the new active fighter makes the home page show its
      // dashboard; the home page itself stays.
      controller.switchFighter(f);
      return;
    }
    if (active && controller.state().offlineBattleCountFor(f.id) > 0) {
      // The roster closes first, so the battles dialog opens over the page beneath and not on top
      // of the roster.
      nav->pop();
      startUnawaited(openOfflineBattles(f, c, nav, navAlive));
      return;
    }
    nav->pop();
    // The switch waits for the frame after the pop, so the dialog is already leaving when the page
    // beneath changes. The callback holds the container, a copy of the fighter and the navigator
    // handle but not `this`, because the roster may be gone by then.
    UiRoot::of(context()).addPostFrameCallback(
        [c, f, navAlive] { c->read(gameProvider).switchFighter(f); });
  }

  // The active fighter's pending battles; a fighter without battles to show loses its count.
  static QCoro::Task<void> openOfflineBattles(Fighter f, state::ProviderContainer* c,
                                              NavigatorState* nav,
                                              std::shared_ptr<State> navAlive) {
    // Being static, this does not need the roster state, which the caller has just popped; what it
    // uses comes in by value or through the navigator that navAlive holds.
    try {
      auto api = c->read(apiProvider);
      GRIVVET_AWAIT(const auto summary =, api->getOfflineBattles(f.id));
      // The count on the card and the answer of the service can differ, for instance when the
      // battles were claimed elsewhere. The count is then cleared, so the next tap does not end
      // here again.
      if (!summary || summary->results.empty()) {
        c->read(gameProvider).setOfflineBattleCount(f.id);
        co_return;
      }
      // The wait above may have outlasted the navigator's time on screen, and a dialog needs a
      // mounted one.
      if (!nav->mounted()) co_return;
      // The ids of the claimed battles are not used: fighters and counts are loaded again as a
      // whole.
      OfflineClaimedAction onClaimed = [c](std::vector<std::string>) { return reload(c); };
      // Shown from the navigator's context, as the roster's own has gone with the pop. The builder
      // keeps its own copy of the summary and so can be run again after this function has ended.
      kit::showBounceDialog(
          [summary, onClaimed](BuildContext&) {
            return offlineBattlesDialog(
                {.summary = *summary, .onClaimed = onClaimed, .routes = offlineDialogRoutes()});
          },
          nav->context());
    } catch (const std::exception& e) {
      // A failure is logged and no dialog opens; the count is left alone, so the player can try
      // again.
      Debug::log(QStringLiteral("Error opening offline battles from roster: ") +
                     QString::fromUtf8(e.what()),
                 QStringLiteral("RosterScreen"));
    }
    (void)navAlive;
  }

  static QCoro::Task<void> reload(state::ProviderContainer* c) {
    // The two run one after the other: the counts are asked for once the fighter has been loaded.
    GRIVVET_AWAIT(, c->read(gameProvider).loadMyFighter());
    GRIVVET_AWAIT(, c->read(gameProvider).fetchOfflineBattleCounts());
  }

  void rename(const Fighter& f) {
    if (!mounted()) return;
    auto alive = keepAlive();
    // The dialog does the renaming itself; its callback merely asks for a new build. The captured
    // handle keeps this state in existence until then, and mounted() covers a roster that was
    // closed in the meantime.
    kit::FighterNamingDialog::show(context(),
                                   {.fighterId = QString::fromStdString(f.id),
                                    .currentName = QString::fromStdString(f.name),
                                    .gold = f.gold,
                                    .onComplete =
                                        [this, alive] {
                                          if (mounted()) setState();
                                        },
                                    .title = QStringLiteral("RENAME FIGHTER"),
                                    .subtitle = QStringLiteral("Update your fighter's identity:")});
  }

  void confirmDelete(const Fighter& f) {
    if (!mounted()) return;
    auto* c = &ref().container();
    // The builder captures a copy of the fighter and the container but not `this`, so the question
    // stays usable even if the roster beneath is rebuilt or removed.
    showDialog(context(), [f, c](BuildContext& dialogContext) -> WidgetPtr {
      // The dialog's own context is used for closing, so that the pop belongs to the dialog and
      // not to the roster that opened it.
      auto* ctx = &dialogContext;
      return Center(kit::GrivvetPanel::make(
          {.title = QStringLiteral("DELETE FIGHTER?"),
           .child = Padding::make(
               {.padding = EdgeInsets::all(24),
                .child = Column(
                    {.mainAxisAlignment = MainAxisAlignment::Center,
                     .children =
                         {Text::make({.text = QStringLiteral("Delete %1?")
                                                  .arg(QString::fromStdString(f.name)),
                                      .style = kit::pixelText(12, Qt::white),
                                      .textAlign = TextAlign::Center}),
                          SizedBox::make({.height = 8}),
                          Text::make({.text = QStringLiteral("This cannot be undone!"),
                                      .style = kit::pixelText(8, QColor(0xFFFF5252)),
                                      .textAlign = TextAlign::Center}),
                          SizedBox::make({.height = 24}),
                          Row({.children = {Expanded(dialogButton(
                                                QStringLiteral("CANCEL"),
                                                [ctx] { Navigator::of(*ctx, true).pop(); })),
                                            SizedBox::make({.width = 16}),
                                            Expanded(dialogButton(QStringLiteral("DELETE"),
                                                                  [ctx, c, f] {
                                                                    // The deletion is started and not waited for: the
                                                                    // dialog closes at once, and the grid follows when
                                                                    // the watched game state changes.
                                                                    startUnawaited(
                                                                        c->read(gameProvider)
                                                                            .deleteFighter(f));
                                                                    // Closing comes last, because this handler and the
                                                                    // values it captured belong to the dialog that is
                                                                    // being closed.
                                                                    Navigator::of(*ctx, true).pop();
                                                                  }))}})}})}),
           .width = 400,
           .height = 250,
           .padding = EdgeInsets::only(26, 10, 26, 26),
           .topInset = 40,
           .bottomInset = 0}));
    });
  }

  // 0 is the roster grid and 1 the recruit screen, matching the numbers given to tabButton() in
  // build().
  int tab_ = 0;
  // Null until loadAssets() has finished; fighterCard() tests for that.
  QImage uiIcons_;
  QStringList seen_;
};

std::shared_ptr<State> RosterWidget::createState() const {
  return std::make_shared<RosterState>();
}

}  // namespace

WidgetPtr rosterScreen(bool asDialog) {
  // The flag has to match how the widget is shown. With true, a tap on a card pops the navigator,
  // which on the home page would take away the home page itself.
  return std::make_shared<RosterWidget>(asDialog);
}

}  // namespace grivvet::app
