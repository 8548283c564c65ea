// libFuzzer target for effect timeline files (the loose asset folder beside the working
// directory takes precedence, so they are outside input): parsed and read as the store does.

#include "deep_mutator.h"
#include "fx/timeline/fx_timeline.h"
#include "utils/json_text.h"

#include <exception>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto j = grivvet::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (j.is_object()) (void)grivvet::fx::FxTimeline::fromJson(j);
  } catch (const std::exception&) {
  }
  return 0;
}
