/*
 * Defines the providers that create the app-wide flags; both boolean ones begin as false, so a new
 * scope starts on the start screen with play not blocked.
 */
#include "core/state/app_flags.h"

namespace grivvet::app {

const state::NotifierProvider<AppStartedNotifier> appStartedProvider([](state::Ref&) {
  return std::make_shared<AppStartedNotifier>(false);
});
const state::NotifierProvider<PendingChallengeNotifier> pendingChallengeProvider([](state::Ref&) {
  return std::make_shared<PendingChallengeNotifier>();
});
const state::NotifierProvider<UpdateRequiredNotifier> updateRequiredProvider([](state::Ref&) {
  return std::make_shared<UpdateRequiredNotifier>(false);
});

}  // namespace grivvet::app
