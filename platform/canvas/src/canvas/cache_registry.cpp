/*
 * Keeps a process-wide list of caches, each with callbacks that report its bytes and give them
 * back. add files a Spec under a fresh id and returns the Handle that owns the entry; resetting or
 * destroying the Handle removes it. The totals are sums over the snapshot that rows takes, and
 * release runs the callbacks of one scope. The callbacks run with the registry's mutex held.
 */
#include "canvas/cache_registry.h"

#include <algorithm>
#include <mutex>

namespace grivvet {
namespace {

struct Entry {
  unsigned long long id;
  CacheRegistry::Spec spec;
};

struct Registry {
  // Recursive: a release may drop an object that holds a handle of its own.
  std::recursive_mutex mutex;
  std::vector<Entry> entries;
  // Starts at 1 because a Handle with id 0 owns no entry.
  unsigned long long nextId = 1;
};

// Never destroyed: caches of function-local statics unregister during exit in any order.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

CacheRegistry::Handle& CacheRegistry::Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    // The entry held so far leaves the list before the new id is taken over; otherwise it would
    // stay listed with no owner.
    reset();
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

void CacheRegistry::Handle::reset() {
  if (id_ == 0) return;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.entries, [id = id_](const Entry& e) { return e.id == id; });
  id_ = 0;
}

CacheRegistry::Handle CacheRegistry::add(Spec spec) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const unsigned long long id = r.nextId++;
  r.entries.push_back({id, std::move(spec)});
  return Handle(id);
}

std::vector<CacheRegistry::Row> CacheRegistry::rows() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<Row> out;
  out.reserve(r.entries.size());
  // An entry without a bytes callback is still listed, with 0.
  for (const Entry& e : r.entries)
    out.push_back(
        {e.spec.name, e.spec.kind, e.spec.scope, e.spec.bytes ? e.spec.bytes() : 0, e.spec.limit});
  return out;
}

std::size_t CacheRegistry::bytesOf(const std::string& name) {
  for (const Row& row : rows())
    if (row.name == name) return row.bytes;
  return 0;
}

std::size_t CacheRegistry::totalBytes() {
  std::size_t total = 0;
  for (const Row& row : rows()) total += row.bytes;
  return total;
}

std::size_t CacheRegistry::totalBytes(Kind kind) {
  std::size_t total = 0;
  for (const Row& row : rows())
    if (row.kind == kind) total += row.bytes;
  return total;
}

void CacheRegistry::release(Scope scope) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // By id, not by place: a release may add or drop entries.
  std::vector<unsigned long long> ids;
  for (const Entry& e : r.entries)
    if (e.spec.scope == scope && e.spec.release) ids.push_back(e.id);
  for (unsigned long long id : ids) {
    auto it = std::find_if(r.entries.begin(), r.entries.end(),
                           [id](const Entry& e) { return e.id == id; });
    // An earlier callback in this pass may have unregistered this entry.
    if (it == r.entries.end()) continue;
    // Called through a copy, since the callback may erase its own entry, and with it the stored
    // function, or make the vector move its entries.
    auto give = it->spec.release;
    give();
  }
}

void CacheRegistry::releaseAll() {
  release(Scope::process);
  release(Scope::battle);
}

}  // namespace grivvet
