// A row of battle text: its words' layout, slam, shake and burn, its plain drawing and its embers.

#include "components/fighter_text_stack.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "canvas/cache_registry.h"
#include "components/fighter_component.h"
#include "components/fighter_text_local.h"
#include "core/curves.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/visual_random.h"
#include "fx/fire_spark_sprites.h"
#include "fx/particle_flight.h"

namespace grivvet::game {

// Lays a string out in its bitmap font's units, then paints it as a function of `age`. Words are
// measured once into words_ and charX_, which the landing, shake and burn helpers read, so
// measuring must come before them. For legendary rows in a game, update() throws a spark burst as
// each word lands and keeps the embers, while render() hands over to the banded drawing, which
// asks for those embers at its end. Other rows are drawn glyph by glyph from a shared cache of
// tinted pieces, with hand-drawn bars for signs the font lacks.
FighterTextRowComponent::FighterTextRowComponent(
    QString text, QColor color, std::optional<std::vector<QColor>> fill, const BitmapFont* font,
    std::optional<int> icon, double height, double duration, double width, QImage iconSheet,
    bool legendary, std::optional<QColor> accent, std::optional<double> fighterBox)
    : PositionComponent(QPointF(), QSizeF(width, height), Anchor::center),
      text_(std::move(text)),
      color_(color),
      fill_(fill ? *fill : std::vector<QColor>{color}),
      font_(font),
      icon_(icon),
      duration_(duration),
      iconSheet_(std::move(iconSheet)),
      legendary_(legendary),
      accent_(accent),
      fighterBox_(fighterBox),
      tint_(rowTintFilter(color)) {
  // A fill given but empty falls back to the row colour, so the ramp has at least one entry for
  // the band lookup to clamp into.
  if (fill_.empty()) fill_ = {color};
  // Embers use the later half of the ramp: five colours give entries 2, 3 and 4, a single colour
  // gives itself.
  for (std::size_t i = fill_.size() / 2; i < fill_.size(); ++i)
    emberTones_.push_back(fill_[i].rgba());
  // Also builds fillArgb_ for legendary rows, so it must follow the fallback for an empty fill.
  setOpacity(1);
}

FighterTextRowComponent::~FighterTextRowComponent() = default;

// Legendary rows bake the opacity into their ramp colours here; plain rows apply it through the
// painter when they render.
void FighterTextRowComponent::setOpacity(double o) {
  opacity_ = std::clamp(o, 0.0, 1.0);
  if (!legendary_) return;
  const int alpha = int(std::lround(opacity_ * 255));
  fillArgb_.clear();
  // The new alpha replaces the colour's own rather than scaling it: opacity 0.5 gives 128 whatever
  // the fill's alpha was.
  for (const QColor& c : fill_)
    fillArgb_.push_back((c.rgba() & 0x00FFFFFFu) | (std::uint32_t(alpha) << 24));
}

// The size that sparks and embers scale by: the given box first, then the width of the stack's
// owner, then 140.
double FighterTextRowComponent::fighterBox() const {
  if (fighterBox_) return *fighterBox_;
  if (auto* stack = dynamic_cast<const FighterTextStack*>(parent()))
    if (auto* owner = stack->owner()) return owner->width();
  return 140;
}

int FighterTextRowComponent::wordEnd(std::size_t word) const {
  int k = words_[word].first;
  while (k < text_.size() && text_[k] != QLatin1Char(' ')) ++k;
  return k;
}

// Words start 0.15 s apart and shake for 0.12 s, so at most one shakes at a time. At age 0.18 the
// second word is 0.03 s old: b is 0.75 and the reach 0.045 of the line height on each axis.
QPointF FighterTextRowComponent::shakeOffset() const {
  double b = 0;
  for (std::size_t i = 0; i < words_.size(); ++i) {
    const double a = age - 0.15 * double(i);
    if (a >= 0 && a < 0.12) b = std::max(b, 1 - a / 0.12);
  }
  if (b <= 0) return {};
  return QPointF(std::sin(173 * age), std::cos(211 * age)) * 0.06 * lineHeightOf(font_) * b;
}

// Takes the word's own age. It starts at 2.4, and since easeOutBack overshoots 1, the word dips
// slightly below full size before settling at 0.18 s.
double FighterTextRowComponent::slamScale(double t) {
  if (t >= 0.18) return 1;
  return 1 + 1.4 * (1 - Curves::easeOutBack.transform(std::clamp(t / 0.18, 0.0, 1.0)));
}

// Runs from 0 to 1 over the last half second: with a duration of 2, age 1.75 gives 0.5. A duration
// under half a second starts partly burnt.
double FighterTextRowComponent::burnFactor() const {
  if (age < duration_ - 0.5) return 0;
  return std::clamp((age - (duration_ - 0.5)) / 0.5, 0.0, 1.0);
}

// Runs once, so later changes to the text or font would not be laid out. charX_ gets an entry for
// every character, spaces included, so text indices work on it directly. With a line height of 100
// and glyphs 40 wide, "A B" gives pens 0, 41 and 91 and words spanning 0 to 41 and 91 to 132.
void FighterTextRowComponent::measureWords() {
  if (measured_) return;
  measured_ = true;
  const double L = lineHeightOf(font_);
  double pen = 0;
  std::optional<Word> open;
  for (int i = 0; i < text_.size(); ++i) {
    const QChar c = text_[i];
    charX_.push_back(pen);
    if (c == QLatin1Char(' ')) {
      if (open) {
        open->endX = pen;
        words_.push_back(*open);
        open.reset();
      }
      pen += 0.5 * L;
      continue;
    }
    if (!open) open = Word{i, pen, pen};
    // These advances must stay equal to drawText's. A character with neither glyph nor fallback
    // takes no room.
    if (const SpriteGlyph* g = font_ ? font_->getGlyph(c) : nullptr)
      pen += g->width + 1;
    else if (auto fw = fallbackWidth(c))
      pen += *fw * L + 1;
  }
  // The last word has no space after it to close it.
  if (open) {
    open->endX = pen;
    words_.push_back(*open);
  }
}

// A glyph shows once its word has started and until the burn passes its own threshold: a hash of
// 0.5 goes out above 0.65. Before the words are measured no word matches and the start test is
// skipped.
bool FighterTextRowComponent::glyphShown(int k, double burn) const {
  if (k < 0 || k >= text_.size() || text_[k] == QLatin1Char(' ')) return false;
  for (std::size_t i = 0; i < words_.size(); ++i) {
    const int end = i + 1 < words_.size() ? words_[i + 1].first : int(text_.size());
    if (k >= words_[i].first && k < end) {
      if (age - 0.15 * double(i) < 0) return false;
      break;
    }
  }
  return burn <= 0.3 + 0.7 * glyphHash(k);
}

namespace {

// The atlas's cacheKey changes when its pixels do, so pieces cut from the old pixels no longer
// match. A glyph is told apart by its atlas position alone, not its size.
struct GlyphTintKey {
  qint64 atlas;
  ColorFilter filter;
  QPointF glyph;
  bool operator==(const GlyphTintKey& o) const {
    return atlas == o.atlas && filter == o.filter && glyph == o.glyph;
  }
};
struct GlyphTintKeyHash {
  std::size_t operator()(const GlyphTintKey& k) const {
    return std::hash<qint64>()(k.atlas) ^ (k.filter.hash() * 31u) ^
           (std::hash<double>()(k.glyph.x()) * 131u) ^ (std::hash<double>()(k.glyph.y()) * 137u);
  }
};

// Pieces are not evicted one by one; they pile up until the registry's release empties them all.
struct GlyphTints {
  std::unordered_map<GlyphTintKey, TintedGlyph, GlyphTintKeyHash> pieces;
  std::size_t bytes = 0;
  void clear() {
    pieces.clear();
    bytes = 0;
  }
  // The callbacks capture this object's address, so it must not be copied or moved; the
  // function-local static keeps it in place.
  CacheRegistry::Handle entry = CacheRegistry::add({.name = "text glyph tints",
                                                    .scope = CacheRegistry::Scope::battle,
                                                    .bytes = [this] { return bytes; },
                                                    .release = [this] { clear(); }});
};

GlyphTints& glyphTints() {
  static GlyphTints tints;
  return tints;
}

}  // namespace

// Cuts out and filters only the glyph's box, so a new colour doesn't cost a filtered copy of the
// whole atlas. The reference survives later insertions but not a clear, so use it at once.
const TintedGlyph& rowGlyphTint(const QImage& atlas, const SpriteGlyph& glyph,
                                const ColorFilter& filter) {
  GlyphTints& tints = glyphTints();
  const GlyphTintKey key{atlas.cacheKey(), filter, QPointF(glyph.x, glyph.y)};
  if (const auto it = tints.pieces.find(key); it != tints.pieces.end()) return it->second;
  // Two pixels of margin: a scaled draw may read one past the glyph's edge.
  const QRect box =
      QRectF(glyph.x, glyph.y, glyph.width, glyph.height).toAlignedRect().adjusted(-2, -2, 2, 2) &
      atlas.rect();
  // The corner is kept because the margin is clipped at the atlas edge: a glyph at x 10 gets
  // corner 8 and is read from 2, one at x 0 gets corner 0 and is read from 0.
  TintedGlyph made{filter.apply(atlas.copy(box)), box.topLeft()};
  tints.bytes += std::size_t(made.image.sizeInBytes());
  return tints.pieces.emplace(key, std::move(made)).first->second;
}

// Looks without building a piece; its key must be made just as rowGlyphTint makes it.
bool rowGlyphTinted(const QImage& atlas, const SpriteGlyph& glyph, const ColorFilter& filter) {
  return glyphTints().pieces.count(
             GlyphTintKey{atlas.cacheKey(), filter, QPointF(glyph.x, glyph.y)}) != 0;
}

// Returns the pen after the last character, where render places the icon. Needs a non-null font,
// which render checks.
double FighterTextRowComponent::drawText(QPainter& painter, const ColorFilter& filter,
                                         bool withFallback) {
  const double L = lineHeightOf(font_);
  double pen = 0;
  for (const QChar c : text_) {
    if (c == QLatin1Char(' ')) {
      pen += 0.5 * L;
      continue;
    }
    if (const SpriteGlyph* g = font_->getGlyph(c)) {
      const TintedGlyph& piece = rowGlyphTint(font_->image(), *g, filter);
      painter.drawImage(
          QRectF(pen, g->yOffset, g->width, g->height), piece.image,
          QRectF(g->x - piece.corner.x(), g->y - piece.corner.y(), g->width, g->height));
      pen += g->width + 1;
    } else if (auto fw = fallbackWidth(c)) {
      // The pen moves on even when the sign isn't drawn, so the outline copies stay lined up with
      // the text.
      if (withFallback) drawFallback(painter, c, pen);
      pen += *fw * L + 1;
    }
  }
  return pen;
}

// The character must have a fallback width, as it is dereferenced unchecked; whatever is neither
// minus nor plus is drawn as a percent sign.
void FighterTextRowComponent::drawFallback(QPainter& painter, QChar ch, double x0) {
  const double L = lineHeightOf(font_);
  const QColor ink = QColor::fromRgbF(0, 0, 0, float(opacity_));
  // The bar colours go through the row's tint like the glyphs do.
  auto tinted = [&](QRgb rgb) {
    // One pixel is pushed through the filter to learn what it makes of the colour.
    QImage px(1, 1, QImage::Format_ARGB32_Premultiplied);
    px.setPixel(0, 0, rgb);
    QColor c = tint_.apply(px).pixelColor(0, 0);
    c.setAlphaF(float(opacity_ * c.alphaF()));
    return c;
  };
  const QColor top = tinted(0xFFFFEF31);
  const QColor bottom = tinted(0xFFD08A10);
  const double c = 0.06 * L;
  const double W = *fallbackWidth(ch) * L;
  auto bar = [&](QRectF r) {
    painter.fillRect(r.adjusted(-c, -c, c, c), ink);
    painter.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2), top);
    painter.fillRect(QRectF(r.left(), r.center().y(), r.width(), r.height() / 2), bottom);
  };
  // The shapes sit inside the advance by the ink's margin. With a line height of 100, a minus is
  // 55 wide and its bar runs from 6 to 49, 17 thick and centred at 52.
  const double e = x0 + c;
  const double l = W - 2 * c;
  const double f = 0.52 * L;
  const double g = 0.17 * L;
  const double t0 = f - g / 2;
  if (ch == QLatin1Char('-')) {
    bar(QRectF(e, t0, l, g));
  } else if (ch == QLatin1Char('+')) {
    const QRectF H(e, t0, l, g);
    const QRectF V(x0 + W / 2 - g / 2, f - l / 2, g, l);
    // Both inks go down before either colour, or the second bar's ink would cut across the first.
    painter.fillRect(H.adjusted(-c, -c, c, c), ink);
    painter.fillRect(V.adjusted(-c, -c, c, c), ink);
    painter.fillRect(QRectF(V.left(), V.top(), V.width(), f - V.top()), top);
    painter.fillRect(QRectF(V.left(), f, V.width(), V.bottom() - f), bottom);
    painter.fillRect(QRectF(H.left(), H.top(), H.width(), H.height() / 2), top);
    painter.fillRect(QRectF(H.left(), H.center().y(), H.width(), H.height() / 2), bottom);
  } else {
    const double q = 0.26 * L, v = 0.12 * L, b = 0.92 * L, s = 0.075 * L;
    // Five dots step from the top right to the bottom left as the slash. With a line height of 100
    // the steps are 11.75 across and 13.5 down, from (66, 25) to (19, 79).
    const double sx = (l - q) / 4, sy = (b - v - q) / 4;
    auto centre = [&](int i) { return QPointF(x0 + W - c - q / 2 - sx * i, v + q / 2 + sy * i); };
    // All the ink comes first: each inked square is wider than a step, so it would cover the dot
    // before it.
    for (int i = 0; i < 5; ++i) {
      const QPointF p = centre(i);
      painter.fillRect(QRectF(p.x() - s - c, p.y() - s - c, 2 * (s + c), 2 * (s + c)), ink);
    }
    for (int i = 0; i < 5; ++i) {
      const QPointF p = centre(i);
      painter.fillRect(QRectF(p.x() - s, p.y() - s, 2 * s, 2 * s), i < 3 ? top : bottom);
    }
    bar(QRectF(e, v, q, q));
    bar(QRectF(x0 + W - c - q, b - q, q, q));
  }
}
void FighterTextRowComponent::render(QPainter& painter) {
  if (!font_ || font_->image().isNull() || opacity_ <= 0) return;
  if (legendary_) {
    renderLegendary(painter);
    return;
  }
  const double L = lineHeightOf(font_);
  painter.save();
  painter.setOpacity(painter.opacity() * opacity_);
  if (accent_) {
    const ColorFilter ring = ColorFilter::mode(*accent_, BlendMode::SrcIn);
    static const QPointF offsets[] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                      {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // Eight shifted copies go under the text, leaving a rim. Fallback signs are left out, since
    // they bring their own ink.
    for (const QPointF& o : offsets) {
      painter.save();
      painter.translate(o * 0.07 * L);
      drawText(painter, ring, false);
      painter.restore();
    }
  }
  const double w = drawText(painter, tint_, true);
  if (icon_ && !iconSheet_.isNull()) {
    // The sheet has four columns of square cells: icon 6 is column 2, row 1.
    const double cell = iconSheet_.width() / 4.0;
    const QRectF src((*icon_ % 4) * cell, (*icon_ / 4) * cell, cell, cell);
    painter.drawImage(QRectF(w + 0.22 * L, 0, L, L), iconSheet_, src);
  }
  painter.restore();
}

// One text ember: where it starts (row units), its spark path and its tone.
struct FighterTextRowComponent::RowEmber {
  // Row age of the tick that threw the ember, not of the frame that ran it, so a caught-up ember
  // starts partway along its flight.
  double born;
  double x;
  double y;
  double size;
  fx::FireSpark spark;
  std::uint32_t tone;
};

int FighterTextRowComponent::emberCount() const {
  return int(embers_.size());
}

// Works from `age` and ignores the time step, so the tick count doesn't depend on the frame rate.
void FighterTextRowComponent::update(double) {
  if (!legendary_ || !font_ || !findGame()) return;
  measureWords();
  const double L = lineHeightOf(font_);
  const double box = fighterBox();

  // A burst of sparks where each word slams down.
  for (std::size_t i = 0; i < words_.size(); ++i) {
    // slammed_ limits each word to one burst; a jump in age can set off several words in the same
    // frame.
    if (age - 0.15 * double(i) < 0 || slammed_.count(int(i))) continue;
    slammed_.insert(int(i));
    // The swarm is given to the game rather than the row, so its start must be in absolute
    // coordinates.
    const QPointF at = toAbsolute(QPointF((words_[i].startX + words_[i].endX) / 2, 0.5 * L));
    const int priority = (parent() ? parent()->priority() : 40) + 1;
    fx::FireSparkSwarmShape shape;
    shape.pathRamp = 0.0;
    shape.count = 14;
    shape.speedMin = 0.25;
    shape.speedMax = 0.7;
    shape.drag = 4.0;
    shape.spread = 1.3;
    shape.lift = 0.1;
    shape.lifeScale = 0.55;
    shape.pathWeight = 0.6;
    shape.delayMax = 0.04;
    shape.jitter = 0.2;
    fx::spawnFireSparkSwarm(findGame(), at, priority, box, std::nullopt, shape, emberTones_);
  }

  std::erase_if(embers_, [this](RowEmber& e) { return age - e.born >= e.spark.life() - 0.000001; });

  // Twenty ticks a second of row age, each throwing at most one ember off a shown glyph; missed
  // ticks are caught up.
  const double burn = burnFactor();
  // The fixed seed keeps the hash the same between runs, so a text repeats its random draws tick
  // for tick.
  const auto textHash = std::uint64_t(qHash(text_, 0));
  std::vector<int> shown;
  // At age 0.12 ticks 0, 1 and 2 have run. The counter moves before any continue, so a tick with
  // nothing to throw is spent and the loop still ends.
  while (emberTick_ * 0.05 <= age + 0.000001) {
    const int n = emberTick_++;
    VisualRandom random(std::uint64_t(n) * 7919u + textHash);
    shown.clear();
    for (int k = 0; k < text_.size(); ++k)
      if (glyphShown(k, burn)) shown.push_back(k);
    if (shown.empty()) continue;
    const int j = shown[std::size_t(random.nextInt(int(shown.size())))];
    const SpriteGlyph* g = font_->getGlyph(text_[j]);
    if (!g) continue;
    const double x = charX_[std::size_t(j)] + random.nextDouble() * g->width;
    // Must match the lift renderLegendary gives a burning glyph, so the ember leaves its drawn
    // top. At burn 0.5, hash 0.6 and line height 100 that is 7 units up.
    const double y = burn > 0 ? g->yOffset - burn * L * 0.14 * (glyphHash(j) + 0.4) : g->yOffset;
    fx::FireSpark spark(random);
    spark.setLife(spark.life() / 2);
    const std::uint32_t tone =
        emberTones_.empty() ? color_.rgba()
                            : emberTones_[std::size_t(random.nextInt(int(emberTones_.size())))];
    const double size = random.nextDouble() + 0.45;
    embers_.push_back(RowEmber{n * 0.05, x, y, size, std::move(spark), tone});
  }
}

// Start points are in row units and flights in fighter-box units. Starts are multiplied by the
// row's scale and the painter's scale is undone, so flights and sprites don't grow with the row.
// Only the x scale is read, so it is taken as uniform.
void FighterTextRowComponent::drawEmbers(QPainter& painter, QPointF S) {
  const double zr = scale().x();
  if (embers_.empty() || zr <= 0) return;
  const QImage sheet = fx::fireSparkSheet();
  if (sheet.isNull()) return;
  const double box = fighterBox();
  const double e = box / 530;
  const std::size_t need = embers_.size();
  // Buffers grow to twice the need and aren't shrunk here, which spares most frames an allocation.
  if (emberX_.size() < need) {
    for (auto* v : {&emberX_, &emberY_, &emberAngle_, &emberSize_}) v->resize(need * 2);
    emberRow_.resize(need * 2);
    emberFrame_.resize(need * 2);
    emberTint_.resize(need * 2);
  }
  int count = 0;
  for (RowEmber& ember : embers_) {
    const double t = age - ember.born;
    const double life = ember.spark.life();
    if (t < 0 || t >= life) continue;
    const double q = t / life;
    const double grow = std::clamp(q / 0.18, 0.0, 1.0);
    // Eases in over the first 18% of life and falls linearly after 60%: at 0.8 of its life an
    // ember is at half. It shrinks the sprite rather than changing its alpha.
    const double fade =
        grow * grow * (3 - 2 * grow) * (q >= 0.6 ? std::clamp(1 - (q - 0.6) / 0.4, 0.0, 1.0) : 1.0);
    if (fade <= 0) continue;
    const QPointF off = ember.spark.offsetAt(t);
    // Counts only embers that are drawn, keeping the arrays packed for the batch call.
    const auto i = std::size_t(count++);
    emberX_[i] = float((ember.x + S.x()) * zr + off.x() * e * 0.5);
    // On top of the spark's own path, each ember climbs a quarter of the fighter box per second.
    emberY_[i] = float((ember.y + S.y()) * zr + off.y() * e * 0.5 - t * 0.25 * box);
    emberSize_[i] = float(63 * e * 0.2 * fade * ember.size);
    emberAngle_[i] = float(ember.spark.angleAt(t));
    emberRow_[i] = std::uint8_t(ember.spark.row);
    emberFrame_[i] = std::uint8_t(ember.spark.col);
    emberTint_[i] = ember.tone;
  }
  if (count == 0) return;
  painter.save();
  painter.scale(1 / zr, 1 / zr);
  fx::drawParticles(painter, sheet, emberAngle_.data(), emberFrame_.data(), count, this, box,
                    emberRow_.data(), emberSize_.data(), emberTint_.data(), emberX_.data(),
                    emberY_.data());
  painter.restore();
}

}  // namespace grivvet::game
