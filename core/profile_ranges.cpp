/*
 * Cuts a level read into shares for readers side by side, with every cut on a chunk boundary.
 * profile_ranges does the cutting. level_shares uses it for ranges of all the variables together
 * and, when those are fewer than the readers, tries ranges of one variable each. readers_for_size
 * turns a byte count and a core count into a number of readers; it shares no state with the
 * others.
 */
#include "core/profile_ranges.h"

#include <sched.h>

#include <algorithm>
#include <bit>

#include "client/reader_client.h"

std::vector<ProfileRange> profile_ranges(uint32_t n_prof, uint32_t chunk_profiles, int parts) {
    if (n_prof == 0) return {ProfileRange{0, 0}};
    const uint64_t chunk = chunk_profiles == 0 || chunk_profiles > n_prof ? n_prof : chunk_profiles;
    const uint64_t chunks = (n_prof + chunk - 1) / chunk;
    const uint64_t count = std::clamp<uint64_t>(parts < 1 ? 1 : static_cast<uint64_t>(parts), 1, chunks);
    std::vector<ProfileRange> ranges;
    ranges.reserve(count);
    for (uint64_t k = 0; k < count; ++k) {
        // Multiplying before dividing spreads uneven chunks over the ranges: 10 profiles in chunks
        // of 3 are 4 chunks, and 3 parts start at chunks 0, 1 and 2, giving {0, 3}, {3, 6} and {6,
        // 10}.
        const uint64_t first = chunks * k / count * chunk;
        const uint64_t last = std::min<uint64_t>(chunks * (k + 1) / count * chunk, n_prof);
        ranges.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(last)});
    }
    return ranges;
}

std::vector<LevelShare> level_shares(uint32_t n_prof, uint32_t chunk_profiles, VariableSet variables, int readers) {
    const std::vector<ProfileRange> ranges = profile_ranges(n_prof, chunk_profiles, readers);
    const int count = std::popcount(variables);
    std::vector<LevelShare> shares;
    if (count > 1 && static_cast<int>(ranges.size()) < readers) {
        // As many ranges of each as make every reader's share its own, never more than
        // the most readers side by side in all.
        const int per = std::min((readers + count - 1) / count, MOST_READERS_SIDE_BY_SIDE / count);
        const std::vector<ProfileRange> each = profile_ranges(n_prof, chunk_profiles, std::max(1, per));
        // With 2 chunks, 3 variables and 4 readers, per is 2 if the cap allows it, and 6 shares
        // replace 2.
        if (each.size() * static_cast<size_t>(count) > ranges.size()) {
            // Variable by variable, as a serial read goes, so that the first share to fail
            // is where the serial read fails.
            for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row)
                if (variables & variable_bit(row))
                    for (const ProfileRange& range : each) shares.push_back({range, variable_bit(row)});
            return shares;
        }
    }
    for (const ProfileRange& range : ranges) shares.push_back({range, variables});
    return shares;
}

int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // An unknown core count falls back to 1, for which readers_for_size picks a single reader.
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

int readers_for_size(uint64_t level_bytes, uint64_t threshold, uint64_t bytes_per_reader, int cores) {
    if (level_bytes < threshold || cores < 2) return 1;
    const uint64_t per = std::max<uint64_t>(bytes_per_reader, 1);
    const uint64_t wanted = std::max<uint64_t>((level_bytes + per - 1) / per, 2);
    const uint64_t most = static_cast<uint64_t>(std::min(cores, MOST_READERS_SIDE_BY_SIDE));
    return static_cast<int>(std::min(wanted, most));
}
