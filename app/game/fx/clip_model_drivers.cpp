/*
 * Keeps one list of clip model drivers for the whole process and picks a driver by asking them in
 * the order of registration, so the earliest one that claims a clip wins.
 */
#include "fx/clip_model_drivers.h"

#include <algorithm>
#include <vector>

#include "fx/timeline/fx_timeline.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {

namespace {
std::vector<ClipModelDriver*>& drivers() {
  static std::vector<ClipModelDriver*> list;
  return list;
}
}  // namespace

double ClipModelContext::localTime() const {
  // Zero while player or clip is unset.
  return player && clip ? player->time() - clip->start : 0;
}

void registerClipModelDriver(ClipModelDriver& driver) {
  auto& list = drivers();
  if (std::find(list.begin(), list.end(), &driver) == list.end()) list.push_back(&driver);
}

ClipModelDriver* clipModelDriverFor(const FxClip& clip) {
  for (ClipModelDriver* d : drivers())
    if (d->claims(clip)) return d;
  return nullptr;
}

}  // namespace grivvet::fx
