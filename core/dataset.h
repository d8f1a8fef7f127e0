#pragma once
// Loading the one file: probing, describing and reading its sizes and header table.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "argo/juld_units.h"
#include "argo/probe.h"
#include "argo/read_failure.h"
#include "base/limits.h"
#include "base/profile_data.h"
#include "client/reader_settings.h"

class SharedMemory;
struct PassArrays;

// The one dataset: the file's data, and how reads in the reader process wait.
struct ProfileDataset : ProfileData {
    // Kept by release_dataset.
    ReaderSettings reader;
    // The mapping a reader writes the arrays into: after a load in a reader all of them,
    // after a load here the level arrays once a reader reads them; null before.
    std::shared_ptr<SharedMemory> shared;
    // The rows the level read reads: every row, or PRES alone while the viewer shows other
    // variables in the TEMP and PSAL places (core/shown_levels.h), which fill those arrays,
    // or PRES and the one variable a section figure shows. PRES alone is read serially.
    VariableSet level_rows = ALL_LEVEL_VARIABLES;
    // The level variables' chunk along N_PROF, as the load found it (ReaderReport::
    // chunk_profiles): where a level read side by side cuts its ranges.
    uint32_t level_chunk_profiles = 1;
};

enum class LoadResult { Loaded, OpenFailed, Unreadable, TooManyProfiles, TooManyLevels };

// The summary of the confirmation box from the profile count (argo/probe.h): 0 on
// success, 1 on failure.
int describe_file(const std::string& path, std::string& summary, ReadFailure* failure = nullptr);
// The CP932 summary text of the confirmation box.
std::string file_summary(const std::string& path, uint32_t n_prof);

// Fills `dataset` (path, sizes, table, axes; level arrays taken but unread) and the
// CP932 summary text of the confirmation box. A whole classic file is read in this
// process; every other file in the reader process, whose causes come back in `failure`.
LoadResult load_dataset(ProfileDataset& dataset, const std::string& path, std::string& summary,
                        ReadFailure* failure = nullptr);
// The level read of the loaded file into its level arrays, routed as load_dataset's:
// 0 on success, 1 on failure.
int read_dataset_levels(ProfileDataset& dataset, ReadFailure* failure = nullptr);
void release_dataset(ProfileDataset& dataset);

// What a load and velmo-csv's one-open read (core/export_read.h) do with a dataset between
// their passes, whichever route reads the file: the viewer's limits on the sizes found,
// the sizes set, the table's and the level arrays taken, and the dates made of JULD once
// nothing writes it.
class DatasetFill {
public:
    explicit DatasetFill(ProfileDataset& dataset) : d_(dataset) {}
    // Loaded, or the result of the limit the sizes pass over, with its cause.
    LoadResult check_limits(uint32_t n_prof, uint32_t n_levels, ReadFailure& failure) const;
    void set_sizes(const std::string& path, uint32_t n_prof, uint32_t n_levels, uint32_t chunk_profiles = 1);
    // The table's and the level arrays and JULD: blocks of `shared` (mapped from byte 0 on) when a reader
    // writes them, else of private memory; `arrays` where the passes write. False when
    // there is no memory for them.
    bool take_arrays(const std::shared_ptr<SharedMemory>& shared, PassArrays& arrays, ReadFailure& failure);
    // The header table's dates, of JULD in `units`: 0 on success, 1 on failure.
    int make_dates(const JuldUnits& units, ReadFailure& failure);
    bool sized() const { return sized_; }

private:
    ProfileDataset& d_;
    bool sized_ = false;
    double* juld_ = nullptr;
    std::unique_ptr<double[]> own_juld_;
};

// How many reader processes the level read of the loaded file takes, as the file is now:
// 0 for a read in this process (a whole classic file, serial or split on threads), 1 for
// a serial read in a reader, more for readers side by side, each a range of profiles
// (core/profile_ranges.h), as many as the file's size is worth and the machine has cores.
int level_read_readers(const ProfileDataset& dataset);
// The same for a file known to be read in this process (a whole classic file) or not.
int level_read_readers(const ProfileDataset& dataset, bool in_process);
// Into how many parts that read is split, on readers or threads; 1 for a serial read.
int level_read_parts(const ProfileDataset& dataset, bool in_process);
