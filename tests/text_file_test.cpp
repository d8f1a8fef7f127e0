#include "text/text_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class TextFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "text_file_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
    }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void put(const std::string& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder_))
            found.push_back(entry.path().filename().string());
        return found;
    }
    static mode_t mode_of(const std::string& file) {
        struct stat st {};
        ::stat(file.c_str(), &st);
        return st.st_mode & 07777;
    }

    fs::path folder_;
};

TEST_F(TextFile, LineFeedsBecomeCrLfAndNothingElseChanges) {
    using namespace std::string_literals;
    const std::string text = "0001,+1.000\n\n\r\nx\0y\n\x96\xBE\xFF"s;
    const std::string expected = "0001,+1.000\r\n\r\n\r\r\nx\0y\r\n\x96\xBE\xFF"s;
    ASSERT_EQ(write_text_file(path("out.csv"), text), 0);
    EXPECT_EQ(contents(path("out.csv")), expected);

    ASSERT_EQ(write_text_file(path("empty.csv"), ""), 0);
    EXPECT_EQ(contents(path("empty.csv")), "");

    // Longer than one buffer of the conversion.
    std::string lines;
    for (int i = 0; i < 50000; ++i) lines += "abc\n";
    ASSERT_EQ(write_text_file(path("long.csv"), lines), 0);
    EXPECT_EQ(contents(path("long.csv")).size(), 250000u);
}

TEST_F(TextFile, ReplacesAnExistingFileKeepingItsPermissionBits) {
    put(path("old.csv"), "a much longer old content that must vanish\r\n");
    ASSERT_EQ(::chmod(path("old.csv").c_str(), 0640), 0);
    ASSERT_EQ(write_text_file(path("old.csv"), "new\n"), 0);
    EXPECT_EQ(contents(path("old.csv")), "new\r\n");
    EXPECT_EQ(mode_of(path("old.csv")), 0640u);
    EXPECT_EQ(names(), std::vector<std::string>{"old.csv"}) << "no temporary file left";

    mode_t mask = ::umask(022);
    ASSERT_EQ(write_text_file(path("fresh.csv"), "x\n"), 0);
    ::umask(mask);
    EXPECT_EQ(mode_of(path("fresh.csv")), 0644u);
}

TEST_F(TextFile, WritingThroughASymbolicLinkKeepsTheLink) {
    put(path("real.csv"), "old\r\n");
    fs::create_symlink("real.csv", folder_ / "link.csv");
    ASSERT_EQ(write_text_file(path("link.csv"), "new\n"), 0);
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.csv"));
    EXPECT_EQ(contents(path("real.csv")), "new\r\n");
}

TEST_F(TextFile, UnwritablePlacesGiveOneAndCreateNothing) {
    EXPECT_EQ(write_text_file(path("missing/out.csv"), "x\n"), 1);
    EXPECT_EQ(write_text_file(folder_.string(), "x\n"), 1) << "a folder";
    EXPECT_EQ(write_text_file("", "x\n"), 1);
    EXPECT_TRUE(names().empty());
    if (::access("/dev/full", W_OK) == 0) {
        EXPECT_EQ(write_text_file("/dev/full", "x\n"), 1) << "a device that is always full";
    }
}

TEST_F(TextFile, ReadOnlyFolderGivesOneAndKeepsTheOldFile) {
    put(path("old.csv"), "old\r\n");
    ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
    if (::access(folder_.c_str(), W_OK) == 0)
        GTEST_SKIP() << "running as a user whom permission bits do not stop (root)";
    EXPECT_EQ(write_text_file(path("old.csv"), "new\n"), 1);
    EXPECT_EQ(contents(path("old.csv")), "old\r\n");
    EXPECT_EQ(write_text_file(path("other.csv"), "new\n"), 1);
    EXPECT_EQ(names(), std::vector<std::string>{"old.csv"});
}

// A write that fails part-way (here the file size limit, as a full disk would) leaves the
// old file whole and no temporary file behind.
TEST_F(TextFile, FailurePartWayLeavesTheOldFileUntouched) {
    put(path("old.csv"), "old\r\n");
    std::string big(200000, 'x');
    big += "\n";

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int status = write_text_file(path("old.csv"), big);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);

    EXPECT_EQ(status, 1);
    EXPECT_EQ(contents(path("old.csv")), "old\r\n");
    EXPECT_EQ(names(), std::vector<std::string>{"old.csv"});
}

TEST(WriteCrlf, WritesToADescriptorAndReportsFailure) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ASSERT_EQ(write_crlf(pipe_ends[1], "a\nb\n"), 0);
    ::close(pipe_ends[1]);
    char buffer[16] = {};
    ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
    ::close(pipe_ends[0]);
    EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "a\r\nb\r\n");

    EXPECT_EQ(write_crlf(-1, "a\n"), 1);
    int full = ::open("/dev/full", O_WRONLY);
    if (full >= 0) {
        EXPECT_EQ(write_crlf(full, "a\n"), 1);
        ::close(full);
    }
}

}  // namespace
