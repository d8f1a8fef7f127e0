#include "core/dataset.h"

#include <netcdf.h>

#include <limits>
#include <new>

#include "argo/classic_file.h"
#include "argo/header_reader.h"
#include "argo/nc_file.h"
#include "core/crash_guard.h"
#include "text/encoding.h"

namespace {

// A length beyond 32 bits stays above every limit instead of wrapping below it.
uint32_t saturated(size_t length) {
    return length > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                         : static_cast<uint32_t>(length);
}

bool take_arrays(ProfileDataset& d) {
    const size_t n_prof = d.n_prof;
    const size_t n_values = n_prof * d.n_levels;
    try {
        d.profiles.year = std::make_unique_for_overwrite<int32_t[]>(n_prof);
        d.profiles.month = std::make_unique_for_overwrite<int32_t[]>(n_prof);
        d.profiles.day = std::make_unique_for_overwrite<int32_t[]>(n_prof);
        d.profiles.platform = std::make_unique_for_overwrite<int32_t[]>(n_prof);
        d.profiles.latitude = std::make_unique_for_overwrite<float[]>(n_prof);
        d.profiles.longitude = std::make_unique_for_overwrite<float[]>(n_prof);
        d.levels.pres = std::make_unique_for_overwrite<float[]>(n_values);
        d.levels.temp = std::make_unique_for_overwrite<float[]>(n_values);
        d.levels.psal = std::make_unique_for_overwrite<float[]>(n_values);
    } catch (const std::bad_alloc&) {
        release_dataset(d);
        return false;
    }
    return true;
}

}  // namespace

int probe_file(const std::string& path, ReadFailure* failure) {
    // A cut or damaged classic file is refused before the library reads zeros for its
    // missing data or sizes buffers from its damaged counts.
    if (!classic_file_is_whole(path.c_str(), failure)) return 1;
    if (!library_survives_file(path.c_str())) {
        note_failure(failure, FailureCause::ReaderDied);
        return 1;
    }
    int ncid = -1;
    if (int status = nc_open(path.c_str(), NC_NOWRITE, &ncid); status != NC_NOERR) {
        note_open_failure(failure, path.c_str(), status);
        return 1;
    }
    if (int status = nc_close(ncid); status != NC_NOERR) {
        note_failure(failure, FailureCause::LibraryError, nullptr, 0, 0, status);
        return 1;
    }
    return 0;
}

int describe_file(const std::string& path, std::string& summary, ReadFailure* failure) {
    int ncid = -1;
    if (int status = nc_open(path.c_str(), NC_NOWRITE, &ncid); status != NC_NOERR) {
        note_open_failure(failure, path.c_str(), status);
        return 1;
    }
    OpenFile file(ncid);
    size_t n_prof = 0;
    if (dimension_length(ncid, "N_PROF", n_prof, failure) != 0) return 1;
    if (int status = file.close(); status != NC_NOERR) {
        note_failure(failure, FailureCause::LibraryError, nullptr, 0, 0, status);
        return 1;
    }
    // The path is shown whole, however long: nothing is cut to a fixed buffer.
    summary = std::string("ファイル名:") + " " + utf8_to_cp932(path) + "\n" + "プロファイル数は" + " " +
              std::to_string(n_prof) + " " + "です" + "\n";
    return 0;
}

int read_dimensions(const std::string& path, uint32_t& n_prof, uint32_t& n_levels,
                    ReadFailure* failure) {
    int ncid = -1;
    if (int status = nc_open(path.c_str(), NC_NOWRITE, &ncid); status != NC_NOERR) {
        note_open_failure(failure, path.c_str(), status);
        return 1;
    }
    OpenFile file(ncid);
    size_t profiles = 0, levels = 0;
    if (dimension_length(ncid, "N_PROF", profiles, failure) != 0) return 1;
    n_prof = saturated(profiles);
    if (dimension_length(ncid, "N_LEVELS", levels, failure) != 0) return 1;
    n_levels = saturated(levels);
    if (int status = file.close(); status != NC_NOERR) {
        note_failure(failure, FailureCause::LibraryError, nullptr, 0, 0, status);
        return 1;
    }
    return 0;
}

LoadResult load_dataset(ProfileDataset& dataset, const std::string& path, std::string& summary,
                        ReadFailure* failure) {
    if (probe_file(path, failure) != 0) return LoadResult::OpenFailed;
    if (describe_file(path, summary, failure) != 0) return LoadResult::Unreadable;
    uint32_t n_prof = 0, n_levels = 0;
    if (read_dimensions(path, n_prof, n_levels, failure) != 0) return LoadResult::Unreadable;
    if (n_prof > MAX_PROFILES) {
        note_failure(failure, FailureCause::TooLarge, "N_PROF", n_prof, MAX_PROFILES);
        return LoadResult::TooManyProfiles;
    }
    if (n_levels > MAX_LEVELS) {
        note_failure(failure, FailureCause::TooLarge, "N_LEVELS", n_levels, MAX_LEVELS);
        return LoadResult::TooManyLevels;
    }

    dataset.path = path;
    dataset.n_prof = n_prof;
    dataset.n_levels = n_levels;
    if (!take_arrays(dataset)) {
        note_failure(failure, FailureCause::OutOfMemory);
        return LoadResult::Unreadable;
    }
    dataset.axes = AxisRanges{};

    ProfileTable& t = dataset.profiles;
    if (read_profile_headers(path.c_str(), n_prof, t.year.get(), t.month.get(), t.day.get(), t.platform.get(),
                             t.latitude.get(), t.longitude.get(), failure) != 0) {
        release_dataset(dataset);
        return LoadResult::Unreadable;
    }
    return LoadResult::Loaded;
}

void release_dataset(ProfileDataset& dataset) {
    dataset.profiles.year.reset();
    dataset.profiles.month.reset();
    dataset.profiles.day.reset();
    dataset.profiles.platform.reset();
    dataset.profiles.latitude.reset();
    dataset.profiles.longitude.reset();
    dataset.levels.pres.reset();
    dataset.levels.temp.reset();
    dataset.levels.psal.reset();
}
