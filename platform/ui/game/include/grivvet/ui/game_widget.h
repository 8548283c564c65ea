#pragma once
// Hosts a game of the 2D engine inside a page: the game is laid out at the widget's size (resize
// reaches the game's components), ticked by the page's frame clock, painted over a transparent
// background, and its named overlays are built above it by the page's builders.

#include "grivvet/ui/framework.h"

#include <QString>
#include <QStringList>

#include <map>

namespace grivvet {
class Game;
}

namespace grivvet::ui {

class GameWidget final : public StatefulWidget {
 public:
  using OverlayBuilder = std::function<WidgetPtr(BuildContext&, Game&)>;
  struct Args {
    Game* game = nullptr;  // not owned; must outlive the widget
    std::map<QString, OverlayBuilder> overlayBuilders;
    QStringList initialActiveOverlays;
    Key key;
  };
  explicit GameWidget(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<GameWidget>(std::move(a)); }
  std::shared_ptr<State> createState() const override;
  Args args;
};

}  // namespace grivvet::ui
