#pragma once
// The bounds of a sprite cell's texels that are not fully clear: draws visit only the pixels that
// can sample them (mote art is mostly clear).

class QImage;
class QRect;

namespace grivvet {

// The bounds of the `cell` texels of `atlas` (premultiplied) that are not fully clear (empty when
// none are), kept per image (its cache key changes with its pixels) and cell: effects draw the
// same few cells many times a frame.
QRect litBounds(const QImage& atlas, const QRect& cell);

}  // namespace grivvet
