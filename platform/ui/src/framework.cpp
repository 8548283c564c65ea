/*
 * Keeps a tree of elements in step with changing widget descriptions, and the render boxes in step
 * with the elements. Widgets are replaced freely; an element, with its state or render box, stays
 * as long as the new widget can update it. A change marks an element dirty and queues it with the
 * BuildOwner, whose buildScope rebuilds parents before children. When a rebuild yields another
 * render box, the nearest render-object element above collects its children again.
 */
#include "grivvet/ui/framework.h"

#include "grivvet/ui/render_box.h"

#include <algorithm>
#include <cassert>
#include <unordered_map>

namespace grivvet::ui {

// ----- keys -------------------------------------------------------------------------------------

Key::Key(const GlobalKey& global) : value_(&global) {}

// Equal keys give equal hashes; the reverse need not hold, so updateChildren also compares the
// keys. A global key is hashed by its address.
std::size_t Key::hash() const {
  return std::visit(
      [](const auto& v) -> std::size_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return 0;
        } else if constexpr (std::is_same_v<T, QString>) {
          return qHash(v);
        } else {
          return std::hash<T>()(v);
        }
      },
      value_);
}

const GlobalKey* Key::global() const {
  const auto* g = std::get_if<const GlobalKey*>(&value_);
  return g ? *g : nullptr;
}

GlobalKey::~GlobalKey() = default;

State* GlobalKey::currentState() const {
  auto* se = dynamic_cast<StatefulElement*>(element_);
  return se ? se->state() : nullptr;
}

RenderBox* GlobalKey::currentRenderBox() const {
  return element_ ? element_->renderBox() : nullptr;
}

// ----- widgets ----------------------------------------------------------------------------------

std::unique_ptr<Element> StatelessWidget::createElement() const {
  return std::make_unique<StatelessElement>(*this);
}
std::unique_ptr<Element> StatefulWidget::createElement() const {
  return std::make_unique<StatefulElement>(*this);
}
std::unique_ptr<Element> InheritedWidget::createElement() const {
  return std::make_unique<InheritedElement>(*this);
}
std::unique_ptr<Element> ParentDataWidget::createElement() const {
  return std::make_unique<ParentDataElement>(*this);
}
std::unique_ptr<Element> LeafRenderObjectWidget::createElement() const {
  return std::make_unique<RenderObjectElement>(*this);
}
std::unique_ptr<Element> SingleChildRenderObjectWidget::createElement() const {
  return std::make_unique<SingleChildRenderObjectElement>(*this);
}
std::unique_ptr<Element> MultiChildRenderObjectWidget::createElement() const {
  return std::make_unique<MultiChildRenderObjectElement>(*this);
}

void State::setState(const std::function<void()>& fn) {
  // The change is applied at once and only the rebuild is deferred. After unmount element_ is
  // null, so fn still runs but nothing is scheduled.
  if (fn) fn();
  if (element_) element_->markNeedsBuild();
}

// ----- element ----------------------------------------------------------------------------------

Element::Element(const Widget&) {}
Element::~Element() = default;

std::unique_ptr<Element> inflateWidget(const WidgetPtr& widget, Element* parent,
                                       BuildOwner* owner) {
  auto e = widget->createElement();
  // mount reads the widget's key, so the widget must be set first. The subtree is built by the
  // time this returns, while the caller has not stored the element yet.
  e->setWidget(widget);
  e->mount(parent, owner);
  return e;
}

void Element::mount(Element* parent, BuildOwner* owner) {
  parent_ = parent;
  if (parent) {
    // Links inherited elements into a chain that skips everything between them. With inherited A
    // above inherited B above a leaf, the leaf points to B and B to A.
    inheritedAbove_ = parent->kind_ == Kind::Inherited ? parent : parent->inheritedAbove_;
  }
  owner_ = owner;
  depth_ = parent ? parent->depth_ + 1 : 0;
  active_ = true;
  if (const GlobalKey* g = widget_->key().global()) const_cast<GlobalKey*>(g)->element_ = this;
}

void Element::update(WidgetPtr newWidget) {
  const GlobalKey* g = newWidget->key().global();
  widget_ = std::move(newWidget);
  if (g) const_cast<GlobalKey*>(g)->element_ = this;
}

void Element::unmount() {
  // Another element may have taken over the key since, and its registration must survive.
  if (const GlobalKey* g = widget_->key().global(); g && g->element_ == this) {
    const_cast<GlobalKey*>(g)->element_ = nullptr;
  }
  // Both sides hold raw pointers to each other, so the inherited element has to forget this one
  // before it is destroyed.
  for (Element* dep : dependencies_) static_cast<InheritedElement*>(dep)->dependents_.erase(this);
  dependencies_.clear();
  if (dirty_ && owner_) owner_->forget(this);
  dirty_ = false;
  active_ = false;
}

void Element::markNeedsBuild() {
  // The dirty flag keeps a waiting element from being queued twice, and an unmounted one is not
  // queued at all.
  if (!active_ || dirty_) return;
  dirty_ = true;
  if (owner_) owner_->scheduleBuildFor(this);
}

void Element::rebuild() {
  if (!active_ || !dirty_) return;
  rebuildNow();
}

void Element::rebuildNow() {
  // Cleared before the build, so that a change made during the build can mark and queue the
  // element again.
  dirty_ = false;
  performRebuild();
}

void Element::didChangeDependencies() {
  markNeedsBuild();
}

RenderBox* Element::renderBox() const {
  RenderBox* found = nullptr;
  visitChildren([&](Element& c) {
    if (!found) found = c.renderBox();
  });
  return found;
}

void Element::visitChildren(const std::function<void(Element&)>&) const {}

Element* Element::findInheritedElement(const std::type_info& type) const {
  // Matches the exact widget type, so a subclass of it is passed over. Looking up records no
  // dependency; addDependency does that.
  for (Element* e = inheritedAbove_; e; e = e->inheritedAbove_) {
    if (typeid(*e->widget_) == type) return e;
  }
  return nullptr;
}

void Element::addDependency(Element* inherited) {
  auto* ie = static_cast<InheritedElement*>(inherited);
  // The set tells whether the link is new, which keeps dependencies_ free of duplicates when a
  // build asks repeatedly.
  if (ie->dependents_.insert(this).second) dependencies_.push_back(inherited);
}

std::unique_ptr<Element> Element::updateChild(std::unique_ptr<Element> child,
                                              const WidgetPtr& widget) {
  // Callers re-attach render boxes once the returned child is stored (see performRebuild).
  if (!widget) {
    if (child) {
      child->unmount();
      child.reset();
    }
    return nullptr;
  }
  if (child) {
    // The very same widget object means there is no new description to apply, so the rebuild stops
    // here and the subtree is left alone.
    if (child->widget_ == widget) return child;
    if (Widget::canUpdate(*child->widget_, *widget)) {
      child->update(widget);
      return child;
    }
    // The old subtree is torn down before the new one is inflated, so its state is disposed before
    // the new initState runs.
    child->unmount();
    child.reset();
  }
  return inflateWidget(widget, this, owner_);
}

void Element::renderChildrenChanged() {
  for (Element* e = this; e; e = e->parent_) {
    if (e->kind_ == Kind::RenderObject) {
      auto* ro = static_cast<RenderObjectElement*>(e);
      // During mount the element syncs once its children exist.
      if (ro->renderBox()) ro->syncRenderChildren();
      return;
    }
  }
}

// ----- component elements -----------------------------------------------------------------------

void ComponentElement::mount(Element* parent, BuildOwner* owner) {
  // The base part sets depth, owner and the inherited chain, which children take over when
  // rebuildNow inflates them.
  Element::mount(parent, owner);
  rebuildNow();
}

void ComponentElement::unmount() {
  if (child_) {
    child_->unmount();
    child_.reset();
  }
  Element::unmount();
}

std::function<void(const QString&)>& ErrorReporting::hook() {
  static std::function<void(const QString&)> h;
  return h;
}

std::function<WidgetPtr(const QString&)>& ErrorReporting::errorViewBuilder() {
  static std::function<WidgetPtr(const QString&)> b;
  return b;
}

WidgetPtr defaultErrorView(const QString& message);

void ComponentElement::performRebuild() {
  WidgetPtr built;
  try {
    // Only build() is guarded: a std::exception becomes an error view in place of this child,
    // while the rest of the tree carries on. Other thrown types pass through.
    built = build();
  } catch (const std::exception& e) {
    const QString message = QString::fromUtf8(e.what());
    if (ErrorReporting::hook()) ErrorReporting::hook()(message);
    built = ErrorReporting::errorViewBuilder() ? ErrorReporting::errorViewBuilder()(message)
                                               : defaultErrorView(message);
  }
  // Taken before updateChild, which may free the box; afterwards the pointer is only compared, not
  // followed.
  RenderBox* before = child_ ? child_->renderBox() : nullptr;
  child_ = updateChild(std::move(child_), built);
  // A replaced subtree brings another render box: the render parent re-attaches its children.
  // The new box may reuse the freed one's address, so a box without a parent counts as new too.
  // (Not on the first build: the parent attaches boxes once its own mount is done.)
  RenderBox* after = child_ ? child_->renderBox() : nullptr;
  if (built_ && (after != before || (after && !after->parent())) && parent())
    parent()->renderChildrenChanged();
  built_ = true;
}

RenderBox* ComponentElement::renderBox() const {
  return child_ ? child_->renderBox() : nullptr;
}

void ComponentElement::visitChildren(const std::function<void(Element&)>& fn) const {
  if (child_) fn(*child_);
}

void StatelessElement::update(WidgetPtr newWidget) {
  Element::update(std::move(newWidget));
  rebuildNow();
}

WidgetPtr StatelessElement::build() {
  return static_cast<const StatelessWidget&>(*widget()).build(*this);
}

StatefulElement::StatefulElement(const StatefulWidget& widget)
    : ComponentElement(widget), state_(widget.createState()) {}

void StatefulElement::mount(Element* parent, BuildOwner* owner) {
  // State needs its element and widget before initState. Element::mount is called directly because
  // ComponentElement::mount would build at once, ahead of initState and didChangeDependencies.
  state_->element_ = this;
  state_->widget_ = std::static_pointer_cast<const StatefulWidget>(widget());
  Element::mount(parent, owner);
  state_->initState();
  state_->didChangeDependencies();
  rebuildNow();
}

void StatefulElement::update(WidgetPtr newWidget) {
  // Holding the old widget keeps it alive for didUpdateWidget after both references have moved on.
  auto old = state_->widget_;
  Element::update(newWidget);
  state_->widget_ = std::static_pointer_cast<const StatefulWidget>(newWidget);
  state_->didUpdateWidget(*old);
  rebuildNow();
}

void StatefulElement::didChangeDependencies() {
  // Only noted here and passed on in build(), so several notifications before one rebuild reach
  // the state as a single call.
  dependenciesChanged_ = true;
  markNeedsBuild();
}

WidgetPtr StatefulElement::build() {
  if (dependenciesChanged_) {
    dependenciesChanged_ = false;
    state_->didChangeDependencies();
  }
  return state_->build(*this);
}

void StatefulElement::unmount() {
  // dispose runs after the children are gone but with element_ still set; clearing it last means a
  // later setState runs its function and schedules nothing.
  ComponentElement::unmount();
  state_->dispose();
  state_->element_ = nullptr;
}

void ProxyElement::update(WidgetPtr newWidget) {
  auto old = widget();
  Element::update(std::move(newWidget));
  // Runs before the rebuild, so dependents are already marked when the child subtree is updated,
  // and those rebuilt on the way down come out clean.
  updated(static_cast<const ProxyWidget&>(*old));
  rebuildNow();
}

WidgetPtr ProxyElement::build() {
  // If the new widget carries the same child object, updateChild stops there and only the marked
  // dependents rebuild.
  return static_cast<const ProxyWidget&>(*widget()).child();
}

InheritedElement::InheritedElement(const Widget& widget) : ProxyElement(widget) {
  kind_ = Kind::Inherited;
}

void InheritedElement::updated(const ProxyWidget& oldWidget) {
  const auto& w = static_cast<const InheritedWidget&>(*widget());
  if (!w.updateShouldNotify(static_cast<const InheritedWidget&>(oldWidget))) return;
  // The loop runs over a copy, so it stays valid if a notified element changes dependents_.
  const auto copy = dependents_;
  for (Element* d : copy) d->didChangeDependencies();
}

void InheritedElement::unmount() {
  // Unlinked before the children are unmounted, so none of them calls back into this set while it
  // goes away.
  for (Element* d : dependents_) std::erase(d->dependencies_, this);
  dependents_.clear();
  ProxyElement::unmount();
}

ParentDataElement::ParentDataElement(const Widget& widget) : ProxyElement(widget) {
  kind_ = Kind::ParentData;
}

void ParentDataElement::applyTo(RenderBox& box) const {
  static_cast<const ParentDataWidget&>(*widget()).applyParentData(box);
}

void ParentDataElement::updated(const ProxyWidget& oldWidget) {
  (void)oldWidget;
  if (RenderBox* b = renderBox()) {
    applyTo(*b);
    if (b->parent()) b->parent()->markNeedsLayout();
  }
}

// ----- render-object elements -------------------------------------------------------------------

RenderObjectElement::RenderObjectElement(const Widget& widget) : Element(widget) {
  kind_ = Kind::RenderObject;
}

void RenderObjectElement::mount(Element* parent, BuildOwner* owner) {
  Element::mount(parent, owner);
  box_ = roWidget().createRenderObject(*this);
  roWidget().updateRenderObject(*this, *box_);
}

void RenderObjectElement::update(WidgetPtr newWidget) {
  Element::update(std::move(newWidget));
  roWidget().updateRenderObject(*this, *box_);
}

void RenderObjectElement::unmount() {
  // The widget's hook gets the box while it is still alive; it is freed last.
  roWidget().didUnmountRenderObject(*box_);
  Element::unmount();
  box_.reset();
}

RenderBox* RenderObjectElement::attachableBox(const Element* e) {
  // Walk down to the render box, applying parent data met on the way.
  const Element* cur = e;
  // Collected from the outside in and applied in that order, so where two set the same value the
  // inner one wins.
  std::vector<const ParentDataElement*> data;
  while (cur && cur->kind_ != Kind::RenderObject) {
    if (cur->kind_ == Kind::ParentData) data.push_back(static_cast<const ParentDataElement*>(cur));
    const Element* next = nullptr;
    cur->visitChildren([&](Element& c) {
      if (!next) next = &c;
    });
    cur = next;
  }
  RenderBox* box = cur ? cur->renderBox() : nullptr;
  if (box) {
    for (const auto* pd : data) pd->applyTo(*box);
  }
  return box;
}

void SingleChildRenderObjectElement::mount(Element* parent, BuildOwner* owner) {
  RenderObjectElement::mount(parent, owner);
  if (const auto& w = static_cast<const SingleChildRenderObjectWidget&>(*widget()).child()) {
    child_ = inflateWidget(w, this, owner);
  }
  syncRenderChildren();
}

void SingleChildRenderObjectElement::update(WidgetPtr newWidget) {
  RenderObjectElement::update(std::move(newWidget));
  setChildWidget(static_cast<const SingleChildRenderObjectWidget&>(*widget()).child());
}

void SingleChildRenderObjectElement::setChildWidget(const WidgetPtr& w) {
  child_ = updateChild(std::move(child_), w);
  syncRenderChildren();
}

void SingleChildRenderObjectElement::unmount() {
  // Detached first, because unmounting the child frees the box it points to.
  renderBox()->setChild(nullptr);
  if (child_) {
    child_->unmount();
    child_.reset();
  }
  RenderObjectElement::unmount();
}

void SingleChildRenderObjectElement::visitChildren(const std::function<void(Element&)>& fn) const {
  if (child_) fn(*child_);
}

void SingleChildRenderObjectElement::syncRenderChildren() {
  renderBox()->setChild(child_ ? attachableBox(child_.get()) : nullptr);
}

void MultiChildRenderObjectElement::mount(Element* parent, BuildOwner* owner) {
  RenderObjectElement::mount(parent, owner);
  for (const auto& w : static_cast<const MultiChildRenderObjectWidget&>(*widget()).children()) {
    if (w) children_.push_back(inflateWidget(w, this, owner));
  }
  syncRenderChildren();
}

void MultiChildRenderObjectElement::update(WidgetPtr newWidget) {
  RenderObjectElement::update(std::move(newWidget));
  updateChildren(static_cast<const MultiChildRenderObjectWidget&>(*widget()).children());
}

void MultiChildRenderObjectElement::updateChildren(const WidgetList& widgets) {
  std::vector<std::unique_ptr<Element>> old = std::move(children_);
  children_.clear();
  children_.reserve(widgets.size());
  // Keyed children are found by key wherever they were; unkeyed ones match in order.
  std::unordered_multimap<std::size_t, std::size_t> keyed;
  std::vector<std::size_t> unkeyed;
  for (std::size_t i = 0; i < old.size(); ++i) {
    const Key& k = old[i]->widget()->key();
    if (k.isNull()) {
      unkeyed.push_back(i);
    } else {
      keyed.emplace(k.hash(), i);
    }
  }
  std::size_t nextUnkeyed = 0;
  for (const WidgetPtr& w : widgets) {
    if (!w) continue;
    std::unique_ptr<Element> match;
    if (w->key().isNull()) {
      // An unkeyed slot is used up even if the types differ. Take old unkeyed text and box against
      // one new box: the new box gets the text's slot, cannot update it and is inflated afresh,
      // and the old box is unmounted below.
      if (nextUnkeyed < unkeyed.size()) match = std::move(old[unkeyed[nextUnkeyed++]]);
    } else {
      auto [from, to] = keyed.equal_range(w->key().hash());
      for (auto it = from; it != to; ++it) {
        auto& o = old[it->second];
        // Entries already taken are null, so a second widget with the same key goes on to another
        // element or is inflated.
        if (o && o->widget()->key() == w->key()) {
          match = std::move(o);
          break;
        }
      }
    }
    if (match && !Widget::canUpdate(*match->widget(), *w)) {
      match->unmount();
      match.reset();
    }
    if (match) {
      if (match->widget() != w) match->update(w);
      children_.push_back(std::move(match));
    } else {
      children_.push_back(inflateWidget(w, this, owner()));
    }
  }
  for (auto& o : old) {
    if (o) o->unmount();
  }
  syncRenderChildren();
}

void MultiChildRenderObjectElement::unmount() {
  renderBox()->setChildren({});
  for (auto& c : children_) c->unmount();
  children_.clear();
  RenderObjectElement::unmount();
}

void MultiChildRenderObjectElement::visitChildren(const std::function<void(Element&)>& fn) const {
  for (const auto& c : children_) fn(*c);
}

void MultiChildRenderObjectElement::syncRenderChildren() {
  std::vector<RenderBox*> boxes;
  boxes.reserve(children_.size());
  for (const auto& c : children_) {
    // A child subtree may contain no render box, so this list can be shorter than children_.
    if (RenderBox* b = attachableBox(c.get())) boxes.push_back(b);
  }
  renderBox()->setChildren(std::move(boxes));
}

// ----- build owner ------------------------------------------------------------------------------

void BuildOwner::scheduleBuildFor(Element* e) {
  dirty_.push_back(e);
  // While building, the running loop reaches the appended element by itself, so no new pass is
  // requested.
  if (onBuildScheduled && !building_) onBuildScheduled();
}

void BuildOwner::forget(Element* e) {
  // Replaced in place, not erased, so the indices of a running buildScope stay right.
  std::replace(dirty_.begin(), dirty_.end(), e, static_cast<Element*>(nullptr));
}

void BuildOwner::buildScope() {
  if (building_) return;
  building_ = true;
  // Parents come first: rebuilding one may update its queued children, which are then clean and
  // skipped instead of built twice.
  std::sort(dirty_.begin(), dirty_.end(),
            [](Element* a, Element* b) { return a->depth() < b->depth(); });
  // Elements scheduled meanwhile are appended and handled in the same pass; an element rebuilt
  // by its parent earlier is clean by then, and one unmounted meanwhile was nulled by forget().
  for (std::size_t i = 0; i < dirty_.size(); ++i) {
    // Reached by index because a rebuild may append and so reallocate the vector.
    if (Element* e = dirty_[i]) e->rebuild();
  }
  dirty_.clear();
  building_ = false;
}

}  // namespace grivvet::ui
