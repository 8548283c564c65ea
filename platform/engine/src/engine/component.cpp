#include "engine/component.h"

#include <QDebug>

#include <algorithm>
#include <exception>

#include "canvas/vector_state.h"
#include "engine/game.h"
#include "engine/sprite_blit.h"

namespace grivvet {

namespace {

// Structural changes asked for during a walk, applied when the outermost walk ends.
struct Op {
  enum class Kind { Remove, Reparent };
  Kind kind;
  Component* component;
  Component* newParent;
};

int walkDepth = 0;
std::uint64_t nextOrder = 0;
std::vector<Op> queuedOps;
// Walkers iterate a snapshot of child pointers kept on this one stack, so a re-sort during a walk
// never invalidates an iteration and steady frames allocate nothing.
std::vector<Component*> walkStack;
// Components taken out of the tree while their onLoad was still suspended: kept alive until that
// load finishes, because the coroutine will resume into them.
std::vector<std::unique_ptr<Component>> orphans;

}  // namespace

struct TreeOps {
  static void flush();
  static void apply(const Op& op, std::vector<std::unique_ptr<Component>>& grave);
  static void markRemoved(Component* c);
  static void dispose(std::unique_ptr<Component> c);
};

namespace {
struct WalkGuard {
  WalkGuard() { ++walkDepth; }
  ~WalkGuard() {
    if (--walkDepth == 0 && !queuedOps.empty()) TreeOps::flush();
  }
};

void enqueue(Op op) {
  queuedOps.push_back(op);
  if (walkDepth == 0) TreeOps::flush();
}
}  // namespace

void TreeOps::flush() {
  // Hooks run from here (onRemove, onChildrenChanged) queue their own changes for the next round.
  ++walkDepth;
  while (!queuedOps.empty()) {
    std::vector<Op> batch;
    batch.swap(queuedOps);
    std::vector<std::unique_ptr<Component>> grave;
    for (const Op& op : batch) apply(op, grave);
    for (auto& c : grave) markRemoved(c.get());
    for (auto& c : grave) dispose(std::move(c));
  }
  --walkDepth;
}

void TreeOps::apply(const Op& op, std::vector<std::unique_ptr<Component>>& grave) {
  Component* c = op.component;
  Component* oldParent = c->parent_;
  if (!oldParent) return;
  const bool wasMounted = c->mounted_;
  std::unique_ptr<Component> owned = oldParent->takeChild(c);
  if (!owned) return;
  if (wasMounted) oldParent->onChildrenChanged(c, ChildChange::Removed);

  if (op.kind == Op::Kind::Remove) {
    grave.push_back(std::move(owned));
    return;
  }
  Component* np = op.newParent;
  c->parent_ = np;
  c->order_ = ++nextOrder;
  c->removing_ = false;
  if (c->mounted_) {
    np->insertSorted(std::move(owned));
    np->onChildrenChanged(c, ChildChange::Added);
  } else {
    np->pending_.push_back(std::move(owned));
  }
  c->startLoadIfAttached();
}

void TreeOps::markRemoved(Component* c) {
  // The whole subtree counts as removed before any onRemove runs, so a hook that removes or
  // moves a descendant finds it already gone instead of queueing work on a doomed component.
  std::vector<Component*> mounted;
  std::vector<Component*> stack{c};
  while (!stack.empty()) {
    Component* x = stack.back();
    stack.pop_back();
    if (x->mounted_) mounted.push_back(x);
    x->mounted_ = false;
    x->removing_ = false;
    x->removed_ = true;
    for (auto& child : x->pending_) stack.push_back(child.get());
    for (auto it = x->children_.rbegin(); it != x->children_.rend(); ++it)
      stack.push_back(it->get());
  }
  for (Component* x : mounted) x->onRemove();
}

void TreeOps::dispose(std::unique_ptr<Component> c) {
  c->parent_ = nullptr;
  if (c->loadStarted_ && !c->loaded_) {
    c->orphaned_ = true;
    orphans.push_back(std::move(c));
    return;
  }
  // Destroyed here. Refs turn null first: the base destructor runs last, after the members'
  // destructors, which may run dropped callbacks that read a Ref to this very component.
  c->alive_.reset();
}

Component::WalkScope::WalkScope() {
  ++walkDepth;
}

Component::WalkScope::~WalkScope() {
  if (--walkDepth == 0 && !queuedOps.empty()) TreeOps::flush();
}

Component::Component() = default;

Component::~Component() {
  alive_.reset();
  for (auto& c : children_) TreeOps::dispose(std::move(c));
  for (auto& c : pending_) {
    c->removed_ = true;
    TreeOps::dispose(std::move(c));
  }
}

void Component::addChild(std::unique_ptr<Component> child) {
  Q_ASSERT(child && !child->parent_);
  Component* raw = child.get();
  raw->parent_ = this;
  raw->order_ = ++nextOrder;
  pending_.push_back(std::move(child));
  raw->startLoadIfAttached();
}

bool Component::isAttached() const {
  const Component* c = this;
  while (c->parent_) c = c->parent_;
  return c->treeRoot_;
}

void Component::startLoadIfAttached() {
  if (isAttached()) startLoad();
}

void Component::startLoad() {
  if (!loadStarted_) {
    loadStarted_ = true;
    loadTask_ = runLoad(this);
  }
  // Children added before this component joined a game start now. Index loops: a load that
  // finishes at once may add more children.
  for (std::size_t i = 0; i < pending_.size(); ++i) pending_[i]->startLoad();
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->startLoad();
}

QCoro::Task<> Component::runLoad(Component* self) {
  // A component that is not orphaned (a game root) can be destroyed while its load waits; the
  // load still resumes later and must then leave the freed component alone.
  const std::weak_ptr<void> alive = self->aliveToken();
  try {
    co_await self->onLoad();
  } catch (const std::exception& e) {
    qWarning("Component: onLoad failed: %s", e.what());
  }
  if (alive.expired()) co_return;
  self->loaded_ = true;
  if (self->orphaned_) {
    auto it = std::find_if(orphans.begin(), orphans.end(),
                           [self](const auto& p) { return p.get() == self; });
    if (it != orphans.end()) {
      self->alive_.reset();
      orphans.erase(it);  // destroys self; nothing below may touch it
    }
  }
}

QCoro::Task<> Component::onLoad() {
  co_return;
}

void Component::setTreeRoot() {
  treeRoot_ = true;
}

void Component::setLoadedAndMounted() {
  loadStarted_ = true;
  loaded_ = true;
  mounted_ = true;
}

void Component::insertSorted(std::unique_ptr<Component> child) {
  const int p = child->priority_;
  const std::uint64_t o = child->order_;
  auto it = std::upper_bound(children_.begin(), children_.end(), 0,
                             [p, o](int, const std::unique_ptr<Component>& a) {
                               return p < a->priority_ || (p == a->priority_ && o < a->order_);
                             });
  visibleChildren_ += child->invisible_ ? 0 : 1;
  children_.insert(it, std::move(child));
}

std::unique_ptr<Component> Component::takeChild(Component* child) {
  for (auto* list : {&children_, &pending_}) {
    auto it = std::find_if(list->begin(), list->end(),
                           [child](const auto& p) { return p.get() == child; });
    if (it != list->end()) {
      std::unique_ptr<Component> owned = std::move(*it);
      list->erase(it);
      if (list == &children_ && !owned->invisible_) --visibleChildren_;
      return owned;
    }
  }
  return nullptr;
}

void Component::removeFromParent() {
  if (!parent_ || removing_ || removed_) return;
  removing_ = true;
  enqueue({Op::Kind::Remove, this, nullptr});
}

void Component::removeAllChildren() {
  std::vector<Component*> all;
  for (auto& c : children_) all.push_back(c.get());
  for (auto& c : pending_) all.push_back(c.get());
  ++walkDepth;  // apply as one batch
  for (Component* c : all) c->removeFromParent();
  --walkDepth;
  if (walkDepth == 0 && !queuedOps.empty()) TreeOps::flush();
}

void Component::reparent(Component* newParent) {
  if (!parent_ || !newParent || newParent == parent_ || newParent == this || removed_ ||
      newParent->removed_)
    return;
  enqueue({Op::Kind::Reparent, this, newParent});
}

void Component::setPriority(int priority) {
  if (priority == priority_) return;
  priority_ = priority;
  if (!parent_ || !mounted_) return;
  if (std::unique_ptr<Component> self = parent_->takeChild(this))
    parent_->insertSorted(std::move(self));
}

Game* Component::findGame() const {
  const Component* c = this;
  while (c->parent_) c = c->parent_;
  return c->treeRoot_ ? static_cast<Game*>(const_cast<Component*>(c)) : nullptr;
}

Component* Component::topLevelAncestor() {
  Component* c = this;
  while (c->parent_ && !c->parent_->treeRoot_) c = c->parent_;
  return c->parent_ ? c : nullptr;
}

std::weak_ptr<void> Component::aliveToken() {
  if (!alive_) alive_ = std::make_shared<char>(0);
  return alive_;
}

void Component::mountLoadedChildren() {
  std::vector<std::unique_ptr<Component>> ready;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if ((*it)->loaded_ && !(*it)->removing_) {
      ready.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  if (ready.empty()) return;
  Game* game = findGame();
  for (auto& c : ready) {
    Component* raw = c.get();
    insertSorted(std::move(c));
    raw->mounted_ = true;
    if (game && !game->size().isEmpty()) raw->onGameResize(game->size());
    raw->onMount();
    onChildrenChanged(raw, ChildChange::Added);
  }
}

void Component::updateTree(double dt) {
  WalkGuard guard;
  mountPendingChildren();
  update(dt);
  if (!removing_) updateChildren(dt);
}

void Component::updateChildren(double dt) {
  if (children_.empty()) return;
  const std::size_t base = walkStack.size();
  for (const auto& c : children_) walkStack.push_back(c.get());
  const std::size_t end = walkStack.size();
  for (std::size_t i = base; i < end; ++i) {
    Component* c = walkStack[i];
    if (!c->removing_) c->updateTree(dt);
  }
  walkStack.resize(base);
}

void Component::renderTree(QPainter& painter) {
  WalkGuard guard;
  clearWideVectorState();  // the drawing before this one may have been Qt's
  render(painter);
  renderChildren(painter);
}

void Component::renderChildren(QPainter& painter) {
  if (children_.empty()) return;
  const std::size_t base = walkStack.size();
  for (const auto& c : children_) walkStack.push_back(c.get());
  const std::size_t end = walkStack.size();
  for (std::size_t i = base; i < end; ++i) {
    Component* c = walkStack[i];
    if (c->removing_ || c->invisible_) continue;
    if (c->rendersDeferrable()) {
      const DeferredBlits hold(&painter);
      c->renderTree(painter);
    } else {
      DeferredBlits::flush();
      c->renderTree(painter);
    }
  }
  DeferredBlits::flush();
  walkStack.resize(base);
}

void Component::setInvisible() {
  if (invisible_) return;
  invisible_ = true;
  if (parent_ &&
      std::find_if(parent_->children_.begin(), parent_->children_.end(),
                   [this](const auto& p) { return p.get() == this; }) != parent_->children_.end())
    --parent_->visibleChildren_;
}

void Component::gameResized(QSizeF size) {
  for (const auto& c : children_) {
    c->onGameResize(size);
    c->gameResized(size);
  }
}

}  // namespace grivvet
