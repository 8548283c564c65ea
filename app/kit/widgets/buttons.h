#pragma once
// The clickable controls: the flat pixel button, the image-plate button with a bitmap label, the
// plain icon button and tap detector that click first, and the hover scale. Every tap plays its
// click sound through KitSound before the action runs, without waiting for it.

#include "grivvet/ui/gestures.h"

#include <QColor>

#include <functional>

namespace grivvet::kit {

// The colour sets of GrivvButton (face, rim, text).
struct ButtonLook {
  QColor face, rim, text = Qt::white;
  static ButtonLook confirm() { return {QColor(0xFF3F6340), QColor(0xFF538D56)}; }
  static ButtonLook destructive() { return {QColor(0xFF633332), QColor(0xFFB54E4B)}; }
  static ButtonLook disabledGrey() {
    return {QColor(0xFF333333), QColor(0xFF555555), QColor(0xFFAAAAAA)};
  }
  static ButtonLook disabledDark() {
    return {QColor(0xFF2A2A2A), QColor(0xFF444444), QColor(0xFF666666)};
  }
  static ButtonLook wood() { return {QColor(0xFF4D372D), QColor(0xFF815C4C)}; }
  static ButtonLook darkWood() { return {QColor(0xFF3E2723), QColor(0xFF5D4037)}; }
  static ButtonLook muted() {
    return {QColor(0xFF5D4037), QColor(0xFF6A4838), QColor(255, 255, 255, 179)};
  }
  static ButtonLook gold() { return {QColor(0xFF8B6C00), QColor(0xFFFFD54F), QColor(0xFFFFF3C4)}; }
  static ButtonLook blue() { return {QColor(0xFF2A3A4A), QColor(0xFF3A5A7A)}; }
};

// Scale of a pressable control: 0.95 pressed, 1.05 hovered, else 1 (always 1 when disabled).
double pressScale(bool enabled, bool hovered, bool pressed);

class GrivvButton final : public ui::StatefulWidget {
 public:
  struct Args {
    QString label;
    std::function<void()> onPressed;  // empty: disabled
    ui::WidgetPtr icon;
    QColor faceColor = QColor(0xFF4D372D);
    QColor rimColor = QColor(0xFF815C4C);
    QColor textColor = Qt::white;
    double height = 40;
    double width = -1;  // negative: as wide as the content
    double fontSize = 10;
    ui::EdgeInsets padding = ui::EdgeInsets::symmetric(12, 8);
    QString sound = QStringLiteral("ui_click.mp3");
    ui::Key key;
  };
  explicit GrivvButton(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<GrivvButton>(std::move(a)); }
  // Args with the colours of a look.
  static Args styled(const ButtonLook& look, Args a) {
    a.faceColor = look.face;
    a.rimColor = look.rim;
    a.textColor = look.text;
    return a;
  }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

class LeagueButton final : public ui::StatefulWidget {
 public:
  struct Args {
    QString label;
    std::function<void()> onPressed;
    double width = 200, height = 60;
    double fontSize = 22;
    QString imagePath = QStringLiteral("assets/images/ui/button_generic.png");
    ui::Key key;
  };
  explicit LeagueButton(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<LeagueButton>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

// A tap detector that clicks before calling back; without onTap it reacts to nothing.
class GrivvetGestureDetector final : public ui::StatelessWidget {
 public:
  struct Args {
    ui::WidgetPtr child;
    std::function<void()> onTap;
    ui::HitTestBehavior behavior = ui::HitTestBehavior::DeferToChild;
    ui::Key key;
  };
  explicit GrivvetGestureDetector(Args a) : StatelessWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) {
    return std::make_shared<GrivvetGestureDetector>(std::move(a));
  }
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  Args args;
};

// A plain icon button (padding 8, centred) that clicks before calling back.
class GrivvetIconButton final : public ui::StatelessWidget {
 public:
  struct Args {
    std::function<void()> onPressed;
    ui::WidgetPtr icon;
    ui::Key key;
  };
  explicit GrivvetIconButton(Args a) : StatelessWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<GrivvetIconButton>(std::move(a)); }
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  Args args;
};

// Grows its child to 1.05 under the mouse pointer, over 100 ms.
class HoverScale final : public ui::StatefulWidget {
 public:
  explicit HoverScale(ui::WidgetPtr child, ui::Key key = {})
      : StatefulWidget(std::move(key)), child(std::move(child)) {}
  static ui::WidgetPtr make(ui::WidgetPtr child) {
    return std::make_shared<HoverScale>(std::move(child));
  }
  std::shared_ptr<ui::State> createState() const override;
  ui::WidgetPtr child;
};

}  // namespace grivvet::kit
