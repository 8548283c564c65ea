/*
 * Draws the species grid and runs the steps that turn a tap into a new fighter. RecruitState
 * builds one card per species, ordered by speciesStatus; a tap opens the detail dialog, whose
 * button closes it and starts recruit. That coroutine awaits NameDialog, which returns a name only
 * after its own availability check, then sends the request, adds the answer to the game controller
 * and pops to the first route. The screen or dialog can be unmounted during an await, so the
 * coroutines hold keepAlive and test mounted before touching context or calling setState.
 */
#include "ui/screens/recruit/recruit_screen.h"

#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/state/app_flags.h"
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
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/text.h"
#include "grivvet/ui/text_field.h"
#include "kit/widgets/ability_frame.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/color_filtered.h"
#include "kit/widgets/fighter_portrait.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/pixel_text.h"
#include "protocol/account.h"
#include "simulation/fighter_archetype.h"
#include "ui/screens/routes.h"
#include "ui/views/cards/detail_cards.h"

#include <algorithm>

namespace grivvet::app {

// The starter list is searched before the account's unlocked names, so a species in both counts as
// a starter. One found in neither is locked, which means an empty list locks everything but the
// starters.
SpeciesStatus speciesStatus(Species species, const std::vector<std::string>& unlocked) {
  for (const auto* a : GrivvetConfig::starters())
    if (a->species == species) return SpeciesStatus::starter;
  for (const auto& entry : unlocked)
    if (speciesFromString(entry) == species) return SpeciesStatus::unlocked;
  return SpeciesStatus::locked;
}

// Sorts by the integer value of speciesStatus, so the order of the enumerators is the display
// order. The sort must be stable to keep the allSpecies order inside each group: for A, B, C, D
// with B a starter and D unlocked, and values rising from starter to locked, the result is B, D,
// A, C.
std::vector<Species> recruitGridOrder(const std::vector<std::string>& unlocked) {
  std::vector<Species> out(allSpecies().begin(), allSpecies().end());
  std::stable_sort(out.begin(), out.end(), [&](Species a, Species b) {
    return int(speciesStatus(a, unlocked)) < int(speciesStatus(b, unlocked));
  });
  return out;
}

// The length is taken after trimming, in UTF-16 code units, with both ends inclusive: "  Bo  "
// trims to 2 and fails, while a name of 12 passes. NameDialogState applies this to the live text
// and again on confirm.
bool recruitNameValid(const QString& text) {
  const auto n = text.trimmed().size();
  return n >= 3 && n <= 12;
}

// The thresholds are exclusive, so a fraction on a boundary falls to the step below: 90 of 120 is
// 0.75 and gets the second colour, not the first. Zero ends at the last one. The result is ARGB,
// which statRow turns into a colour with QColor::fromRgba.
unsigned statBarColour(double fraction) {
  if (fraction > 0.75) return 0xFF4ADE80;
  if (fraction > 0.5) return 0xFFFFD700;
  if (fraction > 0.25) return 0xFFFF8C00;
  return 0xFFFF4444;
}

namespace {

using namespace grivvet::ui;

QString speciesText(Species s) {
  return QString::fromStdString(displayName(s));
}

// Greyscale by luminance, alpha kept.
ColorFilter greyscale() {
  ColorMatrix m;
  // Each row yields one output channel. The first three share the same weights, which add up to 1,
  // so white stays white and pure red at 255 becomes about 54 in all three channels.
  m.m = {0.2126f, 0.7152f, 0.0722f, 0, 0,  //
         0.2126f, 0.7152f, 0.0722f, 0, 0,  //
         0.2126f, 0.7152f, 0.0722f, 0, 0,  //
         0,       0,       0,       1, 0};
  return ColorFilter::matrix(m);
}

WidgetPtr badge(SpeciesStatus s) {
  struct Look {
    const char* text;
    QRgb fill, colour;
  };
  // Indexed by the integer value of the status, so the rows must stay in the order of the
  // enumerators; a status added at the end without a row here would read past the array.
  static const Look looks[] = {{"STARTER", 0xFF3A6A3A, 0xFF88DD88},
                               {"NEW", 0xFFCC6600, 0xFFFFDD88},
                               {"LOCKED", 0xFF4A3A3A, 0xFF888888}};
  const auto& l = looks[int(s)];
  return DecoratedBox::make(
      {.decoration = {.color = QColor::fromRgba(l.fill), .borderRadius = BorderRadius::circular(4)},
       .child = Padding::make(
           {.padding = EdgeInsets::symmetric(6, 2),
            .child = Text::make({.text = QString::fromLatin1(l.text),
                                 .style = kit::pixelText(6, QColor::fromRgba(l.colour))})})});
}

WidgetPtr speciesCard(Species species, SpeciesStatus status, std::function<void()> onTap) {
  const bool locked = status == SpeciesStatus::locked;
  // The portrait receives the nameOf text with an explicit length, so no terminating null is
  // needed. The visible label comes from speciesText instead.
  const auto name = nameOf(species);
  WidgetPtr content =
      Column({.children = {
                  Expanded(Padding::make(
                      {.padding = EdgeInsets::all(8),
                       .child = Center(AspectRatio::make(
                           {.aspectRatio = 1,
                            .child = kit::FighterPortrait::make(
                                {.species = QString::fromUtf8(name.data(), qsizetype(name.size())),
                                 .facingRight = true})}))})),
                  Padding::make(
                      {.padding = EdgeInsets::symmetric(6, 0),
                       .child = Text::make({.text = speciesText(species).toUpper(),
                                            .style = kit::pixelText(
                                                8, locked ? QColor(0xFF9E9E9E) : QColor(Qt::white)),
                                            .textAlign = TextAlign::Center,
                                            .maxLines = 1,
                                            .overflow = TextOverflow::Ellipsis})}),
                  SizedBox::make({.height = 4}), badge(status), SizedBox::make({.height = 8})}});
  // The filter wraps the whole column, so the name and badge lose their colour along with the
  // portrait. The dark veil and the lock are a later child of the stack, painted over the column
  // and outside the filter.
  if (locked)
    content = Stack::make(
        {.fit = StackFit::Expand,
         .children = {kit::ColorFiltered::make({.filter = greyscale(), .child = content}),
                      DecoratedBox::make(
                          {.decoration = {.color = QColor(0, 0, 0, 80),
                                          .borderRadius = BorderRadius::circular(8)},
                           .child = Center(Icon::make({.icon = StockIcon::LockClosed,
                                                       .size = 28,
                                                       .color = QColor(255, 255, 255, 120)}))})}});
  auto card = kit::PixelFrame::make(
      {.decoration = {.color = locked ? QColor(0xFF2A2A32) : QColor(0xFF3A3A4A),
                      .border = {2, 8, locked ? QColor(0xFF444444) : QColor(0xFF666666), 3},
                      .shadows = {{.color = QColor(0, 0, 0, 80), .offset = {6, 6}}}},
       .child = content});
  // The handler is attached whatever the status, so a locked card still opens its details;
  // refusing to recruit is left to the button in that dialog.
  return GestureDetector::make({.onTap = std::move(onTap),
                                .behavior = HitTestBehavior::Opaque,
                                .child = kit::HoverScale::make(card)});
}

WidgetPtr statRow(const QString& label, std::int64_t value, double maximum, int cell,
                  const QImage& sheet) {
  // Clamping keeps the bar inside its track when a stat exceeds the scale: 18 of 15 gives 1.0, a
  // full bar, while the number beside it still reads 18. maximum is the divisor and must be above
  // zero.
  const double fraction = std::clamp(double(value) / maximum, 0.0, 1.0);
  // With no sprite sheet, the label text stands in for the icon in a box 18 wide, the size also
  // passed to the icon.
  WidgetPtr icon =
      sheet.isNull()
          ? SizedBox::make({.width = 18,
                            .child = Text::make(
                                {.text = label, .style = kit::pixelText(7, QColor(0xFFCCCCCC))})})
          : kit::SpriteIcon(sheet, cell, 18);
  // The track is the first child and the fill the second, so the fill is painted on top. One
  // fraction sets both its width and its colour: 60 of 120 is 0.5, half the width and the third
  // colour.
  auto bar = Stack::make(
      {.children = {
           Container::make(
               {.height = 10,
                .decoration =
                    BoxDecoration{.color = QColor(0xFF1A1A2A),
                                  .border = BorderSide{.color = QColor(0xFF333344), .width = 1},
                                  .borderRadius = BorderRadius::circular(2)}}),
           FractionallySizedBox::make(
               {.widthFactor = fraction,
                .child = Container::make(
                    {.height = 10,
                     .decoration = BoxDecoration{.color = QColor::fromRgba(statBarColour(fraction)),
                                                 .borderRadius = BorderRadius::circular(2)}})})}});
  return Padding::make(
      {.padding = EdgeInsets::only(0, 0, 0, 6),
       .child =
           Row({.children = {
                    icon, SizedBox::make({.width = 6}), Expanded(bar), SizedBox::make({.width = 8}),
                    SizedBox::make({.width = 28,
                                    .child = Text::make({.text = QString::number(value),
                                                         .style = kit::pixelText(7, Qt::white),
                                                         .textAlign = TextAlign::Right})})}})});
}

class NameDialog final : public state::ConsumerStatefulWidget {
 public:
  explicit NameDialog(Species s) : species(s) {}
  std::shared_ptr<State> createState() const override;
  Species species;
};

// Holds the dialog's two gates: valid_ follows the text, and checking_ covers the time from
// confirm to the reply of the availability check. Both change inside setState because build
// derives the button, its caption and the field's enabled state from them.
class NameDialogState final : public state::ConsumerState<NameDialog> {
 public:
  void initState() override {
    // Runs on controller changes but rebuilds only when the verdict flips: going from 2 to 3
    // characters does so, going from 3 to 4 does not.
    listener_ = controller_.addListener([this] {
      const bool valid = recruitNameValid(controller_.text());
      if (valid != valid_) setState([&] { valid_ = valid; });
    });
  }
  // The listener captures this, so it is detached by its id before the state goes away.
  void dispose() override { controller_.removeListener(listener_); }

  WidgetPtr build(BuildContext&) override {
    auto* self = this;
    // While a check runs, the text field and the confirm button are both disabled, so the text on
    // screen stays the one being checked. CANCEL remains active.
    const bool enabled = valid_ && !checking_;
    WidgetList column = {
        Text::make(
            {.text = QStringLiteral("Give your %1 a name:").arg(speciesText(widget().species)),
             .style = kit::pixelText(9, QColor(0xFFFFD700), 1.5),
             .textAlign = TextAlign::Center}),
        SizedBox::make({.height = 20}),
        kit::PixelFrame::make(
            {.decoration = {.color = QColor(0xFF2D2D2D), .border = {2, 8, QColor(0xFF5D4037), 2}},
             .padding = EdgeInsets::symmetric(12, 8),
             .child =
                 TextField::make({.controller = &controller_,
                                  .hint = QStringLiteral("YOUR NAME"),
                                  .style = kit::pixelText(14, Qt::white),
                                  .hintStyle = kit::pixelText(14, QColor(255, 255, 255, 61)),
                                  .maxLength = 12,
                                  .showCounter = true,
                                  .textAlign = TextAlign::Center,
                                  .autofocus = true,
                                  .enabled = !checking_,
                                  .onSubmitted = [self](const QString&) { self->confirm(); }})})};
    // The message survives further typing; it is cleared when the next confirm passes its tests.
    if (error_) {
      column.push_back(SizedBox::make({.height = 8}));
      column.push_back(
          Text::make({.text = *error_, .style = kit::pixelText(8, QColor(0xFFFF5252))}));
    }
    column.push_back(SizedBox::make({.height = 20}));
    column.push_back(Row(
        {.children = {
             Expanded(kit::GrivvButton::make(kit::GrivvButton::styled(
                 kit::ButtonLook::blue(),
                 {.label = QStringLiteral("CANCEL"),
                  .onPressed = [self] { Navigator::of(self->context(), true).pop(); },
                  .height = 48}))),
             SizedBox::make({.width = 16}),
             Expanded(kit::GrivvButton::make(
                 {.label = checking_ ? QStringLiteral("CHECKING...") : QStringLiteral("CONFIRM"),
                  .onPressed = enabled ? std::function<void()>([self] { self->confirm(); })
                                       : std::function<void()>(),
                  .faceColor = enabled ? QColor(0xFF4CAF50) : QColor(0xFF757575),
                  .rimColor = enabled ? QColor(0xFF66BB6A) : QColor(0xFF9E9E9E),
                  .height = 48}))}}));
    return Center(kit::GrivvetPanel::make(
        {.title = QStringLiteral("NAME YOUR FIGHTER"),
         .child = Padding::make(
             {.padding = EdgeInsets::all(24),
              .child = Column({.mainAxisSize = MainAxisSize::Min, .children = std::move(column)})}),
         .padding = EdgeInsets::only(26, 10, 26, 26),
         .topInset = 40,
         .bottomInset = 0,
         .constraints = BoxConstraints{0, 420, 0, kInfinity}}));
  }

 private:
  // Reached from the button and from submitting the field. The second way does not pass through
  // the button's enabled state, so validity and checking_ are tested again here. The trimmed text
  // is what gets checked and returned.
  void confirm() {
    const QString name = controller_.text().trimmed();
    if (!recruitNameValid(name) || checking_) return;
    setState([&] {
      checking_ = true;
      error_.reset();
    });
    startUnawaited(check(name));
  }

  // name is taken by value so that the coroutine frame owns a copy; the local in confirm is gone
  // by the time the reply arrives.
  QCoro::Task<void> check(QString name) {
    // Holds a reference to this state across the await, so that mounted can still be asked after
    // the dialog has closed.
    auto alive = keepAlive();
    auto api = ref().read(apiProvider);
    try {
      GRIVVET_AWAIT(const bool free =, api->isNameAvailable(name.toStdString()));
      // CANCEL may have closed the dialog during the wait. Without this return, the code below
      // would call setState on an unmounted state or pop a second time.
      if (!mounted()) co_return;
      if (!free) {
        setState([&] {
          error_ = QStringLiteral("That name is already taken. Try another.");
          checking_ = false;
        });
        co_return;
      }
      // checking_ stays true on this path, so no second confirm can start while the dialog closes.
      // The name becomes the result that recruit is awaiting.
      Navigator::of(context(), true).pop(name);
    } catch (const std::exception& e) {
      Debug::error(QStringLiteral("Name check failed: ") + QString::fromUtf8(e.what()));
      // A failed check counts neither as free nor as taken: the dialog stays open with checking_
      // cleared, so the player can confirm again. If the dialog is already gone, the log entry is
      // the only trace.
      if (mounted())
        setState([&] {
          error_ = QStringLiteral("Connection error.");
          checking_ = false;
        });
    }
  }

  TextEditingController controller_;
  ListenerId listener_ = 0;
  bool valid_ = false, checking_ = false;
  // When empty, build leaves out the error text and the gap above it.
  std::optional<QString> error_;
};

// Defined out of class because make_shared needs the complete NameDialogState, which is declared
// after its widget.
std::shared_ptr<State> NameDialog::createState() const {
  return std::make_shared<NameDialogState>();
}

class RecruitWidget final : public state::ConsumerStatefulWidget {
 public:
  std::shared_ptr<State> createState() const override;
};

class RecruitState final : public state::ConsumerState<RecruitWidget> {
 public:
  WidgetPtr build(BuildContext&) override {
    // The returned controller is not used here; watching it ties the grid's rebuilds to the game
    // state. The account is merely read, so a changed unlocked list shows up at the next build.
    ref().watch(gameProvider);
    const auto& account = ref().read(apiProvider)->currentAccount();
    // No account and an account without the list are treated alike: nothing counts as unlocked, so
    // only the starters can be recruited.
    const auto unlocked = account && account->unlockedSpecies ? *account->unlockedSpecies
                                                              : std::vector<std::string>{};
    WidgetList cards;
    auto* self = this;
    for (Species s : recruitGridOrder(unlocked)) {
      const auto status = speciesStatus(s, unlocked);
      // Species and status are copied into the handler because both are locals of a single loop
      // pass.
      cards.push_back(speciesCard(s, status, [self, s, status] { self->showDetail(s, status); }));
    }
    return ScrollView::make({.padding = EdgeInsets::all(32),
                             .child = Grid::make({.crossAxisCount = 5,
                                                  .mainAxisSpacing = 20,
                                                  .crossAxisSpacing = 20,
                                                  .childAspectRatio = 0.75,
                                                  .children = std::move(cards)})});
  }

 private:
  void showDetail(Species species, SpeciesStatus status) {
    const auto* archetype = GrivvetConfig::getArchetypeBySpecies(species);
    // A species without an archetype opens nothing, as the dialog takes its name, stats and
    // abilities from there.
    if (!archetype || !mounted()) return;
    auto* self = this;
    // The dialog's button works through the raw self pointer, so this handle is copied along with
    // it and keeps the state object valid for as long as that handler exists.
    auto alive = keepAlive();
    const bool locked = status == SpeciesStatus::locked;
    const auto sheets = AppAssetLoader::spriteSheets();
    // If the sheets are not available this is a null image, and statRow falls back to its text
    // labels.
    const QImage stats = sheets ? sheets->value(QStringLiteral("stats_icons")) : QImage();
    showDialog(context(), [=](BuildContext& dialogContext) -> WidgetPtr {
      // The handlers below keep the address of this context, not a copy, so they may run only
      // while the dialog's context exists.
      auto* ctx = &dialogContext;
      const auto name = nameOf(species);
      WidgetPtr portrait = kit::FighterPortrait::make(
          {.species = QString::fromUtf8(name.data(), qsizetype(name.size())),
           .facingRight = true,
           .size = 160.0});
      if (locked) portrait = kit::ColorFiltered::make({.filter = greyscale(), .child = portrait});
      // In each statRow call the number after the stat is the value that fills the bar, and the
      // one after that selects the icon's cell in the sheet. A bar scale set too low does no harm
      // to the figure: 16 ATK on a scale of 15 shows a full bar and still reads 16.
      WidgetList info = {Text::make({.text = QString::fromStdString(archetype->name),
                                     .style = kit::pixelText(10, QColor(0xFFFFD700))}),
                         SizedBox::make({.height = 12}),
                         statRow(QStringLiteral("HP"), archetype->baseStats.health, 120, 0, stats),
                         statRow(QStringLiteral("ATK"), archetype->baseStats.attack, 15, 2, stats),
                         statRow(QStringLiteral("DEF"), archetype->baseStats.defense, 12, 3, stats),
                         statRow(QStringLiteral("SPD"), archetype->baseStats.speed, 13, 4, stats),
                         SizedBox::make({.height = 12})};
      if (!archetype->abilities.empty()) {
        info.push_back(Text::make({.text = QStringLiteral("ABILITIES"),
                                   .style = kit::pixelText(7, QColor(255, 255, 255, 97))}));
        info.push_back(SizedBox::make({.height = 4}));
        for (const auto& ability : archetype->abilities) {
          // ability is copied into the handler, since the loop variable is gone when the tap
          // comes. The card opens on top of this dialog and is closed through its own context.
          // Locked species keep the handler too, with only the text dimmer.
          info.push_back(GestureDetector::make(
              {.onTap =
                   [ctx, ability] {
                     showDialog(*ctx,
                                [ability](BuildContext& cardContext) {
                                  auto* cc = &cardContext;
                                  return Center(actionDetailCard(
                                      ability, [cc] { Navigator::of(*cc, true).pop(); }));
                                },
                                {.barrierColor = QColor(0, 0, 0, 138)});
                   },
               .child = Padding::make(
                   {.padding = EdgeInsets::only(0, 0, 0, 4),
                    .child = Row(
                        {.children = {
                             kit::AbilityFrame::make({.rarity = ability->rarity, .size = 32}),
                             SizedBox::make({.width = 8}),
                             Expanded(Text::make({.text = QString::fromStdString(ability->name),
                                                  .style = kit::pixelText(
                                                      7, QColor(255, 255, 255, locked ? 61 : 153)),
                                                  .maxLines = 1,
                                                  .overflow = TextOverflow::Ellipsis}))}})})}));
        }
        info.push_back(SizedBox::make({.height = 12}));
      }
      info.push_back(
          locked ? Text::make({.text = QStringLiteral("Win battles to unlock\nthis species!"),
                               .style = kit::pixelText(8, QColor(255, 82, 82, 180), 1.5)})
                 : Text::make({.text = QStringLiteral("Ready to recruit!"),
                               .style = kit::pixelText(8, QColor(0xFF88AADD))}));
      // A locked species gets an empty onPressed, so this dialog offers no way into recruit for
      // it.
      auto button = kit::GrivvButton::make(kit::GrivvButton::styled(
          kit::ButtonLook::confirm(),
          {.label = locked ? QStringLiteral("LOCKED") : QStringLiteral("RECRUIT"),
           .onPressed = locked ? std::function<void()>()
                               : std::function<void()>([ctx, self, alive, species] {
                                   // The details are popped first, so the name dialog does not
                                   // open above them.
                                   Navigator::of(*ctx, true).pop();
                                   if (self->mounted()) startUnawaited(self->recruit(species));
                                 }),
           .height = 50,
           .width = 200,
           .fontSize = 11}));
      return Center(kit::GrivvetPanel::make(
          {.title = speciesText(species).toUpper(),
           .child = Padding::make(
               {.padding = EdgeInsets::all(20),
                .child = Column(
                    {.children =
                         {Expanded(
                              Row({.crossAxisAlignment = CrossAxisAlignment::Start,
                                   .children = {portrait, SizedBox::make({.width = 20}),
                                                Expanded(Column({.crossAxisAlignment =
                                                                     CrossAxisAlignment::Start,
                                                                 .children = std::move(info)}))}})),
                          SizedBox::make({.height = 16}), button}})}),
           .width = 480,
           .height = 540,
           .padding = EdgeInsets::only(26, 10, 26, 26),
           .topInset = 40,
           .bottomInset = 0}));
    });
  }

  // Works in three stages: ask for a name, send the request, then update the game and leave the
  // screen. Either wait can outlast the screen, so what is needed next is tested again after each
  // one.
  QCoro::Task<void> recruit(Species species) {
    auto alive = keepAlive();
    // recruiting_ turns away a new attempt while an earlier request is still in flight.
    if (recruiting_ || !GrivvetConfig::getArchetypeBySpecies(species) || !mounted()) co_return;
    const Species s = species;
    auto named =
        showDialog(context(), [s](BuildContext&) { return std::make_shared<NameDialog>(s); });
    const std::any result = co_await std::move(named);
    // The pointer form of any_cast gives null instead of throwing when the result holds no
    // QString, so closing the dialog without a name ends the flow quietly.
    const auto* name = std::any_cast<QString>(&result);
    if (!name || name->isEmpty() || !mounted()) co_return;
    recruiting_ = true;
    // Whatever needs ref or context is fetched now, while the screen is known to be mounted,
    // because neither may be usable after the request. messenger is tested before use, as the
    // search can find no such ancestor.
    auto* c = &ref().container();
    auto api = c->read(apiProvider);
    auto* nav = &Navigator::of(context(), true);
    auto* messenger = context().findAncestorState<ScaffoldMessengerState>();
    // Resets the flag on every way out, early returns and exceptions included. Its own alive
    // handle keeps self valid inside the destructor, and no setState is needed because build does
    // not read recruiting_.
    struct Clear {
      RecruitState* self;
      std::shared_ptr<State> alive;
      ~Clear() {
        if (self->mounted()) self->recruiting_ = false;
      }
    } clear{this, alive};
    // A weak handle observes the app's lifetime without prolonging it. c is a raw pointer, so once
    // this handle has expired the coroutine must stop before reading the game controller through
    // it.
    std::weak_ptr<const void> app = c->read(appStartedProvider).lifetime();
    GRIVVET_AWAIT(const auto answer =, api->recruitCharacter(name->toStdString(), s));
    if (app.expired()) co_return;
    // The name check and this request are separate calls, so a name that was free can be taken in
    // between. An empty answer leaves the game untouched and the screen open.
    if (!answer) {
      if (mounted() && messenger)
        messenger->showSnackBar({.text = QStringLiteral("Recruitment failed. Name may be taken."),
                                 .backgroundColor = QColor(0xFFC62828)});
      co_return;
    }
    // No mounted test comes first: the request has succeeded, so the fighter is added and selected
    // even if the player has left the screen. Adding precedes switching so that the controller
    // already holds the fighter it switches to. Only the navigation below depends on the screen.
    auto& controller = c->read(gameProvider);
    controller.addFighter(*answer);
    controller.switchFighter(*answer);
    if (mounted()) nav->popUntil([](const Route& r) { return r.isFirst(); });
  }

  // True from the moment a name is accepted until recruit ends, and not while the name dialog is
  // open.
  bool recruiting_ = false;
};

std::shared_ptr<State> RecruitWidget::createState() const {
  return std::make_shared<RecruitState>();
}

}  // namespace

// The widget and its state sit in the unnamed namespace, so other source files obtain the screen
// through this function.
WidgetPtr recruitScreen() {
  return std::make_shared<RecruitWidget>();
}

}  // namespace grivvet::app
