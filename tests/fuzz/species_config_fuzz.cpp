// libFuzzer target for the per-species visual configuration files.

#include "deep_mutator.h"
#include "visuals/species_visual_config.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)grivvet::visuals::SpeciesVisualConfig::fromText(
      QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  return 0;
}
