/*
 * Plays the shadow-styled effects of a fight: charge, hit, screech, self casts, dash, bolt and
 * trail. The charge, hit and dash spawners read their sizes and counts from a ShadowKit, where a
 * zero switches a part off because spawnShadowPiece and spawnShadowMotes return early on it.
 * Timeline pieces go through spawnShadowPiece, and smoke motes go through spawnShadowMotes into
 * one field shared per scene. Later steps are queued on the FxHost and reach the fighter through a
 * ref or a callback argument, since it may be gone by then. ShadowBodyFade changes the fighter's
 * own opacity, so a vanish has to be paired with a reappear.
 */
#include "fx/shadow/shadow_fx.h"

#include <QPainter>

#include <cmath>
#include <map>
#include <string>

#include "canvas/whole_image_tint.h"
#include "components/fighter_component.h"
#include "engine/game.h"
#include "engine/paint_effects.h"
#include "engine/sprite.h"
#include "engine/sprite_animation.h"
#include "engine/sprite_component.h"
#include "engine/visual_random.h"
#include "fx/aether/aether_talon_fx.h"
#include "fx/aether/ref_registry.h"
#include "fx/character/character_fx.h"
#include "fx/fighter_steps.h"
#include "fx/fx_host.h"
#include "fx/fx_sheet_registry.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {

namespace {

// Maps a scene to its mote field, so that repeated bursts share one component instead of adding a
// new one each time.
RefRegistry<Component, game::VineLeafField>& moteFields() {
  static RefRegistry<Component, game::VineLeafField> r;
  return r;
}
// One generator for all mote bursts. Its state carries on from call to call, so two bursts with
// the same arguments still differ.
VisualRandom& shadowRng() {
  static VisualRandom rng;
  return rng;
}

}  // namespace

// Looks the kit up by exact id; the transparent comparator lets a string_view be searched without
// building a string. The table is static, so the returned reference stays valid after the call.
const ShadowKit& shadowKitFor(std::string_view abilityId) {
  // dashDust, chargeDust, chargeCloak, dashDecoy, chargeSigil, chargeRise, dashVanish,
  // afterimages, slash, tear, tears, shatter, motes, focusLines, shake, backdropTint
  static const std::map<std::string, ShadowKit, std::less<>> kits = {
      {"moonshade",
       {0.5, 0, false, false, 0.7, 0.9, true, 5, 1.3, 0.7, 1, true, 40, 0.35, 2.0, false}},
      {"bat_dive", {0.4, 0, false, false, 0.5, 0, false, 4, 0.8, 0, 1, false, 16, 0, 0, false}},
      {"bat_screech", {0, 0, false, false, 0.5, 0, false, 4, 0.8, 0, 1, false, 16, 0, 0, false}},
      {"kunai", {0, 0, false, false, 0.4, 0, false, 0, 0.6, 0, 1, false, 12, 0, 0, false}},
      {"phantom_strike", {0.4, 0, false, true, 0, 0, true, 6, 0.85, 0, 1, false, 18, 0, 0, false}},
      {"void_waker",
       {0, 0.6, true, false, 0.9, 1.2, true, 6, 1.5, 0.9, 2, true, 70, 0.5, 3.0, true}},
  };
  // An unknown id gets the moonshade kit, so callers need no failure case. Removing or renaming
  // that entry would make the fallback dereference the end iterator.
  const auto it = kits.find(abilityId);
  return it != kits.end() ? it->second : kits.find("moonshade")->second;
}

// Integer division rounds down: moonshade's 40 motes give 13 on the charge, and void_waker's 70
// give 23.
int shadowChargeMotes(const ShadowKit& kit) {
  return kit.motes / 3;
}

// Rounds to the nearest whole mote, unlike the charge: kunai's 12 give 4.8 and so 5, bat_dive's 16
// give 6.4 and so 6.
int shadowHitMotes(const ShadowKit& kit) {
  return int(std::lround(kit.motes * 0.4));
}

// The first tear is full size, immediate and without an offset; later ones come 0.08 s apart at
// 70% size, shifted against the facing and up. For void_waker (tear 0.9, two tears) facing right
// this gives 0.9 at 0 s, then 0.63 at 0.08 s with offset (-0.25, -0.15). A tear size of 0 gives an
// empty list whatever the tear count says.
std::vector<ShadowTear> shadowTears(const ShadowKit& kit, double facing) {
  std::vector<ShadowTear> out;
  if (kit.tear <= 0) return out;
  for (int i = 0; i < kit.tears; ++i)
    out.push_back({i * 0.08, i == 0 ? kit.tear : kit.tear * 0.7,
                   i == 0 ? std::nullopt : std::optional(QPointF(-facing * 0.25, -0.15))});
  return out;
}

// Common path for the timeline pieces. A size of zero or less, or no host, gives null and spawns
// nothing, which lets callers pass kit sizes straight in. Sizes are factors on the host's width,
// so a piece grows with the fighter it is on.
TimelinePlayer* spawnShadowPiece(Component& scene, const std::string& timelineId,
                                 PositionComponent* host, bool mirrored, const ShadowPiece& p) {
  if (p.size <= 0 || !host) return nullptr;
  SpawnFxOptions o;
  o.transform = [](const FxTimeline& t) { return aetherTalonBloomed(t); };
  o.host = host;
  o.width = host->width();
  o.sizeScale = p.size;
  o.mirrored = mirrored;
  o.priorityRel = p.priorityRel;
  o.offsetRel = p.offsetRel;
  return spawnFxTimeline(&scene, timelineId, o);
}

// Sits slightly below the host's anchor point and one priority step above it. A size of 0 passes
// through and draws nothing.
void spawnShadowDust(Component& scene, PositionComponent* fighter, double size) {
  if (!fighter) return;
  spawnShadowPiece(scene, "shadow_dust_timeline", fighter, game::fighterFacesLeft(fighter),
                   {QPointF(0, 0.04), 1, size});
}

// Finds or makes the scene's mote field. The scale counts just when the field is made: later calls
// on the same scene get the existing field, whatever scale they ask for. Null means the smoke
// sheet is not available, and callers have to check for it.
game::VineLeafField* shadowMoteField(Component& scene, double scale) {
  const auto sheet = fxSheet(QStringLiteral("shadow_smoke_wisps"));
  if (!sheet || sheet->image().isNull()) return nullptr;
  if (auto* field = moteFields().find(&scene)) return field;
  // Source rectangles as x, y, width, height, laid out in one row with a pixel between neighbours:
  // the second starts at 0 + 33 + 1 = 34, the third at 34 + 49 + 1 = 84. If the sheet is repacked,
  // these have to change with it.
  static const std::vector<game::VineLeafTile> tiles{
      {0, 0, 33, 34},   {34, 0, 49, 49},  {84, 0, 40, 40},  {125, 0, 108, 31}, {234, 0, 93, 26},
      {328, 0, 38, 34}, {367, 0, 33, 31}, {401, 0, 26, 17}, {428, 0, 42, 40},  {471, 0, 34, 38},
      {506, 0, 28, 34}, {535, 0, 30, 32}, {566, 0, 26, 32}, {593, 0, 27, 28},  {621, 0, 31, 37}};
  auto* field = scene.add(std::make_unique<game::VineLeafField>(
      sheet->image(), 200, scale, tiles, std::vector<game::VineLeafBloom>{{1, 0.24}}, true));
  // Registered right after the add, so the next burst finds this field instead of stacking a
  // second one on the scene.
  moteFields().put(&scene, field);
  return field;
}

// Returns what the field reports for the burst, or 0 when nothing was asked for or there is no
// sheet. The count is tested first, so an empty burst does not create a field. The fighter's box
// is measured against 256, the width at which the scale is 1.
int spawnShadowMotes(Component& scene, const ShadowMotes& m) {
  if (m.count <= 0) return 0;
  auto* field = shadowMoteField(scene, m.fighterBox / 256);
  if (!field) return 0;
  return field->emit(m.count, shadowRng(), m.at.x(), m.at.y(), m.dir, 0.5, m.speed);
}

// Kits without a sigil, rise or dust have 0 there and skip those pieces; the cloak has its own
// flag because it takes the default piece size. The motes drift against the facing.
void spawnShadowCharge(FxHost& scene, PositionComponent* fighter, const ShadowKit& kit) {
  Component* game = sceneComponent(scene);
  if (!game || !fighter) return;
  const bool mirrored = game::fighterFacesLeft(fighter);
  spawnShadowPiece(*game, "shadow_sigil_timeline", fighter, mirrored, {{}, {}, kit.chargeSigil});
  spawnShadowPiece(*game, "shadow_rise_timeline", fighter, mirrored, {{}, {}, kit.chargeRise});
  if (kit.chargeCloak) spawnShadowPiece(*game, "shadow_cloak_timeline", fighter, mirrored);
  spawnShadowDust(*game, fighter, kit.chargeDust);
  spawnShadowMotes(*game, {raisedOn(fighter, 0.3), shadowChargeMotes(kit), -facingSign(fighter),
                           fighter->width(), 0.35});
}

// Pieces land on the defender but are mirrored by the attacker's facing, so the cut follows the
// direction of the blow.
void spawnShadowHit(FxHost& scene, PositionComponent* attacker, PositionComponent* defender,
                    const ShadowKit& kit) {
  Component* game = sceneComponent(scene);
  if (!game || !attacker || !defender) return;
  const double f = facingSign(attacker);
  const bool mirrored = f < 0;
  spawnShadowPiece(*game, "shadow_slash_timeline", defender, mirrored, {{}, {}, kit.slash});
  // The tears run later, when the defender or the scene may have been removed. The refs let the
  // callback notice that and do nothing; raw pointers would dangle.
  Component::Ref<PositionComponent> ref(defender);
  Component::Ref<Component> gameRef(game);
  for (const ShadowTear& tear : shadowTears(kit, f))
    scene.addGameDelayed(tear.delay, [ref, gameRef, mirrored, tear] {
      auto* d = ref.get();
      if (!d || !d->isMounted() || !gameRef.get()) return;
      spawnShadowPiece(*gameRef.get(), "shadow_tear_timeline", d, mirrored,
                       {tear.offsetRel, {}, tear.size});
    });
  if (kit.shatter)
    spawnShadowPiece(*game, "shadow_shatter_timeline", defender, mirrored, {{}, {}, 0.75});
  spawnShadowMotes(*game, {raisedOn(defender, 0.22), shadowHitMotes(kit), f, defender->width(), 1});
  // The kit value is both the switch and the duration in seconds. The stroke argument is 3 at a
  // width of 256 and scales with the defender, with a floor of 1.5: a width of 512 gives 6, a
  // width of 100 would give about 1.17 and is raised to 1.5. A width of zero counts as 256.
  if (kit.focusLines > 0)
    game->add(std::make_unique<game::AnimeFocusLines>(
        QColor::fromRgba(0xFFF4E4FF), QColor::fromRgba(0xFF6A35D6), raisedOn(defender, 0.5),
        defender, kit.focusLines,
        std::max(1.5, 3 * (defender->width() > 0 ? defender->width() / 256 : 1.0)),
        game::FocusLinesOptions{.accent = QColor::fromRgba(0xFFA66BFF), .accentShare = 0.4}));
  if (kit.backdropTint) spawnShadowBackdropTint(*game);
}

// Works without a kit: the rings start at the attacker, while the 20 motes burst from the
// defender.
void spawnShadowScreech(FxHost& scene, PositionComponent* attacker, PositionComponent* defender) {
  Component* game = sceneComponent(scene);
  if (!game || !attacker || !defender) return;
  const double f = facingSign(attacker);
  spawnShadowPiece(*game, "shadow_rings_timeline", attacker, f < 0, {{}, 2, 0.55});
  spawnShadowMotes(*game, {raisedOn(defender, 0.5), 20, f, defender->width(), 1});
}

ShadowBackdropTint::ShadowBackdropTint(QRectF rect, double hold)
    : PositionComponent(rect.topLeft(), rect.size()), hold_(hold) {
  // A low priority keeps the tint behind the fighters and effects that have higher ones.
  setPriority(-3);
}

double ShadowBackdropTint::strengthAt(double t, double hold) {
  if (t < 0.15) return t / 0.15;
  if (t < 0.15 + hold) return 1;
  return std::max(0.0, 1 - (t - 0.15 - hold) / 0.45);
}

void ShadowBackdropTint::update(double dt) {
  elapsed_ += dt;
  // The sum repeats the times in strengthAt; if one changes without the other, the tint is cut off
  // early or lingers invisibly.
  if (elapsed_ >= 0.15 + hold_ + 0.45) {
    removeFromParent();
    return;
  }
  // At full strength the tint covers with an alpha of 0.42, so the backdrop still shows through.
  alpha_ = strengthAt(elapsed_, hold_) * 0.42;
}

void ShadowBackdropTint::render(QPainter& painter) {
  if (alpha_ <= 0) return;
  QColor c = QColor::fromRgba(0xFF150A24);
  c.setAlphaF(float(alpha_));
  const QRectF rect(QPointF(0, 0), size());
  // The plain fill is the fallback for when tintWholeImage reports that it did not do the work;
  // running both would darken the backdrop twice.
  if (!tintWholeImage(painter, rect, c)) painter.fillRect(rect, c);
}

// The rectangle leaves two viewports of margin on each side, so a moving camera does not reveal
// its edge. An 800 by 600 view gives a rectangle from (-1600, -1200) measuring 4000 by 3000.
ShadowBackdropTint* spawnShadowBackdropTint(Component& scene, double hold) {
  QSizeF view;
  if (auto* g = dynamic_cast<Game*>(&scene)) view = g->camera().viewportSize();
  const QRectF rect(-2 * view.width(), -2 * view.height(), 5 * view.width(), 5 * view.height());
  return scene.add(std::make_unique<ShadowBackdropTint>(rect, hold));
}

// --- Self casts, decoys and body fades ----------------------------------------------------------

namespace {

// Null when the component is not a FighterComponent or has no idle animation; decoys and
// afterimages are skipped in that case.
const SpriteAnimation* idleOf(const PositionComponent* f) {
  auto* fc = dynamic_cast<const game::FighterComponent*>(f);
  return fc ? fc->idleAnimation() : nullptr;
}

// Prefers the body sprite's size, because the fighter component's own box can differ from what is
// drawn. The fighter must not be null.
QSizeF bodySizeOf(PositionComponent* f) {
  auto* ff = asFxFighter(f);
  auto* body = ff ? ff->bodySpriteComponent() : nullptr;
  return body ? body->size() : f->size();
}

// A tinted copy of the idle pose at a spot, one below the fighter.
SpriteAnimationComponent* addTintedPose(Component& scene, PositionComponent* f,
                                        const SpriteAnimation& idle, QPointF at, QSizeF size,
                                        double opacity) {
  // The bottom-centre anchor puts the feet of the pose on the given point.
  auto* c = scene.add(std::make_unique<SpriteAnimationComponent>(idle, at, size, Anchor(0.5, 1.0)));
  c->setScale(QPointF(facingSign(f), 1));
  c->setPriority(f->priority() - 1);
  // SrcATop with an opaque colour replaces the pose's colours but keeps its alpha, which leaves a
  // flat violet silhouette.
  c->paint().colorFilter = ColorFilter::mode(QColor::fromRgba(0xFFA66BFF), BlendMode::SrcATop);
  c->paint().opacity = opacity;
  return c;
}

// Makes the effect remove its target on completion, so a faded pose does not stay in the scene
// unseen. The ref covers a target that went first. Any onComplete already set on the effect is
// replaced.
template <class E>
std::unique_ptr<E> removingWhenDone(std::unique_ptr<E> effect, Component* target) {
  Component::Ref<Component> ref(target);
  effect->onComplete = [ref] {
    if (auto* c = ref.get()) c->removeFromParent();
  };
  return effect;
}

}  // namespace

ShadowBodyFade::ShadowBodyFade(PositionComponent* fighter, double duration, double target)
    : fighter_(fighter), target_(target), duration_(duration) {}

// The starting opacity is read on mount rather than in the constructor, so the fade continues from
// what the body shows at that moment and does not jump.
void ShadowBodyFade::onMount() {
  if (auto* ff = asFxFighter(fighter_.get()))
    if (auto* paint = ff->bodyPaint()) start_ = paint->clampedOpacity();
}

void ShadowBodyFade::update(double dt) {
  elapsed_ += dt;
  const double t = duration_ > 0 ? std::clamp(elapsed_ / duration_, 0.0, 1.0) : 1.0;
  auto* f = fighter_.get();
  if (f && f->isMounted())
    if (auto* ff = asFxFighter(f)) ff->setOpacity(start_ + (target_ - start_) * t);
  if (t >= 1) {
    // Has to be set before the removal, because onRemove reads it to tell a completed fade from an
    // interrupted one.
    finished_ = true;
    removeFromParent();
  }
}

// A fade cut short gives the body full opacity back, so the fighter is not left half transparent.
// A completed fade leaves its target in place, which is how a vanish stays at 0.
void ShadowBodyFade::onRemove() {
  if (finished_) return;
  if (auto* f = fighter_.get(); f && f->isMounted())
    if (auto* ff = asFxFighter(f)) ff->setOpacity(1);
}

// Alternates left and right and steps outwards after each pair. Four decoys at width 100 and
// spacing 0.5 give -50, 50, -100, 100; a spacing of 0 puts them all on the fighter.
std::vector<double> shadowDecoyOffsets(int count, double width, double spacing) {
  std::vector<double> out;
  for (int i = 0; i < count; ++i)
    out.push_back((i % 2 == 0 ? -1 : 1) * width * spacing * (i / 2 + 1));
  return out;
}

// Decoys appear 0.07 s apart, hold, fade linearly and then remove themselves. Their spots are
// fixed now from the fighter's current position, so they do not follow if it moves before a later
// one appears.
void spawnShadowDecoys(FxHost& scene, PositionComponent* fighter, int count, double hold,
                       double spacing, ShadowDecoyLook look) {
  if (!sceneComponent(scene) || !fighter || !idleOf(fighter)) return;
  const auto offsets = shadowDecoyOffsets(count, fighter->width(), spacing);
  for (int i = 0; i < count; ++i) {
    const double dx = offsets[std::size_t(i)];
    const QPointF at = fighter->position().value() + QPointF(dx, 0);
    afterIfMounted(
        scene, i * 0.07, fighter, [dx, at, hold, look](Component& g, PositionComponent* f) {
          // Fetched again at spawn time instead of capturing the pointer tested above, as the
          // fighter's idle animation may have changed during the delay.
          const SpriteAnimation* idle = idleOf(f);
          if (!idle) return;
          auto* decoy = addTintedPose(g, f, *idle, at, bodySizeOf(f), look.opacity);
          decoy->add(removingWhenDone(
              OpacityEffect::fadeOut(EffectTiming::linear(look.fade).delay(hold)), decoy));
          // Piece offsets are in fighter widths, so the pixel distance is divided back: 50 at
          // width 100 becomes 0.5.
          spawnShadowPiece(g, "shadow_puff_timeline", f, game::fighterFacesLeft(f),
                           {QPointF(dx / f->width(), 0), 1, 0.35});
        });
  }
}

// Uses the same colours and stroke formula as the hit's focus lines, so a change to the look
// belongs in both places.
void spawnShadowFocus(Component& scene, PositionComponent* fighter, double seconds) {
  if (!fighter) return;
  scene.add(std::make_unique<game::AnimeFocusLines>(
      QColor::fromRgba(0xFFF4E4FF), QColor::fromRgba(0xFF6A35D6), raisedOn(fighter, 0.5), fighter,
      seconds, std::max(1.5, 3 * (fighter->width() > 0 ? fighter->width() / 256 : 1.0)),
      game::FocusLinesOptions{.accent = QColor::fromRgba(0xFFA66BFF), .accentShare = 0.4}));
}

// Dispatches on the ability id: the first steps run at once and later ones are queued on the
// scene. An id without a branch plays nothing and returns 0, the same value that chameleon_fade,
// illusion and pendant return, so 0 does not tell the caller whether anything was played.
double spawnShadowSelf(FxHost& scene, const QString& abilityId, PositionComponent* caster,
                       PositionComponent* other, std::function<void(const QString&)> cue) {
  Component* game = sceneComponent(scene);
  if (!game || !caster) return 0;
  const bool mirrored = game::fighterFacesLeft(caster);
  const double f = facingSign(caster);
  // The helpers capture by reference, which holds because they are called just during this
  // function. Queued callbacks must capture by value instead.
  auto sound = [&](const char* slot) {
    if (cue) cue(QString::fromLatin1(slot));
  };
  // The piece can be put on another component, but its mirroring stays that of the caster.
  auto piece = [&](const char* id, double size, std::optional<int> priorityRel = std::nullopt,
                   PositionComponent* on = nullptr, std::optional<QPointF> offset = std::nullopt) {
    spawnShadowPiece(*game, id, on ? on : caster, mirrored, {offset, priorityRel, size});
  };
  auto motes = [&](int count, double speed, PositionComponent* on = nullptr) {
    PositionComponent* at = on ? on : caster;
    spawnShadowMotes(*game, {raisedOn(at, 0.45), count, f, at->width(), speed});
  };
  // The body drops to 0.3 opacity in 0.12 s; the second fade, queued at 1.1 s, brings it back to 1
  // in 0.25 s, so it is solid again at about 1.35 s.
  if (abilityId == QLatin1String("chameleon_fade")) {
    sound("vanish");
    piece("shadow_puff_timeline", 0.45, 1);
    game->add(std::make_unique<ShadowBodyFade>(caster, 0.12, 0.3));
    spawnShadowDust(*game, caster, 0.4);
    motes(16, 0.4);
    afterIfMounted(scene, 1.1, caster, [](Component& g, PositionComponent* c) {
      g.add(std::make_unique<ShadowBodyFade>(c, 0.25, 1));
    });
    return 0;
  }
  if (abilityId == QLatin1String("void_power")) {
    sound("rise");
    piece("shadow_sigil_timeline", 0.7);
    piece("shadow_rise_timeline", 0.9);
    piece("shadow_orb_timeline", 0.7, 2);
    motes(30, 0.4);
    afterIfMounted(scene, 0.35, caster,
                   [](Component& g, PositionComponent* c) { spawnShadowFocus(g, c, 0.3); });
    return 1.5;
  }
  if (abilityId == QLatin1String("illusion")) {
    sound("vanish");
    piece("shadow_puff_timeline", 0.45, 1);
    // Two decoys at 0.8 widths: a caster 200 wide gets them at -160 and 160.
    spawnShadowDecoys(scene, caster, 2, 1, 0.8);
    motes(20, 0.4);
    return 0;
  }
  if (abilityId == QLatin1String("pendant")) {
    sound("hex");
    // The cue plays even without a target, but there are no visuals then, since they all sit on
    // the other fighter.
    if (other) {
      piece("shadow_sigil_timeline", 0.55, std::nullopt, other);
      piece("shadow_hex_timeline", 0.55, std::nullopt, other, QPointF(0, -0.3));
      motes(20, 0.4, other);
    }
    return 0;
  }
  if (abilityId == QLatin1String("shadow_cloak")) {
    sound("rise");
    piece("shadow_sigil_timeline", 0.9);
    piece("shadow_rise_timeline", 1.2);
    piece("shadow_cloak_timeline", 1);
    piece("shadow_puff_timeline", 0.5, 1);
    spawnShadowDust(*game, caster, 0.6);
    motes(60, 0.5);
    spawnShadowFocus(*game, caster, 0.45);
    spawnShadowBackdropTint(*game);
    return 2;
  }
  if (abilityId == QLatin1String("phantom_veil")) {
    sound("rise");
    piece("shadow_sigil_timeline", 1.1);
    piece("shadow_rise_timeline", 1.4);
    piece("shadow_cloak_timeline", 1.15);
    piece("shadow_puff_timeline", 0.6, 1);
    spawnShadowDust(*game, caster, 0.85);
    motes(100, 0.7);
    spawnShadowBackdropTint(*game, 1.4);
    afterIfMounted(scene, 0.25, caster,
                   [](Component& g, PositionComponent* c) { spawnShadowFocus(g, c, 0.6); });
    // spawnShadowDecoys needs the FxHost, while the callback is handed a plain Component, so the
    // host is carried along as a pointer. The cue is copied because the callback runs after this
    // function has returned.
    FxHost* host = &scene;
    afterIfMounted(scene, 0.3, caster, [host, cue](Component& g, PositionComponent* c) {
      if (cue) cue(QStringLiteral("echo"));
      spawnShadowDust(g, c, 0.6);
      // Four decoys at 0.5 widths stand at -0.5, 0.5, -1 and 1 widths; the last appears about 0.51
      // s after the cast (0.3 + 3 * 0.07).
      spawnShadowDecoys(*host, c, 4, 1, 0.5);
    });
    return 3;
  }
  return 0;
}

// --- Dash, bolt and trail -----------------------------------------------------------------------

namespace {

// Places `count` afterimages along a dash, one every seconds / count, while the fighter stays.
class ShadowAfterimages : public Component {
 public:
  // The count must be above zero, as it divides the duration; spawnShadowAfterimages checks that.
  // The idle animation is copied, and size and facing are taken once, so all images of a dash
  // match even if the fighter turns.
  ShadowAfterimages(PositionComponent* fighter, SpriteAnimation idle, int count, double seconds)
      : fighter_(fighter),
        idle_(std::move(idle)),
        size_(bodySizeOf(fighter)),
        facing_(facingSign(fighter)),
        count_(count),
        every_(seconds / count) {}
  void update(double dt) override {
    elapsed_ += dt;
    auto* f = fighter_.get();
    // Image n is due at n * every_: five over 0.5 s come at 0.1, 0.2 and so on to 0.5. The loop
    // catches up after a long frame, so a first step of 0.25 s places two at the same spot.
    while (placed_ < count_ && elapsed_ >= every_ * (placed_ + 1)) {
      if (!f || !f->isMounted() || !parent()) break;
      // Added to the parent, not to this component, so the images outlive it and finish their own
      // 0.4 s fade.
      auto* image = parent()->add(std::make_unique<SpriteAnimationComponent>(
          idle_, f->position().value(), size_, Anchor(0.5, 1.0)));
      image->setScale(QPointF(facing_, 1));
      image->setPriority(f->priority() - 1);
      image->paint().colorFilter =
          ColorFilter::mode(QColor::fromRgba(0xFFA66BFF), BlendMode::SrcATop);
      image->paint().opacity = 0.55;
      image->add(removingWhenDone(
          OpacityEffect::fadeOut(EffectTiming::curved(0.4, Curves::easeOut)), image));
      ++placed_;
    }
    // Ends when all are placed, or early when the fighter is gone, which is also the case that
    // breaks the loop above.
    if (placed_ >= count_ || !f || !f->isMounted()) removeFromParent();
  }

 private:
  Component::Ref<PositionComponent> fighter_;
  SpriteAnimation idle_;
  QSizeF size_;
  double facing_;
  int count_;
  double every_;
  double elapsed_ = 0;
  int placed_ = 0;
};

// Removes earlier fades of the same fighter first, including those not yet mounted, because two
// running at once would each write the opacity every frame.
void fadeBody(Component& scene, PositionComponent* fighter, double target) {
  for (const auto* list : {&scene.children(), &scene.pendingChildren()})
    for (const auto& c : *list)
      if (auto* fade = dynamic_cast<ShadowBodyFade*>(c.get()); fade && fade->fighter() == fighter)
        fade->removeFromParent();
  scene.add(std::make_unique<ShadowBodyFade>(fighter, 0.06, target));
}

// Keeps the bolt sprite on the projectile without being its child. The anchor at 0.9 of the width
// puts the sprite's front end on the projectile and lets the rest trail behind. The projectile
// must not be null on construction, since its position is read there.
class ShadowBolt : public SpriteAnimationComponent {
 public:
  ShadowBolt(SpriteAnimation animation, QSizeF size, PositionComponent* follow)
      : SpriteAnimationComponent(std::move(animation), follow->absolutePosition(), size,
                                 Anchor(0.9, 0.5)),
        follow_(follow) {}
  void onMount() override {
    paint().nearest = true;
    // The projectile may have moved between construction and mounting, so the position is taken
    // again before the first draw.
    if (auto* f = follow_.get()) setPosition(f->absolutePosition());
  }
  void update(double dt) override {
    SpriteAnimationComponent::update(dt);
    auto* f = follow_.get();
    // A projectile that is still waiting to be mounted is kept; the bolt goes when the projectile
    // is removed, or is being removed without being mounted.
    if (!f || f->isRemoved() || (f->isRemoving() && !f->isMounted())) {
      removeFromParent();
      return;
    }
    setPosition(f->absolutePosition());
  }

 private:
  Component::Ref<PositionComponent> follow_;
};

}  // namespace

// Kits with 0 afterimages stop here, which also keeps the division by the count in
// ShadowAfterimages valid.
void spawnShadowAfterimages(Component& scene, PositionComponent* fighter, int count,
                            double seconds) {
  const SpriteAnimation* idle = fighter ? idleOf(fighter) : nullptr;
  if (!idle || count <= 0) return;
  scene.add(std::make_unique<ShadowAfterimages>(fighter, *idle, count, seconds));
}

// Leaves the body at opacity 0 after 0.06 s; shadowReappear has to follow or the fighter stays
// invisible.
void shadowVanish(Component& scene, PositionComponent* fighter) {
  if (!fighter) return;
  spawnShadowPiece(scene, "shadow_puff_timeline", fighter, game::fighterFacesLeft(fighter),
                   {{}, 1, 0.55});
  fadeBody(scene, fighter, 0);
}

void shadowReappear(Component& scene, PositionComponent* fighter) {
  if (!fighter) return;
  spawnShadowPiece(scene, "shadow_puff_timeline", fighter, game::fighterFacesLeft(fighter),
                   {{}, 1, 0.45});
  fadeBody(scene, fighter, 1);
}

// Queues the whole dash up front, so the duration has to be known at the start. Dust and the
// reappearance at the end come from the same kit values as the beginning.
void spawnShadowDash(FxHost& scene, PositionComponent* fighter, const ShadowKit& kit,
                     double seconds) {
  Component* game = sceneComponent(scene);
  if (!game || !fighter) return;
  const double f = facingSign(fighter);
  // A spacing of 0 leaves the single decoy on the spot the fighter dashes from.
  if (kit.dashDecoy) spawnShadowDecoys(scene, fighter, 1, 0.45, 0, {0.4, 0.6});
  if (kit.dashVanish) shadowVanish(*game, fighter);
  if (kit.dashDust > 0) spawnShadowDust(*game, fighter, kit.dashDust);
  spawnShadowAfterimages(*game, fighter, kit.afterimages, seconds);
  // Two motes per 0.05 s, thrown against the dash from where the fighter is by then: a dash of
  // 0.22 s queues five bursts, at 0, 0.05, 0.1, 0.15 and 0.2.
  for (double t = 0; t < seconds; t += 0.05)
    afterIfMounted(scene, t, fighter, [f](Component& g, PositionComponent* c) {
      spawnShadowMotes(g, {raisedOn(c, 0.45), 2, -f, c->width(), 0.3});
    });
  if (kit.dashVanish || kit.dashDust > 0) {
    // Copied out because the kit is a reference, and the callback runs after this call has
    // returned.
    const bool vanish = kit.dashVanish;
    const double dust = kit.dashDust;
    afterIfMounted(scene, seconds, fighter, [vanish, dust](Component& g, PositionComponent* c) {
      if (vanish) shadowReappear(g, c);
      if (dust > 0) spawnShadowDust(g, c, dust);
    });
  }
}

// Returns the bolt, which the scene owns, or null when the projectile, the scene or the sheet is
// missing. It removes itself with the projectile, so callers should not hold the bare pointer
// beyond that.
PositionComponent* spawnShadowBolt(FxHost& scene, PositionComponent* projectile, bool mirrored,
                                   double width) {
  Component* game = sceneComponent(scene);
  const auto sheet = fxSheet(QStringLiteral("shadow_bolt_sheet"));
  if (!game || !projectile || !sheet || sheet->image().isNull()) return nullptr;
  const QImage& image = sheet->image();
  const QSizeF frame(image.width() / 8.0, image.height() / 2.0);
  std::vector<SpriteFrame> frames;
  // The sheet is read row by row, eight frames to a row: frame 10 is column 2 of row 1. Sixteen
  // frames of 0.04 s make a loop of 0.64 s.
  for (int i = 0; i < 16; ++i)
    frames.push_back(
        {Sprite(image, QRectF(QPointF((i % 8) * frame.width(), (i / 8) * frame.height()), frame)),
         0.04});
  auto* bolt = game->add(std::make_unique<ShadowBolt>(SpriteAnimation(std::move(frames), Loop::Yes),
                                                      frame * (width / 256), projectile));
  bolt->setScale(QPointF(mirrored ? -1 : 1, 1));
  bolt->setPriority(100);
  return bolt;
}

// Queues bursts 0.04 s apart for the first 0.4 s of flight. Each reads the projectile's position
// when it runs, so the motes mark the path, and the negated direction sends them backwards.
void spawnShadowProjectileTrail(FxHost& scene, PositionComponent* projectile, double dir,
                                double width) {
  if (!sceneComponent(scene) || !projectile) return;
  for (double t = 0; t < 0.4; t += 0.04)
    afterIfMounted(scene, t, projectile, [dir, width](Component& g, PositionComponent* p) {
      spawnShadowMotes(g, {p->position().value(), 2, -dir, width, 0.3});
    });
}

}  // namespace grivvet::fx
