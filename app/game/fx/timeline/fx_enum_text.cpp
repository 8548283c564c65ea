/*
 * Turns timeline enum values into log text by using the value as an index into a table of names.
 * The tables follow the order of the enum values, so a new or moved value needs the same change
 * here.
 */
#include "fx/timeline/fx_enum_text.h"

#include <array>

namespace grivvet::fx {

namespace {

// The table's length sets the range: a value outside it gives "?" after the point, as in
// "DissolveDir.?", instead of reading past the end.
template <std::size_t N>
std::string textOf(const char* type, const std::array<const char*, N>& names, int value) {
  const char* name = value >= 0 && std::size_t(value) < N ? names[std::size_t(value)] : "?";
  return std::string(type) + "." + name;
}

}  // namespace

std::string fxEnumText(FxClipKind kind) {
  static constexpr std::array<const char*, 17> kNames{
      "sprite",      "spriteAnim", "sound",       "effect",    "flash", "timelineRef",
      "trajectory",  "particle",   "fighterAnim", "timeScale", "shake", "backdrop",
      "fighterMove", "camera",     "letterbox",   "beam",      "card"};
  return textOf("FxClipKind", kNames, int(kind));
}

std::string fxEnumText(FxSheetFormat format) {
  static constexpr std::array<const char*, 2> kNames{"strip", "grid4x4"};
  return textOf("FxSheetFormat", kNames, int(format));
}

std::string fxEnumText(FxTransitionPreset preset) {
  // These spellings are for logs; timeline JSON writes the same presets with underscores, such as
  // "slide_up", so the two tables can't replace each other.
  static constexpr std::array<const char*, 12> kNames{
      "fade",  "scalePop",     "slideUp",       "slideDown",  "slideLeft",    "slideRight",
      "blink", "dissolveLeft", "dissolveRight", "dissolveUp", "dissolveDown", "streaksTowardHost"};
  return textOf("FxTransitionPreset", kNames, int(preset));
}

std::string fxEnumText(DissolveDir dir) {
  static constexpr std::array<const char*, 5> kNames{"none", "left", "right", "up", "down"};
  return textOf("DissolveDir", kNames, int(dir));
}

std::string fxEnumText(FloorBurstLayer layer) {
  static constexpr std::array<const char*, 5> kNames{"smoke", "glow", "sparks", "shockwave",
                                                     "flash"};
  return textOf("FloorBurstLayer", kNames, int(layer));
}

}  // namespace grivvet::fx
