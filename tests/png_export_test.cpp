/*
 * Exercises export_png from pixels up to exit statuses. The tests write small netCDF files through
 * NcFixture or WindowFixture, export them, and then decode the PNG or compare raw bytes. Expected
 * results come from a second source where there is one: the window's own paint for the picture, a
 * one-worker export for parallel runs, and velmo-csv for statuses and messages. The program tests
 * spawn the built binaries with a display-free environment and collect standard error; they need
 * VELMO_PROGRAM, and without it tests of the same names report a skip.
 */
#include "render/png_export.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/messages.h"
#include "text/texts.h"
#include "text/encoding.h"
#include "plot/plot.h"
#include "tests/nc_fixture.h"
#include "tests/png_reading.h"
#include "tests/window_fixture.h"
#include "render/font_glyphs.h"
#include "ui/paint.h"
#include "render/pixel_surface.h"
#include "render/raster.h"

// POSIX leaves this declaration to the program; run_program reads it to build the child's
// environment.
extern char** environ;

// Under the leak checker: fontconfig loses a few hundred bytes once per process while it
// parses the system's configuration; nothing of the export's own is excused.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// Stops the leak checker from listing the suppressions it matched when the process ends.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

// The client area's pixels, cleared to the window's background, and the installed fonts.
struct ClientPixels {
    // The surface keeps a pointer into this storage, so the vector must not be resized once
    // WindowPixels is built.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(800 * 610, pixel_of(BUTTON_FACE));
    FontGlyphs glyphs;
};

// The window's paint on a plain pixel buffer, as tests/paint_test.cpp paints it, with the
// glyphs of the installed fonts.
class WindowPixels : private ClientPixels, public PixelSurface {
public:
    // ClientPixels is the first base, so the buffer exists before PixelSurface receives
    // pixels.data(). With the bases swapped, the pointer would be taken from a vector not yet
    // constructed.
    WindowPixels()
        : PixelSurface({pixels.data(), 800, 610, 800},
                       [this](PixelBuffer& buffer, const FontRequest& font, const GlyphCell& glyph, Colour colour) {
                           // Runs later, during painting, and reaches the glyphs through the
                           // captured this, so the object must outlive the paint and stay where it
                           // is.
                           glyphs.draw(buffer, font, glyph, colour);
                       }) {}
    // A copy would carry a pixel pointer and a callback that still refer to the object it was
    // copied from.
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;
};

// Pixels of the picture that are not the window's plot box; -1 when the sizes differ.
int differences(const DecodedPng& picture, const WindowPixels& window, PlotMode mode) {
    // The box is in the window's coordinates, so picture pixel (0, 0) is compared with window
    // pixel (box_left, box_top).
    const PlotLayout box = plot_layout(mode);
    // Returning early also keeps the loops within both pictures. The caller expects 0, so -1 fails
    // the test just as a differing pixel does.
    if (picture.width != box.box_right - box.box_left || picture.height != box.box_bottom - box.box_top)
        return -1;
    int differ = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            differ += picture.at(x, y) != window.at(box.box_left + x, box.box_top + y);
    return differ;
}

// Takes the last path component of the folder's direct entries, subfolders included, and does not
// descend. A folder that does not exist throws, which fails the test.
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A file that cannot be opened gives an empty string, so two missing files would compare equal; a
// caller must know by other means that one of them was written.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct WindowCase {
    const char* name;
    // Counted from 1, as the export takes it.
    int32_t profile;
    PlotMode mode;
    // Given both to the window and to the export, so that the two draw from the same choices.
    ViewOptions view;
    bool quality_flags;  // the file also holds DATA_MODE and the flags
    ArgoContents contents;
};

// The picture of a state is the plot box of the window that the same clicks left in that
// state; at scale 2 each of its pixels is a block of two by two.
TEST(PngExport, ThePictureIsTheWindowsPlotBoxAndScaleTwoDoublesEachPixel) {
    ViewOptions good;
    // Restricts what is shown to values with good flags, which is why this case also needs
    // quality_flags.
    good.qc_kept = ARGO_GOOD_FLAGS;
    // The cases cover a plain state, a profile that needs paging before it can be selected, and a
    // view option that changes the values shown.
    const std::vector<WindowCase> cases = {
        {"profiles", 4, PlotMode::Profiles, {}, false, argo_sizes(40, 40)},
        {"T-S diagram of a profile on a later page", 35, PlotMode::TsDiagram, {}, false, argo_sizes(40, 40)},
        {"bad values left out", 1, PlotMode::Profiles, good, true, argo_sizes(3, 2)},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture window;
        // Flags and options are put in place before the file is opened, so that the opening
        // already works with them.
        if (c.quality_flags) add_quality_flags(window.files);
        window.app.viewer.options = c.view;
        ASSERT_TRUE(window.open(c.contents));
        // The state is reached through the viewer's own operations: page forward until the list
        // reaches the profile, then select its row.
        Viewer& viewer = window.app.viewer;
        while (viewer.state.list_last < c.profile) list_page_forward(viewer);
        // Rows are counted from 1 within the page: on a page that starts at profile 31, profile 35
        // is row 35 - 31 + 1 = 5. Anything but Changed means the wanted profile was not newly
        // selected, and the comparison would be meaningless.
        ASSERT_EQ(select_row(viewer, c.profile - viewer.state.list_first + 1), BrowseResult::Changed);
        if (c.mode == PlotMode::TsDiagram) toggle_plot_mode(viewer);
        WindowPixels shown;
        paint_main_window(window.app, shown);

        const std::string one = window.files.path("one.png"), two = window.files.path("two.png");
        // The export gets the file's path and the options, not the viewer, so agreement shows that
        // the two routes reach the same picture.
        PngExportResult result = export_png(window.path, {one, c.profile, c.mode, 1}, c.view);
        ASSERT_EQ(result.exit_code, 0) << result.message;
        result = export_png(window.path, {two, c.profile, c.mode, 2}, c.view);
        ASSERT_EQ(result.exit_code, 0) << result.message;
        const std::optional<DecodedPng> picture = read_png(one), doubled = read_png(two);
        ASSERT_TRUE(picture && doubled);
        EXPECT_EQ(differences(*picture, shown, c.mode), 0);

        // The sizes are asserted first, because the loop below indexes the small picture by the
        // doubled one's coordinates.
        ASSERT_EQ(doubled->width, 2 * picture->width);
        ASSERT_EQ(doubled->height, 2 * picture->height);
        // Integer division folds a two by two block onto its source: columns 6 and 7 of the
        // doubled picture both look up column 3.
        int differ = 0;
        for (int y = 0; y < doubled->height; ++y)
            for (int x = 0; x < doubled->width; ++x) differ += doubled->at(x, y) != picture->at(x / 2, y / 2);
        EXPECT_EQ(differ, 0);
    }
}

// The bad values differ from the raw ones, so the option reached the picture.
TEST(PngExport, TheViewOptionsChangeThePicture) {
    NcFixture files;
    add_quality_flags(files);
    const std::string path = write_argo(files, "flags.nc", argo_sizes(3, 2));
    ViewOptions good;
    good.qc_kept = ARGO_GOOD_FLAGS;
    // Both exports read the same file and differ in nothing but the view options, so a difference
    // between the pictures can come from nowhere else.
    ASSERT_EQ(export_png(path, {files.path("raw.png"), 1, PlotMode::Profiles, 1}, {}).exit_code, 0);
    ASSERT_EQ(export_png(path, {files.path("good.png"), 1, PlotMode::Profiles, 1}, good).exit_code, 0);
    const std::optional<DecodedPng> raw = read_png(files.path("raw.png")), kept = read_png(files.path("good.png"));
    ASSERT_TRUE(raw && kept);
    EXPECT_NE(raw->pixels, kept->pixels);
}

// The bottom pressure label is drawn whole inside the picture for every bottom: each of
// its character cells holds ink, the first as much as the others, and nothing of it is
// left of the picture's first columns; "1k" stays where it was.
TEST(PngExport, TheBottomPressureLabelIsWholeInThePicture) {
    NcFixture files;
    const std::string path = write_argo(files, "plain.nc", argo_sizes(3, 2));
    const PlotLayout box = plot_layout(PlotMode::Profiles);
    for (const int32_t bottom : {1000, 1500, 12000, 12500, 20000}) {
        SCOPED_TRACE(bottom);
        ViewOptions view;
        // Sets the bottom of the pressure axis, the value whose label is under test.
        view.pressure_max = bottom;
        ASSERT_EQ(export_png(path, {files.path("p.png"), 1, PlotMode::Profiles, 1}, view).exit_code, 0);
        const std::optional<DecodedPng> picture = read_png(files.path("p.png"));
        ASSERT_TRUE(picture);
        const std::string text = pressure_max_label(bottom);
        // Where the plot puts the label, in the picture's pixels.
        const PlotPicture plot = build_plot(PlotMode::Profiles, 0, ProfileData{}, AxisRanges{}, bottom);
        // The label is the eleventh element of the plot, found by position, even with no profile
        // data. If build_plot puts its elements in another order this index must follow; std::get
        // throws when another kind of element stands there, and the text check below catches a
        // different label.
        const PlotLabel& label = std::get<PlotLabel>(plot[10]);
        ASSERT_EQ(label.text, text);
        // A label starting left of the box would be cut off, and the pixel lookups below would get
        // negative columns.
        ASSERT_GE(label.left, box.box_left);
        // A character cell is 9 pixels wide, so cell 2 covers the columns from label.left + 18 up
        // to, but not including, label.left + 27.
        for (size_t cell = 0; cell < text.size(); ++cell) {
            // Counts pure black pixels and nothing else; a pixel of another shade adds nothing.
            // The label is in window coordinates, hence the box's corner is subtracted for the
            // lookup.
            int ink = 0;
            for (int y = label.top; y < label.bottom; ++y)
                for (int x = label.left + 9 * static_cast<int>(cell); x < label.left + 9 * static_cast<int>(cell + 1); ++x)
                    ink += picture->at(x - box.box_left, y - box.box_top) == 0x000000;
            // More than five pixels are required, so a stray black pixel or two does not pass for
            // a character.
            EXPECT_GT(ink, 5) << "cell " << cell << " of " << text;
        }
        // The fixed position is checked for this one bottom; 544 is a column of the window, not of
        // the picture.
        if (bottom == 1000) {
            EXPECT_EQ(label.left, 544);
        }
    }
}

// Profile 0 asks for all profiles, and the output path is then a folder instead of a file. The
// test checks the names given, that a file from the folder equals a single export of that profile,
// and the naming rule on its own.
TEST(PngExport, EveryProfileGivesOneFileNamedAfterTheInput) {
    NcFixture files;
    ArgoContents contents = argo_sizes(12, 10);
    for (size_t p = 0; p < contents.n_prof; ++p)
        for (size_t l = 0; l < contents.n_levels; ++l) {
            // The values depend on the profile as well as the level: at the first level profile 1
            // has 25 and 33, while profile 12 has 25 - 16.5 = 8.5 and 33 + 2.2 = 35.2. The last
            // check of the pictures needs that difference.
            contents.pres.push_back(50.0f * l);
            contents.temp.push_back(25.0f - 1.5f * p - 0.5f * l);
            contents.psal.push_back(33.0f + 0.2f * p + 0.1f * l);
        }
    const std::string path = write_argo(files, "float.v2.nc", contents);
    const std::string folder = files.path("pictures");  // made by the export
    const PngExportResult result = export_png(path, {folder, 0, PlotMode::TsDiagram, 1}, {});
    ASSERT_EQ(result.exit_code, 0) << result.message;
    std::set<std::string> expected;
    // Zero-padded to the two digits of 12, so that the names sort as the profiles do.
    for (int p = 1; p <= 12; ++p) expected.insert("float.v2-" + std::string(p < 10 ? "0" : "") + std::to_string(p) + ".png");
    EXPECT_EQ(names_in(folder), expected);
    // The first, the last one-digit and the last profile are compared; writing out the first
    // pair's type lets the braces after it convert to the same type.
    for (const auto& [p, name] : {std::pair{1, "01"}, {9, "09"}, {12, "12"}}) {
        SCOPED_TRACE(p);
        // Overwritten on each pass, so the export is also made over an existing file.
        const std::string alone = files.path("alone.png");
        ASSERT_EQ(export_png(path, {alone, p, PlotMode::TsDiagram, 1}, {}).exit_code, 0);
        EXPECT_TRUE(read_file(folder + "/float.v2-" + name + ".png") == read_file(alone));
    }
    EXPECT_FALSE(read_file(folder + "/float.v2-01.png") == read_file(folder + "/float.v2-12.png"))
        << "each file holds its own profile";

    // The rows pin the naming rule: the folder and the last extension go, a leading dot does not
    // start an extension, and the number is padded to the digits of the count. Profile 42 of 9999
    // becomes 0042, while profile 7 of 9 stays 7.
    const struct {
        const char* input;
        int32_t profile;
        uint32_t count;
        const char* name;
    } names[] = {
        {"/data/R2901234_001.nc", 7, 9, "R2901234_001-7.png"},   {"noext", 10, 10, "noext-10.png"},
        {"dir.d/.hidden", 1, 1, ".hidden-1.png"},               {"f.nc", 7, 223, "f-007.png"},
        {"f.nc", 223, 223, "f-223.png"},                        {"f.nc", 42, 9999, "f-0042.png"},
        {"f.nc", 1, 1000, "f-0001.png"},                        {"f.nc", 999, 1000, "f-0999.png"},
    };
    for (const auto& row : names) EXPECT_EQ(profile_png_name(row.input, row.profile, row.count), row.name) << row.input;
    // The general form takes the extension without its dot.
    EXPECT_EQ(profile_file_name("a/f.nc", 3, 12, "svg"), "f-03.svg");
}

// Profiles of their own shapes, so that each picture differs from the others.
ArgoContents varied_profiles(size_t n_prof, size_t n_levels) {
    // The temperature at the first level falls by 0.3 per profile and so never repeats: 25 for the
    // first, 4.3 for the seventieth. The remainders by 7, 5 and 11 vary spacing, slope and
    // salinity out of step with one another.
    ArgoContents contents = argo_sizes(n_prof, n_levels);
    for (size_t p = 0; p < contents.n_prof; ++p)
        for (size_t l = 0; l < contents.n_levels; ++l) {
            contents.pres.push_back((40.0f + static_cast<float>(p % 7)) * l);
            contents.temp.push_back(25.0f - 0.3f * p - (0.2f + 0.05f * (p % 5)) * l);
            contents.psal.push_back(33.0f + 0.1f * (p % 11) + 0.07f * l);
        }
    return contents;
}

// The workers share the profiles among them; every picture is the byte the one-core
// export writes, whatever the count, and the progress comes to the whole count.
TEST(PngExport, EveryProfileGivesTheSameBytesWhateverTheWorkerCount) {
    NcFixture files;
    const std::string path = write_argo(files, "many.nc", varied_profiles(70, 25));
    for (const PlotMode mode : {PlotMode::Profiles, PlotMode::TsDiagram}) {
        // The written counts in the order they were reported, by number of workers; a fresh map
        // for each plot mode keeps the runs apart.
        std::map<int, std::vector<uint32_t>> progress;
        for (const int jobs : {1, 3, 8}) {
            PngExport request{files.path(std::string("j").append(std::to_string(jobs))), 0, mode, 1};
            request.jobs = jobs;
            // The vector is filled without a lock, so the test counts on the export never making
            // two of these calls at once. The worker count is captured by value because the loop
            // variable changes.
            request.progress = [&progress, jobs](uint32_t written, uint32_t total) {
                EXPECT_EQ(total, 70u);
                progress[jobs].push_back(written);
            };
            const PngExportResult result = export_png(path, request, {});
            ASSERT_EQ(result.exit_code, 0) << result.message;
            ASSERT_FALSE(progress[jobs].empty());
            // Only the last report is pinned to the total; the steps before it may come in any
            // size.
            EXPECT_EQ(progress[jobs].back(), 70u);
        }
        // The one-worker folder is the reference for both the names and the bytes.
        const std::set<std::string> names = names_in(files.path("j1"));
        ASSERT_EQ(names.size(), 70u);
        EXPECT_EQ(names_in(files.path("j3")), names);
        EXPECT_EQ(names_in(files.path("j8")), names);
        for (const std::string& name : names) {
            const std::string serial = read_file(files.path("j1") + "/" + name);
            // An unreadable file reads as empty, so without this check two unreadable files would
            // count as equal.
            ASSERT_FALSE(serial.empty()) << name;
            EXPECT_TRUE(read_file(files.path("j3") + "/" + name) == serial) << name << " at 3 workers";
            EXPECT_TRUE(read_file(files.path("j8") + "/" + name) == serial) << name << " at 8 workers";
        }
        // The second plot mode writes to the same folder names; files left from the first could
        // hide a picture that was not written.
        std::filesystem::remove_all(files.path("j1"));
        std::filesystem::remove_all(files.path("j3"));
        std::filesystem::remove_all(files.path("j8"));
    }
}

// Folders stand where the pictures of profiles 17 and 41 would go: the export fails at
// 17 with the cause the one-core export gives, and the pictures before it are written.
TEST(PngExport, AFailingProfileAmongManyReportsTheFirstAsOneCoreDoes) {
    NcFixture files;
    const std::string path = write_argo(files, "many.nc", varied_profiles(60, 10));
    // The pictures' names, by profile, from an export that succeeds.
    ASSERT_EQ(export_png(path, {files.path("names"), 0, PlotMode::Profiles, 1}, {}).exit_code, 0);
    // Learning the names from a real export keeps the padding rule out of this test.
    std::map<int, std::string> name_of;
    for (const std::string& name : names_in(files.path("names"))) {
        // What follows the last dash is something like "07.png"; stoi reads the 7 and stops at the
        // dot.
        const size_t dash = name.rfind('-');
        name_of[std::stoi(name.substr(dash + 1))] = name;
    }
    ASSERT_EQ(name_of.size(), 60u);
    std::map<int, PngExportResult> results;
    for (const int jobs : {1, 4}) {
        const std::string folder = files.path(std::string("j").append(std::to_string(jobs)));
        // The folder in the way is given a child, so it is not empty and cannot be replaced by a
        // rename or removed as an empty one.
        std::filesystem::create_directories(folder + "/" + name_of[17] + "/inside");
        std::filesystem::create_directories(folder + "/" + name_of[41] + "/inside");
        PngExport request{folder, 0, PlotMode::Profiles, 1};
        request.jobs = jobs;
        // With four workers profile 41 may fail too, but the result must still name profile 17.
        results[jobs] = export_png(path, request, {});
        // Holds for both worker counts: a failure at 17 must not cost an earlier picture. What
        // becomes of the profiles after 17 is not checked.
        for (int p = 1; p < 17; ++p)
            EXPECT_TRUE(read_png(folder + "/" + name_of[p])) << p << " at " << jobs << " workers";
    }
    EXPECT_EQ(results[1].exit_code, EXIT_WRITE_FAILED);
    EXPECT_NE(results[1].message.find("/j1/" + name_of[17] + ": " + cp932_to_utf8(WRITE_FAILED_TEXT)),
              std::string::npos)
        << results[1].message;
    EXPECT_EQ(results[4].exit_code, results[1].exit_code);
    // The two messages may differ in the output folder alone, so the one-core message with its
    // folder exchanged is what the four-worker run must say.
    std::string expected = results[1].message;
    expected.replace(expected.find("/j1/"), 4, "/j4/");
    EXPECT_EQ(results[4].message, expected);
}

// One table row per cause, checked by exit code, full message and the usage flag. The expected
// texts are converted from the program's CP932 messages to UTF-8, the form in which the export
// reports them.
TEST(PngExport, FailuresGiveVelmoCsvsCodesAndCauses) {
    NcFixture files;
    const std::string path = write_argo(files, "three.nc", argo_sizes(3, 4));
    const std::string missing = files.path("missing.nc");
    // A fixture of its own, since dropping TEMP must not touch the file the other rows use.
    NcFixture without_temp;
    add_argo(without_temp, argo_sizes(3, 4));
    without_temp.drop_var("TEMP");
    const std::string no_temp = without_temp.write("no_temp.nc");
    ViewOptions adjusted;
    adjusted.adjusted = true;
    const std::string open_failed = cp932_to_utf8(OPEN_FAILED_TEXT);
    const std::string write_failed = cp932_to_utf8(WRITE_FAILED_TEXT);
    struct Row {
        const char* name;
        std::string file, out;
        int32_t profile;
        ViewOptions view;
        int exit_code;
        std::string message;
        // Expected true for a profile number the file does not hold, a mistake in the request; the
        // failures of files expect false.
        bool usage;
    };
    const std::vector<Row> rows = {
        {"missing file", missing, files.path("a.png"), 1, {}, EXIT_LOAD_FAILED,
         missing + ": " + open_failed + " (no such file)", false},
        {"levels unreadable", no_temp, files.path("a.png"), 1, {}, EXIT_READ_FAILED,
         no_temp + ": " + cp932_to_utf8(READ_FAILED_TEXT) + " (TEMP missing)", false},
        {"profile beyond the file", path, files.path("a.png"), 4, {}, EXIT_USAGE,
         "no profile 4: the file holds profiles 1 to 3", true},
        {"output folder missing", path, files.path("none/a.png"), 2, {}, EXIT_WRITE_FAILED,
         files.path("none/a.png") + ": " + write_failed + " (No such file or directory)", false},
        {"the data file as output", path, path, 2, {}, EXIT_WRITE_FAILED,
         path + ": " + cp932_to_utf8(DATA_FILE_TARGET_TEXT), false},
    };
    // One row names the data file as its own output, so its bytes are kept to show that the
    // refusal comes before anything is written to it.
    const std::string before = read_file(path);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const PngExportResult result = export_png(r.file, {r.out, r.profile, PlotMode::Profiles, 1}, r.view);
        EXPECT_EQ(result.exit_code, r.exit_code);
        EXPECT_EQ(result.message, r.message);
        EXPECT_EQ(result.usage, r.usage);
        // No row may leave this picture behind, not even one whose loading succeeded and whose
        // levels then could not be read.
        EXPECT_FALSE(std::filesystem::exists(files.path("a.png")));
    }
    EXPECT_EQ(read_file(path), before) << "the data file is untouched";

    // Without what the options show, the export's read fails, as velmo-csv's does.
    const PngExportResult refused = export_png(path, {files.path("a.png"), 1, PlotMode::Profiles, 1}, adjusted);
    EXPECT_EQ(refused.exit_code, EXIT_READ_FAILED);
    EXPECT_EQ(refused.message, path + ": " + cp932_to_utf8(READ_FAILED_TEXT) + " (DATA_MODE missing)");
}

// Every profile into a folder whose parents are missing: the folders are made, as mkdir -p
// makes them; a file in their way is a failed write with its cause.
TEST(PngExport, EveryProfileMakesTheFolderWithItsParents) {
    NcFixture files;
    const std::string path = write_argo(files, "two.nc", argo_sizes(2, 4));
    const std::string deep = files.path("a/b/c");
    const PngExportResult made = export_png(path, {deep, 0, PlotMode::Profiles, 1}, {});
    ASSERT_EQ(made.exit_code, 0) << made.message;
    // With two profiles the number has one digit and no padding.
    EXPECT_EQ(names_in(deep), (std::set<std::string>{"two-1.png", "two-2.png"}));

    // A plain file stands where a parent folder is needed. The message names the whole folder
    // asked for, not the component that blocked it.
    const std::string plain = files.plain_file("plain", "x");
    const PngExportResult blocked = export_png(path, {plain + "/d/e", 0, PlotMode::Profiles, 1}, {});
    EXPECT_EQ(blocked.exit_code, EXIT_WRITE_FAILED);
    EXPECT_EQ(blocked.message, plain + "/d/e: " + cp932_to_utf8(WRITE_FAILED_TEXT) + " (Not a directory)");
}

#ifdef VELMO_PROGRAM
// How a run ended. The status stays -1 when the program could not be started or waited for, a
// value no exit status can take.
struct ProgramRun {
    int status = -1;
    std::string err;
};

// A built program, with no display of any kind in its environment.
ProgramRun run_program(const char* program, const std::vector<std::string>& arguments) {
    // Owns the argument texts. argv points into these strings, so the list must be complete before
    // the pointers are taken and must live until the spawn.
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        // The equals sign is part of the comparison, so a variable whose name merely begins with
        // DISPLAY is kept. Dropping the Qt setting means that a platform chosen in the test's
        // environment does not reach the program.
        if (variable.starts_with("DISPLAY=") || variable.starts_with("WAYLAND_DISPLAY=") ||
            variable.starts_with("QT_QPA_PLATFORM="))
            continue;
        envp.push_back(*entry);
    }
    envp.push_back(nullptr);

    ProgramRun run;
    int pipe_fds[2];
    // Both ends close by themselves in the child when the program starts; the copy made on
    // descriptor 2 does not inherit that flag and stays open.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error alone goes into the pipe; standard output remains the test's own.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    pid_t child = -1;
    // Does no search along PATH, so the program must be given as a path. Failure comes back as an
    // error number in the return value.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    // The parent's write end is closed next, before any reading: while it is open, read would
    // never report the end of the stream.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned == 0) {
        // The pipe is emptied before the wait. The other way round, a child with more output than
        // the pipe holds would block on writing while the parent waited for it.
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) run.err.append(buffer, static_cast<size_t>(n));
        int status = 0;
        // A normal exit gives its own code; death by a signal gives 128 plus its number, as shells
        // report it, so signal 9 becomes 137.
        if (::waitpid(child, &status, 0) == child) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::close(pipe_fds[0]);
    return run;
}

ProgramRun run_velmo(const std::vector<std::string>& arguments) { return run_program(VELMO_PROGRAM, arguments); }

TEST(PngExport, TheProgramNeedsNoDisplay) {
    NcFixture files;
    const std::string path = write_argo(files, "ocean.nc", argo_sizes(5, 30));
    const std::string out = files.path("out.png");
    // Standard error must stay empty as well, so even a warning about a missing display fails the
    // test.
    const ProgramRun written = run_velmo({"--export-png", out, "--profile", "3", "--plot", "ts", path});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.err, "");
    const std::string alone = files.path("alone.png");
    ASSERT_EQ(export_png(path, {alone, 3, PlotMode::TsDiagram, 1}, {}).exit_code, 0);
    EXPECT_TRUE(read_file(out) == read_file(alone)) << "the program wrote what the export writes";

    const std::string missing = files.path("missing.nc");
    // No profile or plot is given here; the load fails first, and the line is the program's name
    // followed by the export's message.
    const ProgramRun failed = run_velmo({"--export-png", out, missing});
    EXPECT_EQ(failed.status, EXIT_LOAD_FAILED);
    EXPECT_EQ(failed.err, "velmo: " + missing + ": " + cp932_to_utf8(OPEN_FAILED_TEXT) + " (no such file)\n");
}

// One cause, one status: each cause through velmo --export-png and velmo-csv levels,
// the same status and the same line on standard error from both.
TEST(PngExport, TheHeadlessStatusesAreVelmoCsvsPerCause) {
    NcFixture files;
    const std::string plain = write_argo(files, "plain.nc", argo_sizes(3, 2));
    NcFixture flagged;
    add_argo(flagged, argo_sizes(3, 2));
    add_quality_flags(flagged);
    // The same fixture is written twice, and the order matters: this file still has all its flag
    // variables but no adjusted ones, and PSAL_QC is dropped only for the next.
    const std::string no_adjusted = flagged.write("no_adjusted.nc");
    flagged.drop_var("PSAL_QC");
    const std::string no_psal_qc = flagged.write("no_psal_qc.nc");
    NcFixture broken;
    add_argo(broken, argo_sizes(3, 2));
    broken.drop_var("TEMP");
    const std::string no_temp = broken.write("no_temp.nc");
    NcFixture other;
    // A dimension without any Argo variables makes a valid netCDF file that is not an Argo file.
    other.dim("N_DEPTH", 2);
    const std::string not_argo = other.write("not_argo.nc");
    const std::string text_file = other.plain_file("text.nc", "not a netCDF file\n");
    const std::string missing = files.path("missing.nc");
    // A plain file used below as if it were a folder, so that opening an output under it fails
    // with "Not a directory".
    const std::string in_the_way = files.plain_file("in_the_way", "x");

    struct Row {
        const char* cause;
        std::string file;
        std::vector<std::string> options;
        int exit_code;
        std::string message;  // after "velmo: " or "velmo-csv: "
    };
    const std::string read_failed = cp932_to_utf8(READ_FAILED_TEXT);
    // The row for the missing adjusted variables stops at the opening bracket: it leaves open
    // which variable is named, and the comparison of the two programs' lines covers the rest.
    const std::vector<Row> rows = {
        {"DATA_MODE missing, with --adjusted", plain, {"--adjusted"}, EXIT_READ_FAILED,
         plain + ": " + read_failed + " (DATA_MODE missing)"},
        {"a flag variable missing, with --qc=good", no_psal_qc, {"--qc=good"}, EXIT_READ_FAILED,
         no_psal_qc + ": " + read_failed + " (PSAL_QC missing)"},
        {"the adjusted variables missing, with --adjusted", no_adjusted, {"--adjusted"}, EXIT_READ_FAILED,
         no_adjusted + ": " + read_failed + " ("},
        {"a level variable missing", no_temp, {}, EXIT_READ_FAILED, no_temp + ": " + read_failed + " (TEMP missing)"},
        {"not an Argo file", not_argo, {}, EXIT_LOAD_FAILED, not_argo + ": " + cp932_to_utf8(UNREADABLE_FILE_TEXT)},
        {"not a netCDF file", text_file, {}, EXIT_LOAD_FAILED, text_file + ": " + cp932_to_utf8(OPEN_FAILED_TEXT)},
        {"no such file", missing, {}, EXIT_LOAD_FAILED,
         missing + ": " + cp932_to_utf8(OPEN_FAILED_TEXT) + " (no such file)"},
        {"the output cannot be written", plain, {}, EXIT_WRITE_FAILED,
         cp932_to_utf8(WRITE_FAILED_TEXT) + " (Not a directory)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cause);
        // This row alone gets output paths that cannot be created; its message has no path in
        // front, because the two programs write different files.
        const bool unwritable = r.exit_code == EXIT_WRITE_FAILED;
        const std::string png = unwritable ? in_the_way + "/out.png" : files.path("out.png");
        const std::string csv = unwritable ? in_the_way + "/out.csv" : files.path("out.csv");
        std::vector<std::string> viewer = {"--export-png", png};
        viewer.insert(viewer.end(), r.options.begin(), r.options.end());
        viewer.push_back(r.file);
        // The argument orders differ: velmo takes its options before the input, velmo-csv takes
        // them between the profile number and the output.
        std::vector<std::string> csv_args = {"levels", r.file, "1"};
        csv_args.insert(csv_args.end(), r.options.begin(), r.options.end());
        csv_args.push_back(csv);
        const ProgramRun shown = run_velmo(viewer);
        const ProgramRun written = run_program(VELMO_CSV, csv_args);
        EXPECT_EQ(shown.status, r.exit_code) << shown.err;
        EXPECT_EQ(written.status, r.exit_code) << written.err;
        if (unwritable) {
            // velmo-csv names its input before the output it could not write.
            EXPECT_EQ(shown.err, "velmo: " + png + ": " + r.message + "\n");
            EXPECT_EQ(written.err, "velmo-csv: " + r.file + ": " + csv + ": " + r.message + "\n");
        } else {
            // rfind with position 0 tests for a prefix, so the expected text may be shorter than
            // the line.
            EXPECT_EQ(shown.err.rfind("velmo: " + r.message, 0), 0u) << shown.err;
            // With the programs' names cut off, the two lines must agree to the last character,
            // including whatever follows the tested prefix.
            EXPECT_EQ(shown.err.substr(std::strlen("velmo: ")), written.err.substr(std::strlen("velmo-csv: ")));
        }
        EXPECT_FALSE(std::filesystem::exists(png));
        EXPECT_FALSE(std::filesystem::exists(csv));
    }
}
#else
// Keeps the test names in builds without the viewer, where they show as skipped instead of
// vanishing from the results.
TEST(PngExport, TheProgramNeedsNoDisplay) { GTEST_SKIP() << "built without the viewer"; }
TEST(PngExport, TheHeadlessStatusesAreVelmoCsvsPerCause) { GTEST_SKIP() << "built without the viewer"; }
#endif

}  // namespace
