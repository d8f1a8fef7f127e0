#pragma once
// What the viewer shows beyond the raw values, chosen on its command line. The defaults
// show the file's raw values on the 0 to 1000 dbar scale.

#include <array>
#include <cstdint>
#include <string>

#include "core/qc_flags.h"

inline constexpr int32_t DEFAULT_PRESSURE_MAX = 1000;
inline constexpr int32_t MOST_PRESSURE_MAX = 20000;  // a full-depth ocean with room to spare

struct ViewOptions {
    bool adjusted = false;  // DATA_MODE A or D takes the *_ADJUSTED values
    // With --qc, the flags kept: every value whose flag is not one of them becomes
    // MISSING_VALUE. 0 without --qc.
    QcFlagSet qc_kept = 0;
    // The bottom of the pressure axis in dbar; with pressure_auto, the smallest multiple of
    // 1000 that holds the file's deepest pressure flagged good, set here at the first
    // selection, which then clears pressure_auto.
    int32_t pressure_max = DEFAULT_PRESSURE_MAX;
    bool pressure_auto = false;
    // The per-level variables shown in the places of temperature and salinity (--show):
    // in the level pane, both plots and the saved levels.
    std::array<std::string, 2> shown = {"TEMP", "PSAL"};
};

// Whether the options show the table's TEMP and PSAL in their own places.
inline bool shows_table_variables(const ViewOptions& options) {
    return options.shown[0] == "TEMP" && options.shown[1] == "PSAL";
}
