// Collects the medians and prints the one table of a run.

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/bench.h"

namespace {

// Turns the library's benchmark runs into one Markdown table on stdout, while progress lines go to
// stderr. ReportRuns() files every run under its benchmark name in results_, finish() fills in the
// medians the library did not supply, and print_table() walks TIME_ROWS, looks each figure up by
// name and ends with the memory rows. finish() has to come after the last run, since a median once
// set is kept. Times are held in seconds and memory in KiB until they are formatted. A negative
// time or ratio stands for "not measured" throughout.
double median_of(std::vector<double> values) {
    if (values.empty()) return -1;
    // The vector is a copy, so sorting it leaves the caller's samples in the order they were run.
    std::sort(values.begin(), values.end());
    size_t mid = values.size() / 2;
    // An odd count takes the middle value: 1, 5, 9 gives values[1] = 5. An even count averages the
    // two around the middle: 1, 2, 4, 9 has mid = 2 and gives (2 + 4) / 2 = 3.
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double seconds_of(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

// Picks the unit by size, so that limits and medians read alike: 50e-6 falls below 1e-3 and gives
// "50.00 us", 16.7e-3 gives "16.70 ms". A negative time, the mark for no measurement, becomes a
// dash; zero is a real time and prints as "0.0 ns".
std::string format_time(double seconds) {
    char text[32];
    if (seconds < 0) return "-";
    if (seconds < 1e-6) {
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    } else if (seconds < 1e-3) {
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    } else if (seconds < 1) {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.3f s", seconds);
    }
    return text;
}

// Divides by 1024.0, not 1024, to keep the fraction: 1536 KiB prints as "1.5 MiB".
std::string format_mib(long kib) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", kib / 1024.0);
    return text;
}

// Rounds for display alone; verdicts compare the unrounded value. A ratio of 1.1004 therefore
// prints as 1.100 and still misses a limit of 1.10.
std::string format_ratio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ratio);
    return text;
}

// Chooses how print_table() judges a row. None leaves the target and met cells empty, Ratio takes
// the paired ratio if there is one and otherwise the ratio to the baseline, and Seconds compares
// the median itself with the limit.
enum class Target { None, Ratio, Seconds, Paired };  // Paired: judged by the pair alone

// One line of the table. figure, baseline and paired are keys into Results and must equal the
// registered benchmark names to the letter: a figure that is not found drops its row, a baseline
// or paired name that is not found drops just that ratio. limit is a ratio for Ratio and Paired,
// seconds for Seconds, and is not read for None. The label goes into a Markdown cell as it is, so
// it cannot hold a vertical bar.
struct Row {
    const char* label;
    const char* figure;
    const char* baseline;  // nullptr: no baseline
    Target target;
    double limit;
    const char* paired = nullptr;  // the paired measurement that judges a ratio target
};

// Figures in the order the table shows them. Baselines are rows of their own.
const Row TIME_ROWS[] = {
    {"bare header read, max (baseline)", "bare_header_read/max", nullptr, Target::None, 0},
    {"load_dataset, max", "load_dataset/max", "bare_header_read/max", Target::Ratio, 1.10,
     "paired/load_dataset/max"},
    {"nc_open + nc_close, max (one pass; ratio to the header read)", "bare_open_close/max",
     "bare_header_read/max", Target::None, 0},
    {"bare four-pass read, max: what load_dataset asks of libnetcdf", "bare_four_pass_read/max",
     "bare_header_read/max", Target::None, 0},
    {"load_dataset, max, against the four-pass read", "load_dataset/max", "bare_four_pass_read/max",
     Target::None, 0},
    {"date_from_juld x 9999, max (share of load_dataset)", "date_from_juld_all/max",
     "load_dataset/max", Target::None, 0},
    {"bare header read, typical (baseline)", "bare_header_read/typical", nullptr, Target::None, 0},
    {"load_dataset, typical 300x500", "load_dataset/typical", "bare_header_read/typical",
     Target::None, 0},
    {"bare header read, max netCDF-4 (baseline)", "bare_header_read/nc4", nullptr, Target::None, 0},
    {"load_dataset, max netCDF-4 (a reader kept ready, as in the viewer)", "load_dataset/nc4",
     "bare_header_read/nc4", Target::Ratio, 1.6, "paired/load_dataset/nc4"},
    {"bare four-pass read, max netCDF-4: what load_dataset asks of libnetcdf",
     "bare_four_pass_read/nc4", "bare_header_read/nc4", Target::None, 0},
    {"load_dataset, max netCDF-4, against the four-pass read", "load_dataset/nc4",
     "bare_four_pass_read/nc4", Target::None, 0},
    {"load_dataset, max netCDF-4, no reader ready (velmo-csv, `velmo FILE`)",
     "cold_load_dataset/nc4", "bare_header_read/nc4", Target::None, 0},
    {"bare read of the seven variables, max netCDF-4 (baseline)", "bare_seven_read/nc4", nullptr,
     Target::None, 0},
    {"load_dataset + first selection, max netCDF-4", "load_select/nc4", "bare_seven_read/nc4",
     Target::Ratio, 1.15, "paired/load_select/nc4"},
    {"bare header read, max netCDF-4 deflated (baseline)", "bare_header_read/nc4z", nullptr,
     Target::None, 0},
    {"load_dataset, max netCDF-4 deflated", "load_dataset/nc4z", "bare_header_read/nc4z",
     Target::None, 0, "paired/load_dataset/nc4z"},
    {"bare read of the seven variables, max netCDF-4 deflated (baseline)", "bare_seven_read/nc4z",
     nullptr, Target::None, 0},
    {"load_dataset + first selection, max netCDF-4 deflated", "load_select/nc4z",
     "bare_seven_read/nc4z", Target::None, 0, "paired/load_select/nc4z"},
    {"level read, max netCDF-4 deflated, libnetcdf's own read (baseline)", "library_level_read/nc4z", nullptr,
     Target::None, 0},
    {"level read, max netCDF-4 deflated, raw chunks inflated by libdeflate (the reader's)", "raw_level_read/nc4z",
     "library_level_read/nc4z", Target::Ratio, 0.80, "paired/raw_level_read/nc4z"},
    {"load + first selection, side by side, max float: ratio to the serial bare float read",
     "paired/first_selection/float", nullptr, Target::Paired, 0.20, "paired/first_selection/float"},
    {"load + first selection, side by side, max packed: ratio to the serial short read + unpacking",
     "paired/first_selection/packed", nullptr, Target::Paired, 0.6, "paired/first_selection/packed"},
    {"load + first selection, side by side, max netCDF-4: ratio to the serial bare float read",
     "paired/first_selection/nc4", nullptr, Target::Paired, 0.20, "paired/first_selection/nc4"},
    {"load + first selection, side by side, max netCDF-4 deflated: ratio to the serial bare float read",
     "paired/first_selection/nc4z", nullptr, Target::Paired, 0.20, "paired/first_selection/nc4z"},
    // The reader wait shows its box half a second after the read began (ui/qt/qt_services.cpp).
    {"first selection alone, max float (no wait box)", "first_selection_alone/float", nullptr, Target::Seconds, 0.5},
    {"first selection alone, max packed (no wait box)", "first_selection_alone/packed", nullptr, Target::Seconds, 0.5},
    {"first selection alone, max netCDF-4 (no wait box)", "first_selection_alone/nc4", nullptr, Target::Seconds, 0.5},
    {"first selection alone, max netCDF-4 deflated (no wait box)", "first_selection_alone/nc4z", nullptr,
     Target::Seconds, 0.5},
    {"bare float read, max (baseline)", "bare_float_read/float", nullptr, Target::None, 0},
    {"read_level_data, float, max", "read_level_data/float", "bare_float_read/float", Target::Ratio,
     1.05, "paired/read_level_data/float"},
    {"bare short read, max (baseline)", "bare_short_read/packed", nullptr, Target::None, 0},
    {"read_level_data, packed, max", "read_level_data/packed", "bare_short_read/packed",
     Target::Ratio, 1.10, "paired/read_level_data/packed"},
    {"bare short read, max, buffers pre-touched", "bare_short_read_warm/packed", nullptr,
     Target::None, 0},
    {"read_level_data, packed, max, arrays pre-touched", "read_level_data_warm/packed",
     "bare_short_read_warm/packed", Target::None, 0},
    {"3 passes widening int16 to float in memory, no file (unpack floor)", "widen_pass_x3/packed",
     "bare_short_read_warm/packed", Target::None, 0},
    {"bare level read, typical (baseline)", "bare_float_read/typical", nullptr, Target::None, 0},
    {"read_level_data, typical", "read_level_data/typical", "bare_float_read/typical", Target::None,
     0},
    {"snprintf CSV list, 9999 rows (baseline)", "snprintf_list_csv/9999", nullptr, Target::None, 0},
    {"build_list_text CSV, 9999 rows", "build_list_text/csv_9999", "snprintf_list_csv/9999",
     Target::Ratio, 1.3, "paired/build_list_text/csv_9999"},
    {"build_list_text CSV, 9999 rows, into a new text (as the save flow)",
     "build_list_text/csv_9999_new_text", "snprintf_list_csv/9999", Target::None, 0},
    {"snprintf list page, 30 rows (baseline)", "snprintf_list_page/30", nullptr, Target::None, 0},
    {"build_list_text, one page", "build_list_text/page_30", "snprintf_list_page/30", Target::None,
     0},
    {"list_page_forward (30 steps + one rebuild)", "list_page_forward", "snprintf_list_page/30",
     Target::Seconds, 50e-6},
    {"snprintf level CSV, all levels (baseline)", "snprintf_level_csv/all", nullptr, Target::None,
     0},
    {"build_level_text CSV, all levels", "build_level_text/csv_all", "snprintf_level_csv/all",
     Target::None, 0},
    {"snprintf level page, 30 rows (baseline)", "snprintf_level_page/30", nullptr, Target::None, 0},
    {"build_level_text, one page", "build_level_text/page_30", "snprintf_level_page/30",
     Target::None, 0},
    {"level_page_forward (30 steps + one rebuild)", "level_page_forward", "snprintf_level_page/30",
     Target::Seconds, 50e-6},
    {"build_plot, profiles", "build_plot/profiles", nullptr, Target::None, 0},
    {"build_plot, T-S diagram", "build_plot/ts", nullptr, Target::None, 0},
    {"paint_main_window, offscreen framebuffer, profile selected", "paint_main_window", nullptr,
     Target::Seconds, 8e-3},
    {"velmo --export-png --profile all, max float, per profile (ratio to the paint)",
     "export_png_all/per_profile", "paint_main_window", Target::Seconds, 5e-3},
    {"velmo --export-png --profile all, max float, every core: time of one core's (<= 0.25: 4 x its rate)",
     "paired/export_png_all/cores", nullptr, Target::Paired, 0.25, "paired/export_png_all/cores"},
    {"bare read of TEMP, max float (baseline)", "bare_temp_read/float", nullptr, Target::None, 0},
    {"figure window redraw, profile, 560x700 at scale 1 (one 60 Hz frame)", "figure_window/profile_1x", nullptr,
     Target::Seconds, 16.7e-3},
    {"figure window redraw, profile, 560x700 at scale 2 (one 60 Hz frame)", "figure_window/profile_2x", nullptr,
     Target::Seconds, 16.7e-3},
    {"figure window redraw, T-S, 640x640 at scale 2", "figure_window/ts_2x", nullptr, Target::None, 0},
    {"figure window redraw, section of the max file, 800x480 at scale 1", "figure_window/section_1x", nullptr,
     Target::Seconds, 100e-3},
    {"figure window redraw, section of the max file, 800x480 at scale 2", "figure_window/section_2x", nullptr,
     Target::Seconds, 100e-3},
    {"figure window, the section's first drawing (its arrays converted)", "figure_window/section_first", nullptr,
     Target::None, 0},
    {"velmo --figure section, max float (TEMP)", "section_figure/float", "bare_temp_read/float", Target::Ratio, 1.5,
     "paired/section_figure/float"},
    {"bare read of LATITUDE, LONGITUDE, JULD + the coastline file, max float (baseline)",
     "bare_position_coast_read/float", nullptr, Target::None, 0},
    {"velmo --figure map, max float", "map_figure/float", "bare_position_coast_read/float", Target::Ratio, 1.5,
     "paired/map_figure/float"},
    {"plain write + fsync of the CSV list (baseline)", "plain_write_fsync/list_csv", nullptr,
     Target::None, 0},
    {"write_text_file, 9999-row CSV list", "write_text_file/list_csv", "plain_write_fsync/list_csv",
     Target::None, 0},
};

// A fixed size, not taken from the file that was measured: the memory limits below hold for level
// arrays of this size and have to change with it. As a double it keeps the products below in
// floating point.
constexpr double LEVEL_ARRAY_BYTES = 79952004.0;
// Exactly half of LEVEL_ARRAY_BYTES. It is added once to the limit of the packed read, whose peak
// includes the 16-bit buffer beside the three arrays.
constexpr double PACKED_BUFFER_BYTES = 39976002.0;

// Writes the seven cells in the order of the header in print_table(). An empty string still makes
// its cell, which keeps the columns aligned; a new column has to be added both here and in the
// header with its separator line.
void print_row(const std::string& label, const std::string& median, const std::string& baseline,
               const std::string& ratio, const std::string& target, const std::string& met,
               const std::string& notes = "") {
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", label.c_str(), median.c_str(),
                baseline.c_str(), ratio.c_str(), target.c_str(), met.c_str(), notes.c_str());
}

// A smoke run gets no judgement, whatever its numbers are, so smoke is tested before met.
std::string verdict(bool met, bool smoke) {
    if (smoke) return "(smoke)";
    return met ? "met" : "NOT MET";
}

// Adds the memory rows to the table print_table() has begun. The first limits are on growth: each
// subtracts the figure of a base process at the same stage, so that the program's own footprint
// does not count, and multiplies by 1024 to compare KiB with sizes in bytes. If the measurement
// failed, one row carries the reason and nothing else is printed.
void print_memory(const MemoryFigures& m, bool smoke) {
    if (!m.ok) {
        print_row("memory figures", m.error, "", "", "", "");
        return;
    }
    const double arrays = 3 * LEVEL_ARRAY_BYTES;
    const double mib = 1024.0 * 1024.0;
    print_row("RSS after load_dataset, 1x1 file (base)", format_mib(m.base_rss_kib), "", "", "",
              "");
    {
        // The limit is an allowance on top of the base, so the ratio cell shows a difference. With
        // 104000 KiB loaded and a base of 100000 KiB, above is 4096000 bytes: "base + 3.91 MiB",
        // within the 8 MiB.
        const double above = (m.loaded_rss_kib - m.base_rss_kib) * 1024.0;
        char ratio[64];
        std::snprintf(ratio, sizeof ratio, "base + %.2f MiB", above / mib);
        print_row("RSS after load_dataset, max, nothing selected", format_mib(m.loaded_rss_kib),
                  "base " + format_mib(m.base_rss_kib), ratio, "<= base + 8 MiB",
                  verdict(above <= 8 * mib, smoke));
    }
    {
        // The base here is base_selected_kib, not the base_rss_kib of the row before, so both
        // sides have made a selection. Three arrays are 239856012 bytes, which lets the growth
        // reach 1.05 times that, about 240.2 MiB.
        const double above = (m.selected_rss_kib - m.base_selected_kib) * 1024.0;
        print_row("RSS after the first selection, max float", format_mib(m.selected_rss_kib),
                  "base " + format_mib(m.base_selected_kib),
                  format_ratio(above / arrays) + " x arrays", "<= 1.05 x 3 arrays + base",
                  verdict(above <= 1.05 * arrays, smoke));
    }
    {
        // VmHWM is the high-water mark of resident memory and does not fall when memory is freed,
        // so a buffer used just during the read still shows in it. That is why the limit adds the
        // packed buffer: 239856012 + 39976002 bytes, times 1.05, is about 280.2 MiB.
        const double above = (m.packed_hwm_kib - m.base_hwm_kib) * 1024.0;
        const double limit = arrays + PACKED_BUFFER_BYTES;
        print_row("peak RSS (VmHWM) up to the end of the packed read, max",
                  format_mib(m.packed_hwm_kib), "base peak " + format_mib(m.base_hwm_kib),
                  format_ratio(above / limit) + " x (arrays + buffer)",
                  "<= 1.05 x (3 arrays + 16-bit buffer) + base",
                  verdict(above <= 1.05 * limit, smoke));
    }
    // A negative total means there is no idle measurement, and the row is left out rather than
    // printed with made-up numbers.
    if (m.idle_classic.total_kib >= 0) {
        // A classic file is read in the viewer and by readers started for its read alone,
        // so none is kept idle once it is open.
        const IdleMemory& classic = m.idle_classic;
        const IdleMemory& nc4 = m.idle_nc4;
        std::string baseline, ratio;
        // The netCDF-4 total is a divisor, so it must be above zero. Without it the row still
        // appears, with empty baseline and ratio cells.
        if (nc4.total_kib > 0) {
            baseline = "max netCDF-4 open " + format_mib(nc4.total_kib);
            ratio = format_ratio(static_cast<double>(classic.total_kib) / static_cast<double>(nc4.total_kib));
        }
        std::string notes = std::to_string(classic.readers) + " readers idle, " + format_mib(classic.readers_kib);
        if (nc4.total_kib > 0)
            notes += "; netCDF-4: " + std::to_string(nc4.readers) + " readers idle, " + format_mib(nc4.readers_kib);
        // The verdict rests on the number of idle readers alone; the memory sizes and their ratio
        // are shown for information.
        print_row("private RSS at rest, viewer + idle readers, max float open, one selection made",
                  format_mib(classic.total_kib), baseline, ratio, "no reader idle",
                  verdict(classic.readers == 0, smoke), notes);
    }
    for (const MemoryFigures::Peak& p : m.peaks) {
        // A peak without its bare read has nothing to be divided by.
        if (p.bare_kib <= 0) continue;
        const double ratio = static_cast<double>(p.peak_kib) / static_cast<double>(p.bare_kib);
        // Tags other than "float" and "nc4" fall through to the deflated label, so a new kind of
        // file needs its own branch here.
        const std::string name = p.tag == "float" ? "max float" : p.tag == "nc4" ? "max netCDF-4" : "max netCDF-4 deflated";
        // No base is subtracted in this row: whole peak against whole peak. The limit is
        // inclusive, so 330000 KiB against 300000 KiB gives 1.100 and is met.
        print_row("peak RSS, viewer + readers (each by its private memory), load + first selection, " + name,
                  format_mib(p.peak_kib), "bare seven-variable read " + format_mib(p.bare_kib), format_ratio(ratio),
                  "<= 1.10", verdict(ratio <= 1.10, smoke),
                  std::to_string(p.readers) + " readers, " + format_mib(p.readers_kib) + " of their own");
    }
}

}  // namespace

// Returning true tells the library to go on and run the benchmarks. Nothing is printed about the
// machine, which keeps stdout free for the table.
bool CollectingReporter::ReportContext(const Context&) {
    return true;
}

// Files both single repetitions and the library's aggregates of them. The key is the function name
// without benchmark arguments, so runs that differ just in such arguments would share one entry;
// the names used here carry their variant after a slash inside the name itself. The entry is
// created before the error check, which lets a benchmark that failed still get a row.
void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        Measured& m = results_[run.run_name.function_name];
        // An error stays: later good repetitions do not clear it, and print_table() then shows the
        // message in place of a median.
        if (run.error_occurred) {
            m.error = run.error_message;
            std::fprintf(stderr, "%-40s error: %s\n", run.run_name.function_name.c_str(),
                         run.error_message.c_str());
            continue;
        }
        // Both counters are optional and found by name, so these strings must match the ones the
        // benchmarks set.
        auto faults = run.counters.find("page_faults");
        auto paired = run.counters.find("paired_ratio");
        // Aggregates are kept out of the samples; a mean or a standard deviation counted as a
        // repetition would distort the median that finish() may take. Of the aggregates, just the
        // median is used.
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "median") {
                m.median = seconds_of(run);
                if (faults != run.counters.end()) m.page_faults = faults->second.value;
                if (paired != run.counters.end()) m.paired_ratio = paired->second.value;
                std::fprintf(stderr, "%-40s median %s\n", run.run_name.function_name.c_str(),
                             format_time(m.median).c_str());
            }
            continue;
        }
        m.samples.push_back(seconds_of(run));
        // The page faults of the last repetition win, unless a median aggregate replaces them,
        // while the paired ratios are all collected for finish() to take their median.
        if (faults != run.counters.end()) m.page_faults = faults->second.value;
        if (paired != run.counters.end()) m.paired_samples.push_back(paired->second.value);
        std::fprintf(stderr, "%-40s %s\n", run.run_name.function_name.c_str(),
                     format_time(m.samples.back()).c_str());
    }
}

// Fills in what the library left open. It reports no aggregates for a single repetition, so there
// the median comes from the samples kept by ReportRuns(). A benchmark without a good sample stays
// at -1.
Results CollectingReporter::finish() {
    for (auto& [name, m] : results_) {
        if (m.median < 0) m.median = median_of(m.samples);
        if (m.paired_ratio < 0 && !m.paired_samples.empty())
            m.paired_ratio = median_of(m.paired_samples);
    }
    return results_;
}

// The order of rows comes from TIME_ROWS, not from the order in which the benchmarks ran, and a
// result that no row names is not printed. Header, time rows and memory rows form one Markdown
// table, so no blank line may come between them.
void print_table(const Results& results, const MemoryFigures& memory, bool smoke) {
    std::printf("| figure | median | baseline (median) | ratio | target | met | notes |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Row& row : TIME_ROWS) {
        auto figure = results.find(row.figure);
        // A figure that was filtered out of the run leaves no row at all.
        if (figure == results.end()) continue;
        const Measured& m = figure->second;
        if (!m.error.empty()) {
            print_row(row.label, "error: " + m.error, "", "", "", "");
            continue;
        }
        std::string baseline, ratio;
        // Stays at -1 when there is no baseline to divide by; the checks for judged >= 0 below
        // keep that from passing as a very small ratio.
        double r = -1;
        if (row.baseline != nullptr) {
            // A baseline left out by --benchmark_filter leaves the figure without a ratio.
            auto base = results.find(row.baseline);
            // Requiring a median above zero prevents a division by zero and turns away a baseline
            // that has no measurement.
            if (base != results.end() && base->second.median > 0) {
                r = m.median / base->second.median;
                baseline = format_time(base->second.median);
                ratio = format_ratio(r);
            }
        }
        std::string target, met, notes;
        // A paired measurement, where there is one, judges: it is the same ratio with
        // less of the machine's noise in it.
        double judged = r;
        if (row.paired != nullptr) {
            auto pair = results.find(row.paired);
            // Both ratios are shown but the paired one decides: a direct 1.120 with a paired 1.080
            // prints "1.120 (paired 1.080)" and meets a limit of 1.10. In a row without a baseline
            // the cell holds the paired part alone.
            if (pair != results.end() && pair->second.paired_ratio > 0) {
                judged = pair->second.paired_ratio;
                ratio += " (paired " + format_ratio(judged) + ")";
            }
        }
        if (row.target == Target::Paired) {
            char limit[32];
            std::snprintf(limit, sizeof limit, "<= %.2f x serial", row.limit);
            target = limit;
            // Rows of this kind have no baseline, so without a paired ratio judged is still -1 and
            // the verdict is "NOT MET".
            met = verdict(judged >= 0 && judged <= row.limit, smoke);
        } else if (row.target == Target::Ratio) {
            char limit[32];
            std::snprintf(limit, sizeof limit, "<= %.2f x baseline", row.limit);
            target = limit;
            met = verdict(judged >= 0 && judged <= row.limit, smoke);
        } else if (row.target == Target::Seconds) {
            // The median is held against the limit in seconds. Such a row may name a baseline too,
            // but its ratio is then just information.
            target = "<= " + format_time(row.limit);
            met = verdict(m.median <= row.limit, smoke);
        }
        // Zero faults is a measured count and is printed; a negative number means the benchmark
        // set no such counter.
        if (m.page_faults >= 0) {
            char text[48];
            std::snprintf(text, sizeof text, "%.0f page faults", m.page_faults);
            notes = text;
        }
        print_row(row.label, format_time(m.median), baseline, ratio, target, met, notes);
    }
    print_memory(memory, smoke);
}
