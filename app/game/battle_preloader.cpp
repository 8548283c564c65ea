#include "battle_preloader.h"

#include <QElapsedTimer>

#include <cmath>
#include <set>

#include "ability_sfx.h"
#include "components/fighter_component.h"
#include "components/shader_sprite.h"
#include "engine/image_cache.h"
#include "fx/edge_glow.h"
#include "fx/timeline/fx_timeline_store.h"
#include "log/diagnostic_log.h"
#include "models/species.h"

namespace grivvet::game {

namespace {

const QString kLogName = QStringLiteral("BattlePreloader");

// The one-frame poses, in the order the fighter view loads them.
const char* const kPoses[] = {"attack", "jump", "block",  "win",    "lose",
                              "damage", "cast", "charge", "crouch", "lunge"};

QString speciesOf(const FighterComponent& f) {
  return f.speciesName();
}

}  // namespace

const Sprite* FighterFrames::firstOf(const QString& pose) const {
  if (pose == QLatin1String("idle")) return idle.empty() ? nullptr : &idle.front();
  for (const auto& [name, sprite] : poses)
    if (name == pose) return &sprite;
  return nullptr;
}

FighterFrames fighterFramesOf(const FighterComponent& fighter) {
  FighterFrames out;
  auto& cache = ImageCache::shared();
  const QString species = speciesOf(fighter);
  const QImage idle = cache.get(QStringLiteral("characters/%1/idle.png").arg(species));
  if (!idle.isNull()) {
    const SpriteSheet sheet(idle, QSize(idle.width() / 8, idle.height() / 8));
    for (int i = 0; i < 64; ++i) {
      Sprite s = sheet.sprite(i);
      if (!s.isNull()) out.idle.push_back(std::move(s));
    }
  }
  for (const char* pose : kPoses) {
    const QImage image = cache.get(QStringLiteral("characters/%1/%2.png").arg(species, pose));
    if (!image.isNull()) out.poses.emplace_back(QString::fromLatin1(pose), Sprite(image));
  }
  if (out.idle.empty() && out.poses.empty()) {
    QString key = fighter.spritePath;
    if (key.startsWith(QLatin1String("assets/images/"))) key = key.mid(14);
    const QImage fallback = cache.get(key);
    if (!fallback.isNull()) out.idle.push_back(Sprite(fallback));
  }
  return out;
}

int warmFighterGlowMasks(const FighterComponent& fighter) {
  const FighterFrames frames = fighterFramesOf(fighter);
  const int cells = fx::EdgeGlowPainter::cellsFor(fighter.width());
  int requests = 0;
  auto ask = [&](const Sprite& s, int n) {
    fx::GlowMask::forSprite(s, n);
    ++requests;
  };
  for (const char* pose : {"charge", "cast"})
    if (const Sprite* first = frames.firstOf(QString::fromLatin1(pose))) ask(*first, cells);
  auto each = [&](const Sprite& s) {
    ask(s, int(std::lround(s.source().width())));
    ask(s, cells);
  };
  for (const Sprite& s : frames.idle) each(s);
  for (const auto& [pose, s] : frames.poses) each(s);
  return requests;
}

QStringList BattlePreloader::abilitySounds(const QString& abilityId) {
  QStringList out;
  if (const AbilitySfxEntry* entry = AbilitySfx::of(abilityId))
    for (const auto& [slot, sfx] : entry->slots)
      if (!sfx.file.isEmpty() && !out.contains(sfx.file)) out << sfx.file;
  return out;
}

void BattlePreloader::preloadFighter(const FighterComponent& fighter,
                                     const PreloadSfx& preloadSfx) {
  auto& cache = ImageCache::shared();
  const QString species = speciesOf(fighter);
  QStringList missing;
  QStringList poses{QStringLiteral("idle")};
  for (const char* pose : kPoses) poses << QString::fromLatin1(pose);
  for (const QString& pose : poses) {
    const QString key = QStringLiteral("characters/%1/%2.png").arg(species, pose);
    if (!cache.contains(key) && cache.loadNow(key).isNull()) missing << key;
  }
  QStringList sounds;
  if (fighter.fighter)
    for (const auto& action : fighter.fighter->actions())
      if (action)
        for (const QString& file : abilitySounds(QString::fromStdString(action->id)))
          if (!sounds.contains(file)) sounds << file;
  if (preloadSfx && !sounds.isEmpty()) preloadSfx(sounds);
  DiagnosticLog::instance().info(
      kLogName,
      QStringLiteral("[BATTLE-PRELOAD] fighter=%1 sounds=%2%3")
          .arg(fighter.fighter ? QString::fromStdString(fighter.fighter->id) : species)
          .arg(sounds.size())
          .arg(missing.isEmpty() ? QString() : QStringLiteral(" MISSING: ") + missing.join(',')));
}

QCoro::Task<> BattlePreloader::preloadFighter(const Fighter& fighter, PreloadSfx preloadSfx,
                                              bool cutIn) {
  (void)cutIn;  // no cut-in art to warm yet
  auto& cache = ImageCache::shared();
  const auto name = nameOf(fighter.species);
  const QString species = QString::fromUtf8(name.data(), qsizetype(name.size()));
  QStringList poses{QStringLiteral("idle")};
  for (const char* pose : kPoses) poses << QString::fromLatin1(pose);
  for (const QString& pose : poses) {
    const QString key = QStringLiteral("characters/%1/%2.png").arg(species, pose);
    if (!cache.contains(key)) cache.loadNow(key);
  }
  QStringList sounds;
  for (const auto& action : fighter.actions())
    if (action)
      for (const QString& file : abilitySounds(QString::fromStdString(action->id)))
        if (!sounds.contains(file)) sounds << file;
  if (preloadSfx && !sounds.isEmpty()) preloadSfx(sounds);
  co_return;
}

void BattlePreloader::warmCastGlow(const FighterComponent& fighter) {
  const FighterFrames frames = fighterFramesOf(fighter);
  const int cells = fx::EdgeGlowPainter::cellsFor(fighter.width());
  for (const char* pose : {"charge", "cast"})
    if (const Sprite* first = frames.firstOf(QString::fromLatin1(pose)))
      fx::GlowMask::forSprite(*first, cells);
}

QCoro::Task<> BattlePreloader::preloadBattle(PreloadSfx preloadSfx, FighterComponent* left,
                                             FighterComponent* right,
                                             std::vector<ShaderSprite*> shaderSprites) {
  QElapsedTimer watch;
  watch.start();
  // The scene may be gone by the time the store has loaded: hold everything weakly across it.
  const Component::Ref<FighterComponent> leftRef(left);
  const Component::Ref<FighterComponent> rightRef(right);
  std::vector<Component::Ref<ShaderSprite>> layerRefs(shaderSprites.begin(), shaderSprites.end());
  if (fx::FxTimelineStore::everLoaded()) co_await fx::FxTimelineStore::loading();
  left = leftRef.get();
  right = rightRef.get();
  if (!left && !right) co_return;
  for (FighterComponent* f : {left, right})
    if (f) preloadFighter(*f, preloadSfx);
  std::set<QString> warmed;
  for (const auto& ref : layerRefs)
    if (ShaderSprite* layer = ref.get(); layer && warmed.insert(layer->shaderName()).second)
      layer->warmUp();
  for (FighterComponent* f : {left, right}) {
    if (!f) continue;
    try {
      warmCastGlow(*f);
    } catch (const std::exception& e) {
      DiagnosticLog::instance().info(kLogName,
                                     QStringLiteral("[BATTLE-PRELOAD] cast glow skipped for %1: %2")
                                         .arg(speciesOf(*f), QString::fromUtf8(e.what())));
    }
  }
  DiagnosticLog::instance().info(
      kLogName, QStringLiteral("[BATTLE-PRELOAD] battle %1 vs %2 shaders=%3 ready in %4 ms")
                    .arg(left ? speciesOf(*left) : QStringLiteral("none"),
                         right ? speciesOf(*right) : QStringLiteral("none"))
                    .arg(warmed.size())
                    .arg(watch.elapsed()));
}

}  // namespace grivvet::game
