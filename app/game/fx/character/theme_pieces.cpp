#include "fx/character/theme_pieces.h"

#include <algorithm>
#include <map>

#include "engine/component.h"
#include "engine/image_cache.h"
#include "engine/visual_random.h"
#include "fx/ability/ability_palette.h"
#include "fx/ability/fx_rulebook.h"
#include "fx/aether/aether_talon_fx.h"
#include "fx/earth/stone_skin_fx.h"
#include "fx/fx_sheet_registry.h"
#include "fx/nature/nature_motes.h"
#include "fx/shadow/shadow_fx.h"
#include "simulation/battle_action.h"

namespace grivvet::game {

namespace {

std::map<QString, QImage>& images() {
  static std::map<QString, QImage> loaded;
  return loaded;
}

VisualRandom& sharedRandom() {
  static VisualRandom random;
  return random;
}

bool isNatureSheet(const ThemeMoteSheet* sheet) {
  return sheet == &natureThemeSheet();
}

int spawnMotes(const ThemePieces& kit, Component& parent, QPointF at, int count, double fighterBox,
               double spreadX, double spreadY, int hostPriority) {
  if (!kit.sheet) return 0;
  const ThemeMoteSheet* sheet = kit.sheet;
  VisualRandom& random = sharedRandom();
  for (int i = 0; i < count; ++i) {
    const auto [row, column] = sheet->pick(random);
    const double x = at.x() + (2 * random.nextDouble() - 1) * spreadX * fighterBox;
    const double y = at.y() + (2 * random.nextDouble() - 1) * spreadY * fighterBox;
    // Six in ten fly in front of the host.
    const int priority = random.nextDouble() >= 0.4 ? hostPriority + 3 : hostPriority - 2;
    parent.addNew<ThemeMote>(
        QPointF(x, y), priority, column, row, [sheet] { return sheet->image(); }, sheet->rows,
        kit.tint, fighterBox, random);
  }
  return count;
}

ThemePieces makeKit(QString element, const ThemeMoteSheet* sheet, int hitCount, double hitHeight,
                    double speed, double spreadY, double clodShare) {
  ThemePieces kit;
  kit.element = std::move(element);
  kit.sheet = sheet;
  kit.hitCount = hitCount;
  kit.hitHeight = hitHeight;
  kit.speed = speed;
  kit.spreadY = spreadY;
  kit.clodShare = clodShare;
  return kit;
}

int aetherTalonMotes(Component& game, const ThemeFloorArgs& a) {
  return fx::spawnAetherTalonMotes(game,
                                   fx::AetherMotes{a.at, a.count, a.dir, a.fighterBox, a.speed});
}

int shadowMotes(Component& game, const ThemeFloorArgs& a) {
  return fx::spawnShadowMotes(game, fx::ShadowMotes{a.at, a.count, a.dir, a.fighterBox, a.speed});
}

// A burst that only places, aims and speeds its pieces (no spread or priority of its own).
ThemeBurstFn thrower(ThemeFloorFn spawn) {
  return [spawn](Component& parent, QPointF at, int count, double fighterBox, const ThemeBurst& v) {
    return spawn(parent, ThemeFloorArgs{at, count, v.dir, fighterBox, v.speed});
  };
}

ThemeBurstFn natureBurst(double clodShare) {
  return [clodShare](Component& parent, QPointF at, int count, double fighterBox,
                     const ThemeBurst& v) {
    NatureMotesOptions o;
    o.clodShare = clodShare;
    o.hostPriority = v.hostPriority;
    return int(spawnNatureMotes(parent, at, count, fighterBox, v.spreadX, v.spreadY, o).size());
  };
}

bool isThePalette(const fx::PaletteRef& palette, std::string_view element) {
  return palette && palette == fx::abilityPalette(element);
}

}  // namespace

std::pair<int, int> ThemeMoteSheet::pick(VisualRandom& random) const {
  const int row = random.nextInt(int(rows.size()));
  return {row, random.nextInt(int(rows[std::size_t(row)].size()))};
}

QImage ThemeMoteSheet::image() const {
  if (this == &natureThemeSheet()) return natureMoteSheet();
  const auto it = images().find(path);
  return it == images().end() ? QImage() : it->second;
}

const ThemeMoteSheet& aetherMoteSheet() {
  static const ThemeMoteSheet s{QStringLiteral("fx/aether_mote_sheet.png"),
                                {{8, 8, 10, 12, 12, 12, 15, 16}, {16, 16, 16, 16, 18, 18, 18, 18}}};
  return s;
}
const ThemeMoteSheet& techMoteSheet() {
  static const ThemeMoteSheet s{QStringLiteral("fx/tech_mote_sheet.png"),
                                {{6, 8, 10, 10, 12, 13, 14, 15}, {16, 16, 16, 16, 17, 18, 19, 20}}};
  return s;
}
const ThemeMoteSheet& hitSparkMoteSheet() {
  static const ThemeMoteSheet s{QStringLiteral("fx/hit_spark_mote_sheet.png"),
                                {{11, 12, 13, 14, 15, 16, 17, 19}}};
  return s;
}
const ThemeMoteSheet& natureThemeSheet() {
  static const ThemeMoteSheet s{QStringLiteral("fx/nature_mote_sheet.png"),
                                {{21, 21, 19, 19, 18, 18}, {5, 6, 7, 9, 12, 14}}};
  return s;
}

int ThemePieces::burst(Component& parent, QPointF at, int count, double fighterBox,
                       const ThemeBurst& v) const {
  if (count < 1) return 0;
  if (burstFn) return burstFn(parent, at, count, fighterBox, v);
  return spawnMotes(*this, parent, at, count, fighterBox, v.spreadX, v.spreadY, v.hostPriority);
}

int ThemePieces::floor(Component& game, const ThemeFloorArgs& drop) const {
  if (floorFn) return floorFn(game, drop);
  return spawnMotes(*this, game, drop.at, drop.count, drop.fighterBox, 0.2, 0.03, 0);
}

std::optional<ThemePiece> ThemePieces::piece(VisualRandom& random) const {
  if (!sheet) return std::nullopt;
  if (isNatureSheet(sheet)) {
    const auto [row, column] = natureMotePiece(random, clodShare);
    return ThemePiece{sheet, row, column};
  }
  const auto [row, column] = sheet->pick(random);
  return ThemePiece{sheet, row, column};
}

std::unique_ptr<ThemePieceSprite> ThemePieces::sprite(QPointF position, double size, int priority,
                                                      VisualRandom* random, double spin) const {
  VisualRandom& r = random ? *random : sharedRandom();
  const auto p = piece(r);
  if (!p) return nullptr;
  const ThemeMoteSheet* s = p->sheet;
  return std::make_unique<ThemePieceSprite>(
      position, priority, p->column, p->row, [s] { return s->image(); }, s->rows, tint, size, spin,
      2 * M_PI * r.nextDouble());
}

const ThemePieces& aetherTalonPieces() {
  static const ThemePieces kit = [] {
    ThemePieces k = makeKit("aether", &aetherMoteSheet(), 24, 0.5, 1.2, 0.15, 0.3);
    k.burstFn = thrower(aetherTalonMotes);
    k.floorFn = aetherTalonMotes;
    return k;
  }();
  return kit;
}
const ThemePieces& shadowPieces() {
  static const ThemePieces kit = [] {
    ThemePieces k = makeKit("shadow", nullptr, 4, 0.22, 1.2, 0.15, 0.3);
    k.burstFn = thrower(shadowMotes);
    k.floorFn = shadowMotes;
    return k;
  }();
  return kit;
}
const ThemePieces& naturePieces() {
  static const ThemePieces kit = [] {
    ThemePieces k = makeKit("nature", &natureThemeSheet(), 10, 0.5, 1, 0.2, 0.3);
    k.burstFn = natureBurst(NatureMotesOptions{}.clodShare);
    k.floorFn = [](Component& game, const ThemeFloorArgs& a) {
      return spawnNatureFloorMotes(game, a.at, a.count, a.fighterBox);
    };
    return k;
  }();
  return kit;
}
const ThemePieces& stonePieces() {
  static const ThemePieces kit = [] {
    ThemePieces k = makeKit("stone", &natureThemeSheet(), 10, 0.5, 1, 0.2, 1);
    k.burstFn = natureBurst(1.0);  // clods only
    k.floorFn = [](Component& game, const ThemeFloorArgs& a) {
      return int(spawnStoneFloorMoteList(game, a.at, a.count, a.fighterBox).size());
    };
    return k;
  }();
  return kit;
}
const ThemePieces& aetherPieces() {
  static const ThemePieces kit = makeKit("aether", &aetherMoteSheet(), 10, 0.5, 1, 0.15, 0.3);
  return kit;
}
const ThemePieces& techPieces() {
  static const ThemePieces kit = makeKit("tech", &techMoteSheet(), 10, 0.5, 1, 0.15, 0.3);
  return kit;
}

const ThemePieces& hitSparkPiecesFor(const QString& element) {
  static std::map<QString, ThemePieces> cache;
  auto it = cache.find(element);
  if (it == cache.end()) {
    ThemePieces k = makeKit(element, &hitSparkMoteSheet(), 10, 0.5, 1, 0.15, 0.3);
    if (const auto tint = fx::hitSpriteTintFor(element.toStdString()))
      k.tint = QColor::fromRgba(*tint);
    it = cache.emplace(element, std::move(k)).first;
  }
  return it->second;
}

bool isFrozenFxAbility(const QString& abilityId) {
  const std::string id = abilityId.toStdString();
  if (fx::ability::fireFxKind(id) || fx::ability::poisonFxKind(id)) return true;
  const ActionPtr action = BattleAction::getById(id);
  if (!action) return false;
  const auto& tags = action->tags;
  if (std::find(tags.begin(), tags.end(), AbilityTag::fire) != tags.end() ||
      std::find(tags.begin(), tags.end(), AbilityTag::poison) != tags.end())
    return true;
  const std::string element = fx::ability::elementFor(*action);
  return element == "fire" || element == "poison";
}

const ThemePieces* themePiecesFor(const ThemeQuery& q) {
  if (q.abilityId) {
    const QString& id = *q.abilityId;
    if (isFrozenFxAbility(id)) return nullptr;
    if (id == QLatin1String("stone_skin") || id == QLatin1String("earth_shatter"))
      return &stonePieces();
    if (isNatureFxAbility(id)) return &naturePieces();
    if (const fx::PaletteRef* p = fx::ability::abilityPaletteOverride(id.toStdString())) {
      if (isThePalette(*p, "shadow")) return &shadowPieces();
      if (isThePalette(*p, "aether")) return &aetherTalonPieces();
    }
  }
  if (isThePalette(q.palette, "shadow")) return &shadowPieces();
  std::optional<QString> e = q.element;
  if (!e && q.abilityId)
    if (const ActionPtr action = BattleAction::getById(q.abilityId->toStdString()))
      e = QString::fromStdString(fx::ability::elementFor(*action));
  if (!e || *e == QLatin1String("fire") || *e == QLatin1String("poison")) return nullptr;
  if (*e == QLatin1String("nature")) return &naturePieces();
  if (*e == QLatin1String("aether")) return &aetherPieces();
  if (*e == QLatin1String("shadow")) return &shadowPieces();
  if (*e == QLatin1String("tech")) return &techPieces();
  return &hitSparkPiecesFor(*e);
}

const ThemePieces* themePiecesForAction(const BattleAction& action) {
  return themePiecesFor({QString::fromStdString(action.id),
                         QString::fromStdString(fx::ability::elementFor(action)),
                         fx::ability::paletteFor(action)});
}

QCoro::Task<> loadThemeMoteSheets(ImageCache& cache) {
  for (const ThemeMoteSheet* sheet : {&aetherMoteSheet(), &techMoteSheet(), &hitSparkMoteSheet()}) {
    if (images().count(sheet->path)) continue;
    try {
      QImage image = co_await cache.load(sheet->path);
      if (!image.isNull()) images()[sheet->path] = std::move(image);
    } catch (const std::exception&) {
    }
  }
}

void registerThemePieceArtSteps() {
  fx::registerFxArtStep(QStringLiteral("loadThemeMoteSheets"),
                        [](ImageCache& cache) { return loadThemeMoteSheets(cache); });
}

}  // namespace grivvet::game
