#pragma once
// Programs a test starts and ends itself: daemons kept in the foreground and commands
// run to their end, each within a bound, and the processes they leave behind.
//
// A test that makes itself a child subreaper (PR_SET_CHILD_SUBREAPER) takes in every
// orphan of the programs it starts, so that children_left() sees all that is still
// running of them once they have been ended.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct Command {
    std::vector<std::string> argv = {};  // argv[0] is the program's path
    std::vector<std::string> env = {};   // NAME=value, added to this program's environment or replacing
    std::string dir = {};                // the working folder; "" for this program's
};

// Starts the command with standard input from /dev/null and standard output and error
// to `output`. It is killed if this test program dies first (a test cut off by the
// CTest time limit leaves no daemon behind). -1 when it cannot be started.
pid_t start_child(const Command& command, const std::string& output);

// Sends SIGTERM, then SIGKILL if it has not ended within `grace_seconds`, and reaps it.
// Whether it ended of the SIGTERM.
bool end_child(pid_t pid, double grace_seconds = 10);

struct Finished {
    int exit_code = -1;  // 128 + N for signal N; -1 when it could not be started
    bool timed_out = false;  // killed at the bound
    std::string out, err;
};
// Runs the command to its end, its standard output and error to these files, killing it
// at `bound_seconds`.
Finished run_child(const Command& command, const std::string& out_file, const std::string& err_file,
                   double bound_seconds);

// `source` copied by /usr/bin/nccopy with these options into dir/name: its path, or ""
// (and a test failure) when the copy failed.
std::string nccopied(const std::string& source, const std::string& dir, const std::string& name,
                     std::vector<std::string> options);

// Calls `ready` until it is true or `bound_seconds` have passed; whether it became true.
bool wait_for(const std::function<bool()>& ready, double bound_seconds);

// A TCP port of 127.0.0.1 that nothing listens on now (the kernel's choice); 0 if none.
int free_loopback_port();
// Whether something accepts connections on 127.0.0.1:port.
bool accepts_on_loopback(int port);

// The children of this process that still run, as "PID COMMAND-LINE"; those that ended
// are reaped first.
std::vector<std::string> children_left();
// Kills and reaps every child of this process, and the orphans they leave.
void end_children_left();
