#include "fx/character/anime_focus_lines.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <span>
#include <utility>

#include "canvas/aliased_polygon_fill.h"
#include "canvas/layer_buffers.h"
#include "canvas/scaled_blit.h"
#include "engine/game.h"
#include "engine/position_component.h"
#include "fx/cinema.h"
#include "fx/fighter_steps.h"
#include "fx/fx_host.h"

namespace grivvet::game {

namespace {
constexpr double kRerollPeriod = 0.09;
constexpr double kFocusTau = 2 * std::numbers::pi;

double uniform(std::mt19937& rng) {
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng);
}

// Images of lines that left, kept for the next lines: the rays and their cut copy, at the two
// texel sizes a cut-in chain's lines draw at.
constexpr std::size_t kMaxSpares = 4;

std::vector<QImage>& focusLinesSpares() {
  static std::vector<QImage> spares;
  return spares;
}

// The runs and fill spans of the last lines that left, whose room the next lines take: grown anew
// for each cast, a whole view's runs faulted in fresh pages in its first frames.
struct SpareRuns {
  ColourRuns runs, linesRuns;
  std::array<AliasedPolygonFill::Spans, 3> raySpans;
  bool held = false;
};

SpareRuns& spareRuns() {
  static SpareRuns spare;
  return spare;
}

// The pixels of spares lent out as smaller images; they come back when those images go.
std::vector<const uchar*>& lentFocusLinesPixels() {
  static std::vector<const uchar*> lent;
  return lent;
}

void keepFocusLinesSpare(QImage image) {
  auto& spares = focusLinesSpares();
  if (image.isNull() || !image.isDetached()) return;
  // A lent image returns its spare by itself once it is gone.
  if (std::ranges::find(lentFocusLinesPixels(), image.constBits()) != lentFocusLinesPixels().end())
    return;
  if (spares.size() >= kMaxSpares) spares.erase(spares.begin());
  spares.push_back(std::move(image));
}

void returnLentSpare(void* info) {
  std::unique_ptr<QImage> spare(static_cast<QImage*>(info));
  std::erase(lentFocusLinesPixels(), spare->constBits());
  keepFocusLinesSpare(std::move(*spare));
}

// A spare of the size, else a larger spare's pixels lent as an image of the size, else an image
// from the layers' resident reserve. The view the lines fill shrinks while the letterbox closes
// and opens, and the texel size follows the host's width: fresh memory for each of those sizes
// cost a page fault per page, more than the drawing.
QImage focusLinesImage(QSize size) {
  auto& spares = focusLinesSpares();
  for (auto it = spares.begin(); it != spares.end(); ++it)
    if (it->size() == size) {
      QImage image = std::move(*it);
      spares.erase(it);
      return image;
    }
  for (auto it = spares.begin(); it != spares.end(); ++it)
    if (it->width() >= size.width() && it->height() >= size.height()) {
      auto spare = std::make_unique<QImage>(std::move(*it));
      spares.erase(it);
      uchar* pixels = spare->bits();
      const qsizetype stride = spare->bytesPerLine();
      lentFocusLinesPixels().push_back(pixels);
      return QImage(pixels, size.width(), size.height(), stride,
                    QImage::Format_ARGB32_Premultiplied, returnLentSpare, spare.release());
    }
  return LayerBuffers::image(size);
}

// The scene's push, read defensively: zoom 1 and no offset unless the scene says otherwise.
void stagePush(Component* self, double& zoom, QPointF& offset) {
  zoom = 1;
  offset = {};
  auto* host = dynamic_cast<fx::FxHost*>(self->findGame());
  if (!host) return;
  const double z = host->stageZoom();
  if (z > 0) zoom = z;
  offset = host->stageOffset().value();
}
}  // namespace

AnimeFocusLines::AnimeFocusLines(QColor main, QColor second, QPointF focus, PositionComponent* host,
                                 double duration, double scale, FocusLinesOptions options)
    : main_(main),
      second_(second),
      host_(host),
      focusOffset_(host ? focus - host->position().value() : focus),
      duration_(duration),
      scale_(scale > 0 ? scale : 1),
      options_(std::move(options)) {
  setPriority(900);
  if (SpareRuns& spare = spareRuns(); spare.held) {
    runs_ = std::move(spare.runs);
    linesRuns_ = std::move(spare.linesRuns);
    raySpans_ = std::move(spare.raySpans);
    runs_.clear();
    linesRuns_.clear();
    spare.held = false;
  }
}

AnimeFocusLines::AnimeFocusLines(PositionComponent* host, double seconds)
    : AnimeFocusLines(QColor::fromRgba(0xFFFFF1B0u), QColor::fromRgba(0xFFD62F1Eu),
                      host ? fx::raisedOn(host, 0.5) : QPointF(), host, seconds, 3) {}

AnimeFocusLines::Iris AnimeFocusLines::irisAt(double age, double duration, double fadeOut) {
  const double q = duration > 0 ? age / duration : 1;
  if (q < 0.03) return {3, 0.35};
  if (q < 0.06) return {2.2, 0.7};
  if (q < 0.09) return {1.6, 1};
  if (q < 0.12) return {1.22, 1};
  if (q < 0.15) return {0.94, 1};
  if (fadeOut > 0) {
    if (age < duration) return {1, 1};
    const double k = (age - duration) / fadeOut;
    return {1 + 2.2 * k, std::clamp(1 - k, 0.0, 1.0)};
  }
  if (q < 0.93) return {1, 1};
  const double c = 1 + 2.2 * (q - 0.93) / 0.07;
  if (q < 0.96) return {c, 0.75};
  if (q < 0.98) return {c, 0.45};
  return {c, 0.2};
}

void AnimeFocusLines::onMount() {
  std::vector<double> gaps(kRayCount);
  double sum = 0;
  for (double& g : gaps) {
    const double u = uniform(rng_);
    g = 3 * u * u * u + 0.12;
    sum += g;
  }
  double angle = kFocusTau * uniform(rng_);
  rays_.clear();
  for (double g : gaps) {
    angle += g / sum * kFocusTau;
    FocusRay ray;
    ray.angle = angle;
    const double f = uniform(rng_);
    ray.strong = uniform(rng_) < 0.05;
    ray.colorIndex = f >= 0.4 ? 1 : 0;
    if (options_.accent && ray.colorIndex == 1 && uniform(rng_) < options_.accentShare)
      ray.colorIndex = 2;
    rays_.push_back(ray);
  }
  reroll();
}

void AnimeFocusLines::reroll() {
  for (FocusRay& ray : rays_) {
    const double u1 = uniform(rng_), u2 = uniform(rng_);
    if (ray.strong) {
      ray.thickness = 0.28 + 0.32 * u1;
      ray.startFactor = 0.92 + 0.35 * u2;
    } else {
      ray.thickness = std::pow(u1, 5);
      ray.startFactor = 0.92 + 2.8 * u2 * u2;
    }
  }
  dirty_ = true;
}

void AnimeFocusLines::reserveImages(QSize texels) {
  if (texels.isEmpty()) return;
  int have = 0;
  for (const QImage& spare : focusLinesSpares()) have += spare.size() == texels;
  for (; have < 2; ++have) {
    QImage image(texels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return;
    image.fill(Qt::transparent);
    keepFocusLinesSpare(std::move(image));
  }
}

int AnimeFocusLines::spareImages() {
  return int(focusLinesSpares().size());
}

void AnimeFocusLines::dropSpareImages() {
  focusLinesSpares().clear();
  spareRuns() = SpareRuns();
}

void AnimeFocusLines::onRemove() {
  if (image_.constBits() == lines_.constBits()) image_ = QImage();
  keepFocusLinesSpare(std::exchange(lines_, QImage()));
  keepFocusLinesSpare(std::exchange(image_, QImage()));
  cuts_.clear();
  if (SpareRuns& spare = spareRuns(); !spare.held) {
    spare.runs = std::move(runs_);
    spare.linesRuns = std::move(linesRuns_);
    spare.raySpans = std::move(raySpans_);
    spare.held = true;
  }
  runs_ = ColourRuns();
  linesRuns_ = ColourRuns();
  linesRunsStale_ = true;
  raySpans_ = {};
}

void AnimeFocusLines::update(double dt) {
  age_ += dt;
  if (age_ >= duration_ + options_.fadeOut) {
    removeFromParent();
    return;
  }
  rerollClock_ += dt;
  if (rerollClock_ >= kRerollPeriod) {
    rerollClock_ = std::fmod(rerollClock_, kRerollPeriod);
    reroll();
  }
}

QPointF AnimeFocusLines::screenFocus() const {
  double zoom;
  QPointF offset;
  stagePush(const_cast<AnimeFocusLines*>(this), zoom, offset);
  QPointF point = focusOffset_;
  if (auto* host = host_.get()) point += host->position().value();
  return point * zoom + offset;
}

void AnimeFocusLines::render(QPainter& painter) {
  Game* game = findGame();
  if (!game) return;
  const QSizeF view = fx::visibleViewOf(game);
  if (!(view.width() > 0) || !(view.height() > 0)) return;
  const Iris iris = irisAt(age_, duration_, options_.fadeOut);
  const QPointF focus = screenFocus();
  const QPointF moved = focus - cachedFocus_;
  const bool raysMoved = lines_.isNull() || dirty_ || iris.factor != cachedIris_ ||
                         view != cachedView_ || std::hypot(moved.x(), moved.y()) > 3 * scale_;
  if (raysMoved) drawRays(view, focus, iris.factor);
  // Fighters move under the lines: their holes are cut again whenever a frame or place changes.
  std::vector<CutOut> cuts = cutOuts();
  if (raysMoved || image_.isNull() || cuts != cuts_) compose(std::move(cuts));
  if (image_.isNull()) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setOpacity(painter.opacity() * iris.alpha);
  // The lines cover the whole view for a good part of a second, thin rays of a few flat colours
  // with clear texels between: drawn run by run, the clear texels cost nothing and the opaque
  // rays are stored rather than blended.
  const QRectF target(QPointF(0, 0), view);
  if (!runs_.draw(painter, target, image_) && !blitImageScaledNearest(painter, target, image_))
    painter.drawImage(target, image_);
  painter.restore();
}

void AnimeFocusLines::drawRays(QSizeF view, QPointF focus, double irisFactor) {
  const int w = std::max(1, int(std::ceil(view.width() / scale_)));
  const int h = std::max(1, int(std::ceil(view.height() / scale_)));
  const QPointF f = focus / scale_;
  double far = 0;
  for (QPointF corner : {QPointF(0, 0), QPointF(w, 0), QPointF(0, h), QPointF(w, h)})
    far = std::max(far, std::hypot(corner.x() - f.x(), corner.y() - f.y()));
  const double outer = 1.06 * far;
  const double v = std::max(1.0, 0.9 * outer);
  const double clear = std::min(w, h) * kClearShare * irisFactor;

  // The last rays' pixels are reused: fresh memory each time cost more than the drawing. Without
  // occluders the shown image is these very pixels, let go of here.
  if (image_.constBits() == lines_.constBits()) image_ = QImage();
  QImage image = std::move(lines_);
  if (image.size() != QSize(w, h) || !image.isDetached()) {
    // Kept rather than freed: the next size may fit in it.
    keepFocusLinesSpare(std::move(image));
    image = focusLinesImage(QSize(w, h));
  }
  image.fill(Qt::transparent);
  if (!solidColoursSet_) {
    QColor second = second_;
    second.setAlphaF(0.55);
    solidColours_ = {AliasedPolygonFill::solidColour(second),
                     AliasedPolygonFill::solidColour(main_),
                     options_.accent ? AliasedPolygonFill::solidColour(*options_.accent) : 0u};
    solidColoursSet_ = true;
  }
  // The rays of a colour are one winding fill, as the raster engine would fill them as a path.
  AliasedPolygonFill fill(QSize(w, h));
  const int groups = options_.accent ? 3 : 2;
  ColourRuns::Layer layers[3];
  for (int index = 0; index < groups; ++index) {
    fill.clear();
    for (const FocusRay& ray : rays_) {
      if (ray.colorIndex != index) continue;
      const double a = ray.startFactor * clear;
      if (a >= outer) continue;
      const QPointF d(std::cos(ray.angle), std::sin(ray.angle));
      const QPointF n(-d.y(), d.x());
      const double b = 0.034 * ray.thickness + 1.15 / v;
      const double inner = std::max(0.6, b * a);
      const QPointF quad[] = {
          f + a * d + inner * n, f + a * d - inner * n,
          f + outer * QPointF(std::cos(ray.angle - b), std::sin(ray.angle - b)),
          f + outer * QPointF(std::cos(ray.angle + b), std::sin(ray.angle + b))};
      fill.addPolygon(quad, 4);
    }
    const auto i = std::size_t(index);
    fill.fill(image, solidColours_[i], raySpans_[i]);
    layers[i] = {&raySpans_[i], solidColours_[i]};
  }
  lines_ = std::move(image);
  // The runs come from the fills' own spans: reading them back off the image cost more.
  linesRunsStale_ = !linesRuns_.lay(w, h, std::span(layers, std::size_t(groups)));
  cachedIris_ = irisFactor;
  cachedView_ = view;
  cachedFocus_ = focus;
  dirty_ = false;
}

std::vector<AnimeFocusLines::CutOut> AnimeFocusLines::cutOuts() const {
  std::vector<CutOut> out;
  if (!options_.occluders) return out;
  double zoom;
  QPointF offset;
  stagePush(const_cast<AnimeFocusLines*>(this), zoom, offset);
  for (PositionComponent* fighter : options_.occluders()) {
    if (!fighter || fighter->isRemoving() || !fighter->findGame()) continue;
    const auto* fx = dynamic_cast<const fx::FxFighter*>(fighter);
    if (!fx) continue;
    const std::optional<fx::FxSpriteFrame> frame = fx->currentSpriteFrame();
    if (!frame || frame->image.isNull()) continue;
    // The sprite's corners in the fighter's space, then on the stage, then in texels.
    const QPointF origin =
        frame->position - QPointF(frame->anchor.x() * frame->size.width() * frame->scale.x(),
                                  frame->anchor.y() * frame->size.height() * frame->scale.y());
    const QPointF far = origin + QPointF(frame->size.width() * frame->scale.x(),
                                         frame->size.height() * frame->scale.y());
    CutOut cut;
    cut.image = frame->image;
    cut.source = frame->source.isEmpty() ? QRectF(frame->image.rect()) : frame->source;
    cut.a = (fighter->toAbsolute(origin) * zoom + offset) / scale_;
    cut.b = (fighter->toAbsolute(far) * zoom + offset) / scale_;
    out.push_back(std::move(cut));
  }
  return out;
}

void AnimeFocusLines::compose(std::vector<CutOut> cuts) {
  cuts_ = std::move(cuts);
  ++rebuilds_;
  if (cuts_.empty()) {
    image_ = lines_;
    if (linesRunsStale_) {
      linesRuns_.cut(lines_);
      linesRunsStale_ = false;
    }
    runs_ = linesRuns_;
    return;
  }
  QImage image = std::move(image_);
  if (image.size() != lines_.size() || !image.isDetached() ||
      image.constBits() == lines_.constBits()) {
    if (image.constBits() != lines_.constBits()) keepFocusLinesSpare(std::move(image));
    image = focusLinesImage(lines_.size());
  }
  // Either may be a larger spare's pixels, rows further apart than their width.
  if (image.bytesPerLine() == lines_.bytesPerLine()) {
    std::memcpy(image.bits(), lines_.constBits(), std::size_t(lines_.sizeInBytes()));
  } else {
    const std::size_t row = std::size_t(lines_.width()) * 4;
    for (int y = 0; y < lines_.height(); ++y)
      std::memcpy(image.scanLine(y), lines_.constScanLine(y), row);
  }
  {
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const CutOut& cut : cuts_) {
      painter.save();
      painter.translate(cut.a);
      painter.scale(cut.b.x() < cut.a.x() ? -1 : 1, cut.b.y() < cut.a.y() ? -1 : 1);
      const QRectF box(0, 0, std::abs(cut.b.x() - cut.a.x()), std::abs(cut.b.y() - cut.a.y()));
      painter.drawImage(box, cut.image, cut.source);
      painter.restore();
    }
  }
  image_ = std::move(image);
  // Only the rows the fighters cover (a texel of rounding either side) differ from the lines.
  if (linesRunsStale_) {
    linesRuns_.cut(lines_);
    linesRunsStale_ = false;
  }
  double top = lines_.height(), bottom = 0;
  for (const CutOut& cut : cuts_) {
    top = std::min({top, cut.a.y(), cut.b.y()});
    bottom = std::max({bottom, cut.a.y(), cut.b.y()});
  }
  runs_.cut(image_, linesRuns_, int(std::floor(top)) - 2, int(std::ceil(bottom)) + 2);
}

}  // namespace grivvet::game
