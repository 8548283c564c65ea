#include "scene_neighbours.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_bundle.h"
#include "battle_game.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "core/curves.h"
#include "engine/effect.h"
#include "engine/paint_effects.h"
#include "engine/timer_component.h"
#include "simulation/over_time_effects.h"

namespace grivvet::game {

// --- Pixel font ----------------------------------------------------------------------------------

namespace {
// Every font handed over stays alive for the run: rows and texts keep a plain pointer to it.
std::vector<std::shared_ptr<const BitmapFont>>& appFonts() {
  static std::vector<std::shared_ptr<const BitmapFont>> fonts;
  return fonts;
}
}  // namespace

BitmapFont::BitmapFont(QImage atlas, double lineHeight, QHash<QChar, SpriteGlyph> glyphs)
    : atlas_(std::move(atlas)), lineHeight_(lineHeight), glyphs_(std::move(glyphs)) {}

const BitmapFont* BitmapFont::app() {
  const auto& fonts = appFonts();
  return fonts.empty() ? nullptr : fonts.back().get();
}

void BitmapFont::setApp(std::shared_ptr<const BitmapFont> font) {
  if (font && font.get() != app()) appFonts().push_back(std::move(font));
}

const SpriteGlyph* BitmapFont::getGlyph(QChar c) const {
  auto it = glyphs_.find(c);
  if (it == glyphs_.end()) it = glyphs_.find(c.toUpper());
  return it == glyphs_.end() ? nullptr : &it.value();
}

BitmapTextComponent::BitmapTextComponent(QString text, double scaleFactor, Anchor anchor,
                                         QPointF position, int priority)
    : PositionComponent(position, QSizeF(), anchor),
      text_(std::move(text)),
      scaleFactor_(scaleFactor) {
  setPriority(priority);
  measure();
}

void BitmapTextComponent::setText(QString text) {
  text_ = std::move(text);
  measure();
}

void BitmapTextComponent::setScaleFactor(double f) {
  scaleFactor_ = f;
  measure();
}

void BitmapTextComponent::measure() {
  const BitmapFont* font = BitmapFont::app();
  const double L = font ? font->lineHeight() : BitmapFont::kLineHeight;
  const double w = FighterTextStack::measureText(text_, L, font);
  setSize(QSizeF(w * scaleFactor_, L * scaleFactor_));
}

void BitmapTextComponent::render(QPainter& painter) {
  const BitmapFont* font = BitmapFont::app();
  if (!font) return;
  painter.save();
  painter.scale(scaleFactor_, scaleFactor_);
  double pen = 0;
  for (const QChar c : text_) {
    if (c == QLatin1Char(' ')) {
      pen += 0.5 * font->lineHeight();
      continue;
    }
    if (const SpriteGlyph* g = font->getGlyph(c)) {
      painter.drawImage(QRectF(pen, g->yOffset, g->width, g->height), font->atlas(),
                        QRectF(g->srcX, g->srcY, g->width, g->height));
      pen += g->width + 1;
    }
  }
  painter.restore();
}

// --- Species visual configuration ------------------------------------------------------------

namespace {
const nlohmann::ordered_json& speciesConfig(Species species) {
  static std::map<Species, nlohmann::ordered_json> configs;
  auto it = configs.find(species);
  if (it != configs.end()) return it->second;
  const auto name = nameOf(species);
  const QString key = QStringLiteral("assets/images/characters/%1/config.json")
                          .arg(QString::fromUtf8(name.data(), int(name.size())));
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  if (auto text = AssetBundle::shared().loadText(key)) {
    auto parsed = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) json = parsed;
  }
  return configs.emplace(species, std::move(json)).first->second;
}

std::optional<QPointF> pointOf(const nlohmann::ordered_json& v) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return std::nullopt;
  return QPointF(v[0].get<double>(), v[1].get<double>());
}
}  // namespace

SpritePositionConfig getBattleAnimConfig(Species species, const QString& pose) {
  SpritePositionConfig out;
  const auto& c = speciesConfig(species);
  if (!c.contains("battle") || !c["battle"].is_object()) return out;
  const auto& battle = c["battle"];
  const std::string key = pose.toStdString();
  if (!battle.contains(key) || !battle[key].is_object()) return out;
  const auto& entry = battle[key];
  if (entry.contains("offset")) out.offset = pointOf(entry["offset"]).value_or(QPointF(0, 0));
  if (entry.contains("scale") && entry["scale"].is_number())
    out.scale = entry["scale"].get<double>();
  return out;
}

std::optional<QPointF> speciesFxAnchor(Species species, const QString& name) {
  const auto& c = speciesConfig(species);
  if (!c.contains("fxAnchors") || !c["fxAnchors"].is_object()) return std::nullopt;
  const std::string key = name.toStdString();
  return c["fxAnchors"].contains(key) ? pointOf(c["fxAnchors"][key]) : std::nullopt;
}

}  // namespace grivvet::game
