#pragma once
// FighterPortrait: the framed close-up of a species' reference art used in lists all over the
// game. Callers pass species texts that may come from the server: only a text that names a
// species reads a file; any other text draws the empty frame.

#include "grivvet/ui/basic.h"

#include <optional>

namespace grivvet::kit {

class FighterPortrait final : public ui::StatelessWidget {
 public:
  struct Args {
    QString species;  // a species name, any letter case
    bool facingRight = false;
    std::optional<double> size;
    ui::Key key;
  };
  explicit FighterPortrait(Args a) : StatelessWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<FighterPortrait>(std::move(a)); }
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  // The reference image's asset path, or none when the text names no species.
  static std::optional<QString> referencePath(const QString& species);
  // The picture's rectangle in a portrait of `side` (the square's corner at the origin).
  static QRectF pictureRect(const QString& species, double side);
  Args args;
};

}  // namespace grivvet::kit
