/*
 * Simulates and paints drifting motes set up by a world's JSON file, and a fixed set of snowflakes
 * or raindrops that needs no file. For motes, onLoad() reads the emitters, bakes three small
 * sheets and runs the simulation ahead; from then on update() spawns, moves and drops motes, and
 * render() sorts them into one batch per sheet. A mote's position is a fraction of `area` but its
 * speeds are in pixels, so update() divides by the area's size and render() multiplies by it.
 * Weather works in the component's own pixels and reuses its particles in place.
 */
#include "components/background_particles.h"

#include "utils/json_text.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "log/diagnostic_log.h"

namespace grivvet::game {

namespace {
const QString kBackgroundParticlesLog = QStringLiteral("BackgroundParticles");

// Replaces the alpha of `c` instead of scaling it, so a caller that wants to keep the colour's own
// alpha multiplies it into `a` first. The result is not premultiplied.
QRgb withAlpha(const QColor& c, double a) {
  QColor k = c;
  k.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
  return k.rgba();
}
}  // namespace

QColor parseParticleColor(const QString& text) {
  QString hex = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
  bool ok = false;
  const uint v = hex.toUInt(&ok, 16);
  // The length test is needed besides `ok`, as toUInt() also accepts shorter numbers such as
  // "FFF". With eight digits the alpha comes first: "80FF0000" is red at alpha 128.
  if (!ok || (hex.size() != 6 && hex.size() != 8))
    throw std::invalid_argument("particle colour is not hexadecimal: " + text.toStdString());
  return QColor::fromRgba(hex.size() == 6 ? (0xFF000000u | v) : v);
}

BackgroundParticles::BackgroundParticles(QString world) : world_(std::move(world)) {}

void BackgroundParticles::addConfig(const nlohmann::ordered_json& json) {
  if (!json.is_object()) throw std::invalid_argument("particles.json is not an object");
  // Set on each call: a later file without "layer" puts this back to "bg_far".
  layer = QString::fromStdString(json.value("layer", std::string("bg_far")));
  if (json.contains("sprite") && json["sprite"].is_string()) {
    const QString sprite = QString::fromStdString(json["sprite"].get<std::string>());
    const QString key = QStringLiteral("backgrounds/%1/%2").arg(world_, sprite);
    // The name comes from a loose file: it must stay inside the world's folder.
    if (!AssetBundle::isSafeKey(sprite) || sprite.contains(QLatin1Char('\\')) ||
        ImageCache::shared().loadNow(key).isNull())
      DiagnosticLog::instance().error(
          kBackgroundParticlesLog,
          QStringLiteral("Failed to load particle sprite: %1").arg(sprite));
    else
      DiagnosticLog::instance().info(kBackgroundParticlesLog,
                                     QStringLiteral("Loaded particle sprite: %1").arg(sprite));
  }
  if (json.contains("emitters")) {
    for (const auto& e : json["emitters"]) {
      // An element that is not an object ends here too, as contains() answers false for it.
      if (!e.contains("x") || !e.contains("y"))
        throw std::invalid_argument("emitter without x or y");
      Emitter m;
      m.x = e["x"].get<double>();
      m.y = e["y"].get<double>();
      m.color =
          parseParticleColor(QString::fromStdString(e.value("color", std::string("#FFFFFF"))));
      // A missing key keeps the default from Emitter; a key that is present with the wrong type
      // makes value() throw.
      m.rate = e.value("rate", m.rate);
      m.speed = e.value("speed", m.speed);
      m.speedX = e.value("speedX", m.speedX);
      m.spreadX = e.value("spreadX", m.spreadX);
      m.spreadY = e.value("spreadY", m.spreadY);
      m.lifetime = e.value("lifetime", m.lifetime);
      m.lifetimeVar = e.value("lifetimeVar", m.lifetimeVar);
      m.sizeMin = e.value("sizeMin", m.sizeMin);
      m.sizeMax = e.value("sizeMax", m.sizeMax);
      m.convergence = e.value("convergence", m.convergence);
      m.wobbleAmpMin = e.value("wobbleAmpMin", m.wobbleAmpMin);
      m.wobbleAmpMax = e.value("wobbleAmpMax", m.wobbleAmpMax);
      m.shrink = e.value("shrink", m.shrink);
      m.whiteStart = e.value("whiteStart", m.whiteStart);
      m.fadeIn = e.value("fadeIn", m.fadeIn);
      m.pixelArt = e.value("pixelArt", m.pixelArt);
      m.useSprite = e.value("useSprite", m.useSprite);
      emitters_.push_back(m);
    }
  }
  // Spawned particles point into the emitter list, which may have grown.
  particles_.clear();
  DiagnosticLog::instance().info(
      kBackgroundParticlesLog,
      QStringLiteral("Loaded %1 particle emitters for %2").arg(emitters_.size()).arg(world_));
}

void BackgroundParticles::loadConfig() {
  const QString key = QStringLiteral("assets/images/backgrounds/%1/particles.json").arg(world_);
  if (auto text = AssetBundle::looseReadText(key)) {
    auto json = grivvet::parseJsonOrDiscarded(text->toStdString());
    // A loose file that does not parse, or is not an object, falls through to the bundled one.
    // Once it is an object it is final: a bad emitter in it throws out of addConfig() and the
    // bundle is not tried.
    if (!json.is_discarded() && json.is_object()) {
      DiagnosticLog::instance().info(
          kBackgroundParticlesLog,
          QStringLiteral("Loaded particles config from disk for %1").arg(world_));
      addConfig(json);
      return;
    }
  }
  auto text = AssetBundle::shared().loadText(key);
  if (!text) return;
  auto json = grivvet::parseJsonOrDiscarded(text->toStdString());
  if (json.is_discarded()) return;
  addConfig(json);
}

void BackgroundParticles::bake() {
  petal_ = QImage(20, 28, QImage::Format_ARGB32_Premultiplied);
  petal_.fill(Qt::transparent);
  {
    QPainter p(&petal_);
    // A grid of 5 columns by 7 rows of 4-pixel cells, which fills the 20 by 28 image; render()
    // scales by s / 4, so one cell comes out `s` pixels wide.
    auto cell = [&](int r, int c, QColor col) { p.fillRect(QRect(c * 4, r * 4, 4, 4), col); };
    cell(0, 2, Qt::white);
    for (int c = 1; c <= 3; ++c) cell(1, c, Qt::white);
    for (int r = 2; r <= 4; ++r)
      for (int c : {0, 1, 3, 4}) cell(r, c, Qt::white);
    cell(5, 1, Qt::white);
    cell(5, 3, Qt::white);
    for (int r = 2; r <= 6; ++r) cell(r, 2, QColor::fromRgba(0xFFF2CCC7));
  }
  glow_ = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
  glow_.fill(Qt::transparent);
  {
    QPainter p(&glow_);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(32, 32), 32);
    g.setColorAt(0, Qt::white);
    g.setColorAt(0.35, QColor::fromRgba(0xCCFFFFFF));
    g.setColorAt(1, QColor::fromRgba(0x00FFFFFF));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(32, 32), 32, 32);
  }
  // Five frames of 32 by 32 side by side. Frames 0 to 3 are the shapes a twinkling mote cycles
  // through; frame 4, from x 128, is a full square for motes that do not twinkle.
  leaves_ = QImage(160, 32, QImage::Format_ARGB32_Premultiplied);
  leaves_.fill(Qt::transparent);
  {
    QPainter p(&leaves_);
    const QColor grey = QColor::fromRgba(0xFFB3B3B3);
    auto rect = [&](double l, double t, double r, double b, QColor c) {
      p.fillRect(QRectF(l, t, r - l, b - t), c);
    };
    rect(0, 0, 32, 12.8, Qt::white);
    rect(0, 12.8, 16, 22.4, grey);
    rect(32, 0, 41.6, 25.6, Qt::white);
    rect(41.6, 9.6, 51.2, 25.6, grey);
    rect(64, 0, 76.8, 32, Qt::white);
    rect(76.8, 9.6, 86.4, 25.6, grey);
    rect(96, 0, 121.6, 8, Qt::white);
    rect(128, 0, 160, 32, Qt::white);
  }
}

QCoro::Task<> BackgroundParticles::onLoad() {
  // Loading appends, and the scene only attaches a loaded component, so this runs once.
  if (loaded_) co_return;
  // Set before the loading, so that a call after a throw from loadConfig() does not append the
  // emitters again.
  loaded_ = true;
  loadConfig();
  bake();
  prewarm();
}

// Runs update() for as long as the longest-lived mote can last, so that the first frame shows a
// settled stream. With the default lifetime 3 and variation 2 that is 5 / 0.1 = 50 steps.
void BackgroundParticles::prewarm() {
  if (emitters_.empty()) return;
  if (!(area.width() > 0)) area = QSizeF(2560, 1024);
  double longest = 0;
  for (const auto& e : emitters_) longest = std::max(longest, e.lifetime + e.lifetimeVar);
  const int steps = int(std::ceil(longest / 0.1));
  for (int i = 0; i < steps; ++i) update(0.1);
}

// `e` must be the element inside emitters_, not a copy, because the mote keeps its address for as
// long as it lives.
void BackgroundParticles::spawn(const Emitter& e) {
  auto r = [this] { return random_.nextDouble(); };
  Particle p{};
  p.x = e.x + (r() - 0.5) * e.spreadX;
  p.y = e.y + (r() - 0.5) * e.spreadY;
  p.originX = e.x;
  // Between 0.7 and 1.3 times the emitter's speed: 30 gives 21 to 39.
  p.vy = e.speed * (0.7 + 0.6 * r());
  p.vx = e.speedX * (0.7 + 0.6 * r());
  p.life = e.lifetime + r() * e.lifetimeVar;
  p.size = e.sizeMin + r() * (e.sizeMax - e.sizeMin);
  p.color = e.color;
  p.wobbleFreq = 1 + 2 * r();
  p.wobbleSpeed = e.wobbleAmpMin + r() * (e.wobbleAmpMax - e.wobbleAmpMin);
  p.emitter = &e;
  particles_.push_back(p);
}

void BackgroundParticles::update(double dt) {
  if (emitters_.empty() || !(area.width() > 0)) return;
  for (auto& e : emitters_) {
    e.accumulator += e.rate * dt;
    // The remainder carries over, so the rate holds at any frame length. At rate 4 and dt 0.1 the
    // accumulator goes 0.4, 0.8, 1.2: one mote on the third step, with 0.2 kept.
    while (e.accumulator >= 1) {
      e.accumulator -= 1;
      spawn(e);
    }
  }
  const double w = area.width();
  const double h = area.height() > 0 ? area.height() : 1;
  // Goes backwards so that erasing a mote shifts only those already moved this step, and none is
  // skipped.
  for (std::size_t i = particles_.size(); i-- > 0;) {
    auto& p = particles_[i];
    p.age += dt;
    // A positive speed rises, as y grows downwards.
    p.y -= p.vy / h * dt;
    p.x += p.vx / w * dt;
    // Closes a share of the gap to the emitter's x on each step: convergence 0.5 at dt 0.1 takes
    // 5% of it.
    if (p.emitter->convergence > 0) p.x += (p.originX - p.x) * p.emitter->convergence * dt;
    // The sine drives the speed, not the position, so a mote swings by up to 2 * wobbleSpeed /
    // wobbleFreq pixels: speed 10 at frequency 2 gives 10 pixels.
    p.x += std::sin(p.wobbleFreq * p.age) * (p.wobbleSpeed / w) * dt;
    if (p.age >= p.life) particles_.erase(particles_.begin() + std::ptrdiff_t(i));
  }
}

// Fades in coarse steps, not smoothly. From 0.9 on a mote is no longer drawn, though update()
// keeps it until its life ends.
std::optional<double> BackgroundParticles::fadeAlpha(double f) {
  if (f < 0.05) return 0.3;
  if (f < 0.15) return 0.7;
  if (f < 0.6) return 1.0;
  if (f < 0.75) return 0.7;
  if (f < 0.9) return 0.4;
  return std::nullopt;
}

void BackgroundParticles::render(QPainter& painter) {
  if (!(area.width() > 0)) return;
  petalCells_.clear();
  leafCells_.clear();
  glowCells_.clear();
  for (const auto& p : particles_) {
    const Emitter& e = *p.emitter;
    // update() drops a mote once its age reaches its life, so a life of zero does not get as far
    // as this division.
    const double f = std::clamp(p.age / p.life, 0.0, 1.0);
    const double px = p.x * area.width();
    const double py = p.y * area.height();
    double a = 1;
    if (e.fadeIn) {
      auto fa = fadeAlpha(f);
      if (!fa) continue;
      a = *fa;
    }
    // A shrinking mote loses up to 80% of its size but stays at least one pixel: size 4 at half
    // its life gives 4 * 0.6 = 2.4, drawn as 2.
    const double s = e.shrink ? std::max(1.0, double(std::llround(p.size * (1 - 0.8 * f))))
                              : double(std::llround(p.size));
    double r = p.color.redF(), g = p.color.greenF(), b = p.color.blueF();
    if (e.whiteStart) {
      // Blends from white to the mote's own colour over the first 30% of its life: a channel of
      // 0.4 at f 0.15 has k 0.5 and shows as 0.7.
      const double k = std::clamp(f / 0.3, 0.0, 1.0);
      r = 1 + (r - 1) * k;
      g = 1 + (g - 1) * k;
      b = 1 + (b - 1) * k;
    }
    const bool twinkles = !e.fadeIn && s > 2;
    if (twinkles) {
      // Dims the colour to between 0.7 and 1 times itself; wobbleFreq doubles as a phase, so motes
      // do not pulse together.
      const double t = 0.85 + 0.15 * std::sin(2.5 * p.age + p.wobbleFreq);
      r *= t;
      g *= t;
      b *= t;
    }
    const QRgb color =
        withAlpha(QColor::fromRgbF(float(std::clamp(r, 0.0, 1.0)), float(std::clamp(g, 0.0, 1.0)),
                                   float(std::clamp(b, 0.0, 1.0))),
                  a * p.color.alphaF());
    // useSprite wins over pixelArt, which is on by default; a glow needs both off.
    if (e.useSprite) {
      petalCells_.push_back(SpriteCell::centred(QRect(0, 0, 20, 28), QPointF(px, py), s / 4,
                                                1.2 * p.age + p.wobbleFreq, color));
    } else if (e.pixelArt) {
      int frame = 4;
      if (twinkles)
        frame = std::min(3, int(std::fmod(2.5 * p.age + p.wobbleFreq, 6.28318) / 6.28318 * 4));
      // Scaled so that the 32-pixel frame comes out `s` pixels wide, at a whole-pixel position to
      // keep its edges sharp.
      SpriteCell c;
      c.source = QRect(frame * 32, 0, 32, 32);
      c.scos = float(s / 32);
      c.tx = float(std::round(px));
      c.ty = float(std::round(py));
      c.color = color;
      leafCells_.push_back(c);
    } else {
      // The 64-pixel glow is drawn four times the mote's size: `s` 3 gives 12 pixels.
      glowCells_.push_back(
          SpriteCell::centred(QRect(0, 0, 64, 64), QPointF(px, py), s * 4 / 64, 0, color));
    }
  }
  // Sheets are drawn one after another, so glows lie over leaves and leaves over petals, whatever
  // the motes' ages.
  if (!petalCells_.empty()) drawSprites(painter, petal_, petalCells_);
  if (!leafCells_.empty()) drawSprites(painter, leaves_, leafCells_);
  if (!glowCells_.empty()) drawSprites(painter, glow_, glowCells_);
}

// --- Weather -----------------------------------------------------------------------------------

std::optional<WeatherType> parseWeatherType(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // Case does not matter; an unknown word gives the same empty answer as no text.
  const QString t = text->toLower();
  if (t == QLatin1String("snow")) return WeatherType::snow;
  if (t == QLatin1String("rain")) return WeatherType::rain;
  return std::nullopt;
}

WeatherEffect::WeatherEffect(QSizeF size, WeatherType type)
    : PositionComponent(QPointF(0, 0), size), type_(type) {
  setPriority(-3);
}

WeatherEffect::Particle WeatherEffect::spawn(bool initial) {
  auto r = [this] { return random_.nextDouble(); };
  Particle p{};
  p.x = r() * width();
  // The first set is scattered over the whole height so that the view starts full; later ones
  // enter from up to 20 pixels above the top.
  p.y = initial ? r() * height() : -20 * r();
  if (type_ == WeatherType::rain) {
    p.vy = 150 + 100 * r();
    p.vx = -20 - 10 * r();
    p.size = 0.8 + 0.7 * r();
    p.alpha = 0.2 + 0.4 * r();
    p.phase = 0;
  } else {
    p.vy = 20 + 40 * r();
    p.vx = 30 * (r() - 0.5);
    p.size = 1 + 2 * r();
    p.alpha = 0.3 + 0.5 * r();
    p.phase = 2 * std::numbers::pi * r();
  }
  return p;
}

void WeatherEffect::onMount() {
  // A repeated mount starts over with 40 particles instead of adding 40 more; update() then keeps
  // that number.
  particles_.clear();
  for (int i = 0; i < 40; ++i) particles_.push_back(spawn(true));
}

void WeatherEffect::update(double dt) {
  const double W = width(), H = height();
  if (!(W > 0) || !(H > 0)) return;
  for (auto& p : particles_) {
    p.y += p.vy * dt;
    if (type_ == WeatherType::rain)
      p.x += p.vx * dt;
    else
      p.x += (p.vx + 10 * std::sin(p.phase + 0.02 * p.y)) * dt;
    // Leaving at the bottom makes a new particle; leaving at a side only moves it across. It lands
    // one pixel inside the opposite limit, so it is not sent straight back: at width 800, x -5.1
    // becomes 804.
    if (p.y > H + 5)
      p = spawn(false);
    else if (p.x < -5)
      p.x = W + 4;
    else if (p.x > W + 5)
      p.x = -4;
  }
}

void WeatherEffect::render(QPainter& painter) {
  painter.save();
  if (type_ == WeatherType::rain) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const auto& p : particles_) {
      QPen pen(QColor(180, 200, 230, int(p.alpha * 255)), p.size);
      pen.setCapStyle(Qt::RoundCap);
      painter.setPen(pen);
      // The streak leans with the sideways speed: vx -25 and size 1 give a line half a pixel to
      // the left and 6 pixels down.
      painter.drawLine(QPointF(p.x, p.y), QPointF(p.x + 0.02 * p.vx, p.y + 4 + 2 * p.size));
    }
  } else {
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const auto& p : particles_) {
      // Whole sides at whole positions, without antialiasing, keep flakes crisp squares of 1 to 3
      // pixels.
      const double side = std::clamp(double(std::llround(p.size)), 1.0, 3.0);
      painter.fillRect(QRectF(std::round(p.x), std::round(p.y), side, side),
                       QColor(230, 240, 255, int(p.alpha * 255)));
    }
  }
  painter.restore();
}

}  // namespace grivvet::game
