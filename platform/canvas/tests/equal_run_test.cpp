#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "canvas/equal_run.h"

using namespace grivvet;

// Rows of stretches one to eleven cells long, asked from every cell up to every end: the end of
// the stretch as cell by cell, never past `to` (each row holds no cell past it, so a sanitized
// build also catches a read beyond).
TEST(EqualRun, EndsAsCellByCell) {
  std::mt19937 rng(2);
  std::vector<int> values;
  while (values.size() < 40) {
    const int value = int(rng() % 3) - 1, length = 1 + int(rng() % 11);
    for (int i = 0; i < length; ++i) values.push_back(value);
  }
  for (int to = 0; to < 40; ++to) {
    std::vector<int> row(values.begin(), values.begin() + to + 1);
    for (int from = 0; from <= to; ++from) {
      int want = from;
      while (want < to && row[std::size_t(want + 1)] == row[std::size_t(from)]) ++want;
      EXPECT_EQ(equalRunEnd(row.data(), from, to), want) << from << ".." << to;
    }
  }
}
