/*
 * Emits glyphs, focus lines and bloomed timelines for missiles, their casts and hits, and forming
 * drones. All glyphs of one scene go through a single field, built on first use and registered
 * under that scene, while every scene draws from one random source. The spawns taking an FxHost
 * first resolve its scene component and do nothing without one. Their delayed steps hold component
 * refs and test them again when they run, since a scene, fighter or anchor may have gone during
 * the wait.
 */
#include "fx/tech/tech_missile_bit_fx.h"

#include <algorithm>

#include "engine/sprite.h"
#include "engine/visual_random.h"
#include "fx/aether/aether_talon_fx.h"
#include "fx/aether/aether_wave_b_fx.h"
#include "fx/aether/ref_registry.h"
#include "fx/character/character_fx.h"
#include "fx/fighter_steps.h"
#include "fx/fx_host.h"
#include "fx/fx_sheet_registry.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {

namespace {

RefRegistry<Component, game::VineLeafField>& glyphFields() {
  static RefRegistry<Component, game::VineLeafField> r;
  return r;
}
VisualRandom& glyphRng() {
  static VisualRandom rng;
  return rng;
}
// The transform adds the bloom to the timeline before it is spawned. The missile body and the
// drone form pass worldLocked as false; both play on hosts that move.
TimelinePlayer* bloomedOn(Component& scene, const std::string& id, PositionComponent* host,
                          std::optional<bool> mirrored, double width, double sizeScale = 1,
                          bool worldLocked = true) {
  SpawnFxOptions o;
  o.transform = [](const FxTimeline& t) { return aetherTalonBloomed(t); };
  o.host = host;
  o.mirrored = mirrored;
  o.width = width;
  o.sizeScale = sizeScale;
  o.worldLocked = worldLocked;
  return spawnFxTimeline(&scene, id, o);
}

}  // namespace

// Each tile's x is the sum of the widths before it plus one pixel each, so the first four start at
// 0, 4, 8 and 17. Changing or reordering one size shifts every later tile, so the table must match
// the sheet's order exactly.
const std::vector<game::VineLeafTile>& techGlyphTiles() {
  static const std::vector<game::VineLeafTile> tiles = [] {
    constexpr int sizes[54][2] = {
        {3, 3},   {3, 4},   {8, 3},   {3, 3},   {3, 4},   {20, 30}, {12, 15}, {12, 14}, {22, 23},
        {15, 16}, {12, 16}, {14, 16}, {15, 18}, {7, 8},   {21, 26}, {21, 23}, {8, 10},  {4, 6},
        {22, 21}, {12, 13}, {17, 18}, {26, 27}, {21, 20}, {19, 25}, {6, 6},   {30, 31}, {12, 12},
        {18, 18}, {16, 16}, {15, 14}, {9, 10},  {12, 12}, {15, 16}, {14, 13}, {29, 28}, {16, 13},
        {21, 21}, {16, 14}, {29, 28}, {15, 14}, {36, 35}, {17, 17}, {12, 11}, {26, 28}, {20, 20},
        {21, 20}, {16, 19}, {21, 23}, {23, 25}, {34, 37}, {16, 17}, {9, 10},  {20, 32}, {19, 20}};
    std::vector<game::VineLeafTile> out;
    int x = 0;
    for (const auto& s : sizes) {
      out.push_back({x, 0, s[0], s[1]});
      x += s[0] + 1;
    }
    return out;
  }();
  return tiles;
}

// The sheet is tested before the registry, so a missing sheet gives null even when the scene
// already has a field. The scale only counts when the field is built: after a first emission at
// width 256 (scale 1), one at width 512 still gets scale 1.
game::VineLeafField* techGlyphField(Component& scene, double scale) {
  const auto sheet = fxSheet(QStringLiteral("tech_glyphs"));
  if (!sheet || sheet->image().isNull()) return nullptr;
  if (auto* field = glyphFields().find(&scene)) return field;
  std::vector<game::VineLeafBloom> bloom;
  for (const auto& r : aetherBloomRings(aetherTalonBloomDefault()))
    bloom.push_back({r.radius, r.alpha});
  auto* field = scene.add(
      std::make_unique<game::VineLeafField>(sheet->image(), 200, scale, techGlyphTiles(), bloom));
  glyphFields().put(&scene, field);
  return field;
}

int spawnTechGlyphs(Component& scene, QPointF at, int count, double direction, double width,
                    double speed) {
  // An empty emission leaves before the field is created, so it can't fix the scene's glyph scale.
  if (count <= 0) return 0;
  auto* field = techGlyphField(scene, width / 256);
  if (!field) return 0;
  return field->emit(count, glyphRng(), at.x(), at.y(), direction, 0.4, speed);
}

// Width 256 gives 3 and width 100 gives 1.17, raised to 1.5; the floor takes over below width 128.
// Width 0 counts as 256 and gives 3.
double techFocusLineScale(double width) {
  return std::max(3 * (width > 0 ? width / 256 : 1.0), 1.5);
}

void spawnTechFocusLines(Component& scene, PositionComponent* host, double width, double seconds,
                         std::optional<QPointF> focus) {
  if (!host) return;
  scene.add(std::make_unique<game::AnimeFocusLines>(
      QColor::fromRgba(0xFFFFF1B0), QColor::fromRgba(0xFF8A5A12),
      focus.value_or(raisedOn(host, 0.5)), host, seconds, techFocusLineScale(width),
      game::FocusLinesOptions{.accent = QColor::fromRgba(0xFFFFD24A), .accentShare = 0.5}));
}

// A target straight above or below counts as flying right. The result is null without a scene
// component, so the caller must test it before moving the anchor.
FloorBurstAnchor* spawnTechMissileFlight(FxHost& scene, QPointF from, QPointF to, double width) {
  Component* game = sceneComponent(scene);
  if (!game) return nullptr;
  const double dir = to.x() >= from.x() ? 1 : -1;
  auto* anchor = game->add(std::make_unique<FloorBurstAnchor>(from, width, nullptr, 100));
  bloomedOn(*game, "tech_missile_timeline", anchor, dir < 0, width, 1, false);
  Component::Ref<FloorBurstAnchor> ref(anchor);
  Component::Ref<Component> gameRef(game);
  // The trail is scheduled up front, but each step reads the anchor's position when it fires, so
  // the glyphs follow wherever the caller has moved it. They stream against the flight, hence
  // -dir, and stop once the anchor is unmounted.
  for (double t = 0; t < 0.35; t += 0.035)
    scene.addGameDelayed(t, [ref, gameRef, dir, width] {
      auto* a = ref.get();
      if (!a || !a->isMounted() || !gameRef.get()) return;
      spawnTechGlyphs(*gameRef.get(), a->position().value(), 2, -dir, width, 0.25);
    });
  return anchor;
}

void spawnTechMissileHit(FxHost& scene, PositionComponent* target, double fromX) {
  Component* game = sceneComponent(scene);
  if (!game || !target) return;
  // The burst and the glyphs point away from the shot's origin; equal x counts as coming from the
  // left.
  const double dir = fromX <= target->x() ? 1 : -1;
  bloomedOn(*game, "tech_burst_timeline", target, dir < 0, target->width());
  spawnTechGlyphs(*game, raisedOn(target, 0.5), 30, dir, target->width());
  spawnTechFocusLines(*game, target, target->width(), 0.35);
  spawnAetherCinema(*game, target, "aether_cinema_rare_timeline");
  scene.shakeCamera(2);
}

void spawnTechMissileBitCast(FxHost& scene, PositionComponent* caster) {
  Component* game = sceneComponent(scene);
  if (!game || !caster) return;
  const double dir = game::fighterFacesLeft(caster) ? -1 : 1;
  bloomedOn(*game, "tech_cast_timeline", caster, dir < 0, caster->width());
  Component::Ref<PositionComponent> ref(caster);
  Component::Ref<Component> gameRef(game);
  // The direction is fixed when the cast starts, while the caster's place and width are read 0.12
  // s later.
  scene.addGameDelayed(0.12, [ref, gameRef, dir] {
    auto* c = ref.get();
    if (!c || !c->isMounted() || !gameRef.get()) return;
    spawnTechGlyphs(*gameRef.get(), raisedOn(c, 0.75), 12, dir, c->width(), 0.45);
  });
}

// The base is initialised before at_, so at() is called while the parameter is still whole and
// only then moved into the member. The function must not be empty, as calling an empty
// std::function throws.
TechRidingPoint::TechRidingPoint(std::function<QPointF()> at, double width)
    : FloorBurstAnchor(at(), width), at_(std::move(at)) {}

void TechRidingPoint::update(double dt) {
  // The anchor moves before the base update, so that update already works with this frame's place.
  setPosition(at_());
  FloorBurstAnchor::update(dt);
}

// Everything starts after a 0.3 s wait, and the point function is called then and on later
// updates, so whatever it captures must outlive the effect.
void spawnTechDroneForm(FxHost& scene, std::function<QPointF()> at, bool mirrored,
                        std::function<void()> onDone, double width, double size) {
  Component* game = sceneComponent(scene);
  if (!game || !at) return;
  FxHost* host = &scene;
  Component::Ref<Component> gameRef(game);
  scene.addGameDelayed(0.3, [host, gameRef, at, mirrored, onDone, width, size] {
    Component* g = gameRef.get();
    // With the scene gone during the wait there is nothing to play, but the caller still gets its
    // completion.
    if (!g) {
      if (onDone) onDone();
      return;
    }
    auto* point = g->add(std::make_unique<TechRidingPoint>(at, width));
    // Scales the first clip to the wanted size: with a relative width of 0.5, width 256 and size
    // 192, the clip would be 128 wide, so the scale is 192 / 128 = 1.5. Without a timeline, track
    // or clip, or with a width that is not positive, it stays 1.
    double scale = 1;
    if (auto t = FxTimelineStore::of("tech_drone_form_timeline");
        t && !t->tracks.empty() && !t->tracks[0].clips.empty()) {
      const double w = t->tracks[0].clips[0].sizeRel.w;
      if (w > 0 && width > 0) scale = size / (w * width);
    }
    auto* player = bloomedOn(*g, "tech_drone_form_timeline", point, mirrored, width, scale, false);
    spawnTechGlyphs(*g, at(), 16, mirrored ? -1 : 1, width, 0.6);
    spawnTechFocusLines(*g, point, width, 0.3, point->position().value());
    // If no player was spawned the wait is 0, so completion still comes instead of hanging on a
    // missing timeline.
    const double wait = player ? player->timeline().duration : 0;
    Component::Ref<TechRidingPoint> pointRef(point);
    host->addGameDelayed(wait, [pointRef, onDone] {
      // Completion doesn't depend on the riding point: it runs first, and the point is removed
      // only if it still exists.
      if (onDone) onDone();
      if (auto* p = pointRef.get()) p->removeFromParent();
    });
  });
}

}  // namespace grivvet::fx
