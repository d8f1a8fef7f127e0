#pragma once
// Small helpers shared by the netCDF readers.

#include <netcdf.h>

#include <cstddef>
#include <memory>
#include <new>

#include "argo/read_failure.h"

// Closes the file on every early exit; close() reports the result of a regular close.
class OpenFile {
public:
    explicit OpenFile(int ncid) : ncid_(ncid) {}
    ~OpenFile() {
        if (open_) nc_close(ncid_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int close() {
        open_ = false;
        return nc_close(ncid_);
    }
    // Left open, for the caller to close.
    void release() { open_ = false; }
    // close(), a failure noted as the library's: 0 or 1.
    int close_noting(ReadFailure* failure) {
        const int status = close();
        if (status == NC_NOERR) return 0;
        note_failure(failure, FailureCause::LibraryError, nullptr, 0, 0, status);
        return 1;
    }

private:
    int ncid_;
    bool open_ = true;
};

// Working storage that reports failure as an empty pointer instead of throwing.
template <class T>
std::unique_ptr<T[]> take(size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// The length of a named dimension: 0 on success, 1 when it is missing or unreadable.
inline int dimension_length(int ncid, const char* name, size_t& length,
                            ReadFailure* failure = nullptr) {
    int dimid = -1;
    int status = nc_inq_dimid(ncid, name, &dimid);
    if (status == NC_NOERR) status = nc_inq_dimlen(ncid, dimid, &length);
    if (status == NC_NOERR) return 0;
    if (status == NC_EBADDIM)
        note_failure(failure, FailureCause::DimensionMissing, name);
    else
        note_failure(failure, FailureCause::LibraryError, name, 0, 0, status);
    return 1;
}

// The id of a named variable: 0 on success, 1 when it is missing.
inline int variable_id(int ncid, const char* name, int& varid, ReadFailure* failure = nullptr) {
    int status = nc_inq_varid(ncid, name, &varid);
    if (status == NC_NOERR) return 0;
    if (status == NC_ENOTVAR)
        note_failure(failure, FailureCause::VariableMissing, name);
    else
        note_failure(failure, FailureCause::LibraryError, name, 0, 0, status);
    return 1;
}

// A failed library call on a variable, under the variable's name. Returns 1.
inline int library_failure(ReadFailure* failure, int ncid, int varid, int status) {
    char name[NC_MAX_NAME + 1] = "";
    if (failure != nullptr) nc_inq_varname(ncid, varid, name);
    note_failure(failure, FailureCause::LibraryError, name, 0, 0, status);
    return 1;
}

// Records `cause` under the variable's name. Returns 1.
inline int variable_failure(ReadFailure* failure, int ncid, int varid, FailureCause cause,
                            int64_t at = 0) {
    char name[NC_MAX_NAME + 1] = "";
    if (failure != nullptr) nc_inq_varname(ncid, varid, name);
    note_failure(failure, cause, name, at);
    return 1;
}
