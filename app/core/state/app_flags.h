#pragma once
// The app-level flags shared by the app root, the start screen, the home page and the first-run
// selection: whether the player has left the start screen, the challenge waiting to be fought,
// and whether a mandatory update blocks play (nothing sets it yet).

#include "grivvet/state/providers.h"

#include <QString>

#include <memory>
#include <optional>

namespace grivvet::app {

struct PendingChallengeInfo {
  QString code;
  std::optional<QString> challengerName;  // none when the code was not resolved on the server
  bool operator==(const PendingChallengeInfo&) const = default;
};

// Whether the player has left the start screen. Each change to true begins a new life of the home
// page. What the home page does once per life is recorded here rather than in its view state: the
// page stack may rebuild a covered page's view from scratch.
class AppStartedNotifier : public ui::ValueNotifier<bool> {
 public:
  using ValueNotifier::ValueNotifier;
  void setValue(bool started) {
    if (started && !value()) {
      ++homeLife_;
      challengeLaunchBegun = false;
    }
    ValueNotifier::setValue(started);
  }
  int homeLife() const { return homeLife_; }
  // Whether the home page's current life is still shown: started, and no new life since `life`.
  bool homeShown(int life) const { return value() && homeLife_ == life; }

  // The pending challenge launch of the current home life has begun (cleared when it fails).
  bool challengeLaunchBegun = false;

  // Expires with the app's state scope: work that resumes after a server call checks it first.
  std::weak_ptr<const void> lifetime() const { return lifetime_; }

 private:
  int homeLife_ = 0;
  std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};
using UpdateRequiredNotifier = ui::ValueNotifier<bool>;

class PendingChallengeNotifier : public ui::ValueNotifier<std::optional<PendingChallengeInfo>> {
 public:
  void clear() { setValue(std::nullopt); }
};

extern const state::NotifierProvider<AppStartedNotifier> appStartedProvider;
extern const state::NotifierProvider<PendingChallengeNotifier> pendingChallengeProvider;
extern const state::NotifierProvider<UpdateRequiredNotifier> updateRequiredProvider;

}  // namespace grivvet::app
