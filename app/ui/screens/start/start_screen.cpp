/*
 * Draws the start screen and runs its Google sign-in. Each build takes the watched providers and
 * the widget's arguments, lets mainControlFor reduce them to one main control, and lays that with
 * the account line over a parallax backdrop, with the version text and mute toggle on top. Sign-in
 * is a coroutine that can outlast the screen: it stores the received key, initialises the session,
 * then loads the account and fighter, and checks that the state is still mounted before it touches
 * the tree. The connecting dots keep their own state and timer, so a tick calls setState on that
 * small widget and not on the whole screen.
 */
#include "ui/screens/start/start_screen.h"

#include "core/config/app_config.h"
#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/services/desktop_auth_helper.h"
#include "core/services/error_reporter.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "core/wall_timers.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/animation_helpers.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/start_screen_visuals.h"
#include "protocol/client.h"
#include "protocol/key_manager.h"
#include "protocol/session_manager.h"
#include "protocol/sign_in_user_info.h"
#include "services/url_opener.h"

#include <QPainter>
#include <QPainterPath>

namespace grivvet::app {
namespace {

using namespace grivvet::ui;
using kit::GrivvButton;

// QColor built from a QRgb value ignores the alpha byte, so these colours are opaque whatever
// their leading byte holds.
const QColor kMainFace(0xFF3F6340);
const QColor kMainRim(0xFF538D56);

// Without a spacing the style's letterSpacing stays at its default, which is not the same as
// passing 0.
TextStyle startPixel(double size, QColor color, std::optional<double> spacing = std::nullopt,
                     bool bold = false) {
  TextStyle s{
      .fontFamily = QString::fromLatin1(Fonts::kPixelFamily), .fontSize = size, .color = color};
  if (spacing) s.letterSpacing = spacing;
  if (bold) s.fontWeight = 700;
  return s;
}

// The opacity is a fraction from 0 to 1, as setAlphaF takes it.
QColor white(double opacity) {
  QColor c(Qt::white);
  c.setAlphaF(opacity);
  return c;
}

// A speaker, with waves or a cross (muted).
class SpeakerPainter final : public CustomPainter {
 public:
  SpeakerPainter(bool muted, QColor color) : muted_(muted), color_(color) {}
  void paint(QPainter& p, QSizeF size) override {
    // The shape is laid out on a grid of 24 units and scaled by the width alone, so the size
    // should be square. At the 24 by 24 used by the mute toggle one unit is one logical pixel.
    const double u = size.width() / 24.0;
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    // The outline is a box from x 3 to 7 that widens into a cone up to x 12, symmetric about y 12,
    // the line on which the waves and the cross are centred too.
    body.moveTo(3 * u, 9 * u);
    body.lineTo(7 * u, 9 * u);
    body.lineTo(12 * u, 4 * u);
    body.lineTo(12 * u, 20 * u);
    body.lineTo(7 * u, 15 * u);
    body.lineTo(3 * u, 15 * u);
    body.closeSubpath();
    p.fillPath(body, color_);
    // A square cap extends each stroke by half the pen width, here one unit, past its end points.
    QPen pen(color_, 2 * u, Qt::SolidLine, Qt::SquareCap);
    p.setPen(pen);
    if (muted_) {
      p.drawLine(QPointF(15 * u, 9 * u), QPointF(21 * u, 15 * u));
      p.drawLine(QPointF(21 * u, 9 * u), QPointF(15 * u, 15 * u));
    } else {
      // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. Starting
      // at -60 and spanning 120 degrees leaves the right-hand side of each ellipse, so the waves
      // open away from the cone.
      p.drawArc(QRectF(10 * u, 7 * u, 8 * u, 10 * u), -60 * 16, 120 * 16);
      p.drawArc(QRectF(10 * u, 3 * u, 12 * u, 18 * u), -60 * 16, 120 * 16);
    }
  }
  // The colour is not compared because the mute toggle passes the same one at every build. A
  // caller that varies the colour would have to add it here, or the old picture could stay.
  bool shouldRepaint(const CustomPainter& old) const override {
    return static_cast<const SpeakerPainter&>(old).muted_ != muted_;
  }

 private:
  bool muted_;
  QColor color_;
};

// Starts the sound without awaiting it, so a button's action does not wait for playback. Without a
// volume the option stays empty and the choice is left to the audio service.
void playSfx(state::WidgetRef& ref, const QString& name,
             std::optional<double> volume = std::nullopt) {
  auto& audio = ref.read(audioServiceProvider);
  startUnawaited(audio.playSfx(name, SfxOptions{.volume = volume}));
}

class StartScreenState final : public state::ConsumerState<StartScreen> {
 public:
  void initState() override {
    // The callback runs after this function has returned, so it holds the state alive. Being alive
    // is not being mounted, hence the separate check before ref() is used.
    auto alive = keepAlive();
    UiRoot::of(context()).addPostFrameCallback([this, alive] {
      if (!mounted()) return;
      startUnawaited(ref().read(audioServiceProvider).playBgm(QStringLiteral("intro_theme.mp3")));
    });
  }

  WidgetPtr build(BuildContext&) override {
    // Started at every build and not awaited, so the first frame does not wait for the assets. The
    // lambda captures nothing, which matters because its closure is gone at the end of this
    // statement while the coroutine may still be suspended.
    startUnawaited([]() -> QCoro::Task<void> { co_await AppAssetLoader::loadAssets(); }());
    auto& r = ref();
    const auto& pending = r.watch(pendingChallengeProvider).value();
    const bool updateRequired = r.watch(updateRequiredProvider).value();
    auto& audio = r.watch(audioServiceProvider);
    // Read and not watched, so a change behind the API does not rebuild the screen by itself. The
    // sign-in code calls setState for that reason.
    auto api = r.read(apiProvider);
    const bool muted = audio.state().isMuted;

    auto self = this;
    return Stack::make(
        {.alignment = Alignment::topCenter(),
         .fit = StackFit::Expand,
         .children = {
             kit::ParallaxStartBackground::make(
                 {.characters = characters_,
                  .title = title_,
                  .controls = RepaintBoundary::make(sceneUi(pending.has_value(), updateRequired)),
                  .onIntroProgress =
                      [self](double value) {
                        // An unchanged value is dropped, since setState would rebuild the whole
                        // screen for nothing, and a report that arrives after the screen has gone
                        // is ignored.
                        if (!self->mounted() || value == self->introProgress_) return;
                        self->setState([self, value] { self->introProgress_ = value; });
                      }}),
             Positioned::make({.left = 8,
                               .bottom = 8,
                               .child = Text::make({.text = versionLine(api->serverVersion()),
                                                    .style = startPixel(9, white(0.25), 1)})}),
             Positioned::make({.left = 20, .top = 40, .child = muteToggle(muted)}),
         }});
  }

 private:
  // The press changes only the audio service. The icon follows because build watches that provider
  // and passes the new muted value in.
  WidgetPtr muteToggle(bool muted) {
    auto self = this;
    return Padding::make(
        {.padding = EdgeInsets::all(8),
         .child = kit::GrivvetIconButton::make(
             {.onPressed = [self] { self->ref().read(audioServiceProvider).toggleMute(); },
              .icon = CustomPaint::make(
                  {.painter = std::make_shared<SpeakerPainter>(muted, QColor(255, 255, 255, 138)),
                   .size = QSizeF(24, 24)})})});
  }

  WidgetPtr sceneUi(bool challengePending, bool updateRequired) {
    const auto& a = widget().args;
    // The shade runs from clear at the top to 204 of 255, or 80 percent black, at the bottom,
    // behind the main control and the account line.
    Gradient shade{.colors = {QColor(0, 0, 0, 0), QColor(0, 0, 0, 204)},
                   .begin = Alignment::topCenter(),
                   .end = Alignment::bottomCenter()};
    return Stack::make(
        {.fit = StackFit::Expand,
         .children = {
             DecoratedBox::make({.decoration = {.gradient = shade}}),
             Positioned::make({.left = 0,
                               .right = 0,
                               .bottom = 80,
                               .child = Center(mainControl(challengePending, updateRequired))}),
             Positioned::make(
                 {.left = 0, .right = 0, .bottom = 20, .child = Center(accountLine())}),
         }});
    (void)a;
  }

  // Gives the update, start and retry buttons one look; they differ in label, action, width, font
  // size and sound.
  WidgetPtr mainButton(QString label, std::function<void()> onPressed, double width,
                       double fontSize, QString sound) {
    return GrivvButton::make({.label = std::move(label),
                              .onPressed = std::move(onPressed),
                              .faceColor = kMainFace,
                              .rimColor = kMainRim,
                              .textColor = Qt::white,
                              .height = 52,
                              .width = width,
                              .fontSize = fontSize,
                              .padding = EdgeInsets::symmetric(12, 8),
                              .sound = std::move(sound)});
  }

  WidgetPtr mainControl(bool challengePending, bool updateRequired) {
    const auto& a = widget().args;
    auto self = this;
    // An empty onStart is how the owner says that start-up has not completed, so its presence
    // serves as the ready flag.
    switch (mainControlFor(updateRequired, bool(a.onStart), challengePending,
                           a.errorMessage.has_value())) {
      case MainControl::Update:
        return mainButton(
            QStringLiteral("Update"), [] { startUnawaited(performMandatoryUpdate()); }, 280, 14,
            QStringLiteral("ui_click.mp3"));
      case MainControl::Start:
      case MainControl::AcceptChallenge: {
        // The callback is copied into the button's lambda, so a press does not depend on the
        // widget arguments that were current at this build.
        auto onStart = a.onStart;
        return mainButton(
            challengePending ? QStringLiteral("Accept Challenge") : QStringLiteral("Start"),
            [self, onStart] {
              playSfx(self->ref(), QStringLiteral("ui_start_game.mp3"), 0.8);
              onStart();
            },
            280, 14, QStringLiteral("ui_start_game.mp3"));
      }
      case MainControl::Connecting:
        return ConnectingDots::make();
      case MainControl::Retry:
        return mainButton(QStringLiteral("Retry Connection"), a.onRetry, 300, 12,
                          QStringLiteral("ui_click.mp3"));
    }
    // Every enumerator returns above; this satisfies the compiler's demand for a value on the way
    // out.
    return SizedBox::shrink();
  }

  // Shows the signed-in player's name, with a fighter summary once one is active, or else the
  // sign-in button. A missing session manager, a missing user and an empty email all count as
  // signed out.
  WidgetPtr accountLine() {
    auto& r = ref();
    auto api = r.read(apiProvider);
    const auto* user = api->sessionManager() ? api->sessionManager()->signedInUser() : nullptr;
    if (user && user->email && !user->email->empty()) {
      // The user name is preferred, and the email stands in when the name is missing or empty.
      const QString name = QString::fromStdString(
          user->userName && !user->userName->empty() ? *user->userName : *user->email);
      WidgetList lines{Text::make({.text = name, .style = startPixel(10, white(0.6))})};
      // The game is watched on this path only, so fighter and roster changes rebuild the screen
      // for a signed-in player.
      const auto& game = r.watch(gameProvider).state();
      if (game.activeFighter) {
        const auto n = game.roster.size();
        lines.push_back(SizedBox::make({.height = 6}));
        // With a fighter named Rex at level 7 the line reads "Rex · Lv.7 · 1 fighter" for a roster
        // of one and ends in "3 fighters" for three.
        lines.push_back(
            Text::make({.text = QStringLiteral("%1 · Lv.%2 · %3 fighter%4")
                                    .arg(QString::fromStdString(game.activeFighter->name))
                                    .arg(game.activeFighter->level)
                                    .arg(n)
                                    .arg(n == 1 ? QString() : QStringLiteral("s")),
                        .style = startPixel(9, white(0.4))}));
      }
      return Column({.mainAxisSize = MainAxisSize::Min, .children = std::move(lines)});
    }
    // Sign-in needs a current account. Without one, or while a sign-in runs, the button gets an
    // empty callback.
    const bool canSignIn = !signingIn_ && api->currentAccount().has_value();
    auto self = this;
    return GrivvButton::make(
        {.label =
             signingIn_ ? QStringLiteral("Signing in...") : QStringLiteral("Sign in with Google"),
         .onPressed = canSignIn ? std::function<void()>([self] { self->handleGoogleSignIn(); })
                                : std::function<void()>(),
         .faceColor = QColor(0xFF333333),
         .rimColor = QColor(0xFF555555),
         .textColor = Qt::white,
         .height = 44,
         .width = 280,
         .fontSize = 8,
         .padding = EdgeInsets::symmetric(16, 8)});
  }

  // The flag is set before the coroutine starts, so a second press in the meantime returns at once
  // and cannot open a second sign-in.
  void handleGoogleSignIn() {
    if (signingIn_) return;
    setState([this] { signingIn_ = true; });
    startUnawaited(googleSignIn());
  }

  QCoro::Task<void> googleSignIn() {
    // Keeps this state in memory across every suspension below, even if the screen is closed while
    // the browser is open.
    auto alive = keepAlive();
    Debug::log(QStringLiteral("Starting Desktop Google Sign-In..."), QStringLiteral("StartScreen"));
    // The container is fetched once, so the reads after a suspension do not go through ref(),
    // which belongs to a mounted state.
    auto* container = &ref().container();
    auto api = container->read(apiProvider);
    auto client = api->client();  // the key goes to the client current when sign-in began
    std::optional<QString> failure;
    try {
      // A browser that never opened is a failure the player must see, not only the log.
      auto signIn = container->read(appEnvironmentProvider)->signIn;
      // The slot is shared between the callback and this coroutine, so it stays valid for
      // whichever of them lives longer.
      auto launchFailure = std::make_shared<std::optional<QString>>();
      signIn.onFailure = [launchFailure](const QString& message) { *launchFailure = message; };
      auto helper = DesktopAuthHelper::signInWithGoogle(api->baseUrl(), std::move(signIn));
      const auto params = co_await std::move(helper);
      // A missing result with a message is reported to the player. A missing result without one
      // leaves failure empty and ends quietly.
      if (!params && *launchFailure) failure = **launchFailure;
      bool keyIdOk = false;
      std::int64_t keyId = 0;
      // Both fields must be present and the id must parse as a 64-bit integer. For an id such as
      // "abc" keyIdOk stays false and nothing is stored.
      if (params && params->count(QStringLiteral("key_id")) && params->count(QStringLiteral("key")))
        keyId = params->at(QStringLiteral("key_id")).toLongLong(&keyIdOk);
      if (keyIdOk) {
        const QString key = params->at(QStringLiteral("key"));
        // The entry has the form id, colon, key. The id is written back from the parsed number, so
        // "0042" is stored as "42:" and the key.
        co_await client->keyManager()->put(QString::number(keyId).toStdString() + ":" +
                                           key.toStdString());
        auto session = api->sessionManager();
        // The order matters: the key is stored before the session is initialised, and the user is
        // read only after that. Linking, account set-up and loading the fighter then follow one
        // another, each awaited.
        co_await session->initialize();
        if (const auto* user = session->signedInUser()) {
          if (user->id) co_await api->linkToGoogle(*user->id);
          co_await api->initAccount();
          co_await container->read(gameProvider).loadMyFighter();
          // An empty setState is enough, as the account line reads the session afresh when it is
          // built.
          if (mounted()) setState();
        }
      }
    } catch (const std::exception& e) {
      failure = describeError(e).text;
      Debug::error(QStringLiteral("Google sign-in failed: ") + *failure, describeError(e));
    }
    // Reported and thrown failures meet here. After the awaits the screen may be gone, and then
    // there is no context to search for a messenger.
    if (failure && mounted()) {
      if (auto* messenger = context().findAncestorState<ScaffoldMessengerState>())
        messenger->showSnackBar({.text = QStringLiteral("Sign-in failed: ") + *failure,
                                 .backgroundColor = QColor(Qt::red)});
    }
    // Reached after success, a quiet end or a caught exception. While the flag stays set the
    // button reads "Signing in..." and handleGoogleSignIn refuses every press.
    if (mounted()) setState([this] { signingIn_ = false; });
  }

  bool signingIn_ = false;
  // The last value reported by the backdrop. It is read only to detect a change, and the rebuild
  // that follows is its whole effect.
  double introProgress_ = 0;
  // The same widgets at every build (this screen rebuilds on every frame of the intro), so the
  // figures and the title are not rebuilt with it.
  const WidgetPtr characters_ = kit::StartScreenCharacters::make();
  const WidgetPtr title_ = Center(kit::AnimatedTitle::make());
};

// Animates the dots with a chain of single timers, each armed by the one before it. A timer_ of 0
// means that none is pending, which dispose relies on when it decides whether to cancel.
class ConnectingDotsState final : public StateOf<ConnectingDots> {
 public:
  void initState() override { schedule(); }
  void dispose() override {
    if (timer_ && timers_) timers_->cancel(timer_);
  }
  WidgetPtr build(BuildContext&) override {
    const TextStyle style = startPixel(12, white(0.5), 2, true);
    // The dots sit in a box of fixed width, so the word beside them does not shift as their number
    // changes.
    return Row({.mainAxisSize = MainAxisSize::Min,
                .children = {Text::make({.text = QStringLiteral("CONNECTING"), .style = style}),
                             SizedBox::make(
                                 {.width = 50,
                                  .child = Text::make({.text = QString(dotCount_, QLatin1Char('.')),
                                                       .style = style,
                                                       .maxLines = 1,
                                                       .softWrap = false})})}});
  }

 private:
  void schedule() {
    // The timer service is remembered so that dispose can cancel without looking it up through the
    // context.
    timers_ = &UiRoot::of(context()).timers();
    timer_ = timers_->start(std::chrono::milliseconds(ConnectingDots::kTickMs), [this] {
      // This timer has fired and its id is spent; clearing it keeps dispose from cancelling it
      // again.
      timer_ = 0;
      if (!mounted()) return;
      // The count runs 0, 1, 2, 3 and back to 0, a cycle of two seconds at 500 ms a step.
      setState([this] { dotCount_ = (dotCount_ + 1) % 4; });
      schedule();
    });
  }
  int dotCount_ = 0;
  WallTimers* timers_ = nullptr;
  WallTimers::TimerId timer_ = 0;
};

}  // namespace

std::shared_ptr<State> StartScreen::createState() const {
  return std::make_shared<StartScreenState>();
}
std::shared_ptr<State> ConnectingDots::createState() const {
  return std::make_shared<ConnectingDotsState>();
}

// Until the server version is known its place is held by three dots.
QString versionLine(const std::optional<QString>& serverVersion) {
  return QStringLiteral("C: ") + QString::fromLatin1(kClientVersion) + QStringLiteral("  S: ") +
         serverVersion.value_or(QStringLiteral("..."));
}

// The first match wins. An update blocks everything else, and a screen that can start ignores an
// old error: with no update, canStart, a pending challenge and an error the result is
// AcceptChallenge. Retry needs both an error and no way to start.
MainControl mainControlFor(bool updateRequired, bool canStart, bool challengePending,
                           bool hasError) {
  if (updateRequired) return MainControl::Update;
  if (canStart) return challengePending ? MainControl::AcceptChallenge : MainControl::Start;
  if (!hasError) return MainControl::Connecting;
  return MainControl::Retry;
}

// Any exception ends here, so a caller can await this without a handler. The body awaits nothing,
// and the co_return is what makes it a coroutine.
QCoro::Task<void> openPlayStoreListing() {
  try {
    DesktopUrlOpener opener;
    opener.open(QUrl(AppConfig::defaults().siteBaseUrl));
  } catch (...) {
  }
  co_return;
}

QCoro::Task<void> performMandatoryUpdate() {
  // There is no in-app update prompt on the desktop: go straight to the listing.
  co_await openPlayStoreListing();
}

}  // namespace grivvet::app
