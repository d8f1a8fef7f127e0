/*
 * Defines netCDF's C functions under their own names, so callers compile and link as usual while
 * the real libnetcdf is opened with dlopen on first use. One macro list produces both the table of
 * function pointers and the lookups that fill it. Apart from nc_strerror, the definitions go
 * through forward, which waits for the single load attempt and then calls through the table or
 * returns NETCDF_NOT_LOADED. load_netcdf may run earlier on another thread to get the wait over
 * with; its outcome, good or bad, holds for the rest of the process.
 */
#include "ui/qt/netcdf_on_demand.h"

#include <dlfcn.h>
#include <netcdf.h>

#include <atomic>
#include <mutex>
#include <string>

namespace {

// Every libnetcdf function the viewer calls: its readers (argo/) and the coastlines
// (coast/); one more is a line here and
// a forwarder below, and a call left out would bring libnetcdf back into the link, which
// the viewer's test of its needed libraries refuses.
#define NETCDF_CALLS(X)                                                                                 \
    X(nc_open) X(nc_close) X(nc_strerror) X(nc_free_string) X(nc_inq_nvars) X(nc_inq_dimid)             \
    X(nc_inq_dimlen) X(nc_inq_dimname) X(nc_inq_varid) X(nc_inq_varname) X(nc_inq_vartype)              \
    X(nc_inq_varndims) X(nc_inq_vardimid) X(nc_inq_var_chunking) X(nc_set_var_chunk_cache)              \
    X(nc_inq_att) X(nc_inq_attlen) X(nc_get_att_text) X(nc_get_att_string) X(nc_get_att_short)          \
    X(nc_get_att_int) X(nc_get_att_float) X(nc_get_att_double) X(nc_get_var_text) X(nc_get_var_int)     \
    X(nc_get_var_schar) X(nc_get_var_short) X(nc_get_var_float) X(nc_get_var_double)                  \
    X(nc_get_vara_text) X(nc_get_vara_short) X(nc_get_vara_float)

struct Library {
// The `::` picks netcdf.h's function, as the field being declared has the same name; its type thus
// follows the header.
#define VELMO_NETCDF_FIELD(name) decltype(&::name) name = nullptr;
    NETCDF_CALLS(VELMO_NETCDF_FIELD)
#undef VELMO_NETCDF_FIELD
};

// Written only inside the one load attempt and read only after load_netcdf has returned true, so
// calls need no lock.
Library library;
// A failed attempt uses this up too: try_load returns normally, and call_once repeats only after
// an exception.
std::once_flag tried;
// Both flags are false until the attempt ends, then one turns true. They are atomic because the
// two query functions read them without passing through call_once.
std::atomic<bool> loaded{false};
std::atomic<bool> failed{false};
std::string failure;  // written once, by the one try, before `failed`

void try_load(const char* path) {
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, not in the middle
    // of a later call.
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* cause = ::dlerror();
        failure = std::string("libnetcdf could not be loaded: ") + (cause != nullptr ? cause : path);
        failed = true;
        return;
    }
    // Filled locally and copied once complete, so a missing function leaves the shared table null
    // throughout.
    Library found;
// Looking up through the handle finds the library's function, not the forwarder of the same name
// below. The first missing name ends try_load. After success the handle stays open, since the
// table points into the library.
#define VELMO_NETCDF_FIND(name)                                                                     \
    found.name = reinterpret_cast<decltype(found.name)>(::dlsym(handle, #name));                    \
    if (found.name == nullptr) {                                                                    \
        failure = std::string("libnetcdf could not be loaded: ") + path + " has no " #name;          \
        ::dlclose(handle);                                                                          \
        failed = true;                                                                              \
        return;                                                                                     \
    }
    NETCDF_CALLS(VELMO_NETCDF_FIND)
#undef VELMO_NETCDF_FIND
    library = found;
    // Set after the table is filled: whoever sees true may use the pointers.
    loaded = true;
}

// Takes which field to call, not its value: before the first load that value is still null, and it
// must be read after load_netcdf.
template <class Function, class... Args>
int forward(Function Library::*function, Args... args) {
    // Output arguments are left untouched here, so callers must check the status before reading
    // them.
    if (!load_netcdf()) return NETCDF_NOT_LOADED;
    return (library.*function)(args...);
}

}  // namespace

// Only the first call's path counts: after a failed try with one path, a call with another returns
// false without opening it. Callers arriving during the attempt block until it ends.
bool load_netcdf(const char* path) {
    std::call_once(tried, try_load, path);
    return loaded;
}

// forward comes through here, so a different path must be given before any nc_ call.
bool load_netcdf() { return load_netcdf(VELMO_NETCDF_LIBRARY); }

// Asks without starting a load; false also while one is running.
bool netcdf_loaded() { return loaded; }

// Testing `failed` first keeps this from reading the string while the loading thread writes it.
std::string netcdf_load_failure() { return failed ? failure : std::string(); }

// The definitions take netcdf.h's declarations, and with them their C linkage and types.
int nc_open(const char* path, int mode, int* ncidp) { return forward(&Library::nc_open, path, mode, ncidp); }
int nc_close(int ncid) { return forward(&Library::nc_close, ncid); }
// Returns text, not a status, so it cannot use forward.
const char* nc_strerror(int ncerr) {
    if (load_netcdf()) return library.nc_strerror(ncerr);
    if (ncerr == NETCDF_NOT_LOADED) return failure.c_str();
    // A status a reader sent: its number, with why its text cannot be had here.
    thread_local std::string text;
    // Thread-local so the pointer outlives the return without threads sharing it; the same
    // thread's next such call overwrites the text.
    text = "netCDF status " + std::to_string(ncerr) + " (" + failure + ")";
    return text.c_str();
}
int nc_free_string(size_t len, char** data) { return forward(&Library::nc_free_string, len, data); }
int nc_inq_nvars(int ncid, int* nvarsp) { return forward(&Library::nc_inq_nvars, ncid, nvarsp); }
int nc_inq_dimid(int ncid, const char* name, int* idp) { return forward(&Library::nc_inq_dimid, ncid, name, idp); }
int nc_inq_dimlen(int ncid, int dimid, size_t* lenp) { return forward(&Library::nc_inq_dimlen, ncid, dimid, lenp); }
int nc_inq_dimname(int ncid, int dimid, char* name) { return forward(&Library::nc_inq_dimname, ncid, dimid, name); }
int nc_inq_varid(int ncid, const char* name, int* varidp) { return forward(&Library::nc_inq_varid, ncid, name, varidp); }
int nc_inq_varname(int ncid, int varid, char* name) { return forward(&Library::nc_inq_varname, ncid, varid, name); }
int nc_inq_vartype(int ncid, int varid, nc_type* xtypep) {
    return forward(&Library::nc_inq_vartype, ncid, varid, xtypep);
}
int nc_inq_varndims(int ncid, int varid, int* ndimsp) {
    return forward(&Library::nc_inq_varndims, ncid, varid, ndimsp);
}
int nc_inq_vardimid(int ncid, int varid, int* dimidsp) {
    return forward(&Library::nc_inq_vardimid, ncid, varid, dimidsp);
}
int nc_inq_var_chunking(int ncid, int varid, int* storagep, size_t* chunksizesp) {
    return forward(&Library::nc_inq_var_chunking, ncid, varid, storagep, chunksizesp);
}
int nc_set_var_chunk_cache(int ncid, int varid, size_t size, size_t nelems, float preemption) {
    return forward(&Library::nc_set_var_chunk_cache, ncid, varid, size, nelems, preemption);
}
int nc_inq_att(int ncid, int varid, const char* name, nc_type* xtypep, size_t* lenp) {
    return forward(&Library::nc_inq_att, ncid, varid, name, xtypep, lenp);
}
int nc_inq_attlen(int ncid, int varid, const char* name, size_t* lenp) {
    return forward(&Library::nc_inq_attlen, ncid, varid, name, lenp);
}
int nc_get_att_text(int ncid, int varid, const char* name, char* ip) {
    return forward(&Library::nc_get_att_text, ncid, varid, name, ip);
}
// The library allocates these strings; they go back through nc_free_string.
int nc_get_att_string(int ncid, int varid, const char* name, char** ip) {
    return forward(&Library::nc_get_att_string, ncid, varid, name, ip);
}
int nc_get_att_short(int ncid, int varid, const char* name, short* ip) {
    return forward(&Library::nc_get_att_short, ncid, varid, name, ip);
}
int nc_get_att_int(int ncid, int varid, const char* name, int* ip) {
    return forward(&Library::nc_get_att_int, ncid, varid, name, ip);
}
int nc_get_att_float(int ncid, int varid, const char* name, float* ip) {
    return forward(&Library::nc_get_att_float, ncid, varid, name, ip);
}
int nc_get_att_double(int ncid, int varid, const char* name, double* ip) {
    return forward(&Library::nc_get_att_double, ncid, varid, name, ip);
}
int nc_get_var_text(int ncid, int varid, char* ip) { return forward(&Library::nc_get_var_text, ncid, varid, ip); }
int nc_get_var_int(int ncid, int varid, int* ip) { return forward(&Library::nc_get_var_int, ncid, varid, ip); }
int nc_get_var_schar(int ncid, int varid, signed char* ip) {
    return forward(&Library::nc_get_var_schar, ncid, varid, ip);
}
int nc_get_var_short(int ncid, int varid, short* ip) { return forward(&Library::nc_get_var_short, ncid, varid, ip); }
int nc_get_var_float(int ncid, int varid, float* ip) { return forward(&Library::nc_get_var_float, ncid, varid, ip); }
int nc_get_var_double(int ncid, int varid, double* ip) {
    return forward(&Library::nc_get_var_double, ncid, varid, ip);
}
// startp and countp hold one entry per dimension: {2, 0} with {1, 16} reads 16 characters from the
// third row.
int nc_get_vara_text(int ncid, int varid, const size_t* startp, const size_t* countp, char* ip) {
    return forward(&Library::nc_get_vara_text, ncid, varid, startp, countp, ip);
}
int nc_get_vara_short(int ncid, int varid, const size_t* startp, const size_t* countp, short* ip) {
    return forward(&Library::nc_get_vara_short, ncid, varid, startp, countp, ip);
}
int nc_get_vara_float(int ncid, int varid, const size_t* startp, const size_t* countp, float* ip) {
    return forward(&Library::nc_get_vara_float, ncid, varid, startp, countp, ip);
}
