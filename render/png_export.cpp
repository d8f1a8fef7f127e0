/*
 * Loads a data file into a viewer without a window, steers that viewer through its own browsing
 * calls, and writes the plot box as PNG. A picture is painted into the shared Frame, cropped and
 * enlarged to an RgbImage, encoded, then put on disk by write_picture. A single profile takes that
 * path once and is synced at once. For all profiles, run_ranges hands index ranges to workers that
 * repeat it unsynced, and one sync of the folder follows. Failures travel back as an exit code and
 * a finished message line, and each step runs only if those before it succeeded.
 */
#include "render/png_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/posix_io.h"
#include "base/range_workers.h"
#include "core/browse.h"
#include "core/messages.h"
#include "core/quality_view.h"
#include "core/shown_levels.h"
#include "files/text_file.h"
#include "plot/plot.h"
#include "render/font_glyphs.h"
#include "render/pixel_surface.h"
#include "render/png_file.h"
#include "render/raster.h"
#include "text/texts.h"
#include "ui/main_window.h"
#include "ui/paint.h"

namespace {

// The client area the window paints into, cleared to its background as a new one is.
struct Frame {
    // Must stay declared before buffer: members are initialised in declaration order, and buffer
    // takes its pointer from this vector. A copied Frame would still point at the pixels of the
    // one it was copied from.
    std::vector<uint32_t> pixels =
        std::vector<uint32_t>(size_t{MAIN_WINDOW_WIDTH} * MAIN_WINDOW_HEIGHT, pixel_of(BUTTON_FACE));
    PixelBuffer buffer{pixels.data(), MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT, MAIN_WINDOW_WIDTH};
};

// The plot box of the current plot kind, each pixel repeated `scale` times both ways.
RgbImage plot_box_image(const Viewer& viewer, FontGlyphs& glyphs, Frame& frame, int scale) {
    // The glyphs drawn here instead of by the window's toolkit.
    PixelSurface surface(frame.buffer, [&](PixelBuffer& buffer, const FontRequest& font, const GlyphCell& glyph,
                                           Colour colour) { glyphs.draw(buffer, font, glyph, colour); });
    paint_plot_area(viewer, false, surface);
    const PlotLayout box = plot_layout(viewer.state.plot_mode);
    RgbImage image;
    // The layout's edges are in frame pixels with right and bottom exclusive, so a box from 40 to
    // 340 is 300 wide, and 600 at scale 2.
    image.width = (box.box_right - box.box_left) * scale;
    image.height = (box.box_bottom - box.box_top) * scale;
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    uint8_t* out = image.rgb.data();
    for (int y = box.box_top; y < box.box_bottom; ++y) {
        // Remembers where this output row begins, because out has moved past it by the time the
        // row is duplicated below.
        uint8_t* row = out;
        const uint32_t* in = frame.buffer.pixels + static_cast<size_t>(y) * frame.buffer.stride;
        for (int x = box.box_left; x < box.box_right; ++x) {
            const uint32_t pixel = in[x];  // 0xFFRRGGBB
            for (int s = 0; s < scale; ++s) {
                *out++ = static_cast<uint8_t>(pixel >> 16);
                *out++ = static_cast<uint8_t>(pixel >> 8);
                *out++ = static_cast<uint8_t>(pixel);
            }
        }
        // The pixel loop has already written the first copy, hence the start at 1: scale 2 copies
        // the row once, scale 1 not at all. Stepping out by a whole row leaves it at the start of
        // the next source row's output.
        for (int s = 1; s < scale; ++s, out += image.width * 3)
            std::memcpy(out, row, static_cast<size_t>(image.width) * 3);
    }
    return image;
}

// The dataset goes back on every way out.
struct Session {
    Viewer viewer;
    ~Session() { release_dataset(viewer.dataset); }
};

PngExportResult write_failure(const std::string& path, int err) {
    return {EXIT_WRITE_FAILED, failure_line(path, WRITE_FAILED_TEXT, std::strerror(err))};
}

// One picture of the viewer's current plot to `path`.
PngExportResult write_picture(const std::string& file, const std::string& path,
                              const Viewer& viewer, FontGlyphs& glyphs, Frame& frame, int scale,
                              bool synced) {
    // The rename would put the picture in the data file's place.
    if (same_file(path, file)) return {EXIT_WRITE_FAILED, failure_line(path, DATA_FILE_TARGET_TEXT, "")};
    const std::string png = encode_png(plot_box_image(viewer, glyphs, frame, scale));
    // encode_png signals failure by an empty string and gives no errno, so one is supplied for the
    // message.
    if (png.empty()) return write_failure(path, ENOMEM);
    // With synced false the bytes may not have reached the disk on return; the caller then owes a
    // sync_folder.
    if (const int err = write_whole_file(path, png, synced)) return write_failure(path, err);
    return {};
}

// Pages the list as its buttons do until `profile` shows, then selects its row.
BrowseResult select_profile_number(Viewer& viewer, int32_t profile) {
    while (viewer.state.list_first > profile) {
        const int32_t first = viewer.state.list_first;
        list_page_back(viewer);
        // A page that leaves list_first where it was means the list can go no further; without
        // this the loop would never end.
        if (viewer.state.list_first == first) break;
    }
    while (viewer.state.list_last < profile) {
        const int32_t first = viewer.state.list_first;
        list_page_forward(viewer);
        if (viewer.state.list_first == first) break;
    }
    // Rows count from 1 at the top of the page: with list_first 21, profile 25 is row 5.
    return select_row(viewer, profile - viewer.state.list_first + 1);
}

// The folder's pictures go to disk together, once, as velmo-csv's folders do.
int sync_folder(const std::string& folder) {
    // syncfs needs a descriptor on the file system to be flushed, and the folder's own will do. It
    // flushes that whole file system, so files written by other processes are covered too.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // errno is saved before close, which may overwrite it.
    const int err = ::syncfs(fd) != 0 ? errno : 0;
    ::close(fd);
    return err;
}

// "velmo: 1234/9999 pictures" on standard error, kept on one line, when it is a terminal.
class ProgressLine {
public:
    void show(uint32_t done, uint32_t total) {
        if (!live_) return;
        // The carriage return goes back to the line's start and the escape erases the rest, so a
        // shorter text leaves no remains of a longer one.
        std::fprintf(stderr, "\r\033[Kvelmo: %u/%u pictures", done, total);
        std::fflush(stderr);
        shown_ = true;
    }
    void clear() {
        // Writes nothing unless a line was shown, which keeps escape sequences out of a redirected
        // standard error.
        if (shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

private:
    bool live_ = ::isatty(2) == 1;
    bool shown_ = false;
};

}  // namespace

std::string profile_file_name(const std::string& input, int32_t profile, uint32_t count, const char* extension) {
    const size_t slash = input.find_last_of('/');
    std::string stem = slash == std::string::npos ? input : input.substr(slash + 1);
    // Searched after the folder part is cut off, so a dot in a folder's name is not taken for an
    // extension.
    const size_t dot = stem.find_last_of('.');
    // Only the last extension goes, and a name whose sole dot comes first, such as ".nc", stays
    // whole.
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    std::string number = std::to_string(profile);
    const size_t digits = std::to_string(count).size();
    // Profile 7 of 1234 becomes "0007", so "/data/run.nc" gives "run-0007.png".
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    return stem + "-" + number + "." + extension;
}

std::string profile_png_name(const std::string& input, int32_t profile, uint32_t count) {
    return profile_file_name(input, profile, count, "png");
}

PngExportResult export_png(const std::string& file, const PngExport& request,
                           const ViewOptions& view) {
    auto session = std::make_unique<Session>();
    Viewer& viewer = session->viewer;
    viewer.options = view;

    // The viewer's loading: the file, then what its options need beside the levels.
    std::string summary;
    ReadFailure failure;
    const LoadResult loaded = load_dataset(viewer.dataset, file, summary, &failure);
    if (loaded != LoadResult::Loaded)
        return {EXIT_LOAD_FAILED, failure_line(file, load_result_text(loaded).c_str(), cause_of(failure))};
    // A variable the options need and the file lacks is a failed read, as in velmo-csv,
    // though the window refuses such a file at loading.
    choose_shown_columns(viewer.dataset, viewer.options);
    QualityResult quality = read_quality_at_load(viewer.dataset, viewer.options, viewer.quality);
    // Runs only when the quality read succeeded, so the check below reports whichever read failed
    // first.
    if (quality.status == 0) quality = read_shown_at_load(viewer.dataset, viewer.options, viewer.shown);
    if (quality.status != 0)
        return {EXIT_READ_FAILED, failure_line(file, READ_FAILED_TEXT, cause_of(quality.failure))};

    start_browsing(viewer);
    const uint32_t count = viewer.dataset.n_prof;
    const bool every = request.profile == 0;
    // The test for numbers below 1 comes before the cast, which would turn a negative number into
    // a huge count.
    if (!every && (request.profile < 1 || static_cast<uint32_t>(request.profile) > count))
        return {EXIT_USAGE,
                "no profile " + std::to_string(request.profile) + ": the file holds profiles 1 to " +
                    std::to_string(count),
                true};
    if (viewer.state.plot_mode != request.plot) toggle_plot_mode(viewer);
    const int scale = request.scale == 2 ? 2 : 1;
    FontGlyphs glyphs;
    auto frame = std::make_unique<Frame>();
    // Reads viewer.read_failure when called, not here, so call it straight after the browsing step
    // that failed.
    const auto read_failed = [&] {
        return PngExportResult{EXIT_READ_FAILED,
                               failure_line(file, READ_FAILED_TEXT, cause_of(viewer.read_failure))};
    };

    if (!every) {
        if (select_profile_number(viewer, request.profile) != BrowseResult::Changed) return read_failed();
        return write_picture(file, request.out, viewer, glyphs, *frame, scale, true);
    }

    // Made before the test for an empty file, so a file without profiles still leaves its folder
    // and counts as success.
    if (const int err = make_folders(request.out)) return write_failure(request.out, err);
    if (count == 0) return {};
    const std::string folder = request.out.back() == '/' ? request.out : request.out + "/";
    // The levels are read here, once, before the workers are forked: they share them.
    if (select_row(viewer, 1) != BrowseResult::Changed) return read_failed();
    RangeJob job;
    job.count = count;
    job.workers = request.jobs > 0 ? request.jobs : available_cores();
    // Indices are zero-based and last is excluded; profile numbers are one more. The viewer and
    // frame captured here are each worker process's own copies after the fork.
    job.work = [&](uint32_t first, uint32_t last) -> RangeStop {
        for (uint32_t i = first; i < last; ++i) {
            const int32_t profile = static_cast<int32_t>(i) + 1;
            // Profile 1 is already selected before the fork. A worker starting at index 100 still
            // has profile 1 selected, so it pages to 101, then reaches 102 onwards by single
            // steps.
            const BrowseResult shown = viewer.state.selected == profile     ? BrowseResult::Changed
                                       : viewer.state.selected == profile - 1 ? next_profile(viewer)
                                                                              : select_profile_number(viewer, profile);
            // The message is built in the worker, whose viewer holds the cause, and carried back
            // as text.
            if (shown != BrowseResult::Changed) return {i, EXIT_READ_FAILED, read_failed().message};
            const std::string path = folder + profile_png_name(file, profile, count);
            PngExportResult written = write_picture(file, path, viewer, glyphs, *frame, scale, false);
            if (written.exit_code != 0) return {i, written.exit_code, written.message};
        }
        return {};
    };
    ProgressLine line;
    job.progress = [&](uint32_t done) {
        if (request.progress) request.progress(done, count);
        else line.show(done, count);
    };
    const RangeStop stop = run_ranges(job);
    // Cleared before any result is returned, so a failure message does not land behind the
    // progress text.
    line.clear();
    // A worker that died could not compose its own message, so the picture's name is rebuilt here
    // from the index it stopped at.
    if (stop.code == RANGE_WORKER_DIED)
        return {EXIT_WRITE_FAILED,
                failure_line(folder + profile_png_name(file, static_cast<int32_t>(stop.index) + 1, count), WRITE_FAILED_TEXT,
                             stop.message.c_str())};
    if (stop.code != 0) return {stop.code, stop.message};
    if (const int err = sync_folder(request.out)) return write_failure(request.out, err);
    return {};
}
