#pragma once
// ItemSprite: one cell of an item's 4 × 4 icon sheet in a square (the width offered by the parent
// when no size is given); a red error mark when the sheet cannot be loaded.

#include "grivvet/ui/basic.h"
#include "models/item.h"

#include <optional>

namespace grivvet::kit {

class ItemSprite final : public ui::StatelessWidget {
 public:
  struct Args {
    ItemPtr item;
    std::optional<double> size;
    ui::Key key;
  };
  explicit ItemSprite(Args a) : StatelessWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<ItemSprite>(std::move(a)); }
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  Args args;
};

}  // namespace grivvet::kit
