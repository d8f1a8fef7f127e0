#pragma once
// Loading the one file: probing, describing and reading its sizes and header table.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "argo/read_failure.h"
#include "base/limits.h"
#include "base/profile_data.h"
#include "core/reader_client.h"

// The dataset's nine arrays in one shared mapping of a memfd, so that a reader process
// can write them in place. Taking it costs no resident memory; pages come as they are
// written. A whole classic file, read in this process, keeps its arrays in private memory
// instead, whose pages this kernel faults in faster.
class SharedArrays {
public:
    // An empty memfd; null when none can be made.
    static std::shared_ptr<SharedArrays> create();
    ~SharedArrays();
    SharedArrays(const SharedArrays&) = delete;
    SharedArrays& operator=(const SharedArrays&) = delete;

    // Sizes the memfd for the arrays of these sizes and maps it: false when it cannot.
    bool map(uint32_t n_prof, uint32_t n_levels);
    int fd() const { return fd_; }
    void* slot(int array_slot) const;  // an ArraySlot of argo/reader_protocol.h

private:
    SharedArrays() = default;
    int fd_ = -1;
    void* base_ = nullptr;
    size_t size_ = 0;
    size_t offsets_[SLOT_COUNT] = {};
};

// Sizes a memfd made with MFD_ALLOW_SEALING and seals its size, so that a reader that
// maps it can neither shrink it under the caller's mapping nor grow it.
bool size_and_seal(int memfd, size_t size);

// The one dataset: the file's data, and how reads in the reader process wait.
struct ProfileDataset : ProfileData {
    // Kept by release_dataset.
    ReaderSettings reader;
};

enum class LoadResult { Loaded, OpenFailed, Unreadable, TooManyProfiles, TooManyLevels };

// netCDF readers, in this process: 0 on success, 1 on failure; `failure`, when given,
// gets the reason.
int probe_file(const std::string& path, ReadFailure* failure = nullptr);
int describe_file(const std::string& path, std::string& summary, ReadFailure* failure = nullptr);
int read_dimensions(const std::string& path, uint32_t& n_prof, uint32_t& n_levels,
                    ReadFailure* failure = nullptr);
// The library part of describe_file: the length of N_PROF.
int read_profile_count(const std::string& path, uint32_t& n_prof, ReadFailure* failure = nullptr);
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
