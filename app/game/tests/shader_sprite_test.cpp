// World shaders: a layer drawn through its fragment shader where OpenGL runs (under Xvfb), and
// the plain layer everywhere else.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <QPainter>

#include <cmath>
#include <memory>
#include <vector>

#include "canvas/cache_registry.h"
#include "components/shader_sprite.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {
QImage layerImage() {
  QImage img(64, 32, QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(20, 60, 200));
  return img;
}

QImage draw(ShaderSprite& s) {
  QImage out(64, 32, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  s.render(p);
  return out;
}
}  // namespace

TEST(ShaderSprite, PlainLayerWhereNoShaderRuns) {
  ShaderSprite layer(-20, "no_such_shader", Sprite(layerImage()));
  layer.setSize(QSizeF(64, 32));
  EXPECT_FALSE(layer.warmUp());
  const QImage out = draw(layer);
  EXPECT_EQ(out.pixelColor(10, 10), QColor(20, 60, 200));
}

TEST(ShaderSprite, TexelImageUndoesAWholeScaleOfPixelArt) {
  QImage art(6, 3, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) art.setPixel(x, y, qRgba(40 * x, 80 * y, 7, 255));
  art.setPixel(2, 1, qRgba(0, 0, 0, 0));  // a transparent texel too
  const QImage scaled = art.scaled(24, 12, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  EXPECT_EQ(ShaderSprite::texelImage(scaled), art);
  // Art that is not scaled up (a lone pixel breaks every run) stays as it is.
  QImage odd = scaled;
  odd.setPixel(5, 5, qRgba(1, 2, 3, 255));
  EXPECT_EQ(ShaderSprite::texelImage(odd).size(), odd.size());
}

TEST(ShaderSprite, RunsTheWorldShaderThroughOpenGL) {
  // OpenGL needs a GUI application (tests make none unless asked).
  static int argc = 1;
  static char name[] = "grivvet_game_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance())
    new QGuiApplication(argc, argv);  // lives until the process ends
  if (!ShaderSprite::shadersAvailable())
    GTEST_SKIP() << "no OpenGL context in this process (run under xvfb-run for this path)";
  ShaderSprite layer(-20, "crystal_shimmer", Sprite(layerImage()));
  layer.setSize(QSizeF(64, 32));
  ASSERT_TRUE(layer.warmUp());
  // Some moment of the sweep brightens a cool pixel; the rest keeps the layer's colour.
  bool brightened = false;
  for (double t = 0; t < 2.0 && !brightened; t += 0.05) {
    const QImage out = ShaderSprite::runShader("crystal_shimmer", layerImage(), t);
    ASSERT_FALSE(out.isNull());
    ASSERT_EQ(out.size(), QSize(64, 32));
    for (int x = 0; x < 64 && !brightened; ++x) brightened = out.pixelColor(x, 16).red() > 60;
  }
  EXPECT_TRUE(brightened);
  layer.time = 0.3;
  EXPECT_EQ(draw(layer).pixelColor(10, 10).alpha(), 255);
}

// A shader world pans as every world does: its back layers go on mirrored past an edge in view,
// shaded or plain.
TEST(ShaderSprite, ABackLayerWithAnEdgeInViewContinuesPastIt) {
  std::vector<QString> shaders = {QStringLiteral("no_such_shader")};
  if (QCoreApplication::instance() && ShaderSprite::shadersAvailable())
    shaders.push_back(QStringLiteral("crystal_shimmer"));
  for (const QString& shader : shaders) {
    SCOPED_TRACE(shader.toStdString());
    ShaderSprite layer(-20, shader, Sprite(layerImage()));
    layer.mirrorEdges = true;
    layer.paint().nearest = true;
    layer.setSize(QSizeF(160, 90));
    layer.setPosition(QPointF(100, 90));  // left edge at x 20, right edge past the view
    for (int f = 0; f < 2; ++f) {
      QImage out(160, 90, QImage::Format_ARGB32_Premultiplied);
      out.fill(Qt::transparent);
      QPainter p(&out);
      layer.renderTree(p);
      p.end();
      for (int y = 0; y < 90; y += 9)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(out.pixelColor(x, y).alpha(), 255) << x << "," << y;
    }
  }
}

// Each step's run is started a step ahead and read back later: what a frame shows must still be
// the shader at that frame's own step, also after time jumps back (a replay seek).
TEST(ShaderSprite, AStepStartedAheadShowsTheShaderAtItsOwnStep) {
  if (!QCoreApplication::instance() || !ShaderSprite::shadersAvailable())
    GTEST_SKIP() << "no OpenGL context in this process (run under xvfb-run for this path)";
  // Not scaled-up pixel art, so the shader runs on the image itself, drawn 1:1.
  QImage art(64, 32, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) art.setPixel(x, y, qRgba(20 + x, 60 + y, 200 - x, 255));
  ASSERT_EQ(ShaderSprite::texelImage(art).size(), art.size());
  ShaderSprite layer(-20, "crystal_shimmer", Sprite(art));
  layer.setSize(QSizeF(64, 32));
  ASSERT_TRUE(layer.warmUp());
  const double step = ShaderSprite::kVisibleStep;
  // The layer's phase is one of kPhases fractions of a step; one of them must explain every frame.
  std::vector<double> times;
  for (int f = 0; f < 40; ++f) times.push_back(0.2 + f / 60.0);
  for (int f = 0; f < 10; ++f) times.push_back(0.25 + f / 60.0);  // a seek back
  std::vector<QImage> shown;
  for (double t : times) {
    layer.time = t;
    shown.push_back(draw(layer));
  }
  bool explained = false;
  for (int k = 0; k < ShaderSprite::kPhases && !explained; ++k) {
    const double phase = step * k / ShaderSprite::kPhases;
    explained = true;
    for (std::size_t i = 0; i < times.size() && explained; ++i) {
      const double at = std::floor((times[i] + phase) / step) * step - phase;
      explained = shown[i] == ShaderSprite::runShader("crystal_shimmer", art, at);
    }
  }
  EXPECT_TRUE(explained);
}

// Each battle makes its world's layers anew: what the driver keeps for a layer must go with it,
// or every shader world played stays in memory.
TEST(ShaderSprite, ALayerTakesItsTextureWithIt) {
  if (!QCoreApplication::instance() || !ShaderSprite::shadersAvailable())
    GTEST_SKIP() << "no OpenGL context in this process (run under xvfb-run for this path)";
  const std::size_t before = CacheRegistry::bytesOf("shader layer textures");
  const QSize texels = ShaderSprite::texelImage(layerImage()).size();
  for (int battle = 0; battle < 3; ++battle) {
    auto layer = std::make_unique<ShaderSprite>(-20, "crystal_shimmer", Sprite(layerImage()));
    layer->setSize(QSizeF(64, 32));
    layer->time = 0.1 * battle;
    draw(*layer);
    EXPECT_EQ(CacheRegistry::bytesOf("shader layer textures"),
              before + std::size_t(texels.width() * texels.height() * 4));
    layer.reset();
    EXPECT_EQ(CacheRegistry::bytesOf("shader layer textures"), before);
  }
}

// The context is dropped when a battle ends; the next shader world makes one again and its
// shader shows the same.
TEST(ShaderSprite, TheContextIsMadeAgainAfterABattleDroppedIt) {
  if (!QCoreApplication::instance() || !ShaderSprite::shadersAvailable())
    GTEST_SKIP() << "no OpenGL context in this process (run under xvfb-run for this path)";
  const QImage before = ShaderSprite::runShader("crystal_shimmer", layerImage(), 0.4);
  ASSERT_FALSE(before.isNull());
  for (int battle = 0; battle < 2; ++battle) {
    CacheRegistry::release(CacheRegistry::Scope::battle);
    ShaderSprite layer(-20, "crystal_shimmer", Sprite(layerImage()));
    EXPECT_TRUE(layer.warmUp());
    EXPECT_EQ(ShaderSprite::runShader("crystal_shimmer", layerImage(), 0.4), before);
  }
}
