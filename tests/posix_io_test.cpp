// The shared descriptor and child helpers: whole writes and reads through a small pipe
// under a rain of signals lose and repeat nothing, a read ends at the end of the pipe,
// errors come back as errno, a closed descriptor is gone, and a killed child is reaped
// (by pidfd and by pid) so that no zombie is left.
#include "base/posix_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::atomic<int> interruptions{0};
void count_interruption(int) { ++interruptions; }

// SIGUSR1 interrupts blocked calls (no SA_RESTART) for as long as this lives.
class Interruptions {
public:
    Interruptions() {
        struct sigaction action {};
        action.sa_handler = count_interruption;
        ::sigaction(SIGUSR1, &action, &saved_);
        interruptions = 0;
    }
    ~Interruptions() { ::sigaction(SIGUSR1, &saved_, nullptr); }

private:
    struct sigaction saved_ {};
};

// A pipe of one page, so that a large write blocks and comes back short when interrupted.
struct SmallPipe {
    int read_end = -1;
    int write_end = -1;
    SmallPipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        read_end = ends[0];
        write_end = ends[1];
        ::fcntl(write_end, F_SETPIPE_SZ, 4096);
    }
    ~SmallPipe() {
        close_fd(read_end);
        close_fd(write_end);
    }
};

std::string pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 + i / 251);
    return text;
}

void sleep_ms(long ms) {
    const timespec pause{0, ms * 1000000};
    ::nanosleep(&pause, nullptr);
}

TEST(WriteAll, ShortAndInterruptedWritesDeliverEveryByteOnce) {
    Interruptions on;
    SmallPipe pipe;
    ASSERT_GE(pipe.write_end, 0);
    const std::string sent = pattern(256 * 1024);
    std::atomic<bool> writing{true};
    int result = -1;
    std::thread writer([&] {
        result = write_all(pipe.write_end, sent.data(), sent.size());
        writing = false;
        close_fd(pipe.write_end);  // the reader below sees the end, also after a failure
    });
    std::string received;
    char buffer[1000];
    while (received.size() < sent.size()) {
        if (writing) ::pthread_kill(writer.native_handle(), SIGUSR1);
        const ssize_t n = ::read(pipe.read_end, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
    }
    writer.join();
    EXPECT_EQ(result, 0);
    EXPECT_GT(interruptions, 0);
    EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes, or not in order";
}

TEST(WriteAll, FailuresGiveTheirErrno) {
    const auto ignored = ::signal(SIGPIPE, SIG_IGN);
    struct Case {
        const char* what;
        int error;
        int (*make)();  // the descriptor to write to
    };
    const Case cases[] = {
        {"a pipe whose reader is gone", EPIPE,
         [] {
             int ends[2];
             if (::pipe(ends) != 0) return -1;
             ::close(ends[0]);
             return ends[1];
         }},
        {"a file open for reading only", EBADF, [] { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }},
        {"a full device", ENOSPC, [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); }},
    };
    for (const Case& c : cases) {
        int fd = c.make();
        ASSERT_GE(fd, 0) << c.what;
        EXPECT_EQ(write_all(fd, "text", 4), c.error) << c.what;
        close_fd(fd);
    }
    ::signal(SIGPIPE, ignored);
}

TEST(ReadAll, GathersPiecesAcrossInterruptionsAndStopsAtTheEnd) {
    Interruptions on;
    SmallPipe pipe;
    ASSERT_GE(pipe.read_end, 0);
    const std::string sent = pattern(100 * 1000 + 17);
    std::string received(sent.size() + 500, '\0');
    std::atomic<bool> reading{true};
    ssize_t got = -2;
    const auto ignored = ::signal(SIGPIPE, SIG_IGN);
    std::thread reader([&] {
        got = read_all(pipe.read_end, received.data(), received.size());
        reading = false;
        close_fd(pipe.read_end);  // a reader that gave up early fails the writes below
    });
    // Pieces of a few hundred bytes, the reader interrupted while the pipe is empty.
    int written = 0;
    for (size_t at = 0; at < sent.size() && written == 0; at += 333) {
        const size_t piece = std::min<size_t>(333, sent.size() - at);
        written = write_all(pipe.write_end, sent.data() + at, piece);
        if (at % 3330 == 0) {
            sleep_ms(1);  // the reader is back in read() on an empty pipe
            if (reading) ::pthread_kill(reader.native_handle(), SIGUSR1);
        }
    }
    close_fd(pipe.write_end);  // the end comes before the 500 bytes more that were asked for
    reader.join();
    ::signal(SIGPIPE, ignored);
    EXPECT_EQ(written, 0);
    EXPECT_GT(interruptions, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sent.size()));
    received.resize(sent.size());
    EXPECT_TRUE(received == sent);
}

TEST(ReadAll, AtAnOffsetLeavesThePositionAndEndsAtTheFileEnd) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int fd = ::fileno(file);
    ASSERT_EQ(write_all(fd, "0123456789", 10), 0);
    ASSERT_EQ(::lseek(fd, 2, SEEK_SET), 2);
    char buffer[16] = {};
    EXPECT_EQ(read_all_at(fd, buffer, 4, 5), 4);
    EXPECT_EQ(std::string(buffer, 4), "5678");
    EXPECT_EQ(read_all_at(fd, buffer, sizeof buffer, 7), 3) << "short only at the end of the file";
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(read_all(fd, buffer, 3), 3) << "the position was left at 2";
    EXPECT_EQ(std::string(buffer, 3), "234");
    std::fclose(file);

    int write_only = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    errno = 0;
    EXPECT_EQ(read_all(write_only, buffer, 1), -1);
    EXPECT_EQ(errno, EBADF);
    close_fd(write_only);
}

TEST(CloseFd, ClosesOnceAndMarksTheDescriptorGone) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int number = fd;
    EXPECT_EQ(close_fd(fd), 0);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(::fcntl(number, F_GETFD), -1) << "still open";
    EXPECT_EQ(close_fd(fd), 0) << "-1 is left alone";
    int stale = number;  // a number that is closed already
    EXPECT_EQ(close_fd(stale), EBADF);
    EXPECT_EQ(stale, -1);
}

TEST(MonotonicMs, CountsMillisecondsForward) {
    const int64_t before = monotonic_ms();
    sleep_ms(30);
    const int64_t after = monotonic_ms();
    EXPECT_GE(after - before, 30);
    EXPECT_LT(after - before, 30 * 1000) << "not in milliseconds";
}

// A child that would live for ever.
pid_t lasting_child() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;) ::pause();
    }
    return pid;
}

// Gone and reaped: no zombie is left under this pid for this process.
bool reaped(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

TEST(KillAndReap, EndsTheChildByPidfdOrByPidAndLeavesNoZombie) {
    for (const bool with_pidfd : {true, false}) {
        pid_t pid = lasting_child();
        ASSERT_GT(pid, 0);
        const pid_t child = pid;
        int pidfd = with_pidfd ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
        if (with_pidfd) {
            ASSERT_GE(pidfd, 0);
        }
        kill_and_reap(pid, pidfd);
        EXPECT_EQ(pid, -1);
        EXPECT_EQ(pidfd, -1);
        EXPECT_TRUE(reaped(child)) << (with_pidfd ? "by pidfd" : "by pid");
    }
    pid_t none = -1;
    int no_pidfd = -1;
    kill_and_reap(none, no_pidfd);  // nothing to end: no signal to pid -1, that is every process
    EXPECT_EQ(none, -1);
}

TEST(KillAndReap, TheStatusTellsHowTheChildEnded) {
    const pid_t exits = ::fork();
    if (exits == 0) ::_exit(7);
    int status = 0;
    ASSERT_TRUE(reap_child(exits, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);

    const pid_t killed = lasting_child();
    kill_child(killed, -1);
    ASSERT_TRUE(reap_child(killed, &status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(KillAndReap, AReapWaitsOutInterruptions) {
    Interruptions on;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        char byte;
        ::close(ends[1]);
        ::_exit(::read(ends[0], &byte, 1) == 1 ? 3 : 4);  // ends once told to
    }
    ::close(ends[0]);
    std::atomic<bool> waiting{true};
    int status = 0;
    bool result = false;
    std::thread reaper([&] {
        result = reap_child(pid, &status);
        waiting = false;
    });
    for (int i = 0; i < 20 && waiting; ++i) {
        sleep_ms(1);
        ::pthread_kill(reaper.native_handle(), SIGUSR1);
    }
    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    ::close(ends[1]);
    reaper.join();
    EXPECT_GT(interruptions, 0);
    ASSERT_TRUE(result);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "reaped before the child ended";
}

TEST(KillAndReap, AChildReapedAlreadyGivesNoStatus) {
    // An ignored SIGCHLD makes the kernel reap children itself.
    const auto saved = ::signal(SIGCHLD, SIG_IGN);
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 12345;
    EXPECT_FALSE(reap_child(pid, &status));
    EXPECT_EQ(status, 12345);
    ::signal(SIGCHLD, saved);
}

// mkdir -p: every missing folder of the path, existing ones kept, with or without a
// trailing slash; a file in the way gives ENOTDIR, a missing root's error its errno.
TEST(MakeFolders, MakesEveryMissingFolderAndNamesWhatStopsIt) {
    char pattern[] = "/tmp/velmo-folders-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    struct Row {
        std::string folder;
        int err;
    } rows[] = {
        {root + "/a/b/c", 0},
        {root + "/a/b/c", 0},    // all there already
        {root + "/a/d/", 0},     // a trailing slash
        {root + "/a//e", 0},     // a doubled slash
        {root + "/file", ENOTDIR},
        {root + "/file/x/y", ENOTDIR},
    };
    const int fd = ::open((root + "/file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.folder);
        EXPECT_EQ(make_folders(r.folder), r.err);
        if (r.err == 0) {
            struct stat st {};
            EXPECT_EQ(::stat(r.folder.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        }
    }
    EXPECT_EQ(make_folders(""), ENOENT);
    EXPECT_EQ(std::system(("rm -rf " + root).c_str()), 0);
}

}  // namespace
