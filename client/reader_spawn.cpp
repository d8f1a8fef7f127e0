#include "client/reader_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/posix_io.h"
#include "reader/protocol.h"

namespace {

// The caller's variables a reader is given where they are set.
constexpr const char* PASSED_ON[] = {
    "HDF5_USE_FILE_LOCKING",
#if defined(__SANITIZE_ADDRESS__)
    "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
#endif
};

std::string exe_dir() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

}  // namespace

std::string reader_program_path() {
    const std::string dir = exe_dir();
#ifdef VELMO_BUILD_DIR
    // Only a program of the build tree uses the build tree's reader: an installed one
    // must not run whatever now stands at a path it was built with.
    // A folder CMake built a program in holds CMakeFiles; an install prefix does not, even
    // one made inside the build tree.
    const std::string build_dir = VELMO_BUILD_DIR;
    std::error_code error;
    if (!dir.empty() && (dir == build_dir || dir.starts_with(build_dir + "/")) &&
        std::filesystem::is_directory(dir + "/CMakeFiles", error))
        return VELMO_READER_BUILD_PATH;
#endif
    return dir.empty() ? std::string() : dir + "/../libexec/velmo/velmo-reader";
}

std::vector<std::string> reader_environment(const std::vector<std::string>& more) {
    // Without a home, libnetcdf would take its configuration files from /tmp, where any
    // user may leave one; a local file needs none.
    std::vector<std::string> entries = {"NCRCENV_IGNORE=1", "HOME=/nonexistent"};
    for (const char* name : PASSED_ON)
        if (const char* value = std::getenv(name)) entries.push_back(std::string(name) + "=" + value);
    for (const std::string& entry : more) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(entries, [&](const std::string& e) { return e.starts_with(name); });
        entries.push_back(entry);
    }
    return entries;
}

bool spawn_reader(SpawnedReader& reader, ReadFailure* failure, const std::string& program_asked,
                  const std::vector<std::string>& more) {
    reader = SpawnedReader{};
    const std::string program = program_asked.empty() ? reader_program_path() : program_asked;
    auto not_started = [&](int error) {
        note_failure(failure, FailureCause::ReaderNotStarted, program.empty() ? "velmo-reader" : program.c_str(), error);
        return false;
    };
    int ends[2] = {-1, -1};
    if (program.empty()) return not_started(ENOENT);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return not_started(errno);
    reader.channel = ends[0];
    // Above the descriptors the reader is given, so that the dup2 below cannot overwrite it.
    int child_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    ::close(ends[1]);
    if (child_end < 0) {
        const int error = errno;
        close_fd(reader.channel);
        return not_started(error);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Standard streams on /dev/null: the reader writes to nothing but its socket.
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, child_end, READER_CHANNEL_FD);
    // Descriptors the caller inherited without close-on-exec stay with the caller.
    posix_spawn_file_actions_addclosefrom_np(&actions, READER_CHANNEL_FD + 1);
    // The caller's signal settings (an ignored SIGPIPE or SIGCHLD, a blocked signal)
    // are not the reader's.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // A session of its own: no controlling terminal to read or to send input to.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

    std::vector<std::string> arguments = reader_arguments(program, ::getpid());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = reader_environment(more);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close_fd(child_end);
    if (spawned != 0) {
        close_fd(reader.channel);
        return not_started(spawned);
    }
    reader.pid = pid;
    // The reader waits for its request, so it is still there to be named by a pidfd;
    // the pidfd lets it be killed and awaited safely whatever SIGCHLD does.
    reader.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return true;
}

std::string reader_confinement_text() {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1 /* the ABI version */);
    const bool seccomp = ::prctl(PR_GET_SECCOMP, 0, 0, 0, 0) >= 0;
    std::string text = "readers: ";
    text += abi >= 1 ? "Landlock ABI " + std::to_string(abi) : std::string("no Landlock in this kernel");
    if (abi >= 6) text += " with signal and abstract socket scopes";
    // Other paths' metadata are kept from the reader by argument filters alone: they hold
    // on every system, where a namespace holding the file alone is not always allowed.
    text += seccomp ? ", seccomp with argument filters (no stat, access or O_PATH of other paths)"
                    : ", no seccomp in this kernel";
    text += ", own session, fixed environment, memory " + std::to_string(READER_MEMORY_LIMIT_MIB) + " MiB";
#if defined(__SANITIZE_ADDRESS__)
    text += " (off in this sanitizer build)";
#endif
    return text + ", stack " + std::to_string(READER_STACK_LIMIT_MIB) + " MiB\n";
}

void end_reader(SpawnedReader& reader) {
    close_fd(reader.channel);
    kill_and_reap(reader.pid, reader.pidfd);
}
