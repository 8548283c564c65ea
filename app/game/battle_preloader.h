#pragma once
// Battle preload: what a battle is made ready with before its first entry plays, so that the
// first use of an ability, a pose glow or a world shader does not stall a frame. Also the glow
// masks of a fighter's frames (the pixels glows, auras and body-outline effects read), requested
// once a fighter has loaded.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/sprite.h"

namespace grivvet {
class Fighter;
}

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

class BattlePreloader {
 public:
  using PreloadSfx = std::function<void(const QStringList&)>;

  // Waits for the timeline store's load when one was started; preloads both fighters' species
  // art and ability sounds; warms each distinct world shader once; warms both cast glows; logs
  // "[BATTLE-PRELOAD] battle <species> vs <species> shaders=<count> ready in <ms> ms".
  static QCoro::Task<> preloadBattle(PreloadSfx preloadSfx, FighterComponent* left,
                                     FighterComponent* right,
                                     std::vector<ShaderSprite*> shaderSprites);
  // The species poses into the image cache and the sound files of the fighter's abilities.
  static void preloadFighter(const FighterComponent& fighter, const PreloadSfx& preloadSfx);
  // The same for a fighter record before its battle exists (the hub warms the live fighter);
  // callers start it and never wait for it.
  // It finishes before its first suspension, so the fighter is read before the call returns.
  static QCoro::Task<> preloadFighter(const Fighter& fighter, PreloadSfx preloadSfx,
                                      bool cutIn = true);
  // The masks of the first charge and cast frames at the cell count of the fighter's width.
  static void warmCastGlow(const FighterComponent& fighter);
  // The sound files of an ability's cues, in the table's slot order.
  static QStringList abilitySounds(const QString& abilityId);
};

}  // namespace grivvet::game
