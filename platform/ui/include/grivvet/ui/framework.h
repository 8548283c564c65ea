#pragma once
// The declarative core: immutable widget descriptions, the element tree that keeps their identity
// across rebuilds (matched by type and key), persistent State objects and inherited lookups.
// Elements own the render boxes of render-object widgets.

#include "grivvet/ui/geometry.h"

#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <typeinfo>
#include <variant>
#include <vector>

namespace grivvet::ui {

class Element;
class State;
class RenderBox;
class BuildOwner;
class GlobalKey;
using BuildContext = Element;

// Identity of a widget among its siblings. Null, a text, a number, or a GlobalKey's identity.
class Key {
 public:
  Key() = default;
  Key(const char* text) : value_(QString::fromUtf8(text)) {}
  Key(QString text) : value_(std::move(text)) {}
  Key(long long number) : value_(number) {}
  Key(int number) : value_(static_cast<long long>(number)) {}
  Key(const GlobalKey& global);
  bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
  const GlobalKey* global() const;
  std::size_t hash() const;
  bool operator==(const Key&) const = default;

 private:
  std::variant<std::monostate, QString, long long, const GlobalKey*> value_;
};

// A key unique in the whole tree that finds its element, state and render box.
class GlobalKey {
 public:
  GlobalKey() = default;
  GlobalKey(const GlobalKey&) = delete;
  GlobalKey& operator=(const GlobalKey&) = delete;
  ~GlobalKey();
  Element* currentElement() const { return element_; }
  State* currentState() const;
  RenderBox* currentRenderBox() const;
  template <class S>
  S* state() const {
    return dynamic_cast<S*>(currentState());
  }

 private:
  friend class Element;
  Element* element_ = nullptr;
};

class Widget;
using WidgetPtr = std::shared_ptr<const Widget>;
using WidgetList = std::vector<WidgetPtr>;
using WidgetBuilder = std::function<WidgetPtr(BuildContext&)>;

class Widget {
 public:
  explicit Widget(Key key = {}) : key_(std::move(key)) {}
  virtual ~Widget() = default;
  const Key& key() const { return key_; }
  virtual std::unique_ptr<Element> createElement() const = 0;
  // Same runtime type and key: the element (and state) of `a` is kept for `b`.
  static bool canUpdate(const Widget& a, const Widget& b) {
    return typeid(a) == typeid(b) && a.key() == b.key();
  }

 private:
  Key key_;
};

class StatelessWidget : public Widget {
 public:
  using Widget::Widget;
  std::unique_ptr<Element> createElement() const override;
  virtual WidgetPtr build(BuildContext& context) const = 0;
};

class StatefulWidget : public Widget {
 public:
  using Widget::Widget;
  std::unique_ptr<Element> createElement() const override;
  virtual std::shared_ptr<State> createState() const = 0;
};

// Persistent state of a StatefulWidget. Owned by its element through a shared pointer, so a
// coroutine can keep it alive across an await (hold `keepAlive()`) and check mounted() afterwards.
class State : public std::enable_shared_from_this<State> {
 public:
  virtual ~State() = default;
  virtual void initState() {}
  virtual void didChangeDependencies() {}
  virtual void didUpdateWidget(const StatefulWidget& oldWidget) { (void)oldWidget; }
  virtual void dispose() {}
  virtual WidgetPtr build(BuildContext& context) = 0;

  // Runs fn, then schedules a rebuild. Does nothing but run fn once unmounted.
  void setState(const std::function<void()>& fn = {});
  bool mounted() const { return element_ != nullptr; }
  BuildContext& context() const { return *element_; }
  const StatefulWidget& widgetBase() const { return *widget_; }
  std::shared_ptr<State> keepAlive() { return shared_from_this(); }

 private:
  friend class StatefulElement;
  Element* element_ = nullptr;
  std::shared_ptr<const StatefulWidget> widget_;
};

// State typed by its widget.
template <class W>
class StateOf : public State {
 public:
  const W& widget() const { return static_cast<const W&>(widgetBase()); }
};

// A widget that passes its child through (base of inherited and parent-data widgets).
class ProxyWidget : public Widget {
 public:
  ProxyWidget(Key key, WidgetPtr child) : Widget(std::move(key)), child_(std::move(child)) {}
  const WidgetPtr& child() const { return child_; }

 private:
  WidgetPtr child_;
};

// Data looked up by descendants; dependents rebuild when updateShouldNotify says so.
class InheritedWidget : public ProxyWidget {
 public:
  using ProxyWidget::ProxyWidget;
  std::unique_ptr<Element> createElement() const override;
  virtual bool updateShouldNotify(const InheritedWidget& oldWidget) const = 0;
};

// Data a parent render box reads from the render box of the child below it (flex, position).
class ParentDataWidget : public ProxyWidget {
 public:
  using ProxyWidget::ProxyWidget;
  std::unique_ptr<Element> createElement() const override;
  virtual void applyParentData(RenderBox& box) const = 0;
};

class RenderObjectWidget : public Widget {
 public:
  using Widget::Widget;
  virtual std::unique_ptr<RenderBox> createRenderObject(BuildContext& context) const = 0;
  virtual void updateRenderObject(BuildContext& context, RenderBox& box) const {
    (void)context;
    (void)box;
  }
  virtual void didUnmountRenderObject(RenderBox& box) const { (void)box; }
};

class LeafRenderObjectWidget : public RenderObjectWidget {
 public:
  using RenderObjectWidget::RenderObjectWidget;
  std::unique_ptr<Element> createElement() const override;
};

class SingleChildRenderObjectWidget : public RenderObjectWidget {
 public:
  SingleChildRenderObjectWidget(Key key, WidgetPtr child)
      : RenderObjectWidget(std::move(key)), child_(std::move(child)) {}
  std::unique_ptr<Element> createElement() const override;
  const WidgetPtr& child() const { return child_; }

 private:
  WidgetPtr child_;
};

class MultiChildRenderObjectWidget : public RenderObjectWidget {
 public:
  MultiChildRenderObjectWidget(Key key, WidgetList children)
      : RenderObjectWidget(std::move(key)), children_(std::move(children)) {}
  std::unique_ptr<Element> createElement() const override;
  const WidgetList& children() const { return children_; }

 private:
  WidgetList children_;
};

// ---------------------------------------------------------------------------------------------
// Elements: the live tree. An Element is the BuildContext handed to build methods.

class Element {
 public:
  explicit Element(const Widget& widget);
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  const WidgetPtr& widget() const { return widget_; }
  Element* parent() const { return parent_; }
  BuildOwner* owner() const { return owner_; }
  int depth() const { return depth_; }
  bool mounted() const { return active_; }
  bool dirty() const { return dirty_; }

  void markNeedsBuild();
  void rebuild();
  // The render box this element contributes to its render parent: its own or its child's.
  virtual RenderBox* renderBox() const;
  virtual void visitChildren(const std::function<void(Element&)>& fn) const;

  // Inherited lookups. dependOn registers a rebuild when the widget changes.
  template <class W>
  const W* dependOnInherited() {
    Element* e = findInheritedElement(typeid(W));
    if (!e) return nullptr;
    addDependency(e);
    return static_cast<const W*>(e->widget_.get());
  }
  template <class W>
  const W* findInherited() const {
    Element* e = findInheritedElement(typeid(W));
    return e ? static_cast<const W*>(e->widget_.get()) : nullptr;
  }
  template <class S>
  S* findAncestorState() const;
  template <class S>
  S* findRootAncestorState() const;
  RenderBox* findRenderBox() const { return renderBox(); }

  // Framework internals used by element subclasses.
  virtual void mount(Element* parent, BuildOwner* owner);
  virtual void update(WidgetPtr newWidget);
  virtual void unmount();
  virtual void performRebuild() {}
  virtual void didChangeDependencies();
  std::unique_ptr<Element> updateChild(std::unique_ptr<Element> child, const WidgetPtr& widget);
  // Tells the nearest render-object element (itself included) to re-attach child render boxes.
  void renderChildrenChanged();
  void setWidget(WidgetPtr w) { widget_ = std::move(w); }

 protected:
  void rebuildNow();
  Element* findInheritedElement(const std::type_info& type) const;
  void addDependency(Element* inherited);

 private:
  friend class InheritedElement;
  friend class BuildOwner;
  friend class RenderObjectElement;
  friend class ParentDataElement;
  // What the tree walks need to know of an element without asking the type system at every level.
  enum class Kind : unsigned char { Other, Inherited, ParentData, RenderObject };
  WidgetPtr widget_;
  Element* parent_ = nullptr;
  // The nearest inherited element above this one: lookups walk only those, not every ancestor.
  Element* inheritedAbove_ = nullptr;
  BuildOwner* owner_ = nullptr;
  int depth_ = 0;
  Kind kind_ = Kind::Other;
  bool dirty_ = false;
  bool active_ = false;
  std::vector<Element*> dependencies_;
};

// Creates, mounts and gives identity to the element of a widget pointer.
std::unique_ptr<Element> inflateWidget(const WidgetPtr& widget, Element* parent, BuildOwner* owner);

class ComponentElement : public Element {
 public:
  using Element::Element;
  void mount(Element* parent, BuildOwner* owner) override;
  void unmount() override;
  void performRebuild() override;
  RenderBox* renderBox() const override;
  void visitChildren(const std::function<void(Element&)>& fn) const override;
  Element* child() const { return child_.get(); }

 protected:
  virtual WidgetPtr build() = 0;

 private:
  std::unique_ptr<Element> child_;
  bool built_ = false;
};

class StatelessElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(WidgetPtr newWidget) override;

 protected:
  WidgetPtr build() override;
};

class StatefulElement : public ComponentElement {
 public:
  explicit StatefulElement(const StatefulWidget& widget);
  void mount(Element* parent, BuildOwner* owner) override;
  void update(WidgetPtr newWidget) override;
  void unmount() override;
  void didChangeDependencies() override;
  State* state() const { return state_.get(); }

 protected:
  WidgetPtr build() override;

 private:
  std::shared_ptr<State> state_;
  bool dependenciesChanged_ = false;
};

class ProxyElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(WidgetPtr newWidget) override;

 protected:
  WidgetPtr build() override;
  virtual void updated(const ProxyWidget& oldWidget) { (void)oldWidget; }
};

class InheritedElement : public ProxyElement {
 public:
  explicit InheritedElement(const Widget& widget);
  void unmount() override;

 protected:
  void updated(const ProxyWidget& oldWidget) override;

 private:
  friend class Element;
  std::set<Element*> dependents_;
};

class ParentDataElement : public ProxyElement {
 public:
  explicit ParentDataElement(const Widget& widget);
  void applyTo(RenderBox& box) const;

 protected:
  void updated(const ProxyWidget& oldWidget) override;
};

class RenderObjectElement : public Element {
 public:
  explicit RenderObjectElement(const Widget& widget);
  void mount(Element* parent, BuildOwner* owner) override;
  void update(WidgetPtr newWidget) override;
  void unmount() override;
  RenderBox* renderBox() const override { return box_.get(); }
  // Re-attaches the render boxes of the child elements to this element's box, in order.
  virtual void syncRenderChildren() {}

 protected:
  const RenderObjectWidget& roWidget() const {
    return static_cast<const RenderObjectWidget&>(*widget());
  }
  // Applies parent data found between child element `e` and its render box.
  static RenderBox* attachableBox(const Element* e);

 private:
  std::unique_ptr<RenderBox> box_;
};

class SingleChildRenderObjectElement : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent, BuildOwner* owner) override;
  void update(WidgetPtr newWidget) override;
  void unmount() override;
  void visitChildren(const std::function<void(Element&)>& fn) const override;
  void syncRenderChildren() override;
  // Replaces the child from a widget (layout builders build during layout).
  void setChildWidget(const WidgetPtr& w);

 private:
  std::unique_ptr<Element> child_;
};

class MultiChildRenderObjectElement : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent, BuildOwner* owner) override;
  void update(WidgetPtr newWidget) override;
  void unmount() override;
  void visitChildren(const std::function<void(Element&)>& fn) const override;
  void syncRenderChildren() override;

 protected:
  // Keyed children keep their elements wherever they move; unkeyed ones match in order.
  void updateChildren(const WidgetList& widgets);
  std::vector<std::unique_ptr<Element>> children_;
};

// Schedules and runs rebuilds of dirty elements, shallowest first.
class BuildOwner {
 public:
  void scheduleBuildFor(Element* e);
  void forget(Element* e);
  void buildScope();
  bool hasDirty() const { return !dirty_.empty(); }
  std::function<void()> onBuildScheduled;

 private:
  std::vector<Element*> dirty_;
  bool building_ = false;
};

template <class S>
S* Element::findAncestorState() const {
  for (Element* e = parent_; e; e = e->parent_) {
    if (auto* se = dynamic_cast<StatefulElement*>(e)) {
      if (auto* s = dynamic_cast<S*>(se->state())) return s;
    }
  }
  return nullptr;
}

template <class S>
S* Element::findRootAncestorState() const {
  S* found = nullptr;
  for (Element* e = parent_; e; e = e->parent_) {
    if (auto* se = dynamic_cast<StatefulElement*>(e)) {
      if (auto* s = dynamic_cast<S*>(se->state())) found = s;
    }
  }
  return found;
}

// What happens when a build throws: the hook hears the message and the failing widget's place
// is taken by the error view (a plain red box by default).
struct ErrorReporting {
  static std::function<void(const QString& message)>& hook();
  static std::function<WidgetPtr(const QString& message)>& errorViewBuilder();
};

// Builds its child from a function: inline builders in widget trees.
class Builder final : public StatelessWidget {
 public:
  explicit Builder(WidgetBuilder builder, Key key = {})
      : StatelessWidget(std::move(key)), builder_(std::move(builder)) {}
  static WidgetPtr make(WidgetBuilder builder, Key key = {}) {
    return std::make_shared<Builder>(std::move(builder), std::move(key));
  }
  WidgetPtr build(BuildContext& context) const override { return builder_(context); }

 private:
  WidgetBuilder builder_;
};

}  // namespace grivvet::ui
