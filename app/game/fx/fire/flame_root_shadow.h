#pragma once
// FlameRootShadow: a dark scorch shadow at the roots of a burning bed's flames. Each frame it
// takes the sprite frames its timeline players show, squashes and stacks them into a soft-edged
// silhouette and fills that with a dark red-brown gradient fading towards both ends. It ends with
// its players, or when its owner's fade runs out.

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/component.h"
#include "engine/position_component.h"

namespace grivvet::fx {
class TimelinePlayer;
struct FxClip;
}  // namespace grivvet::fx

namespace grivvet::game {

struct FlameRootTone {
  QRgb deep, mid, dark;
  double alpha;
};
inline constexpr FlameRootTone kFlameRootTone{0xFF5A1A0Du, 0xFF44120Au, 0xFF2A0C06u, 0.62};

struct FlameRootQuad {
  QRectF rect;  // in the scene root's coordinates
  QImage image;
  QRect source;
  bool flip = false;
};

class FlameRootShadow : public PositionComponent {
 public:
  FlameRootShadow(std::vector<fx::TimelinePlayer*> players, int priorityOffset);

  void onMount() override;
  void update(double dt) override;
  void render(QPainter& painter) override;

  // This frame's quads, player by player.
  std::vector<FlameRootQuad> quads();
  // The owner fades the shadow out over that many seconds (both set alike).
  void fade(double seconds) {
    fadeLength = seconds;
    fadeLeft = seconds;
  }

  double opacity = 1;
  double fadeLength = 0;
  double fadeLeft = 0;

  std::size_t playerCount() const { return players_.size(); }
  // The key rectangle a quad's frame is drawn into: 0.8 of its height, its bottom 0.1 h lower.
  static QRectF keyOf(const QRectF& rect);
  // Copy n of the stacked silhouette: narrowed by 5.5 % a side and lowered by 5 % a step.
  static QRectF skirtRect(const QRectF& key, int n);

 private:
  struct Entry {
    Component::Ref<fx::TimelinePlayer> player;
    bool seenMounted = false;
    std::optional<QPointF> anchor;
  };
  struct Frames {
    QImage image;
    std::vector<QRect> sources;
  };
  using FramesKey = std::tuple<std::string, int, int, int, int>;

  void quadsOf(const Entry& entry, std::vector<FlameRootQuad>& out);
  const Frames* framesOf(const fx::FxClip& clip);

  std::vector<Entry> players_;
  bool anySeen_ = false;
  int priorityOffset_;
  double unmountedWait_ = 0;
  std::map<FramesKey, Frames> frames_;
};

}  // namespace grivvet::game
