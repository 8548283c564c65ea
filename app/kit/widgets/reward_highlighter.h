#pragma once
// RewardHighlighter: marks a slot whose entry a reward just added or upgraded. A new entry stays
// hidden until highlights are enabled; then a copy of the slot pops once (1.4 s) above everything
// and a corner tag ("NEW" or "+1") stays on the slot. Each reward id pops once while it stays
// highlighted, however many slots show it.

#include "grivvet/ui/basic.h"

#include <optional>

namespace grivvet::kit {

// The pop copy at t (0..1 over 1400 ms): scale, clockwise turn in radians, tag opacity.
struct RewardPopFrame {
  double scale, angle, tagOpacity;
};
RewardPopFrame rewardPopFrame(double t, bool isNew);

// The small corner label: "NEW" on red, "+1" on blue.
ui::WidgetPtr RewardTag(bool isNew);

class RewardHighlighter final : public ui::StatefulWidget {
 public:
  struct Args {
    ui::WidgetPtr child;
    std::optional<QString> id;
    bool isNew = false;
    bool isUpgrade = false;
    bool enabled = false;
    ui::Key key;
  };
  explicit RewardHighlighter(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<RewardHighlighter>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  bool active() const { return args.enabled && (args.isNew || args.isUpgrade); }
  // The ids that have popped and are still highlighted (process-wide).
  static bool hasPlayed(const QString& id);
  static void resetForTests();
  Args args;
};

}  // namespace grivvet::kit
