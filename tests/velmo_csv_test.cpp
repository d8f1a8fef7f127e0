// Runs the built velmo-csv command on the real Argo files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/messages.h"
#include "tests/nc_fixture.h"
#include "text/encoding.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

struct Outcome {
    int exit_code = -1;
    std::string out;  // standard output, bytes as written
    std::string err;  // standard error
};

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VelmoCsv : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmo_csv_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string data(const char* name) {
        return (fs::path(VELMO_SHARED_DATA) / name).string();
    }
    static bool have_data() { return fs::is_directory(VELMO_SHARED_DATA); }

    Outcome run(const std::vector<std::string>& args) {
        const std::string out_file = (folder_ / "stdout").string();
        const std::string err_file = (folder_ / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv{const_cast<char*>(VELMO_CSV)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        Outcome result;
        pid_t pid;
        int spawned = posix_spawn(&pid, VELMO_CSV, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return result;
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = contents(out_file);
        result.err = contents(err_file);
        return result;
    }

    fs::path folder_;
};

// Lines of a CSV file; each must end in CR LF, and a bare LF or CR is reported.
std::vector<std::string> crlf_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back("<no CR LF>");
            break;
        }
        std::string line = bytes.substr(start, end - start);
        if (line.find_first_of("\r\n") != std::string::npos) line = "<stray CR or LF>";
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// Whether standard error holds this CP932 message, written as UTF-8.
bool says(const Outcome& run, const char* cp932_message) {
    return utf8_to_cp932(run.err).find(cp932_message) != std::string::npos;
}

TEST_F(VelmoCsv, ListOfARealFile) {
    if (!have_data()) GTEST_SKIP() << "no shared data folder at " << VELMO_SHARED_DATA;
    Outcome r = run({"list", data("6900388_prof.nc")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines = crlf_lines(r.out);
    ASSERT_EQ(lines.size(), 223u);
    EXPECT_EQ(lines.front(), "0001,6900388,2005/10/29,+60.964, -21.385");
    EXPECT_EQ(lines.back(), "0223,6900388,2011/11/27,+57.890, -36.099");
    EXPECT_EQ(r.err, "");

    const fs::path out = folder_ / "list.csv";
    Outcome to_file = run({"list", data("6900388_prof.nc"), out.string()});
    ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(contents(out), r.out) << "the file and standard output hold the same bytes";
}

TEST_F(VelmoCsv, LevelsOfARealProfile) {
    if (!have_data()) GTEST_SKIP() << "no shared data folder at " << VELMO_SHARED_DATA;
    Outcome r = run({"levels", data("6900388_prof.nc"), "1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines = crlf_lines(r.out);
    ASSERT_EQ(lines.size(), 56u);
    EXPECT_EQ(lines.front(), "   4.8, 9.710,35.184");
    for (const std::string& line : lines) EXPECT_GE(line.size() + 2, 22u) << line;

    const fs::path out = folder_ / "levels.csv";
    Outcome to_file = run({"levels", data("6900388_prof.nc"), "223", out.string()});
    ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
    EXPECT_EQ(crlf_lines(contents(out)).size(), 56u);
}

TEST_F(VelmoCsv, FailuresGiveTheirExitCodeAndMessage) {
    if (!have_data()) GTEST_SKIP() << "no shared data folder at " << VELMO_SHARED_DATA;
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* message;  // CP932, or nullptr for the usage text
    } cases[] = {
        {{"levels", data("BD6901494_352.nc"), "1"}, 3, READ_FAILED_TEXT},
        {{"list", data("GL_PR_PF_5906438.nc")}, 2, UNREADABLE_FILE_TEXT},
        {{"levels", data("GL_PR_PF_5906438.nc"), "1"}, 2, UNREADABLE_FILE_TEXT},
        {{"list", data("no_such_file.nc")}, 2, OPEN_FAILED_TEXT},
        {{"list", data("6900388_prof.nc"), (folder_ / "missing" / "x.csv").string()}, 4,
         WRITE_FAILED_TEXT},
        {{"levels", data("6900388_prof.nc"), "1", folder_.string()}, 4, WRITE_FAILED_TEXT},
        {{"levels", data("6900388_prof.nc"), "0"}, 64, nullptr},
        {{"levels", data("6900388_prof.nc"), "224"}, 64, nullptr},
        {{"levels", data("6900388_prof.nc"), "4294967297"}, 64, nullptr},
        {{"levels", data("6900388_prof.nc"), "99999999999999999999999"}, 64, nullptr},
        {{"levels", data("6900388_prof.nc"), "-1"}, 64, nullptr},
        {{"levels", data("6900388_prof.nc"), "+1"}, 64, nullptr},
        {{"levels", data("6900388_prof.nc"), "1x"}, 64, nullptr},
        {{"levels", data("6900388_prof.nc"), ""}, 64, nullptr},
        {{"levels", data("6900388_prof.nc")}, 64, nullptr},
        {{"list"}, 64, nullptr},
        {{"list", data("6900388_prof.nc"), "a", "b"}, 64, nullptr},
        {{"export", data("6900388_prof.nc")}, 64, nullptr},
        {{}, 64, nullptr},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " [" + a + "]";
        Outcome r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << shown << "\n" << r.err;
        EXPECT_EQ(r.out, "") << shown;
        if (c.message != nullptr)
            EXPECT_TRUE(says(r, c.message)) << shown << "\n" << r.err;
        else
            EXPECT_NE(r.err.find("usage: velmo-csv"), std::string::npos) << shown << "\n" << r.err;
    }
}

TEST_F(VelmoCsv, RefusesToWriteOverItsInput) {
    NcFixture files;
    ArgoSpec sizes;
    sizes.n_prof = 2;
    sizes.n_levels = 3;
    const std::string input = write_argo(files, "in.nc", sizes);
    const std::string bytes = contents(input);
    fs::create_symlink(input, folder_ / "out.csv");
    for (const std::string& out : {input, (folder_ / "out.csv").string()}) {
        Outcome r = run({"list", input, out});
        EXPECT_EQ(r.exit_code, 4) << out;
        EXPECT_TRUE(says(r, DATA_FILE_TARGET_TEXT)) << r.err;
        EXPECT_EQ(contents(input), bytes);
    }
}

TEST_F(VelmoCsv, HelpExplainsTheCommands) {
    Outcome r = run({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("velmo-csv list FILE [OUT]"), std::string::npos);
    EXPECT_NE(r.out.find("velmo-csv levels FILE N [OUT]"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

}  // namespace
