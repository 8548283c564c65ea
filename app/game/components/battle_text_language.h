/*
 * Declares the data passed from the code that knows what happened in battle to the code that shows
 * it. The builders are static and return rows by value, so a caller can adjust a row, or take a
 * changed copy through copyWith(), without affecting another.
 */
#pragma once
// The floating battle text: BattleTextSpec describes one row (text, colour, size, icon, life,
// replacement tag); BattleTextLanguage builds every kind of row the battle shows.

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace grivvet {
// Forward declarations are enough here because these types appear only by reference, which keeps
// their headers out of this one.
class StatusEffect;
struct Stats;
}  // namespace grivvet

namespace grivvet::fx {
struct AbilityPalette;
}

namespace grivvet::game {

struct BattleTextSpec {
  QString text;
  QColor color;
  double scale = 0.13;
  // Unset optionals mean the builder asked for nothing special; in this set only legendaryCast()
  // fills in accent and fill.
  std::optional<QColor> accent;
  bool legendary = false;
  std::optional<std::vector<QColor>> fill;
  std::optional<int> icon;
  double duration = 1.0;
  std::optional<QString> tag;
  bool isWord = false;
  double headroom = 0;

  BattleTextSpec copyWith(double newDuration, std::optional<double> newHeadroom = {}) const;
};

// The order matters: the .cpp casts a kind straight to its icon number.
enum class StatKind { hp, energy, attack, defense, speed };

namespace textcolors {
// Declared ahead of the class because word() uses white as a default argument.
inline const QColor heal = QColor::fromRgba(0xFF69F0AE);
inline const QColor damage = QColor::fromRgba(0xFFFF5252);
inline const QColor energy = QColor::fromRgba(0xFF40C4FF);
inline const QColor white = QColor::fromRgba(0xFFFFFFFF);
inline const QColor grey = QColor::fromRgba(0xFF9E9E9E);
}  // namespace textcolors

class BattleTextLanguage {
 public:
  static BattleTextSpec heal(long long amount);
  // An explicit scale wins over the one derived from maxHp; with neither, the row gets the base
  // size 0.13.
  static BattleTextSpec damage(long long amount, std::optional<QColor> color = {},
                               bool crit = false, std::optional<double> maxHp = {},
                               std::optional<double> scale = {});
  static double damageScale(double amount, std::optional<double> maxHp);
  static BattleTextSpec energy(long long delta, double scale = 0.13);
  static BattleTextSpec needEnergy(long long amount);
  static BattleTextSpec word(const QString& text, QColor color = textcolors::white,
                             double scale = 0.125, std::optional<QString> tag = {});
  static BattleTextSpec dot(long long amount, const QString& element);
  static BattleTextSpec total(long long amount);
  static BattleTextSpec absorbed(long long amount);
  static BattleTextSpec stat(StatKind kind, long long value, bool percent = false);
  static std::vector<BattleTextSpec> status(const StatusEffect& effect, std::optional<QColor> color,
                                            const Stats& stats);
  static std::vector<BattleTextSpec> legendaryCast(const QString& name,
                                                   const fx::AbilityPalette& palette);
  static std::vector<QColor> legendaryFill(const fx::AbilityPalette& palette);
  // Constant rows of the turn playback and result state.
  static BattleTextSpec noAether();
  static BattleTextSpec blocked();
  static BattleTextSpec miss();

  static QString signedText(long long value, bool percent = false);
};

}  // namespace grivvet::game
