// The reader process: which files go through it, what its failures give, and that no
// failure of it harms the caller or leaves it running.
#include "client/reader_client.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <string>
#include <vector>

#include "core/browse.h"
#include "core/dataset.h"
#include "client/failure_names.h"
#include "core/messages.h"
#include "tests/nc_fixture.h"
#include "tests/reader_processes.h"
#include "tests/reader_stand_ins.h"
#include "tests/scripted_services.h"
#include "tests/test_text.h"
#include "tests/stand_in/lying_reader.h"
#include "ui/app.h"
#include "ui/main_window.h"

// POSIX leaves this declaration to the program. run_csv passes it on so that the child gets the
// environment of the test.
extern char** environ;

namespace {

// Found relative to this source file, so the test needs the source tree at the path it was
// compiled from.
const std::filesystem::path LIBRARY_CRASH =
    std::filesystem::path(__FILE__).parent_path() / "fuzz" / "library_crashes" / "hdf5-1.10.8-wild-free.nc";

// Reads without translation of line ends. A file that can't be opened gives an empty string and no
// error.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "CDF" and a zero byte, then 508 zero bytes: the library finds the HDF5 signature at
// byte 512 and hands the file to HDF5, though it starts like a classic file.
std::string prefixed_hdf5(NcFixture& f, const std::string& hdf5_file) {
    // The length 4 is given because a string made from the bare literal would end before its zero
    // byte. 4 + 508 puts the HDF5 bytes exactly at offset 512.
    return f.plain_file("prefixed.nc", std::string("CDF\0", 4) + std::string(508, '\0') + file_bytes(hdf5_file));
}

// copy() writes no terminator and doesn't know the size of the field, so the path has to fit into
// request.path.
ReaderRequest load_request(const std::string& path) {
    ReaderRequest request;
    request.operation = ReaderOperation::Load;
    path.copy(request.path, path.size());
    return request;
}

// What one load leaves behind. The result starts as OpenFailed, so a load that never ran can't
// pass for a good one.
struct Loaded {
    ProfileDataset dataset;
    LoadResult result = LoadResult::OpenFailed;
    std::string summary;
};

// The settings stay in the dataset after the load, and a later read_dataset_levels on it uses them
// too. A test can therefore change l.dataset.reader between the two steps.
void load(Loaded& l, const std::string& path, ReaderSettings settings = {}) {
    l.dataset.reader = settings;
    l.result = load_dataset(l.dataset, path, l.summary);
}

ReaderSettings side_by_side(SideBySide way) {
    ReaderSettings settings;
    settings.side_by_side = way;
    return settings;
}

TEST(ReaderClient, OnlyWholeClassicFilesStayInProcess) {
    NcFixture f;
    const std::string classic = write_argo(f, "c.nc");
    const std::string netcdf4 = write_argo(f, "h.nc", {}, NcFormat::Netcdf4);
    std::string cut_bytes = file_bytes(classic);
    // The header remains intact and the data end 8 bytes early, so a look at the first bytes alone
    // would not tell this file from a whole one.
    cut_bytes.resize(cut_bytes.size() - 8);
    struct Case {
        std::string what, path;
        bool in_process;
    } cases[] = {
        {"classic", classic, true},
        {"netCDF-4", netcdf4, false},
        {"CDF\\0 then HDF5", prefixed_hdf5(f, netcdf4), false},
        {"cut classic", f.plain_file("cut.nc", cut_bytes), false},
        {"text", f.plain_file("t.nc", "CDF\x01 but nothing more"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_classic_format_and_whole(c.path), c.in_process) << c.what;

    // The prefixed form of a sound file goes to the reader and loads there.
    Loaded l;
    // Index 2 is the "CDF\0 then HDF5" case; a case added before it would shift the index.
    load(l, cases[2].path);
    EXPECT_EQ(l.result, LoadResult::Loaded);
}

TEST(ReaderClient, DamagedNetcdf4FilesAreRefusedAndTheCallerLives) {
    ASSERT_TRUE(std::filesystem::exists(LIBRARY_CRASH));
    NcFixture f;
    for (const std::string& path : {LIBRARY_CRASH.string(), prefixed_hdf5(f, LIBRARY_CRASH.string())}) {
        Loaded l;
        load(l, path);
        EXPECT_EQ(l.result, LoadResult::OpenFailed) << path;
        EXPECT_FALSE(l.dataset.profiles.year || l.dataset.levels[PRES]) << path;
    }
    EXPECT_TRUE(running_readers().empty());
}

TEST(ReaderClient, BothRoutesGiveTheSameValues) {
    NcFixture f;
    ArgoContents contents;
    contents.n_prof = 3;
    contents.n_levels = 2;
    contents.juld = {0.0, 18262.75, 25567.0};
    contents.platform = {"2900123", "-12", "5901234"};
    contents.latitude = {-10.5, 0.0, 45.25};
    contents.longitude = {100.0, -179.5, 3.0};
    contents.pres = {1, 2, 3, 4, 5, 6};
    contents.temp = {20, 99999, 15, 14, 13, 12};
    contents.psal = {35, 35.5, 34, 33, 32, 31};
    for (bool packed : {false, true}) {
        contents.packed = packed;
        Loaded in_process, in_reader;
        load(in_process, write_argo(f, "c.nc", contents));
        load(in_reader, write_argo(f, "h.nc", contents, NcFormat::Netcdf4));
        ASSERT_EQ(in_process.result, LoadResult::Loaded);
        ASSERT_EQ(in_reader.result, LoadResult::Loaded);
        EXPECT_EQ(in_reader.dataset.n_prof, 3u);
        EXPECT_EQ(in_reader.dataset.n_levels, 2u);
        ASSERT_EQ(read_dataset_levels(in_process.dataset), 0);
        ASSERT_EQ(read_dataset_levels(in_reader.dataset), 0);
        auto same = [](const auto& a, const auto& b, size_t n) { return std::memcmp(a.get(), b.get(), n * 4) == 0; };
        const ProfileDataset& a = in_process.dataset;
        const ProfileDataset& b = in_reader.dataset;
        EXPECT_TRUE(same(a.profiles.year, b.profiles.year, 3) && same(a.profiles.month, b.profiles.month, 3) &&
                    same(a.profiles.day, b.profiles.day, 3) && same(a.profiles.platform, b.profiles.platform, 3) &&
                    same(a.profiles.latitude, b.profiles.latitude, 3) &&
                    same(a.profiles.longitude, b.profiles.longitude, 3));
        EXPECT_TRUE(same(a.levels[PRES], b.levels[PRES], 6) && same(a.levels[TEMP], b.levels[TEMP], 6) &&
                    same(a.levels[PSAL], b.levels[PSAL], 6))
            << "packed " << packed;
        EXPECT_EQ(b.profiles.platform[1], -12);
    }
}

// Loaded as netCDF-4, then replaced by a damaged file of the same N_PROF: the level
// read fails, the caller lives and may try again.
TEST(ReaderClient, ReplacedFileFailsTheSelectionAndTheViewerLives) {
    NcFixture f;
    ArgoContents contents;
    contents.n_prof = 40;
    contents.n_levels = 300;
    const std::string path = write_argo(f, "h.nc", contents, NcFormat::Netcdf4);
    Viewer viewer;
    std::string summary;
    ASSERT_EQ(load_dataset(viewer.dataset, path, summary), LoadResult::Loaded);
    start_browsing(viewer);

    // The bytes are taken before the path is replaced. The rename then puts another file under the
    // loaded name, which the next level read opens by its path.
    std::string damaged = file_bytes(path);
    damaged.resize(damaged.size() / 2);
    std::filesystem::rename(f.plain_file("damaged.nc", damaged), path);
    EXPECT_EQ(select_row(viewer, 1), BrowseResult::Failed);
    // A selection that fails leaves the former row selected.
    EXPECT_EQ(viewer.state.selected, 0);

    // Replaced by a FIFO: refused before an open that would wait for a writer.
    std::filesystem::remove(path);
    // mkfifo fails on a name that exists, hence the removal before it.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(select_row(viewer, 1), BrowseResult::Failed);
    EXPECT_TRUE(running_readers().empty());
}

TEST(ReaderClient, NonRegularInputsAreRefusedBeforeAnyOpen) {
    NcFixture f;
    const std::string fifo = f.path("fifo.nc");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each of these would do harm if simply opened and read: the FIFO has no writer and blocks,
    // /dev/zero never ends, and a folder is no file at all.
    for (const std::string& path : {fifo, std::string("/dev/zero"), f.folder()}) {
        Loaded l;
        load(l, path);
        EXPECT_EQ(l.result, LoadResult::OpenFailed) << path;
        ReadFailure failure;
        EXPECT_FALSE(is_regular_or_missing(path, &failure));
        EXPECT_EQ(failure.cause, FailureCause::NotRegularFile);
    }
}

// What the caller learns from each way a reader can end early; the process is gone
// afterwards in every case.
TEST(ReaderClient, ReaderFailuresCarryTheirCause) {
    NcFixture f;
    const std::string path = write_argo(f, "h.nc", {}, NcFormat::Netcdf4);
    struct Case {
        const char* what;
        bool exploited;  // the real reader with the exploit preloaded in `mode`; else the lying reader
        const char* mode;
        int signal;  // sent to the reader once it runs; 0 none
        FailureCause cause;
        int64_t at;
    } cases[] = {
        {"sandbox violation", true, "socket", 0, FailureCause::SandboxStopped, SYS_socket},
        {"hang", false, "stall", 0, FailureCause::ReaderTimedOut, 1},
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer runtime catches the signal, reports and exits with 1.
        {"crash", false, "stall", SIGSEGV, FailureCause::ReaderBroken, 1},
#else
        {"crash", false, "stall", SIGSEGV, FailureCause::ReaderDied, SIGSEGV},
#endif
        {"killed", false, "stall", SIGKILL, FailureCause::ReaderDied, SIGKILL},
        {"terminated", false, "stall", SIGTERM, FailureCause::ReaderDied, SIGTERM},
        {"exit without report", false, "exit", 0, FailureCause::ReaderBroken, LIAR_EXIT_STATUS},
        // Killed by the stop itself, with no report to name the call (-1).
        {"thread", true, "thread", 0, FailureCause::SandboxStopped, -1},
        {"SIGSYS without report", false, "sigsys", 0, FailureCause::SandboxStopped, -1},
    };
    for (const Case& c : cases) {
        ReaderSettings settings;
        settings.time_limit_seconds = 1;
        const ScopedEnv env(c.exploited ? exploited_reader(settings, c.mode) : lying_reader(settings, c.mode));
        ReaderProcess reader;
        ReadFailure failure;
        ASSERT_TRUE(reader.start(settings, -1, load_request(path), failure)) << c.what;
        const pid_t pid = reader.pid();
        if (c.signal != 0) {
            usleep(50000);
            ::kill(pid, c.signal);
        }
        ReaderReport report;
        EXPECT_FALSE(reader.next_report(report, failure)) << c.what;
        EXPECT_EQ(failure.cause, c.cause) << c.what << ": " << describe_failure(failure);
        EXPECT_EQ(failure.at, c.at) << c.what;
        reader.finish();
        EXPECT_TRUE(process_gone(pid)) << c.what;
    }
    // Through load_dataset, it is OpenFailed, with the call named.
    ReaderSettings settings;
    const ScopedEnv env(exploited_reader(settings, "socket"));
    ProfileDataset dataset;
    dataset.reader = settings;
    std::string summary;
    ReadFailure failure;
    EXPECT_EQ(load_dataset(dataset, path, summary, &failure), LoadResult::OpenFailed);
    EXPECT_EQ(describe_failure(failure), "the sandbox stopped the reader at system call socket");
    const ScopedEnv thread(exploited_reader(settings, "thread"));
    dataset.reader = settings;
    EXPECT_EQ(load_dataset(dataset, path, summary, &failure), LoadResult::OpenFailed);
    EXPECT_EQ(describe_failure(failure), "the sandbox stopped the reader");
    EXPECT_TRUE(running_readers().empty());
}

bool printable(const std::string& text) {
    for (const char c : text)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

// A name no reader of this program gives comes out as unknown, escaped: in the cause, on
// standard error and in the box's details (in Japanese) alike, which are all made from it.
TEST(ReaderClient, AReadersOwnNamesAreShownOnlyWhenKnown) {
    NcFixture f;
    const std::string path = write_argo(f, "h.nc", {}, NcFormat::Netcdf4);
    const std::string unknown = unknown_name(LIAR_ESCAPE_NAME);
    struct Case {
        const char* mode;
        std::string cause;
    } cases[] = {
        {"escape-name", unknown + " missing"},
        {"escape-stop", "the sandbox stopped the reader at system call " + unknown},
    };
    for (const Case& c : cases) {
        Loaded l;
        const ScopedEnv env(lying_reader(l.dataset.reader, c.mode));
        ReadFailure failure;
        EXPECT_EQ(load_dataset(l.dataset, path, l.summary, &failure), LoadResult::OpenFailed) << c.mode;
        EXPECT_EQ(describe_failure(failure), c.cause) << c.mode;
        EXPECT_TRUE(printable(describe_failure(failure))) << c.mode;

        ScriptedServices services;
        App app(services);
        const ScopedEnv viewer_env(lying_reader(app.viewer.dataset.reader, c.mode));
        ASSERT_TRUE(services.create_main_window(main_window_placement(1024, 768), app));
        services.dialog_answers.push_back(path);
        EXPECT_EQ(run_open_sequence(app), OpenOutcome::End) << c.mode;
        ASSERT_EQ(services.box_details.size(), 1u) << c.mode;
        const std::string& details = services.box_details[0];
        EXPECT_EQ(details, box_cause_of(failure)) << c.mode;
        EXPECT_NE(details.find(unknown), std::string::npos) << c.mode;
        for (unsigned char byte : details) EXPECT_FALSE(byte < 0x20 || byte == 0x7f) << c.mode;
    }
    EXPECT_TRUE(running_readers().empty());
}

TEST(ReaderClient, WaitingWorksWithSigchldIgnored) {
    NcFixture f;
    const std::string path = write_argo(f, "h.nc", {}, NcFormat::Netcdf4);
    // When SIGCHLD is ignored, Linux reaps children by itself and waitpid finds no status. A
    // program can inherit that state from its parent, so a good load must still succeed and a
    // stopped reader must still count as a failure. The old handling is restored at the end
    // because it belongs to the whole process.
    struct sigaction ignore {}, before{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &before), 0);
    Loaded l;
    load(l, path);
    EXPECT_EQ(l.result, LoadResult::Loaded);
    EXPECT_EQ(read_dataset_levels(l.dataset), 0);
    ReaderSettings settings;
    const ScopedEnv env(exploited_reader(settings, "socket"));
    Loaded violating;
    load(violating, path, settings);
    EXPECT_EQ(violating.result, LoadResult::OpenFailed);
    ::sigaction(SIGCHLD, &before, nullptr);
}

// The caller is killed while its reader hangs inside the library: the reader dies with it.
TEST(ReaderClient, KilledCallerLeavesNoReader) {
    NcFixture f;
    const std::string path = write_argo(f, "h.nc", {}, NcFormat::Netcdf4);
    // Orphans come to this process, so that their end can be awaited here.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The reader is a child of the forked caller, so this process learns its pid through the pipe.
    int pids[2];
    ASSERT_EQ(::pipe(pids), 0);
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    // The child never goes back into the test framework: it leaves by _exit or waits here. While
    // it waits, its ReaderProcess is not destroyed, so nothing but the caller's death can end the
    // hanging reader.
    if (caller == 0) {
        ReaderProcess reader;
        ReadFailure failure;
        ReaderSettings settings;
        const ScopedEnv env(exploited_reader(settings, "hang"));
        if (!reader.start(settings, -1, load_request(path), failure)) ::_exit(1);
        const pid_t pid = reader.pid();
        if (::write(pids[1], &pid, sizeof pid) != sizeof pid) ::_exit(1);
        for (;;) ::pause();
    }
    pid_t reader = -1;
    ASSERT_EQ(::read(pids[0], &reader, sizeof reader), static_cast<ssize_t>(sizeof reader));
    ::close(pids[0]);
    ::close(pids[1]);
    // A reader whose caller is gone before it asks for the death signal leaves by
    // itself; one in its sandbox has asked. The bound is no timing: it is never reached.
    for (int i = 0; i < 10000 && !in_sandbox(reader); ++i) ::usleep(1000);
    ASSERT_TRUE(in_sandbox(reader));
    ::kill(caller, SIGKILL);
    ::waitpid(caller, nullptr, 0);
    int status = 0;
    // Works because the orphaned reader was handed to this process as subreaper; otherwise waitpid
    // would fail for a process that is no child. The SIGKILL expected below shows that the reader
    // was killed and did not leave by itself.
    ASSERT_EQ(::waitpid(reader, &status, 0), reader) << "the reader outlived its caller";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << std::hex << status;
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The viewer: キャンセル in the wait box fails the load or the selection with the
// usual box, and the viewer goes on.
TEST(ReaderClient, CancelInTheWaitBoxFailsTheOperation) {
    NcFixture f;
    const std::string path = write_argo(f, "h.nc", {}, NcFormat::Netcdf4);
    {
        ScriptedServices services;
        App app(services);
        // A reader that stalls keeps the load waiting, so the scripted Cancelled is what ends it.
        // The helper changes the settings inside the app, which the load then uses.
        const ScopedEnv stall(lying_reader(app.viewer.dataset.reader, "stall"));
        ASSERT_TRUE(services.create_main_window(main_window_placement(1024, 768), app));
        services.dialog_answers.push_back(path);
        services.wait_answers.push_back(WaitOutcome::Cancelled);
        EXPECT_EQ(run_open_sequence(app), OpenOutcome::End);
        ASSERT_EQ(services.boxes.size(), 1u);
        EXPECT_EQ(services.boxes[0].text, as_cp932("ファイルを開けませんでした"));
        EXPECT_EQ(services.waits, 1);
    }
    // The second half needs a viewer with a file loaded by the real reader, so that cancelling
    // hits the selection and not the load.
    ScriptedServices services;
    App app(services);
    ASSERT_TRUE(services.create_main_window(main_window_placement(1024, 768), app));
    services.dialog_answers.push_back(path);
    services.box_answers.push_back(ANSWER_OK);
    ASSERT_EQ(run_open_sequence(app), OpenOutcome::Continue);
    // Forgets what the opening recorded, so the counts below belong to the selections alone.
    services.clear_records();
    {
        const ScopedEnv stall(lying_reader(app.viewer.dataset.reader, "stall"));
        services.wait_answers.push_back(WaitOutcome::Cancelled);
        app.on_command(1);
    }
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, as_cp932("データの読み出しに失敗しました"));
    EXPECT_EQ(app.viewer.state.selected, 0);
    // The next selection reads again, and succeeds.
    app.viewer.dataset.reader.program.clear();
    app.on_command(1);
    EXPECT_EQ(app.viewer.state.selected, 1);
    EXPECT_EQ(services.boxes.size(), 1u);
    EXPECT_TRUE(running_readers().empty());
}

// Runs the command-line program with its output thrown away and returns its exit status, -1 if it
// could not be spawned, or 128 plus the signal that killed it. A crash by SIGSEGV gives 139 and so
// can't be taken for an expected 2.
int run_csv(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(VELMO_CSV)};
    // The pointers lead into the strings of args, which outlive the call; the list must end with a
    // null pointer.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, VELMO_CSV, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ReaderClient, VelmoCsvEndsCleanlyOnDamagedInputs) {
    NcFixture f;
    const std::string good = write_argo(f, "h.nc", {}, NcFormat::Netcdf4);
    for (const std::string& path : {LIBRARY_CRASH.string(), prefixed_hdf5(f, LIBRARY_CRASH.string())}) {
        EXPECT_EQ(run_csv({"list", path}), 2) << path;
        // --timeout is given before the command here and after it in the next call; both places
        // have to be accepted.
        EXPECT_EQ(run_csv({"--timeout", "2", "levels", path, "1"}), 2) << path;
        EXPECT_EQ(run_csv({"levels", path, "all", "--adjusted", "--qc", "--timeout", "2"}), 2) << path;
        EXPECT_EQ(run_csv({"list", "--qc", path}), 2) << path;
    }
    EXPECT_EQ(run_csv({"--timeout", "2", "levels", good, "1"}), 0);
    // A limit of 0 is refused as a wrong argument, with a status different from the 2 of an
    // unreadable file, though the file itself is good.
    EXPECT_EQ(run_csv({"--timeout", "0", "list", good}), 64);
}

}  // namespace

namespace {

// The level read side by side gives what the serial one gives, every variable form and
// both formats, and fails where it fails.
TEST(ReaderClient, SideBySideReadMatchesTheSerialOne) {
    NcFixture f;
    struct Case {
        std::string what, path;
    };
    std::vector<Case> cases;
    ArgoContents contents;
    contents.n_prof = 5;
    contents.n_levels = 7;
    for (bool packed : {false, true})
        for (NcFormat format : {NcFormat::Classic, NcFormat::Netcdf4}) {
            contents.packed = packed;
            const std::string name = std::string(packed ? "packed" : "float") + (format == NcFormat::Classic ? ".nc" : "4.nc");
            cases.push_back({name, write_argo(f, name, contents, format)});
        }
    // PRES as floats beside packed TEMP and PSAL.
    NcFixture mixed;
    contents.packed = true;
    add_argo(mixed, contents);
    mixed.drop_var("PRES").var("PRES", NC_FLOAT, {"N_PROF", "N_LEVELS"}, std::vector<float>(35, 12.5f));
    cases.push_back({"mixed", mixed.write("mixed.nc")});
    for (const char* real : {"6900388_prof.nc", "D4900785_048.nc"}) {
        const std::string path = std::string(VELMO_SHARED_DATA) + "/" + real;
        if (std::filesystem::exists(path)) cases.push_back({real, path});
    }
    for (const Case& c : cases) {
        Loaded serial, side;
        load(serial, c.path, side_by_side(SideBySide::Never));
        load(side, c.path, side_by_side(SideBySide::Always));
        ASSERT_EQ(serial.result, LoadResult::Loaded) << c.what;
        ASSERT_EQ(side.result, LoadResult::Loaded) << c.what;
        ASSERT_EQ(read_dataset_levels(serial.dataset), 0) << c.what;
        ASSERT_EQ(read_dataset_levels(side.dataset), 0) << c.what;
        const size_t bytes = size_t{serial.dataset.n_prof} * serial.dataset.n_levels * sizeof(float);
        for (size_t row : {PRES, TEMP, PSAL})
            EXPECT_EQ(std::memcmp(serial.dataset.levels[row].get(), side.dataset.levels[row].get(), bytes), 0)
                << c.what;
    }

    // A variable missing, of a wrong type or of a wrong shape fails both ways.
    std::vector<std::pair<std::string, std::string>> faulty;
    NcFixture no_psal, double_psal, transposed;
    add_argo(no_psal, contents);
    faulty.emplace_back("no PSAL", no_psal.drop_var("PSAL").write("no_psal.nc"));
    add_argo(double_psal, contents);
    double_psal.drop_var("PSAL").var("PSAL", NC_DOUBLE, {"N_PROF", "N_LEVELS"}, std::vector<double>(35, 35.0));
    faulty.emplace_back("double PSAL", double_psal.write("double_psal.nc", NcFormat::Netcdf4));
    add_argo(transposed, contents);
    transposed.drop_var("TEMP").var("TEMP", NC_FLOAT, {"N_LEVELS", "N_PROF"}, std::vector<float>(35, 1.0f));
    faulty.emplace_back("TEMP transposed", transposed.write("transposed.nc"));
    // A classic file is split on threads here, any other in readers; the same text either way.
    for (const auto& [what, path] : faulty) {
        std::string serial_text;
        for (SideBySide way : {SideBySide::Never, SideBySide::Always}) {
            Loaded l;
            load(l, path, side_by_side(way));
            l.dataset.reader.readers = 3;
            ASSERT_EQ(l.result, LoadResult::Loaded) << what;
            ReadFailure failure;
            EXPECT_EQ(read_dataset_levels(l.dataset, &failure), 1) << what << (way == SideBySide::Always ? " side by side" : " serial");
            if (way == SideBySide::Never) serial_text = describe_failure(failure);
            else EXPECT_EQ(describe_failure(failure), serial_text) << what;
        }
    }
    EXPECT_TRUE(running_readers().empty());
}

// One reader among several side by side fails or lies, each range's reader in turn: the
// read fails with the cause, and the same text, as when one reader alone does the same,
// and none is left running.
TEST(ReaderClient, AFailingReaderAmongManyGivesItsOwnCause) {
    NcFixture f;
    ArgoContents contents;
    contents.n_prof = 12;
    contents.n_levels = 3;
    const std::string path = write_argo(f, "twelve.nc", contents, NcFormat::Netcdf4);
    // 4 readers: ranges from 0, 3, 6 and 9.
    for (const char* mode : {"exit", "sigsys", "escape-name", "escape-stop", "wrong-pass", "stall"}) {
        auto failure_of = [&](SideBySide way, const char* liar_at) {
            Loaded l;
            load(l, path);
            EXPECT_EQ(l.result, LoadResult::Loaded);
            l.dataset.reader.side_by_side = way;
            l.dataset.reader.readers = 4;
            l.dataset.reader.time_limit_seconds = 1;  // a stalled one times out
            EnvEntries more;
            if (liar_at != nullptr) more.emplace_back(LIAR_AT_ENV, liar_at);
            const ScopedEnv lie(lying_reader(l.dataset.reader, mode, more));
            ReadFailure failure;
            EXPECT_EQ(read_dataset_levels(l.dataset, &failure), 1) << mode;
            EXPECT_TRUE(running_readers().empty()) << mode;
            return describe_failure(failure);
        };
        const std::string alone = failure_of(SideBySide::Never, nullptr);
        EXPECT_NE(alone, "") << mode;
        for (const char* at : {"0", "6", "9"})
            EXPECT_EQ(failure_of(SideBySide::Always, at), alone) << mode << ", the reader from profile " << at;
    }
    // All four plain: the read succeeds with the values each wrote.
    Loaded l;
    load(l, path);
    l.dataset.reader.side_by_side = SideBySide::Always;
    l.dataset.reader.readers = 4;
    const ScopedEnv plain(lying_reader(l.dataset.reader, "plain"));
    EXPECT_EQ(read_dataset_levels(l.dataset), 0);
}

// One of the three readers is killed: the read fails at once, not at the time limit,
// and the two others are gone too. Cancel stops all three alike.
TEST(ReaderClient, AFailedReaderEndsTheSideBySideRead) {
    NcFixture f;
    const std::string path = write_argo(f, "h.nc", {}, NcFormat::Netcdf4);
    Loaded l;
    load(l, path);
    ASSERT_EQ(l.result, LoadResult::Loaded);
    l.dataset.reader.time_limit_seconds = 30;
    l.dataset.reader.side_by_side = SideBySide::Always;
    l.dataset.reader.readers = 3;
    const ScopedEnv stall(lying_reader(l.dataset.reader, "stall"));
    std::thread killer([] {
        for (int i = 0; i < 500; ++i) {
            const std::vector<pid_t> readers = running_readers();
            if (readers.size() == 3) {
                ::kill(readers[1], SIGKILL);
                return;
            }
            ::usleep(10000);
        }
    });
    const int64_t started = monotonic_ms();
    EXPECT_EQ(read_dataset_levels(l.dataset), 1);
    killer.join();
    EXPECT_LT(monotonic_ms() - started, 10000);
    EXPECT_TRUE(running_readers().empty());

    ScriptedServices services;
    ServicesReaderWait wait(services);
    l.dataset.reader.wait = &wait;
    services.wait_answers.push_back(WaitOutcome::Cancelled);
    EXPECT_EQ(read_dataset_levels(l.dataset), 1);
    EXPECT_EQ(services.waits, 1);
    EXPECT_TRUE(running_readers().empty());
}

}  // namespace
