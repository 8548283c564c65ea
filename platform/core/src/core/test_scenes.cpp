/*
 * Keeps a process-wide list of named scenes and renders one of them to numbered PNG files from a
 * command line. Scenes enter the list through TestScenes::add; runSceneTool looks one up by name,
 * turns the arguments into SceneRenderOptions and hands both to renderTestScene. That function
 * steps the scene's client through an OffscreenHost and returns the paths it saved, which the tool
 * then prints.
 */
#include "core/test_scenes.h"

#include <QDir>
#include <QImage>
#include <QStringList>
#include <QTextStream>

#include "core/frame_client.h"
#include "core/offscreen_host.h"

namespace grivvet {

namespace {
// A function-local static is built on first use, so add() works from static initialisers in other
// source files, whatever order those run in.
std::vector<TestScene>& registry() {
  static std::vector<TestScene> scenes;
  return scenes;
}
}  // namespace

bool TestScenes::add(TestScene scene) {
  auto& scenes = registry();
  for (auto& s : scenes) {
    if (s.name == scene.name) {
      s = std::move(scene);
      return true;
    }
  }
  scenes.push_back(std::move(scene));
  return true;
}

const std::vector<TestScene>& TestScenes::all() {
  return registry();
}

// The pointer refers into the registry's vector, so it stays valid only until an add() makes that
// vector grow.
const TestScene* TestScenes::find(const QString& name) {
  for (const auto& s : registry()) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

std::vector<QString> renderTestScene(const TestScene& scene, const SceneRenderOptions& options) {
  std::vector<QString> written;
  QDir().mkpath(options.outDir);
  const QSize size = options.size.isEmpty() ? scene.size : options.size;
  OffscreenHost host(size, options.devicePixelRatio);
  std::unique_ptr<FrameClient> client = scene.make();
  host.setClient(client.get());
  const int every = std::max(1, options.every);
  for (int frame = 1; frame <= options.frames; ++frame) {
    // With frames = 10 and every = 4 this writes frames 4, 8 and 10. The skipped frames still pass
    // dt to the host, so thinning the output does not change the scene's timing.
    const bool write = frame % every == 0 || frame == options.frames;
    if (!write) {
      host.advance(options.dt);
      continue;
    }
    const QImage& image = host.pump(options.dt);
    const QString path =
        QDir(options.outDir)
            .filePath(
                QStringLiteral("%1_%2.png").arg(scene.name).arg(frame, 4, 10, QLatin1Char('0')));
    if (!image.save(path, "PNG")) return {};
    written.push_back(path);
  }
  host.setClient(nullptr);
  return written;
}

int runSceneTool(const QStringList& arguments) {
  QTextStream out(stdout);
  QTextStream err(stderr);
  const auto usage = [&] {
    err << "usage: " << (arguments.isEmpty() ? QString("scenes") : arguments.first())
        << " --list | <scene> [--frames N] [--dt SECONDS] [--size WxH] [--dpr R]"
           " [--every K] [--out DIR]\n";
    return 2;
  };
  if (arguments.size() < 2) return usage();
  if (arguments[1] == QLatin1String("--list")) {
    for (const auto& s : TestScenes::all()) out << s.name << "\t" << s.description << "\n";
    return 0;
  }
  const TestScene* scene = TestScenes::find(arguments[1]);
  if (!scene) {
    err << "unknown scene: " << arguments[1] << "\n";
    return 2;
  }
  SceneRenderOptions options;
  for (int i = 2; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // Each option takes a value, so a trailing flag without one is a usage error.
    if (i + 1 >= arguments.size()) return usage();
    const QString v = arguments[++i];
    bool ok = true;
    if (a == QLatin1String("--frames"))
      options.frames = v.toInt(&ok);
    else if (a == QLatin1String("--dt"))
      options.dt = v.toDouble(&ok);
    else if (a == QLatin1String("--dpr"))
      options.devicePixelRatio = v.toDouble(&ok);
    else if (a == QLatin1String("--every"))
      options.every = v.toInt(&ok);
    else if (a == QLatin1String("--out"))
      options.outDir = v;
    else if (a == QLatin1String("--size")) {
      const QStringList wh = v.split(QLatin1Char('x'));
      bool okW = false, okH = false;
      if (wh.size() == 2) options.size = QSize(wh[0].toInt(&okW), wh[1].toInt(&okH));
      // Unless there are exactly two parts, both flags stay false: "640" is rejected, "640x360"
      // passes.
      ok = okW && okH;
    } else
      return usage();
    // A dt of 0 is allowed. The every option is not checked here because renderTestScene raises it
    // to at least 1.
    if (!ok || options.frames < 1 || options.dt < 0 || options.devicePixelRatio <= 0)
      return usage();
  }
  const auto written = renderTestScene(*scene, options);
  if (written.empty()) {
    err << "could not write frames to " << options.outDir << "\n";
    return 1;
  }
  for (const auto& path : written) out << path << "\n";
  return 0;
}

}  // namespace grivvet
