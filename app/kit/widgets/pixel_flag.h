#pragma once
// A player's country as a tiny flag painted from plain shapes (no image); 46 codes have their own
// drawing, every other code (and none) gives a neutral grey flag. Height is 0.7 × width.

#include "grivvet/ui/basic.h"

#include <optional>

class QPainter;

namespace grivvet::kit {

ui::WidgetPtr PixelFlag(std::optional<QString> countryCode, double width);

// Paints the frame and the flag of `code` into a box of `size` (the code is upper-cased, not
// trimmed).
void paintPixelFlag(QPainter& painter, QSizeF size, const QString& code);
// Whether the code (upper-cased) has a drawing of its own.
bool hasPixelFlag(const QString& code);

}  // namespace grivvet::kit
