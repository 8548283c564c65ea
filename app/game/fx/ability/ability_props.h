#pragma once
// The weapon prop table: abilities shown with a weapon in hand (a sword swung, a horn thrust, a
// rifle that locks on), how the prop looks and moves, how long each beat lasts and which palette
// colours it. Rows are shared constants.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fx/ability/ability_palette.h"

namespace grivvet {
class BattleAction;
}

namespace grivvet::fx::ability {

enum class PropMotion { swing, thrust, slam, lockOn, thrown };
enum class PropCasterMotion { lunge, stay };

struct PropArt {
  std::optional<std::string> sheet;    // effect sheet whose first frame is the art
  bool nativeSize = false;             // draw at source size x fighterBox / 256
  std::optional<std::string> special;  // "sniper_reticle"
};

struct AbilityProp {
  PropArt art;
  PropMotion motion = PropMotion::swing;
  double size = 0;           // side of the art's square, scene units
  double strikeSeconds = 0;  // start to contact; for thrown, start to the throw
  double flightSeconds = 0;  // thrown only
  double followSeconds = 0;  // after the contact
  double spinsPerSecond = 0;
  double arcHeight = 0;
  bool returns = false;  // a thrown prop flies back and is caught
  double tiltDegrees = 0;
  PropCasterMotion casterMotion = PropCasterMotion::lunge;
  std::optional<std::string> element;  // none: the ability's own palette

  double contactSeconds() const {
    return motion == PropMotion::thrown ? strikeSeconds + flightSeconds : strikeSeconds;
  }
  double totalSeconds() const { return contactSeconds() + followSeconds; }
};

// Ability id to prop row, in table order.
const std::map<std::string, AbilityProp, std::less<>>& abilityPropTable();
// Table order of the ids (the map above is sorted by id).
const std::vector<std::string>& abilityPropOrder();
const AbilityProp* abilityPropFor(std::string_view abilityId);
// The aimed shot of deployed entities, keyed by entity id.
const AbilityProp* entityPropFor(std::string_view entityId);

// The beats of a strike in order; "hit" is the contact.
std::vector<std::string> propCues(const AbilityProp& prop);
bool usesSniperReticle(std::string_view abilityId, const AbilityProp& prop);
std::string propCueFallback(std::string_view cue);
std::string propCueLabel(std::string_view cue);
// Each motion that occurs in the table, with the first row (in table order) that has it.
std::map<PropMotion, std::string> propMotionShowcase();
// The tech palette for the sniper reticle, else the prop's element, else the ability's own.
PaletteRef propPaletteFor(const AbilityProp& prop, const BattleAction& ability);

}  // namespace grivvet::fx::ability
