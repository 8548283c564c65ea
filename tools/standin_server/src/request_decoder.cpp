/*
 * Turns the raw path, body and authorization text of a request into typed values. A call that does
 * not fit comes back partly filled, its empty endpoint or method showing how far decoding got,
 * while a key that does not fit gives no value at all. Neither function keeps state.
 */
#include "request_decoder.h"

#include "utils/json_text.h"

#include <QByteArray>

#include <charconv>

namespace grivvet::standin {

DecodedCall decodeCall(bool isPost, std::string_view path, std::string_view body) {
  DecodedCall call;
  // Exactly one path segment is accepted: "/game" names an endpoint, "/" and "/a/b" do not.
  if (!isPost || path.size() < 2 || path[0] != '/' || path.find('/', 1) != std::string_view::npos)
    return call;
  call.endpoint = std::string(path.substr(1));
  call.arguments = parseJsonOrDiscarded(body);
  if (!call.arguments.is_object()) {
    call.arguments = Json::object();
    return call;
  }
  const auto method = call.arguments.find("method");
  if (method == call.arguments.end() || !method->is_string()) return call;
  call.method = method->get<std::string>();
  call.arguments.erase(method);
  return call;
}

std::optional<BasicKey> decodeBasicKey(std::string_view header) {
  constexpr std::string_view prefix = "Basic ";
  if (header.substr(0, prefix.size()) != prefix) return std::nullopt;
  const QByteArray encoded(header.data() + prefix.size(),
                           static_cast<qsizetype>(header.size() - prefix.size()));
  const auto decoded =
      QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  const std::string text = decoded.decoded.toStdString();
  const auto colon = text.find(':');
  // The first colon splits, so "12:ab:c" gives id 12 and key "ab:c".
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  BasicKey out;
  const auto [end, error] = std::from_chars(text.data(), text.data() + colon, out.keyId);
  // The number must reach up to the colon; "12x:k" stops early and is refused.
  if (error != std::errc() || end != text.data() + colon) return std::nullopt;
  out.key = text.substr(colon + 1);
  return out;
}

}  // namespace grivvet::standin
