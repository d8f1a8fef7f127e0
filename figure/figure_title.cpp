/*
 * Builds a figure's texts as UTF-8, converting the stored CP932 words as they are used. The title
 * is gathered field by field: each helper returns an empty string for a value it cannot show, and
 * the joining step drops empties, so missing metadata leaves no gap. Axis labels pair a name with
 * units looked up in the variable tables.
 */
#include "figure/figure_title.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "argo/calendar.h"
#include "argo/level_reader.h"
#include "argo/quality_reader.h"
#include "text/encoding.h"
#include "text/texts.h"
#include "variables/variables.h"

namespace {

// JULD as "2019-03-04 05:06 UTC", to the minute; empty for a fill or a year beyond 0..9999.
std::string date_time_text(double juld) {
    // The bound also keeps the product with 1440 well inside long long for llround.
    if (!std::isfinite(juld) || std::fabs(juld) > 4e6) return {};
    // Rounding comes before the split into day and time, so 23:59:40 carries into the next day's
    // 00:00 and never prints as 24:00.
    const long long minutes = std::llround(juld * 1440.0);
    long long days = minutes / 1440, of_day = minutes % 1440;
    // Division truncates toward zero, so a time before the epoch needs a borrow: -0.25 gives -360
    // minutes, day 0 and -360, which becomes day -1 at 18:00.
    if (of_day < 0) of_day += 1440, --days;
    const CalendarDate date = date_from_juld(static_cast<double>(days));
    if (date.year < 0 || date.year > 9999 || date.month == 0) return {};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02lld:%02lld UTC", static_cast<int>(date.year),
                  static_cast<int>(date.month), static_cast<int>(date.day), of_day / 60, of_day % 60);
    return text;
}

std::string position_text(float latitude, float longitude) {
    // Longitudes may run to 360 either way and are not wrapped: 200 prints as 200.000°E.
    if (!is_data(latitude) || !is_data(longitude) || std::fabs(latitude) > 90 || std::fabs(longitude) > 360)
        return {};
    char text[48];
    std::snprintf(text, sizeof text, "%.3f°%c  %.3f°%c", std::fabs(latitude), latitude < 0 ? 'S' : 'N',
                  std::fabs(longitude), longitude < 0 ? 'W' : 'E');
    return text;
}

std::string mode_text(const std::string& mode) {
    if (mode == "R") return cp932_to_utf8(FIGURE_MODE_REAL_TIME);
    if (mode == "A") return cp932_to_utf8(FIGURE_MODE_ADJUSTED);
    if (mode == "D") return cp932_to_utf8(FIGURE_MODE_DELAYED);
    return mode;  // one letter per variable of an S-file
}

void append_field(std::string& line, const std::string& field) {
    if (field.empty()) return;
    if (!line.empty()) line += "  ";
    line += field;
}

// Null when neither table has the name; the label then goes without brackets.
const char* units_of(const std::string& variable) {
    for (const VariableDescription& row : LEVEL_VARIABLES)
        if (variable == row.name) return row.units;
    for (const VariableDescription& row : NAMED_LEVEL_VARIABLES)
        if (variable == row.name) return row.units;
    return nullptr;
}

}  // namespace

bool is_data(double value) {
    // MISSING_VALUE is finite, so it needs its own test; the magnitude limit drops other huge
    // fills.
    return std::isfinite(value) && value != MISSING_VALUE && std::fabs(value) < 1e30;
}

std::string units_shown(const char* units) {
    // strcmp needs a non-null pointer, so callers test for null first.
    if (std::strcmp(units, "decibar") == 0) return "dbar";
    // One glyph: the face's degree sign is full width.
    if (std::strcmp(units, "degree_Celsius") == 0) return "℃";
    return units;
}

std::string variable_label(const std::string& variable) {
    std::string label;
    const char* units = units_of(variable);
    // THETA borrows TEMP's units, and SIGMA0 returns early so that no second unit is appended.
    if (variable == "PRES") label = cp932_to_utf8(FIGURE_PRESSURE_LABEL);
    else if (variable == "TEMP") label = cp932_to_utf8(FIGURE_TEMPERATURE_LABEL);
    else if (variable == "PSAL") label = cp932_to_utf8(FIGURE_SALINITY_LABEL);
    else if (variable == "THETA") label = cp932_to_utf8(FIGURE_THETA_LABEL), units = units_of("TEMP");
    else if (variable == "SIGMA0") return cp932_to_utf8(FIGURE_SIGMA0_LABEL);  // its unit within
    else label = variable;
    if (units != nullptr) label += " (" + units_shown(units) + ")";
    return label;
}

std::string figure_title(const FigureData& data, uint32_t p) {
    std::string first, second;
    // A null array means the field is absent; p itself is not checked against these arrays, so it
    // must be a valid profile index.
    if (data.platform != nullptr && data.platform[p] > 0) append_field(first, "WMO " + std::to_string(data.platform[p]));
    if (data.cycle != nullptr && data.cycle[p] != MISSING_CYCLE)
        append_field(first, cp932_to_utf8(FIGURE_CYCLE_LABEL) + " " + std::to_string(data.cycle[p]));
    if (data.direction != nullptr && data.direction[p] == 'A') append_field(first, cp932_to_utf8(FIGURE_ASCENDING));
    if (data.direction != nullptr && data.direction[p] == 'D') append_field(first, cp932_to_utf8(FIGURE_DESCENDING));
    if (data.juld != nullptr) append_field(second, date_time_text(data.juld[p]));
    if (data.latitude != nullptr && data.longitude != nullptr)
        append_field(second, position_text(data.latitude[p], data.longitude[p]));
    if (p < data.data_mode.size()) append_field(second, mode_text(data.data_mode[p]));
    // The line break is kept even when a line is empty, so the title always has two lines.
    return first + "\n" + second;
}
