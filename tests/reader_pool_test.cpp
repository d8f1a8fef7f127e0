// Readers kept ready: a request is served by one that was waiting and the values arrive
// whole, one that died while waiting is passed over, a stand-in program is never handed a
// ready one, and ending them leaves no process.
#include "client/reader_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/browse.h"
#include "core/dataset.h"
#include "core/profile_ranges.h"
#include "client/reader_client.h"
#include "tests/nc_fixture.h"
#include "tests/reader_processes.h"
#include "tests/reader_stand_ins.h"

namespace {

ArgoContents two_profiles() {
    ArgoContents contents;
    contents.n_prof = 2;
    contents.n_levels = 3;
    contents.juld = {18262.75, 25567.0};
    contents.platform = {"2900123", "5901234"};
    contents.latitude = {-10.5, 45.25};
    contents.longitude = {100.0, 3.0};
    contents.pres = {1, 2, 3, 4, 5, 6};
    contents.temp = {20, 99999, 15, 14, 13, 12};
    contents.psal = {35, 35.5, 34, 33, 32, 31};
    return contents;
}

// Load and first selection, side by side, with every level value checked.
void expect_read_whole(ReaderPool* pool, const std::string& path, const ArgoContents& contents) {
    ProfileDataset dataset;
    dataset.reader.side_by_side = SideBySide::Always;
    dataset.reader.pool = pool;
    std::string summary;
    ASSERT_EQ(load_dataset(dataset, path, summary), LoadResult::Loaded);
    ASSERT_EQ(read_dataset_levels(dataset), 0);
    for (size_t i = 0; i < contents.pres.size(); ++i) {
        EXPECT_EQ(dataset.levels[PRES][i], static_cast<float>(contents.pres[i])) << i;
        EXPECT_EQ(dataset.levels[TEMP][i], static_cast<float>(contents.temp[i])) << i;
        EXPECT_EQ(dataset.levels[PSAL][i], static_cast<float>(contents.psal[i])) << i;
    }
    EXPECT_EQ(dataset.profiles.platform[1], 5901234);
    release_dataset(dataset);
}

TEST(ReaderPool, RequestsAreServedByTheReadersKeptReady) {
    NcFixture f;
    const ArgoContents contents = two_profiles();
    const std::string path = write_argo(f, "h.nc", contents, NcFormat::Netcdf4);
    constexpr int READY = ReaderPool::MOST_READY;
    ReaderPool pool;
    pool.keep_ready(READY);
    ASSERT_EQ(pool.pids().size(), static_cast<size_t>(READY));
    const std::vector<pid_t> ready = running_readers();
    ASSERT_EQ(ready.size(), static_cast<size_t>(READY));

    ReaderRequest request;
    path.copy(request.path, path.size());
    ReaderProcess reader;
    ReadFailure failure;
    ReaderSettings settings;
    settings.pool = &pool;
    ASSERT_TRUE(reader.start(settings, -1, request, failure));
    EXPECT_NE(std::find(ready.begin(), ready.end(), reader.pid()), ready.end()) << "a new process served it";
    EXPECT_EQ(pool.pids().size(), static_cast<size_t>(READY) - 1) << "none is started beside a read";
    ReaderReport report;
    ASSERT_TRUE(reader.next_report(report, failure));
    EXPECT_EQ(report.pass, ReaderPass::Probe);
    EXPECT_EQ(report.result, 0);
    reader.finish();
    EXPECT_EQ(pool.pids().size(), static_cast<size_t>(READY)) << "the one handed out is replaced once it ended";

    // The memfd of the arrays reaches a reader started before it existed.
    expect_read_whole(&pool, path, contents);
    pool.keep_ready(0);
    EXPECT_EQ(pool.pids().size(), 0u);
    EXPECT_TRUE(running_readers().empty());

    // Without a pool nothing waits: velmo-csv's way.
    expect_read_whole(nullptr, path, contents);
    EXPECT_TRUE(running_readers().empty());
}

TEST(ReaderPool, DeadReadersAndStandInsAreNeverServedFromThePool) {
    NcFixture f;
    const ArgoContents contents = two_profiles();
    const std::string path = write_argo(f, "h.nc", contents, NcFormat::Netcdf4);
    ReaderPool pool;
    pool.keep_ready(2);
    const std::vector<pid_t> ready = running_readers();
    ASSERT_EQ(ready.size(), 2u);
    for (pid_t pid : ready) ::kill(pid, SIGKILL);
    for (pid_t pid : ready)
        while (!process_gone(pid)) ::usleep(1000);
    expect_read_whole(&pool, path, contents);

    // A stand-in program is started for its request: the stalling one times out, where a
    // ready reader would have answered, and the ready ones are still those of before.
    const std::vector<pid_t> still_ready = pool.pids();
    ASSERT_EQ(still_ready.size(), 2u);
    ProfileDataset dataset;
    dataset.reader.time_limit_seconds = 1;
    dataset.reader.pool = &pool;
    const ScopedEnv stall(lying_reader(dataset.reader, "stall"));
    std::string summary;
    ReadFailure failure;
    EXPECT_EQ(load_dataset(dataset, path, summary, &failure), LoadResult::OpenFailed);
    EXPECT_EQ(failure.cause, FailureCause::ReaderTimedOut);
    EXPECT_EQ(pool.pids(), still_ready);
    pool.keep_ready(0);
    EXPECT_TRUE(running_readers().empty());
}

// The viewer keeps readers only for the reads still to come: those of the first
// selection (none for a classic file, read here serially or on threads; one for a small
// netCDF-4 file, those its ranges take for a large one), and none after it.
TEST(ReaderPool, NoReaderWaitsOnceTheFirstSelectionHasRead) {
    NcFixture f;
    ArgoContents large;
    large.n_prof = 400;
    large.n_levels = 1000;  // 4.8 MB of level data
    const uint64_t large_bytes = uint64_t{LEVEL_VARIABLE_COUNT} * 400 * 1000 * sizeof(float);
    const int large_readers = readers_for_size(large_bytes, SIDE_BY_SIDE_BYTES, SIDE_BY_SIDE_BYTES_PER_READER,
                                               std::min(usable_cores(), SIDE_BY_SIDE_MOST_USEFUL));
    struct Row {
        const char* what;
        NcFormat format;
        ArgoContents contents;
        int before;
    } rows[] = {{"classic", NcFormat::Classic, two_profiles(), 0},
                {"netCDF-4", NcFormat::Netcdf4, two_profiles(), 1},
                {"large classic", NcFormat::Classic, large, 0},
                {"large netCDF-4", NcFormat::Netcdf4, large, large_readers}};
    for (const Row& row : rows) {
        const ArgoContents& contents = row.contents;
        const std::string path = write_argo(f, std::string(row.what) + ".nc", contents, row.format);
        ReaderPool pool;
        Viewer viewer;
        viewer.dataset.reader.pool = &pool;
        std::string summary;
        ASSERT_EQ(load_dataset(viewer.dataset, path, summary), LoadResult::Loaded) << row.what;
        EXPECT_EQ(level_read_readers(viewer.dataset), row.before) << row.what;
        pool.keep_ready(level_read_readers(viewer.dataset));
        start_browsing(viewer);
        ASSERT_EQ(select_row(viewer, 1), BrowseResult::Changed) << row.what;
        EXPECT_TRUE(pool.pids().empty()) << row.what;
        EXPECT_TRUE(running_readers().empty()) << row.what;
        release_dataset(viewer.dataset);
    }
}

}  // namespace
