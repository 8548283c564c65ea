/*
 * Turns endpoint methods into HTTP POSTs and the answers into typed results. A method packs its
 * parameters with args() and hands them to callFor(), which awaits callWith() for the body text
 * and decodes it; logEvent() goes to callWith() directly. callWith() adds the authorization and
 * the method name, posts through the transport and sends statuses other than 200 to
 * throwCallError(). The endpoint members reach host, key manager and transport through the
 * ClientCore of their Client.
 */
#include "protocol/client.h"

#include "protocol/authentication_response.h"
#include "protocol/key_manager.h"
#include "protocol/qt_transport.h"
#include "protocol/records.h"
#include "protocol/serializer.h"
#include "protocol/sign_in_exception.h"
#include "protocol/sign_in_module.h"
#include "protocol/sign_in_user_info.h"

namespace grivvet::protocol {

namespace detail {

// State shared by the Client and its running calls. The Client constructor fills it, and nothing
// here reassigns the fields afterwards, so a suspended call finds the same host and transport when
// it resumes.
struct ClientCore {
  // Ends in "/" once the Client constructor has run, so an endpoint name can be appended directly.
  QString host;
  // May be null; calls then go out without an authorization value.
  std::shared_ptr<KeyManager> keyManager;
  // Set by the Client constructor in either case, which is why callWith() uses it without a null
  // check.
  std::unique_ptr<Transport> transport;
};

}  // namespace detail

namespace {

using detail::ClientCore;

// Walks the bytes one code point at a time and refuses stray or missing continuation bytes,
// overlong forms, surrogates and values above 0x10FFFF. An empty body passes, since the loop does
// not run.
bool isUtf8(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const auto n = static_cast<std::size_t>(bytes.size());
  for (std::size_t i = 0; i < n;) {
    const unsigned c = p[i];
    // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 0x6, so two bytes. A
    // continuation byte such as 0xA9 in lead position matches no pattern and gets 0.
    std::size_t len = c < 0x80           ? 1
                      : (c >> 5) == 0x6  ? 2
                      : (c >> 4) == 0xE  ? 3
                      : (c >> 3) == 0x1E ? 4
                                         : 0;
    // Has to come before the inner loop, which would otherwise read past the end when the last
    // sequence is cut off.
    if (len == 0 || i + len > n) return false;
    // Keeps the payload bits of the lead byte; each continuation byte then adds six more. For C3
    // A9 this starts at 0x03, and (0x03 << 6) | 0x29 gives 0xE9.
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Well-formed bits can still carry a forbidden value. C0 80 decodes to 0, which is below 0x80
    // and so overlong; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000, past the
    // last code point.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// The error of an answer with a status other than 200.
[[noreturn]] void throwCallError(int status, const std::string& body) {
  // An exception record in the body takes precedence over the status. With an empty body there is
  // nothing to decode, so the status alone decides.
  if (!body.empty()) {
    std::optional<SignInException> exception;
    try {
      std::any value = Protocol::decodeByClassName(body);
      if (Protocol::isException(value)) exception = std::any_cast<SignInException>(value);
    } catch (const ProtocolError&) {
      // Not an envelope of an exception record: the status decides.
    }
    // Thrown outside the try block so that the handler above cannot swallow it.
    if (exception) throw AuthException(*exception);
  }
  // Of the statuses listed by number, only 400 carries the body text into the message; the others
  // use a fixed text and drop the body.
  switch (status) {
    case 400:
      throw ServerCallError(body.empty() ? "Bad request" : "Bad request: " + body, 400);
    case 401:
      throw ServerCallError("Unauthorized", 401);
    case 403:
      throw ServerCallError("Forbidden", 403);
    case 404:
      throw ServerCallError("Not found", 404);
    case 500:
      throw ServerCallError("Internal server error", 500);
    // Also reached by success codes such as 204, because callWith() accepts nothing but 200. The
    // status is passed on so that the caller can still tell the cases apart.
    default:
      throw ServerCallError("Unknown error, data: " + body, status);
  }
}

// Performs the whole exchange and completes with the undecoded body. The parameters are taken by
// value because the coroutine can be suspended after the caller's own variables are gone; its
// frame then owns them, the core included.
QCoro::Task<std::string> callWith(std::shared_ptr<ClientCore> core, QString endpoint,
                                  QString method, Json arguments) {
  std::optional<QByteArray> authorization;
  // The key manager is asked on every call, so the key it gives at that moment is the one used. If
  // there is no manager or it has no key, authorization stays empty.
  if (core->keyManager) {
    if (const auto key = co_await core->keyManager->get())
      authorization = "Basic " + QByteArray::fromStdString(*key).toBase64();
  }
  // Setting a member by name needs an object. A null value or an array given to Client::call() is
  // replaced by an empty object, and its content is dropped.
  if (!arguments.is_object()) arguments = Json::object();
  // Set after the arguments, so an argument that is itself named "method" is overwritten.
  arguments["method"] = method.toStdString();
  HttpPost request{QUrl(core->host + endpoint),
                   QByteArray::fromStdString(Protocol::dump(arguments)), authorization};
  // Tested before the post, so a malformed address raises FormatError without a request being
  // sent.
  if (!request.url.isValid())
    throw FormatError("Invalid server address: " + (core->host + endpoint).toStdString());

  const HttpAnswer answer = co_await core->transport->post(std::move(request));
  // Tested before the status, so an error answer with broken bytes raises InvalidUtf8Error rather
  // than the error of its status. The decoders after this point can rely on valid UTF-8.
  if (!isUtf8(answer.body)) throw InvalidUtf8Error("The answer body is not valid UTF-8");
  std::string body = answer.body.toStdString();
  if (answer.status != 200) throwCallError(answer.status, body);
  co_return body;
}

// Arguments in the order given: name, value, name, value, ...
Json args() {
  // Ends the recursion of the template below, and serves methods without parameters.
  return Json::object();
}
// Takes one pair off the front, builds the rest recursively and puts the new pair before it.
// args("a", 1, "b", 2) first builds {"b":2}, then starts a new object with "a" and appends "b",
// giving {"a":1,"b":2}. An odd number of arguments does not compile, because no overload accepts a
// lone name.
template <class V, class... Rest>
Json args(const char* name, const V& value, const Rest&... rest) {
  Json out = args(rest...);
  Json ordered = Json::object();
  ordered[name] = Protocol::encodeValue(value);
  // If a name is repeated, the value given later replaces the earlier one here.
  for (auto it = out.begin(); it != out.end(); ++it) ordered[it.key()] = std::move(it.value());
  return ordered;
}

// Adds the result type to the raw call: T selects how Protocol::decode reads the body, so it has
// to match what the server returns for that method. method stays a bare pointer inside the
// coroutine and must outlive the call; the callers here pass string literals.
template <class T>
QCoro::Task<T> callFor(std::shared_ptr<ClientCore> core, QString endpoint, const char* method,
                       Json arguments) {
  const std::string body = co_await callWith(std::move(core), std::move(endpoint),
                                             QString::fromLatin1(method), std::move(arguments));
  co_return Protocol::decode<T>(body);
}

}  // namespace

// Runs while the Client is still being constructed, so it may store the reference but not use it.
EndpointRef::EndpointRef(Client& client, QString name) : client_(client), name_(std::move(name)) {}

// Goes through the Client, which therefore has to be alive at the moment a method is called. The
// returned copy of the pointer is what frees the call from the Client afterwards.
std::shared_ptr<ClientCore> EndpointRef::core() const {
  return client_.core_;
}

// Data and size are passed separately, so the conversion does not depend on a terminating zero
// after the module name.
SignInModuleCaller::SignInModuleCaller(Client& client)
    : status(client,
             QString::fromLatin1(kSignInModule.data(), static_cast<int>(kSignInModule.size())) +
                 ".status") {}

// The endpoint members receive *this before core_ exists, which works because their constructors
// only store it. core_ is created last and filled in the body, so no call may start earlier.
Client::Client(QString host, std::shared_ptr<KeyManager> keyManager,
               std::chrono::milliseconds connectionTimeout, std::unique_ptr<Transport> transport)
    : account(*this, "account"),
      analytics(*this, "analytics"),
      battle(*this, "battle"),
      challenge(*this, "challenge"),
      fighter(*this, "fighter"),
      leaderboard(*this, "leaderboard"),
      shop(*this, "shop"),
      social(*this, "social"),
      support(*this, "support"),
      modules(*this),
      core_(std::make_shared<ClientCore>()) {
  // Host and endpoint are joined without a separator: "host" and "account" would otherwise become
  // "hostaccount" instead of "host/account".
  if (!host.endsWith('/')) host += '/';
  core_->host = std::move(host);
  core_->keyManager = std::move(keyManager);
  // These limits reach only the QtTransport made here. When the caller supplies a transport,
  // connectionTimeout has no effect and that transport's own limits apply.
  TransportLimits limits;
  limits.connect = connectionTimeout;
  core_->transport = transport ? std::move(transport) : std::make_unique<QtTransport>(limits);
}

Client::~Client() = default;

// Returns a reference into the core, so copy the string if it is needed beyond the Client's
// lifetime.
const QString& Client::host() const {
  return core_->host;
}
const std::shared_ptr<KeyManager>& Client::keyManager() const {
  return core_->keyManager;
}

// Takes the same path as the typed methods but leaves the decoding to the caller.
QCoro::Task<std::string> Client::call(QString endpoint, QString method, Json arguments) {
  return callWith(core_, std::move(endpoint), std::move(method), std::move(arguments));
}

// --- account

QCoro::Task<std::string> EndpointAccount::getServerVersion() {
  // Without parameters the request body is just {"method":"getServerVersion"}. Like the other
  // endpoint methods except logEvent(), this is an ordinary function that returns the task of
  // callFor(). The arguments are encoded before it returns, so its parameters need not outlive it.
  return callFor<std::string>(core(), name_, "getServerVersion", args());
}
QCoro::Task<std::optional<Account>> EndpointAccount::login(std::string deviceIdentifier,
                                                           std::optional<std::string> userAgent,
                                                           std::optional<std::string> fingerprint) {
  // An optional without a value still gets its key in the request; Protocol::encodeValue decides
  // how the missing value is written.
  return callFor<std::optional<Account>>(core(), name_, "login",
                                         args("deviceIdentifier", deviceIdentifier, "userAgent",
                                              userAgent, "fingerprint", fingerprint));
}
QCoro::Task<std::optional<Account>> EndpointAccount::getAccountByUserInfoId(
    std::int64_t userInfoId) {
  return callFor<std::optional<Account>>(core(), name_, "getAccountByUserInfoId",
                                         args("userInfoId", userInfoId));
}
QCoro::Task<AuthenticationResponse> EndpointAccount::authenticate(
    std::string deviceIdentifier, std::optional<std::string> userAgent, std::string fingerprint) {
  return callFor<AuthenticationResponse>(core(), name_, "authenticate",
                                         args("deviceIdentifier", deviceIdentifier, "userAgent",
                                              userAgent, "fingerprint", fingerprint));
}
QCoro::Task<bool> EndpointAccount::markCombineTutorialSeen(Uuid accountId) {
  // For the methods that return bool, false is an ordinary answer; failures of the call itself
  // arrive as exceptions.
  return callFor<bool>(core(), name_, "markCombineTutorialSeen", args("accountId", accountId));
}
QCoro::Task<std::optional<Account>> EndpointAccount::linkToGoogle(std::string deviceId,
                                                                  std::int64_t googleUserInfoId) {
  return callFor<std::optional<Account>>(
      core(), name_, "linkToGoogle",
      args("deviceId", deviceId, "googleUserInfoId", googleUserInfoId));
}
QCoro::Task<bool> EndpointAccount::resetAccount(std::string deviceIdentifier) {
  return callFor<bool>(core(), name_, "resetAccount", args("deviceIdentifier", deviceIdentifier));
}

// --- analytics

QCoro::Task<void> EndpointAnalytics::logEvent(AnalyticsEvent event) {
  // The answer carries nothing: its body is not read.
  co_await callWith(core(), name_, QStringLiteral("logEvent"), args("event", event));
}

// --- battle

QCoro::Task<std::optional<BattleResponse>> EndpointBattle::startBattle(
    std::string fighterId, std::optional<std::string> opponentId,
    std::optional<std::string> idempotencyKey) {
  // The idempotency key is sent as given. None is generated here when it is missing, so a caller
  // that repeats a call and wants the same key has to keep it.
  return callFor<std::optional<BattleResponse>>(
      core(), name_, "startBattle",
      args("fighterId", fighterId, "opponentId", opponentId, "idempotencyKey", idempotencyKey));
}
QCoro::Task<std::optional<BattleResponse>> EndpointBattle::startChallengeBattle(
    std::string fighterId, std::string challengeCode, std::optional<std::string> idempotencyKey) {
  return callFor<std::optional<BattleResponse>>(
      core(), name_, "startChallengeBattle",
      args("fighterId", fighterId, "challengeCode", challengeCode, "idempotencyKey",
           idempotencyKey));
}
QCoro::Task<bool> EndpointBattle::claim(std::string fighterId, std::int64_t rewardIndex) {
  return callFor<bool>(core(), name_, "claim",
                       args("fighterId", fighterId, "rewardIndex", rewardIndex));
}
QCoro::Task<std::optional<OfflineBattleSummary>> EndpointBattle::getOfflineBattles(
    std::string fighterId) {
  return callFor<std::optional<OfflineBattleSummary>>(core(), name_, "getOfflineBattles",
                                                      args("fighterId", fighterId));
}
QCoro::Task<std::optional<OfflineBattleSummary>> EndpointBattle::claimOfflineBattles(
    std::string fighterId) {
  return callFor<std::optional<OfflineBattleSummary>>(core(), name_, "claimOfflineBattles",
                                                      args("fighterId", fighterId));
}
QCoro::Task<bool> EndpointBattle::claimSingleOfflineBattle(std::int64_t offlineResultId,
                                                           std::int64_t rewardIndex) {
  return callFor<bool>(core(), name_, "claimSingleOfflineBattle",
                       args("offlineResultId", offlineResultId, "rewardIndex", rewardIndex));
}

// --- challenge

QCoro::Task<ChallengeResolution> EndpointChallenge::resolveChallenge(std::string code,
                                                                     Uuid newUserAccountId) {
  return callFor<ChallengeResolution>(core(), name_, "resolveChallenge",
                                      args("code", code, "newUserAccountId", newUserAccountId));
}
QCoro::Task<std::optional<ChallengeInfo>> EndpointChallenge::createChallenge(
    std::string fighterUuid, Uuid accountId) {
  return callFor<std::optional<ChallengeInfo>>(
      core(), name_, "createChallenge", args("fighterUuid", fighterUuid, "accountId", accountId));
}
QCoro::Task<std::optional<ChallengeInfo>> EndpointChallenge::getChallenge(std::string fighterUuid) {
  return callFor<std::optional<ChallengeInfo>>(core(), name_, "getChallenge",
                                               args("fighterUuid", fighterUuid));
}
QCoro::Task<ReferralStats> EndpointChallenge::getReferralStats(Uuid accountId) {
  return callFor<ReferralStats>(core(), name_, "getReferralStats", args("accountId", accountId));
}
QCoro::Task<bool> EndpointChallenge::claimReward(std::int64_t rewardId, Uuid accountId) {
  return callFor<bool>(core(), name_, "claimReward",
                       args("rewardId", rewardId, "accountId", accountId));
}

// --- fighter

QCoro::Task<std::vector<Fighter>> EndpointFighter::getFightersByAccountId(Uuid accountId) {
  return callFor<std::vector<Fighter>>(core(), name_, "getFightersByAccountId",
                                       args("accountId", accountId));
}
QCoro::Task<std::optional<Fighter>> EndpointFighter::getFighter(std::string uuid) {
  return callFor<std::optional<Fighter>>(core(), name_, "getFighter", args("uuid", uuid));
}
QCoro::Task<std::optional<Fighter>> EndpointFighter::login(std::string fighterId) {
  // Shares its method name with EndpointAccount::login(); the endpoint part of the address keeps
  // the two apart.
  return callFor<std::optional<Fighter>>(core(), name_, "login", args("fighterId", fighterId));
}
QCoro::Task<bool> EndpointFighter::deleteFighter(std::string fighterId) {
  return callFor<bool>(core(), name_, "deleteFighter", args("fighterId", fighterId));
}
QCoro::Task<std::optional<Fighter>> EndpointFighter::recruit(
    std::string name, Species species, std::optional<Uuid> accountId,
    std::optional<std::string> countryCode) {
  return callFor<std::optional<Fighter>>(
      core(), name_, "recruit",
      args("name", name, "species", species, "accountId", accountId, "countryCode", countryCode));
}
QCoro::Task<FighterUpdateResponse> EndpointFighter::characterUpdate(std::string fighterId,
                                                                    std::string fighterJson) {
  // fighterJson travels as a text argument, not as a nested Json object, and its content is not
  // examined here.
  return callFor<FighterUpdateResponse>(core(), name_, "characterUpdate",
                                        args("fighterId", fighterId, "fighterJson", fighterJson));
}
QCoro::Task<FighterUpdateResponse> EndpointFighter::combineAbilities(std::string fighterId,
                                                                     std::int64_t baseSlotType,
                                                                     std::int64_t baseSlotIndex,
                                                                     std::int64_t targetSlotType,
                                                                     std::int64_t targetSlotIndex) {
  // Each slot is addressed by a type and an index. All four numbers have the same C++ type, so
  // swapping base and target, or type and index, compiles without complaint.
  return callFor<FighterUpdateResponse>(
      core(), name_, "combineAbilities",
      args("fighterId", fighterId, "baseSlotType", baseSlotType, "baseSlotIndex", baseSlotIndex,
           "targetSlotType", targetSlotType, "targetSlotIndex", targetSlotIndex));
}
QCoro::Task<FighterUpdateResponse> EndpointFighter::uncombineAbility(std::string fighterId,
                                                                     std::int64_t slotType,
                                                                     std::int64_t slotIndex) {
  return callFor<FighterUpdateResponse>(
      core(), name_, "uncombineAbility",
      args("fighterId", fighterId, "slotType", slotType, "slotIndex", slotIndex));
}

// --- leaderboard

QCoro::Task<std::vector<LeaderboardEntry>> EndpointLeaderboard::getLeaderboard(
    std::string league, std::optional<std::string> viewerFighterId) {
  return callFor<std::vector<LeaderboardEntry>>(
      core(), name_, "getLeaderboard", args("league", league, "viewerFighterId", viewerFighterId));
}
QCoro::Task<std::optional<RankChange>> EndpointLeaderboard::getMyRankChange(std::string fighterId) {
  return callFor<std::optional<RankChange>>(core(), name_, "getMyRankChange",
                                            args("fighterId", fighterId));
}

// --- shop

QCoro::Task<std::optional<BattleResponse>> EndpointShop::purchaseChest(std::string fighterUuid,
                                                                       std::int64_t tier) {
  // Answers with the same record type as startBattle(), so both results can be handled by the same
  // code.
  return callFor<std::optional<BattleResponse>>(core(), name_, "purchaseChest",
                                                args("fighterUuid", fighterUuid, "tier", tier));
}

// --- social

QCoro::Task<std::vector<FriendEntry>> EndpointSocial::getFriends(std::string fighterUuid) {
  return callFor<std::vector<FriendEntry>>(core(), name_, "getFriends",
                                           args("fighterUuid", fighterUuid));
}
QCoro::Task<bool> EndpointSocial::addFriend(std::string myUuid, std::string targetUuid) {
  return callFor<bool>(core(), name_, "addFriend",
                       args("myUuid", myUuid, "targetUuid", targetUuid));
}
QCoro::Task<std::vector<MatchHistoryEntry>> EndpointSocial::getMatchHistory(
    std::string fighterUuid) {
  return callFor<std::vector<MatchHistoryEntry>>(core(), name_, "getMatchHistory",
                                                 args("fighterUuid", fighterUuid));
}
QCoro::Task<std::optional<MatchRecord>> EndpointSocial::getDetailedMatchRecord(
    std::int64_t battleRecordId, std::string fighterUuid) {
  return callFor<std::optional<MatchRecord>>(
      core(), name_, "getDetailedMatchRecord",
      args("battleRecordId", battleRecordId, "fighterUuid", fighterUuid));
}
QCoro::Task<bool> EndpointSocial::markHistoryViewed(std::string fighterUuid) {
  return callFor<bool>(core(), name_, "markHistoryViewed", args("fighterUuid", fighterUuid));
}
QCoro::Task<std::int64_t> EndpointSocial::getUnseenBattleCount(std::string fighterUuid) {
  return callFor<std::int64_t>(core(), name_, "getUnseenBattleCount",
                               args("fighterUuid", fighterUuid));
}
QCoro::Task<bool> EndpointSocial::isNameAvailable(std::string name) {
  return callFor<bool>(core(), name_, "isNameAvailable", args("name", name));
}
QCoro::Task<std::string> EndpointSocial::updateFighterNameWithReason(std::string fighterUuid,
                                                                     std::string newName) {
  // The answer is text rather than a bool and is handed on uninterpreted; the caller has to
  // examine it to learn the outcome.
  return callFor<std::string>(core(), name_, "updateFighterNameWithReason",
                              args("fighterUuid", fighterUuid, "newName", newName));
}

// --- support

QCoro::Task<BugReportResult> EndpointSupport::reportBug(std::string title, std::string description,
                                                        std::string contextJson,
                                                        std::optional<ByteData> screenshot) {
  // The screenshot goes into the same JSON body as the text fields, so a large image enlarges the
  // whole request.
  return callFor<BugReportResult>(core(), name_, "reportBug",
                                  args("title", title, "description", description, "contextJson",
                                       contextJson, "screenshot", screenshot));
}

// --- sign-in module

QCoro::Task<std::optional<SignInUserInfo>> EndpointSignInStatus::getUserInfo() {
  // name_ is the sign-in module's name followed by ".status", set by SignInModuleCaller.
  return callFor<std::optional<SignInUserInfo>>(core(), name_, "getUserInfo", args());
}

}  // namespace grivvet::protocol
