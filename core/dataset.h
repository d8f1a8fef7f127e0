#pragma once
// Loading the one file: probing, describing and reading its sizes and header table.

#include <cstdint>
#include <string>

#include "base/limits.h"
#include "base/profile_data.h"

enum class LoadResult { Loaded, OpenFailed, Unreadable, TooManyProfiles, TooManyLevels };

// netCDF readers: 0 on success, 1 on failure.
int probe_file(const std::string& path);
int describe_file(const std::string& path, std::string& summary);
int read_dimensions(const std::string& path, uint32_t& n_prof, uint32_t& n_levels);

// Fills `dataset` (path, sizes, table, axes; level arrays taken but unread) and the
// CP932 summary text of the confirmation box.
LoadResult load_dataset(ProfileDataset& dataset, const std::string& path, std::string& summary);
void release_dataset(ProfileDataset& dataset);
