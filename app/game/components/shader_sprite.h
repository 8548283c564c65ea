#pragma once
// ShaderSprite: a backdrop layer drawn through the world's fragment shader
// ("assets/shaders/<name>.frag"; float uniforms uTime, uWidth, uHeight and the sampler uImage, in
// that order). The shader runs on an offscreen OpenGL surface and the layer draws its output;
// where no OpenGL context can be made, or the shader fails, it draws its plain sprite.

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

 private:
  QString shader_;
  QImage last_;
  // The plain layer, where the shader cannot run.
  ScaledLayerCache plain_;
};

}  // namespace grivvet::game
