#pragma once
// One input file's CSV for velmo-csv: the profile list, or the levels of one profile, of a
// range of profiles, or of all of them, with the options that add adjusted values, quality
// flags and a file column.

#include <cstdint>
#include <string>
#include <vector>

#include "cli/csv_output.h"
#include "core/exit_codes.h"
#include "core/qc_flags.h"

// Flags: the flag columns (--qc); Kept: those and, with qc_kept, every value whose
// flag is not kept written as a fill (--qc=good, --qc=FLAGS).
enum class QcMode { None, Flags, Kept };

// Per-profile columns that `list --columns` adds from the file: CYCLE_NUMBER, DATA_MODE,
// DIRECTION, and JULD as ISO 8601 UTC to the second. `levels --columns` takes those and
// the list's own platform, latitude and longitude, each written as the list writes it.
enum class ListColumn { Cycle, DataMode, Direction, Time, Platform, Latitude, Longitude };
// Its name in --columns and in the header line.
const char* list_column_name(ListColumn column);

struct ExportRequest {
    bool levels = false;  // levels instead of the profile list
    // Levels of profiles first..last (1-based); all of them when `all`. With `numbered`
    // each line starts with its profile number (the range and all forms).
    bool all = false;
    uint32_t first = 0;
    uint32_t last = 0;
    bool numbered = false;
    bool adjusted = false;
    QcMode qc = QcMode::None;
    QcFlagSet qc_kept = 0;  // with QcMode::Kept
    std::string file_column;  // when not empty, a first field naming the file (already a CSV field)
    bool header = false;      // a first line naming the columns
    bool fill_empty = false;  // an empty field in place of a fill value (99999)
    // In this order: list, after the others; levels, before the values, after the profile
    // number where there is one.
    std::vector<ListColumn> columns;
    // levels --variables: these per-level variables in this order instead of the level
    // rows (sound names, at most NAMED_MOST).
    std::vector<std::string> variables;
    int reader_timeout_seconds = 0;  // 0: the reader process's own limit
};

struct ExportFailure {
    int exit_code = 0;
    std::string message;  // UTF-8, one line without its line end: "FILE: text (cause)"
    bool usage = false;   // a wrong profile number: the caller adds the usage text
};

// The line naming the columns that `request` writes, "\n" at its end; `file_column`
// for a first "file" column.
std::string header_line(const ExportRequest& request, bool file_column);

// Writes the file's lines to `out`, after the header line when request.header. Nothing is written when reading fails. 0, or the
// exit code of the failure with its message.
ExportFailure export_file(const std::string& path, const ExportRequest& request, CsvOutput& out);

