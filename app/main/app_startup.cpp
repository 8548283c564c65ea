/*
 * Runs the start-up steps one after another in a coroutine and reports progress through changed().
 * A throw from a step up to markUser ends the attempt, and the failure branch arms a timer that
 * calls retry(), which begins the next one. isInitializing_ keeps attempts from overlapping, and
 * attached_ decides whether results still reach the owner.
 */
#include "main/app_startup.h"

#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "core/utils/time_limit.h"
#include "core/wall_timers.h"

namespace grivvet::app {
namespace {

const QString kAppStartupLog = QStringLiteral("SkirmoraApp");

}  // namespace

std::shared_ptr<AppStartup> AppStartup::create(StartupSteps steps, WallTimers& timers) {
  return std::shared_ptr<AppStartup>(new AppStartup(std::move(steps), timers));
}

void AppStartup::changed() {
  if (attached_ && onChanged) onChanged();
}

// An attempt already running goes on through its steps; this only keeps its outcome from reaching
// the owner or starting a retry.
void AppStartup::detach() {
  attached_ = false;
  onChanged = nullptr;
}

void AppStartup::retry() {
  startUnawaited(initializeApp());
}

QCoro::Task<void> AppStartup::initializeApp() {
  if (isInitializing_) co_return;
  // Taken before changed(), whose callback could drop the owner's last reference, and held across
  // each suspension.
  auto self = shared_from_this();
  isInitializing_ = true;
  errorMessage_.reset();
  changed();
  Debug::log(QStringLiteral("Starting (Attempt %1)...").arg(retryCount_ + 1), kAppStartupLog);

  std::optional<ErrorInfo> failure;
  try {
    co_await steps_.initDeepLinks();
    Debug::log(QStringLiteral("Deep link service initialized."), kAppStartupLog);

    co_await withTimeLimit(steps_.loadRequiredAssets(), timers_, kAssetsLimit);
    Debug::log(QStringLiteral("Required UI assets loaded."), kAppStartupLog);

    if (steps_.startSpritePreload) steps_.startSpritePreload();

    co_await withTimeLimit(steps_.initAccount(), timers_, kAccountLimit);
    if (steps_.accountReady) steps_.accountReady();
    Debug::log(QStringLiteral("Account init finished."), kAppStartupLog);

    co_await steps_.loadFighters();
    Debug::log(QStringLiteral("Fighter data check complete."), kAppStartupLog);

    co_await steps_.markUser();
  } catch (const std::exception& e) {
    failure = describeError(e);
  } catch (...) {
    failure = describeError(std::current_exception());
  }

  if (failure) {
    Debug::error(QStringLiteral("Connection failed: ") + failure->text, failure);
    // Cleared before changed(), so a retry started from the callback isn't turned away as a
    // duplicate.
    isInitializing_ = false;
    if (!attached_) co_return;
    // After the first failure this is 1, so the next attempt logs as number 2.
    ++retryCount_;
    errorMessage_ = kConnectionFailed;
    changed();
    // A Retry tap during the pause may have started an attempt already.
    std::weak_ptr<AppStartup> weak = self;
    timers_.start(kRetryDelay, [weak] {
      auto s = weak.lock();
      if (s && s->attached_ && !s->isInit_ && !s->isInitializing_) s->retry();
    });
    co_return;
  }

  if (steps_.resolvePendingChallenge) co_await steps_.resolvePendingChallenge();

  if (attached_) {
    isInit_ = true;
    errorMessage_.reset();
    changed();
    Debug::log(QStringLiteral("_isInit set to true."), kAppStartupLog);
  }
  isInitializing_ = false;
}

}  // namespace grivvet::app
