#include "core/crash_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "argo/header_reader.h"
#include "argo/level_reader.h"
#include "core/dataset.h"

namespace {

constexpr int CHILD_TIME_LIMIT_SECONDS = 120;

bool starts_as_classic(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;  // unreadable: the library's own open reports it
    char magic[3] = {};
    const ssize_t got = ::read(fd, magic, sizeof magic);
    ::close(fd);
    return got == 3 && std::memcmp(magic, "CDF", 3) == 0;
}

// Everything the viewer will later ask of the library, with the results thrown away:
// a read that fails is reported by the viewer's own read, only a crash matters here.
void read_everything(const char* path) {
    uint32_t n_prof = 0, n_levels = 0;
    if (read_dimensions(path, n_prof, n_levels) != 0) return;
    if (n_prof > MAX_PROFILES || n_levels > MAX_LEVELS) return;
    const size_t values = static_cast<size_t>(n_prof) * n_levels;
    std::unique_ptr<int32_t[]> ints(new (std::nothrow) int32_t[4 * size_t{n_prof} + 1]);
    std::unique_ptr<float[]> floats(new (std::nothrow) float[2 * size_t{n_prof} + 3 * values + 1]);
    if (!ints || !floats) return;
    int32_t* i = ints.get();
    float* f = floats.get();
    read_profile_headers(path, n_prof, i, i + n_prof, i + 2 * n_prof, i + 3 * n_prof, f, f + n_prof);
    float* levels = f + 2 * size_t{n_prof};
    read_level_data(path, n_prof, n_levels, levels, levels + values, levels + 2 * values);
}

bool wait_for(pid_t child, int& status, int time_limit_seconds) {
    const timespec pause{0, 5'000'000};
    for (long waited_ns = 0; waited_ns < time_limit_seconds * 1'000'000'000L;
         waited_ns += pause.tv_nsec) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) return true;
        if (done < 0 && errno != EINTR) return false;
        ::nanosleep(&pause, nullptr);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

}  // namespace

bool survives_in_child(const std::function<void()>& work, int time_limit_seconds) {
    const pid_t child = ::fork();
    if (child < 0) return true;  // cannot isolate: the work gets its chance in-process
    if (child == 0) {
        work();
        ::_exit(0);  // no exit handlers: the child shares the parent's open state
    }
    int status = 0;
    return wait_for(child, status, time_limit_seconds) && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool library_survives_file(const char* path) {
    if (starts_as_classic(path)) return true;
    return survives_in_child([path] { read_everything(path); }, CHILD_TIME_LIMIT_SECONDS);
}
