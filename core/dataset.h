#pragma once
// Loading the one file: probing, describing and reading its sizes and header table.

#include <cstdint>
#include <string>

#include "argo/read_failure.h"
#include "base/limits.h"
#include "base/profile_data.h"

enum class LoadResult { Loaded, OpenFailed, Unreadable, TooManyProfiles, TooManyLevels };

// netCDF readers: 0 on success, 1 on failure; `failure`, when given, gets the reason.
int probe_file(const std::string& path, ReadFailure* failure = nullptr);
int describe_file(const std::string& path, std::string& summary, ReadFailure* failure = nullptr);
int read_dimensions(const std::string& path, uint32_t& n_prof, uint32_t& n_levels,
                    ReadFailure* failure = nullptr);

// Fills `dataset` (path, sizes, table, axes; level arrays taken but unread) and the
// CP932 summary text of the confirmation box.
LoadResult load_dataset(ProfileDataset& dataset, const std::string& path, std::string& summary,
                        ReadFailure* failure = nullptr);
void release_dataset(ProfileDataset& dataset);
