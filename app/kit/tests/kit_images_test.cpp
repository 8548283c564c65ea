// The kit's shared pictures.
#include "canvas/cache_registry.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/fighter_portrait.h"

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

// A session meets species one after another, each with its portrait: a picture no screen holds
// goes back to its packed form when a battle ends, and comes back with the same pixels.
TEST(KitImagesTest, PicturesNoScreenHoldsArePackedAgainWhenABattleEnds) {
  KitImages::clear();
  const QString path = *FighterPortrait::referencePath(QStringLiteral("bear"));
  QImage shown = KitImages::get(path);
  ASSERT_FALSE(shown.isNull());
  const QImage expected = shown.copy();
  const auto pixels = std::size_t(shown.sizeInBytes());

  CacheRegistry::release(CacheRegistry::Scope::battle);
  EXPECT_GE(CacheRegistry::bytesOf("kit pictures"), pixels) << "a screen still shows it";
  EXPECT_EQ(KitImages::get(path).constBits(), shown.constBits());

  shown = QImage();
  CacheRegistry::release(CacheRegistry::Scope::battle);
  EXPECT_LT(CacheRegistry::bytesOf("kit pictures"), pixels / 4);
  EXPECT_TRUE(KitImages::holds(path));
  EXPECT_EQ(KitImages::get(path), expected);
  KitImages::clear();
}

}  // namespace
}  // namespace grivvet::kit
