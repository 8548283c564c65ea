#pragma once
// The starter fighter's selection card (patterned backdrop, sprite and name, stat bars, the first
// three abilities) and the reflection that places any card over a fading mirror of its edge.

#include "grivvet/ui/basic.h"
#include "kit/widgets/background_theme.h"

#include <QImage>

#include <functional>
#include <memory>

namespace grivvet {
class Fighter;
class BattleAction;
enum class Species;
}  // namespace grivvet

namespace grivvet::kit {

// Card width for a layout width: 0.2 × width clamped to 240 … 600.
double characterCardWidth(double layoutWidth);
// The bar fill of a stat value (value ÷ 20, clamped to 0 … 1).
double statBarFraction(double value);

struct CardStyle {
  BackgroundTheme theme;
  BackgroundPattern pattern;
  QColor nameColor;
};
CardStyle characterCardStyle(Species species, int index);

struct CharacterCardArgs {
  std::shared_ptr<const Fighter> fighter;
  int index = 0;
  QImage statsIcons;
  std::function<void()> onSelect;
  bool isHovered = false;
  bool showShadow = true;
  // The icon sheet of an ability's asset path (a null image until loaded).
  std::function<QImage(const QString& assetPath)> abilitySheet;
  // Opens an ability's detail card; none while that card is not available.
  std::function<void(ui::BuildContext&, std::shared_ptr<const BattleAction>)> onAbilityTap;
};
ui::WidgetPtr CharacterCard(CharacterCardArgs args);

// builder(context, isHovered, isReflection) returns the card.
using ReflectedCardBuilder =
    std::function<ui::WidgetPtr(ui::BuildContext&, bool isHovered, bool isReflection)>;
class ReflectedCard final : public ui::StatefulWidget {
 public:
  struct Args {
    ReflectedCardBuilder builder;
    double reflectionOpacity = 0.2;
    double gap = 16;
    double reflectionHeight = 50;
    ui::Key key;
  };
  explicit ReflectedCard(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<ReflectedCard>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

}  // namespace grivvet::kit
