/*
 * Keeps spawned readers in an array, oldest first, with every access under one mutex. Handing one
 * out lowers the count but not the wanted number, so the next refill starts its replacement.
 */
#include "client/reader_pool.h"

#include <poll.h>

namespace {

// Still waiting for its request: not ended, and nothing (not even an end) on its socket.
bool is_waiting(const SpawnedReader& reader) {
    pollfd checks[2] = {{reader.channel, POLLIN, 0}, {reader.pidfd, POLLIN, 0}};
    const int count = reader.pidfd >= 0 ? 2 : 1;
    // The zero timeout samples the state without blocking. A hang-up on the channel counts as
    // well, since poll reports it unasked.
    return ::poll(checks, static_cast<nfds_t>(count), 0) == 0;
}

}  // namespace

// Runs with lock_ already held by its caller. The first failed start ends the loop, so a program
// that cannot run is not tried endlessly.
void ReaderPool::fill() {
    while (count_ < wanted_ && spawn_reader(readers_[count_])) ++count_;
}

void ReaderPool::keep_ready(int count) {
    std::lock_guard<std::mutex> hold(lock_);
    wanted_ = count < 0 ? 0 : count > MOST_READY ? MOST_READY : count;
    while (count_ > wanted_) end_reader(readers_[--count_]);
    fill();
}

bool ReaderPool::hand_out(SpawnedReader& reader) {
    std::lock_guard<std::mutex> hold(lock_);
    while (count_ > 0) {
        SpawnedReader candidate = readers_[0];
        for (int i = 1; i < count_; ++i) readers_[i - 1] = readers_[i];
        --count_;
        if (is_waiting(candidate)) {
            reader = candidate;
            return true;
        }
        end_reader(candidate);
    }
    return false;
}

void ReaderPool::refill() {
    std::lock_guard<std::mutex> hold(lock_);
    fill();
}

void ReaderPool::stop_refilling() {
    std::lock_guard<std::mutex> hold(lock_);
    wanted_ = 0;
}

std::vector<pid_t> ReaderPool::pids() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<pid_t> pids;
    for (int i = 0; i < count_; ++i) pids.push_back(readers_[i].pid);
    return pids;
}
