#pragma once
// A scene whose frames may cover the whole view opaquely says so here, frame by frame; its host
// then leaves out the clear it would make before each frame (FrameClient::coveredArea), or all
// of it but the uncovered edges. A hook
// beside Game rather than a member of it: one game type has it, every component includes Game.

#include <QRect>

#include <functional>

namespace grivvet {

class Game;

// `covers` answers, just before each paint of `game`, whether that paint writes every pixel of
// the view opaquely whatever lay there. Kept until replaced, cleared with an empty function, or
// the game is destroyed.
void setCoversView(Game& game, std::function<bool()> covers);

// The same as a rectangle: `covered` answers, just before each paint, the device pixels of the
// view that paint writes opaquely whatever lay there (empty: none), and the host clears only the
// rest. Replaces a hook set by setCoversView().
void setCoveredView(Game& game, std::function<QRect()> covered);

}  // namespace grivvet
