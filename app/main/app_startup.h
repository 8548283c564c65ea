#pragma once
// AppStartup: the start-up sequence of the app root and its retry loop. Each attempt runs the
// steps in order (deep links, required UI assets within 30 s, sprite preload in the background,
// device sign-in within 10 s, reporters wired to the signed-in client, the player's fighters,
// new or returning user, a pending challenge link); a failed attempt marks "Connection failed"
// and starts the next one 3 s later, until one completes or the owner goes away.
//
// The steps are functions, so the app root wires the real services and tests wire fakes. Always
// owned by a shared_ptr; a running attempt keeps it alive and stops touching the owner once
// detach() was called.

#include <qcoro/qcorotask.h>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace grivvet {
class WallTimers;
}

namespace grivvet::app {

struct StartupSteps {
  std::function<QCoro::Task<void>()> initDeepLinks;
  std::function<QCoro::Task<void>()> loadRequiredAssets;
  std::function<void()> startSpritePreload;  // not awaited; its outcome never matters here
  std::function<QCoro::Task<void>()> initAccount;
  std::function<void()> accountReady;  // hands the signed-in client to the reporters
  std::function<QCoro::Task<void>()> loadFighters;
  std::function<QCoro::Task<void>()> markUser;  // new or returning
  // Resolves a pending challenge link; handles its own failures.
  std::function<QCoro::Task<void>()> resolvePendingChallenge;
};

class AppStartup : public std::enable_shared_from_this<AppStartup> {
 public:
  static constexpr std::chrono::milliseconds kAssetsLimit{30'000};
  static constexpr std::chrono::milliseconds kAccountLimit{10'000};
  static constexpr std::chrono::milliseconds kRetryDelay{3'000};
  static inline const QString kConnectionFailed = QStringLiteral("Connection failed");

  static std::shared_ptr<AppStartup> create(StartupSteps steps, WallTimers& timers);

  // One attempt; returns at once while another runs. Never throws.
  QCoro::Task<void> initializeApp();
  // Starts an attempt without awaiting it (the Retry button and the automatic retry).
  void retry();
  // The owner is gone: no more rebuilds and no more retries.
  void detach();

  bool isInit() const { return isInit_; }
  bool isInitializing() const { return isInitializing_; }
  int retryCount() const { return retryCount_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  bool attached() const { return attached_; }

  // Called after every change the start screen shows.
  std::function<void()> onChanged;

 private:
  AppStartup(StartupSteps steps, WallTimers& timers) : steps_(std::move(steps)), timers_(timers) {}
  void changed();

  StartupSteps steps_;
  WallTimers& timers_;
  bool isInit_ = false;
  bool isInitializing_ = false;
  int retryCount_ = 0;
  std::optional<QString> errorMessage_;
  bool attached_ = true;
};

}  // namespace grivvet::app
