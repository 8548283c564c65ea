#pragma once
// Step scripts of abilities: say the cast, hold a charge pose, dash, hit, leave ground, stun. A
// hand-written table covers the abilities with their own look; every other attack gets a script
// generated from its id, rarity and visual. Lists are shared constants where they can be (a common
// attack without a row plays its template list itself); upgrades always build a new list.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grivvet {
class BattleAction;
}

namespace grivvet::fx::ability {

enum class AbilityStepKind {
  castText,
  castPose,
  forwardDash,
  impact,
  igniteGround,
  statusFx,
  prop
};

struct AbilityStep {
  std::string id;  // also the sound-cue slot of the step
  std::string label;
  AbilityStepKind kind = AbilityStepKind::impact;
  std::optional<std::string> text;  // on an impact step: the words shown at contact
  std::optional<std::string> fx;    // effect key, read by the step's consumer

  AbilityStep withFx(std::optional<std::string> newFx) const;
};

using StepList = std::shared_ptr<const std::vector<AbilityStep>>;

struct AbilitySequence {
  StepList steps;
};

// The hand-written rows by ability id; null without a row.
const AbilitySequence* sequenceRowFor(std::string_view abilityId);
// Every id of the hand-written table.
std::vector<std::string> sequenceTableIds();

// The steps handlers play: the base steps, plus status follow-ups for attacks.
StepList effectiveSequenceSteps(const BattleAction& action);
StepList baseSequenceSteps(const BattleAction& action);
StepList withStatusSteps(const BattleAction& action, const StepList& steps);
std::vector<AbilityStep> statusFollowUpSteps(const BattleAction& action);
std::vector<AbilityStep> propSequenceSteps(std::string_view abilityId);
bool sequenceHasChargePose(std::string_view abilityId);
bool sequenceSuppressesCastText(std::string_view abilityId);
std::string leylineAnchorFallbackSfx(std::string_view cue);

// The id hashes that pick and upgrade generated scripts (16-bit, over UTF-16 units).
int sequenceHash31(std::string_view id);
int sequenceHash131(std::string_view id);
// The four generated templates and the template of cast-visual abilities.
const StepList& generatedTemplate(int index);
const StepList& castTemplate();

// The first step of a kind, or null.
const AbilityStep* firstStepOf(const std::vector<AbilityStep>& steps, AbilityStepKind kind);
const AbilityStep* lastStepOf(const std::vector<AbilityStep>& steps, AbilityStepKind kind);

}  // namespace grivvet::fx::ability
