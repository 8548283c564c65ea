#pragma once
// Builds the log messages of the battle engine in one allocation: texts and integers joined.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "simulation/shared_text.h"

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

template <size_t N>
void copyPieces(char* at, const Piece (&pieces)[N]) {
  for (const auto& p : pieces) {
    std::char_traits<char>::copy(at, p.text.data(), p.text.size());
    at += p.text.size();
  }
}

template <size_t N>
size_t sizeOf(const Piece (&pieces)[N]) {
  size_t size = 0;
  for (const auto& p : pieces) size += p.text.size();
  return size;
}

}  // namespace message_text_detail

// One allocation at the final size, then plain copies: cheaper than appending piece by piece.
template <class... Parts>
std::string concat(const Parts&... parts) {
  const message_text_detail::Piece pieces[] = {message_text_detail::Piece(parts)...};
  std::string out(message_text_detail::sizeOf(pieces), '\0');
  message_text_detail::copyPieces(out.data(), pieces);
  return out;
}

// The same, cut out of the arena's shared blocks.
template <class... Parts>
SharedText concat(SharedText::Arena& arena, const Parts&... parts) {
  const message_text_detail::Piece pieces[] = {message_text_detail::Piece(parts)...};
  const size_t size = message_text_detail::sizeOf(pieces);
  message_text_detail::copyPieces(arena.reserve(size), pieces);
  return arena.cut(size);
}

// The text arena of the battle this thread is resolving, so that the messages effect hooks return
// go straight into the battle's blocks. Null outside a battle. Per thread, like DamageContext: a
// thread resolves one battle at a time.
struct BattleText {
  static constinit inline thread_local SharedText::Arena* arena = nullptr;
};

// A hook's message: cut from the battle's arena, or given a block of its own outside a battle.
template <class... Parts>
SharedText hookMessage(const Parts&... parts) {
  if (BattleText::arena) return concat(*BattleText::arena, parts...);
  return SharedText(concat(parts...));
}

}  // namespace grivvet
