#include <gtest/gtest.h>

#include "fx/shadow/shadow_fx.h"

namespace grivvet::fx {
namespace {

TEST(ShadowKits, KnownIdsKeepTheirKitAndOthersTakeMoonshades) {
  const struct {
    const char* id;
    double shake;
    bool vanish;
  } rows[] = {{"moonshade", 2, true}, {"void_waker", 3, false}, {"bat_dive", 0, false},
              {"kunai", 0, false},    {"fireball", 2, true},    {"", 2, true}};
  for (const auto& r : rows) {
    EXPECT_EQ(shadowKitFor(r.id).hitShake, r.shake) << r.id;
    EXPECT_EQ(shadowKitFor(r.id).vanish, r.vanish) << r.id;
  }
  EXPECT_EQ(&shadowKitFor("anything"), &shadowKitFor("moonshade"));
}

}  // namespace
}  // namespace grivvet::fx
