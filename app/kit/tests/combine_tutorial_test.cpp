// The combine tutorial: who sees it, the demo abilities in the catalogue, and the demo's frames
// (the empty tail of each loop, the drop flash, and that missing art still draws).

#include "kit/widgets/combine_tutorial_dialog.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace grivvet::kit {
namespace {

TEST(CombineTutorial, ShownOncePastTheTrainingLeague) {
  struct Case {
    const char* name;
    std::int64_t level;
    bool seen, recorded;
    CombineTutorialStep step;
  };
  const Case cases[] = {
      {"training league", 49, false, false, CombineTutorialStep::skip},
      {"first time", 50, false, false, CombineTutorialStep::show},
      {"seen on this device", 80, true, false, CombineTutorialStep::skip},
      {"seen on another device", 80, false, true, CombineTutorialStep::recordOnly},
      {"seen everywhere", 80, true, true, CombineTutorialStep::skip},
  };
  for (const auto& c : cases)
    EXPECT_EQ(combineTutorialStep(c.level, c.seen, c.recorded), c.step) << c.name;
}

TEST(CombineTutorial, TheDemoAbilitiesExist) {
  EXPECT_NE(BattleAction::getById("venom_fang"), nullptr);
  EXPECT_NE(BattleAction::getById("night_fang"), nullptr);
}

QImage frame(const CombineDemoPainter& painter, double t) {
  QImage img(300, 120, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  painter.paintAt(p, QSizeF(300, 120), t);
  return img;
}

bool blank(const QImage& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) != 0) return false;
  return true;
}

TEST(CombineDemo, DrawsWithoutArtAndRestsAtTheEndOfEachLoop) {
  const CombineDemoPainter painter(nullptr, BattleAction::getById("venom_fang"),
                                   BattleAction::getById("night_fang"), nullptr, QImage());
  for (const double t : {0.0, 0.2, 0.5, 0.65, 0.75, 0.9})
    EXPECT_FALSE(blank(frame(painter, t))) << t;
  for (const double t : {0.94, 0.97, 0.999}) EXPECT_TRUE(blank(frame(painter, t))) << t;
  // The drop flash: white over the target tile right after the drop.
  const QImage flash = frame(painter, 0.621);
  EXPECT_EQ(QColor(flash.pixel(225 - 38, 60 - 38)).lightness(), 255);
}

}  // namespace
}  // namespace grivvet::kit
