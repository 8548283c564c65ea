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

#include <map>
#include <memory>

#include "assets/asset_bundle.h"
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

// One offscreen OpenGL context for the process, made on first use; none where the platform has
// no OpenGL (the offscreen platform of tests, headless machines).
class GlRunner {
 public:
  // Tried once, when a GUI application exists.
  // The context goes with the application (OpenGL objects must not outlive it).
  static GlRunner* instance() {
    static bool tried = false;
    if (!tried && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      tried = true;
      auto r = std::make_unique<GlRunner>();
      if (r->init()) {
        runner() = r.release();
        qAddPostRoutine([] {
          delete runner();
          runner() = nullptr;
        });
      }
    }
    return runner();
  }
  // Released with the application, never by static destruction.
  static GlRunner*& runner() {
    static GlRunner* r = nullptr;
    return r;
  }
  ~GlRunner() {
    if (context_ && surface_ && context_->makeCurrent(surface_.get())) {
      programs_.clear();
      texture_.reset();
      fbo_.reset();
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

  QImage run(const QString& name, const QImage& image, double time) {
    QOpenGLShaderProgram* p = program(name);
    if (!p || image.isNull() || !context_->makeCurrent(surface_.get())) return {};
    if (!fbo_ || fbo_->size() != image.size())
      fbo_ = std::make_unique<QOpenGLFramebufferObject>(image.size());
    if (textureKey_ != image.cacheKey()) {
      texture_ = std::make_unique<QOpenGLTexture>(image.convertToFormat(QImage::Format_RGBA8888));
      texture_->setMinMagFilters(QOpenGLTexture::Nearest, QOpenGLTexture::Nearest);
      texture_->setWrapMode(QOpenGLTexture::ClampToEdge);
      textureKey_ = image.cacheKey();
    }
    fbo_->bind();
    auto* gl = context_->functions();
    gl->glViewport(0, 0, image.width(), image.height());
    gl->glClearColor(0, 0, 0, 0);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    p->bind();
    p->setUniformValue("uTime", GLfloat(time));
    p->setUniformValue("uWidth", GLfloat(image.width()));
    p->setUniformValue("uHeight", GLfloat(image.height()));
    texture_->bind(0);
    p->setUniformValue("uImage", 0);
    static const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const int pos = p->attributeLocation("aPos");
    p->enableAttributeArray(pos);
    p->setAttributeArray(pos, quad, 2);
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    p->disableAttributeArray(pos);
    p->release();
    fbo_->release();
    return fbo_->toImage(true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }

 private:
  std::unique_ptr<QOpenGLContext> context_;
  std::unique_ptr<QOffscreenSurface> surface_;
  std::unique_ptr<QOpenGLFramebufferObject> fbo_;
  std::unique_ptr<QOpenGLTexture> texture_;
  qint64 textureKey_ = 0;
  std::map<QString, std::unique_ptr<QOpenGLShaderProgram>> programs_;
};
#else
// Built without OpenGL: no shader ever runs.
class GlRunner {
 public:
  static GlRunner* instance() { return nullptr; }
  bool program(const QString&) { return false; }
  QImage run(const QString&, const QImage&, double) { return {}; }
};
#endif

}  // namespace

ShaderSprite::ShaderSprite(int priority, QString shaderName, Sprite sprite)
    : SpriteComponent(std::move(sprite), QPointF(), QSizeF(), Anchor::bottomCenter),
      shader_(std::move(shaderName)) {
  setPriority(priority);
}

bool ShaderSprite::shadersAvailable() {
  return GlRunner::instance() != nullptr;
}

QImage ShaderSprite::runShader(const QString& shaderName, const QImage& image, double time) {
  GlRunner* runner = GlRunner::instance();
  return runner ? runner->run(shaderName, image, time) : QImage();
}

bool ShaderSprite::warmUp() {
  GlRunner* runner = GlRunner::instance();
  return runner && runner->program(shader_);
}

void ShaderSprite::render(QPainter& painter) {
  if (sprite().isNull()) return;
  const QImage out = runShader(shader_, sprite().image(), time);
  if (out.isNull()) {
    // A failed shader leaves the plain layer.
    if (!plain_.draw(painter, sprite(), QRectF(QPointF(0, 0), size()), paint()))
      SpriteComponent::render(painter);
    return;
  }
  Sprite(out, sprite().source()).render(painter, QRectF(QPointF(0, 0), size()), paint());
}

}  // namespace grivvet::game
