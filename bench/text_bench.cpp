// The texts, page moves, plot and CSV file, on the max float file with its longest
// profile selected; each text beside a plain snprintf loop writing the same lines.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "argo/level_reader.h"
#include "bench/bench.h"
#include "core/dataset.h"
#include "plot/plot.h"
#include "text/level_text.h"
#include "text/list_text.h"
#include "files/text_file.h"

namespace {

// Times the text builders, page moves, plot and CSV file write, and registers each under the name
// the report looks up. The snprintf functions write the same lines through put_line() into a
// caller's buffer, and compare_with_builder() checks some of them against the builder's text once
// the timing is over. The benchmarks share the viewer from loaded_viewer(), so those that move a
// page save its state and put it back. Buffers are sized in lines of LINE_ROOM bytes, which is
// also the limit snprintf gets, so at least that much must be free at the write position.
constexpr size_t LINE_ROOM = 256;

// Appends one formatted line cut to `cut` characters, as the builders do, into a
// preallocated buffer; returns the new end.
template <typename... Args>
size_t put_line(char* buffer, size_t used, size_t cut, const char* format, Args... args) {
    // snprintf returns the length the whole line would have had, which can be more than it wrote.
    // Taking the smaller of that and cut keeps `used` inside the written text, provided cut is at
    // most 255.
    int n = std::snprintf(buffer + used, LINE_ROOM, format, args...);
    used += std::min(static_cast<size_t>(n), cut);
    // The newline replaces the terminating zero, or the first character cut off, so the buffer is
    // no C string and its length has to travel with it. At a cut of 255 the newline lands in the
    // last of the 256 bytes.
    buffer[used++] = '\n';
    return used;
}

// Rows count from 1 and array indexes from 0. The fixed widths keep the columns aligned: row 7,
// platform 2900123, 2004/03/09, 35.5 and -5.25 give "0007,2900123,2004/03/09,+35.500,  -5.250", 40
// characters.
size_t snprintf_list_csv(const ProfileTable& t, int rows, char* buffer) {
    size_t used = 0;
    for (int r = 1; r <= rows; ++r) {
        const int i = r - 1;
        used = put_line(buffer, used, 255, "%04d,%07d,%04d/%02d/%02d,%+7.3f,%+8.3f", r,
                        t.platform[i], t.year[i], t.month[i], t.day[i],
                        static_cast<double>(t.latitude[i]), static_cast<double>(t.longitude[i]));
    }
    return used;
}

// A full WMO-number page: the two lines kept for the heading, then 30 rows.
size_t snprintf_list_page(const ProfileTable& t, int first, char* buffer) {
    size_t used = 0;
    // Two blank lines of 26 spaces, 54 bytes with their newlines, stand in for the heading.
    for (int k = 0; k < 2; ++k) {
        std::memset(buffer + used, ' ', 26);
        used += 26;
        buffer[used++] = '\n';
    }
    // Writes a full page without looking at the number of profiles, so `first` must leave
    // PAGE_SIZE rows up to the end of the table.
    for (int r = first; r < first + PAGE_SIZE; ++r) {
        const int i = r - 1;
        // The remainder keeps the row number at three digits, so row 1234 shows as 234. The widths
        // then add up to 3 + 2 + 7 + 1 + 7 + 1 + 8 = 29, the cut of the line.
        used = put_line(buffer, used, 29, "%03d  %07d %+7.3f %+8.3f", r % 1000, t.platform[i],
                        static_cast<double>(t.latitude[i]), static_cast<double>(t.longitude[i]));
    }
    return used;
}

// Writes levels first to last, both included and counted from 1, of one profile.
size_t snprintf_levels(const ProfileDataset& d, int profile, int first, int last, bool csv,
                       char* buffer) {
    size_t used = 0;
    // The levels of a profile lie side by side, one profile after another: with 500 levels,
    // profile 3 starts at index 2 * 500 = 1000. The profile must be at least 1, since the
    // subtraction is made before the cast to an unsigned type.
    const size_t base = static_cast<size_t>(profile - 1) * d.n_levels;
    for (int l = first; l <= last; ++l) {
        const size_t i = base + static_cast<size_t>(l - 1);
        // A page line is three fields of six characters and two spaces, which makes the cut of 20.
        // The CSV form uses the same widths with commas and is cut at 255.
        used =
            put_line(buffer, used, csv ? 255 : 20, csv ? "%6.1f,%6.3f,%6.3f" : "%6.1f %6.3f %6.3f",
                     static_cast<double>(d.levels.pres[i]), static_cast<double>(d.levels.temp[i]),
                     static_cast<double>(d.levels.psal[i]));
    }
    return used;
}

// A baseline only counts if it writes what the builder writes.
void compare_with_builder(const char* what, const char* buffer, size_t used,
                          const std::string& built) {
    // Sizes are compared first, so memcmp reads no further than both texts reach. A difference
    // prints a note and the timings still count, so stderr has to be read after a format change.
    if (built.size() != used || std::memcmp(built.data(), buffer, used) != 0) {
        std::fprintf(
            stderr,
            "velmo_bench: note: the snprintf baseline of %s differs from the builder's text\n",
            what);
    }
}

// Puts a carriage return before each newline, so "a\nb" becomes "a\r\nb". The extra sixteenth of
// room is enough without regrowth as long as lines average 16 bytes or more.
std::string crlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The CSV list of every profile; `fresh_text` builds into a new text each time, as the
// save flow does, so it also pays the growth.
void snprintf_list_csv_bench(benchmark::State& state) {
    const Viewer& v = loaded_viewer();
    const int rows = static_cast<int>(v.dataset.n_prof);
    auto buffer = std::make_unique<char[]>(static_cast<size_t>(rows + 1) * LINE_ROOM);
    for (auto _ : state) {
        size_t used = snprintf_list_csv(v.dataset.profiles, rows, buffer.get());
        // The loop never reads what it wrote. These two calls make the compiler treat the length
        // and the buffer as used, so that it cannot drop the work being timed.
        benchmark::DoNotOptimize(used);
        benchmark::ClobberMemory();
    }
    std::string built;
    // The check comes after the loop and writes the lines once more, so neither the builder nor
    // the comparison enters the baseline's time.
    build_list_text(v.dataset.profiles, TextForm::Csv, ListMode::Wmo, PAGE_SIZE, 1, rows, built);
    const size_t used = snprintf_list_csv(v.dataset.profiles, rows, buffer.get());
    compare_with_builder("the CSV list", buffer.get(), used, built);
}

void build_list_csv_bench(benchmark::State& state, bool fresh_text) {
    const Viewer& v = loaded_viewer();
    const int rows = static_cast<int>(v.dataset.n_prof);
    std::string kept;
    for (auto _ : state) {
        std::string fresh;
        // `kept` outlives the iterations, so room it has grown can be used again. `fresh` is
        // created and destroyed inside the loop, and both its growth and its release are timed.
        std::string& out = fresh_text ? fresh : kept;
        build_list_text(v.dataset.profiles, TextForm::Csv, ListMode::Wmo, PAGE_SIZE, 1, rows, out);
        benchmark::DoNotOptimize(out.data());
    }
}

void paired_list_csv_bench(benchmark::State& state) {
    const Viewer& v = loaded_viewer();
    const int rows = static_cast<int>(v.dataset.n_prof);
    // Shared ownership lets the lambdas be copied while each still owns what it writes into. The
    // viewer is captured by reference and must outlive them.
    auto buffer = std::shared_ptr<char[]>(new char[static_cast<size_t>(rows + 1) * LINE_ROOM]);
    auto out = std::make_shared<std::string>();
    PairedSide baseline{[&v, rows, buffer] {
        benchmark::DoNotOptimize(snprintf_list_csv(v.dataset.profiles, rows, buffer.get()));
        return true;
    }};
    PairedSide figure{[&v, rows, out] {
        build_list_text(v.dataset.profiles, TextForm::Csv, ListMode::Wmo, PAGE_SIZE, 1, rows, *out);
        benchmark::DoNotOptimize(out->data());
        return true;
    }};
    run_paired(state, baseline, figure);
}

void snprintf_list_page_bench(benchmark::State& state) {
    const Viewer& v = loaded_viewer();
    // Two heading lines and PAGE_SIZE rows need PAGE_SIZE + 2 lines, so one line is spare. The
    // size is a constant, which lets the buffer live on the stack.
    char buffer[(PAGE_SIZE + 3) * LINE_ROOM];
    for (auto _ : state) {
        size_t used = snprintf_list_page(v.dataset.profiles, 1, buffer);
        benchmark::DoNotOptimize(used);
        benchmark::ClobberMemory();
    }
    std::string built;
    build_list_text(v.dataset.profiles, TextForm::Page, ListMode::Wmo, PAGE_SIZE, 1, PAGE_SIZE, built);
    // The buffer is filled by the call in the argument list. That works in any order of
    // evaluation, because the other argument is just its address.
    compare_with_builder("the list page", buffer, snprintf_list_page(v.dataset.profiles, 1, buffer),
                         built);
}

void build_list_page_bench(benchmark::State& state) {
    const Viewer& v = loaded_viewer();
    std::string out;
    for (auto _ : state) {
        build_list_text(v.dataset.profiles, TextForm::Page, ListMode::Wmo, PAGE_SIZE, 1, PAGE_SIZE, out);
        benchmark::DoNotOptimize(out.data());
    }
}

// The levels of the selected profile: all of them as CSV, or one display page.
int last_level(const Viewer& v, bool csv) {
    // A file may have fewer levels than a page has rows. Baseline and builder both take their end
    // from here, so they cover the same range.
    const int n = static_cast<int>(v.dataset.n_levels);
    return csv ? n : std::min(PAGE_SIZE, n);
}

void snprintf_levels_bench(benchmark::State& state, bool csv) {
    const Viewer& v = loaded_viewer();
    const int p = v.state.selected, last = last_level(v, csv);
    auto buffer = std::make_unique<char[]>(static_cast<size_t>(last + 1) * LINE_ROOM);
    for (auto _ : state) {
        size_t used = snprintf_levels(v.dataset, p, 1, last, csv, buffer.get());
        benchmark::DoNotOptimize(used);
        benchmark::ClobberMemory();
    }
    // Just the CSV form is compared; a change to the page form has to be carried over to
    // snprintf_levels() by hand.
    if (csv) {
        std::string built;
        build_level_text(v.dataset.levels, v.dataset.n_levels, TextForm::Csv, PAGE_SIZE, p, 1, last, built);
        const size_t used = snprintf_levels(v.dataset, p, 1, last, true, buffer.get());
        compare_with_builder("the level CSV", buffer.get(), used, built);
    }
}

void build_levels_bench(benchmark::State& state, bool csv) {
    const Viewer& v = loaded_viewer();
    const int p = v.state.selected, last = last_level(v, csv);
    std::string out;
    for (auto _ : state) {
        build_level_text(v.dataset.levels, v.dataset.n_levels, csv ? TextForm::Csv : TextForm::Page,
                         PAGE_SIZE, p, 1, last, out);
        benchmark::DoNotOptimize(out.data());
    }
}

// A page move is 30 single steps and one rebuild; at the end the window goes back to the
// top by plain assignment, so every timed move is a move that can happen.
void list_page_forward_bench(benchmark::State& state) {
    Viewer& v = loaded_viewer();
    const BrowseState saved = v.state;
    const int n = static_cast<int>(v.dataset.n_prof);
    for (auto _ : state) {
        // Once the window ends at the last profile there is no page ahead, so it returns to the
        // top before the next move. The two assignments build no text, and their cost is small
        // beside the move.
        if (v.state.list_last >= n) {
            v.state.list_first = 1;
            v.state.list_last = std::min(PAGE_SIZE, n);
        }
        benchmark::DoNotOptimize(list_page_forward(v));
    }
    v.state = saved;
    list_page_back(v);  // rebuilds the list page of the restored window
}

void level_page_forward_bench(benchmark::State& state) {
    Viewer& v = loaded_viewer();
    const BrowseState saved = v.state;
    const int n = static_cast<int>(v.dataset.n_levels);
    for (auto _ : state) {
        if (v.state.level_last >= n) {
            v.state.level_first = 1;
            v.state.level_last = std::min(PAGE_SIZE, n);
        }
        benchmark::DoNotOptimize(level_page_forward(v));
    }
    // Assigning the state brings back the window but not the text built for it, so the pane is
    // rebuilt for whatever benchmark uses the viewer next.
    v.state = saved;
    refresh_level_pane(v);
}

void build_plot_bench(benchmark::State& state, PlotMode mode) {
    const Viewer& v = loaded_viewer();
    for (auto _ : state) {
        // The axes come ready from the dataset and are not part of the time, while the picture is
        // new in each iteration, its release included.
        PlotPicture picture = build_plot(mode, v.state.selected, v.dataset, v.dataset.axes);
        benchmark::DoNotOptimize(picture.data());
    }
}

std::string list_csv() {
    const Viewer& v = loaded_viewer();
    return profile_list_csv(v.dataset);
}

void plain_write_bench(benchmark::State& state, const std::string& folder) {
    // The text is built and converted before the loop, so that just the file work is timed.
    const std::string bytes = crlf(list_csv());
    const std::string path = folder + "/plain.csv";
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The chain stops at the first failure. A write that took fewer bytes than asked counts as
        // failed, and fsync runs just after a complete one.
        bool ok = fd >= 0 &&
                  ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                  ::fsync(fd) == 0;
        // close() stands before `ok` so that it runs even when the write failed; the other way
        // round the descriptor would leak. Its own failure also counts.
        if (fd >= 0) ok = ::close(fd) == 0 && ok;
        if (!ok) {
            // The reporter keeps this message and prints it in the table in place of a median. The
            // break is needed because the call itself does not leave the loop.
            state.SkipWithError("the plain write failed");
            break;
        }
    }
    ::unlink(path.c_str());
}

void write_text_file_bench(benchmark::State& state, const std::string& folder) {
    const std::string text = list_csv();
    const std::string path = folder + "/list.csv";
    for (auto _ : state) {
        // Takes the text with bare newlines, unlike the plain write, which gets its bytes already
        // converted. Zero means success.
        if (write_text_file(path, text) != 0) {
            state.SkipWithError("write_text_file failed");
            break;
        }
    }
    ::unlink(path.c_str());
}

using benchmark::kMicrosecond;
using benchmark::kMillisecond;
using benchmark::RegisterBenchmark;

}  // namespace

// The names are the keys of TIME_ROWS in the report, so a rename has to be made in both places.
// Extra arguments after the function are stored with the benchmark and passed on each call. The
// time unit does not affect the table, which converts to seconds first.
void register_text_benchmarks(const BenchInputs& inputs) {
    configure(RegisterBenchmark("snprintf_list_csv/9999", snprintf_list_csv_bench), kMillisecond);
    configure(RegisterBenchmark("build_list_text/csv_9999", build_list_csv_bench, false),
              kMillisecond);
    configure(RegisterBenchmark("build_list_text/csv_9999_new_text", build_list_csv_bench, true),
              kMillisecond);
    // This is the paired measurement that judges the CSV list row: where it gives a ratio, that
    // ratio and not the quotient of the two medians is held against the limit of 1.3.
    configure(RegisterBenchmark("paired/build_list_text/csv_9999", paired_list_csv_bench),
              kMillisecond);
    configure(RegisterBenchmark("snprintf_list_page/30", snprintf_list_page_bench), kMicrosecond);
    configure(RegisterBenchmark("build_list_text/page_30", build_list_page_bench), kMicrosecond);

    configure(RegisterBenchmark("snprintf_level_csv/all", snprintf_levels_bench, true),
              kMicrosecond);
    configure(RegisterBenchmark("build_level_text/csv_all", build_levels_bench, true),
              kMicrosecond);
    configure(RegisterBenchmark("snprintf_level_page/30", snprintf_levels_bench, false),
              kMicrosecond);
    configure(RegisterBenchmark("build_level_text/page_30", build_levels_bench, false),
              kMicrosecond);

    // One iteration is a whole page move, so the row's limit of 50e-6 s applies to all its steps
    // and the rebuild together.
    configure(RegisterBenchmark("list_page_forward", list_page_forward_bench), kMicrosecond);
    configure(RegisterBenchmark("level_page_forward", level_page_forward_bench), kMicrosecond);

    configure(RegisterBenchmark("build_plot/profiles", build_plot_bench, PlotMode::Profiles),
              kMicrosecond);
    configure(RegisterBenchmark("build_plot/ts", build_plot_bench, PlotMode::TsDiagram), kMicrosecond);

    configure(RegisterBenchmark("plain_write_fsync/list_csv", plain_write_bench, inputs.temp_dir),
              kMillisecond);
    configure(RegisterBenchmark("write_text_file/list_csv", write_text_file_bench, inputs.temp_dir),
              kMillisecond);
}
