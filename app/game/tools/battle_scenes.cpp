// grivvet_battle_scenes: renders battle scenes to PNG files so that people can look at them.
//   grivvet_battle_scenes battle --frames 600 --every 60 --size 1280x720 --out dir

#include <memory>

#include "battle_game.h"
#include "core/frame_client.h"
#include "core/test_scenes.h"
#include "core/wall_timers.h"
#include "simulation/battle_simulator.h"
#include "simulation/fighter_archetype.h"

namespace {

using namespace grivvet;
using namespace grivvet::game;

// Owns a scene over a decided battle and forwards the host's calls to it.
class BattleSceneClient : public FrameClient {
public:
    BattleSceneClient(Species left, Species right, std::int64_t seed)
    {
        auto a = std::make_shared<Fighter>(GrivvetConfig::getArchetypeBySpecies(left)->createFighter());
        auto b = std::make_shared<Fighter>(GrivvetConfig::getArchetypeBySpecies(right)->createFighter());
        BattleSetup setup;
        setup.audio = &audio_;
        setup.p1Fighter = a;
        setup.p2Fighter = b;
        setup.result = BattleSimulator(*a, *b, seed).simulate();
        setup.seed = seed;
        setup.skipIntro = true;
        setup.wallTimers = &timers_;
        setup.outcome.goldReward = 6;
        setup.outcome.xpReward = 3;
        game_ = std::make_unique<BattleGame>(std::move(setup));
    }
    void attach(FrameHost* host) override { game_->frameClient().attach(host); }
    void resize(QSize size, double dpr) override { game_->frameClient().resize(size, dpr); }
    void update(double dt) override
    {
        game_->frameClient().update(dt);
        timers_.advance(std::chrono::microseconds(static_cast<long long>(dt * 1e6)));
    }
    void render(QPainter& painter, QSizeF size, double dpr) override
    {
        game_->frameClient().render(painter, size, dpr);
    }

private:
    RecordingBattleAudio audio_;
    FakeWallTimers timers_;
    std::unique_ptr<BattleGame> game_;
};

const bool registered = [] {
    TestScenes::add({"battle", "a decided battle played back (bear against fox)",
                     [] { return std::make_unique<BattleSceneClient>(Species::bear, Species::fox, 11); },
                     QSize(1280, 720)});
    TestScenes::add({"battle_snow", "a battle in a world with weather",
                     [] { return std::make_unique<BattleSceneClient>(Species::owl, Species::wolf, 5); },
                     QSize(1280, 720)});
    return true;
}();

}  // namespace
