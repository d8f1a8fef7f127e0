#pragma once
// Readers started ahead of time: a reader loads libnetcdf's libraries and sets the
// library up before it can read, and one already waiting for its request saves the user
// that wait. The viewer owns one pool; velmo-csv, which makes a single
// operation per file, has none.

#include <sys/types.h>

#include <mutex>
#include <vector>

#include "client/reader_settings.h"
#include "client/reader_spawn.h"

class ReaderPool {
public:
    static constexpr int MOST_READY = MOST_READERS_SIDE_BY_SIDE;

    ReaderPool() = default;
    ~ReaderPool() { keep_ready(0); }
    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;

    // From now on `count` readers (at most MOST_READY) wait, started at once; 0 ends those waiting.
    void keep_ready(int count);
    // The oldest reader still waiting, the most likely to have set itself up; false when
    // none is. Dead ones are reaped on the way.
    bool hand_out(SpawnedReader& reader);
    // Starts readers for those handed out. Called once an operation's readers have ended, so that
    // the new ones load their libraries while the user looks at the result, not beside a read.
    void refill();
    // Those waiting stay and serve the next requests, but none handed out is replaced.
    void stop_refilling();
    std::vector<pid_t> pids();

private:
    void fill();

    std::mutex lock_;
    int wanted_ = 0;
    int count_ = 0;
    SpawnedReader readers_[MOST_READY];
};

// The viewer's while the open dialog is up; once a file is loaded, those its first
// selection's read takes (level_read_readers of core/dataset.h).
inline constexpr int VIEWER_READERS_AT_START = 1;
