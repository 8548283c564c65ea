#include "kit/widgets/start_screen_visuals.h"

#include "grivvet/ui/render_layout.h"
#include "grivvet/ui/ui_root.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/icons.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace grivvet::kit {

namespace {
constexpr double kJitterX[11] = {-6, 4, -3, 7, -5, 2, -8, 5, -2, 6, -4};
constexpr double kJitterY[11] = {3, -4, 5, -3, 4, -5, 2, -6, 3, -2, 4};
constexpr double kTau = 2 * std::numbers::pi;

QString speciesName(Species s) {
  return QString::fromUtf8(nameOf(s).data(), int(nameOf(s).size()));
}

QString figurePicture(Species s) {
  return "assets/images/characters/" + speciesName(s) + "/intro.png";
}

class PixelShadowPainter final : public ui::CustomPainter {
 public:
  void paint(QPainter& p, QSizeF size) override {
    const double cx = size.width() / 2, cy = size.height() / 2;
    if (cx <= 0 || cy <= 0) return;
    for (double y = -cy; y <= cy; y += 2) {
      for (double x = -cx; x <= cx; x += 2) {
        const double e = (x / cx) * (x / cx) + (y / cy) * (y / cy);
        if (e <= 0.6) {
          p.fillRect(QRectF(cx + x, cy + y, 2, 2), QColor(0, 0, 0, 89));
        } else if (e <= 1.0) {
          p.fillRect(QRectF(cx + x, cy + y, 2, 2), QColor(0, 0, 0, 0x33));
        }
      }
    }
  }
  bool shouldRepaint(const CustomPainter&) const override { return false; }
};

// One big backdrop picture, kept only as its copy scaled (nearest neighbour) to the size it is
// shown at on the device: the layers keep their size through the intro and only move, so a frame
// copies the scaled image. The full-resolution picture is decoded when a copy of a new size is
// made (the first paint, a resize) and let go after it; the start screen's three would hold
// 28 MB for as long as it shows.
struct ScaledBackdrop {
  QString path;
  QSize sourceSize;
  QImage scaled;
  bool opaque = false;

  void setPath(const QString& assetPath) {
    if (assetPath == path) return;
    path = assetPath;
    sourceSize = QSize();
    scaled = QImage();
  }
  // The picture's size once it has been read; false while it cannot be.
  bool measure() {
    if (sourceSize.isValid()) return true;
    decoded_ = KitImages::decode(path);
    if (decoded_.isNull()) return false;
    sourceSize = decoded_.size();
    opaque = isOpaque(decoded_);
    return true;
  }
  const QImage& scaledTo(QSize pixels) {
    if (scaled.size() != pixels) {
      const QImage source = decoded_.isNull() ? KitImages::decode(path) : decoded_;
      scaled = source.isNull()
                   ? QImage()
                   : source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                         .convertToFormat(opaque ? QImage::Format_RGB32
                                                 : QImage::Format_ARGB32_Premultiplied);
    }
    decoded_ = QImage();
    return scaled;
  }

 private:
  static bool isOpaque(const QImage& image) {
    if (!image.hasAlphaChannel()) return true;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
      for (int x = 0; x < argb.width(); ++x)
        if (qAlpha(line[x]) != 255) return false;
    }
    return true;
  }

  // Read by measure() for the copy that follows it in the same paint.
  QImage decoded_;
};

// Draws a ScaledBackdrop fitted into its box (Fill or Cover), as a pixel-art image is drawn.
class BackdropPainter final : public ui::CustomPainter {
 public:
  BackdropPainter(std::shared_ptr<ScaledBackdrop> backdrop, ui::BoxFit fit, ui::Alignment alignment)
      : backdrop_(std::move(backdrop)), fit_(fit), alignment_(alignment) {}
  void paint(QPainter& p, QSizeF size) override {
    ScaledBackdrop& b = *backdrop_;
    if (size.isEmpty() || !b.measure()) return;
    const QSizeF fit = ui::applyBoxFit(fit_, QSizeF(b.sourceSize), size);
    const QSizeF dest(b.sourceSize.width() * fit.width(), b.sourceSize.height() * fit.height());
    const QTransform device = p.deviceTransform();
    const double scale = std::max(1e-6, std::hypot(device.m11(), device.m12()));
    const QSize pixels(std::max(1, int(std::lround(dest.width() * scale))),
                       std::max(1, int(std::lround(dest.height() * scale))));
    const QImage& image = b.scaledTo(pixels);
    p.save();
    if (fit_ == ui::BoxFit::Cover) p.setClipRect(QRectF(QPointF(), size), Qt::IntersectClip);
    p.translate(alignment_.inscribe(size, dest));
    p.scale(1 / scale, 1 / scale);
    p.drawImage(QPointF(), image);
    p.restore();
  }

 private:
  std::shared_ptr<ScaledBackdrop> backdrop_;
  ui::BoxFit fit_;
  ui::Alignment alignment_;
};

// The shadows reach below the figures' box by up to this share of its height.
constexpr double kShadowReach = 0.4;
}  // namespace

std::pair<std::vector<Species>, std::vector<Species>> startScreenRows() {
  std::vector<Species> front, back;
  int i = 0;
  for (Species s : allSpecies()) {
    if (s == Species::bear) continue;
    (i++ % 2 == 0 ? front : back).push_back(s);
  }
  front.insert(front.begin() + static_cast<long>(front.size() / 2), Species::bear);
  return {front, back};
}

std::vector<FigurePlacement> startScreenFigures(double Wc, double Hc) {
  const auto [front, back] = startScreenRows();
  const double a = 0.55 * Hc;
  std::vector<FigurePlacement> backRow, frontRow;
  const double e = 0.65 * a;
  const int nb = static_cast<int>(back.size());
  for (int i = 0; i < nb; ++i) {
    backRow.push_back({back[i], i * 0.7 * e + (Wc - nb * 0.7 * e) / 2 + kJitterX[i % 11],
                       0.38 * Hc + 0.4 * kJitterY[i % 11], e, true});
  }
  const int nf = static_cast<int>(front.size());
  for (int i = 0; i < nf; ++i) {
    const bool bear = front[i] == Species::bear;
    const double s = bear ? 1.15 * a : a;
    frontRow.push_back(
        {front[i],
         i * 0.65 * a + (Wc - nf * 0.65 * a) / 2 + (a - s) / 2 + (bear ? 0 : kJitterX[i % 11]),
         bear ? 0 : kJitterY[i % 11], s, false});
  }
  auto higherFirst = [](const FigurePlacement& x, const FigurePlacement& y) {
    return x.bottom > y.bottom;
  };
  std::stable_sort(backRow.begin(), backRow.end(), higherFirst);
  std::stable_sort(frontRow.begin(), frontRow.end(), higherFirst);
  backRow.insert(backRow.end(), frontRow.begin(), frontRow.end());
  return backRow;
}

ParallaxScales parallaxScales(double W, double H) {
  const double b = std::max(W / 2752, H / 1536);
  const double m = std::max(W / 1696, 0.6 * H / 624);
  return {b, m, 0.38 * 1536 * b};
}

ui::WidgetPtr StartScreenCharacters::build(ui::BuildContext&) const {
  return ui::LayoutBuilder::make([](ui::BuildContext&,
                                    const ui::BoxConstraints& c) -> ui::WidgetPtr {
    const double Wc = c.maxWidth, Hc = c.maxHeight;
    // The crowd stands still in its box: painted once into a cached layer that reaches far enough
    // down for the shadows under the front row.
    const double reach = kShadowReach * Hc;
    // On screens taller than 16:9 the rows grow with the city and outrun the box: the layer
    // spans every figure, so only the window's own edge cuts the row, as it cuts the city.
    const auto figures = startScreenFigures(Wc, Hc);
    double from = 0, to = Wc;
    for (const FigurePlacement& f : figures) {
      from = std::min(from, std::floor(f.left));
      to = std::max(to, std::ceil(f.left + f.size));
    }
    ui::WidgetList children;
    for (const FigurePlacement& f : figures) {
      const bool mirrored = f.left + f.size / 2 > Wc / 2;
      ui::WidgetPtr image =
          PixelImage::make({.assetPath = figurePicture(f.species), .fit = ui::BoxFit::Contain});
      if (mirrored) image = ui::Transform::mirror(image);
      children.push_back(ui::Positioned::make(
          {.left = f.left - from + 0.1 * f.size,
           .bottom = reach + f.bottom - 4 - 0.12 * f.size,
           .width = 0.8 * f.size,
           .height = 0.12 * f.size,
           .child = ui::CustomPaint::make({.painter = std::make_shared<PixelShadowPainter>()})}));
      children.push_back(ui::Positioned::make({.left = f.left - from,
                                               .bottom = reach + f.bottom,
                                               .width = f.size,
                                               .height = f.size,
                                               .child = image}));
    }
    auto crowd = ui::RepaintBoundary::make(
        ui::Stack::make({.fit = ui::StackFit::Expand, .children = std::move(children)}));
    return ui::Stack::make(
        {.fit = ui::StackFit::Expand,
         .children = {ui::Positioned::make(
             {.left = from, .top = 0, .width = to - from, .height = Hc + reach, .child = crowd})}});
  });
}

namespace {

// Start screens showing a crowd right now.
int& liveCrowds() {
  static int live = 0;
  return live;
}

class ParallaxState final : public ui::StateOf<ParallaxStartBackground> {
 public:
  void initState() override {
    if (widget().args.characters) ++liveCrowds();
    drift_ = std::make_unique<ui::AnimationController>(context(), 14.0);
    intro_ = std::make_unique<ui::AnimationController>(context(), 5.0);
    drift_->repeat();
    drift_->addListener([this] { setState(); });
    intro_->addListener([this] {
      setState();
      if (widget().args.onIntroProgress) widget().args.onIntroProgress(progress());
    });
    intro_->addStatusListener([this](ui::AnimationStatus s) {
      if (s == ui::AnimationStatus::Completed) drift_->stop();
    });
    intro_->forward();
  }
  void dispose() override {
    intro_->dispose();
    drift_->dispose();
    // The crowd's pictures (20 MB) are the start screen's alone, and so are the window-sized
    // backdrops. Handing that much back to the system takes milliseconds, so it waits until the
    // frame that replaced the screen is out; the pictures stay when a start screen is back by then.
    QStringList pictures;
    if (widget().args.characters) {
      --liveCrowds();
      const auto [front, back] = startScreenRows();
      for (const auto* row : {&front, &back})
        for (Species s : *row) pictures << figurePicture(s);
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        // The backdrops go with this call.
        [pictures, layers = std::array{sky_, midCity_, nearCity_}] {
          if (!pictures.isEmpty() && liveCrowds() == 0) KitImages::release(pictures);
        },
        Qt::QueuedConnection);
  }
  double progress() const { return Curves::easeInOutCubic.transform(intro_->value()); }
  ui::WidgetPtr build(ui::BuildContext& context) override { return scene(context); }
  ui::WidgetPtr scene(ui::BuildContext& context) {
    const auto& a = widget().args;
    const QSizeF screen = ui::WindowMetrics::of(context).size;
    const double W = screen.width(), H = screen.height();
    const double d = drift_->value(), p = progress();
    const ParallaxScales sc = parallaxScales(W, H);
    const double wave = std::sin(kTau * d);
    const double nearShift = 12 * wave + 1.5 * H * (1 - p);
    ui::WidgetList layers;
    auto backdrop = [](const std::shared_ptr<ScaledBackdrop>& layer, const char* path,
                       ui::BoxFit fit, ui::Alignment alignment = {}) {
      layer->setPath(QString::fromLatin1(path));
      return ui::CustomPaint::make(
          {.painter = std::make_shared<BackdropPainter>(layer, fit, alignment)});
    };
    layers.push_back(
        ui::Positioned::make({.left = 0,
                              .top = 3.6 * wave,
                              .width = W,
                              .height = H,
                              .child = backdrop(sky_, "assets/images/start_up_screen_sky_only.png",
                                                ui::BoxFit::Cover, {0, 2 * p - 1})}));
    const double mw = 1696 * sc.distantCity, mh = 624 * sc.distantCity;
    layers.push_back(ui::Positioned::make(
        {.left = (W - mw) / 2,
         .top = H - sc.horizon - mh + 0.9 * nearShift,
         .width = mw,
         .height = mh,
         .child =
             backdrop(midCity_, "assets/images/start_up_screen_mid_city.png", ui::BoxFit::Fill)}));
    const double bw = 2752 * sc.nearCity, bh = 1536 * sc.nearCity;
    layers.push_back(ui::Positioned::make(
        {.left = (W - bw) / 2,
         .top = H - bh + nearShift,
         .width = bw,
         .height = bh,
         .child =
             backdrop(nearCity_, "assets/images/start_up_screen_no_sky.png", ui::BoxFit::Fill)}));
    const double r = 0.3 * 1536 * sc.nearCity;
    if (a.characters) {
      layers.push_back(ui::Positioned::make({.left = 0.05 * W,
                                             .top = H - (sc.horizon - 0.5 * r) - r + nearShift,
                                             .width = 0.9 * W,
                                             .height = r,
                                             .child = a.characters}));
    }
    if (a.controls) {
      layers.push_back(ui::Positioned::make({.left = 0,
                                             .top = H - sc.horizon + nearShift,
                                             .width = W,
                                             .height = sc.horizon,
                                             .child = a.controls}));
    }
    // Once the intro and the drift have settled, the city stands still while the title keeps
    // swaying: its redraws then show the city from one picture instead of blending every layer.
    ui::WidgetList scene{ui::LayerCache::make(
        {.child = ui::Stack::make({.fit = ui::StackFit::Expand, .children = std::move(layers)})})};
    if (a.title) {
      scene.push_back(ui::Positioned::make(
          {.left = 0,
           .top = 60,
           .width = W,
           .child =
               ui::Opacity::make({.opacity = std::clamp(2 * p - 1, 0.0, 1.0), .child = a.title})}));
    }
    return ui::Clip::rect(
        ui::Stack::make({.fit = ui::StackFit::Expand, .children = std::move(scene)}));
  }

 private:
  std::unique_ptr<ui::AnimationController> drift_, intro_;
  std::shared_ptr<ScaledBackdrop> sky_ = std::make_shared<ScaledBackdrop>();
  std::shared_ptr<ScaledBackdrop> midCity_ = std::make_shared<ScaledBackdrop>();
  std::shared_ptr<ScaledBackdrop> nearCity_ = std::make_shared<ScaledBackdrop>();
};

}  // namespace

std::shared_ptr<ui::State> ParallaxStartBackground::createState() const {
  return std::make_shared<ParallaxState>();
}

}  // namespace grivvet::kit
