// artgen: draws and synthesises the game's own art, sounds and voices from the art manifest.
//   artgen --manifest FILE --out DIR [--source-assets DIR] [--font TTF] [--jobs N] [--only PREFIX]
//          [--source-hashes FILE] [--contact-sheets DIR]
#include "manifest.h"
#include "runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  // The platform plugin is chosen while QGuiApplication is being constructed, so the default has
  // to be in the environment first. With "offscreen" the tool runs on machines without a display;
  // a non-empty value set by the caller wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  QString manifestFile, contactDir;
  artgen::RunOptions options;
  // hardware_concurrency() may return 0 when the count is unknown, so the result is held between 1
  // and 4: 0 gives 1, 16 gives 4.
  options.jobs = int(std::max(1u, std::min(std::thread::hardware_concurrency(), 4u)));
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    // The value is the next argument, or empty when the option comes last. A trailing "--out"
    // therefore leaves outRoot empty and ends at the usage message below.
    const QString v = i + 1 < args.size() ? args[i + 1] : QString();
    if (a == "--manifest")
      manifestFile = v, ++i;
    else if (a == "--out")
      options.outRoot = v, ++i;
    else if (a == "--source-assets")
      options.sourceAssets = v, ++i;
    else if (a == "--font")
      options.fontFile = v, ++i;
    else if (a == "--only")
      options.only = v, ++i;
    else if (a == "--source-hashes")
      options.sourceHashes = v, ++i;
    else if (a == "--jobs")
      options.jobs = v.toInt(), ++i;
    else if (a == "--contact-sheets")
      contactDir = v, ++i;
    else {
      std::fprintf(stderr, "artgen: unknown argument %s\n", qPrintable(a));
      return 2;
    }
  }
  // Command line mistakes exit with 2, which lets a build script tell them from a failed run,
  // which exits with 1.
  if (manifestFile.isEmpty() || options.outRoot.isEmpty()) {
    std::fprintf(stderr,
                 "usage: artgen --manifest FILE --out DIR [--source-assets DIR] [--font TTF]\n");
    return 2;
  }
  try {
    const auto manifest = artgen::ArtManifest::load(manifestFile.toStdString());
    QElapsedTimer timer;
    timer.start();
    const auto r = artgen::generateAll(manifest, options);
    std::printf("artgen: %d generated, %d up to date, %d real files, %d failed in %.1f s\n",
                r.generated, r.upToDate, r.real, r.failed, timer.elapsed() / 1000.0);
    // Sheets come after generation and are drawn even when some assets failed; an exception here
    // still turns the exit code into 1.
    if (!contactDir.isEmpty()) artgen::renderContactSheets(manifest, options, contactDir);
    return r.failed == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "artgen: %s\n", e.what());
    return 1;
  }
}
