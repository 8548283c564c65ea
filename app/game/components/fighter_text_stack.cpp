#include "components/fighter_text_stack.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "battle_game.h"
#include "components/fighter_component.h"
#include "core/curves.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "scene_neighbours.h"

namespace grivvet::game {

namespace {
constexpr double kLeading = 1.3;
constexpr double kSlide = 0.15;
const Curve kEaseOutCubic = Curve::cubic(0.215, 0.61, 0.355, 1.0);
const Curve kEaseIn = Curve::cubic(0.42, 0, 1.0, 1.0);
const Curve kEaseOutBack = Curve::cubic(0.175, 0.885, 0.32, 1.275);

double elasticOut(double t)
{
    return std::pow(2.0, -10 * t) * std::sin((t - 0.1) * 2 * std::numbers::pi / 0.4) + 1;
}

std::optional<double> fallbackWidth(QChar c)
{
    if (c == QLatin1Char('-'))
        return 0.55;
    if (c == QLatin1Char('+'))
        return 0.72;
    if (c == QLatin1Char('%'))
        return 0.85;
    return std::nullopt;
}

double lineHeightOf(const BitmapFont* font) { return font ? font->lineHeight() : 150.0; }
}  // namespace

double glyphHash(long long v)
{
    const auto low = static_cast<unsigned long long>(v) * 31153ull;
    return double(low % 65536ull) / 65535.0;
}

ColorFilter bitmapTintFilter(QColor color, double sourceHue)
{
    if (color.hsvSaturationF() >= 0.2) {
        const double hue = std::max(0.0, double(color.hsvHueF())) * 360.0;
        return ColorFilter::matrix(ColorMatrix::hueRotation(hue - sourceHue)
                                       .scaledRows(color.redF(), color.greenF(), color.blueF()));
    }
    return ColorFilter::mode(color, BlendMode::Modulate);
}

ColorFilter rowTintFilter(QColor color)
{
    if (color.hsvSaturationF() >= 0.2 || color.valueF() >= 0.9)
        return bitmapTintFilter(color);
    const float v = float(color.valueF());
    ColorMatrix m;
    const float row[5] = {0.299f * v, 0.587f * v, 0.114f * v, 0, 0};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            m.m[std::size_t(r * 5 + c)] = row[c];
    m.m[18] = 1;
    return ColorFilter::matrix(m);
}

// --- Row renderer ------------------------------------------------------------------------------

FighterTextRowComponent::FighterTextRowComponent(QString text, QColor color,
                                                 std::optional<std::vector<QColor>> fill,
                                                 const BitmapFont* font, std::optional<int> icon,
                                                 double height, double duration, double width,
                                                 QImage iconSheet, bool legendary,
                                                 std::optional<QColor> accent,
                                                 std::optional<double> fighterBox)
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
      tint_(rowTintFilter(color))
{
    if (fill_.empty())
        fill_ = {color};
}

double FighterTextRowComponent::slamScale(double t)
{
    if (t >= 0.18)
        return 1;
    return 1 + 1.4 * (1 - kEaseOutBack.transform(std::clamp(t / 0.18, 0.0, 1.0)));
}

double FighterTextRowComponent::burnFactor() const
{
    if (age < duration_ - 0.5)
        return 0;
    return std::clamp((age - (duration_ - 0.5)) / 0.5, 0.0, 1.0);
}

void FighterTextRowComponent::measureWords()
{
    if (measured_)
        return;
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
        if (!open)
            open = Word{i, pen, pen};
        if (const SpriteGlyph* g = font_ ? font_->getGlyph(c) : nullptr)
            pen += g->width + 1;
        else if (auto fw = fallbackWidth(c))
            pen += *fw * L + 1;
    }
    if (open) {
        open->endX = pen;
        words_.push_back(*open);
    }
}

bool FighterTextRowComponent::glyphShown(int k, double burn) const
{
    if (k < 0 || k >= text_.size() || text_[k] == QLatin1Char(' '))
        return false;
    for (std::size_t i = 0; i < words_.size(); ++i) {
        const int end = i + 1 < words_.size() ? words_[i + 1].first : int(text_.size());
        if (k >= words_[i].first && k < end) {
            if (age - 0.15 * double(i) < 0)
                return false;
            break;
        }
    }
    return burn <= 0.3 + 0.7 * glyphHash(k);
}

double FighterTextRowComponent::drawText(QPainter& painter, const QImage& atlas, bool withFallback)
{
    const double L = lineHeightOf(font_);
    double pen = 0;
    for (const QChar c : text_) {
        if (c == QLatin1Char(' ')) {
            pen += 0.5 * L;
            continue;
        }
        if (const SpriteGlyph* g = font_->getGlyph(c)) {
            painter.drawImage(QRectF(pen, g->yOffset, g->width, g->height), atlas,
                              QRectF(g->srcX, g->srcY, g->width, g->height));
            pen += g->width + 1;
        } else if (auto fw = fallbackWidth(c)) {
            if (withFallback)
                drawFallback(painter, c, pen);
            pen += *fw * L + 1;
        }
    }
    return pen;
}

void FighterTextRowComponent::drawFallback(QPainter& painter, QChar ch, double x0)
{
    const double L = lineHeightOf(font_);
    const QColor ink = QColor::fromRgbF(0, 0, 0, float(opacity_));
    // The bar colours go through the row's tint like the glyphs do.
    auto tinted = [&](QRgb rgb) {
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
        painter.fillRect(H.adjusted(-c, -c, c, c), ink);
        painter.fillRect(V.adjusted(-c, -c, c, c), ink);
        painter.fillRect(QRectF(V.left(), V.top(), V.width(), f - V.top()), top);
        painter.fillRect(QRectF(V.left(), f, V.width(), V.bottom() - f), bottom);
        painter.fillRect(QRectF(H.left(), H.top(), H.width(), H.height() / 2), top);
        painter.fillRect(QRectF(H.left(), H.center().y(), H.width(), H.height() / 2), bottom);
    } else {
        const double q = 0.26 * L, v = 0.12 * L, b = 0.92 * L, s = 0.075 * L;
        const double sx = (l - q) / 4, sy = (b - v - q) / 4;
        auto centre = [&](int i) {
            return QPointF(x0 + W - c - q / 2 - sx * i, v + q / 2 + sy * i);
        };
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

void FighterTextRowComponent::render(QPainter& painter)
{
    if (!font_ || font_->atlas().isNull() || opacity_ <= 0)
        return;
    if (legendary_) {
        renderLegendary(painter);
        return;
    }
    const double L = lineHeightOf(font_);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity_);
    if (accent_) {
        const QImage ring = FilteredImageCache::shared().get(
            font_->atlas(), ColorFilter::mode(*accent_, BlendMode::SrcIn));
        static const QPointF offsets[] = {{-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                          {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (const QPointF& o : offsets) {
            painter.save();
            painter.translate(o * 0.07 * L);
            drawText(painter, ring, false);
            painter.restore();
        }
    }
    const QImage atlas = FilteredImageCache::shared().get(font_->atlas(), tint_);
    const double w = drawText(painter, atlas, true);
    if (icon_ && !iconSheet_.isNull()) {
        const double cell = iconSheet_.width() / 4.0;
        const QRectF src((*icon_ % 4) * cell, (*icon_ / 4) * cell, cell, cell);
        painter.drawImage(QRectF(w + 0.22 * L, 0, L, L), iconSheet_, src);
    }
    painter.restore();
}

void FighterTextRowComponent::renderLegendary(QPainter& painter)
{
    // Words slam in from 2.4 times their size, shake briefly, take the ramp's bright end as fill
    // and burn away glyph by glyph during the last half second.
    measureWords();
    const double L = lineHeightOf(font_);
    const double burn = burnFactor();
    double shake = 0;
    for (std::size_t i = 0; i < words_.size(); ++i) {
        const double a = age - 0.15 * double(i);
        if (a >= 0 && a < 0.12)
            shake = std::max(shake, 1 - a / 0.12);
    }
    const QPointF S = shake > 0 ? QPointF(std::sin(173 * age), std::cos(211 * age)) * 0.06 * L * shake
                                : QPointF();
    const QColor fillColor = fill_[std::min(fill_.size() - 1, fill_.size() * 2 / 3)];
    const QImage body = FilteredImageCache::shared().get(font_->atlas(), rowTintFilter(fillColor));
    std::optional<QImage> ring;
    if (accent_)
        ring = FilteredImageCache::shared().get(font_->atlas(),
                                                ColorFilter::mode(*accent_, BlendMode::SrcIn));
    painter.save();
    painter.setOpacity(painter.opacity() * opacity_);
    painter.translate(S);
    for (std::size_t i = 0; i < words_.size(); ++i) {
        const double a = age - 0.15 * double(i);
        if (a < 0)
            continue;
        const double z = slamScale(a);
        const double cx = (words_[i].startX + words_[i].endX) / 2;
        const double d = L / 2;
        const int end = i + 1 < words_.size() ? words_[i + 1].first : int(text_.size());
        for (int k = words_[i].first; k < end; ++k) {
            const SpriteGlyph* g = font_->getGlyph(text_[k]);
            if (!g || !glyphShown(k, burn))
                continue;
            const double lift = burn > 0 ? (glyphHash(k) + 0.4) * (-burn * L * 0.14) : 0;
            const QRectF dst((charX_[std::size_t(k)] - cx) * z + cx,
                             (g->yOffset + lift - d) * z + d, g->width * z, g->height * z);
            const QRectF src(g->srcX, g->srcY, g->width, g->height);
            if (ring)
                for (const QPointF o : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
                    painter.drawImage(dst.translated(o * 0.07 * L), *ring, src);
            painter.drawImage(dst, body, src);
        }
    }
    painter.restore();
}

// --- Stack -------------------------------------------------------------------------------------

FighterTextStack::FighterTextStack(FighterComponent* owner) : owner_(owner)
{
    setPriority(40);
}

double FighterTextStack::measureText(const QString& text, double L, const BitmapFont* font)
{
    if (!font)
        return double(text.size()) * 110;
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
                                                      const BitmapFont* font)
{
    const double L = lineHeightOf(font);
    double w = measureText(text, L, font);
    if (icon)
        w += 1.22 * L;
    return {w, L};
}

double FighterTextStack::anchorY() const
{
    auto* o = owner_.get();
    return o ? o->y() - o->height() - 12 : y();
}

void FighterTextStack::onMount()
{
    if (!iconSheet_.isNull() || !findGame())
        return;
    iconSheet_ = ImageCache::shared().loadNow(QStringLiteral("ui/stats_icons.png"));
    for (auto& r : rows_)
        r.component->setIconSheet(iconSheet_);
}

const FighterTextRow& FighterTextStack::show(const BattleTextSpec& s)
{
    return push(s.text, s.color, s.fill, s.icon, s.legendary, s.headroom, s.duration, s.scale,
                s.accent, s.tag);
}

double FighterTextStack::fitScale(const FighterTextRow& row) const
{
    if (!lane)
        return row.scale;
    const double laneWidth = lane->second - lane->first - 8;
    if (!(laneWidth > 0))
        return row.scale;
    const double need = row.width * row.scale * kLeading;
    return need > laneWidth ? row.scale * laneWidth / need : row.scale;
}

void FighterTextStack::removeRowAt(std::size_t index)
{
    rows_[index].component->removeFromParent();
    rows_.erase(rows_.begin() + std::ptrdiff_t(index));
    if (rows_.empty())
        heldAnchor_.reset();
}

const FighterTextRow& FighterTextStack::push(const QString& text, QColor color,
                                             std::optional<std::vector<QColor>> fill,
                                             std::optional<int> icon, bool legendary,
                                             double headroom, double duration, double scale,
                                             std::optional<QColor> accent,
                                             std::optional<QString> tag)
{
    if (tag)
        for (std::size_t i = rows_.size(); i-- > 0;)
            if (rows_[i].tag == tag)
                removeRowAt(i);
    auto* o = owner_.get();
    if (!heldAnchor_)
        heldAnchor_ = QPointF(o ? o->x() : x(), anchorY() - (o ? o->liftHeight() : 0));
    const BitmapFont* font = BitmapFont::app();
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
    row.component = component.get();
    rows_.push_back(row);
    add(std::move(component));
    while (int(rows_.size()) > kMaxRows)
        removeRowAt(0);
    layout();
    return rows_.back();
}

void FighterTextStack::update(double dt)
{
    for (std::size_t i = 0; i < rows_.size();) {
        rows_[i].age += dt;
        rows_[i].slideTime += dt;
        if (rows_[i].age >= rows_[i].duration - 0.000001)
            removeRowAt(i);
        else
            ++i;
    }
    layout();
}

void FighterTextStack::layout()
{
    auto* o = owner_.get();
    setPosition(heldAnchor_ ? *heldAnchor_ : QPointF(o ? o->x() : x(), anchorY()));
    if (rows_.empty())
        return;
    std::vector<double> targets(rows_.size());
    double y = 0;
    for (std::size_t i = rows_.size(); i-- > 0;) {
        auto& r = rows_[i];
        r.fittedScale = fitScale(r);
        y -= r.headroom;
        const double extent = r.height * r.fittedScale * kLeading;
        targets[i] = y - extent / 2;
        y -= extent;
    }
    if (minTop) {
        const double top = this->y() + y;
        if (top < *minTop)
            for (double& t : targets)
                t += *minTop - top;
    }
    auto shownY = [](const FighterTextRow& r) {
        return r.fromY +
               (r.targetY - r.fromY) * kEaseOutCubic.transform(std::clamp(r.slideTime / kSlide, 0.0, 1.0));
    };
    bool changed = false;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        changed = changed || !rows_[i].placed || rows_[i].targetY != targets[i];
    if (changed) {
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
                if (newestPlaced < 0) {
                    r.fromY = targets[i];
                    r.slideTime = kSlide;
                } else {
                    const auto& n = rows_[std::size_t(newestPlaced)];
                    r.fromY = current[std::size_t(newestPlaced)] +
                              n.height * n.fittedScale * kLeading / 2 +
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
            if (lo <= hi)
                r.offsetX = std::clamp(0.0, lo, hi);
        }
        r.component->setPosition(QPointF(r.offsetX, shownY(r)));
        const double pop = r.component->legendary()
                               ? 1.0
                               : 0.1 + 0.9 * elasticOut(std::clamp(r.age / 0.3, 0.0, 1.0));
        r.component->setScale(r.fittedScale * pop);
        const double fadeStart = r.duration - 0.3;
        r.component->setOpacity(r.age <= fadeStart
                                    ? 1.0
                                    : 1.0 - kEaseIn.transform(std::clamp((r.age - fadeStart) / 0.3, 0.0, 1.0)));
        r.component->age = r.age;
    }
}

std::unique_ptr<FighterTextCallout> FighterTextStack::callout(
    QColor color, std::vector<QColor> fill, QPointF startPoint, std::optional<QColor> accent,
    QPointF restPoint, double restAngle, double swing, double gap,
    const std::vector<CalloutWord>& words)
{
    const BitmapFont* font = BitmapFont::app();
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
        auto row = std::make_unique<FighterTextRowComponent>(
            w.text, color, fill, font, std::nullopt, L, FighterTextCallout::kLife - w.delay, m,
            iconSheet_, true, accent, o ? std::optional<double>(o->width()) : std::nullopt);
        row->setScale(t);
        if (i == 0) {
            row->setPosition(QPointF(m * t / 2, H0 / 2));
            running = m * t;
        } else {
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
      swing_(swing)
{
    setPriority(910);
    for (auto& r : rows)
        rows_.push_back(add(std::move(r)));
    place();
}

void FighterTextCallout::update(double dt)
{
    age += dt;
    if (age >= kLife - 0.000001) {
        removeFromParent();
        return;
    }
    place();
}

void FighterTextCallout::place()
{
    const double k = kEaseOutBack.transform(std::clamp(age / kEntry, 0.0, 1.0));
    setPosition(start_ + (rest_ - start_) * k);
    setAngle(std::remainder(restAngle_ + swing_ * (1 - k), 2 * std::numbers::pi));
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i]->age = age - delays_[i];
}

void FighterTextCallout::renderTree(QPainter& painter)
{
    auto* scene = dynamic_cast<BattleGame*>(findGame());
    if (!scene) {
        PositionComponent::renderTree(painter);
        return;
    }
    painter.save();
    painter.translate(scene->stageOffset().value());
    painter.scale(scene->stageZoom(), scene->stageZoom());
    PositionComponent::renderTree(painter);
    painter.restore();
}

}  // namespace grivvet::game
