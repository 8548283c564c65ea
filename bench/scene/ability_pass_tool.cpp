// A timed tool for a few catalogue abilities: their entries played twice in turn, in "volcano"
// at 1280x720 with a fixed 1/60 s step, each by the fighter who casts it in the catalogue row.
// The first pass warms what the whole row would have warmed before them; the second is measured.
// Per entry of the second pass: frames, frames over 2 ms of thread CPU time, the worst and the
// time over 2 ms.
//
//   GRIVVET_BENCH_ABILITIES=<name>,<name>  the abilities (default: every catalogue ability)
//   GRIVVET_BENCH_FRAMES=<dir>             every third measured frame as a PNG
//   GRIVVET_BENCH_SLOW_MS=<ms>             lists the measured frames over that much CPU time
//
// Under callgrind, count the measured frames only and dump one profile per entry:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*measuredPump*'
// (each entry's change calls CALLGRIND_DUMP_STATS, so callgrind.out.N.K holds entry K's frames;
// with GRIVVET_BENCH_DUMP_FRAMES=1 every measured frame is dumped on its own).

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>

#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "battle_audio.h"
#include "battle_game.h"
#include "canvas/layer_buffers.h"
#include "core/offscreen_host.h"
#include "core/utils/large_blocks.h"
#include "core/wall_timers.h"
#include "log/diagnostic_log.h"
#include "simulation/battle_action.h"
#include "simulation/battle_simulator.h"
#include "simulation/fighter_archetype.h"
#include "support/battle_bench_support.h"
#include "tools/display_font_support.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

// Out of line, so that callgrind can count these calls alone.
[[gnu::noinline]] void measuredPump(OffscreenHost& host, double dt) {
  host.pump(dt);
}

struct Entry {
  QString name;
  bool measured = false;
  int frames = 0, over2 = 0;
  double worst = 0, overBudget = 0, total = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // As the program does: the figures are the program's.
  app::setUpProgramHeap();
  QGuiApplication app(argc, argv);
  LayerBuffers::reserve(app::kLayerReserveBytes);
  DiagnosticLog::instance().setEchoToStderr(false);
  game::testing::useDisplayFont();

  const QStringList only =
      QString::fromUtf8(qgetenv("GRIVVET_BENCH_ABILITIES")).split(u',', Qt::SkipEmptyParts);
  const QString framesDir = QString::fromUtf8(qgetenv("GRIVVET_BENCH_FRAMES"));
  const QByteArray slowEnv = qgetenv("GRIVVET_BENCH_SLOW_MS");
  const double slowMs = slowEnv.isEmpty() ? -1 : slowEnv.toDouble();
  const bool dumpFrames = !qgetenv("GRIVVET_BENCH_DUMP_FRAMES").isEmpty();
  BattleResult result;
  std::vector<Entry> entries;
  for (int pass = 0; pass < 2; ++pass) {
    int index = 0;
    for (const auto& action : BattleAction::allActionsList()) {
      const int at = index++;
      if (!only.isEmpty() && !only.contains(QString::fromStdString(action->name))) continue;
      result.logs.push_back(bench::catalogueEntryLog(*action, at, int(result.logs.size()) + 1));
      entries.push_back({QString::fromStdString(action->name), pass == 1});
    }
  }
  result.winnerId = "left";
  const std::size_t count = result.logs.size();

  RecordingBattleAudio audio;
  FakeWallTimers timers;
  BattleSetup setup;
  setup.audio = &audio;
  setup.p1Fighter = std::make_shared<Fighter>(
      GrivvetConfig::getArchetypeBySpecies(Species::badger)->createFighter());
  setup.p2Fighter = std::make_shared<Fighter>(
      GrivvetConfig::getArchetypeBySpecies(Species::otter)->createFighter());
  setup.p1Fighter->id = "left";
  setup.p2Fighter->id = "right";
  setup.result = std::move(result);
  setup.seed = bench::seedForWorld(QStringLiteral("volcano"));
  setup.skipIntro = true;
  setup.wallTimers = &timers;
  BattleGame game(std::move(setup));
  OffscreenHost host(QSize(1280, 720));
  host.setClient(&game.frameClient());

  const double dt = 1.0 / 60;
  std::size_t lastEntry = 0;
  int tail = 0;
  for (int i = 0; i < 60 * 900; ++i) {
    if (game.logIndex() >= count && tail++ >= 240) break;
    const std::size_t entry = std::size_t(game.logIndex());
    if (entry != lastEntry) {
      // The profile so far belongs to the entry before.
      CALLGRIND_DUMP_STATS_AT(qPrintable(QStringLiteral("entry %1").arg(lastEntry)));
      lastEntry = entry;
    }
    const bool measured = entry > 0 && entries[entry - 1].measured && game.battleStarted();
    const double c0 = bench::threadCpuMs();
    if (measured)
      measuredPump(host, dt);
    else
      host.pump(dt);
    const double cpu = bench::threadCpuMs() - c0;
    if (measured && dumpFrames)
      CALLGRIND_DUMP_STATS_AT(qPrintable(QStringLiteral("frame %1 entry %2").arg(i).arg(entry)));
    timers.advance(std::chrono::microseconds(16667));
    QCoreApplication::processEvents();
    if (!measured) continue;
    Entry& e = entries[entry - 1];
    ++e.frames;
    e.total += cpu;
    e.over2 += cpu > 2 ? 1 : 0;
    e.worst = std::max(e.worst, cpu);
    e.overBudget += std::max(0.0, cpu - 2);
    if (slowMs >= 0 && cpu > slowMs)
      std::fprintf(stdout, "%s frame %d: cpu %.2f ms\n", e.name.toUtf8().constData(), e.frames,
                   cpu);
    if (!framesDir.isEmpty() && e.frames % 3 == 0)
      host.image().save(QStringLiteral("%1/%2_%3.png")
                            .arg(framesDir)
                            .arg(QString(e.name).replace(QRegularExpression(QStringLiteral("\\W")),
                                                         QStringLiteral("_")))
                            .arg(e.frames, 3, 10, QLatin1Char('0')));
  }
  CALLGRIND_DUMP_STATS_AT(qPrintable(QStringLiteral("entry %1").arg(lastEntry)));
  host.setClient(nullptr);

  std::fprintf(stdout, "%-5s %-24s %6s %6s %8s %8s %9s\n", "entry", "ability", "frames", ">2ms",
               "mean", "worst", "over 2ms");
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const Entry& e = entries[k];
    if (!e.measured) continue;
    std::fprintf(stdout, "%-5zu %-24s %6d %6d %8.2f %8.1f %9.1f\n", k + 1,
                 e.name.toUtf8().constData(), e.frames, e.over2,
                 e.frames ? e.total / e.frames : 0.0, e.worst, e.overBudget);
  }
  return 0;
}
