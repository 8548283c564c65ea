#pragma once
// How catalogue records hold status effects: shared, read-only templates. A battle never applies
// a template itself; it clones it (StatusEffect::clone) and owns the clone on a fighter
// (Fighter::effects, an EffectList).

#include <memory>
#include <vector>

namespace grivvet {

class StatusEffect;

using EffectTemplate = std::shared_ptr<const StatusEffect>;
using EffectTemplates = std::vector<EffectTemplate>;

}  // namespace grivvet
