#pragma once
// ActionEngineData: what the battle engine derives from one ability record, kept on the record
// (BattleAction::engineData) so that only the first battle using it pays for the derivation.

#include "simulation/battle_action.h"
#include "simulation/battle_log.h"
#include "simulation/status_effect.h"

namespace grivvet {

struct ActionEngineData {
  // The ability as it acts at its level; null when that is the record itself (a pointer to it
  // would keep the record alive forever).
  ActionPtr scaled;
  TextList targetNames;  // the names of its target effects, as logged at 100 % chance
  SourceTags tags;       // its tags as its damage over time and zones carry them
  SharedText name;       // as its entries log it, shared by all of them
  // Combos only: the fused strike they fight with, their id and their effect id.
  ActionPtr strike;
  SharedText id;
  SharedText fxId;

  // The record's data, built on first use. Throws as BattleAction::scaledForLevel does.
  static const ActionEngineData& of(const BattleAction& record);
  // The record as it acts at its level.
  static const BattleAction& scaledRecord(const BattleAction& record) {
    const ActionEngineData& data = of(record);
    return data.scaled ? *data.scaled : record;
  }
};

}  // namespace grivvet
