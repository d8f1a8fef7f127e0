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

// The cores this process may run on.
int usable_cores();

// Readers for a level read of `level_bytes` (the arrays together) split by ranges: one
// for every `bytes_per_reader` begun, at least 2, at most `cores` (and the most side by
// side); 1 below `threshold`, where the readers' starts cost more than they save.
int readers_for_size(uint64_t level_bytes, uint64_t threshold, uint64_t bytes_per_reader, int cores);
