// Server fighter records as shared fighters; battles rebuilt from a stored record; the geolocation
// answer rules; waiting with a time limit.

#include "app_core_test_support.h"

#include "core/config/app_config.h"
#include "core/services/api_service.h"
#include "core/services/geo_service.h"
#include "core/services/replay_service.h"
#include "core/utils/client_converters.h"
#include "core/utils/serial_chain.h"
#include "core/utils/time_limit.h"
#include "core/wall_timers.h"
#include "protocol/battle_record.h"
#include "protocol/entry_slot.h"
#include "protocol/fighter.h"
#include "protocol/match_record.h"
#include "services/http_get.h"
#include "simulation/battle_simulator.h"
#include "simulation/combined_battle_action.h"
#include "simulation/fighter_archetype.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace grivvet;
using namespace grivvet::app;
using namespace std::chrono_literals;

namespace {

// Resumes after `delay` on the given timers.
struct After {
  // Held by reference, so the timers must outlive every coroutine suspended on them.
  WallTimers& timers;
  std::chrono::milliseconds delay;
  // Suspends even for a zero delay, so the coroutine continues only from a timer callback.
  bool await_ready() const { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    // The handle is resumed inside the callback, so the code after the co_await runs on the stack
    // of whatever drives the timers.
    timers.start(delay, [h] { h.resume(); });
  }
  void await_resume() const {}
};

// Slot type and index are raw integers, which lets a test pass a type the client has no slot for.
// Without `components` the row carries no combo text at all, which differs from the empty list
// "[]".
protocol::EntrySlot row(std::int64_t type, std::int64_t index, const std::string& id, bool isAction,
                        std::int64_t level = 1,
                        std::optional<std::string> components = std::nullopt) {
  protocol::EntrySlot r;
  r.slotType = type;
  r.slotIndex = index;
  r.itemId = id;
  r.isAction = isAction;
  r.level = level;
  r.componentsJson = std::move(components);
  return r;
}

// A complete record except for slotRows and battleHistory, which the tests set themselves. The
// uuid "me" matters: a battle whose winnerId equals it counts as won.
protocol::Fighter record() {
  protocol::Fighter f;
  f.uuid = "me";
  f.name = "Pip";
  f.species = protocol::Species::owl;
  f.level = 3;
  f.xp = 20;
  f.gold = 70;
  f.baseStats = R"({"health":100,"attack":12,"defense":9,"speed":11})";
  f.score = 900;
  f.league = "Elite";
  f.countryCode = "DE";
  return f;
}

// Fills only the time and the winner, the two fields the history check depends on.
protocol::BattleRecord battle(std::int64_t secondsSinceEpoch, std::optional<std::string> winner) {
  protocol::BattleRecord b;
  b.timestamp = protocol::DateTime(std::chrono::seconds(secondsSinceEpoch));
  b.winnerId = std::move(winner);
  return b;
}

}  // namespace

TEST(ClientConverters, SlotRowsBecomeSlotsOfTheirType) {
  protocol::Fighter f = record();
  const std::string fire = BattleAction::fireball()->id;
  const std::string shield = BattleAction::forcefield()->id;
  // The second part leaves out its level, which must then be read as 1.
  const std::string combo =
      nlohmann::json::array({{{"id", fire}, {"level", 2}}, {{"id", shield}}}).dump();
  f.slotRows = std::vector<protocol::EntrySlot>{
      row(0, 4, Item::ironSword()->id, false, 7),  // inventory item at level 7
      row(1, 1, Item::leatherArmor()->id, false),  // gear
      row(2, 0, fire, true, 3, combo),             // a two-part combo
      row(2, 1, shield, true, 1, "[]"),            // empty combo text: the plain ability
      row(3, 0, fire, true),                       // unknown slot type: left out
      row(0, 5, "no_such_item", false),            // unknown id: left out
      row(2, 2, fire, true, 1, "not json"),        // broken combo: the plain ability
  };
  const Fighter s = ClientConverters::toShared(f);
  // Seven rows go in and two are dropped, so later slots move up: the broken combo in the seventh
  // row ends as slots[4].
  ASSERT_EQ(s.slots.size(), 5u);
  EXPECT_EQ(s.slots[0].slotType, SlotType::inventory);
  // The row's level has to reach both the slot and the item inside it.
  EXPECT_EQ(s.slots[0].level, 7);
  EXPECT_EQ(s.slots[0].item->level, 7);
  EXPECT_EQ(s.slots[1].slotType, SlotType::gear);
  // asCombined gives null for a plain ability, so this must be checked before the parts are read.
  const auto* c = s.slots[2].action->asCombined();
  ASSERT_NE(c, nullptr);
  // The combo's own level comes from the row (3) and is separate from the levels of its parts (2
  // and 1).
  EXPECT_EQ(s.slots[2].level, 3);
  EXPECT_EQ(c->components[0]->level, 2);
  EXPECT_EQ(c->components[1]->level, 1);
  EXPECT_EQ(s.slots[3].action->asCombined(), nullptr);
  EXPECT_EQ(s.slots[3].action->id, shield);
  EXPECT_EQ(s.slots[4].action->id, fire);
  EXPECT_EQ(s.species, Species::owl);
  // Kept for the friends board and the match intro.
  EXPECT_EQ(s.score, 900);
  EXPECT_EQ(s.league, "Elite");
  EXPECT_EQ(s.countryCode, std::optional<std::string>("DE"));
}

// The rows arrive as 300 won, 100 lost, 200 won. Sorted by time they are 100, 200, 300, which
// gives false, true, true. Missing base stats make the conversion throw instead of filling in
// defaults.
TEST(ClientConverters, HistoryInTimeOrderAndStatsRequired) {
  protocol::Fighter f = record();
  f.battleHistory = std::vector<protocol::BattleRecord>{battle(300, "me"), battle(100, "other"),
                                                        battle(200, "me")};
  EXPECT_EQ(ClientConverters::toShared(f).battleHistory, (std::vector<bool>{false, true, true}));
  f.baseStats.reset();
  EXPECT_ANY_THROW(ClientConverters::toShared(f));
}

// A species value the client does not know (read past a list, sent by a newer server) must not
// index past the names: it is drawn as the bear.
TEST(ClientConverters, SpeciesByIndexAndUnknownOnesAsTheBear) {
  EXPECT_EQ(ClientConverters::toShared(protocol::Species::salamander), Species::salamander);
  EXPECT_EQ(ClientConverters::toShared(protocol::Species::lizard), Species::lizard);
  // The negative value covers the lower bound, which a check against the size of the list alone
  // could let through.
  for (const int unknown : {-1, 20, 4096})
    EXPECT_EQ(ClientConverters::toShared(static_cast<protocol::Species>(unknown)), Species::bear)
        << unknown;
  protocol::Fighter f = record();
  // The same fallback has to hold when a whole fighter is converted, not just a lone species
  // value.
  f.species = static_cast<protocol::Species>(77);
  EXPECT_EQ(ClientConverters::toShared(f).species, Species::bear);
}

namespace {

// Builds a stored battle from two archetype fighters, with the snapshots as JSON text and a fixed
// seed. Version and league are left to the caller because the replay rules depend on them.
protocol::MatchRecord matchRecord(std::optional<std::string> version,
                                  std::optional<std::string> league = std::nullopt) {
  const Fighter a = GrivvetConfig::getArchetypeBySpecies(Species::fox)->createFighter();
  const Fighter b = GrivvetConfig::getArchetypeBySpecies(Species::bear)->createFighter();
  protocol::MatchRecord r;
  r.playerSnapshot = a.toJson().dump();
  r.opponentSnapshot = b.toJson().dump();
  r.seed = 4242;
  r.simVersion = std::move(version);
  r.league = std::move(league);
  return r;
}

}  // namespace

TEST(ReplayService, RebuildsWhatTheSimulatorFightsAndRefusesNewerVersions) {
  const auto rec = matchRecord("1.91");
  const auto replay = ReplayService::fromMatchRecord(rec);
  ASSERT_TRUE(replay.has_value());
  // The expected battle starts from the same snapshot text the service reads, so both sides see
  // identical fighters. ordered_json keeps the keys in their written order.
  const Fighter a = Fighter::fromJson(nlohmann::ordered_json::parse(rec.playerSnapshot));
  const Fighter b = Fighter::fromJson(nlohmann::ordered_json::parse(rec.opponentSnapshot));
  // The seed must equal the one in matchRecord, otherwise the two battles could differ.
  EXPECT_EQ(replay->result, BattleSimulator(a, b, 4242).simulate());
  // Victory is told from the side of the player snapshot, here `a`.
  EXPECT_EQ(replay->outcome.isVictory, replay->result.winnerId == a.id);
  // Watching a replay grants no experience, and a record without a league falls back to "Rookie".
  EXPECT_EQ(replay->outcome.xpReward, 0);
  EXPECT_EQ(replay->outcome.league, "Rookie");
  EXPECT_EQ(ReplayService::fromMatchRecord(rec)->result,
            replay->result);  // same record, same battle

  struct Case {
    std::optional<std::string> version;
    bool replays;
  };
  // Only a readable version above 1.91 is refused here, such as 1.92. A missing version, an
  // unreadable one and the older 1.90 are all replayed.
  for (const Case& c :
       {Case{std::nullopt, true}, Case{"1.92", false}, Case{"abc", true}, Case{"1.90", true}})
    EXPECT_EQ(ReplayService::fromMatchRecord(matchRecord(c.version)).has_value(), c.replays)
        << c.version.value_or("none");

  auto broken = rec;
  // Valid JSON that does not describe a fighter must give an empty result, not an exception that
  // reaches the caller.
  broken.playerSnapshot = "{}";
  EXPECT_FALSE(ReplayService::fromMatchRecord(broken).has_value());
  EXPECT_EQ(ReplayService::fromMatchRecord(matchRecord("1.91", "Gold"))->outcome.league, "Gold");
}

TEST(ReplayService, LinksToTheSite) {
  // The address ends in a slash, and the links built from it must not contain a double one.
  const AppConfig config = AppConfig::forServer("http://127.0.0.1:8766/");
  EXPECT_EQ(config.buildChallengeUrl("ab12"), "http://127.0.0.1:8766/fight/ab12");
  const QString url = ReplayService::buildShareUrl(config, 77, 1234);
  // Only the start of the link is fixed here. What follows the dash is checked just for being the
  // same on a second call with the same arguments.
  EXPECT_TRUE(url.startsWith("http://127.0.0.1:8766/replay/77-"));
  EXPECT_EQ(url, ReplayService::buildShareUrl(config, 77, 1234));
}

TEST(GeoService, TwoLetterAnswersOnlyAndRememberedOnceValid) {
  grivvet::app::testing::ensureApp();
  // The remembered country outlives a single call, so it is cleared before and after the test to
  // keep other tests from affecting this one or being affected by it.
  GeoService::forgetForTests();
  FakeHttpClient http;
  const QUrl url("http://geo.test/country_code/");
  // A successful status is not enough: three letters are refused.
  http.answers[url] = {{200, "abc"}, std::nullopt};
  EXPECT_EQ(QCoro::waitFor(GeoService::detectCountryCode(http, url)), std::nullopt);
  // Two good letters under a 404 are refused as well. Neither failure may be remembered, or the
  // next call would not ask again.
  http.answers[url] = {{404, "us"}, std::nullopt};
  EXPECT_EQ(QCoro::waitFor(GeoService::detectCountryCode(http, url)), std::nullopt);
  // The line break is trimmed and the letters are raised to capitals before the answer is kept.
  http.answers[url] = {{200, "us\n"}, std::nullopt};
  EXPECT_EQ(QCoro::waitFor(GeoService::detectCountryCode(http, url)), std::optional<QString>("US"));
  // The server would now say "fr", but the remembered "US" wins. Four calls therefore make only
  // three requests.
  http.answers[url] = {{200, "fr"}, std::nullopt};
  EXPECT_EQ(QCoro::waitFor(GeoService::detectCountryCode(http, url)), std::optional<QString>("US"));
  EXPECT_EQ(http.requests.size(), 3u);
  EXPECT_EQ(http.requests[0].second, 5000ms);
  GeoService::forgetForTests();
}

TEST(TimeLimit, ResultBeforeTheLimitAndTimeoutAfterIt) {
  grivvet::app::testing::ensureApp();
  FakeWallTimers timers;
  auto never = [](FakeWallTimers& t) -> QCoro::Task<int> {
    co_await After{t, 60s};
    co_return 1;
  };
  bool timedOut = false;
  // The lambda object is gone once this statement ends, while its coroutine is still suspended.
  // Everything it needs is therefore passed as a parameter, which lives in the coroutine frame;
  // captures would dangle.
  auto run = [](QCoro::Task<int> slow, FakeWallTimers& t, bool& out) -> QCoro::Task<void> {
    try {
      auto limited = withTimeLimit(std::move(slow), t, 15s);
      co_await std::move(limited);
    } catch (const TimeLimitExceeded&) {
      // The timeout is caught inside the coroutine and reported through the flag, so the test can
      // look at it between two steps of the clock.
      out = true;
    }
  }(never(timers), timers, timedOut);
  // 14 s leaves the wait open and one more second reaches exactly 15 s, so the limit itself
  // already counts as exceeded. The inner wait of 60 s is never reached.
  timers.advance(14s);
  EXPECT_FALSE(timedOut);
  timers.advance(1s);
  EXPECT_TRUE(timedOut);
  auto quick = [](FakeWallTimers& t) -> QCoro::Task<int> {
    co_await After{t, 1s};
    co_return 5;
  };
  std::optional<int> value;
  auto run2 = [](QCoro::Task<int> fast, FakeWallTimers& t,
                 std::optional<int>& out) -> QCoro::Task<void> {
    auto limited = withTimeLimit(std::move(fast), t, 15s);
    out = co_await std::move(limited);
  }(quick(timers), timers, value);
  // The work needs 1 s of its 15 s, so its value passes through unchanged.
  timers.advance(1s);
  EXPECT_EQ(value, 5);
  // Hours without padding, then minutes, seconds and six decimals.
  EXPECT_EQ(formatDuration(15s), "0:00:15.000000");
}

TEST(SerialChainTest, TurnsRunInOrder) {
  grivvet::app::testing::ensureApp();
  SerialChain chain;
  std::vector<int> order;
  std::vector<QCoro::Task<void>> tasks;
  // All three coroutines are started before any of them is waited for, so they ask for their turns
  // in the order 0, 1, 2.
  for (int i = 0; i < 3; ++i)
    tasks.push_back([](SerialChain& c, std::vector<int>& o, int n) -> QCoro::Task<void> {
      // The turn is a local variable, so it is held past the push_back until the coroutine ends.
      auto turn = co_await c.next();
      o.push_back(n);
    }(chain, order, i));
  for (auto& t : tasks) QCoro::waitFor(std::move(t));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  // Once every holder has finished, the chain must be free again.
  EXPECT_FALSE(chain.busy());
}
