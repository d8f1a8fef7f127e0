#pragma once
// What the viewer and its reader process (velmo-reader) say to each other on their
// socket, and where the dataset's nine arrays lie in the shared memory both map.
// Every message is a fixed-size plain value, so a short or odd read is a broken reader.

#include <cstddef>
#include <cstdint>

#include "argo/quality_reader.h"
#include "argo/read_failure.h"

// The reader's stream socket to its caller. The memfd of the arrays it fills comes on it
// beside the request (SCM_RIGHTS), so that a reader can be started before it is known.
inline constexpr int READER_CHANNEL_FD = 3;

inline constexpr uint32_t READER_MAGIC = 0x564D5244;  // "VMRD"
inline constexpr size_t READER_PATH_SIZE = 4096;      // PATH_MAX with its terminator

// The reader's heap and private mappings (the caller's shared arrays do not count). The
// largest admitted netCDF-4 file needs some 200 MiB (its chunk cache and one chunk
// decompressed at a time); a deflate bomb needs far more.
inline constexpr uint32_t READER_MEMORY_LIMIT_MIB = 1024;
// The time a reader gets: a base, and one second for every 2 MiB the file occupies on
// disk (its blocks, not its apparent size, which a sparse file inflates), up to a cap.
inline constexpr int READER_BASE_SECONDS = 10;
inline constexpr long long READER_BYTES_PER_SECOND = 2LL << 20;
inline constexpr int READER_MOST_SECONDS = 900;

// One entry per operation of the reader's table (reader/velmo_reader.cpp).
enum class ReaderOperation : uint32_t {
    Load = 1,    // probe, describe, dimensions; then, when the caller goes on, the headers
    Levels = 2,  // the level read of the variables in `variables`
    Quality = 3, // the quality arrays whose QualitySlot bits are set in `variables`
};

// Bits of ReaderRequest::variables.
inline constexpr uint32_t LEVEL_PRES = 1, LEVEL_TEMP = 2, LEVEL_PSAL = 4;
inline constexpr uint32_t LEVEL_ALL = LEVEL_PRES | LEVEL_TEMP | LEVEL_PSAL;

struct ReaderRequest {
    uint32_t magic = READER_MAGIC;
    ReaderOperation operation = ReaderOperation::Load;
    uint32_t n_prof = 0;      // Levels: the sizes the arrays were made for
    uint32_t n_levels = 0;
    uint32_t variables = LEVEL_ALL;  // Levels: which of the three to read
    uint32_t check_headers = 1;      // Levels: read the header variables again first
    char path[READER_PATH_SIZE] = {};
};

// Sent by the caller after the load's dimension pass: go on to the headers, or stop.
struct ReaderGoOn {
    uint32_t magic = READER_MAGIC;
    uint32_t go_on = 0;
    uint32_t n_prof = 0;  // the sizes the arrays were made for
    uint32_t n_levels = 0;
};

// Stopped may come in place of any report: the reader's sandbox stopped it, or it could
// not be set up; the report's failure says which.
enum class ReaderPass : uint32_t { Probe = 1, Describe, Dimensions, Headers, Levels, Quality, Stopped };

struct ReaderReport {
    uint32_t magic = READER_MAGIC;
    ReaderPass pass = ReaderPass::Probe;
    int32_t result = 1;   // the reader's 0 or 1
    uint32_t n_prof = 0;  // Describe, Dimensions: what the file holds
    uint32_t n_levels = 0;
    ReadFailure failure;
};

// The nine arrays, each starting on a page of its own, in the order of the dataset.
enum ArraySlot { SLOT_YEAR, SLOT_MONTH, SLOT_DAY, SLOT_PLATFORM, SLOT_LATITUDE, SLOT_LONGITUDE,
                 SLOT_PRES, SLOT_TEMP, SLOT_PSAL, SLOT_COUNT };

struct ArrayLayout {
    size_t offset[SLOT_COUNT] = {};
    size_t size = 0;  // of the whole mapping
};

ArrayLayout array_layout(uint32_t n_prof, uint32_t n_levels);

// The arrays a quality read can fill (argo/quality_reader.h), each starting on a page of
// its own in a mapping of their own; bit 1 << slot of ReaderRequest::variables asks for one.
enum QualitySlot { QSLOT_DATA_MODE, QSLOT_PRES_ADJUSTED, QSLOT_TEMP_ADJUSTED, QSLOT_PSAL_ADJUSTED,
                   QSLOT_PRES_QC, QSLOT_TEMP_QC, QSLOT_PSAL_QC, QSLOT_PRES_ADJUSTED_QC,
                   QSLOT_TEMP_ADJUSTED_QC, QSLOT_PSAL_ADJUSTED_QC, QSLOT_POSITION_QC, QSLOT_JULD_QC,
                   QSLOT_COUNT };
inline constexpr uint32_t QUALITY_ALL = (1u << QSLOT_COUNT) - 1;

struct QualityLayout {
    size_t offset[QSLOT_COUNT] = {};  // of the wanted arrays; the others take no room
    size_t size = 0;                  // of the whole mapping
};

QualityLayout quality_layout(uint32_t n_prof, uint32_t n_levels, uint32_t wanted);

// The wanted arrays of a mapping at `base` laid out by quality_layout; null where not wanted.
struct QualityArrays {
    LevelQualityArrays level;
    char* position_qc = nullptr;
    char* juld_qc = nullptr;
};
QualityArrays quality_arrays(char* base, const QualityLayout& layout, uint32_t wanted);
