#include "ui/screens/placeholder_page.h"
#include "ui/screens/routes.h"

namespace grivvet::app {

ui::WidgetPtr characterSelectionScreen() {
  return placeholderPage(QStringLiteral("Choose your first Grivvet"),
                         QStringLiteral("First-run character selection"));
}

}  // namespace grivvet::app
