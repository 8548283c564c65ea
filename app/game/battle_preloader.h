#pragma once
// Battle preload: what a battle is made ready with before it plays (from the dashboard, the match
// intro and the scene's loading), so that the first use of an ability, a pose glow or a world
// shader does not stall a frame. Also the glow
// masks of a fighter's frames (the pixels glows, auras and body-outline effects read), requested
// once a fighter has loaded.

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/sprite.h"
#include "fx/ability/ability_sequence.h"
#include "fx/character/cutin_preloader.h"
#include "qt_keywords.h"
#include "simulation/fighter.h"

namespace grivvet::game {

class FighterComponent;
class ShaderSprite;

// The frames of a fighter's poses as its view cut them from the cached art (idle sheet of 8 x 8
// cells, one frame for each other pose; a pose whose art is missing shows idle's frames).
struct FighterFrames {
  std::vector<Sprite> idle;
  std::vector<std::pair<QString, Sprite>> poses;  // pose name -> its one frame
  const Sprite* firstOf(const QString& pose) const;
};
FighterFrames fighterFramesOf(const FighterComponent& fighter);

// The glow masks a fighter's effects read: the first charge and cast frames at the cell count of
// the fighter's width; every frame at one cell per source pixel and at that cell count. Answers
// how many masks were asked for.
int warmFighterGlowMasks(const FighterComponent& fighter);
// The fire auras' plans of every frame's mask at one cell per source pixel, which an aura would
// otherwise make in a shown frame the first time it meets that frame; answers how many were made.
int warmFighterAuraPlans(const FighterComponent& fighter);

struct AbilityManifest {
  std::string abilityId;
  CutInAssetSet assets;
  std::set<std::string> entityAnimations;
  std::set<std::string> missingTimelines;
};

struct BattlePreloadReport {
  QString fighterId;
  int abilities = 0;
  int sheets = 0;  // distinct, cut-in video sheets apart
  int sounds = 0;
  int videos = 0;  // distinct cut-in video sheets
  int shaders = 0;
  qint64 milliseconds = 0;
  QStringList missing;  // distinct, sorted
};

// Warms what a battle's playback can touch, ahead of the battle: per ability (once per id), per
// species (once per name) and the generic set (once per process). Futures are cached before they
// complete, so concurrent preloads share every load; a failed one stays failed.
class BattlePreloader {
 public:
  // The fighter's abilities, species poses and the generic set, then (with cutIn) its species'
  // cut-in; logs "[BATTLE-PRELOAD] fighter=<id> ..." and keeps the report in lastReports.
  static QCoro::Task<BattlePreloadReport> preloadFighter(std::shared_ptr<const Fighter> fighter,
                                                         PreloadSfx preloadSfx, bool cutIn = true);
  // Both fighters together without their cut-ins, then both species' cut-ins.
  static QCoro::Task<> preloadMatch(std::shared_ptr<const Fighter> fighter,
                                    std::shared_ptr<const Fighter> enemy, PreloadSfx preloadSfx);
  // preloadMatch of both components' fighters; warms each distinct world shader once and both
  // cast glows; logs "[BATTLE-PRELOAD] battle <species> vs <species> shaders=<count> ready in
  // <ms> ms".
  static QCoro::Task<> preloadBattle(PreloadSfx preloadSfx, FighterComponent* left,
                                     FighterComponent* right,
                                     std::vector<ShaderSprite*> shaderSprites);
  // The asset loads of abilities no slot holds that a decided battle's log names (fused
  // strikes, entities' actions), shared with the per-ability cache.
  static QCoro::Task<> preloadAbilities(std::vector<ActionPtr> abilities, PreloadSfx preloadSfx);
  // The masks of the first charge and cast frames at the cell count of the fighter's width.
  static void warmCastGlow(const FighterComponent& fighter);

  // Every timeline, sheet, image, sound and entity animation the ability's playback can reach.
  static AbilityManifest manifestFor(const BattleAction& ability);
  // The timelines a scripted step plays, by its kind and effect tag.
  static QStringList stepTimelineIds(const fx::ability::AbilityStep& step,
                                     const BattleAction& ability);
  // The sound files of an ability's cues, in the table's slot order.
  static QStringList abilitySounds(const QString& abilityId);
  static const std::map<QString, BattlePreloadReport>& lastReports();
  // Forgets every cache and report (tests).
  static void reset();
  // Forgets which loads were made, keeping the manifests and reports: a battle's teardown evicts
  // the art they loaded, which the next preload must then load again.
  static void forgetLoads();
  // The image cache keys that preloads brought into the cache since the last call (decoded
  // ahead by a match intro, or loaded here): the battle's art, which its teardown evicts with
  // what the scene's own load decoded.
  static QStringList takeLoadedKeys();

  // Decodes on worker threads the images preloadFighter would decode on this thread (the effect
  // sheets of the store's first load, the species' poses, the generic set, the abilities' art,
  // with cutIn the cut-in art), so a preloadFighter after it finds them cached. For callers that
  // never await the preload: what the frames must not wait for.
  static QCoro::Task<> decodeAhead(std::shared_ptr<const Fighter> fighter, bool cutIn = true);
};

}  // namespace grivvet::game
