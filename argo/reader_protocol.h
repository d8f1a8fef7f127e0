#pragma once
// What the viewer and its reader process (velmo-reader) say to each other on their
// socket, and where the dataset's nine arrays lie in the shared memory both map.
// Every message is a fixed-size plain value, so a short or odd read is a broken reader.

#include <cstddef>
#include <cstdint>

#include "argo/read_failure.h"

// The descriptors the reader is started with.
inline constexpr int READER_CHANNEL_FD = 3;  // a stream socket to the caller
inline constexpr int READER_ARRAYS_FD = 4;   // the memfd of the dataset's arrays

inline constexpr uint32_t READER_MAGIC = 0x564D5244;  // "VMRD"
inline constexpr size_t READER_PATH_SIZE = 4096;      // PATH_MAX with its terminator

// One entry per operation of the reader's table (reader/velmo_reader.cpp).
enum class ReaderOperation : uint32_t {
    Load = 1,    // probe, describe, dimensions; then, when the caller goes on, the headers
    Levels = 2,  // the level read of the variables in `variables`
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

enum class ReaderPass : uint32_t { Probe = 1, Describe, Dimensions, Headers, Levels };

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
