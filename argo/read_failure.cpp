/*
 * Turns the cause of a failed read into a fixed-size record, and such a record into English text.
 * note_open_failure picks a cause by asking the file system about the path and stores it through
 * note_failure, which does nothing without a record. describe_failure reads the record back; what
 * `at`, `of` and `name` mean there depends on the cause, so both sides must agree on them.
 * is_reader_name stands apart and checks a name against the fixed tables here.
 */
#include "argo/read_failure.h"

#include <netcdf.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

void note_failure(ReadFailure* failure, FailureCause cause, const char* name, int64_t at,
                  int64_t of, int32_t nc_status) {
    if (failure == nullptr) return;
    *failure = ReadFailure{};
    failure->cause = cause;
    failure->at = at;
    failure->of = of;
    failure->nc_status = nc_status;
    // At most 255 bytes are copied, so the last byte keeps the NUL of the reset above and a longer
    // name is cut. `name` must not point into `*failure`, since that reset empties it first.
    if (name != nullptr) std::strncpy(failure->name, name, sizeof failure->name - 1);
}

// Looks at the path anew after the open failed, so it reports the file's state now. The order
// matters: the library's status counts only once the path is known to be a regular file not
// refused for reading.
void note_open_failure(ReadFailure* failure, const char* path, int nc_status) {
    if (failure == nullptr) return;
    struct stat st;
    if (::stat(path, &st) != 0) {
        // errno must be read before any other call can change it. ENOTDIR, a path that runs
        // through a plain file, counts as a missing file too.
        if (errno == EACCES)
            note_failure(failure, FailureCause::NoPermission);
        else if (errno == ENOENT || errno == ENOTDIR)
            note_failure(failure, FailureCause::NoSuchFile);
        else
            note_failure(failure, FailureCause::LibraryError, nullptr, 0, 0, nc_status);
    } else if (!S_ISREG(st.st_mode)) {
        note_failure(failure, FailureCause::NotRegularFile);
    } else if (::access(path, R_OK) != 0 && errno == EACCES) {
        note_failure(failure, FailureCause::NoPermission);
    } else if (nc_status == NC_ENOTNC) {
        note_failure(failure, FailureCause::NotNetcdf);
    } else {
        note_failure(failure, FailureCause::LibraryError, nullptr, 0, 0, nc_status);
    }
}

namespace {

// Every dimension and variable name the readers look up, and the attributes they read of
// a variable, which a failure names as "_FillValue of PRES_ADJUSTED".
constexpr std::string_view READER_NAMES[] = {
    "N_PROF", "N_LEVELS", "JULD", "PLATFORM_NUMBER", "LATITUDE", "LONGITUDE", "PRES", "TEMP", "PSAL",
    "PRES_ADJUSTED", "TEMP_ADJUSTED", "PSAL_ADJUSTED", "PRES_QC", "TEMP_QC", "PSAL_QC",
    "PRES_ADJUSTED_QC", "TEMP_ADJUSTED_QC", "PSAL_ADJUSTED_QC", "POSITION_QC", "JULD_QC",
    "CYCLE_NUMBER", "DATA_MODE", "DIRECTION", "N_PARAM", "STRING16", "PARAMETER_DATA_MODE",
    "STATION_PARAMETERS",
};
constexpr std::string_view ATTRIBUTE_NAMES[] = {"_FillValue", "scale_factor", "add_offset"};

// The array is taken by reference so that its length N is deduced and a table can grow without a
// count to update.
template <size_t N>
bool is_one_of(std::string_view name, const std::string_view (&names)[N]) {
    for (std::string_view known : names)
        if (name == known) return true;
    return false;
}

}  // namespace

// Takes int64_t because ReadFailure keeps the type in `at`. Types outside the list, such as
// user-defined ones, fall to the default.
const char* nc_type_name(int64_t type) {
    switch (type) {
    case NC_BYTE: return "byte";
    case NC_CHAR: return "char";
    case NC_SHORT: return "short";
    case NC_INT: return "int";
    case NC_FLOAT: return "float";
    case NC_DOUBLE: return "double";
    case NC_UBYTE: return "ubyte";
    case NC_USHORT: return "ushort";
    case NC_UINT: return "uint";
    case NC_INT64: return "int64";
    case NC_UINT64: return "uint64";
    case NC_STRING: return "string";
    default: return "unknown type";
    }
}

const char* nc_status_text(int32_t nc_status) { return nc_strerror(nc_status); }

bool is_reader_name(std::string_view name) {
    if (is_one_of(name, READER_NAMES)) return true;
    // For "scale_factor of PRES", `of` is 12: the first 12 characters must be a known attribute,
    // and what follows the 4 of the separator, from 16, a known variable. The npos test comes
    // first because npos + 4 would wrap round to 3.
    const size_t of = name.find(" of ");
    return of != std::string_view::npos && is_one_of(name.substr(0, of), ATTRIBUTE_NAMES) &&
           is_one_of(name.substr(of + 4), READER_NAMES);
}

std::string describe_failure(const ReadFailure& f) {
    // Bounded: a failure from a reader process may lack its terminator.
    const std::string name(f.name, ::strnlen(f.name, sizeof f.name));
    // Has no default, so that a compiler can warn of an enumerator without a case; each case
    // returns.
    switch (f.cause) {
    case FailureCause::None: return "no cause recorded";
    case FailureCause::NoSuchFile: return "no such file";
    case FailureCause::NotRegularFile: return "not a regular file";
    case FailureCause::NoPermission: return "permission denied";
    case FailureCause::NotNetcdf: return "not a netCDF file";
    case FailureCause::CutShort:
        // A total of 0 or less means the full length is not known, and only the position is given.
        if (f.of <= 0) return "cut short at byte " + std::to_string(f.at);
        return "cut short at byte " + std::to_string(f.at) + " of " + std::to_string(f.of);
    case FailureCause::DimensionMissing: return "no " + name + " dimension";
    case FailureCause::DimensionChanged:
        // With `at` 120 and `of` 100 for N_PROF this reads "N_PROF is now 120, was 100 when
        // loaded".
        return name + " is now " + std::to_string(f.at) + ", was " + std::to_string(f.of) +
               " when loaded";
    case FailureCause::VariableMissing: return name + " missing";
    case FailureCause::WrongType: return name + " of type " + nc_type_name(f.at);
    case FailureCause::WrongShape: return name + " has the wrong shape";
    case FailureCause::AttributeMissing: return name + " missing";
    case FailureCause::AttributeWrong: return name + " is empty or not a number";
    case FailureCause::LibraryError:
        return (name.empty() ? std::string() : name + ": ") + nc_strerror(f.nc_status);
    case FailureCause::OutOfMemory: return "out of memory";
    case FailureCause::ReaderDied:
        // Signal numbers start at 1, so 0 means that no signal was recorded.
        if (f.at == 0) return "the netCDF library crashed reading it";
        return "the reader process died (signal " + std::to_string(f.at) + ")";
    case FailureCause::ReaderTimedOut:
        return "the reader process did not finish within " + std::to_string(f.at) + " s";
    case FailureCause::ReaderCancelled: return "cancelled";
    case FailureCause::ReaderBroken: return "the reader process broke its protocol";
    case FailureCause::HeaderDamaged: return "damaged netCDF header";
    case FailureCause::TooLarge:
        return name + " is " + std::to_string(f.at) + ", above the limit " + std::to_string(f.of);
    case FailureCause::SandboxStopped:
        // A reader killed by the stop itself (signals blocked, as in a thread's start) has
        // no report to name the call.
        if (name.empty() && f.at < 0) return "the sandbox stopped the reader";
        // The name is preferred; without one the number stands in, so `at` 41 gives "at system
        // call 41".
        return "the sandbox stopped the reader at system call " + (name.empty() ? std::to_string(f.at) : name);
    case FailureCause::SandboxUnavailable:
        // An `at` of 0 or less carries no system error, and the parentheses then hold the name
        // alone.
        return "the reader could not set up its sandbox (" + name +
               (f.at > 0 ? ": " + std::string(std::strerror(static_cast<int>(f.at))) : std::string()) + ")";
    case FailureCause::MemoryLimit:
        return "the reader process reached its memory limit of " + std::to_string(f.at) + " MiB";
    case FailureCause::ReaderNotStarted:
        return "cannot start the reader " + name + ": " + std::strerror(static_cast<int>(f.at));
    case FailureCause::JuldUnitsUnreadable:
        // netCDF types are numbered from 1, which leaves 0 free to say that the units were text
        // and `name` holds them.
        if (f.at != 0) return std::string("JULD units of type ") + nc_type_name(f.at) + " cannot be read";
        return "JULD units \"" + name + "\" cannot be read";
    case FailureCause::JuldUnitsNotTime:
        return "JULD units \"" + name + "\" are not days, hours, minutes or seconds since a date";
    case FailureCause::UnitDatabaseMissing:
        return "no unit database (udunits2) to read JULD units \"" + name + "\" with";
    }
    // Reached when the cause byte matches no enumerator, as a damaged record from another process
    // may have it.
    return "unknown cause";
}
