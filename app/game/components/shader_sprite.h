#pragma once
// ShaderSprite: a backdrop layer drawn through the world's fragment shader
// ("assets/shaders/<name>.frag"; float uniforms uTime, uWidth, uHeight and the sampler uImage, in
// that order). The shader runs on an offscreen OpenGL surface and the layer draws its output;
// where no OpenGL context can be made, or the shader fails, it draws its plain sprite.
// The layers are pixel art scaled up, so the shader runs once per texel (uWidth and uHeight still
// give the layer's size in image pixels), and its output is reused until the time has moved a
// visible step: without a GPU, running it per image pixel every frame cost tens of milliseconds.

#include <QImage>
#include <QString>

#include "components/backdrop_layer.h"
#include "engine/sprite_component.h"

namespace grivvet::game {

class ShaderSprite : public SpriteComponent {
 public:
  ShaderSprite(int priority, QString shaderName, Sprite sprite);
  QString shaderName() const { return shader_; }
  double time = 0;
  void render(QPainter& painter) override;
  // Compiles the shader ahead of the battle; false when it cannot run here.
  bool warmUp();
  // Whether this process can run fragment shaders (an OpenGL context can be made).
  static bool shadersAvailable();
  // The layer image run through the shader at a time, or a null image when it cannot run.
  static QImage runShader(const QString& shaderName, const QImage& image, double time);
  // The image at one pixel per texel (the image itself when it is not scaled-up pixel art).
  static QImage texelImage(const QImage& image);
  // Shader time advances in steps of this many seconds (three frames at 60 frames a second).
  static constexpr double kVisibleStep = 1.0 / 20;
  static constexpr int kPhases = 3;
  // As a plain backdrop layer's (BackdropLayer::mirrorEdges).
  bool mirrorEdges = false;

 private:
  QString shader_;
  QImage texels_;
  qint64 texelsOf_ = 0;
  QImage last_;
  double lastStep_ = 0;
  double phase_ = 0;  // seconds added to the time before it is cut into steps
  // The plain layer, where the shader cannot run.
  ScaledLayerCache plain_;
  MirroredEdges edges_;
};

}  // namespace grivvet::game
