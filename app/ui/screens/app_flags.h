#pragma once
// The app-level flags shared by the app root, the start screen, the home page and the first-run
// selection: whether the player has left the start screen, the challenge waiting to be fought,
// and whether a mandatory update blocks play (nothing sets it yet).

#include "grivvet/state/providers.h"

#include <QString>

#include <optional>

namespace grivvet::app {

struct PendingChallengeInfo {
  QString code;
  std::optional<QString> challengerName;  // none when the code was not resolved on the server
  bool operator==(const PendingChallengeInfo&) const = default;
};

using AppStartedNotifier = ui::ValueNotifier<bool>;
using UpdateRequiredNotifier = ui::ValueNotifier<bool>;

class PendingChallengeNotifier : public ui::ValueNotifier<std::optional<PendingChallengeInfo>> {
 public:
  void clear() { setValue(std::nullopt); }
};

extern const state::NotifierProvider<AppStartedNotifier> appStartedProvider;
extern const state::NotifierProvider<PendingChallengeNotifier> pendingChallengeProvider;
extern const state::NotifierProvider<UpdateRequiredNotifier> updateRequiredProvider;

}  // namespace grivvet::app
