#include "fx/character/cutin_sequence.h"

namespace grivvet::game {

bool cutInPlaysFor(const Fighter&, const BattleLog&) {
  return false;
}

}  // namespace grivvet::game

#include "fx/character/cutin_sequence.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

#include "fx/ability/ability_palette.h"
#include "fx/character/cutin_preloader.h"
#include "simulation/fighter_archetype.h"

namespace grivvet::fx {

std::shared_ptr<const CombinedBattleAction> comboForLog(const Fighter& fighter,
                                                        const BattleLog& log) {
  if (!log.comboId) return nullptr;
  for (const auto& slot : fighter.slots) {
    if (!slot.action) continue;
    if (const auto* combo = slot.action->asCombined(); combo && combo->id == *log.comboId)
      return std::static_pointer_cast<const CombinedBattleAction>(slot.action);
  }
  return nullptr;
}

std::shared_ptr<const CombinedBattleAction> cutInRigCombination(Species species) {
  ActionPtr first;
  if (const auto* archetype = GrivvetConfig::getArchetypeBySpecies(species))
    for (const auto& a : archetype->abilities)
      if (a && a->type == ActionType::attack) {
        first = a;
        break;
      }
  if (!first) first = BattleAction::getById("badger_palm");
  std::vector<ActionPtr> parts{first};
  for (const char* id : {"bear_firepaw", "lizard_lash", "wolf_bite"}) {
    if (parts.size() == 3) break;
    if (first && first->id == id) continue;
    parts.push_back(BattleAction::getById(id));
  }
  return std::make_shared<const CombinedBattleAction>(std::move(parts));
}

std::optional<std::string> cutInTimelineIdFor(const QString& species) {
  if (auto id = game::CutInPreloader::timelineIdFor(species)) return id;
  return game::CutInPreloader::timelineIdFor(QStringLiteral("badger"));
}

std::string cutInElementFor(const CombinedBattleAction& combination, const QString& species) {
  static const std::map<QString, std::string> bySpecies = {
      {"badger", "wildfire"}, {"bat", "shadow"},       {"bear", "fire"},       {"beetle", "tech"},
      {"boar", "electric"},   {"chameleon", "nature"}, {"crane", "wind"},      {"fox", "fire"},
      {"frog", "poison"},     {"hawk", "physical"},    {"lizard", "nature"},   {"moth", "aether"},
      {"otter", "nature"},    {"owl", "aether"},       {"pangolin", "tech"},   {"raccoon", "tech"},
      {"ram", "fire"},        {"salamander", "fire"},  {"scorpion", "poison"}, {"wolf", "bleed"}};
  const auto& parts = combination.components;
  const std::string element =
      parts.empty() || !parts.front() ? "physical" : ability::elementFor(*parts.front());
  if (element != "physical" && element != "wind") return element;
  const auto it = bySpecies.find(species);
  return it == bySpecies.end() ? element : it->second;
}

double cutInBeat(int index) {
  if (index <= 0) return 0.05;
  if (index == 1) return 0.8;
  if (index == 2) return 0.75;
  return 0.6;
}

double beamSettleSeconds(double duration, double elapsed) {
  // The upper bound is held at 0.15 s: std::clamp with lo > hi is undefined.
  return std::clamp(duration - elapsed + 0.15, 0.15, std::max(0.15, duration));
}

QString componentTrackPrefix(const std::string& trackName) {
  static const QString separator = QString::fromUtf8(" \xC2\xB7 ");  // space, middle dot, space
  static const QRegularExpression upper(QStringLiteral("^[A-Z][A-Z ]*$"));
  const QString name = QString::fromStdString(trackName);
  const qsizetype at = name.indexOf(separator);
  if (at <= 0) return {};
  const QString prefix = name.left(at);
  return upper.match(prefix).hasMatch() ? prefix : QString();
}

std::map<QString, const FxTrack*> componentTracks(const FxTimeline& beamStrike) {
  std::map<QString, const FxTrack*> out;
  for (const FxTrack& track : beamStrike.tracks)
    if (const QString prefix = componentTrackPrefix(track.name); !prefix.isEmpty())
      out[prefix] = &track;
  return out;
}

double componentTrackHit(const FxTrack& track) {
  double earliest = std::numeric_limits<double>::infinity();
  for (const FxClip& clip : track.clips) {
    if (clip.kind == FxClipKind::shake) return clip.start;
    earliest = std::min(earliest, clip.start);
  }
  return earliest;
}

FxTimeline componentTrackAtBeat(const FxTrack& track, double beat) {
  const double hit = componentTrackHit(track);
  std::vector<FxClip> clips;
  double duration = 0;
  for (const FxClip& clip : track.clips) {
    FxClipChanges change;
    change.start = std::max(0.0, beat - hit + clip.start);
    clips.push_back(clip.copyWith(change));
    duration = std::max(duration, clips.back().end());
  }
  return FxTimeline{
      "combo_beam_strike_timeline/" + track.name, duration, {track.copyWith(std::move(clips))}};
}

QCoro::Task<bool> playCutInSequence(PositionComponent*, const CombinedBattleAction&,
                                    PositionComponent*, Component&, bool, std::function<void()>,
                                    QString, long long, int) {
  // No species has a cut-in timeline yet.
  co_return false;
}

}  // namespace grivvet::fx
