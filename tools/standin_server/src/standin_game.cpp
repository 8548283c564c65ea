/*
 * Runs endpoint calls and the browser sign-in against the game's state. A call is named
 * "endpoint.method", looked up in the state's handler table and answered with a status and JSON
 * text. With a state file the handler works on a copy of the whole state, which takes the live
 * one's place after a successful save; the Google sign-in swaps in a saved copy too. The test aids
 * and the rivals go straight to the live state, with no copy. References into the state, such as
 * fighter rows, last only until the next swap.
 */
#include "standin_game.h"
#include "standin_state.h"

#include "protocol/serializer.h"

#include <QString>
#include <QUrl>
#include <QUrlQuery>

namespace grivvet::standin {

void Game::State::registerHandlers() {
  addAccountRoutes();
  addFighterRoutes();
  addBattleRoutes();
  addChallengeRoutes();
  addSocialRoutes();
}

Game::Game(std::uint64_t seed, std::string statePath, StateWriter writer)
    : state_(std::make_unique<State>()) {
  state_->rng.seed(seed);
  state_->statePath = std::move(statePath);
  state_->writer = std::move(writer);
  state_->registerHandlers();
  // load takes no argument and finds its path in the state, so the path is set before this; an
  // empty path keeps the game in memory.
  if (!state_->statePath.empty()) state_->load();
}

// Defined here, where State is a complete type: the unique_ptr could not delete the State that the
// header merely declares.
Game::~Game() = default;

RpcAnswer Game::call(const std::string& endpoint, const std::string& method, const Json& arguments,
                     const std::optional<std::string>& authorization) {
  const std::string name = endpoint + "." + method;
  const auto it = state_->handlers.find(name);
  if (it == state_->handlers.end()) return {400, "Unknown method " + name};
  // With a state file the call changes a copy, which becomes the state only once it is written:
  // a call answered 500 has charged, credited and kept nothing.
  std::unique_ptr<State> draft =
      state_->statePath.empty() ? nullptr : std::make_unique<State>(*state_);
  State& s = draft ? *draft : *state_;
  // Looked up in s, the state the handler will change, so that caller and handler agree on one
  // state even when that is a draft.
  Caller caller{s.userOfAuthorization(authorization)};
  // Only these need no key; the status call answers null for a missing or unknown one.
  const bool open = name == "account.getServerVersion" || name == "account.authenticate" ||
                    name == "grivvet_signin.status.getUserInfo";
  if (!open && !caller.user) return {401, ""};
  try {
    const Json answer = it->second(s, caller, arguments);
    if (draft) {
      if (!draft->save()) return {500, "The state file could not be written"};
      // Destroys the old state and with it the handler table that the iterator points into, so the
      // iterator must not be used from here on.
      state_ = std::move(draft);
    }
    if (name == "analytics.logEvent") return {200, ""};
    return {200, Protocol::dump(answer)};
  } catch (const Refusal& r) {
    // Returning from either catch drops the draft, and with it whatever the handler had already
    // changed there.
    return {r.status(), r.what()};
  } catch (const std::exception& e) {
    return {400, std::string("Bad request: ") + e.what()};
  }
}

GoogleRedirect Game::googleSignIn(const std::string& redirectUri, const std::string& state,
                                  const std::string& email) {
  const QUrl target(QString::fromStdString(redirectUri), QUrl::StrictMode);
  const QString host = target.host();
  // port() is -1 when the URI names no port, so a localhost callback without one is refused as
  // well.
  if (!target.isValid() || target.scheme() != "http" ||
      (host != "localhost" && host != "127.0.0.1") || target.path() != "/callback" ||
      target.port() <= 0)
    return {400, "", "redirect_uri must be http://localhost or 127.0.0.1:<port>/callback"};
  if (state.empty()) return {400, "", "state is required"};
  if (email.empty() || email.find('@') == std::string::npos) return {400, "", "email is required"};
  if (email.size() > kMaxEmailBytes) return {400, "", "email is too long"};
  auto draft = std::make_unique<State>(*state_);
  User& user = draft->userFor(kGooglePrefix + email, email);
  const auto [keyId, key] = draft->issueKey(user.id);
  if (!draft->save()) return {500, "", "The state file could not be written"};
  state_ = std::move(draft);
  // Starts from the checked target; setQuery below replaces any query the caller had put in it.
  QUrl location = target;
  QUrlQuery query;
  query.addQueryItem("key_id", QString::number(keyId));
  query.addQueryItem("key", QString::fromStdString(key));
  query.addQueryItem("state", QString::fromStdString(state));
  location.setQuery(query);
  return {302, location.toString(QUrl::FullyEncoded).toStdString(), ""};
}

std::int64_t Game::plantBattle(const std::string& attackerId, const std::string& defenderId,
                               std::int64_t seed, const std::string& simVersion) {
  State& s = *state_;
  return s.storeBattle(s.fighterRow(attackerId), s.fighterRow(defenderId), seed, simVersion).id;
}

void Game::addRivals() {
  state_->addRivals();
}

void Game::takeRankSnapshot(const std::string& fighterId) {
  state_->takeRankSnapshot(state_->fighterRow(fighterId));
}

void Game::grantReward(const std::string& fighterId, const Json& reward) {
  FighterRow& row = state_->fighterRow(fighterId);
  row.fighter = row.fighter.applyReward(RewardOption::fromJson(reward));
}

void Game::setFighter(const std::string& fighterId, const FighterEdit& edit) {
  FighterRow& row = state_->fighterRow(fighterId);
  if (edit.level && (*edit.level < 1 || *edit.level > kMaxLevel))
    throw std::invalid_argument("level out of range");
  const auto amount = [](const std::optional<std::int64_t>& v) {
    return !v || (*v >= 0 && *v <= kMaxGoldOrXp);
  };
  if (!amount(edit.gold) || !amount(edit.xp))
    throw std::invalid_argument("gold or experience out of range");
  // Entries are worked into a copy of the slots, so one that fails to parse throws before the
  // fighter changes. When two entries name the same place, the later one stays.
  std::vector<EntrySlot> slots = row.fighter.slots;
  for (const Json& entry : edit.slots) {
    const EntrySlot slot = EntrySlot::fromJson(entry);
    // An entry takes the place it names; whatever held that place goes.
    std::erase_if(slots, [&](const EntrySlot& s) {
      return s.slotType == slot.slotType && s.slotIndex == slot.slotIndex;
    });
    slots.push_back(slot);
  }
  row.fighter = row.fighter.copyWith(
      {.gold = edit.gold, .level = edit.level, .slots = std::move(slots), .xp = edit.xp});
}

}  // namespace grivvet::standin
