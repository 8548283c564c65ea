#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

#include "engine/completion.h"
#include "engine/game.h"
#include "engine/position_component.h"

using namespace grivvet;

namespace {

// Records lifecycle and update/render calls of every probe into one shared log.
struct Log {
  std::vector<std::string> entries;
  void add(std::string s) { entries.push_back(std::move(s)); }
  std::vector<std::string> take() { return std::exchange(entries, {}); }
};

class Probe : public Component {
 public:
  Probe(Log& log, std::string name, int priority = 0) : log_(log), name_(std::move(name)) {
    setPriority(priority);
  }
  QCoro::Task<> onLoad() override {
    log_.add(name_ + ".load");
    co_return;
  }
  void onMount() override { log_.add(name_ + ".mount"); }
  void onRemove() override { log_.add(name_ + ".remove"); }
  void update(double) override {
    log_.add(name_ + ".update");
    if (onUpdate) onUpdate(*this);
  }
  void render(QPainter&) override { log_.add(name_ + ".render"); }
  void onChildrenChanged(Component* child, ChildChange change) override {
    auto* probe = dynamic_cast<Probe*>(child);
    log_.add(name_ + (change == ChildChange::Added ? ".added " : ".removed ") +
             (probe ? probe->name_ : "?"));
  }
  const std::string& name() const { return name_; }
  std::function<void(Probe&)> onUpdate;

 private:
  Log& log_;
  std::string name_;
};

std::vector<std::string> names(const Component& c) {
  std::vector<std::string> out;
  for (const auto& child : c.children()) out.push_back(static_cast<Probe*>(child.get())->name());
  return out;
}

// A started, mounted game.
struct Fixture : ::testing::Test {
  Game game;
  Log log;
  void SetUp() override { game.tick(0); }
  Probe* add(Component& parent, std::string name, int priority = 0) {
    return parent.add(std::make_unique<Probe>(log, std::move(name), priority));
  }
};

using ComponentTree = Fixture;

TEST_F(ComponentTree, ChildrenOrderByPriorityThenInsertionAndResortAtOnce) {
  add(game, "a", 5);
  add(game, "b", -1);
  auto* c = add(game, "c", 5);
  add(game, "d", 0);
  add(game, "e", 1 << 30);
  add(game, "f", 1 << 28);
  game.tick(0.1);
  EXPECT_EQ(names(game), (std::vector<std::string>{"b", "d", "a", "c", "f", "e"}));

  c->setPriority(-1);  // ties keep insertion order: b was added before c
  EXPECT_EQ(names(game), (std::vector<std::string>{"b", "c", "d", "a", "f", "e"}));
  c->setPriority(5);
  EXPECT_EQ(names(game), (std::vector<std::string>{"b", "d", "a", "c", "f", "e"}));
}

TEST_F(ComponentTree, LoadStartsWhenAddedAndMountWaitsForTheParentsNextUpdate) {
  auto* p = add(game, "p");
  EXPECT_EQ(log.take(), (std::vector<std::string>{"p.load"}));
  EXPECT_TRUE(p->isLoaded());
  EXPECT_FALSE(p->isMounted());
  game.tick(0.1);
  // Mounted at the start of the step, then updated in that same step, parent before children.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"p.mount", "p.update"}));

  auto* c = add(*p, "c");
  add(*c, "g");  // grandchild of a pending child loads at once too (the tree is attached)
  EXPECT_EQ(log.take(), (std::vector<std::string>{"c.load", "g.load"}));
  game.tick(0.1);
  // Each level mounts at the start of its parent's update, so the whole new branch runs now.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"c.mount", "p.added c", "p.update", "g.mount",
                                                  "c.added g", "c.update", "g.update"}));
}

TEST_F(ComponentTree, DetachedSubtreeLoadsWhenItJoinsTheGame) {
  auto root = std::make_unique<Probe>(log, "r");
  root->add(std::make_unique<Probe>(log, "k"));
  EXPECT_TRUE(log.take().empty());
  EXPECT_EQ(root->findGame(), nullptr);
  auto* r = game.add(std::move(root));
  EXPECT_EQ(log.take(), (std::vector<std::string>{"r.load", "k.load"}));
  EXPECT_EQ(r->findGame(), &game);
}

// A load that awaits: mount happens at the first update after the load completes.
TEST_F(ComponentTree, AsyncLoadMountsOnlyAfterCompletion) {
  Completion gate;
  struct Slow : Component {
    Completion* gate;
    QCoro::Task<> onLoad() override { co_await gate->wait(); }
  };
  auto slow = std::make_unique<Slow>();
  slow->gate = &gate;
  auto* s = game.add(std::move(slow));
  game.tick(0.1);
  EXPECT_FALSE(s->isLoaded());
  EXPECT_FALSE(s->isMounted());
  gate.complete();
  EXPECT_TRUE(s->isLoaded());
  EXPECT_FALSE(s->isMounted());
  game.tick(0.1);
  EXPECT_TRUE(s->isMounted());
}

TEST_F(ComponentTree, RemovalDuringUpdateIsAppliedAfterTheWalk) {
  auto* a = add(game, "a");
  auto* b = add(game, "b");
  add(game, "c");
  game.tick(0.1);
  log.take();
  Component::Ref<Probe> refB = b;

  // a removes b (its next sibling) and itself; b must not update or render any more this frame.
  a->onUpdate = [b](Probe& self) {
    b->removeFromParent();
    self.removeFromParent();
    EXPECT_TRUE(self.isRemoving());
    EXPECT_EQ(self.parent(), self.findGame());  // still in place while the walk runs
  };
  game.tick(0.1);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"a.update", "c.update", "b.remove", "a.remove"}));
  EXPECT_FALSE(refB);
  EXPECT_EQ(game.children().size(), 1u);
}

TEST_F(ComponentTree, SiblingAddedDuringUpdateMountsNextStep) {
  auto* a = add(game, "a");
  add(game, "z", 10);
  game.tick(0.1);
  log.take();
  a->onUpdate = [this](Probe& self) {
    self.onUpdate = nullptr;
    add(*self.parent(), "n", 5);  // would sort between a and z
  };
  game.tick(0.1);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"a.update", "n.load", "z.update"}));
  game.tick(0.1);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"n.mount", "a.update", "n.update", "z.update"}));
}

TEST_F(ComponentTree, SubtreeRemovalOutsideAWalkIsImmediateAndReachesEveryDescendant) {
  auto* p = add(game, "p");
  auto* c = add(*p, "c");
  add(*c, "g");
  game.tick(0.1);
  add(*p, "pending");  // never mounted: no onRemove
  log.take();
  Component::Ref<Probe> refG = static_cast<Probe*>(c->children().front().get());
  p->removeFromParent();
  EXPECT_EQ(log.take(), (std::vector<std::string>{"p.remove", "c.remove", "g.remove"}));
  EXPECT_FALSE(refG);
  EXPECT_TRUE(game.children().empty());
}

// Hooks that touch the subtree being removed must find it already removed, not queue more work.
TEST_F(ComponentTree, OnRemoveMayRemoveOrMoveItsOwnChildren) {
  struct Owner : Component {
    Component* keep = nullptr;
    Component* elsewhere = nullptr;
    void onRemove() override {
      for (const auto& c : children()) c->removeFromParent();
      keep->reparent(elsewhere);
    }
  };
  auto* other = add(game, "other");
  auto* owner = game.add(std::make_unique<Owner>());
  owner->keep = add(*owner, "kept");
  owner->elsewhere = other;
  game.tick(0.1);
  game.tick(0.1);
  log.take();
  owner->removeFromParent();
  EXPECT_EQ(log.take(), (std::vector<std::string>{"kept.remove"}));
  EXPECT_TRUE(other->children().empty());
  game.tick(0.1);
}

TEST_F(ComponentTree, ReparentKeepsStateAndTellsBothParents) {
  auto* from = add(game, "from");
  auto* to = add(game, "to");
  auto* m = add(*from, "m");
  add(*to, "x", 1);
  game.tick(0.1);
  game.tick(0.1);
  log.take();
  m->setPriority(2);
  m->onUpdate = [to](Probe& self) {
    self.onUpdate = nullptr;
    self.reparent(to);  // during the walk: applied when the update pass ends
    EXPECT_EQ(self.parent()->children().size(), 1u);
  };
  game.tick(0.1);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"from.update", "m.update", "to.update",
                                                  "x.update", "from.removed m", "to.added m"}));
  EXPECT_EQ(m->parent(), to);
  EXPECT_TRUE(m->isMounted());
  EXPECT_EQ(names(*to), (std::vector<std::string>{"x", "m"}));
  game.tick(0.1);
  EXPECT_EQ(log.take(),
            (std::vector<std::string>{"from.update", "to.update", "x.update", "m.update"}));
}

TEST_F(ComponentTree, RenderFollowsTheSameOrderAndCanBeOverridden) {
  struct TwoPass : Probe {
    using Probe::Probe;
    // Draws children with negative priority after the others, as a scene with two passes.
    void renderTree(QPainter& p) override {
      render(p);
      for (const auto& c : children())
        if (c->priority() >= 0) c->renderTree(p);
      for (const auto& c : children())
        if (c->priority() < 0) c->renderTree(p);
    }
  };
  auto* scene = game.add(std::make_unique<TwoPass>(log, "s"));
  add(*scene, "back", -1);
  add(*scene, "front", 1);
  game.tick(0.1);
  game.tick(0.1);
  log.take();
  QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  game.paint(painter);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"s.render", "front.render", "back.render"}));
}

TEST_F(ComponentTree, FindGameTopLevelAncestorAndChildrenByType) {
  auto* top = add(game, "top");
  auto* mid = top->add(std::make_unique<PositionComponent>());
  struct Marked : Component, TransientFx {};
  auto* leaf = mid->add(std::make_unique<Marked>());
  game.tick(0.1);
  game.tick(0.1);
  game.tick(0.1);
  EXPECT_EQ(leaf->findGame(), &game);
  EXPECT_EQ(leaf->topLevelAncestor(), top);
  EXPECT_EQ(leaf->findAncestor<PositionComponent>(), mid);
  EXPECT_TRUE(leaf->is<TransientFx>());
  EXPECT_FALSE(leaf->is<ScreenSpaceFx>());
  EXPECT_EQ(top->childrenOfType<PositionComponent>().size(), 1u);
  EXPECT_EQ(mid->firstChildOfType<TransientFx>(), leaf);
  mid->removeChildrenOfType<TransientFx>();
  EXPECT_TRUE(mid->children().empty());
}

// A component removed while its onLoad is still waiting must survive until that load resumes.
TEST_F(ComponentTree, RemovedWhileLoadingOutlivesItsLoad) {
  Completion gate;
  bool sawRemoved = false;
  struct Slow : Component {
    Completion* gate;
    bool* sawRemoved;
    QCoro::Task<> onLoad() override {
      co_await gate->wait();
      *sawRemoved = isRemoved() && parent() == nullptr;
    }
  };
  auto slow = std::make_unique<Slow>();
  slow->gate = &gate;
  slow->sawRemoved = &sawRemoved;
  Component::Ref<Slow> ref = game.add(std::move(slow));
  ref->removeFromParent();
  EXPECT_TRUE(ref);  // kept alive for its load
  gate.complete();
  EXPECT_TRUE(sawRemoved);
  EXPECT_FALSE(ref);
}

// A game destroyed by its owner while its load waits: the load resumes later and sees it gone.
TEST(GameLifecycle, GameDestroyedWhileLoadingIsLeftAloneWhenTheLoadResumes) {
  struct Scene : Game {
    Completion* gate = nullptr;
    bool* sawGone = nullptr;
    QCoro::Task<> onLoad() override {
      Component::Ref<Scene> self(this);
      bool* gone = sawGone;
      co_await gate->wait();
      *gone = !self;
    }
  };
  Completion gate;
  bool sawGone = false;
  auto game = std::make_unique<Scene>();
  game->gate = &gate;
  game->sawGone = &sawGone;
  game->tick(0.1);
  game.reset();
  gate.complete();
  EXPECT_TRUE(sawGone);
}

// A component may remove itself (or others) while being drawn: applied after the render pass.
TEST_F(ComponentTree, RemovalDuringRenderWaitsForTheEndOfThePass) {
  struct SelfRemoving : Probe {
    using Probe::Probe;
    void render(QPainter& p) override {
      Probe::render(p);
      removeFromParent();
    }
  };
  game.add(std::make_unique<SelfRemoving>(log, "s"));
  add(game, "after");
  game.tick(0.1);
  log.take();
  QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  game.paint(painter);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"s.render", "after.render", "s.remove"}));
  game.paint(painter);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"after.render"}));
}

// The game's own load may await: nothing mounts or updates before it is done.
TEST(GameLifecycle, GameLoadGatesMountAndUpdates) {
  struct Scene : Game {
    Completion* gate = nullptr;
    int updates = 0;
    bool mounted = false;
    QCoro::Task<> onLoad() override {
      co_await gate->wait();
      addNew<Component>();
    }
    void onMount() override { mounted = true; }
    void update(double dt) override {
      ++updates;
      Game::update(dt);
    }
  };
  Completion gate;
  Scene game;
  game.gate = &gate;
  game.tick(0.1);
  game.tick(0.1);
  EXPECT_FALSE(game.isLoaded());
  EXPECT_FALSE(game.mounted);
  EXPECT_EQ(game.updates, 0);
  gate.complete();
  EXPECT_TRUE(game.isLoaded());
  EXPECT_TRUE(game.pendingChildren().size() == 1);
  game.tick(0.1);
  EXPECT_TRUE(game.mounted);
  EXPECT_EQ(game.updates, 1);
  EXPECT_EQ(game.children().size(), 1u);
}

}  // namespace

// A Ref read while its component is being destroyed (from a member's destructor, as a dropped
// callback that captured it runs) must read null, not the half-destroyed component.
TEST_F(ComponentTree, RefReadsNullWhileItsComponentIsBeingDestroyed) {
  struct Watcher {
    Component::Ref<Component> owner;
    bool* sawLive;
    ~Watcher() { *sawLive = owner.get() != nullptr; }
  };
  struct Owner : Component {
    std::unique_ptr<Watcher> watcher;
  };
  for (bool removeInWalk : {false, true}) {
    bool sawLive = true;
    auto* owner = game.add(std::make_unique<Owner>());
    owner->watcher = std::make_unique<Watcher>(Watcher{owner, &sawLive});
    game.tick(0.1);
    if (removeInWalk) {
      auto* trigger = add(game, "trigger");
      game.tick(0.1);
      trigger->onUpdate = [owner](Probe& self) {
        owner->removeFromParent();
        self.removeFromParent();
      };
      game.tick(0.1);
    } else {
      owner->removeFromParent();
    }
    EXPECT_FALSE(sawLive) << removeInWalk;
  }
}
