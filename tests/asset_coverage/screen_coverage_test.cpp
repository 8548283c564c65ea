// The app's screens with the generated art and sounds: nothing they draw or play may be missing
// from the asset bundle.
//
// What is covered: the real app root against the stand-in server (start screen with its intro,
// the home page, a challenge's versus page and the first seconds of its battle, with the app's
// audio service on the real engine), the kit's asset-drawing widgets (a character card of every
// species, panel, bars, buttons, bitmap text, the animated title), the icon sheets that the
// catalogue's abilities name, and every sheet and sound the effect timeline data names.

#include "coverage_support.h"

#include "core/offscreen_host.h"
#include "engine/image_cache.h"
#include "fx/timeline/fx_timeline_store.h"
#include "grivvet/ui/ui_root.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/animation_helpers.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/character_card.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "simulation/battle_action.h"
#include "simulation/fighter_archetype.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <set>

using namespace grivvet;
using namespace grivvet::coverage;

TEST(AssetCoverage, TheKitsAssetWidgetsMissNothing) {
  ensureGuiApp();
  MissWatch watch;
  try {
    QCoro::waitFor(visuals::BitmapFont::load());
  } catch (...) {
    ADD_FAILURE() << "the bitmap font atlas did not load";
  }
  const QImage stats = kit::KitImages::get(QStringLiteral("assets/images/ui/stats_icons.png"));
  ui::WidgetList cards;
  int index = 0;
  for (Species s : allSpecies()) {
    auto fighter =
        std::make_shared<Fighter>(GrivvetConfig::getArchetypeBySpecies(s)->createFighter());
    cards.push_back(ui::SizedBox::make(
        {.width = 240,
         .height = 330,
         .child = kit::CharacterCard(
             {.fighter = fighter,
              .index = index++,
              .statsIcons = stats,
              .abilitySheet = [](const QString& path) { return kit::KitImages::get(path); }})}));
  }
  ui::WidgetList others = {
      kit::GrivvetPanel::make({.title = "PANEL",
                               .child = ui::SizedBox::make({.width = 200, .height = 80}),
                               .width = 320,
                               .height = 200}),
      kit::GrivvetPanel::make({.title = "LEGENDARY",
                               .child = ui::SizedBox::make({.width = 200, .height = 80}),
                               .isLegendary = true}),
      ui::SizedBox::make(
          {.width = 220, .child = kit::TexturedProgressBar::make({.height = 28, .value = 0.6})}),
      kit::LeagueButton::make({.label = "FIGHT", .onPressed = [] {}, .width = 200, .height = 64}),
      kit::GrivvButton::make({.label = "OK", .onPressed = [] {}}),
      kit::BitmapText::make({.text = "VICTORY 123", .scale = 0.25}),
      ui::SizedBox::make({.width = 400, .height = 160, .child = kit::AnimatedTitle::make()}),
  };
  auto page = ui::Stack::make(
      {.children = {
           ui::Positioned::fill(ui::ColoredBox(QColor(0xFF2B1D16))),
           ui::Positioned::make(
               {.left = 0,
                .top = 0,
                .width = 2600,
                .child = ui::Wrap::make({.spacing = 8, .runSpacing = 8, .children = cards})}),
           ui::Positioned::make(
               {.left = 0,
                .top = 1400,
                .width = 2600,
                .child = ui::Wrap::make({.spacing = 16, .runSpacing = 16, .children = others})}),
       }});
  ui::UiRoot root(page);
  OffscreenHost host(QSize(2600, 1800));
  host.setClient(&root);
  host.pump(1.0 / 10, 6);
  host.setClient(nullptr);
  EXPECT_EQ(watch.text(), "");
}

TEST(AssetCoverage, EveryAbilityIconSheetExists) {
  MissWatch watch;
  std::set<std::string> sheets;
  for (const auto& a : BattleAction::allActionsList()) sheets.insert(a->assetPath());
  for (const auto& sheet : sheets)
    EXPECT_FALSE(AssetBundle::shared().loadImage(QString::fromStdString(sheet)).isNull()) << sheet;
  EXPECT_EQ(watch.text(), "");
}

// The watch itself: a name the bundle does not hold is reported, once, under its key.
TEST(AssetCoverage, TheWatchReportsAMissingName) {
  MissWatch watch;
  EXPECT_TRUE(
      ImageCache::shared().loadNow(QStringLiteral("fx/no_such_sheet_for_the_watch.png")).isNull());
  EXPECT_FALSE(app::AssetDeliveryService::instance().loadAssetBytes(
      QStringLiteral("assets/audio/sfx/no_such_cue.mp3")));
  EXPECT_EQ(watch.text(),
            "assets/images/fx/no_such_sheet_for_the_watch.png\nassets/audio/sfx/no_such_cue.mp3");
}

#ifdef GRIVVET_STANDIN_SERVER

#include "core/services/api_service.h"
#include "core/services/challenge_deep_link_service.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "core/utils/logging.h"
#include "main/skirmora_app.h"
#include "services/deep_links.h"
#include "services/preferences.h"
#include "services/secure_storage.h"
#include "support/app_on_standin.h"
#include "support/standin_process.h"

namespace {

using grivvet::app::testing::centreOf;
using grivvet::app::testing::spinUntil;
using grivvet::app::testing::useStandinEnvironment;

}  // namespace

// Launched by a challenge link on a device that already has a fighter: start screen, Accept
// Challenge, the home page's challenge launch, the versus page, FIGHT, and the battle's first
// seconds.
TEST(AssetCoverage, TheAppFromStartScreenToBattleMissesNothing) {
  using namespace grivvet::app;
  ensureGuiApp();
  MissWatch watch;
  grivvet::test_support::StandinProcess standin;
  std::vector<QString> lines;
  Debug::setConsoleSink([&](const QString& line) { lines.push_back(line); });
  auto logged = [&](const QString& text) {
    for (const auto& l : lines)
      if (l.contains(text)) return true;
    return false;
  };

  auto serviceFor = [&](std::shared_ptr<MemorySecretStore> secrets) {
    ApiDependencies deps;
    deps.config = AppConfig::forServer(standin.origin());
    deps.secrets = std::move(secrets);
    return ApiService::create(std::move(deps));
  };
  auto challenger = serviceFor(std::make_shared<MemorySecretStore>());
  QCoro::waitFor(challenger->initAccount());
  auto alpha = QCoro::waitFor(challenger->recruitCharacter("Alpha", Species::moth));
  ASSERT_TRUE(alpha);
  auto info = QCoro::waitFor(challenger->createChallenge(alpha->id));
  ASSERT_TRUE(info);
  auto secrets = std::make_shared<MemorySecretStore>();
  {
    auto before = serviceFor(secrets);
    QCoro::waitFor(before->initAccount());
    ASSERT_TRUE(QCoro::waitFor(before->recruitCharacter("Beta", Species::pangolin)));
  }

  state::ProviderContainer container;
  // Sounds through the real engine, on the null driver.
  useStandinEnvironment(container, standin.origin(), secrets, /*realAudio=*/true);
  grivvet::FakeDeepLinkSource links;
  links.launch = QUrl(QStringLiteral("grivvet://fight/") + QString::fromStdString(info->code));
  ChallengeDeepLinkService::instance().bind(
      &links, {QStringLiteral("127.0.0.1"), QStringLiteral("grivvet")});

  {
    ui::UiRoot root(state::ProviderScope::make(container, SkirmoraApp::make({})));
    OffscreenHost host(QSize(1280, 720));
    host.setClient(&root);
    double dt = 1.0 / 10;
    auto pumpUntil = [&](const std::function<bool()>& done) {
      return spinUntil(
          [&] {
            host.pump(dt);
            return done();
          },
          20'000);
    };
    const QColor green(0xFF3F6340);
    ASSERT_TRUE(pumpUntil([&] { return logged("_isInit set to true."); }));
    // The start screen's intro, in coarse frames (its layers are large).
    host.pump(1.0 / 4, 28);
    const auto accept = centreOf(host.image(), green);
    ASSERT_TRUE(accept);
    host.tap(*accept);
    dt = 1.0 / 60;
    ASSERT_TRUE(pumpUntil([&] { return container.read(appStartedProvider).value(); }));
    ASSERT_TRUE(pumpUntil(
        [&] { return container.read(gameProvider).state().currentOpponent.has_value(); }));
    // The versus page: a tap skips its entrances, then FIGHT.
    host.pump(1.0 / 60, 30);
    host.tap(grivvet::app::testing::kIntroSkipTap);
    host.pump(1.0 / 60, 60);
    host.tap(grivvet::app::testing::kIntroFight);
    // The battle: loading, the intro words and the first turns.
    for (int i = 0; i < 60 * 4; ++i) {
      host.pump(1.0 / 60);
      QCoreApplication::processEvents();
    }
    // The battle page loaded its scene (the page may since be covered by a later versus page):
    // a world's layers are in the image cache.
    int worldsLoaded = 0;
    for (const QString& world : game::BattleGame::defaultWorlds())
      worldsLoaded += ImageCache::shared().contains("backgrounds/" + world + "/fg.png");
    EXPECT_GT(worldsLoaded, 0);
    host.setClient(nullptr);
  }
  ChallengeDeepLinkService::instance().resetForTests();
  Debug::setConsoleSink(nullptr);
  EXPECT_EQ(watch.text(), "");
}

#endif

// The effect timelines in the data name sheets and sound files that the code reaches only when
// it plays them: every one must exist under the store's and the audio service's path rules
// (cut-in and "_h3" sheets as WebP), whether or not any ability plays that timeline yet.
TEST(AssetCoverage, EverySheetAndSoundTheTimelineDataNamesExists) {
  MissWatch watch;
  AssetBundle& bundle = AssetBundle::shared();
  const QStringList files = bundle.listKeys(QStringLiteral("assets/config/fx_timelines/"));
  ASSERT_FALSE(files.isEmpty());
  int sheets = 0, sounds = 0;
  std::function<void(const nlohmann::ordered_json&, const QString&)> walk =
      [&](const nlohmann::ordered_json& j, const QString& file) {
        if (j.is_object()) {
          if (j.contains("sheet") && j["sheet"].is_string()) {
            const QString key = "assets/images/" +
                                fx::FxTimelineStore::sheetPath(QString::fromStdString(j["sheet"]));
            EXPECT_TRUE(bundle.contains(key))
                << file.toStdString() << " names " << key.toStdString();
            ++sheets;
          }
          if (j.value("type", std::string()) == "sound" && j.contains("file") &&
              j["file"].is_string()) {
            const QString key = app::AudioService::sfxPathFor(QString::fromStdString(j["file"]));
            EXPECT_TRUE(bundle.contains(key))
                << file.toStdString() << " names " << key.toStdString();
            ++sounds;
          }
          for (const auto& [k, v] : j.items()) walk(v, file);
        } else if (j.is_array()) {
          for (const auto& v : j) walk(v, file);
        }
      };
  for (const QString& file : files) {
    if (!file.endsWith(".json")) continue;
    const auto text = bundle.loadText(file);
    ASSERT_TRUE(text) << file.toStdString();
    walk(nlohmann::ordered_json::parse(text->toStdString(), nullptr, false), file);
  }
  EXPECT_GT(sheets, 0);
  EXPECT_GT(sounds, 0);
  EXPECT_EQ(watch.text(), "");
}

// Timelines that the hit effects and the ability hits play by name: a missing one only logs "no
// timeline" and shows nothing, so the bundle's data must hold each and the store must read it.
TEST(AssetCoverage, TheTimelinesTheHitEffectsPlayByNameAreInTheData) {
  MissWatch watch;
  QCoro::waitFor(fx::FxTimelineStore::load(ImageCache::shared(), AssetBundle::shared()));
  for (const char* id :
       {"fire_explosion_timeline", "hit_sprite_timeline", "spiked_reflexes_timeline",
        "spiked_reflexes_cast_timeline", "poison_cloud_timeline", "floor_fire_video_timeline",
        "dash_foot_flame_timeline", "dash_fire_spark_trail_timeline", "dash_fire_trail_timeline",
        "aether_talon_claw_timeline"}) {
    const auto timeline = fx::FxTimelineStore::of(id);
    ASSERT_TRUE(timeline) << id;
    EXPECT_EQ(timeline->id, id);
    EXPECT_GT(timeline->duration, 0) << id;
  }
  fx::FxTimelineStore::reset();
  EXPECT_EQ(watch.text(), "");
}
