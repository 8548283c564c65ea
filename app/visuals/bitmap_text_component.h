#pragma once
// Scene text in the display font. Its size is the font's measured size of the text (letter
// spacing 0, no wrapping; zero without a font), so a text anchored at its centre sits where the
// widget kit's texts would; drawing uses its own advances: half-line spaces and one atlas pixel
// between letters.

#include "engine/paint.h"
#include "engine/position_component.h"

#include <QString>

namespace grivvet::visuals {

class BitmapTextComponent : public PositionComponent, public HasPaint {
 public:
  BitmapTextComponent(QString text, double scaleFactor, Anchor anchor = Anchor::topLeft,
                      QPointF position = {}, int priority = 0);
  QString text() const { return text_; }
  void setText(const QString& text);
  double scaleFactor() const { return scaleFactor_; }
  void setScaleFactor(double f);
  Paint& paint() override { return paint_; }
  void onMount() override;
  void render(QPainter& painter) override;

 private:
  void measure();
  QString text_;
  double scaleFactor_;
  Paint paint_;
};

}  // namespace grivvet::visuals
