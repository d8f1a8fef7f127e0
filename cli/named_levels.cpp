/*
 * Builds the text of levels --variables: the header fields, the mode field and the level rows,
 * each appended to or returned as a string. named_partners says as bits which companion arrays the
 * read must bring along. merge_named_quality has to run before append_named_rows, which writes the
 * arrays as it finds them and applies neither --adjusted nor the kept flags itself.
 */
#include "cli/named_levels.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "argo/level_reader.h"
#include "argo/quality_reader.h"
#include "text/number_format.h"
#include "variables/variables.h"

namespace {

// The shortest text that reads back as the same float or double.
template <class T>
void append_shortest(std::string& out, T value) {
    // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
    // room and its error code is not looked at.
    char text[40];
    const auto written = std::to_chars(text, text + sizeof text, value);
    out.append(text, written.ptr);
}

void append_value(std::string& out, double value, bool is_double, const NumberFormat& format) {
    if (format.decimals >= 0)
        append_fixed(out, value, format.width, format.decimals, false);
    else if (is_double)
        append_shortest(out, value);
    else
        append_shortest(out, static_cast<float>(value));
}

}  // namespace

uint32_t named_partners(const ExportRequest& request) {
    // The modes are asked for even without --adjusted, since named_data_mode falls back on them
    // when DATA_MODE gives no usable letter.
    const bool data_mode =
        std::find(request.columns.begin(), request.columns.end(), ListColumn::DataMode) != request.columns.end();
    return (request.adjusted ? NAMED_ADJUSTED : 0) | (request.qc != QcMode::None ? NAMED_FLAGS : 0) |
           (data_mode ? NAMED_MODES : 0);
}

void append_named_header(std::string& line, const ExportRequest& request) {
    for (size_t k = 0; k < request.variables.size(); ++k) {
        if (k > 0) line += ',';
        line += describe_named_variable(request.variables[k]).column;
    }
    if (request.qc == QcMode::None) return;
    for (const std::string& name : request.variables) {
        line += ',';
        line += describe_named_variable(name).column;
        line += "_qc";
    }
}

std::string named_data_mode(const NamedLevels& named, const char* data_mode, size_t p) {
    const char letter = data_mode != nullptr ? data_mode[p] : '\0';
    // Only a printable letter that needs no CSV quoting is taken; a blank, a control character, a
    // comma or a quote goes on to the letters per variable.
    if (letter > ' ' && letter <= '~' && letter != ',' && letter != '"') return std::string(1, letter);
    if (named.modes == nullptr) return {};
    const size_t count = named.values.size();
    // With 3 arrays, p = 1 takes letters 3 to 5.
    std::string letters(named.modes + p * count, count);
    return letters.find_first_not_of(' ') == std::string::npos ? std::string{} : letters;
}

void merge_named_quality(NamedLevels& named, const ExportRequest& request, uint32_t n_levels, uint32_t first,
                         uint32_t last) {
    // The kept set goes along only in Kept mode, so one left by an earlier --qc=FLAGS that a later
    // plain --qc replaced is not passed on.
    merge_named_levels(named, request.adjusted, request.qc == QcMode::Kept ? request.qc_kept : QcFlagSet{0}, n_levels,
                       first, last);
}

void append_named_rows(std::string& out, const NamedLevels& named, const ExportRequest& request,
                       uint32_t n_levels, uint32_t p, const std::string& prefix) {
    std::vector<NumberFormat> formats;
    for (const std::string& name : request.variables) formats.push_back(describe_named_variable(name).csv);
    // p counts from 1, and the cast makes the product size_t wide: p = 3 with 100 levels covers
    // indexes 200 to 299.
    const size_t base = (static_cast<size_t>(p) - 1) * n_levels;
    for (size_t index = base; index < base + n_levels; ++index) {
        out.append(prefix);
        for (size_t k = 0; k < named.values.size(); ++k) {
            if (k > 0) out.push_back(',');
            const double value = named.values[k][index];
            // The comma is already written, so skipping the value leaves an empty field and the
            // later columns stay in place.
            if (request.fill_empty && value == MISSING_VALUE) continue;
            // Bit k of `doubles` tells whether array k was stored as double, which decides how the
            // shortest form is found.
            append_value(out, value, (named.doubles >> k) & 1u, formats[k]);
        }
        for (size_t k = 0; k < named.qc.size() && request.qc != QcMode::None; ++k) {
            out.push_back(',');
            out.push_back(named.qc[k][index]);
        }
        out.push_back('\n');
    }
}
