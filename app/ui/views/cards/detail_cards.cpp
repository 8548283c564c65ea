/*
 * Builds a plain centred panel with a title, a description and a Close button for an ability or an
 * item. Both public functions only convert the object's name and description and leave the layout
 * to card().
 */
#include "ui/views/cards/detail_cards.h"

#include "grivvet/ui/basic.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/panels.h"

namespace grivvet::app {
namespace {

using namespace grivvet::ui;

// The callback is moved into the button, the one place here that runs it; this layout has no
// backdrop layer that could close the card.
WidgetPtr card(const QString& title, const QString& description, std::function<void()> onClose) {
  const TextStyle text{.fontFamily = QString::fromLatin1(Fonts::kPixelFamily),
                       .fontSize = 10,
                       .color = QColor(Qt::white),
                       .height = 1.6};
  return Center(kit::GrivvetPanel::make(
      {.title = title.toUpper(),
       .child = Column({.mainAxisSize = MainAxisSize::Min,
                        .children = {Text::make({.text = description, .style = text}),
                                     SizedBox::make({.height = 20}),
                                     kit::GrivvButton::make({.label = QStringLiteral("Close"),
                                                             .onPressed = std::move(onClose),
                                                             .height = 44,
                                                             .width = 160,
                                                             .fontSize = 12})}}),
       .width = 420}));
}

}  // namespace

// The action must not be null, as its text is read at once. The card holds copies of the strings,
// not the action.
WidgetPtr actionDetailCard(ActionPtr action, std::function<void()> onClose, bool) {
  return card(QString::fromStdString(action->name), QString::fromStdString(action->description),
              std::move(onClose));
}

// The item is dereferenced without a check too, so callers must rule out null first.
WidgetPtr itemDetailCard(ItemPtr item, std::function<void()> onClose, bool) {
  return card(QString::fromStdString(item->name), QString::fromStdString(item->description),
              std::move(onClose));
}

}  // namespace grivvet::app
