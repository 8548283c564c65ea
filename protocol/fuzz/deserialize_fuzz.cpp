// libFuzzer target: every requested type the serializer reads from the server, fed arbitrary
// text. The first byte picks the type, the rest is the body. A read may only fail with one of
// the protocol's errors; whatever it reads must write back and read again to the same text.

#include "deep_mutator.h"
#include "protocol/authentication_response.h"
#include "protocol/records.h"
#include "protocol/serializer.h"
#include "protocol/sign_in_exception.h"
#include "protocol/sign_in_user_info.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

using namespace grivvet::protocol;

namespace {

template <class T>
void roundTrip(std::string_view text) {
  T value;
  try {
    value = Protocol::decode<T>(text);
  } catch (const ProtocolError&) {
    return;
  }
  std::string written;
  try {
    written = Protocol::encode(value);
  } catch (const EncodingError&) {
    return;  // a real number that JSON cannot carry, for one
  }
  const std::string again = Protocol::encode(Protocol::decode<T>(written));
  if (again != written) std::abort();
}

template <class... R>
void addRecords(std::vector<std::function<void(std::string_view)>>& out, TypeList<R...>) {
  (out.push_back(roundTrip<R>), ...);
  (out.push_back(roundTrip<std::optional<R>>), ...);
}

const std::vector<std::function<void(std::string_view)>>& readers() {
  static const auto table = [] {
    std::vector<std::function<void(std::string_view)>> t;
    addRecords(t, AllRecordTypes{});
    addRecords(t, TypeList<AuthenticationResponse, SignInUserInfo, SignInException>{});
    t.push_back(roundTrip<Species>);
    t.push_back(roundTrip<std::vector<std::string>>);
    t.push_back(roundTrip<std::vector<double>>);
    t.push_back(roundTrip<std::vector<Fighter>>);
    t.push_back(roundTrip<std::vector<EntrySlot>>);
    t.push_back(roundTrip<std::vector<BattleRecord>>);
    t.push_back(roundTrip<std::vector<Friendship>>);
    t.push_back(roundTrip<std::vector<OfflineBattleResult>>);
    t.push_back(roundTrip<std::vector<RecruitSummary>>);
    t.push_back(roundTrip<std::vector<ClaimableReward>>);
    t.push_back(roundTrip<std::vector<LeaderboardEntry>>);
    t.push_back(roundTrip<std::vector<AnalyticsUserInfo>>);
    t.push_back(roundTrip<std::vector<MatchHistoryEntry>>);
    t.push_back(roundTrip<std::vector<FriendEntry>>);
    t.push_back(roundTrip<std::optional<std::vector<Fighter>>>);
    t.push_back(roundTrip<TextMap<double>>);
    t.push_back(roundTrip<TextMap<std::vector<double>>>);
    t.push_back(roundTrip<TextMap<std::int64_t>>);
    t.push_back(roundTrip<std::optional<TextMap<std::string>>>);
    t.push_back(roundTrip<std::int64_t>);
    t.push_back(roundTrip<double>);
    t.push_back(roundTrip<bool>);
    t.push_back(roundTrip<std::optional<std::string>>);
    t.push_back(roundTrip<DateTime>);
    t.push_back(roundTrip<ByteData>);
    t.push_back(roundTrip<Duration>);
    t.push_back(roundTrip<Uuid>);
    t.push_back(roundTrip<WebAddress>);
    t.push_back(roundTrip<BigInteger>);
    // Error bodies: envelopes read by class name.
    t.push_back([](std::string_view text) {
      try {
        const std::any value = Protocol::decodeByClassName(text);
        (void)Protocol::isException(value);
      } catch (const ProtocolError&) {
      }
    });
    return t;
  }();
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& table = readers();
  table[data[0] % table.size()](
      std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
