// The outline stamp of legendary rows: eight shifted copies of a silhouette in one pass.

#include <QPainter>

#include "canvas/silhouette_stamp.h"
#include "components/fighter_text_local.h"
#include "components/fighter_text_stack.h"

namespace grivvet::game {

namespace {

// Tests turn it off to hold the one-pass stamp to the copies drawn one by one.
bool stampsAllowed = true;

}  // namespace

void FighterTextRowComponent::setOutlineStampsAllowed(bool allowed) {
  stampsAllowed = allowed;
}

bool stampSilhouette(QPainter& painter, const QImage& silhouette, QSize used, QPoint at,
                     std::span<const QPoint> shifts, QRgb colour) {
  return stampsAllowed && stampShiftedSilhouette(painter, silhouette, used, at, shifts, colour);
}

}  // namespace grivvet::game
