// The settings controls and the naming, bug report and patch notes dialogs.
#include "kit/widgets/account_dialogs.h"
#include "kit/widgets/kit_hooks.h"
#include "kit/widgets/settings_controls.h"

#include "core/services/shared_result.h"
#include "grivvet/ui/listenable.h"
#include "grivvet/ui/navigator.h"

#include "kit_gallery.h"
#include "services/device_info.h"
#include "services/preferences.h"
#include "ui_test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

using ui::testing::UiHarness;

// Drives the controls and dialogs without a real window or server: taps and keys go into a
// UiHarness, pump() and pumpFor() run its frames, and the outcome is read from recorded callbacks,
// futures or pixels. Hook structs and in-memory preferences answer in place of the services, while
// the rule tests call plain functions directly. A dialog needs a BuildContext from a mounted page,
// so the harness with its Navigator comes first, then the dialog, then the frames that let it open
// or close. Tap points and sampled areas depend on the window size each test picks, so a layout
// change moves them.
void saveGalleryDialog(const QImage& image, const QString& name) {
  saveGalleryImage(image, "dialog_" + name);
}

TEST(SettingsControlsTest, SliderAndPercent) {
  // The value is the pointer's x divided by the track width, held to 0 to 1: 50 / 200 gives 0.25,
  // while -20 and 250 end at 0 and 1.
  EXPECT_EQ(sliderValueAt(-20, 200), 0);
  EXPECT_EQ(sliderValueAt(0, 200), 0);
  EXPECT_EQ(sliderValueAt(250, 200), 1);
  EXPECT_DOUBLE_EQ(sliderValueAt(50, 200), 0.25);
  EXPECT_EQ(percentLabel(0.5), "50%");
  EXPECT_EQ(percentLabel(0.29), "29%");  // 0.29 × 100 is just under 29: rounded, not cut
  EXPECT_EQ(percentLabel(1.0), "100%");
  EXPECT_EQ(percentLabel(0), "0%");
}

TEST(SettingsControlsTest, CheckboxReportsTheOppositeAndMayIgnoreTaps) {
  std::vector<bool> seen;
  // The checkbox is given true and reports false; keeping the new value is left to its owner. In
  // the second half the callback is null and nothing is expected, so the tap only has to run
  // through.
  UiHarness h(ui::Align::make({.alignment = ui::Alignment::topLeft(),
                               .child = PixelCheckbox(true, [&](bool v) { seen.push_back(v); })}));
  h.tap({16, 16});
  h.pump();
  EXPECT_EQ(seen, std::vector<bool>{false});
  UiHarness off(ui::Align::make(
      {.alignment = ui::Alignment::topLeft(), .child = PixelCheckbox(false, nullptr)}));
  off.tap({16, 16});
  off.pump();
}

TEST(SettingsControlsTest, SliderTapSetsTheValueFromThePointer) {
  // -1 lies outside the slider's range, so a callback that never ran cannot pass for a result. The
  // 200 wide box sits at the left edge, which makes the tap's x the position on the track: 50 /
  // 200 = 0.25.
  double value = -1;
  UiHarness h(ui::Align::make(
      {.alignment = ui::Alignment::topLeft(),
       .child = ui::SizedBox::make(
           {.width = 200, .child = PixelSlider(0.5, [&](double v) { value = v; })})}));
  h.tap({50, 14});
  h.pump();
  EXPECT_DOUBLE_EQ(value, 0.25);
}

// ----- naming -----------------------------------------------------------------------------------

TEST(NamingRulesTest, ValidationTable) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Spaces at the ends are dropped before counting, so "  abc  " counts as 3. Lengths 3 to 12
  // pass, and the current name is refused even with spaces around it, while "Rexy" merely begins
  // with it and is accepted.
  const Case cases[] = {{"ab", false},
                        {"abc", true},
                        {"  abc  ", true},
                        {"abcdefghijkl", true},
                        {"abcdefghijklm", false},
                        {"Rex", false},
                        {"  Rex ", false},
                        {"", false},
                        {"   ", false},
                        {"Rexy", true}};
  for (const Case& c : cases)
    EXPECT_EQ(isNameInputValid(QString::fromUtf8(c.text), "Rex"), c.valid) << c.text;
  // Counted in UTF-16 units: three emoji are six units, seven are fourteen.
  EXPECT_TRUE(isNameInputValid(QString::fromUtf8("\U0001F600\U0001F600"), "Rex"));
  // As seven characters this would pass; the count of 14 units puts it over 12. The two emoji
  // above pass as four units, though as two characters they would be too short.
  EXPECT_FALSE(isNameInputValid(
      QString::fromUtf8("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"),
      "Rex"));
  // This function trims as well, so a single space counts as empty. It is not given the current
  // name, so that rule belongs to isNameInputValid() alone. No value means the length is fine.
  EXPECT_EQ(nameLengthError(" "), "Name cannot be empty");
  EXPECT_EQ(nameLengthError("ab"), "Name must be at least 3 characters");
  EXPECT_EQ(nameLengthError("abcdefghijklm"), "Name must be 12 characters or less");
  EXPECT_FALSE(nameLengthError(" abc ").has_value());
}

TEST(NamingRulesTest, CostAndGold) {
  // Either flag alone makes the rename free; without both it costs 50. goldError() takes the cost
  // first and the gold second, and having exactly the cost is enough, so a free rename passes with
  // no gold at all.
  EXPECT_EQ(renameCost(true, false), 0);
  EXPECT_EQ(renameCost(false, true), 0);
  EXPECT_EQ(renameCost(false, false), 50);
  EXPECT_FALSE(goldError(50, 50).has_value());
  EXPECT_EQ(goldError(50, 49), "Not enough gold (Needs 50)");
  EXPECT_FALSE(goldError(0, 0).has_value());
}

// One naming dialog over an empty page, with its hooks recorded. The hooks and callbacks hold this
// object's address, so it must not be copied or moved once open() has run. Members are destroyed
// in reverse order, so the harness goes before the fields its widgets may still refer to.
struct NamingFixture {
  std::vector<QString> calls;
  bool available = true;
  std::optional<QString> rejection;
  int completed = 0;
  ui::BuildContext* context = nullptr;
  std::unique_ptr<UiHarness> h;
  std::optional<ui::Future<std::any>> closed;

  // Each hook writes a tagged entry into one list, so a single comparison proves which calls were
  // made, with what values and in what order. The answers are read when a hook runs, so a test may
  // set them at any time before Enter.
  NamingHooks hooks() {
    NamingHooks k;
    k.isNameAvailable = [this](QString name) -> QCoro::Task<bool> {
      calls.push_back("available:" + name);
      co_return available;
    };
    k.updateFighterName = [this](QString id, QString name,
                                 int cost) -> QCoro::Task<std::optional<QString>> {
      // The entry reads as tag, id, name and cost, for example update:f1:Brutus:50.
      calls.push_back(QStringLiteral("update:%1:%2:%3").arg(id, name).arg(cost));
      co_return rejection;
    };
    k.logStep = [this](const QString& step) { calls.push_back("step:" + step); };
    return k;
  }
  void open(long long gold, bool first = false, bool free = false) {
    auto home = ui::PageRoute::make({.builder = [this](ui::BuildContext& c) {
      context = &c;
      return ui::SizedBox::expand();
    }});
    h = std::make_unique<UiHarness>(ui::Navigator::make({.initialRoute = home}), QSize(800, 600));
    // The page's builder must have run by now, since context is null until then and is
    // dereferenced here. Building the harness has to mount the first page.
    closed = FighterNamingDialog::show(*context, {.fighterId = "f1",
                                                  .currentName = "Rex",
                                                  .gold = gold,
                                                  .onComplete = [this] { ++completed; },
                                                  .isFirstNaming = first,
                                                  .isFreeRename = free,
                                                  .hooks = hooks()});
    h->pumpFor(0.3);
  }
  // The key code is 0 because only the text matters. Each UTF-16 unit is sent as a key of its own,
  // and the text is added to whatever the field already holds.
  void type(const QString& text) {
    for (QChar c : text) h->key(0, QString(c));
    h->pump();
  }
  // A rename goes through more than one awaited hook, so several frames run to let each
  // continuation take its turn before a test looks at the result.
  void enter() {
    h->key(Qt::Key_Return);
    for (int i = 0; i < 5; ++i) h->pump();
  }
};

TEST(NamingDialogTest, PaidRenameWithTooLittleGoldMakesNoCall) {
  NamingFixture f;
  // One gold short of the cost of 50. The empty list shows that not even the name's availability
  // is asked, and the dialog stays open.
  f.open(49);
  f.type("Brutus");
  f.enter();
  EXPECT_TRUE(f.calls.empty());
  EXPECT_FALSE(f.closed->isCompleted());
}

TEST(NamingDialogTest, PaidRenameWithExactGoldSendsTheTrimmedNameAndCost) {
  NamingFixture f;
  // Exactly the cost, the lowest amount that passes. Availability is asked before the update, and
  // both get the name without its spaces.
  f.open(50);
  f.type("  Brutus ");
  f.enter();
  f.h->pumpFor(0.4);
  EXPECT_EQ(f.calls, (std::vector<QString>{"available:Brutus", "update:f1:Brutus:50"}));
  EXPECT_EQ(f.completed, 1);
  EXPECT_TRUE(f.closed->isCompleted());
}

TEST(NamingDialogTest, TakenNameStopsBeforeRenaming) {
  NamingFixture f;
  f.available = false;
  // The rename is free, so having no gold cannot be what stops it; only the taken name can.
  f.open(0, false, true);
  f.type("Brutus");
  f.enter();
  EXPECT_EQ(f.calls, (std::vector<QString>{"available:Brutus"}));
  EXPECT_FALSE(f.closed->isCompleted());
}

TEST(NamingDialogTest, FirstNamingIsFreeAndReportsItsSteps) {
  NamingFixture f;
  f.open(0, true);
  f.type("Rex");  // the current name: not valid, Enter does nothing
  f.enter();
  EXPECT_EQ(f.calls, (std::vector<QString>{"step:ftue_name_shown"}));
  // The refused text is still in the field, so one more letter makes it "Rexy". This also means
  // the field starts empty and not with the current name.
  f.type("y");
  f.enter();
  f.h->pumpFor(0.4);
  EXPECT_EQ(f.calls, (std::vector<QString>{"step:ftue_name_shown", "available:Rexy",
                                           "update:f1:Rexy:0", "step:ftue_name_given"}));
}

TEST(NamingDialogTest, ReminderClosedWithoutNamingReportsSkipped) {
  NamingFixture f;
  // A free rename that is not the first naming. Unlike the first naming it logs no shown step, so
  // skipped is the only entry.
  f.open(0, false, true);
  f.h->key(Qt::Key_Escape);
  f.h->pumpFor(0.5);
  EXPECT_EQ(f.calls, (std::vector<QString>{"step:ftue_name_skipped"}));
}

// The first naming's sign-up prompt opens once the rename is through, also when the page that
// showed the dialog was rebuilt from scratch while the server answered.
TEST(NamingDialogTest, FirstNamingOpensTheSignUpPromptAfterThePageRebuiltDuringTheRename) {
  ui::ValueNotifier<int> pageLife(0);
  ui::BuildContext* pageContext = nullptr;
  auto home = ui::PageRoute::make({.builder = [&](ui::BuildContext&) {
    return ui::ListenableBuilder::make(
        {.listenable = &pageLife, .builder = [&](ui::BuildContext&) -> ui::WidgetPtr {
           // A new key each life: the page's elements are made anew, as a rebuilt dashboard's.
           return ui::KeyedSubtree::make(ui::Key(QString::number(pageLife.value())),
                                         ui::Builder::make([&](ui::BuildContext& c) {
                                           // The context given to show() belongs to life 0. Once
                                           // pageLife is 1 the elements behind it are gone, so the
                                           // dialog cannot count on it when the server answers.
                                           pageContext = &c;
                                           return ui::SizedBox::expand();
                                         }));
         }});
  }});
  UiHarness h(ui::Navigator::make({.initialRoute = home}), QSize(800, 600));
  h.pump();
  // Holds back the server's answer until set() is called, which leaves room to rebuild the page in
  // the middle of the rename.
  auto renamed = app::SharedResult<std::optional<QString>>::make();
  std::vector<QString> errors;
  int prompts = 0, promptBuilds = 0, completed = 0;
  // isNameAvailable and logStep stay unset here, so the rename also has to get through without
  // them.
  NamingHooks k;
  k.updateFighterName = [renamed](QString, QString, int) -> QCoro::Task<std::optional<QString>> {
    co_return co_await renamed->wait();
  };
  k.logError = [&](const QString& e) { errors.push_back(e); };
  // prompts counts the calls and promptBuilds the builds of the prompt's content: a dialog pushed
  // through a dead context could raise the first without the second.
  k.openSignupPrompt = [&](ui::BuildContext& c, std::function<void()> onComplete) {
    ++prompts;
    ui::showDialog(c, [&](ui::BuildContext&) {
      ++promptBuilds;
      return ui::SizedBox::expand();
    });
    // completed has to end at exactly 1, so the dialog and the prompt may not both run the
    // callback.
    if (onComplete) onComplete();
  };
  auto closed = FighterNamingDialog::show(*pageContext, {.fighterId = "f1",
                                                         .currentName = "Rex",
                                                         .onComplete = [&] { ++completed; },
                                                         .isFirstNaming = true,
                                                         .hooks = k});
  h.pumpFor(0.3);
  for (QChar c : QStringLiteral("Rexy")) h.key(0, QString(c));
  h.pump();
  h.key(Qt::Key_Return);
  h.pump();
  // The order is what the test is about: the request is already under way, the page is replaced,
  // and only then does the answer arrive.
  pageLife.setValue(1);
  h.pumpFor(0.2);
  EXPECT_FALSE(closed.isCompleted()) << "waits for the server";
  renamed->set(std::nullopt);
  h.pumpFor(0.5);
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_EQ(prompts, 1);
  EXPECT_GE(promptBuilds, 1);
  EXPECT_EQ(completed, 1);
}

// ----- bug report -------------------------------------------------------------------------------

TEST(BugReportTest, ContextJsonKeyOrder) {
  // Without a fighter its three keys are left out, not written as null. Comparing whole strings
  // makes the key order and the lack of spaces part of the rule.
  BugReportContext c{"1.0.0+232", "linux", "linux", "6.1", std::nullopt};
  EXPECT_EQ(
      bugReportContextJson(c),
      R"({"app_version":"1.0.0+232","platform":"linux","device_os":"linux","device_os_version":"6.1"})");
  c.fighter = BugReportFighter{"abc", 7, "bear"};
  EXPECT_EQ(
      bugReportContextJson(c),
      R"({"app_version":"1.0.0+232","platform":"linux","device_os":"linux","device_os_version":"6.1","fighter_id":"abc","fighter_level":7,"fighter_species":"bear"})");
}

TEST(BugReportTest, CurrentContextReportsTheRealSystem) {
  const BugReportContext c = currentBugReportContext(std::nullopt);
  EXPECT_EQ(c.platform, platformWord());
  EXPECT_EQ(c.deviceOs, platformWord());
  EXPECT_FALSE(c.appVersion.isEmpty());
}

TEST(BugReportTest, SendRule) {
  // The first argument blocks sending whatever the text is; otherwise the description must hold
  // something besides spaces.
  EXPECT_FALSE(bugReportSendAllowed(false, "   "));
  EXPECT_FALSE(bugReportSendAllowed(false, ""));
  EXPECT_TRUE(bugReportSendAllowed(false, " it broke "));
  EXPECT_FALSE(bugReportSendAllowed(true, "it broke"));
}

// The count goes up before the wait, so a test can see that sending began while the answer is
// still open. The completer is taken by value, so the coroutine keeps its own handle across the
// wait; sends is a bare pointer and must outlive the call.
QCoro::Task<BugReportResult> waitingReport(ui::Completer<int> answer, int* sends) {
  ++*sends;
  co_await answer.future();
  co_return BugReportResult{true, "Thanks!"};
}

TEST(BugReportTest, UntickedScreenshotIsNotSentAndTheAnswerShows) {
  ui::BuildContext* context = nullptr;
  auto home = ui::PageRoute::make({.builder = [&](ui::BuildContext& c) {
    context = &c;
    return ui::SizedBox::expand();
  }});
  UiHarness h(ui::Navigator::make({.initialRoute = home}), QSize(1280, 720));
  std::vector<std::pair<QString, bool>> sent;
  BugReportHooks hooks;
  hooks.reportBug = [&](QString title, QString description, QByteArray json,
                        std::optional<QByteArray> shot) -> QCoro::Task<BugReportResult> {
    // The first 14 characters of the JSON are exactly {"app_version" with its brace and quotes, so
    // the comparison does not depend on the version or the system.
    sent.emplace_back(title + "|" + description + "|" + QString::fromUtf8(json).left(14),
                      shot.has_value());
    co_return BugReportResult{true, "Thanks!"};
  };
  // The bytes need not be a real picture, since the hook only notes whether any came. With a
  // screenshot given the box starts ticked, which is why one tap is enough to untick it.
  auto modal = std::make_shared<ReportBugModal>(QByteArray("png"), hooks);
  ui::showDialog(*context, [modal](ui::BuildContext&) -> ui::WidgetPtr { return modal; },
                 {.barrierDismissible = false});
  h.pumpFor(0.3);
  // Panel 560 × 560 centred. Type into the description field.
  h.tap({640, 300});
  h.pump();
  for (QChar c : QString(" crash ")) h.key(0, QString(c));
  h.pump();
  saveGalleryDialog(h.pump(), "report_bug");
  // Untick ATTACH SCREENSHOT (the checkbox at the right of its row), then SEND (bottom right).
  h.tap({871, 393});
  h.pump();
  h.tap({827, 585});
  for (int i = 0; i < 5; ++i) h.pump();
  ASSERT_EQ(sent.size(), 1u);
  // No title was typed, so the text starts with the separator, and the spaces around "crash" are
  // gone.
  EXPECT_EQ(sent[0].first, R"(|crash|{"app_version")");
  EXPECT_FALSE(sent[0].second);
}

// Sending waits on the server: the gold ring stands where SEND was until the answer comes. The
// dialog is made without hooks, so it sends through the ones the app wired.
TEST(BugReportTest, TheRingTurnsWhileSendingThroughTheAppsHooks) {
  ui::BuildContext* context = nullptr;
  auto home = ui::PageRoute::make({.builder = [&](ui::BuildContext& c) {
    context = &c;
    return ui::SizedBox::expand();
  }});
  UiHarness h(ui::Navigator::make({.initialRoute = home}), QSize(1280, 720));
  ui::Completer<int> answer;
  int sends = 0;
  setAppKitHooks({.bugReport = [&] {
    BugReportHooks hooks;
    hooks.reportBug = [&](QString, QString, QByteArray, std::optional<QByteArray>) {
      return waitingReport(answer, &sends);
    };
    return hooks;
  }});
  auto modal = std::make_shared<ReportBugModal>(std::nullopt);
  // The modal has to take the app's hooks while it is constructed: they are reset here, before it
  // is shown, and the send must still reach waitingReport(). Resetting also keeps them from
  // leaking into later tests.
  resetAppKitHooks();
  ui::showDialog(*context, [modal](ui::BuildContext&) -> ui::WidgetPtr { return modal; },
                 {.barrierDismissible = false});
  h.pumpFor(0.3);
  h.tap({640, 300});
  h.pump();
  for (QChar c : QString("lag")) h.key(0, QString(c));
  h.pump();
  // 120 × 44 around the point tapped to send: 767 + 60 = 827 and 563 + 22 = 585.
  const QRect sendArea(767, 563, 120, 44);
  auto goldIn = [](const QImage& frame, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (frame.pixelColor(x, y) == QColor(0xFFFFD700)) ++n;
    return n;
  };
  // The area holds no such gold before sending, so what is counted there later comes from the
  // ring.
  EXPECT_EQ(goldIn(h.pump(), sendArea), 0);
  h.tap({827, 585});
  h.pump();
  ASSERT_EQ(sends, 1);
  // copy() gives the test its own pixels, which later frames cannot change.
  const QImage first = h.pump().copy();
  h.pumpFor(0.25);
  const QImage later = h.pump().copy();
  saveGalleryDialog(later, "report_bug_sending");
  EXPECT_GT(goldIn(later, sendArea), 20);
  EXPECT_NE(first.copy(sendArea), later.copy(sendArea));  // it turns
  answer.complete(1);
  h.pumpFor(0.1);
  EXPECT_EQ(goldIn(h.pump(), sendArea), 0);
  // Still one: neither the wait nor the answer sent the report a second time.
  EXPECT_EQ(sends, 1);
}

// ----- patch notes ------------------------------------------------------------------------------

TEST(PatchNotesTest, ContentKeyAndSeenRule) {
  const QString key = patchNotesContentKey();
  EXPECT_TRUE(key.startsWith(
      "New \"Report a Bug\" form in settings\nRebalanced chest prices (300/600/1200)\n"));
  EXPECT_TRUE(key.endsWith(
      "Fixed idle.png crash\nNew: send us feedback with the Report a Bug form in Settings"));
  // Six line breaks make seven lines, with none after the last.
  EXPECT_EQ(key.count('\n'), 6);
  // The heading names this client's version, the one the bug report sends.
  EXPECT_EQ(patchNotesHeading(),
            "New in version " + currentBugReportContext(std::nullopt).appVersion + "!");
  EXPECT_FALSE(patchNotesHeading().contains("+214"));
  MemoryPreferences prefs;
  EXPECT_FALSE(patchNotesSeen(prefs));
  // The stored text must match the key exactly; a single extra line break counts as unseen. Any
  // change to the notes therefore shows them again.
  prefs.setString(kPatchNotesPreference, key + "\n");
  EXPECT_FALSE(patchNotesSeen(prefs));
  prefs.setString(kPatchNotesPreference, key);
  EXPECT_TRUE(patchNotesSeen(prefs));
}

TEST(PatchNotesTest, ShownOnceUntilGotIt) {
  ui::BuildContext* context = nullptr;
  auto home = ui::PageRoute::make({.builder = [&](ui::BuildContext& c) {
    context = &c;
    return ui::SizedBox::expand();
  }});
  UiHarness h(ui::Navigator::make({.initialRoute = home}), QSize(1280, 720));
  auto prefs = std::make_shared<MemoryPreferences>();
  auto task = PatchNotesDialog::checkAndShow(*context, prefs);
  h.pumpFor(0.3);
  // Two routes are the home page and the dialog on top of it, so the route count tells whether the
  // dialog is open.
  EXPECT_EQ(ui::Navigator::of(*context).routes().size(), 2u);
  // A tap outside does not close it.
  h.tap({5, 5});
  h.pumpFor(0.3);
  EXPECT_EQ(ui::Navigator::of(*context).routes().size(), 2u);
  // The notes are not marked as seen just by being shown; that waits for the button.
  EXPECT_FALSE(patchNotesSeen(*prefs));
  // "Got it!" is the green button: tap it.
  const QImage frame = h.pump().copy();
  QPoint button(-1, -1);
  // Scans every second pixel from the top for the button's green. The inner break leaves just one
  // loop, so the outer condition ends the search once x is set. The 6 pixel shift moves the tap
  // from the button's edge into it.
  for (int y = 0; y < frame.height() && button.x() < 0; y += 2) {
    for (int x = 0; x < frame.width(); x += 2) {
      if (frame.pixelColor(x, y) == QColor(0xFF3F6340)) {
        button = QPoint(x + 6, y + 6);
        break;
      }
    }
  }
  // Stops here if the green was not found, since the tap would otherwise go to (-1, -1).
  ASSERT_GE(button.x(), 0);
  h.tap(button);
  h.pumpFor(0.5);
  EXPECT_TRUE(patchNotesSeen(*prefs));
  EXPECT_EQ(ui::Navigator::of(*context).routes().size(), 1u);
  saveGalleryDialog(frame, "patch_notes");
  // Shown no more.
  auto again = PatchNotesDialog::checkAndShow(*context, prefs);
  h.pumpFor(0.3);
  EXPECT_EQ(ui::Navigator::of(*context).routes().size(), 1u);
}

}  // namespace
}  // namespace grivvet::kit

#include <functional>
#include "kit/utils/kit_services.h"
#include "kit/widgets/scaler_dialog_bar.h"

namespace grivvet::kit {
namespace {

// Pixels of a colour class inside a rectangle.
int countIn(const QImage& image, QRect box, const std::function<bool(QColor)>& wanted) {
  int n = 0;
  // Both ends are included, as bottom() is top + height - 1: a 60 × 22 box visits 1320 pixels. The
  // box must lie inside the image.
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) n += wanted(image.pixelColor(x, y)) ? 1 : 0;
  return n;
}

bool light(QColor c) {
  return c.red() > 200 && c.green() > 200 && c.blue() > 200;
}
// Low blue is what sets this apart from light(), which needs blue above 200, so no pixel can count
// as both.
bool yellow(QColor c) {
  return c.red() > 200 && c.green() > 170 && c.blue() < 90;
}

TEST(KitGallery, NamingAndBattleSettings) {
  loadGalleryFont();
  NamingFixture f;
  f.open(49);
  const QRect typed(370, 283, 60, 22);  // the middle of the name field
  // The area has no light pixels while the field is empty, so those counted after typing belong to
  // the letters.
  EXPECT_EQ(countIn(f.h->pump(), typed, light), 0);
  f.type("Br");
  const QImage naming = f.h->pump();
  EXPECT_GT(countIn(naming, typed, light), 20) << "the typed name shows in the field";
  saveGalleryImage(naming, "dialog_naming_paid");
  // The hooks hold references to these locals, so they are declared before the harness and outlive
  // it.
  bool muted = true;
  double music = 0.29;
  ui::ChangeNotifier changed;
  BattleSettingsHooks hooks{.isMuted = [&] { return muted; },
                            .bgmVolume = [&] { return music; },
                            .sfxVolume = [] { return 1.0; },
                            .showBattleLog = [] { return false; },
                            .setMute =
                                [&](bool v) {
                                  // The value is stored before the notification, because listeners
                                  // read it back through isMuted. Without the notification the
                                  // checkbox would have nothing telling it to redraw.
                                  muted = v;
                                  changed.notifyListeners();
                                },
                            .changed = &changed};
  ui::testing::UiHarness h(ui::ColoredBox(QColor(0xFF2B1D16), BattleSettingsModal(hooks)),
                           QSize(1280, 720));
  h.pump();
  const QImage settings = h.pump();
  saveGalleryImage(settings, "dialog_battle_settings");
  // 14 × 14 pixels around the point tapped below, (841, 243). Of its 196 pixels more than half
  // must be yellow to count as checked.
  const QRect muteBox(834, 236, 14, 14);
  EXPECT_GT(countIn(settings, muteBox, yellow), 100) << "mute shows checked";
  // The music bar is filled to its 29 %, the effects bar to its end.
  EXPECT_TRUE(yellow(settings.pixelColor(550, 289)));
  EXPECT_FALSE(yellow(settings.pixelColor(700, 289)));
  EXPECT_TRUE(yellow(settings.pixelColor(780, 333)));
  h.tap(QPointF(841, 243));
  h.pump();
  EXPECT_FALSE(muted);
  EXPECT_EQ(countIn(h.pump(), muteBox, yellow), 0) << "mute shows unchecked after the tap";
}

TEST(ScreenshotTest, BoundaryCaptureAtLogicalSize) {
  // The key must be the same object on each call, since a capture finds the boundary through it.
  // Until a widget with that key is mounted, a capture returns no value.
  const ui::GlobalKey& key = DebugScreenshotServer::boundaryKey();
  EXPECT_EQ(&key, &DebugScreenshotServer::boundaryKey());
  EXPECT_FALSE(captureGameScreenshot(key).has_value());  // nothing mounted yet
  ui::testing::UiHarness h(
      FixedResolutionScaler::make(ui::RepaintBoundary::make(ui::ColoredBox(Qt::red), ui::Key(key))),
      QSize(640, 360));
  h.pump();
  const auto png = captureGameScreenshot(key);
  ASSERT_TRUE(png.has_value());
  const QImage img = QImage::fromData(*png, "PNG");
  // The window is 640 × 360, half the logical size in each direction, yet the picture comes out at
  // 1280 × 720: the capture does not follow the scaling to the window.
  EXPECT_EQ(img.size(), QSize(1280, 720));
}

}  // namespace
}  // namespace grivvet::kit
