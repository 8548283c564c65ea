#pragma once
// Soft bumps added into a row of a float field (a density or liquid grid): each cell takes the
// square of how far inside the bump its centre lies, one minus its squared distance scaled to the
// bump's radius, nothing outside. The wide path does the same IEEE operations four cells at a
// time (no fused multiply-add), so both paths give the same floats.

#include <cstdint>

namespace grivvet {

// Adds max(0, 1 - (dxx[c] + dy2) / r2)² to the cells lo..hi of `row`: a round bump of squared
// radius r2, dxx the squared column offsets from its centre (a bump's rows share them) and dy2 the
// row's.
void addRoundBumpRow(float* row, const double* dxx, int lo, int hi, double dy2, double r2);

// An ellipse bump turned by an angle (its cosine and sine), centred at column position x, of
// half axes rx (along the turn) and ry (across); a negative one subtracts.
struct TurnedBump {
  double x = 0, cos = 1, sin = 0, rx = 1, ry = 1;
  bool negative = false;
};

// Adds ±q² for each cell c0..c1 of `row` whose q = 1 - along² / rx² - across² / ry² is positive,
// the cell's centre at originX + (c + 0.5) * cell across and `dy` below the bump's centre.
void addTurnedBumpRow(float* row, int c0, int c1, double cell, double originX, double dy,
                      const TurnedBump& b);

}  // namespace grivvet
