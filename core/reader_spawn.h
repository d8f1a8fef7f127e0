#pragma once
// Starting velmo-reader processes, and keeping some started ahead of time: a reader
// spends some 25 ms loading libnetcdf's libraries and setting the library up before it
// can read, and a reader that is already waiting for its request saves the user that.

#include <sys/types.h>

#include <string>
#include <vector>

#include "argo/read_failure.h"

// Faults a test can ask the reader for.
enum class ReaderTestFault {
    None,
    ForbiddenCall,  // it makes a call its sandbox forbids
    Stall,          // it waits for ever before reading anything
};

// A started reader, waiting for its request on `channel`.
struct SpawnedReader {
    pid_t pid = -1;
    int pidfd = -1;    // -1 where the kernel has no pidfds
    int channel = -1;  // the caller's end of the reader's socket
};

// The reader program: the build tree's for a program run in the build tree, else
// <exe dir>/../libexec/velmo/velmo-reader and nothing else.
std::string reader_program_path();

// A new reader process: in a session of its own, with /dev/null for its standard streams
// and its socket as the only other descriptor. False when it cannot be started, with
// the program and the error in `failure` when given.
// `program` empty: reader_program_path().
bool spawn_reader(ReaderTestFault fault, SpawnedReader& reader, ReadFailure* failure = nullptr,
                  const std::string& program = {});

// A reader for a request: one of those kept ready when there is one still alive, else a
// new process.
bool ready_or_new_reader(ReaderTestFault fault, const std::string& program, SpawnedReader& reader,
                         ReadFailure& failure);
// Starts readers for those taken. Called once an operation's readers have ended, so that
// the new ones load their libraries while the user looks at the result, not beside a read.
void refill_ready_readers();

// From now on `count` readers (at most 4) wait ahead of time, started at once; 0 ends
// those waiting.
void keep_readers_ready(int count);
// The viewer's: a load and the three readers of the first selection after it.
inline constexpr int VIEWER_READERS_READY = 4;
// The processes of the readers now kept ready.
std::vector<pid_t> ready_reader_pids();

// What confines a reader on this machine, for --version: "readers: Landlock ABI 7,
// seccomp, own session, memory 1024 MiB"; a layer the kernel lacks is named as missing.
std::string reader_confinement_text();

// Kills the reader and reaps it, closing its descriptors.
void end_reader(SpawnedReader& reader);
