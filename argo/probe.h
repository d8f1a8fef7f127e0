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
int read_dimensions(const std::string& path, uint32_t& n_prof, uint32_t& n_levels,
                    ReadFailure* failure = nullptr);
