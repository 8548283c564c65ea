/*
 * Finds a species' crop in a table built on the first call, and turns a crop into the rectangle
 * its image is drawn in.
 */
#include "kit/utils/portrait_config.h"

#include <QHash>

namespace grivvet::kit {

PortraitConfig portraitConfigFor(const QString& name) {
  static const QHash<QString, PortraitConfig> table = {
      {"badger", {{0.16, -0.155}, 1.55}},     {"bat", {{-0.008, 0.219}, 2.56}},
      {"bear", {{-0.008, 0.031}, 1.71}},      {"beetle", {{-0.008, -0.045}, 1.25}},
      {"boar", {{0.047, -0.008}, 1.21}},      {"chameleon", {{-0.062, -0.058}, 1.32}},
      {"crane", {{0.086, -0.172}, 1.71}},     {"fox", {{0.047, -0.053}, 1.14}},
      {"frog", {{-0.062, 0.051}, 1.4}},       {"hawk", {{0.039, -0.07}, 1.36}},
      {"lizard", {{0.086, 0.005}, 1.19}},     {"moth", {{0.078, -0.027}, 1.22}},
      {"otter", {{0.008, -0.041}, 1.26}},     {"owl", {{-0.008, 0.016}, 1.1}},
      {"pangolin", {{0.184, -0.102}, 1.53}},  {"raccoon", {{-0.078, 0.025}, 1.55}},
      {"ram", {{-0.008, -0.003}, 1.15}},      {"salamander", {{0.047, -0.039}, 1.36}},
      {"scorpion", {{-0.008, -0.066}, 1.35}}, {"wolf", {{0.078, -0.094}, 1.28}},
  };
  return table.value(name, PortraitConfig{});
}

QRectF portraitImageRect(const PortraitConfig& c, double s) {
  // Badger at s = 100: side = 155, left = 50 - 0.66 * 155 = -52.3, top = 50 - 0.345 * 155 =
  // -3.475. The rectangle reaches past the square, and nothing here clips it.
  const double side = c.scale * s;
  return QRectF(s / 2 - (c.offset.x() + 0.5) * side, s / 2 - (c.offset.y() + 0.5) * side, side,
                side);
}

}  // namespace grivvet::kit
