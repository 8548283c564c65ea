#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <map>
#include <vector>

#include "battle_game.h"
#include "canvas/pixels.h"
#include "engine/filtered_cells.h"
#include "engine/sprite.h"
#include "engine/sprite_blit.h"
#include "engine/sprite_component.h"
#include "fx/fire/living_fire_art.h"
#include "fx/fx_sheet_registry.h"
#include "fx/impacts/barrier_art.h"
#include "fx/impacts/barrier_mote_look.h"
#include "fx/impacts/barrier_wall.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

struct WallStage {
  std::unique_ptr<BattleGame> game = std::make_unique<BattleGame>();
  fxtest::FakeFighter* fighter = nullptr;
  int blockSounds = 0;
  explicit WallStage(bool art)
      : WallStage(art ? std::vector<const char*>{"wind_barrier_back", "wind_barrier_front",
                                                 "poison_barrier_back_concept"}
                      : std::vector<const char*>{}) {}
  // Strips of four 64-pixel frames under the given names.
  explicit WallStage(const std::vector<const char*>& sheets) {
    // A scene earlier in this process may have loaded the floor bursts, whose pieces outlive the
    // wall: every case starts from the same empty store.
    fx::FxTimelineStore::reset();
    fx::clearFxSheets();
    for (const char* name : sheets) {
      QImage image(256, 64, QImage::Format_ARGB32_Premultiplied);
      image.fill(QColor(120, 200, 230));
      fx::registerFxSheet(QString::fromLatin1(name), std::make_shared<SpriteSheet>(image, 64));
    }
    game->resize(QSizeF(1280, 720));
    game->onAbilitySlotSfx = [this](const QString&, const QString& slot, const QString&, double) {
      blockSounds += slot == QLatin1String("block");
    };
    fighter = game->addNew<fxtest::FakeFighter>(QPointF(400, 600), QSizeF(250, 250));
    fighter->setPriority(10);
    game->tick(0);
  }
  ~WallStage() { fx::clearFxSheets(); }
  int count(auto pred) const {
    int n = 0;
    for (const auto& c : game->children()) n += pred(c.get());
    return n;
  }
  int motes() const {
    return count([](Component* c) { return dynamic_cast<BarrierOrbitParticle*>(c) != nullptr; });
  }
  int sprites() const {
    return count([](Component* c) {
      return dynamic_cast<SpriteComponent*>(c) || dynamic_cast<SpriteAnimationComponent*>(c);
    });
  }
};

}  // namespace

TEST(BarrierWall, FlickerAndTintArePureFunctionsOfTime) {
  int dips = 0;
  for (int i = 0; i < 2000; ++i) {
    const double t = i * 0.01;
    const double f = barrierFlicker(t);
    EXPECT_EQ(f, barrierFlicker(t));
    EXPECT_GE(f, 0.58 - 1e-9);
    EXPECT_LE(f, 1.0);
    dips += f < 1;
  }
  EXPECT_GT(dips, 0);
  const auto& wind = *fx::abilityPalette("wind");
  const QColor start = barrierCycleTint(wind, 0);
  EXPECT_EQ(start.valueF(), 1.0f);
  EXPECT_EQ(barrierCycleTint(wind, 2.6).rgb(), start.rgb());  // a 2.6 s cycle
}

TEST(BarrierWall, RisesWithMotesExitsOnTimeAndLeavesNothing) {
  WallStage s(true);
  const int before = int(s.game->children().size());
  Component::Ref<BarrierWall> wall(
      s.game->addNew<BarrierWall>(s.fighter, true, 12, 2.5, BarrierWallOptions{}));
  s.game->tick(0);
  ASSERT_TRUE(wall);
  EXPECT_TRUE(wall->hasArt());
  EXPECT_TRUE(wall->raised());
  EXPECT_EQ(wall->backSheetName(), QStringLiteral("wind_barrier_back"));
  s.game->tick(1.0 / 60);
  EXPECT_EQ(s.motes(), 72);
  EXPECT_EQ(s.sprites(), 2);
  for (int i = 0; i < 60 * 2.3 - 2; ++i) s.game->tick(1.0 / 60);
  EXPECT_TRUE(wall->exiting());
  for (int i = 0; i < 20; ++i) s.game->tick(1.0 / 60);
  EXPECT_FALSE(wall);
  s.game->tick(0);
  EXPECT_EQ(int(s.game->children().size()), before);
}

TEST(BarrierWall, BlockedHitsReactOnEveryWallOfTheFighter) {
  WallStage s(true);
  auto* a = s.game->addNew<BarrierWall>(s.fighter, true, 12, 5.0, BarrierWallOptions{});
  auto* b = s.game->addNew<BarrierWall>(s.fighter, true, 12, 5.0, BarrierWallOptions{});
  for (int i = 0; i < 40; ++i) s.game->tick(1.0 / 60);
  const int motes = s.motes();
  EXPECT_EQ(motes, 144);
  triggerBarrierBlockFor(*s.game, s.fighter);
  s.game->tick(0);
  EXPECT_EQ(s.blockSounds, 2);
  EXPECT_EQ(s.motes(), motes + 12);  // 6 burst motes each, no new ring of 72
  EXPECT_NEAR(a->blockPulse(), 0.5, 1e-9);
  EXPECT_NEAR(b->blockPulse(), 0.5, 1e-9);
  s.game->tick(0.1);
  EXPECT_NEAR(a->blockPulse(), 0.5 - 0.18, 1e-6);
}

TEST(BarrierWall, PoisonWallsReleaseBubblesAndMissingArtFallsBack) {
  {
    WallStage s(true);
    s.game->addNew<BarrierWall>(
        s.fighter, false, 12, 3.0,
        BarrierWallOptions{.backSheetName = {}, .floorElement = QStringLiteral("poison")});
    s.game->tick(0);
    s.game->tick(0);
    EXPECT_EQ(s.motes(), 24);
  }
  {
    WallStage s(false);
    Component::Ref<BarrierWall> wall(
        s.game->addNew<BarrierWall>(s.fighter, true, 12, 3.0, BarrierWallOptions{}));
    s.game->tick(0);
    ASSERT_TRUE(wall);
    EXPECT_FALSE(wall->hasArt());
    EXPECT_EQ(s.sprites(), 0);
    int rects = 0;
    for (const auto& c : wall->children())
      rects += dynamic_cast<RectangleComponent*>(c.get()) != nullptr;
    EXPECT_EQ(rects, 2);
  }
}

TEST(BarrierWall, FighterLeavingTakesTheWallAtOnce) {
  WallStage s(true);
  Component::Ref<BarrierWall> wall(
      s.game->addNew<BarrierWall>(s.fighter, true, 12, 10.0, BarrierWallOptions{}));
  for (int i = 0; i < 10; ++i) s.game->tick(1.0 / 60);
  s.fighter->removeFromParent();
  s.game->tick(1.0 / 60);
  s.game->tick(1.0 / 60);
  EXPECT_FALSE(wall);
  EXPECT_EQ(s.motes(), 0);
  EXPECT_EQ(s.sprites(), 0);
}

// Which art a wall builds from the sheets there are, and that the wall for the left-hand fighter
// (facing right) is mirrored from its first frame.
TEST(BarrierWall, EachFormBuildsItsLayersMirroredForTheLeftHandFighter) {
  enum class Form { livingFire, tinted, rectangles };
  struct Case {
    const char* name;
    std::vector<const char*> sheets;
    const char* element;
    bool facesRight;
    Form form;
    int rings;
  };
  const Case cases[] = {
      {"fire with its back and the plain front",
       {"fire_barrier_back_concept", "wind_barrier_front"},
       "fire",
       true,
       Form::livingFire,
       0},
      {"fire facing left",
       {"fire_barrier_back_concept", "wind_barrier_front"},
       "fire",
       false,
       Form::livingFire,
       0},
      {"fire with only its tinted front",
       {"fire_barrier_back_concept", "wind_barrier_front@fire"},
       "fire",
       true,
       Form::tinted,
       3},
      {"fire without its back", {"wind_barrier_front"}, "fire", true, Form::rectangles, 0},
      {"wind", {"wind_barrier_back", "wind_barrier_front"}, "wind", true, Form::tinted, 3},
      {"wind facing left",
       {"wind_barrier_back", "wind_barrier_front"},
       "wind",
       false,
       Form::tinted,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WallStage s(c.sheets);
    Component::Ref<BarrierWall> wall(s.game->addNew<BarrierWall>(
        s.fighter, c.facesRight, 12, 3.0,
        BarrierWallOptions{.backSheetName = {}, .floorElement = QString::fromLatin1(c.element)}));
    s.game->tick(0);  // the wall mounts and adds its layers
    s.game->tick(0);  // they mount
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->auraRings(), c.rings);
    auto* back = wall->backLayer();
    auto* front = wall->frontLayer();
    if (c.form == Form::rectangles) {
      EXPECT_FALSE(back || front);
      continue;
    }
    ASSERT_TRUE(back && front);
    auto* fireBack = dynamic_cast<LivingFireBackLayer*>(back);
    auto* fireFront = dynamic_cast<LivingFireFrontLayer*>(front);
    EXPECT_EQ(fireBack != nullptr, c.form == Form::livingFire);
    EXPECT_EQ(fireFront != nullptr, c.form == Form::livingFire);
    if (fireBack && fireFront) {
      // Each layer burns one frame of its strip, not the whole strip squeezed into the wall.
      ASSERT_TRUE(fireBack->fire().source() && fireFront->fire().source());
      EXPECT_EQ(fireBack->fire().source()->width, 64);
      EXPECT_EQ(fireFront->fire().source()->width, 64);
    }
    for (PositionComponent* layer : {back, front}) {
      EXPECT_EQ(layer->size(), QSizeF(250 * 1.32, 250 * 1.15));
      EXPECT_EQ(layer->scale().x() < 0, c.facesRight);
      EXPECT_GT(layer->scale().y(), 0);
    }
  }
}

// What each wall's motes show: fire sparks in their own shades, poison bubbles, pieces of the
// wall's kit (tinted where the kit is), and plain squares for the motes-only barrier.
TEST(BarrierWall, MotesShowTheArtOfTheirWall) {
  struct Case {
    const char* element;  // none: the motes-only barrier
    int motes;
    bool sparks, bubbles, pieces, tinted;
  };
  const Case cases[] = {
      {"fire", 72, true, false, false, false},    {"poison", 24, false, true, false, false},
      {"nature", 72, false, false, true, false},  {"tech", 72, false, false, true, false},
      {"electric", 72, false, false, true, true}, {"bleed", 72, false, false, true, false},
      {nullptr, 72, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element ? c.element : "motes only");
    WallStage s(false);
    if (c.element)
      s.game->addNew<BarrierWall>(
          s.fighter, true, 12, 3.0,
          BarrierWallOptions{.backSheetName = {}, .floorElement = QString::fromLatin1(c.element)});
    else
      s.game->addNew<BarrierParticlesFx>(s.fighter, 12);
    s.game->tick(0);
    s.game->tick(1.0 / 60);
    int motes = 0;
    for (const auto& child : s.game->children()) {
      auto* mote = dynamic_cast<BarrierOrbitParticle*>(child.get());
      if (!mote) continue;
      ++motes;
      const BarrierMoteArt& art = mote->art();
      EXPECT_EQ(art.shadeGains.has_value(), c.sparks);
      EXPECT_EQ(mote->isBubble(), c.bubbles);
      EXPECT_EQ(art.hasPieces, c.pieces);
      EXPECT_EQ(art.piece.has_value(), c.pieces);
      EXPECT_EQ(art.pieceTint.has_value(), c.tinted);
      if (art.shadeGains)
        for (double gain : *art.shadeGains) {
          EXPECT_GE(gain, 0.08);
          EXPECT_LE(gain, 1.7);
        }
      if (art.piece) {
        const auto& rows = art.piece->sheet->rows;
        ASSERT_LT(std::size_t(art.piece->row), rows.size());
        EXPECT_LT(std::size_t(art.piece->column), rows[std::size_t(art.piece->row)].size());
      }
      // Sparks and pieces rise on their own paths, fading in and out along each.
      if (art.rises()) {
        EXPECT_GE(mote->flightAlpha(), 0);
        EXPECT_LE(mote->flightAlpha(), 1);
      }
    }
    EXPECT_EQ(motes, c.motes);
  }
}

// A plain mote draws its square and then, behind it along its way, two fainter squares: the
// same pixels as the painter's own fills of those squares.
TEST(BarrierWall, PlainMotesDrawATrailBehindThem) {
  WallStage s(false);
  s.game->addNew<BarrierParticlesFx>(s.fighter, 12);
  s.game->tick(0);
  for (int i = 0; i < 30; ++i) s.game->tick(1.0 / 60);
  int checked = 0;
  for (const auto& child : s.game->children()) {
    auto* mote = dynamic_cast<BarrierOrbitParticle*>(child.get());
    if (!mote || mote->opacity() < 0.3 || checked == 6) continue;
    ++checked;
    QImage drawn(96, 96, QImage::Format_ARGB32_Premultiplied), want = drawn;
    drawn.fill(QColor(30, 60, 90));
    want.fill(QColor(30, 60, 90));
    {
      QPainter p(&drawn);
      p.translate(48, 48);
      mote->render(p);
    }
    {
      QPainter p(&want);
      p.translate(48, 48);
      p.setOpacity(mote->opacity());
      p.fillRect(QRectF(QPointF(), mote->size()), mote->colour());
      p.setOpacity(1);
      for (const BarrierTrailSquare& square :
           barrierTrail(mote->width(), mote->tangent(), mote->opacity())) {
        QColor c = mote->colour();
        c.setAlphaF(float(square.alpha));
        p.fillRect(square.rect, c);
      }
    }
    EXPECT_EQ(drawn, want) << checked;
    EXPECT_NE(mote->tangent(), QPointF());
  }
  EXPECT_EQ(checked, 6);
}

TEST(BarrierWall, MotesOnlyBarrierBlocksOnceAndClearsUp) {
  WallStage s(false);
  Component::Ref<BarrierParticlesFx> fx(s.game->addNew<BarrierParticlesFx>(s.fighter, 12));
  s.game->tick(0);
  s.game->tick(0);
  EXPECT_EQ(s.motes(), 72);
  for (int i = 0; i < 66; ++i) s.game->tick(1.0 / 60);
  ASSERT_TRUE(fx);
  EXPECT_TRUE(fx->blocked());
  s.game->tick(0);
  EXPECT_EQ(s.motes(), 78);
  for (int i = 0; i < 66; ++i) s.game->tick(1.0 / 60);
  EXPECT_FALSE(fx);
  EXPECT_EQ(s.motes(), 0);
}

// The art's tint steps every few frames and is applied to the texels as they are drawn: each
// frame shows the step it is in (none kept from an earlier one), as the sprite's own filtered
// route would draw it, for a modulated (wind) and a hue-turned (tech) tint, and for a back the
// bake keeps unpremultiplied (nature), whose tinted draws make no filtered copy of a cell.
TEST(BarrierWall, ArtShowsEachTintStepAsTheSpriteDrawsIt) {
  for (const char* element : {"wind", "tech", "nature"}) {
    SCOPED_TRACE(element);
    WallStage s(true);
    // Art with many colours and a clear frame round each cell, so every tint tells apart.
    QImage art(256, 64, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    for (int y = 4; y < 60; ++y)
      for (int x = 0; x < 256; ++x)
        if (x % 64 >= 4 && x % 64 < 60)
          art.setPixel(x, y, qPremultiply(qRgba(4 * (x % 64), 4 * y, 255 - 3 * y, 200 + y)));
    for (const char* name :
         {"wind_barrier_back", "wind_barrier_front", "tech_barrier_back_concept"})
      fx::registerFxSheet(QString::fromLatin1(name), std::make_shared<SpriteSheet>(art, 64));
    fx::registerFxSheet(
        QStringLiteral("nature_barrier_back_concept"),
        std::make_shared<SpriteSheet>(art.convertToFormat(QImage::Format_RGBA8888), 64));
    clearBakedBarrierBacks();
    bakeBarrierBacks();
    ASSERT_EQ(fx::fxSheet(QStringLiteral("nature_barrier_back_concept"))->image().format(),
              QImage::Format_RGBA8888);
    s.game->addNew<BarrierWall>(
        s.fighter, true, 12, 3.0,
        BarrierWallOptions{.backSheetName = {}, .floorElement = QString::fromLatin1(element)});
    for (int i = 0; i < 42; ++i) s.game->tick(1.0 / 60);  // raised, its flashes over
    // The filter each layer showed at the step before.
    std::map<const Component*, ColorFilter> before;
    for (int step = 0; step < 2; ++step) {
      for (int i = 0; i < 4; ++i) s.game->tick(1.0 / 60);  // past the next tint step
      int layers = 0;
      for (const auto& child : s.game->children()) {
        auto* back = dynamic_cast<SpriteAnimationComponent*>(child.get());
        auto* front = dynamic_cast<SpriteComponent*>(child.get());
        const Sprite* sprite = back    ? back->ticker().currentSprite()
                               : front ? &front->sprite()
                                       : nullptr;
        if (!sprite) continue;
        ++layers;
        auto* layer = static_cast<PositionComponent*>(child.get());
        const Paint paint = dynamic_cast<HasPaint&>(*layer).paint();
        ASSERT_TRUE(paint.colorFilter.has_value());
        auto draw = [&](const std::optional<ColorFilter>& filter, bool asTheLayer) {
          QImage image(800, 720, QImage::Format_ARGB32_Premultiplied);
          image.fill(QColor(30, 60, 90));
          QPainter p(&image);
          if (asTheLayer) {
            layer->renderTree(p);
          } else {
            Paint with = paint;
            with.colorFilter = filter;
            p.setTransform(layer->transform());
            sprite->render(p, QRectF(QPointF(), layer->size()), with);
          }
          p.end();
          return image;
        };
        const std::size_t copies = filteredCellCopies();
        const QImage drawn = draw(paint.colorFilter, true);
        EXPECT_EQ(filteredCellCopies(), copies) << (back ? "back" : "front");
        EXPECT_EQ(drawn, draw(paint.colorFilter, false)) << (back ? "back" : "front");
        if (step == 1) {
          EXPECT_NE(drawn, draw(before.at(layer), false)) << (back ? "back" : "front");
        }
        before.insert_or_assign(layer, *paint.colorFilter);
      }
      EXPECT_EQ(layers, 2);
    }
  }
  clearBakedBarrierBacks();
}

namespace {

// A ring on a ground image: straight into ARGB32 premultiplied, or through Qt's stroke (the
// painter is only bypassed for that format).
QImage ringOver(QImage::Format format, const QTransform& m, double diameter, double stroke,
                const QColor& colour, QRect clip = QRect()) {
  QImage image(420, 380, format);
  image.fill(QColor(30, 60, 90));
  {
    QPainter p(&image);
    if (!clip.isNull()) p.setClipRect(clip);
    p.setTransform(m);
    drawAuraRing(p, diameter, stroke, colour);
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

TEST(BarrierWall, AuraRingsFollowQtsStrokeAndShowTheirPulse) {
  // The rings are drawn row by row from the annulus a stroke covers; Qt flattens offset curves.
  // Both sample pixel centres, so they may differ only on the ring's two edges, and by fewer
  // pixels than Qt's own stroke changes when the radius moves a quarter pixel.
  const QColor ground(30, 60, 90);
  QColor glow(90, 220, 255);
  glow.setAlphaF(0.13f);
  struct Case {
    const char* name;
    double diameter, stroke, sx, sy, dx, dy;
    QRect clip = QRect();
  } cases[] = {
      {"unscaled", 300, 6, 1, 1, 60, 40},
      {"wall look, pulse high", 316.8, 5.7, 1.018, 1.018 * 0.871, 52.3, 61.7},
      {"wall look, pulse low", 316.8, 8.2, 0.982, 0.982 * 0.871, 57.75, 30.25},
      {"zoomed stage", 200, 10.4, 1.37, 1.21, 71.4, 28.9},
      {"mirrored", 240, 7, -1.1, 1.05, 350.2, 50.6},
      {"clipped by the stage", 300, 6, 1, 1, 60, 40, QRect(100, 0, 250, 200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QTransform m(c.sx, 0, 0, c.sy, c.dx, c.dy);
    const QImage direct =
        ringOver(QImage::Format_ARGB32_Premultiplied, m, c.diameter, c.stroke, glow, c.clip);
    const QImage qt =
        ringOver(QImage::Format_RGBA8888_Premultiplied, m, c.diameter, c.stroke, glow, c.clip);
    // Qt against itself a quarter pixel wider in radius.
    const double quarter = 0.5 / std::min(std::abs(c.sx), std::abs(c.sy));
    const QImage qtWider = ringOver(QImage::Format_RGBA8888_Premultiplied,
                                    QTransform::fromTranslate(-quarter / 2, -quarter / 2) * m,
                                    c.diameter + quarter, c.stroke, glow, c.clip);
    const QTransform back = m.inverted();
    int drawn = 0, off = 0, stepFlips = 0;
    for (int y = 0; y < qt.height(); ++y)
      for (int x = 0; x < qt.width(); ++x) {
        const QRgb a = direct.pixel(x, y), b = qt.pixel(x, y);
        drawn += b != ground.rgba();
        stepFlips += b != qtWider.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b))});
        if (d <= 2) continue;
        ++off;
        // How far the pixel's centre lies from the nearer edge of the ring, in device pixels.
        const QPointF u =
            back.map(QPointF(x + 0.5, y + 0.5)) - QPointF(c.diameter / 2, c.diameter / 2);
        const double fromMid = std::abs(std::hypot(u.x(), u.y()) - c.diameter / 2);
        const double edge =
            std::abs(fromMid - c.stroke / 2) * std::max(std::abs(c.sx), std::abs(c.sy));
        EXPECT_LT(edge, 0.5) << x << "," << y;
      }
    EXPECT_GT(drawn, 1000);
    EXPECT_LT(off, stepFlips * 2 / 3) << drawn;
  }
  // The wall's breathing scales its rings by 1 ± 0.018: both ends of the pulse show.
  auto pulse = [&](double s) {
    return ringOver(QImage::Format_ARGB32_Premultiplied,
                    QTransform(s, 0, 0, s * 0.871, 210 - 158.4 * s, 190 - 138 * s), 316.8, 5.7,
                    glow);
  };
  EXPECT_NE(pulse(0.982), pulse(1.018));
}

// Every pixel a ring covers is the premultiplied colour over the ground, rounded as the raster
// engine's solid fill rounds it, and every other pixel is left as it was: a busy translucent
// ground, clear, faint, half and opaque colours, spans cut by the image's edges and by a clip.
TEST(BarrierWall, AuraRingsBlendTheirSpansExactly) {
  QImage ground(160, 120, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < ground.height(); ++y)
    for (int x = 0; x < ground.width(); ++x)
      ground.setPixel(x, y,
                      qPremultiply(qRgba(x * 3, y * 5, (x * y) % 256, (x * 7 + y * 13) % 256)));
  struct Case {
    const char* name;
    double alpha;
    QTransform m;
    QRect clip;
  } cases[] = {
      {"faint", 0.13, QTransform(1, 0, 0, 0.9, 20, 10), {}},
      {"half", 0.5, QTransform(1.3, 0, 0, 1.2, -30.5, -20.25), {}},
      {"opaque", 1, QTransform(0.9, 0, 0, 0.8, 10, 5), {}},
      {"clear", 0, QTransform(1, 0, 0, 1, 10, 5), {}},
      {"mirrored", 0.7, QTransform(-1.1, 0, 0, 1, 150.5, -12), {}},
      {"clipped", 0.5, QTransform(1, 0, 0, 1, 20, 0), QRect(10, 30, 50, 81)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QColor colour(90, 220, 255);
    colour.setAlphaF(float(c.alpha));
    // Where the ring goes: drawn opaque on a clear image.
    QImage cover(ground.size(), QImage::Format_ARGB32_Premultiplied);
    cover.fill(0);
    QImage drawn = ground.copy();
    for (QImage* image : {&cover, &drawn}) {
      QPainter p(image);
      // The stage's clip, as the game opens it around a paint.
      if (!c.clip.isNull()) p.setClipRect(c.clip);
      const RectClipScope scope(p);
      p.setTransform(c.m);
      drawAuraRing(p, 150, 9, image == &cover ? QColor(Qt::white) : colour);
    }
    const std::uint32_t premultiplied = qPremultiply(colour.rgba64()).toArgb32();
    int covered = 0;
    for (int y = 0; y < ground.height(); ++y)
      for (int x = 0; x < ground.width(); ++x) {
        const QRgb under = ground.pixel(x, y);
        const bool in = cover.pixel(x, y) != 0;
        covered += in;
        const QRgb want = in ? premultiplied + byteMul(under, 255 - qAlpha(premultiplied)) : under;
        ASSERT_EQ(drawn.pixel(x, y), want) << x << "," << y;
      }
    EXPECT_GT(covered, 500);
  }
}
