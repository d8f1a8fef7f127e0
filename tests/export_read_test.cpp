// velmo-csv's one-open read: the same arrays as the viewer's passes, from a single open
// of the file, in this process or in one reader.
#include "core/export_read.h"

#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/quality_view.h"
#include "tests/nc_fixture.h"
#include "tests/reader_processes.h"
#include "tests/reader_stand_ins.h"
#include "tests/stand_in/lying_reader.h"

namespace {

// Three profiles of two levels make six values in a level array, which is why the literals below
// have six elements.
constexpr uint32_t N_PROF = 3, N_LEVELS = 2;

// Adds to the basic Argo contents what the quality reads ask for: adjusted values, their flags,
// cycle numbers and directions.
std::string write_file(NcFixture& f, const std::string& name, NcFormat format) {
    add_argo(f, ArgoContents{.n_prof = N_PROF, .n_levels = N_LEVELS});
    add_quality_flags(f);
    for (const char* name : {"PRES_ADJUSTED", "TEMP_ADJUSTED", "PSAL_ADJUSTED"})
        f.var(name, NC_FLOAT, {"N_PROF", "N_LEVELS"}, std::vector<float>{1, 2, 3, 4, 5, 6});
    // Two flags for each profile, in profile order: both blank for the first, '1' and blank for
    // the second, '3' and '1' for the third.
    for (const char* qc : {"PRES_ADJUSTED_QC", "TEMP_ADJUSTED_QC", "PSAL_ADJUSTED_QC"})
        f.var(qc, NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string("  1 31"));
    // The second profile holds the value declared as _FillValue on the next line, so a reader has
    // to report its cycle as missing and not as 99999.
    f.var("CYCLE_NUMBER", NC_INT, {"N_PROF"}, std::vector<int>{7, 99999, 9});
    f.att("CYCLE_NUMBER", "_FillValue", NC_INT, std::vector<int>{99999});
    f.var("DIRECTION", NC_CHAR, {"N_PROF"}, std::string("AD "));
    // The loop variable above hid the parameter only inside its loop; here name is the file name
    // again.
    return f.write(name, format);
}

// How often `path` is opened, by any process, while `run` runs. Closes are watched too:
// the kernel merges an event into an identical one still unread, so two opens in a row
// would count once.
template <class Run>
int opens_during(const std::string& path, Run run) {
    // The watch has to exist before run starts, as earlier opens leave no event. The kernel queues
    // the events until they are read, and the non-blocking descriptor lets the read loop end once
    // the queue is empty instead of waiting for more.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE) < 0) return -1;
    run();
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        // Events vary in length: each is a fixed header followed by len bytes of name, so the step
        // to the next one must add both.
        for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
            opens += (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) != 0;
    }
    ::close(watch);
    return opens;
}

// What one nc_open and nc_close of the file costs in opens, inside the library.
int library_opens(const std::string& path) {
    return opens_during(path, [&] {
        int ncid = -1;
        if (nc_open(path.c_str(), NC_NOWRITE, &ncid) == NC_NOERR) nc_close(ncid);
    });
}

// Releases the dataset when it goes out of scope, so a test that leaves early through a failed
// ASSERT still frees it.
struct Read {
    ProfileDataset dataset;
    QualityData quality;
    ExportResult result;
    ~Read() { release_dataset(dataset); }
};

TEST(ExportRead, OpensTheFileOnceForEachOperation) {
    NcFixture classic_fixture, netcdf4_fixture;
    struct Form {
        std::string path;
        int besides_the_library;  // the route's check; for a reader also the permission check and the reader's check
    } forms[] = {{write_file(classic_fixture, "c.nc", NcFormat::Classic), 1},
                 {write_file(netcdf4_fixture, "n.nc", NcFormat::Netcdf4), 3}};
    const uint32_t adjusted_and_flags = quality_slots({.adjusted = true, .flags = true});
    // The needs grow from the plain list to levels with adjusted values and flags. The same number
    // of opens is expected for all four, so asking for more must not cost another open.
    struct Operation {
        const char* what;
        ExportNeeds needs;
    } operations[] = {
        {"list", {.levels = false, .quality = 0, .accept = {}}},
        {"list --qc --columns", {.quality = 1u << QSLOT_POSITION_QC | 1u << QSLOT_JULD_QC | 1u << QSLOT_CYCLE_NUMBER |
                                            1u << QSLOT_JULD}},
        {"levels all", {.levels = true}},
        {"levels all --adjusted --qc", {.levels = true, .quality = adjusted_and_flags}},
    };
    for (const Form& form : forms) {
        const int library = library_opens(form.path);
        ASSERT_GT(library, 0);
        for (const Operation& op : operations) {
            Read r;
            const int opens = opens_during(form.path, [&] { r.result = read_for_export(form.path, op.needs, r.dataset, r.quality); });
            ASSERT_EQ(r.result.failed, ExportStage::Done) << op.what << ": " << describe_failure(r.result.failure);
            // The library's own share is measured, not assumed. If it is L, a classic file must
            // show L + 1 opens and a netCDF-4 file L + 3. A second pass through the library would
            // add another L and fail here.
            EXPECT_EQ(opens, form.besides_the_library + library) << form.path << ", " << op.what;
        }
    }
}

TEST(ExportRead, GivesTheArraysOfTheViewersPassesInEitherRoute) {
    NcFixture classic_fixture, netcdf4_fixture;
    const std::string classic = write_file(classic_fixture, "c.nc", NcFormat::Classic);
    const std::string netcdf4 = write_file(netcdf4_fixture, "n.nc", NcFormat::Netcdf4);
    const uint32_t wanted = QUALITY_ALL;
    // The viewer's passes on the classic file: load, level read, quality read.
    ProfileDataset passes;
    std::string summary;
    ASSERT_EQ(load_dataset(passes, classic, summary), LoadResult::Loaded);
    ASSERT_EQ(read_dataset_levels(passes), 0);
    QualityData passes_quality;
    ASSERT_EQ(passes_quality.read({}, classic, N_PROF, N_LEVELS, wanted), 0);
    const size_t values = size_t{N_PROF} * N_LEVELS;
    // Large level arrays are read by three readers side by side; Always makes these so.
    for (const auto& [path, side_by_side] : {std::pair{classic, SideBySide::Never}, {netcdf4, SideBySide::Never},
                                             {classic, SideBySide::Always}, {netcdf4, SideBySide::Always}}) {
        Read r;
        r.dataset.reader.side_by_side = side_by_side;
        r.result = read_for_export(path, {.levels = true, .quality = wanted}, r.dataset, r.quality);
        ASSERT_EQ(r.result.failed, ExportStage::Done) << describe_failure(r.result.failure);
        // The sizes are asserted before any array is compared, since the byte counts below are
        // worked out from them and a smaller array would be read past its end.
        ASSERT_EQ(r.dataset.n_prof, N_PROF);
        ASSERT_EQ(r.dataset.n_levels, N_LEVELS);
        // Compares bytes, not numbers: a NaN equals itself this way, and 0 and -0 differ. The
        // caller gives the size in bytes, such as 3 * 4 for a column of the profile table and 3 *
        // 8 for juld.
        auto same = [&](const void* a, const void* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; };
        const ProfileTable& t = r.dataset.profiles;
        EXPECT_TRUE(same(t.year.get(), passes.profiles.year.get(), N_PROF * 4) &&
                    same(t.platform.get(), passes.profiles.platform.get(), N_PROF * 4) &&
                    same(t.latitude.get(), passes.profiles.latitude.get(), N_PROF * 4) &&
                    same(t.longitude.get(), passes.profiles.longitude.get(), N_PROF * 4))
            << path;
        EXPECT_TRUE(same(r.dataset.levels[PRES].get(), passes.levels[PRES].get(), values * 4) &&
                    same(r.dataset.levels[TEMP].get(), passes.levels[TEMP].get(), values * 4) &&
                    same(r.dataset.levels[PSAL].get(), passes.levels[PSAL].get(), values * 4))
            << path;
        const QualityArrays& q = r.quality.arrays();
        const QualityArrays& p = passes_quality.arrays();
        EXPECT_TRUE(same(q.level.adjusted[PSAL], p.level.adjusted[PSAL], values * 4) &&
                    same(q.level.qc[TEMP], p.level.qc[TEMP], values) && same(q.position_qc, p.position_qc, N_PROF) &&
                    same(q.juld, p.juld, N_PROF * 8))
            << path;
        // Checked against the written values, because agreement with the viewer's passes would not
        // show a mistake common to both. The fill value 99999 comes out as MISSING_CYCLE.
        EXPECT_EQ(std::vector<int32_t>(q.cycle_number, q.cycle_number + N_PROF), (std::vector<int32_t>{7, MISSING_CYCLE, 9}));
        EXPECT_EQ(std::string(q.direction, N_PROF), "AD ");
    }
    // These arrays are held outside a Read, so nothing else releases them.
    release_dataset(passes);
}

TEST(ExportRead, FailuresStopAtTheirStage) {
    NcFixture f, g, h;
    ArgoContents contents{.n_prof = N_PROF, .n_levels = N_LEVELS};
    add_argo(f, contents);
    f.drop_var("TEMP");
    const std::string no_temp = f.write("t.nc", NcFormat::Netcdf4);
    add_argo(g, contents);
    const std::string no_flags = g.write("q.nc");
    const std::string text = h.plain_file("x.nc", "not netCDF\n");
    // Each case names the stage where the read must stop and what it reports by then. The file
    // without TEMP fails only when levels are asked for. In the last case accept gets 3 profiles
    // and wants more than 3, so the read stops there with the load itself successful and no
    // failure cause.
    struct Case {
        std::string path;
        ExportNeeds needs;
        ExportStage stage;
        LoadResult load;
        FailureCause cause;
    } cases[] = {
        {text, {.levels = true}, ExportStage::Load, LoadResult::OpenFailed, FailureCause::NotNetcdf},
        {no_temp, {}, ExportStage::Done, LoadResult::Loaded, FailureCause::None},
        {no_temp, {.levels = true}, ExportStage::Levels, LoadResult::Loaded, FailureCause::VariableMissing},
        {no_flags, {.levels = true, .quality = quality_bit(LevelPartner::Qc, PRES)}, ExportStage::Quality, LoadResult::Loaded,
         FailureCause::VariableMissing},
        {no_flags, {.accept = [](uint32_t n_prof) { return n_prof > N_PROF; }}, ExportStage::NotAccepted,
         LoadResult::Loaded, FailureCause::None},
    };
    for (const Case& c : cases) {
        Read r;
        r.result = read_for_export(c.path, c.needs, r.dataset, r.quality);
        EXPECT_EQ(r.result.failed, c.stage) << c.path;
        EXPECT_EQ(r.result.load, c.load) << c.path;
        EXPECT_EQ(r.result.failure.cause, c.cause) << c.path << ": " << describe_failure(r.result.failure);
    }
}

// A reader that writes on after its last report (scribble) is ended before the flags are
// settled: none of its late bytes stays.
TEST(ExportRead, ALyingReaderCanNeitherResizeTheMappingNorLeaveStrayFlagBytes) {
    NcFixture f;
    const std::string netcdf4 = write_file(f, "n.nc", NcFormat::Netcdf4);
    for (const char* mode : {"plain", "resize", "scribble"}) {
        Read r;
        // Lives until the end of the iteration, so it is in force during the read below and gone
        // before the next mode sets its own.
        const ScopedEnv env(lying_reader(r.dataset.reader, mode));
        r.result = read_for_export(netcdf4, {.levels = true, .quality = quality_slots({.flags = true}) |
                                                                          1u << QSLOT_POSITION_QC},
                                   r.dataset, r.quality);
        ASSERT_EQ(r.result.failed, ExportStage::Done) << mode << ": " << describe_failure(r.result.failure);
        ASSERT_EQ(r.dataset.n_prof, LIAR_N_PROF);
        EXPECT_EQ(r.dataset.profiles.platform[1], liar_header_int(SLOT_PLATFORM, 1)) << mode;
        EXPECT_EQ(r.dataset.levels[PSAL][2], liar_level(level_slot(PSAL), 2)) << mode;
        const size_t values = size_t{LIAR_N_PROF} * LIAR_N_LEVELS;
        for (size_t i = 0; i < values; ++i) {
            const char flag = r.quality.arrays().level.qc[TEMP][i];
            EXPECT_TRUE(flag == ' ' || (flag >= '0' && flag <= '9')) << mode << ": byte " << int(flag);
        }
        // With scribble the read still ends as Done, but all the position flags come back blank,
        // the '4' of the other modes included.
        EXPECT_EQ(std::string(r.quality.arrays().position_qc, LIAR_N_PROF),
                  std::string(mode) == "scribble" ? "   " : "  4")
            << mode;
    }
    // Looked for after the loop, when all three reads are over: no reader may outlive the read
    // that started it.
    EXPECT_TRUE(children_named(::getpid(), "lying_reader", true).empty());
}

}  // namespace
