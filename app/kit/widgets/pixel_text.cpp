/*
 * Builds a text style in the pixel font; a missing height is passed on as empty.
 */
#include "kit/widgets/pixel_text.h"

namespace grivvet::kit {

ui::TextStyle pixelText(double size, QColor color, std::optional<double> height) {
  return {.fontFamily = QString::fromLatin1(ui::Fonts::kPixelFamily),
          .fontSize = size,
          .color = color,
          .height = height};
}

}  // namespace grivvet::kit
