/*
 * Looks processes up in /proc afresh on each call and keeps nothing between calls, so a result is
 * a snapshot that may be outdated once returned.
 */
#include "tests/reader_processes.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

bool process_gone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    char state = '?';
    // Signal 0 also succeeds for a zombie, so the state decides. If the process vanishes before
    // this open, state stays '?' and the answer is false until the next call.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string skip;
    stat >> skip >> skip >> state;
    return state == 'Z';
}

bool in_sandbox(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // Mode 2 is a seccomp filter, 0 is none; a vanished process has no lines and gives false.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Seccomp:")) return line.find('2') != std::string::npos;
    return false;
}

std::vector<pid_t> children_named(pid_t parent, const std::string& command, bool with_ended) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Only all-digit entries are processes: "4121" passes, "self" is skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string its_command;
        std::getline(comm, its_command);
        std::ifstream stat(entry.path() / "stat");
        std::string pid, skip;
        char state = '?';
        long its_parent = 0;
        stat >> pid >> skip >> state >> its_parent;
        // A process that ended during the scan leaves its_parent at 0 and its command empty, so it
        // doesn't match.
        if (its_command == command && its_parent == parent && (with_ended || state != 'Z'))
            found.push_back(std::stoi(name));
    }
    return found;
}

std::vector<pid_t> running_readers() {
    std::vector<pid_t> found = children_named(::getpid(), "velmo-reader");
    const std::vector<pid_t> liars = children_named(::getpid(), "lying_reader");
    found.insert(found.end(), liars.begin(), liars.end());
    return found;
}
