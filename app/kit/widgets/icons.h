#pragma once
// Small pictures: one cell of a 4 × 4 icon sheet (optionally recoloured), the four pixel icons
// painted from rectangles on a 10 × 10 grid, the green counter badge and the asset image box.

#include "canvas/blend_mode.h"
#include "grivvet/ui/basic.h"

#include <QImage>

#include <functional>
#include <optional>

namespace grivvet::kit {

class SpriteIconPainter final : public ui::CustomPainter {
 public:
  struct Args {
    QImage image;
    int row = 0, column = 0;
    int rows = 4, columns = 4;
    std::optional<QColor> tint;
    BlendMode blendMode = BlendMode::SrcIn;
    // Below 1: drawn as a layer of the box alone at that opacity would draw it (nothing outside
    // the box's whole device pixels), without the layer.
    double opacity = 1;
  };
  explicit SpriteIconPainter(Args a) : args(std::move(a)) {}
  // Cell n of a sheet read in reading order: row n ÷ 4, column n mod 4.
  static SpriteIconPainter cell(QImage sheet, int index, std::optional<QColor> tint = std::nullopt,
                                BlendMode mode = BlendMode::SrcIn);
  // The cell's source rectangle, in real numbers without rounding.
  static QRectF sourceRect(QSize sheet, int row, int column, int rows = 4, int columns = 4);
  void paint(QPainter& painter, QSizeF size) override;
  bool shouldRepaint(const CustomPainter& old) const override;
  Args args;
};

// Makes the tinted copy a SpriteIcon of this sheet, tint and mode will draw, ahead of its first
// frame.
void warmSpriteIconTint(const QImage& sheet, QColor tint, BlendMode mode = BlendMode::SrcIn);
bool spriteIconTintWarm(const QImage& sheet, QColor tint, BlendMode mode = BlendMode::SrcIn);
// A box of `size` showing one sheet cell.
ui::WidgetPtr SpriteIcon(QImage sheet, int index, double size,
                         std::optional<QColor> tint = std::nullopt,
                         BlendMode mode = BlendMode::SrcIn);

// A filled rectangle of a pixel icon, in tenths of the box width.
struct PixelRect {
  QColor color;
  double left, top, width, height;
};
// The rectangles of each icon, layer 1 before layer 2.
std::vector<PixelRect> pixelCheckRects(QColor color = Qt::white);
std::vector<PixelRect> pixelPlusRects();
std::vector<PixelRect> pixelMinusRects();
std::vector<PixelRect> pixelPencilRects();

ui::WidgetPtr PixelCheckIcon(double size = 14, QColor color = Qt::white);
ui::WidgetPtr PixelPlusIcon();
ui::WidgetPtr PixelMinusIcon();
ui::WidgetPtr PixelPencilIcon();

// A green counter; nothing (size zero) below 1.
ui::WidgetPtr NotificationBadge(int count);

class PixelImage final : public ui::StatelessWidget {
 public:
  struct Args {
    QString assetPath;
    std::optional<double> height;
    ui::BoxFit fit = ui::BoxFit::Contain;
    ui::Alignment alignment;
    std::function<ui::WidgetPtr(ui::BuildContext&)> errorBuilder;
    ui::Key key;
  };
  explicit PixelImage(Args a) : StatelessWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<PixelImage>(std::move(a)); }
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  Args args;
};

}  // namespace grivvet::kit
