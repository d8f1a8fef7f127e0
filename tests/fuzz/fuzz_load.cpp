// libFuzzer target: one input is one file, taken through loading and the first
// selection as the viewer would, with every text and both plots built.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/browse.h"
#include "core/dataset.h"
#include "plot/plot.h"
#include "text/level_text.h"
#include "text/list_text.h"

namespace {

// One file per process, so parallel fuzzing jobs never share it.
const std::string& input_path() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/velmo-fuzz-" +
               std::to_string(::getpid()) + ".nc";
    }();
    return path;
}

// netCDF hands a file with an HDF5 or HDF4 signature to those libraries, which are not
// instrumented and crash or hang on damaged files within seconds. The viewer reads such
// files in its reader process; the classic run leaves them out, so that it measures the
// viewer and the classic reader, and a run of their own (VELMO_FUZZ_HDF5) sends them
// through the reader, where a crash or hang of the reader is a handled failure. The library looks for the HDF5 signature at 0, 512,
// 1024, 2048 and so on; 512-byte steps cover every place it looks.
bool handed_to_hdf(const uint8_t* data, size_t size) {
    static const char hdf5[] = "\x89HDF\r\n\x1a\n";
    static const char hdf4[] = "\x0e\x03\x13\x01";
    if (size >= 4 && std::memcmp(data, "CDF", 3) == 0) return false;
    if (size >= 4 && std::memcmp(data, hdf4, 4) == 0) return true;
    for (size_t at = 0; at + 8 <= size; at += 512) {
        if (std::memcmp(data + at, hdf5, 8) == 0) return true;
    }
    return false;
}

bool write_input(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(input_path().c_str(), "wb");
    if (f == nullptr) return false;
    const bool whole = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && whole;
}

// Touches every byte of a text, so a read of uninitialised or freed memory shows.
size_t checksum(const std::string& text) {
    size_t sum = 0;
    for (unsigned char c : text) sum += c;
    return sum;
}

void browse(Viewer& viewer) {
    start_browsing(viewer);
    const BrowseResult first = select_row(viewer, 1);
    volatile size_t sink = checksum(viewer.texts.list_text) + checksum(viewer.texts.level_text);

    const ProfileDataset& d = viewer.dataset;
    const int n_prof = static_cast<int>(d.n_prof);
    std::string text;
    for (ListMode mode : {ListMode::Wmo, ListMode::Date}) {
        build_list_text(d.profiles, TextForm::Page, mode, PAGE_SIZE, 1, n_prof, text);
        sink = sink + checksum(text);
    }
    sink = sink + checksum(profile_list_csv(d));
    if (first == BrowseResult::Changed)
        sink = sink + checksum(profile_levels_csv(d, viewer.state.selected));
    for (int i = 0; i < 2; ++i) {
        const PlotPicture picture = build_plot(viewer.state.plot_mode, viewer.state.selected, d, d.axes);
        sink = sink + picture.size();
        toggle_plot_mode(viewer);
    }
    // The moves a user makes next, each rebuilding a pane from the data read.
    for (BrowseResult (*move)(Viewer&) : {list_page_forward, level_page_forward, next_profile,
                                          level_step_forward, previous_profile, toggle_list_mode}) {
        move(viewer);
    }
    sink = sink + checksum(viewer.texts.list_text) + checksum(viewer.texts.level_text);
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // VELMO_FUZZ_HDF5=1 lets them through, to look at the libraries' failures.
    static const bool hdf_too = std::getenv("VELMO_FUZZ_HDF5") != nullptr;
    if (!hdf_too && handed_to_hdf(data, size)) return -1;  // -1: never added to the corpus
    if (!write_input(data, size)) std::abort();  // the harness itself failed
    Viewer viewer;
    // A hang in the reader ends at this limit, well within libFuzzer's own.
    static const int reader_limit = std::getenv("VELMO_FUZZ_READER_TIMEOUT")
                                        ? std::atoi(std::getenv("VELMO_FUZZ_READER_TIMEOUT"))
                                        : 0;
    viewer.dataset.reader.time_limit_seconds = reader_limit;
    std::string summary;
    if (load_dataset(viewer.dataset, input_path(), summary) == LoadResult::Loaded) {
        browse(viewer);
        release_dataset(viewer.dataset);
    }
    std::remove(input_path().c_str());
    return 0;
}
