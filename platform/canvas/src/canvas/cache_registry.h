#pragma once
// CacheRegistry: the one owner of the list of what the process keeps beyond what its screens and
// battles hold right now: caches (pictures, masks, runs kept for a later frame) and reserves
// (memory mapped or touched ahead, so a frame faults no pages in). Each registers its name, its
// cap and how to read its bytes; the memory bench prints them all, and whoever ends a phase (a
// battle, memory pressure) asks every entry of a scope to give back what no one holds.
//
//   class GlowCache {
//     CacheRegistry::Handle entry_ = CacheRegistry::add({.name = "edge glow masks",
//                                                        .limit = kBudget,
//                                                        .scope = CacheRegistry::Scope::battle,
//                                                        .bytes = [this] { return bytes_; },
//                                                        .release = [this] { clear(); }});
//   };
//
// A cache earns its bytes by a frame it keeps in time; its cap is what that frame needs. Entries
// are read and released on the thread that registers them (the UI thread).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace grivvet {

class CacheRegistry {
 public:
  enum class Kind {
    // Copies made on demand and kept for the next frame that asks.
    cache,
    // Memory taken ahead of the frames that use it.
    reserve,
  };

  // When what no one holds may go without a frame paying for it again.
  enum class Scope {
    // Needed by every screen: released only under memory pressure.
    process,
    // Filled by a battle's load and frames: released when the battle ends.
    battle,
  };

  struct Spec {
    // Shown by the memory bench; unique among the live entries.
    std::string name;
    Kind kind = Kind::cache;
    // The most it keeps; 0 where its users bound it (what it holds is held elsewhere too).
    std::size_t limit = 0;
    Scope scope = Scope::process;
    // What it holds now.
    std::function<std::size_t()> bytes = {};
    // Gives back what no one else holds; none: nothing it can give.
    std::function<void()> release = {};
  };

  struct Row {
    std::string name;
    Kind kind;
    Scope scope;
    std::size_t bytes;
    std::size_t limit;
  };

  // A registration: the entry leaves the list when its handle goes, so an owner holds it as a
  // member declared after what `bytes` and `release` read.
  class Handle {
   public:
    Handle() = default;
    Handle(Handle&& other) noexcept : id_(other.id_) { other.id_ = 0; }
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset();
    explicit operator bool() const { return id_ != 0; }

   private:
    friend class CacheRegistry;
    explicit Handle(unsigned long long id) : id_(id) {}
    unsigned long long id_ = 0;
  };

  [[nodiscard]] static Handle add(Spec spec);

  // Every live entry with its bytes now, in the order they registered.
  static std::vector<Row> rows();
  // What the live entry named `name` holds now; 0 where none is.
  static std::size_t bytesOf(const std::string& name);
  static std::size_t totalBytes();
  static std::size_t totalBytes(Kind kind);

  // Each entry of `scope` gives back what no one holds (battle end: Scope::battle).
  static void release(Scope scope);
  // Every entry, both scopes (memory pressure; tests).
  static void releaseAll();
};

}  // namespace grivvet
