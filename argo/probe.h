#pragma once
// The loading passes that ask the library about the file: does it open, how many
// profiles, and the sizes of its arrays. 0 on success, 1 on failure; `failure`, when
// given, gets the reason. Both the viewer and its reader process run them.

#include <cstdint>
#include <string>

#include "argo/read_failure.h"

int probe_file(const std::string& path, ReadFailure* failure = nullptr);
// The length of N_PROF.
int read_profile_count(const std::string& path, uint32_t& n_prof, ReadFailure* failure = nullptr);
// With `chunk_profiles`, also level_chunk_profiles (argo/level_reader.h) of the file.
int read_dimensions(const std::string& path, uint32_t& n_prof, uint32_t& n_levels,
                    ReadFailure* failure = nullptr, uint32_t* chunk_profiles = nullptr);

// The same on one open file, for a read that opens it once.
// Opens the file read-only once a classic file has passed its check.
int open_checked(const char* path, int& ncid, ReadFailure* failure = nullptr);
// nc_open alone, for a file whose check was just made.
int open_unchecked(const char* path, int& ncid, ReadFailure* failure = nullptr);
// The lengths of N_PROF and then N_LEVELS.
int read_sizes(int ncid, uint32_t& n_prof, uint32_t& n_levels, ReadFailure* failure = nullptr);
// nc_close, its failure noted.
int close_file(int ncid, ReadFailure* failure = nullptr);
