#pragma once
// The stage the timeline tests play on: two fake fighters facing each other on a fake host, both
// mounted, and a player of a timeline (or of its JSON text) on either.

#include <memory>
#include <optional>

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

}  // namespace fxtest
