// Frame cost of the social screens at 1280x720 on the offscreen host with a fixed 1/60 s step
// (build + layout + paint per frame, median and p99), the server's answers given in process:
// - the leaderboard of 100 rows while the player's row rises from rank 90 to 40;
// - the social hub's BATTLES tab with 50 history rows while a drag scrolls it down and back;
// - a battle report from the fetched record to its first frame with the combat log shown, the
//   log's rebuild of a 99-turn battle included.
//   grivvet_social_bench [benchmark flags]
// Run it on one core (taskset -c 7).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "audio/fake_audio_engine.h"
#include "core/offscreen_host.h"
#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/state/game_controller.h"
#include "core/state/providers.h"
#include "core/utils/large_blocks.h"
#include "core/utils/logging.h"
#include "core/wall_timers.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "main/kit_wiring.h"
#include "protocol/records.h"
#include "protocol/serializer.h"
#include "protocol/transport.h"
#include "services/preferences.h"
#include "services/secure_storage.h"
#include "simulation/battle_simulator.h"
#include "simulation/fighter_archetype.h"
#include "support/app_bench_rig.h"
#include "ui/screens/routes.h"
#include "ui/views/social/battle_details_dialog.h"
#include "ui/views/social/combat_log_panel.h"

namespace {

using namespace grivvet;
using namespace grivvet::app;
using Clock = std::chrono::steady_clock;

constexpr double kStep = 1.0 / 60;

// The server in process: each "<endpoint>.<method>" answers its stored body, any other "null".
struct Answers {
  std::map<std::string, std::string> byRoute;
};

class AnsweringTransport final : public protocol::Transport {
 public:
  explicit AnsweringTransport(std::shared_ptr<Answers> answers) : answers_(std::move(answers)) {}
  QCoro::Task<protocol::HttpAnswer> post(protocol::HttpPost request) override {
    const auto body = nlohmann::ordered_json::parse(request.body.toStdString(), nullptr, false);
    const std::string method =
        body.is_object() && body.contains("method") ? body["method"].get<std::string>() : "";
    const std::string route = request.url.path().mid(1).toStdString() + "." + method;
    const auto it = answers_->byRoute.find(route);
    co_return protocol::HttpAnswer{
        200, QByteArray::fromStdString(it == answers_->byRoute.end() ? "null" : it->second)};
  }

 private:
  std::shared_ptr<Answers> answers_;
};

template <class T>
std::string encoded(const T& value) {
  return protocol::Protocol::dump(protocol::Protocol::encodeValue(value));
}

// The shared rig with its server answered in process.
struct Rig : bench::AppBenchRig {
  Rig() : Rig(std::make_shared<Answers>()) {}
  explicit Rig(std::shared_ptr<Answers> given)
      : AppBenchRig([given] { return std::make_unique<AnsweringTransport>(given); }),
        answers(std::move(given)) {}

  bool has(const QString& key) { return find(nav().context(), ui::Key(key)) != nullptr; }
  static ui::Element* find(ui::Element& e, const ui::Key& key) {
    if (e.widget() && e.widget()->key() == key) return &e;
    ui::Element* found = nullptr;
    e.visitChildren([&](ui::Element& child) {
      if (!found) found = find(child, key);
    });
    return found;
  }
  // Frames until `key` shows (the answers arrive between frames).
  void pumpUntil(const QString& key, int limit = 600) {
    for (int i = 0; i < limit; ++i) {
      if (has(key)) return;
      timedFrame();
    }
    throw std::runtime_error("never shown: " + key.toStdString());
  }

  std::shared_ptr<Answers> answers;
};

// Each iteration's time is the sum of its frames; the counters are over the frames of all
// iterations.
void timeIteration(benchmark::State& state, const std::vector<double>& frames,
                   std::vector<double>& all) {
  double total = 0;
  for (double f : frames) total += f;
  state.SetIterationTime(total / 1000.0);
  all.insert(all.end(), frames.begin(), frames.end());
}

void report(benchmark::State& state, std::vector<double> frames) {
  if (frames.empty()) return;
  std::sort(frames.begin(), frames.end());
  state.counters["frames"] = double(frames.size());
  state.counters["median_ms"] = frames[frames.size() / 2];
  state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
  state.counters["max_ms"] = frames.back();
}

const Species kSpecies[] = {Species::owl,  Species::bear,   Species::wolf,  Species::frog,
                            Species::boar, Species::badger, Species::otter, Species::beetle};

Fighter player(std::int64_t level) {
  Fighter f = GrivvetConfig::getArchetypeBySpecies(Species::owl)->createFighter();
  f = f.copyWith({.level = level, .name = std::string("Hubby")});
  f.id = "me";
  return f;
}

// 100 rows of the Training board; the player's row at rank 40 was at rank 90.
std::vector<protocol::LeaderboardEntry> hundredRows() {
  std::vector<protocol::LeaderboardEntry> rows;
  for (int i = 0; i < 100; ++i) {
    protocol::LeaderboardEntry e;
    e.fighterId = i == 39 ? "me" : "rival" + std::to_string(i);
    e.name = i == 39 ? "Hubby" : "Rival " + std::to_string(i);
    e.league = "Training";
    e.level = 49 - i / 3;
    e.rank = i + 1;
    e.species = static_cast<protocol::Species>(static_cast<int>(kSpecies[i % 8]));
    if (i % 3 == 0) e.countryCode = i % 2 ? "DE" : "JP";
    if (i == 39) {
      e.previousRank = 90;
      e.rankDirection = 50;
    }
    rows.push_back(e);
  }
  return rows;
}

std::vector<double> leaderboardRise() {
  Rig rig;
  rig.answers->byRoute["leaderboard.getLeaderboard"] = encoded(hundredRows());
  rig.container.read(gameProvider).addFighter(player(30));
  rig.show([](ui::BuildContext&) { return leaderboardScreen(); });
  rig.pumpUntil(QStringLiteral("board_row_1"));
  // The jump to the old place, the 350 ms pause and the 900 ms rise.
  std::vector<double> frames;
  for (int i = 0; i < 90; ++i) frames.push_back(rig.timedFrame());
  return frames;
}

void BM_LeaderboardRiseFrame(benchmark::State& state) {
  leaderboardRise();  // the art's first decoding is not the screen's cost
  std::vector<double> all;
  for (auto _ : state) timeIteration(state, leaderboardRise(), all);
  report(state, all);
}
BENCHMARK(BM_LeaderboardRiseFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

std::vector<protocol::MatchHistoryEntry> fiftyBattles() {
  std::vector<protocol::MatchHistoryEntry> rows;
  for (int i = 0; i < 50; ++i) {
    protocol::MatchHistoryEntry e;
    e.opponentName = "Rival " + std::to_string(i);
    e.opponentId = "rival" + std::to_string(i);
    e.opponentSpecies = std::string(nameOf(kSpecies[i % 8]));
    e.opponentLevel = 5 + i % 20;
    e.result = i % 3 ? "win" : "loss";
    e.league = "Training";
    e.scoreDelta = i % 3 ? 7 : -5;
    e.timestamp =
        protocol::DateTime(std::chrono::milliseconds(1'765'000'000'000LL + i * 3'600'000));
    e.goldReward = 20;
    e.battleRecordId = 1000 + i;
    e.opponentCountryCode = "DE";
    rows.push_back(e);
  }
  return rows;
}

std::vector<double> hubScroll() {
  {
    Rig rig;
    rig.answers->byRoute["social.getMatchHistory"] = encoded(fiftyBattles());
    rig.container.read(gameProvider).addFighter(player(12));
    rig.show([](ui::BuildContext&) { return socialHubScreen(); });
    rig.pumpUntil(QStringLiteral("hub_history_0"));
    rig.pump(30);
    // A drag down the list and back, 12 px a frame.
    std::vector<double> frames;
    QPointF at(640, 600);
    rig.host.pointerDown(at);
    for (int dir : {-1, 1})
      for (int i = 0; i < 240; ++i) {
        at.ry() += dir * 12;
        if (at.y() < 280 || at.y() > 640) {
          rig.host.pointerUp(at);
          at.setY(dir < 0 ? 620 : 300);
          rig.host.pointerDown(at);
        }
        rig.host.pointerMove(at);
        frames.push_back(rig.timedFrame());
      }
    rig.host.pointerUp(at);
    return frames;
  }
}

void BM_SocialHubScrollFrame(benchmark::State& state) {
  hubScroll();
  std::vector<double> all;
  for (auto _ : state) timeIteration(state, hubScroll(), all);
  report(state, all);
}
BENCHMARK(BM_SocialHubScrollFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A pairing whose battle runs to the turn limit.
struct LongBattle {
  Fighter left, right;
  std::int64_t seed;
};
LongBattle longBattle() {
  const Species tanky[] = {Species::pangolin, Species::bear,  Species::beetle, Species::boar,
                           Species::badger,   Species::otter, Species::frog};
  for (Species x : tanky)
    for (Species y : tanky)
      for (std::int64_t seed = 1; seed <= 40; ++seed) {
        Fighter a = GrivvetConfig::getArchetypeBySpecies(x)->createFighter();
        Fighter b = GrivvetConfig::getArchetypeBySpecies(y)->createFighter();
        a.id = "me";
        b.id = "rival";
        const BattleResult r = BattleSimulator(a, b, seed).simulate();
        if (r.isTimeout && !r.logs.empty() && r.logs.back().turn >= r.maxTurns) return {a, b, seed};
      }
  throw std::runtime_error("no pairing reaches the turn limit");
}

void BM_BattleReportFirstFrame(benchmark::State& state) {
  const LongBattle battle = longBattle();
  protocol::MatchRecord record;
  record.playerSnapshot = battle.left.toJson().dump();
  record.opponentSnapshot = battle.right.toJson().dump();
  record.seed = battle.seed;
  record.result = "loss";
  record.opponentId = "rival";
  record.opponentName = "Rival";
  record.opponentSpecies = std::string(nameOf(battle.right.species));
  record.opponentLevel = battle.right.level;
  record.simVersion = "1.91";
  protocol::MatchHistoryEntry entry = fiftyBattles()[0];
  entry.opponentId = "rival";
  // One app, as in play: the hub was shown and its art is loaded; each report opens afresh.
  Rig rig;
  rig.answers->byRoute["social.getDetailedMatchRecord"] = encoded(std::optional(record));
  rig.answers->byRoute["social.getFriends"] = "[]";
  rig.container.read(gameProvider).addFighter(battle.left);
  rig.show([](ui::BuildContext&) { return ui::SizedBox::shrink(); });
  rig.pump(2);
  std::vector<double> times;
  bool warm = false;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ui::showDialog(*rig.page, [entry](ui::BuildContext&) {
      return battleDetailsDialog({.entry = entry, .battleRoute = reportBattleRoute});
    });
    // The record arrives between frames; the log's first page then shows.
    int frames = 0;
    for (; frames < 120 && !rig.has(QStringLiteral("combat_log_next")); ++frames) {
      rig.host.pump(kStep);
      QCoreApplication::processEvents();
    }
    const auto t1 = Clock::now();
    state.counters["frames_to_log"] = frames;
    if (!rig.has(QStringLiteral("combat_log_next")))
      throw std::runtime_error("the combat log never showed");
    const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    state.SetIterationTime(ms / 1000.0);
    // The first report decodes the art that every later one finds loaded.
    if (warm) times.push_back(ms);
    warm = true;
    rig.nav().pop();
    rig.pump(30);
  }
  report(state, times);
}
BENCHMARK(BM_BattleReportFirstFrame)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The rebuild alone: the 99-turn simulation on the record's snapshots and the log's rows.
void BM_CombatLogRebuild(benchmark::State& state) {
  const LongBattle battle = longBattle();
  protocol::MatchRecord record;
  record.playerSnapshot = battle.left.toJson().dump();
  record.opponentSnapshot = battle.right.toJson().dump();
  record.seed = battle.seed;
  record.simVersion = "1.91";
  for (auto _ : state) benchmark::DoNotOptimize(rebuildCombatLog(&record, "me"));
}
BENCHMARK(BM_CombatLogRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // As the program does: the figures are the program's.
  grivvet::app::setUpProgramHeap();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  Debug::setConsoleSink([](const QString&) {});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
