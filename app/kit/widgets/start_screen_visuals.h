#pragma once
// The start screen's layered city: sky, distant and near city rising into view during a 5 s
// intro, the crowd of species figures in two rows with pixel shadows, the controls and the logo.

#include "grivvet/ui/animation.h"
#include "models/species.h"

#include <functional>
#include <vector>

namespace grivvet::kit {

struct FigurePlacement {
  Species species;
  double left = 0, bottom = 0, size = 0;
  bool backRow = false;
};

// Front and back rows (the bear in the middle of the front row).
std::pair<std::vector<Species>, std::vector<Species>> startScreenRows();
// Every figure's box in a Wc × Hc area, in drawing order (back row first, higher ones first).
std::vector<FigurePlacement> startScreenFigures(double width, double height);

// The scene's scales for a screen: near city b, distant city m and the horizon g.
struct ParallaxScales {
  double nearCity, distantCity, horizon;
};
ParallaxScales parallaxScales(double width, double height);

class StartScreenCharacters final : public ui::StatelessWidget {
 public:
  StartScreenCharacters() = default;
  static ui::WidgetPtr make() { return std::make_shared<StartScreenCharacters>(); }
  ui::WidgetPtr build(ui::BuildContext& context) const override;
};

class ParallaxStartBackground final : public ui::StatefulWidget {
 public:
  struct Args {
    ui::WidgetPtr characters;
    ui::WidgetPtr title;
    ui::WidgetPtr controls;
    std::function<void(double)> onIntroProgress;
    ui::Key key;
  };
  explicit ParallaxStartBackground(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) {
    return std::make_shared<ParallaxStartBackground>(std::move(a));
  }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

}  // namespace grivvet::kit
