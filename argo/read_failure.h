#pragma once
// Why a reader failed, kept beside its 0/1 result. The viewer shows only its fixed
// boxes; velmo-csv names the cause. A plain value of fixed size, so that it can also
// cross a pipe from a reader process unchanged.

#include <cstdint>
#include <string>
#include <string_view>

enum class FailureCause : uint8_t {
    None,
    NoSuchFile,        // the path names nothing
    NotRegularFile,    // a folder, FIFO or device
    NoPermission,      // the file may not be read
    NotNetcdf,         // no netCDF signature, or the library refuses it
    CutShort,          // at byte `at` of `of`
    DimensionMissing,  // `name`
    DimensionChanged,  // `name`, now `at`, loaded as `of`
    VariableMissing,   // `name`
    WrongType,         // `name`, of type `at` (an nc_type)
    WrongShape,        // `name`
    AttributeMissing,  // `name`
    AttributeWrong,    // `name`: empty or text
    LibraryError,      // `nc_status` while reading `name`
    OutOfMemory,
    ReaderDied,        // the reader process died, signal `at`
    ReaderTimedOut,    // after `at` seconds
    ReaderCancelled,
    ReaderBroken,      // the reader process broke its protocol
    HeaderDamaged,     // a classic header whose counts do not fit the file
    TooLarge,          // dimension `name` is `at`, above the limit `of`
    SandboxStopped,    // the reader's sandbox stopped it at system call `name` (number `at`; -1 unknown)
    SandboxUnavailable,// the reader could not set up `name` (seccomp, landlock), error `at`
    MemoryLimit,       // the reader reached its memory limit of `at` MiB
    ReaderNotStarted,  // the reader program `name` could not be started, error `at`
    JuldUnitsUnreadable,  // JULD's units `name` (escaped) cannot be read; `at`: the nc_type of units not text
    JuldUnitsNotTime,     // JULD's units `name` are no days, hours, minutes or seconds since a date
    UnitDatabaseMissing,  // no unit database to read JULD's units `name` with
};

struct ReadFailure {
    FailureCause cause = FailureCause::None;
    int32_t nc_status = 0;
    int64_t at = 0;
    int64_t of = 0;
    char name[256] = {};  // a variable, dimension, attribute or program name, or units; NUL-terminated
};

// Records a failure with a name (cut to fit). Does nothing when `failure` is null.
void note_failure(ReadFailure* failure, FailureCause cause, const char* name = nullptr,
                  int64_t at = 0, int64_t of = 0, int32_t nc_status = 0);

// Records why nc_open (or the check before it) failed: no such file, a folder, no
// permission, not netCDF, or the library's own status.
void note_open_failure(ReadFailure* failure, const char* path, int nc_status);

// Whether the readers of this folder can name `name` in a failure: a dimension or a
// variable they read, or "<attribute> of <variable>" for an attribute they read.
bool is_reader_name(std::string_view name);

// A short English description for messages, in UTF-8: "TEMP missing",
// "cut short at byte 512 of 4096".
std::string describe_failure(const ReadFailure& failure);

// The netCDF name of a type ("float", "char"), and the library's text for a status: the
// fields a description in another language shows as they are.
const char* nc_type_name(int64_t type);
const char* nc_status_text(int32_t nc_status);
