#pragma once
// The start screen: the backdrop with the title, the intro music, and near the bottom the state of
// start-up (CONNECTING with moving dots, Retry Connection after a failure, Start or Accept
// Challenge once ready, Update while a mandatory update blocks play), the account line, the mute
// toggle and the client and server versions.

#include "grivvet/state/providers.h"

#include <QString>

#include <functional>
#include <optional>

namespace grivvet::app {

class StartScreen final : public state::ConsumerStatefulWidget {
 public:
  struct Args {
    std::function<void()> onStart;  // none until start-up has completed
    std::optional<QString> errorMessage;
    std::function<void()> onRetry;
    ui::Key key;
  };
  explicit StartScreen(Args a) : ConsumerStatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<StartScreen>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

// "CONNECTING" and 0 to 3 dots, one more every 500 ms.
class ConnectingDots final : public ui::StatefulWidget {
 public:
  static constexpr int kTickMs = 500;
  explicit ConnectingDots(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  static ui::WidgetPtr make() { return std::make_shared<ConnectingDots>(); }
  std::shared_ptr<ui::State> createState() const override;
};

// "C: <client version>  S: <server version or ...>".
QString versionLine(const std::optional<QString>& serverVersion);

// What the main control shows, in the order it is chosen.
enum class MainControl { Update, Start, AcceptChallenge, Connecting, Retry };
MainControl mainControlFor(bool updateRequired, bool canStart, bool challengePending,
                           bool hasError);

// Mandatory update and store listing: both swallow every failure. No store exists on this
// platform, so the update prompt reports "not done" and the listing opens the web page.
QCoro::Task<void> performMandatoryUpdate();
QCoro::Task<void> openPlayStoreListing();

}  // namespace grivvet::app
