#include "components/shader_sprite.h"

#include <QGuiApplication>
#include <QPainter>
#if GRIVVET_WORLD_SHADERS_GL
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#endif

#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "assets/asset_bundle.h"
#include "canvas/cache_registry.h"
#include "canvas/texel_size.h"
#include "log/diagnostic_log.h"

namespace grivvet::game {

namespace {

#if GRIVVET_WORLD_SHADERS_GL
const char* kVertex = R"(
attribute vec2 aPos;
varying vec2 vUv;
void main()
{
    vUv = vec2(aPos.x * 0.5 + 0.5, 0.5 - aPos.y * 0.5);
    gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

// One offscreen OpenGL context, made when a shader world first needs it and dropped when its
// battle ends (the driver's context and compiled programs are tens of megabytes the hub has no
// use for); none where the platform has no OpenGL (the offscreen platform of tests, headless
// machines).
class GlRunner {
 public:
  // Made when a GUI application exists; a platform that cannot make one is not asked again.
  static GlRunner* instance() {
    static bool unavailable = false;
    if (runner() || unavailable || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      return runner();
    auto r = std::make_unique<GlRunner>();
    if (!r->init()) {
      unavailable = true;
      return nullptr;
    }
    runner() = r.release();
    // The context goes before the application does (OpenGL objects must not outlive it).
    static const bool dropAtExit = (qAddPostRoutine(drop), true);
    static const CacheRegistry::Handle entry =
        CacheRegistry::add({.name = "shader context",
                            .kind = CacheRegistry::Kind::reserve,
                            .scope = CacheRegistry::Scope::battle,
                            .release = drop});
    (void)dropAtExit;
    return runner();
  }
  // Released with the application or the battle, never by static destruction.
  static GlRunner*& runner() {
    static GlRunner* r = nullptr;
    return r;
  }
  static void drop() {
    delete runner();
    runner() = nullptr;
  }
  ~GlRunner() {
    if (context_ && surface_ && context_->makeCurrent(surface_.get())) {
      programs_.clear();
      textures_.clear();
      fbos_.clear();
      ahead_.clear();
      context_->doneCurrent();
    }
  }

  bool init() {
    if (!QGuiApplication::instance()) return false;
    context_ = std::make_unique<QOpenGLContext>();
    if (!context_->create()) return false;
    surface_ = std::make_unique<QOffscreenSurface>();
    surface_->setFormat(context_->format());
    surface_->create();
    return surface_->isValid() && context_->makeCurrent(surface_.get());
  }

  QOpenGLShaderProgram* program(const QString& name) {
    auto it = programs_.find(name);
    if (it != programs_.end()) return it->second.get();
    std::unique_ptr<QOpenGLShaderProgram> program;
    const auto source =
        AssetBundle::shared().loadText(QStringLiteral("assets/shaders/%1.frag").arg(name));
    if (source && context_->makeCurrent(surface_.get())) {
      program = std::make_unique<QOpenGLShaderProgram>();
      if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertex) ||
          !program->addShaderFromSourceCode(QOpenGLShader::Fragment, *source) || !program->link()) {
        DiagnosticLog::instance().error(
            QStringLiteral("BattleGame"),
            QStringLiteral("Failed to load shader %1: %2").arg(name, program->log()));
        program.reset();
      }
    }
    return programs_.emplace(name, std::move(program)).first->second.get();
  }

  // `layerSize` is the size the shader's uWidth and uHeight describe (the layer as drawn in
  // image pixels); the output has the size of `image`, which may hold one pixel per texel.
  QImage run(const void* owner, const QString& name, const QImage& image, double time,
             QSize layerSize) {
    auto& fbo = fbos_[{image.width(), image.height()}];
    if (!draw(owner, name, image, time, layerSize, fbo)) return {};
    return readBack(*fbo);
  }

  // Starts the same run into the target kept for `owner` and returns without waiting for it;
  // collect() reads it back later. The driver renders meanwhile (a software renderer on its own
  // threads), so the frame that needs the image does not wait for it.
  bool submit(const void* owner, const QString& name, const QImage& image, double time,
              QSize layerSize) {
    auto& fbo = ahead_[owner];
    if (fbo && fbo->size() != image.size()) fbo.reset();
    if (!draw(owner, name, image, time, layerSize, fbo)) return false;
    context_->functions()->glFlush();
    return true;
  }
  QImage collect(const void* owner) {
    const auto it = ahead_.find(owner);
    if (it == ahead_.end() || !it->second || !context_->makeCurrent(surface_.get())) return {};
    return readBack(*it->second);
  }
  // Drops what was kept for `owner`: its texture and the target of its run ahead.
  void release(const void* owner) {
    const auto aheadIt = ahead_.find(owner);
    const auto textureIt = textures_.find(owner);
    if (aheadIt == ahead_.end() && textureIt == textures_.end()) return;
    if (context_->makeCurrent(surface_.get())) {
      if (aheadIt != ahead_.end()) aheadIt->second.reset();
      if (textureIt != textures_.end()) textureIt->second.texture.reset();
    }
    if (aheadIt != ahead_.end()) ahead_.erase(aheadIt);
    if (textureIt != textures_.end()) textures_.erase(textureIt);
  }

 private:
  bool draw(const void* owner, const QString& name, const QImage& image, double time,
            QSize layerSize, std::unique_ptr<QOpenGLFramebufferObject>& fbo) {
    QOpenGLShaderProgram* p = program(name);
    if (!p || image.isNull() || !context_->makeCurrent(surface_.get())) return false;
    // Every layer of a world keeps its own texture and target: switching layers each frame
    // uploads nothing. The texture goes with its layer (a battle's worlds would pile up).
    if (!fbo) fbo = std::make_unique<QOpenGLFramebufferObject>(image.size());
    KeptTexture& kept = textures_[owner];
    if (!kept.texture || kept.imageKey != image.cacheKey()) {
      kept.texture =
          std::make_unique<QOpenGLTexture>(image.convertToFormat(QImage::Format_RGBA8888));
      kept.texture->setMinMagFilters(QOpenGLTexture::Nearest, QOpenGLTexture::Nearest);
      kept.texture->setWrapMode(QOpenGLTexture::ClampToEdge);
      kept.imageKey = image.cacheKey();
      kept.bytes = std::size_t(image.width()) * std::size_t(image.height()) * 4;
    }
    QOpenGLTexture* texture = kept.texture.get();
    fbo->bind();
    auto* gl = context_->functions();
    gl->glViewport(0, 0, image.width(), image.height());
    gl->glClearColor(0, 0, 0, 0);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    p->bind();
    p->setUniformValue("uTime", GLfloat(time));
    p->setUniformValue("uWidth", GLfloat(layerSize.width()));
    p->setUniformValue("uHeight", GLfloat(layerSize.height()));
    texture->bind(0);
    p->setUniformValue("uImage", 0);
    static const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const int pos = p->attributeLocation("aPos");
    p->enableAttributeArray(pos);
    p->setAttributeArray(pos, quad, 2);
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    p->disableAttributeArray(pos);
    p->release();
    fbo->release();
    return true;
  }
  static QImage readBack(QOpenGLFramebufferObject& fbo) {
    return fbo.toImage(true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }

  std::unique_ptr<QOpenGLContext> context_;
  std::unique_ptr<QOffscreenSurface> surface_;
  std::map<std::pair<int, int>, std::unique_ptr<QOpenGLFramebufferObject>> fbos_;
  std::map<const void*, std::unique_ptr<QOpenGLFramebufferObject>> ahead_;
  struct KeptTexture {
    std::unique_ptr<QOpenGLTexture> texture;
    qint64 imageKey = 0;
    std::size_t bytes = 0;
  };
  std::map<const void*, KeptTexture> textures_;
  std::map<QString, std::unique_ptr<QOpenGLShaderProgram>> programs_;
  CacheRegistry::Handle texturesEntry_ =
      CacheRegistry::add({.name = "shader layer textures", .bytes = [this] {
                            std::size_t bytes = 0;
                            for (const auto& [owner, kept] : textures_) bytes += kept.bytes;
                            return bytes;
                          }});
};
#else
// Built without OpenGL: no shader ever runs.
class GlRunner {
 public:
  static GlRunner* instance() { return nullptr; }
  static GlRunner* runner() { return nullptr; }
  bool program(const QString&) { return false; }
  QImage run(const void*, const QString&, const QImage&, double, QSize) { return {}; }
  bool submit(const void*, const QString&, const QImage&, double, QSize) { return false; }
  QImage collect(const void*) { return {}; }
  void release(const void*) {}
};
#endif

}  // namespace

ShaderSprite::ShaderSprite(int priority, QString shaderName, Sprite sprite)
    : SpriteComponent(std::move(sprite), QPointF(), QSizeF(), Anchor::bottomCenter),
      shader_(std::move(shaderName)) {
  setPriority(priority);
  // The layers of a world step on different frames, so that one frame runs one layer.
  static int made = 0;
  phase_ = kVisibleStep * double(made++ % kPhases) / kPhases;
}

ShaderSprite::~ShaderSprite() {
  if (GlRunner* runner = GlRunner::runner()) runner->release(this);
}

bool ShaderSprite::shadersAvailable() {
  return GlRunner::instance() != nullptr;
}

QImage ShaderSprite::runShader(const QString& shaderName, const QImage& image, double time) {
  GlRunner* runner = GlRunner::instance();
  // One-off runs share one texture, replaced when the image changes.
  return runner ? runner->run(nullptr, shaderName, image, time, image.size()) : QImage();
}

QImage ShaderSprite::texelImage(const QImage& image) {
  return atTexelSize(
      image.depth() == 32 ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

bool ShaderSprite::warmUp() {
  GlRunner* runner = GlRunner::instance();
  return runner && runner->program(shader_);
}

void ShaderSprite::render(QPainter& painter) {
  if (sprite().isNull()) return;
  const QImage& image = sprite().image();
  GlRunner* runner = GlRunner::instance();
  if (runner && texelsOf_ != image.cacheKey()) {
    texels_ = texelImage(image);
    texelsOf_ = image.cacheKey();
    last_ = QImage();
  }
  // The layer only changes where time moved a visible step; between steps the last run holds.
  const double step = std::floor((time + phase_) / kVisibleStep);
  if (runner && (last_.isNull() || step != lastStep_)) {
    // The next step was started a step ago; time that jumped elsewhere runs at once.
    QImage ahead = aheadStep_ == step ? runner->collect(this) : QImage();
    last_ = !ahead.isNull()
                ? std::move(ahead)
                : runner->run(this, shader_, texels_, step * kVisibleStep - phase_, image.size());
    lastStep_ = step;
    aheadStep_ =
        runner->submit(this, shader_, texels_, (step + 1) * kVisibleStep - phase_, image.size())
            ? std::optional<double>(step + 1)
            : std::nullopt;
  }
  if (last_.isNull()) {
    // A failed shader leaves the plain layer.
    if (mirrorEdges) edges_.render(painter, sprite(), size(), paint());
    if (!plain_.draw(painter, sprite(), QRectF(QPointF(0, 0), size()), paint()))
      SpriteComponent::render(painter);
    return;
  }
  const double kx = double(last_.width()) / image.width();
  const double ky = double(last_.height()) / image.height();
  const QRectF src = sprite().source();
  const Sprite shaded(last_,
                      QRectF(src.x() * kx, src.y() * ky, src.width() * kx, src.height() * ky));
  // The shaded image changes every step: its edges are drawn without a copy.
  if (mirrorEdges) edges_.render(painter, shaded, size(), paint(), nullptr, false);
  shaded.render(painter, QRectF(QPointF(0, 0), size()), paint());
}

}  // namespace grivvet::game
