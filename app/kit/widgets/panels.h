#pragma once
// The framed containers: the titled dialog panel (wooden background, hanging title plaque,
// framed content box) and the item slot (outer frame, inner well, optional hover growth).

#include "grivvet/ui/basic.h"

#include <optional>

namespace grivvet::kit {

class GrivvetPanel final : public ui::StatelessWidget {
 public:
  struct Args {
    QString title;
    ui::WidgetPtr child;
    std::optional<double> width, height;
    ui::EdgeInsets padding = ui::EdgeInsets::all(16);
    double topInset = 40;
    double bottomInset = 0;
    bool isLegendary = false;
    std::optional<ui::BoxConstraints> constraints;
    ui::Key key;
  };
  explicit GrivvetPanel(Args a) : StatelessWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<GrivvetPanel>(std::move(a)); }
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  // Left and right inset of the title plaque: a tenth of the width when given, else 20.
  static double plaqueMargin(std::optional<double> width) { return width ? 0.1 * *width : 20; }
  Args args;
};

class GrivvetItemPanel final : public ui::StatefulWidget {
 public:
  static constexpr ui::EdgeInsets kAutoPadding = ui::EdgeInsets::all(8);
  struct Args {
    ui::WidgetPtr child;
    std::optional<double> width, height;
    ui::EdgeInsets padding = kAutoPadding;  // the default means automatic
    bool highlighted = false;
    bool hoverGrow = false;
    ui::Key key;
  };
  explicit GrivvetItemPanel(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<GrivvetItemPanel>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  // The padding used: given padding as is; the default becomes 8 when the available height is
  // unbounded, else 0.06 × (height, or the available height).
  static double autoPadding(std::optional<double> height, double availableHeight);
  Args args;
};

}  // namespace grivvet::kit
