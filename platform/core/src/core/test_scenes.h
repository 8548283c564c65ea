#pragma once
// Named test scenes, rendered to PNG files by a scene tool so that anyone can look at their work.
//
// A scene is a FrameClient made by a factory. Register scenes in a source file of a tool
// executable that links grivvet_scene_main (which holds main()):
//
//     static const bool registered = grivvet::TestScenes::add(
//         {"curves", "every named curve plotted", [] { return std::make_unique<CurvesScene>(); }});
//
// and run `<tool> --list` or `<tool> <scene> --frames 30 --dt 0.016 --size 640x360 --out dir`.

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace grivvet {

class FrameClient;

struct TestScene {
  QString name;
  QString description;
  std::function<std::unique_ptr<FrameClient>()> make;
  QSize size = QSize(640, 360);  // default logical size
};

class TestScenes {
 public:
  // Adds a scene; returns true so that it can initialise a static. A repeated name replaces.
  static bool add(TestScene scene);
  static const std::vector<TestScene>& all();
  static const TestScene* find(const QString& name);
};

struct SceneRenderOptions {
  int frames = 1;
  double dt = 1.0 / 60.0;
  QSize size;  // empty: the scene's own
  double devicePixelRatio = 1.0;
  int every = 1;  // write every n-th frame (the last frame is always written)
  QString outDir = QStringLiteral(".");
};

// Renders a scene through an OffscreenHost and writes "<outDir>/<name>_<frame>.png" (frame
// numbers from 1, four digits). Returns the paths written; empty when a file could not be written.
std::vector<QString> renderTestScene(const TestScene& scene, const SceneRenderOptions& options);

// The scene tool's command line; needs a QGuiApplication.
int runSceneTool(const QStringList& arguments);

}  // namespace grivvet
