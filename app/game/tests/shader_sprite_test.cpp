// World shaders: a layer drawn through its fragment shader where OpenGL runs (under Xvfb), and
// the plain layer everywhere else.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <QPainter>
#include <memory>
#include <vector>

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
