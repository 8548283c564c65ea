// Legendary battle text: words that slam in and flash white, glyph strips filled with bands of
// the ramp, the burn-out, and the sparks and embers the row throws inside the battle scene.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "battle_warmup.h"
#include "canvas/color_filter.h"
#include "canvas/layer_buffers.h"
#include "components/battle_text_language.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "fx/ability/ability_palette.h"
#include "fx/particle_flight.h"
#include "scene_test_support.h"
#include "scene_visuals.h"
#include "tools/display_font_support.h"

using namespace grivvet;
using namespace grivvet::game;
using namespace grivvet::game::testing;

namespace {

// A legendary row drawn on its own at `age`, two font units per pixel.
struct DrawnRow {
  FighterTextRowComponent row;
  QImage image{700, 120, QImage::Format_ARGB32_Premultiplied};

  DrawnRow(QString text, std::vector<QColor> fill, std::optional<QColor> accent = std::nullopt)
      : row(text, fill.back(), fill, useDisplayFont(), std::nullopt, 170, 1.5,
            FighterTextStack::measureText(text, 170, useDisplayFont()), {}, true, accent) {}
  void draw(double age) {
    row.age = age;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(20, 20);
    painter.scale(0.5, 0.5);
    row.render(painter);
  }
  int count(const std::function<bool(QColor)>& match) const {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (match(image.pixelColor(x, y))) ++n;
    return n;
  }
};

bool near(QColor a, QColor b, int tolerance = 24) {
  return a.alpha() > 200 && std::abs(a.red() - b.red()) <= tolerance &&
         std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST(LegendaryText, WordsAppearInTurnAndFlashWhiteAsTheyLand) {
  ASSERT_TRUE(useDisplayFont());
  DrawnRow r("ONE TWO", {QColor(0xFF20C040)});
  r.draw(0.1);
  EXPECT_EQ(r.row.lastStrips(), 3 * 7);  // the second word is not there yet
  ASSERT_EQ(r.row.lastFlashes().size(), 1u);
  EXPECT_NEAR(r.row.lastFlashes()[0].alpha, (1 - 0.1 / 0.14) * 0.9, 1e-9);

  r.draw(0.2);  // the second word landed 0.05 s ago; the first one's flash is over
  EXPECT_EQ(r.row.lastStrips(), 6 * 7);
  ASSERT_EQ(r.row.lastFlashes().size(), 1u);
  EXPECT_EQ(r.row.lastFlashes()[0].first, 3 * 7);
  EXPECT_EQ(r.row.lastFlashes()[0].end, 6 * 7);
  EXPECT_NEAR(r.row.lastFlashes()[0].alpha, (1 - 0.05 / 0.14) * 0.9, 1e-9);

  // A fresh word is mostly white; once settled the bands fill the glyphs with the ramp and the
  // dark outline stays.
  r.draw(0.0);
  const int whiteAtSlam = r.count([](QColor c) { return near(c, Qt::white, 40); });
  r.draw(0.6);
  EXPECT_EQ(r.row.lastFlashes().size(), 0u);
  const int white = r.count([](QColor c) { return near(c, Qt::white, 40); });
  const int filled = r.count([](QColor c) { return near(c, QColor(0xFF20C040)); });
  const int ink = r.count([](QColor c) { return c.alpha() > 200 && c.value() < 120; });
  EXPECT_GT(whiteAtSlam, 200);
  EXPECT_EQ(white, 0);
  EXPECT_GT(filled, 500);
  EXPECT_GT(ink, 200);
  // One ramp colour: every band takes index 0.
  ASSERT_GT(r.row.lastBands(), 0);
  for (int index : r.row.lastBandIndices()) EXPECT_EQ(index, 0);
}

TEST(LegendaryText, BandsRunFromTheDarkEndAtTheTopToTheBrightEndAtTheBottom) {
  std::vector<QColor> ramp;
  for (int i = 0; i < 12; ++i) ramp.push_back(QColor::fromHsv(30, 255, 60 + 15 * i));
  DrawnRow r("I", ramp);
  r.draw(0.5);
  const auto& indices = r.row.lastBandIndices();
  ASSERT_GE(indices.size(), 8u);
  const int n = int(ramp.size());
  // Per half of the glyph: the first band is near the dark end, the last near the bright end;
  // the moving wave adds at most three steps.
  const std::size_t half = indices.size() / 2;
  for (std::size_t h : {std::size_t(0), half}) {
    EXPECT_LE(indices[h], 3);
    EXPECT_GE(indices[h + half - 1], n - 4);
  }
}

TEST(LegendaryText, GlyphsBurnAwayInTheirOwnOrderDuringTheLastHalfSecond) {
  DrawnRow r("BURNING", {QColor(0xFFFF8A1A)});
  r.draw(1.0 + 0.5 * 0.3);  // burn factor 0.3: nothing gone yet
  EXPECT_EQ(r.row.lastStrips(), 7 * 7);
  const double t = 1.0 + 0.5 * 0.8;
  r.draw(t);
  int kept = 0;
  for (int k = 0; k < 7; ++k) kept += 0.8 <= 0.3 + 0.7 * glyphHash(k) ? 1 : 0;
  EXPECT_LT(kept, 7);
  EXPECT_EQ(r.row.lastStrips(), kept * 7);
  r.draw(1.4999);
  EXPECT_LE(r.row.lastStrips(), 7);
}

TEST(LegendaryText, AccentOutlineFlickersAndOpacityReachesTheRamp) {
  DrawnRow r("AB", {QColor(0xFFFFD54F)}, QColor(0xFF2040FF));
  r.draw(0.5);  // age 0.5: mix index 3, half way between accent and text colour
  const QColor half(0xFF8F8AA7);
  EXPECT_GT(r.count([&](QColor c) { return near(c, half, 16); }), 50);
  r.draw(0.7);  // mix index 0: the accent itself
  EXPECT_GT(r.count([](QColor c) { return near(c, QColor(0xFF2040FF), 16); }), 50);

  r.row.setOpacity(0.5);
  for (std::uint32_t argb : r.row.fillArgb()) EXPECT_EQ(argb >> 24, 128u);
}

// The outline's silhouette is taken from the strips already in the row's layer: the same pixels
// as drawing it on its own, through the slam, the flash, the steady ramp and the burn-out, faded
// or not, at a scale the strips land between pixels.
TEST(LegendaryText, OutlineTakenFromTheLayerMatchesTheOneDrawnOnItsOwn) {
  ASSERT_TRUE(useDisplayFont());
  FighterTextRowComponent row(
      QStringLiteral("SIPHON RUNE"), QColor(0xFFFFD54F),
      std::vector<QColor>{QColor(0xFF8E24AA), QColor(0xFFFFD54F)}, useDisplayFont(), std::nullopt,
      170, 1.5, FighterTextStack::measureText(QStringLiteral("SIPHON RUNE"), 170, useDisplayFont()),
      {}, true, QColor(0xFF2040FF));
  auto draw = [&](bool fromLayer) {
    FighterTextRowComponent::setOutlineFromLayerAllowed(fromLayer);
    QImage image(760, 140, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 60, 40));
    QPainter painter(&image);
    painter.translate(23.4, 31.7);
    painter.scale(0.47, 0.47);
    row.render(painter);
    return image;
  };
  for (const double opacity : {1.0, 0.6})
    for (const double age : {0.02, 0.1, 0.2, 0.5, 0.7, 1.3}) {
      row.setOpacity(opacity);
      row.age = age;
      const QImage own = draw(false), fromLayer = draw(true);
      EXPECT_EQ(fromLayer, own) << "age " << age << " opacity " << opacity;
    }
  FighterTextRowComponent::setOutlineFromLayerAllowed(true);
}

// The outline's eight copies stamped in one pass: the pixels of drawing them one by one, through
// the slam, the flash, the steady ramp and the burn-out, faded or not, with the row running off
// each side of the frame, turned as a callout is or steeply, at a scale the copies land between
// pixels.
TEST(LegendaryText, OutlineStampedInOnePassMatchesTheCopiesDrawnInTurn) {
  ASSERT_TRUE(useDisplayFont());
  FighterTextRowComponent row(
      QStringLiteral("LEYLINE ANCHOR"), QColor(0xFFFFD54F),
      std::vector<QColor>{QColor(0xFF8E24AA), QColor(0xFFFFD54F)}, useDisplayFont(), std::nullopt,
      170, 1.5,
      FighterTextStack::measureText(QStringLiteral("LEYLINE ANCHOR"), 170, useDisplayFont()), {},
      true, QColor(0xFF2040FF));
  struct Place {
    const char* name;
    QPointF at;
    double scale;
    double turn;
  };
  const Place places[] = {
      {"inside", {23.4, 31.7}, 0.47, 0},
      {"off the left and top", {-41.2, -12.5}, 0.5, 0},
      {"off the right and bottom", {402.6, 95.3}, 0.61, 0},
      {"turned", {60.5, 70.2}, 0.45, -8},
      // Most of each row of a steep turn's bounds is clear; the row runs off the top and right.
      {"turned steeply", {330.5, -20.4}, 0.52, 24},
      {"turned steeply the other way", {20.3, 140.6}, 0.5, -31},
  };
  auto draw = [&](const Place& place, bool stamps) {
    FighterTextRowComponent::setOutlineStampsAllowed(stamps);
    QImage image(640, 150, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 60, 40));
    QPainter painter(&image);
    painter.translate(place.at);
    painter.rotate(place.turn);
    painter.scale(place.scale, place.scale);
    row.render(painter);
    return image;
  };
  for (const Place& place : places)
    for (const double opacity : {1.0, 0.6})
      for (const double age : {0.02, 0.1, 0.5, 0.7, 1.3}) {
        SCOPED_TRACE(QStringLiteral("%1, opacity %2, age %3")
                         .arg(QLatin1String(place.name))
                         .arg(opacity)
                         .arg(age)
                         .toStdString());
        row.setOpacity(opacity);
        row.age = age;
        const QImage inTurn = draw(place, false), stamped = draw(place, true);
        EXPECT_EQ(stamped, inTurn);
      }
  FighterTextRowComponent::setOutlineStampsAllowed(true);
}

// A faded row's outline is drawn copy by copy from a silhouette of its own: one image kept for
// every row, so that a later row does not fault a fresh one in while it fades.
TEST(LegendaryText, ALaterRowFadesWithTheOutlineSilhouetteAnEarlierOneMade) {
  ASSERT_TRUE(useDisplayFont());
  auto fade = [](const QString& text) {
    DrawnRow drawn(text, {QColor(0xFF8E24AA), QColor(0xFFFFD54F)}, QColor(0xFF2040FF));
    drawn.row.setOpacity(0.6);
    for (const double age : {0.2, 0.6, 1.3}) drawn.draw(age);
  };
  fade(QStringLiteral("LEYLINE ANCHOR"));
  const int made = FighterTextRowComponent::outlineSilhouettesMade();
  EXPECT_GE(made, 1);
  fade(QStringLiteral("LEYLINE ANCHOR"));
  fade(QStringLiteral("THORN SEED"));
  EXPECT_EQ(FighterTextRowComponent::outlineSilhouettesMade(), made);
}

// A grown silhouette takes the layers' resident reserve: a row longer than any before fades in
// pages that are in already.
TEST(LegendaryText, AGrownOutlineSilhouetteTakesTheResidentReserve) {
  ASSERT_TRUE(useDisplayFont());
  LayerBuffers::reserve(std::size_t(8) << 20);
  ASSERT_GT(LayerBuffers::reservedBytes(), 0u) << "no reserve on this system";
  const std::size_t free = LayerBuffers::reservedFreeBytes();
  const int made = FighterTextRowComponent::outlineSilhouettesMade();
  DrawnRow drawn(QStringLiteral("A ROW LONGER THAN ANY OTHER ROW"),
                 {QColor(0xFF8E24AA), QColor(0xFFFFD54F)}, QColor(0xFF2040FF));
  drawn.row.setOpacity(0.6);
  for (const double age : {0.2, 0.6, 1.3}) drawn.draw(age);
  ASSERT_GT(FighterTextRowComponent::outlineSilhouettesMade(), made)
      << "the silhouette did not grow";
  EXPECT_LT(LayerBuffers::reservedFreeBytes(), free) << "grown in fresh memory";
}

TEST(LegendaryText, InTheSceneEachWordThrowsASparkBurstAndGlyphsShedEmbers) {
  useDisplayFont();
  SceneRig rig{fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt};
  auto* fighter = rig.game->p1View();
  auto& stack = rig.game->textStackFor(fighter);
  auto swarms = [&] {
    int n = 0;
    for (const auto& c : rig.game->children())
      n += dynamic_cast<fx::FireSparkSwarmComponent*>(c.get()) ? 1 : 0;
    return n;
  };
  const int before = swarms();
  const auto& row =
      stack.show(BattleTextLanguage::legendaryCast("Phoenix Rite", *fx::abilityPalette("fire"))[0]);
  FighterTextRowComponent* component = row.component;
  rig.frame();
  rig.frame();  // the burst joins the scene on the next frame
  EXPECT_EQ(component->slammedWords(), 1);
  EXPECT_EQ(swarms(), before + 1);
  rig.seconds(0.2);
  EXPECT_EQ(component->slammedWords(), 2);
  EXPECT_EQ(swarms(), before + 2);
  // One ember tick per 0.05 s of row age, none missed.
  EXPECT_EQ(component->emberTick(), int(std::floor(component->age / 0.05 + 1e-6)) + 1);
  EXPECT_GT(component->emberCount(), 0);
  EXPECT_DOUBLE_EQ(component->fighterBox(), fighter->width());

  // Outside a game a legendary row throws nothing.
  FighterTextRowComponent alone("LONE", Qt::white, std::nullopt, BitmapFont::shared().get(),
                                std::nullopt, 170, 1.5, 100, {}, true, QColor(0xFFB8341A));
  alone.age = 0.5;
  alone.update(0.5);
  EXPECT_EQ(alone.emberTick(), 0);
  EXPECT_EQ(alone.slammedWords(), 0);
}

TEST(LegendaryText, TicksWithNothingShownThrowNoEmber) {
  useDisplayFont();
  SceneRig rig{fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt};
  auto& stack = rig.game->textStackFor(rig.game->p1View());
  const auto& row = stack.push(",,,", Qt::white, std::nullopt, std::nullopt, true);
  auto* component = row.component;
  rig.seconds(0.3);
  EXPECT_GE(component->emberTick(), 6);
  EXPECT_EQ(component->emberCount(), 0);
}

// Every legendary ability's battle warms the rows' atlas copies, including those whose own
// effect shows the row in place of the cast name.
TEST(LegendaryText, EveryLegendaryAbilityAsksForTheRowWarmUp) {
  int legendary = 0;
  for (const ActionPtr& action : BattleAction::allActionsList()) {
    if (action->rarity != ItemRarity::legendary) continue;
    ++legendary;
    BattleLog entry;
    entry.actionName = action->name;
    EXPECT_FALSE(legendaryCastColours(nullptr, nullptr, {entry}).empty()) << action->id;
    auto holder = fighterOf(Species::bear, "left");
    holder->slots.push_back(
        EntrySlot{SlotType::loop, std::int64_t(holder->slots.size()), {}, action});
    EXPECT_FALSE(legendaryCastColours(holder.get(), nullptr, {}).empty()) << action->id;
  }
  EXPECT_GT(legendary, 0);
  EXPECT_TRUE(legendaryCastColours(fighterOf(Species::bear, "left").get(), nullptr, {}).empty())
      << "a battle without a legendary ability makes no copies";
}

// The battle's warm-up makes every atlas copy a legendary cast name draws with, so the row makes
// none of its own while it shows (a fresh copy of the atlas is a frame-long stall).
TEST(LegendaryText, WarmedCastNameDrawsWithoutNewAtlasCopies) {
  ASSERT_TRUE(useDisplayFont());
  auto& cache = FilteredImageCache::shared();
  for (const char* element : {"fire", "aether", "poison"}) {
    SCOPED_TRACE(element);
    cache.clear();
    const fx::PaletteRef palette = fx::abilityPalette(element);
    const BattleTextSpec spec = BattleTextLanguage::legendaryCast("Prism Lance", *palette)[0];
    ASSERT_TRUE(spec.accent);
    EXPECT_EQ(warmLegendaryTints({{spec.color, *spec.accent}}),
              int(FighterTextRowComponent::legendaryFilters().size()));
    EXPECT_EQ(warmLegendaryTints({{spec.color, *spec.accent}}), 0);
    const std::size_t warmed = cache.size();
    FighterTextRowComponent row(
        spec.text, spec.color, spec.fill, useDisplayFont(), std::nullopt, 170, spec.duration,
        FighterTextStack::measureText(spec.text, 170, useDisplayFont()), {}, true, spec.accent);
    QImage image(700, 120, QImage::Format_ARGB32_Premultiplied);
    // Every outline phase, the landing flashes and the burn-out.
    for (double age = 0; age < spec.duration; age += 1.0 / 60) {
      row.age = age;
      image.fill(Qt::transparent);
      QPainter painter(&image);
      painter.scale(0.5, 0.5);
      row.render(painter);
    }
    EXPECT_EQ(cache.size(), warmed);
  }
  cache.clear();
}
