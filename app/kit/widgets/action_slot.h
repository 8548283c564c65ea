#pragma once
// ActionSlot: the ability cell of every view that shows an ability. A combo is drawn as its
// animated CombinedAbilityFrame, any other ability as an AbilityFrame around its sheet cell (or its
// type's glyph while the sheet is not loaded); the result is drawn 15 % larger than its square.

#include "grivvet/ui/basic.h"
#include "simulation/battle_action.h"

#include <QString>

namespace grivvet::kit {

class ActionSlot final : public ui::StatelessWidget {
 public:
  struct Args {
    ActionPtr ability;
    double size = 0;  // 0 or less: the width offered by the parent
    ui::Key key;
  };
  explicit ActionSlot(Args a) : StatelessWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<ActionSlot>(std::move(a)); }
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  Args args;
};

// The ability's own sheet cell from the loaded sprite sheets, or its type's glyph; fills its box.
ui::WidgetPtr abilityIcon(const BattleAction& ability);
// Names what abilityIcon() paints now (AbilityFrame's iconKey): its sheet and cell; empty for
// the glyph.
QString abilityIconKey(const BattleAction& ability);

}  // namespace grivvet::kit
