#pragma once
// Starting velmo-reader processes.

#include <sys/types.h>

#include <string>
#include <vector>

#include "argo/read_failure.h"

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
// `program` empty: reader_program_path(). Its environment is reader_environment(`more`).
bool spawn_reader(SpawnedReader& reader, ReadFailure* failure = nullptr, const std::string& program = {},
                  const std::vector<std::string>& more = {});

// A reader's environment, "NAME=value" each: what its libraries read and nothing else of
// this process's. libnetcdf reads no configuration file and finds no home; HDF5's
// file-locking switch comes from here where it is set (a file system without locks needs
// it off), and in sanitizer builds the sanitizers' options. `more` comes after, each
// entry replacing one of the same name.
std::vector<std::string> reader_environment(const std::vector<std::string>& more = {});

// What confines a reader on this machine, for --version: "readers: Landlock ABI 7 with
// signal and abstract socket scopes, seccomp with argument filters (...), own session,
// fixed environment, memory 1024 MiB, stack 8 MiB"; a layer the kernel lacks is named
// as missing.
std::string reader_confinement_text();

// Kills the reader and reaps it, closing its descriptors.
void end_reader(SpawnedReader& reader);
