#include "ui/screens/placeholder_page.h"
#include "ui/screens/routes.h"

namespace grivvet::app {

ui::WidgetPtr fighterDashboard(const QString& fighterName, long long level) {
  return placeholderPage(QStringLiteral("Dashboard"),
                         QStringLiteral("%1 · Lv.%2").arg(fighterName).arg(level));
}

}  // namespace grivvet::app
