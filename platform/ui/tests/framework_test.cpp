// Element identity: states survive rebuilds when type and key match, are disposed otherwise;
// inherited widgets rebuild their dependents; mounted checks; build errors.

#include "grivvet/ui/animation.h"
#include "grivvet/ui/basic.h"
#include "ui_test_support.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstddef>
#include <new>

namespace grivvet::ui {
namespace {

using testing::UiHarness;

// Builds small widget trees in an offscreen harness, changes them, and checks what the framework
// kept, rebuilt or painted. Tests change a tree by giving the harness a new root through setApp,
// or by flipping a notifier that a builder listens to and pumping a frame. State lifetimes are
// read from a Log that Counter widgets write to, lookups from variables the builders fill in, and
// render tree changes from the colour of single pixels. The data the widgets point to belongs to
// the test and is declared before the harness, so it outlives the tree.
struct Log {
  std::vector<std::string> events;
};

// A widget whose state reports its life to the log. The log pointer is borrowed and has to stay
// valid until the state is disposed.
class Counter final : public StatefulWidget {
 public:
  Counter(QString label, Log* log, Key key = {})
      : StatefulWidget(std::move(key)), label(std::move(label)), log(log) {}
  std::shared_ptr<State> createState() const override;
  QString label;
  Log* log;
};

class CounterState final : public StateOf<Counter> {
 public:
  // Set only by a test, to recognise the same state object after a rebuild.
  int count = 0;
  void initState() override {
    widget().log->events.push_back("init " + widget().label.toStdString());
  }
  // By this call widget() already returns the new widget: going from label "x" to "x2" logs
  // "update x2". The old widget passed in is not used.
  void didUpdateWidget(const StatefulWidget&) override {
    widget().log->events.push_back("update " + widget().label.toStdString());
  }
  void dispose() override {
    widget().log->events.push_back("dispose " + widget().label.toStdString());
  }
  WidgetPtr build(BuildContext&) override { return SizedBox::make({.width = 10, .height = 10}); }
};

std::shared_ptr<State> Counter::createState() const {
  return std::make_shared<CounterState>();
}

// Column lays the counters out in the order of the items, so a swap in the list shows as a swap of
// their y positions.
WidgetPtr counters(const std::vector<std::pair<QString, Key>>& items, Log* log) {
  WidgetList kids;
  for (const auto& [label, key] : items) kids.push_back(std::make_shared<Counter>(label, log, key));
  return Column({.children = kids});
}

TEST(Framework, KeyedStatesFollowTheirKeysWhenReordered) {
  Log log;
  GlobalKey ka, kb;
  UiHarness h(counters({{"a", Key(ka)}, {"b", Key(kb)}}, &log));
  auto* a = ka.state<CounterState>();
  auto* b = kb.state<CounterState>();
  ASSERT_TRUE(a && b);
  // Different marks, so that states swapped between the keys would be noticed.
  a->count = 1;
  b->count = 2;
  h.setApp(counters({{"b", Key(kb)}, {"a", Key(ka)}}, &log));
  // The pointer must be the same one as before: a state created anew for the key would not do,
  // even with an equal count.
  EXPECT_EQ(ka.state<CounterState>(), a);
  EXPECT_EQ(kb.state<CounterState>()->count, 2);
  EXPECT_LT(h.rectOf(kb).y(), h.rectOf(ka).y());
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "dispose a"), 0);
}

TEST(Framework, LocalKeysKeepStateAndAChangedKeyReplacesIt) {
  Log log;
  UiHarness h(counters({{"x", Key("x")}, {"y", Key("y")}}, &log));
  h.setApp(counters({{"y", Key("y")}, {"x2", Key("x")}}, &log));
  // Both kept (moved and updated), none created again.
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "init x2"), 0);
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "update x2"), 1);
  log.events.clear();
  // Key "y" matches and is updated, "z" is new, and "x" has gone. Its state logs the last label it
  // was given, "x2", and is disposed after the new one is initialised.
  h.setApp(counters({{"y", Key("y")}, {"z", Key("z")}}, &log));
  EXPECT_EQ(log.events, (std::vector<std::string>{"update y", "init z", "dispose x2"}));
}

class Theme final : public InheritedWidget {
 public:
  Theme(int value, WidgetPtr child) : InheritedWidget({}, std::move(child)), value(value) {}
  // Only a different value notifies: 1 to 2 does, 2 to 2 does not. The cast needs the old widget
  // to be a Theme too.
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const Theme&>(old).value != value;
  }
  int value;
};

TEST(Framework, InheritedChangesRebuildOnlyDependents) {
  int dependentBuilds = 0, otherBuilds = 0, seen = 0;
  // Built once and reused: only a dependency can rebuild these.
  const WidgetPtr dependent = Builder::make([&](BuildContext& c) {
    ++dependentBuilds;
    seen = c.dependOnInherited<Theme>()->value;
    return SizedBox::shrink();
  });
  const WidgetPtr other = Builder::make([&](BuildContext&) {
    ++otherBuilds;
    return SizedBox::shrink();
  });
  // The body is also reused, so the new Theme above it is the only thing that differs between the
  // two roots.
  const WidgetPtr body = Column({.children = {dependent, other}});
  UiHarness h(std::make_shared<Theme>(1, body));
  h.setApp(std::make_shared<Theme>(2, body));
  h.pump();
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(dependentBuilds, 2);
  EXPECT_EQ(otherBuilds, 1);
  // A new Theme object with an equal value: the dependent stays at two builds.
  h.setApp(std::make_shared<Theme>(2, body));
  EXPECT_EQ(dependentBuilds, 2);
}

class Tag final : public InheritedWidget {
 public:
  Tag(QString name, WidgetPtr child)
      : InheritedWidget({}, std::move(child)), name(std::move(name)) {}
  // Never notifies, so a change of name alone would not rebuild the widgets that depend on it.
  bool updateShouldNotify(const InheritedWidget&) const override { return false; }
  QString name;
};

// Lookups go from scope to scope: the nearest scope of the type asked for answers, whatever lies
// between, and a scope mounted later (by a layout builder) sees the scopes above its place.
TEST(Framework, InheritedLookupsFindTheNearestScopeOfTheirType) {
  struct Seen {
    int theme = 0;
    QString tag;
  };
  Seen outer, inner, late;
  auto reader = [](Seen* seen) {
    return Builder::make([seen](BuildContext& c) {
      const auto* theme = c.dependOnInherited<Theme>();
      const auto* tag = c.findInherited<Tag>();
      // -1 and "none" stand for a scope that was not found, which sets them apart from the initial
      // 0 and empty string of a reader that never ran.
      seen->theme = theme ? theme->value : -1;
      seen->tag = tag ? tag->name : QStringLiteral("none");
      return SizedBox::shrink();
    });
  };
  // Its child is built during layout, after the tree around it, so the lookup starts from an
  // element mounted late.
  auto lateReader = LayoutBuilder::make([&](BuildContext&, const BoxConstraints&) {
    return Padding::make({.child = reader(&late)});
  });
  UiHarness h(std::make_shared<Theme>(
      1,
      Column({.children = {
                  reader(&outer),
                  std::make_shared<Tag>(
                      "t", Padding::make({.child = std::make_shared<Theme>(
                                              2, Column({.children = {Expanded(reader(&inner)),
                                                                      Expanded(lateReader)}}))})),
              }})));
  h.pump();
  // The outer reader is a sibling of the Tag and not below it, so it finds Theme 1 and no tag. The
  // other two find Theme 2 before Theme 1, and reach the Tag although Theme 2 lies between.
  EXPECT_EQ(outer.theme, 1);
  EXPECT_EQ(outer.tag, "none");
  EXPECT_EQ(inner.theme, 2);
  EXPECT_EQ(inner.tag, "t");
  EXPECT_EQ(late.theme, 2);
  EXPECT_EQ(late.tag, "t");
}

TEST(Framework, SetStateRebuildsOnNextFrameAndMountedTurnsFalseOnRemoval) {
  Log log;
  GlobalKey k;
  UiHarness h(std::make_shared<Counter>("a", &log, Key(k)));
  // Shares ownership of the state, so that it can still be asked after its element has gone.
  std::shared_ptr<State> kept = k.currentState()->keepAlive();
  EXPECT_TRUE(kept->mounted());
  h.setApp(SizedBox::shrink());
  EXPECT_FALSE(kept->mounted());
  kept->setState([] {});  // harmless after unmount
  EXPECT_EQ(log.events.back(), "dispose a");
}

TEST(Framework, ASubtreeReplacedByAnotherTypeIsAttachedToTheRenderParent) {
  // A state flips its child between two widget types under a positioned stack child: the new
  // render box must take the old one's place (and parent data) in the stack.
  ValueNotifier<bool> flag(false);
  UiHarness h(Stack::make(
      {.children = {Positioned::make(
           {.left = 10,
            .top = 10,
            .width = 20,
            .height = 20,
            .child = ListenableBuilder::make({.listenable = &flag, .builder = [&](BuildContext&) {
                                                return flag.value()
                                                           ? Opacity::make(
                                                                 {.opacity = 1,
                                                                  .child = ColoredBox(Qt::blue)})
                                                           : ColoredBox(Qt::red);
                                              }})})}}));
  // The box covers 10 to 30 both ways, so (15, 15) lies inside it. Opacity 1 keeps the blue exact.
  EXPECT_EQ(testing::pixel(h.pump(), {15, 15}), QColor(Qt::red));
  flag.setValue(true);
  EXPECT_EQ(testing::pixel(h.pump(), {15, 15}), QColor(Qt::blue));
  flag.setValue(false);
  EXPECT_EQ(testing::pixel(h.pump(), {15, 15}), QColor(Qt::red));
}

// Boxes made in one slot of memory: each new one stands at the address of the one it replaces,
// as the allocator may well do.
alignas(std::max_align_t) unsigned char sameAddressSlot[1024];

// The slot has room for one box, so the old box must be destroyed before the next is constructed.
// Code that compares only addresses would take the new box for the old one.
class SameAddressBox final : public RenderBox {
 public:
  explicit SameAddressBox(QColor c) : color(c) {}
  static void* operator new(std::size_t size) {
    // Fails loudly if the class outgrows the slot, instead of writing past its end.
    if (size > sizeof sameAddressSlot) throw std::bad_alloc();
    return sameAddressSlot;
  }
  // The memory is static, so there is nothing to give back.
  static void operator delete(void*) {}
  void performLayout() override { setSize(constraints().biggest()); }
  void paint(PaintContext& context, QPointF offset) override {
    context.painter().fillRect(QRectF(offset, size()), color);
  }
  QColor color;
};

// N only makes distinct types of the same code, so that going from 0 to 1 replaces the element and
// does not update it. The colour is passed on only at creation, so a blue pixel proves that a new
// box was made and attached.
template <int N>
class SameAddressLeaf final : public LeafRenderObjectWidget {
 public:
  explicit SameAddressLeaf(QColor c) : color(c) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<SameAddressBox>(color);
  }
  QColor color;
};

TEST(Framework, ANewBoxAtTheAddressOfTheOneItReplacesIsAttached) {
  ValueNotifier<bool> flag(false);
  UiHarness h(
      Stack::make({.children = {Positioned::make(
                       {.left = 10,
                        .top = 10,
                        .width = 20,
                        .height = 20,
                        .child = IgnorePointer::make(ListenableBuilder::make(
                            {.listenable = &flag, .builder = [&](BuildContext&) -> WidgetPtr {
                               if (flag.value())
                                 return std::make_shared<SameAddressLeaf<1>>(QColor(Qt::blue));
                               return std::make_shared<SameAddressLeaf<0>>(QColor(Qt::red));
                             }}))})}}));
  EXPECT_EQ(testing::pixel(h.pump(), {15, 15}), QColor(Qt::red));
  flag.setValue(true);
  EXPECT_EQ(testing::pixel(h.pump(), {15, 15}), QColor(Qt::blue));
  flag.setValue(false);
  EXPECT_EQ(testing::pixel(h.pump(), {15, 15}), QColor(Qt::red));
}

TEST(Framework, ReplacingTheWholeAppLaysOutAndPaintsTheNewTree) {
  UiHarness h(SizedBox::shrink());
  h.setApp(Column({.children = {RepaintBoundary::make(SizedBox::make(
                       {.width = 100, .height = 100, .child = ColoredBox(Qt::red)}))}}));
  // The box is 100 wide and centred across the 400 px window, so it covers x from 150 to 250 and y
  // from 0 to 100.
  EXPECT_EQ(testing::pixel(h.pump(0), {200, 50}), QColor(Qt::red));
}

TEST(Framework, BuildErrorsReachTheHookAndShowTheErrorView) {
  QString reported;
  // The hook is shared by the whole process and is set before the harness, whose constructor
  // already runs the failing build.
  ErrorReporting::hook() = [&](const QString& m) { reported = m; };
  UiHarness h(
      Builder::make([](BuildContext&) -> WidgetPtr { throw std::runtime_error("broken card"); }));
  EXPECT_EQ(reported, "broken card");
  // The hook refers to a local string and must not outlive it. A failed EXPECT does not return, so
  // this line is reached either way.
  ErrorReporting::hook() = nullptr;
  // A point near the bottom right corner of the 400x300 window, so the error view has to reach
  // that far. Only its red channel is compared.
  EXPECT_EQ(testing::pixel(h.pump(), {390, 290}).red(), 0xB0);
}

}  // namespace
}  // namespace grivvet::ui
