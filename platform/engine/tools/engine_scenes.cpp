// Engine test scenes for the scene tool: `grivvet_engine_scenes engine_showcase --frames 40`.
#include <QPainter>

#include <cmath>
#include <numbers>

#include "core/frame_client.h"
#include "core/test_scenes.h"
#include "engine/effect.h"
#include "engine/game.h"
#include "engine/paint_effects.h"
#include "engine/particle_system_component.h"
#include "engine/sprite_component.h"
#include "engine/timer_component.h"
#include "engine/visual_random.h"

using namespace grivvet;

namespace {

// A 4-frame strip of 16x16 creatures whose eyes blink on frame 3.
QImage creatureStrip() {
  QImage strip(64, 16, QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::transparent);
  for (int f = 0; f < 4; ++f) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // The body is an ellipse centred on (7.5, 8.5), and on odd frames the added 1 moves it up
        // a pixel. r is the squared distance scaled to the radii: in frame 0, row 8, x = 0 gives
        // about 1.15 and stays transparent, x = 1 gives 0.87 and is dark rim, x = 2 gives 0.62 and
        // is light body.
        const double dx = (x - 7.5) / 7.0, dy = (y - 8.5 + (f % 2)) / 6.5;
        const double r = dx * dx + dy * dy;
        if (r <= 1.0)
          strip.setPixelColor(f * 16 + x, y, r > 0.7 ? QColor(40, 70, 40) : QColor(110, 200, 90));
      }
    // Frames count from 0, so the blink falls on the last one; a closed eye takes the rim colour.
    const QColor eye = f == 3 ? QColor(40, 70, 40) : QColor(Qt::white);
    strip.setPixelColor(f * 16 + 10, 7 + f % 2, eye);
    strip.setPixelColor(f * 16 + 12, 7 + f % 2, eye);
  }
  return strip;
}

// Builds the whole scene in onLoad, laid out for a 640 by 360 view: the ground covers y 240 to 360
// and the flash covers everything. After that, only effects, particles and the timer change it.
class Showcase : public Game {
 public:
  QCoro::Task<> onLoad() override {
    const SpriteSheet sheet(creatureStrip(), 16);
    add(std::make_unique<RectangleComponent>(QPointF(0, 240), QSizeF(640, 120),
                                             QColor(60, 45, 40)));
    // Walking, mirrored and turning creatures.
    for (int i = 0; i < 5; ++i) {
      auto* c = add(std::make_unique<SpriteAnimationComponent>(
          sheet.animation(0, 4, 0.12, Loop::Yes), QPointF(80 + 110 * i, 240), QSizeF(16, 16),
          Anchor::bottomCenter));
      // The 16-pixel frames grow to 64 pixels, and a negative x scale mirrors odd creatures. The
      // anchor is at the bottom centre, so they flip in place with their feet still on the ground
      // line at y = 240.
      c->setScale(QPointF(i % 2 ? -4 : 4, 4));
      c->setPriority(i);
      // Every creature gets this upward hop; creatures 2, 3 and 4 carry a second effect on top of
      // it.
      c->add(MoveEffect::by({0, -12}, EffectTiming::curved(0.3, Curves::easeOut).alternating(3)));
      if (i == 2)
        c->add(RotateEffect::by(std::numbers::pi / 8, EffectTiming{0.4}.alternating().endless()));
      if (i == 3)
        c->add(std::make_unique<ColorEffect>(QColor(255, 60, 40), 0.9,
                                             EffectTiming{0.25}.alternating(4)));
      if (i == 4) c->add(OpacityEffect::to(0.3, EffectTiming{0.5}.alternating().endless()));
    }
    // A burst of sparks: each spark with its own life inside the system's one second.
    VisualRandom random(45063);
    // The seed is constant and each draw is a statement of its own, which fixes the order of the
    // draws. Folding them into one argument list would leave that order to the compiler and could
    // change the picture.
    auto burst = ParticleGroup::generate(60, 1.0, [&](int) -> std::unique_ptr<Particle> {
      const double a = random.nextRange(0, 2 * std::numbers::pi);
      const double v = random.nextRange(60, 200);
      const QColor color = QColor::fromHsv(random.nextInt(60), 200, 255);
      // The painter callback runs long after this lambda has returned, so it captures the colour
      // by value.
      auto dot = std::make_unique<ComputedParticle>(random.nextRange(0.4, 1.0),
                                                    [color](QPainter& p, const Particle& self) {
                                                      QColor c = color;
                                                      // Opacity falls in step with the spark's own life:
                                                      // at progress 0.25 the alpha is 0.75.
                                                      c.setAlphaF(float(1.0 - self.progress()));
                                                      p.fillRect(QRectF(-2, -2, 4, 4), c);
                                                    });
      // y grows downwards, so the -80 lifts the whole burst: a spark aimed straight down at 100
      // starts at only 20. The 220 then pulls the sparks back down.
      return std::make_unique<AcceleratedParticle>(std::move(dot), QPointF(0, 0),
                                                   QPointF(std::cos(a) * v, std::sin(a) * v - 80),
                                                   QPointF(0, 220));
    });
    add(std::make_unique<ParticleSystemComponent>(std::move(burst), QPointF(320, 120)));
    // A flash that fades after a game-time delay.
    auto* flash = add(std::make_unique<RectangleComponent>(QPointF(0, 0), QSizeF(640, 360),
                                                           QColor(255, 255, 255, 0)));
    // The creatures use priorities 0 to 4, so 100 keeps the flash well clear of them.
    flash->setPriority(100);
    add(std::make_unique<TimerComponent>(0.4, [flash] {
      // The rectangle starts with alpha 0, so it must be made visible before the fade has anything
      // to take away. The callback holds a plain pointer, so the flash must stay in the game until
      // the timer has fired.
      flash->paint().color = QColor(255, 255, 255, 160);
      flash->add(OpacityEffect::fadeOut({0.3}));
    }));
    // Nothing is awaited here; this statement alone makes the function a coroutine, and without it
    // no Task would be returned.
    co_return;
  }
};

// Owns the game for the scene tool, which wants a FrameClient it can destroy.
class OwnedGame : public FrameClient {
 public:
  OwnedGame() : game_(std::make_unique<Showcase>()) {}
  void attach(FrameHost* host) override { game_->frameClient().attach(host); }
  void resize(QSize size, double dpr) override { game_->frameClient().resize(size, dpr); }
  void update(double dt) override { game_->frameClient().update(dt); }
  void render(QPainter& p, QSizeF size, double dpr) override {
    // The background has to be filled before the game renders, or it would cover the scene.
    p.fillRect(QRectF(QPointF(0, 0), size), QColor(32, 36, 52));
    game_->frameClient().render(p, size, dpr);
  }

 private:
  std::unique_ptr<Showcase> game_;
};

// Initialising this constant is what registers the scene, with no call from elsewhere. The factory
// builds a new game for each request.
const bool registered = TestScenes::add(
    {"engine_showcase", "animated, mirrored, tinted, fading sprites, particles and a flash",
     [] { return std::make_unique<OwnedGame>(); }});

}  // namespace
