// The account settings dialog and the sign-up prompt against scripted account hooks.
#include "kit/widgets/account_settings.h"
#include "kit/widgets/scaler_dialog_bar.h"

#include "grivvet/ui/snack_bar.h"

#include "kit_gallery.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

using ui::testing::UiHarness;

// The result holds either the key text, id and key joined by a colon, at index 0, or an error
// message at index 1. "4x" shows that a leading digit is not enough for an id.
TEST(SignInKeyTest, CallbackParameters) {
  auto key = signInKeyFromCallback({{"key_id", "42"}, {"key", "abc"}});
  ASSERT_TRUE(isKeyText(key));
  EXPECT_EQ(std::get<0>(key), "42:abc");
  EXPECT_EQ(std::get<1>(signInKeyFromCallback({{"key", "abc"}})), "Missing authentication keys.");
  EXPECT_EQ(std::get<1>(signInKeyFromCallback({{"key_id", "42"}})), "Missing authentication keys.");
  EXPECT_EQ(std::get<1>(signInKeyFromCallback({{"key_id", "4x"}, {"key", "abc"}})),
            "Invalid Key ID returned from server.");
}

// Lets a hook written as a plain lambda record its call and hand back a finished task.
QCoro::Task<void> done() {
  co_return;
}

// Records every hook call in order; the browser sign-in answers from `callback` (or waits on a
// completer when `pending` is set).
struct ScriptedAccount {
  // signedInUser, fetchMyFighterCount and rosterSize leave no entry here, so tests that compare
  // the whole list see actions, steps and logs, not queries.
  std::vector<QString> calls;
  std::optional<std::map<QString, QString>> callback =
      std::map<QString, QString>{{"key_id", "7"}, {"key", "secret"}};
  // Set it before the sign-in is tapped; the browser hook then stays suspended until the test
  // completes it.
  std::optional<ui::Completer<int>> pending;
  std::optional<SignedInUser> user;
  // Follows storeKey and removeKey and decides what signedInUser answers: user 99 while a key is
  // stored, else the user field, which is empty by default.
  bool keyStored = false;
  int serverFighters = 0, roster = 0;
  bool resetAnswer = false;

  // The lambdas capture this, so the account has to outlive whatever holds the hooks. The tests
  // therefore declare it before the DialogHost, which is destroyed first.
  std::shared_ptr<AccountHooks> hooks() {
    auto h = std::make_shared<AccountHooks>();
    h->signInWithGoogle = [this]() -> QCoro::Task<std::optional<std::map<QString, QString>>> {
      calls.push_back("browser");
      // callback is read only after the wait, through the lambda's captured this, so the hooks
      // object must stay alive while the call is suspended.
      if (pending) co_await pending->future();
      co_return callback;
    };
    h->storeKey = [this](QString k) {
      calls.push_back("store:" + k);
      keyStored = true;
      return done();
    };
    h->removeKey = [this] {
      calls.push_back("removeKey");
      keyStored = false;
      return done();
    };
    h->reinitSession = [this]() -> QCoro::Task<void> {
      calls.push_back("reinit");
      co_return;
    };
    h->signedInUser = [this]() -> std::optional<SignedInUser> {
      if (keyStored) return SignedInUser{99, "Ann", "ann@example.com"};
      return user;
    };
    h->linkToGoogle = [this](long long id) -> QCoro::Task<void> {
      calls.push_back(QStringLiteral("link:%1").arg(id));
      co_return;
    };
    h->initAccount = [this]() -> QCoro::Task<void> {
      calls.push_back("initAccount");
      co_return;
    };
    h->fetchMyFighterCount = [this]() -> QCoro::Task<int> { co_return serverFighters; };
    h->rosterSize = [this] { return roster; };
    h->loadMyFighter = [this]() -> QCoro::Task<void> {
      calls.push_back("loadMyFighter");
      co_return;
    };
    h->resetAccount = [this]() -> QCoro::Task<bool> {
      calls.push_back("resetAccount");
      co_return resetAnswer;
    };
    h->resetLocalState = [this] { calls.push_back("resetLocalState"); };
    h->removeDeviceId = [this] {
      calls.push_back("removeDeviceId");
      return done();
    };
    // The "step:" and "log:" prefixes keep both kinds of text apart from the hook names in the
    // same list.
    h->logStep = [this](const QString& s) { calls.push_back("step:" + s); };
    h->log = [this](const QString& m) { calls.push_back("log:" + m); };
    h->goToStartScreen = [this](ui::BuildContext&) { calls.push_back("startScreen"); };
    return h;
  }
  bool called(const QString& c) const {
    return std::find(calls.begin(), calls.end(), c) != calls.end();
  }
};

// A window with an empty home page, on which the tests open dialogs. The page builder captures
// this and fills in context, so the host must stay where it was constructed.
struct DialogHost {
  ui::BuildContext* context = nullptr;
  std::unique_ptr<UiHarness> h;
  DialogHost() {
    auto home = ui::PageRoute::make({.builder = [this](ui::BuildContext& c) {
      context = &c;
      return ui::SizedBox::expand();
    }});
    h = std::make_unique<UiHarness>(
        ui::ScaffoldMessenger::make(ui::Navigator::make({.initialRoute = home})), QSize(1280, 720));
    // The first pump builds the home page and thereby sets context, which routes() and the tests
    // dereference.
    h->pump();
  }
  // The home page counts too: 1 means no dialog is open, 2 one dialog, 3 a dialog on top of
  // another.
  size_t routes() const { return ui::Navigator::of(*context).routes().size(); }
  // Taps the first (or last) spot of an exact colour in the current frame.
  bool tapColor(QColor color, bool last = false) {
    const QImage frame = h->pump().copy();
    std::optional<QPoint> found;
    // Samples every second pixel in rows from the top and needs an exact match, so it finds flat
    // fills, not blended edges.
    for (int y = 0; y < frame.height(); y += 2) {
      for (int x = 0; x < frame.width(); x += 2) {
        if (frame.pixelColor(x, y) == color) {
          // The offset moves the tap from the shape's edge to its inside: a match at (100, 200)
          // taps (104, 204). With last set, later matches keep replacing the earlier ones.
          if (!found || last) found = QPoint(x + 4, y + 4);
          if (!last) break;
        }
      }
      // The break above leaves only the row; this one ends the scan.
      if (found && !last) break;
    }
    if (!found) return false;
    h->tap(*found);
    for (int i = 0; i < 6; ++i) h->pump();
    return true;
  }
  void settle(double s = 0.4) { h->pumpFor(s); }
};

// Buttons are found by their fill colour, so these values have to equal those the dialogs paint
// with.
const QColor kGoogleBlue(0xFF4285F4);
const QColor kMaybeLater(0xFF555555);

TEST(SignupPromptTest, MaybeLaterSkipsAndCompletesOnce) {
  ScriptedAccount acc;
  DialogHost host;
  int completed = 0;
  AccountSignupPromptDialog::show(
      *host.context, [&] { ++completed; }, acc.hooks());
  host.settle();
  EXPECT_TRUE(acc.called("step:ftue_signup_shown"));
  saveGalleryImage(host.h->pump(), "dialog_signup_prompt");
  // Tapping outside does not close it.
  host.h->tap({5, 5});
  host.settle();
  EXPECT_EQ(host.routes(), 2u);
  ASSERT_TRUE(host.tapColor(kMaybeLater));
  host.settle();
  // Counts calls instead of setting a flag, so a second completion would be noticed.
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(acc.called("step:ftue_signup_skipped"));
  EXPECT_EQ(host.routes(), 1u);
}

TEST(SignupPromptTest, CompletedSignInLinksLoadsAndCompletes) {
  ScriptedAccount acc;
  DialogHost host;
  int completed = 0;
  AccountSignupPromptDialog::show(
      *host.context, [&] { ++completed; }, acc.hooks());
  host.settle();
  ASSERT_TRUE(host.tapColor(kGoogleBlue));
  host.settle();
  // Compares the whole list, so both order and completeness matter: the key is stored before the
  // session restarts, and the link uses id 99, which signedInUser gives only once a key is stored.
  // One more recorded call or log line in this path would fail the test.
  EXPECT_EQ(acc.calls, (std::vector<QString>{"step:ftue_signup_shown", "browser", "store:7:secret",
                                             "reinit", "link:99", "initAccount", "loadMyFighter",
                                             "step:ftue_signup_completed"}));
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(host.routes(), 1u);
}

TEST(SignupPromptTest, FailedSignInStaysOpenAndCompletesNothing) {
  ScriptedAccount acc;
  // A callback without key_id is one that signInKeyFromCallback answers with an error message.
  acc.callback = std::map<QString, QString>{{"key", "secret"}};
  DialogHost host;
  int completed = 0;
  AccountSignupPromptDialog::show(
      *host.context, [&] { ++completed; }, acc.hooks());
  host.settle();
  ASSERT_TRUE(host.tapColor(kGoogleBlue));
  host.settle();
  EXPECT_EQ(completed, 0);
  EXPECT_FALSE(acc.called("step:ftue_signup_completed"));
  EXPECT_EQ(host.routes(), 2u);
}

TEST(SignupPromptTest, MaybeLaterIsAWayOutWhileTheBrowserWaits) {
  ScriptedAccount acc;
  acc.pending.emplace();
  DialogHost host;
  int completed = 0;
  AccountSignupPromptDialog::show(
      *host.context, [&] { ++completed; }, acc.hooks());
  host.settle();
  ASSERT_TRUE(host.tapColor(kGoogleBlue));
  host.settle();
  ASSERT_TRUE(host.tapColor(kMaybeLater));
  host.settle();
  // Completion has to come from the tap alone, as the browser hook is still suspended here.
  EXPECT_EQ(completed, 1);
  // The late answer of the browser finds the prompt closed and does nothing.
  acc.pending->complete(1);
  host.settle();
  EXPECT_EQ(completed, 1);
  // The scripted callback holds a valid key, so its absence from the store shows that the late
  // answer was dropped.
  EXPECT_FALSE(acc.called("store:7:secret"));
}

// Opening is a separate step so that a test can first set the account's answers or resize the
// window. acc stands before host so that it is destroyed after the dialogs that use its hooks.
struct SettingsFixture {
  ScriptedAccount acc;
  DialogHost host;
  void open() {
    auto hooks = acc.hooks();
    showBounceDialog(
        [hooks](ui::BuildContext&) { return std::make_shared<AuthSettingsModal>(hooks); },
        *host.context);
    host.settle();
  }
};

// The last entry of the list, REPORT A BUG, can be scrolled wholly into view with the wheel over
// the list's texts and gaps, at the window sizes people play at, and opens the report.
TEST(AuthSettingsTest, ReportABugScrollsIntoViewAndOpensTheReport) {
  const QColor kReportFace(0xFF3F6340);
  for (const QSize size : {QSize(1280, 720), QSize(1280, 698), QSize(1600, 900)}) {
    SettingsFixture f;
    // Resized before opening, so the dialog is laid out for this size from the start.
    f.host.h->host.resize(size, 1.0);
    f.open();
    const QPointF middle(size.width() / 2.0, size.height() / 2.0);
    for (int notch = 0; notch < 10; ++notch) {
      // 120 is one standard wheel step in Qt, and a negative y scrolls towards the end of the
      // list. Ten steps with a frame after each are meant to reach the bottom at each of the
      // sizes.
      f.host.h->host.sendWheel({.position = middle, .angleDelta = QPointF(0, -120)});
      f.host.h->pump();
    }
    f.host.settle();
    ASSERT_TRUE(f.host.tapColor(kReportFace)) << size.width() << "x" << size.height();
    f.host.settle();
    // Home page, settings and the report on top.
    EXPECT_EQ(f.host.routes(), 3u) << size.width() << "x" << size.height();
  }
}

TEST(AuthSettingsTest, RefusedDeletionKeepsLocalState) {
  SettingsFixture f;
  f.open();
  saveGalleryImage(f.host.h->pump(), "dialog_account_settings");
  ASSERT_TRUE(f.host.tapColor(QColor(0xFF633332)));  // DELETE ACCOUNT
  f.host.settle();
  saveGalleryImage(f.host.h->pump(), "dialog_delete_confirm");
  // Both delete buttons have the same colour; the last match in the frame picks the one in the
  // confirmation.
  ASSERT_TRUE(f.host.tapColor(QColor(0xFF633332), true));  // DELETE in the confirmation
  f.host.settle();
  EXPECT_TRUE(f.acc.called("resetAccount"));
  // resetAnswer is false by default, so the server refuses. Local data must then survive, and the
  // player stays in the dialog.
  EXPECT_FALSE(f.acc.called("resetLocalState"));
  EXPECT_FALSE(f.acc.called("startScreen"));
}

TEST(AuthSettingsTest, ConfirmedDeletionResetsAndLeaves) {
  SettingsFixture f;
  // The one difference from the refused case: the server agrees, so the local reset and the start
  // screen must follow.
  f.acc.resetAnswer = true;
  f.open();
  ASSERT_TRUE(f.host.tapColor(QColor(0xFF633332)));
  f.host.settle();
  ASSERT_TRUE(f.host.tapColor(QColor(0xFF633332), true));
  f.host.settle();
  EXPECT_TRUE(f.acc.called("resetLocalState"));
  EXPECT_TRUE(f.acc.called("startScreen"));
}

TEST(AuthSettingsTest, CancelledLinkReturnsToTheDeviceAccount) {
  SettingsFixture f;
  // With two fighters on the server and one in the local roster, signing in brings up the choice
  // dialog.
  f.acc.serverFighters = 2;
  f.acc.roster = 1;
  f.open();
  ASSERT_TRUE(f.host.tapColor(kGoogleBlue));
  f.host.settle();
  saveGalleryImage(f.host.h->pump(), "dialog_link_choice");
  // The choice dialog: CANCEL (Sign Out) is its first action. Its buttons are the alert's own;
  // answer through the navigator as the button would.
  ui::Navigator::of(*f.host.context).pop(QString("CANCEL"));
  f.host.settle();
  const std::vector<QString> expectedTail = {"removeKey", "reinit", "initAccount", "loadMyFighter"};
  // Guards the end() - 4 below against a list that is too short.
  ASSERT_GE(f.acc.calls.size(), expectedTail.size());
  // Only the tail is compared, since the sign-in has already recorded its own calls. Cancelling
  // takes the stored key away first, so that the restarted session and the reload run without it.
  EXPECT_EQ(std::vector<QString>(f.acc.calls.end() - 4, f.acc.calls.end()), expectedTail);
  EXPECT_TRUE(f.acc.called("log:Desktop Auth Result: received"));
  // The "store:" entry contains the key by design; only log lines must not reveal it.
  for (const QString& c : f.acc.calls)
    EXPECT_FALSE(c.startsWith("log:") && c.contains("secret")) << c.toStdString();
}

TEST(AuthSettingsTest, SignOutRemovesKeyAndDeviceId) {
  SettingsFixture f;
  // Set before opening, so that signedInUser already answers with a user when the dialog is built.
  f.acc.keyStored = true;  // linked
  f.open();
  ASSERT_TRUE(f.host.tapColor(QColor(0xFF555555)));  // SIGN OUT
  f.host.settle();
  EXPECT_TRUE(f.acc.called("removeKey"));
  // Signing out drops the device id as well as the key, whereas the cancelled link above ends with
  // removeKey and a reload.
  EXPECT_TRUE(f.acc.called("removeDeviceId"));
  EXPECT_TRUE(f.acc.called("reinit"));
}

}  // namespace
}  // namespace grivvet::kit
