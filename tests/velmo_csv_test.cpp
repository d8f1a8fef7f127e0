// Runs the built velmo-csv command on files the fixture writes and on the real Argo files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/posix_io.h"
#include "client/failure_names.h"
#include "core/exit_codes.h"
#include "core/messages.h"
#include "text/texts.h"
#include "tests/nc_fixture.h"
#include "tests/reader_processes.h"
#include "tests/reader_stand_ins.h"
#include "tests/stand_in/exploit_preload.h"
#include "tests/test_text.h"
#include "text/encoding.h"

namespace fs = std::filesystem;

// Handed to every spawn below, so a variable set in this test program just before a run, as
// ScopedEnv does for the preloaded readers, is seen by the command and by what it starts.
extern char** environ;

namespace {

// What one run of the command left behind. A default Outcome has exit code -1 and empty texts,
// which is what a test gets when the program could not be started at all.
struct Outcome {
    // The command's own code from 0 to 255, or 128 plus the signal number when a signal ended it,
    // so a SIGKILL shows as 137. It stays at -1 when no process was started.
    int exit_code = -1;
    std::string out;  // standard output, bytes as written
    std::string err;  // standard error
};

// Gives each test a folder of its own and a way to run the command in it. Standard output and
// standard error of each run also land in that folder, under fixed names, so a test that lists the
// folder has to count those two files as well.
class VelmoCsv : public ::testing::Test {
protected:
    // mkdtemp replaces the X characters in place, which is why the path is a modifiable string and
    // why folder_ is set only after the call.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmo_csv_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    // Removes outputs, links and the two stream files together. A symbolic link is removed as a
    // link, so an input that a test linked to from here is not deleted through it.
    void TearDown() override { fs::remove_all(folder_); }

    // Joins a file name to the folder of the real Argo files. The result need not exist: callers
    // ask have() first and leave the row or the test out when it is false.
    static std::string data(const char* name) {
        return (fs::path(VELMO_SHARED_DATA) / name).string();
    }
    // The real files are extra rows, present or not.
    static bool have(const char* name) { return fs::exists(data(name)); }
    // Asks for the one real file that several tests share. Its expected numbers below are 223
    // profiles and 56 levels in the first one.
    static bool have_data() { return have("6900388_prof.nc"); }

    Outcome run(const std::vector<std::string>& args) { return run_as(args, {}); }
    // With `prefix` (such as setpriv and its arguments) in front of the command; with a
    // prefix and no arguments, the prefix alone runs (a command line that names velmo-csv).
    Outcome run_as(const std::vector<std::string>& args, const std::vector<std::string>& prefix) {
        // The streams go to files, not pipes, so a long CSV cannot fill a pipe and block the
        // command while this function waits for it. The same two names serve each run, which means
        // that runs have to follow one another and that the bytes must be taken into the Outcome
        // before the next one.
        const std::string out_file = (folder_ / "stdout").string();
        const std::string err_file = (folder_ / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // O_TRUNC matters because the file usually exists from the run before: without it a short
        // output would be followed by the tail of a longer earlier one.
        posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        // The pointers borrow from the caller's strings, which outlive the spawn. With the prefix
        // timeout 20 and the arguments levels F all, the words become timeout 20 velmo-csv levels
        // F all.
        for (const std::string& a : prefix) argv.push_back(const_cast<char*>(a.c_str()));
        // An empty argument list still runs the bare command, which the usage test relies on. The
        // command is left out only when there is a prefix and no arguments, as with script, whose
        // own command line already holds it.
        if (prefix.empty() || !args.empty()) argv.push_back(const_cast<char*>(VELMO_CSV));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // The spawn call finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        Outcome result;
        pid_t pid;
        // The variant that searches PATH is needed for prefixes given by bare name, such as
        // setpriv, timeout and script. It returns an error number instead of setting errno, so
        // zero is the only success.
        int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Without a child there is no pid to wait for. The caller sees exit code -1, which matches
        // none of the codes the tests expect.
        if (spawned != 0) return result;
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A death by signal is folded into the exit code in the shell's manner, so a crash cannot
        // pass for one of the command's own small codes such as 2, 3, 4 or 5.
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Read only after the wait, when the command has ended and has no more to write.
        result.out = read_bytes(out_file);
        result.err = read_bytes(err_file);
        return result;
    }

    // Set by SetUp and removed by TearDown; the tests put their outputs, links and copied inputs
    // here.
    fs::path folder_;
    // Owns fixtures made inside a helper lambda, so that the files they wrote are still there when
    // the test runs its table of cases later.
    std::vector<std::unique_ptr<NcFixture>> fixtures_;
};

// Lines of a CSV file; each must end in CR LF, and a bare LF or CR is reported.
std::vector<std::string> crlf_lines(const std::string& bytes) {
    // Empty input gives no lines at all. The two marker texts stand in for malformed lines, so a
    // wrong line end shows up as an ordinary mismatch when the caller compares lines or counts.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        // Text after the last CR LF becomes one marker and ends the scan: "a", CR LF, "b" gives
        // "a" and "<no CR LF>".
        if (end == std::string::npos) {
            lines.push_back("<no CR LF>");
            break;
        }
        std::string line = bytes.substr(start, end - start);
        // The search stops at the first CR LF pair, so a lone LF or CR can still sit inside the
        // piece before it. "a", LF, "b", CR LF gives one marker instead of a line that looks
        // plausible.
        if (line.find_first_of("\r\n") != std::string::npos) line = "<stray CR or LF>";
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// Whether standard error holds this CP932 message, written as UTF-8.
bool says(const Outcome& run, const char* cp932_message) {
    // The command writes UTF-8 while the message constants are CP932 bytes, so standard error is
    // converted and the search is done on the CP932 side. Plain ASCII texts are the same in both
    // and can be passed as well.
    return utf8_to_cp932(run.err).find(cp932_message) != std::string::npos;
}

// Two profiles of three levels with values worked out by hand; the second profile's
// last level is missing.
std::string write_small_file(NcFixture& f) {
    const float M = 99999.0f;
    // The level arrays run profile by profile: with three levels each, the first three values
    // belong to profile 1 and the next three to profile 2.
    ArgoContents contents{.n_prof = 2, .n_levels = 3};
    // Days since 1950-01-01 with the time of day as the fraction, so .25 is 06:00 and .5 is noon.
    // The list's date column shows only the day.
    contents.juld = {20000.25, 20010.5};  // 2004-10-04, 2004-10-14
    contents.platform = {"2901234", "5904567"};
    // The signs and sizes differ on purpose of the column format: 5.25 has to come out as "
    // +5.250" and -5.75 as "  -5.750", padded to the width of its column.
    contents.latitude = {5.25, -33.5};
    contents.longitude = {137.125, -5.75};
    contents.pres = {5.0f, 10.0f, 20.0f, 10.5f, 1500.0f, M};
    contents.temp = {20.0f, 19.5f, 19.0f, 25.125f, -1.75f, M};
    contents.psal = {34.0f, 34.5f, 35.0f, 34.5f, 34.875f, M};
    return write_argo(f, "small.nc", contents);
}

// One line of the level CSV: "%6.1f,%6.3f,%6.3f", each field at least 6 wide.
bool is_level_line(const std::string& line) {
    // Built once and kept, since this runs for each line of a real file. The pattern checks the
    // decimals and allows leading blanks, but says nothing about how wide a field is.
    static const std::regex form(R"(^ *-?\d+\.\d, *-?\d+\.\d{3}, *-?\d+\.\d{3}$)");
    if (!std::regex_match(line, form)) return false;
    size_t start = 0;
    // The widths are measured here because the pattern accepts "5.0" as well as "   5.0". A field
    // may be wider than six, as 99999.000 is with nine characters, but not narrower.
    for (int field = 0; field < 3; ++field) {
        // The last field has no comma after it, so the search gives npos and the line's length
        // takes its place.
        const size_t end = std::min(line.find(',', start), line.size());
        if (end - start < 6) return false;
        start = end + 1;
    }
    return true;
}

// One input of the export test with the text expected from it. The same row drives four runs: list
// and levels, each to standard output and to a file.
struct ExportRow {
    const char* name;
    std::string path;
    // The number of lines the list must have, one for each profile and no header, as --header is
    // not given.
    size_t profiles;
    std::string first_row, last_row;  // of the list
    std::string profile;              // whose levels are written
    std::vector<std::string> levels;  // the first lines, checked whole
    // Counts the lines written for fills too: the generated file's second profile has two measured
    // levels and one missing, and the expected count is 3.
    size_t level_count;
};

// The list and one profile's levels, to standard output and to a file: the same bytes,
// CR LF line ends, nothing on standard error. The real file is an extra row.
TEST_F(VelmoCsv, ListAndLevelsToStandardOutputAndToAFile) {
    NcFixture f;
    // The generated row asks for the levels of profile 2, the one with the missing level, so the
    // fill line is compared whole.
    std::vector<ExportRow> rows = {
        {"generated", write_small_file(f), 2, "0001,2901234,2004/10/04, +5.250,+137.125",
         "0002,5904567,2004/10/14,-33.500,  -5.750", "2",
         {"  10.5,25.125,34.500", "1500.0,-1.750,34.875", "99999.0,99999.000,99999.000"}, 3},
    };
    if (have_data())
        rows.push_back({"6900388_prof.nc", data("6900388_prof.nc"), 223,
                        "0001,6900388,2005/10/29,+60.964, -21.385",
                        "0223,6900388,2011/11/27,+57.890, -36.099", "1",
                        {"   4.8, 9.710,35.184"}, 56});
    for (const ExportRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome list = run({"list", row.path});
        ASSERT_EQ(list.exit_code, 0) << list.err;
        const std::vector<std::string> list_lines = crlf_lines(list.out);
        // Has to stop the test on a mismatch: an empty list would leave front() and back() without
        // an element.
        ASSERT_EQ(list_lines.size(), row.profiles);
        EXPECT_EQ(list_lines.front(), row.first_row);
        EXPECT_EQ(list_lines.back(), row.last_row);
        EXPECT_EQ(list.err, "");

        const Outcome levels = run({"levels", row.path, row.profile});
        ASSERT_EQ(levels.exit_code, 0) << levels.err;
        const std::vector<std::string> level_lines = crlf_lines(levels.out);
        // Also guards the comparison after it, which walks as many lines as the row lists and
        // takes the output to be at least that long.
        ASSERT_EQ(level_lines.size(), row.level_count);
        EXPECT_TRUE(std::equal(row.levels.begin(), row.levels.end(), level_lines.begin()));
        // Covers the lines the row does not spell out. The markers from crlf_lines do not have the
        // form of a level line, so a wrong line end fails here too.
        for (const std::string& line : level_lines) EXPECT_TRUE(is_level_line(line)) << line;
        EXPECT_EQ(levels.err, "");

        // The names are the same for each row, so from the second row on the command replaces
        // files that already exist.
        const fs::path list_file = folder_ / "list.csv", level_file = folder_ / "levels.csv";
        const Outcome list_to_file = run({"list", row.path, list_file.string()});
        const Outcome levels_to_file = run({"levels", row.path, row.profile, level_file.string()});
        ASSERT_EQ(list_to_file.exit_code, 0) << list_to_file.err;
        ASSERT_EQ(levels_to_file.exit_code, 0) << levels_to_file.err;
        // Joining the two outputs checks both at once: the sum is empty only when each is. With an
        // output file named, nothing may go to standard output.
        EXPECT_EQ(list_to_file.out + levels_to_file.out, "");
        EXPECT_EQ(read_bytes(list_file), list.out) << "the file holds what standard output got";
        EXPECT_EQ(read_bytes(level_file), levels.out);
    }
}

// One failing command line with its exit code. The codes here are 2 when the file cannot be opened
// or used, 3 when its values cannot be read, 4 when the output cannot be written and 64 for wrong
// usage.
struct FailureRow {
    std::vector<std::string> args;
    int exit_code;
    const char* message;  // CP932, or nullptr for the usage text
};

// Runs each failing command line and checks three things together: the exit code, an empty
// standard output, and a message or the usage text on standard error. The order of the command's
// checks is tested as well, through inputs that would fail in more than one way.
TEST_F(VelmoCsv, FailuresGiveTheirExitCodeAndMessage) {
    NcFixture f;
    // Written before the same fixture is changed for the next file, so small.nc stays complete
    // while no_temp.nc goes out without TEMP.
    const std::string good = write_small_file(f);
    add_argo(f, {});
    f.drop_var("TEMP");
    const std::string no_temperature = f.write("no_temp.nc");
    NcFixture other;
    // A proper netCDF file that opens but has none of the Argo contents. It separates the message
    // for an unreadable file from the one for a file that cannot be opened, which the plain text
    // file gets.
    other.dim("N_DEPTH", 2);
    const std::string not_argo = other.write("not_argo.nc");
    const std::string text_file = other.plain_file("text.nc", "not a netCDF file\n");
    // Never created. In the usage rows it proves the order of the checks: had the command opened
    // the file first, the exit code would be 2 instead of 64.
    const std::string missing = (folder_ / "no_such_file.nc").string();
    // The number 4294967297 is 2^32 + 1. Cut to 32 bits it would become 1 and select a real
    // profile, so it must be refused as a number. Profile 3 of the good file is refused only once
    // the file has been read, since that file holds 2 profiles; 0 is below the range in any file.
    std::vector<FailureRow> rows = {
        {{"levels", no_temperature, "1"}, 3, READ_FAILED_TEXT},
        {{"list", not_argo}, 2, UNREADABLE_FILE_TEXT},
        {{"levels", not_argo, "1"}, 2, UNREADABLE_FILE_TEXT},
        {{"list", text_file}, 2, OPEN_FAILED_TEXT},
        {{"list", missing}, 2, OPEN_FAILED_TEXT},
        {{"list", good, (folder_ / "missing" / "x.csv").string()}, 4, WRITE_FAILED_TEXT},
        {{"levels", good, "1", folder_.string()}, 4, WRITE_FAILED_TEXT},
        {{"levels", good, "0"}, 64, nullptr},
        {{"levels", good, "3"}, 64, nullptr},
        // Wrong usage is found before any file is read.
        {{"levels", missing, "4294967297"}, 64, nullptr},
        {{"levels", missing, "4294967297"}, 64, "N, FIRST and LAST are profile numbers from 1 to 4294967295"},
        // The many-file forms write every profile: a profile number is no file name.
        {{"levels", missing, "2", "--out-dir", (folder_ / "od").string()}, 64, nullptr},
        {{"levels", missing, "1-2", "--with-file"}, 64, nullptr},
        {{"levels", missing, "99999999999999999999999"}, 64, nullptr},
        {{"levels", missing, "-1"}, 64, nullptr},
        {{"levels", missing, "+1"}, 64, nullptr},
        {{"levels", missing, "1x"}, 64, nullptr},
        {{"levels", missing, ""}, 64, nullptr},
        {{"levels", missing}, 64, nullptr},
        {{"list"}, 64, nullptr},
        {{"list", missing, "a", "b"}, 64, nullptr},
        {{"export", missing}, 64, nullptr},
        {{}, 64, nullptr},
    };
    if (have("BD6901494_352.nc"))
        rows.push_back({{"levels", data("BD6901494_352.nc"), "1"}, 3, READ_FAILED_TEXT});
    if (have("GL_PR_PF_5906438.nc"))
        rows.push_back({{"list", data("GL_PR_PF_5906438.nc")}, 2, UNREADABLE_FILE_TEXT});
    // One past the 223 profiles of this file, so the upper bound is tested on real data too.
    if (have_data()) rows.push_back({{"levels", data("6900388_prof.nc"), "224"}, 64, nullptr});
    for (const FailureRow& c : rows) {
        std::string shown;
        // The brackets make an empty argument visible in a failure report, where a plain join
        // would hide the "" row.
        for (const std::string& a : c.args) shown += " [" + a + "]";
        Outcome r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << shown << "\n" << r.err;
        // Holds for each row, also when the values fail to read after the file was opened: a
        // program reading the CSV from a pipe gets no part of one.
        EXPECT_EQ(r.out, "") << shown;
        // A null message marks wrong usage, where the usage text must appear. Any other row names
        // the message it expects, and that may be one written before the usage text, as in the
        // profile number row.
        if (c.message != nullptr)
            EXPECT_TRUE(says(r, c.message)) << shown << "\n" << r.err;
        else
            EXPECT_NE(r.err.find("usage: velmo-csv"), std::string::npos) << shown << "\n" << r.err;
    }
}

// The output is given once as the input's own path and once as a link to it. Both must be refused
// as a failed write, with the input's bytes untouched.
TEST_F(VelmoCsv, RefusesToWriteOverItsInput) {
    NcFixture files;
    ArgoContents sizes;
    sizes.n_prof = 2;
    sizes.n_levels = 3;
    const std::string input = write_argo(files, "in.nc", sizes);
    // Taken before any run, so the comparison in the loop is with the file as it was made.
    const std::string bytes = read_bytes(input);
    // The link has another name in another folder, so a comparison of the two path strings would
    // not see that writing to it would destroy the input.
    fs::create_symlink(input, folder_ / "out.csv");
    for (const std::string& out : {input, (folder_ / "out.csv").string()}) {
        Outcome r = run({"list", input, out});
        EXPECT_EQ(r.exit_code, 4) << out;
        EXPECT_TRUE(says(r, DATA_FILE_TARGET_TEXT)) << r.err;
        EXPECT_EQ(read_bytes(input), bytes);
    }
}

// Help that was asked for is a success: it goes to standard output with code 0, while the usage
// text after a wrong command line goes to standard error with code 64.
TEST_F(VelmoCsv, HelpExplainsTheCommands) {
    Outcome r = run({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("velmo-csv list FILE [OUT]"), std::string::npos);
    EXPECT_NE(r.out.find("velmo-csv levels FILE N [OUT]"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

// The lines of an `all` or range output that start with profile `n`, without that field.
std::vector<std::string> lines_of_profile(const std::vector<std::string>& lines, int n) {
    std::vector<std::string> found;
    // The comma belongs to the prefix so that profile 1 does not also take the lines of 11 or 111.
    // For profile 2, "2,   5.0,-1.750,34.875" becomes "   5.0,-1.750,34.875", the form that levels
    // FILE N writes. Output with a file column in front does not fit this.
    const std::string prefix = std::to_string(n) + ",";
    for (const std::string& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
}

// Four profiles of three levels with missing levels at the ends, as floats or packed.
std::string write_levels_fixture(NcFixture& f, const std::string& name, bool packed) {
    // Profile 1 lacks its last level, profile 2 is whole, profile 3 is missing throughout and
    // profile 4 is whole again. A reader that skipped fills or empty profiles would shift the
    // lines of those that follow.
    const float M = 99999.0f;
    // The packed flag changes how the numbers are stored and not which numbers they are, so both
    // files can be checked by the same steps.
    ArgoContents contents{.n_prof = 4, .n_levels = 3, .packed = packed};
    contents.pres = {5.0f, 10.5f, M, 5.0f, 10.0f, 1500.0f, M, M, M, 2.0f, 3.0f, 4.0f};
    contents.temp = {28.125f, 27.5f, M, -1.75f, 3.0f, 2.5f, M, M, M, 1.0f, 2.0f, 3.0f};
    contents.psal = {34.25f, 34.375f, M, 34.875f, 34.5f, 34.0f, M, M, M, 35.0f, 35.5f, 36.0f};
    return write_argo(f, name, contents);
}

// Uses the output for single profiles as the reference for the other two forms: each profile's
// lines within `all` must equal its own run, and a range must equal the matching part of `all`.
TEST_F(VelmoCsv, AllAndRangesHoldEachProfilesOwnLines) {
    NcFixture f;
    // One file with the profiles to compare. The second and third entries also serve as the ends
    // of the range, so there must be at least three and they must ascend.
    struct Input {
        std::string path;
        std::vector<int> profiles;  // checked against `levels FILE N`
    };
    std::vector<Input> inputs = {{write_levels_fixture(f, "float.nc", false), {1, 2, 3, 4}},
                                 {write_levels_fixture(f, "packed.nc", true), {1, 2, 3, 4}}};
    // The first, last and middle profiles stand for the whole file, as a run for each of its 223
    // profiles would be slow.
    if (have_data()) inputs.push_back({data("6900388_prof.nc"), {1, 2, 111, 222, 223}});
    for (const Input& in : inputs) {
        Outcome all = run({"levels", in.path, "all"});
        ASSERT_EQ(all.exit_code, 0) << in.path << all.err;
        const std::vector<std::string> lines = crlf_lines(all.out);
        size_t last_profile = 0;
        for (const std::string& line : lines) {
            // The number in front of the first comma. Numbers may repeat, once for each level, but
            // must not go down, so the profiles come out in file order.
            const size_t profile = std::stoul(line.substr(0, line.find(',')));
            EXPECT_GE(profile, last_profile) << "profiles in order: " << line;
            last_profile = profile;
        }
        for (int n : in.profiles) {
            Outcome one = run({"levels", in.path, std::to_string(n)});
            ASSERT_EQ(one.exit_code, 0) << one.err;
            // Both sides pass through crlf_lines, so the line ends are checked along with the
            // values.
            EXPECT_EQ(lines_of_profile(lines, n), crlf_lines(one.out)) << in.path << " profile " << n;
        }
        // A range is the same lines as `all` holds for those profiles.
        const int first = in.profiles[1], last = in.profiles[2];
        // For the generated files this is 2-3 and for the real one 2-111. Both ends belong to the
        // range.
        Outcome range = run({"levels", in.path, std::to_string(first) + "-" + std::to_string(last)});
        ASSERT_EQ(range.exit_code, 0) << range.err;
        std::vector<std::string> expected;
        // The expected range is cut out of the `all` output by number, without a second run. The
        // lines keep their order and their number field, which a range writes too.
        for (const std::string& line : lines) {
            const int profile = std::stoi(line.substr(0, line.find(',')));
            if (profile >= first && profile <= last) expected.push_back(line);
        }
        EXPECT_EQ(crlf_lines(range.out), expected) << in.path;
    }
    // Fill lines stay: profile 3 is all missing.
    EXPECT_EQ(lines_of_profile(crlf_lines(run({"levels", inputs[0].path, "all"}).out), 3),
              std::vector<std::string>(3, "99999.0,99999.000,99999.000"));

    // Covers a range that starts at 0, runs backwards, goes past the four profiles, lacks an end
    // or has three parts. The word must be exactly `all`: neither a shorter nor an upper case form
    // is taken.
    for (const char* bad : {"0-2", "3-2", "2-5", "2-", "-2", "1-2-3", "al", "ALL"}) {
        Outcome r = run({"levels", inputs[0].path, bad});
        EXPECT_EQ(r.exit_code, 64) << bad;
        EXPECT_EQ(r.out, "") << bad;
        EXPECT_NE(r.err.find("usage: velmo-csv"), std::string::npos) << bad;
    }
}

// Three profiles of two levels in the modes R, A and D, with adjusted fills and bad flags.
std::string write_quality_fixture(NcFixture& f, bool with_adjusted = true,
                                  NcFormat format = NcFormat::Classic) {
    // Used for raw and adjusted values alike. A fill among the adjusted values must stay a fill in
    // the output and must not be replaced by the raw value beside it.
    const float M = 99999.0f;
    ArgoContents contents{.n_prof = 3, .n_levels = 2};
    // Two levels for each of three profiles. The values rise in small steps, so a value taken from
    // the wrong profile or level shows in the expected lines.
    contents.pres = {5, 10, 5, 10, 5, 10};
    contents.temp = {20, 21, 22, 23, 24, 25};
    contents.psal = {34.0f, 35.0f, 34.1f, 35.1f, 34.2f, 35.2f};
    add_argo(f, contents);
    add_quality_flags(f);
    if (with_adjusted) {
        // One adjusted variable with its flags. Each flag string has six characters, two levels
        // for each profile: in "  1411" profile 1 has blanks, profile 2 has 1 and 4, and profile 3
        // has 1 and 1. The blanks belong to the profile in mode R, whose raw values are used
        // instead.
        struct Adjusted {
            const char* name;
            std::vector<float> values;
            const char* qc_name;
            std::string qc;
        } adjusted[] = {
            {"PRES_ADJUSTED", {M, M, 5.5f, 10.5f, 6, 11}, "PRES_ADJUSTED_QC", "  1111"},
            {"TEMP_ADJUSTED", {M, M, 22.5f, M, 24.5f, 25.5f}, "TEMP_ADJUSTED_QC", "  1411"},
            {"PSAL_ADJUSTED", {M, M, 34.15f, 35.15f, M, 35.25f}, "PSAL_ADJUSTED_QC", "  1 31"},
        };
        for (const Adjusted& a : adjusted) {
            // The adjusted variables have the same shape as the raw ones, so the value at one
            // index belongs to the same profile and level in both.
            f.var(a.name, NC_FLOAT, {"N_PROF", "N_LEVELS"}, a.values);
            // Marks M as this variable's fill, which is how a missing adjusted value is told from
            // a measured one.
            f.att(a.name, "_FillValue", NC_FLOAT, std::vector<float>{M});
            f.var(a.qc_name, NC_CHAR, {"N_PROF", "N_LEVELS"}, a.qc);
        }
    }
    // The names differ by contents and format, so that several variants can exist side by side.
    // Tests of --out-dir build on them: quality.nc becomes quality-levels.csv.
    const std::string name = with_adjusted ? "quality" : "no_adjusted";
    return f.write(name + (format == NcFormat::Netcdf4 ? "4.nc" : ".nc"), format);
}

// Compares whole outputs for the options --adjusted and --qc, alone and combined, against lines
// worked out from the fixture. Each command is then run again on a netCDF-4 file with the same
// contents and must give the same bytes.
TEST_F(VelmoCsv, AdjustedValuesAndQualityFlags) {
    NcFixture f;
    const std::string path = write_quality_fixture(f);
    using Lines = std::vector<std::string>;
    // A command line and its complete output. As an example take profile 2, level 2 with
    // --adjusted --qc=good: pressure 10.5 has flag 1 and stays, the temperature is a fill with
    // flag 4, and salinity 35.15 has a blank flag and becomes the fill, which gives "2,
    // 10.5,99999.000,99999.000,1,4, ". In the list, one position flag governs latitude and
    // longitude together, and a blank date flag leaves the date as it is.
    struct Case {
        std::vector<std::string> args;
        Lines expected;
    } cases[] = {
        {{"levels", path, "all"},
         {"1,   5.0,20.000,34.000", "1,  10.0,21.000,35.000", "2,   5.0,22.000,34.100",
          "2,  10.0,23.000,35.100", "3,   5.0,24.000,34.200", "3,  10.0,25.000,35.200"}},
        // R keeps raw; A and D take the adjusted values; an adjusted fill stays a fill.
        {{"levels", path, "all", "--adjusted"},
         {"1,   5.0,20.000,34.000", "1,  10.0,21.000,35.000", "2,   5.5,22.500,34.150",
          "2,  10.5,99999.000,35.150", "3,   6.0,24.500,99999.000", "3,  11.0,25.500,35.250"}},
        {{"levels", path, "all", "--qc"},
         {"1,   5.0,20.000,34.000,1,1,1", "1,  10.0,21.000,35.000,1,4,1",
          "2,   5.0,22.000,34.100,1,1,3", "2,  10.0,23.000,35.100,1,1,1",
          "3,   5.0,24.000,34.200,1,1,1", "3,  10.0,25.000,35.200,1,1,1"}},
        {{"levels", path, "all", "--qc=good"},
         {"1,   5.0,20.000,34.000,1,1,1", "1,  10.0,99999.000,35.000,1,4,1",
          "2,   5.0,22.000,99999.000,1,1,3", "2,  10.0,23.000,35.100,1,1,1",
          "3,   5.0,24.000,34.200,1,1,1", "3,  10.0,25.000,35.200,1,1,1"}},
        // The flags follow the values: raw flags for R, adjusted flags for A and D. A
        // blank flag is no good flag.
        {{"levels", path, "all", "--adjusted", "--qc=good"},
         {"1,   5.0,20.000,34.000,1,1,1", "1,  10.0,99999.000,35.000,1,4,1",
          "2,   5.5,22.500,34.150,1,1,1", "2,  10.5,99999.000,99999.000,1,4, ",
          "3,   6.0,24.500,99999.000,1,1,3", "3,  11.0,25.500,35.250,1,1,1"}},
        {{"levels", path, "2", "--adjusted", "--qc"},
         {"   5.5,22.500,34.150,1,1,1", "  10.5,99999.000,35.150,1,4, "}},
        {{"levels", "--qc", path, "3-3", "--adjusted"},
         {"3,   6.0,24.500,99999.000,1,1,3", "3,  11.0,25.500,35.250,1,1,1"}},
        {{"list", path, "--qc"},
         {"0001,6900001,2004/10/04,-30.000,+150.000,1,1", "0002,6900002,2004/10/14,-29.500,+150.250,4, ",
          "0003,6900003,2004/10/24,-29.000,+150.500,8,1"}},
        {{"list", path, "--qc=good"},
         {"0001,6900001,2004/10/04,-30.000,+150.000,1,1",
          "0002,6900002,2004/10/14,+99999.000,+99999.000,4, ",
          "0003,6900003,2004/10/24,-29.000,+150.500,8,1"}},
        // --qc=FLAGS keeps the flags listed, and only those; the columns stay.
        {{"levels", path, "all", "--qc=1,4"},
         {"1,   5.0,20.000,34.000,1,1,1", "1,  10.0,21.000,35.000,1,4,1",
          "2,   5.0,22.000,99999.000,1,1,3", "2,  10.0,23.000,35.100,1,1,1",
          "3,   5.0,24.000,34.200,1,1,1", "3,  10.0,25.000,35.200,1,1,1"}},
        {{"levels", path, "all", "--qc=3"},
         {"1,99999.0,99999.000,99999.000,1,1,1", "1,99999.0,99999.000,99999.000,1,4,1",
          "2,99999.0,99999.000,34.100,1,1,3", "2,99999.0,99999.000,99999.000,1,1,1",
          "3,99999.0,99999.000,99999.000,1,1,1", "3,99999.0,99999.000,99999.000,1,1,1"}},
        {{"levels", path, "all", "--adjusted", "--qc=1"},
         {"1,   5.0,20.000,34.000,1,1,1", "1,  10.0,99999.000,35.000,1,4,1",
          "2,   5.5,22.500,34.150,1,1,1", "2,  10.5,99999.000,99999.000,1,4, ",
          "3,   6.0,24.500,99999.000,1,1,3", "3,  11.0,25.500,35.250,1,1,1"}},
        {{"list", path, "--qc=1"},
         {"0001,6900001,2004/10/04,-30.000,+150.000,1,1",
          "0002,6900002,2004/10/14,+99999.000,+99999.000,4, ",
          "0003,6900003,2004/10/24,+99999.000,+99999.000,8,1"}},
    };
    // The netCDF-4 twin is read in the reader process, its adjusted values and flags too:
    // the same bytes.
    NcFixture f4;
    const std::string path4 = write_quality_fixture(f4, true, NcFormat::Netcdf4);
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        Outcome r = run(c.args);
        // A failed run would make the line comparison and the netCDF-4 comparison after it
        // meaningless, so the test ends here.
        ASSERT_EQ(r.exit_code, 0) << shown << "\n" << r.err;
        EXPECT_EQ(crlf_lines(r.out), c.expected) << shown;
        EXPECT_EQ(r.err, "") << shown;
        std::vector<std::string> args4 = c.args;
        // Only the argument that is the file's path is exchanged; the options and their order
        // stay, wherever the path stands among them.
        for (std::string& a : args4)
            if (a == path) a = path4;
        Outcome r4 = run(args4);
        EXPECT_EQ(r4.exit_code, 0) << shown << " (netCDF-4)\n" << r4.err;
        // Compared with the output of the first run and not with the table again, so even the line
        // ends have to agree byte for byte.
        EXPECT_EQ(r4.out, r.out) << shown << " (netCDF-4)";
    }
}

// --qc=good and --qc=FLAGS: anything but good or single digits 0 to 9, each once, is
// wrong usage, with its reason.
TEST_F(VelmoCsv, QcTakesGoodOrFlagsAndNothingElse) {
    // Each wrong value must be explained by its own reason and followed by the usage text, and
    // must write no CSV. The last check shows that the order of the flags in a correct value does
    // not matter.
    NcFixture f;
    const std::string path = write_quality_fixture(f);
    // The option as typed with the reason it must produce. The word good counts only when it
    // stands alone, so in "good,3" it is judged as a flag and refused. A value such as 12 is one
    // item of two digits, not the flags 1 and 2.
    const struct {
        const char* option;
        const char* reason;
    } rows[] = {
        {"--qc=", "--qc takes good or flags 0 to 9 separated by commas, such as --qc=1,2"},
        {"--qc=bad", "'bad' is no quality flag"},
        {"--qc=GOOD", "'GOOD' is no quality flag"},
        {"--qc=good,3", "'good' is no quality flag"},
        {"--qc=12", "'12' is no quality flag"},
        {"--qc=1,", "a flag is missing between commas"},
        {"--qc=1,1", "flag 1 is given twice"},
        {"--qc=a", "'a' is no quality flag"},
    };
    for (const auto& row : rows) {
        // The same option is tried after the path for levels and before it for list, so the
        // refusal depends neither on the command nor on where the option stands.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"levels", path, "all", row.option}, {"list", row.option, path}}) {
            Outcome r = run(args);
            EXPECT_EQ(r.exit_code, 64) << row.option;
            EXPECT_EQ(r.out, "") << row.option;
            // The program name in front ties the reason to the start of a message, so the text
            // cannot be matched by chance within the usage text.
            EXPECT_NE(r.err.find("velmo-csv: " + std::string(row.reason)), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("usage: velmo-csv"), std::string::npos) << r.err;
        }
    }
    // The same set however it is written, and good is Argo's 1, 2, 5 and 8.
    EXPECT_EQ(run({"levels", path, "all", "--qc=8,5,2,1"}).out, run({"levels", path, "all", "--qc=good"}).out);
}

// --header names the columns of each form in its first line, and --fill=empty leaves a
// value field empty where the default writes the fill; flags stay as they are.
TEST_F(VelmoCsv, HeaderLineAndEmptyFills) {
    NcFixture f, g;
    const std::string path = write_quality_fixture(f);
    // This file has no quality flags, which the last case below uses to make one of its two files
    // fail.
    const std::string other = write_small_file(g);
    using Lines = std::vector<std::string>;
    // The header is one more expected line at the top. With --fill=empty a missing value leaves
    // nothing between its commas, as in "2,  10.5,,35.150", and a level without any value is ",,".
    // A blank flag is still written as a blank.
    struct Case {
        std::vector<std::string> args;
        Lines expected;
    } cases[] = {
        {{"levels", path, "all", "--adjusted", "--header", "--fill=empty"},
         {"profile,pres,temp,psal", "1,   5.0,20.000,34.000", "1,  10.0,21.000,35.000",
          "2,   5.5,22.500,34.150", "2,  10.5,,35.150", "3,   6.0,24.500,", "3,  11.0,25.500,35.250"}},
        {{"levels", path, "2", "--adjusted", "--qc", "--header", "--fill=empty"},
         {"pres,temp,psal,pres_qc,temp_qc,psal_qc", "   5.5,22.500,34.150,1,1,1", "  10.5,,35.150,1,4, "}},
        {{"levels", "--header", path, "3-3", "--qc=good"},
         {"profile,pres,temp,psal,pres_qc,temp_qc,psal_qc", "3,   5.0,24.000,34.200,1,1,1",
          "3,  10.0,25.000,35.200,1,1,1"}},
        {{"levels", other, "2", "--fill=empty"}, {"  10.5,25.125,34.500", "1500.0,-1.750,34.875", ",,"}},
        {{"list", path, "--qc=good", "--header", "--fill=empty"},
         {"profile,platform,date,latitude,longitude,position_qc,juld_qc",
          "0001,6900001,2004/10/04,-30.000,+150.000,1,1", "0002,6900002,2004/10/14,,,4, ",
          "0003,6900003,2004/10/24,-29.000,+150.500,8,1"}},
        {{"list", other, "--header"},
         {"profile,platform,date,latitude,longitude", "0001,2901234,2004/10/04, +5.250,+137.125",
          "0002,5904567,2004/10/14,-33.500,  -5.750"}},
        // Many files into one output: one header at the top.
        {{"list", other, other, "--with-file", "--header"},
         {"file,profile,platform,date,latitude,longitude", other + ",0001,2901234,2004/10/04, +5.250,+137.125",
          other + ",0002,5904567,2004/10/14,-33.500,  -5.750", other + ",0001,2901234,2004/10/04, +5.250,+137.125",
          other + ",0002,5904567,2004/10/14,-33.500,  -5.750"}},
        {{"levels", path, other, "--with-file", "--header", "--fill=empty", "--qc", "-o", "-"},
         {"file,profile,pres,temp,psal,pres_qc,temp_qc,psal_qc", path + ",1,   5.0,20.000,34.000,1,1,1",
          path + ",1,  10.0,21.000,35.000,1,4,1", path + ",2,   5.0,22.000,34.100,1,1,3",
          path + ",2,  10.0,23.000,35.100,1,1,1", path + ",3,   5.0,24.000,34.200,1,1,1",
          path + ",3,  10.0,25.000,35.200,1,1,1"}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        Outcome r = run(c.args);
        // The small file has no flags: with --qc it fails and the others go on.
        const bool some_failed = std::find(c.args.begin(), c.args.end(), other) != c.args.end() &&
                                 std::find(c.args.begin(), c.args.end(), "--qc") != c.args.end();
        // Only the case that names the small file together with a plain --qc expects code 5, for
        // some of many files failed. The search compares whole arguments, so --qc=good does not
        // count as --qc.
        EXPECT_EQ(r.exit_code, some_failed ? 5 : 0) << shown << "\n" << r.err;
        // Compared in the failing case too: the good file's lines and the single header must be
        // there, with nothing from the file that failed.
        EXPECT_EQ(crlf_lines(r.out), c.expected) << shown;
    }

    // Each file of --out-dir starts with its own header.
    const fs::path dir = folder_ / "with_headers";
    // The folder does not exist yet; the command makes it. Each input gives a file named after it
    // with -levels added, and with --out-dir all profiles are written without the word all.
    Outcome r = run({"levels", path, other, "--out-dir", dir.string(), "--header", "--fill=empty"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Lines quality_lines = crlf_lines(read_bytes(dir / "quality-levels.csv"));
    const Lines small_lines = crlf_lines(read_bytes(dir / "small-levels.csv"));
    // Seven lines on both sides for different reasons: the header with 3 profiles of 2 levels, and
    // the header with 2 profiles of 3 levels. The test stops on a mismatch, since single lines are
    // taken by index next.
    ASSERT_EQ(quality_lines.size(), 7u);
    ASSERT_EQ(small_lines.size(), 7u);
    EXPECT_EQ(quality_lines[0], "profile,pres,temp,psal");
    EXPECT_EQ(small_lines[0], "profile,pres,temp,psal");
    // The missing third level of profile 2: only the profile number is left, followed by three
    // empty fields.
    EXPECT_EQ(small_lines[6], "2,,,");
}

// The header and empty fills are what pandas needs to read the levels as numbers with
// the fills as NaN, in the one line the help and README show.
TEST_F(VelmoCsv, PandasReadsTheLevelsWithHeaderAndEmptyFills) {
    // Tries the import in a process of its own first, so a machine without pandas skips the test
    // instead of failing it.
    if (std::system("/usr/bin/python3 -c 'import pandas' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 cannot import pandas (python3-pandas, scripts/setup.sh --test)";
    NcFixture f;
    const std::string path = write_quality_fixture(f);
    const fs::path out = folder_ / "out.csv";
    Outcome r = run({"levels", path, "all", "--adjusted", "--header", "--fill=empty", out.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Python code that is placed between single quotes on a shell command line, so it must contain
    // none itself and uses double quotes throughout. Rows count from 0: row 3 is the second level
    // of profile 2, whose adjusted temperature is a fill, and row 4 is the first level of profile
    // 3, whose salinity is one. Any text left in a value column would change its type from
    // float64.
    const std::string check =
        "import sys, pandas; d = pandas.read_csv(sys.argv[1])\n"
        "assert list(d.columns) == [\"profile\", \"pres\", \"temp\", \"psal\"], list(d.columns)\n"
        "assert str(d[\"profile\"].dtype) == \"int64\", d.dtypes\n"
        "for c in (\"pres\", \"temp\", \"psal\"): assert str(d[c].dtype) == \"float64\", d.dtypes\n"
        "assert len(d) == 6, len(d)\n"
        "assert pandas.isna(d[\"temp\"][3]) and pandas.isna(d[\"psal\"][4]), d\n"
        "assert d[\"temp\"].isna().sum() == 1 and d[\"psal\"].isna().sum() == 1, d\n"
        "assert not d[\"pres\"].isna().any() and d[\"pres\"][3] == 10.5, d\n";
    const std::string command = "/usr/bin/python3 -c '" + check + "' '" + out.string() + "'";
    // Python ends with a nonzero code at the first assertion that fails, so 0 means that all of
    // them held. The CSV itself is shown on failure.
    EXPECT_EQ(std::system(command.c_str()), 0) << read_bytes(out);
}

// Three profiles with DATA_MODE "RAD", a fill among the cycle numbers and the times,
// a blank DIRECTION, and a time 1.6 s past the minute's second.
std::string write_columns_fixture(NcFixture& f, NcFormat format) {
    // The third time is noon plus 1.6 seconds, given as a fraction of a day. The expected text is
    // 12:00:02, so the time is rounded to the nearest second; cutting it off would give 12:00:01.
    add_argo(f, ArgoContents{.n_prof = 3, .n_levels = 2, .juld = {20000.25, 999999, 25000.5 + 1.6 / 86400}});
    f.att("JULD", "_FillValue", NC_DOUBLE, std::vector<double>{999999});
    add_quality_flags(f);
    // The middle profile has fills for both cycle and time, while the profiles around it have real
    // values. A column shifted by one profile would show at once.
    f.var("CYCLE_NUMBER", NC_INT, {"N_PROF"}, std::vector<int>{1, 99999, 12});
    f.att("CYCLE_NUMBER", "_FillValue", NC_INT, std::vector<int>{99999});
    // One character for each profile. The third is blank and must give an empty field, even
    // without --fill=empty.
    f.var("DIRECTION", NC_CHAR, {"N_PROF"}, std::string("AD "));
    return f.write(format == NcFormat::Classic ? "columns.nc" : "columns4.nc", format);
}

// Checks the extra columns of the list in both file formats: their text, their order, where they
// stand beside the flags, and the refusal of names that cannot be used.
TEST_F(VelmoCsv, ListColumnsFromTheFile) {
    NcFixture f, g, h;
    const std::string classic = write_columns_fixture(f, NcFormat::Classic);
    const std::string netcdf4 = write_columns_fixture(g, NcFormat::Netcdf4);
    const std::string plain = write_small_file(h);
    using Lines = std::vector<std::string>;
    const Lines all = {"profile,platform,date,latitude,longitude,cycle,data_mode,direction,time",
                       "0001,6900001,2004/10/04,-30.000,+150.000,1,R,A,2004-10-04T06:00:00Z",
                       "0002,6900002,*/*/*,-29.500,+150.250,99999,A,D,99999",
                       "0003,6900003,2018/06/13,-29.000,+150.500,12,D,,2018-06-13T12:00:02Z"};
    for (const std::string& path : {classic, netcdf4}) {
        Outcome r = run({"list", path, "--columns=cycle,data_mode,direction,time", "--header"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        Lines lines = crlf_lines(r.out);
        // Lines are taken and replaced by index next, so their number must be right first.
        ASSERT_EQ(lines.size(), 4u) << r.out;
        // The date of a fill is the viewer's own text, whatever it is.
        const Lines plain_list = crlf_lines(run({"list", path}).out);
        EXPECT_EQ(lines[2].substr(0, lines[2].find(",-29.500")), plain_list[1].substr(0, plain_list[1].find(",-29.500")));
        lines[2] = all[2];
        EXPECT_EQ(lines, all) << path;

        // The columns are asked for in another order than above and together with --qc. They must
        // follow the order of the request and stand after the two flag columns.
        Outcome some = run({"list", path, "--qc", "--columns=time,cycle", "--fill=empty"});
        ASSERT_EQ(some.exit_code, 0) << some.err;
        const Lines some_lines = crlf_lines(some.out);
        ASSERT_EQ(some_lines.size(), 3u);
        EXPECT_EQ(some_lines[0], "0001,6900001,2004/10/04,-30.000,+150.000,1,1,2004-10-04T06:00:00Z,1");
        // From the longitude on, profile 2 has the position flag 4 and a blank date flag, then
        // nothing for time and cycle. Only the fills are emptied; the blank flag keeps its
        // character.
        EXPECT_EQ(some_lines[1].substr(some_lines[1].find(",+150.250")), ",+150.250,4, ,,") << "fills left empty";
    }

    // The first four rows are wrong usage. Latitude is refused because the list always has it,
    // though levels accepts the same name. The last row has a correct request and a file without
    // the variable, so it fails as a read with code 3 and names the variable.
    struct Refused {
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    } refused[] = {
        {{"list", classic, "--columns=cycle,depth"}, 64, "unknown column 'depth'"},
        {{"list", classic, "--columns=time,time"}, 64, "column time is given twice"},
        {{"list", classic, "--columns="}, 64, "--columns needs column names"},
        {{"list", classic, "--columns=latitude"}, 64, "column latitude is in every list"},
        {{"list", plain, "--columns=cycle"}, 3, "CYCLE_NUMBER"},
    };
    for (const Refused& c : refused) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args.back() << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// pandas reads the list as it is, with the columns typed and the fills as NaN.
TEST_F(VelmoCsv, PandasReadsTheListWithItsColumns) {
    // The same skip as for the levels: no pandas, no test.
    if (std::system("/usr/bin/python3 -c 'import pandas' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 cannot import pandas (python3-pandas, scripts/setup.sh --test)";
    NcFixture f;
    const std::string path = write_columns_fixture(f, NcFormat::Classic);
    const fs::path out = folder_ / "list.csv";
    Outcome r = run({"list", path, "--qc", "--columns=cycle,data_mode,direction,time", "--header", "--fill=empty",
                     out.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Works on rows counted from 0, so row 1 is the profile with the fills. Its empty cycle makes
    // the whole column float64, while the profile number, platform and position flag have no gaps
    // and stay int64. The empty time must become a missing time, and the rounded one must read
    // back as 12:00:02 UTC.
    const std::string check =
        "import sys, pandas; d = pandas.read_csv(sys.argv[1])\n"
        "assert len(d) == 3, d\n"
        "for c in (\"profile\", \"platform\", \"position_qc\"): assert str(d[c].dtype) == \"int64\", d.dtypes\n"
        "for c in (\"latitude\", \"longitude\", \"cycle\"): assert str(d[c].dtype) == \"float64\", d.dtypes\n"
        "assert pandas.isna(d[\"cycle\"][1]) and d[\"cycle\"][2] == 12, d\n"
        "assert d[\"latitude\"][1] == -29.5, d\n"
        "assert list(d[\"data_mode\"]) == [\"R\", \"A\", \"D\"], d\n"
        "assert pandas.isna(d[\"direction\"][2]), d\n"
        "t = pandas.to_datetime(d[\"time\"], utc=True)\n"
        "assert pandas.isna(t[1]) and str(t[2]) == \"2018-06-13 12:00:02+00:00\", t\n";
    const std::string command = "/usr/bin/python3 -c '" + check + "' '" + out.string() + "'";
    // Zero only when each assertion held, as Python ends with another code otherwise.
    EXPECT_EQ(std::system(command.c_str()), 0) << read_bytes(out);
}

// The columns fixture with a latitude fill in profile 2 (its position flagged 4) and a
// longitude fill in profile 3 (flagged 8, kept by --qc=good).
std::string write_profile_columns_fixture(NcFixture& f, NcFormat format) {
    // The latitude is missing in profile 2 and the longitude in profile 3, never both in one
    // profile. Code that treated a position as missing whenever one half is would lose the other
    // value and be seen.
    add_argo(f, ArgoContents{.n_prof = 3,
                             .n_levels = 2,
                             .juld = {20000.25, 999999, 25000.5 + 1.6 / 86400},
                             .latitude = {-30.0, 99999, -29.125},
                             .longitude = {150.0, -5.5, 99999}});
    f.att("JULD", "_FillValue", NC_DOUBLE, std::vector<double>{999999});
    add_quality_flags(f);
    f.var("CYCLE_NUMBER", NC_INT, {"N_PROF"}, std::vector<int>{1, 99999, 12});
    f.att("CYCLE_NUMBER", "_FillValue", NC_INT, std::vector<int>{99999});
    f.var("DIRECTION", NC_CHAR, {"N_PROF"}, std::string("AD "));
    // The names differ from those of the other columns fixture, so both kinds may be written to
    // one folder.
    return f.write(format == NcFormat::Classic ? "profile_columns.nc" : "profile_columns4.nc", format);
}

// Splits at each comma and keeps empty fields, also at the end: "2,," gives three fields, and an
// empty line gives one empty field. Quoted fields are not understood, so it fits only lines
// without a file name column.
std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
        const size_t comma = line.find(',', start);
        // At the last field the comma position is npos, which makes the length larger than the
        // rest of the line; substr then stops at the end.
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

// The counterpart of csv_fields. A comma is put in front of a field only once there is text, so
// the first field must not be empty, which holds for a profile number, a header name or a filled
// first column.
std::string joined(const std::vector<std::string>& fields) {
    std::string line;
    for (const std::string& field : fields) line += (line.empty() ? "" : ",") + field;
    return line;
}

// Each level line of `levels --columns` is the plain level line with the profile's fields
// of the list, read back by their header names from `list --columns` of the same file
// and options, put after the profile number (first without one).
TEST_F(VelmoCsv, LevelsCarryTheListsProfileColumns) {
    // Derives the expected lines instead of listing them: for each selection the plain levels and
    // the full list are run with the same options, the list's fields are put into the plain lines,
    // and the result must equal the output with --columns. A few lines written by hand follow, so
    // that an error shared by list and levels is noticed too.
    NcFixture f, g;
    // A file with a range that fits its number of profiles: 2-3 for the generated ones and 5-7 for
    // the real one.
    struct Source {
        std::string path;
        std::string range;  // a range within the file
    };
    std::vector<Source> sources = {{write_profile_columns_fixture(f, NcFormat::Classic), "2-3"},
                                   {write_profile_columns_fixture(g, NcFormat::Netcdf4), "2-3"}};
    if (have("6900388_prof.nc")) sources.push_back({data("6900388_prof.nc"), "5-7"});
    // The selections include single profiles, which write no profile number, and ranges, which do.
    // The columns come in changing orders, so an output in some fixed order would fail.
    struct Case {
        std::string selection;  // "range" for the source's own range
        std::string columns;
        std::vector<std::string> options;
    } cases[] = {
        {"all", "platform,cycle,time,latitude,longitude,data_mode", {}},
        {"all", "longitude,direction,platform", {"--fill=empty"}},
        {"range", "data_mode,time,cycle", {"--fill=empty"}},
        {"range", "latitude,longitude,cycle", {"--qc=good", "--fill=empty"}},
        {"2", "time,latitude,direction,longitude,cycle", {}},
        {"3", "cycle,longitude", {"--fill=empty", "--qc"}},
        {"1", "platform", {"--qc=good"}},
    };
    for (const Source& source : sources) {
        // The list with every column, under the same options.
        auto list_fields = [&](const std::vector<std::string>& options) {
            // These four columns with the platform, latitude and longitude that the list always
            // has cover each name the cases ask for.
            std::vector<std::string> args = {"list", source.path, "--columns=cycle,data_mode,direction,time",
                                             "--header"};
            // The options must be the same as for the levels: --qc=good can turn a position into a
            // fill and --fill=empty changes how that is written.
            args.insert(args.end(), options.begin(), options.end());
            Outcome r = run(args);
            EXPECT_EQ(r.exit_code, 0) << r.err;
            std::vector<std::vector<std::string>> rows;
            // The header becomes row 0, so the row index of a profile is its number and needs no
            // shift.
            for (const std::string& line : crlf_lines(r.out)) rows.push_back(csv_fields(line));
            return rows;
        };
        for (const Case& c : cases) {
            const std::string selection = c.selection == "range" ? source.range : c.selection;
            SCOPED_TRACE(source.path + " levels " + selection + " --columns=" + c.columns + " " + joined(c.options));
            std::vector<std::string> args = {"levels", source.path, selection, "--header"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const Outcome plain = run(args);
            // The two runs differ in this one argument, so any difference between the outputs
            // comes from the columns.
            args.push_back("--columns=" + c.columns);
            const Outcome with = run(args);
            ASSERT_EQ(plain.exit_code, 0) << plain.err;
            ASSERT_EQ(with.exit_code, 0) << with.err;
            EXPECT_EQ(with.err, "");
            const std::vector<std::string> plain_lines = crlf_lines(plain.out), lines = crlf_lines(with.out);
            ASSERT_EQ(lines.size(), plain_lines.size());
            // The header and at least one level; with fewer, the loop below would pass without
            // checking anything.
            ASSERT_GT(lines.size(), 1u);

            const std::vector<std::vector<std::string>> list = list_fields(c.options);
            const std::vector<std::string> names = csv_fields(c.columns);
            // "all" and "2-3" contain something other than digits, and their lines start with the
            // profile number. A single number such as "2" writes lines without it.
            const bool numbered = selection.find_first_not_of("0123456789") != std::string::npos;
            auto with_columns = [&](const std::string& plain_line, const std::vector<std::string>& fields) {
                std::vector<std::string> out = csv_fields(plain_line);
                // Behind the profile number when there is one, otherwise at the very front. With
                // the columns platform,cycle, "3,PRES,..." becomes "3,platform,cycle,PRES,...".
                out.insert(out.begin() + (numbered ? 1 : 0), fields.begin(), fields.end());
                return joined(out);
            };
            EXPECT_EQ(lines[0], with_columns(plain_lines[0], names)) << "the header names them as the list does";
            for (size_t i = 1; i < lines.size(); ++i) {
                // For a single profile the number is in no line, so it comes from the selection.
                const size_t profile = numbered ? std::stoul(csv_fields(plain_lines[i])[0]) : std::stoul(selection);
                ASSERT_LT(profile, list.size());
                std::vector<std::string> fields;
                for (const std::string& name : names) {
                    // Looked up by header name because --qc adds two flag columns to the list and
                    // moves those that follow.
                    const auto at = std::find(list[0].begin(), list[0].end(), name);
                    ASSERT_NE(at, list[0].end()) << name;
                    fields.push_back(list[profile][static_cast<size_t>(at - list[0].begin())]);
                }
                EXPECT_EQ(lines[i], with_columns(plain_lines[i], fields)) << "line " << i;
            }
        }
    }

    // The fills as written, by hand: cycle, time and the positions.
    const std::string& classic = sources[0].path;
    // Checked by hand: profile 2 has fills for cycle, time and latitude, which leaves four commas
    // in a row after the number, and then its longitude of -5.5 in the width of the list's column.
    Outcome r = run({"levels", classic, "2-3", "--columns=cycle,time,latitude,longitude", "--fill=empty"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines = crlf_lines(r.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 14), "2,,,,  -5.500,") << lines[0];
    EXPECT_EQ(lines[2].substr(0, 35), "3,12,2018-06-13T12:00:02Z,-29.125,,") << lines[2];
    r = run({"levels", classic, "2", "--columns=cycle,time"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Without --fill=empty the fills are written as 99999, and as one profile was asked for, no
    // number stands in front of them.
    EXPECT_EQ(crlf_lines(r.out)[0].substr(0, 12), "99999,99999,") << r.out;

    // --with-file puts the file first, then the profile, then the columns.
    r = run({"levels", classic, sources[1].path, "--with-file", "--columns=platform,data_mode"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    lines = crlf_lines(r.out);
    // Two files of three profiles with two levels each.
    ASSERT_EQ(lines.size(), 12u);
    // Thirteen characters follow the path: ",1,6900001,R,". Only the part in front of the values
    // is compared.
    EXPECT_EQ(lines[0].substr(0, classic.size() + 13), classic + ",1,6900001,R,") << lines[0];
    EXPECT_EQ(lines[11].substr(0, sources[1].path.size() + 13), sources[1].path + ",3,6900003,D,") << lines[11];

    // A name from the list's header is not enough: date is a column of the list but none that can
    // be asked for. The comma at the end of "platform," leaves an empty name, which is refused as
    // unknown.
    struct Refused {
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    } refused[] = {
        {{"levels", classic, "1", "--columns=date"}, 64, "unknown column 'date'"},
        {{"levels", classic, "all", "--columns=cycle,platform,cycle"}, 64, "column cycle is given twice"},
        {{"levels", classic, "all", "--columns="}, 64, "--columns needs column names"},
        {{"levels", classic, "1-2", "--columns=platform,"}, 64, "unknown column ''"},
    };
    for (const Refused& c : refused) {
        Outcome bad = run(c.args);
        EXPECT_EQ(bad.exit_code, c.exit_code) << c.args.back() << "\n" << bad.err;
        EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
        EXPECT_EQ(bad.out, "");
    }
    // A column the file lacks fails the file, as in the list; only what is asked is read.
    NcFixture h;
    const std::string plain = write_small_file(h);
    // The small file has no CYCLE_NUMBER. It can still be exported with the platform and position,
    // as the last check shows, so a variable that was not asked for does not stop the export.
    Outcome lacking = run({"levels", plain, "1", "--columns=cycle"});
    EXPECT_EQ(lacking.exit_code, 3) << lacking.err;
    EXPECT_NE(lacking.err.find("CYCLE_NUMBER"), std::string::npos) << lacking.err;
    EXPECT_EQ(lacking.out, "");
    EXPECT_EQ(run({"levels", plain, "all", "--columns=platform,latitude,longitude"}).exit_code, 0);
}

// pandas reads the levels with their profile columns, typed, the fills as NaN.
TEST_F(VelmoCsv, PandasReadsTheLevelsWithTheirProfileColumns) {
    // Skipped where pandas cannot be imported, as in the other two pandas tests.
    if (std::system("/usr/bin/python3 -c 'import pandas' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 cannot import pandas (python3-pandas, scripts/setup.sh --test)";
    NcFixture f;
    const std::string path = write_profile_columns_fixture(f, NcFormat::Netcdf4);
    const fs::path out = folder_ / "levels.csv";
    Outcome r = run({"levels", path, "all", "--columns=platform,cycle,time,latitude,longitude,data_mode", "--header",
                     "--fill=empty", out.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Two levels for each profile, so rows 0 and 1 are profile 1, rows 2 and 3 profile 2, and rows
    // 4 and 5 profile 3. The checks pick either level of a profile, which shows that the profile's
    // fields are repeated on each of its lines.
    const std::string check =
        "import sys, pandas; d = pandas.read_csv(sys.argv[1])\n"
        "assert list(d.columns) == [\"profile\", \"platform\", \"cycle\", \"time\", \"latitude\", \"longitude\",\n"
        "    \"data_mode\", \"pres\", \"temp\", \"psal\"], list(d.columns)\n"
        "assert len(d) == 6, d\n"
        "for c in (\"profile\", \"platform\"): assert str(d[c].dtype) == \"int64\", d.dtypes\n"
        "for c in (\"cycle\", \"latitude\", \"longitude\", \"pres\"): assert str(d[c].dtype) == \"float64\", d.dtypes\n"
        "assert list(d[\"platform\"]) == [6900001] * 2 + [6900002] * 2 + [6900003] * 2, d\n"
        "assert pandas.isna(d[\"cycle\"][2]) and d[\"cycle\"][5] == 12, d\n"
        "assert pandas.isna(d[\"latitude\"][3]) and d[\"latitude\"][4] == -29.125, d\n"
        "assert pandas.isna(d[\"longitude\"][5]) and d[\"longitude\"][2] == -5.5, d\n"
        "assert list(d[\"data_mode\"]) == [\"R\", \"R\", \"A\", \"A\", \"D\", \"D\"], d\n"
        "t = pandas.to_datetime(d[\"time\"], utc=True)\n"
        "assert pandas.isna(t[2]) and str(t[4]) == \"2018-06-13 12:00:02+00:00\", t\n";
    const std::string command = "/usr/bin/python3 -c '" + check + "' '" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << read_bytes(out);
}

// Has no expected text for most lines of the real files. It requires that --adjusted keeps the
// number of lines and the first field of each, changes at least one line, and gives the two lines
// that are written out.
TEST_F(VelmoCsv, AdjustedValuesOfRealDelayedModeFiles) {
    if (!have("D4900785_048.nc") || !have_data()) GTEST_SKIP() << "real files absent from " << VELMO_SHARED_DATA;
    // D4900785_048: one profile in mode D; 6900388: modes D, then A from profile 211.
    for (const char* name : {"D4900785_048.nc", "6900388_prof.nc"}) {
        Outcome raw = run({"levels", data(name), "all", "--qc"});
        Outcome adjusted = run({"levels", data(name), "all", "--adjusted", "--qc"});
        ASSERT_EQ(raw.exit_code, 0) << raw.err;
        ASSERT_EQ(adjusted.exit_code, 0) << adjusted.err;
        const auto raw_lines = crlf_lines(raw.out), adjusted_lines = crlf_lines(adjusted.out);
        // The loop reads both lists by the same index, so unequal lengths must end the test first.
        ASSERT_EQ(raw_lines.size(), adjusted_lines.size()) << name;
        size_t differing = 0;
        for (size_t i = 0; i < raw_lines.size(); ++i) {
            // Same profile, same column count; the values or flags may differ.
            EXPECT_EQ(raw_lines[i].substr(0, raw_lines[i].find(',')),
                      adjusted_lines[i].substr(0, adjusted_lines[i].find(',')));
            // The comparison counts as 1 when the lines differ. How many differ does not matter,
            // only that it is more than none.
            differing += raw_lines[i] != adjusted_lines[i];
        }
        EXPECT_GT(differing, 0u) << name << ": the adjusted values are not the raw ones";
    }
    Outcome d = run({"levels", data("D4900785_048.nc"), "1", "--adjusted", "--qc"});
    const auto lines = crlf_lines(d.out);
    ASSERT_EQ(lines.size(), 75u);
    EXPECT_EQ(lines[0], "   5.0,22.884,36.606,1,1,1");
    // The salinity is the proof that adjusted values are used: the raw value differs in the last
    // digit.
    EXPECT_EQ(lines[2], "  15.0,22.881,36.606,1,1,1") << "raw PSAL here is 36.605";
}

// Follows a batch through its ways of ending: one file bad, all files good, two inputs wanting the
// same output name, and everything joined into one stream. In each of them the good files must
// come out as they do when exported alone.
TEST_F(VelmoCsv, ManyFilesGoOnPastABadOne) {
    NcFixture f;
    const std::string good1 = write_levels_fixture(f, "good1.nc", false);
    const std::string good2 = write_levels_fixture(f, "good2.nc", true);
    const std::string bad = f.plain_file("bad.nc", "not netCDF at all\n");
    const fs::path out = folder_ / "out";
    // Once with one worker and once with as many as there are files. The results must not depend
    // on how the files are shared out.
    for (const char* jobs : {"1", "3"}) {
        // Emptied for each number of jobs, so the second round cannot pass on files left by the
        // first. The list and the levels may share the folder because their names end differently.
        fs::remove_all(out);
        for (const char* command : {"list", "levels"}) {
            Outcome r = run({command, good1, bad, good2, "--out-dir", out.string(), "-j", jobs});
            EXPECT_EQ(r.exit_code, 5) << command << " -j " << jobs << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(bad + ": "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("(not a netCDF file)"), std::string::npos) << r.err;
            // The summary counts the files written, not those tried, and names the folder.
            EXPECT_NE(r.err.find("2 of 3 files written to " + out.string() + ", 1 failed"),
                      std::string::npos) << r.err;
            const bool levels = std::string(command) == "levels";
            const std::string suffix = levels ? "-levels.csv" : ".csv";
            for (const std::string& good : {good1, good2}) {
                Outcome single = levels ? run({"levels", good, "all"}) : run({"list", good});
                // The file in the batch must hold exactly what a run for that input alone writes
                // to standard output. For the levels that is the `all` form.
                EXPECT_EQ(read_bytes(out / (fs::path(good).stem().string() + suffix)), single.out)
                    << good;
            }
            // The failed input leaves no output behind, not even an empty one.
            EXPECT_FALSE(fs::exists(out / ("bad" + suffix)));
        }
    }
    // No progress line when standard error is no terminal; one on a terminal.
    Outcome quiet = run({"list", good1, bad, "--out-dir", out.string()});
    EXPECT_EQ(quiet.err.find("MB/s"), std::string::npos) << quiet.err;
    EXPECT_EQ(quiet.err.find('\r'), std::string::npos) << quiet.err;
    // Built as one string because script hands it to a shell. The paths are not quoted, so they
    // must be free of blanks.
    const std::string command = std::string(VELMO_CSV) + " list " + good1 + " " + bad + " --out-dir " + out.string();
    // script runs the command on a pseudo terminal, which is what makes the progress line appear.
    // What the command writes to that terminal comes back on script's standard output, so the
    // checks look at out and not at err.
    Outcome terminal = run_as({}, {"script", "-qec", command, "/dev/null"});
    // The carriage return and the erase sequence redraw the line in place. The count includes the
    // failed file: 2 of 2 are done, 1 of them failed.
    EXPECT_NE(terminal.out.find("\r\033[Kvelmo-csv: 2/2 files, 1 failed, "), std::string::npos) << terminal.out;
    EXPECT_NE(terminal.out.find(" MB/s, "), std::string::npos) << terminal.out;

    Outcome all_good = run({"list", good1, good2, "--out-dir", out.string()});
    EXPECT_EQ(all_good.exit_code, 0) << all_good.err;
    EXPECT_NE(all_good.err.find("2 of 2 files written"), std::string::npos) << all_good.err;

    // The same name from two folders: the second is refused, the first is kept.
    NcFixture other;
    // Another folder but the same file name, so both inputs would be written to good1.csv.
    const std::string twin = write_levels_fixture(other, "good1.nc", true);
    Outcome twins = run({"list", good1, twin, "--out-dir", out.string()});
    EXPECT_EQ(twins.exit_code, 5);
    EXPECT_NE(twins.err.find(twin + ": not written"), std::string::npos) << twins.err;
    // The first input in the order given keeps the name and its output is complete.
    EXPECT_EQ(read_bytes(out / "good1.csv"), run({"list", good1}).out);

    // One output with a file column, in the order given.
    Outcome joined = run({"list", good1, bad, good2, "--with-file", "-o", "-"});
    EXPECT_EQ(joined.exit_code, 5);
    std::vector<std::string> expected;
    for (const std::string& good : {good1, good2}) {
        // The bad file is left out and the others follow in the order of the command line, each
        // line with the path as it was given in front.
        for (const std::string& line : crlf_lines(run({"list", good}).out)) expected.push_back(good + "," + line);
    }
    EXPECT_EQ(crlf_lines(joined.out), expected);
    // A name that needs quoting is quoted; its own bytes stay, a line feed too.
    struct Named {
        std::string name, field;
    } names[] = {
        {"a,b.nc", "\"" + f.path("a,b.nc") + "\""},
        {"say \"hi\".nc", "\"" + f.folder() + "/say \"\"hi\"\".nc\""},
        {"line\nfeed.nc", "\"" + f.path("line\nfeed.nc") + "\""},
        {"cr\rlf.nc", "\"" + f.path("cr\rlf.nc") + "\""},
    };
    // Copies of one good file under awkward names. A comma, a quote, a line feed or a carriage
    // return puts the field in quotes, and a quote within it is doubled: say "hi".nc becomes say
    // ""hi"".nc.
    for (const Named& n : names) {
        const std::string named = f.path(n.name);
        fs::copy_file(good1, named);
        for (const char* command : {"levels", "list"}) {
            Outcome quoted = run({command, named, "--with-file"});
            ASSERT_EQ(quoted.exit_code, 0) << quoted.err;
            const std::string first_line = std::string(command) == "levels" ? "1,   5.0,28.125,34.250"
                                                                            : crlf_lines(run({"list", good1}).out).front();
            // crlf_lines cannot be used here, as it would report the line feed or carriage return
            // that belongs to the name. None of the names holds the pair CR LF, so the first one
            // is the end of the first record.
            EXPECT_EQ(quoted.out.substr(0, quoted.out.find("\r\n") + 2), n.field + "," + first_line + "\r\n")
                << command << " " << n.name;
            const fs::path to_file = folder_ / "named.csv";
            ASSERT_EQ(run({command, named, "--with-file", "-o", to_file.string()}).exit_code, 0);
            EXPECT_EQ(read_bytes(to_file), quoted.out) << command << " " << n.name << " into a file";
        }
    }
}

// For each kind of failure the message must have the same shape: the program, the file, the
// message, and the cause in brackets at the end of the line. The table mixes files read in the
// command with netCDF-4 files read in the reader process, and has some successful runs to mark
// where a failure must not occur.
TEST_F(VelmoCsv, EachFailureNamesItsFileAndCause) {
    NcFixture f;
    const std::string whole = write_levels_fixture(f, "whole.nc", true);
    const std::string cut = f.path("cut.nc");
    fs::copy_file(whole, cut);
    const auto whole_size = fs::file_size(whole);
    // Ten bytes shorter than its header promises. The expected cause states both sizes, so the
    // original size is kept from before the cut.
    fs::resize_file(cut, whole_size - 10);
    // Writes a file that differs from a correct packed one by a single change. The change is a
    // plain function pointer, so the lambdas passed in must capture nothing.
    auto variant = [&](const char* name, void (*change)(NcFixture&), NcFormat format = NcFormat::Classic) {
        // A new fixture for each variant, so the changes do not add up.
        NcFixture* g = new NcFixture;  // kept until the end of the test
        fixtures_.emplace_back(g);
        add_argo(*g, ArgoContents{.packed = true});
        change(*g);
        return g->write(name, format);
    };
    // All variables that use the profile dimension go first and the dimension last.
    const std::string no_prof = variant("no_prof.nc", [](NcFixture& g) {
        g.drop_var("JULD").drop_var("PLATFORM_NUMBER").drop_var("LATITUDE").drop_var("LONGITUDE");
        g.drop_var("PRES").drop_var("TEMP").drop_var("PSAL").drop_dim("N_PROF");
    });
    const std::string no_temp = variant("no_temp.nc", [](NcFixture& g) { g.drop_var("TEMP"); });
    // Read in the reader process: its causes come back across the pipe.
    const std::string no_temp4 = variant("no_temp4.nc", [](NcFixture& g) { g.drop_var("TEMP"); },
                                         NcFormat::Netcdf4);
    const std::string no_prof4 = variant("no_prof4.nc", [](NcFixture& g) {
        g.drop_var("JULD").drop_var("PLATFORM_NUMBER").drop_var("LATITUDE").drop_var("LONGITUDE");
        g.drop_var("PRES").drop_var("TEMP").drop_var("PSAL").drop_dim("N_PROF");
    }, NcFormat::Netcdf4);
    const std::string double_temp = variant("double_temp.nc", [](NcFixture& g) {
        g.var("TEMP", NC_DOUBLE, {"N_PROF", "N_LEVELS"});
    });
    // Packed salinity with a scale factor but without the offset. The value cannot be worked out
    // from that, and the export has to say so instead of assuming an offset.
    const std::string no_offset = variant("no_offset.nc", [](NcFixture& g) {
        g.var("PSAL", NC_SHORT, {"N_PROF", "N_LEVELS"});
        g.att("PSAL", "_FillValue", NC_SHORT, std::vector<short>{-32768});
        g.att("PSAL", "scale_factor", NC_FLOAT, std::vector<float>{0.001f});
    });
    // One above the limit of 9999 profiles, with a single level each to keep the file small.
    const std::string too_many = variant("too_many.nc", [](NcFixture& g) {
        add_argo(g, ArgoContents{.n_prof = 10000, .n_levels = 1});
    });
    NcFixture q;
    const std::string no_adjusted = write_quality_fixture(q, false);
    const std::string text = f.plain_file("text.nc", "hello\n");
    // No profiles, and none of the quality variables.
    const std::string empty = variant("empty.nc", [](NcFixture& g) { add_argo(g, ArgoContents{.n_prof = 0}); });
    const std::string empty4 = variant("empty4.nc", [](NcFixture& g) { add_argo(g, ArgoContents{.n_prof = 0}); },
                                       NcFormat::Netcdf4);
    // The same file name as the first fixture's whole.nc in a different folder, for the case of
    // two inputs with one output name.
    NcFixture other;
    const std::string twin = write_levels_fixture(other, "whole.nc", false);
    const fs::path taken = folder_ / "taken";
    fs::create_directories(taken / "whole.csv");  // the output's name is a folder
    // Kept in a variable because the table stores only a pointer to its characters, and the text
    // must live until the loop has used it.
    const std::string twin_message = "not written to " + (folder_ / "twins" / "whole.csv").string();

    // One command line and the message it must give. The file is the text expected right after the
    // program name, which for a failed write is the input, a colon and the output. A null message
    // means success, and then only the exit code is checked.
    struct Case {
        std::vector<std::string> args;
        std::string file;
        int exit_code;
        const char* message;
        std::string cause;
    } cases[] = {
        {{"list", f.path("absent.nc")}, f.path("absent.nc"), 2, OPEN_FAILED_TEXT, "no such file"},
        {{"list", text}, text, 2, OPEN_FAILED_TEXT, "not a netCDF file"},
        {{"list", f.folder()}, f.folder(), 2, OPEN_FAILED_TEXT, "not a regular file"},
        {{"list", cut}, cut, 2, OPEN_FAILED_TEXT,
         "cut short at byte " + std::to_string(whole_size - 10) + " of " + std::to_string(whole_size)},
        {{"list", no_prof}, no_prof, 2, UNREADABLE_FILE_TEXT, "no N_PROF dimension"},
        {{"list", too_many}, too_many, 2, TOO_MANY_PROFILES_TEXT, "N_PROF is 10000, above the limit 9999"},
        {{"levels", no_temp, "1"}, no_temp, 3, READ_FAILED_TEXT, "TEMP missing"},
        {{"levels", no_temp4, "1"}, no_temp4, 3, READ_FAILED_TEXT, "TEMP missing"},
        {{"levels", no_temp4, "all"}, no_temp4, 3, READ_FAILED_TEXT, "TEMP missing"},
        {{"list", no_prof4}, no_prof4, 2, UNREADABLE_FILE_TEXT, "no N_PROF dimension"},
        {{"levels", double_temp, "all"}, double_temp, 3, READ_FAILED_TEXT, "TEMP of type double"},
        {{"levels", no_offset, "1"}, no_offset, 3, READ_FAILED_TEXT, "add_offset of PSAL missing"},
        {{"levels", no_adjusted, "1", "--adjusted"}, no_adjusted, 3, READ_FAILED_TEXT,
         "PRES_ADJUSTED missing"},
        {{"levels", whole, "1", "--adjusted"}, whole, 3, READ_FAILED_TEXT, "DATA_MODE missing"},
        {{"levels", no_adjusted, "all", "--qc"}, no_adjusted, 0, nullptr, ""},
        {{"list", whole, "--qc"}, whole, 3, READ_FAILED_TEXT, "POSITION_QC missing"},
        {{"list", empty, "--qc"}, empty, 3, READ_FAILED_TEXT, "POSITION_QC missing"},
        {{"levels", empty, "all", "--adjusted"}, empty, 3, READ_FAILED_TEXT, "DATA_MODE missing"},
        {{"levels", empty, "all", "--qc"}, empty, 3, READ_FAILED_TEXT, "PRES_QC missing"},
        {{"levels", empty4, "all", "--qc=good"}, empty4, 3, READ_FAILED_TEXT, "PRES_QC missing"},
        {{"levels", empty, "all"}, empty, 0, nullptr, ""},
        // A failed write names the input it came from, then the output.
        {{"list", whole, (folder_ / "missing" / "x.csv").string()}, whole + ": " + (folder_ / "missing" / "x.csv").string(),
         4, WRITE_FAILED_TEXT, "No such file or directory"},
        {{"list", whole, "--out-dir", taken.string()}, whole + ": " + (taken / "whole.csv").string(), 5,
         WRITE_FAILED_TEXT, "Is a directory"},
        {{"list", whole, twin, "--out-dir", (folder_ / "twins").string()}, twin, 5,
         twin_message.c_str(),
         whole + " has the same name and is written there"},
        // DIR is made with the folders above it; 'all' is the selection, not a file.
        {{"levels", whole, "--out-dir", (folder_ / "made" / "lev").string()}, whole, 0, nullptr, ""},
        {{"levels", whole, "all", "--out-dir", (folder_ / "all_form").string()}, whole, 0, nullptr, ""},
        {{"levels", whole, "all", "--with-file"}, whole, 0, nullptr, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        Outcome r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << shown << "\n" << r.err;
        if (c.message == nullptr) continue;
        EXPECT_EQ(r.out, "") << shown;
        const std::string start = "velmo-csv: " + c.file + ": ";
        // Compared at position 0, so nothing may be printed before the failure.
        EXPECT_EQ(r.err.compare(0, start.size(), start), 0) << shown << "\n" << r.err;
        EXPECT_TRUE(says(r, c.message)) << shown << "\n" << r.err;
        // The closing bracket and the line feed are part of the search, so the cause must be
        // complete and the last thing on its line.
        EXPECT_NE(r.err.find(" (" + c.cause + ")\n"), std::string::npos) << shown << "\n" << r.err;
        // Many files end with their summary line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.exit_code == 5 ? 2 : 1) << "one line:\n" << r.err;
    }
    // The folder was made together with its parent by a run in the table.
    EXPECT_EQ(read_bytes(folder_ / "made" / "lev" / "whole-levels.csv"), run({"levels", whole, "all"}).out);
    // This run had the word all and the one before it did not; both files must equal the same
    // output. The absence of all-levels.csv shows that the word was not taken for an input.
    EXPECT_EQ(read_bytes(folder_ / "all_form" / "whole-levels.csv"), run({"levels", whole, "all"}).out);
    EXPECT_FALSE(fs::exists(folder_ / "all_form" / "all-levels.csv"));

    // A file the user may not read, as an unprivileged user when the tests run as root.
    const fs::path locked = folder_ / "locked.nc";
    fs::copy_file(whole, locked);
    // Takes away all access, also the owner's, so a test run by an ordinary user is refused
    // without any change of user.
    fs::permissions(locked, fs::perms::none);
    // mkdtemp makes the folder for its owner alone. Another user must be able to enter it, so that
    // the refusal comes from the file's own mode.
    fs::permissions(folder_, fs::perms::all);
    std::vector<std::string> as_user;
    // Root is not held back by file modes, so for root the command is started under an
    // unprivileged user and group number. An ordinary user needs no prefix.
    if (::geteuid() == 0)
        as_user = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    Outcome denied = run_as({"list", locked.string()}, as_user);
    EXPECT_EQ(denied.exit_code, 2) << denied.err;
    EXPECT_NE(denied.err.find(locked.string() + ": "), std::string::npos) << denied.err;
    EXPECT_NE(denied.err.find("(permission denied)"), std::string::npos) << denied.err;

    Outcome write = run({"list", whole, (folder_ / "missing" / "x.csv").string()});
    EXPECT_EQ(write.exit_code, 4);
    EXPECT_TRUE(says(write, WRITE_FAILED_TEXT)) << write.err;
    EXPECT_NE(write.err.find("(No such file or directory)"), std::string::npos) << write.err;
}

// A reader taken over by an exploit (preloaded into the real reader) reaches neither the
// CSV nor the terminal: what it writes after its last report leaves no byte in the output
// that is not a flag, a name it makes up comes out escaped as unknown, and a thread it
// starts is the sandbox's stop.
TEST_F(VelmoCsv, AnExploitedReaderReachesNeitherTheCsvNorTheTerminal) {
    // Each case runs the command with a library loaded into the reader that acts in one hostile
    // way: changing shared data late, giving a name with control characters, or starting a thread.
    // The checks compare the command's own output with what it may contain at most.
    NcFixture f4;
    const std::string path4 = write_quality_fixture(f4, true, NcFormat::Netcdf4);
    // The exploit writes over the last flag array of the mapping: PSAL_QC of the levels,
    // JULD_QC of the list, the last field of each line.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"levels", path4, "all", "--qc"}, std::vector<std::string>{"list", path4, "--qc"}}) {
        // The reference, taken from an unchanged reader with the same arguments.
        const Outcome clean = run(args);
        ASSERT_EQ(clean.exit_code, 0) << clean.err;
        Outcome r;
        {
            // The variables live only in this block, so the reference runs and the following cases
            // start ordinary readers.
            const ScopedEnv env(exploited_program_readers("scribble"));
            r = run(args);
        }
        EXPECT_EQ(r.exit_code, 0) << args[0] << "\n" << r.err;
        EXPECT_EQ(r.err, "") << args[0];
        const std::vector<std::string> want = crlf_lines(clean.out), got = crlf_lines(r.out);
        ASSERT_EQ(got.size(), want.size()) << args[0] << ":\n" << r.out;
        for (size_t i = 0; i < got.size(); ++i) {
            // Only the last flag of a line may differ, and only by being blank. A line ending in
            // "1,1,1" may thus become "1,1, " and nothing else; any other byte or another field
            // changed makes the test fail.
            std::string blanked = want[i];
            blanked.back() = ' ';
            EXPECT_TRUE(got[i] == want[i] || got[i] == blanked) << args[0] << ": " << got[i];
        }
    }

    // Every variable named by the library as EXPLOIT_ESCAPE_NAME; TEMP is of a wrong type.
    NcFixture g;
    add_argo(g, ArgoContents{});
    // The wrong type makes the command report the variable by name, which brings the name supplied
    // by the reader into a message.
    g.var("TEMP", NC_DOUBLE, {"N_PROF", "N_LEVELS"});
    const std::string double_temp = g.write("double_temp4.nc", NcFormat::Netcdf4);
    Outcome named, thread;
    {
        const ScopedEnv env(exploited_program_readers("escape-name"));
        named = run({"levels", double_temp, "all"});
    }
    {
        const ScopedEnv env(exploited_program_readers("thread"));
        thread = run({"list", path4});
    }
    EXPECT_EQ(named.exit_code, 3);
    // Compared whole and not searched, so no extra text can come along with the escaped name.
    EXPECT_EQ(named.err, "velmo-csv: " + failure_line(double_temp, READ_FAILED_TEXT,
                                                      unknown_name(EXPLOIT_ESCAPE_NAME) + " of type double") + "\n");
    // Escape, bell and carriage return are the bytes a terminal would act on. They must not arrive
    // in raw form.
    EXPECT_EQ(named.err.find_first_of("\x1b\x07\r"), std::string::npos) << named.err;
    EXPECT_EQ(thread.exit_code, 2);
    EXPECT_EQ(thread.err, "velmo-csv: " + failure_line(path4, OPEN_FAILED_TEXT, "the sandbox stopped the reader") + "\n");
    // None of the runs may leave a reader behind as a child of this program, whether still running
    // or ended and not yet collected.
    EXPECT_TRUE(children_named(::getpid(), "velmo-reader", true).empty());
}

// Gathers the rules around the outputs and the command line: the dash for standard output, version
// and help, how an existing file is replaced, the exact bytes of the simple forms, and option
// combinations that are refused.
TEST_F(VelmoCsv, StandardOutputVersionAndHelp) {
    NcFixture f;
    const std::string path = write_levels_fixture(f, "levels.nc", false);
    Outcome dash = run({"levels", path, "1", "-"});
    EXPECT_EQ(dash.exit_code, 0);
    EXPECT_EQ(dash.out, run({"levels", path, "1"}).out);
    // A dash taken for a file name would have made this file in the current folder.
    EXPECT_FALSE(fs::exists("-"));

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"--timeout", "5", "--version"}}) {
        Outcome version = run(args);
        EXPECT_EQ(version.exit_code, 0) << args.size();
        // Only the first line is fixed; a line about the readers must follow somewhere after it.
        EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), std::string("velmo-csv ") + VELMO_VERSION + "\n");
        EXPECT_NE(version.out.find("\nreaders: "), std::string::npos) << version.out;
    }
    Outcome timed_help = run({"--timeout", "5", "--help"});
    EXPECT_EQ(timed_help.exit_code, 0) << timed_help.err;
    EXPECT_EQ(timed_help.out, run({"--help"}).out);

    // An existing OUT is replaced whole and keeps its permissions; through a symbolic
    // link the file it names is replaced; a device is written in place.
    const fs::path kept = folder_ / "kept.csv", link = folder_ / "link.csv";
    // The temporary stream is closed at the end of the statement, so the old text is on disk
    // before the command runs.
    std::ofstream(kept) << "old\n";
    // Read and write for the owner only, a mode that a newly made file would not normally get. It
    // shows whether the permissions were carried over.
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(kept, link);
    // First by its own name and then through the link. Both times it is kept.csv that is read
    // back, and afterwards the link must still be a link and not a file put in its place.
    for (const std::string& out : {kept.string(), link.string()}) {
        ASSERT_EQ(run({"levels", path, "all", out}).exit_code, 0) << out;
        EXPECT_EQ(read_bytes(kept), run({"levels", path, "all"}).out) << out;
        EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    // A device cannot be replaced by a new file, so success here means that it was opened and
    // written to.
    EXPECT_EQ(run({"levels", path, "all", "/dev/null"}).exit_code, 0);
    // Counts the entries after all the replacing runs; a temporary left over would make it five or
    // more.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 4)
        << "no temporary file left beside the outputs (stdout, stderr, kept.csv, link.csv)";

    // The forms that were there before keep their bytes: the level file of three levels,
    // the last missing, is 73 bytes.
    EXPECT_EQ(run({"levels", path, "1"}).out,
              "   5.0,28.125,34.250\r\n  10.5,27.500,34.375\r\n99999.0,99999.000,99999.000\r\n");
    EXPECT_EQ(crlf_lines(run({"list", path}).out).front(), "0001,6900001,2004/10/04,-30.000,+150.000");

    // Options that are known but do not fit together: -j without --out-dir, --adjusted for a list,
    // a batch without input, zero jobs, and two outputs at once. An unknown option belongs here as
    // well.
    for (std::vector<std::string> wrong : std::vector<std::vector<std::string>>{
             {"list", path, "-j", "2"},
             {"list", path, "--adjusted"},
             {"levels", path, "1", "--bogus"},
             {"list", "--out-dir", folder_.string()},
             {"list", path, "--out-dir", folder_.string(), "-j", "0"},
             {"list", path, "--out-dir", folder_.string(), "-o", "x.csv"},
             {"levels", path, "1", "a.csv", "-o", "b.csv"}}) {
        Outcome r = run(wrong);
        EXPECT_EQ(r.exit_code, 64) << wrong.back();
        EXPECT_NE(r.err.find("usage: velmo-csv"), std::string::npos) << r.err;
    }

    Outcome help = run({"--help"});
    for (const char* documented :
         {"levels FILE FIRST-LAST [OUT]", "levels FILE all [OUT]", "--out-dir DIR", "-j, --jobs N",
          "--with-file", "--adjusted", "--qc=good", "-o, --output OUT", "--version", "'-'",
          "5 some of many files failed", "64 wrong usage"})
        EXPECT_NE(help.out.find(documented), std::string::npos) << documented;
}

// What a folder holds: each entry's type and mode, owner, link count, and bytes or link.
struct Held {
    // Type and permission bits, owner and number of links in one string, so that a change of any
    // of them shows in the comparison and in its printed form.
    std::string about;
    // The bytes of a regular file or the target of a symbolic link. It stays empty for folders,
    // pipes and the like.
    std::string data;
    // Compares both strings, which lets a whole folder be compared as a map with a single ==.
    bool operator==(const Held&) const = default;
};
// Lets the test library print an entry. The data is cut to 40 bytes, as a file here can hold more
// than a megabyte.
std::ostream& operator<<(std::ostream& os, const Held& h) {
    return os << h.about << " [" << h.data.substr(0, 40) << (h.data.size() > 40 ? "..." : "") << "]";
}

// Takes a picture of a folder and all below it, keyed by the path within the folder. Two pictures
// are equal only when no entry was added, removed or changed in the respects that Held records.
std::map<std::string, Held> holdings(const fs::path& dir) {
    std::map<std::string, Held> found;
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        // lstat describes a link itself and not what it points to. An entry that is gone by now is
        // left out.
        if (::lstat(item.path().c_str(), &st) != 0) continue;
        // The link count of a folder is written as 0, because on many file systems it changes with
        // the folders inside it and says nothing about an output.
        Held h{std::to_string(st.st_mode) + " uid " + std::to_string(st.st_uid) + " x" +
                   std::to_string(S_ISDIR(st.st_mode) ? 0 : st.st_nlink),
               {}};
        // Only regular files are opened. Opening a pipe for reading would wait for a writer.
        if (S_ISREG(st.st_mode)) h.data = read_bytes(item.path());
        if (S_ISLNK(st.st_mode)) h.data = fs::read_symlink(item.path()).string();
        found[item.path().lexically_relative(dir).string()] = h;
    }
    return found;
}

// Outputs go through the text writer (tests/text_file_test.cpp holds its table of
// targets): one row for the single output, one for --out-dir's workers, each an outcome
// no plain open-and-write would give.
TEST_F(VelmoCsv, OutputsGoThroughTheTextWriter) {
    // For each row the folder is pictured before the run, the bytes that should change are put
    // into that picture, and the folder after the run must equal it.
    NcFixture f;
    // The copy gets a name of its own, as the output in a folder is named after the input:
    // input.nc gives input-levels.csv.
    const fs::path input = folder_ / "input.nc";
    fs::copy_file(write_levels_fixture(f, "levels.nc", false), input);
    const std::string bytes = run({"levels", input.string(), "all"}).out;
    // An empty reference would let a target that received nothing pass.
    ASSERT_FALSE(bytes.empty());
    const std::string old = "an older and longer file that must survive whole\r\n";

    // A way to prepare a target and what the command must make of it. Holders are all paths that
    // must have the new bytes afterwards, none when the write fails.
    struct Row {
        const char* name;
        // Makes the targets in the case folder; returns the arguments after the input.
        std::function<std::vector<std::string>(const fs::path&)> prepare;
        int exit_code;
        std::vector<std::string> holders;  // what then holds the new bytes
        const char* cause = "";            // on standard error when the write fails
    } rows[] = {
        {"fifo_without_a_reader_fails_at_once",
         [](const fs::path& d) {
             ::mkfifo((d / "out.csv").c_str(), 0644);
             return std::vector<std::string>{(d / "out.csv").string()};
         },
         4, {}, "(No such device or address)"},
        // Written in place, so that the other name sees the new bytes too.
        {"hard_link_in_an_out_dir",
         [&](const fs::path& d) {
             fs::create_directory(d / "csv");
             std::ofstream(d / "csv" / "input-levels.csv", std::ios::binary) << old;
             fs::create_hard_link(d / "csv" / "input-levels.csv", d / "other.csv");
             return std::vector<std::string>{"--out-dir", (d / "csv").string()};
         },
         0, {"csv/input-levels.csv", "other.csv"}},
    };
    // Makes the modes of the prepared targets the same whatever mask the tests were started with.
    // The old mask is put back after the loop.
    const mode_t saved_mask = ::umask(022);
    for (const Row& row : rows) {
        // A folder for each row, so the picture contains nothing from another case.
        const fs::path dir = folder_ / row.name;
        fs::create_directory(dir);
        std::vector<std::string> args = {"levels", input.string()};
        const std::vector<std::string> targets = row.prepare(dir);
        // A single output needs the selection before its name, while --out-dir writes all profiles
        // by itself.
        if (targets.front() != "--out-dir") args.push_back("all");
        args.insert(args.end(), targets.begin(), targets.end());
        // Taken after the targets were made and before the command runs. With the new bytes put
        // in, mode, owner and link count must still be the old ones: the hard linked file keeps
        // its count of 2, which replacing it by a new file would turn into 1.
        auto expected = holdings(dir);
        for (const std::string& holder : row.holders) expected[holder].data = bytes;

        // Opening a pipe that nobody reads can block for good. The time limit turns such a hang
        // into timeout's own exit code, which no row expects.
        const Outcome r = run_as(args, {"timeout", "20"});

        EXPECT_EQ(r.exit_code, row.exit_code) << row.name << "\n" << r.err;
        if (row.exit_code == 4) {
            EXPECT_NE(r.err.find(row.cause), std::string::npos) << row.name << "\n" << r.err;
        }
        // Nothing else made, changed or left behind.
        EXPECT_EQ(holdings(dir), expected) << row.name;
    }
    ::umask(saved_mask);
}

// velmo-csv traced, and killed as it enters its second write to a file in `dir`: the
// output is then part written. The size of that file when the kill came, or -1 when the
// command never got there (-2: it may not be traced here).
off_t size_when_killed_mid_output(const std::vector<std::string>& args, const fs::path& dir) {
    // The strings are built before the fork, so the child has only system calls left to make.
    std::vector<std::string> words = {VELMO_CSV};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers refer to the strings in words, which must not change any more from here on.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // The code 100 tells the parent that tracing is not permitted, which becomes -2. Otherwise
        // the child stops itself, which gives the parent time to set its options before the
        // command is started.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(100);
        ::raise(SIGSTOP);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that did not stop has ended: with 100 because it may not be traced, with anything
    // else for another reason.
    if (!WIFSTOPPED(status)) return WIFEXITED(status) && WEXITSTATUS(status) == 100 ? -2 : -1;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
    // With the slash at the end, a folder whose name merely starts the same does not match.
    const std::string inside = dir.string() + "/";
    int writes = 0, signal = 0;
    // Lets the command run from one stop to the next. Each system call stops it twice, on entry
    // and on return, and signals stop it as well. Only this one process is followed, not any it
    // starts.
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, signal);
        // Cleared after it was passed on, so a signal is delivered once and not again at the
        // following stops.
        signal = 0;
        ::waitpid(child, &status, 0);
        // The command ended before its second write to the folder.
        if (!WIFSTOPPED(status)) return -1;
        if (WSTOPSIG(status) == SIGTRAP) continue;  // the exec
        // The option set above adds 0x80 to the stop signal of a system call. Any other stop is a
        // real signal, which is kept and handed to the command when it goes on.
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info {};
        ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info);
        // Only the entry counts, when the bytes of this call are not yet written, and only the
        // plain write call.
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != SYS_write) continue;
        // The first argument of write is the descriptor, and its link under /proc leads to the
        // file it stands for.
        const std::string fd = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(info.entry.args[0]);
        std::error_code ignored;
        const std::string file = fs::read_symlink(fd, ignored).string();
        // Writes elsewhere are not counted, as the counter is reached only after the path matched.
        // On entering the second write, exactly the first one has gone to the file, so the output
        // is started but not finished.
        if (file.compare(0, inside.size(), inside) != 0 || ++writes < 2) continue;
        // The size is asked for through the descriptor's link and before the kill, as long as the
        // process and its open file still exist.
        struct stat st {};
        ::stat(fd.c_str(), &st);
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return st.st_size;
    }
}

// The old file must survive a kill at the worst moment with its bytes, mode and owner, and nothing
// else may be left in the folder. That holds only if the new text is not written into the old file
// and the unfinished one goes away with the process.
TEST_F(VelmoCsv, AKillMidOutputLeavesTheOldFileWholeAndNoTemporary) {
    NcFixture f;
    ArgoContents sizes;
    sizes.n_prof = 300;
    // The 60000 lines of about 27 bytes make sure that there is a second write to wait for.
    sizes.n_levels = 200;  // 1.6 MB of CSV, more than one chunk
    const std::string input = write_argo(f, "many.nc", sizes);
    const fs::path dir = folder_ / "out";
    fs::create_directory(dir);
    std::ofstream(dir / "old.csv", std::ios::binary) << "old\r\n";
    ::chmod((dir / "old.csv").c_str(), 0640);
    // Taken after the mode was set to 0640, so a change of permissions would be noticed too.
    const auto before = holdings(dir);
    // The export of one file and the joined form for many files, both to the same target.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"levels", input, "all", (dir / "old.csv").string()},
          std::vector<std::string>{"levels", input, "--with-file", "-o", (dir / "old.csv").string()}}) {
        const off_t written = size_when_killed_mid_output(args, dir);
        if (written == -2) GTEST_SKIP() << "ptrace is not permitted here";
        // Shows that the kill came when text had already been written. With 0 or less, the
        // unchanged folder would prove nothing.
        EXPECT_GT(written, 0) << args.back() << ": killed with part of the text in the temporary";
        EXPECT_EQ(holdings(dir), before) << args[2];
    }
}

// The workers of a batch and their readers that this test program has taken in as
// orphans; ended ones (not yet reaped) only with `with_ended`.
std::vector<pid_t> orphans_of_the_run(bool with_ended = false) {
    // Finds them among this program's own children, which works only after it has made itself the
    // one that orphans are handed to.
    std::vector<pid_t> left = children_named(::getpid(), "velmo-csv", with_ended);
    for (pid_t reader : children_named(::getpid(), "velmo-reader", with_ended)) left.push_back(reader);
    return left;
}

// Kills and reaps them; a reader becomes an orphan of its own once its worker is gone.
void end_orphans_of_the_run() {
    // Several rounds are needed because killing a worker hands its reader to this program only
    // then, and the next round finds it. The number of rounds is limited so that a process that
    // keeps coming back cannot hold up the tests.
    for (int round = 0; round < 100; ++round) {
        const std::vector<pid_t> left = orphans_of_the_run(true);
        if (left.empty()) return;
        // First all are killed and then all are waited for. SIGKILL also ends a stopped process,
        // so the waiting does not hang on a reader that was held.
        for (pid_t pid : left) ::kill(pid, SIGKILL);
        for (pid_t pid : left) ::waitpid(pid, nullptr, 0);
    }
}

// The state letter of /proc/PID/stat ('T' stopped, 'Z' ended), '?' when gone.
char state_of(pid_t pid) {
    // The line starts with the pid, the name in brackets and the state. Reading word by word is
    // enough for names without blanks; when the process is gone nothing is read and the '?' stays.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string skip;
    char state = '?';
    stat >> skip >> skip >> state;
    return state;
}

// A reader of one of the command's workers, stopped inside its sandbox as one stuck in
// the library would be: its worker then waits on it. -1 when none could be stopped there.
pid_t stop_a_reader(pid_t command) {
    // Goes down two steps, from the command to its workers and from each worker to its readers, so
    // the reader found has a worker waiting for it.
    for (pid_t worker : children_named(command, "velmo-csv")) {
        for (pid_t reader : children_named(worker, "velmo-reader")) {
            // The reader may have ended since it was listed; the next one is tried.
            if (::kill(reader, SIGSTOP) != 0) continue;
            // The signal takes effect a little later, so the state is read until the process is no
            // longer running or sleeping. It has then either stopped or ended.
            char state = state_of(reader);
            while (state == 'R' || state == 'S' || state == 'D') state = state_of(reader);
            if (state != 'T') continue;
            // Asked only when the reader has stopped, so the answer cannot change afterwards. One
            // that is not yet in its sandbox is set going again and not returned.
            if (in_sandbox(reader)) return reader;
            ::kill(reader, SIGCONT);  // still setting itself up
        }
    }
    return -1;
}

// A reader is held stopped so that its worker hangs on it, then the command is killed. One second
// later no worker and no reader may be running, although none of them had the chance to finish
// normally.
TEST_F(VelmoCsv, KillingTheCommandEndsItsWorkersAndReaders) {
    // netCDF-4 files, so that each worker starts a reader for each file.
    NcFixture f;
    const std::string first = write_argo(f, "f00.nc", ArgoContents{.n_prof = 100, .n_levels = 200},
                                         NcFormat::Netcdf4);
    // The words include the program itself in first place, since the command is spawned here
    // directly and not through run().
    std::vector<std::string> args = {VELMO_CSV, "levels", first};
    // Copies of one file, forty in all, so there is work left while a reader is being caught.
    for (int i = 1; i < 40; ++i) {
        args.push_back(f.path(std::string("f").append(std::to_string(i)).append(".nc")));
        fs::copy_file(first, args.back());
    }
    // The time limit keeps a worker waiting on its stopped reader well past the bound below.
    args.insert(args.end(), {"--out-dir", (folder_ / "out").string(), "-j", "2", "--timeout", "60"});
    std::vector<char*> argv;
    // The pointers are taken only now that the list is complete. Adding to it later could move the
    // strings and leave the pointers invalid.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Orphans come to this program instead of init, so that every process of the run
    // stays in sight after velmo-csv has gone.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // As a destructor it also runs when an assertion leaves the test early. It ends the processes
    // first and gives up the role for orphans after that, otherwise some could slip away to init.
    struct Cleanup {
        ~Cleanup() {
            end_orphans_of_the_run();
            ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        }
    } cleanup;

    // SIGKILL gives the command no chance to clean up, so its workers have to end without its
    // help. SIGTERM could be caught, but the command must still be seen to die of it.
    for (int kill_signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(strsignal(kill_signal));
        fs::remove_all(folder_ / "out");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t command = -1;
        const int spawned = ::posix_spawn(&command, VELMO_CSV, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);

        // A worker stuck on its reader, or the run's end (a bound, not a timing).
        pid_t stopped = -1;
        bool ended = false;
        const int64_t give_up = monotonic_ms() + 60000;
        // Ends with a reader caught, with the run over, or after a minute. The short sleep in
        // between leaves the processor to the command.
        while (stopped < 0 && !ended && monotonic_ms() < give_up) {
            stopped = stop_a_reader(command);
            // Collects the command if it has already ended. It must then not be killed or waited
            // for again, as its number could belong to another process.
            ended = ::waitpid(command, nullptr, WNOHANG) == command;
            if (stopped < 0) ::usleep(1000);
        }
        int status = 0;
        if (!ended) {
            ::kill(command, kill_signal);
            ::waitpid(command, &status, 0);
        }
        // Without a stopped reader the case was never set up, so the test ends here instead of
        // passing.
        ASSERT_GT(stopped, 0) << "no reader was seen before the run ended";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == kill_signal) << "status " << status;

        // Ended processes are not counted: they stay listed until this program collects them, but
        // they no longer run.
        std::vector<pid_t> left = orphans_of_the_run();
        const int64_t bound = monotonic_ms() + 1000;
        // Looks again every 5 ms for up to a second. That is far below the time limit of 60
        // seconds given to the command, so that limit cannot be what ended the workers.
        while (!left.empty() && monotonic_ms() < bound) {
            ::usleep(5000);
            left = orphans_of_the_run();
        }
        std::string named;
        for (pid_t pid : left)
            named.append(1, ' ').append(std::to_string(pid)).append(pid == stopped ? " (the stopped reader)" : "");
        EXPECT_TRUE(left.empty()) << "still running a second after velmo-csv:" << named;
        // Clears away what is left, so the next signal's round does not find processes of this
        // one.
        end_orphans_of_the_run();
    }
}

// The parent of a process, -1 when it is gone.
pid_t parent_of(pid_t pid) {
    // Takes the whole line, because the name in brackets may itself contain blanks or brackets.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // The last closing bracket ends the name for certain. From "812 (velmo-reader) T 790 ..." the
    // rest is " T 790 ...", which gives the state and then the parent 790.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

// A worker killed in the middle of a file: that file fails with the signal named, a new
// worker takes the files still to go, and every other file is written.
TEST_F(VelmoCsv, AWorkerKilledMidFileFailsThatFileAlone) {
    // Catches a reader, kills the worker that waits for it and lets the run go on to its end. One
    // file of 120 may fail, with the signal in its message, and the other 119 must be written.
    NcFixture f;
    const std::string first = write_argo(f, "f00.nc", ArgoContents{.n_prof = 100, .n_levels = 200},
                                         NcFormat::Netcdf4);
    // Enough files that the run is still going when a reader is caught (and tried again
    // with a fresh folder when it was not).
    constexpr int FILES = 120;
    std::vector<std::string> args = {VELMO_CSV, "levels", first};
    for (int i = 1; i < FILES; ++i) {
        // Appended piece by piece: GCC 12 warns of an overlapping copy (-Wrestrict) otherwise.
        std::string name = "f";
        name += std::to_string(i);
        name += ".nc";
        args.push_back(f.path(name));
        fs::copy_file(first, args.back());
    }
    // The outputs go to a folder that is emptied before each attempt, so files of an earlier
    // attempt cannot add to the count at the end.
    const fs::path out = folder_ / "out";
    args.insert(args.end(), {"--out-dir", out.string(), "-j", "2", "--timeout", "60"});
    std::vector<char*> argv;
    // Taken after the last word was added, as growing the list could move the strings.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // Ends whatever is left of the run on each way out of the test, including the reader that is
    // still stopped when its worker has been killed.
    struct Cleanup {
        ~Cleanup() {
            end_orphans_of_the_run();
            ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        }
    } cleanup;

    // Kept in a file so that it can be read when the run is over. Each attempt starts it anew.
    const std::string err_file = (folder_ / "stderr").string();
    pid_t command = -1;
    pid_t stopped = -1;
    // A run can be over before a reader is caught in its sandbox. The whole run is then repeated,
    // at most five times.
    for (int attempt = 0; attempt < 5 && stopped < 0; ++attempt) {
        fs::remove_all(out);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int spawned = ::posix_spawn(&command, VELMO_CSV, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
        // A reader held stopped keeps its worker on its file until the worker is killed.
        bool ended = false;
        const int64_t give_up = monotonic_ms() + 60000;
        while (stopped < 0 && !ended && monotonic_ms() < give_up) {
            stopped = stop_a_reader(command);
            // Checked in each round so that a run that is over ends the waiting at once. It also
            // collects the command, which leaves no process behind before the next attempt.
            ended = ::waitpid(command, nullptr, WNOHANG) == command;
            if (stopped < 0) ::usleep(1000);
        }
    }
    ASSERT_GT(stopped, 0) << "no reader was seen before the run ended";
    // The reader is stopped and still has its worker as parent, so the worker is the one process
    // that is certainly in the middle of a file.
    const pid_t worker = parent_of(stopped);
    ASSERT_GT(worker, 0);
    ASSERT_EQ(::kill(worker, SIGKILL), 0);
    int status = 0;
    // The command must still be there to be waited for, and it has to end by itself: the loss of
    // one worker must not stop the batch or leave it waiting.
    ASSERT_EQ(::waitpid(command, &status, 0), command);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EXIT_SOME_FAILED);
    const std::string err = read_bytes(err_file);
    size_t failures = 0;
    // Counts how often the message occurs. Moving on by one character after each find keeps the
    // search from finding the same place again.
    for (size_t at = 0; (at = err.find("the worker process died of signal 9", at)) != std::string::npos; ++at)
        ++failures;
    EXPECT_EQ(failures, 1u) << err;
    // That is "119 of 120 files written": the file of the killed worker is counted as failed and
    // is not tried again.
    const std::string summary = std::to_string(FILES - 1) + " of " + std::to_string(FILES) + " files written";
    EXPECT_NE(err.find(summary), std::string::npos) << err;
    int written = 0;
    // Counted by the ending, so the number rests on finished outputs and must agree with what the
    // summary says.
    for (const auto& entry : fs::directory_iterator(out)) written += entry.path().extension() == ".csv";
    EXPECT_EQ(written, FILES - 1);
}

}  // namespace
