/*
 * Supplies the default wait: one shared, stateless object that blocks in poll until a descriptor
 * is ready or the deadline passes.
 */
#include "client/reader_wait.h"

#include <poll.h>

#include <cerrno>

namespace {

class PollWait : public ReaderWait {
public:
    WaitOutcome wait_readable(const int* fds, int count, int64_t, int64_t deadline_ms) override {
        pollfd set[8];
        if (count > 8) count = 8;
        for (int i = 0; i < count; ++i) set[i] = {fds[i], POLLIN, 0};
        for (;;) {
            // Worked out afresh each round, so a signal that interrupts poll does not push the
            // deadline back.
            const int64_t left = deadline_ms - monotonic_ms();
            if (left <= 0) return WaitOutcome::TimedOut;
            const int ready = ::poll(set, static_cast<nfds_t>(count), static_cast<int>(left));
            if (ready > 0) return WaitOutcome::Ready;
            if (ready < 0 && errno != EINTR) return WaitOutcome::TimedOut;
        }
    }
};

}  // namespace

ReaderWait& blocking_wait() {
    static PollWait wait;
    return wait;
}

