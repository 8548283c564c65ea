#pragma once
// Builds the log messages of the battle engine in one allocation: texts and integers joined.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace grivvet {

namespace message_text_detail {

struct Piece {
  std::string_view text;
  char digits[24];                          // only written for an integer
  Piece(std::string_view t) : text(t) {}    // NOLINT: implicit by design
  Piece(const std::string& t) : text(t) {}  // NOLINT
  Piece(const char* t) : text(t) {}         // NOLINT
  Piece(int64_t v) {                        // NOLINT
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    text = std::string_view(digits, static_cast<size_t>(end - digits));
  }
  Piece(const Piece&) = delete;
};

}  // namespace message_text_detail

// One allocation at the final size, then plain copies: cheaper than appending piece by piece.
template <class... Parts>
std::string concat(const Parts&... parts) {
  const message_text_detail::Piece pieces[] = {message_text_detail::Piece(parts)...};
  size_t size = 0;
  for (const auto& p : pieces) size += p.text.size();
  std::string out(size, '\0');
  char* at = out.data();
  for (const auto& p : pieces) {
    std::char_traits<char>::copy(at, p.text.data(), p.text.size());
    at += p.text.size();
  }
  return out;
}

}  // namespace grivvet
