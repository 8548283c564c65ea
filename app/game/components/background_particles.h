#pragma once
// Stage dressing: drifting backdrop motes from a world's "particles.json" (BackgroundParticles),
// falling snow or rain (WeatherEffect), and a backdrop layer drawn through the world's shader
// (ShaderSprite; a plain sprite where no shader runs).

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "canvas/sprite_batch.h"
#include "engine/sprite_component.h"
#include "engine/visual_random.h"

namespace grivvet::game {

// "#RRGGBB", "AARRGGBB" ...: six digits get alpha FF; throws std::invalid_argument otherwise.
QColor parseParticleColor(const QString& text);

class BackgroundParticles : public PositionComponent {
 public:
  struct Emitter {
    double x = 0, y = 0;
    QColor color = Qt::white;
    double rate = 4, speed = 30, speedX = 0, spreadX = 0.02, spreadY = 0.01;
    double lifetime = 3, lifetimeVar = 2, sizeMin = 2, sizeMax = 4, convergence = 0;
    double wobbleAmpMin = 5, wobbleAmpMax = 15;
    bool shrink = false, whiteStart = false, fadeIn = true, pixelArt = true, useSprite = false;
    double accumulator = 0;
  };
  struct Particle {
    double x, y, originX, vy, vx, life, size;
    QColor color;
    double wobbleFreq, wobbleSpeed;
    const Emitter* emitter;
    double age = 0;
  };

  explicit BackgroundParticles(QString world);
  QString layer = QStringLiteral("bg_far");
  QSizeF area;
  const std::vector<Emitter>& emitters() const { return emitters_; }
  const std::vector<Particle>& particles() const { return particles_; }

  // Reads the world's particle file (loose first); throws on a malformed emitter or colour.
  void loadConfig();
  // Appends the emitters of one parsed file (the list is not cleared).
  void addConfig(const nlohmann::ordered_json& json);
  void prewarm();
  QCoro::Task<> onLoad() override;
  void update(double dt) override;
  void render(QPainter& painter) override;
  // The alpha of a fading mote at a fraction of its life; none when it is not drawn.
  static std::optional<double> fadeAlpha(double lifeFraction);

 private:
  void spawn(const Emitter& e);
  void bake();
  QString world_;
  std::vector<Emitter> emitters_;
  std::vector<Particle> particles_;
  VisualRandom random_;
  QImage petal_, glow_, leaves_;
  std::vector<SpriteCell> petalCells_, leafCells_, glowCells_;
  bool loaded_ = false;
};

enum class WeatherType { snow, rain };
std::optional<WeatherType> parseWeatherType(const std::optional<QString>& text);

class WeatherEffect : public PositionComponent {
 public:
  struct Particle {
    double x, y, vy, vx, size, alpha, phase;
  };
  WeatherEffect(QSizeF size, WeatherType type);
  WeatherType type() const { return type_; }
  const std::vector<Particle>& particles() const { return particles_; }
  void onMount() override;
  void update(double dt) override;
  void render(QPainter& painter) override;

 private:
  Particle spawn(bool initial);
  WeatherType type_;
  std::vector<Particle> particles_;
  VisualRandom random_;
};

}  // namespace grivvet::game
