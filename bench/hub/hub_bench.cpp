// Frame cost of the hub screens at 1280x720 on the offscreen host with a fixed 1/60 s step
// (build + layout + paint per frame, median and p99): the dashboard's first frame, a dashboard
// frame while a reward record plays, a match intro frame with both halves animating and the
// confetti, and a 99-turn battle with the HUD, both loop strips and the log banner.
//   grivvet_hub_bench [--shots DIR | --intro-shots DIR | --intro-hashes] [benchmark flags]
// --shots writes frames of each screen to PNG files for looking at; --intro-shots the match intro
// with each background pattern; --intro-hashes prints a hash of every frame the intro rows time,
// to hold two builds to the same pixels. Under callgrind, --toggle-collect='*measuredPump*'
// counts the timed frames only.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QHashFunctions>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "audio/fake_audio_engine.h"
#include "battle_game.h"
#include "core/offscreen_host.h"
#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/services/sprite_preloader.h"
#include "core/state/game_controller.h"
#include "core/state/providers.h"
#include "core/utils/large_blocks.h"
#include "core/utils/logging.h"
#include "core/wall_timers.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/listenable.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/text.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/ability_frame.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "main/kit_wiring.h"
#include "main/skirmora_app.h"
#include "service_battle_audio.h"
#include "services/preferences.h"
#include "services/secure_storage.h"
#include "simulation/battle_simulator.h"
#include "simulation/fighter_archetype.h"
#include "support/app_bench_rig.h"
#include "support/battle_bench_support.h"
#include "support/rich_fighter.h"
#include "ui/screens/fight_road/match_intro_screen.h"
#include "ui/screens/routes.h"
#include "ui/screens/start/start_screen.h"
#include "ui/views/battle/battle_page.h"

namespace {

using namespace grivvet;
using namespace grivvet::app;
using Clock = std::chrono::steady_clock;

constexpr double kStep = 1.0 / 60;

using bench::richFighter;

// The app's services without a server, the kit wired, the sheets loaded, a page stack on the
// offscreen host.
using Rig = bench::AppBenchRig;

[[gnu::noinline]] void measuredPump(Rig& rig) {
  rig.host.pump(Rig::kFrameSeconds);
}

// Wall and thread CPU time of each frame's build, layout and paint. Other processes on the core
// stretch the wall time, and so do the worker threads that decode a preload's images; the CPU
// time of the frame's own thread is what the frame itself costs.
struct Frames {
  std::vector<double> wall, cpu;
  void add(Rig& rig) {
    const double c0 = bench::threadCpuMs();
    const auto t0 = Clock::now();
    measuredPump(rig);
    wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    cpu.push_back(bench::threadCpuMs() - c0);
    rig.timers.advance(std::chrono::microseconds(16667));
    QCoreApplication::processEvents();
  }
};

void report(benchmark::State& state, const Frames& frames) {
  double total = 0;
  for (double f : frames.wall) total += f;
  state.SetIterationTime(total / 1000.0);
  state.counters["frames"] = double(frames.wall.size());
  state.counters["median_ms"] = bench::percentile(frames.wall, 50);
  state.counters["p99_ms"] = bench::percentile(frames.wall, 99);
  state.counters["max_ms"] = *std::max_element(frames.wall.begin(), frames.wall.end());
  state.counters["cpu_median_ms"] = bench::percentile(frames.cpu, 50);
  state.counters["cpu_p99_ms"] = bench::percentile(frames.cpu, 99);
  state.counters["cpu_max_ms"] = *std::max_element(frames.cpu.begin(), frames.cpu.end());
  // A frame's first paint loads what it shows; a hitch is any later frame over one 60 Hz tick.
  if (frames.wall.size() > 1) {
    const auto worst = std::max_element(frames.wall.begin() + 1, frames.wall.end());
    state.counters["after_first_max_ms"] = *worst;
    state.counters["after_first_worst_frame"] = double(worst - frames.wall.begin());
    state.counters["after_first_cpu_max_ms"] =
        *std::max_element(frames.cpu.begin() + 1, frames.cpu.end());
  }
}

RewardAnimationData busyRecord(const Fighter& f) {
  RewardAnimationData r;
  r.goldBefore = f.gold - 140;
  r.goldAfter = f.gold;
  r.levelBefore = f.level - 1;
  r.xpBefore = 20;
  r.levelAfter = f.level;
  r.xpAfter = f.xp;
  r.battleGold = 40;
  r.rewardGold = 100;
  r.battleXp = (f.level - 1) * 100 - 20 + f.xp;
  r.statChanges = {{"attack", 3}, {"health", 5}};
  return r;
}

// What the app's start-up has done before its first dashboard: its asset step and the sprite
// preload it starts beside the start screen.
void startUpPreloads(Rig& rig) {
  QCoro::waitFor(loadRequiredAssets());
  QCoro::waitFor(SpritePreloader::preloadAll(rig.container.read(spritePreloadProvider)));
}

// The work an earlier app left on the shared pool (its dashboard's preload decodes in stages,
// each started once the one before is back on the event loop) ends before the next app starts.
void settleEarlierApp() {
  auto* pool = QThreadPool::globalInstance();
  do {
    pool->waitForDone();
    QCoreApplication::processEvents();
  } while (pool->activeThreadCount() > 0);
}

// How long the start screen shows before the player taps Start: its 5 s intro has played.
constexpr int kStartScreenFrames = 6 * 60;

// A fresh app past its start-up preloads, on the start screen; `started` puts the fighter's
// dashboard in the start screen's place on the next frame, as Start does in the app.
void showStartScreen(Rig& rig, const Fighter& f, ui::ValueNotifier<bool>& started) {
  rig.container.read(gameProvider).addFighter(f);
  rig.show([f, &started](ui::BuildContext&) {
    return ui::ListenableBuilder::make(
        {.listenable = &started, .builder = [f, &started](ui::BuildContext&) -> ui::WidgetPtr {
           if (started.value()) return fighterDashboard(f);
           return StartScreen::make({.onStart = [&started] { started.setValue(true); }});
         }});
  });
  rig.pump(kStartScreenFrames);
}

// The first frame of a dashboard as a player meets it: a fresh app each time that has run its
// start-up preloads and shown the start screen; the timed frame builds, lays out and paints the
// dashboard that Start puts in the start screen's place.
void BM_DashboardFirstFrame(benchmark::State& state) {
  Frames frames;
  for (auto _ : state) {
    settleEarlierApp();
    Rig rig;
    startUpPreloads(rig);
    ui::ValueNotifier<bool> started(false);
    showStartScreen(rig, richFighter(Species::owl, "hub"), started);
    // What the earlier app left running would take the core from this one's frame.
    settleEarlierApp();
    started.setValue(true);
    frames.add(rig);
  }
  report(state, frames);
}
BENCHMARK(BM_DashboardFirstFrame)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

// The frames of a reward record playing, from the one after the dashboard's first (the other
// row's subject), where the dashboard starts the record's clock.
void BM_DashboardRewardFrame(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig;
    startUpPreloads(rig);
    const Fighter f = richFighter(Species::owl, "hub");
    auto& controller = rig.container.read(gameProvider);
    controller.addFighter(f);
    controller.setPendingRewardData(busyRecord(f));
    rig.show([f](ui::BuildContext&) { return fighterDashboard(f); });
    rig.pump(1);
    Frames frames;
    for (int i = 0; i < 6 * 60; ++i) frames.add(rig);
    report(state, frames);
  }
}
BENCHMARK(BM_DashboardRewardFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first seed whose intro shows one pattern on both halves, the dearest pairing with it.
std::uint32_t introSeedShowing(kit::BackgroundPattern pattern) {
  for (std::uint32_t seed = 1;; ++seed) {
    std::mt19937 rng(seed);
    const IntroThemes t = chooseIntroThemes(rng);
    if (t.leftPattern == pattern && t.rightPattern == pattern) return seed;
  }
}

// From 8 s to 12 s: both halves popping in, then FIGHT with the confetti. One row per
// background pattern (the argument), on both halves: they scroll opposite ways.
constexpr int kIntroFramesBefore = 8 * 60, kIntroFramesTimed = 4 * 60;

void showIntroWithPattern(Rig& rig, kit::BackgroundPattern pattern) {
  const std::uint32_t seed = introSeedShowing(pattern);
  const Fighter a = richFighter(Species::owl, "a");
  const Fighter b = richFighter(Species::bear, "b");
  rig.show([a, b, seed](ui::BuildContext&) {
    return matchIntroScreen(
        a, b, [] {}, seed);
  });
}

void BM_MatchIntroFrame(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig;
    // The intro follows the app's start-up, whose asset step keeps the layers' memory resident.
    startUpPreloads(rig);
    showIntroWithPattern(rig, kit::BackgroundPattern(state.range(0)));
    rig.pump(kIntroFramesBefore);
    Frames frames;
    for (int i = 0; i < kIntroFramesTimed; ++i) frames.add(rig);
    report(state, frames);
  }
}
BENCHMARK(BM_MatchIntroFrame)
    ->DenseRange(0, kit::kBackgroundPatternCount - 1)
    ->ArgName("pattern")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

struct Match {
  Species left, right;
  std::int64_t seed;
};
Match timeoutMatch() {
  const Species tanky[] = {Species::pangolin, Species::bear,  Species::beetle, Species::boar,
                           Species::badger,   Species::otter, Species::frog};
  for (Species x : tanky)
    for (Species y : tanky)
      for (std::int64_t seed = 1; seed <= 40; ++seed) {
        Fighter fa = GrivvetConfig::getArchetypeBySpecies(x)->createFighter();
        Fighter fb = GrivvetConfig::getArchetypeBySpecies(y)->createFighter();
        fa.id = "left";
        fb.id = "right";
        const BattleResult r = BattleSimulator(fa, fb, seed).simulate();
        if (r.isTimeout && !r.logs.empty() && r.logs.back().turn >= r.maxTurns) return {x, y, seed};
      }
  throw std::runtime_error("no pairing reaches the turn limit");
}

struct HudBattle {
  explicit HudBattle(Rig& rig, const Match& m) {
    auto a =
        std::make_shared<Fighter>(GrivvetConfig::getArchetypeBySpecies(m.left)->createFighter());
    auto b =
        std::make_shared<Fighter>(GrivvetConfig::getArchetypeBySpecies(m.right)->createFighter());
    a->id = "left";
    b->id = "right";
    game::BattleSetup setup;
    setup.audio = &audio;
    setup.p1Fighter = a;
    setup.p2Fighter = b;
    setup.result = BattleSimulator(*a, *b, m.seed).simulate();
    setup.seed = m.seed;
    setup.skipIntro = true;
    setup.wallTimers = &rig.timers;
    scene = std::make_unique<game::BattleGame>(std::move(setup));
    scene->onVictoryShown = [this] { ended = true; };
    rig.container.read(battleSettingsProvider).setShowBattleLog(true);
    auto* s = scene.get();
    rig.show([s](ui::BuildContext&) {
      return battlePage(
          *s, {.hud = [s](ui::BuildContext&, Game&) { return battleHudFor(*s); },
               .victory = [](ui::BuildContext&, Game&) { return ui::SizedBox::shrink(); }});
    });
  }
  game::RecordingBattleAudio audio;
  std::unique_ptr<game::BattleGame> scene;
  bool ended = false;
};

void BM_HudBattleTo99Turns(benchmark::State& state) {
  const Match m = timeoutMatch();
  for (auto _ : state) {
    // The page goes before the scene it shows.
    auto rig = std::make_unique<Rig>();
    HudBattle battle(*rig, m);
    Frames frames;
    for (int i = 0; i < 60 * 900 && !battle.ended; ++i) frames.add(*rig);
    if (!battle.ended) throw std::runtime_error("the battle did not reach its end");
    report(state, frames);
    rig.reset();
  }
}
BENCHMARK(BM_HudBattleTo99Turns)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The RECRUIT tab of the roster dialog and the first species card on it.
const QPointF kRecruitTab(724, 132);
const QPointF kFirstSpecies(260, 260);

void save(Rig& rig, const QString& dir, const char* name) {
  rig.host.image().save(dir + QLatin1Char('/') + QString::fromLatin1(name) +
                        QStringLiteral(".png"));
}

void writeShots(const QString& dir) {
  QDir().mkpath(dir);
  const Fighter f = richFighter(Species::owl, "hub");
  {
    Rig rig;
    rig.container.read(gameProvider).addFighter(f);
    rig.show([f](ui::BuildContext&) { return fighterDashboard(f); });
    rig.pump(150);
    if (rig.nav().routes().size() > 1) {  // the patch notes of a fresh device
      save(rig, dir, "dashboard_patch_notes");
      rig.nav().pop();
      rig.pump(60);
    }
    save(rig, dir, "dashboard");
    kit::showBounceDialog([](ui::BuildContext&) { return shopScreen(); }, rig.context(),
                          QColor(0, 0, 0, 138));
    rig.pump(90);
    save(rig, dir, "shop");
    rig.nav().pop();
    rig.pump(30);
    ui::showDialog(rig.context(), [](ui::BuildContext&) { return rosterScreen(); },
                   {.barrierColor = QColor(0, 0, 0, 138)});
    rig.pump(60);
    save(rig, dir, "roster");
    rig.host.tap(kRecruitTab);
    rig.pump(60);
    save(rig, dir, "roster_recruit");
    rig.host.tap(kFirstSpecies);
    rig.pump(60);
    save(rig, dir, "species_detail");
    rig.nav().pop();
    rig.pump(30);
    rig.nav().pop();
    rig.pump(30);
    BattleOutcome outcome;
    outcome.playerId = f.id;
    outcome.goldReward = 40;
    outcome.xpReward = 60;
    for (int i = 0; i < 3; ++i) {
      RewardOption o;
      o.id = "o" + std::to_string(i);
      o.title = i == 0 ? "Fireball" : i == 1 ? "120 Gold" : "Iron Skin";
      o.description = "A reward to choose.";
      o.rarity = i == 0 ? RewardRarity::epic : i == 1 ? RewardRarity::common : RewardRarity::rare;
      o.type = i == 0 ? RewardType::action : i == 1 ? RewardType::gold : RewardType::stat;
      if (i == 0) o.action = BattleAction::fireball();
      outcome.itemRewards.push_back(o);
    }
    rig.nav().push(rewardSelectionRoute({.outcome = outcome}));
    rig.pump(60);
    save(rig, dir, "reward_choice");
    rig.host.tap(QPointF(320, 527));
    rig.pump(60);
    save(rig, dir, "reward_confirmation");
  }
  {
    Rig rig;
    auto& controller = rig.container.read(gameProvider);
    controller.addFighter(f);
    controller.setPendingRewardData(busyRecord(f));
    rig.show([f](ui::BuildContext&) { return fighterDashboard(f); });
    rig.pump(45);
    save(rig, dir, "dashboard_reward_popup");
    rig.pump(165);  // the first level-up's "LEVEL UP!" near its largest
    save(rig, dir, "dashboard_level_up");
    rig.pump(240);
    save(rig, dir, "dashboard_reward_later");
  }
  {
    Rig rig;
    const Fighter a = richFighter(Species::owl, "a");
    const Fighter b = richFighter(Species::bear, "b");
    rig.show([a, b](ui::BuildContext&) { return matchIntroScreen(a, b, [] {}); });
    rig.pump(4 * 60);
    save(rig, dir, "intro_running");
    rig.host.tap(QPointF(200, 120));
    rig.pump(30);
    save(rig, dir, "intro_skipped");
  }
  {
    auto rig = std::make_unique<Rig>();
    HudBattle battle(*rig, timeoutMatch());
    rig->pump(15 * 60);
    save(*rig, dir, "battle_hud");
    rig.reset();
  }
}

// The dashboard's first frame as the first-frame row times it.
void writeFirstFrameShot(const QString& dir) {
  QDir().mkpath(dir);
  Rig rig;
  startUpPreloads(rig);
  ui::ValueNotifier<bool> started(false);
  showStartScreen(rig, richFighter(Species::owl, "hub"), started);
  save(rig, dir, "start_screen");
  settleEarlierApp();
  started.setValue(true);
  rig.pump(1);
  save(rig, dir, "dashboard_first_frame");
}

// The intro with each pattern on both halves, a second after FIGHT and once skipped to its end.
void writeIntroShots(const QString& dir) {
  QDir().mkpath(dir);
  const Fighter a = richFighter(Species::owl, "a");
  const Fighter b = richFighter(Species::bear, "b");
  for (int p = 0; p < kit::kBackgroundPatternCount; ++p) {
    const std::uint32_t seed = introSeedShowing(kit::BackgroundPattern(p));
    Rig rig;
    rig.show([a, b, seed](ui::BuildContext&) {
      return matchIntroScreen(
          a, b, [] {}, seed);
    });
    rig.pump(int(10.5 * 60));
    save(rig, dir, qPrintable(QStringLiteral("intro_%1_running").arg(p)));
    rig.host.tap(QPointF(200, 120));
    rig.pump(30);
    save(rig, dir, qPrintable(QStringLiteral("intro_%1_skipped").arg(p)));
  }
}

// The frames the intro rows time, one line per frame: pattern, frame, hash of its pixels.
void printIntroHashes() {
  for (int p = 0; p < kit::kBackgroundPatternCount; ++p) {
    Rig rig;
    startUpPreloads(rig);
    showIntroWithPattern(rig, kit::BackgroundPattern(p));
    rig.pump(kIntroFramesBefore);
    for (int i = 0; i < kIntroFramesTimed; ++i) {
      rig.pump(1);
      const QImage& frame = rig.host.image();
      std::printf(
          "%d %d %016llx\n", p, i,
          static_cast<unsigned long long>(qHashBits(frame.constBits(), frame.sizeInBytes())));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does: the figures are the program's.
  app::setUpProgramHeap();
  QGuiApplication app(argc, argv);
  ui::Fonts::loadPixelFont();
  Debug::setConsoleSink([](const QString&) {});
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--shots") == 0) {
      writeFirstFrameShot(QString::fromLocal8Bit(argv[i + 1]));
      writeShots(QString::fromLocal8Bit(argv[i + 1]));
      return 0;
    } else if (std::strcmp(argv[i], "--intro-shots") == 0) {
      writeIntroShots(QString::fromLocal8Bit(argv[i + 1]));
      return 0;
    }
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--intro-hashes") == 0) {
      printIntroHashes();
      return 0;
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
