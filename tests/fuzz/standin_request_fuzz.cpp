// libFuzzer target for the stand-in's request decoding and every endpoint method behind it. The
// input is "<endpoint>\n<body>" (a POST to /<endpoint>); the call goes to a fresh in-memory game
// with one signed-in account that owns one fighter, with that account's key, or without a key
// when the input starts with '!'. No input may crash it or make it throw.

#include "deep_mutator.h"
#include "request_decoder.h"
#include "standin_game.h"

#include <QByteArray>

#include <cstdlib>
#include <string>
#include <string_view>

using grivvet::standin::Game;
using grivvet::standin::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool withKey = !input.starts_with('!');
  if (!withKey) input.remove_prefix(1);
  const auto newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string path = "/" + std::string(input.substr(0, newline));
  const auto call = grivvet::standin::decodeCall(true, path, input.substr(newline + 1));
  if (call.method.empty()) return 0;

  Game game(1, "");
  const auto auth =
      game.call("account", "authenticate", Json{{"deviceIdentifier", "fuzz-device"}}, std::nullopt);
  const Json key = Json::parse(auth.body);
  const std::string header =
      "Basic " + QByteArray::fromStdString(std::to_string(key["keyId"].get<std::int64_t>()) + ":" +
                                           key["key"].get<std::string>())
                     .toBase64()
                     .toStdString();
  const auto account = Json::parse(
      game.call("account", "login", Json{{"deviceIdentifier", "fuzz-device"}}, header).body);
  game.call("fighter", "recruit",
            Json{{"name", "Fuzzy"}, {"species", "owl"}, {"accountId", account["id"]}}, header);
  const auto answer = game.call(call.endpoint, call.method, call.arguments,
                                withKey ? std::optional<std::string>(header) : std::nullopt);
  if (answer.status < 200 || answer.status > 599) std::abort();
  return 0;
}
