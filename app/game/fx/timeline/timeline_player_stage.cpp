// The stage-wide clips of the timeline player: tint backdrops, camera push, letterbox, time
// scale, beams and cut-in cards.
#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "canvas/color_filter.h"
#include "canvas/whole_image_tint.h"
#include "core/curves.h"
#include "engine/game.h"
#include "engine/sprite_blit.h"
#include "fx/cinema.h"
#include "fx/clip_model_drivers.h"
#include "fx/cut_in_card.h"
#include "fx/fx_host.h"
#include "fx/pixel_beam.h"
#include "fx/timeline/timeline_player.h"
#include "fx/timeline/white_streak_exit.h"

namespace grivvet::fx {

namespace {
// Can be called on every frame outside the window: once the ref is cleared there is nothing left
// to remove, and the null ref makes a driver spawn the part afresh if the time comes back into the
// window.
template <class T>
void removeStageClipPart(Component::Ref<T>& ref) {
  if (auto* c = ref.get()) c->removeFromParent();
  ref = nullptr;
}

// The end is exclusive: a clip at 2.0 lasting 0.5 is live at 2.0 but not at 2.5, so one starting
// at 2.5 follows it without a shared frame. A zero duration is live at no time.
bool stageClipInWindow(const FxClip& clip, double t) {
  return t >= clip.start && t < clip.start + clip.duration;
}
// A tint over the whole view straight into the frame's pixels where that gives fillRect's own
// result: the raster engine splits a fill that tall over its threads, every frame it is up.
void renderTint(RectangleComponent& rect, QPainter& painter) {
  const Paint& look = rect.paint();
  const double opacity = look.clampedOpacity();
  // Only plain source-over without an active colour filter can take the direct route; the rest, a
  // zero opacity included, goes to the ordinary render below.
  if (opacity > 0.0 && look.blendMode == BlendMode::SrcOver &&
      !(look.colorFilter && !look.colorFilter->isNone())) {
    QColor c = look.color;
    c.setAlphaF(float(c.alphaF() * opacity));
    DeferredBlits::flush();  // what is held back lies under the tint
    if (tintWholeImage(painter, QRectF(QPointF(0, 0), rect.size()), c)) return;
  }
  // Named with its class to bypass virtual dispatch: a plain render() call would land in the
  // subclass's override, which calls this function again without end.
  rect.RectangleComponent::render(painter);
}

// A full-view tint rectangle; drawn after the stage when its priority is not negative.
class ScreenRectComponent : public RectangleComponent, public ScreenSpaceFx, public TransientFx {
 public:
  using RectangleComponent::RectangleComponent;
  void render(QPainter& painter) override { renderTint(*this, painter); }
};
class WorldRectComponent : public RectangleComponent, public TransientFx {
 public:
  using RectangleComponent::RectangleComponent;
  void render(QPainter& painter) override { renderTint(*this, painter); }
};
}  // namespace

// Spawns the tint on the first frame inside the window, then refreshes its place, size and colour
// on each frame; the kind of component and its priority stay as chosen at the spawn.
void TimelinePlayer::driveBackdrop(ClipRuntime& rt) {
  const FxClip& clip = rt.clip;
  Game* game = findGame();
  // Tested before the game is, so that an ended tint is removed even when no game is found.
  if (!stageClipInWindow(clip, time_)) {
    removeStageClipPart(rt.backdrop);
    return;
  }
  if (!game) return;
  const int p = clip.priority.value_or(900);
  const auto streaks = [](const std::optional<FxTransition>& t) {
    return t && t->preset == FxTransitionPreset::streaksTowardHost;
  };
  // A streak at either end picks the streak form for the whole clip; while no streak is running
  // the plane is drawn whole.
  const bool streakForm = streaks(clip.exit) || streaks(clip.entrance);
  if (!rt.backdrop) {
    std::unique_ptr<RectangleComponent> rect;
    const QColor clear(Qt::transparent);
    if (streakForm && p < 0)
      rect = std::make_unique<StreakBackdrop>(QPointF(), QSizeF(), clear);
    else if (streakForm)
      rect = std::make_unique<ScreenStreakBackdrop>(QPointF(), QSizeF(), clear);
    else if (p < 0)
      rect = std::make_unique<WorldRectComponent>(QPointF(), QSizeF(), clear);
    else
      rect = std::make_unique<ScreenRectComponent>(QPointF(), QSizeF(), clear);
    rect->setPriority(p);
    rt.backdrop = game->add(std::move(rect));
    trackSpawned(rt.backdrop.get());
  }
  auto* rect = static_cast<RectangleComponent*>(rt.backdrop.get());
  const QSizeF v =
      game->camera().visibleViewSize().isEmpty() ? game->size() : game->camera().visibleViewSize();
  // With a view 400 wide, a negative priority spans -800 to 1200, two views to spare on either
  // side; the screen-space kind needs only 4 pixels past each edge.
  if (p < 0) {
    rect->setPosition(QPointF(-2 * v.width(), -2 * v.height()));
    rect->setSize(QSizeF(5 * v.width(), 5 * v.height()));
  } else {
    rect->setPosition(QPointF(-4, -4));
    rect->setSize(QSizeF(v.width() + 8, v.height() + 8));
  }
  const double local = time_ - clip.start;
  // The overlay is shared between clips and starts over on each evaluate(), so its opacity and
  // streak belong to this clip only after this call.
  overlay_.evaluate(clip, local);
  const double alpha =
      std::clamp(clip.value * clip.keyframes.opacityAt(local) * overlay_.opacity, 0.0, 1.0);
  QColor c = QColor::fromRgba(
      remapColorRole(clip.color, clip.colorRole ? &*clip.colorRole : nullptr, paletteOf(clip)));
  // Replaces the alpha of the mapped colour: value 0.8, keyframe opacity 0.5 and overlay opacity
  // 0.5 give 0.2, whatever alpha the colour came with.
  c.setAlphaF(alpha);
  rect->paint().color = c;
  if (auto* streak = dynamic_cast<StreakBackdrop*>(rect)) {
    // The overlay's streak is 1 for a whole plane while progress is 1 for a vanished one, hence
    // the inversion: 0.25 gives 0.75, and an unset streak gives 0.
    streak->progress = 1 - overlay_.streak.value_or(1);
    streak->screenRect = QRectF(QPointF(), v);
    if (PositionComponent* h = host(); h && asFxFighter(h)) {
      FxHost* s = scene();
      PositionComponent* other = s ? (h == s->p1() ? s->p2() : s->p1()) : nullptr;
      const QPointF at = h->absolutePositionOfAnchor(h->anchor());
      streak->hostOnLeft = !other || at.x() <= other->absolutePositionOfAnchor(other->anchor()).x();
      streak->centerY = at.y() - h->height() / 2;
    } else {
      streak->hostOnLeft = true;
    }
  }
}

void TimelinePlayer::driveCamera(ClipRuntime& rt) {
  const FxClip& clip = rt.clip;
  FxHost* s = scene();
  if (!s) return;
  if (!stageClipInWindow(clip, time_)) {
    // The flag makes the reset run once, on leaving the window; a reset on every idle frame would
    // undo a push that another clip is making on the same scene.
    if (rt.cameraPushed) {
      resetCinemaPush(s);
      rt.cameraPushed = false;
    }
    return;
  }
  const double local = time_ - clip.start;
  const double amount =
      cinemaPushAmount(local, clip.duration, clip.entrance ? clip.entrance->seconds : 0,
                       clip.exit ? clip.exit->seconds : 0);
  applyCinemaPush(s, visibleViewOf(findGame()), host(), clip.space == "contain", clip.frameW,
                  clip.frameH, amount, mirroredScreenX(clip.keyframes.posX(local)),
                  clip.keyframes.posY(local), clip.sizeRel.h, clip.value);
  rt.cameraPushed = true;
}

void TimelinePlayer::driveLetterbox(ClipRuntime& rt) {
  const FxClip& clip = rt.clip;
  Game* game = findGame();
  if (!game) return;
  if (!stageClipInWindow(clip, time_)) {
    if (rt.letterbox) {
      rt.letterbox->hide();
      rt.letterbox.reset();
    }
    return;
  }
  // Built once with the clip's frame and priority; the view and the openness are passed anew on
  // each frame.
  if (!rt.letterbox)
    rt.letterbox =
        std::make_shared<CinemaLetterbox>(clip.frameW, clip.frameH, clip.priority.value_or(915));
  const double local = time_ - clip.start;
  const double open =
      cinemaLetterboxOpenness(local, clip.duration, clip.entrance ? clip.entrance->seconds : 0,
                              clip.exit ? clip.exit->seconds : 0);
  for (Component* bar : rt.letterbox->show(game, visibleViewOf(game), open)) trackSpawned(bar);
}

void TimelinePlayer::driveTimeScale(ClipRuntime& rt, double dt) {
  FxHost* s = scene();
  if (rt.slowing) {
    const double scale = s ? std::clamp(s->timeScale(), 0.02, 10.0) : 1.0;
    rt.slowElapsed += dt / scale;
    if (rt.slowElapsed >= rt.clip.duration) {
      if (s) s->setTimeScale(1);
      rt.slowing = false;
    }
  } else if (!rt.fired && time_ >= rt.clip.start) {
    // Keeps the clip from starting again once the slow-down is over, as time_ is then still past
    // its start.
    rt.fired = true;
    rt.slowing = true;
    rt.slowElapsed = 0;
    // The floor keeps time flowing: at a scale of 0 dt would be 0 too, and the count above would
    // not reach its end.
    if (s) s->setTimeScale(std::clamp(rt.clip.value, 0.02, 1.0));
  }
}

int TimelinePlayer::beamPriority(const FxClip& clip) const {
  if (clip.priority) return *clip.priority;
  return (host() ? host()->priority() : 0) + clip.priorityRel.value_or(8);
}

// Aims the beam from the host at the enemy, or along the host's facing when there is none. A host
// at x 100, 50 wide, with an enemy at 300, 40 wide, gives direction 1, origin 114 and impact 294;
// without an enemy the beam ends four host widths out, at 300.
void TimelinePlayer::placeBeam(PixelBeamComponent& beam, const FxClip& clip, double lt) const {
  PositionComponent* h = host();
  if (!h) return;
  const QPointF hp = frozenAt_.value_or(h->position().value());
  const double hw = h->width(), hh = h->height();
  PositionComponent* enemy = fighterFor("enemy");
  if (enemy == h) enemy = nullptr;
  int dir;
  if (enemy)
    dir = enemy->x() >= hp.x() ? 1 : -1;
  else {
    auto* f = asFxFighter(h);
    dir = f && f->isVlipped() ? -1 : 1;
  }
  beam.time = lt;
  beam.direction = dir;
  beam.originX = hp.x() + 0.28 * hw * dir;
  beam.impactX = enemy ? enemy->x() - 0.15 * enemy->width() * dir : hp.x() + 4 * hw * dir;
  // The keyframe's y counts in host widths, while the base line is set by the host's height.
  beam.centerY = hp.y() - 0.52 * hh + clip.keyframes.posY(lt) * hw;
  beam.viewWidth = visibleViewOf(findGame()).width();
  beam.thickness = hh * (clip.sizeRel.h > 0 ? clip.sizeRel.h : 0.42) * clip.keyframes.scaleAt(lt);
  beam.opacity = clip.keyframes.opacityAt(lt);
  beam.sparkCount = clip.count;
  beam.hostWidth = hw;
  beam.zoomComp = zoomCompensation(scene());
}

std::vector<std::uint32_t> TimelinePlayer::colorsOf(const FxClip& clip) const {
  const AbilityPalette* palette = paletteOf(clip);
  std::vector<std::uint32_t> out = remapColorRoles(clip.colors, clip.colorRoles, palette);
  const std::uint32_t fallback = palette ? palette->core : 0xFFFFFFFFu;
  // The colour is made opaque for outOfBlood() and gets its own alpha back afterwards: 0x8830D5FF
  // goes in as 0xFF30D5FF and leaves with 0x88 on top again.
  for (auto& c : out) c = (outOfBlood(c | 0xFF000000u, fallback) & 0x00FFFFFFu) | (c & 0xFF000000u);
  return out;
}

void TimelinePlayer::driveBeam(ClipRuntime& rt) {
  const FxClip& clip = rt.clip;
  Game* game = findGame();
  if (!game) return;
  const bool active = stageClipInWindow(clip, time_);
  // A model driver is called outside the window as well, with active false, because the early
  // return skips the removal below.
  if (ClipModelDriver* driver = clipModelDriver(rt)) {
    driver->drive(modelContext(rt, active));
    return;
  }
  if (!active) {
    removeStageClipPart(rt.beam);
    return;
  }
  if (!rt.beam) {
    // Colours are settled at the spawn, and these defaults skip the palette mapping of colorsOf();
    // later frames only move the beam.
    std::vector<std::uint32_t> colors =
        clip.colors.empty() ? std::vector<std::uint32_t>{0x8830D5FFu, 0xDD9CF0FFu, 0xFFFFFFFFu}
                            : colorsOf(clip);
    auto beam = std::make_unique<PixelBeamComponent>(std::move(colors), clip.particleLayers);
    beam->setPriority(beamPriority(clip));
    rt.beam = game->add(std::move(beam));
    trackSpawned(rt.beam.get());
  }
  placeBeam(*rt.beam.get(), clip, time_ - clip.start);
}

// The component's element decides first. An index out of range, or the elements physical and wind,
// fall through to the player's palette and then to the fixed colour.
std::uint32_t TimelinePlayer::cardGlow(int index) const {
  const auto& cards = options_.cards;
  if (cards && index >= 0 && std::size_t(index) < cards->components.size() &&
      std::size_t(index) < cards->componentElements.size()) {
    const std::string& element = cards->componentElements[std::size_t(index)];
    if (element != "physical" && element != "wind") return abilityPalette(element)->glow;
  }
  if (options_.palette) return options_.palette->glow;
  return 0xFF50C0B0u;
}

// The largest scale at which the widest title still fits its room. Cards at 0.2, 0.5 and 0.8 of a
// view 1000 wide lie 300 apart, so the room is 255; titles measuring 150 and 340 allow 1.7 and
// 0.75, and the cap is 0.75. Without a measure there is no cap.
double TimelinePlayer::titleScaleCap(const FxClip& clip, double vw) const {
  constexpr double unbounded = std::numeric_limits<double>::infinity();
  const CardTitleMeasure& measure = cardTitleMeasure();
  if (!measure) return unbounded;
  std::vector<const FxClip*> plain;
  for (const auto& r : runtimes_)
    if (r.clip.kind == FxClipKind::card && !r.clip.cardCombined) plain.push_back(&r.clip);
  double room = 0.5 * vw;
  std::vector<QString> titles;
  if (clip.cardCombined || plain.size() < 2) {
    titles.push_back(clip.cardCombined && options_.cards ? options_.cards->fused().title
                                                         : QString::fromStdString(clip.cardTitle));
  } else {
    // All the titles of the row are measured, not just this clip's, so that its cards share one
    // cap.
    if (options_.cards)
      for (const auto& c : options_.cards->componentCards()) titles.push_back(c.title);
    else
      for (const FxClip* c : plain) titles.push_back(QString::fromStdString(c->cardTitle));
    std::vector<double> xs;
    for (const FxClip* c : plain) xs.push_back(c->keyframes.posX(0) * vw);
    std::sort(xs.begin(), xs.end());
    double gap = vw;
    for (std::size_t i = 1; i < xs.size(); ++i) gap = std::min(gap, xs[i] - xs[i - 1]);
    // Two cards at the same x leave a gap of 0, which would shrink the titles to nothing; the half
    // view stays as the room then.
    if (gap > 0) room = 0.85 * gap;
  }
  double cap = unbounded;
  for (const QString& t : titles) {
    if (t.isEmpty()) continue;
    const double w = measure(t);
    if (w > 0) cap = std::min(cap, room / w);
  }
  return cap;
}

void TimelinePlayer::driveCard(ClipRuntime& rt) {
  const FxClip& clip = rt.clip;
  Game* game = findGame();
  if (!game) return;
  if (!stageClipInWindow(clip, time_)) {
    removeStageClipPart(rt.card);
    return;
  }
  const QSizeF view = visibleViewOf(game);
  const double vw = view.width(), vh = view.height();
  if (!rt.card) {
    CutInCard card;
    if (!options_.cards) {
      card.iconKey = clip.cardIcon;
      card.title = QString::fromStdString(clip.cardTitle);
      card.rarity = clip.cardRarity;
      card.frameType = clip.cardType;
      card.fused = clip.cardCombined;
    } else if (clip.cardCombined) {
      card = options_.cards->fused();
    } else if (rt.cardIndex >= 0 &&
               std::size_t(rt.cardIndex) < options_.cards->componentCards().size()) {
      card = options_.cards->componentCards()[std::size_t(rt.cardIndex)];
    } else {
      // The ref stays null, so each later frame in the window comes back here and spawns nothing.
      return;  // beyond the combination's cards: nothing to show
    }
    auto comp = std::make_unique<CutInCardComponent>(std::move(card));
    comp->setPriority(clip.priority.value_or(930));
    comp->titleCap = titleScaleCap(clip, vw);
    rt.card = game->add(std::move(comp));
    trackSpawned(rt.card.get());
  }
  const double lt = time_ - clip.start;
  const FxKeyframes& k = clip.keyframes;
  double x = mirroredScreenX(k.posX(lt)) * vw;
  double y = k.posY(lt) * vh;
  double s = k.scaleAt(lt);
  double o = k.opacityAt(lt);
  const double e = clip.entrance ? clip.entrance->seconds : 0;
  const double h = clip.sizeRel.h > 0 ? clip.sizeRel.h : 0.24;
  const double b = h * vh;
  // Both helpers divide by the entrance's length and are called only where it is above 0. The card
  // starts 0.9 of its height above its place, at a fifth of its size.
  auto drop = [&](double w) { return -(1 - Curves::easeOutCubic(w / e)) * b * 0.9; };
  auto growth = [&](double w) { return 0.2 + 0.8 * Curves::easeOutBack(w / e); };
  CutInCardComponent& card = *rt.card.get();
  card.ghosts.clear();
  // Runs past the entrance so that the trailing ghosts can land: with an entrance of 0.3 the card
  // rests at 0.32, while the ghosts are still at 0.285, 0.25 and 0.215.
  if (e > 0 && lt < 1.3 * e) {
    double ownDrop = 0, ownGrowth = 1;
    if (lt < e) {
      ownDrop = drop(lt);
      ownGrowth = growth(lt);
      o *= std::clamp(lt / (0.4 * e), 0.0, 1.0);
      s *= ownGrowth;
      y += ownDrop;
    }
    for (int i = 1; i <= 3; ++i) {
      const double w = lt - 0.035 * i;
      if (w < 0 || w >= e) continue;
      // Ghosts are stored relative to the card, so its own drop and growth are taken out again;
      // their strengths are 0.75, 0.5 and 0.25.
      card.ghosts.push_back({drop(w) - ownDrop, growth(w) / ownGrowth, 1 - 0.25 * i});
    }
  }
  card.glowColor = cardGlow(rt.cardIndex);
  const double exitSeconds = clip.exit ? clip.exit->seconds : 0;
  const double left = clip.duration - lt;
  if (exitSeconds > 0 && left < exitSeconds) {
    const double kx = Curves::easeInCubic(std::clamp(1 - left / exitSeconds, 0.0, 1.0));
    // The combined card shrinks to a twentieth while flying to the first orb clip not aimed at the
    // enemy, or to the host's middle without one; other cards fade in place.
    if (clip.cardCombined) {
      QPointF target;
      const ClipRuntime* orb = nullptr;
      for (const auto& r : runtimes_)
        if (r.clip.kind == FxClipKind::particle && r.clip.mode == "orb" &&
            r.clip.target != "enemy") {
          orb = &r;
          break;
        }
      if (PositionComponent* hc = host()) {
        const double hw = hc->width();
        if (orb)
          target = QPointF(hc->x() + mirrorSign() * orb->clip.keyframes.posX(0) * hw,
                           hc->y() + orb->clip.keyframes.posY(0) * hw);
        else
          target = QPointF(hc->x(), hc->y() - hc->height() / 2);
      }
      x += (target.x() - x) * kx;
      y += (target.y() - y) * kx;
      s *= 1 - 0.95 * kx;
    } else {
      o *= 1 - kx;
    }
  }
  card.localTime = lt;
  card.entranceSeconds = e;
  card.setPosition(QPointF(x, y));
  card.side = h * vh * s;
  card.opacity = card.titleOpacity = std::clamp(o, 0.0, 1.0);
}

}  // namespace grivvet::fx
