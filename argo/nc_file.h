#pragma once
// Small helpers shared by the netCDF readers.

#include <netcdf.h>

#include <cstddef>
#include <memory>
#include <new>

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
inline int dimension_length(int ncid, const char* name, size_t& length) {
    int dimid = -1;
    if (nc_inq_dimid(ncid, name, &dimid) != NC_NOERR) return 1;
    return nc_inq_dimlen(ncid, dimid, &length) != NC_NOERR ? 1 : 0;
}
