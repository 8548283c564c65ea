/*
 * Connects a game to the widget tree. The state ticks the game from the page's clock and rebuilds
 * when its drawing or overlays change; the leaf widget hands the game to a render box, which sizes
 * and paints it. The state owns the ticker and the signal connection, while the game belongs to
 * the caller.
 */
#include "grivvet/ui/game_widget.h"

#include "core/frame_clock.h"
#include "engine/game.h"
#include "engine/overlays.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/ui_root.h"

#include <QPainter>

#include <optional>

namespace grivvet::ui {

namespace {

class RenderGameBox final : public RenderBox {
 public:
  Game* game = nullptr;
  double dpr = 1;
  bool hitTestSelf(QPointF) const override { return false; }
  void paint(PaintContext& context, QPointF offset) override {
    if (!game) return;
    QPainter& p = context.painter();
    p.save();
    p.translate(offset);
    // Set after the translation, so the rectangle is in the box's own coordinates; intersecting
    // keeps a clip already in force.
    p.setClipRect(QRectF(QPointF(), size()), Qt::IntersectClip);
    game->paint(p);
    p.restore();
  }

 protected:
  void performLayout() override {
    // An unbounded side, such as an infinite maxWidth, gives no usable biggest size, so the box
    // takes its smallest instead.
    setSize(constraints().biggest().isValid() && std::isfinite(constraints().maxWidth) &&
                    std::isfinite(constraints().maxHeight)
                ? constraints().biggest()
                : constraints().smallest());
    if (game && game->size() != size()) game->resize(size(), dpr);
  }
};

class GameBox final : public LeafRenderObjectWidget {
 public:
  GameBox(Game* game, std::uint64_t frame) : game(game), frame(frame) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderGameBox>();
  }
  void updateRenderObject(BuildContext& context, RenderBox& b) const override {
    auto& r = static_cast<RenderGameBox&>(b);
    // A new game may have another size, so layout has to run again to resize it to this box.
    if (r.game != game) {
      r.game = game;
      r.markNeedsLayout();
    }
    r.dpr = UiRoot::of(context).metrics().devicePixelRatio;
    r.markNeedsPaint();
  }
  Game* game;
  std::uint64_t frame;
};

class GameWidgetState final : public StateOf<GameWidget> {
 public:
  void initState() override {
    Game* g = widget().args.game;
    // Added before the signal is connected, so these do not call setState.
    for (const QString& name : widget().args.initialActiveOverlays) g->overlays().add(name);
    connection_ = QObject::connect(&g->overlays(), &Overlays::changed, [this] { setState(); });
    ticker_ = std::make_unique<FrameTicker>(UiRoot::of(context()).clock(), [this](double dt) {
      Game* game = widget().args.game;
      game->tick(dt);
      // A scene whose drawing did not change leaves the window's frame as it is.
      const auto key = game->drawingKey();
      // With keys 7, 7, 8 the second tick requests no rebuild, though the game has still advanced;
      // an empty key rebuilds on every tick.
      if (key && key == drawn_) return;
      drawn_ = key;
      ++frames_;
      setState();
    });
    ticker_->start();
  }
  void didUpdateWidget(const StatefulWidget& old) override {
    // The new game's first key could equal the old game's last one, and its first frame would then
    // be skipped.
    if (static_cast<const GameWidget&>(old).args.game != widget().args.game) drawn_.reset();
  }
  void dispose() override {
    // Both callbacks capture this, so they must be gone before the state is.
    QObject::disconnect(connection_);
    ticker_.reset();
  }
  WidgetPtr build(BuildContext& context) override {
    Game* g = widget().args.game;
    WidgetList layers{std::make_shared<GameBox>(g, frames_)};
    for (const QString& name : g->overlays().active()) {
      auto it = widget().args.overlayBuilders.find(name);
      // An active name without a builder is skipped; the others stack above the game in active()
      // order.
      if (it != widget().args.overlayBuilders.end()) {
        layers.push_back(KeyedSubtree::make(Key(name), it->second(context, *g)));
      }
    }
    return Stack::make({.fit = StackFit::Expand, .children = layers});
  }

 private:
  QMetaObject::Connection connection_;
  std::unique_ptr<FrameTicker> ticker_;
  std::uint64_t frames_ = 0;
  std::optional<std::uint64_t> drawn_;
};

}  // namespace

std::shared_ptr<State> GameWidget::createState() const {
  return std::make_shared<GameWidgetState>();
}

}  // namespace grivvet::ui
