// libFuzzer targets for the rules' JSON records read from outside: a fighter (server snapshots,
// the stand-in's stored fighters) or a battle outcome (the server's battle answer), chosen at
// build time by GRIVVET_FUZZ_RECORD. A read may fail with an exception only; what it reads must
// write and read again to the same text.

#include "deep_mutator.h"
#include "models/battle_outcome.h"
#include "simulation/fighter.h"
#include "utils/json_text.h"

#include <cstdlib>
#include <exception>
#include <string_view>

namespace {

template <class Record>
void roundTrip(std::string_view text) {
  std::string written;
  try {
    written = Record::fromJson(grivvet::parseJson(text)).toJson().dump();
  } catch (const std::exception&) {
    return;
  }
  const std::string again = Record::fromJson(grivvet::parseJson(written)).toJson().dump();
  if (again != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
#if GRIVVET_FUZZ_RECORD == 1
  roundTrip<grivvet::Fighter>(text);
#else
  roundTrip<grivvet::BattleOutcome>(text);
#endif
  return 0;
}
