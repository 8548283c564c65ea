#pragma once
// The overgrowth of the heartwood rite: the floor vine set read from its JSON description, the
// battle-long floor vines that grow in stages and stay glued to the near backdrop, the growths it
// keeps on the floor, the cast eruption that opens the rite and the camera tour over new pieces.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>
#include <nlohmann/json_fwd.hpp>

#include "engine/component.h"
#include "engine/paint.h"
#include "engine/position_component.h"
#include "engine/sprite.h"
#include "fx/floor_pin.h"
#include "fx/nature/vine_lash_fx.h"

namespace grivvet {
class Fighter;
}
namespace grivvet::fx {
class LegendaryZoom;
class ParticleSwarm;
}  // namespace grivvet::fx

namespace grivvet::game {

// --- Vine set ---------------------------------------------------------------------------------

enum class OvergrowthLook { colour, white, hidden };
// "OvergrowthLook.colour" and so on.
QString overgrowthLookText(OvergrowthLook look);
OvergrowthLook overgrowthLookAt(double t);

struct OvergrowthDebrisData {
  QRectF rect;
  QPointF pos;
  bool floats = false;
};
struct OvergrowthPieceData {
  QRectF rect;
  QPointF pos;
  QPointF base;
  std::vector<OvergrowthDebrisData> debris;
};

struct OvergrowthVineSet {
  QImage image;
  QSizeF layerSize;
  double texelsPerPx = 1;
  double angle = 0;
  std::map<int, std::vector<OvergrowthPieceData>> stages;
  std::map<QString, QRectF> bits;

  // Throws std::runtime_error on a missing required key, a value of the wrong type, a non-finite
  // number, a negative size or a rectangle outside the image.
  static OvergrowthVineSet fromJson(QImage image, const nlohmann::ordered_json& json);
  // Both files read anew for every battle; nothing when neither fighter has the rite or a file
  // fails (logged).
  static QCoro::Task<std::shared_ptr<const OvergrowthVineSet>> loadFor(Component& scene,
                                                                       QString world,
                                                                       const Fighter* a,
                                                                       const Fighter* b);
};

bool battleHasOvergrowth(const Fighter* a, const Fighter* b);
bool fighterHasAbility(const Fighter* f, const char* id);

// --- Growth -----------------------------------------------------------------------------------

// Grows a component up out of the floor: a clock with a sprout time, a tilt that swings back
// upright with an overshoot, and a bottom-up reveal.
class GroundGrowth {
 public:
  double growDuration = 0.22;
  double sproutAt = 0;
  double tilt = 0.3;
  double clock = 0;
  double progress() const;
  bool grown() const { return progress() >= 1; }
  double growthReveal() const;
  void sproutNow() { sproutAt = clock; }
  // Advances the clock and turns the component.
  void stepGrowth(PositionComponent& self, double dt);
  // Draws `draw` clipped to the revealed bottom part of a box of `size`.
  void renderRevealed(QPainter& painter, QSizeF size, const std::function<void()>& draw) const;
};

class OvergrowthVineSprite : public PositionComponent {
 public:
  OvergrowthVineSprite(const OvergrowthVineSet& set, OvergrowthPieceData data);
  const OvergrowthPieceData& data() const { return data_; }
  OvergrowthLook look = OvergrowthLook::colour;
  double baseY = 0;
  void render(QPainter& painter) override;

 protected:
  void drawSprite(QPainter& painter);

 private:
  OvergrowthPieceData data_;
  Sprite sprite_;
  Paint plain_;
  Paint white_;
};

class OvergrowthVinePiece : public OvergrowthVineSprite, public GroundGrowth {
 public:
  using OvergrowthVineSprite::OvergrowthVineSprite;
  void update(double dt) override;
  void render(QPainter& painter) override;
};

// A frame piece the overgrowth animates: grows in over growSeconds and holds.
class OvergrowthKeptGrowth : public Component {
 public:
  OvergrowthKeptGrowth(VineLashFramePiece* piece, double growSeconds);
  void update(double dt) override;
  VineLashFramePiece* piece() const { return piece_.get(); }
  double growSeconds() const { return growSeconds_; }
  double age() const { return age_; }

 private:
  Component::Ref<VineLashFramePiece> piece_;
  double growSeconds_;
  double age_ = 0;
};

// --- Floor vines ------------------------------------------------------------------------------

int overgrowthPriority(const std::vector<PositionComponent*>& fighters, double y);
double overgrowthBaseClearOfBodies(const std::vector<PositionComponent*>& fighters, double x,
                                   double halfWidth, double baseY, double texel);
bool overgrowthSameSpot(const OvergrowthPieceData& existing, const OvergrowthPieceData& fresh);
// Which of n burst spots a stage change keeps: all up to 10, else 10 spread evenly.
std::vector<std::size_t> overgrowthBurstSpotsKept(std::size_t n);

class OvergrowthVines : public Component {
 public:
  using Fighters = std::function<std::vector<PositionComponent*>()>;
  using Action = std::function<void(Component&)>;
  OvergrowthVines(Fighters fighters, PositionComponent* backdrop,
                  std::shared_ptr<const OvergrowthVineSet> set);

  std::optional<int> currentStage;
  void showStage(std::optional<int> stage, PositionComponent* fighter, bool tour = false);
  void syncToFloor();
  void update(double dt) override;
  void onRemove() override;

  void pin(PositionComponent* component, double floorY);
  OvergrowthKeptGrowth* keepBurst(Component& game, QPointF point,
                                  OvergrowthVinePiece* owner = nullptr);
  void keepFootBed(Component& parent, PositionComponent* fighter);
  OvergrowthKeptGrowth* keepBackVines(Component& parent, PositionComponent* fighter);
  void sprout(OvergrowthVinePiece* piece);
  bool settled(OvergrowthVinePiece* piece) const;

  const std::vector<OvergrowthVinePiece*>& pieces() const { return pieces_; }
  const std::vector<OvergrowthVinePiece*>& newPieces() const { return newPieces_; }
  const std::vector<OvergrowthVinePiece*>& tourList() const { return tourList_; }
  double clock() const { return clock_; }
  std::size_t scheduledCount() const { return scheduled_.size(); }
  std::size_t pinnedCount() const { return pinned_.size(); }
  void schedule(double at, Action action) { scheduled_.push_back({at, std::move(action)}); }
  std::vector<PositionComponent*> fighters() const {
    return fighters_ ? fighters_() : std::vector<PositionComponent*>{};
  }
  const OvergrowthVineSet& set() const { return *set_; }

  void place();
  void clearAll();

 private:
  struct Pinned {
    Component::Ref<PositionComponent> component;
    fx::FloorPoint at;
    fx::FloorPoint base;
  };
  Component* gameRoot() const;
  double layerScale() const;
  // A point of the set (layer pixels of the whole backdrop image) in the backdrop's local frame,
  // which starts at the drawn part of its image.
  QPointF layerLocal(QPointF setPoint) const;
  double texel() const;
  void entranceFx(Component& game, PositionComponent* fighter, double originX);
  OvergrowthKeptGrowth* growBurst(Component& game, QPointF point);
  void track(OvergrowthVinePiece* owner, Component* component);

  Fighters fighters_;
  Component::Ref<PositionComponent> backdrop_;
  std::shared_ptr<const OvergrowthVineSet> set_;
  std::vector<OvergrowthVinePiece*> pieces_;
  std::vector<OvergrowthVinePiece*> newPieces_;
  std::vector<Pinned> pinned_;
  std::vector<std::pair<double, Action>> scheduled_;
  double clock_ = 0;
  std::vector<OvergrowthVinePiece*> tourList_;
  std::map<OvergrowthVinePiece*, std::vector<std::pair<double, Action>>> pendingCalls_;
  std::map<OvergrowthVinePiece*, std::vector<Component::Ref<Component>>> kept_;
  std::map<OvergrowthVinePiece*, double> settleAt_;
};

// --- Eruption and tour ------------------------------------------------------------------------

class OvergrowthConjure : public Component, public TransientFx {
 public:
  OvergrowthConjure(PositionComponent* caster, PositionComponent* other, VineKit kit,
                    std::function<void()> onConjure, OvergrowthVines* vines,
                    std::function<fx::LegendaryZoom*()> zoomOf);
  void update(double dt) override;
  std::vector<PositionComponent*> fighters() const;
  bool erupted() const { return erupted_; }

 private:
  Component::Ref<PositionComponent> caster_, other_;
  VineKit kit_;
  std::function<void()> onConjure_;
  Component::Ref<OvergrowthVines> vines_;
  std::function<fx::LegendaryZoom*()> zoomOf_;
  double age_ = 0;
  bool erupted_ = false;
};

void spawnOvergrowthCastEruption(Component& game, PositionComponent* caster,
                                 PositionComponent* other, const VineKit& kit,
                                 std::function<void()> onConjure, OvergrowthVines* vines,
                                 std::function<fx::LegendaryZoom*()> zoomOf);

struct OvergrowthTourFrame {
  QPointF point;
  double zoom = 1;
};
OvergrowthTourFrame overgrowthTourFrame(const OvergrowthVinePiece& piece, QSizeF viewport);

class OvergrowthCameraTour : public Component {
 public:
  OvergrowthCameraTour(PositionComponent* fighter, fx::ParticleSwarm* swarm, OvergrowthVines* vines,
                       fx::LegendaryZoom* zoom);
  void update(double dt) override;
  void onRemove() override;
  bool isDone() const { return done_; }
  std::function<void()> onDone;
  int index() const { return index_; }
  int phase() const { return phase_; }

 private:
  void next(Component& game);
  void finish();
  Component::Ref<PositionComponent> fighter_;
  Component::Ref<fx::ParticleSwarm> swarm_;
  Component::Ref<OvergrowthVines> vines_;
  Component::Ref<fx::LegendaryZoom> zoom_;
  std::optional<std::vector<Component::Ref<OvergrowthVinePiece>>> list_;
  int index_ = -1;
  int phase_ = 0;
  double phaseTime_ = 0;
  double age_ = 0;
  bool done_ = false;
};

}  // namespace grivvet::game
