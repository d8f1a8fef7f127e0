#pragma once
// The caller's side of velmo-reader, the process that reads every file that is not a
// whole classic file, so that a library crash, hang or exploit in it cannot take the
// caller along.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "argo/read_failure.h"
#include "reader/protocol.h"
#include "client/reader_spawn.h"
#include "client/reader_settings.h"

// Level data of at least this many bytes (the level arrays together) are read by reader
// processes side by side, each a range of profiles of every variable, one reader for
// every SIDE_BY_SIDE_BYTES_PER_READER begun, up to the machine's cores; below it a
// reader's start (most of it loading libnetcdf's libraries) costs more than the split
// saves, and the read is serial: in this process for a whole classic file, else in one
// reader. A classic file read here has no start of its own to pay, so its threshold is
// the higher. The crossover measurements are in bench/README.md.
inline constexpr uint64_t SIDE_BY_SIDE_CLASSIC_BYTES = 40ull << 20;
// A whole classic file split on threads of the caller (ReaderSettings::classic_threads)
// has no process to start: from 2 MiB on, a thread for every MiB begun.
inline constexpr uint64_t SIDE_BY_SIDE_THREAD_BYTES = 2ull << 20;
inline constexpr uint64_t SIDE_BY_SIDE_BYTES_PER_THREAD = 1ull << 20;
inline constexpr uint64_t SIDE_BY_SIDE_BYTES = 4ull << 20;
inline constexpr uint64_t SIDE_BY_SIDE_BYTES_PER_READER = 2ull << 20;
// Past this many readers a read side by side is no faster (their page faults in the one
// memfd contend), and each reader's own memory counts against the viewer's peak.
inline constexpr int SIDE_BY_SIDE_MOST_USEFUL = 8;

// READER_BASE_SECONDS plus a second for every 2 MiB the file occupies on disk, up to
// READER_MOST_SECONDS, unless the settings give a limit.
int reader_time_limit_seconds(const ReaderSettings& settings, const std::string& path);

// False for anything but a regular file (FIFOs, devices, folders), checked without an
// open that could block. A path that names nothing passes: the library reports it.
bool is_regular_or_missing(const std::string& path, ReadFailure* failure = nullptr);
// Where a file is read, decided afresh for each operation, since the file may have been
// replaced: a whole classic file in this process, any other regular file (or a path that
// names nothing, which the library then reports) in a reader, nothing else at all.
enum class Route { InProcess, Reader, Refused };
Route route_for(const std::string& path, ReadFailure* failure = nullptr);

// False when the user may not read the file (`failure`: permission denied): no reader
// is started for it. Any other trouble opening it is left to the library to report.
bool may_read(const std::string& path, ReadFailure* failure = nullptr);
// A classic file (bytes 0 to 3 CDF\x01, CDF\x02 or CDF\x05) that classic_file_is_whole
// passes, as that check passes every other format too: such a file is read in this process.
bool is_classic_format_and_whole(const std::string& path);

// One running reader. Every failure of the process itself (it cannot start, dies, is
// killed, runs out of time, breaks the protocol, or the user cancels) is reported as a
// false result with its cause; the process is gone once the object is.
class ReaderProcess {
public:
    ReaderProcess() = default;
    ~ReaderProcess() { finish(); }
    ReaderProcess(const ReaderProcess&) = delete;
    ReaderProcess& operator=(const ReaderProcess&) = delete;

    // Sends the request, with `arrays_fd` (sized and sealed; -1 none) beside it. A reader
    // from the pool is replaced there once it ends, unless `refill` is false.
    bool start(const ReaderSettings& settings, int arrays_fd, const ReaderRequest& request,
               ReadFailure& failure, bool refill = true);
    // The next report, which must be the next of the operation's plan.
    bool next_report(ReaderReport& report, ReadFailure& failure);
    // A load's go-on, with `arrays_fd` (sized and sealed) beside it.
    bool send(const ReaderGoOn& go_on, int arrays_fd, ReadFailure& failure);
    // Kills the reader unless it has ended, and reaps it. Called before the caller uses
    // anything the reader wrote: a reader may write on after its last report, and only one
    // reaped writes no more.
    void finish();
    // Kills it at once; the next report then fails.
    void kill();

    enum class Step { Done, Waiting, Failed };
    // Receives what has come of the next report without waiting: Done once it is whole (and
    // sound), Failed when the reader ended, was stopped or broke the protocol.
    Step poll_report(ReaderReport& report, ReadFailure& failure);
    ReaderWait& wait() const { return *wait_; }
    int64_t started_ms() const { return started_ms_; }
    int64_t deadline_ms() const { return deadline_ms_; }
    int limit_seconds() const { return limit_seconds_; }
    pid_t pid() const { return pid_; }
    int channel() const { return channel_; }

private:
    bool ended_failure(ReadFailure& failure);

    ReaderWait* wait_ = nullptr;
    ReaderPool* pool_ = nullptr;
    bool refill_ = true;
    const OperationPlan* plan_ = nullptr;
    int next_pass_ = 0;
    int64_t started_ms_ = 0;
    int64_t deadline_ms_ = 0;
    int limit_seconds_ = 0;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int channel_ = -1;
    ReaderReport partial_;
    std::vector<std::string> asked_names_;  // the go-on's named variables, as a failure may name them
    size_t partial_size_ = 0;
};

// Several readers side by side (at most MOST_READERS_SIDE_BY_SIDE), each with its own
// request of a one-pass operation and the same arrays: true when every one reported
// success, and all have ended and been reaped when it returns. The first failure of any (its own
// report of 1 included) ends the wait: the others are killed, and `failure` tells why.
// `reports`, when given, gets each reader's report, a failed pass's too.
bool run_readers_together(const ReaderSettings& settings, int arrays_fd,
                          const ReaderRequest* requests, int count, ReadFailure& failure,
                          ReaderReport* reports = nullptr);
