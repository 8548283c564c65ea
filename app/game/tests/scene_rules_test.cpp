// Table tests of the scene's pure rules: speed-up, floor depth, shadow bands, battle text,
// overgrowth layers, elements, the cue table and share splits.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "ability_sfx.h"
#include "battle_game.h"
#include "components/background_particles.h"
#include "components/battle_text_language.h"
#include "components/effect_manager.h"
#include "components/ellipse_shadow.h"
#include "fx/impacts/amount_shares.h"
#include "overgrowth_tracker.h"
#include "scene_visuals.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

#include <nlohmann/json.hpp>
#include <numbers>

using namespace grivvet;
using namespace grivvet::game;

// The second argument counts entries already played rather than naming an index: 2 gives turn 19
// from logs[1], although logs[2] holds turn 20. With no entries, or none played yet, the turn is
// 1.
TEST(SceneRules, PlaybackTurnAndSpeedUp) {
  std::vector<BattleLog> logs(3);
  logs[0].turn = 1;
  logs[1].turn = 19;
  logs[2].turn = 20;
  EXPECT_EQ(BattleGame::playbackTurnFor({}, 5), 1);
  EXPECT_EQ(BattleGame::playbackTurnFor(logs, 0), 1);
  EXPECT_EQ(BattleGame::playbackTurnFor(logs, 2), 19);
  EXPECT_EQ(BattleGame::playbackTurnFor(logs, 9), 20);  // clamped to the last entry

  // The rows sit on both sides of each step, between turns 2 and 3, 5 and 6, 13 and 14, and 18 and
  // 19, so a threshold moved by one turn fails here. Turn 99 shows that the multiplier stops
  // growing at 2.0.
  const struct {
    int turn;
    double multiplier;
  } table[] = {{1, 1.0},  {2, 1.0},   {3, 1.25},  {5, 1.25}, {6, 1.5},
               {13, 1.5}, {14, 1.75}, {18, 1.75}, {19, 2.0}, {99, 2.0}};
  for (const auto& row : table)
    EXPECT_DOUBLE_EQ(BattleGame::speedMultiplierForTurn(row.turn), row.multiplier) << row.turn;
}

// The sign says which side of the feet line an entity stands on, and level with the feet counts as
// behind, so no row yields 0. The rows fit one step per started 6 units: 7 below gives 2 and 24
// gives 4. The range is lopsided: 40 below stays at 4, while 20 above stops at -2.
TEST(SceneRules, FloorDepthOfDeployedEntities) {
  const double feet = 500;
  const struct {
    double dy;
    int priority;
  } table[] = {{0, -1}, {7, 2}, {40, 4}, {-20, -2}, {3, 1}, {-6, -1}, {-7, -2}, {24, 4}};
  for (const auto& row : table)
    EXPECT_EQ(BattleGame::floorDepthPriority(feet + row.dy, feet), row.priority) << row.dy;
}

// A positive quarter turn takes +x to +y, which is clockwise on screen because y grows downwards.
TEST(SceneRules, TurnedOnFloor) {
  EXPECT_EQ(BattleGame::_turnedOnFloor({10, 5}, {0, 0}, 0), QPointF(10, 5));
  const QPointF p = BattleGame::_turnedOnFloor({10, 0}, {0, 0}, std::numbers::pi / 2);
  // The cosine of a rounded pi / 2 is a tiny non-zero number, so the turned point is compared with
  // a tolerance.
  EXPECT_NEAR(p.x(), 0, 1e-9);
  EXPECT_NEAR(p.y(), 10, 1e-9);
  // The offset runs against the input: 100 times 0.3 gives 30, returned as -30 on x with y
  // untouched.
  EXPECT_EQ(BattleGame::computeParallaxOffset(false, 100, 0.3, 1), QPointF(-30, 0));
}

// The band depends on d = (x / hw)² + (y / hh)², so 0.6 of the half width gives 0.36 and 0.9 gives
// 0.81. Past d = 1 the point lies outside the ellipse and the band is 0.
TEST(SceneRules, ShadowBands) {
  // These are half of the 250 by 37.5 box drawn below; its image needs 38 rows to hold the last
  // half pixel.
  const double hw = 125, hh = 18.75;
  EXPECT_DOUBLE_EQ(ellipseShadowBand(-1, -0.75, hw, hh), 0.5);     // the centre block
  EXPECT_DOUBLE_EQ(ellipseShadowBand(0.6 * hw, 0, hw, hh), 0.35);  // d = 0.36
  EXPECT_DOUBLE_EQ(ellipseShadowBand(0.9 * hw, 0, hw, hh), 0.2);   // d = 0.81
  EXPECT_DOUBLE_EQ(ellipseShadowBand(hw + 1, 0, hw, hh), 0.0);
  // Zero half sizes would turn d into 0 / 0, so an empty box has to yield a plain 0 before any
  // division counts.
  EXPECT_DOUBLE_EQ(ellipseShadowBand(0, 0, 0, 0), 0.0);  // empty box

  // Drawn at opacity 0.4, the centre block has black at 0.2.
  QImage img(250, 38, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels; without the fill the corner check would read leftover
  // memory.
  img.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter p(&img);
    renderEllipseBlocks(p, QSizeF(250, 37.5), 0.4);
  }
  // The band of 0.5 times the opacity of 0.4 gives 0.2, about 51 of 255; the tolerance covers
  // rounding to 8 bits.
  EXPECT_NEAR(qAlpha(img.pixel(125, 19)) / 255.0, 0.2, 0.01);
  // The corner is almost a full half width and half height from the centre, so d is well above 1
  // and nothing is drawn there.
  EXPECT_EQ(qAlpha(img.pixel(1, 1)), 0);

  // A shadow without size must come through render without baking an image.
  EllipseShadow shadow({0, 0}, {0, 0});
  QImage none(4, 4, QImage::Format_ARGB32_Premultiplied);
  none.fill(Qt::transparent);
  QPainter p(&none);
  shadow.render(p);
  EXPECT_TRUE(shadow.bakedImage().isNull());
}

TEST(SceneRules, BattleTextBuilders) {
  // Zero counts as a gain and keeps its plus sign; a negative energy amount brings its own minus.
  EXPECT_EQ(BattleTextLanguage::heal(0).text, "+0");
  const auto e0 = BattleTextLanguage::energy(0);
  EXPECT_EQ(e0.text, "+0");
  EXPECT_EQ(e0.icon, 1);
  EXPECT_EQ(e0.color, textcolors::energy);
  EXPECT_EQ(BattleTextLanguage::energy(-7).text, "-7");

  // The rows fit a scale of 0.13 + 0.2 × amount / maxHp, capped at 0.25, then multiplied by 1.45
  // for a crit. So 30 of 100 gives 0.19 and, as a crit, 0.2755; 90 of 100 is capped first and then
  // grows to 0.3625. A missing or zero maxHp leaves the base of 0.13. An explicit scale replaces
  // the share but still takes the crit factor: 0.11 becomes 0.1595.
  const struct {
    long long amount;
    bool crit;
    std::optional<double> maxHp;
    std::optional<double> scale;
    double expected;
  } damage[] = {{30, true, 100, {}, 0.2755}, {5, false, 0, {}, 0.13},
                {5, false, {}, {}, 0.13},    {60, false, 100, {}, 0.25},
                {90, true, 100, {}, 0.3625}, {5, true, {}, 0.11, 0.1595}};
  for (const auto& row : damage)
    EXPECT_NEAR(BattleTextLanguage::damage(row.amount, {}, row.crit, row.maxHp, row.scale).scale,
                row.expected, 1e-9)
        << row.amount;

  // A loss of health takes the damage colour, while the gain below stays white; the third argument
  // turns the number into a percentage.
  const auto hpDown = BattleTextLanguage::stat(StatKind::hp, -12);
  EXPECT_EQ(hpDown.text, "-12");
  EXPECT_EQ(hpDown.color, textcolors::damage);
  const auto pct = BattleTextLanguage::stat(StatKind::hp, 5, true);
  EXPECT_EQ(pct.text, "+5%");
  EXPECT_EQ(pct.icon, 0);
  EXPECT_EQ(pct.color, textcolors::white);

  // The builder upper-cases the word itself, so callers can pass it in any case.
  const auto word = BattleTextLanguage::word("lost turn", textcolors::grey, 0.1);
  EXPECT_EQ(word.text, "LOST TURN");
  EXPECT_TRUE(word.isWord);
  EXPECT_EQ(BattleTextLanguage::needEnergy(4).text, "NEED 4");
  // An absorbed amount is shown without a sign, unlike heals and energy.
  EXPECT_EQ(BattleTextLanguage::absorbed(25).text, "25");
  EXPECT_EQ(BattleTextLanguage::absorbed(25).icon, 3);

  // The constant rows: plain words without a coloured outline (no accent); MISS and NO AETHER in
  // the dull grey that the renderer turns into a luminance tint.
  const struct {
    BattleTextSpec row;
    const char* text;
    QColor color;
    double scale;
    std::optional<int> icon;
  } constants[] = {{BattleTextLanguage::miss(), "MISS", QColor(0xFF9E9E9E), 0.11, {}},
                   {BattleTextLanguage::noAether(), "NO AETHER", QColor(0xFF9E9E9E), 0.1, {}},
                   {BattleTextLanguage::blocked(), "BLOCKED", textcolors::white, 0.11, 3}};
  for (const auto& c : constants) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.row.text, c.text);
    EXPECT_EQ(c.row.color, c.color);
    EXPECT_DOUBLE_EQ(c.row.scale, c.scale);
    EXPECT_EQ(c.row.icon, c.icon);
    EXPECT_TRUE(c.row.isWord);
    EXPECT_FALSE(c.row.accent.has_value());
    EXPECT_FALSE(c.row.legendary);
  }
}

TEST(SceneRules, StatusRows) {
  Stats weak{.health = 100, .attack = 3, .defense = 0, .speed = 10};
  StatModEffect tenPercent({.id = "s", .name = "Rage", .attackModPercent = 0.1});
  auto rows = BattleTextLanguage::status(tenPercent, QColor(Qt::red), weak);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "+1");  // 0.3 points rounds to 0, shown as one point
  EXPECT_EQ(rows[0].icon, 2);
  // With no attack to take a percentage of, there are no points to show, so the row falls back to
  // the percentage itself.
  Stats none{.health = 100};
  rows = BattleTextLanguage::status(tenPercent, QColor(Qt::red), none);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "+10%");

  // An effect that changes no stat still gets one row, its own name as a word.
  StatModEffect nothing({.id = "n", .name = "Calm"});
  rows = BattleTextLanguage::status(nothing, std::nullopt, weak);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "CALM");
  EXPECT_TRUE(rows[0].isWord);

  // A shield without health has no number worth showing and falls back to its name; with 12 it
  // shows the points.
  ShieldEffect empty({.id = "sh", .name = "Ward", .shieldHealth = 0});
  EXPECT_EQ(BattleTextLanguage::status(empty, std::nullopt, weak)[0].text, "WARD");
  ShieldEffect ward({.id = "sh", .name = "Ward", .shieldHealth = 12});
  EXPECT_EQ(BattleTextLanguage::status(ward, std::nullopt, weak)[0].text, "+12");

  // No colour is passed here, so the row takes the glow of the fire palette, the element that the
  // name Burn maps to.
  DoTEffect burn({.id = "b", .name = "Burn", .damagePerTurn = 4});
  const auto dot = BattleTextLanguage::status(burn, std::nullopt, weak);
  EXPECT_EQ(dot[0].text, "-4");
  EXPECT_EQ(dot[0].icon, 7);
  EXPECT_EQ(dot[0].color, fx::abilityPalette("fire")->glow);
}

TEST(SceneRules, LegendaryCast) {
  // Outer spaces are trimmed and inner runs collapse to one space before the name is upper-cased.
  const auto rows =
      BattleTextLanguage::legendaryCast("  phoenix   rite ", *fx::abilityPalette("fire"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "PHOENIX RITE");
  EXPECT_TRUE(rows[0].legendary);
  EXPECT_EQ(rows[0].tag, QString("castName"));
  EXPECT_DOUBLE_EQ(rows[0].duration, 1.5);
  // The fire palette keeps the fixed ramp.
  ASSERT_TRUE(rows[0].fill);
  EXPECT_EQ(rows[0].fill->front(), QColor::fromRgba(0xFFB8341A));
  EXPECT_EQ(rows[0].fill->back(), QColor::fromRgba(0xFFFDF2AC));
  EXPECT_NE(BattleTextLanguage::legendaryFill(*fx::abilityPalette("aether")).front(),
            QColor::fromRgba(0xFFB8341A));
  // copyWith returns a changed copy with a new duration and headroom; the remaining fields, such
  // as the text, carry over.
  const auto longer = rows[0].copyWith(2.5, 12.0);
  EXPECT_DOUBLE_EQ(longer.duration, 2.5);
  EXPECT_DOUBLE_EQ(longer.headroom, 12.0);
  EXPECT_EQ(longer.text, rows[0].text);
}

TEST(SceneRules, ElementsOfStatusNames) {
  const struct {
    const char* name;
    const char* element;
  } table[] = {{"Burn", "fire"},          {"Ignited", "fire"},    {"Toxic Cloud", "poison"},
               {"Life Drain", "bleed"},   {"Static", "electric"}, {"Omen Mark", "aether"},
               {"Stone Skin", "physical"}};
  for (const auto& row : table)
    EXPECT_EQ(fx::ability::elementForStatusName(row.name), row.element) << row.name;
  // An unknown name gives the physical palette rather than null, so the result can be
  // dereferenced.
  EXPECT_EQ(fx::abilityPalette("nonsense")->name, "physical");
}

// Layers grow on the opponent of whoever cast the rite. The count is 1 at the cast, still 1 after
// the target's two entries on turn 3, and 2 on turn 4.
TEST(SceneRules, OvergrowthLayers) {
  OvergrowthTracker t;
  auto entry = [](std::string who, long long turn, std::string name, bool success = true) {
    BattleLog l;
    l.fighterId = std::move(who);
    l.turn = turn;
    l.actionName = std::move(name);
    l.success = success;
    return l;
  };
  const auto heartwood = BattleAction::getById("heartwood_rite");
  ASSERT_TRUE(heartwood);
  EXPECT_FALSE(t.onLog(entry("a", 1, heartwood->name, false), "a", "b"));  // a failed cast
  EXPECT_EQ(t.maxLayers(), 0);
  EXPECT_TRUE(t.onLog(entry("a", 2, heartwood->name), "a", "b"));
  EXPECT_EQ(t.layersOn("b"), 1);
  EXPECT_EQ(t.layersOn("a"), 0);
  t.onLog(entry("b", 3, "Scratch"), "a", "b");
  t.onLog(entry("b", 3, "Scratch"), "a", "b");  // same turn: one layer only
  EXPECT_EQ(t.layersOn("b"), 1);
  t.onLog(entry("b", 4, "Scratch"), "a", "b");
  EXPECT_EQ(t.layersOn("b"), 2);
  t.onLog(entry("a", 5, "Scratch"), "a", "b");  // the caster adds none
  EXPECT_EQ(t.maxLayers(), 2);
  // The return value reports the cast, not a change in layers: it is true here although the count
  // stays at 2.
  EXPECT_TRUE(t.onLog(entry("a", 6, heartwood->name), "a", "b"));  // a second cast keeps layers
  EXPECT_EQ(t.layersOn("b"), 2);
}

// The shares add up to the amount and the remainder goes to the first ones: 7 over 4 is 1 each
// with 3 left, hence 2, 2, 2, 1. Shares of 0 stay in the list, so its length matches the number of
// hits asked for.
TEST(SceneRules, ShareSplits) {
  EXPECT_EQ(splitShares(7, 4), (std::vector<int>{2, 2, 2, 1}));
  EXPECT_EQ(splitShares(1, 2), (std::vector<int>{1, 0}));
  EXPECT_EQ(splitShares(12, 4), (std::vector<int>{3, 3, 3, 3}));
}

TEST(SceneRules, CueTable) {
  // The table is static and shared by the whole process. A slot without a gain plays at 1.0, but a
  // slot without a file is malformed.
  AbilitySfx::loadFromText(
      R"({"a": {"cast": {"file": "x.mp3"}, "burst": {"file": "y.mp3", "gain": 0.5}},
                                 "b": {"cast": {"gain": 2}}, "c": {"cast": {"file": "z.mp3"}}})");
  ASSERT_TRUE(AbilitySfx::of("a"));
  EXPECT_DOUBLE_EQ(AbilitySfx::of("a")->gain("cast"), 1.0);
  EXPECT_DOUBLE_EQ(AbilitySfx::of("a")->gain("burst"), 0.5);
  EXPECT_EQ(AbilitySfx::of("a")->file("burst"), QString("y.mp3"));
  // What was read before the bad slot stays, so "a" is usable, while "c" is lost although it is
  // well formed.
  EXPECT_FALSE(AbilitySfx::of("b"));  // malformed: the load stops here
  EXPECT_FALSE(AbilitySfx::of("c"));
  // A cue file that would leave the sound folder is refused like a malformed slot.
  AbilitySfx::loadFromText(R"({"a": {"cast": {"file": "../../secret.mp3"}}})");
  // The "a" of the first text is gone too: a load that decodes starts from an empty table.
  EXPECT_FALSE(AbilitySfx::of("a"));
  AbilitySfx::loadFromText("not json");  // undecodable: the table stays
  EXPECT_EQ(AbilitySfx::size(), 0);
  AbilitySfx::clear();
}

TEST(SceneRules, CueTableLoadsThePackagedFileAndPrefersALooseCopy) {
  // The program loads the table once at start; the packaged file fills it.
  AbilitySfx::clear();
  AbilitySfx::load();
  EXPECT_GT(AbilitySfx::size(), 0);

  // A copy under the working directory replaces the packaged table.
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("assets/config"));
  QFile loose(dir.path() + "/assets/config/ability_sfx.json");
  ASSERT_TRUE(loose.open(QIODevice::WriteOnly));
  loose.write(R"({"only_cue": {"cast": {"file": "only.mp3", "gain": 0.4}}})");
  // Closing flushes the text to disk before load reads it.
  loose.close();
  const QString home = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  AbilitySfx::load();
  // The working directory belongs to the process, so it is restored before the checks; a failed
  // assertion then cannot leave later tests in a deleted folder.
  QDir::setCurrent(home);
  // A size of 1 shows that the loose copy replaces the packaged entries instead of merging with
  // them.
  EXPECT_EQ(AbilitySfx::size(), 1);
  ASSERT_TRUE(AbilitySfx::of("only_cue"));
  EXPECT_DOUBLE_EQ(AbilitySfx::of("only_cue")->gain("cast"), 0.4);
  AbilitySfx::clear();
}

TEST(SceneRules, ParticleFileFormat) {
  // Eight digits put the alpha first, so 80 becomes 128, which QColor takes last. Six digits are
  // opaque, and the hash is optional.
  EXPECT_EQ(parseParticleColor("#80FF0000"), QColor(255, 0, 0, 128));
  EXPECT_EQ(parseParticleColor("FF8800"), QColor(255, 136, 0));
  EXPECT_THROW(parseParticleColor("#GG0000"), std::invalid_argument);
  EXPECT_EQ(parseWeatherType(QString("SnOw")), WeatherType::snow);
  EXPECT_EQ(parseWeatherType(QString("rain")), WeatherType::rain);
  // Unlike a bad colour, an unknown or absent weather gives an empty optional and does not throw.
  EXPECT_FALSE(parseWeatherType(QString("fog")));
  EXPECT_FALSE(parseWeatherType(std::nullopt));

  // The alpha moves in fixed steps rather than along a ramp, which is why exact comparison works;
  // close to the end of life there is no alpha.
  const struct {
    double f;
    std::optional<double> alpha;
  } fades[] = {{0.0, 0.3}, {0.1, 0.7}, {0.5, 1.0}, {0.7, 0.7}, {0.8, 0.4}, {0.95, std::nullopt}};
  for (const auto& row : fades)
    EXPECT_EQ(BackgroundParticles::fadeAlpha(row.f), row.alpha) << row.f;

  BackgroundParticles bp("nowhere");
  EXPECT_THROW(bp.addConfig(nlohmann::ordered_json::parse(R"({"emitters": [{"x": 0.5}]})")),
               std::invalid_argument);
  // An empty emitter list is valid: the layer is taken over and prewarm has nothing to emit.
  bp.addConfig(nlohmann::ordered_json::parse(R"({"layer": "fg", "emitters": []})"));
  bp.prewarm();
  EXPECT_TRUE(bp.particles().empty());
  EXPECT_EQ(bp.layer, "fg");
}
