// The range runner: every item runs once whatever the worker and range counts, the
// outcome of failures is the serial one (the lowest failing item, all below it run), a
// worker that dies fails its range and the others go on, and progress reaches the count.
#include "base/range_workers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// A file that every worker appends the items it ran to, one number a line.
class RunLog {
public:
    RunLog() {
        char name[] = "/tmp/range_workers_XXXXXX";
        fd_ = ::mkstemp(name);
        ::unlink(name);
    }
    ~RunLog() { ::close(fd_); }
    void ran(uint32_t item) const {
        const std::string line = std::to_string(item) + "\n";
        // O_APPEND-like: one write of one line at the end, whoever writes.
        ::flock(fd_, LOCK_EX);
        ::lseek(fd_, 0, SEEK_END);
        EXPECT_EQ(::write(fd_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::flock(fd_, LOCK_UN);
    }
    std::map<uint32_t, int> counts() const {
        std::string text(static_cast<size_t>(::lseek(fd_, 0, SEEK_END)), '\0');
        EXPECT_EQ(::pread(fd_, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        std::map<uint32_t, int> counts;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            ++counts[static_cast<uint32_t>(std::stoul(text.substr(start, end - start)))];
        return counts;
    }

private:
    int fd_ = -1;
};

}  // namespace

TEST(RangeWorkers, EveryItemRunsOnceAndProgressReachesTheCount) {
    struct Case {
        uint32_t count;
        int workers;
        uint32_t range;
    };
    const std::vector<Case> cases = {
        {1, 1, 0}, {50, 1, 0}, {50, 4, 0}, {50, 4, 1}, {50, 3, 7}, {5, 16, 0}, {1000, 15, 0}, {50, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " items, " + std::to_string(c.workers) + " workers, range " +
                     std::to_string(c.range));
        RunLog log;
        std::vector<uint32_t> progress;
        RangeJob job;
        job.count = c.count;
        job.workers = c.workers;
        job.range = c.range;
        job.work = [&](uint32_t first, uint32_t last) {
            for (uint32_t i = first; i < last; ++i) log.ran(i);
            return RangeStop{};
        };
        job.progress = [&](uint32_t done) { progress.push_back(done); };
        const RangeStop stop = run_ranges(job);
        EXPECT_EQ(stop.code, 0) << stop.message;
        const std::map<uint32_t, int> counts = log.counts();
        ASSERT_EQ(counts.size(), c.count);
        for (const auto& [item, runs] : counts) {
            EXPECT_LT(item, c.count);
            EXPECT_EQ(runs, 1) << "item " << item;
        }
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), c.count);
        for (size_t i = 1; i < progress.size(); ++i) EXPECT_LT(progress[i - 1], progress[i]);
    }
}

// Items 13 and 29 fail; whatever the split, 13's failure is the outcome and every item
// below it has run, as in a serial run.
TEST(RangeWorkers, TheLowestFailureIsTheOutcomeWithEveryItemBelowItRun) {
    for (const int workers : {1, 2, 6}) {
        for (const uint32_t range : {1u, 4u, 0u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, range " + std::to_string(range));
            RunLog log;
            RangeJob job;
            job.count = 60;
            job.workers = workers;
            job.range = range;
            job.work = [&](uint32_t first, uint32_t last) {
                for (uint32_t i = first; i < last; ++i) {
                    if (i == 13 || i == 29) return RangeStop{i, 40 + static_cast<int>(i), "item " + std::to_string(i)};
                    log.ran(i);
                }
                return RangeStop{};
            };
            const RangeStop stop = run_ranges(job);
            EXPECT_EQ(stop.index, 13u);
            EXPECT_EQ(stop.code, 53);
            EXPECT_EQ(stop.message, "item 13");
            const std::map<uint32_t, int> counts = log.counts();
            for (uint32_t i = 0; i < 13; ++i) EXPECT_EQ(counts.count(i), 1u) << "item " << i;
        }
    }
}

// A worker killed in item 20 fails its range at its first item; new workers run the rest
// below it, and the cause names the signal.
TEST(RangeWorkers, AWorkerThatDiesFailsItsRangeAndTheOthersGoOn) {
    RunLog log;
    RangeJob job;
    job.count = 40;
    job.workers = 3;
    job.range = 5;
    job.work = [&](uint32_t first, uint32_t last) {
        for (uint32_t i = first; i < last; ++i) {
            if (i == 20) ::raise(SIGKILL);
            log.ran(i);
        }
        return RangeStop{};
    };
    const RangeStop stop = run_ranges(job);
    EXPECT_EQ(stop.code, RANGE_WORKER_DIED);
    EXPECT_EQ(stop.index, 20u);  // the range 20..24
    EXPECT_EQ(stop.message, "the worker process died of signal 9");
    const std::map<uint32_t, int> counts = log.counts();
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(counts.count(i), 1u) << "item " << i;
    EXPECT_GE(available_cores(), 1);
}
