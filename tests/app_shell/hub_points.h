#pragma once
// Where the flow tests tap on the 1280x720 hub screens.

#include <QPointF>

namespace grivvet::app {

inline const QPointF kFirstCardSelect(320, 498);
inline const QPointF kClaim(640, 577);
inline const QPointF kPatchNotesGotIt(640, 559);

}  // namespace grivvet::app
