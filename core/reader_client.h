#pragma once
// The viewer's side of velmo-reader, the process that reads every file that is not a
// whole classic file, so that a library crash or hang in it cannot take the viewer along.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "argo/read_failure.h"
#include "argo/reader_protocol.h"

// Milliseconds of the monotonic clock: <chrono> cannot be compiled with CP932 literals.
int64_t monotonic_ms();

enum class WaitOutcome { Ready, TimedOut, Cancelled };

// How the caller waits for its reader. The default blocks in poll(); the viewer's
// window layer waits in its event loop and lets the user cancel.
class ReaderWait {
public:
    virtual ~ReaderWait() = default;
    // Returns when one of the `count` descriptors has data or has reached its end
    // (Ready), at `deadline_ms` (TimedOut), or when the user gave up (Cancelled). `started_ms`
    // is when the operation began, so a wait can tell how long the user has waited.
    virtual WaitOutcome wait_readable(const int* fds, int count, int64_t started_ms,
                                      int64_t deadline_ms) = 0;
};

ReaderWait& blocking_wait();

// Faults a test can ask the reader for.
enum class ReaderTestFault {
    None,
    ForbiddenCall,  // it makes a call its sandbox forbids
    Stall,          // it waits for ever before reading anything
};

struct ReaderSettings {
    ReaderWait* wait = nullptr;   // null: blocking_wait()
    int time_limit_seconds = 0;   // 0: 10 s plus 1 s for every 2 MB of the file
    ReaderTestFault test_fault = ReaderTestFault::None;
};

// 10 s plus 1 s for every 2 MB of the file, unless the settings give a limit.
int reader_time_limit_seconds(const ReaderSettings& settings, const std::string& path);

// False for anything but a regular file (FIFOs, devices, folders), checked without an
// open that could block. A path that names nothing passes: the library reports it.
bool is_regular_or_missing(const std::string& path, ReadFailure* failure = nullptr);
// Bytes 0 to 3 are CDF\x01, CDF\x02 or CDF\x05 and the classic header walk passes:
// such a file is read in this process.
bool is_whole_classic_file(const std::string& path);

// The reader program: <exe dir>/../libexec/velmo/velmo-reader when installed, else the
// one of the build tree.
std::string reader_program_path();

// One running reader. Every failure of the process itself (it cannot start, dies, is
// killed, runs out of time, breaks the protocol, or the user cancels) is reported as a
// false result with its cause; the process is gone once the object is.
class ReaderProcess {
public:
    ReaderProcess() = default;
    ~ReaderProcess() { finish(); }
    ReaderProcess(const ReaderProcess&) = delete;
    ReaderProcess& operator=(const ReaderProcess&) = delete;

    bool start(const ReaderSettings& settings, int arrays_fd, const ReaderRequest& request,
               ReadFailure& failure);
    // The next report, which must be of `pass`.
    bool next_report(ReaderPass pass, ReaderReport& report, ReadFailure& failure);
    bool send(const ReaderGoOn& go_on, ReadFailure& failure);
    // Kills the reader unless it has ended, and reaps it.
    void finish();
    // Kills it at once; the next report then fails.
    void kill();
    pid_t pid() const { return pid_; }
    int channel() const { return channel_; }

private:
    bool ended_failure(ReadFailure& failure);

    ReaderWait* wait_ = nullptr;
    int64_t started_ms_ = 0;
    int64_t deadline_ms_ = 0;
    int limit_seconds_ = 0;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int channel_ = -1;
};
