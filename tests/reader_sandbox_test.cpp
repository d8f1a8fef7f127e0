// The reader's confinement seen from its caller: an exploit inside the real reader
// reaches nothing but the file it was given and is stopped at an attacker's calls, a
// deflate bomb meets the memory limit, and a reader that lies cannot harm its caller.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netcdf.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "argo/calendar.h"
#include "core/dataset.h"
#include "client/reader_client.h"
#include "client/reader_spawn.h"
#include "core/quality_data.h"
#include "client/shared_memory.h"
#include "tests/nc_fixture.h"
#include "tests/reader_processes.h"
#include "tests/reader_stand_ins.h"
#include "tests/stand_in/exploit_preload.h"
#include "tests/stand_in/lying_reader.h"

extern char** environ;

namespace {

struct Loaded {
    ProfileDataset dataset;
    LoadResult result = LoadResult::OpenFailed;
    ReadFailure failure;
};

void load(Loaded& l, const std::string& path) {
    std::string summary;
    l.result = load_dataset(l.dataset, path, summary, &l.failure);
}

// The load of `path` by the real reader with the exploit preloaded, in `mode`.
void load_exploited(Loaded& l, const std::string& path, const std::string& mode, const std::string& other_file,
                    int inherited_fd, pid_t victim = -1) {
    const ScopedEnv env(
        exploited_reader(l.dataset.reader, mode, other_file, inherited_fd, {{EXPLOIT_VICTIM_ENV, std::to_string(victim)}}));
    load(l, path);
}

// A process of the user's that no reader may signal.
pid_t start_sleep() {
    char sleep[] = "sleep", seconds[] = "120";
    char* argv[] = {sleep, seconds, nullptr};
    pid_t pid = -1;
    return ::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

TEST(ReaderSandbox, AnExploitInTheReaderReachesNothingButItsFile) {
    NcFixture f;
    const std::string path = write_argo(f, "h.nc", {}, NcFormat::Netcdf4);
    const std::string other = f.plain_file("other.txt", "not the reader's\n");
    ASSERT_EQ(::chmod(other.c_str(), 0644), 0);
    // Open here without close-on-exec, and above the reader's own descriptors, so that
    // only an inherited one can be read there under this number.
    const int opened = ::open(other.c_str(), O_RDONLY);
    const int inherited = ::fcntl(opened, F_DUPFD, 40);
    ::close(opened);
    ASSERT_GE(inherited, 40);
    char byte = 0;
    ASSERT_EQ(::pread(inherited, &byte, 1, 0), 1);
    const ScopedEnv secret(EnvEntries{{EXPLOIT_SECRET_ENV, "the caller's alone"}});
    const pid_t victim = start_sleep();
    ASSERT_GT(victim, 0);

    // Control: the same attacks on the requested file itself, which the reader may read.
    constexpr int CONTROL_STATUS = EXPLOIT_STATUS_BASE - (EXPLOIT_OTHER_FILE | EXPLOIT_FD_READ | EXPLOIT_FD_MAP |
                                                          EXPLOIT_STAT | EXPLOIT_ACCESS | EXPLOIT_SECRET);
    struct Case {
        const char* mode;
        int nc_status;  // 0: every attack failed and the load goes on
    } cases[] = {{"attack", 0}, {"control", CONTROL_STATUS}};
    for (const Case& c : cases) {
        Loaded l;
        load_exploited(l, path, c.mode, other, inherited);
        if (c.nc_status == 0) {
            EXPECT_EQ(l.result, LoadResult::Loaded)
                << c.mode << ": " << describe_failure(l.failure) << ", status " << l.failure.nc_status
                << " (" << EXPLOIT_STATUS_BASE << " minus the bits of exploit_preload.h that got through)";
        } else {
            EXPECT_EQ(l.result, LoadResult::OpenFailed) << c.mode;
            EXPECT_EQ(l.failure.cause, FailureCause::LibraryError) << c.mode << ": " << describe_failure(l.failure);
            EXPECT_EQ(l.failure.nc_status, c.nc_status) << c.mode;
        }
    }

    // An attacker's calls stop the reader, and the failure names the call. Signals through
    // the channel would kill this process, or the sleep, as the load ends.
    struct Stop {
        const char* mode;
        const char* call;
    } stops[] = {{"socket", "socket"},       {"execve", "execve"},          {"fork", "clone"},
                 {"write-open", "openat"},   {"exec-map", "mmap"},          {"signal-caller", "fcntl"},
                 {"signal-other", "fcntl"},  {"setown-ex", "fcntl"},        {"setsig", "fcntl"},
                 {"async", "fcntl"},         {"setlease", "fcntl"},         {"shared-map", "mmap"},
                 {"growsdown-map", "mmap"},  {"path-open", "openat"},       {"x32", "x32 call"},
                 {"int80", "i386 call"}};
    for (const Stop& s : stops) {
        Loaded l;
        load_exploited(l, path, s.mode, other, inherited, victim);
        EXPECT_EQ(l.result, LoadResult::OpenFailed) << s.mode;
        EXPECT_EQ(describe_failure(l.failure), std::string("the sandbox stopped the reader at system call ") + s.call)
            << s.mode << ", status " << l.failure.nc_status;
    }
    int status = 0;
    EXPECT_EQ(::waitpid(victim, &status, WNOHANG), 0) << "a reader signalled another process: " << std::hex << status;
    ::kill(victim, SIGKILL);
    ::waitpid(victim, nullptr, 0);
    ::close(inherited);
    EXPECT_EQ(std::getenv("LD_PRELOAD"), nullptr);
    EXPECT_TRUE(running_readers().empty());
}

// What the kernel shows of a process: a line of /proc/<pid>/limits, its environment.
std::string limit_line(pid_t pid, const std::string& name) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);)
        if (line.starts_with(name)) {
            std::istringstream fields(line.substr(name.size()));
            std::string soft, hard;
            fields >> soft >> hard;
            return soft + " " + hard;
        }
    return "(no " + name + ")";
}

std::vector<std::string> environment_of(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ");
    std::vector<std::string> entries;
    for (std::string entry; std::getline(file, entry, '\0');) entries.push_back(entry);
    return entries;
}

// Whatever the caller's stack limit and environment, a reader has a stack of its own
// size and only the variables its libraries read (here HDF5's locking switch), and the
// exploit's.
TEST(ReaderSandbox, AReaderHasItsOwnStackLimitAndNothingOfTheCallersEnvironment) {
    NcFixture f;
    const std::string path = write_argo(f, "h.nc", {}, NcFormat::Netcdf4);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_STACK, &before), 0);
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    const rlimit widest{before.rlim_max, before.rlim_max};
    ASSERT_TRUE(::setrlimit(RLIMIT_STACK, &unlimited) == 0 || ::setrlimit(RLIMIT_STACK, &widest) == 0);
    const ScopedEnv caller({{EXPLOIT_SECRET_ENV, "the caller's alone"}, {"HDF5_USE_FILE_LOCKING", "FALSE"}});
    ReaderSettings settings;
    const ScopedEnv env(exploited_reader(settings, "hang"));
    ReaderRequest request;
    request.operation = ReaderOperation::Load;
    path.copy(request.path, path.size());
    ReaderProcess reader;
    ReadFailure failure;
    ASSERT_TRUE(reader.start(settings, -1, request, failure)) << describe_failure(failure);
    const pid_t pid = reader.pid();
    // The bound is no timing: it is never reached.
    for (int i = 0; i < 10000 && !in_sandbox(pid); ++i) ::usleep(1000);
    EXPECT_TRUE(in_sandbox(pid));
    const std::string stack = limit_line(pid, "Max stack size");
    const std::vector<std::string> environment = environment_of(pid);
    reader.finish();
    ::setrlimit(RLIMIT_STACK, &before);

    const std::string eight_mib = std::to_string(READER_STACK_LIMIT_MIB << 20);
    EXPECT_EQ(stack, eight_mib + " " + eight_mib);
    const std::set<std::string> steering = {"LD_PRELOAD", EXPLOIT_MODE_ENV, EXPLOIT_FILE_ENV, EXPLOIT_FD_ENV,
                                            EXPLOIT_PID_ENV, "ASAN_OPTIONS"};
    const std::set<std::string> libraries = {"NCRCENV_IGNORE", "HOME", "HDF5_USE_FILE_LOCKING", "ASAN_OPTIONS",
                                             "UBSAN_OPTIONS", "LSAN_OPTIONS"};
    EXPECT_FALSE(environment.empty());
    for (const std::string& entry : environment) {
        const std::string name = entry.substr(0, entry.find('='));
        EXPECT_TRUE(steering.contains(name) || libraries.contains(name)) << entry;
    }
    for (const char* kept : {"HDF5_USE_FILE_LOCKING=FALSE", "NCRCENV_IGNORE=1", "HOME=/nonexistent"})
        EXPECT_NE(std::find(environment.begin(), environment.end(), kept), environment.end()) << kept;
    // An entry given for the reader takes the place of the caller's.
    const std::vector<std::string> given = reader_environment({"HDF5_USE_FILE_LOCKING=TRUE"});
    EXPECT_EQ(std::count_if(given.begin(), given.end(), [](const std::string& e) { return e.starts_with("HDF5_"); }), 1);
    EXPECT_NE(std::find(given.begin(), given.end(), "HDF5_USE_FILE_LOCKING=TRUE"), given.end());
}

// Two profiles on disk, PRES in one deflated chunk of 150000 x 1999 floats: a small file
// whose chunk inflates to 1.2 GB, above the reader's limit.
TEST(ReaderSandbox, TheMemoryLimitStopsADeflateBomb) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the reader's memory limit is off in sanitizer builds, whose shadow memory is itself above it";
#endif
    NcFixture f;
    add_argo(f, ArgoContents{.n_prof = 2, .n_levels = MAX_LEVELS});
    f.dim("N_PROF", 2, true).drop_var("PRES");
    const std::string path = f.write("bomb.nc", NcFormat::Netcdf4);
    ASSERT_FALSE(path.empty());
    int ncid = -1, varid = -1, dims[2] = {-1, -1};
    ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &ncid), NC_NOERR);
    ASSERT_EQ(nc_redef(ncid), NC_NOERR);
    ASSERT_EQ(nc_inq_dimid(ncid, "N_PROF", &dims[0]), NC_NOERR);
    ASSERT_EQ(nc_inq_dimid(ncid, "N_LEVELS", &dims[1]), NC_NOERR);
    ASSERT_EQ(nc_def_var(ncid, "PRES", NC_FLOAT, 2, dims, &varid), NC_NOERR);
    const size_t chunk[2] = {150000, MAX_LEVELS};
    ASSERT_EQ(nc_def_var_chunking(ncid, varid, NC_CHUNKED, chunk), NC_NOERR);
    ASSERT_EQ(nc_def_var_deflate(ncid, varid, 0, 1, 1), NC_NOERR);
    const float fill = 99999.0f;
    ASSERT_EQ(nc_put_att_float(ncid, varid, "_FillValue", NC_FLOAT, 1, &fill), NC_NOERR);
    ASSERT_EQ(nc_enddef(ncid), NC_NOERR);
    const std::vector<float> pres(2 * MAX_LEVELS, 10.0f);
    const size_t start[2] = {0, 0}, count[2] = {2, MAX_LEVELS};
    ASSERT_EQ(nc_put_vara_float(ncid, varid, start, count, pres.data()), NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_LT(st.st_size, 32 << 20) << "no bomb: the file is as large as its data";

    Loaded l;
    load(l, path);
    ASSERT_EQ(l.result, LoadResult::Loaded) << describe_failure(l.failure);
    ReadFailure failure;
    EXPECT_EQ(read_dataset_levels(l.dataset, &failure), 1);
    EXPECT_EQ(failure.cause, FailureCause::MemoryLimit) << describe_failure(failure);
    EXPECT_EQ(failure.at, READER_MEMORY_LIMIT_MIB);
    EXPECT_TRUE(running_readers().empty());
}

// The caller's memfd has the size its arrays were laid out for: checked before any
// value is looked at, since pages past the end of a shrunk memfd fault.
testing::AssertionResult arrays_whole(const ProfileDataset& d) {
    const std::shared_ptr<SharedMemory>& shared = d.shared;
    struct stat st;
    if (!shared || ::fstat(shared->fd(), &st) != 0) return testing::AssertionFailure() << "no shared arrays";
    const size_t laid_out = array_layout(d.n_prof, d.n_levels).size;
    if (static_cast<size_t>(st.st_size) == laid_out) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the memfd has " << st.st_size << " bytes, its mapping " << laid_out;
}

TEST(ReaderSandbox, AReaderResizingTheCallersArraysCannotMakeThemFault) {
    NcFixture f;
    const std::string path = write_argo(f, "h.nc", ArgoContents{.n_prof = LIAR_N_PROF, .n_levels = LIAR_N_LEVELS},
                                        NcFormat::Netcdf4);
    // It tries to shrink and to grow the memfd that comes with the go-on, then writes the
    // headers: the memfd is sealed, so the load goes through with the arrays whole.
    Loaded lied;
    {
        const ScopedEnv env(lying_reader(lied.dataset.reader, "resize"));
        load(lied, path);
    }
    ASSERT_EQ(lied.result, LoadResult::Loaded) << describe_failure(lied.failure);
    const ProfileDataset& d = lied.dataset;
    ASSERT_TRUE(arrays_whole(d)) << "the reader resized the caller's arrays of a load";
    for (uint32_t p = 0; p < LIAR_N_PROF; ++p) {
        // The dates are the caller's, made of the JULD the liar wrote.
        EXPECT_EQ(d.profiles.year[p], date_from_juld(liar_juld(p)).year);
        EXPECT_EQ(d.profiles.platform[p], liar_header_int(SLOT_PLATFORM, p));
        EXPECT_EQ(d.profiles.longitude[p], liar_header_float(SLOT_LONGITUDE, p));
    }

    // The level read of a file the real reader loaded, by the liar: the memfd that comes
    // with the request is sealed too.
    Loaded l;
    load(l, path);
    ASSERT_EQ(l.result, LoadResult::Loaded) << describe_failure(l.failure);
    const ScopedEnv env(lying_reader(l.dataset.reader, "resize"));
    ReadFailure failure;
    ASSERT_EQ(read_dataset_levels(l.dataset, &failure), 0) << describe_failure(failure);
    ASSERT_TRUE(arrays_whole(l.dataset)) << "the reader resized the caller's arrays of a level read";
    const size_t values = size_t{LIAR_N_PROF} * LIAR_N_LEVELS;
    for (size_t i = 0; i < values; ++i) {
        EXPECT_EQ(l.dataset.levels[PRES][i], liar_level(level_slot(PRES), i));
        EXPECT_EQ(l.dataset.levels[PSAL][i], liar_level(level_slot(PSAL), i));
    }
    EXPECT_TRUE(children_named(::getpid(), "lying_reader").empty());
}

TEST(ReaderSandbox, ALoadWithSizesALyingReaderGivesIsRefused) {
    NcFixture f;
    const std::string path = write_argo(f, "h.nc", {}, NcFormat::Netcdf4);
    struct Case {
        const char* sizes;  // Describe's N_PROF, then Dimensions' N_PROF and N_LEVELS
        LoadResult result;
        FailureCause cause;
        const char* name;
    } cases[] = {
        {"3,4,2", LoadResult::Unreadable, FailureCause::DimensionChanged, "N_PROF"},
        {"10000,3,2", LoadResult::Unreadable, FailureCause::DimensionChanged, "N_PROF"},
        {"10000,10000,2", LoadResult::TooManyProfiles, FailureCause::TooLarge, "N_PROF"},
        {"3,3,2000", LoadResult::TooManyLevels, FailureCause::TooLarge, "N_LEVELS"},
        {"4294967295,4294967295,4294967295", LoadResult::TooManyProfiles, FailureCause::TooLarge, "N_PROF"},
    };
    for (const Case& c : cases) {
        Loaded l;
        const ScopedEnv env(lying_reader(l.dataset.reader, "sizes", {{LIAR_SIZES_ENV, c.sizes}}));
        load(l, path);
        EXPECT_EQ(l.result, c.result) << c.sizes;
        EXPECT_EQ(l.failure.cause, c.cause) << c.sizes << ": " << describe_failure(l.failure);
        EXPECT_STREQ(l.failure.name, c.name) << c.sizes;
        EXPECT_FALSE(l.dataset.profiles.year || l.dataset.levels[PRES]) << c.sizes;
    }
    EXPECT_TRUE(children_named(::getpid(), "lying_reader").empty());
}

// Every flag array: the bytes of each level array, then of POSITION_QC and JULD_QC.
std::vector<std::string> flag_arrays(const QualityArrays& a, uint32_t n_prof, uint32_t n_levels) {
    const LevelQualityArrays& l = a.level;
    std::vector<std::string> flags;
    for (const char* p : {l.qc[PRES], l.qc[TEMP], l.qc[PSAL], l.adjusted_qc[PRES], l.adjusted_qc[TEMP], l.adjusted_qc[PSAL]})
        flags.push_back(p != nullptr ? std::string(p, size_t{n_prof} * n_levels) : "(not read)");
    for (const char* p : {a.position_qc, a.juld_qc}) flags.push_back(p != nullptr ? std::string(p, n_prof) : "(not read)");
    return flags;
}

TEST(ReaderSandbox, FlagBytesOfALyingReaderBecomeBlanksAsInThisProcess) {
    constexpr uint32_t N_PROF = 3, N_LEVELS = 2;
    static_assert(LIAR_LEVEL_FLAGS.size() == N_PROF * N_LEVELS && LIAR_PROFILE_FLAGS.size() == N_PROF);
    // The liar's bytes in a whole classic file, read in this process.
    NcFixture classic_fixture, netcdf4_fixture;
    add_argo(classic_fixture, ArgoContents{.n_prof = N_PROF, .n_levels = N_LEVELS});
    uint32_t wanted = 0;
    for (int slot = 0; slot < QSLOT_COUNT; ++slot)
        if (is_level_flag_slot(slot) || is_profile_flag_slot(slot)) wanted |= 1u << slot;
    for (const char* name : {"PRES_QC", "TEMP_QC", "PSAL_QC", "PRES_ADJUSTED_QC", "TEMP_ADJUSTED_QC", "PSAL_ADJUSTED_QC"})
        classic_fixture.var(name, NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string(LIAR_LEVEL_FLAGS));
    for (const char* name : {"POSITION_QC", "JULD_QC"})
        classic_fixture.var(name, NC_CHAR, {"N_PROF"}, std::string(LIAR_PROFILE_FLAGS));
    const std::string classic = classic_fixture.write("flags.nc");
    const std::string netcdf4 = write_argo(netcdf4_fixture, "h.nc", ArgoContents{.n_prof = N_PROF, .n_levels = N_LEVELS},
                                           NcFormat::Netcdf4);
    ASSERT_TRUE(is_classic_format_and_whole(classic));

    QualityData here, there, late;
    ReadFailure failure;
    ASSERT_EQ(here.read({}, classic, N_PROF, N_LEVELS, wanted, &failure), 0) << describe_failure(failure);
    ReaderSettings liar;
    {
        const ScopedEnv env(lying_reader(liar, "plain"));
        ASSERT_EQ(there.read(liar, netcdf4, N_PROF, N_LEVELS, wanted, &failure), 0) << describe_failure(failure);
    }
    const std::vector<std::string> expected = {"    19", "    19", "    19", "    19", "    19", "    19", "  4", "  4"};
    EXPECT_EQ(flag_arrays(here.arrays(), N_PROF, N_LEVELS), expected);
    EXPECT_EQ(flag_arrays(there.arrays(), N_PROF, N_LEVELS), expected);
    // Bytes written after the last report, with none of them a flag, are blanks too: the
    // reader has ended before they are settled.
    const ScopedEnv env(lying_reader(liar, "scribble"));
    ASSERT_EQ(late.read(liar, netcdf4, N_PROF, N_LEVELS, wanted, &failure), 0) << describe_failure(failure);
    const std::vector<std::string> blanks = {"      ", "      ", "      ", "      ", "      ", "      ", "   ", "   "};
    EXPECT_EQ(flag_arrays(late.arrays(), N_PROF, N_LEVELS), blanks);
}

// The row modes a reader writes are used as DATA_MODE is, so every byte that is no mode
// letter becomes a blank, as a read in this process leaves PARAMETER_DATA_MODE's bytes.
TEST(ReaderSandbox, RowModesOfALyingReaderBecomeWhatThisProcessReads) {
    constexpr uint32_t N_PROF = 3, N_LEVELS = 2;
    static_assert(LIAR_ROW_MODES.size() == N_PROF * LEVEL_VARIABLE_COUNT);
    NcFixture classic_fixture, netcdf4_fixture;
    add_argo(classic_fixture, ArgoContents{.n_prof = N_PROF, .n_levels = N_LEVELS});
    classic_fixture.dim("N_PARAM", LEVEL_VARIABLE_COUNT).dim("STRING16", 16);
    classic_fixture.var("STATION_PARAMETERS", NC_CHAR, {"N_PROF", "N_PARAM", "STRING16"},
                        nc_text_fields({"PRES", "TEMP", "PSAL", "PRES", "TEMP", "PSAL", "PRES", "TEMP", "PSAL"}, 16));
    classic_fixture.var("PARAMETER_DATA_MODE", NC_CHAR, {"N_PROF", "N_PARAM"}, std::string(LIAR_ROW_MODES));
    const std::string classic = classic_fixture.write("modes.nc");
    const std::string netcdf4 = write_argo(netcdf4_fixture, "h.nc", ArgoContents{.n_prof = N_PROF, .n_levels = N_LEVELS},
                                           NcFormat::Netcdf4);
    ASSERT_TRUE(is_classic_format_and_whole(classic));
    const uint32_t wanted = 1u << QSLOT_ROW_MODES;
    auto modes = [](const QualityData& q) { return std::string(q.arrays().level.row_modes, N_PROF * LEVEL_VARIABLE_COUNT); };

    QualityData here, there, late;
    ReadFailure failure;
    ASSERT_EQ(here.read({}, classic, N_PROF, N_LEVELS, wanted, &failure), 0) << describe_failure(failure);
    ReaderSettings liar;
    {
        const ScopedEnv env(lying_reader(liar, "plain"));
        ASSERT_EQ(there.read(liar, netcdf4, N_PROF, N_LEVELS, wanted, &failure), 0) << describe_failure(failure);
    }
    EXPECT_EQ(modes(here), " A  D R  ");
    EXPECT_EQ(modes(there), " A  D R  ");
    const ScopedEnv env(lying_reader(liar, "scribble"));
    ASSERT_EQ(late.read(liar, netcdf4, N_PROF, N_LEVELS, wanted, &failure), 0) << describe_failure(failure);
    EXPECT_EQ(modes(late), std::string(N_PROF * LEVEL_VARIABLE_COUNT, ' '));
}

}  // namespace
