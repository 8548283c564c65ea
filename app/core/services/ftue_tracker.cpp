/*
 * Decides whether a first-run step is still to be sent, records it and hands it to analytics. The
 * mark functions store whether the user is new; logStep() and logStepWithClient() then go through
 * claimStep(), which refuses a returning or unmarked user and a step already recorded. A claimed
 * step gets its identifiers, is packed by buildPayload() and leaves through sendAnalyticsEvent().
 * The process-wide state caches the preferences, so callers need to pass the same store
 * throughout.
 */
#include "core/services/ftue_tracker.h"

#include "core/services/api_service.h"
#include "core/services/error_reporter.h"
#include "core/services/report_identifiers.h"
#include "core/utils/await_alone.h"
#include "core/utils/device_info.h"
#include "core/utils/logging.h"
#include "protocol/account.h"
#include "protocol/fighter.h"
#include "services/device_info.h"
#include "services/preferences.h"
#include "services/secure_storage.h"

#include <set>

namespace grivvet::app {

namespace {

using Json = nlohmann::ordered_json;

// An empty field means not read yet; claimStep() fills it from the preferences on first need.
struct FtueState {
  std::optional<QStringList> completed;  // in first-sent order
  std::optional<bool> isNewUser;
};

FtueState& ftue() {
  static FtueState s;
  return s;
}

void ftueLog(const QString& line) {
  Debug::log(line, QStringLiteral("FtueTracker"));
}

QCoro::Task<void> mark(std::shared_ptr<PreferenceStore> prefs, bool isNew) {
  // The first mark wins: once the key is stored, even as false, a later call changes nothing.
  if (prefs->containsKey(QString::fromLatin1(FtueTracker::kIsNewUserKey))) co_return;
  prefs->setBool(QString::fromLatin1(FtueTracker::kIsNewUserKey), isNew);
  // The cache is written too, because a claimStep() that ran before the mark has cached false for
  // the missing key.
  ftue().isNewUser = isNew;
  ftueLog(isNew ? QStringLiteral("FTUE: Marked as new user")
                : QStringLiteral("FTUE: Marked as returning user"));
}

// Steps 1, 2 and 4 of a funnel step: true when the step is to be sent now (and is then recorded).
bool claimStep(PreferenceStore& prefs, const QString& step) {
  if (!ftue().isNewUser)
    ftue().isNewUser =
        prefs.getBool(QString::fromLatin1(FtueTracker::kIsNewUserKey)).value_or(false);
  if (!*ftue().isNewUser) return false;
  if (!ftue().completed)
    ftue().completed = prefs.getStringList(QString::fromLatin1(FtueTracker::kCompletedStepsKey))
                           .value_or(QStringList{});
  if (ftue().completed->contains(step)) return false;
  // Recorded before anything is sent and with no await in between, so a second call for the same
  // step on this thread finds it and stops. A step whose send fails is not sent again.
  ftue().completed->append(step);
  prefs.setStringList(QString::fromLatin1(FtueTracker::kCompletedStepsKey), *ftue().completed);
  return true;
}

}  // namespace

QCoro::Task<void> FtueTracker::markAsNewUser(std::shared_ptr<PreferenceStore> prefs) {
  auto marking = mark(prefs, true);
  co_await std::move(marking);
}
QCoro::Task<void> FtueTracker::markAsReturningUser(std::shared_ptr<PreferenceStore> prefs) {
  GRIVVET_AWAIT(, mark(prefs, false));
}

// The identifiers come from the caller; ReportIdentifiers is used here only to hash the device id.
Json FtueTracker::buildPayload(const QString& step, const std::optional<QString>& accountId,
                               const std::optional<QString>& deviceId) {
  Json data = Json::object();
  data["step"] = step.toStdString();
  if (accountId && !accountId->isEmpty()) data["accountId"] = accountId->toStdString();
  if (deviceId && !deviceId->isEmpty())
    data["deviceId"] = ReportIdentifiers::hashDeviceId(*deviceId).toStdString();
  data["platform"] = platformWord().toStdString();
  data["device"] = DeviceInfo::toMap();
  return data;
}

QCoro::Task<void> FtueTracker::logStep(std::shared_ptr<ApiService> api,
                                       std::shared_ptr<PreferenceStore> prefs, QString step) {
  try {
    if (!claimStep(*prefs, step)) co_return;
    std::optional<std::int64_t> fighterId;
    std::optional<QString> accountId;
    std::optional<std::int64_t> userInfoId;
    // The account's values are copied before the await below, since the account may change during
    // the wait. The fighter is the first one that has an id: with ids none, 7 and 9 it is 7.
    if (const auto& account = api->currentAccount()) {
      if (account->fighters)
        for (const auto& f : *account->fighters)
          if (f.id) {
            fighterId = f.id;
            break;
          }
      accountId = QString::fromStdString(account->id.text());
      userInfoId = account->userInfoId;
    }
    const auto client = api->client();
    GRIVVET_AWAIT(const auto deviceId =, api->readDeviceId());
    sendAnalyticsEvent(client, QStringLiteral("ftue"), userInfoId, fighterId,
                       buildPayload(step, accountId, deviceId));
    // Says that the event was handed over, not that it arrived: the send is detached and drops its
    // errors.
    ftueLog("FTUE: " + step);
  } catch (const std::exception& e) {
    ftueLog("FTUE tracking error (" + step + "): " + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<void> FtueTracker::logStepWithClient(std::shared_ptr<protocol::Client> client,
                                                 std::shared_ptr<SecretStore> secrets,
                                                 std::shared_ptr<PreferenceStore> prefs,
                                                 std::optional<QString> accountId,
                                                 std::optional<std::int64_t> userInfoId) {
  // The claim list is shared with logStep(), so this step is claimed once, whichever of the two is
  // called first.
  const QString step = QString::fromLatin1(kFirstBattleEnded);
  try {
    if (!claimStep(*prefs, step)) co_return;
    const QString key = QString::fromLatin1(ApiService::kDeviceIdKey);
    auto read = secrets->read(key);
    const auto deviceId = co_await std::move(read);
    sendAnalyticsEvent(client, QStringLiteral("ftue"), userInfoId, std::nullopt,
                       buildPayload(step, accountId, deviceId));
    ftueLog("FTUE: " + step);
  } catch (const std::exception& e) {
    ftueLog("FTUE tracking error (" + step + "): " + QString::fromUtf8(e.what()));
  }
}

void FtueTracker::resetForTests() {
  ftue() = FtueState{};
}

}  // namespace grivvet::app
