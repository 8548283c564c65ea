/*
 * Checks that uuidV4 returns lower-case version 4 text and that 200 calls give 200 different ids.
 */
#include "utils/uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace grivvet {
namespace {

TEST(Uuid, IsVersion4TextAndUnique) {
  // The fixed 4 is the version digit; [89ab] is the variant digit.
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = uuidV4();
    EXPECT_TRUE(std::regex_match(id, shape)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace grivvet
