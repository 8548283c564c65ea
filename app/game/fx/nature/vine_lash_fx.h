#pragma once
// The vine toolkit of the nature family: the vine kits of the rarity tiers, the shared leaf field,
// the vine art (frame sheets, leaf tiles, sheet debris), the frame pieces that show one frame of a
// sheet and throw the bits that break off as it grows, the charge burst out of the floor, vine
// wraps around a body, travelling lashes, foot beds, back vines and caster vines.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>
#include <nlohmann/json_fwd.hpp>

#include "canvas/sprite_batch.h"
#include "engine/paint.h"
#include "engine/position_component.h"
#include "engine/sprite.h"
#include "engine/visual_random.h"

namespace grivvet::fx {
struct GlowMask;
}

namespace grivvet::game {

// --- Kits -------------------------------------------------------------------------------------

// The vine look of one rarity tier.
struct NatureVineTier {
  int volleys = 3;
  std::vector<double> coilHeights{0.3, 0.56};
  bool binds = false;
  int size = 260;
  int leafPool = 320;
  double shake = 0;
  int kitValue = 1;
  int backVineIndex = 0;
};

// The tier rows: common, rare, epic, legendary.
const NatureVineTier& natureVineTierCommon();
const NatureVineTier& natureVineTierRare();
const NatureVineTier& natureVineTierEpic();
const NatureVineTier& natureVineTierLegendary();

// The look passed to every vine effect. Fields in their declared order; the unnamed ones of the
// tiers keep neutral names.
struct VineKit {
  std::optional<QString> tag;
  int frames = 24;
  int volleys = 3;
  std::vector<double> lateralOffsets{-0.07, 0.0, 0.06};
  std::vector<double> coilHeights{0.3, 0.56};
  double spread = 0.5;
  int bitCount = 2;
  int moteCount = 10;
  int impactLeafCount = 25;
  int burstLeafCount = 30;
  int castLeafCount = 10;
  int releaseLeafCount = 12;
  int leafPool = 320;
  int tierValue = 1;
  std::vector<double> tipOffsets{-10.0, 0.0, 8.0};
  int stride = 2;
  int backVineIndex = 0;

  static VineKit forTier(const NatureVineTier& tier);
  friend bool operator==(const VineKit&, const VineKit&) = default;
};

// The lateral offsets of a volley of n lashes, as shares of the caster's width.
std::vector<double> vineVolleyOffsets(int volleys);

// --- Leaf field -------------------------------------------------------------------------------

struct VineLeafTile {
  int x = 0, y = 0, width = 0, height = 0;
};
const std::vector<VineLeafTile>& defaultVineLeafTiles();

struct VineLeaf {
  bool alive = false;
  int tile = 0;
  double sizeFactor = 0;
  double x = 0, y = 0, vx = 0, vy = 0;
  double age = 0, life = 1;
  double rotation = 0, spin = 0, swayPhase = 0;
  double gravity = 260, drag = 2.6;
};

struct VineLeafBloom {
  int offset = 1;
  double alpha = 0.5;
};

// A pooled set of small atlas tiles thrown in bursts, moved as damped particles and drawn in one
// atlas draw (plus eight additive copies per bloom ring).
class VineLeafField : public PositionComponent, public TransientFx {
 public:
  VineLeafField(QImage image, int pool, double scale,
                std::vector<VineLeafTile> tiles = defaultVineLeafTiles(),
                std::vector<VineLeafBloom> bloom = {}, bool smoke = false);
  int emit(int count, VisualRandom& rng, double x, double y, double direction, double linger,
           double speed);
  void ensurePool(int n);
  int liveCount() const;
  int mostLive() const { return mostLive_; }
  void update(double dt) override;
  void render(QPainter& painter) override;

  double scale() const { return scale_; }
  const std::vector<VineLeaf>& leaves() const { return leaves_; }
  std::vector<VineLeaf>& leaves() { return leaves_; }
  const QImage& image() const { return image_; }

 private:
  QImage image_;
  double scale_;
  std::vector<VineLeafTile> tiles_;
  std::vector<VineLeafBloom> bloom_;
  bool smoke_;
  std::vector<VineLeaf> leaves_;
  std::vector<SpriteCell> cells_;
  std::vector<SpriteCell> bloomCells_;
  int mostLive_ = 0;
};

// The game's vine leaf field (one per game), made on first use or when the previous one left the
// scene, its pool grown to at least `pool`; null without the vine art's leaf tiles.
VineLeafField* vineLeafFieldOf(Component& game, int pool, double scale);
struct VineLeavesOptions {
  double linger = 0.3;
  int pool = 320;
  VisualRandom* rng = nullptr;
};
int spawnVineLeaves(Component& game, QPointF point, int count, double direction, double speed,
                    double scale, VineLeavesOptions options = {});
VisualRandom& vineLeafRng();
inline double vineLashTexel(double width) {
  return width / 256;
}

// --- Art --------------------------------------------------------------------------------------

// A vine sheet: "fx/<name>.png" cut into 8 columns and as many rows as the frames need.
struct VineSheet {
  QString name;
  QImage image;
  int frames = 0;
  QSizeF cellSize;
  std::vector<Sprite> sprites;
};
std::optional<VineSheet> vineSheetOf(QString name, QImage image, int frames);
// The first n sprites of a sheet.
std::vector<Sprite> sheetFrames(const VineSheet& sheet, int n);

struct VineLashHoopArt {
  QString name;
  VineSheet back;
  VineSheet front;
};

struct VineLashArt {
  VineSheet travel;
  std::vector<VineLashHoopArt> hoops;
  QImage runtimeTiles;
  std::optional<VineSheet> chargeBurst;
  std::vector<VineSheet> backVines;
};

struct SheetDebrisBit {
  QRectF rect;
  double x = 0, y = 0;
  bool floats = false;
  int from = 0;
};
struct SheetDebris {
  QImage image;
  double cellWidth = 0;
  double rootCellX = 0;
  std::vector<std::vector<SheetDebrisBit>> frames;
};

// The loaded art or null.
const VineLashArt* vineLashArt();
// Loads the art once per process; a failure leaves it absent for a later call.
QCoro::Task<> loadVineLashArt(Component& game);
// Loads from the given image getter and JSON text (tests and the loader share this).
bool loadVineLashArtFrom(const std::function<QImage(const QString&)>& image,
                         const std::function<std::optional<QString>(const QString&)>& text);
// The same from the shared image cache and asset bundle, as the loader reads them.
bool loadVineLashArtFromBundle();
// Drops the art and the debris (tests).
void resetVineLashArt();
// Reads one sheet entry of the debris description; throws std::runtime_error on a bad entry
// (non-finite or negative numbers, rectangles outside the atlas, wrong types).
SheetDebris parseSheetDebris(const nlohmann::ordered_json& entry, QImage atlas);
std::optional<SheetDebris> sheetDebrisFor(const QImage& sheetImage);
void registerSheetDebris(const QImage& sheetImage, SheetDebris debris);

// How many frames back from the grown frame to show, or none once the retraction is over.
std::optional<int> vineLashFrameAt(int frameCount, double t, double growEnd, double holdEnd,
                                   double retractSeconds);
std::vector<Sprite> growthUpTo(std::vector<Sprite> frames, const std::vector<double>& table,
                               std::optional<double> maxTexels);
const std::vector<double>& chargeBurstGrowthTable();
const std::vector<double>& backVineGrowthTable(int index);

// One below the lowest fighter whose body column holds the point; else two above the highest.
int vineDebrisPriority(const std::vector<PositionComponent*>& fighters, QPointF point);

// --- Frame pieces ------------------------------------------------------------------------------

using DebrisPriority = std::function<std::optional<int>(QPointF)>;
struct VineLashFramePieceOptions {
  Anchor anchor = Anchor::bottomCenter;
  std::optional<std::pair<double, double>> clip;
  std::optional<std::pair<double, double>> clipRows;
  DebrisPriority debrisPriority;
  bool floatBits = true;
  std::optional<int> maxBits;
  int priority = 0;
};

class VineLashFramePiece : public PositionComponent, public TransientFx {
 public:
  VineLashFramePiece(std::vector<Sprite> frames, QPointF position, QSizeF size,
                     VineLashFramePieceOptions options = {});
  int frame() const { return frame_; }
  void setFrame(int n);
  int frameCount() const { return int(frames_.size()); }
  int bitsThrown() const { return bitsThrown_; }
  double opacity = 1;
  std::optional<std::pair<double, double>> clip;
  std::optional<std::pair<double, double>> clipRows;
  DebrisPriority debrisPriority;
  bool floatBits;
  std::optional<int> maxBits;
  Paint& paint() { return paint_; }
  void render(QPainter& painter) override;

 private:
  void throwBits(int from, int to);
  std::vector<Sprite> frames_;
  int frame_ = 0;
  int lastFrame_ = -1;
  int bitsThrown_ = 0;
  VisualRandom rng_;
  Paint paint_;
  std::optional<SheetDebris> debris_;
};

// --- Charge burst and dust ---------------------------------------------------------------------

class VineLashChargeBurst : public Component, public TransientFx {
 public:
  VineLashChargeBurst(VineLashFramePiece* back, PositionComponent* fighter,
                      VineLashFramePiece* front, std::vector<PositionComponent*> nearby,
                      double holdSeconds);
  void update(double dt) override;
  VineLashFramePiece* back() const { return back_.get(); }
  VineLashFramePiece* front() const { return front_.get(); }
  double elapsed() const { return elapsed_; }

 private:
  Component::Ref<VineLashFramePiece> back_;
  Component::Ref<PositionComponent> fighter_;
  Component::Ref<VineLashFramePiece> front_;
  std::vector<Component::Ref<PositionComponent>> nearby_;
  double holdSeconds_;
  double elapsed_ = 0;
};

struct ChargeBurstOptions {
  std::optional<QPointF> at;
  bool dust = true;
  double holdSeconds = 0.08;
  bool leafBits = true;
  std::optional<double> maxTexels;
  std::vector<PositionComponent*> nearby;
  double pixelScale = 1;
};
VineLashChargeBurst* spawnVineLashChargeBurst(Component& game, PositionComponent* fighter,
                                              const VineKit& kit, ChargeBurstOptions options = {});
VineLashChargeBurst* spawnVineExplosion(Component& game, PositionComponent* fighter,
                                        const VineKit& kit, ChargeBurstOptions options = {});
void spawnVineDust(Component& game, QPointF point, int priority, double texel);

// --- Fighters as effects read them -------------------------------------------------------------

QPointF fighterFloorPoint(const PositionComponent* fighter);
double fighterFloorY(const PositionComponent* fighter);
bool fighterFacesLeft(const PositionComponent* fighter);
double fighterFootOffsetX(const PositionComponent* fighter);
// In a scene and not being removed.
bool fighterPresent(const PositionComponent* fighter);

// --- Body masks and wraps ----------------------------------------------------------------------

struct VineWrapHoop {
  double x = 0;
  double y = 0;
  double width = 0;
};

class VineWrapGeometry {
 public:
  static std::optional<VineWrapGeometry> fromMask(std::shared_ptr<const fx::GlowMask> mask);
  int cells() const { return n_; }
  int top() const { return top_; }
  int bottom() const { return bottom_; }
  const std::vector<int>& left() const { return left_; }
  const std::vector<int>& right() const { return right_; }
  double spine() const;
  int rowOf(double h) const;
  VineWrapHoop hoopAtRow(int row) const;
  VineWrapHoop hoopAt(double h) const;
  VineWrapHoop torsoHoopAt(double h) const;

 private:
  bool solid(int row, int col) const;
  std::shared_ptr<const fx::GlowMask> mask_;
  int n_ = 0, top_ = -1, bottom_ = -1;
  std::vector<int> left_, right_;
  mutable std::optional<double> spine_;
};

std::shared_ptr<const fx::GlowMask> currentBodyMask(const PositionComponent* fighter);
// The geometry of a mask, cached while the mask lives.
std::shared_ptr<const VineWrapGeometry> geometryOf(const std::shared_ptr<const fx::GlowMask>& mask);
QPointF bodyMaskToWorld(const PositionComponent* fighter, int cells, double cx, double cy);
QPointF torsoCoilCentre(const PositionComponent* fighter, const VineWrapGeometry& geometry,
                        const QString& hoopName, double h);
double bodyMaskRowOf(const PositionComponent* fighter, int cells, double worldY);
double bodyMaskCellWorld(const PositionComponent* fighter, int cells);
const VineLashHoopArt* pickHoopArt(const std::vector<VineLashHoopArt>& hoops, double targetTexels);

enum class VineHost { victim, caster };

struct VineLashHoopPieces {
  const VineLashHoopArt* art = nullptr;
  QString name;
  Component::Ref<VineLashFramePiece> back;
  Component::Ref<VineLashFramePiece> front;
  double delay = 0;
  bool done = false;
};

class VineLashWrap : public Component, public TransientFx {
 public:
  VineLashWrap(PositionComponent* fighter, std::vector<PositionComponent*> nearby, bool ride,
               std::optional<std::vector<double>> coilHeights, double grow, double holdEnd);
  void update(double dt) override;
  void syncRide();
  void release();
  PositionComponent* fighter() const { return fighter_.get(); }
  bool rides() const { return ride_; }
  double holdEnd() const { return holdEnd_; }
  double elapsed() const { return elapsed_; }
  std::vector<VineLashHoopPieces>& hoops() { return hoops_; }
  const std::optional<std::vector<double>>& coilHeights() const { return coilHeights_; }

 private:
  Component::Ref<PositionComponent> fighter_;
  std::vector<Component::Ref<PositionComponent>> nearby_;
  bool ride_;
  std::optional<std::vector<double>> coilHeights_;
  std::optional<QPointF> rideAnchor_;
  double grow_;
  double holdEnd_;
  double elapsed_ = 0;
  std::vector<VineLashHoopPieces> hoops_;
};

struct VineWrapOptions {
  std::optional<std::vector<double>> coilHeights;
  std::optional<double> grow;
  VineHost host = VineHost::victim;
  std::optional<VineKit> kit;
  std::vector<PositionComponent*> nearby;
  bool ride = false;
  std::optional<double> seconds;
  bool torsoFit = false;
};
VineLashWrap* spawnVineLashWrap(Component& game, PositionComponent* fighter,
                                VineWrapOptions options = {});
// Calls syncRide on every wrap that is a direct child of the scene (after the stage moved).
void syncVineWrapRides(Component& game);

// --- Travelling lashes ------------------------------------------------------------------------

class VineLashTravel : public Component, public TransientFx {
 public:
  VineLashTravel(PositionComponent* caster, PositionComponent* target, std::vector<Sprite> frames,
                 QSizeF cellSize, std::optional<double> reachX, double delay, double lateral);
  void update(double dt) override;
  QSizeF worldSize() const;
  QRectF stripRect() const;
  double rootX() const;
  double tipXAt(int frame) const;
  int direction() const { return direction_; }
  QPointF root() const { return root_; }
  VineLashFramePiece* rootHalf() const { return rootHalf_.get(); }
  VineLashFramePiece* tipHalf() const { return tipHalf_.get(); }
  void setHalves(VineLashFramePiece* rootHalf, VineLashFramePiece* tipHalf, bool pinned);
  void place();
  int lastFrame() const { return lastFrame_; }
  const std::set<int>& motesDone() const { return motesDone_; }

  int tipLeafCount = 2;
  int moteLeafCount = 10;
  int leafPool = 320;

 private:
  Component::Ref<PositionComponent> caster_, target_;
  std::vector<Sprite> frames_;
  QPointF root_;
  std::optional<double> reachX_;
  double lateral_, delay_;
  int direction_;
  QSizeF cellSize_;
  double texel_;
  double elapsed_ = 0;
  bool pinned_ = false;
  Component::Ref<VineLashFramePiece> rootHalf_, tipHalf_;
  int lastFrame_ = -1;
  std::set<int> motesDone_;
  VisualRandom rng_;
};

double vineLashReachX(const PositionComponent* caster, const PositionComponent* target);
VineLashTravel* spawnVineLashTravel(Component& game, PositionComponent* caster,
                                    PositionComponent* target, std::optional<double> reachX,
                                    double delay, double lateral = 0);
std::vector<VineLashTravel*> spawnVineLashVolley(Component& game, PositionComponent* caster,
                                                 PositionComponent* target);

// --- Beds, back vines, caster vines -------------------------------------------------------------

class VineFootBed : public Component, public TransientFx {
 public:
  VineFootBed(PositionComponent* fighter, VineLashFramePiece* front, VineLashFramePiece* back,
              double seconds);
  void update(double dt) override;
  VineLashFramePiece* front() const { return front_.get(); }
  VineLashFramePiece* back() const { return back_.get(); }
  int leavesThrown() const { return leavesThrown_; }

 private:
  Component::Ref<PositionComponent> fighter_;
  Component::Ref<VineLashFramePiece> front_, back_;
  double seconds_;
  double elapsed_ = 0;
  double nextLeaf_ = 0.5;
  int leavesThrown_ = 0;
  VisualRandom rng_;
};
VineFootBed* spawnVineFootBed(Component& parent, PositionComponent* fighter, double seconds);

class VineCastBackVines : public Component, public TransientFx {
 public:
  VineCastBackVines(PositionComponent* fighter, VineLashFramePiece* piece);
  void update(double dt) override;
  VineLashFramePiece* piece() const { return piece_.get(); }

 private:
  Component::Ref<PositionComponent> fighter_;
  Component::Ref<VineLashFramePiece> piece_;
  double elapsed_ = 0;
};
VineCastBackVines* spawnVineCastBackVines(Component& parent, PositionComponent* fighter,
                                          const VineKit& kit,
                                          std::optional<double> maxTexels = std::nullopt,
                                          std::optional<int> size = std::nullopt);

VineLashWrap* spawnVineLashCasterVines(Component& game, PositionComponent* caster,
                                       const VineKit& kit);
void releaseVineLashCasterVines(Component& game, PositionComponent* caster, double direction,
                                const VineKit& kit = VineKit());
// The caster's held wrap, if it is still there.
VineLashWrap* casterVinesOf(const PositionComponent* caster);

}  // namespace grivvet::game
