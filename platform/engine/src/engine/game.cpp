/*
 * Connects the host's frame calls to a component tree whose root is the game. A tick first loads,
 * then mounts, and after that advances the tree by scaled time; painting is skipped until the game
 * is mounted. A table keyed by game address holds optional functions that report which device
 * pixels the game covers, and the frame client queries it.
 */
#include "engine/game.h"

#include <QPainter>

#include <cmath>
#include <unordered_map>

#include "canvas/vector_state.h"
#include "core/frame_client.h"
#include "engine/overlays.h"
#include "engine/sprite_blit.h"
#include "engine/view_cover.h"

namespace grivvet {

class Game::Client : public FrameClient {
 public:
  explicit Client(Game& game) : game_(game) {}
  void attach(FrameHost* host) override { game_.host_ = host; }
  void resize(QSize logicalSize, double devicePixelRatio) override {
    game_.resize(QSizeF(logicalSize), devicePixelRatio);
  }
  void update(double dt) override { game_.tick(dt); }
  void render(QPainter& painter, QSizeF, double) override { game_.paint(painter); }
  bool coversFrame() const override;
  QRect coveredArea(QSize devicePixels) const override;

 private:
  Game& game_;
};

namespace {
std::unordered_map<const Game*, std::function<QRect()>>& coverHooks() {
  static std::unordered_map<const Game*, std::function<QRect()>> hooks;
  return hooks;
}
}  // namespace

void setCoveredView(Game& game, std::function<QRect()> covered) {
  if (covered)
    coverHooks()[&game] = std::move(covered);
  else
    coverHooks().erase(&game);
}

void setCoversView(Game& game, std::function<bool()> covers) {
  // An empty function would throw when called from the wrapper below, so it clears the hook
  // instead.
  if (!covers) {
    setCoveredView(game, nullptr);
    return;
  }
  // Size and pixel ratio are read at each query, so the area follows a resize: 800 x 600 at ratio
  // 1.5 gives 1200 x 900.
  const Game* g = &game;
  setCoveredView(game, [g, covers = std::move(covers)] {
    if (!covers()) return QRect();
    const double dpr = g->devicePixelRatio();
    return QRect(0, 0, int(std::lround(g->size().width() * dpr)),
                 int(std::lround(g->size().height() * dpr)));
  });
}

QRect Game::Client::coveredArea(QSize devicePixels) const {
  if (!game_.isMounted()) return QRect();
  const auto it = coverHooks().find(&game_);
  return it != coverHooks().end() ? it->second() & QRect(QPoint(0, 0), devicePixels) : QRect();
}

bool Game::Client::coversFrame() const {
  const QSize view(int(std::lround(game_.size().width() * game_.devicePixelRatio())),
                   int(std::lround(game_.size().height() * game_.devicePixelRatio())));
  // The empty check matters: a zero-sized view equals the null rectangle of an unmounted game and
  // would otherwise count as covered.
  return !view.isEmpty() && coveredArea(view) == QRect(QPoint(0, 0), view);
}

Game::Game() : client_(std::make_unique<Client>(*this)), overlays_(std::make_unique<Overlays>()) {
  setTreeRoot();
}

Game::~Game() {
  // A later game at the same address would otherwise inherit this one's hook.
  coverHooks().erase(this);
}

FrameClient& Game::frameClient() {
  return *client_;
}

void Game::tick(double dt) {
  realDt_ = dt;
  if (!isLoaded()) {
    startLoad();
    // Loading may complete inside startLoad, in which case the same tick goes on to mount.
    if (!isLoaded()) return;
  }
  if (!isMounted()) {
    setLoadedAndMounted();
    if (!size_.isEmpty()) onGameResize(size_);
    onMount();
  }
  // Comes after loading and mounting, so a paused game still gets that far; only its clock and
  // tree stand still.
  if (paused_) return;
  const double scaled = dt * timeScale_;
  elapsed_ += scaled;
  WalkScope walk;
  update(scaled);
}

void Game::paint(QPainter& painter) {
  if (!isMounted()) return;
  WalkScope walk;
  const RectClipScope clip(painter);
  renderTree(painter);
}

void Game::update(double dt) {
  advanceTree(dt);
}

void Game::advanceTree(double dt) {
  WalkScope walk;
  clearWideVectorState();  // left in use by the last frame's Qt drawing
  mountPendingChildren();
  updateChildren(dt);
}

void Game::resize(QSizeF size, double devicePixelRatio) {
  // Stored before the early return, since the ratio can change while the logical size does not.
  devicePixelRatio_ = devicePixelRatio;
  if (size == size_) return;
  size_ = size;
  camera_.setViewportSize(size);
  // Before mounting the size is just kept; the mounting tick reports it.
  if (isMounted()) {
    onGameResize(size);
    gameResized(size);
  }
}

}  // namespace grivvet
