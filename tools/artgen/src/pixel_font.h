// A built-in 5 x 7 pixel face for the 40 display characters (A-Z, 0-9, ! ? + -) and the space:
// the logo's lettering and the glyph atlas when the pixel font could not be fetched.
#pragma once

#include <array>
#include <cstdint>

namespace artgen {

// Seven rows of five bits (bit 4 = left column); all zero for characters it does not know.
std::array<uint8_t, 7> builtinGlyph(char c);

}  // namespace artgen
