/*
 * Gives aether timelines their glow and runs the talon from charge through dash to hit. Timelines
 * go through one spawner that adds the halo to sprite clips, and motes go through one field per
 * scene and one shared random generator. A charge leaves two players running, the held talon and
 * the feet loop, each stored in a registry under its fighter. They stay there until a new charge
 * replaces them or a release takes them out, and a hit releases the attacker's pair before it
 * plays on the target.
 */
#include "fx/aether/aether_talon_fx.h"

#include "engine/position_component.h"
#include "engine/sprite.h"
#include "engine/visual_random.h"
#include "fx/aether/ref_registry.h"
#include "fx/fighter_steps.h"
#include "fx/fx_host.h"
#include "fx/fx_sheet_registry.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {

namespace {

// The eight neighbours of a pixel. Diagonal copies are not shortened to the ring's radius, so the
// halo is square rather than round.
constexpr std::pair<int, int> kHaloOffsets[8] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                                 {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// The held talon of each charging fighter. Code that replaces or releases one uses take, so the
// entry is gone before the player's exit starts.
RefRegistry<PositionComponent, TimelinePlayer>& held() {
  static RefRegistry<PositionComponent, TimelinePlayer> r;
  return r;
}
RefRegistry<PositionComponent, TimelinePlayer>& feetLoops() {
  static RefRegistry<PositionComponent, TimelinePlayer> r;
  return r;
}
// Keyed by the scene's component rather than by a fighter, so all fighters of a scene share one
// field.
RefRegistry<Component, game::VineLeafField>& moteFields() {
  static RefRegistry<Component, game::VineLeafField> r;
  return r;
}
VisualRandom& moteRng() {
  static VisualRandom rng;
  return rng;
}

double facingOf(const PositionComponent* f) {
  return game::fighterFacesLeft(f) ? -1 : 1;
}

// Accepts null, so the result of a registry's take can be passed in unchecked when nothing was
// stored.
void endWithExit(TimelinePlayer* player) {
  if (player) player->endWithExit();
}

}  // namespace

std::string aetherBloomText(AetherBloom bloom) {
  switch (bloom) {
    case AetherBloom::off:
      return "AetherBloom.off";
    case AetherBloom::light:
      return "AetherBloom.light";
    case AetherBloom::medium:
      return "AetherBloom.medium";
  }
  return {};
}

// The alpha applies to each of a ring's eight copies, not to the ring as a whole. The lists are
// statics, so the returned reference stays valid.
const std::vector<AetherBloomRing>& aetherBloomRings(AetherBloom bloom) {
  static const std::vector<AetherBloomRing> none;
  static const std::vector<AetherBloomRing> light{{1, 0.24}};
  static const std::vector<AetherBloomRing> medium{{1, 0.32}, {2, 0.16}};
  return bloom == AetherBloom::light ? light : bloom == AetherBloom::medium ? medium : none;
}

AetherBloom aetherTalonBloomDefault() {
  // No strength is configured; the named value would win over light here.
  static const AetherBloom value = [] {
    const std::string configured;
    for (AetherBloom b : {AetherBloom::off, AetherBloom::light, AetherBloom::medium})
      if (aetherBloomText(b) == "AetherBloom." + configured) return b;
    return AetherBloom::light;
  }();
  return value;
}

// Works on a copy of the timeline. Light puts 8 copies before each sprite clip and medium 16, all
// with the clip's own timing and scale; other kinds of clip pass through unchanged, and so does
// the whole timeline when the strength has no rings.
FxTimeline aetherTalonBloomed(const FxTimeline& timeline, AetherBloom strength) {
  const auto& rings = aetherBloomRings(strength);
  if (rings.empty()) return timeline;
  std::vector<FxTrack> tracks;
  tracks.reserve(timeline.tracks.size());
  for (const auto& track : timeline.tracks) {
    std::vector<FxClip> clips;
    for (const auto& c : track.clips) {
      if (c.kind == FxClipKind::sprite || c.kind == FxClipKind::spriteAnim) {
        // Width of one source pixel in the clip's relative units: a frame 64 pixels wide shown at
        // 0.5 gives 0.5 / 64 = 0.0078125, so a ring of radius 2 shifts by 0.015625. A clip without
        // a usable frame width or size falls back to 1/256.
        const double step = c.frameW >= 1 && c.sizeRel.w > 0 ? c.sizeRel.w / c.frameW : 1.0 / 256;
        // A clip without position keys gets one at zero, since otherwise the copies would have no
        // key to carry their offset.
        const std::vector<FxPosKey> pos =
            c.keyframes.pos.empty() ? std::vector<FxPosKey>{{0, 0, 0}} : c.keyframes.pos;
        for (const auto& ring : rings)
          for (const auto& [dx, dy] : kHaloOffsets) {
            FxKeyframes k;
            for (const auto& p : pos)
              k.pos.push_back({p.t, p.x + dx * ring.radius * step, p.y + dy * ring.radius * step});
            k.scale = c.keyframes.scale;
            // The ring's alpha multiplies the clip's own fade, so the halo fades with it: a key of
            // 0.5 under the light ring becomes 0.12. Without opacity keys the ring's alpha holds
            // throughout.
            if (c.keyframes.opacity.empty())
              k.opacity = {{0, ring.alpha}};
            else
              for (const auto& o : c.keyframes.opacity)
                k.opacity.push_back({o.t, o.v * ring.alpha});
            FxClipChanges ch;
            ch.blend = "additive";
            ch.inner = std::optional<FxInnerWorld>();
            ch.keyframes = std::move(k);
            clips.push_back(c.copyWith(ch));
          }
      }
      clips.push_back(c);
    }
    tracks.push_back(track.copyWith(std::move(clips)));
  }
  return timeline.copyWith(std::move(tracks));
}

FxTimeline aetherTalonBloomed(const FxTimeline& timeline) {
  return aetherTalonBloomed(timeline, aetherTalonBloomDefault());
}

// The host's width wins over the one in the options, which counts only when there is no host. The
// bloom is applied as a transform at spawn time, so the stored timeline stays as it is.
TimelinePlayer* spawnAetherTimeline(Component& game, const std::string& id, PositionComponent* host,
                                    const AetherSpawn& a) {
  SpawnFxOptions o;
  o.host = host;
  o.feet = a.feet;
  o.width = host ? host->width() : a.width;
  o.mirrored = a.mirrored;
  o.sizeScale = a.sizeScale;
  o.worldLocked = a.worldLocked;
  if (a.bloom) o.transform = [](const FxTimeline& t) { return aetherTalonBloomed(t); };
  return spawnFxTimeline(&game, id, o);
}

const std::vector<game::VineLeafTile>& aetherTalonMoteTiles() {
  static const std::vector<game::VineLeafTile> tiles{
      {0, 0, 14, 18},   {15, 0, 12, 12},  {28, 0, 14, 16},  {43, 0, 14, 16},  {58, 0, 12, 18},
      {71, 0, 14, 16},  {86, 0, 12, 22},  {99, 0, 14, 18},  {114, 0, 32, 40}, {147, 0, 10, 12},
      {158, 0, 34, 38}, {193, 0, 8, 10},  {202, 0, 4, 8},   {207, 0, 28, 22}, {236, 0, 14, 16},
      {251, 0, 12, 12}, {264, 0, 26, 20}, {291, 0, 14, 18}, {306, 0, 13, 16}, {320, 0, 34, 32},
      {355, 0, 34, 24}, {390, 0, 18, 18}, {409, 0, 12, 12}, {422, 0, 16, 14}, {439, 0, 36, 24},
      {476, 0, 15, 10}, {492, 0, 22, 14}, {515, 0, 8, 8}};
  return tiles;
}

// The sheet is checked before the registry, so the result is null without an image even if a field
// was stored earlier. The scale and the bloom matter only when the field is created.
game::VineLeafField* aetherTalonMoteField(Component& game, double scale) {
  const auto sheet = fxSheet(QStringLiteral("aether_talon_motes"));
  if (!sheet || sheet->image().isNull()) return nullptr;
  if (auto* field = moteFields().find(&game)) return field;
  std::vector<game::VineLeafBloom> bloom;
  for (const auto& r : aetherBloomRings(aetherTalonBloomDefault()))
    bloom.push_back({r.radius, r.alpha});
  auto* field = game.add(std::make_unique<game::VineLeafField>(sheet->image(), 160, scale,
                                                               aetherTalonMoteTiles(), bloom));
  moteFields().put(&game, field);
  return field;
}

// A fighter box of 256 means scale 1 and one of 128 means 0.5, but only the emission that creates
// the scene's field has its box used this way. Returns 0 when there is no field.
int spawnAetherTalonMotes(Component& game, const AetherMotes& m) {
  auto* field = aetherTalonMoteField(game, m.fighterBox / 256);
  if (!field) return 0;
  return field->emit(m.count, moteRng(), m.at.x(), m.at.y(), m.dir, 0.4, m.speed);
}

VisualRandom& aetherMoteRandom() {
  return moteRng();
}

// The step must be positive or the loop would not end. A step of 0.09 over 0.12 s gives 0 and
// 0.09; zero or negative seconds give an empty list.
std::vector<double> steppedTimes(double step, double seconds) {
  std::vector<double> out;
  for (double t = 0; t < seconds; t += step) out.push_back(t);
  return out;
}

// Safe to repeat on a fighter that is already charging: the feet loop and the held talon each end
// their predecessor first, so no player is left running without a registry entry.
void spawnAetherTalonCharge(FxHost& scene, PositionComponent* fighter, double feetScale) {
  Component* game = sceneComponent(scene);
  if (!game || !fighter) return;
  for (const char* id :
       {"aether_talon_charge_timeline", "aether_talon_sigil_timeline", "aether_talon_arc_timeline"})
    spawnAetherTimeline(*game, id, fighter);
  spawnAetherFeetLoop(*game, fighter, feetScale);
  endWithExit(held().take(fighter));
  AetherSpawn s;
  s.worldLocked = false;
  if (auto* p = spawnAetherTimeline(*game, "aether_talon_held_timeline", fighter, s))
    held().put(fighter, p);
  // The hand lies 0.35 widths ahead and 0.55 heights above the position. A 200 by 200 fighter at
  // (500, 400) facing right has it at (570, 290).
  const double facing = facingOf(fighter);
  const QPointF hand = fighter->position().value() +
                       QPointF(facing * 0.35 * fighter->width(), -0.55 * fighter->height());
  spawnAetherTalonMotes(*game, {hand, 10, facing, fighter->width(), 0.4});
}

// The previous loop is ended before the new one is tried, so a failed spawn leaves the fighter
// without a loop and returns null.
TimelinePlayer* spawnAetherFeetLoop(Component& game, PositionComponent* fighter, double sizeScale) {
  if (!fighter) return nullptr;
  endWithExit(feetLoops().take(fighter));
  AetherSpawn s;
  s.sizeScale = sizeScale;
  auto* p = spawnAetherTimeline(game, "aether_feet_loop_timeline", fighter, s);
  if (!p) return nullptr;
  // Once detached from its host, the loop is found again through the registry entry made on the
  // next line, which the release function relies on.
  p->detachFromHost();
  feetLoops().put(fighter, p);
  return p;
}

// Ends both players a charge leaves behind. Calling it without a charge does nothing.
void releaseAetherTalonHeld(PositionComponent* fighter) {
  endWithExit(held().take(fighter));
  releaseAetherFeetLoop(fighter);
}

void releaseAetherFeetLoop(PositionComponent* fighter) {
  endWithExit(feetLoops().take(fighter));
}

// Throws 14 motes forward at once, then schedules a trail of 2 motes thrown backward every 0.05 s
// and a print every 0.09 s. For 0.12 s the trail falls at 0, 0.05 and 0.1 and the prints at 0 and
// 0.09. The facing is read once here, so turning round in mid-dash does not flip the trail.
void spawnAetherTalonDashMotes(FxHost& scene, PositionComponent* fighter, double seconds) {
  Component* game = sceneComponent(scene);
  if (!game || !fighter) return;
  const double facing = facingOf(fighter);
  const double width = fighter->width();
  spawnAetherTalonMotes(*game, {raisedOn(fighter, 0.5), 14, facing, width, 0.9});
  // The callbacks run later, when the fighter or the scene may be gone, so they hold refs and
  // check them instead of keeping raw pointers.
  Component::Ref<PositionComponent> ref(fighter);
  Component::Ref<Component> gameRef(game);
  for (double t : steppedTimes(0.05, seconds))
    scene.addGameDelayed(t, [ref, gameRef, facing, width] {
      auto* f = ref.get();
      auto* g = gameRef.get();
      if (!f || !g || !f->isMounted()) return;
      spawnAetherTalonMotes(*g, {raisedOn(f, 0.45), 2, -facing, width, 0.35});
    });
  for (double t : steppedTimes(0.09, seconds))
    scene.addGameDelayed(t, [ref, gameRef, facing] {
      auto* f = ref.get();
      auto* g = gameRef.get();
      if (!f || !g || !f->isMounted()) return;
      AetherSpawn s;
      // The print gets a floor point and no host, so it stays where the fighter stood. Width and
      // mirroring therefore have to be given by hand.
      s.feet = game::fighterFloorPoint(f);
      s.width = f->width();
      s.mirrored = facing < 0;
      spawnAetherTimeline(*g, "aether_talon_print_timeline", nullptr, s);
    });
}

// The attacker's facing decides both the mirroring and the direction of the motes, so the burst
// points away from the blow whichever way the target looks.
void spawnAetherTalonHitRune(FxHost& scene, PositionComponent* attacker,
                             PositionComponent* target) {
  Component* game = sceneComponent(scene);
  if (!game || !attacker || !target) return;
  const double facing = facingOf(attacker);
  releaseAetherTalonHeld(attacker);
  AetherSpawn s;
  s.mirrored = facing < 0;
  spawnAetherTimeline(*game, "aether_talon_burst_timeline", target, s);
  spawnAetherTimeline(*game, "aether_talon_hit_rune_timeline", target, s);
  spawnAetherTalonMotes(*game, {raisedOn(target, 0.5), 28, facing, target->width(), 1});
}

int aetherHeldCount() {
  return held().size();
}
int aetherFeetLoopCount() {
  return feetLoops().size();
}

}  // namespace grivvet::fx
