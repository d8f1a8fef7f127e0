#pragma once
// How a level read is cut for readers side by side: ranges of profiles along the chunks
// of the file's level variables, so that no chunk is inflated by two readers, and how
// many readers a read of that size is worth.

#include <cstdint>
#include <vector>

#include "argo/level_reader.h"

// n_prof profiles cut into at most `parts` ranges of whole chunks of `chunk_profiles`
// (the last chunk may be short), as even as whole chunks allow, in order, none empty,
// together every profile once. Fewer ranges where there are fewer chunks; one range
// {0, 0} (every profile) for no profiles. A chunk of 0, or beyond n_prof, counts as one
// chunk of all of them.
std::vector<ProfileRange> profile_ranges(uint32_t n_prof, uint32_t chunk_profiles, int parts);

// What one reader of a split level read takes: a range of profiles of some variables.
struct LevelShare {
    ProfileRange range;
    VariableSet variables = 0;
};
// A read of `variables` cut for about `readers`: ranges of profiles of all of them
// (profile_ranges), or where the file has fewer chunks along N_PROF than readers, each
// variable's ranges apart when that makes more shares (up to `readers` rounded up to a
// multiple of the variables, and MOST_READERS_SIDE_BY_SIDE), so that every reader still
// has chunks of its own. Share 0 holds profile 0. Together they hold every profile of
// every variable once.
std::vector<LevelShare> level_shares(uint32_t n_prof, uint32_t chunk_profiles, VariableSet variables, int readers);

// The cores this process may run on.
int usable_cores();

// Readers for a level read of `level_bytes` (the arrays together) split by ranges: one
// for every `bytes_per_reader` begun, at least 2, at most `cores` (and the most side by
// side); 1 below `threshold`, where the readers' starts cost more than they save.
int readers_for_size(uint64_t level_bytes, uint64_t threshold, uint64_t bytes_per_reader, int cores);
