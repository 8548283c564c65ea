// main() of a scene tool: link grivvet_scene_main and register scenes (see core/test_scenes.h).
#include <QGuiApplication>

#include "core/test_scenes.h"

int main(int argc, char** argv) {
  // Scenes render offscreen: no display needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  return grivvet::runSceneTool(app.arguments());
}
