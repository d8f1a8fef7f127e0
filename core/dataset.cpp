#include "core/dataset.h"

#include <fcntl.h>
#include <netcdf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <new>
#include <vector>

#include "argo/probe.h"
#include "client/operation_run.h"
#include "client/reader_client.h"
#include "client/shared_memory.h"
#include "core/juld_conversion.h"
#include "core/profile_ranges.h"
#include "reader/protocol.h"
#include "text/encoding.h"
#include "text/texts.h"

namespace {

// Level arrays of this process's own memory come in huge pages where the kernel offers
// them on request: the first selection then takes a few hundred faults instead of some
// sixty thousand, which cost more than the read itself. Nothing becomes resident here.
void advise_huge_pages(void* data, size_t bytes) {
    constexpr uintptr_t HUGE_PAGE = 2u << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(HUGE_PAGE - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace

// The header table and the level arrays, taken and not touched: blocks of one shared
// mapping, or without one each a block of private memory, as a whole classic file read in
// this process has them.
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
            for (DataArray<float>& values : d.levels.values) {
                values = std::make_unique_for_overwrite<float[]>(n_values);
                advise_huge_pages(values.get(), n_values * sizeof(float));
            }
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
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) d.levels[row] = floats(level_slot(row));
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
    bool all_held = held != nullptr;
    for (const DataArray<float>& values : l.values) all_held = all_held && values.holder() == held;
    if (all_held && d.shared->size() == layout.size) return d.shared;
    std::shared_ptr<SharedMemory> shared = SharedMemory::create("velmo-arrays");
    if (!shared || !shared->map(layout.size)) return nullptr;
    d.shared = shared;
    auto floats = [&](int s) { return DataArray<float>(shared, reinterpret_cast<float*>(shared->base() + layout.offset[s])); };
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) l[row] = floats(level_slot(row));
    return shared;
}

// The load's passes, each opening the file again, since it may be replaced between them:
// the summary of the profile count, the sizes within the limits, then the header table.
class LoadCaller : public OperationCaller {
public:
    LoadCaller(ProfileDataset& d, const std::string& path, std::string& summary)
        : fill(d), path_(path), summary_(summary) {}

    bool on_report(const ReaderReport& r, ReadFailure& failure) override {
        if (r.result != 0) {
            result = r.pass == ReaderPass::Probe ? LoadResult::OpenFailed : LoadResult::Unreadable;
            return false;
        }
        if (r.pass == ReaderPass::Describe) {
            summary_ = file_summary(path_, r.n_prof);
            described_ = r.n_prof;
        } else if (r.pass == ReaderPass::Dimensions) {
            // Replaced between the passes, or a lying reader: the summary shown would be wrong.
            if (r.n_prof != described_) {
                note_failure(&failure, FailureCause::DimensionChanged, "N_PROF", r.n_prof, described_);
                result = LoadResult::Unreadable;
                return false;
            }
            result = fill.check_limits(r.n_prof, r.n_levels, failure);
            if (result != LoadResult::Loaded) return false;
            fill.set_sizes(path_, r.n_prof, r.n_levels, r.chunk_profiles);
            n_prof_ = r.n_prof;
            n_levels_ = r.n_levels;
        }
        return true;
    }

    bool place(bool for_reader, bool, ReaderGoOn& go_on, PassArrays& arrays, std::shared_ptr<SharedMemory>& shared,
               ReadFailure& failure) override {
        if (for_reader && !(shared = SharedMemory::create("velmo-arrays"))) {
            note_failure(&failure, FailureCause::OutOfMemory);
            result = LoadResult::OpenFailed;
            return false;
        }
        if (!fill.take_arrays(shared, arrays, failure)) {
            result = LoadResult::Unreadable;
            return false;
        }
        go_on.n_prof = n_prof_;
        go_on.n_levels = n_levels_;
        return true;
    }

    bool finish(const ReaderReport& last, ReadFailure& failure) override {
        if (fill.make_dates(last.juld_units, failure) == 0) return true;
        result = LoadResult::Unreadable;
        return false;
    }

    DatasetFill fill;
    LoadResult result = LoadResult::Loaded;

private:
    const std::string& path_;
    std::string& summary_;
    uint32_t described_ = 0;
    uint32_t n_prof_ = 0;
    uint32_t n_levels_ = 0;
};

std::vector<LevelShare> level_read_shares(const ProfileDataset& d, Route route, VariableSet variables);

// The level read: serial, or split over readers side by side, each a range of profiles
// of every variable asked for, writing its rows of the shared mapping; the first also
// makes the header re-read. A split read succeeds only when all of them do, and the
// first failure kills the others.
class LevelsCaller : public OperationCaller {
public:
    LevelsCaller(ProfileDataset& d, VariableSet variables) : d_(d), variables_(variables) {}

    int readers_side_by_side(bool in_process) override {
        shares_ = level_read_shares(d_, in_process ? Route::InProcess : Route::Reader, variables_);
        return static_cast<int>(shares_.size());
    }
    void share(int index, ReaderRequest& request) override {
        const LevelShare& share = shares_.at(static_cast<size_t>(index));
        request.first_profile = share.range.first;
        request.last_profile = share.range.last;
        request.variables = share.variables;
        request.check_headers = index == 0 ? 1 : 0;
    }

    bool place(bool for_reader, bool, ReaderGoOn&, PassArrays& arrays, std::shared_ptr<SharedMemory>& shared,
               ReadFailure& failure) override {
        if (for_reader && !(shared = shared_level_arrays(d_))) {
            note_failure(&failure, FailureCause::OutOfMemory);
            return false;
        }
        for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) arrays.levels[row] = d_.levels[row].get();
        return true;
    }

private:
    ProfileDataset& d_;
    VariableSet variables_;
    std::vector<LevelShare> shares_;
};

}  // namespace

LoadResult DatasetFill::check_limits(uint32_t n_prof, uint32_t n_levels, ReadFailure& failure) const {
    if (n_prof > MAX_PROFILES) {
        note_failure(&failure, FailureCause::TooLarge, "N_PROF", n_prof, MAX_PROFILES);
        return LoadResult::TooManyProfiles;
    }
    if (n_levels > MAX_LEVELS) {
        note_failure(&failure, FailureCause::TooLarge, "N_LEVELS", n_levels, MAX_LEVELS);
        return LoadResult::TooManyLevels;
    }
    return LoadResult::Loaded;
}

void DatasetFill::set_sizes(const std::string& path, uint32_t n_prof, uint32_t n_levels, uint32_t chunk_profiles) {
    d_.path = path;
    d_.n_prof = n_prof;
    d_.n_levels = n_levels;
    d_.level_chunk_profiles = chunk_profiles;
    d_.axes = AxisRanges{};
    sized_ = true;
}

bool DatasetFill::take_arrays(const std::shared_ptr<SharedMemory>& shared, PassArrays& arrays, ReadFailure& failure) {
    if (!::take_arrays(d_, shared)) return note_failure(&failure, FailureCause::OutOfMemory), false;
    if (shared) {
        // JULD as the reader writes it, beside the arrays; the dates are made of it here.
        juld_ = reinterpret_cast<double*>(shared->base() + array_layout(d_.n_prof, d_.n_levels).offset[SLOT_JULD]);
    } else {
        own_juld_.reset(new (std::nothrow) double[d_.n_prof > 0 ? d_.n_prof : 1]);
        if (!own_juld_) return note_failure(&failure, FailureCause::OutOfMemory), false;
        juld_ = own_juld_.get();
    }
    ProfileTable& t = d_.profiles;
    LevelArrays& l = d_.levels;
    arrays.juld = juld_;
    arrays.platform = t.platform.get();
    arrays.latitude = t.latitude.get();
    arrays.longitude = t.longitude.get();
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) arrays.levels[row] = l[row].get();
    return true;
}

int DatasetFill::make_dates(const JuldUnits& units, ReadFailure& failure) {
    if (juld_ == nullptr) return note_failure(&failure, FailureCause::OutOfMemory), 1;
    ProfileTable& t = d_.profiles;
    return dates_of_julds(juld_, d_.n_prof, units, t.year.get(), t.month.get(), t.day.get(), &failure);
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
                        ReadFailure* failure_out) {
    ReadFailure unused;
    ReadFailure& failure = failure_out != nullptr ? *failure_out : unused;
    ReaderRequest request;
    request.operation = ReaderOperation::Load;
    if (!set_request_path(request, path)) {
        note_open_failure(&failure, path.c_str(), ENAMETOOLONG);  // as the open would fail
        return LoadResult::OpenFailed;
    }
    LoadCaller load(dataset, path, summary);
    const RunResult run = run_operation(dataset.reader, request, load);
    if (run.outcome == RunOutcome::Done) return LoadResult::Loaded;
    failure = run.failure;
    if (load.fill.sized()) release_dataset(dataset);
    // The reader's own failures (death, time-out, cancel, broken protocol) give
    // OpenFailed; a pass that reports 1 gives its usual result, and the cause it found.
    const bool caller_result = run.outcome == RunOutcome::PassFailed || run.outcome == RunOutcome::Stopped;
    return caller_result ? load.result : LoadResult::OpenFailed;
}

namespace {

// The shares of a split read; one share of everything for a serial one.
std::vector<LevelShare> level_read_shares(const ProfileDataset& d, Route route, VariableSet variables) {
    const uint64_t level_bytes = uint64_t{LEVEL_VARIABLE_COUNT} * d.n_prof * d.n_levels * sizeof(float);
    const bool classic = route == Route::InProcess;
    // PRES alone, read while the viewer shows other variables, is read serially.
    if (d.level_rows == variable_bit(PRES)) return {LevelShare{ProfileRange{}, variables}};
    const int cores = d.reader.readers > 0 ? std::min(d.reader.readers, MOST_READERS_SIDE_BY_SIDE)
                                           : std::min(usable_cores(), SIDE_BY_SIDE_MOST_USEFUL);
    int readers = 1;
    if (d.reader.side_by_side == SideBySide::Always)
        readers = cores;
    else if (d.reader.side_by_side == SideBySide::BySize && classic && d.reader.classic_threads)
        readers = readers_for_size(level_bytes, SIDE_BY_SIDE_THREAD_BYTES, SIDE_BY_SIDE_BYTES_PER_THREAD, cores);
    else if (d.reader.side_by_side == SideBySide::BySize)
        readers = readers_for_size(level_bytes, classic ? SIDE_BY_SIDE_CLASSIC_BYTES : SIDE_BY_SIDE_BYTES,
                                   SIDE_BY_SIDE_BYTES_PER_READER, cores);
    if (readers <= 1) return {LevelShare{ProfileRange{}, variables}};
    return level_shares(d.n_prof, d.level_chunk_profiles, variables, readers);
}

int level_readers(const ProfileDataset& d, Route route) {
    const size_t parts = level_read_shares(d, route, ALL_LEVEL_VARIABLES).size();
    // A whole classic file is read here, split or not: on threads, unless the settings say readers.
    if (route == Route::InProcess) return parts > 1 && !d.reader.classic_threads ? static_cast<int>(parts) : 0;
    return static_cast<int>(parts);
}

}  // namespace

int level_read_readers(const ProfileDataset& dataset) {
    const Route route = route_for(dataset.path);
    return route == Route::Refused ? 0 : level_readers(dataset, route);
}

int level_read_readers(const ProfileDataset& dataset, bool in_process) {
    return level_readers(dataset, in_process ? Route::InProcess : Route::Reader);
}

int level_read_parts(const ProfileDataset& dataset, bool in_process) {
    return static_cast<int>(
        level_read_shares(dataset, in_process ? Route::InProcess : Route::Reader, ALL_LEVEL_VARIABLES).size());
}

int read_dataset_levels(ProfileDataset& d, ReadFailure* failure_out) {
    ReadFailure unused;
    ReadFailure& failure = failure_out != nullptr ? *failure_out : unused;
    LevelArrays& l = d.levels;
    const bool empty = d.n_prof == 0 || d.n_levels == 0;
    // Arrays that were never taken cannot be read into.
    if (!empty && !l.all_taken()) return note_failure(&failure, FailureCause::OutOfMemory), 1;
    ReaderRequest request;
    request.operation = ReaderOperation::Levels;
    request.n_prof = d.n_prof;
    request.n_levels = d.n_levels;
    request.variables = d.level_rows;
    request.check_headers = 1;
    if (!set_request_path(request, d.path)) return note_open_failure(&failure, d.path.c_str(), ENAMETOOLONG), 1;
    // The file may have been replaced since it was loaded, by any kind of file.
    LevelsCaller levels(d, request.variables);
    const RunResult run = run_operation(d.reader, request, levels);
    if (run.outcome == RunOutcome::Done) return 0;
    failure = run.failure;
    return 1;
}

void release_dataset(ProfileDataset& dataset) {
    dataset.profiles.year.reset();
    dataset.profiles.month.reset();
    dataset.profiles.day.reset();
    dataset.profiles.platform.reset();
    dataset.profiles.latitude.reset();
    dataset.profiles.longitude.reset();
    for (DataArray<float>& values : dataset.levels.values) values.reset();
    dataset.shared.reset();
}
