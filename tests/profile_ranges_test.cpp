// How a level read is cut for readers side by side: every profile of every variable
// once, along the chunks, as many readers as the size is worth.
#include "core/profile_ranges.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "client/reader_settings.h"

namespace {

// Each profile exactly once, in order, no range empty, cut only at multiples of the chunk.
void expect_partition(const std::vector<ProfileRange>& ranges, uint32_t n_prof, uint32_t chunk,
                      const std::string& what) {
    ASSERT_FALSE(ranges.empty()) << what;
    if (n_prof == 0) {
        ASSERT_EQ(ranges.size(), 1u) << what;
        const ProfileRange all = resolved_range(ranges[0], 0);
        EXPECT_EQ(all.first, 0u) << what;
        EXPECT_EQ(all.last, 0u) << what;
        return;
    }
    const uint32_t step = chunk == 0 || chunk > n_prof ? n_prof : chunk;
    uint32_t next = 0;
    for (const ProfileRange& r : ranges) {
        EXPECT_EQ(r.first, next) << what;
        EXPECT_LT(r.first, r.last) << what;
        EXPECT_EQ(r.first % step, 0u) << what << ": a range starts inside a chunk";
        next = r.last;
    }
    EXPECT_EQ(next, n_prof) << what;
}

TEST(ProfileRanges, CutEveryProfileOnceAlongTheChunks) {
    struct Row {
        uint32_t n_prof, chunk;
        int parts;
        size_t count;  // ranges expected
    };
    const Row rows[] = {
        {9999, 1, 15, 15},      // classic or contiguous: any profile is a boundary
        {9999, 3333, 15, 3},    // nccopy -d1's default chunks: three along N_PROF
        {9999, 3333, 2, 2},     // three chunks for two readers: one gets two
        {9999, 1000, 15, 10},   // a short last chunk
        {9999, 1024, 4, 4},
        {10, 1, 15, 10},        // fewer profiles than readers: one each
        {1, 1, 15, 1},          // smaller than one range
        {5, 8, 3, 1},           // one chunk larger than the file
        {7, 0, 3, 1},           // no chunk given: one range
        {0, 1, 15, 1},          // no profiles: the whole (empty) read
        {9999, 1, 1, 1},
        {9999, 1, 0, 1},        // no readers asked: one range all the same
        {4294967295u, 1, 32, 32},  // the limits of the sizes do not wrap
    };
    for (const Row& row : rows) {
        const std::string what = std::to_string(row.n_prof) + " profiles, chunk " + std::to_string(row.chunk) +
                                 ", " + std::to_string(row.parts) + " parts";
        const std::vector<ProfileRange> ranges = profile_ranges(row.n_prof, row.chunk, row.parts);
        EXPECT_EQ(ranges.size(), row.count) << what;
        expect_partition(ranges, row.n_prof, row.chunk, what);
        // As even as whole chunks allow: no range more than one chunk longer than another.
        if (row.n_prof > 0 && row.chunk > 0 && row.chunk <= row.n_prof) {
            uint32_t shortest = UINT32_MAX, longest = 0;
            for (size_t k = 0; k + 1 < ranges.size(); ++k) {  // the last may hold the short chunk
                shortest = std::min(shortest, ranges[k].last - ranges[k].first);
                longest = std::max(longest, ranges[k].last - ranges[k].first);
            }
            if (ranges.size() > 2) {
                EXPECT_LE(longest - shortest, row.chunk) << what;
            }
        }
    }
}

TEST(ProfileRanges, SharesHoldEveryProfileOfEveryVariableOnce) {
    struct Row {
        uint32_t n_prof, chunk;
        VariableSet variables;
        int readers;
        size_t count;
        bool apart;  // each share one variable
    };
    const VariableSet all = ALL_LEVEL_VARIABLES;
    const Row rows[] = {
        {9999, 1, all, 15, 15, false},       // enough chunks: ranges of every variable
        {9999, 3333, all, 15, 9, true},      // three chunks: each variable's apart
        {9999, 3333, all, 3, 3, false},      // as many chunks as readers
        {9999, 3333, all, 4, 6, true},       // two ranges of each
        {9999, 3333, all, 8, 9, true},       // three of each: one more than asked, every share one chunk
        {9999, 3333, all, 2, 2, false},      // two readers: ranges of all three
        {9999, 909, all, 32, 30, true},      // eleven chunks: ten of each, within the most side by side
        {9999, 3333, variable_bit(TEMP), 15, 3, true},  // one variable asked for
        {9999, 3333, variable_bit(TEMP) | variable_bit(PSAL), 15, 6, true},
        {1, 1, all, 15, 3, true},            // one profile: a reader per variable
        {0, 1, all, 15, 3, true},
    };
    for (const Row& row : rows) {
        const std::string what = std::to_string(row.n_prof) + " profiles, chunk " + std::to_string(row.chunk) +
                                 ", variables " + std::to_string(row.variables) + ", " + std::to_string(row.readers) +
                                 " readers";
        const std::vector<LevelShare> shares = level_shares(row.n_prof, row.chunk, row.variables, row.readers);
        EXPECT_EQ(shares.size(), row.count) << what;
        ASSERT_FALSE(shares.empty()) << what;
        EXPECT_EQ(resolved_range(shares[0].range, row.n_prof).first, 0u) << what << ": share 0 checks the headers";
        for (size_t variable = 0; variable < LEVEL_VARIABLE_COUNT; ++variable) {
            std::vector<ProfileRange> of_variable;
            for (const LevelShare& share : shares) {
                EXPECT_EQ(share.variables & ~row.variables, 0u) << what;
                EXPECT_EQ(std::popcount(share.variables) == 1, row.apart) << what;
                if (share.variables & variable_bit(variable)) of_variable.push_back(share.range);
            }
            if (row.variables & variable_bit(variable))
                expect_partition(of_variable, row.n_prof, row.chunk, what + ", variable " + std::to_string(variable));
            else
                EXPECT_TRUE(of_variable.empty()) << what;
        }
    }
}

TEST(ProfileRanges, ReadersFollowTheSizeAndTheCores) {
    constexpr uint64_t MiB = 1ull << 20;
    struct Row {
        uint64_t bytes;
        int cores, readers;
    };
    const Row rows[] = {
        {5 * MiB, 15, 1},    // below the threshold: serial
        {6 * MiB, 15, 2},    // at it: at least two
        {17 * MiB, 15, 3},   // one per 8 MiB begun
        {229 * MiB, 15, 15}, // the max file: every core
        {229 * MiB, 4, 4},
        {229 * MiB, 1, 1},   // one core: nothing to split over
        {300 * MiB, 64, MOST_READERS_SIDE_BY_SIDE},
    };
    for (const Row& row : rows)
        EXPECT_EQ(readers_for_size(row.bytes, 6 * MiB, 8 * MiB, row.cores), row.readers)
            << row.bytes << " bytes, " << row.cores << " cores";
    EXPECT_GE(usable_cores(), 1);
}

}  // namespace
