#pragma once
// ReplayService: a stored battle rebuilt on the client by running the battle simulation again on
// the record's two fighter snapshots and its seed; records of a newer simulation version are
// refused. BattleService: a new battle's outcome when only the outcome is wanted.

#include "models/battle_outcome.h"
#include "simulation/battle_result.h"
#include "simulation/fighter.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace grivvet::protocol {
struct MatchRecord;
}

namespace grivvet::app {

class ApiService;
struct AppConfig;

struct ReplayData {
  Fighter player;
  Fighter opponent;
  std::int64_t seed = 0;
  BattleResult result;
  BattleOutcome outcome;
};

class ReplayService {
 public:
  static std::optional<ReplayData> fromMatchRecord(const protocol::MatchRecord& record);
  static QCoro::Task<std::optional<ReplayData>> fetchAndReconstruct(std::shared_ptr<ApiService> api,
                                                                    std::int64_t battleRecordId,
                                                                    std::string fighterUuid);
  static bool requiresUpdate(const protocol::MatchRecord& record);
  static QString buildShareUrl(const AppConfig& config, std::int64_t battleRecordId,
                               std::int64_t seed);
};

class BattleService {
 public:
  // The outcome of a fresh battle against no chosen opponent; none when the start timed out.
  static QCoro::Task<std::optional<BattleOutcome>> computeBattle(const Fighter& fighter,
                                                                 std::shared_ptr<ApiService> api);
};

}  // namespace grivvet::app
