#pragma once
// The stage the timeline tests play on: two fake fighters facing each other on a fake host, both
// mounted, and a player of a timeline (or of its JSON text) on either; a timeline of clips given
// as JSON, and a player's runtime of a clip kind.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "fx/timeline/timeline_player.h"
#include "fx_test_support.h"

namespace fxtest {

struct TimelineStage {
  FakeHostGame game;
  FakeFighter* left;
  FakeFighter* right;

  // Without `screen` the host keeps its own size.
  explicit TimelineStage(std::optional<QSizeF> screen = std::nullopt,
                         QSizeF fighter = QSizeF(200, 200), QPointF rightFeet = QPointF(700, 500)) {
    if (screen) game.resize(*screen);
    left = game.addNew<FakeFighter>(QPointF(300, 500), fighter);
    right = game.addNew<FakeFighter>(rightFeet, fighter, true);
    game.left = left;
    game.right = right;
    game.tick(0);
    game.tick(0);
  }
  TimelinePlayer* play(PositionComponent* host, std::shared_ptr<const FxTimeline> t,
                       TimelinePlayerOptions o = {}) {
    auto* p = host->add(std::make_unique<TimelinePlayer>(host, std::move(t), std::move(o)));
    game.tick(0);  // load and mount
    return p;
  }
  TimelinePlayer* play(PositionComponent* host, const char* text, TimelinePlayerOptions o = {}) {
    return play(host, std::make_shared<const FxTimeline>(FxTimeline::fromJson(Json::parse(text))),
                std::move(o));
  }
};

// A three-second timeline of one track holding `clips` (JSON objects, comma-separated).
inline std::shared_ptr<const FxTimeline> timelineOfClips(const std::string& clips) {
  const std::string text =
      R"({"id": "t", "duration": 3, "tracks": [{"name": "a", "clips": [)" + clips + "]}]}";
  return std::make_shared<const FxTimeline>(FxTimeline::fromJson(Json::parse(text)));
}

// The player's runtime of the first clip of `kind`.
inline const ClipRuntime& runtimeOf(const TimelinePlayer* p, FxClipKind kind) {
  for (const auto& rt : p->runtimes())
    if (rt.clip.kind == kind) return rt;
  throw std::runtime_error("no runtime");
}

}  // namespace fxtest
