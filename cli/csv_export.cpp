/*
 * Turns one data file into CSV text. export_file first works out what the request needs, reads
 * that through read_for_export, then passes the loaded dataset to export_list for one row per
 * profile or export_levels for rows per level. Both append to the caller's CsvOutput, and only
 * after reading has succeeded. Column order lives in two places, header_line and the row writers,
 * which have to change together. Likewise a new column needs its quality slot in quality_needed
 * before append_column can read the array behind it.
 */
#include "cli/csv_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

#include "argo/calendar.h"
#include "argo/level_reader.h"
#include "argo/quality_reader.h"
#include "argo/read_failure.h"
#include "cli/named_levels.h"
#include "core/dataset.h"
#include "core/export_read.h"
#include "core/quality_data.h"
#include "core/quality_view.h"
#include "core/messages.h"
#include "text/csv_rows.h"
#include "text/texts.h"
#include "variables/variables.h"

namespace {

// Releases the dataset's arrays on every way out.
struct LoadedDataset {
    ProfileDataset data;
    ~LoadedDataset() { release_dataset(data); }
};

// A fill value written as an empty field instead, with --fill=empty.
std::optional<float> empty_fill(const ExportRequest& request) {
    if (!request.fill_empty) return std::nullopt;
    return MISSING_VALUE;
}

// Used twice, by quality_needed to decide what to read and by export_levels to merge it, so both
// see the same choice. The kept set stays empty unless the mode is Kept: showing flags alone
// filters nothing.
QualityChoice quality_choice(const ExportRequest& request) {
    return {.adjusted = request.adjusted,
            .flags = request.qc != QcMode::None,
            .kept = request.qc == QcMode::Kept ? request.qc_kept : QcFlagSet{0}};
}

// Asked for level output only, where a position appears just when its column was requested; the
// list has latitude and longitude in every row.
bool writes_position(const ExportRequest& request) {
    return std::any_of(request.columns.begin(), request.columns.end(), [](ListColumn c) {
        return c == ListColumn::Latitude || c == ListColumn::Longitude;
    });
}

// The QualitySlot bits of what the request writes.
uint32_t quality_needed(const ExportRequest& request) {
    uint32_t wanted = 0;
    if (request.levels && !request.variables.empty()) {
        // The named variables' partners and modes come with them.
        if (request.qc == QcMode::Kept && writes_position(request)) wanted |= 1u << QSLOT_POSITION_QC;
    } else if (request.levels) {
        wanted = quality_slots(quality_choice(request));
        // A position not kept is written as the fill, as the list writes it.
        if (request.qc == QcMode::Kept && writes_position(request)) wanted |= 1u << QSLOT_POSITION_QC;
    } else if (request.qc != QcMode::None) {
        // The list shows both flags as columns in every mode but None; with Kept the position flag
        // also decides which positions are dropped.
        wanted = 1u << QSLOT_POSITION_QC | 1u << QSLOT_JULD_QC;
    }
    // Extra columns add their slots whichever output was chosen above. There is no default case,
    // so a compiler can warn when a new ListColumn is not handled.
    for (ListColumn column : request.columns) {
        switch (column) {
            case ListColumn::Cycle: wanted |= 1u << QSLOT_CYCLE_NUMBER; break;
            case ListColumn::DataMode: wanted |= 1u << QSLOT_DATA_MODE | 1u << QSLOT_ROW_MODES; break;
            case ListColumn::Direction: wanted |= 1u << QSLOT_DIRECTION; break;
            case ListColumn::Time: wanted |= 1u << QSLOT_JULD; break;
            case ListColumn::Platform:
            case ListColumn::Latitude:
            case ListColumn::Longitude: break;  // in the header table
        }
    }
    return wanted;
}

// The field of a character column: the letter as stored, empty for a blank or unset one.
void append_letter(std::string& to, char c) {
    // Fields are written without quotes, so a comma or a quote is left out rather than allowed to
    // shift the columns after it.
    if (c > ' ' && c <= '~' && c != ',' && c != '"') to.push_back(c);
}

// JULD as ISO 8601 UTC, rounded to the second: 2019-03-04T05:06:07Z. False for a fill or
// a time outside the years 0 to 9999.
bool format_time(double juld, char (&out)[24]) {
    // The bound comes before the rounding: 4e6 days are about 3.5e11 seconds, which long long
    // holds easily, while NaN or a huge value would have no defined result. It lies beyond year
    // 9999, so it cuts off no year the check below would accept.
    if (!std::isfinite(juld) || std::fabs(juld) > 4e6) return false;
    // Rounding the whole time first lets 23:59:59.6 carry into the next day instead of printing a
    // second 60.
    const long long seconds = std::llround(juld * 86400.0);
    long long days = seconds / 86400, of_day = seconds % 86400;
    // Division truncates towards zero, so times before day 0 need a step back: -0.25 gives -21600
    // seconds, days 0 and of_day -21600, which become day -1 and 64800, or 18:00.
    if (of_day < 0) of_day += 86400, --days;
    const CalendarDate date = date_from_juld(static_cast<double>(days));
    if (date.year < 0 || date.year > 9999 || date.month == 0) return false;
    // The year check keeps the text at 20 characters, which fits with its end. An of_day of 18367
    // prints as 05:06:07.
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02lld:%02lld:%02lldZ", static_cast<int>(date.year),
                  static_cast<int>(date.month), static_cast<int>(date.day), of_day / 3600, of_day / 60 % 60,
                  of_day % 60);
    return true;
}

// Profile p's (0-based) field of `column`, without commas.
void append_column(std::string& to, ListColumn column, const ExportRequest& request, const ProfileTable& table,
                   const QualityArrays& q, size_t p, const NamedRows* named = nullptr) {
    // Serves cycle and time only; latitude and longitude get their fill through options.
    const char* fill = request.fill_empty ? "" : "99999";
    // The row writers count profiles from 1, the quality arrays from 0.
    const int row = static_cast<int>(p) + 1;
    const CsvRowOptions options{.prefix = {}, .empty_fill = empty_fill(request), .flags = {}};
    switch (column) {
        case ListColumn::Cycle:
            to += q.cycle_number[p] == MISSING_CYCLE ? fill : std::to_string(q.cycle_number[p]);
            break;
        case ListColumn::DataMode:
            to += named != nullptr ? named_data_mode(*named, q.level.data_mode, p) : profile_data_mode(q.level, p);
            break;
        case ListColumn::Direction: append_letter(to, q.direction[p]); break;
        case ListColumn::Time: {
            char time[24];
            // When format_time returns false the buffer is unset, and only fill is read.
            to += format_time(q.juld[p], time) ? time : fill;
            break;
        }
        case ListColumn::Platform: append_platform_field(to, table, row); break;
        case ListColumn::Latitude: append_latitude_field(to, table, row, options); break;
        case ListColumn::Longitude: append_longitude_field(to, table, row, options); break;
    }
}

// With --qc=good or --qc=FLAGS, a position whose flag is not kept is written as the fill;
// a date has no fill form and stays.
void drop_positions_not_kept(const ExportRequest& request, ProfileDataset& d, const QualityArrays& q) {
    // Changes the dataset in place, so it has to run before any row is written. With other modes,
    // or without position flags, the loop body never runs.
    for (uint32_t p = 0; request.qc == QcMode::Kept && q.position_qc != nullptr && p < d.n_prof; ++p) {
        if (!keeps_flag(request.qc_kept, q.position_qc[p]))
            d.profiles.latitude[p] = d.profiles.longitude[p] = MISSING_VALUE;
    }
}

ExportFailure export_list(const ExportRequest& request, ProfileDataset& d, const QualityData& quality,
                          CsvOutput& out) {
    const uint32_t n = d.n_prof;
    const QualityArrays& q = quality.arrays();
    drop_positions_not_kept(request, d, q);
    if (request.header) out.append(header_line(request, !request.file_column.empty()));
    // The file name goes in as given: run_batch has already passed it through csv_field.
    const std::string prefix = request.file_column.empty() ? "" : request.file_column + ",";
    // Same order as position_qc,juld_qc in header_line.
    const char* const flags[] = {q.position_qc, q.juld_qc};
    CsvRowOptions options{.prefix = prefix, .empty_fill = empty_fill(request), .flags = {}};
    if (request.qc != QcMode::None) options.flags = flags;
    std::string& to = out.pending();
    for (uint32_t p = 0; p < n; ++p) {
        append_list_row(to, d.profiles, static_cast<int>(p) + 1, options);
        for (ListColumn column : request.columns) {
            to.push_back(',');
            append_column(to, column, request, d.profiles, q, p);
        }
        to.push_back('\n');
        // Called between whole rows, so the pending text ends with a complete line.
        out.maybe_flush();
    }
    return {};
}

ExportFailure export_levels(const std::string& path, const ExportRequest& request, ProfileDataset& d,
                            const QualityData& quality, NamedRows* named, CsvOutput& out) {
    // Profile numbers from 1, both ends included. With all and an empty file this is 1 to 0, and
    // no rows follow.
    const uint32_t first = request.all ? 1 : request.first, last = request.all ? d.n_prof : request.last;
    const char* flags[LEVEL_VARIABLE_COUNT] = {};
    CsvRowOptions options{.prefix = {}, .empty_fill = empty_fill(request), .flags = {}};
    if (named != nullptr) {
        // Without profiles, last - 1 would wrap around to the largest uint32_t.
        if (d.n_prof != 0 && d.n_levels != 0)
            merge_named_quality(named->read, request.adjusted, request.qc == QcMode::Kept ? request.qc_kept : 0, d.n_levels,
                                first - 1, last - 1);
    } else if (request.adjusted || request.qc != QcMode::None) {
        if (!merge_chosen_quality(d, quality_choice(request), quality, first - 1, last - 1)) {
            // Only a dataset whose level arrays were never taken gets here.
            ReadFailure failure;
            note_failure(&failure, FailureCause::OutOfMemory);
            return {EXIT_READ_FAILED, failure_line(path, READ_FAILED_TEXT, cause_of(failure))};
        }
        const LevelQualityArrays& q = quality.arrays().level;
        // One missing flag array leaves a null here, and then the check below turns off the flag
        // columns altogether.
        for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) flags[row] = q.qc[row];
    }
    // Flag columns wherever the flags were read, as with --qc.
    if (std::all_of(std::begin(flags), std::end(flags), [](const char* f) { return f != nullptr; }))
        options.flags = flags;

    drop_positions_not_kept(request, d, quality.arrays());

    if (request.header) out.append(header_line(request, !request.file_column.empty()));
    const std::string file_prefix = request.file_column.empty() ? "" : request.file_column + ",";
    std::string prefix = file_prefix;
    const int n_levels = static_cast<int>(d.n_levels);
    // If last is UINT32_MAX, p <= last is always true; the test for 0 and the break at the end
    // keep p from wrapping round and starting again.
    for (uint32_t p = first; p <= last && p != 0; ++p) {
        // The profile's own columns, once for all of its rows.
        prefix.resize(file_prefix.size());
        if (request.numbered) {
            prefix += std::to_string(p);
            prefix += ',';
        }
        for (ListColumn column : request.columns) {
            append_column(prefix, column, request, d.profiles, quality.arrays(), p - 1, named);
            prefix += ',';
        }
        // Set again for each profile, as the prefix has just been rebuilt.
        options.prefix = prefix;
        if (named != nullptr)
            append_named_rows(out.pending(), *named, request, d.n_levels, p, prefix);
        else
            append_level_rows(out.pending(), d.levels, d.n_levels, static_cast<int>(p), 1, n_levels, options);
        out.maybe_flush();
        if (p == UINT32_MAX) break;
    }
    return {};
}

}  // namespace

// These names are the header's column titles, so changing one changes the output format. The
// return after the switch is reached only by a value outside the enum.
const char* list_column_name(ListColumn column) {
    switch (column) {
        case ListColumn::Cycle: return "cycle";
        case ListColumn::DataMode: return "data_mode";
        case ListColumn::Direction: return "direction";
        case ListColumn::Time: return "time";
        case ListColumn::Platform: return "platform";
        case ListColumn::Latitude: return "latitude";
        case ListColumn::Longitude: return "longitude";
    }
    return "";
}

// The file column is a parameter because run_batch writes one header for many files before any
// request has its file_column set.
std::string header_line(const ExportRequest& request, bool file_column) {
    std::string line = file_column ? "file," : "";
    if (!request.levels) {
        line += "profile,platform,date,latitude,longitude";
        if (request.qc != QcMode::None) line += ",position_qc,juld_qc";
        for (ListColumn column : request.columns) line += std::string(",") + list_column_name(column);
    } else {
        if (request.numbered) line += "profile,";
        for (ListColumn column : request.columns) line += std::string(list_column_name(column)) + ",";
        if (!request.variables.empty()) {
            append_named_header(line, request);
            return line + "\n";
        }
        for (size_t k = 0; k < LEVEL_VARIABLE_COUNT; ++k) {
            if (k > 0) line += ',';
            line += LEVEL_VARIABLES[k].column;
        }
        // Flag columns follow all the value columns instead of alternating with them.
        for (const VariableDescription& variable : LEVEL_VARIABLES) {
            if (request.qc != QcMode::None) line += std::string(",") + variable.column + "_qc";
        }
    }
    return line + "\n";
}

ExportFailure export_file(const std::string& path, const ExportRequest& request, CsvOutput& out) {
    // Declared first and so destroyed last: the dataset's arrays outlive the quality data and
    // named rows on every return.
    LoadedDataset loaded;
    loaded.data.reader.time_limit_seconds = request.reader_timeout_seconds;
    QualityData quality;
    ExportFailure refused;
    NamedRows named;
    const bool by_name = request.levels && !request.variables.empty();
    // Named variables are read through needs.named, so the standard level arrays are not requested
    // for them.
    ExportNeeds needs{.levels = request.levels && !by_name, .quality = quality_needed(request), .accept = {}};
    if (by_name) {
        prepare_named_rows(named, request);
        // needs only points at named.read, so named has to stay in place until the read is over.
        needs.named = &named.read;
    }
    if (request.levels && !request.all) {
        // A wrong profile number is found once the file's profile count is known.
        needs.accept = [&](uint32_t n_prof) {
            const uint32_t first = request.first, last = request.last;
            // Also refuses 0 and a reversed range, which export_levels relies on when it subtracts
            // 1. Asking for 3 to 7 of a file with 5 profiles gives "no profiles 3-7: the file
            // holds profiles 1 to 5".
            if (first >= 1 && last <= n_prof && first <= last) return true;
            const std::string wanted = first == last ? "profile " + std::to_string(first)
                                                     : "profiles " + std::to_string(first) + "-" + std::to_string(last);
            refused = {EXIT_USAGE, "no " + wanted + ": the file holds profiles 1 to " + std::to_string(n_prof), true};
            return false;
        };
    }
    const ExportResult read = read_for_export(path, needs, loaded.data, quality);
    switch (read.failed) {
        case ExportStage::Done: break;
        // The lambda above has filled refused with its message.
        case ExportStage::NotAccepted: return refused;
        case ExportStage::Load:
            return {EXIT_LOAD_FAILED, failure_line(path, load_result_text(read.load).c_str(), cause_of(read.failure))};
        case ExportStage::Levels:
        case ExportStage::Quality:
            return {EXIT_READ_FAILED, failure_line(path, READ_FAILED_TEXT, cause_of(read.failure))};
    }
    // A null named pointer is what makes export_levels take the standard variables.
    return request.levels ? export_levels(path, request, loaded.data, quality, by_name ? &named : nullptr, out)
                          : export_list(request, loaded.data, quality, out);
}
