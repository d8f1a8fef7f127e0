#pragma once
// The arrays that velmo-csv's --adjusted and --qc read beside the level values, routed
// as the dataset's reads are: a whole classic file in this process, every other file in
// the reader process, which writes them straight into a shared mapping made here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "argo/read_failure.h"
#include "reader/protocol.h"
#include "client/reader_client.h"
#include "client/shared_memory.h"

class QualityData {
public:
    QualityData() = default;
    ~QualityData() { release(); }
    QualityData(const QualityData&) = delete;
    QualityData& operator=(const QualityData&) = delete;

    // Reads the arrays whose QualitySlot bits are set in `wanted` for a file of these sizes:
    // 0 on success, 1 on failure, with its cause in `failure` when given.
    int read(const ReaderSettings& settings, const std::string& path, uint32_t n_prof,
             uint32_t n_levels, uint32_t wanted, ReadFailure* failure = nullptr);

    // For a read made elsewhere (velmo-csv reads everything in one open): the arrays of
    // `wanted` in memory of this object's own, null when there is none; or in `shared`,
    // mapped, from byte `at` on.
    const QualityArrays* hold_private(uint32_t n_prof, uint32_t n_levels, uint32_t wanted);
    void hold_shared(std::shared_ptr<SharedMemory> shared, size_t at, const QualityLayout& layout,
                     uint32_t wanted);

    // The arrays read, null where not wanted; JULD in Argo's days since 1950
    // (core/juld_conversion.h).
    const QualityArrays& arrays() const { return arrays_; }
    // Lets every array go.
    void release();

private:

    char* private_base_ = nullptr;  // a read in this process
    size_t private_size_ = 0;
    std::shared_ptr<SharedMemory> shared_;  // a read in a reader
    QualityArrays arrays_;
};
