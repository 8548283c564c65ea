/*
 * Times and places a column of text rows and builds tilted callouts of words. A pushed row is
 * measured in font units, scaled to fit the lane and handed to the component tree, while rows_
 * keeps its timing and a raw pointer to it. update() advances the ages, drops rows that have run
 * out and calls layout(), which writes position, scale, opacity and age into each component. A
 * row's component and its rows_ entry must go together, through removeRowAt(). Callout words
 * bypass rows_ and take their age from the callout.
 */
#include "components/fighter_text_stack.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "battle_game.h"
#include "components/fighter_component.h"
#include "components/fighter_text_local.h"
#include "core/curves.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "scene_visuals.h"

namespace grivvet::game {

namespace {
constexpr double kLeading = 1.3;
constexpr double kSlide = 0.15;

// Starts at 0, overshoots to 1.25 at t = 0.2 and settles at about 1.001 for t = 1.
double elasticOut(double t) {
  return std::pow(2.0, -10 * t) * std::sin((t - 0.1) * 2 * std::numbers::pi / 0.4) + 1;
}
}  // namespace

// The unsigned cast makes the product wrap instead of overflow, so negative input works too; the
// result spans 0 to 1 inclusive.
double glyphHash(long long v) {
  const auto low = static_cast<unsigned long long>(v) * 31153ull;
  return double(low % 65536ull) / 65535.0;
}

// Dull, darker colours (saturation under 0.2, value under 0.9) map each texel's luminance times
// the value, so white becomes v; other colours take the bitmap tint.
ColorFilter rowTintFilter(QColor color) {
  if (color.hsvSaturationF() >= 0.2 || color.valueF() >= 0.9) return bitmapTintFilter(color);
  const float v = float(color.valueF());
  ColorMatrix m;
  const float row[5] = {0.299f * v, 0.587f * v, 0.114f * v, 0, 0};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) m.m[std::size_t(r * 5 + c)] = row[c];
  // Row 3, column 3 of the matrix: alpha passes through unchanged.
  m.m[18] = 1;
  return ColorFilter::matrix(m);
}
// --- Stack -------------------------------------------------------------------------------------

FighterTextStack::FighterTextStack(FighterComponent* owner) : owner_(owner) {
  setPriority(40);
}

// Without a font each character counts 110 units. With one, a character that has neither glyph nor
// fallback adds no width.
double FighterTextStack::measureText(const QString& text, double L, const BitmapFont* font) {
  if (!font) return double(text.size()) * 110;
  double w = 0;
  for (const QChar c : text) {
    if (c == QLatin1Char(' '))
      w += 0.5 * L;
    else if (const SpriteGlyph* g = font->getGlyph(c))
      w += g->width + 1;
    else if (auto fw = fallbackWidth(c))
      w += *fw * L + 1;
  }
  return w;
}

std::pair<double, double> FighterTextStack::measureRow(const QString& text, std::optional<int> icon,
                                                       const BitmapFont* font) {
  const double L = lineHeightOf(font);
  double w = measureText(text, L, font);
  if (icon) w += 1.22 * L;
  return {w, L};
}

double FighterTextStack::anchorY() const {
  auto* o = owner_.get();
  return o ? o->y() - o->height() - 12 : y();
}

void FighterTextStack::onMount() {
  // Rows pushed before the sheet was loaded were built with a null one, so it is handed to them
  // here.
  if (!iconSheet_.isNull() || !findGame()) return;
  iconSheet_ = ImageCache::shared().loadNow(QString::fromLatin1(kIconSheet));
  for (auto& r : rows_) r.component->setIconSheet(iconSheet_);
}

const FighterTextRow& FighterTextStack::show(const BattleTextSpec& s) {
  return push(s.text, s.color, s.fill, s.icon, s.legendary, s.headroom, s.duration, s.scale,
              s.accent, s.tag);
}

double FighterTextStack::fitScale(const FighterTextRow& row) const {
  if (!lane) return row.scale;
  const double laneWidth = lane->second - lane->first - 8;
  if (!(laneWidth > 0)) return row.scale;
  const double need = row.width * row.scale * kLeading;
  return need > laneWidth ? row.scale * laneWidth / need : row.scale;
}

// Emptying the column also drops the held anchor, so the next push takes a fresh one from the
// owner.
void FighterTextStack::removeRowAt(std::size_t index) {
  rows_[index].component->removeFromParent();
  rows_.erase(rows_.begin() + std::ptrdiff_t(index));
  if (rows_.empty()) heldAnchor_.reset();
}

// The returned reference points into rows_, so it holds only until the next push or removal.
const FighterTextRow& FighterTextStack::push(const QString& text, QColor color,
                                             std::optional<std::vector<QColor>> fill,
                                             std::optional<int> icon, bool legendary,
                                             double headroom, double duration, double scale,
                                             std::optional<QColor> accent,
                                             std::optional<QString> tag) {
  // Runs backwards so that an erase does not shift the indices still to be visited.
  if (tag)
    for (std::size_t i = rows_.size(); i-- > 0;)
      if (rows_[i].tag == tag) removeRowAt(i);
  auto* o = owner_.get();
  // Taken once per run of rows: the column then stays where it began while the owner moves.
  if (!heldAnchor_) heldAnchor_ = QPointF(o ? o->x() : x(), anchorY() - (o ? o->liftHeight() : 0));
  const BitmapFont* font = BitmapFont::shared().get();
  const auto [w, h] = measureRow(text, icon, font);
  auto component = std::make_unique<FighterTextRowComponent>(
      text, color, std::move(fill), font, icon, h, duration, w, iconSheet_, legendary, accent);
  FighterTextRow row;
  row.scale = scale;
  row.duration = duration;
  row.tag = tag;
  row.width = w;
  row.height = h;
  row.headroom = headroom;
  row.fittedScale = fitScale(row);
  component->setScale(row.fittedScale * 0.1);
  // The raw pointer is taken before add() receives ownership.
  row.component = component.get();
  rows_.push_back(row);
  add(std::move(component));
  while (int(rows_.size()) > kMaxRows) removeRowAt(0);
  layout();
  return rows_.back();
}

void FighterTextStack::update(double dt) {
  for (std::size_t i = 0; i < rows_.size();) {
    rows_[i].age += dt;
    rows_[i].slideTime += dt;
    // The small tolerance lets a row end on the frame where its summed steps fall just short of
    // the duration by rounding.
    if (rows_[i].age >= rows_[i].duration - 0.000001)
      removeRowAt(i);
    else
      ++i;
  }
  layout();
}

// Works in two stages: resting targets for the whole column, then each row's slide towards its
// target. It is safe to repeat, as slides restart only when a target changes.
void FighterTextStack::layout() {
  auto* o = owner_.get();
  setPosition(heldAnchor_ ? *heldAnchor_ : QPointF(o ? o->x() : x(), anchorY()));
  if (rows_.empty()) return;
  std::vector<double> targets(rows_.size());
  double y = 0;
  // Stacks from the newest row upwards, with y as the lower edge of the next one. Two rows of
  // height 100 at scale 0.13 take 16.9 each, so their centres are -8.45 and -25.35.
  for (std::size_t i = rows_.size(); i-- > 0;) {
    auto& r = rows_[i];
    r.fittedScale = fitScale(r);
    y -= r.headroom;
    const double extent = r.height * r.fittedScale * kLeading;
    targets[i] = y - extent / 2;
    y -= extent;
  }
  // Here y is the column's top edge. All targets move down by the same amount, which keeps the
  // spacing.
  if (minTop) {
    const double top = this->y() + y;
    if (top < *minTop)
      for (double& t : targets) t += *minTop - top;
  }
  auto shownY = [](const FighterTextRow& r) {
    return r.fromY + (r.targetY - r.fromY) *
                         Curves::easeOutCubic.transform(std::clamp(r.slideTime / kSlide, 0.0, 1.0));
  };
  bool changed = false;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    changed = changed || !rows_[i].placed || rows_[i].targetY != targets[i];
  if (changed) {
    // Shown positions are captured before the loop below overwrites the start, target and time
    // they are computed from, so a slide interrupted midway continues without a jump.
    std::vector<double> current(rows_.size());
    int newestPlaced = -1;
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].placed) {
        current[i] = shownY(rows_[i]);
        newestPlaced = int(i);
      }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      auto& r = rows_[i];
      if (r.placed) {
        r.fromY = current[i];
        r.slideTime = 0;
      } else {
        r.placed = true;
        // With no placed row to follow, the first one starts at its target with its slide already
        // finished.
        if (newestPlaced < 0) {
          r.fromY = targets[i];
          r.slideTime = kSlide;
        } else {
          const auto& n = rows_[std::size_t(newestPlaced)];
          // A new row starts directly beneath the newest placed one: that row's shown centre plus
          // half of both extents.
          r.fromY = current[std::size_t(newestPlaced)] + n.height * n.fittedScale * kLeading / 2 +
                    r.height * r.fittedScale * kLeading / 2;
          r.slideTime = 0;
        }
      }
      r.targetY = targets[i];
    }
  }
  for (auto& r : rows_) {
    r.offsetX = 0;
    if (lane) {
      const double half = r.width * r.fittedScale * kLeading / 2;
      const double lo = lane->first + 4 + half - x();
      const double hi = lane->second - 4 - half - x();
      // Moves the row only as far as the lane demands: lane 0 to 400, half width 50 and x 20 give
      // limits 34 and 326, so the offset is 34. std::clamp requires lo <= hi.
      if (lo <= hi) r.offsetX = std::clamp(0.0, lo, hi);
    }
    r.component->setPosition(QPointF(r.offsetX, shownY(r)));
    const double pop =
        r.component->legendary() ? 1.0 : 0.1 + 0.9 * elasticOut(std::clamp(r.age / 0.3, 0.0, 1.0));
    r.component->setScale(r.fittedScale * pop);
    // A duration under 0.3 puts this below zero, so such a row starts partly faded: with 0.2, a
    // third of the way through the fade.
    const double fadeStart = r.duration - 0.3;
    r.component->setOpacity(r.age <= fadeStart ? 1.0
                                               : 1.0 - Curves::easeIn.transform(std::clamp(
                                                           (r.age - fadeStart) / 0.3, 0.0, 1.0)));
    r.component->age = r.age;
  }
}

// The words share one baseline group sized by the first word's height; the result is not added to
// any parent here.
std::unique_ptr<FighterTextCallout> FighterTextStack::callout(
    QColor color, std::vector<QColor> fill, QPointF startPoint, std::optional<QColor> accent,
    QPointF restPoint, double restAngle, double swing, double gap,
    const std::vector<CalloutWord>& words) {
  const BitmapFont* font = BitmapFont::shared().get();
  const double L = lineHeightOf(font);
  const double H0 = words.empty() ? 0 : words.front().height;
  std::vector<std::unique_ptr<FighterTextRowComponent>> rows;
  std::vector<double> delays;
  double running = 0;
  auto* o = owner_.get();
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& w = words[i];
    const double m = measureText(w.text, L, font);
    const double t = w.height / L;
    // The duration is shortened by the delay, so all words run out together with the callout: a
    // delay of 0.2 leaves 1.4.
    auto row = std::make_unique<FighterTextRowComponent>(
        w.text, color, fill, font, std::nullopt, L, FighterTextCallout::kLife - w.delay, m,
        iconSheet_, true, accent, o ? std::optional<double>(o->width()) : std::nullopt);
    row->setScale(t);
    if (i == 0) {
      row->setPosition(QPointF(m * t / 2, H0 / 2));
      running = m * t;
    } else {
      // Later words end 4% of the first word's height above its bottom edge: with heights 50 and
      // 40 the centre is 50 - 20 - 2 = 28.
      row->setPosition(QPointF(running + gap + m * t / 2, H0 - w.height / 2 - 0.04 * H0));
      running += gap + m * t;
    }
    rows.push_back(std::move(row));
    delays.push_back(w.delay);
  }
  return std::make_unique<FighterTextCallout>(std::move(rows), std::move(delays), startPoint,
                                              restPoint, restAngle, swing, QSizeF(running, H0));
}

// --- Callout -----------------------------------------------------------------------------------

FighterTextCallout::FighterTextCallout(std::vector<std::unique_ptr<FighterTextRowComponent>> rows,
                                       std::vector<double> delays, QPointF startPoint,
                                       QPointF restPoint, double restAngle, double swing,
                                       QSizeF size)
    : PositionComponent(startPoint, size, Anchor::center),
      delays_(std::move(delays)),
      start_(startPoint),
      rest_(restPoint),
      restAngle_(restAngle),
      swing_(swing) {
  setPriority(910);
  for (auto& r : rows) rows_.push_back(add(std::move(r)));
  // Sets the angle and the word ages before the first update.
  place();
}

void FighterTextCallout::update(double dt) {
  age += dt;
  if (age >= kLife - 0.000001) {
    removeFromParent();
    return;
  }
  place();
}

void FighterTextCallout::place() {
  // easeOutBack passes 1 before it settles, so the callout overshoots its rest point and swings
  // slightly past its rest angle.
  const double k = Curves::easeOutBack.transform(std::clamp(age / kEntry, 0.0, 1.0));
  setPosition(start_ + (rest_ - start_) * k);
  setAngle(std::remainder(restAngle_ + swing_ * (1 - k), 2 * std::numbers::pi));
  // Ages start negative for delayed words and reach 0 once the callout is as old as the delay.
  for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->age = age - delays_[i];
}

void FighterTextCallout::renderTree(QPainter& painter) {
  auto* scene = dynamic_cast<BattleGame*>(findGame());
  if (!scene) {
    PositionComponent::renderTree(painter);
    return;
  }
  painter.save();
  // Translating before scaling keeps the offset unzoomed: offset 10 and zoom 2 put x = 5 at 20.
  painter.translate(scene->stageOffset().value());
  painter.scale(scene->stageZoom(), scene->stageZoom());
  PositionComponent::renderTree(painter);
  painter.restore();
}

}  // namespace grivvet::game
