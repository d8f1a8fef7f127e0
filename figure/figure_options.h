#pragma once
// What a figure shows, as velmo --figure takes it on its command line.

#include <cstdint>
#include <string>
#include <vector>

enum class FigureKind { Profile, Ts, Section, Map };
enum class FigureFormat { FromName, Png, Svg, Pdf };

// --range VAR=MIN:MAX: the axis of VAR runs from MIN to MAX (MIN < MAX).
struct VariableRange {
    std::string variable;
    double minimum, maximum;
};

struct FigureOptions {
    FigureKind kind = FigureKind::Profile;
    int width = 0, height = 0;       // 0: the kind's default size
    std::vector<std::string> show;   // profile: the variables drawn; empty: TEMP and PSAL
    bool others = false;             // every other profile in light grey behind
    std::vector<VariableRange> ranges;
    double isopycnal_step = 0;       // kg/m^3; 0: chosen from the σ0 range
    bool colour_by_pressure = false;
    // The pressure axis from 0 to this many dbar; 0: scaled to the data.
    int32_t pressure_max = 0;
    // section: the variable coloured (any per-level variable, or SIGMA0), and the profile
    // number across instead of the time.
    std::string section_variable = "TEMP";
    bool by_profile = false;
    // map: where GSHHG's binned files are (gmt-gshhg-low's folder; not on the command line).
    std::string coast_folder = "/usr/share/gmt-gshhg";
};

// velmo --figure KIND OUT [--profile N|all] [--format F] ... FILE
struct FigureRequest {
    std::string out;       // a file, or with every profile a folder
    int32_t profile = 1;   // 0: every profile
    FigureFormat format = FigureFormat::FromName;
    FigureOptions options;
    int jobs = 0;          // with every profile, the worker processes; 0: one a core
};

// The default sizes in pixels (and in points for SVG and PDF).
inline constexpr int PROFILE_FIGURE_WIDTH = 720, PROFILE_FIGURE_HEIGHT = 900;
inline constexpr int TS_FIGURE_WIDTH = 800, TS_FIGURE_HEIGHT = 800;
inline constexpr int SECTION_FIGURE_WIDTH = 1000, SECTION_FIGURE_HEIGHT = 600;
inline constexpr int MAP_FIGURE_WIDTH = 800, MAP_FIGURE_HEIGHT = 700;
inline constexpr int FIGURE_SIZE_MOST = 10000;  // each side
inline constexpr int FIGURE_SIZE_LEAST = 100;

// The --range of `variable`, or null.
const VariableRange* range_of(const FigureOptions& options, const std::string& variable);
// The pixel size a figure of `options` takes: --size, or the kind's default.
void figure_size(const FigureOptions& options, int& width, int& height);
