/*
 * Stages a fighter's fire ceremony in two parts, arming and rite, and builds the wings of fire.
 * Both parts do their first work at once (cue names, caption, sigil, pose) and leave the rest to
 * timers on the fighter; each returns a Completion that such a timer completes. The rite takes its
 * moments from the move and effect clips of its timeline. Arming sigils are recorded in one static
 * table of weak references, and arming also starts the component that touches the rite's images
 * ahead of time.
 */
#include "fx/fire/phoenix_rite_fx.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "engine/completion.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "fx/character/anime_focus_lines.h"
#include "fx/character/character_fx.h"
#include "fx/character/cinema_letterbox.h"
#include "fx/character/cutin_preloader.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/fighter_steps.h"
#include "fx/fire/wrath_sigil_fx.h"
#include "fx/fx_host.h"
#include "fx/fx_sheet_registry.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/impacts/fighter_reactions.h"
#include "fx/particle_flight.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "log/diagnostic_log.h"

namespace grivvet::game {

namespace {

// Passed as the arming sigil's seconds, so that no length of time ends it; endPhoenixArmingSigil
// does.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kCellW = 530, kCellH = 320;

void log(const QString& line) {
  DiagnosticLog::instance().info(QStringLiteral("PhoenixRite"), line);
}

// "phoenix arming sigil": weak on both sides, so it never keeps a fighter or a sigil alive.
struct ArmingSigil {
  Component::Ref<PositionComponent> fighter;
  Component::Ref<WrathSigilFx> sigil;
};
// Each access first sweeps out entries whose fighter or sigil is gone. Don't keep an iterator or
// pointer into the table across another call, as the sweep may move the entries.
std::vector<ArmingSigil>& armingSigils() {
  static std::vector<ArmingSigil> table;
  std::erase_if(table, [](const ArmingSigil& e) { return !e.fighter.get() || !e.sigil.get(); });
  return table;
}

// Takes the first match in track order. The pointer reaches into the timeline and holds as long as
// that does; null means there is no such clip.
const fx::FxClip* clipOf(const fx::FxTimeline& timeline, fx::FxClipKind kind) {
  for (const auto& track : timeline.tracks)
    for (const auto& clip : track.clips)
      if (clip.kind == kind) return &clip;
  return nullptr;
}

// Null for a null component and for one that is not an FxFighter, so callers test the result
// before they pose or glow.
fx::FxFighter* fighterOf(PositionComponent* p) {
  return dynamic_cast<fx::FxFighter*>(p);
}

// Shows the first caption row alone, and silently nothing when the component is no
// FighterComponent, the text has no rows or the scene has no host.
void showCaption(Component& game, PositionComponent* fighter, const fx::AbilityPalette& palette,
                 double durationFactor, std::optional<double> headroom) {
  auto* f = dynamic_cast<FighterComponent*>(fighter);
  if (!f) return;
  const auto rows = BattleTextLanguage::legendaryCast(QStringLiteral("Phoenix Rite"), palette);
  if (rows.empty()) return;
  if (auto* host = fx::fxHostOf(&game))
    host->showCharacterText(f, rows.front().copyWith(durationFactor, headroom));
}

const fx::FireSparkSwarmShape kSwarm{0.4, 50,  1.6, 4.0,  6.0, std::numbers::pi,
                                     0.0, 0.7, 1.0, 0.03, 0.08};

// Keeps alpha hard: 4 a - 60, so the art's soft edges become pixel edges.
const Paint& wingPaint() {
  static const Paint paint = [] {
    Paint p;
    p.nearest = true;
    ColorMatrix m = ColorMatrix::identity();
    // Entry 18 scales alpha and 19 is added to it: an alpha of 15 gives 0 and 79 gives 256, so art
    // from 15 down is clear, from 79 up solid, and the slope between is four times as steep.
    m.m[18] = 4;
    m.m[19] = -60;
    p.colorFilter = ColorFilter::matrix(m);
    return p;
  }();
  return paint;
}

// Calls `done` once the rite has landed and its letterbox and zoom have left the scene.
class RiteSettleWatch : public Component {
 public:
  // The letterbox and zoom are held weakly, so a null one counts as already gone.
  RiteSettleWatch(Completion landed, Component* letterbox, Component* zoom,
                  std::function<void()> done)
      : landed_(std::move(landed)), letterbox_(letterbox), zoom_(zoom), done_(std::move(done)) {}
  void update(double) override {
    // Polled each update: the landing shows through the state that copies of a Completion share,
    // the other two through references that turn null.
    if (!landed_.isDone() || letterbox_.get() || zoom_.get()) return;
    if (done_) done_();
    // Cleared after the call, so that an update arriving before the removal takes effect cannot
    // call it twice.
    done_ = nullptr;
    removeFromParent();
  }

 private:
  Completion landed_;
  Component::Ref<Component> letterbox_, zoom_;
  std::function<void()> done_;
};

}  // namespace

bool isPhoenixRebirth(std::string_view actionName) {
  return actionName == "Phoenix Rebirth";
}

// --- Sigils -----------------------------------------------------------------------------------

WrathSigilFx* spawnPhoenixSigil(Component& game, PositionComponent* fighter,
                                const fx::AbilityPalette& palette, double seconds,
                                std::optional<double> restAt, double restAlpha) {
  if (!fighter) return nullptr;
  const QImage image = ImageCache::shared().loadNow(QStringLiteral("fx/phoenix_sigil.png"));
  if (image.isNull()) {
    log(QStringLiteral("spawnPhoenixSigil: no fx/phoenix_sigil.png (image not found)"));
    return nullptr;
  }
  if (!fighter->isMounted()) return nullptr;
  // Position, width and priority are read once, here: the sigil is given plain values, not the
  // fighter.
  auto sigil = std::make_unique<WrathSigilFx>(QPointF(fighter->position()), image,
                                              QColor::fromRgba(palette.glow), seconds,
                                              2.2 * fighter->width(), restAt, restAlpha);
  sigil->setPriority(fighter->priority() - 1);
  return game.add(std::move(sigil));
}

// A null fighter matches nothing, as the sweep has dropped entries with a null reference.
// playPhoenixRite does not call this, so ending the sign of arming is left to its caller.
void endPhoenixArmingSigil(PositionComponent* fighter) {
  auto& table = armingSigils();
  for (auto it = table.begin(); it != table.end(); ++it)
    if (it->fighter.get() == fighter) {
      if (auto* s = it->sigil.get()) s->burnOut();
      // Returning at once keeps the loop off the iterator that erase has made invalid. One match
      // is enough, since arming ends the old sigil before it records a new one.
      table.erase(it);
      return;
    }
}

WrathSigilFx* phoenixArmingSigil(PositionComponent* fighter) {
  for (const auto& e : armingSigils())
    if (e.fighter.get() == fighter) return e.sigil.get();
  return nullptr;
}

// --- Arming -----------------------------------------------------------------------------------

Completion playPhoenixArming(Component& game, PositionComponent* fighter, PhoenixCue cue,
                             const fx::AbilityPalette& palette) {
  Completion done;
  // Completed at once, so that a caller waiting on it is not left hanging.
  if (!fighter) {
    done.complete();
    return done;
  }
  for (const char* c : {"aura", "sigil", "text"})
    if (cue) cue(QString::fromLatin1(c));
  showCaption(game, fighter, palette, 1.3, std::nullopt);
  // Has to come before the new sigil is recorded: with no older entry in the table, a later call
  // would find and burn out the new one.
  endPhoenixArmingSigil(fighter);
  if (auto* sigil = spawnPhoenixSigil(game, fighter, palette, kInfinity, 1.3, 0.25))
    armingSigils().push_back({fighter, sigil});
  if (auto* f = fighterOf(fighter)) {
    f->playCastAnimation(&palette);
    f->holdEdgeGlow(palette, 1.3);
  }
  spawnCasterFloorFire(game.findGame(), fighter, std::nullopt, &palette);
  // Started now, so that the images are touched one a frame before the armed fighter needs them.
  game.add(std::make_unique<PhoenixRiteGpuWarm>(phoenixRiteImages(game, fighter)));
  // The lambda's copy shares its state with the returned Completion. If the fighter goes before
  // 1.3 s, the timer goes too and the Completion stays open.
  fx::timerOn(fighter, 1.3, [done]() mutable { done.complete(); });
  return done;
}

// --- The rite ---------------------------------------------------------------------------------

double phoenixLiftBefore(const fx::FxClip& move, double t) {
  // Time within the move. Before the move starts it is negative: the loop makes no pass and the
  // result is the lift at the move's first moment, or 0 if that is negative.
  const double d = t - move.start;
  double best = 0;
  // Samples every 1/240 s and keeps the highest, since the move may come down again before t. For
  // d = 0.01 it reads 0, 1/240 and 2/240, and the return adds 0.01 itself.
  for (int i = 0; i / 240.0 <= d; ++i) best = std::max(best, move.keyframes.posY(i / 240.0));
  return std::max(best, move.keyframes.posY(std::max(d, 0.0)));
}

Completion playPhoenixRite(Component& game, PositionComponent* fighter, PhoenixCue cue,
                           const fx::AbilityPalette& palette, double sigilSeconds,
                           std::function<void()> onLand, std::function<void()> onSettled) {
  Completion landed;
  auto timeline = fx::FxTimelineStore::of("phoenix_rite_timeline");
  if (!timeline || !fighter) {
    if (!timeline) log(QStringLiteral("playPhoenixRite: no phoenix_rite_timeline timeline"));
    // Here onSettled runs before the landing completes, the reverse of the normal order.
    if (onSettled) onSettled();
    landed.complete();
    return landed;
  }
  const fx::FxClip* move = clipOf(*timeline, fx::FxClipKind::fighterMove);
  const fx::FxClip* effect = clipOf(*timeline, fx::FxClipKind::effect);
  // Each moment has a fixed time to fall back on when its clip is missing. Without both clips the
  // jump is at 0.55, the burst at 0.85, the landing at 2.1 and the fold at 2.1 - 0.4 = 1.7.
  const double jump = move ? move->start : 0.55;
  const double land = move ? move->start + move->duration : 2.1;
  const double burst = effect ? effect->start : 0.85;
  const double effectEnd = effect ? effect->start + effect->duration : land;
  // The 0.4 s matches the fold in PhoenixWings. With an effect clip shorter than that, the fold
  // cue comes at the burst, not before it.
  const double fold = std::max(burst, effectEnd - 0.4);

  for (const char* c : {"aura", "sigil", "text"})
    if (cue) cue(QString::fromLatin1(c));
  // The headroom is the greatest lift reached by the burst, turned from fighter heights into scene
  // units; without a move clip it is 0.
  showCaption(game, fighter, palette, burst,
              move ? phoenixLiftBefore(*move, burst) * fighter->height() : 0.0);
  spawnPhoenixSigil(game, fighter, palette, sigilSeconds);
  auto* body = fighterOf(fighter);
  if (body) body->playCastAnimation(&palette);
  spawnCasterFloorFire(game.findGame(), fighter, std::nullopt, &palette);
  FloorBurstOptions burstOptions;
  burstOptions.host = fighter;
  burstOptions.seconds = 3.0;
  spawnFloorBurst(game, QStringLiteral("fire"), burstOptions);
  if (body) body->holdEdgeGlow(palette, 3);

  fx::TimelinePlayerOptions o;
  o.worldLocked = false;
  o.palette = palette;
  fighter->add(std::make_unique<fx::TimelinePlayer>(fighter, timeline, std::move(o)));

  // Delay plus seconds comes to 2.4 for the bars and, with 0.55 + 1.85, for the zoom below as
  // well.
  fx::LetterboxOptions bars;
  bars.delay = 0.5;
  bars.seconds = 1.9;
  Component* letterbox = fx::LegendaryLetterbox::play(game, bars);
  fx::ZoomOptions zoom;
  zoom.delay = 0.55;
  zoom.seconds = 1.85;
  zoom.sizeH = 0.3;
  zoom.feetY = 0.88;
  Component* zoomer = fx::LegendaryZoom::play(game, fighter, zoom);

  // The cue is captured by copy because the timers run after this call has returned; the names are
  // string literals, so their bare pointers stay valid.
  auto say = [cue](std::vector<const char*> names) {
    return [cue, names] {
      for (const char* n : names)
        if (cue) cue(QString::fromLatin1(n));
    };
  };
  fx::timerOn(fighter, 0.5, say({"cinema"}));
  fx::timerOn(fighter, jump, say({"jump"}));
  fx::timerOn(fighter, jump + 0.2, say({"hover"}));
  fx::timerOn(fighter, burst, say({"wings", "cry", "sparks"}));
  fx::timerOn(fighter, burst + 0.14, say({"sparks"}));
  fx::timerOn(fighter, fold, say({"fold"}));
  Component::Ref<PositionComponent> ref = fighter;
  Component* root = &game;
  // The palette came in by reference and may be gone by the landing, so the timer keeps a copy.
  const fx::AbilityPalette kept = palette;
  fx::timerOn(fighter, land + 0.02, [landed, ref, root, cue, kept, land, onLand]() mutable {
    // Completed before the checks, so that a fighter taken off the scene while its timer still
    // fires does not hold up whoever waits for the landing.
    landed.complete();
    PositionComponent* f = ref.get();
    if (!f || !f->isMounted()) return;
    if (cue) cue(QStringLiteral("land"));
    FloorBurstOptions o;
    o.host = f;
    o.seconds = 1.2;
    spawnFloorBurst(*root, QStringLiteral("fire"), o);
    if (auto* b = fighterOf(f)) {
      b->playCrouchAnimation(0.35);
      // Carries on what is left of the 3 s glow begun at the start: 0.9 s for a landing at 2.1,
      // and at least 0.8 s for a later one.
      b->holdEdgeGlow(kept, std::max(0.8, 3 - land));
    }
    if (onLand) onLand();
  });
  // The fighter's timer dies with the fighter; so does the landing, and then the rite never
  // settles, as the scene is gone with it.
  if (onSettled) game.add(std::make_unique<RiteSettleWatch>(landed, letterbox, zoomer, onSettled));
  return landed;
}

// --- Wings ------------------------------------------------------------------------------------

PhoenixWings::PhoenixWings(PositionComponent* host, double life) : host_(host), life_(life) {
  setPriority(-1);
}

void PhoenixWings::update(double dt) {
  time_ += dt;
  if (time_ >= life_) {
    removeFromParent();
    return;
  }
  // Negative until the last 0.4 s of life; a life shorter than that begins part-way into the fold.
  const double fold = time_ - (life_ - 0.4);
  for (int i = 0; i < 2; ++i) {
    if (fold >= 0) {
      // Thirteen cells share the 0.4 s: 0.1 s into the fold gives k = 3 and cell 26. A k past 12
      // hides the layer instead of reading beyond the fold. Both layers fold together.
      const int k = int(std::floor(fold / (0.4 / 13)));
      frames_[std::size_t(i)] = k <= 12 ? 23 + k : -1;
    } else {
      // The inner layer opens 0.07 s behind the outer and stays hidden until then.
      const double d = time_ - 0.07 * i;
      if (d < 0) {
        frames_[std::size_t(i)] = -1;
        continue;
      }
      const int k = int(std::floor(d / 0.0833));
      // The opening plays once, then the 14 flap cells loop: k = 22 shows cell 22 and k = 23 wraps
      // to 9.
      frames_[std::size_t(i)] = k <= 8 ? k : 9 + ((k - 9) % 14);
    }
  }
}

void PhoenixWings::render(QPainter& painter) {
  auto* host = host_.get();
  const auto sheet = fx::fxSheet(QStringLiteral("floor_fire_sheet"));
  if (!host || !sheet || sheet->image().isNull()) return;
  const double W = host->width(), H = host->height();
  const double sway = std::sin(5.2 * time_);
  for (int s : {-1, 1}) {
    painter.save();
    painter.translate(W / 2 + W * s * 0.08, H * 0.4);
    // Mirrors the left side, so that one set of offsets and angles serves both wings.
    painter.scale(s, 1);
    for (int j = 0; j < 2; ++j) {
      const int f = frames_[std::size_t(j)];
      if (f < 0) continue;
      // The height keeps the cell's proportions: a fighter 200 wide gets an outer wing of 270 by
      // about 163.
      const double ww = W * 1.35 * (j == 0 ? 1.0 : 0.82), wh = ww * kCellH / kCellW;
      painter.save();
      const double tilt = (j == 0 ? 42.0 : 16.0) * std::numbers::pi / 180;
      // The outer layer is raised by 42 degrees and the inner by 16. The sway swings the outer by
      // up to 0.09 rad, about 5 degrees, and the inner by three quarters of that.
      painter.rotate((-tilt + sway * 0.09 * (1 - j * 0.5 / 2)) * 180 / std::numbers::pi);
      // A half turn: the rectangle below, from -1.05 to -0.05 of the wing's width, comes out at
      // 0.05 to 1.05 on the outward side.
      painter.scale(-1, -1);
      // Cell 26 is column 2 of row 3, so its corner is (1060, 960).
      const QRectF source(kCellW * (f % 8), kCellH * (f / 8), kCellW, kCellH);
      Sprite(sheet->image(), source)
          .render(painter, QRectF(-0.05 * ww - ww, -wh, ww, wh), wingPaint());
      painter.restore();
    }
    painter.restore();
  }
}

PhoenixWings* spawnPhoenixWings(Component& game, PositionComponent* fighter,
                                const fx::AbilityPalette* palette, double life) {
  if (!fighter) return nullptr;
  const fx::AbilityPalette& p = palette ? *palette : *fx::abilityPalette("fire");
  auto* wings = fighter->add(std::make_unique<PhoenixWings>(fighter, life));
  const double w = fighter->width();
  const double k = w > 0 ? w / 256 : 1;
  FocusLinesOptions lines;
  lines.fadeOut = 0.3;
  game.add(std::make_unique<AnimeFocusLines>(
      QColor::fromRgba(p.core), QColor::fromRgba(p.floor),
      QPointF(fighter->position()) - QPointF(0, 0.5 * fighter->height()), fighter, 0.45,
      std::max(1.5, 3 * k), lines));
  Component::Ref<PositionComponent> ref = fighter;
  Component* root = &game;
  struct Blast {
    double dx, dy, t;
  };
  // Left, right, then middle, 0.08 s apart. dy counts upwards, hence the change of sign where it
  // becomes an offset.
  for (const Blast& b : {Blast{-0.38, 0.1, 0}, Blast{0.38, 0.1, 0.08}, Blast{0, 0.15, 0.16}})
    fx::timerOn(fighter, b.t, [ref, root, w, b] {
      PositionComponent* f = ref.get();
      if (!f || !f->isMounted()) return;
      fx::SpawnFxOptions o;
      o.host = f;
      o.width = w;
      o.priorityRel = -1;
      o.sizeScale = 0.7;
      o.offsetRel = QPointF(b.dx, -b.dy);
      fx::spawnFxTimeline(root, "fire_explosion_timeline", o);
    });
  struct Swarm {
    double dx, dy, t;
    bool front;
  };
  for (const Swarm& s :
       {Swarm{-0.3, 0.6, 0, false}, Swarm{0.3, 0.6, 0, true}, Swarm{0, 0.5, 0.06, true},
        Swarm{0, 0.35, 0.1, false}, Swarm{-0.45, 0.75, 0.14, true}, Swarm{0.45, 0.75, 0.14, false}})
    fx::timerOn(fighter, s.t, [ref, root, w, s] {
      PositionComponent* f = ref.get();
      if (!f || !f->isMounted()) return;
      // Read when the timer fires, so a swarm leaves from where the fighter is by then, while w
      // stays the width at the spawn.
      const QPointF pos = QPointF(f->position()) + QPointF(s.dx * w, -s.dy * w);
      fx::spawnFireSparkSwarm(root, pos, f->priority() + (s.front ? 2 : -1), w, std::nullopt,
                              kSwarm);
    });
  FloorBurstOptions o;
  // A fighter in the air has a lifted position; adding the lift back, with y growing downwards,
  // puts the burst on the floor below.
  const double lift = fighterOf(fighter) ? fighterOf(fighter)->liftHeight() : 0;
  o.feet = QPointF(fighter->position()) + QPointF(0, lift);
  o.width = w;
  o.seconds = 1.0;
  spawnFloorBurst(game, QStringLiteral("fire"), o);
  return wings;
}

// --- Texture warm-up --------------------------------------------------------------------------

PhoenixRiteGpuWarm::PhoenixRiteGpuWarm(std::vector<QImage> images) : images_(std::move(images)) {
  setPriority(-1000);
}

void PhoenixRiteGpuWarm::update(double) {
  // The first update leaves index_ at 0, so that the first image gets its frame too. Two images
  // take three updates: show 0, show 1, remove. An empty list is removed at the first.
  if (shown_) index_ += 1;
  shown_ = index_ < int(images_.size());
  if (!shown_) removeFromParent();
}

void PhoenixRiteGpuWarm::render(QPainter& painter) {
  if (index_ >= int(images_.size())) return;
  painter.save();
  painter.setOpacity(painter.opacity() / 255);
  painter.drawImage(QRectF(0, 0, 1, 1), images_[std::size_t(index_)], QRectF(0, 0, 1, 1));
  painter.restore();
}

std::vector<QImage> phoenixRiteImages(Component& game, PositionComponent* fighter) {
  (void)game;
  (void)fighter;  // its jump pose frames are not reachable from here; they are warm already
  CutInAssetSet set;
  CutInPreloader::walkTimeline("phoenix_rite_timeline", set);
  // Walked as well because spawnPhoenixWings starts this timeline from code.
  CutInPreloader::walkTimeline("fire_explosion_timeline", set);
  std::vector<QImage> out;
  std::set<qint64> seen;
  auto addImage = [&](const QImage& image) {
    // Copies of a QImage share a cache key, so an image reached by two names is warmed once.
    if (!image.isNull() && seen.insert(image.cacheKey()).second) out.push_back(image);
  };
  std::vector<QString> sheets;
  for (const auto& s : set.sheets) sheets.push_back(s.first);
  // Added by name because PhoenixWings::render asks for this sheet in code.
  sheets.push_back(QStringLiteral("floor_fire_sheet"));
  for (const QString& name : sheets) {
    auto sheet = fx::fxSheet(name);
    if (!sheet) sheet = fx::FxTimelineStore::sheetOf(name);
    // A name that neither source knows is passed over.
    if (sheet) addImage(sheet->image());
  }
  std::vector<QString> paths(set.images.begin(), set.images.end());
  paths.push_back(QStringLiteral("fx/fire_spark_sheet.png"));
  for (const QString& key : paths) addImage(ImageCache::shared().get(key));
  return out;
}

}  // namespace grivvet::game
