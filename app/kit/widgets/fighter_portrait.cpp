#include "kit/widgets/fighter_portrait.h"

#include "grivvet/ui/basic.h"
#include "kit/utils/kit_services.h"
#include "kit/utils/portrait_config.h"
#include "kit/widgets/pixel_border.h"

#include <QPainter>

namespace grivvet::kit {
namespace {

class PortraitPainter final : public ui::CustomPainter {
 public:
  PortraitPainter(QImage image, PortraitConfig config, bool facingRight)
      : image_(std::move(image)), config_(config), facingRight_(facingRight) {}
  void paint(QPainter& p, QSizeF size) override {
    const double side = std::min(size.width(), size.height());
    p.save();
    p.setClipRect(QRectF(0, 0, side, side));
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!facingRight_) {
      // The reference art faces right; the crop is mirrored with it.
      p.translate(side, 0);
      p.scale(-1, 1);
    }
    p.drawImage(portraitImageRect(config_, side), image_);
    p.restore();
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto& o = static_cast<const PortraitPainter&>(old);
    return o.image_.cacheKey() != image_.cacheKey() || !(o.config_ == config_) ||
           o.facingRight_ != facingRight_;
  }

 private:
  QImage image_;
  PortraitConfig config_;
  bool facingRight_;
};

}  // namespace

ui::WidgetPtr FighterPortrait(const QString& speciesName, bool facingRight,
                              std::optional<double> size) {
  const QImage image =
      KitImages::get(QStringLiteral("assets/images/characters/%1/reference.png").arg(speciesName));
  ui::WidgetPtr inner =
      image.isNull()
          ? ui::ColoredBox(QColor(0xFF2A1E18))
          : ui::CustomPaint::make({.painter = std::make_shared<PortraitPainter>(
                                       image, portraitConfigFor(speciesName), facingRight)});
  auto framed = PixelFrame::make(
      {.decoration = {.color = QColor(0xFF1B110C), .border = {2, 4, QColor(0xFF815C4C), 2}},
       .padding = ui::EdgeInsets::all(3),
       .child = inner});
  if (!size) return framed;
  return ui::SizedBox::make({.width = *size, .height = *size, .child = framed});
}

}  // namespace grivvet::kit
