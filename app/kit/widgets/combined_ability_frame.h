#pragma once
// CombinedAbilityFrame: the animated frame of a combo: its rarity frame, the component icons in
// turn (each flashing white as it appears), five gem places along the top edge with a travelling
// highlight, and an additive effect strip. Three repeating controllers drive it; it repaints on
// their ticks without rebuilding.

#include "canvas/blend_mode.h"
#include "grivvet/ui/animation.h"
#include "simulation/combined_battle_action.h"

#include <QHash>
#include <QImage>

#include <memory>

namespace grivvet::kit {

inline constexpr const char* kCombinedFramesPath = "assets/images/ui/combined_frame_rarity.png";
inline constexpr const char* kCombineFxSheetPath = "assets/images/ui/combine_fx_sheet.png";

// Which component shows at icon-cycle value t (0..1 over n × 900 ms), and whether it flashes (its
// first 66 ms).
struct ComboIconPhase {
  int component = 0;
  bool flashing = false;
};
ComboIconPhase comboIconPhase(double t, int components);
// The highlight (0..1) of lit gem i of m at sweep value u: it travels across the lit gems once a
// sweep and wraps around.
double comboGemHighlight(double u, int lit, int i);
// Frames of the effect strip: width / height to the nearest whole number, limited to 1..64.
int comboFxFrameCount(QSize sheet);
int comboFxFrame(double v, int frames);
// The strip's opacity for n components.
double comboFxOpacity(int components);

class CombinedFramePainter final : public ui::CustomPainter {
 public:
  CombinedFramePainter(std::shared_ptr<const CombinedBattleAction> combo,
                       std::shared_ptr<const QHash<QString, QImage>> sheets,
                       const ui::Animation* icons, const ui::Animation* sweep,
                       const ui::Animation* fx);
  void paint(QPainter& painter, QSizeF size) override;
  bool shouldRepaint(const ui::CustomPainter& old) const override;

 private:
  void paintFrame(QPainter& p, QSizeF size) const;
  void paintIcon(QPainter& p, QSizeF size) const;
  void paintGems(QPainter& p, QSizeF size) const;
  void paintFxLayer(QPainter& p, QSizeF size) const;
  QImage sheet(const char* path) const;

  std::shared_ptr<const CombinedBattleAction> combo_;
  std::shared_ptr<const QHash<QString, QImage>> sheets_;
  const ui::Animation* icons_;
  const ui::Animation* sweep_;
  const ui::Animation* fx_;
};

class CombinedAbilityFrame final : public ui::StatefulWidget {
 public:
  struct Args {
    std::shared_ptr<const CombinedBattleAction> combo;
    double size = 64;
    BlendMode blendMode = BlendMode::Plus;
    ui::Key key;
  };
  explicit CombinedAbilityFrame(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<CombinedAbilityFrame>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

}  // namespace grivvet::kit
