#pragma once
// Decorations: the recycled ember/petal overlay, the confetti painter, and the stat tooltip shown
// for three seconds when a stat label is tapped.

#include "grivvet/ui/navigator.h"

#include <QColor>

#include <optional>
#include <random>
#include <vector>

namespace grivvet::kit {

enum class ParticleType { ember, petal };

struct OverlayParticle {
  QPointF position;  // fractions of the overlay's size
  double size = 0;
  double speed = 0;  // change of y per frame, fractions of the height
  double rotation = 0;
  double phase = 0;
  double opacity = 1;
};

// A new particle; initial ones are spread over the whole area, recycled ones enter at an edge.
OverlayParticle makeOverlayParticle(ParticleType type, bool initial, std::mt19937& rng);
// One frame of movement at clock value t (0 … 1 over 10 s); particles that left are recycled
// (position, opacity and speed replaced; size, rotation and phase kept).
void advanceOverlayParticles(std::vector<OverlayParticle>& particles, ParticleType type, double t,
                             std::mt19937& rng);

class ParticleOverlay final : public ui::StatefulWidget {
 public:
  struct Args {
    ParticleType type = ParticleType::ember;
    QColor color = QColor(0xFFFFAB40);
    int count = 20;
    ui::Key key;
  };
  explicit ParticleOverlay(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<ParticleOverlay>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

struct ConfettiParticle {
  QPointF origin;    // fractions of the area
  QPointF velocity;  // fractions of the area per unit of scaled time
  QColor color;
  double size = 6;
  double spin = 0;
  double rotation = 0;
};

class ConfettiPainter final : public ui::CustomPainter {
 public:
  ConfettiPainter(std::vector<ConfettiParticle> particles, double progress, double timeScale,
                  double gravity)
      : particles_(std::move(particles)),
        progress_(progress),
        timeScale_(timeScale),
        gravity_(gravity) {}
  // The centre of a particle's square (whole pixels).
  static QPointF positionOf(const ConfettiParticle& p, QSizeF area, double progress,
                            double timeScale, double gravity);
  void paint(QPainter& painter, QSizeF size) override;

 private:
  std::vector<ConfettiParticle> particles_;
  double progress_, timeScale_, gravity_;
};

class PixelStatTooltip final : public ui::StatelessWidget {
 public:
  PixelStatTooltip(QString title, QString description, ui::Key key = {})
      : StatelessWidget(std::move(key)),
        title(std::move(title)),
        description(std::move(description)) {}
  static ui::WidgetPtr make(QString title, QString description) {
    return std::make_shared<PixelStatTooltip>(std::move(title), std::move(description));
  }
  // The child with a tap that explains the stat; the child itself when there is nothing to say.
  static ui::WidgetPtr wrap(ui::WidgetPtr child, const QString& statKey,
                            std::optional<QString> customDescription = std::nullopt);
  // The table's description of a stat key, if any.
  static std::optional<QString> descriptionOf(const QString& statKey);
  // Top-left of the 180 × 80 tooltip box for a stat at `child` on a screen of `screen`.
  static QPointF placement(const QRectF& child, QSizeF screen);
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  QString title, description;
};

QString aetherStatDescription(int regenPerTurn);

}  // namespace grivvet::kit
