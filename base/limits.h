#pragma once
// The largest file the viewer loads.

#include <cstdint>

inline constexpr uint32_t MAX_PROFILES = 9999;
inline constexpr uint32_t MAX_LEVELS = 1999;
