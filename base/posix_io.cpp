/*
 * Wraps POSIX calls so that callers need not handle short transfers or interrupted calls
 * themselves. Errors come back in two ways: the readers return -1 and leave errno set, while
 * write_all, close_fd and make_folders return the error number, 0 on success.
 */
#include "base/posix_io.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

// read or pread until `size` bytes or the end.
template <class Read>
ssize_t read_whole(void* data, size_t size, Read read) {
    char* p = static_cast<char*>(data);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(p + got, size - got, got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // The end of the data is no error: the caller gets the smaller count and must compare it
        // with `size`.
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

int write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // Without this a write that takes nothing would loop for ever.
        if (n == 0) return EIO;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

ssize_t read_all(int fd, void* data, size_t size) {
    return read_whole(data, size, [fd](char* to, size_t left, size_t) { return ::read(fd, to, left); });
}

ssize_t read_all_at(int fd, void* data, size_t size, off_t offset) {
    return read_whole(data, size, [fd, offset](char* to, size_t left, size_t got) {
        // After 60 bytes from offset 100 the next read starts at 160; the descriptor's own
        // position does not move.
        return ::pread(fd, to, left, offset + static_cast<off_t>(got));
    });
}

int close_fd(int& fd) {
    if (fd < 0) return 0;
    const int closed = ::close(fd);
    // Cleared even when close fails, so that a second call cannot close a reused number.
    fd = -1;
    return closed == 0 ? 0 : errno;
}

int make_folders(const std::string& folder) {
    // "/a/b" makes "/a", then "/a/b"; starting at 1 skips the leading slash.
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        if (::mkdir(part.c_str(), 0777) != 0) {
            // Saved because stat may overwrite it.
            const int err = errno;
            struct stat st;
            if (err != EEXIST || ::stat(part.c_str(), &st) != 0) return err;
            if (!S_ISDIR(st.st_mode)) return ENOTDIR;
        }
        if (end == std::string::npos) return 0;
    }
}

int64_t monotonic_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void kill_child(pid_t pid, int pidfd) {
    // kill would take 0 or a negative number as a group of processes.
    if (pid <= 0) return;
    if (pidfd >= 0)
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    else
        ::kill(pid, SIGKILL);
}

bool reap_child(pid_t pid, int* status) {
    int ended = 0;
    pid_t reaped;
    do reaped = ::waitpid(pid, &ended, 0);
    while (reaped < 0 && errno == EINTR);
    // False when the wait failed, as for a child already reaped; `*status` is then untouched.
    if (reaped != pid) return false;
    if (status != nullptr) *status = ended;
    return true;
}

void kill_and_reap(pid_t& pid, int& pidfd) {
    if (pid > 0) {
        kill_child(pid, pidfd);
        reap_child(pid);
        pid = -1;
    }
    // Closed last, because the kill needs it.
    close_fd(pidfd);
}
