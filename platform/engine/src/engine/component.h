#pragma once
// Component: a node of the game's scene tree.
//
// Children are kept ordered by priority, then by the order they were added; that one order is both
// the update order and the draw order (a parent updates and draws before its children). A scene
// that needs another draw order overrides renderTree.
//
// Lifecycle, in this order for every component:
//   add()      the child is pending; once the parent belongs to a game, onLoad() starts at once
//              (a coroutine that may await, e.g. image loads).
//   onMount()  at the start of the parent's next update after the load has finished; the child is
//              then in children() and is updated in that same step.
//   update/render every step while mounted.
//   onRemove() when the removal is applied; the component (and its subtree) is then destroyed.
//
// The tree is never changed under a walker: removals and re-parenting asked for while any tree is
// being updated or drawn are queued and applied when that outermost walk ends (after the update
// pass, or after the render pass). Outside a walk they apply at once. Adding is always deferred to
// the mount point above.

#include <QSizeF>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include <qcoro/qcorotask.h>

class QPainter;

namespace grivvet {

class Game;

enum class ChildChange { Added, Removed };

class Component {
 public:
  Component();
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // --- Tree ---------------------------------------------------------------------------------
  Component* parent() const { return parent_; }
  // Mounted children in update/draw order. Pending (not yet mounted) children are not listed.
  const std::vector<std::unique_ptr<Component>>& children() const { return children_; }
  // Children added but not yet mounted, in the order they were added.
  const std::vector<std::unique_ptr<Component>>& pendingChildren() const { return pending_; }

  // Takes ownership; returns the child for convenience.
  template <class T>
  T* add(std::unique_ptr<T> child) {
    static_assert(std::is_base_of_v<Component, T>);
    T* raw = child.get();
    addChild(std::unique_ptr<Component>(std::move(child)));
    return raw;
  }
  // Builds a T from args and adds it.
  template <class T, class... Args>
  T* addNew(Args&&... args) {
    return add(std::make_unique<T>(std::forward<Args>(args)...));
  }

  // Removes this component with its subtree (see the header comment for when it applies).
  void removeFromParent();
  // Removes every child (mounted and pending).
  void removeAllChildren();
  // Moves this component with its subtree under newParent. It keeps its loaded/mounted state
  // (no onRemove/onMount); both parents get onChildrenChanged. Deferred like a removal.
  void reparent(Component* newParent);

  // Mounted direct children that are (or derive from) T, in order.
  template <class T>
  std::vector<T*> childrenOfType() const {
    std::vector<T*> out;
    for (const auto& c : children_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  T* firstChildOfType() const {
    for (const auto& c : children_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  // Removes every child (mounted or pending) that is a T, e.g. all move effects of a sprite.
  template <class T>
  void removeChildrenOfType() {
    std::vector<Component*> found;
    for (const auto* list : {&children_, &pending_})
      for (const auto& c : *list)
        if (dynamic_cast<T*>(c.get())) found.push_back(c.get());
    for (Component* c : found) c->removeFromParent();
  }
  // Whether this component is (or derives from) T; works for marker types such as TransientFx.
  template <class T>
  bool is() const {
    return dynamic_cast<const T*>(this) != nullptr;
  }
  // The nearest ancestor that is a T, or null.
  template <class T>
  T* findAncestor() const {
    for (Component* p = parent_; p; p = p->parent_)
      if (auto* t = dynamic_cast<T*>(p)) return t;
    return nullptr;
  }
  // The game this component belongs to, or null while it is detached.
  Game* findGame() const;
  // The ancestor (or this) whose parent is the game; null when not under a game.
  Component* topLevelAncestor();

  // --- Order --------------------------------------------------------------------------------
  int priority() const { return priority_; }
  // Re-sorts the parent's children at once.
  void setPriority(int priority);

  // --- State --------------------------------------------------------------------------------
  bool isLoaded() const { return loaded_; }
  bool isMounted() const { return mounted_; }
  // A removal has been asked for and not yet applied.
  bool isRemoving() const { return removing_; }
  // The removal was applied (seen only by an onLoad that outlived its tree, or in onRemove).
  bool isRemoved() const { return removed_; }
  // Never drawn (effects, timers): render walks skip it and its subtree.
  bool isInvisible() const { return invisible_; }
  // Whether some mounted child is drawn.
  bool hasVisibleChildren() const { return visibleChildren_ > 0; }

  // --- Hooks --------------------------------------------------------------------------------
  // Runs once, from the moment the component belongs to a game. May co_await; code after an
  // await must check isRemoved() before touching the tree (the component then has no parent),
  // and a game, which its owner may destroy mid-load, must first check a Ref to itself.
  virtual QCoro::Task<> onLoad();
  virtual void onMount() {}
  virtual void onRemove() {}
  // The game's view size changed; also called on mount when the game already has a size.
  virtual void onGameResize(QSizeF size) { (void)size; }
  virtual void onChildrenChanged(Component* child, ChildChange change) {
    (void)child;
    (void)change;
  }
  virtual void update(double dt) { (void)dt; }
  virtual void render(QPainter& painter) { (void)painter; }

  // Mounts loaded pending children, then update(dt), then each mounted child's updateTree.
  virtual void updateTree(double dt);
  // render(), then each child's renderTree. Positioned components wrap this in their transform.
  virtual void renderTree(QPainter& painter);

  // --- Weak references ----------------------------------------------------------------------
  // A pointer that turns null when its component is destroyed: for code that resumes after an
  // await or keeps a component between frames. A component the tree destroys (a removal, its
  // parent's destruction, the end of an orphaned load) reads null from before its destructors
  // run; one deleted by its owner (a game) from its base destructor on.
  template <class T>
  class Ref {
   public:
    Ref() = default;
    Ref(T* component)  // NOLINT: implicit on purpose
        : ptr_(component), token_(component ? component->aliveToken() : std::weak_ptr<void>()) {}
    T* get() const { return token_.expired() ? nullptr : ptr_; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

   private:
    T* ptr_ = nullptr;
    std::weak_ptr<void> token_;
  };

 protected:
  // Mounts loaded pending children (the start of updateTree). The game root calls it from its
  // own tree advance.
  void mountPendingChildren() {
    if (!pending_.empty()) mountLoadedChildren();
  }
  // Updates each mounted child's tree in order, skipping those being removed.
  void updateChildren(double dt);
  // Draws each mounted child's tree in order, skipping those being removed. The fast-path
  // sprite draws of children that say rendersDeferrable() are held back and made together
  // (DeferredBlits in engine/sprite_blit.h), flushed before any other child draws and when
  // the walk ends.
  void renderChildren(QPainter& painter);
  // True only when renderTree() draws nothing but fast-path sprite draws, or flushes the
  // held-back draws (DeferredBlits::flush) before drawing anything else: leaf sprites.
  virtual bool rendersDeferrable() const { return false; }

  // Marks this component as the root of a tree (the game): its descendants load at once.
  void setTreeRoot();
  void setLoadedAndMounted();
  void setInvisible();
  void startLoad();

  // Marks a tree walk: structural changes asked for inside are applied when the outermost ends.
  struct WalkScope {
    WalkScope();
    ~WalkScope();
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;
  };

 private:
  friend class Game;
  friend struct TreeOps;

  void addChild(std::unique_ptr<Component> child);
  void mountLoadedChildren();
  bool isAttached() const;
  void startLoadIfAttached();
  static QCoro::Task<> runLoad(Component* self);
  void insertSorted(std::unique_ptr<Component> child);
  std::unique_ptr<Component> takeChild(Component* child);
  std::weak_ptr<void> aliveToken();
  void gameResized(QSizeF size);

  Component* parent_ = nullptr;
  std::vector<std::unique_ptr<Component>> children_;
  std::vector<std::unique_ptr<Component>> pending_;
  std::shared_ptr<char> alive_;
  QCoro::Task<> loadTask_;
  std::uint64_t order_ = 0;
  int priority_ = 0;
  int visibleChildren_ = 0;  // mounted children that are drawn
  bool treeRoot_ = false;
  bool loadStarted_ = false;
  bool loaded_ = false;
  bool mounted_ = false;
  bool removing_ = false;
  bool removed_ = false;
  bool orphaned_ = false;
  bool invisible_ = false;
};

// Type markers callers mix into their components and test with Component::is<T>().
// A short-lived effect the scene may clear in bulk.
class TransientFx {
 public:
  virtual ~TransientFx() = default;
};
// Drawn in screen space after the stage, without the stage transform.
class ScreenSpaceFx {
 public:
  virtual ~ScreenSpaceFx() = default;
};

}  // namespace grivvet
