#pragma once
// The viewer's side of velmo-reader, the process that reads every file that is not a
// whole classic file, so that a library crash or hang in it cannot take the viewer along.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "argo/read_failure.h"
#include "argo/reader_protocol.h"
#include "core/reader_spawn.h"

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

// Level data of at least this many bytes (the three arrays together) are read by three
// reader processes side by side; below it the process starts (some 25 ms each, most of
// it loading libnetcdf's libraries) cost more than the split saves, and the read is
// serial: in this process for a whole classic file, else in one reader. Measured here:
// classic 1.35 x serial at 25 MB, 0.84 x at 48 MB; netCDF-4 1.04 x at 3 MB, 0.78 x at 12 MB.
inline constexpr uint64_t SIDE_BY_SIDE_CLASSIC_BYTES = 40ull << 20;
inline constexpr uint64_t SIDE_BY_SIDE_BYTES = 6ull << 20;

enum class SideBySide { BySize, Always, Never };  // Always and Never: tests and benchmarks

struct ReaderSettings {
    ReaderWait* wait = nullptr;   // null: blocking_wait()
    int time_limit_seconds = 0;   // 0: from the file's size on disk
    ReaderTestFault test_fault = ReaderTestFault::None;
    SideBySide side_by_side = SideBySide::BySize;
    // The reader program; empty: the one of this build or installation. Tests put a
    // stand-in here that speaks the protocol badly.
    std::string program;
};

// READER_BASE_SECONDS plus a second for every 2 MiB the file occupies on disk, up to
// READER_MOST_SECONDS, unless the settings give a limit.
int reader_time_limit_seconds(const ReaderSettings& settings, const std::string& path);

// False for anything but a regular file (FIFOs, devices, folders), checked without an
// open that could block. A path that names nothing passes: the library reports it.
bool is_regular_or_missing(const std::string& path, ReadFailure* failure = nullptr);
// False when the user may not read the file (`failure`: permission denied): no reader
// is started for it. Any other trouble opening it is left to the library to report.
bool may_read(const std::string& path, ReadFailure* failure = nullptr);
// Bytes 0 to 3 are CDF\x01, CDF\x02 or CDF\x05 and the classic header walk passes:
// such a file is read in this process.
bool is_whole_classic_file(const std::string& path);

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

    enum class Step { Done, Waiting, Failed };
    // Takes what has come of the report of `pass` without waiting: Done once it is whole
    // (and sound), Failed when the reader ended or broke the protocol.
    Step take_report(ReaderPass pass, ReaderReport& report, ReadFailure& failure);
    ReaderWait& wait() const { return *wait_; }
    int64_t started_ms() const { return started_ms_; }
    int64_t deadline_ms() const { return deadline_ms_; }
    int limit_seconds() const { return limit_seconds_; }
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
    ReaderReport partial_;
    size_t partial_size_ = 0;
};

// Several readers side by side, each with its own request and the same arrays: true when
// every one sent its report of `pass`. The first failure of any (its own report of 1
// included) ends the wait: the others are killed, and `failure` tells why.
bool run_readers_together(const ReaderSettings& settings, int arrays_fd,
                          const ReaderRequest* requests, int count, ReaderPass pass,
                          ReadFailure& failure);
