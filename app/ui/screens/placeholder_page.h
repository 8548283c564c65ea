#pragma once
// A plain page that names what a screen will show, for the screens that are not built yet.

#include "grivvet/ui/framework.h"

#include <QString>

namespace grivvet::app {

ui::WidgetPtr placeholderPage(const QString& title, const QString& line);

}  // namespace grivvet::app
