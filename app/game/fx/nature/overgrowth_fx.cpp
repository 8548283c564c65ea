/*
 * Grows floor vines in stages and plays the cast eruption that goes with them. The vine set is
 * parsed from a sheet and its JSON; OvergrowthVines turns a stage into pieces, and places them
 * again on the moving backdrop in each update. Bits and bursts are queued per piece in
 * pendingCalls_, move to scheduled_ once the piece has a sprout time, and run from update() when
 * due. The eruption waits 0.8 s, then hands its growth to the vines if there are any, or spawns
 * passing effects instead.
 */
#include "fx/nature/overgrowth_fx.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "assets/asset_bundle.h"
#include "core/curves.h"
#include "core/utils/logging.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/sprite_component.h"
#include "fx/ability_palette.h"
#include "fx/character/anime_focus_lines.h"
#include "fx/character/character_fx.h"
#include "fx/character/cinema_letterbox.h"
#include "fx/fighter_steps.h"
#include "fx/fire_spark_sprites.h"
#include "fx/floor_sort_layer.h"
#include "fx/nature/nature_motes.h"
#include "fx/nature/nature_self_fx.h"
#include "fx/particle_flight.h"
#include "fx/piece_particle.h"
#include "simulation/fighter.h"
#include "utils/json_text.h"

namespace grivvet::game {

namespace {

using Json = nlohmann::ordered_json;

// Throws instead of falling back to a default, so one bad number rejects the whole set; loadFor
// catches it and logs the text.
double num(const Json& v, const char* what) {
  if (!v.is_number()) throw std::runtime_error(std::string(what) + " is not a number");
  const double d = v.get<double>();
  if (!std::isfinite(d)) throw std::runtime_error(std::string(what) + " is not finite");
  return d;
}

QPointF point(const Json& v, const char* what) {
  if (!v.is_array() || v.size() != 2)
    throw std::runtime_error(std::string(what) + " is not a pair of numbers");
  return {num(v[0], what), num(v[1], what)};
}

// Reads x, y, width and height. A rect that touches the sheet's edge passes, one that crosses it
// throws, and a null image skips the bounds check because there is no size to compare with.
QRectF rect(const Json& v, const QImage& image) {
  if (!v.is_array() || v.size() != 4) throw std::runtime_error("rect is not four numbers");
  const QRectF r(num(v[0], "rect"), num(v[1], "rect"), num(v[2], "rect"), num(v[3], "rect"));
  if (r.width() < 0 || r.height() < 0) throw std::runtime_error("rect has a negative size");
  if (!image.isNull() && !QRectF(QPointF(0, 0), QSizeF(image.size())).contains(r))
    throw std::runtime_error("rect lies outside the sheet");
  return r;
}

// Returns a reference into the given object, so that object has to outlive the use of the result.
const Json& required(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key))
    throw std::runtime_error(std::string("missing \"") + key + "\"");
  return object.at(key);
}

// place() asks this for its components in each update, so an unchanged priority is left alone.
void setVinePriority(Component* c, int p) {
  if (c && c->priority() != p) c->setPriority(p);
}

// Nature focus lines on a fighter's mid-body, with those of the fighters still in the scene cut
// out of them.
void addNatureFocusLines(Component& game, PositionComponent* on, double seconds, double scale,
                         const std::vector<PositionComponent*>& cutOut) {
  const auto& nature = *fx::abilityPalette("nature");
  FocusLinesOptions lines;
  lines.accent = QColor::fromRgba(nature.glow);
  lines.accentShare = 0.5;
  // The callback may run after a fighter has left the scene, so it holds references and filters
  // them at each call rather than keeping raw pointers.
  std::vector<Component::Ref<PositionComponent>> refs(cutOut.begin(), cutOut.end());
  lines.occluders = [refs] {
    std::vector<PositionComponent*> out;
    for (const auto& ref : refs)
      if (fighterPresent(ref.get())) out.push_back(ref.get());
    return out;
  };
  game.add(std::make_unique<AnimeFocusLines>(QColor::fromRgba(nature.core),
                                             QColor::fromRgba(nature.floor), fx::raisedOn(on, 0.5),
                                             on, seconds, scale, std::move(lines)));
}

}  // namespace

// --- Vine set ---------------------------------------------------------------------------------

QString overgrowthLookText(OvergrowthLook look) {
  switch (look) {
    case OvergrowthLook::colour:
      return QStringLiteral("OvergrowthLook.colour");
    case OvergrowthLook::white:
      return QStringLiteral("OvergrowthLook.white");
    case OvergrowthLook::hidden:
      return QStringLiteral("OvergrowthLook.hidden");
  }
  return {};
}

// Blinks in slots of 0.06 s, white on even ones and hidden on odd ones, and turns to colour for
// good at 0.36. So 0.05 is slot 0 and white, 0.08 is slot 1 and hidden.
OvergrowthLook overgrowthLookAt(double t) {
  if (t >= 0.36) return OvergrowthLook::colour;
  return (long long)std::floor(t / 0.06) % 2 != 0 ? OvergrowthLook::hidden : OvergrowthLook::white;
}

// Throws std::runtime_error on the first value that does not fit, so the caller gets a complete
// set or none. The stages, layerSize and texelsPerPx are required; debris, angle and bits may be
// absent or null.
OvergrowthVineSet OvergrowthVineSet::fromJson(QImage image, const Json& json) {
  OvergrowthVineSet set;
  set.image = image;
  const Json& stages = required(json, "stages");
  if (!stages.is_object()) throw std::runtime_error("\"stages\" is not an object");
  for (const auto& [name, list] : stages.items()) {
    std::size_t used = 0;
    int stage = 0;
    try {
      stage = std::stoi(name, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // The whole name has to be the number: "12" uses both characters, while "2b" stops after one
    // and is refused. Text that is no number, or one too large for an int, makes stoi throw and
    // ends here with used at 0.
    if (used == 0 || used != name.size()) throw std::runtime_error("stage name " + name);
    if (!list.is_array()) throw std::runtime_error("stage " + name + " is not a list");
    std::vector<OvergrowthPieceData> pieces;
    for (const auto& p : list) {
      OvergrowthPieceData d;
      d.rect = rect(required(p, "rect"), image);
      d.pos = point(required(p, "pos"), "pos");
      d.base = point(required(p, "base"), "base");
      if (p.contains("debris") && !p.at("debris").is_null()) {
        const Json& debris = p.at("debris");
        if (!debris.is_array()) throw std::runtime_error("debris is not a list");
        for (const auto& b : debris) {
          OvergrowthDebrisData bit;
          bit.rect = rect(required(b, "rect"), image);
          bit.pos = point(required(b, "pos"), "pos");
          // Anything but the text "float", a missing kind included, makes a bit that falls.
          bit.floats = b.contains("kind") && b.at("kind").is_string() &&
                       b.at("kind").get<std::string>() == "float";
          d.debris.push_back(bit);
        }
      }
      pieces.push_back(std::move(d));
    }
    // Names that give the same number, such as "1" and "01", share one entry, and the later one in
    // the file wins.
    set.stages[stage] = std::move(pieces);
  }
  const QPointF layer = point(required(json, "layerSize"), "layerSize");
  if (layer.x() < 0 || layer.y() < 0) throw std::runtime_error("layerSize is negative");
  set.layerSize = QSizeF(layer.x(), layer.y());
  set.texelsPerPx = num(required(json, "texelsPerPx"), "texelsPerPx");
  if (set.texelsPerPx < 0) throw std::runtime_error("texelsPerPx is negative");
  if (json.contains("angle") && !json.at("angle").is_null())
    set.angle = num(json.at("angle"), "angle");
  if (json.contains("bits") && !json.at("bits").is_null()) {
    const Json& bits = json.at("bits");
    if (!bits.is_object()) throw std::runtime_error("\"bits\" is not an object");
    for (const auto& [key, b] : bits.items())
      set.bits[QString::fromStdString(key)] = rect(required(b, "rect"), image);
  }
  return set;
}

// Accepts a null fighter and skips null actions, so the battle check can pass both sides on as
// they are.
bool fighterHasAbility(const Fighter* f, const char* id) {
  if (!f) return false;
  for (const auto& a : f->actions())
    if (a && a->id == id) return true;
  return false;
}

bool battleHasOvergrowth(const Fighter* a, const Fighter* b) {
  return fighterHasAbility(a, "heartwood_rite") || fighterHasAbility(b, "heartwood_rite");
}

// Gives a null pointer both when neither fighter has the ability and when loading fails; only the
// failure is logged as an error. The world name is used for the log text alone.
QCoro::Task<std::shared_ptr<const OvergrowthVineSet>> OvergrowthVineSet::loadFor(Component&,
                                                                                 QString world,
                                                                                 const Fighter* a,
                                                                                 const Fighter* b) {
  if (!battleHasOvergrowth(a, b)) co_return std::shared_ptr<const OvergrowthVineSet>();
  try {
    const QString sheet = QStringLiteral("fx/overgrowth/floor/vines.png");
    // Image and JSON are both evicted before they are read, so the pair is loaded together and not
    // mixed with an earlier cached half.
    ImageCache::shared().evict(sheet);
    const QImage image = ImageCache::shared().loadNow(sheet);
    if (image.isNull()) throw std::runtime_error("cannot read the image " + sheet.toStdString());
    const QString key = QStringLiteral("assets/images/fx/overgrowth/floor/vines.json");
    AssetBundle::shared().evict(key);
    const auto text = AssetBundle::shared().loadText(key);
    if (!text) throw std::runtime_error("cannot read " + key.toStdString());
    auto set = std::make_shared<OvergrowthVineSet>(fromJson(image, parseJson(text->toStdString())));
    app::Debug::log(QStringLiteral("Overgrowth: vine set floor loaded for %1 (%2x%3, %4 bytes)")
                        .arg(world)
                        .arg(image.width())
                        .arg(image.height())
                        .arg(qint64(image.width()) * image.height() * 4),
                    QStringLiteral("Overgrowth"));
    co_return std::shared_ptr<const OvergrowthVineSet>(set);
  } catch (const std::exception& e) {
    // The failure ends here, so callers of the task test for null and need no handler for a bad
    // sheet.
    app::Debug::error(QStringLiteral("Overgrowth: vine set floor failed to load: %1")
                          .arg(QString::fromUtf8(e.what())),
                      app::describeError(e));
  }
  co_return std::shared_ptr<const OvergrowthVineSet>();
}

// --- Growth -----------------------------------------------------------------------------------

double GroundGrowth::progress() const {
  // An infinite sproutAt marks a piece that still waits for its sprout, so it has no progress
  // however long its clock has run.
  if (!std::isfinite(sproutAt)) return 0;
  // With sproutAt 0.6 and a duration of 0.6, clock 0.9 gives 0.5. A duration of zero counts as
  // grown at once and avoids the division.
  return growDuration > 0 ? std::clamp((clock - sproutAt) / growDuration, 0.0, 1.0) : 1.0;
}

// The ease makes most of the piece appear early: half the progress already shows 0.875 of it.
double GroundGrowth::growthReveal() const {
  return Curves::easeOutCubic(progress());
}

// The clock stops once the piece is grown. A tilt of zero leaves the angle untouched, which
// matters for pieces whose angle OvergrowthVines::place sets.
void GroundGrowth::stepGrowth(PositionComponent& self, double dt) {
  if (grown()) {
    if (tilt != 0 && self.angle() != 0) self.setAngle(0);
    return;
  }
  clock += dt;
  // easeOutBack runs past 1 before it settles, so the piece swings a little beyond upright and
  // comes back.
  if (tilt != 0) self.setAngle(tilt * (1 - Curves::easeOutBack(progress())));
}

// Uncovers the drawing from the bottom up. At a reveal of 0.875, a piece 100 high is clipped to y
// 12.5 and below; a full reveal draws without a clip.
void GroundGrowth::renderRevealed(QPainter& painter, QSizeF size,
                                  const std::function<void()>& draw) const {
  const double r = growthReveal();
  if (r <= 0) return;
  if (r >= 1) {
    draw();
    return;
  }
  painter.save();
  // Intersecting keeps a clip that the painter already has; replacing it would let the piece draw
  // outside that area.
  painter.setClipRect(QRectF(0, (1 - r) * size.height(), size.width(), r * size.height()),
                      Qt::IntersectClip);
  draw();
  painter.restore();
}

// The sprite is built from data_.rect because data has been moved from by then, so data_ must stay
// declared before sprite_.
OvergrowthVineSprite::OvergrowthVineSprite(const OvergrowthVineSet& set, OvergrowthPieceData data)
    : PositionComponent(QPointF(), data.rect.size()),
      data_(std::move(data)),
      sprite_(set.image, data_.rect) {
  plain_.nearest = true;
  white_.nearest = true;
  // SrcIn keeps the sprite's own alpha and swaps its colours for white, which gives the blink a
  // solid silhouette.
  white_.colorFilter = ColorFilter::mode(QColor(255, 255, 255), BlendMode::SrcIn);
}

void OvergrowthVineSprite::drawSprite(QPainter& painter) {
  if (look == OvergrowthLook::hidden) return;
  sprite_.render(painter, QRectF(QPointF(0, 0), size()),
                 look == OvergrowthLook::white ? white_ : plain_);
}

void OvergrowthVineSprite::render(QPainter& painter) {
  drawSprite(painter);
}

// The look follows the time since the sprout, held at 0 before it. A waiting piece therefore gets
// the white look, but its reveal is 0 and render draws nothing.
void OvergrowthVinePiece::update(double dt) {
  stepGrowth(*this, dt);
  look =
      grown()
          ? OvergrowthLook::colour
          : overgrowthLookAt(std::max(0.0, clock - (std::isfinite(sproutAt) ? sproutAt : clock)));
}

void OvergrowthVinePiece::render(QPainter& painter) {
  renderRevealed(painter, size(), [&] { drawSprite(painter); });
}

OvergrowthKeptGrowth::OvergrowthKeptGrowth(VineLashFramePiece* piece, double growSeconds)
    : piece_(piece), growSeconds_(growSeconds) {}

void OvergrowthKeptGrowth::update(double dt) {
  // The age goes on even after the piece is gone, because settled() waits for it to reach
  // growSeconds.
  age_ += dt;
  auto* p = piece_.get();
  if (!p) return;
  const int n = p->frameCount();
  const int index = vineLashFrameAt(n, age_, growSeconds_, INFINITY, 1).value_or(0);
  p->setFrame(n - 1 - index);
}

// --- Placement rules --------------------------------------------------------------------------

int overgrowthPriority(const std::vector<PositionComponent*>& fighters, double y) {
  // Here front is the highest-priority fighter whose floor lies above y on the screen, so the vine
  // belongs in front of it. The fighter called behind is the lowest-priority one whose floor is at
  // y or below, and the vine belongs behind it.
  PositionComponent* front = nullptr;
  PositionComponent* behind = nullptr;
  for (auto* f : fighters) {
    if (!f) continue;
    if (fighterFloorY(f) < y) {
      if (!front || f->priority() > front->priority()) front = f;
    } else if (!behind || f->priority() < behind->priority()) {
      behind = f;
    }
  }
  if (!front && !behind) return -1;
  // One priority step per 6 units of floor distance, rounded away from zero and limited to -2..4.
  // A distance of 10 gives 2 and -10 gives -2; a distance of exactly 0 becomes -1, so a vine on a
  // fighter's own floor line goes behind.
  auto offset = [&](PositionComponent* f) {
    const double d = (y - fighterFloorY(f)) / 6;
    if (d > 0) return std::min(int(std::ceil(d)), 4);
    int o = int(std::floor(d));
    if (o == 0) o = -1;
    return std::max(o, -2);
  };
  // When fighters stand on both sides of y, the one called front decides. With its floor at 100
  // and priority 10, a vine at y 112 gets 10 + 2 = 12.
  if (front) return front->priority() + std::max(offset(front), 1);
  return behind->priority() + std::min(offset(behind), -1);
}

double overgrowthBaseClearOfBodies(const std::vector<PositionComponent*>& fighters, double x,
                                   double halfWidth, double baseY, double texel) {
  // Where a body overlaps sideways, the base is lifted to at least 3 texels above that fighter's
  // floor, so overgrowthPriority then sorts it behind. With a fighter 256 wide and a half width of
  // 40, overlap means centres less than 116.8 apart. The minimum only ever raises the base, and
  // several bodies give the highest one.
  for (auto* f : fighters)
    if (f && std::abs(f->x() - x) < 0.3 * f->width() + halfWidth)
      baseY = std::min(baseY, fighterFloorY(f) - 3 * texel);
  return baseY;
}

// The order of the arguments matters: a is the standing piece and b the new one. The bases may
// differ by 6 on each axis, and b may be smaller by any amount but at most 15% larger, so a piece
// 100 wide covers one of up to 115.
bool overgrowthSameSpot(const OvergrowthPieceData& a, const OvergrowthPieceData& b) {
  return std::abs(a.base.x() - b.base.x()) <= 6 && std::abs(a.base.y() - b.base.y()) <= 6 &&
         b.rect.width() <= a.rect.width() * 1.15 && b.rect.height() <= a.rect.height() * 1.15;
}

// Keeps at most ten spots, spread evenly over the list. For n = 25 these are 0, 2, 5, 7, 10, 12,
// 15, 17, 20 and 22; multiplying before the whole-number division is what spreads them.
std::vector<std::size_t> overgrowthBurstSpotsKept(std::size_t n) {
  std::vector<std::size_t> out;
  if (n <= 10) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(i);
  } else {
    for (std::size_t j = 0; j < 10; ++j) out.push_back(j * n / 10);
  }
  return out;
}

// --- Floor vines ------------------------------------------------------------------------------

OvergrowthVines::OvergrowthVines(Fighters fighters, PositionComponent* backdrop,
                                 std::shared_ptr<const OvergrowthVineSet> set)
    : fighters_(std::move(fighters)), backdrop_(backdrop), set_(std::move(set)) {}

// Null unless the direct parent is a Game; scheduled actions and entrance effects wait for or
// depend on that.
Component* OvergrowthVines::gameRoot() const {
  Component* p = parent();
  return p && dynamic_cast<Game*>(p) ? p : nullptr;
}

namespace {
// The drawn part of a backdrop sprite's image and the image's width, when it is a sprite.
std::optional<std::pair<QRectF, double>> drawnPart(const PositionComponent* b) {
  auto* sprite = dynamic_cast<const SpriteComponent*>(b);
  // A source without width is turned away because layerScale and layerLocal divide by it.
  if (!sprite || sprite->sprite().isNull() || sprite->sprite().source().width() <= 0)
    return std::nullopt;
  return std::pair{sprite->sprite().source(), double(sprite->sprite().image().width())};
}
}  // namespace

// Backdrop units per layer unit. A cropped sprite needs two steps: with an image 2000 wide, a
// layer of 1000 and a drawn part of 500 shown 1000 wide, the scale is 2 * 2 = 4.
double OvergrowthVines::layerScale() const {
  auto* b = backdrop_.get();
  if (!b || set_->layerSize.width() <= 0) return 1;
  if (auto part = drawnPart(b))
    return part->second / set_->layerSize.width() * (b->width() / part->first.width());
  return b->width() / set_->layerSize.width();
}

// Goes from layer units to image pixels, takes off the corner of the drawn part, then scales to
// the backdrop. With the part starting at x 500 in an image of 2 pixels per layer unit, shown at
// twice its size, layer x 300 becomes (600 - 500) * 2 = 200.
QPointF OvergrowthVines::layerLocal(QPointF p) const {
  auto* b = backdrop_.get();
  if (b && set_->layerSize.width() > 0)
    if (auto part = drawnPart(b)) {
      const double k = part->second / set_->layerSize.width();
      return (p * k - part->first.topLeft()) * (b->width() / part->first.width());
    }
  return p * layerScale();
}

// The first fighter sets the scale, 256 wide being 1; with no fighter the scale stays 1.
double OvergrowthVines::texel() const {
  const auto f = fighters();
  return f.empty() || !f.front() ? 1.0 : f.front()->width() / 256;
}

void OvergrowthVines::place() {
  auto* layer = backdrop_.get();
  const double s = layerScale(), k = set_->texelsPerPx;
  const QTransform T = layer ? layer->transform() : QTransform();
  const double angle = (layer ? layer->angle() : 0) + set_->angle;
  const auto fs = fighters();
  Game* game = findGame();
  // Each place is worked out afresh from the sheet data and the backdrop's transform, so a moving
  // or zooming floor adds up no error. Any position, size or angle set on a piece elsewhere is
  // overwritten here.
  for (auto* p : pieces_) {
    p->setPosition(T.map(layerLocal(p->data().pos)));
    p->setSize(p->data().rect.size() * k * s);
    p->setAngle(angle);
    p->baseY = T.map(layerLocal(p->data().base)).y();
    setVinePriority(p, overgrowthPriority(fs, p->baseY));
    if (game) fx::floorSort(game, p, p->baseY);
  }
  // Pins whose component is gone are dropped first, because the loop below uses the pointer
  // without a check.
  std::erase_if(pinned_, [](const Pinned& pin) {
    auto* c = pin.component.get();
    return !c || c->isRemoving() || c->isRemoved();
  });
  for (auto& pin : pinned_) {
    auto* c = pin.component.get();
    c->setPosition(pin.at.world());
    // Pinned growth turns with the backdrop only; the set's own angle applies to sheet pieces.
    c->setAngle(layer ? layer->angle() : 0);
    const double baseY = pin.base.world().y();
    setVinePriority(c, overgrowthPriority(fs, baseY));
    if (game) fx::floorSort(game, c, baseY);
  }
}

// Places the vines without moving the clock, so no scheduled action runs through this call.
void OvergrowthVines::syncToFloor() {
  if (!pieces_.empty() || !pinned_.empty()) place();
}

// Stores the component's position and its point on the floor in the backdrop's own coordinates, so
// it follows the floor from now on. The position must be final before the call, and without a
// backdrop nothing is pinned.
void OvergrowthVines::pin(PositionComponent* component, double floorY) {
  auto* layer = backdrop_.get();
  if (!component || !layer) return;
  const QPointF at = layer->fromParent(component->position().value());
  const QPointF base = layer->fromParent(QPointF(component->x(), floorY));
  pinned_.push_back({component, fx::FloorPoint{layer, at}, fx::FloorPoint{layer, base}});
}

// The lists hold raw pointers to pieces owned by the tree, so they are emptied together with the
// removal. showStage empties the maps keyed by those pieces before it calls this.
void OvergrowthVines::clearAll() {
  for (auto* p : pieces_) p->removeFromParent();
  pieces_.clear();
  newPieces_.clear();
  for (auto& pin : pinned_)
    if (auto* c = pin.component.get()) c->removeFromParent();
  pinned_.clear();
}

// The pieces are children of the game root, not of this component, so they would stay in the scene
// without this.
void OvergrowthVines::onRemove() {
  clearAll();
}

// Adds the pieces of a stage to those already standing; only an empty stage clears the floor.
// Asking for the current stage again does nothing. A tour leaves the new pieces waiting for
// sprout(), otherwise they sprout by themselves, nearest to the origin first.
void OvergrowthVines::showStage(std::optional<int> stage, PositionComponent* fighter, bool tour) {
  if (stage == currentStage) return;
  currentStage = stage;
  // These maps are keyed by pieces of the previous stage. Actions already in scheduled_ stay and
  // still run, unless the stage is empty.
  pendingCalls_.clear();
  kept_.clear();
  settleAt_.clear();
  if (!stage) {
    scheduled_.clear();
    tourList_.clear();
    clearAll();
    return;
  }
  auto it = set_->stages.find(*stage);
  // A stage that the sheet lacks leaves the standing vines alone, though currentStage already
  // holds its number.
  if (it == set_->stages.end()) return;
  std::vector<OvergrowthVinePiece*> fresh;
  for (const auto& d : it->second) {
    // Checked against earlier stages only: pieces_ grows after the loop, so two pieces of this
    // stage never push each other out.
    const bool taken = std::any_of(pieces_.begin(), pieces_.end(), [&](OvergrowthVinePiece* p) {
      return overgrowthSameSpot(p->data(), d);
    });
    if (taken) continue;
    auto piece = std::make_unique<OvergrowthVinePiece>(*set_, d);
    piece->growDuration = 0.6;
    // A tilt would fight with place(), which sets the angle in each update.
    piece->tilt = 0;
    piece->sproutAt = 0;
    fresh.push_back(piece.get());
    // Owned by the tree; the list keeps the raw pointers until clearAll.
    Component* host = gameRoot() ? gameRoot() : (parent() ? parent() : this);
    host->add(std::move(piece));
  }
  pieces_.insert(pieces_.end(), fresh.begin(), fresh.end());
  newPieces_ = fresh;
  app::Debug::log(QStringLiteral("Overgrowth: stage %1 (%2 new, %3 pieces)")
                      .arg(*stage)
                      .arg(fresh.size())
                      .arg(pieces_.size()),
                  QStringLiteral("Overgrowth"));
  // The reach below reads x() and width(), which are valid only once the new pieces have been
  // placed.
  place();
  double originX;
  if (fighter)
    originX = fighterFloorPoint(fighter).x();
  else if (auto* b = backdrop_.get())
    originX = b->toParent(QPointF(b->width() / 2, b->height() / 2)).x();
  else
    originX = 0;
  // Distance from the origin to the nearer edge of the piece, or 0 when the origin lies within its
  // span.
  auto reach = [&](OvergrowthVinePiece* p) {
    const double l = p->x(), r = p->x() + p->width();
    if (originX >= l && originX <= r) return 0.0;
    return std::min(std::abs(originX - l), std::abs(originX - r));
  };
  double maxReach = 0;
  for (auto* p : fresh) maxReach = std::max(maxReach, reach(p));
  tourList_.clear();
  if (tour) {
    // Nearest piece first; the stable sort keeps sheet order between equal distances, so the tour
    // is the same each time.
    tourList_ = fresh;
    std::stable_sort(tourList_.begin(), tourList_.end(),
                     [&](auto* a, auto* b) { return reach(a) < reach(b); });
    for (auto* p : fresh) p->sproutAt = INFINITY;
  } else {
    // The farthest piece starts 0.8 s in and the others in proportion: reaches of 0, 200 and 400
    // sprout at 0, 0.4 and 0.8. If all reaches are 0 they start together, without dividing by
    // zero.
    for (auto* p : fresh) p->sproutAt = maxReach > 0 ? 0.8 * reach(p) / maxReach : 0;
  }
  // Keeps a new piece unseen until its own update picks a look.
  for (auto* p : fresh) p->look = OvergrowthLook::hidden;
  place();
  // A tour passes no fighter, which leaves out the focus lines but still queues the bits and
  // bursts.
  if (Component* game = gameRoot()) entranceFx(*game, tour ? nullptr : fighter, originX);
}

// Notes a component that settled() has to wait for before it calls the owner done.
void OvergrowthVines::track(OvergrowthVinePiece* owner, Component* component) {
  if (owner && component) kept_[owner].emplace_back(component);
}

void OvergrowthVines::entranceFx(Component& game, PositionComponent* fighter, double originX) {
  const auto fs = fighters();
  // Sizes and focus lines are measured by the first fighter's width, so without one nothing is
  // queued.
  if (fs.empty()) return;
  const double w = fs.front()->width();
  const double t = w / 256;
  if (fighter)
    addNatureFocusLines(game, fighter, 0.4, std::max(3 * fx::fireSparkTexel(w), 1.5), fs);
  // Each piece's bits and bursts go out as it grows, bottom first.
  for (auto* piece : newPieces_) {
    std::vector<std::pair<double, Action>> actions;
    const double height = piece->height();
    const double middle = piece->x() + piece->width() / 2;
    auto* layer = backdrop_.get();
    const QTransform T = layer ? layer->transform() : QTransform();
    // Seeding from the rect's corner gives a piece the same stream each time it appears: left 10
    // and top 4 give the seed 314.
    VisualRandom seed(std::uint64_t(std::int64_t(piece->data().rect.left()) * 31 +
                                    std::int64_t(piece->data().rect.top())));
    // Shared by the closures of this piece, so each one goes on in the stream where the last one
    // stopped.
    auto rng = std::make_shared<VisualRandom>(seed.nextU64());
    Component::Ref<OvergrowthVines> self(this);
    Component::Ref<OvergrowthVinePiece> owner(piece);
    for (const auto& bit : piece->data().debris) {
      // texelsPerPx multiplies here, as in place(): a bit 20 texels wide at 0.5 spans 10 layer
      // units, so its centre lies 5 in from pos.
      const QPointF centre =
          bit.pos + QPointF(bit.rect.width(), bit.rect.height()) * set_->texelsPerPx / 2;
      const QPointF p = T.map(layerLocal(centre));
      // 0 at the base and 1 at the top of the piece; a piece without height counts as all base.
      const double f = height > 0 ? std::clamp((piece->baseY - p.y()) / height, 0.0, 1.0) : 0.0;
      const double side = p.x() >= middle ? 1 : -1;
      const QRectF rect = bit.rect;
      const bool floats = bit.floats;
      // Kept in backdrop coordinates, since the floor may have moved by the time the bit is
      // thrown.
      const QPointF local = layer ? layer->fromParent(p) : p;
      // The delay follows the bit's height within 0.8 of the 0.6 s growth: a bit halfway up goes
      // out after 0.24 s, one at the top after 0.48 s.
      actions.emplace_back(
          f * 0.6 * 0.8, [self, owner, rng, rect, floats, side, local, w](Component& g) {
            auto* v = self.get();
            if (!v) return;
            std::unique_ptr<fx::ParticleFlight> flight;
            if (floats)
              flight = std::make_unique<fx::FireSpark>(*rng);
            else
              flight = std::make_unique<fx::ParticleFall>(*rng, side);
            Component::Ref<PositionComponent> layer = v->backdrop_;
            // Turned back into scene coordinates at each call; if the backdrop is gone, the stored
            // point is returned unchanged.
            auto anchor = [layer, local] {
              auto* l = layer.get();
              return l ? l->toParent(local) : local;
            };
            const double baseY = owner ? owner->baseY : anchor().y();
            auto* bitPiece = g.add(std::make_unique<fx::PieceParticle>(
                std::move(flight), anchor, overgrowthPriority(v->fighters(), baseY) + 1,
                v->set_->image, rect, w));
            // Only falling bits hold the piece back in settled(); floating ones may outlast it.
            if (!floats) v->track(owner.get(), bitPiece);
          });
    }
    pendingCalls_[piece] = std::move(actions);
  }
  const VineLashArt* art = vineLashArt();
  if (art && art->chargeBurst) {
    struct Spot {
      OvergrowthVinePiece* piece;
      double u;
      double x;
    };
    std::vector<Spot> spots;
    const double cw = art->chargeBurst->cellSize.width();
    for (auto* piece : newPieces_) {
      // One burst per 0.9 of a cell's width, and at least one: a cell of 100 at scale 1 gives
      // steps of 90, so a piece 300 wide gets 3.
      const int n = std::max(1, int(std::lround(piece->width() / (cw * t * 0.9))));
      // Bursts run away from the origin, so they start at the edge nearer to it; when that is the
      // right edge, u is mirrored to count from there.
      const bool fromRight =
          std::abs(originX - (piece->x() + piece->width())) < std::abs(originX - piece->x());
      for (int i = 0; i < n; ++i) {
        // The middle of each slot, so three bursts sit at 1/6, 1/2 and 5/6 of the width.
        const double u = (i + 0.5) / n;
        spots.push_back({piece, u, piece->x() + piece->width() * (fromRight ? 1 - u : u)});
      }
    }
    std::vector<Spot> kept;
    // The limit of ten holds for all new pieces together, so a wide stage may leave some pieces
    // without a burst.
    for (std::size_t i : overgrowthBurstSpotsKept(spots.size())) kept.push_back(spots[i]);
    spots = std::move(kept);
    auto* layer = backdrop_.get();
    for (const auto& spot : spots) {
      const QPointF local = layer ? layer->fromParent(QPointF(spot.x, spot.piece->baseY))
                                  : QPointF(spot.x, spot.piece->baseY);
      Component::Ref<OvergrowthVines> self(this);
      Component::Ref<OvergrowthVinePiece> owner(spot.piece);
      Component::Ref<PositionComponent> lref(layer);
      // Uses the timing of the bits, but along the width: the burst at u = 0.5 comes 0.24 s after
      // the sprout.
      pendingCalls_[spot.piece].emplace_back(
          spot.u * 0.6 * 0.8, [self, owner, lref, local](Component& g) {
            auto* v = self.get();
            if (!v) return;
            auto* l = lref.get();
            v->keepBurst(g, l ? l->toParent(local) : local, owner.get());
          });
    }
  }
  // Pieces that grow on their own schedule now; toured ones keep theirs until they sprout.
  for (auto* piece : newPieces_) {
    if (!std::isfinite(piece->sproutAt)) continue;
    auto it = pendingCalls_.find(piece);
    if (it == pendingCalls_.end()) continue;
    // The piece's clock starts at 0 now, so its sproutAt is added to this component's clock. An
    // action for a piece that sprouts at 0.4 with a delay of 0.24 is due 0.64 s from now.
    for (auto& [delay, action] : it->second)
      scheduled_.push_back({clock_ + piece->sproutAt + delay, std::move(action)});
    pendingCalls_.erase(it);
  }
}

// With an owner the burst delays that piece's settled(); without one it just stays on the floor.
OvergrowthKeptGrowth* OvergrowthVines::keepBurst(Component& game, QPointF point,
                                                 OvergrowthVinePiece* owner) {
  auto* kept = growBurst(game, point);
  if (kept && owner) track(owner, kept);
  return kept;
}

// The dust appears even when there is no burst art, in which case the result is null.
OvergrowthKeptGrowth* OvergrowthVines::growBurst(Component& game, QPointF point) {
  const double t = texel();
  const auto fs = fighters();
  spawnVineDust(game, point, overgrowthPriority(fs, point.y()) + 1, t);
  const VineLashArt* art = vineLashArt();
  if (!art || !art->chargeBurst) return nullptr;
  const auto frames = growthUpTo(sheetFrames(*art->chargeBurst, 16), chargeBurstGrowthTable(), 100);
  const QSizeF size = art->chargeBurst->cellSize * t;
  // Moved clear of the bodies first, since both the priority and the pin must use the moved base;
  // otherwise the burst could sort in front of a fighter it overlaps.
  const double baseY = overgrowthBaseClearOfBodies(fs, point.x(), size.width() / 2, point.y(), t);
  VineLashFramePieceOptions o;
  o.priority = overgrowthPriority(fs, baseY);
  auto piece = std::make_unique<VineLashFramePiece>(
      frames, QPointF(point.x(), baseY + 0.14 * size.height()), size, o);
  // Shown grown before it enters a scene: it never throws bits.
  piece->setFrame(int(frames.size()) - 1);
  // Ownership goes to the game below; the raw pointer serves the growth driver and the pin, which
  // comes last because it reads the position.
  auto* raw = piece.get();
  auto* kept = game.add(std::make_unique<OvergrowthKeptGrowth>(raw, 0.28));
  game.add(std::move(piece));
  pin(raw, baseY);
  return kept;
}

// Runs what is due, then places the vines, so growth pinned by an action is set on the floor in
// the same frame. Without a game root the clock still runs and the actions wait.
void OvergrowthVines::update(double dt) {
  clock_ += dt;
  if (Component* game = gameRoot()) {
    // Due actions are taken out of scheduled_ before any of them runs, so one that changes the
    // list cannot upset the loop. Those due in the same frame run in the order they were queued,
    // not by their times.
    std::vector<Action> due;
    auto it = std::stable_partition(scheduled_.begin(), scheduled_.end(),
                                    [&](const auto& e) { return e.first > clock_; });
    for (auto i = it; i != scheduled_.end(); ++i) due.push_back(std::move(i->second));
    scheduled_.erase(it, scheduled_.end());
    for (auto& a : due) a(*game);
  }
  if (!pieces_.empty() || !pinned_.empty()) place();
}

// Starts a waiting piece and does nothing for one that already has a sprout time, so a second call
// cannot queue its actions twice.
void OvergrowthVines::sprout(OvergrowthVinePiece* piece) {
  if (!piece || std::isfinite(piece->sproutAt)) return;
  piece->sproutNow();
  auto it = pendingCalls_.find(piece);
  if (it != pendingCalls_.end()) {
    // Only the delay is added, unlike in entranceFx, because the sprout is now.
    for (auto& [delay, action] : it->second)
      scheduled_.push_back({clock_ + delay, std::move(action)});
    pendingCalls_.erase(it);
  }
  // Matches the 0.6 s growth set in showStage and lies past the last action's delay, so those have
  // been queued to run before the piece can settle.
  settleAt_[piece] = clock_ + 0.6;
}

// True once the piece is fully grown, its settle time has passed and nothing tracked for it is
// still busy. Pieces that did not go through sprout() have no settle time and skip that wait.
bool OvergrowthVines::settled(OvergrowthVinePiece* piece) const {
  if (!piece || !std::isfinite(piece->sproutAt)) return false;
  if (piece->progress() < 1) return false;
  auto s = settleAt_.find(piece);
  if (clock_ < (s == settleAt_.end() ? 0.0 : s->second)) return false;
  auto k = kept_.find(piece);
  if (k == kept_.end()) return true;
  for (const auto& ref : k->second) {
    Component* c = ref.get();
    if (!c) continue;
    // A kept growth stays in the scene, so it is done when its age reaches its grow time; waiting
    // for its removal would hold the piece up for as long as the vines stand.
    if (auto* g = dynamic_cast<OvergrowthKeptGrowth*>(c)) {
      if (g->age() < g->growSeconds()) return false;
    } else if (!c->isRemoved()) {
      return false;
    }
  }
  return true;
}

void OvergrowthVines::keepFootBed(Component& parent, PositionComponent* fighter) {
  // The infinite time keeps the bed from ending by itself; clearAll removes its pinned parts.
  auto* bed = spawnVineFootBed(parent, fighter, INFINITY);
  if (!bed) return;
  const double floorY = fighterFloorY(fighter);
  // Half a unit to either side of the floor line is enough for the sorting: for this fighter
  // alone, +0.5 rounds up to one step in front and -0.5 down to one step behind.
  pin(bed->front(), floorY + 0.5);
  pin(bed->back(), floorY - 0.5);
}

// Null without a fighter or back vine art. The vines stand 6 texels above the fighter's floor and
// are pinned there, so place() goes on sorting them behind that fighter.
OvergrowthKeptGrowth* OvergrowthVines::keepBackVines(Component& parent,
                                                     PositionComponent* fighter) {
  const VineLashArt* art = vineLashArt();
  if (!art || art->backVines.empty() || !fighter) return nullptr;
  const VineSheet& sheet = art->backVines.front();
  const auto frames = growthUpTo(sheetFrames(sheet, 16), backVineGrowthTable(0), 100);
  const double s = fighter->width() / 256;
  const QPointF floor = fighterFloorPoint(fighter);
  VineLashFramePieceOptions o;
  o.priority = fighter->priority() - 1;
  auto piece = std::make_unique<VineLashFramePiece>(frames, QPointF(floor.x(), floor.y() - 6 * s),
                                                    sheet.cellSize * s, o);
  piece->setFrame(int(frames.size()) - 1);
  auto* raw = parent.add(std::move(piece));
  auto* kept = parent.add(std::make_unique<OvergrowthKeptGrowth>(raw, 0.2));
  pin(raw, floor.y() - 6 * s);
  return kept;
}

// --- Eruption ---------------------------------------------------------------------------------

OvergrowthConjure::OvergrowthConjure(PositionComponent* caster, PositionComponent* other,
                                     VineKit kit, std::function<void()> onConjure,
                                     OvergrowthVines* vines,
                                     std::function<fx::LegendaryZoom*()> zoomOf)
    : caster_(caster),
      other_(other),
      kit_(std::move(kit)),
      onConjure_(std::move(onConjure)),
      vines_(vines),
      zoomOf_(std::move(zoomOf)) {}

// Asked anew for each use, so a fighter who has left drops out; the caster comes first when
// present.
std::vector<PositionComponent*> OvergrowthConjure::fighters() const {
  std::vector<PositionComponent*> out;
  for (auto* f : {caster_.get(), other_.get()})
    if (fighterPresent(f)) out.push_back(f);
  return out;
}

void OvergrowthConjure::update(double dt) {
  Component* game = parent() && dynamic_cast<Game*>(parent()) ? parent() : nullptr;
  auto* caster = caster_.get();
  // Without a Game as parent or a caster in the scene, the eruption ends quietly and onConjure_ is
  // not called.
  if (!game || !fighterPresent(caster)) {
    removeFromParent();
    return;
  }
  age_ += dt;
  // The wind-up: for 0.8 s only the age moves, then everything below happens in a single update.
  if (age_ < 0.8) return;
  erupted_ = true;
  const QPointF floor = fighterFloorPoint(caster);
  if (zoomOf_)
    if (auto* zoom = zoomOf_()) zoom->moveTo(floor, 0.78, 0.45);
  // Runs before vines_ is read, so a change that the callback makes to the vines already counts
  // below.
  if (onConjure_) onConjure_();
  addNatureFocusLines(*game, caster, 0.65, std::max(3 * fx::fireSparkTexel(caster->width()), 1.5),
                      fighters());
  // With floor vines the growth is kept and pinned until they are cleared. Without them the same
  // three parts are spawned as passing effects, the foot bed for 1.6 s.
  if (auto* vines = vines_.get()) {
    vines->keepBurst(*game, floor);
    vines->keepBackVines(*game, caster);
    vines->keepFootBed(*game, caster);
  } else {
    ChargeBurstOptions o;
    o.maxTexels = 100;
    spawnVineLashChargeBurst(*game, caster, kit_, o);
    spawnVineCastBackVines(*game, caster, kit_, 100, 0);
    if (auto* bed = spawnVineFootBed(*game, caster, 1.6))
      if (Game* g = gameOf(*game)) fx::pinPiecesToFloor(g, {bed->front(), bed->back()}, floor);
  }
  // Leaving the scene here is what makes the eruption happen once.
  removeFromParent();
}

// The tint starts at once and the eruption 0.8 s later, just before the wash begins to fade at
// 0.85 s.
void spawnOvergrowthCastEruption(Component& game, PositionComponent* caster,
                                 PositionComponent* other, const VineKit& kit,
                                 std::function<void()> onConjure, OvergrowthVines* vines,
                                 std::function<fx::LegendaryZoom*()> zoomOf) {
  spawnNatureBackdropTint(game);
  game.add(std::make_unique<OvergrowthConjure>(caster, other, kit, std::move(onConjure), vines,
                                               std::move(zoomOf)));
}

}  // namespace grivvet::game
