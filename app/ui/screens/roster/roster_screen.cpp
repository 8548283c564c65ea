#include "ui/screens/placeholder_page.h"
#include "ui/screens/routes.h"

namespace grivvet::app {

ui::WidgetPtr rosterScreen(int fighters) {
  return placeholderPage(QStringLiteral("Roster"), QStringLiteral("%1 fighters").arg(fighters));
}

}  // namespace grivvet::app
