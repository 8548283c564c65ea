// Frame cost of the loadout views at 1280x720 on the offscreen host with a fixed 1/60 s step
// (build + layout + paint per frame, median and p99): an ability dragged over the 200-cell
// inventory with the combine veil on, a loop strip of 8 animated combo frames, the won victory
// overlay over the scene with its confetti and three flying cards, and the fusion ceremony.
//   grivvet_loadout_bench [--shots DIR] [benchmark flags]
// --shots writes frames of each view to PNG files for looking at.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "battle_game.h"
#include "core/state/game_controller.h"
#include "core/state/providers.h"
#include "core/utils/large_blocks.h"
#include "core/utils/logging.h"
#include "grivvet/ui/game_widget.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/combine_confirm_dialog.h"
#include "kit/widgets/combine_tutorial_dialog.h"
#include "kit/widgets/fight_loop_panel.h"
#include "scene_test_support.h"
#include "simulation/combined_battle_action.h"
#include "simulation/fighter_archetype.h"
#include "support/app_bench_rig.h"
#include "ui/screens/routes.h"
#include "ui/views/battle/victory_overlay.h"
#include "ui/views/cards/detail_cards.h"

namespace {

using namespace grivvet;
using namespace grivvet::app;
using Rig = bench::AppBenchRig;

void report(benchmark::State& state, std::vector<double> frames) {
  std::sort(frames.begin(), frames.end());
  double total = 0;
  for (double f : frames) total += f;
  state.SetIterationTime(total / 1000.0);
  state.counters["frames"] = double(frames.size());
  state.counters["median_ms"] = frames[frames.size() / 2];
  state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
  state.counters["max_ms"] = frames.back();
}

// Abilities of one rarity, so every pair may combine.
std::vector<ActionPtr> abilitiesOf(ItemRarity rarity) {
  std::vector<ActionPtr> out;
  for (const auto& a : BattleAction::allActionsList())
    if (a->rarity == rarity && !a->asCombined()) out.push_back(a);
  return out;
}

// A level-60 fighter (combining unlocked) with 8 loop abilities and 200 inventory abilities;
// the first inventory cell holds a rare one.
Fighter loadoutFighter() {
  Fighter f = GrivvetConfig::getArchetypeBySpecies(Species::owl)->createFighter();
  f.id = "loadout";
  const auto pool = abilitiesOf(ItemRarity::rare);
  std::vector<EntrySlot> slots;
  for (int i = 0; i < 8; ++i)
    slots.push_back(EntrySlot{
        .slotType = SlotType::loop, .slotIndex = i, .action = pool[std::size_t(i) % pool.size()]});
  // Every rarity in the inventory: a dragged rare veils most cells.
  std::vector<ActionPtr> mixed;
  for (const auto& a : BattleAction::allActionsList())
    if (!a->asCombined()) mixed.push_back(a);
  for (int i = 0; i < 200; ++i)
    slots.push_back(
        EntrySlot{.slotType = SlotType::inventory,
                  .slotIndex = i,
                  .action = i == 0 ? pool[1] : mixed[std::size_t(i * 7) % mixed.size()]});
  return f.copyWith(
      {.gold = 2500, .level = 60, .name = std::string("Loady"), .slots = slots, .xp = 40});
}

ui::Element* findElement(ui::Element& e, const std::function<bool(ui::Element&)>& match) {
  if (match(e)) return &e;
  ui::Element* hit = nullptr;
  e.visitChildren([&](ui::Element& c) {
    if (!hit) hit = findElement(c, match);
  });
  return hit;
}

QRectF rectOf(Rig& rig, const std::function<bool(ui::Element&)>& match) {
  auto* top = rig.navKey.currentElement();
  auto* e = top ? findElement(*top, match) : nullptr;
  auto* box = e ? e->findRenderBox() : nullptr;
  return box ? box->globalRect() : QRectF();
}

QRectF keyRect(Rig& rig, const QString& key) {
  return rectOf(rig, [&](ui::Element& e) { return e.widget() && e.widget()->key() == key; });
}

QRectF buttonRect(Rig& rig, const QString& label) {
  return rectOf(rig, [&](ui::Element& e) {
    const auto* b = dynamic_cast<const kit::GrivvButton*>(e.widget().get());
    return b && b->args.label == label;
  });
}

// The dashboard of the loadout fighter with the start-up dialogs closed.
void showDashboard(Rig& rig) {
  const Fighter f = loadoutFighter();
  rig.container.read(gameProvider).addFighter(f);
  rig.show([f](ui::BuildContext&) { return fighterDashboard(f); });
  for (int round = 0; round < 6; ++round) {
    rig.pump(90);
    if (rig.nav().routes().size() > 1) rig.nav().pop();
  }
  rig.pump(60);
}

QString cellKey(const Fighter& f, int index) {
  for (const auto& s : f.slots)
    if (s.slotType == SlotType::inventory && s.slotIndex == index && s.action)
      return QStringLiteral("slot_%1_%2").arg(index).arg(QString::fromStdString(s.action->id));
  return {};
}

// Presses on the first inventory cell and starts dragging it; the veil is on after this.
QPointF startDrag(Rig& rig) {
  const QRectF cell = keyRect(rig, cellKey(loadoutFighter(), 0));
  if (cell.isEmpty()) throw std::runtime_error("no inventory cell on the dashboard");
  const QPointF from = cell.center();
  rig.host.pointerDown(from);
  rig.timedFrame();
  for (int k = 1; k <= 4; ++k) {
    rig.host.pointerMove(from + QPointF(6 * k, 6 * k));
    rig.timedFrame();
  }
  return from;
}

// A path over the visible grid: around and across the cells, one step a frame.
QPointF pathPoint(QPointF from, int frame) {
  const double a = frame * 0.06;
  return from + QPointF(190 + 170 * std::cos(a), 150 + 120 * std::sin(1.7 * a));
}

void BM_DragOverGridWithVeil(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig;
    showDashboard(rig);
    const QPointF from = startDrag(rig);
    std::vector<double> frames;
    for (int i = 0; i < 300; ++i) {
      rig.host.pointerMove(pathPoint(from, i));
      frames.push_back(rig.timedFrame());
    }
    rig.host.pointerUp(pathPoint(from, 300));
    rig.pump(5);
    report(state, frames);
  }
}
BENCHMARK(BM_DragOverGridWithVeil)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

std::vector<ActionPtr> eightCombos() {
  const auto pool = abilitiesOf(ItemRarity::epic);
  std::vector<ActionPtr> combos;
  for (std::size_t i = 0; i < 8; ++i) {
    std::vector<ActionPtr> parts;
    for (std::size_t k = 0; k < 2 + i % 4; ++k) parts.push_back(pool[(i * 5 + k) % pool.size()]);
    combos.push_back(CombinedBattleAction::make(parts));
  }
  return combos;
}

void showLoopStrip(Rig& rig) {
  const auto combos = eightCombos();
  rig.show([combos](ui::BuildContext&) {
    return ui::Center(ui::SizedBox::make(
        {.width = 1240, .height = 96, .child = kit::FightLoopPanel::make({.abilities = combos})}));
  });
}

// The strip only repaints while its frames animate: nothing in it changes.
void BM_LoopStripOfEightCombos(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig;
    showLoopStrip(rig);
    rig.pump(60);
    std::vector<double> frames;
    for (int i = 0; i < 600; ++i) frames.push_back(rig.timedFrame());
    report(state, frames);
  }
}
BENCHMARK(BM_LoopStripOfEightCombos)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BattleOutcome threeCardOutcome() {
  BattleOutcome outcome;
  outcome.goldReward = 40;
  outcome.xpReward = 60;
  const ActionPtr actions[] = {BattleAction::fireball(), nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    RewardOption o;
    o.id = "o" + std::to_string(i);
    o.title = i == 0 ? "Fireball" : i == 1 ? "Iron Sword" : "120 Gold";
    o.description = "A reward to choose.";
    o.rarity = i == 0 ? RewardRarity::epic : i == 1 ? RewardRarity::rare : RewardRarity::common;
    o.type = i == 0 ? RewardType::action : i == 1 ? RewardType::item : RewardType::gold;
    o.action = actions[i];
    if (i == 1) o.item = Item::ironSword();
    if (i == 2) o.goldValue = 120;
    outcome.itemRewards.push_back(o);
  }
  return outcome;
}

// A decided battle's scene with the victory overlay over it (won or lost, maybe by time-out).
struct VictoryPage {
  VictoryPage(Rig& rig, bool won, bool timeout) {
    game::testing::DecidedBattle battle;
    BattleResult r = battle.result;
    r.winnerId = won ? battle.left->id : battle.right->id;
    r.isTimeout = timeout;
    game::BattleSetup setup;
    setup.audio = &audio;
    setup.p1Fighter = battle.left;
    setup.p2Fighter = battle.right;
    setup.result = r;
    setup.seed = 7;
    setup.skipIntro = true;
    setup.outcome = threeCardOutcome();
    setup.wallTimers = &rig.timers;
    scene = std::make_unique<game::BattleGame>(std::move(setup));
    auto* s = scene.get();
    rig.show([s](ui::BuildContext&) {
      return ui::Stack::make(
          {.fit = ui::StackFit::Expand,
           .children = {
               ui::GameWidget::make({.game = s}),
               VictoryOverlay::make(
                   {.game = s,
                    .audio = victoryAudioOf(nullptr),
                    .onExit = [] {},
                    .rewardSelection = [](const BattleOutcome&) { return ui::SizedBox::shrink(); },
                    // The same confetti on every run.
                    .confettiSeed = 7})}});
    });
  }
  game::RecordingBattleAudio audio;
  std::unique_ptr<game::BattleGame> scene;
};

const QPointF kContinueOrOpen(640, 720 * 0.6 + 40);

// CONTINUE at 2.1 s, OPEN 100 ms later: the chest opens and the three cards fly.
void openChest(Rig& rig) {
  rig.pump(126);
  rig.host.tap(kContinueOrOpen);
  rig.pump(6);
  rig.host.tap(kContinueOrOpen);
}

void BM_VictoryOverlayWonWithCards(benchmark::State& state) {
  for (auto _ : state) {
    auto rig = std::make_unique<Rig>();
    VictoryPage page(*rig, true, false);
    openChest(*rig);
    // Up to the hand-off at 2.1 s after OPEN: counters, cards flying, confetti falling.
    std::vector<double> frames;
    for (int i = 0; i < 120; ++i) frames.push_back(rig->timedFrame());
    report(state, frames);
    rig.reset();  // the page goes before the scene it shows
  }
}
BENCHMARK(BM_VictoryOverlayWonWithCards)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The combine dialog of two rare abilities with COMBINE pressed: the two-second ceremony.
void startCeremony(Rig& rig) {
  const auto pool = abilitiesOf(ItemRarity::rare);
  const ActionPtr source = pool[0], target = pool[1];
  rig.show([](ui::BuildContext&) { return ui::SizedBox::expand(); });
  rig.pump(2);
  kit::showCombineConfirmDialog(source, rig.context(), target);
  rig.pump(40);
  const QRectF combine = buttonRect(rig, QStringLiteral("COMBINE"));
  if (combine.isEmpty()) throw std::runtime_error("no COMBINE button");
  rig.host.tap(combine.center());
}

void BM_FusionCeremonyFrame(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig;
    startCeremony(rig);
    std::vector<double> frames;
    for (int i = 0; i < 115; ++i) frames.push_back(rig.timedFrame());
    report(state, frames);
  }
}
BENCHMARK(BM_FusionCeremonyFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void save(Rig& rig, const QString& dir, const char* name) {
  rig.host.image().save(dir + QLatin1Char('/') + QString::fromLatin1(name) +
                        QStringLiteral(".png"));
}

void writeShots(const QString& dir) {
  QDir().mkpath(dir);
  {
    Rig rig;
    showDashboard(rig);
    save(rig, dir, "loadout_panels");
    const QPointF from = startDrag(rig);
    for (int i = 0; i < 20; ++i) {
      rig.host.pointerMove(pathPoint(from, i));
      rig.timedFrame();
    }
    save(rig, dir, "drag_with_veil");
    rig.host.pointerUp(pathPoint(from, 20));
    rig.pump(30);
    // Both detail cards from the first loop ability and the first gear item of the catalogue.
    const Fighter f = loadoutFighter();
    const ActionPtr ability = f.actions().front();
    ui::showDialog(rig.context(),
                   [ability](ui::BuildContext&) { return actionDetailCard(ability, [] {}); },
                   {.barrierColor = QColor(0, 0, 0, 138)});
    rig.pump(40);
    save(rig, dir, "ability_detail_card");
    rig.nav().pop();
    rig.pump(30);
    ui::showDialog(rig.context(),
                   [](ui::BuildContext&) { return itemDetailCard(Item::ironSword(), [] {}); },
                   {.barrierColor = QColor(0, 0, 0, 138)});
    rig.pump(40);
    save(rig, dir, "item_detail_card");
  }
  {
    Rig rig;
    const auto pool = abilitiesOf(ItemRarity::rare);
    rig.show([](ui::BuildContext&) { return ui::SizedBox::expand(); });
    rig.pump(2);
    kit::showCombineConfirmDialog(pool[0], rig.context(), pool[1]);
    rig.pump(40);
    save(rig, dir, "combine_dialog");
    rig.host.tap(buttonRect(rig, QStringLiteral("COMBINE")).center());
    rig.pump(50);
    save(rig, dir, "combine_ceremony");
  }
  {
    Rig rig;
    showLoopStrip(rig);
    rig.pump(60);
    save(rig, dir, "loop_strip_combos");
  }
  {
    Rig rig;
    rig.show([](ui::BuildContext&) { return ui::SizedBox::expand(); });
    rig.pump(2);
    ui::showDialog(rig.context(),
                   [](ui::BuildContext&) { return kit::CombineTutorialDialog([] {}); },
                   {.barrierColor = QColor(0, 0, 0, 138)});
    rig.pump(150);  // the demo half way through its loop
    save(rig, dir, "combine_tutorial");
  }
  for (const bool won : {true, false}) {
    auto rig = std::make_unique<Rig>();
    VictoryPage page(*rig, won, !won);
    if (won) {
      openChest(*rig);
      rig->pump(60);
    } else {
      rig->pump(150);
    }
    save(*rig, dir, won ? "victory_won_cards" : "victory_lost_timeout");
    if (won) {
      rig->pump(40);  // landed, before the hand-off
      save(*rig, dir, "victory_won_cards_landed");
    }
    rig.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does: the figures are the program's.
  grivvet::app::setUpProgramHeap();
  QGuiApplication app(argc, argv);
  Debug::setConsoleSink([](const QString&) {});
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--shots") == 0) {
      writeShots(QString::fromLocal8Bit(argv[i + 1]));
      return 0;
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
