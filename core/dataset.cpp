#include "core/dataset.h"

#include <fcntl.h>
#include <netcdf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <new>

#include "argo/classic_file.h"
#include "argo/header_reader.h"
#include "argo/level_reader.h"
#include "argo/probe.h"
#include "reader/protocol.h"
#include "core/juld_conversion.h"
#include "client/reader_client.h"
#include "client/shared_memory.h"
#include "text/encoding.h"
#include "text/texts.h"

// The nine arrays, taken and not touched: blocks of one shared mapping, or without one
// each a block of private memory, as a whole classic file read in this process has them.
bool take_arrays(ProfileDataset& d, const std::shared_ptr<SharedMemory>& shared) {
    d.shared = shared;
    if (!shared) {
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
            return false;
        }
        return true;
    }
    const ArrayLayout layout = array_layout(d.n_prof, d.n_levels);
    if (shared->base() == nullptr && !shared->map(layout.size)) return false;
    auto slot = [&](int s) { return shared->base() + layout.offset[s]; };
    auto ints = [&](int s) { return DataArray<int32_t>(shared, reinterpret_cast<int32_t*>(slot(s))); };
    auto floats = [&](int s) { return DataArray<float>(shared, reinterpret_cast<float*>(slot(s))); };
    d.profiles.year = ints(SLOT_YEAR);
    d.profiles.month = ints(SLOT_MONTH);
    d.profiles.day = ints(SLOT_DAY);
    d.profiles.platform = ints(SLOT_PLATFORM);
    d.profiles.latitude = floats(SLOT_LATITUDE);
    d.profiles.longitude = floats(SLOT_LONGITUDE);
    d.levels.pres = floats(SLOT_PRES);
    d.levels.temp = floats(SLOT_TEMP);
    d.levels.psal = floats(SLOT_PSAL);
    return true;
}

namespace {

// Level arrays that a reader process can write: those of the shared mapping, or, for a
// file loaded in this process and since replaced by one that is not a whole classic
// file (or arrays in a mapping laid out otherwise), new ones in a mapping of their own. Their content is undefined until a read
// succeeds, so nothing is copied.
std::shared_ptr<SharedMemory> shared_level_arrays(ProfileDataset& d) {
    LevelArrays& l = d.levels;
    const ArrayLayout layout = array_layout(d.n_prof, d.n_levels);
    const void* held = d.shared.get();
    if (held && l.pres.holder() == held && l.temp.holder() == held && l.psal.holder() == held &&
        d.shared->size() == layout.size)
        return d.shared;
    std::shared_ptr<SharedMemory> shared = SharedMemory::create("velmo-arrays");
    if (!shared || !shared->map(layout.size)) return nullptr;
    d.shared = shared;
    auto floats = [&](int s) { return DataArray<float>(shared, reinterpret_cast<float*>(shared->base() + layout.offset[s])); };
    l.pres = floats(SLOT_PRES);
    l.temp = floats(SLOT_TEMP);
    l.psal = floats(SLOT_PSAL);
    return shared;
}

LoadResult load_in_process(ProfileDataset& dataset, const std::string& path, std::string& summary,
                           ReadFailure* failure) {
    if (probe_file(path, failure) != 0) return LoadResult::OpenFailed;
    if (describe_file(path, summary, failure) != 0) return LoadResult::Unreadable;
    uint32_t n_prof = 0, n_levels = 0;
    if (read_dimensions(path, n_prof, n_levels, failure) != 0) return LoadResult::Unreadable;
    if (LoadResult limits = check_limits(n_prof, n_levels, failure); limits != LoadResult::Loaded)
        return limits;

    set_sizes(dataset, path, n_prof, n_levels);
    if (!take_arrays(dataset, nullptr)) {
        release_dataset(dataset);
        note_failure(failure, FailureCause::OutOfMemory);
        return LoadResult::Unreadable;
    }
    if (read_table_here(dataset, -1, failure) != 0) {
        release_dataset(dataset);
        return LoadResult::Unreadable;
    }
    return LoadResult::Loaded;
}

// The same passes in the reader process. The reader's own failures (death, time-out,
// cancel, broken protocol) give OpenFailed; a pass that reports 1 gives its usual result,
// and the cause the reader found.
LoadResult load_in_reader(ProfileDataset& dataset, const std::string& path, std::string& summary,
                          ReadFailure* failure_out) {
    ReadFailure unused;
    ReadFailure& failure = failure_out != nullptr ? *failure_out : unused;
    std::shared_ptr<SharedMemory> shared = SharedMemory::create("velmo-arrays");
    if (!shared) return note_failure(&failure, FailureCause::OutOfMemory), LoadResult::OpenFailed;
    ReaderRequest request;
    request.operation = ReaderOperation::Load;
    if (path.size() >= READER_PATH_SIZE) {
        note_open_failure(&failure, path.c_str(), ENAMETOOLONG);  // as the open would fail
        return LoadResult::OpenFailed;
    }
    path.copy(request.path, path.size());

    ReaderProcess reader;
    ReaderReport report;
    // A pass that failed: its cause as the reader found it.
    auto failed = [&](LoadResult result) {
        failure = report.failure;
        return result;
    };
    // The arrays go with the go-on, once they are sized and sealed.
    if (!reader.start(dataset.reader, -1, request, failure)) return LoadResult::OpenFailed;
    if (!reader.next_report(report, failure)) return LoadResult::OpenFailed;
    if (report.result != 0) return failed(LoadResult::OpenFailed);
    if (!reader.next_report(report, failure)) return LoadResult::OpenFailed;
    if (report.result != 0) return failed(LoadResult::Unreadable);
    summary = file_summary(path, report.n_prof);
    const uint32_t described = report.n_prof;
    if (!reader.next_report(report, failure)) return LoadResult::OpenFailed;
    if (report.result != 0) return failed(LoadResult::Unreadable);
    const uint32_t n_prof = report.n_prof, n_levels = report.n_levels;
    // Replaced between the passes, or a lying reader: the summary shown would be wrong.
    if (n_prof != described)
        return note_failure(&failure, FailureCause::DimensionChanged, "N_PROF", n_prof, described), LoadResult::Unreadable;
    if (LoadResult limits = check_limits(n_prof, n_levels, &failure); limits != LoadResult::Loaded)
        return limits;

    set_sizes(dataset, path, n_prof, n_levels);
    if (!take_arrays(dataset, shared)) {
        release_dataset(dataset);
        note_failure(&failure, FailureCause::OutOfMemory);
        return LoadResult::Unreadable;
    }
    const ReaderGoOn go_on{READER_MAGIC, 1, n_prof, n_levels};
    if (!reader.send(go_on, shared->fd(), failure) || !reader.next_report(report, failure)) {
        release_dataset(dataset);
        return LoadResult::OpenFailed;
    }
    if (report.result != 0) {
        release_dataset(dataset);
        return failed(LoadResult::Unreadable);
    }
    // The arrays are the viewer's once the reader can write no more of them.
    reader.finish();
    if (dates_from_mapping(dataset, report.juld_units, &failure) != 0) {
        release_dataset(dataset);
        return LoadResult::Unreadable;
    }
    return LoadResult::Loaded;
}

bool level_request(const ProfileDataset& d, uint32_t variables, bool check_headers, ReaderRequest& request) {
    if (d.path.size() >= READER_PATH_SIZE) return false;
    request.operation = ReaderOperation::Levels;
    request.n_prof = d.n_prof;
    request.n_levels = d.n_levels;
    request.variables = variables;
    request.check_headers = check_headers ? 1 : 0;
    d.path.copy(request.path, d.path.size());
    return true;
}

// One reader process makes the whole level read.
int read_levels_in_reader(ProfileDataset& d, ReadFailure& failure) {
    const std::shared_ptr<SharedMemory> shared = shared_level_arrays(d);
    ReaderRequest request;
    if (!shared) return note_failure(&failure, FailureCause::OutOfMemory), 1;
    if (!level_request(d, LEVEL_ALL, true, request))
        return note_open_failure(&failure, d.path.c_str(), ENAMETOOLONG), 1;
    return run_readers_together(d.reader, shared->fd(), &request, 1, failure) ? 0 : 1;
}

// Three reader processes at once, one variable each, each writing its own array of the
// shared mapping; the first also makes the header re-read. The read succeeds only when
// all three do, and the first failure kills the others.
int read_levels_side_by_side(ProfileDataset& d, ReadFailure& failure) {
    const std::shared_ptr<SharedMemory> shared = shared_level_arrays(d);
    if (!shared) return note_failure(&failure, FailureCause::OutOfMemory), 1;
    ReaderRequest requests[3];
    if (!level_request(d, LEVEL_PRES, true, requests[0]) || !level_request(d, LEVEL_TEMP, false, requests[1]) ||
        !level_request(d, LEVEL_PSAL, false, requests[2]))
        return note_open_failure(&failure, d.path.c_str(), ENAMETOOLONG), 1;
    return run_readers_together(d.reader, shared->fd(), requests, 3, failure) ? 0 : 1;
}

}  // namespace

int read_table_here(ProfileDataset& d, int ncid, ReadFailure* failure) {
    std::unique_ptr<double[]> juld(new (std::nothrow) double[d.n_prof > 0 ? d.n_prof : 1]);
    if (!juld) return note_failure(failure, FailureCause::OutOfMemory), 1;
    JuldUnits units;
    ProfileTable& t = d.profiles;
    const int read = ncid >= 0 ? read_headers_from(ncid, d.n_prof, juld.get(), units, t.platform.get(),
                                                   t.latitude.get(), t.longitude.get(), failure)
                               : read_profile_headers(d.path.c_str(), d.n_prof, juld.get(), units, t.platform.get(),
                                                      t.latitude.get(), t.longitude.get(), failure);
    if (read != 0) return 1;
    return dates_of_julds(juld.get(), d.n_prof, units, t.year.get(), t.month.get(), t.day.get(), failure);
}

int dates_from_mapping(ProfileDataset& d, const JuldUnits& units, ReadFailure* failure) {
    const ArrayLayout layout = array_layout(d.n_prof, d.n_levels);
    if (!d.shared || d.shared->base() == nullptr || d.shared->size() < layout.size)
        return note_failure(failure, FailureCause::OutOfMemory), 1;
    double* juld = reinterpret_cast<double*>(d.shared->base() + layout.offset[SLOT_JULD]);
    ProfileTable& t = d.profiles;
    return dates_of_julds(juld, d.n_prof, units, t.year.get(), t.month.get(), t.day.get(), failure);
}

void set_sizes(ProfileDataset& d, const std::string& path, uint32_t n_prof, uint32_t n_levels) {
    d.path = path;
    d.n_prof = n_prof;
    d.n_levels = n_levels;
    d.axes = AxisRanges{};
}

LoadResult check_limits(uint32_t n_prof, uint32_t n_levels, ReadFailure* failure) {
    if (n_prof > MAX_PROFILES) {
        note_failure(failure, FailureCause::TooLarge, "N_PROF", n_prof, MAX_PROFILES);
        return LoadResult::TooManyProfiles;
    }
    if (n_levels > MAX_LEVELS) {
        note_failure(failure, FailureCause::TooLarge, "N_LEVELS", n_levels, MAX_LEVELS);
        return LoadResult::TooManyLevels;
    }
    return LoadResult::Loaded;
}

std::string file_summary(const std::string& path, uint32_t n_prof) {
    // The path is shown whole, however long: nothing is cut to a fixed buffer.
    return std::string(FILE_NAME_LABEL) + " " + utf8_to_cp932(path) + "\n" + PROFILE_COUNT_LABEL + " " +
           std::to_string(n_prof) + " " + NUMBER_SENTENCE_END + "\n";
}

int describe_file(const std::string& path, std::string& summary, ReadFailure* failure) {
    uint32_t n_prof = 0;
    if (read_profile_count(path, n_prof, failure) != 0) return 1;
    summary = file_summary(path, n_prof);
    return 0;
}

LoadResult load_dataset(ProfileDataset& dataset, const std::string& path, std::string& summary,
                        ReadFailure* failure) {
    switch (route_for(path, failure)) {
        case Route::Refused: return LoadResult::OpenFailed;
        case Route::InProcess: return load_in_process(dataset, path, summary, failure);
        case Route::Reader: break;
    }
    return load_in_reader(dataset, path, summary, failure);
}

namespace {

int level_readers(const ProfileDataset& d, Route route) {
    const uint64_t level_bytes = uint64_t{3} * d.n_prof * d.n_levels * sizeof(float);
    const bool classic = route == Route::InProcess;
    if (d.reader.side_by_side == SideBySide::Always) return 3;
    if (d.reader.side_by_side != SideBySide::Never &&
        level_bytes >= (classic ? SIDE_BY_SIDE_CLASSIC_BYTES : SIDE_BY_SIDE_BYTES))
        return 3;
    return classic ? 0 : 1;
}

}  // namespace

int level_read_readers(const ProfileDataset& dataset) {
    const Route route = route_for(dataset.path);
    return route == Route::Refused ? 0 : level_readers(dataset, route);
}

int level_read_readers(const ProfileDataset& dataset, bool in_process) {
    return level_readers(dataset, in_process ? Route::InProcess : Route::Reader);
}

int read_dataset_levels(ProfileDataset& d, ReadFailure* failure_out) {
    ReadFailure unused;
    ReadFailure& failure = failure_out != nullptr ? *failure_out : unused;
    LevelArrays& l = d.levels;
    const bool empty = d.n_prof == 0 || d.n_levels == 0;
    // Arrays that were never taken cannot be read into.
    if (!empty && (!l.pres || !l.temp || !l.psal)) return note_failure(&failure, FailureCause::OutOfMemory), 1;
    // The file may have been replaced since it was loaded, by any kind of file.
    const Route route = route_for(d.path, &failure);
    if (route == Route::Refused) return 1;
    const int readers = level_readers(d, route);
    if (readers == 3) return read_levels_side_by_side(d, failure);
    if (readers == 0) {
        return read_level_data(d.path.c_str(), d.n_prof, d.n_levels, l.pres.get(), l.temp.get(), l.psal.get(),
                               &failure);
    }
    return read_levels_in_reader(d, failure);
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
    dataset.shared.reset();
}
