// A reward claim is started without being awaited and holds the game controller; when the app's
// provider container goes while the claim is on its way, the claim's later steps must not reach
// the container's services again (they used to, through a dangling container).

#include "support/app_on_standin.h"
#include "support/standin_process.h"

#include "core/services/api_service.h"
#include "core/state/providers.h"
#include "protocol/qt_transport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <coroutine>
#include <memory>
#include <vector>

#ifdef GRIVVET_STANDIN_SERVER

namespace grivvet::app {
namespace {

using namespace grivvet::app::testing;

// Holds the battle claims until opened; other calls pass straight through.
struct ClaimGate {
  std::vector<std::coroutine_handle<>> held;
  bool opened = false;

  void open() {
    opened = true;
    auto waiting = std::move(held);
    for (auto h : waiting) h.resume();
  }
  auto pass() {
    struct Awaiter {
      ClaimGate* gate;
      bool await_ready() const { return gate->opened; }
      void await_suspend(std::coroutine_handle<> h) { gate->held.push_back(h); }
      void await_resume() const {}
    };
    return Awaiter{this};
  }
};

class GatedTransport final : public protocol::Transport {
 public:
  explicit GatedTransport(std::shared_ptr<ClaimGate> gate) : gate_(std::move(gate)) {}
  QCoro::Task<protocol::HttpAnswer> post(protocol::HttpPost request) override {
    const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    const bool claim = request.url.path().endsWith(QLatin1String("battle")) && body.is_object() &&
                       body.value("method", "") == "claim";
    if (claim) co_await gate_->pass();
    auto answer = inner_.post(std::move(request));
    co_return co_await std::move(answer);
  }

 private:
  std::shared_ptr<ClaimGate> gate_;
  protocol::QtTransport inner_;
};

TEST(ControllerDisposal, AClaimThatResumesAfterItsContainerWentSendsNothingMore) {
  ensureGuiApp();
  Standin standin;
  auto gate = std::make_shared<ClaimGate>();
  auto container = std::make_unique<state::ProviderContainer>();
  useStandinEnvironment(*container, standin.base(), std::make_shared<MemorySecrets>());
  container->read(appEnvironmentProvider)->api.transportFactory = [gate] {
    return std::make_unique<GatedTransport>(gate);
  };

  auto api = container->read(apiProvider);
  QCoro::waitFor(api->initAccount());
  QCoro::waitFor(api->recruitCharacter("Claimy", Species::owl));
  GameController& game = container->read(gameProvider);
  QCoro::waitFor(game.loadMyFighter());
  ASSERT_TRUE(game.state().activeFighter);
  const Fighter fighter = *game.state().activeFighter;
  standin.control("fighter", {{"fighterId", fighter.id}, {"gold", 300}});
  const auto chest = QCoro::waitFor(api->purchaseChest(fighter.id, 0));
  ASSERT_TRUE(chest);
  ASSERT_FALSE(chest->itemRewards.empty());

  game.applyBattleResults(*chest, {.outcomeAlreadyApplied = true,
                                   .rewardIndex = 0,
                                   .selectedReward = chest->itemRewards.front()});
  ASSERT_TRUE(spinUntil([&] { return !gate->held.empty(); }));
  const std::weak_ptr<GameController> controller = game.weak_from_this();
  api.reset();
  container.reset();
  ASSERT_FALSE(controller.expired()) << "the claim holds the controller";

  standin.control("clear");
  gate->open();
  // The claim reaches the server and reads its fighter back; then the controller stops and goes.
  ASSERT_TRUE(spinUntil([&] { return controller.expired(); }));
  const auto routes = standin.routes();
  ASSERT_FALSE(routes.empty());
  EXPECT_EQ(routes.front(), "battle.claim");
  for (const auto& route : routes)
    EXPECT_TRUE(route == "battle.claim" || route == "fighter.login") << route;
}

}  // namespace
}  // namespace grivvet::app

#endif
