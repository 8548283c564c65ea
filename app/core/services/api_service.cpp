/*
 * Turns the client's operations into coroutine calls on the current RPC client and converts some
 * answers into the client's own fighter and battle types. initAccount prepares the shared state:
 * it picks the address, restores the session or signs the device in, and loads the account whose
 * id several operations send. Operations that need that id give an empty, false or invalid answer
 * while no account is loaded. Client, session and account can be replaced while a coroutine is
 * suspended, so an operation keeps its own pointer to the client, and some look at the account
 * again after waiting.
 */
#include "core/services/api_service.h"
#include "core/utils/qt_text.h"

#include "utils/json_text.h"

#include "core/services/geo_service.h"
#include "core/services/report_identifiers.h"
#include "core/services/secret_store_bridge.h"
#include "core/utils/await_alone.h"
#include "core/utils/client_converters.h"
#include "core/utils/logging.h"
#include "core/utils/serial_chain.h"
#include "core/utils/time_limit.h"
#include "core/wall_timers.h"
#include "models/battle_outcome.h"
#include "models/reward_animation_data.h"
#include "protocol/account.h"
#include "protocol/authentication_response.h"
#include "protocol/battle_response.h"
#include "protocol/bug_report_result.h"
#include "protocol/challenge_resolution.h"
#include "protocol/challenge_response.h"
#include "protocol/client.h"
#include "protocol/errors.h"
#include "protocol/fighter.h"
#include "protocol/fighter_update_response.h"
#include "protocol/friend_entry.h"
#include "protocol/key_manager.h"
#include "protocol/match_record.h"
#include "protocol/offline_battle_summary.h"
#include "protocol/qt_transport.h"
#include "protocol/rank_change.h"
#include "protocol/referral_stats.h"
#include "protocol/serializer.h"
#include "protocol/session_manager.h"
#include "protocol/sign_in_user_info.h"
#include "services/device_info.h"
#include "services/http_get.h"
#include "services/secure_storage.h"
#include "simulation/fighter.h"
#include "utils/uuid.h"

#include <nlohmann/json.hpp>

#include <QStringList>

namespace grivvet::app {

namespace {

const QString kApiServiceLog = QStringLiteral("ApiService");

void log(const QString& line) {
  Debug::log(line, kApiServiceLog);
}

void logError(const QString& line, const std::exception& e) {
  Debug::error(line + ": " + QString::fromUtf8(e.what()), describeError(e));
}

QString rewardList(const BattleOutcome& outcome) {
  QStringList parts;
  for (const auto& r : outcome.itemRewards)
    parts << "[" + q(std::string(nameOf(r.rarity))) + "] " + q(r.title);
  return parts.join(", ");
}

// Fighter and error are carried over independently, so a result can hold either, both or neither;
// callers have to look at both fields.
FighterUpdate toUpdate(const protocol::FighterUpdateResponse& answer) {
  FighterUpdate u;
  if (answer.fighter)
    u.fighter = std::make_shared<const Fighter>(ClientConverters::toShared(*answer.fighter));
  u.error = answer.error;
  return u;
}

// Neutral operations: any error becomes `fallback` after the error line "API Error (<name>): ...".
template <class T>
QCoro::Task<T> neutral(const char* name, T fallback, QCoro::Task<T> call) {
  try {
    // An exception stored in the task comes out again at this co_await, which is why the wait has
    // to stay inside the try. The task is taken by value and moved, as a task can be awaited by
    // one owner.
    co_return co_await std::move(call);
  } catch (const std::exception& e) {
    logError(QStringLiteral("API Error (%1)").arg(QLatin1String(name)), e);
  }
  co_return fallback;
}

}  // namespace

// Splits the count by division and remainder. For 3,661,000,005 microseconds: 1 hour, 61 % 60 = 1
// minute, 3661 % 60 = 1 second and 5 microseconds remain, giving "1:01:01.000005". Hours are
// neither padded nor wrapped at 24.
QString formatDuration(std::chrono::microseconds d) {
  const auto total = d.count();
  const long long hours = total / 3'600'000'000LL;
  const long long minutes = (total / 60'000'000LL) % 60;
  const long long seconds = (total / 1'000'000LL) % 60;
  const long long micros = total % 1'000'000LL;
  return QStringLiteral("%1:%2:%3.%4")
      .arg(hours)
      .arg(minutes, 2, 10, QChar('0'))
      .arg(seconds, 2, 10, QChar('0'))
      .arg(micros, 6, 10, QChar('0'));
}

std::shared_ptr<ApiService> ApiService::create(ApiDependencies deps) {
  // std::make_shared cannot reach the private constructor, hence the plain new. shared_from_this()
  // works from this point on, so no operation may be started inside the constructor.
  return std::shared_ptr<ApiService>(new ApiService(std::move(deps)));
}

ApiService::ApiService(ApiDependencies deps)
    : deps_(std::move(deps)),
      account_(std::make_unique<std::optional<protocol::Account>>()),
      initChain_(std::make_unique<SerialChain>()) {
  // The timers are settled first because the default network client is built on them.
  timers_ = deps_.timers ? deps_.timers : &WallTimers::system();
  http_ = deps_.http ? deps_.http : std::make_shared<NetworkHttpClient>(*timers_);
  baseUrl_ = deps_.config.serverBaseUrl;
  if (baseUrl_.endsWith('/')) baseUrl_.chop(1);
  // Gives client() a usable object before any initAccount has run. makeClient reads deps_, so this
  // has to follow the initialiser list; ensureApiEndpoint may later replace the client.
  client_ = makeClient(baseUrl_, std::chrono::seconds(20));
}

ApiService::~ApiService() = default;

const std::optional<protocol::Account>& ApiService::currentAccount() const {
  return *account_;
}
std::optional<protocol::Account>& ApiService::currentAccount() {
  return *account_;
}

// Every client gets its own key manager, but all of them work on the same secret store under the
// same run mode, so a replaced client does not lose access to the stored key. With no transport
// factory a null transport is passed on.
std::shared_ptr<protocol::Client> ApiService::makeClient(const QString& host,
                                                         std::chrono::milliseconds connectLimit) {
  auto keys = std::make_shared<protocol::StoredKeyManager>(
      std::make_shared<SecretStoreBridge>(deps_.secrets), QString::fromLatin1(kRunMode));
  std::unique_ptr<protocol::Transport> transport;
  if (deps_.transportFactory) transport = deps_.transportFactory();
  return std::make_shared<protocol::Client>(host, std::move(keys), connectLimit,
                                            std::move(transport));
}

void ApiService::ensureApiEndpoint() {
  if (baseUrl_.contains(QLatin1String("localhost")) ||
      baseUrl_.contains(QLatin1String("127.0.0.1"))) {
    log("Using configured URL (" + baseUrl_ + "), skipping DNS setup");
    return;
  }
  baseUrl_ = deps_.config.productionApiUrl;
  log("Using Production DNS: " + baseUrl_);
  // The slash is added to the copy given to the client; baseUrl_ keeps the configured spelling,
  // which is what baseUrl() reports.
  QString host = baseUrl_;
  if (!host.endsWith('/')) host += '/';
  // This runs at every account initialisation on a non-local address. Operations therefore copy
  // client_ into a local before they wait, which keeps the client they started with alive.
  client_ = makeClient(host, std::chrono::seconds(20));
}

QString ApiService::generateFingerprint() {
  try {
    const QString text = platformWord() + "|native";
    // A stable 64-bit FNV-1a of the text: the same on every run of one build.
    std::uint64_t h = 1469598103934665603ULL;
    for (const char c : text.toUtf8()) {
      // The cast stops a byte above 0x7F from being sign-extended, which would flip the upper bits
      // of the hash on platforms where char is signed.
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ULL;
    }
    const auto value = static_cast<std::int64_t>(h);
    // Prints the hash as a signed hexadecimal number, with a minus sign and the magnitude. A hash
    // of 2^64 - 2 reads as -2 and gives "-2". The negation is done on the unsigned h, where it
    // wraps by definition, so even the lowest signed value causes no overflow.
    if (value < 0) return "-" + QString::number(-(h), 16);
    return QString::number(h, 16);
  } catch (...) {
    return QStringLiteral("unknown");
  }
}

QCoro::Task<std::optional<QString>> ApiService::readDeviceId() {
  auto self = shared_from_this();
  const QString key = QString::fromLatin1(kDeviceIdKey);
  auto read = deps_.secrets->read(key);
  co_return co_await std::move(read);
}

QCoro::Task<void> ApiService::initAccount() {
  auto self = shared_from_this();
  // The turn is a named local so that it lasts until this coroutine ends, also when runInitAccount
  // throws. It is declared after self and so destroyed before it, while the service that owns the
  // chain still exists.
  SerialChain::Turn turn = co_await initChain_->next();
  GRIVVET_AWAIT(, runInitAccount());
}

// Works in a fixed order: address, session, account, server version, country codes. Errors from
// restoring the session, signing the device in or loading the account reach the caller. A failed
// version request is logged and the run goes on, and the country step is started without being
// waited for.
QCoro::Task<void> ApiService::runInitAccount() {
  auto self = shared_from_this();
  ensureApiEndpoint();
  const std::shared_ptr<protocol::Client> client = client_;
  auto bridge = std::make_shared<SecretStoreBridge>(deps_.secrets);
  // The session manager is built from a plain reference to the client, so the deleter captures the
  // shared pointer. The client then lives at least as long as the session manager, even after
  // client_ has been replaced and whoever else still holds the session.
  sessionManager_ = std::shared_ptr<protocol::SessionManager>(
      new protocol::SessionManager(*client, bridge, QString::fromLatin1(kRunMode)),
      [client](protocol::SessionManager* m) { delete m; });
  const auto session = sessionManager_;
  GRIVVET_AWAIT(, session->initialize());

  if (session->isSignedIn()) {
    ReportIdentifiers::userInfoId = session->signedInUser()->id;
    log("Session restored for user: " + (session->signedInUser()->id
                                             ? QString::number(*session->signedInUser()->id)
                                             : QStringLiteral("null")));
  } else {
    log(QStringLiteral("No active session, attempting Zero-Touch login..."));
    GRIVVET_AWAIT(std::optional<QString> deviceId =, readDeviceId());
    // First start, or the first one after resetAccount has removed the identifier: a new random
    // one is made and stored.
    if (!deviceId) {
      deviceId = q(uuidV4());
      const QString key = QString::fromLatin1(kDeviceIdKey);
      auto write = deps_.secrets->write(key, *deviceId);
      const bool stored = co_await std::move(write);
      // Stops before the sign-in. An identifier that was used but not stored would be gone at the
      // next start, and the player would then come back as a different device.
      if (!stored) throw std::runtime_error("could not store the device identifier");
    }
    // Set before the request, so that reports can name the device even if the sign-in fails.
    ReportIdentifiers::deviceId = deviceId;
    try {
      // Any stored key is dropped before the device authenticates, and a new one is handed over
      // afterwards through registerSignedInUser. The order matters because both steps concern the
      // same run mode's key.
      auto removal = client->keyManager()->remove();
      co_await std::move(removal);
      const std::string device = deviceId->toStdString();
      const std::string fingerprint = generateFingerprint().toStdString();
      auto call = client->account.authenticate(device, std::nullopt, fingerprint);
      const protocol::AuthenticationResponse answer = co_await std::move(call);
      // An answer without success, key id or key is logged but does not end the run; the account
      // load below still tries to log in with the device identifier.
      if (!answer.success || !answer.keyId || !answer.key) {
        log(QStringLiteral("Authentication failed: Invalid response"));
      } else {
        // The key is enough to register the session. Without user info in the answer, a
        // default-constructed user is registered with it.
        protocol::SignInUserInfo user =
            answer.userInfo ? *answer.userInfo : protocol::SignInUserInfo{};
        auto registration = session->registerSignedInUser(user, *answer.keyId, *answer.key);
        co_await std::move(registration);
        ReportIdentifiers::userInfoId = user.id;
        log(QStringLiteral("Zero-Touch Login Successful."));
      }
    } catch (const std::exception& e) {
      logError(QStringLiteral("Zero-Touch Authentication Error"), e);
      throw;
    }
  }

  try {
    const protocol::SignInUserInfo* user = session->signedInUser();
    // A user with a non-empty email and an id is loaded by that id. Everyone else, and a user for
    // whom this finds no account, goes on to the device login below.
    if (user && user->email && !user->email->empty() && user->id) {
      log("Signed in with Google (" + q(*user->email) +
          "), loading by userInfoId=" + QString::number(*user->id));
      auto call = client->account.getAccountByUserInfoId(*user->id);
      *account_ = co_await std::move(call);
      if (*account_) log("Account loaded by userInfoId: " + q((*account_)->id.text()));
    }
    // Also skipped when an account is still held from an earlier run, in which case no device
    // login takes place. That is why resetAccount empties the account before it calls initAccount.
    if (!*account_) {
      GRIVVET_AWAIT(const auto deviceId =, readDeviceId());
      // Needed for a restored session, where the sign-in branch that normally sets the identifier
      // was not taken. A value already set is kept.
      if (!ReportIdentifiers::deviceId) ReportIdentifiers::deviceId = deviceId;
      if (deviceId) {
        const std::string device = deviceId->toStdString();
        const std::string fingerprint = generateFingerprint().toStdString();
        auto call = client->account.login(device, std::nullopt, fingerprint);
        *account_ = co_await std::move(call);
      }
    }
    if (*account_) {
      const protocol::Account& account = **account_;
      if (account.userInfoId) ReportIdentifiers::userInfoId = account.userInfoId;
      ReportIdentifiers::accountId = q(account.id.text());
      log("Account Data Loaded: " + q(account.id.text()));
      if (account.fighters)
        for (const auto& f : *account.fighters)
          log("Fighter [" + q(f.name) + "]: Lvl=" + QString::number(f.level));
    }
  } catch (const std::exception& e) {
    logError(QStringLiteral("Failed to load account data"), e);
    throw;
  }

  // The version is not needed for play to go on, so a failure leaves serverVersion_ as it was and
  // does not fail the initialisation.
  try {
    GRIVVET_AWAIT(const std::string version =, client->account.getServerVersion());
    serverVersion_ = q(version);
    log("Server version: " + q(version));
  } catch (const std::exception& e) {
    logError(QStringLiteral("Failed to fetch server version"), e);
  }

  // Started and left to run, so initAccount does not wait for the geolocation service. The service
  // pointer is a parameter and not a capture: parameters are kept in the coroutine's frame, while
  // captures would vanish with the temporary lambda at the first suspension.
  [](std::shared_ptr<ApiService> s) -> QCoro::Task<void> { co_await s->syncCountryCode(); }(self);
}

QCoro::Task<void> ApiService::syncCountryCode() {
  auto self = shared_from_this();
  try {
    if (!*account_ || !(*account_)->fighters) co_return;
    // Holds copies, because the account and its fighter list may be replaced during the waits
    // below.
    std::vector<protocol::Fighter> missing;
    for (const auto& f : *(*account_)->fighters)
      if (!f.countryCode) missing.push_back(f);
    if (missing.empty()) co_return;
    const QUrl endpoint(deps_.config.geolocationUrl);
    auto detect = GeoService::detectCountryCode(*http_, endpoint);
    const auto code = co_await std::move(detect);
    if (!code) co_return;
    const auto client = client_;
    // Fighters are updated one after another with the same code. An error ends the loop, leaving
    // the rest for a later sync. The held account is not changed here, so its fighters show the
    // new code once they are loaded again.
    for (const auto& f : missing) {
      nlohmann::ordered_json args = nlohmann::ordered_json::object();
      args["fighterUuid"] = f.uuid;
      args["countryCode"] = code->toStdString();
      auto call =
          client->call(QStringLiteral("fighter"), QStringLiteral("updateCountryCode"), args);
      co_await std::move(call);
      log("Synced country " + *code + " for " + q(f.name));
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("Country sync failed (non-fatal): ") + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<std::optional<Fighter>> ApiService::login(std::string fighterId) {
  auto self = shared_from_this();
  const auto client = client_;
  GRIVVET_AWAIT(const auto record =, client->fighter.login(std::move(fighterId)));
  if (!record) co_return std::nullopt;
  co_return ClientConverters::toShared(*record);
}

QCoro::Task<std::optional<protocol::Account>> ApiService::linkToGoogle(
    std::int64_t googleUserInfoId) {
  auto self = shared_from_this();
  try {
    GRIVVET_AWAIT(const auto deviceId =, readDeviceId());
    if (!deviceId) {
      log(QStringLiteral("linkToGoogle: No device_id found"));
      co_return std::nullopt;
    }
    const auto client = client_;
    auto call = client->account.linkToGoogle(deviceId->toStdString(), googleUserInfoId);
    auto account = co_await std::move(call);
    // An empty answer leaves the current account and the report identifiers untouched and is
    // passed on as it is.
    if (account) {
      *account_ = account;
      if (account->userInfoId) ReportIdentifiers::userInfoId = account->userInfoId;
      ReportIdentifiers::accountId = q(account->id.text());
      log("linkToGoogle: Success. Account " + q(account->id.text()) + " now has " +
          QString::number(account->fighters ? account->fighters->size() : 0) + " fighters");
    }
    co_return account;
  } catch (const std::exception& e) {
    logError(QStringLiteral("linkToGoogle failed"), e);
  }
  co_return std::nullopt;
}

QCoro::Task<bool> ApiService::resetAccount() {
  auto self = shared_from_this();
  try {
    GRIVVET_AWAIT(const auto deviceId =, readDeviceId());
    if (!deviceId) co_return false;
    const auto client = client_;
    auto call = client->account.resetAccount(deviceId->toStdString());
    const bool done = co_await std::move(call);
    // Local data is cleared once the server has confirmed the reset. With account, key and device
    // identifier gone, initAccount makes a new identifier and starts over as a new device.
    if (done) {
      account_->reset();
      auto removal = client->keyManager()->remove();
      co_await std::move(removal);
      const QString key = QString::fromLatin1(kDeviceIdKey);
      auto forget = deps_.secrets->remove(key);
      const bool removed = co_await std::move(forget);
      // If the old identifier stayed in the store, initAccount would pick it up again. The
      // exception is caught below, so a result of false can also mean that the server has reset
      // the account but a later local step failed.
      if (!removed) throw std::runtime_error("could not remove the device identifier");
      GRIVVET_AWAIT(, initAccount());
      log(QStringLiteral("Account reset successful."));
    }
    co_return done;
  } catch (const std::exception& e) {
    logError(QStringLiteral("API Error (resetAccount)"), e);
  }
  co_return false;
}

// --- game operations

QCoro::Task<std::vector<Fighter>> ApiService::fetchMyFightersFromServer() {
  auto self = shared_from_this();
  std::vector<Fighter> out;
  try {
    if (!*account_) co_return out;
    const auto client = client_;
    GRIVVET_AWAIT(auto records =, client->fighter.getFightersByAccountId((*account_)->id));
    // Checked again because resetAccount may have emptied the account during the wait; writing
    // through the empty optional would be undefined behaviour.
    if (*account_) (*account_)->fighters = records;
    log("fetchMyFightersFromServer: Got " + QString::number(records.size()) + " fighters");
    for (const auto& r : records) {
      // A record that cannot be converted is logged and left out, and the others are still
      // returned. The held account keeps all the raw records, so its list can be longer than the
      // returned one.
      try {
        out.push_back(ClientConverters::toShared(r));
      } catch (const std::exception& e) {
        logError("Failed to convert fighter " + q(r.uuid), e);
      }
    }
  } catch (const std::exception& e) {
    logError(QStringLiteral("fetchMyFightersFromServer failed"), e);
    // A failure gives an empty list, the same answer as for no loaded account or no fighters.
    out.clear();
  }
  co_return out;
}

// Common path of both battle kinds. A time-out and an empty answer both give nullopt; other
// request errors, and JSON that cannot be parsed, reach the caller. Id and name come in by value
// so that nothing refers to the caller's fighter during the wait.
QCoro::Task<std::optional<BattleStart>> ApiService::battleStart(
    bool challenge, std::string fighterId, std::string fighterName,
    std::optional<std::string> opponentOrCode, std::optional<std::string> idempotencyKey) {
  auto self = shared_from_this();
  const auto client = client_;
  std::optional<protocol::BattleResponse> answer;
  try {
    auto call = challenge ? client->battle.startChallengeBattle(
                                fighterId, opponentOrCode.value_or(""), idempotencyKey)
                          : client->battle.startBattle(fighterId, opponentOrCode, idempotencyKey);
    GRIVVET_AWAIT(answer =, withTimeLimit(std::move(call), *timers_, requestTimeout_));
  } catch (const TimeLimitExceeded&) {
    // With the 15,000 ms limit the line reads "startBattle timed out after 0:00:15.000000".
    Debug::error(QString::fromLatin1(challenge ? "startChallengeBattle" : "startBattle") +
                 " timed out after " + formatDuration(requestTimeout_));
    co_return std::nullopt;
  }
  if (!answer) co_return std::nullopt;
  auto outcome = std::make_shared<const BattleOutcome>(
      BattleOutcome::fromJson(grivvet::parseJson(answer->outcomeJson)));
  if (!challenge)
    log("REWARD FLOW: startBattle outcome received. Rewards: " + rewardList(*outcome));
  auto enemy =
      std::make_shared<const Fighter>(Fighter::fromJson(grivvet::parseJson(answer->enemyJson)));
  if (challenge)
    log("Challenge battle started: " + q(fighterName) + " vs " + q(enemy->name));
  else
    log(QStringLiteral("Starting battle..."));
  co_return BattleStart{std::move(outcome), std::move(enemy)};
}

QCoro::Task<std::optional<BattleStart>> ApiService::startBattle(
    const Fighter& fighter, std::optional<std::string> opponentId,
    std::optional<std::string> idempotencyKey) {
  // This is a plain function, not a coroutine: id and name are copied before it returns, so the
  // caller's fighter need not outlive the call.
  return battleStart(false, fighter.id, fighter.name, std::move(opponentId),
                     std::move(idempotencyKey));
}

QCoro::Task<std::optional<BattleStart>> ApiService::startChallengeBattle(
    const Fighter& fighter, std::string challengeCode, std::optional<std::string> idempotencyKey) {
  return battleStart(true, fighter.id, fighter.name, std::move(challengeCode),
                     std::move(idempotencyKey));
}

QCoro::Task<std::optional<Fighter>> ApiService::claimReward(const Fighter& fighter,
                                                            std::int64_t rewardIndex) {
  auto self = shared_from_this();
  // Copied before the first wait, since the fighter is a reference the caller may have let go of
  // by the time login needs the id.
  const std::string id = fighter.id;
  const auto client = client_;
  GRIVVET_AWAIT(const bool claimed =, client->battle.claim(id, rewardIndex));
  if (!claimed) co_return std::nullopt;
  log("Claim Reward Success: index=" + QString::number(rewardIndex));
  // Fetches the fighter anew so that the caller sees it as the server has it after the claim. If
  // no record comes back, the result is nullopt although the reward was claimed.
  GRIVVET_AWAIT(co_return, login(id));
}

QCoro::Task<std::optional<protocol::OfflineBattleSummary>> ApiService::getOfflineBattles(
    std::string fighterId) {
  auto self = shared_from_this();
  const auto client = client_;
  // The lambda captures nothing and receives client and id as parameters, which live in its
  // coroutine frame. Its logging runs inside the guarded task too. The other guarded operations
  // below follow the same pattern.
  auto guarded = neutral<std::optional<protocol::OfflineBattleSummary>>(
      "getOfflineBattles", std::nullopt,
      [](auto client,
         std::string id) -> QCoro::Task<std::optional<protocol::OfflineBattleSummary>> {
        GRIVVET_AWAIT(auto s =, client->battle.getOfflineBattles(id));
        if (s)
          log("Offline battles fetched: " + QString::number(s->results.size()) + " battles (" +
              QString::number(s->wins) + "W-" + QString::number(s->losses) + "L, " +
              QString::number(s->totalGoldEarned) + "g, " + QString::number(s->totalXpEarned) +
              "xp)");
        co_return s;
      }(client, std::move(fighterId)));
  co_return co_await std::move(guarded);
}

QCoro::Task<std::optional<protocol::OfflineBattleSummary>> ApiService::claimOfflineBattles(
    std::string fighterId) {
  auto self = shared_from_this();
  const auto client = client_;
  auto guarded = neutral<std::optional<protocol::OfflineBattleSummary>>(
      "claimOfflineBattles", std::nullopt,
      [](auto client,
         std::string id) -> QCoro::Task<std::optional<protocol::OfflineBattleSummary>> {
        GRIVVET_AWAIT(auto s =, client->battle.claimOfflineBattles(id));
        if (s)
          log("Offline battles claimed: " + QString::number(s->totalGoldEarned) + "g, " +
              QString::number(s->totalXpEarned) + "xp");
        co_return s;
      }(client, std::move(fighterId)));
  co_return co_await std::move(guarded);
}

QCoro::Task<bool> ApiService::claimSingleOfflineBattle(std::int64_t offlineResultId,
                                                       std::int64_t rewardIndex) {
  auto self = shared_from_this();
  const auto client = client_;
  // False stands for a refusal by the server as well as for an error; the log tells them apart.
  auto guarded = neutral<bool>(
      "claimSingleOfflineBattle", false,
      [](auto client, std::int64_t id, std::int64_t index) -> QCoro::Task<bool> {
        GRIVVET_AWAIT(const bool ok =, client->battle.claimSingleOfflineBattle(id, index));
        if (ok)
          log("Single offline battle " + QString::number(id) +
              " claimed with rewardIndex=" + QString::number(index));
        co_return ok;
      }(client, offlineResultId, rewardIndex));
  co_return co_await std::move(guarded);
}

QCoro::Task<bool> ApiService::markCombineTutorialSeen() {
  auto self = shared_from_this();
  if (!*account_) co_return false;
  try {
    const auto client = client_;
    GRIVVET_AWAIT(const bool ok =, client->account.markCombineTutorialSeen((*account_)->id));
    // The account may have gone during the wait, so it is checked again. The time stored is this
    // machine's clock in microseconds, not a value from the server.
    if (ok && *account_)
      (*account_)->combineTutorialSeenAt =
          std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    co_return ok;
  } catch (const std::exception& e) {
    log(QStringLiteral("markCombineTutorialSeen failed: ") + QString::fromUtf8(e.what()));
  }
  co_return false;
}

QCoro::Task<protocol::ChallengeResolution> ApiService::resolveChallenge(std::string code) {
  auto self = shared_from_this();
  // A missing account is reported as an invalid challenge with a text, so callers handle it like a
  // refused code. Errors of the request itself are thrown.
  if (!*account_) {
    log(QStringLiteral("resolveChallenge: No account ID"));
    protocol::ChallengeResolution r;
    r.valid = false;
    r.errorMessage = "Not logged in";
    co_return r;
  }
  const auto client = client_;
  GRIVVET_AWAIT(auto r =, client->challenge.resolveChallenge(std::move(code), (*account_)->id));
  if (r.valid) log("Challenge resolved: " + q(r.challengerName.value_or("")));
  co_return r;
}

QCoro::Task<std::optional<protocol::RankChange>> ApiService::getMyRankChange(
    std::string fighterId) {
  auto self = shared_from_this();
  const auto client = client_;
  GRIVVET_AWAIT(co_return, client->leaderboard.getMyRankChange(std::move(fighterId)));
}

QCoro::Task<std::optional<protocol::ReferralStats>> ApiService::getReferralStats() {
  auto self = shared_from_this();
  // Nullopt is returned without asking the server, as the request needs the account's id.
  if (!*account_) {
    log(QStringLiteral("getReferralStats: No account ID"));
    co_return std::nullopt;
  }
  const auto client = client_;
  GRIVVET_AWAIT(co_return, client->challenge.getReferralStats((*account_)->id));
}

QCoro::Task<std::optional<protocol::ChallengeInfo>> ApiService::getChallenge(
    std::string fighterUuid) {
  auto self = shared_from_this();
  const auto client = client_;
  GRIVVET_AWAIT(co_return, client->challenge.getChallenge(std::move(fighterUuid)));
}

QCoro::Task<std::optional<protocol::MatchRecord>> ApiService::getDetailedMatchRecord(
    std::int64_t battleRecordId, std::string fighterUuid) {
  auto self = shared_from_this();
  const auto client = client_;
  GRIVVET_AWAIT(co_return,
                client->social.getDetailedMatchRecord(battleRecordId, std::move(fighterUuid)));
}

QCoro::Task<std::vector<protocol::FriendEntry>> ApiService::getFriends(std::string fighterUuid) {
  auto self = shared_from_this();
  const auto client = client_;
  GRIVVET_AWAIT(co_return, client->social.getFriends(std::move(fighterUuid)));
}

QCoro::Task<bool> ApiService::addFriend(std::string myUuid, std::string targetUuid) {
  auto self = shared_from_this();
  const auto client = client_;
  GRIVVET_AWAIT(co_return, client->social.addFriend(std::move(myUuid), std::move(targetUuid)));
}

QCoro::Task<protocol::BugReportResult> ApiService::reportBug(
    std::string title, std::string description, std::string contextJson,
    std::optional<std::vector<std::uint8_t>> screenshot) {
  auto self = shared_from_this();
  const auto client = client_;
  try {
    std::optional<protocol::ByteData> bytes;
    // The image is moved, not copied. No screenshot stays distinct from an empty one.
    if (screenshot) bytes = protocol::ByteData{std::move(*screenshot)};
    auto call = client->support.reportBug(std::move(title), std::move(description),
                                          std::move(contextJson), std::move(bytes));
    // Has its own limit of 30 seconds, twice the 15 of requestTimeout_, as the report may carry an
    // image.
    auto limited = withTimeLimit(std::move(call), *timers_, std::chrono::milliseconds(30'000));
    auto r = co_await std::move(limited);
    log(QStringLiteral("reportBug success=") + (r.success ? "true" : "false"));
    co_return r;
  } catch (const std::exception& e) {
    logError(QStringLiteral("API Error (reportBug)"), e);
  }
  // Reached after an error. The message is a ready text for the player; the cause is in the log.
  protocol::BugReportResult failed;
  failed.success = false;
  failed.screenshotFailed = false;
  failed.message = "Could not send the report. Please try again later.";
  co_return failed;
}

QCoro::Task<std::optional<Fighter>> ApiService::recruitCharacter(std::string name,
                                                                 Species species) {
  auto self = shared_from_this();
  const QUrl endpoint(deps_.config.geolocationUrl);
  auto detect = GeoService::detectCountryCode(*http_, endpoint);
  const auto code = co_await std::move(detect);
  const auto client = client_;
  std::optional<protocol::Uuid> accountId;
  // Read after the country lookup, so an account loaded during that wait is still used. Recruiting
  // also goes ahead without an account or a country; a missing country can be filled in later by
  // syncCountryCode.
  if (*account_) accountId = (*account_)->id;
  std::optional<std::string> country;
  if (code) country = code->toStdString();
  // Converts by number, so both Species enumerations must keep the same values in the same order;
  // a change in one alone would silently recruit another species.
  const auto serverSpecies = static_cast<protocol::Species>(static_cast<int>(species));
  auto call = client->fighter.recruit(std::move(name), serverSpecies, accountId, country);
  const auto record = co_await std::move(call);
  if (!record) co_return std::nullopt;
  Fighter fighter = ClientConverters::toShared(*record);
  log("Recruit Success: " + q(fighter.name));
  co_return fighter;
}

QCoro::Task<FighterUpdate> ApiService::characterUpdate(const Fighter& fighter) {
  auto self = shared_from_this();
  const auto client = client_;
  // The whole fighter is turned into JSON before the first wait, so the reference is not used
  // afterwards. A refusal arrives as text in the answer's error field.
  auto call = client->fighter.characterUpdate(fighter.id, fighter.toJson().dump());
  const auto answer = co_await std::move(call);
  FighterUpdate u = toUpdate(answer);
  if (u.fighter) log("Character Update Success: " + q(u.fighter->name));
  co_return u;
}

QCoro::Task<FighterUpdate> ApiService::combineAbilities(std::string fighterId,
                                                        std::int64_t baseSlotIndex,
                                                        SlotType baseSlotType,
                                                        std::int64_t targetSlotIndex) {
  auto self = shared_from_this();
  const auto client = client_;
  // The server call takes the slot type before the slot index, the reverse of this method's
  // parameters. Both are 64-bit integers there, so swapping them would compile unnoticed. The type
  // travels as its enumeration number.
  auto call = client->fighter.combineAbilities(std::move(fighterId),
                                               static_cast<std::int64_t>(baseSlotType),
                                               baseSlotIndex, 0, targetSlotIndex);
  const auto answer = co_await std::move(call);
  co_return toUpdate(answer);
}

QCoro::Task<FighterUpdate> ApiService::uncombineAbility(std::string fighterId,
                                                        std::int64_t slotIndex, SlotType slotType) {
  auto self = shared_from_this();
  const auto client = client_;
  auto call = client->fighter.uncombineAbility(std::move(fighterId),
                                               static_cast<std::int64_t>(slotType), slotIndex);
  const auto answer = co_await std::move(call);
  co_return toUpdate(answer);
}

QCoro::Task<bool> ApiService::deleteFighter(std::string fighterId) {
  auto self = shared_from_this();
  const auto client = client_;
  auto guarded =
      neutral<bool>("deleteFighter", false, [](auto client, std::string id) -> QCoro::Task<bool> {
        GRIVVET_AWAIT(const bool ok =, client->fighter.deleteFighter(id));
        log("deleteFighter(" + q(id) + "): " + (ok ? "true" : "false"));
        co_return ok;
      }(client, std::move(fighterId)));
  co_return co_await std::move(guarded);
}

QCoro::Task<bool> ApiService::isNameAvailable(std::string name) {
  auto self = shared_from_this();
  const auto client = client_;
  auto call = client->social.isNameAvailable(std::move(name));
  // An error counts as "available", so true does not prove that the name is free.
  // updateFighterName still gets the server's own verdict.
  auto guarded = neutral<bool>("isNameAvailable", true, std::move(call));
  co_return co_await std::move(guarded);
}

QCoro::Task<std::optional<NameUpdateRejection>> ApiService::updateFighterName(
    std::string fighterUuid, std::string newName) {
  auto self = shared_from_this();
  log("ApiService.updateFighterName: uuid=" + q(fighterUuid) + ", newName=" + q(newName));
  const auto client = client_;
  GRIVVET_AWAIT(const std::string answer =,
                client->social.updateFighterNameWithReason(fighterUuid, newName));
  log("  -> server result: " + q(answer));
  // An empty result means success here. Any other answer gives a rejection, and a code that is not
  // recognised becomes serverError, so it cannot pass for success.
  if (answer == "ok") co_return std::nullopt;
  co_return nameUpdateRejectionFromCode(answer).value_or(NameUpdateRejection::serverError);
}

QCoro::Task<std::optional<BattleOutcome>> ApiService::purchaseChest(std::string fighterUuid,
                                                                    std::int64_t tier) {
  auto self = shared_from_this();
  const auto client = client_;
  GRIVVET_AWAIT(const auto answer =, client->shop.purchaseChest(std::move(fighterUuid), tier));
  if (!answer) co_return std::nullopt;
  // The outcome is decoded like that of a battle. A parse error is thrown at a point where the
  // server has already answered the purchase.
  BattleOutcome outcome = BattleOutcome::fromJson(grivvet::parseJson(answer->outcomeJson));
  log("REWARD FLOW: purchaseChest outcome received. Rewards: " + rewardList(outcome));
  log("Purchase Chest Success: Tier " + QString::number(tier));
  co_return outcome;
}

QCoro::Task<bool> ApiService::claimReferralReward(std::int64_t rewardId) {
  auto self = shared_from_this();
  if (!*account_) {
    log(QStringLiteral("claimReferralReward: No account ID"));
    co_return false;
  }
  const auto client = client_;
  GRIVVET_AWAIT(const bool ok =, client->challenge.claimReward(rewardId, (*account_)->id));
  if (ok) log("Reward claimed: " + QString::number(rewardId));
  co_return ok;
}

QCoro::Task<std::optional<protocol::ChallengeInfo>> ApiService::createChallenge(
    std::string fighterUuid) {
  auto self = shared_from_this();
  const auto client = client_;
  // Makes one more attempt to load the account by device identifier, without a fingerprint. A
  // success fills the shared account for later operations as well; an error is logged and ends in
  // the nullopt below.
  if (!*account_) {
    try {
      GRIVVET_AWAIT(const auto deviceId =, readDeviceId());
      if (deviceId) {
        auto call = client->account.login(deviceId->toStdString(), std::nullopt, std::nullopt);
        *account_ = co_await std::move(call);
      }
    } catch (const std::exception& e) {
      Debug::error(QStringLiteral("createChallenge: Failed to load account"), describeError(e));
    }
  }
  if (!*account_) {
    log(QStringLiteral("createChallenge: No account ID"));
    co_return std::nullopt;
  }
  GRIVVET_AWAIT(auto info =,
                client->challenge.createChallenge(std::move(fighterUuid), (*account_)->id));
  if (info) log("Challenge created: " + q(info->code));
  co_return info;
}

}  // namespace grivvet::app
