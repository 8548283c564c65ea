#pragma once
// What the history, report and offline dialogs share: pixel text, the framed graphic button, the
// VICTORY / DEFEAT plate, snack bars, the date line and the clipboard.

#include "grivvet/ui/basic.h"
#include "grivvet/ui/text.h"
#include "protocol/wire_values.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <functional>

namespace grivvet {
class Clipboard;
}
namespace grivvet::state {
class ProviderContainer;
}

namespace grivvet::app {

ui::TextStyle socialPixel(double size, QColor color = Qt::white);

// A server time in the player's own time zone, e.g. "Dec 13, 2026 5:03 PM".
QString localDateTimeText(protocol::DateTime utc);
QDateTime toLocalDateTime(protocol::DateTime utc);

// A win is the result text "win" in any letter case.
bool isWinResult(const std::string& result);

struct GraphicButton {
  QString label;
  QColor rim, face;
  std::function<void()> onTap;  // empty: disabled
  double width = 130;
  double height = -1;
  double fontSize = 12;
  double vertical = 12;  // space above and below the label
  ui::Key key;
};
ui::WidgetPtr graphicButton(GraphicButton b);

// A child drawn size square, centred on a place square that the layout keeps.
ui::WidgetPtr overflowing(ui::WidgetPtr child, double size, double place);

// An image of the bundle fitted in a square, multiplied by a tint when given.
ui::WidgetPtr squareImage(const QString& path, double side,
                          std::optional<QColor> tint = std::nullopt);

// "VICTORY" on green or "DEFEAT" on red, with the result icon when the sheets are loaded.
ui::WidgetPtr resultPlate(bool win, double width, double iconSize, double iconPlace,
                          double fontSize);

enum class SnackKind { success, failure };
void showSocialSnack(ui::BuildContext& context, const QString& text, SnackKind kind,
                     double seconds = 2, std::optional<QColor> color = std::nullopt);

// The environment's clipboard, else the system's.
Clipboard& clipboardOf(state::ProviderContainer& container);

}  // namespace grivvet::app
