#pragma once
// How the caller's reads in reader processes run: how they wait, which readers serve them,
// their time limit and their split.

#include <string>
#include <vector>

#include "client/reader_wait.h"

class ReaderPool;

enum class SideBySide { BySize, Always, Never };  // Always and Never: tests and benchmarks

// The most readers one read takes side by side, whatever the machine's cores.
inline constexpr int MOST_READERS_SIDE_BY_SIDE = 32;

struct ReaderSettings {
    ReaderWait* wait = nullptr;   // null: blocking_wait()
    int time_limit_seconds = 0;   // 0: from the file's size on disk
    SideBySide side_by_side = SideBySide::BySize;
    // Readers side by side where the read is split (Always, or BySize on a large file);
    // 0: from the file's size and the machine's cores.
    int readers = 0;
    // A whole classic file's level read split on threads of the caller, not in readers.
    bool classic_threads = true;
    // The reader program; empty: the one of this build or installation. Tests put a
    // stand-in here that speaks the protocol badly.
    std::string program;
    // Entries ("NAME=value") added to the environment of a `program` named here, by which
    // tests steer their stand-ins; unused while no program is named.
    std::vector<std::string> environment;
    ReaderPool* pool = nullptr;  // readers started ahead of time; null: each started for its request
};

