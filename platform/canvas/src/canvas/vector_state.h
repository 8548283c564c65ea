#pragma once
// Qt's AVX2 fill (QImage::fill) and its string hashing (seen in Qt 6.4) return with the upper
// halves of the vector registers still in use. Until something clears them, every SSE
// instruction of ours (the code is built for plain x86-64) pays a state-transition penalty:
// scalar maths after a Qt fill ran about ten times slower. Call this where our own code follows
// Qt calls; it is a single instruction, and nothing on CPUs without AVX.

namespace grivvet {

void clearWideVectorState();

}  // namespace grivvet
