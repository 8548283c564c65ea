// The dashboard's loadout against the stand-in server, offscreen: a fighter set up through the
// control route sees the combine tutorial once, a drag into the loop is on the server when the
// fighter is loaded again, and an edit the server refuses goes back.

#include "client_on_standin.h"

#include "core/offscreen_host.h"
#include "core/services/api_service.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/ui_root.h"
#include "hub_points.h"
#include "kit/widgets/combine_tutorial_dialog.h"
#include "services/preferences.h"
#include "ui/screens/home/app_home.h"

#include <gmock/gmock.h>

#ifdef GRIVVET_STANDIN_SERVER

namespace grivvet::app {
namespace {

using namespace grivvet::app::testing;

class LoadoutOnStandin : public ClientOnStandin {
 public:
  // A level-60 fighter with two abilities that combine and an item in its inventory.
  void signInWithFighter() {
    auto api = container.read(apiProvider);
    QCoro::waitFor(api->initAccount());
    QCoro::waitFor(api->recruitCharacter("Loady", Species::owl));
    QCoro::waitFor(container.read(gameProvider).loadMyFighter());
    const auto id = container.read(gameProvider).state().activeFighter->id;
    nlohmann::ordered_json slots = nlohmann::ordered_json::array();
    slots.push_back({{"slotType", 0}, {"slotIndex", 0}, {"level", 1}, {"actionId", "venom_fang"}});
    slots.push_back({{"slotType", 0}, {"slotIndex", 1}, {"level", 1}, {"actionId", "night_fang"}});
    standin.control("fighter", {{"fighterId", id}, {"level", 60}, {"slots", slots}});
    QCoro::waitFor(container.read(gameProvider).loadMyFighter());
    container.read(appStartedProvider).setValue(true);
  }

  void show() {
    showFirstPage([] { return AppHome::make(); });
  }

  static ui::Element* find(ui::Element& e, const ui::Key& key) {
    if (e.widget() && e.widget()->key() == key) return &e;
    ui::Element* hit = nullptr;
    e.visitChildren([&](ui::Element& c) {
      if (!hit) hit = find(c, key);
    });
    return hit;
  }
  QRectF rect(const QString& key) {
    auto* top = navigatorKey.currentElement();
    auto* e = top ? find(*top, ui::Key(key)) : nullptr;
    auto* box = e ? e->findRenderBox() : nullptr;
    return box ? box->globalRect() : QRectF();
  }
  void drag(QPointF from, QPointF to) {
    host.pointerDown(from);
    host.pump(1.0 / 60);
    for (int k = 1; k <= 6; ++k) {
      host.pointerMove(from + (to - from) * (k / 6.0));
      host.pump(1.0 / 60);
    }
    host.pointerUp(to);
    host.pump(1.0 / 60, 3);
  }
  std::vector<std::string> loopIds() {
    std::vector<std::string> ids;
    for (const auto& a : container.read(gameProvider).state().activeFighter->actions())
      ids.push_back(a->id);
    return ids;
  }
  // The loop as the server has it (the fighter loaded again).
  std::vector<std::string> serverLoopIds() {
    QCoro::waitFor(container.read(gameProvider).loadMyFighter());
    return loopIds();
  }
};

TEST(LoadoutFlow, TutorialOnceThenALoopEditPersistsAndARefusedOneGoesBack) {
  LoadoutOnStandin app;
  app.signInWithFighter();
  app.show();
  app.host.pump(1.0 / 60, 60);
  ASSERT_TRUE(app.pumpUntil([&] { return app.nav()->routes().size() == 2; }));
  app.host.pump(1.0 / 60, 30);
  app.host.tap(kPatchNotesGotIt);
  // The combine tutorial follows the patch notes for a fighter past the Training league.
  ASSERT_TRUE(app.pumpUntil(
      [&] { return !app.rect(QStringLiteral("combine_tutorial_got_it")).isEmpty(); }));
  app.host.pump(1.0 / 60, 30);
  app.host.tap(app.rect(QStringLiteral("combine_tutorial_got_it")).center());
  ASSERT_TRUE(app.pumpUntil([&] { return app.nav()->routes().size() == 1; }));
  ASSERT_TRUE(
      app.pumpUntil([&] { return app.requestsTo("account.markCombineTutorialSeen") == 1; }));
  auto prefs = app.container.read(appEnvironmentProvider)->preferences;
  EXPECT_EQ(prefs->getBool(QString::fromLatin1(kit::kCombineTutorialSeenKey)), true);
  app.host.pump(1.0 / 60, 90);

  // Into the loop's free end: on the server once the fighter is loaded again.
  const auto before = app.loopIds();
  const QRectF strip = app.rect(QStringLiteral("dashboard_loop"));
  ASSERT_FALSE(strip.isEmpty());
  app.standin.control("clear");
  app.drag(app.rect(QStringLiteral("slot_0_venom_fang")).center(),
           {strip.right() - 10, strip.center().y()});
  ASSERT_TRUE(app.pumpUntil([&] { return app.requestsTo("fighter.characterUpdate") == 1; }));
  auto expected = before;
  expected.push_back("venom_fang");
  EXPECT_TRUE(app.pumpUntil([&] { return app.serverLoopIds() == expected; }));

  // A refusal puts the loop back as it was.
  app.host.pump(1.0 / 60, 30);
  app.standin.can("fighter.characterUpdate", 500, "\"refused\"", 1);
  app.drag(app.rect(QStringLiteral("slot_1_night_fang")).center(),
           {strip.right() - 10, strip.center().y()});
  ASSERT_TRUE(app.pumpUntil([&] { return app.requestsTo("fighter.characterUpdate") == 2; }));
  EXPECT_TRUE(app.pumpUntil([&] { return app.loopIds() == expected; }));
  EXPECT_EQ(app.serverLoopIds(), expected);
}

}  // namespace
}  // namespace grivvet::app

#endif
