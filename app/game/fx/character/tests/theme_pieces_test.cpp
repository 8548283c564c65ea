/*
 * Checks how a theme kit is chosen from ability, element and palette, how many pieces the effects
 * throw and where they land, and how a piece fades. Tests that spawn pieces do so into their own
 * BattleGame, call settle() to mount them and then look at its ThemeMote children. Kits are
 * compared by address, so the functions that return them must give the same object each time.
 */
#include <gtest/gtest.h>

#include "battle_game.h"
#include "engine/visual_random.h"
#include "fx/character/character_fx.h"
#include "fx/character/theme_pieces.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

// Keeps an absent value apart from an empty string in the tables below.
std::optional<QString> opt(const char* s) {
  return s ? std::optional<QString>(QString::fromLatin1(s)) : std::nullopt;
}

// Mounts what was added (children join on the next frame).
void settle(BattleGame& game) {
  // The step of 0 mounts the children without letting time pass, so no piece moves or expires
  // before it is checked.
  game.resize(QSizeF(1280, 720));
  game.tick(0);
}

// Looks at direct children only, and counts types derived from T as well.
template <class T>
int countOf(const Component& parent) {
  int n = 0;
  for (const auto& c : parent.children()) n += dynamic_cast<const T*>(c.get()) != nullptr;
  return n;
}

}  // namespace

// The ability decides first: "fireball" gives no kit even with a physical element, and
// "earth_shatter" gives stone although its element is tech. Without an ability, a shadow palette
// overrides physical, while an aether palette leaves electric as it is.
TEST(ThemePieces, KitChoiceByAbilityElementAndPalette) {
  const auto physical = &hitSparkPiecesFor("physical");
  const struct {
    const char* ability;
    const char* element;
    const char* palette;
    const ThemePieces* kit;
  } rows[] = {
      {"fireball", "physical", nullptr, nullptr},  // fire abilities bring their own hits
      {"scorpion_sting", nullptr, nullptr, nullptr},
      {"stone_skin", nullptr, nullptr, &stonePieces()},
      {"earth_shatter", "tech", nullptr, &stonePieces()},
      {"bat_screech", nullptr, nullptr, &shadowPieces()},
      {"owl_talon", nullptr, nullptr, &aetherTalonPieces()},
      {nullptr, "physical", "shadow", &shadowPieces()},
      {nullptr, "poison", nullptr, nullptr},
      {nullptr, "fire", nullptr, nullptr},
      {nullptr, nullptr, nullptr, nullptr},
      {nullptr, "nature", nullptr, &naturePieces()},
      {nullptr, "aether", nullptr, &aetherPieces()},
      {nullptr, "shadow", nullptr, &shadowPieces()},
      {nullptr, "tech", nullptr, &techPieces()},
      {nullptr, "physical", nullptr, physical},
      {nullptr, "electric", "aether", &hitSparkPiecesFor("electric")},
  };
  for (const auto& r : rows) {
    ThemeQuery q{opt(r.ability), opt(r.element),
                 r.palette ? fx::abilityPalette(r.palette) : fx::PaletteRef()};
    EXPECT_EQ(themePiecesFor(q), r.kit)
        << (r.ability ? r.ability : "-") << " " << (r.element ? r.element : "-");
  }
  EXPECT_FALSE(physical->tint);
  // A second call must return the same kit and not a fresh copy.
  EXPECT_EQ(&hitSparkPiecesFor("electric"), &hitSparkPiecesFor("electric"));
  EXPECT_TRUE(hitSparkPiecesFor("electric").tint);
}

TEST(ThemePieces, BurstThrowsCountPiecesAroundThePoint) {
  BattleGame game;
  const ThemePieces& kit = hitSparkPiecesFor("physical");
  EXPECT_EQ(kit.burst(game, {0, 0}, 0, 256), 0);
  EXPECT_EQ(shadowPieces().burst(game, {0, 0}, 0, 256), 0);  // also with a custom spawner
  EXPECT_EQ(countOf<ThemeMote>(game), 0);
  ThemeBurst v;
  v.hostPriority = 10;
  // In a box of 100 the pieces may lie up to 25 to the side and 15 up or down from the point.
  EXPECT_EQ(kit.burst(game, {100, 200}, 40, 100, v), 40);
  settle(game);
  int front = 0;
  for (const auto& c : game.children()) {
    // Also shows that the burst adds nothing but motes to the game.
    const auto* m = dynamic_cast<const ThemeMote*>(c.get());
    ASSERT_TRUE(m);
    EXPECT_LE(std::abs(m->x() - 100), 25 + 1e-9);  // spreadX 0.25 of the box
    EXPECT_LE(std::abs(m->y() - 200), 15 + 1e-9);
    // From a host priority of 10 a piece goes either in front at 13 or behind at 8; the checks
    // after the loop want some of each among the 40.
    EXPECT_TRUE(m->priority() == 13 || m->priority() == 8);
    front += m->priority() == 13;
  }
  EXPECT_GT(front, 0);
  EXPECT_LT(front, 40);
}

TEST(ThemePieces, MoteAlphaFadesInThenOutOverItsLastTwoFifths) {
  // With a life of 1 s, 0.04 s is halfway through the 0.08 s fade-in, and 0.8 s is halfway through
  // the fade-out from 0.6 to 1. Times past the end stay at 0.
  const std::pair<double, double> rows[] = {{0, 0},   {0.04, 0.5}, {0.08, 1}, {0.5, 1},
                                            {0.6, 1}, {0.8, 0.5},  {1.0, 0},  {1.5, 0}};
  for (const auto& [t, alpha] : rows) EXPECT_NEAR(themeMoteAlpha(t, 1.0), alpha, 1e-9) << t;
}

TEST(ThemePieces, StonePiecesAreAlwaysClods) {
  VisualRandom random(3);
  // The piece is drawn at random, so many draws are needed to show that the row stays 1 and the
  // column within 0 to 5.
  for (int i = 0; i < 50; ++i) {
    const auto p = stonePieces().piece(random);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->row, 1);
    EXPECT_GE(p->column, 0);
    EXPECT_LE(p->column, 5);
  }
  // The shadow kit has no sheet cells to pick from, so it gives neither a piece nor a sprite.
  EXPECT_FALSE(shadowPieces().piece(random));
  EXPECT_EQ(shadowPieces().sprite({0, 0}, 64), nullptr);
}

TEST(ThemePieces, HitCountsScaleWithTheDamage) {
  const struct {
    const char* element;
    int damage;
    int pieces;
  } rows[] = {{"physical", 0, 10}, {"physical", 40, 12}, {"electric", 500, 16}, {"bleed", 100, 0}};
  for (const auto& r : rows) {
    // A new game for each row, so that counts do not add up.
    BattleGame game;
    spawnDamageImpact(game, {400, 600}, false, 250, QString::fromLatin1(r.element), r.damage);
    settle(game);
    EXPECT_EQ(countOf<ThemeMote>(game), r.pieces) << r.element << " " << r.damage;
  }
}

TEST(CommonEffects, BlockImpactThrowsItsPiecesToTheBlockersFront) {
  for (const bool flip : {false, true}) {
    BattleGame game;
    spawnBlockImpact(game, {400, 600}, 200, flip, QStringLiteral("tech"));
    settle(game);
    ASSERT_EQ(countOf<ThemeMote>(game), 6);
    for (const auto& c : game.children())
      if (const auto* m = dynamic_cast<const ThemeMote*>(c.get())) {
        // The pieces centre 0.3 of the box from the blocker: 400 + 60 = 460, or 400 - 60 = 340
        // when flipped, each within 16.
        EXPECT_NEAR(m->x(), flip ? 340 : 460, 0.08 * 200 + 1e-9);
      }
  }
}

// A type leads to an element or to an image strip, here never to both, and "wind" to neither.
TEST(CommonEffects, ElementalVfxTypesPickTheirBurst) {
  const struct {
    const char* type;
    const char* element;
    const char* strip;
  } rows[] = {{"explosion", "fire", ""},       {"impact", "physical", ""},
              {"bleed", "bleed", ""},          {"nature", "", "impact_nature"},
              {"shadow", "", "impact_aether"}, {"wind", "", ""}};
  for (const auto& r : rows) {
    EXPECT_EQ(elementalVfxElement(r.type), QString::fromLatin1(r.element)) << r.type;
    EXPECT_EQ(elementalVfxStrip(r.type), QString::fromLatin1(r.strip)) << r.type;
  }
}
