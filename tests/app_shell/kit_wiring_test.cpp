// The widget kit wired to the app's services as the program wires it, against the stand-in
// server: the naming dialog asks the server and renames, the bug report reaches the support
// endpoint, the settings reach the audio service and the battle settings, the account dialog
// deletes through the real services, and a click in the app root plays its sound.

#include "support/app_on_standin.h"
#include "support/standin_process.h"

#include "audio/fake_audio_engine.h"
#include "core/offscreen_host.h"
#include "core/services/api_service.h"
#include "core/services/audio_service.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/ui_root.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/account_dialogs.h"
#include "kit/widgets/account_settings.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "kit/widgets/settings_controls.h"
#include "main/kit_wiring.h"
#include "main/skirmora_app.h"
#include "services/preferences.h"
#include "services/url_opener.h"

#include <QDir>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#ifdef GRIVVET_STANDIN_SERVER

namespace grivvet::app {
namespace {

using namespace grivvet::app::testing;
using Json = nlohmann::ordered_json;

using grivvet::test_support::runSpinning;

void runSpinning(QCoro::Task<void> task) {
  bool done = false;
  auto body = [](QCoro::Task<void> t, bool* d) -> QCoro::Task<void> {
    co_await std::move(t);
    *d = true;
  };
  auto running = body(std::move(task), &done);
  if (!spinUntil([&] { return done; })) throw std::runtime_error("the task did not finish");
}

// The first spot of an exact colour (a button's face), scanning from the top or the bottom.
std::optional<QPointF> spotOf(const QImage& frame, QColor color, bool last = false) {
  std::optional<QPointF> found;
  for (int y = 0; y < frame.height(); y += 2)
    for (int x = 0; x < frame.width(); x += 2)
      if (frame.pixelColor(x, y) == color) {
        if (!last) return QPointF(x + 4, y + 4);
        found = QPointF(x + 4, y + 4);
      }
  return found;
}

std::vector<Json> callsTo(Standin& standin, const std::string& route) {
  std::vector<Json> out;
  for (const auto& entry : standin.requestLog())
    if (entry.value("route", "") == route) out.push_back(entry);
  return out;
}

void saveKitShot(const QImage& image, const QString& name) {
  const QString dir = QStringLiteral(GRIVVET_KIT_WIRING_SHOTS);
  QDir().mkpath(dir);
  image.save(dir + "/" + name + ".png");
}

// One client: its provider container with the stand-in's address, in-memory credentials and
// preferences, a fake audio engine, the kit wired to it, and a page to open dialogs from.
struct WiredClient {
  Standin& standin;
  std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
  std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
  FakeAudioEngine* engine = nullptr;
  state::ProviderContainer container;
  std::unique_ptr<KitWiring> wiring;
  ui::BuildContext* page = nullptr;
  std::unique_ptr<ui::UiRoot> root;
  std::unique_ptr<OffscreenHost> host;

  explicit WiredClient(Standin& s, UrlOpener* browser = nullptr) : standin(s) {
    auto env = std::make_shared<AppEnvironment>();
    env->api.config = AppConfig::forServer(standin.base());
    env->api.secrets = secrets;
    env->preferences = prefs;
    container.overrideWith(appEnvironmentProvider,
                           std::make_shared<std::shared_ptr<AppEnvironment>>(env));
    useTestAudio(container, true,
                 {QStringLiteral("assets/audio/sfx/ui_click.mp3"),
                  QStringLiteral("assets/audio/sfx/ui_start_game.mp3")},
                 &engine);
    wiring = std::make_unique<KitWiring>(container, DesktopAuthEnvironment{.opener = browser});
  }
  ~WiredClient() {
    if (host) host->setClient(nullptr);
    host.reset();
    root.reset();
    wiring.reset();
  }

  ApiService& api() { return *container.read(apiProvider); }
  GameController& game() { return container.read(gameProvider); }

  // Signs the device in and gives it a fighter of that name, loaded as the active fighter.
  Fighter signInWithFighter(const std::string& name) {
    runSpinning(api().initAccount());
    auto recruited = runSpinning(api().recruitCharacter(name, Species::wolf));
    EXPECT_TRUE(recruited);
    runSpinning(game().loadMyFighter());
    return *recruited;
  }

  // The page under the app's screenshot boundary, as the app root places it.
  void mountPage() {
    auto home = ui::PageRoute::make({.builder = [this](ui::BuildContext& c) {
      page = &c;
      return ui::SizedBox::expand();
    }});
    root = std::make_unique<ui::UiRoot>(state::ProviderScope::make(
        container, ui::RepaintBoundary::make(
                       ui::ScaffoldMessenger::make(ui::Navigator::make({.initialRoute = home})),
                       ui::Key(kit::DebugScreenshotServer::boundaryKey()))));
    host = std::make_unique<OffscreenHost>(QSize(1280, 720));
    host->setClient(root.get());
    pump(10);
  }
  const QImage& pump(int frames = 1) { return host->pump(1.0 / 60, frames); }
  bool pumpUntil(const std::function<bool()>& done) {
    return spinUntil([&] {
      host->pump(1.0 / 60);
      return done();
    });
  }
  size_t routes() { return ui::Navigator::of(*page).routes().size(); }
  void type(const QString& text) {
    for (QChar ch : text) {
      KeyEvent e;
      e.text = QString(ch);
      host->sendKey(e);
      e.kind = KeyEvent::Kind::Release;
      host->sendKey(e);
    }
    pump();
  }
  void backspace(int times) {
    KeyEvent end;
    end.key = Qt::Key_End;
    host->sendKey(end);
    for (int i = 0; i < times; ++i) {
      KeyEvent e;
      e.key = Qt::Key_Backspace;
      host->sendKey(e);
      e.kind = KeyEvent::Kind::Release;
      host->sendKey(e);
    }
    pump();
  }
};

// The browser's part of the sign-in: it fetches the page it is asked to open, as the user of an
// e-mail, and follows the redirects to the client's loopback callback.
class SigningInBrowser final : public UrlOpener {
 public:
  bool open(const QUrl& url) override {
    QUrl asked(url);
    QUrlQuery query(asked);
    query.addQueryItem("email", "kit.fan@example.com");
    asked.setQuery(query);
    QNetworkRequest request(asked);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
      landedOn = reply->url();
      reply->deleteLater();
    });
    return true;
  }
  QNetworkAccessManager manager;
  QUrl landedOn;  // the callback address, with the key in its query
};

const QColor kConfirmGreen(0xFF4CAF50);
const QColor kSendGreen(0xFF3F6340);
const QColor kDeleteRed(0xFF633332);

TEST(KitWiring, TheNamingDialogAsksTheServerThenRenamesOnItAndInTheState) {
  ensureGuiApp();
  Standin standin;
  {
    WiredClient other(standin);
    other.signInWithFighter("Taken1");
  }
  WiredClient client(standin);
  // The weekly reminder's free rename is for a fighter that still bears its species' name.
  const Fighter mine = client.signInWithFighter("Lunar Wolf");
  client.mountPage();
  bool completed = false;
  // No hooks given: the dialog uses the ones the app wired.
  kit::FighterNamingDialog::show(*client.page, {.fighterId = QString::fromStdString(mine.id),
                                                .currentName = QStringLiteral("Lunar Wolf"),
                                                .gold = 0,
                                                .onComplete = [&] { completed = true; },
                                                .isFreeRename = true});
  client.pump(30);
  ASSERT_EQ(client.routes(), 2u);
  client.type(QStringLiteral("Taken1"));
  auto confirm = spotOf(client.pump(), kConfirmGreen);
  ASSERT_TRUE(confirm);
  client.host->tap(*confirm);
  ASSERT_TRUE(client.pumpUntil([&] {
    return !callsTo(standin, "social.isNameAvailable").empty() &&
           spotOf(client.pump(), kConfirmGreen);
  }));
  // Taken on the server: asked, not renamed, the dialog stays open.
  client.pump(5);
  saveKitShot(client.pump(), "naming_taken");
  EXPECT_EQ(callsTo(standin, "social.isNameAvailable").back()["body"].dump().find("Taken1") !=
                std::string::npos,
            true);
  EXPECT_TRUE(callsTo(standin, "social.updateFighterNameWithReason").empty());
  EXPECT_EQ(client.routes(), 2u);

  client.host->tap({640, 354});  // the field lost its focus while the server was asked
  client.pump();
  client.backspace(6);
  client.type(QStringLiteral("Bravo"));
  confirm = spotOf(client.pump(), kConfirmGreen);
  ASSERT_TRUE(confirm);
  client.host->tap(*confirm);
  ASSERT_TRUE(client.pumpUntil([&] { return completed; }));
  client.pump(30);
  EXPECT_EQ(client.routes(), 1u);
  EXPECT_EQ(client.game().state().activeFighter->name, "Bravo");
  const auto onServer = runSpinning(client.api().fetchMyFightersFromServer());
  ASSERT_EQ(onServer.size(), 1u);
  EXPECT_EQ(onServer[0].name, "Bravo");

  // A refusal of the rename itself comes back as the player's text.
  const auto rejection = runSpinning(
      client.wiring->naming().updateFighterName(QString::fromStdString(mine.id), "Taken1", 0));
  EXPECT_EQ(rejection,
            std::optional<QString>(QStringLiteral("That name is already taken. Try another.")));
}

TEST(KitWiring, TheBugReportReachesTheSupportEndpointWithTheScreenshotAndTheActiveFighter) {
  ensureGuiApp();
  Standin standin;
  WiredClient client(standin);
  const Fighter mine = client.signInWithFighter("Reporter");
  client.mountPage();
  auto open = kit::openBugReport(*client.page);
  client.pump(30);
  ASSERT_EQ(client.routes(), 2u);
  client.host->tap({640, 300});  // the description field
  client.pump();
  client.type(QStringLiteral("it froze"));
  const auto send = spotOf(client.pump(), kSendGreen, true);
  ASSERT_TRUE(send);
  client.host->tap(*send);
  ASSERT_TRUE(client.pumpUntil([&] { return !callsTo(standin, "support.reportBug").empty(); }));
  client.pump(20);
  saveKitShot(client.pump(), "bug_report_answer");

  // The stand-in logs the first 4 KiB of a body: the fields before the screenshot, and the
  // screenshot's start.
  const std::string logged = callsTo(standin, "support.reportBug").front()["body"];
  const auto screenshotAt = logged.find(R"(,"screenshot":)");
  ASSERT_NE(screenshotAt, std::string::npos) << logged;
  const Json body = Json::parse(logged.substr(0, screenshotAt) + "}");
  EXPECT_EQ(body["title"], "");
  EXPECT_EQ(body["description"], "it froze");
  const Json context = Json::parse(body["contextJson"].get<std::string>());
  EXPECT_EQ(context["platform"], "linux");
  EXPECT_EQ(context["fighter_id"], mine.id);
  EXPECT_EQ(context["fighter_level"], 1);
  EXPECT_EQ(context["fighter_species"], "wolf");
  // The page boundary was captured and attached (the checkbox starts ticked).
  EXPECT_EQ(logged.substr(screenshotAt, 23), R"(,"screenshot":"decode(')");

  // A server failure reaches the dialog as the failure answer.
  standin.control(
      "canned",
      Json{{"route", "support.reportBug"}, {"status", 500}, {"body", "boom"}, {"times", 1}});
  const auto failed =
      runSpinning(client.wiring->bugReport().reportBug("t", "d", "{}", std::nullopt));
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(failed.message, "Could not send the report. Please try again later.");
}

TEST(KitWiring, SettingsReachTheAudioServiceAndTheBattleSettingsAndNotify) {
  ensureGuiApp();
  Standin standin;
  WiredClient client(standin);
  auto& audio = client.container.read(audioServiceProvider);
  runSpinning(audio.whenStarted());
  const kit::BattleSettingsHooks hooks = client.wiring->battleSettings();
  ASSERT_TRUE(hooks.changed);
  int notified = 0;
  const auto id = hooks.changed->addListener([&] { ++notified; });

  hooks.setBgmVolume(0.25);
  hooks.setSfxVolume(0.6);
  hooks.setMute(true);
  hooks.setShowBattleLog(true);
  EXPECT_EQ(audio.state(), (AudioState{true, 0.6, 0.25}));
  EXPECT_TRUE(client.container.read(battleSettingsProvider).state().showBattleLog);
  // Read back through fresh hooks, as the next opening of a dialog does.
  const kit::BattleSettingsHooks again = client.wiring->battleSettings();
  EXPECT_TRUE(again.isMuted());
  EXPECT_DOUBLE_EQ(again.bgmVolume(), 0.25);
  EXPECT_DOUBLE_EQ(again.sfxVolume(), 0.6);
  EXPECT_TRUE(again.showBattleLog());
  EXPECT_EQ(notified, 4);
  hooks.changed->removeListener(id);

  // The dialog opened without hooks shows those values.
  client.mountPage();
  kit::showBounceDialog([](ui::BuildContext&) { return kit::BattleSettingsModal(); }, *client.page);
  client.pump(60);
  saveKitShot(client.pump(), "battle_settings_wired");
  EXPECT_EQ(client.routes(), 2u);
}

TEST(KitWiring, DeletingTheAccountGoesThroughTheServerAndOnlyAConfirmedDeletionResetsTheState) {
  ensureGuiApp();
  Standin standin;
  WiredClient client(standin);
  client.signInWithFighter("Doomed");
  client.container.read(appStartedProvider).setValue(true);
  client.mountPage();
  auto openSettings = [&] {
    ui::showDialog(*client.page, [](ui::BuildContext&) -> ui::WidgetPtr {
      return std::make_shared<kit::AuthSettingsModal>();
    });
    client.pump(30);
  };
  auto confirmDelete = [&] {
    auto del = spotOf(client.pump(), kDeleteRed);
    ASSERT_TRUE(del);
    client.host->tap(*del);
    client.pump(30);
    auto yes = spotOf(client.pump(), kDeleteRed, true);  // DELETE in the confirmation
    ASSERT_TRUE(yes);
    client.host->tap(*yes);
  };

  // Refused by the server: the roster stays and the player stays where they were.
  standin.control(
      "canned",
      Json{{"route", "account.resetAccount"}, {"status", 200}, {"body", "false"}, {"times", 1}});
  openSettings();
  saveKitShot(client.pump(), "account_settings_wired");
  confirmDelete();
  ASSERT_TRUE(client.pumpUntil([&] { return !callsTo(standin, "account.resetAccount").empty(); }));
  client.pump(30);
  EXPECT_EQ(client.game().state().roster.size(), 1u);
  EXPECT_FALSE(client.game().state().isFirstRun);
  EXPECT_TRUE(client.container.read(appStartedProvider).value());

  // Confirmed, from the dialog still open: a new device account, the state back to first run,
  // the start screen.
  client.pump(240);  // the failure snack bar goes
  confirmDelete();
  ASSERT_TRUE(client.pumpUntil([&] { return !client.container.read(appStartedProvider).value(); }));
  EXPECT_EQ(callsTo(standin, "account.resetAccount").size(), 2u);
  EXPECT_TRUE(client.game().state().roster.empty());
  EXPECT_TRUE(client.game().state().isFirstRun);
  EXPECT_TRUE(client.api().currentAccount().has_value());
  EXPECT_TRUE(runSpinning(client.api().fetchMyFightersFromServer()).empty());
}

// Google sign-in from the settings dialog: the browser comes back with a key, the key goes to the
// secure store and no log line, the session becomes the Google user's and the device's account is
// linked to it; SIGN OUT then forgets key and device identifier.
TEST(KitWiring, GoogleSignInFromTheSettingsLinksTheDeviceAndSignOutForgetsIt) {
  ensureGuiApp();
  Standin standin;
  SigningInBrowser browser;
  WiredClient client(standin, &browser);
  ConsoleCapture console;
  // No fighter on the device yet: linking asks nothing.
  runSpinning(client.api().initAccount());
  client.mountPage();
  ui::showDialog(*client.page, [](ui::BuildContext&) -> ui::WidgetPtr {
    return std::make_shared<kit::AuthSettingsModal>();
  });
  client.pump(30);
  client.host->tap({640, 262});  // Sign in with Google
  // The last step, the fighters of the linked account, loaded.
  ASSERT_TRUE(
      client.pumpUntil([&] { return console.contains("No fighters found (after filter)."); }));
  client.pump(30);
  saveKitShot(client.pump(), "account_settings_linked");

  const QString key = QUrlQuery(browser.landedOn).queryItemValue("key");
  ASSERT_FALSE(key.isEmpty());
  const auto user = client.wiring->account()->signedInUser();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->email, "kit.fan@example.com");
  ASSERT_TRUE(client.api().currentAccount());
  EXPECT_EQ(client.api().currentAccount()->userInfoId, user->id);
  bool keyStored = false;
  for (const auto& [name, value] : client.secrets->values)
    if (value.contains(key)) keyStored = true;
  EXPECT_TRUE(keyStored);
  for (const auto& line : console.lines()) EXPECT_FALSE(line.contains(key)) << line.toStdString();

  // SIGN OUT, right of DELETE in the linked form.
  client.host->tap({946, 222});
  ASSERT_TRUE(client.pumpUntil([&] { return !client.wiring->account()->signedInUser(); }));
  EXPECT_FALSE(runSpinning(client.secrets->read(QString::fromLatin1(ApiService::kDeviceIdKey))));
}

// No browser on the machine: the settings dialog says so with its red failure bar.
TEST(KitWiring, GoogleSignInWithoutABrowserSaysSoInTheSettings) {
  ensureGuiApp();
  Standin standin;
  FakeUrlOpener noBrowser;
  noBrowser.succeeds = false;
  WiredClient client(standin, &noBrowser);
  ConsoleCapture console;
  runSpinning(client.api().initAccount());
  client.mountPage();
  ui::showDialog(*client.page, [](ui::BuildContext&) -> ui::WidgetPtr {
    return std::make_shared<kit::AuthSettingsModal>();
  });
  client.pump(30);
  auto failureBar = [&] {
    const QImage& frame = client.pump();
    int n = 0;
    for (int y = 0; y < frame.height(); y += 2)
      for (int x = 0; x < frame.width(); x += 2) n += frame.pixelColor(x, y) == QColor(0xFFC62828);
    return n;
  };
  ASSERT_EQ(failureBar(), 0);
  client.host->tap({640, 262});  // Sign in with Google
  ASSERT_TRUE(client.pumpUntil([&] { return !noBrowser.opened.isEmpty(); }));
  client.pump(40);
  saveKitShot(client.pump(), "account_settings_no_browser");
  EXPECT_GT(failureBar(), 1000);
  EXPECT_TRUE(console.contains("Could not launch browser for auth."));
}

TEST(KitWiring, SignOutForgetsTheKeyAndTheDeviceIdentifier) {
  ensureGuiApp();
  Standin standin;
  WiredClient client(standin);
  client.signInWithFighter("Leaver");
  client.prefs->setString(QString::fromLatin1(ApiService::kDeviceIdKey), "stale");
  ASSERT_TRUE(runSpinning(client.secrets->read(QString::fromLatin1(ApiService::kDeviceIdKey))));
  const auto hooks = client.wiring->account();
  runSpinning(hooks->removeKey());
  runSpinning(hooks->removeDeviceId());
  runSpinning(hooks->reinitSession());
  EXPECT_FALSE(runSpinning(client.secrets->read(QString::fromLatin1(ApiService::kDeviceIdKey))));
  EXPECT_FALSE(client.prefs->containsKey(QString::fromLatin1(ApiService::kDeviceIdKey)));
  EXPECT_FALSE(hooks->signedInUser());
  // The next start's sign-in without input registers the device afresh.
  ApiDependencies deps;
  deps.config = AppConfig::forServer(standin.base());
  deps.secrets = client.secrets;
  auto nextStart = ApiService::create(std::move(deps));
  runSpinning(nextStart->initAccount());
  EXPECT_TRUE(runSpinning(client.secrets->read(QString::fromLatin1(ApiService::kDeviceIdKey))));
  EXPECT_TRUE(runSpinning(nextStart->fetchMyFightersFromServer()).empty());
}

TEST(KitWiring, AClickInTheAppRootPlaysItsSound) {
  ensureGuiApp();
  Standin standin;
  WiredClient client(standin);
  ConsoleCapture console;
  ui::UiRoot root(state::ProviderScope::make(client.container, SkirmoraApp::make({})));
  OffscreenHost host(QSize(1280, 720));
  host.setClient(&root);
  ASSERT_TRUE(spinUntil([&] {
    host.pump(1.0 / 60);
    return console.contains("_isInit set to true.");
  }));
  host.pump(1.0 / 60, 6 * 60);
  const auto start = spotOf(host.image(), kSendGreen);
  ASSERT_TRUE(start);
  host.tap(*start);
  ASSERT_TRUE(spinUntil([&] {
    host.pump(1.0 / 60);
    return client.container.read(appStartedProvider).value();
  }));
  host.pump(1.0 / 60, 10);
  // The start button's sound through the kit's sound hook and the audio service, at the effect
  // volume (the start screen also plays it itself, at 0.8).
  int throughTheKit = 0;
  for (const auto& sound : client.engine->loaded)
    if (sound->origin == "assets/audio/sfx/ui_start_game.mp3" && sound->plays == 1 &&
        sound->volume() == 1.0)
      ++throughTheKit;
  EXPECT_EQ(throughTheKit, 1) << audioPlayLog().value().join(", ").toStdString();
  host.setClient(nullptr);
}

}  // namespace
}  // namespace grivvet::app

#endif
