#pragma once
// A libFuzzer mutator that also reaches deep nesting, which byte mutations within a few KiB never
// do: now and then it opens a run of a few hundred arrays or objects at a random point (past
// the parser's nesting bound) before the usual mutations. Include once per fuzz target.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
  std::minstd_rand rng(seed);
  if (rng() % 8 != 0) return LLVMFuzzerMutate(data, size, maxSize);
  static const char* const kOpeners[] = {"[", "{\"a\":", "{\"slots\":", "[0,"};
  const std::string opener = kOpeners[rng() % 4];
  const std::size_t levels = 100 + rng() % 400;
  std::string run;
  for (std::size_t i = 0; i < levels && run.size() + opener.size() <= maxSize / 2; ++i)
    run += opener;
  const std::size_t at = size == 0 ? 0 : rng() % (size + 1);
  if (size + run.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memmove(data + at + run.size(), data + at, size - at);
  std::memcpy(data + at, run.data(), run.size());
  return size + run.size();
}
