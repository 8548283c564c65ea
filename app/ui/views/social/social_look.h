#pragma once
// What the history, report, offline dialogs, the boards and the hub's roster share: pixel text,
// the tabs' dimmed brown and click, the framed graphic button, the VICTORY / DEFEAT plate, panels
// and row cards, snack bars, the date line and the clipboard.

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

// The boards' brown (0xFF5D4037) lifted a fifth of the way to white: the label and icon tint of a
// tab not chosen.
QColor dimmedBrown();

// The click of a board's (or the hub's) tab or button, started without waiting; a sound that
// fails stays quiet.
void playBoardClick(state::ProviderContainer& container);

// A server time as the server sent it (UTC, not the player's zone), e.g. "Dec 13, 2026 5:03 PM".
QString serverDateTimeText(protocol::DateTime utc);
QDateTime serverDateTime(protocol::DateTime utc);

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

// The dark see-through panel behind totals and statistics.
ui::WidgetPtr darkPanel(ui::WidgetPtr child, double padding = 12);

// A list row: the light three-slice card over its see-through shadow plaque, `content` inset by
// `padding`.
ui::WidgetPtr rowCard(ui::WidgetPtr content, ui::EdgeInsets padding);

// An opponent's 64-pixel portrait of `portraitSpecies` that opens the details of the fighter
// known by level, name and species when tapped.
ui::WidgetPtr opponentPortrait(ui::BuildContext& context, std::int64_t level, const QString& name,
                               const QString& species, const QString& portraitSpecies);

// A row's name line (bold, cut with an ellipsis) and the pixel lines under it, `gap` apart.
ui::WidgetPtr opponentLines(const QString& name, double nameSize, double gap, ui::WidgetList below);

enum class SnackKind { success, failure };
void showSocialSnack(ui::BuildContext& context, const QString& text, SnackKind kind,
                     double seconds = 2, std::optional<QColor> color = std::nullopt);

// The environment's clipboard, else the system's.
Clipboard& clipboardOf(state::ProviderContainer& container);

}  // namespace grivvet::app
