#pragma once
// The magma urn: a charge fireball gathers before the caster, the urn pops out of it, hovers, is
// thrown in a spinning arc and breaks above the target into shards cut along the glowing cracks
// of its art, while the lava pool is poured under the target. The urn and its shards are drawn
// through a texel raster so they stay crisp pixel art at any camera zoom.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include "qt_keywords.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/position_component.h"
#include "engine/visual_random.h"
#include "fx/fire/lava_pool.h"
#include "grivvet/ui/future.h"

namespace grivvet::game {

// The urn of that ability name owns a status tick of that name ("Burn").
bool magmaUrnOwnsTick(const std::string& entityAbilityName, const QString& tickName);

class FighterComponent;

struct UrnShard {
  QRectF atlasRect;  // the shard's box in the shard atlas
  double minX = 0, minY = 0;
  double meanX = 0, meanY = 0;  // centroid in frame pixels
};

// Built once per process from the first frame of the "molotov" art.
struct MagmaUrnArt {
  QImage sheet;
  QRectF frame;
  QImage atlas;
  std::vector<UrnShard> shards;
  double centreX = 0, centreY = 0;
  // Dissolve masks of 64 x 64 pixels, each opaque wherever the one before it is.
  std::array<QImage, 8> holes;
};

// Labels the opaque pixels of a width x height RGBA picture (rows `stride` pixels long) into up
// to 16 shards that meet along the glowing red-to-orange lines; -1 outside every shard.
std::pair<std::vector<std::int32_t>, int> segmentUrnShards(const std::uint8_t* pixels, int stride,
                                                           int width, int height);
// The urn art of a sheet whose first frame (width x height) lies at its top-left; null when no
// pixels can be read.
std::shared_ptr<const MagmaUrnArt> buildMagmaUrnArt(const QImage& sheet, int width, int height);
// The art, built on the first call; null when it cannot be built.
ui::Future<std::shared_ptr<const MagmaUrnArt>> loadMagmaUrnArt();
// What urns draw with now (null until the build has finished).
std::shared_ptr<const MagmaUrnArt> magmaUrnArt();
void setMagmaUrnArtForTest(std::shared_ptr<const MagmaUrnArt> art);

// Rotated sprites drawn into a raster on the screen's texel grid, then blitted scaled up.
class TexelSprites {
 public:
  TexelSprites();
  void clear();
  // The anchor is in source pixels from the rectangle's top-left; x and y are raster texels.
  void add(QRectF source, double angle, double x, double y, double anchorX, double anchorY,
           double scale);
  // `holes`, when given, erases the sprites wherever it is opaque, tiled on the texel grid.
  void flush(QPainter& painter, const QImage& image, double texelPx,
             const QImage* holes = nullptr) const;

  int count() const { return count_; }
  const std::vector<float>& transforms() const { return transforms_; }
  const std::vector<float>& sources() const { return sources_; }
  QRectF bounds() const { return QRectF(QPointF(minX_, minY_), QPointF(maxX_, maxY_)); }

 private:
  std::vector<float> transforms_, sources_;
  int count_ = 0;
  double minX_ = std::numeric_limits<double>::infinity();
  double minY_ = std::numeric_limits<double>::infinity();
  double maxX_ = -std::numeric_limits<double>::infinity();
  double maxY_ = -std::numeric_limits<double>::infinity();
};

class MagmaUrnThrow : public Component {
 public:
  static constexpr double kAppearTime = 0.7;
  static constexpr double kThrowTime = 1.15;
  static constexpr double kFlightTime = 0.62;

  struct Pose {
    QPointF position;
    double angle;
  };
  struct Shard {
    UrnShard shard;
    double x, y, vx, vy, angle, spin, life;
  };

  MagmaUrnThrow(std::function<void(const QString&)> cue, QPointF start, QPointF landing,
                double size, int direction, std::function<void()> onThrow,
                std::function<void()> onBreak, std::optional<std::uint64_t> seed = std::nullopt);

  void update(double dt) override;
  void render(QPainter& painter) override;

  QPointF hoverAt() const;
  double bob(double t) const;
  Pose pose(double p) const;

  double time() const { return t_; }
  double texel() const { return size_ / 256; }
  bool appeared() const { return appeared_; }
  bool thrown() const { return thrown_; }
  bool broken() const { return broken_; }
  PositionComponent* anchor() const { return anchor_.get(); }
  const std::vector<Shard>& shards() const { return shards_; }
  // The sprites of the last draw.
  const TexelSprites& sprites() const { return sprites_; }

 private:
  void form(Component& scene);
  void breakUrn();

  std::function<void(const QString&)> cue_;
  QPointF start_, landing_;
  double size_;
  int direction_;
  std::function<void()> onThrow_, onBreak_;
  double t_ = 0;
  bool appeared_ = false, thrown_ = false, broken_ = false;
  double breakTime_ = 0;
  Component::Ref<PositionComponent> anchor_;
  std::vector<Shard> shards_;
  TexelSprites sprites_;
  VisualRandom random_;
};

// The fighter's position moved by its foot-anchor x offset.
QPointF magmaUrnPoolCentre(const FighterComponent* fighter);

// Throws the urn from the caster's position + launchOffset at the target. Cues "form", "appear",
// "throw", "break" and "pour"; at the pour onSpawn, then the new pool to onPool before it joins
// the scene. The pool lasts while `alive` holds.
MagmaUrnThrow* spawnMagmaUrn(Component& scene, FighterComponent* caster,
                             std::function<void(const QString&)> cue,
                             std::vector<FighterComponent*> fighters, QPointF launchOffset,
                             std::function<void()> onSpawn, std::function<void(LavaPool&)> onPool,
                             FighterComponent* target, std::function<bool()> alive);

}  // namespace grivvet::game
