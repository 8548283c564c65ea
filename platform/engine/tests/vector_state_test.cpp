/*
 * Checks that a component's update and render run with the upper halves of the 256-bit registers
 * cleared, even when tick or paint is entered with them in use. A probe component records the
 * state it sees inside each callback, and the test reads those flags after every frame.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "engine/game.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>

using namespace grivvet;

namespace {

// XGETBV with ECX = 1 reports which register states are in use; bit 2 is the upper halves of
// the 256-bit registers.
bool canReadVectorState() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_AVX) || !(c & bit_OSXSAVE)) return false;
  // Leaf 0xD, subleaf 1 tells in EAX bit 2 whether XGETBV accepts ECX = 1; without that support
  // the instruction in upperHalvesInUse would fault.
  return __get_cpuid_count(0xD, 1, &a, &b, &c, &d) && (a & (1u << 2));
}

bool upperHalvesInUse() {
  unsigned lo, hi;
  asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
  return lo & 4;
}

// What a Qt vector fill leaves behind.
void dirtyUpperHalves() {
  asm volatile("vinsertf128 $1, %%xmm0, %%ymm1, %%ymm1" ::: "xmm1");
}

struct StateProbe : Component {
  bool dirtyInUpdate = false, dirtyInRender = false;
  void update(double) override { dirtyInUpdate = upperHalvesInUse(); }
  void render(QPainter&) override { dirtyInRender = upperHalvesInUse(); }
};

TEST(WideVectorState, ComponentsUpdateAndRenderWithTheUpperHalvesCleared) {
  if (!canReadVectorState()) GTEST_SKIP() << "the CPU does not report its vector state";
  Game game;
  auto* probe = game.addNew<StateProbe>();
  game.tick(0.1);
  QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  for (int frame = 0; frame < 2; ++frame) {
    dirtyUpperHalves();
    ASSERT_TRUE(upperHalvesInUse());
    game.tick(0.1);
    // The tick is expected to clear the state, so it is dirtied again; otherwise paint would start
    // clean and prove nothing.
    dirtyUpperHalves();
    game.paint(painter);
    EXPECT_FALSE(probe->dirtyInUpdate);
    EXPECT_FALSE(probe->dirtyInRender);
  }
}

}  // namespace
#endif
