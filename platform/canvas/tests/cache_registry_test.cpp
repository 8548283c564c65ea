// CacheRegistry: entries read their bytes when asked, leave with their handle, and release by
// scope, also when a release drops an entry of its own.

#include "canvas/cache_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace grivvet {
namespace {

using Kind = CacheRegistry::Kind;
using Scope = CacheRegistry::Scope;

// Searches a fresh listing and hands back a copy of the first row with that name. Nullopt stands
// for "not registered", so the tests also use it as a presence check.
std::optional<CacheRegistry::Row> rowOf(const std::string& name) {
  for (const auto& row : CacheRegistry::rows())
    if (row.name == name) return row;
  return std::nullopt;
}

// A cache of a byte count that release empties.
struct FakeCache {
  // Both callbacks capture `this`, so a registered FakeCache has to stay at its address; the tests
  // therefore build it in place, on the stack or behind a unique_ptr.
  explicit FakeCache(std::string name, Scope scope = Scope::process, Kind kind = Kind::cache)
      : entry(CacheRegistry::add({.name = std::move(name),
                                  .kind = kind,
                                  .limit = 100,
                                  .scope = scope,
                                  .bytes = [this] { return bytes; },
                                  .release = [this] { bytes = 0; }})) {}
  std::size_t bytes = 0;
  // Declared after `bytes`, so the count is already 0 when the entry registers, and the entry is
  // gone before the count it reads.
  CacheRegistry::Handle entry;
};

TEST(CacheRegistry, RowsReadBytesWhenAskedAndLeaveWithTheirHandle) {
  // The registry is shared by the whole process, so totals are compared with this baseline rather
  // than with 0.
  const std::size_t before = CacheRegistry::totalBytes();
  std::optional<FakeCache> cache(std::in_place, "test glyphs");
  ASSERT_TRUE(rowOf("test glyphs"));
  EXPECT_EQ(rowOf("test glyphs")->bytes, 0u);
  EXPECT_EQ(rowOf("test glyphs")->limit, 100u);
  cache->bytes = 40;
  EXPECT_EQ(rowOf("test glyphs")->bytes, 40u);
  EXPECT_EQ(CacheRegistry::totalBytes(), before + 40);

  // A moved handle keeps the one entry; the moved-from one removes nothing.
  CacheRegistry::Handle moved = std::move(cache->entry);
  EXPECT_FALSE(cache->entry);
  EXPECT_TRUE(rowOf("test glyphs"));
  // The cache must still be alive here, as the moved entry's callbacks read it.
  moved.reset();
  EXPECT_FALSE(rowOf("test glyphs"));
  cache.reset();
  // The 40 bytes left with the entry, though nothing released them.
  EXPECT_EQ(CacheRegistry::totalBytes(), before);
}

TEST(CacheRegistry, TotalsByKind) {
  const std::size_t caches = CacheRegistry::totalBytes(Kind::cache);
  const std::size_t reserves = CacheRegistry::totalBytes(Kind::reserve);
  FakeCache cache("test runs");
  FakeCache reserve("test arena", Scope::process, Kind::reserve);
  cache.bytes = 7;
  reserve.bytes = 30;
  EXPECT_EQ(CacheRegistry::totalBytes(Kind::cache), caches + 7);
  EXPECT_EQ(CacheRegistry::totalBytes(Kind::reserve), reserves + 30);
}

TEST(CacheRegistry, ReleaseGivesBackOnlyTheScopeAsked) {
  struct Case {
    const char* what;
    void (*release)();
    std::size_t processLeft, battleLeft;
  };
  // Each row gives what is left of 5 process and 9 battle bytes: a battle release leaves 5 and 0.
  const Case cases[] = {
      {"battle end", [] { CacheRegistry::release(Scope::battle); }, 5, 0},
      {"pressure", [] { CacheRegistry::release(Scope::process); }, 0, 9},
      {"everything", &CacheRegistry::releaseAll, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, because a release zeroes the counts.
    FakeCache hub("test hub pictures", Scope::process);
    FakeCache battle("test battle masks", Scope::battle);
    hub.bytes = 5;
    battle.bytes = 9;
    c.release();
    EXPECT_EQ(hub.bytes, c.processLeft);
    EXPECT_EQ(battle.bytes, c.battleLeft);
  }
}

TEST(CacheRegistry, AReleaseMayDropLaterEntries) {
  // A store whose release destroys a cache registered after it, which must then not be called.
  std::unique_ptr<FakeCache> inner;
  // Declared before `outer`, like `inner`, since its callback refers to both.
  int released = 0;
  CacheRegistry::Handle outer =
      CacheRegistry::add({.name = "test outer", .scope = Scope::battle, .release = [&] {
                            ++released;
                            inner.reset();
                          }});
  // Registered second, so it is still waiting its turn when the outer release destroys it; a call
  // after that would write through a dangling `this`.
  inner = std::make_unique<FakeCache>("test inner", Scope::battle);
  CacheRegistry::release(Scope::battle);
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(inner);
  EXPECT_FALSE(rowOf("test inner"));
}

}  // namespace
}  // namespace grivvet
