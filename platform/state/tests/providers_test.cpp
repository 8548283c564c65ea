// Providers: creation on first use, watch/select/read rebuild rules, future providers and
// disposal order.

#include "grivvet/state/providers.h"
#include "grivvet/ui/basic.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace grivvet::state {
namespace {

using ui::testing::UiHarness;

struct Score : ChangeNotifier {
  int points = 0;
  int level = 1;
  void add(int p) {
    points += p;
    notifyListeners();
  }
};

// Containers key values by provider address, so tests can share these globals while each test's
// own container starts with fresh values.
const NotifierProvider<Score> scoreProvider([](Ref&) { return std::make_shared<Score>(); });
const StateProvider<bool> flagProvider([](Ref&) { return false; });

TEST(Providers, WatchRebuildsOnNotifySelectOnlyOnChangeReadNever) {
  // Declared before the harness and so destroyed after it: elements remove their listeners from
  // notifiers that the container owns.
  ProviderContainer container;
  int watchBuilds = 0, selectBuilds = 0, readBuilds = 0;
  UiHarness h(ProviderScope::make(
      container, ui::Column({.children = {
                                 Consumer::make([&](BuildContext&, WidgetRef& ref) {
                                   ++watchBuilds;
                                   ref.watch(scoreProvider);
                                   return ui::SizedBox::shrink();
                                 }),
                                 Consumer::make([&](BuildContext&, WidgetRef& ref) {
                                   ++selectBuilds;
                                   ref.select(scoreProvider, [](Score& s) { return s.level; });
                                   return ui::SizedBox::shrink();
                                 }),
                                 Consumer::make([&](BuildContext&, WidgetRef& ref) {
                                   ++readBuilds;
                                   ref.read(scoreProvider);
                                   return ui::SizedBox::shrink();
                                 }),
                             }})));
  // points becomes 5 and level stays 1: the watcher is marked for rebuild, while the select
  // listener compares 1 with 1 and returns early.
  container.read(scoreProvider).add(5);
  h.pump();
  EXPECT_EQ(watchBuilds, 2);
  EXPECT_EQ(selectBuilds, 1);
  auto& s = container.read(scoreProvider);
  // Writing level alone notifies nobody; add(1) does, and the select listener then finds 2 against
  // its stored 1.
  s.level = 2;
  s.add(1);
  h.pump();
  EXPECT_EQ(watchBuilds, 3);
  EXPECT_EQ(selectBuilds, 2);
  EXPECT_EQ(readBuilds, 1);
}

class Toggle final : public ConsumerStatefulWidget {
 public:
  std::shared_ptr<ui::State> createState() const override;
};
class ToggleState final : public ConsumerState<Toggle> {
 public:
  int builds = 0;
  WidgetPtr build(BuildContext&) override {
    ++builds;
    // Subscribes this state's element through consumerRefOf, so flipping the flag rebuilds it and
    // the width goes from 10 to 20.
    const bool on = ref().watch(flagProvider).value();
    return ui::SizedBox::make({.width = on ? 20.0 : 10.0, .height = 10});
  }
};
std::shared_ptr<ui::State> Toggle::createState() const {
  return std::make_shared<ToggleState>();
}

TEST(Providers, ConsumerStateWatchesAValueAndStopsAfterRemoval) {
  ProviderContainer container;
  ui::GlobalKey k;
  UiHarness h(ProviderScope::make(
      container, ui::Center(ui::KeyedSubtree::make(ui::Key(k), std::make_shared<Toggle>()))));
  auto& flag = container.read(flagProvider);
  flag.setValue(true);
  h.pump();
  EXPECT_DOUBLE_EQ(k.currentRenderBox()->size().width(), 20);
  // Replacing the tree unmounts the Toggle, whose element clears its subscriptions. The container
  // still holds the flag, so the reference stays valid for the check.
  h.setApp(ProviderScope::make(container, ui::SizedBox::shrink()));
  EXPECT_FALSE(flag.hasListeners());
}

// Suspends until the test resumes it.
struct Gate {
  std::coroutine_handle<>* slot;
  bool await_ready() const noexcept { return false; }
  // Returning void leaves the coroutine suspended, with its handle in the test's hands.
  void await_suspend(std::coroutine_handle<> h) { *slot = h; }
  void await_resume() const noexcept {}
};

TEST(Providers, FutureProviderGoesFromLoadingToData) {
  std::coroutine_handle<> pending;
  const FutureProvider<int> answer([&](Ref&) -> QCoro::Task<int> {
    co_await Gate{&pending};
    co_return 42;
  });
  ProviderContainer container;
  std::vector<std::string> seen;
  UiHarness h(ProviderScope::make(container, Consumer::make([&](BuildContext&, WidgetRef& ref) {
                                    const auto& v = ref.watch(answer);
                                    seen.push_back(v.isLoading() ? "loading"
                                                                 : std::to_string(*v.value));
                                    return ui::SizedBox::shrink();
                                  })));
  // QCoro tasks start eagerly, so the watch in the first build has already run the coroutine up to
  // the gate and stored its handle.
  ASSERT_TRUE(pending);
  // Runs on to co_return 42 within this call; the provider's runner then stores the value and
  // notifies, and pump() performs the second build.
  pending.resume();
  h.pump();
  EXPECT_EQ(seen, (std::vector<std::string>{"loading", "42"}));
}

TEST(Providers, DisposeHooksRunNewestFirstAndInvalidateRecreates) {
  std::vector<std::string> log;
  int created = 0;
  const Provider<int> base([&](Ref& ref) {
    ref.onDispose([&] { log.push_back("base"); });
    return ++created;
  });
  const Provider<int> derived([&](Ref& ref) {
    ref.onDispose([&] { log.push_back("derived"); });
    return ref.read(base) * 10;
  });
  {
    ProviderContainer c;
    // Creating derived reads base, which sets created to 1, so the result is 1 * 10 and order_
    // holds base, then derived.
    EXPECT_EQ(c.read(derived), 10);
    c.invalidate(&base);
    EXPECT_EQ(log, (std::vector<std::string>{"base"}));
    // Recreation appends base behind derived. It is now the newest entry, which is why the
    // container's destructor logs base before derived.
    EXPECT_EQ(c.read(base), 2);
    // Drops the line logged by invalidate, leaving only what the destructor logs.
    log.clear();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"base", "derived"}));
}

}  // namespace
}  // namespace grivvet::state
