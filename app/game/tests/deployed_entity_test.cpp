#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>

#include <deque>

#include "components/deployed_entity_component.h"
#include "components/effect_manager.h"
#include "components/ellipse_shadow.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "components/standard_ability.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "fx/fx_sheet_registry.h"
#include "fx/impacts/status_zones.h"
#include "scene_test_support.h"

namespace grivvet::game {
namespace {
using namespace testing;
using K = DeployedMovementType;

// A scene whose own log waits behind the intro: entities are spawned by hand.
struct EntityScene {
  std::shared_ptr<Fighter> left = fighterOf(Species::raccoon, "left");
  std::shared_ptr<Fighter> right = fighterOf(Species::fox, "right");
  std::unique_ptr<SceneRig> rig;
  BattleLog log;
  EntityScene() {
    const BattleResult r = onePunchBattle();
    rig = std::make_unique<SceneRig>(left, right, r, 7, /*skipIntro=*/false);
    log.fighterId = "left";
    log.actionType = ActionType::deploy;
  }
  BattleGame& g() { return *rig->game; }
  DeployedEntityComponent* spawn(const char* id, bool byLeft = true,
                                 BattleGame::DeployOverrides o = {}) {
    const ActionPtr a = BattleAction::getById(id);
    log.actionName = a->name;
    FighterComponent* owner = byLeft ? g().p1View() : g().p2View();
    FighterComponent* target = byLeft ? g().p2View() : g().p1View();
    g().spawnDeployedEntity(log, owner, target, a, o);
    return g().deployedEntities.back();
  }
  int audioCalls(const QString& kind) const {
    int n = 0;
    for (const auto& c : rig->audio.calls) n += c.kind == kind;
    return n;
  }
};

TEST(DeployedEntities, KindFromIdNameAndVisual) {
  struct Case {
    const char* id;
    DeployedMovementType kind;
  };
  for (const Case& c : {Case{"type_a_drone", K::flying}, Case{"missile_bit", K::flying},
                        Case{"molotov", K::sentry}, Case{"owl_omen", K::sentry},
                        Case{"raccoon_sentry", K::sentry}, Case{"proximity_mine", K::melee}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(BattleGame::deployedKindFor(*BattleAction::getById(c.id)), c.kind);
  }
  // "bite" in a name is not a bit.
  for (const ActionPtr& a : BattleAction::allActionsList())
    if (QString::fromStdString(a->name).toLower().contains("bite") &&
        !QString::fromStdString(a->id).contains("wasp")) {
      SCOPED_TRACE(a->id);
      EXPECT_NE(BattleGame::deployedKindFor(*a), K::flying);
    }
}

TEST(DeployedEntities, DepthStaggerAlternatesOutward) {
  EXPECT_EQ(BattleGame::floorDepthStagger(0), 6);
  EXPECT_EQ(BattleGame::floorDepthStagger(1), -6);
  EXPECT_EQ(BattleGame::floorDepthStagger(2), 12);
  EXPECT_EQ(BattleGame::floorDepthStagger(3), -12);
  EXPECT_EQ(BattleGame::floorDepthStagger(4), 18);
}

TEST(DeployedEntities, FlyersLineUpInFrontInThreeHeightsAndStartTheDroneOnce) {
  EntityScene s;
  const QPointF home = s.g().p1View()->position();
  std::vector<DeployedEntityComponent*> flyers;
  for (int i = 0; i < 5; ++i) flyers.push_back(s.spawn("type_a_drone"));
  for (int g = 0; g < 5; ++g) {
    SCOPED_TRACE(g);
    EXPECT_DOUBLE_EQ(flyers[g]->x(), home.x() + 100 + 50 * g);
    EXPECT_DOUBLE_EQ(flyers[g]->y(), home.y() - (g % 3) * 50);
    EXPECT_EQ(flyers[g]->priority(), 8);
  }
  EXPECT_EQ(s.g().flyingEntityCount(), 5);
  EXPECT_EQ(s.audioCalls("playDrone"), 1);
  // The right fighter's flyers count on their own side and face the other way.
  auto* theirs = s.spawn("type_a_drone", false);
  EXPECT_DOUBLE_EQ(theirs->x(), s.g().p2View()->x() - 100);
}

TEST(DeployedEntities, ASentryTickFiresOneLaserBoltPerShareAtTheActor) {
  // 9 damage in 4 bolts (clamped from 9): each arrival shows its own share (3, 2, 2, 2), never
  // the whole.
  EntityScene s;
  s.rig->seconds(1.0);
  auto* sentry = s.spawn("raccoon_sentry");
  s.rig->seconds(1.0);
  FighterComponent* actor = s.g().p2View();
  auto damageRows = [&] {
    QStringList out;
    for (const auto& r : s.g().textStackFor(actor).rows())
      if (r.component && r.component->text().startsWith('-')) out << r.component->text();
    return out;
  };
  const QStringList before = damageRows();
  ASSERT_TRUE(playSentryTick(s.g(), sentry, actor, 9));
  s.rig->frame();
  EXPECT_EQ(damageRows(), before) << "nothing lands before the bolts arrive";
  s.rig->seconds(1.2);
  QStringList rows = damageRows();
  for (const QString& r : before) rows.removeOne(r);
  EXPECT_EQ(rows.count("-3"), 1) << rows.join(' ').toStdString();
  EXPECT_EQ(rows.count("-2"), 3) << rows.join(' ').toStdString();
  EXPECT_EQ(rows.count("-9"), 0);
}

TEST(DeployedEntities, MeleeAndSentryPlacesAndDepth) {
  EntityScene s;
  const QPointF home = s.g().p1View()->position();
  auto* sentry = s.spawn("raccoon_sentry");
  auto* sentry2 = s.spawn("raccoon_sentry");
  EXPECT_DOUBLE_EQ(sentry->x(), home.x() - 80);
  EXPECT_DOUBLE_EQ(sentry->y(), home.y() + 6);
  EXPECT_EQ(sentry->priority(), 1);  // below the feet line: in front
  EXPECT_DOUBLE_EQ(sentry2->x(), home.x() - 130);
  EXPECT_DOUBLE_EQ(sentry2->y(), home.y() - 6);
  EXPECT_EQ(sentry2->priority(), -1);  // above it: behind
}

TEST(DeployedEntities, TargetSideEntitiesReplaceTheirOwnersEarlierOne) {
  EntityScene s;
  auto* target = s.g().p2View();
  s.spawn("proximity_mine");
  auto* theirs = s.spawn("proximity_mine", false);
  auto* second = s.spawn("proximity_mine");
  s.rig->frame();
  int mine = 0;
  for (auto* e : s.g().deployedEntities) mine += e->ability()->id == "proximity_mine";
  EXPECT_EQ(mine, 2);
  EXPECT_TRUE(Component::Ref<DeployedEntityComponent>(theirs).get());
  EXPECT_EQ(QPointF(second->position()), QPointF(target->position()));
  auto* magnet = s.spawn("magnet");
  EXPECT_DOUBLE_EQ(magnet->x(), target->x() + 0.55 * target->width());
}

TEST(DeployedEntities, SpawnAppliesTheEntryAndLogsTurns) {
  EntityScene s;
  auto* e = s.spawn("raccoon_sentry");
  EXPECT_EQ(e->turnsLeft, BattleGame::deployedTurnsFor(*BattleAction::getById("raccoon_sentry")));
  // Spawns are the only application of a deploy entry: the HUD follows the log right away.
  EXPECT_GE(e->turnsLeft, 1);
}

TEST(DeployedEntityComponent, RightHandEntityFacesLeftThroughEveryPop) {
  EntityScene s;
  auto* e = s.spawn("raccoon_sentry", false);
  s.rig->seconds(2.0);
  ASSERT_TRUE(e->visual());
  EXPECT_LT(e->visual()->scale().x(), 0);
  e->playAttackAnimation();
  for (int i = 0; i < 8; ++i) {
    s.rig->frame(0.04);
    EXPECT_LT(e->visual()->scale().x(), 0);
  }
  EXPECT_EQ(e->attacks, 1);
}

TEST(DeployedEntityComponent, SizeOverrideWinsOverArtAndShadowFollowsTheVisual) {
  // An id of its own: the strip cache is process-wide and never retries an id.
  auto zone = std::make_shared<BattleAction>(*BattleAction::getById("spore_cloud"));
  zone->id = "test_zone_marker_art";
  QImage strip(256, 64, QImage::Format_ARGB32);
  strip.fill(Qt::darkGreen);
  ImageCache::shared().put(QStringLiteral("entities/test_zone_marker_art.png"), strip);
  EntityScene s;
  s.g().spawnDeployedEntity(s.log, s.g().p1View(), s.g().p2View(), zone, {.size = QSizeF(1, 1)});
  auto* marker = s.g().deployedEntities.back();
  s.rig->seconds(0.2);
  EXPECT_TRUE(marker->hasArt);
  EXPECT_EQ(marker->size(), QSizeF(1, 1));

  auto* sentry = s.spawn("raccoon_sentry");
  s.rig->seconds(2.0);
  ASSERT_TRUE(sentry->shadow());
  EXPECT_NEAR(sentry->shadow()->scale().x(), std::abs(sentry->visual()->scale().x()), 0.002);
}

TEST(DeployedEntityComponent, MineLiesOnTheFloorAndOnlyPulses) {
  EntityScene s;
  auto* mine = s.spawn("proximity_mine");
  s.rig->seconds(0.5);
  EXPECT_FALSE(mine->shadow());
  const QPointF before = mine->position();
  mine->playMeleeStrike({100, 100});
  s.rig->seconds(0.7);
  EXPECT_EQ(QPointF(mine->position()), before);
  EXPECT_EQ(mine->attacks, 1);
}

// After a win the loser's entities leave with it as the chest drops; the winner's stay.
TEST(DeployedEntities, TheLosersEntitiesLeaveWhenTheChestReplacesIt) {
  EntityScene s;
  Component::Ref<DeployedEntityComponent> mine = s.spawn("raccoon_sentry", true);
  Component::Ref<DeployedEntityComponent> theirs = s.spawn("raccoon_sentry", false);
  s.rig->seconds(1.0);
  ASSERT_TRUE(mine.get() && theirs.get());
  s.g().swapEnemyWithChest();  // the left side won this scene's battle
  s.rig->seconds(1.0);
  EXPECT_TRUE(mine.get());
  EXPECT_FALSE(theirs.get());
}

// The opaque rows of a strip's first frame, as fractions of the frame height [top, bottom).
std::pair<double, double> opaqueRowsOf(const QImage& strip) {
  const QImage image = strip.convertToFormat(QImage::Format_ARGB32);
  const int side = std::min(image.width(), image.height());
  int top = side, bottom = -1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      if (qAlpha(image.pixel(x, y)) != 0) {
        top = std::min(top, y);
        bottom = y;
        break;
      }
  return {double(top) / side, double(bottom + 1) / side};
}

TEST(DeployedEntityComponent, ArtStandsAgainstTheFloorPointByKind) {
  // Which edge of the drawn art is held against the floor point (the feet of the fighter the
  // entity stands at), and where, in entity widths below it (negative: above).
  enum class Edge { bottom, centre };
  struct Case {
    const char* id;
    Edge edge;
    double lo, hi;
  };
  const Case cases[] = {
      // Standing entities keep their feet on the floor.
      {"raccoon_sentry", Edge::bottom, -0.06, 0.06},
      {"repair_unit", Edge::bottom, -0.06, 0.06},
      // The lodestone hovers a little over its shadow.
      {"magnet", Edge::bottom, -0.3, 0.0},
      // Mines and sigils lie across the floor line, the target standing in their middle.
      {"proximity_mine", Edge::centre, -0.1, 0.1},
      {"modular_mine", Edge::centre, -0.1, 0.1},
      {"sigil_mine", Edge::centre, -0.1, 0.1},
      {"owl_omen", Edge::centre, -0.1, 0.1},
      {"vacuum_wave", Edge::centre, -0.1, 0.1},
      // The trap's bed lies across the target's feet and its vines rise above them.
      {"vine_trap", Edge::bottom, 0.0, 0.1},
      // Flyers hover clear of the floor.
      {"type_a_drone", Edge::bottom, -10, -0.5},
      {"missile_bit", Edge::bottom, -10, -0.5},
  };
  for (const bool byLeft : {true, false}) {
    EntityScene s;
    std::vector<DeployedEntityComponent*> spawned;
    for (const Case& c : cases) spawned.push_back(s.spawn(c.id, byLeft));
    s.rig->seconds(2.0, 0.05);  // loaded, popped in, revealed
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      DeployedEntityComponent* e = spawned[i];
      SCOPED_TRACE(std::string(c.id) + (byLeft ? " by the left" : " by the right"));
      ASSERT_TRUE(e->hasArt);
      ASSERT_TRUE(e->visual());
      const QImage strip = ImageCache::shared().get(QStringLiteral("entities/%1.png").arg(c.id));
      ASSERT_FALSE(strip.isNull());
      const auto [top, bottom] = opaqueRowsOf(strip);
      const PositionComponent* v = e->visual();
      const double artTop = v->toAbsolute({v->width() / 2, top * v->height()}).y();
      const double artBottom = v->toAbsolute({v->width() / 2, bottom * v->height()}).y();
      const bool atTarget =
          std::string_view(c.id) == "vine_trap" || DeployedEntityComponent::isTargetZone(c.id);
      FighterComponent* at = (byLeft == atTarget) ? s.g().p2View() : s.g().p1View();
      const double floorY = at->floorPoint().y();
      const double edgeY = c.edge == Edge::bottom ? artBottom : (artTop + artBottom) / 2;
      const double below = (edgeY - floorY) / e->width();
      EXPECT_GE(below, c.lo);
      EXPECT_LE(below, c.hi);
      // Mirrored or not, the art stays centred over its own point (flyers drift).
      if (e->movementType() != K::flying) {
        EXPECT_NEAR(v->absoluteCenter().x(), e->x(), 1.0);
      }
    }
  }
}

TEST(DeployedEntityComponent, RemovesOnceWithOneSound) {
  EntityScene s;
  auto* e = s.spawn("raccoon_sentry");
  s.rig->seconds(1.0);
  const int sounds = int(s.rig->audio.played().size());
  Component::Ref<DeployedEntityComponent> ref = e;
  e->_removeSelf();
  e->_removeSelf();
  EXPECT_EQ(int(s.rig->audio.played().size()), sounds + 1);
  s.rig->seconds(0.35);
  EXPECT_FALSE(ref.get());
  // Asked to leave before it has loaded: no shrink to run, gone after 0.3 s all the same.
  auto early =
      std::make_unique<DeployedEntityComponent>(BattleAction::getById("magnet"), true, K::melee, 2);
  Component::Ref<DeployedEntityComponent> earlyRef = s.g().addDeployedEntity(std::move(early));
  earlyRef->_removeSelf();
  s.rig->seconds(0.35);
  EXPECT_FALSE(earlyRef.get());
}

// The sentry arrives with tech squares circling it and its owner; it stays hidden until loaded.
TEST(DeployedEntityComponent, ASentryArrivesWithSquaresRoundItAndItsOwner) {
  EntityScene s;
  auto* e = s.spawn("raccoon_sentry");
  s.rig->seconds(0.5);
  std::vector<PositionComponent*> hosts;
  for (auto* spiral : s.g().childrenOfType<SpiralSquares>()) {
    hosts.push_back(spiral->fighter());
    const auto squares = spiral->squares();
    ASSERT_EQ(squares.size(), 4u);
    for (auto* sq : squares) {
      const int base = spiral->fighter()->priority() + 2;
      EXPECT_TRUE(sq->priority() == base || sq->priority() == base - 8);
      EXPECT_FALSE(sq->children().empty()) << "a tech piece, not a plain square";
    }
  }
  EXPECT_EQ(hosts, (std::vector<PositionComponent*>{e, s.g().p1View()}));
}

// A zone's bed sound fades over 0.3 s when the entity leaves, rather than stopping at once.
TEST(DeployedEntityComponent, TheZoneBedFadesWhenTheEntityLeaves) {
  EntityScene s;
  auto loop = std::make_shared<RecordingBattleAudio::Loop>();
  s.g().onAbilitySlotLoop = [loop](const QString&, const QString&) { return loop; };
  auto* e = s.spawn("spore_cloud");
  s.rig->seconds(0.5);
  ASSERT_EQ(e->sustainLoop, loop);
  e->_removeSelf();
  s.rig->seconds(0.15);
  EXPECT_FALSE(loop->stopped);
  ASSERT_FALSE(loop->levels.empty());
  EXPECT_LT(loop->levels.back(), 1);
  EXPECT_GT(loop->levels.back(), 0);
  s.rig->seconds(0.2);
  EXPECT_TRUE(loop->stopped);
}

}  // namespace
}  // namespace grivvet::game

namespace grivvet::game {
namespace {
using namespace testing;

TEST(DeployCasts, ZoneTablesAndLodgeTimes) {
  auto ids = StandardAbility::kPoisonZoneIds();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"frog_toxic", "miasma", "spore_cloud"}));
  EXPECT_DOUBLE_EQ(StandardAbility::lodgeSecondsFor(*BattleAction::getById("owl_omen")), 6.0);
  EXPECT_DOUBLE_EQ(StandardAbility::lodgeSecondsFor(*BattleAction::getById("modular_mine")), 3.5);
}

// A deploy entry played by hand: cast hold skipped, the handler started at t = 0.
struct DeployScene : EntityScene {
  Component::Ref<StandardAbility> ability;
  std::vector<QCoro::Task<>> running;
  std::deque<BattleLog> casts;
  void play(const char* id, long long damage = 0) {
    const ActionPtr a = BattleAction::getById(id);
    BattleLog& cast = casts.emplace_back();
    cast.fighterId = "left";
    cast.actionType = a->type;
    cast.actionName = a->name;
    cast.damageDealt = damage;
    cast.turn = 1;
    cast.actionIndex = 0;  // a cast, not a summon's end
    ability = g().add(std::make_unique<StandardAbility>(g(), cast, g().p1View(), g().p2View()));
    rig->frame();
    ability->resolveAction();
    running.push_back(ability->onCastHoldDone());
    ASSERT_EQ(ability->route(), fx::ability::AbilityRoute::deployZone);
  }
  int entitiesOf(const char* id) {
    int n = 0;
    for (auto* e : g().deployedEntities) n += e->ability()->id == id;
    return n;
  }
};

TEST(DeployCasts, AThrownZoneSpawnsAMarkerAtThePourAndReplacesTheCastersEarlierOne) {
  DeployScene s;
  s.play("molotov");
  s.rig->seconds(1.6);
  EXPECT_EQ(s.entitiesOf("molotov"), 0);
  EXPECT_FALSE(*s.ability->appliedFlag());
  s.rig->seconds(0.3);  // the pour at 1.77 s
  ASSERT_EQ(s.entitiesOf("molotov"), 1);
  auto* first = s.g().deployedEntities.back();
  EXPECT_EQ(first->size(), QSizeF(1, 1));
  EXPECT_TRUE(*s.ability->appliedFlag());
  // The zone's pool bubbles with the entity's pulses.
  s.rig->frame();
  first->playAttackAnimation();
  Component::Ref<DeployedEntityComponent> firstRef = first;
  s.play("molotov");
  s.rig->seconds(2.0);
  EXPECT_FALSE(firstRef.get());
  EXPECT_EQ(s.entitiesOf("molotov"), 1);
}

TEST(DeployCasts, ThePourLandsTheEntryOnceAndNotAgainAfterTheTimeOutLandedIt) {
  for (const bool timedOut : {false, true}) {
    SCOPED_TRACE(timedOut);
    DeployScene s;
    s.play("molotov", 9);
    const long long hp = s.g().p2HpNotifier.value();
    // The 12 s time-out lands the entry itself when the pour is late.
    if (timedOut) *s.ability->appliedFlag() = true;
    s.rig->seconds(2.0);  // past the pour at 1.77 s
    ASSERT_EQ(s.entitiesOf("molotov"), 1);
    EXPECT_EQ(s.g().p2HpNotifier.value(), timedOut ? hp : hp - 9);
  }
}

TEST(DeployCasts, LodgedZoneSitsAtTheTargetForItsLodgeTime) {
  DeployScene s;
  s.play("modular_mine");
  s.rig->frame();
  ASSERT_EQ(s.entitiesOf("modular_mine"), 1);
  auto* mine = s.g().deployedEntities.back();
  EXPECT_EQ(QPointF(mine->position()), QPointF(s.g().p2View()->position()));
  EXPECT_EQ(mine->overrideMaxSeconds(), std::optional<double>(3.5));
}

}  // namespace
}  // namespace grivvet::game

namespace grivvet::game {
namespace {
using namespace testing;

// Entries that deployed entities own, each played by hand from the end of its cast hold.
struct TriggerScene : EntityScene {
  std::deque<BattleLog> entries;
  std::vector<QCoro::Task<>> running;
  QStringList cues;  // "<ability id>.<slot>"
  TriggerScene() {
    // The sentry shoots only while the projectile sheet has its cell.
    if (!fx::fxSheet(QStringLiteral("projectile_sheet"))) {
      QImage image(256, 256, QImage::Format_ARGB32);
      image.fill(Qt::yellow);
      fx::registerFxSheet(QStringLiteral("projectile_sheet"),
                          std::make_shared<SpriteSheet>(image, 64));
    }
    g().onAbilitySlotSfx = [this](const QString& id, const QString& slot, const QString&, double) {
      cues << id + '.' + slot;
    };
  }
  struct Played {
    std::shared_ptr<bool> applied;
    DeployedEntityComponent* entity = nullptr;  // the entity that acts; null: another route
  };
  Played play(const char* id, std::int64_t turn, bool dodge = false) {
    const ActionPtr a = BattleAction::getById(id);
    BattleLog& e = entries.emplace_back();
    e.fighterId = "left";
    e.actionType = ActionType::attack;
    e.actionName = a->name;
    e.turn = turn;
    e.isDodge = dodge;
    auto* ability = g().add(std::make_unique<StandardAbility>(g(), e, g().p1View(), g().p2View()));
    rig->frame();
    ability->resolveAction();
    Played p{ability->appliedFlag(), ability->_triggeredDeployedEntity(ability->action().get())};
    running.push_back(ability->onCastHoldDone());
    if (p.entity) {
      EXPECT_EQ(ability->route(), fx::ability::AbilityRoute::entityTrigger);
    }
    return p;
  }
  bool cued(const QString& cue) const { return cues.contains(cue); }
};

TEST(EntityTriggers, EachKindLandsTheEntryAtItsMoment) {
  struct Case {
    const char* id;
    double notBefore;  // seconds after the trigger; 0: applied at once
    const char* cue;
  };
  // A floor lunge pulses and a plain entity ticks, both at once; a drone's missile lands on
  // arrival (0.35 s), the sentry's aimed shot at its contact (0.34 s) and a wasp on arrival.
  for (const Case& c : {Case{"proximity_mine", 0, nullptr}, Case{"sigil_mine", 0, "tick"},
                        Case{"type_a_drone", 0.3, "hit"}, Case{"raccoon_sentry", 0.3, "hit"},
                        Case{"missile_bit", 0.3, "hit"}}) {
    SCOPED_TRACE(c.id);
    TriggerScene s;
    s.spawn(c.id);
    s.rig->seconds(1.5);
    const QPointF home = s.g().deployedEntities.back()->position();
    const auto played = s.play(c.id, 2);
    ASSERT_TRUE(played.entity);
    EXPECT_EQ(*played.applied, c.notBefore == 0);
    s.rig->seconds(c.notBefore);
    EXPECT_EQ(*played.applied, c.notBefore == 0);
    s.rig->seconds(0.4);
    EXPECT_TRUE(*played.applied);
    if (c.cue) {
      EXPECT_TRUE(s.cued(QString(c.id) + '.' + c.cue));
    }
    // A mine lies on the floor: it pulses where it is.
    if (std::string_view(c.id) == "proximity_mine") {
      EXPECT_EQ(QPointF(played.entity->position()), home);
    }
  }
}

TEST(EntityTriggers, EachEntityActsOncePerTurnOldestFirst) {
  TriggerScene s;
  auto* older = s.spawn("raccoon_sentry");
  auto* newer = s.spawn("raccoon_sentry");
  s.spawn("raccoon_sentry", /*byLeft=*/false);  // the other side's never acts for the left
  s.rig->seconds(1.0);
  EXPECT_EQ(s.play("raccoon_sentry", 3).entity, older);
  EXPECT_EQ(s.play("raccoon_sentry", 3).entity, newer);
  const auto third = s.play("raccoon_sentry", 3);
  EXPECT_FALSE(third.entity);
  s.rig->seconds(0.6);
  EXPECT_TRUE(*third.applied);  // played by another route, applied all the same
  // A new turn empties the list; a removed entity's successor counts as new, even at a reused
  // address.
  EXPECT_EQ(s.play("raccoon_sentry", 4).entity, older);
  older->removeFromParent();
  s.rig->frame();
  auto* successor = s.spawn("raccoon_sentry");
  s.rig->seconds(1.0);
  EXPECT_EQ(s.play("raccoon_sentry", 4).entity, newer);
  EXPECT_EQ(s.play("raccoon_sentry", 4).entity, successor);
}

TEST(EntityTriggers, AShotRemovedBeforeItsHitLandsTheEntryThenWithoutAHit) {
  TriggerScene s;
  s.spawn("type_a_drone");
  s.rig->seconds(1.5);
  std::vector<Component*> before;
  for (const auto& c : s.g().children()) before.push_back(c.get());
  const auto played = s.play("type_a_drone", 2);
  s.rig->frame();
  PositionComponent* missile = nullptr;
  for (const auto& c : s.g().children())
    if (std::find(before.begin(), before.end(), c.get()) == before.end())
      if (auto* p = dynamic_cast<PositionComponent*>(c.get()); p && p->priority() == 100)
        missile = p;
  ASSERT_TRUE(missile);
  EXPECT_FALSE(*played.applied);
  missile->removeFromParent();
  s.rig->frame();
  EXPECT_TRUE(*played.applied);
  s.rig->seconds(0.5);
  EXPECT_FALSE(s.cued("type_a_drone.hit"));
}

}  // namespace
}  // namespace grivvet::game
