/*
 * Turns battle numbers and words into BattleTextSpec rows, without drawing anything. The builders
 * go through row(), which sets text, colour and scale, and then add an icon, a tag or the word
 * flag where needed. stat() hands plain hp and energy changes to damage(), heal() and energy(),
 * and status() picks rows by the effect's concrete type, using the given Stats to turn percentages
 * into points. No state is kept between calls.
 */
#include "components/battle_text_language.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "components/effect_manager.h"
#include "fx/ability/ability_palette.h"
#include "fx/fire/fire_model_tint.h"
#include "scene_visuals.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"
#include "simulation/stats.h"
#include "simulation/status_effect.h"

namespace grivvet::game {

namespace {
// Leaves the remaining fields at their struct defaults, so a builder sets only what differs, such
// as an icon or a longer duration.
BattleTextSpec row(QString text, QColor color, double scale) {
  BattleTextSpec s;
  s.text = std::move(text);
  s.color = color;
  s.scale = scale;
  return s;
}

long long roundHalfAway(double v) {
  return std::llround(v);
}

// The enum order is the icon number: hp 0, energy 1, attack 2, defense 3, speed 4. The literal 1
// and 3 used by other builders match energy and defense, so reordering StatKind would split them
// apart.
int iconOf(StatKind kind) {
  return int(kind);
}
}  // namespace

BattleTextSpec BattleTextSpec::copyWith(double newDuration,
                                        std::optional<double> newHeadroom) const {
  BattleTextSpec c = *this;
  c.duration = newDuration;
  // Tests whether a headroom was given, not its value, so an explicit 0 still replaces the old
  // one.
  if (newHeadroom) c.headroom = *newHeadroom;
  return c;
}

// The sign is written separately from the magnitude, and zero counts as positive: -5 with percent
// gives "-5%", 0 gives "+0".
QString BattleTextLanguage::signedText(long long value, bool percent) {
  QString t = (value < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
              QString::number(value < 0 ? -value : value);
  if (percent) t += QLatin1Char('%');
  return t;
}

BattleTextSpec BattleTextLanguage::heal(long long amount) {
  return row(QStringLiteral("+") + QString::number(amount), textcolors::heal, 0.15);
}

// Grows linearly with the share of maximum health lost and stops growing at 60%. A hit of 30 on
// 100 hp gives 0.13 + 0.12 * (0.3 / 0.6) = 0.19, and 60 or more gives 0.25. Without a positive
// maxHp the size stays 0.13.
double BattleTextLanguage::damageScale(double amount, std::optional<double> maxHp) {
  if (!maxHp || !(*maxHp > 0)) return 0.13;
  return 0.13 + 0.12 * (std::clamp(amount / *maxHp, 0.0, 0.6) / 0.6);
}

BattleTextSpec BattleTextLanguage::damage(long long amount, std::optional<QColor> color, bool crit,
                                          std::optional<double> maxHp,
                                          std::optional<double> scale) {
  // An explicit scale replaces the computed one, but the crit factor applies to both: the largest
  // computed size, 0.25, becomes 0.3625.
  double s = scale ? *scale : damageScale(double(amount), maxHp);
  if (crit) s *= 1.45;
  return row(QStringLiteral("-") + QString::number(amount), color.value_or(textcolors::damage), s);
}

BattleTextSpec BattleTextLanguage::energy(long long delta, double scale) {
  auto r = row(signedText(delta), textcolors::energy, scale);
  r.icon = 1;
  return r;
}

BattleTextSpec BattleTextLanguage::needEnergy(long long amount) {
  auto r = row(QStringLiteral("NEED ") + QString::number(amount), textcolors::damage, 0.1);
  r.icon = 1;
  return r;
}

BattleTextSpec BattleTextLanguage::word(const QString& text, QColor color, double scale,
                                        std::optional<QString> tag) {
  auto r = row(text.toUpper(), color, scale);
  r.isWord = true;
  r.tag = std::move(tag);
  return r;
}

BattleTextSpec BattleTextLanguage::dot(long long amount, const QString& element) {
  return row(QStringLiteral("-") + QString::number(amount),
             QColor::fromRgba(fx::abilityPalette(element.toStdString())->glow), 0.13);
}

BattleTextSpec BattleTextLanguage::total(long long amount) {
  return row(QStringLiteral("TOTAL -") + QString::number(amount), textcolors::white, 0.3);
}

BattleTextSpec BattleTextLanguage::absorbed(long long amount) {
  auto r = row(QString::number(amount), textcolors::white, 0.12);
  r.icon = 3;
  return r;
}

// Plain hp and energy changes borrow the rows of damage(), heal() and energy(), so they look the
// same wherever they come from. Percentages of those two kinds skip that path and get a white row
// with the kind's icon.
BattleTextSpec BattleTextLanguage::stat(StatKind kind, long long value, bool percent) {
  if (kind == StatKind::hp && !percent) return value < 0 ? damage(-value) : heal(value);
  if (kind == StatKind::energy && !percent) return energy(value);
  auto r = row(signedText(value, percent), textcolors::white, 0.13);
  r.icon = iconOf(kind);
  return r;
}

std::vector<BattleTextSpec> BattleTextLanguage::status(const StatusEffect& effect,
                                                       std::optional<QColor> color,
                                                       const Stats& stats) {
  const QString name = QString::fromStdString(effect.name.str());
  // value_or() evaluates its argument first, so the palette lookup runs even when the caller
  // passes a colour.
  const QColor c = color.value_or(
      QColor::fromRgba(fx::abilityPalette(fx::ability::elementForStatusName(effect.name))->glow));
  std::vector<BattleTextSpec> rows;
  auto tickRow = [&](long long amount) {
    auto r = row(QStringLiteral("-") + QString::number(amount), c, 0.13);
    r.icon = 7;
    rows.push_back(r);
  };
  // Shows a fraction as points of the matching stat when that stat is at least 1, otherwise as a
  // percentage. With attack 40, 0.15 becomes "+6"; with attack 0 it becomes "+15%". A fraction
  // that rounds to 0% adds no row.
  auto pctRow = [&](StatKind kind, double fraction) {
    const long long p = roundHalfAway(100 * fraction);
    if (p == 0) return;
    const long long base = kind == StatKind::attack    ? stats.attack
                           : kind == StatKind::defense ? stats.defense
                           : kind == StatKind::speed   ? stats.speed
                                                       : 0;
    if (base < 1) {
      rows.push_back(stat(kind, p, true));
      return;
    }
    long long n = roundHalfAway(double(base) * fraction);
    // A change too small for one point still shows as one: attack 3 with 0.1 gives 0.3, rounds to
    // 0 and is shown as "+1".
    if (n == 0) n = fraction >= 0 ? 1 : -1;
    rows.push_back(stat(kind, n));
  };

  if (effect.is<ZoneEffect>()) {
    if (effect.as<ZoneEffect>().damage >= 1) tickRow(effect.as<ZoneEffect>().damage);
  } else if (effect.is<DoTEffect>()) {
    if (effect.as<DoTEffect>().damagePerTurn >= 1) tickRow(effect.as<DoTEffect>().damagePerTurn);
  } else if (effect.is<HealOverTimeEffect>()) {
    if (effect.as<HealOverTimeEffect>().healAmount > 0)
      rows.push_back(stat(StatKind::hp, effect.as<HealOverTimeEffect>().healAmount));
  } else if (effect.is<StatModEffect>()) {
    const auto& m = effect.as<StatModEffect>();
    // Flat and percentage changes get separate rows, so one effect can yield up to six, in the
    // order attack, defense, speed.
    const struct {
      StatKind kind;
      long long flat;
      double pct;
    } parts[] = {{StatKind::attack, m.attackMod, m.attackModPercent},
                 {StatKind::defense, m.defenseMod, m.defenseModPercent},
                 {StatKind::speed, m.speedMod, m.speedModPercent}};
    for (const auto& p : parts) {
      if (p.flat != 0) rows.push_back(stat(p.kind, p.flat));
      pctRow(p.kind, p.pct);
    }
  } else if (effect.is<DamageBuffEffect>()) {
    const auto& b = effect.as<DamageBuffEffect>();
    // The multiplier counts from 1, so 1.25 is a gain of 0.25, and 1.0 adds no row.
    pctRow(StatKind::attack, b.multiplier - 1.0);
    if (b.flatBonus != 0) rows.push_back(stat(StatKind::attack, b.flatBonus));
  } else if (effect.is<ShieldEffect>()) {
    const auto amount = effect.as<ShieldEffect>().shieldHealth;
    if (amount >= 1) {
      auto r = row(QStringLiteral("+") + QString::number(amount), textcolors::white, 0.13);
      r.icon = 3;
      rows.push_back(r);
    }
  }
  // Keeps the result from being empty: an effect with no number to show, or one too small, appears
  // by name.
  if (rows.empty()) rows.push_back(word(name, c));
  return rows;
}

std::vector<QColor> BattleTextLanguage::legendaryFill(const fx::AbilityPalette& palette) {
  static const QRgb ramp[9] = {0xFFB8341A, 0xFFE25E18, 0xFFEE731B, 0xFFEE8B26, 0xFFF3A638,
                               0xFFF6BE4C, 0xFFF6CB6A, 0xFFFAE38A, 0xFFFDF2AC};
  // The recolour function may be empty; the ramp is then used unchanged. Either way the result has
  // nine colours in ramp order.
  const auto recolor = fireToneRecolor(&palette);
  std::vector<QColor> out;
  for (QRgb c : ramp) out.push_back(QColor::fromRgba(recolor ? recolor(c) : c));
  return out;
}

std::vector<BattleTextSpec> BattleTextLanguage::legendaryCast(const QString& name,
                                                              const fx::AbilityPalette& palette) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  // Trims the ends and folds inner runs of whitespace into one space, so "  solar   flare "
  // becomes "SOLAR FLARE". The pattern is static, so it is built only once.
  auto r = row(name.toUpper().trimmed().replace(spaces, QStringLiteral(" ")),
               QColor::fromRgba(palette.glow), 0.22);
  r.accent = QColor::fromRgba(palette.floor);
  r.legendary = true;
  r.fill = legendaryFill(palette);
  r.duration = 1.5;
  r.tag = QStringLiteral("castName");
  r.isWord = true;
  return {r};
}

BattleTextSpec BattleTextLanguage::noAether() {
  auto r = row(QStringLiteral("NO AETHER"), textcolors::grey, 0.1);
  r.isWord = true;
  return r;
}

BattleTextSpec BattleTextLanguage::blocked() {
  auto r = row(QStringLiteral("BLOCKED"), textcolors::white, 0.11);
  r.icon = 3;
  r.isWord = true;
  return r;
}

BattleTextSpec BattleTextLanguage::miss() {
  auto r = row(QStringLiteral("MISS"), textcolors::grey, 0.11);
  r.isWord = true;
  return r;
}

}  // namespace grivvet::game
