/*
 * Opens and closes netCDF files for the readers and answers how large their arrays are.
 * open_checked runs the classic-file check and then open_unchecked, so a caller that has already
 * checked the file can go straight to the second. An open that succeeds must be paired with a
 * close: probe_file uses close_file, while the size passes hold an OpenFile that also closes on
 * their early returns.
 */
#include "argo/probe.h"

#include "argo/level_reader.h"

#include <netcdf.h>

#include <limits>

#include "argo/classic_file.h"
#include "argo/nc_file.h"

namespace {

// A length beyond 32 bits stays above every limit instead of wrapping below it.
uint32_t saturated(size_t length) {
    // Without the clamp, a length of 4294967301 would be cut to 5; here it becomes 4294967295.
    return length > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                         : static_cast<uint32_t>(length);
}

}  // namespace

int open_unchecked(const char* path, int& ncid, ReadFailure* failure) {
    if (int status = nc_open(path, NC_NOWRITE, &ncid); status != NC_NOERR) {
        note_open_failure(failure, path, status);
        return 1;
    }
    return 0;
}

int open_checked(const char* path, int& ncid, ReadFailure* failure) {
    // A cut or damaged classic file is refused before the library reads zeros for its
    // missing data or sizes buffers from its damaged counts.
    if (!classic_file_is_whole(path, failure)) return 1;
    return open_unchecked(path, ncid, failure);
}

int close_file(int ncid, ReadFailure* failure) {
    if (int status = nc_close(ncid); status != NC_NOERR) {
        note_failure(failure, FailureCause::LibraryError, nullptr, 0, 0, status);
        return 1;
    }
    return 0;
}

int read_sizes(int ncid, uint32_t& n_prof, uint32_t& n_levels, ReadFailure* failure) {
    size_t profiles = 0, levels = 0;
    // n_prof is already set when N_LEVELS turns out to be missing, so the sizes count only when
    // the result is 0.
    if (dimension_length(ncid, "N_PROF", profiles, failure) != 0) return 1;
    n_prof = saturated(profiles);
    if (dimension_length(ncid, "N_LEVELS", levels, failure) != 0) return 1;
    n_levels = saturated(levels);
    return 0;
}

int probe_file(const std::string& path, ReadFailure* failure) {
    int ncid = -1;
    if (open_checked(path.c_str(), ncid, failure) != 0) return 1;
    return close_file(ncid, failure);
}

int read_profile_count(const std::string& path, uint32_t& n_prof, ReadFailure* failure) {
    int ncid = -1;
    if (open_unchecked(path.c_str(), ncid, failure) != 0) return 1;
    OpenFile file(ncid);
    size_t length = 0;
    if (dimension_length(ncid, "N_PROF", length, failure) != 0) return 1;
    if (file.close_noting(failure) != 0) return 1;
    // Set last, so a failed read or close leaves the caller's n_prof as it was.
    n_prof = saturated(length);
    return 0;
}

int read_dimensions(const std::string& path, uint32_t& n_prof, uint32_t& n_levels,
                    ReadFailure* failure, uint32_t* chunk_profiles) {
    int ncid = -1;
    if (open_unchecked(path.c_str(), ncid, failure) != 0) return 1;
    OpenFile file(ncid);
    if (read_sizes(ncid, n_prof, n_levels, failure) != 0) return 1;
    // Needs the file still open and n_prof already read, hence its place between the sizes and the
    // close.
    if (chunk_profiles != nullptr) *chunk_profiles = level_chunk_profiles(ncid, n_prof);
    return file.close_noting(failure);
}
