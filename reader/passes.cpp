/*
 * Carries out an operation's reads as small functions over one PassState, each answering 0, or 1
 * when it fails, with the cause kept in `failure`. A load works by path and finds the sizes before
 * it reads headers; an export opens the file in its first pass, keeps it in `ncid` and closes it
 * in its last. In the reader, map_caller_arrays checks the caller's memory against the size the
 * plan asks for and sets the pointers that the passes write through. Passes use what earlier ones
 * left in the state, so they must run in the plan's order.
 */
#include "reader/passes.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <string>
#include <thread>

#include "argo/header_reader.h"
#include "argo/level_reader.h"
#include "argo/probe.h"

namespace {

// Answers 1 so that a pass can refuse a request with `return broken(s)`.
int broken(PassState& s) {
    note_failure(&s.failure, FailureCause::ReaderBroken);
    return 1;
}

// Every offset of array_layout is a multiple of 4096, so from a base on a page boundary the
// pointer is aligned for T, doubles included.
template <class T>
T* array(char* base, const ArrayLayout& layout, int slot) {
    return reinterpret_cast<T*>(base + layout.offset[slot]);
}

// The year, month and day slots get no pointer, since no pass writes them; they still take room,
// so the offsets here must come from the same array_layout as the caller's.
void place_arrays(PassArrays& a, char* base, const ArrayLayout& layout) {
    a.juld = array<double>(base, layout, SLOT_JULD);
    a.platform = array<int32_t>(base, layout, SLOT_PLATFORM);
    a.latitude = array<float>(base, layout, SLOT_LATITUDE);
    a.longitude = array<float>(base, layout, SLOT_LONGITUDE);
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) a.levels[row] = array<float>(base, layout, level_slot(row));
}

// An export's one reader takes the pages of the level arrays in one call each instead of
// one fault per page as the library writes them; where the kernel cannot, the faults do it.
void populate_levels(char* base, const ArrayLayout& layout, size_t values) {
    // madvise wants a start on a page boundary, which the layout's offsets keep. Its result is
    // dropped because a refusal costs speed, not correctness.
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row)
        ::madvise(base + layout.offset[level_slot(row)], values * sizeof(float), MADV_POPULATE_WRITE);
}

}  // namespace

int pass_probe(PassState& s) { return probe_file(s.request.path, &s.failure); }
int pass_describe(PassState& s) { return read_profile_count(s.request.path, s.n_prof, &s.failure); }
// Uses the n_prof that pass_describe left in the state, so it cannot run before it.
int pass_dimensions(PassState& s) {
    return read_dimensions(s.request.path, s.n_prof, s.n_levels, &s.failure, &s.chunk_profiles);
}

// The arrays must be placed by now, for the n_prof in the state. JULD stays as stored, and its
// units go to the state beside it.
int pass_headers(PassState& s) {
    const PassArrays& a = s.arrays;
    return read_profile_headers(s.request.path, s.n_prof, a.juld, s.juld_units, a.platform, a.latitude, a.longitude,
                                &s.failure);
}

// The level read, or its share of the variables and profiles.
int pass_levels(PassState& s) {
    const ReaderRequest& r = s.request;
    // Refused before the file is touched: no variable at all, a bit that has no row in `levels`,
    // or a range past the profiles the arrays were made for.
    if (r.variables == 0 || (r.variables & ~ALL_LEVEL_VARIABLES) != 0 || !request_range_valid(r)) return broken(s);
    return read_level_share(r.path, r.n_prof, r.n_levels, r.check_headers != 0, r.variables, s.arrays.levels,
                            &s.failure, {r.first_profile, r.last_profile});
}

// The threads write the same arrays without a lock, so no two shares may cover the same profiles
// of the same variable.
void pass_levels_side_by_side(std::vector<PassState>& shares, std::vector<int>& results) {
    results.assign(shares.size(), 1);
    std::vector<int> ncids(shares.size(), -1);
    for (size_t i = 0; i < shares.size(); ++i) {
        const ReaderRequest& r = shares[i].request;
        if (r.variables == 0 || (r.variables & ~ALL_LEVEL_VARIABLES) != 0 || !request_range_valid(r))
            broken(shares[i]);
        else if (open_for_levels(r.path, r.n_prof, r.check_headers != 0, ncids[i], &shares[i].failure) == 0)
            continue;
        // One that cannot start fails the read with its cause: the others are not started.
        for (int ncid : ncids)
            if (ncid >= 0) close_file(ncid);
        // Only the share that could not start is marked failed, which points to its cause. If the
        // second of three fails to open, the first is closed, the third is never opened, and the
        // results are 0, 1, 0.
        results.assign(shares.size(), 0);
        results[i] = 1;
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(shares.size());
    for (size_t i = 0; i < shares.size(); ++i)
        threads.emplace_back([&shares, &results, &ncids, i] {
            // A thread uses only its own index in the three vectors, and none of them is resized
            // before the join, so they need no lock.
            PassState& s = shares[i];
            const ReaderRequest& r = s.request;
            results[i] = read_levels_from(ncids[i], r.n_prof, r.n_levels, r.variables, s.arrays.levels, &s.failure,
                                          {r.first_profile, r.last_profile});
        });
    for (std::thread& thread : threads) thread.join();
    // The close may note a cause only where the read succeeded; after a failed read, the read's
    // own cause stands. Either failure makes the result 1.
    for (size_t i = 0; i < shares.size(); ++i)
        if (close_file(ncids[i], results[i] == 0 ? &shares[i].failure : nullptr) != 0) results[i] = 1;
}

// The quality arrays asked for (DATA_MODE, adjusted values, flags).
int pass_quality(PassState& s) {
    const ReaderRequest& r = s.request;
    // Here `variables` holds QualitySlot bits, not level rows. The read itself gets no mask: a
    // null pointer in the arrays stands for a slot not wanted.
    if ((r.variables & ~QUALITY_ALL) != 0) return broken(s);
    QualityArrays q = s.arrays.quality;
    q.juld_units = &s.juld_units;
    return read_quality(r.path, r.n_prof, r.n_levels, q, &s.failure);
}

// Leaves the open file in s.ncid for the export's later passes, which read from it instead of
// opening the path again.
int pass_open(PassState& s) {
    return s.checked_whole ? open_unchecked(s.request.path, s.ncid, &s.failure)
                           : open_checked(s.request.path, s.ncid, &s.failure);
}

int pass_sizes(PassState& s) {
    if (read_sizes(s.ncid, s.n_prof, s.n_levels, &s.failure) != 0) return 1;
    s.chunk_profiles = level_chunk_profiles(s.ncid, s.n_prof);
    return 0;
}

// First pass after the caller's go-on, so the go-on is checked here; the later passes index and
// shift by its values without checking again.
int pass_headers_open(PassState& s) {
    if ((s.go_on.variables & ~ALL_LEVEL_VARIABLES) != 0 || (s.go_on.quality & ~QUALITY_ALL) != 0 ||
        !named_go_on_valid(s.go_on))
        return broken(s);
    const PassArrays& a = s.arrays;
    return read_headers_from(s.ncid, s.n_prof, a.juld, s.juld_units, a.platform, a.latitude, a.longitude,
                             &s.failure);
}

// The named variables and their partners, in the order named.
int read_named_from(PassState& s) {
    const ReaderGoOn& g = s.go_on;
    const PassArrays& a = s.arrays;
    const bool adjusted = (g.named_partners & NAMED_ADJUSTED) != 0, flags = (g.named_partners & NAMED_FLAGS) != 0;
    s.named_doubles = 0;
    // Adjusted values bring the modes with them even when NAMED_MODES is not set, the same rule by
    // which export_layout gives the modes room.
    if (adjusted || (g.named_partners & NAMED_MODES) != 0) {
        const char* names[NAMED_MOST];
        for (uint32_t k = 0; k < g.named_count; ++k) names[k] = g.named[k];
        if (read_variable_modes(s.ncid, s.n_prof, names, g.named_count, a.named_modes, &s.failure) != 0) return 1;
    }
    // Partners are found by suffix: for a variable DOXY they are DOXY_ADJUSTED, DOXY_QC and
    // DOXY_ADJUSTED_QC. The first read that fails ends the pass.
    for (uint32_t k = 0; k < g.named_count; ++k) {
        const std::string name = g.named[k];
        bool is_double = false, adjusted_double = false;
        if (read_named_values(s.ncid, name.c_str(), s.n_prof, s.n_levels, a.named_values[k], is_double,
                              &s.failure) != 0)
            return 1;
        // Bit k follows the order of the go-on: if the first and third variables are doubles, the
        // mask is 1 + 4 = 5.
        if (is_double) s.named_doubles |= 1u << k;
        if (adjusted && read_named_values(s.ncid, (name + "_ADJUSTED").c_str(), s.n_prof, s.n_levels,
                                          a.named_adjusted[k], adjusted_double, &s.failure) != 0)
            return 1;
        if (flags && read_named_flags(s.ncid, (name + "_QC").c_str(), s.n_prof, s.n_levels, a.named_qc[k],
                                      &s.failure) != 0)
            return 1;
        if (adjusted && flags &&
            read_named_flags(s.ncid, (name + "_ADJUSTED_QC").c_str(), s.n_prof, s.n_levels, a.named_adjusted_qc[k],
                             &s.failure) != 0)
            return 1;
    }
    return 0;
}

// Either part may be absent: an export can ask for named variables alone, level variables alone,
// or neither, and then the pass succeeds without reading.
int pass_levels_open(PassState& s) {
    const uint32_t v = s.go_on.variables;
    if (v != 0 && read_levels_from(s.ncid, s.n_prof, s.n_levels, v, s.arrays.levels, &s.failure) != 0) return 1;
    return s.go_on.named_count != 0 ? read_named_from(s) : 0;
}

// Belongs in every export, even one without quality arrays, because it also closes the file.
int pass_quality_close(PassState& s) {
    if (s.go_on.quality != 0) {
        QualityArrays q = s.arrays.quality;
        q.juld_units = &s.juld_units;
        if (read_quality_from(s.ncid, s.n_prof, s.n_levels, q, &s.failure) != 0) return 1;
    }
    const int ncid = s.ncid;
    // Cleared before the close, so the state does not keep an id that is no longer open, whatever
    // the close answers.
    s.ncid = -1;
    return close_file(ncid, &s.failure);
}

int pass_level_names(PassState& s) {
    if (s.arrays.level_names == nullptr) return broken(s);
    return list_level_variables(s.request.path, s.arrays.level_names, LEVEL_NAMES_SIZE, &s.failure);
}

// Each operation's arrays in the caller's mapping: with a null base the mapping's size (0
// when what the caller asks is out of range), else their places in it.
size_t arrays_of_load(PassState& s, char* base) {
    // The sizes are those the passes found in the file, so this has a meaning only after the
    // dimension pass.
    const ArrayLayout layout = array_layout(s.n_prof, s.n_levels);
    if (base != nullptr) place_arrays(s.arrays, base, layout);
    return layout.size;
}

size_t arrays_of_levels(PassState& s, char* base) {
    // No pass has read the sizes when these arrays are mapped, so they come from the request.
    const ReaderRequest& r = s.request;
    const ArrayLayout layout = array_layout(r.n_prof, r.n_levels);
    // The level rows are not populated ahead: readers side by side taking their pages
    // as the library writes them came out faster than each populating its own range
    // (bench/README.md), as many faulting in one memfd at once contend anyway.
    if (base != nullptr) place_arrays(s.arrays, base, layout);
    return layout.size;
}

size_t arrays_of_quality(PassState& s, char* base) {
    const ReaderRequest& r = s.request;
    if ((r.variables & ~QUALITY_ALL) != 0) return 0;
    const QualityLayout layout = quality_layout(r.n_prof, r.n_levels, r.variables);
    if (base != nullptr) s.arrays.quality = quality_arrays(base, layout, r.variables);
    return layout.size;
}

size_t arrays_of_export(PassState& s, char* base) {
    const ReaderGoOn& g = s.go_on;
    // The same checks as in pass_headers_open, needed here too because the layout is computed
    // before that pass runs; 0 makes map_caller_arrays refuse.
    if ((g.variables & ~ALL_LEVEL_VARIABLES) != 0 || (g.quality & ~QUALITY_ALL) != 0 || !named_go_on_valid(g))
        return 0;
    const ExportLayout layout = export_layout(s.n_prof, s.n_levels, g.quality, g.named_count, g.named_partners);
    if (base != nullptr) {
        place_arrays(s.arrays, base, layout.arrays);
        // The three parts share one mapping. Offsets inside the quality and named parts count from
        // the start of their own part, hence the added `quality_at` and `named_at`.
        s.arrays.quality = quality_arrays(base + layout.quality_at, layout.quality, s.go_on.quality);
        place_named_arrays(s.arrays, base + layout.named_at, layout.named, g.named_count, g.named_partners);
        // Without level variables nothing writes those rows, and populating them would take memory
        // for nothing.
        if (s.go_on.variables != 0)
            populate_levels(base, layout.arrays, size_t{s.n_prof} * s.n_levels);
    }
    return layout.size;
}

size_t arrays_of_level_names(PassState& s, char* base) {
    if (base != nullptr) s.arrays.level_names = base;
    return LEVEL_NAMES_SIZE;
}

void place_named_arrays(PassArrays& a, char* at, const NamedLayout& n, uint32_t named_count,
                        uint32_t named_partners) {
    const bool adjusted = (named_partners & NAMED_ADJUSTED) != 0, flags = (named_partners & NAMED_FLAGS) != 0;
    // Goes through all NAMED_MOST entries, not just the named ones, so that pointers left from an
    // earlier placing become null.
    for (uint32_t k = 0; k < NAMED_MOST; ++k) {
        const bool named = k < named_count;
        a.named_values[k] = named ? reinterpret_cast<double*>(at + n.values[k]) : nullptr;
        a.named_adjusted[k] = named && adjusted ? reinterpret_cast<double*>(at + n.adjusted[k]) : nullptr;
        a.named_qc[k] = named && flags ? at + n.qc[k] : nullptr;
        a.named_adjusted_qc[k] = named && adjusted && flags ? at + n.adjusted_qc[k] : nullptr;
    }
    const bool modes = adjusted || (named_partners & NAMED_MODES) != 0;
    a.named_modes = modes && named_count != 0 ? at + n.modes : nullptr;
}

bool map_caller_arrays(PassState& s, int fd) {
    const OperationPlan* plan = plan_of(s.request.operation);
    if (plan == nullptr) return false;
    // The plan's function is called twice: with a null base for the size alone, then with the
    // mapping to set the pointers.
    const size_t size = plan->arrays(s, nullptr);
    struct stat st;
    // The size must match exactly: with a shorter memfd, writes past its end would raise SIGBUS,
    // and any difference means that the two ends disagree about the layout.
    if (size == 0 || fd < 0 || ::fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) != size) return false;
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) return false;
    plan->arrays(s, static_cast<char*>(mapped));
    return true;
}
