#include "ui/views/battle/battle_ability_loop_display.h"

#include "core/services/app_asset_loader.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/basic.h"
#include "kit/widgets/ability_frame.h"
#include "kit/widgets/icons.h"

namespace grivvet::app {

std::optional<int> loopMarkAfter(const Fighter& fighter, const BattleLog& entry,
                                 std::optional<int> previous) {
  if (entry.fighterId != fighter.id) return previous;
  const auto actions = fighter.actions();
  if (entry.actionIndex && *entry.actionIndex >= 0 && *entry.actionIndex < qint64(actions.size()))
    return int(*entry.actionIndex);
  for (std::size_t i = 0; i < actions.size(); ++i)
    if (actions[i]->name == entry.actionName) return int(i);
  return previous;
}

namespace {

using namespace grivvet::ui;

class LoopDisplay final : public StatefulWidget {
 public:
  LoopDisplay(std::shared_ptr<const Fighter> f, ValueNotifier<std::optional<BattleLog>>* l,
              double s)
      : fighter(std::move(f)), log(l), size(s) {}
  std::shared_ptr<State> createState() const override;
  std::shared_ptr<const Fighter> fighter;
  ValueNotifier<std::optional<BattleLog>>* log;
  double size;
};

class LoopDisplayState final : public StateOf<LoopDisplay> {
 public:
  void initState() override {
    listener_ = widget().log->addListener([this] { onLog(); });
  }
  void dispose() override { widget().log->removeListener(listener_); }

  WidgetPtr build(BuildContext&) override {
    const auto& w = widget();
    const auto actions = w.fighter->actions();
    const auto sheets = AppAssetLoader::spriteSheets();
    WidgetList cells;
    for (std::size_t i = 0; i < actions.size(); ++i) {
      const auto& a = actions[i];
      WidgetPtr symbol = SizedBox::shrink();
      if (sheets) {
        const auto it = sheets->find(QString::fromStdString(a->assetPath()));
        if (it != sheets->end()) symbol = kit::SpriteIcon(*it, int(a->assetIndex()), w.size * 0.6);
      }
      const bool marked = mark_ && *mark_ == int(i);
      cells.push_back(
          Opacity::make({.opacity = marked || !mark_ ? 1.0 : 0.5,
                         .child = kit::AbilityFrame::make(
                             {.rarity = a->rarity,
                              .size = marked ? w.size : w.size * 0.75,
                              .icon = symbol,
                              .tint = marked ? QColor(0xFFFFEB3B) : QColor(Qt::white)})}));
    }
    return Row({.crossAxisAlignment = CrossAxisAlignment::End,
                .mainAxisSize = MainAxisSize::Min,
                .spacing = 4,
                .children = std::move(cells)});
  }

 private:
  void onLog() {
    const auto& entry = widget().log->value();
    if (!entry) return;
    const auto next = loopMarkAfter(*widget().fighter, *entry, mark_);
    if (next != mark_) setState([&] { mark_ = next; });
  }
  ListenerId listener_ = 0;
  std::optional<int> mark_;
};

std::shared_ptr<State> LoopDisplay::createState() const {
  return std::make_shared<LoopDisplayState>();
}

}  // namespace

WidgetPtr battleAbilityLoopDisplay(std::shared_ptr<const Fighter> fighter,
                                   ValueNotifier<std::optional<BattleLog>>& log, double size) {
  return std::make_shared<LoopDisplay>(std::move(fighter), &log, size);
}

}  // namespace grivvet::app
