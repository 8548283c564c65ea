/*
 * Builds the prompt that offers a Google sign-in to save progress and the settings panel with its
 * account, audio and support sections. Both sign-in flows turn the browser callback into one key
 * text, store it, restart the session, then read the signed-in user and link it. Account and audio
 * work goes through a shared set of hooks, most of them tested before use because they may be
 * empty, though the hooks pointer itself must not be null. The flows are static coroutines that
 * take a shared pointer to their state, so the state object outlives each wait; mounted() then
 * tells whether its context may still be used.
 */
#include "kit/widgets/account_settings.h"
#include "kit/widgets/pixel_text.h"

#include "grivvet/ui/scroll.h"
#include "grivvet/ui/snack_bar.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/scaler_dialog_bar.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace grivvet::kit {

namespace {
// QColor built from a single packed value ignores the alpha bits and is opaque. The translucent
// whites further down therefore use the four-number form, where 179 of 255 is about 70 percent.
const QColor kSettingsGold(0xFFFFD700);

// Looks up the tree for a messenger and drops the text silently when there is none, so callers
// that must leave a trace also log. The context has to belong to a mounted widget, which the
// coroutines check before calling. Only a failure sets a background; other messages keep the bar's
// default.
void snack(ui::BuildContext& context, const QString& text, bool failure = false) {
  if (auto* m = context.findAncestorState<ui::ScaffoldMessengerState>()) {
    ui::SnackBar bar;
    bar.text = text;
    if (failure) bar.backgroundColor = QColor(0xFFC62828);
    m->showSnackBar(bar);
  }
}

// Shared by the prompt and the settings panel. The prompt passes an empty callback while a sign-in
// is running, so that a tap has nothing to start.
ui::WidgetPtr googleButton(std::function<void()> onTap) {
  return PixelButton({.label = "Sign in with Google",
                      .icon = GoogleMark(),
                      .color = Qt::white,
                      .borderColor = QColor(0xFFDDDDDD),
                      .textStyle = pixelText(8, Qt::black),
                      .onTap = std::move(onTap)});
}

// Draws the sprite at 40 and shifts it by -10 on both axes, so the 20 by 20 box lies over its
// middle, from 10 to 30 each way. An unloaded sheet gives a null widget, which the buttons receive
// as their icon.
ui::WidgetPtr sheetIcon(const QImage& sheet, int index) {
  if (sheet.isNull()) return nullptr;
  return ui::SizedBox::make(
      {.width = 20,
       .height = 20,
       .child = ui::Stack::make(
           {.children = {ui::Positioned::make(
                {.left = -10, .top = -10, .child = SpriteIcon(sheet, index, 40)})}})});
}
}  // namespace

// Joins the two callback fields into the text that storeKey receives. Index 0 holds the key and
// index 1 the error; both are QString, so the index is what tells them apart and the variant must
// be built with in_place_index.
std::variant<QString, QString> signInKeyFromCallback(const std::map<QString, QString>& params) {
  auto id = params.find("key_id");
  auto key = params.find("key");
  if (id == params.end() || key == params.end())
    return std::variant<QString, QString>(std::in_place_index<1>, "Missing authentication keys.");
  // The id goes through a number and back, which rejects text such as "12x" or an empty id and
  // normalises the rest: key_id "0042" with key "abc" gives "42:abc". The key part is passed on
  // unchanged.
  bool ok = false;
  const long long keyId = id->second.toLongLong(&ok);
  if (!ok)
    return std::variant<QString, QString>(std::in_place_index<1>,
                                          "Invalid Key ID returned from server.");
  return std::variant<QString, QString>(std::in_place_index<0>,
                                        QString::number(keyId) + ":" + key->second);
}

// Works in a centred square, so a wide or tall box doesn't stretch the mark. For 20 by 20, s is
// 20, r starts at (3, 3) with side 14, and the stroke w is 3.2. For 40 by 20 only the left edge
// moves, to 13.
void GoogleLogoPainter::paint(QPainter& p, QSizeF size) {
  const double s = std::min(size.width(), size.height());
  const QRectF r((size.width() - s) / 2 + s * 0.15, (size.height() - s) / 2 + s * 0.15, s * 0.7,
                 s * 0.7);
  const double w = s * 0.16;
  // The pen and the antialiasing hint changed below are put back by restore(), so whatever is
  // painted next with this painter is unaffected.
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // A stroke is centred on its path, so the rectangle shrinks by half the pen width to keep the
  // outer edge on r. QPainter counts arcs in sixteenths of a degree, counter-clockwise from three
  // o'clock: start 45 becomes 720 and span 90 becomes 1440. Flat caps let neighbouring colours
  // meet without overlapping.
  auto arc = [&](QColor c, double start, double span) {
    QPen pen(c, w, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.drawArc(r.adjusted(w / 2, w / 2, -w / 2, -w / 2), int(start * 16), int(span * 16));
  };
  arc(QColor(0xFFEA4335), 45, 90);   // red, top
  arc(QColor(0xFFFBBC05), 135, 90);  // yellow, left
  arc(QColor(0xFF34A853), 225, 90);  // green, bottom
  arc(QColor(0xFF4285F4), 315, 45);  // blue, lower right
  // The arcs cover 45 to 360 degrees, and the empty eighth at the upper right is the opening of
  // the G. This bar runs from the centre to the right edge of r, as thick as the stroke: at size
  // 20, x from 10 to 17 and y from 8.4 to 11.6.
  p.fillRect(QRectF(r.center().x(), r.center().y() - w / 2, r.width() / 2, w), QColor(0xFF4285F4));
  p.restore();
}

ui::WidgetPtr GoogleMark() {
  return ui::SizedBox::make(
      {.width = 20,
       .height = 20,
       .child = ui::DecoratedBox::make(
           {.decoration = {.color = QColor(Qt::white), .shape = ui::BoxShape::Circle},
            .child = ui::CustomPaint::make({.painter = std::make_shared<GoogleLogoPainter>()})})});
}

// ----- sign-up prompt ---------------------------------------------------------------------------

namespace {

// The prompt closes in two ways, through later() or through a completed signIn(), and onComplete
// runs after the pop in both. Any other outcome of signIn() leaves the prompt open, so the player
// can try again or decline.
class SignupPromptState final : public ui::StateOf<AccountSignupPromptDialog> {
 public:
  void initState() override { step("ftue_signup_shown"); }
  void step(const QString& s) {
    if (widget().hooks->logStep) widget().hooks->logStep(s);
  }
  void later() {
    step("ftue_signup_skipped");
    // Copied before the pop, because closing the dialog may release the widget that owns the
    // callback.
    auto onComplete = widget().onComplete;
    if (mounted()) ui::Navigator::of(context(), true).pop();
    if (onComplete) onComplete();
  }
  // Runs from the tap until the account is loaded, and may outlast the dialog. The keep parameter
  // holds the state across every co_await, while hooks and onComplete are copied so that later
  // steps need not go through the widget.
  static QCoro::Task<> signIn(std::shared_ptr<ui::State> keep) {
    auto* self = static_cast<SignupPromptState*>(keep.get());
    auto hooks = self->widget().hooks;
    auto onComplete = self->widget().onComplete;
    self->setState([self] { self->busy_ = true; });
    try {
      std::optional<std::map<QString, QString>> params;
      if (hooks->signInWithGoogle) params = co_await hooks->signInWithGoogle();
      // MAYBE LATER can close the prompt while the browser is open. An answer that arrives after
      // that is dropped here, before any key is stored.
      if (params && self->mounted()) {
        const auto key = signInKeyFromCallback(*params);
        if (isKeyText(key)) {
          if (hooks->storeKey) {
            // The task gets a name before it is awaited, which keeps temporaries made for the key
            // argument out of the co_await expression. The notes in the settings code below
            // explain what this compiler does to such temporaries.
            auto store = hooks->storeKey(std::get<0>(key));
            co_await std::move(store);
          }
          if (hooks->reinitSession) co_await hooks->reinitSession();
          // Asked only after the session has restarted, since the user of interest is the one that
          // belongs to the key just stored. No user means the linking and loading below are
          // skipped and the prompt stays open.
          const auto user = hooks->signedInUser ? hooks->signedInUser() : std::nullopt;
          if (user && self->mounted()) {
            if (user->id && hooks->linkToGoogle) co_await hooks->linkToGoogle(*user->id);
            if (hooks->initAccount) co_await hooks->initAccount();
            if (hooks->loadMyFighter) co_await hooks->loadMyFighter();
            if (hooks->logStep) hooks->logStep("ftue_signup_completed");
            // Checked again because the player may have tapped MAYBE LATER during the awaits
            // above. In that case later() has already popped the dialog and called onComplete, and
            // doing so here would pop another route and complete twice.
            if (self->mounted()) {
              ui::Navigator::of(self->context(), true).pop();
              if (onComplete) onComplete();
            }
          }
        }
      }
    } catch (const std::exception& e) {
      if (hooks->logError) hooks->logError(QStringLiteral("Google Sign-In failed: ") + e.what());
      if (self->mounted())
        snack(self->context(), QStringLiteral("Sign-in failed: ") + e.what(), true);
    }
    // Reached after success, a missing answer, a bad key or an exception alike, so a prompt that
    // is still open gets its Google button back.
    if (self->mounted()) self->setState([self] { self->busy_ = false; });
  }
  ui::WidgetPtr build(ui::BuildContext&) override {
    // While the browser sign-in waits, MAYBE LATER stays available as the way out.
    return ui::Center(GrivvetPanel::make(
        {.title = "SAVE YOUR PROGRESS",
         .child = ui::Padding::make(
             {.padding = ui::EdgeInsets::all(20),
              .child = ui::Column(
                  {.mainAxisSize = ui::MainAxisSize::Min,
                   .children = {ui::Text::make(
                                    {.text =
                                         "Keep your fighter safe!\nSign in to save your progress.",
                                     .style = pixelText(9, Qt::white, 1.6),
                                     .textAlign = ui::TextAlign::Center}),
                                ui::SizedBox::make({.height = 24}),
                                googleButton(busy_ ? std::function<void()>()
                                                   : [this] { signIn(keepAlive()); }),
                                ui::SizedBox::make({.height = 16}),
                                PixelButton({.label = "MAYBE LATER",
                                             .color = QColor(0xFF555555),
                                             .borderColor = QColor(0xFF777777),
                                             .textStyle = pixelText(8, QColor(0xFFAAAAAA)),
                                             .onTap = [this] { later(); }})}})}),
         .constraints = ui::BoxConstraints{0, 450, 0, ui::kInfinity}}));
  }
  // True while signIn() runs. It disarms the Google button only; later() does not look at it.
  bool busy_ = false;
};

}  // namespace

std::shared_ptr<ui::State> AccountSignupPromptDialog::createState() const {
  return std::make_shared<SignupPromptState>();
}

// The prompt asks for a deliberate choice: a tap outside does not close it, and the route's
// onWillPop answers false to requests to leave. The builder captures the widget by shared pointer
// and returns that same instance each time it is called, so the dialog keeps its arguments after
// this function returns.
ui::Future<std::any> AccountSignupPromptDialog::show(ui::BuildContext& context,
                                                     std::function<void()> onComplete,
                                                     std::shared_ptr<AccountHooks> hooks) {
  auto widget =
      std::make_shared<AccountSignupPromptDialog>(std::move(onComplete), std::move(hooks));
  ui::DialogOptions options;
  options.barrierDismissible = false;
  return ui::showDialog(
      context,
      [widget](ui::BuildContext& c) -> ui::WidgetPtr {
        if (ui::Route* r = ui::routeOf(c)) r->onWillPop = [] { return false; };
        return widget;
      },
      options);
}

// ----- account settings -------------------------------------------------------------------------

namespace {

// The coloured line has a height but no width of its own; the stretched column is what draws it
// across the section.
ui::WidgetPtr sectionHeader(const QString& title) {
  return ui::Padding::make(
      {.padding = ui::EdgeInsets::only(0, 0, 0, 16),
       .child = ui::Column(
           {.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
            .mainAxisSize = ui::MainAxisSize::Min,
            .spacing = 8,
            .children = {
                ui::Text::make(title, pixelText(14, kSettingsGold, 1.5)),
                ui::SizedBox::make({.height = 2, .child = ui::ColoredBox(QColor(0xFF6A4838))})}})});
}

// The label and the percentage have fixed widths, so the sliders of different rows start and end
// at the same place. The row stores nothing: the number shown is the value passed in, and a drag
// becomes visible when the state rebuilds with a new one.
ui::WidgetPtr sliderRow(const QString& label, double value, std::function<void(double)> onChanged) {
  return ui::Row(
      {.children = {
           ui::SizedBox::make(
               {.width = 150, .child = ui::Text::make(label, pixelText(10, Qt::white))}),
           ui::Expanded(PixelSlider(value, std::move(onChanged), 32)),
           ui::SizedBox::make({.width = 60,
                               .child = ui::Text::make({.text = percentLabel(value),
                                                        .style = pixelText(10, kSettingsGold),
                                                        .textAlign = ui::TextAlign::Right})})}});
}

// Keeps no copy of the user, mute flag or volumes. Each build reads them through the hooks, so the
// screen is current as long as the change notifications or a flow's own setState() trigger a
// rebuild.
class AuthSettingsState final : public ui::StateOf<AuthSettingsModal> {
 public:
  void initState() override {
    // Either notifier may be null and is then skipped. The listeners capture a bare this, so each
    // one has to be removed in dispose() before the state goes away.
    for (ui::Listenable* l : {hooks().changed, hooks().audio.changed}) {
      if (l) subscriptions_.emplace_back(l, l->addListener([this] { setState(); }));
    }
  }
  void dispose() override {
    for (auto& [l, id] : subscriptions_) l->removeListener(id);
    subscriptions_.clear();
  }
  // Pairs each notifier with the id it handed out, because removal needs both. Keeping the pointer
  // means dispose() unsubscribes from the object subscribed to, whatever the hooks hold by then.
  // The notifiers must outlive this state.
  std::vector<std::pair<ui::Listenable*, ui::ListenerId>> subscriptions_;
  AccountHooks& hooks() const { return *widget().hooks; }
  void logError(const QString& m) {
    if (hooks().logError) hooks().logError(m);
  }
  // Logs even when the screen is gone, then shows the bare reason if it is still there. The log
  // line alone carries the prefix.
  void fail(const QString& reason) {
    logError("Sign In Failed: " + reason);
    if (mounted()) snack(context(), reason, true);
  }

  // Unlike the prompt's version, this one reports a bad key and a missing user through fail(), and
  // hands over to onAccountLinked() because the device may already have fighters of its own.
  static QCoro::Task<> signIn(std::shared_ptr<ui::State> keep) {
    auto* self = static_cast<AuthSettingsState*>(keep.get());
    auto hooks = self->widget().hooks;
    if (hooks->log) hooks->log("Starting Desktop Google Sign-In...");
    try {
      std::optional<std::map<QString, QString>> params;
      if (hooks->signInWithGoogle) params = co_await hooks->signInWithGoogle();
      // The callback carries the session key: only the fact of an answer is logged.
      if (hooks->log)
        hooks->log(params ? "Desktop Auth Result: received" : "Desktop Auth Result: none");
      // No answer from the browser step ends the attempt without a message. An answer that lacks
      // its fields is a different case and goes through fail() below.
      if (!params) co_return;
      const auto key = signInKeyFromCallback(*params);
      if (!isKeyText(key)) {
        self->fail(std::get<1>(key));
        co_return;
      }
      if (hooks->storeKey) {
        auto store = hooks->storeKey(std::get<0>(key));
        co_await std::move(store);
      }
      if (hooks->reinitSession) co_await hooks->reinitSession();
      const auto user = hooks->signedInUser ? hooks->signedInUser() : std::nullopt;
      if (!user) {
        self->fail("Session initialization failed after login.");
        co_return;
      }
      if (user->id && hooks->linkToGoogle) co_await hooks->linkToGoogle(*user->id);
      // Counted before onAccountLinked() runs initAccount and loadMyFighter, so the number
      // describes the roster as it stood before those steps. An unwired hook counts as an empty
      // roster.
      const int roster = hooks->rosterSize ? hooks->rosterSize() : 0;
      onAccountLinked(keep, roster);
    } catch (const std::exception& e) {
      self->fail(QString::fromUtf8(e.what()));
    }
  }

  // Decides which account to go on with once the Google key is active. With 3 fighters on the
  // server and 2 on the device the player is asked; with 0 on either side there is nothing to
  // choose between, and the code goes straight to loading.
  static QCoro::Task<> onAccountLinked(std::shared_ptr<ui::State> keep, int earlierRoster) {
    auto* self = static_cast<AuthSettingsState*>(keep.get());
    auto hooks = self->widget().hooks;
    if (hooks->log) hooks->log("Account Linked Successfully");
    if (!self->mounted()) co_return;
    if (hooks->initAccount) co_await hooks->initAccount();
    // Not a conditional expression: this compiler destroys the temporaries of a co_await inside
    // one twice.
    int serverFighters = 0;
    if (hooks->fetchMyFighterCount) serverFighters = co_await hooks->fetchMyFighterCount();
    if (serverFighters > 0 && earlierRoster > 0) {
      if (!self->mounted()) co_return;
      ui::BuildContext* ctx = &self->context();
      ui::DialogOptions options;
      options.barrierDismissible = false;
      // The dialog call has its own statement: temporaries inside an awaited expression would be
      // destroyed twice by this compiler.
      auto choose = ui::showDialog(
          *ctx,
          [serverFighters, earlierRoster](ui::BuildContext& c) -> ui::WidgetPtr {
            // The buttons run after the builder has returned, so they keep a pointer to the
            // dialog's own context and pop through that.
            ui::BuildContext* dc = &c;
            return ui::AlertDialog(
                "Found Existing Account",
                QStringLiteral("This Google Account has %1 fighters.\nYou have %2 fighters on this "
                               "device.\n\nWhat would you like to do?")
                    .arg(serverFighters)
                    .arg(earlierRoster),
                {{"CANCEL (Sign Out)",
                  [dc] { ui::Navigator::of(*dc, true).pop(QString("CANCEL")); }},
                 {"SWITCH (Load Google)",
                  [dc] { ui::Navigator::of(*dc, true).pop(QString("SWITCH")); }}});
          },
          options);
      const std::any answer = co_await std::move(choose);
      // any_cast matches the exact type, which is why the buttons pop a QString and not a bare
      // literal. The pointer form returns null instead of throwing when the dialog closed without
      // a value.
      const QString* choice = std::any_cast<QString>(&answer);
      // A missing answer counts as CANCEL, so the Google account is loaded only after an explicit
      // SWITCH.
      if (!choice || *choice == "CANCEL") {
        // Back to the device's own account: the Google key goes, the device signs in again.
        if (hooks->removeKey) co_await hooks->removeKey();
        if (hooks->reinitSession) co_await hooks->reinitSession();
        if (hooks->initAccount) co_await hooks->initAccount();
        if (!self->mounted()) co_return;
        snack(self->context(), "Sign in cancelled.");
        if (hooks->loadMyFighter) co_await hooks->loadMyFighter();
        if (self->mounted()) self->setState();
        co_return;
      }
    }
    if (!self->mounted()) co_return;
    // Common end for SWITCH and for the case where no question was needed. The screen is checked
    // again after the load, because both the rebuild and the message need it.
    if (hooks->loadMyFighter) co_await hooks->loadMyFighter();
    if (!self->mounted()) co_return;
    self->setState();
    snack(self->context(), "Account Loaded Successfully!");
  }

  // Removes the device id as well as the key, so the session restarts with neither. Cancelling in
  // onAccountLinked() removes the key alone, because there the device's own account has to come
  // back.
  static QCoro::Task<> signOut(std::shared_ptr<ui::State> keep) {
    auto* self = static_cast<AuthSettingsState*>(keep.get());
    auto hooks = self->widget().hooks;
    self->setState([self] { self->busy_ = true; });
    if (hooks->removeKey) co_await hooks->removeKey();
    if (hooks->removeDeviceId) co_await hooks->removeDeviceId();
    if (hooks->reinitSession) co_await hooks->reinitSession();
    if (self->mounted()) self->setState([self] { self->busy_ = false; });
  }

  // Only asks the question; executeDelete() does the work. The dialog pops true for DELETE and
  // false for CANCEL.
  static QCoro::Task<> confirmDelete(std::shared_ptr<ui::State> keep) {
    auto* self = static_cast<AuthSettingsState*>(keep.get());
    // The builder captures its own copy of the sheet and so doesn't depend on this state. QImage
    // shares its pixels between copies, which makes this cheap.
    const QImage uiIcons = self->hooks().uiIcons;
    // Its own statement: the builder (holding the icon sheet) must not be a temporary of the
    // awaited expression, which this compiler destroys twice.
    auto confirm =
        ui::showDialog(
            self->context(), [uiIcons](ui::BuildContext& c) -> ui::WidgetPtr {
              ui::BuildContext* dc = &c;
              return ui::Center(GrivvetPanel::make(
          {.title = "DELETE ACCOUNT?",
           .child = ui::Padding::make(
               {.padding = ui::EdgeInsets::all(16),
                .child = ui::Column({.mainAxisSize = ui::MainAxisSize::Min,
                                     .children = {ui::Text::make({.text = "Are you sure you want to delete your account?", .style = pixelText(12, Qt::white, 1.5), .textAlign = ui::TextAlign::Center}),
                                                  ui::SizedBox::make({.height = 16}),
                                                  ui::Text::make({.text = "All progress, fighters, and items will be permanently lost.", .style = pixelText(8, QColor(0xFFFF5252), 1.5), .textAlign = ui::TextAlign::Center}),
                                                  ui::SizedBox::make({.height = 32}),
                                                  ui::Row({.spacing = 16, .children = {
                                                      ui::Expanded(GrivvButton::make({.label = "CANCEL", .onPressed = [dc] { ui::Navigator::of(*dc, true).pop(false); },
                                                                                      .faceColor = QColor(0xFF5D4037), .rimColor = QColor(0xFF6A4838), .textColor = QColor(255, 255, 255, 179), .height = 40, .fontSize = 10})),
                                                      ui::Expanded(GrivvButton::make({.label = "DELETE", .onPressed = [dc] { ui::Navigator::of(*dc, true).pop(true); },
                                                                                      .icon = sheetIcon(uiIcons, 14), .faceColor = QColor(0xFF633332), .rimColor = QColor(0xFFB54E4B), .textColor = QColor(0xFFFFCDD2), .height = 40, .fontSize = 10}))}})}})}),
           .width = 450.0,
           .height = 300.0}));
            });
    const std::any answer = co_await std::move(confirm);
    const bool* yes = std::any_cast<bool>(&answer);
    // Deletion needs an explicit true. A dialog closed without a value gives a null pointer here
    // and counts as a refusal, and so does a settings screen that went away in the meantime.
    if (!yes || !*yes || !self->mounted()) co_return;
    auto execute = executeDelete(keep);
    co_await std::move(execute);
  }

  static QCoro::Task<> executeDelete(std::shared_ptr<ui::State> keep) {
    auto* self = static_cast<AuthSettingsState*>(keep.get());
    auto hooks = self->widget().hooks;
    self->setState([self] { self->busy_ = true; });
    try {
      // Starts as false, so an unwired resetAccount is treated like a refusal by the server. If
      // the call throws, control jumps to the catch before resetLocalState is reached, and the
      // local roster stays as it was.
      bool deleted = false;
      if (hooks->resetAccount) deleted = co_await hooks->resetAccount();
      if (deleted) {
        // Only a confirmed deletion resets the local state; a refused one keeps the roster.
        if (hooks->resetLocalState) hooks->resetLocalState();
        if (self->mounted() && hooks->goToStartScreen) {
          hooks->goToStartScreen(self->context());
          co_return;
        }
      }
      self->logError("Delete failed. Please try again.");
      if (self->mounted()) snack(self->context(), "Delete failed. Please try again.", true);
    } catch (const std::exception& e) {
      self->logError(QString::fromUtf8(e.what()));
      if (self->mounted()) snack(self->context(), QString::fromUtf8(e.what()), true);
    }
    if (self->mounted()) self->setState([self] { self->busy_ = false; });
  }

  // Shows one of two layouts. A user counts as linked only with a non-empty email; a session user
  // without one still gets the Google button. Both layouts offer deletion through the same
  // confirmation.
  ui::WidgetPtr accountSection() {
    auto& h = hooks();
    const auto user = h.signedInUser ? h.signedInUser() : std::nullopt;
    const bool linked = user && !user->email.isEmpty();
    auto del = [this] { confirmDelete(keepAlive()); };
    if (!linked) {
      return ui::Column(
          {.crossAxisAlignment = ui::CrossAxisAlignment::Start,
           .mainAxisSize = ui::MainAxisSize::Min,
           .spacing = 16,
           .children = {ui::Row({.children = {ui::Expanded(ui::Text::make(
                                                  "Link your account to save progress securely.",
                                                  pixelText(8, QColor(255, 255, 255, 179), 1.5))),
                                              ui::SizedBox::make({.width = 16}),
                                              GrivvButton::make({.label = "DELETE ACCOUNT",
                                                                 .onPressed = del,
                                                                 .icon = sheetIcon(h.statsIcons, 7),
                                                                 .faceColor = QColor(0xFF633332),
                                                                 .rimColor = QColor(0xFFB54E4B),
                                                                 .textColor = QColor(0xFFFFCDD2),
                                                                 .height = 40,
                                                                 .width = 200,
                                                                 .fontSize = 8})}}),
                        googleButton([this] { signIn(keepAlive()); })}});
    }
    ui::WidgetPtr badge = PixelFrame::make(
        {.decoration = {.color = QColor(0xFF4CAF50), .border = {2, 12, Qt::white, 2}},
         .width = 44,
         .height = 44,
         .child = ui::Center(PixelCheckIcon(24))});
    // linked implies that user holds a value, so it is read here without another test. An empty
    // name is shown as "Player". While busy_ is set, the sign-out button shows "..." and gets an
    // empty callback, so a second signOut() can't start from it.
    return ui::DecoratedBox::make(
        {.decoration = {.color = QColor(0xFF3E2723),
                        .border = ui::BorderSide{QColor(0xFF5D4037), 2},
                        .borderRadius = ui::BorderRadius::circular(8)},
         .child = ui::Padding::make(
             {.padding = ui::EdgeInsets::all(16),
              .child = ui::Row(
                  {.children = {
                       badge, ui::SizedBox::make({.width = 16}),
                       ui::Expanded(ui::Column(
                           {.crossAxisAlignment = ui::CrossAxisAlignment::Start,
                            .mainAxisSize = ui::MainAxisSize::Min,
                            .spacing = 8,
                            .children = {ui::Text::make("SIGNED IN AS",
                                                        pixelText(8, QColor(255, 255, 255, 179))),
                                         ui::Text::make(user->userName.isEmpty() ? QString("Player")
                                                                                 : user->userName,
                                                        pixelText(12, Qt::white))}})),
                       GrivvButton::make({.label = "DELETE",
                                          .onPressed = del,
                                          .faceColor = QColor(0xFF633332),
                                          .rimColor = QColor(0xFFB54E4B),
                                          .textColor = QColor(0xFFFFCDD2),
                                          .height = 48,
                                          .width = 120,
                                          .fontSize = 10}),
                       ui::SizedBox::make({.width = 8}),
                       PixelButton({.label = busy_ ? "..." : "SIGN OUT",
                                    .color = QColor(0xFF555555),
                                    .borderColor = QColor(0xFF777777),
                                    .onTap = busy_ ? std::function<void()>()
                                                   : [this] { signOut(keepAlive()); }})}})})});
  }

  // Unwired audio getters fall back to unmuted, music at 0.5 and effects at 1.0, so the panel can
  // be built without an audio service.
  ui::WidgetPtr build(ui::BuildContext& context) override {
    auto& h = hooks();
    const auto& a = h.audio;
    ui::BuildContext* ctx = &context;
    ui::WidgetList items = {
        sectionHeader("ACCOUNT"),
        accountSection(),
        ui::SizedBox::make({.height = 32}),
        sectionHeader("AUDIO"),
        ui::Row({.children = {ui::Expanded(ui::Text::make("MUTE ALL", pixelText(10, Qt::white))),
                              HoverScale::make(PixelCheckbox(
                                  a.isMuted ? a.isMuted() : false,
                                  a.setMute ? a.setMute : [](bool) {}))}}),
        ui::SizedBox::make({.height = 16}),
        sliderRow("MUSIC VOLUME", a.bgmVolume ? a.bgmVolume() : 0.5, a.setBgmVolume),
        ui::SizedBox::make({.height = 16}),
        sliderRow("SFX VOLUME", a.sfxVolume ? a.sfxVolume() : 1.0, a.setSfxVolume),
        ui::SizedBox::make({.height = 32}),
        sectionHeader("SUPPORT"),
        ui::Text::make("Found a problem? Let us know.",
                       pixelText(9, QColor(255, 255, 255, 179), 1.6)),
        ui::SizedBox::make({.height = 12}),
        ui::Align::make({.alignment = ui::Alignment::centerLeft(),
                         .child = GrivvButton::make({.label = "REPORT A BUG",
                                                     .onPressed =
                                                         [this, ctx] {
                                                           // openBugReport() is a coroutine that takes the key
                                                           // by reference and is not awaited here, so the
                                                           // reference may be used after this handler returns.
                                                           // A static key stays valid for that long, where a
                                                           // local one would not. With this unattached key the
                                                           // report goes out without a screenshot.
                                                           static const ui::GlobalKey none;
                                                           openBugReport(
                                                               *ctx,
                                                               hooks().screenshotBoundary
                                                                   ? *hooks().screenshotBoundary
                                                                   : none,
                                                               hooks().bugReport);
                                                         },
                                                     .faceColor = QColor(0xFF3F6340),
                                                     .rimColor = QColor(0xFF538D56),
                                                     .height = 44,
                                                     .width = 220,
                                                     .fontSize = 10})}),
    };
    ui::WidgetPtr exit = GrivvButton::make({.label = "EXIT",
                                            .onPressed =
                                                [this, ctx] {
                                                  if (hooks().goToStartScreen)
                                                    hooks().goToStartScreen(*ctx);
                                                },
                                            .faceColor = QColor(0xFF333333),
                                            .rimColor = QColor(0xFF555555),
                                            .textColor = QColor(0xFFAAAAAA),
                                            .height = 48,
                                            .width = 100,
                                            .fontSize = 10});
    // The panel's fixed size gives the expanded scroll view a bounded height. The sections scroll
    // inside it, while EXIT sits outside and stays visible at the bottom right.
    return ui::Center(GrivvetPanel::make(
        {.title = "SETTINGS",
         .child = ui::Padding::make(
             {.padding = ui::EdgeInsets::all(20),
              .child = ui::Column(
                  {.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                   .children = {ui::Expanded(ui::ScrollView::make(
                                    {.child = ui::Column(
                                         {.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                                          .mainAxisSize = ui::MainAxisSize::Min,
                                          .children = items})})),
                                ui::SizedBox::make({.height = 12}),
                                ui::Align::make({.alignment = ui::Alignment::bottomRight(),
                                                 .child = exit})}})}),
         .width = 800.0,
         .height = 600.0}));
  }

  // Set by signOut() and executeDelete() while they run. Only the sign-out button reads it.
  bool busy_ = false;
};

}  // namespace

std::shared_ptr<ui::State> AuthSettingsModal::createState() const {
  return std::make_shared<AuthSettingsState>();
}

}  // namespace grivvet::kit
