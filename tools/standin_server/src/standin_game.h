#pragma once
// The stand-in's game: accounts, sign-in keys, fighters, battles and the social side, kept in
// memory (and optionally in a state file), answering the client's endpoint methods by simple,
// deterministic, server-authoritative rules.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::standin {

using Json = nlohmann::ordered_json;

struct RpcAnswer {
  int status = 200;
  std::string body;
};

struct GoogleRedirect {
  int status = 302;
  std::string location;  // when status is 302
  std::string message;   // otherwise
};

// Writes the state file's text whole or not at all; false when it could not.
using StateWriter = std::function<bool(const std::string& path, const std::string& text)>;

class Game {
 public:
  // seed: every battle seed and random choice derives from it. statePath: empty for memory only.
  // writer: none for the atomic file write.
  Game(std::uint64_t seed, std::string statePath, StateWriter writer = {});
  ~Game();

  // One endpoint call. `authorization` is the request's header value, if any. Never throws.
  RpcAnswer call(const std::string& endpoint, const std::string& method, const Json& arguments,
                 const std::optional<std::string>& authorization);

  // The browser sign-in page: signs in the Google user of `email` (made on first use) and
  // redirects to the loopback callback with its key.
  GoogleRedirect googleSignIn(const std::string& redirectUri, const std::string& state,
                              const std::string& email);

  // Test aid: a stored battle between two existing fighters with the given version text, filed
  // for the defender as an offline result. Returns the record id.
  std::int64_t plantBattle(const std::string& attackerId, const std::string& defenderId,
                           std::int64_t seed, const std::string& simVersion);
  // Test aid: gives a fighter a reward as a claim would (an ability at a higher level upgrades
  // the slot that holds it).
  void grantReward(const std::string& fighterId, const nlohmann::ordered_json& reward);
  // Test aid: sets a fighter's gold, experience and level where given and puts each slot entry
  // (the EntrySlot JSON form) at the place it names.
  struct FighterEdit {
    std::optional<std::int64_t> gold, xp, level;
    std::vector<nlohmann::ordered_json> slots;
  };
  void setFighter(const std::string& fighterId, const FighterEdit& edit);
  // Generated rivals on every board (an account no one signs in to); after each battle of another
  // account's fighter one of them attacks that fighter.
  void addRivals();
  // Test aid: remembers the fighter's board and rank as its previous rank.
  void takeRankSnapshot(const std::string& fighterId);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace grivvet::standin
