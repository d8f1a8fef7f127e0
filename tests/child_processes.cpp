/*
 * Starts, bounds and cleans up child processes for the tests, and offers helpers for waiting on
 * local servers. Starting goes through start_with, which forks and redirects the child's streams
 * to files. A child from start_child is ended by end_child, while run_child waits for its child
 * and collects its output. children_left and end_children_left find whatever is still there
 * through /proc; they reap any child of this process, so exit statuses must be collected before
 * they are called.
 */
#include "tests/child_processes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/test_text.h"

extern char** environ;

namespace {

// The monotonic clock keeps deadlines unaffected when the system time is set.
double seconds_now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Each change has the form NAME=value. The prefix compared includes the equals sign, so a change
// to PATH= does not remove PATHS=. When a name occurs twice, the later change wins.
std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
        env.push_back(change);
    }
    return env;
}

// The pointers refer to the strings' own buffers, so texts must outlive them and stay unmodified.
// The closing null is the end mark execve needs.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Only async-signal-safe calls between fork and exec.
pid_t start_with(const Command& command, const std::string& out_file, const std::string& err_file) {
    if (command.argv.empty()) return -1;
    // All allocation happens before the fork; the child then works with its copy of these vectors.
    std::vector<std::string> args = command.argv, env = environment_with(command.env);
    std::vector<char*> argv = pointers_to(args), envp = pointers_to(env);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // The child is killed when its parent dies. If the parent died before prctl took effect, no
    // signal would come, so the parent's pid is compared with the one taken before the fork.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    // One shared descriptor serves both streams when they go to the same file. Appending keeps
    // separate writers from overwriting each other.
    const int err = err_file == out_file ? out : ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    // Changing directory after the opens keeps relative output paths tied to the parent's
    // directory. A relative argv[0] is resolved in the new one, and execve does not search PATH.
    if (!command.dir.empty() && ::chdir(command.dir.c_str()) != 0) ::_exit(127);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// Follows the shell convention: an exit with 7 gives 7, and death by SIGKILL gives 128 + 9 = 137.
int exit_code_of(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string command_line_of(const std::string& pid) {
    std::string line = read_bytes("/proc/" + pid + "/cmdline");
    for (char& c : line) c = c == '\0' ? ' ' : c;
    return line;
}

// The children of this process, as (pid, state letter).
std::vector<std::pair<pid_t, char>> children() {
    std::vector<std::pair<pid_t, char>> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // The command in the middle may hold blanks and parentheses; the fields after it do not.
        const std::string stat = read_bytes("/proc/" + name + "/stat");
        // Searching from the end finds the parenthesis that closes the command, even for a command
        // such as "a) b".
        const size_t after_command = stat.rfind(')');
        if (after_command == std::string::npos) continue;
        char state = '?';
        long parent = 0;
        if (std::sscanf(stat.c_str() + after_command + 1, " %c %ld", &state, &parent) != 2) continue;
        if (parent == ::getpid()) found.emplace_back(std::stoi(name), state);
    }
    return found;
}

void reap_ended() {
    // waitpid gives 0 while the remaining children still run and -1 when there are none; both end
    // the loop.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

}  // namespace

pid_t start_child(const Command& command, const std::string& output) {
    return start_with(command, output, output);
}

bool end_child(pid_t pid, double grace_seconds) {
    // kill treats 0 and negative numbers as groups of processes, so a failed start must not get
    // that far.
    if (pid <= 0) return false;
    ::kill(pid, SIGTERM);
    int status = 0;
    const double give_up = seconds_now() + grace_seconds;
    // True means the child was gone within the grace time, whatever its exit status. After SIGKILL
    // the blocking wait reaps it, and the result is false.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (seconds_now() > give_up) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        ::usleep(10000);
    }
    return true;
}

Finished run_child(const Command& command, const std::string& out_file, const std::string& err_file,
                   double bound_seconds) {
    Finished result;
    const pid_t pid = start_with(command, out_file, err_file);
    if (pid < 0) return result;
    int status = 0;
    const double give_up = seconds_now() + bound_seconds;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (seconds_now() > give_up) {
            result.timed_out = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(10000);
    }
    // This also runs after a timeout, so output written before the kill is kept.
    result.exit_code = exit_code_of(status);
    result.out = read_bytes(out_file);
    result.err = read_bytes(err_file);
    return result;
}

bool wait_for(const std::function<bool()>& ready, double bound_seconds) {
    const double give_up = seconds_now() + bound_seconds;
    // The condition is tried at least once, even with a bound of zero, and a slow call is not
    // interrupted.
    while (!ready()) {
        if (seconds_now() > give_up) return false;
        ::usleep(50000);
    }
    return true;
}

int free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    // The port is left at 0, which makes the kernel choose one, and getsockname reads it back. It
    // is not reserved once the socket closes. A failure returns 0.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

bool accepts_on_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

std::vector<std::string> children_left() {
    reap_ended();
    std::vector<std::string> left;
    for (const auto& [pid, state] : children()) {
        // A child that ended after the reaping above shows as a zombie and is not counted.
        if (state != 'Z') left.push_back(std::to_string(pid) + " " + command_line_of(std::to_string(pid)));
    }
    return left;
}

void end_children_left() {
    // The list is read afresh each round because killing a process can hand its children to this
    // one if it is their subreaper.
    for (int round = 0; round < 100; ++round) {
        reap_ended();
        const std::vector<std::pair<pid_t, char>> left = children();
        if (left.empty()) return;
        for (const auto& [pid, state] : left) ::kill(pid, SIGKILL);
        for (const auto& [pid, state] : left) ::waitpid(pid, nullptr, 0);
    }
}

std::string nccopied(const std::string& source, const std::string& dir, const std::string& name,
                     std::vector<std::string> options) {
    const std::string target = dir + "/" + name;
    // The full path is needed because no PATH search takes place. Options come first, then source
    // and target; a relative source is resolved in dir.
    options.insert(options.begin(), "/usr/bin/nccopy");
    options.push_back(source);
    options.push_back(target);
    const Finished copy = run_child({.argv = options, .dir = dir}, dir + "/nccopy.out", dir + "/nccopy.err", 120);
    if (copy.exit_code != 0) {
        // Records a failure without stopping the test, so callers must handle the empty path.
        ADD_FAILURE() << "nccopy into " << name << " failed (" << copy.exit_code << "): " << copy.err;
        return "";
    }
    return target;
}
