// Character card sizing, styling and stat bars; a rendering for the gallery.
#include "kit/widgets/character_card.h"

#include "simulation/fighter.h"
#include "simulation/fighter_archetype.h"

#include "kit_gallery.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

// The width is a fifth of the window between two limits. 1280 gives 256; 1000 would give 200 but
// is held up at 240, and 3200 would give 640 but is held down at 600.
TEST(CharacterCardTest, WidthAndBars) {
  EXPECT_DOUBLE_EQ(characterCardWidth(1280), 256);
  // The card's height at the design width, as 1.62 times 256. ContentStaysInsideTheCard checks the
  // same ratio on a card that was laid out.
  EXPECT_DOUBLE_EQ(1.62 * characterCardWidth(1280), 414.72);
  EXPECT_DOUBLE_EQ(characterCardWidth(1000), 240);
  EXPECT_DOUBLE_EQ(characterCardWidth(3200), 600);
  // A stat of 20 fills the bar. Larger values stay at 1 and negative ones at 0, so the fraction
  // can be used as a share of the bar's length.
  EXPECT_DOUBLE_EQ(statBarFraction(10), 0.5);
  EXPECT_DOUBLE_EQ(statBarFraction(20), 1);
  EXPECT_DOUBLE_EQ(statBarFraction(35), 1);
  EXPECT_DOUBLE_EQ(statBarFraction(-3), 0);
}

// Themes are compared by their place in backgroundThemes(), while the name colours are written out
// here and must be edited along with the style.
TEST(CharacterCardTest, SpeciesStyling) {
  EXPECT_EQ(characterCardStyle(Species::bear, 3).pattern, BackgroundPattern::bamboo);
  EXPECT_EQ(characterCardStyle(Species::bear, 3).theme.base, backgroundThemes()[1].base);
  EXPECT_EQ(characterCardStyle(Species::lizard, 0).nameColor, QColor(0xFF6BFF6B));
  EXPECT_EQ(characterCardStyle(Species::fox, 0).pattern, BackgroundPattern::swirl);
  const CardStyle owl = characterCardStyle(Species::owl, 7);
  EXPECT_EQ(owl.pattern, BackgroundPattern::checker);
  EXPECT_EQ(owl.theme.base, backgroundThemes()[1].base);
  EXPECT_EQ(owl.nameColor, QColor(Qt::white));
}

// The boxes of the texts among `names`.
void collectNames(ui::Element& e, const QStringList& names, std::vector<QRectF>& out) {
  // Only a ui::Text whose whole string equals an entry counts, and the comparison is
  // case-sensitive, so callers must pass names exactly as the card shows them. A text without a
  // render box is skipped.
  if (const auto* t = dynamic_cast<const ui::Text*>(e.widget().get()))
    if (names.contains(t->args.text))
      if (auto* box = e.findRenderBox()) out.push_back(box->globalRect());
  // Goes on below a match too, so a name shown twice gives two boxes and the caller's count
  // catches it.
  e.visitChildren([&](ui::Element& c) { collectNames(c, names, out); });
}

// Every part of a starter's card, its ability names last of all, stays inside the card at the
// design width and at a wide window.
TEST(CharacterCardTest, ContentStaysInsideTheCard) {
  for (const int width : {1280, 1920}) {
    SCOPED_TRACE(width);
    const auto fighter =
        std::make_shared<const Fighter>(GrivvetConfig::starters().front()->createFighter());
    // At most three abilities are expected on the card, however many the fighter has. The check
    // for at least two keeps the test from passing on a card with hardly any names.
    const std::size_t shown = std::min<std::size_t>(fighter->actions().size(), 3);
    ASSERT_GE(shown, 2u);
    ui::GlobalKey card;
    ui::testing::UiHarness h(
        ui::Align::make(
            {.alignment = ui::Alignment::topLeft(),
             .child = ui::KeyedSubtree::make(ui::Key(card), CharacterCard({.fighter = fighter}))}),
        QSize(width, 1400));
    // The first pump lays the card out; the rectangles read below mean nothing before it.
    h.pump();
    const double w = characterCardWidth(width);
    const QRectF box = h.rectOf(card);
    // Stops here if the size is wrong, since the limits below are worked out from w and this box.
    ASSERT_NEAR(box.height(), 1.62 * w, 0.5);
    std::vector<QRectF> texts;
    QStringList names;
    for (std::size_t i = 0; i < shown; ++i)
      names << QString::fromStdString(fighter->actions()[i]->name).toUpper();
    collectNames(*card.currentElement(), names, texts);
    // Without the exact count, a card that showed no names would leave the loop below empty and
    // pass.
    ASSERT_EQ(texts.size(), shown) << "one name under each ability";
    for (const QRectF& t : texts) {
      // The names must also clear a bottom margin of 0.06 of the width: 15.36 pixels on a card 256
      // wide, with half a pixel allowed for rounding.
      EXPECT_LE(t.bottom(), box.bottom() - 0.06 * w + 0.5);
      EXPECT_GE(t.left(), box.left());
      EXPECT_LE(t.right(), box.right());
    }
  }
}

TEST(KitGallery, CharacterCards) {
  loadGalleryFont();
  ui::WidgetList cards;
  int index = 0;
  for (Species s : {Species::bear, Species::lizard, Species::fox, Species::owl}) {
    auto fighter = std::make_shared<const Fighter>(
        Fighter::Init{.id = "f",
                      .name = std::string(nameOf(s)) + "y",
                      .species = s,
                      .baseStats = {.health = 100, .attack = 12, .defense = 8, .speed = 16}});
    // The builder runs after this loop has moved on, so it captures its own copy of the number; a
    // reference to index would give each card the final value.
    const int i = index++;
    cards.push_back(ReflectedCard::make(
        {.builder = [fighter, i](ui::BuildContext&, bool hovered, bool reflection) {
          return CharacterCard(
              {.fighter = fighter, .index = i, .isHovered = hovered, .showShadow = !reflection});
        }}));
  }
  ui::testing::UiHarness h(
      ui::ColoredBox(QColor(0xFF1A1A2E),
                     ui::Align::make({.alignment = ui::Alignment::topCenter(),
                                      .child = ui::Padding::make(
                                          {.padding = ui::EdgeInsets::all(30),
                                           .child = ui::Row({.mainAxisSize = ui::MainAxisSize::Min,
                                                             .children = cards})})})),
      QSize(1280, 720));
  h.pumpFor(0.5);
  const QImage& img = h.pump();
  saveGalleryImage(img, "kit_character_cards");
  // Shows only that something covers the backdrop at this point; the look itself is judged from
  // the saved picture.
  EXPECT_NE(img.pixelColor(190, 300), QColor(0xFF1A1A2E));
}

}  // namespace
}  // namespace grivvet::kit

#include "kit/utils/kit_services.h"
#include "kit/widgets/animation_helpers.h"
#include "kit/widgets/start_screen_visuals.h"

namespace grivvet::kit {
namespace {

TEST(StartScreenTest, RowsAndFigures) {
  const auto [front, back] = startScreenRows();
  const std::vector<Species> expectedFront = {
      Species::lizard,   Species::badger, Species::beetle,    Species::frog,
      Species::wolf,     Species::bear,   Species::hawk,      Species::scorpion,
      Species::pangolin, Species::ram,    Species::salamander};
  const std::vector<Species> expectedBack = {Species::fox,     Species::bat,       Species::boar,
                                             Species::raccoon, Species::owl,       Species::otter,
                                             Species::crane,   Species::chameleon, Species::moth};
  EXPECT_EQ(front, expectedFront);
  EXPECT_EQ(back, expectedBack);
  const auto figures = startScreenFigures(1000, 200);
  ASSERT_EQ(figures.size(), 20u);
  // The nine back-row figures come first, so the front row starts at 9. The last loop therefore
  // starts at 10: comparing 9 with 8 would cross from one row into the other.
  for (std::size_t i = 0; i < 9; ++i) EXPECT_TRUE(figures[i].backRow);
  const auto bear = std::find_if(figures.begin(), figures.end(), [](const FigurePlacement& f) {
    return f.species == Species::bear;
  });
  ASSERT_NE(bear, figures.end());
  // The base figure size is 0.55 of the box's height, here 110, and the bear is drawn at 1.15
  // times that, 126.5.
  const double a = 0.55 * 200;
  EXPECT_DOUBLE_EQ(bear->size, 1.15 * a);
  EXPECT_DOUBLE_EQ(bear->bottom, 0);  // no jitter
  // Slots are 71.5 wide and the bear is sixth in front, so 5 slots give 357.5. Centring the 786.5
  // wide row adds 106.75, and centring the larger bear over its slot's base size takes off 8.25,
  // which makes 456.
  EXPECT_DOUBLE_EQ(bear->left, 5 * 0.65 * a + (1000 - 11 * 0.65 * a) / 2 + (a - 1.15 * a) / 2);
  // Within a row, higher figures come first.
  for (std::size_t i = 10; i < figures.size(); ++i)
    EXPECT_GE(figures[i - 1].bottom, figures[i].bottom);
}

TEST(StartScreenTest, ScalesAndIntroProgress) {
  const ParallaxScales wide = parallaxScales(2000, 1000);
  EXPECT_DOUBLE_EQ(wide.nearCity, 2000.0 / 2752);
  EXPECT_DOUBLE_EQ(wide.distantCity, 2000.0 / 1696);
  // Declared before the harness so that it outlives it: the callback writes into this vector by
  // reference.
  std::vector<double> progress;
  ui::testing::UiHarness h(
      ParallaxStartBackground::make({.onIntroProgress = [&](double p) { progress.push_back(p); }}),
      QSize(640, 360));
  h.pumpFor(5.2);
  // Calling back() on an empty vector is undefined, so a background that never reports has to stop
  // the test here.
  ASSERT_FALSE(progress.empty());
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
}

// The backdrops keep only their copies at the device size, not the full pictures (28 MB): none of
// the three is held by the shared pictures, and a window resized later shows what a window of
// that size shows from the start, its copies made from the files again.
TEST(StartScreenTest, TheBackdropsKeepOnlyTheirDeviceSizeCopies) {
  // Pictures left in the shared store by an earlier test would make holds() true for the wrong
  // reason.
  KitImages::clear();
  // 5.5 seconds is past the 5.2 by which ScalesAndIntroProgress expects the intro to be complete,
  // so pictures from two harnesses can be compared at rest.
  const auto settled = [](ui::testing::UiHarness& h) {
    h.pumpFor(5.5);
    return h.pump();
  };
  ui::testing::UiHarness resized(ParallaxStartBackground::make({}), QSize(640, 360));
  const QImage small = settled(resized);
  for (const char* path :
       {"assets/images/start_up_screen_sky_only.png", "assets/images/start_up_screen_mid_city.png",
        "assets/images/start_up_screen_no_sky.png"})
    EXPECT_FALSE(KitImages::holds(QString::fromLatin1(path))) << path;
  resized.host.resize(QSize(960, 540), 1.0);
  const QImage grown = settled(resized);
  ui::testing::UiHarness fresh(ParallaxStartBackground::make({}), QSize(960, 540));
  const QImage expected = settled(fresh);
  ASSERT_EQ(small.size(), QSize(640, 360));
  ASSERT_EQ(grown.size(), expected.size());
  EXPECT_EQ(grown, expected);
  // Guards the comparison above, which two blank pictures would also pass: a pixel low in the
  // window must differ from one near the top.
  EXPECT_NE(expected.pixel(480, 500), expected.pixel(480, 20)) << "the city under the sky";
}

// The crowd's pictures go with the start screen: shared while it shows, let go after the frame
// that replaced it, unless a start screen is back by then.
TEST(StartScreenTest, TheCrowdsPicturesLeaveWithTheScreen) {
  KitImages::clear();
  const QString bear = QStringLiteral("assets/images/characters/bear/intro.png");
  auto startScreen = [] {
    return ParallaxStartBackground::make({.characters = StartScreenCharacters::make()});
  };
  ui::testing::UiHarness h(startScreen(), QSize(640, 360));
  h.pump();
  EXPECT_TRUE(KitImages::holds(bear));
  h.setApp(ui::SizedBox::shrink());
  // There is deliberately no pump since the screen was taken away, so no frame has ended without
  // it and the pending release must be dropped. Further down, a pump follows the removal and the
  // pictures do go.
  h.setApp(startScreen());
  h.pump();
  EXPECT_TRUE(KitImages::holds(bear)) << "the screen came back before its pictures went";
  h.setApp(ui::SizedBox::shrink());
  h.pump();
  EXPECT_FALSE(KitImages::holds(bear));
}

// Once the intro has settled, the swaying title redraws the window a few times a second: the city
// and the crowd then come from one picture, not from blending every layer again each time.
TEST(StartScreenTest, TheSettledCityIsNotPaintedAgainWhileTheTitleSways) {
  ui::testing::UiHarness h(
      ParallaxStartBackground::make({.characters = StartScreenCharacters::make(),
                                     .title = ui::Center(AnimatedTitle::make())}),
      QSize(640, 360));
  h.pumpFor(5.5);
  h.pump();
  std::vector<ui::RenderLayerCache*> caches;
  // A lambda cannot name itself, so it is handed itself as the first argument in order to recurse
  // through the render tree.
  const auto collect = [&](auto& self, ui::RenderBox& box) -> void {
    if (auto* c = dynamic_cast<ui::RenderLayerCache*>(&box)) caches.push_back(c);
    for (ui::RenderBox* child : box.children()) self(self, *child);
  };
  collect(collect, *h.root.renderView());
  // Exactly one layer cache is expected in the whole tree; adding another to this screen means
  // choosing here which one holds the city.
  ASSERT_EQ(caches.size(), 1u);
  const int cityPaints = caches[0]->cacheRenders();
  int redraws = 0;
  for (int frame = 0; frame < 240; ++frame) {  // one cycle of the title
    // The timers and the host's clock are moved by hand in equal steps of a sixtieth of a second,
    // 240 of them making four seconds. They must advance together, and the pump below then adds no
    // time of its own.
    h.timers.advance(std::chrono::microseconds(16'667));
    h.host.advance(1.0 / 60);
    if (h.root.renderView()->needsPaint()) {
      ++redraws;
      h.pump(0);
    }
  }
  // Needed for the next check to mean anything: if nothing was redrawn, the cache's count would
  // stay the same anyway.
  EXPECT_GT(redraws, 12);
  EXPECT_EQ(caches[0]->cacheRenders(), cityPaints);
}

// By the sums in RowsAndFigures, a height of 200 gives a front row of 786.5. Centred on a box 400
// wide that starts at x 200, it runs from about 7 to 793.
TEST(StartScreenTest, ARowWiderThanItsBoxIsNotCutAtTheBoxEdge) {
  // A box 400 by 200 whose rows are about 800 wide (a screen taller than 16:9): the crowd reaches
  // past both sides of the box; the canvas's edge, not the box's, ends it.
  ui::testing::UiHarness h(
      ui::ColoredBox(Qt::white, ui::Stack::make({.children = {ui::Positioned::make(
                                                     {.left = 200,
                                                      .top = 60,
                                                      .width = 400,
                                                      .height = 200,
                                                      .child = StartScreenCharacters::make()})}})),
      QSize(800, 400));
  const QImage frame = h.pump();
  auto drawnIn = [&](int x0, int x1) {
    for (int x = x0; x < x1; ++x)
      for (int y = 0; y < frame.height(); ++y)
        if (frame.pixelColor(x, y) != QColor(Qt::white)) return true;
    return false;
  };
  // Both ranges stop five pixels short of the box, whose sides are at 200 and 600, so a figure
  // merely touching its edge does not count.
  EXPECT_TRUE(drawnIn(20, 195));
  EXPECT_TRUE(drawnIn(605, 780));
}

TEST(KitGallery, StartScreen) {
  loadGalleryFont();
  // Returns the picture by value, because the harness that drew it is gone once the lambda ends.
  const auto render = [](bool cast) {
    ui::testing::UiHarness h(
        cast ? ParallaxStartBackground::make({.characters = StartScreenCharacters::make(),
                                              .title = ui::Center(AnimatedTitle::make())})
             : ParallaxStartBackground::make({}),
        QSize(1280, 720));
    h.pumpFor(5.5);
    return h.pump();
  };
  const QImage full = render(true);
  const QImage bare = render(false);
  saveGalleryImage(full, "kit_start_screen");
  // Share of the pixels in a rectangle that the title and the characters changed.
  const auto changed = [&](QRect box) {
    int n = 0;
    // QRect's right() and bottom() are the last pixels inside it, hence the <=. A box 1280 wide
    // from 0 covers 0 to 1279, which agrees with the area divided by below.
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) n += full.pixel(x, y) != bare.pixel(x, y);
    return double(n) / double(box.width() * box.height());
  };
  EXPECT_GT(changed(QRect(400, 90, 480, 190)), 0.3) << "the title over the city";
  EXPECT_GT(changed(QRect(220, 420, 860, 150)), 0.2) << "the characters on the roof";
  // The two upper limits keep the title and crowd within their bands: of the 76,800 pixels in this
  // strip, fewer than 768 may differ.
  EXPECT_LT(changed(QRect(0, 0, 1280, 60)), 0.01) << "the sky above the title";
  EXPECT_LT(changed(QRect(0, 620, 1280, 100)), 0.01) << "the roof below the characters";
}

}  // namespace
}  // namespace grivvet::kit
