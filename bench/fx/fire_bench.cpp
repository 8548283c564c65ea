// Fire effect benchmarks, on a bare offscreen game at 1280x720 advanced with a fixed 1/60 s step;
// each reports the median and 99th percentile of update+render per frame, in wall-clock time and
// in this thread's CPU time ("cpu_"). Run them on one core (taskset -c N).
//   BM_FireBreath ("fire breath" row): a flame beam across the stage from a fighter-sized host,
//     with edge masks baked from a synthetic floor-fire sheet, and a fire aura on both fighters.
//   BM_FireBreathTopSpeed ("fire breath, top speed" row): the same at the top speed-up, two
//     update sub-steps a drawn frame and a heavy-phase budget of 2.
//   BM_LavaPool ("lava pool" row): a poured lava pool under one fighter with its fronts, past its
//     pour, pulsed every second.
//   BM_MagmaUrn ("magma urn" row): urns thrown one after another at a fighter, each forming,
//     flying, breaking into shards of the generated art and pouring a lava pool with its front.
//   BM_FireballVolley ("fireball volley" row): seeded fireballs flown across the stage one after
//     another, each bursting on arrival while a detonation blasts at the target between them, so
//     that flights, blast fronts and blasts burning out overlap as in a volley.
//   BM_LeaningAura ("leaning aura" row): poison-style leaning auras on two swaying fighters, each
//     lit again as soon as it has gone out, so that builds while the flames catch and go out come
//     between fully caught ones.
// --frame-hashes also prints a hash of every frame the rows time.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "core/offscreen_host.h"
#include "core/utils/large_blocks.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/sprite_component.h"
#include "fx/fire/fire_aura_glow.h"
#include "fx/fire/lava_pool.h"
#include "fx/fire/magma_urn_fx.h"
#include "fx/fire/procedural_fireball.h"
#include "fx/fire/procedural_flame_beam.h"
#include "fx/fx_host.h"
#include "support/frame_hashes.h"
#include "support/frame_times.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

double threadMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// A floor-fire sheet of 8 x 5 cells whose frames are flame-like blobs, so the bake finds masks.
QImage syntheticFloorFireSheet() {
  QImage sheet(4240, 1600, QImage::Format_RGBA8888_Premultiplied);
  sheet.fill(Qt::transparent);
  QPainter p(&sheet);
  p.setPen(Qt::NoPen);
  for (int f = 8; f < 28; ++f) {
    const QPointF cell((f % 8) * 530.0, (f / 8) * 320.0);
    p.setBrush(QColor(0xEE, 0x76, 0x22));
    p.drawEllipse(cell + QPointF(265, 240), 180 + 10 * (f % 3), 70);
    p.setBrush(QColor(0xFA, 0xE3, 0x8A));
    p.drawEllipse(cell + QPointF(265 + 8 * (f % 5), 170), 60, 120);
  }
  return sheet;
}

using Body = SpriteAnimationGroupComponent<int>;

Body* standing(Game& game, QPointF feet, bool mirrored, bool aura = true) {
  auto* holder = game.addNew<PositionComponent>(feet, QSizeF(260, 260));
  holder->setAnchor(Anchor(0.5, 1.0));
  std::map<int, SpriteAnimation> anims;
  anims.emplace(
      0, SpriteAnimation::uniform(
             {Sprite(ImageCache::shared().loadNow("characters/bear/sprite.png"))}, 0.1, Loop::Yes));
  auto* body = holder->addNew<Body>(std::move(anims), 0);
  body->setSize(QSizeF(260, 260));
  if (mirrored) body->setScale(QPointF(-1, 1));
  if (aura) holder->addNew<FireAuraGlow>(body, 1e6);
  return body;
}

// A bare game that plays at a speed-up as the battle scene does: equal sub-steps of 1/60 s and
// the matching heavy-phase budget.
class SpedGame : public Game, public fx::FxHost {
 public:
  explicit SpedGame(double speed = 1) : speed_(speed) {}
  void update(double dt) override {
    const int n = std::max(1, int(std::lround(dt * speed_ * 60)));
    for (int i = 0; i < n; ++i) advanceTree(dt * speed_ / n);
  }
  PositionComponent* p1() const override { return nullptr; }
  PositionComponent* p2() const override { return nullptr; }
  fx::FxAudio* audio() const override { return nullptr; }
  bool sandbox() const override { return false; }
  NotifyingVector& stageOffset() override { return offset_; }
  double stageZoom() const override { return 1; }
  void setStageZoom(double) override {}
  double timeScale() const override { return Game::timeScale(); }
  void setTimeScale(double s) override { Game::setTimeScale(s); }
  double speedMultiplier() const override { return speed_; }
  double stageSnapCell() const override { return 1; }
  void shakeCamera(double) override {}
  void addGameDelayed(double, std::function<void()>) override {}
  void showHealTick(int, Component*) override {}
  void playAbilitySlotSfx(const QString&, const QString&, const QString&, double) override {}
  std::shared_ptr<fx::FxLoopHandle> startAbilitySlotLoop(const QString&, const QString&) override {
    return nullptr;
  }

 private:
  double speed_;
  NotifyingVector offset_;
};

struct FireBreathScene {
  OffscreenHost host{QSize(1280, 720)};
  SpedGame game;
  double speed;
  ProceduralFlameBeam* beam = nullptr;

  explicit FireBreathScene(double speed = 1) : game(speed), speed(speed) {
    host.setClearColor(QColor(0x1B, 0x1F, 0x2E));
    host.setClient(&game.frameClient());
    ProceduralFlameBeam::bakeEdgeMasksFrom(syntheticFloorFireSheet());
    standing(game, QPointF(300, 620), false);
    standing(game, QPointF(980, 620), true);
    beam = game.addNew<ProceduralFlameBeam>(FireRecolor{}, std::nullopt, 260.0);
    beam->setPriority(20);
    beam->originX = 300 + 260 * 0.42;
    beam->originY = 620 - 260 * 0.52;
    beam->endX = 1280 + 200;
    beam->thickness = 260 * 0.42;
    step(60);
  }
  void step(int frames) {
    for (int i = 0; i < frames; ++i) {
      beam->clipTime += speed / 60;
      host.pump(1.0 / 60);
      // The event-loop turn of a real frame: the auras' images arrive here, and without it they
      // would build once and never again.
      QCoreApplication::processEvents();
    }
  }
  ~FireBreathScene() { host.setClient(nullptr); }
};

template <class Scene, class Step>
void measure(benchmark::State& state, const std::string& row, Scene& scene, Step step) {
  std::vector<double> micros, cpu;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const double c0 = threadMicros();
    step(scene);
    cpu.push_back(threadMicros() - c0);
    micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
    bench::hashFrame(row, scene.host.image());
  }
  bench::reportFrameTimes(state, micros, "", "_us");
  bench::reportFrameTimes(state, cpu, "cpu_", "_us");
}

void BM_FireBreath(benchmark::State& state) {
  FireBreathScene scene;
  measure(state, "fire_breath", scene, [](FireBreathScene& s) { s.step(1); });
  state.counters["vertices"] = scene.beam->vertexCount();
  state.counters["stamps"] = double(scene.beam->stamps().size());
}
BENCHMARK(BM_FireBreath)->Name("fire breath")->Iterations(600)->Unit(benchmark::kMicrosecond);

void BM_FireBreathTopSpeed(benchmark::State& state) {
  FireBreathScene scene(2);
  measure(state, "fire_breath_top_speed", scene, [](FireBreathScene& s) { s.step(1); });
  state.counters["vertices"] = scene.beam->vertexCount();
}
BENCHMARK(BM_FireBreathTopSpeed)
    ->Name("fire breath, top speed")
    ->Iterations(600)
    ->Unit(benchmark::kMicrosecond);

struct LavaScene {
  OffscreenHost host{QSize(1280, 720)};
  Game game;
  LavaPool* pool = nullptr;
  double clock = 0;

  LavaScene() {
    host.setClearColor(QColor(0x1B, 0x1F, 0x2E));
    host.setClient(&game.frameClient());
    pool = game.add(std::make_unique<LavaPool>([] { return true; }, QPointF(900, 620),
                                               [] { return std::vector<FighterComponent*>{}; },
                                               0.62 * 260, 260.0));
    step(120);
  }
  void step(int frames) {
    for (int i = 0; i < frames; ++i) {
      clock += 1.0 / 60;
      if (std::fmod(clock, 1.0) < 1.0 / 60) pool->pulse();
      host.pump(1.0 / 60);
    }
  }
  ~LavaScene() { host.setClient(nullptr); }
};

void BM_LavaPool(benchmark::State& state) {
  LavaScene scene;
  measure(state, "lava_pool", scene, [](LavaScene& s) { s.step(1); });
  state.counters["vertices"] = scene.pool->vertexCount();
}
BENCHMARK(BM_LavaPool)->Name("lava pool")->Iterations(600)->Unit(benchmark::kMicrosecond);

struct UrnScene {
  OffscreenHost host{QSize(1280, 720)};
  SpedGame game;
  Component* target = nullptr;
  double clock = 0;
  int thrown = 0;

  UrnScene() {
    host.setClearColor(QColor(0x1B, 0x1F, 0x2E));
    host.setClient(&game.frameClient());
    auto art = loadMagmaUrnArt();
    (void)art;  // the generated art loads at once; the urns draw whatever the slot holds
    throwUrn();
  }
  // One urn every 2.5 s; each pool lasts until the next one pours.
  void throwUrn() {
    const int n = ++thrown;
    auto* g = &game;
    auto* self = this;
    auto onBreak = [g, self, n] {
      g->add(std::make_unique<LavaPool>([self, n] { return self->thrown == n; }, QPointF(980, 620),
                                        [] { return std::vector<FighterComponent*>{}; }, 0.62 * 260,
                                        260.0));
    };
    game.add(std::make_unique<MagmaUrnThrow>(std::function<void(const QString&)>{},
                                             QPointF(360, 480), QPointF(980, 620 - 0.62 * 260),
                                             260.0, 1, std::function<void()>{}, onBreak));
  }
  void step(int frames) {
    for (int i = 0; i < frames; ++i) {
      clock += 1.0 / 60;
      if (std::fmod(clock, 2.5) < 1.0 / 60) throwUrn();
      host.pump(1.0 / 60);
    }
  }
  ~UrnScene() { host.setClient(nullptr); }
};

void BM_MagmaUrn(benchmark::State& state) {
  UrnScene scene;
  measure(state, "magma_urn", scene, [](UrnScene& s) { s.step(1); });
  const auto art = magmaUrnArt();
  state.counters["shards"] = art ? double(art->shards.size()) : 0;
}
BENCHMARK(BM_MagmaUrn)->Name("magma urn")->Iterations(600)->Unit(benchmark::kMicrosecond);

struct VolleyScene {
  static constexpr double kSize = 177;
  static constexpr int kFlightFrames = 24, kEvery = 30;
  OffscreenHost host{QSize(1280, 720)};
  Game game;
  QPointF from{300, 470}, to{980, 470};
  int frame = 0;
  std::uint64_t seed = 1;
  Component::Ref<PositionComponent> carrier;

  VolleyScene() {
    host.setClearColor(QColor(0x1B, 0x1F, 0x2E));
    host.setClient(&game.frameClient());
    ProceduralFireball::warmFlight(kSize, to.x() - from.x(), 0);
    step(120);
  }
  ProceduralFireball::Options seeded() {
    ProceduralFireball::Options o;
    o.seed = seed++;
    return o;
  }
  void step(int frames) {
    for (int i = 0; i < frames; ++i, ++frame) {
      const int phase = frame % kEvery;
      if (phase == 0) {
        carrier = game.addNew<PositionComponent>(from, QSizeF(1, 1));
        game.addNew<ProceduralFireball>(carrier.get(), from, to, kSize, seeded());
      } else if (carrier && phase <= kFlightFrames) {
        carrier->setPosition(from + (to - from) * (double(phase) / kFlightFrames));
      } else if (carrier && phase == kFlightFrames + 2) {
        carrier->removeFromParent();
      }
      if (phase == kEvery / 2) {
        // As a hit's detonation: a ball whose carrier leaves at once.
        auto* at = game.addNew<PositionComponent>(to, QSizeF(0, 0));
        ProceduralFireball::Options o = seeded();
        o.explodeOnArrival = false;
        auto* ball = game.addNew<ProceduralFireball>(at, to, to, kSize, o);
        ball->detonateAt(to + QPointF(0, -20));
        at->removeFromParent();
      }
      host.pump(1.0 / 60);
    }
  }
  ~VolleyScene() { host.setClient(nullptr); }
};

void BM_FireballVolley(benchmark::State& state) {
  VolleyScene scene;
  measure(state, "fireball_volley", scene, [](VolleyScene& s) { s.step(1); });
}
BENCHMARK(BM_FireballVolley)
    ->Name("fireball volley")
    ->Iterations(600)
    ->Unit(benchmark::kMicrosecond);

struct LeaningAuraScene {
  OffscreenHost host{QSize(1280, 720)};
  Game game;
  std::array<Body*, 2> bodies{};
  std::array<QPointF, 2> feet{QPointF(300, 620), QPointF(980, 620)};
  std::array<Component::Ref<FireAuraGlow>, 2> auras;
  int frame = 0;

  LeaningAuraScene() {
    host.setClearColor(QColor(0x1B, 0x1F, 0x2E));
    host.setClient(&game.frameClient());
    for (std::size_t k = 0; k < 2; ++k) bodies[k] = standing(game, feet[k], k == 1, false);
    step(60);
  }
  void step(int frames) {
    for (int i = 0; i < frames; ++i) {
      ++frame;
      for (std::size_t k = 0; k < 2; ++k) {
        auto* holder = static_cast<PositionComponent*>(bodies[k]->parent());
        holder->setPosition(
            feet[k] + QPointF(40 * std::sin(frame / 9.0 + double(k)), 12 * std::cos(frame / 7.0)));
        if (!auras[k]) {
          FireAuraGlow::Options options;
          options.dynamic = true;
          auras[k] = holder->addNew<FireAuraGlow>(bodies[k], 1.5, std::move(options));
        }
      }
      host.pump(1.0 / 60);
      QCoreApplication::processEvents();
    }
  }
  ~LeaningAuraScene() { host.setClient(nullptr); }
};

void BM_LeaningAura(benchmark::State& state) {
  LeaningAuraScene scene;
  measure(state, "leaning_aura", scene, [](LeaningAuraScene& s) { s.step(1); });
}
BENCHMARK(BM_LeaningAura)->Name("leaning aura")->Iterations(600)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  grivvet::bench::takeFrameHashesFlag(argc, argv);
  // As the program does: the figures are the program's.
  grivvet::app::setUpProgramHeap();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
