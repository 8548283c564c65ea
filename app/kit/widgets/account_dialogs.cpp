/*
 * Runs the fighter naming, bug report and patch notes dialogs, and holds the rules they check as
 * plain functions. The two forms work alike: a button starts a static coroutine that keeps the
 * dialog's state alive, marks it as submitting so that the controls are disabled, awaits a hook,
 * and touches the state again only if it is still mounted. Server work reaches them through hooks,
 * and a hook that isn't set is skipped. The patch notes compare their own text with a stored
 * preference to decide whether to show, and store it when dismissed.
 */
#include "kit/widgets/account_dialogs.h"
#include "kit/widgets/pixel_text.h"

#include "core/services/error_reporter.h"
#include "grivvet/ui/icons.h"
#include "grivvet/ui/scroll.h"
#include "grivvet/ui/text_field.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/settings_controls.h"
#include "services/device_info.h"
#include "services/preferences.h"

#include <nlohmann/json.hpp>

#include <QBuffer>

namespace grivvet::kit {

namespace {
const QColor kGold(0xFFFFD700);
const QColor kRedAccent(0xFFFF5252);

ui::WidgetPtr fieldBox(ui::WidgetPtr field) {
  return PixelFrame::make(
      {.decoration = {.color = QColor(0xFF2D2D2D), .border = {2, 8, QColor(0xFF5D4037), 2}},
       .padding = ui::EdgeInsets::symmetric(12, 10),
       .child = std::move(field)});
}
}  // namespace

// ----- naming -----------------------------------------------------------------------------------

bool isNameInputValid(const QString& text, const QString& currentName) {
  // Trimmed before counting, so " Bo " has 2 characters and fails. size() counts UTF-16 units, so
  // an emoji outside the basic plane counts as two. The comparison is case-sensitive: a change of
  // case alone is a new name.
  const QString t = text.trimmed();
  return t.size() >= 3 && t.size() <= 12 && t != currentName;
}

// Uses the same bounds of 3 and 12 as isNameInputValid, and the text field repeats the 12, so the
// three have to change together. An unchanged name is no error here.
std::optional<QString> nameLengthError(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QStringLiteral("Name cannot be empty");
  if (t.size() < 3) return QStringLiteral("Name must be at least 3 characters");
  if (t.size() > 12) return QStringLiteral("Name must be 12 characters or less");
  return std::nullopt;
}

// serverError leaves the switch for the general message below, which also serves a value that no
// case names. With no default label, compilers can warn about an enumerator that lacks a case.
QString nameRejectionMessage(NameUpdateRejection rejection) {
  switch (rejection) {
    case NameUpdateRejection::nameTaken:
      return QStringLiteral("That name is already taken. Try another.");
    case NameUpdateRejection::emptyName:
      return QStringLiteral("Name cannot be empty.");
    case NameUpdateRejection::missingFighterId:
      return QStringLiteral("No fighter selected. Restart the app.");
    case NameUpdateRejection::fighterNotFound:
      return QStringLiteral("This fighter no longer exists.");
    case NameUpdateRejection::serverError:
      break;
  }
  return QStringLiteral("Server could not save the name. Try again.");
}

int renameCost(bool isFirstNaming, bool isFreeRename) {
  return isFirstNaming || isFreeRename ? 0 : kRenameCost;
}

// A cost of 100 is refused with 99 gold and accepted with exactly 100. A cost of 0 passes whatever
// the gold, which is how free namings get through.
std::optional<QString> goldError(int cost, long long gold) {
  if (cost > 0 && gold < cost) return QStringLiteral("Not enough gold (Needs %1)").arg(cost);
  return std::nullopt;
}

namespace {

// State of the naming dialog: typing moves valid_, a submit sets submitting_ until it fails or the
// dialog closes, and submitted_ records that the rename went through.
class NamingState final : public ui::StateOf<FighterNamingDialog> {
 public:
  void initState() override {
    controller_.addListener([this] {
      const bool valid = isNameInputValid(controller_.text(), widget().args.currentName);
      // Rebuilds when validity flips and not on each keystroke. An error on display stays while
      // the player types, until the next submit clears or replaces it.
      if (valid != valid_) setState([this, valid] { valid_ = valid; });
    });
    const auto& a = widget().args;
    if (a.isFirstNaming) log("ftue_name_shown");
  }
  void dispose() override {
    const auto& a = widget().args;
    // Reached when the dialog goes without a completed rename. runSubmit sets submitted_ before it
    // pops, so a successful naming isn't logged as skipped.
    if (!submitted_ && (a.isFirstNaming || a.isFreeRename)) log("ftue_name_skipped");
  }
  void log(const QString& step) {
    if (widget().args.hooks.logStep) widget().args.hooks.logStep(step);
  }
  // The task isn't awaited: a QCoro task starts at once and runs on when its handle is dropped.
  // keepAlive() holds the state for that time, and the text is copied at the call.
  void submit() { runSubmit(keepAlive(), controller_.text()); }

  // Static, with its parameters by value, so the coroutine frame owns the reference that keeps the
  // state alive. A member coroutine would hold a bare this across the awaits.
  static QCoro::Task<> runSubmit(std::shared_ptr<ui::State> keep, QString text) {
    auto* self = static_cast<NamingState*>(keep.get());
    // A copy, because the widget and its arguments may be replaced while a server call is pending.
    const FighterNamingArgs a = self->widget().args;
    const QString name = text.trimmed();
    if (auto e = nameLengthError(name)) {
      self->setState([self, e] { self->error_ = e; });
      co_return;
    }
    const int cost = renameCost(a.isFirstNaming, a.isFreeRename);
    // Too little gold doesn't disable the button, so an unaffordable rename stops here, before any
    // server call.
    if (auto e = goldError(cost, a.gold)) {
      self->setState([self, e] { self->error_ = e; });
      co_return;
    }
    // Runs before the first await, so a second tap or Enter already finds submitting_ true and
    // can't start another rename.
    self->setState([self] {
      self->submitting_ = true;
      self->error_.reset();
    });
    // Taken before the server calls: the page beneath may rebuild meanwhile, and the sign-up
    // prompt opens on this navigator after the dialog has closed.
    ui::NavigatorState* nav = ui::Navigator::maybeOf(self->context(), true);
    // Keeps the navigator object in memory across the awaits, so that asking it for mounted()
    // later is valid even if it has left the tree.
    const auto navAlive = nav ? nav->keepAlive() : nullptr;
    try {
      // Each awaited call has its own statement: temporaries inside an awaited expression would be
      // destroyed twice by this compiler.
      bool available = true;
      // Without this hook the name counts as available, and the rename call decides.
      if (a.hooks.isNameAvailable) {
        auto ask = a.hooks.isNameAvailable(name);
        available = co_await std::move(ask);
      }
      if (!available) {
        // The dialog may have gone during the await. The held reference keeps the object in memory
        // but not in the tree, so each setState after an await has this test before it.
        if (self->mounted()) {
          self->setState([self] {
            self->error_ = QStringLiteral("That name is already taken. Try another.");
            self->submitting_ = false;
          });
        }
        co_return;
      }
      // Empty means accepted; otherwise it holds the text to show. The name can be taken between
      // the availability check and the rename, so a rejection is still handled after a positive
      // answer.
      std::optional<QString> rejection;
      if (a.hooks.updateFighterName) {
        auto rename = a.hooks.updateFighterName(a.fighterId, name, cost);
        rejection = co_await std::move(rename);
      }
      if (rejection) {
        if (self->mounted()) {
          self->setState([self, rejection] {
            self->error_ = rejection;
            self->submitting_ = false;
          });
        }
        co_return;
      }
      self->submitted_ = true;
      if (a.isFirstNaming && a.hooks.logStep) a.hooks.logStep(QStringLiteral("ftue_name_given"));
      // The rename has gone through by now. If the dialog or its navigator has gone, the flow ends
      // here, and neither the sign-up prompt nor onComplete runs.
      if (!self->mounted() || !nav || !nav->mounted()) co_return;
      nav->pop();
      // The prompt gets the navigator's context, since the dialog's own goes with the pop. It also
      // gets onComplete to pass on, so this function doesn't call it as well; without a prompt,
      // onComplete runs directly.
      if (a.isFirstNaming && a.hooks.openSignupPrompt) {
        a.hooks.openSignupPrompt(nav->context(), a.onComplete);
      } else if (a.onComplete) {
        a.onComplete();
      }
    } catch (const std::exception& e) {
      // Catches throws from both server hooks and also from the prompt or onComplete after the
      // pop, hence the mounted test before the error is shown.
      if (a.hooks.logError)
        a.hooks.logError(QStringLiteral("Error updating fighter name: ") + e.what());
      if (self->mounted()) {
        self->setState([self] {
          self->error_ = QStringLiteral("Connection error. Please try again.");
          self->submitting_ = false;
        });
      }
    }
  }

  ui::WidgetPtr build(ui::BuildContext&) override {
    const auto& a = widget().args;
    // The same condition under which renameCost is not zero; the two must agree, or the price
    // shown would differ from the one charged.
    const bool paid = !a.isFirstNaming && !a.isFreeRename;
    ui::WidgetList column = {
        ui::Text::make({.text = a.subtitle.value_or("Congratulations on your first win!"),
                        .style = pixelText(10, kGold),
                        .textAlign = ui::TextAlign::Center}),
        ui::Text::make({.text = "Give your fighter a memorable name:",
                        .style = pixelText(9, QColor(255, 255, 255, 179)),
                        .textAlign = ui::TextAlign::Center}),
        fieldBox(ui::TextField::make({.controller = &controller_,
                                      .hint = "YOUR NAME",
                                      .style = pixelText(14, Qt::white),
                                      .hintStyle = pixelText(14, QColor(255, 255, 255, 61)),
                                      .maxLength = 12,
                                      .showCounter = true,
                                      .textAlign = ui::TextAlign::Center,
                                      .autofocus = true,
                                      .enabled = !submitting_,
                                      .onSubmitted =
                                          [this](const QString&) {
                                            // Enter passes the same gate as the button, so it
                                            // can't send a name the button would refuse.
                                            if (valid_ && !submitting_) submit();
                                          }})),
    };
    if (error_) {
      column.push_back(ui::Text::make({.text = *error_,
                                       .style = pixelText(8, kRedAccent),
                                       .textAlign = ui::TextAlign::Center}));
    }
    // The price turns red when the gold falls short, as an early hint; the refusal itself comes on
    // submit.
    if (paid) {
      column.push_back(
          ui::Text::make({.text = QStringLiteral("Rename Cost: %1 Gold").arg(kRenameCost),
                          .style = pixelText(8, a.gold < kRenameCost ? kRedAccent : kGold),
                          .textAlign = ui::TextAlign::Center}));
    }
    // Decides the handler and the three colours together. The label has three states: saving,
    // ready, and a name still to be entered.
    const bool enabled = valid_ && !submitting_;
    column.push_back(GrivvButton::make(
        {.label = submitting_ ? "SAVING..." : (valid_ ? "CONFIRM" : "ENTER NAME"),
         .onPressed = enabled ? std::function<void()>([this] { submit(); }) : nullptr,
         .faceColor = enabled ? QColor(0xFF4CAF50) : QColor(0xFF757575),
         .rimColor = enabled ? QColor(0xFF66BB6A) : QColor(0xFF9E9E9E),
         .textColor = enabled ? QColor(Qt::white) : QColor(255, 255, 255, 138),
         .height = 48,
         .width = 200,
         .fontSize = 10}));
    return ui::Center(GrivvetPanel::make(
        {.title = a.title.value_or("FIRST VICTORY!"),
         .child = ui::Padding::make(
             {.padding = ui::EdgeInsets::all(16),
              .child = ui::Column(
                  {.mainAxisSize = ui::MainAxisSize::Min, .spacing = 12, .children = column})}),
         .constraints = ui::BoxConstraints{0, 450, 0, ui::kInfinity}}));
  }

  bool valid() const { return valid_; }

 private:
  ui::TextEditingController controller_;
  // False matches the empty field at the start. The listener reacts to changes alone, so a wrong
  // start value would last until validity next flipped.
  bool valid_ = false;
  bool submitting_ = false;
  bool submitted_ = false;
  std::optional<QString> error_;
};

}  // namespace

std::shared_ptr<ui::State> FighterNamingDialog::createState() const {
  return std::make_shared<NamingState>();
}

ui::Future<std::any> FighterNamingDialog::show(ui::BuildContext& context, FighterNamingArgs args) {
  // Read before args is moved from on the next line.
  const bool first = args.isFirstNaming;
  auto widget = make(std::move(args));
  ui::DialogOptions options;
  options.barrierDismissible = !first;
  return ui::showDialog(
      context,
      [widget, first](ui::BuildContext& c) -> ui::WidgetPtr {
        // For the first naming a tap on the barrier doesn't close the dialog, and the route also
        // answers false when asked whether it may pop. Later renames can be dismissed.
        if (first) {
          if (ui::Route* r = ui::routeOf(c)) r->onWillPop = [] { return false; };
        }
        return widget;
      },
      options);
}

// ----- bug report -------------------------------------------------------------------------------

QByteArray bugReportContextJson(const BugReportContext& c) {
  // ordered_json keeps the keys in the order written, where the plain type sorts them. Without a
  // fighter its three keys are left out, not set to null. dump() throws on invalid UTF-8, and
  // toStdString() yields UTF-8.
  nlohmann::ordered_json j;
  j["app_version"] = c.appVersion.toStdString();
  j["platform"] = c.platform.toStdString();
  j["device_os"] = c.deviceOs.toStdString();
  j["device_os_version"] = c.deviceOsVersion.toStdString();
  if (c.fighter) {
    j["fighter_id"] = c.fighter->id.toStdString();
    j["fighter_level"] = c.fighter->level;
    j["fighter_species"] = c.fighter->species.toStdString();
  }
  return QByteArray::fromStdString(j.dump());
}

BugReportContext currentBugReportContext(std::optional<BugReportFighter> fighter) {
  // Collected on the first call and reused, as the device doesn't change while the app runs; the
  // fighter is passed in afresh each time.
  static const DeviceInfo device = collectDeviceInfo();
  return {QString::fromLatin1(app::kClientVersion), platformWord(), device.os, device.osVersion,
          std::move(fighter)};
}

// A description of blanks alone counts as empty. Both the button's look and send() ask this
// function, so they can't disagree.
bool bugReportSendAllowed(bool isSubmitting, const QString& description) {
  return !isSubmitting && !description.trimmed().isEmpty();
}

// Each failure, be it no render box, a null image, a failed encode or an exception, gives an empty
// result, and the report form then opens without its screenshot row.
std::optional<QByteArray> captureGameScreenshot(const ui::GlobalKey& key) {
  try {
    if (!key.currentRenderBox()) return std::nullopt;
    QImage image = ui::RepaintBoundary::toImage(key, 1.0);
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    // Writes straight into bytes, which is declared first and so outlives the buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty()) return std::nullopt;
    return bytes;
  } catch (const std::exception& e) {
    qWarning("captureGameScreenshot failed: %s", e.what());
    return std::nullopt;
  }
}

namespace {

// State of the report dialog, which shows one of two pages: the form while success_ is empty, the
// outcome once it has a value.
class ReportBugState final : public ui::StateOf<ReportBugModal> {
 public:
  void initState() override {
    attach_ = widget().screenshot.has_value();
    // Every edit rebuilds, because build works out from the description whether SEND is enabled.
    // The title is optional and needs no listener.
    description_.addListener([this] { setState(); });
  }

  void send() {
    if (!bugReportSendAllowed(submitting_, description_.text())) return;
    runSend(keepAlive());
  }

  static QCoro::Task<> runSend(std::shared_ptr<ui::State> keep) {
    auto* self = static_cast<ReportBugState*>(keep.get());
    const BugReportHooks hooks = self->widget().hooks;
    // Set before the await, so that send() turns away a second tap and the rebuilt form is
    // disabled.
    self->setState([self] { self->submitting_ = true; });
    std::optional<QByteArray> shot;
    // Picture, title and description are all read before the await, so the report is the form as
    // it stood when SEND was pressed.
    if (self->attach_ && self->widget().screenshot) shot = self->widget().screenshot;
    const QString title = self->title_.text().trimmed();
    const QString description = self->description_.text().trimmed();
    const QByteArray context = bugReportContextJson(
        currentBugReportContext(hooks.activeFighter ? hooks.activeFighter() : std::nullopt));
    // Starts out as a failure, so a missing hook or one that throws ends with this message; the
    // empty catch below relies on it.
    BugReportResult result{false,
                           QStringLiteral("Could not send the report. Please try again later.")};
    try {
      if (hooks.reportBug) {
        auto send = hooks.reportBug(title, description, context, shot);
        result = co_await std::move(send);
      }
    } catch (...) {
    }
    // If the dialog has gone meanwhile, the outcome is dropped, with no one left to show it to.
    if (!self->mounted()) co_return;
    self->setState([self, result] {
      self->submitting_ = false;
      self->success_ = result.success;
      self->message_ = result.message;
    });
  }

  ui::WidgetPtr build(ui::BuildContext& context) override {
    ui::BuildContext* ctx = &context;
    auto close = [ctx] { ui::Navigator::of(*ctx, true).pop(); };
    ui::WidgetPtr body;
    if (success_) {
      const bool ok = *success_;
      ui::WidgetList buttons = {GrivvButton::make({.label = ok ? "DONE" : "CLOSE",
                                                   .onPressed = close,
                                                   .faceColor = QColor(0xFF3F6340),
                                                   .rimColor = QColor(0xFF538D56),
                                                   .height = 44,
                                                   .width = 140,
                                                   .fontSize = 10})};
      if (!ok) {
        buttons.push_back(GrivvButton::make({.label = "TRY AGAIN",
                                             .onPressed =
                                                 [this] {
                                                   setState([this] {
                                                     // Clearing success_ brings the form back. The
                                                     // controllers and attach_ are untouched, so the
                                                     // typed text and the screenshot choice are still
                                                     // there for the next try.
                                                     success_.reset();
                                                     message_.clear();
                                                   });
                                                 },
                                             .faceColor = QColor(0xFF333333),
                                             .rimColor = QColor(0xFF555555),
                                             .textColor = QColor(0xFFAAAAAA),
                                             .height = 44,
                                             .width = 140,
                                             .fontSize = 10}));
      }
      body = ui::Center(ui::Column(
          {.mainAxisSize = ui::MainAxisSize::Min,
           .spacing = 16,
           .children = {ui::Text::make(ok ? QStringLiteral("\u2714") : QStringLiteral("!"),
                                       pixelText(40, ok ? QColor(0xFF7BC47F) : QColor(0xFFE07A5F))),
                        ui::Text::make({.text = message_,
                                        .style = pixelText(11, Qt::white, 1.6),
                                        .textAlign = ui::TextAlign::Center}),
                        ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::Center,
                                 .mainAxisSize = ui::MainAxisSize::Min,
                                 .spacing = 12,
                                 .children = buttons})}}));
    } else {
      const bool allowed = bugReportSendAllowed(submitting_, description_.text());
      ui::WidgetList form = {
          ui::Text::make("TITLE (OPTIONAL)", pixelText(10, kGold)),
          fieldBox(ui::TextField::make({.controller = &title_,
                                        .hint = "SHORT SUMMARY",
                                        .style = pixelText(10, Qt::white, 1.6),
                                        .hintStyle = pixelText(10, QColor(255, 255, 255, 61)),
                                        .maxLength = 80,
                                        .showCounter = true,
                                        .enabled = !submitting_})),
          ui::Text::make("WHAT WENT WRONG?", pixelText(10, kGold)),
          fieldBox(ui::SizedBox::make(
              {.height = 90,
               .child = ui::TextField::make({.controller = &description_,
                                             .hint = "DESCRIBE THE BUG",
                                             .style = pixelText(10, Qt::white, 1.6),
                                             .hintStyle = pixelText(10, QColor(255, 255, 255, 61)),
                                             .maxLength = 1000,
                                             .showCounter = true,
                                             .maxLines = 5,
                                             .enabled = !submitting_})})),
      };
      // Offered only when a capture exists. The checkbox gets an empty callback while sending, so
      // the choice can't change then.
      if (widget().screenshot) {
        form.push_back(ui::Row(
            {.children = {
                 ui::Expanded(ui::Text::make("ATTACH SCREENSHOT", pixelText(10, Qt::white))),
                 PixelCheckbox(
                     attach_, submitting_ ? std::function<void(bool)>() : [this](bool v) {
                       setState([this, v] { attach_ = v; });
                     })}}));
      }
      // The ring is as tall as the button it replaces, 44, so the row keeps its height when
      // sending starts.
      ui::WidgetPtr sendButton =
          submitting_
              ? ui::ProgressRing::make({.size = 44, .strokeWidth = 3, .color = kGold})
              : GrivvButton::make(
                    {.label = "SEND",
                     .onPressed = allowed ? std::function<void()>([this] { send(); }) : nullptr,
                     .faceColor = allowed ? QColor(0xFF3F6340) : QColor(0xFF2A2A2A),
                     .rimColor = allowed ? QColor(0xFF538D56) : QColor(0xFF444444),
                     .textColor = allowed ? QColor(Qt::white) : QColor(0xFF666666),
                     .height = 44,
                     .width = 120,
                     .fontSize = 10});
      // The fields scroll in the space left by the panel's fixed height, while the button row
      // stays outside the scroll view and in sight.
      body = ui::Column(
          {.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
           .children = {
               ui::Expanded(ui::ScrollView::make(
                   {.child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                                         .mainAxisSize = ui::MainAxisSize::Min,
                                         .spacing = 10,
                                         .children = form})})),
               ui::SizedBox::make({.height = 12}),
               ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::SpaceBetween,
                        .children = {
                            GrivvButton::make(
                                {.label = "CANCEL",
                                 .onPressed = submitting_ ? nullptr : std::function<void()>(close),
                                 .faceColor = QColor(0xFF333333),
                                 .rimColor = QColor(0xFF555555),
                                 .textColor = QColor(0xFFAAAAAA),
                                 .height = 44,
                                 .width = 120,
                                 .fontSize = 10}),
                            sendButton}})}});
    }
    return ui::Center(GrivvetPanel::make(
        {.title = "REPORT A BUG",
         .child = ui::Padding::make({.padding = ui::EdgeInsets::all(16), .child = body}),
         .width = 560.0,
         .height = 560.0}));
  }

  ui::TextEditingController title_, description_;
  bool attach_ = false;
  bool submitting_ = false;
  // Three states: empty while the form shows, true once sent, false after a failure, which adds
  // TRY AGAIN.
  std::optional<bool> success_;
  QString message_;
};

}  // namespace

std::shared_ptr<ui::State> ReportBugModal::createState() const {
  return std::make_shared<ReportBugState>();
}

QCoro::Task<> openBugReport(ui::BuildContext& context, const ui::GlobalKey& boundaryKey,
                            BugReportHooks hooks) {
  // Taken before the dialog opens, so that the picture shows the game and not this form.
  auto shot = captureGameScreenshot(boundaryKey);
  if (!context.mounted()) co_return;
  // Made once and captured, so each run of the dialog's builder returns the same widget, holding
  // the same screenshot and hooks.
  auto widget = std::make_shared<ReportBugModal>(std::move(shot), std::move(hooks));
  ui::DialogOptions options;
  // A stray tap outside would otherwise throw away a half-written report.
  options.barrierDismissible = false;
  auto shown = ui::showDialog(
      context, [widget](ui::BuildContext&) -> ui::WidgetPtr { return widget; }, options);
  co_await std::move(shown);
}

QCoro::Task<> openBugReport(ui::BuildContext& context) {
  // Held in a named local for the same reason as the awaited calls in runSubmit.
  auto open = openBugReport(context, DebugScreenshotServer::boundaryKey(), appBugReportHooks());
  co_await std::move(open);
}

// ----- patch notes ------------------------------------------------------------------------------

const QStringList& patchNotes() {
  // These lines are both what the player reads and what marks the notes as seen: editing, adding
  // or reordering one makes the dialog come up again for everyone.
  static const QStringList notes = {
      QStringLiteral("New \"Report a Bug\" form in settings"),
      QStringLiteral("Rebalanced chest prices (300/600/1200)"),
      QStringLiteral(
          "Win-screen chest reward moment redesigned (card flight, animations, smoother)"),
      QStringLiteral("Reward screen jank fixed (smoother card fly-in)"),
      QStringLiteral("Daily leaderboard rank-change arrows (green up / red down)"),
      QStringLiteral("Fixed idle.png crash"),
      QStringLiteral("New: send us feedback with the Report a Bug form in Settings"),
  };
  return notes;
}

QString patchNotesContentKey() {
  return patchNotes().join(QLatin1Char('\n'));
}

QString patchNotesHeading() {
  return QStringLiteral("New in version %1!").arg(QString::fromLatin1(app::kClientVersion));
}

bool patchNotesSeen(const PreferenceStore& prefs) {
  // The version isn't part of the key, so a new version with unchanged notes stays quiet.
  return prefs.getString(QString::fromLatin1(kPatchNotesPreference)) == patchNotesContentKey();
}

ui::WidgetPtr PatchNotesDialog::build(ui::BuildContext&) const {
  const ui::TextStyle heading = pixelText(10, kGold, 1.6);
  ui::WidgetList lines;
  for (const QString& note : patchNotes()) {
    // Aligned to the top, so the bullet stays beside the first line of a note that wraps.
    lines.push_back(ui::Padding::make(
        {.padding = ui::EdgeInsets::only(0, 0, 0, 10),
         .child =
             ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::Start,
                      .children = {ui::Text::make(QStringLiteral("\u2022"), pixelText(9, kGold)),
                                   ui::SizedBox::make({.width = 8}),
                                   ui::Expanded(ui::Text::make(
                                       note, pixelText(9, QColor(255, 255, 255, 179), 1.7)))}})}));
  }
  lines.push_back(ui::SizedBox::make({.height = 16}));
  lines.push_back(ui::Text::make("Good luck in the arena!", heading));
  // Only the notes and the closing line scroll, within a height of 320; the heading and the button
  // stay outside, so the way to dismiss is in view however long the list grows.
  return ui::Center(GrivvetPanel::make(
      {.title = "UPDATE NOTES",
       .child = ui::Padding::make(
           {.padding = ui::EdgeInsets::all(16),
            .child = ui::Column(
                {.mainAxisSize = ui::MainAxisSize::Min,
                 .spacing = 12,
                 .children = {ui::Text::make({.text = patchNotesHeading(),
                                              .style = heading,
                                              .textAlign = ui::TextAlign::Center}),
                              ui::ConstrainedBox::make(
                                  {.constraints = {0, ui::kInfinity, 0, 320},
                                   .child = ui::ScrollView::make(
                                       {.child = ui::Column(
                                            {.crossAxisAlignment = ui::CrossAxisAlignment::Start,
                                             .mainAxisSize = ui::MainAxisSize::Min,
                                             .children = lines})})}),
                              GrivvButton::make({.label = "Got it!",
                                                 .onPressed = onDismiss,
                                                 .faceColor = QColor(0xFF3F6340),
                                                 .rimColor = QColor(0xFF538D56),
                                                 .height = 44,
                                                 .width = 160,
                                                 .fontSize = 10})}})}),
       .constraints = ui::BoxConstraints{0, 620, 0, ui::kInfinity}}));
}

QCoro::Task<> PatchNotesDialog::checkAndShow(ui::BuildContext& context,
                                             std::shared_ptr<PreferenceStore> prefs) {
  // Without a store the dismissal couldn't be remembered, so nothing is shown.
  if (!prefs || patchNotesSeen(*prefs)) co_return;
  if (!context.mounted()) co_return;
  ui::BuildContext* ctx = &context;
  ui::DialogOptions options;
  // A tap outside would close the dialog without storing the key, and the notes would return next
  // time.
  options.barrierDismissible = false;
  auto shown = ui::showDialog(
      context,
      [prefs, ctx](ui::BuildContext& dialogContext) -> ui::WidgetPtr {
        ui::BuildContext* dc = &dialogContext;
        (void)ctx;
        // The callback shares ownership of the store, so the store is still there when the button
        // is pressed, however late. The dialog's own context is the one used to find the
        // navigator.
        return std::make_shared<PatchNotesDialog>([prefs, dc] {
          // Stored on dismissal and not on showing: if the app ends with the dialog still open,
          // the notes come up again at the next check.
          prefs->setString(QString::fromLatin1(kPatchNotesPreference), patchNotesContentKey());
          ui::Navigator::of(*dc, true).pop();
        });
      },
      options);
  co_await std::move(shown);
}

}  // namespace grivvet::kit
