#pragma once

#include <grivvet/ui/text.h>

#include <QColor>

#include <optional>

namespace grivvet::kit {

// The pixel font at a size and colour, with a line height when one is given; callers set any
// other field on the result.
ui::TextStyle pixelText(double size, QColor color, std::optional<double> height = std::nullopt);

}  // namespace grivvet::kit
