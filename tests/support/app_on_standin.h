#pragma once
// The real app's environment pointed at a stand-in server, and finding a button on a frame: what
// the tests that drive the whole client offscreen share. Needs grivvet_app_core and the
// platform's audio sources on the include path.

#include "audio/fake_audio_engine.h"
#include "core/services/audio_service.h"
#include "core/state/providers.h"
#include "services/preferences.h"
#include "services/secure_storage.h"
#include "support/console_capture.h"
#include "support/event_loop.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QStringList>

#include <memory>
#include <optional>

namespace grivvet::app::testing {

// The shared test aids, reachable from the app tests' namespace too.
using namespace grivvet::test_support;

// In-memory secure storage of the platform layer.
using MemorySecrets = MemorySecretStore;

// The application object that fonts, images and event loops need; made once per process.
inline void ensureGuiApp() {
  static int argc = 1;
  static char name[] = "grivvet_client_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// The app's sounds go to a fake engine that can load `sounds`; `engine`, when given, points at
// that engine once the app makes it. Without a fake the real engine plays (on the null driver).
inline void useTestAudio(state::ProviderContainer& container, bool fake = true,
                         QStringList sounds = {}, FakeAudioEngine** engine = nullptr) {
  auto audio = std::make_shared<AudioDependencies>();
  if (fake) {
    audio->makeEngine = [sounds, engine] {
      auto e = std::make_unique<FakeAudioEngine>();
      for (const QString& sound : sounds) e->assets.insert(sound);
      if (engine) *engine = e.get();
      return e;
    };
  }
  audio->console = [](const QString&) {};
  container.overrideWith(audioDependenciesProvider,
                         std::make_shared<std::shared_ptr<AudioDependencies>>(audio));
}

// Points the container's app at `serverBase` with the given secure storage and in-memory
// preferences; sounds go to a fake engine, or to the real one (on the null driver) when asked.
inline void useStandinEnvironment(state::ProviderContainer& container, const QString& serverBase,
                                  std::shared_ptr<MemorySecretStore> secrets,
                                  bool realAudio = false) {
  auto env = std::make_shared<AppEnvironment>();
  env->api.config = AppConfig::forServer(serverBase);
  env->api.secrets = std::move(secrets);
  env->preferences = std::make_shared<MemoryPreferences>();
  container.overrideWith(appEnvironmentProvider,
                         std::make_shared<std::shared_ptr<AppEnvironment>>(env));
  useTestAudio(container, !realAudio);
}

// The centre of the area of the frame painted in `color` (a button's face), or none.
inline std::optional<QPointF> centreOf(const QImage& frame, QColor color) {
  QRect box;
  for (int y = 0; y < frame.height(); y += 2)
    for (int x = 0; x < frame.width(); x += 2)
      if (frame.pixelColor(x, y) == color) box |= QRect(x, y, 1, 1);
  if (box.isEmpty()) return std::nullopt;
  return QPointF(box.center());
}

// The versus page: a tap away from its controls skips the entrances; FIGHT then stands centred,
// its bottom 50 above the page's bottom (220 by 100).
inline const QPointF kIntroSkipTap(200, 120);
inline const QPointF kIntroFight(640, 620);

}  // namespace grivvet::app::testing
