#pragma once
// A species' portrait: its reference image cropped by the species' portrait configuration, in a
// square frame.

#include "grivvet/ui/framework.h"

#include <QString>

#include <optional>

namespace grivvet::kit {

// Without a size it fills the box it is given.
ui::WidgetPtr FighterPortrait(const QString& speciesName, bool facingRight = true,
                              std::optional<double> size = std::nullopt);

}  // namespace grivvet::kit
