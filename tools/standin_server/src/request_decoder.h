#pragma once
// Reading of what a request to the stand-in carries, before any game rule sees it: the endpoint
// call a POST body names, and the key id and key of a "Basic" authorization header. Pure
// functions of their text, so that fuzzing covers them without a server.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grivvet::standin {

using Json = nlohmann::ordered_json;

struct DecodedCall {
  std::string endpoint;  // empty when the request names no endpoint (not a POST to /<name>)
  std::string method;    // empty when the body is no JSON object with a "method" text
  Json arguments;        // the body's other members
};

DecodedCall decodeCall(bool isPost, std::string_view path, std::string_view body);

struct BasicKey {
  std::int64_t keyId = 0;
  std::string key;
};

// "Basic " + base64 of "<key id>:<key>"; none for anything else.
std::optional<BasicKey> decodeBasicKey(std::string_view header);

}  // namespace grivvet::standin
