/*
 * Rebuilds a finished battle from a stored match record: the version check comes first, then both
 * fighter snapshots are parsed and the simulator runs on them with the recorded seed. The fetching
 * coroutine puts the server call in front of that path, and both give an empty optional, after a
 * log line, when something fails. Share links carry the record id and the seed encoded together.
 * The battle helper at the end does not replay anything: it starts a new battle through the API.
 */
#include "core/services/replay_service.h"
#include "core/utils/qt_text.h"

#include "utils/json_text.h"

#include "core/config/app_config.h"
#include "core/services/api_service.h"
#include "core/utils/await_alone.h"
#include "core/utils/logging.h"
#include "logic/sim_version.h"
#include "protocol/match_record.h"
#include "simulation/battle_simulator.h"
#include "utils/replay_share_code.h"

#include <nlohmann/json.hpp>

namespace grivvet::app {

namespace {
const QString kReplayServiceLog = QStringLiteral("ReplayService");
}  // namespace

bool ReplayService::requiresUpdate(const protocol::MatchRecord& record) {
  // A record without a version is passed on as nullopt, so SimVersion also decides whether such
  // records can be replayed.
  if (!record.simVersion) return !SimVersion::canReplay(std::nullopt);
  return !SimVersion::canReplay(std::string_view(*record.simVersion));
}

std::optional<ReplayData> ReplayService::fromMatchRecord(const protocol::MatchRecord& record) {
  if (requiresUpdate(record)) {
    Debug::log("ReplayService: record simVersion=" + q(record.simVersion.value_or("null")) +
                   " is newer than supported " + q(std::string(SimVersion::current)) +
                   QString::fromUtf8(" \u2014 refusing to replay"),
               kReplayServiceLog);
    return std::nullopt;
  }
  try {
    Fighter player = Fighter::fromJson(grivvet::parseJson(record.playerSnapshot));
    Fighter opponent = Fighter::fromJson(grivvet::parseJson(record.opponentSnapshot));
    // Winner and turns are computed again here, not read from the record, so the snapshots must go
    // in with the player first and the opponent second, together with the record's own seed.
    BattleResult result = BattleSimulator(player, opponent, record.seed).simulate();
    BattleOutcome outcome;
    outcome.seed = record.seed;
    outcome.result = result;
    // A replay pays nothing: with zero XP, gold and score change, applying this outcome would add
    // none of them.
    outcome.xpReward = 0;
    outcome.goldReward = 0;
    outcome.isVictory = result.winnerId == player.id;
    outcome.playerId = player.id;
    outcome.enemyId = opponent.id;
    outcome.scoreDelta = 0;
    outcome.league = record.league.value_or("Rookie");
    outcome.isTimeout = false;
    Debug::log("ReplayService: Reconstructed battle (" + q(player.name) + " vs " +
                   q(opponent.name) + ", seed=" + QString::number(record.seed) + ", " +
                   QString::number(result.logs.size()) + " turns, winner=" + q(result.winnerId) +
                   ")",
               kReplayServiceLog);
    // The outcome already has its own copy of the result, so the locals can be moved from here.
    // The log line above reads them and has to stay before this.
    return ReplayData{std::move(player), std::move(opponent), record.seed, std::move(result),
                      std::move(outcome)};
  } catch (const std::exception& e) {
    Debug::error("ReplayService: Failed to reconstruct battle: " + QString::fromUtf8(e.what()),
                 describeError(e));
  }
  return std::nullopt;
}

QCoro::Task<std::optional<ReplayData>> ReplayService::fetchAndReconstruct(
    std::shared_ptr<ApiService> api, std::int64_t battleRecordId, std::string fighterUuid) {
  try {
    GRIVVET_AWAIT(const auto record =,
                  api->getDetailedMatchRecord(battleRecordId, std::move(fighterUuid)));
    if (!record) {
      Debug::log(
          "ReplayService: No record found for battleRecordId=" + QString::number(battleRecordId),
          kReplayServiceLog);
      co_return std::nullopt;
    }
    // The record lives in this coroutine's frame, and the rebuild runs without suspending, so
    // passing a reference is enough.
    co_return fromMatchRecord(*record);
  } catch (const std::exception& e) {
    Debug::error("ReplayService: Failed to fetch match record: " + QString::fromUtf8(e.what()),
                 describeError(e));
  }
  co_return std::nullopt;
}

QString ReplayService::buildShareUrl(const AppConfig& config, std::int64_t battleRecordId,
                                     std::int64_t seed) {
  return config.buildReplayUrl(q(ReplayShareCode::encode(battleRecordId, seed)));
}

QCoro::Task<std::optional<BattleOutcome>> BattleService::computeBattle(
    const Fighter& fighter, std::shared_ptr<ApiService> api) {
  GRIVVET_AWAIT(const auto start =, api->startBattle(fighter, std::nullopt, std::nullopt));
  if (!start) co_return std::nullopt;
  co_return *start->outcome;
}

}  // namespace grivvet::app
