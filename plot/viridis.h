#pragma once
// Viridis, the perceptually uniform colour map of the section, from its published table.

#include "base/colour.h"

inline constexpr int VIRIDIS_SIZE = 256;
extern const double VIRIDIS[VIRIDIS_SIZE][3];

// The colour at `t` from 0 (low) to 1 (high), clamped: the nearest entry, 8 bits each.
Colour viridis(double t);
