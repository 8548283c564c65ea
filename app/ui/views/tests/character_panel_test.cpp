// The dashboard's character panel: its two arrangements, the gold and XP counts with their ticks
// and skips, the level-up bounce and sunburst, the badge, and the preview scene's scale and reuse.

#include <gtest/gtest.h>

#include "components/fighter_component.h"
#include "grivvet/ui/game_widget.h"
#include "grivvet/ui/text.h"
#include "kit/utils/kit_services.h"
#include "ui/views/dashboard/dashboard_character_panel.h"
#include "ui_test_support.h"

#include <QPainter>

#include <cmath>

using namespace grivvet;
using namespace grivvet::app;
using ui::testing::UiHarness;

namespace {

// The id defaults to "f1", so two calls that differ only in gold, XP or level describe the same
// fighter with new counts. Pass another id to stand for a different fighter.
Fighter fighter(std::int64_t gold, std::int64_t xp, std::int64_t level, std::string id = "f1") {
  return Fighter(Fighter::Init{.id = std::move(id),
                               .name = "Bruno",
                               .species = Species::bear,
                               .level = level,
                               .xp = xp,
                               .gold = gold});
}

// Records the sounds played through KitSound while it lives. The installed player captures this,
// so the object must stay where it was made, and KitSound has one player at a time.
struct Sounds {
  struct Played {
    QString name;
    double pitch;
  };
  Sounds() {
    kit::KitSound::setPlayer([this](const QString& name, const kit::SfxOptions& o) {
      // A sound played without a pitch is stored as pitch 1, which keeps the values comparable.
      played.push_back({name, o.pitch.value_or(1)});
    });
  }
  // Puts an empty player in place, because the installed lambda would otherwise point at a
  // destroyed object.
  ~Sounds() { kit::KitSound::setPlayer({}); }
  // Matches the whole name and keeps the order of play, which the rising-pitch check relies on.
  std::vector<Played> of(const char* name) const {
    std::vector<Played> out;
    for (const auto& p : played)
      if (p.name == QLatin1String(name)) out.push_back(p);
    return out;
  }
  std::vector<Played> played;
};

// The panel at a given size in the top-left corner of the page.
struct Rig {
  // The arguments move into the member before build() reads them from there. The first pump mounts
  // the tree, which the lookups below need, since they dereference the root element.
  Rig(DashboardCharacterPanel::Args a, QSizeF size) : args(std::move(a)), size(size) {
    h = std::make_unique<UiHarness>(build(), QSize(1280, 720));
    h->pump();
    run(1.2);  // every box has popped in
  }
  // Frames of 1/60 s with the wall clock moving along (the pop-ins wait on it).
  void run(double seconds) {
    // The last step is whatever remains, so any length can be asked for. The 1e-9 limit stops
    // rounding leftovers from adding a frame: 0.3 s is 18 frames, not 19.
    for (double left = seconds; left > 1e-9; left -= 1.0 / 60) {
      const double dt = std::min(left, 1.0 / 60);
      // The timers move before the frame is pumped, so a timer that falls due in this step has its
      // effect in the same frame.
      h->timers.advance(std::chrono::microseconds(std::llround(dt * 1e6)));
      h->pump(dt);
    }
  }
  // Reads args and size as they stand now. The same root key goes into each build, so the lookups
  // start at the panel's subtree rather than at the page.
  ui::WidgetPtr build() {
    return ui::Align::make(
        {.alignment = ui::Alignment::topLeft(),
         .child = ui::SizedBox::make(
             {.width = size.width(),
              .height = size.height(),
              .child = ui::KeyedSubtree::make(root, DashboardCharacterPanel::make(args))})});
  }
  // Shows changed args or size: set the members first, then call this. It pumps one frame without
  // moving the harness timers.
  void update() {
    h->setApp(build());
    h->pump();
  }
  // Returns the first element with the key, parents before children, or null. Tests look elements
  // up again after an update instead of keeping the pointer.
  ui::Element* find(const char* key) const {
    ui::Element* found = nullptr;
    std::function<void(ui::Element&)> walk = [&](ui::Element& e) {
      // Once something is found the walk still visits the rest, but the first match stays.
      if (!found && e.widget() && e.widget()->key() == ui::Key(key)) found = &e;
      e.visitChildren(walk);
    };
    walk(*root.currentElement());
    return found;
  }
  QString text(const char* key) const {
    auto* e = find(key);
    // The cast is unchecked, so the key must belong to a Text widget. A missing key gives a null
    // string, which toInt() would read as 0.
    return e ? static_cast<const ui::Text&>(*e->widget()).args.text : QString();
  }
  // Compares the whole text, so "3" does not match "3/100 XP".
  bool hasText(const QString& t) const {
    bool found = false;
    std::function<void(ui::Element&)> walk = [&](ui::Element& e) {
      if (auto* w = dynamic_cast<const ui::Text*>(e.widget().get()); w && w->args.text == t)
        found = true;
      e.visitChildren(walk);
    };
    walk(*root.currentElement());
    return found;
  }
  // Page coordinates with the transforms applied, so a box that is scaled up reports a larger
  // height. A missing element gives an empty rectangle.
  QRectF rect(const char* key) const {
    auto* e = find(key);
    auto* b = e ? e->renderBox() : nullptr;
    return b ? b->globalRect() : QRectF();
  }
  // Repaint boundaries at least as large as the page: each a page of pixels to fill and draw.
  int pageSizedLayers() const {
    int n = 0;
    std::function<void(ui::RenderBox&)> walk = [&](ui::RenderBox& b) {
      const QSizeF s = b.size();
      if (dynamic_cast<ui::RenderRepaintBoundary*>(&b) && s.width() >= 1280 && s.height() >= 720)
        ++n;
      for (ui::RenderBox* c : b.children()) walk(*c);
    };
    // Starts at the render view and not at the panel, so layers outside the panel's subtree count
    // too.
    walk(*h->root.renderView());
    return n;
  }
  DashboardPreviewGame* game() const {
    DashboardPreviewGame* g = nullptr;
    std::function<void(ui::Element&)> walk = [&](ui::Element& e) {
      if (auto* w = dynamic_cast<const ui::GameWidget*>(e.widget().get()))
        g = dynamic_cast<DashboardPreviewGame*>(w->args.game);
      e.visitChildren(walk);
    };
    walk(*root.currentElement());
    return g;
  }
  DashboardCharacterPanel::Args args;
  QSizeF size;
  ui::GlobalKey root;
  // Declared last so that it is destroyed first: the tree goes down while the key and the
  // arguments it was built from still exist.
  std::unique_ptr<UiHarness> h;
};

}  // namespace

TEST(CharacterPanel, RulesOfTheBoxesAndThePreviewScale) {
  EXPECT_TRUE(characterPanelIsNarrow(239));
  EXPECT_FALSE(characterPanelIsNarrow(240));
  // 100 XP per level, with level 0 treated like level 1.
  EXPECT_EQ(characterPanelXpToNextLevel(0), 100);
  EXPECT_EQ(characterPanelXpToNextLevel(1), 100);
  EXPECT_EQ(characterPanelXpToNextLevel(4), 400);
  struct Case {
    QSizeF viewport;
    double k;
  };
  // The expected values fit 90% of the smaller side over 256, kept within 0.5 and 3. For 200x150
  // that is 135/256; 1000x1000 would give 3.52 and stops at 3, and 100x400 would give 0.35 and is
  // raised to 0.5.
  for (const Case& c : {Case{{200, 150}, 135.0 / 256}, Case{{1000, 1000}, 3.0},
                        Case{{100, 400}, 0.5}, Case{{512, 300}, 270.0 / 256}})
    EXPECT_NEAR(dashboardPreviewScale(c.viewport), c.k, 1e-9) << c.viewport.width();
}

TEST(CharacterPanel, NarrowPutsGoldBesideLevelWideThePlaque) {
  struct Case {
    double width;
    bool goldBesideLevel;
  };
  for (const Case& c : {Case{239, true}, Case{240, false}, Case{420, false}}) {
    Rig rig({.displayFighter = fighter(120, 30, 2), .scale = 36}, {c.width, 400});
    const QRectF level = rig.rect(DashboardCharacterPanel::kLevelText);
    const QRectF gold = rig.rect(DashboardCharacterPanel::kGoldText);
    const QRectF name = rig.rect(DashboardCharacterPanel::kNameText);
    // Without a level text the row comparisons would measure against an empty rectangle, so the
    // test stops here.
    ASSERT_FALSE(level.isEmpty());
    const auto sameRow = [&](QRectF r) {
      // Texts of different sizes share a row without equal tops, so the centres are compared, with
      // 30 pixels of slack.
      return std::abs(r.center().y() - level.center().y()) < 30;
    };
    EXPECT_EQ(sameRow(gold), c.goldBesideLevel) << c.width;
    // Gold and name trade places: exactly one of them stands beside the level.
    EXPECT_EQ(sameRow(name), !c.goldBesideLevel) << c.width;
    EXPECT_GT(rig.rect(DashboardCharacterPanel::kXpText).top(), level.bottom()) << c.width;
  }
}

TEST(CharacterPanel, GoldCountsWithRisingTicksAndATapSkipsInEitherArrangement) {
  // One width on each side of the 240 limit.
  for (const double width : {200.0, 400.0}) {
    // Declared before the rig, so the recorder outlives the panel that plays into it.
    Sounds sounds;
    int skips = 0;
    Rig rig({.displayFighter = fighter(100, 0, 1), .scale = 36, .onGoldSkip = [&] { ++skips; }},
            {width, 400});
    // Drops whatever sounded while the boxes popped in.
    sounds.played.clear();
    rig.args.displayFighter = fighter(150, 0, 1);
    rig.update();
    rig.run(0.3);
    const int mid = rig.text(DashboardCharacterPanel::kGoldText).toInt();
    EXPECT_GT(mid, 100);
    EXPECT_LT(mid, 150);
    rig.run(0.8);
    EXPECT_EQ(rig.text(DashboardCharacterPanel::kGoldText), "150");
    const auto ticks = sounds.of("ui_count.mp3");
    // The loop below compares neighbours and would pass on an empty list.
    ASSERT_GE(ticks.size(), 3u);
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i].pitch, ticks[i - 1].pitch);
    EXPECT_GT(ticks.back().pitch, 1.3) << "the last tick lands on 150 near the end";
    EXPECT_EQ(skips, 0);

    // A tap mid-count shows the target at once and tells the dashboard.
    rig.args.displayFighter = fighter(250, 0, 1);
    rig.update();
    rig.run(0.2);
    rig.h->tap(rig.rect(DashboardCharacterPanel::kGoldText).center());
    rig.h->pump();
    // No time has been run since the tap, so 250 comes from the skip and not from the count
    // finishing.
    EXPECT_EQ(rig.text(DashboardCharacterPanel::kGoldText), "250") << width;
    EXPECT_EQ(skips, 1) << width;
  }
}

TEST(CharacterPanel, XpBelowTheOldValueCountsFromZero) {
  Sounds sounds;
  Rig rig({.displayFighter = fighter(0, 280, 3), .scale = 36}, {400, 400});
  EXPECT_EQ(rig.text(DashboardCharacterPanel::kXpText), "280/300 XP");
  sounds.played.clear();
  rig.args.displayFighter = fighter(0, 40, 4);
  rig.update();
  // 100 frames are about 1.67 s. The text is checked before each frame, so a single frame that
  // shows a number above 40 fails.
  for (int i = 0; i < 100; ++i) {
    const int shown = rig.text(DashboardCharacterPanel::kXpText).section('/', 0, 0).toInt();
    ASSERT_LE(shown, 40) << "never counts down from 280";
    rig.run(1.0 / 60);
  }
  EXPECT_EQ(rig.text(DashboardCharacterPanel::kXpText), "40/400 XP");
  EXPECT_FALSE(sounds.of("ui_xp_count.mp3").empty());

  // The level-up flag shows LEVEL UP in place of the numbers.
  rig.args.isLevelingUp = true;
  rig.update();
  EXPECT_EQ(rig.text(DashboardCharacterPanel::kXpText), "LEVEL UP");
}

TEST(CharacterPanel, LevelUpBouncesTheBoxAndFlaresTheSunburst) {
  struct Case {
    std::int64_t levelAfter;
    bool flagAfter, bounce;
  };
  // A real rise from 4 to 5 bounces the box without the flag; the flag alone at an unchanged level
  // flares the sunburst but leaves the box still.
  for (const Case& c : {Case{5, false, true}, Case{4, true, false}}) {
    Rig rig({.displayFighter = fighter(0, 0, 4), .scale = 36}, {400, 400});
    // Taken after the pop-in has settled, so it is the height at rest.
    const double before = rig.rect(DashboardCharacterPanel::kLevelText).height();
    EXPECT_EQ(rig.find(DashboardCharacterPanel::kSunburst), nullptr);
    EXPECT_EQ(rig.pageSizedLayers(), 0) << "no layer holds the sunburst's nothing";
    rig.args.displayFighter = fighter(0, 0, c.levelAfter);
    rig.args.isLevelingUp = c.flagAfter;
    rig.update();
    rig.run(0.25);
    EXPECT_NE(rig.find(DashboardCharacterPanel::kSunburst), nullptr) << c.levelAfter;
    EXPECT_EQ(rig.pageSizedLayers(), 0) << "the rays go straight onto the page";
    EXPECT_EQ(rig.rect(DashboardCharacterPanel::kLevelText).height() > before * 1.2, c.bounce)
        << c.levelAfter;
    // 0.25 s and 0.9 s make 1.15 s since the update, past the end of the flare.
    rig.run(0.9);
    EXPECT_EQ(rig.find(DashboardCharacterPanel::kSunburst), nullptr) << "gone after 1 s";
    EXPECT_EQ(rig.pageSizedLayers(), 0) << "and its layer with it";
  }
}

// The rays fill the pixels that drawing them into a layer of the box and drawing that gave,
// wherever the box lands and at any page scale: cut at the box, on whole device pixels.
TEST(CharacterPanel, SunburstDrawsWhatItsLayerShowed) {
  struct Case {
    double pageScale;
    QPointF offset;
    double rayScale;
  };
  const QSizeF box(120, 90);
  const QColor colour(0xFF, 0xCC, 0x00, 77);
  // The offsets include ones that miss whole device pixels: 7.3 at scale 1.5 lands on 10.95.
  for (const Case& c : {Case{1, {0, 0}, 2}, Case{1, {20.4, 13.6}, 0.3}, Case{1.5, {7.3, 9.5}, 2},
                        Case{0.75, {31.6, 2.2}, 1.1}}) {
    QImage page(300, 240, QImage::Format_ARGB32_Premultiplied);
    // An opaque, varied background shows a ray pixel that is shifted or blended differently, which
    // a flat fill could hide.
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        page.setPixel(x, y, qRgba(x % 256, y % 256, (x * y) % 256, 255));
    QImage direct = page, layered = page;
    {
      QPainter p(&direct);
      p.scale(c.pageScale, c.pageScale);
      p.translate(c.offset);
      paintLevelUpSunburst(p, box, colour, 0.3, c.rayScale);
    }
    {
      // What a repaint boundary of the box did.
      const QSize pixels(int(std::ceil(box.width() * c.pageScale)),
                         int(std::ceil(box.height() * c.pageScale)));
      // The size is rounded up so that a partly covered row is kept: 90 at scale 0.75 is 67.5, so
      // the layer has 68 rows.
      QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
      layer.fill(Qt::transparent);
      {
        // The inner block ends this painter before the layer is drawn onto the page.
        QPainter lp(&layer);
        lp.scale(c.pageScale, c.pageScale);
        paintLevelUpSunburst(lp, box, colour, 0.3, c.rayScale);
      }
      QPainter p(&layered);
      p.scale(c.pageScale, c.pageScale);
      p.translate(c.offset);
      // Undoes the scale but keeps the scaled offset, so one layer pixel covers one page pixel.
      p.scale(1 / c.pageScale, 1 / c.pageScale);
      p.drawImage(QPointF(0, 0), layer);
    }
    // Two empty drawings would also be equal, so the rays must first have changed the page.
    EXPECT_NE(direct, page) << c.pageScale << " " << c.rayScale;
    EXPECT_EQ(direct, layered) << c.pageScale << " " << c.offset.x() << " " << c.rayScale;
  }
}

TEST(CharacterPanel, BadgeOnlyWithUnclaimedBattles) {
  for (const int count : {0, 3}) {
    Rig rig({.displayFighter = fighter(0, 0, 1), .scale = 36, .badgeCount = count}, {400, 400});
    // The fighter's own numbers are 0, 1 and 100, so a text "3" can come from the badge alone.
    EXPECT_EQ(rig.hasText("3"), count == 3);
  }
}

TEST(CharacterPanel, PreviewStandsOnTheBottomEdgeAndSurvivesCounts) {
  Rig rig({.displayFighter = fighter(10, 0, 1), .scale = 36}, {200, 150});
  DashboardPreviewGame* game = rig.game();
  ASSERT_NE(game, nullptr);
  ASSERT_NE(game->fighterComponent(), nullptr);
  // Half the width and the full height: the position is the middle of the bottom edge.
  EXPECT_EQ(game->fighterComponent()->position().value(), QPointF(100, 150));
  EXPECT_NEAR(game->fighterComponent()->scale().x(), 135.0 / 256, 1e-9);

  rig.size = {1000, 700};
  rig.update();
  rig.h->pump();
  EXPECT_EQ(rig.game(), game) << "a resize keeps the scene";
  EXPECT_EQ(game->fighterComponent()->position().value(), QPointF(500, 700));
  EXPECT_NEAR(game->fighterComponent()->scale().x(), 630.0 / 256, 1e-9);

  rig.args.displayFighter = fighter(60, 30, 1);
  rig.update();
  EXPECT_EQ(rig.game(), game) << "new counts of the same fighter keep the scene";
  // The counts stay the same here, so the id alone calls for the new scene.
  rig.args.displayFighter = fighter(60, 30, 1, "f2");
  rig.update();
  rig.h->pump();
  EXPECT_NE(rig.game(), game) << "another fighter gets a scene of its own";
}
