// A battle that reaches the 99-turn limit, played offscreen at 1280x720 with a fixed 1/60 s
// step, in a world without a shader, with the quiet forms of the later effect families.
// Reports update+render time per frame (median, 99th percentile and worst, over all frames and
// over the frames from the battle's first shown frame on) and peak memory; the every-ability row
// also prints, to stderr, what the registry's caches and reserves held at its most resident frame.
//   grivvet_scene_bench [--frame-hashes] [benchmark flags]
// --frame-hashes also prints a hash of every frame the rows draw (see support/frame_hashes.h).

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <vector>

#include "battle_game.h"
#include "battle_preloader.h"
#include "canvas/cache_registry.h"
#include "canvas/layer_buffers.h"
#include "components/fighter_component.h"
#include "components/shader_sprite.h"
#include "core/offscreen_host.h"
#include "core/utils/large_blocks.h"
#include "core/wall_timers.h"
#include "engine/image_cache.h"
#include "engine/visual_random.h"
#include "fx/character/anime_focus_lines.h"
#include "fx/character/cinematic_random.h"
#include "fx/character/combo_fx_map.h"
#include "fx/character/cutin_sequence.h"
#include "fx/timeline/fx_timeline_store.h"
#include "log/diagnostic_log.h"
#include "simulation/battle_action.h"
#include "simulation/battle_simulator.h"
#include "simulation/fighter_archetype.h"
#include "support/battle_bench_support.h"
#include "support/frame_hashes.h"
#include "tools/display_font_support.h"

namespace {

using namespace grivvet;
using namespace grivvet::game;
using grivvet::bench::percentile;
using grivvet::bench::seedForWorld;
using grivvet::bench::standingBattle;
using grivvet::bench::threadCpuMs;

struct Match {
  Species left;
  Species right;
  std::int64_t seed;
};

// The first pairing (in a fixed search order) whose battle runs to the turn limit.
Match timeoutMatch() {
  const Species tanky[] = {Species::pangolin, Species::bear,  Species::beetle, Species::boar,
                           Species::badger,   Species::otter, Species::frog};
  for (Species a : tanky)
    for (Species b : tanky)
      for (std::int64_t seed = 1; seed <= 40; ++seed) {
        Fighter fa = GrivvetConfig::getArchetypeBySpecies(a)->createFighter();
        Fighter fb = GrivvetConfig::getArchetypeBySpecies(b)->createFighter();
        fa.id = "left";
        fb.id = "right";
        const BattleResult r = BattleSimulator(fa, fb, seed).simulate();
        if (r.isTimeout && !r.logs.empty() && r.logs.back().turn >= r.maxTurns) return {a, b, seed};
      }
  throw std::runtime_error("no pairing reaches the turn limit");
}

// Page faults of this thread so far. A slow frame with thousands is memory work (fresh pages for
// new buffers); one with a handful lost its time elsewhere.
long threadPageFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt + u.ru_majflt;
}

long peakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Resident bytes now (statm's second field, in pages).
std::size_t residentBytes() {
  long size = 0, pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &pages) != 2) pages = 0;
    std::fclose(f);
  }
  return std::size_t(pages) * std::size_t(sysconf(_SC_PAGESIZE));
}

// What the process held at its most resident frame: the registry's caches and reserves, the
// heap the allocator hands out, and the entry playing. Read after each frame, outside its time.
struct MemoryPeak {
  std::size_t resident = 0;
  std::size_t heapInUse = 0;
  std::size_t frame = 0;
  std::size_t entry = 0;
  std::vector<CacheRegistry::Row> rows;

  void sample(std::size_t atFrame, std::size_t atEntry) {
    const std::size_t now = residentBytes();
    // Reading every cache's bytes walks them: only when the peak has grown by a megabyte.
    if (now < resident + (std::size_t(1) << 20)) return;
    resident = now;
    const struct mallinfo2 m = mallinfo2();
    heapInUse = m.uordblks + m.hblkhd;
    frame = atFrame;
    entry = atEntry;
    rows = CacheRegistry::rows();
  }
  void print(const std::vector<QString>& entryNames) const {
    const auto mb = [](std::size_t bytes) { return double(bytes) / (1 << 20); };
    const QString name =
        entry > 0 && entry <= entryNames.size() ? entryNames[entry - 1] : QStringLiteral("-");
    std::fprintf(stderr,
                 "most resident at frame %zu (entry %zu, %s): %.1f MB, heap in use %.1f MB\n",
                 frame, entry, name.toUtf8().constData(), mb(resident), mb(heapInUse));
    for (const CacheRegistry::Row& row : rows)
      std::fprintf(stderr, "  %-30s %7.1f MB%s\n", row.name.c_str(), mb(row.bytes),
                   row.kind == CacheRegistry::Kind::reserve ? " (reserve)" : "");
  }
};

struct Played {
  std::vector<double> frames;     // update+render per frame, ms of wall time
  std::vector<double> cpuFrames;  // the same in ms of thread CPU time
  std::vector<long> faults;       // page faults in each frame
  std::size_t entries = 0;
  std::size_t played = 0;
  std::size_t firstShown = 0;        // index of the battle's first shown frame (after its preload)
  std::vector<std::size_t> entryAt;  // the log entry playing at each frame
  std::vector<QString> entryNames;   // the action of each log entry
  std::vector<double> startedAt;     // CLOCK_MONOTONIC seconds at each frame's start
  std::map<std::size_t, QString> slowNotes;  // diagnostic lines of slow frames
  bool ended = false;
  int zoomedFrames = 0;
  QString world;
  MemoryPeak memoryPeak;
};

// Plays a decided battle at most `maxFrames` frames or to its end; with `tailFrames` set, also
// stops that many frames after its last entry was taken. `row` names the frames' hashes.
Played playResult(const std::string& row, std::shared_ptr<Fighter> a, std::shared_ptr<Fighter> b,
                  BattleResult result, std::int64_t sceneSeed, int maxFrames,
                  std::optional<int> tailFrames = {}) {
  RecordingBattleAudio audio;
  FakeWallTimers timers;
  BattleSetup setup;
  setup.audio = &audio;
  setup.p1Fighter = std::move(a);
  setup.p2Fighter = std::move(b);
  setup.result = std::move(result);
  setup.seed = sceneSeed;
  setup.skipIntro = true;
  setup.wallTimers = &timers;
  Played out;
  out.entries = setup.result->logs.size();
  for (const BattleLog& log : setup.result->logs)
    out.entryNames.push_back(QString::fromStdString(log.actionName.str()));
  BattleGame game(std::move(setup));
  OffscreenHost host(QSize(1280, 720));
  host.setClient(&game.frameClient());
  game.onVictoryShown = [&] { out.ended = true; };
  out.frames.reserve(std::size_t(maxFrames));
  const double dt = 1.0 / 60;
  bool shown = false;
  int tail = 0;
  // GRIVVET_BENCH_FRAMES=<dir>: every sixth shown frame as a PNG named by frame and entry, to look
  // at what a row drew.
  const QString framesDir = QString::fromUtf8(qgetenv("GRIVVET_BENCH_FRAMES"));
  for (int i = 0; i < maxFrames && !out.ended; ++i) {
    if (tailFrames && game.logIndex() >= out.entries && tail++ >= *tailFrames) break;
    const qint64 wallMs = QDateTime::currentMSecsSinceEpoch();
    const long f0 = threadPageFaults();
    const double c0 = threadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    host.pump(dt);
    const auto t1 = std::chrono::steady_clock::now();
    out.cpuFrames.push_back(threadCpuMs() - c0);
    out.faults.push_back(threadPageFaults() - f0);
    bench::hashFrame(row, host.image());
    timers.advance(std::chrono::microseconds(16667));
    // Between frames the app's event loop runs the asynchronous loads (effect timelines).
    QCoreApplication::processEvents();
    out.frames.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    out.startedAt.push_back(std::chrono::duration<double>(t0.time_since_epoch()).count());
    out.entryAt.push_back(std::size_t(game.logIndex()));
    out.memoryPeak.sample(out.frames.size() - 1, out.entryAt.back());
    if (shown && !framesDir.isEmpty() && i % 6 == 0) {
      const std::size_t entry = out.entryAt.back();
      const QString name = entry > 0 && entry <= out.entryNames.size() ? out.entryNames[entry - 1]
                                                                       : QStringLiteral("none");
      host.image().save(QStringLiteral("%1/%2_%3.png")
                            .arg(framesDir)
                            .arg(i, 5, 10, QLatin1Char('0'))
                            .arg(QString(name).replace(QRegularExpression(QStringLiteral("\\W")),
                                                       QStringLiteral("_"))));
    }
    if (shown && (out.frames.back() > 1000.0 / 60 || out.cpuFrames.back() > 8)) {
      // What the scene logged during a slow frame: the work to move into the preload.
      QStringList lines;
      for (const LogEntry& e : DiagnosticLog::instance().entries())
        if (e.timeMs >= wallMs) lines << e.message.left(120);
      out.slowNotes[out.frames.size() - 1] = lines.join(QStringLiteral(" | "));
    }
    // The frames after the battle's first shown frame are the ones a player feels.
    if (!shown && game.battleStarted()) {
      shown = true;
      out.firstShown = out.frames.size();
    }
    if (game.stageZoom() != 1.0) ++out.zoomedFrames;
  }
  host.setClient(nullptr);
  out.played = game.logIndex();
  out.world = game.world();
  return out;
}

// Plays the battle that reaches the turn limit, at most `maxFrames` frames or to its end.
// `world`: the scene's world, or empty for the world the battle's own seed picks.
Played play(const std::string& row, const Match& m, const QString& world, int maxFrames) {
  auto a = std::make_shared<Fighter>(GrivvetConfig::getArchetypeBySpecies(m.left)->createFighter());
  auto b =
      std::make_shared<Fighter>(GrivvetConfig::getArchetypeBySpecies(m.right)->createFighter());
  a->id = "left";
  b->id = "right";
  BattleResult result = BattleSimulator(*a, *b, m.seed).simulate();
  if (!result.isTimeout)
    throw std::runtime_error("the chosen battle does not reach the turn limit");
  return playResult(row, a, b, std::move(result), world.isEmpty() ? m.seed : seedForWorld(world),
                    maxFrames);
}

// One entry per catalogue ability, in catalogue order, the fighters taking turns: every route
// of the playback in one run. With GRIVVET_BENCH_ABILITIES=<name>,<name>… only those (to profile
// a few under perf or callgrind).
BattleResult everyAbilityResult() {
  const QStringList only =
      QString::fromUtf8(qgetenv("GRIVVET_BENCH_ABILITIES")).split(u',', Qt::SkipEmptyParts);
  BattleResult result;
  int turn = 0;
  for (const auto& action : BattleAction::allActionsList()) {
    if (!only.isEmpty() && !only.contains(QString::fromStdString(action->name))) continue;
    result.logs.push_back(bench::catalogueEntryLog(*action, turn, turn + 1));
    ++turn;
  }
  result.winnerId = "left";
  return result;
}

// With GRIVVET_BENCH_SLOW_MS=<ms> set, every shown frame over that much thread CPU time, with the
// entry that was playing and its start on the monotonic clock (for `perf record -k
// CLOCK_MONOTONIC` and `perf report --time`): which first uses still hitch.
void listSlowFrames(const Played& p) {
  const QByteArray limit = qgetenv("GRIVVET_BENCH_SLOW_MS");
  if (limit.isEmpty()) return;
  const double over = limit.toDouble();
  for (std::size_t i = p.firstShown; i < p.cpuFrames.size(); ++i) {
    if (p.cpuFrames[i] <= over) continue;
    // The entry index counts those taken: the one playing is the last taken.
    const std::size_t entry = p.entryAt[i];
    const QString name =
        entry > 0 && entry <= p.entryNames.size() ? p.entryNames[entry - 1] : QStringLiteral("-");
    const double at = i < p.startedAt.size() ? p.startedAt[i] : 0;
    std::fprintf(stderr,
                 "over %.1f ms: frame %zu entry %zu (%s) cpu %.1f ms wall %.1f ms %ld page faults "
                 "at %.6f\n",
                 over, i, entry, name.toUtf8().constData(), p.cpuFrames[i], p.frames[i],
                 i < p.faults.size() ? p.faults[i] : 0L, at);
  }
}

// Per entry of the shown frames, in thread CPU time: how many frames went over 2 ms (the p99
// budget) and over 16.7 ms (a hitch), the worst and the time spent over budget; the entries with
// any frame over 2 ms, heaviest first. A frame counts for the entry last taken, so an effect that
// outlives its entry is charged to the next.
void listEntryCosts(const Played& p) {
  struct Cost {
    int frames = 0;
    int over2 = 0;
    int over16 = 0;
    double worst = 0;
    double worstWall = 0;
    double overBudget = 0;
  };
  std::vector<Cost> costs(p.entryNames.size() + 1);
  for (std::size_t i = p.firstShown; i < p.cpuFrames.size(); ++i) {
    Cost& c = costs[std::min(p.entryAt[i], p.entryNames.size())];
    const double cpu = p.cpuFrames[i];
    ++c.frames;
    c.over2 += cpu > 2 ? 1 : 0;
    c.over16 += cpu > 1000.0 / 60 ? 1 : 0;
    c.worst = std::max(c.worst, cpu);
    c.worstWall = std::max(c.worstWall, p.frames[i]);
    c.overBudget += std::max(0.0, cpu - 2);
  }
  std::vector<std::size_t> order;
  for (std::size_t e = 0; e < costs.size(); ++e)
    if (costs[e].over2 > 0) order.push_back(e);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return costs[a].overBudget > costs[b].overBudget;
  });
  std::fprintf(stderr, "%-5s %-24s %6s %6s %6s %8s %8s %9s\n", "entry", "ability", "frames", ">2ms",
               ">16.7", "worst", "wall", "over 2ms");
  for (std::size_t e : order) {
    const Cost& c = costs[e];
    const QString name = e > 0 ? p.entryNames[e - 1] : QStringLiteral("-");
    std::fprintf(stderr, "%-5zu %-24s %6d %6d %6d %8.1f %8.1f %9.1f\n", e,
                 name.toUtf8().constData(), c.frames, c.over2, c.over16, c.worst, c.worstWall,
                 c.overBudget);
  }
}

void report(benchmark::State& state, const Played& p) {
  std::vector<double> sorted = p.frames;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  const double p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
  state.counters["cpu_median_ms"] = percentile(p.cpuFrames, 50);
  state.counters["cpu_p99_ms"] = percentile(p.cpuFrames, 99);
  double total = 0;
  for (double f : p.frames) total += f;
  state.SetIterationTime(total / 1000.0);
  state.counters["frames"] = double(p.frames.size());
  state.counters["entries"] = double(p.entries);
  state.counters["median_ms"] = median;
  state.counters["p99_ms"] = p99;
  state.counters["max_ms"] = sorted.back();
  // The frames a player feels: from the battle's first shown frame on, after the preload.
  const std::vector<double> after(p.frames.begin() + std::ptrdiff_t(p.firstShown), p.frames.end());
  if (!after.empty()) {
    state.counters["shown_p99_ms"] = percentile(after, 99);
    state.counters["shown_max_ms"] = *std::max_element(after.begin(), after.end());
    state.counters["shown_over_16_7"] =
        double(std::count_if(after.begin(), after.end(), [](double f) { return f > 1000.0 / 60; }));
    // The same in thread CPU time: on a machine shared with other work, wall time also counts
    // the time the scheduler gave to others.
    const std::vector<double> cpuAfter(p.cpuFrames.begin() + std::ptrdiff_t(p.firstShown),
                                       p.cpuFrames.end());
    state.counters["shown_cpu_max_ms"] = *std::max_element(cpuAfter.begin(), cpuAfter.end());
    state.counters["shown_cpu_over_16_7"] = double(
        std::count_if(cpuAfter.begin(), cpuAfter.end(), [](double f) { return f > 1000.0 / 60; }));
    // The slowest frames by CPU time, to find the work that belongs in the preload.
    std::vector<std::size_t> order(after.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const std::size_t n = std::min<std::size_t>(8, order.size());
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(n), order.end(),
                      [&](std::size_t a, std::size_t b) { return cpuAfter[a] > cpuAfter[b]; });
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t frame = p.firstShown + order[k];
      const auto note = p.slowNotes.find(frame);
      const long faults = frame < p.faults.size() ? p.faults[frame] : 0;
      std::fprintf(stderr,
                   "slow frame %zu (entry %zu): cpu %.1f ms (%ld page faults), wall %.1f ms %s\n",
                   frame, p.entryAt[frame], cpuAfter[order[k]], faults, after[order[k]],
                   note == p.slowNotes.end() ? "" : note->second.toUtf8().constData());
    }
  }
  listSlowFrames(p);
  // Fresh pages in shown frames: steadier than their times on a shared machine.
  if (p.faults.size() > p.firstShown)
    state.counters["shown_page_faults"] = double(
        std::accumulate(p.faults.begin() + std::ptrdiff_t(p.firstShown), p.faults.end(), 0L));
  state.counters["zoomed_frames"] = p.zoomedFrames;
  state.counters["peak_rss_MB"] = double(peakRssKb()) / 1024.0;
  state.SetLabel(p.world.toStdString());
}

// The worlds of the rows below, by state.range(0).
QString worldOf(std::int64_t row) {
  switch (row) {
    case 1:
      return QStringLiteral("crystal_cavern");
    case 2:
      return QStringLiteral("ghost_ship");
    default:
      return QStringLiteral("volcano");
  }
}

// state.range(0): 0 plays in "volcano", a world without a shader, 1 in the shader world
// "crystal_cavern" (drawn through OpenGL where a context can be made, e.g. under Xvfb), 2 in
// "ghost_ship", whose layers sway (turn) and which has rain.
void BM_BattleTo99Turns(benchmark::State& state) {
  const Match m = timeoutMatch();
  const bool shaderWorld = state.range(0) == 1;
  for (auto _ : state) {
    const Played p =
        play("to99/" + std::to_string(state.range(0)), m, worldOf(state.range(0)), 60 * 900);
    if (!p.ended || p.played != p.entries)
      throw std::runtime_error("the battle did not play to its end");
    report(state, p);
    state.counters["gl_shader"] = shaderWorld && ShaderSprite::shadersAvailable() ? 1 : 0;
    std::printf("match: %d vs %d seed %lld\n", int(m.left), int(m.right),
                static_cast<long long>(m.seed));
  }
}
BENCHMARK(BM_BattleTo99Turns)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Every catalogue ability's entry in turn, in "volcano", through the router and the quiet forms
// of the later effect families; stops 4 s after the last entry was taken.
void BM_EveryCatalogueAbility(benchmark::State& state) {
  for (auto _ : state) {
    auto a = std::make_shared<Fighter>(
        GrivvetConfig::getArchetypeBySpecies(Species::badger)->createFighter());
    auto b = std::make_shared<Fighter>(
        GrivvetConfig::getArchetypeBySpecies(Species::otter)->createFighter());
    a->id = "left";
    b->id = "right";
    const Played p = playResult("everyAbility", a, b, everyAbilityResult(),
                                seedForWorld(QStringLiteral("volcano")), 60 * 900, 240);
    if (p.played != p.entries) throw std::runtime_error("not every entry was taken");
    report(state, p);
    listEntryCosts(p);
    p.memoryPeak.print(p.entryNames);
  }
}
BENCHMARK(BM_EveryCatalogueAbility)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The first 20 s of the same battle: short enough to count instructions under callgrind
// (valgrind --tool=callgrind --toggle-collect='grivvet::OffscreenHost::pump*').
void BM_BattleFirst1200Frames(benchmark::State& state) {
  const Match m = timeoutMatch();
  for (auto _ : state) {
    const Played p =
        play("first1200/" + std::to_string(state.range(0)), m, worldOf(state.range(0)), 1200);
    if (p.frames.size() != 1200) throw std::runtime_error("the battle ended within 1200 frames");
    report(state, p);
    state.counters["gl_shader"] = state.range(0) == 1 && ShaderSprite::shadersAvailable() ? 1 : 0;
  }
}
// Arg 1, the shader world, is the row to run under xvfb-run with Mesa's software OpenGL.
BENCHMARK(BM_BattleFirst1200Frames)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The ascension intro and then a full cut-in chain of the badger (cards, aftermath, beam strike
// with its component tracks, streaks, focus lines with the target cut out) on a standing battle
// in "volcano" at 1280x720 with a fixed 1/60 s step. Reports update+render per frame over the
// frames from the intro's start to 0.5 s after the chain's end.
void BM_ComboCinematics(benchmark::State& state) {
  for (auto _ : state) {
    // The same streaks, focus lines and particles on every run, so runs compare.
    seedCinematicRandom(25);
    RecordingBattleAudio audio;
    // The cinematics' wall clock. The scene's own is never advanced: with no log left it would
    // end the battle (a K.O.) once its end-of-log wait ran out, while a combo plays mid-battle.
    FakeWallTimers timers;
    FakeWallTimers sceneTimers;
    BattleSetup setup = standingBattle(Species::badger, Species::otter, QStringLiteral("volcano"),
                                       audio, sceneTimers);
    setup.p1Fighter->id = "left";
    setup.p2Fighter->id = "right";
    // The chain's combination sits in the badger's loop, so the battle's preload and warm-up
    // take it in as they would in a real battle.
    const auto combination = fx::cutInRigCombination(Species::badger);
    setup.p1Fighter->slots.push_back(
        EntrySlot{SlotType::loop, std::int64_t(setup.p1Fighter->slots.size()), {}, combination});
    setup.result = BattleResult{};
    BattleGame game(std::move(setup));
    OffscreenHost host(QSize(1280, 720));
    host.setClient(&game.frameClient());
    const double dt = 1.0 / 60;
    auto pump = [&] {
      host.pump(dt);
      timers.advance(std::chrono::microseconds(16667));
      QCoreApplication::processEvents();
    };
    // Stand until the fighters, the timelines and the first warm-up frames are in.
    for (int i = 0; i < 60 * 30; ++i) {
      pump();
      if (i > 120 && game.p1View() && game.p2View() &&
          fx::FxTimelineStore::of("cutin_badger_timeline"))
        break;
    }
    FighterComponent* a = game.p1View();
    FighterComponent* b = game.p2View();
    if (!a || !b || !fx::FxTimelineStore::of("cutin_badger_timeline"))
      throw std::runtime_error("the scene did not stand with its timelines");

    Played p;
    p.world = game.world();
    ComboContext context{game,    a,      a->position().value(), a->width(), a->priority(),
                         nullptr, &timers};
    std::optional<QCoro::Task<>> intro = (*findComboFxTemplate("combo_ascension"))(context);
    std::optional<QCoro::Task<bool>> chain;
    int chainFrom = -1;
    int tail = -1;
    // GRIVVET_SLOW_FRAME_MS=<ms>: print each frame slower than that (thread CPU or wall), with
    // its phase and its CLOCK_MONOTONIC span, to pick its samples out of `perf record -k
    // CLOCK_MONOTONIC` (perf report --time START,END).
    const QByteArray slowEnv = qgetenv("GRIVVET_SLOW_FRAME_MS");
    const double slowMs = slowEnv.isEmpty() ? -1 : slowEnv.toDouble();
    // GRIVVET_BENCH_FRAMES=<dir>: every sixth frame as a PNG, to look at what the row drew.
    const QString framesDir = QString::fromUtf8(qgetenv("GRIVVET_BENCH_FRAMES"));
    auto monotonicSeconds = [] {
      timespec t{};
      clock_gettime(CLOCK_MONOTONIC, &t);
      return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    for (int i = 0; i < 60 * 60 && tail != 0; ++i) {
      if (!chain && intro->isReady()) {
        chainFrom = i;
        chain =
            fx::playCutInSequence(a, combination, b, game, true, {}, QStringLiteral("badger"), 180);
        FocusLinesOptions options;
        options.occluders = [b] { return std::vector<PositionComponent*>{b}; };
        game.add(std::make_unique<AnimeFocusLines>(
            QColor::fromRgba(0xFFFFF1B0u), QColor::fromRgba(0xFFD62F1Eu),
            b->position().value() - QPointF(0, 0.5 * b->height()), a, 3.0, 3.0, options));
      }
      if (chain && chain->isReady() && tail < 0) tail = 30;
      if (tail > 0) --tail;
      const double m0 = monotonicSeconds();
      const double c0 = threadCpuMs();
      const auto t0 = std::chrono::steady_clock::now();
      host.pump(dt);
      const auto t1 = std::chrono::steady_clock::now();
      p.cpuFrames.push_back(threadCpuMs() - c0);
      p.frames.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      p.entryAt.push_back(0);
      bench::hashFrame("combo", host.image());
      if (!framesDir.isEmpty() && i % 6 == 0)
        host.image().save(
            QStringLiteral("%1/combo_%2.png").arg(framesDir).arg(i, 4, 10, QLatin1Char('0')));
      if (slowMs >= 0 && (p.cpuFrames.back() > slowMs || p.frames.back() > slowMs)) {
        const char* phase = !chain ? "intro" : tail < 0 ? "chain" : "tail";
        const int since = !chain ? i : i - chainFrom;
        std::fprintf(stderr, "frame %d %s+%d: cpu %.1f ms, wall %.1f ms, monotonic %.6f,%.6f\n", i,
                     phase, since, p.cpuFrames.back(), p.frames.back(), m0, monotonicSeconds());
      }
      timers.advance(std::chrono::microseconds(16667));
      QCoreApplication::processEvents();
    }
    host.setClient(nullptr);
    if (tail != 0) throw std::runtime_error("the intro and the cut-in chain did not end");
    report(state, p);
    state.counters["chain_from_frame"] = chainFrom;
  }
}
BENCHMARK(BM_ComboCinematics)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// preloadFighter of a fighter with eight abilities in its loop: cold (first in the process) and
// warm (the same fighter again), in ms of wall time.
void BM_PreloadFighter(benchmark::State& state) {
  RecordingBattleAudio audio;
  PreloadSfx sfx = [&audio](QStringList names) { return audio.preloadSfxFailures(names); };
  auto fighter = std::make_shared<Fighter>(
      GrivvetConfig::getArchetypeBySpecies(Species::badger)->createFighter());
  fighter->id = "eight";
  fighter->slots.clear();
  for (const auto& action : BattleAction::allActionsList()) {
    if (action->asCombined() || fighter->slots.size() == 8) continue;
    fighter->slots.push_back(
        EntrySlot{SlotType::loop, std::int64_t(fighter->slots.size()), {}, action});
  }
  auto timed = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    auto task = BattlePreloader::preloadFighter(fighter, sfx);
    while (!task.isReady()) QCoreApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  for (auto _ : state) {
    BattlePreloader::reset();
    const double cold = timed();
    const double warm = timed();
    state.SetIterationTime((cold + warm) / 1000.0);
    state.counters["cold_ms"] = cold;
    state.counters["warm_ms"] = warm;
    state.counters["abilities"] = double(fighter->slots.size());
  }
}
BENCHMARK(BM_PreloadFighter)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::takeFrameHashesFlag(argc, argv);
  // As the program does: the figures are the program's.
  app::setUpProgramHeap();
  QGuiApplication app(argc, argv);
  LayerBuffers::reserve(app::kLayerReserveBytes);
  DiagnosticLog::instance().setEchoToStderr(false);
  game::testing::useDisplayFont();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
