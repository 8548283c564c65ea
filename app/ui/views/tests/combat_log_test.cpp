// The battle report's rules: the combat log rebuilt from a record equals the simulation of its
// snapshots and seed, seen from the viewer's side; pages; the version gate; the placeholder
// fighter; score and result labels.

#include <gtest/gtest.h>

#include "simulation/battle_simulator.h"

#include <nlohmann/json.hpp>
#include "ui/views/social/battle_details_dialog.h"
#include "ui/views/social/combat_log_panel.h"
#include "ui/views/social/social_look.h"

using namespace grivvet;
using namespace grivvet::app;

namespace {

// The id doubles as the name. The loop's ability ids become slots in the order given, each at
// level 1, and both fighters share the same stats, so they differ by species and loop.
Fighter fighter(std::string id, Species species, std::vector<std::string> loop) {
  std::vector<EntrySlot> slots;
  for (std::size_t i = 0; i < loop.size(); ++i)
    slots.push_back(EntrySlot{.slotType = SlotType::loop,
                              .slotIndex = std::int64_t(i),
                              .action = BattleAction::getById(loop[i]),
                              .level = 1});
  return Fighter(Fighter::Init{.id = id,
                               .name = id,
                               .species = species,
                               .baseStats = {.health = 60, .attack = 12, .defense = 4, .speed = 9},
                               .slots = slots,
                               .level = 3});
}

// Stores the fighters as JSON text, the form from which the log is rebuilt. Without a version the
// field stays empty, which is a case of its own for the version gate.
protocol::MatchRecord record(const Fighter& a, const Fighter& b, std::int64_t seed,
                             std::optional<std::string> version = std::nullopt) {
  protocol::MatchRecord r;
  r.playerSnapshot = a.toJson().dump();
  r.opponentSnapshot = b.toJson().dump();
  r.seed = seed;
  r.simVersion = std::move(version);
  return r;
}

}  // namespace

TEST(CombatLog, RebuildsTheServersBattleFromEitherSide) {
  const Fighter a = fighter("att", Species::owl, {"fireball", "kick"});
  const Fighter b = fighter("def", Species::wolf, {"punch"});
  const auto rec = record(a, b, 77, "1.91");
  // The reference is simulated straight from the fighters, so equal rows also show that the trip
  // through JSON changes nothing that matters to the battle.
  const BattleResult server = BattleSimulator(a, b, 77).simulate();
  // With no entries the comparisons below would pass without checking anything.
  ASSERT_FALSE(server.logs.empty());

  // Changing the viewer swaps the sides but not the number or order of the rows.
  for (const std::string viewer : {"att", "def"}) {
    const CombatLog log = rebuildCombatLog(&rec, viewer);
    // The rows are indexed by the server's entries below, so a difference in length has to stop
    // the test.
    ASSERT_EQ(log.rows.size(), server.logs.size()) << viewer;
    ASSERT_TRUE(log.you && log.opponent);
    EXPECT_EQ(log.you->id, viewer);
    std::size_t i = 0;
    for (const BattleLog& entry : server.logs) {
      const CombatLogRow& row = log.rows[i++];
      EXPECT_EQ(row.isOpponent, entry.fighterId != viewer);
      const Fighter& actor = entry.fighterId == "att" ? a : b;
      bool inLoop = false;
      for (const auto& ability : actor.actions()) inLoop |= ability->name == entry.actionName;
      // An entry whose action name is not among the actor's abilities is shown as a punch;
      // otherwise the row has the ability of that name.
      EXPECT_EQ(row.action->name, inLoop ? entry.actionName : BattleAction::getById("punch")->name)
          << entry.actionName;
    }
  }
  // Same snapshots, same seed: the same rows.
  const CombatLog again = rebuildCombatLog(&rec, "att");
  const CombatLog first = rebuildCombatLog(&rec, "att");
  for (std::size_t i = 0; i < first.rows.size(); ++i)
    EXPECT_EQ(first.rows[i].action, again.rows[i].action);
}

TEST(CombatLog, VersionGateMissingAndBrokenRecords) {
  const Fighter a = fighter("att", Species::owl, {"fireball"});
  const Fighter b = fighter("def", Species::wolf, {"punch"});
  // 1.91 is accepted in the test above, so 1.92 lies just past the gate.
  const auto newer = record(a, b, 1, "1.92");
  EXPECT_TRUE(rebuildCombatLog(&newer, "att").requiresUpdate);
  // A record without a version passes the gate and is replayed.
  const auto plain = record(a, b, 1);
  const CombatLog unversioned = rebuildCombatLog(&plain, "att");
  EXPECT_FALSE(unversioned.requiresUpdate);
  EXPECT_FALSE(unversioned.rows.empty());
  EXPECT_TRUE(rebuildCombatLog(nullptr, "att").rows.empty());
  auto broken = record(a, b, 1, "1.91");
  // The id is a number and the other fields are absent, so this cannot be read as a fighter. The
  // result is an empty log, and not a request to update.
  broken.opponentSnapshot = "{\"id\": 5}";
  const CombatLog none = rebuildCombatLog(&broken, "att");
  EXPECT_TRUE(none.rows.empty());
  EXPECT_FALSE(none.requiresUpdate);
}

TEST(CombatLog, PagesOfThree) {
  struct Case {
    std::size_t rows;
    int pages;
  };
  // Rounded up: 4 rows need 2 pages and 7 need 3, while no rows means no page at all.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 1}, Case{4, 2}, Case{7, 3}})
    EXPECT_EQ(combatLogPageCount(c.rows), c.pages) << c.rows;
}

TEST(BattleReport, PlaceholderScoreAndResultLabels) {
  const Fighter p = placeholderFighter(7, "Stray", "not a species");
  EXPECT_EQ(p.id, "mock");
  EXPECT_EQ(p.name, "Stray");
  EXPECT_EQ(p.level, 7);
  // A species name that is not known falls back to bear; the upper-case "OWL" further down is
  // still recognised.
  EXPECT_EQ(p.species, Species::bear);
  EXPECT_EQ(p.baseStats, (Stats{.health = 100, .attack = 10, .defense = 5, .speed = 10}));
  ASSERT_EQ(p.actions().size(), 2u);
  EXPECT_EQ(p.actions()[0]->id, "punch");
  EXPECT_EQ(p.actions()[1]->id, "kick");
  EXPECT_EQ(p.league, "Elite");
  EXPECT_EQ(placeholderFighter(1, "Owly", "OWL").species, Species::owl);

  struct Score {
    std::int64_t delta;
    const char* text;
  };
  // Zero has no sign, and a loss brings its own minus.
  for (const Score s : {Score{0, "0"}, Score{7, "+7"}, Score{-12, "-12"}, Score{1, "+1"}})
    EXPECT_EQ(scoreChangeText(s.delta).toStdString(), s.text);

  struct Result {
    const char* text;
    bool win;
  };
  // Letter case is ignored but the whole word must match, so "winner" is not a win.
  for (const Result r :
       {Result{"win", true}, Result{"WIN", true}, Result{"Win", true}, Result{"loss", false},
        Result{"draw", false}, Result{"", false}, Result{"winner", false}})
    EXPECT_EQ(isWinResult(r.text), r.win) << r.text;
}

// Times are shown as the server sent them (UTC), whatever the player's zone.
TEST(BattleReport, TimesAreShownInUtcAsSent) {
  // Tokyo is nine hours ahead, so a conversion to local time would show 2:03 AM on Dec 14 instead.
  qputenv("TZ", "Asia/Tokyo");
  // Makes the C library read the changed TZ.
  tzset();
  const auto utc = std::chrono::sys_days(std::chrono::year(2026) / 12 / 13) +
                   std::chrono::hours(17) + std::chrono::minutes(3);
  const auto sent = std::chrono::time_point_cast<std::chrono::microseconds>(utc);
  EXPECT_EQ(serverDateTimeText(sent), QStringLiteral("Dec 13, 2026 5:03 PM"));
  // One minute before midnight UTC, 23:59 on Dec 12. In Tokyo it is already Dec 13, so the date
  // alone would give a local conversion away.
  EXPECT_EQ(ui::formatDate(serverDateTime(sent - std::chrono::hours(17) - std::chrono::minutes(4))),
            QStringLiteral("Dec 12, 2026"));
  // TZ belongs to the whole process, so it is cleared and read again before other tests run.
  qunsetenv("TZ");
  tzset();
}
