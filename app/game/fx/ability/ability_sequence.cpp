/*
 * Builds the step script an ability plays. baseSequenceSteps looks for a hand-written row, then a
 * prop script, and otherwise generates one for attacks from a template picked by an id hash and
 * upgraded by rarity. effectiveSequenceSteps then adds ground and stun follow-ups for attacks. The
 * table and templates are function statics shared through pointers to const lists, so an upgrade
 * copies the steps before changing them.
 */
#include "fx/ability/ability_sequence.h"

#include <algorithm>
#include <map>

#include "fx/ability/ability_props.h"
#include "simulation/battle_action.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet::fx::ability {

namespace {

using K = AbilityStepKind;
using Opt = std::optional<std::string>;

// fx comes before text here, but AbilityStep stores text before fx. Both are optional strings, so
// a swapped pair would compile without complaint.
AbilityStep step(K kind, std::string id, std::string label, Opt fx = std::nullopt,
                 Opt text = std::nullopt) {
  return AbilityStep{std::move(id), std::move(label), kind, std::move(text), std::move(fx)};
}
AbilityStep cast(Opt text = std::nullopt) {
  return step(K::castText, "cast", "Cast", std::nullopt, std::move(text));
}
AbilityStep charge(Opt fx = std::nullopt) {
  return step(K::castPose, "charge", "Charge", fx);
}
AbilityStep dash(Opt fx) {
  return step(K::forwardDash, "dash", "Dash", fx);
}
AbilityStep hit(Opt fx = std::nullopt, Opt text = std::nullopt) {
  return step(K::impact, "hit", "Hit", fx, text);
}

// The vector becomes const once wrapped, which lets many abilities share one list.
StepList list(std::vector<AbilityStep> steps) {
  return std::make_shared<const std::vector<AbilityStep>>(std::move(steps));
}

// UTF-16 code units of a UTF-8 text (ids are ASCII; anything else is decoded, never guessed).
std::vector<std::uint16_t> utf16Units(std::string_view text) {
  std::vector<std::uint16_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Plain ASCII and stray continuation bytes keep this default: one byte, taken at its own
    // value.
    std::uint32_t cp = c;
    std::size_t len = 1;
    // The lead byte gives the length and the first bits. For the bytes C3 A9, len is 2 and cp
    // starts at 3; the loop below makes it (3 << 6) | 0x29 = 0xE9.
    if (c >= 0xF0) {
      len = 4;
      cp = c & 0x07u;
    } else if (c >= 0xE0) {
      len = 3;
      cp = c & 0x0Fu;
    } else if (c >= 0xC0) {
      len = 2;
      cp = c & 0x1Fu;
    }
    // A sequence cut off by the end of the text falls back to its lead byte alone, so the loop
    // below can't read past the end.
    if (i + len > text.size()) {
      len = 1;
      cp = c;
    }
    for (std::size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    if (cp >= 0x10000) {
      // Code points above 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
      // splits into 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(std::uint16_t(0xD800 + (cp >> 10)));
      out.push_back(std::uint16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(std::uint16_t(cp));
    }
    i += len;
  }
  return out;
}

const std::map<std::string, AbilitySequence, std::less<>>& sequenceTable() {
  // Built on the first call and unchanged afterwards, so the row pointers handed out by
  // sequenceRowFor stay valid.
  static const std::map<std::string, AbilitySequence, std::less<>> table = [] {
    std::map<std::string, AbilitySequence, std::less<>> t;
    const auto row = [&](const char* id, std::vector<AbilityStep> steps) {
      // Assignment by key means a repeated id would silently replace the earlier row.
      t[id] = AbilitySequence{list(std::move(steps))};
    };
    // The dash is spelled out with step because its id, which is also its sound-cue slot, is
    // "dive" and not "dash".
    row("bat_dive", {cast("LEECH-DIVE"), charge("shadow_charge"),
                     step(K::forwardDash, "dive", "Dive", "shadow_phase"), hit("shadow_slash")});
    // The row carries its own igniteGround step, so withStatusSteps won't add a second one for a
    // damage-over-time effect.
    row("bear_firepaw", {cast("FIREPAW"), charge("fire_pose"), hit("fire_hit"),
                         step(K::igniteGround, "ignite", "Ignite")});
    row("fire_punch", {cast(), charge("fire_floor"), dash("fire_trail"), hit("fire_hit")});
    row("fireball", {cast(), charge("fire_orb"), hit("fireball_blast")});
    row("cinder_volley",
        {cast("CINDER VOLLEY"), charge("fire_floor"), dash("fire_trail"), hit("fire_hit")});
    row("pyre_burst", {cast("PYRE BURST"), charge("fire_ring"), hit("fireball_blast")});
    row("salamander_bite", {cast(), charge("fire_orb"), hit("fireball_blast")});

    // The signature strikes: the charge conjures or grows what the strike throws.
    row("brick", {cast(), charge("talonslate_rise"), hit("talonslate_crash")});
    row("earth_shatter", {cast(), charge("earth_windup"), hit("earth_eruption")});
    row("lizard_lash", {cast(), charge("vine"), hit("vine_strike")});
    // Rows without a charge make sequenceHasChargePose false, which lowers the plain hold in
    // castHoldSeconds from 0.95 to 0.6 seconds.
    row("thorn_seed", {cast(), hit("seed_sprout")});
    row("chameleon_snap", {cast(), hit("nature_puff")});
    row("hyper_beam", {cast(), charge("prism_charge"), hit()});
    row("otter_crack", {cast(), hit("shell_crack")});

    // Poison: the fist glob rides the dash for the melee bites and stings.
    row("scorpion_sting",
        {cast(), charge("poison_floor"), dash("poison_trail"), hit("poison_hit")});
    row("venom_fang", {cast(), charge("poison_vortex"), dash("poison_trail"), hit("poison_hit")});
    row("toxic_snap",
        {cast(), charge("poison_flash"), dash("poison_floor_trail"), hit("poison_hit")});
    row("scorpion_lash",
        {cast(), charge("poison_floor"), dash("poison_floor_trail"), hit("poison_hit")});
    row("corrosive_bite", {cast(), charge("poison_floor"), hit("poison_hit")});
    row("venom_spit", {cast(), charge("poison_floor"), hit("glob_splash")});

    // Leech.
    row("scratch", {cast(), charge("leech_floor"), hit("leech_hit")});
    row("wolf_bite", {cast(), charge("leech_floor"), hit("leech_hit")});
    row("tusk_gore", {cast(), charge("leech_flash"), dash("leech_trail"), hit("leech_hit")});
    row("blood_frenzy", {cast(), charge("leech_flash"), dash("leech_trail"), hit("leech_hit")});
    row("night_fang", {cast(), charge("leech_floor"), dash("leech_trail"), hit("leech_hit")});

    // Aether.
    row("owl_talon", {cast(), charge("aether_charge"), dash("aether_trail"), hit("aether_claw")});
    row("moth_dust", {cast(), charge("aether_wave_charge"), hit("aether_wave_hit")});
    row("moth_siphon", {cast(), charge("aether_wave_charge"), hit("aether_wave_hit")});
    row("revolver", {cast(), charge("aether_wave_charge"), hit("aether_wave_hit")});
    row("drill_shot",
        {cast(), charge("aether_wave_charge"), dash("aether_rune_trail"), hit("aether_wave_hit")});

    // Tech.
    row("beetle_snap", {cast(), charge("tech_charge"), hit("tech_hit")});
    row("iron_slam", {cast(), charge("tech_charge"), dash("afterimages"), hit("tech_hit")});
    row("shotgun", {cast(), charge("tech_charge"), hit("tech_hit")});
    row("gatling", {cast(), charge("tech_charge"), hit("tech_hit")});

    // Shadow.
    row("moonshade", {cast(), charge("shadow_charge"), dash("shadow_phase"), hit("shadow_slash")});
    row("phantom_strike",
        {cast(), charge("shadow_charge"), dash("shadow_phase"), hit("shadow_slash")});
    row("kunai", {cast(), charge("shadow_charge"), hit("shadow_slash")});
    row("void_waker", {cast(), charge("shadow_charge"), hit("shadow_slash")});
    row("bat_screech", {cast(), charge("shadow_charge"), hit("shadow_screech")});

    // Sky.
    row("hawk_dive", {cast(), charge("sky_leap"), dash("sky_trail"), hit()});
    return t;
  }();
  return table;
}

}  // namespace

// Steps live in shared const lists, so a changed effect key goes into a copy and the original
// stays as it was.
AbilityStep AbilityStep::withFx(std::optional<std::string> newFx) const {
  AbilityStep copy = *this;
  copy.fx = std::move(newFx);
  return copy;
}

int sequenceHash31(std::string_view id) {
  int h = 0;
  // The mask keeps h within 16 bits, so the product can't overflow an int and the result isn't
  // negative. For "ab": 97 * 31 + 98 = 3105, whose low two bits pick template 1.
  for (std::uint16_t unit : utf16Units(id)) h = (h * 31 + unit) & 0xFFFF;
  return h;
}

int sequenceHash131(std::string_view id) {
  // The different seed and factor give bits that vary apart from the template choice. For "d": 7 *
  // 131 + 100 = 1017, which has both bit 8 and bit 16 set.
  int h = 7;
  for (std::uint16_t unit : utf16Units(id)) h = (h * 131 + unit) & 0xFFFF;
  return h;
}

// Each template starts with the cast and ends with the hit. The upgrades in baseSequenceSteps
// insert by position and rely on that, and they also treat index 0 as the one with neither pose
// nor dash, so the order matters.
const StepList& generatedTemplate(int index) {
  static const StepList templates[4] = {
      list({cast(), hit()}),
      list({cast(), charge(), hit()}),
      list({cast(), dash("afterimages"), hit()}),
      list({cast(), charge(), hit("big_splash")}),
  };
  // The mask wraps larger indices instead of reading past the array: 5 gives template 1.
  return templates[index & 3];
}

const StepList& castTemplate() {
  static const StepList steps = list({cast(), dash("aether_trail"), hit()});
  return steps;
}

const AbilitySequence* sequenceRowFor(std::string_view abilityId) {
  // The table's transparent comparator lets find take the string_view without building a string.
  const auto& table = sequenceTable();
  const auto it = table.find(abilityId);
  return it != table.end() ? &it->second : nullptr;
}

std::vector<std::string> sequenceTableIds() {
  std::vector<std::string> ids;
  // Ids come out sorted, not in the order the rows are written.
  for (const auto& [id, row] : sequenceTable()) ids.push_back(id);
  return ids;
}

// The result points into the caller's vector, so it must not outlive that vector or a change that
// moves its elements.
const AbilityStep* firstStepOf(const std::vector<AbilityStep>& steps, AbilityStepKind kind) {
  const auto it = std::find_if(steps.begin(), steps.end(),
                               [&](const AbilityStep& s) { return s.kind == kind; });
  return it != steps.end() ? &*it : nullptr;
}

const AbilityStep* lastStepOf(const std::vector<AbilityStep>& steps, AbilityStepKind kind) {
  // Searching from the back finds the last match; dereferencing the reverse iterator yields the
  // element itself, so its address can be returned.
  const auto it = std::find_if(steps.rbegin(), steps.rend(),
                               [&](const AbilityStep& s) { return s.kind == kind; });
  return it != steps.rend() ? &*it : nullptr;
}

StepList baseSequenceSteps(const BattleAction& action) {
  if (const AbilitySequence* row = sequenceRowFor(action.id)) return row->steps;
  // An empty result means the id has no prop row, since a prop script holds at least its cast
  // step.
  if (auto prop = propSequenceSteps(action.id); !prop.empty()) return list(std::move(prop));
  // Other types without a row or prop get an empty list, not a null pointer, so callers can
  // dereference it.
  if (action.type != ActionType::attack) return list({});

  const int h31 = sequenceHash31(action.id);
  const bool castVisual = action.visual == ActionVisual::cast;
  // -1 marks the cast template, so the template 0 special cases below don't apply to it.
  const int templateIndex = castVisual ? -1 : (h31 & 3);
  const StepList& chosen = castVisual ? castTemplate() : generatedTemplate(templateIndex);
  // Returns the shared template itself; the copy below is made just for scripts that get upgraded.
  if (action.rarity == ItemRarity::common) return chosen;

  std::vector<AbilityStep> steps = *chosen;
  const bool rare = action.rarity == ItemRarity::rare;
  // Rare has no tier effect, so its poses stay plain here and may get "blink" further down.
  const Opt tierFx = action.rarity == ItemRarity::legendary ? Opt("legendary")
                     : action.rarity == ItemRarity::epic    ? Opt("epic")
                                                            : std::nullopt;
  const auto findFirst = [&](K kind) {
    return std::find_if(steps.begin(), steps.end(),
                        [&](const AbilityStep& s) { return s.kind == kind; });
  };

  auto pose = findFirst(K::castPose);
  if (pose == steps.end()) {
    // The pose goes right after the cast. A rare script from template 0 stays without one and is
    // varied by its second hash instead. The insert may invalidate iterators, so later steps
    // search again.
    if (!(rare && templateIndex == 0)) steps.insert(steps.begin() + 1, charge(tierFx));
  } else if (tierFx) {
    *pose = pose->withFx(tierFx);
  }

  if (!rare) {
    // Only templates 0 and 1 and 3 lack a dash, and the hash bit that separates 0 from the others
    // picks the trail. An epic on template 1 becomes cast, charge "epic", dash "aether_trail", hit
    // "big_splash".
    if (findFirst(K::forwardDash) == steps.end())
      steps.insert(steps.end() - 1, dash((h31 & 1) ? "aether_trail" : "afterimages"));
    auto impact = findFirst(K::impact);
    if (impact != steps.end()) *impact = impact->withFx("big_splash");
    return list(std::move(steps));
  }

  const int h131 = sequenceHash131(action.id);
  if (templateIndex == 0) {
    auto impact = findFirst(K::impact);
    // A rare attack with id "d" hashes to 100, so template 0, and to 1017 in the second hash. Bit
    // 16 gives "element_splash" and bit 8 adds a dash, making cast, dash, hit.
    if (impact != steps.end())
      *impact = impact->withFx((h131 & 16) ? "element_splash" : "big_splash");
    if (h131 & 8) steps.insert(steps.end() - 1, dash("afterimages"));
  } else if (h131 & 8) {
    // Rare scripts off template 0 have a pose by now, from their template or the insert above.
    auto first = findFirst(K::castPose);
    if (first != steps.end() && !first->fx) *first = first->withFx("blink");
  }
  return list(std::move(steps));
}

std::vector<AbilityStep> statusFollowUpSteps(const BattleAction& action) {
  bool dot = false, stun = false;
  for (const auto& effect : action.targetEffects) {
    if (!effect) continue;
    // Flags collapse repeats: two damage-over-time effects still give one ground step.
    dot = dot || effect->is<DoTEffect>();
    stun = stun || effect->is<StunEffect>();
  }
  std::vector<AbilityStep> out;
  if (dot) {
    // Both branches make an igniteGround step; the id, and with it the sound slot, tells poison
    // from fire. Poison wins when an ability is tagged both poison and leech.
    if (action.hasTag(AbilityTag::poison))
      out.push_back(step(K::igniteGround, "poison", "Poison", "spore_cloud"));
    else
      out.push_back(step(K::igniteGround, "ignite", "Ignite",
                         action.hasTag(AbilityTag::leech) ? Opt("leech_bed") : std::nullopt));
  }
  if (stun) out.push_back(step(K::statusFx, "stun", "Stun", "stun"));
  return out;
}

StepList withStatusSteps(const BattleAction& action, const StepList& steps) {
  std::vector<AbilityStep> added;
  for (auto& follow : statusFollowUpSteps(action)) {
    // Presence is judged by kind alone, so a row's own ground step blocks the follow-up even if
    // its id or fx differs. steps must not be null.
    const bool present = std::any_of(steps->begin(), steps->end(),
                                     [&](const AbilityStep& s) { return s.kind == follow.kind; });
    if (!present) added.push_back(std::move(follow));
  }
  // With nothing to add, the caller gets the same shared list back, uncopied.
  if (added.empty()) return steps;
  std::vector<AbilityStep> out = *steps;
  out.insert(out.end(), added.begin(), added.end());
  return list(std::move(out));
}

StepList effectiveSequenceSteps(const BattleAction& action) {
  StepList base = baseSequenceSteps(action);
  if (action.type != ActionType::attack) return base;
  // Prop scripts already contain their follow-ups; the kind check in withStatusSteps keeps them
  // from doubling.
  return withStatusSteps(action, base);
}

std::vector<AbilityStep> propSequenceSteps(std::string_view abilityId) {
  const AbilityProp* prop = abilityPropFor(abilityId);
  if (!prop) return {};
  std::vector<AbilityStep> steps{cast()};
  // The contact becomes an ordinary impact step, so searches by kind find it. Other beats become
  // prop steps whose cue serves as both id and fx.
  for (const std::string& cue : propCues(*prop)) {
    if (cue == "hit")
      steps.push_back(step(K::impact, "hit", propCueLabel(cue)));
    else
      steps.push_back(step(K::prop, cue, propCueLabel(cue), cue));
  }
  // An id with a prop row but no catalogue ability still gets its beats, just without follow-ups.
  if (const ActionPtr action = BattleAction::getById(abilityId)) {
    for (auto& follow : statusFollowUpSteps(*action)) steps.push_back(std::move(follow));
  }
  return steps;
}

// Looks at hand-written rows alone: a generated script answers false even if it holds a charge
// pose.
bool sequenceHasChargePose(std::string_view abilityId) {
  const AbilitySequence* row = sequenceRowFor(abilityId);
  return row && firstStepOf(*row->steps, K::castPose);
}

bool sequenceSuppressesCastText(std::string_view abilityId) {
  const AbilitySequence* row = sequenceRowFor(abilityId);
  // Without a row the cast text counts as kept, so castIsImmediate doesn't skip the cast.
  return row && !firstStepOf(*row->steps, K::castText);
}

std::string leylineAnchorFallbackSfx(std::string_view cue) {
  if (cue == "flash" || cue == "pulse") return "energy_gain.mp3";
  if (cue == "land") return "combat_block.mp3";
  if (cue == "erupt" || cue == "zone") return "cast_zone.mp3";
  if (cue == "sustain") return "drone_loop.mp3";
  if (cue == "tick") return "hit_light.mp3";
  // Any cue not listed above also ends here, so the result is never empty.
  return "cast_buff.mp3";
}

}  // namespace grivvet::fx::ability
