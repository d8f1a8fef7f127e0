#include "cli/csv_export.h"

#include <cstring>
#include <memory>

#include "argo/level_reader.h"
#include "argo/nc_file.h"
#include "argo/quality_reader.h"
#include "argo/read_failure.h"
#include "core/browse.h"
#include "core/dataset.h"
#include "core/quality_data.h"
#include "core/quality_view.h"
#include "core/messages.h"
#include "text/encoding.h"
#include "text/level_text.h"
#include "text/list_text.h"
#include "text/texts.h"

namespace {

// Releases the nine arrays on every way out.
struct LoadedDataset {
    ProfileDataset data;
    ~LoadedDataset() { release_dataset(data); }
};

// Each line of `text` with `prefix` before it and `suffix(line index)` after it.
template <class Suffix>
void append_lines(CsvOutput& out, const std::string& text, const std::string& prefix,
                  Suffix suffix) {
    std::string& to = out.pending();
    size_t start = 0, index = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        to.append(prefix);
        to.append(text, start, end - start);
        suffix(index++, to);
        to.push_back('\n');
        start = end + 1;
    }
    out.maybe_flush();
}

// Three flag fields, each the flag's own character.
void append_flags(std::string& to, char a, char b, char c) {
    const char fields[] = {',', a, ',', b, ',', c};
    to.append(fields, sizeof fields);
}

// `text` with each field of a fill value left empty: field k of line l when
// is_fill(l, k). Lines of up to `fields` fields.
template <class IsFill>
std::string blank_fills(const std::string& text, size_t fields, IsFill is_fill) {
    std::string blanked;
    blanked.reserve(text.size());
    size_t start = 0, line = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t field_start = start;
        for (size_t k = 0; k < fields && field_start <= end; ++k) {
            size_t field_end = text.find(',', field_start);
            if (field_end == std::string::npos || field_end > end) field_end = end;
            if (k > 0) blanked.push_back(',');
            if (!is_fill(line, k)) blanked.append(text, field_start, field_end - field_start);
            field_start = field_end + 1;
        }
        blanked.push_back('\n');
        ++line;
        start = end + 1;
    }
    return blanked;
}

ExportFailure export_list(const std::string& path, const ExportRequest& request,
                          ProfileDataset& d, CsvOutput& out) {
    const uint32_t n = d.n_prof;
    QualityData quality;
    char* position_qc = nullptr;
    if (request.qc != QcMode::None) {
        ReadFailure failure;
        if (quality.read(d.reader, d.path, n, d.n_levels, 1u << QSLOT_POSITION_QC | 1u << QSLOT_JULD_QC,
                         &failure) != 0)
            return {EXIT_READ_FAILED, failure_line(path, READ_FAILED_TEXT, cause_of(failure))};
        position_qc = quality.arrays().position_qc;
        // A position flagged bad is written as the fill; a date has no fill form and stays,
        // its flag beside it.
        for (uint32_t p = 0; request.qc == QcMode::Good && p < n; ++p) {
            if (is_bad_flag(position_qc[p])) d.profiles.latitude[p] = d.profiles.longitude[p] = MISSING_VALUE;
        }
    }
    std::string text = profile_list_csv(d);
    if (request.fill_empty) {
        // Only latitude and longitude (fields 3 and 4) have a fill form.
        text = blank_fills(text, 5, [&](size_t p, size_t k) {
            return (k == 3 && d.profiles.latitude[p] == MISSING_VALUE) ||
                   (k == 4 && d.profiles.longitude[p] == MISSING_VALUE);
        });
    }
    if (request.header) out.append(header_line(request, !request.file_column.empty()));
    const std::string prefix = request.file_column.empty() ? "" : request.file_column + ",";
    if (prefix.empty() && request.qc == QcMode::None) {
        out.append(text);
    } else {
        append_lines(out, text, prefix, [&](size_t p, std::string& to) {
            if (request.qc == QcMode::None) return;
            const char fields[] = {',', position_qc[p], ',', quality.arrays().juld_qc[p]};
            to.append(fields, sizeof fields);
        });
    }
    return {};
}

// The adjusted values and flags that --adjusted and --qc ask for, read into `quality`
// and merged into the level arrays for the profiles first..last (0-based, inclusive).
// `flags` are those of `quality`, the adjusted ones copied over them where adjusted
// values are taken.
ExportFailure apply_quality(const std::string& path, const ExportRequest& request,
                            ProfileDataset& d, uint32_t first, uint32_t last, QualityData& quality,
                            char* (&flags)[3]) {
    const QualityChoice choice{.adjusted = request.adjusted,
                               .flags = request.qc != QcMode::None,
                               .drop_bad = request.qc == QcMode::Good};
    const QualityResult result = apply_chosen_quality(d, choice, first, last, quality);
    if (result.status != 0)
        return {EXIT_READ_FAILED, failure_line(path, READ_FAILED_TEXT, cause_of(result.failure))};
    const LevelQualityArrays& q = quality.arrays().level;
    flags[0] = q.pres_qc;
    flags[1] = q.temp_qc;
    flags[2] = q.psal_qc;
    return {};
}

ExportFailure export_levels(const std::string& path, const ExportRequest& request,
                            ProfileDataset& d, CsvOutput& out) {
    uint32_t first = request.first, last = request.last;
    if (request.all) {
        first = 1;
        last = d.n_prof;
    } else if (first < 1 || last > d.n_prof || first > last) {
        const std::string wanted = first == last ? "profile " + std::to_string(first)
                                                 : "profiles " + std::to_string(first) + "-" +
                                                       std::to_string(last);
        return {EXIT_USAGE, "no " + wanted + ": the file holds profiles 1 to " + std::to_string(d.n_prof), true};
    }
    ReadFailure failure;
    if (read_dataset_levels(d, &failure) != 0)
        return {EXIT_READ_FAILED, failure_line(path, READ_FAILED_TEXT, cause_of(failure))};
    QualityData quality;
    char* flags[3] = {};
    // Read even for a file of no profiles, so that one without the variables asked for
    // fails as the list with --qc does.
    if ((first <= last || request.all) && (request.adjusted || request.qc != QcMode::None)) {
        ExportFailure failed = apply_quality(path, request, d, first - 1, last - 1, quality, flags);
        if (failed.exit_code != 0) return failed;
    }

    if (request.header) out.append(header_line(request, !request.file_column.empty()));
    std::string text, prefix;
    const std::string file_prefix = request.file_column.empty() ? "" : request.file_column + ",";
    const bool plain = file_prefix.empty() && !request.numbered && request.qc == QcMode::None;
    for (uint32_t p = first; p <= last && p != 0; ++p) {
        text = profile_levels_csv(d, static_cast<int>(p));
        const size_t base = static_cast<size_t>(p - 1) * d.n_levels;
        if (request.fill_empty) {
            const float* columns[3] = {d.levels.pres.get(), d.levels.temp.get(), d.levels.psal.get()};
            text = blank_fills(text, 3, [&](size_t level, size_t k) {
                return columns[k][base + level] == MISSING_VALUE;
            });
        }
        if (plain) {
            out.append(text);
            continue;
        }
        prefix = file_prefix;
        if (request.numbered) prefix += std::to_string(p) + ",";
        append_lines(out, text, prefix, [&](size_t level, std::string& to) {
            if (flags[0])
                append_flags(to, flags[0][base + level], flags[1][base + level], flags[2][base + level]);
        });
        if (p == UINT32_MAX) break;
    }
    return {};
}

}  // namespace

std::string header_line(const ExportRequest& request, bool file_column) {
    std::string line = file_column ? "file," : "";
    if (!request.levels) {
        line += "profile,platform,date,latitude,longitude";
        if (request.qc != QcMode::None) line += ",position_qc,juld_qc";
    } else {
        if (request.numbered) line += "profile,";
        line += "pres,temp,psal";
        if (request.qc != QcMode::None) line += ",pres_qc,temp_qc,psal_qc";
    }
    return line + "\n";
}

ExportFailure export_file(const std::string& path, const ExportRequest& request, CsvOutput& out) {
    LoadedDataset loaded;
    loaded.data.reader.time_limit_seconds = request.reader_timeout_seconds;
    std::string summary;
    ReadFailure failure;
    const LoadResult result = load_dataset(loaded.data, path, summary, &failure);
    if (result != LoadResult::Loaded)
        return {EXIT_LOAD_FAILED, failure_line(path, load_result_text(result).c_str(), cause_of(failure))};
    return request.levels ? export_levels(path, request, loaded.data, out)
                          : export_list(path, request, loaded.data, out);
}
